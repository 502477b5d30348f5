#pragma once
// Grid arithmetic of every coordinate conversion: NZMG, transverse Mercator
// (NZTM), spherical Web Mercator, geodetic <-> geocentric, the NZGD49 <->
// WGS84/NZGD2000 datum shift, the chained decimetre forms and the point
// dispatcher ConvertProjectionPoint.
//
// Angles are degrees at the interfaces (radians inside), grid values metres
// as doubles or decimetres as int32. Every routine answers false instead of
// returning a wrong value: signs of latitude and longitude are kept (a western
// longitude such as the Chatham Islands' 176.56 W is the same meridian as
// 183.44 E), and a point that a grid cannot hold is refused.
#include <cstdint>

#include "foundation/base/QMapEnums.h"
#include "mapdata/objects/MapGeomTypes.h"

struct TQTMParams {
    double CentralMeridian = 0;   // radians
    double ScaleFactor = 1;
    double OriginLatitude = 0;    // radians
    double FalseEasting = 0;      // m
    double FalseNorthing = 0;     // m
    double Unit = 1;              // grid units per metre
    double SemiMajor = 0;         // m
    double InverseFlattening = 0;
    // derived by SetTMParameters
    double Flattening = 0;
    double EccSquared = 0;
    double SecondEccSquared = 0;
    double OriginArc = 0;
};

void SetTMParameters(TQTMParams& params, double centralMeridian, double scaleFactor,
                     double originLatitude, double falseEasting, double falseNorthing,
                     double unit, double semiMajor, double inverseFlattening);
// The NZTM record (GRS80, 173 E, 0.9996, 1600000 / 10000000).
const TQTMParams& NZTMParams();

double MeridianArc(const TQTMParams& params, double latitude);
double FootpointLatitude(const TQTMParams& params, double arc);

// Geodetic (radians) <-> Earth-centred coordinates on the ellipsoid (a, b).
bool GeodeticToGeocentric(double latitude, double longitude, double height, double a,
                          double b, double& x, double& y, double& z);
bool GeocentricToGeodetic(double x, double y, double z, double a, double b,
                          double& latitude, double& longitude, double& height);
bool ApplyThreeParameterShift(double& x, double& y, double& z, double dx, double dy,
                              double dz);
bool ApplySevenParameterShift(double& x, double& y, double& z, double scale, double rx,
                              double ry, double rz, double dx, double dy, double dz);

// Datum shift, degrees. threeParameter false: the published seven-parameter
// NZGD49 -> NZGD2000 transformation, which every caller uses.
bool NZGD49ToWGS84(double latitude, double longitude, double height, bool threeParameter,
                   double& outLatitude, double& outLongitude, double& outHeight);
bool WGS84ToNZGD49(double latitude, double longitude, double height, bool threeParameter,
                   double& outLatitude, double& outLongitude, double& outHeight);

// The seven-parameter reverse shift over the area the forward shift takes
// (31 to 50 S, 159.5 to 183.5 E, the Chatham Islands west of 176.5 W
// included), so that every NZGD49 place the program reads can be written
// back; the longitude comes out in -180 .. 180.
bool WGS84ToNZGD49Widened(double latitude, double longitude, double& outLatitude,
                          double& outLongitude);

bool NZGD49ToNZMG(double latitude, double longitude, double& easting, double& northing);
bool NZMGToNZGD49(double northing, double easting, double& latitude, double& longitude);

// Transverse Mercator with a parameter record; the short forms use NZTM.
bool LatLongToTM(const TQTMParams& params, double latitude, double longitude,
                 double& easting, double& northing);
bool TMToLatLong(const TQTMParams& params, double northing, double easting,
                 double& latitude, double& longitude);
bool LatLongToTM(double latitude, double longitude, double& easting, double& northing);
bool TMToLatLong(double northing, double easting, double& latitude, double& longitude);

// Chained forms over decimetres.
bool NZMGToWGS84(int32_t northing, int32_t easting, double& latitude, double& longitude);
bool WGS84ToNZMG(double latitude, double longitude, int32_t& northing, int32_t& easting);
bool NZMGToNZTM(int32_t northing, int32_t easting, int32_t& outNorthing, int32_t& outEasting);
bool NZTMToNZMG(int32_t northing, int32_t easting, int32_t& outNorthing, int32_t& outEasting);

// Web Mercator on the sphere, world half-width 20037508.34 m.
inline constexpr double MercatorHalfWidth = 20037508.34;
inline constexpr double MercatorLatitudeLimit = 85.05112878;
double NormalizeLongitude(double longitude);
double ClampMercatorLatitude(double latitude);
double LongitudeToMercatorX(double longitude);
double LatitudeToMercatorY(double latitude);
double MercatorXToLongitude(double x);
double MercatorYToLatitude(double y);

// The Web map's own numbers from west to east (decimetres): from 121 E on
// past the wrap line to 141 W (Tahiti). A Web Mercator easting a whole turn
// of the world puts between them is written there: the Chatham Islands lie
// east of 180 degrees, as the map shows them; any other easting stays.
inline constexpr int32_t WebMapWestX = 134869168;
inline constexpr int32_t WebMapEastX = 243744755;
// What the map shows in NZTM (decimetres, y up): past the grid's extent to
// the Chatham Islands (eastings beyond E 2,100,000 m). NZTM's northings
// there are millions of metres north of its false origin, Web Mercator's
// south of the equator: the two sets of numbers never meet.
inline constexpr TRect NZTMMapBounds{3108887, 66552855, 28254995, 42229167};
int64_t OnWebMapSide(int64_t x);

// Metres to decimetres, nearest with ties to even; false when the value is
// not finite or does not fit 32 bits.
bool MetresToDecimetres(double metres, int32_t& decimetres);

// Result codes of ConvertProjectionPoint.
inline constexpr int cpDone = 0;
inline constexpr int cpUnsupported = -1;
inline constexpr int cpArithmetic = -2;
inline constexpr int cpStepFailed = -3;

// Grid points in metres, geographic points as (longitude, latitude) degrees.
int ConvertProjectionPoint(int fromCode, int toCode, const TQDoublePoint& point,
                           TQDoublePoint& result);
