// Icon sheets, texture sets and the shared render data.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "display/painters/QControlerRenderCMI.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/QBitMapImageGrid.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/modules/B8ModuleCatalogue.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"
#include "mapdata/terrain/tests/support/QdemTerrain.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/ImageList.h"

using platform::TBitmap32;

namespace {
// A sheet of cells, each cell filled with its own colour (index + 1 in the blue byte).
std::unique_ptr<TBitmap32> Sheet(int columns, int rows, int cell) {
    auto bp = std::make_unique<TBitmap32>(columns * cell, rows * cell);
    TBitmap32& b = *bp;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x)
                    b.SetPixel(c * cell + x, r * cell + y, 0xFF000000u | uint32_t(r * columns + c + 1));
    return bp;
}
} // namespace

TEST(IconSheets, SheetCutRowByRowAndGrowth) {
    TQBitMapImageGrid32 grid;
    EXPECT_TRUE(grid.AddSheet(*Sheet(2, 3, 32), 0xFF00FF)); // 64 x 96
    ASSERT_EQ(grid.GetCount(), 6);
    TBitmap32 out(32, 32);
    grid.Draw(out, 0, 0, 3);
    EXPECT_EQ(out.Pixel(5, 5), 0xFF000004u); // row 1, column 1: the fourth cell
    TQBitMapImageGrid32 empty;
    TBitmap32 icon(32, 32);
    icon.Clear(0xFF102030u);
    for (int i = 0; i < 31; ++i) empty.AddImage(icon, 0);
    ASSERT_NE(empty.Sheet(), nullptr);
    EXPECT_EQ(empty.Sheet()->Width(), 992); // 31 columns
    EXPECT_EQ(empty.Sheet()->Height(), 32);
    empty.AddImage(icon, 0);
    EXPECT_EQ(empty.Sheet()->Height(), 64); // the 32nd icon: a second row
    EXPECT_EQ(empty.Rows(), 2);
}

TEST(IconSheets, TransparentColourHasAlphaZero) {
    TQBitMapImageGrid32 grid;
    TBitmap32 icon(32, 32);
    icon.Clear(0xFF00FF00u);
    icon.SetPixel(4, 4, 0xFFFF00FFu); // magenta
    grid.AddImage(icon, 0);
    EXPECT_EQ(grid.Sheet()->Pixel(4, 4) >> 24, 0u);
    EXPECT_EQ(grid.Sheet()->Pixel(5, 4) >> 24, 255u);
}

TEST(IconSheets, SaveLayoutRows) {
    struct Row {
        int count, rows;
    };
    for (Row r : {Row{64, 4}, Row{37, 1}, Row{30, 1}, Row{60, 2}, Row{1, 1}}) EXPECT_EQ(IconSheetRows(r.count), r.rows) << r.count;
    testsupport::TempDir dir;
    TQBitMapImageGrid32 grid;
    grid.AddSheet(*Sheet(8, 8, 32), 0);
    ASSERT_EQ(grid.GetCount(), 64);
    TQBitMapImageList list;
    list.SetCellWidth(32);
    list.SetCellHeight(32);
    list.AddSheet(*Sheet(8, 8, 32), 0xFF00FF);
    ASSERT_EQ(list.GetCount(), 64);
    ASSERT_TRUE(list.SaveToFile(dir / "icons.bmp"));
    TBitmap32 saved;
    ASSERT_TRUE(platform::LoadBitmapFile(saved, dir / "icons.bmp"));
    EXPECT_EQ(saved.Width(), 16 * 32);
    EXPECT_EQ(saved.Height(), 4 * 32);
    EXPECT_EQ(saved.Pixel(5, 32 + 5), 0xFF000011u); // icon 16 starts the second row
}

TEST(IconSheets, NamesFileKeepsTheIconCount) {
    testsupport::TempDir dir;
    ASSERT_TRUE(platform::SaveBitmapFile(*Sheet(3, 1, 20), dir / "sheet.bmp"));
    for (auto [lines, expect] : std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
             {{"a", "b", "c", "d", "e"}, {"a", "b", "c"}}, {{"a", "b"}, {"a", "b", ""}}}) {
        std::ofstream names(dir / "sheet.nam");
        for (const auto& l : lines) names << l << "\n";
        names.close();
        TQBitMapImageList sheet;
        sheet.SetCellWidth(20);
        sheet.SetCellHeight(20);
        ASSERT_TRUE(sheet.LoadFromFile(dir / "sheet.bmp", 0xFF00FF, false, true));
        EXPECT_EQ(sheet.Names, expect);
    }
}

// The shipped user icon sheet: 32-pixel cells, each with its name.
TEST(IconSheets, ShippedUserIconsHaveTheirNames) {
    TQBitMapImageGrid32 sheet;
    ASSERT_TRUE(sheet.LoadFromFile(std::string(BRAKON_SOURCE_DIR) + "/data/icons/BrakonUserIcons.bmp", 0xFF00FF, false,
                                   true));
    ASSERT_GT(sheet.GetCount(), 0);
    ASSERT_EQ(sheet.Names.size(), static_cast<size_t>(sheet.GetCount()));
    EXPECT_EQ(sheet.Names.front(), "Home");
    for (const std::string& name : sheet.Names) EXPECT_FALSE(name.empty());
}

// The shipped fill textures: whole opaque tiles of 96 pixels, each with a
// pattern (not one flat colour).
TEST(Textures, ShippedTilesAreWholePatterns) {
    TQBitMapImages32 t;
    ASSERT_GT(t.LoadFromFile(std::string(BRAKON_SOURCE_DIR) + "/data/textures/BrakonTextures.bmp", 96, true, 96), 0);
    for (int i = 0; i < t.GetCount(); ++i) {
        const platform::TBitmap32* tile = t.GetImage(i);
        ASSERT_NE(tile, nullptr);
        ASSERT_EQ(tile->Width(), 96);
        ASSERT_EQ(tile->Height(), 96);
        bool varies = false;
        int clear = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                clear += (tile->Pixel(x, y) >> 24) != 255u;
                varies = varies || tile->Pixel(x, y) != tile->Pixel(0, 0);
            }
        EXPECT_EQ(clear, 0) << i;
        EXPECT_TRUE(varies) << i;
    }
}

TEST(Textures, TilesOfASheet) {
    testsupport::TempDir dir;
    ASSERT_TRUE(platform::SaveBitmapFile(*Sheet(3, 2, 96), dir / "tex.bmp")); // 288 x 192
    TQBitMapImages32 t;
    EXPECT_EQ(t.LoadFromFile(dir / "tex.bmp", 96, true, 96), 6);
    EXPECT_EQ(t.GetImage(4)->Pixel(0, 0), 0xFF000005u);
    EXPECT_EQ(t.LoadFromFile(dir / "tex.bmp", 0, true, 0), 1);
    EXPECT_EQ(t.GetImage(0)->Width(), 288);
    EXPECT_EQ(t.LoadFromFile(dir / "missing.bmp", 96, true, 96), 0);
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_EQ(t.GetImage(-1), nullptr);
}

TEST(RenderData, IconSheetsLayersAndCellRelease) {
    TB8ControlerRenderData::ReleaseInstance();
    TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
    double now = 1000;
    data->Clock = [&] { return now; };
    auto modules = NewItem<TB8ModuleFolder>(nullptr, -1, "Vector Modules");
    modules->AdoptChild(NewItem<TB8VectorModule>(nullptr, -1, "M"));
    auto* module = static_cast<TB8VectorModule*>(modules->GetChild(0));
    auto layer = NewItem<TDMOLayerProxy>(nullptr, -1, "L");
    layer->SetUniqueLayerID(77);
    layer->SetLayerID(5);
    module->AdoptChild(std::move(layer));
    // No icon files anywhere: four empty sheets at stable numbers. The
    // user icons' list is refilled, not replaced: the style panels keep it.
    const platform::TImageList* userIcons = data->UserIconImages.get();
    data->Initialize(nullptr, modules.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(data->UserIconImages.get(), userIcons);
    ASSERT_EQ(data->IconSheets.size(), 4u);
    EXPECT_EQ(data->GetIconSheet(0), data->GetIconSheet(1));
    EXPECT_EQ(data->GetIconSheet(9), data->GetIconSheet(1));
    EXPECT_EQ(data->GetIconSheet(4)->GetCellWidth(), 34);
    EXPECT_EQ(data->AddIconSheet("/no/such/file.bmp", 16, false, 0, 16), -1);
    EXPECT_NE(data->FindLayerByUniqueID(77, true), nullptr);
    EXPECT_NE(data->FindLayerByLayerID(5, true), nullptr);
    EXPECT_EQ(data->FindLayerByUniqueID(5, true), nullptr);
    module->SetDataMissing(true);
    EXPECT_EQ(data->FindLayerByUniqueID(77, true), nullptr);
    EXPECT_NE(data->FindLayerByUniqueID(77, false), nullptr);
    // Release at most every ten seconds.
    const double start = data->LastRelease;
    now += 5;
    data->ReleaseUnusedCells(true);
    EXPECT_EQ(data->LastRelease, start);
    now += 6;
    data->ReleaseUnusedCells(true);
    EXPECT_EQ(data->LastRelease, now);
    now += 1;
    data->ReleaseUnusedCells(true);
    EXPECT_EQ(data->LastRelease, now - 1);
    TB8ControlerRenderData::ReleaseInstance();
    EXPECT_EQ(TB8ControlerRenderData::AccessInstance(0), nullptr);
}

// The raster share: the shading manager made at initialisation, geo images
// found by unique layer id, and the elevation model closed when the
// projection is about to change.
TEST(RenderData, ShadingManagerAndGeoImages) {
    testsupport::TempDir dir;
    TB8ControlerRenderData::ReleaseInstance();
    TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
    auto images = NewItem<TB8ModuleFolder>(nullptr, -1, "Image Modules");
    images->AdoptChild(NewItem<TB8ImageModule>(nullptr, -1, "M"));
    auto* module = static_cast<TB8ImageModule*>(images->GetChild(0));
    auto* folder = static_cast<TQGeoImageProxyFolder*>(module->CreateChild(21286, -1, true));
    auto* image = static_cast<TQMOGeoImageProxy*>(folder->CreateChild(21285, -1, true));
    image->SetLayerID(620101);
    data->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, images.get());
    ASSERT_NE(data->ShadingManager, nullptr);
    EXPECT_NE(dynamic_cast<TB8ManagerRenderShading*>(data->ShadingManager.get()), nullptr);
    EXPECT_EQ(data->FindGeoImageByID(620101, true), image);
    EXPECT_EQ(data->FindGeoImageByID(7, false), nullptr);
    module->SetDataMissing(true);
    EXPECT_EQ(data->FindGeoImageByID(620101, true), nullptr);
    EXPECT_EQ(data->FindGeoImageByID(620101, false), image);

    const std::string qdem = dir / "t.qdem";
    ASSERT_TRUE(qdemtest::WriteBytes(qdem, qdemtest::BuildQdem(qdemtest::MakeTerrain().Model)));
    TQOptimizedAreasLayersDEM* dem = data->ShadingManager->GetDEM();
    ASSERT_TRUE(dem->Open(qdem));
    TB8ControlerMsg::Instance()->PostInt(nullptr, 3, {msgProjectionChanging});
    EXPECT_FALSE(dem->IsOpen());
    TB8ControlerRenderData::ReleaseInstance();
}

namespace {
struct CountingCMI : TQControlerRenderCMIBase {
    static inline int Begins = 0, Ends = 0;
    void BeginPass() override { ++Begins; }
    void EndPass() override { ++Ends; }
};
} // namespace

TEST(RenderData, TheQueueOpensAndClosesTheRasterRenderersPass) {
    TQControlerRenderCMIBase::ReleaseInstance();
    TQControlerRenderCMIBase::Instance([]() -> TQControlerRenderCMIBase* { return new CountingCMI(); });
    auto queue = NewItem<TB8RenderQueue>();
    queue->BeforeRender();
    EXPECT_EQ(CountingCMI::Begins, 1);
    EXPECT_EQ(CountingCMI::Ends, 0);
    queue->AfterRender();
    EXPECT_EQ(CountingCMI::Ends, 1);
    TQControlerRenderCMIBase::ReleaseInstance();
    queue->BeforeRender(); // no renderer: nothing to tell
}

TEST(IconSheets, LoadPictureFromBytesInMemory) {
    testsupport::TempDir dir;
    auto sheet = Sheet(3, 2, 8);
    ASSERT_TRUE(platform::SaveBitmapFile(*sheet, dir / "s.bmp"));
    const std::string text = testsupport::ReadFile(dir / "s.bmp");
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    TQBitMapImageGrid32 grid;
    grid.SetCellWidth(8);
    grid.SetCellHeight(8);
    EXPECT_TRUE(grid.LoadPicture(&bytes, "", false, true, 0xFF00FF));
    EXPECT_EQ(grid.GetCount(), 6);
    const std::vector<uint8_t> junk(10, 1);
    EXPECT_FALSE(grid.LoadPicture(&junk, "", false, true, 0xFF00FF));
    EXPECT_FALSE(grid.LoadPicture(nullptr, dir / "none.bmp", false, true, 0xFF00FF));
}

// A sheet of thousands of small cells grows the grid many times: every cell
// keeps its pixels through each growth, magenta turns transparent, and a
// picture smaller than its cell reads as black beyond its edges.
// The modules keep their layers in layer folders, nested or not: the
// look-ups enter the folders (a folder is never answered itself) but not a
// layer's own data sets.
TEST(RenderData, LayersInLayerFoldersAreFound) {
    TB8ControlerRenderData::ReleaseInstance();
    TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
    auto modules = NewItem<TB8ModuleFolder>(nullptr, -1, "Vector Modules");
    FillVectorModules(modules.get(), &TB8VectorModule::StaticClass(), "TM", false);
    auto* module = static_cast<TQC*>(modules->GetChild(0));
    auto adopt = [](TQC* parent, auto item) {
        auto* raw = item.get();
        parent->AdoptChild(std::move(item));
        return raw;
    };
    auto* outer = adopt(module, NewItem<TDMOLayerFolderProxy>(nullptr, -1, "Outer"));
    outer->SetUniqueLayerID(900001);
    auto* inner = adopt(outer, NewItem<TDMOLayerFolderProxy>(nullptr, -1, "Inner"));
    auto* deep = adopt(inner, NewItem<TDMOLayerProxy>(nullptr, -1, "Deep"));
    deep->SetUniqueLayerID(900002);
    deep->SetLayerID(9999);
    // A layer below a layer (where its data sets hang) is not one of the module's.
    auto* below = adopt(deep, NewItem<TDMOLayerProxy>(nullptr, -1, "Below"));
    below->SetUniqueLayerID(900003);
    data->Initialize(nullptr, modules.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const struct {
        int32_t ID;
        const char* Name; // nullptr: none
        const char* Folder;
    } rows[] = {
        {110901, "Coastline", "Water"},          // a fixed id in the topographic module's folder
        {310001, "Large Parcels", "North Island Property"},
        {350003, "Small Parcels", "South Island Property"},
        {900002, "Deep", "Inner"},               // two folders down
        {900001, nullptr, nullptr},              // the folder itself
        {900003, nullptr, nullptr},              // below a layer
        {123, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        TDMOLayerProxy* layer = data->FindLayerByUniqueID(row.ID, true);
        if (!row.Name) {
            EXPECT_EQ(layer, nullptr) << row.ID;
            continue;
        }
        ASSERT_NE(layer, nullptr) << row.ID;
        EXPECT_EQ(layer->GetDisplayName(), row.Name) << row.ID;
        ASSERT_NE(layer->GetParent(), nullptr);
        EXPECT_EQ(layer->GetParent()->GetDisplayName(), row.Folder) << row.ID;
    }
    EXPECT_EQ(data->FindLayerByLayerID(9999, true), deep);
    TB8ControlerRenderData::ReleaseInstance();
}

TEST(IconSheets, ManyGrowthsKeepEveryCellPixelForPixel) {
    TQBitMapImageGrid32 grid;
    grid.SetCellWidth(12);
    grid.SetCellHeight(24);
    const int columns = 40, rows = 30;
    TBitmap32 sheet(columns * 12, rows * 24);
    std::mt19937 random(7);
    for (int y = 0; y < sheet.Height(); ++y)
        for (int x = 0; x < sheet.Width(); ++x)
            sheet.SetPixel(x, y, random() % 5 == 0 ? 0xFFFF00FFu : (0xFF000000u | (random() & 0xFFFFFFu)));
    ASSERT_TRUE(grid.AddSheet(sheet, 0xFF00FF));
    TBitmap32 small(5, 7);
    small.Clear(0xFF123456u);
    ASSERT_TRUE(grid.AddImage(small, 0));
    ASSERT_EQ(grid.GetCount(), columns * rows + 1);
    EXPECT_GT(grid.Rows(), 1);
    int wrong = 0;
    for (int i = 0; i < columns * rows; ++i) {
        const int left = (i % grid.Columns()) * 12, top = (i / grid.Columns()) * 24;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint32_t p = sheet.Pixel((i % columns) * 12 + x, (i / columns) * 24 + y);
                const uint32_t want = (p & 0xFFFFFFu) == 0xFF00FFu ? 0xFF00FFu : p;
                wrong += grid.Sheet()->Pixel(left + x, top + y) != want;
            }
    }
    EXPECT_EQ(wrong, 0);
    const int n = columns * rows, left = (n % grid.Columns()) * 12, top = (n / grid.Columns()) * 24;
    EXPECT_EQ(grid.Sheet()->Pixel(left + 4, top + 6), 0xFF123456u);
    EXPECT_EQ(grid.Sheet()->Pixel(left + 5, top + 6), 0xFF000000u);
    EXPECT_EQ(grid.Sheet()->Pixel(left + 4, top + 7), 0xFF000000u);
}

// A tall sheet of many icons (a hostile bitmap can hold thousands) is cut
// into a sheet made once at its final size, with every icon in its place.
TEST(IconSheets, ATallSheetIsLaidOutAtItsFinalSizeAtOnce) {
    TQBitMapImageGrid32 grid;
    grid.SetCellWidth(8);
    grid.SetCellHeight(8);
    ASSERT_TRUE(grid.AddSheet(*Sheet(3, 400, 8), 0xFF00FF)); // 1,200 icons
    ASSERT_EQ(grid.GetCount(), 1200);
    EXPECT_EQ(grid.Columns(), 125); // 1000 pixels of 8-pixel cells
    EXPECT_EQ(grid.Rows(), 10);
    ASSERT_NE(grid.Sheet(), nullptr);
    EXPECT_EQ(grid.Sheet()->Height(), 80);
    TBitmap32 out(8, 8);
    for (int i : {0, 124, 125, 1199}) {
        grid.Draw(out, 0, 0, i);
        EXPECT_EQ(out.Pixel(3, 3), 0xFF000000u | uint32_t(i + 1)) << i;
    }
    // One more icon goes on in the last row's free cells.
    TBitmap32 icon(8, 8);
    icon.Clear(0xFF102030u);
    grid.AddImage(icon, 0);
    EXPECT_EQ(grid.Rows(), 10);
}

// A sheet cut into more cells than a grid holds is refused whole, for both
// kinds of grid; one of exactly that many loads, and nothing more can be
// added after it.
TEST(IconSheets, SheetsOfTooManyCellsAreRefused) {
    constexpr int kSide = 128; // 128 x 128 one-pixel cells: the cap exactly
    static_assert(int64_t(kSide) * kSide == TQBitMapImageGrid::kMaxCells);
    TBitmap32 full(kSide, kSide), over(kSide + 1, kSide), one(1, 1);
    full.Clear(0xFF203040u), over.Clear(0xFF203040u), one.Clear(0xFF203040u);
    TQBitMapImageGrid32 grid;
    grid.SetCellWidth(1);
    grid.SetCellHeight(1);
    EXPECT_FALSE(grid.AddSheet(over, 0xFF00FF));
    EXPECT_EQ(grid.GetCount(), 0);
    EXPECT_TRUE(grid.AddSheet(full, 0xFF00FF));
    EXPECT_EQ(grid.GetCount(), kSide * kSide);
    EXPECT_FALSE(grid.AddSheet(one, 0xFF00FF));
    EXPECT_EQ(grid.GetCount(), kSide * kSide);
    TQBitMapImageList list;
    list.SetCellWidth(1);
    list.SetCellHeight(1);
    EXPECT_FALSE(list.AddSheet(over, 0xFF00FF));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.AddSheet(one, 0xFF00FF));
    EXPECT_EQ(list.GetCount(), 1);
}
