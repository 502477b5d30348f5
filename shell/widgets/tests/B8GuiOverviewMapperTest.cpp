#include "shell/widgets/B8GuiOverviewMapper.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <QImage>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QGeom.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Pixels32.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/trees/B8SearchResults.h"

namespace {

TEST(OverviewExtent, ParseRows)
{
    struct Row {
        const char* Text;
        bool Ok;
        TRect Extent;
    } rows[] = {
        {"100\n10\n0\n210\n", true, TRect{10, 100, 210, 0}},
        {"100\r\n10\r\n0\r\n210", true, TRect{10, 100, 210, 0}},
        {"100\n10\n0\n", false, {}},            // three lines
        {"100\n10\n0\n210\n5\n", false, {}},    // five lines
        {"100\nten\n0\n210\n", false, {}},      // a word
        {"100\n10\n0\n10\n", false, {}},        // zero width
        {"0\n10\n0\n210\n", false, {}},         // zero height
        {"100\n10\n0\n99999999999\n", false, {}}, // beyond 32 bits
        {"", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        TRect r = kEmptyRect;
        EXPECT_EQ(ParseOverviewExtent(row.Text, r), row.Ok);
        if (row.Ok) {
            EXPECT_EQ(r, row.Extent);
        }
    }
    EXPECT_EQ(OverviewExtentFileName("/a/TMBrakonOverviewV8.bmp"), "/a/TMBrakonOverviewV8.bpr");
}

struct Overview : ::testing::Test {
    TB8OverviewMapper Map;
    std::vector<std::string> Log;
    void SetUp() override
    {
        Map.SetSize(200, 100);
        Map.SetExtent(TRect{0, 1000, 2000, 0}); // 0.1 pixel per unit
        auto& bus = *TB8ControlerMsg::Instance();
        bus.AddRectHandler(this, {msgMapSetView}, [this](void*, const TRect& r, int32_t) {
            Log.push_back("view " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                          std::to_string(r.Right) + "," + std::to_string(r.Bottom));
        });
        bus.AddPointHandler(this, {msgMapCenterOn}, [this](void*, const TPoint& p, int32_t) {
            Log.push_back("centre " + std::to_string(p.X) + "," + std::to_string(p.Y));
        });
        bus.AddNotifyHandler(this, {msgMapMoveBegin}, [this](void*) { Log.push_back("begin"); });
        bus.AddNotifyHandler(this, {msgMapMoveEnd}, [this](void*) { Log.push_back("end"); });
    }
    void TearDown() override { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
    QImage Paint()
    {
        platform::TBitmap32 b;
        b.SetSize(200, 100);
        Map.PaintTo(b);
        return b.Image().copy();
    }
};

TEST_F(Overview, PixelAndWorldConversions)
{
    EXPECT_DOUBLE_EQ(Map.GetScale(), 0.1);
    EXPECT_EQ(Map.WorldToPixel({0, 1000}), (TPoint{0, 0}));
    EXPECT_EQ(Map.WorldToPixel({1005, 505}), (TPoint{100, 49}));
    EXPECT_EQ(Map.PixelToWorld({100, 50}), (TPoint{1000, 500}));
    EXPECT_EQ(Map.PixelToWorld({3, 7}), (TPoint{30, 930}));
}

TEST_F(Overview, BandsFrameAndMark)
{
    Map.SetViewRect(TRect{500, 800, 700, 600}); // pixels 50..70 x 20..40
    Map.SetMarkRect(TRect{1500, 200, 1510, 190}); // one pixel: grown to 8 x 8
    const QImage img = Paint();
    EXPECT_EQ(Map.GetViewPixRect(), (TRect{50, 20, 70, 40}));
    const QColor plain = img.pixelColor(180, 90);
    EXPECT_EQ(plain, QColor(0, 0, 0x7F)); // no picture: dark blue
    EXPECT_NE(img.pixelColor(60, 80), plain); // the vertical band
    EXPECT_NE(img.pixelColor(150, 30), plain); // the horizontal band
    EXPECT_EQ(img.pixelColor(60, 80), img.pixelColor(150, 30));
    EXPECT_NE(img.pixelColor(50, 25), img.pixelColor(55, 25)); // raised edge against the inside
    // The mark: yellow at half strength over blue, 8 x 8 about (150, 80).
    const QColor inMark = img.pixelColor(148, 78);
    EXPECT_GT(inMark.red(), 100);
    EXPECT_GT(inMark.green(), 100);
    EXPECT_EQ(img.pixelColor(140, 70), plain);
}

TEST_F(Overview, SearchResultsAreSquaresOfAtLeastFourPixels)
{
    auto results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Results");
    auto* r = dynamic_cast<TB8SearchResult*>(results->AddChildOfClass(&TB8SearchResult::StaticClass()));
    ASSERT_NE(r, nullptr);
    r->SetLocation(TPoint{1000, 500});
    r->SetViewWidth(10);
    r->SetViewHeight(10);
    results->SetResultCount(1);
    Map.Attach(results.get());
    Map.SetExtent(TRect{0, 1000, 2000, 0});
    const QImage img = Paint();
    // Pixels (99, 49)..(100, 50) grown about their centre to 4 x 4 at
    // (97, 47): a black frame round white.
    EXPECT_EQ(img.pixelColor(97, 47), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(100, 50), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(98, 48), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(99, 49), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(101, 51), QColor(0, 0, 0x7F));
    EXPECT_EQ(img.pixelColor(96, 46), QColor(0, 0, 0x7F));
    // The kept picture follows the results: moved, the square moves.
    r->SetLocation(TPoint{500, 500});
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSearchResultsChanged});
    const QImage moved = Paint();
    EXPECT_EQ(moved.pixelColor(98, 48), QColor(0, 0, 0x7F));
    EXPECT_EQ(moved.pixelColor(48, 48), QColor(255, 255, 255));
    results->ClearChildren();
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSearchResultsChanged});
    EXPECT_EQ(Paint().pixelColor(48, 48), QColor(0, 0, 0x7F));
    Map.Detach();
}

// Only the current results with a location get squares: not a result
// without one (the null point), nor the children kept past the count.
TEST_F(Overview, OnlyCurrentResultsWithALocationGetSquares)
{
    auto results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Results");
    for (TPoint at : {TPoint{1000, 500}, kEmptyPoint, TPoint{500, 500}}) {
        auto* r = dynamic_cast<TB8SearchResult*>(results->AddChildOfClass(&TB8SearchResult::StaticClass()));
        ASSERT_NE(r, nullptr);
        r->SetLocation(at);
        r->SetViewWidth(10);
        r->SetViewHeight(10);
    }
    Map.Attach(results.get());
    results->SetResultCount(1);
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSearchResultsChanged});
    const QImage one = Paint();
    EXPECT_EQ(one.pixelColor(98, 48), QColor(255, 255, 255));
    EXPECT_EQ(one.pixelColor(48, 48), QColor(0, 0, 0x7F));
    // The second result has no location: the picture stays the same.
    results->SetResultCount(2);
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSearchResultsChanged});
    EXPECT_EQ(Paint(), one);
    results->SetResultCount(3);
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSearchResultsChanged});
    EXPECT_EQ(Paint().pixelColor(48, 48), QColor(255, 255, 255));
    // Cleared: the count drops to 0 and the children stay for reuse.
    results->SetResultCount(0);
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSearchResultsChanged});
    const QImage cleared = Paint();
    EXPECT_EQ(cleared.pixelColor(98, 48), QColor(0, 0, 0x7F));
    EXPECT_EQ(cleared.pixelColor(48, 48), QColor(0, 0, 0x7F));
    Map.Detach();
}

TEST_F(Overview, ArrowPointsTowardsAViewOutside)
{
    TPoint c[3];
    ASSERT_TRUE(TB8OverviewMapper::ComputeArrow(TRect{400, 40, 420, 60}, 200, 100, c));
    EXPECT_EQ(c[0], (TPoint{200, 50}));      // on the right border
    EXPECT_EQ(c[1], (TPoint{162, 36}));      // 40 pixels back, 20 degrees off
    EXPECT_EQ(c[2], (TPoint{162, 64}));
    Map.SetViewRect(TRect{4000, 600, 4200, 400});
    const QImage img = Paint();
    const QColor inArrow = img.pixelColor(190, 50);
    EXPECT_GT(inArrow.red(), 100);
    EXPECT_EQ(img.pixelColor(120, 90), QColor(0, 0, 0x7F)); // outside arrow and bands
}

TEST_F(Overview, ClicksAndDrags)
{
    Map.SetViewRect(TRect{500, 800, 700, 600});
    Paint();
    // Ctrl+click: a 7 x 7 pixel area.
    Map.MouseDown(platform::mbLeft, platform::ssCtrl, 100, 50);
    Map.MouseUp(platform::mbLeft, 0, 100, 50);
    // A left click off the view centres there.
    Map.MouseDown(platform::mbLeft, 0, 150, 50);
    Map.MouseUp(platform::mbLeft, 0, 150, 50);
    // A drag of the view rectangle: begin, centres, end.
    Map.MouseDown(platform::mbLeft, 0, 60, 30);
    Map.MouseMove(0, 62, 30);
    Map.MouseMove(0, 64, 30);
    Map.MouseUp(platform::mbLeft, 0, 64, 30);
    // A rubber band.
    Map.MouseDown(platform::mbLeft, 0, 10, 10);
    Map.MouseMove(0, 12, 12); // the band starts at the first move
    Map.MouseMove(0, 30, 20);
    EXPECT_EQ(Map.GetBand(), (TRect{12, 12, 30, 20}));
    Map.MouseUp(platform::mbLeft, 0, 30, 20);
    EXPECT_EQ(Log, (std::vector<std::string>{"view 970,530,1040,460", "centre 1500,500", "begin", "centre 620,700",
                                             "centre 640,700", "end", "view 120,880,300,800"}));
    // Leaving cancels a rubber band without moving the main map.
    Log.clear();
    Map.MouseDown(platform::mbRight, 0, 10, 10);
    Map.MouseMove(0, 30, 20);
    Map.MouseLeave();
    EXPECT_EQ(Map.GetDragKind(), 0);
    Map.MouseUp(platform::mbRight, 0, 30, 20);
    EXPECT_TRUE(Log.empty());
}

TEST_F(Overview, MenuButtonGetsItsBottomLeftCorner)
{
    TPoint at{-1, -1};
    Map.OnMenuButton = [&](TB8OverviewMapper*, TPoint p) { at = p; };
    Map.MouseDown(platform::mbLeft, 0, 5, 5);
    EXPECT_EQ(at, Map.ClientToScreen(TPoint{2, 13}));
    EXPECT_EQ(Map.GetPressMode(), 0);
}

TEST_F(Overview, PictureNeedsItsExtentFile)
{
    testsupport::TempDir scratch;
    const std::filesystem::path dir = scratch.Path();
    const std::string bmp = (dir / "TMBrakonOverviewV8.bmp").string();
    platform::TBitmap32 pic;
    pic.SetSize(20, 10);
    pic.Image().fill(QColor(10, 200, 30));
    ASSERT_TRUE(platform::SaveBitmapFile(pic, bmp));
    std::filesystem::remove(OverviewExtentFileName(bmp));
    EXPECT_FALSE(Map.LoadPictureFile(bmp, true));
    std::ofstream(OverviewExtentFileName(bmp)) << "100\n10\n0\n";
    EXPECT_FALSE(Map.LoadPictureFile(bmp, true));
    EXPECT_FALSE(Map.HasPicture());
    std::ofstream(OverviewExtentFileName(bmp)) << "1000\n0\n0\n2000\n";
    EXPECT_TRUE(Map.LoadPictureFile(bmp, true));
    EXPECT_EQ(Map.GetPictureExtent(), (TRect{0, 1000, 2000, 0}));
    const QImage img = Paint();
    EXPECT_EQ(img.pixelColor(100, 50), QColor(10, 200, 30));
}

struct OverviewPictureFile : Overview {
    // A folder of this test's own: tests running at the same time (other
    // worktrees, ctest -j) shared one fixed folder and removed each other's files.
    testsupport::TempDir Dir;
    std::string Bmp = Dir.Path() + "Picture.bmp";
    void SetUp() override
    {
        Overview::SetUp();
        platform::TBitmap32 pic;
        pic.SetSize(20, 10);
        pic.Image().fill(QColor(10, 200, 30));
        ASSERT_TRUE(platform::SaveBitmapFile(pic, Bmp));
        std::ofstream(OverviewExtentFileName(Bmp)) << "1000\n0\n0\n2000\n";
    }
    void TearDown() override
    {
        Overview::TearDown();
    }
};

TEST_F(OverviewPictureFile, AnswersAndFitsBeforeThePixelsAreDecodedOnFirstPaint)
{
    Map.SetExtent(TRect{0, 5000, 9000, 0});
    ASSERT_TRUE(Map.LoadPictureFile(Bmp, true));
    EXPECT_TRUE(Map.HasPicture());
    EXPECT_TRUE(Map.HasPendingPicture());
    EXPECT_EQ(Map.GetPictureExtent(), (TRect{0, 1000, 2000, 0}));
    EXPECT_EQ(Map.GetRequestedExtent(), Map.GetPictureExtent());
    EXPECT_DOUBLE_EQ(Map.GetScale(), 0.1);
    // The file's bytes were read at load: it may go before the first paint.
    std::filesystem::remove(Bmp);
    const QImage img = Paint();
    EXPECT_FALSE(Map.HasPendingPicture());
    EXPECT_TRUE(Map.HasPicture());
    EXPECT_EQ(img.pixelColor(100, 50), QColor(10, 200, 30));
}

// A file whose pixels are short or not plainly stored is loaded at once, so
// that a failure still answers false and leaves no picture (a picture loaded
// before is gone either way).
TEST_F(OverviewPictureFile, DamagedPixelsAnswerAsLoadingAtOnceDid)
{
    std::string good;
    {
        std::ifstream in(Bmp, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string compressed = good;
    compressed[30] = 1;
    const std::pair<const char*, std::string> rows[] = {
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 54)},
        {"compressed", compressed},
    };
    for (const auto& [name, bytes] : rows) {
        SCOPED_TRACE(name);
        std::ofstream(Bmp, std::ios::binary | std::ios::trunc) << good;
        ASSERT_TRUE(Map.LoadPictureFile(Bmp, true));
        std::ofstream(Bmp, std::ios::binary | std::ios::trunc) << bytes;
        platform::TBitmap32 atOnce;
        const bool expected = platform::LoadBitmapFile(atOnce, Bmp);
        EXPECT_EQ(Map.LoadPictureFile(Bmp, true), expected);
        EXPECT_FALSE(Map.HasPendingPicture());
        EXPECT_EQ(Map.HasPicture(), expected);
        if (!expected) {
            EXPECT_EQ(Map.GetPictureExtent(), kEmptyRect);
        }
        Paint();
        EXPECT_EQ(Map.HasPicture(), expected);
    }
}

} // namespace

namespace {

TEST(OverviewPictures, InstalledPicturesLoadWithTheirExtents)
{
    for (const char* prefix : {"TM", "WM"}) {
        TB8OverviewMapper map;
        map.SetSize(150, 210);
        const std::string file = std::string(BRAKON_SOURCE_DIR) + "/data/GUI/" + prefix + "BrakonOverviewV8.bmp";
        ASSERT_TRUE(map.LoadPictureFile(file, true)) << prefix;
        EXPECT_EQ(map.GetRequestedExtent(), map.GetPictureExtent());
        EXPECT_GT(map.GetScale(), 0);
    }
}

} // namespace

// The overview's own blend over opaque rows gives what the general blend gives.
TEST(OverviewBlend, MatchesTheGeneralBlendOnOpaqueRows)
{
    std::vector<uint32_t> under(256), fast, general;
    for (uint32_t v = 0; v < 256; ++v) under[v] = 0xFF000000u | (v << 16) | ((255 - v) << 8) | ((v * 7) & 0xFF);
    for (uint32_t colour : {0xFF808080u, 0xFFFFFF00u, 0xFF2FF800u, 0xFF000000u, 0xFFFFFFFFu, 0xFF13579Bu})
        for (int alpha = 0; alpha < 256; ++alpha) {
            fast = general = under;
            BlendOpaqueRow(fast.data(), int(fast.size()), colour, uint8_t(alpha));
            platform::BlendRow32(reinterpret_cast<platform::TColor32*>(general.data()), int(general.size()), colour,
                                 uint8_t(alpha));
            ASSERT_EQ(fast, general) << std::hex << colour << " alpha " << std::dec << alpha;
        }
}
