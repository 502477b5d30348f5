/*
 * Reads GPX text with expat and turns its waypoints, routes and tracks into map objects of a user
 * layer or into points of GPS data nodes. ReadGPXDataFile loads the file, ReadGPXData checks the
 * target, and a scanner made for that one reading follows the elements as a state machine. Points
 * for GPS nodes are added while the scan runs; objects for user layers are collected first and
 * appended as one block at the end. The target, its mode and the choices must be set in the state
 * beforehand. What was read before an error is still stored, though the result is false.
 */
#include "exchange/gpx/B8GPXReader.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <vector>

#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

// The tests run in order and the first match decides. A null item matches none of them and gives
// gtmNone.
uint8_t GetGPXTargetMode(TQCItem* item)
{
    if (dynamic_cast<TB8UserQMO*>(item))
        return gtmUserObjects;
    if (dynamic_cast<TB8UserIcon*>(item))
        return gtmUserIcons;
    if (dynamic_cast<TB8GpsQMOProxy*>(item))
        return gtmGpsNode;
    if (dynamic_cast<TB8GpsQMOProxyFolder*>(item))
        return gtmGpsFolder;
    return gtmNone;
}

bool GPXTargetTakesKind(TQCItem* item, uint8_t kind)
{
    // Tested before the mode, so a text layer takes stretched text alone and does not reach the
    // range below.
    if (dynamic_cast<TB8UserTextQMO*>(item))
        return kind == mokStretchedText;
    switch (GetGPXTargetMode(item)) {
    case gtmUserObjects: return kind >= mokPolygon && kind <= mokPolypoint;
    case gtmUserIcons: return kind == mokTextPoint;
    // GPS nodes and folders take points rather than map objects, so every kind is refused for
    // them.
    default: return false;
    }
}

namespace {

// Does not look for the end of the text: the caller must have made sure that n characters are
// there.
bool IsDigits(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// Expects characters that IsDigits has accepted. With the two or four digits used here the value
// cannot overflow.
int Digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

std::string Trimmed(const std::string& text)
{
    const char* ws = " \t\r\n";
    const size_t first = text.find_first_not_of(ws);
    // Text of blanks alone gives an empty string; without this test the unset position would reach
    // substr.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(ws) - first + 1);
}

// Takes the number of following bytes from the lead byte and requires each of them to have the
// form 10xxxxxx. An "é" stored as the single byte E9 before "<" fails, because E9 asks for two
// such bytes and 3C is not one; Scan then treats the whole text as Windows-1252.
bool IsValidUtf8(const char* data, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        size_t more = 0;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        // A sequence cut off by the end of the data is refused here, before the loop below would
        // read past it.
        if (i + more >= size && more > 0)
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

} // namespace

// Gives local time as days with a fraction and leaves localDateTime untouched on failure. On a
// machine set to UTC, "1970-01-02T06:00:00Z" is 108000 seconds, or 1.25 days, and becomes
// 25570.25.
bool ParseGPXTime(const std::string& raw, double& localDateTime)
{
    const std::string text = Trimmed(raw);
    const char* p = text.c_str();
    const size_t n = text.size();
    // YYYY-MM-DDThh:mm:ss
    if (n < 19 || !IsDigits(p, 4) || p[4] != '-' || !IsDigits(p + 5, 2) || p[7] != '-' || !IsDigits(p + 8, 2) ||
        (p[10] != 'T' && p[10] != 't' && p[10] != ' ') || !IsDigits(p + 11, 2) || p[13] != ':' ||
        !IsDigits(p + 14, 2) || p[16] != ':' || !IsDigits(p + 17, 2))
        return false;
    std::tm fields{};
    fields.tm_year = Digits(p, 4) - 1900;
    fields.tm_mon = Digits(p + 5, 2) - 1;
    fields.tm_mday = Digits(p + 8, 2);
    fields.tm_hour = Digits(p + 11, 2);
    fields.tm_min = Digits(p + 14, 2);
    fields.tm_sec = Digits(p + 17, 2);
    if (fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 ||
        fields.tm_min > 59 || fields.tm_sec > 60)
        return false;
    size_t i = 19;
    double fraction = 0;
    // A point needs at least one digit behind it. ".25" adds 2 * 0.1 and 5 * 0.01.
    if (i < n && p[i] == '.') {
        size_t j = i + 1;
        double scale = 0.1;
        while (j < n && p[j] >= '0' && p[j] <= '9') {
            fraction += (p[j] - '0') * scale;
            scale /= 10;
            ++j;
        }
        if (j == i + 1)
            return false;
        i = j;
    }
    long offset = 0; // seconds east of UTC; a time without a zone is taken as UTC
    if (i < n) {
        if ((p[i] == 'Z' || p[i] == 'z') && i + 1 == n) {
            // UTC
        } else if ((p[i] == '+' || p[i] == '-') && n - i == 6 && IsDigits(p + i + 1, 2) && p[i + 3] == ':' &&
                   IsDigits(p + i + 4, 2)) {
            // "+02:30" gives 2 * 3600 + 30 * 60 = 9000 seconds, which are subtracted below, since
            // a zone east of UTC is ahead of it.
            offset = Digits(p + i + 1, 2) * 3600L + Digits(p + i + 4, 2) * 60L;
            if (p[i] == '-')
                offset = -offset;
        } else {
            return false;
        }
    }
    // timegm reads the fields as UTC whatever the machine's zone is, and carries a second of 60
    // into the next minute.
    const std::time_t utc = timegm(&fields) - offset;
    std::tm local{};
    if (!localtime_r(&utc, &local))
        return false;
    // tm_gmtoff is the local zone's offset at that moment, daylight saving included. The fraction
    // joins only here because time_t was used for whole seconds.
    const double seconds = static_cast<double>(utc) + static_cast<double>(local.tm_gmtoff) + fraction;
    localDateTime = seconds / 86400.0 + 25569.0; // 1 January 1970 is day 25569
    return true;
}

namespace {

// Reads a coordinate: the whole text a number with "." (blanks around it
// allowed).
bool ParseCoordinate(const char* text, double& value)
{
    // A missing attribute arrives as null and counts as a failed reading. value may already be
    // changed when the result is false, as with "12 m", so callers must test the result.
    if (!text)
        return false;
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    const char* begin = t.c_str();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (*begin == '+')
        ++begin;
    const char* end = t.c_str() + t.size();
    auto [stop, ec] = std::from_chars(begin, end, value);
    // stop == end refuses trailing text such as the ",5" of "12,5"; isfinite refuses "inf" and
    // "nan", which from_chars does read.
    return ec == std::errc() && stop == end && std::isfinite(value);
}

const char* Attribute(const XML_Char** attributes, const char* name)
{
    // expat passes names and values in turn, closed by a null, hence the step of two.
    for (int i = 0; attributes && attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0)
            return attributes[i + 1];
    return nullptr;
}

// One map object being filled.
struct TPendingObject {
    uint8_t Kind = 0;
    std::vector<TPoint> Points; // kinds 1..3
    bool HasPoint = false;      // kinds 5, 6
    TPoint Point{};
    std::string Text;
};

// Tells which kind of element the current object was made for. FinishPoint compares it with the
// point's own group, so track points do not end up in an object made for waypoints.
enum TGroup : uint8_t { grWaypoint = 0, grRoute = 1, grTrack = 2, grNone = 5 };

class TGPXScanner {
public:
    explicit TGPXScanner(TB8GPXImportState& state) : State(state) {}

    bool Scan(const char* data, size_t size, std::string& errorText);

private:
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TGPXScanner*>(self)->Guard([&](TGPXScanner& s) { s.Start(name, attributes); });
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name)
    {
        static_cast<TGPXScanner*>(self)->Guard([&](TGPXScanner& s) { s.End(name); });
    }
    static void XMLCALL OnText(void* self, const XML_Char* text, int length)
    {
        auto* s = static_cast<TGPXScanner*>(self);
        // expat may deliver one text in several pieces, so they are joined until the next opening
        // tag clears the buffer. Once 65536 bytes are reached further pieces are dropped; the last
        // piece taken may go beyond that.
        if (s->Text.size() < 65536)
            s->Text.append(text, static_cast<size_t>(length));
    }

    // An exception must not travel through expat's C frames. It is kept as text, the parser is
    // stopped, and Scan reports it afterwards.
    template <class F> void Guard(F&& f)
    {
        // expat can still make a few calls after XML_StopParser; they must not change anything
        // more.
        if (Failed)
            return;
        try {
            f(*this);
        } catch (const std::exception& e) {
            Failed = true;
            FailText = e.what();
            XML_StopParser(Parser, XML_FALSE);
        }
    }

    void Start(const char* name, const XML_Char** attributes);
    void End(const char* name);

    void BeginPoint(uint8_t group, const XML_Char** attributes);
    void FinishPoint();
    void WaypointStart();
    void TrackStart();
    void SegmentStart();
    void RouteStart();
    void TrackPointStart();
    void RoutePointStart();
    void NewObject(uint8_t kind);
    void NewNode(uint8_t dataKind);
    bool Accepts(uint8_t kind) const;
    void FlushObjects();
    void RestoreMissingValues();

    TB8GPXImportState& State;
    XML_Parser Parser = nullptr;
    // 0 is outside any group, 1 in wpt, 2 in trk, 3 in trkseg, 4 in trkpt, 5 in rte and 6 in
    // rtept. The rest are leaves: 7 and 8 the name and sym of a waypoint, 9 ele, 10 time, 11 the
    // track's name, 12 the route's name, 13 a route point's name.
    uint8_t Step = 0;       // where in the document the scan is
    uint8_t ReturnStep = 0; // the step an <ele> or <time> returns to
    int Depth = 0;          // of the element open now (<gpx> is 1)
    int GroupDepth = 0;     // of the <trk> or <rte> open now
    std::string Text;
    bool Failed = false;
    std::string FailText;

    // The point of the wpt, trkpt or rtept open now.
    bool InPoint = false;
    bool PointValid = false;
    uint8_t PointGroup = grNone;
    TPoint PointNative{};
    TB8GpsPointRecord PointRecord;
    std::string PointName;
    std::string PointSymbol;
    bool HasSymbol = false;

    // State.CurrentObject counts into this list from 1, and -1 means that no object is open, so an
    // access takes CurrentObject - 1.
    std::vector<TPendingObject> Objects;

    // Fixes of a file that AddPoint gave the previous fix's elevation,
    // speed or heading: they get their missing values back at the end.
    struct TMissingValues {
        TB8GpsQMOProxy* Node;
        // Counts from 0, unlike State.CurrentObject.
        int32_t Index;
        uint8_t Fields; // 1 altitude, 2 speed, 4 heading
    };
    std::vector<TMissingValues> Missing;
};

bool TGPXScanner::Scan(const char* data, size_t size, std::string& errorText)
{
    State.CurrentNode = nullptr;
    State.CurrentObject = -1;
    State.CurrentGroup = grNone;
    // The cast is unchecked: TargetMode must have been found by GetGPXTargetMode for this same
    // Target.
    if (State.TargetMode == gtmGpsNode)
        State.CurrentNode = static_cast<TB8GpsQMOProxy*>(State.Target);

    // Files written by older versions declare UTF-8 but hold 8-bit text: such
    // bytes are taken as Windows-1252 rather than refused.
    std::string converted;
    if (!IsValidUtf8(data, size)) {
        // converted must live until the parsing ends, because data points into it from here on.
        converted = platform::Cp1252ToUtf8(std::string_view(data, size));
        data = converted.data();
        size = converted.size();
    }

    // The encoding named here overrides the one in the XML declaration, so the bytes are read as
    // the UTF-8 settled above whatever the file declares.
    Parser = XML_ParserCreate("UTF-8");
    if (!Parser) {
        errorText = "Out of memory reading the GPX file.";
        return false;
    }
    XML_SetUserData(Parser, this);
    XML_SetElementHandler(Parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(Parser, &OnText);
    bool ok = true;
    // Parsed in pieces: expat takes an int length.
    const size_t piece = 1 << 24;
    size_t at = 0;
    // Runs at least once, so that empty data still reaches expat as a last piece and is reported
    // as an error. A file of 40 MiB goes in pieces of 16, 16 and 8 MiB, and only the third is
    // marked as last.
    do {
        const size_t n = std::min(piece, size - at);
        const bool last = at + n == size;
        if (XML_Parse(Parser, data + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
            ok = false;
            break;
        }
        at += n;
    } while (at < size);
    // Asked first, because a stopped parser also makes XML_Parse fail, and its "aborted" message
    // would hide the real cause. The parser's line and error code must be fetched before it is
    // freed.
    if (Failed) {
        errorText = FailText;
    } else if (!ok) {
        errorText = "The GPX file is not well-formed XML (line " +
                    std::to_string(XML_GetCurrentLineNumber(Parser)) + ": " +
                    XML_ErrorString(XML_GetErrorCode(Parser)) + ").";
    }
    XML_ParserFree(Parser);
    Parser = nullptr;
    // Done after a parse error as well, so the objects read up to there are kept. An error raised
    // here does not replace an earlier text.
    try {
        RestoreMissingValues();
        FlushObjects();
    } catch (const std::exception& e) {
        if (errorText.empty())
            errorText = e.what();
        return false;
    }
    return ok && !Failed;
}

// Moves one step inward when the element is one the current step knows. Any other element leaves
// Step as it is, so its children are matched as if they stood directly in its parent; that is how
// wpt is found inside gpx.
void TGPXScanner::Start(const char* name, const XML_Char** attributes)
{
    Text.clear();
    ++Depth;
    switch (Step) {
    case 0:
        if (std::strcmp(name, "wpt") == 0) {
            WaypointStart();
            Step = 1;
            BeginPoint(grWaypoint, attributes);
        } else if (std::strcmp(name, "trk") == 0) {
            TrackStart();
            Step = 2;
            // Lets a direct child be told from a deeper one: with gpx at depth 1 and trk at 2,
            // only a name at depth 3 is the track's own. A name further down, say within
            // extensions, is passed over.
            GroupDepth = Depth;
        } else if (std::strcmp(name, "rte") == 0) {
            RouteStart();
            Step = 5;
            GroupDepth = Depth;
        }
        break;
    case 1:
        if (std::strcmp(name, "name") == 0)
            Step = 7;
        else if (std::strcmp(name, "sym") == 0)
            Step = 8;
        break;
    case 2:
        if (std::strcmp(name, "trkseg") == 0) {
            SegmentStart();
            Step = 3;
        } else if (std::strcmp(name, "name") == 0 && Depth == GroupDepth + 1) {
            Step = 11;
        }
        break;
    case 3:
        if (std::strcmp(name, "trkpt") == 0) {
            TrackPointStart();
            Step = 4;
            BeginPoint(grTrack, attributes);
        }
        break;
    case 5:
        if (std::strcmp(name, "rtept") == 0) {
            RoutePointStart();
            Step = 6;
            BeginPoint(grRoute, attributes);
        } else if (std::strcmp(name, "name") == 0 && Depth == GroupDepth + 1) {
            Step = 12;
        }
        break;
    case 6:
        if (std::strcmp(name, "name") == 0)
            Step = 13;
        break;
    default: break;
    }
    if (Step == 1 || Step == 4 || Step == 6) {
        if (std::strcmp(name, "ele") == 0) {
            // ele and time occur in all three kinds of point, so the step to go back to is
            // remembered instead of having three sets of steps.
            ReturnStep = Step;
            Step = 9;
        } else if (std::strcmp(name, "time") == 0) {
            ReturnStep = Step;
            Step = 10;
        }
    }
}

// Steps 1 to 6 compare the name, because elements that Start passed over also end here and must
// not close the group or point.
void TGPXScanner::End(const char* name)
{
    --Depth;
    switch (Step) {
    case 1:
        if (std::strcmp(name, "wpt") == 0) {
            FinishPoint();
            Step = 0;
        }
        break;
    case 2:
        if (std::strcmp(name, "trk") == 0)
            Step = 0;
        break;
    case 3:
        if (std::strcmp(name, "trkseg") == 0)
            Step = 2;
        break;
    case 4:
        if (std::strcmp(name, "trkpt") == 0) {
            FinishPoint();
            Step = 3;
        }
        break;
    case 5:
        if (std::strcmp(name, "rte") == 0)
            Step = 0;
        break;
    case 6:
        if (std::strcmp(name, "rtept") == 0) {
            FinishPoint();
            Step = 5;
        }
        break;
    case 7:
        PointName = platform::Utf8ToCp1252(Text);
        if (State.TargetMode == gtmUserObjects || State.TargetMode == gtmUserIcons) {
            // The name is stored with the object straight away, but FlushObjects writes it only
            // for objects that hold a single point with text.
            if (State.CurrentObject >= 1)
                Objects[static_cast<size_t>(State.CurrentObject - 1)].Text = PointName;
        }
        Step = 1;
        break;
    case 8:
        PointSymbol = platform::Utf8ToCp1252(Trimmed(Text));
        // Set even for an empty symbol, which then counts as one that matches no icon, unlike a
        // point without any sym.
        HasSymbol = true;
        Step = 1;
        break;
    case 9: {
        double value = 0;
        // An unreadable or far too large elevation leaves the record's default, and the point
        // itself is still kept.
        if (ParseCoordinate(Text.c_str(), value) && value > -1e6 && value < 1e6)
            PointRecord.Altitude = static_cast<float>(value);
        Step = ReturnStep;
        break;
    }
    case 10: {
        double value = 0;
        if (ParseGPXTime(Text, value))
            PointRecord.Time = value;
        Step = ReturnStep;
        break;
    }
    case 11:
    case 12: {
        // The track's or route's own name names the GPS data node made for it.
        const std::string nodeName = platform::Utf8ToCp1252(Trimmed(Text));
        // A single node given as the target keeps its own name, and a blank name is ignored.
        if (State.TargetMode == gtmGpsFolder && State.CurrentNode && !nodeName.empty())
            State.CurrentNode->SetDisplayName(nodeName);
        Step = Step == 11 ? 2 : 5;
        break;
    }
    case 13:
        // Reaches GPS nodes through AddPoint; an object made from a route point does not take this
        // text.
        PointName = platform::Utf8ToCp1252(Text);
        Step = 6;
        break;
    default: break;
    }
}

void TGPXScanner::BeginPoint(uint8_t group, const XML_Char** attributes)
{
    InPoint = true;
    PointGroup = group;
    // Everything is reset for each point, so a value missing from this one is not taken over from
    // the point before.
    PointRecord = TB8GpsPointRecord();
    PointName.clear();
    PointSymbol.clear();
    HasSymbol = false;
    double latitude = 0, longitude = 0;
    // All three must succeed. Otherwise FinishPoint drops the point without an error and the
    // reading goes on.
    PointValid = ParseCoordinate(Attribute(attributes, "lat"), latitude) &&
                 ParseCoordinate(Attribute(attributes, "lon"), longitude) &&
                 WGS84ToBNNative(latitude, longitude, PointNative);
    if (PointValid) {
        PointRecord.Latitude = latitude;
        PointRecord.Longitude = longitude;
    }
}

void TGPXScanner::FinishPoint()
{
    if (!InPoint)
        return;
    InPoint = false;
    if (!PointValid)
        return;
    if (State.TargetMode == gtmUserObjects || State.TargetMode == gtmUserIcons) {
        // Without the group test, a track whose kind makes no object would add its points to the
        // object left open by an earlier waypoint.
        if (State.CurrentObject < 1 || PointGroup != State.CurrentGroup)
            return;
        TPendingObject& o = Objects[static_cast<size_t>(State.CurrentObject - 1)];
        if (o.Kind >= mokPolygon && o.Kind <= mokPolypoint) {
            o.Points.push_back(PointNative);
        } else {
            o.HasPoint = true;
            o.Point = PointNative;
        }
        return;
    }
    if (!State.CurrentNode)
        return;
    TB8GpsPointRecord r = PointRecord;
    if (HasSymbol && State.SymbolNames) {
        // The first name that matches without regard to ASCII case gives the icon, counted from 1:
        // the fifth name gives 5. With no match the icon stays 0.
        r.Icon = 0;
        for (size_t i = 0; i < State.SymbolNames->size(); ++i)
            if (SameTextAscii((*State.SymbolNames)[i], PointSymbol)) {
                r.Icon = static_cast<int32_t>(i) + 1;
                break;
            }
    }
    TB8GpsQMOProxy* node = State.CurrentNode;
    const int32_t before = node->GetPointCount();
    // Only a result of before + 1 is noted, and the new record then has the index before. Points
    // from a receiver keep the values they took over. Names are not passed on for track points.
    if (node->AddPoint(r, PointGroup == grTrack ? std::string() : PointName, true) == before + 1 &&
        !State.ReceiverRecords) {
        const auto none = static_cast<float>(kGpsNoValue);
        // An elevation and a heading missing together give 1 | 4 = 5. The first point of a node is
        // not noted, as it has no previous fix to take values from.
        const uint8_t fields = (r.Altitude == none ? 1 : 0) | (r.Speed == none ? 2 : 0) | (r.Heading == none ? 4 : 0);
        if (fields != 0 && before > 0)
            Missing.push_back({node, before, fields});
    }
}

void TGPXScanner::RestoreMissingValues()
{
    const auto none = static_cast<float>(kGpsNoValue);
    size_t i = 0;
    // Neighbouring entries of one node are handled together, so its data is copied and set back
    // once for the whole run instead of once per point.
    while (i < Missing.size()) {
        TB8GpsQMOProxy* node = Missing[i].Node;
        int32_t size = 0;
        const uint8_t* data = node->GetGpsData(size);
        // A copy is changed, not the node's own data. Null data gives an empty block, and the size
        // test below then skips every record.
        std::vector<uint8_t> block(data, data + (data ? size : 0));
        bool changed = false;
        for (; i < Missing.size() && Missing[i].Node == node; ++i) {
            const size_t at = kGpsHeaderSize + static_cast<size_t>(Missing[i].Index) * kGpsRecordSize;
            if (at + kGpsRecordSize > block.size())
                continue;
            TB8GpsPointRecord record = ReadGpsPoint(block.data() + at);
            if (Missing[i].Fields & 1)
                record.Altitude = none;
            if (Missing[i].Fields & 2)
                record.Speed = none;
            if (Missing[i].Fields & 4)
                record.Heading = none;
            WriteGpsPoint(block.data() + at, record);
            changed = true;
        }
        if (changed)
            node->SetGpsData(static_cast<int32_t>(block.size()), block.data());
    }
    Missing.clear();
}

bool TGPXScanner::Accepts(uint8_t kind) const
{
    return (State.TargetMode == gtmUserObjects || State.TargetMode == gtmUserIcons) &&
           GPXTargetTakesKind(State.Target, kind);
}

void TGPXScanner::NewObject(uint8_t kind)
{
    // Cleared first, so that after a refused kind FinishPoint drops the points instead of adding
    // them to the previous object.
    State.CurrentObject = -1;
    if (!Accepts(kind))
        return;
    TPendingObject o;
    o.Kind = kind;
    Objects.push_back(std::move(o));
    State.CurrentObject = static_cast<int32_t>(Objects.size());
}

void TGPXScanner::NewNode(uint8_t dataKind)
{
    if (State.TargetMode == gtmGpsNode) {
        auto* node = State.CurrentNode;
        // A node given as the target takes a kind only while it has neither kind nor points. Later
        // groups in the file go into the same node and leave its kind alone.
        if (node && node->GetDataKind() == gdkNone && node->GetPointCount() == 0)
            node->SetDataKind(dataKind);
        return;
    }
    auto* folder = dynamic_cast<TQC*>(State.Target);
    if (!folder)
        return;
    auto* node = dynamic_cast<TB8GpsQMOProxy*>(folder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    // If no node could be made this is null, and FinishPoint then drops the points.
    State.CurrentNode = node;
    if (node)
        node->SetDataKind(dataKind);
}

void TGPXScanner::WaypointStart()
{
    if (State.TargetMode == gtmGpsFolder || State.TargetMode == gtmGpsNode) {
        // In a folder, waypoints that follow each other share a node. The order wpt, wpt, trk, wpt
        // gives three nodes: one of two waypoints, one track, and another of one waypoint.
        if (State.TargetMode == gtmGpsNode || !State.CurrentNode || State.CurrentNode->GetDataKind() != gdkWaypoints)
            NewNode(gdkWaypoints);
        return;
    }
    const uint8_t kind = State.WaypointKind;
    // The two text kinds need an object for each waypoint. With the other kinds, waypoints in a
    // row become the points of one object, until a different group comes between them.
    if (State.CurrentObject < 1 || State.CurrentGroup != grWaypoint || kind == mokTextPoint ||
        kind == mokStretchedText)
        NewObject(kind);
    State.CurrentGroup = grWaypoint;
}

void TGPXScanner::TrackStart()
{
    // Nothing is made here for user layers: their objects begin with a segment or with a track
    // point, depending on TrackKind. A GPS node therefore holds all segments of its track
    // together.
    if (State.TargetMode == gtmGpsFolder || State.TargetMode == gtmGpsNode)
        NewNode(gdkTrack);
}

void TGPXScanner::RouteStart()
{
    if (State.TargetMode == gtmGpsFolder || State.TargetMode == gtmGpsNode) {
        NewNode(gdkRoute);
        return;
    }
    // With kinds 1 to 3 a route of five points becomes one object; with a text kind
    // RoutePointStart makes five.
    if (State.RouteKind >= 1 && State.RouteKind <= 3) {
        NewObject(State.RouteKind);
        State.CurrentGroup = grRoute;
    }
}

void TGPXScanner::SegmentStart()
{
    if (State.TargetMode != gtmUserObjects && State.TargetMode != gtmUserIcons)
        return;
    // Each segment gets its own object, so a gap between two segments is not bridged by a line.
    if (State.TrackKind >= 1 && State.TrackKind <= 3) {
        NewObject(State.TrackKind);
        State.CurrentGroup = grTrack;
    }
}

void TGPXScanner::TrackPointStart()
{
    if (State.TargetMode != gtmUserObjects && State.TargetMode != gtmUserIcons)
        return;
    // The object must be made before the point ends, since FinishPoint only fills an object that
    // is already open.
    if (State.TrackKind == mokTextPoint || State.TrackKind == mokStretchedText) {
        NewObject(State.TrackKind);
        State.CurrentGroup = grTrack;
    }
}

void TGPXScanner::RoutePointStart()
{
    if (State.TargetMode != gtmUserObjects && State.TargetMode != gtmUserIcons)
        return;
    if (State.RouteKind == mokTextPoint || State.RouteKind == mokStretchedText) {
        NewObject(State.RouteKind);
        State.CurrentGroup = grRoute;
    }
}

// The objects read go behind the collection's own in one step; objects that
// got no point are left out.
void TGPXScanner::FlushObjects()
{
    // For GPS targets the list is empty, as their points have already gone into nodes.
    auto* collection = dynamic_cast<TQCBaseMO*>(State.Target);
    if (!collection || Objects.empty())
        return;
    // A first pass finds the size of the block. A line of three points takes 24 bytes, a text
    // "Hut" 12 + 3 = 15. The writing pass below must leave out the same objects, or the block
    // would not fit what is written. The sums are 64-bit, so they cannot overflow before the limit
    // is tested.
    int64_t count = 0, data = 0;
    for (const TPendingObject& o : Objects) {
        if (o.Kind >= mokPolygon && o.Kind <= mokPolypoint) {
            if (o.Points.empty())
                continue;
            data += 8 * static_cast<int64_t>(o.Points.size());
        } else {
            if (!o.HasPoint)
                continue;
            data += 12 + static_cast<int64_t>(o.Text.size());
        }
        ++count;
    }
    if (count == 0)
        return;
    // Tested before the casts to int32_t below. Scan catches what is thrown here and makes it the
    // error text.
    if (count > MaxMapObjectCount || data > INT32_MAX / 2)
        throw std::runtime_error("Too many GPX points for one layer.");
    TQMOBlock block(CalcMapDataBlockSize(static_cast<int32_t>(count), static_cast<int32_t>(data)), 0);
    uint8_t* b = block.data();
    InitMapDataBlock(b, static_cast<uint32_t>(block.size()), kEmptyRect, static_cast<int32_t>(count), 0);
    uint8_t* area = GetMapDataArea(b);
    uint32_t offset = 0;
    int32_t index = 0;
    TRect all = kEmptyRect;
    for (const TPendingObject& o : Objects) {
        TRect bounds = kEmptyRect;
        int32_t length = 0;
        uint32_t attribute = 0;
        uint8_t* d = area + offset;
        if (o.Kind >= mokPolygon && o.Kind <= mokPolypoint) {
            if (o.Points.empty())
                continue;
            // The bounds grow with each point, starting from the empty rectangle.
            for (size_t k = 0; k < o.Points.size(); ++k) {
                WriteBlockPoint(d, static_cast<int32_t>(k), o.Points[k]);
                bounds = UnionWorldRectPoint(bounds, o.Points[k]);
            }
            length = static_cast<int32_t>(8 * o.Points.size());
        } else {
            if (!o.HasPoint)
                continue;
            WriteBlockInt32(d, o.Point.X);
            WriteBlockInt32(d + 4, o.Point.Y);
            d[8] = 4;
            d[9] = 255;
            d[10] = 2;
            d[11] = 0;
            // The text starts at byte 12 and has no terminator; the entry's length tells where it
            // ends.
            std::memcpy(d + 12, o.Text.data(), o.Text.size());
            // A single point has no extent of its own, so its bounds are a box of IconBoxSize
            // around it.
            bounds = WorldRectAround(o.Point, State.IconBoxSize, State.IconBoxSize);
            length = static_cast<int32_t>(12 + o.Text.size());
            if (o.Kind == mokTextPoint)
                attribute = static_cast<uint32_t>(State.IconNumber);
        }
        // Entries count from 1, so the index is raised before use. Skipped objects do not take a
        // number.
        ++index;
        InitMapObjectEntry(GetMapObjectEntry(b, index), o.Kind, bounds, length, offset, attribute);
        all = UnionWorldRects(all, bounds);
        // Offsets are counted from the start of the data area: after a line of 24 bytes and a text
        // of 15 the next object begins at 39.
        offset += static_cast<uint32_t>(length);
    }
    // Replaces the empty rectangle given to InitMapDataBlock, as the total bounds are known only
    // after the loop.
    WriteBlockRect(b + 8, all);
    // The places read are NZTM's; a layer edited in the Web map keeps Web
    // Mercator's.
    if (!FitNZTMBlockToCollection(collection, block))
        throw std::runtime_error("The GPX data cannot be converted into the projection of the layer.");
    if (!collection->AppendMapData(block.data(), false))
        throw std::runtime_error("The GPX data does not fit into the layer.");
}

} // namespace

bool ReadGPXData(TB8GPXImportState& state, const char* data, size_t size, std::string& errorText)
{
    errorText.clear();
    // Returns false with an empty errorText, which callers take as nothing to report or replace
    // with a general message.
    if (state.TargetMode == gtmNone || !state.Target)
        return false;
    TGPXScanner scanner(state);
    return scanner.Scan(data, size, errorText);
}

bool ReadGPXDataFile(TB8GPXImportState& state, const std::string& fileName, std::string& errorText)
{
    errorText.clear();
    platform::File f;
    std::string data;
    bool loaded = f.Open(fileName, platform::File::ForRead);
    if (loaded) {
        const int64_t size = f.Size();
        // Sizes from 2 GiB up are refused. A file of no bytes passes here and is refused by the
        // parser instead.
        loaded = size >= 0 && size < (int64_t(1) << 31);
        if (loaded) {
            data.resize(static_cast<size_t>(size));
            // A short read counts as a failure, so a partly loaded file is not parsed.
            loaded = size == 0 || f.Read(data.data(), data.size()) == size;
        }
        f.Close();
    }
    if (!loaded) {
        errorText = "Failed to load XML source.";
        return false;
    }
    return ReadGPXData(state, data.data(), data.size(), errorText);
}
