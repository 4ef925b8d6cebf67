#include "importexport/cabrillo_reader.h"

#include "logcore/band_plan.h"
#include "logcore/callsign_check.h"

#include "importexport/import_text.h"
#include "importexport/text_map.h"
#include "platform/text_codec.h"

#include <QDate>

#include <algorithm>

namespace orv::ie
{

namespace
{

struct Token {
    qsizetype at; // position in the line
    QString text;
};

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The fields of a line after its "QSO:" tag: any run of blanks separates
// them.
std::vector<Token> Tokens(const QString &line)
{
    std::vector<Token> out;
    const qsizetype n = line.size();
    for (qsizetype i = 4; i < n;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && !IsBlank(line[i]))
            ++i;
        if (i > start)
            out.push_back({start, line.mid(start, i - start)});
    }
    return out;
}

bool AllDigits(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A frequency field: kilohertz, a designator of the bands from 50 MHz up
// ("50", "144", "1.2G", "10G", "LIGHT"), or the log's own name of a band
// that this program writes for the bands without a designator ("23CM").
bool IsFrequency(const QString &s)
{
    if (AllDigits(s) || s == QLatin1String("LIGHT"))
        return true;
    qsizetype unit = 0;
    for (const char *u : {"G", "M", "CM", "MM"})
        if (s.endsWith(QLatin1String(u)))
            unit = qsizetype(qstrlen(u));
    const QString n = s.chopped(std::min(unit, s.size()));
    return unit > 0 && !n.isEmpty() && n != QLatin1String(".") && n.count(QLatin1Char('.')) <= 1 &&
           std::all_of(n.begin(), n.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
}

bool IsModeCode(const QString &s)
{
    return s.size() == 2 && s[0] >= u'A' && s[0] <= u'Z' && s[1] >= u'A' && s[1] <= u'Z';
}

// A callsign: letters, digits and "/", with at least one letter and one
// digit.
bool IsCallsign(const QString &s)
{
    bool letter = false, digit = false;
    for (const QChar c : s) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c.isLetter())
            letter = true;
        else if (c != u'/')
            return false;
    }
    return letter && digit;
}

// "yyyy-mm-dd" as the log's "yyyy/mm/dd"; empty when it is no date.
QString LogDate(const QString &s)
{
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-')
        return {};
    QString d = s;
    d.replace(QLatin1Char('-'), QLatin1Char('/'));
    return QDate::fromString(d, QStringLiteral("yyyy/MM/dd")).isValid() ? d : QString();
}

// "hhnn" as the log's "hh:nn"; empty when it is no time.
QString LogTime(const QString &s)
{
    if (s.size() != 4 || !AllDigits(s) || s.left(2).toInt() > 23 || s.mid(2).toInt() > 59)
        return {};
    return s.left(2) + QLatin1Char(':') + s.mid(2);
}

QString Joined(const std::vector<Token> &t, size_t from, size_t to)
{
    QStringList parts;
    for (size_t i = from; i < to; ++i)
        parts << t[i].text;
    return parts.join(QLatin1Char(' '));
}

// After the frequency, mode, date, time and own callsign (tokens 0 to 4)
// come the exchange sent, the worked callsign, the exchange received and,
// in logs of several transmitters, the transmitter ("0" or "1"). Finds the
// worked callsign and the end of the exchange received; false when the
// line does not tell them apart.
bool SplitExchanges(const std::vector<Token> &t, size_t *call, size_t *end)
{
    // A line in the columns of the Cabrillo 3.0 template (as this program
    // writes it): the worked callsign starts in column 56, whatever the
    // exchanges hold, empty ones included; the transmitter is in column 81.
    static constexpr qsizetype kAt[] = {11, 14, 25, 30};
    bool columns = t[0].at >= 5 && t[0].at <= 9;
    for (size_t i = 1; i < 5 && columns; ++i)
        columns = t[i].at == kAt[i - 1];
    for (size_t i = 5; columns && i < t.size(); ++i)
        if (t[i].at == 55 && IsCallsign(t[i].text)) {
            *call = i;
            const bool transmitter =
                t.size() > i + 1 && t.back().at == 80 &&
                (t.back().text == QLatin1String("0") || t.back().text == QLatin1String("1"));
            *end = transmitter ? t.size() - 1 : t.size();
            return true;
        }
    // Otherwise the two exchanges have as many fields each.
    size_t rest = t.size() - 5;
    *end = t.size();
    if (rest % 2 == 0 && rest >= 2 &&
        (t.back().text == QLatin1String("0") || t.back().text == QLatin1String("1"))) {
        --rest;
        --*end;
    }
    if (rest % 2 == 0)
        return false;
    *call = 5 + rest / 2;
    return true;
}

} // namespace

const QStringList &CabrilloReviewTitles()
{
    static const QStringList titles = {QStringLiteral("IMPORTAR"), QStringLiteral("Indicativo"),
                                       QStringLiteral("Fecha"),    QStringLiteral("UTC"),
                                       QStringLiteral("Banda"),    QStringLiteral("Modo"),
                                       QStringLiteral("RST Env."), QStringLiteral("RST Rec."),
                                       QStringLiteral("Operador"), QStringLiteral("Frecuencia")};
    return titles;
}

QString CabrilloBand(const QString &freq)
{
    // The format's band codes ("7000", "50", "1.2G"), then "5000", which
    // older logs write for 60 m, then any frequency in kilohertz.
    for (const TBanda &b : PlanDeBandas())
        if (freq == QLatin1String(b.cabrillo))
            return QLatin1String(b.nombre);
    if (freq == QLatin1String("5000"))
        return QStringLiteral("60M");
    bool ok = false;
    const int khz = freq.toInt(&ok);
    if (ok && !freq.startsWith(QLatin1Char('+')) && !freq.startsWith(QLatin1Char('-'))) {
        const QString band = NombreBandaDeKhz(khz);
        if (!band.isEmpty())
            return band;
    }
    return freq;
}

QString CabrilloFrequencyMhz(const QString &freq)
{
    if (!AllDigits(freq) || freq == QLatin1String("5000"))
        return {};
    for (const TBanda &b : PlanDeBandas())
        if (freq == QLatin1String(b.cabrillo))
            return {};
    const qint64 khz = freq.toLongLong();
    if (NombreBandaDeKhz(double(khz)).isEmpty())
        return {};
    return QString::number(khz / 1000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(khz % 1000, 3, 10, QLatin1Char('0'));
}

QString CabrilloMode(const QString &code)
{
    static const TTextPair modes[] = {{"PH", "SSB"}, {"RY", "RTTY"}, {"PS", "PSK"}};
    return MapText(code, modes, code);
}

QString CabrilloLineError(int line, const QString &what)
{
    return QStringLiteral("Hay un error en la línea ") + QString::number(line) + QStringLiteral(" (") + what +
           QStringLiteral("), este contacto no se procesa.");
}

bool CabrilloQsoRow(const QString &line, QStringList *row, QString *failed)
{
    const std::vector<Token> t = Tokens(line);
    const auto fail = [failed](const char *what) {
        *failed = QString::fromUtf8(what);
        return false;
    };
    if (t.size() < 6)
        return fail("faltan campos");
    if (!IsFrequency(t[0].text))
        return fail("frecuencia");
    if (!IsModeCode(t[1].text))
        return fail("modo");
    const QString date = LogDate(t[2].text);
    if (date.isEmpty())
        return fail("fecha");
    const QString time = LogTime(t[3].text);
    if (time.isEmpty())
        return fail("hora");
    if (!IsCallsign(t[4].text))
        return fail("indicativo propio");
    size_t call = 0, end = 0;
    if (!SplitExchanges(t, &call, &end))
        return fail("intercambio");
    if (!IsCallsign(t[call].text) || !MotivoIndicativoNoValido(t[call].text).isEmpty())
        return fail("indicativo");
    *row = QStringList{QStringLiteral("SI"),
                       t[call].text,
                       date,
                       time,
                       CabrilloBand(t[0].text),
                       CabrilloMode(t[1].text),
                       Joined(t, 5, call),
                       Joined(t, call + 1, end),
                       t[4].text,
                       CabrilloFrequencyMhz(t[0].text)};
    return true;
}

TCabrilloReadResult ReadCabrilloText(const QString &text)
{
    TCabrilloReadResult out;
    const QStringList lines = SplitLines(text);
    QString failed;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &raw = lines[i];
        if (raw.size() < 4)
            continue;
        const QString line = orv::MayusculasCp1252(raw);
        if (!line.startsWith(QLatin1String("QSO:")))
            continue;
        QStringList row;
        if (CabrilloQsoRow(line, &row, &failed))
            out.rows.push_back(std::move(row));
        else
            out.messages << CabrilloLineError(int(i) + 1, failed);
    }
    out.lostCharacters = LeaveOutLostCharacterRows(out.rows, CabrilloReviewTitles());
    return out;
}

bool ReadCabrilloFile(const QString &path, TCabrilloReadResult *out, QString *error)
{
    QString text;
    TextEncoding enc = TextEncoding::Ansi;
    if (!ReadImportFile(path, &text, &enc, error))
        return false;
    *out = ReadCabrilloText(text);
    return true;
}

} // namespace orv::ie
