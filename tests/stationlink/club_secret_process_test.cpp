// A club whose stations share their own secret (set with orvtool
// enlace-secreto), against strangers that know no secret: a relay of every
// byte between a slave and its master, a host that names a station and
// sends changes, a PONG that proves nothing, a real master's announcement
// sent again after it died, and a program as installed (the default
// password). Nothing of theirs counts; the club links, logs and promotes as
// before; the default says its line once, the club's own secret none. A
// station whose secret cannot be read stays closed and says so; a wrong
// secret is said at both ends; a slave keeps a silent master rather than
// follow an announcement that answers no challenge.
#include "club_secret_station.h"

#include "platform/text_codec.h"

#include <QHostAddress>
#include <QStandardPaths>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace
{

using nodetest::Ajuste;
using nodetest::Enlazada;
using nodetest::Esperar;
using nodetest::Estacion;
using nodetest::Extrano;
using nodetest::MensajeLog;
using nodetest::PonerSecreto;
using nodetest::Sincro;

// The first announcement holding `con` that the listener hears (empty
// when none comes).
QByteArray AnuncioOido(QUdpSocket &oido, const QByteArray &con)
{
    QByteArray anuncio;
    Esperar(
        [&] {
            while (oido.hasPendingDatagrams()) {
                QByteArray d(int(oido.pendingDatagramSize()), 0);
                oido.readDatagram(d.data(), d.size());
                if (d.contains(con))
                    anuncio = d;
            }
            return !anuncio.isEmpty();
        },
        40000);
    return anuncio;
}

TEST(SecretoDelClub, TheClubLinksOnItsOwnSecretAndAProgramAsInstalledChangesNothing)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo, instalado;
    ASSERT_TRUE(maestro.Preparar(red + "2") && PonerSecreto(maestro));
    ASSERT_TRUE(esclavo.Preparar(red + "3", nodetest::HaciaMaestro(maestro)) && PonerSecreto(esclavo));
    // A program as installed, set up as a slave of the club's master.
    ASSERT_TRUE(instalado.Preparar(red + "4", nodetest::HaciaMaestro(maestro)));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro) && maestro.Escucha(52008, 30000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(instalado));
    ASSERT_TRUE(Enlazada(esclavo, maestro)) << nodetest::Informe(esclavo);

    // The club's stations log both ways.
    ASSERT_TRUE(esclavo.EnviarApi("EA7ESC"));
    ASSERT_TRUE(maestro.EnviarApi("EA7MAE"));
    for (const char *call : {"EA7ESC", "EA7MAE"})
        EXPECT_TRUE(nodetest::EnTodas({&maestro, &esclavo}, call, 1)) << call << "\n"
                                                                      << nodetest::Informe(esclavo);
    // The program as installed reached the master's port, and nothing of it
    // counts there.
    ASSERT_TRUE(instalado.EnviarApi("EA7INS"));
    ASSERT_TRUE(Esperar([&] { return instalado.Llamadas().contains("EA7INS"); }, 20000));
    QThread::sleep(8);
    EXPECT_FALSE(maestro.Llamadas().contains("EA7INS")) << nodetest::Informe(maestro);
    EXPECT_FALSE(esclavo.Llamadas().contains("EA7INS"));
    EXPECT_FALSE(Ajuste(maestro, "NodosConocidos").contains(instalado.ip.toLatin1()));

    // The default says its line once; the club's own secret none.
    for (Estacion *e : {&maestro, &esclavo, &instalado})
        e->Parar();
    const QByteArray err = instalado.p.readAllStandardError();
    EXPECT_EQ(err.count("por defecto: cualquiera en la red local"), 1) << err.toStdString();
    EXPECT_EQ(Sincro(instalado).count("por defecto: cualquiera en la red local"), 1);
    for (Estacion *e : {&maestro, &esclavo}) {
        EXPECT_FALSE(e->p.readAllStandardError().contains("por defecto")) << e->ip.toStdString();
        EXPECT_FALSE(Sincro(*e).contains("por defecto")) << e->ip.toStdString();
    }
}

TEST(SecretoDelClub, ARelayOfEveryBytePassesNoProofEitherWay)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo;
    ASSERT_TRUE(maestro.Preparar(red + "2") && PonerSecreto(maestro));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro) && maestro.Escucha(52008, 30000));
    ASSERT_TRUE(maestro.EnviarApi("EA7MAE"));
    // The slave was given the relay's address as its master's.
    Extrano x;
    ASSERT_TRUE(x.Arrancar(red + "9", {"--reenviar", maestro.ip}));
    ASSERT_TRUE(esclavo.Preparar(red + "3", "MasterIP=" + x.ip.toLatin1() + "\r\nRemoteLog=NODO\r\n") &&
                PonerSecreto(esclavo));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(Esperar([&] { return x.Registro().contains("DEL_OTRO"); }, 30000))
        << x.Registro().toStdString();
    ASSERT_TRUE(esclavo.EnviarApi("EA7ESC"));
    EXPECT_TRUE(Esperar(
        [&] { return Sincro(esclavo).contains("no prueba el secreto del club en esta conexion"); }, 30000))
        << nodetest::Informe(esclavo);
    QThread::sleep(6);

    // The master took nothing through it, and the slave neither the book
    // nor a login: the relay is no master and no known node.
    EXPECT_FALSE(maestro.Llamadas().contains("EA7ESC")) << nodetest::Informe(maestro);
    EXPECT_FALSE(esclavo.Llamadas().contains("EA7MAE")) << nodetest::Informe(esclavo);
    EXPECT_FALSE(x.Registro().contains("PASS"));
    EXPECT_FALSE(x.Registro().contains("EA7ESC")) << "no contact of the slave went to the relay";
    EXPECT_FALSE(Ajuste(maestro, "NodosConocidos").contains(x.ip.toLatin1()));
    EXPECT_FALSE(Ajuste(esclavo, "NodosConocidos").contains(maestro.ip.toLatin1()));
    EXPECT_FALSE(esclavo.TrazaContactos().contains("demuestra ser del club"));
}

TEST(SecretoDelClub, AHostThatNamesAStationChangesNothing)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro;
    ASSERT_TRUE(maestro.Preparar(red + "2") && PonerSecreto(maestro));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro) && maestro.Escucha(52008, 30000));
    ASSERT_TRUE(maestro.EnviarApi("EA7MAE"));
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA7MAE"); }, 20000));

    QTcpSocket s;
    ASSERT_TRUE(s.bind(QHostAddress(red + "9"), 0));
    s.connectToHost(maestro.ip, 52008);
    ASSERT_TRUE(s.waitForConnected(3000));
    // It names a station, with a proof made up, and sends changes.
    const QString cambios = MensajePing("N0123456789ABCDEF", red + "9") +
                            "<COMMAND:25>PING <NODE:3>NXX <PRUEBA:64>" + QString(64, 'A') + "<EOR>" +
                            InsertarMsgId(MensajeLog("EA9EXT"), QString(32, 'B')) +
                            InsertarMsgId(nodetest::MensajeBorrar("EA7MAE"), QString(32, 'C')) +
                            InsertarMsgId(nodetest::Cambio("EA7MAE", "CALL", "EA9CAM"), QString(32, 'D'));
    s.write(TextoACable(cambios));
    s.waitForBytesWritten(3000);
    QByteArray recibido;
    Esperar(
        [&] {
            s.waitForReadyRead(50);
            recibido += s.readAll();
            return false;
        },
        5000);
    EXPECT_EQ(maestro.Llamadas(), QStringList{"EA7MAE"}) << nodetest::Informe(maestro);
    EXPECT_FALSE(recibido.contains("<COMMAND:21>ACK")) << recibido.toStdString();
    // Nor does the book's next change reach it.
    ASSERT_TRUE(maestro.EnviarApi("EA7NUE"));
    ASSERT_TRUE(Esperar([&] { return maestro.Llamadas().contains("EA7NUE"); }, 20000));
    Esperar(
        [&] {
            s.waitForReadyRead(50);
            recibido += s.readAll();
            return false;
        },
        3000);
    EXPECT_FALSE(recibido.contains("EA7NUE")) << recibido.toStdString();
    EXPECT_FALSE(Ajuste(maestro, "NodosConocidos").contains((red + "9").toLatin1()));
}

TEST(SecretoDelClub, APongThatProvesNothingGetsNothingAndTeachesNothing)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    // The slave's stored master is a stranger that answers like one, with
    // peers and a clock an hour off.
    Extrano x;
    ASSERT_TRUE(x.Arrancar(red + "9", {"--peers", red + "7|" + red + "8", "--hora", "1000"}));
    Estacion esclavo;
    ASSERT_TRUE(esclavo.Preparar(red + "3", "MasterIP=" + x.ip.toLatin1() + "\r\nRemoteLog=NODO\r\n") &&
                PonerSecreto(esclavo));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(esclavo.EnviarApi("EA7ESC"));
    ASSERT_TRUE(Esperar([&] { return x.Registro().count("<COMMAND:25>PING") >= 2; }, 40000))
        << x.Registro().toStdString();
    QThread::sleep(4);
    EXPECT_FALSE(x.Registro().contains("EA7ESC")) << x.Registro().toStdString();
    EXPECT_FALSE(x.Registro().contains("PASS"));
    EXPECT_FALSE(Ajuste(esclavo, "NodosConocidos").contains((red + "7").toLatin1()));
    EXPECT_FALSE(Sincro(esclavo).contains("El reloj de esta estaci")) << Sincro(esclavo).toStdString();
}

TEST(SecretoDelClub, AnAnnouncementOfADeadMasterSentAgainLeadsNobody)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    // A listener the master knows as a node keeps one of its announcements
    // made while it led one slave.
    QUdpSocket oido;
    ASSERT_TRUE(oido.bind(QHostAddress(red + "9"), 52008));
    Estacion a, b, c;
    ASSERT_TRUE(a.Preparar(red + "2", "NodosConocidos=" + (red + "9").toLatin1() + "\r\n") &&
                PonerSecreto(a));
    ASSERT_TRUE(b.Preparar(red + "3", nodetest::HaciaMaestro(a)) && PonerSecreto(b));
    ASSERT_TRUE(c.Preparar(red + "4") && PonerSecreto(c));
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro) && a.Escucha(52008, 30000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(b));
    ASSERT_TRUE(Enlazada(b, a)) << nodetest::Informe(b);
    const QByteArray anuncio = AnuncioOido(oido, "<ESCLAVOS:1>1");
    ASSERT_FALSE(anuncio.isEmpty());
    b.Parar();
    a.Parar();

    // Another station takes over; the dead master's announcement comes
    // again from its address.
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsMaestro) && c.Escucha(52008, 30000));
    QUdpSocket eco;
    ASSERT_TRUE(eco.bind(QHostAddress(a.ip), 0));
    for (int i = 0; i < 3; ++i) {
        eco.writeDatagram(anuncio, QHostAddress(c.ip), 52008);
        QThread::msleep(1500);
    }
    QThread::sleep(4);
    EXPECT_FALSE(c.TrazaContactos().contains("deja de ser maestro")) << nodetest::Informe(c);
    EXPECT_TRUE(c.Escucha(52008, 3000)) << "still the master";
}

TEST(SecretoDelClub, APromotionLeadsEverySlaveWithTheClubsSecret)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a, b, c;
    ASSERT_TRUE(nodetest::PrepararTres(nodetest::RedPropia(), a, b, c));
    for (Estacion *e : {&a, &b, &c})
        ASSERT_TRUE(PonerSecreto(*e));
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro) && a.Escucha(52008, 30000));
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(nodetest::ArrancarEsclavo(*e));
    for (Estacion *e : {&b, &c})
        ASSERT_TRUE(Enlazada(*e, a)) << nodetest::Informe(*e);
    ASSERT_TRUE(Esperar([&] { return Ajuste(b, "NodosConocidos").contains(c.ip.toLatin1()); }, 20000))
        << nodetest::Informe(b);

    // The master goes; C takes over and B follows it.
    a.Parar();
    c.Parar();
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsMaestro) && c.Escucha(52008, 30000)) << nodetest::Informe(c);
    ASSERT_TRUE(Enlazada(b, c, 60000)) << nodetest::Informe(b);
    ASSERT_TRUE(b.EnviarApi("EA7BBB"));
    EXPECT_TRUE(nodetest::EnTodas({&b, &c}, "EA7BBB", 1)) << nodetest::Informe(c);
    EXPECT_TRUE(Esperar([&] { return Ajuste(b, "MasterIP") == c.ip.toLatin1(); }, 20000));
}

// A store that cannot give the secret a station set: damaged (cut short)
// or unreadable (a folder in its place, which no user can read as a file).
void Estropear(Estacion &e, bool ilegible)
{
    const QString ruta = e.home.file("credenciales.json");
    if (ilegible) {
        QFile::remove(ruta);
        QDir().mkdir(ruta);
    } else {
        orvtest::WriteAll(ruta, "{\n    \"EnlaceFTPPass\": \"clave-de-pru");
    }
}

void Reparar(Estacion &e, const QByteArray &bueno)
{
    const QString ruta = e.home.file("credenciales.json");
    QDir().rmdir(ruta);
    orvtest::WriteAll(ruta + ".nuevo", bueno);
    QFile::remove(ruta);
    QFile::rename(ruta + ".nuevo", ruta);
}

const char *const kNoSeLee = "no se puede leer el secreto del club de ";

// Everything the connection gets within `ms`.
QByteArray Oir(QTcpSocket &s, int ms)
{
    QByteArray r;
    Esperar(
        [&] {
            s.waitForReadyRead(50);
            r += s.readAll();
            return false;
        },
        ms);
    return r;
}

TEST(SecretoDelClub, AMasterThatCannotReadItsSecretStaysClosedSaysWhereFromAndGoesOnOnceItCan)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo;
    ASSERT_TRUE(maestro.Preparar(red + "2") && PonerSecreto(maestro));
    ASSERT_TRUE(esclavo.Preparar(red + "3", nodetest::HaciaMaestro(maestro)) && PonerSecreto(esclavo));
    const QByteArray bueno = orvtest::ReadAll(maestro.home.file("credenciales.json"));
    Estropear(maestro, false);
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro));
    EXPECT_TRUE(Esperar([&] { return Sincro(maestro).contains(kNoSeLee); }, 30000))
        << nodetest::Informe(maestro);
    EXPECT_TRUE(
        Sincro(maestro).contains(orv::ToCp1252(QStringLiteral("credenciales.json (el archivo está dañado)"))))
        << Sincro(maestro).toStdString();

    // A host that names a station as the default password would let it: it
    // gets nothing, and nothing of it counts.
    QTcpSocket s;
    ASSERT_TRUE(s.bind(QHostAddress(red + "9"), 0));
    s.connectToHost(maestro.ip, 52008);
    ASSERT_TRUE(s.waitForConnected(3000));
    s.write(TextoACable(MensajePing("N0123456789ABCDEF", red + "9") +
                        InsertarMsgId(MensajeLog("EA9EXT"), QString(32, 'B'))));
    s.waitForBytesWritten(3000);
    const QByteArray recibido = Oir(s, 5000);
    EXPECT_TRUE(recibido.isEmpty()) << recibido.toStdString();
    EXPECT_FALSE(maestro.Llamadas().contains("EA9EXT")) << nodetest::Informe(maestro);

    // Mended while it runs: the club links again, without a restart.
    Reparar(maestro, bueno);
    ASSERT_TRUE(
        Esperar([&] { return Sincro(maestro).contains("el secreto del club se vuelve a leer"); }, 20000))
        << Sincro(maestro).toStdString();
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    ASSERT_TRUE(Enlazada(esclavo, maestro)) << nodetest::Informe(esclavo);
    ASSERT_TRUE(esclavo.EnviarApi("EA7ESC"));
    EXPECT_TRUE(nodetest::EnTodas({&maestro, &esclavo}, "EA7ESC", 1)) << nodetest::Informe(maestro);

    maestro.Parar();
    const QByteArray err = maestro.p.readAllStandardError();
    EXPECT_EQ(err.count(kNoSeLee), 1) << err.toStdString();
    EXPECT_FALSE(err.contains("por defecto: cualquiera")) << err.toStdString();
}

TEST(SecretoDelClub, ASlaveThatCannotReadItsSecretTakesNoBookFromAMasterAsInstalled)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    // A program as installed leads on the default password.
    Estacion instalado, esclavo;
    ASSERT_TRUE(instalado.Preparar(red + "2"));
    ASSERT_TRUE(esclavo.Preparar(red + "3", nodetest::HaciaMaestro(instalado)) && PonerSecreto(esclavo));
    Estropear(esclavo, true);
    ASSERT_TRUE(instalado.Arrancar(nodetest::kArgsMaestro) && instalado.Escucha(52008, 30000));
    ASSERT_TRUE(instalado.EnviarApi("EA7DEF"));
    ASSERT_TRUE(Esperar([&] { return instalado.Llamadas().contains("EA7DEF"); }, 20000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    EXPECT_TRUE(Esperar([&] { return Sincro(esclavo).contains(kNoSeLee); }, 30000))
        << nodetest::Informe(esclavo);
    ASSERT_TRUE(esclavo.EnviarApi("EA7ESC"));
    QThread::sleep(10);
    EXPECT_FALSE(esclavo.Llamadas().contains("EA7DEF")) << nodetest::Informe(esclavo);
    EXPECT_FALSE(instalado.Llamadas().contains("EA7ESC")) << nodetest::Informe(instalado);
    EXPECT_FALSE(esclavo.TrazaContactos().contains("conectado al master")) << nodetest::Informe(esclavo);
    esclavo.Parar();
    const QByteArray err = esclavo.p.readAllStandardError();
    EXPECT_EQ(err.count(kNoSeLee), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("credenciales.json (no se puede abrir")) << err.toStdString();
}

TEST(SecretoDelClub, AWrongSecretIsSaidAtBothEndsOnceEach)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro, esclavo;
    ASSERT_TRUE(maestro.Preparar(red + "2") && PonerSecreto(maestro));
    ASSERT_TRUE(esclavo.Preparar(red + "3", nodetest::HaciaMaestro(maestro)) &&
                PonerSecreto(esclavo, "otra-clave-de-otro-club-4Rt"));
    ASSERT_TRUE(maestro.Arrancar(nodetest::kArgsMaestro) && maestro.Escucha(52008, 30000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(esclavo));
    const QByteArray enEsclavo =
        "el secreto del club de este equipo no coincide con el del maestro " + maestro.ip.toLatin1();
    const QByteArray enMaestro = "la estacion " + esclavo.ip.toLatin1();
    ASSERT_TRUE(Esperar([&] { return Sincro(esclavo).contains(enEsclavo); }, 40000))
        << nodetest::Informe(esclavo);
    ASSERT_TRUE(Esperar([&] { return Sincro(maestro).contains(enMaestro); }, 20000))
        << Sincro(maestro).toStdString();
    // The slave tries again and again; each end says it once.
    ASSERT_TRUE(Esperar([&] { return Sincro(esclavo).count("Conectado al master") >= 3; }, 60000))
        << Sincro(esclavo).toStdString();
    EXPECT_EQ(Sincro(esclavo).count(enEsclavo), 1);
    EXPECT_EQ(Sincro(maestro).count(enMaestro), 1);
    EXPECT_TRUE(Sincro(maestro).contains(" no prueba el secreto del club: su secreto no coincide"));
    esclavo.Parar();
    EXPECT_TRUE(esclavo.p.readAllStandardError().contains(enEsclavo));
}

TEST(SecretoDelClub, ASlaveLeavesItsMuteMasterOnlyForAnAnnouncedOneThatAnswersAChallenge)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    // A club's second master of the book announces itself to a node that
    // keeps one of its announcements; then it is gone.
    QUdpSocket oido;
    ASSERT_TRUE(oido.bind(QHostAddress(red + "9"), 52008));
    Estacion a, s, b;
    ASSERT_TRUE(a.Preparar(red + "2") && PonerSecreto(a));
    ASSERT_TRUE(s.Preparar(red + "3", nodetest::HaciaMaestro(a)) && PonerSecreto(s));
    ASSERT_TRUE(b.Preparar(red + "4", "NodosConocidos=" + (red + "9").toLatin1() + "\r\n") &&
                PonerSecreto(b));
    ASSERT_TRUE(a.Arrancar(nodetest::kArgsMaestro) && a.Escucha(52008, 30000));
    ASSERT_TRUE(nodetest::ArrancarEsclavo(s));
    ASSERT_TRUE(Enlazada(s, a)) << nodetest::Informe(s);
    ASSERT_TRUE(b.Arrancar(nodetest::kArgsMaestro) && b.Escucha(52008, 30000));
    const QByteArray anuncio = AnuncioOido(oido, "NUEVO_MASTER");
    ASSERT_FALSE(anuncio.isEmpty());
    b.Parar();

    // The slave's master freezes; the announcement comes from its sender's
    // address while the slave's master is mute, and nothing answers there.
    orvtest::Senal(a.p, SIGSTOP);
    QThread::sleep(16);
    QUdpSocket eco;
    ASSERT_TRUE(eco.bind(QHostAddress(b.ip), 0));
    eco.writeDatagram(anuncio, QHostAddress(s.ip), 52008);
    const QByteArray sigue =
        "no contesta con la prueba del club a un reto nuevo por TCP: el esclavo sigue con "
        "su maestro " +
        a.ip.toLatin1();
    const bool dicho = Esperar([&] { return Sincro(s).contains(sigue); }, 10000);
    orvtest::Senal(a.p, SIGCONT);
    EXPECT_TRUE(dicho) << Sincro(s).toStdString();
    EXPECT_FALSE(s.TrazaContactos().contains("me paso a")) << nodetest::Informe(s);
    // Still its master's slave once it wakes.
    ASSERT_TRUE(s.EnviarApi("EA7ESC"));
    EXPECT_TRUE(nodetest::EnTodas({&a, &s}, "EA7ESC", 1)) << nodetest::Informe(a);
}

} // namespace
