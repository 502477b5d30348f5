/*
 * Tests a click on a recorded text by drawing the text again and reading the pixels back. The
 * extent's top-left corner becomes 0,0 of the scratch bitmap, and the text's anchor and the point
 * are shifted alike. An empty extent, or a scratch bitmap that cannot grow, is a miss.
 */
#include "display/render/QRecordedText.h"

#include <algorithm>
#include <memory>

#include "display/render/QRenderRecorder.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

bool RecordedTextHit(platform::TBitmap32& scratch, uint8_t kind, const TQRecordedText& text, const TRect& extent,
                     TPoint p)
{
    using namespace platform;
    const int64_t w = int64_t(extent.Right) - extent.Left, h = int64_t(extent.Bottom) - extent.Top;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
    if (scratch.Width() < w || scratch.Height() < h)
        scratch.SetSize(std::max<int>(scratch.Width(), int(w)), std::max<int>(scratch.Height(), int(h)));
    if (scratch.Width() < w || scratch.Height() < h) return false; // no memory for it
    TCanvas& canvas = scratch.Canvas();
    // Wipes only the w by h part that the test reads; leftovers of an earlier text there would
    // count as hits.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) scratch.SetPixel(x, y, 0xFF000000u);

    TLogFont record;
    record.SetFace(text.FontName);
    record.Height = text.FontHeight;
    record.Weight = (text.Style & 2) ? 700 : 400;
    record.Italic = (text.Style & 4) ? 1 : 0;
    // Escapement is in tenths of a degree: an Angle of 450 becomes 90, then 900.
    if (kind == rkTextCanvas || kind == rkTextStretched)
        record.Escapement = (text.Angle % 360) * 10;
    else if (kind == rkTextBitmapAA && (text.Style & 1))
        record.Quality = fqAntialiased;
    std::unique_ptr<TFontHandle, void (*)(TFontHandle*)> font(CreateFontHandle(record), &FreeFontHandle);
    if (!font) return true; // cannot draw it: the extent answers
    const TBrush savedBrush = canvas.Brush;
    const TColor savedColour = canvas.Font.Color;
    canvas.Brush.Style = bsClear;
    canvas.Font.Color = clWhite;
    CanvasTextOutWith(canvas, font.get(), text.X - extent.Left, text.Y - extent.Top, text.Text);
    canvas.Brush = savedBrush;
    canvas.Font.Color = savedColour;

    // Only the pixels just drawn count: the scratch bitmap may be larger and
    // hold an older text beyond them.
    const int cx = p.X - extent.Left, cy = p.Y - extent.Top;
    // Any colour but black counts, so the grey edges of anti-aliased glyphs hit too; the mask
    // drops the alpha, which the fill set to 0xFF.
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
            if (x >= 0 && y >= 0 && x < w && y < h && (scratch.Pixel(x, y) & 0x00FFFFFFu) != 0) return true;
    return false;
}
