#pragma once
// GPX reading: waypoints, routes and tracks with their points, and the names
// and symbols of waypoints, into a user map-object collection, a user icon
// collection, a GPS data node or a folder of GPS data nodes.
//
// Element names are compared with case and without namespace prefixes
// (a default namespace, as GPX 1.0 and 1.1 files declare it, is fine).
// Coordinates are read with "." whatever the regional setting. GPS data
// keeps each fix's <ele> as its altitude and <time> (UTC) as its local time,
// the names of waypoints and route points, and a track's or route's <name>
// as the name of its GPS data node.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/base/QStrUtils.h"

class TQCItem;
class TB8GpsQMOProxy;

// Target modes.
enum TB8GPXTargetMode : uint8_t {
    gtmNone = 0,
    gtmUserObjects = 1, // a user map-object collection (text collections included)
    gtmUserIcons = 2,   // a user icon collection
    gtmGpsNode = 3,     // one GPS data node
    gtmGpsFolder = 4,   // a folder of GPS data nodes
};

// The mode an item is read into or written from.
uint8_t GetGPXTargetMode(TQCItem* item);
// Whether an import into the item keeps map objects of this kind: a text
// layer stretched texts, another map-object layer polygons, polylines and
// polypoints, an icon layer icons (text points).
bool GPXTargetTakesKind(TQCItem* item, uint8_t kind);

// What one reading needs and keeps while it runs.
struct TB8GPXImportState {
    TQCItem* Target = nullptr;
    TB8GpsQMOProxy* CurrentNode = nullptr;
    uint8_t TargetMode = gtmNone;
    int32_t CurrentObject = -1; // 1-based index of the object being filled
    uint8_t CurrentGroup = 5;   // 0 waypoints, 1 route, 2 track, 5 none
    int32_t IconNumber = 1;
    int32_t IconBoxSize = 1000;
    // Map-object kinds made of waypoints, routes and tracks (0 none, 1
    // polygon, 2 polyline, 3 points line, 5 icon, 6 stretched text).
    uint8_t WaypointKind = 3;
    uint8_t RouteKind = 2;
    uint8_t TrackKind = 1;
    // GPS icon names, in icon order (not owned; may be none).
    const TQStringList* SymbolNames = nullptr;
    // Records downloaded from a receiver: a fix without an elevation (speed,
    // heading) takes the previous fix's, as the receiver meant. A file's
    // point without a value keeps none.
    bool ReceiverRecords = false;
};

// Reads GPX text into state.Target (its mode already in state.TargetMode).
// True when the whole text was scanned; false with a reason in errorText
// when it is not well-formed XML (what was read before the fault stays).
bool ReadGPXData(TB8GPXImportState& state, const char* data, size_t size, std::string& errorText);
// The same for a file; "Failed to load XML source." when it cannot be read.
bool ReadGPXDataFile(TB8GPXImportState& state, const std::string& fileName, std::string& errorText);

// An ISO 8601 time ("2026-12-14T09:30:05Z", "...05.250+12:00") as a local
// day number; false when it is not one.
bool ParseGPXTime(const std::string& text, double& localDateTime);
