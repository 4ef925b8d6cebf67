// The preview window: its sizes, the saved picture, and the printed page
// (printed to PDF and rasterised with pdftoppm).
#include "qsl_test_util.h"

#include "platform/dialogs.h"
#include "qslprint/card_preview.h"
#include "qslprint/qsl_dialogs.h"
#include "qslprint/qsl_host.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace
{

// The preview works on diseno through a pointer: a test changes the fields, then calls
// PasarDiseno(false) or show() to bring them to the window. diseno is declared before vista and so
// outlives it.
class VistaTest : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    orv::DialogRecorder rec{orv::BtnOk};
    TStringGrid log;
    TQslHostRejilla host{&log};
    TDisenoTarjeta diseno;
    TForm45 vista;
    QString archivoElegido;

    void SetUp() override
    {
        qsltest::LlenarLog(log, 2);
        SetQslHost(&host);
        vista.UsarDiseno(&diseno);
        SetQslArchivoHookForTests([this](const QString &, const QString &, bool) { return archivoElegido; });
    }
    void TearDown() override
    {
        SetQslHost(nullptr);
        SetQslArchivoHookForTests(nullptr);
    }
};

// The box around every pixel that is not (nearly) white.
QRect Tinta(const QImage &imagen, const std::function<bool(QRgb)> &cuenta = {})
{
    // Starts null, and united() with a null rectangle gives the other one, so the box grows from
    // the first ink pixel; a blank image returns an invalid rectangle. cuenta replaces the test
    // for ink, for instance to look for blue alone.
    QRect r;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x) {
            const QRgb p = imagen.pixel(x, y);
            const bool tinta = cuenta ? cuenta(p) : (qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200);
            if (tinta)
                r = r.united(QRect(x, y, 1, 1));
        }
    return r;
}

// The first page of a PDF at `ppp` dots per inch.
QImage Rasterizar(const QString &pdf, int ppp)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty()) {
        ADD_FAILURE() << "pdftoppm is missing (Debian package poppler-utils)";
        return {};
    }
    QProcess p;
    // -singlefile leaves out the page number, so the picture is found under the fixed name below.
    // If the program fails, the image is null and the caller's ASSERT stops the test.
    p.start(pdftoppm, {"-r", QString::number(ppp), "-png", "-singlefile", pdf, pdf + ".raster"});
    p.waitForFinished(60000);
    return QImage(pdf + ".raster.png");
}

} // namespace

TEST_F(VistaTest, TheWindowAndTheCardTakeTheSizesOfTheCardSize)
{
    // The sizes below are pixels at 96 dots per inch; on another screen they would not hold.
    ASSERT_EQ(vista.Ppp(), 96) << "the test platform's screen";
    const struct {
        int tamano;
        bool eqsl;
        // The outer size is the card plus 10 across and, downwards, 70 for the two buttons and 35
        // for the frame: 327 + 70 + 35 = 432.
        QSize exterior, tarjeta;
    } casos[] = {{0, false, {517, 432}, {507, 327}},
                 {1, false, {554, 469}, {544, 364}},
                 {0, true, {1034, 728}, {1024, 623}}};
    for (const auto &c : casos) {
        diseno.TamanoQSL = c.tamano;
        diseno.ModoEQSL = c.eqsl;
        vista.PasarDiseno(false);
        EXPECT_EQ(vista.TamanoExterior(), c.exterior);
        EXPECT_EQ(vista.size(), c.exterior - QSize(10, 35));
        EXPECT_EQ(vista.TamanoTarjeta(), c.tarjeta);
        EXPECT_EQ(vista.ImagenTarjeta().size(), c.tarjeta);
        EXPECT_EQ(vista.SpeedButton1->geometry(), QRect(0, c.tarjeta.height(), c.tarjeta.width(), 35));
        EXPECT_EQ(vista.SpeedButton2->geometry(), QRect(0, c.tarjeta.height() + 35, c.tarjeta.width(), 35));
    }
}

TEST_F(VistaTest, SavingTheDigitalCardWritesTheCardAreaAndAsksBeforeReplacing)
{
    diseno.Para = {50, 60, true};
    vista.PasarDiseno(false);
    archivoElegido = home.file("qsl.jpg");
    vista.SpeedButton1Click();
    QImage jpeg(archivoElegido, "JPG");
    ASSERT_FALSE(jpeg.isNull());
    // No button rows: 327 is the height of the card alone.
    EXPECT_EQ(jpeg.size(), QSize(507, 327));
    const QRect tinta = Tinta(jpeg);
    // Para is at vertical 50, horizontal 60. The tolerance allows for the space around the first
    // letter and the blur of JPEG.
    EXPECT_NEAR(tinta.left(), 60, 3);
    EXPECT_NEAR(tinta.top(), 50, 4);
    EXPECT_TRUE(rec.requests.isEmpty()) << "a new file is written without asking";

    orvtest::WriteAll(archivoElegido, "antiguo");
    // Cancel keeps the old bytes, Yes below replaces them; the old text is no JPEG, so reading one
    // back proves the write.
    rec.answer = orv::BtnCancel;
    vista.SpeedButton1Click();
    EXPECT_EQ(rec.texts(), QStringList{"¿Quieres sobreinscribir archivo?..."});
    EXPECT_EQ(orvtest::ReadAll(archivoElegido), "antiguo");
    rec.answer = orv::BtnYes;
    vista.SpeedButton1Click();
    EXPECT_FALSE(QImage(archivoElegido, "JPG").isNull());

    archivoElegido.clear();
    rec.requests.clear();
    vista.SpeedButton1Click();
    EXPECT_TRUE(rec.requests.isEmpty()) << "a cancelled dialog writes nothing";
}

// An item at (192, 96) preview pixels prints 2 in right of and 1 in below
// the printable area's corner, whatever the printer's resolution; the card
// picture, hidden for printing, and the buttons stay off the paper.
TEST_F(VistaTest, ThePrintedCardKeepsItsPlaceInInchesAndHoldsOnlyTheCard)
{
    QImage azul(200, 100, QImage::Format_RGB32);
    azul.fill(Qt::blue);
    ASSERT_TRUE(azul.save(home.file("fondo.png")));
    diseno.ImagenQSL = home.file("fondo.png");
    diseno.Fecha = {96, 192, true};
    diseno.ColorLetra = 0;
    vista.PasarDiseno(false);
    // The picture must be hidden before measuring, or its blue would count as ink and the box
    // would span more than the text.
    vista.MostrarImagen(false);
    const QRect pantalla = Tinta(vista.ImagenTarjeta());
    ASSERT_TRUE(pantalla.isValid());
    EXPECT_GE(pantalla.left(), 192);
    EXPECT_LE(pantalla.left(), 196);
    EXPECT_GE(pantalla.top(), 96);
    EXPECT_LE(pantalla.top(), 102);

    const double margenMm = 10;
    // 10 mm are about 37.8 pixels at 96 dots per inch, the offset of the printable area in the
    // rasterised page.
    const double margenPx = margenMm / 25.4 * 96;
    for (const int resolucion : {300, 600, 1200}) {
        SCOPED_TRACE(resolucion);
        const QString pdf = home.file(QStringLiteral("qsl%1.pdf").arg(resolucion));
        QPrinter impresora(QPrinter::HighResolution);
        impresora.setOutputFormat(QPrinter::PdfFormat);
        impresora.setOutputFileName(pdf);
        impresora.setResolution(resolucion);
        impresora.setPageLayout(
            QPageLayout(QPageSize(QSizeF(100, 150), QPageSize::Millimeter), QPageLayout::Landscape,
                        QMarginsF(margenMm, margenMm, margenMm, margenMm), QPageLayout::Millimeter));
        QString error;
        ASSERT_TRUE(vista.ImprimirEn(impresora, &error)) << error.toStdString();
        // Rasterised at 96, the preview's own resolution, so paper and screen pixels compare one
        // to one: a left edge of 192 is expected near 229.8.
        const QImage pagina = Rasterizar(pdf, 96);
        ASSERT_FALSE(pagina.isNull());
        // Landscape puts the 150 mm side across: about 567 pixels.
        EXPECT_NEAR(pagina.width(), 150 / 25.4 * 96, 1);
        const QRect papel = Tinta(pagina);
        EXPECT_NEAR(papel.left(), pantalla.left() + margenPx, 1.5);
        EXPECT_NEAR(papel.top(), pantalla.top() + margenPx, 1.5);
        EXPECT_NEAR(papel.width(), pantalla.width(), 2);
        EXPECT_NEAR(papel.height(), pantalla.height(), 2);
        // Looks for the picture's blue alone; an invalid box means that no such pixel was printed.
        EXPECT_FALSE(Tinta(pagina, [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 100; }).isValid())
            << "the card picture is not printed";
    }
}

TEST_F(VistaTest, TheHiddenPictureComesBackWithTheMouse)
{
    vista.MostrarImagen(false);
    // A bare move with no button pressed is enough.
    QMouseEvent mueve(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&vista, &mueve);
    EXPECT_TRUE(vista.Vista().imagenVisible);
}

TEST_F(VistaTest, ShowingLaysTheCardOutForTheCurrentRowAndNamesABadPicture)
{
    diseno.Para = {10, 10, true};
    diseno.ImagenQSL = home.file("no_existe.jpg");
    // The row is set first, because show() is what reads it here.
    log.SetRow(2);
    vista.show();
    EXPECT_EQ(vista.Vista().elementos[ePara].texto, "EA1AA2");
    // The missing picture gives one message and does not keep the card from being laid out.
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().first().contains("no_existe.jpg"));
    // Another row changes nothing until the next layout pass.
    log.SetRow(1);
    EXPECT_EQ(vista.Vista().elementos[ePara].texto, "EA1AA2");
    vista.hide();
}
