#pragma once
// A canvas in the manner of the old platform's device context: a current
// pen, brush and font, and a pen position. A line drawn to a point leaves
// that point's pixel out; rectangles and ellipses exclude their right and
// bottom edges. The pen mode is the raster mode of pen and brush drawing
// (copy, not, merge pen); FillRect always copies.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace platform {

class TBitmap32;

// The platform's values: solid 0 ... clear 5.
enum TPenStyle : int { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4, psClear = 5 };
// Numbered as the platform numbers them; copy, not and merge pen are drawn.
enum TPenMode : int { pmBlack = 0, pmWhite = 1, pmNop = 2, pmNot = 3, pmCopy = 4, pmMerge = 10 };
// Hatches are 8 x 8 patterns anchored at the bitmap's pixel (0, 0): their
// lines take the brush colour, the gaps leave what is there.
enum TBrushStyle : int {
    bsSolid = 0,
    bsClear = 1,
    bsHorizontal = 2,
    bsVertical = 3,
    bsFDiagonal = 4, // down to the right
    bsBDiagonal = 5, // up to the right
    bsCross = 6,
    bsDiagCross = 7,
};

// Whether a hatch of the style covers pixel (x, y); solid covers all, clear none.
bool BrushStyleCovers(TBrushStyle style, int x, int y);

// System colours (the classic desktop scheme).
inline constexpr TColor clBtnFace = RGBColor(240, 240, 240);
inline constexpr TColor clBtnHighlight = RGBColor(255, 255, 255);
inline constexpr TColor clBtnShadow = RGBColor(160, 160, 160);
inline constexpr TColor clBtnText = RGBColor(0, 0, 0);
inline constexpr TColor clWindow = RGBColor(255, 255, 255);
inline constexpr TColor clWindowText = RGBColor(0, 0, 0);

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    // A pattern brush: tiled from the bitmap's origin; wins over Color.
    const TBitmap32* Bitmap = nullptr;
};

struct TFont {
    std::string Name = "Arial";
    int Size = 8; // points
    TColor Color = clBlack;
    bool Bold = false;
    bool Italic = false;
};

class TCanvas {
public:
    explicit TCanvas(TBitmap32& target);

    TPen Pen;
    TBrush Brush;
    TFont Font;
    // The dots per inch the font's points are drawn at: the screen's nominal
    // 96, or a print render's resolution so that labels keep their size on paper.
    int PixelsPerInch = 96;

    TPoint PenPos() const { return pos_; }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<TPoint>& points);
    void Polygon(const std::vector<TPoint>& points);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const TRect& r);
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    // Counter-clockwise (as seen) from the radial through (x3, y3) to the one through (x4, y4).
    void Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    TBitmap32& Target() { return target_; }

private:
    TBitmap32& target_;
    TPoint pos_{};
    int dashPhase_ = 0; // a styled line's pattern runs on across joined segments
};

} // namespace platform
