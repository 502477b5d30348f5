/*
 * Cuts a polygon to a rectangle, and measures the area, length and nearest vertex of map objects.
 * The clipper walks the ring from an outside vertex and records each stretch through the interior
 * as an entry, a run of vertices and an exit. It sorts these records with the rectangle's corners
 * by clockwise place on the border, then joins each exit to the next entry ahead, picking up
 * corners, until the piece closes. The joining relies on a clockwise ring, so the ring is turned
 * first where needed. The measuring functions keep no state and read the packed points through the
 * map object helpers.
 */
#include "display/painters/QClipMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/base/QGeom.h"
#include "foundation/base/QMath.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

// Where a point lies against the rectangle.
enum class Where { Inside, Border, Outside };

// World rectangles have y up, so Bottom is the smaller y. A point on an edge is Border, so a ring
// that merely touches the rectangle from within does not count as leaving it.
Where Locate(const TRect& r, TPoint p) {
    if (p.X < r.Left || p.X > r.Right || p.Y < r.Bottom || p.Y > r.Top) return Where::Outside;
    if (p.X == r.Left || p.X == r.Right || p.Y == r.Bottom || p.Y == r.Top) return Where::Border;
    return Where::Inside;
}


// True when the open segment runs through the rectangle's interior (not
// only along or touching its border).
bool ThroughInterior(const TRect& r, TPoint a, TPoint b, double t0, double t1) {
    // The rectangle is convex, so the middle of the clipped part is strictly inside exactly when
    // that part crosses the interior. Equal parameters mean a single touching point.
    if (t1 <= t0) return false;
    const double tm = (t0 + t1) / 2;
    const double x = a.X + tm * (double(b.X) - a.X), y = a.Y + tm * (double(b.Y) - a.Y);
    return x > r.Left && x < r.Right && y > r.Bottom && y < r.Top;
}

// One stop on the clockwise tour of the border: a corner, or a stretch of the ring from Entry
// through the vertices First to Last to Exit. A record is placed by its Entry; the place of its
// Exit is worked out during the tour.
struct BorderRecord {
    int Kind = 0;           // 0..3 corners top-left, top-right, bottom-right, bottom-left; 4 a crossing
    int64_t Pos = 0;        // clockwise distance from the top-left corner
    int Tie = 0;            // corner 0 before crossings at its place, corners 1..3 after
    int Order = 0;          // insertion order among equals
    TPoint Entry{}, Exit{};
    int32_t First = -1, Last = -1; // inside vertices (0-based), -1 for none
    bool Visited = false;
};

// Clockwise place along the border; a point on two edges belongs to the
// first of top, right, bottom, left.
int64_t BorderPos(const TRect& r, TPoint p) {
    // With a rectangle 10 wide and 4 high the corners stand at 0, 10, 14 and 24, and a point on
    // the left edge 3 above the bottom is at 2 * 10 + 4 + 3 = 27. The point must lie on the
    // border.
    const int64_t w = int64_t(r.Right) - r.Left, h = int64_t(r.Top) - r.Bottom;
    if (p.Y == r.Top) return int64_t(p.X) - r.Left;
    if (p.X == r.Right) return w + (int64_t(r.Top) - p.Y);
    if (p.Y == r.Bottom) return w + h + (int64_t(r.Right) - p.X);
    return 2 * w + h + (int64_t(p.Y) - r.Bottom);
}

bool Before(const BorderRecord& a, const BorderRecord& b) {
    if (a.Pos != b.Pos) return a.Pos < b.Pos;
    if (a.Tie != b.Tie) return a.Tie < b.Tie;
    return a.Order < b.Order;
}

} // namespace

// Example: the square 0..10 and the ring (5,5), (20,5), (20,-5), (5,-5). The one stretch enters at
// (5,0), place 25, passes (5,5) and exits at (10,5), place 15. Going on clockwise meets the corner
// (10,0) at 20 and then the entry at 25 again, so the piece is (5,0), (5,5), (10,5), (10,0).
bool ClipPolygonToRect(const TRect& clipRect, const TRect& bounds, TPoint* points, std::vector<int32_t>& pieces,
                       int32_t capacity, TPoint* output, int32_t count) {
    pieces.clear();
    if (!points || !output || count <= 0 || int64_t(capacity) < 2 * int64_t(count)) return false;
    if (!WorldRectsIntersect(clipRect, bounds)) return false;
    const TRect r = ConstrainWorldRect(clipRect, bounds);
    // A clockwise ring has its interior on the right, as does a clockwise walk along the border.
    // That is why the next entry ahead of an exit belongs to the same piece.
    if (ShoelaceArea(points, count, false, 1.0) > 0) ReversePoints(points, count);
    // ShoelaceArea answers the y-up signed area; a counter-clockwise ring is positive.

    int32_t start = -1;
    // From an outside vertex no stretch is open at the start, so none can span the seam of the
    // walk.
    for (int32_t i = 0; i < count; ++i)
        if (Locate(r, points[i]) == Where::Outside) {
            start = i;
            break;
        }
    if (start < 0) { // every vertex inside or on the border
        std::copy(points, points + count, output);
        pieces.push_back(count);
        return true;
    }

    // The stretches of the ring inside the rectangle.
    std::vector<BorderRecord> list;
    const int64_t w = int64_t(r.Right) - r.Left, h = int64_t(r.Top) - r.Bottom;
    const TPoint corners[4] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}};
    const int64_t cornerPos[4] = {0, w, w + h, 2 * w + h};
    for (int k = 0; k < 4; ++k) {
        BorderRecord c;
        c.Kind = k;
        c.Pos = cornerPos[k];
        // An exit on the top-left corner has that corner behind it; an exit on one of the others
        // still has the corner ahead.
        c.Tie = k == 0 ? -1 : 1;
        c.Entry = c.Exit = corners[k];
        list.push_back(c);
    }
    int order = 0;
    bool open = false;
    BorderRecord cur;
    auto close = [&](TPoint exit) {
        cur.Exit = exit;
        // The exit on the last listed vertex is written once, as the exit.
        if (cur.Last >= 0 && points[cur.Last] == exit) {
            // A single vertex that is also the exit leaves the stretch without vertices; otherwise
            // Last steps back one place, from 0 to the ring's end.
            if (cur.Last == cur.First) cur.First = cur.Last = -1;
            else cur.Last = cur.Last == 0 ? count - 1 : cur.Last - 1;
        }
        cur.Kind = 4;
        cur.Pos = BorderPos(r, cur.Entry);
        cur.Tie = 0;
        cur.Order = order++;
        list.push_back(cur);
        open = false;
    };
    for (int32_t step = 1; step <= count; ++step) {
        const int32_t ip = (start + step - 1) % count, ic = (start + step) % count;
        const TPoint p = points[ip], c = points[ic];
        double t0 = 0, t1 = 0;
        const bool meets = ClipSegmentParams(r, p, c, t0, t1);
        if (!open) {
            if (!meets || !ThroughInterior(r, p, c, t0, t1)) continue;
            open = true;
            cur = BorderRecord{};
            cur.Entry = PointAlongSegment(p, c, t0);
        }
        // An edge ending inside or on the border keeps the stretch open. If the next edge then
        // goes out from a border vertex, its clipped part ends at t1 = 0, so the exit is that
        // vertex and close() takes it off the list.
        if (t1 >= 1 && Locate(r, c) != Where::Outside) {
            if (cur.First < 0) cur.First = ic;
            cur.Last = ic;
            continue;
        }
        close(PointAlongSegment(p, c, t1));
    }
    if (open) close(points[start]); // cannot happen: the walk ends outside

    // Just the corners are listed, so no edge runs through the interior: the polygon covers the
    // whole rectangle or none of it, and one point settles which.
    if (list.size() == 4) {
        const TPoint centre = WorldRectCenter(r);
        if (!PointInPolygon(points, count, centre)) return false;
        std::copy(corners, corners + 4, output);
        pieces.push_back(4);
        return true;
    }
    std::stable_sort(list.begin(), list.end(), Before);

    int32_t written = 0;
    auto put = [&](TPoint p) {
        if (written >= capacity) return false;
        output[written++] = p;
        return true;
    };
    const size_t n = list.size();
    for (;;) {
        size_t s = n;
        for (size_t i = 0; i < n; ++i)
            if (list[i].Kind == 4 && !list[i].Visited) {
                s = i;
                break;
            }
        if (s == n) break;
        const int32_t pieceStart = written;
        size_t at = s;
        // Each turn marks a crossing that was still unvisited, so the tour ends by itself; guard
        // is a further upper bound.
        for (size_t guard = 0; guard <= 4 * n + 4; ++guard) {
            BorderRecord& rec = list[at];
            rec.Visited = true;
            bool ok = put(rec.Entry);
            if (rec.First >= 0) {
                // First may be above Last: with 10 points, First 8 and Last 1, the vertices 8, 9,
                // 0, 1 are written.
                for (int32_t v = rec.First;; v = (v + 1) % count) {
                    ok = ok && put(points[v]);
                    if (v == rec.Last || !ok) break;
                }
            }
            ok = ok && put(rec.Exit);
            if (!ok) {
                pieces.clear();
                return false;
            }
            // Forward along the border from the exit's place.
            BorderRecord probe;
            probe.Pos = BorderPos(r, rec.Exit);
            probe.Tie = 0;
            probe.Order = -1; // an entry at the very place of this exit comes next
            size_t k = 0;
            while (k < n && Before(list[k], probe)) ++k;
            size_t next = n;
            for (size_t m = 0; m < n; ++m) {
                const size_t j = (k + m) % n;
                BorderRecord& b = list[j];
                if (b.Kind < 4) {
                    // A corner goes to the first piece that passes it; later tours step over it.
                    if (!b.Visited) {
                        b.Visited = true;
                        if (!put(b.Entry)) {
                            pieces.clear();
                            return false;
                        }
                    }
                    continue;
                }
                if (j == s || b.Visited) {
                    next = n; // back at the start: the piece is closed
                    break;
                }
                next = j;
                break;
            }
            if (next == n) break;
            at = next;
        }
        pieces.push_back(written - pieceStart);
    }
    return !pieces.empty();
}

double PolygonArea(const uint8_t* points, int32_t count, uint8_t encoding) {
    if (!points || count < 3) return 0;
    const uint8_t enc = encoding == 1 || encoding == 2 ? encoding : 0;
    const TPoint first = DecodePackedPoint(points, count, enc, 1, TPoint{});
    TPoint prev = first;
    double sum = 0, px = 0, py = 0;
    for (int32_t i = 2; i <= count + 1; ++i) {
        double x = 0, y = 0;
        if (i <= count) {
            // Packed points are steps from the one before, so they must be decoded in order with
            // prev carried along.
            const TPoint p = DecodePackedPoint(points, count, enc, i, prev);
            prev = p;
            x = (double(p.X) - first.X) / 10.0;
            y = (double(p.Y) - first.Y) / 10.0;
        }
        // The extra pass at count + 1 has x and y at 0, the first point, and closes the ring. A
        // counter-clockwise square with sides of 100 dm sums to 200 and gives 100 square metres.
        sum += px * y - x * py;
        px = x;
        py = y;
    }
    return sum / 2.0;
}

double MapDataBlockLength(const uint8_t* block) {
    if (!block) return 0;
    const int32_t n = GetMapObjectCount(block);
    double total = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const uint8_t kind = GetMapObjectKind(block, i) & 127;
        if (kind != mokPolygon && kind != mokUnknown && kind != mokPolyline && kind != mokNamedThickLine) continue;
        const std::vector<TPoint> pts = GetMapObjectPointList(block, i);
        total += PolylineLength(pts.data(), static_cast<int32_t>(pts.size()), kind == mokPolygon || kind == mokUnknown);
    }
    return total;
}

// On an early return distance is 0 and vertex keeps the caller's value.
int32_t NearestObjectVertex(const uint8_t* block, int32_t index, TPoint point, double& distance, TPoint& vertex) {
    distance = 0;
    const TQMOKindSet kinds = MOKindBit(1) | MOKindBit(2) | MOKindBit(3) | MOKindBit(7) | MOKindBit(8) |
                              MOKindBit(9) | MOKindBit(11);
    if (!block || !IsMapObjectOfKinds(block, index, kinds)) return 0;
    const std::vector<TPoint> pts = GetMapObjectPointList(block, index);
    if (pts.empty()) return 0;
    const int32_t k = NearestPointIndex(point, pts.data(), static_cast<int32_t>(pts.size()), distance);
    if (k >= 1 && k <= static_cast<int32_t>(pts.size())) vertex = pts[static_cast<size_t>(k - 1)];
    return k;
}

bool ClipSegmentParams(const TRect& r, TPoint a, TPoint b, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(a.X) - r.Left, double(r.Right) - a.X, double(a.Y) - r.Bottom, double(r.Top) - a.Y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// The ends come back unrounded, so close() can compare an exit with a ring vertex exactly.
// Differences are taken in double because they may not fit 32 bits.
TPoint PointAlongSegment(TPoint a, TPoint b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    return {RoundNearest(a.X + t * (double(b.X) - a.X)), RoundNearest(a.Y + t * (double(b.Y) - a.Y))};
}
