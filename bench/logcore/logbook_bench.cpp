// Times the log book operations on generated books of 10 000, 100 000 and
// 300 000 contacts: load, save, every sort of the sort box, the chronological
// sort, renumbering, the background save's capture, column sizing and
// statistics; and the memory the loaded book takes.
//   bench_logbook [CONTACTS ...] [--locale es_ES]
// Each size is measured in a process of its own (the program runs itself
// with --file), so the peak resident memory printed is that of loading and
// working on that book alone.
// Targets on a 100 000-contact book: load under 150 ms, save under 100 ms,
// the loaded book under 40 MB; time and memory growing linearly.
#include "logcore/lbk_file.h"
#include "logcore/log_columns.h"
#include "logcore/log_order.h"
#include "logcore/log_save.h"
#include "logcore/log_stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

namespace
{

// Runs in two roles. Without --file it generates a book for each size, saves it in a temporary
// folder and starts itself again on that file; with --file it goes straight to MeasureFile, which
// loads the book and times the operations on it. The child inherits the output channels, so its
// figures follow the heading printed by the parent. Within MeasureFile the order matters: memory
// is read around the very first load, and the sorts work on a grid that is put back from a copy
// before each run.
const char *const kBands[] = {"160M", "80M", "40M", "30M", "20M", "17M",
                              "15M",  "12M", "11M", "10M", "6M",  "2M"};
const char *const kModes[] = {"SSB", "CW", "FT8", "FT4", "RTTY", "PSK", "FM"};
const char *const kNames[] = {"Juan", "María", "José",   "Ana",  "Peter",
                              "Hans", "Luis",  "Carmen", "Paul", "Íñigo"};
const char *const kConts[] = {"EU", "NA", "SA", "AF", "AS", "OC"};
const char *const kOps[] = {"EA4ABC", "EA4XYZ", "EA1AAA"};

// The caller passes the list's length as n, and the two must agree, since nothing here checks the
// bound. The text is decoded as UTF-8 because some names carry accents.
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
        // Draws a whole minute within 14 times 365 days of the start, 7 358 400 possible minutes.
        // Rows are therefore not in time order, which gives the chronological sort real work. The
        // date, time and unix cells all come from this one value and agree with each other.
        const qint64 unix = start + qint64(rng.bounded(14 * 365 * 24 * 60)) * 60;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(unix, Qt::UTC);
        // Two letters, a digit and a base 36 suffix of one to three characters: the highest draw,
        // 17575, becomes DK7, so digits can also appear in the suffix.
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
        // The draws are skewed so that N is the common value: Y comes up about once in 4, 6, 3 and
        // 5 contacts for these four flags.
        row[kColQslEnv] = rng.bounded(4) ? QStringLiteral("N") : QStringLiteral("Y");
        row[kColQslRec] = rng.bounded(6) ? QStringLiteral("N") : QStringLiteral("Y");
        row[kColEqslEn] = rng.bounded(3) ? QStringLiteral("N") : QStringLiteral("Y");
        row[kColEqslRc] = rng.bounded(5) ? QStringLiteral("N") : QStringLiteral("Y");
        // Only about a third of the contacts carry a name and address; the others leave those
        // cells empty, so the book mixes short and long rows.
        if (rng.bounded(3) == 0) {
            row[kColNombre] = Pick(rng, kNames, 10);
            row[kColDireccion1] = QStringLiteral("Calle Mayor %1").arg(rng.bounded(200));
            row[kColDireccion2] = QStringLiteral("Ciudad %1").arg(rng.bounded(1000));
            // Padding keeps five digits for low codes: 1000 is stored as 01000.
            row[kColCp] = QString::number(rng.bounded(1000, 52999)).rightJustified(5, u'0');
            row[kColPais] = QStringLiteral("España");
            row[kColEmail] = call.toLower() + QStringLiteral("@correo.es");
        }
        row[kColLocator] =
            QStringLiteral("IN%1%2").arg(rng.bounded(10, 100)).arg(QChar(u'a' + rng.bounded(24)));
        if (rng.bounded(4) == 0)
            row[kColQslInfo] = QStringLiteral("via EA%1ZZ").arg(rng.bounded(10));
        // The doubled backslash stores a backslash and the letter n as two characters, so the cell
        // holds no real line break.
        if (rng.bounded(10) == 0)
            row[kColComentarios] =
                QStringLiteral("Buena señal\\nQSB fuerte, antena dipolo %1 m").arg(rng.bounded(40));
        if (rng.bounded(20) == 0)
            row[kColDiplomas] = QStringLiteral("DME-28079+");
        row[kColFrecuencia] = QStringLiteral("7.0%1").arg(rng.bounded(10, 99));
        grid.SetRowCells(i, row);
    }
    // The row after the last contact carries the ">>" mark. With 10 000 contacts the grid has 10
    // 002 rows and the mark is in row 10 001.
    grid.SetCell(kColNumeral, contacts + 1, QStringLiteral(">>"));
}

// Resident memory of this process from /proc/self/status, in MB: "VmRSS"
// now, "VmHWM" the highest so far.
double StatusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The colon is part of the match, so a key cannot match a longer name that begins with it. A
    // line such as "VmRSS:  51200 kB" is cut to "51200 kB", its first word is taken and divided by
    // 1024, giving 50 MB. A missing key or an unreadable file gives 0.
    const QByteArray want = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(want))
            return line.mid(want.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

size_t HeapInUse()
{
    // Trimming also lowers the resident size, so a VmRSS reading taken right after this call
    // leaves out pages that were free and could be returned.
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
        // The timer starts after prepare has returned, so restoring a grid is never counted. runs
        // must be at least 1, or the starting value 1e300 is returned.
        QElapsedTimer t;
        t.start();
        op();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void Report(const QString &what, double ms)
{
    std::printf("  %-40s %9.1f ms\n", qPrintable(what), ms);
}

void ReportMb(const char *what, double mb)
{
    std::printf("  %-40s %9.1f MB\n", what, mb);
}

// The save's own work (snapshot, encoding, writing) without waiting for the
// disk: SaveStringGrid's figure also holds the fsync of file and folder,
// which depends on the disk and on everything else the machine writes.
void WriteWithoutSync(const QString &path, const GridSnapshot &grid)
{
    // Writes to a sibling file, so the book at path stays untouched. A write counts as successful
    // only when every byte was taken. The file is closed when f goes out of scope, within the
    // timed call.
    QFile f(path + QStringLiteral(".nosync"));
    if (f.open(QIODevice::WriteOnly))
        WriteLbk(grid, [&](const char *data, qsizetype size) { return f.write(data, size) == size; });
}

// Measures one book already written at `path` (a process of its own).
int MeasureFile(const QString &path)
{
    const int runs = 3;
    // Both baselines are read before the grid exists, and later figures are differences from them,
    // so Qt's own start-up memory is left out.
    const double rssBefore = StatusMb("VmRSS");
    const size_t heapBefore = HeapInUse();
    TStringGrid grid(0, 0);
    Report(QStringLiteral("carga (LoadStringGrid)"),
           Time(1, nullptr, [&] { LoadStringGrid(grid, path, false); }));
    // VmHWM never falls during the process, so the loading peak has to be read before any other
    // operation can raise it. HeapInUse then trims the heap before VmRSS is read on the line after
    // it.
    const double peakLoad = StatusMb("VmHWM") - rssBefore;
    const size_t heapAfter = HeapInUse();
    const double rssAfter = StatusMb("VmRSS") - rssBefore;
    ReportMb("memoria del libro cargado (montículo)", (heapAfter - heapBefore) / 1048576.0);
    ReportMb("memoria del libro cargado (residente)", rssAfter);
    ReportMb("pico residente al cargar", peakLoad);
    Report(QStringLiteral("carga, mejor de 3"),
           Time(runs, nullptr, [&] { LoadStringGrid(grid, path, false); }));
    Report(QStringLiteral("guardado (SaveStringGrid)"),
           Time(runs, nullptr, [&] { SaveStringGrid(grid, path); }));
    Report(QStringLiteral("guardado sin sincronizar el disco"),
           Time(runs, nullptr, [&] { WriteWithoutSync(path, grid.Snapshot()); }));

    // Each sort changes the grid in place. Copying the original back before every run makes all
    // runs start from the loaded order; otherwise the second and third would sort rows already in
    // order.
    const TStringGrid original = grid;
    const auto restore = [&] { grid = original; };
    const QStringList keys = TextosClavesOrden();
    // The position in the key list is also the key number passed to OrdenarLogPorClave. The
    // descending sort is timed only for keys that accept a direction.
    for (int item = 0; item < keys.size(); ++item) {
        Report(QStringLiteral("orden: %1, asc.").arg(keys.at(item)),
               Time(runs, restore, [&] { OrdenarLogPorClave(grid, item, true); }));
        if (DireccionOrdenHabilitada(item))
            Report(QStringLiteral("orden: %1, des.").arg(keys.at(item)),
                   Time(runs, restore, [&] { OrdenarLogPorClave(grid, item, false); }));
    }
    Report(QStringLiteral("orden cronológico (sincronización)"),
           Time(runs, restore, [&] { OrdenarLogPorFecha(grid); }));
    Report(QStringLiteral("reenumerar"), Time(runs, restore, [&] { ReenumerarLog(grid); }));
    // Time restores before a run, not after it, so the grid is still renumbered here. This puts
    // the loaded book back for the measurements that follow.
    restore();
    Report(QStringLiteral("copia para guardar en segundo plano"),
           Time(runs, nullptr, [&] { (void)grid.Snapshot(); }));
    Report(QStringLiteral("escribir una celda tras la copia"), Time(runs, nullptr, [&] {
               // The snapshot is held while the cell is written, so the figure includes any
               // copying the grid must do to keep it unchanged. Dropping it earlier would measure
               // a plain write.
               const GridSnapshot keep = grid.Snapshot();
               grid.SetCell(kColQslRec, 1, QStringLiteral("Y"));
           }));
    Report(QStringLiteral("guardado en segundo plano completo"), Time(runs, nullptr, [&] {
               Tguardando(grid, path);
               // The wait is inside the timed call so that the figure runs until the save is
               // finished, and so that one run's save does not overlap the next.
               EsperarGuardadosPendientes();
           }));
    Report(QStringLiteral("colocacolumnas"),
           Time(runs, nullptr, [&] { colocacolumnas(grid, ColumnasVisiblesPorDefecto()); }));
    Report(QStringLiteral("estadísticas (EstadisticasLog)"),
           Time(runs, nullptr, [&] { (void)EstadisticasLog(grid); }));
    Report(QStringLiteral("confirmados (dameconfirmados)"),
           Time(runs, nullptr, [&] { (void)ContarConfirmados(grid); }));
    // Runs once, since each pass leaves the grid longer. With r rows the count grows to r + 1 and
    // the cells go into row r - 1, the former last row, so the first pass overwrites the ">>"
    // mark. The sources are rows 1 to 1000 of the untouched copy.
    Report(QStringLiteral("añadir 1000 contactos de uno en uno"), Time(1, nullptr, [&] {
               for (int i = 0; i < 1000; ++i) {
                   const int r = grid.RowCount();
                   grid.SetRowCount(r + 1);
                   for (int c = 0; c < kLogColumns; ++c)
                       grid.SetCell(c, r - 1, original.Cells(c, 1 + i));
               }
           }));
    // This peak covers everything done since the start, including the second grid kept for
    // restoring.
    ReportMb("pico residente del proceso", StatusMb("VmHWM") - rssBefore);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    QString file;
    QString localeName;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option takes the next argument as its value and steps over it, so the value is not
        // read as a size. Anything else is converted to a contact count.
        if (args.at(i) == QLatin1String("--locale") && i + 1 < args.size())
            localeName = args.at(++i);
        else if (args.at(i) == QLatin1String("--file") && i + 1 < args.size())
            file = args.at(++i);
        else
            sizes.push_back(args.at(i).toInt());
    }
    // Set before any grid is created or sorted, and handed on to each child below, because the
    // default locale belongs to one process.
    if (!localeName.isEmpty())
        QLocale::setDefault(QLocale(localeName));
    QTemporaryDir dir;
    qputenv("ORV_HOME", dir.path().toLocal8Bit());
    if (!file.isEmpty())
        return MeasureFile(file);

    if (sizes.empty())
        sizes = {10000, 100000, 300000};
    for (const int contacts : sizes) {
        const QString path = dir.filePath(QStringLiteral("bench%1.lbk").arg(contacts));
        {
            // The inner block frees the generated grid once it is saved, so the parent does not
            // hold it while the child is measuring.
            TStringGrid generated;
            GenerateBook(generated, contacts);
            SaveStringGrid(generated, path);
        }
        std::printf("Libro de %d contactos, orden regional: %s\n", contacts,
                    qPrintable(localeName.isEmpty() ? QLocale().name() : localeName));
        ReportMb("fichero .lbk", QFileInfo(path).size() / 1048576.0);
        // The child writes to the same output. Without the flush, a redirected run could show the
        // child's figures ahead of this heading.
        std::fflush(stdout);
        QStringList childArgs{QStringLiteral("--file"), path};
        if (!localeName.isEmpty())
            childArgs << QStringLiteral("--locale") << localeName;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        // No time limit: the default of 30 seconds could end the wait on a large book, and the
        // file would then be removed while the child still used it.
        child.waitForFinished(-1);
        QFile::remove(path);
    }
    return 0;
}
