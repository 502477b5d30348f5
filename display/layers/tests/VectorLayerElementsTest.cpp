// The product queue and its factory, the vector layer element base and the
// vector-module layer element.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/layers/tests/support/VectorModuleFixture.h"
#include "display/render/B8RenderSurface.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QCTraveler.h"
#include "foundation/objects/QItemStream.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"

using namespace testsupport;

using testsupport::World;

namespace {
// One rendering pass over a 100 x 100 bitmap. The paint structure keeps raw pointers to the bitmap
// and the point buffer beside it, so a Pass must stay where it was built and outlive the drawing.
// The default scale of 0.01 suits a world 10000 wide: 100 pixels / 10000.
struct Pass {
    platform::TBitmap32 bmp{100, 100};
    std::vector<TPoint> buffer = std::vector<TPoint>(32767);
    TQMOPaintStruc ps;
    explicit Pass(const TRect& world, double scale = 0.01, bool full = true) {
        InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, 100, 100}, world, scale, false, &bmp);
        ps.PointBuffer = buffer.data();
        ps.PointBufferCapacity = 32767;
        // Zero makes this a quick pass, which draws from what is already loaded instead of reading
        // cells.
        ps.FullPass = full ? 1 : 0;
    }
};
} // namespace

TEST(B8RenderQueue, FactoryTableAndBackgroundProperty) {
    EXPECT_EQ(B8RenderElementFactoryClass(0), &TB8RenderElementFolder::StaticClass());
    EXPECT_EQ(B8RenderElementFactoryClass(1), &TB8RenderElementDMOVectorLayer::StaticClass());
    // Codes outside the table, above or below, fall back to the folder class instead of failing.
    EXPECT_EQ(B8RenderElementFactoryClass(20), &TB8RenderElementFolder::StaticClass());
    EXPECT_EQ(B8RenderElementFactoryClass(-1), &TB8RenderElementFolder::StaticClass());
    EXPECT_EQ(TB8RenderQueue::StaticClass().GetClassCode(), 21240);
    EXPECT_EQ(TB8RenderElementFolder::StaticClass().GetClassCode(), 21241);
    EXPECT_EQ(TB8RenderElementDMOVectorLayer::StaticClass().GetClassCode(), 21242);
    EXPECT_EQ(TB8RenderQueue::StaticClass().GetPropertyCount(), 4);
    EXPECT_EQ(TB8RenderQueue::StaticClass().GetPropertyTag(3), "BKC");
    EXPECT_EQ(TB8RenderElementDMOVectorLayer::StaticClass().GetPropertyCount(), 26);
    auto q = NewItem<TB8RenderQueue>(nullptr, -1, "Q");
    q->SetBackgroundColor(0x123456);
    EXPECT_EQ(q->GetPropertyNumber(3), platform::clBtnFace); // suspended: the button face
    q->SetSuspended(false);
    EXPECT_EQ(q->GetPropertyNumber(3), 0x123456);
    // The number is rounded, not cut off: 255.6 is stored as 256.
    q->SetPropertyNumber(3, 255.6);
    EXPECT_EQ(q->GetBackgroundColor(), 256);
}

TEST(B8RenderQueue, ASuspendedQueueSavesTheUsersColour) {
    auto q = NewItem<TB8RenderQueue>(nullptr, -1, "Q");
    q->SetBackgroundColor(0x123456);
    ASSERT_TRUE(q->IsSuspended());
    // Were packing to read the colour through the property, as other readers do, the button face
    // would be saved in place of the user's colour.
    const std::vector<uint8_t> packed = PackItem(q.get(), false, true);
    auto back = NewItem<TB8RenderQueue>(nullptr, -1, "R");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    // The unpacked queue is a new one and so suspended too, which is why the stored colour is read
    // here and not the property.
    EXPECT_EQ(back->GetStoredBackgroundColor(), 0x123456);
    EXPECT_EQ(q->GetPropertyNumber(3), platform::clBtnFace) << "readers still see the button face";
}

TEST(VectorLayerElement, TextureNamesLoseAnyFolderOfEitherKind) {
    VectorModuleFixture f;
    auto* e = VectorModuleFixture::AddLayerElement(f.AddFolder("F"), 1, "E");
    const struct {
        const char* stored;
        const char* bare;
    } rows[] = {
        {"C:\\Styles\\Textures\\Grass.bmp", "Grass.bmp"},
        {"/some/folder/Moss.bmp", "Moss.bmp"},
        {"D:/mixed\\Sand.bmp", "Sand.bmp"},
        {"Plain.bmp", "Plain.bmp"},
        {"C:\\folder\\", ""},
    };
    for (const auto& r : rows) {
        // The name is cut after the last slash or backslash, whichever comes later, so stored
        // Windows paths work on every platform. A path ending in a separator leaves an empty name.
        e->SetPropertyString(TB8RenderElementVectorLayer::piFillTexture, r.stored);
        EXPECT_EQ(e->GetFillTexture(), r.bare) << r.stored;
    }
}

// The vector layer's own properties, each tag at its place with its name and kind.
TEST(B8RenderElementVectorLayer, SchemaTagsNamesAndTypes) {
    const TQCItemClass& cls = TB8RenderElementVectorLayer::StaticClass();
    struct Row {
        int index;
        const char* tag;
        const char* name;
        uint8_t kind, sub;
    };
    const Row rows[] = {
        {9, "LIC", "Line Color", ptNumber, pstColor},         {10, "LIW", "Line Width", ptNumber, pstUInt8},
        {11, "LIS", "Line Style", ptListIndex, pstUInt8},     {12, "FLL", "Fill", ptBoolean, pstYesNo},
        {13, "FLC", "Fill Color", ptNumber, pstColor},        {14, "FLS", "Fill Style", ptListIndex, pstUInt8},
        {15, "FTI", "Texture Index", ptNumber, pstInt16},     {16, "FTX", "Fill Texture", ptString, pstFileName},
        {17, "TCK", "Texture Color Key", ptNumber, pstColor}, {18, "TXC", "Text Color", ptNumber, pstColor},
        {19, "TXS", "Text Size", ptNumber, pstInt16},         {20, "TXF", "Text Font", ptString, pstFont},
        {21, "STP", "Shadow Type", ptListIndex, pstUInt8},    {22, "PSD", "Points Size (dm)", ptNumber, pstInt16},
        {23, "PSH", "Points Shape", ptListIndex, pstUInt8},
    };
    // Places 0 to 8 are inherited and the fifteen rows above fill 9 to 23, which makes 24. A
    // property inserted in between would shift the later ones and break code that uses the index
    // constants.
    EXPECT_EQ(cls.GetPropertyCount(), 24);
    for (const Row& r : rows) {
        uint8_t sub = 0;
        EXPECT_EQ(cls.GetPropertyTag(r.index), r.tag) << r.index;
        EXPECT_EQ(cls.GetPropertyName(r.index), r.name) << r.tag;
        EXPECT_EQ(cls.GetPropertyType(r.index, sub), r.kind) << r.tag;
        EXPECT_EQ(sub, r.sub) << r.tag;
    }
    EXPECT_EQ(TB8RenderElementVectorLayer::piTextColor, 18);
    EXPECT_EQ(TB8RenderElementVectorLayer::piTextSize, 19);
}

TEST(B8RenderQueue, ResetAllAndFlushReachEveryDepth) {
    VectorModuleFixture f;
    TB8RenderElementFolder* outer = f.AddFolder("Outer");
    // Class index 0 is the folder in the factory table, which makes the cast valid.
    auto* inner = static_cast<TB8RenderElementFolder*>(outer->AddChildByClassIndex(0));
    auto* deep = VectorModuleFixture::AddLayerElement(inner, 9999, "Deep");
    EXPECT_FALSE(deep->EnsurePrepared(false)); // no such layer
    // Prepared means that preparation was tried, not that it worked. A layer that failed is
    // therefore not tried again until a flush or reset clears the mark.
    EXPECT_TRUE(deep->GetPrepared());
    f.Queue->FlushElements(true);
    EXPECT_TRUE(deep->GetPrepared()); // caches only
    f.Queue->FlushElements(false);
    EXPECT_FALSE(deep->GetPrepared());
    // Flushing must leave the queue's notifications switched on.
    EXPECT_FALSE(f.Queue->GetNotifyDisabled());
    // Prepared once more, since otherwise ResetAll would have nothing to clear and the last check
    // would prove nothing.
    deep->EnsurePrepared(false);
    f.Queue->ResetAll();
    EXPECT_FALSE(deep->GetPrepared());
}

TEST(VectorLayerElement, PropertyWritesAndTextureChoice) {
    VectorModuleFixture f;
    auto* e = VectorModuleFixture::AddLayerElement(f.AddFolder("F"), 1, "E");
    // A value other than the default goes in first, so that the refused 9 can be told from a fall
    // back to the default.
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piLineStyle, 2);
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piLineStyle, 9);
    EXPECT_EQ(e->GetLineStyle(), 2);
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piFillStyle, 8);
    EXPECT_EQ(e->GetFillStyle(), 0);
    // One above the largest colour. Clamping gives 0xFFFFFF, whereas masking to 24 bits would give
    // 0.
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piTextureColorKey, 0x1000000);
    EXPECT_EQ(e->GetTextureColorKey(), 0xFFFFFF);
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piTextureColorKey, -5);
    EXPECT_EQ(e->GetTextureColorKey(), 0);
    EXPECT_EQ(e->GetPropertyString(TB8RenderElementVectorLayer::piLineStyle), "psDot");
    e->SetFillTexture("/some/folder/Grass.bmp");
    EXPECT_EQ(e->GetFillTexture(), "Grass.bmp");

    // Textures: four tiles in the shared set; Fill on sends none.
    TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
    for (int i = 0; i < 4; ++i) {
        auto t = std::make_unique<platform::TBitmap32>(4, 4);
        // A different colour for each tile, so the four images are distinct.
        t->Clear(0xFF000000u + i);
        data->Textures.AddImage(std::move(t));
    }
    Pass p(World(0, 0, 10000, 10000));
    e->SetTextureIndex(3);
    // ApplyStyle hands the style to the shared vector renderer, so the results are read from that
    // instance and not from the element.
    e->ApplyStyle(p.ps);
    EXPECT_EQ(TQControlerRenderVectorBase::Instance()->FillTexture, data->Textures.GetImage(3));
    e->SetFill(true);
    e->ApplyStyle(p.ps);
    EXPECT_EQ(TQControlerRenderVectorBase::Instance()->FillTexture, nullptr);
    // Points size -1 reaches the renderer negative at every scale.
    EXPECT_LT(TQControlerRenderVectorBase::Instance()->PointSize, 0);
    e->SetPointsSize(100);
    e->ApplyStyle(p.ps);
    EXPECT_EQ(TQControlerRenderVectorBase::Instance()->PointSize, 1); // 100 dm x 0.01
}

TEST(VectorLayerElement, OwnTextureLoadedThroughTheLocator) {
    VectorModuleFixture f;
    platform::ForceDirectories(f.Dir / "user/Textures");
    platform::TBitmap32 tile(8, 8);
    tile.Clear(0xFF00FF00u);
    ASSERT_TRUE(platform::SaveBitmapFile(tile, f.Dir / "user/Textures/Moss.bmp"));
    // The locator finds textures in the user folder's "Textures".
    struct Locator : TQControlerIO {
        std::string Root;
        // Only joins the path and does not look whether the file exists: Moss.bmp of kind Textures
        // becomes user/Textures/Moss.bmp below the test folder. A missing file thus shows up only
        // when it is loaded.
        std::string FindInKindFolder(const std::string& name, bool, const std::string& kind, int) override {
            return Root + kind + "/" + ExtractFileName(name);
        }
    };
    // The current instance has to go first. Otherwise request 1 could return it without calling
    // the factory, and the cast to Locator below would be wrong.
    delete TQControlerIO::AccessInstance(0);
    TQControlerIO::AccessInstance(2);
    auto* locator = static_cast<Locator*>(TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new Locator); }));
    locator->Root = f.Dir / "user/";
    auto* e = VectorModuleFixture::AddLayerElement(f.AddFolder("F"), 1, "E");
    // The folder is dropped on setting, so only Moss.bmp is looked up and the foreign path does no
    // harm.
    e->SetFillTexture("C:/elsewhere/Moss.bmp");
    e->SetTextureIndex(-2);
    // The qualified call runs the base class's preparation alone. No module layer is installed
    // here, so the layer element's own override would fail before the texture could be judged.
    EXPECT_TRUE(e->TB8RenderElementVectorLayer::Prepare());
    ASSERT_NE(e->GetLoadedTexture(), nullptr);
    EXPECT_EQ(e->GetLoadedTexture()->Pixel(3, 3), 0xFF00FF00u);
    e->SetFillTexture("Missing.bmp");
    EXPECT_TRUE(e->TB8RenderElementVectorLayer::Prepare()); // never hides the layer
    // The earlier texture is dropped as well, so a failed load does not leave the old pattern on
    // the map.
    EXPECT_EQ(e->GetLoadedTexture(), nullptr);
    // The Locator type and its root folder belong to this test, so the instance is removed before
    // another test can use it.
    delete TQControlerIO::AccessInstance(0);
    TQControlerIO::AccessInstance(2);
}

TEST(VectorLayerElement, LegendSamples) {
    VectorModuleFixture f;
    auto* e = VectorModuleFixture::AddLayerElement(f.AddFolder("F"), 1, "Road");
    e->SetLineColor(RGBColor(255, 0, 0));
    platform::TBitmap32 b(40, 20);
    b.Clear(0xFFFFFFFFu);
    // Without a module layer: not an area, not a line layer.
    e->DrawLegendSample(b.Canvas(), TRect{2, 2, 18, 18}, TRect{20, 2, 40, 18});
    EXPECT_EQ(b.PixelColor(10, 10), clWhite);
    // The plain base element has no module layer to ask, so it shows the line and area samples by
    // itself.
    TB8RenderElementVectorLayer base(nullptr, -1, "Base");
    base.SetLineColor(RGBColor(255, 0, 0));
    b.Clear(0xFFFFFFFFu);
    base.DrawLegendSample(b.Canvas(), TRect{2, 2, 18, 18}, TRect{20, 2, 40, 18});
    // (10, 10) is the centre of the square from 2 to 18, so a diagonal in either direction passes
    // through it.
    EXPECT_EQ(b.PixelColor(10, 10), RGBColor(255, 0, 0)); // the 2-pixel diagonal of a line layer
    base.SetFill(true);
    base.SetFillColor(RGBColor(0, 0, 255));
    b.Clear(0xFFFFFFFFu);
    base.DrawLegendSample(b.Canvas(), TRect{2, 2, 18, 18}, TRect{20, 2, 40, 18});
    // With Fill on, the centre shows the fill colour, and the line colour moves to the border at x
    // = 2.
    EXPECT_EQ(b.PixelColor(10, 10), RGBColor(0, 0, 255));
    EXPECT_EQ(b.PixelColor(2, 10), RGBColor(255, 0, 0));
}

TEST(DMOVectorLayer, LayerIDsColoursAndPreparation) {
    VectorModuleFixture f;
    std::vector<FixtureLayer> layers(1);
    layers[0].Member = "TMNI_L.dme";
    layers[0].UniqueID = 700;
    layers[0].Flags = 0x100;
    layers[0].Root = SingleBlockDataSet(World(0, 0, 10000, 10000),
                                        BuildPackedPointBlock(mokPolyline, {{{1000, 5000}, {9000, 5000}}}, 0));
    f.Install(layers);
    auto* e = VectorModuleFixture::AddLayerElement(f.AddFolder("F"), 700, "L");
    EXPECT_FALSE(e->GetAllowLoadFromFile());
    // Setting the ID also sets whether the layer may come from a file: 4050 turns it on, while 700
    // and 4100 have it off.
    e->SetLayerID(4050);
    EXPECT_TRUE(e->GetAllowLoadFromFile());
    auto* other = VectorModuleFixture::AddLayerElement(f.AddFolder("G"), 4100, "M");
    EXPECT_FALSE(other->GetAllowLoadFromFile());
    // Cleared by hand before going back to 700, so that the layer is taken from the installed
    // module.
    e->SetAllowLoadFromFile(false);
    e->SetLayerID(700);
    // Unknown layer: no preparation, nothing drawn.
    EXPECT_FALSE(other->EnsurePrepared(false));
    // Known layer: its points style is drawn while the stored values keep
    // leaving it to the layer; flag 0x100 ties the colours.
    EXPECT_TRUE(e->EnsurePrepared(false));
    // The Draw getters give the values in effect, here the layer's square of 40. The plain getters
    // keep the stored "layer decides" values, shape moptsLayerDetermined and size -1.
    EXPECT_EQ(e->GetDrawPointsShape(), moptsSquare);
    EXPECT_EQ(e->GetDrawPointsSize(), 40);
    EXPECT_EQ(e->GetPointsShape(), moptsLayerDetermined);
    EXPECT_EQ(e->GetPointsSize(), -1);
    {
        // Packed after preparation on purpose: if the resolved 40 were written into the stored
        // size, the saved style would stay fixed to it and no longer follow the layer.
        const std::vector<uint8_t> packed = PackItem(e, false, false);
        auto copy = NewItem<TB8RenderElementDMOVectorLayer>(nullptr, -1, "C");
        UnpackItem(copy.get(), packed.data(), packed.size(), false, false, nullptr, false);
        EXPECT_EQ(copy->GetPointsShape(), moptsLayerDetermined) << "a style saved after a draw";
        EXPECT_EQ(copy->GetPointsSize(), -1);
    }
    // Stored values of its own win over the layer's.
    e->SetPointsShape(moptsCircle);
    e->SetPointsSize(12);
    EXPECT_EQ(e->GetDrawPointsShape(), moptsCircle);
    EXPECT_EQ(e->GetDrawPointsSize(), 12);
    e->SetPointsShape(moptsLayerDetermined);
    e->SetPointsSize(-1);
    // The tie works both ways: writing the line colour changes the fill colour, and the fill write
    // below changes the line colour.
    e->SetLineColor(0x00AA00);
    EXPECT_EQ(e->GetFillColor(), 0x00AA00);
    e->SetFillColor(0x0000BB);
    EXPECT_EQ(e->GetLineColor(), 0x0000BB);
    // A disabled module hides the layer.
    f.Module->SetDataMissing(true);
    // Without the reset the element would still count as prepared, and the changed module state
    // would go unnoticed.
    e->Reset();
    EXPECT_FALSE(e->EnsurePrepared(false));
    f.Module->SetDataMissing(false);
    e->Reset();
    EXPECT_TRUE(e->EnsurePrepared(false));
}

TEST(DMOVectorLayer, QuickPassDrawsOnlyLoadedCellsAndLabelledLayersRecordNothing) {
    VectorModuleFixture f;
    // A two-level data set: the root is empty, its 2 x 2 cells hold lines.
    DataSetSpec spec;
    spec.Bounds = World(0, 0, 100000, 100000);
    spec.Levels = {{2, 2, 200000, 200000}};
    spec.Lines = 3;
    spec.Points = 4;
    std::vector<FixtureLayer> layers(2);
    layers[0].Member = "TMNI_Cells.dme";
    layers[0].UniqueID = 801;
    layers[0].Root = MakeDataSet(spec);
    layers[1].Member = "TMNI_Labelled.dme";
    layers[1].UniqueID = 802;
    // The extended text is what makes this second layer a labelled one; its data is otherwise the
    // same as the first layer's.
    layers[1].ExtendedText = "NAME";
    layers[1].Root = MakeDataSet(spec);
    f.Install(layers);
    TB8RenderElementFolder* folder = f.AddFolder("F");
    auto* cells = VectorModuleFixture::AddLayerElement(folder, 801, "Cells");
    auto* labelled = VectorModuleFixture::AddLayerElement(folder, 802, "Labelled");
    cells->SetQuickDraw(true);
    labelled->SetQuickDraw(true);
    TQRenderSurface surface;
    surface.Queue = f.Queue.get();
    // Goes from the module to its first layer, to that layer's root data set, and counts the cells
    // below it. The -1 stands for a layer whose root is not loaded, so the result 0 after the
    // quick pass also proves that the root was read.
    auto loadedCells = [&] {
        return static_cast<TQC*>(f.Module->GetChild(0))->GetChildCount() > 0
                   ? static_cast<TQC*>(static_cast<TQC*>(f.Module->GetChild(0))->GetChild(0))->GetChildCount()
                   : -1;
    };
    // A quick pass before any full pass reads no cell (it draws the root's own objects only).
    Pass quick(World(0, 0, 40000, 40000), 0.0025, false);
    surface.Render(quick.ps, true);
    EXPECT_EQ(loadedCells(), 0);
    // A full pass reads the cells in view and records what it draws.
    Pass full(World(0, 0, 40000, 40000), 0.0025, true);
    surface.Render(full.ps, true);
    const int loaded = loadedCells();
    // The view covers 0 to 40000 of a world 100000 wide, so it lies inside one of the 2 x 2 cells.
    EXPECT_GT(loaded, 0);
    // Both layers count as drawn, although the labelled one leaves no records.
    EXPECT_EQ(surface.GetDrawnCount(), 2);
    EXPECT_GT(cells->GetRecorder().GetCount(), 0);
    EXPECT_EQ(labelled->GetRecorder().GetCount(), 0); // the labelled path records nothing
    // Panned to the other corner: a quick pass reads nothing more.
    Pass panned(World(60000, 60000, 40000, 40000), 0.0025, false);
    surface.Render(panned.ps, true);
    EXPECT_EQ(loadedCells(), loaded);
    Pass again(World(60000, 60000, 40000, 40000), 0.0025, true);
    surface.Render(again.ps, true);
    // The new view, 60000 to 100000, lies in the opposite cell. The count can only grow if the
    // cells of the first view are kept while others are read.
    EXPECT_GT(loadedCells(), loaded);
}

// Cells freed between two passes take along every address of them the
// element kept: its display list (whose records name the cells) empties and
// the release is counted; a release that frees nothing keeps both. The next
// passes draw from what they read again (the sanitizers see any stale use).
TEST(DMOVectorLayer, CellsFreedBetweenTwoPassesLeaveNoAddressBehind) {
    VectorModuleFixture f;
    DataSetSpec spec;
    spec.Bounds = World(0, 0, 100000, 100000);
    // Two levels, so that a close view also loads data sets below the first cells and the release
    // has to free a whole branch.
    spec.Levels = {{2, 2, 200000, 200000}, {2, 2, 60000, 60000}};
    spec.Lines = 3;
    spec.Points = 4;
    std::vector<FixtureLayer> layers(1);
    layers[0].Member = "TMNI_Cells.dme";
    layers[0].UniqueID = 801;
    layers[0].Root = MakeDataSet(spec);
    f.Install(layers);
    auto* e = VectorModuleFixture::AddLayerElement(f.AddFolder("F"), 801, "Cells");
    e->SetQuickDraw(true);
    TQRenderSurface surface;
    surface.Queue = f.Queue.get();
    TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
    // Looked up anew at each use instead of being kept. A release frees the root's children but
    // leaves the root itself.
    auto root = [&] { return static_cast<TQC*>(static_cast<TQC*>(f.Module->GetChild(0))->GetChild(0)); };
    // Every record names the root or a data set loaded below it.
    auto recordsNameLiveSets = [&] {
        // Holds addresses for comparison only. The object named by a record is never followed, so
        // a stale record makes the check fail instead of reading freed memory.
        std::vector<const void*> live;
        for (TQCFastTraveler t(root()); !t.Done; t.Next()) live.push_back(t.Current);
        TQBaseRenderElementRecorder& r = e->GetRecorder();
        for (int32_t i = 0; i < r.GetCount(); ++i)
            if (std::find(live.begin(), live.end(), r.ReadHead(r.GetRecord(i)).Object) == live.end()) return false;
        return true;
    };
    const struct {
        TRect View;
        bool ReleaseTwice;
    } cases[] = {
        {World(0, 0, 40000, 40000), false},        // one cell of the first level
        {World(20000, 20000, 60000, 60000), true}, // across all four, then a release that frees nothing
        {World(0, 0, 20000, 20000), false},        // down to the second level
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.View.Left);
        // The scale follows the width of the view, so each one fills the bitmap exactly: 100 /
        // 20000 = 0.005 for the closest.
        Pass full(c.View, 100.0 / WorldRectWidth(c.View), true);
        surface.Render(full.ps, true);
        ASSERT_GT(root()->GetChildCount(), 0);
        ASSERT_GT(e->GetRecorder().GetCount(), 0);
        EXPECT_TRUE(recordsNameLiveSets());
        const uint64_t releases = data->CellReleases;
        // Puts the last release far back in time, so that no waiting period counted from it can
        // hold back the next call. This is repeated before each release in the loop.
        data->LastRelease = -1e18;
        data->ReleaseUnusedCells(false);
        EXPECT_EQ(root()->GetChildCount(), 0);
        EXPECT_EQ(e->GetRecorder().GetCount(), 0);
        // The count goes up once per release that frees something, not once per freed cell.
        EXPECT_EQ(data->CellReleases, releases + 1);
        if (c.ReleaseTwice) {
            data->LastRelease = -1e18;
            data->ReleaseUnusedCells(false);
            // Nothing was left to free, so the count stays at one above the starting value and
            // does not reach two.
            EXPECT_EQ(data->CellReleases, releases + 1);
        }
        // A quick pass reads nothing and draws the root only; the full pass
        // after it reads the cells again.
        Pass quick(c.View, 100.0 / WorldRectWidth(c.View), false);
        surface.Render(quick.ps, true);
        EXPECT_EQ(root()->GetChildCount(), 0);
        Pass again(c.View, 100.0 / WorldRectWidth(c.View), true);
        surface.Render(again.ps, true);
        EXPECT_GT(root()->GetChildCount(), 0);
        EXPECT_GT(e->GetRecorder().GetCount(), 0);
        EXPECT_TRUE(recordsNameLiveSets());
        // The picture drawn from the cells read again must equal the first one pixel by pixel,
        // which shows that the release lost nothing.
        bool same = true;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) same = same && full.bmp.Pixel(x, y) == again.bmp.Pixel(x, y);
        EXPECT_TRUE(same);
        // Frees the cells before the next case. Left in place, they could satisfy its check for
        // loaded children even if its own pass read nothing.
        data->LastRelease = -1e18;
        data->ReleaseUnusedCells(false);
    }
}

TEST(VectorLayerElement, MakeEditableForShapefilesAndForModuleLayersOfOwnFiles) {
    // A shapefile element is editable as it stands, without a module or any preparation.
    EXPECT_TRUE(NewItem<TB8RenderElementSHPVectorLayer>()->CanMakeEditable());
    VectorModuleFixture f;
    std::vector<FixtureLayer> layers;
    layers.push_back({"Tracks.dmx", 77, SingleBlockDataSet({0, 100, 100, 0}, {}), ""});
    f.Install(layers);
    auto* e = VectorModuleFixture::AddLayerElement(f.AddFolder("F"), 77, "Tracks");
    EXPECT_FALSE(e->CanMakeEditable()) << "no module layer yet";
    ASSERT_TRUE(e->EnsurePrepared(true));
    EXPECT_FALSE(e->CanMakeEditable()) << "compiled module data";
    // The layer and its data stay the same; only this flag turns it from compiled module data into
    // a file of the user's own. Preparation is run again before the answer is checked.
    e->SetAllowLoadFromFile(true);
    ASSERT_TRUE(e->EnsurePrepared(true));
    EXPECT_TRUE(e->CanMakeEditable());
}
