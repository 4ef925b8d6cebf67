// The download of a club with its own secret, stations as processes: a
// listener on the loopback interface records a slave's resync and finds
// nothing in it that logs in to the master's file server or proves itself
// on the link; a secret changed on running stations still brings the
// contact only a download brings, and the old one downloads nothing; a
// secret with "€" downloads.
#include "club_secret_station.h"

#include "stationlink/ftp_client.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_trust.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace
{

using nodetest::Enlazada;
using nodetest::Esperar;
using nodetest::Estacion;
using nodetest::PonerSecreto;
using nodetest::Sincro;

// A capture of every packet of the test's own loopback addresses (the
// tree's tshark brings dumpcap), with room enough that the other tests'
// traffic on the interface loses it none.
struct Escucha {
    QTemporaryDir dir;
    QProcess p;
    QString Ruta() const { return dir.filePath("lo.pcap"); }
    bool Arrancar(const QString &red)
    {
        const QString dumpcap = QStandardPaths::findExecutable("dumpcap");
        if (dumpcap.isEmpty())
            return false;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(dumpcap, {"-i", "lo", "-B", "64", "-f", "net " + red + "0/24", "-P", "-w", Ruta()});
        QByteArray dice;
        return p.waitForStarted(10000) &&
               Esperar(
                   [&] {
                       p.waitForReadyRead(100);
                       dice += p.readAll();
                       return dice.contains("Capturing on") || p.state() != QProcess::Running;
                   },
                   20000) &&
               p.state() == QProcess::Running;
    }
    // Once `visto` is in the file (what the kernel still holds for
    // dumpcap reaches it a moment later).
    bool Tiene(const QByteArray &visto) const
    {
        return Esperar([&] { return orvtest::ReadAll(Ruta()).contains(visto); }, 30000);
    }
    QByteArray Parar()
    {
        p.terminate();
        p.waitForFinished(20000);
        return orvtest::ReadAll(Ruta());
    }
    ~Escucha()
    {
        p.kill();
        p.waitForFinished(5000);
    }
};

// The first reply line on a control connection to the master's file server.
QByteArray Respuesta(QTcpSocket &s)
{
    QByteArray r;
    Esperar(
        [&] {
            if (!s.canReadLine())
                s.waitForReadyRead(100);
            if (s.canReadLine())
                r = s.readLine();
            return !r.isEmpty() || s.state() != QAbstractSocket::ConnectedState;
        },
        15000);
    return r;
}

// A login to the master's file server from `desde` with `pass` as it is;
// the reply to it.
QByteArray Login(const Estacion &maestro, const QString &desde, const QByteArray &pass)
{
    QTcpSocket s;
    if (!s.bind(QHostAddress(desde), 0))
        return "no bind";
    s.connectToHost(maestro.ip, kPuertoFTPEnlace);
    if (!s.waitForConnected(5000))
        return "no connect";
    Respuesta(s);
    s.write("USER orv\r\n");
    Respuesta(s);
    s.write("PASS " + pass + "\r\n");
    return Respuesta(s);
}

// A program on `desde` dials the master's link port, proves `secreto` there
// as a slave does (a PING, the master's PONG with its challenge, a PING
// that answers it) and hands the master the contact `indicativo`. The
// connection stays open while the caller holds it.
std::unique_ptr<QTcpSocket> EntrarConSecreto(const Estacion &maestro, const QString &desde,
                                             const QString &nodo, const QString &secreto,
                                             const QString &indicativo)
{
    auto s = std::make_unique<QTcpSocket>();
    if (!s->bind(QHostAddress(desde), 0))
        return s;
    s->connectToHost(maestro.ip, 52008);
    if (!s->waitForConnected(5000))
        return s;
    const QString ping = MensajePing(nodo, desde);
    s->write(TextoACable(ping));
    QByteArray pong;
    Esperar(
        [&] {
            s->waitForReadyRead(100);
            pong += s->readAll();
            return pong.contains("PONG") && pong.toUpper().contains("<EOR>");
        },
        15000);
    const QString texto = MayusculasAscii(CableATexto(pong));
    s->write(TextoACable(FirmarPing(ping, RetoDelMaestro(texto), secreto, maestro.ip + ":52008",
                                    ValorEtiqueta(texto, QStringLiteral("<NODE:")))));
    s->write(TextoACable(InsertarMsgId(nodetest::MensajeLog(indicativo), NuevoReto())));
    s->waitForBytesWritten(3000);
    return s;
}

TEST(SecretoDelClubDescarga, AListenerOnTheLoopbackCapturesNothingThatLogsInOrProves)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Escucha oido;
    ASSERT_TRUE(oido.Arrancar(red)) << "dumpcap cannot capture on lo: " << oido.p.readAll().toStdString();

    Estacion maestro, esclavo;
    ASSERT_TRUE(maestro.Preparar(red + "2") && PonerSecreto(maestro));
    ASSERT_TRUE(esclavo.Preparar(red + "3", nodetest::HaciaMaestro(maestro)) && PonerSecreto(esclavo));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro) && maestro.Escucha(52008, 30000));
    ASSERT_TRUE(maestro.EnviarApi("EA1AAA", 0));
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA1AAA"); }, 20000));
    // The slave starts without the master's contact: its resync downloads it.
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(Esperar([&] { return esclavo.Llamadas().contains("EA1AAA"); }, 90000))
        << nodetest::Informe(esclavo);
    ASSERT_TRUE(oido.Tiene("RETR NODO.lbk")) << "the capture holds the download";
    const QByteArray captura = oido.Parar();

    // The secret is nowhere in what crossed the interface.
    EXPECT_FALSE(captura.contains(nodetest::kSecretoClub));
    QList<QByteArray> vistos;
    const QRegularExpression pass(QStringLiteral("PASS ([^\\r\\n]*)\\r\\n"));
    for (auto i = pass.globalMatch(QString::fromLatin1(captura)); i.hasNext();)
        if (const QByteArray v = i.next().captured(1).toLatin1(); !vistos.contains(v))
            vistos << v;
    ASSERT_FALSE(vistos.isEmpty());

    // Each login seen, sent again from the slave's own address, opens nothing.
    for (const QByteArray &v : vistos)
        EXPECT_FALSE(Login(maestro, esclavo.ip, v).startsWith("230")) << v.toStdString();

    // Nor does any of them prove itself on the link: a contact handed over
    // after the proof is not taken, while the same with the club's secret is.
    std::vector<std::unique_ptr<QTcpSocket>> intentos;
    int n = 0;
    for (const QByteArray &v : vistos) {
        intentos.push_back(EntrarConSecreto(maestro, red + "9", QStringLiteral("N00000000000000A%1").arg(n),
                                            QString::fromLatin1(v), QStringLiteral("EA9RO%1").arg(n)));
        ++n;
    }
    intentos.push_back(EntrarConSecreto(maestro, red + "8", QStringLiteral("N00000000000000B0"),
                                        QString::fromLatin1(nodetest::kSecretoClub),
                                        QStringLiteral("EA9CLU")));
    EXPECT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA9CLU"); }, 30000))
        << "with the secret itself the same steps are taken\n"
        << nodetest::Informe(maestro);
    for (int i = 0; i < n; ++i)
        EXPECT_FALSE(maestro.Llamadas().contains(QStringLiteral("EA9RO%1").arg(i)))
            << nodetest::Informe(maestro);
}

// A download from a running master, to a slave that was off while the
// master took a contact: only the resync's download brings it.
bool BajaLoQueFalta(Estacion &maestro, Estacion &esclavo, const QString &call)
{
    if (!maestro.EnviarApi(call) || !Esperar([&] { return maestro.Llamadas().contains(call); }, 20000))
        return false;
    return nodetest::ArrancarEsclavo(esclavo) &&
           Esperar([&] { return esclavo.Llamadas().contains(call); }, 90000);
}

TEST(SecretoDelClubDescarga, ASecretChangedOnRunningStationsStillBringsWhatOnlyADownloadBrings)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo;
    ASSERT_TRUE(maestro.Preparar(red + "2") && PonerSecreto(maestro));
    ASSERT_TRUE(esclavo.Preparar(red + "3", nodetest::HaciaMaestro(maestro)) && PonerSecreto(esclavo));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro) && maestro.Escucha(52008, 30000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(Enlazada(esclavo, maestro)) << nodetest::Informe(esclavo);
    esclavo.Parar();

    // The club changes its secret; the master runs on.
    const QByteArray nueva = "otra-clave-del-club-tras-el-cambio";
    ASSERT_TRUE(PonerSecreto(maestro, nueva) && PonerSecreto(esclavo, nueva));
    EXPECT_TRUE(BajaLoQueFalta(maestro, esclavo, "EA1NUE"))
        << nodetest::Informe(esclavo) << Sincro(esclavo).right(3000).toStdString();
    EXPECT_FALSE(Sincro(esclavo).contains("Access denied"));

    // The old secret's proof downloads nothing any more.
    TOpcionesFTP o;
    o.usuario = QString::fromLatin1(kUsuarioFTPEnlace);
    o.clave = QString::fromLatin1(nodetest::kSecretoClub);
    o.host = maestro.ip;
    o.interfaz = red + "4";
    o.conexionMs = 10000;
    QByteArray datos;
    QString error;
    EXPECT_FALSE(TClienteFTP(o).DescargarDatos(QStringLiteral("NODO.lbk"), &datos, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no coincide"))) << error.toStdString();
}

TEST(SecretoDelClubDescarga, ASecretWithTheEuroSignDownloads)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    const QByteArray euro = QString::fromUtf8("clave-€-del-club").toUtf8();
    Estacion maestro, esclavo;
    ASSERT_TRUE(maestro.Preparar(red + "2") && PonerSecreto(maestro, euro));
    ASSERT_TRUE(esclavo.Preparar(red + "3", nodetest::HaciaMaestro(maestro)) && PonerSecreto(esclavo, euro));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro) && maestro.Escucha(52008, 30000));
    EXPECT_TRUE(BajaLoQueFalta(maestro, esclavo, "EA1EUR"))
        << nodetest::Informe(esclavo) << Sincro(esclavo).right(3000).toStdString();
}

} // namespace
