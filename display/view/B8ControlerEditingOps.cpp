// The operations of the editing controller that change the buffer's points,
// position, text and icon size, and the Draw menu's new objects.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "display/view/B8ControlerEditing.h"
#include "display/view/B8PredefinedShapes.h"
#include "mapdata/coords/QIGRFDeclination.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace {

constexpr TQMOKindSet kPointObjectKinds =
    MOKindBit(mokPolygon) | MOKindBit(mokPolyline) | MOKindBit(mokPolypoint);

void PostOverlay(void* sender)
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->Post(sender, TB8MsgSet{msgMapOverlayChanged});
}

void PostEditedItem(void* sender, void* item, int32_t value, int message)
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->PostItem(sender, item, value, TB8MsgSet{message});
}

// Where an edited point or object may lie: as far as the map can show, so a
// point clicked at the Chatham Islands goes where it was clicked, not onto
// the NZTM extent's edge.
// In Web Mercator that reaches on east past 180 degrees, as the Web map's
// own numbers do (the Chatham Islands lie there).
TRect ExtentOf(uint8_t projection)
{
    TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
    if (!c)
        return kEmptyRect;
    TRect e = c->GetProjectionExtent(projection);
    if (const auto* shown = dynamic_cast<const TB8ControlerProjection*>(c))
        e = shown->GetShownExtent(projection);
    if (projection == mpEPSG3857 && e != kEmptyRect)
        e = UnionWorldRects(e, {WebMapWestX, e.Top, WebMapEastX, e.Bottom});
    return e;
}

// One turn of the world in the projection's native units (0 for a grid that
// does not wrap).
int64_t WorldTurn(uint8_t projection)
{
    TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
    if (!c || !(projection == mpWGS84 || projection == mpNZGD49 || projection == mpEPSG3857))
        return 0;
    const TRect e = c->GetProjectionExtent(projection);
    return e == kEmptyRect ? 0 : int64_t(e.Right) - e.Left;
}

// Whether the buffer holds exactly one object of a point kind.
bool OnePointObject(const uint8_t* b)
{
    return b && GetMapObjectCount(b) == 1 && IsMapObjectOfKinds(b, 1, kPointObjectKinds);
}

TPoint FitToExtent(TPoint p, const TRect& bounds, uint8_t projection)
{
    const TRect e = ExtentOf(projection);
    if (e == kEmptyRect)
        return p;
    const int64_t width = WorldTurn(projection);
    int64_t x = p.X;
    // The Web map's own numbers: a point it shows east of 180 degrees keeps
    // its easting past the edge of the projection (its true longitude), as
    // the ruler and the GPX import keep it, whichever side the object's
    // other points lie.
    const bool onWebMapSide = projection == mpEPSG3857 && OnWebMapSide(x) >= WebMapWestX &&
                              OnWebMapSide(x) <= WebMapEastX;
    if (onWebMapSide) {
        x = OnWebMapSide(x);
    } else if (width > 0) {
        const TRect pe = TQControlerMapDataProjection::AccessInstance(0)->GetProjectionExtent(projection);
        while (x > pe.Right) x -= width;
        while (x < pe.Left) x += width;
        // An object lying east of the central meridian keeps a point that
        // wrapped to the far west on its own side (and the reverse), so that
        // it does not stretch across the whole world. A new object (empty
        // bounds) keeps its first point where it was placed.
        if (bounds != kEmptyRect) {
            const int64_t centre = (int64_t(pe.Left) + pe.Right) / 2;
            const int64_t objectCentre = (int64_t(bounds.Left) + bounds.Right) / 2;
            if (objectCentre > centre && x < centre && objectCentre - x > width / 2)
                x = pe.Right;
            else if (objectCentre < centre && x > centre && x - objectCentre > width / 2)
                x = pe.Left;
        }
    }
    x = std::clamp<int64_t>(x, e.Left, e.Right);
    const int32_t y = std::clamp(p.Y, std::min(e.Bottom, e.Top), std::max(e.Bottom, e.Top));
    return {static_cast<int32_t>(x), y};
}

} // namespace

double DeclinationAt(TPoint native, uint8_t projection, double year)
{
    TIGRFQMagneticDeclinationCalculator* calculator = TIGRFQMagneticDeclinationCalculator::AccessInstance(0);
    TQControlerMapDataProjection* projections = TQControlerMapDataProjection::AccessInstance(0);
    if (!calculator || !projections || calculator->ChooseModel(year) < 0)
        return cNoDeclination;
    TQDoublePoint geographic;
    if (projections->ConvertPoint(projection, mpWGS84, geographic, {native.X / 10.0, native.Y / 10.0}) != 0)
        return cNoDeclination;
    double d = cNoDeclination, i = 0, f = 0;
    calculator->ComputeField(year, geographic.Y, geographic.X, 0, d, i, f);
    return d;
}

bool TB8ControlerEditing::CanEditPoints(TPoint point, int operation, int32_t minDistance) const
{
    const uint8_t* b = GetBuffer();
    if (!OnePointObject(b))
        return false;
    int32_t count = 0;
    const uint8_t* points = GetMapObjectPoints(b, 1, count);
    switch (operation) {
    case 0:
    case 1:
        if (count <= 0 || !points)
            return true;
        return PointDistance(ReadBlockPoint(points, count - 1), point) >= std::max(minDistance, 1);
    case 2:
    case 3: return count >= 1;
    default: return false;
    }
}

TPoint TB8ControlerEditing::FitPointToExtent(TPoint point, const TRect& bounds) const
{
    return FitToExtent(point, bounds, BufferProjection);
}

bool TB8ControlerEditing::AppendPoint(TPoint point, int32_t minDistance)
{
    uint8_t* b = GetBuffer();
    if (!b)
        return false;
    const TPoint fitted = FitPointToExtent(point, GetMapDataBlockBounds(b));
    if (!CanEditPoints(fitted, 0, minDistance))
        return false;
    if (GetMapDataBlockSize(b) + 8 > GetBufferCapacity())
        b = GrowBuffer(200);
    if (!InsertMapObjectPoint(b, GetBufferCapacity(), 1, -1, fitted))
        return false;
    Modified = true;
    PostOverlay(this);
    return true;
}

bool TB8ControlerEditing::InsertPoint(TPoint point)
{
    uint8_t* b = GetBuffer();
    if (!b)
        return false;
    const TPoint fitted = FitPointToExtent(point, GetMapDataBlockBounds(b));
    if (!CanEditPoints(fitted, 1, 1))
        return false;
    int32_t count = 0;
    const uint8_t* raw = GetMapObjectPoints(b, 1, count);
    int32_t position = -1;
    if (raw && count >= 2) {
        std::vector<TPoint> points = GetMapObjectPointList(b, 1);
        const bool closed = GetMapObjectKind(b, 1) == mokPolygon;
        // Segment N runs from point N to the next (1-based; the closing
        // segment of a polygon is the last): the new point follows point N.
        position = NearestPolylineSegment(points.data(), count, fitted, closed);
    }
    if (GetMapDataBlockSize(b) + 8 > GetBufferCapacity())
        b = GrowBuffer(200);
    if (!InsertMapObjectPoint(b, GetBufferCapacity(), 1, position, fitted))
        return false;
    Modified = true;
    PostOverlay(this);
    return true;
}

bool TB8ControlerEditing::DeletePointNear(TPoint point, int32_t tolerance)
{
    uint8_t* b = GetBuffer();
    if (!CanEditPoints(point, 2, 1))
        return false;
    const std::vector<TPoint> points = GetMapObjectPointList(b, 1);
    double distance = 0;
    const int32_t nearest = NearestPointIndex(point, points.data(), static_cast<int32_t>(points.size()), distance);
    if (nearest < 1 || distance > tolerance)
        return false;
    if (!DeleteMapObjectPoint(b, 1, nearest))
        return false;
    Modified = true;
    PostOverlay(this);
    return true;
}

bool TB8ControlerEditing::MovePointNear(TPoint point, int32_t& pointIndex, int32_t tolerance)
{
    uint8_t* b = GetBuffer();
    if (!CanEditPoints(point, 3, 1))
        return false;
    if (pointIndex <= 0) {
        const std::vector<TPoint> points = GetMapObjectPointList(b, 1);
        double distance = 0;
        const int32_t nearest =
            NearestPointIndex(point, points.data(), static_cast<int32_t>(points.size()), distance);
        if (nearest >= 1 && distance <= tolerance)
            pointIndex = nearest;
    }
    if (pointIndex <= 0)
        return false;
    const TPoint fitted = FitPointToExtent(point, GetMapDataBlockBounds(b));
    if (!SetMapObjectPoint(b, 1, pointIndex, fitted))
        return false;
    Modified = true;
    PostOverlay(this);
    return true;
}

bool TB8ControlerEditing::MoveBy(int32_t dx, int32_t dy)
{
    uint8_t* b = GetBuffer();
    if (!b || GetMapObjectCount(b) == 0)
        return false;
    const TRect r = GetMapDataBlockBounds(b);
    const TRect e = ExtentOf(BufferProjection);
    if (r != kEmptyRect && e != kEmptyRect) {
        if (dx > 0 && int64_t(r.Right) + dx > e.Right) dx = e.Right - r.Right;
        if (dx < 0 && int64_t(r.Left) + dx < e.Left) dx = e.Left - r.Left;
        if (dy > 0 && int64_t(r.Top) + dy > e.Top) dy = e.Top - r.Top;
        if (dy < 0 && int64_t(r.Bottom) + dy < e.Bottom) dy = e.Bottom - r.Bottom;
    }
    bool done = true;
    if (TargetIndex > 0)
        done = OffsetMapObject(b, 1, dx, dy, true);
    else
        OffsetMapObjects(b, dx, dy);
    if (done) {
        Modified = true;
        PostOverlay(this);
    }
    return done;
}

int TB8ControlerEditing::AppendPointToCollection(TQCBaseMO* collection, TPoint point, int32_t minDistance)
{
    if (!collection || !collection->GetBlock())
        return 0;
    if (collection == Target && TargetIndex == 0 && collection->GetObjectCount() == 1)
        return AppendPoint(point, minDistance) ? 1 : 0;
    uint8_t* block = collection->GetBlock();
    const int32_t last = GetMapObjectCount(block);
    if (last < 1 || !IsMapObjectOfKinds(block, last, kPointObjectKinds))
        return 0;
    if (GetMapDataBlockSize(block) + 8 > collection->GetCapacity() || !collection->OwnsMapData())
        block = collection->GrowMapData(2400);
    if (!block)
        return 0;
    // The collection's own projection decides the extent the point must lie in.
    uint8_t projection = BufferProjection;
    if (auto* proxy = dynamic_cast<TQMOProxyBase*>(collection))
        projection = proxy->GetProjection();
    const TPoint fitted = FitToExtent(point, GetMapObjectBounds(GetMapObjectEntry(block, last)), projection);
    // The insert widens the object's and the block's bounds by the point:
    // working them out again from every point made appending quadratic.
    if (!InsertMapObjectPoint(block, collection->GetCapacity(), last, -1, fitted))
        return 0;
    collection->MapDataChanged();
    collection->Notify(collection, cfMapObjectContent, true);
    return 1;
}

bool TB8ControlerEditing::ReverseCurrentObject()
{
    uint8_t* b = GetBuffer();
    if (TargetIndex <= 0 || !b || GetMapObjectCount(b) != 1 ||
        !IsMapObjectOfKinds(b, 1, MOKindBit(mokPolygon) | MOKindBit(mokPolyline)))
        return false;
    std::vector<TPoint> points = GetMapObjectPointList(b, 1);
    ReversePoints(points.data(), static_cast<int32_t>(points.size()));
    int32_t count = 0;
    uint8_t* raw = const_cast<uint8_t*>(GetMapObjectPoints(b, 1, count));
    for (int32_t i = 0; raw && i < count && i < static_cast<int32_t>(points.size()); ++i)
        WriteBlockPoint(raw, i, points[i]);
    Modified = true;
    CommitEdit();
    return true;
}

void TB8ControlerEditing::Changed(bool commitNow)
{
    Modified = true;
    if (commitNow)
        CommitEdit();
    else
        PostOverlay(this);
}

int TB8ControlerEditing::SetCurrentText(const std::string& text)
{
    uint8_t* b = GetBuffer();
    if (TargetIndex <= 0 || !b || GetMapObjectCount(b) != 1 ||
        !IsMapObjectOfKinds(b, 1, MOKindBit(mokTextPoint) | MOKindBit(mokStretchedText)))
        return 0;
    const std::string old = GetMapObjectText(b, 1);
    if (text.size() > old.size() &&
        GetMapDataBlockSize(b) + (text.size() - old.size()) > GetBufferCapacity())
        b = GrowBuffer(static_cast<uint32_t>(text.size() - old.size() + 240));
    uint8_t* entry = GetMapObjectEntry(b, 1);
    if (GetMapObjectBounds(entry) == kEmptyRect && ViewRect != kEmptyRect) {
        const TPoint c = WorldRectCenter(ViewRect);
        TRect r{c.X, c.Y, c.X, c.Y};
        if (GetMapObjectKind(b, 1) == mokStretchedText)
            r.Bottom = r.Top - std::max(WorldRectHeight(ViewRect) / 30, 10);
        WriteBlockRect(entry + 4, r);
        UpdateMapDataBlockBounds(b);
    }
    if (!SetMapObjectText(b, GetBufferCapacity(), 1, text))
        return 0;
    Modified = true;
    CommitEdit();
    PostOverlay(this);
    return 1;
}

bool TB8ControlerEditing::EnterTextPointCoordinate(bool commitNow)
{
    uint8_t* b = GetBuffer();
    if (TargetIndex <= 0 || !b || GetMapObjectCount(b) != 1 || GetMapObjectKind(b, 1) != mokTextPoint)
        return false;
    TPoint current = WorldRectCenter(GetMapObjectBounds(GetMapObjectEntry(b, 1)));
    if (current == TPoint{-1, -1})
        current = WorldRectCenter(ViewRect);
    TPoint entered = current;
    if (!CoordinateForm || !CoordinateForm("Enter New Coordinates", current, entered) || entered == current)
        return false;
    if (!OffsetMapObject(b, 1, entered.X - current.X, entered.Y - current.Y, true))
        return false;
    Changed(commitNow);
    return true;
}

bool TB8ControlerEditing::ChangeIconSize(bool commitNow)
{
    uint8_t* b = GetBuffer();
    if (!b || GetMapObjectCount(b) < 1 || GetMapObjectKind(b, 1) != mokTextPoint)
        return false;
    const TRect bounds = GetMapObjectBounds(GetMapObjectEntry(b, 1));
    std::string value = std::to_string(std::lround(WorldRectWidth(bounds) / 10.0));
    if (!InputQuery("Change Icon Size", "Icon Real World Size [m]", value))
        return false;
    char* end = nullptr;
    const long long metres = std::strtoll(value.c_str(), &end, 10);
    const bool integer = !value.empty() && end && *end == '\0';
    const long long side = integer ? metres * 10 : 0;
    if (side < 100 || side > 1000000) {
        ShowMessage("Please specify a value between 10m and 100km.");
        return false;
    }
    for (int32_t i = 1; i <= GetMapObjectCount(b); ++i) {
        uint8_t* entry = GetMapObjectEntry(b, i);
        if (!MapObjectHasIcon(entry))
            continue;
        const TPoint c = WorldRectCenter(GetMapObjectBounds(entry));
        WriteBlockRect(entry + 4, WorldRectAround(c, static_cast<int32_t>(side), static_cast<int32_t>(side)));
    }
    UpdateMapDataBlockBounds(b);
    Changed(commitNow);
    return true;
}

// ------------------------------------------------------------- new objects

std::string TB8ControlerEditing::DateName(int year, int month, int day)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Weekday by Zeller's congruence (0 Saturday).
    int m = month, y = year;
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    const int h = (day + 13 * (m + 1) / 5 + y % 100 + (y % 100) / 4 + (y / 100) / 4 + 5 * (y / 100)) % 7;
    const int weekday = (h + 6) % 7; // 0 Sunday
    return std::string(kDays[weekday]) + " " + std::to_string(day) + " " + kMonths[(month - 1) % 12] + " " +
           std::to_string(year);
}

std::string TB8ControlerEditing::TodayName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateName(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool TB8ControlerEditing::NewObjectCommand(int command)
{
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::Instance();
    const std::string name = TodayName();
    TQCBaseMO* collection = nullptr;
    uint8_t kind = mokPolygon;
    bool iconSized = false;
    switch (command) {
    case 0:
        collection = access->FindOrCreateUserIcon(name, "Unsorted Icons", true, true);
        kind = mokTextPoint;
        iconSized = true;
        break;
    case 1: kind = mokPolygon; break;
    case 2: kind = mokPolyline; break;
    case 3: kind = mokStretchedText; break;
    default: return false;
    }
    if (command == 1 || command == 2)
        collection = access->FindOrCreateUserObject(name, "Unsorted Shapes and Lines", false, true, true);
    else if (command == 3)
        collection = access->FindOrCreateUserObject(name, "Unsorted Text", true, true, true);
    if (!collection)
        return false;
    PostEditedItem(this, static_cast<TQC*>(collection), 7, msgShowInSidebar);
    // Without a sidebar to select it, the collection becomes the target here.
    if (Target != collection || TargetIndex != 0)
        StartEdit(collection, 0, false);
    if (!AddObjectToTarget(kind, iconSized))
        return false;
    PostEditedItem(this, static_cast<TQC*>(collection), (collection->GetObjectCount() << 16) + 15, msgShowInSidebar);
    return true;
}

bool TB8ControlerEditing::NewPredefinedShape()
{
    TB8PredefinedShape shape;
    if (!ShapesForm || !ShapesForm(shape))
        return false;
    TB8UserQMO* collection = TB8ControlerDataAccess::Instance()->FindOrCreateUserObject(
        TodayName(), "Unsorted Shapes and Lines", false, true, true);
    if (!collection)
        return false;
    PostEditedItem(this, static_cast<TQC*>(collection), 7, msgShowInSidebar);
    if (Target != collection || TargetIndex != 0)
        StartEdit(collection, 0, false);
    const uint8_t kind = shape.Points.size() == 2 ? mokPolyline : mokPolygon;
    if (!AddObjectToTarget(kind, true))
        return false;
    const int32_t count = collection->GetObjectCount();
    PostEditedItem(this, static_cast<TQC*>(collection), (count << 16) + 7, msgShowInSidebar);
    // The appends need the new object alone in the buffer; the sidebar's
    // selection usually makes it the target, but nothing else does.
    if (Target != collection || TargetIndex != count)
        StartEdit(collection, count, false);
    if (Target != collection || TargetIndex != count)
        return false;
    const double factor = shape.Size * 10.0;
    const TPoint c = WorldRectCenter(ViewRect);
    // A bearing from magnetic north turns by the declination at the view
    // centre (the leg labels take the same off again).
    if (shape.MagneticNorth) {
        const double declination = DeclinationAt(c, CurrentRenderingProjection(), DeclinationYear);
        if (declination != cNoDeclination)
            TurnShapePoints(shape.Points, declination);
    }
    // The size is metres on the ground: in NZTM the grid's, in Web Mercator
    // (whose metre is cos(latitude) of a ground one) each corner is put its
    // ground distance and direction from the centre.
    for (const TQDoublePoint& p : shape.Points) {
        TPoint at{c.X + static_cast<int32_t>(std::nearbyint(p.X * factor)),
                  c.Y - static_cast<int32_t>(std::nearbyint(p.Y * factor))};
        if (BufferProjection == mpEPSG3857 && !GroundOffset(mpEPSG3857, c, p.X * shape.Size, -p.Y * shape.Size, at))
            return false;
        AppendPoint(at, 1);
    }
    return true;
}
