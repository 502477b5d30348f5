#pragma once
// GPX writing in the program's own dialect: waypoints, routes and tracks,
// plus two extension elements of our own (a line and a fill element) so that
// user polylines and polygons keep their style.
//
// Texts are the program's 8-bit text; they are XML-escaped and written as
// UTF-8. Numbers always use "." whatever the regional setting, so that other
// GPX readers take the file. GPS fixes that hold an elevation or a time get
// the standard <ele> and <time> elements (times in UTC).
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "foundation/base/QStrUtils.h"
#include "mapdata/objects/MapGeomTypes.h"

class TQCItem;

// GPX export types, by map-object kind.
enum TB8GPXExportType : uint8_t {
    getWaypoints = 0,
    getRoutes = 1,
    getTracks = 2,
    getPolylines = 3,
    getPolygons = 4,
    getNotExported = 5,
};

class TB8GPXExportSettings {
public:
    TB8GPXExportSettings();

    // Kind taken modulo 128; kinds beyond 11 are ignored.
    void SetExportType(int kind, uint8_t type);
    // Kind 5 asked without icons answers the entry of kind 6.
    uint8_t GetExportType(int kind, bool forIcons) const;

    std::string FileName;
    uint8_t ExportTypes[12];
};

// The style an object is written with.
struct TB8GPXStyle {
    int32_t LineColor = 0;      // 0x00BBGGRR
    uint8_t LineOpacity = 255;
    double LineWidth = 1;
    int LineStyle = 0;          // pen style 0..8
    int32_t FillColor = 0xFFFFFF;
    uint8_t FillOpacity = 255;
    int FillStyle = 0;          // brush style 0..7
};

// Point forms of WriteGPXPoint.
enum TB8GPXPointForm { gpfTrackPoint = 1, gpfWaypoint = 2, gpfRoutePoint = 3, gpfExtensionPoint = 4 };

// Optional fields of a GPS fix (no value: kGpsNoValue).
struct TB8GPXFixExtras {
    double Elevation;
    double Time; // local day number, as the machine's clock stamps fixes
};

// "-41.286500000": fixed point, "." always.
std::string FormatGPXNumber(double value, int decimals);
// "RRGGBB" upper case from a 0x00BBGGRR colour.
std::string FormatGPXColor(int32_t color);
// The 8-bit text escaped for XML and encoded as UTF-8.
std::string EscapeGPXText(const std::string& text);
// A local day number as an ISO 8601 UTC time ("2026-12-14T09:30:05Z", with
// milliseconds when the time has them); empty when out of range.
std::string FormatGPXTime(double localDateTime);

void WriteGPXLineStyle(TQStringList& lines, const TB8GPXStyle& style, bool wrap);
void WriteGPXFillStyle(TQStringList& lines, const TB8GPXStyle& style);
// Empty texts are left out; extras (may be none) add <ele> and <time>.
void WriteGPXWaypoint(TQStringList& lines, const std::string& name, const std::string& description,
                      const std::string& type, const std::string& symbol, double longitude, double latitude,
                      const TB8GPXFixExtras* extras = nullptr);
void WriteGPXRoutePoint(TQStringList& lines, const std::string& name, const std::string& description,
                        const std::string& type, const std::string& symbol, double longitude, double latitude,
                        const TB8GPXFixExtras* extras = nullptr);
// Points in the numbers of the given projection (NZTM or Web Mercator, as
// the collection keeps them). False (nothing written) when the point does
// not convert.
bool WriteGPXPoint(TQStringList& lines, TPoint native, int form, int projection = mpNZTM);
void WriteGPXMapObject(TQStringList& lines, const TPoint* points, int32_t count, const TB8GPXStyle& style,
                       uint8_t exportType, int projection = mpNZTM);

// The whole file's lines for a user map-object or icon collection, a GPS data
// node or a folder of GPS data nodes; false (no lines) for any other source.
// Symbol names (may be none) name GPS waypoint icons.
bool BuildGPXLines(TQCItem* source, const TB8GPXExportSettings& settings, const TQStringList* symbolNames,
                   TQStringList& lines);

// True when a file's lines hold a waypoint, a route, a track or a line of
// the extensions: something a reader takes from the file.
bool GPXLinesHoldObjects(const TQStringList& lines);
