/*
 * Checks how a paint panel and its scrolling variant paint, size their hidden canvas, draw the
 * wheel marker and answer wheel steps. The tests call the protected mouse and wheel handlers
 * through a thin derived template, then read the result from callback counters, a grabbed image or
 * the scroll bar position. Each test builds its own panel, so no state passes between them.
 */
#include "display/view/QPaintPanel.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/QHiddenCanvas.h"
#include "platform/gfx/QScrollbar.h"

namespace {

using namespace platform;

// The protected notifications, as the window system delivers them.
template <class Base>
class Driven : public Base {
public:
    using Base::Base;
    void Press(int x, int y) { this->MouseDown(mbLeft, 0, x, y); }
    void Release(int x, int y) { this->MouseUp(mbLeft, 0, x, y); }
    bool WheelDown(TShiftState shift) { return this->DoMouseWheelDown(shift, {0, 0}); }
    bool WheelUp(TShiftState shift) { return this->DoMouseWheelUp(shift, {0, 0}); }
};

// Opaque, with three different colour bytes. Inverting the lower 24 bits gives 0xFFDFBF9F, far
// enough from the fill to tell the two apart in the marker test.
constexpr uint32_t kFill = 0xFF204060;

// What the panel shows on screen.
QImage Grab(TQPaintPanel& panel) { return panel.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(PaintPanel, HiddenPaintOnlyThroughAHiddenCanvas) {
    Driven<TQPaintPanel> panel;
    panel.SetSize(100, 80);
    int hidden = 0, painted = 0;
    panel.OnHiddenPaint = [&](TQPaintPanel*, TBitmap32&) { ++hidden; };
    panel.OnPaint = [&](TQPaintPanel*) { ++painted; };
    Grab(panel);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(painted, 1);
    // The first grab ran without a canvas and raised only OnPaint. With one attached, a grab
    // raises both callbacks once, so the totals become 1 hidden and 2 painted.
    TQHiddenCanvas canvas;
    panel.SetHiddenCanvas(&canvas);
    Grab(panel);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(painted, 2);
}

TEST(PaintPanel, HiddenCanvasGrowsWithThePanel) {
    Driven<TQPaintPanel> panel;
    panel.SetSize(60, 40);
    TQHiddenCanvas canvas;
    panel.SetHiddenCanvas(&canvas);
    // Lower bounds only: the canvas may be larger than the panel but must cover it, both on
    // attachment and after a later resize.
    EXPECT_GE(canvas.GetBitmap().Width(), 60);
    EXPECT_GE(canvas.GetBitmap().Height(), 40);
    panel.SetSize(200, 150);
    EXPECT_GE(canvas.GetBitmap().Width(), 200);
    EXPECT_GE(canvas.GetBitmap().Height(), 150);
}

TEST(PaintPanel, VerticalWheelMarkerInvertsAroundThePress) {
    Driven<TQPaintPanel> panel;
    panel.SetSize(100, 80);
    panel.IndentBorderStyle = ibsNone;
    TQHiddenCanvas canvas;
    panel.SetHiddenCanvas(&canvas);
    panel.OnHiddenPaint = [](TQPaintPanel*, TBitmap32& bitmap) { bitmap.Clear(kFill); };
    panel.ShowWheelScrollMarker = true;
    panel.WheelScrollMarkerStyle = wmssVertical;
    panel.Press(50, 40);
    panel.Release(50, 40);
    // The grab comes after the release, so the marker is expected to stay on screen once the
    // button is up.
    const QImage shown = Grab(panel);
    const uint32_t inverted = 0xFF000000 | (~kFill & 0x00FFFFFF);
    struct Row {
        int x, y;
        bool inverted;
    } rows[] = {
        {50, 40, true},  // the circle
        {50, 27, true},  // the upper triangle
        {50, 53, true},  // the lower triangle
        {36, 40, false}, // no horizontal arrows
        {64, 40, false},
        {10, 10, false},
    };
    // The alpha byte is forced to FF on the read pixel, so only colour decides the comparison. The
    // coordinates in the failure text show which part of the marker is wrong.
    for (const Row& r : rows)
        EXPECT_EQ(shown.pixel(r.x, r.y) | 0xFF000000, r.inverted ? inverted : kFill) << r.x << "," << r.y;
}

TEST(ScrollingPaintPanel, WheelStepsAndClientRect) {
    Driven<TScrollingQPaintPanel> panel;
    panel.SetSize(120, 90);
    // Without bars the whole panel is the client.
    EXPECT_EQ(panel.ScrollStyle(), ssNone);
    EXPECT_EQ(panel.PanelClientRect(), panel.ClientRect());
    EXPECT_FALSE(panel.WheelDown(0));

    panel.SetScrollStyle(ssVertical);
    TQScrollbar& bar = panel.VertScrollBar();
    bar.SetMax(1000);
    bar.SetPageSize(50);
    bar.SetPosition(0);
    // Rows run in order, each starting from the position the last one left: 0 + 15 = 15, with Ctrl
    // + 75 = 90, then - 15 = 75, with Ctrl - 75 = 0. The last step up stays at 0 and must still
    // report the wheel as handled.
    struct Row {
        TShiftState shift;
        bool down;
        int32_t position;
    } rows[] = {{0, true, 15}, {ssCtrl, true, 90}, {0, false, 75}, {ssCtrl, false, 0}, {0, false, 0}};
    for (const Row& r : rows) {
        EXPECT_TRUE(r.down ? panel.WheelDown(r.shift) : panel.WheelUp(r.shift));
        EXPECT_EQ(bar.Position(), r.position);
    }
    TRect client = panel.PanelClientRect();
    // A vertical bar takes width only, so the right edge moves in while the bottom stays at the
    // full 90.
    EXPECT_LT(client.Right, 120);
    EXPECT_EQ(client.Bottom, 90);
}

} // namespace
