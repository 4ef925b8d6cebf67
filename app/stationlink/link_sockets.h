// The two TCP sockets of the station link on port 52008: the master's
// server (ServerSocket1), which takes the connections of its slaves, and
// the slave's client (ClientSocket1), which keeps one connection to its
// master. Their connect, read, disconnect and error events go to one
// receiver on the UI thread; an error never raises.
//
// TSocketsRol is what the roles and the sync timer drive; the class over
// QTcpServer/QTcpSocket implements it and tests give a fake.
#pragma once

#include "stationlink/link_transport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

// What the sockets report. Closing a connection from code reports its
// disconnect at once, inside the closing call.
class TEventosSockets
{
  public:
    virtual ~TEventosSockets() = default;
    virtual void ServerSocket1ClientConnect(TConexionEnlace *Socket) = 0;
    virtual void ServerSocket1ClientDisconnect(TConexionEnlace *Socket) = 0;
    // A connection error that is not the peer going away.
    virtual void ServerSocket1ClientError(TConexionEnlace *Socket, const QString &codigo) = 0;
    virtual void ServerSocket1ClientRead(TConexionEnlace *Socket, const QByteArray &datos) = 0;
    virtual void ClientSocket1Connect() = 0;
    virtual void ClientSocket1Disconnect() = 0;
    // The attempt failed (refused, unreachable, timed out).
    virtual void ClientSocket1Error(const QString &codigo) = 0;
    virtual void ClientSocket1Read(const QByteArray &datos) = 0;
    // A datagram on the link's UDP port (a master announcing itself), with
    // the address it came from.
    virtual void AnuncioRecibido(const QString &desde, const QByteArray &datos) = 0;
};

class TSocketsRol : public TTransporteEnlace
{
  public:
    // --- Server ---
    // Starts listening; false with the system's reason when the port is
    // taken (already listening counts as success).
    virtual bool ActivarServidor(QString *error) = 0;
    // Stops listening and closes every slave connection.
    virtual void DesactivarServidor() = 0;
    // Closes one slave connection (its disconnect is reported).
    virtual void CerrarConexion(TConexionEnlace *Socket) = 0;
    // The peer address of a server connection, or of the client's.
    virtual QString DireccionRemota(TConexionEnlace *Socket) const = 0;

    // --- Client ---
    // Starts a connection to `host`; the outcome comes as a connect or an
    // error event. False when it could not even start.
    virtual bool ActivarCliente(const QString &host) = 0;
    // Closes the client; a connection that was up reports its disconnect.
    virtual void DesactivarCliente() = 0;
    // The address the client was last pointed at.
    virtual QString DireccionCliente() const = 0;
    // The local address of the client's connection (empty when none).
    virtual QString DireccionLocalCliente() const = 0;

    // --- A master's announcements (UDP, the link's port number) ---
    // A slave listens for them while `activo`; false when the port cannot
    // be taken (the slave then looks for a master only among the addresses
    // it knows).
    virtual bool EscucharAnuncios(bool activo) = 0;
    // A master sends `datos` to each of `destinos` and to the broadcast
    // address of each local network it is linked on; false when it cannot
    // send at all (its socket cannot bind to the link's address).
    virtual bool EnviarAnuncio(const QStringList &destinos, const QByteArray &datos) = 0;
};

// The Qt sockets. The server listens on `escucha` (any address when null),
// the client binds to it before it connects, so stations on one machine
// differ by their addresses. A connecting peer whose address `aceptar`
// refuses is closed at once and reported to `rechazada`.
class TSocketsEnlace : public QObject, public TSocketsRol
{
    Q_OBJECT
  public:
    static constexpr quint16 kPuerto = 52008;
    // A connection attempt with no answer gives up after this long.
    static constexpr int kEsperaConexionMs = 5000;

    explicit TSocketsEnlace(QObject *parent = nullptr);
    ~TSocketsEnlace() override;

    void SetEventos(TEventosSockets *e) { eventos_ = e; }
    void SetEscucha(const QHostAddress &a) { escucha_ = a; }
    void SetPuerto(quint16 p) { puerto_ = p; }
    quint16 PuertoServidor() const;
    void SetFiltro(std::function<bool(const QString &)> aceptar,
                   std::function<void(const QString &)> rechazada)
    {
        aceptar_ = std::move(aceptar);
        rechazada_ = std::move(rechazada);
    }

    bool ServidorActivo() const override;
    int ConexionesServidor() const override { return int(conexiones_.size()); }
    TConexionEnlace *ConexionServidor(int i) override;
    bool ClienteActivo() const override;
    bool ClienteConectado() const override;
    TConexionEnlace *ConexionCliente() override;

    bool ActivarServidor(QString *error) override;
    void DesactivarServidor() override;
    void CerrarConexion(TConexionEnlace *Socket) override;
    QString DireccionRemota(TConexionEnlace *Socket) const override;
    bool ActivarCliente(const QString &host) override;
    void DesactivarCliente() override;
    QString DireccionCliente() const override { return direccionCliente_; }
    QString DireccionLocalCliente() const override;
    bool EscucharAnuncios(bool activo) override;
    bool EnviarAnuncio(const QStringList &destinos, const QByteArray &datos) override;

  private:
    class TConexionTcp;
    void NuevaConexion();
    void Cerrada(TConexionTcp *c, bool avisar);
    void SoltarCliente();

    TEventosSockets *eventos_ = nullptr;
    QHostAddress escucha_;
    quint16 puerto_ = kPuerto;
    std::function<bool(const QString &)> aceptar_;
    std::function<void(const QString &)> rechazada_;
    QTcpServer *servidor_ = nullptr;
    QList<TConexionTcp *> conexiones_;
    TConexionTcp *cliente_ = nullptr;
    bool clienteConectado_ = false;
    QTimer *esperaCliente_ = nullptr;
    QString direccionCliente_;
    QUdpSocket *anuncios_ = nullptr, *anunciador_ = nullptr;
};
