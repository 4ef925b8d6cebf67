// The addresses of the station link: what kind an address is, which of this
// station's own addresses it announces and in what order, the known nodes a
// slave remembers for reconnection, the candidate masters it tries in turn,
// the back-off between its attempts and the signature of the log grid that
// master and slaves compare. Everything here is pure: the caller passes the
// addresses of the interfaces, the settings and the monotonic tick.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The kind of an IPv4 address text: 0 not an address, 1 private, 2 shared
// address space (100.64/10), 3 link-local, 4 any other.
int ClaseDireccionIP(const QString &direccion);

// True when a and b are equal with the letters a-z compared without case.
bool IgualSinCasoAscii(const QString &a, const QString &b);

// The station's own IPv4 addresses in the order they are announced: the
// local address of the slave's connection (when there is one) first, then
// private, shared, other and link-local addresses, each group in the order
// of `pila`. Loopback, 0.0.0.0 and non-addresses are left out; each address
// occurs once.
QStringList DireccionesPropias(const QStringList &pila, const QString &direccionCliente);
// The own addresses without the link-local ones, unless that leaves nothing
// or there is only one address.
QStringList DireccionesAnunciables(const QStringList &propias);
// The first 8 announceable addresses joined with "|".
QString TextoDireccionesPropias(const QStringList &anunciables);
// The address announced after a promotion when set, else the first
// announceable address, else empty.
QString IPAnunciada(const QString &ipPromocion, const QStringList &anunciables);

// The known-node list `peersTexto` ("|"-separated, newest first) with
// `direccion` put in front: blank addresses and the station's own primary
// address change nothing, an address already listed moves to the front, and
// at most 16 addresses stay.
QString AnotarNodoConocido(const QString &peersTexto, const QString &direccion,
                           const QString &propiaPrimaria);

// Where a slave looks for a master: the master address (the setting
// MasterIP, else the client's current address), then the known nodes of the
// master's address class, then the others, each once; the station's own
// addresses among the known nodes are skipped.
QStringList CandidatosMaestro(const QString &masterIP, const QString &direccionCliente,
                              const QString &peersTexto, const QStringList &propias);

// The subnets of the station's interfaces (loopback included), as address
// and prefix length.
using TRedesLocales = QList<QPair<QHostAddress, int>>;
TRedesLocales RedesLocalesSistema();
// The IPv4 addresses of the station's interfaces, loopback included, in the
// order the system gives them.
QStringList DireccionesSistema();
// True when `direccion` lies in one of the subnets.
bool EnRedesLocales(const QString &direccion, const TRedesLocales &redes);

// The back-off of a slave that lost its master. Times are the monotonic
// millisecond tick (wrapping at 2^32).
class TReintentoEnlace
{
  public:
    // Arms the next attempt 1 s ahead unless one is armed already; true when
    // it armed one.
    bool Armar(uint32_t ahora);
    // Forgets the armed attempt, the level and the rotation (a connection
    // came up, or the role changed).
    void Reiniciar();
    void Desarmar() { armado_ = false; }
    // The next attempt is due now and goes to the first candidate (a master
    // just announced itself there); the level stays.
    void Adelantar(uint32_t ahora)
    {
        armado_ = true;
        vence_ = ahora;
        peerIdx_ = 0;
    }

    struct TIntento {
        // An attempt was due and the level moved on.
        bool toca = false;
        // The candidate to connect to; empty with toca set: no candidates.
        QString direccion;
        // The level after the increase and the delay until the next one.
        int nivel = 0;
        int retrasoMs = 0;
    };
    // On each tick of the sync timer: when an attempt is armed and due, the
    // level goes up, the next attempt is armed after 1, 2, 4, 8 and then
    // 15 s (at most 5 s while there are several candidates) and the next
    // candidate in turn is returned.
    TIntento Intentar(uint32_t ahora, const QStringList &candidatos);

    bool Armado() const { return armado_; }
    uint32_t Vence() const { return vence_; }
    int Nivel() const { return nivel_; }
    int IndicePeer() const { return peerIdx_; }

  private:
    bool armado_ = false;
    uint32_t vence_ = 0;
    int nivel_ = 0;
    int peerIdx_ = 0;
};

// The signature of a log grid with `filas` contact rows: the number of
// rows, "-" and an FNV-1a hash (one step per UTF-16 unit) of the trimmed
// call, UTC, date, band and mode of each row joined with "|" and upper-cased
// (a-z only), as 8 upper-case hexadecimal digits. `celda`(columna, fila)
// gives the cells of rows 1..filas.
QString FirmaLog(int filas, const std::function<QString(int columna, int fila)> &celda);

// Refused connections counted per address, so that a peer refused over and
// over gives one trace line every 10 s with the count.
class TRechazosPorDireccion
{
  public:
    // Addresses counted at a time.
    static constexpr int kMaxDirecciones = 256;
    // One more refusal of `direccion` at the monotonic `ahoraMs`: the
    // refusals a trace line reports now (this one included), or 0 while the
    // address's next line is not due.
    int Anotar(const QString &direccion, qint64 ahoraMs);

  private:
    struct TCuenta {
        int cuenta = 0;
        bool trazada = false;
        qint64 traza = 0; // when the last line was written
    };
    QHash<QString, TCuenta> porDireccion_;
};
