#pragma once
// The shape painter: fills closed pixel polygons and draws point symbols and
// polypoint markers on a 32-bit bitmap, with an owned line painter for the
// outlines. The fill rule, decided once per call:
//   opacity 0: nothing; fill style 1 (clear): no fill; a texture: tiled from
//   pixel (0, 0) at the opacity; opaque solid or any hatch: the canvas brush's
//   pixels (hatches are always opaque); translucent solid: the even-odd
//   filler. Texture and translucent fills therefore reach half a pixel
//   further right than opaque ones (see FillPolygonEvenOdd).
#include <cstdint>
#include <vector>

#include "display/painters/QPaintLine32.h"
#include "platform/core/Types.h"
#include "platform/gfx/PatternFill32.h"

namespace platform {
class TBitmap32;
}

// Fills a pixel polygon by the even-odd rule, row by row: the edges cross
// each row's centre line (y + 0.5) at x values kept in 24.8 fixed point, and
// each pair of crossings (left, right) fills the pixels from left rounded to
// right less 1/256 rounded, both half-up: pixel x is filled when
// left < x + 0.5 and x - 0.5 < right, so a span reaches half a pixel further
// right than the pixel centres inside it. Spans of one row never overlap.
// With a span filler the spans go to it, else they are drawn in the colour
// (0xAARRGGBB; blended when its alpha is below 255). Clipped to the bitmap.
void FillPolygonEvenOdd(platform::TBitmap32& bitmap, const TPoint* points, int32_t count,
                        const platform::TPatternFiller32* spanFiller, uint32_t color);

// The outline of one point symbol of the size centred on (x, y): shape 1 a
// circle of 2 x size vertices (at most 48), 2 a triangle, 3 a diamond,
// any other a square; half-size size div 2.
void MakeSymbolPolygon(std::vector<TPoint>& poly, uint8_t shape, int32_t size, int32_t x, int32_t y);

class TQPaintShape32 {
public:
    TQPaintShape32();

    TColor FillColor = 0xFFFFFF;
    uint8_t FillStyle = 0; // 0 solid, 1 none, 2..7 hatches

    const platform::TBitmap32* GetTexture() const { return texture_; }
    void SetTexture(const platform::TBitmap32* texture);
    uint8_t GetOpacity() const { return opacity_; }
    void SetOpacity(uint8_t value);
    bool GetAntiAlias() const { return antiAlias_; }
    void SetAntiAlias(bool value);
    TColor GetLineColor() const { return line_.GetColor(); }
    void SetLineColor(TColor color) { line_.SetColor(color); }
    uint8_t GetLineStyle() const { return line_.Style; }
    void SetLineStyle(uint8_t style) { line_.Style = style; }
    int32_t GetLineWidth() const;
    void SetLineWidth(int32_t width) { line_.Width = width; }
    TQPaintLine32& Outline() { return line_; }

    void ResetLinePattern() { line_.ResetPatternPhase(); }

    bool DrawPolygon(const TPoint* points, int32_t count, platform::TBitmap32& bitmap);
    // The same for a polygon cut to the pixel rectangle Clip: the sides the
    // cut made along Clip's edges are filled up to but not outlined (a
    // shape across the wrap line or the view's edge shows no false side).
    bool DrawClippedPolygon(const TPoint* points, int32_t count, const TRect& clip, platform::TBitmap32& bitmap);
    // Shapes: 1 circle, 2 triangle, 3 diamond, others a square; size in pixels.
    bool DrawSymbols(const TPoint* points, int32_t count, uint8_t shape, int32_t size, platform::TBitmap32& bitmap);
    // Marker types: 1 diamond, 2 triangle, others a square; in the line colour.
    bool DrawMarkers(const TPoint* points, int32_t count, uint8_t markerType, platform::TBitmap32& bitmap);

private:
    TQPaintLine32 line_;
    const platform::TBitmap32* texture_ = nullptr;
    platform::TPatternFiller32 filler_;
    uint8_t opacity_ = 255;
    bool antiAlias_ = false;

    // The fill rule; true when it filled.
    bool Fill(const TPoint* points, int32_t count, platform::TBitmap32& bitmap);
};
