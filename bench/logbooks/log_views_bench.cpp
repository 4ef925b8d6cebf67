// Times the log views on a generated log of 100 000 contacts: the DXCC
// matrix of one entity, the CB division update, and the printed listing
// (its lines, the rich-text document, lista.rtf, the page layout into a PDF
// file) with the heap the document takes.
//   bench_log_views [CONTACTS]
#include "logbooks/views/cb_divisions.h"
#include "logbooks/views/dxcc_matrix.h"
#include "logbooks/views/log_listing.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <functional>
#include <malloc.h>

namespace
{

// Fills a log grid with a seeded mix of CB and amateur contacts and times each log view once on
// it. The listing steps form a chain: the text lines feed both the RTF file and the text document,
// and that document is then laid out and painted into the PDF, so their order cannot change. The
// heap is read before the document exists and again after painting, and the difference is reported
// as the document's memory.
const char *const kBands[] = {"160M", "80M", "40M", "30M", "20M", "17M",
                              "15M",  "12M", "11M", "10M", "6M",  "2M"};
const char *const kModes[] = {"SSB", "CW", "FT8", "FT4", "RTTY", "PSK", "FM"};

void GenerateLog(TStringGrid &grid, int contacts)
{
    QRandomGenerator rng(20240101);
    GridUpdate update(grid);
    PrepararRejillaLog(grid);
    grid.SetRowCount(contacts + 2);
    for (int i = 1; i <= contacts; ++i) {
        GridRow row(kLogColumns);
        // About a quarter of the contacts are CB: their calls start with a division number from 1
        // to 199, as in 34AT7, and their band is 11M. The rest draw from all twelve bands, 11M
        // included.
        const bool cb = rng.bounded(4) == 0;
        row[kColNumeral] = QString::number(i).rightJustified(5, u'0');
        row[kColDistintivo] = cb ? QStringLiteral("%1AT%2").arg(rng.bounded(1, 200)).arg(rng.bounded(1000))
                                 : QStringLiteral("EA%1X%2").arg(rng.bounded(10)).arg(rng.bounded(1000));
        row[kColUtc] = QStringLiteral("12:34");
        row[kColFecha] = QStringLiteral("2024/05/01");
        row[kColBanda] = cb ? QStringLiteral("11M") : QString::fromLatin1(kBands[rng.bounded(12)]);
        row[kColModo] = QString::fromLatin1(kModes[rng.bounded(7)]);
        row[kColRstE] = QStringLiteral("59");
        row[kColDxcc] = QString::number(rng.bounded(340));
        row[kColOperador] = QStringLiteral("EA4ABC");
        // A nonzero draw gives N, so about one contact in six has its QSL received and, on the
        // next line, one in five its eQSL.
        row[kColQslRec] = rng.bounded(6) ? QStringLiteral("N") : QStringLiteral("Y");
        row[kColEqslRc] = rng.bounded(5) ? QStringLiteral("N") : QStringLiteral("Y");
        grid.SetRowCells(i, row);
    }
}

size_t HeapInUse()
{
    // Free heap pages go back to the system first; the value returned counts bytes in allocated
    // blocks. It covers the whole process, so only the difference between two calls says anything
    // about one object.
    malloc_trim(0);
    return mallinfo2().uordblks;
}

double Time(const std::function<void()> &op)
{
    QElapsedTimer t;
    t.start();
    op();
    return t.nsecsElapsed() / 1e6;
}

void Report(const char *what, double ms)
{
    std::printf("  %-36s %9.1f ms\n", what, ms);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
    // offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number becomes 0 and negatives are raised to 0, so the smallest log has
    // no contacts.
    const int contacts = argc > 1 ? std::max(0, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    QTemporaryDir dir;
    qputenv("ORV_HOME", dir.path().toLocal8Bit());
    TStringGrid log(0, 0);
    GenerateLog(log, contacts);
    std::printf("Log de %d contactos\n", contacts);

    TReferenceTables tablas;
    QString divisiones;
    // Divisions 1 to 199 cover the same range as the CB call prefixes drawn in GenerateLog. One
    // arg() fills both %1 marks: 7 gives "7,Entidad7,EU,JN00aa".
    for (int d = 1; d < 200; ++d)
        divisiones += QStringLiteral("%1,Entidad%1,EU,JN00aa\r\n").arg(d);
    tablas.SetDivisionsText(divisiones);

    Report("matriz DXCC de una entidad", Time([&] { (void)CalcularMatrizDxcc(QStringLiteral("281"), log); }));
    Report("actualización de divisiones CB",
           Time([&] { (void)CalcularDivisiones(tablas.Divisiones(), log); }));

    QStringList lineas;
    Report("líneas del listado", Time([&] {
               lineas = LineasListado(log, QStringLiteral("EA4ABC"), QStringLiteral("Prueba"),
                                      MomentoListado(QDateTime::currentDateTime()));
           }));
    Report("lista.rtf", Time([&] { GuardarListaRtf(lineas, nullptr); }));
    // Taken after the lines exist, so they are not charged to the document. The second reading
    // comes after PintarListado and so includes what layout adds, along with whatever the printer
    // still holds.
    const size_t antes = HeapInUse();
    QTextDocument doc;
    Report("documento del listado", Time([&] { ComponerListado(doc, lineas); }));
    QPrinter printer(QPrinter::HighResolution);
    PrepararImpresoraListado(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("listado.pdf"));
    printer.setOutputFileName(pdf);
    int paginas = 0;
    Report("maquetado y páginas en PDF", Time([&] { paginas = PintarListado(doc, printer); }));
    std::printf("  %-36s %9d\n", "páginas", paginas);
    std::printf("  %-36s %9.1f MB\n", "memoria del documento maquetado", (HeapInUse() - antes) / 1048576.0);
    std::printf("  %-36s %9.1f MB\n", "PDF", QFileInfo(pdf).size() / 1048576.0);
    return 0;
}
