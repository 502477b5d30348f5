// The main map control: what it posts for views, cursor and hover, what the
// bus makes it do, the rubber band, the cursor and the selection contract.
#include "display/view/B8GuiMapper.h"

#include <QImage>
#include <gtest/gtest.h>

#include "display/render/B8ControlerRenderData.h"
#include "display/view/B8ManagerMapInteractionBasicExt.h"
#include "display/view/tests/support/MapRig.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "foundation/app/B8ControlerMsg.h"

namespace {

using Rig = MapRig<TB8ManagerMapInteractionBasicExt>;
using Names = std::vector<std::string>;

// Grabbing paints the widget into an image at once, so this call is what drives a render and paint
// pass in these tests. RGB32 fixes the alpha byte at 0xFF, which the pixel comparison of the
// rubber band test relies on.
QImage Grab(TB8Mapper& m) { return m.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Reports an overlay for any rectangle and hands back two null elements, so the number 2 can be
// followed from here to GetOverlayDrawnCount and to the selector's record.
class CountingOverlay : public IB8MapOverlayPainter {
public:
    int paints = 0;
    bool HasOverlay(const TRect&) override { return true; }
    int32_t PaintOverlays(TQMOPaintStruc&, std::vector<TQCBaseRenderElement*>& drawn, bool labelPanel) override {
        ++paints;
        drawn.assign(2, nullptr);
        return 2;
    }
};

// Answers as told and records what it was given.
class FakeSelector : public TQMOAbsMapSelectManager {
public:
    bool answer = false;
    std::vector<std::string> calls;
    bool RunSelectAction(TQMOBaseMapper*, TQCBaseRenderElement* const*, uint8_t button, uint8_t shift, int32_t x,
                         int32_t y, uint8_t action, TQCBaseRenderElement* const*, int32_t drawnCount,
                         int32_t overlayDrawnCount) override {
        // One call becomes one line, such as "0 0 100,60 a0 d0 o2": button, shift, position,
        // action, then the two drawn counts. std::to_string widens the uint8_t values to int, so
        // they appear as digits and not as characters.
        calls.push_back(std::to_string(button) + " " + std::to_string(shift) + " " + std::to_string(x) + "," +
                        std::to_string(y) + " a" + std::to_string(action) + " d" + std::to_string(drawnCount) + " o" +
                        std::to_string(overlayDrawnCount));
        return answer;
    }
};

// The render and paint messages of the log (a hidden widget hears a resize,
// and so posts its view, at every grab).
Names PassLog(const Rig& rig) {
    Names out;
    for (const std::string& n : rig.bus.Names())
        if (n.rfind("Render", 0) == 0 || n.rfind("Painted", 0) == 0) out.push_back(n);
    return out;
}

} // namespace

TEST(MainMap, DragPostsOnlyMovingThenOneScaleAndOneSettled) {
    Rig rig;
    rig.Down(0, 200, 150); // a left drag pans in "Browsing & Ruler"
    for (int i = 1; i <= 5; ++i) rig.Move(200 + 10 * i, 150);
    // Five moves of 10 pixels give five messages, and no scale is posted while the button is down.
    EXPECT_EQ(rig.ViewLog(), Names(5, "Moving"));
    EXPECT_TRUE(rig.map->GetQuickDraw());
    rig.Up(0, 250, 150);
    EXPECT_FALSE(rig.map->GetQuickDraw());
    // ViewLog still holds the five messages of the drag, so the expected list starts with them and
    // release adds exactly two.
    Names want(5, "Moving");
    want.push_back("Scale");
    want.push_back("Settled");
    EXPECT_EQ(rig.ViewLog(), want);
}

TEST(MainMap, SingleChangePostsMovingScaleChangedAndTheEmptyRectangleNothing) {
    Rig rig;
    // The rectangle runs left, top, right, bottom in world units, where Y grows northward, so the
    // top (20000) is the larger number.
    TB8ControlerMsg::Instance()->PostRect(nullptr, {0, 20000, 20000, 5000}, 0, {msgMapSetView});
    EXPECT_EQ(rig.ViewLog(), (Names{"Moving", "Scale", "Changed"}));
    // With the log cleared, the check below covers messages of any kind and not just those about
    // the view.
    rig.bus.log.clear();
    const TRect before = rig.map->GetViewRect();
    TB8ControlerMsg::Instance()->PostRect(nullptr, {-1, -1, -1, -1}, 0, {msgMapSetView});
    EXPECT_TRUE(rig.bus.log.empty());
    EXPECT_EQ(rig.map->GetViewRect(), before);
}

TEST(MainMap, RulerRepaintsOnlyTheOverlayAndDataChangeRerenders) {
    CountingOverlay overlay;
    // The painter is held statically as a plain pointer to a local object, so it has to be taken
    // out again at the end of the test.
    TB8Mapper::SetOverlayPainter(&overlay);
    Rig rig;
    Grab(*rig.map);
    // The counts are taken after a first grab, because that pass renders in any case. What follows
    // is measured against them.
    const int renders = rig.surface.renders, paints = overlay.paints;
    EXPECT_EQ(rig.map->GetOverlayDrawnCount(), 2);
    TB8ControlerMsg::Instance()->Post(nullptr, {msgRulerChanged});
    Grab(*rig.map);
    // The overlay is painted once more over the map image that is already there, so the surface's
    // count stands still.
    EXPECT_EQ(rig.surface.renders, renders);
    EXPECT_EQ(overlay.paints, paints + 1);
    // Each message goes out in a set of its own, but one grab follows all three, so this shows
    // that none of them causes a render without counting overlay paints.
    for (uint8_t m : {msgMapOverlayChanged, msgSearchResultsChanged, msgRouteChanged}) {
        TB8MsgSet set;
        set.Include(m);
        TB8ControlerMsg::Instance()->Post(nullptr, set);
    }
    Grab(*rig.map);
    EXPECT_EQ(rig.surface.renders, renders);
    TB8ControlerMsg::Instance()->Post(nullptr, {msgMapDataChanged});
    Grab(*rig.map);
    EXPECT_EQ(rig.surface.renders, renders + 1);
    TB8ControlerMsg::Instance()->Post(nullptr, {msgRenderQueueChanged});
    Grab(*rig.map);
    EXPECT_EQ(rig.surface.renders, renders + 2);
    TB8Mapper::SetOverlayPainter(nullptr);
}

TEST(MainMap, RenderAndPaintMessagesFollowThePass) {
    Rig rig;
    Grab(*rig.map); // the first grab also settles the control's size
    rig.bus.log.clear();
    rig.map->Invalidate();
    Grab(*rig.map);
    EXPECT_EQ(PassLog(rig), (Names{"RenderStarted", "RenderFinished", "Painted"}));
    rig.bus.log.clear();
    TB8ControlerMsg::Instance()->Post(nullptr, {msgMapMoveBegin});
    // While the map moves, a grab reuses the last image: PaintedMoving comes alone, without the
    // render pair of a full pass.
    EXPECT_TRUE(rig.map->GetQuickDraw());
    Grab(*rig.map);
    EXPECT_EQ(PassLog(rig), (Names{"PaintedMoving"}));
    rig.bus.log.clear();
    TB8ControlerMsg::Instance()->Post(nullptr, {msgMapMoveEnd});
    // Ending the move without having changed the view still posts the same closing pair as the end
    // of a drag, with no Moving before it.
    EXPECT_EQ(rig.ViewLog(), (Names{"Scale", "Settled"}));
}

TEST(MainMap, HoverPostsOneRestingPerRestAfterTheInterval) {
    Rig rig;
    rig.map->SetHoverInterval(1000);
    rig.Move(10, 20);
    // One millisecond short of the interval nothing may be posted; the next Wait(1) completes the
    // 1000.
    rig.Wait(999);
    EXPECT_EQ(rig.bus.Count("Resting"), 0);
    rig.Wait(1);
    EXPECT_EQ(rig.bus.Count("Resting"), 1);
    rig.Wait(5000);
    EXPECT_EQ(rig.bus.Count("Resting"), 1);
    // The same pixel again does not start the period anew.
    rig.Move(30, 20);
    // 600 and 400 add up to 1000 only if the second move to the same pixel is ignored. Had it
    // restarted the period, just 400 would have passed and the count would still be 1.
    rig.Wait(600);
    rig.Move(30, 20);
    rig.Wait(400);
    EXPECT_EQ(rig.bus.Count("Resting"), 2);
    // The message carries world coordinates, so the pixel is converted before the comparison.
    const TPoint w = rig.World(30, 20);
    EXPECT_EQ(rig.bus.log.back(), "Resting " + std::to_string(w.X) + "," + std::to_string(w.Y));
}

TEST(MainMap, HoverIntervalsUpTo250NeverRun) {
    // 250 is itself still too short, so the bound is inclusive. A new rig in each round keeps the
    // logs and timers of the intervals apart.
    for (int interval : {250, 100, 0}) {
        Rig rig;
        rig.map->SetHoverInterval(interval);
        rig.Move(10, 20);
        rig.Wait(10000);
        EXPECT_EQ(rig.bus.Count("Resting"), 0) << interval;
        EXPECT_FALSE(rig.map->GetHoverTimer().Enabled());
    }
}

TEST(MainMap, LeavingPostsTheNoPointMarker) {
    Rig rig;
    rig.map->SetHoverInterval(1000);
    rig.Move(10, 20);
    rig.Leave();
    // Waiting twice the interval shows that leaving also cancels the rest that the move had begun;
    // the marker stays the last message.
    rig.Wait(2000);
    EXPECT_EQ(rig.bus.log.back(), "CursorMoved -2147483647,-2147483647");
    EXPECT_EQ(rig.bus.Count("Resting"), 0);
}

TEST(MainMap, AttachAndDetachPostCreatedAndDestroyed) {
    FakeClock clock;
    BusLog bus;
    // The map lives in the inner block, so it is destroyed while the surface and the bus log still
    // exist and can take its last message.
    CountingSurface surface;
    {
        TB8Mapper map;
        map.AttachRenderer(&surface, nullptr);
        map.DetachRenderer();
        map.AttachRenderer(&surface, nullptr);
        // Freed while attached: it still says goodbye and leaves the bus.
    }
    EXPECT_EQ(bus.Names(), (Names{"MapperCreated", "MapperDestroyed", "MapperCreated", "MapperDestroyed"}));
    // Posting after the map is gone would call into a destroyed object if its handler were still
    // registered.
    TB8ControlerMsg::Instance()->Post(nullptr, {msgMapDataChanged});
    TB8ControlerMainMapInteractor::ReleaseInstance();
}

TEST(MainMap, CursorFollowsTheMode) {
    Rig rig;
    EXPECT_EQ(rig.map->Cursor(), 11);
    rig.holder->SetMode(1);
    EXPECT_EQ(rig.map->Cursor(), 13);
    rig.manager().SetSubMode(1);
    EXPECT_EQ(rig.map->Cursor(), 12);
    // The submode set to 1 above has no effect on the cursor once mode 0 is back.
    rig.holder->SetMode(0);
    EXPECT_EQ(rig.map->Cursor(), 11);
}

TEST(MainMap, MouseQueryHandledKeepsEventsFromTheRules) {
    Rig rig;
    int queries = 0;
    // Just the address of this variable matters: it is the key under which the handler is added
    // and later removed.
    int owner;
    TB8ControlerMsg::Instance()->AddQueryHandler(&owner, {msgMapMouseQuery},
                                                 [&](void*, int, uint32_t, int32_t, int32_t, int, bool& handled) {
                                                     ++queries;
                                                     // Claiming the event keeps down, move and up from
                                                     // panning, so the view is unchanged although all
                                                     // three were asked about.
                                                     handled = true;
                                                 });
    rig.Down(0, 100, 100);
    rig.Move(150, 100);
    rig.Up(0, 150, 100);
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(rig.map->GetViewRect(), kRigView);
    // The handler refers to locals of this test, so it must go before they do. The click after it
    // shows that the mouse rules work again.
    TB8ControlerMsg::Instance()->RemoveHandlers(&owner);
    rig.Click(0, 100, 100);
    EXPECT_NE(rig.map->GetViewRect(), kRigView);
}

TEST(MainMap, RubberBandPixelsAreTheInverseWhileShownAndTheMapsAfter) {
    Rig rig;
    const QImage plain = Grab(*rig.map);
    rig.Down(1, 100, 80);
    rig.Move(160, 120);
    EXPECT_EQ(rig.map->GetRubberBand(), (TRect{100, 80, 160, 120}));
    const QImage banded = Grab(*rig.map);
    int inverted = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            // Right and bottom are exclusive, so the band 100,80 to 160,120 has its frame on
            // columns 100 and 159 and rows 80 and 119. That is 2 x 60 + 2 x 40 - 4 = 196 pixels.
            const bool onFrame = (y == 80 || y == 119 || x == 100 || x == 159) && x >= 100 && x <= 159 && y >= 80 &&
                                 y <= 119;
            const QRgb p = plain.pixel(x, y), b = banded.pixel(x, y);
            // The complement also turns the alpha 0xFF into 0, so it is set again before
            // comparing.
            if (b == (~p | 0xFF000000u)) {
                ++inverted;
            } else {
                ASSERT_EQ(b, p) << x << "," << y;
            }
            if (!onFrame) {
                // The branch above accepts an inverted pixel anywhere; this rejects one that is
                // off the frame.
                ASSERT_EQ(b, p) << x << "," << y;
            }
        }
    EXPECT_EQ(inverted, 98); // every other pixel of the 196 on the frame
    // A band of 3 pixels' width zooms nothing and is erased.
    rig.Move(103, 120);
    // The band is 3 wide but 40 high, so one short side is enough to cancel the zoom.
    rig.Up(1, 103, 120);
    EXPECT_EQ(rig.map->GetRubberBand(), (TRect{-1, -1, -1, -1}));
    EXPECT_EQ(Grab(*rig.map), plain);
    EXPECT_EQ(rig.map->GetViewRect(), kRigView);
}

TEST(MainMap, SelectAtPassesTheClickAndBothDrawnLists) {
    // Selector and overlay are declared outside the block, so they outlive the rig that uses them.
    FakeSelector selector;
    CountingOverlay overlay;
    TB8Mapper::SetOverlayPainter(&overlay);
    {
        Rig rig(&selector);
        Grab(*rig.map);
        selector.answer = true;
        rig.Click(0, 100, 60);
        ASSERT_EQ(selector.calls.size(), 1u);
        // No map element was drawn, hence d0, while o2 is the pair of nulls from CountingOverlay.
        EXPECT_EQ(selector.calls[0], "0 0 100,60 a0 d0 o2");
        EXPECT_EQ(rig.map->GetViewRect(), kRigView); // the selection took the click
        selector.answer = false;
        rig.Click(0, 100, 60);
        // The same click, now declined by the selector, goes on to the mouse rules and changes the
        // view.
        EXPECT_NE(rig.map->GetViewRect(), kRigView);
    }
    TB8Mapper::SetOverlayPainter(nullptr);
    TB8Mapper map;
    EXPECT_FALSE(map.SelectAt(0, 0, 1, 1, 1)); // no renderer
    TB8ControlerMainMapInteractor::ReleaseInstance();
}

TEST(MainMap, PointBufferIsTheSharedOneOf65535Points) {
    TB8Mapper map;
    TPoint* buffer = nullptr;
    uint16_t count = 0;
    map.GetPointBuffer(buffer, count);
    EXPECT_EQ(count, 65535);
    ASSERT_NE(buffer, nullptr);
    // Writing the last element checks that the buffer really reaches the count it reports.
    buffer[65534] = {1, 2};
    // Static storage keeps some half a megabyte off the stack and lets the lambda use the array
    // without capturing it.
    static TPoint shared[65535];
    TB8Mapper::SetPointBufferHook([](TPoint*& b, uint16_t& n) {
        b = shared;
        n = 65535;
    });
    map.GetPointBuffer(buffer, count);
    EXPECT_EQ(buffer, shared);
    // The hook is static too; an empty one stops later tests from being given this array.
    TB8Mapper::SetPointBufferHook({});
}

TEST(MainMap, TheSharedRenderDataKnowsTheMapWhileItIsAttached) {
    // Starting from a new instance keeps views of earlier tests out of the count.
    TB8ControlerRenderData::ReleaseInstance();
    TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
    data->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    {
        Rig rig;
        ASSERT_EQ(data->Views.size(), 1u);
        EXPECT_EQ(data->Views[0], rig.map.get());
    }
    // Views holds plain pointers, so the entry has to be gone once the map is.
    EXPECT_TRUE(data->Views.empty());
    TB8ControlerRenderData::ReleaseInstance();
}

// Another coordinate system chosen (as the settings' radio items post it)
// draws the map again at once in that system, the grid's and the print's,
// without the map being moved.
TEST(MainMap, AnotherCoordinateSystemIsDrawnAtOnce) {
    TB8ControlerProjection* projection = ProductProjection();
    // This guard is declared before the rig, so it runs after the rig is destroyed, also when an
    // assertion leaves the test early. It takes the projection off the bus before deleting it.
    struct Release {
        TB8ControlerProjection* p;
        ~Release() {
            p->UnregisterMessages();
            delete p;
        }
    } release{projection};
    projection->RegisterMessages();
    projection->DisplaySystem = GetProjectionRecord(2); // WGS84
    Rig rig;
    Grab(*rig.map);
    EXPECT_EQ(rig.map->GetPaintStruc()->CoordSystem, GetProjectionRecord(2));
    EXPECT_EQ(rig.map->GetMapTransform().Mode, 1); // a graticule in print
    // The start is record 2, so in the order 0, 3, 2 each post is a real change and must cost
    // exactly one render.
    for (const int system : {0, 3, 2}) {
        SCOPED_TRACE(system);
        const int renders = rig.surface.renders;
        TB8ControlerMsg::Instance()->PostInt(nullptr, system, {msgSetCoordinateDisplay});
        Grab(*rig.map);
        EXPECT_EQ(rig.surface.renders, renders + 1);
        EXPECT_EQ(rig.map->GetPaintStruc()->CoordSystem, GetProjectionRecord(system));
        EXPECT_EQ(rig.map->GetMapTransform().Mode == 1, system == 2);
    }
    // The same system again changes nothing.
    const int renders = rig.surface.renders;
    // The loop ended on record 2, which makes this post a repetition.
    TB8ControlerMsg::Instance()->PostInt(nullptr, 2, {msgSetCoordinateDisplay});
    Grab(*rig.map);
    EXPECT_EQ(rig.surface.renders, renders);
}
