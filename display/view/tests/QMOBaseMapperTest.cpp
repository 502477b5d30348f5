#include "display/view/QMOBaseMapper.h"

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "display/render/QRenderSurface.h"
#include "display/render/QTextCache.h"
#include "display/render/tests/support/RenderTestItems.h"
#include "display/view/QInteractorManager.h"
#include "display/view/QMapInteraction.h"
#include "display/view/tests/support/FakeClock.h"
#include "foundation/base/QInterfaced.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

using platform::TBitmap32;
using platform::TColor32;

namespace {

// A surface that counts its passes.
class MapperSurface : public TQRenderSurfaceBase {
public:
    int renders = 0;
    void Render(TQMOPaintStruc& ps, bool clear) override {
        ++renders;
        TQRenderSurfaceBase::Render(ps, clear);
    }
};

// A view with an overlay: a 3 x 3 white mark at a settable place.
class OverlayView : public TQMOBaseMapper {
public:
    using TQMOBaseMapper::TQMOBaseMapper;
    bool overlay = true;
    TPoint mark{10, 10};
    int overlayPaints = 0;
    int viewChanges = 0;
    bool HasOverlay(const TRect&) override { return overlay; }
    void PaintOverlay(TQCBaseRenderElement* const* drawn, int32_t count) override {
        ++overlayPaints;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) RenderContext.TargetBitmap->SetPixel(mark.X + x, mark.Y + y, 0xFFFFFFFF);
        TQMOBaseMapper::PaintOverlay(drawn, count);
    }
    void ViewChanged() override {
        ++viewChanges;
        TQMOBaseMapper::ViewChanged();
    }
};

QImage Grab(TQMOBaseMapper& view) { return view.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// True when every pixel of the image is the colour; else the first other pixel.
::testing::AssertionResult AllPixels(const QImage& img, TColor32 colour) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != colour)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << std::hex << img.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// Logs what it hears and handles wheel events when told to.
class WheelInteractor : public TQInterfacedObject, public IQMouseInteractor {
public:
    bool handleWheel = false;
    std::vector<std::string> log;
    void HandleMouseEvent(platform::TControl* sender, uint8_t kind, uint8_t button, uint8_t shift, int32_t x,
                          int32_t y, bool& handled) override {
        log.push_back(std::to_string(kind) + " " + std::to_string(x) + "," + std::to_string(y));
        if (kind >= mekWheelUp) handled = handleWheel;
    }
};

void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

bool SendWheel(QWidget* w, int delta, QPoint pos) {
    QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

constexpr TRect kView{0, 1000, 2000, 0}; // 2000 x 1000 decimetres, y up

} // namespace

TEST(MapView, WithoutRendererPaintsNavyEverywhere) {
    TQMOBaseMapper view;
    view.SetSize(64, 48);
    EXPECT_TRUE(AllPixels(Grab(view), 0xFF00007F));
}

TEST(MapView, SuspendedQueuePaintsButtonFace) {
    TestQueue q;
    q.AddElement(q.AddFolder())->PaintColor = RGBColor(255, 0, 0);
    q.Queue->SetSuspended(true);
    MapperSurface surface;
    surface.Queue = q.Queue.get();
    TQMOBaseMapper view;
    view.SetSize(64, 48);
    view.SetViewRect(kView, true, true);
    view.AttachRenderer(&surface, nullptr);
    EXPECT_TRUE(AllPixels(Grab(view), platform::Color32(platform::clBtnFace)));
    EXPECT_EQ(surface.GetDrawnCount(), 0);

    // Released, the element draws.
    q.Queue->SetSuspended(false);
    view.Invalidate();
    EXPECT_TRUE(AllPixels(Grab(view), 0xFFFF0000));
    EXPECT_EQ(surface.GetDrawnCount(), 1);
    view.DetachRenderer();
}

TEST(MapView, RenderContextDuringAPass) {
    TestQueue q;
    TTestRenderElement* e = q.AddElement(q.AddFolder());
    TQMOPaintStruc seen;
    e->OnRender = [&seen](TTestRenderElement&, TQMOPaintStruc& ps) {
        seen = ps;
        ps.ViewStrings->push_back("label");
    };
    MapperSurface surface;
    surface.Queue = q.Queue.get();
    TQMOBaseMapper view;
    view.SetSize(200, 100);
    view.SetViewRect(kView, false, false);
    view.SetPaintOption(0x55);
    view.AttachRenderer(&surface, nullptr);
    Grab(view);
    ASSERT_EQ(e->RenderCalls, 1);
    EXPECT_EQ(seen.TargetBitmap, &view.Buffer());
    EXPECT_EQ(seen.PixelRect, (TRect{0, 0, 200, 100}));
    EXPECT_EQ(seen.WorldRect, kView);
    EXPECT_DOUBLE_EQ(seen.Scale, 0.1);
    EXPECT_EQ(seen.PaintOptions, 0x55u);
    EXPECT_EQ(seen.PaintValue, 1);
    EXPECT_EQ(seen.PaintLevel, 5);
    EXPECT_EQ(seen.FullPass, 1);
    EXPECT_EQ(seen.PointBufferCapacity, 32767);
    EXPECT_NE(seen.PointBuffer, nullptr);
    // The text cache: Verdana 5 to 19 points, bold above 7, 72 turned fonts each.
    ASSERT_NE(seen.TextCache, nullptr);
    EXPECT_EQ(seen.TextCache->FirstSize, 5);
    EXPECT_EQ(seen.TextCache->SizeCount, 15);
    EXPECT_EQ(seen.TextCache->Tables[0].Rotated.Count, 72);
    EXPECT_EQ(seen.TextCache->Tables[0].Rotated.Step, 5);
    EXPECT_EQ(seen.TextCache->Tables[2].FontDescription.Weight, 400); // 7 points
    EXPECT_EQ(seen.TextCache->Tables[3].FontDescription.Weight, 700); // 8 points
    EXPECT_EQ(seen.TextCache->Tables[0].FontDescription.Face(), "Verdana");
    EXPECT_EQ(TextCacheSizeIndex(*seen.TextCache, 19), 15);
    // The sorted text list is emptied at each pass.
    view.Invalidate();
    Grab(view);
    EXPECT_EQ(view.GetPaintStruc()->ViewStrings->size(), 1u);

    e->SetQuickDraw(true); // drawn in quick passes too
    view.SetQuickDraw(true);
    view.Invalidate();
    Grab(view);
    EXPECT_EQ(e->RenderCalls, 3);
    EXPECT_EQ(seen.FullPass, 0);
    view.DetachRenderer();
    EXPECT_TRUE(surface.GetViews().empty());
    EXPECT_EQ(view.GetPaintStruc()->TextCache, nullptr);
    EXPECT_FALSE(view.IsTextCacheBuilt());

    // Attached again, the view builds its cache anew at the next pass.
    view.AttachRenderer(&surface, nullptr);
    view.Invalidate();
    Grab(view);
    EXPECT_EQ(e->RenderCalls, 4);
    ASSERT_NE(seen.TextCache, nullptr);
    EXPECT_EQ(seen.TextCache->SizeCount, 15);
    EXPECT_EQ(seen.TextCache->Tables[14].Rotated.Count, 72);
    view.DetachRenderer();
}

TEST(MapView, SplitViewLeavesNoSeamAtTheSplitX) {
    constexpr int32_t W = 200375083; // Web Mercator half-width
    TestQueue q;
    q.AddElement(q.AddFolder())->PaintColor = clWhite;
    MapperSurface surface;
    surface.Queue = q.Queue.get();
    TQMOBaseMapper view;
    view.SetSize(200, 50);
    view.GetPaintStruc()->WrapHalfWidth = W;
    // 2000 decimetres across the wrap line at 0.1 pixel per decimetre: the line at x = 100.
    const TRect across{W - 1000, 500, W + 1000, 0};
    view.SetViewRect(across, false, false);
    view.AttachRenderer(&surface, nullptr);
    const QImage img = Grab(view);
    EXPECT_EQ(surface.renders, 2);
    EXPECT_EQ(view.GetPaintStruc()->SubViews[0].SplitX, 100);
    // The two halves meet at the split's column with nothing drawn there.
    EXPECT_TRUE(AllPixels(img, 0xFFFFFFFF));
    // The whole view's rectangles are back after the pass.
    EXPECT_EQ(view.GetPaintStruc()->PixelRect, (TRect{0, 0, 200, 50}));
    EXPECT_EQ(view.GetViewRect(), across);

    // In one piece: nothing drawn either.
    view.GetPaintStruc()->WrapHalfWidth = -1;
    view.Invalidate();
    EXPECT_TRUE(AllPixels(Grab(view), 0xFFFFFFFF));
    view.DetachRenderer();
}

TEST(MapView, InvalidateOverlayRepaintsWithoutTheRenderer) {
    TestQueue q;
    q.AddElement(q.AddFolder())->PaintColor = RGBColor(0, 0, 255);
    MapperSurface surface;
    surface.Queue = q.Queue.get();
    OverlayView view;
    view.SetSize(40, 30);
    view.SetViewRect(kView, false, false);
    view.AttachRenderer(&surface, nullptr);

    QImage img = Grab(view);
    EXPECT_EQ(surface.renders, 1);
    EXPECT_EQ(view.overlayPaints, 1);
    EXPECT_EQ(img.pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(20, 20), 0xFF0000FFu);
    // The buffer itself holds no overlay.
    EXPECT_EQ(view.Buffer().Pixel(10, 10), 0xFF0000FFu);

    view.mark = {20, 20};
    view.InvalidateOverlay();
    EXPECT_TRUE(view.BufferValid());
    img = Grab(view);
    EXPECT_EQ(surface.renders, 1);
    EXPECT_EQ(view.overlayPaints, 2);
    EXPECT_EQ(img.pixel(10, 10), 0xFF0000FFu); // the old mark is gone with the fresh copy
    EXPECT_EQ(img.pixel(20, 20), 0xFFFFFFFFu);

    // A repaint with a valid overlay paints neither.
    view.Widget()->update();
    img = Grab(view);
    EXPECT_EQ(surface.renders, 1);
    EXPECT_EQ(view.overlayPaints, 2);

    view.Invalidate();
    Grab(view);
    EXPECT_EQ(surface.renders, 2);
    EXPECT_EQ(view.overlayPaints, 3);

    // Without an overlay the buffer is shown.
    view.overlay = false;
    view.InvalidateOverlay();
    img = Grab(view);
    EXPECT_EQ(img.pixel(20, 20), 0xFF0000FFu);
    view.DetachRenderer();
}

TEST(MapView, ResizeKeepsTheCentreAndRefitsOnce) {
    MapperSurface surface;
    TestQueue q;
    surface.Queue = q.Queue.get();
    OverlayView view;
    view.overlay = false;
    view.SetSize(200, 100);
    view.Widget()->show();
    view.SetViewRect(kView, false, false);
    view.AttachRenderer(&surface, nullptr);
    Grab(view);
    ASSERT_EQ(surface.renders, 1);
    const TPoint centre = WorldRectCenter(view.GetViewRect());
    view.viewChanges = 0;

    view.SetSize(400, 100);
    EXPECT_EQ(view.viewChanges, 1);
    EXPECT_EQ(view.GetViewRect(), (TRect{-1000, 1000, 3000, 0})); // the height kept, the width refitted
    EXPECT_EQ(WorldRectCenter(view.GetViewRect()), centre);
    EXPECT_DOUBLE_EQ(view.GetScale(), 0.1);
    EXPECT_EQ(view.GetPaintStruc()->PixelRect, (TRect{0, 0, 400, 100}));
    Grab(view);
    EXPECT_EQ(surface.renders, 2);

    view.SetSize(400, 300);
    EXPECT_EQ(WorldRectCenter(view.GetViewRect()), centre);
    EXPECT_EQ(view.GetViewRect(), (TRect{334, 1000, 1667, 0}));
    view.DetachRenderer();
}

TEST(MapView, ViewRectangleFittingAndConversions) {
    OverlayView view;
    view.SetSize(200, 100);
    view.viewChanges = 0;
    view.SetViewRect(kEmptyRect, true, true);
    EXPECT_EQ(view.viewChanges, 0);
    EXPECT_EQ(view.GetViewRect(), kEmptyRect);

    view.SetViewRect(kView, false, true);
    EXPECT_EQ(view.viewChanges, 1);
    TPoint w, p;
    view.PixelToWorldPoint({0, 100}, w);
    EXPECT_EQ(w, (TPoint{0, 0}));
    view.PixelToWorldPoint({15, 25}, w);
    EXPECT_EQ(w, (TPoint{150, 750}));
    view.WorldToPixelPoint({150, 750}, p);
    EXPECT_EQ(p, (TPoint{15, 25}));

    // Widths outside 1 .. 100000000 are brought into range.
    view.SetViewRect({0, 400000000, 800000000, 0}, false, false);
    EXPECT_EQ(WorldRectWidth(view.GetViewRect()), 100000000);
    view.SetViewRect({5, 5, 5, 5}, false, false);
    EXPECT_GE(WorldRectWidth(view.GetViewRect()), 1);

    TPoint* b1 = nullptr;
    TPoint* b2 = nullptr;
    uint16_t n1 = 0, n2 = 0;
    view.GetPointBuffer(b1, n1);
    view.GetPointBuffer(b2, n2);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(n1, 32767);
}

TEST(MapView, CenterOnStaysInsideTheIntegerRange) {
    OverlayView view;
    view.SetSize(200, 100);
    view.SetViewRect(kView, false, false);
    view.viewChanges = 0;

    view.CenterOn(kEmptyPoint, true);
    EXPECT_EQ(view.viewChanges, 0);
    view.CenterOn(WorldRectCenter(kView), false); // already the centre
    EXPECT_EQ(view.viewChanges, 0);

    view.CenterOn({5000, -3000}, true);
    EXPECT_EQ(view.GetViewRect(), (TRect{4000, -2500, 6000, -3500}));

    // The no-point value is a point like any other when not skipped: the
    // view goes as far as the range allows, its size kept.
    view.CenterOn(kEmptyPoint, false);
    TRect r = view.GetViewRect();
    EXPECT_EQ(r.Left, INT32_MIN);
    EXPECT_EQ(r.Bottom, INT32_MIN);
    EXPECT_EQ(WorldRectWidth(r), 2000);
    EXPECT_EQ(WorldRectHeight(r), 1000);

    view.CenterOn({INT32_MAX, INT32_MAX}, true);
    r = view.GetViewRect();
    EXPECT_EQ(r.Right, INT32_MAX);
    EXPECT_EQ(r.Top, INT32_MAX);
    EXPECT_EQ(WorldRectWidth(r), 2000);

    // A wider client refits a view at the edge of the range without leaving it.
    view.SetSize(800, 100);
    r = view.GetViewRect();
    EXPECT_EQ(r.Right, INT32_MAX);
    EXPECT_EQ(WorldRectWidth(r), 8000);
}

TEST(MapView, MoveWorldRectByTable) {
    struct Row {
        TRect r;
        int64_t dx, dy;
        TRect expected;
    };
    const std::vector<Row> rows = {
        {{0, 10, 20, 0}, 5, -5, {5, 5, 25, -5}},
        {{0, 10, 20, 0}, int64_t(INT32_MAX) * 3, 0, {INT32_MAX - 20, 10, INT32_MAX, 0}},
        {{0, 10, 20, 0}, int64_t(INT32_MIN) * 3, int64_t(INT32_MIN) - 7, {INT32_MIN, INT32_MIN + 10, INT32_MIN + 20, INT32_MIN}},
        {{-100, 0, 100, -2147483600}, 0, -1000, {-100, -48, 100, INT32_MIN}},
    };
    for (const Row& row : rows) EXPECT_EQ(MoveWorldRectBy(row.r, row.dx, row.dy), row.expected);
}

TEST(MapView, WheelHandledByAnInteractorIsNotPassedOn) {
    TQMOBaseMapper view;
    view.SetSize(100, 100);
    view.Widget()->show();
    auto wheel = std::make_shared<WheelInteractor>();
    view.GetInteractorManager()->AddInteractor(wheel, -1);
    int inherited = 0;
    view.OnMouseWheelUp = [&inherited](platform::TControl*, platform::TShiftState, TPoint, bool&) { ++inherited; };

    EXPECT_FALSE(SendWheel(view.Widget(), 120, {10, 20})); // nobody handled it: on to the parent
    EXPECT_EQ(inherited, 1);
    wheel->handleWheel = true;
    EXPECT_TRUE(SendWheel(view.Widget(), 120, {10, 20}));
    EXPECT_EQ(inherited, 1);
    ASSERT_EQ(wheel->log.size(), 2u);
    // Screen coordinates: the widget's place on the screen added.
    const QPoint g = view.Widget()->mapToGlobal(QPoint(10, 20));
    EXPECT_EQ(wheel->log[1], "6 " + std::to_string(g.x()) + "," + std::to_string(g.y()));
}

TEST(MapView, MouseGoesToTheInteractorsThenToThePublicEvents) {
    TQMOBaseMapper view;
    view.SetSize(100, 100);
    view.Widget()->show();
    auto log = std::make_shared<WheelInteractor>();
    view.GetInteractorManager()->AddInteractor(log, -1);
    std::vector<std::string> order;
    view.OnMouseDown = [&](platform::TControl* s, platform::TMouseButton, platform::TShiftState, int, int) {
        EXPECT_EQ(s, &view);
        order.push_back("public after " + std::to_string(log->log.size()));
    };
    SendMouse(view.Widget(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {3, 4});
    SendMouse(view.Widget(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {5, 6});
    SendMouse(view.Widget(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 6});
    SendMouse(view.Widget(), QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {5, 6});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.Widget(), &leave);
    EXPECT_EQ(log->log, (std::vector<std::string>{"0 3,4", "2 5,6", "1 5,6", "4 -1,-1", "0 5,6", "5 -1,-1"}));
    EXPECT_EQ(order, (std::vector<std::string>{"public after 1", "public after 5"}));
}

TEST(MapView, LeftButtonDragPanningMovesTheViewByDisplacementOverScale) {
    FakeClock clock;
    TQMOBaseMapper view;
    view.SetSize(200, 100);
    view.Widget()->show();
    view.SetViewRect(kView, false, false);
    ASSERT_DOUBLE_EQ(view.GetScale(), 0.1);

    TQManagerMapInteractionBase mgr;
    TQManagerInteractionModel model;
    mgr.AddModel(&model, true);
    auto* rule = TQManagerMapInteractionBase::AddRule(model, "Left-button Drag Panning", 1u,
                                                      [](TQMapEvent& e, TQMapEventHistory&) {
                                                          static_cast<TQMOBaseMapper*>(e.Sender)->SetQuickDraw(false);
                                                      });
    rule->AddStep(mekButtonDown, 0, 0, false, false, {}, platform::ssShift | platform::ssCtrl);
    rule->AddStep(mekMove, 0, 0, true, false,
                  [](TQMapEvent& e, TQMapEventHistory& h) {
                      auto* v = static_cast<TQMOBaseMapper*>(e.Sender);
                      const TQMapEventHistoryEntry& first = h.Entry(1);
                      const double s = v->GetScale();
                      const int64_t dx = std::llround(-(e.X - first.X) / s);
                      const int64_t dy = std::llround((e.Y - first.Y) / s);
                      v->SetQuickDraw(true);
                      v->SetViewRect(MoveWorldRectBy(first.ViewRect, dx, dy), true, true);
                  },
                  platform::ssShift | platform::ssCtrl);
    view.GetInteractorManager()->AddInteractor(std::make_shared<TQGestureMouseInteractor>(mgr), -1);

    QWidget* w = view.Widget();
    SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {50, 50});
    clock.Advance(20);
    SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {51, 51}); // inside the threshold
    EXPECT_EQ(view.GetViewRect(), kView);
    clock.Advance(20);
    SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {60, 45});
    EXPECT_EQ(view.GetViewRect(), (TRect{-100, 950, 1900, -50}));
    EXPECT_TRUE(view.GetQuickDraw());
    clock.Advance(20);
    SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {80, 30});
    // 30 pixels right and 20 up at 0.1 pixel per decimetre: 300 west, 200 south.
    EXPECT_EQ(view.GetViewRect(), (TRect{-300, 800, 1700, -200}));
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {80, 30});
    EXPECT_FALSE(view.GetQuickDraw());
    EXPECT_EQ(view.GetViewRect(), (TRect{-300, 800, 1700, -200}));
    EXPECT_EQ(mgr.GetCurrentRule(), nullptr);
}
