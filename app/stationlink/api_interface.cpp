#include "stationlink/api_interface.h"

#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "stationlink/link_message.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

const char *const kAjusteApiOtrasMaquinas = "APIOtrasMaquinas";

// One connection of another program. A log command taken gets no answer;
// one the open book cannot take (another program took the book) is
// answered with the reason, so the program knows its change is not in the
// log.
class TInterfazExterna::TConexionApi : public TConexionEnlace
{
  public:
    explicit TConexionApi(QTcpSocket *s) : socket(s) {}
    bool Escribir(const QByteArray &datos, QString *error) override
    {
        if (cerrada || socket->state() != QAbstractSocket::ConnectedState ||
            socket->write(datos) != datos.size()) {
            if (error)
                *error = QStringLiteral("la conexión API ya no está abierta");
            return false;
        }
        socket->flush();
        return true;
    }
    QTcpSocket *socket;
    // Reads being handled, and whether the connection closed meanwhile.
    int enUso = 0;
    bool cerrada = false;
};

QHostAddress DireccionApi()
{
    const QString ip = leekey(QString(), QStringLiteral("IPEnlace")).trimmed();
    if (!ip.isEmpty()) {
        QHostAddress a;
        if (a.setAddress(ip))
            return a;
        TrazaError(QStringLiteral("API: IPEnlace no es una dirección válida (%1); se usa 127.0.0.1").arg(ip));
    } else if (leekey(QString(), QLatin1String(kAjusteApiOtrasMaquinas))
                   .trimmed()
                   .compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
        return QHostAddress(QHostAddress::AnyIPv4);
    }
    return QHostAddress(QHostAddress::LocalHost);
}

TInterfazExterna::TInterfazExterna(TDespachoEnlace &despacho, QObject *parent)
    : QObject(parent), despacho_(despacho)
{
}

TInterfazExterna::~TInterfazExterna()
{
    Desactivar();
}

bool TInterfazExterna::Activa() const
{
    return ServerSocket2 && ServerSocket2->isListening() && IdUDPServer1 &&
           IdUDPServer1->state() == QAbstractSocket::BoundState;
}

quint16 TInterfazExterna::PuertoTcp() const
{
    return ServerSocket2 && ServerSocket2->isListening() ? ServerSocket2->serverPort() : 0;
}

quint16 TInterfazExterna::PuertoUdp() const
{
    return IdUDPServer1 && IdUDPServer1->state() == QAbstractSocket::BoundState ? IdUDPServer1->localPort()
                                                                                : 0;
}

bool TInterfazExterna::Activar(QString *error)
{
    if (Activa())
        return true;
    Desactivar();
    const QHostAddress dir = DireccionApi();
    ServerSocket2 = new QTcpServer(this);
    connect(ServerSocket2, &QTcpServer::newConnection, this, &TInterfazExterna::NuevaConexion);
    if (!ServerSocket2->listen(dir, puertoTcp_)) {
        const QString e = QStringLiteral("TCP %1:%2: %3")
                              .arg(dir.toString())
                              .arg(puertoTcp_)
                              .arg(ServerSocket2->errorString());
        Desactivar();
        if (error)
            *error = e;
        return false;
    }
    IdUDPServer1 = new QUdpSocket(this);
    if (!IdUDPServer1->bind(dir, puertoUdp_)) {
        const QString e = QStringLiteral("UDP %1:%2: %3")
                              .arg(dir.toString())
                              .arg(puertoUdp_)
                              .arg(IdUDPServer1->errorString());
        Desactivar();
        if (error)
            *error = e;
        return false;
    }
    connect(IdUDPServer1, &QUdpSocket::readyRead, this, &TInterfazExterna::IdUDPServer1UDPRead);
    return true;
}

void TInterfazExterna::Desactivar()
{
    const QList<TConexionApi *> abiertas = conexiones_;
    for (TConexionApi *c : abiertas) {
        c->socket->disconnect(this);
        c->socket->abort();
        Cerrada(c);
    }
    if (ServerSocket2) {
        ServerSocket2->close();
        ServerSocket2->deleteLater();
        ServerSocket2 = nullptr;
    }
    if (IdUDPServer1) {
        IdUDPServer1->close();
        IdUDPServer1->deleteLater();
        IdUDPServer1 = nullptr;
    }
}

void TInterfazExterna::NuevaConexion()
{
    while (ServerSocket2 && ServerSocket2->hasPendingConnections()) {
        QTcpSocket *s = ServerSocket2->nextPendingConnection();
        auto *c = new TConexionApi(s);
        conexiones_.append(c);
        connect(s, &QTcpSocket::readyRead, this, [this, c] { ServerSocket2ClientRead(c); });
        connect(s, &QTcpSocket::disconnected, this, [this, c] { Cerrada(c); });
        // Bytes that came with the connection itself.
        if (s->bytesAvailable() > 0)
            ServerSocket2ClientRead(c);
    }
}

void TInterfazExterna::ServerSocket2ClientRead(TConexionApi *c)
{
    if (!conexiones_.contains(c))
        return;
    Leer(c);
}

void TInterfazExterna::Leer(TConexionApi *c)
{
    // Applying a contact can run an event loop. Meanwhile the socket does
    // not report new bytes again (they wait in its buffer) and the program
    // may close the connection: every byte is taken here before the
    // connection goes, and it goes only after the read has been handled,
    // never under the socket's own signal.
    if (c->enUso > 0)
        return;
    ++c->enUso;
    while (c->socket->bytesAvailable() > 0)
        despacho_.TrocearRecibido(c, CableATexto(c->socket->readAll()), omExterno);
    --c->enUso;
    if (c->cerrada)
        Soltar(c);
}

void TInterfazExterna::Cerrada(TConexionApi *c)
{
    if (!conexiones_.removeOne(c))
        return;
    c->socket->disconnect(this);
    c->cerrada = true;
    if (c->enUso == 0)
        Leer(c);
}

void TInterfazExterna::Soltar(TConexionApi *c)
{
    // What the program left without "<EOR>" never joins a later
    // connection's text, and a parked message of it touches it no more.
    despacho_.ConexionCerrada(c);
    c->socket->deleteLater();
    delete c;
}

void TInterfazExterna::IdUDPServer1UDPRead()
{
    while (IdUDPServer1 && IdUDPServer1->hasPendingDatagrams()) {
        QByteArray datos(kMaxDatagrama, Qt::Uninitialized);
        const qint64 n = IdUDPServer1->readDatagram(datos.data(), datos.size());
        if (n < 0)
            continue;
        datos.truncate(n);
        despacho_.RecibirMensaje(DatagramaATexto(datos), omExterno, nullptr, true);
    }
}
