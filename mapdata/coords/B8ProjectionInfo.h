#pragma once
// The four coordinate systems users see and type coordinates in, with their
// names and conversion procedures, and the native/geodetic helpers used by
// the GPS, shapefile and data-link code. "Native" is NZTM decimetres.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "mapdata/objects/MapGeomTypes.h"

struct TB8ProjectionInfo {
    uint8_t Code;              // TQSMapProjections
    const char* ShortName;     // at most 15 characters
    const char* LongName;      // at most 40 characters
    uint8_t Kind;              // 0 native grid (NZTM), 1 latitude/longitude, 2 other grid
    // Each entry may be empty; each answers true when it converted.
    bool (*GetLatLongBounds)(TRect& gridRect, TQDoubleRect& degreeRect, int32_t& referenceWidth);
    bool (*GetGraticuleBounds)(TRect& gridRect, TQDoubleRect& degreeRect, int32_t& referenceWidth);
    bool (*LatLongFromNative)(TPoint native, double& latitude, double& longitude);
    bool (*LatLongToNative)(double latitude, double longitude, TPoint& native);
    bool (*LatLongToWGS84)(double latitude, double longitude, double& outLatitude, double& outLongitude);
    bool (*LatLongFromWGS84)(double latitude, double longitude, double& outLatitude, double& outLongitude);
    bool (*GetGridBounds)(TRect& gridBounds);
    bool (*GridFromNative)(TPoint native, TPoint& grid);
    bool (*GridToNative)(TPoint grid, TPoint& native);
    bool (*GridToWGS84)(TPoint grid, double& latitude, double& longitude);
    bool (*GridFromWGS84)(double latitude, double longitude, TPoint& grid);
    // Grid systems take (easting, northing) decimetres, geographic ones
    // (longitude, latitude) degrees.
    bool (*ToNZGD49)(TQDoublePoint point, double& latitude, double& longitude);
    bool (*FromNZGD49)(double latitude, double longitude, TQDoublePoint& point);
};

int GetProjectionCount();
inline int GetProjectionTableSize() { return GetProjectionCount(); }
inline int GetDefaultProjectionIndex() { return 0; }
// Index 0..3; any other index gives the NZTM record.
const TB8ProjectionInfo* GetProjectionRecord(int index);
void GetProjectionRecord(int index, TB8ProjectionInfo& record);
// The index of a table record; any other pointer gives 0.
int GetProjectionIndex(const TB8ProjectionInfo* record);
// "Error" for an index outside 0..3.
std::string GetProjectionName(int index, bool shortName);
void FillProjectionNames(std::vector<std::string>* list, bool shortName);
std::string GetProjectionDisplayName(int index);
// The view of a record that the coordinate parser reads.
TQCoordinateParseRecord GetCoordinateParseRecord(const TB8ProjectionInfo& record);

// Native (NZTM decimetres) <-> geodetic. Signs are kept: a latitude north of
// the equator stays north.
bool NZTMToWGS84(TPoint native, double& latitude, double& longitude);
inline bool BNNativeToWGS84(TPoint native, double& latitude, double& longitude) {
    return NZTMToWGS84(native, latitude, longitude);
}
bool BNNativeToNZGD49(TPoint native, double& latitude, double& longitude);
bool WGS84ToBNNative(double latitude, double longitude, TPoint& native);
bool NZGD49ToBNNative(double latitude, double longitude, TPoint& native);

enum TB8SupportedGeodecProjections : uint8_t { gppWGS84 = 0, gppNZGD49 = 1 };
// Raises EQSError "Unsupported Geodetic Projection (GeodecToBNNative)" for
// another system.
bool GeodecToBNNative(int system, double latitude, double longitude, TPoint& native);

// Integer decimetre forms, easting in X.
bool BNNativeToNZMG(TPoint native, TPoint& nzmg);
bool NZMGToBNNative(TPoint nzmg, TPoint& native);
bool BNNativeToNZTM(TPoint native, TPoint& nztm);
bool NZTMToBNNative(TPoint nztm, TPoint& native);

// A grid system's numbers (the NZTM and NZMG records: easting and northing
// in decimetres) and the Web map's (decimetres, east of 180 degrees past the
// wrap line), both ways through WGS84 latitude and longitude. False for a
// geographic system, a point the conversion cannot take, and places off the
// New Zealand region (25 to 60 degrees south, 155 degrees east to 165
// degrees west), where the grids' numbers mean nothing.
bool GridToWebMap(const TB8ProjectionInfo& system, TQDoublePoint grid, TQDoublePoint& web);
bool WebMapToGrid(const TB8ProjectionInfo& system, TQDoublePoint web, TQDoublePoint& grid);
// The New Zealand region in the Web map's numbers (decimetres, y up).
TQDoubleRect WebMapGridRegion();
