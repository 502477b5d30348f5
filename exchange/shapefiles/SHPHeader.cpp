/*
 * Reads the fixed fields of a shapefile header from raw bytes, judges whether the file can be
 * taken, and turns its coordinates into native decimetre points. The checks, the shape kind and
 * the bounds fetch their fields through the three byte readers, which build values by shifting and
 * so work on a host of either byte order. Header corners go through ShapePointToNative, which
 * falls back to plain decimetres when a conversion is missing or fails. Nothing is kept between
 * calls.
 */
#include "exchange/shapefiles/SHPHeader.h"

#include "display/layers/B8SHPLayerServices.h"

#include <cmath>
#include <cstring>

#include "mapdata/coords/B8ProjectionInfo.h"

namespace {

// The position in this table is the TSHPShapeKind ordinal, and both lookups rely on it, so the
// order must follow the enum: code 15 stands at index 7, skPolygonZ.
constexpr int32_t kTypeCodes[14] = {0, 1, 3, 5, 8, 11, 13, 15, 18, 21, 23, 25, 28, 31};

// Decimetres of a metre value held inside the 32-bit range.
int32_t Decimetres(double metres) {
    const double v = std::nearbyint(metres * 10.0); // halves to even
    // This test must come before the range checks: a NaN fails both comparisons and would reach
    // the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

TSHPShapeKind SHPTypeToShapeKind(int32_t code) {
    for (int i = 0; i < 14; ++i)
        if (kTypeCodes[i] == code) return static_cast<TSHPShapeKind>(i);
    return skUnknown;
}

int32_t ShapeKindToSHPType(int kind) {
    // The second modulo brings negative kinds into 0..127: -1 becomes 127 and gives -1, while 131
    // becomes 3 and gives code 5.
    const int k = ((kind % 128) + 128) % 128;
    return k < 14 ? kTypeCodes[k] : -1;
}

bool IsPointShapeKind(TSHPShapeKind k) { return k == skPoint || k == skPointZ || k == skPointM; }
bool IsLineShapeKind(TSHPShapeKind k) { return k == skPolyLine || k == skPolyLineZ || k == skPolyLineM; }
bool IsPolygonShapeKind(TSHPShapeKind k) { return k == skPolygon || k == skPolygonZ || k == skPolygonM; }

int32_t ReadSHPBigInt32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                                uint32_t(p[3]));
}

int32_t ReadSHPInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

double ReadSHPDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool CheckSHPHeader(const uint8_t* header, int32_t version, int64_t fileSize) {
    if (!header || ReadSHPBigInt32(header) != SHPFileCode) return false;
    if (version >= 0 && ReadSHPInt32(header + 28) != version) return false;
    // Widened before doubling, since a length above 1073741823 words would overflow 32 bits.
    if (fileSize >= 0 && int64_t(ReadSHPBigInt32(header + 24)) * 2 != fileSize) return false;
    return true;
}

TSHPShapeKind GetSHPShapeKind(const uint8_t* header) {
    return header ? SHPTypeToShapeKind(ReadSHPInt32(header + 32)) : skUnknown;
}

TRect GetSHPHeaderBounds(const uint8_t* header, const TB8ProjectionInfo* record) {
    const double xmin = ReadSHPDouble(header + 36), ymin = ReadSHPDouble(header + 44);
    const double xmax = ReadSHPDouble(header + 52), ymax = ReadSHPDouble(header + 60);
    if (LongitudesBothWaysRound180(record, xmin, xmax)) return GetNativeMapBounds();
    const TPoint lt = ShapePointToNative(record, xmin, ymax);
    const TPoint rb = ShapePointToNative(record, xmax, ymin);
    return {lt.X, lt.Y, rb.X, rb.Y};
}

bool LongitudesBothWaysRound180(const TB8ProjectionInfo* record, double xmin, double xmax) {
    return record && record->Kind == 1 && xmin < 0 && xmax > 180;
}

bool CheckSHPProjection(const uint8_t* header, const TB8ProjectionInfo* record) {
    bool geographic = true;
    for (int offset = 36; offset <= 60; offset += 8) {
        // A value that is not a number looks like no degree either.
        const double v = ReadSHPDouble(header + offset);
        if (!(std::fabs(v) <= 360.0)) geographic = false;
    }
    const bool wantGeographic = record && record->Kind == 1;
    return geographic == wantGeographic;
}

TPoint ShapePointToNative(const TB8ProjectionInfo* record, double x, double y) {
    const TPoint plain{Decimetres(x), Decimetres(y)};
    if (!record) return plain;
    if (record->Kind == 1) {
        TPoint native;
        // The converter takes latitude first, so y goes before x.
        if (record->LatLongToNative && std::isfinite(x) && std::isfinite(y) &&
            record->LatLongToNative(y, x, native))
            return native;
        return plain;
    }
    TPoint native;
    // The grid conversion gets the point already rounded to decimetres, so finer fractions are
    // lost before it runs.
    if (record->GridToNative && record->GridToNative(plain, native)) return native;
    return plain;
}
