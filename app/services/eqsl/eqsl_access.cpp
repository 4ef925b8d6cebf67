/*
 * Reads and writes the access data and addresses of both services. Guardado and Guardar do the
 * work for either one, with the key names passed in. AccesoEQSL and AccesoMyeQSL choose the
 * source: the boxes while the window's global pointer is set, otherwise the stored values.
 */
#include "services/eqsl/eqsl_access.h"

#include "platform/credentials.h"
#include "platform/settings_store.h"
#include "services/eqsl/eqsl_windows.h"
#include "services/eqsl/myeqsl_windows.h"

#include <QLineEdit>

const char *const kComentarioEQSLPorDefecto = "Thank You for this nice QSO, 73";
const char *const kComentarioMyeQSLPorDefecto = "Thank you for this QSO. 73";

namespace
{

QString SinBarraFinal(QString s)
{
    // Trimming comes first, or a space after the slash would hide it: "host// " gives "host".
    // Callers append paths that begin with "/".
    s = s.trimmed();
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

TAccesoServicio Guardado(const char *usuario, const char *clave, const char *comentario, const char *defecto)
{
    const QString ini = RutaConfig();
    TAccesoServicio a;
    a.usuario = leekey(ini, QLatin1String(usuario));
    // This has to run before the read below, or a password still in config.ini would not be found
    // in the store.
    orv::MigrarSecretoDeConfig(QLatin1String(clave));
    a.clave = orv::LeeSecreto(QLatin1String(clave));
    a.comentario = leekey(ini, QLatin1String(comentario));
    // An emptied comment looks the same as one never set, so the default comes back at the next
    // read.
    if (a.comentario.isEmpty())
        a.comentario = QString::fromUtf8(defecto);
    return a;
}

bool Guardar(const TAccesoServicio &a, const char *usuario, const char *clave, const char *comentario)
{
    const bool ajustes =
        grabakeys({{QLatin1String(usuario), a.usuario}, {QLatin1String(comentario), a.comentario}});
    // The password call stands on the left so that it runs even when the settings failed. On
    // false, one of the two parts may still have been written.
    return orv::GrabaSecreto(QLatin1String(clave), a.clave) && ajustes;
}

} // namespace

QString EQSLUrl()
{
    const QString url = SinBarraFinal(leekey(RutaConfig(), QStringLiteral("eQSLURL")));
    return url.isEmpty() ? QStringLiteral("https://www.eqsl.cc") : url;
}

QString MyeQSLUrl()
{
    return SinBarraFinal(leekey(RutaConfig(), QStringLiteral("MyeQSLWeb")));
}

QString MensajeMyeQSLNoConfigurado()
{
    return QStringLiteral("La web de MyeQSL no está configurada.");
}

QString CodigoClienteMyeQSL()
{
    const QString codigo = leekey(RutaConfig(), QStringLiteral("MyeQSLCodigo")).trimmed();
    return codigo.isEmpty() ? QStringLiteral("orvd") : codigo;
}

TAccesoServicio AccesoEQSLGuardado()
{
    return Guardado("eQSLUser", "eQSLPass", "eQSLComment", kComentarioEQSLPorDefecto);
}

bool GuardarAccesoEQSL(const TAccesoServicio &acceso)
{
    return Guardar(acceso, "eQSLUser", "eQSLPass", "eQSLComment");
}

TAccesoServicio AccesoMyeQSLGuardado()
{
    return Guardado("MyeQSLUser", "MyeQSLPass", "MyeQSLComment", kComentarioMyeQSLPorDefecto);
}

bool GuardarAccesoMyeQSL(const TAccesoServicio &acceso)
{
    return Guardar(acceso, "MyeQSLUser", "MyeQSLPass", "MyeQSLComment");
}

TAccesoServicio AccesoEQSL()
{
    if (!Form25)
        return AccesoEQSLGuardado();
    // The values follow the field order of TAccesoServicio. An empty comment box stays empty here,
    // without the default.
    return {Form25->Edit1->text(), Form25->Edit2->text(), Form25->Edit3->text()};
}

TAccesoServicio AccesoMyeQSL()
{
    if (!Form30)
        return AccesoMyeQSLGuardado();
    return {Form30->Edit1->text(), Form30->Edit2->text(), Form30->Edit3->text()};
}
