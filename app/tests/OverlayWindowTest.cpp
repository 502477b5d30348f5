// The main map over the demo data with the map furniture switched on: the
// NZTM grid, the scale bar, the zoom controls and a four-point ruler with
// its panel and leg labels. The grabbed window is written to
// $BRAKON_SCREENSHOT when set (run the test under xvfb-run with
// QT_QPA_PLATFORM=xcb to look at it), and checked by pixels.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "display/painters/B8ControlerRenderRouteBearing.h"
#include "display/painters/tests/support/ProjTools.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "foundation/app/B8ControlerMsg.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8GuiMapper.h"
#include "display/view/B8ManagerMapInteractionBasic.h"
#include "display/view/B8OverlayPainters.h"
#include "foundation/base/QMapEnums.h"
#include "platform/gfx/tests/support/QtAppEnvironment.h"
#include "shell/B8DemoMap.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment<QApplication>);

TEST(OverlayWindow, FurnitureOverTheDemoMap) {
    TB8DemoMap map(std::string(BRAKON_SOURCE_DIR) + "/data/", mpNZTM);
    ASSERT_TRUE(map.IsInstalled());
    TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteractionBasic>();
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::Install();
    overlay->SetShowCoordGrid(true);
    overlay->SetShowZoomBar(true);
    ASSERT_TRUE(overlay->GetShowZoomBar());
    QWidget window;
    TB8Mapper view(&window);
    window.resize(1024, 768);
    view.Widget()->resize(1024, 768);
    view.SetSize(1024, 768);
    map.AttachView(view, false);
    // Round Lake Taupo, about 100 km across.
    view.SetViewRect({18200000, 57200000, 19200000, 56450000}, true, false);
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    ruler->SetActive(true);
    for (TPoint p : {TPoint{18350000, 57000000}, TPoint{18700000, 57050000}, TPoint{18950000, 56750000},
                     TPoint{18500000, 56600000}})
        ruler->AddPoint(p);
    window.show();
    const QImage shot = view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* path = std::getenv("BRAKON_SCREENSHOT")) shot.save(path);
    ASSERT_EQ(shot.width(), 1024);
    // The zoom-in button's plus sign, top left.
    EXPECT_EQ(shot.pixel(16, 16) & 0xFFFFFF, 0x303030u);
    // The scale bar's box at the bottom centre is light.
    EXPECT_GT(qGray(shot.pixel(512, 760)), 200);
    // The ruler's panel lies inside the view.
    TQMOPaintStruc* ps = view.GetPaintStruc();
    const TRect panel = PaintRulerOverlay(*ps, false);
    EXPECT_GE(panel.Left, 0);
    EXPECT_LE(panel.Right, 1024);
    EXPECT_GE(panel.Top, 0);
    EXPECT_LE(panel.Bottom, 768);
    map.DetachView(view);
    TB8ControlerRuler::ReleaseInstance();
    TB8ControlerRenderOverlay::ReleaseInstance();
    TB8ControlerRenderRouteBearing::ReleaseInstance();
    TB8ControlerMainMapInteractor::ReleaseInstance();
}

// The Web map over the demo data with NZTM numbers shown and the grid
// switched on as the setting does: NZTM's grid, bent, over the map. Where
// PROJ puts two crossings of kilometre lines the grid changed the pixels;
// in a cell's middle it did not. The grabbed window is written to
// $BRAKON_SCREENSHOT_WEB when set.
TEST(OverlayWindow, NZTMGridOverTheWebMap) {
    constexpr double turn = 2 * 20037508.342789244;
    TB8DemoMap map(std::string(BRAKON_SOURCE_DIR) + "/data/", mpEPSG3857);
    ASSERT_TRUE(map.IsInstalled());
    TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteractionBasic>();
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::Install();
    QWidget window;
    TB8Mapper view(&window);
    window.resize(1024, 768);
    view.Widget()->resize(1024, 768);
    view.SetSize(1024, 768);
    map.AttachView(view, false);
    // Wellington, about 25 km across.
    const auto centre = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857", {"-41.29 174.78"});
    ASSERT_EQ(centre.size(), 1u);
    const int32_t cx = int32_t(std::lround(centre[0][0] * 10)), cy = int32_t(std::lround(centre[0][1] * 10));
    view.SetViewRect({cx - 170000, cy + 127500, cx + 170000, cy - 127500}, true, false);
    window.show();
    const QImage plain = view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    TB8ControlerMsg::Instance()->PostFlag(nullptr, true, {msgShowCoordGridChanged});
    ASSERT_TRUE(overlay->GetShowCoordGrid());
    const QImage shot = view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* path = std::getenv("BRAKON_SCREENSHOT_WEB")) shot.save(path);
    TQMOPaintStruc* ps = view.GetPaintStruc();
    ASSERT_EQ(ps->ViewProjection, mpEPSG3857);
    // Kilometre lines near the centre, from its NZTM numbers.
    const auto grid = testsupport::RunCs2cs("EPSG:4326", "EPSG:2193", {"-41.29 174.78"});
    ASSERT_EQ(grid.size(), 1u);
    const double n = std::round(grid[0][0] / 1000) * 1000, e = std::round(grid[0][1] / 1000) * 1000;
    const auto at = testsupport::RunCs2cs(
        "EPSG:2193", "EPSG:3857",
        {std::to_string(n) + " " + std::to_string(e), std::to_string(n + 2000) + " " + std::to_string(e - 3000),
         std::to_string(n + 500) + " " + std::to_string(e + 500)});
    ASSERT_EQ(at.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const double x = at[i][0] < -turn / 4 ? at[i][0] + turn : at[i][0];
        const int px = ps->PixelRect.Left + int(std::lround((x * 10 - ps->WorldRect.Left) * ps->Scale));
        const int py = ps->PixelRect.Bottom - int(std::lround((at[i][1] * 10 - ps->WorldRect.Bottom) * ps->Scale));
        ASSERT_TRUE(px > 1 && py > 1 && px < 1022 && py < 766) << px << ", " << py;
        int changed = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) changed += shot.pixel(px + dx, py + dy) != plain.pixel(px + dx, py + dy);
        if (i < 2)
            EXPECT_GE(changed, 3) << "a crossing at " << px << ", " << py;
        else
            EXPECT_EQ(changed, 0) << "a cell's middle at " << px << ", " << py;
    }
    TB8ControlerMsg::Instance()->PostFlag(nullptr, false, {msgShowCoordGridChanged});
    map.DetachView(view);
    TB8ControlerRenderOverlay::ReleaseInstance();
    TB8ControlerRenderRouteBearing::ReleaseInstance();
    TB8ControlerMainMapInteractor::ReleaseInstance();
}

} // namespace
