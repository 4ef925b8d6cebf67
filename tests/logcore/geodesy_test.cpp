/*
 * Checks the way from a Maidenhead locator to a distance and bearings in text. A locator is first
 * turned into the centre of its subsquare, in degrees; two points then go through distVincenty,
 * which gives metres and an azimuth in radians, or through TBearing, which gives both bearings in
 * degrees. The later tests run the whole path to finished texts, with one end taken from the
 * stored station or from position texts.
 */
#include "logcore/geodesy.h"
#include "platform/settings_store.h"

#include "lookup_print.h"
#include "orv_test.h"

#include <cmath>

namespace
{

constexpr double kRadToDeg = 57.29577951308232;

// J and N are fields 9 and 13: 9 x 20 - 180 = 0 E and 13 x 10 - 90 = 40 N; the square 11 adds 2
// and 1 degrees. Four characters are read as if aa followed, so JN11 gives the centre of its
// south-west subsquare, not of the square.
TEST(Maidenhead, SubsquareCentreAndFourCharacterLocators)
{
    double lat = 0, lon = 0;
    // JN11: south-west corner 41 N, 2 E; subsquare aa centre 1/48 N, 1/24 E of it.
    ASSERT_TRUE(maidenhead_to_latlong(QStringLiteral("JN11aa"), lat, lon));
    EXPECT_NEAR(lat, 41 + 1.0 / 48, 1e-12);
    EXPECT_NEAR(lon, 2 + 1.0 / 24, 1e-12);
    double lat4 = 0, lon4 = 0;
    ASSERT_TRUE(maidenhead_to_latlong(QStringLiteral("JN11"), lat4, lon4));
    EXPECT_EQ(lat4, lat);
    EXPECT_EQ(lon4, lon);
    // Case does not matter: characters 1-4 go up, 5-6 go down.
    for (const char *spelling : {"jn11AA", "JN11AA", "jn11aa"}) {
        double la = 0, lo = 0;
        ASSERT_TRUE(maidenhead_to_latlong(QString::fromLatin1(spelling), la, lo)) << spelling;
        EXPECT_EQ(la, lat) << spelling;
        EXPECT_EQ(lo, lon) << spelling;
    }
    // The default station position is the centre of IN73aa.
    ASSERT_TRUE(maidenhead_to_latlong(QStringLiteral("IN73"), lat, lon));
    EXPECT_NEAR(lat, 43.021, 5e-4);
    EXPECT_NEAR(lon, -5.958, 5e-4);
}

// The return value differs: a wrong length gives true with 0, 0, while bad characters give false.
// A caller going by the return value alone would take JN1 for the point 0 N, 0 E. The start value
// 5 shows that both outputs are written either way.
TEST(Maidenhead, WrongLengthIsZeroAndBadCharactersFail)
{
    for (const char *odd : {"", "JN1", "JN11a", "JN11aab"}) {
        double lat = 5, lon = 5;
        EXPECT_TRUE(maidenhead_to_latlong(QString::fromLatin1(odd), lat, lon)) << odd;
        EXPECT_EQ(lat, 0) << odd;
        EXPECT_EQ(lon, 0) << odd;
    }
    // A non-digit square, a field letter past R and a subsquare letter past x
    // would name points that are not the locator's.
    for (const char *bad : {"JNx1aa", "JN1 ", "SN11aa", "JZ11", "JN11ya", "JN11az", "JN11.a"}) {
        double lat = 5, lon = 5;
        EXPECT_FALSE(maidenhead_to_latlong(QString::fromLatin1(bad), lat, lon)) << bad;
        EXPECT_EQ(lat, 0) << bad;
        EXPECT_EQ(lon, 0) << bad;
    }
}

// The centre lies half a subsquare from each edge, so rounding cannot move it into the next one. A
// point on an edge, such as 0, 0, belongs to the subsquare north and east of it.
TEST(Maidenhead, LocatorRoundTrip)
{
    EXPECT_EQ(LatLonToLocator(0, 0), QStringLiteral("JJ00aa"));
    for (const char *loc : {"JJ00aa", "AA00aa", "RR99xx", "IN73aa", "IN80gh", "FN31pr", "PM95vq", "QF56od",
                            "RE78ir", "JO22rg", "GG66rd", "BL11bh"}) {
        double lat = 0, lon = 0;
        ASSERT_TRUE(maidenhead_to_latlong(QString::fromLatin1(loc), lat, lon));
        EXPECT_EQ(LatLonToLocator(lat, lon), QString::fromLatin1(loc));
    }
}

TEST(Maidenhead, PoleAndAntimeridianStayOnTheGrid)
{
    // Latitude 90 and longitude 180 belong to the last row and column
    // rather than to a letter "S" that no locator has.
    EXPECT_EQ(LatLonToLocator(90, 0), QStringLiteral("JR09ax"));
    EXPECT_EQ(LatLonToLocator(0, 180), QStringLiteral("RJ90xa"));
    EXPECT_EQ(LatLonToLocator(90, 180), QStringLiteral("RR99xx"));
    EXPECT_EQ(LatLonToLocator(-90, -180), QStringLiteral("AA00aa"));
}

// Reference values: Karney's geodesic algorithm (GeodSolve of GeographicLib)
// on WGS-84, and the published Flinders Peak - Buninyong line.
struct LineCase {
    const char *what;
    double lat1, lon1, lat2, lon2;
    // azi2 is the direction of travel at the second point, not the way back: 307.17 for the first
    // line, where the way back would be 127.17.
    double metres, azi1, azi2; // azimuths in degrees, 0 ... 360
};

// Westward lines are written as 360 minus the angle to bring them into 0 ... 360: 360 - 64.259 =
// 295.741 for IN80gh - FN31pr.
const LineCase kLines[] = {
    {"Flinders Peak - Buninyong", -37.951033416666667, 144.424867888888889, -37.652821138888889,
     143.926495527777778, 54972.271, 306.868159750, 307.173631},
    {"IN80gh - FN31pr", 40.3125, -3.458333333333343, 41.72916666666666, -72.70833333333333, 5661410.705466,
     360 - 64.25870786927, 360 - 113.03366729793},
    {"IO91wm - PM95vq", 51.52083333333334, -0.125, 35.6875, 139.79166666666669, 9584776.136486,
     31.58210746983, 156.32262815603},
    {"JN62gt - JO51aa", 42.8125, 12.541666666666657, 51.02083333333334, 10.041666666666657, 932023.097355,
     360 - 10.88396779984, 360 - 12.71470958734},
    {"KM72 - QF56od", 32.02083333333333, 34.04166666666666, -33.854166666666664, 151.20833333333331,
     14240712.019539, 110.01376824548, 106.42306012330},
    {"IN73aa - RE77xx", 43.02083333333334, -5.958333333333343, -42.020833333333336, 175.95833333333331,
     19822609.175773, 360 - 49.95916340815, 360 - 131.10778131571},
    // Nearly antipodal pairs on which Vincenty's iteration never settles.
    {"equator, 179.5 degrees apart", 0, 0, 0, 179.5, 19980861.9089, 55.966495140, 124.033504860},
    {"IN73 station - New Zealand", 43.021, -5.958, -42.9, 174.2, 19988818.5950, 360 - 14.963836259,
     360 - 165.066139867},
    {"40N 3W - 40.1S 176.9E", 40, -3, -40.1, 176.9, 19992108.7596, 170.319161895, 9.695131950},
};

double AngleDiff(double a, double b)
{
    // remainder brings the difference into -180 ... 180, so -64.259 from distVincenty matches
    // 295.741 in the table, and 359.9999999 lies next to 0.
    return std::fabs(std::remainder(a - b, 360.0));
}

TEST(Vincenty, DistancesAndBearingsAgainstKnownLines)
{
    for (const LineCase &c : kLines) {
        // 99 is outside -pi ... pi, so an azimuth left unset fails the range check.
        double azim = 99;
        const double d = distVincenty(c.lat1, c.lon1, c.lat2, c.lon2, azim);
        EXPECT_NEAR(d, c.metres, 0.002) << c.what;
        EXPECT_LT(AngleDiff(azim * kRadToDeg, c.azi1), 1e-6) << c.what;
        EXPECT_GE(azim, -M_PI) << c.what;
        EXPECT_LE(azim, M_PI) << c.what;

        TBearing b;
        b.Calculate({c.lat1, c.lon1}, {c.lat2, c.lon2});
        EXPECT_NEAR(b.Distance(), c.metres, 0.002) << c.what;
        EXPECT_LT(AngleDiff(b.InitialBearing(), c.azi1), 1e-6) << c.what;
        EXPECT_LT(AngleDiff(b.FinalBearing(), c.azi2), 1e-6) << c.what;
        EXPECT_GE(b.InitialBearing(), 0) << c.what;
        EXPECT_LT(b.InitialBearing(), 360) << c.what;
        EXPECT_GE(b.FinalBearing(), 0) << c.what;
        EXPECT_LT(b.FinalBearing(), 360) << c.what;
    }
}

// Between equal points no direction exists: distVincenty answers 0, and TBearing must at least
// give finite numbers. In the last pair the way over the south pole is the shorter one: 133.02 +
// 46.02 = 179.04 degrees of latitude, against 180.96 over the north pole.
TEST(Vincenty, EqualPointsAndMeridianAntipode)
{
    double azim = 1;
    EXPECT_EQ(distVincenty(43.021, -5.958, 43.021, -5.958, azim), 0);
    EXPECT_EQ(azim, 0);
    TBearing b;
    b.Calculate({43.021, -5.958}, {43.021, -5.958});
    EXPECT_NEAR(b.Distance(), 0, 1e-3);
    EXPECT_TRUE(std::isfinite(b.InitialBearing()));
    EXPECT_TRUE(std::isfinite(b.FinalBearing()));

    // Exactly opposite meridians: the line runs over the pole.
    EXPECT_NEAR(
        distVincenty(43.02083333333334, -5.958333333333343, -43.979166666666664, 174.04166666666669, azim),
        19897458.243323, 0.002);
}

TEST(Vincenty, FreshBearingIsZero)
{
    const TBearing b;
    EXPECT_EQ(b.Distance(), 0);
    EXPECT_EQ(b.InitialBearing(), 0);
    EXPECT_EQ(b.FinalBearing(), 0);
}

// Each result is the first bearing plus half the shorter turn to the second, not folded
// afterwards: 350 + 10 = 360, but 10 - 10 = 0. Exactly opposite bearings, 0 and 180, give 90.
TEST(Bearings, MeanTakesTheShorterArc)
{
    EXPECT_EQ(MeanBearing(350, 10), 360);
    EXPECT_EQ(MeanBearing(10, 350), 0);
    EXPECT_EQ(MeanBearing(90, 101), 95.5);
    EXPECT_EQ(MeanBearing(295, 247), 271);
    EXPECT_EQ(MeanBearing(0, 180), 90);
}

// home is made anew for each test, so a station stored by one is not there for the next; the
// default-station test has to begin without one.
class StationTexts : public ::testing::Test
{
  protected:
    orvtest::TempHome home;
    void SetStation(const char *lat, const char *lon)
    {
        grabakey(QString(), QStringLiteral("Latitud"), QString::fromLatin1(lat));
        grabakey(QString(), QStringLiteral("Longitud"), QString::fromLatin1(lon));
    }
};

TEST_F(StationTexts, DistanciaYRumbosFromTheStation)
{
    SetStation("40.3125", "-3.458333333333343");
    const TDistanciaRumbos r = DistanciaYRumbos(QStringLiteral("fn31pr"));
    EXPECT_EQ(r.Distancia, QStringLiteral("5661 km"));
    EXPECT_EQ(r.RumboInicial, QStringLiteral("296\u00B0"));
    EXPECT_EQ(r.RumboFinal, QStringLiteral("247\u00B0"));
    // The mean matches the two rounded bearings, (296 + 247) / 2 = 271.5; the unrounded 295.74 and
    // 246.97 would give 271.35.
    EXPECT_EQ(r.RumboMedio, QStringLiteral("271.5\u00B0"));
}

TEST_F(StationTexts, DefaultStationWhenThePositionIsMissingOrUnreadable)
{
    // Without a position the station is IN73aa's centre (43.021, -5.958),
    // so the distance to IN73 itself is zero.
    const TDistanciaRumbos none = DistanciaYRumbos(QStringLiteral("IN73"));
    EXPECT_EQ(none.Distancia, QStringLiteral("0 km"));
    SetStation("43,5", "-5.958"); // the strict reader refuses the comma
    EXPECT_EQ(DistanciaYRumbos(QStringLiteral("IN73")).Distancia, QStringLiteral("0 km"));
    // Half a position counts as none. The stored latitude with the default longitude would give
    // about 300 km instead of 0.
    SetStation("40.3125", "");
    EXPECT_EQ(DistanciaYRumbos(QStringLiteral("IN73")).Distancia, QStringLiteral("0 km"));
}

TEST_F(StationTexts, NearAntipodeGetsARealDistance)
{
    SetStation("43.021", "-5.958");
    double lat = 0, lon = 0;
    ASSERT_TRUE(maidenhead_to_latlong(QStringLiteral("RE76"), lat, lon));
    const TDistanciaRumbos r = DistanciaYRumbos(QStringLiteral("RE76"));
    EXPECT_NE(r.Distancia, QStringLiteral("0 km"));
    EXPECT_TRUE(r.Distancia.startsWith(QStringLiteral("19"))) << r.Distancia.toStdString();
}

// A leading blank is refused here, while DistanceKmFromLocator below accepts blanks around the
// locator.
TEST_F(StationTexts, DistanciaYRumbosRefusesWhatIsNoLocator)
{
    for (const char *bad : {"", "IN7", "IN73a", " IN73", "IN73aaa", "INx3aa", "ZZ99zz"}) {
        const TDistanciaRumbos r = DistanciaYRumbos(QString::fromLatin1(bad));
        EXPECT_EQ(r.Distancia, QStringLiteral("--")) << bad;
        EXPECT_EQ(r.RumboInicial, QStringLiteral("--")) << bad;
        EXPECT_EQ(r.RumboFinal, QStringLiteral("--")) << bad;
        EXPECT_EQ(r.RumboMedio, QStringLiteral("--")) << bad;
    }
}

TEST(DistanceKm, FromLocatorToTextPosition)
{
    // IO91wm to FN31pr's coordinates as the station window shows them.
    EXPECT_EQ(DistanceKmFromLocator(QStringLiteral("  IN80gh "), QStringLiteral("41.729"),
                                    QStringLiteral("-72.708")),
              QStringLiteral("5661 Km"));
    // The decimal comma that the stored station position refuses is accepted in these texts.
    EXPECT_EQ(
        DistanceKmFromLocator(QStringLiteral("in80GH"), QStringLiteral("41,729"), QStringLiteral("-72,708")),
        QStringLiteral("5661 Km"));
    EXPECT_EQ(
        DistanceKmFromLocator(QStringLiteral("IN73"), QStringLiteral("43.021"), QStringLiteral("-5.958")),
        QStringLiteral("0 Km"));
    EXPECT_EQ(
        DistanceKmFromLocator(QStringLiteral("IN80gh"), QStringLiteral("norte"), QStringLiteral("-72.708")),
        QString());
    EXPECT_EQ(DistanceKmFromLocator(QStringLiteral("IN80gh"), QStringLiteral("41.729"), QString()),
              QString());
    // For five characters maidenhead_to_latlong returns true with 0, 0, so the length has to be
    // refused separately or a distance from 0 N, 0 E would come out.
    EXPECT_EQ(
        DistanceKmFromLocator(QStringLiteral("IN80g"), QStringLiteral("41.729"), QStringLiteral("-72.708")),
        QString());
    EXPECT_EQ(
        DistanceKmFromLocator(QStringLiteral("INx0gh"), QStringLiteral("41.729"), QStringLiteral("-72.708")),
        QString());
}

} // namespace
