#include "mapdata/coords/QControlerMapDataProjection.h"

#include <cmath>
#include <exception>

#include "foundation/base/QAccess.h"
#include "foundation/base/QMath.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "platform/core/Locale.h"

namespace {

TQControlerMapDataProjection* gQControlerMapDataProjection = nullptr;

TQControlerMapDataProjection* NewBase() { return new TQControlerMapDataProjection(); }

bool IsGridCode(int code) { return code == mpNZMG || code == mpNZTM || code == mpEPSG3857; }

// What the map shows in Web Mercator: past the antimeridian, to Tahiti.
constexpr TRect kWebMapBounds{WebMapWestX, 2709572, WebMapEastX, -102605168};

// NZTM, WGS84 and Web Mercator convert among themselves through latitude
// and longitude, as PROJ does (NZGD2000 and WGS84 being one datum here):
// on both sides of 180 degrees and to the decimetre. The point dispatcher's
// way from a geographic point into NZTM goes through NZMG and its datum
// shift, which end at 180 degrees.
bool IsDirectCode(int code) { return code == mpNZTM || code == mpWGS84 || code == mpEPSG3857; }

// Latitude and longitude (-180 .. 180) of a point of a direct code.
bool GeographicOf(int code, const TQDoublePoint& p, double& lat, double& lon) {
    switch (code) {
    case mpNZTM:
        if (!TMToLatLong(p.Y, p.X, lat, lon)) return false;
        break;
    case mpWGS84:
        lat = p.Y;
        lon = p.X;
        break;
    case mpEPSG3857:
        lat = MercatorYToLatitude(p.Y);
        lon = MercatorXToLongitude(p.X);
        break;
    default: return false;
    }
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90) return false;
    lon = NormalizeLongitude(lon);
    return true;
}

bool PointOfGeographic(int code, double lat, double lon, TQDoublePoint& r) {
    switch (code) {
    case mpNZTM: return LatLongToTM(lat, lon, r.X, r.Y);
    case mpWGS84: r = {lon, lat}; return true;
    case mpEPSG3857:
        r = {LongitudeToMercatorX(lon), LatitudeToMercatorY(lat)};
        return std::isfinite(r.X) && std::isfinite(r.Y);
    default: return false;
    }
}

int ConvertDirect(int from, int to, const TQDoublePoint& p, TQDoublePoint& r) {
    if (from == to || !IsDirectCode(from) || !IsDirectCode(to)) return ConvertProjectionPoint(from, to, p, r);
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return cpArithmetic;
    double lat, lon;
    TQDoublePoint q;
    if (!GeographicOf(from, p, lat, lon) || !PointOfGeographic(to, lat, lon, q)) return cpStepFailed;
    r = q;
    return cpDone;
}

// The width between the converted west and east edges of a view. In a
// projection whose world wraps (Web Mercator) an east edge past the wrap
// line comes back in the western numbers: it lies a world width further on.
double SpanAcrossWrap(int to, double west, double east, double worldWidth) {
    if (to == mpEPSG3857 && east <= west) east += worldWidth;
    return east - west;
}


} // namespace

TQControlerMapDataProjection* TQControlerMapDataProjection::AccessInstance(int request, TFactory factory) {
    return AccessInstanceWith(gQControlerMapDataProjection, request, [factory] {
        TQControlerMapDataProjection* made = (factory ? factory : NewBase)();
        made->Create();
        return made;
    });
}

TQControlerMapDataProjection::~TQControlerMapDataProjection() {
    if (gQControlerMapDataProjection == this) gQControlerMapDataProjection = nullptr;
}

bool TQControlerMapDataProjection::SetProjection(uint8_t code) {
    CurrentProjection = code;
    return true;
}

void TQControlerMapDataProjection::Create() { CurrentProjection = GetDefaultProjection(); }

TRect TQControlerMapDataProjection::GetProjectionExtent(int) const { return kEmptyRect; }
int TQControlerMapDataProjection::ConvertRect(int, int, TRect&, const TRect&) { return cpUnsupported; }
int TQControlerMapDataProjection::ConvertPoint(int, int, TQDoublePoint&, const TQDoublePoint&) {
    return cpUnsupported;
}
int TQControlerMapDataProjection::ConvertNativePoint(int, int, TPoint&, const TPoint&) { return cpUnsupported; }
bool TQControlerMapDataProjection::ReprojectMapData(TQMOBlock&, int, int) { return false; }

void TB8ControlerProjection::Create() {
    TQControlerMapDataProjection::Create();
    LastViewRect = kEmptyRect;
    DisplaySystem = GetProjectionRecord(0);
    LatLongFormat = llftDegreeMinSec;
}

void TB8ControlerProjection::RegisterMessages() {
    auto* bus = TB8ControlerMsg::Instance();
    bus->AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled},
                        [this](void*, const TRect& r, int32_t) { OnViewChanged(r); });
    bus->AddIntHandler(this, {msgSwitchProjection}, [this](void*, int32_t v) { OnSwitchProjection(v); });
    bus->AddIntHandler(this, {msgSetCoordinateDisplay}, [this](void*, int32_t v) { OnSetCoordinateDisplay(v); });
}

void TB8ControlerProjection::UnregisterMessages() {
    if (auto* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

namespace {

// The display system and the native projection at the time of a call.
bool GeographicNow(const TB8ProjectionInfo*& system, int& native) {
    auto* p = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0));
    if (!p || !p->DisplaySystem || p->DisplaySystem->Kind != 1 || !p->DisplaySystem->GetGraticuleBounds) return false;
    system = p->DisplaySystem;
    native = p->CurrentProjection == mpUnknown ? int(mpNZTM) : int(p->CurrentProjection);
    return true;
}

} // namespace

void TB8ControlerProjection::FillMapTransform(TQMOMapTransform& t) const {
    ClearMapTransformHooks(t);
    if (!DisplaySystem || DisplaySystem->Kind != 1 || !DisplaySystem->GetGraticuleBounds) return;
    t.Mode = 1;
    // The grid extent, the graticule's degree rectangle and the reference
    // width the print grid divides to choose its spacing.
    t.ViewHook = [](TRect& bounds, TRect& view, int32_t& value) {
        const TB8ProjectionInfo* system = nullptr;
        int native = 0;
        TQDoubleRect degrees{};
        if (!GeographicNow(system, native) || !system->GetGraticuleBounds(bounds, degrees, value)) return;
        view = TRect{static_cast<int32_t>(std::lround(degrees.Left)), static_cast<int32_t>(std::lround(degrees.Top)),
                     static_cast<int32_t>(std::lround(degrees.Right)),
                     static_cast<int32_t>(std::lround(degrees.Bottom))};
    };
    t.NativeToGeographic = [](double x, double y, double& longitude, double& latitude) {
        const TB8ProjectionInfo* system = nullptr;
        int native = 0;
        TQDoublePoint p{};
        if (!GeographicNow(system, native) ||
            ConvertProjectionPoint(native, system->Code, {x / 10.0, y / 10.0}, p) != cpDone)
            return false;
        longitude = p.X;
        latitude = p.Y;
        // The Web map's numbers run on east past 180 degrees: so do the
        // longitudes, that a view across 180 has one span of meridians.
        if (native == mpEPSG3857 && std::isfinite(longitude)) {
            const double own = MercatorXToLongitude(x / 10.0);
            longitude = own + std::remainder(longitude - own, 360.0);
        }
        return std::isfinite(longitude) && std::isfinite(latitude);
    };
    t.GeographicToNative = [](double longitude, double latitude, double& x, double& y) {
        const TB8ProjectionInfo* system = nullptr;
        int native = 0;
        TQDoublePoint p{};
        if (!GeographicNow(system, native) || ConvertProjectionPoint(system->Code, native, {longitude, latitude}, p) != cpDone)
            return false;
        x = p.X * 10.0;
        y = p.Y * 10.0;
        // Where the Web map shows the place: east of 180 degrees past the
        // wrap line.
        if (native == mpEPSG3857 && std::isfinite(x) && std::fabs(x) < 4e9)
            x = static_cast<double>(OnWebMapSide(std::llround(x))) + (x - std::llround(x));
        return std::isfinite(x) && std::isfinite(y);
    };
}

void TB8ControlerProjection::OnViewChanged(const TRect& rect) { LastViewRect = rect; }

void TB8ControlerProjection::OnSwitchProjection(int32_t value) {
    if ((value == mpNZTM || value == mpEPSG3857) && value != CurrentProjection)
        SetProjection(static_cast<uint8_t>(value));
}

void TB8ControlerProjection::OnSetCoordinateDisplay(int32_t value) {
    if (value < 0 || value > 3) return;
    const TB8ProjectionInfo* record = GetProjectionRecord(value);
    if (record == DisplaySystem) return;
    DisplaySystem = record;
    TB8ControlerMsg::Instance()->Post(this, {msgCoordinateDisplayChanged});
}

void TB8ControlerProjection::PostSwitchSteps(uint8_t code) {
    (void)code;
    auto* bus = TB8ControlerMsg::Instance();
    for (int m : {msgProjectionSwitchBegin, msgProjectionSwitchModules, msgProjectionSwitchCompiledData,
                  msgSchemeChanged, msgProjectionSwitchEnd, msgMapDataChanged, msgCaptionChanged,
                  msgProjectionChanged})
        bus->Post(this, {m});
}

bool TB8ControlerProjection::SetProjection(uint8_t code) {
    if (code == CurrentProjection || (code != mpNZTM && code != mpEPSG3857)) return true;
    LastSwitchError.clear();
    auto* bus = TB8ControlerMsg::Instance();
    const uint8_t old = CurrentProjection;
    try {
        bus->PostInt(this, code, {msgProjectionChanging});
    } catch (const std::exception& e) {
        // Nothing has changed yet.
        LastSwitchError = e.what();
        return false;
    }
    CurrentProjection = code;
    try {
        PostSwitchSteps(code);
    } catch (const std::exception& e) {
        // Modules, containers and the queue may be half switched: switch
        // everything back to the old projection rather than leave the
        // current one changed while they are not.
        LastSwitchError = e.what();
        CurrentProjection = old;
        try {
            bus->PostInt(this, old, {msgProjectionChanging});
            PostSwitchSteps(old);
        } catch (const std::exception& again) {
            LastSwitchError += std::string("; switching back: ") + again.what();
        }
        return false;
    }
    // Carry the view over: the same place at the centre, the same ground
    // metres to the pixel there.
    TRect view;
    if (LastViewRect == kEmptyRect || !CarryView(old, code, LastViewRect, view)) view = GetDefaultViewRect();
    try {
        bus->PostRect(this, view, 0, {msgMapSetView});
    } catch (const std::exception& e) {
        // The switch itself is complete; only the view did not follow.
        LastSwitchError = e.what();
    }
    return true;
}

bool TB8ControlerProjection::CarryView(int from, int to, const TRect& rect, TRect& view) {
    const double cx = (double(rect.Left) + rect.Right) / 20.0, cy = (double(rect.Top) + rect.Bottom) / 20.0;
    TQDoublePoint c;
    if (ConvertDirect(from, to, {cx, cy}, c) != cpDone) return false;
    // The scale at the centre: how long a short step across the view comes
    // out. Web Mercator is not conformal on the ellipsoid (its scale along
    // a meridian is a few thousandths off the one along a parallel): the
    // metres per pixel kept are those across, as a web map states its own.
    const double step = 10.0;
    TQDoublePoint e;
    if (ConvertDirect(from, to, {cx + step, cy}, e) != cpDone) return false;
    const double dx = to == mpEPSG3857 ? std::remainder(e.X - c.X, 2 * MercatorHalfWidth) : e.X - c.X;
    const double k = std::hypot(dx, e.Y - c.Y) / step;
    const double w = WorldRectWidth(rect) * k, h = WorldRectHeight(rect) * k;
    double x = c.X * 10, y = c.Y * 10;
    if (!std::isfinite(k) || k <= 0 || !(w >= 1 && w < 1e9 && h >= 1 && h < 1e9) || !(std::fabs(x) < 1e9) ||
        !(std::fabs(y) < 1e9))
        return false;
    if (to == mpEPSG3857) x += double(OnWebMapSide(std::llround(x)) - std::llround(x));
    // The sides by whole decimetres with the centre on the nearest half
    // decimetre: a size one decimetre longer where that puts it nearer.
    auto place = [](double centre, double size, int32_t& low, int32_t& high) {
        const int64_t twice = std::llround(2 * centre);
        int64_t length = std::llround(size);
        if ((twice - length) % 2 != 0) ++length;
        low = static_cast<int32_t>((twice - length) / 2);
        high = static_cast<int32_t>(low + length);
    };
    place(x, w, view.Left, view.Right);
    place(y, h, view.Bottom, view.Top);
    return true;
}

TRect TB8ControlerProjection::GetProjectionExtent(int code) const {
    switch (code) {
    case mpNZMG: return {15500000, 70000000, 32800000, 51000000};
    case mpNZTM: return {10000000, 63000000, 21000000, 47000000};
    case mpWGS84: return {-180, 90, 180, -90};
    case mpNZGD49: return {163, -32, 180, -49};
    case mpEPSG3857: return {-200375083, 200375083, 200375083, -200375083};
    default: return kEmptyRect;
    }
}

TRect TB8ControlerProjection::GetDefaultViewRect() const {
    switch (CurrentProjection) {
    case mpNZMG: return {19726096, 68137292, 30577305, 52749154};
    case mpNZTM: return {10625806, 62484309, 21077177, 47171707};
    default: return {186126228, -39976756, 200088762, -60241081};
    }
}

TRect TB8ControlerProjection::GetMapBounds() const {
    switch (CurrentProjection) {
    case mpNZMG: return {19726096, 68137292, 30577305, 52749154};
    case mpNZTM: return NZTMMapBounds;
    default: return kWebMapBounds;
    }
}

TRect TB8ControlerProjection::GetShownExtent(int code) const {
    const TRect e = GetProjectionExtent(code);
    if (e == kEmptyRect || code != CurrentProjection || code == mpWGS84 || code == mpNZGD49 || code == mpEPSG3857)
        return e;
    return UnionWorldRects(e, GetMapBounds());
}

int32_t TB8ControlerProjection::GetWorldHalfWidth() const {
    return CurrentProjection == mpEPSG3857 ? 200375083 : 0;
}

std::string TB8ControlerProjection::GetDataFilePrefix() const {
    return CurrentProjection == mpEPSG3857 ? "WM" : "TM";
}

std::string TB8ControlerProjection::GetCoordSystemName(bool shortName) const {
    const TB8ProjectionInfo* r = DisplaySystem ? DisplaySystem : GetProjectionRecord(0);
    return shortName ? r->ShortName : r->LongName;
}

std::string TB8ControlerProjection::FormatAngle(double degrees) const {
    return AngleToStr(degrees, LatLongFormat, -1);
}

int TB8ControlerProjection::ConvertPoint(int from, int to, TQDoublePoint& result, const TQDoublePoint& point) {
    return ConvertDirect(from, to, point, result);
}

int TB8ControlerProjection::ConvertNativePoint(int from, int to, TPoint& result, const TPoint& point) {
    TQDoublePoint r;
    const int code = ConvertDirect(from, to, {point.X / 10.0, point.Y / 10.0}, r);
    if (code != cpDone) return code;
    int32_t x, y;
    if (!MetresToDecimetres(r.X, x) || !MetresToDecimetres(r.Y, y)) return cpStepFailed;
    if (to == mpEPSG3857 && from != to) x = static_cast<int32_t>(OnWebMapSide(x));
    result = {x, y};
    return cpDone;
}

int TB8ControlerProjection::ConvertRect(int from, int to, TRect& result, const TRect& rect) {
    if (!IsGridCode(from) || !IsGridCode(to)) return cpUnsupported;
    const TPoint c = WorldRectCenter(rect);
    TQDoublePoint nc, l, r;
    const int code = ConvertDirect(from, to, {c.X / 10.0, c.Y / 10.0}, nc);
    if (code != cpDone) return code;
    const int32_t oldWidth = WorldRectWidth(rect), oldHeight = WorldRectHeight(rect);
    int32_t w = oldWidth;
    if (ConvertDirect(from, to, {rect.Left / 10.0, c.Y / 10.0}, l) == cpDone &&
        ConvertDirect(from, to, {rect.Right / 10.0, c.Y / 10.0}, r) == cpDone)
        w = RoundNearest(SpanAcrossWrap(to, l.X, r.X, 2 * MercatorHalfWidth) * 10);
    const int32_t h = oldWidth < 1 ? 0 : RoundNearest(double(oldHeight) / oldWidth * w);
    int32_t cx, cy;
    if (!MetresToDecimetres(nc.X, cx) || !MetresToDecimetres(nc.Y, cy)) return cpStepFailed;
    if (to == mpEPSG3857) cx = static_cast<int32_t>(OnWebMapSide(cx));
    result.Left = cx - w / 2;
    result.Right = result.Left + w;
    result.Bottom = cy - h / 2;
    result.Top = result.Bottom + h;
    return cpDone;
}

bool TB8ControlerProjection::ReprojectMapData(TQMOBlock& block, int from, int to) {
    return TB8ControlerDataConversion::Instance()->ReprojectMapData(block, from, to);
}

bool TB8ControlerProjection::DisplayPoint(int code, TPoint native, TQDoublePoint& result) const {
    const int shown = CurrentProjection == mpUnknown ? int(mpNZTM) : int(CurrentProjection);
    const TQDoublePoint metres{native.X / 10.0, native.Y / 10.0};
    double lat, lon;
    if (!IsDirectCode(shown) || !GeographicOf(shown, metres, lat, lon)) {
        if (ConvertProjectionPoint(shown, code, metres, result) != cpDone) return false;
        if (code == mpWGS84 || code == mpNZGD49) result.X = NormalizeLongitude(result.X);
        return true;
    }
    switch (code) {
    case mpWGS84: result = {lon, lat}; return true;
    case mpNZTM: {
        if (shown == mpNZTM) {
            result = metres;
            return true;
        }
        // As far as NZTM's texts reach, the map's bounds there.
        TQDoublePoint grid;
        int32_t x, y;
        if (!LatLongToTM(lat, lon, grid.X, grid.Y) || !MetresToDecimetres(grid.X, x) ||
            !MetresToDecimetres(grid.Y, y) || !PointInWorldRect(GetGridTextReach(), {x, y}, true))
            return false;
        result = grid;
        return true;
    }
    case mpNZGD49:
    case mpNZMG: {
        double glat, glon;
        if (!WGS84ToNZGD49Widened(lat, lon, glat, glon)) return false;
        if (code == mpNZGD49) {
            result = {glon, glat};
            return true;
        }
        // As far as the NZMG grid's extent.
        TQDoublePoint grid;
        if (!NZGD49ToNZMG(glat, glon, grid.X, grid.Y)) return false;
        const TRect extent = GetProjectionExtent(mpNZMG);
        const double x = std::nearbyint(grid.X * 10), y = std::nearbyint(grid.Y * 10);
        if (x < extent.Left || x > extent.Right || y < extent.Bottom || y > extent.Top) return false;
        result = grid;
        return true;
    }
    default: return false;
    }
}

std::string TB8ControlerProjection::FormatCoordinate(TPoint native) const {
    // In NZTM a point has its text wherever the map can show it, as far as
    // drawing reaches: a point at the Chatham Islands is as real as one on
    // the mainland.
    if (CurrentProjection == mpNZTM && !PointInWorldRect(GetShownExtent(mpNZTM), native, true))
        return {};
    const TB8ProjectionInfo* ds = DisplaySystem ? DisplaySystem : GetProjectionRecord(0);
    TQDoublePoint p;
    if (!DisplayPoint(ds->Code, native, p)) return {};
    if (ds->Code == mpWGS84 || ds->Code == mpNZGD49)
        return AngleToStr(p.Y, LatLongFormat, -1) + CoordinatePairSeparator() + AngleToStr(p.X, LatLongFormat, -1);
    return FloatToStrDigits(1, ffFixed, 15, p.X) + CoordinatePairSeparator() + FloatToStrDigits(1, ffFixed, 15, p.Y);
}

int TB8ControlerProjection::ParseCoordinate(const std::string& text, TPoint& native, bool positiveLatitude) const {
    TQDoublePoint values;
    return ParseCoordinateEx(text, values, native, positiveLatitude);
}

namespace {

// Whether the map can go to a point of the projection it shows: in NZTM as
// far as the coordinate text reaches (past the grid's extent to the Chatham
// Islands), in Web Mercator within the map's bounds, a whole turn either way
// being the same place. The point is moved into the bounds by that turn.
bool WithinMapReach(const TB8ControlerProjection& c, TPoint& native) {
    if (c.CurrentProjection == mpNZTM) return PointInWorldRect(c.GetShownExtent(mpNZTM), native, true);
    const TRect bounds = c.GetMapBounds();
    const int64_t turn = 2 * int64_t(c.GetWorldHalfWidth());
    for (int64_t x : {int64_t(native.X), native.X + turn, native.X - turn}) {
        if (x < bounds.Left || x > bounds.Right || native.Y < bounds.Bottom || native.Y > bounds.Top) continue;
        native.X = int32_t(x);
        return true;
    }
    return false;
}

// Reads a latitude/longitude text as the geographic records do, without
// converting it anywhere.
bool ReadOnly(double, double, TPoint& native) {
    native = {};
    return true;
}

} // namespace

TRect TB8ControlerProjection::GetGridTextReach() const {
    return UnionWorldRects(GetProjectionExtent(mpNZTM), NZTMMapBounds);
}

int TB8ControlerProjection::ParseCoordinateEx(const std::string& text, TQDoublePoint& values, TPoint& native,
                                              bool positiveLatitude) const {
    const TB8ProjectionInfo* ds = DisplaySystem ? DisplaySystem : GetProjectionRecord(0);
    const TQCoordinateParseRecord record = GetCoordinateParseRecord(*ds);
    const bool dms = LatLongFormat != llftDegree;
    const bool mercator = CurrentProjection == mpEPSG3857;
    double lat = 0, lon = 0;
    TPoint grid;
    TQDoublePoint wgs; // where the point is: longitude, latitude
    if (ds->Kind == 1) {
        // Latitude and longitude go to the projection shown directly: the
        // NZ grid's series are no way to the rest of the world. The display
        // systems' own bounds hold the mainland only (163 to 180 degrees
        // east); the map's reach decides instead.
        TQCoordinateParseRecord reader = record;
        reader.GetLatLongBounds = nullptr;
        reader.LatLongToNative = ReadOnly;
        // Under a decimal comma the pair is written and read with ";".
        const int read = ParseCoordinateText(text, reader, dms, positiveLatitude, grid, lat, lon);
        if (read != 3) return read;
        // A typed 41 is 41 S, as the records read it.
        lat = -std::fabs(lat);
        values = {lon, lat};
        // The datum shift of NZGD49 holds the NZ area only.
        if (!ds->LatLongToWGS84 || !ds->LatLongToWGS84(lat, lon, wgs.Y, wgs.X)) return 1;
        if (!mercator && !WGS84ToBNNative(wgs.Y, wgs.X, grid)) return 1; // a quarter turn from the grid's meridian
    } else {
        // Grid texts: NZTM's (as far as the map shows in NZTM) in both views.
        TQCoordinateParseRecord unbounded = record;
        unbounded.GetGridBounds = nullptr;
        int result = ParseCoordinateText(text, unbounded, dms, positiveLatitude, grid, lat, lon);
        // The system's bounds answer for a text that cannot be placed.
        if (result != 3) result = ParseCoordinateText(text, record, dms, positiveLatitude, grid, lat, lon);
        if (result != 3) return result;
        if (!PointInWorldRect(GetGridTextReach(), grid, true)) return 1;
        if (!NZTMToWGS84(grid, wgs.Y, wgs.X)) return 2;
        values = {wgs.X, wgs.Y};
    }
    TPoint shown = grid;
    if (mercator) {
        if (std::fabs(wgs.Y) >= MercatorLatitudeLimit) return 1;
        TQDoublePoint p;
        if (ConvertProjectionPoint(mpWGS84, mpEPSG3857, wgs, p) != cpDone || !MetresToDecimetres(p.X, shown.X) ||
            !MetresToDecimetres(p.Y, shown.Y))
            return 2;
    } else if (CurrentProjection != mpNZTM && CurrentProjection != mpUnknown) {
        // Another grid: from NZTM, as the map data is converted.
        TQDoublePoint p;
        if (ConvertProjectionPoint(mpNZTM, CurrentProjection, {grid.X / 10.0, grid.Y / 10.0}, p) != cpDone ||
            !MetresToDecimetres(p.X, shown.X) || !MetresToDecimetres(p.Y, shown.Y))
            return 2;
    }
    if (CurrentProjection != mpUnknown && !WithinMapReach(*this, shown)) return 1;
    values = wgs;
    native = shown;
    return 3;
}
