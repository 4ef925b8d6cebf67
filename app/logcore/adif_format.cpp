#include "logcore/adif_format.h"

QString adif(const QString &tag, const QString &value)
{
    QString out;
    out.reserve(tag.size() + value.size() + 8);
    AppendAdif(out, tag, value);
    return out;
}

// The length is counted in UTF-16 units, which is one per character for
// everything a Windows-1252 or ASCII text can hold, so it always equals the
// number of bytes the 8-bit writers put out for the value.
void AppendAdif(QString &out, QStringView tag, QStringView value)
{
    out += QLatin1Char('<');
    out += tag;
    out += QLatin1Char(':');
    char digits[24];
    int n = 0;
    for (qsizetype v = value.size(); n == 0 || v > 0; v /= 10)
        digits[n++] = char('0' + v % 10);
    while (n > 0)
        out += QLatin1Char(digits[--n]);
    out += QLatin1Char('>');
    out += value;
    out += QLatin1Char(' ');
}

static bool IsFt2(const QString &modo)
{
    return modo.compare(QLatin1String("FT2"), Qt::CaseInsensitive) == 0;
}

QString ModoADIF(const QString &modo)
{
    return IsFt2(modo) ? QStringLiteral("MFSK") : modo;
}

QString SubmodoADIF(const QString &modo)
{
    return IsFt2(modo) ? QStringLiteral("FT2") : QString();
}

QString FormatAdifFreq(const QString &band, const QString &freq)
{
    static const struct {
        const char *band;
        int digits;
    } table[] = {{"160M", 1}, {"80M", 1}, {"60M", 1},   {"40M", 1},  {"30M", 2},   {"20M", 2},
                 {"17M", 2},  {"15M", 2}, {"12M", 2},   {"11M", 2},  {"10M", 2},   {"6M", 2},
                 {"4M", 2},   {"2M", 3},  {"1.25M", 3}, {"70CM", 3}, {"33CM", 3},  {"23CM", 4},
                 {"13CM", 4}, {"9CM", 4}, {"6CM", 4},   {"3CM", 5},  {"1.5CM", 5}, {"6MM", 5}};
    int n = -1;
    for (const auto &t : table)
        if (band.compare(QLatin1String(t.band), Qt::CaseInsensitive) == 0)
            n = t.digits;
    if (n < 0)
        return freq;
    // The digits without leading zeros (at least one digit), with the point
    // after the first n of them when there are more.
    QString out;
    out.reserve(freq.size() + 2);
    int kept = 0;
    for (const QChar c : freq) {
        if (c < u'0' || c > u'9' || (kept == 0 && c == u'0'))
            continue;
        if (kept == n)
            out += QLatin1Char('.');
        out += c;
        ++kept;
    }
    return kept == 0 ? QStringLiteral("0") : out;
}
