// The label print queue: the feeders from the log, the grouping handed to
// the label sheets, the callsign counts, the model choice, queue files and
// the questions asked before a queue is lost.
#include "qsl_test_util.h"

#include "logcore/cie_file.h"
#include "platform/dialogs.h"
#include "qslprint/label_models.h"
#include "qslprint/label_queue.h"
#include "qslprint/label_queue_window.h"
#include "qslprint/qsl_dialogs.h"
#include "qslprint/qsl_host.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace
{

// A queue grid with the given callsigns and marks, and its empty last row.
TStringGrid ColaCon(const QList<QPair<QString, QString>> &filas)
{
    TStringGrid g(cola::kColumnas, 1);
    cola::PrepararCola(g);
    cola::VaciarCola(g);
    // One row more than there are contacts: the queue's rule is that its last row is empty, and
    // the code under test leaves that row out of marks and groups.
    g.SetRowCount(int(filas.size()) + 1);
    for (int r = 0; r < filas.size(); ++r) {
        g.SetCell(cola::kImpr, r, filas.at(r).first);
        g.SetCell(cola::kPara, r, filas.at(r).second);
    }
    return g;
}

// Turns each row into one string so that a whole grid can be compared at once. An empty row of ten
// columns shows as nine bars.
QStringList Filas(const TStringGrid &g)
{
    QStringList r;
    for (int i = 0; i < g.RowCount(); ++i)
        r << g.RowCells(i).join(QLatin1Char('|'));
    return r;
}

// Three contacts: the second one's card is in ("QSL Rec" "Y") and goes via
// a manager; the third has "y", which is not "Y".
void LogDePrueba(TStringGrid &log)
{
    // Contacts start at row 1, since row 0 of a log holds the titles.
    qsltest::LlenarLog(log, 3);
    log.SetCell(kColQslRec, 1, "N");
    log.SetCell(kColQslRec, 2, "Y");
    log.SetCell(kColQslRec, 3, "y");
    log.SetCell(kColQslInfo, 2, "EA5QSL");
    log.SetCell(kColOperador, 2, "EA4ABC");
}

// Gives each test a three-contact log, a queue window and a recorder that answers dialogs with Yes
// until the test sets another answer. The file hook reads archivoElegido when it is called, so a
// test sets the path just before it presses a file button.
class ColaVentanaTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    orv::DialogRecorder rec{orv::BtnYes};
    TStringGrid log;
    TQslHostRejilla host{&log};
    TForm28 ventana;
    QString archivoElegido;

    void SetUp() override
    {
        LogDePrueba(log);
        SetQslHost(&host);
        SetQslArchivoHookForTests([this](const QString &, const QString &, bool) { return archivoElegido; });
    }
    void TearDown() override
    {
        ventana.hide();
        // The host and the hook's captured pointer belong to this test object, so both globals are
        // withdrawn before it is destroyed.
        SetQslHost(nullptr);
        SetQslArchivoHookForTests(nullptr);
    }
};

} // namespace

TEST(ColaEtiquetas, FiveContactsThreePerLabelMakeTwoGroupsTheSecondOnTop)
{
    const TStringGrid c =
        ColaCon({{"SI", "EA1AA"}, {"SI", "EA1AA"}, {"SI", "EA1AA"}, {"SI", "EA1AA"}, {"SI", "EA1AA"}});
    TStringGrid grupos(2, 1);
    cola::AgruparCola(c, 3, grupos);
    // Rows 0 to 2 fill the first label and rows 3 and 4 begin a second. Each new group goes in
    // above the earlier ones, below an empty first row, which is why the last group stands on top.
    EXPECT_EQ(Filas(grupos), QStringList({"|", "EA1AA|3 4", "EA1AA|0 1 2"}));
    // LeerGrupos turns the texts back into row numbers in the order of the grid, skipping the
    // empty row; it is also given the number of queue rows.
    EXPECT_EQ(cola::LeerGrupos(grupos, c.RowCount()), (QList<QList<int>>{{3, 4}, {0, 1, 2}}));
}

TEST(ColaEtiquetas, UnmarkedRowsAreLeftOutOfGroupsButCountedAndCaseIsIgnored)
{
    const TStringGrid c = ColaCon(
        {{"SI", "ea1aa"}, {"NO", "EA1AA"}, {"SI", "EB2BB"}, {"SI", "EA1AA"}, {"", "EC3CC"}, {"SI", "Ea1aA"}});
    TStringGrid grupos(2, 1);
    cola::AgruparCola(c, 3, grupos);
    // Rows 0, 3 and 5 share a label although spelled differently, under the first spelling. Row 1
    // is marked NO and row 4 has no mark, so neither is grouped.
    EXPECT_EQ(Filas(grupos), QStringList({"|", "EB2BB|2", "ea1aa|0 3 5"}));

    TStringGrid cuentas(2, 0);
    cola::ContarIndicativos(c, cuentas);
    // One count row per station, the first spelling kept, sorted by
    // callsign; the unmarked row with an empty mark is not a queue row.
    EXPECT_EQ(Filas(cuentas), QStringList({"ea1aa|4", "EB2BB|1"}));
}

TEST(ColaEtiquetas, InsertRowMovesEveryRowDown)
{
    TStringGrid g(2, 2);
    g.SetFixedRows(0);
    g.SetRowCells(0, {"a", "1"});
    g.SetRowCells(1, {"b", "2"});
    // The new empty row goes in at the top, so row numbers held from before the call are one too
    // low afterwards.
    TForm28::InsertRow(g);
    EXPECT_EQ(Filas(g), QStringList({"|", "a|1", "b|2"}));
}

TEST(ColaEtiquetas, FeedersFillTheStationColumnEachByItsRule)
{
    TStringGrid log;
    LogDePrueba(log);
    // Row 2 of the log is the one that tells the rules apart: its card has been received, so
    // SoloPse leaves its station empty, while Siempre writes its operator EA4ABC.
    const struct {
        const char *caso;
        cola::Estacion estacion;
        QStringList estaciones;
    } casos[] = {
        {"one contact", cola::Estacion::Vacia, {"", "", ""}},
        {"whole log", cola::Estacion::Siempre, {"EA4XYZ", "EA4ABC", "EA4XYZ"}},
        {"Mostrar Todos", cola::Estacion::SoloPse, {"EA4XYZ", "", "EA4XYZ"}},
    };
    for (const auto &c : casos) {
        TStringGrid q(cola::kColumnas, 1);
        cola::PrepararCola(q);
        cola::LlenarConLog(q, log, c.estacion);
        // Three contacts and the empty last row.
        ASSERT_EQ(q.RowCount(), 4) << c.caso;
        EXPECT_TRUE(q.RowCells(3).join(QString()).isEmpty()) << c.caso;
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(q.Cells(cola::kEstacion, r), c.estaciones.at(r)) << c.caso << " row " << r;
    }
    TStringGrid q(cola::kColumnas, 1);
    cola::PrepararCola(q);
    cola::AnadirDesdeLog(q, log, 2, cola::Estacion::Vacia);
    // The contact goes in before the empty row, which stays last. The received card of row 2 gives
    // TNX, and Vacia leaves the tenth column blank.
    EXPECT_EQ(Filas(q), QStringList({"SI|EA1AA2|EA5QSL|2024/05/02|12:00|20M|SSB|59|TNX|", "|||||||||"}));
    cola::AnadirDesdeLog(q, log, 3, cola::Estacion::Vacia);
    EXPECT_EQ(q.Cells(cola::kQsl, 1), "PSE"); // "y" is not a received card
}

TEST(ColaEtiquetas, ModelChoiceSetsTheLabelAndResetsTheStartPosition)
{
    orv::DialogRecorder rec;
    TForm28 ventana;
    // The last start position of each model, which is also the number of labels on its sheet.
    const int ultimos[kModelosEtiqueta] = {24, 24, 24, 16, 44, 21, 21, 8, 8, 8, 8, 8, 8, 8, 8};
    for (int m = 0; m < kModelosEtiqueta; ++m) {
        // Moved to the far end first, so that the value 1 checked below must come from the model
        // change.
        ventana.SpinEdit1->setValue(ventana.SpinEdit1->maximum());
        ventana.ComboBox1->setCurrentIndex(m);
        // Called by hand because a combo box sends no change signal when the index set is already
        // the current one, as may be the case for model 0.
        ventana.ComboBox1Change();
        EXPECT_EQ(ventana.SpinEdit1->value(), 1) << m;
        EXPECT_EQ(ventana.SpinEdit1->minimum(), 1) << m;
        EXPECT_EQ(ventana.SpinEdit1->maximum(), ultimos[m]) << m;
        EXPECT_EQ(QSOsPorEtiqueta, ModeloEtiqueta(m).qsos) << m;
        EXPECT_EQ(EtiquetaPlantilla, QString::fromLatin1(ModeloEtiqueta(m).plantilla)) << m;
    }
    // Here the handler is not called by hand: the change from model 14 to 4 must reach it through
    // the combo box's own signal.
    ventana.ComboBox1->setCurrentIndex(4);
    EXPECT_EQ(ventana.SpinEdit1->maximum(), 44);
    EXPECT_EQ(EtiquetaX, 80);
    EXPECT_EQ(EtiquetaY, 88);
    // Label measures are in tenths of a millimetre, so 485 by 254 is 48.5 by 25.4 mm.
    EXPECT_EQ(EtiquetaAncho, 485);
    EXPECT_EQ(EtiquetaAlto, 254);
    // The label variables are global and outlive the window, so model 0 is put back for the tests
    // that follow.
    ventana.ComboBox1->setCurrentIndex(0);
}

TEST_F(ColaVentanaTest, OneContactFeederAddsTheCurrentRowAndCopiesTheBookCallsign)
{
    log.SetRow(2);
    ventana.EnviarContacto(log, "EA4XYZ");
    EXPECT_TRUE(ventana.isVisible());
    EXPECT_EQ(ventana.Edit2->text(), "EA4XYZ");
    EXPECT_EQ(Filas(ventana.StringGrid1),
              QStringList({"SI|EA1AA2|EA5QSL|2024/05/02|12:00|20M|SSB|59|TNX|", "|||||||||"}));
    EXPECT_EQ(Filas(ventana.StringGrid3), QStringList({"EA1AA2|1"})); // counted on show

    // The current row is 0, the title row, so there is no contact to send and the queue keeps its
    // one contact and its empty row.
    TStringGrid soloTitulos(30, 1);
    soloTitulos.SetFixedRows(0);
    soloTitulos.SetRow(0);
    ventana.EnviarContacto(soloTitulos, "XX");
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 2);
}

TEST_F(ColaVentanaTest, WholeLogFeederOfAnEmptyBookGivesAnEmptyQueue)
{
    // Puts a contact in the queue first, so that the single row expected below shows that the
    // feeder replaces the queue even when the log has nothing to offer.
    ventana.EnviarContacto(log, "EA4XYZ");
    TStringGrid vacio;
    PrepararRejillaLog(vacio);
    ventana.EtiquetarLibro(vacio, "EA4XYZ");
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 1);
    EXPECT_EQ(cola::FilasContacto(ventana.StringGrid1), 0);
}

TEST_F(ColaVentanaTest, MarksFollowTodosManualAndDoubleClicksButNeverTheEmptyRow)
{
    ventana.EtiquetarLibro(log, "EA4XYZ");
    // RadioButton2 sets the marks of the contacts to NO and RadioButton1 sets them to SI. Row 3 is
    // the empty last row, and a mark there would make it look like a contact.
    ventana.RadioButton2->click();
    EXPECT_EQ(ventana.StringGrid1.Cells(0, 0), "NO");
    EXPECT_EQ(ventana.StringGrid1.Cells(0, 3), "");
    ventana.StringGrid1.SetRow(1);
    ventana.StringGrid1DblClick();
    EXPECT_EQ(ventana.StringGrid1.Cells(0, 1), "SI");
    ventana.StringGrid1DblClick();
    EXPECT_EQ(ventana.StringGrid1.Cells(0, 1), "NO");
    // A double click on the empty row must not mark it either.
    ventana.StringGrid1.SetRow(3);
    ventana.StringGrid1DblClick();
    EXPECT_EQ(ventana.StringGrid1.Cells(0, 3), "");
    ventana.RadioButton1->click();
    EXPECT_EQ(ventana.StringGrid1.Cells(0, 2), "SI");
    EXPECT_EQ(ventana.StringGrid1.Cells(0, 3), "");
}

TEST_F(ColaVentanaTest, MostrarTodosAsksBeforeReplacingTheQueueWithTheLog)
{
    ventana.EnviarContacto(log, "EA4XYZ");
    rec.answer = orv::BtnNo;
    ventana.Button2Click();
    ASSERT_EQ(rec.requests.size(), 1);
    // The answer No leaves the one contact and the empty row as they were.
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 2);

    rec.answer = orv::BtnYes;
    ventana.Button2Click();
    ASSERT_EQ(ventana.StringGrid1.RowCount(), 4);
    EXPECT_EQ(ventana.StringGrid1.Cells(cola::kEstacion, 0), "EA4XYZ");
    EXPECT_EQ(ventana.StringGrid1.Cells(cola::kEstacion, 1), ""); // "TNX" row
    // The counts are made anew for the new queue: three different callsigns give three rows, with
    // no empty row here, and the first is selected.
    EXPECT_EQ(ventana.StringGrid3.RowCount(), 3);
    EXPECT_EQ(ventana.StringGrid3.Row(), 0);

    // An empty queue is filled without a question.
    cola::VaciarCola(ventana.StringGrid1);
    rec.requests.clear();
    ventana.Button2Click();
    EXPECT_TRUE(rec.requests.isEmpty());
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 4);
}

TEST_F(ColaVentanaTest, TheMenuClearAsksAndTheWindowClearEmptiesTheCountsToo)
{
    ventana.EtiquetarLibro(log, "EA4XYZ");
    rec.answer = orv::BtnNo;
    ventana.LimpiarDesdeMenu();
    EXPECT_EQ(rec.texts(), QStringList({"¿De verdad quieres borrar la cola de impresión?"}));
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 4);
    rec.answer = orv::BtnYes;
    ventana.LimpiarDesdeMenu();
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 1);

    ventana.EtiquetarLibro(log, "EA4XYZ");
    ventana.ReconstruirCuentas();
    // Unlike the menu's clear, whose effect is checked on the queue alone, this one must also
    // leave the count grid with a single blank row.
    ventana.SpeedButton3Click();
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 1);
    EXPECT_EQ(Filas(ventana.StringGrid3), QStringList({"|"}));
}

TEST_F(ColaVentanaTest, CallsignDoubleClickFiltersExactlyFromTheLogOrFromTheOpenedFile)
{
    // Makes rows 1 and 3 differ in case alone. They are counted together as EA1AA1 with 2, but the
    // double click picks by exact spelling and so keeps one contact and the empty row.
    log.SetCell(kColDistintivo, 3, "ea1aa1");
    ventana.EtiquetarLibro(log, "EA4XYZ");
    ventana.ReconstruirCuentas();
    ASSERT_EQ(Filas(ventana.StringGrid3), QStringList({"EA1AA1|2", "EA1AA2|1"}));
    ventana.StringGrid3.SetRow(0);
    ventana.StringGrid3DblClick();
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 2);
    EXPECT_EQ(ventana.StringGrid1.Cells(cola::kPara, 0), "EA1AA1");

    // Save the whole queue, open it: file mode filters the file's copy.
    ventana.EtiquetarLibro(log, "EA4XYZ");
    // This mark tells the sources apart: the log feeder writes SI, so a NO after reloading can
    // come from the file alone.
    ventana.StringGrid1.SetCell(cola::kImpr, 2, "NO");
    archivoElegido = home.file("cola.cie");
    ventana.SpeedButton2Click();
    // Opens the file saved on the line before, as both buttons get their path from the same hook.
    ventana.SpeedButton1Click();
    EXPECT_TRUE(ventana.ColaDesdeFichero);
    ventana.StringGrid3.SetRow(0);
    ventana.StringGrid3DblClick();
    ASSERT_EQ(ventana.StringGrid1.RowCount(), 2);
    EXPECT_EQ(ventana.StringGrid1.RowCells(0).join(QLatin1Char('|')),
              "SI|EA1AA1||2024/05/01|11:00|20M|SSB|59|PSE|EA4XYZ");
    // A row that has been through the file must still have the ten columns of the queue.
    EXPECT_EQ(ventana.StringGrid1.RowCells(0).size(), 10);

    // "Mostrar Todos" in file mode reloads the file without asking.
    rec.requests.clear();
    // The queue was narrowed to one contact above; this brings back the three contacts and the
    // empty row.
    ventana.Button2Click();
    EXPECT_TRUE(rec.requests.isEmpty());
    EXPECT_EQ(ventana.StringGrid1.RowCount(), 4);
    EXPECT_EQ(ventana.StringGrid1.Cells(cola::kImpr, 2), "NO");

    // Closing the window ends file mode.
    ventana.show();
    ventana.close();
    EXPECT_FALSE(ventana.ColaDesdeFichero);
}

TEST_F(ColaVentanaTest, SavingAsksOnlyBeforeReplacingAFile)
{
    ventana.EtiquetarLibro(log, "EA4XYZ");
    archivoElegido = home.file("nueva.cie");
    // EtiquetarLibro has shown the window, so requests that may have come from that are dropped
    // before the save is checked.
    rec.requests.clear();
    ventana.SpeedButton2Click();
    EXPECT_TRUE(rec.requests.isEmpty());
    TStringGrid leida;
    ASSERT_TRUE(ReadCieFile(archivoElegido, leida).ok);
    // The empty last row is saved too, so a queue that is read back already has the shape the rest
    // of the code expects.
    EXPECT_EQ(leida.RowCount(), 4);

    // Replaced with bytes that are no queue, so that Cancel can be proved by finding them
    // untouched and Yes by reading a queue again.
    orvtest::WriteAll(archivoElegido, "otra cosa");
    rec.answer = orv::BtnCancel;
    ventana.SpeedButton2Click();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_EQ(rec.requests.at(0).text, "¿Sobreinscribir archivo?...");
    EXPECT_EQ(rec.requests.at(0).kind, orv::DialogKind::Warning);
    EXPECT_EQ(orvtest::ReadAll(archivoElegido), "otra cosa");
    rec.answer = orv::BtnYes;
    ventana.SpeedButton2Click();
    EXPECT_TRUE(ReadCieFile(archivoElegido, leida).ok);
}

TEST_F(ColaVentanaTest, AnUnreadableQueueFileIsNamedAndChangesNothing)
{
    ventana.EtiquetarLibro(log, "EA4XYZ");
    const QStringList antes = Filas(ventana.StringGrid1);
    // The first file announces 99999 but ends after its third line, the second holds rows of nine
    // cells where a queue has ten, and the third has no bytes here and so is not written at all.
    const struct {
        const char *archivo;
        QByteArray bytes;
    } casos[] = {
        {"rota.cie", "10\r\n99999\r\n9\r\n"},
        {"nueve.cie",
         "9\r\n1\r\n8\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n"
         "h\r\ni\r\n"},
        {"falta.cie", {}}};
    for (const auto &c : casos) {
        archivoElegido = home.file(c.archivo);
        if (!c.bytes.isEmpty())
            orvtest::WriteAll(archivoElegido, c.bytes);
        rec.requests.clear();
        ventana.SpeedButton1Click();
        ASSERT_EQ(rec.requests.size(), 1) << c.archivo;
        EXPECT_TRUE(rec.requests.at(0).text.contains(archivoElegido))
            << rec.requests.at(0).text.toStdString();
        // The queue must not be touched before the file has been read and checked in full.
        EXPECT_EQ(Filas(ventana.StringGrid1), antes) << c.archivo;
        EXPECT_FALSE(ventana.ColaDesdeFichero) << c.archivo;
    }
}

TEST_F(ColaVentanaTest, AMissingLogoFolderIsReportedAndTheRestOfTheShowRuns)
{
    ventana.UsarCarpetaLogos(home.file("etiquetas/logos"));
    // A folder that is not there must give one warning and not stop the marks, the counts and the
    // logo that are done in the same show.
    ventana.EtiquetarLibro(log, "EA4XYZ"); // shows the window
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.requests.at(0).text.contains(home.file("etiquetas/logos")));
    EXPECT_EQ(rec.requests.at(0).kind, orv::DialogKind::Warning);
    // Marks and counts were still done; the shipped logo is still found.
    EXPECT_EQ(ventana.StringGrid1.Cells(0, 1), "SI");
    EXPECT_EQ(ventana.StringGrid3.RowCount(), 3);
    EXPECT_FALSE(ventana.Image1->pixmap().isNull());
}

TEST_F(ColaVentanaTest, LogoButtonMakesThePersonalBitmap)
{
    const QString carpeta = home.file("etiquetas/logos");
    ventana.UsarCarpetaLogos(carpeta);
    // The photo is 2 by 1 but the logo must be 40 by 64, so it is stretched and not cut to its
    // proportions.
    QImage foto(200, 100, QImage::Format_RGB32);
    foto.fill(Qt::red);
    archivoElegido = home.file("foto.jpg");
    ASSERT_TRUE(foto.save(archivoElegido, "JPG"));
    // The test does not make the logo folder, so the button has to create it before it can write
    // the file.
    ventana.Button1Click();
    const QByteArray bmp = orvtest::ReadAll(carpeta + "/personal.bmp");
    ASSERT_TRUE(bmp.startsWith("BM"));
    // In a BMP the file header takes 14 bytes and the bit depth stands 14 bytes into the next
    // header, hence offset 28.
    EXPECT_EQ(quint8(bmp.at(28)), 32); // bits per pixel
    const QImage logo(carpeta + "/personal.bmp");
    EXPECT_EQ(logo.size(), QSize(40, 64));
    // JPEG and scaling shift the colour a little, so the centre pixel is held to limits and not to
    // pure red.
    EXPECT_GT(QColor(logo.pixel(20, 32)).red(), 200);
    EXPECT_LT(QColor(logo.pixel(20, 32)).green(), 60);
    // Showing the form again reads the folder anew; the name is listed without its extension.
    ventana.FormShow();
    EXPECT_EQ(ventana.Logos(), QStringList({"personal"}));
}
