#include "importexport/adif_reader.h"

#include "importexport/adif_comment_fields.h"
#include "importexport/import_text.h"
#include "importexport/text_map.h"
#include "logcore/band_plan.h"
#include "logcore/callsign_check.h"
#include "platform/text_codec.h"

#include <QDate>

#include <algorithm>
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
    bool badLength = false; // a length that is no number, or cannot be right
    qsizetype start = 0;
    qsizetype size = 0;
    // The record gives the field again: the value of its second occurrence.
    bool repeated = false;
    qsizetype againStart = 0;
    qsizetype againSize = 0;
};

// A value of the record whose length takes in a whole tag or <EOR> (the
// first one): a COMMENT whose length ends right after the <EOR> reads the
// next contact's fields into the same record.
struct Swallow {
    bool found = false;
    qsizetype nameStart = 0;
    qsizetype nameSize = 0;
};

// A field of the record that is none of the fields above.
struct OtherField {
    qsizetype nameStart, nameSize;
    qsizetype start, size;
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

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsNameChar(char16_t c)
{
    return IsDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// True when a data specifier begins at p[k]: "<", a field name, then ">"
// (a marker such as <EOR>) or ":", a length, an optional ":" and data type,
// and ">".
bool SpecifierAt(const QChar *p, qsizetype size, qsizetype k)
{
    if (k >= size || p[k].unicode() != u'<')
        return false;
    qsizetype i = k + 1;
    while (i < size && IsNameChar(p[i].unicode()))
        ++i;
    if (i == k + 1 || i >= size)
        return false;
    if (p[i].unicode() == u'>')
        return true;
    if (p[i].unicode() != u':')
        return false;
    const qsizetype digits = ++i;
    while (i < size && IsDigit(p[i].unicode()))
        ++i;
    if (i == digits || i >= size)
        return false;
    if (p[i].unicode() == u':')
        for (++i; i < size && p[i].isLetter();)
            ++i;
    return i < size && p[i].unicode() == u'>';
}

// True when a value may end at e: nothing but blanks up to the next data
// specifier or the end of the text.
bool ValueMayEndAt(const QChar *p, qsizetype size, qsizetype e)
{
    while (e < size && IsBlank(p[e].unicode()))
        ++e;
    return e >= size || SpecifierAt(p, size, e);
}

// Position of the first data specifier in p[from..to), or -1.
qsizetype FirstSpecifier(const QChar *p, qsizetype size, qsizetype from, qsizetype to)
{
    for (qsizetype k = from; k < to; ++k)
        if (p[k].unicode() == u'<' && SpecifierAt(p, size, k))
            return k;
    return -1;
}

// True when p[from..] holds a field with a length ("<NAME:3>"), not only
// markers such as "<html>" or free text.
bool HasField(const QChar *p, qsizetype size, qsizetype from)
{
    for (qsizetype k = FirstSpecifier(p, size, from, size); k >= 0;
         k = FirstSpecifier(p, size, k + 1, size)) {
        qsizetype i = k + 1;
        while (i < size && IsNameChar(p[i].unicode()))
            ++i;
        if (i < size && p[i].unicode() == u':')
            return true;
    }
    return false;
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
    for (; i < n && IsDigit(p[i].unicode()); ++i) {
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

// End of a value of `len` UTF-8 bytes starting at p[from], or -1 when the
// count ends inside a character or past the text.
qsizetype Utf8End(const QChar *p, qsizetype size, qsizetype from, qint64 len)
{
    qint64 bytes = 0;
    qsizetype n = from;
    while (n < size && bytes < len) {
        const char16_t c = p[n].unicode();
        int b = 1;
        qsizetype units = 1;
        if (c >= 0x800) {
            b = 3;
            if (QChar::isHighSurrogate(c) && n + 1 < size && QChar::isLowSurrogate(p[n + 1].unicode())) {
                b = 4;
                units = 2;
            }
        } else if (c >= 0x80) {
            b = 2;
        }
        bytes += b;
        n += units;
    }
    return bytes == len ? n : -1;
}

struct Extent {
    qsizetype end;
    bool doubtful; // the length runs past the text, or the value is not followed by a field
};

// True when p[from..to) holds a whole data specifier, from its "<" to its
// ">" (a field's tag or a marker such as <EOR>).
bool HoldsSpecifier(const QChar *p, qsizetype size, qsizetype from, qsizetype to)
{
    for (qsizetype k = FirstSpecifier(p, size, from, to); k >= 0; k = FirstSpecifier(p, size, k + 1, to)) {
        qsizetype gt = k + 1;
        while (gt < size && p[gt].unicode() != u'>')
            ++gt;
        if (gt < to)
            return true;
    }
    return false;
}

// Where the value of a field of declared length `len` starting at p[from]
// ends. The length counts characters. In a UTF-8 file some writers count
// bytes instead, and a byte count is never shorter than the characters it
// covers: the byte reading is taken when it ends right before the next
// field and the character reading does not, only adds blanks, or runs
// through a whole tag or record end to get there. So a value never
// swallows the <EOR> and the next record when the extra bytes of its
// letters happen to match the text up to the next field ("¡Olé! … €"
// counted as 15 bytes, 9 characters, followed by "<EOR>" and a line end).
Extent ValueExtent(const QChar *p, qsizetype size, qsizetype from, qint64 len, AdifLengthUnit unit)
{
    const qsizetype charsEnd = len > size - from ? -1 : from + qsizetype(len);
    if (unit == AdifLengthUnit::Utf8File) {
        const qsizetype bytesEnd = Utf8End(p, size, from, len);
        if (bytesEnd >= 0 && bytesEnd != charsEnd && ValueMayEndAt(p, size, bytesEnd)) {
            bool onlyBlanks = charsEnd >= 0;
            for (qsizetype k = bytesEnd; onlyBlanks && k < charsEnd; ++k)
                onlyBlanks = IsBlank(p[k].unicode());
            if (charsEnd < 0 || onlyBlanks || !ValueMayEndAt(p, size, charsEnd) ||
                HoldsSpecifier(p, size, bytesEnd, charsEnd))
                return {bytesEnd, false};
        }
    }
    if (charsEnd < 0)
        return {size, true};
    return {charsEnd, !ValueMayEndAt(p, size, charsEnd)};
}

bool IsEor(const QChar *name, qsizetype n)
{
    return n == 3 && Up(name[0].unicode()) == u'E' && Up(name[1].unicode()) == u'O' &&
           Up(name[2].unicode()) == u'R';
}

// Reads the fields of one record from p[i] up to its <EOR> marker and keeps
// the first occurrence of every known tag. Values are taken by their
// declared lengths, so whatever a value holds ("<3", ">", ":", even
// "<eor>") is text, never a field or the record's end. A length that cannot
// be right, because it runs past the end of the text or over the next
// field into text that is no field, marks its field as bad and reading
// goes on at that next field. Returns the position after the <EOR>, or -1
// when the text ends first.
qsizetype ScanRecord(const QChar *p, qsizetype size, qsizetype i, AdifLengthUnit unit,
                     std::array<Field, TagCount> &fields, std::vector<OtherField> &others, Swallow &swallow)
{
    for (;;) {
        while (i < size && p[i].unicode() != u'<')
            ++i;
        qsizetype j = i + 1;
        while (j < size && p[j].unicode() != u':' && p[j].unicode() != u'>' && p[j].unicode() != u'<')
            ++j;
        if (j >= size)
            return -1;
        if (p[j].unicode() == u'<') { // a stray "<"
            i = j;
            continue;
        }
        if (p[j].unicode() == u'>') { // a marker without length
            if (IsEor(p + i + 1, j - i - 1))
                return j + 1;
            i = j + 1;
            continue;
        }
        qsizetype gt = j + 1;
        while (gt < size && p[gt].unicode() != u'>' && p[gt].unicode() != u'<')
            ++gt;
        if (gt >= size)
            return -1;
        if (p[gt].unicode() == u'<') {
            i = gt;
            continue;
        }
        const int tag = FindTag(p + i + 1, j - i - 1);
        Field *f = tag >= 0 && !fields[size_t(tag)].present ? &fields[size_t(tag)] : nullptr;
        const qsizetype from = gt + 1;
        qint64 len = 0;
        if (!ParseLength(p + j + 1, gt - j - 1, &len)) {
            if (f)
                *f = Field{true, true, from, 0};
            i = from;
            continue;
        }
        const Extent x = ValueExtent(p, size, from, len, unit);
        if (x.doubtful) {
            const qsizetype next = FirstSpecifier(p, size, from, x.end);
            if (next >= 0) {
                if (f)
                    *f = Field{true, true, from, 0};
                i = next;
                continue;
            }
            if (x.end >= size)
                return -1;
            // A short length: the rest is text between fields.
        }
        if (f)
            *f = Field{true, false, from, x.end - from};
        else if (tag < 0)
            others.push_back({i + 1, j - i - 1, from, x.end - from});
        else if (Field &first = fields[size_t(tag)]; !first.repeated) {
            first.repeated = true;
            first.againStart = from;
            first.againSize = x.end - from;
        }
        if (!swallow.found && HoldsSpecifier(p, size, from, x.end))
            swallow = Swallow{true, i + 1, j - i - 1};
        i = x.end;
    }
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
};
constexpr Step kSteps[] = {{TCall, 1, Kind::Required, ""},        {TMode, 5, Kind::Mode, ""},
                           {TQsoDate, 2, Kind::Date, ""},         {TRstRcvd, 7, Kind::Optional, ""},
                           {TRstSent, 6, Kind::Optional, ""},     {TTimeOn, 3, Kind::Time, "000000"},
                           {TBand, 4, Kind::Required, ""},        {TOperator, 8, Kind::Optional, ""},
                           {TQslSent, 9, Kind::Optional, "N"},    {TQslRcvd, 10, Kind::Optional, "N"},
                           {TQslSentVia, 11, Kind::Via, ""},      {TEqslRcvd, 12, Kind::Optional, "N"},
                           {TEqslSent, 13, Kind::Optional, "N"},  {TName, 14, Kind::Optional, ""},
                           {TAddress, 15, Kind::Optional, ""},    {TCountry, 16, Kind::Optional, ""},
                           {TGridsquare, 17, Kind::Optional, ""}, {TEmail, 18, Kind::Optional, ""},
                           {TComment, 20, Kind::Optional, ""},    {TFreq, 21, Kind::Optional, ""}};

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

// Why a date as the file gives it (YYYYMMDD) cannot be a day; empty when it
// is one.
QString DateFault(const QString &v)
{
    const QString t = v.trimmed();
    if (t.isEmpty())
        return QStringLiteral("la fecha está vacía");
    bool digits = t.size() == 8;
    for (qsizetype i = 0; digits && i < t.size(); ++i)
        digits = t[i].isDigit() && t[i].unicode() < 0x80;
    if (digits && QDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt()).isValid())
        return {};
    return QStringLiteral("la fecha %1 no existe (se espera AAAAMMDD)").arg(t.left(20));
}

// Why a time (HHMM or HHMMSS, after the reader's tidying) cannot be a time
// of day; empty when it is one.
QString TimeFault(const QString &v)
{
    bool digits = v.size() == 4 || v.size() == 6;
    for (qsizetype i = 0; digits && i < v.size(); ++i)
        digits = v[i].isDigit() && v[i].unicode() < 0x80;
    if (digits && v.left(2).toInt() <= 23 && v.mid(2, 2).toInt() <= 59 &&
        (v.size() == 4 || v.mid(4, 2).toInt() <= 59))
        return {};
    return QStringLiteral("la hora %1 no existe (se espera HHMM o HHMMSS)").arg(v.left(20));
}

// Why a record without a field the log needs is refused.
QString AbsentFault(Tag t)
{
    switch (t) {
    case TCall:
        return QStringLiteral("el registro no tiene indicativo");
    case TMode:
        return QStringLiteral("el registro no tiene modo");
    case TQsoDate:
        return QStringLiteral("el registro no tiene fecha");
    case TBand:
        return QStringLiteral("el registro no tiene banda ni una frecuencia dentro de una banda");
    default:
        return {};
    }
}

QString TagName(Tag t)
{
    return QString::fromLatin1(kTagNames[size_t(t)].data(), qsizetype(kTagNames[size_t(t)].size()));
}

// Why a record that gives field `t` twice is refused: both values, and
// the value whose length took in the record's end, or else the <EOR> that
// is missing.
QString RepeatedFault(const QChar *p, Tag t, const Field &x, const Swallow &swallow)
{
    const auto shown = [&](qsizetype from, qsizetype n) {
        QString v = orv::MayusculasCp1252(QStringView(p + from, n)).simplified();
        return v.size() > 20 ? v.left(20) + QStringLiteral("...") : v;
    };
    const QString tag = TagName(t);
    QString text = QStringLiteral("el registro tiene dos %1, %2 y %3: ")
                       .arg(tag, shown(x.start, x.size), shown(x.againStart, x.againSize));
    if (swallow.found)
        return text + QStringLiteral("la longitud del valor de %1 llega hasta el campo siguiente y se "
                                     "come el final del contacto")
                          .arg(QStringView(p + swallow.nameStart, swallow.nameSize).toString().toUpper());
    return text + QStringLiteral("le falta el <EOR> entre dos contactos");
}

// Builds the review row of one record; false with the failing tag and,
// for a value that cannot be right, the reason.
bool BuildRow(const QChar *p, const std::array<Field, TagCount> &f, const Swallow &swallow, QStringList &row,
              QString *failedTag, QString *reason)
{
    reason->clear();
    auto value = [&](Tag t) {
        const Field &x = f[size_t(t)];
        return orv::MayusculasCp1252(QStringView(p + x.start, x.size));
    };
    // Two callsigns, dates or times are two contacts run together: neither
    // is taken for the other, and the operator is told why.
    for (const Tag t : {TCall, TQsoDate, TTimeOn}) {
        if (!f[size_t(t)].repeated)
            continue;
        *failedTag = TagName(t);
        *reason = RepeatedFault(p, t, f[size_t(t)], swallow);
        return false;
    }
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
        if (s.tag == TBand && (!x.present || (!x.badLength && x.size == 0))) {
            // BAND is optional in ADIF when FREQ is given: the band plan
            // names the band of the frequency, as the entry panel does.
            const Field &freq = f[TFreq];
            if (freq.present && !freq.badLength) {
                const QString band = NombreBandaDeTextoMhz(value(TFreq).trimmed());
                if (!band.isEmpty()) {
                    row[s.col] = band;
                    continue;
                }
            }
        }
        if (!x.present) {
            if (s.kind == Kind::Required || s.kind == Kind::Mode || s.kind == Kind::Date) {
                *failedTag = TagName(s.tag);
                *reason = AbsentFault(s.tag);
                return false;
            }
            v = s.absent[0] == 'N' ? kAbsentN : s.absent[0] ? kAbsentTime : QString();
        } else {
            if (x.badLength) {
                *failedTag = TagName(s.tag);
                return false;
            }
            v = value(tag);
            // A time written "12:30" or " 930" is still hours and minutes.
            if (s.kind == Kind::Time)
                v.remove(QLatin1Char(':')).replace(QLatin1Char(' '), QLatin1Char('0'));
            // An empty time is taken as an absent one.
            if (s.kind == Kind::Time && v.isEmpty())
                v = kAbsentTime;
            // A date, time or callsign that cannot be one would reach the
            // log as "2024/13/99" or split the contact's key.
            if (s.kind == Kind::Date)
                *reason = DateFault(v);
            else if (s.kind == Kind::Time)
                *reason = TimeFault(v);
            else if (s.tag == TCall)
                *reason = MotivoIndicativoParaAnotar(v);
            if (!reason->isEmpty()) {
                *failedTag = TagName(s.tag);
                return false;
            }
            // Blanks around a callsign (a no-break space included) are
            // dropped, as the entry panel drops them: kept, the contact
            // would be no duplicate of its own callsign, find no entity
            // and go out again with the blank.
            if (s.tag == TCall)
                v = v.trimmed();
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
            // ADIF's "1.25cm" is the log's "1.5CM", not a band of its own.
            if (s.tag == TBand)
                v = BandaDeAdif(v);
            break;
        }
        row[s.col] = AsLogText(v);
    }
    return true;
}

// The fields of a record that the log has no column for: those it keeps go
// into the comment cell (the first of each, in their fixed order); the
// names of the others with a value are counted in `leftOut` (once per
// record).
void KeepOtherFields(const QChar *p, const std::vector<OtherField> &others, QStringList &row,
                     std::vector<TAdifLeftOutField> &leftOut, int record)
{
    if (others.empty())
        return;
    const int kept = int(AdifCommentFields().size());
    std::vector<const OtherField *> inComment(size_t(kept), nullptr);
    for (const OtherField &o : others) {
        const QStringView name(p + o.nameStart, o.nameSize);
        const int k = AdifCommentFieldIndex(name);
        if (k >= 0) {
            if (!inComment[size_t(k)])
                inComment[size_t(k)] = &o;
            continue;
        }
        if (QStringView(p + o.start, o.size).trimmed().isEmpty())
            continue;
        auto it = std::find_if(leftOut.begin(), leftOut.end(), [&](const TAdifLeftOutField &l) {
            return name.compare(l.name, Qt::CaseInsensitive) == 0;
        });
        if (it == leftOut.end()) {
            leftOut.push_back({name.toString().toUpper(), 0, 0});
            it = leftOut.end() - 1;
        }
        if (it->lastRecord != record) {
            it->lastRecord = record;
            ++it->records;
        }
    }
    TAdifFields fields;
    for (int k = 0; k < kept; ++k)
        if (const OtherField *o = inComment[size_t(k)])
            fields.append({AdifCommentFields().at(k),
                           AsLogText(orv::MayusculasCp1252(QStringView(p + o->start, o->size)))});
    if (!fields.isEmpty())
        row[20] = CommentWithAdifFields(row[20], fields);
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

namespace
{

// " (EA1AB)" after a record's position, when the record names a callsign.
QString CallAfterPosition(const QString &call)
{
    return call.isEmpty() ? QString() : QStringLiteral(" (") + call + QLatin1Char(')');
}

// The callsign of a record as its messages name it: its CALL value,
// trimmed, in capitals, at most 20 characters; empty when it has none.
QString RecordCall(const QChar *p, const std::array<Field, TagCount> &fields)
{
    const Field &c = fields[TCall];
    if (!c.present || c.badLength)
        return {};
    QString call = orv::MayusculasCp1252(QStringView(p + c.start, c.size));
    call.removeIf([](QChar ch) { return ch.category() == QChar::Other_Control && !ch.isSpace(); });
    call = call.simplified();
    if (call.size() > 20)
        call = call.left(20) + QStringLiteral("...");
    return call;
}

} // namespace

QString AdifRecordError(int position, const QString &tag, const QString &reason, const QString &call)
{
    return QStringLiteral("Hay un error en el QSO ") + QString::number(position) + CallAfterPosition(call) +
           QStringLiteral(" campo ") + tag +
           (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')) +
           QStringLiteral(", este contacto no se procesa.");
}

QString AdifNotAdifText()
{
    return QStringLiteral("El fichero no es ADIF (no tiene <EOH> ni registros)");
}

QString AdifTextBeforeRecordsText()
{
    return QStringLiteral("El fichero no es ADIF (no tiene <EOH> y hay texto delante de sus registros)");
}

QStringList AdifLeftOutReport(const std::vector<TAdifLeftOutField> &leftOut)
{
    if (leftOut.empty())
        return {};
    QStringList out{QStringLiteral("Campos que el log no guarda y no se han importado:")};
    for (const TAdifLeftOutField &l : leftOut)
        out << QStringLiteral("%1 (en %2 %3)")
                   .arg(l.name)
                   .arg(l.records)
                   .arg(l.records == 1 ? QStringLiteral("registro") : QStringLiteral("registros"));
    return out;
}

QString AdifLeftOutSummary(const std::vector<TAdifLeftOutField> &leftOut)
{
    QStringList parts;
    for (const TAdifLeftOutField &l : leftOut)
        parts << QStringLiteral("%1 en %2").arg(l.name).arg(l.records);
    return parts.isEmpty() ? QString()
                           : QStringLiteral("campos no importados: ") + parts.join(QStringLiteral(", "));
}

QString AdifCutRecordError(int position, const QString &call)
{
    return QStringLiteral("El QSO ") + QString::number(position) + CallAfterPosition(call) +
           QStringLiteral(
               " está cortado por el final del fichero (le falta <EOR>), este contacto no se procesa.");
}

TAdifReadResult ReadAdifText(const QString &text, AdifLengthUnit unit, const TReadProgress &progress)
{
    TAdifReadResult out;
    const QChar *p = text.constData();
    const qsizetype size = text.size();

    qsizetype pos = FindMarker(p, size, 0, u"EOH");
    const bool headerless = pos < 0;
    if (headerless) {
        // A file that begins with "<" has no header at all; any other text
        // without a header end is no ADIF.
        if (size == 0 || p[0].unicode() != u'<') {
            out.notAdif = HasField(p, size, 0) ? AdifTextBeforeRecordsText() : AdifNotAdifText();
            return out;
        }
        pos = 0;
    }

    // The <EOR> markers give the progress its total; a marker inside a
    // value is counted there but never ends a record.
    int total = 0;
    for (qsizetype e = FindMarker(p, size, pos, u"EOR"); e >= 0; e = FindMarker(p, size, e + 5, u"EOR"))
        ++total;
    out.rows.reserve(size_t(total));

    std::array<Field, TagCount> fields;
    std::vector<OtherField> others;
    Swallow swallow;
    QString failed, reason;
    for (;;) {
        fields.fill(Field());
        others.clear();
        swallow = Swallow();
        const qsizetype next = ScanRecord(p, size, pos, unit, fields, others, swallow);
        if (next < 0) {
            // Fields after the last <EOR>: a record the end of the file
            // cut off (a file copied or sent only in part).
            if (HasField(p, size, pos)) {
                ++out.records;
                out.messages.append(AdifCutRecordError(out.records, RecordCall(p, fields)));
            }
            break;
        }
        ++out.records;
        QStringList row;
        if (BuildRow(p, fields, swallow, row, &failed, &reason)) {
            KeepOtherFields(p, others, row, out.leftOut, out.records);
            out.rows.push_back(std::move(row));
        } else
            // A callsign that is itself the fault is named by the reason.
            out.messages.append(
                AdifRecordError(out.records, failed, reason,
                                failed == QLatin1String("CALL") ? QString() : RecordCall(p, fields)));
        pos = next;
        if (progress && out.records % 512 == 0)
            progress(out.records, std::max(total, out.records));
    }
    if (progress)
        progress(out.records, out.records);
    if (out.records == 0 && headerless)
        out.notAdif = AdifNotAdifText();
    out.lostCharacters = LeaveOutLostCharacterRows(out.rows, AdifReviewTitles());
    return out;
}

bool ReadAdifFile(const QString &path, TAdifReadResult *out, QString *error, const TReadProgress &progress)
{
    QString text;
    TextEncoding enc = TextEncoding::Ansi;
    if (!ReadImportFile(path, &text, &enc, error))
        return false;
    const bool utf8 = enc == TextEncoding::Utf8Bom || enc == TextEncoding::Utf8;
    *out = ReadAdifText(text, utf8 ? AdifLengthUnit::Utf8File : AdifLengthUnit::Characters, progress);
    return true;
}

} // namespace orv::ie
