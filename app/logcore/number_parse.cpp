/*
 * Turns number texts into doubles and doubles back into text. The three readers first strip or
 * replace characters, each with its own tolerance, and then leave the decision to
 * ParsePlainNumber, which accepts the whole text or nothing; CleanDecimalText checks the
 * characters itself and returns text. The functions keep no state, and neither std::from_chars nor
 * QString::number looks at the locale, so "." stays the decimal separator.
 */
#include "logcore/number_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace
{

// Blanks and invisible spaces that pasted numbers carry.
bool IsStraySpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x00A0 || u == 0x202F || u == 0x2007 || u == 0x2009 || u == u'\t' || u == u'\r' ||
           u == u'\n' || u == u' ';
}

QString CleanNumberText(const QString &texto, bool minusSign)
{
    const QString t = texto.trimmed();
    QString out;
    out.reserve(t.size());
    for (const QChar c : t) {
        if (IsStraySpace(c))
            continue;
        if (c == QLatin1Char(','))
            out += QLatin1Char('.');
        else if (minusSign && c.unicode() == 0x2212)
            out += QLatin1Char('-');
        else
            out += c;
    }
    return out;
}

// Optional sign, digits with at most one ".", at least one digit, optional
// exponent. Nothing else: no blanks, no "inf" or "nan", no hex.
bool ParsePlainNumber(const QString &s, double &value)
{
    const qsizetype n = s.size();
    if (n == 0 || n > 400)
        return false;
    std::string ascii;
    ascii.reserve(size_t(n));
    qsizetype i = 0;
    bool negative = false;
    // The sign is kept apart because std::from_chars takes no leading "+".
    if (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-')) {
        negative = s[0] == QLatin1Char('-');
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            ++digits;
            ascii += char(c);
        } else if (c == u'.' && !point) {
            point = true;
            ascii += '.';
        } else {
            break;
        }
    }
    // Counting digits lets "5." and ".5" through but refuses a lone "." and a bare sign.
    if (digits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ascii += 'e';
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ascii += char(s[i++].unicode());
        int expDigits = 0;
        for (; i < n && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i, ++expDigits)
            ascii += char(s[i].unicode());
        if (expDigits == 0)
            return false;
    }
    // Anything left over refuses the text, such as the second point of "1.2.3".
    if (i != n)
        return false;
    double v = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // Overflow, as in "1e999", comes back as an error code, and value stays untouched as on the
    // other failures.
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
    return true;
}

} // namespace

double ParseLooseFloatDef(const QString &texto, double defecto)
{
    QString s = CleanNumberText(texto, true);
    if (s.isEmpty())
        return defecto;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s.remove(0, 1);
    }
    double v = 0;
    if (!ParsePlainNumber(s, v))
        return defecto;
    return negative ? -v : v;
}

QString CleanDecimalText(const QString &texto)
{
    const QString s = CleanNumberText(texto, false);
    int digits = 0;
    int points = 0;
    for (const QChar c : s) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else
            return QString();
    }
    // With blanks gone and "," read as ".", "1 234,5" gives "1234.5", while "1,234.5" has two
    // points and gives the empty text.
    if (digits == 0 || points > 1 || s.startsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char('.')))
        return QString();
    return s;
}

bool IsDecimalText(const QString &texto)
{
    return !CleanDecimalText(texto).isEmpty();
}

bool TryParseLooseFloat(const QString &texto, double &value)
{
    // Unlike with StrictParseFloat, a failure leaves 0 in value and not the caller's earlier
    // number.
    value = 0;
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return false;
    QString s;
    s.reserve(t.size());
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        // Fewer characters are dropped than in CleanNumberText: a figure or thin space inside the
        // text makes the reading fail.
        if (u == 0x00A0 || u == 0x202F || u == u' ' || u == u'\t')
            continue;
        s += (u == u',') ? QLatin1Char('.') : c;
    }
    double v = 0;
    if (!ParsePlainNumber(s, v))
        return false;
    value = v;
    return true;
}

bool StrictParseFloat(const QString &texto, double &value)
{
    double v = 0;
    if (!ParsePlainNumber(texto.trimmed(), v))
        return false;
    value = v;
    return true;
}

double RoundHalfEven(double x)
{
    // The default floating-point rounding mode rounds halves to even.
    return std::nearbyint(x);
}

QString FormatGeneral(double x)
{
    // Also turns -0.0 into "0", since it compares equal to 0.
    if (x == 0 || !std::isfinite(x))
        return QStringLiteral("0");
    return QString::number(x, 'g', 15);
}

QString CoordText(double x)
{
    if (!std::isfinite(x) || x == 0)
        return QStringLiteral("0.000");
    const double mag = std::fabs(x);
    // 1234.56 has four whole digits, so 5 - 4 leaves one decimal and "1234.6" is padded to
    // "1234.600"; 12345.6 has five, so "12346" gets its point and all three zeros below.
    const int intDigits = mag >= 1 ? int(std::floor(std::log10(mag))) + 1 : 0;
    const int decimals = std::clamp(5 - intDigits, 0, 3);
    QString s = QString::number(x, 'f', decimals);
    if (decimals == 0)
        s += QLatin1Char('.');
    for (int d = decimals; d < 3; ++d)
        s += QLatin1Char('0');
    // A small negative such as -0.0004 rounds to a signed zero, which is shown without its sign.
    if (s == QLatin1String("-0.000"))
        s = QStringLiteral("0.000");
    return s;
}

bool EsSoloDigitos(const QString &texto)
{
    if (texto.isEmpty())
        return false;
    for (QChar c : texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
