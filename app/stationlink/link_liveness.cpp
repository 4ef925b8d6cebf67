/*
 * Keeps the master and slave of a link in step from the messages they exchange. On the slave,
 * ProcesarPong reads each PONG into the caller's TEstadoVida, checks that both ends share a book
 * and compares log signatures; a difference only marks a resync as pending. PasoResync and
 * ProcesarListo then drive that resync: ask for a save, wait for the answer, go on. On the master,
 * AnotarPingEsclavo records who each connection belongs to, and ListaPeersPong builds the address
 * list that ProcesarPong can split again. Windows and resyncs are left to the host object or to
 * the caller through return values.
 */
#include "stationlink/link_liveness.h"

#include "stationlink/link_message.h"
#include "stationlink/link_nodes.h"
#include "stationlink/link_transport.h"
#include "stationlink/link_trust.h"
#include "stationlink/receive_pipeline.h"

namespace
{

// Stands in FLogMasterAvisado for "the master has no book open", so that notice is held back on
// repeats just as one about a named book is.
const QString kNinguno = QStringLiteral("(ninguno)");

// A zero `desde` means it never happened and counts as elapsed. The limit itself is not yet past:
// with desde 1000 and ms 500, 1500 gives false and 1501 true.
bool Pasado(qint64 ahora, qint64 desde, qint64 ms)
{
    return desde == 0 || ahora - desde > ms;
}

} // namespace

QString MensajeLogDistinto(const QString &compartido, const QString &logMaster)
{
    const QChar q(QLatin1Char('"'));
    return QStringLiteral("El maestro no tiene abierto el log ") + q + compartido + q +
           QStringLiteral(".\r\nTiene abierto ") + q + logMaster + q + QStringLiteral(".\r\nAbre ") + q +
           compartido + q + QStringLiteral(" en el maestro o cambia el nombre del log\r\n") +
           QStringLiteral("en la conexión del esclavo.");
}

QString MensajeSinLogMaster(const QString &compartido)
{
    const QChar q(QLatin1Char('"'));
    return QStringLiteral("El maestro no tiene ningún log abierto.\r\nAbre el log ") + q + compartido + q +
           QStringLiteral(" en el maestro o cambia el nombre del log\r\n") +
           QStringLiteral("en la conexión del esclavo.");
}

void ProcesarPong(TEstadoVida &e, TAnfitrionVida &h, const QString &Texto)
{
    const QString t = MayusculasAscii(Texto);
    const qint64 ahora = h.AhoraMs();
    // Noted before the book is checked, so a master with the wrong book still counts as alive for
    // SinPongDemasiado.
    e.FSincroUltimoPong = ahora;
    const QString nodo = ValorEtiqueta(t, QStringLiteral("<NODE:"));
    if (!nodo.isEmpty())
        e.FNodoMaster = nodo;

    // A PONG without the tag is accepted with no book check. A tag with an empty value is another
    // case: the master has no book open.
    if (!t.contains(QLatin1String("<LOG:"))) {
        e.FSincroLogValido = true;
    } else {
        const QString compartido = h.NombreLogRemoto();
        const QString logMaster = ValorEtiqueta(t, QStringLiteral("<LOG:"));
        if (!logMaster.isEmpty() && !NombreLogDeRed(logMaster)) {
            // Not a name the log-book dialog would take: nothing of this
            // PONG is used, least of all as a file name.
            e.FSincroLogValido = false;
            // With the pending mark gone, a save answer that arrives later makes ProcesarListo
            // return false, so no merge follows from it.
            e.FSincroPendienteResync = false;
            // Reported once per name: the same name in the next PONG is silent, a different one is
            // reported again.
            if (!(e.FAvisoLogIncorrecto && e.FLogMasterAvisado == logMaster)) {
                e.FAvisoLogIncorrecto = true;
                e.FLogMasterAvisado = logMaster;
                h.NombreLogRechazado(logMaster);
            }
            return;
        }
        if (logMaster.isEmpty()) {
            e.FSincroLogValido = false;
            e.FSincroPendienteResync = false;
            if (!(e.FAvisoLogIncorrecto && e.FLogMasterAvisado == kNinguno)) {
                e.FAvisoLogIncorrecto = true;
                e.FLogMasterAvisado = kNinguno;
                h.AvisoModal(MensajeSinLogMaster(compartido));
            }
            // Outside the notice check on purpose of order: the role is left on each such PONG,
            // even when the operator has already been told.
            h.SalirDeEsclavo();
            return;
        }
        // An empty `compartido` means the slave has no book name set yet; it passes here and takes
        // the master's name below.
        if (!compartido.isEmpty() && !IgualSinCasoAscii(compartido, logMaster)) {
            e.FSincroLogValido = false;
            e.FSincroPendienteResync = false;
            if (!(e.FAvisoLogIncorrecto && IgualSinCasoAscii(e.FLogMasterAvisado, logMaster))) {
                e.FAvisoLogIncorrecto = true;
                e.FLogMasterAvisado = logMaster;
                h.AvisoModal(MensajeLogDistinto(compartido, logMaster));
            }
            h.MaestroDeOtroLibro();
            return;
        }
        if (compartido.isEmpty())
            h.FijarLibro(logMaster);
        // Must read the flag before the next line sets it: going from an invalid book to a valid
        // one asks for a resync, whatever the signatures say.
        if (!e.FSincroLogValido)
            e.FSincroPendienteResync = true;
        e.FSincroLogValido = true;
        e.FLogMaestro = logMaster;
        // Forgetting the last notice lets the same problem be announced again if it comes back
        // after a good PONG.
        e.FAvisoLogIncorrecto = false;
        e.FLogMasterAvisado.clear();
    }

    if (e.FSincroLogValido) {
        const QString dir = h.DireccionMaestro().trimmed();
        if (!dir.isEmpty()) {
            // The first address is stored silently; only a change from a known one is traced and
            // shown. The old address is overwritten last because both texts need it.
            if (!e.FUltimoMasterIP.isEmpty() && !IgualSinCasoAscii(e.FUltimoMasterIP, dir)) {
                h.TrazaQSO(QStringLiteral("ROL"), QStringLiteral("maestro cambiado de ") + e.FUltimoMasterIP +
                                                      QStringLiteral(" a ") + dir);
                h.AvisoBandeja(QStringLiteral("El maestro ha cambiado a ") + dir +
                               QStringLiteral(". El esclavo se ha reconectado al nuevo maestro."));
            }
            e.FUltimoMasterIP = dir;
        }
    }

    if (t.contains(QLatin1String("<PEERS:")))
        for (const QString &p : ValorEtiqueta(t, QStringLiteral("<PEERS:")).split(QLatin1Char('|'))) {
            const QString d = p.trimmed();
            if (!d.isEmpty())
                h.AnotarPeer(d);
        }

    const QString sig = ValorEtiqueta(t, QStringLiteral("<SIG:"));
    // While a resync runs the local log is still changing, so a comparison then would count as a
    // failed attempt for nothing.
    if (sig.isEmpty() || e.FSincroResincronizando || !h.LogAbierto())
        return;
    const QString propia = h.FirmaLocal();
    // Compared without case because `sig` comes from the upper-cased text and `propia` does not.
    if (IgualSinCasoAscii(sig, propia)) {
        e.FSincroResyncIntentos = 0;
        e.ParSinArreglo.clear();
        e.AvisadoSinArreglo = false;
        // The trace appears only after a noted difference, so a link that stays equal writes
        // nothing.
        if (!e.UltimoParFirmas.isEmpty()) {
            e.UltimoParFirmas.clear();
            h.TrazaQSO(QStringLiteral("SIG"), QStringLiteral("firmas iguales: ") + sig);
        }
        return;
    }
    // Master's signature first, then our own: a change in either log makes a new pair, which lifts
    // the block below.
    const QString par = sig + QLatin1Char('|') + propia;
    if (!e.ParSinArreglo.isEmpty() && IgualSinCasoAscii(par, e.ParSinArreglo)) {
        // The last merge already ended here: no resync (not even the one a
        // reconnection asks for) until one of the two logs changes.
        e.FSincroPendienteResync = false;
        if (!e.AvisadoSinArreglo) {
            e.AvisadoSinArreglo = true;
            e.UltimoParFirmas = par;
            h.TrazaSincro(
                QStringLiteral("Firma distinta tras sincronizar: master=") + sig + QStringLiteral(" mia=") +
                propia +
                QStringLiteral("; la fusion no las iguala (QSOs repetidos o borrados solo en el maestro): "
                               "no se vuelve a sincronizar hasta que cambie un log"));
            h.PanelEstado(QStringLiteral("Log distinto al master"));
        }
        return;
    }
    // Traced once per pair, not on every PONG; the count is shown with +1 because it is raised
    // only afterwards.
    if (!IgualSinCasoAscii(par, e.UltimoParFirmas)) {
        e.UltimoParFirmas = par;
        h.TrazaSincro(QStringLiteral("Firma distinta: master=") + sig + QStringLiteral(" mia=") + propia);
        h.TrazaQSO(QStringLiteral("SIG"),
                   QStringLiteral("firmas distintas master=") + sig + QStringLiteral(" mia=") + propia +
                       QStringLiteral(" | buzón=") + QString::number(h.PendientesBuzon()) +
                       QStringLiteral(" | intentos=") + QString::number(e.FSincroResyncIntentos + 1));
    }
    // Rises with each differing PONG that gets this far, whether or not a resync is asked for.
    // Counts 1 to 5 use kEsperaEntreResyncMs, 6 and up kEsperaResyncPersistenteMs, until equal
    // signatures reset it.
    ++e.FSincroResyncIntentos;
    if (e.FSincroResyncIntentos > 5) {
        h.PanelEstado(QStringLiteral("Log distinto al master"));
        // Not never again: one more try every ten minutes.
        if (Pasado(ahora, e.FSincroUltimoResync, kEsperaResyncPersistenteMs))
            e.FSincroPendienteResync = true;
        return;
    }
    if (Pasado(ahora, e.FSincroUltimoResync, kEsperaEntreResyncMs))
        e.FSincroPendienteResync = true;
}

// Joins the other stations' addresses and then our own, without blanks or repeats (case ignored,
// first spelling kept). Order matters because of the cut to 16 from the end: with 14 distinct
// addresses of others and 3 of our own, the last of our own is dropped.
QString ListaPeersPong(const QList<TPeerVivo> &otros, const QString &textoPropias)
{
    QStringList lista;
    auto anadir = [&lista](const QString &d) {
        const QString t = d.trimmed();
        if (t.isEmpty())
            return;
        for (const QString &x : lista)
            if (IgualSinCasoAscii(x, t))
                return;
        lista.append(t);
    };
    for (const TPeerVivo &p : otros) {
        anadir(p.direccion);
        for (const QString &d : p.ips.split(QLatin1Char('|')))
            anadir(d);
    }
    for (const QString &d : textoPropias.split(QLatin1Char('|')))
        anadir(d);
    while (lista.size() > 16)
        lista.removeLast();
    return lista.join(QLatin1Char('|'));
}

int ContarEsclavosActivos(const QStringList &direccionesVivas)
{
    QStringList vistas;
    for (const QString &d : direccionesVivas) {
        const QString t = d.trimmed();
        if (t.isEmpty())
            continue;
        bool repetida = false;
        for (const QString &v : vistas)
            repetida = repetida || IgualSinCasoAscii(v, t);
        if (!repetida)
            vistas.append(t);
    }
    return static_cast<int>(vistas.size());
}

// Tells the slaves that the master is leaving, but only when `vivos` is below 2. True means the
// message was written to the open connections, not that it arrived; `traza` may be null.
bool EnviarMasterOff(TTransporteEnlace &transporte, int vivos, const QString &motivo, QString *traza)
{
    if (!transporte.ServidorActivo())
        return false;
    if (vivos >= 2) {
        if (traza)
            *traza = QStringLiteral("MASTER_OFF no enviado (") + QString::number(vivos) +
                     QStringLiteral(" esclavos): siguen reintentando | motivo=") + motivo;
        return false;
    }
    const QByteArray datos = TextoACable(MensajeMasterOff(motivo));
    for (int i = 0; i < transporte.ConexionesServidor(); ++i)
        if (TConexionEnlace *c = transporte.ConexionServidor(i)) {
            QString error;
            // The result is not looked at, so one broken connection does not keep the message from
            // the rest.
            c->Escribir(datos, &error);
        }
    if (traza)
        *traza = QStringLiteral("MASTER_OFF enviado a ") + QString::number(vivos) +
                 QStringLiteral(" esclavo(s): ") + motivo;
    return true;
}

// Stores the node and addresses a slave declares and returns the connections its new one replaces.
// The caller has to close them; nothing is closed here while the loop walks the transport by
// index. `trazas` and `repetido` may be null.
QList<TConexionEnlace *> AnotarPingEsclavo(TDespachoEnlace &despacho, TTransporteEnlace &transporte,
                                           TConexionEnlace *Socket, const QString &Texto,
                                           const std::function<QString(TConexionEnlace *)> &direccion,
                                           QStringList *trazas, bool *repetido)
{
    QList<TConexionEnlace *> cerrar;
    if (repetido)
        *repetido = false;
    TBufferTCP *b = despacho.Buffer(despacho.IndiceBuffer(Socket));
    if (!b)
        return cerrar;
    const QString t = MayusculasAscii(Texto);
    const QString nodo = ValorEtiqueta(t, QStringLiteral("<NODE:"));
    const QString ips = ValorEtiqueta(t, QStringLiteral("<IPS:"));
    auto traza = [trazas](const QString &l) {
        if (trazas)
            trazas->append(l);
    };
    // PINGs repeat, so only a change is stored and traced; an empty value never erases a known
    // one.
    if (!nodo.isEmpty() && nodo != b->Nodo) {
        b->Nodo = nodo;
        traza(QStringLiteral("esclavo ") + direccion(Socket) + QStringLiteral(" nodo=") + nodo);
    }
    if (!ips.isEmpty() && ips != b->IPs) {
        b->IPs = ips;
        traza(QStringLiteral("esclavo ") + direccion(Socket) + QStringLiteral(" declara IPs=") + ips);
    }
    if (nodo.isEmpty() || !transporte.ServidorActivo())
        return cerrar;
    const QString desde = direccion(Socket);
    for (int i = 0; i < transporte.ConexionesServidor(); ++i) {
        TConexionEnlace *c = transporte.ConexionServidor(i);
        if (!c || c == Socket)
            continue;
        const TBufferTCP *o = despacho.Buffer(despacho.IndiceBuffer(c));
        if (!o || !IgualSinCasoAscii(o->Nodo, nodo))
            continue;
        const QString otra = direccion(c);
        // Same node from the same address: the connection that sent this PING stays and the other
        // goes.
        if (IgualSinCasoAscii(otra, desde)) {
            cerrar.append(c);
        } else {
            // Closing either would only have the two stations throw each
            // other out in turn.
            if (repetido)
                *repetido = true;
            traza(QStringLiteral("nodo ") + nodo + QStringLiteral(" repetido en ") + desde +
                  QStringLiteral(" y ") + otra + QStringLiteral(": se mantienen las dos conexiones"));
        }
    }
    for (TConexionEnlace *c : cerrar)
        traza(QStringLiteral("cierro conexion duplicada del nodo ") + nodo + QStringLiteral(" desde ") +
              direccion(c));
    return cerrar;
}

// Zero means no PONG has come yet, which is not silence; this is the opposite of how Pasado treats
// zero.
bool SinPongDemasiado(const TEstadoVida &e, qint64 ahora)
{
    return e.FSincroUltimoPong != 0 && ahora - e.FSincroUltimoPong > kSinPongMs;
}

// A slave with no recorded time (zero) is not taken as inactive.
bool EsclavoInactivo(qint64 ultimo, qint64 ahora)
{
    return ultimo != 0 && ahora - ultimo > kEsclavoInactivoMs;
}

// The first call with `listo` asks for the save and starts the clock; later calls give Nada until
// ProcesarListo resets the wait or it runs out.
TAccionResync PasoResync(TEstadoVida &e, bool listo, qint64 ahora)
{
    if (!listo)
        return TAccionResync::Nada;
    if (!e.FSincroGuardarPedido) {
        e.FSincroGuardarPedido = true;
        e.FSincroEsperaListo = ahora;
        return TAccionResync::EnviarGuardar;
    }
    // A master that never answers cannot hold the resync back for good. The state is left as it
    // is, so the answer stays the same until the wait is reset.
    if (e.FSincroEsperaListo != 0 && ahora - e.FSincroEsperaListo > kEsperaListoMs)
        return TAccionResync::Resincronizar;
    return TAccionResync::Nada;
}

// Clears the wait, so the next resync starts by asking for a save again. The result tells whether
// a resync is still wanted, since a PONG may have cancelled it meanwhile; the pending mark itself
// is kept.
bool ProcesarListo(TEstadoVida &e)
{
    e.FSincroGuardarPedido = false;
    e.FSincroEsperaListo = 0;
    return e.FSincroPendienteResync;
}
