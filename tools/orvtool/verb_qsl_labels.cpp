// orvtool qsl-labels COLA.cie MODELO SALIDA.pdf [--inicio N] [--indicativo CALL] [--mensaje TEXTO]:
// reads a label queue file, groups its marked contacts as "Preprocesar
// Cola" does with label model MODELO (0-14), makes the label sheets from
// start position N and prints them to a PDF on the model's paper, one page
// per sheet. Prints "G etiquetas en P páginas".
#include "qsl_verb_support.h"
#include "verbs.h"

#include "qslprint/label_models.h"
#include "qslprint/label_queue_window.h"
#include "qslprint/label_sheet_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QSpinBox>

#include <cstdio>

namespace
{

// Turns a label queue file into PDF sheets by driving two of the program's window classes from
// code. run checks the options, the model and the start position, loads the queue into TForm28,
// sets its controls and groups the contacts; TForm29 then takes that queue, generates the sheets
// and prints them. Malformed options show the usage and return 2, while other failures give their
// own message through Falla.
int Uso()
{
    std::fprintf(stderr,
                 "uso: orvtool qsl-labels COLA.cie MODELO SALIDA.pdf [--inicio N] [--indicativo CALL] "
                 "[--mensaje TEXTO]\n");
    return 2;
}

using qslverb::Falla;

int run(const QStringList &args)
{
    if (args.size() < 3)
        return Uso();
    int inicio = 1;
    QString indicativo, mensaje;
    // Tells an empty message from none: --mensaje "" clears Edit1, while leaving the option out
    // keeps the text the window already has.
    bool conMensaje = false;
    // Options are name and value pairs. With four arguments, i = 3 has no value at 4, so the usage
    // is shown.
    for (int i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return Uso();
        const QString &opcion = args.at(i);
        const QString &valor = args.at(i + 1);
        if (opcion == QLatin1String("--inicio")) {
            bool ok = false;
            inicio = valor.toInt(&ok);
            if (!ok)
                return Uso();
        } else if (opcion == QLatin1String("--indicativo")) {
            indicativo = valor.trimmed().toUpper();
        } else if (opcion == QLatin1String("--mensaje")) {
            mensaje = valor;
            conMensaje = true;
        } else {
            return Uso();
        }
    }
    bool ok = false;
    const int modelo = args.at(1).toInt(&ok);
    if (!ok || modelo < 0 || modelo >= kModelosEtiqueta)
        return Falla(
            QStringLiteral("El modelo de etiqueta debe ser un número de 0 a %1.").arg(kModelosEtiqueta - 1));
    // The highest start position depends on the model, so inicio can be checked only once the
    // model is known to be in range.
    const int ultimo = ModeloEtiqueta(modelo).ultimoInicio;
    if (inicio < 1 || inicio > ultimo)
        return Falla(QStringLiteral("La posición de inicio %1 no existe en el modelo %2: va de 1 a %3.")
                         .arg(inicio)
                         .arg(modelo)
                         .arg(ultimo));

    TForm28 cola;
    QString error;
    if (!cola.LoadStringGrid(cola.StringGrid1, args.at(0), &error))
        return Falla(error);
    cola.ComboBox1->setCurrentIndex(modelo);
    cola.ComboBox1Change();
    cola.SpinEdit1->setValue(inicio);
    // Set without a condition, unlike the message: with no --indicativo the field becomes empty.
    cola.Edit2->setText(indicativo);
    if (conMensaje)
        cola.Edit1->setText(mensaje);
    // Takes no arguments and works from the window's state, so the queue and the controls must be
    // set before it.
    cola.PreprocesarCola();

    TForm29 documento;
    // documento is given a pointer to cola, which is declared first and therefore outlives it.
    documento.UsarCola(&cola);
    if (!documento.Generar(&error))
        return Falla(error);
    QPrinter impresora(QPrinter::HighResolution);
    impresora.setOutputFormat(QPrinter::PdfFormat);
    impresora.setOutputFileName(args.at(2));
    // The paper must be set for the model before ImprimirEn draws on the printer.
    PrepararImpresoraEtiquetas(impresora, modelo);
    if (!documento.ImprimirEn(impresora, &error))
        return Falla(error);
    std::printf("%s\n", qPrintable(QStringLiteral("%1 etiquetas en %2 páginas")
                                       .arg(documento.Documento().etiquetas.size())
                                       .arg(documento.Documento().paginas)));
    return 0;
}

} // namespace

static const OrvVerb reg("qsl-labels",
                         "COLA.cie MODELO SALIDA.pdf [--inicio N] [--indicativo CALL] [--mensaje TEXTO]", run,
                         true);
