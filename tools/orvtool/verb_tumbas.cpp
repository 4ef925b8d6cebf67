// orvtool tumbas CARPETA LOG ORDEN...: the tombstones of the program folder
// CARPETA (its logs/sync_tumbas.dat; the node id from its sync_node.dat,
// made when missing) with LOG as the open log book's name (empty: none
// open). Orders, run in turn:
//   anotar CLAVE, quitar CLAVE, importar FICHERO FILTRO,
//   hay CLAVE and propia CLAVE (print "si" or "no").
#include "verbs.h"

#include "stationlink/sync_link.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

static int run(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto uso = [&] {
        err << "uso: orvtool tumbas CARPETA LOG ORDEN...\n"
               "  órdenes: anotar CLAVE | quitar CLAVE | importar FICHERO FILTRO | hay CLAVE | propia "
               "CLAVE\n";
        return 2;
    };
    if (args.size() < 3)
        return uso();
    // Every order is checked before any runs, so a typing error changes
    // nothing.
    for (int i = 2; i < args.size();) {
        const QString &o = args[i];
        const int n = o == QLatin1String("importar") ? 2
                      : (o == QLatin1String("anotar") || o == QLatin1String("quitar") ||
                         o == QLatin1String("hay") || o == QLatin1String("propia"))
                          ? 1
                          : -1;
        if (n < 0 || i + n >= args.size())
            return uso();
        i += n + 1;
    }

    const QString carpeta = QDir(args[0]).absolutePath();
    if (!QDir().mkpath(carpeta)) {
        err << "No se puede crear la carpeta " << carpeta << "\n";
        return 1;
    }
    qputenv("ORV_HOME", QFile::encodeName(carpeta));

    TAnfitrionEnlaceNulo anfitrion;
    if (!args[1].trimmed().isEmpty())
        anfitrion.archivoLog = carpeta + QStringLiteral("/logs/") + args[1] + QStringLiteral(".lbk");
    TEnlaceSincro enlace(anfitrion);
    enlace.SincroInit();

    const auto siNo = [](bool v) { return v ? "si" : "no"; };
    for (int i = 2; i < args.size();) {
        const QString &o = args[i];
        if (o == QLatin1String("importar")) {
            enlace.ImportarTumbas(args[i + 1], args[i + 2]);
            i += 3;
            continue;
        }
        const QString &clave = args[i + 1];
        if (o == QLatin1String("anotar"))
            enlace.AnotarTumba(clave);
        else if (o == QLatin1String("quitar"))
            enlace.QuitarTumba(clave);
        else if (o == QLatin1String("hay"))
            out << siNo(enlace.HayTumba(clave)) << "\n";
        else
            out << siNo(enlace.TumbaPropia(clave)) << "\n";
        i += 2;
    }
    return 0;
}

static const OrvVerb
    reg("tumbas", "CARPETA LOG ORDEN... (anotar|quitar CLAVE, importar FICHERO FILTRO, hay|propia CLAVE)",
        run);
