/*
 * Derives country, zone, locator and local time data from a callsign by looking it up in the
 * reference tables. There are two routes: DatosDeIndicativo matches the leading letters and digits
 * against entity prefixes, while DatosCBDeIndicativo reads a leading division number. damedatos
 * picks the route by band and turns the result into display texts, adding distance and bearings.
 * The overloads without a table argument use the tables from TablasReferencia. The last four
 * functions return a single field, or an empty string when the callsign is blank.
 */
#include "logcore/callsign_lookup.h"

#include "logcore/geodesy.h"
#include "logcore/number_parse.h"
#include "platform/clock.h"
#include "platform/orv_logs.h"

namespace
{

const QString kNA = QStringLiteral("N/A");

QString OrDash(const QString &s)
{
    return s.isEmpty() ? QStringLiteral("--") : s;
}

bool IsBlankCall(const QString &call)
{
    return call.trimmed().isEmpty();
}

} // namespace

datosindi DatosDeIndicativo(const TReferenceTables &t, const QString &indicativo)
{
    const QString call = indicativo.toUpper();
    int row = -1;
    // The longest prefix wins: EA4ABC is tried as EA4AB, EA4A, EA4, EA and E, stopping at the
    // first row found. The min keeps the length within a shorter callsign, which is then tried
    // whole more than once.
    for (qsizetype len = 5; len >= 1 && row < 0; --len)
        row = t.FindPrefixRow(QStringView(call).left(std::min(len, call.size())));
    datosindi d;
    // Without a matching prefix the caller gets a default datosindi, whose fields damedatos shows
    // as "--".
    if (row < 0)
        return d;
    const TEntityRow &r = t.Entidades()[size_t(row)];
    const TReferenceTables::EntityView &v = t.View(row);
    d.prefijo = r.prefijo;
    d.nombre = r.nombre;
    d.itu = r.itu;
    d.cq = r.cq;
    d.conti = r.conti;
    d.lati = v.lati;
    d.longi = v.longi;
    d.huso = v.huso;
    d.dxcc = r.dxcc;
    d.locator = v.locator;
    // Bad coordinates are only logged; the record is still returned with their texts in it.
    if (!v.coordsValid)
        TrazaError(QStringLiteral("Coordenadas no validas en Form2.StringGrid1 fila ") +
                   QString::number(row) + QStringLiteral(": lat='") + v.lati + QStringLiteral("' lon='") +
                   v.longi + QLatin1Char('\''));
    return d;
}

datosindi DatosDeIndicativo(const QString &indicativo)
{
    return DatosDeIndicativo(*TablasReferencia(), indicativo);
}

int NumeroDivisionDeIndicativo(const QString &indicativo)
{
    // At most three leading ASCII digits count: 161AT101 gives 161, 1234 gives 123, and EA4ABC
    // gives 0 because its first character is not a digit.
    int n = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, indicativo.size()); ++i) {
        const char16_t c = indicativo[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        n = n * 10 + (c - u'0');
    }
    return n;
}

datosindi DatosCBDeIndicativo(const TReferenceTables &t, const QString &indicativo, bool *ok)
{
    if (ok)
        *ok = true;
    // Going through an int drops leading zeros, so 014 is looked up as "14". The same text serves
    // as prefijo and dxcc even when no division has that number.
    const QString num = QString::number(NumeroDivisionDeIndicativo(indicativo));
    datosindi d;
    d.prefijo = num;
    d.dxcc = num;
    d.nombre = kNA;
    d.conti = kNA;
    d.itu = kNA;
    d.cq = kNA;
    const int row = t.FindDivisionRow(num);
    if (row >= 0) {
        const TDivisionRow &r = t.Divisiones()[size_t(row)];
        d.nombre = r.nombre;
        d.conti = r.conti;
        d.locator = r.locator;
    }
    double lat = 0, lon = 0;
    // *ok reports only whether the locator converted to coordinates. The names already filled in
    // stay in the result when it did not.
    if (maidenhead_to_latlong(d.locator, lat, lon)) {
        d.lati = FormatGeneral(lat);
        d.longi = FormatGeneral(lon);
    } else if (ok) {
        *ok = false;
    }
    // Divisions carry no zones or time offset, so these come from the entity with the same name.
    // Without such an entity, itu and cq stay "N/A" and huso is left unset.
    const int entity = t.FindEntityByName(d.nombre);
    if (entity >= 0) {
        const TEntityRow &e = t.Entidades()[size_t(entity)];
        d.itu = e.itu;
        d.cq = e.cq;
        d.huso = t.View(entity).huso;
    }
    return d;
}

datosindi DatosCBDeIndicativo(const QString &indicativo, bool *ok)
{
    return DatosCBDeIndicativo(*TablasReferencia(), indicativo, ok);
}

QString HoraLocalDeHuso(const QString &huso)
{
    const QDateTime utc = orv::NowUtc().toUTC();
    // The offset counts in minutes, so half-hour zones (India, Iran,
    // Newfoundland) show their real time.
    const long offsetMin = long(RoundHalfEven(ParseLooseFloatDef(huso, 0) * 60.0));
    // The remainder wraps past midnight: 20:00 UTC with offset 5.5 is 1200 + 330 = 1530, which
    // leaves 90, or 01:30. In C++ it keeps the sign, so 01:00 with -3.5 gives 60 - 210 = -150, and
    // adding 1440 makes it 1290, or 21:30.
    long minuteOfDay = (utc.time().hour() * 60 + utc.time().minute() + offsetMin) % 1440;
    if (minuteOfDay < 0)
        minuteOfDay += 1440;
    return QStringLiteral("%1:%2")
        .arg(minuteOfDay / 60, 2, 10, QLatin1Char('0'))
        .arg(minuteOfDay % 60, 2, 10, QLatin1Char('0'));
}

TContactoActual damedatos(const TReferenceTables &t, const QString &indi, const QString &banda,
                          const QString &locatorFila)
{
    TContactoActual p;
    bool ok = true;
    // ok can only turn false on the 11M route; on other bands it stays true and the entity's
    // locator remains usable below.
    p.datos = banda == QLatin1String("11M") ? DatosCBDeIndicativo(t, indi, &ok) : DatosDeIndicativo(t, indi);
    const datosindi &d = p.datos;
    p.Label1 = OrDash(d.prefijo);
    p.Label2 = OrDash(d.nombre);
    p.Label3 = OrDash(d.itu);
    p.Label4 = OrDash(d.cq);
    p.Label5 = OrDash(d.conti);
    p.Label22 = OrDash(d.dxcc);
    p.Label28 = d.huso.isEmpty() ? QStringLiteral("--") : HoraLocalDeHuso(d.huso);

    // The logged contact's own locator wins over the entity's reference
    // point; a division locator that does not convert is not offered.
    QString loc = locatorFila.trimmed();
    // A row locator of any length but 4 or 6 counts as absent and is replaced by the looked-up
    // one.
    if (loc.size() != 4 && loc.size() != 6)
        loc = ok ? d.locator.trimmed() : QString();
    // The length is tested again because the replacement may be empty or of another length; all
    // five texts then become "--".
    if (loc.size() == 4 || loc.size() == 6) {
        p.Label6 = loc.toUpper();
        const TDistanciaRumbos dr = DistanciaYRumbos(loc);
        p.Label7 = dr.Distancia;
        p.Label8 = dr.RumboInicial;
        p.Label24 = dr.RumboFinal;
        p.Label26 = dr.RumboMedio;
    } else {
        p.Label6 = p.Label7 = p.Label8 = p.Label24 = p.Label26 = QStringLiteral("--");
    }
    return p;
}

TContactoActual damedatos(const QString &indi, const QString &banda, const QString &locatorFila)
{
    return damedatos(*TablasReferencia(), indi, banda, locatorFila);
}

QString PaisDeIndicativo(const QString &Indicativo)
{
    if (IsBlankCall(Indicativo))
        return QString();
    return DatosDeIndicativo(Indicativo).nombre;
}

QString DxccDeIndicativo(const QString &Indicativo)
{
    if (IsBlankCall(Indicativo))
        return QString();
    return DatosDeIndicativo(Indicativo).dxcc;
}

QString PaisCBDeIndicativo(const QString &Indicativo)
{
    // A blank callsign would otherwise be read as division number 0.
    if (IsBlankCall(Indicativo))
        return QString();
    bool ok = true;
    const QString name = DatosCBDeIndicativo(Indicativo, &ok).nombre;
    // A division whose locator does not convert gives no country, even when its name was found.
    if (!ok || name.isEmpty() || name == kNA)
        return QString();
    return name;
}

QString ContinenteDeIndicativo(const QString &Indicativo)
{
    if (IsBlankCall(Indicativo))
        return QString();
    // The pointer is kept for the whole function, so both lookups read the same tables.
    const std::shared_ptr<const TReferenceTables> t = TablasReferencia();
    const QString conti = DatosDeIndicativo(*t, Indicativo).conti;
    if (!conti.isEmpty() && conti != kNA)
        return conti;
    // The division's continent is tried only when the prefix lookup gave none.
    bool ok = true;
    const QString cb = DatosCBDeIndicativo(*t, Indicativo, &ok).conti;
    if (!ok || cb.isEmpty() || cb == kNA)
        return QString();
    return cb;
}
