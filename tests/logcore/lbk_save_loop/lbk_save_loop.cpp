// Test helper for the crash test: keeps adding contacts to a log book and
// saving it until it is killed.
//   lbk_save_loop FILE.lbk sync|background INITIAL
// Loads FILE when it exists (else starts a book of INITIAL contacts), then
// for ever adds contact n+1 and saves: "sync" with SaveStringGrid,
// "background" with Tguardando, waiting for the background saver every few
// contacts. After each save that is known to be on disk it prints the
// number of contacts the file holds at least, one per line, on stdout.
#include "logcore/log_save.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

static QString Cell(int contact, int col)
{
    // Every cell of a contact is derived from its number, so the test can
    // check any contact it finds in the file.
    if (col == kColNumeral)
        return QString::number(contact).rightJustified(5, u'0');
    return QStringLiteral("c%1ñ%2").arg(contact).arg(col);
}

static void AddContact(TStringGrid &grid)
{
    const int contact = grid.RowCount() - 1; // the entry row becomes it
    grid.SetRowCount(grid.RowCount() + 1);
    GridRow row(kLogColumns);
    for (int c = 0; c < kLogColumns; ++c)
        row[c] = Cell(contact, c);
    grid.SetRowCells(contact, row);
    grid.SetCell(kColNumeral, grid.RowCount() - 1, QStringLiteral(">>"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool background = qstrcmp(argv[2], "background") == 0;
    const int initial = atoi(argv[3]);

    TStringGrid grid;
    PrepararRejillaLog(grid);
    try {
        if (QFile::exists(path))
            LoadStringGrid(grid, path, false);
        else
            for (int i = 0; i < initial; ++i)
                AddContact(grid);
        for (int n = 1;; ++n) {
            AddContact(grid);
            if (!background) {
                SaveStringGrid(grid, path);
            } else {
                Tguardando(grid, path);
                if (n % 5 != 0)
                    continue;
                EsperarGuardadosPendientes();
            }
            std::printf("%d\n", grid.RowCount() - 2);
            std::fflush(stdout);
        }
    } catch (const LogFileError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
