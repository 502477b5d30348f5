// The main map over the demo data with the map furniture switched on: the
// NZTM grid, the scale bar, the zoom controls and a four-point ruler with
// its panel and leg labels. The grabbed window is written to
// $BRAKON_SCREENSHOT when set (run the test under xvfb-run with
// QT_QPA_PLATFORM=xcb to look at it), and checked by pixels.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include "display/painters/B8ControlerRenderRouteBearing.h"
#include "display/view/B8ControlerMainMapInteractor.h"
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

} // namespace
