/*
 * Turns the column titles and a range of contacts into lines of values separated by semicolons.
 * GenerateCsvLines picks the columns once and uses that list for the titles and the contacts
 * alike, which keeps the cells under their titles. Each cell passes through CsvValue, which first
 * marks text that a spreadsheet would take for a formula and then quotes it where needed.
 */
#include "importexport/csv_writer.h"

namespace orv::ie
{

namespace
{

// A value that is only a number ("-12", "+5", "7.042") is safe as it is:
// FT8 reports begin with "-".
bool PlainNumber(const QString &v)
{
    qsizetype i = 0;
    if (i < v.size() && (v[i] == u'+' || v[i] == u'-'))
        ++i;
    bool digit = false;
    for (; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c != u'.' && c != u',')
            return false;
    }
    // At least one digit is required, so a lone "-" is no number and gets the apostrophe.
    return digit;
}

bool StartsFormula(const QString &v)
{
    if (v.isEmpty())
        return false;
    const char16_t c = v[0].unicode();
    const bool trigger = c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
    return trigger && !PlainNumber(v);
}

void AppendLine(QStringList &lines, const TLogRow &row, const std::vector<int> &cols)
{
    QString line;
    line.reserve(cols.size() * 8);
    for (const int c : cols) {
        line += CsvValue(CellOf(row, c));
        // The separator follows the last cell too, so a line ends in ";".
        line += QLatin1Char(';');
    }
    lines << line;
}

} // namespace

std::vector<int> CsvColumns(const std::vector<int> &widths, bool todo)
{
    std::vector<int> cols{kColNumeral};
    std::vector<int> order{kColDistintivo, kColFecha, kColUtc};
    for (int c = kColBanda; c < kLogColumns; ++c)
        if (c != kColUnix)
            order.push_back(c);
    for (const int c : order)
        if (todo || c >= int(widths.size()) || widths[size_t(c)] >= 0)
            cols.push_back(c);
    return cols;
}

QString CsvValue(const QString &value)
{
    // The apostrophe goes in before quoting, so it ends up inside the quotes: =A;B becomes
    // "'=A;B".
    QString v = StartsFormula(value) ? QLatin1Char('\'') + value : value;
    bool quote = false;
    for (const QChar c : v)
        if (c == u';' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    if (!quote)
        return v;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QStringList GenerateCsvLines(const QStringList &titles, const std::vector<TLogRow> &contacts,
                             const TExportRange &range, const std::vector<int> &widths, bool todo)
{
    const std::vector<int> cols = CsvColumns(widths, todo);
    QStringList lines;
    lines.reserve(range.count + 1);
    AppendLine(lines, titles, cols);
    for (int i = range.first; i < range.first + range.count; ++i)
        AppendLine(lines, contacts[size_t(i)], cols);
    return lines;
}

} // namespace orv::ie
