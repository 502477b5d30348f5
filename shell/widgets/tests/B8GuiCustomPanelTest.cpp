/*
 * Tests a panel that writes a map position as text, and a panel that paints a vertical gradient.
 * The position tests share a fixture that supplies the projection, height and map sheets; the text
 * is checked from direct formatting calls and from the caption after cursor messages on the shared
 * bus. The gradient test reads pixels of a grabbed image.
 */
#include "shell/widgets/B8GuiCustomPanel.h"

#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QGeom.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/QMapGrids.h"
#include "mapdata/coords/tests/support/ProductProjection.h"

using testsupport::MOBlockBuilder;

namespace {

class CoordPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Projection = ProductProjection();
        Projection->CurrentProjection = mpNZTM;
        // Reads the member at each call, so a test changes the height just by assigning Height,
        // whatever the point.
        Panel.HeightSource = [this](TPoint) { return Height; };
    }
    void TearDown() override { delete Projection; }

    // Adds a rectangular map sheet under one grid, which the first call creates and later calls
    // reuse. Top is the larger Y value.
    TB8MapGridCell* AddSheet(const std::string& name, const TRect& r)
    {
        if (!Grid) Grid = dynamic_cast<TB8MapGrid*>(Grids->AddChildOfClass(&TB8MapGrid::StaticClass()));
        Grid->SetShow(false); // hidden grids are searched as well
        auto* cell = dynamic_cast<TB8MapGridCell*>(Grid->AddChildOfClass(&TB8MapGridCell::StaticClass()));
        cell->SetDisplayName(name);
        const TQMOBlock b = MOBlockBuilder()
                                .Points(mokPolygon, {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom},
                                                     {r.Left, r.Bottom}})
                                .Build();
        cell->SetMapData(static_cast<int32_t>(b.size()), b.data());
        return cell;
    }

    TB8ControlerProjection* Projection = nullptr;
    TB8CurrentCoordPanel Panel;
    double Height = NAN; // no height
    std::unique_ptr<TB8MapGrids> Grids = NewItem<TB8MapGrids>(nullptr, -1, "Map Grids");
    TB8MapGrid* Grid = nullptr;
};

// In tenths of a metre: 17489960 is shown as 1748996.0 and 54276245 as 5427624.5.
const TPoint kP{17489960, 54276245};

TEST_F(CoordPanel, FormatPositionRows)
{
    // The second argument asks for the height and the third for the map sheet; the empty point
    // gives no text even with both.
    EXPECT_EQ(Panel.FormatPosition(kEmptyPoint, true, true), "");
    EXPECT_EQ(Panel.FormatPosition(kP, false, true), "NZTM 1748996.0,5427624.5"); // no grids: ends with coordinates
    EXPECT_EQ(Panel.FormatPosition(kP, true, true), "NZTM 1748996.0,5427624.5");  // no-data height
    Height = 312;
    EXPECT_EQ(Panel.FormatPosition(kP, true, false), "NZTM 1748996.0,5427624.5, 312m");
    EXPECT_EQ(Panel.FormatPosition(kP, false, false), "NZTM 1748996.0,5427624.5");
    Panel.MapGrids = Grids.get();
    // kP lies inside: 17489960 is between 17000000 and 18000000, 54276245 between 54000000 and
    // 55000000.
    AddSheet("BQ31", TRect{17000000, 55000000, 18000000, 54000000});
    EXPECT_EQ(Panel.FormatPosition(kP, true, true), "NZTM 1748996.0,5427624.5, 312m BQ31");
    EXPECT_EQ(Panel.FormatPosition(kP, true, false), "NZTM 1748996.0,5427624.5, 312m");
    Panel.OnFormat = [](TB8CurrentCoordPanel*, TPoint p, std::string& text) { text = "at " + std::to_string(p.X); };
    EXPECT_EQ(Panel.FormatPosition(kP, true, true), "at 17489960");
    // The handler is still set, yet its text does not replace the empty one.
    EXPECT_EQ(Panel.FormatPosition(kEmptyPoint, true, true), "");
}

TEST_F(CoordPanel, FollowsTheCursorAndEmptiesWhenItLeaves)
{
    Height = 5;
    Panel.SubscribeMessages();
    auto& bus = *TB8ControlerMsg::Instance();
    bus.PostPoint(nullptr, kP, 0, {msgMapCursorMoved});
    EXPECT_EQ(Panel.GetCaption(), "NZTM 1748996.0,5427624.5");
    // The resting cursor adds the height; the moving one above left it out although Height was
    // set.
    bus.PostPoint(nullptr, kP, 0, {msgMapCursorResting});
    EXPECT_EQ(Panel.GetCaption(), "NZTM 1748996.0,5427624.5, 5m");
    bus.PostPoint(nullptr, kEmptyPoint, 0, {msgMapCursorMoved});
    EXPECT_EQ(Panel.GetCaption(), "");
    Panel.UnsubscribeMessages();
    // The caption is already empty, so a message that still arrived would show up as coordinates.
    bus.PostPoint(nullptr, kP, 0, {msgMapCursorMoved});
    EXPECT_EQ(Panel.GetCaption(), "");
}

TEST(GradientPanel, PaintsAVerticalGradientBetweenItsColours)
{
    TB8GuiCustomPanel panel;
    panel.resize(40, 30);
    panel.SetGradientColor2(RGBColor(255, 0, 0));
    panel.SetGradientColor1(RGBColor(0, 0, 255));
    panel.SetGradient(true);
    const QImage image = panel.grab().toImage();
    const QColor top = image.pixelColor(20, 0);
    const QColor bottom = image.pixelColor(20, 29);
    // The limits leave room for end rows slightly off the pure colours: one step over 30 rows is
    // about 255 / 30 = 8.5, which still passes with 246 and 9.
    EXPECT_GT(top.red(), 240);
    EXPECT_LT(top.blue(), 15);
    EXPECT_GT(bottom.blue(), 240);
    EXPECT_LT(bottom.red(), 15);
    EXPECT_EQ(image.pixelColor(0, 15), image.pixelColor(39, 15)); // rows are even
    panel.SetGradient(false);
    const QImage flat = panel.grab().toImage();
    EXPECT_EQ(flat.pixelColor(20, 0), flat.pixelColor(20, 29));
}

} // namespace
