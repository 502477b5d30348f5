// The browsing rules on an offscreen main map, driven by timed scripts of
// window-system events: the views they make, the quick-draw switches and
// what the map posts.
#include "display/view/B8ManagerMapInteractionBasic.h"

#include <cmath>

#include <QImage>
#include <gtest/gtest.h>

#include "display/view/B8ManagerMapInteractionBasicExt.h"
#include "display/view/tests/support/MapRig.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

using Basic = TB8ManagerMapInteractionBasic;
using BasicRig = MapRig<Basic>;
using RulerRig = MapRig<TB8ManagerMapInteractionBasicExt>;
using Names = std::vector<std::string>;

double Width(const TRect& r) { return WorldRectWidth(r); }

// The zoom controls as the overlay controller feeds them.
void ShowZoomControls(TB8ControlerMainMapInteractor* holder) {
    holder->GetManager();
    holder->SetZoomControlsShown(true);
    holder->SetZoomControlTopRect({10, 10, 30, 30});
    holder->SetZoomControlBottomRect({10, 200, 30, 220});
    // The track is 150 pixels tall, so one of the 18 slider steps takes about 8.3 pixels.
    holder->SetZoomControlMiddleRect({10, 40, 30, 190});
}

template <class R>
void SetScale(R& rig, double scale) {
    // The scale is pixels per world unit on a 400 x 300 pixel map: 0.01 gives a view of 40000 x
    // 30000. Rounding to whole units shifts the real scale slightly, which is why callers compare
    // scales with a tolerance.
    const int32_t w = int32_t(std::lround(400 / scale)), h = int32_t(std::lround(300 / scale));
    rig.map->SetViewRect({0, h, w, 0}, false, false);
}

} // namespace

// Positive notches zoom in, so their factor is below 1.
struct WheelRow {
    Qt::KeyboardModifiers mods;
    int notches;
    double factor; // new width / old width
};

// A notch changes the width by 2.2; Ctrl halves that to 1.1, Shift doubles it to 4.4 and Alt
// leaves it alone. Each row gets a fresh rig, so the factors are all measured from the same
// starting view.
TEST(BrowsingGestures, WheelFactorsKeepThePointUnderThePointer) {
    const WheelRow rows[] = {
        {Qt::NoModifier, 1, 1 / 2.2},   {Qt::NoModifier, -1, 2.2},    {Qt::ControlModifier, 1, 1 / 1.1},
        {Qt::ShiftModifier, 1, 1 / 4.4}, {Qt::AltModifier, 1, 1 / 2.2}, {Qt::ShiftModifier, -1, 4.4},
    };
    for (const WheelRow& row : rows) {
        BasicRig rig;
        // The world point under the pointer is taken before and after the wheel; a zoom around the
        // view's centre would move it.
        const TPoint before = rig.World(100, 50);
        rig.Wheel(row.notches, 100, 50, row.mods);
        SCOPED_TRACE(std::to_string(int(row.mods)) + " " + std::to_string(row.notches));
        EXPECT_NEAR(Width(rig.map->GetViewRect()) / Width(kRigView), row.factor, 1e-3);
        const TPoint after = rig.World(100, 50);
        // The tolerance is two pixels at the new scale, as the view rectangle is held in whole
        // world units.
        EXPECT_NEAR(after.X, before.X, 2 / rig.map->GetScale());
        EXPECT_NEAR(after.Y, before.Y, 2 / rig.map->GetScale());
        // A wheel step is logged as one complete change ending in Changed, whereas the drags
        // further down end in Settled.
        EXPECT_EQ(rig.ViewLog(), (Names{"Moving", "Scale", "Changed"}));
    }
}

// Unlike the wheel, a click centres the view on the clicked point: pixel (100, 50) is world point
// (10000, 25000). The two hold times show that the length of the press does not matter.
TEST(BrowsingGestures, ClickZoomsByThreeAroundTheClickEvenWhenHeldLong) {
    for (double holdMs : {50.0, 5000.0}) {
        BasicRig rig;
        const TPoint target = rig.World(100, 50);
        rig.Click(0, 100, 50, Qt::NoModifier, holdMs);
        EXPECT_NEAR(Width(rig.map->GetViewRect()), 40000 / 3.0, 2);
        const TPoint c = WorldRectCenter(rig.map->GetViewRect());
        EXPECT_NEAR(c.X, target.X, 1);
        EXPECT_NEAR(c.Y, target.Y, 1);
        EXPECT_FALSE(rig.map->GetQuickDraw());
    }
    BasicRig rig;
    // The right button zooms out by the same three, from 40000 to 120000.
    rig.Click(1, 200, 150);
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 120000, 2);
}

TEST(BrowsingGestures, ShakyClickUnderThreePixelsIsStillAClick) {
    BasicRig rig;
    // The pointer moves 2 pixels across and 1 down, less than the model's default MoveThreshold of
    // 3, so no drag starts and the release still counts as a click.
    rig.Down(0, 100, 50);
    rig.Move(102, 51);
    rig.Up(0, 102, 51);
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 40000 / 3.0, 2);
}

// On this map each pixel of vertical travel adds 5 to the exponent: 10 pixels down give 1.006^50,
// a width of about 53900.
TEST(BrowsingGestures, LeftDragZoomsByPowersOf1006) {
    BasicRig rig;
    rig.Down(0, 200, 150);
    rig.Move(200, 160); // first move: centred on the pointer, 10 pixels down
    EXPECT_TRUE(rig.map->GetQuickDraw());
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 40000 * std::pow(1.006, 50), 3);
    // Returning to the start height must restore the first width, so the zoom depends on the total
    // travel and not on the path.
    rig.Move(200, 150); // back up 10 pixels
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 40000, 4);
    // 20 pixels above the start give the exponent -100 and a width of about 22000.
    rig.Move(200, 130);
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 40000 * std::pow(1.006, -100), 4);
    rig.Up(0, 200, 130);
    EXPECT_FALSE(rig.map->GetQuickDraw());
    // One Moving for each of the three moves, then a single Scale and a single Settled.
    Names want(3, "Moving");
    want.push_back("Scale");
    want.push_back("Settled");
    EXPECT_EQ(rig.ViewLog(), want);
}

TEST(BrowsingGestures, DragZoomBeyondTheWidthLimitsChangesNothingWhileWheelIsFitted) {
    BasicRig rig;
    // The drag asks for about 72800, over this limit, and is refused outright. The wheel asks for
    // 88000 and is cut back to 45000.
    rig.map->MaxWorldWidth = 45000;
    rig.Down(0, 200, 150);
    rig.Move(200, 170); // would be 40000 x 1.006^100
    EXPECT_EQ(rig.map->GetViewRect(), kRigView);
    rig.Up(0, 200, 170);
    rig.Wheel(-1, 200, 150);
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 45000, 1);
    rig.map->MinWorldWidth = 30000;
    // The view is 45000 wide by now, so a click zoom would give 15000 and is held at the minimum
    // of 30000.
    rig.Click(0, 200, 150);
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 30000, 1);
}

TEST(BrowsingGestures, RightDragPansTheGrabbedPointWithThePointer) {
    // Shift must make no difference to a right drag in this model.
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        BasicRig rig;
        rig.Down(1, 200, 150, mods);
        // Seven steps of 13 pixels left and 4 up. The final rectangle is compared exactly, so an
        // error in any single step would show in the sum.
        for (int i = 1; i <= 7; ++i) rig.Move(200 - 13 * i, 150 - 4 * i, mods);
        EXPECT_TRUE(rig.map->GetQuickDraw());
        // 91 and 28 pixels: the view moved by 9100 and -2800 decimetres.
        EXPECT_EQ(rig.map->GetViewRect(), (TRect{9100, 27200, 49100, -2800}));
        rig.Up(1, 109, 122, mods);
        EXPECT_FALSE(rig.map->GetQuickDraw());
    }
}

// The band of 100 x 75 pixels has the same 4:3 shape as the map, so it fills the view exactly: 100
// pixels at 100 units each give the width of 10000.
TEST(BrowsingGestures, ShiftRectangleZoomsToTheBand) {
    BasicRig rig;
    rig.Down(0, 100, 100, Qt::ShiftModifier);
    rig.Move(150, 130, Qt::ShiftModifier);
    rig.Move(200, 175, Qt::ShiftModifier);
    EXPECT_EQ(rig.map->GetRubberBand(), (TRect{100, 100, 200, 175}));
    rig.Up(0, 200, 175, Qt::ShiftModifier);
    // Four times -1 is the state without a rubber band.
    EXPECT_EQ(rig.map->GetRubberBand(), (TRect{-1, -1, -1, -1}));
    const TRect v = rig.map->GetViewRect();
    // The band's centre is pixel (150, 137.5), which is 15000 across and 30000 - 13750 = 16250 up.
    EXPECT_EQ(WorldRectCenter(v), (TPoint{15000, 16250}));
    EXPECT_NEAR(Width(v), 10000, 1);
    // Stretching the band posts no view message; the log holds just the one zoom made at the
    // release.
    EXPECT_EQ(rig.ViewLog(), (Names{"Moving", "Scale", "Changed"}));
}

TEST(BrowsingGestures, SmallRectangleOrShiftReleasedFirstOnlyErases) {
    {
        BasicRig rig;
        rig.Down(0, 100, 100, Qt::ShiftModifier);
        // The band is 10 pixels tall but only 3 wide, and one narrow side is enough to reject it.
        rig.Move(103, 110, Qt::ShiftModifier); // 3 x 10
        rig.Up(0, 103, 110, Qt::ShiftModifier);
        EXPECT_EQ(rig.map->GetViewRect(), kRigView);
        EXPECT_EQ(rig.map->GetRubberBand(), (TRect{-1, -1, -1, -1}));
    }
    BasicRig rig;
    rig.Down(0, 100, 100, Qt::ShiftModifier);
    rig.Move(180, 170, Qt::ShiftModifier);
    // The band itself is large enough here, so only the missing Shift at the release stops the
    // zoom.
    rig.Up(0, 180, 170); // Shift let go first
    EXPECT_EQ(rig.map->GetViewRect(), kRigView);
    EXPECT_EQ(rig.map->GetRubberBand(), (TRect{-1, -1, -1, -1}));
}

// A position runs from 0, the largest scale, to 18, the smallest; zooming in therefore lowers it.
struct ButtonRow {
    double position;
    bool zoomIn;
    double wantPosition; // -1: nothing happens
};

TEST(BrowsingGestures, ZoomButtonsStepTheLadderSkippingATenth) {
    const ButtonRow rows[] = {{5.05, true, 4}, {5.5, true, 5}, {0, true, -1}, {17.95, false, -1},
                              {5.5, false, 6}, {5.95, false, 7}, {3, true, 2}};
    for (const ButtonRow& row : rows) {
        BasicRig rig;
        ShowZoomControls(rig.holder);
        SetScale(rig, Basic::SliderPosToScale(row.position));
        const TRect before = rig.map->GetViewRect();
        // Pixel (20, 20) lies in the top control, which zooms in, and (15, 210) in the bottom one,
        // which zooms out.
        rig.Click(0, row.zoomIn ? 20 : 15, row.zoomIn ? 20 : 210);
        SCOPED_TRACE(std::to_string(row.position));
        if (row.wantPosition < 0) {
            EXPECT_EQ(rig.map->GetViewRect(), before);
        } else {
            // The tolerance is relative because the ladder's scales run from 2 down to 0.00005,
            // where one absolute bound could not suit both ends.
            EXPECT_NEAR(rig.map->GetScale(), Basic::ZoomSliderScale(int32_t(row.wantPosition)),
                        1e-3 * Basic::ZoomSliderScale(int32_t(row.wantPosition)));
        }
    }
}

TEST(BrowsingGestures, SliderClickAndDrag) {
    BasicRig rig;
    ShowZoomControls(rig.holder);
    rig.Click(0, 20, 40 + 75); // position 9 (the track is 150 pixels, 18 steps)
    EXPECT_NEAR(rig.map->GetScale(), Basic::ZoomSliderScale(9), 1e-3 * Basic::ZoomSliderScale(9));
    // Drops the messages of the click, so that the check at the end sees the drag alone.
    rig.bus.log.clear();
    // The press is at the height just clicked, so it leaves the scale as it is and only the move
    // adds a Moving.
    rig.Down(0, 20, 115);
    rig.Move(20, 140); // position 12
    EXPECT_TRUE(rig.map->GetQuickDraw());
    EXPECT_NEAR(rig.map->GetScale(), Basic::ZoomSliderScale(12), 1e-3 * Basic::ZoomSliderScale(12));
    rig.Up(0, 20, 140);
    EXPECT_FALSE(rig.map->GetQuickDraw());
    EXPECT_EQ(rig.ViewLog(), (Names{"Moving", "Scale", "Settled"}));
}

TEST(BrowsingGestures, ZoomControlsHiddenLeaveTheClickToTheMap) {
    BasicRig rig;
    ShowZoomControls(rig.holder);
    rig.holder->SetZoomControlsShown(false);
    // This pixel is still inside the top control's rectangle. Were the button active, the scale
    // would go to a ladder rung instead of changing by three.
    rig.Click(0, 20, 20);
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 40000 / 3.0, 2); // a click zoom around (20, 20)
}

TEST(BrowsingGestures, BrowsingAndRulerRules) {
    {
        RulerRig rig; // a left drag pans
        rig.Down(0, 200, 150);
        rig.Move(150, 150);
        rig.Up(0, 150, 150);
        // Dragging 50 pixels left moves the view 5000 units to the right and keeps its size.
        EXPECT_EQ(rig.map->GetViewRect(), (TRect{5000, 30000, 45000, 0}));
    }
    {
        RulerRig rig; // a right drag draws the zoom rectangle
        rig.Down(1, 100, 100);
        rig.Move(200, 175);
        rig.Up(1, 200, 175);
        EXPECT_NEAR(Width(rig.map->GetViewRect()), 10000, 1);
    }
    {
        RulerRig rig; // Shift and the left button zoom by the full power
        rig.Down(0, 200, 150, Qt::ShiftModifier);
        rig.Move(200, 160, Qt::ShiftModifier);
        EXPECT_NEAR(Width(rig.map->GetViewRect()), 40000 * std::pow(1.006, 50), 3);
        rig.Up(0, 200, 160, Qt::ShiftModifier);
    }
    RulerRig rig; // Shift and the right button by a fifth of it
    rig.Down(1, 200, 150, Qt::ShiftModifier);
    rig.Move(200, 160, Qt::ShiftModifier);
    // The exponent is 10 for 10 pixels, where the left button above gave 50.
    EXPECT_NEAR(Width(rig.map->GetViewRect()), 40000 * std::pow(1.006, 10), 3);
    rig.Up(1, 200, 160, Qt::ShiftModifier);
    EXPECT_FALSE(rig.map->GetQuickDraw());
}

// Quarter steps from 0 to 18 go to a scale and back, so the two conversions must be inverses
// between the rungs as well. Whole positions must give the rung's scale exactly.
TEST(SliderLadder, ConversionsAgreeAtAndBetweenTheRungs) {
    for (double p = 0; p <= 18; p += 0.25) {
        const double s = Basic::SliderPosToScale(p);
        EXPECT_NEAR(Basic::ScaleToSliderPos(s), p, 1e-9) << p;
    }
    for (int i = 0; i <= 18; ++i) EXPECT_EQ(Basic::SliderPosToScale(i), Basic::ZoomSliderScale(i));
    // Positions and scales beyond the ladder are held at its ends: -3 acts as rung 0 and 40 as
    // rung 18.
    EXPECT_EQ(Basic::SliderPosToScale(-3), 2.0);
    EXPECT_EQ(Basic::SliderPosToScale(40), 0.00005);
    EXPECT_EQ(Basic::ScaleToSliderPos(5.0), 0);
    EXPECT_EQ(Basic::ScaleToSliderPos(0.00001), 18);
    const TRect track{10, 40, 30, 220}; // 10 pixels a step
    // With whole pixels a tenth of a step apart, each y has to come back unchanged, or the slider
    // would shift when placed from its own scale.
    for (int y = 40; y <= 220; ++y) EXPECT_EQ(Basic::ScaleToSliderY(track, Basic::SliderYToScale(track, y)), y) << y;
    // A track without height has no position to work out, so the result is the scale of rung 0.
    EXPECT_EQ(Basic::SliderYToScale({0, 5, 10, 5}, 7), 2.0); // a track without height
}

// One table of timed scripts: "D<b> x,y" down, "M x,y" move, "U<b> x,y" up,
// "W<n> x,y" wheel notches, "T<ms>" time passes; a trailing "+s" or "+c"
// holds Shift or Ctrl for that event. Each row names the quick-draw state
// after every event ('q' on, '.' off), the view messages in order and a
// check of the final view.
struct GestureRow {
    const char* name;
    bool rulerModel; // "Browsing & Ruler" instead of "Basic Browsing"
    const char* script;
    const char* quick;
    // An empty list means that the gesture must post no view message at all.
    Names views;
    double widthFactor; // final width / first width; 0 leaves it unchecked
};

namespace {

// Plays the script on the rig and returns one quick-draw mark for each mouse event.
template <class R>
std::string RunScript(R& rig, const std::string& script) {
    std::string quick;
    size_t at = 0;
    while (at < script.size()) {
        size_t end = script.find(';', at);
        // The last event has no semicolon after it; taking the end of the string here puts at past
        // the end and stops the loop.
        if (end == std::string::npos) end = script.size();
        std::string ev = script.substr(at, end - at);
        at = end + 1;
        while (!ev.empty() && ev.front() == ' ') ev.erase(0, 1);
        Qt::KeyboardModifiers m = Qt::NoModifier;
        if (ev.size() > 2 && ev[ev.size() - 2] == '+') {
            // A suffix other than s counts as Ctrl.
            m = ev.back() == 's' ? Qt::ShiftModifier : Qt::ControlModifier;
            ev.resize(ev.size() - 2);
        }
        // The first number is the button for D and U and the notch count for W; M has none, hence
        // its own format below.
        int a = 0, x = 0, y = 0;
        const char kind = ev[0];
        if (kind == 'T') {
            rig.Wait(std::stod(ev.substr(1)));
            // Waiting adds no mark, so "D0 100,50; T4000; U0 100,50" yields two marks and not
            // three.
            continue;
        }
        if (kind == 'M') std::sscanf(ev.c_str() + 1, "%d,%d", &x, &y);
        else std::sscanf(ev.c_str() + 1, "%d %d,%d", &a, &x, &y);
        if (kind == 'D') rig.Down(a, x, y, m);
        if (kind == 'M') rig.Move(x, y, m);
        if (kind == 'U') rig.Up(a, x, y, m);
        if (kind == 'W') rig.Wheel(a, x, y, m);
        // Events are 20 ms apart, on top of any T wait.
        rig.Wait(20);
        quick += rig.map->GetQuickDraw() ? 'q' : '.';
    }
    return quick;
}

} // namespace

TEST(BrowsingGestures, TimedScriptsTable) {
    const Names one{"Moving", "Scale", "Changed"};
    // In the drag rows quick draw is off at the press, on from the first move and off after the
    // release. The rectangle rows keep it off throughout, because the view stands still until the
    // button is let go.
    const GestureRow rows[] = {
        {"wheel up", false, "W1 100,50", ".", one, 1 / 2.2},
        {"wheel down with Ctrl", false, "W-1 100,50+c", ".", one, 1.1},
        {"click", false, "D0 100,50; U0 100,50", "..", one, 1 / 3.0},
        {"long click", false, "D0 100,50; T4000; U0 100,50", "..", one, 1 / 3.0},
        {"right click", false, "D1 100,50; U1 100,50", "..", one, 3.0},
        {"left drag zooms", false, "D0 200,150; M 200,160; M 200,170; U0 200,170", ".qq.",
         {"Moving", "Moving", "Scale", "Settled"}, std::pow(1.006, 100)},
        {"right drag pans", false, "D1 200,150; M 150,150; M 100,150; U1 100,150", ".qq.",
         {"Moving", "Moving", "Scale", "Settled"}, 1},
        {"shift rectangle", false, "D0 100,100+s; M 150,130+s; M 200,175+s; U0 200,175+s", "....", one, 0.25},
        {"small rectangle", false, "D0 100,100+s; M 103,110+s; U0 103,110+s", "...", {}, 1},
        {"shift let go first", false, "D0 100,100+s; M 180,170+s; U0 180,170", "...", {}, 1},
        {"ruler model: left drag pans", true, "D0 200,150; M 150,150; U0 150,150", ".q.",
         {"Moving", "Scale", "Settled"}, 1},
        {"ruler model: right drag zooms to the band", true, "D1 100,100; M 200,175; U1 200,175", "...", one, 0.25},
        {"ruler model: shift right drag", true, "D1 200,150+s; M 200,160+s; U1 200,160+s", ".q.",
         {"Moving", "Scale", "Settled"}, std::pow(1.006, 10)},
    };
    for (const GestureRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The two rigs are different template types, so each row creates only the one it needs.
        std::unique_ptr<BasicRig> basic;
        std::unique_ptr<RulerRig> ruler;
        std::string quick;
        TRect view;
        Names views;
        if (row.rulerModel) {
            ruler = std::make_unique<RulerRig>();
            quick = RunScript(*ruler, row.script);
            view = ruler->map->GetViewRect();
            views = ruler->ViewLog();
        } else {
            basic = std::make_unique<BasicRig>();
            quick = RunScript(*basic, row.script);
            view = basic->map->GetViewRect();
            views = basic->ViewLog();
        }
        EXPECT_EQ(quick, row.quick);
        EXPECT_EQ(views, row.views);
        if (row.widthFactor > 0) {
            // The tolerance widens for small factors: 0.25 allows 0.0008, or 32 units of the first
            // width, while 3 allows under 0.00007.
            EXPECT_NEAR(Width(view) / Width(kRigView), row.widthFactor, 2e-4 / row.widthFactor);
        }
    }
}
