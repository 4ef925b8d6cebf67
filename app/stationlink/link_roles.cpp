/*
 * Moves the station between master, slave and off, and keeps the link going while it has a role.
 * The menu clicks change the role marks and open or close the sockets; socket events and received
 * messages then update the link, the liveness state and the trust in the current master. The sync
 * timer acts on that shared state: it sends the outbox, reconnects, closes silent peers and steps
 * the resync. Liveness changes reach the outbox through PublicarVida, and Reintentable decides
 * whether a lost master means a retry or the end of the slave role.
 */
#include "stationlink/link_roles.h"

#include "platform/clock.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_message.h"
#include "stationlink/master_probe.h"
#include "stationlink/sync_link.h"

#include <QFileInfo>

#include <utility>

namespace
{

const QString kAviso = QStringLiteral("Aviso");

QString SiNo(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// The PONG handling's view of the station.
class TVidaRoles : public TAnfitrionVida
{
  public:
    // ProcesarPong builds one of these for each PONG it accepts, so the references and the
    // callback have to hold just for that call.
    TVidaRoles(TRolesEnlace &r, TEnlaceSincro &e, TSocketsRol &s, TAnfitrionRoles &ui,
               std::function<void()> salir)
        : r_(r), e_(e), s_(s), ui_(ui), salir_(std::move(salir))
    {
    }
    qint64 AhoraMs() override { return TDespachoEnlace::AhoraMs(); }
    QString FirmaLocal() override { return r_.FirmaLog(); }
    bool LogAbierto() override { return !ui_.ArchivoLogActual().trimmed().isEmpty(); }
    QString NombreLogRemoto() override { return e_.NombreLogRemoto(); }
    QString DireccionMaestro() override { return s_.DireccionCliente(); }
    int PendientesBuzon() override { return int(e_.Cola().size()); }
    void AvisoModal(const QString &texto) override { r_.AvisoOperador(texto, 2); }
    void SalirDeEsclavo() override { salir_(); }
    void MaestroDeOtroLibro() override { r_.OtroLibro(); }
    // Writes the name under RemoteLog, the setting a slave set up by hand may lack, so that the
    // choice of its master's book is kept.
    void FijarLibro(const QString &log) override
    {
        grabakeyAparte(QStringLiteral("RemoteLog"), log);
        ::TrazaQSO(QStringLiteral("ROL"), QStringLiteral("-"),
                   QStringLiteral("el esclavo se queda con el log de su maestro: ") + log);
    }
    // Reports the name and nothing more: neither the setting nor the role is changed here.
    void NombreLogRechazado(const QString &nombre) override
    {
        const QString texto = QStringLiteral("el maestro ") + s_.DireccionCliente().trimmed() +
                              QStringLiteral(" nombra su log \"") + nombre +
                              QStringLiteral("\", que no es un nombre de log valido: no se usa");
        ::TrazaSincro(texto);
        ui_.SalidaError(texto);
    }
    void PanelEstado(const QString &texto) override { ui_.Panel(4, texto); }
    void AvisoBandeja(const QString &texto) override
    {
        if (!ui_.Cerrando())
            ui_.Bandeja(kAviso, texto, 1);
    }
    void AnotarPeer(const QString &direccion) override { r_.AnotarPeer(direccion); }
    void TrazaSincro(const QString &texto) override { ::TrazaSincro(texto); }
    void TrazaQSO(const QString &categoria, const QString &texto) override
    {
        ::TrazaQSO(categoria, QStringLiteral("-"), texto);
    }

  private:
    TRolesEnlace &r_;
    TEnlaceSincro &e_;
    TSocketsRol &s_;
    TAnfitrionRoles &ui_;
    std::function<void()> salir_;
};

} // namespace

TRolesEnlace::TRolesEnlace(TEnlaceSincro &enlace, TDespachoEnlace &despacho, TSocketsRol &sockets,
                           TAnfitrionRoles &ui)
    : enlace_(enlace), despacho_(despacho), sockets_(sockets), ui_(ui)
{
    // The filter holds back the slaves that have not identified themselves, but just while
    // estricto_ is set. It reads the flag at each call, so a later change of mode takes effect
    // without installing the filter again.
    enlace_.SetFiltroEsclavos([this](TConexionEnlace *c) { return !estricto_ || despacho_.Identificado(c); });
}

TRolesEnlace::~TRolesEnlace()
{
    // The filter captures this object, while the link is held by reference and may live longer;
    // left in place it would be called on a destroyed object.
    enlace_.SetFiltroEsclavos({});
}

QString TRolesEnlace::Ajuste(const char *nombre)
{
    return leekey(QString(), QLatin1String(nombre)).trimmed();
}

QString TRolesEnlace::NombreRol() const
{
    return enlace_.NombreRolSincro();
}

void TRolesEnlace::Rol(const QString &texto)
{
    TrazaQSO(QStringLiteral("ROL"), QStringLiteral("-"), texto);
}

void TRolesEnlace::AvisoOperador(const QString &texto, int tipo)
{
    // A slave started by option also gets the text on the error output, on one line and even while
    // the program closes. The message box is left out during closing.
    if (esclavoPorOpcion_)
        ui_.SalidaError(QString(texto).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    if (!ui_.Cerrando())
        ui_.Mensaje(texto, tipo);
}

void TRolesEnlace::AvisoBandeja(const QString &titulo, const QString &texto, int tipo)
{
    if (!ui_.Cerrando())
        ui_.Bandeja(titulo, texto, tipo);
}

bool TRolesEnlace::EsEsclavo() const
{
    // Asks the sockets, not the role mark: a slave that waits for its next attempt is marked as
    // slave but gives false here.
    return sockets_.ClienteActivo() && sockets_.ClienteConectado();
}

// The outbox sends a slave's messages only while its master has the right
// log book open: the liveness state is the one truth, the link reads it.
void TRolesEnlace::PublicarVida()
{
    // The copy goes one way. A value set directly in these link fields is overwritten by the next
    // call, so changes belong in vida.
    enlace_.FSincroLogValido = vida.FSincroLogValido;
    enlace_.FSincroPendienteResync = vida.FSincroPendienteResync;
    enlace_.FLogMaestro = vida.FLogMaestro;
}

// ------------------------------------------------------------- reconnection

bool TRolesEnlace::Reintentable() const
{
    // A slave mark alone is not enough. FSincroConectado stays set after a loss, so a slave that
    // was connected once goes on trying; one started by option or waiting for the secret does so
    // from the start. A slave set up in the dialog whose first connection fails is not retried,
    // and the error handler turns it off.
    return M(TMarcaRol::Esclavo) && (enlace_.FSincroConectado || esclavoPorOpcion_ || esperaSecreto_);
}

void TRolesEnlace::ArmarReintento()
{
    if (!Reintentable())
        return;
    // Zero means that no search is running. The time is stamped at the first failure and kept
    // through later ones, so that it measures the whole search and not the last attempt.
    if (sinMaestroDesde_ == 0)
        sinMaestroDesde_ = TDespachoEnlace::AhoraMs();
    // Armar would refuse a second arming as well; the early return also keeps the trace from
    // repeating.
    if (enlace_.FReintento.Armado())
        return;
    enlace_.FReintento.Armar(orv::TickMs());
    TrazaSincro(QStringLiteral("Armo reintento de conexion"));
}

void TRolesEnlace::IntentarReconexion()
{
    // One attempt at a time: while a connection is being made or the client socket is active, the
    // back-off does not move on.
    if (!M(TMarcaRol::Esclavo) || enlace_.FSincroConectando || sockets_.ClienteActivo())
        return;
    // Returns before Intentar is called, so the wait for the secret uses up no back-off level and
    // no candidate.
    if (ilegible_) {
        // No master is looked for without the secret to tell it by.
        ui_.Panel(4, QStringLiteral("No se puede leer el secreto del club: enlace cerrado"));
        return;
    }
    const QStringList candidatos = CandidatosMaestro();
    const TReintentoEnlace::TIntento r = enlace_.FReintento.Intentar(orv::TickMs(), candidatos);
    if (!r.toca)
        return;
    // Looking for so long without finding a master: the LAN may have split
    // (the station promoted is one this slave never learnt). Said once.
    const bool sinMaestro =
        sinMaestroDesde_ != 0 && TDespachoEnlace::AhoraMs() - sinMaestroDesde_ > kSinMaestroAvisoMs;
    // The notice is given once per search. ClientSocket1Connect clears the flag, and so does a new
    // click on the slave entry, after which a later loss can be reported again.
    if (sinMaestro && !avisadoSinMaestro_) {
        avisadoSinMaestro_ = true;
        const QString donde = candidatos.isEmpty() ? QStringLiteral("ninguna dirección conocida")
                                                   : candidatos.join(QStringLiteral(", "));
        const QString texto =
            QStringLiteral("ningún maestro responde desde hace %1 s (probado: %2); el esclavo "
                           "sigue buscando")
                .arg(kSinMaestroAvisoMs / 1000)
                .arg(donde);
        Rol(texto);
        TrazaSincro(texto);
        ui_.SalidaError(texto);
        AvisoBandeja(kAviso,
                     QStringLiteral("Ningún maestro responde (probado: ") + donde +
                         QStringLiteral("). El esclavo sigue buscando."),
                     2);
    }
    const QString estado =
        sinMaestro ? QStringLiteral("Ningún maestro responde. ") : QStringLiteral("Master no responde. ");
    // An attempt was due but had nowhere to go. The level has risen all the same, so the empty
    // list is asked again at growing intervals.
    if (r.direccion.isEmpty()) {
        TrazaSincro(QStringLiteral("Reintento sin candidatos: no hay maestro ni companeros conocidos"));
        if (sinMaestro)
            ui_.Panel(4, estado + QStringLiteral("Sin direcciones donde buscarlo"));
        return;
    }
    ui_.Panel(4, estado + QStringLiteral("Reintentando ") + r.direccion);
    TrazaSincro(QStringLiteral("Reintento ") + QString::number(r.nivel) + QStringLiteral(" -> ") +
                r.direccion);
    // Raised before the socket is opened, so that an event that arrives during the call finds it
    // set. If the call fails it is lowered at once; otherwise the connect, disconnect or error
    // handler lowers it.
    enlace_.FSincroConectando = true;
    if (!sockets_.ActivarCliente(r.direccion))
        enlace_.FSincroConectando = false;
}

// -------------------------------------------------------------------- menu

void TRolesEnlace::EnviarMasterOff(const QString &motivo)
{
    // The message travels over the server's connections, so callers have to send it before
    // DesactivarServidor; afterwards this does nothing.
    if (!sockets_.ServidorActivo())
        return;
    QString traza;
    ::EnviarMasterOff(sockets_, ContarEsclavosActivos(nullptr), motivo, &traza);
    if (!traza.isEmpty())
        Rol(traza);
}

void TRolesEnlace::CerrarCliente()
{
    sockets_.DesactivarCliente();
}

void TRolesEnlace::Esclavo1Click()
{
    // The request by option counts for one click. Taking it out of pedidoPorOpcion_ makes a later
    // click from the menu an ordinary one, with the dialog's rules and no text on the error
    // output.
    esclavoPorOpcion_ = std::exchange(pedidoPorOpcion_, false);
    avisadoPorOpcion_ = false;
    esperaSecreto_ = false;
    sinMaestroDesde_ = 0;
    avisadoSinMaestro_ = false;
    if (!M(TMarcaRol::Esclavo)) {
        // The click took the mark away: off, without MASTER_OFF.
        Poner(TMarcaRol::Master, false);
        ui_.PararServidorArchivos();
        // The marks go down before the client is closed: a disconnect event handled after that
        // finds Reintentable false and arms no new attempt.
        Poner(TMarcaRol::Esclavo, false);
        Poner(TMarcaRol::Sincronizar, false);
        Poner(TMarcaRol::Desactivado, true);
        enlace_.FReintento.Desarmar();
        enlace_.FSincroConectado = false;
        enlace_.FSincroConectando = false;
        CerrarCliente();
        sockets_.DesactivarServidor();
        ui_.Panel(9, QString());
        ui_.SetImportacionHabilitada(true);
        Rol(QStringLiteral("Esclavo OFF | rol=") + NombreRol());
        return;
    }

    ui_.CursorEspera(true);
    FAvisoSincroConectado = false;
    FAvisoErrorConexion = false;
    // First of the steps that end the master role, while the slaves' connections are still open to
    // carry the message.
    EnviarMasterOff(QStringLiteral("cambio a esclavo"));
    Poner(TMarcaRol::Master, false);
    sockets_.DesactivarServidor();
    ui_.PararServidorArchivos();
    Poner(TMarcaRol::Esclavo, false);
    Poner(TMarcaRol::Sincronizar, false);
    Poner(TMarcaRol::Desactivado, true);
    // The old link is taken down in full before the operator is asked, so the dialog runs with the
    // station off and without an attempt armed for the former master.
    enlace_.FReintento.Reiniciar();
    enlace_.FSincroConectado = false;
    enlace_.FSincroConectando = false;
    CerrarCliente();
    ui_.Panel(4, QString());
    ui_.Panel(9, QString());
    ui_.SetImportacionHabilitada(true);

    QString direccion, log;
    // The station is already off here, so cancelling has no role to undo; it restores the cursor
    // and says why nothing is connected.
    if (!ui_.PedirMaestro(&direccion, &log)) {
        Poner(TMarcaRol::Desactivado, true);
        ui_.CursorEspera(false);
        ui_.Panel(4, QStringLiteral("Conexion cancelada"));
        if (esclavoPorOpcion_)
            ui_.SalidaError(QStringLiteral("no se puede ser esclavo: config.ini no tiene MasterIP (la IP del "
                                           "maestro); el enlace queda desactivado"));
        return;
    }
    direccion = direccion.trimmed();
    enlace_.remoteName = log.trimmed();
    // "--" stands for no name at all and is treated like an empty field.
    if (enlace_.remoteName == QLatin1String("--"))
        enlace_.remoteName.clear();
    // A slave set up by hand (MasterIP without RemoteLog, as an old master
    // made one) names no log book: it shares whichever its master has open.
    // Only the operator's dialog asks for the name.
    if (enlace_.remoteName.isEmpty() && !esclavoPorOpcion_) {
        ui_.Mensaje(QStringLiteral("Indica el nombre del log que tiene abierto el master."), 1);
        Poner(TMarcaRol::Desactivado, true);
        ui_.CursorEspera(false);
        ui_.SetImportacionHabilitada(true);
        return;
    }

    Poner(TMarcaRol::Master, false);
    sockets_.DesactivarServidor();
    ui_.PararServidorArchivos();
    Poner(TMarcaRol::Desactivado, false);
    Poner(TMarcaRol::Esclavo, true);
    Poner(TMarcaRol::Sincronizar, true);
    sockets_.EscucharAnuncios(true);
    RevisarClave();
    maestroConfigurado_ = direccion;
    vida.FAvisoLogIncorrecto = false;
    vida.FLogMasterAvisado.clear();
    ui_.SetImportacionHabilitada(false);
    ui_.Panel(9, QStringLiteral("IP: ") + ui_.LocalIPAddress());

    enlace_.FSincroConectado = false;
    enlace_.FReintento.Reiniciar();
    // A new slave owes a resync from the start. SincroTimer carries it out once the connection is
    // up, the book is confirmed and the outbox is empty.
    vida.FSincroPendienteResync = true;
    PublicarVida();
    if (ilegible_) {
        // The role stays and waits: it connects once the secret is read.
        esperaSecreto_ = true;
        ArmarReintento();
    } else {
        enlace_.FSincroConectando = true;
        // A false result is passed to the handler of socket errors, so both kinds of failure end
        // alike: a slave started by option keeps trying, one from the dialog goes back to off with
        // a message.
        if (!sockets_.ActivarCliente(direccion)) {
            enlace_.FSincroConectando = false;
            // Not even an attempt: as a refused first connection.
            ClientSocket1Error(QStringLiteral("dirección no válida"));
        }
    }
    ui_.CursorEspera(false);
    Rol(QStringLiteral("Esclavo ON -> ") + direccion + QStringLiteral(" | log=") +
        (enlace_.NombreLogRemoto().isEmpty() ? QStringLiteral("(el del maestro)")
                                             : enlace_.NombreLogRemoto()) +
        QStringLiteral(" | rol=") + NombreRol());
}

void TRolesEnlace::Desactivado1Click()
{
    // The whole shutdown depends on the mark being set already. Code that calls this method to
    // switch off, as ProcesarPong and TerminarPorCambioDeLog do, has to set Desactivado first or
    // the sockets stay open.
    if (M(TMarcaRol::Desactivado)) {
        EnviarMasterOff(QStringLiteral("desactivado"));
        enlace_.FReintento.Desarmar();
        enlace_.FSincroConectado = false;
        ui_.PararServidorArchivos();
        Poner(TMarcaRol::Master, false);
        Poner(TMarcaRol::Esclavo, false);
        Poner(TMarcaRol::Sincronizar, false);
        sockets_.DesactivarServidor();
        CerrarCliente();
        ui_.SetReenumerarHabilitado(true);
        ui_.Panel(4, QString());
        ui_.Panel(9, QString());
        ui_.SetImportacionHabilitada(true);
    }
    // A click that took the mark away puts it back: choosing off while off leaves the station off.
    Poner(TMarcaRol::Desactivado, true);
}

void TRolesEnlace::TerminarPorCambioDeLog()
{
    // The slaves share the log book this master is leaving: they are told
    // to leave the link rather than go on with a master of another book.
    if (M(TMarcaRol::Master) && sockets_.ServidorActivo() && sockets_.ConexionesServidor() > 0) {
        const QByteArray datos = TextoACable(QString::fromLatin1(kMensajeDesconectar));
        int enviados = 0;
        for (int i = 0; i < sockets_.ConexionesServidor(); ++i)
            if (TConexionEnlace *c = sockets_.ConexionServidor(i)) {
                QString error;
                // A failed write just lowers the count in the trace; the connection is closed
                // anyway by the shutdown below.
                enviados += c->Escribir(datos, &error) ? 1 : 0;
            }
        Rol(QStringLiteral("DESCONECTAR enviado a %1 esclavo(s): se abre otro log").arg(enviados));
    }
    Poner(TMarcaRol::Master, false);
    Poner(TMarcaRol::Esclavo, false);
    // Set before the call because Desactivado1Click shuts down only with this mark. The server is
    // still open at that point, so EnviarMasterOff runs there after the DESCONECTAR messages.
    Poner(TMarcaRol::Desactivado, true);
    Desactivado1Click();
}

// Ends the slave side and leaves the server alone. The marks are cleared before CerrarCliente so
// that the disconnect is not taken for a lost master and retried.
void TRolesEnlace::DejarEnlace()
{
    Poner(TMarcaRol::Esclavo, false);
    Poner(TMarcaRol::Sincronizar, false);
    Poner(TMarcaRol::Master, false);
    Poner(TMarcaRol::Desactivado, true);
    enlace_.FSincroConectado = false;
    enlace_.FReintento.Desarmar();
    CerrarCliente();
    ui_.SetItemsEsclavo(true);
    if (esclavoPorOpcion_)
        ui_.SalidaError(QStringLiteral("el maestro ha cambiado de log; el esclavo se ha desconectado"));
}

void TRolesEnlace::CerrarSockets()
{
    // Closes the sockets without touching the role marks or the retry state, unlike
    // Desactivado1Click.
    sockets_.DesactivarServidor();
    sockets_.DesactivarCliente();
}

void TRolesEnlace::Master1Click()
{
    if (enlace_.FPromocionEnCurso) {
        // A second click while the check runs changes nothing.
        return;
    }
    if (!M(TMarcaRol::Master)) {
        Poner(TMarcaRol::Esclavo, false);
        Poner(TMarcaRol::Sincronizar, false);
        // Has to come before DesactivarServidor below, as it needs the open connections.
        EnviarMasterOff(QStringLiteral("maestro apagado"));
        CerrarCliente();
        sockets_.DesactivarServidor();
        ui_.PararServidorArchivos();
        Poner(TMarcaRol::Master, false);
        Poner(TMarcaRol::Desactivado, true);
        ui_.SetReenumerarHabilitado(true);
        ui_.SetImportacionHabilitada(true);
        ui_.Panel(4, QStringLiteral("MASTER OFF"));
        ui_.Panel(9, QString());
        Rol(QStringLiteral("Maestro OFF | rol=") + NombreRol());
        return;
    }

    // Becoming master.
    enlace_.FPromocionEnCurso = true;
    bool pasa = false;
    try {
        // An exception counts as a refusal. It is caught here so that FPromocionEnCurso is lowered
        // on both ways out; left set, it would block further clicks on the master entry.
        pasa = ui_.ComprobarPromocion();
    } catch (...) {
        pasa = false;
    }
    enlace_.FPromocionEnCurso = false;
    if (!pasa) {
        // Just the mark set by the click is taken back. The client connection has not been touched
        // yet, so a slave whose promotion is refused goes on as it was.
        Poner(TMarcaRol::Master, false);
        return;
    }
    Poner(TMarcaRol::Esclavo, false);
    FAvisoEsclavoConectado = false;
    // Comes before CerrarCliente, while a connection to the former master, if there is one, is
    // still open.
    EnviarNuevoMaster();
    if (sockets_.ClienteActivo() || enlace_.FSincroConectando) {
        enlace_.FSincroConectado = false;
        enlace_.FSincroConectando = false;
        enlace_.FReintento.Desarmar();
        CerrarCliente();
    }
    Poner(TMarcaRol::Desactivado, false);

    QString error;
    // The file server starts first and the sync server second, as slaves that connect to the
    // latter fetch the log from the former. Both calls share ok and error, so one block below
    // handles either failure.
    bool ok = ui_.ArrancarServidorArchivos(&error);
    if (ok) {
        Poner(TMarcaRol::Sincronizar, true);
        Poner(TMarcaRol::Master, true);
        ui_.SetReenumerarHabilitado(false);
        ui_.SetImportacionHabilitada(false);
        ok = sockets_.ActivarServidor(&error);
    }
    if (!ok) {
        // Undoes both servers whichever of them failed. The former slave connection is closed by
        // now and is not restored: the station ends up off.
        sockets_.DesactivarServidor();
        ui_.PararServidorArchivos();
        Poner(TMarcaRol::Master, false);
        Poner(TMarcaRol::Sincronizar, false);
        Poner(TMarcaRol::Desactivado, true);
        ui_.SetReenumerarHabilitado(true);
        ui_.SetImportacionHabilitada(true);
        ui_.Panel(4, QString());
        ui_.Panel(9, QString());
        Rol(QStringLiteral("Maestro ON fallido: ") + error);
        if (!ui_.Cerrando())
            ui_.Mensaje(QStringLiteral("No se ha podido activar el maestro.\r\n"
                                       "Los puertos 52008 o 31021 pueden estar ocupados.\r\n"
                                       "Si hay otra instancia de Orv Desktop en este PC, ciérrala.\r\n\r\n") +
                            error,
                        2);
        return;
    }
    ui_.Panel(4, QStringLiteral("MASTER ON"));
    RevisarClave();
    enlace_.FIPPanelIdx = 0;
    ActualizarPanelIP(nullptr);
    Rol(QStringLiteral("Maestro ON | rol=") + NombreRol() + QStringLiteral(" | IP=") + IPAnunciada() +
        QStringLiteral(" | IPs=") + TextoDireccionesPropias());
    // The first announcement goes out at once instead of waiting for the third tick of
    // SincroTimer.
    AnunciarMaestro();
    AvisoBandeja(
        kAviso,
        QStringLiteral("Ahora eres maestro. Si el maestro anterior sigue activo, habrá dos maestros."), 2);
}

// ----------------------------------------------------------- role messages

void TRolesEnlace::EscribirCliente(const QString &texto)
{
    // Without a client connection the text is dropped and not queued, which suits messages that
    // the timer repeats.
    if (TConexionEnlace *c = sockets_.ConexionCliente()) {
        QString error;
        c->Escribir(TextoACable(texto), &error); // a failure is repaired by the next tick
    }
}

void TRolesEnlace::RecibirMasterOff(const QString &Datos)
{
    // The whole message is upper-cased before the tag is looked for, so the reason shown to the
    // operator is in capitals too.
    QString motivo = ValorEtiqueta(MayusculasAscii(Datos), QStringLiteral("<MOTIVO:"));
    if (motivo.isEmpty())
        motivo = QStringLiteral("desactivado");
    Poner(TMarcaRol::Esclavo, false);
    Poner(TMarcaRol::Sincronizar, false);
    Poner(TMarcaRol::Master, false);
    enlace_.FSincroConectado = false;
    // A master that says goodbye is not searched for again, unlike one whose connection is lost.
    // The slave mark is already down here, so Reintentable gives false when the client closes.
    enlace_.FReintento.Desarmar();
    CerrarCliente();
    Poner(TMarcaRol::Desactivado, true);
    ui_.Panel(4, QStringLiteral("El maestro se ha desconectado (") + motivo + QStringLiteral(")."));
    ui_.Panel(9, QString());
    ui_.SetItemsEsclavo(true);
    Rol(QStringLiteral("MASTER_OFF desde el maestro: ") + motivo);
    if (esclavoPorOpcion_)
        ui_.SalidaError(QStringLiteral("el maestro se ha desconectado (") + motivo +
                        QStringLiteral("); el esclavo queda inactivo"));
    AvisoBandeja(kAviso,
                 QStringLiteral("El maestro se ha desconectado (") + motivo +
                     QStringLiteral("). El esclavo queda inactivo."),
                 2);
}

void TRolesEnlace::AvisarErrorConexion()
{
    // Shown once until the next successful connection or the next click on the slave entry clears
    // the flag, so repeated failures do not pile up message boxes.
    if (ui_.Cerrando() || FAvisoErrorConexion)
        return;
    FAvisoErrorConexion = true;
    ui_.Mensaje(QStringLiteral("No se ha podido conectar con el maestro.\r\n\r\nRevisa:\r\n"
                               "- la IP del maestro\r\n"
                               "- que Orv Desktop esté abierto en el maestro\r\n"
                               "- que el puerto 52008 (sincronización) no esté bloqueado por el firewall\r\n"
                               "- que el puerto 31021 (descarga del log) también esté permitido\r\n"
                               "- que la red o la VPN permitan la conexión"),
                2);
}

// ---------------------------------------------------------------- liveness

QString TRolesEnlace::FirmaLog()
{
    return ui_.FirmaLocal();
}

// Built from the inside out: node id and own addresses, then this slave's challenge, then the
// signature from the master's challenge, the key, the dialled destination and the master's node
// id. The values are read at each call, so they have to be up to date before a PING is sent.
QString TRolesEnlace::MensajePing()
{
    // Once the master gave its challenge on this connection, every PING
    // answers it: the slave proves it belongs to the club.
    return FirmarPing(
        PingConReto(::MensajePing(enlace_.FSincroNodo, TextoDireccionesPropias()), confianza_.reto),
        confianza_.retoMaestro, ClaveFTPEnlace(), confianza_.destino, vida.FNodoMaster);
}

void TRolesEnlace::ProcesarPong(const QString &Datos)
{
    // A PONG that is refused here goes no further: no node id, book name or challenge is taken
    // from it.
    if (!MaestroDeConfianza(Datos))
        return;
    enlace_.CompararReloj(Datos);
    const QString retoMaestro = RetoDelMaestro(Datos);
    // Just a challenge not yet answered calls for an immediate PING. If the same one were answered
    // each time, PING and PONG would follow each other without end.
    const bool responder = !retoMaestro.isEmpty() && retoMaestro != confianza_.retoMaestro;
    TVidaRoles h(*this, enlace_, sockets_, ui_, [this] {
        // The mark has to be set first, as Desactivado1Click shuts down only when it finds it.
        Poner(TMarcaRol::Desactivado, true);
        Desactivado1Click();
    });
    ::ProcesarPong(vida, h, Datos);
    if (!vida.FNodoMaster.isEmpty() && IgualSinCasoAscii(vida.FNodoMaster, enlace_.FSincroNodo)) {
        // The master answered with this station's own id: another station
        // holds it too.
        vida.FNodoMaster.clear();
        // The id is renewed before the PING is built, so that PING already tells the master the
        // new one. ResponderPong causes this case on purpose by sending a slave's own id back when
        // it is a duplicate.
        enlace_.RenovarNodo(QStringLiteral("visto desde el master ") + sockets_.DireccionCliente());
        EscribirCliente(MensajePing());
    }
    // The link keeps copies of its own of the master's id and address; they are taken after the
    // check above so that this station's own id does not end up there.
    enlace_.FNodoMaster = vida.FNodoMaster;
    enlace_.FUltimoMasterIP = vida.FUltimoMasterIP;
    PublicarVida();
    RecordarMaestroProbado();
    // The master's challenge is answered at once, before anything of the
    // outbox goes: the master takes this slave's changes only after it.
    if (responder && EsEsclavo()) {
        // Stored before the PING is built, because MensajePing signs with it. EsEsclavo is asked
        // because handling the PONG may have closed the connection.
        confianza_.retoMaestro = retoMaestro;
        EscribirCliente(MensajePing());
    }
}

void TRolesEnlace::AnotarPingEsclavo(TConexionEnlace *Socket, const QString &Datos)
{
    const QString nodo = ValorEtiqueta(MayusculasAscii(Datos), QStringLiteral("<NODE:"));
    // Challenge and node id are kept for the PONG to this same PING. ResponderPong takes them out,
    // so it has to run before the next slave's PING is noted here.
    retoPing_ = RetoDe(Datos);
    nodoPing_ = nodo;
    // On the club's own secret a peer that has not proved it belongs gets
    // its PONG (with this connection's challenge) and nothing else: it is
    // no known node, no slave of the PEERS list, and its node id changes
    // nothing here.
    if (estricto_ && !despacho_.Identificado(Socket)) {
        // A proof that does not hold names a station of another secret; a
        // station that named itself and leaves without proving is one too.
        const QString dir = sockets_.DireccionRemota(Socket);
        // A PING with a proof that did not identify its sender is reported at once. One with just
        // a node id is stored in sinProbar_ and reported if the connection closes unproved, since
        // a PING sent before the challenge arrived cannot hold a proof yet.
        if (!ValorEtiqueta(MayusculasAscii(Datos), QStringLiteral("<PRUEBA:")).isEmpty())
            NoProbo(Socket, dir, nodo);
        else if (!nodo.isEmpty())
            sinProbar_.insert(Socket, {dir, nodo});
        return;
    }
    sinProbar_.remove(Socket);
    if (!nodo.isEmpty() && IgualSinCasoAscii(nodo, enlace_.FSincroNodo))
        enlace_.RenovarNodo(QStringLiteral("visto desde el esclavo ") + sockets_.DireccionRemota(Socket));
    // A connection becomes a known node once it names its station (its
    // first PING with a node id, not every one).
    const TBufferTCP *b = despacho_.Buffer(despacho_.IndiceBuffer(Socket));
    // An empty stored node marks the first PING that names the station, so this test has to stay
    // ahead of ::AnotarPingEsclavo, which is handed the message next.
    if (!nodo.isEmpty() && b && b->Nodo.isEmpty() && sockets_.ServidorActivo())
        AnotarNodoConocido(sockets_.DireccionRemota(Socket));
    QStringList trazas;
    bool repetido = false;
    const QList<TConexionEnlace *> cerrar = ::AnotarPingEsclavo(
        despacho_, sockets_, Socket, Datos,
        [this](TConexionEnlace *c) { return sockets_.DireccionRemota(c); }, &trazas, &repetido);
    // Passed on to ResponderPong, which then answers with this id in place of the master's. The
    // slave sees its own id come back and renews it in ProcesarPong.
    nodoRepetido_ = repetido ? nodo : QString();
    for (const QString &l : trazas)
        Rol(l);
    // The connections are closed after the call has returned and its trace lines are written, not
    // while it is still working through them.
    for (TConexionEnlace *c : cerrar)
        sockets_.CerrarConexion(c);
}

void TRolesEnlace::ResponderPong(TConexionEnlace *Socket)
{
    if (!Socket)
        return;
    const QString ruta = ui_.ArchivoLogActual().trimmed();
    // Cuts off the folder and the last extension only: "logs/club.old.adi" is announced as
    // "club.old". With no log open the name is empty.
    const QString log = ruta.isEmpty() ? QString() : QFileInfo(ruta).completeBaseName();
    QList<TPeerVivo> otros;
    // On the club's own secret only stations that proved it are listed, and
    // only to one that proved it.
    const bool listar = !estricto_ || despacho_.Identificado(Socket);
    if (sockets_.ServidorActivo() && listar)
        for (int i = 0; i < sockets_.ConexionesServidor(); ++i) {
            TConexionEnlace *c = sockets_.ConexionServidor(i);
            const int b = despacho_.IndiceBuffer(c);
            // The asking slave is left out of its own list. BufferVivo is tested before the buffer
            // is read by index, as a connection without a buffer has a negative one.
            if (!c || c == Socket || !despacho_.BufferVivo(b) || (estricto_ && !despacho_.Identificado(c)))
                continue;
            otros.append({sockets_.DireccionRemota(c), despacho_.Buffers().at(b).IPs});
        }
    // Taken out as it is read, so the substitute id goes into one PONG and the next slave gets the
    // master's real id.
    const QString nodo = std::exchange(nodoRepetido_, QString());
    const TBufferTCP *b = despacho_.Buffer(despacho_.IndiceBuffer(Socket));
    const QString pong =
        FirmarPong(MensajePong(nodo.isEmpty() ? enlace_.FSincroNodo : nodo, FirmaLog(), log,
                               listar ? ListaPeersPong(otros, TextoDireccionesPropias()) : QString(),
                               orv::NowUtc().toSecsSinceEpoch()),
                   std::exchange(retoPing_, QString()), ClaveFTPEnlace(), Socket->Marcado(),
                   std::exchange(nodoPing_, QString()), b ? b->Reto : QString());
    QString error;
    Socket->Escribir(TextoACable(pong), &error);
}

bool TRolesEnlace::SincroResponderListo(TConexionEnlace *Socket)
{
    if (!Socket)
        return true;
    QString error;
    // The book on disk is already sorted and saved as this GUARDAR asks
    // when nothing changed since the last one's save: a burst of them costs
    // one save, not one rewrite of the whole book each.
    const QString libro = ui_.ArchivoLogActual().trimmed();
    // Needs all three: the last save succeeded on a sorted log, the same book is open, and the
    // change counter has not moved since. Otherwise the log is sorted and saved again.
    if (guardadoListo_ && libro == libroListo_ && ui_.CambiosLog() == cambiosListo_) {
        Socket->Escribir(TextoACable(QString::fromLatin1(kMensajeListo)), &error);
        return false;
    }
    TrazaSincro(QStringLiteral("GUARDAR recibido: guardo y respondo LISTO"));
    TrazaQSO(QStringLiteral("SYNC"), QStringLiteral("-"),
             QStringLiteral("GUARDAR recibido; guardo y respondo LISTO | rol=") + NombreRol());
    // Lowered before the work starts, so that a save that fails or is skipped does not let the
    // next GUARDAR take the short way.
    guardadoListo_ = false;
    // Sorting renumbers the contacts, so it waits while one is being edited or entered. Saving
    // below is held back just by an entry in progress, not by an open editor.
    const bool ordenar = !ui_.EditorOcupado() && !ui_.AltaEnCurso();
    if (ordenar) {
        try {
            ui_.OrdenarYReenumerar();
        } catch (...) {
        }
    }
    if (!libro.isEmpty() && !ui_.AltaEnCurso()) {
        if (ui_.GuardarLog(&error)) {
            // A log saved without sorting does not count as ready: the next GUARDAR tries to sort
            // again. The counter is read after the save so that changes made by the sorting itself
            // are already included.
            guardadoListo_ = ordenar;
            libroListo_ = libro;
            cambiosListo_ = ui_.CambiosLog();
        } else {
            TrazaError(QStringLiteral("SincroResponderListo  ") + error);
        }
    }
    Socket->Escribir(TextoACable(QString::fromLatin1(kMensajeListo)), &error);
    return true;
}

void TRolesEnlace::Resincronizar()
{
    // The resync logs in to the master's file server with the club's
    // secret: only to a master that proved itself on this connection.
    if (estricto_ && !confianza_.probado) {
        // The request is dropped, not left pending, or the timer would ask again at each step. The
        // time of the last resync is not stamped, since none took place.
        vida.FSincroPendienteResync = false;
        vida.FSincroGuardarPedido = false;
        vida.FSincroEsperaListo = 0;
        PublicarVida();
        return;
    }
    // Cleared before the resync starts, so that a new need that comes up while it runs is not
    // wiped out afterwards.
    vida.FSincroPendienteResync = false;
    vida.FSincroGuardarPedido = false;
    vida.FSincroEsperaListo = 0;
    vida.FSincroUltimoResync = TDespachoEnlace::AhoraMs();
    PublicarVida();
    ui_.SincroResincronizar();
}

// The last step of the exchange: SincroTimer sends GUARDAR, the master saves in
// SincroResponderListo and answers LISTO, and the slave fetches the book here. ::ProcesarListo
// decides from the liveness state whether this LISTO still calls for a resync.
void TRolesEnlace::ProcesarListo()
{
    TrazaSincro(QStringLiteral("LISTO recibido del master"));
    TrazaQSO(QStringLiteral("SYNC"), QStringLiteral("-"),
             QStringLiteral("LISTO recibido | pendienteResync=") + SiNo(vida.FSincroPendienteResync) +
                 QStringLiteral(" | pendientes=") + QString::number(enlace_.Cola().size()));
    if (::ProcesarListo(vida))
        Resincronizar();
}

// The order matters: the outbox is sent before the resync step, which requires it to be empty, and
// reconnection comes before the slave's checks, which look at the state of the client socket.
void TRolesEnlace::SincroTimer()
{
    ++FSincroTick;
    if (FSincroTick == 1)
        TrazaSincro(QStringLiteral("Timer de sincronizacion activo"));
    // The holder's secret (read off this path when the store changes).
    RevisarClave();
    const qint64 ahora = TDespachoEnlace::AhoraMs();

    // Opens the server of a master that has lost it or could not keep it open. It is left alone
    // during a promotion, whose outcome is not yet known.
    if (M(TMarcaRol::Master) && !sockets_.ServidorActivo() && !enlace_.FPromocionEnCurso) {
        QString error;
        sockets_.ActivarServidor(&error); // the next tick tries again
    }
    enlace_.SincroEnviarCola();
    // Slaves and masters listen for masters that announce themselves; a
    // master announces itself every third tick.
    const bool escucha = sockets_.EscucharAnuncios(M(TMarcaRol::Esclavo) || M(TMarcaRol::Master));
    // Equal values mean that the state has changed: listening works after a failure, or fails
    // after working. The trace is therefore written once per failure and not on each tick.
    if (escucha == anunciosFallidos_) {
        anunciosFallidos_ = !escucha;
        if (!escucha)
            TrazaSincro(QStringLiteral("No se pueden escuchar anuncios de maestro (UDP %1): solo se buscan "
                                       "maestros en las direcciones conocidas")
                            .arg(TSocketsEnlace::kPuerto));
    }
    if (FSincroTick % 3 == 0)
        AnunciarMaestro();
    IntentarReconexion();

    if (M(TMarcaRol::Master) && sockets_.ServidorActivo()) {
        // Runs from the last connection to the first, as closing one may take it out of the list
        // and shift those after it.
        for (int i = sockets_.ConexionesServidor() - 1; i >= 0; --i) {
            TConexionEnlace *c = sockets_.ConexionServidor(i);
            if (!c)
                continue;
            const int b = despacho_.IndiceBuffer(c);
            if (b < 0) {
                TrazaSincro(QStringLiteral("Esclavo sin datos, cierro ") + sockets_.DireccionRemota(c));
                sockets_.CerrarConexion(c);
            } else if (EsclavoInactivo(despacho_.Buffers().at(b).Ultimo, ahora)) {
                TrazaSincro(QStringLiteral("Esclavo inactivo, cierro ") + sockets_.DireccionRemota(c));
                sockets_.CerrarConexion(c);
            }
        }
    }

    if (M(TMarcaRol::Esclavo)) {
        if (!sockets_.ClienteActivo()) {
            // A slave without a socket and without an armed attempt would stay idle; this catches
            // the ways a connection can end without an event that arms one.
            if (!enlace_.FReintento.Armado())
                ArmarReintento();
        } else if (sockets_.ClienteConectado()) {
            // Sent on ticks 3, 6, 9 and so on; the connect handler sends the first one itself,
            // without waiting for this.
            if (FSincroTick % 3 == 0)
                EscribirCliente(MensajePing());
            if (SinPongDemasiado(vida, ahora)) {
                ui_.Panel(4, QStringLiteral("Sin respuesta. Reconectando"));
                TrazaSincro(QStringLiteral("Sin PONG en 35 s: fuerzo cierre"));
                // Starts the count again, so that the same silence does not trigger a second
                // forced close on the next tick.
                vida.FSincroUltimoPong = ahora;
                CerrarCliente();
                ArmarReintento();
            }
        } else {
            ui_.Panel(4, QStringLiteral("Enlace caido. Reconectando..."));
            TrazaSincro(QStringLiteral("Enlace caido (socket no conectado): fuerzo cierre"));
            CerrarCliente();
            ArmarReintento();
        }
    }

    // The resync waits until the slave's own changes have left the outbox, no contact is being
    // edited or entered, and the master is known to have the right book open.
    const bool listo = vida.FSincroPendienteResync && enlace_.Cola().isEmpty() && M(TMarcaRol::Esclavo) &&
                       sockets_.ClienteActivo() && !ui_.EditorOcupado() && !ui_.AltaEnCurso() &&
                       vida.FSincroLogValido;
    // GUARDAR makes the master save first, and its LISTO normally starts the download. The second
    // case starts it from here, without a LISTO being received in this step.
    switch (PasoResync(vida, listo, ahora)) {
    case TAccionResync::EnviarGuardar:
        EscribirCliente(QString::fromLatin1(kMensajeGuardar));
        break;
    case TAccionResync::Resincronizar:
        Resincronizar();
        break;
    case TAccionResync::Nada:
        break;
    }
    ui_.SetReenumerarHabilitado(!enlace_.EnlaceSincroActivo());
}

// ------------------------------------------------------------ socket events

void TRolesEnlace::ServerSocket1ClientConnect(TConexionEnlace *Socket)
{
    // Done before anything is read from the connection, so it starts with no data or identity left
    // from an earlier one.
    despacho_.ReiniciarBuffer(Socket);
    const QString dir = sockets_.DireccionRemota(Socket);
    const int n = ContarEsclavosActivos(nullptr);
    ui_.Panel(4, QStringLiteral("Esclavo ") + dir + QStringLiteral(" (") + QString::number(n) +
                     QLatin1Char(')'));
    ActualizarPanelIP(nullptr);
    Rol(QStringLiteral("esclavo conectado ") + dir + QStringLiteral(" | activos=") + QString::number(n));
    // The tray notice appears for the first slave of a master session; Master1Click clears the
    // flag.
    if (!FAvisoEsclavoConectado) {
        FAvisoEsclavoConectado = true;
        AvisoBandeja(kAviso, QStringLiteral("El esclavo ") + dir + QStringLiteral(" se ha conectado..."), 1);
    }
}

void TRolesEnlace::ServerSocket1ClientDisconnect(TConexionEnlace *Socket)
{
    const QString dir = sockets_.DireccionRemota(Socket);
    // Settled before ConexionCerrada, while the dispatcher still knows whether the connection
    // identified itself. The address stored with the PING is used for the report.
    if (sinProbar_.contains(Socket)) {
        const auto [suDir, nodo] = sinProbar_.value(Socket);
        if (!despacho_.Identificado(Socket) && estricto_ && !ilegible_)
            NoProbo(Socket, suDir, nodo);
        // The map is keyed by pointer. An entry left behind could be matched by a later connection
        // that happens to get the same memory.
        sinProbar_.remove(Socket);
    }
    despacho_.ConexionCerrada(Socket);
    const int n = ContarEsclavosActivos(Socket);
    ui_.Panel(4,
              QStringLiteral("Sale ") + dir + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'));
    ActualizarPanelIP(Socket);
    Rol(QStringLiteral("esclavo desconectado ") + dir);
}

void TRolesEnlace::ServerSocket1ClientError(TConexionEnlace *Socket, const QString &codigo)
{
    const QString dir = sockets_.DireccionRemota(Socket);
    TrazaSincro(QStringLiteral("Error del servidor ") + codigo);
    AvisoBandeja(QStringLiteral("Error"),
                 QStringLiteral("El esclavo ") + dir + QStringLiteral(" ha tenido un error con el codigo: ") +
                     codigo,
                 3);
}

void TRolesEnlace::ServerSocket1ClientRead(TConexionEnlace *Socket, const QByteArray &datos)
{
    ui_.Panel(4, QStringLiteral("De esclavo: ") + sockets_.DireccionRemota(Socket));
    // Both directions go through the same dispatcher; the last argument tells it whether the text
    // came from a slave or, as in ClientSocket1Read, from the master.
    despacho_.TrocearRecibido(Socket, CableATexto(datos), omEsclavo);
}

void TRolesEnlace::ClientSocket1Read(const QByteArray &datos)
{
    TConexionEnlace *c = sockets_.ConexionCliente();
    if (!c)
        return;
    ui_.Panel(4, QStringLiteral("Del master"));
    despacho_.TrocearRecibido(c, CableATexto(datos), omMaster);
}

void TRolesEnlace::ClientSocket1Connect()
{
    // Stays set when this connection is lost, which is how Reintentable tells a slave that had a
    // master from one that never reached it.
    enlace_.FSincroConectado = true;
    enlace_.FSincroConectando = false;
    // Kept here because ClientSocket1Disconnect needs the pointer to release the connection's
    // data, at a time when the sockets may no longer give it.
    conexionCliente_ = sockets_.ConexionCliente();
    // Nothing learnt from the previous master holds for this one. The book counts as wrong until a
    // PONG confirms it, which keeps the outbox shut meanwhile.
    vida.FNodoMaster.clear();
    vida.FSincroLogValido = false;
    // (A wrong-book notice stays on record while the slave looks for a
    // master of its book: said once.)
    vida.FLogMaestro.clear();
    FAvisoErrorConexion = false;
    const QString dir = sockets_.DireccionCliente().trimmed();
    RevisarClave();
    NuevaConexionMaestro(confianza_, dir, Configurado(dir));
    // Without the secret the new master cannot be checked, so the connection is given up before a
    // PING is sent, and a later attempt is armed.
    if (ilegible_) {
        CerrarCliente();
        ArmarReintento();
        return;
    }
    if (TConexionEnlace *c = sockets_.ConexionCliente())
        confianza_.destino = c->Marcado();
    TrazaSincro(QStringLiteral("Conectado al master ") + dir);
    Rol(QStringLiteral("conectado al master ") + dir + QStringLiteral(" | rol=") + NombreRol() +
        QStringLiteral(" | pendientes=") + QString::number(enlace_.Cola().size()));
    vida.FSincroResyncIntentos = 0;
    // The time without a PONG counts from the connection; an old value would make the timer close
    // the new link as silent.
    vida.FSincroUltimoPong = TDespachoEnlace::AhoraMs();
    // A connection that comes up ends the search, so the next loss begins again with a delay of 1
    // s and the first candidate.
    enlace_.FReintento.Reiniciar();
    sinMaestroDesde_ = 0;
    if (avisadoSinMaestro_) {
        avisadoSinMaestro_ = false;
        ui_.SalidaError(QStringLiteral("el esclavo vuelve a tener maestro: ") + dir);
    }
    // Any other master is remembered once its PONG proves it; on the club's
    // own secret the configured one too (a stored address is where to
    // look, not a proof).
    if (confianza_.configurado && !estricto_) {
        AnotarNodoConocido(dir);
        // Compared before the setting is written, otherwise the two would be equal and the change
        // would go untraced.
        if (!IgualSinCasoAscii(dir, Ajuste("MasterIP")))
            Rol(QStringLiteral("maestro de referencia actualizado a ") + dir);
        grabakeyAparte(QStringLiteral("MasterIP"), dir);
    }
    ui_.Panel(4, QStringLiteral("Conectado al master"));
    if (!FAvisoSincroConectado) {
        FAvisoSincroConectado = true;
        AvisoBandeja(kAviso, QStringLiteral("Te has conectado al MASTER..."), 1);
    }
    if (EsEsclavo())
        EscribirCliente(MensajePing());
    ui_.SetItemsEsclavo(false);
    // Each new connection owes a resync, as the master's book may have changed while the slave was
    // away.
    vida.FSincroPendienteResync = true;
    PublicarVida();
}

void TRolesEnlace::ClientSocket1Disconnect()
{
    // Read before the branches below clear the marks, as it later decides between the connection
    // error and a plain notice.
    const bool esclavoAlEntrar = M(TMarcaRol::Esclavo);
    if (conexionCliente_) {
        // Uses the stored pointer and then clears it, so a repeated disconnect event does not
        // release the same connection twice.
        despacho_.ConexionCerrada(conexionCliente_);
        conexionCliente_ = nullptr;
    }
    enlace_.FSincroConectando = false;
    CerrarCliente();
    // Nothing goes to a master that is not there.
    vida.FSincroLogValido = false;
    PublicarVida();
    TrazaSincro(QStringLiteral("Desconectado del master"));
    if (Reintentable()) {
        TrazaSincro(QStringLiteral("Programo reconexion automatica"));
        ArmarReintento();
        ui_.Panel(4, QStringLiteral("Master perdido. Reconectando..."));
        Rol(QStringLiteral("Master perdido; se mantiene esclavo y se reintenta | rol=") + NombreRol());
    } else {
        // The station goes to off just when it is neither master nor serving. During a promotion
        // the client closes as well, and that must not cancel the new role.
        if (!M(TMarcaRol::Master) && !sockets_.ServidorActivo()) {
            Poner(TMarcaRol::Desactivado, true);
            Poner(TMarcaRol::Master, false);
            Poner(TMarcaRol::Esclavo, false);
            Poner(TMarcaRol::Sincronizar, false);
        }
        // Still marked as slave but not to be retried: the first connection of a slave set up in
        // the dialog has failed, so the operator gets the list of things to check.
        if (esclavoAlEntrar) {
            ui_.Panel(4, QString());
            AvisarErrorConexion();
        } else if (!M(TMarcaRol::Desactivado)) {
            ui_.Panel(4, QStringLiteral("Desconectado del master"));
        }
        Rol(QStringLiteral("Cliente desconectado | rol=") + NombreRol());
    }
    if (!M(TMarcaRol::Master)) {
        ui_.Panel(9, QString());
        ui_.SetItemsEsclavo(true);
    }
}

void TRolesEnlace::ClientSocket1Error(const QString &codigo)
{
    enlace_.FSincroConectando = false;
    TrazaSincro(QStringLiteral("Error de socket ") + codigo);
    CerrarCliente();
    if (Reintentable()) {
        // No connection so far, yet it may be retried: a slave started by option or one that was
        // waiting for the secret. A slave that had a master takes the other branch.
        if (!enlace_.FSincroConectado) {
            // Started as a slave before its master: it goes on as one.
            const QString dir = sockets_.DireccionCliente().trimmed();
            ui_.Panel(4, QStringLiteral("Master no responde. Reintentando ") + dir);
            // Reported once per start as slave; the panel above is refreshed at each failure, but
            // the trace and the error output are not filled with repeats.
            if (!avisadoPorOpcion_) {
                avisadoPorOpcion_ = true;
                const QString texto = QStringLiteral("el maestro ") + dir + QStringLiteral(" no responde (") +
                                      codigo +
                                      QStringLiteral("); sigue como esclavo y reintenta la conexion");
                Rol(texto);
                ui_.SalidaError(texto);
            }
        } else if (!avisadoSinMaestro_) {
            // (Once no master answers, the screen keeps saying so.)
            ui_.Panel(4, QStringLiteral("Conexion perdida. Reconectando..."));
        }
        ArmarReintento();
        return;
    }
    ui_.Panel(4, QString());
    // The same rule as in ClientSocket1Disconnect: a master or an open server keeps its marks when
    // the client side fails.
    if (!M(TMarcaRol::Master) && !sockets_.ServidorActivo()) {
        Poner(TMarcaRol::Desactivado, true);
        Poner(TMarcaRol::Master, false);
        Poner(TMarcaRol::Esclavo, false);
        Poner(TMarcaRol::Sincronizar, false);
    }
    if (!M(TMarcaRol::Master)) {
        ui_.Panel(9, QString());
        ui_.SetItemsEsclavo(true);
    }
    Rol(QStringLiteral("Error de socket ") + codigo + QStringLiteral(" | rol=") + NombreRol());
    // Comes last so that the marks, the panels and the trace already show the final state when the
    // message box opens.
    AvisarErrorConexion();
}
