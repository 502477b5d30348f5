// The GPS element drawn offscreen: route and track lines with their widths,
// waypoint icons from a fixture sheet with their names, track points as
// squares in the fill colour, the node kinds, empty points and hidden
// folders, the icons-file fallback, tracks beyond 65535 points, its own
// icon sizes, and the queue's lookup of the GPS icon sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/tests/support/GpsBlockBuilder.h"
#include "display/layers/tests/support/SavePicture.h"
#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "foundation/base/QGeom.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/gfx/Bitmap32.h"

using platform::TBitmap32;
using platform::TColor32;

namespace {

// Opaque white. The pixel checks compare all 32 bits, so a pixel counts as untouched only when it
// still has exactly this value.
constexpr TColor32 kGpsGround = 0xFFFFFFFF;
constexpr TColor32 kGreen = 0xFF00FF00;
constexpr TColor32 kBlue = 0xFF0000FF;

// Stands in for the program's file lookup, so that the sheets the element asks for come from the
// test's own folder.
class TIconLocator : public TQControlerIO {
public:
    // Static because the locator is made by a captureless factory and looked up through a shared
    // instance. SetUp sets it before the locator is made.
    static std::string Folder;
    std::string FindInKindFolder(const std::string& name, bool, const std::string&, int) override
    {
        // Directories in the asked name are dropped and the kind is ignored. Whether the file
        // exists is not checked, so a missing sheet shows up only when it is loaded.
        return Folder + "/" + std::filesystem::path(name).filename().string();
    }
};
std::string TIconLocator::Folder;

using testsupport::GpsBlock;

// The icon counts from 1 in the sheet. The name is an index from 0 into the node's waypoint names,
// with -1 for a point without a label.
TB8GpsPointRecord Fix(int32_t x, int32_t y, int32_t icon = 1, int32_t name = -1)
{
    return testsupport::GpsFix(x, y, icon, name);
}

// Each test gets fresh shared services, a GPS tree with one folder, an icon sheet on disk and one
// element. Tests add nodes, call Draw and then look at the bitmap's pixels and the element's
// records.
class GpsElement : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        Dir = std::filesystem::temp_directory_path() / ("brakon-gps-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        TIconLocator::Folder = Dir.string();
        // The present locator has to go first, so that the factory in the next call supplies the
        // one in use.
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TIconLocator()); });
        // Icon 1 is green and named Flag, icon 2 is blue and named Camp. The plain colours let one
        // pixel tell which icon was drawn.
        WriteSheet("BrakonIconsGPS16.imi", {kGreen, kBlue}, {"Flag", "Camp"});

        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        TB8ControlerRenderIconBase::ReleaseInstance();
        // The cast holds because the instance was released just before, so it is this factory that
        // makes the new one.
        Icons = static_cast<TB8ControlerRenderIcon*>(TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New));
        TB8ControlerRenderData::ReleaseInstance();
        Root = NewItem<TB8GpsQMORoot>();
        // The render data gets a plain pointer while the fixture keeps ownership. The element
        // finds its nodes through this root and cannot be prepared without it.
        TB8ControlerRenderData::Instance()->GpsRoot = Root.get();
        Folder = static_cast<TB8GpsQMOProxyFolder*>(Root->AddChildOfClass(&TB8GpsQMOProxyFolder::StaticClass()));
        Element = NewItem<TB8RenderElementGpsUMD>();
    }
    void TearDown() override
    {
        // Taken down in the reverse direction: the element goes before the tree it draws and
        // before the shared renderers it draws with.
        Element.reset();
        Root.reset();
        TB8ControlerRenderData::ReleaseInstance();
        TB8ControlerRenderIconBase::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        std::filesystem::remove_all(Dir);
        TQUniqueIDManager::ReleaseInstance();
    }
    // A 16 x 16 icon sheet written by the sheet's own writer, with its names.
    void WriteSheet(const std::string& name, const std::vector<TColor32>& colours,
                    const std::vector<std::string>& names)
    {
        TQBitMapImageGrid32 sheet;
        sheet.SetCellWidth(16);
        sheet.SetCellHeight(16);
        for (TColor32 c : colours) {
            TBitmap32 icon(16, 16);
            icon.Clear(c);
            sheet.AddImage(icon, 0xFF00FF);
        }
        // A failed ASSERT leaves only this function. SetUp or the test that called it carries on
        // without the sheet.
        ASSERT_TRUE(sheet.SaveToFile((Dir / name).string()));
        // The names go beside the sheet under the same base name, BrakonIconsGPS16.nam for
        // BrakonIconsGPS16.imi, one per line in the order of the icons.
        std::ofstream nam(Dir / std::filesystem::path(name).replace_extension(".nam"));
        for (const auto& n : names)
            nam << n << "\r\n";
    }
    // The node belongs to its parent in the tree, the fixture's folder unless another is given, so
    // callers must not delete the result.
    TB8GpsQMOProxy* AddNode(int kind, const std::vector<TB8GpsPointRecord>& points,
                            const TQStringList& names = {}, TQC* parent = nullptr)
    {
        auto* node = static_cast<TB8GpsQMOProxy*>(
            (parent ? parent : Folder)->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
        const std::vector<uint8_t> block = GpsBlock(kind, points);
        EXPECT_TRUE(node->SetGpsData(int32_t(block.size()), block.data()));
        node->SetWaypointNames(names);
        node->SetLineStyle(0);
        // Lines come out as 0xFFFF0000 and filled squares as 0xFFFFFF00, the two values the pixel
        // checks look for.
        node->SetLineColor(RGBColor(255, 0, 0));
        node->SetFillColor(RGBColor(255, 255, 0));
        return node;
    }
    // A 200 x 200 view of world (0, 2000) - (2000, 0): world (x, y) is
    // pixel (x / 10, (2000 - y) / 10).
    bool Draw()
    {
        // The bitmap is reused by every call, so it is cleared to keep an earlier drawing out of
        // the next check.
        Bitmap.SetSize(200, 200);
        Bitmap.Clear(kGpsGround);
        // The scale is 200 pixels / 2000 units = 0.1. World y grows upwards, so the rectangle's
        // top is 2000 and its bottom 0.
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 200, 200}, {0, 2000, 2000, 0}, 0.1, false, &Bitmap);
        // The result is left to the tests that check it. Drawing goes on either way.
        Element->EnsurePrepared(false);
        // A full pass, so that the recorder holds the records that tests read after drawing.
        return Element->RenderWith(PS, true);
    }
    TColor32 At(int x, int y) const { return Bitmap.Pixel(x, y); }
    // Counts exact matches from top up to but not including bottom, so a blended edge pixel would
    // not count.
    int CountInColumn(int x, int top, int bottom, TColor32 c) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            n += At(x, y) == c ? 1 : 0;
        return n;
    }
    // Right and bottom are excluded. With the ground colour, a result of 0 proves that the area
    // was left untouched.
    int CountNot(int left, int top, int right, int bottom, TColor32 c) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += At(x, y) != c ? 1 : 0;
        return n;
    }

    std::filesystem::path Dir;
    // Borrowed from the shared instance, which TearDown releases.
    TB8ControlerRenderIcon* Icons = nullptr;
    std::unique_ptr<TB8GpsQMORoot> Root;
    // Owned by Root and valid only as long as it.
    TB8GpsQMOProxyFolder* Folder = nullptr;
    std::unique_ptr<TB8RenderElementGpsUMD> Element;
    TBitmap32 Bitmap;
    TQMOPaintStruc PS;
};

} // namespace

TEST_F(GpsElement, ClassAndProperties)
{
    EXPECT_EQ(Element->ClassType().GetClassCode(), 21270);
    EXPECT_EQ(Element->ClassType().GetClassCaption(), "GPS User Map Data Layer");
    EXPECT_EQ(Element->ClassType().GetClassImageIndex(), 136);
    EXPECT_EQ(Element->GetElementKind(), 25);
    EXPECT_EQ(Element->GetPropertyCount(), 14);
    EXPECT_TRUE(Element->GetQuickDraw());
    EXPECT_EQ(Element->GetPropertyString(9), "BrakonIconsGPS16.imi");
    EXPECT_EQ(Element->GetPropertyNumber(10), 16);
    EXPECT_EQ(Element->GetPropertyNumber(12), 3);
    EXPECT_EQ(Element->GetPropertyNumber(13), 16);
    EXPECT_EQ(B8RenderElementFactoryClass(18), &TB8RenderElementGpsUMD::StaticClass());
    // Done last, because the element has no data to work on from here.
    TB8ControlerRenderData::Instance()->GpsRoot = nullptr;
    EXPECT_FALSE(Element->EnsurePrepared(true)) << "no GPS data root";
}

TEST_F(GpsElement, RouteLinesFollowTheirStoredWidths)
{
    TB8GpsQMOProxy* route = AddNode(gdkRoute, {Fix(200, 1000), Fix(1800, 1000)});
    const struct {
        int stored;
        int pixels;
    } rows[] = {{0, 1}, {5, 1}, {6, 1}, {7, 2}, {9, 4}, {20, 4}};
    // The line runs from pixel (20, 100) to (180, 100). Column 100 crosses it midway, so the red
    // pixels in rows 90 to 109 are its thickness: a stored 7 gives 2, and both 9 and 20 give 4.
    for (const auto& r : rows) {
        route->SetLineWidth(r.stored);
        EXPECT_TRUE(Draw()) << r.stored;
        EXPECT_EQ(CountInColumn(100, 90, 110, 0xFFFF0000u), r.pixels) << "stored width " << r.stored;
    }
    SaveTestPicture(Bitmap, "gps_route");
}

TEST_F(GpsElement, WaypointsShowTheirSheetIconsAndNames)
{
    // The points fall on pixels (100, 100) and (50, 50). The first takes icon 2 and name 0, the
    // second icon 1 and no name.
    AddNode(gdkWaypoints, {Fix(1000, 1000, 2, 0), Fix(500, 1500, 1, -1)}, {"Camp"});
    EXPECT_TRUE(Draw());
    SaveTestPicture(Bitmap, "gps_waypoints");
    EXPECT_TRUE(Element->GetIconsLoaded());
    EXPECT_EQ(At(100, 100), kBlue) << "icon 2 of the sheet";
    EXPECT_EQ(At(50, 50), kGreen) << "icon 1";
    EXPECT_GT(CountNot(85, 110, 115, 125, kGpsGround), 10) << "the name under the icon";
    EXPECT_EQ(CountNot(35, 64, 65, 80, kGpsGround), 0) << "a waypoint without a name has no label";
    // A hit on the icon finds its node.
    TQBaseRenderElementRecorder& rec = Element->GetRecorder();
    const int32_t hit = rec.HitTest({100, 100}, true, nullptr);
    ASSERT_GE(hit, 0);
    // The record refers to the node itself, here the folder's first child, and not to the single
    // waypoint.
    EXPECT_EQ(rec.ReadHead(rec.GetRecord(hit)).Object, Folder->GetChild(0));
}

TEST_F(GpsElement, TrackPointsAreNinePixelSquaresInTheFillColour)
{
    AddNode(gdkTrack, {Fix(500, 1000), Fix(1500, 1000)});
    EXPECT_TRUE(Draw());
    SaveTestPicture(Bitmap, "gps_track");
    EXPECT_EQ(At(50, 100), 0xFFFFFF00u) << "the square's middle in the fill colour";
    EXPECT_EQ(At(100, 100), 0xFFFF0000u) << "the line between";
    // Squares of 9 x 9 pixels: the records of the line and of each square.
    TQBaseRenderElementRecorder& rec = Element->GetRecorder();
    // Record 0 is the line, and records 1 and 2 are the squares at pixels (50, 100) and (150,
    // 100).
    ASSERT_EQ(rec.GetCount(), 3);
    for (int32_t i = 1; i < 3; ++i) {
        const TRect r = rec.ReadHead(rec.GetRecord(i)).Extent;
        EXPECT_EQ(r.Right - r.Left, 9) << i;
        EXPECT_EQ(r.Bottom - r.Top, 9) << i;
    }
    // The line starts at column 50 and runs right, so columns 30 to 39 must stay empty.
    EXPECT_EQ(CountNot(30, 80, 40, 120, kGpsGround), 0) << "nothing further out";
    EXPECT_EQ(CountNot(40, 90, 60, 95, kGpsGround), 0) << "no label over the square";
}

TEST_F(GpsElement, KindsEmptyPointsAndHiddenFolders)
{
    // Kind 0 draws nothing, even with points.
    TB8GpsQMOProxy* none = AddNode(gdkNone, {Fix(200, 1000), Fix(1800, 1000)});
    EXPECT_FALSE(Draw());
    EXPECT_EQ(CountNot(0, 0, 200, 200, kGpsGround), 0);
    // Hidden so that the draws below depend on the route alone.
    none->SetShow(false);

    // The empty point is left out; its neighbours are joined directly.
    AddNode(gdkRoute, {Fix(200, 1000), Fix(kEmptyPoint.X, kEmptyPoint.Y), Fix(1800, 1000)});
    // Had the empty point split the route, no line would pass through (100, 100), the middle of
    // the joined line from (20, 100) to (180, 100).
    EXPECT_TRUE(Draw());
    EXPECT_EQ(At(100, 100), 0xFFFF0000u);

    // A folder hidden by its hide scale hides the visible node below it.
    Folder->SetEndScale(0.05);
    // The paint's scale of 0.1 lies beyond the folder's end of 0.05, though the node's own range
    // would still show it.
    EXPECT_FALSE(Draw());
    EXPECT_EQ(CountNot(0, 0, 200, 200, kGpsGround), 0);
}

// The paint's scale (0.1 here) is inside a show range that starts at it and
// outside one that ends at it, for the folder and for the node alike.
TEST_F(GpsElement, ShowRangesHoldTheirStartAndNotTheirEnd)
{
    TB8GpsQMOProxy* route = AddNode(gdkRoute, {Fix(200, 1000), Fix(1800, 1000)});
    // A range holds when start <= scale < end, and both ranges must hold. A node range of 0.1 to
    // 999999 draws, one of 0 to 0.1 does not.
    const struct {
        double folderStart, folderEnd, nodeStart, nodeEnd;
        bool drawn;
    } rows[] = {
        {0, 999999, 0.1, 999999, true},  {0, 999999, 0, 0.1, false},     {0.1, 999999, 0, 999999, true},
        {0, 0.1, 0, 999999, false},      {0, 999999, 0.11, 999999, false}, {0.11, 999999, 0, 999999, false},
        {0, 999999, 0.09, 0.11, true},   {0.09, 0.11, 0.09, 0.11, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.folderStart << ".." << r.folderEnd << " / " << r.nodeStart << ".."
                                        << r.nodeEnd);
        // All four limits are set for each row, since the folder and node are reused and would
        // keep the last row's values.
        Folder->SetStartScale(r.folderStart);
        Folder->SetEndScale(r.folderEnd);
        route->SetStartScale(r.nodeStart);
        route->SetEndScale(r.nodeEnd);
        EXPECT_EQ(Draw(), r.drawn);
        // The returned value and the pixels must agree, so a pass cannot report a drawing it did
        // not make.
        EXPECT_EQ(At(100, 100) == 0xFFFF0000u, r.drawn);
    }
}

TEST_F(GpsElement, AMissingIconsFileFallsBackToTheInstalledSheet)
{
    // No such file is in the fixture's folder. Preparing then loads the standard sheet and puts
    // its name into the element's property.
    Element->SetIconsFile("Elsewhere.imi");
    EXPECT_TRUE(Element->EnsurePrepared(false));
    EXPECT_EQ(Element->GetIconsFile(), "BrakonIconsGPS16.imi");
    EXPECT_TRUE(Element->GetIconsLoaded());
    EXPECT_EQ(Element->GetIconSheet().Names.at(1), "Camp");
    // Without any sheet the lines still draw.
    std::filesystem::remove(Dir / "BrakonIconsGPS16.imi");
    // Makes the element look for its sheet again. Without it the one loaded above would stay in
    // use.
    Element->Reset();
    AddNode(gdkRoute, {Fix(200, 1000), Fix(1800, 1000)});
    // A missing sheet does not make preparing fail, so only GetIconsLoaded tells the two cases
    // apart.
    EXPECT_TRUE(Element->EnsurePrepared(false));
    EXPECT_FALSE(Element->GetIconsLoaded());
    Draw();
    EXPECT_EQ(At(100, 100), 0xFFFF0000u);
}

TEST_F(GpsElement, TracksBeyondSixteenBitCountsDrawEveryIcon)
{
    // Three runs of points lie in view, each in a grid of its own: the first
    // points, those on both sides of the 65535th, and the last. The others lie
    // far outside, where no icon is drawn (drawing 70000 costs half a minute
    // under the sanitizers).
    constexpr int32_t kPoints = 70000;
    // The runs cover points 0 to 39, 65515 to 65554 and 69960 to 69999. A count cut to 16 bits
    // would leave 70000 - 65536 = 4464 points and lose the last two runs.
    const int32_t runs[3] = {0, 65535 - 20, kPoints - 40};
    std::vector<TB8GpsPointRecord> points(kPoints, Fix(-50000, -50000));
    std::vector<std::pair<int, int>> centres;
    for (int run = 0; run < 3; ++run)
        for (int k = 0; k < 40; ++k) {
            // Twelve icons to a row, 16 pixels apart, so the 9-pixel squares do not touch. Forty
            // points fill four rows, hence run * 4; the last run ends at row 8 + 11 * 16 = 184,
            // inside the 200 pixels.
            const int px = 8 + (k % 12) * 16, py = 8 + (run * 4 + k / 12) * 16;
            // The view's mapping turned round: run 1 with k = 13 gives pixel (24, 88), which is
            // world (240, 1120).
            points[size_t(runs[run] + k)] = Fix(px * 10, 2000 - py * 10);
            centres.emplace_back(px, py);
        }
    AddNode(gdkTrack, points);
    EXPECT_TRUE(Draw());
    // One record per icon drawn and one for the line.
    EXPECT_EQ(Element->GetRecorder().GetCount(), 121);
    for (size_t i = 0; i < centres.size(); ++i)
        EXPECT_EQ(At(centres[i].first, centres[i].second), 0xFFFFFF00u) << "icon of run " << i / 40 << ", point " << i % 40;
}

TEST_F(GpsElement, IconsKeepTheElementsOwnSizes)
{
    AddNode(gdkWaypoints, {Fix(1000, 1000, 2)});
    // Spoils the renderer's shared limits before each draw, then measures the icon along row 92,
    // the upper edge of a 16-pixel icon centred on row 100. A larger icon still crosses that row
    // and gives a larger count.
    const auto width = [&] {
        Icons->MinSize = 15; // as another element left the renderer
        Icons->MaxSize = 32;
        Draw();
        int n = 0;
        for (int x = 70; x < 130; ++x)
            n += At(x, 92) != kGpsGround ? 1 : 0;
        return n;
    };
    const int own = width();
    Element->SetMaxRenderSize(32);
    EXPECT_GT(width(), own) << "the element's maximum, not the renderer's last one";
    EXPECT_EQ(Icons->MaxSize, 32) << "the renderer's settings are put back";
}

TEST_F(GpsElement, TheQueueHandsOutTheSheetOfTheLastElementThatLoadedIt)
{
    // Local to the test, so the queue and its elements are gone before TearDown releases the
    // shared services.
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Q");
    EXPECT_EQ(RenderQueueGpsIconSheet(queue.get()), nullptr);
    auto* first = static_cast<TB8RenderElementGpsUMD*>(queue->AddChildOfClass(&TB8RenderElementGpsUMD::StaticClass()));
    auto* folder = static_cast<TQC*>(queue->AddChildByClassIndex(0));
    // Placed inside a folder, so the lookup has to go down the tree and not just through the
    // queue's direct children.
    auto* second =
        static_cast<TB8RenderElementGpsUMD*>(folder->AddChildOfClass(&TB8RenderElementGpsUMD::StaticClass()));
    ASSERT_TRUE(first && second);
    std::filesystem::remove(Dir / "BrakonIconsGPS16.imi");
    EXPECT_TRUE(first->EnsurePrepared(false));
    EXPECT_TRUE(second->EnsurePrepared(false));
    EXPECT_EQ(RenderQueueGpsIconSheet(queue.get()), nullptr) << "none loaded";

    WriteSheet("BrakonIconsGPS16.imi", {kGreen}, {"Flag"});
    // Only the first element is reset. The second keeps its failed load, although the file is
    // there again.
    first->Reset();
    EXPECT_TRUE(first->EnsurePrepared(false));
    EXPECT_EQ(RenderQueueGpsIconSheet(queue.get()), &first->GetIconSheet()) << "the later one failed";
    second->Reset();
    EXPECT_TRUE(second->EnsurePrepared(false));
    // Addresses are compared: the queue hands out the element's own sheet, not a copy. Both
    // elements have one loaded now, so the order in the tree decides.
    EXPECT_EQ(RenderQueueGpsIconSheet(queue.get()), &second->GetIconSheet()) << "the later one in tree order";
}
