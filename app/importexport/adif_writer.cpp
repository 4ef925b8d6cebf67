#include "importexport/adif_writer.h"

#include "importexport/adif_comment_fields.h"
#include "importexport/text_map.h"
#include "logcore/adif_format.h"
#include "logcore/app_info.h"
#include "logcore/band_plan.h"

namespace orv::ie
{

namespace
{

// Coded values (call, reports, flags, locator...) lose every ":" before
// they are measured, as readers that stop at a ":" in such a field expect;
// the date loses its "/" too. Free text (name, address, country, QSL
// manager, comment) is written as the log holds it: the length tells every
// reader where it ends, so "DR: PEP" comes back as it went.
QString Clean(const QString &v)
{
    if (!v.contains(QLatin1Char(':')))
        return v;
    QString out = v;
    out.remove(QLatin1Char(':'));
    return out;
}

void Field(QString &out, QStringView tag, const QString &value)
{
    AppendAdif(out, tag, Clean(value));
}

void TextField(QString &out, QStringView tag, const QString &value)
{
    AppendAdif(out, tag, value);
}

// A frequency is known when its text has a digit other than 0; "", "0" and
// "0.000" mean the log has none, and a FREQ of 0 would read back as 0 MHz.
bool KnownFrequency(const QString &freq)
{
    for (const QChar c : freq)
        if (c >= u'1' && c <= u'9')
            return true;
    return false;
}

} // namespace

QString AdifBannerLine()
{
    QStringList parts{QStringLiteral("Grupo Radio Mirtel")};
    for (const QString &p : {WebDelClub(), CorreoDelClub()})
        if (!p.isEmpty())
            parts << p;
    return parts.join(QStringLiteral(" - "));
}

QString AdifViaCode(const QString &via)
{
    static const TTextPair codes[] = {{"Directa", "D"}, {"Bureau", "B"}, {"Eurao", "U"},
                                      {"Digital", "E"}, {"Email", "E"},  {"En Mano", "D"}};
    return MapText(via, codes, via);
}

QString AdifAddress(const TLogRow &row)
{
    QStringList parts;
    for (const int col : {kColDireccion1, kColDireccion2, kColCp}) {
        const QString part = CellOf(row, col).trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

QString AdifContactLine(const TLogRow &row, const QString &stationCallsign)
{
    const auto c = [&](int col) -> const QString & { return CellOf(row, col); };
    QString out;
    out.reserve(480);
    Field(out, u"CALL", c(kColDistintivo));
    Field(out, u"QSO_DATE", QString(c(kColFecha)).remove(QLatin1Char('/')));
    Field(out, u"TIME_ON", c(kColUtc));
    Field(out, u"BAND", BandaAdif(c(kColBanda)));
    Field(out, u"MODE", ModoADIF(c(kColModo)));
    const QString sub = SubmodoADIF(c(kColModo));
    if (!sub.isEmpty())
        Field(out, u"SUBMODE", sub);
    Field(out, u"RST_SENT", c(kColRstE));
    Field(out, u"RST_RCVD", c(kColRstR));
    Field(out, u"STATION_CALLSIGN", stationCallsign);
    Field(out, u"OPERATOR", c(kColOperador));
    Field(out, u"QSL_SENT", c(kColQslEnv));
    Field(out, u"QSL_RCVD", c(kColQslRec));
    Field(out, u"QSL_SENT_VIA", AdifViaCode(c(kColQslVia)));
    Field(out, u"EQSL_QSL_RCVD", c(kColEqslRc));
    Field(out, u"EQSL_QSL_SENT", c(kColEqslEn));
    TextField(out, u"NAME", c(kColNombre));
    TextField(out, u"ADDRESS", AdifAddress(row));
    TextField(out, u"COUNTRY", c(kColPais));
    Field(out, u"GRIDSQUARE", c(kColLocator));
    Field(out, u"EMAIL", c(kColEmail));
    TextField(out, u"QSL_VIA", c(kColQslInfo));
    // The fields an import kept in the comment go out as their own again
    // (a comment without their opening quote holds none: written as it is,
    // uncopied). ADIF-like text that a comment holds ("<PROP_MODE:3>SAT")
    // is comment text and goes out inside COMMENT, never as a field.
    const QString &cell = c(kColComentarios);
    if (!cell.contains(QChar(u'\u2039'))) {
        TextField(out, u"COMMENT", cell);
    } else {
        QString comment;
        TAdifFields kept;
        SplitAdifCommentFields(cell, &comment, &kept);
        TextField(out, u"COMMENT", comment);
        for (const auto &[name, value] : kept)
            TextField(out, name, value);
    }
    if (KnownFrequency(c(kColFrecuencia)))
        Field(out, u"FREQ", FormatAdifFreq(c(kColBanda), c(kColFrecuencia)));
    out += QLatin1String("<EOR>");
    return out;
}

QStringList GenerateAdifLines(const std::vector<TLogRow> &contacts, const TExportRange &range,
                              const TAdifExportInfo &info)
{
    QStringList lines;
    lines.reserve(range.count + 4);
    lines << QStringLiteral("ADIF Creado por Orv Desktop") + info.version << info.banner
          << QStringLiteral("Log de ") + info.logCallsign + QStringLiteral(" exportado ") + info.exportedAt
          << QStringLiteral("<EOH>");
    for (int i = range.first; i < range.first + range.count; ++i)
        lines << AdifContactLine(contacts[size_t(i)], info.stationCallsign);
    return lines;
}

} // namespace orv::ie
