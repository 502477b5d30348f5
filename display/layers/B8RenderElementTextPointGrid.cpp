/*
 * Draws the points of a gridded text file as square marks, with their texts beneath them once the
 * scale is large enough. Prepare opens the file; Render then asks the reader for the cells that
 * meet the view, walks the records of each cell and paints the points inside the view. Marks go
 * straight into the bitmap's pixels, texts through the canvas. The setters limit their values and
 * notify, and a new source file also resets the element, which closes the reader until Prepare
 * runs again.
 */
#include "display/layers/B8RenderElementTextPointGrid.h"

#include <algorithm>
#include <cmath>

#include <QImage>

#include "foundation/base/QMath.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Text.h"

QC_DEFINE_CLASS(TB8RenderElementTextPointGrid, {
    .Name = "TB8RenderElementTextPointGrid",
    .Parent = &TB8RenderElementVectorLayer::StaticClass,
    .Code = 21274,
    .Caption = "Marks Render Layer",
    .ImageIndex = 83,
    .Properties =
        {
            {"SRCF", "Source File", ptString, pstFileName},
            {"IPMD", "Is Protected Marks Data", ptBoolean, pstYesNo},
            {"MIMS", "Minimum Mark Size", ptNumber, pstInt16},
            {"MAMS", "Maximum Mark Size", ptNumber, pstInt16},
            {"WMSD", "Mark Size (dm)", ptNumber, pstInt16},
            {"TXTSS", "Text Show Scale", ptNumber, pstSingle},
        },
})

namespace {

using platform::TColor32;

// The mask clears the top byte before the new alpha goes in; otherwise the two alphas would be
// mixed bit by bit.
TColor32 WithAlpha(TColor color, uint8_t alpha)
{
    return (TColor32(alpha) << 24) | (platform::Color32(platform::ColorToRGB(color)) & 0xFFFFFFu);
}

// Fills a pixel rectangle (right and bottom exclusive) with a colour whose
// alpha blends it over what is there, row by row inside the bitmap.
void FillBlended(QImage& image, int left, int top, int right, int bottom, TColor32 colour)
{
    // Marks near the border may reach outside the image, and writing there would touch foreign
    // memory. A span from -2 to 3 is cut to the pixels 0, 1 and 2.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width());
    bottom = std::min(bottom, image.height());
    if (left >= right || top >= bottom)
        return;
    const uint8_t alpha = uint8_t(colour >> 24);
    if (alpha == 0)
        return;
    for (int y = top; y < bottom; ++y) {
        // The row address is fetched for each line, so padding at the end of rows needs no care.
        auto* row = reinterpret_cast<TColor32*>(image.scanLine(y));
        if (alpha == 255)
            std::fill(row + left, row + right, colour);
        else
            for (int x = left; x < right; ++x)
                row[x] = platform::BlendPixel(colour, row[x]);
    }
}

// The side strips leave out the top and bottom rows, so that no corner is blended twice and comes
// out stronger with a translucent colour. A square of 3 gets 3 + 3 + 1 + 1 = 8 pixels and keeps
// its centre.
void FrameBlended(QImage& image, int left, int top, int right, int bottom, TColor32 colour)
{
    FillBlended(image, left, top, right, top + 1, colour);
    FillBlended(image, left, bottom - 1, right, bottom, colour);
    FillBlended(image, left, top + 1, left + 1, bottom - 1, colour);
    FillBlended(image, right - 1, top + 1, right, bottom - 1, colour);
}

// Limits the value before narrowing it. Cast first, 70000 would wrap to 4464 and could pass for a
// real size.
int16_t ClampedInt16(int64_t v, int64_t lo, int64_t hi) { return static_cast<int16_t>(std::clamp(v, lo, hi)); }

} // namespace

TB8RenderElementTextPointGrid::TB8RenderElementTextPointGrid(TQC* parent, int32_t id, const std::string& name)
    : TB8RenderElementVectorLayer(parent, id, name)
{
    ShowScale = 1.0f;
}

TB8RenderElementTextPointGrid::~TB8RenderElementTextPointGrid() = default;

bool TB8RenderElementTextPointGrid::Prepare()
{
    // An empty name is not searched for. When the search finds nothing, the name is opened as
    // given.
    const std::string path = SourceFile.empty() ? std::string() : TQControlerIO::Instance()->FindDCDBFile(SourceFile);
    Reader.Open(path.empty() ? SourceFile : path, LastError);
    // The base class is prepared even if the file could not be opened; the error text is only
    // looked at afterwards.
    const bool inherited = TB8RenderElementVectorLayer::Prepare();
    return inherited && LastError.empty();
}

void TB8RenderElementTextPointGrid::Reset()
{
    Reader.Close();
    TB8RenderElementVectorLayer::Reset();
}

// Returns true when at least one point lay inside the view, false when there was nothing to draw
// or nowhere to draw it.
bool TB8RenderElementTextPointGrid::Render(TQMOPaintStruc& ps)
{
    TRect range;
    if (!Reader.GetCellRange(ps.WorldRect, range, ps.FullPass != 0))
        return false;
    // The mark has a size on the ground, so it grows with the scale: 50 at a scale of 0.1 gives 5
    // pixels. The minimum is applied last and wins if the limits cross: with a minimum of 10 and a
    // maximum of 5 the mark has 10 pixels.
    int64_t m = RoundHalfEven(static_cast<long double>(MarkSize) * ps.Scale);
    m = std::min<int64_t>(m, MaxMarkSize);
    m = std::max<int64_t>(m, MinMarkSize);
    // A minimum of 0 lets marks vanish when zoomed out: size 10 at a scale of 0.04 rounds to 0,
    // and the texts go with the marks.
    if (m <= 0 || !ps.TargetBitmap)
        return false;
    const int size = static_cast<int>(m);
    QImage& image = ps.TargetBitmap->Image();
    const TColor32 markColour = WithAlpha(LineColor, Opacity);
    const TColor32 fillColour = WithAlpha(FillColor, Opacity);
    const TColor32 shadow = 0x3C000000u; // black at alpha 60
    // Below 3 pixels a frame would cover the whole square and leave no inside to fill.
    const bool oneColour = size < 3 || LineColor == FillColor;
    const bool labels = ps.Scale >= TextShowScale && ps.TargetCanvas;
    platform::TCanvas* canvas = ps.TargetCanvas;
    // The font is the same for all texts, so it is set once before the loops. The clear brush
    // keeps the text from painting a box behind itself.
    if (labels) {
        canvas->Font.Name = TextFont;
        canvas->Font.Size = TextSize;
        canvas->Font.Color = platform::ColorToRGB(TextColor);
        canvas->Brush.Style = platform::bsClear;
    }
    const uint8_t width = Reader.GetLengthWidth();
    const bool compact = Reader.GetCompact();
    bool drawn = false;
    // Both ends of the cell range are included, unlike the right and bottom edges of the pixel
    // rectangles below.
    for (int32_t row = range.Bottom; row <= range.Top; ++row)
        for (int32_t col = range.Left; col <= range.Right; ++col) {
            uint32_t count = 0, bytes = 0;
            const uint8_t* data = Reader.GetCellData(col, row, count, bytes);
            if (!data)
                continue;
            TQTextPointGridRecords records(data, bytes, count, width, compact, Reader.GetCellRect(col, row));
            TQTextGridPoint point;
            while (records.Next(point)) {
                // A cell at the edge of the view can reach beyond it, so its points are tested one
                // by one.
                if (!PointInWorldRect(ps.WorldRect, point.Position, true))
                    continue;
                const TPoint p = WorldToPixel(point.Position, ps.PixelRect, ps.WorldRect, ps.Scale);
                // The text is drawn before the point's own mark, so the mark stays on top where
                // they meet.
                if (labels && !point.Text.empty()) {
                    const std::string text(point.Text);
                    const int w = platform::CanvasTextWidth(*canvas, text);
                    // Centred on the point: a text 31 pixels wide at X 100 starts at 85.
                    platform::CanvasTextOut(*canvas, p.X - w / 2, p.Y + size / 2, text);
                }
                if (size < 2) {
                    FillBlended(image, p.X, p.Y, p.X + 1, p.Y + 1, markColour);
                } else {
                    // Odd sizes are centred exactly: 5 at X 100 covers 98 to 102. Even sizes sit
                    // half a pixel to the upper left: 4 covers 98 to 101.
                    const int left = p.X - size / 2, top = p.Y - size / 2;
                    // The shadow has to come before the mark, which then covers all but the strip
                    // shifted out by two pixels.
                    if (ShadowType == 3)
                        FillBlended(image, left + 2, top + 2, left + 2 + size, top + 2 + size, shadow);
                    if (oneColour) {
                        FillBlended(image, left, top, left + size, top + size, markColour);
                    } else {
                        // The fill also covers the border pixels, so a translucent frame blends
                        // with the fill colour there.
                        FillBlended(image, left, top, left + size, top + size, fillColour);
                        FrameBlended(image, left, top, left + size, top + size, markColour);
                    }
                }
                drawn = true;
            }
        }
    return drawn;
}

// ---- properties ------------------------------------------------------------------------

void TB8RenderElementTextPointGrid::SetSourceFile(const std::string& value)
{
    if (value == SourceFile)
        return;
    SourceFile = value;
    // The reader must let go of the old file before listeners hear of the change and perhaps draw
    // again.
    Reset();
    Changed();
}

void TB8RenderElementTextPointGrid::SetProtectedMarks(bool value)
{
    if (value == ProtectedMarks)
        return;
    ProtectedMarks = value;
    Changed();
}

void TB8RenderElementTextPointGrid::SetMinMarkSize(int64_t value)
{
    const bool differs = value != MinMarkSize;
    // Zero is allowed here, unlike for the other two sizes, and means no lower limit.
    MinMarkSize = ClampedInt16(value, 0, 10);
    if (differs)
        Changed();
}

void TB8RenderElementTextPointGrid::SetMaxMarkSize(int64_t value)
{
    const bool differs = value != MaxMarkSize;
    MaxMarkSize = ClampedInt16(value, 1, 100);
    if (differs)
        Changed();
}

void TB8RenderElementTextPointGrid::SetMarkSize(int64_t value)
{
    const bool differs = value != MarkSize;
    MarkSize = ClampedInt16(value, 1, 1000);
    if (differs)
        Changed();
}

void TB8RenderElementTextPointGrid::SetTextShowScale(double value)
{
    const bool differs = value != TextShowScale;
    // clamp would let a NaN through, and comparing the scale with it is false at every zoom, so no
    // text would ever show. Zero shows the texts at any scale instead.
    TextShowScale = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 9999999.0);
    if (differs)
        Changed();
}

bool TB8RenderElementTextPointGrid::GetPropertyBoolean(int index)
{
    if (index == piProtectedMarks)
        return ProtectedMarks;
    return TB8RenderElementVectorLayer::GetPropertyBoolean(index);
}

long double TB8RenderElementTextPointGrid::GetPropertyNumber(int index)
{
    switch (index) {
    case piProtectedMarks: return ProtectedMarks ? 1 : 0;
    case piMinMarkSize: return MinMarkSize;
    case piMaxMarkSize: return MaxMarkSize;
    case piMarkSize: return MarkSize;
    case piTextShowScale: return TextShowScale;
    default: return TB8RenderElementVectorLayer::GetPropertyNumber(index);
    }
}

std::string TB8RenderElementTextPointGrid::GetPropertyString(int index)
{
    if (index == piSourceFile)
        return SourceFile;
    if (index == piTextShowScale)
        return FloatToStrDigits(2, ffFixed, 15, TextShowScale);
    return TB8RenderElementVectorLayer::GetPropertyString(index);
}

void TB8RenderElementTextPointGrid::SetPropertyBoolean(int index, bool value)
{
    if (index == piProtectedMarks)
        return SetProtectedMarks(value);
    TB8RenderElementVectorLayer::SetPropertyBoolean(index, value);
}

void TB8RenderElementTextPointGrid::SetPropertyNumber(int index, long double value)
{
    // Limits the number before rounding, as a value beyond 64 bits has no valid integer form.
    // Infinity and NaN become 0, which the setters raise to their own minimum, for example 1 for
    // the mark size.
    auto rounded = [&] {
        return std::isfinite(static_cast<double>(value))
                   ? RoundHalfEven(std::clamp<long double>(value, -1e15L, 1e15L))
                   : int64_t(0);
    };
    switch (index) {
    case piProtectedMarks: return SetProtectedMarks(RoundHalfEven(value) != 0);
    case piMinMarkSize: return SetMinMarkSize(rounded());
    case piMaxMarkSize: return SetMaxMarkSize(rounded());
    case piMarkSize: return SetMarkSize(rounded());
    // Passed on without rounding, because a scale may be a fraction; the setter deals with NaN and
    // the limits.
    case piTextShowScale: return SetTextShowScale(static_cast<double>(value));
    default: return TB8RenderElementVectorLayer::SetPropertyNumber(index, value);
    }
}

void TB8RenderElementTextPointGrid::SetPropertyString(int index, const std::string& value)
{
    if (index == piSourceFile)
        return SetSourceFile(value);
    TB8RenderElementVectorLayer::SetPropertyString(index, value);
}
