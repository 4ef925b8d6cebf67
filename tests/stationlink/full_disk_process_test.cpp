// A real master whose program folder lies on a disk that fills up: with a
// scripted slave, the master acknowledges a contact only once it is in the
// book on disk, says that the save failed, and saves on its own once there
// is room again; with real slaves that start again meanwhile, none of them
// takes an old copy of the book or of its deletions from the master's file
// server, so every station ends with the master's contacts and values.
#include "station_process.h"

#include "stationlink/link_message.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace
{

using nodetest::Esperar;
using nodetest::Estacion;

// A small disk of its own (tmpfs) at `carpeta`, seen by this test and the
// programs it starts only; false where the test may not make one.
bool DiscoPropio(const QString &carpeta, int kb)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const QByteArray opciones = "size=" + QByteArray::number(kb) + "k";
    return ::mount("tmpfs", QFile::encodeName(carpeta).constData(), "tmpfs", 0, opciones.constData()) == 0;
}

// Fills the disk with one file, to the last byte it takes.
void Llenar(const QString &ruta)
{
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray bloque(65536, 'x');
    for (qsizetype n : {qsizetype(65536), qsizetype(4096), qsizetype(1)})
        while (::write(fd, bloque.constData(), size_t(n)) == n) {
        }
    ::close(fd);
}

QString Log(const QString &call, char id)
{
    return InsertarMsgId(MensajeComandoLog("Log", {{"BAND", "20M"},
                                                   {"CALL", call},
                                                   {"MODE", "SSB"},
                                                   {"QSO_DATE", "20240306"},
                                                   {"TIME_ON", "1400"},
                                                   {"RST_SENT", "59"},
                                                   {"RST_RCVD", "59"}}),
                         QString(32, QLatin1Char(id)));
}

// Stops the station and takes its disk away at the end of a test.
struct Desmontar {
    Estacion &e;
    ~Desmontar()
    {
        e.Parar();
        ::umount2(QFile::encodeName(e.home.path()).constData(), MNT_DETACH);
    }
};

TEST(DiscoLleno, TheMasterAcknowledgesOnlyWhatIsOnDiskAndSavesWhenThereIsRoomAgain)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    const QString red = nodetest::RedPropia();
    Estacion maestro;
    if (!DiscoPropio(maestro.home.path(), 1024))
        GTEST_SKIP() << "this test needs to mount a small disk of its own (root)";
    Desmontar desmontar{maestro};
    ASSERT_TRUE(maestro.Preparar(red + "2"));
    ASSERT_TRUE(maestro.Arrancar({"--abrir", "NODO", "--rol", "maestro"}));
    ASSERT_TRUE(maestro.Escucha(52008, 30000)) << maestro.p.readAllStandardError().toStdString();

    // A slave that names its station.
    QTcpSocket s;
    ASSERT_TRUE(s.bind(QHostAddress(red + "3"), 0));
    s.connectToHost(maestro.ip, 52008);
    ASSERT_TRUE(s.waitForConnected(3000));
    QByteArray recibido;
    auto leer = [&](const QByteArray &texto, int ms) {
        return Esperar(
            [&] {
                s.waitForReadyRead(50);
                recibido += s.readAll();
                return recibido.contains(texto);
            },
            ms);
    };
    s.write(TextoACable(MensajePing("N00000000000000AB", red + "3")));
    ASSERT_TRUE(leer("<COMMAND:26>PONG", 10000));

    // The disk is full: three contacts come, none is acknowledged.
    Llenar(maestro.home.file("relleno"));
    const char ids[] = {'1', '2', '3'};
    for (char id : ids)
        s.write(TextoACable(Log(QStringLiteral("EA9LL%1").arg(id), id)));
    EXPECT_FALSE(leer("<COMMAND:21>ACK", 4000)) << recibido.toStdString();
    EXPECT_EQ(maestro.p.state(), QProcess::Running);
    EXPECT_FALSE(maestro.Llamadas().contains("EA9LL1"));

    // Room again: the master saves without another change coming, then
    // acknowledges each and notes its id.
    ASSERT_TRUE(QFile::remove(maestro.home.file("relleno")));
    for (char id : ids)
        EXPECT_TRUE(leer(TextoACable(MensajeAck(QString(32, QLatin1Char(id)))), 20000)) << id;
    for (char id : ids)
        EXPECT_TRUE(maestro.Llamadas().contains(QStringLiteral("EA9LL%1").arg(id))) << id;
    const QByteArray aplicados = orvtest::ReadAll(maestro.home.file("sync_aplicados.dat"));
    for (char id : ids)
        EXPECT_TRUE(aplicados.contains(QByteArray(32, id))) << id;
    EXPECT_TRUE(orvtest::ReadAll(maestro.home.file("Orv_error.log")).contains("guardado de nuevo"));
}

// A station on its own whose disk fills up: room for the small journal of
// added contacts, none for a new copy of the book. A contact another
// program hands over is confirmed as added; the space comes back and the
// program is killed before its next try: started again, it opens the book
// with the contact in it.
TEST(DiscoLleno, AContactAddedWhileTheBookCouldNotBeSavedSurvivesAKill)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion e;
    if (!DiscoPropio(e.home.path(), 1024))
        GTEST_SKIP() << "this test needs to mount a small disk of its own (root)";
    Desmontar desmontar{e};
    ASSERT_TRUE(e.Preparar(nodetest::RedPropia() + "2"));
    // A book of some size: its copy needs more room than the journal.
    QList<QStringList> filas;
    for (int i = 1; i <= 150; ++i)
        filas << QStringList{
            QString::number(i), QStringLiteral("EA%1ZZ").arg(i), "20M", "SSB", "EA4NOD", "14.200"};
    ASSERT_TRUE(orvtest::WriteAll(e.home.file("logs/NODO.lbk"), fakelbk::Encode(fakelbk::LogWith(filas))));
    ASSERT_TRUE(e.Arrancar({"--abrir", "NODO"}));
    ASSERT_TRUE(e.Escucha(52001, 30000)) << e.p.readAllStandardError().toStdString();
    ASSERT_TRUE(e.EnviarApi(QStringLiteral("EA9AA")));
    ASSERT_TRUE(Esperar([&] { return e.Llamadas().contains("EA9AA"); }, 10000));

    // Full, but for two pages.
    const QString relleno = e.home.file("relleno");
    Llenar(relleno);
    QFile f(relleno);
    ASSERT_TRUE(f.resize(f.size() - 8192));
    ASSERT_TRUE(e.EnviarApi(QStringLiteral("EA9JJ")));
    const QString diario = e.home.file("logs/.NODO.lbk.altas");
    ASSERT_TRUE(Esperar([&] { return orvtest::ReadAll(diario).contains("EA9JJ"); }, 10000))
        << e.TrazaContactos().toStdString();
    // Past the save's five tries.
    Esperar([] { return false; }, 1500);
    EXPECT_FALSE(e.Llamadas().contains("EA9JJ"));

    // Room again, and killed before the next try.
    ASSERT_TRUE(QFile::remove(relleno));
    e.Parar(SIGKILL);
    ASSERT_TRUE(e.Arrancar({"--abrir", "NODO"}));
    EXPECT_TRUE(Esperar([&] { return e.Llamadas().contains("EA9JJ"); }, 20000))
        << e.TrazaContactos().toStdString();
    EXPECT_EQ(e.Llamadas().count("EA9JJ"), 1);
    EXPECT_EQ(e.Llamadas().size(), 152);
    EXPECT_TRUE(Esperar([&] { return !QFile::exists(diario); }, 10000));
    EXPECT_TRUE(e.TrazaContactos().contains("recuperado del diario de altas del log NODO: call=EA9JJ"));
}

// Resyncs a slave has begun and ended, well or not.
int Intentos(const Estacion &e)
{
    return e.Resyncs() + int(e.TrazaContactos().count(QStringLiteral("resync error")));
}

// Changes the master could not save yet reach the slaves: a slave that
// starts again meanwhile keeps the edit it was sent, and a slave that was
// down when a contact was deleted does not bring it back once there is
// room again.
TEST(DiscoLleno, NoStationTakesAnOlderBookOrDeletionsFromTheMaster)
{
    ASSERT_TRUE(QFile::exists(nodetest::Programa()));
    Estacion a, b, c;
    if (!DiscoPropio(a.home.path(), 1024))
        GTEST_SKIP() << "this test needs to mount a small disk of its own (root)";
    Desmontar desmontar{a};
    ASSERT_TRUE(nodetest::ArrancarTres(a, b, c));
    for (const char *call : {"EA9ED", "EA9BO"})
        ASSERT_TRUE(a.EnviarTexto(nodetest::MensajeLog(call), 200));
    for (const char *call : {"EA9ED", "EA9BO"})
        ASSERT_TRUE(nodetest::EnTodas({&a, &b, &c}, call, 1)) << nodetest::Informe(c);
    c.Parar();

    // The master's disk is full: another program there edits a contact,
    // the running slave takes the edit and starts again.
    Llenar(a.home.file("relleno"));
    ASSERT_TRUE(a.EnviarTexto(nodetest::MensajeEditar("EA9ED", {{"COMMENT", "NUEVO"}}), 200));
    ASSERT_TRUE(nodetest::EnTodas({&b}, "EA9ED", 1, kColComentarios, "NUEVO")) << nodetest::Informe(b);
    const int antes = Intentos(b);
    b.Parar();
    ASSERT_TRUE(b.Arrancar(nodetest::kArgsEsclavo));
    ASSERT_TRUE(nodetest::Esperar([&] { return Intentos(b) > antes; }, 30000)) << nodetest::Informe(b);

    // Then it deletes the other contact; room again; C, which missed the
    // deletion, starts again.
    ASSERT_TRUE(a.EnviarTexto(nodetest::MensajeBorrar("EA9BO"), 200));
    ASSERT_TRUE(nodetest::EnTodas({&b}, "EA9BO", 0)) << nodetest::Informe(b);
    ASSERT_TRUE(QFile::remove(a.home.file("relleno")));
    ASSERT_TRUE(nodetest::Esperar(
        [&] { return orvtest::ReadAll(a.home.file("Orv_error.log")).contains("guardado de nuevo"); }, 10000));
    const int rc = c.Resyncs();
    ASSERT_TRUE(c.Arrancar(nodetest::kArgsEsclavo));
    ASSERT_TRUE(nodetest::Esperar([&] { return c.Resyncs() > rc && c.BuzonVacio(); }, 30000))
        << nodetest::Informe(c);
    QThread::msleep(2000);
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA9ED", 1, kColComentarios, "NUEVO", 5000))
        << nodetest::Informe(b);
    EXPECT_TRUE(nodetest::EnTodas({&a, &b, &c}, "EA9BO", 0, -1, {}, 5000)) << nodetest::Informe(c);
}

} // namespace
