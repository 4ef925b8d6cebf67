// The interface for other programs: the API command server (TCP 52001),
// where a program writes the link's log commands, and the contact listener
// (UDP 2333), one contact per datagram. Both feed the receive pipeline with
// the origin "externo". A command taken gets no answer; one the open book
// cannot take because another program took the book is answered on its
// connection: "<COMMAND:9>RECHAZADO ", the MSGID it carried, "<MOTIVO:n>"
// with the reason in Spanish, and "<EOR>" (a datagram gets no answer).
//
// They listen on the address of the setting IPEnlace, or on the loopback
// address when it is empty, so only programs of this machine reach the log
// unless the operator allows other machines (setting APIOtrasMaquinas
// "TRUE": every address).
#pragma once

#include "stationlink/receive_pipeline.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// The setting that opens the interface to other machines.
extern const char *const kAjusteApiOtrasMaquinas; // "APIOtrasMaquinas"

// The local address the interface listens on, from the settings.
QHostAddress DireccionApi();

class TInterfazExterna : public QObject
{
    Q_OBJECT
  public:
    static constexpr quint16 kPuertoTcp = 52001;
    static constexpr quint16 kPuertoUdp = 2333;
    // A longer datagram is not read whole.
    static constexpr int kMaxDatagrama = 8192;

    explicit TInterfazExterna(TDespachoEnlace &despacho, QObject *parent = nullptr);
    ~TInterfazExterna() override;

    // Ports other than the standard ones (0: any free one), for tests.
    void SetPuertos(quint16 tcp, quint16 udp)
    {
        puertoTcp_ = tcp;
        puertoUdp_ = udp;
    }
    // Starts both listeners on DireccionApi(); true when both listen
    // (already listening counts). On failure neither listens and *error
    // says why.
    bool Activar(QString *error = nullptr);
    // Stops both; every open API connection is closed and its buffer
    // dropped.
    void Desactivar();
    bool Activa() const;
    // The ports actually listened on (0 while off).
    quint16 PuertoTcp() const;
    quint16 PuertoUdp() const;
    int Conexiones() const { return int(conexiones_.size()); }

    QTcpServer *ServerSocket2 = nullptr;
    QUdpSocket *IdUDPServer1 = nullptr;

  private:
    class TConexionApi;
    void NuevaConexion();
    void ServerSocket2ClientRead(TConexionApi *c);
    void Leer(TConexionApi *c);
    void Soltar(TConexionApi *c);
    void Cerrada(TConexionApi *c);
    void IdUDPServer1UDPRead();

    TDespachoEnlace &despacho_;
    quint16 puertoTcp_ = kPuertoTcp, puertoUdp_ = kPuertoUdp;
    QList<TConexionApi *> conexiones_;
};
