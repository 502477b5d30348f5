#pragma once
// Places on both sides of 180 degrees as a layer keeps them: in NZTM's
// decimetres, or in Web Mercator's as the Web map stores an edit (east of
// the wrap line for the Chatham Islands, as the map shows them), and a
// ground distance to judge a position read back by a real tool.
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/coords/QSMapProjMath.h"

namespace testsupport {

struct WebMapPlace {
    const char* Name;
    double Latitude, Longitude;
};

// Waitangi on the Chathams (176.5 W), a point off East Cape at 179.9 E,
// Whangārei and Ōtaki.
inline const std::vector<WebMapPlace>& WebMapPlaces() {
    static const std::vector<WebMapPlace> places = {
        {"Chathams", -43.9535, -176.5},
        {"179.9 E", -37.75, 179.9},
        {"Whangarei", -35.7251, 174.3237},
        {"Otaki", -40.7586, 175.1498},
    };
    return places;
}

// The place in the numbers of a layer kept in NZTM or in Web Mercator.
inline TPoint KeptPoint(int projection, const WebMapPlace& place) {
    if (projection == mpEPSG3857)
        return {int32_t(OnWebMapSide(std::llround(LongitudeToMercatorX(place.Longitude) * 10))),
                int32_t(std::llround(LatitudeToMercatorY(place.Latitude) * 10))};
    double e = 0, n = 0;
    LatLongToTM(place.Latitude, place.Longitude, e, n);
    return {int32_t(std::llround(e * 10)), int32_t(std::llround(n * 10))};
}

// Metres on the ground from the place to a latitude and longitude.
inline double MetresFrom(const WebMapPlace& place, double latitude, double longitude) {
    return GeodesicDistance(place.Latitude, place.Longitude, latitude, longitude);
}

} // namespace testsupport
