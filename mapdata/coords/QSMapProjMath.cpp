#include "mapdata/coords/QSMapProjMath.h"

#include <cmath>
#include <complex>
#include <limits>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double DegToRad = Pi / 180.0;
constexpr double RadToDeg = 180.0 / Pi;

// Ellipsoids of the datum shift.
constexpr double Intl1924A = 6378388.0;
constexpr double Intl1924B = 6356911.946;
constexpr double GRS80A = 6378137.0;
constexpr double GRS80B = 6356752.3141;

// NZMG constants and the published coefficient tables.
constexpr double NZMGA = 6378388.0;
constexpr double NZMGOriginLat = -41.0;
constexpr double NZMGOriginLon = 173.0;
constexpr double NZMGFalseNorthing = 6023150.0;
constexpr double NZMGFalseEasting = 2510000.0;

constexpr double NZMG_A[10] = {0.6399175073, -0.1358797613, 0.063294409, -0.02526853,
                               0.0117879,    -0.0055161,    0.0026906,   -0.001333,
                               0.00067,      -0.00034};
using Complex = std::complex<double>;
const Complex NZMG_B[6] = {{0.7557853228, 0.0},          {0.249204646, 0.003371507},
                           {-0.001541739, 0.041058560},  {-0.10162907, 0.01727609},
                           {-0.26623489, -0.36249218},   {-0.6870983, -1.1651967}};
const Complex NZMG_C[6] = {{1.3231270439, 0.0},          {-0.577245789, -0.007809598},
                           {0.508307513, -0.112208952},  {-0.15094762, 0.18200602},
                           {1.01418179, 1.64497696},     {1.9660549, 2.5127645}};
constexpr double NZMG_D[9] = {1.5627014243, 0.5185406398, -0.03333098, -0.1052906,
                              -0.0368594,   0.007317,     0.01220,     0.00394,
                              -0.0013};

bool Finite(double v) { return std::isfinite(v); }
bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// Longitude brought into [0, 360): the NZ range tests are written in eastern
// degrees (159.5 .. 183.5), and 176.56 W is 183.44 E.
double EastLongitude(double longitude) {
    double l = std::fmod(longitude, 360.0);
    if (l < 0) l += 360.0;
    return l;
}

// Longitude brought into (-180, 180], as PROJ reports it.
double SignedLongitude(double longitude) {
    double l = std::fmod(longitude, 360.0);
    if (l > 180.0) l -= 360.0;
    else if (l <= -180.0) l += 360.0;
    return l;
}

// The NZ area of the datum shift: southern latitude between minLat and
// maxLat degrees, eastern longitude between minLon and maxLon.
bool InShiftArea(double latitude, double longitude, double minLat, double maxLat,
                 double minLon, double maxLon) {
    if (!Finite(latitude, longitude)) return false;
    if (latitude > 0) return false; // a northern point is not in New Zealand
    const double lat = -latitude;
    const double lon = EastLongitude(longitude);
    return lat >= minLat && lat <= maxLat && lon >= minLon && lon <= maxLon;
}

bool ShiftDatum(double latitude, double longitude, double height, bool forward,
                bool threeParameter, double& outLatitude, double& outLongitude,
                double& outHeight) {
    const double aFrom = forward ? Intl1924A : GRS80A;
    const double bFrom = forward ? Intl1924B : GRS80B;
    const double aTo = forward ? GRS80A : Intl1924A;
    const double bTo = forward ? GRS80B : Intl1924B;
    double x, y, z;
    if (!GeodeticToGeocentric(latitude * DegToRad, longitude * DegToRad, height, aFrom,
                              bFrom, x, y, z))
        return false;
    if (threeParameter) {
        if (forward) ApplyThreeParameterShift(x, y, z, 54.4, -20.1, 183.1);
        else ApplyThreeParameterShift(x, y, z, -54.4, 20.1, -183.1);
    } else {
        if (forward)
            ApplySevenParameterShift(x, y, z, 0.9999954007, 2.27862439e-6, 4.848137e-7,
                                     4.964492288e-6, 59.47, -5.04, 187.44);
        else
            ApplySevenParameterShift(x, y, z, 1.0000045993, -2.27862439e-6, -4.848137e-7,
                                     -4.964492288e-6, -59.47, 5.04, -187.44);
    }
    double lat, lon, h;
    if (!GeocentricToGeodetic(x, y, z, aTo, bTo, lat, lon, h)) return false;
    outLatitude = lat * RadToDeg;
    outLongitude = lon * RadToDeg;
    outHeight = h;
    return Finite(outLatitude, outLongitude) && Finite(outHeight);
}

} // namespace

void SetTMParameters(TQTMParams& p, double centralMeridian, double scaleFactor,
                     double originLatitude, double falseEasting, double falseNorthing,
                     double unit, double semiMajor, double inverseFlattening) {
    p.CentralMeridian = centralMeridian;
    p.ScaleFactor = scaleFactor;
    p.OriginLatitude = originLatitude;
    p.FalseEasting = falseEasting;
    p.FalseNorthing = falseNorthing;
    p.Unit = unit;
    p.SemiMajor = semiMajor;
    p.InverseFlattening = inverseFlattening;
    p.Flattening = inverseFlattening == 0 ? 0 : 1.0 / inverseFlattening;
    p.EccSquared = 2 * p.Flattening - p.Flattening * p.Flattening;
    p.SecondEccSquared = p.EccSquared / (1 - p.EccSquared);
    p.OriginArc = MeridianArc(p, originLatitude);
}

const TQTMParams& NZTMParams() {
    static const TQTMParams params = [] {
        TQTMParams p;
        SetTMParameters(p, 173.0 * DegToRad, 0.9996, 0.0, 1600000.0, 10000000.0, 1.0,
                        6378137.0, 298.257222101);
        return p;
    }();
    return params;
}

double MeridianArc(const TQTMParams& p, double lat) {
    const double e2 = p.EccSquared, e4 = e2 * e2, e6 = e4 * e2;
    return p.SemiMajor * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * lat -
                          3.0 / 8.0 * (e2 + e4 / 4 + 15 * e6 / 128) * std::sin(2 * lat) +
                          15.0 / 256.0 * (e4 + 3 * e6 / 4) * std::sin(4 * lat) -
                          35 * e6 / 3072 * std::sin(6 * lat));
}

double FootpointLatitude(const TQTMParams& p, double m) {
    const double f = p.Flattening;
    const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n2 * n2;
    const double g = p.SemiMajor * (1 - n) * (1 - n2) * (1 + 9 * n2 / 4 + 225 * n4 / 64);
    const double s = m / g;
    return s + (3 * n / 2 - 27 * n3 / 32) * std::sin(2 * s) +
           (21 * n2 / 16 - 55 * n4 / 32) * std::sin(4 * s) + (151 * n3 / 96) * std::sin(6 * s) +
           (1097 * n4 / 512) * std::sin(8 * s);
}

bool GeodeticToGeocentric(double lat, double lon, double h, double a, double b, double& x,
                          double& y, double& z) {
    const double a2 = a * a, b2 = b * b;
    const double cl = std::cos(lat), sl = std::sin(lat);
    const double n = a2 / std::sqrt(a2 * cl * cl + b2 * sl * sl);
    x = (n + h) * cl * std::cos(lon);
    y = (n + h) * cl * std::sin(lon);
    z = (h + n * b2 / a2) * sl;
    return Finite(x, y) && Finite(z);
}

bool GeocentricToGeodetic(double x, double y, double z, double a, double b, double& lat,
                          double& lon, double& h) {
    // Bowring's method, one step.
    const double a2 = a * a, b2 = b * b;
    const double p = std::sqrt(x * x + y * y);
    const double theta = std::atan2(a * z, b * p);
    const double st = std::sin(theta), ct = std::cos(theta);
    lat = std::atan((z + b * ((a2 - b2) / b2) * st * st * st) /
                    (p - a * ((a2 - b2) / a2) * ct * ct * ct));
    lon = std::atan2(y, x); // already in -pi .. pi
    const double sl = std::sin(lat), cl = std::cos(lat);
    h = p / cl - a2 / std::sqrt(b2 * sl * sl + a2 * cl * cl);
    return Finite(lat, lon) && Finite(h);
}

bool ApplyThreeParameterShift(double& x, double& y, double& z, double dx, double dy,
                              double dz) {
    x += dx;
    y += dy;
    z += dz;
    return true;
}

bool ApplySevenParameterShift(double& x, double& y, double& z, double s, double rx, double ry,
                              double rz, double dx, double dy, double dz) {
    // Each new value from the unshifted X, Y, Z.
    const double x0 = x, y0 = y, z0 = z;
    x = s * (x0 - rz * y0 - ry * z0) + dx;
    y = s * (rz * x0 + y0 - rx * z0) + dy;
    z = s * (ry * x0 + rx * y0 + z0) + dz;
    return true;
}

bool NZGD49ToWGS84(double latitude, double longitude, double height, bool threeParameter,
                   double& outLatitude, double& outLongitude, double& outHeight) {
    // The NZ area widened by 3.5 degrees of longitude and 1 of latitude.
    if (!InShiftArea(latitude, longitude, 31, 50, 159.5, 183.5)) return false;
    return ShiftDatum(latitude, longitude, height, true, threeParameter, outLatitude,
                      outLongitude, outHeight);
}

bool WGS84ToNZGD49(double latitude, double longitude, double height, bool threeParameter,
                   double& outLatitude, double& outLongitude, double& outHeight) {
    if (!InShiftArea(latitude, longitude, 32, 49, 163, 180)) return false;
    return ShiftDatum(latitude, longitude, height, false, threeParameter, outLatitude,
                      outLongitude, outHeight);
}

bool WGS84ToNZGD49Widened(double latitude, double longitude, double& outLatitude,
                          double& outLongitude) {
    if (!InShiftArea(latitude, longitude, 31, 50, 159.5, 183.5)) return false;
    double h;
    if (!ShiftDatum(latitude, longitude, 0, false, false, outLatitude, outLongitude, h)) return false;
    outLongitude = SignedLongitude(outLongitude);
    return true;
}

bool NZGD49ToNZMG(double latitude, double longitude, double& easting, double& northing) {
    if (!InShiftArea(latitude, longitude, 31, 50, 159.5, 183.5)) return false;
    const double lon = EastLongitude(longitude);
    const double dphi = (latitude - NZMGOriginLat) * 0.036;
    double psi = NZMG_A[9];
    for (int i = 8; i >= 0; --i) psi = NZMG_A[i] + dphi * psi;
    psi *= dphi;
    const Complex zin(psi, (lon - NZMGOriginLon) * DegToRad);
    Complex zeta = NZMG_B[5];
    for (int i = 4; i >= 0; --i) zeta = NZMG_B[i] + zin * zeta;
    zeta *= zin;
    northing = NZMGFalseNorthing + NZMGA * zeta.real();
    easting = NZMGFalseEasting + NZMGA * zeta.imag();
    return Finite(easting, northing);
}

bool NZMGToNZGD49(double northing, double easting, double& latitude, double& longitude) {
    if (!Finite(northing, easting)) return false;
    // The extent is compared in whole decimetres.
    const double e = std::nearbyint(easting * 10), n = std::nearbyint(northing * 10);
    if (e < 15500000 || e > 32800000 || n < 51000000 || n > 70000000) return false;
    const Complex z((northing - NZMGFalseNorthing) / NZMGA, (easting - NZMGFalseEasting) / NZMGA);
    Complex theta = NZMG_C[5];
    for (int i = 4; i >= 0; --i) theta = NZMG_C[i] + z * theta;
    theta *= z;
    for (int step = 0; step < 2; ++step) {
        // theta = (z + sum (n-1) B_n theta^n) / (sum n B_n theta^(n-1))
        Complex num = 5.0 * NZMG_B[5];
        for (int k = 4; k >= 1; --k) num = static_cast<double>(k) * NZMG_B[k] + theta * num;
        num = z + num * theta * theta;
        Complex den = 6.0 * NZMG_B[5];
        for (int k = 4; k >= 0; --k) den = static_cast<double>(k + 1) * NZMG_B[k] + theta * den;
        theta = num / den;
    }
    const double dpsi = theta.real();
    double dphi = NZMG_D[8];
    for (int i = 7; i >= 0; --i) dphi = NZMG_D[i] + dpsi * dphi;
    dphi *= dpsi;
    latitude = NZMGOriginLat + dphi / 0.036;
    longitude = SignedLongitude((theta.imag() + NZMGOriginLon * DegToRad) * RadToDeg);
    return Finite(latitude, longitude);
}

namespace {

// Krueger's series in the third flattening n, to n^6 (Karney, "Transverse
// Mercator with an accuracy of a few nanometres", 2011): exact to well
// below a millimetre as far as 4,000 km from the central meridian. The
// shorter series in the latitude (Redfearn's) lose metres across the reach
// of the NZ grid, 1,300 km either side.
struct TKruger {
    double A;          // rectifying radius
    double Alpha[6];   // forward
    double Beta[6];    // inverse
    double E;          // eccentricity
};

TKruger KrugerSeries(const TQTMParams& p) {
    const double f = p.Flattening;
    const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    TKruger k{};
    k.A = p.SemiMajor / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
    k.Alpha[0] = n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800;
    k.Alpha[1] = 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360;
    k.Alpha[2] = 61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440;
    k.Alpha[3] = 49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600;
    k.Alpha[4] = 34729 * n5 / 80640 - 3418889 * n6 / 1995840;
    k.Alpha[5] = 212378941 * n6 / 319334400;
    k.Beta[0] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800;
    k.Beta[1] = n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720;
    k.Beta[2] = 17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720;
    k.Beta[3] = 4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600;
    k.Beta[4] = 4583 * n5 / 161280 - 108847 * n6 / 3991680;
    k.Beta[5] = 20648693 * n6 / 638668800;
    k.E = std::sqrt(p.EccSquared);
    return k;
}

// The tangent of the conformal latitude for the tangent of the latitude.
double ConformalTangent(double tau, double e) {
    const double s = std::sinh(e * std::atanh(e * tau / std::hypot(1.0, tau)));
    return tau * std::hypot(1.0, s) - s * std::hypot(1.0, tau);
}

// The inverse of ConformalTangent by Newton's method.
double TangentFromConformal(double taup, double e) {
    const double e2m = 1 - e * e;
    double tau = taup / e2m;
    for (int i = 0; i < 8; ++i) {
        const double t = ConformalTangent(tau, e);
        const double d = (taup - t) / std::hypot(1.0, t) * (1 + e2m * tau * tau) / (e2m * std::hypot(1.0, tau));
        tau += d;
        if (!(std::fabs(d) >= 1e-14 * std::max(1.0, std::fabs(tau)))) break;
    }
    return tau;
}

// The distance along the meridian from the equator to the latitude, on the
// series' terms (the northing of the origin).
double KrugerArc(const TKruger& k, double latitude) {
    if (latitude == 0) return 0;
    const double xi = std::atan(ConformalTangent(std::tan(latitude), k.E));
    double sum = xi;
    for (int j = 1; j <= 6; ++j) sum += k.Alpha[j - 1] * std::sin(2 * j * xi);
    return k.A * sum;
}

} // namespace

bool LatLongToTM(const TQTMParams& p, double latitude, double longitude, double& easting,
                 double& northing) {
    if (!Finite(latitude, longitude) || std::fabs(latitude) >= 90.0) return false;
    const double lat = latitude * DegToRad;
    double w = longitude * DegToRad - p.CentralMeridian;
    w = std::remainder(w, 2 * Pi); // whole turns off: -pi .. pi
    // A point a quarter turn or more from the central meridian has no place
    // on the grid.
    if (std::fabs(w) >= Pi / 2) return false;
    const TKruger k = KrugerSeries(p);
    const double taup = ConformalTangent(std::tan(lat), k.E);
    const double xip = std::atan2(taup, std::cos(w));
    const double etap = std::asinh(std::sin(w) / std::hypot(taup, std::cos(w)));
    double xi = xip, eta = etap;
    for (int j = 1; j <= 6; ++j) {
        xi += k.Alpha[j - 1] * std::sin(2 * j * xip) * std::cosh(2 * j * etap);
        eta += k.Alpha[j - 1] * std::cos(2 * j * xip) * std::sinh(2 * j * etap);
    }
    const double k0 = p.ScaleFactor;
    easting = p.FalseEasting + k0 * k.A * eta / p.Unit;
    northing = p.FalseNorthing + k0 * (k.A * xi - KrugerArc(k, p.OriginLatitude)) / p.Unit;
    return Finite(easting, northing);
}

bool TMToLatLong(const TQTMParams& p, double northing, double easting, double& latitude,
                 double& longitude) {
    if (!Finite(northing, easting) || p.ScaleFactor == 0) return false;
    const TKruger k = KrugerSeries(p);
    const double k0 = p.ScaleFactor;
    const double xi = ((northing - p.FalseNorthing) * p.Unit / k0 + KrugerArc(k, p.OriginLatitude)) / k.A;
    const double eta = (easting - p.FalseEasting) * p.Unit / (k0 * k.A);
    double xip = xi, etap = eta;
    for (int j = 1; j <= 6; ++j) {
        xip -= k.Beta[j - 1] * std::sin(2 * j * xi) * std::cosh(2 * j * eta);
        etap -= k.Beta[j - 1] * std::cos(2 * j * xi) * std::sinh(2 * j * eta);
    }
    // Past a pole on the grid: the image of no point within a quarter turn
    // of the central meridian.
    if (!(std::cos(xip) > 0)) return false;
    const double taup = std::sin(xip) / std::hypot(std::sinh(etap), std::cos(xip));
    const double lat = std::atan(TangentFromConformal(taup, k.E));
    const double lon = p.CentralMeridian + std::atan2(std::sinh(etap), std::cos(xip));
    latitude = lat * RadToDeg;
    longitude = SignedLongitude(lon * RadToDeg);
    return Finite(latitude, longitude) && std::fabs(latitude) <= 90.0;
}

bool LatLongToTM(double latitude, double longitude, double& easting, double& northing) {
    return LatLongToTM(NZTMParams(), latitude, longitude, easting, northing);
}

bool TMToLatLong(double northing, double easting, double& latitude, double& longitude) {
    return TMToLatLong(NZTMParams(), northing, easting, latitude, longitude);
}

bool MetresToDecimetres(double metres, int32_t& decimetres) {
    const double d = std::nearbyint(metres * 10.0); // default rounding: ties to even
    if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) return false;
    decimetres = static_cast<int32_t>(d);
    return true;
}

bool NZMGToWGS84(int32_t northing, int32_t easting, double& latitude, double& longitude) {
    double lat, lon, h;
    if (!NZMGToNZGD49(northing / 10.0, easting / 10.0, lat, lon)) return false;
    return NZGD49ToWGS84(lat, lon, 0, false, latitude, longitude, h);
}

bool WGS84ToNZMG(double latitude, double longitude, int32_t& northing, int32_t& easting) {
    double lat, lon, h, e, n;
    if (!WGS84ToNZGD49(latitude, longitude, 0, false, lat, lon, h)) return false;
    if (!NZGD49ToNZMG(lat, lon, e, n)) return false;
    int32_t ni, ei;
    if (!MetresToDecimetres(n, ni) || !MetresToDecimetres(e, ei)) return false;
    northing = ni;
    easting = ei;
    return true;
}

bool NZMGToNZTM(int32_t northing, int32_t easting, int32_t& outNorthing, int32_t& outEasting) {
    double lat, lon, e, n;
    if (!NZMGToWGS84(northing, easting, lat, lon)) return false;
    if (!LatLongToTM(lat, lon, e, n)) return false;
    int32_t ni, ei;
    if (!MetresToDecimetres(n, ni) || !MetresToDecimetres(e, ei)) return false;
    outNorthing = ni;
    outEasting = ei;
    return true;
}

bool NZTMToNZMG(int32_t northing, int32_t easting, int32_t& outNorthing, int32_t& outEasting) {
    double lat, lon;
    if (!TMToLatLong(northing / 10.0, easting / 10.0, lat, lon)) return false;
    return WGS84ToNZMG(lat, lon, outNorthing, outEasting);
}

double NormalizeLongitude(double lon) {
    if (lon > 180) return lon - 360 * std::trunc((lon + 180) / 360);
    if (lon < -180) return lon + 360 * std::trunc(std::fabs(lon - 180) / 360);
    return lon;
}

double ClampMercatorLatitude(double lat) {
    if (lat < -MercatorLatitudeLimit) return -MercatorLatitudeLimit;
    if (lat > MercatorLatitudeLimit) return MercatorLatitudeLimit;
    return lat;
}

double LongitudeToMercatorX(double lon) { return NormalizeLongitude(lon) * MercatorHalfWidth / 180; }

double LatitudeToMercatorY(double lat) {
    return std::log(std::tan((ClampMercatorLatitude(lat) + 90) * Pi / 360)) / (Pi / 180) *
           MercatorHalfWidth / 180;
}

int64_t OnWebMapSide(int64_t x) {
    const int64_t turn = 2 * int64_t(std::llround(MercatorHalfWidth * 10));
    for (const int64_t c : {x, x + turn, x - turn})
        if (c >= WebMapWestX && c <= WebMapEastX) return c;
    return x;
}

double MercatorXToLongitude(double x) { return x / MercatorHalfWidth * 180; }

double MercatorYToLatitude(double y) {
    return (2 * std::atan(std::exp(y / MercatorHalfWidth * Pi)) - Pi / 2) * 180 / Pi;
}

namespace {

// The steps of the dispatcher; each answers false when it cannot convert.
bool GeoToNZMGMetres(double lat, double lon, TQDoublePoint& r) {
    int32_t n, e;
    if (!WGS84ToNZMG(lat, lon, n, e)) return false;
    r = {e / 10.0, n / 10.0};
    return true;
}

bool NZMGDecimetresToNZTMMetres(int32_t n, int32_t e, TQDoublePoint& r) {
    int32_t tn, te;
    if (!NZMGToNZTM(n, e, tn, te)) return false;
    r = {te / 10.0, tn / 10.0};
    return true;
}

bool NZMGMetresToNZTMMetres(const TQDoublePoint& p, TQDoublePoint& r) {
    int32_t n, e;
    if (!MetresToDecimetres(p.Y, n) || !MetresToDecimetres(p.X, e)) return false;
    return NZMGDecimetresToNZTMMetres(n, e, r);
}

bool GeoToMercator(double lat, double lon, TQDoublePoint& r) {
    r = {LongitudeToMercatorX(lon), LatitudeToMercatorY(lat)};
    return Finite(r.X, r.Y);
}

bool ConvertPair(int from, int to, const TQDoublePoint& p, TQDoublePoint& r, bool& supported) {
    supported = true;
    double lat, lon, h;
    switch (from) {
    case mpNZMG:
        switch (to) {
        case mpNZTM: return NZMGMetresToNZTMMetres(p, r);
        case mpWGS84:
        case mpEPSG3857: {
            int32_t n, e;
            if (!MetresToDecimetres(p.Y, n) || !MetresToDecimetres(p.X, e)) return false;
            if (!NZMGToWGS84(n, e, lat, lon)) return false;
            if (to == mpWGS84) {
                r = {lon, lat};
                return true;
            }
            if (lat < -MercatorLatitudeLimit || lat > MercatorLatitudeLimit) return false;
            return GeoToMercator(lat, lon, r);
        }
        case mpNZGD49:
            if (!NZMGToNZGD49(p.Y, p.X, lat, lon)) return false;
            r = {lon, lat};
            return true;
        }
        break;
    case mpNZTM:
        switch (to) {
        case mpNZMG: {
            int32_t n, e, mn, me;
            if (!MetresToDecimetres(p.Y, n) || !MetresToDecimetres(p.X, e)) return false;
            if (!NZTMToNZMG(n, e, mn, me)) return false;
            r = {me / 10.0, mn / 10.0};
            return true;
        }
        case mpWGS84:
            if (!TMToLatLong(p.Y, p.X, lat, lon)) return false;
            r = {lon, lat};
            return true;
        case mpNZGD49: {
            double glat, glon;
            if (!TMToLatLong(p.Y, p.X, glat, glon)) return false;
            if (!WGS84ToNZGD49(glat, glon, 0, false, lat, lon, h)) return false;
            r = {lon, lat};
            return true;
        }
        case mpEPSG3857:
            if (!TMToLatLong(p.Y, p.X, lat, lon)) return false;
            return GeoToMercator(lat, lon, r);
        }
        break;
    case mpWGS84:
    case mpEPSG3857: {
        if (from == mpWGS84) {
            lon = p.X;
            lat = p.Y;
        } else {
            lon = MercatorXToLongitude(p.X);
            lat = MercatorYToLatitude(p.Y);
        }
        switch (to) {
        case mpNZMG: return GeoToNZMGMetres(lat, lon, r);
        case mpNZTM: {
            int32_t n, e;
            if (!WGS84ToNZMG(lat, lon, n, e)) return false;
            return NZMGDecimetresToNZTMMetres(n, e, r);
        }
        case mpWGS84:
            r = {lon, lat};
            return true;
        case mpNZGD49: {
            double olat, olon;
            if (!WGS84ToNZGD49(lat, lon, 0, false, olat, olon, h)) return false;
            r = {olon, olat};
            return true;
        }
        case mpEPSG3857: return GeoToMercator(lat, lon, r);
        }
        break;
    }
    case mpNZGD49:
        switch (to) {
        case mpNZMG: {
            double e, n;
            if (!NZGD49ToNZMG(p.Y, p.X, e, n)) return false;
            r = {e, n};
            return true;
        }
        case mpNZTM: {
            double e, n;
            if (!NZGD49ToNZMG(p.Y, p.X, e, n)) return false;
            return NZMGMetresToNZTMMetres({e, n}, r);
        }
        case mpWGS84:
        case mpEPSG3857: {
            double olat, olon;
            if (!NZGD49ToWGS84(p.Y, p.X, 0, false, olat, olon, h)) return false;
            if (to == mpWGS84) {
                r = {olon, olat};
                return true;
            }
            return GeoToMercator(olat, olon, r);
        }
        }
        break;
    }
    supported = false;
    return false;
}

} // namespace

int ConvertProjectionPoint(int fromCode, int toCode, const TQDoublePoint& point,
                           TQDoublePoint& result) {
    if (fromCode == toCode) {
        result = point;
        return cpDone;
    }
    const int from = fromCode & 0x7F;
    if (from == toCode) return cpUnsupported; // a flagged code against itself is no pair
    if (from < mpNZMG || from > mpEPSG3857 || toCode < mpNZMG || toCode > mpEPSG3857)
        return cpUnsupported;
    // A value that is no number at all is an arithmetic failure, not a point
    // that lies outside a grid.
    if (!Finite(point.X, point.Y)) return cpArithmetic;
    TQDoublePoint r;
    bool supported = false;
    const bool ok = ConvertPair(from, toCode, point, r, supported);
    if (!supported) return cpUnsupported;
    if (!ok) return cpStepFailed;
    if (!Finite(r.X, r.Y)) return cpArithmetic;
    result = r;
    return cpDone;
}
