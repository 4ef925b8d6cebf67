/*
 * Supplies the program's fixed name, a version normalised from the build's macro, and club details
 * read from the configuration at each call.
 */
#include "logcore/app_info.h"

#include "platform/settings_store.h"

#include <QStringList>

QString NombreAplicacion()
{
    return QStringLiteral("Orv Desktop 64");
}

QString TextoVersion(const QString &version)
{
    const QStringList partes = version.trimmed().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (partes.isEmpty() || partes.size() > 4)
        return {};
    QStringList numeros;
    for (const QString &p : partes) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        if (!ok)
            return {};
        // Writing the parsed number back drops leading zeros: "02" becomes "2".
        numeros << QString::number(n);
    }
    while (numeros.size() < 4)
        numeros << QStringLiteral("0");
    return QLatin1Char(' ') + numeros.join(QLatin1Char('.'));
}

QString GetAppVersion()
{
#ifdef ORV_VERSION
    return TextoVersion(QStringLiteral(ORV_VERSION));
#else
    return {};
#endif
}

QString WebDelClub()
{
    // A value of blanks alone comes back empty, like one not configured.
    return leekey(RutaConfig(), QStringLiteral("ClubWeb")).trimmed();
}

QString CorreoDelClub()
{
    return leekey(RutaConfig(), QStringLiteral("ClubEmail")).trimmed();
}
