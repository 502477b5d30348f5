#include <gtest/gtest.h>

#include "display/render/B8ControlerRenderData.h"
#include "platform/gfx/Bitmap32.h"
#include "display/view/B8ControlerCurrentViewDEM.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"
#include "mapdata/terrain/tests/support/QdemTerrain.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

using namespace qdemtest;

class FixtureShading : public TQRenderShadingManager {
public:
    explicit FixtureShading(std::string file) : File(std::move(file)) {}
    std::string GetDEMFileName() override { return File; }
    std::string File;
};

// The terrain model (layers of 100 and 250 dm cells) behind the render
// data's shading manager, and the controller listening on the bus.
class CurrentViewDEM : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteBytes(file_, BuildQdem(MakeTerrain().Model)));
        TB8ControlerRenderData::ReleaseInstance();
        TB8ControlerRenderData::Instance()->ShadingManager = std::make_unique<FixtureShading>(file_);
        TB8ControlerCurrentViewDEM::ReleaseInstance();
        dem_ = TB8ControlerCurrentViewDEM::Instance();
        dem_->SubscribeMessages();
    }
    void TearDown() override {
        TB8ControlerCurrentViewDEM::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
    }
    TB8ControlerMsg* Bus() { return TB8ControlerMsg::Instance(); }
    // A view w dm wide over the terrain, shown 100 pixels wide.
    void View(int32_t w) {
        Bus()->PostRect(nullptr, {kTerrainX, kTerrainY + 8000, kTerrainX + w, kTerrainY}, 0, {msgMapViewChanged});
    }
    void Resized(int32_t pixels) { Bus()->PostRect(nullptr, {0, 0, pixels, 80}, 0, {msgMainMapResized}); }
    void Finished() { Bus()->Post(nullptr, {msgMapRenderFinished}); }
    TQOptimizedAreasLayersDEM* Model() { return TB8ControlerRenderData::Instance()->ShadingManager->GetDEM(); }

    testsupport::TempDir dir_;
    std::string file_ = dir_ / "t.qdem";
    TB8ControlerCurrentViewDEM* dem_ = nullptr;
    const TPoint hill_{kTerrainX + 3250, kTerrainY + 850};
};

TEST_F(CurrentViewDEM, NoDataUntilBothRectanglesAndAFinishedRender) {
    EXPECT_EQ(dem_->HeightAt(hill_), -9999);
    Resized(100);
    Finished();
    EXPECT_EQ(dem_->HeightAt(hill_), -9999) << "no view yet";
    View(20000);
    EXPECT_EQ(dem_->HeightAt(hill_), -9999) << "the new view is not drawn yet";
    Finished();
    EXPECT_NE(dem_->HeightAt(hill_), -9999);
    // A pan: no data again until the map reports the render finished.
    Bus()->PostRect(nullptr, {kTerrainX + 100, kTerrainY + 8000, kTerrainX + 20100, kTerrainY}, 0, {msgMapViewSettled});
    EXPECT_EQ(dem_->HeightAt(hill_), -9999);
    Finished();
    EXPECT_NE(dem_->HeightAt(hill_), -9999);
}

// The map announces a view as moving before anything else; a window repaint
// may draw it in full before its change is posted. That render counts; one
// that finished before the view was announced does not.
TEST_F(CurrentViewDEM, ARenderOfTheAnnouncedViewCountsThoughItCameFirst) {
    Resized(100);
    View(20000);
    Finished();
    ASSERT_NE(dem_->HeightAt(hill_), -9999);
    const TRect zoomed{kTerrainX, kTerrainY + 4000, kTerrainX + 10000, kTerrainY};
    Bus()->PostRect(nullptr, zoomed, 0, {msgMapViewMoving});
    Finished();
    Bus()->PostRect(nullptr, zoomed, 0, {msgMapViewChanged});
    EXPECT_NE(dem_->HeightAt(hill_), -9999) << "drawn before the change was posted";
    // A render of the old view, then a new one announced and changed.
    Finished();
    const TRect panned{kTerrainX + 100, kTerrainY + 4000, kTerrainX + 10100, kTerrainY};
    Bus()->PostRect(nullptr, panned, 0, {msgMapViewMoving});
    Bus()->PostRect(nullptr, panned, 0, {msgMapViewChanged});
    EXPECT_EQ(dem_->HeightAt(hill_), -9999) << "not drawn yet";
    Finished();
    EXPECT_NE(dem_->HeightAt(hill_), -9999);
    // Settling after a drag: announced while moving, drawn after settling.
    const TRect dragged{kTerrainX + 200, kTerrainY + 4000, kTerrainX + 10200, kTerrainY};
    Bus()->PostRect(nullptr, dragged, 0, {msgMapViewMoving});
    Bus()->PostRect(nullptr, dragged, 0, {msgMapViewSettled});
    EXPECT_EQ(dem_->HeightAt(hill_), -9999);
    Finished();
    EXPECT_NE(dem_->HeightAt(hill_), -9999);
}

// Decimetres per pixel pick the layer: the largest cell not above, else
// the closest above.
TEST_F(CurrentViewDEM, TheLayerSuitsTheScale) {
    Resized(100);
    const struct { int32_t perPixel, cell; } cases[] = {{200, 100}, {50, 100}, {300, 250}, {100, 100}, {250, 250}};
    for (const auto& c : cases) {
        View(c.perPixel * 100);
        Finished();
        const int16_t h = dem_->HeightAt(hill_);
        ASSERT_NE(Model()->GetCurrentLayer(), nullptr);
        EXPECT_EQ(Model()->GetCurrentLayer()->GetMeanCellSize(), c.cell) << c.perPixel;
        EXPECT_EQ(h, Model()->GetCurrentLayer()->GetHeight(hill_, false)) << c.perPixel;
    }
}

TEST_F(CurrentViewDEM, EdgeCases) {
    Resized(0); // a client without width answers no data, never divides by zero
    View(20000);
    Finished();
    EXPECT_EQ(dem_->HeightAt(hill_), -9999);
    // Without a shading manager nothing is read.
    TB8ControlerRenderData::Instance()->ShadingManager.reset();
    Resized(100);
    Finished();
    EXPECT_EQ(dem_->HeightAt(hill_), -9999);
    EXPECT_THROW(TB8ControlerCurrentViewDEM::AccessInstance(3), std::exception);
}

TEST_F(CurrentViewDEM, UnsubscribingClosesTheModel) {
    Resized(100);
    View(20000);
    Finished();
    EXPECT_NE(dem_->HeightAt(hill_), -9999);
    EXPECT_TRUE(Model()->IsOpen());
    dem_->UnsubscribeMessages();
    EXPECT_FALSE(Model()->IsOpen());
    View(40000); // no longer followed
    EXPECT_FALSE(dem_->GetViewChanged());
}

} // namespace
