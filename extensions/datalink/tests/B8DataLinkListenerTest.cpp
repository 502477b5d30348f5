// The workbook's change listener: which cells the cache parses again after
// each kind of change, and where the column assignments go when whole
// columns are inserted or deleted.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkListener.h"
#include "extensions/datalink/tests/support/MemorySheet.h"

using testsupport::TMemorySheet;

namespace {

using Dc = TBNDataLinkDirectCfg;

// Direct columns and the sheet columns they start on; sheet column 4 feeds
// nothing.
constexpr int kLinked[] = {Dc::dcCoordinate, Dc::dcCaption, Dc::dcIconIndex, Dc::dcFontName, Dc::dcSize};
// Runs parallel to kLinked: entry k is the sheet column that feeds direct column kLinked[k].
// Skipping 4 leaves an unlinked column in between, so shifts also move past a column without an
// assignment.
constexpr int32_t kStart[] = {0, 1, 2, 3, 5};

// A small workbook wired to a real cache and listener. The callbacks capture this, so a Book has
// to stay where it was built; the tests create it as a local and never copy or move it.
struct Book {
    TMemorySheet Sheet;
    std::unique_ptr<TBNDataLinkSheetCfg> Cfg = NewItem<TBNDataLinkSheetCfg>();
    TBNDataLinkTableCache Cache;
    TBNLinkSSListener Listener;
    bool Loading = false;

    Book() {
        Cfg->SetSheet(&Sheet);
        Cfg->SelectLinkType(1);
        for (int k = 0; k < 5; ++k) Cfg->SetColumnSheetIndex(kLinked[k], kStart[k]);
        for (int32_t r = 0; r < 6; ++r) {
            // Each row gets its own values, so a cache row that was shifted or left stale can be
            // told from the right one. Row 2 holds "1750002,5920000", "Row 2", icon 3 and size 20.
            Sheet.Put(0, r, std::to_string(1750000 + r) + ",5920000");
            Sheet.Put(1, r, "Row " + std::to_string(r));
            Sheet.Put(2, r, std::to_string(r + 1));
            Sheet.Put(3, r, "Arial");
            Sheet.Put(4, r, "unlinked");
            Sheet.Put(5, r, std::to_string(10 * r));
        }
        Cache.ActiveConfig = [this]() -> TBNAbsDataLinkCfg* { return Cfg.get(); };
        // Sheet 0 is the active one, so an event that names sheet 1 concerns another sheet.
        Listener.ActiveSheet = [] { return 0; };
        Listener.IsLoading = [this] { return Loading; };
        Listener.ActiveConfig = [this]() -> TBNAbsDataLinkCfg* { return Cfg.get(); };
        Listener.Cache = &Cache;
        // The first full parse comes before recording is switched on, so the log holds only what
        // later changes cause.
        Cache.FullRefresh(Cfg.get());
        Cache.RecordParsed = true;
    }
    // Listed in the order of kLinked; -1 stands for a direct column whose sheet column is gone.
    std::vector<int32_t> Assignments() {
        std::vector<int32_t> a;
        for (int c : kLinked) a.push_back(Cfg->GetColumnSheetIndex(c));
        return a;
    }
    // Several columns of one row can be parsed, so the log is reduced to its distinct rows.
    std::set<int32_t> ParsedRows() {
        std::set<int32_t> rows;
        for (const auto& [column, row] : Cache.ParsedLog) rows.insert(row);
        return rows;
    }
    // Whether every cached caption and icon number is what the sheet holds
    // now under the current assignments.
    bool CacheMatchesSheet() {
        for (int32_t r = 0; r < Sheet.Rows; ++r) {
            const int32_t caption = Cfg->GetColumnSheetIndex(Dc::dcCaption);
            // The cache numbers its columns from 0 and the direct columns start at 1, hence the
            // subtraction.
            if (Cache.GetColumn(Dc::dcCaption - 1)->GetText(r) != Sheet.GetCellText(caption, r)) return false;
            const int32_t icon = Cfg->GetColumnSheetIndex(Dc::dcIconIndex);
            const std::string text = icon < 0 ? std::string() : Sheet.GetCellText(icon, r);
            // An icon column without an assignment or with an empty cell is not compared, which
            // also keeps std::stoi from throwing on an empty text.
            if (!text.empty() && Cache.GetColumn(Dc::dcIconIndex - 1)->GetInteger(r) != std::stoi(text)) return false;
        }
        return true;
    }
};

// Both ends are included: Range(2, 7) holds six rows. If last is below first, the set is empty.
std::set<int32_t> Range(int32_t first, int32_t last) {
    std::set<int32_t> s;
    for (int32_t r = first; r <= last; ++r) s.insert(r);
    return s;
}

} // namespace

TEST(DataLinkListener, ChangesInvalidateWhatTheyTouch) {
    using E = TDataLinkSheetEvent;
    const std::vector<int32_t> start(std::begin(kStart), std::end(kStart));
    struct Row {
        const char* Case;
        std::function<void(Book&)> Change; // the workbook's own change, before the listener hears it
        TDataLinkSheetEvent Event;
        std::set<int32_t> Parsed;
        std::vector<int32_t> Assigned;
        bool Matches; // the cache follows the sheet afterwards
    };
    // Expected rows follow from six starting rows. Two inserted at row 2 make eight, so 2 to 7 are
    // parsed; deleting row 1 leaves five, so 1 to 4 are. Deleting columns 2 and 3 drops icon and
    // font to -1 and moves size from 5 to 3. Two columns inserted before column 1 move 1, 2, 3 and
    // 5 to 3, 4, 5 and 7, and nothing is parsed because the linked contents stay the same.
    const Row rows[] = {
        {"cell edited on the active sheet", [](Book& b) { b.Sheet.Put(1, 2, "Edited"); }, E::CellChanged(0, 1, 2),
         {2}, start, true},
        {"cell edited at the last row", [](Book& b) { b.Sheet.Put(2, 5, "9"); }, E::CellChanged(0, 2, 5), {5}, start,
         true},
        // The active sheet's cell is changed behind the listener's back: only
        // the event decides, and an edit elsewhere must not parse.
        {"cell edited on another sheet", [](Book& b) { b.Sheet.Put(1, 2, "Elsewhere"); }, E::CellChanged(1, 1, 2),
         {}, start, false},
        {"cell edited while loading",
         [](Book& b) {
             // Set before the event arrives, so the listener must ignore the edit and the cache
             // keeps the old caption, which is why this row expects no match.
             b.Loading = true;
             b.Sheet.Put(1, 2, "Loading");
         },
         E::CellChanged(0, 1, 2), {}, start, false},
        {"cell edited while locked",
         [](Book& b) {
             b.Listener.Lock();
             b.Sheet.Put(1, 2, "Locked");
         },
         E::CellChanged(0, 1, 2), {}, start, false},
        {"cells cleared",
         [](Book& b) {
             b.Sheet.Put(1, 3, "");
             b.Sheet.Put(1, 4, "");
         },
         E::CellsCleared(TRect{1, 3, 2, 4}, true), {3, 4}, start, true},
        {"clearing that cleared nothing", [](Book& b) { b.Sheet.Put(1, 3, "Kept"); },
         E::CellsCleared(TRect{1, 3, 2, 4}, false), {}, start, false},
        {"two whole rows inserted at row 2",
         [](Book& b) {
             // The rows are shifted first, so that the new texts land in the gap and don't
             // overwrite rows 2 and 3.
             b.Sheet.ShiftRows(2, 2);
             b.Sheet.Put(1, 2, "New A");
             b.Sheet.Put(1, 3, "New B");
         },
         E::Rows(2, 2, true), Range(2, 7), start, true},
        {"whole row 1 deleted", [](Book& b) { b.Sheet.ShiftRows(1, -1); }, E::Rows(1, 1, false), Range(1, 4), start,
         true},
        {"last row deleted", [](Book& b) { b.Sheet.ShiftRows(5, -1); }, E::Rows(5, 1, false), {}, start, true},
        {"cells shifted down",
         [](Book& b) {
             b.Sheet.ShiftRows(0, 1);
             b.Sheet.Put(1, 0, "Top");
         },
         E::InsertedDeleted(TRect{0, 0, 5, 0}, dlsmShiftVertical, true), Range(0, 6), start, true},
        {"columns 2 to 3 deleted", [](Book& b) { b.Sheet.ShiftColumns(2, -2); }, E::Columns(2, 2, false),
         Range(0, 5), {0, 1, -1, -1, 3}, true},
        {"column 0 deleted", [](Book& b) { b.Sheet.ShiftColumns(0, -1); }, E::Columns(0, 1, false), Range(0, 5),
         {-1, 0, 1, 2, 4}, true},
        {"two columns inserted before column 1", [](Book& b) { b.Sheet.ShiftColumns(1, 2); }, E::Columns(1, 2, true),
         {}, {0, 3, 4, 5, 7}, true},
        {"a column inserted after the last linked one", [](Book& b) { b.Sheet.ShiftColumns(6, 1); },
         E::Columns(6, 1, true), {}, start, true},
        {"cells shifted sideways", [](Book& b) { b.Sheet.Put(1, 0, "Moved in"); },
         E::InsertedDeleted(TRect{1, 0, 1, 5}, dlsmShiftSideways, true), Range(0, 5), start, true},
        {"active sheet switched", [](Book& b) { b.Sheet.Put(1, 2, "Other sheet"); }, E::SheetSwitched(), Range(0, 5),
         start, true},
        {"active sheet switched while locked",
         [](Book& b) {
             // Switching sheets would otherwise parse every row, as the case before shows, so the
             // lock has to hold back this event too.
             b.Listener.Lock();
             b.Sheet.Put(1, 2, "Other sheet");
         },
         E::SheetSwitched(), {}, start, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Book b;
        row.Change(b);
        // Order matters: the log is cleared before the event, and Refresh has to follow Handle,
        // because the listener only marks cells as pending and the parsing happens in Refresh.
        b.Cache.ParsedLog.clear();
        b.Listener.Handle(row.Event);
        b.Cache.Refresh();
        EXPECT_EQ(b.ParsedRows(), row.Parsed);
        EXPECT_EQ(b.Assignments(), row.Assigned);
        EXPECT_EQ(b.CacheMatchesSheet(), row.Matches);
    }
}

TEST(DataLinkListener, UnlockingPassesEditsOnAgain) {
    Book b;
    b.Listener.Lock();
    b.Listener.Lock();
    // Locks are counted: after two locks and one unlock the listener is still locked, so the edit
    // below must leave nothing pending.
    b.Listener.Unlock();
    b.Listener.Handle(TDataLinkSheetEvent::CellChanged(0, 1, 1));
    EXPECT_FALSE(b.Cache.IsPending());
    b.Listener.Unlock();
    // One unlock more than there were locks. It must not upset the count, so the next edit still
    // has to reach the cache.
    b.Listener.Unlock();
    b.Sheet.Put(1, 1, "After");
    b.Listener.Handle(TDataLinkSheetEvent::CellChanged(0, 1, 1));
    b.Cache.Refresh();
    EXPECT_EQ(b.Cache.GetColumn(Dc::dcCaption - 1)->GetText(1), "After");
}

TEST(DataLinkListener, WithoutAConfigurationColumnsOnlyInvalidate) {
    Book b;
    // Only the listener loses its configuration; the cache keeps its own callback. Nothing can
    // then move the assignments, but the cells still have to be marked for parsing.
    b.Listener.ActiveConfig = [] { return static_cast<TBNAbsDataLinkCfg*>(nullptr); };
    b.Sheet.ShiftColumns(0, -1);
    b.Listener.Handle(TDataLinkSheetEvent::Columns(0, 1, false));
    const std::vector<int32_t> start(std::begin(kStart), std::end(kStart));
    EXPECT_EQ(b.Assignments(), start);
    EXPECT_TRUE(b.Cache.IsPending());
}
