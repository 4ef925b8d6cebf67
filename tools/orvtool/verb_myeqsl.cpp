// orvtool myeqsl-upload LIBRO.lbk NUMERAL COMENTARIO | myeqsl-list
// entrada|salida: MyeQSL as the program uses it, logged in with the stored
// user name and password. An accepted card marks the contact and the book
// is saved. Exit 0 on success, 1 on failure.
#include "tool_eqsl_host.h"
#include "verbs.h"

#include "services/eqsl/eqsl_upload.h"

namespace
{

using namespace eqslverb;

// Uploads one card or lists the received or sent ones, logging in with EntrarMyeQSL before either
// request and stopping if that fails. The upload finds the contact in the loaded book, builds the
// request, sends it and hands the reply to ResultadoEnvioQSL, whose outcome is read back from the
// host. The listing parses the reply into a grid and prints it only when the parser reports it as
// read.
int Subir(const QStringList &args)
{
    if (args.size() != 3)
        return Uso("myeqsl-upload LIBRO.lbk NUMERAL COMENTARIO");
    ToolEqslHost host;
    QString error;
    if (!host.Cargar(args[0], &error))
        return Falla(error);
    // Looked up before the login, so an unknown number ends the verb without contacting the
    // service.
    const int fila = host.FilaDeNumeral(args[1]);
    if (fila < 0)
        return Falla(QStringLiteral("No hay ningún QSO con el numeral %1.").arg(args[1]));
    if (!EntrarMyeQSL(error))
        return Falla(error);
    const auto envio = PrepararEnvioMyeQSL(fila, args[2]);
    if (!envio)
        return Falla(MensajeMyeQSLNoConfigurado());
    QString respuesta;
    // Execute is called directly, so the reply is complete on return. Its error is not tested here
    // but passed on with the reply.
    TEnvioGETThread::Execute(*envio, respuesta, error);
    ResultadoEnvioQSL(*envio, respuesta, error);
    if (host.myeqslEnviada) {
        Linea(QStringLiteral("MyeQSL Enviada"));
        return 0;
    }
    // Panel 3 of the host holds the reason when there is one; the general text covers an empty
    // panel.
    return Falla(host.paneles[3].isEmpty() ? QStringLiteral("MyeQSL no ha aceptado la QSL.")
                                           : host.paneles[3]);
}

int Listar(const QStringList &args)
{
    if (args.size() != 1 || (args[0] != QLatin1String("entrada") && args[0] != QLatin1String("salida")))
        return Uso("myeqsl-list entrada|salida");
    // Other words were refused above, so false means "salida".
    const bool entrada = args[0] == QLatin1String("entrada");
    QString error;
    if (!EntrarMyeQSL(error))
        return Falla(error);
    const TAccesoServicio acceso = AccesoMyeQSLGuardado();
    const HttpsRespuesta r =
        HttpsGet(UrlListaMyeQSL(MyeQSLUrl(), acceso.usuario, TokenMyeQSL, entrada, CodigoClienteMyeQSL()),
                 OpcionesMyeQSL(10000));
    if (!r.Correcta())
        return Falla(QStringLiteral("Error recibiendo desde MyeQSL, pruebe más tarde..."));
    TStringGrid lista(kColumnasTarjeta, 1);
    switch (LeerListaMyeQSL(TextoDeRespuesta(r.cuerpo), entrada, lista)) {
    case ListaMyeQSL::SesionInvalida:
        return Falla(QStringLiteral("MyeQSL no reconoce la sesión."));
    case ListaMyeQSL::Malformada:
        return Falla(QStringLiteral("Error recibiendo desde MyeQSL, pruebe más tarde..."));
    case ListaMyeQSL::Leida:
        break;
    }
    ImprimirTarjetas(lista);
    return 0;
}

} // namespace

static const OrvVerb regSubir("myeqsl-upload", "LIBRO.lbk NUMERAL COMENTARIO", Subir);
static const OrvVerb regListar("myeqsl-list", "entrada|salida", Listar);
