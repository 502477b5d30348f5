/*
 * Road names are written along a polyline one character at a time, and a short number in trailing
 * brackets becomes a shield instead of text. Both label entry points prepare a graphics object,
 * brush and font, then meet in one routine that lays the text out, clips and places it; they
 * differ in the function that writes the shield. The canvas entry points share one static drawing
 * context and release its graphics after drawing. The shield's picture and mask are computed once
 * and reused.
 */
#include "display/painters/QPaintUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/core/Letters.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/QCGDIPlusClasses.h"

using namespace platform;

namespace QPaintUtils {

// Coordinates become double before the subtraction, so distant points cannot overflow 32 bits.
// Closing adds the side from the last point to the first; two points (0, 0) and (3, 4) therefore
// give 10 when closed.
double PolylineLength(const TPoint* points, int32_t count, bool closed) {
    if (!points || count < 2) return 0;
    double sum = 0;
    for (int32_t i = 1; i < count; ++i)
        sum += std::hypot(double(points[i].X) - points[i - 1].X, double(points[i].Y) - points[i - 1].Y);
    if (closed)
        sum += std::hypot(double(points[0].X) - points[count - 1].X, double(points[0].Y) - points[count - 1].Y);
    return sum;
}

// Walks the segments, adding up their lengths. The index is the vertex ending the segment hit, or
// -1 once the end is reached or passed. On (0, 0), (10, 0), (10, 10) a distance of 15 gives t =
// 0.5, index 2 and point (10, 5); a distance of 20 gives index -1.
TQPointD PointAtDistance(const TPoint* points, int32_t count, double distance, int32_t& index) {
    index = 1;
    if (!points || count <= 0) return {};
    if (count == 1 || distance <= 0) return {double(points[0].X), double(points[0].Y)};
    double done = 0;
    for (int32_t i = 1; i < count; ++i) {
        const double dx = double(points[i].X) - points[i - 1].X, dy = double(points[i].Y) - points[i - 1].Y;
        const double l = std::hypot(dx, dy);
        if (distance < done + l) {
            // No division by zero: the distance is above the sum so far whenever this line is
            // reached, so the segment has a positive length.
            const double t = (distance - done) / l;
            index = i;
            return {points[i - 1].X + t * dx, points[i - 1].Y + t * dy};
        }
        if (distance == done + l) {
            index = i == count - 1 ? -1 : i;
            return {double(points[i].X), double(points[i].Y)};
        }
        done += l;
    }
    index = -1;
    return {double(points[count - 1].X), double(points[count - 1].Y)};
}

// "MAIN ROAD (12)" has 14 characters with the bracket at 10, so inner is 14 - 2 - 10 = 2; start
// becomes 10 and "12" is returned. Empty brackets or more than three bytes inside give an empty
// string and leave start at npos.
std::string RoadShieldText(const std::string& upperName, size_t& start) {
    start = std::string::npos;
    const size_t n = upperName.size();
    if (n < 2 || upperName[n - 1] != ')') return {};
    // Searching back from the character before the closing bracket keeps open at n - 2 or less, so
    // the unsigned subtraction below cannot wrap.
    const size_t open = upperName.rfind('(', n - 2);
    if (open == std::string::npos) return {};
    const size_t inner = n - 2 - open;
    if (inner < 1 || inner > 3) return {};
    start = open;
    return upperName.substr(open + 1, inner);
}

namespace {

// Control characters are trimmed along with spaces. The unsigned cast matters: where char is
// signed, bytes from 128 up would be negative and be cut as blanks.
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// How one rendering writes a character and the shield.
struct LabelWriter {
    TGDIPGraphics& Graphics;
    const TGDIPFont& Font;
    void (*WriteShield)(TCanvas&, TGDIPGraphics&, const std::string&, const TGDIPFont&, TQPointD);
};

// Widths and Positions run parallel to Text, one entry per byte, in pixels along the line. T is
// the total length after any shrinking, R the shrink factor (at most 1) and H the line height used
// to centre characters across the line.
struct LabelLayout {
    std::string Text;
    std::string Shield;
    size_t ShieldStart = std::string::npos;
    std::vector<double> Widths, Positions;
    double T = 0, R = 1, H = 0;
};

bool LayoutLabel(const std::string& name, const TGDIPFont& font, double dpi, double length, LabelLayout& out) {
    out.Text = UpperCaseLetters(TrimBlanks(name));
    const size_t n = out.Text.size();
    if (n == 0) return false;
    out.Shield = RoadShieldText(out.Text, out.ShieldStart);
    std::vector<double> advances, carets;
    if (!GetCharacterPlacement(font, out.Text, dpi, advances, carets)) return false;
    double hWidth = 0, hHeight = 0, textWidth = 0;
    MeasureText(font, "H", dpi, hWidth, hHeight);
    // Each character is followed by an extra gap of half the width of "H".
    const double spacing = hWidth / 2;
    MeasureText(font, out.Text, dpi, textWidth, hHeight);
    double unused = 0;
    // Measuring a fixed pair gives every label in a font the same height, whatever letters it has.
    MeasureText(font, "Ty", dpi, unused, out.H);
    out.Widths.resize(n);
    out.Positions.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out.Widths[i] = advances[i] + spacing;
        out.Positions[i] = carets[i] + double(i) * spacing;
    }
    out.T = textWidth + double(n) * spacing;
    if (out.T <= 0) return false;
    // The 0.1 keeps slack at the ends of the line. With T = 200, a length of 180 gives 0.9 - 0.1 =
    // 0.8, so the label shrinks to 160; from 220 on it keeps full size. A length of 110 gives 0.45
    // and the label is refused.
    out.R = std::min(1.0, length / out.T - 0.1);
    if (out.R <= 0.5) return false;
    if (out.R < 1) {
        // Shrunk positions are rebuilt as a running sum of the scaled widths, so each character
        // starts where the previous one ends.
        double at = 0;
        for (size_t i = 0; i < n; ++i) {
            out.Widths[i] *= out.R;
            out.Positions[i] = at;
            at += out.Widths[i];
        }
        out.T *= out.R;
    }
    return true;
}

// Places the label on the points (reversed once when it would read upside
// down) and writes it; true when anything was written.
bool PlaceLabel(TCanvas& canvas, const LabelWriter& w, const LabelLayout& layout, const TGDIPBrush& brush,
                std::vector<TPoint> points, double length, bool flipped) {
    const int32_t count = static_cast<int32_t>(points.size());
    // Centres the label on the line: length 180 and T = 160 start it at 10.
    const double s = length / 2 - layout.T / 2;
    int32_t index = 0;
    TQPointD a = PointAtDistance(points.data(), count, s, index);
    TQPointD open{}, close{};
    bool placedOne = false, written = false;
    const size_t n = layout.Text.size();
    const bool shield = !layout.Shield.empty();
    for (size_t i = 0; i < n; ++i) {
        if (shield && i == layout.ShieldStart) open = a;
        if (shield && i == n - 1) close = a;
        // Each character lies on the chord from a, its start, to b, its end, and so follows bends.
        // When b reaches the line's end the character is skipped and a stays.
        const TQPointD b =
            PointAtDistance(points.data(), count, s + layout.Positions[i] + layout.Widths[i], index);
        if (index < 0) continue;
        // Pixel y grows downwards, so it is negated to get a counter-clockwise angle.
        const double angle = std::atan2(-(b.Y - a.Y), b.X - a.X) * 180.0 / std::numbers::pi;
        if (!placedOne && !flipped) {
            // The cast can leave a negative angle, so 360 is added before the second remainder:
            // -170.5 becomes -170, then 190, which is upside down. Only the first character placed
            // decides, and up to about 10 degrees past vertical is accepted.
            const int whole = ((static_cast<int>(angle) % 360) + 360) % 360;
            if (whole >= 100 && whole <= 260) {
                // The points are this call's own copy, so the caller's order is untouched. Nothing
                // has been drawn yet, and the flag stops a second reversal.
                std::reverse(points.begin(), points.end());
                return PlaceLabel(canvas, w, layout, brush, std::move(points), length, true);
            }
        }
        placedOne = true;
        // Characters from the opening bracket on are not drawn, but the walk continues through
        // them to find where the brackets lie.
        if (!(shield && i >= layout.ShieldStart)) {
            w.Graphics.ResetTransform();
            if (layout.R < 1) w.Graphics.ScaleAt(layout.R, a.X, a.Y);
            w.Graphics.RotateAt(angle, a.X, a.Y);
            w.Graphics.DrawString(std::string(1, layout.Text[i]), w.Font, brush, a.X, a.Y - layout.H / 2);
            // The rotation and scale must not carry over to the next character or the shield.
            w.Graphics.ResetTransform();
            written = written || layout.Text[i] != ' ';
        }
        a = b;
    }
    if (shield) {
        // The shield sits midway between the starts of the two brackets: (100, 50) and (120, 50)
        // put it at (110, 50).
        w.WriteShield(canvas, w.Graphics, layout.Shield, w.Font, TQPointD{(open.X + close.X) / 2, (open.Y + close.Y) / 2});
        written = true;
    }
    return written;
}

bool DrawLabelWith(TCanvas& canvas, const TRect& clip, TGDIPGraphics& graphics, const TGDIPBrush& brush,
                   const TGDIPFont& font, const std::string& text, int32_t count, const TPoint* points,
                   void (*writeShield)(TCanvas&, TGDIPGraphics&, const std::string&, const TGDIPFont&, TQPointD)) {
    if (!points || count < 2 || !graphics.Active()) return false;
    const double length = QPaintUtils::PolylineLength(points, count, false);
    LabelLayout layout;
    const double dpi = graphics.DpiY();
    if (!LayoutLabel(text, font, dpi, length, layout)) return false;
    // The clip is set only once the layout has succeeded, so a refused label leaves it alone.
    graphics.SetClip(clip);
    const LabelWriter w{graphics, font, writeShield};
    const bool written = PlaceLabel(canvas, w, layout, brush, std::vector<TPoint>(points, points + count), length, false);
    graphics.SetClip(TRect{});
    return written;
}

// The GDI way of the shield number: white, 12 pixels high, centred across,
// its top two thirds of its height above the point.
void WriteShieldPlain(TCanvas& canvas, TGDIPGraphics& graphics, const std::string& text, const TGDIPFont& font,
                      TQPointD point) {
    // The badge is 25 pixels square, so 12 is its middle pixel. Floor rounds negative coordinates
    // down as well, where a bare cast would move them towards zero.
    graphics.DrawMasked(RoadShieldSymbol(), RoadShieldMask(), static_cast<int>(std::floor(point.X)) - 12,
                        static_cast<int>(std::floor(point.Y)) - 12);
    const TGDIPFont small(TGDIPFontFamily(font.FamilyName(), font.Face()), 12, gfsRegular, guPixel);
    double w = 0, h = 0;
    graphics.MeasureString(text, small, w, h);
    TGDIPBrush white;
    white.Color = 0xFFFFFFFF;
    graphics.ResetTransform();
    graphics.DrawString(text, small, white, point.X - w / 2, point.Y - h * 2 / 3);
}

void WriteShieldPlus(TCanvas& canvas, TGDIPGraphics& graphics, const std::string& text, const TGDIPFont& font,
                     TQPointD point) {
    DrawShieldGDIPlus(canvas, graphics, text, font, point);
}

// The drawing context of the canvas path (GUI thread only).
TQCGDIPContext& PlainContext() {
    // Built on first use. Each user sets the font before drawing, since the previous one may have
    // left another.
    static TQCGDIPContext context;
    return context;
}

} // namespace

// A null brush or font falls back to the context's own. The graphics must already exist in the
// context, and are not released here.
bool DrawRoadLabelGDIPlus(TQCGDIPContext& context, TCanvas& canvas, const TRect& clip, const TGDIPBrush* brush,
                          const TGDIPFont* font, const std::string& text, int32_t count, const TPoint* points) {
    TGDIPGraphics* g = context.Graphics();
    if (!brush) brush = context.TextBrush();
    if (!font) font = context.Font();
    if (!g || !brush || !font) return false;
    return DrawLabelWith(canvas, clip, *g, *brush, *font, text, count, points, &WriteShieldPlus);
}

bool DrawRoadLabel(TCanvas& canvas, const TRect& clip, const TPoint* points, const std::string& text, int32_t count) {
    TQCGDIPContext& context = PlainContext();
    // Points become whole pixels at 72 points to the inch: 9 points at 96 pixels per inch give 12.
    context.SetFont(canvas.Font.Name, canvas.Font.Bold ? gfsBold : gfsRegular, guPixel,
                    std::round(canvas.Font.Size * canvas.PixelsPerInch / 72.0));
    TGDIPGraphics* g = context.GetGraphics(canvas.Target(), false);
    if (!g || !context.Font()) return false;
    TGDIPBrush brush;
    brush.Color = Color32(ColorToRGB(canvas.Font.Color));
    g->SetTextAntiAlias(true);
    bool written = false;
    try {
        written = DrawLabelWith(canvas, clip, *g, brush, *context.Font(), text, count, points, &WriteShieldPlain);
    } catch (...) {
        // The shared context must not keep hold of this canvas's graphics when drawing throws; the
        // exception still reaches the caller.
        context.ReleaseGraphics();
        throw;
    }
    context.ReleaseGraphics();
    return written;
}

// Unlike the plain writer, this uses the given font at its own size and centres the number
// vertically on the point.
void DrawShieldGDIPlus(TCanvas& canvas, TGDIPGraphics& graphics, const std::string& text, const TGDIPFont& font,
                       TQPointD point) {
    graphics.DrawMasked(RoadShieldSymbol(), RoadShieldMask(), static_cast<int>(std::floor(point.X)) - 12,
                        static_cast<int>(std::floor(point.Y)) - 12);
    double w = 0, h = 0;
    graphics.MeasureString(text, font, w, h);
    TGDIPBrush white;
    white.Color = 0xFFFFFFFF;
    graphics.ResetTransform();
    graphics.DrawString(text, font, white, point.X - w / 2, point.Y - h / 2);
}

void DrawShield(TCanvas& canvas, const std::string& text, TQPointD point) {
    TQCGDIPContext& context = PlainContext();
    context.SetFont(canvas.Font.Name, gfsRegular, guPixel, 12);
    TGDIPGraphics* g = context.GetGraphics(canvas.Target(), false);
    if (!g || !context.Font()) return;
    WriteShieldPlain(canvas, *g, text, *context.Font(), point);
    context.ReleaseGraphics();
}

namespace {

// The shield: a red badge with a white rim, flat on top and pointed below;
// black outside, where its mask is clear.
bool InShield(int x, int y) {
    if (y < 1 || y > 23) return false;
    // Full width down to row 15, then a linear taper: row 19 has a half-width of about 6.1 (x from
    // 6 to 18), and row 23 about 0.7, leaving just x = 12.
    const double half = y <= 15 ? 11.5 : 11.5 * (23.5 - y) / 8.5;
    return std::fabs(x - 12.0) <= half;
}

void MakeShield(TBitmap32& symbol, TBitmap32& mask) {
    // Both shield writers subtract 12 to centre the badge, so a change of size here must be
    // matched there.
    symbol.SetSize(25, 25);
    mask.SetSize(25, 25);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x) {
            if (!InShield(x, y)) {
                symbol.SetPixel(x, y, 0xFF000000u);
                mask.SetPixel(x, y, 0xFF000000u);
                continue;
            }
            // A pixel belongs to the rim when a step of two pixels in one of the four directions
            // leaves the shield. In row 10 that makes x = 1 and 2 white, and x = 3 is already red.
            const bool rim = !InShield(x - 2, y) || !InShield(x + 2, y) || !InShield(x, y - 2) || !InShield(x, y + 2);
            symbol.SetPixel(x, y, rim ? 0xFFFFFFFFu : 0xFFC01E1Eu);
            mask.SetPixel(x, y, 0xFFFFFFFFu);
        }
}

struct ShieldPair {
    TBitmap32 Symbol, Mask;
    ShieldPair() { MakeShield(Symbol, Mask); }
};

const ShieldPair& Shield() {
    // The local static is built on the first call and lives until the program ends, so the
    // references handed out below stay valid.
    static const ShieldPair pair;
    return pair;
}

} // namespace

const TBitmap32& RoadShieldSymbol() { return Shield().Symbol; }
const TBitmap32& RoadShieldMask() { return Shield().Mask; }

} // namespace QPaintUtils
