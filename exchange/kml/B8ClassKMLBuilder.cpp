/*
 * Turns map points and trees of map items into KML text by appending markup pieces in document
 * order to one shared list. The document builders clear that list, write the header, let the
 * geometry writers append their elements, then close with the footer. Since nothing is inserted
 * afterwards, whatever encloses a geometry must be decided before it is written. Style, height and
 * projection are fields read while writing, so they must be set beforehand; a tree build
 * overwrites several of them for each collection that holds objects. Points pass through one
 * conversion to WGS84 on their way to text.
 */
#include "exchange/kml/B8ClassKMLBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "platform/core/XmlText.h"

void TB8ClassKMLBuilder::Add(std::string line) {
    // With no list set the text is dropped, yet the writers still run and return the same results.
    if (Lines) Lines->push_back(std::move(line));
}

// The colour keeps red in its low byte, so after the alpha its bytes come out from high to low:
// 0x112233 with alpha 0x80 gives "80112233".
std::string TB8ClassKMLBuilder::ColorText(uint32_t color, uint8_t alpha) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", alpha, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    return buf;
}

uint8_t TB8ClassKMLBuilder::TransparencyToAlpha(double percent) {
    const double alpha = 255 - std::round(percent / 100 * 255);
    // Full transparency would give 0 and is raised to 1. At 50 percent, 127.5 rounds to 128 and
    // the alpha is 127.
    return uint8_t(std::clamp(alpha, 1.0, 255.0));
}

std::string TB8ClassKMLBuilder::XmlText(const std::string& text) {
    std::string out;
    // Characters XML 1.0 cannot hold (controls other than tab and line ends,
    // U+FFFE, U+FFFF) are left out.
    for (char c : platform::Cp1252ToXmlUtf8(text, "")) {
        // Testing single bytes is enough in UTF-8: the bytes of a multi-byte character are all
        // 0x80 or above, so they can't match these four.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string TB8ClassKMLBuilder::LettersOnly(const std::string& text) {
    std::string out;
    // Digits, spaces and accented letters go too: "Road 12-A" becomes "RoadA". What is left needs
    // no XML escaping.
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += c;
    return out;
}

// Leaves the line untouched when the conversion fails, so callers must test the result before
// using it.
bool TB8ClassKMLBuilder::CoordinateLine(TPoint point, std::string& line) const {
    double latitude = 0, longitude = 0;
    if (!NativeToWGS84(PointsProjection, point, latitude, longitude)) return false;
    char buf[96];
    // KML wants longitude before latitude. Rounding first takes a half away from zero, so 2.5
    // becomes 3, where the format alone would usually give 2.
    std::snprintf(buf, sizeof buf, "%.8f,%.8f,%.0f", longitude, latitude, std::round(Height));
    line = buf;
    return true;
}

// With the flag set the Placemark stays open for the style and geometry that follow; WriteFooter
// must get the same flag to close it.
void TB8ClassKMLBuilder::WriteHeader(bool withPlacemark) {
    Add("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://earth.google.com/kml/2.0\">");
    if (withPlacemark)
        Add("<Placemark><description>" + XmlText(Description) + "</description><name>" + LettersOnly(Name) +
            "</name><visibility>1</visibility><open>0</open>");
}

void TB8ClassKMLBuilder::WriteStyle() {
    char width[32];
    // Widths outside 1 to 4 are pulled to the nearer end, so 0.5 is written as 1.00.
    std::snprintf(width, sizeof width, "%.2f", std::clamp(LineWidth, 1.0, 4.0));
    Add("<Style><LineStyle><color>" + ColorText(LineColor, LineAlpha) + "</color><width>" + width +
        "</width></LineStyle><PolyStyle><color>" + ColorText(FillColor, FillAlpha) +
        "</color><fill>1</fill><outline>1</outline></PolyStyle></Style>");
}

void TB8ClassKMLBuilder::WriteAltitude() {
    if (Extrude) Add("<extrude>1</extrude>");
    // Only a height of exactly 0 clamps to the ground; the tree build sets that for its
    // collections.
    if (Height != 0) {
        Add("<altitudeMode>relativeToGround</altitudeMode>");
        if (Tessellate) Add("<tessellate>1</tessellate>");
    } else {
        Add("<altitudeMode>clampToGround</altitudeMode>");
    }
}

void TB8ClassKMLBuilder::WritePointPlacemark(TPoint point, const std::string& name) {
    Add("<Placemark>");
    Add("<name>" + XmlText(name) + "</name>");
    Add("<Point>");
    WriteAltitude();
    Add("<coordinates>");
    std::string line;
    if (CoordinateLine(point, line)) Add(line);
    Add("</coordinates>");
    Add("</Point>");
    Add("</Placemark>");
}

bool TB8ClassKMLBuilder::WritePoints(const TPoint* points, int32_t count) {
    if (!points || count < 1) return false;
    std::string line;
    for (int32_t i = 0; i < count; ++i) {
        Add("<Point>");
        WriteAltitude();
        Add("<coordinates>");
        // The string is reused between points, so adding it without the test would repeat the
        // previous point after a failed conversion.
        if (CoordinateLine(points[i], line)) Add(line);
        Add("</coordinates>");
        Add("</Point>");
    }
    return true;
}

// The result tells only whether there were enough points; one that can't be converted is left out
// and the rest still follow.
bool TB8ClassKMLBuilder::WriteLineString(const TPoint* points, int32_t count) {
    if (!points || count < 2) return false;
    Add("<LineString>");
    WriteAltitude();
    Add("<coordinates>");
    std::string line;
    for (int32_t i = 0; i < count; ++i)
        if (CoordinateLine(points[i], line)) Add(line);
    Add("</coordinates>");
    Add("</LineString>");
    return true;
}

bool TB8ClassKMLBuilder::WritePolygon(const TPoint* points, int32_t count) {
    if (!points || count < 2) return false;
    Add("<Polygon>");
    WriteAltitude();
    Add("<outerBoundaryIs>");
    Add("<LinearRing>");
    Add("<coordinates>");
    // A ring ends where it begins (KML's LinearRing, as GDAL reads it).
    std::string line, first, last;
    for (int32_t i = 0; i < count; ++i)
        if (CoordinateLine(points[i], line)) {
            Add(line);
            if (first.empty()) first = line;
            last = line;
        }
    // The ends are compared as written text, so points that agree to the printed decimals count as
    // closed. A, B, C gains a final A, while A, B, C, A stays as it is. An empty first means that
    // no point converted.
    if (!first.empty() && last != first) Add(first);
    Add("</coordinates>");
    Add("</LinearRing>");
    Add("</outerBoundaryIs>");
    Add("</Polygon>");
    return true;
}

void TB8ClassKMLBuilder::WriteFooter(bool withPlacemark) {
    if (withPlacemark) Add("</Placemark>");
    Add("</kml>");
}

// With fewer than two points the result is false, but the list still holds the header, style and
// footer with no geometry.
bool TB8ClassKMLBuilder::BuildLineDocument(const TPoint* points, int32_t count) {
    if (Lines) Lines->clear();
    WriteHeader(true);
    WriteStyle();
    const bool written = WriteLineString(points, count);
    WriteFooter(true);
    return written;
}

bool TB8ClassKMLBuilder::BuildPointsDocument(const TPoint* points, int32_t count, const TQStringList& names) {
    if (Lines) Lines->clear();
    WriteHeader(false);
    Add("<Folder>");
    Add("<description>" + XmlText(Description) + "</description>");
    Add("<name>" + XmlText(Name) + "</name>");
    WriteStyle();
    // A single point isn't enough here: the folder is then written without placemarks and the
    // result is false. Points beyond the end of the names get an empty name.
    const bool enough = points && count >= 2;
    if (enough)
        for (int32_t i = 0; i < count; ++i)
            WritePointPlacemark(points[i], size_t(i) < names.size() ? names[size_t(i)] : std::string());
    Add("</Folder>");
    WriteFooter(false);
    return enough;
}

int TB8ClassKMLBuilder::BuildTreeDocument(TQCItem* item, int mode, double alphaFactor) {
    if (Lines) Lines->clear();
    // Replaces the caller's Name, and WriteFolder clears it again at a collection with objects, so
    // set it anew before reusing the builder for another document.
    Name = item ? item->GetDisplayName() : "Data";
    WriteHeader(false);
    const int written = item ? WriteFolder(item, mode, alphaFactor) : 0;
    WriteFooter(false);
    return written;
}

// Writes the item's own objects first, then calls itself for its children, so KML folders nest as
// the tree does. The sum counts the whole subtree.
int TB8ClassKMLBuilder::WriteFolder(TQCItem* item, int mode, double alphaFactor) {
    int written = 0;
    Add("<Folder>");
    Add("<name>" + LettersOnly(item->GetDisplayName()) + "</name>");
    auto* collection = dynamic_cast<TQCBaseMO*>(item);
    if (collection && collection->GetObjectCount() > 0) {
        Name.clear();
        Description.clear();
        // Mode 0 writes bare geometries, which need this one Placemark around them. The text modes
        // write a Placemark for each object, so a wrapper here would nest them.
        if (mode == 0) Add("<Placemark><name>Brakon Data</name><visibility>1</visibility><open>0</open>");
        uint8_t alpha = 255;
        // Opacity times the factor is held to 40..255, so a product of 25.5 rounds to 26 and
        // becomes 40. Collections of other types stay opaque.
        if (auto* styled = dynamic_cast<TQMOProxy*>(item))
            alpha = uint8_t(std::clamp(std::round(styled->GetOpacity() * alphaFactor), 40.0, 255.0));
        LineAlpha = FillAlpha = alpha;
        Extrude = false;
        Height = 0;
        // Each collection's places are read in the numbers it keeps them
        // in: a collection edited in the Web map is kept in Web Mercator.
        int32_t size = 0;
        const uint8_t* block = collection->GetMapData(size);
        const int handed = PointsProjection;
        PointsProjection = KeptProjectionOf(collection);
        written += WriteObjects(block, mode);
        // Puts back the projection the caller set, so a collection's own doesn't outlast its
        // objects.
        PointsProjection = handed;
        if (mode == 0) Add("</Placemark>");
    }
    // Not an alternative to the branch above: an item that is both a collection and a container
    // writes its objects and its children.
    if (auto* container = dynamic_cast<TQC*>(item)) {
        for (int i = 0; i < container->GetChildCount(); ++i) {
            TQCItem* child = container->GetChild(i);
            // Children of neither type below count as shown. A hidden child drops its whole
            // subtree; the root is written without this test.
            bool shown = true;
            if (auto* styled = dynamic_cast<TQMOProxyBase*>(child))
                shown = styled->GetShow();
            else if (auto* folder = dynamic_cast<TQMOUserProxyFolder*>(child))
                shown = folder->GetShowSubitems();
            if (shown) written += WriteFolder(child, mode, alphaFactor);
        }
    }
    Add("</Folder>");
    return written;
}

int TB8ClassKMLBuilder::WriteObjects(const uint8_t* block, int mode) {
    if (!block) return 0;
    const int32_t count = GetMapObjectCount(block);
    std::vector<int32_t> chosen;
    // Map objects are numbered from 1, so the last index equals the count.
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t kind = GetMapObjectKind(block, i);
        int32_t n = 0;
        if (mode == 0 && (kind == mokPolygon || kind == mokPolyline)) {
            // The same minimum of two points that the line and polygon writers demand, so objects
            // they would refuse don't affect the choice of a MultiGeometry.
            if (GetMapObjectPoints(block, i, n) && n >= 2) chosen.push_back(i);
        } else if (mode == 0 && kind == mokPolypoint) {
            if (GetMapObjectPoints(block, i, n) && n >= 1) chosen.push_back(i);
        } else if ((mode == 1 && kind == mokTextPoint) || (mode == 2 && kind == mokStretchedText)) {
            chosen.push_back(i);
        }
    }
    // Choosing before writing keeps a collection with nothing to show from getting a style or an
    // empty MultiGeometry.
    if (chosen.empty()) return 0;
    WriteStyle();
    // A points object is a point geometry per point: more than one needs
    // the multi-geometry as two objects do.
    bool multi = mode == 0 && chosen.size() > 1;
    // One points object with 3 points needs the wrapper although only one object was chosen; a
    // lone polyline does not.
    for (int32_t i : chosen) {
        int32_t n = 0;
        if (GetMapObjectKind(block, i) == mokPolypoint && GetMapObjectPoints(block, i, n) && n > 1) multi = true;
    }
    if (multi) Add("<MultiGeometry>");
    int written = 0;
    for (int32_t i : chosen) {
        const uint8_t kind = GetMapObjectKind(block, i);
        if (kind == mokPolygon || kind == mokPolyline || kind == mokPolypoint) {
            const std::vector<TPoint> points = GetMapObjectPointList(block, i);
            const int32_t n = int32_t(points.size());
            const bool ok = kind == mokPolygon    ? WritePolygon(points.data(), n)
                            : kind == mokPolyline ? WriteLineString(points.data(), n)
                                                  : WritePoints(points.data(), n);
            // Counts objects, not points: a points object with 3 points adds 1.
            written += ok ? 1 : 0;
        } else {
            const std::vector<TPoint> points = GetMapObjectPointList(block, i);
            // Text objects are placed at their first point; one without points is passed over and
            // not counted.
            if (points.empty()) continue;
            WritePointPlacemark(points.front(), GetMapObjectText(block, i));
            ++written;
        }
    }
    if (multi) Add("</MultiGeometry>");
    return written;
}
