/*
 * Tests the characters and length of a callsign and returns the first objection as text, or an
 * empty string when there is none. MotivoIndicativoNoValido does the testing;
 * MotivoIndicativoParaAnotar puts a check for an empty callsign before it. IndicativoEstacion runs
 * the stored station callsign through the same test after cleaning it, and logs the reason when it
 * fails.
 */
#include "logcore/callsign_check.h"

#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"

namespace
{

bool EsControl(char16_t c)
{
    // DEL and the range 0x80 to 0x9F count as well as the codes below 0x20.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

QString Codigo(char16_t c)
{
    // Padded to four hex digits, so 0x1F becomes U+001F.
    return QStringLiteral("U+") + QStringLiteral("%1").arg(int(c), 4, 16, QLatin1Char('0')).toUpper();
}

// The callsign as it may be shown: control characters as their code.
QString Visible(const QString &s)
{
    QString out;
    for (const QChar ch : s) {
        if (EsControl(ch.unicode()))
            out += QLatin1Char('[') + Codigo(ch.unicode()) + QLatin1Char(']');
        else
            out += ch;
    }
    return out;
}

// The text without its control characters (a damaged file's NUL bytes).
QString SinCaracteresDeControl(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    for (const QChar ch : texto)
        if (!EsControl(ch.unicode()))
            out += ch;
    return out;
}

} // namespace

QString MotivoIndicativoNoValido(const QString &indicativo)
{
    const QString call = indicativo.trimmed();
    for (const QChar ch : call) {
        const char16_t c = ch.unicode();
        // This test comes before isSpace, so a tab inside the callsign is reported by its code and
        // not as a blank.
        if (EsControl(c))
            return QStringLiteral("el indicativo %1 tiene un carácter de control (%2), que no puede ir en "
                                  "un indicativo")
                .arg(Visible(call), Codigo(c));
        if (c == u'|' || c == u'<' || c == u'>')
            return QStringLiteral("el indicativo %1 tiene el carácter «%2», que no puede ir en un indicativo")
                .arg(call, QString(ch));
        if (ch.isSpace())
            return QStringLiteral(
                       "el indicativo %1 tiene un espacio en medio, que no puede ir en un indicativo")
                .arg(call);
        // Beyond ASCII only letters and digits: a stray byte of a damaged
        // file reads as "…" or "€" in Windows-1252.
        if (c >= 0x80 && !ch.isLetterOrNumber())
            return QStringLiteral("el indicativo %1 tiene el carácter «%2», que no puede ir en un indicativo")
                .arg(call, orv::CharacterName(QString(ch)));
    }
    // The length is that of the trimmed text: 13 characters pass and 14 are refused. An empty text
    // reaches the end and gives no reason.
    if (call.size() > kMaxLongitudIndicativo)
        return QStringLiteral("el indicativo %1 tiene %2 caracteres; un indicativo tiene como mucho %3")
            .arg(call)
            .arg(call.size())
            .arg(kMaxLongitudIndicativo);
    return {};
}

QString MotivoIndicativoParaAnotar(const QString &indicativo)
{
    if (indicativo.trimmed().isEmpty())
        return QStringLiteral("el indicativo está vacío");
    return MotivoIndicativoNoValido(indicativo);
}

QString IndicativoEstacion()
{
    // Control characters go before the trim, so blanks that stood behind them at either end are
    // trimmed too.
    const QString call = SinCaracteresDeControl(leekey(QString(), QStringLiteral("Callsign"))).trimmed();
    // An empty callsign has no reason against it, so it is returned as it is and nothing is
    // logged.
    if (const QString motivo = MotivoIndicativoNoValido(call); !motivo.isEmpty()) {
        TrazaError(QStringLiteral("Información de la estación: ") + motivo + QStringLiteral("; no se usa"));
        return {};
    }
    return call;
}
