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
