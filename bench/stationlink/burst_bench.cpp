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

#include "bench_station.h"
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

using benchlink::Escribir;
using benchlink::Estacion;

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
