/*
 * Finds out over a short TCP exchange whether a node is a master, and uses the answers to decide
 * if this station may become one. The probe sends a ping with a fresh challenge and takes a PONG
 * as the sign of a master; it can also run on a thread of its own. ComprobarPromocion asks the
 * master this station is connected to, then the candidate nodes, then the operator, then the
 * candidates once more, reporting each step through its host. The last functions build the
 * announcement of a new master and turn a received one into a notice.
 */
#include "stationlink/master_probe.h"

#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "stationlink/link_message.h"
#include "stationlink/link_nodes.h"
#include "stationlink/link_trust.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace
{

void TrazaRol(const QString &texto)
{
    TrazaQSO(QStringLiteral("ROL"), QStringLiteral("-"), texto);
}

void AvisoMaestroActivo(const QString &direccion, const QString &log)
{
    orv::DialogRequest r;
    r.kind = orv::DialogKind::Warning;
    r.title = QStringLiteral("Aviso");
    r.text = TextoMaestroActivo(direccion, log);
    r.buttons = orv::BtnOk;
    r.defaultButton = orv::BtnOk;
    orv::AskDialog(r);
}

} // namespace

// Blocks the calling thread for at most the connection, write and reply time-outs. The result says
// only that a PONG came; whether it was proven with the secret is told apart, in *probado.
bool SondearMaestro(const QString &direccion, QString *log,
                    const std::function<void(const QString &)> &anotarPeer, quint16 puerto,
                    const QString &local, const QString &secreto, bool *probado)
{
    // Both results are reset before anything can fail, so every early return leaves an empty log
    // name and no proof.
    if (log)
        log->clear();
    if (probado)
        *probado = false;
    const QString host = direccion.trimmed();
    if (host.isEmpty())
        return false;
    QTcpSocket s;
    if (!local.trimmed().isEmpty()) {
        QHostAddress a;
        // Text that is no IP address is ignored, and the system then picks the outgoing address
        // itself.
        if (a.setAddress(local.trimmed()))
            s.bind(a);
    }
    s.connectToHost(host, puerto);
    if (!s.waitForConnected(kSondaConexionMs)) {
        s.abort();
        return false;
    }
    const QString reto = NuevoReto();
    // The place this probe dialled, as the master's proof must name it.
    bool v4 = false;
    // The conversion also accepts an IPv4 address in its IPv6-mapped form, so the destination is
    // written the same way, dotted address and port, whichever form the socket reports.
    const quint32 par = s.peerAddress().toIPv4Address(&v4);
    const QString destino = (v4 ? QHostAddress(par).toString() : s.peerAddress().toString()) +
                            QLatin1Char(':') + QString::number(s.peerPort());
    const QByteArray ping = TextoACable(PingConReto(QString::fromLatin1(kMensajeSondaPing), reto));
    if (s.write(ping) != ping.size() || !s.waitForBytesWritten(kSondaConexionMs)) {
        s.abort();
        return false;
    }
    QByteArray respuesta;
    QElapsedTimer t;
    t.start();
    // Waits in slices of 80 ms until the end mark arrives, the connection drops or the time is up.
    // The whole reply is searched each time, since the mark may be split between two reads. A
    // reply without the mark is still judged below by what did arrive.
    while (t.elapsed() < kSondaRespuestaMs) {
        if (s.waitForReadyRead(80))
            respuesta += s.readAll();
        else if (s.state() != QAbstractSocket::ConnectedState)
            break;
        if (MayusculasAscii(CableATexto(respuesta)).contains(QLatin1String("<EOR>")))
            break;
    }
    s.abort();
    const QString m = MayusculasAscii(CableATexto(respuesta));
    if (!m.contains(QLatin1String("<COMMAND:26>PONG")))
        return false;
    if (log)
        *log = ValorEtiqueta(m, QStringLiteral("<LOG:"));
    // With no secret given, nothing counts as proven. Otherwise the proof has to fit this
    // challenge, this secret and the address dialled.
    const bool prueba = !secreto.isEmpty() && PongProbado(m, reto, secreto, destino);
    if (probado)
        *probado = prueba;
    // Addresses named in the reply are passed on only when it was proven; an unproven PONG still
    // returns true, but its list is ignored.
    if (m.contains(QLatin1String("<PEERS:")) && anotarPeer && prueba)
        for (const QString &p : ValorEtiqueta(m, QStringLiteral("<PEERS:")).split(u'|'))
            if (!p.trimmed().isEmpty())
                anotarPeer(p.trimmed());
    return true;
}

void SondearMaestroAparte(QObject *contexto, const QString &direccion, quint16 puerto, const QString &local,
                          const QString &secreto, std::function<void(const TSondeo &)> fin)
{
    // Shared by the worker and the delivery below, so the result lives until the last of them is
    // gone. The worker has finished writing it before it is read.
    auto r = std::make_shared<TSondeo>();
    QThread *hilo = QThread::create([r, direccion, puerto, local, secreto] {
        // The empty callback means that peers named in the reply are not noted on this path.
        r->contesta = SondearMaestro(direccion, &r->log, {}, puerto, local, secreto, &r->probado);
    });
    // Delivered on the context's thread once the worker is done; a context
    // destroyed first takes the connection with it.
    QObject::connect(hilo, &QThread::finished, contexto, [r, fin = std::move(fin)] { fin(*r); });
    // Nothing else owns the thread object, so it deletes itself once its work has ended.
    QObject::connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    // A program closing meanwhile lets the probe end (within its time-outs)
    // before its sockets' machinery goes.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, hilo, [hilo] { hilo->wait(); });
    hilo->start();
}

QString TextoMaestroActivo(const QString &direccion, const QString &log)
{
    QString t = QStringLiteral("Ya hay un maestro activo en ") + direccion;
    if (!log.isEmpty())
        t += QStringLiteral(" (log ") + log + QStringLiteral(")");
    return t + QStringLiteral(".\r\nConéctate como esclavo a esa IP; no se puede crear un segundo maestro.");
}

// Asks the candidates one at a time, in the host's order, and stops at the first that answers. An
// empty `excluir` skips none of them; on false both output texts are empty.
bool BuscarMaestroEnNodos(TAnfitrionPromocion &h, const QString &excluir, QString *direccion, QString *log)
{
    direccion->clear();
    log->clear();
    for (const QString &c : h.Candidatos()) {
        if (!excluir.trimmed().isEmpty() && IgualSinCasoAscii(excluir.trimmed(), c.trimmed()))
            continue;
        h.Panel(QStringLiteral("Comprobando ") + c + QStringLiteral("..."));
        h.ProcesarMensajes();
        QString l;
        if (h.Sondear(c, &l)) {
            *direccion = c.trimmed();
            *log = l;
            return true;
        }
    }
    return false;
}

// True means only that no master was found and the operator agreed: the Master role is still
// unticked then, and taking it is left to the caller.
bool ComprobarPromocion(TAnfitrionPromocion &h)
{
    bool &enCurso = h.PromocionEnCurso();
    // Messages are processed and dialogs opened during the check, so the menu command could arrive
    // again meanwhile. That second call returns here without touching the roles or the running
    // check's state.
    if (enCurso)
        return false;
    enCurso = true;
    h.SetMaster(false);
    h.SetEsclavo(false);
    h.SetDesactivado(true);
    h.HabilitarSincronizar(false);
    h.CursorEspera(true);
    // Forgets the address of an earlier attempt; it is set again only when a connected master
    // fails to answer.
    h.SetIPPromocion(QString());
    // However the check ends, the menu and the cursor come back.
    struct Fin {
        TAnfitrionPromocion &h;
        bool &enCurso;
        ~Fin()
        {
            h.CursorEspera(false);
            h.HabilitarSincronizar(true);
            enCurso = false;
        }
    } fin{h, enCurso};

    QString dir, log;
    if (h.ClienteConectado()) {
        QString m = h.DireccionCliente().trimmed();
        if (m.isEmpty())
            m = h.MasterIPConfig().trimmed();
        h.Panel(QStringLiteral("Comprobando el maestro ") + m + QStringLiteral("..."));
        h.ProcesarMensajes();
        // The current master is alive, so the slave ticks cleared at the start are put back. The
        // client connection was not closed and goes on as before.
        if (h.Sondear(m, &log)) {
            h.SetMaster(false);
            h.SetDesactivado(false);
            h.SetEsclavo(true);
            h.SetSincronizar(true);
            h.Panel(QStringLiteral("Maestro activo en ") + m);
            TrazaRol(QStringLiteral("Promocion bloqueada: maestro activo ") + m + QStringLiteral(" log=") +
                     log);
            AvisoMaestroActivo(m, log);
            return false;
        }
        // The local address has to be read before CerrarCliente, while the connection it belongs
        // to is still open.
        h.SetIPPromocion(h.DireccionLocalCliente().trimmed());
        h.SetEsclavo(false);
        h.SetSincronizar(false);
        h.CerrarCliente();
        h.SetDesactivado(true);
        h.Panel(QStringLiteral("Maestro sin respuesta. Comprobando la red..."));
        h.ProcesarMensajes();
        TrazaRol(QStringLiteral("Promocion: el maestro ") + m + QStringLiteral(" no responde; desconectado"));
    }

    // Nothing is excluded, so a master that has just failed to answer is asked again if it is
    // among the candidates.
    if (BuscarMaestroEnNodos(h, QString(), &dir, &log)) {
        h.SetMaster(false);
        h.SetDesactivado(true);
        h.Panel(QStringLiteral("Maestro activo en ") + dir);
        TrazaRol(QStringLiteral("Promocion bloqueada: maestro activo ") + dir + QStringLiteral(" log=") +
                 log);
        AvisoMaestroActivo(dir, log);
        return false;
    }

    orv::DialogRequest q;
    q.kind = orv::DialogKind::Question;
    q.title = QStringLiteral("Confirmar");
    q.text = QStringLiteral("Ningún maestro responde.\r\n\r\n¿Asumir el rol de maestro en este equipo?");
    q.buttons = orv::BtnYes | orv::BtnNo;
    q.defaultButton = orv::BtnNo;
    // Any answer but Yes cancels. A former slave was already disconnected above, so it stays on
    // "Desactivado" and is not connected again.
    if (orv::AskDialog(q) != orv::BtnYes) {
        h.SetMaster(false);
        h.SetDesactivado(true);
        h.Panel(QStringLiteral("Promoción cancelada"));
        TrazaRol(QStringLiteral("Promocion cancelada por el usuario"));
        return false;
    }
    // The question may have stood open for a long time, and another node may have become master
    // meanwhile, so the candidates are asked again just before the role is granted.
    if (BuscarMaestroEnNodos(h, QString(), &dir, &log)) {
        h.SetMaster(false);
        h.SetDesactivado(true);
        h.Panel(QStringLiteral("Maestro activo en ") + dir);
        TrazaRol(QStringLiteral("Promocion bloqueada en la verificacion final: ") + dir +
                 QStringLiteral(" log=") + log);
        AvisoMaestroActivo(dir, log);
        return false;
    }
    h.Panel(QStringLiteral("Asumiendo el rol de maestro..."));
    return true;
}

QString MensajeNuevoMasterPropio(const QString &operador, const QString &log, const QString &ip,
                                 const QString &ips, const QString &nodo)
{
    return MensajeNuevoMaster(operador.trimmed(), log, ip, ips, nodo);
}

// The addresses are noted and the trace written even while closing; only the notice is then left
// empty.
QString RecibirNuevoMaster(const QString &Datos, TOrigenMensaje Origen,
                           const std::function<void(const QString &)> &anotarNodo, bool cerrando)
{
    const QString m = MayusculasAscii(Datos);
    QString call = ValorEtiqueta(m, QStringLiteral("<CALL:"));
    const QString log = ValorEtiqueta(m, QStringLiteral("<LOG:"));
    const QString ip = ValorEtiqueta(m, QStringLiteral("<IP:"));
    const QString nodo = ValorEtiqueta(m, QStringLiteral("<NODE:"));
    const QString ips = ValorEtiqueta(m, QStringLiteral("<IPS:"));
    if (anotarNodo) {
        // The list comes first, then the single address, with blank entries skipped but repeats
        // kept: a list "A|B|" with address "A" notes A, B and A again.
        for (const QString &a : ips.split(u'|'))
            if (!a.trimmed().isEmpty())
                anotarNodo(a.trimmed());
        if (!ip.isEmpty())
            anotarNodo(ip);
    }
    // Without a callsign the address names the station, in the notice as well as in the trace.
    if (call.isEmpty())
        call = ip;
    const QString aviso =
        Origen == omEsclavo
            ? QStringLiteral("El esclavo ") + call + QStringLiteral(" se ha pasado a maestro (log ") + log +
                  QStringLiteral("). Revisa si ahora hay dos maestros.")
            : QStringLiteral("El nodo ") + call + QStringLiteral(" se ha pasado a maestro (log ") + log +
                  QStringLiteral("). Puede haber dos maestros.");
    TrazaRol(QStringLiteral("NUEVO_MASTER ") + call + QStringLiteral(" log=") + log + QStringLiteral(" ip=") +
             ip + QStringLiteral(" nodo=") + nodo + QStringLiteral(" origen=") + NombreOrigen(Origen));
    return cerrando ? QString() : aviso;
}
