// orvtool lbh FILE: what a log-book header says, as the program reads it
// (an old header is shown upgraded, as the log-book window opens it; the
// file is not written).
#include "verbs.h"

#include "logbooks/log_header.h"

#include <QFileInfo>
#include <QTextStream>

// Reads the header lines, brings a short list up to the current length in memory, then parses that
// same list into the settings it prints. The upgrade has to come before the parse, which works on
// whatever ActualizarCabecera left in the list. A wrong argument count returns 2; a failed read or
// parse prints its error and returns 1.
static int run(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "uso: orvtool lbh FICHERO.lbh\n";
        return 2;
    }
    QStringList lines;
    QString error;
    if (!LeerCabecera(args[0], &lines, &error)) {
        err << error << "\n";
        return 1;
    }
    // Counted before the upgrade, so an old file shows its own number of lines.
    out << "lineas: " << lines.size() << "\n";
    if (lines.size() < kLineasCabeceraActual) {
        out << "cabecera antigua: se actualiza en memoria al abrirla\n";
        ActualizarCabecera(lines, QFileInfo(args[0]).completeBaseName(), false);
    }
    AjustesCabecera a;
    if (!InterpretarCabecera(lines, CuentaOperadores::Estricta, &a, &error)) {
        err << error << "\n";
        return 1;
    }
    const ValoresConcurso &v = a.valores;
    // value() yields an empty string when the selected index is outside the band list, so such a
    // header still prints.
    out << "nombre: " << a.nombre << "\n"
        << "dme: " << a.dme << "\n"
        << "indicativo: " << a.indicativo << "\n"
        << "operadores: " << a.operadores.join(QStringLiteral(", ")) << "\n"
        << "concurso: " << a.concurso << (a.esConcurso ? " (completo)" : "") << "\n"
        << "intercambio: " << a.intercambio << "\n"
        << "puntos EA/DX: " << v.puntosEa << "/" << v.puntosDx << "  multip. DX/matricula: " << v.multiDx
        << "/" << v.multiMatricula << "\n"
        << "bandas: " << a.bandas.join(QStringLiteral(" ")) << "  (seleccionada "
        << a.bandas.value(a.bandaSeleccionada) << ")\n"
        << "factor: " << TextoFactor(a.fc) << "\n";
    return 0;
}

static const OrvVerb reg("lbh", "FICHERO.lbh", run);
