// orvtool divisiones-cb LIBRO.lbk: the "Estadísticas CB27" update over a
// contact file with the shipped division table: one line per division,
// "número|entidad|estado", then "Trabajadas: n" and "Confirmadas: n".
#include "verbs.h"

#include "logbooks/views/cb_divisions.h"
#include "logcore/log_save.h"
#include "platform/program_folder.h"

#include <cstdio>

static int run(const QStringList &args)
{
    if (args.size() != 1 || args.at(0).trimmed().isEmpty()) {
        std::fprintf(stderr, "uso: orvtool divisiones-cb LIBRO.lbk\n");
        return 2;
    }
    TReferenceTables tablas;
    const QString ruta = orv::ShippedFile(QStringLiteral("divisiones.csv"));
    if (!tablas.LoadDivisions(ruta)) {
        std::fprintf(stderr, "No se pudo leer %s\n", qPrintable(ruta));
        return 1;
    }
    TStringGrid log(0, 0);
    try {
        LoadStringGrid(log, args.at(0), false);
    } catch (const LogFileError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const EstadisticaDivisiones e = CalcularDivisiones(tablas.Divisiones(), log);
    for (const FilaDivision &f : e.filas)
        std::printf("%s|%s|%s\n", qPrintable(f.numero), qPrintable(f.nombre), qPrintable(f.estado));
    std::printf("Trabajadas: %d\nConfirmadas: %d\n", e.trabajadas, e.confirmadas);
    return 0;
}

static const OrvVerb reg("divisiones-cb", "LIBRO.lbk", run);
