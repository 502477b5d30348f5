#pragma once
// The book's cells as a calculation reads and writes them: a cell's value as
// a formula reads it (a long text shared, one copy a cell), the rows of a big
// sheet by number for a slice, a formula's result written into its cell, the
// caches of the ranges formulas read, and the context a formula computes in.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaRangeCache.h"
#include "platform/sheet/formula/FormulaStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::sheet::formula {

// The long texts of cells as formulas read them, one shared copy per cell
// for a calculation: a range of them read into an array holds each once.
// A formula's result written into its cell forgets its copy first.
class CellTexts {
public:
    void Load(const StoredText& cell, SharedText& t) {
        if (cell.size() < SharedText::kSharedBytes) return t.assign(cell.View());
        // The copy keeps the cell's letters alive, so their place names them
        // while it is held.
        auto& [held, shared] = Copies[cell.Block()];
        if (!shared) {
            held = cell;
            shared = std::make_shared<const std::string>(cell.View());
        }
        t.Share(shared);
    }
    // The cell's text is about to change.
    void Forget(const StoredText& cell) {
        if (cell.size() >= SharedText::kSharedBytes) Copies.erase(cell.Block());
    }
    void Clear() { Copies.clear(); }

private:
    std::unordered_map<const void*, std::pair<StoredText, std::shared_ptr<const std::string>>> Copies;
};

class BookCells {
public:
    using Sheets = std::vector<std::shared_ptr<SheetData>>;
    BookCells(Sheets& book, const FormulaStore& formulas) : Book(book), Formulas(formulas) {}
    BookCells(const BookCells&) = delete;
    BookCells& operator=(const BookCells&) = delete;

    SheetNames Names() const;
    // A cell's content changed: what the caches keep of ranges holding it goes.
    void CellChanged(int sheet, int32_t col, int32_t row) { Ranges.CellChanged(sheet, col, row); }
    // Everything read anew.
    void ClearCaches() { Ranges.Clear(); }
    // The ranges' caches, read only by the threads working ahead while
    // frozen; what each formula did with them replayed in its turn.
    void FreezeRanges(bool frozen) { Ranges.Freeze(frozen); }
    bool ReplayRanges(const RangeCache::Aside& aside, const FormulaStore::Formula& f, uint64_t& spent) {
        return Ranges.Replay(aside, f.Sheet, f.Col, f.Row, spent);
    }
    uint64_t RangeLosses() const { return Ranges.Losses(); }
    // The local date and time as days since 1899-12-30, for the calculation
    // that starts.
    void ReadClock();

    // The rows of a big sheet by number, for one slice of a calculation
    // over many of its formulas: a formula's reads and its result find
    // their row at once, not by a walk down the sheet's tree of rows that
    // misses the cache at every level. Nothing adds or removes a row while
    // a slice computes; an edit between slices may, so each slice makes it
    // anew, for the sheets whose rows are at most eight times `formulas`.
    // A word a row: the row's cells where the sheet keeps them (nothing
    // moves a row during a slice).
    void IndexRows(size_t formulas);
    // A slice ended: its texts and rows go.
    void EndSlice() {
        ArrayResults.clear();
        Texts.Clear();
        RowsBy.clear();
    }
    CellData* CellAt(int sheet, int32_t col, int32_t row) {
        if (size_t(sheet) < RowsBy.size() && !RowsBy[size_t(sheet)].empty()) {
            const auto& by = RowsBy[size_t(sheet)];
            if (row < 0 || size_t(row) >= by.size() || !by[size_t(row)]) return nullptr;
            RowCells& cells = *by[size_t(row)];
            auto* it = std::lower_bound(cells.begin(), cells.end(), col, [](const auto& p, int32_t c) { return p.first < c; });
            return it != cells.end() && it->first == col ? &it->second : nullptr;
        }
        return Book[size_t(sheet)]->Find(col, row);
    }

    // The array formula of its sheet that holds the cell, or false. A sheet
    // of a few arrays is searched; one of many (a column of formulas each
    // entered as an array) is looked up by cell in the index ReadArrays
    // made. Read by the threads working ahead: nothing changes it during a
    // calculation.
    bool ArrayAt(int sheet, int32_t col, int32_t row, CellRange& range) const {
        if (sheet < 0 || size_t(sheet) >= Book.size()) return false;
        const std::vector<CellRange>& arrays = Book[size_t(sheet)]->Arrays;
        if (size_t(sheet) < ArrayCells.size() && ArrayCells[size_t(sheet)].Ranges == arrays &&
            arrays.size() > kArraysSearched) {
            const auto& cells = ArrayCells[size_t(sheet)].Cells;
            const auto it = cells.find(CellKey(col, row));
            if (it == cells.end()) return false;
            range = arrays[it->second];
            return true;
        }
        for (const CellRange& a : arrays)
            if (a.Contains(col, row)) {
                range = a;
                return true;
            }
        return false;
    }
    // Before a calculation (or a slice of one): the arrays' results of the
    // last one go, and sheets of many arrays whose arrays changed are
    // indexed anew.
    void ReadArrays() {
        ArrayResults.clear();
        ArrayCells.resize(Book.size());
        for (size_t s = 0; s < Book.size(); ++s) {
            const std::vector<CellRange>& arrays = Book[s]->Arrays;
            ArrayIndex& index = ArrayCells[s];
            if (arrays.size() <= kArraysSearched) {
                index = {};
                continue;
            }
            if (index.Ranges == arrays) continue;
            index.Ranges = arrays;
            index.Cells.clear();
            for (uint32_t i = 0; i < arrays.size(); ++i)
                for (int32_t r = arrays[i].Top; r <= arrays[i].Bottom; ++r)
                    for (int32_t c = arrays[i].Left; c <= arrays[i].Right; ++c) index.Cells.emplace(CellKey(c, r), i);
        }
    }
    // An array formula's whole result, worked out by the first of its cells
    // computed in a slice and shown by the others (they all read the same
    // cells, computed before any of them); gone with the slice.
    const Value* ArrayResult(int sheet, const CellRange& a) const {
        auto it = ArrayResults.find(ArrayKey(sheet, a));
        return it == ArrayResults.end() ? nullptr : &it->second;
    }
    void KeepArrayResult(int sheet, const CellRange& a, const Value& whole) { ArrayResults[ArrayKey(sheet, a)] = whole; }

    // Writes a formula's value into its cell; whether what it shows changed.
    bool Store(const FormulaStore::Formula& f, const Value& v);
    // Whether the formula's cell still holds the result its file stored.
    bool HoldsStored(const FormulaStore::Formula& f) {
        const CellData* d = CellAt(f.Sheet, f.Col, f.Row);
        return d && d->StoredResult;
    }
    // The texts the calculation's own thread shares (a thread working ahead
    // keeps its own).
    CellTexts& SharedTexts() { return Texts; }
    // Work outside the budget: rows indexed.
    uint64_t Work() const { return Work_; }
    // The book's file and looks (not owned), for CELL and INFO.
    const BookLook* Look = nullptr;

private:
    friend class BookContext;
    Sheets& Book;
    const FormulaStore& Formulas;
    RangeCache Ranges;
    double NowSerial = 0;
    CellTexts Texts;
    std::vector<std::vector<RowCells*>> RowsBy;
    uint64_t Work_ = 0;
    // The arrays' results of the slice, by sheet and top-left cell.
    std::unordered_map<uint64_t, Value> ArrayResults;
    // By sheet, for a sheet of many arrays: which array each of their
    // cells belongs to.
    static constexpr size_t kArraysSearched = 8;
    struct ArrayIndex {
        std::vector<CellRange> Ranges;  // as they were indexed
        std::unordered_map<uint64_t, uint32_t> Cells;
    };
    std::vector<ArrayIndex> ArrayCells;
    static uint64_t CellKey(int32_t col, int32_t row) { return (uint64_t(uint32_t(row)) << 32) | uint32_t(col); }
    static uint64_t ArrayKey(int sheet, const CellRange& a) {
        return (uint64_t(uint32_t(sheet)) << 52) ^ (uint64_t(uint32_t(a.Left)) << 32) ^ uint64_t(uint32_t(a.Top));
    }
};

// The context a formula computes in: the book's cells read through
// BookCells, within what is left of the calculation's budget.
class BookContext final : public Context {
public:
    BookContext(BookCells& e, uint64_t& left, CellTexts& texts) : E(e), Left(left), Texts(texts) {}
    int S = 0;
    int32_t C = 0, R = 0;
    int Sheet() const override { return S; }
    int32_t Col() const override { return C; }
    int32_t Row() const override { return R; }
    Value CellValue(int sheet, int32_t col, int32_t row) override;
    void ForEachStored(const Ref& r,
                       const std::function<bool(int32_t col, int32_t row, const Value& v)>& visit) override;
    bool Charge(uint64_t units) override;
    bool Exhausted() const override { return Out; }
    double Now() const override { return E.NowSerial; }
    int SheetNamed(std::string_view name) override { return FindSheet(E.Names(), name); }
    bool NamedCells(std::string_view text, Ref& out) override {
        return ReadNameText(text, S, E.Names(), E.Formulas.Defined, C, R, out);
    }
    int32_t LastStoredRow(int sheet) override { return sheet < 0 || sheet >= int(E.Book.size()) || E.Book[size_t(sheet)]->Rows.empty() ? -1 : E.Book[size_t(sheet)]->Rows.rbegin()->first; }
    bool CellFormula(int sheet, int32_t col, int32_t row, std::string& text) override {
        const CellData* d = sheet >= 0 && sheet < int(E.Book.size()) ? E.CellAt(sheet, col, row) : nullptr;
        if (!d || d->Kind != CellKind::Formula) return false;
        text = d->InputAt(col, row);
        return true;
    }
    int SheetCount() override { return int(E.Book.size()); }
    std::string SheetName(int sheet) override {
        return sheet >= 0 && sheet < int(E.Book.size()) ? E.Book[size_t(sheet)]->Name : std::string();
    }
    const BookLook* Look() override { return E.Look; }
    // A formula on trial reads cell by cell: a kept index or total would
    // hide that it reads one not yet computed.
    RangeCache* Ranges() override;
    // On trial too where r holds no formula left to compute: the totals
    // kept of it are what a walk would read (a running sum through OFFSET
    // or INDIRECT, whose references are known only on trial).
    RangeCache* RangesOver(const Ref& r) override;
    bool HoldsSubtotal(int sheet, int32_t col, int32_t row) override;
    bool RowHidden(int sheet, int32_t row) override {
        return sheet >= 0 && sheet < int(E.Book.size()) && E.Book[size_t(sheet)]->View.HiddenRows.Contains(row);
    }
    bool Out = false;
    // On trial (a formula whose references name a loop): reading a
    // formula not yet computed stops it, and says which one it waits on.
    bool Trial = false;
    int32_t Self = -1, WaitsOn = -1;  // places in the calculation
    bool ReadsSelf = false;
    // Worked out ahead on another thread: reads only what no other
    // thread writes (the ranges' caches frozen).
    bool Aside = false, AskedRanges = false;
    // The calculation under way, read on trial: each formula's place in
    // it, and which are done.
    const std::vector<int32_t>* Places = nullptr;
    const std::vector<bool>* Done = nullptr;
    // Whether a range holds a formula of the calculation not yet computed.
    const std::function<bool(const Ref&)>* HoldsLeft = nullptr;

private:
    BookCells& E;
    uint64_t& Left;
    CellTexts& Texts;

    bool Waits(const CellData& d, int sheet, int32_t col, int32_t row);
};

} // namespace platform::sheet::formula
