/*
 * Exercises finding cells by point and by rectangle, hiding, restyling and saving on one small
 * tree of map grids. Each test builds its own Grids, so a flag or style changed in one cannot leak
 * into another. Rectangles are given left, top, right, bottom with the top the larger number, so y
 * grows upwards. The searches are tried at three levels, from the root, from a grid and from a
 * cell, and the last test sends the tree through a file and searches the loaded copy.
 */
#include "mapdata/trees/QMapGrids.h"

#include <gtest/gtest.h>

#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/tests/support/TreeFiles.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::MOBlockBuilder;

namespace {

// A cell whose block holds the outline of the rectangle (empty: no block).
TB8MapGridCell* AddCell(TQC* parent, const std::string& title, const TRect& r = kEmptyRect)
{
    auto* cell = dynamic_cast<TB8MapGridCell*>(parent->AddChildOfClass(&TB8MapGridCell::StaticClass()));
    cell->SetDisplayName(title);
    cell->SetCellTitle(title);
    if (r != kEmptyRect) {
        // The four corners run round from the top left and the first is not repeated at the end:
        // {0, 100, 100, 0} gives (0,100), (100,100), (100,0), (0,0).
        const TQMOBlock b = MOBlockBuilder()
                                .Points(mokPolygon, {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom},
                                                     {r.Left, r.Bottom}})
                                .Build();
        cell->SetMapData(static_cast<int32_t>(b.size()), b.data());
    }
    return cell;
}

// Two sheets side by side sharing the edge x = 100, and a sheet that is
// only a folder of two smaller cells.
struct Grids {
    std::unique_ptr<TB8MapGrids> root = NewItem<TB8MapGrids>(nullptr, -1, "Map Grids");
    // These point into the tree under root, so the tests can compare a found cell by address.
    TB8MapGrid* sheets = nullptr;
    TB8MapGridCell *west = nullptr, *east = nullptr, *folder = nullptr, *small = nullptr, *deep = nullptr;

    Grids()
    {
        sheets = dynamic_cast<TB8MapGrid*>(root->AddChildOfClass(&TB8MapGrid::StaticClass()));
        west = AddCell(sheets, "West", {0, 100, 100, 0});
        east = AddCell(sheets, "East", {100, 100, 200, 0});
        folder = AddCell(sheets, "Folder");
        small = AddCell(folder, "Small", {300, 100, 350, 50});
        // Deep is a child of Small but lies outside its outline, x 400 to 450 against 300 to 350,
        // so finding it shows that a search goes below a cell whose own block misses the point.
        deep = AddCell(small, "Deep", {400, 100, 450, 50});
    }
};

} // namespace

TEST(MapGrids, FindingCells)
{
    Grids g;
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {100, 50}, false), g.west); // the shared edge: the first
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {150, 50}, false), g.east);
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {325, 75}, false), g.small);
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {425, 75}, false), g.deep);
    // x = 250 falls in the gap between East, which ends at 200, and Small, which starts at 300.
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {250, 50}, false), nullptr);
    // The strip reaches x = 310 and so overlaps Small by 10; the next one stops at 290, short of
    // it.
    EXPECT_TRUE(GridsIntersectRect(g.root.get(), {240, 60, 310, 55}));
    EXPECT_FALSE(GridsIntersectRect(g.root.get(), {240, 60, 290, 55}));

    // A cell without a block and without its subitems shown is never met.
    g.folder->SetShowSubitems(false);
    // The rectangle covers Small and Deep completely, so the refusal comes from the folder's flag
    // and not from the position.
    EXPECT_FALSE(CellIntersectsRect(g.folder, {0, 1000, 1000, 0}));
    EXPECT_EQ(FindCellAt(g.folder, {325, 75}, false), nullptr);
    EXPECT_EQ(FindCellAt(g.folder, {325, 75}, true), g.small); // unless hidden ones are asked for
    g.folder->SetShowSubitems(true);

    // A hidden cell is passed over, also by the search for hidden items
    // below a visible grid's cells.
    g.small->SetShow(false);
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {325, 75}, false), nullptr);
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {325, 75}, true), nullptr);
    g.small->SetShow(true);
}

TEST(MapGrids, HiddenGridsAndSubitems)
{
    Grids g;
    g.sheets->SetShow(false);
    // The rectangle is exactly West's, and West itself is still shown: the hidden grid alone keeps
    // it from being met.
    EXPECT_FALSE(GridsIntersectRect(g.root.get(), {0, 100, 100, 0}));
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {50, 50}, false), nullptr);
    EXPECT_EQ(GridsFindCellAt(g.root.get(), {50, 50}, true), g.west);
    g.sheets->SetShow(true);
    g.sheets->SetShowSubitems(false);
    // Here the grid is shown again and just its subitems are off, which is enough to hide West
    // from the search.
    EXPECT_FALSE(GridIntersectsRect(g.sheets, {0, 100, 100, 0}));
    // A hidden first cell is taken only when hidden ones are asked for.
    g.sheets->SetShowSubitems(true);
    g.west->SetShow(false);
    EXPECT_EQ(GridFindCellAt(g.sheets, {100, 50}, false), g.east);
    EXPECT_EQ(GridFindCellAt(g.sheets, {100, 50}, true), g.west);
}

TEST(MapGrids, RestylingAGrid)
{
    Grids g;
    const uint32_t gridColour = g.sheets->GetLineColor();
    // The colour goes to the cells at every depth, while the grid keeps its own, which is why that
    // was read beforehand.
    GridSetLineColor(g.sheets, 0x0000FF);
    EXPECT_EQ(g.sheets->GetLineColor(), gridColour);
    for (TB8MapGridCell* c : {g.west, g.east, g.folder, g.small, g.deep})
        EXPECT_EQ(c->GetLineColor(), 0x0000FFu) << c->GetDisplayName();
    // Sizes are held between 4 and 20: 30 is stored as 20, and the 1 below as 4.
    GridSetFontSize(g.sheets, 30);
    for (TB8MapGridCell* c : {g.west, g.east, g.folder, g.small, g.deep})
        EXPECT_EQ(c->GetCellFontSize(), 20) << c->GetDisplayName();
    GridSetFontSize(g.sheets, 1);
    EXPECT_EQ(g.deep->GetCellFontSize(), 4);
}

TEST(MapGrids, ClassesAndTheGridsFile)
{
    testsupport::TempDir dir;
    Grids g;
    g.west->SetCoordinatePostfix("BQ31");
    // The two flags get opposite values, so a load that mixed them up would fail.
    g.sheets->SetShowTitle(true);
    g.sheets->SetShowName(false);
    // Saved records name their class by code, so these numbers must stay as they are for existing
    // files to load.
    EXPECT_EQ(TB8MapGrids::StaticClass().GetClassCode(), 300);
    EXPECT_EQ(TB8MapGrid::StaticClass().GetClassCode(), 301);
    EXPECT_EQ(TB8MapGridCell::StaticClass().GetClassCode(), 302);
    EXPECT_EQ(g.west->GetImageIndex(), 149);
    EXPECT_EQ(g.west->GetPropertyCount(), 13);
    EXPECT_EQ(g.sheets->GetPropertyCount(), 12);
    EXPECT_EQ(g.west->GetCellFontSize(), 8);
    ASSERT_EQ(testsupport::SaveTree(g.root.get(), dir / "TMBrakon.grd"), "");

    // Loading into a new root makes sure that what is found below came from the file and not from
    // g.
    auto loaded = NewItem<TB8MapGrids>(nullptr, -1, "Map Grids");
    ASSERT_EQ(testsupport::LoadTree(loaded.get(), dir / "TMBrakon.grd"), "");
    auto* sheets = dynamic_cast<TB8MapGrid*>(loaded->GetChild(0));
    ASSERT_NE(sheets, nullptr);
    EXPECT_TRUE(sheets->GetShowTitle());
    EXPECT_FALSE(sheets->GetShowName());
    auto* west = dynamic_cast<TB8MapGridCell*>(sheets->GetChild(0));
    ASSERT_NE(west, nullptr);
    EXPECT_EQ(west->GetCellTitle(), "West");
    EXPECT_EQ(west->GetCoordinatePostfix(), "BQ31");
    // Deep sits three cells down, so this one search needs the nesting, the blocks and the titles
    // to have survived.
    EXPECT_EQ(GridsFindCellAt(loaded.get(), {425, 75}, false)->GetCellTitle(), "Deep");
}
