/*
 * Turns the operator's range text into a clipped span of contacts, and finished text lines into
 * Windows-1252 file bytes. A range counts only when both ends are plain digits and in order; other
 * text falls back to the whole log.
 */
#include "importexport/export_common.h"

#include "logcore/app_info.h"
#include "platform/text_codec.h"

#include <algorithm>

namespace orv::ie
{

namespace
{

bool WholeNumber(const QString &s, int *out)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    // Signs were refused above; what can still fail here is a number too large for int.
    bool ok = false;
    *out = s.toInt(&ok);
    return ok;
}

} // namespace

TExportRange ParseExportRange(QString *field, int contactCount)
{
    field->remove(QLatin1Char(' '));
    const TExportRange all{0, contactCount};
    const qsizetype dash = field->indexOf(QLatin1Char('-'));
    QString a = dash < 0 ? QString() : field->left(dash);
    const QString b = dash < 0 ? *field : field->mid(dash + 1);
    if (a == QLatin1String("0"))
        a = QStringLiteral("1");
    int from = 0, to = 0;
    // Without a dash `a` is empty, so "5" alone exports everything, as does "9-3".
    if (!WholeNumber(a, &from) || !WholeNumber(b, &to) || to < from)
        return all;
    // Row 0 is the title row and rows past the last contact hold nothing.
    from = std::max(from, 1);
    to = std::min(to, contactCount);
    // With 5 contacts "8-9" ends here and exports nothing, while "3-9" is cut to rows 3 to 5 and
    // gives first 2, count 3.
    if (to < from)
        return TExportRange{0, 0};
    return TExportRange{from - 1, to - from + 1};
}

QByteArray ExportFileBytes(const QStringList &lines)
{
    // Encoded line by line straight into the file's bytes: one buffer, no
    // joined copy of the whole text.
    qsizetype total = 0;
    // Each UTF-16 unit becomes one byte, which makes this total exact.
    for (const QString &l : lines)
        total += l.size() + 2;
    QByteArray out(total, Qt::Uninitialized);
    char *o = out.data();
    for (const QString &l : lines) {
        for (const QChar c : l) {
            const char16_t u = c.unicode();
            if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
                *o++ = char(u);
            else
                *o++ = ToCp1252(QString(c)).at(0);
        }
        *o++ = '\r';
        *o++ = '\n';
    }
    return out;
}

} // namespace orv::ie

QString ProgramVersionText()
{
    return GetAppVersion();
}

QString PadRight(const QString &text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}
