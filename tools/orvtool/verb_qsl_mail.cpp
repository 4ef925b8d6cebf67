// orvtool qsl-mail CONTACTOS.lbk FILA [DISENO.prt]: sends the e-mail
// confirmation of log row FILA (1 = first contact) with the program
// folder's mail settings and the card drawn with the layout file (the
// program folder's "kartelo.prt" when none is given), marks the row as QSL
// sent by e-mail and saves the contact file. Prints "Enviado a " and the
// address, or the Spanish error with exit status 1.
#include "qsl_verb_support.h"
#include "tool_book_hold.h"
#include "verbs.h"

#include "logcore/log_save.h"
#include "qslprint/card_layout.h"
#include "qslprint/card_preview.h"
#include "qslprint/mail_confirm.h"
#include "qslprint/qsl_host.h"

#include <cstdio>

namespace
{

using qslverb::Falla;

int Enviar(const QStringList &args, TStringGrid &rejilla, int fila, TDisenoTarjeta &diseno)
{
    TForm45 vista;
    vista.UsarDiseno(&diseno);
    TConfirmacionCorreo c = PrepararConfirmacion(&rejilla, fila, LeerAjustesCorreo());
    if (!c.error.isEmpty())
        return Falla(c.error);
    CompletarConfirmacion(c, vista.JpegCorreo(), WebPie());
    const QString error = EnviarSmtp(c.envio);
    if (!error.isEmpty())
        return Falla(QStringLiteral("Error enviando correo: ") + error);
    if (MarcarConfirmacion(rejilla, c.fila) < 0)
        return Falla(QStringLiteral("Enviado a ") + c.direccion +
                     QStringLiteral(", pero el QSO ya no está en el log: no se ha marcado."));
    try {
        SaveStringGrid(rejilla, args.at(0));
    } catch (const LogFileError &e) {
        return Falla(QStringLiteral("Enviado a ") + c.direccion +
                     QStringLiteral(", pero el log no se ha guardado: ") + e.message());
    }
    std::printf("Enviado a %s\n", qPrintable(c.direccion));
    return 0;
}

int run(const QStringList &args)
{
    bool ok = false;
    const int fila = args.value(1).toInt(&ok);
    if (args.size() < 2 || args.size() > 3 || !ok) {
        std::fprintf(stderr, "uso: orvtool qsl-mail CONTACTOS.lbk FILA [DISENO.prt]\n");
        return 2;
    }
    TDisenoTarjeta diseno;
    ErrorLecturaDiseno error;
    const bool leido = args.size() == 3 ? LeerDisenoDeArchivo(diseno, args.at(2), true, &error)
                                        : LeerDisenoTarjeta(diseno, &error);
    if (!leido && (args.size() == 3 || !error.falta))
        return Falla(error.texto);

    const auto retencion = RetenerLibroParaVerbo(args.at(0));
    if (!retencion)
        return 1;
    TStringGrid rejilla(0, 0);
    QString errorLibro;
    if (!qslverb::CargarContacto(rejilla, args.at(0), fila, &errorLibro))
        return Falla(errorLibro);

    TQslHostRejilla host(&rejilla);
    SetQslHost(&host);
    const int rc = Enviar(args, rejilla, fila, diseno);
    SetQslHost(nullptr);
    return rc;
}

} // namespace

static const OrvVerb reg("qsl-mail", "CONTACTOS.lbk FILA [DISENO.prt]", run, true);
