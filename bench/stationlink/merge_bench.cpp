// Times the merge of a master's log into a slave's at the sizes a contest
// station reaches: the master's contact file read, the rows indexed and
// merged, the merged log sorted and renumbered. Each run has 10 000
// tombstones (half made here, half by another station) and a full outbox
// of 5000 messages. Prints the time of the merge and the process's peak
// memory after it, per size; growth should be linear.
//   bench_stationlink_merge [ROWS...]   (default 100000 1000000)
#include "logcore/lbk_file.h"
#include "logcore/log_grid.h"
#include "logcore/qso_key.h"
#include "stationlink/link_message.h"
#include "stationlink/sync_link.h"
#include "stationlink/sync_merge.h"
#include "stationlink/sync_outbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace
{

long PicoMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

QString Indicativo(int i)
{
    return QStringLiteral("EA%1X%2").arg(i % 9 + 1).arg(i, 7, 36, QLatin1Char('0')).toUpper();
}

void Fila(TStringGrid &g, int r, int i, const QString &nota)
{
    g.SetCell(kColNumeral, r, QString::number(r));
    g.SetCell(kColDistintivo, r, Indicativo(i));
    g.SetCell(kColUtc, r,
              QStringLiteral("%1:%2")
                  .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                  .arg(i % 60, 2, 10, QLatin1Char('0')));
    g.SetCell(kColFecha, r,
              QStringLiteral("2024/%1/%2")
                  .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                  .arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
    g.SetCell(kColBanda, r, QStringLiteral("20M"));
    g.SetCell(kColModo, r, QStringLiteral("SSB"));
    g.SetCell(kColRstE, r, QStringLiteral("59"));
    g.SetCell(kColRstR, r, QStringLiteral("59"));
    g.SetCell(kColDxcc, r, QStringLiteral("281"));
    g.SetCell(kColOperador, r, QStringLiteral("EA4OP"));
    g.SetCell(kColComentarios, r, nota);
    g.SetCell(kColFrecuencia, r, QStringLiteral("14.200"));
}

void Correr(int filas)
{
    QTemporaryDir dir;
    qputenv("ORV_HOME", dir.path().toLocal8Bit());
    QDir(dir.path()).mkdir(QStringLiteral("logs"));
    TAnfitrionEnlaceNulo anfitrion;
    anfitrion.archivoLog = dir.filePath(QStringLiteral("logs/COMUN.lbk"));

    // A full outbox of contacts of other calls.
    {
        QList<TSincroEntrada> cola;
        for (int i = 0; i < kMaxCola; ++i)
            cola.append({QStringLiteral("ID%1").arg(i), 0, 1,
                         InsertarMsgId(MensajeComandoLog(QStringLiteral("Log"),
                                                         {{"CALL", QStringLiteral("Q%1").arg(i)}}),
                                       QStringLiteral("ID%1").arg(i))});
        QFile f(dir.filePath(QStringLiteral("sync_cola.dat")));
        f.open(QIODevice::WriteOnly);
        f.write(ContenidoCola(cola));
    }
    TEnlaceSincro enlace(anfitrion);
    enlace.SincroInit();

    // Local: rows 0..filas-1, with 2 % of them edited here; master: rows
    // 1 % further on (so 1 % only local, 1 % only master).
    const int desplazamiento = filas / 100;
    TStringGrid local;
    PrepararRejillaLog(local);
    local.SetRowCount(filas + 2);
    for (int i = 0; i < filas; ++i)
        Fila(local, i + 1, i, i % 50 == 0 ? QStringLiteral("editado") : QString());
    {
        TStringGrid maestro;
        PrepararRejillaLog(maestro);
        maestro.SetRowCount(filas + 2);
        for (int i = 0; i < filas; ++i)
            Fila(maestro, i + 1, i + desplazamiento, QString());
        QFile f(dir.filePath(QStringLiteral("logs/COMUN.remoto.lbk")));
        f.open(QIODevice::WriteOnly);
        f.write(EncodeLbk(maestro.Snapshot()));
    }
    // 10 000 tombstones over the shared range, half own.
    {
        QByteArray t;
        for (int i = 0; i < 10000; ++i) {
            const int k = desplazamiento + int(qint64(i) * (filas - 2 * desplazamiento) / 10000);
            const QString clave = ClaveQSO(local, k + 1);
            t += ("COMUN\t" + clave + "\t1\t" + (i % 2 ? enlace.FSincroNodo : QStringLiteral("NOTRO")))
                     .toLatin1() +
                 "\r\n";
        }
        QFile f(dir.filePath(QStringLiteral("logs/t.dat")));
        f.open(QIODevice::WriteOnly);
        f.write(t);
        f.close();
        enlace.ImportarTumbas(f.fileName(), QString());
    }
    const long antes = PicoMiB();
    QElapsedTimer t;
    t.start();
    const TResultadoFusion r =
        SincroFusionar(enlace, local, dir.filePath(QStringLiteral("logs/COMUN.remoto.lbk")), QString(),
                       QStringLiteral("COMUN"), [] {});
    const qint64 ms = t.elapsed();
    std::printf("filas=%d  fusion=%lld ms  (%.2f us/fila)  pico=%ld MiB (antes de fusionar %ld MiB)\n", filas,
                static_cast<long long>(ms), 1000.0 * double(ms) / filas, PicoMiB(), antes);
    std::printf("  despues=%d comunes=%d soloLocales=%d soloRemotos=%d ganaMaestro=%d tumbasLocal=%d "
                "tumbasRemoto=%d buzon=%lld\n",
                r.n.despues, r.n.comunes, r.n.soloLocales, r.n.soloRemotos, r.n.ganaMaestro, r.n.tumbasLocal,
                r.n.tumbasRemoto, static_cast<long long>(enlace.Cola().size()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> tamanos;
    for (int i = 1; i < argc; ++i)
        tamanos << QByteArray(argv[i]).toInt();
    if (tamanos.isEmpty())
        tamanos = {100000, 1000000};
    for (int n : tamanos)
        if (n > 100)
            Correr(n);
    return 0;
}
