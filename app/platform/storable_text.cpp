#include "platform/storable_text.h"

#include "platform/text_codec.h"

namespace orv
{

QString CaracteresNoGuardables(const QString &campo, const QString &texto, const QString &destino)
{
    const QStringList perdidos = Cp1252Unencodable(texto);
    if (perdidos.isEmpty())
        return {};
    return QStringLiteral("El campo %1 tiene caracteres que %2 no puede guardar: %3")
        .arg(campo, destino, perdidos.join(QLatin1Char(' ')));
}

} // namespace orv
