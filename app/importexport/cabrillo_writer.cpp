/*
 * Builds the lines of a Cabrillo log from a range of contacts and the header data that
 * CabrilloExportInfoOf gathers from the log snapshot and the window's fields.
 * GenerateCabrilloLines goes over the range twice: first to settle a mode code per contact, since
 * the header's CATEGORY-MODE depends on all of them, then to write the "QSO:" lines with those
 * codes. The frequency field is tested with the reader's own CabrilloBand, and the fixed columns
 * are the ones the reader looks for, so a change to either has to be made on both sides.
 */
#include "importexport/cabrillo_writer.h"

#include "logcore/band_plan.h"

#include "importexport/cabrillo_reader.h"
#include "importexport/text_map.h"
#include "logcore/adif_format.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace orv::ie
{

namespace
{

// Mode code of the window's "MODO:" item, used for a contact whose own
// mode says nothing to Cabrillo.
QString ItemModeCode(int item)
{
    // One code per item of CabrilloModeItems, in the same order: item 3 (PSK) gives "DG". MIXED,
    // the last item, has no code of its own and takes "PH", as does an index outside the list such
    // as -1.
    static const char *codes[] = {"PH", "CW", "RY", "DG", "FM", "PH", "DG", "DG", "DG", "PH"};
    return item >= 0 && item < int(std::size(codes)) ? QString::fromLatin1(codes[item])
                                                     : QStringLiteral("PH");
}

// CATEGORY-MODE of a QSO mode code.
QString CategoryOfCode(const QString &code)
{
    // "PH" has no pair here and reaches "SSB" through the default.
    static const TTextPair categories[] = {{"CW", "CW"}, {"RY", "RTTY"}, {"DG", "DIGI"}, {"FM", "FM"}};
    return MapText(code, categories, QStringLiteral("SSB"));
}

// CATEGORY-MODE of the window's item, for a log without contacts.
QString CategoryOfItem(int item)
{
    // Tested before the code lookup, because ItemModeCode turns this item into "PH" and the
    // category would come out as "SSB".
    if (item == 9)
        return QStringLiteral("MIXED");
    return CategoryOfCode(ItemModeCode(item));
}

// CATEGORY-BAND of the entry panel's band: the Cabrillo names of the bands
// above 2 m differ from the log's.
QString CategoryBand(const QString &band)
{
    // A band that the plan does not hold is written with its own text.
    const TBanda *b = BandaDeNombre(band);
    return b ? QString::fromLatin1(b->categoria) : band;
}

int WholeOrZero(const QString &s)
{
    // Text that is no whole number, the empty one included, counts as 0, which makes the claimed
    // score 0.
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A piece of a "QSO:" line followed by another: blanks up to its width, and
// one blank at least when the value fills the width or runs past it, so it
// never runs into the next piece (a VHF exchange "59 001 IN80DK" into the
// worked call). Values that fit keep the template's columns.
QString Piece(const QString &text, int width)
{
    return text.size() >= width ? text + QLatin1Char(' ') : PadRight(text, width);
}

} // namespace

const QStringList &CabrilloModeItems()
{
    // The positions matter: ItemModeCode and CategoryOfItem work on the index, so an item added or
    // moved here needs the same change there.
    static const QStringList items = {QStringLiteral("SSB"),  QStringLiteral("CW"),  QStringLiteral("RTTY"),
                                      QStringLiteral("PSK"),  QStringLiteral("FM"),  QStringLiteral("AM"),
                                      QStringLiteral("ROS"),  QStringLiteral("FT8"), QStringLiteral("FT4"),
                                      QStringLiteral("MIXED")};
    return items;
}

TCabrilloWindowFields CabrilloWindowDefaults(const QString &logName)
{
    TCabrilloWindowFields w;
    w.contestName = logName;
    w.modeItem = 0;
    w.power = QStringLiteral("HIGH");
    // This exact text is what GenerateCabrilloLines compares with to leave the two lines out; any
    // other wording would be written to the log.
    w.station = w.transmitter = QStringLiteral("No utilizar");
    return w;
}

TCabrilloExportInfo CabrilloExportInfoOf(const TExportSnapshot &s, const TCabrilloWindowFields &w)
{
    TCabrilloExportInfo info;
    info.callsign = s.logCallsign;
    info.contest = s.contest;
    info.club = w.club;
    info.contestName = w.contestName;
    info.modeItem = w.modeItem;
    info.power = w.power;
    info.station = w.station;
    info.transmitter = w.transmitter;
    info.multiBand = s.multiBand;
    info.multiOperator = s.multiOperator;
    info.bandSelector = s.bandSelector;
    // The totals stay text here; CabrilloClaimedScore turns them into numbers.
    info.pointsTotal = s.pointsTotal;
    info.multipliersTotal = s.multipliersTotal;
    info.fc = s.fc;
    info.operators = s.operators;
    info.name = s.name;
    info.address = s.address;
    info.state = s.state;
    info.postalCode = s.postalCode;
    info.country = s.country;
    info.soapbox = w.soapbox;
    info.version = ProgramVersionText();
    return info;
}

QString CabrilloModeCode(const QString &logMode)
{
    static const TTextPair codes[] = {
        {"CW", "CW"},     {"SSB", "PH"},  {"AM", "PH"},   {"DIGITALVOICE", "PH"}, {"DVOICE", "PH"},
        {"PH", "PH"},     {"USB", "PH"},  {"LSB", "PH"},  {"FM", "FM"},           {"RTTY", "RY"},
        {"RY", "RY"},     {"PSK", "DG"},  {"ROS", "DG"},  {"SSTV", "DG"},         {"FT8", "DG"},
        {"FT4", "DG"},    {"FT2", "DG"},  {"MFSK", "DG"}, {"JT65", "DG"},         {"JT9", "DG"},
        {"OLIVIA", "DG"}, {"HELL", "DG"}, {"PKT", "DG"},  {"DG", "DG"},           {"PS", "DG"}};
    // The keys are upper case, so the mode is trimmed and raised first. A blank mode returns empty
    // at once, and the caller then uses the window's choice.
    const QString code = MapText(logMode.trimmed().toUpper(), codes, QString());
    if (!code.isEmpty() || logMode.trimmed().isEmpty())
        return code;
    // A submode takes the code of its ADIF mode: PSK31 is digital, USB phone.
    const QString adifMode = ModoADIF(logMode);
    // An unchanged name means ADIF has no parent mode for it, and a second lookup would miss
    // again.
    return adifMode == logMode ? QString() : MapText(adifMode, codes, QString());
}

QString CabrilloFrequency(const TLogRow &row)
{
    // Example: "7,042" becomes 7.042 MHz and then 7042 kHz; if that lies in the contact's band the
    // field is " 7042". A cell that is empty or no number falls through to the band's code.
    QString text = CellOf(row, kColFrecuencia).trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double mhz = text.toDouble(&ok);
    const QString &band = CellOf(row, kColBanda);
    if (ok && mhz > 0 && mhz < 30) {
        // Only a frequency inside the contact's band: the import reads the
        // band back from it.
        const QString khz = QString::number(std::llround(mhz * 1000));
        // The maximum with 0 keeps the number of padding blanks from going negative.
        if (CabrilloBand(khz) == band)
            return QString(std::max<qsizetype>(0, 5 - khz.size()), QLatin1Char(' ')) + khz;
    }
    return CabrilloBandCode(band);
}

QString CabrilloBandCode(const QString &band)
{
    const TBanda *b = BandaDeNombre(band);
    // The band's own text is returned without alignment, for example "23CM", which the reader
    // accepts as a frequency field; CabrilloQsoLine pads it to five places.
    if (!b || !*b->cabrillo)
        return band;
    return QString::fromLatin1(b->cabrillo).rightJustified(5, QLatin1Char(' '));
}

qint64 CabrilloClaimedScore(const QString &points, const QString &multipliers, double fc)
{
    // Both factors are widened before multiplying: 50000 times 50000 is 2500000000, more than a
    // 32-bit int holds.
    qint64 score = qint64(WholeOrZero(points)) * qint64(WholeOrZero(multipliers));
    // A factor of 0 means that there is none; multiplying by it would wipe out the score. With 3
    // points, 1 multiplier and 1.5 the product 4.5 is rounded to 5.
    if (fc != 0)
        score = qint64(std::llround(double(score) * fc));
    return score;
}

QString CabrilloQsoLine(const TLogRow &row, const QString &ownCall, const QString &modeCode)
{
    // Date and time take the forms the reader expects: "2024/05/01" becomes "2024-05-01" and
    // "12:34" becomes "1234".
    QString date = CellOf(row, kColFecha);
    date.replace(QLatin1Char('/'), QLatin1Char('-'));
    QString time = CellOf(row, kColUtc);
    time.remove(QLatin1Char(':'));
    QString line;
    line.reserve(80);
    line += QLatin1String("QSO: ");
    line += PadRight(CabrilloFrequency(row), 5);
    line += QLatin1Char(' ');
    line += modeCode;
    line += QLatin1Char(' ');
    line += date;
    line += QLatin1Char(' ');
    line += time;
    line += QLatin1Char(' ');
    line += PadRight(ownCall, 13);
    line += QLatin1Char(' ');
    // With pieces that fit, the exchange sent starts at position 44 counted from 0, and its width
    // of 11 puts the worked callsign at 55, where SplitExchanges looks for it. Changing a width
    // before this point breaks that match.
    line += Piece(CellOf(row, kColRstE), 11);
    line += Piece(CellOf(row, kColDistintivo), 14);
    line += PadRight(CellOf(row, kColRstR), 9);
    return line;
}

QStringList GenerateCabrilloLines(const std::vector<TLogRow> &contacts, const TExportRange &range,
                                  const TCabrilloExportInfo &info)
{
    // Each contact carries its own mode; the window's choice stands in for
    // modes that Cabrillo has no code for.
    const QString fallback = ItemModeCode(info.modeItem);
    // Holds the codes by position within the range, not within contacts: codes[0] belongs to
    // contacts[range.first]. The range must lie inside contacts.
    std::vector<QString> codes;
    codes.reserve(size_t(range.count));
    std::set<QString> categories;
    for (int i = range.first; i < range.first + range.count; ++i) {
        QString code = CabrilloModeCode(CellOf(contacts[size_t(i)], kColModo));
        if (code.isEmpty())
            code = fallback;
        // Collects categories after the fallback is applied, so a contact without a known mode
        // counts with the window's choice.
        categories.insert(CategoryOfCode(code));
        codes.push_back(code);
    }

    QStringList lines;
    // Besides the contacts there are at most 21 lines when the soap box gives one; a longer soap
    // box just makes the list grow.
    lines.reserve(range.count + 24);
    lines << QStringLiteral("START-OF-LOG: 3.0") << QStringLiteral("CALLSIGN: ") + info.callsign;
    if (info.contest) {
        lines << QStringLiteral("ARRL-SECTION: DX") << QStringLiteral("CLUB: ") + info.club
              << QStringLiteral("CONTEST: ") + info.contestName
              << QStringLiteral("CATEGORY-BAND: ") +
                     (info.multiBand ? QStringLiteral("ALL") : CategoryBand(info.bandSelector))
              << QStringLiteral("CATEGORY-OPERATOR: ") +
                     (info.multiOperator ? QStringLiteral("MULTI-OP") : QStringLiteral("SINGLE-OP"));
        if (info.transmitter != QLatin1String("No utilizar"))
            lines << QStringLiteral("CATEGORY-TRANSMITTER: ") + info.transmitter;
        if (info.station != QLatin1String("No utilizar"))
            lines << QStringLiteral("CATEGORY-STATION: ") + info.station;
        lines << QStringLiteral("CATEGORY-POWER: ") + info.power;
        // Without contacts the window's item decides. Contacts all in "PH" give "SSB"; "PH"
        // together with "CW" makes two categories and gives "MIXED".
        const QString category = categories.empty()       ? CategoryOfItem(info.modeItem)
                                 : categories.size() == 1 ? *categories.begin()
                                                          : QStringLiteral("MIXED");
        lines << QStringLiteral("CATEGORY-MODE: ") + category
              << QStringLiteral("CLAIMED-SCORE: ") +
                     QString::number(CabrilloClaimedScore(info.pointsTotal, info.multipliersTotal, info.fc));
    }
    // Each operator is put in front of the earlier ones, so a list of "first", "second" is written
    // as "second first " with a closing blank.
    QString ops;
    for (const QString &op : info.operators)
        ops = op + QLatin1Char(' ') + ops;
    lines << QStringLiteral("OPERATORS: ") + ops << QStringLiteral("NAME: ") + info.name
          << QStringLiteral("ADDRESS: ") + info.address << QStringLiteral("ADDRESS-STATE: ") + info.state
          << QStringLiteral("ADDRESS-POSTALCODE: ") + info.postalCode
          << QStringLiteral("ADDRESS-COUNTRY: ") + info.country;
    const QStringList soap = SplitLines(info.soapbox);
    // The tag is written once even when there is no text.
    if (soap.isEmpty())
        lines << QStringLiteral("SOAPBOX: ");
    for (const QString &s : soap)
        lines << QStringLiteral("SOAPBOX: ") + s;
    lines << QStringLiteral("CREATED-BY: OrvDesktop") + info.version;
    // Here i counts from 0, as codes does, and range.first is added only for contacts.
    for (int i = 0; i < range.count; ++i)
        lines << CabrilloQsoLine(contacts[size_t(range.first + i)], info.callsign, codes[size_t(i)]);
    lines << QStringLiteral("END-OF-LOG:");
    return lines;
}

} // namespace orv::ie
