#include "importexport/adif_comment_fields.h"

#include "logcore/adif_format.h"

namespace orv::ie
{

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
        AppendAdif(out, name, value);
        // AppendAdif ends every field with a blank; the next one adds its own.
        if (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
    }
    return out;
}

void SplitAdifCommentFields(const QString &cell, QString *comment, TAdifFields *fields)
{
    comment->clear();
    fields->clear();
    qsizetype copied = 0; // cell text up to here is in *comment already
    for (qsizetype i = cell.indexOf(QLatin1Char('<')); i >= 0; i = cell.indexOf(QLatin1Char('<'), i + 1)) {
        const qsizetype colon = cell.indexOf(QLatin1Char(':'), i + 1);
        const qsizetype gt = colon < 0 ? -1 : cell.indexOf(QLatin1Char('>'), colon + 1);
        if (gt < 0)
            break;
        const QStringView name = QStringView(cell).mid(i + 1, colon - i - 1);
        bool ok = false;
        const qsizetype len = QStringView(cell).mid(colon + 1, gt - colon - 1).toInt(&ok);
        if (AdifCommentFieldIndex(name) < 0 || !ok || len < 0 || gt + 1 + len > cell.size() ||
            cell.at(colon + 1) == QLatin1Char('+') || cell.at(colon + 1) == QLatin1Char('-'))
            continue;
        // The blank that CommentWithAdifFields put before the field goes too.
        const qsizetype from = i > copied && cell.at(i - 1) == QLatin1Char(' ') ? i - 1 : i;
        *comment += QStringView(cell).mid(copied, from - copied);
        fields->append({name.toString().toUpper(), cell.mid(gt + 1, len)});
        copied = gt + 1 + len;
        i = copied - 1;
    }
    *comment += QStringView(cell).mid(copied);
}

} // namespace orv::ie
