#include "stationlink/receive_pipeline.h"

#include "logcore/adif_format.h"
#include "logcore/book_lock.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/orv_logs.h"
#include "platform/write_lock.h"
#include "stationlink/link_message.h"
#include "stationlink/link_trust.h"
#include "stationlink/sync_link.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace
{

QString TextoControl(TComandoEnlace c)
{
    switch (c) {
    case TComandoEnlace::Ack:
        return QStringLiteral("ACK");
    case TComandoEnlace::Pong:
        return QStringLiteral("PONG");
    case TComandoEnlace::Ping:
        return QStringLiteral("PING");
    case TComandoEnlace::Guardar:
        return QStringLiteral("GUARDAR");
    case TComandoEnlace::Listo:
        return QStringLiteral("LISTO");
    case TComandoEnlace::MasterOff:
        return QStringLiteral("MASTER_OFF");
    case TComandoEnlace::NuevoMaster:
        return QStringLiteral("NUEVO_MASTER");
    case TComandoEnlace::Diploma:
        return QStringLiteral("DIPLOMA");
    case TComandoEnlace::Desconectar:
        return QStringLiteral("DESCONECTAR");
    default:
        return QString();
    }
}

// The connection a command belongs to: what a master sends comes on the
// slave's client, what a slave sends comes on the master's server. Another
// program (API port, UDP) and the wrong end of the link are never obeyed,
// so nobody outside the team can acknowledge a slave's messages away, take
// the master's part or disconnect the station.
bool OrigenDeComando(TComandoEnlace c, TOrigenMensaje origen)
{
    switch (c) {
    case TComandoEnlace::Ack:
    case TComandoEnlace::Pong:
    case TComandoEnlace::Listo:
    case TComandoEnlace::MasterOff:
    case TComandoEnlace::Desconectar:
        return origen == omMaster;
    case TComandoEnlace::Ping:
    case TComandoEnlace::Guardar:
        return origen == omEsclavo;
    // A slave that took over tells its master, which passes it on to its
    // other slaves: either kind of link connection.
    case TComandoEnlace::NuevoMaster:
        return origen != omExterno;
    case TComandoEnlace::Diploma:
        return origen != omExterno;
    default:
        return true;
    }
}

bool Urgente(const QString &Datos)
{
    switch (ComandoControl(MayusculasAscii(Datos))) {
    case TComandoEnlace::Ping:
    case TComandoEnlace::Pong:
    case TComandoEnlace::Ack:
        return true;
    default:
        return false;
    }
}

bool Contiene(const QString &mayusculas, const char *literal)
{
    return mayusculas.contains(QLatin1String(literal));
}

// 32-bit ticks widened to 64 bits: each call adds the wrapped difference to
// the previous one.
struct Monotono {
    bool iniciado = false;
    uint32_t ultimo = 0;
    qint64 total = 0;
};
Monotono g_monotono;

// What a datagram's dispatch came to, for the waiting datagrams.
TFinDespachoUdp FinDespachoUdp(const TDespacho &d)
{
    if (d.libroPerdido)
        return TFinDespachoUdp::LibroPerdido;
    if (d.aplicado == TResultadoAplicar::Aplicado)
        return TFinDespachoUdp::Anadido;
    if (d.aplicado == TResultadoAplicar::YaEstaba)
        return TFinDespachoUdp::YaEstaba;
    if (d.aplicado == TResultadoAplicar::Rechazado)
        return TFinDespachoUdp::NoSePuede;
    return TFinDespachoUdp::NoAnadido;
}

} // namespace

QString NombreOrigen(TOrigenMensaje origen)
{
    switch (origen) {
    case omEsclavo:
        return QStringLiteral("esclavo");
    case omMaster:
        return QStringLiteral("master");
    case omExterno:
        break;
    }
    return QStringLiteral("externo");
}

qint64 TDespachoEnlace::AhoraMs()
{
    const uint32_t t = orv::TickMs();
    if (!g_monotono.iniciado) {
        g_monotono.iniciado = true;
        g_monotono.ultimo = t;
        // Never 0, which stands for "never".
        g_monotono.total = qint64(t) + 1;
        return g_monotono.total;
    }
    g_monotono.total += qint64(uint32_t(t - g_monotono.ultimo));
    g_monotono.ultimo = t;
    return g_monotono.total;
}

TDespachoEnlace::TDespachoEnlace(TEnlaceSincro &enlace) : enlace_(enlace), esperaUdp_(enlace) {}

bool TManejadorControl::PingIdentifica(TConexionEnlace * /*Socket*/, const QString &T,
                                       const QString & /*reto*/)
{
    return !ValorEtiqueta(T, QStringLiteral("<NODE:")).isEmpty();
}

// ------------------------------------------------------------------ buffers

int TDespachoEnlace::IndiceBuffer(TConexionEnlace *Socket) const
{
    if (!Socket)
        return -1;
    for (int i = 0; i < FBuffers.size(); ++i)
        if (FBuffers.at(i).Socket == Socket)
            return i;
    return -1;
}

void TDespachoEnlace::AcumularBuffer(TConexionEnlace *Socket, const QString &texto, TOrigenMensaje origen)
{
    int i = IndiceBuffer(Socket);
    if (i < 0) {
        TBufferTCP b;
        b.Socket = Socket;
        b.Reto = NuevoReto();
        FBuffers.append(b);
        i = int(FBuffers.size()) - 1;
    }
    TBufferTCP &b = FBuffers[i];
    b.Datos += texto;
    b.DatosRecibidos = true;
    b.Ultimo = AhoraMs();
    const uint32_t llegada = orv::TickMs();

    static constexpr QStringView kComando = u"<COMMAND:";
    QString &datos = b.Datos;
    qsizetype inicio = 0, descartados = 0;
    if (b.Resincronizar) {
        const qsizetype c = datos.indexOf(kComando, 0, Qt::CaseInsensitive);
        if (c < 0) {
            // A "<COMMAND:" may be split between this read and the next.
            const qsizetype guardar = std::min<qsizetype>(datos.size(), kComando.size() - 1);
            datos.remove(0, datos.size() - guardar);
            return;
        }
        inicio = c;
        b.Resincronizar = false;
    }
    for (;;) {
        const qsizetype fin = FinDeMensaje(datos, inicio);
        const qsizetype largo = (fin < 0 ? datos.size() : fin) - inicio;
        if (largo > kMaxBuffer) {
            // A peer that never ends its message cannot fill the memory, and
            // the end of a message whose start was dropped must never be
            // taken (and acknowledged) as a message of its own: the text goes
            // up to the next command.
            const qsizetype c = datos.indexOf(kComando, inicio + 1, Qt::CaseInsensitive);
            if (c >= 0 && (fin < 0 || c < fin)) {
                descartados += c - inicio;
                inicio = c;
                continue;
            }
            descartados += largo;
            if (fin >= 0) {
                inicio = fin;
                continue;
            }
            inicio = datos.size();
            b.Resincronizar = true;
            break;
        }
        if (fin < 0)
            break;
        TPendiente p{datos.mid(inicio, largo), origen, Socket, false, llegada};
        p.DeEstacion = DeEstacion(Socket, origen, p.Datos);
        (Urgente(p.Datos) ? FUrgentes : FEntrantes).append(std::move(p));
        inicio = fin;
    }
    datos.remove(0, inicio);
    if (descartados > 0)
        TrazaQSO(QStringLiteral("EXC"), QStringLiteral("-"),
                 QStringLiteral("buffer lleno: %1 caracteres sin <EOR> descartados").arg(descartados));
}

bool TDespachoEnlace::DeEstacion(TConexionEnlace *Socket, TOrigenMensaje origen, const QString &Datos)
{
    if (origen != omEsclavo || !Socket)
        return false;
    if (!identificados_.contains(Socket)) {
        const QString T = MayusculasAscii(Datos);
        const TBufferTCP *b = Buffer(IndiceBuffer(Socket));
        if (ComandoControl(T) == TComandoEnlace::Ping &&
            ManejadorControl().PingIdentifica(Socket, T, b ? b->Reto : QString()))
            identificados_.insert(Socket);
    }
    return identificados_.contains(Socket);
}

void TDespachoEnlace::ReiniciarBuffer(TConexionEnlace *Socket)
{
    if (!Socket)
        return;
    const int i = IndiceBuffer(Socket);
    if (i >= 0)
        FBuffers.removeAt(i);
    identificados_.remove(Socket);
    TBufferTCP b;
    b.Socket = Socket;
    b.Ultimo = AhoraMs();
    b.Reto = NuevoReto();
    FBuffers.append(b);
}

void TDespachoEnlace::QuitarBuffer(TConexionEnlace *Socket)
{
    identificados_.remove(Socket);
    const int i = IndiceBuffer(Socket);
    if (i < 0)
        return;
    FBuffers[i] = FBuffers.constLast();
    FBuffers.removeLast();
}

void TDespachoEnlace::ConexionCerrada(TConexionEnlace *Socket)
{
    if (!Socket)
        return;
    QuitarBuffer(Socket);
    for (QList<TPendiente> *l : {&FPendientes, &FEntrantes, &FUrgentes, &retenidos_, &esperanLibro_})
        for (TPendiente &p : *l)
            if (p.Socket == Socket)
                p.Socket = nullptr;
    for (TAckDisco &a : acksDisco_)
        if (a.Socket == Socket)
            a.Socket = nullptr;
    if (socketEnCurso_ == Socket)
        socketEnCurso_ = nullptr;
}

bool TDespachoEnlace::BufferVivo(int indice) const
{
    if (indice < 0 || indice >= FBuffers.size())
        return false;
    const TBufferTCP &b = FBuffers.at(indice);
    if (b.Ultimo == 0)
        return false;
    const qint64 ms = AhoraMs() - b.Ultimo;
    return ms <= (b.DatosRecibidos ? 15000 : 5000);
}

// ------------------------------------------------------------------ framing

void TDespachoEnlace::TrocearRecibido(TConexionEnlace *Socket, const QString &texto, TOrigenMensaje origen)
{
    if (!Socket) {
        QString resto = texto;
        for (const QString &m : TrocearMensajes(resto))
            RecibirMensaje(m, origen, nullptr, false);
        return;
    }
    // Whole messages are queued at once: a read that arrives while one of
    // them is applied appends behind them, so nothing is handed on twice or
    // out of order, and the queue of a long burst is never cut short.
    AcumularBuffer(Socket, texto, origen);
    if (!FProcesandoMensaje)
        Procesar(nullptr);
}

// ----------------------------------------------------------------- dispatch

void TDespachoEnlace::RecibirMensaje(const QString &Datos, TOrigenMensaje Origen, TConexionEnlace *Socket,
                                     bool DesdeUDP)
{
    if (RecortarBlancos(Datos).isEmpty())
        return;
    if (FProcesandoMensaje) {
        if (FPendientes.size() < kMaxPendientes) {
            FPendientes.append(TPendiente{Datos, Origen, Socket, DesdeUDP, orv::TickMs(),
                                          !DesdeUDP && DeEstacion(Socket, Origen, Datos)});
        } else {
            TrazaQSO(QStringLiteral("EXC"), MsgIdDe(Datos),
                     QStringLiteral("cola de espera llena (%1): mensaje descartado origen=%2 texto=%3")
                         .arg(kMaxPendientes)
                         .arg(NombreOrigen(Origen), RecortarTexto(Datos, 200)));
        }
        return;
    }
    const TPendiente p{Datos,    Origen,        Socket,
                       DesdeUDP, orv::TickMs(), !DesdeUDP && DeEstacion(Socket, Origen, Datos)};
    Procesar(&p);
}

void TDespachoEnlace::Procesar(const TPendiente *primero)
{
    // A received message never waits for a file another program is
    // writing: what it could not write waits in memory for a later try.
    const orv::TSinEsperaDeCerrojos sinEspera;
    FProcesandoMensaje = true;
    struct Fin {
        TDespachoEnlace *d;
        ~Fin()
        {
            d->FProcesandoMensaje = false;
            d->socketEnCurso_ = nullptr;
        }
    } fin{this};
    QElapsedTimer turno;
    turno.start();
    if (primero)
        Encaminar(*primero);
    for (bool alguno = primero != nullptr;; alguno = true) {
        QList<TPendiente> &cola = !FUrgentes.isEmpty()     ? FUrgentes
                                  : !FPendientes.isEmpty() ? FPendientes
                                                           : FEntrantes;
        if (cola.isEmpty())
            break;
        if (turnoMs_ >= 0 && alguno && turno.elapsed() >= turnoMs_) {
            // The rest after the window's events; a read meanwhile starts
            // the next turn itself.
            if (!continuacion_) {
                continuacion_ = true;
                QTimer::singleShot(1, &contexto_, [this] {
                    continuacion_ = false;
                    if (!FProcesandoMensaje)
                        Procesar(nullptr);
                });
            }
            break;
        }
        const TPendiente p = cola.takeFirst();
        if (!RecortarBlancos(p.Datos).isEmpty())
            Encaminar(p);
    }
}

void TDespachoEnlace::Encaminar(const TPendiente &p)
{
    if (retener_ && p.Origen == omMaster && !p.DesdeUDP) {
        const TComandoEnlace c = ComandoDe(p.Datos);
        if (c == TComandoEnlace::Log || c == TComandoEnlace::Editar || c == TComandoEnlace::Eliminar ||
            c == TComandoEnlace::Diploma) {
            retenidos_.append(p);
            return;
        }
    }
    llegadaEnCurso_ = p.Llegada;
    deEstacionEnCurso_ = p.DeEstacion;
    const TDespacho d = DespacharMensaje(p.Datos, p.Origen, p.Socket, p.DesdeUDP);
    if (p.DesdeUDP)
        esperaUdp_.Despachado(p.EnEspera, p.Datos, FinDespachoUdp(d));
    llegadaEnCurso_ = 0;
    deEstacionEnCurso_ = false;
}

void TDespachoEnlace::SoltarRetenidos(const std::function<bool(const QString &Datos)> &yaEsta)
{
    retener_ = false;
    const QList<TPendiente> lista = std::exchange(retenidos_, {});
    for (const TPendiente &p : lista) {
        if (yaEsta && ComandoDe(p.Datos) == TComandoEnlace::Log && yaEsta(p.Datos)) {
            TrazaQSO(QStringLiteral("DUP"), MsgIdDe(p.Datos), QStringLiteral("LOG ya traido por la fusion"));
            continue;
        }
        // Behind a message being applied they wait in the queue that has no
        // limit: a burst held back during the resync is never cut short.
        if (FProcesandoMensaje)
            FEntrantes.append(p);
        else
            Procesar(&p);
    }
}

TDespacho TDespachoEnlace::DespacharMensaje(const QString &Datos, TOrigenMensaje Origen,
                                            TConexionEnlace *Socket, bool DesdeUDP)
{
    const orv::TSinEsperaDeCerrojos sinEspera;
    socketEnCurso_ = Socket;
    const QString id = MsgIdDe(Datos);
    const QString T = MayusculasAscii(Datos);
    const QString rol = enlace_.NombreRolSincro();

    const TComandoEnlace control = ComandoControl(T);
    // What a refusal names: the control command, else the message's start.
    const auto Que = [&] {
        return control != TComandoEnlace::Ninguno ? TextoControl(control)
                                                  : RecortarTexto(NombreComando(T), 20);
    };
    // The link port takes commands only from a station of the link: a
    // connection whose peer has not named its station in a PING changes
    // nothing, saves nothing and is never relayed.
    if (Origen == omEsclavo && !DesdeUDP && control != TComandoEnlace::Ping && !deEstacionEnCurso_) {
        Descartar(
            Origen, id,
            QStringLiteral("%1 ignorado: la conexión no se ha identificado como estación (PING con NODE) "
                           "rol=%2")
                .arg(Que(), rol),
            Datos);
        return {};
    }
    // On a club with its own secret, what comes on the slave's connection
    // counts only once the master proved itself there (its PONG first).
    if (Origen == omMaster && !DesdeUDP && control != TComandoEnlace::Pong &&
        !ManejadorControl().MaestroProbado()) {
        Descartar(Origen, id,
                  QStringLiteral("%1 ignorado: el maestro no ha probado el secreto del club en esta "
                                 "conexión rol=%2")
                      .arg(Que(), rol),
                  Datos);
        return {};
    }
    if (control != TComandoEnlace::Ninguno) {
        if (!OrigenDeComando(control, Origen)) {
            Descartar(Origen, id,
                      QStringLiteral("control %1 ignorado: no procede de origen=%2 rol=%3")
                          .arg(TextoControl(control), NombreOrigen(Origen) + (DesdeUDP ? "(UDP)" : ""), rol),
                      Datos);
            return {};
        }
        TManejadorControl &c = ManejadorControl();
        switch (control) {
        case TComandoEnlace::Ack:
            enlace_.SincroRecibirAck(Datos);
            break;
        case TComandoEnlace::Pong:
            // (Its HORA is compared once the PONG proved where it comes from.)
            c.ProcesarPong(Datos);
            break;
        case TComandoEnlace::Ping:
            c.AnotarPingEsclavo(Socket, Datos);
            if (socketEnCurso_)
                c.ResponderPong(socketEnCurso_);
            break;
        case TComandoEnlace::Guardar:
            if (!c.SincroResponderListo(Socket))
                Descartar(Origen, id, QStringLiteral("GUARDAR repetido sin cambios en el log: solo LISTO"),
                          Datos);
            break;
        case TComandoEnlace::Listo:
            c.ProcesarListo();
            break;
        case TComandoEnlace::MasterOff:
            c.RecibirMasterOff(Datos);
            break;
        case TComandoEnlace::NuevoMaster:
            if (c.RecibirNuevoMaster(Datos, Origen))
                ReenviarAEsclavos(Datos, Origen, socketEnCurso_);
            break;
        default:
            break;
        }
        return {};
    }

    // A datagram is a contact without a command; over TCP a text that names
    // no command changes nothing.
    if (!DesdeUDP && ComandoDe(Datos) == TComandoEnlace::Ninguno) {
        Descartar(Origen, id, QStringLiteral("texto vacío o sin comando: descartado rol=") + rol, Datos);
        return {};
    }
    // A datagram without a callsign is no contact: a program that sends
    // hundreds of them gets one trace line and the 10-s count, as the link
    // port's refusals do.
    if (DesdeUDP && RecortarBlancos(TCamposLeidos(T).Valor(QStringLiteral("CALL"))).isEmpty()) {
        enlace_.Anfitrion().SetPanelEstado(4, QStringLiteral("QSO recibido sin indicativo: no añadido"));
        Descartar(Origen, id, QStringLiteral("datagrama sin CALL: descartado rol=") + rol, Datos);
        return {};
    }
    const bool desconectar = Contiene(T, "<COMMAND:11>DESCONECTAR");
    for (TComandoEnlace c : {TComandoEnlace::Diploma, TComandoEnlace::Desconectar}) {
        const bool es = c == TComandoEnlace::Desconectar ? desconectar : Contiene(T, "<COMMAND:7>DIPLOMA");
        if (es && !OrigenDeComando(c, Origen)) {
            Descartar(Origen, id,
                      QStringLiteral("%1 ignorado: no procede de origen=%2 rol=%3")
                          .arg(TextoControl(c), NombreOrigen(Origen), rol),
                      Datos);
            return {};
        }
    }

    if (Origen == omEsclavo)
        TrazaSincro(QStringLiteral("Recibido de esclavo: ") + Datos.left(40));
    TrazaQSO(QStringLiteral("RX"), id,
             QStringLiteral("origen=%1 cmd=%2 rol=%3 len=%4 texto=%5")
                 .arg(NombreOrigen(Origen), ValorEtiqueta(T, QStringLiteral("<COMMAND:")), rol)
                 .arg(Datos.size())
                 .arg(RecortarTexto(Datos, 2000)));

    // The one rule for "the same again": a message already taken (its
    // MSGID) is never applied twice; a contact that the open log holds now
    // is not added twice (the applying step sees to that); anything else
    // is applied, such as a contact deleted and logged again.
    const QString msgid = ValorEtiqueta(T, QStringLiteral("<MSGID:"));
    const QString m = msgid.isEmpty() ? QString() : QStringLiteral("M|") + msgid;
    if (!m.isEmpty() && MensajeYaVisto(m)) {
        enlace_.Anfitrion().SetPanelEstado(4, QStringLiteral("Duplicado ignorado"));
        TrazaQSO(QStringLiteral("DUP"), id,
                 QStringLiteral("ignorado clave=%1 rol=%2").arg(RecortarTexto(m, 120), rol));
        if (Origen != omEsclavo)
            return {};
        // Taken, but not on disk yet: the acknowledgement goes, on this
        // connection, once it is.
        SoltarAcksDeOtroLibro();
        for (TAckDisco &a : acksDisco_)
            if (a.m == m) {
                a.Socket = socketEnCurso_;
                return {};
            }
        enlace_.SincroEnviarAck(socketEnCurso_, Datos);
        return {};
    }

    if (RechazoPorLibroPerdido(Datos, Origen, Socket, DesdeUDP, id))
        return TDespacho{.libroPerdido = true, .aplicado = std::nullopt};

    // The id is noted only once the message has been taken: a contact that
    // the add refused, or an apply that failed, is applied when it comes
    // again (a slave sends it again until it is acknowledged).
    bool tomado = false, yaEstaba = false, excepcion = false, sinComando = false;
    TDespacho despacho;
    if (aplicador_) {
        aplicador_->SetLlegadaEnCurso(llegadaEnCurso_ != 0 ? llegadaEnCurso_ : orv::TickMs());
        aplicador_->SetTextoReenvio(QString());
        try {
            const TResultadoAplicar r = DesdeUDP ? aplicador_->AplicarUDP(Datos)
                                                 : aplicador_->AplicarTCP(Datos, Socket, Origen != omExterno);
            despacho.aplicado = r;
            tomado = r == TResultadoAplicar::Aplicado;
            yaEstaba = r == TResultadoAplicar::YaEstaba || r == TResultadoAplicar::Rechazado;
            sinComando = r == TResultadoAplicar::SinComando;
        } catch (const std::exception &e) {
            excepcion = true;
            const QString texto = QString::fromLocal8Bit(e.what());
            enlace_.Anfitrion().SetPanelEstado(4, QStringLiteral("Descartado: ") + texto);
            TrazaQSO(QStringLiteral("EXC"), id,
                     QStringLiteral("al aplicar %1: %2 | texto=%3")
                         .arg(ExceptionClassName(e), texto, RecortarTexto(Datos, 1500)));
        } catch (...) {
            excepcion = true;
            enlace_.Anfitrion().SetPanelEstado(4, QStringLiteral("Descartado: error desconocido"));
            TrazaQSO(
                QStringLiteral("EXC"), id,
                QStringLiteral("al aplicar: error desconocido | texto=%1").arg(RecortarTexto(Datos, 1500)));
        }
    }
    if ((tomado || yaEstaba) && Origen != omEsclavo)
        AnotarMensajeVisto(m);

    if (Origen == omEsclavo) {
        TrazaSincro(QStringLiteral("Aplicado en master: ") + Datos.left(40));
        if (excepcion) {
            TrazaQSO(QStringLiteral("APL"), id,
                     QStringLiteral("error al aplicar; no se confirma | rol=") + rol);
        } else if (sinComando) {
            TrazaQSO(QStringLiteral("APL"), id,
                     QStringLiteral("texto sin comando; no se confirma | rol=") + rol);
        } else if (!tomado && !yaEstaba) {
            TrazaQSO(QStringLiteral("APL"), id,
                     QStringLiteral("NO insertado (fila no creada); no se confirma | rol=") + rol);
        } else {
            Confirmar(socketEnCurso_, Datos, m);
        }
    }
    // Only what this station took goes on to the other slaves; a message
    // refused here comes again from its slave and is relayed then. An edit
    // goes back to the slave that sent it as well: edits that cross end in
    // the order the master applied them, on every station.
    if (tomado)
        ReenviarAEsclavos(aplicador_ && !aplicador_->TextoReenvio().isEmpty() ? aplicador_->TextoReenvio()
                                                                              : Datos,
                          Origen, ComandoDe(Datos) == TComandoEnlace::Editar ? nullptr : socketEnCurso_);
    return despacho;
}

bool TDespachoEnlace::RechazoPorLibroPerdido(const QString &Datos, TOrigenMensaje Origen,
                                             TConexionEnlace *Socket, bool DesdeUDP, const QString &id)
{
    const TComandoEnlace c = DesdeUDP ? TComandoEnlace::Log : ComandoDe(Datos);
    if (c != TComandoEnlace::Log && c != TComandoEnlace::Editar && c != TComandoEnlace::Eliminar)
        return false;
    TAnfitrionEnlace &h = enlace_.Anfitrion();
    const QString libro = h.ArchivoLogActual();
    if (libro.trimmed().isEmpty() || !LibroPerdidoAqui(libro))
        return false;
    const QString nombre = QFileInfo(libro).completeBaseName();
    const QString rol = enlace_.NombreRolSincro();
    h.AvisarLibroPerdido();
    if (Origen == omMaster && !DesdeUDP) {
        if (libroEsperado_ != libro) {
            esperanLibro_.clear();
            libroEsperado_ = libro;
        }
        if (esperanLibro_.size() < kMaxEsperanLibro) {
            esperanLibro_.append(TPendiente{Datos, Origen, Socket, false, orv::TickMs(), false});
            TrazaQSO(QStringLiteral("APL"), id,
                     QStringLiteral("el log %1 lo tiene otro programa: espera a que se vuelva a abrir aquí "
                                    "(%2 en espera) | rol=%3")
                         .arg(nombre)
                         .arg(esperanLibro_.size())
                         .arg(rol));
        } else {
            TrazaQSO(QStringLiteral("APL"), id,
                     QStringLiteral("el log %1 lo tiene otro programa y hay %2 cambios en espera: "
                                    "descartado; llegará con la próxima resincronización | rol=%3")
                         .arg(nombre)
                         .arg(kMaxEsperanLibro)
                         .arg(rol));
        }
        h.SetPanelEstado(
            4, QStringLiteral("Cambio del maestro en espera: el log %1 lo tiene otro programa").arg(nombre));
        return true;
    }
    // A datagram gets no answer and is never sent again: it waits on disk
    // for the book (TEsperaUdp).
    if (DesdeUDP)
        return true;
    const QString motivo = MensajeLibroPerdido(libro);
    if (Origen == omEsclavo) {
        TrazaQSO(QStringLiteral("APL"), id,
                 QStringLiteral("el log %1 lo tiene otro programa: no se aplica ni se confirma | rol=%2")
                     .arg(nombre, rol));
        h.SetPanelEstado(
            4,
            QStringLiteral("Cambio de un esclavo no aplicado: el log %1 lo tiene otro programa").arg(nombre));
        return true;
    }
    TrazaQSO(QStringLiteral("APL"), id,
             QStringLiteral("cambio externo rechazado: el log %1 lo tiene otro programa | rol=%2")
                 .arg(nombre, rol));
    h.SetPanelEstado(
        4, QStringLiteral("Cambio de otro programa rechazado: el log %1 lo tiene otro programa").arg(nombre));
    // The program that sent it hears why on its own connection (a datagram
    // has none).
    if (Socket && !DesdeUDP) {
        QString respuesta = adif(QStringLiteral("COMMAND"), QStringLiteral("RECHAZADO"));
        if (!id.isEmpty() && id != QLatin1String("-"))
            respuesta += adif(QStringLiteral("MSGID"), ValorEnlace(id));
        respuesta += adif(QStringLiteral("MOTIVO"), ValorEnlace(motivo)) + QStringLiteral("<EOR>\r\n");
        QString error;
        if (!Socket->Escribir(TextoACable(respuesta), &error))
            TrazaQSO(QStringLiteral("APL"), id, QStringLiteral("respuesta de rechazo no enviada: ") + error);
    }
    return true;
}

void TDespachoEnlace::LibroAbiertoDeNuevo()
{
    const QString abierto = enlace_.Anfitrion().ArchivoLogActual();
    const bool hayUdp = esperaUdp_.HayDelLibro(abierto);
    if (esperanLibro_.isEmpty() && !hayUdp)
        return;
    // After the open has run to its end: the grid, the panel and the
    // statistics are the book's again.
    QTimer::singleShot(0, &contexto_, [this] {
        AplicarUdpEnEspera();
        const QString libro = enlace_.Anfitrion().ArchivoLogActual();
        const QList<TPendiente> lista = std::exchange(esperanLibro_, {});
        const QString esperado = std::exchange(libroEsperado_, QString());
        const bool mismo = !libro.isEmpty() && QFileInfo(libro) == QFileInfo(esperado);
        for (const TPendiente &p : lista) {
            if (!mismo) {
                TrazaQSO(QStringLiteral("APL"), MsgIdDe(p.Datos),
                         QStringLiteral("descartado: esperaba al log %1 y se ha abierto otro")
                             .arg(QFileInfo(esperado).fileName()));
                continue;
            }
            if (FProcesandoMensaje)
                FEntrantes.append(p);
            else
                Procesar(&p);
        }
    });
}

void TDespachoEnlace::AplicarUdpEnEspera()
{
    for (const TContactoEnEspera &c : esperaUdp_.PorAplicar()) {
        const TPendiente p{c.Texto, omExterno, nullptr, true, 0, false, c.Id};
        if (FProcesandoMensaje)
            FEntrantes.append(p);
        else
            Procesar(&p);
    }
}

void TDespachoEnlace::Descartar(TOrigenMensaje Origen, const QString &id, const QString &motivo,
                                const QString &Datos)
{
    TDescartes &d = descartes_[Origen];
    if (d.abierto) {
        ++d.cuenta;
        return;
    }
    TrazaQSO(QStringLiteral("RX"), id, motivo + QStringLiteral(" | texto=") + RecortarTexto(Datos, 200));
    d.abierto = true;
    d.cuenta = 0;
    QTimer::singleShot(10000, &contexto_, [this, Origen] { VolcarDescartes(Origen); });
}

void TDespachoEnlace::VolcarDescartes(TOrigenMensaje Origen)
{
    TDescartes &d = descartes_[Origen];
    if (d.cuenta == 0) {
        d.abierto = false;
        return;
    }
    TrazaQSO(
        QStringLiteral("RX"), QStringLiteral("-"),
        QStringLiteral("%1 textos vacíos, sin comando, no admitidos o repetidos más de origen=%2 descartados "
                       "en 10 s")
            .arg(d.cuenta)
            .arg(NombreOrigen(Origen)));
    d.cuenta = 0;
    QTimer::singleShot(10000, &contexto_, [this, Origen] { VolcarDescartes(Origen); });
}

void TDespachoEnlace::ReenviarAEsclavos(const QString &Datos, TOrigenMensaje Origen, TConexionEnlace *Socket)
{
    if (Origen != omEsclavo)
        return;
    const QString T = MayusculasAscii(Datos);
    if (Contiene(T, "<COMMAND:11>DESCONECTAR") || Contiene(T, "<COMMAND:7>DIPLOMA"))
        return;
    TTransporteEnlace *red = enlace_.Transporte();
    if (!red || !red->ServidorActivo())
        return;
    const QByteArray bytes = TextoACable(Datos);
    const bool soloProbadas = ManejadorControl().Estricto();
    for (int i = 0; i < red->ConexionesServidor(); ++i) {
        TConexionEnlace *c = red->ConexionServidor(i);
        if (!c || c == Socket || (soloProbadas && !identificados_.contains(c)))
            continue;
        QString error;
        c->Escribir(bytes, &error);
    }
}

// ---------------------------------------------------------- taken messages

namespace
{

const char *const kArchivoAplicados = "sync_aplicados.dat";

bool EsClaveId(const QString &clave)
{
    return clave.startsWith(QLatin1String("M|")) && clave.size() > 2;
}

// An id as a station makes it (hexadecimal digits) goes into the file; any
// other text a peer wrote there is remembered for this run only.
bool IdGuardable(QStringView id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

} // namespace

bool TDespachoEnlace::MensajeYaVisto(const QString &clave)
{
    if (!EsClaveId(clave))
        return false;
    CargarIds();
    return ids_.contains(clave);
}

int TDespachoEnlace::IdsRecordados()
{
    CargarIds();
    return int(idsOrden_.size());
}

void TDespachoEnlace::RecordarId(const QString &clave)
{
    while (idsOrden_.size() >= kMaxIds)
        ids_.remove(idsOrden_.takeFirst());
    idsOrden_.append(clave);
    ids_.insert(clave);
}

void TDespachoEnlace::Confirmar(TConexionEnlace *Socket, const QString &Datos, const QString &m)
{
    const TAnfitrionEnlace &a = enlace_.Anfitrion();
    const uint64_t pedido = a.GuardadoPedido();
    if (m.isEmpty() || a.GuardadoEnDisco() >= pedido) {
        AnotarMensajeVisto(m);
        enlace_.SincroEnviarAck(Socket, Datos);
        return;
    }
    SoltarAcksDeOtroLibro();
    CargarIds();
    if (!ids_.contains(m))
        RecordarId(m);
    acksDisco_.append({Socket, Datos, m, pedido, a.ArchivoLogActual()});
    TrazaQSO(QStringLiteral("ACK"), MsgIdDe(Datos),
             QStringLiteral("en espera: el cambio aún no está en el disco | rol=") +
                 enlace_.NombreRolSincro());
}

void TDespachoEnlace::SoltarAcksDeOtroLibro()
{
    const TAnfitrionEnlace &h = enlace_.Anfitrion();
    const QString libro = h.ArchivoLogActual();
    for (qsizetype i = 0; i < acksDisco_.size();) {
        const TAckDisco &a = acksDisco_.at(i);
        if (a.libro == libro || h.GuardadoEnDiscoDe(a.libro) >= a.guardado) {
            ++i;
            continue;
        }
        TrazaQSO(QStringLiteral("ACK"), MsgIdDe(a.Datos),
                 QStringLiteral("sin confirmar: su log (%1) se cerró sin llegar al disco")
                     .arg(QFileInfo(a.libro).fileName()));
        ids_.remove(a.m);
        idsOrden_.removeOne(a.m);
        acksDisco_.removeAt(i);
    }
}

void TDespachoEnlace::LibroGuardado()
{
    SoltarAcksDeOtroLibro();
    const TAnfitrionEnlace &h = enlace_.Anfitrion();
    for (qsizetype i = 0; i < acksDisco_.size();) {
        if (acksDisco_.at(i).guardado > h.GuardadoEnDiscoDe(acksDisco_.at(i).libro)) {
            ++i;
            continue;
        }
        const TAckDisco a = acksDisco_.takeAt(i);
        EscribirId(a.m);
        if (a.Socket)
            enlace_.SincroEnviarAck(a.Socket, a.Datos);
    }
    esperaUdp_.LibroGuardado();
}

void TDespachoEnlace::AnotarMensajeVisto(const QString &clave)
{
    if (!EsClaveId(clave))
        return;
    CargarIds();
    if (ids_.contains(clave))
        return;
    RecordarId(clave);
    EscribirId(clave);
}

void TDespachoEnlace::EscribirId(const QString &clave)
{
    if (!EsClaveId(clave))
        return;
    const QStringView id = QStringView(clave).mid(2);
    if (!IdGuardable(id))
        return;
    // One line appended per message: a backlog of thousands costs no
    // rewrite, and the file is cut back to the newest ids now and then.
    QByteArray linea = id.toLatin1() + '\n';
    if (!idsFinDeLinea_)
        linea.prepend('\n');
    QFile f(RutaPrograma(QLatin1String(kArchivoAplicados)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(linea) != linea.size() || !f.flush()) {
        // Part of it may have reached the file.
        idsFinDeLinea_ = false;
        TrazaError(QStringLiteral("No se pudo anotar el mensaje aplicado en %1: %2")
                       .arg(f.fileName(), f.errorString()));
        return;
    }
    f.close();
    idsFinDeLinea_ = true;
    if (++lineasIds_ >= 2 * kMaxIds)
        CompactarIds();
}

void TDespachoEnlace::CargarIds()
{
    if (idsCargados_)
        return;
    idsCargados_ = true;
    QFile f(RutaPrograma(QLatin1String(kArchivoAplicados)));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray datos = f.readAll();
    f.close();
    idsFinDeLinea_ = datos.isEmpty() || datos.endsWith('\n');
    // A damaged line (a torn id, NUL bytes) is no id and is skipped.
    const QList<QByteArray> lineas = datos.split('\n');
    for (const QByteArray &l : lineas) {
        const QString id = QString::fromLatin1(l.trimmed());
        if (!IdGuardable(id))
            continue;
        ++lineasIds_;
        const QString clave = QStringLiteral("M|") + id;
        if (!ids_.contains(clave))
            RecordarId(clave);
    }
    if (lineasIds_ > kMaxIds + kMaxIds / 4)
        CompactarIds();
}

void TDespachoEnlace::CompactarIds()
{
    QByteArray datos;
    datos.reserve(idsOrden_.size() * 33);
    // An id whose change waits for the disk is written once it is there.
    QSet<QString> enEspera;
    for (const TAckDisco &a : acksDisco_)
        enEspera.insert(a.m);
    int n = 0;
    for (const QString &clave : idsOrden_) {
        const QStringView id = QStringView(clave).mid(2);
        if (IdGuardable(id) && !enEspera.contains(clave)) {
            datos += id.toLatin1() + '\n';
            ++n;
        }
    }
    QString error;
    if (orv::WriteFileAtomic(RutaPrograma(QLatin1String(kArchivoAplicados)), datos, &error)) {
        lineasIds_ = n;
        idsFinDeLinea_ = true;
    } else
        TrazaError(
            QStringLiteral("No se pudo reescribir %1: %2").arg(QLatin1String(kArchivoAplicados), error));
}
