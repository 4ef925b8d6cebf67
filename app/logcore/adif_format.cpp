#include "logcore/adif_format.h"

#include "logcore/band_plan.h"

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

// Log modes that ADIF 3.1 names as a submode of a wider mode: FT4 is an
// MFSK mode, PSK31 a PSK one, USB a sideband of SSB. The log keeps the
// submode as its mode, so a reader that prefers SUBMODE (as every reader of
// this program does) gets the log's own mode back.
static const char *ModoPadre(const QString &modo)
{
    static const struct {
        const char *submodo, *modo;
    } tabla[] = {{"FT4", "MFSK"},
                 {"FT2", "MFSK"},
                 {"FST4", "MFSK"},
                 {"FST4W", "MFSK"},
                 {"JS8", "MFSK"},
                 {"Q65", "MFSK"},
                 {"MFSK4", "MFSK"},
                 {"MFSK8", "MFSK"},
                 {"MFSK11", "MFSK"},
                 {"MFSK16", "MFSK"},
                 {"MFSK22", "MFSK"},
                 {"MFSK31", "MFSK"},
                 {"MFSK32", "MFSK"},
                 {"MFSK64", "MFSK"},
                 {"MFSK128", "MFSK"},
                 {"PSK31", "PSK"},
                 {"PSK63", "PSK"},
                 {"PSK125", "PSK"},
                 {"PSK250", "PSK"},
                 {"PSK500", "PSK"},
                 {"PSK1000", "PSK"},
                 {"BPSK31", "PSK"},
                 {"BPSK63", "PSK"},
                 {"BPSK125", "PSK"},
                 {"BPSK250", "PSK"},
                 {"QPSK31", "PSK"},
                 {"QPSK63", "PSK"},
                 {"QPSK125", "PSK"},
                 {"QPSK250", "PSK"},
                 {"QPSK500", "PSK"},
                 {"USB", "SSB"},
                 {"LSB", "SSB"},
                 {"C4FM", "DIGITALVOICE"},
                 {"DMR", "DIGITALVOICE"},
                 {"DSTAR", "DIGITALVOICE"},
                 {"FREEDV", "DIGITALVOICE"},
                 {"M17", "DIGITALVOICE"},
                 {"JT65A", "JT65"},
                 {"JT65B", "JT65"},
                 {"JT65C", "JT65"},
                 {"DOMINOEX", "DOMINO"},
                 {"FMHELL", "HELL"},
                 {"FSKHELL", "HELL"},
                 {"HELL80", "HELL"},
                 {"ROS-EME", "ROS"},
                 {"ROS-HF", "ROS"},
                 {"ROS-MF", "ROS"},
                 {"ASCI", "RTTY"},
                 {"PCW", "CW"}};
    const QString m = modo.trimmed();
    for (const auto &t : tabla)
        if (m.compare(QLatin1String(t.submodo), Qt::CaseInsensitive) == 0)
            return t.modo;
    return nullptr;
}

QString ModoADIF(const QString &modo)
{
    const char *padre = ModoPadre(modo);
    return padre ? QString::fromLatin1(padre) : modo;
}

QString SubmodoADIF(const QString &modo)
{
    return ModoPadre(modo) ? modo.trimmed().toUpper() : QString();
}

QString FormatAdifFreq(const QString &band, const QString &freq)
{
    // The band plan knows the band: its lower edge in MHz has as many
    // digits before the point as every frequency of the band.
    const TBanda *b = BandaDeNombre(band.toUpper());
    const int n = b ? int(QString::number(qint64(b->desdeKhz / 1000.0)).size()) : -1;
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
