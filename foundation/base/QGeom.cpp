/*
 * Geometry on integer points and rectangles: distances and hit tests, line crossings, polygon
 * measures, rectangle arithmetic and clipping. The functions share no state and hand back results
 * by value or through reference parameters. LineIntersection is the base of the line code: it
 * crosses unbounded lines, and PointToSegmentDistance and SegmentsIntersect then check whether the
 * crossing falls on the segments. The polyline and polygon searches in turn call those two edge by
 * edge. ClipLineToRect sits on top of the clipping helpers and picks one by which ends lie inside.
 * Points and edges reported by number count from 1, while the arrays are indexed from 0.
 */
#include "foundation/base/QGeom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/base/QMath.h"

namespace {

// A segment travels as a TRect with its start in Left/Top and its end in Right/Bottom. Left may
// therefore exceed Right, and such a rect has to go through OrderedRect before any containment
// test.
TPoint SegStart(const TRect& s) { return TPoint{s.Left, s.Top}; }
TPoint SegEnd(const TRect& s) { return TPoint{s.Right, s.Bottom}; }
TRect Segment(TPoint a, TPoint b) { return TRect{a.X, a.Y, b.X, b.Y}; }

TPoint NearestPoint(TQDoublePoint p) { return TPoint{RoundNearest(p.X), RoundNearest(p.Y)}; }

double DistanceTo(TPoint p, TQDoublePoint q) {
    return std::hypot(q.X - p.X, q.Y - p.Y);
}

bool InRange(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Running distance from P to a polyline, stopping once it reaches Limit.
double WalkPolyline(const TPoint* points, int32_t count, TPoint p, double limit) {
    double best = PointDistance(p, points[0]);
    TPoint unused;
    for (int32_t i = 1; i < count && best > limit; ++i) {
        const double d = PointToSegmentDistance(Segment(points[i - 1], points[i]), p, unused);
        if (d < best) best = d;
    }
    return best;
}

} // namespace

TQDoublePoint MakeDoublePoint(double x, double y) { return TQDoublePoint{x, y}; }
TQDoubleRect MakeDoubleRect(double l, double t, double r, double b) { return TQDoubleRect{l, t, r, b}; }

// N counts from 0 here, so a number from NearestPointIndex must be reduced by 1 first.
TPoint* PointArrayItem(TPoint* points, int32_t n) { return points + n; }
const TPoint* PointArrayItem(const TPoint* points, int32_t n) { return points + n; }

// The coordinates are widened to double before subtracting, because the difference of two 32-bit
// values may not fit in 32 bits.
double PointDistanceSqr(TPoint a, TPoint b) {
    const double dx = double(b.X) - a.X;
    const double dy = double(b.Y) - a.Y;
    return dx * dx + dy * dy;
}

double PointDistance(TPoint a, TPoint b) { return std::sqrt(PointDistanceSqr(a, b)); }

double FloatPointDistance(TQDoublePoint a, TQDoublePoint b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// Drops a perpendicular from P onto the segment's line and falls back to the closer end when the
// foot misses the segment. For (0,0)-(10,0), P (3,4) has its foot at (3,0) and gives 4, while P
// (13,4) has its foot at (13,0), outside, and gives 5 with the end (10,0) as nearest.
double PointToSegmentDistance(const TRect& segment, TPoint p, TPoint& nearest) {
    const TPoint p1 = SegStart(segment), p2 = SegEnd(segment);
    // The perpendicular's far end in 64 bits: points from files can lie at
    // the ends of the range, where it no longer fits a point.
    const int64_t ex = int64_t(p.X) + (int64_t(p2.Y) - p1.Y), ey = int64_t(p.Y) - (int64_t(p2.X) - p1.X);
    TQDoublePoint foot;
    bool footFound = false;
    // The perpendicular is the segment's direction turned by 90 degrees and laid off from P. When
    // both ends of the segment coincide it has no length either, LineIntersection refuses the
    // pair, and the end distances below decide.
    if (ex >= INT32_MIN && ex <= INT32_MAX && ey >= INT32_MIN && ey <= INT32_MAX) {
        footFound = LineIntersection(segment, TRect{p.X, p.Y, int32_t(ex), int32_t(ey)}, foot);
    } else {
        // The same foot by projection: t is its position along the segment, 0 at p1 and 1 at p2.
        // It works in doubles throughout, so the far end never has to become a point.
        const double dx = double(p2.X) - p1.X, dy = double(p2.Y) - p1.Y, len = dx * dx + dy * dy;
        if (len > 0) {
            const double t = ((double(p.X) - p1.X) * dx + (double(p.Y) - p1.Y) * dy) / len;
            foot = {p1.X + t * dx, p1.Y + t * dy};
            footFound = true;
        }
    }
    if (footFound) {
        // The rounded foot is tested, since for a slanted segment a foot at the very end could
        // miss the box by a fraction. The distance still uses the exact foot, so it can differ
        // slightly from the distance between P and nearest.
        const TPoint rounded = NearestPoint(foot);
        if (PointInRect(OrderedRect(segment), rounded, false)) {
            nearest = rounded;
            return DistanceTo(p, foot);
        }
    }
    const double d1 = PointDistance(p1, p), d2 = PointDistance(p2, p);
    if (d1 > d2) {
        nearest = p2;
        return d2;
    }
    nearest = p1;
    return d1;
}

// Returns -1 for no points, and a single point counts as a polyline of that point. The value is
// the true minimum only if it exceeds the limit; otherwise it is merely the first distance found
// within it. A negative limit forces the full walk.
double PointToPolylineDistance(const TPoint* points, int32_t count, TPoint p, double limit) {
    if (count <= 0) return -1.0;
    return WalkPolyline(points, count, p, limit);
}

double PointToPolygonDistance(const TPoint* points, int32_t count, TPoint p, double limit) {
    if (count <= 0) return -1.0;
    double best = WalkPolyline(points, count, p, limit);
    // The closing edge is measured only if the open part did not already come within the limit.
    if (best > limit) {
        TPoint unused;
        const double d = PointToSegmentDistance(Segment(points[count - 1], points[0]), p, unused);
        if (d < best) best = d;
    }
    return best;
}

// Answers 0 for a miss, 1 or 2 when the nearest point is that end, and 3 for anywhere between.
// Nearest is rounded to whole coordinates, so a foot less than half a unit from an end along each
// axis counts as the end. Nearest is written even on a miss.
int HitTestSegment(TPoint p1, TPoint p2, TPoint p, double tolerance, TPoint& nearest) {
    if (PointToSegmentDistance(Segment(p1, p2), p, nearest) > tolerance) return 0;
    if (nearest == p1) return 1;
    if (nearest == p2) return 2;
    return 3;
}

// Returns a number from 1, or 0 for no points, in which case distance is left untouched. Of
// equally near points the first wins.
int32_t NearestPointIndex(TPoint p, const TPoint* points, int32_t count, double& distance) {
    if (count <= 0) return 0;
    int32_t best = 1;
    double bestD = PointDistance(p, points[0]);
    for (int32_t i = 1; i < count; ++i) {
        const double d = PointDistance(p, points[i]);
        if (d < bestD) {
            bestD = d;
            best = i + 1;
        }
    }
    distance = bestD;
    return best;
}

int32_t FindLongSegment(const TPoint* points, int32_t count, double& length, double minLength) {
    if (count <= 1) {
        length = 0.0;
        return 1;
    }
    length = PointDistance(points[0], points[1]);
    int32_t result = 1;
    if (minLength > 0.0 && length >= minLength) return 1;
    for (int32_t i = 2; i < count; ++i) {
        const double l = PointDistance(points[i - 1], points[i]);
        if (l > length) {
            length = l;
            if (minLength > 0.0 && l >= minLength) return i;
            result = i;
        }
    }
    return result;
}

bool PointSetsWithinDistance(const TPoint* a, int32_t countA, const TPoint* b, int32_t countB,
                             double maxDist) {
    for (int32_t i = 0; i < countA; ++i)
        for (int32_t j = 0; j < countB; ++j)
            if (PointDistance(a[i], b[j]) <= maxDist) return true;
    return false;
}

// Numbers segments as FindLongSegment does, with the closing edge of a closed line getting the
// number count. Below three points there is just one candidate, so 1 is returned without
// measuring. On a tie the lower number stays.
int32_t NearestPolylineSegment(const TPoint* points, int32_t count, TPoint p, bool closed) {
    if (count < 3) return 1;
    TPoint unused;
    int32_t best = 1;
    double bestD = PointToSegmentDistance(Segment(points[0], points[1]), p, unused);
    for (int32_t i = 2; i < count; ++i) {
        const double d = PointToSegmentDistance(Segment(points[i - 1], points[i]), p, unused);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    if (closed && PointToSegmentDistance(Segment(points[count - 1], points[0]), p, unused) < bestD)
        return count;
    return best;
}

// Crosses the two lines as unbounded, so the result may lie far outside both segments. Lines
// (0,0)-(10,10) and (0,10)-(10,0) have slopes 1 and -1 and intercepts 0 and 10, giving x = 10 / 2
// = 5 and y = 5. Parallel lines, coinciding ones included, return false and leave result alone.
bool LineIntersection(const TRect& a, const TRect& b, TQDoublePoint& result) {
    const double ax1 = a.Left, ay1 = a.Top, ax2 = a.Right, ay2 = a.Bottom;
    const double bx1 = b.Left, by1 = b.Top, bx2 = b.Right, by2 = b.Bottom;
    // A vertical line has no slope, so its X is put into the other line's equation instead. A
    // segment whose two ends coincide also takes this path and is treated as vertical.
    if (ax2 == ax1) {
        if (bx2 == bx1) return false;
        const double m = (by1 - by2) / (bx1 - bx2);
        const double c = by1 - bx1 * m;
        result = TQDoublePoint{ax1, m * ax1 + c};
        return true;
    }
    const double sa = (ay2 - ay1) / (ax2 - ax1);
    const double ia = ay1 - ax1 * sa;
    double x;
    if (bx2 == bx1) {
        x = bx1;
    } else {
        const double sb = (by2 - by1) / (bx2 - bx1);
        const double ib = by1 - bx1 * sb;
        if (sa == sb) return false;
        x = (ib - ia) / (sa - sb);
    }
    result = TQDoublePoint{x, ia + sa * x};
    return true;
}

// Segments that share an end point do not count as intersecting, which keeps neighbouring edges of
// an outline from reporting each other. Result is overwritten as soon as the lines cross, so it
// carries a value even when the answer is false because the crossing lies off a segment.
bool SegmentsIntersect(const TRect& a, const TRect& b, TQDoublePoint& result, int32_t tolerance) {
    const TPoint a1 = SegStart(a), a2 = SegEnd(a), b1 = SegStart(b), b2 = SegEnd(b);
    if (a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2) return false;
    if (!LineIntersection(a, b, result)) return false;
    // The crossing already lies on both lines, so a test against each segment's box is enough to
    // place it on the segments. From a tolerance of 1 up, the exact crossing is tested against
    // boxes grown by that much; below 1, the rounded crossing is tested against the bare extents.
    if (tolerance >= 1) {
        return FloatPointInRect(InflateRectBy(OrderedRect(a), tolerance), result, false) &&
               FloatPointInRect(InflateRectBy(OrderedRect(b), tolerance), result, false);
    }
    const TPoint r = NearestPoint(result);
    return InRange(r.X, a.Left, a.Right) && InRange(r.X, b.Left, b.Right) &&
           InRange(r.Y, a.Top, a.Bottom) && InRange(r.Y, b.Top, b.Bottom);
}

bool LineIntersectionPolar(const TRect& a, const TRect& b, double x, double y, double& distance,
                           double& angle) {
    TQDoublePoint i;
    if (!LineIntersection(a, b, i)) return false;
    distance = std::hypot(i.X - x, i.Y - y);
    // X runs from the given point to the crossing, Y the other way round, so a crossing with a
    // smaller Y than the given point yields a positive second argument.
    angle = VectorAngle(i.X - x, y - i.Y);
    return true;
}

// Hits come in edge order, starting with the closing edge from the last point to the first, and
// not in order along the segment. MaxCount limits the number by its magnitude, so -2 works like 2,
// and 0 asks for nothing. Edges sharing an end point with the segment are passed over by
// SegmentsIntersect.
int32_t SegmentPolygonIntersections(const TPoint* polygon, int32_t count, const TRect& segment,
                                    std::vector<TQDoublePoint>& result, int32_t maxCount) {
    result.clear();
    if (maxCount == 0 || count <= 0) return 0;
    // Widened before abs, because the magnitude of the lowest 32-bit value does not fit in 32
    // bits.
    const std::size_t limit = static_cast<std::size_t>(std::abs(static_cast<int64_t>(maxCount)));
    int32_t prev = count - 1;
    for (int32_t i = 0; i < count; prev = i, ++i) {
        TQDoublePoint hit;
        if (SegmentsIntersect(segment, Segment(polygon[prev], polygon[i]), hit, 0)) {
            result.push_back(hit);
            if (result.size() >= limit) break;
        }
    }
    return static_cast<int32_t>(result.size());
}

// Counts the edges crossed by a ray from P towards larger X; an odd count means inside.
bool PointInPolygon(const TPoint* points, int32_t count, TPoint p) {
    bool inside = false;
    // Edge I runs from point I to point I+1, the last one back to the first;
    // the count is the same in any order.
    for (int32_t i = 0, n = count - 1; i < count; n = i++) {
        const TPoint cur = points[n];
        const TPoint next = points[i];
        if (cur == next) continue;
        const double py = p.Y, yc = cur.Y, yn = next.Y;
        // One end of the Y range is included and the other left out, so a vertex level with P is
        // not counted for both its edges. In the triangle (0,0), (10,5), (0,10) with P (2,5), the
        // edge up to (10,5) is skipped and the edge from it crosses at X 10, which gives one
        // crossing: inside. Horizontal edges never pass, so the division below cannot be by zero.
        if ((py >= yn && py < yc) || (py >= yc && py < yn)) {
            const double xCross = (double(cur.X) - next.X) / (yc - yn) * (py - yn) + next.X;
            if (p.X < xCross) inside = !inside;
        }
    }
    return inside;
}

TRect PointsBoundsRect(const TPoint* points, int32_t count) {
    if (count <= 0) return kEmptyRect;
    TRect r{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (int32_t i = 1; i < count; ++i) r = IncludePointInRect(r, points[i]);
    return r;
}

// The length is in tenths of the coordinate scale, unlike PointDistance: (0,0) to (30,40) gives 5,
// not 50. With closed set, two points count their one segment there and back.
double PolylineLength(const TPoint* points, int32_t count, bool closed) {
    if (count < 2) return 0.0;
    double sum = 0.0;
    for (int32_t i = 1; i < count; ++i) sum += PointDistance(points[i - 1], points[i]) / 10.0;
    if (closed) sum += PointDistance(points[count - 1], points[0]) / 10.0;
    return sum;
}

// The sign tells the direction of travel: (0,0), (10,0), (10,10), (0,10) gives +100 and the
// reverse order -100, unless absolute is set. Scale multiplies each coordinate, so it acts on the
// area squared.
double ShoelaceArea(const TPoint* points, int32_t count, bool absolute, double scale) {
    if (count < 3) return 0.0;
    // Measuring from the first point keeps the products small for shapes far from the origin. It
    // also makes the closing edge's term zero, which is why the loop needs no wrap-around.
    const double ox = points[0].X, oy = points[0].Y;
    double sum = 0.0;
    double px = 0.0, py = 0.0; // previous point relative to the first
    for (int32_t i = 1; i < count; ++i) {
        const double x = (points[i].X - ox) * scale, y = (points[i].Y - oy) * scale;
        sum += px * y - x * py;
        px = x;
        py = y;
    }
    const double area = sum / 2.0;
    return absolute ? std::fabs(area) : area;
}

// Takes the midpoints of the two longest edges and returns the point halfway between them. For the
// rectangle (0,0), (100,0), (100,10), (0,10) these are (50,0) and (50,10), giving (50,5). No
// points yield (-1,-1).
void LongestEdgesMidpoint(const TPoint* points, int32_t count, TPoint& p) {
    if (count <= 0) {
        p = TPoint{-1, -1};
        return;
    }
    if (count == 1) {
        p = points[0];
        return;
    }
    if (count == 2) {
        p = MidPoint(points[0], points[1]);
        return;
    }
    // Edge I (1-based) runs from point I-1 to point I mod Count.
    auto edgeStart = [&](int32_t e) { return points[e - 1]; };
    auto edgeEnd = [&](int32_t e) { return points[e % count]; };
    auto edgeLength = [&](int32_t e) { return PointDistance(edgeStart(e), edgeEnd(e)); };
    int32_t k1 = 1, k2 = 2;
    double l1 = edgeLength(1), l2 = edgeLength(2);
    for (int32_t e = 3; e <= count; ++e) {
        const double l = edgeLength(e);
        // A longer edge replaces the shorter of the two kept ones, so k1 and k2 stay the two
        // longest so far, in no particular order.
        if (l > l1 || l > l2) {
            if (l1 < l2) {
                k1 = e;
                l1 = l;
            } else {
                k2 = e;
                l2 = l;
            }
        }
    }
    p = MidPoint(MidPoint(edgeStart(k1), edgeEnd(k1)), MidPoint(edgeStart(k2), edgeEnd(k2)));
}

// True means the array was reversed in place; null or fewer than two points leave it as it was and
// return false.
bool ReversePoints(TPoint* points, int32_t count) {
    if (!points || count < 2) return false;
    std::reverse(points, points + count);
    return true;
}

// The halved difference is cut towards zero, so odd distances round towards A and the order of the
// arguments matters: between 0 and 5 the result is 2 from 0 but 3 from 5.
TPoint MidPoint(TPoint a, TPoint b) {
    return TPoint{static_cast<int32_t>(a.X + (int64_t(b.X) - a.X) / 2),
                  static_cast<int32_t>(a.Y + (int64_t(b.Y) - a.Y) / 2)};
}

TPoint OffsetPointBy(TPoint p, int32_t dx, int32_t dy) { return TPoint{p.X + dx, p.Y + dy}; }

TRect OffsetRectBy(const TRect& r, int32_t dx, int32_t dy) {
    return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TRect OrderedRect(const TRect& r) {
    return TRect{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                 std::max(r.Top, r.Bottom)};
}

// Expects an ordered rect; with Left above Right or Top above Bottom no point passes. Strict
// leaves out the border.
bool PointInRect(const TRect& r, TPoint p, bool strict) {
    if (strict) return r.Left < p.X && p.X < r.Right && r.Top < p.Y && p.Y < r.Bottom;
    return r.Left <= p.X && p.X <= r.Right && r.Top <= p.Y && p.Y <= r.Bottom;
}

bool FloatPointInRect(const TRect& r, TQDoublePoint p, bool strict) {
    if (strict) return r.Left < p.X && p.X < r.Right && r.Top < p.Y && p.Y < r.Bottom;
    return r.Left <= p.X && p.X <= r.Right && r.Top <= p.Y && p.Y <= r.Bottom;
}

TPoint RectTopRight(const TRect& r) { return TPoint{r.Right, r.Top}; }
TPoint RectBottomLeft(const TRect& r) { return TPoint{r.Left, r.Bottom}; }

bool IsRectCorner(const TRect& r, TPoint p) {
    return (p.X == r.Left || p.X == r.Right) && (p.Y == r.Top || p.Y == r.Bottom);
}

bool PointOnRectBorder(const TRect& r, TPoint p) {
    return (r.Top <= p.Y && p.Y <= r.Bottom && (p.X == r.Left || p.X == r.Right)) ||
           (r.Left <= p.X && p.X <= r.Right && (p.Y == r.Top || p.Y == r.Bottom));
}

// Right and bottom are derived from left and top, so the size is exactly w by h even when they are
// odd.
TRect RectAroundPoint(TPoint p, int32_t w, int32_t h) {
    const int32_t left = p.X - HalfOf(w), top = p.Y - HalfOf(h);
    return TRect{left, top, left + w, top + h};
}

TRect InflateRectBy(const TRect& r, int32_t d) { return InflateRectXY(r, d, d); }

TRect InflateRectXY(const TRect& r, int32_t dx, int32_t dy) {
    return TRect{r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

// Width and height are checked separately, and a side that is long enough keeps its edges. A
// widened side is exactly min long, because both edges use the same HalfOf(min).
TRect EnsureMinRectSize(const TRect& r, int32_t min) {
    TRect out = r;
    if (RectWidth(r) < min) {
        const int32_t cx = RectCenterX(r);
        out.Left = cx - HalfOf(min);
        out.Right = cx + min - HalfOf(min);
    }
    if (RectHeight(r) < min) {
        const int32_t cy = RectCenterY(r);
        out.Top = cy - HalfOf(min);
        out.Bottom = cy + min - HalfOf(min);
    }
    return out;
}

TRect ScaleRectAroundCenter(const TRect& r, double scaleX, double scaleY) {
    const int32_t w = RoundNearest(RectWidth(r) * scaleX);
    const int32_t h = RoundNearest(RectHeight(r) * scaleY);
    const TPoint c = RectCenter(r);
    const int32_t left = c.X - HalfOf(w), top = c.Y - HalfOf(h);
    return TRect{left, top, left + w, top + h};
}

// Fits a rect of the source's proportions centred in target. A 200x100 source in a 100x100 target
// has ratio 0.5 against 1, so width decides and the result is 100x50. ByWidth wins over byHeight;
// forcing a direction can make the other side exceed the target. The margin applies only along the
// deciding side.
TRect FitRectAspect(const TRect& source, const TRect& target, int32_t margin, bool byWidth,
                    bool byHeight) {
    // An area of zero means a zero width or height, which would end up as a divisor below.
    if (RectArea(source) <= 0.0 || RectArea(target) <= 0.0) return kEmptyRect;
    const double ratio = double(RectHeight(source)) / RectWidth(source);
    const TPoint c = RectCenter(target);
    const bool fitWidth =
        byWidth || (!byHeight && double(RectHeight(target)) / RectWidth(target) > ratio);
    TRect out;
    if (fitWidth) {
        out.Left = target.Left + margin;
        out.Right = target.Right - margin;
        const int32_t h = RoundNearest(ratio * (out.Right - out.Left));
        out.Top = c.Y - HalfOf(h);
        out.Bottom = out.Top + h;
    } else {
        out.Top = target.Top + margin;
        out.Bottom = target.Bottom - margin;
        const int32_t w = RoundNearest((out.Bottom - out.Top) / ratio);
        out.Left = c.X - HalfOf(w);
        out.Right = out.Left + w;
    }
    return out;
}

TRect IncludePointInRect(const TRect& r, TPoint p) {
    return TRect{std::min(r.Left, p.X), std::min(r.Top, p.Y), std::max(r.Right, p.X),
                 std::max(r.Bottom, p.Y)};
}

TQDoubleRect IncludeFloatPointInRect(const TQDoubleRect& r, TQDoublePoint p) {
    return TQDoubleRect{std::min(r.Left, p.X), std::min(r.Top, p.Y), std::max(r.Right, p.X),
                        std::max(r.Bottom, p.Y)};
}

// An empty bounds stands for nothing collected yet, so the first rect is taken whole and the empty
// rect's own coordinates do not stretch the result.
TRect AddRectToBounds(const TRect& bounds, const TRect& r) {
    if (bounds == kEmptyRect) return r;
    return TRect{std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top),
                 std::max(bounds.Right, r.Right), std::max(bounds.Bottom, r.Bottom)};
}

double RectArea(const TRect& r) {
    return std::fabs(double(RectWidth(r))) * std::fabs(double(RectHeight(r)));
}

int32_t RectCenterX(const TRect& r) { return r.Left + RoundNearest((double(r.Right) - r.Left) / 2.0); }
int32_t RectCenterY(const TRect& r) { return r.Top + RoundNearest((double(r.Bottom) - r.Top) / 2.0); }

TPoint RectCenter(const TRect& r) {
    return TPoint{r.Left + HalfOf(r.Right - r.Left), r.Top + HalfOf(r.Bottom - r.Top)};
}

namespace {

bool Within(int32_t v, int32_t lo, int32_t hi, bool strict) {
    return strict ? (lo < v && v < hi) : (lo <= v && v <= hi);
}

// A's extent [a1, a2] lies within B's [b1, b2].
bool SpanInside(int32_t a1, int32_t a2, int32_t b1, int32_t b2, bool strict) {
    return strict ? (b1 < a1 && a2 < b2) : (b1 <= a1 && a2 <= b2);
}

} // namespace

// Either some corner of one rect lies in the other, or the two cross like a plus sign with no
// corner inside. X 0..10, Y 4..6 against X 4..6, Y 0..10 is such a case and is caught by crossAB.
bool RectsOverlap(const TRect& a, const TRect& b, bool strict) {
    if (PointInRect(b, TPoint{a.Left, a.Top}, strict) || PointInRect(a, TPoint{b.Left, b.Top}, strict) ||
        PointInRect(b, TPoint{a.Right, a.Bottom}, strict) ||
        PointInRect(a, TPoint{b.Right, b.Bottom}, strict) || PointInRect(b, RectTopRight(a), strict) ||
        PointInRect(a, RectTopRight(b), strict) || PointInRect(b, RectBottomLeft(a), strict) ||
        PointInRect(a, RectBottomLeft(b), strict))
        return true;
    const bool crossAB = SpanInside(a.Top, a.Bottom, b.Top, b.Bottom, strict) &&
                         SpanInside(b.Left, b.Right, a.Left, a.Right, strict);
    const bool crossBA = SpanInside(b.Top, b.Bottom, a.Top, a.Bottom, strict) &&
                         SpanInside(a.Left, a.Right, b.Left, b.Right, strict);
    return crossAB || crossBA;
}

// Also true when one rect's vertical extent lies within the other's, however far apart they are in
// X. Partly overlapping extents, such as 2..12 and 0..10, are not enough by themselves.
bool RectsOverlapOrSpanY(const TRect& a, const TRect& b, bool strict) {
    return RectsOverlap(a, b, strict) || SpanInside(a.Top, a.Bottom, b.Top, b.Bottom, strict) ||
           SpanInside(b.Top, b.Bottom, a.Top, a.Bottom, strict);
}

bool RectsOverlapOrSpanX(const TRect& a, const TRect& b, bool strict) {
    return RectsOverlap(a, b, strict) || SpanInside(a.Left, a.Right, b.Left, b.Right, strict) ||
           SpanInside(b.Left, b.Right, a.Left, a.Right, strict);
}

bool RectInRect(const TRect& a, const TRect& b) {
    return Within(a.Left, b.Left, b.Right, false) && Within(a.Right, b.Left, b.Right, false) &&
           Within(a.Top, b.Top, b.Bottom, false) && Within(a.Bottom, b.Top, b.Bottom, false);
}

// Each edge is clamped separately, so the size is not kept.
TRect ConstrainRect(const TRect& r, const TRect& bounds) {
    return TRect{ClampInt(r.Left, bounds.Left, bounds.Right), ClampInt(r.Top, bounds.Top, bounds.Bottom),
                 ClampInt(r.Right, bounds.Left, bounds.Right),
                 ClampInt(r.Bottom, bounds.Top, bounds.Bottom)};
}

// Returns where the whole line through p1 and p2 enters and leaves the rect, nearPt being the one
// closer to p1. The points can lie beyond the segment if an end is inside, so ClipLineToRect deals
// with inside ends before calling this.
bool ClipSegmentToRect(const TRect& r, TPoint p1, TPoint p2, TPoint& nearPt, TPoint& farPt) {
    if ((p1.X > r.Right && p2.X > r.Right) || (p1.X < r.Left && p2.X < r.Left) ||
        (p1.Y > r.Bottom && p2.Y > r.Bottom) || (p1.Y < r.Top && p2.Y < r.Top))
        return false;
    if (p1.X == p2.X) {
        if (p1.X < r.Left || p1.X > r.Right) return false;
        const bool p1Above = p1.Y < p2.Y;
        nearPt = TPoint{p1.X, p1Above ? r.Top : r.Bottom};
        farPt = TPoint{p1.X, p1Above ? r.Bottom : r.Top};
        return true;
    }
    if (p1.Y == p2.Y) {
        if (p1.Y < r.Top || p1.Y > r.Bottom) return false;
        const bool p1Left = p1.X < p2.X;
        nearPt = TPoint{p1Left ? r.Left : r.Right, p1.Y};
        farPt = TPoint{p1Left ? r.Right : r.Left, p1.Y};
        return true;
    }
    const double m = (double(p2.Y) - p1.Y) / (double(p2.X) - p1.X);
    const double b = p1.Y - m * p1.X;
    // The X positions where the line meets the levels of the top and bottom edges. For the rect
    // 0..10 by 0..10 and (-4,1)-(16,11), the slope is 0.5 and xt, xb are -6 and 14. Both lie off
    // the sides, so onLine moves them to (0,3) and (10,8).
    const double xt = (r.Top - b) / m, xb = (r.Bottom - b) / m;
    if (!(std::max(xt, xb) >= r.Left && std::min(xt, xb) <= r.Right)) return false;
    auto onLine = [&](double x, double edgeY) {
        if (x < r.Left) return TQDoublePoint{double(r.Left), m * r.Left + b};
        if (x > r.Right) return TQDoublePoint{double(r.Right), m * r.Right + b};
        return TQDoublePoint{x, edgeY};
    };
    const TQDoublePoint top = onLine(xt, r.Top), bottom = onLine(xb, r.Bottom);
    const TQDoublePoint start{double(p1.X), double(p1.Y)};
    if (FloatPointDistance(start, top) < FloatPointDistance(start, bottom)) {
        nearPt = NearestPoint(top);
        farPt = NearestPoint(bottom);
    } else {
        nearPt = NearestPoint(bottom);
        farPt = NearestPoint(top);
    }
    return true;
}

namespace {

TPoint CutVertical(TPoint a, TPoint b, int32_t e) {
    return TPoint{e, RoundNearest((double(e) - a.X) / (double(b.X) - a.X) * (double(b.Y) - a.Y) + a.Y)};
}

} // namespace

// Finds where the way from A, outside, to B, inside, enters the rect. An A already inside is
// returned unchanged.
TPoint RectBorderCrossing(const TRect& r, TPoint a, TPoint b) {
    if (PointInRect(r, a, false)) return a;
    if (a.X == b.X) {
        if (a.Y < b.Y) return TPoint{b.X, r.Top};
        if (a.Y > b.Y) return TPoint{b.X, r.Bottom};
        return b;
    }
    if (a.Y == b.Y) return a.X < b.X ? TPoint{r.Left, b.Y} : TPoint{r.Right, b.Y};
    // Above or below the rect, the horizontal edge is tried first, and a cut beyond a corner means
    // the line enters through the side. For the rect 0..10 by 0..10, A (-10,-5) and B (5,5) meet
    // the top level at X -2.5, so the left edge is cut instead, at (0,2).
    if (a.Y < r.Top || a.Y > r.Bottom) {
        const int32_t edgeY = a.Y < r.Top ? r.Top : r.Bottom;
        if (b.Y == edgeY) return b;
        const int32_t x =
            RoundNearest((double(edgeY) - a.Y) / (double(b.Y) - a.Y) * (double(b.X) - a.X) + a.X);
        if (x < r.Left) return CutVertical(a, b, r.Left);
        if (x > r.Right) return CutVertical(a, b, r.Right);
        return TPoint{x, edgeY};
    }
    return CutVertical(a, b, a.X >= r.Left ? r.Right : r.Left);
}

// Trims the longer side equally at both ends: 30x10 gives d = -10 and leaves the middle 10x10. An
// odd difference cannot come out exactly square.
TRect CenteredSquare(const TRect& r) {
    const int32_t d = HalfOf(RectHeight(r) - RectWidth(r));
    TRect out = r;
    if (d < 0) {
        out.Left += -d;
        out.Right -= -d;
    } else if (d > 0) {
        out.Top += d;
        out.Bottom -= d;
    }
    return out;
}

// Columns and rows count from 1; a cell outside the grid, or a grid of one cell, gives the whole
// rect. Each edge is rounded from its own multiple, so neighbours share edges without gaps: width
// 10 in 3 columns splits at 3 and 7.
TRect GridCellRect(const TRect& r, int32_t columns, int32_t rows, int32_t column, int32_t row) {
    if ((columns <= 1 && rows <= 1) || column < 1 || row < 1 || column > columns || row > rows) return r;
    const double cw = double(RectWidth(r)) / columns, ch = double(RectHeight(r)) / rows;
    return TRect{RoundNearest(cw * (column - 1) + r.Left), RoundNearest(ch * (row - 1) + r.Top),
                 RoundNearest(cw * column + r.Left), RoundNearest(ch * row + r.Top)};
}

// A belongs to the p1 end and b to the p2 end in every case. When false is returned, neither has
// been written.
bool ClipLineToRect(TPoint p1, TPoint p2, const TRect& r, TPoint& a, TPoint& b) {
    const bool in1 = PointInRect(r, p1, false), in2 = PointInRect(r, p2, false);
    if (in1) {
        a = p1;
        // The outside end goes first, as RectBorderCrossing looks for the entry from its first
        // point.
        b = in2 ? p2 : RectBorderCrossing(r, p2, p1);
        return true;
    }
    if (in2) {
        a = RectBorderCrossing(r, p1, p2);
        b = p2;
        return true;
    }
    return ClipSegmentToRect(r, p1, p2, a, b);
}
