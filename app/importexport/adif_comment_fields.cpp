/*
 * Packs name and value pairs into comment text and takes them out again; writing checks no names,
 * but splitting accepts only those in the fixed list, so a pair under another name comes back as
 * comment text.
 */
#include "importexport/adif_comment_fields.h"

namespace orv::ie
{

namespace
{

// The quotes around a kept field's name and length.
constexpr char16_t kOpen = u'\u2039';  // ‹
constexpr char16_t kClose = u'\u203A'; // ›

} // namespace

const QStringList &AdifCommentFields()
{
    static const QStringList fields = {QStringLiteral("PROP_MODE"), QStringLiteral("SAT_NAME"),
                                       QStringLiteral("SAT_MODE"),  QStringLiteral("BAND_RX"),
                                       QStringLiteral("FREQ_RX"),   QStringLiteral("NOTES")};
    return fields;
}

int AdifCommentFieldIndex(QStringView name)
{
    const QStringList &fields = AdifCommentFields();
    for (int i = 0; i < fields.size(); ++i)
        if (name.compare(fields.at(i), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString CommentWithAdifFields(const QString &comment, const TAdifFields &fields)
{
    QString out = comment;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QChar(kOpen);
        out += name;
        out += QLatin1Char(':');
        // Counts UTF-16 units, as size and mid do in the split, so "Olé" gives 3.
        out += QString::number(value.size());
        out += QChar(kClose);
        out += value;
    }
    return out;
}

void SplitAdifCommentFields(const QString &cell, QString *comment, TAdifFields *fields)
{
    // Cleared before cell is read, so cell must not be the string comment points to.
    comment->clear();
    fields->clear();
    qsizetype copied = 0; // cell text up to here is in *comment already
    for (qsizetype i = cell.indexOf(QChar(kOpen)); i >= 0; i = cell.indexOf(QChar(kOpen), i + 1)) {
        const qsizetype colon = cell.indexOf(QLatin1Char(':'), i + 1);
        const qsizetype close = colon < 0 ? -1 : cell.indexOf(QChar(kClose), colon + 1);
        // Any later opening quote would lack the same colon or closing quote, so the search can
        // stop.
        if (close < 0)
            break;
        const QStringView name = QStringView(cell).mid(i + 1, colon - i - 1);
        const QStringView digits = QStringView(cell).mid(colon + 1, close - colon - 1);
        // toInt alone would also take a sign, as in "+3".
        bool ok = !digits.isEmpty();
        for (const QChar c : digits)
            ok = ok && c >= u'0' && c <= u'9';
        const qsizetype len = ok ? digits.toInt(&ok) : -1;
        // copied stays put, so the refused text reaches the comment with the next copy.
        if (AdifCommentFieldIndex(name) < 0 || !ok || len < 0 || close + 1 + len > cell.size())
            continue;
        // The blank that CommentWithAdifFields put before the field goes too.
        const qsizetype from = i > copied && cell.at(i - 1) == QLatin1Char(' ') ? i - 1 : i;
        *comment += QStringView(cell).mid(copied, from - copied);
        fields->append({name.toString().toUpper(), cell.mid(close + 1, len)});
        copied = close + 1 + len;
        // The loop adds 1, so the search resumes right after the value and skips quotes inside it:
        // in "A ‹NOTES:2›OK" close is 10, copied becomes 13 and i 12.
        i = copied - 1;
    }
    *comment += QStringView(cell).mid(copied);
}

} // namespace orv::ie
