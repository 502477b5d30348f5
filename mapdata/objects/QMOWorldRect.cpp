/*
 * Does the arithmetic of map rectangles: unions, scaling, conversion between world and pixel
 * coordinates, fitting a view to a window, splitting a view at the wrap line, and cutting segments
 * at a rectangle. World Y grows upward, so Top is the larger value, while pixel Y grows downward,
 * and the conversions turn the axis over. Results computed in floating point are mostly brought
 * back to integers by Nearest or NearestSpan, which saturate. kEmptyRect is a special value
 * meaning "no rectangle", which unions, offsets and view fitting treat apart.
 */
#include "mapdata/objects/QMOWorldRect.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>

#include "foundation/base/QGeom.h"
#include "mapdata/objects/CMapTypes.h"

namespace {

// Nearest integer, halves to even; values past the 32-bit range saturate
// rather than wrap.
int32_t Nearest(double v) {
    // 2.5 gives 2 and 3.5 gives 4 in the default rounding mode. The range is tested before the
    // cast because converting a double outside the 32-bit range is undefined; the negated
    // comparison is what catches NaN.
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0)) return INT32_MIN; // also NaN
    if (r > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(r);
}

// Truncates toward zero, so of an odd size the larger part falls on the far side: callers place
// one edge by Half and add the full size for the other.
int32_t Half(int32_t n) { return n / 2; }

// Only this one value is empty; a rectangle of zero width or height elsewhere is a real place and
// counts in unions.
bool IsEmpty(const TRect& r) { return r == kEmptyRect; }

// Held in 64 bits because the difference of the two, 4294967295, does not fit in 32.
constexpr int64_t kMinCoord = INT32_MIN, kMaxCoord = INT32_MAX;

// A width or height: nearest, halves to even, within what the 32-bit range holds.
int64_t NearestSpan(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= 0)) return 0; // also NaN
    if (r > double(kMaxCoord - kMinCoord)) return kMaxCoord - kMinCoord;
    return static_cast<int64_t>(r);
}

void MoveSpan(int64_t& low, int64_t& high, int64_t d) {
    low += d;
    high += d;
}

// Moves the span back inside the 32-bit range, its size kept.
void KeepInRange(int64_t& low, int64_t& high) {
    // A span no wider than the 32-bit range fits after these two steps: one starting at
    // -2147483650 moves up by 2, and raising the low edge that way cannot push the high edge out.
    if (low < kMinCoord) MoveSpan(low, high, kMinCoord - low);
    if (high > kMaxCoord) MoveSpan(low, high, kMaxCoord - high);
}

double Distance(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }

// Cut of the line A-B with the vertical x = e.
TPoint CutVertical(TPoint a, TPoint b, int32_t e) {
    // The fraction of the way from A to B at x = e, applied to the height: A (0, 0), B (10, 20)
    // and e = 5 give (5, 10). A and B must differ in X; WorldRectBorderCrossing deals with
    // vertical lines before it comes here.
    return {e, Nearest(double(e - a.X) / double(b.X - a.X) * double(b.Y - a.Y) + a.Y)};
}

} // namespace

TRect FlipRectVertical(const TRect& r) { return {r.Left, r.Bottom, r.Right, r.Top}; }

TPoint WorldRectCenter(const TRect& r) {
    // In 64 bits: the centre of any rectangle lies between its edges.
    const int64_t l = r.Left, b = r.Bottom;
    // Half the width is measured from Left, so the rounding does not depend on where the rectangle
    // lies: -3..2 gives -1, and 0..5 gives 2, both two units in. A rectangle moved by some offset
    // thus has its centre moved by just that offset.
    return {static_cast<int32_t>(l + (r.Right - l) / 2), static_cast<int32_t>(b + (r.Top - b) / 2)};
}

bool PointInWorldRect(const TRect& r, TPoint p, bool inclusive) {
    // With inclusive the border belongs to the rectangle; without it a rectangle of zero width or
    // height contains no point.
    if (inclusive) return r.Left <= p.X && p.X <= r.Right && r.Bottom <= p.Y && p.Y <= r.Top;
    return r.Left < p.X && p.X < r.Right && r.Bottom < p.Y && p.Y < r.Top;
}

bool PointOnWorldRectBorder(const TRect& r, TPoint p) {
    const bool inY = r.Bottom <= p.Y && p.Y <= r.Top;
    const bool inX = r.Left <= p.X && p.X <= r.Right;
    // Each edge is tested together with the extent of the other axis, so a point on the extension
    // of an edge does not count, while the corners do.
    return ((p.X == r.Left || p.X == r.Right) && inY) || ((p.Y == r.Top || p.Y == r.Bottom) && inX);
}

TRect WorldRectAround(TPoint p, int32_t w, int32_t h) {
    // Wrapping arithmetic: the point may come from stored data at the edge
    // of the 32-bit range.
    auto add = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    TRect r;
    // A width and height of 5 around (0, 0) give Left -2, Right 3, Top 2, Bottom -3: the second
    // edge comes from the first, so the size is exact.
    r.Left = add(p.X, -Half(w));
    r.Top = add(p.Y, Half(h));
    r.Right = add(r.Left, w);
    r.Bottom = add(r.Top, -h);
    return r;
}

TRect InflateWorldRect(const TRect& r, int32_t d) { return InflateWorldRectXY(r, d, d); }

TRect InflateWorldRectXY(const TRect& r, int32_t dx, int32_t dy) {
    // Top grows upward and Bottom downward; negative amounts shrink the rectangle and may turn it
    // over.
    return {r.Left - dx, r.Top + dy, r.Right + dx, r.Bottom - dy};
}

TRect UnionWorldRectPoint(const TRect& r, TPoint p) {
    // An empty rectangle becomes a zero-size one at the point, so bounds can be gathered from
    // nothing.
    if (IsEmpty(r)) return {p.X, p.Y, p.X, p.Y};
    return {std::min(r.Left, p.X), std::max(r.Top, p.Y), std::max(r.Right, p.X),
            std::min(r.Bottom, p.Y)};
}

TRect UnionWorldRects(const TRect& a, const TRect& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.Left, b.Left), std::max(a.Top, b.Top), std::max(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

TRect ScaleWorldRectAroundCenter(const TRect& r, int32_t minWidth, double scaleX, double scaleY) {
    const TPoint c = WorldRectCenter(r);
    // The minimum applies to the width after scaling and leaves the height alone: a width of 100
    // scaled by 0.1 with a minimum of 20 becomes 20, while the height still follows scaleY. A
    // minimum of 0 or less is no limit.
    int32_t w = Nearest(WorldRectWidth(r) * scaleX);
    if (minWidth > 0 && w < minWidth) w = minWidth;
    const int32_t h = Nearest(WorldRectHeight(r) * scaleY);
    TRect o;
    o.Left = c.X - Half(w);
    o.Right = o.Left + w;
    o.Top = c.Y + Half(h);
    o.Bottom = o.Top - h;
    return o;
}

bool WorldRectContainsRect(const TRect& outer, const TRect& inner) {
    return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top <= outer.Top &&
           inner.Bottom >= outer.Bottom;
}

bool WorldRectsIntersect(const TRect& a, const TRect& b) {
    // Rectangles that merely touch at an edge or a corner count as intersecting.
    return a.Left <= b.Right && b.Left <= a.Right && a.Bottom <= b.Top && b.Bottom <= a.Top;
}

TRect NormalizeWorldRect(const TRect& r, bool nonEmpty) {
    TRect o = r;
    if (o.Left > o.Right) std::swap(o.Left, o.Right);
    if (o.Top < o.Bottom) std::swap(o.Top, o.Bottom);
    // Guarantees a width and height of at least 1, which FitViewRect needs before it divides by
    // the width.
    if (nonEmpty) {
        // At the top of the 32-bit range the lower edge gives way instead.
        if (o.Right == o.Left) {
            if (o.Right < INT32_MAX) o.Right = o.Left + 1;
            else o.Left = o.Right - 1;
        }
        if (o.Top == o.Bottom) {
            if (o.Top < INT32_MAX) o.Top = o.Bottom + 1;
            else o.Bottom = o.Top - 1;
        }
    }
    return o;
}

TRect OffsetWorldRect(const TRect& r, int32_t dx, int32_t dy) {
    // The empty value is kept, since moving it would make it an ordinary rectangle.
    if (IsEmpty(r)) return r;
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TPoint ClampPointToWorldRect(TPoint p, const TRect& r) {
    // std::clamp requires its lower limit not to exceed the upper one; taking min and max of the
    // edges lets rectangles with swapped edges, such as pixel rectangles, be passed as well.
    return {std::clamp(p.X, std::min(r.Left, r.Right), std::max(r.Left, r.Right)),
            std::clamp(p.Y, std::min(r.Bottom, r.Top), std::max(r.Bottom, r.Top))};
}

TRect ConstrainWorldRect(const TRect& a, const TRect& b) {
    auto clampTo = [](int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); };
    // Each edge is clamped by itself, so a rectangle wholly outside collapses onto the nearest
    // edge instead of becoming empty: 20..30 held to 0..10 gives 10..10.
    return {clampTo(a.Left, b.Left, b.Right), clampTo(a.Top, b.Bottom, b.Top),
            clampTo(a.Right, b.Left, b.Right), clampTo(a.Bottom, b.Bottom, b.Top)};
}

TRect PointsWorldBounds(const TPoint* points, int32_t count) {
    TRect r = kEmptyRect;
    if (!points || count <= 0) return r;
    r = {points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (int32_t i = 1; i < count; ++i) r = UnionWorldRectPoint(r, points[i]);
    return r;
}

int32_t WorldToPixelX(int32_t x, int32_t pixelLeft, int32_t worldLeft, double scale) {
    // Scale is pixels per world unit. The coordinate becomes a double before the subtraction, so
    // distant values cannot overflow: x 1100 with worldLeft 1000, scale 0.5 and pixelLeft 10 gives
    // 60.
    return Nearest((double(x) - worldLeft) * scale + pixelLeft);
}

int32_t WorldToPixelY(int32_t y, int32_t pixelBottom, int32_t worldBottom, double scale) {
    // Measured up from the bottom edge: y 1100 with worldBottom 1000, scale 0.5 and pixelBottom
    // 200 gives 150.
    return Nearest(pixelBottom - (double(y) - worldBottom) * scale);
}

int32_t PixelToWorldX(int32_t x, int32_t pixelLeft, int32_t worldLeft, double scale) {
    // Without a usable scale there is nothing to divide by, and the view's left edge is the
    // answer.
    if (scale <= 0) return worldLeft;
    return Nearest((double(x) - pixelLeft) / scale + worldLeft);
}

int32_t PixelToWorldY(int32_t y, int32_t pixelBottom, int32_t worldBottom, double scale) {
    if (scale <= 0) return worldBottom;
    return Nearest((double(pixelBottom) - y) / scale + worldBottom);
}

int32_t WorldToPixelXAt(const TPoint* points, int32_t index, int32_t pixelLeft, int32_t worldLeft,
                        double scale) {
    // The index is 1-based, as elsewhere for map points.
    return WorldToPixelX(points[index - 1].X, pixelLeft, worldLeft, scale);
}

int32_t WorldToPixelYAt(const TPoint* points, int32_t index, int32_t pixelBottom,
                        int32_t worldBottom, double scale) {
    return WorldToPixelY(points[index - 1].Y, pixelBottom, worldBottom, scale);
}

TPoint WorldToPixel(TPoint p, const TRect& pr, const TRect& wr, double scale) {
    return {WorldToPixelX(p.X, pr.Left, wr.Left, scale), WorldToPixelY(p.Y, pr.Bottom, wr.Bottom, scale)};
}

TPoint WorldToPixelAt(const TPoint* points, int32_t index, const TRect& pr, const TRect& wr,
                      double scale) {
    return WorldToPixel(points[index - 1], pr, wr, scale);
}

TPoint PixelToWorld(TPoint p, const TRect& pr, const TRect& wr, double scale) {
    return {PixelToWorldX(p.X, pr.Left, wr.Left, scale), PixelToWorldY(p.Y, pr.Bottom, wr.Bottom, scale)};
}

TRect WorldRectToPixelRect(const TRect& r, const TRect& pr, const TRect& wr, double scale) {
    const TPoint a = WorldToPixel({r.Left, r.Top}, pr, wr, scale);
    const TPoint b = WorldToPixel({r.Right, r.Bottom}, pr, wr, scale);
    return {a.X, a.Y, b.X, b.Y};
}

TRect PixelRectToWorldRect(const TRect& r, const TRect& pr, const TRect& wr, double scale) {
    const TPoint a = PixelToWorld({r.Left, r.Top}, pr, wr, scale);
    const TPoint b = PixelToWorld({r.Right, r.Bottom}, pr, wr, scale);
    return {a.X, a.Y, b.X, b.Y};
}

TRect WorldRectToPixelRectFrom(const TRect& pr, TPoint corner, const TRect& r, double scale) {
    TRect o;
    // The corner is the world point that falls on the top left of pr. The size is rounded by
    // itself and added to the rounded corner, so equal world sizes give equal pixel sizes wherever
    // they lie: a width of 5 at scale 0.5 is 2 pixels, whereas rounding both edges would give 2 or
    // 3 depending on the position.
    o.Left = Nearest(scale * (double(r.Left) - corner.X) + pr.Left);
    o.Top = Nearest(scale * (double(corner.Y) - r.Top) + pr.Top);
    o.Right = Nearest(scale * (double(r.Right) - r.Left) + o.Left);
    o.Bottom = Nearest(scale * (double(r.Top) - r.Bottom) + o.Top);
    return o;
}

TRect WorldRectToPixelRectSized(const TRect& pr, TPoint corner, const TRect& r, int32_t minSize,
                                bool square, int32_t maxHeight, int32_t maxWidth, double scale) {
    TRect q = WorldRectToPixelRectFrom(pr, corner, r, scale);
    // The sizes before squaring, and the limits below are compared with these. A 100 by 20
    // rectangle squared to 50 is therefore still narrowed when maxWidth is 40, about the centre of
    // the square.
    const int32_t qw = q.Right - q.Left, qh = q.Bottom - q.Top;
    if (square && (minSize >= qh || minSize >= qw)) q = {q.Left, q.Top, q.Left + minSize, q.Top + minSize};
    // Both limits must be positive for either to work. Left 10 with width 100 and maxWidth 40 has
    // its centre at 60 and becomes 40..80.
    if (maxWidth > 0 && maxHeight > 0) {
        // Centres of the pixel rectangle (y down): Left + nearest(width / 2).
        if (maxWidth < qw) {
            const int32_t cx = q.Left + Nearest((q.Right - q.Left) / 2.0);
            q.Left = cx - Half(maxWidth);
            q.Right = q.Left + maxWidth;
        }
        if (maxHeight < qh) {
            const int32_t cy = q.Top + Nearest((q.Bottom - q.Top) / 2.0);
            q.Top = cy - Half(maxHeight);
            q.Bottom = q.Top + maxHeight;
        }
    }
    return q;
}

void FitViewRect(const TRect& requested, const TRect& client, const TRect& bounds,
                 bool keepHeight, int32_t minWidth, int32_t maxWidth, TRect& result,
                 double& scale) {
    // An empty request gives an empty result and leaves the caller's scale as it was.
    if (IsEmpty(requested)) {
        result = kEmptyRect;
        return;
    }
    // In 64 bits: a view at the edge of the 32-bit range may grow or move
    // past it; the result is kept inside the range, its size unchanged.
    const int32_t cw = client.Right - client.Left, ch = client.Bottom - client.Top;
    const TRect n = NormalizeWorldRect(requested, true);
    int64_t left = n.Left, right = n.Right, bottom = n.Bottom, top = n.Top;
    // The centre and the height-to-width ratio are taken once from the request; the resizing steps
    // below all work about this centre.
    const double a0 = double(top - bottom) / double(right - left);
    const int64_t cx = left + (right - left) / 2, cy = bottom + (top - bottom) / 2;
    auto setWidth = [&](int64_t w) {
        left = cx - w / 2;
        right = left + w;
    };
    auto setHeight = [&](int64_t h) {
        bottom = cy - h / 2;
        top = bottom + h;
    };
    const int64_t w0 = right - left;
    // The width limits count only when both are positive. The height follows by the request's
    // ratio, so the shape is kept.
    if (maxWidth > 0 && minWidth > 0 && (w0 < minWidth || w0 > maxWidth)) {
        const int64_t w = w0 < minWidth ? minWidth : maxWidth;
        setWidth(w);
        setHeight(NearestSpan(double(w) * a0));
    }
    if (cw > 0 && ch > 0) {
        const double a = double(ch) / cw;
        // The view normally grows to the client's shape and shows all that was asked for: 100 by
        // 100 in a 200 by 100 client gives a = 0.5 and becomes 200 by 100. With keepHeight the
        // width gives way instead, even if it shrinks: in a 100 by 200 client it becomes 50.
        if (a > a0 && !keepHeight) setHeight(NearestSpan(double(right - left) * a));
        else if (a < a0 || keepHeight) setWidth(NearestSpan(double(top - bottom) / a));
        // Fitting the height back to the client may round the width a few
        // units past a limit it was brought to: it is brought back.
        const int64_t w = right - left;
        if (maxWidth > 0 && minWidth > 0 && (w < minWidth || w > maxWidth)) {
            setWidth(w < minWidth ? minWidth : maxWidth);
            setHeight(NearestSpan(double(right - left) * a));
        }
    }
    if (!IsEmpty(bounds)) {
        // The view is moved, not cut. If it is larger than the bounds the later test wins: 0..200
        // in bounds 50..100 goes first to 50..250 and then to -100..100, so right and top line up
        // with the bounds.
        if (left < bounds.Left) MoveSpan(left, right, bounds.Left - left);
        if (right > bounds.Right) MoveSpan(left, right, -(right - bounds.Right));
        if (bottom < bounds.Bottom) MoveSpan(bottom, top, bounds.Bottom - bottom);
        if (top > bounds.Top) MoveSpan(bottom, top, -(top - bounds.Top));
    }
    KeepInRange(left, right);
    KeepInRange(bottom, top);
    result = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    // Taken from the final width, after the limits and fitting above; a client without width gets
    // 1.0.
    scale = cw > 0 ? double(cw) / double(right - left) : 1.0;
}

void PrepareSubViews(TQMOPaintStruc& ps) {
    const TRect p = ps.PixelRect, m = ps.WorldRect;
    const int32_t w = ps.WrapHalfWidth;
    ps.SavedPixelRect = p;
    ps.SavedWorldRect = m;
    ps.SubViewCount = 1;
    // The first sub-view starts as the whole view with its split at the right pixel edge, which is
    // what remains when nothing wraps. A half width of 0 or less turns wrapping off.
    ps.SubViews[0] = {p, m, p.Right};
    if (w <= 0) return;
    const int32_t width = WorldRectWidth(m);
    if (m.Left < w && w < m.Right) {
        // With half width 180, a view 170..190 and pixels 0..200 at scale 10, the split is at
        // pixel 100, and the second sub-view covers pixels 100..200 and world -180..-170. The
        // first keeps its full rectangles; only SplitX says where it ends.
        const int32_t x = WorldToPixelX(w, p.Left, m.Left, ps.Scale);
        ps.SubViews[0].SplitX = x;
        if (x - p.Left < 2) {
            // The wrap line is at the left edge: the whole view is west of it.
            ps.SubViews[0].WorldRect.Left = m.Left - 2 * w;
            ps.SubViews[0].WorldRect.Right = ps.SubViews[0].WorldRect.Left + width;
            return;
        }
        // Less than 2 pixels past the wrap line are not worth a second view, so the single one
        // stays.
        if (p.Right - x < 2) return;
        ps.SubViewCount = 2;
        TQMOSubView& s = ps.SubViews[1];
        s = {p, m, p.Right};
        s.PixelRect.Left = x;
        s.WorldRect.Left = -w;
        s.WorldRect.Right = -w + Nearest((s.PixelRect.Right - s.PixelRect.Left) / ps.Scale);
    } else if (m.Left > w) {
        // The view lies wholly past the wrap line and is brought back by one full turn: 200..220
        // with half width 180 becomes -160..-140.
        ps.SubViews[0].WorldRect.Left = m.Left - 2 * w;
        ps.SubViews[0].WorldRect.Right = ps.SubViews[0].WorldRect.Left + width;
    }
}

TPoint WorldRectBorderCrossing(const TRect& r, TPoint a, TPoint b) {
    // Finds where the way from A, outside, to B, inside, meets the border; B must lie in the
    // rectangle for the choice of edge to hold.
    if (PointInWorldRect(r, a, true)) return a;
    if (a.X == b.X) {
        if (a.Y < b.Y) return {b.X, r.Bottom};
        if (a.Y > b.Y) return {b.X, r.Top};
        return b;
    }
    if (a.Y == b.Y) return a.X < b.X ? TPoint{r.Left, b.Y} : TPoint{r.Right, b.Y};
    if (a.Y < r.Bottom || a.Y > r.Top) {
        const int32_t edgeY = a.Y < r.Bottom ? r.Bottom : r.Top;
        if (b.Y == edgeY) return b;
        const int32_t x = Nearest(double(edgeY - a.Y) / double(b.Y - a.Y) * double(b.X - a.X) + a.X);
        // In a 0..10 square, A (0, -10) and B (10, 10) cut the bottom edge at x = 5, which lies on
        // it. For A (-20, -5) and B (5, 5) the cut falls at -8, left of the square, so the segment
        // enters through the left side instead, at (0, 3).
        if (x >= r.Left && x <= r.Right) return {x, edgeY};
        return CutVertical(a, b, x < r.Left ? r.Left : r.Right);
    }
    return CutVertical(a, b, a.X >= r.Left ? r.Right : r.Left);
}

bool ClipWorldSegment(const TRect& r, TPoint p1, TPoint p2, TPoint& end2, TPoint& end1) {
    // Expects both ends outside. Once segments with both ends beyond one same side are gone, a
    // line that meets the rectangle does so between the ends, so the code below may cut the
    // endless line rather than the segment.
    if ((p1.X > r.Right && p2.X > r.Right) || (p1.X < r.Left && p2.X < r.Left) ||
        (p1.Y < r.Bottom && p2.Y < r.Bottom) || (p1.Y > r.Top && p2.Y > r.Top))
        return false;
    if (p1.X == p2.X) {
        if (p1.X < r.Left || p1.X > r.Right) return false;
        const TPoint top{p1.X, r.Top}, bottom{p1.X, r.Bottom};
        end1 = p1.Y > p2.Y ? top : bottom;
        end2 = p1.Y > p2.Y ? bottom : top;
        return true;
    }
    if (p1.Y == p2.Y) {
        if (p1.Y < r.Bottom || p1.Y > r.Top) return false;
        const TPoint left{r.Left, p1.Y}, right{r.Right, p1.Y};
        end1 = p1.X < p2.X ? left : right;
        end2 = p1.X < p2.X ? right : left;
        return true;
    }
    // Neither vertical nor horizontal lines get this far, so the slope exists and is not zero, and
    // both divisions below are sound.
    const double m = double(p2.Y - p1.Y) / double(p2.X - p1.X);
    const double b = p1.Y - m * p1.X;
    double xt = (r.Top - b) / m, xb = (r.Bottom - b) / m;
    if ((xt < r.Left && xb < r.Left) || (xt > r.Right && xb > r.Right)) return false;
    double yt = r.Top, yb = r.Bottom;
    // A cut with the top or bottom line that falls beyond a side is moved to that side along the
    // line. In a 0..10 square, the line from (-10, -5) to (20, 10) meets the top line at x = 20,
    // which becomes (10, 5); the cut at (0, 0) stays.
    auto toEdge = [&](double& x, double& y) {
        if (x < r.Left) x = r.Left;
        else if (x > r.Right) x = r.Right;
        else return;
        y = m * x + b;
    };
    toEdge(xt, yt);
    toEdge(xb, yb);
    const TPoint t{Nearest(xt), Nearest(yt)}, bt{Nearest(xb), Nearest(yb)};
    // The cut nearer to p1 becomes end1, so the clipped segment keeps its direction.
    const double dt = Distance(p1.X, p1.Y, t.X, t.Y), db = Distance(p1.X, p1.Y, bt.X, bt.Y);
    if (dt < db) {
        end1 = t;
        end2 = bt;
    } else {
        end1 = bt; // the bottom point on a tie
        end2 = t;
    }
    return true;
}

bool ClipSegmentToWorldRect(TPoint p1, TPoint p2, const TRect& r, TPoint& end2, TPoint& end1) {
    // An end inside the rectangle is passed on unchanged, and only an outer end is replaced,
    // searched from the outside in. Note that end2 comes before end1 in the parameters. When the
    // result is false neither is written.
    if (PointInWorldRect(r, p1, true)) {
        end1 = p1;
        end2 = PointInWorldRect(r, p2, true) ? p2 : WorldRectBorderCrossing(r, p2, p1);
        return true;
    }
    if (PointInWorldRect(r, p2, true)) {
        end2 = p2;
        end1 = WorldRectBorderCrossing(r, p1, p2);
        return true;
    }
    return ClipWorldSegment(r, p1, p2, end2, end1);
}

int32_t LocatePointOnPolyline(const TPoint* points, int32_t count, TPoint q, double tolerance,
                              double& distance) {
    distance = 0;
    if (!points) return 0;
    for (int32_t i = 1; i < count; ++i) {
        const TPoint a = points[i - 1], b = points[i];
        TPoint f;
        // The first segment that is hit wins, not the nearest. The answer is a 1-based vertex
        // number: points[i - 1] is vertex i, and 0 means no hit. Results 1 and 2 name the
        // segment's start or end vertex, with distance 0.
        switch (HitTestSegment(a, b, q, tolerance, f)) {
        case 0: continue;
        case 1: return i;
        case 2: return i + 1;
        default: {
            const double d1 = Distance(a.X, a.Y, f.X, f.Y), d2 = Distance(b.X, b.Y, f.X, f.Y);
            // Between the ends the nearer vertex is named and the sign tells the side: on a first
            // segment (0, 0) to (10, 0), a hit at (7, 0) gives vertex 2 with distance -3, and one
            // at (5, 0), a tie, gives vertex 1 with distance 5.
            if (d1 > d2) {
                distance = -d2;
                return i + 1;
            }
            distance = d1;
            return i;
        }
        }
    }
    return 0;
}
