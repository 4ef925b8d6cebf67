// The card as the preview lays it out: the screen scale, the window and
// card sizes, the texts of a contact and the layout pass.
#include "qsl_test_util.h"

#include "platform/settings_store.h"
#include "qslprint/card_view.h"

#include <QBuffer>
#include <QImageReader>

// The result is millimetres times density over 26, rounded to whole pixels, so a nominal inch
// counts as 26 mm and not 25.4: 90 mm at 96 dpi give 332.3, hence 332, where 25.4 would give 340.
TEST(PixelesPantalla, ScalesMillimetresByTheScreenDensityOver26)
{
    const std::pair<int, int> a96[] = {{90, 332}, {100, 369}, {117, 432}, {127, 469}, {140, 517}, {150, 554}};
    for (const auto &[v, px] : a96)
        EXPECT_EQ(PixelesPantalla(v, 96), px) << v;
    // Exact halves go to the even neighbour.
    EXPECT_EQ(PixelesPantalla(1, 13), 0);
    // 1, 3 and 5 times 13 / 26 are 0.5, 1.5 and 2.5. Rounding halves up would give 1, 2 and 3, so
    // the expected 0, 2 and 2 pin rounding to even.
    EXPECT_EQ(PixelesPantalla(3, 13), 2);
    EXPECT_EQ(PixelesPantalla(5, 13), 2);
    EXPECT_EQ(PixelesPantalla(140, 120), 646);
}

TEST(TamanoVentanaVista, FollowsTheCardSizeAndTheDigitalCardMode)
{
    TDisenoTarjeta d;
    // 517 by 432 pixels is 140 by 117 mm at 96 dpi. The card area is that less 10 pixels of width
    // and 105 of height, and the client area that less 10 and 35.
    EXPECT_EQ(TamanoVentanaVista(d, 96), QSize(517, 432));
    EXPECT_EQ(AreaTarjeta(QSize(517, 432)), QSize(507, 327));
    EXPECT_EQ(AreaCliente(QSize(517, 432)), QSize(507, 397));
    d.TamanoQSL = 1;
    EXPECT_EQ(TamanoVentanaVista(d, 96), QSize(554, 469));
    d.ModoEQSL = true;
    // TamanoQSL is still 1 here, so this also shows that digital card mode wins over the chosen
    // card size.
    EXPECT_EQ(TamanoVentanaVista(d, 96), QSize(1034, 728));
    EXPECT_EQ(AreaTarjeta(QSize(1034, 728)), QSize(1024, 623));
    d.ModoEQSL = false;
    d.TamanoQSL = -1;
    EXPECT_FALSE(TamanoVentanaVista(d, 96).isValid()) << "no selection: the window keeps its size";
    // The window's limits hold on a dense screen.
    d.TamanoQSL = 1;
    // 150 by 127 mm at 192 dpi would be 1108 by 938 pixels, so both sides are cut to the limit.
    EXPECT_EQ(TamanoVentanaVista(d, 192), QSize(1050, 800));
}

TEST(TextoPersonalizado, OnlyTheThreeExactColumnTitlesSelectAColumn)
{
    TDatosContacto c;
    c.direccion2 = "Calle Mayor 1";
    c.pais = "España";
    c.cp = "33001";
    EXPECT_EQ(TextoPersonalizado("Dirección 2", c), "Calle Mayor 1");
    EXPECT_EQ(TextoPersonalizado("País", c), "España");
    EXPECT_EQ(TextoPersonalizado("C.P.", c), "33001");
    // Case and the last full stop count. A text that matches no title comes back as typed, which
    // is how free text gets onto the card.
    EXPECT_EQ(TextoPersonalizado("país", c), "país");
    EXPECT_EQ(TextoPersonalizado("C.P", c), "C.P");
    EXPECT_EQ(TextoPersonalizado("Personalizado", c), "Personalizado");
}

TEST(DatosDeFila, TakesTheRowAsStoredAndTheOwnCallsignFromConfigWhenEmpty)
{
    orvtest::TempHome home;
    // Stored before the row is read, because DatosDeFila turns to the configuration when the
    // callsign passed in is empty.
    grabakey(RutaConfig(), "Callsign", "EA1CFG");
    TStringGrid g;
    qsltest::LlenarLog(g, 2);
    const TDatosContacto c = DatosDeFila(&g, 2, QString());
    EXPECT_EQ(c.propio, "EA1CFG");
    EXPECT_EQ(c.distintivo, "EA1AA2");
    EXPECT_EQ(c.fecha, "2024/05/02");
    EXPECT_EQ(c.utc, "12:00");
    EXPECT_EQ(c.nombre, "Nombre 2");
    EXPECT_EQ(c.pais, "País 2");
    EXPECT_EQ(DatosDeFila(&g, 2, "EA4BOX").propio, "EA4BOX");
    // A null grid is accepted and gives a contact with an empty callsign.
    EXPECT_EQ(DatosDeFila(nullptr, 2, QString()).distintivo, "");
}

TEST(PasarDiseno, PlacesShownItemsAndAppliesSizesToTheirGroups)
{
    orvtest::TempHome home;
    TStringGrid g;
    qsltest::LlenarLog(g, 1);
    TDisenoTarjeta d;
    // The first number is the distance from the top and the second the distance from the left:
    // Fecha with {80, 60} is expected at x 60, y 80.
    d.Para = {40, 60, true};
    d.Fecha = {80, 60, true};
    d.Personalizado1 = {100, 20, true};
    d.TextoPersonalizado1 = "C.P.";
    d.Personalizado2 = {110, 30, false};
    d.TamanoResto = 12;
    d.TamanoPara = 20;
    d.TamanoMiIndicativo = 16;
    d.TamanoNota1 = 5;
    d.TipoLetra = 1;
    d.ColorLetra = 1;
    d.Negrita = true;
    TVistaTarjeta v;
    PasarDiseno(v, d, DatosDeFila(&g, 1, "EA4XYZ"), 96);
    EXPECT_EQ(v.exterior, QSize(517, 432));
    EXPECT_EQ(v.areaImagen, QRect(0, 0, 517, 332));
    EXPECT_TRUE(v.elementos[ePara].visible);
    EXPECT_EQ(v.elementos[ePara].texto, "EA1AA1");
    EXPECT_EQ(QPoint(v.elementos[eFecha].x, v.elementos[eFecha].y), QPoint(60, 80));
    EXPECT_EQ(v.elementos[ePersonalizado1].texto, "33001");
    EXPECT_FALSE(v.elementos[ePersonalizado2].visible);
    EXPECT_FALSE(v.elementos[eMiIndicativo].visible);
    EXPECT_EQ(v.elementos[ePara].tamano, 20);
    EXPECT_EQ(v.elementos[eMiIndicativo].tamano, 16);
    // Relies on the order of the enum: the items from eFecha to ePersonalizado3 take TamanoResto,
    // so an item added between them falls under this check.
    for (int e = eFecha; e <= ePersonalizado3; ++e)
        EXPECT_EQ(v.elementos[e].tamano, 12) << e;
    EXPECT_EQ(v.elementos[eNota1].tamano, 5);
    EXPECT_EQ(v.familia, "Times New Roman");
    EXPECT_EQ(v.color, QColor(Qt::white));
    EXPECT_TRUE(v.negrita);

    // Indexes that name no entry leave what they set.
    d.TipoLetra = -1;
    d.ColorLetra = -1;
    d.TamanoQSL = -1;
    // The same view is passed again, so the values checked are those left by the first pass.
    // TamanoQSL -1 yields an invalid window size, and exterior therefore keeps 517 by 432.
    PasarDiseno(v, d, DatosDeFila(&g, 1, "EA4XYZ"), 96);
    EXPECT_EQ(v.familia, "Times New Roman");
    EXPECT_EQ(v.color, QColor(Qt::white));
    EXPECT_EQ(v.exterior, QSize(517, 432));
}

TEST(PasarDiseno, APictureThatCannotBeLoadedIsNamedAndTheCardGoesOn)
{
    orvtest::TempHome home;
    // The file exists but holds plain text, so it can be opened and still not be decoded as a
    // picture.
    orvtest::WriteAll(home.file("rota.jpg"), "no es una imagen");
    TDisenoTarjeta d;
    d.ImagenQSL = home.file("rota.jpg");
    d.Para.Mostrar = true;
    TVistaTarjeta v;
    TDatosContacto c;
    c.distintivo = "EA1XX";
    QString error;
    PasarDiseno(v, d, c, 96, &error);
    EXPECT_TRUE(error.startsWith("No ha sido posible cargar la QSL, cargue antes una nueva..."))
        << error.toStdString();
    EXPECT_TRUE(error.contains(home.file("rota.jpg")));
    EXPECT_TRUE(v.imagen.isNull());
    EXPECT_EQ(v.elementos[ePara].texto, "EA1XX");

    // Emptied so that the message of the failed load cannot be mistaken for one from the next
    // pass.
    error.clear();
    d.ImagenQSL.clear();
    PasarDiseno(v, d, TDatosContacto(), 96, &error);
    EXPECT_TRUE(error.isEmpty()) << "no picture chosen is no failure";
}

TEST(JpegTarjeta, Is140By90MillimetresAt300DpiWhateverThePicture)
{
    for (const QSize origen : {QSize(507, 327), QSize(544, 362), QSize(1024, 623)}) {
        QImage imagen(origen, QImage::Format_RGB32);
        imagen.fill(Qt::red);
        QSize tamano;
        const QByteArray jpeg = JpegTarjeta(imagen, 140, 90, 300, &tamano);
        // 140 / 25.4 × 300 is 1653.5 and 90 / 25.4 × 300 is 1063.0, giving 1654 by 1063. The three
        // sources differ in proportion, so the picture is stretched to the card and not fitted
        // inside it.
        EXPECT_EQ(tamano, QSize(1654, 1063));
        QImage leida;
        ASSERT_TRUE(leida.loadFromData(jpeg, "JPG"));
        EXPECT_EQ(leida.size(), QSize(1654, 1063));
        EXPECT_GT(qRed(leida.pixel(800, 500)), 230);
    }
}
