// orvtool cso-importar DEF.cso SALIDA.lbh INDICATIVO: the header the
// settings dialog creates for a contest log book right after "Importar
// Concurso" with DEF.cso: named after SALIDA's base name, callsign and one
// operator INDICATIVO, DME "0", the definition's rules, bands, modes and
// factor. Prints the definition's message (its tenth data line) when it has
// one. A file that is no contest definition prints the import's message and
// exits 1.
#include "verbs.h"

#include "logbooks/contest_definition.h"
#include "logbooks/log_header.h"

#include <QFileInfo>

#include <cstdio>

static int run(const QStringList &args)
{
    if (args.size() != 3 || args[2].trimmed().isEmpty()) {
        std::fprintf(stderr, "uso: orvtool cso-importar DEF.cso SALIDA.lbh INDICATIVO\n");
        return 2;
    }
    QStringList lineas;
    QString error;
    if (!LeerCso(args[0], &lineas, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    ConcursoImportado c;
    if (!InterpretarCso(lineas, &c)) {
        std::printf("El archivo no es compatible o esta corrupto...\n");
        return 1;
    }
    const QString indicativo = args[2];
    const DatosLibroNuevo d = DatosLibroDeConcurso(c, QFileInfo(args[1]).completeBaseName(),
                                                   QStringLiteral("0"), indicativo, {indicativo});
    if (!EscribirCabecera(args[1], ComponerCabecera(d), &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    if (!c.mensaje.isEmpty())
        std::printf("%s\n", c.mensaje.toUtf8().constData());
    return 0;
}

static const OrvVerb reg("cso-importar", "DEF.cso SALIDA.lbh INDICATIVO", run);
