// orvtool lbk-roundtrip IN.lbk OUT.lbk: reads a contact file with the
// program's loader and writes it back with its writer, so a book from any
// station can be checked for a byte-exact round trip (cmp IN OUT) and timed.
#include "tool_book_hold.h"
#include "verbs.h"

#include "logcore/log_save.h"

#include <QElapsedTimer>

#include <cstdio>

static int run(const QStringList &args)
{
    if (args.size() != 2 || args.at(0).trimmed().isEmpty() || args.at(1).trimmed().isEmpty()) {
        std::fprintf(stderr, "uso: orvtool lbk-roundtrip ENTRADA.lbk SALIDA.lbk\n");
        return 2;
    }
    const auto retencion = RetenerLibroParaVerbo(args.at(1));
    if (!retencion)
        return 1;
    TStringGrid grid(0, 0);
    QElapsedTimer timer;
    try {
        timer.start();
        LoadStringGrid(grid, args.at(0), false);
        const double loadMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        SaveStringGrid(grid, args.at(1));
        const double saveMs = timer.nsecsElapsed() / 1e6;
        std::printf("contactos: %d\ncarga: %.1f ms\nguardado: %.1f ms\n", std::max(0, grid.RowCount() - 2),
                    loadMs, saveMs);
    } catch (const LogFileError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

static const OrvVerb reg("lbk-roundtrip", "ENTRADA.lbk SALIDA.lbk", run);
