// orvtool dxcc-rejilla LIBRO.lbk DXCC: the "Control DXCC" matrix of one
// entity over a contact file, one line per mode row ("AM", "FM", "SSB",
// "CW", "MGM"), a blank and one character per band column 160 ... 13:
// "." not worked, "T" worked, "C" confirmed.
#include "verbs.h"

#include "logbooks/views/dxcc_matrix.h"
#include "logcore/log_save.h"

#include <cstdio>

static int run(const QStringList &args)
{
    if (args.size() != 2 || args.at(0).trimmed().isEmpty()) {
        std::fprintf(stderr, "uso: orvtool dxcc-rejilla LIBRO.lbk DXCC\n");
        return 2;
    }
    TStringGrid log(0, 0);
    try {
        LoadStringGrid(log, args.at(0), false);
    } catch (const LogFileError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const MatrizDxcc m = CalcularMatrizDxcc(args.at(1), log);
    for (int f = 0; f < kModosDxcc; ++f) {
        QString linea = TitulosModosDxcc().at(f) + QLatin1Char(' ');
        for (int c = 0; c < kBandasDxcc; ++c) {
            switch (m[size_t(CeldaDxcc(c, f))]) {
            case EstadoDxcc::NoTrabajado:
                linea += QLatin1Char('.');
                break;
            case EstadoDxcc::Trabajado:
                linea += QLatin1Char('T');
                break;
            case EstadoDxcc::Confirmado:
                linea += QLatin1Char('C');
                break;
            }
        }
        std::printf("%s\n", qPrintable(linea));
    }
    return 0;
}

static const OrvVerb reg("dxcc-rejilla", "LIBRO.lbk DXCC", run);
