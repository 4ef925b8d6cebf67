// Three real stations on loopback, a master and two slaves: one slave holds
// N contacts in its outbox (logged while the master was away) and sends
// them in one write on its first connection. Prints the time from the
// slaves' start until each station holds all N, and the peak memory of
// each station's process.
//   bench_stationlink_burst [CONTACTS]   (default 5000)
#include "logbooks/log_header.h"
#include "logcore/lbk_file.h"
#include "logcore/log_grid.h"
#include "stationlink/link_message.h"

#include "outbox_burst.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>

namespace
{

bool Escribir(const QString &ruta, const QByteArray &datos)
{
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(datos) == datos.size();
}

struct Estacion {
    QTemporaryDir dir;
    QString ip;
    QProcess p;
    double segundos = -1;

    bool Preparar(const QString &direccion, const QByteArray &extra)
    {
        ip = direccion;
        QDir(dir.path()).mkdir("logs");
        QStringList cabecera = CabeceraVacia();
        cabecera[0] = "NODO";
        cabecera[1] = "28079";
        cabecera[2] = "EA4NOD";
        cabecera[3] = "1";
        cabecera[4] = "EA4NOD";
        cabecera[14] = "No";
        for (int i = 0; i < 21; ++i)
            cabecera[52 + i] = BandasEstandar()[i];
        TStringGrid g;
        PrepararRejillaLog(g);
        return EscribirCabecera(dir.filePath("logs/NODO.lbh"), cabecera) &&
               Escribir(dir.filePath("logs/NODO.lbk"), EncodeLbk(g.Snapshot())) &&
               Escribir(dir.filePath("config.ini"),
                        "[section 1]\r\nQSOExterno=TRUE\r\nIPEnlace=" + ip.toLatin1() + "\r\n" + extra);
    }
    bool Arrancar(const QString &rol)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORV_HOME", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + "/OrvDesktop", {"--abrir", "NODO", "--rol", rol});
        return p.waitForStarted(10000);
    }
    bool Escucha(quint16 puerto)
    {
        for (int i = 0; i < 300 && p.state() == QProcess::Running; ++i) {
            QTcpSocket t;
            t.connectToHost(ip, puerto);
            if (t.waitForConnected(200))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    int Contactos()
    {
        TStringGrid g(0, 0);
        return ReadLbkFile(dir.filePath("logs/NODO.lbk"), g).ok ? std::max(g.RowCount() - 2, 0) : -1;
    }
    // Peak resident memory of the process (kB), from the system.
    long PicoKb() const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(p.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (l.startsWith("VmHWM:"))
                return l.mid(6).trimmed().split(' ').value(0).toLong();
        return -1;
    }
    void Parar()
    {
        if (p.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(30000))
            p.kill();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    auto *r = QRandomGenerator::global();
    const QString red = QStringLiteral("127.%1.%2.").arg(r->bounded(1, 255)).arg(r->bounded(1, 255));
    Estacion a, b, c;
    const QByteArray haciaA = "MasterIP=" + (red + "2").toLatin1() + "\r\nRemoteLog=NODO\r\n";
    if (!a.Preparar(red + "2", {}) || !b.Preparar(red + "3", haciaA) || !c.Preparar(red + "4", haciaA) ||
        !Escribir(b.dir.filePath("sync_cola.dat"), nodetest::BuzonDeContactos(n))) {
        std::fprintf(stderr, "no se pudieron preparar las carpetas\n");
        return 1;
    }
    if (!a.Arrancar("maestro") || !a.Escucha(52008)) {
        std::fprintf(stderr, "el master no arranca\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!b.Arrancar("esclavo") || !c.Arrancar("esclavo")) {
        std::fprintf(stderr, "los esclavos no arrancan\n");
        return 1;
    }
    Estacion *todas[] = {&a, &b, &c};
    const char *nombres[] = {"master", "esclavo con la rafaga", "otro esclavo"};
    int pendientes = 3;
    while (pendientes > 0 && t.elapsed() < 600000) {
        QThread::msleep(250);
        for (Estacion *e : todas)
            if (e->segundos < 0 && e->Contactos() >= n) {
                e->segundos = t.elapsed() / 1000.0;
                --pendientes;
            }
    }
    std::printf("rafaga de %d contactos desde un esclavo, tres estaciones en loopback\n", n);
    for (int i = 0; i < 3; ++i) {
        if (todas[i]->segundos < 0)
            std::printf("  %-22s no los tiene todos en 600 s (%d)\n", nombres[i], todas[i]->Contactos());
        else
            std::printf("  %-22s todos en %.1f s\n", nombres[i], todas[i]->segundos);
        std::printf("  %-22s memoria pico %ld kB\n", "", todas[i]->PicoKb());
    }
    for (Estacion *e : todas)
        e->Parar();
    return pendientes == 0 ? 0 : 1;
}
