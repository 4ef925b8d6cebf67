// Status panels, tray, toolbar glyphs, the about box and the menu and
// toolbar commands.
#include "shell_fixture.h"

#include "mainwindow/about_box.h"
#include "mainwindow/placeholders.h"
#include "mainwindow/promo_display.h"
#include "mainwindow/station_info.h"
#include "platform/settings_store.h"
#include "platform/write_lock.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using VentanaTest = ArrancadoTest;

// The rows run in order on one window, so each row expects the flags left by all the rows before
// it, and moving a row changes what the later ones must expect. The match is exact: after "HamQTH:
// ON" in panel 1, "hamqth: on" turns FHamQTHOn off, and "QRZ: ON " with its trailing blank turns
// FQRZOn off. In panel 3 the text "eQSL: error" raises FEQslError and "eQSL: enviado" clears it.
TEST_F(VentanaTest, EstadoPanelKeepsServiceFlagsInStep)
{
    const struct {
        int panel;
        const char *texto;
        bool hamqth, qrz, eqslError;
    } pasos[] = {
        {1, "HamQTH: ON", true, false, false}, {2, "QRZ: ON", true, true, false},
        {3, "eQSL: error", true, true, true},  {1, "hamqth: on", false, true, true},
        {1, "BD: ON", false, true, true},      {3, "eQSL: enviado", false, true, false},
        {2, "QRZ: ON ", false, false, false},  {4, "HamQTH: ON", false, false, false},
        {-1, "QRZ: ON", false, false, false},  {10, "QRZ: ON", false, false, false},
    };
    for (const auto &p : pasos) {
        Form1->EstadoPanel(p.panel, QLatin1String(p.texto));
        EXPECT_EQ(Form1->FHamQTHOn, p.hamqth) << p.panel << " " << p.texto;
        EXPECT_EQ(Form1->FQRZOn, p.qrz) << p.panel << " " << p.texto;
        EXPECT_EQ(Form1->FEQslError, p.eqslError) << p.panel << " " << p.texto;
    }
    // The panel number decides along with the text: panel 4 shows "HamQTH: ON" and yet that row
    // left FHamQTHOn false.
    EXPECT_EQ(Form1->PanelTexto(4), "HamQTH: ON");
    // Panel 9 is the last of the ten, so a write to index 10 that was clamped to the nearest panel
    // would show up here.
    EXPECT_TRUE(Form1->PanelTexto(9).isEmpty()) << "an index outside the panels is ignored";
}

// A setting another program kept locked past the bound is not stored, and
// the messages panel says which one.
TEST_F(VentanaTest, ASettingThatWasNotStoredIsSaidInTheMessagesPanel)
{
    // Set before the lock is taken below, so that the refused store gives up at this bound.
    orv::SetEsperaCerrojoParaPruebas(50);
    // A flock lock belongs to the open file description, not to the process. This separate open
    // therefore conflicts with the one the settings code makes, although both live in the same
    // process, and plays the part of the other program.
    const int otro = ::open(QFile::encodeName(orv::RutaCandadoEscritura(RutaConfig())).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(otro, 0);
    // LOCK_NB makes the test fail here, and not hang, if something already holds the file.
    ASSERT_EQ(::flock(otro, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(grabakey(QString(), QStringLiteral("LastFreq"), QStringLiteral("14.074")));
    ::close(otro);
    orv::SetEsperaCerrojoParaPruebas(0);
    // Lets pending events run before the panel is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        Form1->PanelTexto(4).startsWith(QStringLiteral("No se ha guardado la configuración (LastFreq)")))
        << Form1->PanelTexto(4).toStdString();
    // The same store succeeds once the descriptor is closed, which released the lock, so the
    // refusal above came from the lock and not from the key or the value.
    EXPECT_TRUE(grabakey(QString(), QStringLiteral("LastFreq"), QStringLiteral("14.074")));
}

// The reply in Memo1 is the same for both double clicks; only the status in panel 3 differs, and
// only "eQSL: error" lets the reply be shown. Taking out the tags leaves the blank that stood
// before <br>, hence the blank at the end of the expected text.
TEST_F(VentanaTest, DoubleClickOnStatusBarShowsTheEQslReplyWithoutMarkup)
{
    Form1->Memo1->setPlainText("Error: <b>Bad</b> password <br>");
    Form1->EstadoPanel(3, "eQSL: enviado");
    Form1->StatusBar1DblClick();
    EXPECT_TRUE(rec.texts().isEmpty());
    Form1->EstadoPanel(3, "eQSL: error");
    Form1->StatusBar1DblClick();
    EXPECT_EQ(rec.texts(), QStringList{"Error: Bad password "});
}

TEST_F(VentanaTest, MessagesPanelTakesTheRestOfTheBar)
{
    const QVector<int> &disenio = TStatusBar::AnchosDiseno();
    int anterior = 0;
    // The widths must rise from one round to the next, because each round expects panel 4 to be
    // strictly wider than in the round before.
    for (int ancho : {900, 1300, 1600}) {
        Form1->resize(ancho, 700);
        QCoreApplication::processEvents();
        const int panel4 = Form1->StatusBar1->PanelWidth(4);
        EXPECT_GE(panel4, 190) << ancho;
        EXPECT_GT(panel4, anterior) << ancho;
        anterior = panel4;
        // At 900 only the floor of 190 and the growth are checked; the other panels are measured
        // from 1300 up.
        if (ancho >= 1300) {
            // The other nine panels keep at least their designed 785
            // pixels, wider only where a text needs it to show whole
            // ("Comentario: OFF").
            int otros = 0;
            for (int i : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
                const auto *panel = Form1->StatusBar1->findChild<QLabel *>(QStringLiteral("Panel%1").arg(i));
                ASSERT_NE(panel, nullptr);
                EXPECT_GE(panel->width(), disenio[i]) << i;
                // The contents rectangle leaves out frame and margins, so this compares the text
                // with the room it really has.
                EXPECT_GE(panel->contentsRect().width(),
                          panel->fontMetrics().horizontalAdvance(panel->text()))
                    << panel->text().toStdString();
                otros += panel->width();
            }
            EXPECT_GE(otros, 785);
            // With the others at their least, 785, panel 4 can take at most 515 of 1300 pixels, or
            // 815 of 1600.
            EXPECT_LE(panel4, ancho - otros) << ancho;
        }
    }
    EXPECT_EQ(Form1->width(), 1600) << "the panels never push the window wider";
}

namespace
{

// True when the field shows `texto` whole, with nothing scrolled out of
// sight: the cursor moves by the text's full width from its start to its
// end. Painting brings the field's scrolling up to date.
bool MuestraEntero(QLineEdit *campo, const QString &texto)
{
    const auto cursorX = [campo](int pos) {
        // The cursor is placed before the grab, since it is the painting that scrolls the field to
        // it; asked for earlier, the rectangle would belong to the previous scroll position.
        campo->setCursorPosition(pos);
        campo->grab();
        return campo->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    };
    campo->setText(texto);
    const int inicio = cursorX(0);
    const int fin = cursorX(int(texto.size()));
    // A text of 120 pixels in a field of 100 scrolls when the cursor goes to its end, so the
    // cursor stops inside the field and the difference falls short of 120. The second condition
    // rejects an end that lies beyond the field's right edge.
    return fin - inicio >= campo->fontMetrics().horizontalAdvance(texto) && fin <= campo->width();
}

} // namespace

// At 1280 x 800 the entry panel and the status bar show their values whole,
// and long entity names or messages neither widen the window nor move the
// add button.
TEST_F(VentanaTest, ValuesShowWholeAt1280AndLongNamesMoveNothing)
{
    // The layout is brought up to date at once, as the screen would show it.
    const auto Recolocar = [] {
        // The first pass delivers the resize and the posted layout requests, activate() recomputes
        // the layout, and the second pass delivers the events that this causes.
        QCoreApplication::processEvents();
        Form1->layout()->activate();
        QCoreApplication::processEvents();
    };
    Form1->resize(1280, 800);
    Recolocar();
    // The hint is checked as well as the size: a minimum above 1280 would mean that the contents
    // need a wider window.
    EXPECT_LE(Form1->minimumSizeHint().width(), 1280);
    EXPECT_EQ(Form1->size(), QSize(1280, 800));

    // Both callsigns have 13 characters; the row of W asks for more width than a real callsign of
    // that length.
    const struct {
        QLineEdit *campo;
        const char *texto;
    } valores[] = {
        {Form1->Edit1, "WWWWWWWWWWWWW"},  {Form1->Edit1, "ZD9/DL1ABCD/P"}, {Form1->Edit4, "14.074000"},
        {Form1->MaskEdit2, "2024/12/31"}, {Form1->MaskEdit1, "23:59"},
    };
    for (const auto &v : valores)
        EXPECT_TRUE(MuestraEntero(v.campo, QString::fromUtf8(v.texto))) << v.texto;
    const auto *panel7 = Form1->StatusBar1->findChild<QLabel *>(QStringLiteral("Panel7"));
    ASSERT_NE(panel7, nullptr);
    EXPECT_EQ(panel7->text(), "Comentario: OFF");
    EXPECT_GE(panel7->contentsRect().width(), panel7->fontMetrics().horizontalAdvance(panel7->text()));

    // The position is taken in window coordinates, because a position within the button's own
    // parent would not show that the parent itself had moved.
    const QRect boton(Form1->SpeedButton1->mapTo(Form1, QPoint(0, 0)), Form1->SpeedButton1->size());
    const QString largo =
        QStringLiteral("Tristan da Cunha & Gough Islands, South Atlantic Ocean").repeated(3);
    for (QLabel *l : {Form1->Label2, Form1->Label1, Form1->Label28, Form1->Label7, Form1->Label37,
                      Form1->Label40, Form1->Label49, Form1->Label50})
        l->setText(largo);
    Form1->EstadoPanel(3, QStringLiteral("eQSL: credenciales incorrectas"));
    // The name is 162 characters long after the three repeats, so this message has 325, far more
    // than the panel can show.
    Form1->EstadoPanel(4, largo + QStringLiteral(" ") + largo);
    Recolocar();
    EXPECT_EQ(Form1->size(), QSize(1280, 800));
    EXPECT_LE(Form1->minimumSizeHint().width(), 1280);
    EXPECT_EQ(QRect(Form1->SpeedButton1->mapTo(Form1, QPoint(0, 0)), Form1->SpeedButton1->size()), boton);
    EXPECT_EQ(Form1->Label2->text(), largo) << "the label keeps the whole name";
}

TEST_F(VentanaTest, TrayBalloonStartsTheTimerThatHidesTheIcons)
{
    Form1->MensajeTray(Form1->TrayIcon2, "OrvDesktop (conexiones)", "API activada");
    EXPECT_TRUE(Form1->Timer3->isActive());
    EXPECT_EQ(Form1->Timer3->interval(), 5000);
    // The timer's handler is called directly, which spares the test the five seconds; it has to
    // stop the timer as well as hide the icon.
    Form1->Timer3Timer();
    EXPECT_FALSE(Form1->Timer3->isActive());
    EXPECT_FALSE(Form1->TrayIcon2->isVisible());
    ShowTrayBalloon(nullptr, "a", "b", 1, 100); // no icon: nothing
}

TEST_F(VentanaTest, ToolbarGlyphsAreGreyUntilALogBookIsLoaded)
{
    // Takes column 16 of row 4 in the 32 x 32 rendering. Grey means equal red, green and blue
    // there, so the sampled spot must be coloured in the normal glyph for the check after loading
    // to hold.
    auto pixelCentral = [](QToolButton *b) { return b->icon().pixmap(32, 32).toImage().pixelColor(16, 4); };
    for (QToolButton *b : {Form1->SpeedButtonFT8, Form1->SpeedButton5, Form1->SpeedButton2}) {
        const QColor c = pixelCentral(b);
        EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << b->objectName().toStdString();
        // The grey is only a look: the buttons stay enabled, so the clicks below do reach their
        // handlers, which have to turn them down themselves.
        EXPECT_TRUE(b->isEnabled());
    }
    // Before a log book is loaded these buttons do nothing...
    Form1->SpeedButtonFT8->click();
    Form1->SpeedButton5->click();
    Form1->SpeedButton2->click();
    EXPECT_EQ(Form59, nullptr);
    EXPECT_FALSE(Form11_64->isVisible());
    EXPECT_TRUE(modales.isEmpty());
    // ...but these still work.
    Form1->PSKRTTY1->trigger();
    EXPECT_TRUE(Form11_64->isVisible());
    Form1->ServiciosExternos1->trigger();
    ASSERT_NE(FormServicios, nullptr);
    EXPECT_TRUE(FormServicios->isVisible());

    MarcarLogCargado();
    for (QToolButton *b : {Form1->SpeedButtonFT8, Form1->SpeedButton5, Form1->SpeedButton2}) {
        const QColor c = pixelCentral(b);
        EXPECT_FALSE(c.red() == c.green() && c.green() == c.blue()) << b->objectName().toStdString();
    }
    Form1->SpeedButtonFT8->click();
    ASSERT_NE(Form59, nullptr);
    // Kept to compare with the window after the menu command, which must reuse the one the button
    // created.
    TForm59 *primera = Form59;
    Form1->FT8FT41->trigger();
    EXPECT_EQ(Form59, primera) << "the FT8/FT4 window is created once";
    EXPECT_TRUE(Form59->isVisible());
    const QByteArray traza = orvtest::ReadAll(home.file("Orv_arranque.log"));
    // FT8/FT4 was asked for three times, but the click before the log book was loaded leaves no
    // line; the later button click and the menu command make the two.
    EXPECT_EQ(traza.count("click FT8/FT4"), 2);
    EXPECT_EQ(traza.count("Form59 creado"), 1);
    Form1->SpeedButton2->click();
    EXPECT_EQ(modales, QList<QWidget *>{Form26});
}

// The grey is luma * 140 / 255 + 60, so white gives 200 and black gives 60. Pure red goes through
// integer steps: 77 * 255 >> 8 is 76, 76 * 140 / 255 is 41, and the result is 101. The image is
// not premultiplied, so the colour of the red pixel survives its alpha of 7.
TEST(GlifoGris, LumaMappedIntoSixtyToTwoHundredAlphaKept)
{
    QImage img(3, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 255, 255, 255));
    img.setPixel(1, 0, qRgba(0, 0, 0, 128));
    img.setPixel(2, 0, qRgba(255, 0, 0, 7));
    const QImage g = GlifoGris(img);
    EXPECT_EQ(g.pixel(0, 0), qRgba(200, 200, 200, 255));
    EXPECT_EQ(g.pixel(1, 0), qRgba(60, 60, 60, 128));
    const int rojo = (77 * 255 >> 8) * 140 / 255 + 60;
    EXPECT_EQ(g.pixel(2, 0), qRgba(rojo, rojo, rojo, 7));
}

// A tag runs from a "<" to the next ">", and a "<" with no ">" after it stays as text. In "<<b>>"
// the first "<" pairs with the first ">", so "<<b>" goes and ">" is left; in "x<y>z<" only "<y>"
// goes.
TEST(QuitarEtiquetas, StripsTagsAndAlwaysEnds)
{
    const struct {
        const char *entrada, *salida;
    } casos[] = {{"<b>hola</b> mundo", "hola mundo"},
                 {"sin etiquetas", "sin etiquetas"},
                 {"a < b", "a < b"},
                 {"x<y>z<", "xz<"},
                 {"<<b>>", ">"},
                 {"<", "<"},
                 {"", ""}};
    for (const auto &c : casos)
        EXPECT_EQ(QuitarEtiquetas(QLatin1String(c.entrada)), QLatin1String(c.salida)) << c.entrada;
}

TEST(TextoVersion, FourNumbersWithLeadingBlankOrNothing)
{
    const struct {
        const char *version, *texto;
    } casos[] = {{"0.1.0", " 0.1.0.0"}, {"1.2.3.4", " 1.2.3.4"}, {"7", " 7.0.0.0"}, {"", ""},
                 {"1.x", ""},           {"1.2.3.4.5", ""}};
    for (const auto &c : casos)
        EXPECT_EQ(TextoVersion(QLatin1String(c.version)), QLatin1String(c.texto)) << c.version;
    // The about box joins "Versión" and this text with nothing between them, so the leading blank
    // is what separates the two.
    EXPECT_TRUE(GetAppVersion().startsWith(' '));
    EXPECT_EQ(NombreAplicacion(), "Orv Desktop 64");
}

TEST(LocalIPAddresses, TrimmedAndNoneEmpty)
{
    for (const QString &a : LocalIPAddresses()) {
        EXPECT_FALSE(a.isEmpty());
        EXPECT_EQ(a, a.trimmed());
    }
    // The loop also passes on an empty list, but the single address must have some text even then.
    EXPECT_FALSE(LocalIPAddress().isEmpty());
}

TEST_F(VentanaTest, SlaveStationRefusesLogBookLabelAndEQslCommands)
{
    serv.esclavo = true;
    // With a log book loaded, the slave mode is the only reason left for these commands to be
    // refused.
    MarcarLogCargado();
    const struct {
        std::function<void()> orden;
        const char *mensaje;
    } casos[] = {
        {[] { Form1->SpeedButton3->click(); }, "Antes tienes que desconectarte del Master..."},
        {[] { Form1->Expedicin1->trigger(); }, "Antes tienes que desconectarte del Master..."},
        {[] { Form1->SpeedButton9->click(); }, "En modo Esclavo no puedes utilizar esto..."},
        {[] { Form1->SpeedButton2->click(); }, "En modo Esclavo no puedes utilizar esto..."},
    };
    for (const auto &c : casos) {
        // Cleared for each command, so the comparison below demands exactly one message from it.
        rec.requests.clear();
        c.orden();
        EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8(c.mensaje)});
    }
    EXPECT_TRUE(modales.isEmpty());
    EXPECT_FALSE(Form1->PopupMenu3->isVisible());
}

TEST_F(VentanaTest, CommandsOpenTheirWindows)
{
    const struct {
        QAction *accion;
        QWidget *ventana;
        bool modal;
    } casos[] = {
        {Form1->Estacin1, Form3, true},
        {Form1->ExpotarADIF1, Form9, true},
        {Form1->Macros1, Form14, true},
        {Form1->Configuracin1, Form12, true},
        {Form1->ControldeEntidadesDXCC1, Form34, true},
        {Form1->ControlDivisionesCB1, Form35, true},
        {Form1->VerColumnasenelLog1, Form37, true},
        {Form1->LocatorCalculator1, Form54, true},
        {Form1->Acercade1, Form16, true},
        {Form1->Control1, Form8, false},
        {Form1->Pantalla1, Form7, false},
        {Form1->DXCLster1, Form33, false},
        {Form1->Kartelo1, Form44, false},
        {Form1->ImprimirQSL1, Form44, false},
        {Form1->AbrirEtiquetado1, Form28, false},
    };
    for (const auto &c : casos) {
        // Emptied before each command, so a modal row must open its own window and no other.
        modales.clear();
        c.accion->trigger();
        if (c.modal)
            EXPECT_EQ(modales, QList<QWidget *>{c.ventana}) << c.accion->objectName().toStdString();
        else
            EXPECT_TRUE(c.ventana->isVisible()) << c.accion->objectName().toStdString();
    }
    modales.clear();
    // The command that opens Form19 also saves the open book, so a current file is named first and
    // the test then waits for the background save before it reads that file.
    Form1->ArchivoLogActual = home.file("abierto.lbk");
    Form1->Expedicin1->trigger();
    EXPECT_EQ(modales, QList<QWidget *>{Form19});
    ASSERT_TRUE(EsperarGuardadosPendientes(10000));
    EXPECT_TRUE(orvtest::ReadAll(home.file("abierto.lbk")).startsWith("30\r\n2\r\n29\r\n"))
        << "the open book is saved in the background first";

    modales.clear();
    rec.requests.clear();
    Form1->Correo1->trigger();
    EXPECT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().first().startsWith("Antes de enviar una QSL por correo"));
    EXPECT_EQ(modales, QList<QWidget *>{Form55});
}

TEST_F(VentanaTest, ImportCommandsKeepTheChosenFileAndOpenTheReader)
{
    archivoElegido.clear();
    Form1->ImportarADIF2->trigger();
    EXPECT_TRUE(modales.isEmpty()) << "cancelling the file dialog changes nothing";
    archivoElegido = home.file("log.adi");
    Form1->ImportarADIF2->trigger();
    EXPECT_EQ(ImportFileName(), archivoElegido);
    EXPECT_EQ(modales, QList<QWidget *>{Form38});
    archivoElegido = home.file("concurso.log");
    Form1->ImpoertarCabrillo1->trigger();
    EXPECT_EQ(ImportFileName(), archivoElegido);
    // Only the last entry is compared, since the list still holds Form38 from the ADIF import.
    EXPECT_EQ(modales.last(), Form40);
}

TEST_F(VentanaTest, WebPagesOfTheSelectedCallsign)
{
    Form1->HamQTHcom1Click(); // the spare entry row: no callsign
    EXPECT_EQ(urls, QStringList{"https://www.hamqth.com/"});
    // Row 0 is the heading, row 1 the contact and row 2 the spare entry row.
    Form1->StringGrid1.SetRowCount(3);
    Form1->StringGrid1.SetCell(kColDistintivo, 1, "EA1/XY&Z");
    Form1->StringGrid1.SetRow(1);
    urls.clear();
    Form1->HamQTHcom1Click();
    // "/" and "&" must be escaped: left as they are, the first would split the path and, in the
    // query used further down, the second would start a new parameter.
    EXPECT_EQ(urls, QStringList{"https://www.hamqth.com/EA1%2FXY%26Z"});

    urls.clear();
    Form1->VerenMyeQSL1Click();
    EXPECT_TRUE(urls.isEmpty());
    EXPECT_EQ(rec.texts().last(), "La web de MyeQSL no está configurada.");
    grabakey(RutaConfig(), "MyeQSLWeb", "http://myeqsl.example/");
    // The address stored a line earlier is used at once, so it is read at the click and not only
    // at the start.
    Form1->VerenMyeQSL1Click();
    EXPECT_EQ(urls, QStringList{"http://myeqsl.example/qrzinfo.php?call=EA1%2FXY%26Z"});
}

TEST_F(VentanaTest, AboutBoxVersionLineStyleColoursAndClubLinks)
{
    Form16->show();
    EXPECT_EQ(Form16->Label3->text(), "Versión" + GetAppVersion() + " (Beta) - Torvelo");
    EXPECT_EQ(Form16->Memo1->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Button));
    // Hidden before the style changes and shown again after it, so the colours checked next are
    // those of a fresh showing.
    Form16->hide();
    AplicarEstiloVisual(true);
    Form16->show();
    EXPECT_EQ(Form16->Memo1->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Dark));
    EXPECT_EQ(Form16->Memo1->palette().color(QPalette::Text), QColor(Qt::white));
    Form16->hide();

    Form1->ElOrv1->trigger();
    EXPECT_TRUE(urls.isEmpty());
    EXPECT_EQ(rec.texts().last(), "La web del club no está configurada.");
    grabakey(RutaConfig(), "ClubWeb", "https://club.example/");
    grabakey(RutaConfig(), "ClubEmail", "socios@club.example");
    Form1->ElOrv1->trigger();
    Form16->LinkLabel1Click();
    Form16->LinkLabel2Click();
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators between macro arguments.
    EXPECT_EQ(urls,
              (QStringList{"https://club.example/", "https://club.example/", "mailto:socios@club.example"}));
}

// config.ini is Windows-1252: a logo whose path it cannot hold is refused
// with the characters named and the setting kept (it used to be stored
// with "?" and the logo was never found again).
TEST_F(VentanaTest, LogoPathConfigCannotHoldIsRefused)
{
    const QString antes = leekey(RutaConfig(), QStringLiteral("Logo"));
    // Of the accented letters here, Windows-1252 has "ó" but not "Ł" or "ź", so the message must
    // name just those two.
    archivoElegido = home.file(QStringLiteral("Łódź logo.png"));
    rec.requests.clear();
    Form1->Image1DblClick();
    EXPECT_EQ(rec.texts(),
              QStringList{QString::fromUtf8("El campo Logo tiene caracteres que la configuración no "
                                            "puede guardar: Ł ź. Cámbialos y vuelve a guardar; no "
                                            "se ha guardado.")});
    EXPECT_EQ(leekey(RutaConfig(), QStringLiteral("Logo")), antes);

    // "ñ" exists in Windows-1252, so this path is stored and reads back unchanged: it is the
    // missing characters that cause a refusal, not every letter outside ASCII.
    archivoElegido = home.file(QStringLiteral("logo de España.png"));
    rec.requests.clear();
    Form1->Image1DblClick();
    EXPECT_EQ(leekey(RutaConfig(), QStringLiteral("Logo")), archivoElegido);
}
