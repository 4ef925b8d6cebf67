#include "logcore/band_plan.h"

#include "logcore/number_parse.h"

#include <QLocale>

#include <algorithm>
#include <utility>

namespace
{

// Edges in kHz, both included. Where two bands meet (11M ends where 10M
// begins) they share the edge, which belongs to the higher band, so no
// frequency between them (27.9995 MHz) falls outside both. Each default frequency lies inside its own
// band, so leaving the entry panel's field with it keeps the band (60M
// included: 5.357 MHz). The 220 MHz band is written with a decimal point like
// every other band name ("1.5CM"), so the name is valid wherever the
// contact goes. The log's "1.5CM" for 24 GHz is ADIF's "1.25cm": the only
// band whose ADIF name is not the log's in another letter case.
const std::vector<TBanda> kPlan = {
    {"6MM", 47000000, 47200000, "", "47G", "47G", ""},
    {"1.5CM", 24000000, 24250000, "", "24G", "24G", "1.25cm"},
    {"3CM", 10000000, 10500000, "", "10G", "10G", ""},
    {"6CM", 5650000, 5925000, "", "5.7G", "5.7G", ""},
    {"9CM", 3300000, 3500000, "", "3.4G", "3.4G", ""},
    {"13CM", 2300000, 2450000, "2320.000", "2.3G", "2.3G", ""},
    {"23CM", 1240000, 1300000, "1272.000", "1.2G", "1.2G", ""},
    {"33CM", 902000, 928000, "", "902", "902", ""},
    {"70CM", 420000, 450000, "435.000", "432", "432", ""},
    {"1.25M", 220000, 225000, "", "222", "222", ""},
    {"2M", 144000, 148000, "145.500", "144", "2M", ""},
    {"4M", 70000, 70500, "70.150", "70", "4M", ""},
    {"6M", 50000, 54000, "51.000", "50", "6M", ""},
    {"10M", 28000, 29700, "28.120", "28000", "10M", ""},
    {"11M", 26000, 28000, "27.165", "27000", "11M", ""},
    {"12M", 24890, 24990, "24.910", "24900", "12M", ""},
    {"15M", 21000, 21450, "21.070", "21000", "15M", ""},
    {"17M", 18068, 18168, "18.100", "18068", "17M", ""},
    {"20M", 14000, 14350, "14.070", "14000", "20M", ""},
    {"30M", 10100, 10150, "10.140", "10100", "30M", ""},
    {"40M", 7000, 7300, "7.042", "7000", "40M", ""},
    {"60M", 5200, 5500, "5.357", "5355", "60M", ""},
    {"80M", 3500, 3900, "3.580", "3500", "80M", ""},
    {"160M", 1800, 2000, "1.870", "1800", "160M", ""},
};

// "7.042" is not exactly 7042 kHz in binary.
constexpr double kTolerancia = 1e-6;

} // namespace

const std::vector<TBanda> &PlanDeBandas()
{
    return kPlan;
}

const TBanda *BandaDeKhz(double khz)
{
    if (!(khz > 0))
        return nullptr;
    // From the highest band down: a shared edge goes to the higher band.
    for (const TBanda &b : kPlan)
        if (khz >= b.desdeKhz - kTolerancia && khz <= b.hastaKhz + kTolerancia)
            return &b;
    return nullptr;
}

const TBanda *BandaDeNombre(const QString &nombre)
{
    for (const TBanda &b : kPlan)
        if (nombre == QLatin1String(b.nombre))
            return &b;
    return nullptr;
}

const TBanda *BandaDeSenal(qint64 desdeHz, qint64 hastaHz)
{
    if (hastaHz < desdeHz)
        std::swap(desdeHz, hastaHz);
    // Bands are one interval each: both ends in the same band hold all
    // between them.
    const TBanda *b = BandaDeKhz(double(desdeHz) / 1000.0);
    return b && BandaDeKhz(double(hastaHz) / 1000.0) == b ? b : nullptr;
}

QString SenalFueraDeBanda(const QString &banda, qint64 dialHz, qint64 desdeHz, qint64 hastaHz)
{
    const TBanda *b = banda.isEmpty() ? BandaDeKhz(double(dialHz) / 1000.0) : BandaDeNombre(banda);
    if (b && BandaDeSenal(desdeHz, hastaHz) == b)
        return QString();
    const QLocale l;
    const auto mhz = [&l](qint64 hz) { return l.toString(double(hz) / 1e6, 'f', 6); };
    const QString fuera = b ? QStringLiteral(", fuera de la banda ") + QLatin1String(b->nombre)
                            : QStringLiteral(", fuera de toda banda");
    if (!b || BandaDeKhz(double(dialHz) / 1000.0) != b)
        return QStringLiteral("el equipo está en ") + mhz(dialHz) + QStringLiteral(" MHz") + fuera;
    return QStringLiteral("la señal saldría en ") + mhz(std::min(desdeHz, hastaHz)) + QLatin1Char('-') +
           mhz(std::max(desdeHz, hastaHz)) + QStringLiteral(" MHz con el dial en ") + mhz(dialHz) +
           QStringLiteral(" MHz") + fuera;
}

QString NombreBandaDeKhz(double khz)
{
    const TBanda *b = BandaDeKhz(khz);
    return b ? QLatin1String(b->nombre) : QString();
}

QString NombreBandaDeMhz(double mhz)
{
    return NombreBandaDeKhz(mhz * 1000.0);
}

QString NombreBandaDeTextoMhz(const QString &mhz)
{
    const double v = ParseLooseFloatDef(mhz, -1);
    return v > 0 ? NombreBandaDeMhz(v) : QString();
}

QString NombreBandaDeTextoKhz(const QString &khz)
{
    double v = 0;
    return StrictParseFloat(khz.trimmed(), v) ? NombreBandaDeKhz(v) : QString();
}

QString BandaAdif(const QString &banda)
{
    const TBanda *b = BandaDeNombre(banda);
    return b && *b->adif ? QLatin1String(b->adif) : banda;
}

QString BandaDeAdif(const QString &banda)
{
    const QString t = banda.trimmed();
    for (const TBanda &b : kPlan)
        if (*b.adif && t.compare(QLatin1String(b.adif), Qt::CaseInsensitive) == 0)
            return QLatin1String(b.nombre);
    return banda;
}

QString FrecuenciaPorDefectoDeBanda(const QString &banda)
{
    const TBanda *b = BandaDeNombre(banda);
    return b ? QLatin1String(b->defectoMhz) : QString();
}
