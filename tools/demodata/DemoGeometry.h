#pragma once
// Geometry of the demo-data tool: the exported sources read into point
// lists, the bin pieces of the shoreline export joined into rings,
// simplification for the coarse levels and clipping to the cells of the
// data sets' grids.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "mapdata/objects/MapGeomTypes.h"

// A line or ring in geographic degrees (X longitude, Y latitude).
using TGeoLine = std::vector<TQDoublePoint>;
// A line or ring in grid decimetres.
using TGridLine = std::vector<TPoint>;

struct TGeoSegment {
    int Level = 0; // the "Level N" of the segment's header; 0 without one
    TGeoLine Points;
};

struct TTown {
    std::string Name; // UTF-8 as exported
    double Latitude = 0;
    double Longitude = 0;
    int64_t Population = 0;
};

// GMT's multisegment text: "> header" lines open segments, the other lines
// hold "longitude latitude". Raises EQSError naming the line for a line
// that is neither.
std::vector<TGeoSegment> ReadGmtSegments(std::istream& in, const std::string& sourceName);
// "name <TAB> latitude <TAB> longitude <TAB> population" per line.
std::vector<TTown> ReadTowns(std::istream& in, const std::string& sourceName);

// Joins the pieces of one level into closed rings (first point repeated at
// the end). A shoreline that crosses a bin edge is exported as pieces whose
// ends meet exactly; a piece that closes on itself is a ring already. Chains
// that cannot be closed (a polygon cut by the export's region) are left out
// and counted in dropped.
std::vector<TGeoLine> AssembleRings(const std::vector<TGeoSegment>& segments, int level, int& dropped);

// Douglas-Peucker with the given tolerance (decimetres); the ends stay. A
// closed ring keeps at least its first, farthest and last points.
TGridLine SimplifyLine(const TGridLine& line, double tolerance);

// The polygon clipped to the rectangle (y up), Sutherland-Hodgman; empty
// when nothing is left. The ring is given and answered without repeating
// its first point.
TGridLine ClipPolygonToRect(const TGridLine& ring, const TRect& rect);
// The pieces of the polyline inside the rectangle, each at least two points.
std::vector<TGridLine> ClipPolylineToRect(const TGridLine& line, const TRect& rect);
