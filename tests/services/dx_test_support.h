// A DX cluster node on loopback for the tests, and spot lines laid out as
// a DX Spider node writes them.
#pragma once

#include "../rig/rig_test_support.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace dxtest
{

// "DX de CALL:" in 7 columns, the kHz right-aligned to column 24, two
// blanks, the callsign in 12, a blank, the comment in 30, a blank and the
// time with its "Z".
inline QString SpotLine(const QString &spotter, const QString &khz, const QString &call,
                        const QString &comment, const QString &time)
{
    return QStringLiteral("DX de ") + (spotter + QLatin1Char(':')).leftJustified(7) + khz.rightJustified(11) +
           QStringLiteral("  ") + call.leftJustified(12) + QLatin1Char(' ') +
           comment.leftJustified(30, QLatin1Char(' '), true) + QLatin1Char(' ') + time + QLatin1Char('Z');
}

// Accepts one client, records what it sends and sends what the test says.
class FakeNode : public QObject
{
  public:
    FakeNode()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            client_ = server_.nextPendingConnection();
            QObject::connect(client_, &QTcpSocket::readyRead, this,
                             [this] { received += client_->readAll(); });
        });
    }
    quint16 Port() const { return server_.serverPort(); }
    bool WaitClient()
    {
        return rigtest::WaitFor([this] { return !client_.isNull(); });
    }
    // Sends one segment and lets it leave before the next one.
    void Send(const QByteArray &bytes)
    {
        client_->write(bytes);
        client_->flush();
        client_->waitForBytesWritten(1000);
    }
    void Close() { client_->disconnectFromHost(); }
    // True once a client has connected (accepted or still waiting).
    bool Reached() const { return !client_.isNull() || server_.hasPendingConnections(); }
    QTcpServer &Server() { return server_; }

    QByteArray received;

  private:
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
};

} // namespace dxtest
