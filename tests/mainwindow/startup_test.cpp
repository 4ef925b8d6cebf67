// Start-up: creation order, first run, settings read at creation and at
// the first show, automatic callbook logins, the start-up error log.
#include "shell_fixture.h"

#include "../services/club_test_support.h"

#include "logcore/app_info.h"
#include "mainwindow/orv_application.h"
#include "mainwindow/placeholders.h"
#include "mainwindow/splash.h"
#include "mainwindow/station_info.h"
#include "platform/credentials.h"
#include "platform/modal.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_host.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>

TEST_F(ProgramaTest, CreatesEveryWindowOnceInTheStartUpOrder)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    // The order is not numeric: Form17 comes before Form16 and Form25 before Form24. Form36 stays
    // in the record although its window has been freed by the time it is read. A window added to
    // start-up has to be added here and to the count of 52 in the test of failing creation
    // handlers.
    const QStringList esperado = {
        "Form1",  "Form46",    "Form47", "Form48", "Form49", "Form50", "Form52", "Form54", "Form55",
        "Form44", "Form45",    "Form57", "Form58", "Form36", "Form38", "Form39", "Form40", "Form42",
        "Form43", "Form2",     "Form3",  "Form4",  "Form5",  "Form6",  "Form7",  "Form8",  "Form9",
        "Form10", "Form11_64", "Form12", "Form13", "Form14", "Form17", "Form16", "Form18", "Form19",
        "Form20", "Form21",    "Form22", "Form25", "Form24", "Form26", "Form27", "Form28", "Form29",
        "Form30", "Form31",    "Form32", "Form33", "Form34", "Form35", "Form37"};
    EXPECT_EQ(OrdenCreacionVentanas(), esperado);
    EXPECT_EQ(Form36, nullptr) << "the splash is freed before the message loop";
    // These three are not in the list above: start-up does not create them, and their pointers
    // stay null.
    EXPECT_EQ(Form59, nullptr);
    EXPECT_EQ(FormServicios, nullptr);
    EXPECT_EQ(FormHamQTH, nullptr);
    EXPECT_TRUE(Form1->PrimeraMuestraHecha());
    EXPECT_EQ(Form33->windowTitle(), QStringLiteral("DX Clúster"));
    // The watchdog and the station link start inside the main window's creation.
    EXPECT_TRUE(Form1->WatchdogEnMarcha());
    // value(0) gives an empty text for an empty list, so a start without calls fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(serv.llamadas.value(0), "SincroInit");
    // So does the 5-second upkeep of the online sessions.
    EXPECT_TRUE(serv.llamadas.contains("ArrancarMantenimientoSesiones"));
    EXPECT_TRUE(ErrorLog().isEmpty());
}

TEST_F(ProgramaTest, FirstRunOpensStationWindowAndSavingWritesTheStationKeys)
{
    // No settings are written beforehand, unlike in most tests here; the missing station data are
    // what opens Form3.
    ASSERT_TRUE(Arrancar());
    ASSERT_TRUE(Form3->isVisible()) << "an empty program folder asks for the station's data";
    EXPECT_TRUE(Form3->isModal());
    EXPECT_TRUE(rec.texts().contains(
        "Tu Locator no es correcto, introduce tu Locator con cuatro o seis caracteres..."));

    Form3->Edit2->setText("EA1ABC");
    Form3->Edit1->setText("Pepe");
    Form3->Edit7->setText("IN73"); // saved with the focus still in the field
    Form3->Edit15->setText("73 DESDE ASTURIAS");
    Form3->CheckBox1->setChecked(true);
    Form3->BitBtn1->click();

    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Clave("Callsign"), "EA1ABC");
    EXPECT_EQ(Clave("Name"), "Pepe");
    EXPECT_EQ(Clave("Locator"), "IN73");
    // IN73 is a square whose south-west corner lies at 43 north, 6 west. The stored point is the
    // centre of its first subsquare: 43 + 1.25/60 = 43.021 and -6 + 2.5/60 = -5.958, rounded to
    // three decimals.
    EXPECT_EQ(Clave("Latitud"), "43.021");
    EXPECT_EQ(Clave("Longitud"), "-5.958");
    EXPECT_EQ(Clave("Comentario"), "73 DESDE ASTURIAS");
    EXPECT_EQ(Clave("Mantener"), "1");
    // Saving also updates the running main window: the fixed comment, its panel and its menu mark
    // change without a restart.
    EXPECT_EQ(Form1->Permanente, "1");
    EXPECT_EQ(Form1->ComentarioPermanente, "73 DESDE ASTURIAS");
    EXPECT_EQ(Form1->PanelTexto(7), "Comentario: ON");
    EXPECT_TRUE(Form1->ActivarComentario1->isChecked());
    const QString ini = QString::fromLatin1(orvtest::ReadAll(RutaConfig()));
    // The test typed nothing into these fields. Their keys must be written all the same, so only
    // the presence of "KEY=" is checked and not a value.
    for (const char *k : {"Address=", "ZIP=", "State=", "Country=", "Email=", "Web=", "Transceptor=",
                          "Antena=", "Microfono="})
        EXPECT_TRUE(ini.contains(QLatin1String(k))) << k;
}

TEST_F(ProgramaTest, StationWindowOpensAtStartOnlyWhileStoredDataAreIncomplete)
{
    // The message and the window are separate results. A locator of five characters causes both;
    // missing coordinates or a missing callsign open the window without the message; four or six
    // characters are accepted.
    const struct {
        QStringList config;
        bool mensaje;
        bool abre;
    } casos[] = {
        {{"Callsign=EA1ABC", "Name=Pepe", "Locator=IN73dm", "Latitud=43.5", "Longitud=-5.7"}, false, false},
        {{"Callsign=EA1ABC", "Name=Pepe", "Locator=IN73dm"}, false, true},
        {{"Callsign=EA1ABC", "Name=Pepe", "Locator=IN73d", "Latitud=43.5", "Longitud=-5.7"}, true, true},
        {{"Name=Pepe", "Locator=IN73", "Latitud=43.5", "Longitud=-5.7"}, false, true},
    };
    for (const auto &c : casos) {
        Config(c.config);
        // Without this the message recorded in one row would still be found in the next.
        rec.requests.clear();
        ASSERT_TRUE(Arrancar());
        EXPECT_EQ(rec.texts().contains(
                      "Tu Locator no es correcto, introduce tu Locator con cuatro o seis caracteres..."),
                  c.mensaje)
            << c.config.join(' ').toStdString();
        EXPECT_EQ(Form3->isVisible(), c.abre) << c.config.join(' ').toStdString();
        DestruirVentanasPrograma();
    }
}

TEST_F(ProgramaTest, EmptyConfigGivesTheDesignedDefaults)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    EXPECT_EQ(Form1->ComboBox1->currentText(), "40M");
    EXPECT_EQ(Form1->Edit4->text(), "00000");
    EXPECT_EQ(Form1->Edit2->text(), "59");
    EXPECT_EQ(Form1->Edit3->text(), "59");
    EXPECT_EQ(Form1->ComboBox2->currentText(), "SSB");
    EXPECT_EQ(EstiloActivo(), "Windows");
    EXPECT_TRUE(Form1->EstiloNormal1->isChecked());
    EXPECT_FALSE(serv.llamadas.contains("HamQTHLogin"));
    EXPECT_FALSE(serv.llamadas.contains("QRZLogin"));
    EXPECT_EQ(Clave("VerQRZ"), "FALSE");
    EXPECT_EQ(Clave("VerQRZ2"), "FALSE");
    // The position in this list is the panel's number: 1 is HamQTH, 2 is QRZ and 7 the fixed
    // comment. Panel 4 is empty here because it shows messages, such as a failed automatic login.
    const QStringList paneles = {"Orv: OFF", "HamQTH: OFF", "QRZ: OFF",        "eQSL: OFF",     "",
                                 "API: OFF", "UDP: OFF",    "Comentario: OFF", "Nimbalog: OFF", ""};
    for (int i = 0; i < paneles.size(); ++i)
        EXPECT_EQ(Form1->PanelTexto(i), paneles[i]) << i;
    EXPECT_EQ(Form1->windowTitle(), "Orv Desktop 64" + GetAppVersion() + " (Beta) Pendral");
    EXPECT_EQ(Form1->StringGrid1.Cells(0, 0), "Numeral");
    EXPECT_EQ(Form1->StringGrid1.Cells(29, 0), "Frecuencia");
    EXPECT_EQ(Form1->FLastRowInfo, -1);
    EXPECT_EQ(Form1->esmgm, 0);
    EXPECT_EQ(Form1->conexion_orv, 0);
    // Frequencies are kept as text with a point, such as 14.070. A default locale with a decimal
    // comma would read and write them differently.
    EXPECT_EQ(QLocale().decimalPoint(), QLatin1Char('.'));
    EXPECT_TRUE(ErrorLog().isEmpty());
}

TEST_F(ProgramaTest, SettingsReadAtCreation)
{
    // LastBand is a position in the band list: 5 gives 20M. Text that is no number counts as 0 and
    // gives 160M, -1 selects nothing and leaves the text empty, and a missing key gives 40M. For
    // the style, only 1 selects Carbon.
    const struct {
        QStringList config;
        QString banda, frecuencia, comentario, estilo;
        bool hamqth;
    } casos[] = {
        {{"LastBand=5", "LastFreq=14.070"}, "20M", "14.070", "Comentario: OFF", "Windows", false},
        {{"LastBand=abc"}, "160M", "00000", "Comentario: OFF", "Windows", false},
        {{"LastBand=-1"}, "", "00000", "Comentario: OFF", "Windows", false},
        {{"Mantener=1", "Comentario=HOLA"}, "40M", "00000", "Comentario: ON", "Windows", false},
        {{"Mantener=0"}, "40M", "00000", "Comentario: OFF", "Windows", false},
        {{"estilo=1"}, "40M", "00000", "Comentario: OFF", "Carbon", false},
        {{"estilo=x"}, "40M", "00000", "Comentario: OFF", "Windows", false},
        // Only the exact upper-case "TRUE" switches the automatic data on.
        {{"VerQRZ=true"}, "40M", "00000", "Comentario: OFF", "Windows", false},
        {{"VerQRZ=TRUE"}, "40M", "00000", "Comentario: OFF", "Windows", true},
    };
    // With credentials present and a session key long enough to be accepted, VerQRZ alone decides
    // whether the HamQTH login takes place.
    serv.hamqthCred = true;
    serv.claveHamQTH = "SESION-LARGA";
    for (const auto &c : casos) {
        const std::string nombre = c.config.join(' ').toStdString();
        ConfigCompleta(c.config);
        serv.llamadas.clear();
        ASSERT_TRUE(Arrancar()) << nombre;
        EXPECT_EQ(Form1->ComboBox1->currentText(), c.banda) << nombre;
        EXPECT_EQ(Form1->Edit4->text(), c.frecuencia) << nombre;
        EXPECT_EQ(Form1->PanelTexto(7), c.comentario) << nombre;
        EXPECT_EQ(EstiloActivo(), c.estilo) << nombre;
        EXPECT_EQ(Form1->EstiloOscuro1->isChecked(), c.estilo == "Carbon") << nombre;
        EXPECT_EQ(serv.llamadas.contains("HamQTHLogin"), c.hamqth) << nombre;
        DestruirVentanasPrograma();
        // The visual style belongs to the whole application and outlives the windows, so the
        // Carbon row would otherwise leak into the rows after it.
        AplicarEstiloVisual(false);
    }
}

TEST_F(ProgramaTest, AutomaticCallbookLoginsAtFirstShow)
{
    // Despite its name VerQRZ governs the HamQTH login, while VerQRZ2 governs the one to QRZ. One
    // is made to fail and the other to succeed, which shows that the first failure does not stop
    // the second login.
    ConfigCompleta({"VerQRZ=TRUE", "VerQRZ2=TRUE"});
    serv.hamqthCred = true;
    serv.qrzCred = true;
    serv.claveHamQTH = "abc"; // too short: the login failed
    serv.claveQRZ = "0123456789abcdef";
    ASSERT_TRUE(Arrancar());

    EXPECT_EQ(Form1->PanelTexto(1), "HamQTH: OFF");
    EXPECT_FALSE(Form1->FHamQTHOn);
    EXPECT_FALSE(Form1->DatosdeQRZcom1->isChecked());
    // The failure also switches the setting off on disk. As only "TRUE" starts a login, the next
    // start does not try HamQTH again until it is switched on.
    EXPECT_EQ(Clave("VerQRZ"), "FALSE");
    // The operator did not ask for the login: the failure is told in the
    // status bar and the error log, never in a box.
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(" | ").toStdString();
    EXPECT_EQ(Form1->PanelTexto(4), "No ha sido posible conectarse a HamQTH, pruebe de nuevo más tarde...");
    EXPECT_TRUE(QString::fromUtf8(ErrorLog()).contains("No ha sido posible conectarse a HamQTH"));

    EXPECT_EQ(Form1->PanelTexto(2), "QRZ: ON");
    EXPECT_TRUE(Form1->FQRZOn);
    EXPECT_TRUE(Form1->DatosdeQRZcom2->isChecked());
    EXPECT_EQ(Clave("VerQRZ2"), "TRUE");
    EXPECT_LT(serv.llamadas.indexOf("HamQTHLogin"), serv.llamadas.indexOf("QRZLogin"));
}

// A HamQTH server that keeps the first show's login waiting, then fails
// it: meanwhile the window goes on answering its events (a heartbeat on
// the UI thread never stops for long), and the failure ends in the status
// bar and the error log without a box.
TEST_F(ProgramaTest, FailedBackgroundLoginNeverHoldsTheWindow)
{
    clubtest::FakeClub servidor;
    if (!servidor.Ok())
        GTEST_SKIP() << "no python3/openssl for the local HTTPS server";
    orvtest::ScopedEnv ca("ORV_CA_FILE", clubtest::Certificado::Uno().cert.toLocal8Bit());
    // These variables must be in place before the password is stored and the login starts. Each
    // one gets its former value back at the end of the test; nullopt means that the variable is
    // removed meanwhile.
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    orvtest::ScopedEnv sinProxy("no_proxy", QByteArray("127.0.0.1,localhost"));
    orvtest::ScopedEnv sinProxy2("https_proxy", std::nullopt);
    constexpr double kEsperaServidor = 3.0;
    // Any path is answered with status 500 after three seconds, long enough for a blocked window
    // to show clearly in the heartbeat.
    servidor.Ruta(QStringLiteral("*"), 500, "", QJsonObject{{QStringLiteral("delay"), kEsperaServidor}});
    ConfigCompleta({"VerQRZ=TRUE", "HamQTHUser=EA1ABC", "HamQTHXmlURL=" + servidor.Url()});
    ASSERT_TRUE(orv::GrabaSecreto(QStringLiteral("HamQTHPass"), QStringLiteral("clave")));
    SetInternetForzadoForTests(true);
    serv.hamqthCred = true;
    serv.loginsReales = true;

    // Creation and first show are done apart, unlike in Arrancar(), because the heartbeat has to
    // be running before the show starts the login.
    ASSERT_TRUE(CrearVentanasPrograma(0));
    QElapsedTimer reloj;
    qint64 ultimo = 0, mayorHueco = 0;
    QTimer latido;
    latido.setInterval(20);
    // Keeps the longest pause between two beats. Beats at 20, 40 and 1200 ms give gaps of 20, 20
    // and 1160; the last is over the limit of 3.0 * 1000 / 3 = 1000 ms and would fail the test. A
    // login on the UI thread would give about 3000.
    QObject::connect(&latido, &QTimer::timeout, [&] {
        mayorHueco = std::max(mayorHueco, reloj.elapsed() - ultimo);
        ultimo = reloj.elapsed();
    });
    latido.start();
    // The timer was started a line earlier, but it can only fire once events are processed, so no
    // beat reads the clock before it runs.
    reloj.start();
    Form1->show();
    // Panel 4 gets its text when the login has failed, which ends the wait. The 20 seconds are
    // only a ceiling, so that a lost answer cannot hang the run.
    while (Form1->PanelTexto(4).isEmpty() && reloj.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    latido.stop();
    // The login threads must be finished before the forced connection state is withdrawn, since
    // they could still be using it.
    EXPECT_TRUE(EsperarHilosCallbook(20000));
    SetInternetForzadoForTests(std::nullopt);

    // Proves that the login reached the server. Had no request been sent, the short gaps checked
    // next would prove nothing.
    EXPECT_GE(servidor.Peticiones().size(), 1);
    // Blocked, the window would miss the whole wait of the server.
    EXPECT_LT(mayorHueco, qint64(kEsperaServidor * 1000 / 3)) << "UI thread held for " << mayorHueco << " ms";
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(" | ").toStdString();
    EXPECT_EQ(Form1->PanelTexto(4), "No ha sido posible conectarse a HamQTH, pruebe de nuevo más tarde...");
    EXPECT_EQ(Form1->PanelTexto(1), "HamQTH: OFF");
    EXPECT_TRUE(QString::fromUtf8(ErrorLog()).contains("No ha sido posible conectarse a HamQTH"));
}

TEST_F(ProgramaTest, Kalvi64SwitchInAnyCaseStartsTheDigitalModesWindow)
{
    ConfigCompleta();
    // The arguments have to be set before the start, which reads them. The switch is recognised in
    // capitals too, while the trace keeps it exactly as typed.
    SetArgumentosPrograma({"--KALVI64"});
    ASSERT_TRUE(Arrancar());
    EXPECT_EQ(serv.Sin("Login").filter("Kalvi64Log:").first(), "Kalvi64Log:FormShow inicio, param=--KALVI64");
    EXPECT_TRUE(serv.llamadas.contains("ArrancarModosDigitales"));
    EXPECT_EQ(serv.llamadas.filter("Kalvi64Log:").last(), "Kalvi64Log:FormShow fin");
}

TEST_F(ProgramaTest, OtherArgumentsAreIgnored)
{
    ConfigCompleta();
    // The second argument is a valid switch, yet it has no effect: only the first place counts.
    SetArgumentosPrograma({"--otra", "--kalvi64"});
    ASSERT_TRUE(Arrancar());
    EXPECT_FALSE(serv.llamadas.contains("ArrancarModosDigitales"));
}

TEST_F(ProgramaTest, TlsMissingIsReportedAndStartUpGoesOn)
{
    ConfigCompleta();
    // Here the library is merely reported as missing, which ends in a message; tlsFalla, used
    // further down, makes the same step throw instead. The grid heading checked below shows that
    // creation went on.
    serv.tls = false;
    ASSERT_TRUE(Arrancar());
    EXPECT_TRUE(rec.texts().contains("Error cargando OpenSSL..."));
    EXPECT_EQ(Form1->StringGrid1.Cells(1, 0), "Distintivo");
}

TEST_F(ProgramaTest, ExceptionDuringStartUpWritesOneLineStartErrorLog)
{
    ConfigCompleta();
    // Two old lines are left in the file so that the exact comparison below also proves that it is
    // replaced and not appended to.
    orvtest::WriteAll(home.file("Orv_start_error.log"), "contenido anterior\r\nmas\r\n");
    // The hook is called with each window's name, and throwing at Form33 breaks start-up after
    // many windows already exist. The exception must not reach the caller: it becomes a false
    // result and a single line in the start log, with the ordinary error log left empty.
    SetStartupFaultForTests([](const QString &ventana) {
        if (ventana == "Form33")
            throw std::runtime_error("sin memoria para la ventana");
    });
    EXPECT_FALSE(CrearVentanasPrograma(0));
    EXPECT_EQ(orvtest::ReadAll(home.file("Orv_start_error.log")),
              "std::runtime_error: sin memoria para la ventana\r\n");
    EXPECT_TRUE(ErrorLog().isEmpty());
}

TEST_F(ProgramaTest, ModemLibraryThatCannotBeLoadedEndsStartUp)
{
    ConfigCompleta();
    const QString falta = home.file("libKalvi64.so");
    TKalvi::SetLibraryPath(falta);
    EXPECT_FALSE(CrearVentanasPrograma(0));
    // The path is shared by the whole process, so it is put back before any check can end the
    // test.
    TKalvi::SetLibraryPath(QString());
    const QByteArray linea = orvtest::ReadAll(home.file("Orv_start_error.log"));
    // The error number between the two checked ends depends on the system, so only the start and
    // the end of the line are compared.
    EXPECT_TRUE(linea.startsWith("EKalvi64Error: No se pudo cargar " + falta.toUtf8() + " (error "))
        << linea.constData();
    EXPECT_TRUE(linea.endsWith(")\r\n")) << linea.constData();
}

TEST_F(ProgramaTest, ExceptionInsideCreationHandlerIsLoggedAndStartUpGoesOn)
{
    ConfigCompleta();
    serv.fallaEn = "SincroInit"; // swallowed: the station link may fail
    ASSERT_TRUE(Arrancar());
    EXPECT_EQ(Form1->StringGrid1.Cells(0, 0), "Numeral");
    DestruirVentanasPrograma();

    // A failure in the guarded steps ends them and is logged; the program
    // starts anyway.
    serv.fallaEn = "Kalvi64Log:FormShow inicio, param=";
    // Two failures are armed for one start: this one throws while the main window is being
    // created, and the one in fallaEn throws at the first entry traced by the first show. They are
    // logged by different handlers, FormCreate and AppException.
    serv.tlsFalla = true;
    ASSERT_TRUE(Arrancar());
    EXPECT_EQ(OrdenCreacionVentanas().size(), 52);
    EXPECT_EQ(Form1->windowTitle(), "Orv Desktop 64") << "the caption comes after the failing step";
    EXPECT_TRUE(ErrorLog().contains("  FormCreate  [std::runtime_error] sin TLS\r\n"))
        << ErrorLog().toStdString();
    // An exception in the first show goes to the exception hook and ends it.
    EXPECT_TRUE(ErrorLog().contains("AppException [") &&
                ErrorLog().contains("[std::runtime_error] fallo en Kalvi64Log"))
        << ErrorLog().toStdString();
    // A first show that runs to its end writes "Orv: OFF" here.
    EXPECT_TRUE(Form1->PanelTexto(0).isEmpty()) << "the rest of the first show did not run";
}

TEST_F(ProgramaTest, StoredGeometryIsUsedOnlyWhenValid)
{
    // One bad value rejects the whole stored geometry: a height of 100, a width of 200 or a Top
    // that is no number each bring back the designed 1280 by 800, even though the other values are
    // usable. The empty size in the maximised row is not compared.
    const struct {
        QStringList config;
        bool maximizada;
        QSize tamano;
    } casos[] = {
        {{"windows=0", "Height=760", "Width=1400", "Top=20", "Left=30"}, false, QSize(1400, 760)},
        {{"windows=1", "Height=760", "Width=1400", "Top=20", "Left=30"}, true, QSize()},
        {{"windows=0", "Height=100", "Width=1400", "Top=20", "Left=30"}, false, QSize(1280, 800)},
        {{"windows=0", "Height=760", "Width=200", "Top=20", "Left=30"}, false, QSize(1280, 800)},
        {{"windows=0", "Height=760", "Width=1400", "Top=x", "Left=30"}, false, QSize(1280, 800)},
    };
    for (const auto &c : casos) {
        const std::string nombre = c.config.join(' ').toStdString();
        ConfigCompleta(c.config);
        ASSERT_TRUE(Arrancar());
        EXPECT_EQ(Form1->isMaximized(), c.maximizada) << nombre;
        if (!c.maximizada) {
            EXPECT_EQ(Form1->size(), c.tamano) << nombre;
        }
        DestruirVentanasPrograma();
    }
}

TEST_F(ProgramaTest, LastContactFrequencyInMHzSelectsItsBand)
{
    ConfigCompleta();
    // The contact has to be in the grid before the first show, which takes the frequency from it.
    // Arrancar() would already have shown the window. 14.070 MHz lies in the 20 metre band, and
    // the result differs from the default 40M, so it cannot pass by chance.
    ASSERT_TRUE(CrearVentanasPrograma(0));
    Form1->StringGrid1.SetRowCount(3);
    Form1->StringGrid1.SetCell(kColDistintivo, 1, "EA3XYZ");
    Form1->StringGrid1.SetCell(kColFrecuencia, 1, "14.070");
    Form1->show();
    EXPECT_EQ(Form1->ComboBox1->currentText(), "20M");
    EXPECT_EQ(Form1->Edit4->text(), "14.070");
}

// The window system appends a display name, when one is set, to every
// window title; the program's titles already begin with its name, so the
// main window read "Orv Desktop 64 ... Pendral — Orv Desktop 64".
TEST(NombreAplicacion, WindowTitlesAreNotFollowedByTheProgramsNameAgain)
{
    // The application name is global to the process, so it is saved here and restored at the end
    // for the tests that follow.
    const QString antes = QCoreApplication::applicationName();
    NombrarAplicacion();
    EXPECT_EQ(QCoreApplication::applicationName(), NombreAplicacion());
    // Without a display name of its own, the display name follows the
    // application name and nothing is appended to the titles.
    QCoreApplication::setApplicationName(QStringLiteral("sin nombre visible"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("sin nombre visible"));
    QCoreApplication::setApplicationName(antes);
}

// Qt's own buttons and dialogs speak Spanish; without Qt's translation
// file they keep their English texts and nothing fails.
TEST(TraduccionesQt, StandardButtonsInSpanishAndEnglishWithoutTheFile)
{
    // A new box is built on each call because the standard buttons take their texts when they are
    // created; an existing box could keep the former language. It is never shown.
    const auto textos = [] {
        QMessageBox caja;
        caja.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        QStringList t;
        for (QMessageBox::StandardButton b :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
            t << caja.button(b)->text();
        return t;
    };
    ASSERT_TRUE(InstalarTraduccionesQt());
    EXPECT_EQ(textos(), (QStringList{"&Sí", "&No", "Aceptar", "Cancelar"}));

    orvtest::TempHome vacia;
    // An empty folder has no translation file. The call returns false and also takes away the
    // translation installed before, as the English texts below prove.
    EXPECT_FALSE(InstalarTraduccionesQt(vacia.path()));
    EXPECT_EQ(textos(), (QStringList{"&Yes", "&No", "OK", "Cancel"}));

    // Leaves the process in Spanish again for later tests.
    EXPECT_TRUE(InstalarTraduccionesQt());
}

// The program's file dialog names a folder and the dates in Spanish, in
// the system's order, whatever language the system's dates are set to.
TEST(TraduccionesQt, FileDialogNamesFoldersAndMonthsInSpanish)
{
    ASSERT_TRUE(InstalarTraduccionesQt());
    orvtest::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkdir("sub"));
    // December, whose English and Spanish short names differ.
    const QDateTime cuando(QDate(2026, 12, 15), QTime(10, 30));
    const QString carpeta = home.file("sub");
    // The two entries are the access and the modification time. The dialog shows the second, and
    // setting it makes the month known.
    timespec t[2] = {{cuando.toSecsSinceEpoch(), 0}, {cuando.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(carpeta).constData(), t, 0), 0);
    // An earlier test of the program's end called QCoreApplication::exit()
    // with no loop running, which makes every later modal loop return at
    // once; a run of the application's loop clears that.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    // The exit was queued beforehand and is handled as soon as the loop runs; without it exec()
    // would not return.
    QCoreApplication::exec();
    QString tipo, fecha;
    // The dialog is looked at once it shows; a dialog closed early by an
    // event left over from another test is simply opened again.
    for (int intento = 0; intento < 5 && (tipo.isEmpty() || fecha.isEmpty()); ++intento) {
        // ElegirArchivoAbrir blocks until the dialog closes, so the dialog can only be examined
        // from a timer started before that call. It ticks every 20 ms until the dialog is visible.
        QTimer sondeo;
        sondeo.setInterval(20);
        QObject::connect(&sondeo, &QTimer::timeout, [&] {
            QFileDialog *dlg = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dlg = d;
            if (!dlg)
                return;
            // Stopped before the wait below, so that no further tick can begin a second look at
            // the dialog while the first is still going on.
            sondeo.stop();
            dlg->setDirectory(home.path());
            // This is the object name inside Qt's own dialog. If the view is not found, both texts
            // stay empty and the outer loop tries again.
            auto *vista = dlg->findChild<QTreeView *>("treeView");
            if (vista)
                orvtest::Esperar(
                    [&] {
                        // The model fills its rows in the background, so this is asked repeatedly
                        // until "sub" appears with both texts or 20 seconds pass. Column 2 is the
                        // type and column 3 the modification date.
                        const QAbstractItemModel *m = vista->model();
                        for (int r = 0; r < m->rowCount(vista->rootIndex()); ++r)
                            if (m->index(r, 0, vista->rootIndex()).data().toString() == "sub") {
                                tipo = m->index(r, 2, vista->rootIndex()).data().toString();
                                fecha = m->index(r, 3, vista->rootIndex()).data().toString();
                            }
                        return !tipo.isEmpty() && !fecha.isEmpty();
                    },
                    20000);
            // Closes the dialog in every case; otherwise the call that opened it would stay
            // blocked. A rejected dialog yields no file, which is why an empty result is expected.
            dlg->reject();
        });
        sondeo.start();
        EXPECT_TRUE(ElegirArchivoAbrir(nullptr, "Abrir", "Todos (*)").isEmpty());
    }
    EXPECT_EQ(tipo, "Carpeta");
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    // The names come from the Spanish locale and the pattern from the system's short date format,
    // so the expected text is built from both and not written out.
    EXPECT_EQ(fecha, es.toString(QFileInfo(carpeta).lastModified(),
                                 QLocale::system().dateTimeFormat(QLocale::ShortFormat)));
    EXPECT_FALSE(fecha.contains("Dec")) << fecha.toStdString();
}

// At the window's first size every control of the add row keeps the room
// it needs, apart from its neighbours: no caption is cut and the box beside
// the add button is not drawn into the button's frame.
TEST_F(ArrancadoTest, AddRowControlsAreWholeAtTheFirstWindowSize)
{
    // Lets pending layout work finish, so that the sizes measured below are the final ones.
    QCoreApplication::processEvents();
    QWidget *const fila[] = {Form1->CheckBox1, Form1->CheckBox2, Form1->SpeedButton1, Form1->SpeedButton8,
                             Form1->SpeedButton10};
    for (QWidget *w : fila) {
        // Positions are translated to the main window's coordinates, since those of controls with
        // different parents could not be compared directly.
        const QRect r(w->mapTo(Form1, QPoint(0, 0)), w->size());
        EXPECT_GE(r.width(), w->sizeHint().width()) << w->objectName().toStdString();
        for (QWidget *otro : fila) {
            if (otro == w)
                continue;
            const QRect o(otro->mapTo(Form1, QPoint(0, 0)), otro->size());
            // Widening by one pixel on each side demands a free column between neighbours. A
            // control covering x 10 to 29 becomes 9 to 30, so a neighbour starting at 30 fails and
            // one at 31 passes. The height is left as it is.
            EXPECT_FALSE(r.adjusted(-1, 0, 1, 0).intersects(o))
                << w->objectName().toStdString() << " / " << otro->objectName().toStdString();
        }
    }
}
