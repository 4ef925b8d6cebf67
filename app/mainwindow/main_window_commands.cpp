// The main window's menu and toolbar commands: most open another window;
// a few save the open log book first, refuse to run on a slave station, or
// open a web page.
#include "importexport/import_export_host.h"
#include "logcore/book_lock.h"
#include "logcore/callsign_lookup.h"
#include "logcore/log_grid_view.h"
#include "logcore/log_save.h"
#include "logcore/log_stats.h"
#include "mainwindow/about_box.h"
#include "mainwindow/log_save_watch.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/main_window_startup.h"
#include "mainwindow/placeholders.h"
#include "mainwindow/promo_display.h"
#include "mainwindow/station_info.h"
#include "mainwindow/status_bar.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "rig/rig_setup.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>

namespace
{

// Shown by EsclavoRehusa(), the shared refusal of commands that a slave station may not run.
const QString kRehusaEsclavo = QStringLiteral("En modo Esclavo no puedes utilizar esto...");

// Shows a window without waiting for it to close, unlike MostrarModal(). A null pointer is passed
// over, so a command does nothing when its window does not exist. raise() matters when the window
// is already open: show() alone would leave it hidden behind the others.
void Mostrar(QWidget *w)
{
    if (!w)
        return;
    w->show();
    w->raise();
}

// The address of a web page about a callsign: the callsign goes into the
// address percent-encoded.
QString PaginaIndicativo(const QString &base, const QString &prefijoRuta, const QString &indicativo)
{
    // Trailing slashes go one by one until none is left, because prefijoRuta brings its own
    // leading slash. A base ending in "//" with the route "/db/" and the callsign "X1X/P" ends in
    // "/db/X1X%2FP": one slash before the route, and the slash of the callsign encoded so that it
    // does not open another path level.
    QString b = base;
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    // toPercentEncoding() gives plain ASCII bytes, so reading them as Latin-1 loses nothing.
    return b + prefijoRuta + QString::fromLatin1(QUrl::toPercentEncoding(indicativo));
}

} // namespace

// Joins the menu entries, buttons and status bar to their handlers. It is meant to run once, after
// the widgets are built: connect() does not drop duplicates by itself, so a second run would make
// each click run its handler twice.
void TForm1::ConectarComandos()
{
    // Two entries may share one handler: GeneraretiquetasdeQSL1 and EtiquetartodoelLibroActual1
    // both run GeneraretiquetasdeQSL1Click. A new menu entry needs its line here, or choosing it
    // does nothing.
    ConectarAcciones({
        {Expedicin1, &TForm1::Expedicin1Click},
        {Estacin1, &TForm1::Estacin1Click},
        {ServiciosExternos1, &TForm1::ServiciosExternos1Click},
        {Correo1, &TForm1::Correo1Click},
        {EstiloNormal1, &TForm1::EstiloNormal1Click},
        {EstiloOscuro1, &TForm1::EstiloOscuro1Click},
        {ImportarADIF2, &TForm1::ImportarADIF2Click},
        {ImpoertarCabrillo1, &TForm1::ImpoertarCabrillo1Click},
        {ExpotarADIF1, &TForm1::ExpotarADIF1Click},
        {Salir1, &TForm1::Salir1Click},
        {ControldeEntidadesDXCC1, &TForm1::ControldeEntidadesDXCC1Click},
        {ControlDivisionesCB1, &TForm1::ControlDivisionesCB1Click},
        {Mostar1, &TForm1::Mostar1Click},
        {Macros1, &TForm1::Macros1Click},
        {Configuracin1, &TForm1::Configuracin1Click},
        {ConfigurarCAT1, &TForm1::catClick},
        {FT8FT41, &TForm1::FT8FT41Click},
        {Control1, &TForm1::Control1Click},
        {Pantalla1, &TForm1::Pantalla1Click},
        {UsarCdigoICAO1, &TForm1::UsarCdigoICAO1Click},
        {UsarCdigoColoquial1, &TForm1::UsarCdigoColoquial1Click},
        {Kartelo1, &TForm1::Kartelo1Click},
        {AbrirEtiquetado1, &TForm1::AbrirEtiquetado1Click},
        {EnviaraColadeImpresin1, &TForm1::EnviaraColadeImpresin1Click},
        {GeneraretiquetasdeQSL1, &TForm1::GeneraretiquetasdeQSL1Click},
        {EtiquetartodoelLibroActual1, &TForm1::GeneraretiquetasdeQSL1Click},
        {LimipiarColadeImpresin1, &TForm1::LimipiarColadeImpresin1Click},
        {DXCLster1, &TForm1::DXCLster1Click},
        {LocatorCalculator1, &TForm1::LocatorCalculator1Click},
        {Acercade1, &TForm1::Acercade1Click},
        {ElOrv1, &TForm1::ElOrv1Click},
        {HamQTHcom1, &TForm1::HamQTHcom1Click},
        {VerenMyeQSL1, &TForm1::VerenMyeQSL1Click},
        {ImprimirQSL1, &TForm1::ImprimirQSL1Click},
        {VerColumnasenelLog1, &TForm1::VerColumnasenelLog1Click},
        {ImprimirLog1, &TForm1::ImprimirLog1Click},
        {PSKRTTY1, &TForm1::PSKRTTY1Click},
        {Etiquetartodoellibroactual2, &TForm1::Etiquetartodoellibroactual2Click},
        {AbrirColadeImpresin1, &TForm1::AbrirColadeImpresin1Click},
        {VerenContactoActual1, &TForm1::VerenContactoActual1Click},
        {N10, &TForm1::N10Click},
        {DescargarcopiadeSeguridaddelServidordelOrv1,
         &TForm1::DescargarcopiadeSeguridaddelServidordelOrv1Click},
        {CrearCopiadeSeguridaddetodo1, &TForm1::CrearCopiadeSeguridaddetodo1Click},
        {RecuperarCopiadeSeguridad1, &TForm1::RecuperarCopiadeSeguridad1Click},
    });

    // The toolbar has a table of its own because its senders are QToolButton and not QAction.
    // SpeedButtonFT8 runs the same handler as the menu entry FT8FT41, so both ways in behave
    // alike.
    const struct {
        QToolButton *boton;
        void (TForm1::*manejador)();
    } botones[] = {
        {SpeedButton2, &TForm1::SpeedButton2Click},   {SpeedButton3, &TForm1::SpeedButton3Click},
        {SpeedButton4, &TForm1::SpeedButton4Click},   {SpeedButton5, &TForm1::SpeedButton5Click},
        {SpeedButton6, &TForm1::SpeedButton6Click},   {SpeedButton7, &TForm1::SpeedButton7Click},
        {SpeedButton8, &TForm1::SpeedButton8Click},   {SpeedButton9, &TForm1::SpeedButton9Click},
        {SpeedButton11, &TForm1::SpeedButton11Click}, {SpeedButton12, &TForm1::SpeedButton12Click},
        {SpeedButtonFT8, &TForm1::FT8FT41Click},
    };
    for (const auto &b : botones)
        connect(b.boton, &QToolButton::clicked, this, b.manejador);

    // aboutToShow comes just before the menu appears, so General1Click has tried to save the open
    // book by the time the operator can pick an entry such as opening or leaving.
    connect(General1, &QMenu::aboutToShow, this, &TForm1::General1Click);
    connect(StatusBar1, &TStatusBar::DobleClic, this, &TForm1::StatusBar1DblClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

// triggered() carries a checked flag that the handlers do not take; Qt drops the extra argument. A
// handler that needs the state of a checkable entry has to ask the action itself.
void TForm1::ConectarAcciones(std::initializer_list<AccionManejador> lista)
{
    for (const AccionManejador &a : lista)
        connect(a.first, &QAction::triggered, this, a.second);
}

// Returns true when the command must stop, and by then the operator has been told why, so a caller
// just returns. The link is asked at each call and nothing is remembered: the same button works
// again once the station is no longer a slave.
bool TForm1::EsclavoRehusa()
{
    if (!Servicios().EsEsclavo())
        return false;
    orv::ShowMessage(kRehusaEsclavo, this);
    return true;
}

// Reads the grid at the moment of the call, so the web commands follow the row selected now. The
// callsign comes as the cell holds it; PaginaIndicativo() does the encoding.
QString TForm1::IndicativoFilaSeleccionada() const
{
    return StringGrid1.Cells(kColDistintivo, StringGrid1.Row());
}

// This window is not among those built at start-up: it is made the first time it is asked for and
// kept afterwards. Registering it makes DestruirVentanasPrograma() delete it with the rest, and
// the lambda sets the global back to null so that no stale pointer stays behind.
void TForm1::MostrarServiciosExternos()
{
    if (!FormServicios) {
        FormServicios = new TFormServicios;
        RegistrarVentanaTardia(FormServicios, [] { FormServicios = nullptr; });
    }
    Mostrar(FormServicios);
}

// ------------------------------------------------------------- "&General"

void TForm1::General1Click()
{
    // The menu opens whatever the save comes to. A failed save is said as
    // every other failed save is (the status line, Orv_error.log and one box
    // for a run of failures, or the box of a book another program took),
    // never as an exception with a stack dump: it is no fault of the program.
    if (ArchivoLogActual.trimmed().isEmpty())
        return;
    // Asked before the save, since a book that another program has taken must not be written from
    // here. The operator gets the notice of the loss and the save is not tried.
    if (LibroPerdidoAqui(ArchivoLogActual)) {
        AvisarLibroPerdido(*this);
        return;
    }
    try {
        GuardarLibroAbierto();
    } catch (const LogFileError &e) {
        // section() from field 1 drops the text up to the first ": " and keeps the rest whole: "A:
        // B: C" becomes "B: C". A message without ": " gives an empty text. The path of the book
        // is passed apart as the first argument.
        AvisarGuardadoFallido(ArchivoLogActual, e.message().section(QStringLiteral(": "), 1));
    } catch (const std::exception &e) {
        AppException(this, e);
    }
}

void TForm1::Expedicin1Click()
{
    // The same test as EsclavoRehusa(), with a text of its own that tells the operator to
    // disconnect from the master first.
    if (Servicios().EsEsclavo()) {
        orv::ShowMessage(QStringLiteral("Antes tienes que desconectarte del Master..."), this);
        return;
    }
    // The open book is handed to a background save before Form19 opens. With no book open there is
    // nothing to save, and the window opens all the same.
    if (!ArchivoLogActual.isEmpty())
        Libro.GuardarEnSegundoPlano();
    MostrarModal(Form19);
}

void TForm1::SpeedButton3Click()
{
    Expedicin1Click();
}

void TForm1::Estacin1Click()
{
    MostrarModal(Form3);
}

void TForm1::SpeedButton4Click()
{
    Estacin1Click();
}

void TForm1::ServiciosExternos1Click()
{
    MostrarServiciosExternos();
}

void TForm1::Correo1Click()
{
    // The reminder comes every time, before the mail window opens, and is information only: it
    // offers no way to cancel.
    orv::ShowMessage(
        QStringLiteral("Antes de enviar una QSL por correo, asegúrate que el corresponsal acepta este "
                       "tipo de confirmación."),
        this);
    MostrarModal(Form55);
}

void TForm1::ImportarADIF2Click()
{
    // Nothing imported could reach the file of a book another program
    // took: refused before anything is read, with the box of the loss.
    if (RechazarSiLibroPerdido(*this))
        return;
    const QString archivo = ElegirArchivoAbrir(this, QStringLiteral("Importar ADIF al log"),
                                               QStringLiteral("Fichero ADIF (*.adi)"));
    // A cancelled file dialog gives an empty path. Leaving here keeps ImportFileName() and the
    // rows of the last import untouched.
    if (archivo.isEmpty())
        return;
    // ImportFileName() and the emptied import window are both ready before Form38 opens; otherwise
    // it would come up with the rows of an earlier import.
    ImportFileName() = archivo;
    Servicios().LimpiarImportacionAdif();
    MostrarModal(Form38);
}

// Follows the steps of ImportarADIF2Click with the Cabrillo window, Form40. ImportFileName() is
// one value shared by both imports, so each one overwrites the path the other left.
void TForm1::ImpoertarCabrillo1Click()
{
    if (RechazarSiLibroPerdido(*this))
        return;
    const QString archivo = ElegirArchivoAbrir(this, QStringLiteral("Importar cabrillo"),
                                               QStringLiteral("Fichero Cabrillo (*.log)"));
    if (archivo.isEmpty())
        return;
    Servicios().LimpiarImportacionCabrillo();
    ImportFileName() = archivo;
    MostrarModal(Form40);
}

void TForm1::ExpotarADIF1Click()
{
    MostrarModal(Form9);
}

// ------------------------------------------------------- Digital modes, FT8

void TForm1::Mostar1Click()
{
    // Goes through the button instead of opening the window itself, so the menu entry obeys the
    // same conditions: a disabled button ignores click(), and SpeedButton5Click asks LogCargado()
    // first. PSKRTTY1Click opens the same window without that question.
    SpeedButton5->click();
}

void TForm1::SpeedButton5Click()
{
    if (LogCargado())
        Mostrar(Form11_64);
}

void TForm1::PSKRTTY1Click()
{
    Mostrar(Form11_64);
}

void TForm1::Macros1Click()
{
    MostrarModal(Form14);
}

void TForm1::Configuracin1Click()
{
    MostrarModal(Form12);
}

void TForm1::SpeedButton6Click()
{
    // The radio set up in "Configurar CAT" is only reached when CAT is also
    // the interface the station keys by; otherwise the operator is told
    // where that choice is made instead of seeing nothing happen.
    if (!Servicios().InterfazEsCat()) {
        orv::ShowMessage(QStringLiteral("El transceptor no se conecta porque la interfaz elegida no es CAT. "
                                        "Elige «CAT» en «Modos Digitales» > «Configuración» (ventana "
                                        "«Transceptor»), pulsa «Aceptar» y vuelve a pulsar este botón."),
                         this);
        return;
    }
    // The panel is shown first and then told to connect. ConectarPanelRig() ticks the panel's
    // connect button and runs its handler, so one press of this toolbar button does both.
    Mostrar(Form13);
    Servicios().ConectarPanelRig();
}

void TForm1::catClick()
{
    // Which radio and where it is plugged in; the rig panel's next
    // connection uses it.
    MostrarConfiguracionRig(this);
}

// FT8FT41Click: ft8_window_host_impl.cpp.

// ------------------------------------------------------------ eQSL, labels

void TForm1::SpeedButton2Click()
{
    // LogCargado() is asked before the slave test, so without a loaded log the slave refusal does
    // not appear.
    if (!LogCargado())
        return;
    if (EsclavoRehusa())
        return;
    MostrarModal(Form26);
}

void TForm1::SpeedButton9Click()
{
    if (EsclavoRehusa())
        return;
    // popup() returns at once and the menu lives on by itself at the mouse position; the entry
    // chosen later runs through its own connection.
    PopupMenu3->popup(QCursor::pos());
}

void TForm1::Etiquetartodoellibroactual2Click()
{
    // Passes through the other action, so it runs whatever that action is connected to
    // (GeneraretiquetasdeQSL1Click) and does nothing while that action is disabled.
    EtiquetartodoelLibroActual1->trigger();
}

void TForm1::AbrirColadeImpresin1Click()
{
    AbrirEtiquetado1->trigger();
}

// Copies the text of Label40 into the label window's own field before showing it. The field is
// looked up by object name under Form28, because this window has an Edit2 as well. If the child is
// renamed the lookup gives null and the window opens with its field unchanged, without an error.
void TForm1::AbrirEtiquetado1Click()
{
    if (Form28)
        if (auto *propio = Form28->findChild<QLineEdit *>(QStringLiteral("Edit2")))
            propio->setText(Label40->text());
    Mostrar(Form28);
}

void TForm1::Kartelo1Click()
{
    Mostrar(Form44);
}

void TForm1::ImprimirQSL1Click()
{
    Mostrar(Form44);
}

void TForm1::ConfigurarKartelo1Click()
{
    Mostrar(Form44);
}

void TForm1::SpeedButton8Click()
{
    PopupMenu2->popup(QCursor::pos());
}

// ------------------------------------------------------------ Log windows

void TForm1::ControldeEntidadesDXCC1Click()
{
    MostrarModal(Form34);
}

void TForm1::ControlDivisionesCB1Click()
{
    MostrarModal(Form35);
}

void TForm1::VerColumnasenelLog1Click()
{
    MostrarModal(Form37);
}

// -------------------------------------------------------------- Promotion

void TForm1::Control1Click()
{
    Mostrar(Form8);
}

void TForm1::Pantalla1Click()
{
    Mostrar(Form7);
}

void TForm1::UsarCdigoICAO1Click()
{
    // Clicking a checkable entry toggles it before triggered arrives, so a second click on the
    // ticked entry would clear it. Setting it to true again keeps the chosen one ticked.
    UsarCdigoICAO1->setChecked(true);
}

void TForm1::UsarCdigoColoquial1Click()
{
    UsarCdigoColoquial1->setChecked(true);
}

// --------------------------------------------------- Services and the web

void TForm1::DXCLster1Click()
{
    Mostrar(Form33);
}

void TForm1::SpeedButton11Click()
{
    DXCLster1Click();
}

void TForm1::LocatorCalculator1Click()
{
    MostrarModal(Form54);
}

void TForm1::Acercade1Click()
{
    MostrarModal(Form16);
}

void TForm1::ElOrv1Click()
{
    AbrirWebDelClub(this);
}

void TForm1::HamQTHcom1Click()
{
    // The "HamQTHWeb" key replaces the built-in address; a missing key or one with blanks only
    // falls back to it.
    QString web = leekey(RutaConfig(), QStringLiteral("HamQTHWeb")).trimmed();
    if (web.isEmpty())
        web = QStringLiteral("https://www.hamqth.com");
    TForm24::Open(PaginaIndicativo(web, QStringLiteral("/"), IndicativoFilaSeleccionada()));
}

// As HamQTHcom1Click, with the key "QRZWeb" and the callsign placed under "/db/".
void TForm1::QRZcom1Click()
{
    QString web = leekey(RutaConfig(), QStringLiteral("QRZWeb")).trimmed();
    if (web.isEmpty())
        web = QStringLiteral("https://www.qrz.com");
    TForm24::Open(PaginaIndicativo(web, QStringLiteral("/db/"), IndicativoFilaSeleccionada()));
}

void TForm1::VerenMyeQSL1Click()
{
    // Unlike the other two pages this one has no built-in address, so an empty setting ends in a
    // message and no page is opened. The callsign is the value of the "call" parameter here, and
    // its encoding keeps a "/" or "&" from altering the address.
    const QString web = leekey(RutaConfig(), QStringLiteral("MyeQSLWeb")).trimmed();
    if (web.isEmpty()) {
        orv::ShowMessage(QStringLiteral("La web de MyeQSL no está configurada."), this);
        return;
    }
    TForm24::Open(PaginaIndicativo(web, QStringLiteral("/qrzinfo.php?call="), IndicativoFilaSeleccionada()));
}

void TForm1::SpeedButton7Click()
{
    MostrarModal(Form42);
}

void TForm1::SpeedButton12Click()
{
    ShowTrayBalloon(MensajeBarraTareas, QStringLiteral("Alerta"),
                    QStringLiteral("Error de conexión con MASTER"), 3, 10000);
}

void TForm1::AccesoOrv1Click()
{
    MostrarModal(Form21);
}

void TForm1::Button4Click()
{
    AccesoOrv1Click();
}

void TForm1::AccesoaMyeQSL1Click()
{
    MostrarModal(Form30);
}

void TForm1::AccesoeQSL1Click()
{
    MostrarServiciosExternosEQSL();
}

void TForm1::AccesoaeQSLcc1Click()
{
    MostrarServiciosExternosEQSL();
}

// ------------------------------------------------------ Log grid and panel

EtiquetasEstadisticas TForm1::EtiquetasDeEstadisticas() const
{
    // Gathers the labels that MostrarEstadisticas() writes to, so that it needs no knowledge of
    // this window. Only pointers are copied; the labels stay the window's own. A label added to
    // the structure has to be set here too.
    EtiquetasEstadisticas e;
    e.Label37 = Label37;
    e.Label34 = Label34;
    e.Label42 = Label42;
    e.Label44 = Label44;
    e.Label46 = Label46;
    e.Label61 = Label61;
    e.Label64 = Label64;
    e.Label65 = Label65;
    e.Label57 = Label57;
    e.Label58 = Label58;
    e.Label59 = Label59;
    return e;
}

void TForm1::Button1Click()
{
    ActualizarEstadisticas();
}

// The figures are worked out again from the whole grid at each call; nothing is kept between
// calls, so they reflect the rows as they stand, saved or not.
void TForm1::ActualizarEstadisticas()
{
    MostrarEstadisticas(EstadisticasLog(StringGrid1), EtiquetasDeEstadisticas());
}

void TForm1::damedatos(const QString &indi, const QString &banda)
{
    // The leading "::" picks the free function; without it the name would mean this two-argument
    // method. The locator comes from the selected row and not from a parameter, so indi and banda
    // should belong to that same row.
    MostrarContactoActual(::damedatos(indi, banda, StringGrid1.Cells(kColLocator, StringGrid1.Row())));
}

void TForm1::MostrarContactoActual(const TContactoActual &c)
{
    // The table pairs each label with the field of the same name. The texts are references into
    // `c`, which holds for the length of this call; the table must not be kept beyond it.
    const struct {
        QLabel *label;
        const QString &texto;
    } campos[] = {{Label1, c.Label1}, {Label2, c.Label2},   {Label3, c.Label3},   {Label4, c.Label4},
                  {Label5, c.Label5}, {Label22, c.Label22}, {Label28, c.Label28}, {Label6, c.Label6},
                  {Label7, c.Label7}, {Label8, c.Label8},   {Label24, c.Label24}, {Label26, c.Label26}};
    for (const auto &f : campos)
        f.label->setText(f.texto);
}

void TForm1::VerenContactoActual1Click()
{
    // Callsign and band are read with one row number, and damedatos() then takes the locator from
    // the selected row, which is still this one.
    const int fila = StringGrid1.Row();
    damedatos(StringGrid1.Cells(kColDistintivo, fila), StringGrid1.Cells(kColBanda, fila));
}
