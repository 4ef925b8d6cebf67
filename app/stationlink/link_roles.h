// The roles of a station in the link (master, slave or off), the menu that
// switches them, the events of the link's sockets, the slave's
// reconnection, the role messages MASTER_OFF and NUEVO_MASTER, the
// liveness exchange (PING/PONG/GUARDAR/LISTO) and the 3-second sync timer
// that drives it all.
//
// The window is reached through TAnfitrionRoles, the sockets through
// TSocketsRol, so tests run the whole state machine with fakes. Everything
// runs on the UI thread.
#pragma once

#include "stationlink/link_liveness.h"
#include "stationlink/link_nodes.h"
#include "stationlink/link_sockets.h"
#include "stationlink/link_trust.h"
#include "stationlink/master_probe.h"
#include "stationlink/receive_pipeline.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class TEnlaceSincro;

// The marks of the "Sincronizar" menu. Master, Esclavo and Desactivado are
// one radio group: ticking one unticks the other two.
enum class TMarcaRol { Master, Esclavo, Desactivado, Sincronizar };

class TAnfitrionRoles
{
  public:
    virtual ~TAnfitrionRoles() = default;

    // --- Menu ---
    virtual bool Marca(TMarcaRol m) const = 0;
    virtual void SetMarca(TMarcaRol m, bool v) = 0;
    virtual void SetSincronizarHabilitado(bool v) = 0;
    // The items a connected slave locks (imports, labels, backups,
    // renumbering, Kartelo).
    virtual void SetItemsEsclavo(bool habilitados) = 0;
    // "Importar ADIF" and "Importar Cabrillo".
    virtual void SetImportacionHabilitada(bool v) = 0;
    // "Re-Enumerar log".
    virtual void SetReenumerarHabilitado(bool v) = 0;

    // --- What is shown ---
    virtual void Panel(int panel, const QString &texto) = 0;
    // A balloon of the link's tray icon (10 s): 1 information, 2 warning,
    // 3 error.
    virtual void Bandeja(const QString &titulo, const QString &texto, int tipo) = 0;
    // A modal message box: 1 information, 2 warning.
    virtual void Mensaje(const QString &texto, int tipo) = 0;
    virtual void CursorEspera(bool espera) = 0;
    // The program is closing: no balloon and no box.
    virtual bool Cerrando() const = 0;
    // The slave dialog (TForm50), filled from MasterIP and RemoteLog; true
    // when confirmed, with the address and log name typed (the settings
    // are written by the dialog).
    virtual bool PedirMaestro(QString *direccion, QString *log) = 0;
    // One line on the program's error output: a role given on the command
    // line has no operator to show a box to.
    virtual void SalidaError(const QString & /*texto*/) {}
    // What the link says of its secret (it runs on the default password,
    // or cannot read the club's): `texto` on the error output, `estado` on
    // the status line.
    virtual void AvisoClavePorDefecto(const QString & /*texto*/, const QString & /*estado*/) {}

    // --- The log book ---
    virtual QString ArchivoLogActual() const = 0;
    virtual QString FirmaLocal() = 0;
    // The contact editor is open, or an add is running.
    virtual bool EditorOcupado() = 0;
    virtual bool AltaEnCurso() = 0;
    // GUARDAR: sort by date, renumber, recount a contest.
    virtual void OrdenarYReenumerar() = 0;
    // Saves the contact file now; false with the reason.
    virtual bool GuardarLog(QString *error) = 0;
    // A number that grows with every change of the log asked to be saved:
    // equal before and after means nothing changed.
    virtual uint64_t CambiosLog() = 0;
    // The operator box of the entry panel.
    virtual QString Operador() = 0;

    // --- The station ---
    // Every local IPv4 address the system reports, and its primary one.
    virtual QStringList DireccionesLocales() = 0;
    virtual QString LocalIPAddress() = 0;

    // --- Hooks of the promotion check, the file server and the resync ---
    // Whether this station may become master (no other master answers).
    // A refusal leaves the menu marks as its outcome says (a slave whose
    // own master answered is a slave again).
    virtual bool ComprobarPromocion() = 0;
    // A fresh challenge to the master at `direccion` over TCP (a probe),
    // asked from the link's message handling, so it is only started here:
    // `fin` runs later, on this thread, with whether it answered, its book
    // and whether it proved the club's secret for this challenge.
    virtual void SondearOtroMaestro(const QString & /*direccion*/, std::function<void(const TSondeo &)> fin)
    {
        fin(TSondeo{});
    }
    // The master's file server (port 31021) and the slave's resync.
    virtual bool ArrancarServidorArchivos(QString *error) = 0;
    virtual void PararServidorArchivos() = 0;
    virtual void SincroResincronizar() = 0;
};

class TRolesEnlace : public TManejadorControl, public TEventosSockets
{
  public:
    TRolesEnlace(TEnlaceSincro &enlace, TDespachoEnlace &despacho, TSocketsRol &sockets, TAnfitrionRoles &ui);
    ~TRolesEnlace() override;

    // --- Menu handlers, after the click toggled the item's mark ---
    void Master1Click();
    void Esclavo1Click();
    // The slave role given on the command line: the next Esclavo1Click
    // keeps the role when the master cannot be reached at start, says so
    // once on the error output and retries as for a master that was lost
    // (an operator's click instead goes back to "Desactivado" with the
    // cannot-reach message).
    void EsclavoPorOpcion() { pedidoPorOpcion_ = true; }
    void Desactivado1Click();
    // Another log book is being opened: a master first sends DESCONECTAR
    // on every slave connection, then the link goes off ("Desactivado").
    void TerminarPorCambioDeLog();
    // DESCONECTAR from the master: off, no reconnection.
    void DejarEnlace();
    // The program closes: both sockets go, nothing is sent.
    void CerrarSockets();

    // --- Timers ---
    void SincroTimer();
    void RotarPanelIP();
    void ActualizarPanelIP(TConexionEnlace *fuera);

    // --- Reconnection ---
    void ArmarReintento();
    void IntentarReconexion();
    // A slave that has looked for a master this long without finding one
    // says so on screen and on the error output, once until it links.
    static constexpr qint64 kSinMaestroAvisoMs = 30 * 1000;

    // --- A master's announcements ---
    // A master announces itself (NUEVO_MASTER with the club's proof, link_trust.h) by UDP
    // to its known nodes and its local networks, when it takes the role and
    // every third tick, so a slave that never learnt the address of the
    // station promoted after its master died finds it. Slaves and masters
    // listen: a slave looking for a master tries a proven one of its book
    // first, and one linked to a master that has not answered its PINGs for
    // a while leaves it for the announced one; a master that hears another
    // master of its book leading the club joins it as a slave.
    void AnunciarMaestro();
    void AnuncioRecibido(const QString &desde, const QByteArray &datos) override;
    // This master joins the master of its book at `direccion` as a slave:
    // its server closes (its slaves look for a master again and find the
    // one announced) and its changes reach the leader as a slave's do.
    void UnirseAlMaestro(const QString &direccion, const QString &log);

    // --- Addresses ---
    QStringList DireccionesPropias();
    QStringList DireccionesAnunciables();
    QString TextoDireccionesPropias();
    QString IPAnunciada();
    void AnotarNodoConocido(const QString &direccion);
    // A peer named by another station: kept only inside the local networks.
    void AnotarPeer(const QString &direccion);
    QStringList CandidatosMaestro();
    int ContarEsclavosActivos(TConexionEnlace *fuera);
    // A connecting peer is taken when it lies in the local networks or is a
    // known node.
    bool AceptarPeer(const QString &direccion);
    // A connection to the master's server: refused (and traced) outside
    // the local networks and known nodes, and while its address holds as
    // many connections that have not identified as a station (no node id
    // in a PING yet) as one machine ever needs, so slow strangers cannot
    // take every descriptor of the program. Repeated refusals of one
    // address give one trace line every 10 s, with their count.
    static constexpr int kMaxSinIdentificarPorDireccion = 4;
    bool AdmitirConexion(const QString &direccion);

    // --- Role messages ---
    void EnviarMasterOff(const QString &motivo);
    void EnviarNuevoMaster();
    void AvisarErrorConexion();
    QString MensajePing();
    QString FirmaLog();

    // The master has another book open than the one this slave names: it
    // looks for a master of its own book.
    void OtroLibro();

    // A setting of config.ini, trimmed.
    static QString Ajuste(const char *nombre);

    // True while the slave's connection to its master is up.
    bool EsEsclavo() const;
    // A box for the operator; a slave role given on the command line says
    // it on the error output as well, as a station started from a script
    // may have nobody in front of it.
    void AvisoOperador(const QString &texto, int tipo);

    // --- Control commands (the dispatcher) ---
    void ProcesarPong(const QString &Datos) override;
    void AnotarPingEsclavo(TConexionEnlace *Socket, const QString &Datos) override;
    void ResponderPong(TConexionEnlace *Socket) override;
    bool SincroResponderListo(TConexionEnlace *Socket) override;
    void ProcesarListo() override;
    void RecibirMasterOff(const QString &Datos) override;
    bool RecibirNuevoMaster(const QString &Datos, TOrigenMensaje Origen) override;
    bool PingIdentifica(TConexionEnlace *Socket, const QString &T, const QString &reto) override;
    bool MaestroProbado() override;
    bool Estricto() override { return estricto_; }

    // Takes the club's secret in force from its holder (club_secret.h,
    // which reads the store off the message path): a changed secret closes
    // every link connection, so each proves itself again with it. While the
    // default password is in use the link says so once per start; while a
    // secret that was set cannot be read, the link stays closed (no
    // connection taken or made, nothing proved, nothing announced) and says
    // so, and again when it can read it; each on the error output, in
    // Orv_sync.log and on the status line.
    void RevisarClave();
    bool SecretoIlegible() const { return ilegible_; }

    // --- Socket events ---
    void ServerSocket1ClientConnect(TConexionEnlace *Socket) override;
    void ServerSocket1ClientDisconnect(TConexionEnlace *Socket) override;
    void ServerSocket1ClientError(TConexionEnlace *Socket, const QString &codigo) override;
    void ServerSocket1ClientRead(TConexionEnlace *Socket, const QByteArray &datos) override;
    void ClientSocket1Connect() override;
    void ClientSocket1Disconnect() override;
    void ClientSocket1Error(const QString &codigo) override;
    void ClientSocket1Read(const QByteArray &datos) override;

    // The local networks the accept check and the peer filter use (the
    // system's unless a test sets them).
    void SetRedesLocales(const TRedesLocales &r)
    {
        redes_ = r;
        redesPuestas_ = true;
    }

    TEstadoVida vida;
    int FSincroTick = 0;
    bool FAvisoSincroConectado = false;
    bool FAvisoEsclavoConectado = false;
    bool FAvisoErrorConexion = false;

  private:
    bool M(TMarcaRol m) const { return ui_.Marca(m); }
    void Poner(TMarcaRol m, bool v) { ui_.SetMarca(m, v); }
    void Rol(const QString &texto);
    QString NombreRol() const;
    void Resincronizar();
    void AvisoBandeja(const QString &titulo, const QString &texto, int tipo);
    void EscribirCliente(const QString &texto);
    void CerrarCliente();
    void PublicarVida();

    TEnlaceSincro &enlace_;
    TDespachoEnlace &despacho_;
    TSocketsRol &sockets_;
    TAnfitrionRoles &ui_;
    TRedesLocales redes_;
    bool redesPuestas_ = false;
    // The client connection the dispatcher keeps a buffer for.
    TConexionEnlace *conexionCliente_ = nullptr;
    // The slave role came from the command line (see EsclavoPorOpcion), and
    // whether its first failed connection was reported.
    bool pedidoPorOpcion_ = false;
    bool esclavoPorOpcion_ = false;
    bool avisadoPorOpcion_ = false;
    // A lost master is retried; so is a first connection of a slave role
    // given on the command line.
    bool Reintentable() const;
    // NUEVO_MASTER naming this station, with the club's proof; the log
    // book and address it names.
    QString TextoNuevoMaster(QString *log, QString *ip);
    // The announcements heard, and the trust in the master this slave is
    // linked to.
    TEstadoAnuncios anuncios_;
    TConfianzaMaestro confianza_;
    // The address the operator (or the settings of "--rol esclavo")
    // confirmed: a master this slave was configured for.
    QString maestroConfigurado_;
    bool Configurado(const QString &direccion) const;
    // False (and the link to that master closed) when the PONG's sender is
    // neither configured nor proved itself.
    bool MaestroDeConfianza(const QString &pong);
    // MasterIP and a known node for a master that proved itself and holds
    // this slave's book (once per connection).
    void RecordarMaestroProbado();
    // The RETO of the PING just noted, which the PONG answering it proves.
    QString retoPing_;
    // Since when the slave looks for a master without finding one (0 while
    // linked), and whether it said so.
    qint64 sinMaestroDesde_ = 0;
    bool avisadoSinMaestro_ = false;
    bool anunciosFallidos_ = false;
    bool anuncioFallido_ = false;
    // The PING just noted came from a second station with another's node
    // id: the PONG that answers it names that id, which tells the sender
    // to take a new one.
    QString nodoRepetido_;
    // The last GUARDAR sorted and saved this book at this count of changes.
    bool guardadoListo_ = false;
    QString libroListo_;
    uint64_t cambiosListo_ = 0;
    TRechazosPorDireccion rechazos_;
    // The club's own secret is set (see RevisarClave), and whether the
    // default password was already said this run.
    bool estricto_ = false;
    bool avisadoPorDefecto_ = false;
    // The secret that was set cannot be read: the link is closed. Said once
    // each time it happens; the generation of the secret last taken; a
    // slave switched on meanwhile waits for it.
    bool ilegible_ = false;
    bool avisadoIlegible_ = false;
    quint64 generacionSecreto_ = 0;
    bool esperaSecreto_ = false;
    // The master's side of a club secret that does not match: connections
    // whose PING named a station that has not proved the secret, and the
    // addresses already named (once each).
    // (Its address and node id, kept: a closed connection has no peer.)
    QHash<TConexionEnlace *, QPair<QString, QString>> sinProbar_;
    QStringList noProbaron_;
    void NoProbo(TConexionEnlace *Socket, const QString &dir, const QString &nodo);
    // The node id of the PING just noted, which the PONG's proof names.
    QString nodoPing_;
    // The newest NUEVO_MASTER taken over a link connection, per node.
    TUltimosAnuncios ultimosTcp_;
    // A master that hears another lead the club joins it, and a slave
    // leaves its mute master for an announced one, only once that one
    // answered a fresh challenge over TCP with the club's proof and the
    // same book. The probe runs apart (nothing waits in the message
    // handling), one per address: a newer announcement heard meanwhile
    // takes the place of the one that started it. Its answer is acted on
    // only while what led to it still holds.
    struct TSondeoPendiente {
        TAccionAnuncio accion = TAccionAnuncio::Nada;
        TAnuncio anuncio;
        // The slave's master when the probe started.
        QString maestro;
    };
    QHash<QString, TSondeoPendiente> sondeos_;
    // Gone with this object: a probe's answer arriving later finds nobody.
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
    void SondearAnunciado(const QString &direccion, const TDecisionAnuncio &d);
    void AnunciadoContesta(const QString &direccion, const TSondeo &s);
    // Why the probe's answer no longer leads anywhere (empty: it still does).
    QString SondeoCaducado(const TSondeoPendiente &p);
    // A slave without a master tries the announced one at once.
    void IntentarAnunciado(const QString &direccion, const QString &log);
};
