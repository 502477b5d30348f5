/*
 * Measures lengths, areas and offsets on the WGS84 ellipsoid for points held in map grid units.
 * Native points go through NativeToLatLong, which knows two projections and answers false for
 * others, and the degrees are handed to GeographicLib. GroundOffset also goes back the other way,
 * from degrees to native numbers. Nothing is kept between calls.
 */
#include "mapdata/coords/QGroundDistance.h"

#include <cmath>
#include <numbers>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>

#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"

bool NativeToLatLong(int projection, TPoint native, double& latitude, double& longitude) {
    // Native units are decimetres, and TMToLatLong takes the northing first.
    const double x = native.X / 10.0, y = native.Y / 10.0;
    switch (projection) {
    case mpNZTM: return TMToLatLong(y, x, latitude, longitude);
    case mpEPSG3857:
        latitude = MercatorYToLatitude(y);
        longitude = MercatorXToLongitude(x);
        return std::isfinite(latitude) && std::isfinite(longitude);
    default: return false;
    }
}

bool NativeToWGS84(int projection, TPoint native, double& latitude, double& longitude) {
    if (!NativeToLatLong(projection, native, latitude, longitude) || !std::isfinite(latitude) ||
        !std::isfinite(longitude) || std::fabs(latitude) > 90)
        return false;
    longitude = NormalizeLongitude(longitude);
    return true;
}

double GeodesicDistance(double latA, double lonA, double latB, double lonB) {
    double s = 0;
    GeographicLib::Geodesic::WGS84().Inverse(latA, lonA, latB, lonB, s);
    return s;
}

// On false, metres holds the legs added before the point that failed, so it must not be used.
bool GeodesicLength(int projection, const TPoint* points, int32_t count, double& metres) {
    metres = 0;
    if (!points || count < 2) return true;
    double lat0 = 0, lon0 = 0;
    if (!NativeToLatLong(projection, points[0], lat0, lon0)) return false;
    for (int32_t i = 1; i < count; ++i) {
        double lat = 0, lon = 0;
        if (!NativeToLatLong(projection, points[i], lat, lon)) return false;
        metres += GeodesicDistance(lat0, lon0, lat, lon);
        lat0 = lat;
        lon0 = lon;
    }
    return true;
}

bool GeodesicArea(int projection, const TPoint* points, int32_t count, double& squareMetres) {
    squareMetres = 0;
    if (!points || count < 3) return true;
    GeographicLib::PolygonArea ring(GeographicLib::Geodesic::WGS84());
    for (int32_t i = 0; i < count; ++i) {
        double lat = 0, lon = 0;
        if (!NativeToLatLong(projection, points[i], lat, lon)) return false;
        ring.AddPoint(lat, lon);
    }
    double perimeter = 0, area = 0;
    // Signed, either way round: the ring's own area whichever way it runs.
    ring.Compute(false, true, perimeter, area);
    squareMetres = std::fabs(area);
    return true;
}

bool GroundOffset(int projection, TPoint from, double eastMetres, double northMetres, TPoint& to) {
    double lat = 0, lon = 0;
    if (!NativeToLatLong(projection, from, lat, lon) || std::fabs(lat) >= 90) return false;
    const double distance = std::hypot(eastMetres, northMetres);
    // East comes first in atan2, which gives an azimuth clockwise from north: 1 m east and 0 north
    // is 90 degrees.
    const double azimuth = std::atan2(eastMetres, northMetres) * 180 / std::numbers::pi;
    double lat2 = lat, lon2 = lon;
    // Direct gives a longitude within -180 .. 180, so a start at 179.9 may end at -179.9. The
    // remainder step below turns the difference of -359.8 into 0.2 and the result into 180.1.
    if (distance > 0) GeographicLib::Geodesic::WGS84().Direct(lat, lon, azimuth, distance, lat2, lon2);
    // The same turn of the world as the start.
    lon2 = lon + std::remainder(lon2 - lon, 360.0);
    double x = 0, y = 0;
    switch (projection) {
    case mpNZTM:
        if (!LatLongToTM(lat2, lon2, x, y)) return false;
        break;
    case mpEPSG3857:
        x = lon2 / 180 * MercatorHalfWidth;
        y = LatitudeToMercatorY(lat2);
        break;
    default: return false;
    }
    return MetresToDecimetres(x, to.X) && MetresToDecimetres(y, to.Y);
}

double GroundPerNativeAcross(int projection, const TRect& view) {
    if (projection != mpEPSG3857) return 1.0;
    const double width = double(view.Right) - view.Left;
    if (!(width > 0)) return 1.0;
    const double cx = (double(view.Left) + view.Right) / 2, cy = (double(view.Top) + view.Bottom) / 2;
    // A view 1000 units wide is measured over 5 units each side of the centre, 1 metre in all.
    const double half = width / 200;
    double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
    if (!NativeToLatLong(projection, {int32_t(std::lround(cx - half)), int32_t(std::lround(cy))}, lat1, lon1) ||
        !NativeToLatLong(projection, {int32_t(std::lround(cx + half)), int32_t(std::lround(cy))}, lat2, lon2) ||
        std::fabs(lat1) >= 90)
        return 1.0;
    // Taken from the rounded ends that were converted, not from half, so that grid and ground
    // length cover the same stretch. In a view so narrow that both ends round to one number,
    // across is 0 and the answer is 1.
    const double across = (std::lround(cx + half) - std::lround(cx - half)) / 10.0;
    const double ground = GeodesicDistance(lat1, lon1, lat2, lon2);
    return across > 0 && ground > 0 ? ground / across : 1.0;
}
