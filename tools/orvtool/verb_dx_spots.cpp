// orvtool dx-spots [FILE]: reads what a DX cluster node sent (a capture
// file, or standard input) the way the DX cluster window does, line by
// line, and prints one line per spot: callsign|time|kHz|band|spotter|
// comment. Lines that are no spot are skipped; a login question is told.
#include "verbs.h"

#include "services/dx_spot.h"

#include <QFile>

#include <cstdio>

static int run(const QStringList &args)
{
    if (args.size() > 1) {
        std::fprintf(stderr, "uso: orvtool dx-spots [ARCHIVO]\n");
        return 2;
    }
    QFile f;
    const bool ok = args.isEmpty() ? f.open(stdin, QIODevice::ReadOnly)
                                   : (f.setFileName(args.at(0)), f.open(QIODevice::ReadOnly));
    if (!ok) {
        std::fprintf(stderr, "no se puede leer %s\n",
                     qPrintable(args.value(0, QStringLiteral("la entrada"))));
        return 1;
    }
    TDxLineSplitter lineas;
    QStringList todas = lineas.Feed(f.readAll());
    if (!lineas.Pending().isEmpty())
        todas << lineas.Pending();
    for (const QString &l : todas) {
        if (EsPeticionLogin(l)) {
            std::printf("(login)\n");
            continue;
        }
        TDxSpot s;
        if (!ParseDxSpotLine(l, &s))
            continue;
        const QStringList campos = {
            s.indicativo, s.hora, s.frecuencia, BandOfKhz(s.frecuencia), s.spotter, s.comentario.trimmed()};
        std::printf("%s\n", campos.join(QLatin1Char('|')).toUtf8().constData());
    }
    return 0;
}

static const OrvVerb reg("dx-spots", "[ARCHIVO]", run);
