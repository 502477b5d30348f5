/*
 * Turns a map-object collection, an icon collection, a GPS data node or a folder of such nodes
 * into the text lines of a GPX 1.1 document. BuildGPXLines picks the source type, writes the root
 * element and hands the content to WriteCollection or the GPS node writers. Collections are walked
 * once per export type and their native points converted to WGS84, while GPS fixes already hold
 * degrees and go out with elevation and time. Both paths share the same style, point and number
 * formatters, and each appends to one line list, so the order of calls is the order of elements in
 * the file.
 */
#include "exchange/gpx/B8GPXWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/XmlText.h"

// ---- settings -----------------------------------------------------------------

TB8GPXExportSettings::TB8GPXExportSettings()
{
    // Kinds without a default below stay out of the file until SetExportType gives them a type.
    for (uint8_t& t : ExportTypes)
        t = getNotExported;
    // These three mirror the reader's defaults in TB8GPXImportState, where tracks become polygons,
    // routes polylines and waypoints points lines, so a file written and read with defaults keeps
    // its kinds.
    ExportTypes[mokPolygon] = getTracks;
    ExportTypes[mokPolyline] = getRoutes;
    ExportTypes[mokPolypoint] = getWaypoints;
    ExportTypes[mokTextPoint] = getTracks;
    ExportTypes[mokStretchedText] = getNotExported;
}

// Wraps the kind into 0..127 first, negative values included, and then ignores what lies outside
// the table: 130 sets kind 2, -126 also sets kind 2, and -1 becomes 127 and changes nothing.
void TB8GPXExportSettings::SetExportType(int kind, uint8_t type)
{
    kind = ((kind % 128) + 128) % 128;
    if (kind < 12)
        ExportTypes[kind] = type;
}

// Looks a kind up without wrapping it; a kind outside the table counts as not exported.
uint8_t TB8GPXExportSettings::GetExportType(int kind, bool forIcons) const
{
    if (kind < 0 || kind >= 12)
        return getNotExported;
    // Text points share one kind whether they show an icon or a text. Only icons use the slot of
    // their own kind; plain texts follow the setting for stretched texts.
    if (kind == mokTextPoint && !forIcons)
        return ExportTypes[mokStretchedText];
    return ExportTypes[kind];
}

// ---- texts and numbers ------------------------------------------------------------

std::string FormatGPXNumber(double value, int decimals)
{
    // Fixed notation writes out all digits before the point, so a huge value may not fit in 64
    // characters; it then comes out as "0" instead of being cut.
    char buffer[64];
    // to_chars never uses the regional separator.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buffer, end);
}

std::string FormatGPXColor(int32_t color)
{
    char buffer[8];
    // The red part sits in the lowest byte and is written first, so 0xFF8000 gives "0080FF". Bits
    // above the third byte are dropped, which keeps the text at six digits and within the buffer.
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return buffer;
}

// Escapes markup first and converts to UTF-8 afterwards. The entities are plain ASCII, so the
// conversion leaves them as they are; calling this twice on a text would escape the ampersands
// again.
std::string EscapeGPXText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    // Characters XML 1.0 cannot hold at all (controls other than tab and line
    // breaks, U+FFFE, U+FFFF) become blanks.
    return platform::Cp1252ToXmlUtf8(out, " ");
}

// Takes a local day number and returns UTC text, or an empty string when the number is out of
// range or the time cannot be converted. Example: 25569.5 is 43200 seconds after the start of 1970
// in local time; in a zone two hours ahead of UTC the offset is 7200 and the result
// "1970-01-01T10:00:00Z".
std::string FormatGPXTime(double localDateTime)
{
    // Written as a negated range so that NaN, which fails each comparison, is rejected too.
    if (!(localDateTime > 0 && localDateTime < 2958466)) // up to the year 9999
        return {};
    // The local fields of the day number, then the machine's zone for them.
    const double localSeconds = (localDateTime - 25569.0) * 86400.0;
    // Rounding down, not towards zero, keeps the fraction positive for days before 1970 as well.
    const double whole = std::floor(localSeconds);
    int millis = static_cast<int>(std::lround((localSeconds - whole) * 1000.0));
    auto seconds = static_cast<std::time_t>(whole);
    // A fraction such as .9996 rounds to 1000 milliseconds, which would not fit three digits, so
    // it is carried into the next second.
    if (millis >= 1000) {
        millis -= 1000;
        ++seconds;
    }
    // The zone's offset changes only on whole local hours: a track's fixes
    // share it, and the zone is looked up once per local hour.
    thread_local std::time_t cachedHour = -1;
    // The cache is kept per thread, so threads exporting at the same time need no lock for it.
    thread_local std::time_t cachedOffset = 0;
    thread_local std::string cachedZone;
    const char* zone = std::getenv("TZ");
    const std::string_view zoneName = zone ? zone : "";
    // Division truncates towards zero, so negative seconds with a remainder need one less: -1
    // belongs to hour -1, not to hour 0.
    const std::time_t hour = seconds / 3600 - (seconds % 3600 < 0 ? 1 : 0);
    // The TZ text is part of the key, so that changing the variable while the program runs does
    // not leave an old offset in use. An unset TZ and an empty one compare as equal.
    if (hour != cachedHour || zoneName != cachedZone) {
        // gmtime_r serves only to split the local seconds into calendar fields without applying a
        // zone; mktime then reads those fields as local time.
        std::tm fields{};
        if (!gmtime_r(&seconds, &fields))
            return {};
        // A negative value lets mktime work out itself whether summer time applies on that date.
        fields.tm_isdst = -1;
        const std::time_t utc = std::mktime(&fields);
        // Returns before the cache is touched, so a failed lookup leaves the previous hour, offset
        // and zone consistent with each other.
        if (utc == static_cast<std::time_t>(-1))
            return {};
        cachedHour = hour;
        // Local minus UTC, hence positive east of Greenwich; it is subtracted below to get from
        // local to UTC.
        cachedOffset = seconds - utc;
        cachedZone = zoneName;
    }
    const std::time_t utc = seconds - cachedOffset;
    std::tm u{};
    if (!gmtime_r(&utc, &u))
        return {};
    char buffer[64]; // room for any int fields: no truncation to reason about
    // Milliseconds appear only when there are some, so whole-second fixes keep the shorter form.
    if (millis != 0)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", u.tm_year + 1900, u.tm_mon + 1,
                      u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec, millis);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", u.tm_year + 1900, u.tm_mon + 1,
                      u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec);
    return buffer;
}

namespace {

// Nine decimals of a degree are about a tenth of a millimetre on the ground, so rounding does not
// visibly move a point.
std::string Quoted(double value) { return "\"" + FormatGPXNumber(value, 9) + "\""; }

// The parameters come as longitude, latitude, but the attributes are written latitude first; keep
// this in mind when passing values.
std::string PointOpening(const char* element, double longitude, double latitude)
{
    return std::string("<") + element + " lat=" + Quoted(latitude) + " lon=" + Quoted(longitude) + ">";
}

// <ele> and <time>, in GPX order, for the values a fix holds.
std::string ExtrasText(const TB8GPXFixExtras* extras)
{
    std::string out;
    if (!extras)
        return out;
    // A missing elevation leaves the element out instead of writing a false zero, and the finite
    // check keeps "nan" and "inf" out of the file.
    if (extras->Elevation != kGpsNoValue && std::isfinite(extras->Elevation))
        out += "<ele>" + FormatGPXNumber(extras->Elevation, 2) + "</ele>";
    if (extras->Time != kGpsNoValue) {
        const std::string time = FormatGPXTime(extras->Time);
        // FormatGPXTime returns nothing for a time it cannot express; the fix is then written
        // without a time.
        if (!time.empty())
            out += "<time>" + time + "</time>";
    }
    return out;
}

// The body shared by waypoints and route points. The children follow the sequence the GPX schema
// prescribes (ele, time, name, desc, sym, type), so a new one must be put in its schema place.
// Empty texts produce no element.
void WritePointElement(TQStringList& lines, const char* element, const std::string& name,
                       const std::string& description, const std::string& type, const std::string& symbol,
                       double longitude, double latitude, const TB8GPXFixExtras* extras)
{
    lines.push_back(PointOpening(element, longitude, latitude));
    const std::string extra = ExtrasText(extras);
    if (!extra.empty())
        lines.push_back(extra);
    if (!name.empty())
        lines.push_back("<name>" + EscapeGPXText(name) + "</name>");
    if (!description.empty())
        lines.push_back("<desc>" + EscapeGPXText(description) + "</desc>");
    if (!symbol.empty())
        lines.push_back("<sym>" + EscapeGPXText(symbol) + "</sym>");
    if (!type.empty())
        lines.push_back("<type>" + EscapeGPXText(type) + "</type>");
    lines.push_back(std::string("</") + element + ">");
}

// The pieces from which WriteGPXLineStyle builds its dash patterns: a long mark and a short one,
// with equal gaps.
const char* const kDash = "<dash mark=\"15.000\" space=\"5.000\"/>";
const char* const kDot = "<dash mark=\"2.500\" space=\"5.000\"/>";

} // namespace

// ---- element writers ---------------------------------------------------------

void WriteGPXLineStyle(TQStringList& lines, const TB8GPXStyle& style, bool wrap)
{
    // Routes and tracks may hold foreign elements only inside their own extensions element, so
    // they ask for the wrapper; the polyline form takes the bare line element.
    if (wrap)
        lines.push_back("<extensions>");
    lines.push_back("<line>");
    lines.push_back("<color>" + FormatGPXColor(style.LineColor) + "</color>");
    // Opacity is kept as 0..255 and written as a fraction: 255 gives "1.00" and 128 gives "0.50".
    lines.push_back("<opacity>" + FormatGPXNumber(style.LineOpacity / 255.0, 2) + "</opacity>");
    lines.push_back("<width>" + FormatGPXNumber(style.LineWidth, 2) + "</width>");
    // Styles 1 to 4 become dash, dot, dash-dot and dash-dot-dot. For 0 and 5 to 8 the element is
    // left out, and above 8 it is written with nothing in it.
    if ((style.LineStyle >= 1 && style.LineStyle <= 4) || style.LineStyle > 8) {
        lines.push_back("<dasharray>");
        switch (style.LineStyle) {
        case 1: lines.push_back(kDash); break;
        case 2: lines.push_back(kDot); break;
        case 3:
            lines.push_back(kDash);
            lines.push_back(kDot);
            break;
        case 4:
            lines.push_back(kDash);
            lines.push_back(kDot);
            lines.push_back(kDot);
            break;
        default: break;
        }
        lines.push_back("</dasharray>");
    }
    lines.push_back("</line>");
    if (wrap)
        lines.push_back("</extensions>");
}

void WriteGPXFillStyle(TQStringList& lines, const TB8GPXStyle& style)
{
    // The position in this table is the fill style number, so the order must not change. Numbers
    // outside 1..7 fall back to the first entry.
    static const char* const kPatterns[] = {"Solid",    "Clear",     "Horizontal", "Vertical",
                                            "FDiagonal", "BDiagonal", "Cross",      "DiagCross"};
    const int s = style.FillStyle;
    lines.push_back("<fill>");
    lines.push_back("<color>" + FormatGPXColor(style.FillColor) + "</color>");
    lines.push_back("<opacity>" + FormatGPXNumber(style.FillOpacity / 255.0, 2) + "</opacity>");
    lines.push_back(std::string("<pattern>") + kPatterns[s >= 1 && s <= 7 ? s : 0] + "</pattern>");
    lines.push_back("</fill>");
}

void WriteGPXWaypoint(TQStringList& lines, const std::string& name, const std::string& description,
                      const std::string& type, const std::string& symbol, double longitude, double latitude,
                      const TB8GPXFixExtras* extras)
{
    WritePointElement(lines, "wpt", name, description, type, symbol, longitude, latitude, extras);
}

void WriteGPXRoutePoint(TQStringList& lines, const std::string& name, const std::string& description,
                        const std::string& type, const std::string& symbol, double longitude, double latitude,
                        const TB8GPXFixExtras* extras)
{
    WritePointElement(lines, "rtept", name, description, type, symbol, longitude, latitude, extras);
}

// Converts one native point and appends it in the requested form. When the conversion fails or the
// form is unknown it returns false and adds nothing to the lines.
bool WriteGPXPoint(TQStringList& lines, TPoint native, int form, int projection)
{
    double latitude = 0, longitude = 0;
    if (!NativeToWGS84(projection, native, latitude, longitude))
        return false;
    switch (form) {
    case gpfTrackPoint:
        lines.push_back("<trkpt lat=" + Quoted(latitude) + " lon=" + Quoted(longitude) + "></trkpt>");
        break;
    case gpfWaypoint: WriteGPXWaypoint(lines, {}, {}, {}, {}, longitude, latitude); break;
    case gpfRoutePoint: WriteGPXRoutePoint(lines, {}, {}, {}, {}, longitude, latitude); break;
    case gpfExtensionPoint:
        lines.push_back("<pt lat=" + Quoted(latitude) + " lon=" + Quoted(longitude) + "/>");
        break;
    default: return false;
    }
    return true;
}

// Writes one object in the chosen form. The results of WriteGPXPoint are not checked, so a point
// that cannot be converted is skipped and the rest of the object still goes out. Unlisted export
// types write nothing.
void WriteGPXMapObject(TQStringList& lines, const TPoint* points, int32_t count, const TB8GPXStyle& style,
                       uint8_t exportType, int projection)
{
    if (!points || count <= 0)
        return;
    switch (exportType) {
    case getWaypoints:
        for (int32_t i = 0; i < count; ++i)
            WriteGPXPoint(lines, points[i], gpfWaypoint, projection);
        break;
    case getRoutes:
        lines.push_back("<rte>");
        WriteGPXLineStyle(lines, style, true);
        for (int32_t i = 0; i < count; ++i)
            WriteGPXPoint(lines, points[i], gpfRoutePoint, projection);
        lines.push_back("</rte>");
        break;
    case getTracks:
        lines.push_back("<trk>");
        WriteGPXLineStyle(lines, style, true);
        lines.push_back("<trkseg>");
        for (int32_t i = 0; i < count; ++i)
            WriteGPXPoint(lines, points[i], gpfTrackPoint, projection);
        lines.push_back("</trkseg></trk>");
        break;
    case getPolylines:
    // Both forms use the polyline element; a polygon differs by its fill and by its repeated first
    // point.
    case getPolygons:
        lines.push_back("<polyline>");
        WriteGPXLineStyle(lines, style, false);
        if (exportType == getPolygons)
            WriteGPXFillStyle(lines, style);
        lines.push_back("<points>");
        for (int32_t i = 0; i < count; ++i)
            WriteGPXPoint(lines, points[i], gpfExtensionPoint, projection);
        // Closes the ring: a triangle with three stored points is written with four.
        if (exportType == getPolygons)
            WriteGPXPoint(lines, points[0], gpfExtensionPoint, projection);
        lines.push_back("</points>");
        lines.push_back("</polyline>");
        break;
    default: break;
    }
}

// ---- sources -------------------------------------------------------------------

namespace {

TB8GPXStyle CollectionStyle(TQMOProxyBase* collection)
{
    TB8GPXStyle style;
    style.LineColor = static_cast<int32_t>(collection->GetLineColor());
    // Only the line colour is available on the base class. A collection that is not a TQMOProxy
    // keeps the defaults of TB8GPXStyle for everything else.
    if (auto* styled = dynamic_cast<TQMOProxy*>(collection)) {
        style.LineOpacity = styled->GetOpacity();
        style.LineWidth = styled->GetLineWidth();
        style.LineStyle = styled->GetLineStyle();
        style.FillColor = static_cast<int32_t>(styled->GetFillColor());
        // The collection has a single opacity, used for line and fill alike.
        style.FillOpacity = styled->GetOpacity();
        style.FillStyle = styled->GetFillStyle();
    }
    return style;
}

TB8GPXStyle NodeStyle(const TB8GpsQMOProxy& node)
{
    TB8GPXStyle style;
    style.LineColor = node.GetLineColor();
    style.LineOpacity = static_cast<uint8_t>(node.GetOpacity());
    style.LineWidth = node.GetLineWidth();
    style.LineStyle = node.GetLineStyle();
    style.FillColor = node.GetFillColor();
    style.FillOpacity = static_cast<uint8_t>(node.GetOpacity());
    style.FillStyle = node.GetFillStyle();
    return style;
}

void WriteCollection(TQStringList& lines, TQMOProxyBase* collection, const TB8GPXExportSettings& settings)
{
    int32_t size = 0;
    const uint8_t* block = collection->GetMapData(size);
    // Without a data block the count is zero, so no object is looked up in a null block.
    const int32_t count = block ? collection->GetObjectCount() : 0;
    // The places are read in the numbers the layer keeps them in.
    const uint8_t projection = KeptProjectionOf(collection);
    const TB8GPXStyle style = CollectionStyle(collection);
    // One pass over all objects per export type groups the output by type instead of by stored
    // order. The loop relies on the numeric order of the enum, with getWaypoints first and
    // getNotExported last; a value added outside that range would not be written.
    for (uint8_t pass = getWaypoints; pass <= getNotExported; ++pass) {
        if (pass == getPolylines)
            lines.push_back("<extensions>");
        // Object numbers in the block start at 1.
        for (int32_t i = 1; i <= count; ++i) {
            const uint8_t kind = GetMapObjectKind(block, i);
            if (kind >= mokPolygon && kind <= mokPolypoint) {
                // In the last pass this lets through the shapes set to not exported, and
                // WriteGPXMapObject then writes nothing for them.
                if (settings.GetExportType(kind, true) != pass)
                    continue;
                const std::vector<TPoint> points = GetMapObjectPointList(block, i);
                WriteGPXMapObject(lines, points.data(), static_cast<int32_t>(points.size()), style, pass, projection);
            } else if (kind == mokTextPoint && MapObjectHasIcon(GetMapObjectEntry(block, i))) {
                // "Not exported" writes nothing, icons included.
                if (pass == getNotExported || settings.GetExportType(kind, true) != pass)
                    continue;
                const uint8_t* entry = GetMapObjectEntry(block, i);
                // A point takes two 4-byte coordinates; a shorter record is skipped so that the
                // read stays inside the object's data.
                if (GetMapObjectDataLength(entry) < 8)
                    continue;
                double latitude = 0, longitude = 0;
                if (!NativeToWGS84(projection, ReadBlockPoint(GetMapObjectData(block, i), 0), latitude, longitude))
                    continue;
                // An icon comes out as a named waypoint whichever export type is set; the type
                // only decides the pass in which it is written.
                WriteGPXWaypoint(lines, GetMapObjectText(block, i), {}, {}, {}, longitude, latitude);
            }
        }
        if (pass == getPolylines)
            lines.push_back("</extensions>");
    }
}

// A track or route carries its node's name, so that the layer keeps it when
// the file is read again.
void WriteGroupName(TQStringList& lines, const TB8GpsQMOProxy& node)
{
    const std::string name = node.GetDisplayName();
    if (!name.empty())
        lines.push_back("<name>" + EscapeGPXText(name) + "</name>");
}

// Writes one node as waypoints, a route or a track according to its data kind. A node without
// points leaves no trace, not even an empty rte or trk. Name and line style must precede the
// points, as the GPX schema orders them.
void WriteGpsNode(TQStringList& lines, const TB8GpsQMOProxy& node, const TQStringList* symbolNames)
{
    const int32_t count = node.GetPointCount();
    if (count <= 0)
        return;
    const TB8GPXStyle style = NodeStyle(node);
    TB8GpsPointRecord r;
    // Captures the record by reference, so each call returns the values of the fix last read by
    // GetPoint; call it after GetPoint.
    auto extras = [&r] { return TB8GPXFixExtras{r.Altitude, r.Time}; };
    switch (node.GetDataKind()) {
    case gdkWaypoints:
        for (int32_t i = 0; i < count; ++i) {
            node.GetPoint(i, r);
            std::string symbol;
            // Icon numbers start at 1 and the list at 0, so icon 1 takes the first name. Without a
            // list, or with a number outside it, the waypoint gets no symbol.
            if (symbolNames && r.Icon >= 1 && r.Icon <= static_cast<int32_t>(symbolNames->size()))
                symbol = (*symbolNames)[static_cast<size_t>(r.Icon - 1)];
            const TB8GPXFixExtras e = extras();
            WriteGPXWaypoint(lines, node.GetWaypointName(r.NameIndex), {}, {}, symbol, r.Longitude, r.Latitude, &e);
        }
        break;
    case gdkRoute:
        lines.push_back("<rte>");
        WriteGroupName(lines, node);
        WriteGPXLineStyle(lines, style, true);
        for (int32_t i = 0; i < count; ++i) {
            node.GetPoint(i, r);
            const TB8GPXFixExtras e = extras();
            WriteGPXRoutePoint(lines, node.GetWaypointName(r.NameIndex), {}, {}, {}, r.Longitude, r.Latitude, &e);
        }
        lines.push_back("</rte>");
        break;
    case gdkTrack:
        lines.push_back("<trk>");
        WriteGroupName(lines, node);
        WriteGPXLineStyle(lines, style, true);
        lines.push_back("<trkseg>");
        for (int32_t i = 0; i < count; ++i) {
            node.GetPoint(i, r);
            const TB8GPXFixExtras e = extras();
            // The whole fix goes on one line, which keeps the line list of a long track to one
            // entry per point. Track points carry no name.
            lines.push_back("<trkpt lat=" + Quoted(r.Latitude) + " lon=" + Quoted(r.Longitude) + ">" +
                            ExtrasText(&e) + "</trkpt>");
        }
        lines.push_back("</trkseg>");
        lines.push_back("</trk>");
        break;
    default: break;
    }
}

// Walks depth first in child order, so the nodes of nested folders appear in tree order. An item
// that is neither a GPS node nor a container is passed over, and so is a null one.
void WriteGpsSubtree(TQStringList& lines, TQCItem* item, const TQStringList* symbolNames)
{
    if (auto* node = dynamic_cast<TB8GpsQMOProxy*>(item)) {
        WriteGpsNode(lines, *node, symbolNames);
        return;
    }
    if (auto* container = dynamic_cast<TQC*>(item))
        for (int i = 0; i < container->GetChildCount(); ++i)
            WriteGpsSubtree(lines, container->GetChild(i), symbolNames);
}

} // namespace

// Returns false, with the line list emptied, when the source is null or of another type. True only
// means that a document was built; it may hold no objects, which GPXLinesHoldObjects can tell.
bool BuildGPXLines(TQCItem* source, const TB8GPXExportSettings& settings, const TQStringList* symbolNames,
                   TQStringList& lines)
{
    lines.clear();
    auto* user = dynamic_cast<TB8UserQMO*>(source);
    auto* icons = dynamic_cast<TB8UserIcon*>(source);
    auto* node = dynamic_cast<TB8GpsQMOProxy*>(source);
    auto* folder = dynamic_cast<TB8GpsQMOProxyFolder*>(source);
    if (!user && !icons && !node && !folder)
        return false;
    lines.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // GPX 1.1 as its readers take it: the version, the creator and the
    // namespace on the root.
    lines.push_back("<gpx version=\"1.1\" creator=\"Brakon\" xmlns=\"http://www.topografix.com/GPX/1/1\">");
    if (user)
        WriteCollection(lines, user, settings);
    else if (icons)
        WriteCollection(lines, icons, settings);
    else if (node)
        WriteGpsNode(lines, *node, symbolNames);
    else
        WriteGpsSubtree(lines, folder, symbolNames);
    lines.push_back("</gpx>");
    return true;
}

// Looks only at the beginning of each line, so it depends on the writers starting these elements
// on a new line. The closing bracket in "<trk>" keeps "<trkseg>" and "<trkpt" from matching, while
// "<wpt " ends in a space because attributes follow.
bool GPXLinesHoldObjects(const TQStringList& lines)
{
    for (const std::string& line : lines)
        for (const char* start : {"<wpt ", "<rte>", "<trk>", "<polyline>"})
            if (line.rfind(start, 0) == 0)
                return true;
    return false;
}
