// The real program as one station: started offscreen in a program folder of
// its own, it opens the log book named on its command line, starts the
// interface for other programs on the address of its IPEnlace setting, and
// takes contacts from a TCP connection and from datagrams there.
#include "orv_test.h"

#include "../logbooks/fake_host.h"
#include "logbooks/log_header.h"
#include "logcore/log_grid.h"
#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <functional>

namespace
{

using orvtest::Esperar;

// A loopback address of this test alone, so the fixed ports never meet
// another test's node.
QString DireccionPropia()
{
    auto *r = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.%3")
        .arg(r->bounded(1, 255))
        .arg(r->bounded(1, 255))
        .arg(r->bounded(2, 255));
}

class Nodo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(Programa()));
        QDir(home.path()).mkdir("logs");
        ASSERT_TRUE(EscribirCabecera(home.file("logs/NODO.lbh"), BookHeader("NODO", "EA4NOD", {"EA4NOD"})));
        ASSERT_TRUE(orvtest::WriteAll(home.file("logs/NODO.lbk"), fakelbk::Encode(fakelbk::EmptyLog())));
        ip = DireccionPropia();
        ASSERT_TRUE(orvtest::WriteAll(
            home.file("config.ini"), "[section 1]\r\nQSOExterno=TRUE\r\nIPEnlace=" + ip.toLatin1() + "\r\n"));
    }
    void TearDown() override
    {
        if (p.state() != QProcess::NotRunning) {
            orvtest::Senal(p, SIGTERM);
            if (!p.waitForFinished(30000))
                p.kill();
        }
    }
    static QString Programa() { return QDir(orvtest::BinDir()).filePath("OrvDesktop"); }
    void Arrancar(const QStringList &args)
    {
        p.setProcessEnvironment(orvtest::EntornoPrograma(home.path()));
        p.start(Programa(), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Connects `t` to the station's API port once it listens.
    void ConectarApi(QTcpSocket &t)
    {
        ASSERT_TRUE(Esperar(
            [&] {
                if (p.state() == QProcess::NotRunning)
                    return true;
                t.abort();
                t.connectToHost(ip, 52001);
                return t.waitForConnected(200);
            },
            30000));
        ASSERT_EQ(t.state(), QAbstractSocket::ConnectedState) << p.readAllStandardError().toStdString();
    }
    QStringList Llamadas() const
    {
        QStringList r;
        for (const GridRow &f : fakelbk::Decode(home.file("logs/NODO.lbk")))
            if (f.size() > kColDistintivo && f[kColNumeral] != ">>")
                r << f[kColDistintivo];
        return r.mid(1); // without the titles
    }

    orvtest::TempHome home;
    QString ip;
    QProcess p;
};

TEST_F(Nodo, OpensItsLogBookAndTakesContactsOnItsApiPorts)
{
    Arrancar({"--abrir", "NODO", "--envia-udp"});
    QTcpSocket t;
    ASSERT_NO_FATAL_FAILURE(ConectarApi(t));

    // A LOG in two pieces, then garbage that never ends.
    const QByteArray log = "<COMMAND:3>Log <parameters:97><BAND:3>20M <CALL:6>ea4tcp <MODE:3>SSB "
                           "<QSO_DATE:8>20240306 <TIME_ON:4>1200 <RST_SENT:2>59 <RST_RCVD:2>59 <EOR> ";
    t.write(log.left(30));
    t.flush();
    QThread::msleep(100);
    t.write(log.mid(30) + "basura sin fin");
    t.flush();
    ASSERT_TRUE(Esperar([&] { return Llamadas().contains("EA4TCP"); }, 15000))
        << Llamadas().join(',').toStdString();

    // Past the guard against double presses, the same datagram twice.
    QThread::msleep(1700);
    QUdpSocket u;
    const QByteArray d = "<CALL:6>ea4udp <BAND:3>40M <MODE:3>FT8 <QSO_DATE:8>20240306 <TIME_ON:6>120500 "
                         "<RST_SENT:3>-10 <RST_RCVD:3>-12 <EOR>";
    u.writeDatagram(d, QHostAddress(ip), 2333);
    ASSERT_TRUE(Esperar([&] { return Llamadas().contains("EA4UDP"); }, 15000));
    QThread::msleep(1700);
    u.writeDatagram(d, QHostAddress(ip), 2333);
    QThread::msleep(1500);
    EXPECT_EQ(Llamadas(), (QStringList{"EA4TCP", "EA4UDP"}));

    orvtest::Senal(p, SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(Llamadas(), (QStringList{"EA4TCP", "EA4UDP"}));
}

// A station held up (by link traffic, or here stopped outright) reads what
// other programs sent meanwhile all at once: contacts sent seconds apart
// are different contacts and every one is logged; only the same contact
// again within 1.5 s would be a double press.
TEST_F(Nodo, ContactsSentSecondsApartWhileTheStationWasHeldAreAllLogged)
{
    Arrancar({"--abrir", "NODO"});
    QTcpSocket t;
    ASSERT_NO_FATAL_FAILURE(ConectarApi(t));
    QThread::msleep(500);

    auto datagrama = [](const char *call, const char *hora) {
        return QByteArray("<CALL:6>") + call + " <BAND:3>40M <MODE:3>FT8 <QSO_DATE:8>20240306 <TIME_ON:4>" +
               hora + " <RST_SENT:3>-10 <RST_RCVD:3>-12 <EOR>";
    };
    auto log = [](const char *call) {
        const QByteArray campos = QByteArray("<BAND:3>20M <CALL:6>") + call +
                                  " <MODE:3>SSB <QSO_DATE:8>20240306 <TIME_ON:4>1300 <RST_SENT:2>59 "
                                  "<RST_RCVD:2>59 <EOR> ";
        return "<COMMAND:3>Log <parameters:" + QByteArray::number(campos.size()) + ">" + campos;
    };
    QUdpSocket u;
    orvtest::Senal(p, SIGSTOP);
    u.writeDatagram(datagrama("EA1UDA", "1200"), QHostAddress(ip), 2333);
    t.write(log("EA1TCA"));
    t.flush();
    QThread::msleep(2000);
    u.writeDatagram(datagrama("EA1UDB", "1201"), QHostAddress(ip), 2333);
    t.write(log("EA1TCB"));
    t.flush();
    QThread::msleep(300);
    orvtest::Senal(p, SIGCONT);

    const QStringList todas{"EA1UDA", "EA1TCA", "EA1UDB", "EA1TCB"};
    Esperar([&] { return Llamadas().size() >= todas.size(); }, 15000);
    QStringList llamadas = Llamadas();
    llamadas.sort();
    QStringList esperadas = todas;
    esperadas.sort();
    EXPECT_EQ(llamadas, esperadas) << orvtest::ReadAll(home.file("Orv_qso.log")).right(3000).toStdString();
}

TEST_F(Nodo, ALogBookThatCannotBeOpenedIsReportedOnStderrAndTheProgramGoesOn)
{
    Arrancar({"--abrir", "NOEXISTE"});
    QByteArray err;
    Esperar(
        [&] {
            err += p.readAllStandardError();
            return err.contains("NOEXISTE") || p.state() == QProcess::NotRunning;
        },
        30000);
    EXPECT_TRUE(err.contains("no se pudo abrir el log \"NOEXISTE\"")) << err.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
}

} // namespace
