// The label sheet document: where labels land, the placeholders of the
// label parts, the template reader, the shipped templates, and the sheets
// printed to PDF (read back with pdfinfo).
#include "qsl_test_util.h"

#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "qslprint/label_models.h"
#include "qslprint/label_queue.h"
#include "qslprint/label_queue_window.h"
#include "qslprint/label_sheet.h"
#include "qslprint/label_sheet_window.h"
#include "qslprint/qsl_dialogs.h"
#include "qslprint/qsl_host.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

// Joins a model's number with its first label's place and its label size, all in tenths of a
// millimetre.
THojaEtiquetas Hoja(int modelo)
{
    const TModeloEtiqueta &m = ModeloEtiqueta(modelo);
    return {modelo, m.x, m.y, m.ancho, m.alto};
}

struct InfoPdf {
    int paginas = 0;
    QString tamano, titulo;
};

// Reads back what a printed file really holds. A missing pdfinfo counts as a test failure, not as
// a skipped check.
InfoPdf LeerPdf(const QString &pdf)
{
    InfoPdf r;
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdfinfo.isEmpty()) {
        ADD_FAILURE() << "pdfinfo is missing (Debian package poppler-utils)";
        return r;
    }
    QProcess p;
    p.start(pdfinfo, {pdf});
    p.waitForFinished(30000);
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        // Takes the text after the first colon, so a title that has colons of its own stays whole.
        const QString v = l.section(':', 1).trimmed();
        if (l.startsWith("Pages:"))
            r.paginas = v.toInt();
        else if (l.startsWith("Page size:"))
            r.tamano = v.section(" pts", 0, 0);
        else if (l.startsWith("Title:"))
            r.titulo = v;
    }
    return r;
}

TContactoEtiqueta Contacto(const QString &indicativo, const QString &modo, const QString &banda,
                           const QString &rst, const QString &via = QString())
{
    return {indicativo, via, "2024/05/01", "12:34", banda, modo, rst, "PSE"};
}

// Fills the placeholders in a document and returns its plain text, so the expected strings show
// padding and removed places but no formatting.
QString Rellenar(const QString &html, const TDatosEtiqueta &d)
{
    QTextDocument doc;
    doc.setHtml(html);
    RellenarMarcadores(doc, d);
    return doc.toPlainText();
}

// A queue of `n` contacts with different callsigns, every one marked.
void ColaDe(TForm28 &ventana, int n)
{
    // Writes straight to the window's grid, past its feeders, so a test has to call
    // PreprocesarCola or SpeedButton4Click afterwards for the groups to match. As the callsigns
    // differ, n contacts make n labels.
    TStringGrid &c = ventana.StringGrid1;
    cola::VaciarCola(c);
    c.SetRowCount(n + 1);
    for (int i = 0; i < n; ++i)
        c.SetRowCells(i, {"SI", QStringLiteral("EA%1ABC").arg(i), "", "2024/05/01", "12:00", "20M", "FT8",
                          "-05", "PSE", ""});
}

} // namespace

TEST(HojaEtiquetas, PlacementFollowsTheAdvanceRule)
{
    int paginas = 0;
    QList<TPosicionEtiqueta> p = ColocarEtiquetas(Hoja(0), 5, 3, &paginas);
    // The arguments are the sheet, the start place and the number of labels. Place 5 with three
    // columns is the second column of the second row: x 700 and y 85 + 350 = 435. Place 6 is at x
    // 1400, and place 7 wraps to x 0 and y 785.
    EXPECT_EQ(p, (QList<TPosicionEtiqueta>{{0, 700, 435}, {0, 1400, 435}, {0, 0, 785}}));
    EXPECT_EQ(paginas, 1);

    p = ColocarEtiquetas(Hoja(7), 2, 2, &paginas);
    // This model has two columns, so place 2 is the right one of the first row and the next label
    // starts the row below.
    EXPECT_EQ(p, (QList<TPosicionEtiqueta>{{0, 828, 25}, {0, 39, 540}}));

    p = ColocarEtiquetas(Hoja(0), 1, 25, &paginas);
    EXPECT_EQ(paginas, 2);
    // With 24 places on a sheet the 25th label takes the first place of the second one. Page
    // numbers here start at 0, while paginas is a count.
    EXPECT_EQ(p.at(24), (TPosicionEtiqueta{1, 0, 85}));
    // A full last sheet begins no further one.
    ColocarEtiquetas(Hoja(0), 1, 24, &paginas);
    EXPECT_EQ(paginas, 1);
    ColocarEtiquetas(Hoja(0), 24, 1, &paginas);
    EXPECT_EQ(paginas, 1);
    // Even with no labels at all there is one sheet.
    ColocarEtiquetas(Hoja(0), 1, 0, &paginas);
    EXPECT_EQ(paginas, 1);

    // Every model holds as many labels on a sheet as its last start, and
    // the last start is the last label of the first sheet.
    for (int m = 0; m < kModelosEtiqueta; ++m) {
        const int porHoja = ModeloEtiqueta(m).ultimoInicio;
        p = ColocarEtiquetas(Hoja(m), 1, porHoja + 1, &paginas);
        EXPECT_EQ(p.at(porHoja - 1).pagina, 0) << m;
        EXPECT_EQ(p.at(porHoja).pagina, 1) << m;
        EXPECT_EQ(p.at(porHoja), (TPosicionEtiqueta{1, Hoja(m).x, Hoja(m).y})) << m;
        // One label started at the last place must land where the last label of a full sheet
        // lands, which ties the start position to the same numbering.
        const QList<TPosicionEtiqueta> ultima = ColocarEtiquetas(Hoja(m), porHoja, 1, &paginas);
        EXPECT_EQ(ultima.at(0), p.at(porHoja - 1)) << m;
        const QSizeF papel = PapelEtiquetas(m);
        for (const TPosicionEtiqueta &e : p) {
            // A label may end exactly on the right edge of the paper but must end above the bottom
            // edge.
            EXPECT_LE(e.x + Hoja(m).ancho, papel.width()) << m;
            EXPECT_LT(e.y + Hoja(m).alto, papel.height()) << m;
        }
    }
}

TEST(HojaEtiquetas, PlaceholdersArePaddedFilledInAnyCaseAndUnusedPlacesGo)
{
    TDatosEtiqueta d;
    // The three contacts cover a value that needs padding, one that fills its width and an empty
    // one. The manager is set on the third alone, to show that it is not looked for in the first
    // contact only.
    d.contactos = {Contacto("EA1AA", "FT8", "20M", "59"), Contacto("EA1AA", "SSTV", "160M", "599"),
                   Contacto("EA1AA", "", "", "", "EA5QSL")};
    d.miIndicativo = "EA4XYZ";
    d.mensaje = "73!";
    // Mode and band are padded on the left to four characters and the report to three, so "FT8"
    // becomes " FT8" and "59" becomes " 59". Empty values stay empty and are not turned into
    // spaces.
    EXPECT_EQ(Rellenar("[mo1]|[ba1]|[rs1]|[mo2]|[ba2]|[rs2]|[mo3]|[ba3]|[rs3]", d),
              " FT8| 20M| 59|SSTV|160M|599|||");
    EXPECT_EQ(Rellenar("[da1] [UT1] [qs1]|[MIINDI]|[suindi]|[MENSAJE]|[Via][viaqrz]", d),
              "2024/05/01 12:34 PSE|EA4XYZ |EA1AA|73!| via>> EA5QSL");
    // Places 4 to 7 are removed; place 8 is no placeholder.
    EXPECT_EQ(Rellenar("a[mo4][da5][ut6][ba7][rs4][qs7]b[mo8]", d), "ab[mo8]");
    // With the third contact gone no manager is left, and the "via>>" text must go together with
    // the callsign.
    d.contactos.removeLast();
    EXPECT_EQ(Rellenar("[VIA][VIAQRZ].", d), ".");
}

TEST(HojaEtiquetas, ValuesAreTextNotMarkupAndKeepThePlaceholdersFormat)
{
    TDatosEtiqueta d;
    // The mode is itself spelled like a placeholder. It must come out as it is, which shows that
    // inserted values are not searched again.
    d.contactos = {Contacto("<b>EA1AA</b>", "[mo2]", "20M", "59")};
    d.mensaje = "Tom & Jerry <i>";
    QTextDocument doc;
    doc.setHtml("<p>x <b>[SUINDI]</b> [mo1] [mensaje]</p>");
    RellenarMarcadores(doc, d);
    EXPECT_EQ(doc.toPlainText(), "x <b>EA1AA</b> [mo2] Tom & Jerry <i>");
    EXPECT_TRUE(doc.toHtml().contains("&lt;b&gt;EA1AA&lt;/b&gt;"));
    QTextCursor c(&doc);
    // A cursor reports the format of the character before it: position 4 looks at the "b" of the
    // inserted text, which is bold like its placeholder, and position 2 at the plain space before
    // it.
    c.setPosition(4);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(2);
    EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
}

TEST(HojaEtiquetas, TemplateReaderRefusesBadTemplatesByName)
{
    orvtest::TempHome home;
    QDir().mkpath(home.file("etiquetas"));
    orvtest::WriteAll(home.file("etiquetas/parte.htm"), "<p>[SUINDI]</p>");
    // This file does exist one folder up, so the refusal of "../secreto.htm" must come from its
    // path and not from a file that cannot be found.
    orvtest::WriteAll(home.file("secreto.htm"), "<p>no</p>");
    const struct {
        const char *caso;
        QStringList lineas;
        const char *motivo;
    } casos[] = {
        {"count not a number", {"dos"}, "línea 1"},
        {"too few lines", {"2", "parte.htm", "0", "0"}, "necesitan 7"},
        {"offset not a number", {"1", "parte.htm", "x", "0"}, "línea 3"},
        {"parent folder", {"1", "../secreto.htm", "0", "0"}, "../secreto.htm"},
        {"folder", {"1", "sub/parte.htm", "0", "0"}, "sub/parte.htm"},
        {"windows folder", {"1", "..\\secreto.htm", "0", "0"}, "secreto.htm"},
        {"missing part", {"1", "otra.htm", "0", "0"}, "otra.htm"},
    };
    const QString ruta = home.file("etiquetas/prueba.lab");
    for (const auto &c : casos) {
        qsltest::EscribirLineas(ruta, c.lineas);
        TPlantillaEtiqueta t;
        // One part is put in beforehand; finding it still alone after the failure shows that the
        // caller's template is changed on success only.
        t.partes.append(TParteEtiqueta());
        QString error;
        EXPECT_FALSE(LeerPlantillaEtiqueta(ruta, &t, &error)) << c.caso;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.motivo))) << c.caso << ": " << error.toStdString();
        EXPECT_TRUE(error.contains("prueba.lab") || error.contains("otra.htm")) << error.toStdString();
        EXPECT_EQ(t.partes.size(), 1) << c.caso;
    }
    QString error;
    TPlantillaEtiqueta t;
    EXPECT_FALSE(LeerPlantillaEtiqueta(home.file("etiquetas/no.lab"), &t, &error));
    EXPECT_TRUE(error.contains("no.lab"));

    // Lines after the announced parts are ignored, and logo.bmp is taken as the logo without a
    // file of that name in the folder.
    qsltest::EscribirLineas(ruta,
                            {"2", "logo.bmp", "0", "90", "parte.htm", "120", "30", "lo que sigue no cuenta"});
    ASSERT_TRUE(LeerPlantillaEtiqueta(ruta, &t, &error)) << error.toStdString();
    ASSERT_EQ(t.partes.size(), 2);
    EXPECT_TRUE(t.partes.at(0).logo);
    EXPECT_FALSE(t.partes.at(1).logo);
    EXPECT_EQ(t.partes.at(1).x, 120);
    EXPECT_EQ(t.partes.at(1).html, "<p>[SUINDI]</p>");
}

// Every shipped template reads, and every text part, filled with long
// values, stays inside its label: no line runs past the right edge and the
// text ends above the bottom edge.
TEST(HojaEtiquetas, ShippedTemplatesFitTheirLabels)
{
    TDatosEtiqueta d;
    for (int i = 0; i < 7; ++i)
        d.contactos.append(
            {"EA8/DL1ABC/P", "EA8/DL1QSL", "2024/12/31", "23:59", "1.5CM", "DIGITALVOICE", "-24", "TNX"});
    // Band, mode and report are set to four, four and three characters, the full padded widths, so
    // the columns are as wide as such values make them.
    for (TContactoEtiqueta &c : d.contactos) {
        c.banda = "70CM";
        c.modo = "RTTY";
        c.rst = "599";
    }
    d.miIndicativo = "EA4/DL9XYZ/M";
    d.mensaje = "Gracias por el QSO, 73 y buen DX amigo!!";
    ASSERT_EQ(d.mensaje.size(), 40);
    for (int m = 0; m < kModelosEtiqueta; ++m) {
        const TModeloEtiqueta &modelo = ModeloEtiqueta(m);
        TPlantillaEtiqueta t;
        QString error;
        ASSERT_TRUE(LeerPlantillaEtiqueta(orv::ShippedFile(modelo.plantilla), &t, &error))
            << error.toStdString();
        bool conLogo = false;
        for (const TParteEtiqueta &p : t.partes) {
            // 24 is the 2.4 mm by which parts are drawn to the right of their offset, so that
            // strip is not free for them.
            const double libreX = modelo.ancho - 24 - p.x;
            const double libreY = modelo.alto - p.y;
            if (p.logo) {
                conLogo = true;
                // The logo is 40 by 64 pixels at 96 dpi, which in tenths of a millimetre is 105.8
                // by 169.3.
                EXPECT_LE(40 * 254.0 / 96, libreX) << modelo.plantilla;
                EXPECT_LE(64 * 254.0 / 96, libreY) << modelo.plantilla;
                continue;
            }
            QTextDocument doc;
            doc.setHtml(p.html);
            TDatosEtiqueta datos = d;
            // A label gets no more contacts than its model holds; the places beyond them must
            // vanish, as the check for a left-over bracket shows.
            datos.contactos = datos.contactos.mid(0, modelo.qsos);
            RellenarMarcadores(doc, datos);
            EXPECT_EQ(doc.toPlainText().count("EA8/DL1ABC/P"), 1) << modelo.plantilla;
            EXPECT_FALSE(doc.toPlainText().contains('[')) << modelo.plantilla;
            // Laid out as drawn: in a box as wide as the label.
            const QSizeF t = MedirParteEtiqueta(doc, modelo.ancho);
            EXPECT_LE(t.width(), libreX) << modelo.plantilla << " " << p.archivo.toStdString();
            EXPECT_LE(t.height(), libreY) << modelo.plantilla << " " << p.archivo.toStdString();
        }
        // The model's text in the list ends in "Logo" exactly when its template has a logo part,
        // so the two have to be changed together.
        EXPECT_EQ(conLogo, QString::fromUtf8(modelo.texto).endsWith("Logo")) << modelo.plantilla;
    }
}

// Joins a queue window and a document window in both directions, as the document takes its groups
// and model from the queue. The printer hook calls impresora at the time of printing, so a test
// can replace it; by default it returns false and nothing is printed. The modal hook returns at
// once, so opening a window does not block a test.
class DocumentoTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    orv::DialogRecorder rec{orv::BtnOk};
    TStringGrid log;
    TQslHostRejilla host{&log};
    TForm28 cola;
    TForm29 documento;
    std::function<bool(QPrinter &)> impresora = [](QPrinter &) { return false; };

    void SetUp() override
    {
        host.libro = "EA4XYZ";
        SetQslHost(&host);
        documento.UsarCola(&cola);
        cola.UsarDocumento(&documento);
        SetQslImpresoraHookForTests([this](QPrinter &p) { return impresora(p); });
        SetQslModalHookForTests([](QWidget *) { return 0; });
    }
    void TearDown() override
    {
        SetQslHost(nullptr);
        SetQslImpresoraHookForTests(nullptr);
        SetQslModalHookForTests(nullptr);
        // The label variables are global, so the next test must find model 0 again.
        cola.ComboBox1->setCurrentIndex(0);
    }
    InfoPdf Imprimir(const QString &nombre)
    {
        const QString pdf = home.file(nombre);
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        // The paper has to be set from the current model before printing starts; the sizes checked
        // in the tests come from here.
        PrepararImpresoraEtiquetas(p, cola.ComboBox1->currentIndex());
        EXPECT_TRUE(documento.ImprimirEn(p));
        return LeerPdf(pdf);
    }
};

TEST_F(DocumentoTest, TwentyFiveGroupsOnModelZeroMakeTwoA4SheetsAndTwentyFourOne)
{
    ColaDe(cola, 25);
    // Groups the queue as PreprocesarCola does in the other tests; Button1Click then builds the
    // document from the groups, not from the queue rows.
    cola.SpeedButton4Click();
    ASSERT_TRUE(documento.Button1Click());
    EXPECT_EQ(documento.Documento().paginas, 2);
    ASSERT_EQ(documento.TabSet1->count(), 2);
    EXPECT_EQ(documento.TabSet1->tabText(0), "1");
    EXPECT_EQ(documento.TabSet1->tabText(1), "2");
    EXPECT_TRUE(documento.SpeedButton2->isEnabled());
    InfoPdf info = Imprimir("25.pdf");
    EXPECT_EQ(info.paginas, 2);
    // A4, 210 by 297 mm, in points.
    EXPECT_EQ(info.tamano, "595 x 842");

    ColaDe(cola, 24);
    // The groups still describe the earlier queue until this runs, so it belongs between a change
    // to the queue and Button1Click.
    cola.PreprocesarCola();
    ASSERT_TRUE(documento.Button1Click());
    EXPECT_EQ(documento.TabSet1->count(), 1);
    info = Imprimir("24.pdf");
    EXPECT_EQ(info.paginas, 1);
}

TEST_F(DocumentoTest, SmallSheetAndStartPositionGiveTheSheetsPaper)
{
    ColaDe(cola, 8);
    cola.ComboBox1->setCurrentIndex(9);
    // Starting at place 2 leaves seven places on a sheet of eight, so the eighth label moves to a
    // second sheet and the PDF has two pages. Set after the model, because a model change puts the
    // start back to 1.
    cola.SpinEdit1->setValue(2);
    cola.PreprocesarCola();
    ASSERT_TRUE(documento.Button1Click());
    const TDocumentoEtiquetas &d = documento.Documento();
    ASSERT_EQ(d.etiquetas.size(), 8);
    EXPECT_EQ(d.etiquetas.at(0).posicion, (TPosicionEtiqueta{0, 828, 25}));
    EXPECT_EQ(d.etiquetas.at(1).posicion, (TPosicionEtiqueta{0, 39, 540}));
    // The template's parts: the logo 2.4 mm right of its offset.
    EXPECT_EQ(d.etiquetas.at(0).partes.at(0).x, 828 + 10 + 24);
    EXPECT_FALSE(d.logo.isNull());
    const InfoPdf info = Imprimir("a5.pdf");
    EXPECT_EQ(info.paginas, 2);
    // In millimetres this is about 160 by 215.5, larger than true A5, so the sheet's own measures
    // are used and not a standard paper size.
    EXPECT_EQ(info.tamano, "454 x 611");
}

TEST_F(DocumentoTest, NoGroupStillMakesOneEmptySheet)
{
    ColaDe(cola, 0);
    cola.PreprocesarCola();
    ASSERT_TRUE(documento.Button1Click());
    EXPECT_EQ(documento.TabSet1->count(), 1);
    EXPECT_TRUE(documento.SpeedButton2->isEnabled());
    // The empty sheet can be printed as well and gives one blank page.
    EXPECT_EQ(Imprimir("vacio.pdf").paginas, 1);
}

TEST_F(DocumentoTest, TemplateErrorsAreShownAndKeepTheDocument)
{
    ColaDe(cola, 3);
    cola.PreprocesarCola();
    ASSERT_TRUE(documento.Button1Click());
    ASSERT_EQ(documento.Documento().etiquetas.size(), 3);

    // A template of the program folder stands in for the shipped one.
    QDir().mkpath(home.file("etiquetas"));
    // EtiquetaPlantilla is a path relative to the program folder. The template reads well but
    // names a part that is not there, so building fails after the document of three labels already
    // exists.
    qsltest::EscribirLineas(home.file(EtiquetaPlantilla), {"1", "falta.htm", "0", "0"});
    // Five contacts instead of three, so that the label count below tells the kept document from a
    // new one.
    ColaDe(cola, 5);
    cola.PreprocesarCola();
    EXPECT_FALSE(documento.Button1Click());
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.requests.at(0).text.contains("falta.htm")) << rec.requests.at(0).text.toStdString();
    EXPECT_EQ(documento.Documento().etiquetas.size(), 3);
    EXPECT_EQ(documento.TabSet1->count(), 1);
}

TEST(HojaEtiquetas, APersonalLogoThatCannotBeReadFallsBackToTheShippedOne)
{
    orvtest::TempHome home;
    const QString carpeta = home.file("logos");
    QDir().mkpath(carpeta);
    orvtest::WriteAll(carpeta + "/personal.bmp", "no es un bmp");
    QString error;
    // The file is there but is no bitmap; the logo returned has the shipped size of 40 by 64.
    EXPECT_EQ(CargarLogoEtiquetas(carpeta, &error).size(), QSize(40, 64));
    QImage propio(30, 30, QImage::Format_ARGB32);
    propio.fill(Qt::green);
    ASSERT_TRUE(propio.save(carpeta + "/personal.bmp", "BMP"));
    // A readable personal logo is used at its own size and is not scaled to 40 by 64.
    EXPECT_EQ(CargarLogoEtiquetas(carpeta, &error).size(), QSize(30, 30));
}

TEST_F(DocumentoTest, PrintingRemindsThePaperAndTitlesTheJob)
{
    ColaDe(cola, 2);
    cola.PreprocesarCola();
    ASSERT_TRUE(documento.Button1Click());
    const QString pdf = home.file("impreso.pdf");
    // Stands in for a print dialog that the user accepts, and sends the job to a file so that its
    // title and pages can be read.
    impresora = [&](QPrinter &p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    documento.SpeedButton2Click();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_EQ(rec.requests.at(0).text, "Recuerda seleccionar el tamaño del papel A4 en tu impresora...");
    const InfoPdf info = LeerPdf(pdf);
    EXPECT_EQ(info.paginas, 1);
    // The title is built from the host's book name, set in SetUp.
    EXPECT_EQ(info.titulo, "Etiquetas EA4XYZ");

    cola.ComboBox1->setCurrentIndex(7);
    rec.requests.clear();
    // The dialog is now cancelled, yet the reminder must still have been shown, as it comes before
    // the dialog. The paper named follows the model chosen.
    impresora = [](QPrinter &) { return false; };
    documento.SpeedButton2Click();
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_EQ(rec.requests.at(0).text, "Recuerda seleccionar el tamaño del papel A5 en tu impresora...");
}

TEST_F(DocumentoTest, ClosingEmptiesThePreviewAndTheTabs)
{
    ColaDe(cola, 30);
    cola.PreprocesarCola();
    ASSERT_TRUE(documento.Button1Click());
    // 30 labels at 24 a sheet make two sheets, and the last one is the tab selected after
    // building.
    EXPECT_EQ(documento.TabSet1->currentIndex(), 1);
    documento.TabSet1Change(0);
    documento.show();
    documento.close();
    EXPECT_EQ(documento.TabSet1->count(), 0);
    EXPECT_TRUE(documento.Documento().etiquetas.isEmpty());
    // Closing empties the document but leaves the print button enabled, as it is for a sheet
    // without labels.
    EXPECT_TRUE(documento.SpeedButton2->isEnabled());
}
