// Who leads a club's stations, with real stations and a stranger: a program
// on another loopback address (tools/stranger_station.py) that announces
// itself as a master, answers PING like one and runs a file server. Only the
// club's own stations lead a slave; no name from the network reaches a
// path; a connection that never named itself keeps no master down; two
// clubs on one LAN stay apart; a master that froze and thawed joins the
// station promoted meanwhile.
#include "stranger_process.h"

#include <QDirIterator>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using nodetest::Ajuste;
using nodetest::Esperar;
using nodetest::Estacion;
using nodetest::Extrano;
using nodetest::MensajeLog;

int Enlaces(const Estacion &e, const Estacion &maestro)
{
    return int(e.TrazaContactos().count("conectado al master " + maestro.ip + " "));
}
bool Enlazada(const Estacion &e, const Estacion &maestro, int veces = 1, int ms = 40000)
{
    return Esperar([&] { return Enlaces(e, maestro) >= veces; }, ms);
}

TEST(ConfianzaDelClub, AStrangerAnnouncingItselfLeadsNoSlaveAndLearnsNothing)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo;
    ASSERT_TRUE(nodetest::MaestroYEsclavo(red, maestro, esclavo));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(Enlazada(esclavo, maestro)) << nodetest::Informe(esclavo);

    // The stranger announces itself, without and with a made-up proof, in
    // bursts, while the master restarts (5 s away).
    Extrano x, y;
    ASSERT_TRUE(x.Arrancar(red + "9", {"--anunciar", esclavo.ip, "--cada", "0.2", "--rafaga", "20"}));
    ASSERT_TRUE(y.Arrancar(red + "8", {"--anunciar", esclavo.ip, "--cada", "0.3", "--prueba-falsa"}));
    maestro.Parar();
    QThread::sleep(5);
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(maestro.Escucha(52008, 30000));
    ASSERT_TRUE(Enlazada(esclavo, maestro, 2)) << nodetest::Informe(esclavo);
    ASSERT_TRUE(esclavo.EnviarTexto(MensajeLog("EA7TRU"), 200));
    EXPECT_TRUE(nodetest::EnTodas({&maestro, &esclavo}, "EA7TRU", 1)) << nodetest::Informe(esclavo);

    // Nothing of the slave reached either: no connection, no login, and
    // neither became its master or a known node.
    for (const Extrano *e : {&x, &y}) {
        EXPECT_FALSE(e->Registro().contains("CONEXION")) << e->Registro().toStdString();
        EXPECT_FALSE(e->Registro().contains("PASS")) << e->Registro().toStdString();
        EXPECT_FALSE(Ajuste(esclavo, "NodosConocidos").contains(e->ip.toLatin1()));
    }
    EXPECT_EQ(Ajuste(esclavo, "MasterIP"), maestro.ip.toLatin1());
    EXPECT_TRUE(
        orvtest::ReadAll(esclavo.home.file("Orv_sync.log")).contains("Anuncio de maestro ignorado de"));
}

TEST(ConfianzaDelClub, ABookNameFromTheNetworkNeverLeavesTheLogsFolder)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    const QDateTime inicio = QDateTime::currentDateTime().addSecs(-1);
    Extrano x;
    ASSERT_TRUE(x.Arrancar(red + "9", {"--log", "../../escape"}));
    // A slave set up by hand with the stranger as its master.
    Estacion esclavo;
    ASSERT_TRUE(esclavo.Preparar(red + "3", "MasterIP=" + x.ip.toLatin1() + "\r\n"));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    QByteArray err;
    EXPECT_TRUE(Esperar(
        [&] {
            err += esclavo.p.readAllStandardError();
            return err.contains("no es un nombre de log valido");
        },
        40000))
        << err.toStdString();
    QThread::sleep(3);
    EXPECT_TRUE(
        orvtest::ReadAll(esclavo.home.file("Orv_sync.log")).contains("no es un nombre de log valido"));
    // No file of that name anywhere: not beside the program folder (none
    // written since the test began), not in it.
    const QDir fuera = QFileInfo(esclavo.home.path()).dir();
    for (const QFileInfo &f : fuera.entryInfoList({"*ESCAPE*", "*escape*"}, QDir::AllEntries | QDir::Hidden))
        EXPECT_LT(f.lastModified(), inicio) << f.filePath().toStdString();
    QDirIterator it(esclavo.home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        EXPECT_FALSE(f.contains("escape", Qt::CaseInsensitive)) << f.toStdString();
    }
    EXPECT_FALSE(Ajuste(esclavo, "RemoteLog").contains("ESCAPE"));
}

TEST(ConfianzaDelClub, AConnectionThatNeverNamedItselfKeepsNoMasterDown)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Extrano x;
    ASSERT_TRUE(x.Arrancar(red + "9", {}));
    Estacion maestro;
    ASSERT_TRUE(maestro.Preparar(red + "2"));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(maestro.Escucha(52008, 30000));
    // The stranger's address opens a connection to the master's port and
    // never names itself.
    {
        QTcpSocket s;
        ASSERT_TRUE(s.bind(QHostAddress(x.ip), 0));
        s.connectToHost(maestro.ip, 52008);
        ASSERT_TRUE(s.waitForConnected(3000));
        s.write("hola\r\n");
        s.waitForBytesWritten(1000);
        QThread::msleep(1500);
    }
    QThread::sleep(2);
    EXPECT_FALSE(Ajuste(maestro, "NodosConocidos").contains(x.ip.toLatin1())) << nodetest::Informe(maestro);

    // Even a known node that answers PONG is no master unless it proves it
    // belongs to the club: the master starts again.
    maestro.Parar();
    QByteArray ini = orvtest::ReadAll(maestro.home.file("config.ini"));
    ini += "NodosConocidos=" + x.ip.toLatin1() + "\r\n";
    ASSERT_TRUE(orvtest::WriteAll(maestro.home.file("config.ini"), ini));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro));
    EXPECT_TRUE(maestro.Escucha(52008, 40000)) << nodetest::Informe(maestro);
    EXPECT_TRUE(Esperar([&] { return x.Registro().contains("<COMMAND:25>PING"); }, 20000))
        << "the check did ask the stranger: " << x.Registro().toStdString();
    EXPECT_FALSE(maestro.p.readAllStandardError().contains("Ya hay un maestro activo"));
}

// A second club: its master on `ip` with the book OTRO open.
bool MaestroDeOtroClub(Estacion &b, const QString &ip, const QByteArray &extra)
{
    return b.Preparar(ip, extra) &&
           EscribirCabecera(b.home.file("logs/OTRO.lbh"), BookHeader("OTRO", "EA9OTR", {"EA9OTR"})) &&
           orvtest::WriteAll(b.home.file("logs/OTRO.lbk"), fakelbk::Encode(fakelbk::EmptyLog())) &&
           b.Arrancar({"--abrir", "OTRO", "--rol", "maestro"}) && b.Escucha(52008, 30000);
}

TEST(ConfianzaDelClub, TwoClubsOnOneLanStayApart)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion a, conLog, aMano, b;
    ASSERT_TRUE(a.Preparar(red + "2"));
    // Both slaves know the other club's master as a node already.
    const QByteArray otro = "NodosConocidos=" + (red + "5").toLatin1() + "\r\n";
    ASSERT_TRUE(conLog.Preparar(red + "3", nodetest::HaciaMaestro(a) + otro));
    ASSERT_TRUE(aMano.Preparar(red + "4", "MasterIP=" + a.ip.toLatin1() + "\r\n" + otro));
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro) && a.Escucha(52008, 30000));
    ASSERT_TRUE(MaestroDeOtroClub(
        b, red + "5", "NodosConocidos=" + conLog.ip.toLatin1() + "|" + aMano.ip.toLatin1() + "\r\n"));
    for (Estacion *e : {&conLog, &aMano})
        ASSERT_TRUE(nodetest::ArrancarEsclavo(*e));
    for (Estacion *e : {&conLog, &aMano})
        ASSERT_TRUE(Enlazada(*e, a)) << nodetest::Informe(*e);
    // The slave set up by hand keeps the book of the master it linked to.
    EXPECT_TRUE(Esperar([&] { return Ajuste(aMano, "RemoteLog") == "NODO"; }, 20000))
        << nodetest::Informe(aMano);

    // Their master restarts; meanwhile they meet the other club's master.
    a.Parar();
    QThread::sleep(25);
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro) && a.Escucha(52008, 30000));
    for (Estacion *e : {&conLog, &aMano})
        EXPECT_TRUE(Enlazada(*e, a, 2, 60000)) << nodetest::Informe(*e);
    ASSERT_TRUE(conLog.EnviarTexto(MensajeLog("EA7UNO"), 200));
    ASSERT_TRUE(aMano.EnviarTexto(MensajeLog("EA7DOS"), 200));
    for (const char *call : {"EA7UNO", "EA7DOS"})
        EXPECT_TRUE(nodetest::EnTodas({&a, &conLog, &aMano}, call, 1)) << call << "\n"
                                                                       << nodetest::Informe(aMano);

    // Nothing crossed to the other club, and no book of it was adopted.
    EXPECT_FALSE(QFile::exists(aMano.home.file("logs/OTRO.lbk")));
    EXPECT_FALSE(aMano.TrazaContactos().contains("se adopta el log del maestro: OTRO"));
    const QByteArray delOtro = orvtest::ReadAll(b.home.file("logs/OTRO.lbk"));
    EXPECT_FALSE(delOtro.contains("EA7UNO") || delOtro.contains("EA7DOS"));
    EXPECT_LE(conLog.p.readAllStandardError().count("El maestro no tiene abierto el log"), 1);
}

TEST(ConfianzaDelClub, AThawedMasterJoinsTheStationPromotedMeanwhile)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a, b, c;
    ASSERT_TRUE(nodetest::PrepararTres(nodetest::RedPropia(), a, b, c));
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro) && a.Escucha(52008, 30000));
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(nodetest::ArrancarEsclavo(*e));
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(Enlazada(*e, a)) << nodetest::Informe(*e);
    ASSERT_TRUE(Esperar([&] { return Ajuste(c, "NodosConocidos").contains(b.ip.toLatin1()); }, 20000));

    // The master freezes; C takes over and B follows it.
    orvtest::Senal(a.p, SIGSTOP);
    c.Parar();
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsMaestro));
    ASSERT_TRUE(c.Escucha(52008, 30000)) << nodetest::Informe(c);
    ASSERT_TRUE(Enlazada(b, c, 1, 60000)) << nodetest::Informe(b);

    // The old master thaws: it joins C as a slave and the halves meet.
    orvtest::Senal(a.p, SIGCONT);
    EXPECT_TRUE(Enlazada(a, c, 1, 60000)) << nodetest::Informe(a);
    ASSERT_TRUE(a.EnviarTexto(MensajeLog("EA7AAA"), 200));
    ASSERT_TRUE(b.EnviarTexto(MensajeLog("EA7BBB"), 200));
    for (const char *call : {"EA7AAA", "EA7BBB"})
        EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1, -1, {}, 60000)) << call << "\n"
                                                                             << nodetest::Informe(a);
    nodetest::TerminanIguales(a, b, c);
}

} // namespace
