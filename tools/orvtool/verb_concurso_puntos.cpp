// orvtool concurso-puntos LIBRO.lbh: the contest score of a log book as the
// main window shows it after opening it. The header is read as the main
// window's open reads it (a contest only when it is complete; its band list
// or the 21 standard bands), the contact file beside it is loaded and the
// score is recounted over the whole log. Four lines: "B|" and row 0 of the
// score table, columns 1 to 8, joined by "|"; the same with "P|" for the
// points row and "M|" for the multipliers row; then the caption
// "PUNTOS: ...". A log book that is not a contest: "no es un concurso" on
// stderr, exit 1.
#include "tool_contest.h"
#include "verbs.h"

#include "logbooks/log_book_host.h"
#include "logbooks/log_paths.h"
#include "logcore/log_save.h"

#include <cstdio>

static int run(const QStringList &args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "uso: orvtool concurso-puntos LIBRO.lbh\n");
        return 2;
    }
    QStringList lineas;
    QString error;
    AjustesCabecera a;
    if (!LeerCabecera(args[0], &lineas, &error) ||
        !InterpretarCabecera(lineas, CuentaOperadores::Tolerante, &a, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    if (!a.esConcurso) {
        std::fprintf(stderr, "no es un concurso\n");
        return 1;
    }
    TStringGrid log(0, 0);
    try {
        LoadStringGrid(log, RutaContactosDe(args[0]), false);
    } catch (const LogFileError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }

    TablaPuntos tabla;
    const ResultadoConcurso r = PuntuarConcurso(lineas, a, log, &tabla);

    for (int fila = 0; fila < 3; ++fila) {
        QStringList celdas{tabla.at(0, fila)};
        for (int c = 1; c <= 8; ++c)
            celdas << tabla.at(c, fila);
        std::printf("%s\n", celdas.join(QLatin1Char('|')).toUtf8().constData());
    }
    std::printf("%s\n", r.texto.toUtf8().constData());
    return 0;
}

static const OrvVerb reg("concurso-puntos", "LIBRO.lbh", run);
