// The log-book window: the list of log books, opening one into the main
// window, deleting one, and the imports.
#include "fake_host.h"
#include "other_program_hold.h"

#include "mainwindow/status_bar.h"

#include "logbooks/log_header_station.h"
#include "logbooks/open_log_book.h"
#include "logcore/added_journal.h"
#include "logcore/log_save.h"
#include "mainwindow/entry_panel.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

// Keeps the order of the list, so comparing the result checks the sorting as well as the entries.
QStringList Items(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// A contest header with a different kind of value in many entries, so OpenOfACompleteContest can
// follow them to the settings dialog, the main window's fields and the score table. Entries not
// set here keep what BookHeader gave them.
QStringList ContestHeaderFor(const QString &name)
{
    QStringList l = BookHeader(name, "EA4CON", {"EA4CON"});
    // The blanks are deliberate: the settings dialog is expected to show "Si" and the contest
    // panel to appear all the same.
    l[14] = " Si ";
    l[15] = "2";
    l[16] = "1";
    l[17] = "3";
    l[18] = "1";
    l[19] = "EA4SPC";
    l[20] = "M";
    l[21] = "2";
    l[22] = "1";
    l[24] = "1";
    // The score table is stored column by column for rows 1 to 8. Entry 26 is expected at row 1
    // column 0, entry 34 at row 1 column 1, entry 41 at row 8 column 1 and entry 50 at row 8
    // column 2. A "--" stands for an empty cell, or for "0" in the totals row.
    l[26] = "40M";
    l[27] = "20M";
    l[28] = "--";
    l[34] = "10";
    l[35] = "4";
    l[41] = "--";
    l[43] = "3";
    l[50] = "5";
    // Read back as the number campos.fc.
    l[84] = "2";
    l[90] = "1";
    l[91] = "--";
    return l;
}

// Adds to the fixture the way an operator opens a book: show the window, pick the entry, press the
// button.
struct LogBookWindow : LogBookFixture {
    // Opens an entry through the window; true when the window closed "OK".
    bool Open(const QString &entry)
    {
        // An accepted open closes the window, so it is shown again each time; showing it also
        // lists the files written since.
        form19->show();
        if (!Select(entry))
            return false;
        form19->SpeedButton1Click();
        // The dialog keeps its last result, so Accepted may be left over from an earlier open. A
        // refused open leaves the window visible, and that second condition makes it count as a
        // failure. Cases that open again also reset the result with setResult(0).
        return form19->result() == QDialog::Accepted && !form19->isVisible();
    }
    void TearDown() override { form19->hide(); }
};

} // namespace

// Follows the list through three shows: an empty folder, two books with a stray file, and a second
// show after a selection.
TEST_F(LogBookWindow, ListsHeaderFilesAndEnablesOpenOnSelection)
{
    form19->show();
    EXPECT_EQ(form19->ListBox1->count(), 0);
    EXPECT_FALSE(form19->SpeedButton1->isEnabled());
    form19->hide();

    // Written in reverse order, so finding Alfa before beta shows that the list is sorted. The
    // text file below has to stay out of it.
    WriteBook("beta", BookHeader("beta", "EA4A", {}), fakelbk::EmptyLog());
    WriteBook("Alfa", BookHeader("Alfa", "EA4A", {}), fakelbk::EmptyLog());
    ASSERT_TRUE(orvtest::WriteAll(logs("notas.txt"), "x"));
    form19->show();
    EXPECT_EQ(Items(form19->ListBox1), (QStringList{"Alfa.lbh", "beta.lbh"}));
    EXPECT_EQ(Items(form19->FileListBox1), Items(form19->ListBox1));
    EXPECT_EQ(form19->ListBox1->currentItem(), nullptr);
    ASSERT_TRUE(Select("beta.lbh"));
    EXPECT_TRUE(form19->SpeedButton1->isEnabled());
    form19->hide();
    form19->show(); // every show starts over
    EXPECT_FALSE(form19->SpeedButton1->isEnabled());
    EXPECT_TRUE(form19->ListBox1->selectedItems().isEmpty());
}

// Opens an ordinary book and checks each place the open writes to: the settings dialog first, then
// the main window. The header and contacts are chosen so that a value taken from the wrong source
// shows up.
TEST_F(LogBookWindow, OpenFillsTheSettingsAndTheMainWindow)
{
    QStringList header = BookHeader("DX EXPEDICION", "EA4DX", {"EA4OP", "EA4AB"});
    // Clears the standard band list so that the two bands set next are the only ones left; the
    // "--" entries must not reach the band selector.
    for (int i = 52; i <= 72; ++i)
        header[i] = "--";
    header[52] = "20M";
    header[53] = "40M";
    header[84] = "1.5";
    // The numerals skip 00003, so the next serial number tells the last numeral plus one, 5, from
    // the number of contacts plus one, 4. The last contact also differs from the others in band,
    // mode and operator.
    WriteBook("DX", header,
              fakelbk::LogWith({{"00001", "EA1A", "20M", "SSB", "EA4OP", "14.200"},
                                {"00002", "EA1B", "20M", "SSB", "EA4OP", "14.210"},
                                {"00004", "EA1C", "40M", "CW", "EA4AB", "7,042.5"}}));
    // A value the open has to replace; if it were still there afterwards, the last contact's
    // frequency was not used.
    host.frecuencia = "previous";
    ASSERT_TRUE(Open("DX.lbh"));

    // The settings dialog holds the open log book.
    EXPECT_EQ(form4->limpio, 1);
    EXPECT_EQ(form4->habi, 0);
    // The dialog keeps the header's lines as they are in the file, since they are the basis for
    // saving it again.
    EXPECT_EQ(form4->Memo1, header);
    EXPECT_EQ(form4->Label6->text(), logs("DX.lbh"));
    EXPECT_EQ(form4->Edit1->text(), "DX EXPEDICION");
    EXPECT_EQ(form4->Edit2->text(), "28079");
    EXPECT_EQ(form4->Edit3->text(), "EA4DX");
    EXPECT_EQ(form4->ComboBox1->currentText(), "No");
    // Listed in alphabetical order, although the header has EA4OP first. The main window gets the
    // same order, and with it EA4AB as current operator.
    EXPECT_EQ(Items(form4->ListBox1), (QStringList{"EA4AB", "EA4OP"}));

    // The main window.
    EXPECT_EQ(host.archivo, logs("DX.lbk"));
    EXPECT_EQ(host.grid.RowCount(), 5);
    EXPECT_EQ(host.etqNombre, "DX EXPEDICION");
    EXPECT_EQ(host.etqIndicativo, "EA4DX");
    EXPECT_EQ(host.etqDme, "DME: 28079");
    // The brackets hold the name of the file, DX, and not the name inside the header, DX
    // EXPEDICION.
    EXPECT_EQ(host.titulo, QString("Orv Desktop 64") + GetAppVersion() + " (Beta) Pendral [DX]");
    EXPECT_EQ(host.bandas, (QStringList{"20M", "40M"}));
    EXPECT_EQ(host.banda, "40M"); // the last contact's band
    EXPECT_EQ(host.modos, ModosEstandar());
    EXPECT_EQ(host.modo, "CW");           // the last contact's mode
    EXPECT_EQ(host.frecuencia, "7042.5"); // commas removed, at most 8 characters
    EXPECT_EQ(host.operadores, (QStringList{"EA4AB", "EA4OP"}));
    EXPECT_EQ(host.operador, "EA4AB");
    // The last numeral, 00004, plus one.
    EXPECT_EQ(host.campos.progresivo, 5);
    EXPECT_DOUBLE_EQ(host.campos.fc, 1.5);
    // The row of the last contact, not the entry row 4 below it.
    EXPECT_EQ(host.fila, 3);
    EXPECT_TRUE(host.orden);
    EXPECT_TRUE(host.panelEntrada);
    EXPECT_FALSE(host.panelConcurso);
    EXPECT_FALSE(host.intercambioActivo);
    EXPECT_EQ(host.estadisticas, 1);
    EXPECT_EQ(host.confirmados, 1);
    // Recounting the score belongs to contests, so an ordinary book must not ask for it.
    EXPECT_EQ(host.recuentos, 0);
    // Opening another book ends the station link once;
    // RefusedOpensLeaveThePreviousLogBookUntouched relies on this count staying at 1.
    EXPECT_EQ(host.enlaceTerminado, 1);
    for (MenuLibro m : {MenuLibro::ProcesarLog, MenuLibro::ModosDigitales, MenuLibro::PromocionRadio,
                        MenuLibro::PermitirApi, MenuLibro::Sincronizar, MenuLibro::Master})
        EXPECT_TRUE(host.activo[m]) << int(m);
    EXPECT_FALSE(host.activo[MenuLibro::RecalcularPuntos]);
}

// Opens a contest without contacts, so what shows up comes from the header or from defaults and
// not from a last contact.
TEST_F(LogBookWindow, OpenOfACompleteContest)
{
    WriteBook("CQ", ContestHeaderFor("CQ"), fakelbk::EmptyLog());
    // Left over from an earlier book; the open has to replace it with "0" rather than keep it.
    host.campos.multiea = "9";
    ASSERT_TRUE(Open("CQ.lbh"));
    EXPECT_EQ(form4->habi, 1);
    EXPECT_EQ(form4->ComboBox1->currentText(), "Si");
    EXPECT_EQ(form4->ComboBox6->currentText(), "2");
    EXPECT_EQ(form4->Edit4->text(), "EA4SPC");
    EXPECT_EQ(form4->Edit5->text(), "M");
    EXPECT_EQ(form4->operador, 1);
    EXPECT_EQ(form4->distritos, 1);
    EXPECT_TRUE(host.panelConcurso);
    EXPECT_TRUE(host.activo[MenuLibro::RecalcularPuntos]);
    EXPECT_TRUE(host.intercambioActivo);
    EXPECT_EQ(host.textoPuntos, "PUNTOS: 000");
    EXPECT_EQ(host.campos.intercambio, "M");
    EXPECT_EQ(host.campos.puntosea, "2");
    EXPECT_EQ(host.campos.multidx, "3");
    EXPECT_EQ(host.campos.indicativomulti, "EA4SPC");
    EXPECT_EQ(host.campos.indicativopuntos, "2");
    EXPECT_EQ(host.campos.multioperador, 1);
    EXPECT_EQ(host.campos.multibanda, 0);
    EXPECT_EQ(host.campos.distritos, 1);
    EXPECT_EQ(host.campos.distritosea, 1);
    EXPECT_EQ(host.campos.multiea, "0");
    EXPECT_DOUBLE_EQ(host.campos.fc, 2);
    // The recount runs once even though the log has no contacts.
    EXPECT_EQ(host.recuentos, 1);
    // Score table loaded and tidied; the fixed labels stay.
    EXPECT_EQ(host.tabla.at(0, 0), "B");
    EXPECT_EQ(host.tabla.at(1, 0), "40M");
    EXPECT_EQ(host.tabla.at(1, 1), "10");
    EXPECT_EQ(host.tabla.at(2, 1), "4");
    EXPECT_EQ(host.tabla.at(3, 0), "");
    EXPECT_EQ(host.tabla.at(3, 1), "");
    EXPECT_EQ(host.tabla.at(8, 0), "T");
    EXPECT_EQ(host.tabla.at(8, 1), "0"); // "--" total
    EXPECT_EQ(host.tabla.at(8, 2), "5");
    // An empty log: entry row selected, serial 1, the first band of the log
    // book's own list with its default frequency.
    EXPECT_EQ(host.fila, 1);
    EXPECT_EQ(host.campos.progresivo, 1);
    EXPECT_EQ(host.banda, "160M");
    EXPECT_EQ(host.frecuencia, "1.870");
    EXPECT_FALSE(host.orden);
    EXPECT_EQ(host.operador, "EA4CON");
}

// An old header has 91 entries and the current layout 101. The open converts it for the dialog and
// the main window but does not write the result back, so looking at an old book does not change
// its file.
TEST_F(LogBookWindow, OldHeaderIsUpgradedInMemoryAndTheFileKeptAsItWas)
{
    QStringList old;
    old << "VIEJO"
        << "12345"
        << "EA4OLD"
        << "2"
        << "EA4OP1"
        << "EA4OP2";
    // Fills the rest with a text that means nothing in any entry. What the dialog holds in those
    // places afterwards was therefore put there by the upgrade, such as "No" in entry 14.
    while (old.size() < 91)
        old << "x";
    WriteBook("VIEJO", old, fakelbk::EmptyLog());
    // The bytes before the open, to compare with after it.
    const QByteArray before = orvtest::ReadAll(logs("VIEJO.lbh"));
    ASSERT_TRUE(Open("VIEJO.lbh"));
    EXPECT_EQ(orvtest::ReadAll(logs("VIEJO.lbh")), before);
    ASSERT_EQ(form4->Memo1.size(), 101);
    EXPECT_EQ(form4->Memo1[14], "No");
    EXPECT_EQ(form4->Memo1[5], "--");
    EXPECT_EQ(Items(form4->ListBox1), (QStringList{"--", "EA4OP1"}));
    // The header's band entries are all "x", so the selector gets these five bands instead. The
    // log is empty, which makes the first of them current with its default frequency.
    EXPECT_EQ(host.bandas, (QStringList{"80M", "40M", "20M", "15M", "10M"}));
    EXPECT_EQ(host.banda, "80M");
    EXPECT_EQ(host.frecuencia, "3.580");
    EXPECT_FALSE(host.panelConcurso);
}

// Runs four kinds of header without a callsign, each answered first with No and then with Yes, and
// ends with a station that has no callsign either. In all of them the book opens; the answer
// decides only whether the header file is rewritten.
TEST_F(LogBookWindow, HeaderWithoutStationIsRebuiltOnlyWhenTheOperatorAccepts)
{
    const QStringList noCall = BookHeader("SINCALL", "", {});
    // A binary file in place of the header (a zip's first bytes): treated
    // as the empty header it amounts to, never quoted.
    static const char zip[] = "PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00\xb7\x8d\r\n"
                              "\x01\x02\x03\r\n3\x00\x00\r\nxx\x1b[0m\r\n";
    // The binary content is given with its length, because it has zero bytes inside and would be
    // cut at the first one if taken as a C string. The -1 drops the literal's own final zero.
    const struct {
        const char *what;
        QByteArray file;
    } headers[] = {{"empty file", QByteArray()},
                   {"binary file", QByteArray(zip, sizeof zip - 1)},
                   {"old header without callsign", "SINCALL\r\n28079\r\n\r\n"},
                   {"current header without callsign", (noCall.join("\r\n") + "\r\n").toLatin1()}};
    // Puts the book back to its damaged state before each answer. WriteBook writes both files,
    // then the header is overwritten with the raw bytes under test. The result is reset so that an
    // earlier Accepted does not count.
    const auto write = [this](const QByteArray &file) {
        WriteBook("SINCALL", {}, fakelbk::LogWith({{"00001", "EA1A", "20M", "SSB", "", "14.200"}}));
        ASSERT_TRUE(orvtest::WriteAll(logs("SINCALL.lbh"), file));
        form19->setResult(0);
    };
    // Stored in lower case; the question and the rebuilt header are expected to show EA4XYZ.
    grabakey(RutaConfig(), "Callsign", "ea4xyz");
    for (const auto &h : headers) {
        SCOPED_TRACE(h.what);
        // Refused: the book opens as it is, the file is left alone.
        write(h.file);
        {
            orv::DialogRecorder no(orv::BtnNo);
            ASSERT_TRUE(Open("SINCALL.lbh"));
            ASSERT_EQ(no.requests.size(), 1);
            EXPECT_TRUE(no.requests[0].text.startsWith(
                "La cabecera del log SINCALL está vacía o dañada: no tiene el indicativo de la estación."));
            EXPECT_TRUE(no.requests[0].text.contains("reconstruirla con el indicativo EA4XYZ"));
            // Only printable characters and line breaks may appear, so none of the file's control
            // bytes got into the question.
            for (const QChar c : no.requests[0].text)
                EXPECT_TRUE(c >= QChar(0x20) || c == QChar('\n')) << "raw byte " << int(c.unicode());
        }
        EXPECT_EQ(orvtest::ReadAll(logs("SINCALL.lbh")), h.file);
        // Refusing leaves the gap in memory as well: the open book still has no station.
        EXPECT_TRUE(CabeceraSinEstacion(form4->Memo1));

        // Accepted: the header is rewritten around the station's callsign.
        write(h.file);
        orv::DialogRecorder yes(orv::BtnYes);
        ASSERT_TRUE(Open("SINCALL.lbh"));
        EXPECT_EQ(yes.requests.size(), 1);
        QStringList onDisk;
        ASSERT_TRUE(LeerCabecera(logs("SINCALL.lbh"), &onDisk));
        // A rebuilt header has the full current length whatever was left of the file, nothing at
        // all included.
        ASSERT_EQ(onDisk.size(), 101);
        EXPECT_EQ(onDisk[2], "EA4XYZ");
        // The station becomes the only operator: a count of one and its callsign in entry 4.
        EXPECT_EQ(onDisk[3], "1");
        EXPECT_EQ(onDisk[4], "EA4XYZ");
        // What the dialog holds and what was written must agree, or a later save would undo part
        // of the rebuild.
        EXPECT_EQ(form4->Memo1, onDisk);
        EXPECT_EQ(form4->Edit3->text(), "EA4XYZ");
        EXPECT_EQ(host.etqIndicativo, "EA4XYZ");
        EXPECT_EQ(host.operadores, QStringList{"EA4XYZ"});
        // The titles, the one contact and the entry row: rebuilding the header does not cost the
        // book its contacts.
        EXPECT_EQ(host.grid.RowCount(), 3);
    }

    // Without a callsign in the station information there is nothing to
    // rebuild from: a warning that says what to do, and the book opens.
    grabakey(RutaConfig(), "Callsign", "");
    // The previous round left a good header on disk, so the file is emptied again.
    write(QByteArray());
    orv::DialogRecorder rec(orv::BtnOk);
    ASSERT_TRUE(Open("SINCALL.lbh"));
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.requests[0].text.contains("Escribe tu indicativo en «Información de la Estación»"));
    EXPECT_TRUE(orvtest::ReadAll(logs("SINCALL.lbh")).isEmpty());
}

// A control character in the stored callsign (a damaged config.ini) never
// reaches a rebuilt header, as its station or its operator; what is left
// when it is dropped must still be a callsign.
TEST_F(LogBookWindow, RebuiltHeaderNeverTakesAControlCharacterOfTheStoredCallsign)
{
    // In the first two cases dropping the control character leaves EA4XYZ. In the third the zero
    // goes but the bar stays, since it is not a control character, and "EA4|XYZ" is not a
    // callsign; the operator then gets the warning instead of the question.
    const struct {
        QString stored;
        const char *rebuilt; // empty: nothing to rebuild from
    } casos[] = {
        {QStringLiteral("ea4xyz") + QChar(0), "EA4XYZ"},
        {QStringLiteral("EA4") + QChar(0x1B) + QStringLiteral("XYZ"), "EA4XYZ"},
        {QStringLiteral("EA4|XYZ") + QChar(0), ""},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.rebuilt);
        grabakey(RutaConfig(), "Callsign", c.stored);
        WriteBook("SINCALL", {}, fakelbk::LogWith({{"00001", "EA1A", "20M", "SSB", "", "14.200"}}));
        ASSERT_TRUE(orvtest::WriteAll(logs("SINCALL.lbh"), QByteArray()));
        form19->setResult(0);
        // Yes accepts the rebuild where one is offered and merely closes the warning in the third
        // case.
        orv::DialogRecorder yes(orv::BtnYes);
        ASSERT_TRUE(Open("SINCALL.lbh"));
        ASSERT_EQ(yes.requests.size(), 1);
        const QString rebuilt = QString::fromUtf8(c.rebuilt);
        if (rebuilt.isEmpty()) {
            EXPECT_TRUE(
                yes.requests[0].text.contains("Escribe tu indicativo en «Información de la Estación»"));
            EXPECT_TRUE(orvtest::ReadAll(logs("SINCALL.lbh")).isEmpty());
            continue;
        }
        QStringList onDisk;
        ASSERT_TRUE(LeerCabecera(logs("SINCALL.lbh"), &onDisk));
        // Entries 2 and 4 are read next, so a short header has to stop the case here.
        ASSERT_GT(onDisk.size(), 4);
        EXPECT_EQ(onDisk[2], rebuilt);
        EXPECT_EQ(onDisk[4], rebuilt);
        EXPECT_FALSE(CabeceraDanada(onDisk));
        EXPECT_EQ(host.operadores, QStringList{rebuilt});
    }
}

// Another program of the folder holds the book (its lock beside the
// contact file, as a running program keeps it): the open is refused naming
// the book, nothing is read, written or deleted, and once that program has
// ended, however it ended, the book opens here.
TEST_F(LogBookWindow, ABookAnotherProgramHoldsIsNeitherOpenedNorWrittenAndTheOperatorIsTold)
{
    // A good book is opened first, so that the refusal can be seen to leave it in place.
    WriteBook("BUENO", BookHeader("BUENO", "EA4OK", {"EA4OK"}),
              fakelbk::LogWith({{"00001", "EA1A", "20M", "SSB", "EA4OK", "14.200"}}));
    ASSERT_TRUE(Open("BUENO.lbh"));
    WriteBook("DIARIO", BookHeader("DIARIO", "EA4KO", {"EA4KO"}),
              fakelbk::LogWith({{"00001", "EA2B", "40M", "CW", "EA4KO", "7.020"}}));
    const QByteArray lbk = orvtest::ReadAll(logs("DIARIO.lbk"));
    // A lock taken with flock belongs to the open file description and not to the process. This
    // separate open therefore conflicts with the program's own lock just as another process would.
    // The lock file is the contact file's name with a dot before it and .lock after it.
    const int otro = ::open(QFile::encodeName(logs(".DIARIO.lbk.lock")).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(otro, 0);
    // Without waiting: if something already held the lock, the case fails here instead of hanging.
    ASSERT_EQ(::flock(otro, LOCK_EX | LOCK_NB), 0);
    const QString dicho = "El log DIARIO está abierto en otro OrvDesktop que usa esta misma carpeta.";
    {
        // Opening BUENO left Accepted behind.
        form19->setResult(0);
        orv::DialogRecorder rec(orv::BtnYes);
        EXPECT_FALSE(Open("DIARIO.lbh"));
        ASSERT_EQ(rec.requests.size(), 1);
        EXPECT_TRUE(rec.requests[0].text.startsWith("No se puede abrir el log DIARIO:\n" + dicho))
            << rec.requests[0].text.toStdString();
        EXPECT_EQ(host.archivo, logs("BUENO.lbk"));
        EXPECT_EQ(host.etqIndicativo, "EA4OK");
        // Nor is it written or deleted from here.
        try {
            // The save has to throw. Getting past it means the other program's file was
            // overwritten, hence the failure on the next line.
            SaveStringGrid(host.grid, logs("DIARIO.lbk"));
            ADD_FAILURE() << "saved over the other program's book";
        } catch (const LogFileError &e) {
            EXPECT_TRUE(e.message().contains(dicho)) << e.message().toStdString();
        }
        // Drops the message of the refused open, so the count after the delete covers the delete
        // alone.
        rec.requests.clear();
        ASSERT_TRUE(Select("DIARIO.lbh"));
        form19->SpeedButton2Click();
        ASSERT_EQ(rec.requests.size(), 1);
        // The refusal is the first and only message: the operator is not asked to confirm a delete
        // that cannot be done.
        EXPECT_TRUE(rec.requests[0].text.startsWith(dicho));
        EXPECT_EQ(orvtest::ReadAll(logs("DIARIO.lbk")), lbk);
        EXPECT_TRUE(QFile::exists(logs("DIARIO.lbh")));
    }
    ::close(otro); // the other program ends
    form19->setResult(0);
    orv::DialogRecorder rec(orv::BtnOk);
    ASSERT_TRUE(Open("DIARIO.lbh"));
    EXPECT_EQ(host.archivo, logs("DIARIO.lbk"));
    // With the lock free again the book opens without a word, so nothing of the refusal lingers.
    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('|').toStdString();
}

// Each faulty book fails at a different point of the open, and after each one the previous book
// must still be whole: its paths, header, grid, labels and station link. This holds only if the
// open checks both files before it changes anything.
TEST_F(LogBookWindow, RefusedOpensLeaveThePreviousLogBookUntouched)
{
    WriteBook("BUENO", BookHeader("BUENO", "EA4OK", {"EA4OK"}),
              fakelbk::LogWith({{"00001", "EA1A", "20M", "SSB", "EA4OK", "14.200"}}));
    ASSERT_TRUE(Open("BUENO.lbh"));
    // Bytes, rows and header lines of the good book, kept for comparison after every refusal.
    const QByteArray goodHeader = orvtest::ReadAll(logs("BUENO.lbh"));
    const QByteArray goodLog = orvtest::ReadAll(logs("BUENO.lbk"));
    const QList<GridRow> gridBefore = host.grid.Snapshot().rows;
    const QStringList memoBefore = form4->Memo1;

    // A damaged contact file, a header whose operator count is not a
    // number, and a header without its contact file.
    WriteBook("ROTO", BookHeader("ROTO", "EA4KO", {}), fakelbk::EmptyLog());
    QByteArray bad = orvtest::ReadAll(logs("ROTO.lbk"));
    // Spoils the first two bytes of the contact file, so reading fails right at its start.
    bad.replace(0, 2, "x3");
    ASSERT_TRUE(orvtest::WriteAll(logs("ROTO.lbk"), bad));
    QStringList badCount = BookHeader("CUENTA", "EA4KO", {"EA4X"});
    // BookHeader wrote "1" here. The message is expected to quote the word found in its place.
    badCount[3] = "uno";
    WriteBook("CUENTA", badCount, fakelbk::EmptyLog());
    WriteBook("SINLOG", BookHeader("SINLOG", "EA4KO", {}), fakelbk::EmptyLog());
    ASSERT_TRUE(QFile::remove(logs("SINLOG.lbk")));

    // A contact file cut short: the message names the contact file, not
    // the header the operator picked.
    WriteBook("TRUNC", BookHeader("TRUNC", "EA4KO", {}),
              fakelbk::LogWith({{"00001", "EA1A", "20M", "SSB", "EA4OK", "14.200"}}));
    QByteArray cut = orvtest::ReadAll(logs("TRUNC.lbk"));
    // Takes the last 20 bytes off, so the file ends in the middle of its cells while its beginning
    // is still good.
    cut.chop(20);
    ASSERT_TRUE(orvtest::WriteAll(logs("TRUNC.lbk"), cut));

    // Each expected text starts on a new line with the file at fault. For ROTO, SINLOG and TRUNC
    // that is the contact file, and for CUENTA the header.
    const struct {
        const char *entry, *fault;
    } refused[] = {
        {"ROTO.lbh", "\nROTO.lbk: "},
        {"CUENTA.lbh", "\nCUENTA.lbh: El número de operadores de la cabecera («uno») no es válido."},
        {"SINLOG.lbh", "\nSINLOG.lbk: "},
        {"TRUNC.lbh", "\nTRUNC.lbk: el fichero termina antes de la última celda"}};
    for (const auto &r : refused) {
        const QString entry = QString::fromUtf8(r.entry);
        SCOPED_TRACE(entry.toStdString());
        form19->setResult(0);
        orv::DialogRecorder rec(orv::BtnOk);
        EXPECT_FALSE(Open(entry));
        ASSERT_EQ(rec.requests.size(), 1);
        // The message names the book without its extension: chopped(4) turns "ROTO.lbh" into
        // "ROTO".
        EXPECT_TRUE(rec.requests[0].text.startsWith("No se puede abrir el log " + entry.chopped(4) + ":" +
                                                    QString::fromUtf8(r.fault)))
            << rec.requests[0].text.toStdString();
        EXPECT_TRUE(form19->isVisible());
        EXPECT_EQ(host.archivo, logs("BUENO.lbk"));
        EXPECT_EQ(form4->Label6->text(), logs("BUENO.lbh"));
        EXPECT_EQ(form4->Memo1, memoBefore);
        EXPECT_EQ(form4->Edit3->text(), "EA4OK");
        EXPECT_EQ(host.grid.Snapshot().rows, gridBefore);
        EXPECT_EQ(host.etqIndicativo, "EA4OK");
        // Still the one from opening BUENO: a refused open must not cut the station link of the
        // book that stays open.
        EXPECT_EQ(host.enlaceTerminado, 1);
    }
    EXPECT_EQ(orvtest::ReadAll(logs("BUENO.lbh")), goodHeader);
    EXPECT_EQ(orvtest::ReadAll(logs("BUENO.lbk")), goodLog);
    // Saving now has to give the same bytes as before. If a refused open had left any of its
    // header in the dialog, it would be written into BUENO's file here.
    ASSERT_TRUE(form4->GuardarCabecera());
    EXPECT_EQ(orvtest::ReadAll(logs("BUENO.lbh")), goodHeader);
}

// Tries to delete the open book under its own name and under two others that lead to its files,
// then deletes a different book, first refusing the question and then accepting it.
TEST_F(LogBookWindow, DeleteRefusesTheOpenLogBookUnderAnyName)
{
    // The name inside the header differs from the file's, so a comparison by that name would not
    // recognise the open book.
    QStringList header = BookHeader("Nombre Distinto", "EA4OK", {});
    WriteBook("ABIERTO", header, fakelbk::EmptyLog());
    WriteBook("OTRO", BookHeader("OTRO", "EA4XX", {}), fakelbk::EmptyLog());
    ASSERT_TRUE(Open("ABIERTO.lbh"));
    // Another name for the same files.
    ASSERT_EQ(::link(QFile::encodeName(logs("ABIERTO.lbh")).constData(),
                     QFile::encodeName(logs("ENLACE.lbh")).constData()),
              0);
    // ENLACE shares only the header file, through a hard link. abierto2 has a header of its own,
    // but its contact file is a symbolic link to the open one. Either file alone is enough for the
    // delete to be refused.
    ASSERT_TRUE(QFile::link(logs("ABIERTO.lbk"), logs("abierto2.lbk")));
    ASSERT_TRUE(orvtest::WriteAll(logs("abierto2.lbh"), "otra cabecera\r\n"));

    form19->show();
    {
        // Showing the window has cleared the selection, so the button must ask for one first.
        orv::DialogRecorder rec(orv::BtnYes);
        form19->SpeedButton2Click();
        EXPECT_EQ(rec.texts(), QStringList{"Antes selecciona un log..."});
    }
    for (const QString entry : {"ABIERTO.lbh", "ENLACE.lbh", "abierto2.lbh"}) {
        SCOPED_TRACE(entry.toStdString());
        orv::DialogRecorder rec(orv::BtnYes);
        ASSERT_TRUE(Select(entry));
        form19->SpeedButton2Click();
        // The refusal is the only message, even though Yes would have confirmed a question.
        EXPECT_EQ(rec.texts(), QStringList{"No puedes eliminar el log porque lo estas utilizando..."});
    }
    EXPECT_TRUE(QFile::exists(logs("ABIERTO.lbh")));
    EXPECT_TRUE(QFile::exists(logs("ABIERTO.lbk")));
    EXPECT_TRUE(QFile::exists(logs("abierto2.lbh")));

    {
        // Answering No keeps both files of a book that could be deleted.
        orv::DialogRecorder no(orv::BtnNo);
        ASSERT_TRUE(Select("OTRO.lbh"));
        form19->SpeedButton2Click();
        EXPECT_EQ(no.texts(),
                  QStringList{"Estas a punto de eliminar un log, ¿seguro que deseas continuar?..."});
    }
    EXPECT_TRUE(QFile::exists(logs("OTRO.lbh")));
    orv::DialogRecorder yes(orv::BtnYes);
    ASSERT_TRUE(Select("OTRO.lbh"));
    form19->SpeedButton2Click();
    EXPECT_FALSE(QFile::exists(logs("OTRO.lbh")));
    EXPECT_FALSE(QFile::exists(logs("OTRO.lbk")));
    EXPECT_FALSE(Items(form19->ListBox1).contains("OTRO.lbh"));
    // The list was filled again without a selection, so there is nothing to open.
    EXPECT_FALSE(form19->SpeedButton1->isEnabled());
}

// Another program opens the book while the delete's question is up: the
// answer removes nothing, and the operator is told who has it. Once that
// program ended, the delete goes ahead.
TEST_F(LogBookWindow, DeleteHoldsTheBookWhenItRemovesItsFiles)
{
    WriteBook("DIARIO", BookHeader("DIARIO", "EA4KO", {"EA4KO"}),
              fakelbk::LogWith({{"00001", "EA2B", "40M", "CW", "EA4KO", "7.020"}}));
    form19->show();
    // Empty until the question appears, so the other program takes the book after the delete has
    // begun and not before.
    std::optional<orvtest::OtroProgramaConElLibro> otro;
    QStringList dicho;
    // The hook runs in place of each dialog, which makes it the moment when the question is on
    // screen. It takes the lock for the other program and then answers Yes. The text test keeps
    // the later refusal from taking the lock a second time.
    orv::SetDialogHook([&](const orv::DialogRequest &r) {
        dicho << r.text;
        if (r.text.startsWith("Estas a punto de eliminar"))
            otro.emplace(logs("DIARIO.lbk"));
        return int(orv::BtnYes);
    });
    ASSERT_TRUE(Select("DIARIO.lbh"));
    form19->SpeedButton2Click();
    // Makes sure the other program really had the lock; otherwise the checks below would prove
    // nothing.
    ASSERT_TRUE(otro && otro->Tiene());
    // The question first, then the refusal that names the book.
    ASSERT_EQ(dicho.size(), 2) << dicho.join('|').toStdString();
    EXPECT_TRUE(dicho[1].startsWith("El log DIARIO está abierto en otro")) << dicho[1].toStdString();
    EXPECT_TRUE(QFile::exists(logs("DIARIO.lbh")));
    EXPECT_TRUE(QFile::exists(logs("DIARIO.lbk")));

    // Once the other program ended, the delete goes ahead.
    otro.reset();
    dicho.clear();
    // Replaces the hook with one that only answers, so the lock is not taken again.
    orv::SetDialogHook([&](const orv::DialogRequest &r) {
        dicho << r.text;
        return int(orv::BtnYes);
    });
    ASSERT_TRUE(Select("DIARIO.lbh"));
    form19->SpeedButton2Click();
    // The hook refers to local variables, so it is removed before they go out of scope.
    orv::SetDialogHook(nullptr);
    EXPECT_EQ(dicho.size(), 1) << dicho.join('|').toStdString();
    EXPECT_FALSE(QFile::exists(logs("DIARIO.lbh")));
    EXPECT_FALSE(QFile::exists(logs("DIARIO.lbk")));
    // The delete took the lock for itself and must give it back, or the name would stay held for
    // as long as the program runs.
    EXPECT_FALSE(LibroRetenidoAqui(logs("DIARIO.lbk")));
}

// Deleting a book deletes its journal of contacts that had not reached
// the file: a new book of the same name starts empty, and recovers none of
// the deleted book's contacts.
TEST_F(LogBookWindow, DeleteTakesTheJournalWithIt)
{
    WriteBook("DIARIO", BookHeader("DIARIO", "EA4KO", {"EA4KO"}), fakelbk::EmptyLog());
    // Sized to the full width of the log, because its cells are set by column number.
    GridRow alta(kLogColumns);
    alta[kColNumeral] = "00001";
    alta[kColDistintivo] = "EA2BBB";
    alta[kColFecha] = "2024/03/06";
    alta[kColUtc] = "12:00";
    alta[kColBanda] = "20M";
    alta[kColModo] = "SSB";
    // Goes into the journal only; the contact file on disk stays empty, as after an addition that
    // was not saved.
    ASSERT_TRUE(AnotarAltaEnDiario(logs("DIARIO.lbk"), alta));
    ASSERT_TRUE(QFile::exists(RutaDiarioAltas(logs("DIARIO.lbk"))));
    form19->show();
    {
        orv::DialogRecorder yes(orv::BtnYes);
        ASSERT_TRUE(Select("DIARIO.lbh"));
        form19->SpeedButton2Click();
        // One question covers the book and its journal; the operator is not told of the journal
        // separately.
        EXPECT_EQ(yes.texts(),
                  QStringList{"Estas a punto de eliminar un log, ¿seguro que deseas continuar?..."});
    }
    EXPECT_FALSE(QFile::exists(logs("DIARIO.lbk")));
    EXPECT_FALSE(QFile::exists(RutaDiarioAltas(logs("DIARIO.lbk"))));

    // A new book of that name: nothing comes back, nor does a contact added
    // to it bring the old one into its journal.
    WriteBook("DIARIO", BookHeader("DIARIO", "EA4KO", {"EA4KO"}), fakelbk::EmptyLog());
    TStringGrid g;
    LoadStringGrid(g, logs("DIARIO.lbk"), false);
    EXPECT_TRUE(RecuperarDiarioAltas(g, logs("DIARIO.lbk")).isEmpty());
    // Only the titles and the entry row: no contact was recovered into the new book.
    EXPECT_EQ(g.RowCount(), 2);
    // A different callsign tells the new contact from the deleted book's. The journal must then
    // hold this one row.
    alta[kColDistintivo] = "EA3CCC";
    ASSERT_TRUE(AnotarAltaEnDiario(logs("DIARIO.lbk"), alta));
    EXPECT_EQ(LeerDiarioAltas(logs("DIARIO.lbk")), QList<GridRow>{alta});
}

// Two opens in a row. The first takes band, frequency and operator from its last contact while a
// rig is connected; the second has neither contacts nor operators and must not keep anything from
// the first.
TEST_F(LogBookWindow, OpenRefreshRulesForFrequencyOperatorAndTitles)
{
    // No operators, a rig connected, an old contact file with the frequency
    // title in its first row.
    TStringGrid rows = fakelbk::LogWith({{"00001", "EA1A", "20M", "SSB", "ea4op", "Frecuencia"},
                                         {"00002", "EA1B", "15M", "FT8", "ea4op", "21.074123456"}});
    // Imitates the old layout in the frequency column: no title in row 0 and the title text in the
    // first contact. The open is expected to move it back to row 0 and leave that contact's
    // frequency empty.
    rows.SetCell(29, 0, "");
    WriteBook("RIG", BookHeader("RIG", "EA4R", {}), rows);
    host.rig = true;
    host.frecuencia = "14.000";
    ASSERT_TRUE(Open("RIG.lbh"));
    EXPECT_EQ(host.grid.Cells(29, 0), "Frecuencia");
    EXPECT_EQ(host.grid.Cells(29, 1), "");
    // Cut to 8 characters: "21.074123456" becomes "21.07412".
    EXPECT_EQ(host.frecuencia, "21.07412"); // from the last contact only
    // The header names no operator, so the last contact's is used, in upper case.
    EXPECT_EQ(host.operador, "EA4OP");
    EXPECT_TRUE(host.orden); // two contacts
    EXPECT_EQ(host.banda, "15M");

    // Without contacts or operators the selector stays empty: the title
    // "Operador" of row 0 is not an operator.
    QStringList noBands = BookHeader("VACIO", "EA4V", {});
    // The first band entry is blank, and the case expects 40M with its default frequency 7.042.
    noBands[52] = "--";
    WriteBook("VACIO", noBands, fakelbk::EmptyLog());
    host.rig = false;
    ASSERT_TRUE(Open("VACIO.lbh"));
    // Also shows that EA4OP from the previous book was dropped.
    EXPECT_EQ(host.operador, "");
    EXPECT_FALSE(host.orden);
    EXPECT_EQ(host.banda, "40M");
    EXPECT_EQ(host.frecuencia, "7.042");
}

// Each button must call its own import in the main window. The handlers are called directly, so
// the case also covers Button4, which is hidden.
TEST_F(LogBookWindow, ImportButtonsHandOverAndRefillTheList)
{
    form19->show();
    // Written while the window is already showing, so the book can be in the list only if the
    // button's handler fills it again.
    WriteBook("NUBE", BookHeader("NUBE", "EA4N", {}), fakelbk::EmptyLog());
    form19->Button2Click();
    EXPECT_EQ(host.nube, 1);
    EXPECT_EQ(Items(form19->ListBox1), QStringList{"NUBE.lbh"});
    form19->Button3Click();
    EXPECT_EQ(host.copia, 1);
    EXPECT_FALSE(form19->Button4->isVisible());
    orv::DialogRecorder rec(orv::BtnOk);
    form19->Button4Click();
    EXPECT_EQ(host.master, 1);
    EXPECT_EQ(rec.texts(),
              QStringList{"Vas a descargar y abrir un LOG desde un Master pero los cambios y nuevos "
                          "QSOs solo se guardarán en este terminal"});
    // This import opens a log itself, so the log-book window closes afterwards.
    EXPECT_FALSE(form19->isVisible());
}

// The next number follows the last one in the log, not the highest: 6, 5, 4 gives 5. Gaps do not
// matter, so 1, 2, 4 gives 5. Leading zeros and blanks are ignored and texts that are not numbers
// are passed over, so " 00004 ", "x", "00005" gives 6. An empty log starts at 1, and one whose
// only numeral is unreadable gives 2.
TEST(LogBookNumbering, NextSerialNumberAfterAnOpen)
{
    const std::pair<QStringList, int> cases[] = {
        {{}, 1},
        {{"1", "2", "3"}, 4},
        {{"1", "2", "4"}, 5},
        {{"4", "5", "6"}, 7},
        {{"6", "5", "4"}, 5},
        {{"4", "3"}, 4},
        {{"00001", "00002", "00003", "00004", "00005"}, 6},
        {{" 00004 ", "x", "00005"}, 6},
        {{"abc"}, 2},
    };
    for (const auto &[numbers, next] : cases)
        EXPECT_EQ(CalcularProgresivo(numbers), next) << numbers.join(',').toStdString();
}

// A band without a default gives an empty text, as 6CM does. Upper and lower case count: "40M"
// gives 7.042 and "40m" nothing.
TEST(LogBookNumbering, DefaultFrequencies)
{
    const std::pair<const char *, const char *> cases[] = {
        {"160M", "1.870"},    {"60M", "5.357"}, {"40M", "7.042"}, {"11M", "27.165"}, {"2M", "145.500"},
        {"13CM", "2320.000"}, {"6CM", ""},      {"6MM", ""},      {"40m", ""},       {"", ""}};
    // Opening a book and leaving the frequency field use one table, whose
    // every default lies inside its own band.
    for (const auto &[band, mhz] : cases)
        EXPECT_EQ(FrecuenciaPorDefectoDeBanda(band), QString(mhz)) << band;
}

// The file has the title row and no entry row, so the grid is one row short of an empty log. The
// operator is warned, yet the book becomes the open one.
TEST_F(LogBookWindow, ContactFileWithoutAnEntryRowOpensWithAWarning)
{
    TStringGrid one = fakelbk::EmptyLog();
    one.SetRowCount(1);
    WriteBook("UNO", BookHeader("UNO", "EA4U", {}), one);
    orv::DialogRecorder rec(orv::BtnOk);
    ASSERT_TRUE(Open("UNO.lbh"));
    EXPECT_EQ(rec.texts(), QStringList{"Este log contiene errores..."});
    // The missing row is not added on opening; code that assumes an entry row has to cope with
    // this grid.
    EXPECT_EQ(host.grid.RowCount(), 1);
    EXPECT_EQ(host.archivo, logs("UNO.lbk"));
}
