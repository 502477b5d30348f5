#include "mapdata/coords/QSQMDReprojector.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "mapdata/coords/QGridShiftNTv2.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "platform/core/Files.h"

namespace {

const char* const HeaderError = "Incorrect QMD header format";
const char* const KindError = "Map data object type not supported for reprojection";
const char* const PointError = "Point conversion error";
const char* const DamageError = "Map data object lies outside its block";

bool ToDecimetres(double x, double y, TPoint& p) {
    int32_t xi, yi;
    if (!MetresToDecimetres(x, xi) || !MetresToDecimetres(y, yi)) return false;
    p = {xi, yi};
    return true;
}

} // namespace

TQSQMDReprojector::TQSQMDReprojector() = default;
TQSQMDReprojector::~TQSQMDReprojector() = default;

int TQSQMDReprojector::MapProjectionCode(int projection) {
    switch (projection) {
    case mpNZMG: return rpNZMG;
    case mpNZTM: return rpNZTM;
    case mpEPSG3857: return rpWebMercator;
    default: return rpUnsupported;
    }
}

void TQSQMDReprojector::SetGridFile(const std::string& name) {
    if (name == GridFile) return;
    GridFile = name;
    Prepared = false;
}

void TQSQMDReprojector::Prepare() {
    if (Prepared) return;
    Prepared = true;
    std::error_code ec;
    if (GridFile.empty() || !std::filesystem::is_regular_file(platform::NativePath(GridFile), ec)) {
        GridShift.reset();
        return;
    }
    if (!GridShift) GridShift = std::make_unique<TQNZGD49to2000GridShiftNTv2>();
    // A grid that cannot be read, or that shifts other systems, is left
    // out: the seven-parameter shift serves instead.
    if (LoadGridFile(*GridShift, GridFile, false) != gsOK) GridShift.reset();
}

bool TQSQMDReprojector::DatumForward(double lat, double lon, double& outLat, double& outLon) {
    if (GridShift) return GridShift->ForwardDegrees(lat, lon, outLat, outLon);
    double h;
    return NZGD49ToWGS84(lat, lon, 0, false, outLat, outLon, h);
}

bool TQSQMDReprojector::DatumInverse(double lat, double lon, double& outLat, double& outLon) {
    if (GridShift) return GridShift->InverseDegrees(lat, lon, outLat, outLon);
    double h;
    return WGS84ToNZGD49(lat, lon, 0, false, outLat, outLon, h);
}

bool TQSQMDReprojector::ReprojectPoint(TPoint& p, int from, int to) {
    if (from == to && from >= rpNZMG && from <= rpWebMercator) return true;
    if (to == rpWebMercator && WebMapSide) {
        if (!ReprojectPointOnce(p, from, to)) return false;
        p.X = static_cast<int32_t>(OnWebMapSide(p.X));
        return true;
    }
    return ReprojectPointOnce(p, from, to);
}

bool TQSQMDReprojector::ReprojectPointOnce(TPoint& p, int from, int to) {
    double lat, lon, lat2, lon2, e, n;
    const double x = p.X / 10.0, y = p.Y / 10.0;
    switch (from) {
    case rpNZMG:
        if (!NZMGToNZGD49(y, x, lat, lon) || !DatumForward(lat, lon, lat2, lon2)) return false;
        if (to == rpNZTM) return LatLongToTM(lat2, lon2, e, n) && ToDecimetres(e, n, p);
        if (to == rpWebMercator)
            return ToDecimetres(LongitudeToMercatorX(lon2), LatitudeToMercatorY(lat2), p);
        return false;
    case rpNZTM:
        if (!TMToLatLong(y, x, lat, lon)) return false;
        if (to == rpNZMG)
            return DatumInverse(lat, lon, lat2, lon2) && NZGD49ToNZMG(lat2, lon2, e, n) && ToDecimetres(e, n, p);
        if (to == rpWebMercator) return ToDecimetres(LongitudeToMercatorX(lon), LatitudeToMercatorY(lat), p);
        return false;
    case rpWebMercator:
        lon = MercatorXToLongitude(x);
        lat = MercatorYToLatitude(y);
        if (to == rpNZMG)
            return DatumInverse(lat, lon, lat2, lon2) && NZGD49ToNZMG(lat2, lon2, e, n) && ToDecimetres(e, n, p);
        if (to == rpNZTM) return LatLongToTM(lat, lon, e, n) && ToDecimetres(e, n, p);
        return false;
    default: return false;
    }
}

bool TQSQMDReprojector::ReprojectPointCopy(const TPoint& point, TPoint& result, int from, int to) {
    TPoint p = point;
    if (!ReprojectPoint(p, from, to)) return false;
    result = p;
    return true;
}

bool TQSQMDReprojector::ReprojectPoints(uint8_t* data, int32_t count, int32_t stride, TRect& bounds,
                                        int from, int to) {
    bounds = kEmptyRect;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* at = data + static_cast<size_t>(i) * (8 + static_cast<size_t>(stride));
        TPoint p = ReadBlockPoint(at, 0);
        if (!ReprojectPoint(p, from, to)) {
            LastError = PointError;
            return false;
        }
        WriteBlockPoint(at, 0, p);
        bounds = UnionWorldRectPoint(bounds, p);
    }
    return true;
}

bool TQSQMDReprojector::ReprojectBlock(uint8_t* block, size_t size, bool stopOnError,
                                       TQToProjection toProjection, TQFromProjection fromProjection) {
    (void)stopOnError; // every failure ends the pass: the block is converted whole or not at all
    const int from = fromProjection.Code, to = toProjection.Code;
    LastError.clear();
    Prepare();
    if (!block || size < MapDataHeaderSize || ReadBlockUInt16(block) != MapDataBlockMarker ||
        ReadBlockUInt32(block + 4) != size) {
        LastError = HeaderError;
        return false;
    }
    uint32_t count = ReadBlockUInt16(block + 24);
    if (count == 0xFFFF && ReadBlockUInt32(block + 28) >= 1) count = ReadBlockUInt32(block + 28);
    const uint64_t dataStart = MapDataHeaderSize + static_cast<uint64_t>(MapObjectEntrySize) * count;
    if (dataStart > size) {
        LastError = HeaderError;
        return false;
    }
    // Converted into a copy, which replaces the block only when every
    // object converted.
    std::vector<uint8_t> work(block, block + size);
    uint8_t* b = work.data();
    const uint64_t areaLength = size - dataStart;
    TRect all = kEmptyRect;
    for (uint32_t i = 1; i <= count; ++i) {
        uint8_t* e = b + MapObjectEntrySize * static_cast<uint64_t>(i);
        const uint8_t kind = GetMapObjectEntryKind(e) & 127;
        const int64_t len = std::llabs(static_cast<int64_t>(GetMapObjectDataLength(e)));
        const uint64_t off = GetMapObjectDataOffset(e);
        if (kind == 0 || kind >= 12) {
            LastError = KindError;
            return false;
        }
        if (off > areaLength || static_cast<uint64_t>(len) > areaLength - off) {
            LastError = DamageError;
            return false;
        }
        uint8_t* data = b + dataStart + off;
        TRect bounds = GetMapObjectBounds(e);
        bool ok = true;
        switch (kind) {
        case mokTextPoint: {
            if (len < 8) {
                LastError = DamageError;
                return false;
            }
            if (MapObjectHasIcon(e)) {
                // The icon's box keeps its size around the converted centre.
                TPoint c = WorldRectCenter(bounds);
                ok = ReprojectPoint(c, from, to);
                if (ok) {
                    WriteBlockPoint(data, 0, c);
                    bounds = WorldRectAround(c, WorldRectWidth(bounds), WorldRectHeight(bounds));
                }
            } else {
                TPoint a = ReadBlockPoint(data, 0);
                ok = ReprojectPoint(a, from, to);
                if (ok) {
                    WriteBlockPoint(data, 0, a);
                    bounds = {a.X, a.Y, a.X, a.Y};
                }
            }
            break;
        }
        case mokStretchedText: {
            if (len < 8) {
                LastError = DamageError;
                return false;
            }
            TPoint c = WorldRectCenter(bounds);
            const int32_t h = WorldRectHeight(bounds);
            ok = ReprojectPoint(c, from, to);
            if (ok) {
                WriteBlockPoint(data, 0, c);
                // Zero wide at the new anchor, the old height centred on it.
                const TRect around = WorldRectAround(c, 0, h);
                bounds = {c.X, around.Top, c.X, around.Bottom};
            }
            break;
        }
        case mokMultipartPolygon: {
            const int64_t head = 8 * static_cast<int64_t>(GetMapObjectPartCount(e));
            if (head > len) {
                LastError = DamageError;
                return false;
            }
            ok = ReprojectPoints(data + head, static_cast<int32_t>((len - head) / 8), 0, bounds, from, to);
            break;
        }
        case mokNamedThickLine: {
            const int32_t nameLength = len >= 8 ? ReadBlockInt32(data + 4) : -1;
            if (nameLength < 0 || 8 + static_cast<int64_t>(nameLength) > len) {
                LastError = DamageError;
                return false;
            }
            const int64_t head = 8 + nameLength;
            ok = ReprojectPoints(data + head, static_cast<int32_t>((len - head) / 8), 0, bounds, from, to);
            break;
        }
        case mokTextPoints: {
            if (len < 8) {
                LastError = DamageError;
                return false;
            }
            const uint32_t textLength = ReadBlockUInt32(data);
            const int64_t step = 8 + static_cast<int64_t>(textLength);
            if (textLength > static_cast<uint32_t>(INT32_MAX - 8)) {
                LastError = DamageError;
                return false;
            }
            ok = ReprojectPoints(data + 8, static_cast<int32_t>((len - 8) / step),
                                 static_cast<int32_t>(textLength), bounds, from, to);
            break;
        }
        default:
            ok = ReprojectPoints(data, static_cast<int32_t>(len / 8), 0, bounds, from, to);
            break;
        }
        if (!ok) {
            if (LastError.empty()) LastError = PointError;
            return false;
        }
        WriteBlockRect(e + 4, bounds);
        all = UnionWorldRects(all, bounds);
    }
    WriteBlockRect(b + 8, all);
    std::copy(work.begin(), work.end(), block);
    return true;
}
