// The typed cell cache: what each cell text parses to, failure bits,
// defaults, ignored rows, and how little a change re-parses.
#include <gtest/gtest.h>

#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/tests/support/MemorySheet.h"
#include "foundation/base/tests/support/DecimalSeparator.h"
#include "extensions/datalink/tests/support/MapSheetColumns.h"

using testsupport::TMemorySheet;

namespace {

// A direct link over a sheet whose column c - 1 feeds direct column c.
struct Linked {
    // The sheet is declared before the configuration that points to it, so it is destroyed after
    // it.
    TMemorySheet Sheet;
    std::unique_ptr<TBNDataLinkSheetCfg> Cfg = NewItem<TBNDataLinkSheetCfg>();
    TBNDataLinkTableCache Cache;
    Linked() {
        Cfg->SetSheet(&Sheet);
        Cfg->SelectLinkType(1);
        // Direct columns count from 1 and sheet columns from 0, which is why the tests put texts
        // at kIcon - 1 and the like.
        for (int c = 1; c <= 10; ++c) Cfg->SetColumnSheetIndex(c, c - 1);
        // Refresh takes no configuration and asks this function for it, while FullRefresh is
        // handed one. The lambda holds the fixture's address, so a Linked has to stay where it was
        // made.
        Cache.ActiveConfig = [this]() -> TBNAbsDataLinkCfg* { return Cfg.get(); };
    }
    // Takes the direct column number; the cache's own list counts from 0.
    TBNDataLinkTableCacheCol& Col(int c) { return *Cache.GetColumn(c - 1); }
};

} // namespace

TEST(DataLinkCache, CellTextsParseByColumnType) {
    struct Row {
        int Column;
        const char* Text;
        bool Parsed;
        double Value; // colour, integer, boolean (0/1) or real; points below
    };
    // Colours keep red in the lowest byte, so #FF0000 is 255 and #00FF00 is 65280. A part above
    // 255 keeps its low byte: 300 - 256 = 44. Failed cells read as the column's default, 65280 for
    // the border, 1 for the icon, 8 for the font size and 50 for the size. An unknown word in a
    // boolean cell is a valid no, while an empty one fails and gives the default yes. 7.5 in an
    // integer cell fails and is not rounded.
    const Row rows[] = {
        {kBorder, "#FF0000", true, 255},
        {kBorder, "# 00ff00 ", true, 65280},
        {kBorder, "0:255:0", true, 65280},
        {kBorder, "300:0:0", true, 44},
        {kBorder, "16711680", true, 16711680},
        {kBorder, "#FF00", false, 65280},
        {kBorder, "#GG0000", false, 65280},
        {kBorder, "#FF00GG", false, 65280},
        {kBorder, "1:2", false, 65280},
        {kBorder, "1:x:3", false, 65280},
        {kBorder, "red", false, 65280},
        {kBorder, "", false, 65280},
        {kShow, "yes", true, 1},
        {kShow, "Y", true, 1},
        {kShow, "true", true, 1},
        {kShow, "1", true, 1},
        {kShow, "no", true, 0},
        {kShow, "0", true, 0},
        {kShow, "x", true, 0},
        {kShow, "", false, 1},
        {kIcon, "7", true, 7},
        {kIcon, "-3", true, -3},
        {kIcon, "7.5", false, 1},
        {kIcon, "", false, 1},
        {kFontSize, "abc", false, 8},
        {kSize, "2.5", true, 2.5},
        {kSize, "abc", false, 50},
        {kSize, "", false, 50},
    };
    for (const Row& row : rows) {
        // A new sheet and cache for each text, so no failure bit or value is carried over from the
        // row before.
        Linked l;
        l.Sheet.Put(row.Column - 1, 0, row.Text);
        l.Cache.FullRefresh(l.Cfg.get());
        EXPECT_EQ(!l.Cache.CellFailed(row.Column, 0), row.Parsed) << row.Column << " '" << row.Text << "'";
        TBNDataLinkTableCacheCol& col = l.Col(row.Column);
        const double got = row.Column == kShow ? double(col.GetBool(0)) : row.Column == kSize ? col.GetReal(0) : col.GetInteger(0);
        EXPECT_EQ(got, row.Value) << row.Column << " '" << row.Text << "'";
        // A cell that failed to parse still exists; existence depends on the cached rows, not on
        // the text.
        EXPECT_TRUE(l.Cache.CellExists(row.Column, 0));
    }
}

TEST(DataLinkCache, TextsPointsAndDefaults) {
    Linked l;
    l.Sheet.Put(kPoint - 1, 0, "1750000,5920000");
    l.Sheet.Put(kPoint - 1, 1, "1750000.25, 5920000.75");
    // A semicolon does not part the two numbers, so this cell fails, while the space after the
    // comma in row 1 is accepted.
    l.Sheet.Put(kPoint - 1, 2, "1750000;5920000");
    l.Sheet.Put(kCaption - 1, 1, "Hut");
    l.Sheet.Put(kFontName - 1, 3, "x"); // row 3 exists, its caption cell is empty
    l.Cache.FullRefresh(l.Cfg.get());
    TBNDataLinkTableCacheCol& points = l.Col(kPoint);
    EXPECT_EQ(points.GetPoint(0).X, 17500000);
    EXPECT_EQ(points.GetPoint(0).Y, 59200000);
    EXPECT_EQ(points.GetPoint(1).X, 17500002); // 17500002.5 to even
    // 59200007.5 also goes to the even neighbour, which here lies above.
    EXPECT_EQ(points.GetPoint(1).Y, 59200008);
    EXPECT_TRUE(l.Cache.CellFailed(kPoint, 2));
    // -1 is the default point and stands for no location.
    EXPECT_EQ(points.GetPoint(2).X, -1);
    EXPECT_FALSE(l.Cache.CellValid(kPoint, 2, true));
    // An empty text cell is valid and holds the default text.
    EXPECT_FALSE(l.Cache.CellFailed(kCaption, 3));
    EXPECT_TRUE(l.Cache.CellValid(kCaption, 3, true));
    // The same empty cell that is valid with the last argument true is not valid with false.
    EXPECT_FALSE(l.Cache.CellValid(kCaption, 3, false));
    EXPECT_EQ(l.Col(kCaption).GetText(1), "Hut");
    // Beyond the cached rows: defaults.
    EXPECT_FALSE(l.Cache.CellExists(kBorder, 4));
    EXPECT_TRUE(l.Col(kBorder).IsDefault(4));
    EXPECT_EQ(l.Col(kBorder).GetInteger(4), 65280);
    EXPECT_EQ(l.Col(kShow).GetBool(400), true);
    // A row before the first answers the default just as one past the end does.
    EXPECT_EQ(l.Col(kFill).GetInteger(-1), 0xC0C0C0);
    EXPECT_EQ(l.Col(kPoint).GetPoint(99).X, -1);
    EXPECT_EQ(l.Cache.GetRowFailures(100000), 0);
}

TEST(DataLinkCache, IgnoredRowsHoldDefaultsAndNoFailures) {
    Linked l;
    for (int32_t r = 0; r < 4; ++r) {
        // All four rows get the same texts, so only the ignored flag can make their results
        // differ.
        l.Sheet.Put(kBorder - 1, r, "bad");
        l.Sheet.Put(kIcon - 1, r, "5");
    }
    l.Cfg->SetRowIgnored(1, true);
    l.Cfg->SetRowIgnored(3, true);
    l.Cache.FullRefresh(l.Cfg.get());
    for (int32_t r = 0; r < 4; ++r) {
        const bool ignored = r == 1 || r == 3;
        // Comparing the two conditions checks both directions: ignored rows have no failure bits,
        // and the others must have some.
        EXPECT_EQ(l.Cache.GetRowFailures(r) == 0, ignored) << r;
        // Even a text that parses is not taken from an ignored row: 5 is in the cell, the default
        // 1 is read.
        EXPECT_EQ(l.Col(kIcon).GetInteger(r), ignored ? 1 : 5) << r;
    }
    // The same through one row's refresh.
    l.Sheet.Put(kIcon - 1, 2, "bad");
    // Row 2 now fails in the icon column too; row 3 is ignored and has to stay without bits when
    // refreshed alone as well.
    l.Cache.RefreshRow(l.Cfg.get(), 2);
    l.Cache.RefreshRow(l.Cfg.get(), 3);
    EXPECT_TRUE(l.Cache.CellFailed(kIcon, 2));
    EXPECT_EQ(l.Cache.GetRowFailures(3), 0);
}

TEST(DataLinkCache, UnlinkingAColumnClearsOnlyItsBits) {
    Linked l;
    for (int32_t r = 0; r < 3; ++r) {
        // Both columns fail in the same rows, so clearing a whole row's bits instead of one
        // column's would lose the icon failures.
        l.Sheet.Put(kBorder - 1, r, "bad");
        l.Sheet.Put(kIcon - 1, r, "bad");
    }
    l.Cache.FullRefresh(l.Cfg.get());
    ASSERT_TRUE(l.Cache.ColumnHasFailures(kBorder));
    l.Cfg->SetColumnSheetIndex(kBorder, -1);
    // The column is refreshed over all rows although it no longer has a source, which clears its
    // bits and puts the default in each row.
    l.Cache.RefreshColumn(l.Cfg.get(), kBorder, l.Cfg->GetRowCount());
    EXPECT_FALSE(l.Cache.ColumnHasFailures(kBorder));
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_FALSE(l.Cache.CellFailed(kBorder, r)) << r;
        EXPECT_TRUE(l.Cache.CellFailed(kIcon, r)) << r;
        EXPECT_EQ(l.Col(kBorder).GetInteger(r), 65280) << r;
    }
}

TEST(DataLinkCache, ColumnsOfKindNoneTakeNoDefault) {
    TBNDataLinkTableCacheCol col;
    // A new column has no kind yet and so no type of default to store.
    EXPECT_THROW(col.StoreDefault(0), EQSError);
    col.SetKind(dlckInteger);
    // Row -1 appends, and the answer is the row written: 0, then 1. Halves go to the even
    // neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    EXPECT_EQ(col.StoreReal(2.5, -1), 0); // to even
    EXPECT_EQ(col.StoreReal(3.5, -1), 1);
    EXPECT_EQ(col.GetInteger(0), 2);
    EXPECT_EQ(col.GetInteger(1), 4);
    // Text does not fit an integer column and is refused with -1.
    EXPECT_EQ(col.StoreText("x", 0), -1);
    col.DefaultReal = 2.5f;
    // Row 7 was never stored, so the real default is read, rounded like a stored value: 2.5 gives
    // 2.
    EXPECT_EQ(col.GetInteger(7), 2);
    EXPECT_TRUE(col.IsDefault(0));
}

TEST(DataLinkCache, OnlyWhatChangedIsParsedAgain) {
    Linked l;
    for (int32_t r = 0; r < 8; ++r)
        for (int c = 1; c <= 10; ++c) l.Sheet.Put(c - 1, r, "1");
    l.Cache.Invalidate(citFull, kDataLinkNullRect);
    l.Cache.Refresh();
    // 8 rows of 10 columns: the first pass parses each cell exactly once.
    ASSERT_EQ(l.Cache.ParsedCells, 80);
    // Switched on only after the full pass, so the log shows the partial refreshes alone.
    l.Cache.RecordParsed = true;
    struct Row {
        const char* Case;
        TBNDataLinkCacheInvalidateType Kind;
        TRect Rect;
        // Pairs of direct column number and row, in parsing order; the comparison is sensitive to
        // that order.
        std::vector<std::pair<int, int32_t>> Parsed;
    };
    std::vector<std::pair<int, int32_t>> row5, column3;
    for (int c = 1; c <= 10; ++c) row5.emplace_back(c, 5);
    for (int32_t r = 0; r < 8; ++r) column3.emplace_back(3, r);
    // The rectangles read left, top, right, bottom. An edit of one cell parses its whole row
    // again, and ignoring a row does the same. For a re-linked column the rectangle holds the
    // direct column number, and -1 for the rows. Inserted sheet columns by themselves cause no
    // parsing.
    const Row rows[] = {
        {"cell edit in row 5", citCellsChanged, {2, 5, 2, 5}, row5},
        {"column 3 re-linked", citConfigColumnsChanged, {3, -1, 3, -1}, column3},
        {"columns inserted", citColsAdded, {4, 0, 5, 7}, {}},
        {"row 5 ignored", citConfigRowsChanged, {0, 5, 0, 5}, row5},
    };
    for (const Row& row : rows) {
        l.Cache.ParsedLog.clear();
        l.Cache.Invalidate(row.Kind, row.Rect);
        l.Cache.Refresh();
        EXPECT_EQ(l.Cache.ParsedLog, row.Parsed) << row.Case;
        EXPECT_FALSE(l.Cache.IsPending());
    }
    // Nothing pending: nothing parsed.
    l.Cache.ParsedLog.clear();
    l.Cache.Refresh();
    EXPECT_TRUE(l.Cache.ParsedLog.empty());
}

TEST(DataLinkCache, InsertedRowsReachTheCacheAndDeletedOnesLeaveIt) {
    Linked l;
    auto put = [&l](int32_t r, int32_t icon) { l.Sheet.Put(kIcon - 1, r, std::to_string(icon)); };
    // The icon number tells where a row came from: 10 to 14 for the original rows, 100 and up for
    // the inserted ones.
    for (int32_t r = 0; r < 5; ++r) put(r, 10 + r);
    l.Cache.FullRefresh(l.Cfg.get());
    // Three rows inserted at row 2 and filled: the sheet now has 8 rows.
    l.Sheet.ShiftRows(2, 3);
    for (int32_t r = 2; r < 5; ++r) put(r, 100 + r);
    // Rows 2 to 4 are the three new ones. This kind serves insertion and deletion alike, so the
    // sheet has to be in its new shape before the refresh reads it.
    l.Cache.Invalidate(citRowsAddedDeleted, {0, 2, 9, 4});
    l.Cache.Refresh();
    std::vector<int32_t> got;
    for (int32_t r = 0; r < 8; ++r) got.push_back(l.Col(kIcon).GetInteger(r));
    EXPECT_EQ(got, (std::vector<int32_t>{10, 11, 102, 103, 104, 12, 13, 14}));
    // 5 rows and 3 inserted make 8; the rows behind the insertion are kept and moved, not
    // overwritten.
    EXPECT_EQ(l.Col(kIcon).GetValueCount(), 8);
    // Two rows deleted at row 1.
    l.Sheet.Put(kBorder - 1, 7, "bad");
    l.Cache.FullRefresh(l.Cfg.get());
    l.Sheet.ShiftRows(1, -2);
    // Rows 1 and 2, with icons 11 and 102, are the ones that go.
    l.Cache.Invalidate(citRowsAddedDeleted, {0, 1, 9, 2});
    l.Cache.Refresh();
    got.clear();
    for (int32_t r = 0; r < l.Col(kIcon).GetValueCount(); ++r) got.push_back(l.Col(kIcon).GetInteger(r));
    EXPECT_EQ(got, (std::vector<int32_t>{10, 103, 104, 12, 13, 14}));
    // The coordinate column never had a text, yet it shrinks to 6 as well: the columns keep a
    // common length.
    EXPECT_EQ(l.Col(kPoint).GetValueCount(), 6);
    EXPECT_FALSE(l.Cache.CellExists(kIcon, 6));
    // The bad cell's failure was recorded for row 7, which no longer exists, so its bits must not
    // linger there.
    EXPECT_EQ(l.Cache.GetRowFailures(7), 0);
    EXPECT_TRUE(l.Cache.CellFailed(kBorder, 5)); // the bad cell moved up with its row
}

TEST(DataLinkCache, WithoutAConfigurationARefreshDropsThePendingState) {
    TBNDataLinkTableCache cache;
    int changes = 0;
    cache.OnChanged = [&changes] { ++changes; };
    cache.Invalidate(citCellsChanged, {0, 0, 0, 0});
    // The notice comes from Invalidate itself, before anything is refreshed.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(cache.IsPending());
    // With no ActiveConfig there is nothing to parse from; the change is dropped instead of
    // staying pending for good.
    cache.Refresh();
    EXPECT_FALSE(cache.IsPending());
    EXPECT_EQ(cache.ParsedCells, 0);
}

// Real and integer cells follow the locale's separator.
class DataLinkCacheNumbers : public DecimalSeparatorTest {};

TEST_P(DataLinkCacheNumbers, RealCellsReadTheLocalesSeparator) {
    Linked l;
    // L writes the number with the separator under test, so with a comma the cell reads 2,5 and
    // must still give 2.5.
    l.Sheet.Put(kSize - 1, 0, L("2.5"));
    l.Cache.FullRefresh(l.Cfg.get());
    EXPECT_FALSE(l.Cache.CellFailed(kSize, 0));
    EXPECT_EQ(l.Col(kSize).GetReal(0), 2.5);
}

// A TEST_P body runs only through an instantiation; without this line the test above would never
// be run with its separators.
INSTANTIATE_DECIMAL_SEPARATORS(DataLinkCacheNumbers);
