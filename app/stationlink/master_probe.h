// Taking over as master: before a station starts the master role it makes
// sure no master is still reachable (its own master first, then every
// candidate address) with a short PING over a connection of its own, asks
// the operator, and probes once more. A new master announces itself to the
// others with NUEVO_MASTER.
//
// The promotion runs on the UI thread, by the operator's own command; its
// probes block for at most 1.2 s (connect) plus 1.6 s (reply) each, and the
// check lets the UI thread handle its events between them. A probe asked
// from the link's message handling runs apart (SondearMaestroAparte). The
// window's side (menu marks, sockets, status bar, servers) is reached
// through TAnfitrionPromocion; dialogs go through the dialog functions, so
// tests answer them.
#pragma once

#include "stationlink/receive_pipeline.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

constexpr quint16 kPuertoEnlace = 52008;
constexpr int kSondaConexionMs = 1200;
constexpr int kSondaRespuestaMs = 1600;

// Probes `direccion`:`puerto` for a master: connect (1200 ms), write the
// PING with a fresh challenge, read for up to 1600 ms until "<EOR>". True
// when the reply is a PONG; *log gets its LOG value (in capitals) and
// *probado whether it carries the proof of the club's secret `secreto` for
// that challenge. The addresses of its PEERS go to `anotarPeer` only from
// a master that proved itself. Binds to `local` first when it is given (the
// setting IPEnlace). Never raises; blocks the calling thread.
bool SondearMaestro(const QString &direccion, QString *log,
                    const std::function<void(const QString &)> &anotarPeer = {},
                    quint16 puerto = kPuertoEnlace, const QString &local = QString(),
                    const QString &secreto = QString(), bool *probado = nullptr);

// What one probe found.
struct TSondeo {
    bool contesta = false;
    QString log;
    bool probado = false;
};
// SondearMaestro run apart, on a thread of its own with its own socket, for
// the link's message handling, which must not wait: returns at once, and
// `fin` runs later on `contexto`'s thread with the outcome (not at all when
// `contexto` is gone by then).
void SondearMaestroAparte(QObject *contexto, const QString &direccion, quint16 puerto, const QString &local,
                          const QString &secreto, std::function<void(const TSondeo &)> fin);

// The window's side of the promotion.
class TAnfitrionPromocion
{
  public:
    virtual ~TAnfitrionPromocion() = default;
    virtual bool &PromocionEnCurso() = 0;
    // The marks of the "Sincronizar" menu.
    virtual void SetMaster(bool v) = 0;
    virtual void SetEsclavo(bool v) = 0;
    virtual void SetDesactivado(bool v) = 0;
    virtual void SetSincronizar(bool v) = 0;
    virtual void HabilitarSincronizar(bool v) = 0;
    virtual void CursorEspera(bool v) = 0;
    // Status panel 4, repainted at once.
    virtual void Panel(const QString &texto) = 0;
    virtual void ProcesarMensajes() = 0;
    // The slave connection (ClientSocket1) active and connected; its
    // address and the local address it goes out from.
    virtual bool ClienteConectado() = 0;
    virtual QString DireccionCliente() = 0;
    virtual QString DireccionLocalCliente() = 0;
    virtual QString MasterIPConfig() = 0;
    // Closes the slave connection for good: no reconnection follows.
    virtual void CerrarCliente() = 0;
    virtual void SetIPPromocion(const QString &ip) = 0;
    // The candidate masters (CandidatosMaestro).
    virtual QStringList Candidatos() = 0;
    // One probe (SondearMaestro with the known-node bookkeeping).
    virtual bool Sondear(const QString &direccion, QString *log) = 0;
};

// Probes the candidates in order (leaving `excluir` out) and stops at the
// first master; panel 4 says "Comprobando <address>..." before each.
bool BuscarMaestroEnNodos(TAnfitrionPromocion &h, const QString &excluir, QString *direccion, QString *log);

// The whole check with its dialogs; true when this station may become
// master.
bool ComprobarPromocion(TAnfitrionPromocion &h);

// The refusal text for a master found at `direccion`.
QString TextoMaestroActivo(const QString &direccion, const QString &log);

// The NUEVO_MASTER this station sends.
QString MensajeNuevoMasterPropio(const QString &operador, const QString &log, const QString &ip,
                                 const QString &ips, const QString &nodo);

// A received NUEVO_MASTER: its addresses (IPS, then IP) go to
// `anotarNodo`, the trace is written, and the notice text is returned
// (empty when nothing is to be shown: the program is closing).
QString RecibirNuevoMaster(const QString &Datos, TOrigenMensaje Origen,
                           const std::function<void(const QString &)> &anotarNodo, bool cerrando = false);
