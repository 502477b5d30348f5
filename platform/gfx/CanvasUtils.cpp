/*
 * These helpers draw controls, frames and small shapes by loading the canvas's pen and brush and
 * then calling its primitives. The canvas is their only shared state, and what they set stays set,
 * so a caller wanting its own pen, brush or position back has to set it again. The two setup
 * functions and ThinPen carry most of the state changes, while Line and the canvas calls do the
 * drawing. Much of the geometry relies on LineTo leaving out its end pixel, and on later strokes
 * covering earlier ones, so coordinates and drawing order belong together.
 */
#include "platform/gfx/CanvasUtils.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// The base library's rounding and centring rules (nearest with halves to
// even; halving toward zero), restated here because this layer sits below it.
int Nearest(double x) { return static_cast<int>(std::nearbyint(x)); }
int Half(int n) { return n / 2; }
// Halves go to the even number: a width of 5 gives an offset of 2, a width of 7 gives 4. Center
// below cuts instead and gives 3 for 7, so the two are not interchangeable.
int CenterX(const TRect& r) { return r.Left + Nearest((double(r.Right) - r.Left) / 2.0); }
int CenterY(const TRect& r) { return r.Top + Nearest((double(r.Bottom) - r.Top) / 2.0); }
TPoint Center(const TRect& r) { return TPoint{r.Left + Half(r.Right - r.Left), r.Top + Half(r.Bottom - r.Top)}; }

// The colour model's blend and its white-or-black text choice.
TColor Blend(TColor a, TColor b, double f) {
    // The step is cut toward zero from the first colour's side, so swapping the colours is no
    // exact mirror: 10 to 13 at 0.5 gives 11, while 13 to 10 gives 12.
    const auto ch = [f](int x, int y) {
        return static_cast<uint8_t>(std::clamp(x + static_cast<int>(std::trunc((y - x) * f)), 0, 255));
    };
    return RGBColor(ch(ColorRed(a), ColorRed(b)), ch(ColorGreen(a), ColorGreen(b)), ch(ColorBlue(a), ColorBlue(b)));
}
TColor ContrastText(TColor c, int threshold) {
    const int mx = std::max({ColorRed(c), ColorGreen(c), ColorBlue(c)});
    const int mn = std::min({ColorRed(c), ColorGreen(c), ColorBlue(c)});
    // Puts the mean of the strongest and weakest channel on a scale from 0.5 to 240.5. With
    // threshold 120, grey 126 gives about 119.1 and gets white text, grey 127 gives about 120.03
    // and gets black.
    const double lightness = ((mx + mn) * 240.0 + 255.0) / 510.0;
    return threshold >= lightness ? clWhite : clBlack;
}

// Resets style and mode as well as colour, so a dotted or inverting pen from an earlier helper
// can't leak into the next stroke. The pen position is untouched, which DrawBevelFrame relies on.
void ThinPen(TCanvas& c, TColor color) { SetupCanvasPen(c, color, 1, psSolid, pmCopy); }

void Line(TCanvas& c, int x1, int y1, int x2, int y2) {
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
}

void Shape(TCanvas& c, TColor fillColor, bool outline, TBrushStyle brushStyle, TColor outlineColor) {
    // An outline asked for is drawn even when an earlier shape left the pen clear.
    if (outline) {
        c.Pen.Color = outlineColor;
        c.Pen.Style = psSolid;
    } else {
        c.Pen.Style = psClear;
    }
    c.Pen.Mode = pmCopy;
    c.Pen.Width = 1;
    c.Brush.Bitmap = nullptr;
    c.Brush.Style = brushStyle;
    c.Brush.Color = fillColor;
}

} // namespace

void SetupCanvasPen(TCanvas& canvas, TColor color, int width, TPenStyle style, TPenMode mode) {
    canvas.Pen.Style = psSolid;
    canvas.Pen.Mode = mode;
    canvas.Pen.Color = color;
    canvas.Pen.Width = width;
    canvas.Pen.Style = style;
}

void SetupCanvasBrush(TCanvas& canvas, TColor color, TBrushStyle style) {
    // The pattern must go, since a brush bitmap wins over the colour set on the next line.
    canvas.Brush.Bitmap = nullptr;
    canvas.Brush.Color = color;
    canvas.Brush.Style = style;
}

void SetupFont(TFont& font, const std::string& name, int size, TColor color, bool bold, bool italic) {
    if (!name.empty()) font.Name = name;
    font.Size = size;
    font.Color = color;
    font.Bold = bold;
    font.Italic = italic;
}

void SetupCanvasFont(TCanvas& canvas, const std::string& name, int size, TColor color, bool bold, bool italic) {
    SetupFont(canvas.Font, name, size, color, bold, italic);
}

// A line one step long, whose end pixel is left out, marks just p with a pen of width 1. It uses
// the current pen and leaves the position at p.X + 1.
void DrawPixel(TCanvas& canvas, TPoint p) { Line(canvas, p.X, p.Y, p.X + 1, p.Y); }

void DrawLine(TCanvas& canvas, TPoint p1, TPoint p2) { Line(canvas, p1.X, p1.Y, p2.X, p2.Y); }

void DrawStyledLine(TCanvas& canvas, TColor color, TPenStyle style, TPoint p1, TPoint p2, int width, TPenMode mode) {
    SetupCanvasPen(canvas, color, width, style, mode);
    // Changes the brush style alone; brush colour and pattern stay, and the new style outlasts the
    // call.
    canvas.Brush.Style = style == psSolid ? bsSolid : bsClear;
    DrawLine(canvas, p1, p2);
}

void FillRectColor(TCanvas& canvas, const TRect& r, TColor color) {
    SetupCanvasBrush(canvas, color, bsSolid);
    canvas.FillRect(r);
}

void DrawRectOutline(TCanvas& canvas, const TRect& r, TColor color, TPenStyle style, int width) {
    // Passing the brush's own colour back keeps it while the style turns clear, so the rectangle
    // gets an edge and no fill. A pattern bitmap is dropped on the way.
    SetupCanvasBrush(canvas, canvas.Brush.Color, bsClear);
    SetupCanvasPen(canvas, color, width, style, pmCopy);
    canvas.Rectangle(r);
}

void DrawFilledRect(TCanvas& canvas, const TRect& r, TColor penColor, TPenStyle penStyle, int penWidth,
                    TBrushStyle brushStyle, TColor brushColor) {
    SetupCanvasBrush(canvas, brushColor, brushStyle);
    SetupCanvasPen(canvas, penColor, penWidth, penStyle, pmCopy);
    canvas.Rectangle(r);
}

void DrawInvertedDotRect(TCanvas& canvas, TColor color, const TRect& r) {
    // The pen remains in the not mode afterwards, so the next drawing inverts too unless it sets a
    // mode first.
    SetupCanvasPen(canvas, color, 1, psDot, pmNot);
    SetupCanvasBrush(canvas, canvas.Brush.Color, bsClear);
    canvas.Rectangle(r);
}

void DrawDotRect(TCanvas& canvas, TColor color, const TRect& r) {
    SetupCanvasPen(canvas, color, 1, psDot, pmCopy);
    SetupCanvasBrush(canvas, canvas.Brush.Color, bsClear);
    canvas.Rectangle(r);
}

void DrawGradientRect(int kind, TCanvas& canvas, const TRect& r, TColor color1, TColor color2) {
    if (kind == 2 || kind == 3) {
        const int height = r.Bottom - r.Top;
        // Also keeps the division below from meeting a zero height.
        if (height <= 0) return;
        const TColor start = kind == 2 ? color2 : color1, end = kind == 2 ? color1 : color2;
        // The last row is included so that the factor reaches 1 and the end colour appears in
        // full: a height of 4 gives factors 0, 0.25, 0.5, 0.75 and 1 over five rows, the fifth at
        // r.Bottom.
        for (int y = r.Top; y <= r.Bottom; ++y) {
            ThinPen(canvas, Blend(start, end, double(y - r.Top) / height));
            Line(canvas, r.Left, y, r.Right, y);
        }
        return;
    }
    const int width = r.Right - r.Left;
    if (width <= 0) return;
    const TColor start = kind == 1 ? color2 : color1, end = kind == 1 ? color1 : color2;
    for (int x = r.Left; x <= r.Right; ++x) {
        ThinPen(canvas, Blend(start, end, double(x - r.Left) / width));
        Line(canvas, x, r.Top, x, r.Bottom);
    }
}

void DrawEllipseShape(TCanvas& canvas, const TRect& r, TColor fillColor, bool outline, TBrushStyle brushStyle,
                      TColor outlineColor) {
    Shape(canvas, fillColor, outline, brushStyle, outlineColor);
    canvas.Ellipse(r);
}

void DrawTriangleShape(TCanvas& canvas, const TRect& r, TColor fillColor, bool outline, TBrushStyle brushStyle,
                       TColor outlineColor) {
    Shape(canvas, fillColor, outline, brushStyle, outlineColor);
    canvas.Polygon({{r.Left, r.Bottom}, {r.Left + Half(r.Right - r.Left), r.Top}, {r.Right, r.Bottom}});
}

void DrawDiamondShape(TCanvas& canvas, const TRect& r, TColor fillColor, bool outline, TBrushStyle brushStyle,
                      TColor outlineColor) {
    Shape(canvas, fillColor, outline, brushStyle, outlineColor);
    // One centre serves both axes, so opposite corners line up exactly even when the width or
    // height is odd.
    const TPoint c = Center(r);
    canvas.Polygon({{r.Left, c.Y}, {c.X, r.Top}, {r.Right, c.Y}, {c.X, r.Bottom}});
}

void DrawArrowTriangle(TCanvas& canvas, const TRect& r, int direction, bool filled, TColor fillColor,
                       TColor penColor) {
    // The tip sits midway along the side pointed to; a and b are the corners of the opposite side.
    // An unknown direction returns before pen or brush is changed.
    TPoint tip, a, b;
    switch (direction) {
    case 0: tip = {r.Left, CenterY(r)}, a = {r.Right, r.Top}, b = {r.Right, r.Bottom}; break;
    case 1: tip = {r.Right, CenterY(r)}, a = {r.Left, r.Top}, b = {r.Left, r.Bottom}; break;
    case 2: tip = {CenterX(r), r.Top}, a = {r.Left, r.Bottom}, b = {r.Right, r.Bottom}; break;
    case 3: tip = {CenterX(r), r.Bottom}, a = {r.Left, r.Top}, b = {r.Right, r.Top}; break;
    default: return;
    }
    ThinPen(canvas, penColor);
    if (filled) {
        SetupCanvasBrush(canvas, fillColor, bsSolid);
        canvas.Polygon({tip, a, b});
    } else {
        // A polyline does not close itself, hence the tip again at the end. The brush isn't
        // touched on this path.
        canvas.Polyline({tip, a, b, tip});
    }
}

void DrawCenteredArrow(TCanvas& canvas, const TRect& r, int direction, bool filled, TColor color, int margin,
                       int maximum) {
    if (direction < 0 || direction > 3) return;
    // g is half the arrow's base and also its depth. A 16 x 16 rectangle at the origin with margin
    // 4 gives g = 6, so an arrow pointing down gets the box (2, 5, 14, 11). The margin is taken
    // off once, for both sides together, and maximum limits g, not the full base.
    int g = Half(std::min(r.Right - r.Left, r.Bottom - r.Top) - margin);
    if (g <= 0) return;
    g = std::min(g, maximum);
    const TPoint c = Center(r);
    const int h = -Half(g);
    TRect box;
    if (direction >= 2) {
        box = TRect{c.X - g, c.Y + h, c.X + g, c.Y + h + g};
        // Up and left arrows have their tip on the top or left edge; moving that edge out by one
        // makes them a pixel deeper than their box of g.
        if (direction == 2) --box.Top;
    } else {
        box = TRect{c.X + h, c.Y - g, c.X + h + g, c.Y + g};
        if (direction == 0) --box.Left;
    }
    DrawArrowTriangle(canvas, box, direction, filled, color, color);
}

void DrawBevelFrame(TCanvas& canvas, const TRect& r, bool raised, bool doubleEdge) {
    ThinPen(canvas, raised ? clBtnHighlight : clBtnShadow);
    // Left side upward, then the top rightward, stopping short of the top right corner, which
    // falls to the second pen.
    canvas.MoveTo(r.Left, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Top);
    canvas.LineTo(r.Right - 1, r.Top);
    // Carries on from the pen position the top edge ended at. The run to r.Left - 1 is needed to
    // reach the bottom left pixel, which changes from the first colour to the second. A sunken
    // frame ignores doubleEdge.
    ThinPen(canvas, !raised ? clBtnHighlight : doubleEdge ? clBtnText : clBtnShadow);
    canvas.LineTo(r.Right - 1, r.Bottom - 1);
    canvas.LineTo(r.Left - 1, r.Bottom - 1);
    // The inner shadow lies one pixel inside the right and bottom edges and ends at r.Left + 1,
    // leaving the left edge's highlight whole.
    if (raised && doubleEdge) {
        ThinPen(canvas, clBtnShadow);
        canvas.MoveTo(r.Right - 2, r.Top + 1);
        canvas.LineTo(r.Right - 2, r.Bottom - 2);
        canvas.LineTo(r.Left, r.Bottom - 2);
    }
}

void DrawBevelRect(TCanvas& canvas, const TRect& r, TColor color, bool raised, bool blend, bool doubleEdge,
                   TBrushStyle brushStyle) {
    if (blend) {
        SetupCanvasBrush(canvas, color, brushStyle);
        canvas.Pen.Color = color;
        const TPenMode previous = canvas.Pen.Mode;
        canvas.Pen.Mode = pmMerge;
        // A polygon rather than FillRect, because FillRect always copies and would ignore the
        // merge mode. Its edge uses the width and style the pen already had. The brush style
        // counts on this path only; the other fills solid.
        canvas.Polygon({{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}});
        canvas.Pen.Mode = previous;
    } else {
        FillRectColor(canvas, r, color);
    }
    DrawBevelFrame(canvas, r, raised, doubleEdge);
}

void DrawFilledBevelRect(TCanvas& canvas, const TRect& r, TColor color, bool raised, bool doubleEdge) {
    FillRectColor(canvas, r, color);
    // Has to follow the fill, which covers the edge pixels too.
    DrawBevelFrame(canvas, r, raised, doubleEdge);
}

void DrawSliderThumb(TCanvas& canvas, const TRect& r, TColor color, bool pointingDown) {
    // d is half the width, so the pointed end slopes at about 45 degrees. For a width of 9 at left
    // 0 and bottom 20, c and d are 4: the highlight runs from (4, 19) to (0, 15) and the shadow
    // from (8, 15) toward (3, 20), its last pixel being the tip (4, 19).
    const int c = CenterX(r), d = Half(r.Right - r.Left);
    const int l = r.Left, t = r.Top, rt = r.Right, b = r.Bottom;
    if (pointingDown) {
        ThinPen(canvas, clBtnHighlight);
        canvas.MoveTo(c, b - 1);
        canvas.LineTo(l, b - d - 1);
        canvas.LineTo(l, t);
        canvas.LineTo(rt - 1, t);
        ThinPen(canvas, clBtnShadow);
        canvas.MoveTo(rt - 1, t);
        canvas.LineTo(rt - 1, b - d - 1);
        canvas.LineTo(c - 1, b);
        ThinPen(canvas, color);
        SetupCanvasBrush(canvas, color, bsSolid);
        canvas.Rectangle(l + 1, t + 1, rt - 1, b - d);
        // Fills the point row by row between the slopes, each row a pixel narrower at both ends.
        // In the example above, e = 1 fills x 2 to 6 at y 16, and e = 3 fills only x 4 at y 18.
        for (int e = 1; e <= d - 1; ++e) Line(canvas, l + 1 + e, b + e - d - 1, rt - e - 1, b + e - d - 1);
    } else {
        // The mirror image, set one pixel lower: it covers rows t + 1 to b, where the other covers
        // t to b - 1. The shadow comes first here, so the tip ends up highlighted.
        ThinPen(canvas, clBtnShadow);
        canvas.MoveTo(l + 1, b);
        canvas.LineTo(rt - 1, b);
        canvas.LineTo(rt - 1, t + d + 1);
        canvas.LineTo(c - 1, t);
        ThinPen(canvas, clBtnHighlight);
        canvas.MoveTo(c, t + 1);
        canvas.LineTo(l, t + d + 1);
        canvas.LineTo(l, b + 1);
        ThinPen(canvas, color);
        SetupCanvasBrush(canvas, color, bsSolid);
        canvas.Rectangle(l + 1, t + d + 1, rt - 1, b);
        for (int e = 1; e <= d - 1; ++e) Line(canvas, l + 1 + e, t + d - e + 1, rt - e - 1, t + d - e + 1);
    }
}

void DrawRadioButton(TCanvas& canvas, const TRect& r, bool selected, TColor color) {
    ThinPen(canvas, clBtnShadow);
    SetupCanvasBrush(canvas, color, bsSolid);
    canvas.Ellipse(r);
    ThinPen(canvas, clWindow);
    // Counter-clockwise from the lower left to the upper right, this recolours the lower right
    // half of the ring and leaves the upper left in shadow. It must follow the ellipse, which
    // would paint over it.
    canvas.Arc(r.Left, r.Top, r.Right, r.Bottom, r.Left, r.Bottom, r.Right - 1, r.Top);
    if (selected) {
        ThinPen(canvas, clWindowText);
        SetupCanvasBrush(canvas, clWindowText, bsSolid);
        canvas.Ellipse(r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3);
    }
}

void DrawCheckBox(TCanvas& canvas, const TRect& r, bool selected, bool tickStyle, TColor markColor,
                  TColor fillColor) {
    DrawBevelRect(canvas, r, fillColor, false, false, false, bsSolid);
    if (!selected) return;
    const TPoint c = Center(r);
    if (tickStyle) {
        // The tick picks its own contrast to the box colour; markColor serves only the other
        // style.
        ThinPen(canvas, fillColor == clWindow ? clWindowText : ContrastText(fillColor, 120));
        // Three copies, each a row lower, thicken the tick. With centre (6, 6) the first runs (3,
        // 5), (5, 7), (10, 2) and the third (3, 7), (5, 9), (10, 4).
        for (int i = 1; i <= 3; ++i)
            canvas.Polyline({{c.X - 3, c.Y + i - 2}, {c.X - 1, c.Y + i}, {c.X + 4, c.Y + i - 5}});
    } else {
        ThinPen(canvas, markColor);
        // The mark is seven columns of three pixels each: three stepping down, then four stepping
        // up. With centre (6, 6), columns 2 to 4 start at rows 4, 5, 6 and columns 5 to 8 at rows
        // 5, 4, 3, 2.
        for (int i = 1; i <= 3; ++i) Line(canvas, c.X + i - 5, c.Y + i - 3, c.X + i - 5, c.Y + i);
        for (int i = 1; i <= 4; ++i) Line(canvas, c.X + i - 2, c.Y - i + 2, c.X + i - 2, c.Y - i - 1);
    }
}

} // namespace platform
