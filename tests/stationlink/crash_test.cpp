// A station killed in the middle of saving its outbox or its tombstones
// must find, at the next start, either the file as it was or as it was to
// become: never a torn one, never fewer entries than a finished save held.
//
// A forked child keeps queueing messages (or recording tombstones), each of
// which rewrites the whole file, and reports after each save how many
// entries the file holds. It is killed with SIGKILL after a random delay,
// several times over the same files.
#include "link_fixture.h"

#include "stationlink/link_message.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace linktest;

namespace
{

enum class Fichero { Cola, Tumbas };

[[noreturn]] void Hijo(Fichero f, int salida)
{
    AnfitrionPrueba anfitrion;
    anfitrion.archivo = QStringLiteral("/x/logs/Campo.lbk");
    anfitrion.esclavo = true;
    TEnlaceSincro enlace(anfitrion);
    enlace.FSincroNodo = QStringLiteral("N0000000100000001");
    enlace.SincroCargarCola();
    enlace.CargarTumbas();
    for (int i = 0;; ++i) {
        int cuenta = 0;
        if (f == Fichero::Cola) {
            enlace.SincroEncolar(
                MensajeLog(QStringLiteral("EA%1").arg(i), QStringLiteral("comentario ñ %1").arg(i)));
            cuenta = int(enlace.Cola().size());
        } else {
            // Every child its own keys (a forked child inherits the
            // parent's random state).
            enlace.AnotarTumba(QStringLiteral("EA%1X%2|20240101|1200|20M|SSB").arg(getpid()).arg(i));
            cuenta = enlace.Tumbas().Cuenta();
        }
        const QByteArray linea = QByteArray::number(cuenta) + '\n';
        if (::write(salida, linea.constData(), size_t(linea.size())) < 0)
            _exit(1);
    }
}

// Forks the child, waits for its first report, lets it run for delayMs,
// kills it and returns the highest count it reported.
int CorrerYMatar(Fichero f, int delayMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Hijo(f, fds[1]);
    }
    close(fds[1]);
    QByteArray salida;
    const auto leer = [&](int timeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            return false;
        salida.append(buf, n);
        return true;
    };
    QElapsedTimer reloj;
    reloj.start();
    while (!salida.contains('\n') && reloj.elapsed() < 30000)
        leer(100);
    reloj.restart();
    while (reloj.elapsed() < delayMs)
        leer(int(std::max<qint64>(1, delayMs - reloj.elapsed())));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (leer(0)) {
    }
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";
    QList<QByteArray> lineas = salida.split('\n');
    lineas.removeLast(); // what follows the last line end is not a whole line
    int guardado = 0;
    for (const QByteArray &l : lineas)
        guardado = std::max(guardado, l.toInt());
    return guardado;
}

// Every line of the file is a whole entry; returns how many.
int EntradasEnteras(Fichero f, const QByteArray &datos)
{
    if (datos.isEmpty())
        return 0;
    EXPECT_TRUE(datos.endsWith("\r\n")) << "torn file";
    QList<QByteArray> lineas = datos.split('\n');
    lineas.removeLast(); // empty, after the last line end
    int n = 0;
    for (const QByteArray &l : lineas) {
        EXPECT_TRUE(l.endsWith('\r'));
        const QString linea = orv::FromCp1252(l.chopped(1));
        if (f == Fichero::Cola) {
            TSincroEntrada e;
            EXPECT_TRUE(LeerLineaCola(linea, &e)) << linea.toStdString();
            EXPECT_TRUE(e.Texto.endsWith(QStringLiteral("<MSGID:32>") + e.Id + QStringLiteral("<EOR>")));
            EXPECT_EQ(ComandoDe(e.Texto), TComandoEnlace::Log);
        } else {
            TTumbaSincro t;
            EXPECT_TRUE(LeerLineaTumba(linea, &t)) << linea.toStdString();
            EXPECT_EQ(t.Log, QStringLiteral("Campo"));
            EXPECT_TRUE(t.Clave.endsWith(QStringLiteral("|20240101|1200|20M|SSB")));
        }
        ++n;
    }
    return n;
}

} // namespace

TEST(LinkCrash, AKillDuringSavesLeavesTheOldOrTheNewFile)
{
    orvtest::TempHome home;
    // Large files, so that a kill often lands inside a write.
    QList<TSincroEntrada> cola;
    for (int i = 0; i < 1500; ++i) {
        const QString id = NuevoMsgId();
        cola << TSincroEntrada{id, 1, 0, InsertarMsgId(MensajeLog(QStringLiteral("PRE%1").arg(i)), id)};
    }
    const QString rutaCola = home.file(QStringLiteral("sync_cola.dat"));
    ASSERT_TRUE(orvtest::WriteAll(rutaCola, ContenidoCola(cola)));
    QList<TTumbaSincro> tumbas;
    for (int i = 0; i < 3000; ++i)
        tumbas << TTumbaSincro{QStringLiteral("Campo"), QStringLiteral("PRE%1|20240101|1200|20M|SSB").arg(i),
                               i, QStringLiteral("N0")};
    const QString rutaTumbas = RutaEnLogs(QStringLiteral("sync_tumbas.dat"));
    ASSERT_TRUE(orvtest::WriteAll(rutaTumbas, ContenidoTumbas(tumbas)));

    const quint32 semilla = QRandomGenerator::global()->generate();
    QRandomGenerator rng(semilla);
    SCOPED_TRACE(testing::Message() << "semilla " << semilla);
    int hastaAhora[2] = {1500, 3000};
    for (int ronda = 0; ronda < 12; ++ronda) {
        const Fichero f = ronda % 2 ? Fichero::Tumbas : Fichero::Cola;
        const int delayMs = int(rng.bounded(150));
        SCOPED_TRACE(testing::Message() << "ronda " << ronda << " tras " << delayMs << " ms");
        const int guardado = CorrerYMatar(f, delayMs);
        int &previo = hastaAhora[ronda % 2];
        ASSERT_GT(guardado, previo) << "the child never saved";
        const int enteras = EntradasEnteras(f, orvtest::ReadAll(f == Fichero::Cola ? rutaCola : rutaTumbas));
        ASSERT_GE(enteras, guardado);
        // At most the save that was under way when the kill came.
        ASSERT_LE(enteras, guardado + 1);
        previo = enteras;
    }
}
