// Positions, Maidenhead locators, and ellipsoidal distances and bearings by
// Vincenty's inverse formula on the WGS-84 ellipsoid. Degrees at every
// interface (latitude positive north, longitude positive east), metres for
// distances; the texts give kilometres.
#pragma once

#include <QString>

struct TLaLoDegPoint {
    double Latitude = 0;
    double Longitude = 0;
};

// What one bearing calculation gives: distance in metres and the bearings
// at the start (towards the end point) and at the end (direction of
// arrival), degrees 0 <= x < 360.
struct TBearingData {
    double Distance = 0;
    double InitialBearing = 0;
    double FinalBearing = 0;
};

// One geodesic calculation. The values stay 0 until Calculate succeeds; a
// calculation that fails (a non-finite result) keeps the values it had.
// Nearly antipodal points, where Vincenty's iteration does not settle, are
// solved by Karney's method instead.
class TBearing
{
  public:
    void Calculate(const TLaLoDegPoint &p1, const TLaLoDegPoint &p2);
    double Distance() const { return data_.Distance; }
    double InitialBearing() const { return data_.InitialBearing; }
    double FinalBearing() const { return data_.FinalBearing; }
    const TBearingData &Data() const { return data_; }
    int Iter() const { return iter_; }

  private:
    TBearingData data_;
    int iter_ = 0;
};

// a - b * trunc(a / b): brings angles into 0 ... 2*pi.
double FloatModulo(double a, double b);

// Distance in metres from point 1 to point 2; `azim` is the forward azimuth
// at point 1 in radians (-pi ... pi). Equal points give 0. Nearly antipodal
// points, where the iteration does not settle, are solved by Karney's
// method instead of giving up.
double distVincenty(double lat1, double lon1, double lat2, double lon2, double &azim);

// Centre of the subsquare of a 4- or 6-character locator (a 4-character
// locator counts as subsquare "aa"). Characters 1-4 are upper-cased and 5-6
// lower-cased first. Any other length gives 0, 0 and true. False (and
// 0, 0) when the locator cannot be converted: character 3 or 4 is not a
// digit, a field letter is outside A-R or a subsquare letter outside a-x.
bool maidenhead_to_latlong(const QString &mh, double &lat, double &lon);

// Six-character locator of a point (subsquare letters in lower case).
// Latitude 90 and longitude 180 stay in the last row and column (R, 9, x).
QString LatLonToLocator(double lat, double lon);

// Mean of two bearings in degrees: halfway along the shorter arc between
// them, so 350 and 10 give 360 (north), not 180. Opposite directions have
// no shorter arc and give their plain average.
double MeanBearing(double initial, double final_);

// The station position from config.ini keys "Latitud" and "Longitud"
// (strict reading); 43.021, -5.958 when either is missing or unreadable.
TLaLoDegPoint StationPosition();

// The "Contacto Actual" texts from the station to a 4- or 6-character
// locator: "1234 km", and initial, final and mean bearing as "123°". All
// four are "--" for any other length or a locator that does not convert.
struct TDistanciaRumbos {
    QString Distancia = QStringLiteral("--");
    QString RumboInicial = QStringLiteral("--");
    QString RumboFinal = QStringLiteral("--");
    QString RumboMedio = QStringLiteral("--");
};
TDistanciaRumbos DistanciaYRumbos(const QString &locator);

// "1234 Km" from the trimmed 4- or 6-character locator to the point given
// as texts (decimal comma accepted); the empty text when the locator or a
// number cannot be read.
QString DistanceKmFromLocator(const QString &locator, const QString &lat, const QString &lon);
