// Times the log book operations on a generated book of 100 000 contacts:
// load, save, the sorts, renumbering, the background save's capture, column
// sizing and statistics; and the heap the loaded book takes.
//   bench_logbook [CONTACTS] [--locale es_ES]
// Targets on a desktop machine: every operation under 0.5 s, the book under
// 200 MB.
#include "logcore/log_columns.h"
#include "logcore/log_order.h"
#include "logcore/log_save.h"
#include "logcore/log_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

namespace
{

const char *const kBands[] = {"160M", "80M", "40M", "30M", "20M", "17M",
                              "15M",  "12M", "11M", "10M", "6M",  "2M"};
const char *const kModes[] = {"SSB", "CW", "FT8", "FT4", "RTTY", "PSK", "FM"};
const char *const kNames[] = {"Juan", "María", "José",   "Ana",  "Peter",
                              "Hans", "Luis",  "Carmen", "Paul", "Íñigo"};
const char *const kConts[] = {"EU", "NA", "SA", "AF", "AS", "OC"};
const char *const kOps[] = {"EA4ABC", "EA4XYZ", "EA1AAA"};

QString Pick(QRandomGenerator &rng, const char *const *list, int n)
{
    return QString::fromUtf8(list[rng.bounded(n)]);
}

// A book with the variety of a real one: unique calls and times, a few
// hundred entities, repeated bands, modes and flags, some free text.
void GenerateBook(TStringGrid &grid, int contacts)
{
    QRandomGenerator rng(20240101);
    GridUpdate update(grid);
    PrepararRejillaLog(grid);
    grid.SetRowCount(contacts + 2);
    const qint64 start = 1262304000; // 2010-01-01
    for (int i = 1; i <= contacts; ++i) {
        const qint64 unix = start + qint64(rng.bounded(14 * 365 * 24 * 60)) * 60;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(unix, Qt::UTC);
        const QString call = QStringLiteral("%1%2%3%4")
                                 .arg(QChar(u'A' + rng.bounded(26)))
                                 .arg(QChar(u'A' + rng.bounded(26)))
                                 .arg(rng.bounded(10))
                                 .arg(QString::number(rng.bounded(17576), 36).toUpper());
        GridRow row(kLogColumns);
        row[kColNumeral] = QString::number(i).rightJustified(5, u'0');
        row[kColDistintivo] = call;
        row[kColUtc] = t.toString(QStringLiteral("HH:mm"));
        row[kColFecha] = t.toString(QStringLiteral("yyyy/MM/dd"));
        row[kColBanda] = Pick(rng, kBands, 12);
        row[kColModo] = Pick(rng, kModes, 7);
        row[kColRstE] = QStringLiteral("59");
        row[kColRstR] = QStringLiteral("5%1").arg(rng.bounded(1, 10));
        row[kColDxcc] = QStringLiteral("Entidad %1").arg(rng.bounded(340));
        row[kColCont] = Pick(rng, kConts, 6);
        row[kColCq] = QString::number(rng.bounded(1, 41));
        row[kColItu] = QString::number(rng.bounded(1, 91));
        row[kColOperador] = Pick(rng, kOps, 3);
        row[kColUnix] = QString::number(unix);
        row[kColQslEnv] = rng.bounded(4) ? QStringLiteral("N") : QStringLiteral("Y");
        row[kColQslRec] = rng.bounded(6) ? QStringLiteral("N") : QStringLiteral("Y");
        row[kColEqslEn] = rng.bounded(3) ? QStringLiteral("N") : QStringLiteral("Y");
        row[kColEqslRc] = rng.bounded(5) ? QStringLiteral("N") : QStringLiteral("Y");
        if (rng.bounded(3) == 0) {
            row[kColNombre] = Pick(rng, kNames, 10);
            row[kColDireccion2] = QStringLiteral("Ciudad %1").arg(rng.bounded(1000));
            row[kColPais] = QStringLiteral("España");
        }
        row[kColLocator] =
            QStringLiteral("IN%1%2").arg(rng.bounded(10, 100)).arg(QChar(u'a' + rng.bounded(24)));
        if (rng.bounded(10) == 0)
            row[kColComentarios] = QStringLiteral("Buena señal\\nQSB fuerte");
        if (rng.bounded(20) == 0)
            row[kColDiplomas] = QStringLiteral("DME-28079+");
        row[kColFrecuencia] = QStringLiteral("7.0%1").arg(rng.bounded(10, 99));
        grid.SetRowCells(i, row);
    }
    grid.SetCell(kColNumeral, contacts + 1, QStringLiteral(">>"));
}

size_t HeapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Best of `runs` timings in milliseconds; `prepare` runs untimed before each.
double Time(int runs, const std::function<void()> &prepare, const std::function<void()> &op)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        op();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void Report(const char *what, double ms)
{
    std::printf("  %-34s %9.1f ms%s\n", what, ms, ms > 500 ? "   (> 500 ms)" : "");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int contacts = 100000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--locale") && i + 1 < args.size())
            QLocale::setDefault(QLocale(args.at(++i)));
        else
            contacts = args.at(i).toInt();
    }
    QTemporaryDir dir;
    qputenv("ORV_HOME", dir.path().toLocal8Bit());
    const QString path = dir.filePath(QStringLiteral("bench.lbk"));

    std::printf("Libro de %d contactos, configuración regional de orden: %s\n", contacts,
                qPrintable(QLocale().name()));
    const int runs = 3;
    QByteArray fileSize;
    {
        TStringGrid generated;
        GenerateBook(generated, contacts);
        SaveStringGrid(generated, path);
    }
    std::printf("  %-34s %9.1f MB\n", "fichero .lbk", QFileInfo(path).size() / 1048576.0);

    const size_t heapBefore = HeapInUse();
    TStringGrid grid(0, 0);
    Report("carga (LoadStringGrid)", Time(1, nullptr, [&] { LoadStringGrid(grid, path, false); }));
    const size_t heapAfter = HeapInUse();
    std::printf("  %-34s %9.1f MB\n", "memoria del libro cargado", (heapAfter - heapBefore) / 1048576.0);
    Report("carga, mejor de 3", Time(runs, nullptr, [&] { LoadStringGrid(grid, path, false); }));
    Report("guardado (SaveStringGrid)", Time(runs, nullptr, [&] { SaveStringGrid(grid, path); }));

    const TStringGrid original = grid;
    const auto restore = [&] { grid = original; };
    Report("orden por indicativo", Time(runs, restore, [&] { Sortgrid(grid, kColDistintivo, 1); }));
    Report("orden por indicativo, descendente",
           Time(runs, restore, [&] { Sortgrid(grid, kColDistintivo, 0); }));
    Report("orden por fecha y hora", Time(runs, restore, [&] { Sortgrid(grid, kColFecha, 1); }));
    Report("orden por banda", Time(runs, restore, [&] { Sortgrid(grid, kColBanda, 1); }));
    Report("orden cronológico (sincronización)", Time(runs, restore, [&] { OrdenarLogPorFecha(grid); }));
    Report("reenumerar", Time(runs, restore, [&] { ReenumerarLog(grid); }));
    Report("copia para guardar en segundo plano", Time(runs, nullptr, [&] { (void)grid.Snapshot(); }));
    Report("guardado en segundo plano completo", Time(runs, nullptr, [&] {
               Tguardando(grid, path);
               EsperarGuardadosPendientes();
           }));
    Report("colocacolumnas",
           Time(runs, nullptr, [&] { colocacolumnas(grid, ColumnasVisiblesPorDefecto()); }));
    Report("estadísticas (EstadisticasLog)", Time(runs, nullptr, [&] { (void)EstadisticasLog(grid); }));
    Report("confirmados (dameconfirmados)", Time(runs, nullptr, [&] { (void)ContarConfirmados(grid); }));
    return 0;
}
