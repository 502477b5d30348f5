/*
 * Text is measured with the bitmap canvas's font, placed around an anchor, and then either written
 * straight to the canvas or blended in by coverage. Unrotated translucent text passes from the
 * stretched call to the blender, while other text goes through the canvas's rotated output. All
 * paths work on the bitmap's own canvas, so font and brush settings are shared state between
 * calls. The out rectangle is reset first and describes the unrotated text box, whatever the
 * angle.
 */
#include "display/painters/QPaintText32.h"

#include <algorithm>
#include <cstddef>

#include "display/render/QTextCache.h"
#include "foundation/base/QGeom.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Text.h"

using namespace platform;

namespace {
// An empty string counts as blank too, but a tab or any other control character counts as text.
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
}

void TQPaintText32::DrawTextPoint(TBitmap32& bitmap, const std::string& text, TRect& rect, int32_t angle,
                                  int32_t gap, int32_t alignment, TPoint anchor) {
    rect = kEmptyRect;
    if (Blank(text) || bitmap.Empty()) return;
    TCanvas& canvas = bitmap.Canvas();
    const int w = CanvasTextWidth(canvas, text), h = CanvasTextHeight(canvas, text);
    int left = anchor.X, top = anchor.Y;
    // Alignment 5 gives 5 % 3 = 2 and 5 / 3 = 1: left of the anchor, centred vertically. With
    // anchor (100, 50), text 40 x 10 and gap 3, left is 100 - 40 - 3 - 1 = 56 and top is 45.
    // Negative values skip the grid, as those above 8 do.
    if (alignment >= 0 && alignment <= 8) {
        switch (alignment % 3) {
        case 0: left = anchor.X + gap + 1; break;
        case 1: left = anchor.X - w / 2; break;
        default: left = anchor.X - w - gap - 1; break;
        }
        switch (alignment / 3) {
        case 0: top = anchor.Y + gap + 1; break;
        case 1: top = anchor.Y - h / 2; break;
        default: top = anchor.Y - h - gap - 1; break;
        }
    }
    rect = TRect{left, top, left + w, top + h};
    // The clear brush keeps the text from painting a background box; the old style is put back
    // because the canvas outlives this call.
    const TBrushStyle saved = canvas.Brush.Style;
    canvas.Brush.Style = bsClear;
    TextOutRotated(canvas, left, top, false, angle, text);
    canvas.Brush.Style = saved;
}

void TQPaintText32::DrawStretchedText(TBitmap32& bitmap, const std::string& text, TRect& rect, uint8_t opacity,
                                      bool antiAlias, int32_t angle, int32_t size, TPoint anchor) {
    rect = kEmptyRect;
    if (size < MinSize || bitmap.Empty()) return;
    TCanvas& canvas = bitmap.Canvas();
    if (angle == 0 && opacity != 255) {
        canvas.Font.Size = size;
        // The mask drops the alpha that Color32 may deliver, so the opacity alone fills the top
        // byte: 128 gives 0x80RRGGBB.
        const uint32_t colour = (uint32_t(opacity) << 24) | (Color32(ColorToRGB(TextColor)) & 0xFFFFFFu);
        DrawBlendedText(bitmap, text, rect, nullptr, true, colour, anchor.Y, anchor.X,
                        TRect{0, 0, bitmap.Width() - 1, bitmap.Height() - 1});
        return;
    }
    // Brush style, font size and font colour are not restored here, so later users of this canvas
    // must set their own.
    canvas.Brush.Style = bsClear;
    canvas.Font.Size = size;
    canvas.Font.Color = ColorToRGB(TextColor);
    const int w = CanvasTextWidth(canvas, text), h = CanvasTextHeight(canvas, text);
    int left = anchor.X, top = anchor.Y;
    if (angle == 0) {
        left = anchor.X - w / 2;
        top = anchor.Y - h / 2;
    }
    rect = TRect{left, top, left + w, top + h};
    TextOutRotated(canvas, left, top, false, angle, text);
}

void TQPaintText32::DrawBlendedText(TBitmap32& bitmap, const std::string& text, TRect& rect, const TFont* font,
                                    bool centred, uint32_t color32, int32_t y, int32_t x, const TRect& clipRect) {
    rect = kEmptyRect;
    try {
        if (bitmap.Empty() || text.empty()) return;
        TCanvas& canvas = bitmap.Canvas();
        if (font) canvas.Font = *font;
        const int cx = CanvasTextWidth(canvas, text), cy = CanvasTextHeight(canvas, text);
        TRect tr{x, y, x + cx, y + cy};
        // Both edges move by the same halved size, which keeps odd widths intact: x = 100 and cx =
        // 41 give 80 to 121.
        if (centred) tr = TRect{tr.Left - cx / 2, tr.Top - cy / 2, tr.Right - cx / 2, tr.Bottom - cy / 2};
        const TRect out{std::max(tr.Left, clipRect.Left), std::max(tr.Top, clipRect.Top),
                        std::min(tr.Right, clipRect.Right), std::min(tr.Bottom, clipRect.Bottom)};
        if (out.Left >= out.Right || out.Top >= out.Bottom) return;
        rect = out;
        // Only the visible part gets a scratch bitmap. Black text on white turns darkness into
        // coverage, independent of the final colour.
        TBitmap32 temp(out.Right - out.Left, out.Bottom - out.Top);
        temp.Clear(0xFFFFFFFFu);
        TCanvas& tc = temp.Canvas();
        tc.Font = canvas.Font;
        // Without the same resolution the font's point size could give other pixel sizes than
        // those measured above.
        tc.PixelsPerInch = canvas.PixelsPerInch;
        tc.Font.Color = clBlack;
        tc.Brush.Style = bsClear;
        // The offset is negative when the clip cuts the left or top, so the right part of the text
        // lands in the scratch bitmap.
        CanvasTextOut(tc, tr.Left - out.Left, tr.Top - out.Top, text);
        const TColor32* const in = temp.ConstBits();
        TColor32* const bits = bitmap.Bits();
        const ptrdiff_t inStride = temp.Stride(), stride = bitmap.Stride();
        const int tw = temp.Width(), th = temp.Height(), bw = bitmap.Width(), bh = bitmap.Height();
        for (int py = 0; py < th; ++py) {
            const int ty = out.Top + py;
            // The clip rectangle may reach beyond the bitmap, so rows here and columns below are
            // checked again.
            if (ty < 0 || ty >= bh) continue;
            const TColor32* const inRow = in + py * inStride;
            TColor32* const row = bits + ty * stride;
            for (int px = 0; px < tw; ++px) {
                const TColor32 t = inRow[px];
                if ((t & 0xFFFFFFu) == 0xFFFFFFu) continue;
                // Averaging the three channels also reduces coloured subpixel fringes to one
                // coverage value. Black (0) gives 255; means of 248 and above are dropped as too
                // faint.
                const int m = (int((t >> 16) & 0xFF) + int((t >> 8) & 0xFF) + int(t & 0xFF)) / 3;
                const int tx = out.Left + px;
                if (m < 248 && tx >= 0 && tx < bw)
                    row[tx] = BlendPixel(color32, row[tx], static_cast<uint8_t>(255 - m));
            }
        }
    } catch (...) {
        // What was blended stays; a failure here must not end the pass.
    }
}
