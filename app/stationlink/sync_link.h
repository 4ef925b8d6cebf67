// The station link's state, owned by the main window: this station's node
// id, the outbox of messages still to be delivered, the tombstones of
// deleted contacts, the link's timers and the run-time flags of the roles.
// Everything survives a restart that must: the node id (sync_node.dat), the
// outbox (sync_cola.dat), the tombstones (logs/sync_tumbas.dat) and the
// contacts logged again after their deletion (logs/sync_realtas.dat), each
// written whole through a temporary file and a rename.
//
// A slave writes every queued message to its master on every pass until
// the master acknowledges it; a master writes each message once to every
// connected slave and drops it. The sockets are reached through
// TTransporteEnlace (none set: no server, no client).
//
// Lives on the UI thread; nothing here takes a lock.
#pragma once

#include "stationlink/link_host.h"
#include "stationlink/link_nodes.h"
#include "stationlink/link_transport.h"
#include "stationlink/sync_outbox.h"
#include "stationlink/tombstones.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class QTimer;

// The program folder with `nombre` after it.
QString RutaPrograma(const QString &nombre);
// <program folder>/logs/ + nombre, the folder made when missing: every
// path of the link under logs/ is built here. Empty when nombre is not one
// plain file name (empty, "." or "..", a "/" or "\", a control
// character), so no path built here leaves the logs folder.
QString RutaEnLogs(const QString &nombre);
// The same for an existing file whose name equals nombre without regard to
// the case of a-z (the exact name first); RutaEnLogs(nombre) when none.
QString RutaEnLogsSinCaso(const QString &nombre);
// One line "yyyy-mm-dd hh:nn:ss  texto" in Orv_sync.log (1 MiB, then moved
// aside to ".old"); never fails the caller.
void TrazaSincro(const QString &texto);

// A node id: "N", 8 hexadecimal digits of a random number and 8 of the
// millisecond tick, upper case, zero-padded (17 characters).
QString TextoNodoId(uint32_t aleatorio, uint32_t tick);
QString NuevoNodoId();

// The message shown in status panel 4 when the outbox refuses a message.
extern const char *const kTextoBuzonLleno; // "Buzón lleno"

class TEnlaceSincro : public QObject
{
    Q_OBJECT
  public:
    explicit TEnlaceSincro(TAnfitrionEnlace &anfitrion, QObject *parent = nullptr);
    ~TEnlaceSincro() override;

    // The sockets (not owned); null: none.
    void SetTransporte(TTransporteEnlace *transporte) { transporte_ = transporte; }
    TTransporteEnlace *Transporte() const { return transporte_; }
    // Which slave connections a master passes its book's changes to (all
    // when not set): on the club's own secret, those that proved it.
    void SetFiltroEsclavos(std::function<bool(TConexionEnlace *)> f) { filtroEsclavos_ = std::move(f); }
    bool EsclavoDeConfianza(TConexionEnlace *c) const { return !filtroEsclavos_ || filtroEsclavos_(c); }
    TAnfitrionEnlace &Anfitrion() const { return anfitrion_; }

    // Start of the link, once at the main window's creation: the run-time
    // state cleared, the known nodes read, the timers started, the node id
    // read (or made and stored), the outbox and the tombstones loaded.
    // Reports nothing to the caller; failures are traced.
    void SincroInit();

    // --- Outbox ---
    // Queues a message built by this station (a whole command without
    // MSGID) and runs a send pass. Returns the new entry's id, or the empty
    // text when the outbox is full: the message is then dropped, status
    // panel 4 says "Buzón lleno" and the tray warns once per full spell.
    // A failed save of the outbox is traced and never reaches the caller;
    // the entry stays queued and the next save writes it.
    QString SincroEncolar(const QString &Texto);
    // One send pass over the outbox.
    void SincroEnviarCola();
    // Removes the first entry with that id (no save).
    void SincroQuitarDeCola(const QString &id);
    // A received ACK: its entry leaves the outbox.
    void SincroRecibirAck(const QString &Datos);
    // Acknowledges a slave's message on its connection.
    void SincroEnviarAck(TConexionEnlace *Socket, const QString &Datos);
    // Read and write sync_cola.dat; false (traced) on failure.
    bool SincroCargarCola();
    bool SincroGuardarCola();

    const QList<TSincroEntrada> &Cola() const { return FSincroCola; }
    // True from a refused message until the outbox has room again.
    bool BuzonLleno() const { return buzonLleno_; }
    // "Sincronizar" ticked: this station's changes go to the others.
    bool SincronizacionActiva() const { return anfitrion_.SincronizarMarcado(); }
    // A slave linked or linking to a master, or a master with at least one
    // slave connected.
    bool EnlaceSincroActivo() const;
    // "MAESTRO+ESCLAVO", "MAESTRO", "ESCLAVO" or "INACTIVO".
    QString NombreRolSincro() const;

    // --- Tombstones ---
    QString RutaTumbas() const { return RutaEnLogs(QStringLiteral("sync_tumbas.dat")); }
    // The open log book's name (contact file without folder and
    // extension), or "(sin log)".
    QString NombreLogActual() const;
    // The master's log book as this slave knows it: the setting RemoteLog,
    // or remoteName, trimmed.
    QString NombreLogRemoto() const;
    // The log book the resync fetches: NombreLogRemoto, or, for a slave
    // that names none (it accepts any), the one its master has open.
    QString NombreLogCompartido() const;
    void CargarTumbas();
    bool GuardarTumbas();
    // The tombstones and the contacts logged again are in their files as
    // they stand here: false from a failed write (a full disk) until the
    // timer has written them again. Safe from any thread.
    bool ListasEnDisco() const { return !tumbasPorGuardar_ && !realtasPorGuardar_ && !edicionesPorGuardar_; }
    // A contact deleted: its key gets a tombstone. An edit that changed the
    // key names the key the contact got (Sucesor): a tombstone that had none
    // gets it.
    void AnotarTumba(const QString &Clave, const QString &Sucesor = {});
    // A contact logged again (or an edit that gave a contact this key): the
    // tombstone goes, and the key is noted as logged again.
    void QuitarTumba(const QString &Clave);
    bool HayTumba(const QString &Clave) const;
    bool TumbaPropia(const QString &Clave) const;
    // This station's deletions of contacts that another station renamed
    // meanwhile (`delOtro`: its renames): each concerns the renamed
    // contact, whose key gets a tombstone too.
    void BorrarRenombrados(const TRenombres &delOtro);
    // The lines of another station's tombstone file for the log book
    // LogFiltro (any when empty) whose key has none here, except those
    // `omitir` turns away.
    void ImportarTumbas(const QString &Fichero, const QString &LogFiltro,
                        const std::function<bool(const QString &Clave)> &omitir = nullptr);

    // --- Contacts logged again ---
    // The keys of contacts logged again after their deletion, one list for
    // every log book (logs/sync_realtas.dat, in the tombstones' format). A
    // later deletion leaves the entry in place: beside the tombstones it
    // tells a merge whether the master saw a contact logged again after a
    // deletion, so a stale tombstone never deletes it.
    QString RutaRealtas() const { return RutaEnLogs(QStringLiteral("sync_realtas.dat")); }
    bool HayRealta(const QString &Clave) const;
    // Another station's entries (the tombstones' file format) for the log
    // book LogFiltro, each key once.
    void ImportarRealtas(const QList<TTumbaSincro> &entradas);
    const TListaTumbas &Realtas() const { return FRealtas; }
    // After the contact of row Fila was rewritten: the old key gets a
    // tombstone naming the new one when the key changed; the new key loses
    // any; and the edit is noted in the edits list (DelMaestro: this slave's
    // master sent it) with the columns it changed. The contact's counter
    // goes one up, or to the counter the edit carried (`recibido`) when the
    // master sent it, and on a master to at least that; the new counter is
    // returned.
    qint64 SincroAnotarEdicion(const QString &ClaveVieja, int Fila, bool DelMaestro = false,
                               const QList<int> &columnas = {}, qint64 recibido = 0);

    // --- Edits no master has confirmed ---
    // One entry per edited contact of every log book (logs/sync_ediciones.dat,
    // in the tombstones' format): its key, the moment (UTC seconds) of the
    // last edit applied here, and in Nodo this station's node while no
    // master has confirmed that edit, else the node of the master that did.
    // An edit this station made or applied while it had no master (as
    // master, or with the link off) stays unconfirmed until a master takes
    // it: a merge keeps such a contact and sends it to the master, unless
    // the master's list holds a later edit of it. Only the master's own
    // edits reach a slave confirmed; a slave's edit is confirmed by the
    // master's acknowledgement, or by a merge that finds the master's cells
    // equal or a later edit there.
    QString RutaEdiciones() const { return RutaEnLogs(QStringLiteral("sync_ediciones.dat")); }
    const TListaTumbas &Ediciones() const { return FEdiciones; }
    // The unconfirmed edit of that contact in the open log book: its moment,
    // or -1 when there is none.
    qint64 EdicionSinConfirmar(const QString &Clave) const;
    // The entry of that contact in the open log book, or null.
    const TTumbaSincro *EntradaEdicion(const QString &Clave) const;
    // The contact's edit is confirmed by the master `nodo`; `momento` is
    // that master's moment for it (0: none), and the later of the two is
    // kept. A contact without an entry gets one only from a master's
    // moment. `delMaestro` is the master's entry for it, whose counter and
    // columns this station takes. Saved with GuardarEdiciones (false: only
    // changed here).
    void ConfirmarEdicion(const QString &Clave, const QString &nodo, qint64 momento, bool guardar = true,
                          const TTumbaSincro *delMaestro = nullptr);
    // The master took the entry of this contact under another key (it
    // renamed it): the entry moves to that key.
    void MoverEdicion(const QString &de, const QString &a);
    bool GuardarEdiciones();
    // A contact added by this station (or another program) in row Fila:
    // its key loses any tombstone.
    void QuitarTumbaFila(int Fila) { QuitarTumba(anfitrion_.ClaveQSOFila(Fila)); }
    const TListaTumbas &Tumbas() const { return FTumbas; }

    // --- This station's own renames ---
    // The keys this station's own edits changed, old key to new, while the
    // master may not have ordered them yet: the master applies edits in the
    // order they reach it, so an edit or deletion it sends that names the
    // old key came before this station's edit, and concerns the contact
    // under its new key. Noted from every EDITAR queued here (and from the
    // outbox read at start); after a merge only those still queued stay.
    // The keys that `clave` became here, one rename after another.
    QStringList ClavesTrasEdicionesPropias(const QString &clave) const;
    void OlvidarEdicionesOrdenadas();
    // The keys that `clave` became through the edits applied here (from
    // any station), one rename after another, as the tombstones of the old
    // keys record them (so a restart forgets none): a deletion or edit that
    // names the old key was made before that rename reached its sender, and
    // concerns the renamed contact.
    QStringList ClavesTrasRenombres(const QString &clave) const;

    // A PONG's HORA against this station's clock: more than a minute apart
    // is said once (status panel 4 and Orv_sync.log) until the clocks agree
    // again. The FT8 slots and the moments of edits that neither station
    // saw both need the clocks in step.
    void CompararReloj(const QString &Datos);

    // --- Timers ---
    // Every 3 s: the lists a write failed for are written again, then the
    // roles' tick when they are installed, else the send pass alone.
    void SincroTimer();
    // Every 5 s: the own addresses in status panel 9 (with the roles).
    void RotarPanelIP();
    std::function<void()> FTickSincro, FTickPanelIP;
    QTimer *FTimerSincro = nullptr;
    QTimer *FTimerPanelIP = nullptr;

    // --- State ---
    QString FSincroNodo;
    // The known nodes for reconnection (setting NodosConocidos, trimmed).
    QString FPeersTexto;
    // The master has the log book this slave shares open.
    bool FSincroLogValido = false;
    // The log book a slave shares, as chosen with the slave role.
    QString remoteName;
    // The log book the master named in its last PONG that passed the log
    // check (the liveness state publishes it).
    QString FLogMaestro;
    // Run-time state of resync, reconnection and promotion, cleared at
    // start.
    bool FSincroPendienteResync = false;
    // The slave's next connection attempt, its back-off level and the
    // rotation over the candidate masters.
    TReintentoEnlace FReintento;
    bool FSincroConectado = false;
    bool FPromocionEnCurso = false;
    bool FSincroConectando = false;
    int FIPPanelIdx = 0;
    QString FUltimoMasterIP, FNodoMaster, FIPPromocion;

    // Another station uses this station's node id (its program folder was
    // copied): this one takes a new id, stored in sync_node.dat by an
    // atomic replace, and its own tombstones move to it so that its
    // deletions still count as its own. `motivo` goes into the trace.
    void RenovarNodo(const QString &motivo);

  private:
    void QuitarEnIndice(int i);
    void CargarNodo();
    bool GuardarRealtas();
    void AnotarEdicionPropia(const QString &texto, const QString &id = {});
    static qint64 MomentoLocal();

    TAnfitrionEnlace &anfitrion_;
    TTransporteEnlace *transporte_ = nullptr;
    std::function<bool(TConexionEnlace *)> filtroEsclavos_;
    QList<TSincroEntrada> FSincroCola;
    TListaTumbas FTumbas, FRealtas, FEdiciones;
    std::atomic<bool> tumbasPorGuardar_{false}, realtasPorGuardar_{false}, edicionesPorGuardar_{false};
    // Old key -> new key, both with A-Z in capitals, oldest first: this
    // station's own edits.
    QList<QPair<QString, QString>> FRenombres;
    // The outbox in memory differs from its file (changed, or a save
    // failed).
    bool colaSucia_ = false;
    bool relojAvisado_ = false;
    bool buzonLleno_ = false;
    // Monotonic time of the last "sin enlace" trace.
    bool haySinEnlace_ = false;
    uint32_t ultimoSinEnlace_ = 0;
};
