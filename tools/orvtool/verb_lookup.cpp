// orvtool lookup CALL [BAND]: the ten entity fields of a callsign from the
// program's reference tables (program folder first, then beside orvtool),
// joined by "|" (the CB division lookup on band "11M").
#include "verbs.h"

#include "logcore/shipped_tables.h"

#include "logcore/callsign_lookup.h"

#include <cstdio>

static int run(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "uso: orvtool lookup INDICATIVO [BANDA]\n");
        return 2;
    }
    const auto tablas = CargarTablasEnviadas();
    const bool cb = args.size() == 2 && args.at(1) == QLatin1String("11M");
    const datosindi d =
        cb ? DatosCBDeIndicativo(*tablas, args.at(0)) : DatosDeIndicativo(*tablas, args.at(0));
    const QStringList fields = {d.prefijo, d.nombre, d.itu,   d.cq,   d.conti,
                                d.locator, d.lati,   d.longi, d.huso, d.dxcc};
    std::printf("%s\n", fields.join(QLatin1Char('|')).toUtf8().constData());
    return 0;
}

static const OrvVerb reg("lookup", "INDICATIVO [BANDA]", run);
