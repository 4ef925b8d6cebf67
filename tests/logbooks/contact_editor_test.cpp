// The contact editor window: the save in its steps and refusals, the
// slave's locks, the band box, the Diplomas page and the callbook lookup.
#include "editor_fixture.h"

#include "logbooks/awards_list.h"
#include "logcore/band_plan.h"
#include "mainwindow/entry_panel.h"
#include "platform/atomic_file.h"

#include <QAction>
#include <QFileInfo>
#include <QTest>

namespace
{

const QString kMensajeFrecuencia = QString::fromUtf8(
    "La frecuencia debe de tener los MHZ separados del resto por un punto\r\ny debe estar dentro de las "
    "asignadas para el uso por radioaficionados.\r\nEjemplo: 7.000 MHZ");

} // namespace

// The whole road of a save: row, file, tombstone of the old key, EDITAR,
// the main window's follow-up, the close and the recount.
TEST_F(EditorTest, SaveWritesRowFileTombstoneAndEditar)
{
    host.concurso = true;
    host.automaticos = true;
    Abrir(2);
    const QString claveVieja = ClaveQSO(host.grid, 2);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_EQ(form->Edit1->text(), "EA2BBB");
    EXPECT_EQ(form->Edit14->text(), "14.074");

    form->Edit1->setText("ea2bbb/p");
    EXPECT_EQ(form->Edit1->text(), "EA2BBB/P");
    form->MaskEdit1->setText("08:16");
    form->Edit14->setText("7,100");
    form->Edit5->setText("Juan");
    form->Memo3->setPlainText("uno\ndos");
    form->ListBox1->addItems({"EA-001 @ DME", "X @ IOTA"});
    form->CheckBox1->setChecked(true);
    host.llamadas.clear();
    Guardar();

    EXPECT_TRUE(form->MotivoRechazo().isEmpty()) << form->MotivoRechazo().toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(EstadoEditor(), 0);
    const GridRow fila = host.grid.RowCells(2);
    EXPECT_EQ(fila[kColNumeral], "00002");
    EXPECT_EQ(fila[kColDistintivo], "EA2BBB/P");
    EXPECT_EQ(fila[kColUtc], "08:16");
    EXPECT_EQ(fila[kColBanda], "40M");
    EXPECT_EQ(fila[kColFrecuencia], "7.100");
    EXPECT_EQ(fila[kColComentarios], "uno\\ndos");
    EXPECT_EQ(fila[kColDiplomas], "EA-001 @ DME+X @ IOTA+");
    EXPECT_EQ(fila[kColQslEnv], "Y");
    EXPECT_EQ(fila[kColNombre], "Juan");
    EXPECT_EQ(Fichero().value(2), fila);

    // The key changed: the old one is a tombstone, the new one is none.
    EXPECT_TRUE(host.enlace.HayTumba(claveVieja));
    EXPECT_FALSE(host.enlace.HayTumba(ClaveQSO(host.grid, 2)));

    // The EDITAR carries the contact's key fields and the columns the save
    // changed, the QSL mark and the name among them.
    ASSERT_EQ(host.cola.size(), 1);
    EXPECT_TRUE(host.cola[0].startsWith("<COMMAND:6>EDITAR <parameters:"));
    EXPECT_TRUE(host.cola[0].contains("<BAND:3>40M <CALL:8>EA2BBB/P <MODE:3>FT8 <QSO_DATE:8>20240503 "
                                      "<TIME_ON:4>0816 <FREQ:5>7.100 "))
        << host.cola[0].toStdString();
    EXPECT_TRUE(
        host.cola[0].contains("<COMMENT:8>uno\\ndos <UNDIPLOM:22>EA-001 @ DME+X @ IOTA+ <QSL_SENT:1>Y "
                              "<NAME:4>Juan <ESTE:1>2 <CLAVEOLD:28>EA2BBB|20240503|0815|20M|FT8 <EOR>"))
        << host.cola[0].toStdString();
    EXPECT_FALSE(host.cola[0].contains("<RST_SENT:")) << "a column the save left alone";

    EXPECT_EQ(host.llamadas, QStringList({"tumbas 2", "verde", "boton", "confirmados", "estadisticas",
                                          "contacto actual 2 EA2BBB/P 40M"}));
    EXPECT_EQ(host.remotos, (QList<QPair<int, QString>>{{2, "00002"}}));
    EXPECT_EQ(host.recuentos, 1);
    EXPECT_EQ(host.estadoAlEncolar, 2);
    EXPECT_EQ(host.estadoAlRecontar, 3);

    QStringList traza;
    for (const QString &l : QString::fromLatin1(orvtest::ReadAll(home.file("Orv_qso.log"))).split("\r\n"))
        if (l.contains("[EDIT] id=-  "))
            traza << l.section("[EDIT] id=-  ", 1);
    EXPECT_EQ(traza,
              QStringList({"inicio fila=2 call=EA2BBB/P banda=20M modo=FT8 freq=7,100 rstE=59 rstR=57 "
                           "matricula=Juan",
                           "log guardado fila=2", "EDITAR fila=2 band=40M mode=FT8 freq=7.100 call=EA2BBB/P",
                           "cerrado fila=2"}));
}

// The band of the frequency box, the cleaned frequency, and the blank box
// that keeps the band typed by hand.
struct CasoFrecuencia {
    const char *frecuencia;
    const char *banda;    // band written ("" refused)
    const char *guardada; // column 29
};

class EditorFrecuencia : public EditorTest, public ::testing::WithParamInterface<CasoFrecuencia>
{
};

TEST_P(EditorFrecuencia, GivesTheBandOrIsRefused)
{
    const CasoFrecuencia &c = GetParam();
    orv::DialogRecorder mensajes;
    const QList<GridRow> antes = Fichero();
    Abrir(1);
    form->ComboBox1->setCurrentText("17M");
    form->Edit14->setText(QString::fromUtf8(c.frecuencia));
    Guardar();
    if (*c.banda) {
        EXPECT_TRUE(mensajes.requests.isEmpty());
        EXPECT_EQ(host.grid.Cells(kColBanda, 1), QString::fromUtf8(c.banda));
        EXPECT_EQ(host.grid.Cells(kColFrecuencia, 1), QString::fromUtf8(c.guardada));
        EXPECT_FALSE(form->isVisible());
    } else {
        EXPECT_EQ(mensajes.texts(), QStringList{kMensajeFrecuencia});
        EXPECT_EQ(Fichero(), antes);
        EXPECT_EQ(host.grid.Cells(kColBanda, 1), "40M");
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(EstadoEditor(), 0);
        EXPECT_TRUE(host.cola.isEmpty());
        EXPECT_EQ(form->Edit14->selectedText(), form->Edit14->text());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, EditorFrecuencia,
    ::testing::Values(CasoFrecuencia{"7.3", "40M", "7.3"}, CasoFrecuencia{"7.31", "", ""},
                      CasoFrecuencia{"26.965", "11M", "26.965"}, CasoFrecuencia{"27.405", "11M", "27.405"},
                      CasoFrecuencia{"27.41", "11M", "27.41"}, CasoFrecuencia{"27.555", "11M", "27.555"},
                      CasoFrecuencia{"28.000", "10M", "28.000"}, CasoFrecuencia{"7,100", "40M", "7.100"},
                      CasoFrecuencia{"222.5", "1.25M", "222.5"}, CasoFrecuencia{"", "17M", ""},
                      CasoFrecuencia{"abc", "", ""}));

// The entry panel and the editor answer every band question alike: each
// edge of every band, and the kilohertz just outside it, gives the save the
// band the entry panel shows (or the same refusal). A CB contact logged on
// 27.555 MHz can be edited.
TEST_F(EditorTest, EveryBandEdgeGivesTheEntryPanelsBand)
{
    for (const TBanda &b : PlanDeBandas()) {
        for (const double khz : {b.desdeKhz, b.hastaKhz, b.desdeKhz - 1, b.hastaKhz + 1}) {
            const QString texto = QString::number(khz / 1000.0, 'f', 3);
            const ResultadoFrecuencia panel = BandaDeTextoFrecuencia(texto);
            orv::DialogRecorder mensajes;
            Abrir(1);
            form->ComboBox1->setCurrentText("40M");
            form->Edit14->setText(texto);
            Guardar();
            if (panel.tipo == ResultadoFrecuencia::Banda) {
                EXPECT_EQ(host.grid.Cells(kColBanda, 1), panel.banda) << texto.toStdString();
                EXPECT_EQ(host.grid.Cells(kColFrecuencia, 1), texto);
                EXPECT_TRUE(mensajes.requests.isEmpty()) << texto.toStdString();
            } else {
                EXPECT_EQ(mensajes.texts(), QStringList{kMensajeFrecuencia}) << texto.toStdString();
                form->hide();
            }
        }
    }
}

// The contact file is Windows-1252: a field it cannot hold is refused with
// its name and characters, as the entry panel refuses the add; nothing is
// written and the editor stays open. It used to store "???? ??????".
TEST_F(EditorTest, CharactersTheLogCannotHoldAreRefusedByField)
{
    const struct {
        const char *caja, *texto, *mensaje;
    } casos[] = {
        {"Edit5", "Иван Петров",
         "El campo Nombre tiene caracteres que el log no puede guardar: И в а н П е т р о"},
        {"Edit6", "ul. Łódzka 5", "El campo Dirección 1 tiene caracteres que el log no puede guardar: Ł"},
        {"Edit9", "Polska Ś", "El campo País tiene caracteres que el log no puede guardar: Ś"},
        {"Memo3", "73 ДЕ", "El campo Comentarios tiene caracteres que el log no puede guardar: Д Е"},
    };
    const QList<GridRow> antes = Fichero();
    for (const auto &c : casos) {
        orv::DialogRecorder mensajes;
        Abrir(1);
        if (QString::fromLatin1(c.caja) == "Memo3")
            form->Memo3->setPlainText(QString::fromUtf8(c.texto));
        else
            form->findChild<QLineEdit *>(c.caja)->setText(QString::fromUtf8(c.texto));
        Guardar();
        const QString esperado = QString::fromUtf8(c.mensaje) +
                                 QString::fromUtf8(". Cámbialos y vuelve a guardar; no se ha guardado.");
        EXPECT_EQ(mensajes.texts(), QStringList{esperado}) << c.caja;
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(EstadoEditor(), 0);
        EXPECT_EQ(Fichero(), antes) << c.caja;
        EXPECT_TRUE(host.cola.isEmpty());
        form->hide();
    }
    // Spanish letters fit and are saved.
    Abrir(1);
    form->Edit5->setText(QString::fromUtf8("José Núñez"));
    Guardar();
    EXPECT_EQ(host.grid.Cells(kColNombre, 1), QString::fromUtf8("José Núñez"));
}

// A two-letter call and a one-character report turn red and nothing is
// written; typing in a box gives it its colour back.
TEST_F(EditorTest, ShortCallAndReportTurnRed)
{
    const QList<GridRow> antes = Fichero();
    Abrir(1);
    form->Edit1->setText("EA");
    form->Edit2->setText("5");
    Guardar();
    EXPECT_TRUE(Rojo(form->Edit1));
    EXPECT_TRUE(Rojo(form->Edit2));
    EXPECT_FALSE(Rojo(form->Edit3));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Fichero(), antes);
    EXPECT_EQ(host.grid.Cells(kColDistintivo, 1), "EA1AAA");
    EXPECT_TRUE(host.cola.isEmpty());
    EXPECT_EQ(EstadoEditor(), 0);
    EXPECT_EQ(form->MotivoRechazo(), QString::fromUtf8("El distintivo debe tener más de 2 caracteres.\n"
                                                       "El RST recibido debe tener más de 1 carácter."));

    QTest::keyClicks(form->Edit2, "7");
    EXPECT_FALSE(Rojo(form->Edit2));
    EXPECT_TRUE(Rojo(form->Edit1));
    form->Edit1->setText("EA1");
    EXPECT_FALSE(Rojo(form->Edit1));
}

// A time written without its leading zero by an older program is read
// and stored in full.
TEST_F(EditorTest, ShortTimeCellIsStoredInFull)
{
    host.grid.SetCell(kColUtc, 1, "7:09");
    Abrir(1);
    Guardar();
    EXPECT_TRUE(form->MotivoRechazo().isEmpty()) << form->MotivoRechazo().toStdString();
    EXPECT_EQ(host.grid.Cells(kColUtc, 1), "07:09");
}

// An impossible or blank date or time writes nothing, is named with what
// it holds and marked, and the editor stays open (it used to say only "La
// fecha o la hora no son válidas.").
TEST_F(EditorTest, ImpossibleDateOrTimeIsNamedAndWritesNothing)
{
    const struct {
        const char *campo, *valor, *motivo;
    } casos[] = {
        {"MaskEdit2", "2023/02/30", "la fecha 2023/02/30 no es una fecha válida (aaaa/mm/dd)"},
        {"MaskEdit1", "25:99", "la hora 25:99 no es una hora válida (hh:mm, de 00:00 a 23:59)"},
        {"MaskEdit1", "", "la hora está vacía"},
    };
    const QList<GridRow> antes = Fichero();
    for (const auto &c : casos) {
        SCOPED_TRACE(c.motivo);
        orv::DialogRecorder mensajes;
        Abrir(1);
        auto *campo = form->findChild<QLineEdit *>(QLatin1String(c.campo));
        campo->setText(QLatin1String(c.valor));
        Guardar();
        EXPECT_EQ(mensajes.texts(),
                  QStringList{QStringLiteral("No se ha guardado: ") + QString::fromUtf8(c.motivo) + '.'});
        EXPECT_TRUE(Rojo(campo));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(Fichero(), antes);
        EXPECT_EQ(host.grid.Cells(kColFecha, 1), "2024/05/03");
        EXPECT_EQ(EstadoEditor(), 0);
        campo->setText("00:00");
        EXPECT_FALSE(Rojo(campo));
    }
}

// A contact deleted above the edited one by another station while the
// editor was open: the save writes the contact in its new place. A contact
// that is gone is not written anywhere.
TEST_F(EditorTest, MovedRowSavedInItsNewPlaceGoneRowNowhere)
{
    Abrir(3);
    DeleteRow(host.grid, 1);
    form->Edit5->setText("NUEVO");
    Guardar();
    EXPECT_EQ(host.grid.Cells(kColDistintivo, 2), "EA3CCC");
    EXPECT_EQ(host.grid.Cells(kColNombre, 2), "NUEVO");
    EXPECT_EQ(host.grid.Cells(kColNombre, 1), "");
    EXPECT_EQ(FilaEditada, 2);
    ASSERT_EQ(host.cola.size(), 1);
    EXPECT_TRUE(host.cola[0].contains("<ESTE:1>2 "));
    // The key did not change: no tombstone.
    EXPECT_TRUE(host.enlace.Tumbas().Entradas().isEmpty());

    orv::DialogRecorder mensajes;
    Abrir(1);
    DeleteRow(host.grid, 1);
    const QList<GridRow> antes = (SaveStringGrid(host.grid, host.archivo), Fichero());
    form->Edit5->setText("OTRO");
    Guardar();
    EXPECT_EQ(mensajes.texts(),
              QStringList{QString::fromUtf8("El contacto ya no está en el log; no se ha guardado.")});
    EXPECT_EQ(Fichero(), antes);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(host.cola.size(), 1);
}

// A first save that fails puts the row back and notes no tombstone; a
// second press saves.
TEST_F(EditorTest, FailedSaveLeavesGridFileAndPeersAsTheyWere)
{
    orv::DialogRecorder mensajes;
    const GridRow antes = host.grid.RowCells(1);
    Abrir(1);
    form->Edit1->setText("EA1ZZZ");
    orv::SetAtomicWriteFaultForTests([](const QString &) { return true; });
    Guardar();
    orv::SetAtomicWriteFaultForTests(nullptr);
    ASSERT_EQ(mensajes.requests.size(), 1);
    // Said once, naming the file.
    EXPECT_TRUE(mensajes.texts()[0].startsWith("No se pudo guardar el log "));
    EXPECT_EQ(mensajes.texts()[0].count("No se pudo guardar el log"), 1);
    EXPECT_TRUE(mensajes.texts()[0].endsWith("\r\nEl formulario sigue abierto; revisa el fichero del log."));
    EXPECT_EQ(host.grid.RowCells(1), antes);
    EXPECT_TRUE(host.enlace.Tumbas().Entradas().isEmpty());
    EXPECT_TRUE(host.cola.isEmpty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(EstadoEditor(), 0);

    Guardar();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Fichero().value(1).value(kColDistintivo), "EA1ZZZ");
    EXPECT_EQ(host.enlace.Tumbas().Entradas().size(), 1);
    EXPECT_EQ(host.cola.size(), 1);
}

// "Sincronizar" off, or a peer's message being applied: no EDITAR, but
// the tombstone note is made.
TEST_F(EditorTest, NoEditarWithoutSync)
{
    host.sincro = false;
    Abrir(1);
    form->ComboBox2->setCurrentText("CW");
    Guardar();
    EXPECT_EQ(host.grid.Cells(kColModo, 1), "CW");
    EXPECT_TRUE(host.cola.isEmpty());
    EXPECT_EQ(host.enlace.Tumbas().Entradas().size(), 1);

    host.sincro = true;
    host.remoto = true;
    Abrir(2);
    form->ComboBox2->setCurrentText("FT4");
    Guardar();
    EXPECT_EQ(host.grid.Cells(kColModo, 2), "FT4");
    EXPECT_TRUE(host.cola.isEmpty());
    EXPECT_EQ(host.enlace.Tumbas().Entradas().size(), 2);
}

// On a slave the QSL marks and the station's data are locked; locator,
// e-mail, comment and awards are not.
TEST_F(EditorTest, SlaveLocks)
{
    host.esclavo = true;
    Abrir(1);
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->CheckBox1, form->CheckBox2, form->CheckBox3, form->CheckBox4, form->ComboBox3, form->Edit5,
             form->Edit6, form->Edit7, form->Edit8, form->Edit9, form->Edit12, form->SpeedButton4})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget *w : std::initializer_list<QWidget *>{form->Edit10, form->Edit11, form->Memo3,
                                                       form->ListBox1, form->ComboBox4, form->Edit13,
                                                       form->SpeedButton6, form->SpeedButton7})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    form->reject();
    host.esclavo = false;
    Abrir(1);
    EXPECT_TRUE(form->CheckBox1->isEnabled());
    EXPECT_TRUE(form->SpeedButton4->isEnabled());
}

// The operator's change of the band empties the frequency; the program's
// does not. Enter saves, in the comment box too; in the reference box it
// adds the reference.
TEST_F(EditorTest, BandByHandAndEnter)
{
    Abrir(1);
    EXPECT_EQ(form->Edit14->text(), "7.100");
    form->ComboBox1->setCurrentText("20M");
    EXPECT_EQ(form->Edit14->text(), "7.100");
    const int i = form->ComboBox1->findText("15M");
    form->ComboBox1->setCurrentIndex(i);
    emit form->ComboBox1->activated(i);
    EXPECT_EQ(form->Edit14->text(), "");

    form->PageControl1->setCurrentIndex(4);
    form->Edit13->setText("ea-5");
    QTest::keyClick(form->Edit13, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox1->item(0)->text(), "EA-5 @ ");

    form->PageControl1->setCurrentIndex(3);
    QTest::keyClick(form->Memo3, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(host.grid.Cells(kColBanda, 1), "15M");
    EXPECT_EQ(host.grid.Cells(kColFrecuencia, 1), "");
    EXPECT_EQ(host.grid.Cells(kColDiplomas, 1), "EA-5 @ +");
}

// Loading: upper-case boxes show capitals, a frequency "0" goes, the call
// fills the main window's panel, the page and colours start over.
TEST_F(EditorTest, LoadShowsTheRow)
{
    host.grid.SetCell(kColEmail, 1, "a@b.es");
    host.grid.SetCell(kColCp, 1, "1234567");
    host.grid.SetCell(kColFrecuencia, 1, "0");
    host.grid.SetCell(kColComentarios, 1, "uno\\Ndos");
    form->PageControl1->setCurrentIndex(3);
    Abrir(1);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_EQ(form->Edit11->text(), "A@B.ES");
    EXPECT_EQ(form->Edit8->text(), "1234567");
    EXPECT_EQ(form->Edit14->text(), "");
    EXPECT_EQ(form->Memo3->toPlainText(), "uno\ndos");
    EXPECT_EQ(form->ClaveOriginal, "EA1AAA|20240503|0709|40M|SSB");
    EXPECT_EQ(FilaEditada, 1);
    EXPECT_EQ(host.llamadas, QStringList({"damedatos EA1AAA 40M", "partereves EA1AAA"}));
    host.llamadas.clear();
    form->Edit1->clear();
    EXPECT_EQ(host.llamadas, QStringList({"vaciar lista"}));
}

// --- Diplomas page -------------------------------------------------------------

class EditorDiplomas : public EditorTest
{
  protected:
    QStringList respuestas;
    QStringList preguntas;
    void Responder(QStringList r)
    {
        respuestas = std::move(r);
        TForm5::SetInputHookForTests([this](const QString &t, const QString &p, const QString &inicial) {
            preguntas << t + "|" + p + "|" + inicial;
            if (respuestas.isEmpty())
                return std::optional<QString>();
            const QString a = respuestas.takeFirst();
            return a == "<cancelar>" ? std::optional<QString>() : std::optional<QString>(a);
        });
    }
    void TearDown() override
    {
        TForm5::SetInputHookForTests(nullptr);
        EditorTest::TearDown();
    }
    QStringList Caja() const
    {
        QStringList l;
        for (int i = 0; i < form->ComboBox4->count(); ++i)
            l << form->ComboBox4->itemText(i);
        return l;
    }
};

// The editor opens without the file and creates it; "+Diploma" with a
// name in small letters writes the sorted list in capitals and queues it
// whole.
TEST_F(EditorDiplomas, NewAwardWritesSortedFileAndQueuesWholeList)
{
    ASSERT_FALSE(QFile::exists(home.file("diplomas.orv")));
    Abrir(1);
    EXPECT_TRUE(QFile::exists(home.file("diplomas.orv")));
    EXPECT_EQ(form->ComboBox4->count(), 0);
    form->reject();

    ASSERT_TRUE(orvtest::WriteAll(home.file("diplomas.orv"), "WAE\r\nDME\r\n"));
    Abrir(1);
    EXPECT_EQ(Caja(), QStringList({"DME", "WAE"}));
    Responder({"iota"});
    form->SpeedButton7Click();
    EXPECT_EQ(preguntas, QStringList{"Nuevo Diploma|Teclea el nombre del Diploma|"});
    EXPECT_EQ(Caja(), QStringList({"DME", "IOTA", "WAE"}));
    EXPECT_EQ(orvtest::ReadAll(home.file("diplomas.orv")), QByteArray("DME\r\nIOTA\r\nWAE\r\n"));
    EXPECT_EQ(host.cola, QStringList{MensajeDiploma({"DME", "IOTA", "WAE"})});

    // A second equal name is a second line; with "Sincronizar" off only the
    // file changes; nothing answered changes nothing.
    host.sincro = false;
    Responder({"Dme"});
    form->SpeedButton7Click();
    EXPECT_EQ(orvtest::ReadAll(home.file("diplomas.orv")), QByteArray("DME\r\nDME\r\nIOTA\r\nWAE\r\n"));
    EXPECT_EQ(host.cola.size(), 1);
    host.sincro = true;
    for (const QString &r : {QString("<cancelar>"), QString()}) {
        Responder({r});
        form->SpeedButton7Click();
    }
    EXPECT_EQ(Caja().size(), 4);
    EXPECT_EQ(host.cola.size(), 1);
}

// An awards file that cannot be read is not replaced by a list of one.
TEST_F(EditorDiplomas, UnreadableFileIsNotOverwritten)
{
    // A folder in the file's place cannot be read, by root either.
    ASSERT_TRUE(QDir(home.path()).mkpath("diplomas.orv/x"));
    orv::DialogRecorder mensajes;
    Abrir(1);
    EXPECT_TRUE(form->isVisible());
    Responder({"IOTA"});
    form->SpeedButton7Click();
    EXPECT_EQ(mensajes.requests.size(), 1);
    EXPECT_TRUE(preguntas.isEmpty());
    EXPECT_TRUE(QFileInfo(home.file("diplomas.orv")).isDir());
    EXPECT_TRUE(QFile::exists(home.file("diplomas.orv/x")));
    EXPECT_TRUE(host.cola.isEmpty());
}

// References: added with or without an award, edited at the first " @ ",
// deleted after a Yes, and all of it lost by "&Cancelar".
TEST_F(EditorDiplomas, ReferencesEditDeleteAndCancel)
{
    ASSERT_TRUE(orvtest::WriteAll(home.file("diplomas.orv"), "DME\r\nIOTA\r\n"));
    host.grid.SetCell(kColDiplomas, 1, "EU-1 @ IOTA+");
    Abrir(1);
    form->PageControl1->setCurrentIndex(4);
    form->ComboBox4->setCurrentIndex(0);
    form->Edit13->setText("28079");
    form->SpeedButton6Click();
    form->Edit13->setText("x");
    form->SpeedButton6Click();
    EXPECT_EQ(form->ComboBox4->currentIndex(), -1);
    EXPECT_EQ(form->Edit13->text(), "");
    ASSERT_EQ(form->ListBox1->count(), 3);
    EXPECT_EQ(form->ListBox1->item(1)->text(), "28079 @ DME");
    EXPECT_EQ(form->ListBox1->item(2)->text(), "X @ ");

    form->ListBox1->setCurrentRow(1);
    Responder({"28080b", "<cancelar>"});
    form->EditarEntrada1Click();
    EXPECT_EQ(preguntas, QStringList({"Editar Entrada|Teclea la referencia|28079",
                                      "Editar Entrada|Teclea el Diploma|DME"}));
    EXPECT_EQ(form->ListBox1->item(1)->text(), "28080B @ DME");

    {
        orv::DialogRecorder no(orv::BtnNo);
        form->EliminarEntrada1Click();
        EXPECT_EQ(no.texts(), QStringList{QString::fromUtf8("¿De verdad quieres borrar esta referencia?")});
        EXPECT_EQ(form->ListBox1->count(), 3);
    }
    {
        orv::DialogRecorder si(orv::BtnYes);
        form->EliminarEntrada1Click();
        EXPECT_EQ(form->ListBox1->count(), 2);
    }

    host.concurso = true;
    form->SpeedButton1Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(host.recuentos, 1);
    EXPECT_EQ(host.grid.Cells(kColDiplomas, 1), "EU-1 @ IOTA+");
    EXPECT_TRUE(host.cola.isEmpty());
    Abrir(1);
    EXPECT_EQ(form->ListBox1->count(), 1);
}

// --- Callbook lookup ----------------------------------------------------------

// "Descargar Info" hands the call, the band and the contact-data boxes to
// the callbooks and shows what comes back; the grid is not touched.
TEST_F(EditorTest, LookupFillsTheBoxesTheCallbooksGive)
{
    Abrir(1);
    form->Edit1->setText("EA1AAA/P");
    form->Edit5->setText("VIEJO");
    form->Edit10->setText("JN00");
    host.callbook = [](TCamposCallbook &c) {
        EXPECT_EQ(c.Nombre, "VIEJO");
        EXPECT_EQ(c.Locator, "JN00");
        c = {"JUAN", "CALLE 1", "MADRID", "28001", "SPAIN", "IN80AB", "J@X.ES", "LOTW"};
    };
    const GridRow antes = host.grid.RowCells(1);
    form->SpeedButton4Click();
    EXPECT_EQ(host.consultas, QStringList{"EA1AAA/P 40M"});
    const QStringList cajas = {form->Edit5->text(),  form->Edit6->text(), form->Edit7->text(),
                               form->Edit8->text(),  form->Edit9->text(), form->Edit10->text(),
                               form->Edit11->text(), form->Edit12->text()};
    EXPECT_EQ(cajas,
              QStringList({"JUAN", "CALLE 1", "MADRID", "28001", "SPAIN", "IN80AB", "J@X.ES", "LOTW"}));
    EXPECT_EQ(host.grid.RowCells(1), antes);
    EXPECT_TRUE(form->isVisible());
}
