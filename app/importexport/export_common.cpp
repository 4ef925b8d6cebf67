#include "importexport/export_common.h"

#include "platform/text_codec.h"

#include <algorithm>

namespace orv::ie {

namespace {

bool WholeNumber(const QString &s, int *out)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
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
    if (!WholeNumber(a, &from) || !WholeNumber(b, &to) || to < from)
        return all;
    // Row 0 is the title row and rows past the last contact hold nothing.
    from = std::max(from, 1);
    to = std::min(to, contactCount);
    if (to < from)
        return TExportRange{0, 0};
    return TExportRange{from - 1, to - from + 1};
}

QByteArray ExportFileBytes(const QStringList &lines)
{
    return ToCp1252(JoinLinesCrLf(lines));
}

} // namespace orv::ie

QString ProgramVersionText()
{
    QStringList parts = QStringLiteral(ORV_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return QLatin1Char(' ') + parts.mid(0, 4).join(QLatin1Char('.'));
}

QString PadRight(const QString &text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}
