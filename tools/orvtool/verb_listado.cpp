// orvtool listado LIBRO.lbk SALIDA.pdf INDICATIVO NOMBRE: the printed log
// listing of a contact file, as the menu command "Imprimir Log" builds it
// for a log book with that callsign and name: lista.rtf in the program
// folder, the pages into SALIDA.pdf; prints the listing's lines and then
// "paginas: n".
#include "verbs.h"

#include "logbooks/views/log_listing.h"
#include "logcore/log_save.h"

#include <QDateTime>
#include <QPrinter>
#include <QTextDocument>

#include <cstdio>

static int run(const QStringList &args)
{
    if (args.size() != 4 || args.at(0).trimmed().isEmpty() || args.at(1).trimmed().isEmpty()) {
        std::fprintf(stderr, "uso: orvtool listado LIBRO.lbk SALIDA.pdf INDICATIVO NOMBRE\n");
        return 2;
    }
    TStringGrid log(0, 0);
    try {
        LoadStringGrid(log, args.at(0), false);
    } catch (const LogFileError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const QStringList lineas =
        LineasListado(log, args.at(2), args.at(3), MomentoListado(QDateTime::currentDateTime()));
    QTextDocument doc;
    ComponerListado(doc, lineas);
    QString error;
    if (!GuardarListaRtf(lineas, &error))
        std::fprintf(stderr, "No se pudo guardar lista.rtf: %s\n", qPrintable(error));

    QPrinter printer(QPrinter::HighResolution);
    PrepararImpresoraListado(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(args.at(1));
    const int paginas = PintarListado(doc, printer);
    if (paginas == 0) {
        std::fprintf(stderr, "No se pudo escribir %s\n", qPrintable(args.at(1)));
        return 1;
    }
    for (const QString &l : lineas)
        std::printf("%s\n", qPrintable(l));
    std::printf("paginas: %d\n", paginas);
    return 0;
}

static const OrvVerb reg("listado", "LIBRO.lbk SALIDA.pdf INDICATIVO NOMBRE", run, true);
