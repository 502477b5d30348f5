/*
 * Draws ports over an overview picture and turns mouse positions back into ports. World
 * coordinates have y growing upwards, pixels have it growing downwards, and Fit sets the ViewScale
 * and ViewRect that both conversions share. Drawing goes from world to pixel, while hovering and
 * clicking go from pixel to world and then to the nearest port. Until Fit has succeeded once the
 * scale is negative, and neither marks nor mouse lookups are done.
 */
#include "places/tides/B8GuiTideViewMap.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "places/tides/QCMoonTidePanel.h"
#include "places/tides/QCMoonTides.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/core/Files.h"

// The caller's extent is written only on success. A blank line fails because stoll throws,
// trailing characters fail because stoll stops short of the line's length, and a fifth number
// fails on the count.
bool ReadOverviewExtent(const std::string& fileName, TRect& extent)
{
    std::ifstream in(platform::NativePath(fileName));
    if (!in) return false;
    std::vector<int32_t> values;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t used = 0;
        long long v = 0;
        try {
            v = std::stoll(line, &used);
        } catch (...) {
            return false;
        }
        if (used != line.size() || v < INT32_MIN || v > INT32_MAX || values.size() == 4) return false;
        values.push_back(static_cast<int32_t>(v));
    }
    if (values.size() != 4) return false;
    // The file gives top before left, while TRect takes left first, hence the swapped indexes.
    extent = TRect{values[1], values[0], values[3], values[2]}; // top, left, bottom, right
    return true;
}

TB8GuiTideViewMap::TB8GuiTideViewMap(QWidget* parent) : TQPaintPanel(parent) {}

TB8GuiTideViewMap::~TB8GuiTideViewMap() = default;

// Y is measured down from the top edge. With ViewRect.Left 1000, Top 5000 and a scale of 0.5,
// world (1250, 4800) becomes pixel (125, 100).
TPoint TB8GuiTideViewMap::WorldToPixel(TPoint p) const
{
    return {static_cast<int32_t>(std::trunc((p.X - ViewRect.Left) * ViewScale)),
            static_cast<int32_t>(std::trunc((ViewRect.Top - p.Y) * ViewScale))};
}

// The inverse of WorldToPixel, up to truncation: with the same numbers, pixel (125, 100) gives
// world (1250, 4800). It divides by ViewScale, so callers must make sure that it is positive.
TPoint TB8GuiTideViewMap::PixelToWorld(TPoint p) const
{
    return {static_cast<int32_t>(std::trunc(p.X / ViewScale + ViewRect.Left)),
            static_cast<int32_t>(std::trunc(ViewRect.Top - p.Y / ViewScale))};
}

void TB8GuiTideViewMap::SetBackgroundColor(TColor color)
{
    if (color == Background) return;
    Background = color;
    Invalidate();
}

void TB8GuiTideViewMap::SetViewRect(const TRect& rect)
{
    // FullExtent already starts as kFullExtent, so the scale is tested too; otherwise a first call
    // with that extent would return without fitting.
    if (rect == FullExtent && ViewScale > 0) return;
    FullExtent = rect;
    Fit();
    Invalidate();
}

void TB8GuiTideViewMap::SetPortRoot(TQC* root)
{
    PortRoot = root;
    Invalidate();
}

bool TB8GuiTideViewMap::HasOverview() const { return Overview && !Overview->Empty(); }

// The old picture is dropped first, so a failed load leaves no picture rather than an outdated
// one. The extent's name swaps the ending: "BrakonTVOV.bmp" is read with "BrakonTVOV.bpr".
void TB8GuiTideViewMap::LoadOverview(const std::string& fileName)
{
    Overview.reset();
    ScaledOverview.reset();
    OverviewExtent = TRect{};
    const size_t dot = fileName.find_last_of('.');
    TRect extent;
    if (!std::ifstream(platform::NativePath(fileName)) ||
        !ReadOverviewExtent(fileName.substr(0, dot) + ".bpr", extent))
        return;
    auto bitmap = std::make_unique<platform::TBitmap32>();
    if (!platform::LoadBitmapFile(*bitmap, fileName)) return;
    OverviewExtent = extent;
    if (bitmap->Empty()) {
        Background = 0x800000;
        return;
    }
    // The top left pixel replaces any colour set before, so the area around the picture matches
    // its corner.
    Background = bitmap->PixelColor(0, 0);
    Overview = std::move(bitmap);
    Invalidate();
}

// The scaled picture depends on the scale, so it is dropped even when the size or extent is not
// usable and the old scale stays.
void TB8GuiTideViewMap::Fit()
{
    // The extent whole and centred, at the scale of its tighter side.
    ScaledOverview.reset();
    const double w = static_cast<double>(FullExtent.Right) - FullExtent.Left;
    const double h = static_cast<double>(FullExtent.Top) - FullExtent.Bottom;
    if (Width() <= 0 || Height() <= 0 || w <= 0 || h <= 0) return;
    // For an extent 1000 wide and 2000 high in a panel of 100 by 100, the scale is the smaller of
    // 0.1 and 0.05. The view then spans 2000 both ways, and a left edge at 0 moves to -500 to
    // centre the extent.
    ViewScale = std::min(Width() / w, Height() / h);
    const double viewW = Width() / ViewScale, viewH = Height() / ViewScale;
    const double cx = FullExtent.Left + w / 2, cy = FullExtent.Bottom + h / 2;
    ViewRect = TRect{static_cast<int32_t>(std::lround(cx - viewW / 2)), static_cast<int32_t>(std::lround(cy + viewH / 2)),
                     static_cast<int32_t>(std::lround(cx + viewW / 2)), static_cast<int32_t>(std::lround(cy - viewH / 2))};
}

void TB8GuiTideViewMap::Resize()
{
    TQPaintPanel::Resize();
    Fit();
}

// Later steps paint over earlier ones: background, picture, port marks, the calendar's port and
// last the frame. Without a valid scale only the background and the frame are drawn.
void TB8GuiTideViewMap::DrawFrame(platform::TBitmap32& bitmap, const TRect& rect)
{
    platform::TCanvas& c = bitmap.Canvas();
    platform::FillRectColor(c, TRect{0, 0, Width(), Height()}, Background);
    if (ViewScale > 0) {
        if (HasOverview()) {
            const TPoint a = WorldToPixel({OverviewExtent.Left, OverviewExtent.Top});
            const TPoint b = WorldToPixel({OverviewExtent.Right, OverviewExtent.Bottom});
            // Smooth scaling is done once and kept until Fit or LoadOverview drops the result. An
            // extent that shrinks to no width or height gets no picture.
            if (!ScaledOverview && b.X > a.X && b.Y > a.Y) {
                ScaledOverview = std::make_unique<platform::TBitmap32>(b.X - a.X, b.Y - a.Y);
                QPainter p(&ScaledOverview->Image());
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRect(0, 0, b.X - a.X, b.Y - a.Y), Overview->Image());
            }
            if (ScaledOverview) {
                QPainter p(&bitmap.Image());
                p.drawImage(QPoint(a.X, a.Y), ScaledOverview->Image());
            }
        }
        // Port positions times ten give world units. A half of 3 yields a rectangle from 3 before
        // the point to 4 after it, 7 across with the point in the middle.
        const auto mark = [&](TQCAbsPort* port, int half, TColor fill) {
            const TPoint px = WorldToPixel({static_cast<int32_t>(std::lround(port->GetValue(TQCAbsPort::piEasting) * 10)),
                                            static_cast<int32_t>(std::lround(port->GetValue(TQCAbsPort::piNorthing) * 10))});
            platform::DrawFilledRect(c, TRect{px.X - half, px.Y - half, px.X + half + 1, px.Y + half + 1}, clBlack,
                                     platform::psSolid, 1, platform::bsSolid, fill);
        };
        // The two casts are tested independently, so a port that is also a container is marked and
        // its children are visited as well. It is a std::function because the lambda calls itself.
        const std::function<void(TQCItem*)> walk = [&](TQCItem* item) {
            if (auto* port = dynamic_cast<TQCAbsPort*>(item))
                mark(port, dynamic_cast<TQCStandardPort*>(port) ? 3 : 2,
                     dynamic_cast<TQCStandardPort*>(port) ? RGBColor(0, 255, 0) : RGBColor(255, 255, 0));
            if (auto* container = dynamic_cast<TQC*>(item))
                for (int i = 0; i < container->GetChildCount(); ++i) walk(container->GetChild(i));
        };
        if (PortRoot) walk(PortRoot);
        // Drawn after the walk and larger, so the red mark covers the port's ordinary one.
        if (Panel && Panel->Port()) mark(Panel->Port(), 4, RGBColor(255, 0, 0));
    }
    platform::DrawBevelFrame(c, TRect{0, 0, Width(), Height()}, true, false);
}

// Also returns null when there is no calendar, which is why MouseMove and MouseUp use Panel
// without a check of their own.
TQCAbsPort* TB8GuiTideViewMap::PortAt(int x, int y) const
{
    if (!PortRoot || !Panel || ViewScale <= 0) return nullptr;
    return FindNearestPort(PortRoot, PixelToWorld({x, y}));
}

void TB8GuiTideViewMap::MouseMove(platform::TShiftState shift, int x, int y)
{
    TQPaintPanel::MouseMove(shift, x, y);
    if (TQCAbsPort* port = PortAt(x, y)) Panel->ShowMessage("Click to view tides for " + port->GetDisplayName());
}

void TB8GuiTideViewMap::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    TQPaintPanel::MouseUp(button, shift, x, y);
    // The button is not looked at, so releasing any of them selects the port.
    if (TQCAbsPort* port = PortAt(x, y)) Panel->SetPort(port);
}

void TB8GuiTideViewMap::MouseLeave()
{
    TQPaintPanel::MouseLeave();
    // PortAt is not involved here, so Panel needs its own null check before the message is
    // emptied.
    if (Panel) Panel->ShowMessage("");
}
