/*
 * Runs a whole import through the windows, without mouse or keyboard. MenuImport names the file
 * and runs the progress window, which reads it and opens the review window; the test then marks
 * rows and calls SpeedButton2Click, which appends to the log of a FakeImportExportHost.
 * DialogRecorder collects the messages for the operator, and they are checked along with the
 * contacts. The file name and the host are global, so a test creates its windows and host before
 * it starts an import.
 */
#include "importexport/import_windows.h"

#include "importexport/adif_reader.h"
#include "importexport/import_append.h"

#include "fake_host.h"
#include "ie_test_util.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace orv::ie;

namespace
{

// The ADIF tests run f38 and find the rows in f6; the Cabrillo test does the same with f40 and
// f10. They are made anew for each test so that no review or label text carries over.
struct Windows {
    std::unique_ptr<TForm38> f38 = std::make_unique<TForm38>();
    std::unique_ptr<TForm6> f6 = std::make_unique<TForm6>();
    std::unique_ptr<TForm40> f40 = std::make_unique<TForm40>();
    std::unique_ptr<TForm10> f10 = std::make_unique<TForm10>();
};

// The band and mode are the ones Record writes, so the same callsign and day in both make a
// duplicate. The date is 2024/05/01 here and 20240501 there.
TLogRow LogContact(const QString &num, const QString &call, const QString &fecha)
{
    TLogRow r = EmptyLogRow();
    r[kColNumeral] = num;
    r[kColDistintivo] = call;
    r[kColFecha] = fecha;
    r[kColBanda] = QStringLiteral("40M");
    r[kColModo] = QStringLiteral("SSB");
    return r;
}

// The length of CALL is taken from the text, so callsigns of different lengths give valid fields.
// There is no <EOR>: Adif() adds it, and a test that needs a cut-off record leaves it out.
QString Record(const char *call, const char *date)
{
    return QStringLiteral("<CALL:%1>%2 <MODE:3>SSB <QSO_DATE:8>%3 <TIME_ON:4>1015 <BAND:3>40M ")
        .arg(qstrlen(call))
        .arg(QString::fromLatin1(call), QString::fromLatin1(date));
}

// What the main window's import menu item does once a file is chosen.
void MenuImport(TImportProgressWindow &progress, const QString &path, bool adif)
{
    // The progress window takes no path of its own, so the name has to be set before exec().
    ImportFileName() = path;
    if (adif)
        LimpiarRevisionADIF();
    else
        LimpiarRevisionCabrillo();
    progress.exec();
}

void ToggleRow(TImportReviewWindow &w, int row)
{
    // The double-click handler works on the current row, so that is set first. A second call puts
    // the mark back.
    w.StringGrid1->setCurrentIndex(w.Model->index(row, 1));
    w.StringGrid1DblClick();
}

} // namespace

TEST(ImportWindows, AdifReadReviewAndAppend)
{
    orvtest::TempHome home;
    Windows w;
    FakeImportExportHost host;
    // With the contest panel visible the import must also recount the points, which is checked
    // below.
    host.contest = true;
    host.log.contacts.push_back(
        LogContact(QStringLiteral("00001"), QStringLiteral("EA4ABC"), QStringLiteral("2024/05/01")));
    host.log.contacts.push_back(
        LogContact(QStringLiteral("00005"), QStringLiteral("EA4XYZ"), QStringLiteral("2024/04/01")));
    const QString path = home.file(QStringLiteral("in.adi"));
    // Four records: the first is already in the log, the second has no mode, the third is new and
    // the fourth will be unmarked by hand.
    ASSERT_TRUE(orvtest::WriteAll(
        path, orv::ToCp1252(ietest::Adif({Record("EA4ABC", "20240501"), QStringLiteral("<CALL:5>EA1AB "),
                                          Record("DL1ABC", "20240502"), Record("K1ABC", "20240503")}))));

    orv::DialogRecorder rec;
    MenuImport(*w.f38, path, true);
    EXPECT_FALSE(w.f38->isVisible());
    ASSERT_TRUE(w.f6->isVisible());
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral(
                               "Hay un error en el QSO 2 (EA1AB) campo MODE (el registro no tiene modo), "
                               "este contacto no se procesa.")});
    // The progress window counts the four records found, and the review shows the three that can
    // be imported.
    EXPECT_EQ(w.f38->Label2->text(), QStringLiteral("Se han encontrado 4 contactos..."));
    ASSERT_EQ(w.f6->Model->rowCount(), 3);
    EXPECT_EQ(w.f6->Label2->text(), QStringLiteral("Se han encontrado 3 QSOs."));
    EXPECT_TRUE(w.f6->Todos->isChecked());
    EXPECT_TRUE(w.f6->CheckBox1->isChecked());

    // A second import is refused while this one is under review, and the
    // rows under review stay.
    MenuImport(*w.f38, home.file(QStringLiteral("otro.adi")), true);
    ASSERT_EQ(rec.requests.size(), 2);
    EXPECT_EQ(rec.requests[1].text,
              QStringLiteral("Ya hay una importación abierta: termínala o cancélala antes de empezar otra."));
    EXPECT_EQ(w.f6->Model->rowCount(), 3);
    EXPECT_FALSE(w.f38->isVisible());

    // K1ABC is left out by the operator; EA4ABC is already in the log.
    ToggleRow(*w.f6, 2);
    EXPECT_EQ(w.f6->Model->Rows()[2][0], QStringLiteral("NO"));
    w.f6->SpeedButton2Click();

    // Two contacts were there and one came in.
    ASSERT_EQ(host.log.contacts.size(), 3u);
    const TLogRow &added = host.log.contacts[2];
    EXPECT_EQ(added[kColDistintivo], QStringLiteral("DL1ABC"));
    // The highest number in the log is 5, so the gap between 1 and 5 is not filled.
    EXPECT_EQ(added[kColNumeral], QStringLiteral("00006"));
    EXPECT_EQ(added[kColUtc], QStringLiteral("10:15"));
    EXPECT_EQ(host.log.progresivo, 7);
    // Each of these steps runs once for the whole import, not once per contact.
    EXPECT_EQ(host.afterImport, 1);
    EXPECT_EQ(host.recounts, 1);
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(host.headerWrites, 1);
    EXPECT_FALSE(w.f6->isVisible());
    EXPECT_FALSE(w.f38->isVisible());
    EXPECT_TRUE(w.f6->SpeedButton2->isEnabled());
    // The operator is told what the import did.
    ASSERT_EQ(rec.requests.size(), 3);
    // The four counts add up to the four records of the file: 1 + 1 + 1 + 1.
    EXPECT_EQ(rec.requests[2].text, QStringLiteral("Importación terminada: 1 contacto importado, "
                                                   "1 duplicado omitido, 1 con error, 1 sin marcar (no "
                                                   "importado)."));
}

// A re-import of contacts the log already holds says so instead of just
// closing; a file without any ADIF is named as such and opens no review;
// a last record cut off by the end of the file is named as such.
TEST(ImportWindows, ImportSaysWhatItDid)
{
    orvtest::TempHome home;
    Windows w;
    FakeImportExportHost host;
    QStringList records;
    // Sixteen callsigns, EA4AB to EA4AQ, each put both in the log and in the file.
    for (int i = 1; i <= 16; ++i) {
        const QString call = QStringLiteral("EA4A%1").arg(QChar(u'A' + i));
        host.log.contacts.push_back(LogContact(NumeralText(i), call, QStringLiteral("2024/05/01")));
        records << Record(call.toLatin1().constData(), "20240501");
    }
    const QString path = home.file(QStringLiteral("again.adi"));
    ASSERT_TRUE(orvtest::WriteAll(path, orv::ToCp1252(ietest::Adif(records))));
    orv::DialogRecorder rec;
    MenuImport(*w.f38, path, true);
    ASSERT_TRUE(w.f6->isVisible());
    // Nothing is said at this point: duplicates are found when the rows are appended, not when
    // they are read.
    EXPECT_TRUE(rec.requests.isEmpty());
    w.f6->SpeedButton2Click();
    EXPECT_EQ(host.log.contacts.size(), 16u);
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Importación terminada: 0 contactos importados, "
                                                      "16 duplicados omitidos, 0 con errores.")});

    // Bytes that hold no ADIF.
    QByteArray noise(256 * 1024, '\0');
    // Values from 1 to 251, the same on every run and without a zero byte.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251 + 1);
    noise[0] = 'x';
    const QString ruido = home.file(QStringLiteral("ruido.adi"));
    ASSERT_TRUE(orvtest::WriteAll(ruido, noise));
    // Emptied so that the list below holds the messages of this import alone.
    rec.requests.clear();
    MenuImport(*w.f38, ruido, true);
    EXPECT_FALSE(w.f6->isVisible());
    EXPECT_FALSE(w.f38->isVisible());
    EXPECT_EQ(rec.texts(),
              QStringList{QStringLiteral("El fichero no es ADIF (no tiene <EOH> ni registros)")});

    // The last record is cut off.
    const QString cut = home.file(QStringLiteral("cut.adi"));
    // All the fields of K1ABC are complete and just the closing <EOR> is missing. The record is
    // still refused, because a missing end can mean that more fields were lost.
    ASSERT_TRUE(orvtest::WriteAll(cut, orv::ToCp1252(QStringLiteral("<EOH>") + Record("DL1ABC", "20240502") +
                                                     QStringLiteral("<EOR>") + Record("K1ABC", "20240503"))));
    rec.requests.clear();
    MenuImport(*w.f38, cut, true);
    ASSERT_TRUE(w.f6->isVisible());
    EXPECT_EQ(w.f6->Model->rowCount(), 1);
    EXPECT_EQ(rec.texts(),
              QStringList{QStringLiteral("El QSO 2 (K1ABC) está cortado por el final del fichero (le "
                                         "falta <EOR>), este contacto no se procesa.")});
}

// The import window reads a log written by another logger whole, in
// either length style (a UTF-8 copy counted in bytes lost its 6 m contact
// to the NOTES before it: "3 contactos importados, 0 con errores").
TEST(ImportWindows, OtherLoggersFilesInEitherLengthStyleComeInWhole)
{
    for (const char *file :
         {"otro_log_utf8_bytes.adi", "otro_log_utf8_caracteres.adi", "otro_log_cp1252.adi"}) {
        SCOPED_TRACE(file);
        orvtest::TempHome home;
        // New windows and a new host for each file, so the log starts empty and each file must
        // bring in its four contacts without duplicates.
        Windows w;
        FakeImportExportHost host;
        orv::DialogRecorder rec;
        MenuImport(*w.f38, ietest::DataFile(QString::fromLatin1(file)), true);
        ASSERT_TRUE(w.f6->isVisible());
        // No message while reading means that no record was refused.
        EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w.f6->Label2->text(), QStringLiteral("Se han encontrado 4 QSOs."));
        w.f6->SpeedButton2Click();
        ASSERT_EQ(host.log.contacts.size(), 4u);
        // The NOTES text sits in the comments column behind its marker. The contact after it, at
        // index 2, is the one that a wrong length would swallow.
        EXPECT_EQ(host.log.contacts[1][kColComentarios], QString::fromUtf8("‹NOTES:9›¡OLÉ! … €"));
        EXPECT_EQ(host.log.contacts[2][kColDistintivo], QStringLiteral("CT1AB"));
        EXPECT_EQ(host.log.contacts[2][kColBanda], QStringLiteral("6M"));
        EXPECT_EQ(host.log.contacts[2][kColComentarios], QStringLiteral("ES EN 6 M"));
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Importación terminada: 4 contactos importados, "
                                                          "0 duplicados omitidos, 0 con errores.")});
    }
}

TEST(ImportWindows, SelectionButtonsAndDuplicatesSwitch)
{
    Windows w;
    FakeImportExportHost host;
    host.log.contacts.push_back(
        LogContact(QStringLiteral("00001"), QStringLiteral("EA1AB"), QStringLiteral("2024/05/01")));
    // The first six cells are enough for a contact. The rest are padded with empty text so that
    // the row has every column the review expects.
    QStringList row = {"SI", "EA1AB", "2024/05/01", "10:15", "40M", "SSB"};
    while (row.size() < kAdifReviewColumns)
        row << QString();
    // The rows go straight into the model, so no file is read. They are equal on purpose, for the
    // duplicates check at the end.
    w.f6->Model->SetRows({row, row});
    w.f6->show();

    w.f6->Ninguno->setChecked(true);
    // The handler is called directly after the button is set and gives every row the same mark.
    w.f6->RadioGroup1Click();
    EXPECT_EQ(w.f6->Model->Rows()[0][0], QStringLiteral("NO"));
    EXPECT_EQ(w.f6->Model->Rows()[1][0], QStringLiteral("NO"));
    w.f6->Todos->setChecked(true);
    w.f6->RadioGroup1Click();
    EXPECT_EQ(w.f6->Model->Rows()[1][0], QStringLiteral("SI"));

    // With "No Importar" cleared, a contact already in the log comes in again.
    w.f6->CheckBox1->setChecked(false);
    orv::DialogRecorder rec;
    // The log had one contact and both equal rows come in, which makes three. The switch therefore
    // covers duplicates within the import as well as those in the log.
    w.f6->SpeedButton2Click();
    EXPECT_EQ(host.log.contacts.size(), 3u);
}

TEST(ImportWindows, FailuresAreReported)
{
    orvtest::TempHome home;
    Windows w;
    FakeImportExportHost host;
    orv::DialogRecorder rec;

    // The file was never created. The message gives its name without the folder, and no review
    // opens.
    MenuImport(*w.f38, home.file(QStringLiteral("no.adi")), true);
    EXPECT_FALSE(w.f6->isVisible());
    EXPECT_FALSE(w.f38->isVisible());
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("No existe el fichero no.adi")});

    // A save that fails is told to the operator.
    host.saveFails = true;
    QStringList row = {"SI", "EA1AB", "2024/05/01", "10:15", "40M", "SSB"};
    while (row.size() < kAdifReviewColumns)
        row << QString();
    w.f6->Model->SetRows({row});
    w.f6->show();
    w.f6->SpeedButton2Click();
    // The contact stays in the log in memory although the file was not written.
    EXPECT_EQ(host.log.contacts.size(), 1u);
    // The first message is the missing file from above. The failed save adds one, in place of the
    // usual "Importación terminada".
    ASSERT_EQ(rec.requests.size(), 2);
    EXPECT_EQ(
        rec.requests[1].text,
        QStringLiteral("No se pudo guardar el log FULL.lbk: disco lleno\nNo se ha guardado nada de esta "
                       "importación en el fichero del log (1 contacto importado, 0 duplicados omitidos, 0 "
                       "con errores)."));
}

// Records with characters the log cannot keep come in unmarked: the
// operator leaves them out, or marks one and confirms that those
// characters become "?", before anything is written. The import used to
// store "????" after a warning with only "Aceptar".
TEST(ImportWindows, RecordsTheLogCannotKeepAreLeftOutUnlessTheOperatorConfirms)
{
    orvtest::TempHome home;
    Windows w;
    FakeImportExportHost host;
    const QString path = home.file(QStringLiteral("ru.adi"));
    // Written as UTF-8 because Windows-1252 has no Cyrillic letters and no Ł or ź. The lengths
    // count characters: "Иван Петров" is 11 and "Łódź" is 4.
    ASSERT_TRUE(orvtest::WriteAll(
        path, ietest::Adif({Record("EA4ABC", "20240501"),
                            Record("UA3ABC", "20240502") + QStringLiteral("<NAME:11>Иван Петров "),
                            Record("SP5ABC", "20240503") + QStringLiteral("<COMMENT:4>Łódź ")})
                  .toUtf8()));
    // The recorder answers "No" to the question asked further down.
    orv::DialogRecorder rec(orv::BtnNo);
    MenuImport(*w.f38, path, true);
    ASSERT_TRUE(w.f6->isVisible());
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.requests[0].text.startsWith(
        QStringLiteral("2 contactos tienen caracteres que el log no puede guardar: quedan sin marcar")));
    ASSERT_EQ(w.f6->Model->rowCount(), 3);
    EXPECT_EQ(w.f6->Model->Rows()[1][0], QStringLiteral("NO"));
    EXPECT_EQ(w.f6->Model->Rows()[2][0], QStringLiteral("NO"));
    // The rows that do not fit have a background colour of their own, and the one that fits has
    // none.
    EXPECT_TRUE(w.f6->Model->data(w.f6->Model->index(1, 3), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(w.f6->Model->data(w.f6->Model->index(0, 3), Qt::BackgroundRole).isValid());

    // One marked by the operator: asked first; "No" writes nothing at all.
    ToggleRow(*w.f6, 1);
    rec.requests.clear();
    w.f6->SpeedButton2Click();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_EQ(rec.requests[0].text,
              QStringLiteral("1 de los contactos marcados tiene caracteres que el log no puede guardar; se "
                             "guardarán como \"?\".\n¿Importarlos así? Si no, no se importa nada y puedes "
                             "desmarcarlos (doble clic)."));
    // The question covers the whole import: after "No" not even EA4ABC, which fits, is written,
    // and the review stays open for another try.
    EXPECT_TRUE(host.log.contacts.empty());
    EXPECT_EQ(host.saves, 0);
    EXPECT_TRUE(w.f6->isVisible());

    // Left as read: only the contact that fits goes in, with no question.
    ToggleRow(*w.f6, 1);
    rec.requests.clear();
    w.f6->SpeedButton2Click();
    ASSERT_EQ(host.log.contacts.size(), 1u);
    EXPECT_EQ(host.log.contacts[0][kColDistintivo], QStringLiteral("EA4ABC"));
    // The one message is the final summary, so nothing was asked.
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(
        rec.requests[0].text.startsWith(QStringLiteral("Importación terminada: 1 contacto importado")));
}

TEST(ImportWindows, CabrilloReadReviewAndAppend)
{
    orvtest::TempHome home;
    Windows w;
    FakeImportExportHost host;
    const QString path = home.file(QStringLiteral("in.log"));
    ASSERT_TRUE(orvtest::WriteAll(
        path, QByteArray("START-OF-LOG: 3.0\r\n"
                         "QSO:  7000 PH 2024-05-01 1230 EA1XYZ        59  001    EA4ABC        57  014\r\n"
                         "QSO: 14025 CW 2024-05-02 0800 EA1XYZ        599 002    DL1ABC/P      599 120\r\n"
                         "QSO: 14025 CW 2024-05-02 0801 EA1XYZ 599\r\n"
                         "END-OF-LOG:\r\n")));
    orv::DialogRecorder rec;
    MenuImport(*w.f40, path, false);
    ASSERT_TRUE(w.f10->isVisible());
    // Only the two usable lines are counted here, unlike the ADIF window, which counts refused
    // records too.
    EXPECT_EQ(w.f40->Label2->text(), QStringLiteral("Se han encontrado 2 contactos..."));
    // The line that makes no contact is named once the file is read.
    EXPECT_EQ(rec.texts(),
              QStringList{QStringLiteral("Hay un error en la línea 4 (indicativo), este contacto "
                                         "no se procesa.")});
    rec.requests.clear();
    ASSERT_EQ(w.f10->Model->rowCount(), 2);
    // Derived from the frequency: 14025 kHz lies in the 20M band.
    EXPECT_EQ(w.f10->Model->Rows()[1][4], QStringLiteral("20M"));

    // Unmarks EA4ABC, which leaves one contact to import.
    ToggleRow(*w.f10, 0);
    w.f10->SpeedButton2Click();
    EXPECT_EQ(w.f40->Label2->text(), QStringLiteral("Se van a incluir 1 contactos..."));
    ASSERT_EQ(host.log.contacts.size(), 1u);
    const TLogRow &c = host.log.contacts[0];
    EXPECT_EQ(c[kColNumeral], QStringLiteral("00001"));
    EXPECT_EQ(c[kColDistintivo], QStringLiteral("DL1ABC/P"));
    EXPECT_EQ(c[kColModo], QStringLiteral("CW"));
    // The report and the serial number that was sent share one cell, with a space between them.
    EXPECT_EQ(c[kColRstE], QStringLiteral("599 002"));
    // The station's own callsign on the QSO line becomes the operator.
    EXPECT_EQ(c[kColOperador], QStringLiteral("EA1XYZ"));
    // 2024-05-02 08:00 UTC.
    EXPECT_EQ(c[kColUnix], QStringLiteral("1714636800"));
    // The contest panel is hidden in this host, so the points are not recounted, but the log is
    // still saved.
    EXPECT_EQ(host.recounts, 0);
    EXPECT_EQ(host.saves, 1);
    EXPECT_FALSE(w.f10->isVisible());
    // The refused line is counted again here although it was already reported after reading, and
    // the unmarked row has its own count.
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Importación terminada: 1 contacto importado, "
                                                      "0 duplicados omitidos, 1 con error, 1 sin marcar (no "
                                                      "importado).")});
}
