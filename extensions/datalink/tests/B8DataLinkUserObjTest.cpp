// User objects as sheet rows and back: the header and row texts of saved
// locations, GPS points and icon collections; linked rows made into icons,
// GPS points and saved locations; the import and export commands' questions
// and messages; the settings dialog's values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "display/view/B8ControlerEditing.h"
#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSettings.h"
#include "extensions/datalink/B8DataLinkUserObjIO.h"
#include "extensions/datalink/tests/support/MemorySheet.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"

using testsupport::TFakeDataLinkGUI;

namespace {

// Map coordinates are whole tenths, so 17489960 and 54276240 become "1748996.0,5427624.0". Tests
// use this for expected rows whose coordinates are read back from the object rather than written
// out by hand.
std::string Pair(int32_t x, int32_t y) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f,%.1f", x / 10.0, y / 10.0);
    return buf;
}

// At and Size are in tenths, like the map coordinates: Size 1000 reads back as "100.0" in a row.
struct TIconSpec {
    std::string Text;
    TPoint At;
    uint32_t Icon;
    int32_t Size;
};

// A block of text points with icons, as the user's icon layers hold them.
TQMOBlock IconBlock(const std::vector<TIconSpec>& icons) {
    // The block is allocated once at its final size, so the data bytes are summed first. Each
    // point takes 12 bytes (two 4-byte coordinates and 4 head bytes) plus its text, so "Hut" needs
    // 15.
    int32_t dataLength = 0;
    for (const TIconSpec& s : icons) dataLength += 12 + static_cast<int32_t>(s.Text.size());
    const auto count = static_cast<int32_t>(icons.size());
    TQMOBlock block(CalcMapDataBlockSize(count, dataLength), 0);
    TRect all{0, 0, 0, 0};
    InitMapDataBlockForObjects(block.data(), all, count, dataLength, 0);
    uint32_t offset = 0;
    // Object entries are numbered from 1 and the vector from 0, hence the i - 1 on the next line.
    for (int32_t i = 1; i <= count; ++i) {
        const TIconSpec& s = icons[static_cast<std::size_t>(i - 1)];
        const int32_t length = 12 + static_cast<int32_t>(s.Text.size());
        // Y grows upwards, so Top is the larger value. Halving drops the odd unit: Size 100001
        // gives 50000 to each side and so a width of 100000.
        const TRect bounds{s.At.X - s.Size / 2, s.At.Y + s.Size / 2, s.At.X + s.Size / 2, s.At.Y - s.Size / 2};
        InitMapObjectEntry(GetMapObjectEntry(block.data(), i), mokTextPoint, bounds, length, offset, s.Icon);
        uint8_t* data = GetMapDataArea(block.data()) + offset;
        WriteBlockInt32(data, s.At.X);
        WriteBlockInt32(data + 4, s.At.Y);
        // These four bytes fill positions 8 to 11, between the point and its text; together with
        // the coordinates they make up the 12 in the length.
        const uint8_t head[4] = {4, 255, 2, 0};
        std::copy(head, head + 4, data + 8);
        // No terminator is written. The text ends where the record's length says, so that length
        // must match the text exactly.
        std::copy(s.Text.begin(), s.Text.end(), data + 12);
        offset += static_cast<uint32_t>(length);
    }
    // The block was set up with an all-zero rectangle, so its overall bounds can only be worked
    // out once the last entry has been written.
    UpdateMapDataBlockBounds(block.data());
    return block;
}

// An empty list leaves the layer without map data, which is how tests get a fresh export target. A
// refused block is reported as a test failure, but the layer is still returned.
std::unique_ptr<TB8UserIcon> IconLayer(const std::vector<TIconSpec>& icons) {
    auto layer = NewItem<TB8UserIcon>();
    layer->SetProjection(mpNZTM, false);
    if (!icons.empty()) {
        const TQMOBlock b = IconBlock(icons);
        EXPECT_TRUE(layer->SetMapData(static_cast<int32_t>(b.size()), b.data())) << layer->GetMapDataError();
    }
    return layer;
}

// The defaulted comparison lets whole vectors be checked with one EXPECT_EQ, so a wrong text, edge
// or icon number in one object fails the test.
struct TIconRead {
    std::string Text;
    TRect Bounds;
    uint16_t Icon;
    friend bool operator==(const TIconRead&, const TIconRead&) = default;
};

// Objects come back in block order, so tests may index them by position. A layer without a block
// gives an empty list, and each block that is read also has its structure checked first.
std::vector<TIconRead> IconsOf(const TQCBaseMO& layer) {
    std::vector<TIconRead> out;
    const uint8_t* b = layer.GetBlock();
    if (!b) return out;
    EXPECT_EQ(CheckMapDataBlock(b, layer.GetMapDataSize()), "");
    for (int32_t i = 1; i <= GetMapObjectCount(b); ++i) {
        const uint8_t* e = GetMapObjectEntry(b, i);
        out.push_back({GetMapObjectText(b, i), GetMapObjectBounds(e), GetMapObjectIconNumber(e)});
    }
    return out;
}

// Stands in for the user: each message and its button set is recorded in order. A box with only an
// OK button returns OK whatever Answer holds; other boxes return Answer. The colour and open
// dialogs behave as if cancelled.
struct TUserObjDialogs : TQDialogService {
    std::vector<std::string> Texts;
    std::vector<TQMsgButtons> Buttons;
    TQMsgResult Answer = TQMsgResult::Yes;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons buttons) override {
        Texts.push_back(text);
        Buttons.push_back(buttons);
        return buttons == TQMsgButtons::OK ? TQMsgResult::OK : Answer;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// Each test gets a new controller with a fake window whose in-memory sheet it fills. Cfg and
// Window are borrowed from that controller and are not to be used after TearDown releases it.
class DataLinkUserObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // The decimal separator belongs to the whole process and shapes the row texts, so it is
        // pinned to "." here and put back in TearDown.
        SavedSeparator = platform::DecimalSeparator();
        platform::SetDecimalSeparator('.');
        Projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
        Projection->CurrentProjection = mpNZTM;
        // The factory must be in place before the controller is asked for its window: the
        // static_cast below is valid only because this factory makes that window.
        TB8ControlerDatalink::WindowFactory() = [] { return std::make_unique<TFakeDataLinkGUI>(); };
        Controller = TB8ControlerDatalink::Instance();
        Window = static_cast<TFakeDataLinkGUI*>(Controller->GetWindow());
        Cfg = Window->Cfg.get();
        Cfg->SelectLinkType(1);
        // Sheet columns 0, 1 and 2 are linked as coordinate, caption and icon index. This is why
        // the tests' headers start with Coordinates and Name, and usually Icon.
        Cfg->SetColumnSheetIndex(TBNDataLinkDirectCfg::dcCoordinate, 0);
        Cfg->SetColumnSheetIndex(TBNDataLinkDirectCfg::dcCaption, 1);
        Cfg->SetColumnSheetIndex(TBNDataLinkDirectCfg::dcIconIndex, 2);
    }
    void TearDown() override {
        // The controllers go first, while the projection they may still work with exists. The
        // factory is cleared after them, and the projection is deleted last because the fixture
        // holds it as a plain pointer.
        TB8ControlerEditing::ReleaseInstance();
        TB8ControlerDatalink::ReleaseInstance();
        TB8ControlerDatalink::WindowFactory() = nullptr;
        delete Projection;
        platform::SetDecimalSeparator(SavedSeparator);
    }
    // Row 0 the header texts, then the rows; all rows and the header's
    // columns selected.
    void Fill(const std::vector<std::vector<std::string>>& rows) {
        // Cells are only written, not cleared, so what an earlier and larger fill left behind
        // stays. Tests that fill sheets of differing shape in a loop clear Sheet.Cells first.
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                Window->Sheet.Put(static_cast<int32_t>(c), static_cast<int32_t>(r), rows[r][c]);
        // The selection starts at row 1, below the header. A header of three columns with one data
        // row gives {0, 1, 2, 1}. The header's width sets the right edge, so rows[0] must exist.
        Window->Sheet.Select(TRect{0, 1, static_cast<int32_t>(rows[0].size()) - 1, static_cast<int32_t>(rows.size()) - 1});
        // The cells changed behind the cache's back, so it is told to drop everything it read
        // before.
        Controller->Cache().Invalidate(citFull, kDataLinkNullRect);
    }
    // Calls the conversion directly, past the conditions and messages of ExportRowsToUserObject,
    // and returns the number of rows that became objects.
    int32_t Export(TQCItem* item) { return RowsToUserObject(item, Cfg, Controller->Cache(), true); }

    char SavedSeparator = '.';
    TQControlerMapDataProjection* Projection = nullptr;
    TB8ControlerDatalink* Controller = nullptr;
    TFakeDataLinkGUI* Window = nullptr;
    TBNDataLinkSheetCfg* Cfg = nullptr;
};

// NZTM easting and northing in tenths; in a row it reads "1748996.0,5427624.0".
constexpr TPoint kWellington{17489960, 54276240};

} // namespace

// ---- user objects to rows ---------------------------------------------------------------

TEST_F(DataLinkUserObjects, ASavedLocationFolderGivesOneHeaderThenOneRowEach) {
    auto folder = NewItem<TB8GotoFolder>();
    folder->SetUserFolder(true);
    struct Place {
        const char* Name;
        int32_t Left, Top, Width, Height;
        const char* Comment;
    };
    // The row gives the middle of the view, not its stored corner. Home: 17500000 + 20000 / 2 =
    // 17510000, written 1751000.0, and 59200000 - 10000 / 2 = 59195000, written 5919500.0. Hut has
    // odd sizes to show the rounding: its edges 54276241 and 54276236 have their middle at
    // 54276238.5, which is cut to 5427623.8.
    const Place places[] = {{"Home", 17500000, 59200000, 20000, 10000, "Front door"},
                            {"Hut", 17489961, 54276241, 1001, 5, ""}};
    for (const Place& p : places) {
        auto* g = dynamic_cast<TB8Goto*>(folder->AddChild(21202));
        ASSERT_NE(g, nullptr);
        g->SetDisplayName(p.Name);
        g->SetViewLeft(p.Left);
        g->SetViewTop(p.Top);
        g->SetViewWidth(p.Width);
        g->SetViewHeight(p.Height);
        g->SetComment(p.Comment);
    }
    EXPECT_EQ(GetUserObjectKind(folder.get()), uokSavedLocationFolder);
    // The count covers data rows only, while the writer below returns the lines it added, header
    // included: 2 here and 3 there.
    EXPECT_EQ(CountUserObjectTreeRows(folder.get()), 2);
    for (char sep : {'.', ','}) {
        platform::SetDecimalSeparator(sep);
        const std::string d(1, sep);
        TQStringList lines;
        EXPECT_EQ(UserObjectTreeToRows(folder.get(), lines, 100), 3);
        // Coordinates keep "." in every locale; the view size is a plain number.
        const TQStringList expected{"NAME\tCOORDINATES\tVIEW X\tVIEW Y\tCOMMENT",
                                    "Home\t1751000.0,5919500.0\t2000" + d + "0\t1000" + d + "0\tFront door",
                                    "Hut\t1749046.1,5427623.8\t100" + d + "1\t0" + d + "5\t"};
        EXPECT_EQ(lines, expected);
    }
    // A folder that is not the user's gives nothing.
    folder->SetUserFolder(false);
    // The same folder with the same children is refused, so it is the user flag and not the
    // content that decides the kind.
    EXPECT_EQ(GetUserObjectKind(folder.get()), uokNone);
}

TEST_F(DataLinkUserObjects, ASearchResultGivesItsNameLocationAndTown) {
    auto result = NewItem<TB8SearchResult>();
    result->SetDisplayName("Oriental Bay");
    // A search result is a point without a view, so its location is written as it stands: 17490015
    // becomes 1749001.5.
    result->SetLocation(TPoint{17490015, 54272996});
    result->SetTown("Wellington");
    EXPECT_EQ(GetUserObjectKind(result.get()), uokSearchResult);
    EXPECT_EQ(CountUserObjectTreeRows(result.get()), 1);
    TQStringList lines;
    EXPECT_EQ(UserObjectTreeToRows(result.get(), lines, 100), 2);
    EXPECT_EQ(lines, (TQStringList{"NAME\tCOORDINATES\tTOWN", "Oriental Bay\t1749001.5,5427299.6\tWellington"}));
}

TEST_F(DataLinkUserObjects, GpsPointsGiveRoundedNumbersAndEmptyFieldsForNoValue) {
    auto node = NewItem<TB8GpsQMOProxy>();
    // Speed is left unset on this point, and time on the next one. An unset field must come out as
    // an empty cell and not as a zero.
    TB8GpsPointRecord a;
    a.Latitude = -41.29;
    a.Longitude = 174.78;
    a.Altitude = 120.5f; // halves to even
    a.Heading = 90.6f;
    a.Time = 45000.5;
    a.Icon = 7;
    node->AddWaypoint("Summit", a, false);
    TB8GpsPointRecord b;
    b.Latitude = -41.3;
    b.Longitude = 174.8;
    b.Altitude = 2.5f;
    b.Speed = 3.5f;
    // Rounds to zero and must be written "0", without a minus sign.
    b.Heading = -0.4f;
    node->AddPoint(b, "", false);
    ASSERT_EQ(node->GetPointCount(), 2);
    // The node works out X and Y from latitude and longitude. The expected rows take them from the
    // node, so this test checks the row format and not the projection.
    TB8GpsPointRecord ra, rb;
    node->GetPoint(0, ra);
    node->GetPoint(1, rb);
    TQStringList lines;
    // Starts false and is true once the header has been written. It has to be reset before the
    // second call below, or the header expected there would be missing.
    bool header = false;
    EXPECT_EQ(UserObjectToRows(node.get(), lines, header, 3), 3);
    const TQStringList expected{"NAME\tCOORDINATES\tICON INDEX\tALTITUDE\tSPEED\tHEADING\tTIME",
                                "Summit\t" + Pair(ra.X, ra.Y) + "\t7\t120\t\t91\t45000.50000000",
                                "\t" + Pair(rb.X, rb.Y) + "\t1\t2\t4\t0\t"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(header);
    // The rows stop at the limit, the header counted.
    lines.clear();
    header = false;
    // A limit of 2 leaves room for the header and one point, so the second point is dropped.
    EXPECT_EQ(UserObjectToRows(node.get(), lines, header, 2), 2);
    EXPECT_EQ(lines, TQStringList(expected.begin(), expected.begin() + 2));
}

// Icon numbers 0 and 65535 both mean that the object has no icon, while 65534 still counts as one.
// Two of these four objects therefore give rows.
TEST_F(DataLinkUserObjects, OnlyObjectsWithIconsGiveRowsAndAnEmptySubtreeNoHeader) {
    auto withIcons = IconLayer({{"Hut", kWellington, 5, 1000},
                                {"Blank", {kWellington.X + 10, kWellington.Y}, 0, 1000},
                                {"Cleared", {kWellington.X + 20, kWellington.Y}, 65535, 1000},
                                {"Big", {kWellington.X + 35, kWellington.Y - 5}, 65534, 100001}});
    auto noIcons = IconLayer({{"Blank", kWellington, 0, 1000}});
    auto empty = IconLayer({});
    EXPECT_EQ(GetUserObjectKind(withIcons.get()), uokIconCollection);
    EXPECT_EQ(CountUserObjectRows(withIcons.get()), 2);
    EXPECT_EQ(CountUserObjectRows(noIcons.get()), 0);
    EXPECT_EQ(CountUserObjectRows(empty.get()), 0);

    TQStringList lines;
    // With nothing to write, the header is left out too, so the result is 0 lines and not 1.
    EXPECT_EQ(UserObjectTreeToRows(noIcons.get(), lines, 100), 0);
    EXPECT_EQ(UserObjectTreeToRows(empty.get(), lines, 100), 0);
    EXPECT_TRUE(lines.empty());
    const std::vector<uint8_t> bytes(withIcons->GetBlock(), withIcons->GetBlock() + withIcons->GetMapDataSize());
    // Entry 4 is "Big". Its size of 100001 was halved to 50000 on each side by IconBlock, so the
    // row shows 10000.0.
    const TRect big = GetMapObjectBounds(GetMapObjectEntry(bytes.data(), 4));
    EXPECT_EQ(UserObjectTreeToRows(withIcons.get(), lines, 100), 3);
    const TQStringList expected{"NAME\tCOORDINATES\tICON INDEX\tICON SIZE", "Hut\t1748996.0,5427624.0\t5\t100.0",
                                "Big\t" + Pair((big.Left + big.Right) / 2, (big.Top + big.Bottom) / 2) +
                                    "\t65534\t10000.0"};
    EXPECT_EQ(lines, expected);
    // The limit counts the header; collections stop at it.
    lines.clear();
    EXPECT_EQ(UserObjectTreeToRows(withIcons.get(), lines, 2), 2);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(DataLinkUserObjects, ASubtreeWritesTheFirstHeaderOnce) {
    auto root = NewItem<TB8UserIconFolder>();
    auto* first = dynamic_cast<TB8UserIcon*>(root->AddChildOfClass(&TB8UserIcon::StaticClass()));
    auto* second = dynamic_cast<TB8UserIcon*>(root->AddChildOfClass(&TB8UserIcon::StaticClass()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The first child has a block but no object with an icon. It must add no row and must not use
    // up the header, so "A" from the second child follows directly behind it.
    const TQMOBlock none = IconBlock({{"Blank", kWellington, 0, 1000}});
    first->SetMapData(static_cast<int32_t>(none.size()), none.data());
    const TQMOBlock two = IconBlock({{"A", kWellington, 1, 1000}, {"B", kWellington, 2, 1000}});
    second->SetMapData(static_cast<int32_t>(two.size()), two.data());
    EXPECT_EQ(CountUserObjectTreeRows(root.get()), 2);
    TQStringList lines;
    EXPECT_EQ(UserObjectTreeToRows(root.get(), lines, 100), 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "NAME\tCOORDINATES\tICON INDEX\tICON SIZE");
    EXPECT_EQ(lines[1].substr(0, 2), "A\t");
}

// ---- rows to user objects ---------------------------------------------------------------

TEST_F(DataLinkUserObjects, RowsBecomeIconsSizedAndNumberedFromTheirCells) {
    struct Row {
        const char* Case;
        int32_t RightColumn; // the selection's right edge
        std::vector<TIconRead> Expected;
    };
    // Keeps an odd size whole, unlike IconBlock: 75 gives x - 37 to x + 38, and y + 37 down to y -
    // 38.
    const auto square = [](int32_t x, int32_t y, int32_t s) { return TRect{x - s / 2, y + s / 2, x - s / 2 + s, y + s / 2 - s}; };
    // Sizes are read in whole units and kept in tenths. "2" would be 20 and is raised to 50;
    // "20000" would be 200000 and is cut to 100000; "7.5" is 75; "abc" falls back to the default
    // of 10000. Icon 2500 is cut to 2000, while 0 and an empty cell become 1.
    const Row rows[] = {
        {"ICON SIZE column selected",
         3,
         {{"Alpha", square(17500000, 59200000, 50), 3},
          {"Beta", square(17501000, 59201000, 10000), 2000},
          {"", square(17502000, 59202000, 100000), 1},
          {"Delta", square(17503000, 59203000, 75), 1}}},
        // The extra column lies right of the selection: every size is the default.
        {"ICON SIZE column outside the selection",
         2,
         {{"Alpha", square(17500000, 59200000, 10000), 3},
          {"Beta", square(17501000, 59201000, 10000), 2000},
          {"", square(17502000, 59202000, 10000), 1},
          {"Delta", square(17503000, 59203000, 10000), 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // The size column is found by its header text whatever its case. " Beta " loses its
        // blanks, and "nowhere" is no coordinate, so Gamma's row is skipped and four of the five
        // rows become icons.
        Fill({{"Coordinates", "Name", "Icon", "icon size"},
              {"1750000,5920000", "Alpha", "3", "2"},
              {"1750100,5920100", " Beta ", "2500", "abc"},
              {"nowhere", "Gamma", "1", "5"},
              {"1750200,5920200", "", "0", "20000"},
              {"1750300,5920300", "Delta", "", "7.5"}});
        // Replaces the selection made by Fill, which covers all four columns; the second case
        // needs it to end before the size column.
        Window->Sheet.Select(TRect{0, 1, row.RightColumn, 5});
        auto layer = IconLayer({});
        EXPECT_EQ(Export(layer.get()), 4);
        EXPECT_EQ(IconsOf(*layer), row.Expected);
        // And back to rows: the icons read as they were written.
        TQStringList lines;
        UserObjectTreeToRows(layer.get(), lines, 100);
        ASSERT_EQ(lines.size(), 5u);
        // Alpha's size reads 5.0 and not the 2 from its cell, because the raised value is what the
        // icon holds.
        EXPECT_EQ(lines[1], "Alpha\t1750000.0,5920000.0\t3\t" + std::string(row.RightColumn == 3 ? "5.0" : "1000.0"));
    }
}

TEST_F(DataLinkUserObjects, IconsAreAppendedBehindTheLayersOwn) {
    auto layer = IconLayer({{"Old", kWellington, 9, 1000}});
    // The long name makes the new object's data far larger than the old one's, so the block has to
    // grow without harming the object already in it.
    Fill({{"Coordinates", "Name", "Icon"}, {"1750000,5920000", std::string(1500, 'x'), "4"}});
    EXPECT_EQ(Export(layer.get()), 1);
    const std::vector<TIconRead> icons = IconsOf(*layer);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].Text, "Old");
    EXPECT_EQ(icons[0].Icon, 9);
    EXPECT_EQ(icons[1].Text, std::string(1500, 'x'));
    EXPECT_EQ(icons[1].Icon, 4);
    const TRect all = GetMapDataBlockBounds(layer->GetBlock());
    // The overall bounds must span both icons. The right edge comes from the new one, with half
    // the default size of 10000, and the left edge from the old one, with half of 1000.
    EXPECT_EQ(all.Right, 17500000 + 5000);
    EXPECT_EQ(all.Left, kWellington.X - 500);
}

// An icon layer kept in Web Mercator (edited in the Web map) gives rows in
// NZTM's numbers, and rows exported into it land at their places: the
// layer's icon on the Chathams (176.5 W) and a row's at Whangārei.
TEST_F(DataLinkUserObjects, AnIconLayerKeptInWebMercatorGivesAndTakesNZTMRows) {
    auto webMap = [](double lat, double lon) {
        return TPoint{int32_t(OnWebMapSide(std::llround(LongitudeToMercatorX(lon) * 10))),
                      int32_t(std::llround(LatitudeToMercatorY(lat) * 10))};
    };
    auto layer = IconLayer({{"Waitangi", webMap(-43.9535, -176.5), 5, 1000}});
    // IconLayer marked the layer as NZTM, but the numbers put into it were already Web Mercator,
    // so the mark is corrected afterwards.
    layer->SetProjection(mpEPSG3857, false);
    TQStringList lines;
    ASSERT_EQ(UserObjectTreeToRows(layer.get(), lines, 100), 2);
    double e = 0, n = 0, lat = 0, lon = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "Waitangi\t%lf,%lf", &e, &n), 2) << lines[1];
    // The argument order differs between the two conversions: TMToLatLong takes the northing
    // first, while LatLongToTM further down fills in the easting first. The row text has the
    // easting first.
    ASSERT_TRUE(TMToLatLong(n, e, lat, lon));
    EXPECT_LT(GeodesicDistance(lat, lon, -43.9535, -176.5), 0.2) << lines[1];

    double we = 0, wn = 0;
    ASSERT_TRUE(LatLongToTM(-35.7251, 174.3237, we, wn));
    char pair[64];
    std::snprintf(pair, sizeof pair, "%.1f,%.1f", we, wn);
    Fill({{"Coordinates", "Name", "Icon"}, {pair, "Whangarei", "4"}});
    EXPECT_EQ(Export(layer.get()), 1);
    const std::vector<TIconRead> icons = IconsOf(*layer);
    ASSERT_EQ(icons.size(), 2u);
    // Asked for after the export, so the icons are read in whatever projection the layer holds by
    // then. The test demands the right places on the ground and not particular numbers.
    const uint8_t kept = KeptProjectionOf(layer.get());
    const struct {
        double lat, lon;
    } places[] = {{-43.9535, -176.5}, {-35.7251, 174.3237}};
    for (size_t i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(icons[i].Text);
        // An exported icon has no separate point in TIconRead, so its place is taken as the middle
        // of its bounds. The sum is made in 64 bits so that two large edges cannot overflow.
        const TPoint at{int32_t((int64_t(icons[i].Bounds.Left) + icons[i].Bounds.Right) / 2),
                        int32_t((int64_t(icons[i].Bounds.Top) + icons[i].Bounds.Bottom) / 2)};
        ASSERT_TRUE(NativeToLatLong(kept, at, lat, lon));
        EXPECT_LT(GeodesicDistance(lat, lon, places[i].lat, places[i].lon), 0.2);
    }
}

TEST_F(DataLinkUserObjects, RowsBecomeSavedLocationsSizedByTheirViewCells) {
    struct Row {
        const char* Case;
        std::vector<std::string> Header;
        std::vector<std::string> Cells; // after coordinates and name
        int32_t Width, Height;
        const char* Comment;
    };
    // Sizes are kept in tenths between 1000 and 5000000. "10" would be 100 and is raised to 1000,
    // and the height without a column comes out the same instead of at the default. "250.04" gives
    // 2500. "600000" is cut to 5000000. Text that is no number gives the lower limit, but an empty
    // cell or a missing column gives the default of 50000.
    const Row rows[] = {
        {"VIEW X 10 without VIEW Y", {"View X", "Comment"}, {"10", "Front door"}, 1000, 1000, "Front door"},
        {"VIEW X and VIEW Y", {"VIEW X", "VIEW Y"}, {"150", "250.04"}, 1500, 2500, ""},
        {"below the limit and no number", {"VIEW X", "VIEW Y"}, {"0.5", "x"}, 1000, 1000, ""},
        {"above the limit", {"VIEW X", "VIEW Y"}, {"600000", "500000"}, 5000000, 5000000, ""},
        {"empty cells", {"VIEW X", "VIEW Y"}, {"", ""}, 50000, 50000, ""},
        {"no extra columns", {"Other"}, {"7"}, 50000, 50000, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // The headers differ in width from case to case, so a leftover column from the previous
        // case could be taken for one of this case's.
        Window->Sheet.Cells.clear();
        std::vector<std::string> header{"Coordinates", "Name"}, cells{"1750000,5920000", "Home"};
        header.insert(header.end(), row.Header.begin(), row.Header.end());
        cells.insert(cells.end(), row.Cells.begin(), row.Cells.end());
        Fill({header, cells});
        auto folder = NewItem<TB8GotoFolder>();
        folder->SetUserFolder(true);
        EXPECT_EQ(Export(folder.get()), 1);
        ASSERT_EQ(folder->GetChildCount(), 1);
        auto* g = dynamic_cast<TB8Goto*>(folder->GetChild(0));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetViewWidth(), row.Width);
        EXPECT_EQ(g->GetViewHeight(), row.Height);
        // The row's coordinate is the centre of the view, and the corner is derived from it: for
        // 1500 by 2500, Left is 17500000 - 750 = 17499250 and Top is 59200000 + 1250 = 59201250.
        EXPECT_EQ(g->GetViewLeft(), 17500000 - row.Width / 2);
        EXPECT_EQ(g->GetViewTop(), 59200000 + row.Height / 2);
        EXPECT_EQ(g->GetDisplayName(), "Home");
        EXPECT_EQ(g->GetComment(), row.Comment);
    }
}

TEST_F(DataLinkUserObjects, RowsBecomeGpsPointsWithTheirExtraColumns) {
    struct Row {
        const char* Case;
        std::vector<std::string> Header;
        std::vector<std::string> Cells;
        float Altitude, Speed, Heading;
        double Time;
    };
    // Altitude, speed and heading are floats, so the marker is narrowed the same way for an exact
    // comparison. Time is a double and is compared with the constant itself.
    const float none = static_cast<float>(kGpsNoValue);
    // A column is found by a word within its header, so "Altitude (m)" matches and "Height" does
    // not. "SPEED ALTITUDE" holds two of the words but counts as the altitude, 7, and the speed of
    // 3 comes from the later Speed column. The heading "x" is no number and leaves the field
    // without a value.
    const Row rows[] = {
        {"Altitude (m) is found", {"Altitude (m)"}, {"120.5"}, 120.5f, none, none, kGpsNoValue},
        {"SPEED ALTITUDE is the altitude",
         {"SPEED ALTITUDE", "Speed", "Heading (deg)", "Time"},
         {"7", "3", "x", "45000.25"},
         7.0f,
         3.0f,
         none,
         45000.25},
        {"none found", {"Height"}, {"9"}, none, none, none, kGpsNoValue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Window->Sheet.Cells.clear();
        std::vector<std::string> header{"Coordinates", "Name", "Icon"}, cells{"1750000,5920000", "Peak", "12"};
        header.insert(header.end(), row.Header.begin(), row.Header.end());
        cells.insert(cells.end(), row.Cells.begin(), row.Cells.end());
        // The last row has a coordinate but no name. It still becomes a point, and its NameIndex
        // of -1 below says that it has none.
        Fill({header, cells, {"1750100,5920100", "", ""}});
        auto node = NewItem<TB8GpsQMOProxy>();
        EXPECT_EQ(Export(node.get()), 2);
        ASSERT_EQ(node->GetPointCount(), 2);
        TB8GpsPointRecord p;
        node->GetPoint(0, p);
        EXPECT_EQ(node->GetWaypointName(p.NameIndex), "Peak");
        EXPECT_EQ(p.Icon, 12);
        EXPECT_EQ(p.Altitude, row.Altitude);
        EXPECT_EQ(p.Speed, row.Speed);
        EXPECT_EQ(p.Heading, row.Heading);
        EXPECT_EQ(p.Time, row.Time);
        double lat, lon;
        ASSERT_TRUE(BNNativeToWGS84(TPoint{17500000, 59200000}, lat, lon));
        EXPECT_NEAR(p.Latitude, lat, 1e-9);
        EXPECT_NEAR(p.Longitude, lon, 1e-9);
        node->GetPoint(1, p);
        EXPECT_EQ(p.NameIndex, -1);
    }
}

// Cell texts with letters beyond 1252 become the names of icons, saved
// locations and GPS points whole, and read back into rows the same.
TEST_F(DataLinkUserObjects, NamesWithLettersBeyond1252ReachTheObjectsWhole) {
    const char* const names[] = {"Whangārei", "Ōtaki", "Tāmaki Makaurau", "Māngere Bridge", "日本", "Ωμέγα", "Crème"};
    for (const char* utf8 : names) {
        SCOPED_TRACE(utf8);
        // The sheet and the objects hold the program's own text form, so the UTF-8 literal is
        // converted on the way in and each result is converted back before comparing.
        const std::string name = platform::Utf8ToCp1252(utf8);
        Window->Sheet.Cells.clear();
        // One sheet serves all three targets. The Comment column matters only to the saved
        // location, which must carry the letters there as well as in its name.
        Fill({{"Coordinates", "Name", "Icon", "Comment"}, {"1750000,5920000", name, "3", name}});
        auto layer = IconLayer({});
        EXPECT_EQ(Export(layer.get()), 1);
        const std::vector<TIconRead> icons = IconsOf(*layer);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(platform::Cp1252ToUtf8(icons[0].Text), utf8);
        TQStringList lines;
        UserObjectTreeToRows(layer.get(), lines, 100);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(platform::Cp1252ToUtf8(lines[1]), std::string(utf8) + "\t1750000.0,5920000.0\t3\t1000.0");

        auto folder = NewItem<TB8GotoFolder>();
        folder->SetUserFolder(true);
        EXPECT_EQ(Export(folder.get()), 1);
        ASSERT_EQ(folder->GetChildCount(), 1);
        auto* g = dynamic_cast<TB8Goto*>(folder->GetChild(0));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(platform::Cp1252ToUtf8(g->GetDisplayName()), utf8);
        EXPECT_EQ(platform::Cp1252ToUtf8(g->GetComment()), utf8);

        auto node = NewItem<TB8GpsQMOProxy>();
        EXPECT_EQ(Export(node.get()), 1);
        TB8GpsPointRecord p;
        ASSERT_TRUE(node->GetPoint(0, p));
        EXPECT_EQ(platform::Cp1252ToUtf8(node->GetWaypointName(p.NameIndex)), utf8);
    }
}

// ---- the window's two commands ----------------------------------------------------------

TEST_F(DataLinkUserObjects, ImportAsksToOverwriteAtMostTenThousandRows) {
    struct Row {
        int32_t Icons;
        const char* Question;
        std::size_t Lines;
    };
    // The header counts as a row, so 9999 icons make exactly 10000 and pass without the "limited"
    // wording. With 10000 icons there are 10001 rows, the last icon is dropped and the question
    // names both numbers.
    const Row rows[] = {
        {1, "The import function will overwrite 2 row(s) starting at the current selected spreadsheet cell. "
            "Do you want to continue?",
         2},
        {9999, "The import function will overwrite 10000 row(s) starting at the current selected spreadsheet cell. "
               "Do you want to continue?",
         10000},
        {10000, "The import function will overwrite 10000 row(s) - limited from 10001 - starting at the current "
                "selected spreadsheet cell. Do you want to continue?",
         10000},
        {12000, "The import function will overwrite 10000 row(s) - limited from 12001 - starting at the current "
                "selected spreadsheet cell. Do you want to continue?",
         10000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Icons);
        std::vector<TIconSpec> specs(static_cast<std::size_t>(row.Icons), TIconSpec{"I", kWellington, 3, 1000});
        auto layer = IconLayer(specs);
        // A new recorder for each case, so that Texts[0] is the question answered with No and
        // Texts[1] the one answered with Yes. A No must give no lines at all.
        TUserObjDialogs dialogs;
        dialogs.Answer = TQMsgResult::No;
        EXPECT_TRUE(ImportRowsFromUserObject(layer.get(), &dialogs).empty());
        dialogs.Answer = TQMsgResult::Yes;
        EXPECT_EQ(ImportRowsFromUserObject(layer.get(), &dialogs).size(), row.Lines);
        ASSERT_EQ(dialogs.Texts.size(), 2u);
        EXPECT_EQ(dialogs.Texts[0], row.Question);
        EXPECT_EQ(dialogs.Buttons[0], TQMsgButtons::YesNo);
    }
    TUserObjDialogs dialogs;
    // An object without an icon and no item at all are treated alike: one message each, no
    // question and no lines.
    auto empty = IconLayer({{"Blank", kWellington, 0, 1000}});
    EXPECT_TRUE(ImportRowsFromUserObject(empty.get(), &dialogs).empty());
    EXPECT_TRUE(ImportRowsFromUserObject(nullptr, &dialogs).empty());
    const std::vector<std::string> info(2, "Currently selected item does not contain any Datalink compatible data.");
    EXPECT_EQ(dialogs.Texts, info);
}

TEST_F(DataLinkUserObjects, ExportStopsAtTheFirstUnmetCondition) {
    Fill({{"Coordinates", "Name", "Icon"}, {"1750000,5920000", "Alpha", "3"}});
    auto layer = IconLayer({});
    auto userFolder = NewItem<TB8GotoFolder>();
    userFolder->SetUserFolder(true);
    auto otherFolder = NewItem<TB8GotoFolder>();
    auto plain = NewItem<TQCBaseMO>();
    const std::string link = "Please link the spreadsheet before exporting data.";
    const std::string kind =
        "Please select a icon layer, GPS layer or Saved Locations user folder before exporting data.";
    const std::string rows = "Please select rows with valid coordinates before exporting data.";
    // Set breaks one condition for its case, after the loop has put everything back in order. Item
    // is only borrowed from the owners above.
    struct Row {
        const char* Case;
        std::function<void()> Set;
        TQCItem* Item;
        std::string Message; // empty: exported
        int32_t Answer;
    };
    // Refusals return -1 with one message; otherwise the number of exported rows comes back and
    // nothing is shown. An index link passes the link check but yields 0 rows, so 0 does not mean
    // refused.
    const Row table[] = {
        {"unlinked sheet", [this] { Cfg->SelectLinkType(0); }, layer.get(), link, -1},
        {"index link", [this] { Cfg->SelectLinkType(2); }, layer.get(), "", 0},
        {"no item", [] {}, nullptr, kind, -1},
        {"folder that is not the user's", [] {}, otherFolder.get(), kind, -1},
        {"plain map-object collection", [] {}, plain.get(), kind, -1},
        {"no selection", [this] { Window->Sheet.Selected = -1; }, layer.get(), rows, -1},
        {"only ignored rows selected", [this] { Cfg->SetRowIgnored(1, true); }, layer.get(), rows, -1},
        {"icon layer", [] {}, layer.get(), "", 1},
        {"user folder", [] {}, userFolder.get(), "", 1},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.Case);
        // Each case starts from a linked sheet with its one data row selected and not ignored.
        // Without this, the change made by one case would decide the outcome of the next.
        Cfg->SelectLinkType(1);
        Cfg->SetRowIgnored(1, false);
        Window->Sheet.Select(TRect{0, 1, 2, 1});
        row.Set();
        TUserObjDialogs dialogs;
        EXPECT_EQ(ExportRowsToUserObject(row.Item, Cfg, Controller->Cache(), &dialogs), row.Answer);
        EXPECT_EQ(dialogs.Texts, row.Message.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.Message});
    }
}

TEST_F(DataLinkUserObjects, ExportIntoTheEditedLayerKeepsTheEditAndTheNewIcons) {
    auto layer = IconLayer({{"Old", kWellington, 9, 1000}});
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    // The edit begins with one object and is moved without being finished, so the export meets a
    // layer with a pending change.
    ASSERT_EQ(editing->StartEdit(layer.get(), 0, true), 0);
    ASSERT_TRUE(editing->MoveBy(100, 0));
    ASSERT_TRUE(editing->Modified);
    Fill({{"Coordinates", "Name", "Icon"}, {"1750000,5920000", "New", "4"}});
    TUserObjDialogs dialogs;
    EXPECT_EQ(ExportRowsToUserObject(layer.get(), Cfg, Controller->Cache(), &dialogs), 1);
    // The edit goes on over both objects; finishing it loses neither the
    // move nor the new icon.
    EXPECT_EQ(editing->Target, layer.get());
    EXPECT_EQ(editing->GetEditObjectCount(), 2);
    editing->EndEdit();
    const std::vector<TIconRead> icons = IconsOf(*layer);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].Text, "Old");
    // The left edge is the centre less half the size, plus the move: 17489960 - 500 + 100 =
    // 17489560.
    EXPECT_EQ(icons[0].Bounds.Left, kWellington.X - 500 + 100);
    EXPECT_EQ(icons[1].Text, "New");
}

// ---- settings ---------------------------------------------------------------------------

TEST_F(DataLinkUserObjects, CtrlClickItemMapsToLockAndForcedAutoComplete) {
    // Child 1 is the direct configuration, which holds the forced auto-complete flag; the lock
    // sits on the sheet configuration itself. One dialog item stands for both.
    auto* direct = dynamic_cast<TBNDataLinkDirectCfg*>(Cfg->GetChild(1));
    ASSERT_NE(direct, nullptr);
    TBNDataLinkBookOptions book;
    struct Load {
        bool Lock, Force;
        int Item;
    };
    // With both flags set, the forced auto-complete wins and item 2 is shown.
    for (const Load& l : {Load{false, false, 1}, Load{true, false, 0}, Load{false, true, 2}, Load{true, true, 2}}) {
        Cfg->SetLocked(l.Lock);
        direct->SetForceAutoComplete(l.Force);
        TBNDataLinkSettingsValues v;
        LoadDataLinkSettings(*Cfg, book, *Controller, v);
        EXPECT_EQ(v.CtrlClick, l.Item) << l.Lock << l.Force;
    }
    struct Store {
        int Item;
        bool Lock, Force;
    };
    // The items exclude one another when stored: choosing 2 also removes the lock, so the state
    // with both flags set is not written back.
    for (const Store& s : {Store{0, true, false}, Store{1, false, false}, Store{2, false, true}}) {
        // Both flags start out opposite to the expected result, so the check passes only if the
        // store writes both of them.
        Cfg->SetLocked(!s.Lock);
        direct->SetForceAutoComplete(!s.Force);
        TBNDataLinkSettingsValues v;
        LoadDataLinkSettings(*Cfg, book, *Controller, v);
        v.CtrlClick = s.Item;
        StoreDataLinkSettings(v, *Cfg, book, *Controller);
        EXPECT_EQ(Cfg->GetLocked(), s.Lock) << s.Item;
        EXPECT_EQ(direct->GetForceAutoComplete(), s.Force) << s.Item;
    }
}

TEST_F(DataLinkUserObjects, SettingsReachTheirOwners) {
    auto* direct = dynamic_cast<TBNDataLinkDirectCfg*>(Cfg->GetChild(1));
    TBNDataLinkBookOptions book;
    TBNDataLinkSettingsValues v;
    // Loaded first so that fields the test does not touch carry the current settings and the store
    // does not overwrite them with something else.
    LoadDataLinkSettings(*Cfg, book, *Controller, v);
    EXPECT_EQ(v.IconsFile, TB8ControlerDatalink::kDefaultIconsFile);
    v.SelectNextRow = false;
    v.UseColorDialog = false;
    v.ColorDisplay = 2;
    v.AllowBoolToggle = false;
    v.BoolDisplay = 0;
    v.DrawType = 5;
    v.ShowRowNumber = true;
    v.IconsFile = "/nonexistent/Icons.bmp";
    v.CoordinateFormat = 1;
    v.ColorFormat = 0;
    v.BoolFormat = 2;
    v.LatLongFormat = 2;
    // Clears pending work, so that IsPending further down can only be true because the store asked
    // for a new read.
    Controller->Cache().Refresh();
    StoreDataLinkSettings(v, *Cfg, book, *Controller);
    // The dialog's SelectNextRow is the controller's ContinuousAutoComplete. The other values go
    // to the book options, the direct configuration and the sheet configuration, each checked at
    // its owner.
    EXPECT_FALSE(Controller->ContinuousAutoComplete);
    EXPECT_FALSE(book.UseColorDialog);
    EXPECT_EQ(book.ColorDisplay, 2);
    EXPECT_FALSE(book.AllowBoolToggle);
    EXPECT_EQ(book.BoolDisplay, 0);
    EXPECT_EQ(direct->GetDrawType(), 5);
    EXPECT_TRUE(direct->GetDrawRowLabel());
    EXPECT_EQ(Controller->GetIconsFile(), TB8ControlerDatalink::kDefaultIconsFile); // missing file not taken
    EXPECT_EQ(Cfg->GetCoordinateFormat(), 1);
    EXPECT_EQ(Cfg->GetColorFormat(), 0);
    EXPECT_EQ(Cfg->GetBoolFormat(), 2);
    EXPECT_EQ(Cfg->GetLatLongFormat(), 2);
    EXPECT_TRUE(Controller->Cache().IsPending());
    // A second, untouched set of values shows that loading really reads the owners and does not
    // just return what was stored in v.
    TBNDataLinkSettingsValues back;
    LoadDataLinkSettings(*Cfg, book, *Controller, back);
    EXPECT_EQ(back.DrawType, 5);
    EXPECT_EQ(back.BoolFormat, 2);
    EXPECT_FALSE(back.SelectNextRow);
    // The list position must agree with the CtrlClick number: item 2 is the one that sets forced
    // auto-complete.
    EXPECT_EQ(DataLinkCtrlClickItems()[2], "Always add/overwrite link at selected row");
}
