// The master's file server: the small FTP service through which slaves
// fetch the shared log book, its header, the tombstones and the awards
// list. Windows stations of the team talk to it with their own FTP client,
// so it speaks plain FTP with one account ("orv").
//
// The login never carries the club's secret: the answer to USER gives a
// fresh challenge ("331 ... RETO <32 hex digits>"), and the password is
// "<challenge>:<proof>", the HMAC-SHA256 of the challenge, the account and
// the server's address and port as the client dialled them, keyed by the
// secret (UTF-8). A challenge is the address's it was given to, lasts a
// minute and opens one login, so a listener's copy of a login opens none.
// The secret is asked for at every login, so a changed one counts at
// once. On the default password (an open LAN) its public text is taken in
// clear too, as the stations of the team always sent it; on the club's own
// secret only the proof is.
//
// It serves downloads only. Every name a client asks for is cut down to its
// last component and looked up in the logs folder ("diplomas.orv" in the
// program folder), letters compared without case; uploads, deletions and
// every other write are refused, so nothing from the network ever lands
// next to the program. Only peers from the station's own local networks
// and its known nodes are let in, at most 10 at a time and at most 4 from
// one address, so a few idle connections of one machine never keep a slave
// from its resync. A connection that has not logged in within 30 s, or sits
// idle 120 s after, is closed. While all 10 are taken, connections that
// have not logged in get only a few seconds more, and a known node that
// finds the server full takes the place of the oldest of them that is not
// a known node's: connections held open by a stranger never keep the team's
// stations from their copy.
// After a failed login from an address, every further login from it (the
// right one included) is answered only after a wait of 1 s, doubling up to
// 30 s with each failure; a guess counts when it is sent, so closing early
// gains nothing and the answer to the right password tells nothing sooner.
//
// A file the station has changed in memory and not yet saved (a save under
// way, or failing on a full disk) is not served: a download of it waits
// for the save up to a few seconds and is then refused ("450"), so a
// slave's resync fails and comes again instead of merging a copy older
// than the changes the master already passed on.
//
// The server runs on a thread of its own with its own event loop: a large
// contact file goes out while the UI thread goes on, and a slave on the
// same machine (or a test) may block its own thread while it downloads.
#pragma once

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

// The account both ends use. The password is a setting in the credential
// store; the team may change it on every station.
extern const char *const kUsuarioFTPEnlace;  // "orv"
extern const char *const kClaveFTPEnlaceDef; // "Tq4#nZpL"
extern const char *const kSecretoFTPEnlace;  // credential-store key
constexpr quint16 kPuertoFTPEnlace = 31021;
constexpr int kMaxConexionesFTP = 10;
constexpr int kMaxConexionesFTPPorDireccion = 4;
// The shortest club secret taken.
constexpr int kMinClaveClub = 8;

// The server's time limits (ms).
struct TPlazosFTP {
    int login = 30000;      // from connecting to logging in
    int loginLleno = 3000;  // the same while every connection is taken
    int inactivo = 120000;  // without a command or a transfer once logged in
    int retraso = 1000;     // the answer to a login after a failed one, the first time
    int retrasoMax = 30000; // doubled per further failure of the address, up to this
    int enDisco = 5000;     // a download waits this long for its file's changes to be on disk
};

// The password in force: the stored one, else the default. It is also the
// club's secret, with which the link's stations prove to each other that
// they belong to the club.
QString ClaveFTPEnlace();
// No password of the club's own is stored: the link runs on the default
// one, which anyone can read, as an open LAN.
bool ClaveEnlacePorDefecto();
// The line a station says once per start while that is so.
QString AvisoClavePorDefecto();
// Why `clave` cannot be the club's secret (empty, the default, fewer than
// 8 or more than 256 characters, a control character), or the empty text
// when it can.
QString ProblemaClaveClub(const QString &clave);
// Stores the club's secret in the credential store; false with the
// reason (the previous one then stays).
bool GuardarClaveClub(const QString &clave, QString *error);
// A new random secret to copy to every station of a club: 24 letters and
// digits (no look-alikes), about 140 bits.
QString NuevaClaveClub();

// The file server's login. `destino`: the server's address and port as
// DestinoFTP writes them ("a.b.c.d:port"), which a relay cannot pass for.
QString DestinoFTP(const QHostAddress &direccion, quint16 puerto);
// The password that answers the challenge `reto`: "<RETO>:<proof>".
QString RespuestaLoginFTP(const QString &secreto, const QString &reto, const QString &destino);
// The challenge a password of that form answers (upper-cased), or empty.
QString RetoLoginFTP(const QString &respuesta);
// The challenge of a "331" reply, or empty (a server that asks for none).
QString RetoEnRespuesta331(const QString &linea);

// The local address the link binds to: the setting IPEnlace when it holds
// an IPv4 address, else `porDefecto`.
QHostAddress DireccionEnlace(const QHostAddress &porDefecto);

// The path a requested name is served from: "/" turned into "\", trimmed,
// cut to its last component; "diplomas.orv" (any case) in the program
// folder, anything else in the logs folder, an existing file found without
// regard to the case of its letters. Empty when the name comes to nothing,
// names no regular file, or names a link. `programa`: the program folder
// with its trailing "/".
QString RutaServidaFTP(const QString &pedido, const QString &programa, QString *nombre = nullptr);

// The logs folder listed in DOS style, one line per entry (CR LF), "." and
// ".." included, hidden (dot) files left out.
QByteArray ListadoDosLogs(const QString &programa);
// Names only (NLST).
QByteArray ListadoNombresLogs(const QString &programa);

class TServidorFTPHilo;
class TServidorFTP;

// The master role's file server: on IPEnlace when set (else every local
// IPv4 address), port 31021.
bool ActivarServidorEnlace(TServidorFTP &servidor, QString *error);

class TServidorFTP
{
  public:
    // Decides whether a peer may connect; by default its address must lie
    // in the station's own networks or be a known node (NodosConocidos).
    using TFiltroPeer = std::function<bool(const QHostAddress &)>;

    TServidorFTP();
    ~TServidorFTP();
    TServidorFTP(const TServidorFTP &) = delete;
    TServidorFTP &operator=(const TServidorFTP &) = delete;

    void SetFiltroPeer(TFiltroPeer filtro) { filtro_ = std::move(filtro); }
    // Decides whether a peer is one of the team's stations, whose
    // connections are never crowded out; by default a known node
    // (NodosConocidos). Taken by the next Activar.
    void SetNodoConocido(TFiltroPeer conocido) { conocido_ = std::move(conocido); }
    // Taken by the next Activar.
    void SetPlazos(const TPlazosFTP &plazos) { plazos_ = plazos; }
    // Decides whether the file at a path holds every change the station
    // made to it (called on the server's thread); by default every file
    // does. Taken by the next Activar.
    using TEnDisco = std::function<bool(const QString &ruta)>;
    void SetEnDisco(TEnDisco enDisco) { enDisco_ = std::move(enDisco); }
    // The club's secret in force, asked for at every login on the server's
    // thread; by default the station's (ClaveFTPEnlace). Empty: it cannot
    // be read, and nobody logs in. Taken by the next Activar.
    using TSecreto = std::function<QString()>;
    void SetSecreto(TSecreto secreto) { secreto_ = std::move(secreto); }

    // Starts listening on `direccion`:`puerto` (port 0: any free one),
    // serving the program folder of this moment. False with the system's reason in
    // *error when the port cannot be opened (busy). Stops a running server first.
    bool Activar(const QHostAddress &direccion, quint16 puerto, QString *error);
    // Closes the listener and every open connection.
    void Desactivar();
    bool Activo() const;
    quint16 Puerto() const;
    // Connections open right now (for tests and traces).
    int Conexiones() const;

    // The default filter.
    static bool PeerPermitido(const QHostAddress &peer);
    // The default known-node test.
    static bool NodoConocido(const QHostAddress &peer);

  private:
    TFiltroPeer filtro_;
    TFiltroPeer conocido_;
    TEnDisco enDisco_;
    TSecreto secreto_;
    TPlazosFTP plazos_;
    std::unique_ptr<TServidorFTPHilo> hilo_;
};
