// orvtool qsl-card DISENO.prt CONTACTOS.lbk FILA (--jpeg | --tarjeta | --pdf) SALIDA:
// makes the QSL card of log row FILA (1 = first contact) with a layout
// file: --jpeg as "Guardar QSL Digital" (the card area, JPEG quality 90),
// --tarjeta as the e-mailed picture (140 x 90 mm at 300 dpi, quality 85),
// --pdf as "Imprimir" to a PDF printer (10 x 15 cm landscape, no margins).
// Prints the picture's or the page's size.
#include "qsl_verb_support.h"
#include "verbs.h"

#include "logcore/log_save.h"
#include "platform/atomic_file.h"
#include "qslprint/card_layout.h"
#include "qslprint/card_preview.h"
#include "qslprint/qsl_host.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <cstdio>

namespace
{

int Uso()
{
    std::fprintf(stderr,
                 "uso: orvtool qsl-card DISENO.prt CONTACTOS.lbk FILA (--jpeg | --tarjeta | --pdf) SALIDA\n");
    return 2;
}

using qslverb::Falla;

int run(const QStringList &args)
{
    if (args.size() != 5)
        return Uso();
    const QString modo = args.at(3);
    if (modo != QLatin1String("--jpeg") && modo != QLatin1String("--tarjeta") &&
        modo != QLatin1String("--pdf"))
        return Uso();
    bool ok = false;
    const int fila = args.at(2).toInt(&ok);
    if (!ok)
        return Uso();

    TDisenoTarjeta diseno;
    ErrorLecturaDiseno error;
    if (!LeerDisenoDeArchivo(diseno, args.at(0), true, &error))
        return Falla(error.texto);
    TStringGrid rejilla(0, 0);
    QString errorLibro;
    if (!qslverb::CargarContacto(rejilla, args.at(1), fila, &errorLibro))
        return Falla(errorLibro);

    TQslHostRejilla host(&rejilla);
    SetQslHost(&host);
    TForm45 vista;
    vista.UsarDiseno(&diseno);
    const QString errorImagen = vista.PasarDiseno(false);
    if (!errorImagen.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(errorImagen));

    const QString salida = args.at(4);
    QString motivo;
    int rc = 0;
    if (modo == QLatin1String("--jpeg")) {
        const QSize t = vista.TamanoTarjeta();
        if (vista.GuardarQslDigital(salida, &motivo))
            std::printf("imagen: %d x %d\n", t.width(), t.height());
        else
            rc = Falla(motivo);
    } else if (modo == QLatin1String("--tarjeta")) {
        QSize t;
        const QByteArray jpeg = vista.JpegCorreo(&t);
        if (orv::WriteFileAtomic(salida, jpeg, &motivo))
            std::printf("imagen: %d x %d\n", t.width(), t.height());
        else
            rc = Falla(QStringLiteral("No se ha podido escribir \"") + salida + QStringLiteral("\": ") +
                       motivo);
    } else {
        QPrinter impresora(QPrinter::HighResolution);
        impresora.setOutputFormat(QPrinter::PdfFormat);
        impresora.setOutputFileName(salida);
        impresora.setPageLayout(QPageLayout(QPageSize(QSizeF(100, 150), QPageSize::Millimeter),
                                            QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
        vista.MostrarImagen(false);
        if (vista.ImprimirEn(impresora, &motivo)) {
            const QSizeF mm = impresora.pageLayout().fullRect(QPageLayout::Millimeter).size();
            std::printf("pagina: %g x %g mm\n", mm.width(), mm.height());
        } else {
            rc = Falla(motivo);
        }
    }
    SetQslHost(nullptr);
    return rc;
}

} // namespace

static const OrvVerb reg("qsl-card", "DISENO.prt CONTACTOS.lbk FILA (--jpeg | --tarjeta | --pdf) SALIDA", run,
                         true);
