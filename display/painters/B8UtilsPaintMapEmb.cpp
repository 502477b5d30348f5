/*
 * Draws the scale bar and the coordinate grids on a map bitmap. The bar's layout is worked out
 * from the free width and the scale, then painted as a box with ticks and labels. For grids,
 * PaintCoordGrid chooses by the system's kind and the view's projection between straight lines,
 * bent lines and a latitude and longitude graticule. The bent grid and the graticule are first
 * calculated as lists of pixel lines and then painted; in these lists the upright lines come
 * first, and a count marks where the others begin.
 */
#include "display/painters/B8UtilsPaintMapEmb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/base/QGeom.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Furniture32.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Text.h"

using platform::TBitmap32;
using platform::TCanvas;
using platform::TColor32;

namespace {

// Halves go to the even neighbour under the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int64_t Round64(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

void SetFont(TCanvas& c, int size, TColor color, bool bold) {
    c.Font.Name = "Arial";
    c.Font.Size = size;
    c.Font.Color = color;
    c.Font.Bold = bold;
    c.Font.Italic = false;
    // A clear brush keeps the text from filling its background, so the map stays visible between
    // the letters.
    c.Brush.Style = platform::bsClear;
}

} // namespace

// Finds the longest bar of whole steps that fits the available pixels. With 450 pixels and a scale
// of 0.01, a smaller power of ten grows to 100000 (1000 pixels), so the step is 10000; the length
// then grows to 40000, or 400 pixels, as 50000 would need 500. The unit is chosen from the final
// length.
TB8ScaleBarLayout CalcScaleBarLayout(int32_t available, double scale) {
    TB8ScaleBarLayout r;
    const double a = available;
    // Printing may pass very small scales: the decade stays in 64 bits and
    // stops where it can no longer grow.
    if (scale > 0)
        while (a > double(r.Decade) * scale && r.Decade < 1000000000000000000LL) r.Decade *= 10;
    r.Step = r.Decade / 10;
    if (r.Step > 0) {
        r.Length = r.Step;
        // The bar stays below the decade also where the decade stopped growing.
        while (r.Length + r.Step < r.Decade && a > double(r.Length + r.Step) * scale) r.Length += r.Step;
    }
    ScaleBarUnit(r.Length, r.Unit, r.Divisor);
    return r;
}

// Lengths are in tenths of a metre, and a length divided by the divisor gives the number to show:
// 5 becomes 50 cm, 2000 becomes 200 m and 40000 becomes 4 km.
void ScaleBarUnit(int64_t length, std::string& unit, double& divisor) {
    if (length < 10) {
        unit = "cm";
        divisor = 0.1;
    } else if (length <= 9999) {
        unit = "m";
        divisor = 10;
    } else {
        unit = "km";
        divisor = 10000;
    }
}

// The span is in degrees. The steps run from coarse to fine, and the first that gives more
// intervals than the limit wins. For 2 degrees over 1000 pixels the limit is 5: 3600 gives 2
// intervals, 1800 gives 4 and 900 gives 8, so the step is 900 seconds. If no listed step is fine
// enough, one second is used.
int32_t GraticuleStepSeconds(double span, int32_t pixels) {
    const int limit = std::max(pixels / 200, 5);
    static constexpr int kSteps[] = {3600, 1800, 900, 480, 240, 120, 60, 30, 15, 8, 4, 2};
    for (int st : kSteps)
        if (span / (st / 3600.0) > limit) return st;
    return 1;
}

void DrawScaleBar(TBitmap32& bitmap, const TRect& mapRect, int32_t fontSize, TRect& barRect, int32_t lineWidth,
                  double scale, std::vector<std::string>* labels) {
    TCanvas& c = bitmap.Canvas();
    SetFont(c, fontSize, clBlack, false);
    // The ticks hang from the box's top (rows top + 1 to top + 4, more with a
    // wide pen's round ends); the labels sit in their own band below them, so
    // that no tick runs through a digit.
    const int labelOffset = 6 + std::clamp(lineWidth - 1, 0, 16);
    const int h = platform::CanvasTextHeight(c, "0") + labelOffset + 2;
    const int w = platform::CanvasTextWidth(c, "000");
    const int centre = (mapRect.Left + mapRect.Right) / 2;
    // Room for half a label beyond each end is taken off first, with "000" as the widest label
    // expected; the bar may then use 80 percent of the rest.
    const int32_t available = RoundToNearest((mapRect.Right - mapRect.Left - 2 * w) * 0.8);
    const TB8ScaleBarLayout bar = CalcScaleBarLayout(available, scale);

    const int64_t boxWidth = Round64(double(bar.Length) * scale) + 2 * w;
    // The cap keeps the half width within an int when the length times the scale is huge, so the
    // box corners can be computed without overflow.
    const int half = static_cast<int>(std::min<int64_t>(boxWidth / 2, 1 << 28));
    barRect = TRect{centre - half, mapRect.Bottom - h - 2, centre + half, mapRect.Bottom - 2};
    platform::FillRectBlend32(bitmap, barRect, 0x99FFFFFFu);
    platform::RaiseRect32(bitmap, barRect.Left, barRect.Top, barRect.Right, barRect.Bottom, -35);

    const int64_t tick = bar.Step / 10;
    // A step below 10 units has no whole tenth, and a tick of zero would never advance the loop
    // below. The box is already painted and barRect set by then.
    if (tick < 1) return;
    c.Pen.Width = lineWidth;
    c.Pen.Color = 0x666666; // the grey of 0x44666666; the canvas pen does not blend
    c.Pen.Style = platform::psSolid;
    c.Pen.Mode = platform::pmCopy;
    const int top = barRect.Top;
    for (int64_t u = 0; u <= bar.Length; u += tick) {
        const int x = static_cast<int>(std::min<int64_t>(barRect.Left + w + Round64(double(u) * scale), barRect.Right));
        // Each step is split into ten ticks. Multiples of the step fall through to the longer tick
        // and a label; the nine between them get a short tick only.
        if (u % bar.Step != 0) {
            c.MoveTo(x, top + 1);
            c.LineTo(x, top + 3);
            continue;
        }
        c.MoveTo(x, top + 1);
        c.LineTo(x, top + 5);
        std::string text = std::to_string(static_cast<int64_t>(std::trunc(double(u) / bar.Divisor)));
        // Only the zero label carries the unit, so a bar of 4 km reads "0 km", "1", "2", "3", "4".
        if (u == 0) text += " " + bar.Unit;
        const int tw = platform::CanvasTextWidth(c, text);
        platform::CanvasTextOut(c, x - tw / 2, top + labelOffset, text);
        if (labels) labels->push_back(text);
    }
}

namespace {

// The straight grid over NZTM (kind 0) or NZMG (kind 2).
void PaintStraightGrid(TBitmap32& bitmap, const TRect& map, const TRect& view, const TB8GridLabelCallback& onLabel,
                       const TB8GridLineCallback& onLine, TPoint* buffer, int32_t minSpacing, int32_t maxLines,
                       int32_t divisor, bool labels, TColor gridColor, const TB8ProjectionInfo& system,
                       double scale) {
    // World coordinates grow northwards, so Top must exceed Bottom. The checks on divisor and
    // maxLines also protect the divisions and the spacing loops below.
    if (view.Right - view.Left <= 0 || view.Top - view.Bottom <= 0 || divisor <= 1 || maxLines < 1) return;
    double xStart = view.Left, xEnd = view.Right, yStart = view.Bottom, yEnd = view.Top;
    double width = double(view.Right) - view.Left;
    // The view's corners are turned into the other grid's numbers, and its lines are then drawn
    // upright and level between them. If one corner does not convert, nothing is drawn.
    if (system.Kind == 2) {
        TPoint tl, tr, br, bl;
        if (!system.GridFromNative || !system.GridFromNative({view.Left, view.Top}, tl) ||
            !system.GridFromNative({view.Right, view.Top}, tr) ||
            !system.GridFromNative({view.Right, view.Bottom}, br) ||
            !system.GridFromNative({view.Left, view.Bottom}, bl))
            return;
        width = double(tr.X) - tl.X;
        xStart = tl.X;
        xEnd = br.X;
        yStart = bl.Y;
        yEnd = tr.Y;
        if (width <= 0) return;
    }

    // The grid colour keeps its red, green and blue but gets an alpha of 100 out of 255, so the
    // map shows through the lines.
    const TColor32 lineColour = (platform::Color32(gridColor) & 0x00FFFFFFu) | (100u << 24);
    TCanvas& c = bitmap.Canvas();
    SetFont(c, 8, gridColor, false);

    // The spacing stays a power of ten from 100 units, or 10 m, upwards. It first grows to meet
    // both lower limits, then until the width holds no more than maxLines intervals. A width of
    // 200000 with divisor 10 needs at least 2000, so 10000 is taken; that gives 20 intervals and
    // stays if maxLines is 25.
    int64_t spacing = 100;
    const int64_t least = std::max<int64_t>(1, Round64(width / divisor / 10));
    while (spacing < minSpacing || spacing < least) spacing *= 10;
    while (width / double(spacing) > maxLines) spacing *= 10;

    // The first label gives the full count of spacings and the spacing in metres, later ones just
    // the last two digits. At a spacing of 10000, the value 17560000 reads "1756x1000" and the
    // next line reads "57".
    auto labelText = [&](double value, bool first) {
        if (first)
            return std::to_string(Round64(value / double(spacing))) + "x" + std::to_string(Round64(spacing / 10.0));
        return std::to_string((static_cast<int64_t>(value) / spacing) % 100);
    };
    // Without a buffer from the caller the line callback is not called at all. The buffer must
    // hold two points and is overwritten for each line.
    auto reportLine = [&](TPoint a, TPoint b) {
        if (!buffer) return;
        buffer[0] = a;
        buffer[1] = b;
        if (onLine) onLine(buffer, 2);
    };
    auto writeLabel = [&](int x, int y, const std::string& text) {
        platform::CanvasTextOut(c, x, y, text);
        if (onLabel) onLabel({x, y}, platform::CanvasTextHeight(c, text), text, c.Font.Name, c.Font.Bold);
        // Bold is switched on before each pass and off after the first label written, so one label
        // per pass stands out.
        c.Font.Bold = false;
    };

    // Vertical lines.
    c.Font.Bold = true;
    int labelEnd = map.Left;
    bool first = true;
    // Truncation starts at a multiple of the spacing, which for positive coordinates is at or
    // before the edge; the check below drops it, so a line exactly on the view's edge is not
    // drawn.
    for (double v = std::trunc(xStart / double(spacing)) * double(spacing); v < xEnd; v += double(spacing)) {
        if (v <= xStart) continue;
        const int px = map.Left + RoundToNearest((v - xStart) * scale);
        // labelEnd is the right end of the last label written. A line that starts before it is
        // still drawn but gets no label, so the texts do not overlap.
        if (labels && px + 1 > labelEnd) {
            const std::string text = labelText(v, first);
            const int tw = platform::CanvasTextWidth(c, text);
            if (px + 2 + tw < map.Right) {
                writeLabel(px + 2, map.Top + 2, text);
                labelEnd = px + 2 + tw;
            }
        }
        first = false;
        platform::LineBlend32(bitmap, px, map.Top, px, map.Bottom, lineColour, false);
        reportLine({px, map.Top}, {px, map.Bottom});
    }

    // Horizontal lines, none in the band the vertical labels use.
    c.Font.Bold = true;
    const int th = platform::CanvasTextHeight(c, "0");
    const int band = map.Top + th + 3;
    first = true;
    for (double v = std::trunc(yStart / double(spacing)) * double(spacing); v < yEnd; v += double(spacing)) {
        if (v <= yStart) continue;
        const int py = map.Bottom - RoundToNearest((v - yStart) * scale);
        if (py <= band) continue;
        platform::LineBlend32(bitmap, map.Left, py, map.Right, py, lineColour, false);
        reportLine({map.Left, py}, {map.Right, py});
        const std::string text = labelText(v, first);
        first = false;
        // The text stands on its line, reaching one text height above it, so the line must lie
        // that much below the band or the label would run into the top ones.
        if (labels && py > band + th) writeLabel(map.Left + 3, py - th, text);
    }
}

// A segment in pixels drawn inside the clip rectangle only (a curved grid
// line's points may lie far beyond the map).
void LineInside(TBitmap32& bitmap, const TRect& clip, TQDoublePoint a, TQDoublePoint b, TColor32 colour) {
    // The segment is a + t * (b - a), and t0 to t1 is the part still inside. A side with negative
    // p is being entered and raises t0; one with positive p is being left and lowers t1. From x
    // -50 to 150 with a clip of 0 to 100, t0 becomes 0.25 and t1 0.75, so 0 to 100 is drawn.
    // Rounding to int comes after clipping, so far-off points cannot overflow it.
    double t0 = 0, t1 = 1;
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.X - clip.Left, clip.Right - a.X, a.Y - clip.Top, clip.Bottom - a.Y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side: it is either wholly outside it, or the side sets
        // no limit and the division by zero must be skipped.
        if (p[i] == 0) {
            if (q[i] < 0) return;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return;
    }
    platform::LineBlend32(bitmap, int(std::lround(a.X + t0 * dx)), int(std::lround(a.Y + t0 * dy)),
                          int(std::lround(a.X + t1 * dx)), int(std::lround(a.Y + t1 * dy)), colour, false);
}

// Where a line in pixels first crosses the row y (across: false) or the
// column x (across: true): the other coordinate.
bool FirstCrossing(const std::vector<TQDoublePoint>& line, bool column, double at, double& where) {
    for (size_t i = 1; i < line.size(); ++i) {
        const double a = column ? line[i - 1].X : line[i - 1].Y, b = column ? line[i].X : line[i].Y;
        // A positive product means both ends lie on the same side; an end exactly on the line
        // counts as a crossing. Equal ends are skipped because the next line divides by their
        // difference. From (10, -20) to (20, 30), row 0 is met at f = 0.4, so where becomes 14.
        if ((a - at) * (b - at) > 0 || a == b) continue;
        const double f = (at - a) / (b - a);
        const double o1 = column ? line[i - 1].Y : line[i - 1].X, o2 = column ? line[i].Y : line[i].X;
        where = o1 + (o2 - o1) * f;
        return true;
    }
    return false;
}

} // namespace

// Returns no lines when the input is unusable or the view misses the grid's region. Otherwise
// easting lines come first, EastingCount of them, then the northing lines, with Values holding
// each line's grid number at the same index. PaintCurvedGrid relies on that order.
TB8CurvedGrid CalcCurvedGrid(const TRect& map, const TRect& view, const TB8ProjectionInfo& system, double scale,
                             int32_t minSpacing, int32_t maxLines, int32_t divisor) {
    TB8CurvedGrid g;
    if (view.Right - view.Left <= 0 || view.Top - view.Bottom <= 0 || divisor <= 1 || maxLines < 1 || !(scale > 0))
        return g;
    // The part of the view over the region the grid belongs to, sampled on a
    // lattice: the grid numbers it spans.
    const TQDoubleRect region = WebMapGridRegion();
    const double left = std::max<double>(view.Left, region.Left), right = std::min<double>(view.Right, region.Right);
    const double bottom = std::max<double>(view.Bottom, region.Bottom), top = std::min<double>(view.Top, region.Top);
    if (!(left < right && bottom < top)) return g;
    // Bent grid lines may reach their extreme numbers away from the corners, so the inside is
    // sampled too, at 17 by 17 points. Points that do not convert are skipped; if all fail, the
    // start values stay reversed and the check after the loop returns an empty grid.
    double xStart = 1e300, xEnd = -1e300, yStart = 1e300, yEnd = -1e300;
    constexpr int kLattice = 16;
    for (int i = 0; i <= kLattice; ++i)
        for (int j = 0; j <= kLattice; ++j) {
            TQDoublePoint q;
            if (!WebMapToGrid(system, {left + (right - left) * i / kLattice, bottom + (top - bottom) * j / kLattice}, q))
                continue;
            xStart = std::min(xStart, q.X), xEnd = std::max(xEnd, q.X);
            yStart = std::min(yStart, q.Y), yEnd = std::max(yEnd, q.Y);
        }
    if (!(xStart < xEnd && yStart < yEnd)) return g;
    const double width = xEnd - xStart;
    int64_t spacing = 100;
    const int64_t least = std::max<int64_t>(1, Round64(width / divisor / 10));
    while (spacing < minSpacing || spacing < least) spacing *= 10;
    while (width / double(spacing) > maxLines) spacing *= 10;
    g.Spacing = spacing;

    // Each line as 64 segments from one side of the grid numbers to the other,
    // in pixels; a line leaves off where its points do not convert.
    auto line = [&](bool easting, double value, double from, double to) {
        std::vector<TQDoublePoint> pts;
        constexpr int kSegments = 64;
        for (int i = 0; i <= kSegments; ++i) {
            const double v = from + (to - from) * i / kSegments;
            TQDoublePoint w;
            if (!GridToWebMap(system, easting ? TQDoublePoint{value, v} : TQDoublePoint{v, value}, w)) {
                // Only one unbroken run of points is kept. A failure after two or more points ends
                // the line; before that the start is thrown away and the search goes on, so that a
                // gap is not bridged by a straight segment.
                if (pts.size() >= 2) break;
                pts.clear();
                continue;
            }
            // Rows grow downwards while northings grow upwards, so y is measured back from the
            // map's bottom. Points stay unrounded here, which lets the painter clip them exactly.
            pts.push_back({map.Left + (w.X - view.Left) * scale, map.Bottom - (w.Y - view.Bottom) * scale});
        }
        if (pts.size() < 2) pts.clear();
        return pts;
    };
    const double step = double(spacing);
    for (double v = std::trunc(xStart / step) * step; v < xEnd; v += step) {
        if (v <= xStart) continue;
        auto pts = line(true, v, yStart, yEnd);
        if (pts.empty()) continue;
        g.Lines.push_back(std::move(pts));
        g.Values.push_back(v);
        ++g.EastingCount;
    }
    for (double v = std::trunc(yStart / step) * step; v < yEnd; v += step) {
        if (v <= yStart) continue;
        auto pts = line(false, v, xStart, xEnd);
        if (pts.empty()) continue;
        g.Lines.push_back(std::move(pts));
        g.Values.push_back(v);
    }
    return g;
}

namespace {

// The grid of NZTM or NZMG numbers over the Web map: lines of one easting
// or northing, curved as the projection bends them, labelled where they
// leave the map's top (eastings) and left (northings) edges as the straight
// grid labels its lines, the first label written in each pass with the
// spacing.
void PaintCurvedGrid(TBitmap32& bitmap, const TRect& map, const TRect& view, const TB8GridLabelCallback& onLabel,
                     const TB8GridLineCallback& onLine, int32_t minSpacing, int32_t maxLines, int32_t divisor,
                     bool labels, TColor gridColor, const TB8ProjectionInfo& system, double scale) {
    const TB8CurvedGrid g = CalcCurvedGrid(map, view, system, scale, minSpacing, maxLines, divisor);
    if (g.Lines.empty()) return;
    const TColor32 lineColour = (platform::Color32(gridColor) & 0x00FFFFFFu) | (100u << 24);
    TCanvas& c = bitmap.Canvas();
    SetFont(c, 8, gridColor, false);
    const int64_t spacing = g.Spacing;
    auto labelText = [&](double value, bool first) {
        if (first)
            return std::to_string(Round64(value / double(spacing))) + "x" + std::to_string(Round64(spacing / 10.0));
        return std::to_string((static_cast<int64_t>(value) / spacing) % 100);
    };
    auto writeLabel = [&](int x, int y, const std::string& text) {
        platform::CanvasTextOut(c, x, y, text);
        if (onLabel) onLabel({x, y}, platform::CanvasTextHeight(c, text), text, c.Font.Name, c.Font.Bold);
        c.Font.Bold = false;
    };
    std::vector<TPoint> reported;
    auto drawLine = [&](const std::vector<TQDoublePoint>& pts, const TRect& clip) {
        for (size_t i = 1; i < pts.size(); ++i) LineInside(bitmap, clip, pts[i - 1], pts[i], lineColour);
        if (!onLine) return;
        reported.clear();
        for (const TQDoublePoint& p : pts)
            reported.push_back({int32_t(std::clamp(p.X, -1e7, 1e7)), int32_t(std::clamp(p.Y, -1e7, 1e7))});
        onLine(reported.data(), int32_t(reported.size()));
    };
    // LineInside draws up to and including its clip edges, so the last column and row are Right -
    // 1 and Bottom - 1.
    const TRect inside{map.Left, map.Top, map.Right - 1, map.Bottom - 1};

    // Lines of one easting, labelled along the top.
    c.Font.Bold = true;
    int labelEnd = map.Left;
    bool first = true;
    for (int32_t i = 0; i < g.EastingCount; ++i) {
        drawLine(g.Lines[size_t(i)], inside);
        double x = 0;
        if (labels && FirstCrossing(g.Lines[size_t(i)], false, map.Top, x) && x >= map.Left) {
            const int px = int(std::lround(x));
            if (px + 1 > labelEnd) {
                const std::string text = labelText(g.Values[size_t(i)], first);
                const int tw = platform::CanvasTextWidth(c, text);
                if (px + 2 + tw < map.Right) {
                    writeLabel(px + 2, map.Top + 2, text);
                    labelEnd = px + 2 + tw;
                    // Bent lines may leave the map's sides before its top:
                    // the first label written carries the spacing.
                    first = false;
                }
            }
        }
    }

    // Lines of one northing, none in the band the top labels use, labelled
    // along the left.
    c.Font.Bold = true;
    const int th = platform::CanvasTextHeight(c, "0");
    const int band = map.Top + th + 3;
    const TRect below{map.Left, band + 1, map.Right - 1, map.Bottom - 1};
    first = true;
    for (size_t i = size_t(g.EastingCount); i < g.Lines.size(); ++i) {
        const auto& pts = g.Lines[i];
        double y = 0;
        const bool crosses = FirstCrossing(pts, true, map.Left, y);
        // A line that meets the left edge within the label band is left out entirely. One that
        // never meets that edge is still drawn below the band, but has no place for a label.
        if (crosses && y <= band) continue;
        drawLine(pts, below);
        if (labels && crosses && y > band + th) {
            writeLabel(map.Left + 3, int(std::lround(y)) - th, labelText(g.Values[i], first));
            first = false;
        }
    }
}

// Latitude (south, without sign) and longitude (east, past 180 over the
// Chathams) of a native point, in the system's datum. A view in Web
// Mercator reads its point through WGS84.
bool GeoOf(const TB8ProjectionInfo& s, TPoint p, double& lat, double& lon, uint8_t view) {
    if (view == mpEPSG3857) {
        double wlat = 0, wlon = 0;
        if (!NativeToLatLong(mpEPSG3857, p, wlat, wlon)) return false;
        lat = wlat, lon = wlon;
        if (s.Code != mpWGS84) {
            if (!s.LatLongFromWGS84 || !s.LatLongFromWGS84(wlat, wlon, lat, lon)) return false;
            // The datum shift is tiny, but its result may come back on the other side of the 180
            // degree wrap. This picks the turn nearest to the input: for wlon 180.5 and a result
            // of -179.4999, lon becomes 180.5001.
            lon = wlon + std::remainder(lon - wlon, 360.0);
        }
    } else if (!s.LatLongFromNative || !s.LatLongFromNative(p, lat, lon)) {
        return false;
    }
    lat = std::fabs(lat);
    // Longitudes on the far side of 180 continue upwards, so -176.5 becomes 183.5 and west stays
    // smaller than east in a view across the line.
    if (lon < 0) lon += 360;
    return true;
}

// The way back from GeoOf: takes the unsigned latitude and the continued longitude and gives a
// pixel of the map. It fails when a conversion is not available, fails or gives a number that is
// not finite; px is then left untouched.
bool PixelOf(const TB8ProjectionInfo& s, double lat, double lon, const TRect& map, const TRect& view, double scale,
             TPoint& px, uint8_t viewProjection) {
    double x = 0, y = 0;
    if (viewProjection == mpEPSG3857) {
        // The Web map's numbers: east of 180 degrees past the wrap line.
        double wlat = -std::fabs(lat), wlon = lon;
        if (s.Code != mpWGS84) {
            if (!s.LatLongToWGS84 || !s.LatLongToWGS84(-std::fabs(lat), lon, wlat, wlon)) return false;
            wlon = lon + std::remainder(wlon - lon, 360.0);
        }
        // Longitude is linear in Web Mercator, and the factor 10 turns metres into the view's
        // tenths. At 180 degrees x is exactly the half width, and greater longitudes carry on
        // beyond it.
        x = wlon / 180 * MercatorHalfWidth * 10;
        y = LatitudeToMercatorY(wlat) * 10;
    } else {
        TPoint n;
        if (!s.LatLongToNative || !s.LatLongToNative(lat, lon, n)) return false;
        x = n.X, y = n.Y;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    px = {map.Left + RoundToNearest((x - view.Left) * scale), map.Bottom - RoundToNearest((y - view.Bottom) * scale)};
    return true;
}

// A graticule label: the full angle ("176 30 00") or only the part that
// changes with the step, a whole degree as its degrees and a whole minute
// as its minutes.
std::string GraticuleLabel(double degrees, int32_t stepSeconds, bool full) {
    // Rounding to whole seconds first removes the small error of a multiplied step. In full, 176.5
    // gives "176 30 00"; in short it gives "30'", 177 gives "177" and 15 seconds past a minute
    // gives 15 with the seconds mark.
    const long long total = std::llround(std::fabs(degrees) * 3600);
    char text[48];
    if (full) {
        std::snprintf(text, sizeof text, "%lld %02lld %02lld", total / 3600, total / 60 % 60, total % 60);
        return text;
    }
    if (total % 3600 == 0) return std::to_string(total / 3600);
    if (stepSeconds % 60 == 0 || total % 60 == 0) return std::to_string(total / 60 % 60) + "'";
    return std::to_string(total % 60) + "\"";
}

// Meridians labelled where they meet the map's top, parallels where they
// meet its left edge, the first of each in full and bold; across 180
// degrees the full labels say their side and the first meridian past it is
// written in full again.
void LabelGraticule(TBitmap32& bitmap, const TRect& map, const TB8Graticule& g, TColor gridColor,
                    const TB8GridLabelCallback& onLabel) {
    TCanvas& c = bitmap.Canvas();
    SetFont(c, 8, gridColor, false);
    auto writeLabel = [&](int x, int y, const std::string& text, bool bold) {
        c.Font.Bold = bold;
        platform::CanvasTextOut(c, x, y, text);
        if (onLabel) onLabel({x, y}, platform::CanvasTextHeight(c, text), text, c.Font.Name, c.Font.Bold);
        c.Font.Bold = false;
    };
    auto doubles = [](const std::vector<TPoint>& pts) {
        std::vector<TQDoublePoint> out;
        for (const TPoint& p : pts) out.push_back({double(p.X), double(p.Y)});
        return out;
    };
    const bool sided = g.East > 180 + 1e-9;
    int labelEnd = map.Left;
    bool first = true;
    char lastSide = 0;
    for (int32_t i = 0; i < g.MeridianCount && size_t(i) < g.Lines.size(); ++i) {
        double x = 0;
        // Met a little inside the map's top; a meridian that ends below it
        // (the graticule stops at a whole step) is labelled above its end,
        // a meridian of the Web map being upright.
        const std::vector<TPoint>& line = g.Lines[size_t(i)];
        if (!FirstCrossing(doubles(line), false, map.Top + 2, x)) {
            // The front point is the line's north end, as CalcGraticule builds meridians from
            // north to south. If it lies above the map there is no end below the top edge to
            // label.
            if (line.empty() || line.front().Y < map.Top) continue;
            x = line.front().X;
        }
        if (x < map.Left || x >= map.Right) continue;
        const int px = int(std::lround(x));
        if (px + 1 <= labelEnd) continue;
        // Brings the continued longitude back to -180 to 180, so 183.5 becomes -176.5 and counts
        // as west. Zero and 180 belong to neither side and leave lastSide alone. Meridians 179,
        // 180 and 181 thus read "179 00 00 E", "180" and "179 00 00 W".
        const double world = std::remainder(g.Values[size_t(i)], 360.0);
        const long long seconds = std::llround(world * 3600);
        const char side = seconds == 0 || std::llabs(seconds) == 180 * 3600 ? 0 : seconds > 0 ? 'E' : 'W';
        const bool full = first || (side && lastSide && side != lastSide);
        std::string text = GraticuleLabel(world, g.StepSeconds, full);
        if (full && sided && side) text += std::string(" ") + side;
        // The weight is set before measuring because bold text is wider, and the fit test must use
        // the width that will be drawn.
        c.Font.Bold = full;
        const int tw = platform::CanvasTextWidth(c, text);
        if (px + 2 + tw >= map.Right) continue;
        writeLabel(px + 2, map.Top + 2, text, full);
        labelEnd = px + 2 + tw;
        first = false;
        if (side) lastSide = side;
    }
    const int th = platform::CanvasTextHeight(c, "0");
    const int band = map.Top + th + 3;
    first = true;
    for (size_t i = size_t(g.MeridianCount); i < g.Lines.size() && i < g.Values.size(); ++i) {
        double y = 0;
        if (!FirstCrossing(doubles(g.Lines[i]), true, map.Left + 3, y) || y <= band + th || y > map.Bottom) continue;
        writeLabel(map.Left + 3, int(std::lround(y)) - th, GraticuleLabel(g.Values[i], g.StepSeconds, first), first);
        first = false;
    }
}

} // namespace

// The bounds and step are settled first, then the meridians are stored, MeridianCount of them,
// followed by the parallels. An early return leaves the list of lines empty. Latitudes carry no
// sign, so north is the smaller number and south the larger.
TB8Graticule CalcGraticule(const TRect& map, const TRect& view, const TB8ProjectionInfo& s, double scale,
                           uint8_t viewProjection) {
    TB8Graticule g;
    // Whole-degree bounds from the view's corners.
    double west = 1e9, east = -1e9, north = 1e9, south = -1e9;
    for (TPoint p : {TPoint{view.Left, view.Top}, TPoint{view.Right, view.Top}, TPoint{view.Right, view.Bottom},
                     TPoint{view.Left, view.Bottom}}) {
        double lat, lon;
        if (!GeoOf(s, p, lat, lon, viewProjection)) return g;
        west = std::min(west, std::floor(lon));
        east = std::max(east, std::ceil(lon));
        north = std::min(north, std::floor(lat));
        south = std::max(south, std::ceil(lat));
    }
    const double wWest = west, wEast = east, wNorth = north, wSouth = south;

    // Tighter bounds from 11 points along each edge.
    auto sampleEdge = [&](TPoint a, TPoint b, bool longitude, bool smallest, double& bound) {
        double best = 0;
        bool any = false;
        for (int i = 0; i <= 10; ++i) {
            const TPoint p{a.X + static_cast<int32_t>((int64_t(b.X) - a.X) * i / 10),
                           a.Y + static_cast<int32_t>((int64_t(b.Y) - a.Y) * i / 10)};
            double lat, lon;
            // Sampling stops at the first point that does not convert. If that is the very first
            // one, the bound keeps its whole-degree value from the corners.
            if (!GeoOf(s, p, lat, lon, viewProjection)) break;
            const double v = longitude ? lon : lat;
            best = !any ? v : (smallest ? std::min(best, v) : std::max(best, v));
            any = true;
        }
        if (any) bound = best;
    };
    sampleEdge({view.Left, view.Top}, {view.Left, view.Bottom}, true, true, west);
    sampleEdge({view.Right, view.Top}, {view.Right, view.Bottom}, true, false, east);
    sampleEdge({view.Left, view.Top}, {view.Right, view.Top}, false, true, north);
    sampleEdge({view.Left, view.Bottom}, {view.Right, view.Bottom}, false, false, south);

    // The rectangle's four sides must all convert back.
    for (int i = 0; i <= 30; ++i) {
        const double f = i / 30.0;
        TPoint px;
        if (!PixelOf(s, north, west + (east - west) * f, map, view, scale, px, viewProjection) ||
            !PixelOf(s, south, west + (east - west) * f, map, view, scale, px, viewProjection) ||
            !PixelOf(s, north + (south - north) * f, west, map, view, scale, px, viewProjection) ||
            !PixelOf(s, north + (south - north) * f, east, map, view, scale, px, viewProjection))
            return g;
    }

    TPoint pw, pe;
    PixelOf(s, north, west, map, view, scale, pw, viewProjection);
    PixelOf(s, north, east, map, view, scale, pe, viewProjection);
    const int n = static_cast<int>(std::hypot(double(pe.X - pw.X), double(pe.Y - pw.Y)));
    // The north side's length in pixels and the span in degrees decide the step, so a wider
    // picture of the same area may get finer lines.
    g.StepSeconds = GraticuleStepSeconds(east - west, n);
    g.West = west;
    g.East = east;
    g.North = north;
    g.South = south;
    const double step = g.StepSeconds / 3600.0;

    auto line = [&](double lat1, double lon1, double lat2, double lon2, std::vector<TPoint>& pts) {
        pts.resize(31);
        for (int i = 0; i <= 30; ++i) {
            const double f = i / 30.0;
            if (!PixelOf(s, lat1 + (lat2 - lat1) * f, lon1 + (lon2 - lon1) * f, map, view, scale, pts[i], viewProjection))
                return false;
        }
        return true;
    };
    // Multiples of the step counted in whole steps, so that long ranges do
    // not drift.
    const int64_t lonFirst = static_cast<int64_t>(std::floor(std::max(west, wWest) / step));
    const int64_t latFirst = static_cast<int64_t>(std::floor(std::max(north, wNorth) / step));
    for (int64_t k = lonFirst; k * step <= std::min(east, wEast) + 1e-12; ++k) {
        const double lon = k * step;
        if (lon < wWest - 1e-12) continue;
        std::vector<TPoint> pts;
        // One point that does not convert ends the whole pass; the meridians stored before it stay
        // in the result.
        if (!line(north, lon, south, lon, pts)) break;
        g.Lines.push_back(std::move(pts));
        g.Values.push_back(lon);
        ++g.MeridianCount;
    }
    for (int64_t k = latFirst; k * step <= std::min(south, wSouth) + 1e-12; ++k) {
        const double lat = k * step;
        if (lat < wNorth - 1e-12) continue;
        std::vector<TPoint> pts;
        if (!line(lat, west, lat, east, pts)) break;
        g.Lines.push_back(std::move(pts));
        g.Values.push_back(lat);
    }
    return g;
}

// Returns true only when the graticule branch has run, even if it found no lines; the two grid
// kinds return false also after drawing. The point buffer serves the straight grid alone, and the
// graticule does not report its lines to onLine.
bool PaintCoordGrid(TBitmap32& bitmap, const TRect& mapRect, const TRect& viewWorldRect,
                    const TB8GridLabelCallback& onLabel, const TB8GridLineCallback& onLine, TPoint* pointBuffer,
                    int32_t minSpacing, int32_t maxLines, int32_t divisor, bool labels, TColor gridColor,
                    const TB8ProjectionInfo* coordSystem, double scale, uint8_t viewProjection) {
    if (!coordSystem) return false;
    switch (coordSystem->Kind) {
    case 0:
    case 2:
        // A grid's numbers are straight lines in NZTM; the Web map bends them.
        if (viewProjection == mpEPSG3857) {
            PaintCurvedGrid(bitmap, mapRect, viewWorldRect, onLabel, onLine, minSpacing, maxLines, divisor, labels,
                            gridColor, *coordSystem, scale);
            return false;
        }
        if (viewProjection != mpNZTM) return false;
        PaintStraightGrid(bitmap, mapRect, viewWorldRect, onLabel, onLine, pointBuffer, minSpacing, maxLines,
                          divisor, labels, gridColor, *coordSystem, scale);
        return false;
    case 1: {
        // An empty view or a scale of 1.5 pixels per unit and above gets no graticule.
        if (viewWorldRect == kEmptyRect || scale >= 1.5) return false;
        const TB8Graticule g = CalcGraticule(mapRect, viewWorldRect, *coordSystem, scale, viewProjection);
        const TColor32 colour = (platform::Color32(gridColor) & 0x00FFFFFFu) | (100u << 24);
        for (const auto& pts : g.Lines)
            for (size_t i = 1; i < pts.size(); ++i)
                platform::LineBlend32(bitmap, pts[i - 1].X, pts[i - 1].Y, pts[i].X, pts[i].Y, colour, false);
        // The Web map shows no grid numbers of its own: its graticule is
        // labelled as the printed one is.
        if (labels && viewProjection == mpEPSG3857) LabelGraticule(bitmap, mapRect, g, gridColor, onLabel);
        return true;
    }
    default: return false;
    }
}
