#include "importexport/cabrillo_reader.h"

#include "importexport/import_text.h"
#include "importexport/text_map.h"
#include "platform/text_codec.h"

namespace orv::ie
{

namespace
{

struct BandRange {
    int fromKhz;
    int toKhz;
    const char *band;
};

// Amateur bands (and the CB band) in kilohertz, for logs that write the
// real frequency instead of the band designator.
constexpr BandRange kRanges[] = {
    {1800, 2000, "160M"},  {3500, 4000, "80M"},    {5060, 5450, "60M"},      {7000, 7300, "40M"},
    {10100, 10150, "30M"}, {14000, 14350, "20M"},  {18068, 18168, "17M"},    {21000, 21450, "15M"},
    {24890, 24990, "12M"}, {26965, 27405, "11M"},  {28000, 29700, "10M"},    {50000, 54000, "6M"},
    {70000, 71000, "4M"},  {144000, 148000, "2M"}, {430000, 440000, "70CM"}, {1240000, 1300000, "23CM"}};

} // namespace

const QStringList &CabrilloReviewTitles()
{
    static const QStringList titles = {
        QStringLiteral("IMPORTAR"), QStringLiteral("Indicativo"), QStringLiteral("Fecha"),
        QStringLiteral("UTC"),      QStringLiteral("Banda"),      QStringLiteral("Modo"),
        QStringLiteral("RST Env."), QStringLiteral("RST Rec."),   QStringLiteral("Operador")};
    return titles;
}

QString CabrilloBand(const QString &freq)
{
    static const TTextPair designators[] = {{"1800", "160M"}, {"3500", "80M"},  {"5000", "60M"},
                                            {"7000", "40M"},  {"14000", "20M"}, {"21000", "15M"},
                                            {"28000", "10M"}, {"50", "6M"},     {"70", "4M"},
                                            {"144", "2M"},    {"432", "70CM"}};
    const QString designated = MapText(freq, designators, QString());
    if (!designated.isEmpty())
        return designated;
    bool ok = false;
    const int khz = freq.toInt(&ok);
    if (ok && !freq.startsWith(QLatin1Char('+')) && !freq.startsWith(QLatin1Char('-')))
        for (const BandRange &r : kRanges)
            if (khz >= r.fromKhz && khz <= r.toKhz)
                return QString::fromLatin1(r.band);
    return freq;
}

QString CabrilloMode(const QString &code)
{
    static const TTextPair modes[] = {{"PH", "SSB"}, {"RY", "RTTY"}, {"PS", "PSK"}};
    return MapText(code, modes, code);
}

QStringList CabrilloQsoRow(const QString &line)
{
    // 1-based template columns: frequency 6-10, mode 12-13, date 15-24,
    // time 26-29, own call 31-43, sent exchange 45-55, worked call 56-68,
    // received exchange 70-80.
    const QStringView l(line);
    const QString time = l.mid(25, 4).toString();
    QStringList row;
    row.reserve(kCabrilloReviewColumns);
    row << QStringLiteral("SI") << WithoutBlanks(l.mid(55, 13))
        << l.mid(14, 10).toString().replace(QLatin1Char('-'), QLatin1Char('/'))
        << time.mid(0, 2) + QLatin1Char(':') + time.mid(2, 2) << CabrilloBand(WithoutBlanks(l.mid(5, 5)))
        << CabrilloMode(WithoutBlanks(l.mid(11, 2))) << l.mid(44, 11).toString() << l.mid(69, 11).toString()
        << WithoutBlanks(l.mid(30, 13));
    return row;
}

TCabrilloReadResult ReadCabrilloText(const QString &text)
{
    TCabrilloReadResult out;
    for (const QString &raw : SplitLines(text)) {
        if (raw.size() < 4)
            continue;
        const QString line = UpperSameLength(raw);
        if (line.startsWith(QLatin1String("QSO:")))
            out.rows.push_back(CabrilloQsoRow(line));
    }
    out.lostCharacters = LostCharacterNotes(out.rows, CabrilloReviewTitles());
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
