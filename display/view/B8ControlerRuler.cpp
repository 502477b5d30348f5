#include "display/view/B8ControlerRuler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

TB8ControlerRuler* gB8ControlerRuler = nullptr;

// The point memory grows by this many bytes (250 points) at a time.
constexpr int32_t kGrowBytes = 2000;

TRect SegmentOf(TPoint a, TPoint b) { return {a.X, a.Y, b.X, b.Y}; }

bool Crosses(const TRect& a, const TRect& b) {
    TQDoublePoint hit;
    return SegmentsIntersect(a, b, hit, 0);
}

} // namespace

TB8ControlerRuler* TB8ControlerRuler::AccessInstance(int request) {
    switch (request) {
    case 0: return gB8ControlerRuler;
    case 1:
        if (!gB8ControlerRuler) gB8ControlerRuler = new TB8ControlerRuler();
        return gB8ControlerRuler;
    case 2: gB8ControlerRuler = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

void TB8ControlerRuler::ReleaseInstance() { delete gB8ControlerRuler; }

TB8ControlerRuler::TB8ControlerRuler() {
    TB8ControlerMsg::Instance()->AddIntHandler(this, {msgProjectionChanging},
                                               [this](void*, int32_t to) { ProjectionChanging(to); });
}

TB8ControlerRuler::~TB8ControlerRuler() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (gB8ControlerRuler == this) gB8ControlerRuler = nullptr;
}

void TB8ControlerRuler::ProjectionChanging(int to) {
    // Posted before the switch: the controller still names the old code.
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    if (!projection || projection->CurrentProjection == to || Count == 0) return;
    const int from = projection->CurrentProjection;
    for (int32_t i = 0; i < Count; ++i) {
        TPoint converted;
        if (projection->ConvertNativePoint(from, to, converted, Points[i]) != 0) {
            Count = 0;
            SelfIntersecting = false;
            Changed();
            return;
        }
        Points[i] = converted;
    }
    SelfIntersecting = CrossingTest(1);
    if (IsShowing()) Changed();
}

void TB8ControlerRuler::Changed() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->Post(this, {msgRulerChanged});
}

void TB8ControlerRuler::SetActive(bool flag) {
    if (flag == Active) return;
    Active = flag;
    if (IsShowing()) Changed();
}

void TB8ControlerRuler::AddPoint(TPoint point) {
    if (Capacity < Count * 8 + 8) {
        const int32_t bytes = Capacity + kGrowBytes;
        auto grown = std::make_unique<TPoint[]>(bytes / 8);
        if (Count > 0) std::memcpy(grown.get(), Points.get(), sizeof(TPoint) * Count);
        Points = std::move(grown);
        Capacity = bytes;
    }
    Points[Count++] = point;
    if (!SelfIntersecting) SelfIntersecting = CrossingTest(Count - 1);
    Changed();
}

void TB8ControlerRuler::MovePoint(int32_t index, TPoint point) {
    if (index < 0 || index >= Count || Points[index] == point) return;
    Points[index] = point;
    SelfIntersecting = CrossingTest(1);
    Changed();
}

void TB8ControlerRuler::Clear() {
    if (Count <= 0) return;
    Count = 0;
    SelfIntersecting = false;
    Changed();
}

void TB8ControlerRuler::RemoveLastPoint() {
    if (Count < 2) return;
    --Count;
    if (SelfIntersecting) SelfIntersecting = CrossingTest(1);
    Changed();
}

TRect TB8ControlerRuler::GetBounds() const { return PointsWorldBounds(Points.get(), Count); }

double TB8ControlerRuler::GetLength() const {
    if (Count < 2) return 0;
    // A Web Mercator metre is a ground metre only at the equator: there the
    // line is measured on the ground, leg by leg along the geodesic.
    const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    double ground = 0;
    if (projection && projection->CurrentProjection == mpEPSG3857 &&
        GeodesicLength(mpEPSG3857, Points.get(), Count, ground))
        return ground;
    return PolylineLength(Points.get(), Count, false);
}

double TB8ControlerRuler::GetArea() const {
    if (Count < 3 || SelfIntersecting) return 0;
    // The area closes the ring: a ring that crosses only through its closing
    // side has no area, though the open line is simple.
    if (ClosingSideCrosses()) return 0;
    // A Web Mercator square metre is a ground one only at the equator: the
    // Web map's ring is measured on the ground, its sides geodesics.
    const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    double ground = 0;
    if (projection && projection->CurrentProjection == mpEPSG3857 &&
        GeodesicArea(mpEPSG3857, Points.get(), Count, ground))
        return ground;
    return ShoelaceArea(Points.get(), Count, true, 0.1);
}

bool TB8ControlerRuler::CopyPoints(std::unique_ptr<TPoint[]>& points, int32_t& count) const {
    if (Count <= 0) {
        points.reset();
        count = 0;
        return false;
    }
    points = std::make_unique<TPoint[]>(Count);
    std::memcpy(points.get(), Points.get(), sizeof(TPoint) * Count);
    count = Count;
    return true;
}

TRect TB8ControlerRuler::Segment(int32_t i) const { return SegmentOf(Points[i - 1], Points[i]); }

bool TB8ControlerRuler::CrossingTest(int32_t start) const {
    if (Count < 4) return false;
    const TPoint* p = Points.get();
    // A crossing lies on whole coordinates inside both segments' ranges, so
    // segments whose ranges do not overlap on an axis cannot cross: most
    // pairs are settled by that before the intersection arithmetic.
    struct Box {
        int32_t x0, x1, y0, y1;
    };
    std::vector<Box> boxes(Count);
    for (int32_t i = 1; i < Count; ++i)
        boxes[i] = {std::min(p[i - 1].X, p[i].X), std::max(p[i - 1].X, p[i].X), std::min(p[i - 1].Y, p[i].Y),
                    std::max(p[i - 1].Y, p[i].Y)};
    for (int32_t i = 1; i < Count; ++i) {
        const Box bi = boxes[i];
        const TRect si = SegmentOf(p[i - 1], p[i]);
        for (int32_t j = std::max(start, 1); j < Count; ++j) {
            const Box& bj = boxes[j];
            if (bj.x0 > bi.x1 || bj.x1 < bi.x0 || bj.y0 > bi.y1 || bj.y1 < bi.y0 || j == i) continue;
            if (Crosses(SegmentOf(p[j - 1], p[j]), si)) return true;
        }
    }
    return false;
}

bool TB8ControlerRuler::ClosingSideCrosses() const {
    if (Count < 4) return false;
    const TPoint* p = Points.get();
    const TRect closing = SegmentOf(p[Count - 1], p[0]);
    // Segments 1 and Count - 1 share an end with the closing side.
    for (int32_t j = 2; j < Count - 1; ++j)
        if (Crosses(SegmentOf(p[j - 1], p[j]), closing)) return true;
    return false;
}
