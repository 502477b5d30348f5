/*
 * Blends white edge bands, grid lines, their labels and a footer onto a map bitmap.
 * DrawMapDecorations checks the input, makes the fonts, lays the bands and then picks one drawer:
 * the curved grid if a system is given, the graticule for mode 1, the plain grid otherwise. The
 * bands come first so that they don't whiten lines and text. The drawers share a Painter, whose
 * Write both draws a text and records it in the list handed back to the caller. Along each edge
 * the first label is bold and full, and the following ones are shortened.
 */
#include "output/print/B8MapPrintDecorations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/painters/B8UtilsPaintMapEmb.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "platform/core/Locale.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Text.h"

using namespace platform;

namespace {

double WorldWidth(const TRect& r) { return static_cast<double>(r.Right) - r.Left; }

// For world rectangles, whose y grows upwards: Top must be the larger number. Pixel rectangles run
// the other way and must not be passed here.
bool RectIsEmpty(const TRect& r) { return r.Right <= r.Left || r.Top <= r.Bottom; }

// Mode 2: the rectangle's corners through the transform's conversion hook.
TRect Converted(const TQMOMapTransform& t, const TRect& r)
{
    // Works on a copy; without a hook the rectangle comes back unchanged.
    TRect c = r;
    if (t.RectHook)
        t.RectHook(c);
    return c;
}

// Five minutes are a twelfth of a degree and thirty seconds a 120th. Any kind other than the first
// two counts as thirty seconds.
double KindDegrees(int kind) { return kind == gsOneDegree ? 1.0 : kind == gsFiveMinutes ? 1.0 / 12 : 1.0 / 120; }

std::string TwoDecimals(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    // The number is formatted with a dot, which is then swapped for the user's decimal sign.
    std::replace(s.begin(), s.end(), '.', DecimalSeparator());
    return s;
}

// Fonts made for one drawing and freed with it.
struct Fonts {
    TFontHandle* Regular = nullptr;
    TFontHandle* Bold = nullptr;
    TFontHandle* TurnedRegular = nullptr;
    TFontHandle* TurnedBold = nullptr;
    // One record is altered from step to step, so the order matters: the two upright fonts must be
    // made before the angle is set, as it stays in the record from then on. Angles are in tenths
    // of a degree, 900 being a quarter turn counterclockwise.
    Fonts(const TFont& font, int escapement)
    {
        TLogFont record = LogFontOf(font);
        record.Weight = 400;
        Regular = CreateFontHandle(record);
        record.Weight = 700;
        Bold = CreateFontHandle(record);
        record.Escapement = record.Orientation = escapement;
        TurnedBold = CreateFontHandle(record);
        record.Weight = 400;
        TurnedRegular = CreateFontHandle(record);
    }
    ~Fonts()
    {
        for (TFontHandle* f : {Regular, Bold, TurnedRegular, TurnedBold})
            if (f)
                FreeFontHandle(f);
    }
    // The destructor frees the handles, so a copy would free them a second time.
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
};

// Holds references to the caller's bitmap, grid, fonts and label list and owns none of them, so it
// must not outlive the DrawMapDecorations call that builds it.
struct Painter {
    TBitmap32& Bitmap;
    const TGridDecorations& Grid;
    TColor32 Line;
    Fonts& F;
    int R;           // band width
    int ZeroHeight;  // height of "0"
    std::vector<TGridLabel>& Out;

    // Labels go through here so that the returned list matches what was drawn, with the same
    // position and style.
    void Write(TFontHandle* font, int x, int y, const std::string& text, bool bold, bool vertical)
    {
        CanvasTextOutWith(Bitmap.Canvas(), font, x, y, text);
        Out.push_back({text, x, y, bold, vertical});
    }
    // A font that couldn't be made measures 0 wide.
    int Width(TFontHandle* font, const std::string& text) { return font ? FontTextWidth(font, text) : 0; }
};

// Native and mode 2.
void DrawPlainGrid(Painter& p, double spacing, double left, double right, double bottom, double top)
{
    const TGridDecorations& g = p.Grid;
    const TRect& px = g.PixelRect;
    // Verticals, labelled along the top edge.
    int lastEnd = px.Left;
    bool first = true;
    // Starts at a multiple of the spacing and skips what isn't right of the edge. With spacing
    // 100, left 250 starts at 200, which is skipped, and left -250 starts at -200, which is
    // already inside. Either way the first line within the map isn't missed.
    for (double v = std::trunc(left / spacing) * spacing; v < right; v += spacing) {
        if (v <= left)
            continue;
        const int x = px.Left + static_cast<int>(std::lround((v - left) * g.MapScale));
        // Stops short by the band width, leaving the bottom band free of lines; the horizontals
        // stop before the right band in the same way.
        LineBlend32(p.Bitmap, x, px.Top, x, px.Bottom - p.R, p.Line, false);
        // A label is due only when its line lies beyond the end of the previous one; the line
        // itself is drawn regardless.
        if (!g.Labels || x + 1 <= lastEnd)
            continue;
        // The bold full form is used until one label has really been written, so a first label
        // that didn't fit passes the role on.
        TFontHandle* font = first ? p.F.Bold : p.F.Regular;
        const std::string text = FormatGridLabel(!first, spacing, v);
        // A label that would run past the right edge is not written; the
        // next one is still judged against its end.
        lastEnd = x + 2 + p.Width(font, text);
        if (lastEnd < px.Right) {
            p.Write(font, x + 2, px.Top + 2, text, first, false);
            first = false;
        }
    }
    // Horizontals, labelled along the left edge, below the top label row.
    // The labels read upwards from their line, so they are placed bottom to
    // top as the top ones are placed left to right: a label is due when its
    // line lies above the upper end of the previous due label (the first,
    // long one would otherwise run over the next), and is written only when
    // it ends below the top label row.
    const int labelRow = px.Top + p.ZeroHeight + 3;
    int lastTop = px.Bottom + 2;
    first = true;
    for (double v = std::trunc(bottom / spacing) * spacing; v < top; v += spacing) {
        if (v <= bottom)
            continue;
        // World y grows upwards and pixel y downwards, so the distance is taken off the bottom
        // edge.
        const int y = px.Bottom - static_cast<int>(std::lround((v - bottom) * g.MapScale));
        if (y <= labelRow)
            continue;
        LineBlend32(p.Bitmap, px.Left, y, px.Right - p.R, y, p.Line, false);
        if (!g.Labels || y <= labelRow + p.ZeroHeight || y + 1 >= lastTop)
            continue;
        TFontHandle* font = first ? p.F.TurnedBold : p.F.TurnedRegular;
        const std::string text = FormatGridLabel(!first, spacing, v);
        // The turned text runs upwards from y, so its length is subtracted to find its upper end.
        lastTop = y - p.Width(font, text);
        if (lastTop > labelRow) {
            p.Write(font, px.Left + 3, y, text, first, true);
            first = false;
        }
    }
}

struct GeoExtent {
    double MinLon = 0, MaxLon = 0, MinLat = 0, MaxLat = 0;
};

// Samples the corners and the middles of the edges, as a straight edge of the map can bend in
// degrees and have its extreme between the corners. Points that don't convert are left out, and
// false means that none did.
bool GetGraticuleExtent(const TQMOMapTransform& t, const TRect& w, double spacing, GeoExtent& e)
{
    const double xs[] = {static_cast<double>(w.Left), (static_cast<double>(w.Left) + w.Right) / 2, static_cast<double>(w.Right)};
    const double ys[] = {static_cast<double>(w.Bottom), (static_cast<double>(w.Bottom) + w.Top) / 2, static_cast<double>(w.Top)};
    bool any = false;
    for (double x : xs)
        for (double y : ys) {
            // The centre isn't on an edge and is passed over. Comparing doubles for equality is
            // exact here, since x and y are copies of the array's values.
            if (x == xs[1] && y == ys[1])
                continue;
            double lon, lat;
            if (!t.NativeToGeographic(x, y, lon, lat))
                continue;
            if (!any) {
                e = {lon, lon, lat, lat};
                any = true;
            }
            e.MinLon = std::min(e.MinLon, lon);
            e.MaxLon = std::max(e.MaxLon, lon);
            e.MinLat = std::min(e.MinLat, lat);
            e.MaxLat = std::max(e.MaxLat, lat);
        }
    if (!any)
        return false;
    // The lower ends go down to a multiple of the spacing, so that the lines fall on round values:
    // 5.37 at five minutes becomes 64 twelfths, or 5.333. The upper ends stay, as the loops simply
    // run up to them.
    e.MinLon = std::floor(e.MinLon / spacing) * spacing;
    e.MinLat = std::floor(e.MinLat / spacing) * spacing;
    return true;
}

// 'E' or 'W' for a longitude in -180 .. 180 off the meridians 0 and 180,
// judged at the labels' whole seconds; 0 on them.
char LongitudeSide(double lon)
{
    // Rounding as the labels do keeps letter and number in step: 179.9999 degrees rounds to
    // 648,000 seconds, is written as 180 and gets no letter.
    const long long seconds = std::llround(lon * 3600);
    if (seconds == 0 || std::llabs(seconds) == 180 * 3600)
        return 0;
    return seconds > 0 ? 'E' : 'W';
}

// One meridian or parallel: 15 equal steps, converted to pixels, clipped.
std::vector<TPoint> GeoLine(const Painter& p, bool meridian, double fixed, double from, double to)
{
    const TGridDecorations& g = p.Grid;
    std::vector<TPoint> points;
    // Sixteen points make the fifteen steps. One that doesn't convert is left out, so its
    // neighbours are joined directly. The clipping itself is left to DrawClipped.
    for (int i = 0; i <= 15; ++i) {
        const double v = from + (to - from) * i / 15;
        double x, y;
        if (!g.Transform->GeographicToNative(meridian ? fixed : v, meridian ? v : fixed, x, y))
            continue;
        points.push_back({g.PixelRect.Left + static_cast<int>(std::lround((x - g.WorldRect.Left) * g.MapScale)),
                          g.PixelRect.Bottom - static_cast<int>(std::lround((y - g.WorldRect.Bottom) * g.MapScale))});
    }
    return points;
}

void DrawClipped(Painter& p, const std::vector<TPoint>& points)
{
    const TRect& px = p.Grid.PixelRect;
    for (size_t i = 1; i < points.size(); ++i) {
        const TPoint a = points[i - 1], b = points[i];
        // Whole segments inside the map less the right and bottom bands.
        const auto inside = [&](TPoint q) {
            return q.X >= px.Left && q.X <= px.Right - p.R && q.Y >= px.Top && q.Y <= px.Bottom - p.R;
        };
        // One end inside is enough for a segment to be drawn. The other is pulled to the edge on
        // each axis by itself: with px.Right 500 and R 20, an end at (520, 40) is drawn to (480,
        // 40). So no line enters the right or bottom band.
        if (inside(a) || inside(b))
            LineBlend32(p.Bitmap, std::clamp(a.X, px.Left, px.Right - p.R), std::clamp(a.Y, px.Top, px.Bottom - p.R),
                        std::clamp(b.X, px.Left, px.Right - p.R), std::clamp(b.Y, px.Top, px.Bottom - p.R), p.Line,
                        false);
    }
}

// Where the polyline crosses the row y (meridians) or the column x (parallels).
bool Crossing(const std::vector<TPoint>& points, bool row, int at, int& where)
{
    for (size_t i = 1; i < points.size(); ++i) {
        const int a = row ? points[i - 1].Y : points[i - 1].X, b = row ? points[i].Y : points[i].X;
        // A positive product means both ends lie on the same side. Zero, an end exactly on the
        // line, counts as a crossing. a == b would divide by zero below.
        if ((a - at) * (b - at) > 0 || a == b)
            continue;
        // The share of the segment up to the crossing: from 10 to 20 with at = 12 it is 0.2, so a
        // position running from 100 to 150 gives 110. The first crossing found wins, and where is
        // left untouched if there is none.
        const double f = static_cast<double>(at - a) / (b - a);
        const int o1 = row ? points[i - 1].X : points[i - 1].Y, o2 = row ? points[i].X : points[i].Y;
        where = o1 + static_cast<int>(std::lround((o2 - o1) * f));
        return true;
    }
    return false;
}

void DrawGraticule(Painter& p, int kind)
{
    const TGridDecorations& g = p.Grid;
    const TRect& px = g.PixelRect;
    const double spacing = KindDegrees(kind);
    GeoExtent e;
    if (!GetGraticuleExtent(*g.Transform, g.WorldRect, spacing, e))
        return;
    // At or below this map scale the lines are drawn without labels.
    const bool labels = g.Labels && g.MapScale > 0.00004;
    // A page reaching east of 180 degrees has meridians of one number on
    // either side: its full labels say which side they are on.
    const bool sided = e.MinLon < -0.0001 || e.MaxLon > 180.0001;
    int lastEnd = px.Left;
    bool first = true;
    char lastSide = 0;
    // The small allowance lets the last line through: adding twelfths or 120ths of a degree again
    // and again drifts, and could end just past MaxLon.
    for (double lon = e.MinLon; lon <= e.MaxLon + 0.0001; lon += spacing) {
        const std::vector<TPoint> line = GeoLine(p, true, lon, e.MinLat, e.MaxLat);
        DrawClipped(p, line);
        int x;
        // The label stands where the meridian meets the label row, not where it meets some other
        // height, as meridians may slant.
        if (!labels || !Crossing(line, true, px.Top + 2, x) || x < px.Left || x + 1 <= lastEnd)
            continue;
        // A meridian past 180 degrees (the Web map's numbers run on east) is
        // written as the world writes it: 176 W, not 184; the first one
        // across 180 in full again.
        const double world = std::remainder(lon, 360.0);
        const char side = LongitudeSide(world);
        // At one degree 179 has side E, 180 has none and 181 has W, so 181 is written in full as
        // "179 00 00 W". A meridian without a side neither triggers this nor changes lastSide, so
        // 180 doesn't hide the change.
        const bool full = first || (side && lastSide && side != lastSide);
        TFontHandle* font = full ? p.F.Bold : p.F.Regular;
        std::string text = FormatGraticuleLabel(!full, kind, std::fabs(world));
        if (full && sided && side) text += std::string(" ") + side;
        // Moved on even if the label isn't written, so the next one is judged against it, as in
        // DrawPlainGrid.
        lastEnd = x + 2 + p.Width(font, text);
        if (lastEnd < px.Right) {
            p.Write(font, x + 2, px.Top + 2, text, full, false);
            first = false;
            if (side) lastSide = side;
        }
    }
    const int labelRow = px.Top + p.ZeroHeight + 3;
    first = true;
    for (double lat = e.MinLat; lat <= e.MaxLat + 0.0001; lat += spacing) {
        const std::vector<TPoint> line = GeoLine(p, false, lat, e.MinLon, e.MaxLon);
        DrawClipped(p, line);
        int y;
        if (!labels || !Crossing(line, false, px.Left + 3, y) || y <= labelRow + p.ZeroHeight || y > px.Bottom)
            continue;
        TFontHandle* font = first ? p.F.TurnedBold : p.F.TurnedRegular;
        // The sign is dropped, so latitudes south and north of the equator are written alike.
        p.Write(font, px.Left + 3, y, FormatGraticuleLabel(!first, kind, std::fabs(lat)), first, true);
        first = false;
    }
}

// A grid system's lines bent over a Web map page: labelled along the top
// and the left edge where they leave the map, as the straight grid labels
// them; the footer gives the corners in that system's numbers.
void DrawCurvedGrid(Painter& p, const TB8ProjectionInfo& system)
{
    const TGridDecorations& g = p.Grid;
    const TRect& px = g.PixelRect;
    const TB8CurvedGrid grid = CalcCurvedGrid(px, g.WorldRect, system, g.MapScale,
                                              static_cast<int32_t>(std::lround(g.MinSpacing)), g.MaxLines, g.Steps);
    // Points far outside the page are limited before rounding, because a double beyond the 32-bit
    // range can't be converted to a pixel number.
    const auto pixels = [](const std::vector<TQDoublePoint>& line) {
        std::vector<TPoint> out;
        out.reserve(line.size());
        for (const TQDoublePoint& q : line)
            out.push_back({static_cast<int32_t>(std::lround(std::clamp(q.X, -1e7, 1e7))),
                           static_cast<int32_t>(std::lround(std::clamp(q.Y, -1e7, 1e7)))});
        return out;
    };
    const double spacing = static_cast<double>(grid.Spacing);
    int lastEnd = px.Left;
    bool first = true;
    // grid.Lines holds the eastings first and the northings from EastingCount on, with the value
    // of each line at the same index in grid.Values. The second loop below starts where this one
    // stops.
    for (int32_t i = 0; i < grid.EastingCount; ++i) {
        const std::vector<TPoint> line = pixels(grid.Lines[size_t(i)]);
        DrawClipped(p, line);
        int x;
        if (!g.Labels || !Crossing(line, true, px.Top + 2, x) || x < px.Left || x + 1 <= lastEnd)
            continue;
        TFontHandle* font = first ? p.F.Bold : p.F.Regular;
        const std::string text = FormatGridLabel(!first, spacing, grid.Values[size_t(i)]);
        lastEnd = x + 2 + p.Width(font, text);
        if (lastEnd < px.Right) {
            p.Write(font, x + 2, px.Top + 2, text, first, false);
            first = false;
        }
    }
    const int labelRow = px.Top + p.ZeroHeight + 3;
    int lastTop = px.Bottom + 2;
    first = true;
    for (size_t i = size_t(grid.EastingCount); i < grid.Lines.size(); ++i) {
        const std::vector<TPoint> line = pixels(grid.Lines[i]);
        DrawClipped(p, line);
        int y;
        if (!g.Labels || !Crossing(line, false, px.Left + 3, y) || y <= labelRow + p.ZeroHeight || y > px.Bottom ||
            y + 1 >= lastTop)
            continue;
        TFontHandle* font = first ? p.F.TurnedBold : p.F.TurnedRegular;
        const std::string text = FormatGridLabel(!first, spacing, grid.Values[i]);
        const int top = y - p.Width(font, text);
        if (top > labelRow) {
            p.Write(font, px.Left + 3, y, text, first, true);
            // Moves only when the label is written, unlike in DrawPlainGrid, so one left out for
            // lack of room doesn't hold back the next.
            lastTop = top;
            first = false;
        }
    }
    // The footer: the corners' numbers, one unit inside.
    TQDoublePoint a, b;
    const TRect& w = g.WorldRect;
    // a is the top left corner and b the bottom right one; y grows upwards, so one unit inside is
    // Top - 1 and Bottom + 1. If either can't be converted there is no footer.
    if (WebMapToGrid(system, {w.Left + 1.0, w.Top - 1.0}, a) && WebMapToGrid(system, {w.Right - 1.0, w.Bottom + 1.0}, b))
        p.Write(p.F.TurnedRegular, px.Right - static_cast<int>(std::lround(0.8 * p.R)), px.Bottom - 2 * p.R,
                FormatGridFooter({static_cast<int32_t>(std::lround(a.X)), static_cast<int32_t>(std::lround(a.Y)),
                                  static_cast<int32_t>(std::lround(b.X)), static_cast<int32_t>(std::lround(b.Y))},
                                 g.PrintScale),
                false, true);
}

} // namespace

// Gives a spacing in world units, but in mode 1 one of the graticule kinds as a number, which
// DrawMapDecorations casts back to int. Fewer than two steps give 0.
double ChooseGridSpacing(const TRect& worldRect, const TQMOMapTransform& t, int steps, double minSpacing, int maxLines)
{
    if (steps < 2)
        return 0;
    double width = WorldWidth(worldRect);
    if (t.Mode == 2)
        width = WorldWidth(Converted(t, worldRect));
    // A step's width in tens of units, at least 1: a width of 48,000 in 8 steps gives 600.
    const double f = std::max<double>(1, std::lround(width / steps / 10));
    if (t.Mode == 1) {
        const double h = 10 * f;
        const double g = GetMapTransformHookValue(t);
        // With g at 4800 the bounds are 1200 and 100: a step of 2000 takes whole degrees, 500 five
        // minutes and 50 thirty seconds.
        return h > g / 4 ? gsOneDegree : h > g / 48 ? gsFiveMinutes : gsThirtySeconds;
    }
    double spacing = 100;
    // Spacings are powers of ten from 100 up. With f at 600 and no larger minimum, this stops at
    // 1000.
    while (spacing < minSpacing || spacing < f)
        spacing *= 10;
    // 48,000 at spacing 1000 would be 48 lines; with maxLines 20 the spacing grows to 10,000. A
    // maxLines of 0 or less sets no limit.
    while (maxLines > 0 && width / spacing > maxLines)
        spacing *= 10;
    return spacing;
}

std::string FormatGridLabel(bool abbreviated, double spacing, double value)
{
    // The full form names the line and the spacing: value 123,000 at spacing 1000 gives "123x100".
    if (!abbreviated)
        return std::to_string(std::llround(value / spacing)) + "x" + std::to_string(std::llround(spacing / 10));
    return std::to_string(std::llabs(static_cast<long long>(std::trunc(value / spacing)) % 100));
}

std::string FormatAngleDMS(double degrees)
{
    // Rounding to whole seconds before splitting stops a 60 from turning up: 5.99999 degrees
    // becomes 21,600 seconds and reads "6 00 00". The sign is dropped.
    const long long total = std::llround(std::fabs(degrees) * 3600);
    char text[48];
    std::snprintf(text, sizeof text, "%lld %02lld %02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

std::string FormatGraticuleLabel(bool abbreviated, int kind, double degrees)
{
    if (!abbreviated)
        return FormatAngleDMS(degrees);
    const long long total = std::llround(std::fabs(degrees) * 3600);
    // A whole degree is written as its degrees, a whole minute of a
    // thirty-second graticule as its minutes: never as 0' or 0".
    if (kind == gsOneDegree || total % 3600 == 0)
        return std::to_string(total / 3600);
    // On a thirty-second graticule 5 degrees 10 minutes is 18,600 seconds and gives 10', while the
    // next line, 18,630, gives 30".
    if (kind == gsFiveMinutes || total % 60 == 0)
        return std::to_string(total / 60 % 60) + "'";
    return std::to_string(total % 60) + "\"";
}

std::string FormatGridFooter(const TRect& w, int32_t printScale)
{
    // Vertical coordinate before horizontal, top left corner before bottom right. World units are
    // tenths of the printed ones, so 123456 is written as 12345.60 with the user's decimal sign.
    return "Map By Brakon.   " + TwoDecimals(w.Top / 10.0) + ", " + TwoDecimals(w.Left / 10.0) + " - " +
           TwoDecimals(w.Bottom / 10.0) + ", " + TwoDecimals(w.Right / 10.0) +
           "  Scale 1:" + FormatWithThousands(printScale);
}

std::vector<TGridLabel> DrawMapDecorations(TBitmap32& bitmap, const TGridDecorations& g)
{
    std::vector<TGridLabel> out;
    // Nothing is drawn without a transform or a world area. The test of Steps also keeps
    // ChooseGridSpacing from returning 0, by which the plain grid would divide.
    if (!g.Transform || RectIsEmpty(g.WorldRect) || g.Steps < 2)
        return out;
    const TQMOMapTransform& t = *g.Transform;
    // The graticule code calls both conversions without testing them, so they must be present
    // before it starts.
    if (t.Mode == 1 && (!t.ViewHook || !t.GeographicToNative || !t.NativeToGeographic))
        return out;
    const int screenDpi = g.ScreenDpi > 0 ? g.ScreenDpi : 96;
    TFont font;
    font.Name = "Arial";
    // Eight points at screen resolution, scaled to the rendering: at 600 against 96 the size is
    // 50, so the text keeps its proportion to the page.
    font.Size = static_cast<int>(std::lround(static_cast<double>(g.RenderDpi) / screenDpi * 8));
    font.Color = g.Color;
    // The turned text reads downwards in mode 1 and upwards otherwise. DrawPlainGrid measures its
    // labels upwards and relies on this.
    const int escapement = t.Mode == 1 ? -900 : 900;
    Fonts fonts(font, escapement);
    const int r = static_cast<int>(std::lround(1.5 * (fonts.Regular ? FontTextHeight(fonts.Regular) : 0)));
    // The grid colour gets an alpha of 100 out of 255, so the map shows through the lines.
    Painter p{bitmap, g, (static_cast<TColor32>(100) << 24) | (Color32(g.Color) & 0xFFFFFF), fonts, r,
              fonts.Regular ? FontTextHeight(fonts.Regular) : 0, out};
    bitmap.Canvas().Font = font;
    // A clear brush keeps the text from painting a box behind itself.
    bitmap.Canvas().Brush.Style = bsClear;

    const TRect& px = g.PixelRect;
    if (g.Bands) {
        const TColor32 white = 0xB4FFFFFFu; // alpha 180
        // Right and bottom are exclusive, and rows outside the bitmap are skipped.
        auto band = [&](int left, int top, int right, int bottom) {
            for (int y = std::max(top, 0); y < std::min(bottom, bitmap.Height()); ++y)
                BlendSpan32(bitmap, y, left, right - 1, white);
        };
        // The four bands meet without overlapping: left takes the full height, top and bottom
        // start beside it, and right fills the gap between them. An overlap would be blended twice
        // and show as a whiter corner.
        band(px.Left, px.Top, px.Left + r, px.Bottom);
        band(px.Left + r, px.Top, px.Right, px.Top + r);
        band(px.Left + r, px.Bottom - r, px.Right, px.Bottom);
        band(px.Right - r, px.Top + r, px.Right, px.Bottom - r);
    }

    // A curved grid goes before the mode and writes its own footer, hence the return.
    if (g.CurvedGridSystem) {
        DrawCurvedGrid(p, *g.CurvedGridSystem);
        return out;
    }
    const double spacing = ChooseGridSpacing(g.WorldRect, t, g.Steps, g.MinSpacing, g.MaxLines);
    if (t.Mode == 1) {
        DrawGraticule(p, static_cast<int>(spacing));
        // The footer of a graticule: unsigned angles of the corners, one
        // native unit inside, written downwards.
        double lon1, lat1, lon2, lat2;
        if (t.NativeToGeographic(g.WorldRect.Left + 1, g.WorldRect.Top - 1, lon1, lat1) &&
            t.NativeToGeographic(g.WorldRect.Right - 1, g.WorldRect.Bottom + 1, lon2, lat2)) {
            // Longitudes past 180 degrees within -180 .. 180 first.
            lon1 = std::remainder(lon1, 360.0);
            lon2 = std::remainder(lon2, 360.0);
            // A page reaching east of 180 degrees has edges of one number
            // on either side of it: each says its side.
            const bool sided = lon1 < 0 || lon2 < 0;
            const auto longitude = [sided](double lon) {
                const char side = LongitudeSide(lon);
                return FormatAngleDMS(lon) + (sided && side ? std::string(" ") + side : std::string());
            };
            const std::string text = "Map by Brakon.   " + FormatAngleDMS(lat1) + ", " + longitude(lon1) + " - " +
                                     FormatAngleDMS(lat2) + ", " + longitude(lon2) +
                                     "  Scale 1:" + FormatWithThousands(g.PrintScale);
            // The anchor is nearer the edge than the other footers' 0.8 because text reading
            // downwards extends to the left of its anchor, and text reading upwards to the right.
            // Either way it lies within the right band.
            p.Write(fonts.TurnedRegular, px.Right - static_cast<int>(std::lround(0.25 * r)), 2 * r, text, false, true);
        }
        return out;
    }
    const TRect w = t.Mode == 2 ? Converted(t, g.WorldRect) : g.WorldRect;
    // In mode 2 the smallest spacing, 100, draws no lines or labels; the footer is still written.
    if (spacing > 100 || t.Mode != 2)
        DrawPlainGrid(p, spacing, w.Left, w.Right, w.Bottom, w.Top);
    p.Write(fonts.TurnedRegular, px.Right - static_cast<int>(std::lround(0.8 * r)), px.Bottom - 2 * r,
            FormatGridFooter(g.WorldRect, g.PrintScale), false, true);
    return out;
}
