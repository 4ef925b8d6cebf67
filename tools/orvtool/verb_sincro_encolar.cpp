// orvtool sincro-encolar CARPETA: starts the station link with CARPETA as
// program folder and no sockets, queues each stdin line as a message and
// prints, per line, the new entry's id or "Buzón lleno". The outbox stays
// in CARPETA/sync_cola.dat.
#include "verbs.h"

#include "stationlink/sync_link.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

static int run(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "uso: orvtool sincro-encolar CARPETA < MENSAJES\n";
        return 2;
    }
    const QString carpeta = QDir(args[0]).absolutePath();
    if (!QDir().mkpath(carpeta)) {
        err << "No se puede crear la carpeta " << carpeta << "\n";
        return 1;
    }
    qputenv("ORV_HOME", QFile::encodeName(carpeta));

    TAnfitrionEnlaceNulo anfitrion;
    TEnlaceSincro enlace(anfitrion);
    enlace.SincroInit();
    QTextStream in(stdin);
    QTextStream out(stdout);
    while (!in.atEnd()) {
        const QString id = enlace.SincroEncolar(in.readLine());
        out << (id.isEmpty() ? QString::fromUtf8(kTextoBuzonLleno) : id) << "\n";
    }
    return 0;
}

static const OrvVerb reg("sincro-encolar", "CARPETA < MENSAJES (uno por línea)", run);
