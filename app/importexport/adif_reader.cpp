#include "importexport/adif_reader.h"

#include "importexport/import_text.h"
#include "importexport/text_map.h"
#include "platform/text_codec.h"

#include <array>
#include <string_view>

namespace orv::ie
{

namespace
{

// The fields the reader takes, in the order in which they are checked. MODE
// and SUBMODE share one check (the message names MODE).
enum Tag : int {
    TCall,
    TSubmode,
    TMode,
    TQsoDate,
    TRstRcvd,
    TRstSent,
    TTimeOn,
    TBand,
    TOperator,
    TQslSent,
    TQslRcvd,
    TQslSentVia,
    TEqslRcvd,
    TEqslSent,
    TName,
    TAddress,
    TCountry,
    TGridsquare,
    TEmail,
    TComment,
    TFreq,
    TagCount
};

constexpr std::array<std::string_view, TagCount> kTagNames = {
    "CALL", "SUBMODE",  "MODE",     "QSO_DATE",   "RST_RCVD",     "RST_SENT",      "TIME_ON",
    "BAND", "OPERATOR", "QSL_SENT", "QSL_RCVD",   "QSL_SENT_VIA", "EQSL_QSL_RCVD", "EQSL_QSL_SENT",
    "NAME", "ADDRESS",  "COUNTRY",  "GRIDSQUARE", "EMAIL",        "COMMENT",       "FREQ"};

struct Field {
    bool present = false;
    bool badLength = false;
    qsizetype start = 0;
    qsizetype size = 0;
};

char16_t Up(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Index of the known tag spelled by name[0..n) in any letter case, or -1.
int FindTag(const QChar *name, qsizetype n)
{
    if (n < 4 || n > 13)
        return -1;
    char buf[16];
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Up(name[i].unicode());
        if (c > 0x7F)
            return -1;
        buf[i] = char(c);
    }
    const std::string_view s(buf, size_t(n));
    for (int t = 0; t < TagCount; ++t)
        if (kTagNames[size_t(t)] == s)
            return t;
    return -1;
}

// Position of the next marker "<" + word + ">" (word in upper case, matched
// in any case) at or after `from`, or -1.
qsizetype FindMarker(const QChar *p, qsizetype size, qsizetype from, std::u16string_view word)
{
    const qsizetype need = qsizetype(word.size()) + 2;
    for (qsizetype i = from; i + need <= size; ++i) {
        if (p[i].unicode() != u'<')
            continue;
        bool ok = p[i + need - 1].unicode() == u'>';
        for (size_t k = 0; ok && k < word.size(); ++k)
            ok = Up(p[i + 1 + qsizetype(k)].unicode()) == word[k];
        if (ok)
            return i;
    }
    return -1;
}

// Parses the data specifier after the field name: a whole decimal number,
// optionally followed by ":" and a data-type indicator. False when the
// length is no number.
bool ParseLength(const QChar *p, qsizetype n, qint64 *len)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (p[i] == u'+' || p[i] == u'-')) {
        negative = p[i] == u'-';
        ++i;
    }
    const qsizetype digitsFrom = i;
    qint64 v = 0;
    for (; i < n && p[i].unicode() >= u'0' && p[i].unicode() <= u'9'; ++i) {
        v = v * 10 + (p[i].unicode() - u'0');
        if (v > (qint64(1) << 40))
            return false;
    }
    if (i == digitsFrom)
        return false;
    if (i < n) {
        // A data-type indicator: ":" and letters.
        if (p[i] != u':' || i + 1 >= n)
            return false;
        for (qsizetype k = i + 1; k < n; ++k)
            if (!p[k].isLetter())
                return false;
    }
    *len = negative ? 0 : v;
    return true;
}

// Number of characters (UTF-16 units) that a value of `len` length units
// takes in p[0..avail).
qsizetype ValueExtent(const QChar *p, qsizetype avail, qint64 len, AdifLengthUnit unit)
{
    const qsizetype asChars = qsizetype(std::min<qint64>(len, avail));
    if (unit != AdifLengthUnit::Utf8Bytes)
        return asChars;
    qint64 bytes = 0;
    qsizetype n = 0;
    while (n < avail && bytes < len) {
        const char16_t c = p[n].unicode();
        int b = 1;
        qsizetype units = 1;
        if (c >= 0x800) {
            b = 3;
            if (QChar::isHighSurrogate(c) && n + 1 < avail && QChar::isLowSurrogate(p[n + 1].unicode())) {
                b = 4;
                units = 2;
            }
        } else if (c >= 0x80) {
            b = 2;
        }
        if (bytes + b > len)
            return asChars; // would end inside a character: the writer counted characters
        bytes += b;
        n += units;
    }
    return n;
}

// Walks the fields of one record text p[0..size) and keeps the first
// occurrence of every known tag.
void ScanRecord(const QChar *p, qsizetype size, AdifLengthUnit unit, std::array<Field, TagCount> &fields)
{
    qsizetype i = 0;
    while (i < size) {
        while (i < size && p[i].unicode() != u'<')
            ++i;
        if (i >= size)
            return;
        qsizetype j = i + 1;
        while (j < size && p[j].unicode() != u':' && p[j].unicode() != u'>' && p[j].unicode() != u'<')
            ++j;
        if (j >= size)
            return;
        if (p[j].unicode() != u':') {
            // A marker without length (<EOH>) or a stray "<": nothing to take.
            i = p[j].unicode() == u'>' ? j + 1 : j;
            continue;
        }
        qsizetype gt = j + 1;
        while (gt < size && p[gt].unicode() != u'>')
            ++gt;
        if (gt >= size)
            return;
        const int tag = FindTag(p + i + 1, j - i - 1);
        qint64 len = 0;
        const bool lenOk = ParseLength(p + j + 1, gt - j - 1, &len);
        const qsizetype valueFrom = gt + 1;
        const qsizetype extent = lenOk ? ValueExtent(p + valueFrom, size - valueFrom, len, unit) : 0;
        if (tag >= 0 && !fields[size_t(tag)].present) {
            Field &f = fields[size_t(tag)];
            f.present = true;
            f.badLength = !lenOk;
            f.start = valueFrom;
            f.size = extent;
        }
        i = valueFrom + extent;
    }
}

bool Holds(const QString &v, bool colonToo)
{
    for (const QChar c : v) {
        const char16_t u = c.unicode();
        if (u == u'<' || u == u'>' || (colonToo && u == u':'))
            return true;
    }
    return false;
}

QString ViaWord(const QString &v)
{
    static const TTextPair words[] = {{"D", "Directa"}, {"B", "Bureau"}, {"U", "Eurao"}, {"E", "Digital"}};
    return MapText(v, words, v);
}

// How the reader takes each field, in the order of the checks: the first
// field that fails names the record's message.
enum class Kind { Required, Mode, Date, Time, Via, Optional };
struct Step {
    Tag tag;
    int col; // review column
    Kind kind;
    const char *absent; // value of an absent optional field
    bool colonForbidden;
};
constexpr Step kSteps[] = {
    {TCall, 1, Kind::Required, "", true},        {TMode, 5, Kind::Mode, "", false},
    {TQsoDate, 2, Kind::Date, "", false},        {TRstRcvd, 7, Kind::Optional, "", true},
    {TRstSent, 6, Kind::Optional, "", true},     {TTimeOn, 3, Kind::Time, "000000", true},
    {TBand, 4, Kind::Required, "", true},        {TOperator, 8, Kind::Optional, "", true},
    {TQslSent, 9, Kind::Optional, "N", true},    {TQslRcvd, 10, Kind::Optional, "N", true},
    {TQslSentVia, 11, Kind::Via, "", true},      {TEqslRcvd, 12, Kind::Optional, "N", true},
    {TEqslSent, 13, Kind::Optional, "N", true},  {TName, 14, Kind::Optional, "", true},
    {TAddress, 15, Kind::Optional, "", false},   {TCountry, 16, Kind::Optional, "", false},
    {TGridsquare, 17, Kind::Optional, "", true}, {TEmail, 18, Kind::Optional, "", true},
    {TComment, 20, Kind::Optional, "", false},   {TFreq, 21, Kind::Optional, "", true}};

// The first characters of a value in pieces of the given sizes, joined by
// the separator ("20240501" in 4, 2, 2 gives "2024/05/01"); a short value
// gives short or empty pieces.
QString WithSeparators(QStringView v, std::initializer_list<int> sizes, char16_t sep)
{
    QString out;
    out.reserve(12);
    qsizetype from = 0;
    bool first = true;
    for (const int n : sizes) {
        if (!first)
            out += QChar(sep);
        first = false;
        out += v.mid(std::min(from, v.size()), n);
        from += n;
    }
    return out;
}

QString TagName(Tag t)
{
    return QString::fromLatin1(kTagNames[size_t(t)].data(), qsizetype(kTagNames[size_t(t)].size()));
}

// Builds the review row of one record; false with the failing tag.
bool BuildRow(const QChar *p, const std::array<Field, TagCount> &f, QStringList &row, QString *failedTag)
{
    auto value = [&](Tag t) {
        const Field &x = f[size_t(t)];
        return UpperSameLength(QStringView(p + x.start, x.size));
    };
    static const QString kSi = QStringLiteral("SI");
    // Shared texts of absent fields (no allocation per record).
    static const QString kAbsentN = QStringLiteral("N");
    static const QString kAbsentTime = QStringLiteral("000000");
    row = QStringList(kAdifReviewColumns);
    row[0] = kSi;

    for (const Step &s : kSteps) {
        Tag tag = s.tag;
        if (s.kind == Kind::Mode) {
            // SUBMODE names the mode more precisely; an empty one leaves MODE.
            const Field &sub = f[TSubmode];
            if (sub.present && (sub.badLength || sub.size > 0 || !f[TMode].present))
                tag = TSubmode;
        }
        const Field &x = f[size_t(tag)];
        QString v;
        if (!x.present) {
            if (s.kind == Kind::Required || s.kind == Kind::Mode || s.kind == Kind::Date) {
                *failedTag = TagName(s.tag);
                return false;
            }
            v = s.absent[0] == 'N' ? kAbsentN : s.absent[0] ? kAbsentTime : QString();
        } else {
            if (x.badLength) {
                *failedTag = TagName(s.tag);
                return false;
            }
            v = value(tag);
            if (s.kind == Kind::Time)
                v.replace(QLatin1Char(' '), QLatin1Char('0'));
            if (Holds(v, s.colonForbidden)) {
                *failedTag = TagName(s.tag);
                return false;
            }
        }
        switch (s.kind) {
        case Kind::Date:
            v = WithSeparators(v, {4, 2, 2}, u'/');
            break;
        case Kind::Time:
            v = WithSeparators(v, {2, 2}, u':');
            break;
        case Kind::Via:
            v = ViaWord(v);
            break;
        default:
            break;
        }
        row[s.col] = AsLogText(v);
    }
    return true;
}

} // namespace

const QStringList &AdifReviewTitles()
{
    static const QStringList titles = {
        QStringLiteral("IMPORTAR"),  QStringLiteral("Indicativo"), QStringLiteral("Fecha"),
        QStringLiteral("UTC"),       QStringLiteral("Banda"),      QStringLiteral("Modo"),
        QStringLiteral("RST Env."),  QStringLiteral("RST Rec."),   QStringLiteral("Operador"),
        QStringLiteral("QSL Env"),   QStringLiteral("QSL Rcv"),    QStringLiteral("QSL Modo"),
        QStringLiteral("eQSL Rcv"),  QStringLiteral("eQSL Env"),   QStringLiteral("Nombre"),
        QStringLiteral("Dirección"), QStringLiteral("País"),       QStringLiteral("Locator"),
        QStringLiteral("Email"),     QStringLiteral("QSL Info"),   QStringLiteral("Comentarios"),
        QStringLiteral("Frecuencia")};
    return titles;
}

QString AdifRecordError(int position, const QString &tag)
{
    return QStringLiteral("Hay un error en el QSO ") + QString::number(position) + QStringLiteral(" campo ") +
           tag + QStringLiteral(", este contacto no se procesa.");
}

TAdifReadResult ReadAdifText(const QString &text, AdifLengthUnit unit, const TReadProgress &progress)
{
    TAdifReadResult out;
    const QChar *p = text.constData();
    const qsizetype size = text.size();

    qsizetype pos = FindMarker(p, size, 0, u"EOH");
    if (pos < 0) {
        // A file that begins with "<" has no header at all.
        if (size == 0 || p[0].unicode() != u'<')
            return out;
        pos = 0;
    }

    // Record ends, found first so that the total is known for the progress.
    std::vector<qsizetype> ends;
    for (qsizetype e = FindMarker(p, size, pos, u"EOR"); e >= 0; e = FindMarker(p, size, e + 5, u"EOR"))
        ends.push_back(e);
    out.records = int(ends.size());
    out.rows.reserve(ends.size());

    std::array<Field, TagCount> fields;
    QString failed;
    for (size_t k = 0; k < ends.size(); ++k) {
        const qsizetype end = ends[k];
        fields.fill(Field());
        ScanRecord(p + pos, end - pos, unit, fields);
        QStringList row;
        if (BuildRow(p + pos, fields, row, &failed))
            out.rows.push_back(std::move(row));
        else
            out.messages.append(AdifRecordError(int(k) + 1, failed));
        pos = end + 5;
        if (progress && ((k + 1) % 512 == 0 || k + 1 == ends.size()))
            progress(int(k + 1), out.records);
    }
    out.lostCharacters = LostCharacterNotes(out.rows, AdifReviewTitles());
    return out;
}

bool ReadAdifFile(const QString &path, TAdifReadResult *out, QString *error, const TReadProgress &progress)
{
    QString text;
    TextEncoding enc = TextEncoding::Ansi;
    if (!ReadImportFile(path, &text, &enc, error))
        return false;
    const bool utf8 = enc == TextEncoding::Utf8Bom || enc == TextEncoding::Utf8;
    const AdifLengthUnit unit = utf8                        ? AdifLengthUnit::Utf8Bytes
                                : enc == TextEncoding::Ansi ? AdifLengthUnit::Bytes8Bit
                                                            : AdifLengthUnit::Utf16Units;
    *out = ReadAdifText(text, unit, progress);
    return true;
}

} // namespace orv::ie
