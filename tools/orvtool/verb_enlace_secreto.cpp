// orvtool enlace-secreto: sets the club's own secret of the station link,
// the password the club's stations prove to each other that they belong
// with (and the link's file account logs in with). The secret is read from
// the first line of stdin, never from the command line (which other users
// of the machine can read), and stored in the credential store of the
// program folder (ORV_HOME). "--nuevo" prints a new random secret to copy
// to every station of the club and changes nothing.
#include "verbs.h"

#include "stationlink/ftp_server.h"

#include <QFile>
#include <QTextStream>

static int run(const QStringList &args)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (args == QStringList{QStringLiteral("--nuevo")}) {
        out << NuevaClaveClub() << "\n";
        return 0;
    }
    if (!args.isEmpty()) {
        err << "uso: orvtool enlace-secreto < CLAVE   (la clave en la primera línea de la entrada)\n"
               "     orvtool enlace-secreto --nuevo   (escribe una clave nueva al azar; no cambia nada)\n";
        return 2;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        err << "no se puede leer la entrada\n";
        return 1;
    }
    QByteArray linea = in.readLine(4096);
    while (linea.endsWith('\n') || linea.endsWith('\r'))
        linea.chop(1);
    const QString clave = QString::fromUtf8(linea);
    QString error;
    if (!GuardarClaveClub(clave, &error)) {
        err << "clave del enlace no guardada: " << error << "\n";
        return 1;
    }
    out << "clave propia del club guardada; ponla igual en todas las estaciones del club\n";
    return 0;
}

static const OrvVerb reg("enlace-secreto", "< CLAVE | --nuevo", run);
