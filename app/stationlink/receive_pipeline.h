// The one road of every text that reaches this station from the link or
// from another program: the bytes of each TCP connection are cut into
// messages at "<EOR>" with a buffer per connection, each message is
// dispatched at once or, while another is being applied, parked in a short
// queue; the dispatcher routes link-control commands to their handlers,
// drops duplicates, applies log commands and contacts to the open log,
// acknowledges slaves and relays a slave's message to the other slaves.
//
// Everything runs on the UI thread. Applying a contact goes through the
// add transaction, which lets the event loop run, so a read or a datagram
// can arrive in the middle of an apply: it is parked and dispatched right
// after, in arrival order.
#pragma once

#include "stationlink/link_transport.h"
#include "stationlink/waiting_contacts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TEnlaceSincro;

enum TOrigenMensaje {
    omEsclavo, // from a slave, over the master's server
    omMaster,  // from the master, over the slave's client
    omExterno, // from another program, over the API port or UDP
};

// "esclavo", "master", "externo".
QString NombreOrigen(TOrigenMensaje origen);

// The text received on one connection and not yet cut into messages.
struct TBufferTCP {
    TConexionEnlace *Socket = nullptr;
    QString Datos;
    QString Nodo, IPs; // declared by the peer in its PING
    bool DatosRecibidos = false;
    // Monotonic time (ms) of the last read or of the (re)making; 0 never.
    qint64 Ultimo = 0;
    // Text was dropped for running past the limit without an end: what
    // follows is skipped up to the next "<COMMAND:", so no message is ever
    // framed from the tail of a cut one.
    bool Resincronizar = false;
    // The challenge this station's PONGs give the peer on this connection,
    // made with the buffer: a slave on a club with its own secret answers
    // it in its PING to prove it belongs.
    QString Reto;
};

// A message parked while another is being applied.
struct TPendiente {
    QString Datos;
    TOrigenMensaje Origen = omExterno;
    TConexionEnlace *Socket = nullptr; // null for UDP, or once it closed
    bool DesdeUDP = false;
    // Tick (ms) at which it was read; 0 = when it is dispatched.
    uint32_t Llegada = 0;
    // It came on a connection of the link port whose peer had named its
    // station before sending it.
    bool DeEstacion = false;
    // A datagram kept on disk for its book (TEsperaUdp): its id.
    QString EnEspera = {};
};

// What applying one message came to.
enum class TResultadoAplicar {
    Aplicado,    // the command was taken (a LOG created its row)
    NoInsertado, // a LOG or contact that created no row
    SinComando,  // a text that never ended or names no command: nothing done
    // A contact that the log holds already (another station's sent again
    // after a lost acknowledgement, a reconnection or a restart, or another
    // program's sent twice): taken without a second row, acknowledged and
    // not relayed.
    YaEstaba,
    // Refused for what it carries (a callsign or band no log may hold): it
    // would be refused every time, so its sender is acknowledged and it is
    // not relayed.
    Rechazado,
};

// What dispatching one message came to.
struct TDespacho {
    // A change of the open book while another program holds it: refused,
    // or kept for the book, never applied.
    bool libroPerdido = false;
    // What applying it came to; none when it was not applied (dropped, a
    // control command, one taken before, or its apply failed).
    std::optional<TResultadoAplicar> aplicado;
};

// The applying step: log commands over TCP, contacts by UDP. Exceptions
// leave it and reach the dispatcher. `remoto`: the message came from
// another station, not from another program.
class TAplicadorMensajes
{
  public:
    virtual ~TAplicadorMensajes() = default;
    virtual TResultadoAplicar AplicarTCP(const QString &Datos, TConexionEnlace *SocketOrigen,
                                         bool remoto) = 0;
    virtual TResultadoAplicar AplicarUDP(const QString &Datos) = 0;

    // The tick (ms) at which the message being applied was read.
    uint32_t LlegadaEnCurso() const { return llegada_; }
    void SetLlegadaEnCurso(uint32_t t) { llegada_ = t; }
    // The text a master relays for the message just applied, when it is
    // not the message as it came (empty: as it came).
    const QString &TextoReenvio() const { return reenvio_; }
    void SetTextoReenvio(const QString &texto) { reenvio_ = texto; }

  private:
    uint32_t llegada_ = 0;
    QString reenvio_;
};

// The handlers of the link-control commands; the roles and liveness of the
// link fill them in. Each does nothing by default.
class TManejadorControl
{
  public:
    virtual ~TManejadorControl() = default;
    virtual void ProcesarPong(const QString & /*Datos*/) {}
    virtual void AnotarPingEsclavo(TConexionEnlace * /*Socket*/, const QString & /*Datos*/) {}
    virtual void ResponderPong(TConexionEnlace * /*Socket*/) {}
    // False when it only answered LISTO: nothing changed in the log since
    // the last GUARDAR's save, so the book was not sorted and saved again.
    virtual bool SincroResponderListo(TConexionEnlace * /*Socket*/) { return true; }
    virtual void ProcesarListo() {}
    virtual void RecibirMasterOff(const QString & /*Datos*/) {}
    // False when it was refused: it is then passed on to nobody.
    virtual bool RecibirNuevoMaster(const QString & /*Datos*/, TOrigenMensaje /*Origen*/) { return true; }
    // Whether the PING `T` (upper-cased) on a connection of the master's
    // port makes its peer a station of the link, given the challenge `reto`
    // this station gave on that connection: by default a PING that names
    // its node.
    virtual bool PingIdentifica(TConexionEnlace * /*Socket*/, const QString &T, const QString & /*reto*/);
    // The master of this slave has proved itself on its connection, so
    // what it sends counts.
    virtual bool MaestroProbado() { return true; }
    // The club runs on its own secret: the master passes the changes of its
    // book only to stations that proved it.
    virtual bool Estricto() { return false; }
};

class TDespachoEnlace
{
  public:
    static constexpr int kMaxBuffer = 262144;
    static constexpr int kMaxPendientes = 100;
    // A taken message is known by its MSGID alone ("M|" key), with no age
    // limit and across restarts (file sync_aplicados.dat): its sender sends
    // it again until the acknowledgement reaches it, after any number of
    // reconnections and restarts, however long it was away. Whether a
    // contact is already there is the log's own business, never a memory
    // of contacts seen: a contact deleted and logged again is new. Room for
    // twenty full outboxes.
    static constexpr int kMaxIds = 100000;

    // The link gives the roles, the acknowledgements, the traces' role name
    // and the slaves' connections for the relay.
    explicit TDespachoEnlace(TEnlaceSincro &enlace);

    void SetAplicador(TAplicadorMensajes *a) { aplicador_ = a; }
    // A long run of messages (a slave's backlog of thousands) is taken in
    // turns of `ms` milliseconds (one message at least); after each turn the
    // rest waits for the event loop, so the window answers, the operator
    // goes on logging, timers run and every socket is read (a PING behind
    // the backlog is answered at once). Not set: the run goes on to its end.
    static constexpr int kTurnoMs = 100;
    void SetPorTurnos(int ms = kTurnoMs) { turnoMs_ = ms; }
    // A turn is over and the rest waits for the event loop.
    bool ContinuacionPendiente() const { return continuacion_; }
    void SetManejadorControl(TManejadorControl *m) { control_ = m; }
    TManejadorControl &ManejadorControl() { return control_ ? *control_ : controlNulo_; }

    // --- Framing ---
    // One read of a connection (null: the text alone, no buffer). Every
    // whole message is cut off at once and queued behind those of earlier
    // reads; the unfinished rest stays in the buffer. A read that arrives
    // while a message is applied only queues, and the dispatch in progress
    // takes its messages after, in arrival order.
    void TrocearRecibido(TConexionEnlace *Socket, const QString &texto, TOrigenMensaje origen);
    // The messages framed and not yet dispatched.
    const QList<TPendiente> &Entrantes() const { return FEntrantes; }

    // --- Dispatch ---
    void RecibirMensaje(const QString &Datos, TOrigenMensaje Origen, TConexionEnlace *Socket, bool DesdeUDP);
    TDespacho DespacharMensaje(const QString &Datos, TOrigenMensaje Origen, TConexionEnlace *Socket,
                               bool DesdeUDP);
    void ReenviarAEsclavos(const QString &Datos, TOrigenMensaje Origen, TConexionEnlace *Socket);
    bool ProcesandoMensaje() const { return FProcesandoMensaje; }
    const QList<TPendiente> &Pendientes() const { return FPendientes; }

    // While a resync runs, the log commands the master sends wait (the add
    // would refuse them, and a master's message is never sent again);
    // control commands go on. Releasing dispatches them in arrival order,
    // except a LOG for which `yaEsta` says the merge already brought it in.
    void RetenerDelMaestro() { retener_ = true; }
    void SoltarRetenidos(const std::function<bool(const QString &Datos)> &yaEsta);
    const QList<TPendiente> &Retenidos() const { return retenidos_; }

    // --- A book another program took ---
    // The open book was taken by another program while it was open here:
    // no change of it is taken, since none would reach its file. A slave's
    // message is not acknowledged (its slave sends it again); another
    // program's is refused with the reason, as an answer on its connection;
    // the master's, which it never sends again, wait here for the book.
    // The book was opened again: the master's that waited for it are
    // dispatched (after the open has run to its end); those of another book
    // are dropped, traced.
    // Another program's datagram is kept on disk for the book and added
    // once the book is held here again (TEsperaUdp).
    void LibroAbiertoDeNuevo();
    int EsperanAlLibro() const { return int(esperanLibro_.size()); }
    int ContactosEnEspera() { return esperaUdp_.Cuenta(); }
    // The program ends: the kept datagrams that wait in memory only are
    // written (TEsperaUdp::GuardarAlSalir).
    bool GuardarEsperaUdpAlSalir(QString *error) { return esperaUdp_.GuardarAlSalir(error); }

    // --- Taken messages ---
    // Only "M|" keys count; any other key is never seen and never noted.
    bool MensajeYaVisto(const QString &clave);
    void AnotarMensajeVisto(const QString &clave);
    int IdsRecordados();

    // --- Acknowledgements that wait for the disk ---
    // A slave's message is acknowledged only once what it changed is in the
    // book on disk (a full disk must not make the slave drop a contact
    // the master could not keep); until then its id is known for this run
    // only, and a copy the slave sends again is neither applied nor
    // acknowledged. The open book reached the disk: those whose change it
    // holds are acknowledged and their ids written down.
    void LibroGuardado();
    int AcksEnEspera() const { return int(acksDisco_.size()); }

    // --- Buffers ---
    int IndiceBuffer(TConexionEnlace *Socket) const;
    void ReiniciarBuffer(TConexionEnlace *Socket);
    void QuitarBuffer(TConexionEnlace *Socket);
    // A connection has closed: its buffer goes, and messages parked from it
    // (or the one being applied) no longer reach it.
    void ConexionCerrada(TConexionEnlace *Socket);
    // The peer of buffer `indice` counts as live: data within 15 s, or
    // connected within 5 s and silent so far.
    bool BufferVivo(int indice) const;
    const QList<TBufferTCP> &Buffers() const { return FBuffers; }
    // The peer of this connection of the master's port named (or, on a
    // club with its own secret, proved) its station.
    bool Identificado(TConexionEnlace *Socket) const { return identificados_.contains(Socket); }
    TBufferTCP *Buffer(int indice)
    {
        return indice >= 0 && indice < FBuffers.size() ? &FBuffers[indice] : nullptr;
    }

    // Monotonic milliseconds of the replaceable clock, widened to 64 bits.
    static qint64 AhoraMs();

  private:
    // Appends a read to its buffer and queues the whole messages in it.
    void AcumularBuffer(TConexionEnlace *Socket, const QString &texto, TOrigenMensaje origen);
    // Dispatches `primero` (when given) and then every queued message.
    void Procesar(const TPendiente *primero);
    // The ids taken in earlier runs, read once at first need.
    void CargarIds();
    void RecordarId(const QString &clave);
    // Appends a taken id to the file.
    void EscribirId(const QString &clave);
    // Acknowledges a slave's taken message now, or once the book is on disk.
    void Confirmar(TConexionEnlace *Socket, const QString &Datos, const QString &m);
    void CompactarIds();
    // Holds a master's log command during a resync, else dispatches.
    void Encaminar(const TPendiente &p);
    // A framed text that is empty, names no command, a command its origin
    // may not give, or a GUARDAR repeated with nothing to save: nothing
    // (more) is done with it. The first of a run is
    // traced with its text; the rest of the run is counted and traced in one
    // line every 10 s, so a flood of them never floods the trace log.
    void Descartar(TOrigenMensaje Origen, const QString &id, const QString &motivo, const QString &Datos);
    void VolcarDescartes(TOrigenMensaje Origen);
    // A change of the open book while another program holds it: refused,
    // or kept for the book (see LibroAbiertoDeNuevo). True when it was.
    bool RechazoPorLibroPerdido(const QString &Datos, TOrigenMensaje Origen, TConexionEnlace *Socket,
                                bool DesdeUDP, const QString &id);

    TEnlaceSincro &enlace_;
    TAplicadorMensajes *aplicador_ = nullptr;
    TManejadorControl *control_ = nullptr;
    TManejadorControl controlNulo_;

    QList<TBufferTCP> FBuffers;
    QList<TPendiente> FPendientes;
    QList<TPendiente> FEntrantes;
    // PING, PONG and ACK read behind a backlog go first: they change no
    // contact, and a peer that waits for its PONG past the backlog would
    // take the link for dead.
    QList<TPendiente> FUrgentes;
    int turnoMs_ = -1; // -1: no turns
    bool continuacion_ = false;
    QObject contexto_; // the continuation goes with the dispatcher
    bool retener_ = false;
    QList<TPendiente> retenidos_;
    // Dispatches the kept datagrams of the book open now.
    void AplicarUdpEnEspera();
    TEsperaUdp esperaUdp_;
    static constexpr int kMaxEsperanLibro = 5000;
    QList<TPendiente> esperanLibro_;
    QString libroEsperado_; // the book they are for
    struct TDescartes {
        bool abierto = false; // a run is being counted
        int cuenta = 0;       // discarded since the last line
    };
    TDescartes descartes_[3]; // by origin
    struct TAckDisco {
        TConexionEnlace *Socket = nullptr; // null once it closed
        QString Datos, m;
        uint64_t guardado = 0; // the book's save that holds the change
        QString libro;         // that book
    };
    // Another book is open: the changes of a waiting acknowledgement whose
    // book never reached the disk went with it. Its id is forgotten, so the
    // message its slave sends again is applied again once that book is
    // back.
    void SoltarAcksDeOtroLibro();
    QList<TAckDisco> acksDisco_;
    QList<QString> idsOrden_; // "M|" keys, oldest first
    QSet<QString> ids_;
    bool idsCargados_ = false;
    // Connections of the link port whose peer named its station in a PING:
    // the only ones whose commands are taken.
    QSet<TConexionEnlace *> identificados_;
    int lineasIds_ = 0; // lines of the file
    // The file ends at the end of a line. A full disk can leave a torn id
    // without its line end, or NUL bytes, at the end: the next id then
    // starts a line of its own instead of being glued onto them.
    bool idsFinDeLinea_ = true;
    bool FProcesandoMensaje = false;
    // The connection of the message being applied; nulled when it closes.
    TConexionEnlace *socketEnCurso_ = nullptr;
    // When the message being dispatched was read (0: now).
    uint32_t llegadaEnCurso_ = 0;
    // The message being dispatched came from a named station.
    bool deEstacionEnCurso_ = false;
    // Whether a message arriving now on the connection comes from a named
    // station: a PING naming it counts for what follows it on the
    // connection, not for what came before (that PING is answered first).
    bool DeEstacion(TConexionEnlace *Socket, TOrigenMensaje origen, const QString &Datos);
};
