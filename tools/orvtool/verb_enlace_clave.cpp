// orvtool enlace-clave: the duplicate key of each station-link message read
// from stdin (one per line), one key per line, as a receiver computes it.
#include "verbs.h"

#include "stationlink/link_message.h"

#include <QTextStream>

static int run(const QStringList &args)
{
    QTextStream err(stderr);
    if (!args.isEmpty()) {
        err << "uso: orvtool enlace-clave < MENSAJES\n";
        return 2;
    }
    QTextStream in(stdin);
    QTextStream out(stdout);
    while (!in.atEnd())
        out << ClaveMensaje(in.readLine()) << "\n";
    return 0;
}

static const OrvVerb reg("enlace-clave", "< MENSAJES (uno por línea)", run);
