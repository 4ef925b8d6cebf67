/*
 * Carries the link's traffic: a TCP server with its accepted connections, one outgoing TCP client,
 * and UDP sockets for announcements. What arrives is passed to eventos_, which knows a connection
 * only as a TConexionEnlace pointer. A handler may close connections while it runs, so the socket
 * callbacks first check that theirs is still in conexiones_ or is still cliente_. A connection is
 * taken out of those members before it is released, and its deletion waits until no read is being
 * handled. The sockets share puerto_ and, when it is set, bind to escucha_.
 */
#include "stationlink/link_sockets.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

class TSocketsEnlace::TConexionTcp : public QObject, public TConexionEnlace
{
  public:
    // The wrapper becomes the socket's parent, so deleting the wrapper deletes the socket too.
    TConexionTcp(QTcpSocket *s, QObject *parent, bool aceptada = false)
        : QObject(parent), socket(s), aceptada_(aceptada)
    {
        s->setParent(this);
    }
    QString Marcado() const override;
    bool Escribir(const QByteArray &datos, QString *error) override
    {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            if (error)
                *error = QStringLiteral("conexión no establecida");
            return false;
        }
        // A socket buffers everything it takes, so a message goes whole.
        if (socket->write(datos) != datos.size()) {
            if (error)
                *error = socket->errorString();
            return false;
        }
        // Handed to the system at once: a connection closed right after
        // (DESCONECTAR before the link goes off) still delivers it.
        socket->flush();
        // True means that the local socket took the whole message, not that the other end has
        // received it.
        return true;
    }
    // Hands a read to `entregar`. The handler can run an event loop (an add,
    // a resync, a dialog) in which this very connection is closed; it is
    // then deleted only once the handler has returned, never under the
    // socket's own signal.
    template <class F> void Entregar(F &&entregar)
    {
        // A counter, not a flag, because a nested event loop can deliver another read on the same
        // connection. If the inner read closes it, the count goes from 2 to 1 and nothing is
        // deleted; the outer one reaches 0 and schedules the deletion.
        ++enUso_;
        entregar();
        if (--enUso_ == 0 && soltada_)
            deleteLater();
    }
    void Soltar()
    {
        // Cuts the signal connections first, so that abort() cannot call back into the owner.
        // Callers must already have removed the connection from conexiones_ or cliente_.
        socket->disconnect();
        socket->abort();
        soltada_ = true;
        if (enUso_ == 0)
            deleteLater();
    }
    QTcpSocket *socket;

  private:
    int enUso_ = 0;
    bool soltada_ = false;
    bool aceptada_ = false;
};

namespace
{

// The peer's IPv4 address as text, also when a dual-stack socket reports it
// as ::ffff:a.b.c.d.
QString TextoDireccion(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : a.toString();
}

QString CodigoError(QAbstractSocket::SocketError e, const QString &texto)
{
    return QString::number(int(e)) + QStringLiteral(" (") + texto + QLatin1Char(')');
}

} // namespace

QString TSocketsEnlace::TConexionTcp::Marcado() const
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return {};
    return aceptada_ ? TextoDireccion(socket->localAddress()) + QLatin1Char(':') +
                           QString::number(socket->localPort())
                     : TextoDireccion(socket->peerAddress()) + QLatin1Char(':') +
                           QString::number(socket->peerPort());
}

TSocketsEnlace::TSocketsEnlace(QObject *parent) : QObject(parent)
{
    esperaCliente_ = new QTimer(this);
    esperaCliente_->setSingleShot(true);
    esperaCliente_->setInterval(kEsperaConexionMs);
    connect(esperaCliente_, &QTimer::timeout, this, [this] {
        if (!cliente_ || clienteConectado_)
            return;
        // Released before the event is raised, so a handler that calls ActivarCliente at once does
        // not have its new connection torn down here.
        SoltarCliente();
        if (eventos_)
            eventos_->ClientSocket1Error(QStringLiteral("tiempo de conexión agotado"));
    });
}

TSocketsEnlace::~TSocketsEnlace()
{
    // Cleared first, so that closing the connections below raises no events during destruction.
    eventos_ = nullptr;
    DesactivarServidor();
    SoltarCliente();
}

bool TSocketsEnlace::ServidorActivo() const
{
    return servidor_ && servidor_->isListening();
}

quint16 TSocketsEnlace::PuertoServidor() const
{
    return ServidorActivo() ? servidor_->serverPort() : 0;
}

TConexionEnlace *TSocketsEnlace::ConexionServidor(int i)
{
    return i >= 0 && i < conexiones_.size() ? conexiones_.at(i) : nullptr;
}

bool TSocketsEnlace::ClienteActivo() const
{
    // Rests on the flag, which stays set until the disconnect is handled; ClienteConectado also
    // asks the socket for its present state.
    return cliente_ && clienteConectado_;
}

bool TSocketsEnlace::ClienteConectado() const
{
    return cliente_ && clienteConectado_ && cliente_->socket->state() == QAbstractSocket::ConnectedState;
}

TConexionEnlace *TSocketsEnlace::ConexionCliente()
{
    return ClienteActivo() ? cliente_ : nullptr;
}

bool TSocketsEnlace::ActivarServidor(QString *error)
{
    if (ServidorActivo())
        return true;
    // A server object that no longer listens is replaced by a new one; calling this while it
    // listens changes nothing.
    if (servidor_) {
        servidor_->deleteLater();
        servidor_ = nullptr;
    }
    auto *s = new QTcpServer(this);
    const QHostAddress dir = escucha_.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : escucha_;
    if (!s->listen(dir, puerto_)) {
        if (error)
            *error = s->errorString();
        delete s;
        return false;
    }
    servidor_ = s;
    connect(s, &QTcpServer::newConnection, this, &TSocketsEnlace::NuevaConexion);
    return true;
}

void TSocketsEnlace::DesactivarServidor()
{
    // Works on a copy because CerrarConexion removes each connection from conexiones_ while the
    // loop runs.
    const QList<TConexionTcp *> abiertas = conexiones_;
    for (TConexionTcp *c : abiertas)
        CerrarConexion(c);
    if (servidor_) {
        servidor_->close();
        servidor_->deleteLater();
        servidor_ = nullptr;
    }
}

void TSocketsEnlace::NuevaConexion()
{
    // servidor_ is tested on each turn, since a callback inside the loop may switch the server
    // off.
    while (servidor_ && servidor_->hasPendingConnections()) {
        QTcpSocket *s = servidor_->nextPendingConnection();
        const QString dir = TextoDireccion(s->peerAddress());
        // Asked before a wrapper exists, so eventos_ hears nothing of a refused peer; only
        // rechazada_ is told.
        if (aceptar_ && !aceptar_(dir)) {
            s->abort();
            s->deleteLater();
            if (rechazada_)
                rechazada_(dir);
            continue;
        }
        auto *c = new TConexionTcp(s, this, true);
        conexiones_.append(c);
        connect(s, &QTcpSocket::readyRead, this, [this, c] {
            if (!conexiones_.contains(c))
                return;
            // Bytes that came while the handler ran an event loop are not
            // reported again: the loop takes them.
            c->Entregar([&] {
                while (conexiones_.contains(c) && eventos_ && c->socket->bytesAvailable() > 0)
                    eventos_->ServerSocket1ClientRead(c, c->socket->readAll());
            });
        });
        connect(s, &QTcpSocket::disconnected, this, [this, c] { Cerrada(c, true); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, c](QAbstractSocket::SocketError e) {
            if (!conexiones_.contains(c))
                return;
            // A peer that goes away is no error: its disconnect follows.
            if (e == QAbstractSocket::RemoteHostClosedError || e == QAbstractSocket::NetworkError ||
                e == QAbstractSocket::SocketAccessError)
                return;
            if (eventos_)
                eventos_->ServerSocket1ClientError(c, CodigoError(e, c->socket->errorString()));
        });
        // The connection is reported before any of its data. The handler may close it, hence the
        // second look at conexiones_ before reading.
        if (eventos_)
            eventos_->ServerSocket1ClientConnect(c);
        // Bytes that came with the connection itself.
        if (conexiones_.contains(c) && s->bytesAvailable() > 0 && eventos_) {
            const QByteArray datos = s->readAll();
            c->Entregar([&] { eventos_->ServerSocket1ClientRead(c, datos); });
        }
    }
}

void TSocketsEnlace::Cerrada(TConexionTcp *c, bool avisar)
{
    // Removal from the list makes this run once per connection: a repeated or nested call finds
    // nothing and returns.
    if (!conexiones_.removeOne(c))
        return;
    c->socket->disconnect(this);
    c->socket->abort();
    // The object still exists during this event, but it is no longer listed, so DireccionRemota
    // gives an empty text for it.
    if (avisar && eventos_)
        eventos_->ServerSocket1ClientDisconnect(c);
    c->Soltar();
}

void TSocketsEnlace::CerrarConexion(TConexionEnlace *Socket)
{
    // The pointer is only compared with the listed ones, so one that has already been closed is
    // ignored without being read.
    for (TConexionTcp *c : conexiones_)
        if (c == Socket) {
            Cerrada(c, true);
            return;
        }
}

QString TSocketsEnlace::DireccionRemota(TConexionEnlace *Socket) const
{
    if (!Socket)
        return {};
    if (cliente_ && Socket == cliente_)
        return direccionCliente_;
    for (TConexionTcp *c : conexiones_)
        if (c == Socket)
            return TextoDireccion(c->socket->peerAddress());
    return {};
}

// Replaces an existing client without reporting its disconnect. True means that the attempt is
// under way; its result comes later through eventos_, with esperaCliente_ limiting the wait.
bool TSocketsEnlace::ActivarCliente(const QString &host)
{
    SoltarCliente();
    direccionCliente_ = host.trimmed();
    if (direccionCliente_.isEmpty())
        return false;
    auto *s = new QTcpSocket;
    cliente_ = new TConexionTcp(s, this);
    clienteConectado_ = false;
    TConexionTcp *c = cliente_;
    connect(s, &QTcpSocket::connected, this, [this, c] {
        if (c != cliente_)
            return;
        esperaCliente_->stop();
        clienteConectado_ = true;
        if (eventos_)
            eventos_->ClientSocket1Connect();
    });
    connect(s, &QTcpSocket::readyRead, this, [this, c] {
        if (c != cliente_)
            return;
        c->Entregar([&] {
            while (c == cliente_ && eventos_ && c->socket->bytesAvailable() > 0)
                eventos_->ClientSocket1Read(c->socket->readAll());
        });
    });
    connect(s, &QTcpSocket::disconnected, this, [this, c] {
        // A loss before the connection was made is left to the error handler or the timer, so an
        // attempt that never connected is not reported as a disconnect.
        if (c != cliente_ || !clienteConectado_)
            return;
        SoltarCliente();
        if (eventos_)
            eventos_->ClientSocket1Disconnect();
    });
    connect(s, &QTcpSocket::errorOccurred, this, [this, c](QAbstractSocket::SocketError e) {
        // Once connected, a lost connection is reported by its disconnect.
        if (c != cliente_ || clienteConectado_)
            return;
        // The error text is taken before SoltarCliente aborts the socket.
        const QString codigo = CodigoError(e, c->socket->errorString());
        SoltarCliente();
        if (eventos_)
            eventos_->ClientSocket1Error(codigo);
    });
    if (!escucha_.isNull() && !s->bind(escucha_, 0)) {
        SoltarCliente();
        return false;
    }
    esperaCliente_->start();
    // An address, or a name the system resolves.
    s->connectToHost(direccionCliente_, puerto_);
    // If connecting fails within the call, the error handler has already cleared cliente_, and the
    // result is false.
    return cliente_ != nullptr;
}

void TSocketsEnlace::SoltarCliente()
{
    esperaCliente_->stop();
    if (!cliente_)
        return;
    TConexionTcp *c = cliente_;
    // Cleared before Soltar so that callbacks still holding the old pointer see that it is no
    // longer the client. No event is raised here; the callers decide which one is due.
    cliente_ = nullptr;
    clienteConectado_ = false;
    c->Soltar();
}

void TSocketsEnlace::DesactivarCliente()
{
    // Noted before the release clears it: a disconnect is reported only for a link that had
    // connected, not for an attempt cut short.
    const bool conectado = cliente_ && clienteConectado_;
    SoltarCliente();
    if (conectado && eventos_)
        eventos_->ClientSocket1Disconnect();
}

QString TSocketsEnlace::DireccionLocalCliente() const
{
    return cliente_ && clienteConectado_ ? TextoDireccion(cliente_->socket->localAddress()) : QString();
}

bool TSocketsEnlace::EscucharAnuncios(bool activo)
{
    if (!activo) {
        if (anuncios_) {
            anuncios_->close();
            anuncios_->deleteLater();
            anuncios_ = nullptr;
        }
        return true;
    }
    if (anuncios_)
        return true;
    auto *u = new QUdpSocket(this);
    // Another station's program on this machine may listen as well.
    if (!u->bind(escucha_.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : escucha_, puerto_,
                 QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        delete u;
        return false;
    }
    anuncios_ = u;
    connect(u, &QUdpSocket::readyRead, this, [this, u] {
        // The handler may stop the listening, so the loop checks that this socket is still the
        // current one before it reads on.
        while (u == anuncios_ && u->hasPendingDatagrams()) {
            // Room for 2048 bytes per datagram; readDatagram discards what does not fit, and the
            // buffer is then cut to the bytes read.
            QByteArray datos(2048, Qt::Uninitialized);
            QHostAddress desde;
            const qint64 n = u->readDatagram(datos.data(), datos.size(), &desde);
            // A datagram that cannot be read stays pending: leave the loop,
            // the next datagram's signal comes back here.
            if (n < 0)
                break;
            datos.truncate(n);
            if (eventos_)
                eventos_->AnuncioRecibido(TextoDireccion(desde), datos);
        }
    });
    return true;
}

bool TSocketsEnlace::EnviarAnuncio(const QStringList &destinos, const QByteArray &datos)
{
    // The sending socket is made on first use and kept. If it cannot bind to escucha_ it is
    // discarded, so the next call tries again.
    if (!anunciador_) {
        anunciador_ = new QUdpSocket(this);
        if (!escucha_.isNull() && !anunciador_->bind(escucha_, 0)) {
            delete anunciador_;
            anunciador_ = nullptr;
            return false;
        }
    }
    // A station linked on a loopback address has its peers on this machine
    // only: nothing of it goes out to a network.
    const bool soloLocal = !escucha_.isNull() && escucha_.isLoopback();
    QList<QHostAddress> a;
    for (const QString &d : destinos) {
        // Only literal addresses parse here; a host name gives a null address and is skipped, as
        // are IPv6 addresses and repeats.
        const QHostAddress h(d.trimmed());
        if (!h.isNull() && h.protocol() == QAbstractSocket::IPv4Protocol && (!soloLocal || h.isLoopback()) &&
            !a.contains(h))
            a.append(h);
    }
    if (!soloLocal)
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
            const auto f = i.flags();
            if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::CanBroadcast) ||
                (f & QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry &e : i.addressEntries()) {
                if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.broadcast().isNull())
                    continue;
                // Bound to one address: its own network only.
                if (!escucha_.isNull() && e.ip() != escucha_)
                    continue;
                // Two interfaces on one network share a broadcast address, which gets a single
                // datagram.
                if (!a.contains(e.broadcast()))
                    a.append(e.broadcast());
            }
        }
    for (const QHostAddress &h : a)
        anunciador_->writeDatagram(datos, h, puerto_);
    // Reports that a sending socket was available; the outcome of the individual datagrams does
    // not change it.
    return true;
}
