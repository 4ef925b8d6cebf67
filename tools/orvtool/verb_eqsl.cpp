// orvtool eqsl-upload LIBRO.lbk NUMERAL [COMENTARIO] | eqsl-inbox DESDE
// HASTA entrada|salida|confirmadas | eqsl-confirm LIBRO.lbk DESDE HASTA:
// the eQSL upload of one contact and the eQSL panel's download and marking,
// with the settings and the stored password the program uses. Without a
// COMENTARIO the card carries the row menu's message. A book that changes
// is saved the way the program saves it. Exit 0 on success, 1 on failure.
#include "tool_eqsl_host.h"
#include "verbs.h"

#include "services/eqsl/eqsl_upload.h"

namespace
{

using namespace eqslverb;

int Subir(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3)
        return Uso("eqsl-upload LIBRO.lbk NUMERAL [COMENTARIO]");
    ToolEqslHost host;
    QString error;
    if (!host.Cargar(args[0], &error))
        return Falla(error);
    const int fila = host.FilaDeNumeral(args[1]);
    if (fila < 0)
        return Falla(QStringLiteral("No hay ningún QSO con el numeral %1.").arg(args[1]));
    const auto envio = PrepararEnvioEQSL(fila, args.value(2));
    if (envio) {
        QString respuesta;
        TEnvioGETThread::Execute(*envio, respuesta, error);
        ResultadoEnvioQSL(*envio, respuesta, error);
    }
    const QString estado = host.paneles[3];
    Linea(estado);
    return estado.startsWith(QLatin1String("eQSL: enviado")) || estado == QLatin1String("eQSL: duplicado")
               ? 0
               : 1;
}

int Bandeja(const QStringList &args)
{
    static const QStringList kBuzones = {QStringLiteral("entrada"), QStringLiteral("salida"),
                                         QStringLiteral("confirmadas")};
    if (args.size() != 3 || !kBuzones.contains(args[2]))
        return Uso("eqsl-inbox DESDE HASTA entrada|salida|confirmadas");
    const QDate desde = Fecha(args[0]), hasta = Fecha(args[1]);
    if (!desde.isValid() || !hasta.isValid())
        return Falla(QStringLiteral("Las fechas se escriben aaaa-mm-dd."));
    TStringGrid lista(kColumnasTarjeta, 1);
    QString mensaje;
    const int r = DescargarBuzon(desde, hasta, int(kBuzones.indexOf(args[2])), nullptr, lista, mensaje);
    if (r == 1)
        return Falla(mensaje);
    if (r == 2) {
        QTextStream(stderr) << mensaje << "\n";
        return 0;
    }
    ImprimirTarjetas(lista);
    return 0;
}

int Confirmar(const QStringList &args)
{
    if (args.size() != 3)
        return Uso("eqsl-confirm LIBRO.lbk DESDE HASTA");
    const QDate desde = Fecha(args[1]), hasta = Fecha(args[2]);
    if (!desde.isValid() || !hasta.isValid())
        return Falla(QStringLiteral("Las fechas se escriben aaaa-mm-dd."));
    ToolEqslHost host;
    QString error;
    if (!host.Cargar(args[0], &error))
        return Falla(error);
    TStringGrid lista(kColumnasTarjeta, 1);
    QString mensaje;
    const int r = DescargarBuzon(desde, hasta, kBuzonConfirmadas, &host.grid, lista, mensaje);
    if (r == 1)
        return Falla(mensaje);
    const QList<int> nuevas = MarcarTodasRecibidasEQSL(host.grid, lista);
    if (!nuevas.isEmpty() && !host.GuardarLog(&error))
        return Falla(error);
    Linea(MensajeMarcadas(int(nuevas.size())));
    return 0;
}

} // namespace

static const OrvVerb regSubir("eqsl-upload", "LIBRO.lbk NUMERAL [COMENTARIO]", Subir);
static const OrvVerb regBandeja("eqsl-inbox", "DESDE HASTA entrada|salida|confirmadas", Bandeja);
static const OrvVerb regConfirmar("eqsl-confirm", "LIBRO.lbk DESDE HASTA", Confirmar);
