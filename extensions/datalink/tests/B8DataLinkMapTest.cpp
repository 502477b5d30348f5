// Rows on the map: what a map click writes or selects, and the pixels the
// overlay draws for each kind of row.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "display/render/QBitMapImageGrid.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/tests/support/MemorySheet.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/base/tests/support/DecimalSeparator.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "extensions/datalink/tests/support/MapSheetColumns.h"

using testsupport::TFakeDataLinkGUI;

namespace {

// The controller with a stand-in window over a direct link; sheet column
// c - 1 feeds direct column c. Cell edits reach the cache as the workbook's
// listener passes them.
class DataLinkRows : public ::testing::Test {
protected:
    // The factory has to be set before GetWindow, which builds the window through it, and the
    // static_cast holds only because that factory makes this type. The controller keeps ownership
    // of W, and W of Cfg, so neither pointer may be used after ReleaseInstance.
    void SetUp() override {
        TB8ControlerDatalink::WindowFactory() = [] { return std::make_unique<TFakeDataLinkGUI>(); };
        C = TB8ControlerDatalink::Instance();
        W = static_cast<TFakeDataLinkGUI*>(C->GetWindow());
        ASSERT_NE(W, nullptr);
        Cfg = W->Cfg.get();
        Cfg->SelectLinkType(1);
        for (int c = 1; c <= 10; ++c) Cfg->SetColumnSheetIndex(c, c - 1);
        // A click writes its cell straight into the sheet, so this hook is what tells the cache
        // about it. The rectangle covers the one cell, with sheet columns counted from 0.
        W->Sheet.OnCellSet = [](int32_t c, int32_t r) { InvalidateDataLinkCache(citCellsChanged, {c, r, c, r}); };
    }
    void TearDown() override {
        TB8ControlerDatalink::ReleaseInstance();
        TB8ControlerDatalink::WindowFactory() = nullptr;
        TB8ControlerRenderOverlay::ReleaseInstance();
    }
    // Index 1 is the link type selected in SetUp. The cast gives null if that child is of another
    // class.
    TBNDataLinkDirectCfg* Direct() { return dynamic_cast<TBNDataLinkDirectCfg*>(Cfg->GetChild(1)); }
    // Takes a direct column counted from 1 and shifts it to the sheet's count from 0, matching the
    // mapping made in SetUp. The whole row is reported, sheet columns 0 to 9, which covers each
    // mapped column whichever one was written.
    void Put(int column, int32_t row, const std::string& text) {
        W->Sheet.Put(column - 1, row, text);
        InvalidateDataLinkCache(citRowsAddedDeleted, {0, row, 9, row});
    }
    std::string Cell(int column, int32_t row) { return W->Sheet.GetCellText(column - 1, row); }

    TB8ControlerDatalink* C = nullptr;
    TFakeDataLinkGUI* W = nullptr;
    TBNDataLinkSheetCfg* Cfg = nullptr;
};

} // namespace

// Cells hold metres and clicks are in decimetres: the cell 1750000,5920000 is the point (17500000,
// 59200000). Each case runs twice from the same state, once through the controller and once
// through the configuration's own MapClick, and both must give the same answer.
TEST_F(DataLinkRows, MapClicksWriteOrSelect) {
    struct Row {
        const char* Case;
        int32_t Selected;
        TPoint Click;
        bool Locked, Force, AutoComplete;
        // True when the click wrote a coordinate, false when it only moved the selection.
        bool Answer;
        int32_t SelectedAfter;
        std::string Row1After; // the coordinate cell of row 1 afterwards
    };
    // Rows: 0 located, 1 empty, 2 located, 3 ignored (right on the click
    // points), 4 and 5 the same distance either side of (17700000, 59000000).
    const Row rows[] = {
        {"empty row: written", 1, {17500000, 59200000}, false, false, true, true, 2, "1750000.0,5920000.0"},
        {"no auto-complete: stays", 1, {17500000, 59200000}, false, false, false, true, 1, "1750000.0,5920000.0"},
        {"located row: nearest selected", 0, {17600100, 59300000}, false, false, true, false, 2, ""},
        {"locked: nearest selected", 1, {17500100, 59200000}, true, false, true, false, 0, ""},
        {"ignored rows skipped", 1, {18000000, 59000000}, true, false, true, false, 5, ""},
        {"tie: lower row", 1, {17700000, 59000000}, true, false, true, false, 4, ""},
        {"forced over a located row", 0, {17500000, 59200000}, false, true, true, true, 1, ""},
    };
    // Rebuilds the sheet and the switches from nothing, because the click before may have filled
    // row 1, rewritten row 0 or moved the selection.
    auto reset = [this](const Row& row) {
        W->Sheet.Cells.clear();
        W->Sheet.Rows = 0;
        Put(kPoint, 0, "1750000,5920000");
        Put(kPoint, 1, "");
        Put(kPoint, 2, "1760000,5930000");
        Put(kPoint, 3, "1800000,5900000");
        Put(kPoint, 4, "1760000,5900000");
        Put(kPoint, 5, "1780000,5900000");
        Cfg->SetRowIgnored(3, true);
        Cfg->SetLocked(row.Locked);
        Direct()->SetForceAutoComplete(row.Force);
        C->ContinuousAutoComplete = row.AutoComplete;
        W->Sheet.Selected = row.Selected;
    };
    for (const Row& row : rows) {
        reset(row);
        EXPECT_EQ(C->HandleMapClickAt(row.Click), row.Answer) << row.Case;
        // In the ignored case row 3 lies exactly on the click, yet row 5 is taken: it is 200000
        // units away and row 4 is 400000. In the tie, rows 4 and 5 are both 100000 away and the
        // lower number wins. After a write the selection moves down one row with auto-complete and
        // stays without it.
        EXPECT_EQ(W->Sheet.Selected, row.SelectedAfter) << row.Case;
        EXPECT_EQ(Cell(kPoint, 1), row.Row1After) << row.Case;
        // Row 0 already held this very position, so only the text shows that it was overwritten:
        // 1750000,5920000 has become 1750000.0,5920000.0.
        if (row.Force) {
            EXPECT_EQ(Cell(kPoint, 0), "1750000.0,5920000.0") << row.Case;
        }
        reset(row);
        // Starts at a value that neither outcome gives, so a call that leaves it untouched fails
        // the check.
        int code = -1;
        EXPECT_EQ(Cfg->MapClick(0, row.Click.X, row.Click.Y, code), row.Answer) << row.Case;
        // 2 reports a written row and 1 a selected one; the checks after the loop expect 0 for a
        // click that did neither.
        EXPECT_EQ(code, row.Answer ? 2 : 1) << row.Case;
    }
    Cfg->SetRowIgnored(3, false);
    // Nothing without an assigned coordinate column, or with another flag.
    int code = -1;
    EXPECT_FALSE(Cfg->MapClick(1, 0, 0, code));
    EXPECT_EQ(code, 0);
    // A sheet index of -1 leaves the coordinate column unassigned, so there is no cell to write
    // and no position to measure to.
    Cfg->SetColumnSheetIndex(kPoint, -1);
    EXPECT_FALSE(Cfg->MapClick(0, 0, 0, code));
    EXPECT_EQ(code, 0);
}

// Forcing normally overwrites a located row, but a click that cannot be converted must leave an
// existing coordinate alone and answer false. The empty row has nothing to lose: it gets the text
// Out of bounds, and that counts as a write, so the answer is true.
TEST_F(DataLinkRows, OutOfBoundsOnlyWhereNoCoordinateHolds) {
    Cfg->SetCoordinateFormat(dlsfNE);
    const TPoint far{-2000000000, -2000000000};
    std::string probe;
    // Guards the premise: if this point could be formatted, both cases below would write an
    // ordinary coordinate.
    ASSERT_FALSE(FormatDataLinkCoordinate(far, dlsfNE, 0, probe)) << "a click NZMG cannot take";
    Direct()->SetForceAutoComplete(true);
    Put(kPoint, 0, "2659000.0,5990000.0");
    Put(kPoint, 1, "");
    struct Row {
        int32_t Selected;
        bool Answer;
        std::string After;
    };
    const Row rows[] = {{0, false, "2659000.0,5990000.0"}, {1, true, "Out of bounds"}};
    for (const Row& row : rows) {
        W->Sheet.Selected = row.Selected;
        EXPECT_EQ(C->HandleMapClickAt(far), row.Answer) << row.Selected;
        EXPECT_EQ(Cell(kPoint, row.Selected), row.After) << row.Selected;
    }
    // The cache has to read the changed row again before it can report on it. Out of bounds does
    // not parse as a coordinate, so the cell counts as failed.
    C->Cache().Refresh();
    EXPECT_TRUE(C->Cache().CellFailed(kPoint, 1));
}

class DataLinkClickLocale : public DecimalSeparatorTest {
protected:
    // This fixture does not derive from DataLinkRows and so has to release the controller itself.
    // The base teardown comes last, when no controller is left that could depend on what it
    // changes.
    void TearDown() override {
        TB8ControlerDatalink::ReleaseInstance();
        TB8ControlerDatalink::WindowFactory() = nullptr;
        DecimalSeparatorTest::TearDown();
    }
};

// The click becomes text in the sheet, the cache parses that text, and the parsed point must match
// the click. Writing and reading must therefore agree on the decimal separator, whichever one is
// in force.
TEST_P(DataLinkClickLocale, AClickReadsBackAsTheSamePoint) {
    TB8ControlerDatalink::WindowFactory() = [] { return std::make_unique<TFakeDataLinkGUI>(); };
    TB8ControlerDatalink* c = TB8ControlerDatalink::Instance();
    auto* w = static_cast<TFakeDataLinkGUI*>(c->GetWindow());
    w->Cfg->SelectLinkType(1);
    w->Cfg->SetColumnSheetIndex(kPoint, 0);
    // This point lies east of the 180 degree meridian, so its longitude is a western one, which
    // the WGD84 round trip has to bring back to the same side.
    const TPoint chathams{24378500, 50800071};
    for (int format : {dlsfNZTM, dlsfWGD84}) {
        w->Cfg->SetCoordinateFormat(format);
        w->Cfg->SetLatLongFormat(llftDegreeMinSec);
        w->Sheet.Cells.clear();
        w->Sheet.Rows = 1;
        w->Sheet.Selected = 0;
        // The sheet's fields were changed directly, so the cache has to be told before the click
        // looks at the selected row.
        c->Cache().Invalidate(citFull, kDataLinkNullRect);
        ASSERT_TRUE(c->HandleMapClickAt(chathams));
        // No OnCellSet hook is set in this test, so the click's write is reported by hand. Without
        // this the bounds could come from the cache as it stood before the click.
        c->Cache().Invalidate(citFull, kDataLinkNullRect);
        c->Cache().Refresh();
        const TRect b = w->Cfg->GetRowBounds(0);
        // The text holds a rounded value, so one unit, a decimetre, of difference is allowed each
        // way.
        EXPECT_LE(std::abs(b.Left - chathams.X), 1) << w->Sheet.GetCellText(0, 0);
        EXPECT_LE(std::abs(b.Top - chathams.Y), 1) << w->Sheet.GetCellText(0, 0);
    }
}

INSTANTIATE_DECIMAL_SEPARATORS(DataLinkClickLocale);

// ---- drawing ------------------------------------------------------------------------

namespace {

constexpr int kView = 200;
constexpr TColor kBackground = RGBColor(255, 255, 255);
// The border, fill and text colours match the row's colour cells, such as 255:0:0 for the border.
// All the colours here differ, so counting one of them measures one drawn part.
constexpr TColor kBorderColor = RGBColor(255, 0, 0);
constexpr TColor kFillColor = RGBColor(0, 0, 255);
constexpr TColor kTextColor = RGBColor(0, 128, 0);
constexpr TColor kIconColors[3] = {RGBColor(10, 20, 30), RGBColor(200, 100, 0), RGBColor(0, 90, 90)};

// A view of kView pixels square centred on (17500000, 59200000).
struct View {
    platform::TBitmap32 Bitmap{kView, kView};
    TQMOPaintStruc Ps;
    // The scale is in pixels per decimetre. At 0.01, half is 100 / 0.01 = 10000 units, and the
    // centre falls on pixel (100, 100) at each scale used. The top of WorldRect is the larger
    // northing, because north is up while pixel rows count down.
    explicit View(double scale) {
        Bitmap.Clear(0xFFFFFFFF);
        // Ps points at this object's own Bitmap, so a copied View would still paint into the
        // original.
        Ps.TargetBitmap = &Bitmap;
        Ps.TargetCanvas = &Bitmap.Canvas();
        Ps.PixelRect = {0, 0, kView, kView};
        const int32_t half = static_cast<int32_t>(kView / 2 / scale);
        Ps.WorldRect = {17500000 - half, 59200000 + half, 17500000 + half, 59200000 - half};
        Ps.Scale = scale;
    }
    TColor At(int x, int y) const { return Bitmap.PixelColor(x, y); }
    // How many pixels of the colour, and their bounding box.
    int Count(TColor c, TRect* box = nullptr) const {
        int n = 0;
        // Starts inside out so that the first match sets all four sides, and stays so when nothing
        // matches. The sides are inclusive, hence the + 1 wherever a width is taken. Pixels
        // blended with the background do not equal the colour and are not counted.
        TRect b{kView, kView, -1, -1};
        for (int y = 0; y < kView; ++y)
            for (int x = 0; x < kView; ++x)
                if (At(x, y) == c) {
                    ++n;
                    b = {std::min(b.Left, x), std::min(b.Top, y), std::max(b.Right, x), std::max(b.Bottom, y)};
                }
        if (box) *box = b;
        return n;
    }
    // For looking: written when BRAKON_TEST_PNG_DIR names a folder.
    void Save(const std::string& name) const {
        if (const char* dir = std::getenv("BRAKON_TEST_PNG_DIR"))
            Bitmap.Image().save(QString::fromStdString(std::string(dir) + "/datalink-" + name + ".png"));
    }
};

} // namespace

class DataLinkPaint : public DataLinkRows {
protected:
    void SetUp() override {
        DataLinkRows::SetUp();
        // Three 32 x 32 icons of one colour each, magenta round the edge.
        platform::TBitmap32 sheet(96, 32);
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    // The one-pixel magenta edge is the transparent colour given to AddSheet,
                    // which leaves 30 x 30 visible pixels of each icon.
                    const bool edge = x == 0 || y == 0 || x == 31 || y == 31;
                    sheet.SetPixel(32 * k + x, y, platform::Color32(edge ? 0xFF00FF : kIconColors[k]));
                }
        // Emptied first so that the numbering starts with these three. The icon cell counts from
        // 1: its text 2 picks kIconColors[1].
        C->Icons().Clear();
        ASSERT_TRUE(C->Icons().AddSheet(sheet, 0xFF00FF));
        ASSERT_EQ(C->Icons().GetCount(), 3);
        Put(kPoint, 0, "1750000,5920000");
        Put(kBorder, 0, "255:0:0");
        Put(kFill, 0, "0:0:255");
        Put(kFontColor, 0, "0:128:0");
        Put(kIcon, 0, "2");
        Put(kCaption, 0, "Hut");
        Put(kFontSize, 0, "10");
    }
};

TEST_F(DataLinkPaint, IconRowsByScale) {
    struct Row {
        const char* Case;
        double Scale;
        const char* Size;
        // A count of -1 leaves the number open; the test then asks only that both colours appear.
        int Border, Icon;
        int BoxWidth;
        bool Caption;
    };
    const Row rows[] = {
        {"size 1, small scale: 3 x 3 outline", 0.01, "1", 8, 0, 3, false},
        {"size 5, large scale: the whole icon", 1.0, "5", 0, 30 * 30, 30, true},
        {"size 1, large scale: stretched and outlined", 1.0, "2", -1, -1, 20, false},
    };
    for (const Row& row : rows) {
        // Size 5 is 50 pixels at scale 1.0, room enough for the 32 pixel icon, while size 2 gives
        // 20 pixels and the icon is stretched to that. At scale 0.01, size 1 is a tenth of a
        // pixel, yet the row stays visible as a 3 x 3 outline of 8 border pixels.
        Put(kSize, 0, row.Size);
        View v(row.Scale);
        ASSERT_TRUE(C->PaintOverlay(v.Ps));
        v.Save(std::string("icon-") + row.Size + "-" + std::to_string(row.Scale));
        TRect box;
        const int border = v.Count(kBorderColor, &box);
        if (row.Border >= 0) {
            EXPECT_EQ(border, row.Border) << row.Case;
        }
        if (row.Border > 0) {
            EXPECT_EQ(box.Right - box.Left + 1, row.BoxWidth) << row.Case;
        }
        const int icon = v.Count(kIconColors[1], &box);
        if (row.Icon >= 0) {
            EXPECT_EQ(icon, row.Icon) << row.Case;
        }
        // The first coloured column is 100 - 16 + 1 = 85, because column 84 is the transparent
        // edge.
        if (row.Icon > 0) {
            EXPECT_EQ(box.Right - box.Left + 1, row.BoxWidth) << row.Case;
            // The icon's top-left cell corner is at the point less 16 pixels.
            EXPECT_EQ(box.Left, kView / 2 - 16 + 1) << row.Case;
            EXPECT_EQ(v.At(box.Left - 1, box.Top - 1), kBackground) << row.Case; // magenta left out
        }
        if (row.Border < 0) {
            EXPECT_GT(border, 0) << row.Case;
            EXPECT_GT(icon, 0) << row.Case;
        }
        TRect text;
        const int caption = v.Count(kTextColor, &text);
        EXPECT_EQ(caption > 0, row.Caption) << row.Case;
        if (row.Caption) {
            // The caption starts below the icon's 32 pixel cell and is centred on the point; the 3
            // pixels allow for glyphs that do not fill their width evenly.
            EXPECT_GE(text.Top, kView / 2 + 16 + 1) << row.Case;
            EXPECT_NEAR((text.Left + text.Right) / 2.0, kView / 2.0, 3) << row.Case;
        }
    }
    // Nothing is drawn once the window is gone.
    C->SaveSettingsAndClose();
    View v(1.0);
    EXPECT_FALSE(C->PaintOverlay(v.Ps));
    EXPECT_EQ(v.Count(kBackground), kView * kView);
}

// Each shape's box starts at 100 - 25 = 75, and the probe points tell the shapes apart. The
// triangle, for one, is filled at (25, 45) and empty in both top corners, so it points up.
TEST_F(DataLinkPaint, ShapesAreFilledAndOutlined) {
    Put(kSize, 0, "5"); // 50 pixels at 1 pixel per decimetre
    struct Row {
        int Type;
        TPoint Fill;                 // relative to the square's top-left
        std::vector<TPoint> Outside; // background
    };
    const Row rows[] = {
        {dldtSquare, {2, 2}, {}},
        {dldtCircle, {25, 25}, {{1, 1}, {48, 48}}},
        {dldtTriangle, {25, 45}, {{2, 2}, {47, 2}}},
        {dldtDiamond, {25, 25}, {{2, 2}, {47, 2}, {2, 47}, {47, 47}}},
    };
    for (const Row& row : rows) {
        Direct()->SetDrawType(row.Type);
        View v(1.0);
        C->PaintOverlay(v.Ps);
        v.Save("shape-" + std::to_string(row.Type));
        TRect box;
        ASSERT_GT(v.Count(kBorderColor, &box), 0) << row.Type;
        EXPECT_EQ(box.Left, kView / 2 - 25) << row.Type;
        EXPECT_EQ(box.Top, kView / 2 - 25) << row.Type;
        EXPECT_EQ(v.At(box.Left + row.Fill.X, box.Top + row.Fill.Y), kFillColor) << row.Type;
        for (const TPoint& p : row.Outside) EXPECT_EQ(v.At(box.Left + p.X, box.Top + p.Y), kBackground) << row.Type;
        // The row still has its icon cell, which these draw types must ignore.
        EXPECT_EQ(v.Count(kIconColors[1]), 0);
    }
}

// Row 1 has no Show cell during the table and is drawn in each case, so row 0 alone changes the
// count: 16 border pixels with both rows, 8 with one.
TEST_F(DataLinkPaint, ShowCellsAndRowLabels) {
    Put(kSize, 0, "1");
    Put(kPoint, 1, "1750050,5920000"); // 50 pixels right at 0.1 pixels per decimetre
    Put(kSize, 1, "1");
    Put(kBorder, 1, "255:0:0");
    Put(kFontColor, 1, "0:128:0");
    struct Row {
        const char* Case;
        const char* Show0;
        int Type;
        bool Label;
        int Outlines;   // 3 x 3 outlines drawn (8 border pixels each)
        bool LabelRight; // text right of row 0's outline
    };
    const Row rows[] = {
        {"both shown", "Yes", dldtIcon, false, 2, false},
        {"row 0 hidden", "No", dldtIcon, false, 1, false},
        {"empty Show cell shown", "", dldtIcon, false, 2, false},
        {"row labels", "Yes", dldtIcon, true, 2, true},
    };
    for (const Row& row : rows) {
        Put(kShow, 0, row.Show0);
        Direct()->SetDrawType(row.Type);
        Direct()->SetDrawRowLabel(row.Label);
        View v(0.1);
        C->PaintOverlay(v.Ps);
        v.Save(std::string("show-") + std::to_string(&row - rows));
        EXPECT_EQ(v.Count(kBorderColor), 8 * row.Outlines) << row.Case;
        TRect text;
        const int label = v.Count(kTextColor, &text);
        // At this scale an icon row draws no caption, so text pixels can come only from the row
        // labels.
        EXPECT_EQ(label > 0, row.LabelRight) << row.Case;
        if (row.LabelRight) {
            EXPECT_GE(text.Left, kView / 2) << row.Case;
        }
    }
    // Text rows: the caption at the point, with the row number before it.
    Put(kShow, 0, "Yes");
    // Hidden so that the measured box belongs to row 0's text alone.
    Put(kShow, 1, "No");
    Direct()->SetDrawType(dldtText);
    // Indexed by the bool below: 0 without the row number, 1 with it.
    int widths[2];
    for (bool label : {false, true}) {
        Direct()->SetDrawRowLabel(label);
        View v(0.1);
        C->PaintOverlay(v.Ps);
        TRect text;
        ASSERT_GT(v.Count(kTextColor, &text), 0);
        // The text begins at the point instead of being centred on it, and adding the number must
        // not shift that start.
        EXPECT_GE(text.Left, kView / 2);
        EXPECT_LE(text.Left, kView / 2 + 3);
        widths[label] = text.Right - text.Left;
    }
    EXPECT_GT(widths[1], widths[0] + 5);
}
