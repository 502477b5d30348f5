// The main map as the GUI controller sets it up: every zoom gesture stops at
// the width of the projection's map area when zooming out and at the
// narrowest view when zooming in.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "display/view/B8ManagerMapInteractionBasic.h"
#include "display/view/tests/support/MapRig.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "shell/gui/B8ControlerGUI.h"

namespace {

using Rig = MapRig<TB8ManagerMapInteractionBasic>;

// The on-map zoom controls as the overlay controller places them.
void ShowZoomControls(TB8ControlerMainMapInteractor* holder)
{
    holder->GetManager();
    holder->SetZoomControlsShown(true);
    holder->SetZoomControlTopRect({10, 10, 30, 30});
    holder->SetZoomControlBottomRect({10, 200, 30, 220});
    holder->SetZoomControlMiddleRect({10, 40, 30, 190});
}

// A left drag that zooms: 20 pixels a move, down (out) or up (in).
void DragZoom(Rig& rig, int direction, Qt::MouseButton button = Qt::LeftButton)
{
    const int b = button == Qt::LeftButton ? 0 : 1;
    rig.Down(b, 200, 150);
    int y = 150;
    for (int i = 0; i < 15; ++i) rig.Move(200, y += 20 * direction);
    rig.Up(b, 200, y);
}

struct Gesture {
    const char* name;
    bool out;     // zooms out
    bool reaches; // fitted to the limit rather than stopping short of it
    std::function<void(Rig&)> once;
};

} // namespace

TEST(MainMapZoomLimits, EveryGestureStopsAtTheMapAreaWidthAndTheNarrowestView)
{
    TB8ControlerProjection* projection = ProductProjection();
    const Gesture gestures[] = {
        {"zoom-out button", true, false, [](Rig& r) { r.Click(0, 20, 210); }},
        {"zoom-in button", false, false, [](Rig& r) { r.Click(0, 20, 20); }},
        {"slider at its far end", true, false, [](Rig& r) { r.Click(0, 20, 190); }},
        {"slider at its near end", false, false, [](Rig& r) { r.Click(0, 20, 40); }},
        {"wheel down", true, true, [](Rig& r) { r.Wheel(-1, 200, 150); }},
        {"wheel up", false, true, [](Rig& r) { r.Wheel(1, 200, 150); }},
        {"shift wheel down", true, true, [](Rig& r) { r.Wheel(-1, 300, 50, Qt::ShiftModifier); }},
        {"shift wheel up", false, true, [](Rig& r) { r.Wheel(1, 300, 50, Qt::ShiftModifier); }},
        {"right click", true, true, [](Rig& r) { r.Click(1, 200, 150); }},
        {"left click", false, true, [](Rig& r) { r.Click(0, 200, 150); }},
        {"left drag down", true, false, [](Rig& r) { DragZoom(r, 1); }},
        {"left drag up", false, false, [](Rig& r) { DragZoom(r, -1); }},
        {"shift rectangle", false, true,
         [](Rig& r) {
             r.Down(0, 200, 150, Qt::ShiftModifier);
             r.Move(210, 158, Qt::ShiftModifier);
             r.Up(0, 210, 158, Qt::ShiftModifier);
         }},
        {"set view (history, jump, home)", true, true,
         [](Rig& r) {
             const TRect v = r.map->GetViewRect();
             TB8ControlerMsg::Instance()->PostRect(nullptr, InflateWorldRect(v, WorldRectWidth(v)), 0,
                                                   {msgMapSetView});
         }},
    };
    for (const uint8_t code : {mpNZTM, mpEPSG3857}) {
        projection->CurrentProjection = code;
        const int32_t areaWidth = WorldRectWidth(projection->GetMapBounds());
        for (const Gesture& g : gestures) {
            SCOPED_TRACE(std::string(g.name) + " in projection " + std::to_string(code));
            Rig rig;
            ShowZoomControls(rig.holder);
            TB8ControlerGUI::ApplyPanLimits(rig.map.get());
            EXPECT_EQ(rig.map->MaxWorldWidth, areaWidth);
            rig.map->SetViewRect(projection->GetDefaultViewRect(), false, false);
            int32_t widest = 0, narrowest = INT32_MAX;
            for (int i = 0; i < 40; ++i) {
                g.once(rig);
                const int32_t w = WorldRectWidth(rig.map->GetViewRect());
                widest = std::max(widest, w);
                narrowest = std::min(narrowest, w);
            }
            if (g.out) {
                EXPECT_LE(widest, areaWidth);
                if (g.reaches) {
                    EXPECT_EQ(widest, areaWidth);
                }
            } else {
                EXPECT_GE(narrowest, rig.map->MinWorldWidth);
                // The ladder stops at 2 pixels a decimetre, the others at the narrowest view.
                EXPECT_LE(narrowest, g.reaches ? rig.map->MinWorldWidth + 1 : 400 / 2);
            }
        }
    }
    projection->CurrentProjection = mpNZTM;
    delete projection;
}
