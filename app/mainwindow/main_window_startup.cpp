// Start-up and shutdown: the creation order of the windows around the
// splash, the main window's creation handler, its first show and its close
// query.
#include "mainwindow/main_window_startup.h"

#include "logcore/band_plan.h"
#include "logcore/book_lock.h"

#include "logcore/log_grid_view.h"
#include "logcore/log_save.h"
#include "logcore/number_parse.h"
#include "logcore/unsaved_changes.h"
#include "mainwindow/about_box.h"
#include "mainwindow/entry_panel.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"
#include "mainwindow/promo_display.h"
#include "mainwindow/splash.h"
#include "mainwindow/station_info.h"
#include "mainwindow/status_bar.h"
#include "platform/atomic_file.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "platform/watchdog.h"
#include "services/callbook/callbook_fill.h"
#include "stationlink/receive_pipeline.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cxxabi.h>

#include <csignal>
#include <locale>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

// One window in creation order. The QPointer turns null by itself when the window is deleted
// elsewhere, so the entry can outlive its window; `olvidar` sets the global pointer of the window
// back to null.
struct VentanaCreada {
    QPointer<QWidget> ventana;
    QString nombre;
    std::function<void()> olvidar;
};

// Grows at the back as windows are made and is emptied from the back by
// DestruirVentanasPrograma(), so the order of creation also fixes the order of destruction.
std::vector<VentanaCreada> g_ventanas;
StartupFaultHook g_startupFault;
QStringList g_argumentos;
// Kept apart from the list so that an empty list set on purpose is told from no list set at all.
bool g_argumentosFijados = false;

// Has a meaning only inside a catch block, where an exception is being handled. It names what
// `catch (...)` caught, including types that do not derive from std::exception.
QString ClaseExcepcionActual()
{
    const std::type_info *t = abi::__cxa_current_exception_type();
    if (!t)
        return QStringLiteral("excepción desconocida");
    int status = 0;
    // The demangled name is allocated with malloc and must go back through free(), which also
    // accepts null. If demangling fails, the raw type name is used.
    char *nombre = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
    const QString r = QString::fromLatin1(status == 0 && nombre ? nombre : t->name());
    std::free(nombre);
    return r;
}

// Builds one window and enters it in the list. The hook runs before the constructor, so a test can
// make any chosen window fail. If the constructor throws, the global keeps its old value and no
// entry is made; the exception goes on to CrearVentanasPrograma(). The lambda refers to the global
// itself and not to the parameter, which is why the argument must be a variable that lives as long
// as the list.
template <class T> void Crear(T *&global, const char *nombre)
{
    const QString n = QLatin1String(nombre);
    if (g_startupFault)
        g_startupFault(n);
    global = new T;
    g_ventanas.push_back({global, n, [&global] { global = nullptr; }});
}

// For the windows whose creation handler runs apart from their building:
// a failing handler is the exception hook's business; the window exists
// and the start-up goes on.
template <class T> void CrearYFormCreate(T *&global, const char *nombre)
{
    // Stays outside the try: a constructor that throws still stops the start-up, and only a
    // failing FormCreate() is reported and passed over. The window is already in the list by then,
    // so it will be destroyed like the others.
    Crear(global, nombre);
    try {
        global->FormCreate();
    } catch (const std::exception &e) {
        AppException(global, e);
    } catch (...) {
        AppExceptionActual(global);
    }
}

// Waits while events keep being handled, so the splash goes on painting; a plain sleep would
// freeze it. Zero or less returns at once.
void Pausa(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Moves the splash on one step. Form36 must exist. Window creation runs before the message loop,
// so without processEvents() the new position and text would not be drawn in time.
void Paso(int posicion, const QString &texto = QString())
{
    Form36->Progreso(posicion, texto);
    QCoreApplication::processEvents();
}

// The desktop session ends (SIGTERM, SIGHUP) or the terminal interrupts
// (SIGINT): the program closes as the operator's "Yes" would, without
// asking, so the settings, the log book and the services are closed in
// order.
int g_senalFd[2] = {-1, -1};

// Runs in signal context, where very little may be called: write() is allowed, Qt calls and memory
// allocation are not. The real work is done later by the notifier in the message loop.
void AlRecibirSenal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_senalFd[1], &c, 1);
}

// The handler is installed before any window exists, so a session that
// ends during a slow start-up is not killed outright: the byte waits in the
// socket pair until the windows are up and the notifier reads it.
void ArmarFinDeSesion()
{
    // If the pair cannot be made, no handler is installed and the signals keep their default
    // effect. The descriptor then stays at -1, which InstalarFinDeSesion() reads as nothing to
    // watch.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_senalFd) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = AlRecibirSenal;
    sigemptyset(&sa.sa_mask);
    // System calls cut short by the signal are resumed where the system allows it, instead of
    // failing with EINTR in code that does not expect it.
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
}

void InstalarFinDeSesion(QApplication &app)
{
    if (g_senalFd[0] < 0)
        return;
    // Reports as soon as the loop runs if a byte is already waiting, which is how a signal
    // received during start-up takes effect. The application owns the notifier.
    auto *notificador = new QSocketNotifier(g_senalFd[0], QSocketNotifier::Read, &app);
    QObject::connect(notificador, &QSocketNotifier::activated, &app, [notificador] {
        // Switched off first so that the closing runs once: a second signal only leaves another
        // byte in the socket, unread.
        notificador->setEnabled(false);
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_senalFd[0], &c, 1);
        // Without a main window there is nothing to save, so only the loop is ended.
        if (Form1)
            Form1->CerrarPorSesion();
        else
            QCoreApplication::exit(0);
    });
}

} // namespace

// ------------------------------------------------------------- Main block

QStringList ArgumentosPrograma()
{
    // mid(1) leaves out the program name, so the first element is the first real argument.
    // FormShow() counts on that.
    return g_argumentosFijados ? g_argumentos : QCoreApplication::arguments().mid(1);
}

void SetArgumentosPrograma(const QStringList &args)
{
    g_argumentos = args;
    g_argumentosFijados = true;
}

void SetStartupFaultForTests(StartupFaultHook hook)
{
    g_startupFault = std::move(hook);
}

void EscribirErrorArranque(const QString &clase, const QString &mensaje)
{
    // One line, "class: message", in code page 1252 with a CR LF ending. For an unknown exception
    // the message is empty and only the class stands before the colon.
    orv::WriteFileAtomic(orv::ProgramFile(QStringLiteral("Orv_start_error.log")),
                         orv::ToCp1252(clase + QStringLiteral(": ") + mensaje + QStringLiteral("\r\n")));
}

QStringList OrdenCreacionVentanas()
{
    // Gives the names in the order the windows were registered, late ones at the end. The splash
    // stays in the list after its deletion, because its entry is not removed.
    QStringList r;
    for (const VentanaCreada &v : g_ventanas)
        r << v.nombre;
    return r;
}

void RegistrarVentanaTardia(QWidget *ventana, std::function<void()> olvidar)
{
    // The object name is read now, so the window must exist and have its name before it is
    // registered. Being last in the list, it is destroyed before the windows made at start-up.
    g_ventanas.push_back({ventana, ventana->objectName(), std::move(olvidar)});
}

// Builds the windows in a fixed order and moves the splash along. Form1 comes first and is
// therefore destroyed last; Form36 has to exist before the first Paso(). On failure the error is
// written to the start-up log and false is returned, with the windows made so far still alive: the
// caller must run DestruirVentanasPrograma().
bool CrearVentanasPrograma(int pausaMs)
{
    try {
        CrearYFormCreate(Form1, "Form1");
        Crear(Form46, "Form46");
        Crear(Form47, "Form47");
        Crear(Form48, "Form48");
        Crear(Form49, "Form49");
        Crear(Form50, "Form50");
        Crear(Form52, "Form52");
        Crear(Form54, "Form54");
        Crear(Form55, "Form55");
        Crear(Form44, "Form44");
        Crear(Form45, "Form45");
        Crear(Form57, "Form57");
        Crear(Form58, "Form58");
        Crear(Form36, "Form36");
        Crear(Form38, "Form38");
        Crear(Form39, "Form39");
        Crear(Form40, "Form40");
        Crear(Form42, "Form42");
        Crear(Form43, "Form43");

        // The message loop is not running yet, so repaint() draws the splash at once instead of
        // waiting for a paint event.
        Form36->show();
        Form36->repaint();

        Paso(15, QStringLiteral("Cargando Ventanas"));
        Crear(Form2, "Form2");
        CrearYFormCreate(Form3, "Form3");
        Crear(Form4, "Form4");
        Crear(Form5, "Form5");
        Crear(Form6, "Form6");
        Paso(30, QStringLiteral("Cargando DX CLúster"));
        Crear(Form7, "Form7");
        CrearYFormCreate(Form8, "Form8");
        Crear(Form9, "Form9");
        Crear(Form10, "Form10");
        Crear(Form11_64, "Form11_64");
        Paso(37, QStringLiteral("Cargando Macros"));
        Crear(Form12, "Form12");
        CrearYFormCreate(Form13, "Form13");
        Paso(45, QStringLiteral("Cargando Entitades y Divisones"));
        CrearYFormCreate(Form14, "Form14");
        // The macro buttons are the setup window's from the start: its
        // first "Aceptar" keeps their colours.
        Form11_64->VentanaMacros();
        Crear(Form17, "Form17");
        Crear(Form16, "Form16");
        Crear(Form18, "Form18");
        Crear(Form19, "Form19");
        Crear(Form20, "Form20");
        Crear(Form21, "Form21");
        Crear(Form22, "Form22");
        Paso(60, QStringLiteral("Cargando Configuraciones"));
        Crear(Form25, "Form25");
        Crear(Form24, "Form24");
        Crear(Form26, "Form26");
        Crear(Form27, "Form27");
        Crear(Form28, "Form28");
        Paso(75);
        Crear(Form29, "Form29");
        Crear(Form30, "Form30");
        Crear(Form31, "Form31");
        Crear(Form32, "Form32");
        Paso(75, QStringLiteral("Cargando Gestores de QSL´s"));
        CrearYFormCreate(Form33, "Form33");
        CrearYFormCreate(Form34, "Form34");
        Paso(90);
        Crear(Form35, "Form35");
        CrearYFormCreate(Form37, "Form37");
        Paso(100, QStringLiteral("Cargando Gestores de Servicios Externos"));

        QCoreApplication::processEvents();
        // Leaves the finished splash in view for pausaMs before it is taken down.
        Pausa(pausaMs);
        Form36->hide();
        // The list still holds the entry of the splash, but its QPointer is null from here on, so
        // the later clean-up deletes nothing a second time.
        delete Form36;
        Form36 = nullptr;
        return true;
    } catch (const std::exception &e) {
        EscribirErrorArranque(ExceptionClassName(e), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        EscribirErrorArranque(ClaseExcepcionActual(), QString());
    }
    return false;
}

// Works from the last window back to the first and can be called after a failed start-up or twice
// in a row, since it simply ends when the list is empty.
void DestruirVentanasPrograma()
{
    while (!g_ventanas.empty()) {
        // The entry is copied and taken out before the delete, so the list is in order even if a
        // destructor uses it. The global is cleared only afterwards: while the destructor runs it
        // still points to the window.
        VentanaCreada v = g_ventanas.back();
        g_ventanas.pop_back();
        delete v.ventana.data();
        if (v.olvidar)
            v.olvidar();
    }
}

void NombrarAplicacion()
{
    // Only the name: a display name would be appended by the window system
    // to every window title, and the program's titles already begin with
    // its name.
    QApplication::setApplicationName(NombreAplicacion());
}

// Runs the program from start-up to the exit code. The signal handlers are armed before the
// windows are built and the notifier is added after them, so a signal that arrives in between
// waits. A failed start-up destroys what was built and returns 1.
int EjecutarPrograma(QApplication &app)
{
    NombrarAplicacion();
    // A second run in the same process keeps the socket pair it has instead of opening another.
    if (g_senalFd[0] < 0)
        ArmarFinDeSesion();
    QCoreApplication::processEvents();
    if (!CrearVentanasPrograma()) {
        DestruirVentanasPrograma();
        return 1;
    }
    InstalarFinDeSesion(app);
    // The message loop shows the main window, which runs its first show.
    Form1->show();
    const int rc = app.exec();
    DestruirVentanasPrograma();
    return rc;
}

// ------------------------------------------------------- Helpers of the shell

// ------------------------------------------------------------- FormCreate

void TForm1::FormCreate()
{
    // The exception hook is the application object's (every event goes
    // through it) and the watchdog started with the window itself.
    FLastRowInfo = -1;
    // Two levels of guard. A station link that fails to start is passed over, and the TLS check,
    // the titles and the settings still follow. An exception further down ends the rest of the
    // set-up, is logged, and does not leave this method.
    try {
        try {
            InstalarEnlaceSincro(*this);
            Servicios().SincroInit();
        } catch (...) {
        }
        // Only a notice: the program goes on without TLS.
        if (!Servicios().CargarTls())
            orv::ShowMessage(QStringLiteral("Error cargando OpenSSL..."), this);
        setWindowTitle(NombreAplicacion() + GetAppVersion() + QStringLiteral(" (Beta) Pendral"));

        // Fills columns 0 and 8 of the three rows of the small grid. Each item belongs to the grid
        // once it is set.
        const char *const columna0[] = {"B", "P", "M"};
        const char *const columna8[] = {"T", "0", "0"};
        for (int r = 0; r < 3; ++r) {
            StringGrid2->setItem(r, 0, new QTableWidgetItem(QLatin1String(columna0[r])));
            StringGrid2->setItem(r, 8, new QTableWidgetItem(QLatin1String(columna8[r])));
        }
        PonerTitulosLog(StringGrid1);

        EstadoPanel(5, QStringLiteral("API: OFF"));
        // The panels take their first text from the menu ticks as they stand here, so text and
        // tick agree from the start.
        EstadoPanel(6, EnvaUDP23341->isChecked() ? QStringLiteral("UDP: ON") : QStringLiteral("UDP: OFF"));
        EstadoPanel(8, EnviarNimbalog1->isChecked() ? QStringLiteral("Nimbalog: ON")
                                                    : QStringLiteral("Nimbalog: OFF"));

        // The saved settings are applied first, then the style, then the style's menu marks.
        LeerAjustesCreacion();
        AplicarEstiloInicial();
        ActualizarMarcasEstilo();
        Servicios().ArrancarMantenimientoSesiones();
    } catch (const std::exception &e) {
        RegistrarError(e, QStringLiteral("FormCreate"));
    }
}

void TForm1::LeerAjustesCreacion()
{
    const QString ini = RutaConfig();
    const QString lastBand = leekey(ini, QStringLiteral("LastBand"));
    if (!lastBand.isEmpty()) {
        bool ok = false;
        const int pos = lastBand.trimmed().toInt(&ok);
        // "LastBand" holds a position in the list, not a band name. With 10 bands, "3" selects the
        // fourth, "12" selects none (-1) and "abc" falls back to the first (0). A missing key
        // leaves the list as it was.
        ComboBox1->setCurrentIndex(ok && pos < ComboBox1->count() ? pos : (ok ? -1 : 0));
    }
    const QString lastFreq = leekey(ini, QStringLiteral("LastFreq"));
    if (!lastFreq.isEmpty())
        Edit4->setText(lastFreq);
    bool ok = false;
    const int tamano = leekey(ini, QStringLiteral("TamanoGrid")).trimmed().toInt(&ok);
    // A missing, non-numeric, zero or negative size keeps the grid's own; the row height below
    // follows the same rule.
    if (ok && tamano > 0)
        StringGrid1.SetFontSize(tamano);
    const int alto = leekey(ini, QStringLiteral("AltoGrid")).trimmed().toInt(&ok);
    if (ok && alto > 0)
        StringGrid1.SetDefaultRowHeight(alto);
    // Only the exact text "TRUE" ticks these three entries; a missing key or any other text clears
    // them. ApagarLoginAutomatico() relies on it when it stores "FALSE".
    DatosdeQRZcom1->setChecked(leekey(ini, QStringLiteral("VerQRZ")) == QLatin1String("TRUE"));
    DatosdeQRZcom2->setChecked(leekey(ini, QStringLiteral("VerQRZ2")) == QLatin1String("TRUE"));
    DatosdeMyeQSL1->setChecked(leekey(ini, QStringLiteral("VerMyeQSL")) == QLatin1String("TRUE"));

    // Every conversion between numbers and text uses the point.
    QLocale::setDefault(QLocale::c());
    std::locale::global(std::locale::classic());

    const QString logo = leekey(ini, QStringLiteral("Logo"));
    if (!logo.isEmpty() && QFile::exists(logo))
        CargarLogo(logo);

    // Both report fields start with the default report of the mode selected at this moment.
    const QString informe = InformePorDefectoDeModo(ComboBox2->currentIndex(), ComboBox2->currentText());
    Edit2->setText(informe);
    Edit3->setText(informe);

    ComentarioPermanente = leekey(ini, QStringLiteral("Comentario"));
    const QString mantener = leekey(ini, QStringLiteral("Mantener"));
    // Empty and "0" both mean that the comment is not kept. Any other value counts as on and is
    // kept as it was written. Variable, panel 7 and menu tick are set together so that they do not
    // disagree.
    if (mantener.isEmpty() || mantener == QLatin1String("0")) {
        Permanente = QStringLiteral("0");
        StatusBar1->SetPanelText(7, QStringLiteral("Comentario: OFF"));
        ActivarComentario1->setChecked(false);
    } else {
        Permanente = mantener;
        StatusBar1->SetPanelText(7, QStringLiteral("Comentario: ON"));
        ActivarComentario1->setChecked(true);
    }
}

void TForm1::AplicarEstiloInicial()
{
    bool ok = false;
    const int estilo = leekey(RutaConfig(), QStringLiteral("estilo")).trimmed().toInt(&ok);
    // A missing or unreadable value, like 0, means the normal style; any other number means the
    // dark one.
    const bool carbon = ok && estilo != 0;
    AplicarEstiloVisual(carbon);
    // The palette is copied, changed and set again, because the one a widget returns cannot be
    // altered in place.
    QPalette p = SpeedButton1->palette();
    p.setColor(QPalette::ButtonText,
               carbon ? QColor(Qt::white) : QApplication::palette().color(QPalette::WindowText));
    SpeedButton1->setPalette(p);
    for (QToolButton *b :
         {SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6, SpeedButton9, SpeedButton11})
        b->setAutoRaise(!carbon);
}

// --------------------------------------------------------------- FormShow

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored, and is no first show. The flag is set before FormShow() runs, so a show event
    // raised inside it cannot start it again.
    if (!formShowDone_ && !event->spontaneous()) {
        formShowDone_ = true;
        FormShow();
    }
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Done after the base class has handled the new size, on every resize.
    AjustarPanelEstado();
}

void TForm1::FormShow()
{
    try {
        const QStringList args = ArgumentosPrograma();
        // The test for an empty list is needed: constFirst() requires at least one element.
        const QString primero = args.isEmpty() ? QString() : args.constFirst();
        Servicios().AppendKalvi64Log(QStringLiteral("FormShow inicio, param=") + primero);
        // Counts only as the first argument, in upper or lower case.
        if (primero.compare(QLatin1String("--kalvi64"), Qt::CaseInsensitive) == 0)
            Servicios().ArrancarModosDigitales();
        AplicarOpcionesEnlace(*this);

        ColocarVentana();

        esmgm = 0;
        // The panels are set to OFF before LoginsAutomaticos() runs. The other way round, these
        // lines could wipe out what a login has just reported.
        StatusBar1->SetPanelText(0, QStringLiteral("Orv: OFF"));
        EstadoPanel(1, QStringLiteral("HamQTH: OFF"));
        EstadoPanel(2, QStringLiteral("QRZ: OFF"));
        EstadoPanel(3, EnviareQSL1->isChecked() ? QStringLiteral("eQSL: ON") : QStringLiteral("eQSL: OFF"));
        conexion_orv = 0;

        LoginsAutomaticos();
        AjustarFrecuenciaUltimoContacto();

        AjustarPanelEstado();
        ActualizarBotonesLog();
        // A station window still waiting for the first run's data stays in
        // front of the main window.
        if (Form3 && Form3->isVisible()) {
            Form3->raise();
            Form3->activateWindow();
        }
        Servicios().AppendKalvi64Log(QStringLiteral("FormShow fin"));
    } catch (const std::exception &e) {
        AppException(this, e);
    }
}

// Puts the window where GuardarAjustesVentana() left it. A maximised window needs nothing more, so
// the stored size is not read. Otherwise the four numbers are read before any is applied: if one
// is missing or unreadable, the window keeps its default place and size.
void TForm1::ColocarVentana()
{
    const QString ini = RutaConfig();
    bool ok = false;
    const int maximizada = leekey(ini, QStringLiteral("windows")).trimmed().toInt(&ok);
    if (ok && maximizada != 0) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    int v[4];
    const char *const claves[] = {"Height", "Width", "Top", "Left"};
    for (int i = 0; i < 4; ++i) {
        v[i] = leekey(ini, QLatin1String(claves[i])).trimmed().toInt(&ok);
        if (!ok)
            return;
    }
    // Sizes of 100 or less in height, or 200 or less in width, are not applied: 100 by 800 is
    // refused, 101 by 201 is accepted.
    if (v[0] <= 100 || v[1] <= 200)
        return;
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    // The array follows the order of the keys: height, width, top, left. Stored as 600, 800, 40
    // and 20, the window moves to x 20, y 40 and becomes 800 wide and 600 high.
    move(v[3], v[2]);
    resize(v[1], v[0]);
}

// The logins of the first show run on a worker: the operator did not ask
// for them, so the window keeps painting and taking contacts from other
// programs while a server keeps silent, and a failure is told in the status
// bar and Orv_error.log, never in a box that waits for a click.
void TForm1::LoginsAutomaticos()
{
    TServiciosPrograma &s = Servicios();
    const bool hamqth = DatosdeQRZcom1->isChecked() && s.HasHamQTHCredentials();
    const bool qrz = DatosdeQRZcom2->isChecked() && s.HasQRZCredentials();
    // A login that was not ticked or has no stored credentials is switched off, tick and setting
    // included. If neither is left, no worker is started.
    if (!hamqth)
        ApagarLoginAutomatico(true);
    if (!qrz)
        ApagarLoginAutomatico(false);
    if (!hamqth && !qrz)
        return;
    // The answer comes back later through the message loop, when the window may be gone. The
    // QPointer is null in that case and the answer is dropped.
    QPointer<TForm1> yo(this);
    s.LoginsEnSegundoPlano(hamqth, qrz, [yo](bool ham, const QString &sesion) {
        if (yo)
            yo->LoginAutomaticoTerminado(ham, sesion);
    });
}

void TForm1::ApagarLoginAutomatico(bool hamqth)
{
    // "VerQRZ" belongs to HamQTH and "VerQRZ2" to QRZ, in spite of the names. Storing FALSE means
    // the next start does not try this login until the operator ticks it again.
    grabakey(RutaConfig(), hamqth ? QStringLiteral("VerQRZ") : QStringLiteral("VerQRZ2"),
             QStringLiteral("FALSE"));
    EstadoPanel(hamqth ? 1 : 2, hamqth ? QStringLiteral("HamQTH: OFF") : QStringLiteral("QRZ: OFF"));
    (hamqth ? DatosdeQRZcom1 : DatosdeQRZcom2)->setChecked(false);
    Servicios().CerrarEsperaConexion();
}

void TForm1::LoginAutomaticoTerminado(bool hamqth, const QString &sesion)
{
    try {
        // A session of 6 or more characters is a success; a shorter one, or none, counts as a
        // failed login. Failure also clears the stored tick and leaves the reason in panel 4 and
        // the error log.
        if (sesion.size() >= 6) {
            EstadoPanel(hamqth ? 1 : 2, hamqth ? QStringLiteral("HamQTH: ON") : QStringLiteral("QRZ: ON"));
            Servicios().CerrarEsperaConexion();
            return;
        }
        ApagarLoginAutomatico(hamqth);
        const QString texto =
            MensajeSinConexionCallbook(hamqth ? QStringLiteral("HamQTH") : QStringLiteral("QRZ.com"));
        EstadoPanel(4, texto);
        TrazaError(QStringLiteral("Login automático: ") + texto);
    } catch (const std::exception &e) {
        AppException(this, e);
    }
}

void TForm1::AjustarFrecuenciaUltimoContacto()
{
    // The last row of the grid is not a contact and row 0 holds the titles. With 5 rows the
    // contacts are rows 1 to 3 and the last one is 5 - 2 = 3; with 2 rows or fewer there is none,
    // and the stored band and frequency stay.
    const int filas = StringGrid1.RowCount();
    if (filas <= 2)
        return;
    // The grid keeps the frequency as MHz text ("7.042").
    const QString frecuencia = StringGrid1.Cells(kColFrecuencia, filas - 2);
    const QString banda = NombreBandaDeTextoMhz(frecuencia);
    if (!banda.isEmpty()) {
        const int pos = ComboBox1->findText(banda);
        // A band that the list lacks is written as text instead of being selected.
        if (pos >= 0)
            ComboBox1->setCurrentIndex(pos);
        else
            ComboBox1->setEditText(banda);
    }
    // Replaces the "LastFreq" value set at creation, even when the frequency belongs to no known
    // band.
    Edit4->setText(frecuencia);
}

// --------------------------------------------------------- FormCloseQuery

void TForm1::Salir1Click()
{
    // Goes through closeEvent(), so leaving by the menu asks and saves just as closing the window
    // does.
    close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // cerrando_ is tested first, so once leaving is decided a further close event neither saves
    // nor asks again. exit(0) is needed because accepting the event closes this window only, and
    // another visible window would keep the program running.
    if (cerrando_ || FormCloseQuery()) {
        cerrando_ = true;
        event->accept();
        QCoreApplication::exit(0);
    } else {
        event->ignore();
    }
}

void TForm1::GuardarAjustesVentana()
{
    const QString ini = RutaConfig();
    const bool maximizada = isMaximized();
    // The size of a maximised, minimised or full-screen window is not stored, so the last normal
    // size stays in the settings for the day the window is restored. The "windows" flag is written
    // in every case.
    if (!maximizada && !isMinimized() && !isFullScreen()) {
        grabakey(ini, QStringLiteral("Height"), QString::number(height()));
        grabakey(ini, QStringLiteral("Width"), QString::number(width()));
        grabakey(ini, QStringLiteral("Left"), QString::number(x()));
        grabakey(ini, QStringLiteral("Top"), QString::number(y()));
    }
    grabakey(ini, QStringLiteral("windows"), maximizada ? QStringLiteral("1") : QStringLiteral("0"));
    if (Form11_64) {
        // The power slider is found by object name; if it is not there, the stored power stays as
        // it was.
        if (const auto *potencia = Form11_64->findChild<QSlider *>(QStringLiteral("TrackBar3")))
            grabakey(ini, QStringLiteral("PWR"), QString::number(potencia->value()));
    }
    // Positions are taken from visible windows only. For a hidden one the values of an earlier run
    // are kept, here and in the two blocks below.
    if (Form13 && Form13->isVisible()) {
        grabakey(ini, QStringLiteral("CatLeft"), QString::number(Form13->x()));
        grabakey(ini, QStringLiteral("CatTop"), QString::number(Form13->y()));
    }
    if (Form33 && Form33->isVisible()) {
        grabakey(ini, QStringLiteral("SpotLeft"), QString::number(Form33->x()));
        grabakey(ini, QStringLiteral("SpotTop"), QString::number(Form33->y()));
    }
    if (Form11_64 && Form11_64->isVisible()) {
        grabakey(ini, QStringLiteral("DigiHeight"), QString::number(Form11_64->height()));
        grabakey(ini, QStringLiteral("DigiWidth"), QString::number(Form11_64->width()));
        grabakey(ini, QStringLiteral("DigiLeft"), QString::number(Form11_64->x()));
        grabakey(ini, QStringLiteral("DigiTop"), QString::number(Form11_64->y()));
    }
}

void TForm1::GuardarLibroAbierto()
{
    // A grid of 2 rows or fewer holds no contact and is not written, so an empty grid does not
    // overwrite the book's file. Errors pass to the caller, which decides how to tell them.
    if (StringGrid1.RowCount() > 2)
        SaveStringGrid(StringGrid1, ArchivoLogActual);
}

void TForm1::CerrarServicios()
{
    // Each step is guarded on its own: a service that fails to close is
    // logged and the program still ends.
    TServiciosPrograma &s = Servicios();
    // Run in this order: link, DX cluster, club session, watchdog. The watchdog comes last, so it
    // still runs while the others close.
    const std::function<void()> pasos[] = {
        [&s] { s.CerrarServidoresEnlace(); },
        [&s] { s.CerrarDxCluster(); },
        [&s] {
            // Without a session there is nothing to log out of. An error text from the logout is
            // only logged, and the local session is erased all the same.
            const QString token = s.ClubToken();
            if (token.isEmpty())
                return;
            const QString error = s.ClubApiLogout(token);
            if (!error.isEmpty())
                TrazaError(QStringLiteral("Orv logout al cerrar: ") + error);
            s.BorrarSesionClub();
        },
        [this] {
            // Stopped before it is released. A second run finds the pointer empty and skips the
            // step.
            if (watchdog_) {
                watchdog_->Stop();
                watchdog_.reset();
            }
        },
    };
    for (const auto &paso : pasos) {
        // The guard is inside the loop, so a step that throws does not keep the following ones
        // from running.
        try {
            paso();
        } catch (const std::exception &e) {
            RegistrarError(e, QStringLiteral("FormCloseQuery"));
        } catch (...) {
            RegistrarErrorActual(QStringLiteral("FormCloseQuery"));
        }
    }
}

// How long the exit waits for background saves before it tells what a
// lost book lacks.
constexpr int kEsperaGuardadosAlCerrarMs = 3000;

namespace
{

// Datagrams kept for a book held elsewhere that wait in memory only (the
// file was being written by another program when they came): written now,
// the lock waited for. What is lost otherwise, else the empty text.
QString EsperaUdpAntesDeCerrar()
{
    TDespachoEnlace *d = DespachoPrograma();
    QString error;
    try {
        // No receive pipeline, or everything written, means nothing is lost and the text is empty.
        // Otherwise the text says what could not be stored, and FormCloseQuery() puts it into its
        // question.
        if (!d || d->GuardarEsperaUdpAlSalir(&error))
            return QString();
    } catch (const std::exception &e) {
        RegistrarError(e, QStringLiteral("FormCloseQuery"));
        // A failure by exception is also turned into text, so the operator is asked before leaving
        // instead of losing the contacts unnoticed.
        return QStringLiteral("No se pudieron guardar los QSO recibidos por UDP en espera: ") +
               QString::fromUtf8(e.what());
    }
    return error;
}

} // namespace

// Saves settings and book and returns what would be lost by leaving, or an empty text if nothing.
// It asks nothing itself: FormCloseQuery() makes a question of the text, while CerrarPorSesion()
// leaves without one.
QString TForm1::GuardarAntesDeCerrar()
{
    // Each save on its own: settings that cannot be stored never keep the
    // contacts from being saved.
    try {
        GuardarAjustesVentana();
    } catch (const std::exception &e) {
        RegistrarError(e, QStringLiteral("FormCloseQuery"));
    } catch (...) {
        RegistrarErrorActual(QStringLiteral("FormCloseQuery"));
    }
    // A book another program took is not written; leaving loses only what
    // this program changed and the file lacks, and the question names it.
    if (!ArchivoLogActual.trimmed().isEmpty() && LibroPerdidoAqui(ArchivoLogActual)) {
        // Background saves get up to 3 seconds to finish, so that the comparison with the file
        // counts what they have just written. Without the wait, changes already on their way could
        // be listed as missing.
        EsperarGuardadosPendientes(kEsperaGuardadosAlCerrarMs);
        const QStringList cambios = CambiosFueraDelFichero(StringGrid1, ArchivoLogActual);
        if (cambios.isEmpty())
            return QString();
        return QStringLiteral("El log %1 lo tiene otro programa, y estos cambios de aquí no están en su "
                              "fichero:\n%2")
            .arg(QFileInfo(ArchivoLogActual).completeBaseName(), ListaCambios(cambios));
    }
    try {
        // Every kind of failure is logged and ends in a text that is not empty, since an empty one
        // would read as a successful save.
        GuardarLibroAbierto();
    } catch (const LogFileError &e) {
        RegistrarError(e, QStringLiteral("FormCloseQuery"));
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        RegistrarError(e, QStringLiteral("FormCloseQuery"));
        return QStringLiteral("No se pudo guardar el log: ") + QString::fromUtf8(e.what());
    } catch (...) {
        RegistrarErrorActual(QStringLiteral("FormCloseQuery"));
        return QStringLiteral("No se pudo guardar el log.");
    }
    return QString();
}

QString TextoCierreSinGuardar(const QString &motivo)
{
    return motivo + QStringLiteral("\n\nSi sales ahora se perderán los contactos que no se hayan guardado. "
                                   "¿Quieres salir de todos modos?");
}

// Decides whether the window may close. Saving comes before the question, so after a "No" the
// program goes on with the book already saved.
bool TForm1::FormCloseQuery()
{
    QString fallo = GuardarAntesDeCerrar();
    const QString udp = EsperaUdpAntesDeCerrar();
    // Both reasons may occur together; they are joined with a blank line between them and shown in
    // one question.
    if (!udp.isEmpty())
        fallo += (fallo.isEmpty() ? QString() : QStringLiteral("\n\n")) + udp;
    if (!fallo.isEmpty()) {
        // Unsaved contacts are only in memory: leaving is the operator's
        // choice, and staying is the default.
        orv::DialogRequest pregunta;
        pregunta.kind = orv::DialogKind::Warning;
        pregunta.text = TextoCierreSinGuardar(fallo);
        pregunta.buttons = orv::BtnYes | orv::BtnNo;
        pregunta.defaultButton = orv::BtnNo;
        // Any answer other than Yes keeps the program open.
        if (orv::AskDialog(pregunta, this) != orv::BtnYes)
            return false;
    } else if (!orv::AskYesNo(QStringLiteral("De verdad quieres salir?"), this)) {
        return false;
    }
    // Reached only when leaving is certain: a "No" must find the link, the cluster and the
    // watchdog still working.
    CerrarServicios();
    return true;
}

// The way out when the session ends. Saves and services run in the same order as in
// FormCloseQuery(), but nobody is asked, so the returned texts are not used here.
void TForm1::CerrarPorSesion()
{
    GuardarAntesDeCerrar();
    EsperaUdpAntesDeCerrar();
    CerrarServicios();
    // Set before close(), which sends closeEvent(): with the flag still false the question would
    // appear and hold up the end of the session.
    cerrando_ = true;
    close();
    QCoreApplication::exit(0);
}
