#include "importexport/adif_writer.h"

#include "importexport/text_map.h"
#include "logcore/adif_format.h"
#include "logcore/app_info.h"

namespace orv::ie
{

namespace
{

// Values lose every ":" (and the date every "/") before they are measured.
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
    Field(out, u"BAND", c(kColBanda));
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
    Field(out, u"NAME", c(kColNombre));
    Field(out, u"ADDRESS", AdifAddress(row));
    Field(out, u"COUNTRY", c(kColPais));
    Field(out, u"GRIDSQUARE", c(kColLocator));
    Field(out, u"EMAIL", c(kColEmail));
    Field(out, u"QSL_VIA", c(kColQslInfo));
    Field(out, u"COMMENT", c(kColComentarios));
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
