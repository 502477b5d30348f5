#pragma once
// The shapefile header and the kinds of shapes, as published by ESRI: a
// 100-byte header at the start of the ".shp" (and ".shx"), its file code and
// length big-endian, everything else little-endian. The helpers check a file
// before it is imported, linked or drawn, and turn file coordinates into
// native points through one of the offered coordinate systems.
//
// Header: 0 file code 9994 (BE), 24 file length in 16-bit words (BE),
// 28 version 1000, 32 shape type, 36 Xmin, 44 Ymin, 52 Xmax, 60 Ymax,
// 68 Z and M ranges (doubles).
#include <cstddef>
#include <cstdint>

#include "platform/core/Types.h"

struct TB8ProjectionInfo;

// The internal ordinal of an ESRI shape type.
enum TSHPShapeKind : uint8_t {
    skNull = 0,
    skPoint = 1,        // 1
    skPolyLine = 2,     // 3
    skPolygon = 3,      // 5
    skMultiPoint = 4,   // 8
    skPointZ = 5,       // 11
    skPolyLineZ = 6,    // 13
    skPolygonZ = 7,     // 15
    skMultiPointZ = 8,  // 18
    skPointM = 9,       // 21
    skPolyLineM = 10,   // 23
    skPolygonM = 11,    // 25
    skMultiPointM = 12, // 28
    skMultiPatch = 13,  // 31
    skUnknown = 14,     // -1
};

inline constexpr size_t SHPHeaderSize = 100;
inline constexpr int32_t SHPFileCode = 9994;
inline constexpr int32_t SHPVersion = 1000;

// File code to ordinal; an unknown code gives skUnknown.
TSHPShapeKind SHPTypeToShapeKind(int32_t code);
// Ordinal (taken modulo 128) to file code; skUnknown and anything else -1.
int32_t ShapeKindToSHPType(int kind);

// The three families the map takes, plain or with Z or M.
bool IsPointShapeKind(TSHPShapeKind kind);
bool IsLineShapeKind(TSHPShapeKind kind);
bool IsPolygonShapeKind(TSHPShapeKind kind);
inline bool IsDrawableShapeKind(TSHPShapeKind kind) {
    return IsPointShapeKind(kind) || IsLineShapeKind(kind) || IsPolygonShapeKind(kind);
}

// Field reads of shapefile bytes (no alignment assumed).
int32_t ReadSHPBigInt32(const uint8_t* p);
int32_t ReadSHPInt32(const uint8_t* p);
double ReadSHPDouble(const uint8_t* p);

// True when the file code is 9994 and, for each expectation that is not
// negative, the version equals it and twice the word length equals the file
// size in bytes.
bool CheckSHPHeader(const uint8_t* header, int32_t version, int64_t fileSize);
TSHPShapeKind GetSHPShapeKind(const uint8_t* header);
// The header box in native coordinates: (Xmin, Ymax) gives Left and Top,
// (Xmax, Ymin) Right and Bottom (y up).
TRect GetSHPHeaderBounds(const uint8_t* header, const TB8ProjectionInfo* record);
// Whether a box of latitudes and longitudes has its longitudes written both
// ways round 180 degrees (past 180 and negative in one file or record): it
// then says nothing of where its shapes lie between, and is taken as the
// whole map's (each shape is placed by its own points).
bool LongitudesBothWaysRound180(const TB8ProjectionInfo* record, double xmin, double xmax);
// A box whose four values all lie within +-360 looks geographic: a
// geographic record (kind 1) asks for such a box, any other for one that is
// not.
bool CheckSHPProjection(const uint8_t* header, const TB8ProjectionInfo* record);
// A file coordinate pair to a native point: a geographic record converts
// (longitude x, latitude y); another record converts the grid decimetres
// (x * 10, y * 10, rounded); without a record, or when the conversion fails
// or is missing, the point is (x * 10, y * 10) rounded. Values beyond the
// 32-bit range are held at its ends (not a number gives 0).
TPoint ShapePointToNative(const TB8ProjectionInfo* record, double x, double y);
