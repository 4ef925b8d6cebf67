// Who leads a club's stations. The stations of a club share one secret,
// the password of the link's file account: a master proves that it is one
// of them with an HMAC-SHA256 keyed by that secret, over the challenge of
// the PING it answers (PONG) or over its announcement's own fields and
// time (NUEVO_MASTER, by UDP or over a link). A slave follows, and sends
// anything to, only the master it was configured for (MasterIP, or the
// address the operator confirmed) or one that proved itself; an
// announcement without valid proof, from a peer outside the local
// networks, of another log book or beyond its rate changes nothing.
//
// The proofs ride as extra fields (RETO in a PING, PRUEBA in a PONG, HORA,
// ESCLAVOS and PRUEBA in a NUEVO_MASTER): receivers find fields by
// searching, so stations that do not know them read the messages as before.
//
// Free functions over small states and a host interface, as the PONG
// handling of link_liveness is; everything runs on the UI thread.
#pragma once

#include "stationlink/link_nodes.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// --- Proofs ---

// HMAC-SHA256 of `texto` (UTF-8) keyed by `secreto` (UTF-8), as 64
// upper-case hexadecimal digits.
QString PruebaClub(const QString &secreto, const QString &texto);
// A fresh challenge: 32 upper-case hexadecimal digits.
QString NuevoReto();
// Two proofs are the same, compared in a time that does not tell where
// they differ.
bool PruebaIgual(const QString &a, const QString &b);
// The text a proof covers: each value as a field with its length (the
// "<TAG:len>" form), so no value can pass for a piece of another however
// it is written ("|" and "<" included).
QString TextoConLongitudes(const QList<QPair<QString, QString>> &campos);

// No proof is made or taken with an empty secret (a station that cannot
// read its own): every Firmar leaves the proof out, every check fails.
//
// Every proof of a connection binds where it goes: the address and port of
// the master's link server as the slave dialled them, seen by each end
// ("a.b.c.d:port"; the slave's peer, the master's own end of the accepted
// connection). A relay in between is reached on its own address, so a
// proof passed on through it names another place and fails.

// The PING `ping` with the challenge `reto` as its last field.
QString PingConReto(const QString &ping, const QString &reto);
// The RETO value of a PING (upper-cased), or empty.
QString RetoDe(const QString &texto);
// The PONG `pong` with the proof for the asker's challenge `reto` as its
// last field, over every field the asker acts on (NODE, SIG, LOG, PEERS,
// HORA), the place `destino` and the asker's node id `nodoOtro`; with
// `retoPropio` (when given) as this connection's challenge for the asker
// to answer in its next PING. Unproved when `reto` is empty (a PING
// without challenge, as old stations send).
QString FirmarPong(const QString &pong, const QString &reto, const QString &secreto,
                   const QString &destino = {}, const QString &nodoOtro = {}, const QString &retoPropio = {});
// The PONG carries the proof for `reto` over its fields, the place the
// asker dialled and the asker's own node id `nodoPropio`.
bool PongProbado(const QString &pong, const QString &reto, const QString &secreto,
                 const QString &destino = {}, const QString &nodoPropio = {});
// What a PONG's proof tells the asker.
enum class TPruebaPong {
    Probado,
    // No proof (an old station, a stranger).
    SinPrueba,
    // Right, but for the place the PONG names (DESTINO), not the one the
    // asker dialled: a relay passed it on.
    OtroLugar,
    // Wrong for either place: the sender holds another secret (or has none).
    NoCoincide,
};
TPruebaPong ExaminarPong(const QString &pong, const QString &reto, const QString &secreto,
                         const QString &destino = {}, const QString &nodoPropio = {});
// The challenge a PONG gives its asker to answer (RETO), or empty.
QString RetoDelMaestro(const QString &pong);
// The PING `ping` with the answer to the master's challenge `retoMaestro`
// (PRUEBA) over its own NODE and IPS, the place `destino` and the master's
// node id `nodoMaestro`; unchanged without a challenge.
QString FirmarPing(const QString &ping, const QString &retoMaestro, const QString &secreto,
                   const QString &destino, const QString &nodoMaestro);
// The master's side: the PING answers this connection's challenge.
bool PingProbado(const QString &ping, const QString &retoMaestro, const QString &secreto,
                 const QString &destino, const QString &nodoMaestro);

// The NUEVO_MASTER `mensaje` with its time (Unix seconds), the number of
// slaves its sender leads and the proof over its fields.
QString FirmarAnuncio(const QString &mensaje, const QString &secreto, qint64 horaS, int esclavos);

// An announcement is taken within this many seconds of its time, either way
// (the clocks of a club's PCs drift apart).
constexpr qint64 kVigenciaAnuncioS = 600;

// The fields of a NUEVO_MASTER (upper-cased, as read).
struct TAnuncio {
    QString call, log, ip, ips, nodo;
    int esclavos = 0;
    qint64 hora = 0;
};

enum class TVeredictoAnuncio {
    Valido,
    NoEsAnuncio,
    SinPrueba,
    PruebaFalsa,
    Caducado,
    // A UDP announcement from an address it does not name as its own.
    OrigenAjeno,
    LogNoValido,
    // This station cannot read its club's secret: nothing is proved.
    SinSecreto,
};
// Checks a NUEVO_MASTER. `desde`: the datagram's source address, which must
// be its IP or one of its IPS; empty for one relayed over a link.
TVeredictoAnuncio VerificarAnuncio(const QString &texto, const QString &secreto, qint64 ahoraS,
                                   const QString &desde, TAnuncio *anuncio);
QString TextoVeredicto(TVeredictoAnuncio v);

// A log-book name that came from the network: used only when it is one
// plain name of the kind the log-book dialog accepts (no folder, no "..",
// no leading dot, no control character, at most 64 characters).
bool NombreLogDeRed(const QString &nombre);

// Announcements taken per address: one a second, over at most 64
// addresses at a time (the longest unseen gives way), so a flood of them
// costs nothing and changes nothing.
class TCupoAnuncios
{
  public:
    static constexpr qint64 kIntervaloMs = 1000;
    static constexpr int kMaxDirecciones = 64;
    // True when an announcement of `direccion` is taken at `ahoraMs`.
    bool Tomar(const QString &direccion, qint64 ahoraMs);

  private:
    QHash<QString, qint64> ultimo_;
};

// --- The master a slave is linked to ---

struct TConfianzaMaestro {
    QString direccion;
    // The address the slave was configured for.
    bool configurado = false;
    // It proved itself in a PONG.
    bool probado = false;
    // The challenge of this connection's PINGs.
    QString reto;
    // Written as MasterIP once it proved itself with this slave's book.
    bool recordado = false;
    // The address and port dialled, as the proofs name it.
    QString destino;
    // The challenge the master gave on this connection, which this slave's
    // PINGs answer from then on.
    QString retoMaestro;
    // Addresses already told about (one line each).
    QStringList avisados;
    // What the last PONG's proof told.
    TPruebaPong examen = TPruebaPong::SinPrueba;
};

// A new connection to `direccion`; `configurado`: the address is MasterIP
// or the one the operator confirmed.
void NuevaConexionMaestro(TConfianzaMaestro &c, const QString &direccion, bool configurado);

enum class TVeredictoPong {
    // Trusted by configuration, without (valid) proof.
    Configurado,
    // Proved itself; `primera`: the first time on this connection.
    Probado,
    // Neither: nothing goes to it.
    Rechazado,
};
// `estricto`: the club runs on its own secret, so a stored address is only
// where to look and every master proves itself on every connection.
// `nodoPropio`: this slave's node id, which the proof names.
TVeredictoPong VerificarPong(TConfianzaMaestro &c, const QString &pong, const QString &secreto, bool *primera,
                             bool estricto = false, const QString &nodoPropio = {});

// --- Announcements heard ---

// What the announcement handling needs of the station.
class TAnfitrionAnuncios
{
  public:
    virtual ~TAnfitrionAnuncios() = default;
    virtual qint64 AhoraMs() = 0;
    virtual qint64 HoraUnix() = 0;
    virtual QString Secreto() = 0;
    // One of this station's own addresses.
    virtual bool EsPropia(const QString &direccion) = 0;
    // In the local networks, or a known node.
    virtual bool AceptarPeer(const QString &direccion) = 0;
    virtual bool RolEsclavo() = 0;
    virtual bool RolMaestro() = 0;
    // The slave's link to its master is up; its address and node id, and
    // when its last PONG came (0 never).
    virtual bool Enlazado() = 0;
    virtual QString DireccionMaestro() = 0;
    virtual QString NodoMaestro() = 0;
    virtual qint64 UltimoPongMs() = 0;
    // The log book this station holds or shares (empty: a slave that takes
    // its master's).
    virtual QString LibroPropio() = 0;
    // A master's live slaves and this station's node id.
    virtual int EsclavosPropios() = 0;
    virtual QString NodoPropio() = 0;
    // Orv_sync.log, and the "ROL" trace of Orv_qso.log.
    virtual void TrazaSincro(const QString &texto) = 0;
    virtual void Rol(const QString &texto) = 0;
};

// The newest time taken from each node's announcements: one sent again,
// or an older one, changes nothing (at most 256 nodes, the oldest go).
class TUltimosAnuncios
{
  public:
    // True (and noted) when `hora` is newer than the newest taken from `nodo`.
    bool Tomar(const QString &nodo, qint64 hora);
    // The newest time taken from `nodo` (0 none).
    qint64 Hora(const QString &nodo) const { return hora_.value(nodo, 0); }

  private:
    QHash<QString, qint64> hora_;
};

struct TEstadoAnuncios {
    TCupoAnuncios cupo;
    TUltimosAnuncios ultimos;
    TRechazosPorDireccion rechazos;
    // The last master that proved its announcement, and when (0 none).
    QString anunciado;
    qint64 anunciadoMs = 0;
    // Announcers traced once.
    QStringList trazados;
};

enum class TAccionAnuncio {
    Nada,
    // A slave looking for a master tries the announced one at once.
    Intentar,
    // A slave leaves its mute master for the announced one.
    DejarMaestro,
    // A master joins the announced one, which leads the club, as a slave.
    Unirse,
};
struct TDecisionAnuncio {
    TAccionAnuncio accion = TAccionAnuncio::Nada;
    TAnuncio anuncio;
    // A valid announcement of this station's book: its sender proved that
    // it belongs to the club.
    bool valido = false;
    // How long the slave's master has been mute (DejarMaestro).
    qint64 mudoMs = 0;
};

// A slave linked to a master that has not answered its PINGs for this long
// leaves it for an announced one.
constexpr qint64 kMaestroMudoMs = 12 * 1000;
// How long an announced master stays the first candidate.
constexpr qint64 kAnuncioVigenteMs = 30 * 1000;

// A datagram from `desde` on the link's UDP port.
TDecisionAnuncio AnuncioRecibido(TEstadoAnuncios &e, TAnfitrionAnuncios &h, const QString &desde,
                                 const QString &texto);
// The announced master while it stays the first candidate, else empty.
QString MaestroAnunciado(const TEstadoAnuncios &e, qint64 ahoraMs);
// Between two masters of one book, the other leads when it has more live
// slaves, or as many and the smaller node id.
bool LideraElOtro(int esclavosOtro, const QString &nodoOtro, int esclavosPropios, const QString &nodoPropio);
