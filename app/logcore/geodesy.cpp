/*
 * Turns locators and coordinates into distances and bearings on the ellipsoid, and converts
 * between the two. The text functions at the end check the locator's length, convert it to a
 * point, run the geodesic calculation and round for display. Two separate Vincenty iterations do
 * that calculation: TBearing::Calculate supplies the displayed bearings, distVincenty the
 * displayed distances. Both hand the original degrees to KarneyInverse when the iteration limit is
 * reached without settling. Nothing is kept between calls except the last result inside a TBearing
 * object.
 */
#include "logcore/geodesy.h"

#include "logcore/number_parse.h"
#include "platform/settings_store.h"

#include <GeographicLib/Geodesic.hpp>

#include <cmath>

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// WGS-84 as TBearing has it.
namespace bearing
{
constexpr double b = 6356752.3142;
// This flattening has fewer digits than the one in the vincenty namespace. Exchanging the two sets
// of constants would shift results in their last digits.
constexpr double f = 0.00335281066474;
constexpr double eSqr = 0.00673949674227; // second eccentricity squared
// In radians: 1e-12 is about 6 micrometres along the equator (6378137 m * 1e-12).
constexpr double tolerance = 1e-12;
constexpr double equatorial = 1e-50;
constexpr int maxIter = 100;
} // namespace bearing

// WGS-84 as distVincenty has it.
namespace vincenty
{
constexpr double a = 6378137.0;
constexpr double b = 6356752.3142;
constexpr double f = 0.0033528106647474805;
constexpr double oneMinusF = 0.9966471893352525;
constexpr double tolerance = 1e-12;
constexpr int maxIter = 100;
} // namespace vincenty

// One step of the lambda iteration of distVincenty, with everything the
// distance and the azimuth need afterwards.
struct LambdaStep {
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    double next = 0; // the lambda this step gives
};

// Fixed inputs of one calculation: L is the longitude difference in radians, U1 and U2 are the
// reduced latitudes, kept as sines and cosines. distVincenty fills all five fields before the
// first Step.
struct VincentyPair {
    double L = 0, sinU1 = 0, cosU1 = 0, sinU2 = 0, cosU2 = 0;

    // Solves the spherical triangle for a guessed lambda and puts the corrected guess in next. The
    // pair itself stays unchanged, so the caller can repeat the step until two guesses agree.
    LambdaStep Step(double lambda) const
    {
        using namespace vincenty;
        LambdaStep s;
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double t1 = cosU2 * sinLambda;
        const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        s.sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        s.cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        s.sigma = std::atan2(s.sinSigma, s.cosSigma);
        const double sinAlpha = s.sinSigma == 0 ? 0 : cosU1 * cosU2 * sinLambda / s.sinSigma;
        s.cosSqAlpha = (1 + sinAlpha) * (1 - sinAlpha);
        // Along the equator cosSqAlpha is 0 and the quotient would be 0 / 0. The replacement has
        // no influence there, since C and the B of Distance are 0 too, but it has to be finite.
        if (sinU1 == 0 || sinU2 == 0 || s.cosSqAlpha == 0)
            s.cos2SigmaM = s.cosSigma;
        else
            s.cos2SigmaM = s.cosSigma - 2 * sinU1 * sinU2 / s.cosSqAlpha;
        const double C = f / 16 * s.cosSqAlpha * (4 + f * (4 - 3 * s.cosSqAlpha));
        s.next =
            L + (1 - C) * f * sinAlpha *
                    (s.sigma + C * s.sinSigma *
                                   (s.cos2SigmaM + C * s.cosSigma * (-1 + 2 * s.cos2SigmaM * s.cos2SigmaM)));
        return s;
    }

    double Distance(const LambdaStep &s) const
    {
        using namespace vincenty;
        // Runs from 0 on an equatorial path to about 0.00674 on a meridian, where cosSqAlpha is 1.
        // At 0, A is 1 and B is 0, which leaves b * sigma.
        const double uSq = s.cosSqAlpha * (a * a - b * b) / (b * b);
        const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
        const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
        const double c2 = s.cos2SigmaM;
        const double deltaSigma =
            B * s.sinSigma *
            (c2 + B / 4 *
                      (s.cosSigma * (-1 + 2 * c2 * c2) -
                       B / 6 * c2 * (-3 + 4 * s.sinSigma * s.sinSigma) * (-3 + 4 * c2 * c2)));
        return b * A * (s.sigma - deltaSigma);
    }

    // Expects the settled lambda, not L. The eastward part goes first into atan2, so 0 is north,
    // pi / 2 is east and westward courses are negative.
    double Azimuth(double lambda) const
    {
        return std::atan2(cosU2 * std::sin(lambda), cosU1 * sinU2 - sinU1 * cosU2 * std::cos(lambda));
    }
};

// Nearly antipodal points, where Vincenty's iteration never settles:
// Karney's geodesic inverse (GeographicLib) solves them exactly.
TBearingData KarneyInverse(double lat1, double lon1, double lat2, double lon2)
{
    const GeographicLib::Geodesic &g = GeographicLib::Geodesic::WGS84();
    double s12 = 0, azi1 = 0, azi2 = 0;
    g.Inverse(lat1, lon1, lat2, lon2, s12, azi1, azi2);
    TBearingData d;
    d.Distance = s12;
    // GeographicLib gives azimuths from -180 to 180, and FloatModulo keeps a negative sign, so a
    // turn is added first: -90 becomes 270, and 90 becomes 450 and then 90 again.
    d.InitialBearing = FloatModulo(azi1 + 360.0, 360.0);
    d.FinalBearing = FloatModulo(azi2 + 360.0, 360.0);
    return d;
}

} // namespace

// The result takes the sign of a: FloatModulo(-90, 360) stays -90. A caller that wants a positive
// angle adds a whole turn first.
double FloatModulo(double a, double b)
{
    return a - b * std::trunc(a / b);
}

// Iterates lambda, then derives distance and bearings from the last step. iter_ is written on
// every way out, so after a failed calculation it belongs to the new points while data_ still
// holds the earlier result.
void TBearing::Calculate(const TLaLoDegPoint &p1, const TLaLoDegPoint &p2)
{
    using namespace bearing;
    const double lat1 = p1.Latitude * kDegToRad;
    const double lat2 = p2.Latitude * kDegToRad;
    // The difference is not folded into half a turn. From 179 to -179 it is -358 degrees, which
    // the sines and cosines below treat like 2.
    const double dLon = (p2.Longitude - p1.Longitude) * kDegToRad;
    const double beta1 = std::atan((1 - f) * std::tan(lat1));
    const double beta2 = std::atan((1 - f) * std::tan(lat2));
    // The small offset keeps equal points away from a division by zero.
    const double sinBeta1 = std::sin(beta1) + 1e-15;
    const double cosBeta1 = std::cos(beta1) + 1e-15;
    const double sinBeta2 = std::sin(beta2);
    const double cosBeta2 = std::cos(beta2);

    double lambda = dLon, lambda0 = 0;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqrAlpha = 0, cos2Sigmam = 0;
    int n = 0;
    do {
        ++n;
        lambda0 = lambda;
        const double sinLambda0 = std::sin(lambda0), cosLambda0 = std::cos(lambda0);
        const double t1 = cosBeta2 * sinLambda0;
        const double t2 = cosBeta1 * sinBeta2 - sinBeta1 * cosBeta2 * cosLambda0;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        cosSigma = sinBeta1 * sinBeta2 + cosBeta1 * cosBeta2 * cosLambda0;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosBeta1 * cosBeta2 * sinLambda0 / sinSigma;
        cosSqrAlpha = (1 + sinAlpha) * (1 - sinAlpha);
        cos2Sigmam =
            std::fabs(cosSqrAlpha) < equatorial ? 0 : cosSigma - 2 * sinBeta1 * sinBeta2 / cosSqrAlpha;
        const double C1 = f / 16 * cosSqrAlpha * (4 + f * (4 - 3 * cosSqrAlpha));
        lambda = dLon + (1 - C1) * f * sinAlpha *
                            (sigma + C1 * sinSigma *
                                         (cos2Sigmam + C1 * cosSigma * (2 * cos2Sigmam * cos2Sigmam - 1)));
    } while (n < maxIter && std::fabs(lambda - lambda0) > tolerance);

    const double uSqr = cosSqrAlpha * eSqr;
    const double A1 = 1 + uSqr / 16384 * (4096 + uSqr * (-768 + uSqr * (320 - 175 * uSqr)));
    const double B1 = uSqr / 1024 * (256 + uSqr * (-128 + uSqr * (74 - 47 * uSqr)));
    const double CosSqr2Sigmam = cos2Sigmam * cos2Sigmam;
    const double dSigma =
        B1 * sinSigma *
        (cos2Sigmam + B1 / 4 *
                          (cosSigma * (2 * CosSqr2Sigmam - 1) -
                           B1 / 6 * cos2Sigmam * (4 * sinSigma * sinSigma - 3) * (4 * CosSqr2Sigmam - 3)));
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    const double alpha1 =
        std::atan2(cosBeta2 * sinLambda, cosBeta1 * sinBeta2 - sinBeta1 * cosBeta2 * cosLambda);
    // Direction of travel on arrival at p2, not the way back to p1: due east along the equator
    // gives about 90 degrees here and in alpha1.
    const double alpha2 =
        std::atan2(cosBeta1 * sinLambda, cosBeta1 * sinBeta2 * cosLambda - sinBeta1 * cosBeta2);

    TBearingData d;
    // True when the loop used up maxIter. A NaN compares false, passes this test and is caught by
    // the isfinite check further down.
    if (std::fabs(lambda - lambda0) > tolerance) {
        // The last iteration of an unsettled calculation is no answer: near
        // the antipode its bearings can be tens of degrees off.
        d = KarneyInverse(p1.Latitude, p1.Longitude, p2.Latitude, p2.Longitude);
        iter_ = n;
        data_ = d;
        return;
    }
    d.Distance = b * A1 * (sigma - dSigma);
    d.InitialBearing = FloatModulo(alpha1 + 2 * kPi, 2 * kPi) * kRadToDeg;
    d.FinalBearing = FloatModulo(alpha2 + 2 * kPi, 2 * kPi) * kRadToDeg;
    iter_ = n;
    if (!std::isfinite(d.Distance) || !std::isfinite(d.InitialBearing) || !std::isfinite(d.FinalBearing))
        return; // a failed calculation reports nothing and keeps what was there
    data_ = d;
}

double distVincenty(double lat1, double lon1, double lat2, double lon2, double &azim)
{
    using namespace vincenty;
    azim = 0;
    VincentyPair p;
    p.L = (lon2 - lon1) * kDegToRad;
    const double U1 = std::atan(oneMinusF * std::tan(lat1 * kDegToRad));
    const double U2 = std::atan(oneMinusF * std::tan(lat2 * kDegToRad));
    p.sinU1 = std::sin(U1);
    p.cosU1 = std::cos(U1);
    p.sinU2 = std::sin(U2);
    p.cosU2 = std::cos(U2);

    // The 100 lies far from a longitude difference in radians, at most 2 * pi for longitudes
    // within -180 to 180, so the loop runs at least once and fills s.
    double lambda = p.L, lambdaP = 100;
    int iter = 0;
    LambdaStep s;
    while (std::fabs(lambda - lambdaP) > tolerance && iter < maxIter) {
        s = p.Step(lambda);
        if (s.sinSigma == 0)
            return 0; // equal points
        lambdaP = lambda;
        lambda = s.next;
        ++iter;
    }
    if (std::fabs(lambda - lambdaP) > tolerance) {
        // Did not settle: nearly antipodal points. Reporting 0 km here would
        // put the antipode next door.
        const TBearingData k = KarneyInverse(lat1, lon1, lat2, lon2);
        // KarneyInverse gives 0 to 360 degrees, but azim runs from -pi to pi: 270 becomes -90 and
        // then about -1.571.
        azim = (k.InitialBearing > 180 ? k.InitialBearing - 360 : k.InitialBearing) * kDegToRad;
        return k.Distance;
    }
    const double d = p.Distance(s);
    // A NaN from the iteration compares false in both tolerance tests above and ends here as
    // distance 0, with azim still 0.
    if (!std::isfinite(d))
        return 0;
    azim = p.Azimuth(lambda);
    return d;
}

bool maidenhead_to_latlong(const QString &mh, double &lat, double &lon)
{
    lat = 0;
    lon = 0;
    // This true comes with the position 0, 0, so a caller has to test the length itself, as both
    // callers below do.
    if (mh.size() != 4 && mh.size() != 6)
        return true;
    const auto upper = [](QChar c) {
        return c.unicode() >= u'a' && c.unicode() <= u'z' ? QChar(c.unicode() - 32) : c;
    };
    const auto lower = [](QChar c) {
        return c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(c.unicode() + 32) : c;
    };
    const QChar f1 = upper(mh[0]), f2 = upper(mh[1]), d3 = upper(mh[2]), d4 = upper(mh[3]);
    const QChar s5 = mh.size() == 6 ? lower(mh[4]) : QLatin1Char('a');
    const QChar s6 = mh.size() == 6 ? lower(mh[5]) : QLatin1Char('a');
    const auto inRange = [](QChar c, char16_t first, char16_t last) {
        return c.unicode() >= first && c.unicode() <= last;
    };
    // A letter past R (field) or x (subsquare) would name a point off the
    // globe or in the neighbouring square: refuse it like a bad digit.
    if (!inRange(f1, u'A', u'R') || !inRange(f2, u'A', u'R') || !inRange(d3, u'0', u'9') ||
        !inRange(d4, u'0', u'9') || !inRange(s5, u'a', u'x') || !inRange(s6, u'a', u'x'))
        return false;
    // Fields are 20 degrees wide, squares 2 and subsquares 1/12, and the 0.5 picks the middle.
    // IN73 gives 160 + 14 + 0.0417 - 180 = -5.9583, and below 130 + 3 + 0.0208 - 90 = 43.0208.
    lon = 20.0 * (f1.unicode() - u'A') + 2.0 * (d3.unicode() - u'0') + (s5.unicode() - u'a' + 0.5) / 12.0 -
          180.0;
    lat = 10.0 * (f2.unicode() - u'A') + 1.0 * (d4.unicode() - u'0') + (s6.unicode() - u'a' + 0.5) / 24.0 -
          90.0;
    return true;
}

QString LatLonToLocator(double lat, double lon)
{
    // The north pole and the antimeridian belong to the last row and column
    // of the grid; past them there are no locator letters.
    double x = std::clamp(lon + 180.0, 0.0, std::nextafter(360.0, 0.0));
    double y = std::clamp(lat + 90.0, 0.0, std::nextafter(180.0, 0.0));
    // The clamp has already moved infinities to an edge, so this catches NaN, whose conversion to
    // int would be undefined.
    if (!std::isfinite(x))
        x = 0;
    if (!std::isfinite(y))
        y = 0;
    QString loc(6, QLatin1Char(' '));
    // Longitude and latitude alternate from coarse to fine. For 43.021, -5.958, x is 174.042 and y
    // is 133.021: fields 8 and 13 give IN, 14 / 2 and 3 give 73, and 0.042 * 12 and 0.021 * 24
    // stay below 1, giving aa.
    loc[0] = QChar(u'A' + int(std::trunc(x / 20)));
    loc[1] = QChar(u'A' + int(std::trunc(y / 10)));
    loc[2] = QChar(u'0' + int(std::trunc((int(std::trunc(x)) % 20) / 2)));
    loc[3] = QChar(u'0' + int(std::trunc(y)) % 10);
    loc[4] = QChar(u'a' + int(std::trunc((x - 2 * std::trunc(x / 2)) * 12)));
    loc[5] = QChar(u'a' + int(std::trunc((y - std::trunc(y)) * 24)));
    return loc;
}

double MeanBearing(double initial, double final_)
{
    // For bearings from 0 to 360 this is the signed turn, from -180 to just under 180. From 10 to
    // 340: 330 + 540 = 870, modulo 360 is 150, minus 180 is -30, so the mean is -5 and wraps to
    // 355.
    const double diff = FloatModulo(final_ - initial + 540.0, 360.0) - 180.0;
    if (diff == -180.0)
        return (initial + final_) / 2; // opposite directions: no shorter arc
    double mean = initial + diff / 2;
    if (mean < 0)
        mean += 360;
    else if (mean > 360)
        mean -= 360;
    return mean;
}

TLaLoDegPoint StationPosition()
{
    double lat = 0, lon = 0;
    // One unreadable value discards the other too, so a configured coordinate is not paired with a
    // default one. The default is the centre of IN73aa to three decimals.
    if (!StrictParseFloat(leekey(QString(), QStringLiteral("Latitud")), lat) ||
        !StrictParseFloat(leekey(QString(), QStringLiteral("Longitud")), lon))
        return {43.021, -5.958};
    return {lat, lon};
}

TDistanciaRumbos DistanciaYRumbos(const QString &locator)
{
    TDistanciaRumbos out;
    if (locator.size() != 4 && locator.size() != 6)
        return out;
    const TLaLoDegPoint station = StationPosition();
    TLaLoDegPoint point;
    if (!maidenhead_to_latlong(locator.toUpper(), point.Latitude, point.Longitude))
        return out;
    TBearing bearing;
    bearing.Calculate(station, point);
    double azim = 0;
    const double km =
        distVincenty(station.Latitude, station.Longitude, point.Latitude, point.Longitude, azim) / 1000;

    // Rounded before the mean is taken, so the mean fits the two figures shown: 10 and 13 give
    // 11.5. A bearing of 359.7 becomes 360, which MeanBearing accepts.
    const double initial = RoundHalfEven(bearing.InitialBearing());
    const double final_ = RoundHalfEven(bearing.FinalBearing());
    const double mean = MeanBearing(initial, final_);

    const QString deg = QStringLiteral("\u00B0");
    out.Distancia = FormatGeneral(RoundHalfEven(km)) + QStringLiteral(" km");
    out.RumboInicial = FormatGeneral(initial) + deg;
    out.RumboFinal = FormatGeneral(final_) + deg;
    out.RumboMedio = FormatGeneral(mean) + deg;
    return out;
}

QString DistanceKmFromLocator(const QString &locator, const QString &lat, const QString &lon)
{
    const QString loc = locator.trimmed();
    if (loc.size() != 4 && loc.size() != 6)
        return QString();
    double llat = 0, llon = 0;
    if (!maidenhead_to_latlong(loc, llat, llon))
        return QString();
    // The locator's point is used as its coordinate text reads.
    double p1lat = 0, p1lon = 0, p2lat = 0, p2lon = 0;
    if (!TryParseLooseFloat(CoordText(llat), p1lat) || !TryParseLooseFloat(CoordText(llon), p1lon) ||
        !TryParseLooseFloat(lat, p2lat) || !TryParseLooseFloat(lon, p2lon))
        return QString();
    double azim = 0;
    const double km = distVincenty(p1lat, p1lon, p2lat, p2lon, azim) / 1000;
    return FormatGeneral(RoundHalfEven(km)) + QStringLiteral(" Km");
}
