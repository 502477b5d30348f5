// The coordinate read-out under the main map with an elevation model
// installed: after a rest of the pointer it gives the ground height, whatever
// moved the map last (the first view, a jump, the wheel, the zoom buttons, a
// drag), with the map drawn as the program draws it: hill shading reading the
// same model, and the overview beside it in the same window repainting at
// once as the view moves (which paints the main map before the view's
// change is announced).
#include "shell/widgets/B8GuiCustomPanel.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "display/layers/B8RenderElementShadingFX.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/view/B8ControlerCurrentViewDEM.h"
#include "display/view/B8ManagerMapInteractionBasicExt.h"
#include "display/view/tests/support/MapRig.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"
#include "mapdata/terrain/tests/support/QdemTerrain.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/widgets/B8GuiOverviewMapper.h"

namespace {

using namespace qdemtest;

class HeightPanelShading : public TQRenderShadingManager {
public:
    explicit HeightPanelShading(std::string file) : File(std::move(file)) {}
    std::string GetDEMFileName() override { return File; }
    std::string File;
};

// The rig's picture with the hill shading over it, as the render queue
// draws a shown shading layer in full passes.
class ShadedSurface : public CountingSurface {
public:
    std::unique_ptr<TB8RenderElementShading> Shading = NewItem<TB8RenderElementShading>(nullptr, -1, "Shading");
    void Render(TQMOPaintStruc& ps, bool clear) override {
        CountingSurface::Render(ps, clear);
        if (ps.FullPass) Shading->Render(ps);
    }
};

using HeightRig = MapRig<TB8ManagerMapInteractionBasicExt>;

class CoordPanelHeights : public ::testing::Test {
protected:
    void SetUp() override {
        Projection = ProductProjection();
        Projection->CurrentProjection = mpNZTM;
        ASSERT_TRUE(WriteBytes(File, BuildQdem(Model())));
        TB8ControlerRenderData::ReleaseInstance();
        TB8ControlerRenderData::Instance()->ShadingManager = std::make_unique<HeightPanelShading>(File);
        TB8ControlerCurrentViewDEM::ReleaseInstance();
        TB8ControlerCurrentViewDEM::Instance()->SubscribeMessages();
        Panel.SubscribeMessages();
        ASSERT_TRUE(Reference.Open(File));
        // The main map as the GUI controller makes it: its client size on the
        // bus at every resize, a hover interval of one second, shown in one
        // window with the overview.
        Rig = std::make_unique<HeightRig>();
        Rig->w()->setParent(&Window);
        Overview = std::make_unique<TB8OverviewMapper>(&Window);
        Overview->Widget()->setGeometry(400, 0, 120, 100);
        Overview->Attach(nullptr);
        Rig->map->DetachRenderer();
        Rig->map->AttachRenderer(&Surface, nullptr);
        Rig->map->OnResize = [this](platform::TControl*) {
            TB8ControlerMsg::Instance()->PostRect(nullptr, TRect{0, 0, Rig->map->Width(), Rig->map->Height()}, 0,
                                                  {msgMainMapResized});
        };
        TB8ControlerMsg::Instance()->PostRect(nullptr, TRect{0, 0, 400, 300}, 0, {msgMainMapResized});
        Rig->map->SetHoverInterval(1000);
        Window.resize(520, 300);
        Window.show();
        // The window system paints the whole window when the overview
        // repaints at once: the main map, invalid since the view moved,
        // draws the new view then, before its change is announced.
        TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapViewMoving}, [this](void*, const TRect&, int32_t) {
            if (!Rig->map->GetQuickDraw()) Draw();
        });
    }
    void TearDown() override {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        Overview.reset();
        Rig.reset();
        Panel.UnsubscribeMessages();
        TB8ControlerCurrentViewDEM::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
        delete Projection;
    }
    // The model in the data folder.
    virtual QdemModel Model() { return MakeTerrain().Model; }
    // The map drawn, as the window system asks once the view changed.
    void Draw() { Rig->w()->grab(); }
    // The pointer brought to rest over the world point: the read-out after
    // the hover interval, and the text it should show there.
    std::pair<std::string, std::string> RestOver(TPoint world) {
        TPoint pixel;
        Rig->map->WorldToPixelPoint(world, pixel);
        EXPECT_TRUE(pixel.X > 0 && pixel.X < 400 && pixel.Y > 0 && pixel.Y < 300) << pixel.X << "," << pixel.Y;
        Rig->Move(pixel.X - 3, pixel.Y);
        Rig->Move(pixel.X, pixel.Y);
        Rig->Wait(1000);
        const TPoint at = Rig->World(pixel.X, pixel.Y);
        // The model's own answer in the layer that suits the scale.
        const TRect view = Rig->map->GetViewRect();
        Reference.SelectDEMLayerByCellSize(int32_t(std::nearbyint((double(view.Right) - view.Left) / 400)));
        const int32_t h = Reference.GetHeight(at, false);
        std::string want = Panel.FormatPosition(at, false, true);
        if (h != Reference.GetNoDataValue()) want += ", " + std::to_string(h) + "m";
        return {Panel.GetCaption(), want};
    }

    testsupport::TempDir Dir;
    std::string File = Dir / "TMBrakon.qdem";
    TB8ControlerProjection* Projection = nullptr;
    TB8CurrentCoordPanel Panel;
    TQOptimizedAreasLayersDEM Reference;
    ShadedSurface Surface;
    QWidget Window;
    std::unique_ptr<HeightRig> Rig;
    std::unique_ptr<TB8OverviewMapper> Overview;
    // Hills inside the terrain's fine and coarse layers, and its corner of
    // no data.
    const TPoint NoDataCorner{kTerrainX + 2400, kTerrainY + 800};
    const TPoint Hill{kTerrainX + 3250, kTerrainY + 850};
    const TPoint Slope{kTerrainX + 4150, kTerrainY + 2050};
};

TEST_F(CoordPanelHeights, EveryRestAfterAnyViewChangeShowsTheHeight) {
    auto& bus = *TB8ControlerMsg::Instance();
    // The first view: around the hills, 40 dm a pixel.
    bus.PostRect(nullptr, {Hill.X - 8000, Hill.Y + 6000, Hill.X + 8000, Hill.Y - 6000}, 0, {msgMapSetView});
    Draw();
    auto [shown, want] = RestOver(Hill);
    ASSERT_EQ(want.back(), 'm') << "the hill has a height";
    EXPECT_EQ(shown, want) << "first view";

    struct Step {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"jump", [&] { bus.PostRect(nullptr, {Slope.X - 6000, Slope.Y + 4500, Slope.X + 6000, Slope.Y - 4500}, 0,
                                    {msgMapSetView}); }},
        {"wheel out",
         [&] {
             TPoint p;
             Rig->map->WorldToPixelPoint(Slope, p);
             Rig->Wheel(-1, p.X, p.Y);
         }},
        {"zoom-in button",
         [&] {
             Rig->manager().ZoomControlsShown = true;
             Rig->manager().ZoomInRect = TRect{4, 4, 24, 24};
             Rig->Click(0, 10, 10);
         }},
        {"drag",
         [&] {
             Rig->Down(0, 200, 150);
             for (int i = 1; i <= 4; ++i) Rig->Move(200 + 5 * i, 150 + 2 * i);
             Rig->Up(0, 220, 158);
         }},
        {"wheel in after the drag",
         [&] {
             TPoint p;
             Rig->map->WorldToPixelPoint(Slope, p);
             Rig->Wheel(1, p.X, p.Y);
         }},
        {"zoom-out button",
         [&] {
             Rig->manager().ZoomControlsShown = true;
             Rig->manager().ZoomOutRect = TRect{4, 40, 24, 60};
             Rig->Click(0, 10, 50);
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        Draw();
        auto [text, expected] = RestOver(Slope);
        EXPECT_EQ(expected.back(), 'm') << expected;
        EXPECT_EQ(text, expected);
    }
}

// A model whose no-data height is its own (-32768, not -9999): where it
// has no data the read-out gives no height, not that value.
class CoordPanelHeightsOwnNoData : public CoordPanelHeights {
protected:
    QdemModel Model() override {
        QdemModel model = MakeTerrain().Model;
        model.NoData = -32768;
        for (QdemLayer& layer : model.Layers) layer.NoData = -32768;
        return model;
    }
};

TEST_F(CoordPanelHeightsOwnNoData, NoHeightWhereTheModelHasNone) {
    ASSERT_EQ(Reference.GetNoDataValue(), -32768);
    TB8ControlerMsg::Instance()->PostRect(nullptr,
                                          {Hill.X - 8000, Hill.Y + 6000, Hill.X + 8000, Hill.Y - 6000}, 0,
                                          {msgMapSetView});
    Draw();
    auto [shown, want] = RestOver(NoDataCorner);
    EXPECT_NE(want.back(), 'm') << want;
    EXPECT_EQ(shown, want);
    std::tie(shown, want) = RestOver(Hill);
    EXPECT_EQ(want.back(), 'm') << "the hill has a height";
    EXPECT_EQ(shown, want);
}

} // namespace
