// The link's Qt sockets on loopback: a client bound to its own address
// reaches the server, both read what the other writes, closing reports the
// disconnect, a refused attempt reports an error, and a peer the filter
// refuses is closed before anything reaches the link.
#include "orv_test.h"

#include "stationlink/link_sockets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <functional>

namespace
{

using orvtest::Esperar;

// Records what the link calls back, so a test can compare it afterwards. Connects, disconnects and
// errors go into one list in order of arrival, which lets a test check the whole sequence and
// notice an extra event. Bytes read are appended to a buffer for each direction and leave no entry
// in that list, since TCP may deliver one message in several pieces.
struct Registro : TEventosSockets {
    QStringList eventos;
    // Named by sender: delServidor is what the client read, delCliente what the server read.
    QByteArray delServidor, delCliente;
    // Not owned, and not cleared on a disconnect: use it only while that connection is known to be
    // open.
    TConexionEnlace *ultima = nullptr;
    void ServerSocket1ClientConnect(TConexionEnlace *s) override
    {
        ultima = s;
        eventos << "server connect";
    }
    void ServerSocket1ClientDisconnect(TConexionEnlace *) override { eventos << "server disconnect"; }
    void ServerSocket1ClientError(TConexionEnlace *, const QString &) override { eventos << "server error"; }
    void ServerSocket1ClientRead(TConexionEnlace *, const QByteArray &d) override { delCliente += d; }
    void ClientSocket1Connect() override { eventos << "client connect"; }
    void ClientSocket1Disconnect() override { eventos << "client disconnect"; }
    void ClientSocket1Error(const QString &) override { eventos << "client error"; }
    void ClientSocket1Read(const QByteArray &d) override { delServidor += d; }
    QStringList anuncios;
    void AnuncioRecibido(const QString &desde, const QByteArray &d) override
    {
        // Sender and text share one string, so a single comparison checks both where the
        // announcement came from and what it said.
        anuncios << desde + QLatin1Char(' ') + QString::fromLatin1(d);
    }
};

TEST(SocketsEnlace, AnnouncementsGoFromTheLinkAddressAndAnAnnouncerThatCannotBindSaysSo)
{
    quint16 puerto = 0;
    {
        // Binding to port 0 has the system pick a free UDP port. The inner block closes this
        // socket again before the stations use the number.
        QUdpSocket u;
        ASSERT_TRUE(u.bind(QHostAddress("127.0.0.1"), 0));
        puerto = u.localPort();
    }
    // Declared before the sockets that point to it, so it is destroyed after them.
    Registro oye;
    TSocketsEnlace maestro, esclavo;
    esclavo.SetEventos(&oye);
    // EnviarAnuncio takes addresses but no port, so sender and listener are given the same number;
    // their different loopback addresses let both use it on one machine.
    for (TSocketsEnlace *s : {&maestro, &esclavo}) {
        s->SetPuerto(puerto);
    }
    maestro.SetEscucha(QHostAddress("127.0.0.2"));
    esclavo.SetEscucha(QHostAddress("127.0.0.3"));
    ASSERT_TRUE(esclavo.EscucharAnuncios(true));
    EXPECT_TRUE(maestro.EnviarAnuncio({"127.0.0.3"}, "<COMMAND:31>NUEVO_MASTER <EOR>"));
    EXPECT_TRUE(Esperar([&] { return !oye.anuncios.isEmpty(); }, 5000));
    // value(0) gives an empty string when nothing arrived, so a failed wait above ends in a
    // mismatch here and not in an index out of range.
    EXPECT_EQ(oye.anuncios.value(0), "127.0.0.2 <COMMAND:31>NUEVO_MASTER <EOR>");

    // A link address this machine does not have: nothing can be sent.
    TSocketsEnlace ajeno;
    ajeno.SetPuerto(puerto);
    // This address belongs to a range reserved for documentation, so no local interface is
    // expected to have it.
    ajeno.SetEscucha(QHostAddress("192.0.2.1"));
    EXPECT_FALSE(ajeno.EnviarAnuncio({"127.0.0.3"}, "x"));
}

TEST(SocketsEnlace, ServerAndClientExchangeAndReportTheirEvents)
{
    Registro rs, rc;
    TSocketsEnlace servidor, cliente;
    servidor.SetEventos(&rs);
    cliente.SetEventos(&rc);
    servidor.SetEscucha(QHostAddress("127.0.0.1"));
    // With port 0 the system chooses, so PuertoServidor can be read only after ActivarServidor has
    // succeeded.
    servidor.SetPuerto(0);
    QString error;
    ASSERT_TRUE(servidor.ActivarServidor(&error)) << error.toStdString();
    // A loopback address other than the server's, so the remote address checked below shows that
    // the client really was bound to it.
    cliente.SetEscucha(QHostAddress("127.0.0.3"));
    cliente.SetPuerto(servidor.PuertoServidor());

    ASSERT_TRUE(cliente.ActivarCliente("127.0.0.1"));
    EXPECT_FALSE(cliente.ClienteActivo()) << "an attempt is not yet an active client";
    // Waits for both ends: the client can be connected before the server has accepted, and the
    // lines below need the server's connection.
    ASSERT_TRUE(Esperar([&] { return cliente.ClienteConectado() && servidor.ConexionesServidor() == 1; }));
    EXPECT_EQ(servidor.DireccionRemota(rs.ultima), "127.0.0.3") << "the client sends from its own address";
    EXPECT_EQ(cliente.DireccionLocalCliente(), "127.0.0.3");

    ASSERT_TRUE(cliente.ConexionCliente()->Escribir("<COMMAND:25>PING<EOR>", nullptr));
    ASSERT_TRUE(servidor.ConexionServidor(0)->Escribir("<COMMAND:26>PONG<EOR>", nullptr));
    ASSERT_TRUE(Esperar([&] { return !rs.delCliente.isEmpty() && !rc.delServidor.isEmpty(); }));
    EXPECT_EQ(rs.delCliente, "<COMMAND:25>PING<EOR>");
    EXPECT_EQ(rc.delServidor, "<COMMAND:26>PONG<EOR>");

    // The master closes the slave: both sides hear it, the master at once.
    servidor.CerrarConexion(servidor.ConexionServidor(0));
    // Checked without a wait: the server's disconnect has to be reported inside CerrarConexion
    // itself, while the client learns of it through the network.
    EXPECT_EQ(rs.eventos, (QStringList{"server connect", "server disconnect"}));
    ASSERT_TRUE(Esperar([&] { return rc.eventos.contains("client disconnect"); }));
    EXPECT_FALSE(cliente.ClienteActivo());

    // Nobody listens any more: the next attempt reports an error.
    servidor.DesactivarServidor();
    EXPECT_FALSE(servidor.ServidorActivo());
    ASSERT_TRUE(cliente.ActivarCliente("127.0.0.1"));
    ASSERT_TRUE(Esperar([&] { return rc.eventos.contains("client error"); }));
    // The full list also shows that the failed attempt added neither a second connect nor a second
    // disconnect.
    EXPECT_EQ(rc.eventos, (QStringList{"client connect", "client disconnect", "client error"}));
}

TEST(SocketsEnlace, APeerTheFilterRefusesIsClosedUnheardAndABusyPortFails)
{
    Registro rs;
    TSocketsEnlace servidor;
    servidor.SetEventos(&rs);
    servidor.SetEscucha(QHostAddress("127.0.0.1"));
    servidor.SetPuerto(0);
    QStringList rechazadas;
    // The first function returns true to admit an address, here everything but the one the
    // intruder comes from; the second receives each address refused.
    servidor.SetFiltro([](const QString &d) { return d != "127.0.0.1"; },
                       [&](const QString &d) { rechazadas << d; });
    QString error;
    ASSERT_TRUE(servidor.ActivarServidor(&error));
    QTcpSocket intruso;
    intruso.connectToHost("127.0.0.1", servidor.PuertoServidor());
    ASSERT_TRUE(intruso.waitForConnected(3000));
    // Sent before the refusal is seen, so there are bytes that would show up in delCliente if the
    // peer were let through.
    intruso.write("<COMMAND:27>GUARDAR<EOR>");
    intruso.flush();
    ASSERT_TRUE(Esperar([&] { return !rechazadas.isEmpty(); }));
    EXPECT_EQ(rechazadas, QStringList{"127.0.0.1"});
    ASSERT_TRUE(Esperar([&] {
        return intruso.state() == QAbstractSocket::UnconnectedState || !intruso.waitForReadyRead(10);
    }));
    EXPECT_TRUE(rs.eventos.isEmpty());
    EXPECT_TRUE(rs.delCliente.isEmpty());

    // Another program holds the port.
    QTcpServer ocupa;
    // Stays in scope to the end of the test, which keeps the port taken while the second server
    // tries it.
    ASSERT_TRUE(ocupa.listen(QHostAddress("127.0.0.1"), 0));
    TSocketsEnlace segundo;
    segundo.SetEscucha(QHostAddress("127.0.0.1"));
    segundo.SetPuerto(ocupa.serverPort());
    EXPECT_FALSE(segundo.ActivarServidor(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(segundo.ServidorActivo());
}

TEST(SocketsEnlace, AConnectionClosedWhileItsOwnReadIsHandledOutlivesTheHandler)
{
    // The handler of a read can run an event loop (a resync, a dialog) in
    // which the other end closes the connection and deferred deletions run;
    // the connection must still be there when the handler returns to the
    // socket that called it.
    struct Cierra : Registro {
        // Set once the sockets exist, because the recorders are declared first in order to outlive
        // them.
        TSocketsEnlace *servidor = nullptr, *cliente = nullptr;
        bool vivaServidor = false, vivaCliente = false;
        void ServerSocket1ClientRead(TConexionEnlace *s, const QByteArray &d) override
        {
            // Records the bytes first; the test's wait ends on them.
            Registro::ServerSocket1ClientRead(s, d);
            // A QPointer turns null when its object is destroyed, so it can be asked afterwards
            // without touching freed memory.
            QPointer<QObject> c(dynamic_cast<QObject *>(s));
            servidor->CerrarConexion(s);
            // Plays the part of the nested event loop: a connection already given to deleteLater
            // and due for deletion would be destroyed here, inside its own read.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            vivaServidor = !c.isNull();
        }
        void ClientSocket1Read(const QByteArray &d) override
        {
            Registro::ClientSocket1Read(d);
            // Taken before the client is deactivated, while ConexionCliente still refers to the
            // connection being read.
            QPointer<QObject> c(dynamic_cast<QObject *>(cliente->ConexionCliente()));
            cliente->DesactivarCliente();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            vivaCliente = !c.isNull();
        }
    } rs, rc;
    TSocketsEnlace servidor, cliente;
    rs.servidor = &servidor;
    rc.cliente = &cliente;
    servidor.SetEventos(&rs);
    cliente.SetEventos(&rc);
    servidor.SetEscucha(QHostAddress("127.0.0.1"));
    servidor.SetPuerto(0);
    QString error;
    ASSERT_TRUE(servidor.ActivarServidor(&error)) << error.toStdString();
    cliente.SetPuerto(servidor.PuertoServidor());

    ASSERT_TRUE(cliente.ActivarCliente("127.0.0.1"));
    ASSERT_TRUE(Esperar([&] { return cliente.ClienteConectado() && servidor.ConexionesServidor() == 1; }));
    // Both messages are written before the wait, since the first handler to run closes the
    // connection and nothing could be sent on it afterwards.
    ASSERT_TRUE(servidor.ConexionServidor(0)->Escribir("<COMMAND:26>PONG<EOR>", nullptr));
    ASSERT_TRUE(cliente.ConexionCliente()->Escribir("<COMMAND:25>PING<EOR>", nullptr));
    ASSERT_TRUE(Esperar([&] { return !rs.delCliente.isEmpty() && !rc.delServidor.isEmpty(); }));
    // Both flags start as false, so they are true only if the handler ran to its end with the
    // connection still there.
    EXPECT_TRUE(rs.vivaServidor);
    EXPECT_TRUE(rc.vivaCliente);
    // The closed connection no longer counts, even though its object outlived the handler.
    EXPECT_EQ(servidor.ConexionesServidor(), 0);
    EXPECT_FALSE(cliente.ClienteActivo());
    // Runs deletions still pending while the sockets and recorders exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
