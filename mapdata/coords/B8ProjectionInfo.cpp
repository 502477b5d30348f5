#include "mapdata/coords/B8ProjectionInfo.h"

#include <cmath>

#include "foundation/base/QSError.h"
#include "mapdata/coords/QSMapProjMath.h"

namespace {

bool MetresToNative(double e, double n, TPoint& p) {
    int32_t x, y;
    if (!MetresToDecimetres(e, x) || !MetresToDecimetres(n, y)) return false;
    p = {x, y};
    return true;
}

constexpr TRect NZMGGridRect{15500000, 70000000, 32800000, 51000000};

bool LatLongBounds(TRect& grid, TQDoubleRect& deg, int32_t& width) {
    grid = NZMGGridRect;
    deg = {163, 32, 180, 49}; // longitudes east, latitudes south, signs dropped
    width = 950000;
    return true;
}

bool GraticuleBounds(TRect& grid, TQDoubleRect& deg, int32_t& width) {
    grid = NZMGGridRect;
    deg = {162, 32, 180, 48};
    width = 950000;
    return true;
}

bool NZMGGridBounds(TRect& r) {
    r = NZMGGridRect;
    return true;
}

// Typed latitudes of the two geographic records are read against their
// degree rectangle, which holds southern latitudes without sign: a typed
// 41 is 41 S there.
double Southern(double latitude) { return -std::fabs(latitude); }

bool CopyLatLong(double lat, double lon, double& oLat, double& oLon) {
    oLat = lat;
    oLon = lon;
    return true;
}

bool Shift49To2000(double lat, double lon, double& oLat, double& oLon) {
    double h;
    return NZGD49ToWGS84(lat, lon, 0, false, oLat, oLon, h);
}

bool Shift2000To49(double lat, double lon, double& oLat, double& oLon) {
    double h;
    return WGS84ToNZGD49(lat, lon, 0, false, oLat, oLon, h);
}

// NZTM record.
bool TMGridToWGS84(TPoint g, double& lat, double& lon) { return TMToLatLong(g.Y / 10.0, g.X / 10.0, lat, lon); }
bool TMToNZGD49(TQDoublePoint p, double& lat, double& lon) {
    double a, b;
    return TMToLatLong(p.Y / 10.0, p.X / 10.0, a, b) && Shift2000To49(a, b, lat, lon);
}
bool TMFromNZGD49(double lat, double lon, TQDoublePoint& p) {
    double a, b, e, n;
    if (!Shift49To2000(lat, lon, a, b) || !LatLongToTM(a, b, e, n)) return false;
    TPoint q;
    if (!MetresToNative(e, n, q)) return false;
    p = {double(q.X), double(q.Y)};
    return true;
}

// NZGD49 record.
bool GD49FromNative(TPoint n, double& lat, double& lon) { return BNNativeToNZGD49(n, lat, lon); }
bool GD49ToNative(double lat, double lon, TPoint& n) { return NZGD49ToBNNative(Southern(lat), lon, n); }
bool GD49ToNZGD49(TQDoublePoint p, double& lat, double& lon) {
    lat = p.Y;
    lon = p.X;
    return true;
}
bool GD49FromNZGD49(double lat, double lon, TQDoublePoint& p) {
    p = {lon, lat};
    return true;
}

// WGS84 record.
bool WGSFromNative(TPoint n, double& lat, double& lon) { return NZTMToWGS84(n, lat, lon); }
bool WGSToNative(double lat, double lon, TPoint& n) { return WGS84ToBNNative(Southern(lat), lon, n); }
bool WGSToNZGD49(TQDoublePoint p, double& lat, double& lon) { return Shift2000To49(p.Y, p.X, lat, lon); }
bool WGSFromNZGD49(double lat, double lon, TQDoublePoint& p) {
    double a, b;
    if (!Shift49To2000(lat, lon, a, b)) return false;
    p = {b, a};
    return true;
}

// NZMG record.
bool MGFromNative(TPoint n, TPoint& g) { return BNNativeToNZMG(n, g); }
bool MGToNative(TPoint g, TPoint& n) { return NZMGToBNNative(g, n); }
bool MGToWGS84(TPoint g, double& lat, double& lon) {
    // Whole metres first.
    const int32_t e = static_cast<int32_t>(std::nearbyint(g.X / 10.0)) * 10;
    const int32_t n = static_cast<int32_t>(std::nearbyint(g.Y / 10.0)) * 10;
    if (!NZMGToWGS84(n, e, lat, lon)) {
        lat = lon = 0;
        return false;
    }
    return true;
}
bool MGFromWGS84(double lat, double lon, TPoint& g) {
    int32_t n, e;
    if (!WGS84ToNZMG(lat, lon, n, e)) return false;
    g = {e, n};
    return true;
}
bool MGToNZGD49(TQDoublePoint p, double& lat, double& lon) { return NZMGToNZGD49(p.Y / 10.0, p.X / 10.0, lat, lon); }
bool MGFromNZGD49(double lat, double lon, TQDoublePoint& p) {
    double e, n;
    TPoint q;
    if (!NZGD49ToNZMG(lat, lon, e, n) || !MetresToNative(e, n, q)) return false;
    p = {double(q.X), double(q.Y)};
    return true;
}

const TB8ProjectionInfo Table[4] = {
    {mpNZTM, "NZTM", "NZTM Easting, Northing", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, TMGridToWGS84, nullptr, TMToNZGD49, TMFromNZGD49},
    {mpNZGD49, "NZGD49", "NZGD49 Lat/Long", 1, LatLongBounds, GraticuleBounds, GD49FromNative, GD49ToNative,
     Shift49To2000, Shift2000To49, nullptr, nullptr, nullptr, nullptr, nullptr, GD49ToNZGD49, GD49FromNZGD49},
    {mpWGS84, "WGS84", "WGS84/NZGD2000 Lat/Long", 1, LatLongBounds, GraticuleBounds, WGSFromNative, WGSToNative,
     CopyLatLong, CopyLatLong, nullptr, nullptr, nullptr, nullptr, nullptr, WGSToNZGD49, WGSFromNZGD49},
    {mpNZMG, "NZMG", "NZMG Easting, Northing", 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     NZMGGridBounds, MGFromNative, MGToNative, MGToWGS84, MGFromWGS84, MGToNZGD49, MGFromNZGD49},
};

} // namespace

int GetProjectionCount() { return 4; }

const TB8ProjectionInfo* GetProjectionRecord(int index) {
    return index >= 0 && index < 4 ? &Table[index] : &Table[0];
}

void GetProjectionRecord(int index, TB8ProjectionInfo& record) { record = *GetProjectionRecord(index); }

int GetProjectionIndex(const TB8ProjectionInfo* record) {
    for (int i = 0; i < 4; ++i)
        if (record == &Table[i]) return i;
    return 0;
}

std::string GetProjectionName(int index, bool shortName) {
    if (index < 0 || index >= 4) return "Error";
    return shortName ? Table[index].ShortName : Table[index].LongName;
}

void FillProjectionNames(std::vector<std::string>* list, bool shortName) {
    if (!list) return;
    list->clear();
    for (int i = 0; i < 4; ++i) list->push_back(GetProjectionName(i, shortName));
}

std::string GetProjectionDisplayName(int index) {
    switch (index) {
    case 1: return "NZGD49";
    case 2: return "WGS84/NZGD2000";
    case 3: return "NZMG";
    default: return "NZTM";
    }
}

TQCoordinateParseRecord GetCoordinateParseRecord(const TB8ProjectionInfo& r) {
    TQCoordinateParseRecord p;
    p.Kind = r.Kind;
    p.GetLatLongBounds = r.GetLatLongBounds;
    p.GetGridBounds = r.GetGridBounds;
    p.LatLongToNative = r.LatLongToNative;
    p.GridToNative = r.GridToNative;
    return p;
}

bool NZTMToWGS84(TPoint native, double& lat, double& lon) {
    return TMToLatLong(native.Y / 10.0, native.X / 10.0, lat, lon);
}

bool BNNativeToNZGD49(TPoint native, double& lat, double& lon) {
    double a, b;
    return NZTMToWGS84(native, a, b) && Shift2000To49(a, b, lat, lon);
}

bool WGS84ToBNNative(double lat, double lon, TPoint& native) {
    double e, n;
    return LatLongToTM(lat, lon, e, n) && MetresToNative(e, n, native);
}

bool NZGD49ToBNNative(double lat, double lon, TPoint& native) {
    double a, b;
    return Shift49To2000(lat, lon, a, b) && WGS84ToBNNative(a, b, native);
}

bool GeodecToBNNative(int system, double lat, double lon, TPoint& native) {
    switch (system) {
    case gppWGS84: return WGS84ToBNNative(lat, lon, native);
    case gppNZGD49: return NZGD49ToBNNative(lat, lon, native);
    default: throw EQSError("Unsupported Geodetic Projection (GeodecToBNNative)");
    }
}

bool BNNativeToNZMG(TPoint native, TPoint& nzmg) {
    int32_t n, e;
    if (!NZTMToNZMG(native.Y, native.X, n, e)) return false;
    nzmg = {e, n};
    return true;
}

bool NZMGToBNNative(TPoint nzmg, TPoint& native) {
    int32_t n, e;
    if (!NZMGToNZTM(nzmg.Y, nzmg.X, n, e)) return false;
    native = {e, n};
    return true;
}

bool BNNativeToNZTM(TPoint native, TPoint& nztm) {
    nztm = native;
    return true;
}

bool NZTMToBNNative(TPoint nztm, TPoint& native) {
    native = nztm;
    return true;
}

namespace {

constexpr double kGridRegionSouth = -60, kGridRegionNorth = -25, kGridRegionWest = 155, kGridRegionEast = 195;

// Longitudes east from 0 to 360: the region's run on past 180 degrees.
double EastOf0(double longitude) {
    const double l = std::fmod(longitude, 360.0);
    return l < 0 ? l + 360 : l;
}

bool InGridRegion(double latitude, double longitude) {
    return latitude >= kGridRegionSouth && latitude <= kGridRegionNorth && longitude >= kGridRegionWest &&
           longitude <= kGridRegionEast;
}

} // namespace

TQDoubleRect WebMapGridRegion() {
    return {kGridRegionWest / 180 * MercatorHalfWidth * 10, LatitudeToMercatorY(kGridRegionNorth) * 10,
            kGridRegionEast / 180 * MercatorHalfWidth * 10, LatitudeToMercatorY(kGridRegionSouth) * 10};
}

bool GridToWebMap(const TB8ProjectionInfo& system, TQDoublePoint grid, TQDoublePoint& web) {
    if (!std::isfinite(grid.X) || !std::isfinite(grid.Y) || std::fabs(grid.X) > 1e9 || std::fabs(grid.Y) > 1e9)
        return false;
    double lat = 0, lon = 0;
    if (system.Code == mpNZTM) {
        if (!TMToLatLong(grid.Y / 10, grid.X / 10, lat, lon)) return false;
    } else if (system.Code == mpNZMG) {
        if (!NZMGToWGS84(static_cast<int32_t>(std::lround(grid.Y)), static_cast<int32_t>(std::lround(grid.X)), lat,
                         lon))
            return false;
    } else {
        return false;
    }
    lon = EastOf0(lon);
    if (!std::isfinite(lat) || !InGridRegion(lat, lon)) return false;
    // East of 180 degrees the map's numbers run on past the wrap line.
    web = {lon / 180 * MercatorHalfWidth * 10, LatitudeToMercatorY(lat) * 10};
    return std::isfinite(web.X) && std::isfinite(web.Y);
}

bool WebMapToGrid(const TB8ProjectionInfo& system, TQDoublePoint web, TQDoublePoint& grid) {
    if (!std::isfinite(web.X) || !std::isfinite(web.Y)) return false;
    const double lat = MercatorYToLatitude(web.Y / 10), lon = EastOf0(MercatorXToLongitude(web.X / 10));
    if (!std::isfinite(lat) || !InGridRegion(lat, lon)) return false;
    if (system.Code == mpNZTM) {
        double e = 0, n = 0;
        if (!LatLongToTM(lat, lon, e, n)) return false;
        grid = {e * 10, n * 10};
    } else if (system.Code == mpNZMG) {
        int32_t n = 0, e = 0;
        if (!WGS84ToNZMG(lat, lon, n, e)) return false;
        grid = {double(e), double(n)};
    } else {
        return false;
    }
    return std::isfinite(grid.X) && std::isfinite(grid.Y);
}
