// The station's one band plan: every band question of the program is
// answered here, so its edges are pinned.
#include "logcore/band_plan.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Pins the band plan from outside: tables of frequencies, texts and signals go through the lookup
// functions and the band name that comes back is compared, with an empty name meaning no band. The
// first tests cover plain kilohertz values and the 11M/10M border, the next one whole signals in
// hertz, and then the megahertz and kilohertz texts. The last test walks the plan itself for
// unique names and codes, ordered edges and overlaps. The tests share no state, so they run in any
// order.
TEST(PlanDeBandas, EdgesAreIncludedAndTheNextKilohertzIsOutside)
{
    // 11M stops at 27999.999 because 28000 belongs to 10M and both edges of a band are included.
    const struct {
        const char *banda;
        double desde, hasta; // kHz
    } bandas[] = {
        {"160M", 1800, 2000},        {"80M", 3500, 3900},           {"60M", 5200, 5500},
        {"40M", 7000, 7300},         {"30M", 10100, 10150},         {"20M", 14000, 14350},
        {"17M", 18068, 18168},       {"15M", 21000, 21450},         {"12M", 24890, 24990},
        {"11M", 26000, 27999.999},   {"10M", 28000, 29700},         {"6M", 50000, 54000},
        {"4M", 70000, 70500},        {"2M", 144000, 148000},        {"1.25M", 220000, 225000},
        {"70CM", 420000, 450000},    {"33CM", 902000, 928000},      {"23CM", 1240000, 1300000},
        {"13CM", 2300000, 2450000},  {"9CM", 3300000, 3500000},     {"6CM", 5650000, 5925000},
        {"3CM", 10000000, 10500000}, {"1.5CM", 24000000, 24250000}, {"6MM", 47000000, 47200000},
    };
    // Ties the table to the plan: a band added to the plan without a row here fails at once.
    EXPECT_EQ(PlanDeBandas().size(), std::size(bandas));
    for (const auto &b : bandas) {
        const QString nombre = QLatin1String(b.banda);
        EXPECT_EQ(NombreBandaDeKhz(b.desde), nombre) << b.banda;
        EXPECT_EQ(NombreBandaDeKhz(b.hasta), nombre) << b.banda;
        EXPECT_EQ(NombreBandaDeKhz((b.desde + b.hasta) / 2), nombre) << b.banda;
        // Not the same band, rather than no band: 1 kHz below 10M is 27999, which is 11M, and 1
        // kHz above the end of 11M is 10M.
        EXPECT_NE(NombreBandaDeKhz(b.desde - 1), nombre) << b.banda;
        EXPECT_NE(NombreBandaDeKhz(b.hasta + 1), nombre) << b.banda;
    }
}

// Adjacent bands leave no gap: every frequency from the start of 11M to
// the end of 10M is in one of them, the shared edge in the higher band.
TEST(PlanDeBandas, AdjacentBandsLeaveNoGap)
{
    const struct {
        const char *mhz, *banda;
    } casos[] = {{"27.999", "11M"}, {"27.9995", "11M"}, {"27.99999", "11M"},
                 {"28", "10M"},     {"28.0000", "10M"}, {"28.0001", "10M"}};
    for (const auto &c : casos)
        EXPECT_EQ(NombreBandaDeTextoMhz(QLatin1String(c.mhz)), QLatin1String(c.banda)) << c.mhz;
    // A step of 0.25 is exact in binary, so the sum does not drift: 28000 is hit exactly and the
    // last pass tests 29700 itself.
    for (double khz = 26000; khz <= 29700; khz += 0.25)
        EXPECT_FALSE(NombreBandaDeKhz(khz).isEmpty()) << khz;
}

// A transmission counts whole: both its ends inside one band, and the band
// the window shows when one is named.
TEST(PlanDeBandas, ASignalLiesInsideABandOnlyWhole)
{
    const struct {
        const char *banda;
        // In hertz, unlike the kilohertz edges above: the 20M end of 14350 kHz is 14350000 here,
        // so a signal from 14349990 to 14350010 is 10 Hz over.
        qint64 dial, desde, hasta;
        // The dial counts too: with no band named, 14000000 to 14000100 lies in 20M, yet a dial of
        // 13999000 has it refused.
        const char *motivo; // "" when the signal is inside
    } casos[] = {
        {"20M", 14074000, 14075500, 14075550, ""},
        {"20M", 14349500, 14349950, 14350000, ""},
        {"20M", 14349500, 14351000, 14351050, "la señal saldría en"},
        {"20M", 14349500, 14349990, 14350010, "la señal saldría en"},
        {"20M", 145000000, 145001500, 145001550, "el equipo está en"},
        {"20M", 7074000, 7075500, 7075550, "el equipo está en"},
        {"11M", 27998000, 27999980, 28000030, "la señal saldría en"},
        {"", 14070000, 14070940, 14071060, ""},
        {"", 14349500, 14350900, 14351100, "la señal saldría en"},
        {"", 13999000, 14000000, 14000100, "fuera de toda banda"},
        {"", 7070000, 7068800, 7069000, ""}, // lower sideband: below the dial
    };
    for (const auto &c : casos) {
        const QString r = SenalFueraDeBanda(QLatin1String(c.banda), c.dial, c.desde, c.hasta);
        if (!*c.motivo) {
            EXPECT_TRUE(r.isEmpty()) << c.banda << " " << c.desde << ": " << r.toStdString();
            continue;
        }
        // The expected words may open the message or close it, as the rows hold both kinds.
        EXPECT_TRUE(r.startsWith(QString::fromUtf8(c.motivo)) || r.endsWith(QString::fromUtf8(c.motivo)))
            << c.banda << " " << c.desde << ": " << r.toStdString();
        // With a band named, the message must also end by naming that band, whichever reason it
        // opened with.
        if (*c.banda) {
            EXPECT_TRUE(r.endsWith(QStringLiteral("fuera de la banda ") + QLatin1String(c.banda)))
                << r.toStdString();
        }
    }
    // The ends may come in either order, upper first here, and the upper one sits right on the
    // included edge.
    EXPECT_EQ(BandaDeSenal(14350000, 14349000), BandaDeNombre(QStringLiteral("20M")));
    // Each end is in a band, 11M and 10M, but not the same one, so there is no band for the
    // signal.
    EXPECT_EQ(BandaDeSenal(27999990, 28000010), nullptr);
}

TEST(PlanDeBandas, FrequencyTextsInMegahertzAndKilohertz)
{
    // A decimal comma and outer spaces are accepted. Zero, negatives and non-numbers give no band,
    // and so does 1.7999, which is 1799.9 kHz, just under 160M.
    const struct {
        const char *mhz, *banda;
    } mhz[] = {{"7.042", "40M"}, {"7,042", "40M"},   {" 7.042 ", "40M"}, {"27.999", "11M"}, {"28.0", "10M"},
               {"1.8", "160M"},  {"1.7999", ""},     {"145.500", "2M"},  {"0", ""},         {"abc", ""},
               {"", ""},         {"10368.1", "3CM"}, {"47100", "6MM"},   {"-7.042", ""}};
    for (const auto &c : mhz)
        EXPECT_EQ(NombreBandaDeTextoMhz(QString::fromUtf8(c.mhz)), QLatin1String(c.banda)) << c.mhz;
    // The whole text must be a number: 14025x is refused, not read as 14025.
    const struct {
        const char *khz, *banda;
    } khz[] = {{"14025.5", "20M"}, {"7200", "40M"}, {"27000", "11M"},
               {"14025x", ""},     {"", ""},        {"-14025", ""}};
    for (const auto &c : khz)
        EXPECT_EQ(NombreBandaDeTextoKhz(QString::fromUtf8(c.khz)), QLatin1String(c.banda)) << c.khz;
}

TEST(PlanDeBandas, DefaultsLieInsideTheirBandAndCodesAreUnique)
{
    // Sets of std::string find duplicates by their text; insert gives false in second for one
    // already there.
    std::set<std::string> nombres, cabrillo;
    for (const TBanda &b : PlanDeBandas()) {
        EXPECT_TRUE(nombres.insert(b.nombre).second) << b.nombre;
        EXPECT_TRUE(cabrillo.insert(b.cabrillo).second) << b.cabrillo;
        EXPECT_LT(b.desdeKhz, b.hastaKhz) << b.nombre;
        const QString defecto = FrecuenciaPorDefectoDeBanda(QLatin1String(b.nombre));
        // A band may have no default; one that has it must lead back to the same band when read as
        // megahertz text.
        if (!defecto.isEmpty()) {
            EXPECT_EQ(NombreBandaDeTextoMhz(defecto), QLatin1String(b.nombre)) << b.nombre;
        }
    }
    // The bands never overlap; two may only meet at one edge.
    for (const TBanda &a : PlanDeBandas())
        for (const TBanda &b : PlanDeBandas())
            if (&a != &b) {
                // With <= two bands may share an edge, while any real overlap fails both halves.
                EXPECT_TRUE(a.hastaKhz <= b.desdeKhz || b.hastaKhz <= a.desdeKhz)
                    << a.nombre << " " << b.nombre;
            }
    EXPECT_EQ(FrecuenciaPorDefectoDeBanda(QStringLiteral("60M")), QStringLiteral("5.357"));
    // Names match by exact case, so 40m finds nothing and the result is empty.
    EXPECT_EQ(FrecuenciaPorDefectoDeBanda(QStringLiteral("40m")), QString());
    EXPECT_EQ(BandaDeNombre(QStringLiteral("23CM"))->cabrillo, std::string("1.2G"));
}

} // namespace
