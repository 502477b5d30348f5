#pragma once
// The map-type enumerations shared across the program, and the view of a
// coordinate-system record that the coordinate parser needs.
#include <cstdint>

#include "foundation/base/QGeom.h"

enum TQSMapProjections : uint8_t {
    mpUnknown = 0,
    mpNZMG = 1,
    mpNZTM = 2,
    mpWGS84 = 3,
    mpNZGD49 = 4,
    mpEPSG3857 = 5, // Web Mercator
};

enum TQLatLongFormatType : uint8_t {
    llftDegree = 0,
    llftDegreeMin = 1,
    llftDegreeMinSec = 2,
};

// What the coordinate parser reads of a coordinate-system record: its kind
// (0 native grid in metres, 1 latitude/longitude, 2 another grid in metres)
// and four entries, any of which may be empty. Each returns true on success.
struct TQCoordinateParseRecord {
    uint8_t Kind = 0;
    // Degree rectangle: longitudes Left..Right, latitudes Top..Bottom, southern
    // latitudes without sign.
    bool (*GetLatLongBounds)(TRect& gridRect, TQDoubleRect& degreeRect, int32_t& referenceWidth) = nullptr;
    // Native world rectangle in decimetres, y up (Top > Bottom).
    bool (*GetGridBounds)(TRect& gridBounds) = nullptr;
    bool (*LatLongToNative)(double latitude, double longitude, TPoint& native) = nullptr;
    // Grid decimetres to the native point.
    bool (*GridToNative)(TPoint grid, TPoint& native) = nullptr;
};
