#include "logbooks/open_log_book.h"

#include "logcore/band_plan.h"
#include "logcore/book_lock.h"
#include "logcore/callsign_check.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "logcore/unsaved_changes.h"

#include "logbooks/log_book_host.h"
#include "logbooks/log_book_window.h"
#include "logbooks/log_header.h"
#include "logbooks/log_header_station.h"
#include "logbooks/log_paths.h"
#include "logbooks/settings_dialog.h"
#include "logcore/app_info.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

namespace
{

// The open lets queued work (socket events, timers) run at the same points
// as always, but no click or key of the operator can start another command
// in the middle of it.
void ProcesarMensajes()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool Falla(QString *error, const QString &why)
{
    TrazaError(QStringLiteral("Abrir log: ") + why);
    if (error)
        *error = why;
    return false;
}

QStringList Operadores(const TForm4 &form)
{
    QStringList out;
    for (int i = 0; i < form.ListBox1->count(); ++i)
        out << form.ListBox1->item(i)->text();
    return out;
}

// A header that names no station: the operator is warned and, when the
// station information holds a callsign, asked whether to rebuild the header
// around it. Accepted, the rebuilt header replaces the file (in one step)
// and *lines; refused, the log book opens as it is and the add refuses to
// log under the placeholder. False with *error only when the rebuilt header
// could not be written.
bool OfrecerReconstruccion(const QString &rutaCabecera, const QStringList &leidas, QStringList *lines,
                           QString *error)
{
    const QString nombre = QFileInfo(rutaCabecera).completeBaseName();
    const QString indicativo = IndicativoEstacion().toUpper();
    TrazaError(QStringLiteral("Abrir log: la cabecera de %1 no tiene indicativo de estación").arg(nombre));
    const QString aviso =
        QStringLiteral("La cabecera del log %1 está vacía o dañada: no tiene el indicativo de la estación.")
            .arg(nombre);
    if (indicativo.isEmpty() || EsIndicativoProvisional(indicativo)) {
        orv::ShowWarning(aviso +
                         QStringLiteral("\nEscribe tu indicativo en «Información de la Estación» y vuelve "
                                        "a abrir el log para reconstruirla. Mientras tanto se abre tal "
                                        "como está, y no se anota ningún contacto con el indicativo "
                                        "provisional %1.")
                             .arg(IndicativoProvisional()));
        return true;
    }
    if (!orv::AskYesNo(aviso + QStringLiteral("\n¿Quieres reconstruirla con el indicativo %1 de «Información "
                                              "de la Estación»? Si no, el log se abre tal como está, y no se "
                                              "anota ningún contacto con el indicativo provisional %2.")
                                   .arg(indicativo, IndicativoProvisional()),
                       nullptr, true))
        return true;
    const QStringList nuevas = ReconstruirCabecera(leidas, nombre, indicativo);
    QString err;
    if (!EscribirCabecera(rutaCabecera, nuevas, &err)) {
        if (error)
            *error = QStringLiteral("No se puede guardar la cabecera reconstruida: ") + err;
        return false;
    }
    *lines = nuevas;
    return true;
}

} // namespace

int CalcularProgresivo(const QStringList &numerales)
{
    int next = int(numerales.size()) + 1;
    for (const QString &cell : numerales) {
        bool ok = false;
        const int n = cell.trimmed().toInt(&ok);
        if (ok && n == next)
            ++next;
    }
    return next;
}

QString TituloConLibro(const QString &rutaContactos)
{
    return NombreAplicacion() + GetAppVersion() + QStringLiteral(" (Beta) Pendral [") +
           QFileInfo(rutaContactos).fileName().chopped(4) + QStringLiteral("]");
}

void IniciarApiSiProcede(LogBookHost &host, const QString &qsoExterno)
{
    if (qsoExterno != QLatin1String("TRUE"))
        return;
    QString err;
    if (host.ActivarApi(&err)) {
        host.SetPanelEstado(5, QStringLiteral("API: ON"));
        host.SetMenuMarcado(MenuLibro::PermitirApi, true);
        host.MensajeTray(
            Form19 ? Form19->TrayIcon1 : nullptr, QStringLiteral("OrvDesktop (conexiones)"),
            QStringLiteral("API activado, ahora puede recibir datos desde un software externo..."));
        if (Form19)
            Form19->Timer1->start();
        return;
    }
    TrazaError(QStringLiteral("API: ") + err);
    orv::ShowWarning(QStringLiteral("No se puede activar el sistema API para interactuar con otros programas "
                                    "(JTDX, WSJTD, etc...). Compruebe que el firewall no este bloqueando el "
                                    "OrvDestop."));
    host.DesactivarApi();
    host.SetPanelEstado(5, QStringLiteral("API: OFF"));
    host.SetMenuMarcado(MenuLibro::PermitirApi, false);
}

namespace
{

// Every change asked of the book is in its file: the saves under way are
// given a moment to end first.
bool LibroAlDiaEnDisco(const QString &rutaLbk)
{
    EsperarGuardadosPendientes(2000);
    return GuardadoEnDisco(rutaLbk) >= GuardadoPedido(rutaLbk);
}

} // namespace

bool AbrirLibro(LogBookHost &host, const QString &rutaCabecera, const OpcionesApertura &opciones,
                QString *error)
{
    if (!Form4)
        return Falla(error, QStringLiteral("la ventana de configuración del log no existe."));

    // Everything is read and checked before anything changes.
    const QString qsoExterno = leekey(QString(), QStringLiteral("QSOExterno"));
    QStringList lines;
    QString err;
    const QString ficheroCabecera = QFileInfo(rutaCabecera).fileName();
    if (!LeerCabecera(rutaCabecera, &lines, &err))
        return Falla(error, err);
    // A header that is no text (a binary or overwritten file) holds nothing
    // to keep: the log-book window treats it as an empty one and offers the
    // same rebuild; the other readers refuse it. Its bytes are never shown.
    if (CabeceraDanada(lines)) {
        if (!opciones.actualizarAntigua)
            return Falla(error, ficheroCabecera + QStringLiteral(": la cabecera está dañada (no es texto)."));
        TrazaError(QStringLiteral("Abrir log: la cabecera %1 está dañada; se trata como vacía")
                       .arg(ficheroCabecera));
        lines.clear();
    }
    const QStringList leidas = lines;
    if (opciones.actualizarAntigua && lines.size() < kLineasCabeceraActual)
        ActualizarCabecera(lines, QFileInfo(rutaCabecera).completeBaseName(), false);
    AjustesCabecera a;
    const auto cuenta = opciones.cuentaEstricta ? CuentaOperadores::Estricta : CuentaOperadores::Tolerante;
    // Each refusal names the file at fault: the header or the contact file.
    if (!InterpretarCabecera(lines, cuenta, &a, &err))
        return Falla(error, ficheroCabecera + QStringLiteral(": ") + err);
    const QString rutaLbk = BuscarEnLogs(QFileInfo(RutaContactosDe(rutaCabecera)).fileName());
    // A book another program holds is neither read nor written here: this
    // program's saves would erase what the other one adds. Nor is one that
    // no lock can guard. The hold taken now is given back when the open is
    // refused further on.
    // The book open here that another program took, opened again: reading
    // its file replaces this grid, so what the grid holds and the file
    // lacks is named first, and stays unless the operator lets it go.
    // So is the book open here whose saves fail (a full disk): what it
    // lacks is in the grid alone.
    const bool mismoLibro =
        !host.ArchivoLogActual().isEmpty() && QFileInfo(host.ArchivoLogActual()) == QFileInfo(rutaLbk);
    if (mismoLibro && (LibroPerdidoAqui(rutaLbk) || !LibroAlDiaEnDisco(rutaLbk))) {
        if (const QStringList cambios = host.CambiosSinFichero(); !cambios.isEmpty()) {
            orv::DialogRequest pregunta;
            pregunta.kind = orv::DialogKind::Warning;
            pregunta.text =
                QStringLiteral(
                    "Al volver a abrir el log %1 se lee su fichero, y estos cambios de aquí, que no "
                    "están en él, se pierden:\n%2\n\nPara conservarlos, contesta No, exporta el "
                    "log (General > Exportar Log), vuelve a abrirlo e importa ese fichero.\n"
                    "¿Abrirlo de todos modos?")
                    .arg(QFileInfo(rutaLbk).completeBaseName(), ListaCambios(cambios));
            pregunta.buttons = orv::BtnYes | orv::BtnNo;
            pregunta.defaultButton = orv::BtnNo;
            if (orv::AskDialog(pregunta) != orv::BtnYes)
                return Falla(error,
                             QStringLiteral("no se ha vuelto a abrir: sus cambios de aquí que no están "
                                            "en el fichero siguen en la rejilla."));
        }
    } else if (const QString actual = host.ArchivoLogActual();
               !mismoLibro && !actual.trimmed().isEmpty() &&
               (LibroPerdidoAqui(actual) || !LibroAlDiaEnDisco(actual))) {
        // Opening another book empties the grid: what the open one holds
        // and its file lacks (a deletion or a contact whose save failed on
        // a full disk) would go unsaid, so the operator is asked first, as
        // the exit asks.
        if (const QStringList cambios = host.CambiosSinFichero(); !cambios.isEmpty()) {
            orv::DialogRequest pregunta;
            pregunta.kind = orv::DialogKind::Warning;
            pregunta.text = QStringLiteral("Estos cambios del log %1 no están en su fichero:\n%2\n\nSi abres "
                                           "otro log ahora se perderán. Para conservarlos, contesta No y "
                                           "espera a que se guarde (o libera espacio en el disco).\n"
                                           "¿Abrir el log %3 de todos modos?")
                                .arg(QFileInfo(actual).completeBaseName(), ListaCambios(cambios),
                                     QFileInfo(rutaLbk).completeBaseName());
            pregunta.buttons = orv::BtnYes | orv::BtnNo;
            pregunta.defaultButton = orv::BtnNo;
            if (orv::AskDialog(pregunta) != orv::BtnYes)
                return Falla(error, QStringLiteral("no se ha abierto: los cambios del log %1 que no están en "
                                                   "su fichero siguen en la rejilla.")
                                        .arg(QFileInfo(actual).completeBaseName()));
        }
    }
    RetencionProvisional retencion(rutaLbk);
    if (!retencion.Tomar(&err))
        return Falla(error, err);
    if (!host.LeerContactos(rutaLbk, &err))
        return Falla(error, QFileInfo(rutaLbk).fileName() + QStringLiteral(": ") + err);
    // The log-book window, the one reader that upgrades old headers, also
    // warns about a header that names no station (the upgrade would give
    // it the placeholder) and offers to rebuild it.
    if (opciones.actualizarAntigua && CabeceraSinEstacion(lines)) {
        if (!OfrecerReconstruccion(rutaCabecera, leidas, &lines, &err))
            return Falla(error, err);
        if (!InterpretarCabecera(lines, cuenta, &a, &err))
            return Falla(error, ficheroCabecera + QStringLiteral(": ") + err);
    }

    // The settings dialog holds the header from now on.
    Form4->AplicarCabecera(lines, a, rutaCabecera);

    CamposLibro campos = host.Campos();
    campos.intercambio = a.intercambio;
    host.SetIntercambioActivo(!a.intercambio.isEmpty());
    if (a.esConcurso) {
        host.SetPanelConcurso(true);
        host.SetMenuActivo(MenuLibro::RecalcularPuntos, true);
        TomarValoresConcurso(campos, a.valores);
        TablaPuntos tabla = host.TablaConcurso();
        CargarTablaPuntos(lines, tabla);
        host.SetTablaConcurso(tabla);
        host.SetTextoPuntos(QStringLiteral("PUNTOS: 000"));
    } else {
        host.SetPanelConcurso(false);
        host.SetMenuActivo(MenuLibro::RecalcularPuntos, false);
    }
    host.SetCampos(campos);
    if (a.esConcurso)
        ProcesarMensajes();

    host.SetListaBandas(a.bandas, a.bandaSeleccionada);
    ProcesarMensajes();
    host.SetListaModos(ModosEstandar(), kModoEstandarInicial);
    ProcesarMensajes();

    host.SetPanelEntradaActivo(true);
    host.SetEtiquetasLibro(a.nombre, a.indicativo, QStringLiteral("DME: ") + a.dme);
    host.SetOperadores(Operadores(*Form4));

    // The path and the grid change together, with nothing run in between,
    // so no save can write one log book's contacts into the other's file.
    // The hold follows the open book: the host moves it with the path.
    retencion.Conservar();
    host.SetArchivoLogActual(rutaLbk);
    host.BorraLog();
    host.InstalarContactos();

    host.ActualizarEstadisticas();
    for (MenuLibro m : {MenuLibro::ProcesarLog, MenuLibro::ModosDigitales, MenuLibro::PromocionRadio})
        host.SetMenuActivo(m, true);
    host.SetTitulo(TituloConLibro(rutaLbk));
    host.SetMenuActivo(MenuLibro::PermitirApi, true);
    host.SetMenuActivo(MenuLibro::Sincronizar, true);
    IniciarApiSiProcede(host, qsoExterno);

    RefrescarTrasApertura(host, lines, a.esConcurso);
    if (opciones.terminarEnlace)
        host.TerminarEnlace();
    return true;
}

void RefrescarTrasApertura(LogBookHost &host, const QStringList &cabecera, bool concurso)
{
    const int rows = host.FilasLog();
    const int last = rows - 2; // the last contact row, when there is one
    if (rows > 2) {
        host.SetModoActual(host.CeldaLog(kColModo, last));
        host.SetBandaActual(host.CeldaLog(kColBanda, last));
        host.dameconfirmados();
    }
    host.SetOrdenActivo(rows >= 4);

    CamposLibro campos = host.Campos();
    QStringList numerales;
    for (int r = 1; r <= last; ++r)
        numerales << host.CeldaLog(kColNumeral, r);
    campos.progresivo = CalcularProgresivo(numerales);

    if (!host.RigConectado()) {
        const QString mhz = FrecuenciaPorDefectoDeBanda(host.BandaActual());
        if (!mhz.isEmpty())
            host.SetFrecuencia(mhz);
    }

    // Old contact files carry the frequency title in the first contact row.
    if (host.CeldaLog(kColFrecuencia, 1) == QLatin1String("Frecuencia"))
        host.SetCeldaLog(kColFrecuencia, 1, QString());
    if (rows > 0 && host.CeldaLog(kColFrecuencia, 0).isEmpty())
        host.SetCeldaLog(kColFrecuencia, 0, QStringLiteral("Frecuencia"));

    campos.fc = LineaCab::Factor < cabecera.size() ? LeerFactor(cabecera[LineaCab::Factor]) : 0.0;
    host.SetCampos(campos);

    TablaPuntos tabla = host.TablaConcurso();
    OrdenarTablaPuntos(tabla);
    host.SetTablaConcurso(tabla);
    ProcesarMensajes();
    host.SetMenuActivo(MenuLibro::Master, true);

    if (concurso)
        host.RecalcularConcursoDesdeLog();

    if (rows < 3) {
        // The entry row; a damaged file may have left no row to select.
        if (rows == 2)
            host.SeleccionarFila(1);
    } else {
        host.SeleccionarFila(last);
        host.SetFrecuencia(QString(host.CeldaLog(kColFrecuencia, last)).remove(QLatin1Char(',')).left(8));
        host.SetModoActual(host.CeldaLog(kColModo, last));
    }
    // Both reports take the default of the mode the log book goes on with,
    // as choosing that mode does.
    host.PonerInformesDeModo();

    if (host.OperadorActual().isEmpty() && last >= 0) {
        const QString op = host.CeldaLog(kColOperador, last);
        host.SetOperadorActual(op.toUpper() == QLatin1String("OPERADOR") ? QString() : op);
    }
    // The selection above showed the last contact in "Contacto Actual"; a
    // callsign the operator had typed keeps the panel.
    host.ContactoActualDelIndicativo();
    host.EnfocarIndicativo();
}

QString TextoLibroNoAbierto(const QString &nombre, const QString &motivo)
{
    return QStringLiteral("No se puede abrir el log %1:\n%2").arg(nombre, motivo);
}

bool AbreLog(const QString &log, QString *error)
{
    LogBookHost *host = Anfitrion();
    if (!host || !Form4)
        return Falla(error, QStringLiteral("la ventana principal no está preparada."));
    if (log.isEmpty()) {
        RefrescarTrasApertura(*host, Form4->Memo1, Form4->habi == 1);
        return true;
    }
    QString invalido;
    if (!NombreLogValido(log, &invalido))
        return Falla(error, invalido);
    return AbrirLibro(*host, BuscarEnLogs(log + QStringLiteral(".lbh")), OpcionesApertura{}, error);
}
