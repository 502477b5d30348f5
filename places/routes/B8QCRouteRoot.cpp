/*
 * Implements the trip tree, in which a road keeps its polyline in a map-data block of 8-byte
 * points. A road's setters ignore an equal value; otherwise they notify and, outside construction,
 * loading and destruction, rebuild the caption. Appending writes straight into the block, so its
 * size, bounds and length fields are kept in step by hand, while the distance waits for
 * Recalculate to measure it. The root works out turns from neighbouring roads, and the helpers at
 * the end walk a subtree first to count and then to copy, which yields one block of all its
 * polylines.
 */
#include "places/routes/B8QCRouteRoot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/base/QCaptions.h"
#include "foundation/base/QMath.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

// Indexed by the action's value, so the order must stay that of TB8RouteNextRouteAction, from 0
// for nraNone to 5 for nraStop. Both the property's text and its choice list are read from here.
const TQEnumNames kActionNames{"nraNone", "nraContinueOn", "nraTurnRight", "nraTurnLeft", "nraUTurn", "nraStop"};

// The first object of a road's block, when it has one: its entry and data.
bool FirstObject(TB8Route* road, const uint8_t*& entry, const uint8_t*& data, int32_t& length)
{
    int32_t size = 0;
    const uint8_t* block = road->GetMapData(size);
    if (!block || road->GetObjectCount() < 1)
        return false;
    // Objects in a block are numbered from 1, not 0.
    entry = GetMapObjectEntry(block, 1);
    data = GetMapObjectData(block, 1);
    length = std::abs(GetMapObjectDataLength(entry));
    return true;
}

double Degrees(double radians) { return radians * 180.0 / M_PI; }

// Each polyline of a road with at least one whole point: (entry, data, whole-point bytes).
template <class F>
void ForEachRoutePolyline(TQCItem* item, F&& f)
{
    auto* road = dynamic_cast<TB8Route*>(item);
    if (!road)
        return;
    int32_t size = 0;
    const uint8_t* block = road->GetMapData(size);
    if (!block)
        return;
    for (int32_t i = 1, n = road->GetObjectCount(); i <= n; ++i) {
        const uint8_t* entry = GetMapObjectEntry(block, i);
        // A point takes 8 bytes, and the division drops a trailing partial point: 20 bytes become
        // 16, or two points. Counting and copying both go through this filter, so they agree on
        // what a polyline holds.
        const int32_t bytes = std::abs(GetMapObjectDataLength(entry)) / 8 * 8;
        if (GetMapObjectEntryKind(entry) == mokPolyline && bytes >= 8)
            f(entry, GetMapObjectData(block, i), bytes);
    }
}

} // namespace

std::string NextActionText(int action)
{
    // Only the low 7 bits select the text, so 0x82 reads as 2 and gives the right-turn text.
    switch (action & 0x7F) {
    case nraContinueOn: return "Continue on to";
    case nraTurnRight: return "Turn right on to";
    case nraTurnLeft: return "Turn left on to";
    case nraUTurn: return "Make U-turn on to";
    case nraStop: return "Stop.";
    default: return std::string();
    }
}

TB8RouteNextRouteAction NextActionFromTurn(int d)
{
    // Up to 24 degrees either way counts as going straight on, 25 to 170 as a turn and 171 or more
    // as a U-turn. A change of -90 is clockwise and therefore a right turn.
    if (std::abs(d) <= 24)
        return nraContinueOn;
    if (std::abs(d) > 170)
        return nraUTurn;
    return d <= 0 ? nraTurnRight : nraTurnLeft;
}

// ---- TB8Route -------------------------------------------------------------------

QC_DEFINE_CLASS(TB8Route, {
    .Name = "TB8Route",
    .Parent = &TQCBaseMO::StaticClass,
    .Code = 9111,
    .Caption = "Road",
    .ImageIndex = 105,
    .PersistentIDs = false,
    .Properties =
        {
            {"RTD", "Total Distance", ptNumber, pstInt32},
            {"RTN", "Route Name", ptString, pstPlain},
            {"RTAS", "Average Travel Speed", ptNumber, pstSingle},
            {"RNRA", "Next Action", ptListIndex, pstUInt8},
        },
    .ChildClasses = std::vector<TQCClassRef>{},
})

TB8Route::TB8Route(TQC* parent, int32_t id, const std::string& name) : TQCBaseMO(parent, id, name)
{
    ResetToSingleObject(mokPolyline, true, false, 200);
}

void TB8Route::Changed()
{
    // While the road is being constructed, loaded or destroyed the caption is left alone, but the
    // notification below is still sent.
    if (!(StateFlags & (isConstructing | isLoading | isDestroying)))
        BuildCaption();
    Notify(this, cfValue, true);
}

void TB8Route::SetDistance(int32_t metres)
{
    if (metres == Distance)
        return;
    Distance = metres;
    Changed();
}

void TB8Route::SetRouteName(const std::string& value)
{
    if (value == RouteName)
        return;
    RouteName = value;
    Changed();
}

void TB8Route::SetSpeed(float kmPerHour)
{
    if (kmPerHour == Speed)
        return;
    Speed = kmPerHour;
    Changed();
}

void TB8Route::SetNextAction(int action)
{
    // Values outside the enum are dropped without an error, and so is an unchanged one, which
    // saves a caption rebuild and a notification.
    if (action < nraNone || action > nraStop || action == NextAction)
        return;
    NextAction = static_cast<uint8_t>(action);
    Changed();
}

void TB8Route::BuildCaption()
{
    const double km = Distance / 1000.0;
    std::string time;
    // A speed of 0 makes this infinite or not a number rather than trapping; the test below turns
    // both into "-:--".
    const double h = km / Speed;
    if (Speed > 0 && std::isfinite(h)) {
        const double whole = std::trunc(h);
        // The clamp keeps rounding from showing 60 minutes: 59700 m at 60 km/h is 0.995 h, or 59.7
        // minutes, which rounds to 60 and is shown as 0:59. A plain case is 90000 m at 60 km/h,
        // shown as 1:30.
        const int64_t minutes = std::clamp<int64_t>(RoundHalfEven((h - whole) * 60), 0, 59);
        time = std::to_string(static_cast<int64_t>(whole)) + ":" + (minutes < 10 ? "0" : "") + std::to_string(minutes);
    } else {
        // Without a speed there is no travel time to show.
        time = "-:--";
    }
    std::string caption =
        RouteName + " [Distance " + FloatToStrDigits(2, ffFixed, 15, km) + "km, Travel time " + time + "].";
    const std::string next = NextActionText(NextAction);
    if (!next.empty())
        caption += " " + next;
    SetDisplayName(caption);
}

void TB8Route::AppendPoints(const TPoint* points, int32_t count)
{
    // The upper limit on the count keeps the byte length, 8 per point, within a signed 32-bit
    // number.
    if (!points || count <= 0 || count > INT32_MAX / 8)
        return;
    const uint32_t bytes = static_cast<uint32_t>(count) * 8;
    if (!Block)
        ResetToSingleObject(mokPolyline, true, false, bytes);
    // An existing block is never reset here; one with several objects or another kind of object is
    // left as it is.
    if (!Block || GetObjectCount() != 1 || GetMapObjectKind(Block, 1) != mokPolyline)
        return;
    const uint32_t size = GetMapDataSize();
    // Summed in 64 bits so that the check itself cannot wrap. All refusals come before the first
    // write, so a refused append never leaves the header and the points disagreeing.
    if (static_cast<uint64_t>(size) + bytes > INT32_MAX)
        return;
    if (Capacity < size + bytes && !GrowMapData(size + bytes - Capacity))
        return;
    // Growing may have moved the block.
    const TRect bounds = PointsWorldBounds(points, count);
    uint8_t* entry = GetMapObjectEntry(Block, 1);
    const int32_t length = std::abs(GetMapObjectDataLength(entry));
    // The new points go behind the object's data, which must end the block.
    if (GetMapDataArea(Block) + GetMapObjectDataOffset(entry) + length != Block + size)
        return;
    // From here the fields must change together: the block's size at byte 4 and bounds at byte 8,
    // then the entry's bounds at byte 4 and data length at byte 20. Readers find the points
    // through these, so points copied without them would not be seen.
    std::memcpy(Block + size, points, bytes);
    WriteBlockUInt32(Block + 4, size + bytes);
    WriteBlockRect(Block + 8, UnionWorldRects(GetMapDataBlockBounds(Block), bounds));
    WriteBlockRect(entry + 4, UnionWorldRects(GetMapObjectBounds(entry), bounds));
    WriteBlockInt32(entry + 20, length + static_cast<int32_t>(bytes));
    MapDataChanged();
    Notify(this, cfMapObjectContent, true);
}

void TB8Route::Recalculate(void* controller, bool recompute)
{
    // The update bracket is closed on both paths: the handler ends it before rethrowing, so an
    // exception cannot leave the road in an open update.
    BeginUpdate();
    try {
        int32_t size = 0;
        const uint8_t* block = GetMapData(size);
        const auto measure = [&] {
            // The length is rounded to whole metres, and a road without a block measures 0.
            return block ? RoundToInt32(GetMapDataBlockTotalLength(block)) : 0;
        };
        if (recompute)
            SetDistance(measure());
        BuildCaption();
        if (recompute)
            SetDistance(measure());
        // A road inside a leg folder has the folder as its parent, so the cast fails and no next
        // action is worked out for it here.
        if (auto* root = dynamic_cast<TB8RouteRoot*>(GetParent()))
            TB8RouteRoot::UpdateNextAction(root, this);
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

TQMOBlock TB8Route::GetRouteMapData() { return BuildRouteMapData(this); }

long double TB8Route::GetPropertyNumber(int index)
{
    // The road's own indexes start at 4, after the inherited ones, and follow the order of the
    // class's property table. Adding a property means changing the table, the enum and these
    // switches together.
    switch (index) {
    case piTotalDistance: return Distance;
    case piAverageSpeed: return Speed;
    case piNextAction: return NextAction;
    default: return TQCBaseMO::GetPropertyNumber(index);
    }
}

std::string TB8Route::GetPropertyString(int index)
{
    switch (index) {
    case piRouteName: return RouteName;
    case piNextAction: return EnumNameToCaption(kActionNames, NextAction, true);
    default: return TQCBaseMO::GetPropertyString(index);
    }
}

void TB8Route::SetPropertyNumber(int index, long double value)
{
    // Values go through the setters, so range checks, captions and notifications apply as for
    // direct calls. A next action of 2.6 is rounded to 3, a left turn.
    switch (index) {
    case piTotalDistance: SetDistance(RoundToInt32(value)); break;
    case piAverageSpeed: SetSpeed(static_cast<float>(value)); break;
    case piNextAction: SetNextAction(RoundToInt32(value)); break;
    default: TQCBaseMO::SetPropertyNumber(index, value);
    }
}

void TB8Route::SetPropertyString(int index, const std::string& value)
{
    if (index != piRouteName)
        return TQCBaseMO::SetPropertyString(index, value);
    SetRouteName(value);
}

void TB8Route::GetPropertyListItems(int index, TQStringList& list)
{
    if (index != piNextAction)
        return TQCBaseMO::GetPropertyListItems(index, list);
    FillEnumNames(list, kActionNames, nraNone, nraStop);
}

// ---- TB8RouteFolder ----------------------------------------------------------------

QC_DEFINE_CLASS(TB8RouteFolder, {
    .Name = "TB8RouteFolder",
    .Parent = &B8BaseQC::StaticClass,
    .Code = 9112,
    .Caption = "Leg",
    .ImageIndex = 104,
    .ChildClasses = std::vector<TQCClassRef>{&TB8Route::StaticClass},
})

TQMOBlock TB8RouteFolder::GetRouteMapData() { return BuildRouteMapData(this); }

// ---- TB8RouteRoot ---------------------------------------------------------------------

QC_DEFINE_CLASS(TB8RouteRoot, {
    .Name = "TB8RouteRoot",
    .Parent = &B8BaseRoot::StaticClass,
    .Code = 9110,
    .Caption = "Trip",
    .ImageIndex = 103,
    .Properties =
        {
            {"ATS", "Average Travel Speed", ptNumber, pstInt16},
            {"SHWC", "Show Children", ptBoolean, pstYesNo},
            {"LIW", "Line Width", ptNumber, pstUInt8},
            {"LIC", "Line Color", ptNumber, pstColor},
        },
    .ChildClasses = std::vector<TQCClassRef>{&TB8RouteFolder::StaticClass, &TB8Route::StaticClass},
})

void TB8RouteRoot::SetTravelSpeed(int kmPerHour)
{
    // Narrowed before the comparison, so that the test is against the value that would be stored.
    const auto v = static_cast<int16_t>(kmPerHour);
    if (v == TravelSpeed)
        return;
    TravelSpeed = v;
    Notify(this, cfValue, true);
}

void TB8RouteRoot::SetShowChildren(bool value)
{
    if (value == ShowChildren)
        return;
    ShowChildren = value;
    Notify(this, cfValue, true);
}

void TB8RouteRoot::SetLineWidth(int value)
{
    const auto v = static_cast<uint8_t>(value);
    if (v == LineWidth)
        return;
    LineWidth = v;
    Notify(this, cfValue, true);
}

void TB8RouteRoot::SetLineColor(TColor value)
{
    if (value == LineColor)
        return;
    LineColor = value;
    Notify(this, cfValue, true);
}

void TB8RouteRoot::UpdateNextAction(TB8RouteRoot* root, TB8Route* road)
{
    if (!root || !road)
        return;
    const uint8_t *entry = nullptr, *data = nullptr;
    int32_t length = 0;
    if (!FirstObject(road, entry, data, length) || length < 9)
        return;
    const int index = root->IndexOfChild(road);
    // Index 0 is the first child, which has no road before it to receive an action.
    if (index <= 0)
        return;
    // The root can also hold leg folders, so the child before may not be a road.
    auto* previous = dynamic_cast<TB8Route*>(root->GetChild(index - 1));
    if (!previous)
        return;
    const uint8_t *pEntry = nullptr, *pData = nullptr;
    int32_t pLength = 0;
    // A direction needs two points, or 16 bytes, from each of the two roads.
    if (!FirstObject(previous, pEntry, pData, pLength) || pLength < 16 || length < 16)
        return;
    const TPoint a = ReadBlockPoint(data, 0), b = ReadBlockPoint(data, 1);
    // Index of the last whole point: 40 bytes are 5 points, so the previous road's final segment
    // runs from point 3 to point 4. It is compared with the first segment of this road.
    const int32_t last = pLength / 8 - 1;
    const TPoint c = ReadBlockPoint(pData, last - 1), e = ReadBlockPoint(pData, last);
    const double a1 = Degrees(VectorAngle(double(b.X) - a.X, double(b.Y) - a.Y));
    const double a2 = Degrees(VectorAngle(double(e.X) - c.X, double(e.Y) - c.Y));
    // The two added full circles cancel out, leaving this road's heading minus the previous one's.
    // The difference is then folded into -180..180: headings of 10 before and 350 after give 340,
    // folded to -20, which is going straight on and not a U-turn.
    int d = static_cast<int>(RoundHalfEven((a1 + 360) - (a2 + 360)));
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    // The action is stored on the previous road, because its caption tells what to do at its end.
    previous->SetNextAction(NextActionFromTurn(d));
}

TRect TB8RouteRoot::GetBounds()
{
    TRect bounds = kEmptyRect;
    // The traveler goes through the whole subtree, so roads inside leg folders count too. Without
    // a road that has a block the result stays kEmptyRect.
    for (TQCFastTraveler t(this); !t.Done; t.Next())
        if (auto* road = dynamic_cast<TB8Route*>(t.Current); road && road->GetBlock())
            bounds = UnionWorldRects(bounds, road->GetBounds(false));
    return bounds;
}

int32_t TB8RouteRoot::GetPointCount()
{
    int64_t points = 0;
    for (TQCFastTraveler t(this); !t.Done; t.Next()) {
        auto* road = dynamic_cast<TB8Route*>(t.Current);
        // Roads with several objects are left out here, whereas RoutePointCount adds up each of
        // their polylines, so the two totals can differ.
        if (!road || road->GetObjectCount() != 1)
            continue;
        int32_t size = 0;
        const uint8_t* block = road->GetMapData(size);
        if (GetMapObjectKind(block, 1) == mokPolyline)
            points += std::abs(GetMapObjectDataLength(GetMapObjectEntry(block, 1))) / 8;
    }
    // Summed in 64 bits and capped, so a huge trip reports INT32_MAX instead of a negative count.
    return static_cast<int32_t>(std::min<int64_t>(points, INT32_MAX));
}

TQMOBlock TB8RouteRoot::GetRouteMapData() { return BuildRouteMapData(this); }

bool TB8RouteRoot::GetPropertyBoolean(int index)
{
    return index == piShowChildren ? ShowChildren : B8BaseRoot::GetPropertyBoolean(index);
}

long double TB8RouteRoot::GetPropertyNumber(int index)
{
    // The root's own indexes start at 3 in the order of its property table; Show Children is
    // missing here because the boolean accessors serve it.
    switch (index) {
    case piTravelSpeed: return TravelSpeed;
    case piLineWidth: return LineWidth;
    case piLineColor: return LineColor;
    default: return B8BaseRoot::GetPropertyNumber(index);
    }
}

void TB8RouteRoot::SetPropertyBoolean(int index, bool value)
{
    if (index != piShowChildren)
        return B8BaseRoot::SetPropertyBoolean(index, value);
    SetShowChildren(value);
}

void TB8RouteRoot::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piTravelSpeed: SetTravelSpeed(RoundToInt32(value)); break;
    case piLineWidth: SetLineWidth(RoundToInt32(value)); break;
    case piLineColor: SetLineColor(RoundToInt32(value)); break;
    default: B8BaseRoot::SetPropertyNumber(index, value);
    }
}

// ---- helpers ------------------------------------------------------------------------------

int32_t RouteObjectCount(TQCItem* item)
{
    int32_t n = 0;
    ForEachRoutePolyline(item, [&](const uint8_t*, const uint8_t*, int32_t) { ++n; });
    return n;
}

int32_t RoutePointCount(TQCItem* item)
{
    int64_t n = 0;
    ForEachRoutePolyline(item, [&](const uint8_t*, const uint8_t*, int32_t bytes) { n += bytes / 8; });
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

namespace {

template <class F>
void ForItemAndSubtree(TQCItem* item, F&& f)
{
    if (!item)
        return;
    // The item itself is visited before its descendants, which is what lets a single road build a
    // block from its own data.
    f(item);
    for (TQCFastTraveler t(item); !t.Done; t.Next())
        f(t.Current);
}

} // namespace

int32_t SubtreeRouteObjectCount(TQCItem* item)
{
    int64_t n = 0;
    ForItemAndSubtree(item, [&](TQCItem* i) { n += RouteObjectCount(i); });
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

int32_t SubtreeRoutePointCount(TQCItem* item)
{
    int64_t n = 0;
    ForItemAndSubtree(item, [&](TQCItem* i) { n += RoutePointCount(i); });
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

TQMOBlock BuildRouteMapData(TQCItem* item)
{
    const int64_t n = SubtreeRouteObjectCount(item);
    if (n <= 0 || n > MaxMapObjectCount)
        return {};
    // A point count capped at INT32_MAX still gives a size above the limit checked below, so the
    // cap cannot lead to a buffer that is too short.
    const int64_t dataLength = static_cast<int64_t>(SubtreeRoutePointCount(item)) * 8;
    // The layout is the header, then one entry per polyline, then all points. Two roads of 3 and 5
    // points need the header, two entries and 64 bytes.
    const int64_t size = MapDataHeaderSize + MapObjectEntrySize * n + dataLength;
    if (size > INT32_MAX)
        return {};
    TQMOBlock block(static_cast<size_t>(size), 0);
    uint8_t* b = block.data();
    // The bounds start empty and are written at the end, once the copying pass has joined those of
    // the polylines.
    InitMapDataBlock(b, static_cast<uint32_t>(size), kEmptyRect, static_cast<int32_t>(n), 0);
    uint8_t* area = GetMapDataArea(b);
    int32_t k = 0;
    uint32_t offset = 0;
    TRect bounds = kEmptyRect;
    ForItemAndSubtree(item, [&](TQCItem* i) {
        ForEachRoutePolyline(i, [&](const uint8_t* entry, const uint8_t* data, int32_t bytes) {
            const TRect r = GetMapObjectBounds(entry);
            // Offsets count from the start of the data area, not of the block: after a first
            // polyline of 3 points the second one starts at 24. The buffer is not resized during
            // the pass, so the pointers into it stay valid.
            InitMapObjectEntry(GetMapObjectEntry(b, ++k), mokPolyline, r, bytes, offset, 0);
            std::memcpy(area + offset, data, static_cast<size_t>(bytes));
            offset += static_cast<uint32_t>(bytes);
            bounds = UnionWorldRects(bounds, r);
        });
    });
    WriteBlockRect(b + 8, bounds);
    return block;
}
