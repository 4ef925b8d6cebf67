// What a slave makes of its master's PONG: whether the master has the
// shared log book open (else the slave warns once and leaves the role),
// the master's node id and address, the peers it names, and whether its
// log signature differs from the slave's own, which schedules a resync.
// Ages use the monotonic milliseconds of the link (0 = never).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TConexionEnlace;
class TDespachoEnlace;
class TTransporteEnlace;

// The slave's liveness state, cleared at every connection.
struct TEstadoVida {
    qint64 FSincroUltimoPong = 0;
    QString FNodoMaster;
    bool FSincroLogValido = false;
    bool FAvisoLogIncorrecto = false;
    QString FLogMasterAvisado;
    // The name of the log book the master has open, from its last PONG
    // that passed the log check (upper-cased): the book a slave that
    // names none shares.
    QString FLogMaestro;
    QString FUltimoMasterIP;
    int FSincroResyncIntentos = 0;
    bool FSincroPendienteResync = false;
    bool FSincroResincronizando = false;
    // Start of the last resync; 0 never.
    qint64 FSincroUltimoResync = 0;
    QString UltimoParFirmas;
    // The pair of signatures ("master|own") a merge ended with while nothing
    // went to the master: a resync cannot bring them together, so it is not
    // asked for again while the PONGs show that pair; reported once.
    QString ParSinArreglo;
    bool AvisadoSinArreglo = false;
    // GUARDAR sent, LISTO not yet in, and since when (0 not waiting).
    bool FSincroGuardarPedido = false;
    qint64 FSincroEsperaListo = 0;
};

// What the PONG handling needs of the station.
class TAnfitrionVida
{
  public:
    virtual ~TAnfitrionVida() = default;
    virtual qint64 AhoraMs() = 0;
    // The log grid's signature, and whether a log book is open.
    virtual QString FirmaLocal() = 0;
    virtual bool LogAbierto() = 0;
    // The log book this slave shares (RemoteLog or remoteName, trimmed).
    virtual QString NombreLogRemoto() = 0;
    // The address the client connected to.
    virtual QString DireccionMaestro() = 0;
    virtual int PendientesBuzon() = 0;
    // A modal warning (messages A and B); recorded before it is shown.
    virtual void AvisoModal(const QString &texto) = 0;
    // Tick "Desactivado" and leave the slave role.
    virtual void SalirDeEsclavo() = 0;
    // The master has another log book open than the one this slave names:
    // it goes on looking for a master of its own book.
    virtual void MaestroDeOtroLibro() = 0;
    // A slave that names no book keeps the one of the first master it
    // links to from then on (another club's master never gives it another).
    virtual void FijarLibro(const QString &log) = 0;
    // The master's PONG names its book with something that is not one plain
    // log-book name: refused, said on the trace and the error output.
    virtual void NombreLogRechazado(const QString &nombre) = 0;
    virtual void PanelEstado(const QString &texto) = 0;
    // Information balloon "Aviso" (skipped while the program closes).
    virtual void AvisoBandeja(const QString &texto) = 0;
    // One peer address named by the master; the station keeps it only when
    // it lies in its own local networks.
    virtual void AnotarPeer(const QString &direccion) = 0;
    virtual void TrazaSincro(const QString &texto) = 0;
    virtual void TrazaQSO(const QString &categoria, const QString &texto) = 0;
};

// A resync is not scheduled again within 60 s of the start of the last one.
constexpr qint64 kEsperaEntreResyncMs = 60 * 1000;
// After five differing signatures in a row a slave keeps trying, at this
// slower pace, instead of giving up until it reconnects.
constexpr qint64 kEsperaResyncPersistenteMs = 10 * 60 * 1000;

// Handles one PONG (its text as received; values are read upper-cased).
void ProcesarPong(TEstadoVida &e, TAnfitrionVida &h, const QString &Texto);

// Messages A and B.
QString MensajeLogDistinto(const QString &compartido, const QString &logMaster);
QString MensajeSinLogMaster(const QString &compartido);

// A live slave connection of the master other than the one asking: its
// remote address and the addresses it declared in its PING.
struct TPeerVivo {
    QString direccion;
    QString ips;
};
// The PEERS value of a PONG: each live slave's address and declared
// addresses, then the station's own ("|"-separated), each once (case of
// a-z ignored), cut to 16 from the end so the own addresses go first.
QString ListaPeersPong(const QList<TPeerVivo> &otros, const QString &textoPropias);

// The number of distinct non-blank addresses among the live connections.
int ContarEsclavosActivos(const QStringList &direccionesVivas);

// MASTER_OFF on every server connection, only while fewer than two slaves
// are live (with more they go on reconnecting, and one may take over).
// Returns whether it was sent; *traza gets the trace line. Write failures
// on one connection are ignored.
bool EnviarMasterOff(TTransporteEnlace &transporte, int vivos, const QString &motivo, QString *traza);

// The master's side of a PING: the node id and addresses the slave
// declares are stored with its connection's buffer, and any other server
// connection of the same node from the same address (a stale one of a
// slave that reconnected) is returned to be closed. The same node from
// another address is a second station with a copied identity: both
// connections stay and *repetido is set, so the answer tells the sender to
// make itself a new id. A connection without a buffer changes nothing.
// `trazas` gets the "ROL" trace lines; `direccion` gives a connection's
// remote address.
QList<TConexionEnlace *> AnotarPingEsclavo(TDespachoEnlace &despacho, TTransporteEnlace &transporte,
                                           TConexionEnlace *Socket, const QString &Texto,
                                           const std::function<QString(TConexionEnlace *)> &direccion,
                                           QStringList *trazas, bool *repetido = nullptr);

// --- Sync timer decisions (ages on the monotonic clock, "more than") ---
constexpr qint64 kSinPongMs = 35 * 1000;
constexpr qint64 kEsclavoInactivoMs = 30 * 1000;
constexpr qint64 kEsperaListoMs = 10 * 1000;

// A connected slave has heard no PONG for more than 35 s.
bool SinPongDemasiado(const TEstadoVida &e, qint64 ahora);
// A master's slave connection whose last activity lies more than 30 s back.
bool EsclavoInactivo(qint64 ultimo, qint64 ahora);

enum class TAccionResync { Nada, EnviarGuardar, Resincronizar };
// The resync step of a slave's tick. `listo`: every condition holds (a
// resync pending, the outbox empty, connected as slave, the editor idle,
// no add running, the master's log valid). GUARDAR goes first; without
// LISTO after more than 10 s the resync starts anyway.
TAccionResync PasoResync(TEstadoVida &e, bool listo, qint64 ahora);
// LISTO arrived: the wait ends; true when the resync is to start.
bool ProcesarListo(TEstadoVida &e);
