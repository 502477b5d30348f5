/*
 * Text is placed by measuring it with the canvas's current font and then written clipped to a
 * rectangle or turned to an angle. DrawAlignedText sets the font, works out an offset and hands it
 * to DrawTextAt, while the centred, segment and wide variants use whatever font the canvas already
 * holds. Font changes stay on the canvas after the call; only the segment variant puts the brush
 * style back.
 */
#include "display/painters/QTextHelpers.h"

#include <cmath>
#include <numbers>

#include "display/render/QTextCache.h"
#include "foundation/base/QMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

using namespace platform;

void DrawTextAt(TCanvas& canvas, const TRect& rect, int32_t x, int32_t y, const std::string& text, TColor color,
                int32_t size, bool bold, bool italic) {
    canvas.Font.Size = size;
    canvas.Font.Color = color;
    canvas.Font.Bold = bold;
    canvas.Font.Italic = italic;
    canvas.Brush.Style = bsClear;
    CanvasTextRect(canvas, rect, rect.Left + x, rect.Top + y, text);
}

int32_t DrawAlignedText(TCanvas& canvas, const TRect& rect, const std::string& text, int32_t alignment, TColor color,
                        int32_t size, int32_t indent, const std::string& fontName, bool bold, bool italic) {
    if (!fontName.empty()) canvas.Font.Name = fontName;
    canvas.Font.Size = size;
    canvas.Font.Color = color;
    canvas.Font.Bold = bold;
    canvas.Font.Italic = italic;
    // Measured only after the font is set, since the width depends on name, size and style. With a
    // width of 100, a text of 40 and an indent of 5, x becomes 5, 55 or 30.
    const int32_t w = rect.Right - rect.Left, tw = CanvasTextWidth(canvas, text);
    int32_t x = 0;
    if (alignment == 0) x = indent;
    else if (alignment == 1) x = w - tw - indent;
    else x = (w - tw) / 2;
    const int32_t y = (rect.Bottom - rect.Top - CanvasTextHeight(canvas, "0")) / 2;
    DrawTextAt(canvas, rect, x, y, text, color, size, bold, italic);
    return x;
}

// A text wider than the rectangle gives a position left of it; DrawCenteredText then cuts off both
// ends.
TPoint CenterTextPos(TCanvas& canvas, const TRect& rect, const std::string& text, int32_t dx, int32_t dy) {
    return TPoint{(rect.Right - rect.Left - CanvasTextWidth(canvas, text)) / 2 + rect.Left + dx,
                  (rect.Bottom - rect.Top - CanvasTextHeight(canvas, text)) / 2 + rect.Top + dy};
}

void DrawCenteredText(TCanvas& canvas, const TRect& rect, const std::string& text, int32_t dx, int32_t dy) {
    const TPoint p = CenterTextPos(canvas, rect, text, dx, dy);
    CanvasTextRect(canvas, rect, p.X, p.Y, text);
}

void TextOutAngled(TCanvas& canvas, int32_t x, int32_t y, const std::string& text, int32_t angle) {
    if (text.empty()) return;
    TextOutRotated(canvas, x, y, false, angle, text);
}

void DrawTextAlongSegment(TCanvas& canvas, TPoint p1, TPoint p2, int32_t placement, bool upright, int32_t width,
                          const std::string& text) {
    const double pi = std::numbers::pi;
    const TPoint m{p1.X + (p2.X - p1.X) / 2, p1.Y + (p2.Y - p1.Y) / 2};
    // The y difference is reversed because pixel rows grow downward while the angle counts
    // counter-clockwise.
    double a = VectorAngle(double(p2.X) - p1.X, double(p1.Y) - p2.Y);
    if (upright) {
        // The order matters: 135 degrees becomes 315, which the second test leaves alone, while
        // 225 becomes 45 and 180 becomes 0. Exactly 90 and 270 stay as they are.
        if (a > pi / 2 && a < pi) a += pi;
        if (a >= pi && a < 3 * pi / 2) a -= pi;
    }
    const double h = CanvasTextHeight(canvas, "0");
    const double w = width > 0 ? width : CanvasTextWidth(canvas, text);
    // Steps back from the middle by half the width along the text and half the height across it,
    // giving the text's top-left corner. At angle 0 that is (m.X - w/2, m.Y - h/2).
    int32_t x = RoundNearest(m.X - std::cos(a) * w / 2 + std::cos(a + pi / 2) * h / 2);
    int32_t y = RoundNearest(m.Y + std::sin(a) * w / 2 - std::sin(a + pi / 2) * h / 2);
    const double u = h * 0.5 + 2;
    if (placement == 0) {
        x -= RoundNearest(u * std::cos(a));
        y -= RoundNearest(u * std::sin(a));
    } else if (placement == 2) {
        x += RoundNearest(u * std::cos(a));
        y += RoundNearest(u * std::sin(a));
    }
    const TBrushStyle saved = canvas.Brush.Style;
    canvas.Brush.Style = bsClear;
    TextOutAngled(canvas, x, y, text, RoundNearest(a / pi * 180.0));
    canvas.Brush.Style = saved;
}

void DrawWideText(TCanvas& canvas, const std::string& text, int32_t length, uint32_t format, const TRect& rect) {
    // Work on a copy: the modify-string bit never lets the caller's text change.
    format &= ~uint32_t(dtModifyString);
    // Length counts bytes of the string; 0 leaves nothing to write.
    const std::string s = length < 0 || size_t(length) >= text.size() ? text : text.substr(0, size_t(length));
    if (s.empty()) return;
    const int32_t tw = CanvasTextWidth(canvas, s), th = CanvasTextHeight(canvas, s);
    int32_t x = rect.Left, y = rect.Top;
    // Centring wins when both bits are set, and without either the text starts at the left edge.
    if (format & dtCenter) x = rect.Left + (rect.Right - rect.Left - tw) / 2;
    else if (format & dtRight) x = rect.Right - tw;
    if (format & dtVCenter) y = rect.Top + (rect.Bottom - rect.Top - th) / 2;
    else if (format & dtBottom) y = rect.Bottom - th;
    CanvasTextRect(canvas, rect, x, y, s);
}
