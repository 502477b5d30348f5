#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"

#include <ixion/cell_access.hpp>
#include <ixion/document.hpp>
#include <ixion/formula.hpp>
#include <ixion/formula_name_resolver.hpp>
#include <ixion/formula_tokens.hpp>
#include <ixion/model_context.hpp>
#include <ixion/types.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <map>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <tuple>

namespace platform::sheet {

std::string NumberText(double v) {
    if (std::isnan(v)) return "#NUM!";
    if (std::isinf(v)) return "#NUM!";
    if (v == 0) return "0";
    char buf[40];
    // The shortest of 15 significant digits that the number shows, as a
    // spreadsheet's general format does.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

bool ParseNumberText(const std::string& text, double& value) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    size_t e = text.find_last_not_of(" \t");
    std::string t = text.substr(b, e - b + 1);
    // Only plain decimal numbers: no hexadecimal, infinities or NaN texts.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(value);
}

// ---- sheet data ----

CellData* SheetData::Find(int32_t col, int32_t row) {
    if (row < 0 || row >= int32_t(Rows.size())) return nullptr;
    auto& r = Rows[size_t(row)];
    auto it = std::lower_bound(r.begin(), r.end(), col, [](const auto& p, int32_t c) { return p.first < c; });
    return it != r.end() && it->first == col ? &it->second : nullptr;
}

const CellData* SheetData::Find(int32_t col, int32_t row) const { return const_cast<SheetData*>(this)->Find(col, row); }

CellData& SheetData::Get(int32_t col, int32_t row) {
    if (row >= int32_t(Rows.size())) Rows.resize(size_t(row) + 1);
    auto& r = Rows[size_t(row)];
    if (r.empty() || r.back().first < col) return r.emplace_back(col, CellData{}).second;
    auto it = std::lower_bound(r.begin(), r.end(), col, [](const auto& p, int32_t c) { return p.first < c; });
    if (it != r.end() && it->first == col) return it->second;
    return r.emplace(it, col, CellData{})->second;
}

void SheetData::Put(int32_t col, int32_t row, const CellData& cell) {
    if (cell.Kind == CellKind::Empty && cell.Style == 0) {
        if (row < 0 || row >= int32_t(Rows.size())) return;
        auto& r = Rows[size_t(row)];
        auto it = std::lower_bound(r.begin(), r.end(), col, [](const auto& p, int32_t c) { return p.first < c; });
        if (it != r.end() && it->first == col) r.erase(it);
        return;
    }
    Get(col, row) = cell;
}

void SheetData::Trim() {
    while (!Rows.empty() && Rows.back().empty()) Rows.pop_back();
}

// ---- references across inserted and deleted rows or columns ----

namespace {

// Rows (or columns) inserted (Count > 0) or deleted (Count < 0, -Count of
// them) at First on one sheet.
struct AxisShift {
    int Sheet = 0;
    bool Rows = true;
    int32_t First = 0, Count = 0;

    // Where a row now at `v` on the changed sheet was before.
    int32_t Before(int32_t v) const { return v < First ? v : v - Count; }
    // The sheet's last row (or column): what inserting pushes past it is gone.
    int32_t Last() const { return Rows ? kSheetRows - 1 : kSheetColumns - 1; }
    // Where the row `v` goes; false when it was deleted.
    bool Map(int32_t& v) const {
        if (v < First) return true;
        if (Count < 0 && v <= First - Count - 1) return false;
        v += Count;
        return true;
    }
    // A span lo..hi grows by rows inserted at or inside it and shrinks by
    // rows deleted from it; false when all of it was deleted.
    bool MapSpan(int32_t& lo, int32_t& hi) const {
        if (Count > 0) return Map(lo) && Map(hi);
        int32_t last = First - Count - 1;
        int32_t nlo = lo < First ? lo : lo > last ? lo + Count : First;
        int32_t nhi = hi < First ? hi : hi > last ? hi + Count : First - 1;
        if (nlo > nhi) return false;
        lo = nlo;
        hi = nhi;
        return true;
    }
};

// Tokens of our own for the rewritten formula: ixion prints them like its
// own. A reference keeps its absolute and relative parts.
class CellRefToken final : public ixion::formula_token {
    ixion::address_t A;

public:
    explicit CellRefToken(const ixion::address_t& a) : formula_token(ixion::fop_single_ref), A(a) {}
    ixion::address_t get_single_ref() const override { return A; }
};

class RangeRefToken final : public ixion::formula_token {
    ixion::range_t R;

public:
    explicit RangeRefToken(const ixion::range_t& r) : formula_token(ixion::fop_range_ref), R(r) {}
    ixion::range_t get_range_ref() const override { return R; }
};

// Printed as it stands: "#REF!" for a reference whose cells were deleted,
// and numbers, which ixion would print with six digits only.
class LiteralToken final : public ixion::formula_token {
    std::string Text;

public:
    explicit LiteralToken(std::string text) : formula_token(ixion::fop_named_expression), Text(std::move(text)) {}
    std::string get_name() const override { return Text; }
};

// The shortest text that reads back as the same number, without an
// exponent (ixion 0.17 reads "1e5" as 1 followed by a name).
std::string NumberLiteral(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return NumberText(v);
    return std::string(buf, r.ptr);
}

// One coordinate of a reference: the cell it names seen from `origin`, and
// back.
int32_t Target(int32_t stored, bool absolute, int32_t origin) { return absolute ? stored : stored + origin; }
int32_t Stored(int32_t target, bool absolute, int32_t origin) { return absolute ? target : target - origin; }

bool IsOperand(ixion::fopcode_t op) {
    return op == ixion::fop_single_ref || op == ixion::fop_range_ref || op == ixion::fop_named_expression ||
           op == ixion::fop_value || op == ixion::fop_string || op == ixion::fop_function;
}

// Whether a formula text holds a "#REF!" outside its string literals.
bool HasRefError(const std::string& input) {
    if (input.find('#') == std::string::npos) return false;
    bool inString = false;
    for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '"') inString = !inString;
        if (!inString && input[i] == '#' && strncasecmp(input.c_str() + i, "#REF!", 5) == 0) return true;
    }
    return false;
}

// A flag set for a scope, cleared however it is left.
struct FlagScope {
    bool& Flag;
    explicit FlagScope(bool& flag) : Flag(flag) { Flag = true; }
    ~FlagScope() { Flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
};

} // namespace

// ---- the book ----

struct Workbook::Impl {
    Workbook* Self = nullptr;
    std::vector<std::shared_ptr<SheetData>> Sheets;
    int Active = 0;
    std::vector<CellStyle> Styles{CellStyle{}};
    std::map<std::string, uint32_t> StyleIndex;
    std::vector<WorkbookListener*> Listeners;
    bool Modified = false;
    int Loading = 0;

    // History.
    struct CellRecord {
        int Sheet;
        int32_t Col, Row;
        CellData Before, After;
    };
    struct SheetRecord {
        int Sheet;
        std::shared_ptr<SheetData> Before, After;
        WorkbookChange UndoNote, RedoNote;
    };
    struct BookRecord {
        std::vector<std::shared_ptr<SheetData>> Before, After;
        int ActiveBefore, ActiveAfter;
    };
    struct Record {
        int Kind;  // 0 cell, 1 sheet, 2 book
        CellRecord Cell;
        SheetRecord Sheet;
        BookRecord Book;
    };
    using Step = std::vector<Record>;
    std::vector<Step> Undo, Redo;
    Step Open;
    int UpdateDepth = 0;

    // Changes told at the end of the outermost update.
    std::vector<WorkbookChange> Pending;
    bool EngineStale = true;
    // The rows and columns (counts from the first) where the engine takes
    // cells: those up to the last row in use on any sheet when it was built
    // and 1024 rows more, the last column in use and 64 more. Its ranges,
    // whole rows and whole columns reach one row and column further (see
    // EngineSet).
    int32_t EngineRows = 0, EngineCols = 0;
    // The cells in use when the engine was built: libixion 0.17 computes a
    // range as a dense block of all its cells, so the cells of a formula's
    // ranges are bounded by what the book holds, and at least four whole
    // columns (a formula past the bound shows "#NUM!").
    size_t EngineCells = 0;
    static constexpr uint64_t kRangeCellsFloor = 4u * kSheetRows;
    bool ValuesTouched = false;
    std::unique_ptr<ixion::document> Engine;
    // The engine measures and cuts texts by bytes (LEN, LEFT). The letters
    // beyond ASCII of the texts that such counts read (in the cells and
    // ranges they name, and on through the formulas there) get one byte
    // each, from 0x80 up in code-point order; every other letter goes as
    // the byte 0xFF followed by its UTF-8 bytes, which no count reads. So a
    // count never depends on letters elsewhere in the book. A count whose
    // texts would need more than the 127 bytes shows "#VALUE!".
    static constexpr size_t kEngineLetterBytes = 0x7F;
    static constexpr unsigned char kEngineEscape = 0xFF;
    using CellAt = std::tuple<int, int32_t, int32_t>;
    using RangeAt = std::tuple<int, int32_t, int32_t, int32_t, int32_t>;  // sheet, left, top, right, bottom
    std::vector<char32_t> EngineLetters;
    // What the counts read when the engine was built: a formula, or a text
    // with a letter that has no byte, written there builds it anew.
    std::set<CellAt> CountedCells;
    std::set<RangeAt> CountedRanges;
    std::set<CellAt> RefusedCounts;
    // Counts that fit the bytes on their own but not beside the others: each
    // computed in an engine of its own over the cells it reads, and its
    // value handed to the book's engine.
    struct ApartCount {
        CellAt Root;
        std::set<CellAt> Cells;
        std::vector<char32_t> Letters;
    };
    std::vector<ApartCount> ApartCounts;
    std::set<CellAt> ApartRoots;
    // What the counts kept apart or refused read: their values are not the
    // engine's own, so any change there builds it anew.
    std::set<CellAt> FixedCells;
    std::vector<std::pair<int, CellRange>> FixedRanges;
    bool Building = false, InApart = false;
    // AVERAGE goes to the engine as SUM over the count of numbers it reads
    // (libixion 0.17 divides by every cell of its ranges, empty ones too):
    // the counts handed with each formula, in the order of its AVERAGEs,
    // checked again after every calculation.
    std::map<CellAt, std::vector<int64_t>> AverageCounts;
    // Formulas whose calculation threw although they passed every check:
    // shown as "#VALUE!" until the engine is built anew.
    std::set<CellAt> Thrown;
    // Formulas showing "#NUM!" for ranges past the bound (see EngineCells):
    // while there are any, a cell cleared builds the engine anew, since the
    // bound and the cut may then let them compute.
    std::set<CellAt> TooLarge;
    // The sheet as it was before the structural change being made.
    std::shared_ptr<SheetData> ChangingBefore;
    // Reads and prints formula texts for references to follow inserted and
    // deleted rows: a model holding only the sheet names. Making one costs
    // as much as an engine, so it stays until the names change.
    std::unique_ptr<ixion::model_context> Grammar;
    std::unique_ptr<ixion::formula_name_resolver> GrammarNames;
    std::vector<std::string> GrammarSheets;

    uint32_t StyleId(const CellStyle& s) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "|%g|%d%d%d|%d|%d|%d%d%d%d", s.FontSize, s.Bold, s.Italic, s.Underline,
                      int(s.Align), int(s.Fill), s.Edges[0], s.Edges[1], s.Edges[2], s.Edges[3]);
        std::string key = s.FontName + buf;
        auto it = StyleIndex.find(key);
        if (it != StyleIndex.end()) return it->second;
        if (s == CellStyle{}) return StyleIndex[key] = 0;
        Styles.push_back(s);
        return StyleIndex[key] = uint32_t(Styles.size() - 1);
    }

    SheetData& S(int sheet) {
        if (sheet < 0 || sheet >= int(Sheets.size())) throw std::out_of_range("no such sheet");
        return *Sheets[size_t(sheet)];
    }
    const SheetData* CS(int sheet) const {
        if (sheet < 0 || sheet >= int(Sheets.size())) return nullptr;
        return Sheets[size_t(sheet)].get();
    }

    void Note(WorkbookChange c) {
        if (Loading) return;
        Pending.push_back(c);
    }

    void Begin() { ++UpdateDepth; }
    void End() {
        if (--UpdateDepth > 0) return;
        if (!Open.empty()) {
            if (!Loading) {
                Undo.push_back(std::move(Open));
                Redo.clear();
            }
            Open.clear();
            Modified = true;
        }
        if (Loading) return;
        Recalculate();
        Flush();
    }

    void Flush() {
        auto pending = std::move(Pending);
        Pending.clear();
        for (const auto& c : pending)
            for (auto* l : std::vector<WorkbookListener*>(Listeners))
                if (std::find(Listeners.begin(), Listeners.end(), l) != Listeners.end()) l->WorkbookChanged(c);
    }

    // Writes a cell and records it.
    void WriteCell(int sheet, int32_t col, int32_t row, const CellData& after, bool value) {
        SheetData& s = S(sheet);
        const CellData* cur = s.Find(col, row);
        CellData before = cur ? *cur : CellData{};
        if (before.SameContent(after)) return;
        s.Put(col, row, after);
        if (!Loading) {
            Record r{0, {sheet, col, row, std::move(before), after}, {}, {}};
            Open.push_back(std::move(r));
        }
        if (value) {
            ValuesTouched = true;
            if (Engine && !EngineStale) EngineSet(sheet, col, row, after);
        }
        Note({value ? WorkbookChange::CellsChanged : WorkbookChange::FormatChanged, sheet, {col, row, col, row}});
    }

    // A structural change of one sheet: the change is made on a copy that
    // replaces the sheet, the old one kept for undo.
    SheetData& BeginSheetChange(int sheet) {
        S(sheet);
        auto before = Sheets[size_t(sheet)];
        ChangingBefore = before;
        Sheets[size_t(sheet)] = std::make_shared<SheetData>(*before);
        if (!Loading) {
            Record r{1, {}, {sheet, before, Sheets[size_t(sheet)], {}, {}}, {}};
            Open.push_back(std::move(r));
        }
        return *Sheets[size_t(sheet)];
    }
    void EndSheetChange(const WorkbookChange& redo, const WorkbookChange& undo, bool values) {
        if (!Loading && !Open.empty() && Open.back().Kind == 1) {
            Open.back().Sheet.RedoNote = redo;
            Open.back().Sheet.UndoNote = undo;
        }
        if (values) {
            if (ChangingBefore) SyncEngine(redo.Sheet, *ChangingBefore, *Sheets[size_t(redo.Sheet)]);
            ValuesTouched = true;
        }
        ChangingBefore.reset();
        Note(redo);
    }

    // Tells the engine how a sheet's cells differ from what it holds, so a
    // structural change and its undo need no rebuild of the whole engine.
    void SyncEngine(int sheet, const SheetData& from, const SheetData& to) {
        if (!Engine || EngineStale) return;
        static const std::vector<std::pair<int32_t, CellData>> none;
        size_t rows = std::max(from.Rows.size(), to.Rows.size());
        for (size_t r = 0; r < rows && !EngineStale; ++r) {
            const auto& a = r < from.Rows.size() ? from.Rows[r] : none;
            const auto& b = r < to.Rows.size() ? to.Rows[r] : none;
            size_t i = 0, j = 0;
            while (i < a.size() || j < b.size()) {
                if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
                    if (a[i].second.Kind != CellKind::Empty) EngineSet(sheet, a[i].first, int32_t(r), CellData{});
                    ++i;
                } else if (i == a.size() || b[j].first < a[i].first) {
                    if (b[j].second.Kind != CellKind::Empty) EngineSet(sheet, b[j].first, int32_t(r), b[j].second);
                    ++j;
                } else {
                    if (!a[i].second.SameValue(b[j].second)) EngineSet(sheet, b[j].first, int32_t(r), b[j].second);
                    ++i;
                    ++j;
                }
            }
        }
    }

    void BookChange(const std::function<void()>& change) {
        BookRecord b{Sheets, {}, Active, 0};
        change();
        b.After = Sheets;
        b.ActiveAfter = Active;
        if (!Loading) Open.push_back(Record{2, {}, {}, std::move(b)});
        EngineStale = true;
        ValuesTouched = true;
    }

    void ApplyStep(Step& step, bool undo) {
        Begin();
        auto apply = [&](Record& r) {
            if (r.Kind == 0) {
                auto& c = r.Cell;
                if (c.Sheet >= int(Sheets.size())) return;
                const CellData& d = undo ? c.Before : c.After;
                S(c.Sheet).Put(c.Col, c.Row, d);
                ValuesTouched = true;
                if (Engine && !EngineStale) EngineSet(c.Sheet, c.Col, c.Row, d);
                bool value = !(c.Before.SameValue(c.After));
                Note({value ? WorkbookChange::CellsChanged : WorkbookChange::FormatChanged, c.Sheet,
                      {c.Col, c.Row, c.Col, c.Row}});
            } else if (r.Kind == 1) {
                auto& s = r.Sheet;
                const auto& target = undo ? s.Before : s.After;
                // The engine is told after the sheet is in place: what it is
                // handed may read other cells of it.
                const auto was = Sheets[size_t(s.Sheet)];
                Sheets[size_t(s.Sheet)] = target;
                SyncEngine(s.Sheet, *was, *target);
                ValuesTouched = true;
                Note(undo ? s.UndoNote : s.RedoNote);
            } else {
                auto& b = r.Book;
                int oldActive = Active;
                Sheets = undo ? b.Before : b.After;
                Active = undo ? b.ActiveBefore : b.ActiveAfter;
                EngineStale = true;
                ValuesTouched = true;
                Note({WorkbookChange::SheetsChanged, Active, {}});
                if (Active != oldActive) Note({WorkbookChange::SheetSwitched, Active, {}});
            }
        };
        if (undo)
            for (auto it = step.rbegin(); it != step.rend(); ++it) apply(*it);
        else
            for (auto& r : step) apply(r);
        Modified = true;
        --UpdateDepth;
        if (UpdateDepth == 0) {
            Recalculate();
            Flush();
        }
    }

    // ---- formulas ----

    static ixion::abs_address_t Addr(int sheet, int32_t col, int32_t row) {
        return ixion::abs_address_t(ixion::sheet_t(sheet), ixion::row_t(row), ixion::col_t(col));
    }

    // A text in the engine's form; false when it holds a letter that has no
    // byte of its own there.
    bool ToEngine(std::string_view text, std::string& out) const {
        out.clear();
        bool mapped = true;
        for (size_t i = 0, n = 0; i < text.size(); i += n) {
            const char32_t cp = platform::LetterAt(text, i, &n);
            if (n == 0) n = 1;
            if (cp < 0x80) {
                out += char(cp);
                continue;
            }
            auto it = std::lower_bound(EngineLetters.begin(), EngineLetters.end(), cp);
            if (it != EngineLetters.end() && *it == cp) {
                out += char(0x80 + (it - EngineLetters.begin()));
                continue;
            }
            mapped = false;
            out += char(kEngineEscape);
            out += Cp1252ToUtf8(text.substr(i, n));
        }
        return mapped;
    }

    // The engine's text in the program's form.
    std::string FromEngine(std::string_view text) const {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            const size_t k = static_cast<unsigned char>(text[i]);
            if (k == kEngineEscape) {
                // A letter in UTF-8; one cut short reads as "?".
                const size_t lead = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
                const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
                bool whole = n > 0 && i + 1 + n <= text.size();
                for (size_t j = 2; whole && j <= n; ++j)
                    whole = (static_cast<unsigned char>(text[i + j]) & 0xC0) == 0x80;
                if (whole) {
                    out += Utf8ToCp1252(text.substr(i + 1, n));
                    i += 1 + n;
                } else {
                    out += '?';
                    ++i;
                }
                continue;
            }
            platform::AppendLetter(out, k < 0x80                            ? char32_t(k)
                                        : k - 0x80 < EngineLetters.size() ? EngineLetters[k - 0x80]
                                                                        : U'?');
            ++i;
        }
        return out;
    }

    // Whether a formula calls LEN or LEFT, which count letters.
    static bool Counts(const std::string& formula) {
        return CallsAny(formula, {"LEN", "LEFT"});
    }

    // Calls `seen` with the name (in capitals) of each function a formula
    // calls, outside its strings and quoted sheet names, until `seen`
    // answers true; whether it did.
    template <class Seen>
    static bool AnyCall(const std::string& formula, Seen seen) {
        bool any = false;
        ForEachCall(formula, [&](const std::string& name, size_t nameAt, size_t open, size_t, const std::vector<size_t>&) {
            if (!any && nameAt < open) any = seen(name);
        });
        return any;
    }

    // Whether a formula calls any of the functions named (in capitals).
    static bool CallsAny(const std::string& formula, std::initializer_list<const char*> names) {
        return AnyCall(formula, [&](const std::string& name) {
            return std::any_of(names.begin(), names.end(), [&](const char* k) { return name == k; });
        });
    }

    // Whether the formula cell reads only letters that have bytes of their
    // own (within a short walk); what it reads is then watched as well.
    bool CountReadsMappedLetters(int sheet, int32_t col, int32_t row) {
        std::set<CellAt> seen;
        std::set<RangeAt> scanned;
        std::set<char32_t> letters;
        size_t budget = 10000;
        PrepareGrammar();
        if (!GatherLetters({CellAt{sheet, col, row}}, seen, scanned, letters, budget)) return false;
        for (char32_t cp : letters)
            if (!std::binary_search(EngineLetters.begin(), EngineLetters.end(), cp)) return false;
        CountedCells.insert(seen.begin(), seen.end());
        CountedRanges.insert(scanned.begin(), scanned.end());
        return true;
    }

    // Whether a count kept apart or refused reads the cell.
    bool Fixed(int sheet, int32_t col, int32_t row) const {
        if (FixedCells.count({sheet, col, row})) return true;
        for (const auto& [s, r] : FixedRanges)
            if (s == sheet && r.Contains(col, row)) return true;
        return false;
    }

    // Whether the counts read the cell (when the engine was built).
    bool Counted(int sheet, int32_t col, int32_t row) const {
        if (CountedCells.count({sheet, col, row})) return true;
        for (const auto& [s, l, t, r, b] : CountedRanges)
            if (s == sheet && CellRange{l, t, r, b}.Contains(col, row)) return true;
        return false;
    }

    // The cells a range reference (`a` its absolute form) spans on each of
    // its sheets: whole rows and columns to the sheet's edges.
    static CellRange RangeBox(const ixion::range_t& range, const ixion::abs_range_t& a) {
        CellRange box{std::max(0, std::min(a.first.column, a.last.column)), std::max(0, std::min(a.first.row, a.last.row)),
                      std::max(a.first.column, a.last.column), std::max(a.first.row, a.last.row)};
        if (range.all_rows()) box.Top = 0, box.Bottom = kSheetRows - 1;
        if (range.all_columns()) box.Left = 0, box.Right = kSheetColumns - 1;
        return box;
    }

    // Adds the letters beyond ASCII of the cells on `stack` and of every cell
    // their formulas name, each cell once (`seen`), each range scanned once
    // (`ranges`); false when `budget` steps ran out first.
    bool GatherLetters(std::vector<CellAt> stack, std::set<CellAt>& seen, std::set<RangeAt>& ranges,
                       std::set<char32_t>& letters, size_t& budget) {
        const auto addLetters = [&](std::string_view text) {
            for (size_t i = 0, n = 0; i < text.size(); i += n) {
                const char32_t cp = platform::LetterAt(text, i, &n);
                if (n == 0) n = 1;
                if (cp >= 0x80) letters.insert(cp);
            }
        };
        const auto push = [&](int sheet, int32_t col, int32_t row) {
            if (seen.insert({sheet, col, row}).second) stack.emplace_back(sheet, col, row);
        };
        for (const auto& c : stack) seen.insert(c);
        while (!stack.empty()) {
            if (budget == 0) return false;
            --budget;
            const auto [sheet, col, row] = stack.back();
            stack.pop_back();
            const SheetData* s = CS(sheet);
            const CellData* d = s ? s->Find(col, row) : nullptr;
            if (!d || (d->Kind != CellKind::Text && d->Kind != CellKind::Formula)) continue;
            addLetters(d->Input);
            if (d->Kind != CellKind::Formula || !EngineReads(d->Input)) continue;
            const auto pos = Addr(sheet, col, row);
            ixion::formula_tokens_t tokens;
            try {
                tokens = ixion::parse_formula_string(*Grammar, pos, *GrammarNames, Cp1252ToUtf8(d->Input.substr(1)));
            } catch (const std::exception&) {
                continue;
            }
            for (const auto& t : tokens) {
                if (t->get_opcode() == ixion::fop_single_ref) {
                    const auto a = t->get_single_ref().to_abs(pos);
                    if (a.row >= 0 && a.column >= 0) push(a.sheet, a.column, a.row);
                } else if (t->get_opcode() == ixion::fop_range_ref) {
                    const auto range = t->get_range_ref();
                    const auto a = range.to_abs(pos);
                    const CellRange box = RangeBox(range, a);
                    for (int sh = std::min(a.first.sheet, a.last.sheet); sh <= std::max(a.first.sheet, a.last.sheet);
                         ++sh) {
                        const SheetData* rs = CS(sh);
                        if (!rs || !ranges.insert({sh, box.Left, box.Top, box.Right, box.Bottom}).second) continue;
                        for (int32_t r = box.Top; r <= box.Bottom && r < int32_t(rs->Rows.size()); ++r) {
                            if (budget == 0) return false;
                            --budget;
                            const auto& cells = rs->Rows[size_t(r)];
                            auto it = std::lower_bound(cells.begin(), cells.end(), box.Left,
                                                       [](const auto& p, int32_t c) { return p.first < c; });
                            for (; it != cells.end() && it->first <= box.Right; ++it) push(sh, it->first, r);
                        }
                    }
                }
            }
        }
        return true;
    }

    // Gives bytes to the letters that the counts read (see EngineLetters).
    void ChooseEngineLetters() {
        EngineLetters.clear();
        CountedCells.clear();
        CountedRanges.clear();
        RefusedCounts.clear();
        ApartCounts.clear();
        ApartRoots.clear();
        FixedCells.clear();
        FixedRanges.clear();
        std::vector<CellAt> roots;
        size_t cells = 0;
        for (size_t i = 0; i < Sheets.size(); ++i)
            for (size_t r = 0; r < Sheets[i]->Rows.size(); ++r)
                for (const auto& c : Sheets[i]->Rows[r]) {
                    ++cells;
                    if (c.second.Kind == CellKind::Formula && Counts(c.second.Input))
                        roots.emplace_back(int(i), c.first, int32_t(r));
                }
        if (roots.empty()) return;
        PrepareGrammar();
        // The walk costs what the engine's own reading of those ranges does;
        // a book whose counts read beyond some times its cells stops there.
        const size_t allowance = 8 * cells + 100000;
        size_t budget = allowance;
        std::set<RangeAt> ranges;
        std::set<char32_t> letters;
        const bool whole = GatherLetters(roots, CountedCells, ranges, letters, budget);
        CountedRanges.insert(ranges.begin(), ranges.end());
        if (whole && letters.size() <= kEngineLetterBytes) {
            EngineLetters.assign(letters.begin(), letters.end());
            return;
        }
        // Too many together: each count on its own. Those that fit beside the
        // ones before share the book's engine, the others that fit alone get
        // an engine of their own; a count over more letters than the bytes
        // hold shows an error rather than a wrong count.
        std::set<char32_t> chosen;
        budget = allowance;
        for (const auto& root : roots) {
            std::set<CellAt> seen;
            std::set<RangeAt> scanned;
            std::set<char32_t> own;
            const bool walked = budget > 0 && GatherLetters({root}, seen, scanned, own, budget);
            // What this count reads is watched whatever becomes of it (the
            // whole walk above may have stopped short of it).
            CountedCells.insert(seen.begin(), seen.end());
            CountedRanges.insert(scanned.begin(), scanned.end());
            std::set<char32_t> both = chosen;
            both.insert(own.begin(), own.end());
            if (walked && both.size() <= kEngineLetterBytes) {
                chosen = std::move(both);
                continue;
            }
            FixedCells.insert(seen.begin(), seen.end());
            for (const auto& [sh, l, t, r, b] : scanned) FixedRanges.push_back({sh, CellRange{l, t, r, b}});
            if (!walked || own.size() > kEngineLetterBytes) {
                RefusedCounts.insert(root);
                continue;
            }
            ApartRoots.insert(root);
            ApartCounts.push_back({root, std::move(seen), std::vector<char32_t>(own.begin(), own.end())});
        }
        EngineLetters.assign(chosen.begin(), chosen.end());
    }

    // Computes each count kept apart in an engine of its own (see
    // ApartCounts) and hands its value to the book's engine.
    void ComputeApartCounts() {
        for (const auto& apart : ApartCounts) {
            const auto [sheet, col, row] = apart.Root;
            std::string text;
            bool isNumber = false;
            double value = 0;
            auto book = std::move(Engine);
            auto bookLetters = std::move(EngineLetters);
            InApart = true;
            try {
                Engine = std::make_unique<ixion::document>();
                EngineLetters = apart.Letters;
                for (const auto& sh : Sheets) {
                    std::string name;
                    ToEngine(sh->Name, name);
                    Engine->append_sheet(name);
                }
                for (const auto& [s, c, r] : apart.Cells)
                    if (const CellData* d = Sheets[size_t(s)]->Find(c, r); d && d->Kind != CellKind::Empty)
                        EngineSet(s, c, r, *d);
                Engine->calculate(0);
                ReadResult(Addr(sheet, col, row), text, isNumber, value);
            } catch (const std::exception&) {
                text = "#VALUE!";
                isNumber = false;
            }
            InApart = false;
            Engine = std::move(book);
            EngineLetters = std::move(bookLetters);
            const auto a = Addr(sheet, col, row);
            try {
                if (isNumber) {
                    Engine->set_numeric_cell(a, value);
                } else {
                    std::string shown;
                    ToEngine(text, shown);
                    Engine->set_string_cell(a, shown);
                }
            } catch (const std::exception&) {
            }
        }
    }

    void EngineSet(int sheet, int32_t col, int32_t row, const CellData& d) {
        if (d.Kind != CellKind::Empty && (row >= EngineRows || col >= EngineCols)) {
            // Past what whole rows and columns span: built anew, larger.
            EngineStale = true;
            return;
        }
        std::string text;
        const bool mapped = !(d.Kind == CellKind::Text || d.Kind == CellKind::Formula) || ToEngine(d.Input, text);
        if (!Building && !InApart) {
            // What the counts read changes: a formula that counts or feeds
            // a count is walked through, and when it reads a letter with no
            // byte, the engine is built anew with bytes for the letters the
            // counts now read.
            bool anew = Fixed(sheet, col, row);
            if (!anew && d.Kind == CellKind::Formula && (Counts(d.Input) || Counted(sheet, col, row)))
                anew = !CountReadsMappedLetters(sheet, col, row);
            else if (!anew && !mapped && Counted(sheet, col, row))
                anew = true;
            if (anew) {
                EngineStale = true;
                return;
            }
        }
        auto a = Addr(sheet, col, row);
        if (!InApart) {
            AverageCounts.erase({sheet, col, row});
            TooLarge.erase({sheet, col, row});
            if (!Building) Thrown.erase({sheet, col, row});
            if (!Building && d.Kind == CellKind::Empty && !TooLarge.empty()) {
                EngineStale = true;
                return;
            }
        }
        try {
            switch (d.Kind) {
            case CellKind::Empty: Engine->empty_cell(a); break;
            case CellKind::Number: Engine->set_numeric_cell(a, d.Value); break;
            case CellKind::Text: Engine->set_string_cell(a, text); break;
            case CellKind::Formula: {
                // Every range cut to rows up to the last in use + 1025 and
                // columns up to the last in use + 65 (counting from 0): a
                // cell written in that last row or column or past it builds
                // the engine anew, so the cut drops no cell that holds
                // anything.
                const int32_t maxRow = std::min(EngineRows, kSheetRows - 1);
                const int32_t maxCol = std::min(EngineCols, kSheetColumns - 1);
                // The bounds are checked on the formula as the grammar reads
                // it (UTF-8 sheet names); the engine gets its own letters.
                std::string spanned, cut;
                if (!InApart && RefusedCounts.count({sheet, col, row})) {
                    Engine->set_string_cell(a, "#VALUE!");
                    break;
                }
                if (!InApart && ApartRoots.count({sheet, col, row})) break;
                if (Thrown.count({sheet, col, row})) {
                    Engine->set_string_cell(a, "#VALUE!");
                    break;
                }
                if (EngineComputes(d.Input)) spanned = SpanInUse(d.Input.substr(1), maxRow, maxCol);
                const char* refused = spanned.empty() ? "#NAME?" : EngineRefuses(Cp1252ToUtf8(spanned), a, maxRow, maxCol);
                if (!refused) {
                    spanned = SubtotalAsSum(spanned);
                    if (CallsAny(spanned, {"AVERAGE"})) {
                        std::vector<int64_t> counts;
                        spanned = AverageBySum(spanned, a, counts);
                        if (!InApart) AverageCounts[{sheet, col, row}] = std::move(counts);
                    }
                    ToEngine(spanned, cut);
                    Engine->set_formula_cell(a, cut);
                } else if (std::strcmp(refused, "#NAME?") != 0) {
                    if (!InApart && std::strcmp(refused, "#NUM!") == 0) TooLarge.insert({sheet, col, row});
                    Engine->set_string_cell(a, refused);
                } else
                    Engine->set_string_cell(a, "#NAME?");
                break;
            }
            }
        } catch (const std::exception&) {
            // A formula the engine cannot parse shows as an error.
            try {
                Engine->set_string_cell(a, "#NAME?");
            } catch (const std::exception&) {
                EngineStale = true;
            }
        }
    }

    // Whether the "!" at I ends an error value such as "#REF!" or "#DIV/0!".
    static bool ErrorValueEndsAt(const std::string& f, size_t i) {
        size_t k = i;
        while (k > 0 && (std::isalnum(static_cast<unsigned char>(f[k - 1])) || f[k - 1] == '/')) --k;
        return k > 0 && k < i && f[k - 1] == '#';
    }

    // Whether the "!" at I follows a sheet name: one in quotes that opens the
    // formula or follows an operator, or a plain one without quotes.
    static bool SheetNameBefore(const std::string& f, size_t i) {
        static const char operators[] = "+-*/^&=<>,;:( ";
        if (i == 0) return false;
        if (f[i - 1] == '\'') {
            const size_t open = i >= 2 ? f.rfind('\'', i - 2) : std::string::npos;
            return open != std::string::npos && open + 1 < i - 1 &&
                   (open == 0 || (f[open - 1] != '\0' && std::strchr(operators, f[open - 1]) != nullptr));
        }
        size_t k = i;
        while (k > 0 && (f[k - 1] == '\0' || std::strchr(operators, f[k - 1]) == nullptr)) {
            if (f[k - 1] == '\'') return false;
            --k;
        }
        return k < i;
    }

    // Whether the text at I is a reference as it follows "Sheet!": A1, A or
    // 1 (each part optionally absolute), or a range of two, ending the
    // formula or followed by an operator, a separator or a blank.
    static bool SheetReferenceFollows(const std::string& f, size_t i) {
        const auto part = [&f](size_t& k) {
            const size_t begin = k;
            if (k < f.size() && f[k] == '$') ++k;
            size_t letters = 0, digits = 0;
            while (k < f.size() && std::isalpha(static_cast<unsigned char>(f[k])) && letters < 3) ++k, ++letters;
            if (letters > 0 && k < f.size() && f[k] == '$') ++k;
            while (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k])) && digits < 7) ++k, ++digits;
            if (letters > 0 && digits == 0 && f[k - 1] == '$') return false;
            return (letters > 0 || digits > 0) && k > begin;
        };
        if (!part(i)) return false;
        if (i < f.size() && f[i] == ':') {
            ++i;
            if (!part(i)) return false;
        }
        return i == f.size() || (f[i] != '\0' && std::strchr("+-*/^&=<>,;) %", f[i]) != nullptr);
    }

    // What one end of a range is: 1 a cell (A1), 2 a column (A), 3 a row
    // (1), each part optionally absolute; 0 anything else (a name, a number).
    static int RangeEndKind(std::string_view t) {
        size_t k = 0, letters = 0, digits = 0;
        if (k < t.size() && t[k] == '$') ++k;
        while (k < t.size() && std::isalpha(static_cast<unsigned char>(t[k]))) ++k, ++letters;
        if (letters > 0 && k < t.size() && t[k] == '$') ++k;
        while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k, ++digits;
        if (t.empty() || k != t.size() || letters > 3 || digits > 7 || t.back() == '$') return 0;
        return letters > 0 && digits > 0 ? 1 : letters > 0 ? 2 : digits > 0 ? 3 : 0;
    }

    // Calls `at(b, colon, e)` for each ":" outside strings and quoted sheet
    // names, [b, e) being the references it joins; `at` answers where the
    // walk goes on (past the string's end to stop).
    template <class At> static void ForEachRange(const std::string& f, At&& at) {
        const auto refChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '$'; };
        bool inString = false, inName = false;
        for (size_t i = 0; i < f.size();) {
            const char c = f[i];
            if (c == '"' && !inName) inString = !inString;
            if (c == '\'' && !inString) inName = !inName;
            if (inString || inName || c != ':') {
                ++i;
                continue;
            }
            size_t b = i, e = i + 1;
            while (b > 0 && refChar(f[b - 1])) --b;
            while (e < f.size() && refChar(f[e])) ++e;
            i = at(b, i, e);
        }
    }

    // Whether a range joins ends of two kinds ("A2:3", "A:3", "B:C4"): no
    // valid range, and libixion 0.17 takes such a text for a range that
    // reaches across the sheet (a recalculation of seconds) and fails on it
    // when references are rewritten.
    static bool HasMixedRange(const std::string& f) {
        bool mixed = false;
        ForEachRange(f, [&](size_t b, size_t colon, size_t e) {
            const int left = RangeEndKind(std::string_view(f).substr(b, colon - b));
            const int right = RangeEndKind(std::string_view(f).substr(colon + 1, e - colon - 1));
            mixed = left != 0 && right != 0 && left != right;
            return mixed ? f.size() : colon + 1;
        });
        return mixed;
    }

    // One end of a range (a cell, column or row, as RangeEndKind reads it)
    // with its column and row cut to at most `maxCol` and `maxRow`
    // (0-based); its "$" signs kept. An end past the sheet sets `past`.
    static std::string CutEnd(std::string_view t, int32_t maxRow, int32_t maxCol, bool& past) {
        std::string out;
        size_t k = 0;
        if (k < t.size() && t[k] == '$') out += t[k++];
        int64_t col = 0;
        const size_t letters = k;
        while (k < t.size() && std::isalpha(static_cast<unsigned char>(t[k])))
            col = col * 26 + (std::toupper(static_cast<unsigned char>(t[k++])) - 'A' + 1);
        past = past || col > kSheetColumns;
        if (k > letters) out += ColumnName(int32_t(std::min<int64_t>(col - 1, maxCol)));
        if (k < t.size() && t[k] == '$') out += t[k++];
        if (k < t.size()) {
            int64_t row = 0;
            while (k < t.size()) row = row * 10 + (t[k++] - '0');
            past = past || row > kSheetRows;
            out += std::to_string(std::min<int64_t>(row, int64_t(maxRow) + 1));
        }
        return out;
    }

    // A formula with every range of cells, whole rows and whole columns
    // ("A1:B2", "1:2", "A:B") cut to rows up to `maxRow` and columns up to
    // `maxCol` (0-based): libixion works through every cell a range spans,
    // in memory and time, where the cells past the used ones add nothing.
    // Empty when a range reaches past the sheet.
    static std::string SpanInUse(const std::string& f, int32_t maxRow, int32_t maxCol) {
        if (f.find(':') == std::string::npos) return f;
        std::string out;
        size_t copied = 0;
        bool past = false;
        ForEachRange(f, [&](size_t b, size_t colon, size_t e) {
            const std::string_view left = std::string_view(f).substr(b, colon - b),
                                   right = std::string_view(f).substr(colon + 1, e - colon - 1);
            const int kind = RangeEndKind(left);
            if (kind != RangeEndKind(right) || kind == 0 || b < copied) return colon + 1;
            out.append(f, copied, b - copied);
            if (kind == 1)
                out += CutEnd(left, maxRow, maxCol, past) + ":" + CutEnd(right, maxRow, maxCol, past);
            else if (kind == 2)
                out += CutEnd(left, maxRow, maxCol, past) + "1:" + CutEnd(right, maxRow, maxCol, past) +
                       std::to_string(maxRow + 1);
            else
                out += "A" + CutEnd(left, maxRow, maxCol, past) + ":" + ColumnName(maxCol) +
                       CutEnd(right, maxRow, maxCol, past);
            copied = e;
            return e;
        });
        if (past) return std::string();
        out.append(f, copied, std::string::npos);
        return out;
    }

    // The functions libixion 0.17 computes; any other stops its whole
    // calculation, so a formula naming one shows "#NAME?" instead. (Its MAX
    // and MIN fail on ranges, so they are left out too.)
    // Whether libixion 0.17 may be handed the formula at all, to compute it
    // or to rewrite its references.
    static bool EngineReads(const std::string& formula) {
        if (HasMixedRange(formula)) return false;
        bool inString = false;
        for (size_t i = 0; i < formula.size(); ++i) {
            char c = formula[i];
            if (c == '"') inString = !inString;
            // libixion 0.17 reads far past the end of the text on a "$"
            // before no column or row, and on a sheet name with a quote
            // inside or followed by anything but a cell, column or row
            // reference.
            if (!inString && c == '$' &&
                (i + 1 == formula.size() || !std::isalnum(static_cast<unsigned char>(formula[i + 1])) ||
                 static_cast<unsigned char>(formula[i + 1]) >= 0x80))
                return false;
            if (!inString && c == '!' && !ErrorValueEndsAt(formula, i) &&
                (!SheetNameBefore(formula, i) || !SheetReferenceFollows(formula, i + 1)))
                return false;
        }
        return true;
    }

    static bool EngineComputes(const std::string& formula) {
        if (!EngineReads(formula)) return false;
        static const char* const known[] = {"AVERAGE", "CONCATENATE", "COUNTA", "IF", "INT", "LEFT", "LEN",
                                            "NOW", "PI", "SUBTOTAL", "SUM"};
        return !AnyCall(formula, [](const std::string& name) {
            return std::none_of(std::begin(known), std::end(known), [&](const char* k) { return name == k; });
        });
    }

    // What a formula (UTF-8, without "=") at `pos` shows instead of being
    // handed to libixion 0.17, or null when the engine may compute it:
    // "#NAME?" for a reference past the sheet or a range the cutting missed
    // (the first breaks the engine's records of what depends on what, the
    // second would take it through all its cells) and for a SUBTOTAL other
    // than a sum; "#VALUE!" for a function given a number of arguments it
    // does not take (the engine throws from its whole calculation on those,
    // leaving the formula queued and the next calculation crashing); "#NUM!"
    // for ranges of more cells than the book's bound (see EngineCells), such
    // as one from the top to a cell in the sheet's last corner.
    const char* EngineRefuses(const std::string& formula, const ixion::abs_address_t& pos, int32_t maxRow,
                              int32_t maxCol) {
        PrepareGrammar();
        ixion::formula_tokens_t tokens;
        try {
            tokens = ixion::parse_formula_string(*Grammar, pos, *GrammarNames, formula);
        } catch (const std::exception&) {
            return "#NAME?"; // the engine refuses it the same way
        }
        if (!ReferencesWithin(tokens, pos, maxRow, maxCol)) return "#NAME?";
        if (const char* refused = ArgumentsRefused(tokens)) return refused;
        const uint64_t bound = std::max<uint64_t>(kRangeCellsFloor, 2 * uint64_t(EngineCells));
        uint64_t cells = 0;
        for (const auto& t : tokens) {
            if (t->get_opcode() != ixion::fop_range_ref) continue;
            const auto range = t->get_range_ref();
            const auto a = range.to_abs(pos);
            const auto span = [](int64_t x, int64_t y) { return uint64_t(std::abs(y - x) + 1); };
            cells += (range.all_rows() ? uint64_t(kSheetRows) : span(a.first.row, a.last.row)) *
                     (range.all_columns() ? uint64_t(kSheetColumns) : span(a.first.column, a.last.column)) *
                     span(a.first.sheet, a.last.sheet);
            if (cells > bound) return "#NUM!";
        }
        return nullptr;
    }

    // Each call of a function in the tokens against the numbers of
    // arguments libixion 0.17 takes, and SUBTOTAL's function number.
    static const char* ArgumentsRefused(const ixion::formula_tokens_t& tokens) {
        struct Call {
            std::string Name;  // empty for a parenthesis of grouping
            int Separators = 0;
            bool Any = false;
            size_t First = 0;  // the token after the opening
        };
        std::vector<Call> calls;
        for (size_t k = 0; k < tokens.size(); ++k) {
            const auto op = tokens[k]->get_opcode();
            if (op == ixion::fop_open) {
                Call c;
                if (k > 0 && tokens[k - 1]->get_opcode() == ixion::fop_function)
                    c.Name = std::string(ixion::get_formula_function_name(
                        static_cast<ixion::formula_function_t>(tokens[k - 1]->get_uint32())));
                c.First = k + 1;
                calls.push_back(std::move(c));
                continue;
            }
            if (op == ixion::fop_sep) {
                if (!calls.empty()) ++calls.back().Separators;
                continue;
            }
            if (op == ixion::fop_close) {
                if (calls.empty()) continue;
                const Call c = std::move(calls.back());
                calls.pop_back();
                if (!calls.empty()) calls.back().Any = true;
                const int n = c.Separators > 0 || c.Any ? c.Separators + 1 : 0;
                const auto is = [&](const char* name) { return c.Name == name; };
                if (((is("IF")) && n != 3) || ((is("INT") || is("LEN")) && n != 1) ||
                    (is("LEFT") && (n < 1 || n > 2)) || ((is("PI") || is("NOW")) && n != 0) ||
                    ((is("SUM") || is("COUNTA") || is("AVERAGE")) && n < 1) || (is("SUBTOTAL") && n != 2))
                    return "#VALUE!";
                // Only the sums: 9 and 109 (no rows are ever hidden).
                if (is("SUBTOTAL") && !(c.First + 1 < tokens.size() &&
                                        tokens[c.First]->get_opcode() == ixion::fop_value &&
                                        tokens[c.First + 1]->get_opcode() == ixion::fop_sep &&
                                        (tokens[c.First]->get_value() == 9 || tokens[c.First]->get_value() == 109)))
                    return "#NAME?";
                continue;
            }
            if (op != ixion::fop_function && !calls.empty()) calls.back().Any = true;
        }
        return nullptr;
    }

    // Calls `at(name, nameAt, open, close, commas)` for each call in a
    // formula (without "="), outside its strings and quoted sheet names, as
    // its parenthesis closes (innermost first): `nameAt` where its name
    // starts (`open` for a parenthesis of grouping), `open` and `close` the
    // positions of its parentheses, `commas` those of its own separators.
    template <class Visit> static void ForEachCall(const std::string& f, Visit&& at) {
        bool inString = false, inName = false;
        struct Open {
            size_t NameAt, At;
            std::vector<size_t> Commas;
        };
        std::vector<Open> open;
        for (size_t i = 0; i < f.size(); ++i) {
            const char c = f[i];
            if (c == '"' && !inName) inString = !inString;
            if (c == '\'' && !inString) inName = !inName;
            if (inString || inName) continue;
            if (c == '(') {
                size_t b = i;
                while (b > 0 && (std::isalnum(static_cast<unsigned char>(f[b - 1])) || f[b - 1] == '.' || f[b - 1] == '_'))
                    --b;
                open.push_back({b, i, {}});
            } else if (c == ',' && !open.empty()) {
                open.back().Commas.push_back(i);
            } else if (c == ')' && !open.empty()) {
                Open o = std::move(open.back());
                open.pop_back();
                std::string name = f.substr(o.NameAt, o.At - o.NameAt);
                for (auto& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
                at(name, o.NameAt, o.At, i, o.Commas);
            }
        }
    }

    // SUBTOTAL(9, ...) as SUBTOTAL(109, ...), the one sum libixion 0.17 has.
    static std::string SubtotalAsSum(const std::string& f) {
        std::vector<std::pair<size_t, size_t>> nines;
        ForEachCall(f, [&](const std::string& name, size_t, size_t open, size_t, const std::vector<size_t>& commas) {
            if (name != "SUBTOTAL" || commas.empty()) return;
            const std::string first = f.substr(open + 1, commas[0] - open - 1);
            double v = 0;
            if (ParseNumberText(first, v) && v == 9) nines.emplace_back(open + 1, commas[0]);
        });
        std::string out = f;
        std::sort(nines.rbegin(), nines.rend());
        for (const auto& [b, e] : nines) out.replace(b, e - b, "109");
        return out;
    }

    // How many numbers an argument of AVERAGE (a formula's text) reads: the
    // number cells and numeric formula results of a range, one for a cell
    // that holds one, one for any other expression.
    int64_t NumbersIn(std::string_view arg, const ixion::abs_address_t& pos) {
        const size_t b = arg.find_first_not_of(' ');
        if (b == std::string::npos) return 0;
        ixion::formula_tokens_t tokens;
        try {
            tokens = ixion::parse_formula_string(*Grammar, pos, *GrammarNames, Cp1252ToUtf8(arg));
        } catch (const std::exception&) {
            return 1;
        }
        const auto number = [](const CellData* d) {
            return d && (d->Kind == CellKind::Number || (d->Kind == CellKind::Formula && d->ResultIsNumber));
        };
        if (tokens.size() != 1) return 1;
        if (tokens[0]->get_opcode() == ixion::fop_single_ref) {
            const auto a = tokens[0]->get_single_ref().to_abs(pos);
            const SheetData* s = CS(a.sheet);
            return number(s ? s->Find(a.column, a.row) : nullptr) ? 1 : 0;
        }
        if (tokens[0]->get_opcode() != ixion::fop_range_ref) return 1;
        const auto range = tokens[0]->get_range_ref();
        const auto a = range.to_abs(pos);
        const auto [left, top, right, bottom] = RangeBox(range, a);
        int64_t n = 0;
        for (int sh = std::min(a.first.sheet, a.last.sheet); sh <= std::max(a.first.sheet, a.last.sheet); ++sh) {
            const SheetData* s = CS(sh);
            if (!s) continue;
            for (int32_t r = top; r <= bottom && r < int32_t(s->Rows.size()); ++r) {
                const auto& cells = s->Rows[size_t(r)];
                auto it = std::lower_bound(cells.begin(), cells.end(), left,
                                           [](const auto& p, int32_t c) { return p.first < c; });
                for (; it != cells.end() && it->first <= right; ++it) n += number(&it->second) ? 1 : 0;
            }
        }
        return n;
    }

    // A formula (without "=") with each AVERAGE(args) as (SUM(args)/n), n the
    // count of numbers its arguments read; the counts in `counts`.
    std::string AverageBySum(const std::string& f, const ixion::abs_address_t& pos, std::vector<int64_t>& counts) {
        PrepareGrammar();
        struct Edit {
            size_t NameAt, Open, Close;
            int64_t Count;
        };
        std::vector<Edit> edits;
        ForEachCall(f, [&](const std::string& name, size_t nameAt, size_t open, size_t close,
                           const std::vector<size_t>& commas) {
            if (name != "AVERAGE") return;
            int64_t n = 0;
            size_t from = open + 1;
            for (size_t k = 0; k <= commas.size(); ++k) {
                const size_t to = k < commas.size() ? commas[k] : close;
                n += NumbersIn(std::string_view(f).substr(from, to - from), pos);
                from = to + 1;
            }
            edits.push_back({nameAt, open, close, n});
        });
        std::sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.NameAt < y.NameAt; });
        for (const auto& e : edits) counts.push_back(e.Count);
        // Every name and closing parenthesis from the back, so that the
        // positions before each stay (an inner AVERAGE lies within an outer
        // one's parentheses).
        struct Splice {
            size_t At, Erase;
            std::string Text;
        };
        std::vector<Splice> splices;
        for (const auto& e : edits) {
            splices.push_back({e.NameAt, e.Open - e.NameAt, "(SUM"});
            splices.push_back({e.Close + 1, 0, "/" + std::to_string(e.Count) + ")"});
        }
        std::sort(splices.begin(), splices.end(),
                  [](const Splice& x, const Splice& y) { return x.At != y.At ? x.At > y.At : x.Erase > y.Erase; });
        std::string out = f;
        for (const auto& s : splices) out.replace(s.At, s.Erase, s.Text);
        return out;
    }

    // Hands again every formula whose AVERAGE counts changed with the values
    // just computed; answers whether any was.
    bool RecountAverages() {
        std::vector<CellAt> changed;
        const int32_t maxRow = std::min(EngineRows, kSheetRows - 1);
        const int32_t maxCol = std::min(EngineCols, kSheetColumns - 1);
        for (const auto& [at, counts] : AverageCounts) {
            const auto [sheet, col, row] = at;
            const CellData* d = CS(sheet) ? CS(sheet)->Find(col, row) : nullptr;
            if (!d || d->Kind != CellKind::Formula) continue;
            std::vector<int64_t> now;
            AverageBySum(SpanInUse(d->Input.substr(1), maxRow, maxCol), Addr(sheet, col, row), now);
            if (now != counts) changed.push_back(at);
        }
        for (const auto& [sheet, col, row] : changed) EngineSet(sheet, col, row, *CS(sheet)->Find(col, row));
        return !changed.empty();
    }

    // Whether every single cell lies on the sheet and every range within rows
    // up to `rangeRow` and columns up to `rangeCol`.
    static bool ReferencesWithin(const ixion::formula_tokens_t& tokens, const ixion::abs_address_t& pos,
                                 int32_t rangeRow, int32_t rangeCol) {
        const auto within = [](int32_t v, int32_t last) { return v >= 0 && v <= last; };
        for (const auto& t : tokens) {
            if (t->get_opcode() == ixion::fop_single_ref) {
                const auto a = t->get_single_ref().to_abs(pos);
                if (!within(a.row, kSheetRows - 1) || !within(a.column, kSheetColumns - 1))
                    return false;
            } else if (t->get_opcode() == ixion::fop_range_ref) {
                const auto range = t->get_range_ref();
                const auto a = range.to_abs(pos);
                if (range.all_rows() ? rangeRow < kSheetRows - 1
                                     : !within(a.first.row, rangeRow) || !within(a.last.row, rangeRow))
                    return false;
                if (range.all_columns() ? rangeCol < kSheetColumns - 1
                                        : !within(a.first.column, rangeCol) || !within(a.last.column, rangeCol))
                    return false;
            }
        }
        return true;
    }

    bool HasFormulas() const {
        for (const auto& s : Sheets)
            for (const auto& r : s->Rows)
                for (const auto& c : r)
                    if (c.second.Kind == CellKind::Formula) return true;
        return false;
    }

    // Builds the engine from the book; the formulas in `held` are left out
    // (handed one by one afterwards).
    void Rebuild(const std::set<CellAt>* held = nullptr) {
        Engine = std::make_unique<ixion::document>();
        EngineStale = false;
        AverageCounts.clear();
        TooLarge.clear();
        if (!held) Thrown.clear();
        int32_t lastRow = 0, lastCol = 0;
        EngineCells = 0;
        for (const auto& sheet : Sheets)
            for (size_t r = 0; r < sheet->Rows.size(); ++r)
                for (const auto& c : sheet->Rows[r])
                    if (c.second.Kind != CellKind::Empty) {
                        lastRow = std::max(lastRow, int32_t(r));
                        lastCol = std::max(lastCol, c.first);
                        ++EngineCells;
                    }
        EngineRows = std::min<int32_t>(kSheetRows, lastRow + 1 + 1024);
        EngineCols = std::min<int32_t>(kSheetColumns, lastCol + 1 + 64);
        FlagScope building(Building);
        ChooseEngineLetters();
        for (size_t i = 0; i < Sheets.size(); ++i) {
            // Sheet names as formulas write them.
            std::string name;
            ToEngine(Sheets[i]->Name, name);
            Engine->append_sheet(name);
        }
        for (size_t i = 0; i < Sheets.size(); ++i)
            for (size_t r = 0; r < Sheets[i]->Rows.size(); ++r)
                for (const auto& c : Sheets[i]->Rows[r])
                    if (c.second.Kind != CellKind::Empty && !(held && held->count({int(i), c.first, int32_t(r)})))
                        EngineSet(int(i), c.first, int32_t(r), c.second);
        ComputeApartCounts();
        if (EngineStale) {
            // A formula was refused while building: every formula cell
            // that failed reads as an error; the rest still computes.
            EngineStale = false;
        }
    }

    // A computed cell's value as the book shows it.
    void ReadResult(const ixion::abs_address_t& a, std::string& text, bool& isNumber, double& value) const {
        auto ca = Engine->get_cell_access(a);
        isNumber = false;
        value = 0;
        switch (ca.get_value_type()) {
        case ixion::cell_value_t::numeric:
            value = ca.get_numeric_value();
            isNumber = true;
            text = NumberText(value);
            break;
        case ixion::cell_value_t::boolean:
            value = ca.get_boolean_value() ? 1 : 0;
            isNumber = true;
            text = ca.get_boolean_value() ? "TRUE" : "FALSE";
            break;
        case ixion::cell_value_t::string: text = FromEngine(ca.get_string_value()); break;
        case ixion::cell_value_t::error: text = std::string(ixion::get_formula_error_name(ca.get_error_value())); break;
        case ixion::cell_value_t::empty:
            isNumber = true;
            text = "0";
            break;
        default: text = "#VALUE!"; break;
        }
    }

    void Recalculate() {
        if (!ValuesTouched) return;
        ValuesTouched = false;
        if (!HasFormulas()) {
            Engine.reset();
            EngineStale = true;
            return;
        }
        if (!Engine || EngineStale) Rebuild();
        Calculate();
        ReadResults();
        // AVERAGE's counts follow the numbers just computed; a few rounds
        // settle formulas that average the results of other averages.
        for (int round = 0; round < 4 && RecountAverages(); ++round) {
            if (EngineStale) Rebuild();
            Calculate();
            ReadResults();
        }
        SpreadRefErrors();
    }

    // The engine's calculation. One that throws leaves formulas queued in
    // it, and the next calculation crashes: the engine is built anew, its
    // formulas handed and computed one at a time, and one that throws is
    // shown as "#VALUE!" (Thrown) in an engine built anew once more.
    void Calculate() {
        try {
            Engine->calculate(0);
            return;
        } catch (const std::exception&) {
        }
        for (;;) {
            Engine.reset();
            EngineStale = true;
            if (RebuildOneByOne()) return;
        }
    }

    // Builds the engine handing formulas one at a time, each computed at
    // once; false, with the formula added to Thrown, when one throws.
    bool RebuildOneByOne() {
        std::vector<CellAt> formulas;
        for (size_t i = 0; i < Sheets.size(); ++i)
            for (size_t r = 0; r < Sheets[i]->Rows.size(); ++r)
                for (const auto& c : Sheets[i]->Rows[r])
                    if (c.second.Kind == CellKind::Formula && !Thrown.count({int(i), c.first, int32_t(r)}))
                        formulas.emplace_back(int(i), c.first, int32_t(r));
        // Every formula first handed as a blank, then each in turn.
        std::set<CellAt> held(formulas.begin(), formulas.end());
        Rebuild(&held);
        FlagScope building(Building);
        for (const auto& [sheet, col, row] : formulas) {
            EngineSet(sheet, col, row, *Sheets[size_t(sheet)]->Find(col, row));
            try {
                Engine->calculate(0);
            } catch (const std::exception&) {
                Thrown.insert({sheet, col, row});
                return false;
            }
        }
        return true;
    }

    // Reads every formula's value from the engine into its cell.
    void ReadResults() {
        for (size_t i = 0; i < Sheets.size(); ++i)
            for (size_t r = 0; r < Sheets[i]->Rows.size(); ++r)
                for (auto& c : Sheets[i]->Rows[r]) {
                    CellData& d = c.second;
                    if (d.Kind != CellKind::Formula) continue;
                    std::string text;
                    bool isNumber = false;
                    double value = 0;
                    try {
                        ReadResult(Addr(int(i), c.first, int32_t(r)), text, isNumber, value);
                    } catch (const std::exception&) {
                        text = "#NAME?";
                        isNumber = false;
                    }
                    // A reference whose cells were deleted.
                    if (HasRefError(d.Input)) {
                        text = "#REF!";
                        isNumber = false;
                        value = 0;
                    }
                    if (text != d.Result || isNumber != d.ResultIsNumber || (isNumber && value != d.Value)) {
                        d.Result = text;
                        d.ResultIsNumber = isNumber;
                        d.Value = value;
                        if (!Loading) Pending.push_back({WorkbookChange::CellsChanged, int(i), {c.first, int32_t(r), c.first, int32_t(r)}});
                    }
                }
    }

    // A formula that fails on a cell showing "#REF!" shows "#REF!" too, as
    // spreadsheets do; ixion reports such a failure as an error of its own.
    void SpreadRefErrors() {
        std::set<std::tuple<int, int32_t, int32_t>> broken;
        for (size_t i = 0; i < Sheets.size(); ++i)
            for (size_t r = 0; r < Sheets[i]->Rows.size(); ++r)
                for (const auto& c : Sheets[i]->Rows[r])
                    if (c.second.Kind == CellKind::Formula && c.second.Result == "#REF!")
                        broken.emplace(int(i), c.first, int32_t(r));
        if (broken.empty()) return;
        PrepareGrammar();
        auto brokenIn = [&](int sheet, int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
            for (const auto& [s, c, r] : broken)
                if (s == sheet && c >= c1 && c <= c2 && r >= r1 && r <= r2) return true;
            return false;
        };
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t i = 0; i < Sheets.size(); ++i)
                for (size_t r = 0; r < Sheets[i]->Rows.size(); ++r)
                    for (auto& c : Sheets[i]->Rows[r]) {
                        CellData& d = c.second;
                        if (d.Kind != CellKind::Formula || d.ResultIsNumber || d.Result.empty() ||
                            d.Result[0] != '#' || d.Result == "#REF!")
                            continue;
                        if (!EngineReads(d.Input)) continue;
                        auto pos = Addr(int(i), c.first, int32_t(r));
                        ixion::formula_tokens_t tokens;
                        try {
                            tokens = ixion::parse_formula_string(*Grammar, pos, *GrammarNames, Cp1252ToUtf8(d.Input.substr(1)));
                        } catch (const std::exception&) {
                            continue;
                        }
                        bool fails = false;
                        for (const auto& t : tokens) {
                            if (t->get_opcode() == ixion::fop_single_ref) {
                                auto a = t->get_single_ref().to_abs(pos);
                                fails |= brokenIn(a.sheet, a.column, a.row, a.column, a.row);
                            } else if (t->get_opcode() == ixion::fop_range_ref) {
                                auto range = t->get_range_ref();
                                auto a = range.to_abs(pos);
                                int32_t r1 = std::min(a.first.row, a.last.row), r2 = std::max(a.first.row, a.last.row);
                                int32_t c1 = std::min(a.first.column, a.last.column), c2 = std::max(a.first.column, a.last.column);
                                if (range.all_rows()) r1 = 0, r2 = INT32_MAX;
                                if (range.all_columns()) c1 = 0, c2 = INT32_MAX;
                                fails |= brokenIn(a.first.sheet, c1, r1, c2, r2);
                            }
                        }
                        if (!fails) continue;
                        d.Result = "#REF!";
                        broken.emplace(int(i), c.first, int32_t(r));
                        grew = true;
                        if (!Loading) Pending.push_back({WorkbookChange::CellsChanged, int(i), {c.first, int32_t(r), c.first, int32_t(r)}});
                    }
        }
    }

    // ---- references following inserted and deleted rows and columns ----

    void PrepareGrammar() {
        std::vector<std::string> names;
        for (const auto& s : Sheets) names.push_back(Cp1252ToUtf8(s->Name));
        if (Grammar && names == GrammarSheets) return;
        GrammarNames.reset();
        Grammar = std::make_unique<ixion::model_context>();
        for (const auto& n : names) Grammar->append_sheet(n);
        GrammarNames = ixion::formula_name_resolver::get(ixion::formula_name_resolver_t::excel_a1, Grammar.get());
        GrammarSheets = std::move(names);
    }

    // Rewrites a formula ("=...") that was at `from` and is now at `to` so
    // that its references follow the shift: answers whether its text
    // changed. A formula that ixion cannot read back faithfully is kept as
    // written.
    bool FollowShift(std::string& input, const ixion::abs_address_t& from, const ixion::abs_address_t& to,
                     const AxisShift& shift) {
        if (!EngineReads(input)) return false;
        ixion::formula_tokens_t tokens;
        try {
            tokens = ixion::parse_formula_string(*Grammar, from, *GrammarNames, Cp1252ToUtf8(input.substr(1)));
        } catch (const std::exception&) {
            return false;
        }
        // A reference past the sheet is no reference it can follow.
        if (!ReferencesWithin(tokens, from, kSheetRows - 1, kSheetColumns - 1))
            return false;
        bool changed = false;
        ixion::formula_tokens_t out;
        for (size_t k = 0; k < tokens.size(); ++k) {
            auto op = tokens[k]->get_opcode();
            // Two operands in a row: a number with an exponent the lexer
            // split, or an intersection it cannot print.
            if (k + 1 < tokens.size() && (op == ixion::fop_value || op == ixion::fop_single_ref ||
                                          op == ixion::fop_range_ref)) {
                auto next = tokens[k + 1]->get_opcode();
                if (op == ixion::fop_value ? IsOperand(next)
                                           : next == ixion::fop_single_ref || next == ixion::fop_range_ref)
                    return false;
            }
            if (op == ixion::fop_value) {
                out.push_back(std::make_unique<LiteralToken>(NumberLiteral(tokens[k]->get_value())));
            } else if (op == ixion::fop_single_ref) {
                ixion::address_t a = tokens[k]->get_single_ref();
                int32_t row = Target(a.row, a.abs_row, from.row), col = Target(a.column, a.abs_column, from.column);
                if (Target(a.sheet, a.abs_sheet, from.sheet) == shift.Sheet) {
                    int32_t& v = shift.Rows ? row : col;
                    int32_t was = v;
                    if (!shift.Map(v) || v > shift.Last()) {
                        out.push_back(std::make_unique<LiteralToken>("#REF!"));
                        changed = true;
                        continue;
                    }
                    changed |= v != was;
                }
                a.row = Stored(row, a.abs_row, to.row);
                a.column = Stored(col, a.abs_column, to.column);
                out.push_back(std::make_unique<CellRefToken>(a));
            } else if (op == ixion::fop_range_ref) {
                ixion::range_t r = tokens[k]->get_range_ref();
                bool allRows = r.all_rows(), allColumns = r.all_columns();
                // The open ends of whole columns and rows are kept as numbers
                // near the largest integer: nothing is added to them.
                int32_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
                if (!allRows) {
                    r1 = Target(r.first.row, r.first.abs_row, from.row);
                    r2 = Target(r.last.row, r.last.abs_row, from.row);
                }
                if (!allColumns) {
                    c1 = Target(r.first.column, r.first.abs_column, from.column);
                    c2 = Target(r.last.column, r.last.abs_column, from.column);
                }
                int sheet = Target(r.first.sheet, r.first.abs_sheet, from.sheet);
                bool whole = shift.Rows ? allRows : allColumns;
                if (sheet == shift.Sheet && Target(r.last.sheet, r.last.abs_sheet, from.sheet) == sheet && !whole) {
                    int32_t& e1 = shift.Rows ? r1 : c1;
                    int32_t& e2 = shift.Rows ? r2 : c2;
                    int32_t lo = std::min(e1, e2), hi = std::max(e1, e2);
                    // Inserted rows push a range's far end no further than the
                    // sheet's last row, and its near end past it only when
                    // they push all of it off.
                    if (!shift.MapSpan(lo, hi) || lo > shift.Last()) {
                        out.push_back(std::make_unique<LiteralToken>("#REF!"));
                        changed = true;
                        continue;
                    }
                    hi = std::min(hi, shift.Last());
                    if (e1 <= e2 ? (lo != e1 || hi != e2) : (hi != e1 || lo != e2)) changed = true;
                    if (e1 <= e2) {
                        e1 = lo;
                        e2 = hi;
                    } else {
                        e1 = hi;
                        e2 = lo;
                    }
                }
                if (!allRows) {
                    r.first.row = Stored(r1, r.first.abs_row, to.row);
                    r.last.row = Stored(r2, r.last.abs_row, to.row);
                }
                if (!allColumns) {
                    r.first.column = Stored(c1, r.first.abs_column, to.column);
                    r.last.column = Stored(c2, r.last.abs_column, to.column);
                }
                out.push_back(std::make_unique<RangeRefToken>(r));
            } else {
                out.push_back(std::move(tokens[k]));
            }
        }
        if (!changed) return false;
        try {
            input = "=" + Utf8ToCp1252(ixion::print_formula_tokens(*Grammar, to, *GrammarNames, out));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // After rows or columns of `shift.Sheet` were inserted or deleted on its
    // new copy `now`: formulas follow the cells they name. Those on the
    // changed sheet are rewritten inside the copy (its undo restores them
    // with the sheet); those on other sheets are answered, to be written as
    // recorded cell changes once the sheet's change is complete.
    using Rewrites = std::vector<std::tuple<int, int32_t, int32_t, CellData>>;
    Rewrites FollowReferences(const AxisShift& shift, SheetData& now) {
        Rewrites elsewhere;
        auto formulas = [](const SheetData& s) {
            for (const auto& r : s.Rows)
                for (const auto& c : r)
                    if (c.second.Kind == CellKind::Formula) return true;
            return false;
        };
        // Only formulas naming the sheet can refer to it from elsewhere.
        std::string name = now.Name, quoted;
        for (auto& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        for (char ch : name) quoted += ch == '\'' ? "''" : std::string(1, ch);
        auto mentions = [&](const std::string& input) {
            std::string t = input;
            for (auto& ch : t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            return t.find(name) != std::string::npos || t.find(quoted) != std::string::npos;
        };
        bool any = formulas(now);
        for (size_t i = 0; i < Sheets.size() && !any; ++i)
            if (int(i) != shift.Sheet)
                for (const auto& r : Sheets[i]->Rows)
                    for (const auto& c : r)
                        if (c.second.Kind == CellKind::Formula && mentions(c.second.Input)) any = true;
        if (!any) return elsewhere;
        PrepareGrammar();
        for (size_t r = 0; r < now.Rows.size(); ++r)
            for (auto& c : now.Rows[r]) {
                if (c.second.Kind != CellKind::Formula) continue;
                int32_t row = int32_t(r), col = c.first;
                int32_t oldRow = shift.Rows ? shift.Before(row) : row, oldCol = shift.Rows ? col : shift.Before(col);
                FollowShift(c.second.Input, Addr(shift.Sheet, oldCol, oldRow), Addr(shift.Sheet, col, row), shift);
            }
        for (size_t i = 0; i < Sheets.size(); ++i) {
            if (int(i) == shift.Sheet) continue;
            for (size_t r = 0; r < Sheets[i]->Rows.size(); ++r)
                for (const auto& c : Sheets[i]->Rows[r]) {
                    if (c.second.Kind != CellKind::Formula || !mentions(c.second.Input)) continue;
                    CellData d = c.second;
                    auto at = Addr(int(i), c.first, int32_t(r));
                    if (FollowShift(d.Input, at, at, shift)) elsewhere.emplace_back(int(i), c.first, int32_t(r), d);
                }
        }
        return elsewhere;
    }

    void WriteRewrites(const Rewrites& rewrites) {
        for (const auto& [sheet, col, row, d] : rewrites) WriteCell(sheet, col, row, d, true);
    }

    std::string FreeName() const {
        for (int n = 1;; ++n) {
            std::string name = "Sheet" + std::to_string(n);
            if (!NameTaken(name, -1)) return name;
        }
    }
    bool NameTaken(const std::string& name, int except) const {
        for (size_t i = 0; i < Sheets.size(); ++i)
            if (int(i) != except && strcasecmp(Sheets[i]->Name.c_str(), name.c_str()) == 0) return true;
        return false;
    }
};

class WorkbookAccess {
public:
    static Workbook::Impl& Of(Workbook& b) { return *b.P; }
    static const Workbook::Impl& Of(const Workbook& b) { return *b.P; }
};

namespace detail {
SheetData& Sheet(Workbook& book, int sheet) { return WorkbookAccess::Of(book).S(sheet); }
const SheetData& Sheet(const Workbook& book, int sheet) {
    const SheetData* s = WorkbookAccess::Of(book).CS(sheet);
    if (!s) throw std::out_of_range("no such sheet");
    return *s;
}
uint32_t InternStyle(Workbook& book, const CellStyle& style) { return WorkbookAccess::Of(book).StyleId(style); }
const CellStyle& StyleAt(const Workbook& book, uint32_t index) {
    const auto& styles = WorkbookAccess::Of(book).Styles;
    return index < styles.size() ? styles[index] : styles[0];
}
int LoadSheet(Workbook& book, const std::string& name) {
    auto& i = WorkbookAccess::Of(book);
    auto s = std::make_shared<SheetData>();
    s->Name = name.empty() || i.NameTaken(name, -1) ? i.FreeName() : name;
    i.Sheets.push_back(s);
    return int(i.Sheets.size()) - 1;
}
void LoadClear(Workbook& book) {
    auto& i = WorkbookAccess::Of(book);
    i.Sheets.clear();
    i.Active = 0;
    i.Engine.reset();
    i.EngineStale = true;
}
} // namespace detail

namespace {
struct UpdateScope {
    Workbook::Impl& I;
    explicit UpdateScope(Workbook::Impl& i) : I(i) { I.Begin(); }
    ~UpdateScope() { I.End(); }
};
} // namespace

Workbook::Workbook() : P(std::make_unique<Impl>()) {
    P->Self = this;
    P->Sheets.push_back(std::make_shared<SheetData>());
    P->Sheets[0]->Name = "Sheet1";
}

Workbook::~Workbook() = default;

int Workbook::SheetCount() const { return int(P->Sheets.size()); }

std::string Workbook::SheetName(int sheet) const {
    const SheetData* s = P->CS(sheet);
    return s ? s->Name : std::string();
}

int Workbook::AddSheet(const std::string& name) {
    UpdateScope u(*P);
    std::string n = name.empty() || P->NameTaken(name, -1) ? P->FreeName() : name;
    P->BookChange([&] {
        P->Sheets.push_back(std::make_shared<SheetData>());
        P->Sheets.back()->Name = n;
    });
    P->Note({WorkbookChange::SheetsChanged, int(P->Sheets.size()) - 1, {}});
    return int(P->Sheets.size()) - 1;
}

bool Workbook::DeleteSheet(int sheet) {
    if (P->Sheets.size() <= 1 || !P->CS(sheet)) return false;
    UpdateScope u(*P);
    int oldActive = P->Active;
    P->BookChange([&] {
        P->Sheets.erase(P->Sheets.begin() + sheet);
        if (P->Active > sheet || P->Active >= int(P->Sheets.size())) P->Active = std::max(0, P->Active - 1);
    });
    P->Note({WorkbookChange::SheetsChanged, sheet, {}});
    if (oldActive == sheet || P->Active != oldActive) P->Note({WorkbookChange::SheetSwitched, P->Active, {}});
    return true;
}

bool Workbook::RenameSheet(int sheet, const std::string& name) {
    if (!P->CS(sheet) || name.empty() || P->NameTaken(name, sheet)) return false;
    if (P->Sheets[size_t(sheet)]->Name == name) return true;
    UpdateScope u(*P);
    P->BookChange([&] {
        auto copy = std::make_shared<SheetData>(*P->Sheets[size_t(sheet)]);
        copy->Name = name;
        P->Sheets[size_t(sheet)] = copy;
    });
    P->Note({WorkbookChange::SheetsChanged, sheet, {}});
    return true;
}

int Workbook::ActiveSheet() const { return P->Active; }

void Workbook::SetActiveSheet(int sheet) {
    if (!P->CS(sheet) || sheet == P->Active) return;
    P->Active = sheet;
    if (P->Loading) return;
    P->Note({WorkbookChange::SheetSwitched, sheet, {}});
    if (P->UpdateDepth == 0) P->Flush();
}

void Workbook::Clear() {
    P->Sheets.clear();
    P->Sheets.push_back(std::make_shared<SheetData>());
    P->Sheets[0]->Name = "Sheet1";
    P->Active = 0;
    P->Undo.clear();
    P->Redo.clear();
    P->Open.clear();
    P->Engine.reset();
    P->EngineStale = true;
    P->Modified = false;
    if (P->Loading) return;
    P->Note({WorkbookChange::BookReplaced, 0, {}});
    if (P->UpdateDepth == 0) P->Flush();
}

CellKind Workbook::GetCellKind(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    return c ? c->Kind : CellKind::Empty;
}

std::string Workbook::GetCellText(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (!c) return {};
    switch (c->Kind) {
    case CellKind::Text: return c->Input;
    case CellKind::Number: return NumberText(c->Value);
    case CellKind::Formula: return c->Result;
    default: return {};
    }
}

std::string Workbook::GetCellInput(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (!c) return {};
    return c->Kind == CellKind::Number ? NumberText(c->Value) : c->Input;
}

bool Workbook::GetCellNumber(int sheet, int32_t col, int32_t row, double& value) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (!c || !(c->Kind == CellKind::Number || (c->Kind == CellKind::Formula && c->ResultIsNumber))) return false;
    value = c->Value;
    return true;
}

void Workbook::SetCellText(int sheet, int32_t col, int32_t row, const std::string& text) {
    if (col < 0 || row < 0) return;
    UpdateScope u(*P);
    const SheetData& s = P->S(sheet);
    const CellData* cur = s.Find(col, row);
    CellData d;
    d.Style = cur ? cur->Style : 0;
    double v = 0;
    if (text.empty()) {
        d.Kind = CellKind::Empty;
    } else if (text.size() > 1 && text[0] == '=') {
        d.Kind = CellKind::Formula;
        d.Input = text;
        // Keep the last result until the engine has computed the new one.
        if (cur && cur->Kind == CellKind::Formula && cur->Input == text) return;
    } else if (ParseNumberText(text, v)) {
        d.Kind = CellKind::Number;
        d.Value = v;
    } else {
        d.Kind = CellKind::Text;
        d.Input = text;
    }
    P->WriteCell(sheet, col, row, d, true);
}

void Workbook::SetCellNumber(int sheet, int32_t col, int32_t row, double value) {
    if (col < 0 || row < 0 || !std::isfinite(value)) return;
    UpdateScope u(*P);
    const CellData* cur = P->S(sheet).Find(col, row);
    CellData d;
    d.Style = cur ? cur->Style : 0;
    d.Kind = CellKind::Number;
    d.Value = value;
    P->WriteCell(sheet, col, row, d, true);
}

void Workbook::ClearCells(int sheet, const CellRange& range) {
    UpdateScope u(*P);
    SheetData& s = P->S(sheet);
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t r = std::max(0, range.Top); r <= range.Bottom && r < int32_t(s.Rows.size()); ++r)
        for (const auto& c : s.Rows[size_t(r)])
            if (c.first >= range.Left && c.first <= range.Right && c.second.Kind != CellKind::Empty)
                cells.emplace_back(c.first, r);
    for (auto [c, r] : cells) {
        CellData d;
        d.Style = s.Find(c, r)->Style;
        P->WriteCell(sheet, c, r, d, true);
    }
    s.Trim();
}

int32_t Workbook::LastRow(int sheet) const {
    const SheetData* s = P->CS(sheet);
    if (!s) return -1;
    for (int32_t r = int32_t(s->Rows.size()) - 1; r >= 0; --r)
        if (!s->Rows[size_t(r)].empty()) return r;
    return -1;
}

int32_t Workbook::LastColumn(int sheet) const {
    const SheetData* s = P->CS(sheet);
    int32_t last = -1;
    if (!s) return last;
    for (const auto& r : s->Rows)
        if (!r.empty()) last = std::max(last, r.back().first);
    return last;
}

CellStyle Workbook::GetCellStyle(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    return c ? P->Styles[c->Style] : CellStyle{};
}

void Workbook::ModifyStyle(int sheet, const CellRange& range, const std::function<void(CellStyle&)>& change) {
    UpdateScope u(*P);
    SheetData& s = P->S(sheet);
    for (int32_t r = std::max(0, range.Top); r <= range.Bottom; ++r)
        for (int32_t c = std::max(0, range.Left); c <= range.Right; ++c) {
            const CellData* cur = s.Find(c, r);
            CellData d = cur ? *cur : CellData{};
            CellStyle st = P->Styles[d.Style];
            change(st);
            d.Style = P->StyleId(st);
            P->WriteCell(sheet, c, r, d, false);
        }
    s.Trim();
}

void Workbook::SetCellStyle(int sheet, int32_t col, int32_t row, const CellStyle& style) {
    ModifyStyle(sheet, {col, row, col, row}, [&](CellStyle& s) { s = style; });
}

bool Workbook::Merge(int sheet, const CellRange& range) {
    SheetData& s = P->S(sheet);
    if (range.Left < 0 || range.Top < 0 || range.Right < range.Left || range.Bottom < range.Top ||
        (range.Left == range.Right && range.Top == range.Bottom))
        return false;
    for (const auto& m : s.Merges)
        if (!(m.Right < range.Left || m.Left > range.Right || m.Bottom < range.Top || m.Top > range.Bottom))
            return false;
    UpdateScope u(*P);
    P->BeginSheetChange(sheet).Merges.push_back(range);
    P->EndSheetChange({WorkbookChange::FormatChanged, sheet, range}, {WorkbookChange::FormatChanged, sheet, range},
                      false);
    return true;
}

bool Workbook::Split(int sheet, const CellRange& range) {
    SheetData& s = P->S(sheet);
    auto overlaps = [&](const CellRange& m) {
        return !(m.Right < range.Left || m.Left > range.Right || m.Bottom < range.Top || m.Top > range.Bottom);
    };
    if (std::none_of(s.Merges.begin(), s.Merges.end(), overlaps)) return false;
    UpdateScope u(*P);
    auto& m = P->BeginSheetChange(sheet).Merges;
    m.erase(std::remove_if(m.begin(), m.end(), overlaps), m.end());
    P->EndSheetChange({WorkbookChange::FormatChanged, sheet, range}, {WorkbookChange::FormatChanged, sheet, range},
                      false);
    return true;
}

std::vector<CellRange> Workbook::Merges(int sheet) const {
    const SheetData* s = P->CS(sheet);
    return s ? s->Merges : std::vector<CellRange>{};
}

bool Workbook::MergeAt(int sheet, int32_t col, int32_t row, CellRange& merge) const {
    const SheetData* s = P->CS(sheet);
    if (!s) return false;
    for (const auto& m : s->Merges)
        if (m.Contains(col, row)) {
            merge = m;
            return true;
        }
    return false;
}

namespace {
void MoveMerges(std::vector<CellRange>& merges, bool rows, int32_t first, int32_t count) {
    std::vector<CellRange> out;
    for (CellRange m : merges) {
        int32_t& lo = rows ? m.Top : m.Left;
        int32_t& hi = rows ? m.Bottom : m.Right;
        if (count > 0) {
            if (lo >= first) lo += count;
            if (hi >= first) hi += count;
        } else {
            int32_t last = first - count - 1;
            auto map = [&](int32_t v) { return v < first ? v : v > last ? v + count : first; };
            int32_t nlo = map(lo), nhi = hi > last ? hi + count : (hi >= first ? first - 1 : hi);
            if (lo >= first && lo <= last) nlo = first;
            lo = nlo;
            hi = nhi;
            if (hi < lo) continue;
        }
        if (m.Left == m.Right && m.Top == m.Bottom) continue;
        out.push_back(m);
    }
    merges = std::move(out);
}
} // namespace

void Workbook::InsertRows(int sheet, int32_t first, int32_t count) {
    if (first < 0 || count <= 0) return;
    P->S(sheet);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    if (first < int32_t(s.Rows.size())) s.Rows.insert(s.Rows.begin() + first, size_t(count), {});
    MoveMerges(s.Merges, true, first, count);
    auto elsewhere = P->FollowReferences({sheet, true, first, count}, s);
    CellRange r{0, first, 16383, first + count - 1};
    P->EndSheetChange({WorkbookChange::RowsInserted, sheet, r}, {WorkbookChange::RowsDeleted, sheet, r}, true);
    P->WriteRewrites(elsewhere);
}

void Workbook::DeleteRows(int sheet, int32_t first, int32_t count) {
    if (first < 0 || count <= 0) return;
    P->S(sheet);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    if (first < int32_t(s.Rows.size()))
        s.Rows.erase(s.Rows.begin() + first, s.Rows.begin() + std::min<int64_t>(s.Rows.size(), int64_t(first) + count));
    MoveMerges(s.Merges, true, first, -count);
    s.Trim();
    auto elsewhere = P->FollowReferences({sheet, true, first, -count}, s);
    CellRange r{0, first, 16383, first + count - 1};
    P->EndSheetChange({WorkbookChange::RowsDeleted, sheet, r}, {WorkbookChange::RowsInserted, sheet, r}, true);
    P->WriteRewrites(elsewhere);
}

void Workbook::InsertColumns(int sheet, int32_t first, int32_t count) {
    if (first < 0 || count <= 0) return;
    P->S(sheet);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    for (auto& row : s.Rows)
        for (auto& c : row)
            if (c.first >= first) c.first += count;
    MoveMerges(s.Merges, false, first, count);
    auto elsewhere = P->FollowReferences({sheet, false, first, count}, s);
    CellRange r{first, 0, first + count - 1, 1048575};
    P->EndSheetChange({WorkbookChange::ColumnsInserted, sheet, r}, {WorkbookChange::ColumnsDeleted, sheet, r}, true);
    P->WriteRewrites(elsewhere);
}

void Workbook::DeleteColumns(int sheet, int32_t first, int32_t count) {
    if (first < 0 || count <= 0) return;
    P->S(sheet);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    for (auto& row : s.Rows) {
        row.erase(std::remove_if(row.begin(), row.end(),
                                 [&](const auto& c) { return c.first >= first && c.first - first < count; }),
                  row.end());
        for (auto& c : row)
            if (c.first >= first) c.first -= count;
    }
    MoveMerges(s.Merges, false, first, -count);
    s.Trim();
    auto elsewhere = P->FollowReferences({sheet, false, first, -count}, s);
    CellRange r{first, 0, first + count - 1, 1048575};
    P->EndSheetChange({WorkbookChange::ColumnsDeleted, sheet, r}, {WorkbookChange::ColumnsInserted, sheet, r}, true);
    P->WriteRewrites(elsewhere);
}

void Workbook::BeginUpdate() { P->Begin(); }
void Workbook::EndUpdate() {
    if (P->UpdateDepth > 0) P->End();
}
bool Workbook::CanUndo() const { return !P->Undo.empty(); }
bool Workbook::CanRedo() const { return !P->Redo.empty(); }

bool Workbook::Undo() {
    if (P->Undo.empty() || P->UpdateDepth > 0) return false;
    Impl::Step step = std::move(P->Undo.back());
    P->Undo.pop_back();
    P->ApplyStep(step, true);
    P->Redo.push_back(std::move(step));
    return true;
}

bool Workbook::Redo() {
    if (P->Redo.empty() || P->UpdateDepth > 0) return false;
    Impl::Step step = std::move(P->Redo.back());
    P->Redo.pop_back();
    P->ApplyStep(step, false);
    P->Undo.push_back(std::move(step));
    return true;
}

void Workbook::ClearHistory() {
    P->Undo.clear();
    P->Redo.clear();
}

bool Workbook::IsModified() const { return P->Modified; }
void Workbook::SetModified(bool modified) { P->Modified = modified; }

void Workbook::BeginLoad() {
    if (P->Loading++ == 0) P->Begin();
}

void Workbook::EndLoad() {
    if (P->Loading == 0 || --P->Loading > 0) return;
    if (P->Sheets.empty()) {
        P->Sheets.push_back(std::make_shared<SheetData>());
        P->Sheets[0]->Name = "Sheet1";
    }
    if (P->Active >= int(P->Sheets.size())) P->Active = 0;
    P->Open.clear();
    P->Undo.clear();
    P->Redo.clear();
    P->Pending.clear();
    P->EngineStale = true;
    P->ValuesTouched = true;
    --P->UpdateDepth;
    P->Recalculate();
    P->Pending.clear();
    P->Modified = false;
    P->Note({WorkbookChange::BookReplaced, P->Active, {}});
    if (P->UpdateDepth == 0) P->Flush();
}

bool Workbook::IsLoading() const { return P->Loading > 0; }

void Workbook::AddListener(WorkbookListener* listener) {
    if (listener && std::find(P->Listeners.begin(), P->Listeners.end(), listener) == P->Listeners.end())
        P->Listeners.push_back(listener);
}

void Workbook::RemoveListener(WorkbookListener* listener) {
    P->Listeners.erase(std::remove(P->Listeners.begin(), P->Listeners.end(), listener), P->Listeners.end());
}

} // namespace platform::sheet
