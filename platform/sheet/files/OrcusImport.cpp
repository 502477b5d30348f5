// Our side of liborcus's import interfaces: what its sheets, formulas and
// merges do with the cells once they arrive.
#include "platform/sheet/files/OrcusImport.h"
#include "platform/sheet/formats/TypedEntries.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/sheet/files/OdsCells.h"
#include "platform/sheet/formats/SerialDates.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <queue>
#include <utility>

namespace platform::sheet::files {

// Days from 30 December 1899, the time of day as the fraction.
double SerialDate(int y, int m, int d, int hh, int mm, double ss) {
    const int64_t days = formats::DaysFromCivil(y, unsigned(m), unsigned(d));  // from 1970-01-01
    return double(days + 25569) + (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
}

size_t SharedStrings::append(std::string_view s) {
    const std::string text = Ooxml ? FromOoxml(s) : FromFile(s);
    return Intern(text, nullptr);
}

size_t SharedStrings::Intern(std::string_view text, const formula::StoredText* made) {
    // An empty text shares no letters: nothing to find.
    if (text.empty()) {
        Strings.emplace_back();
        return Strings.size() - 1;
    }
    if ((KnownCount + 1) * 4 > Known.size() * 3) GrowKnown();
    const size_t hash = std::hash<std::string_view>()(text), mask = Known.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        KnownText& k = Known[i];
        if (k.Text.empty()) {
            if (made)
                Strings.push_back(*made);
            else
                Strings.emplace_back(text);
            k.Hash = hash;
            k.Text = Strings.back();
            ++KnownCount;
            break;
        }
        if (k.Hash == hash && k.Text.View() == text) {
            Strings.push_back(k.Text);
            break;
        }
    }
    return Strings.size() - 1;
}

void SharedStrings::GrowKnown() {
    std::vector<KnownText> old(std::max<size_t>(64, Known.size() * 2));
    old.swap(Known);
    const size_t mask = Known.size() - 1;
    for (KnownText& k : old) {
        if (k.Text.empty()) continue;
        size_t i = k.Hash & mask;
        while (!Known[i].Text.empty()) i = (i + 1) & mask;
        Known[i] = std::move(k);
    }
}

CellData& Sheet::At(os::row_t row, os::col_t col) {
    if (row < 0 || col < 0 || row >= kMaxRows || col >= kMaxCols) throw std::runtime_error("cell outside the sheet");
    SheetData& s = detail::Sheet(F.Book, Index);
    if (CellData* d = s.Find(col, row)) return *d;
    if (Budget) {
        if (++OwnCells % SharedBudget::kBatch == 0 &&
            (F.Cells + Budget->Cells.fetch_add(SharedBudget::kBatch) + SharedBudget::kBatch > F.MaxCells ||
             Budget->Stop.load(std::memory_order_relaxed)))
            throw std::runtime_error("too many cells");
    } else if (++F.Cells > F.MaxCells) {
        throw std::runtime_error("too many cells");
    }
    // Rows are cut to their cells at the end.
    return s.Get(col, row);
}

bool Sheet::Outside(os::row_t row, os::col_t col) {
    if (col >= kMaxCols) return F.ColumnsLeftOut = true;
    if (row >= kMaxRows) return F.RowsLeftOut = true;
    return false;
}

// Shared strings may also arrive after the sheets that use them.
void Sheet::set_string(os::row_t row, os::col_t col, os::string_id_t sindex) {
    CellData& d = At(row, col);
    d.Kind = CellKind::Text;
    d.ClearInput();
    StringCells.push_back({row, col, sindex});
}

// The .xlsx reader delivers the styles after the sheets: the formats are
// kept by their index and applied at the end.
void Sheet::set_format(os::row_t row, os::col_t col, size_t xf_index) {
    if (F.StyleProbe && row >= 0 && col >= 0) {
        F.StyleProbe->Xf[size_t(row) * OdsCellStyles::kProbesARow + size_t(col)] = xf_index;
        return;
    }
    if (row < 0 || col < 0 || row >= kMaxRows || col >= kMaxCols) throw std::runtime_error("cell outside the sheet");
    if (Budget) {
        if (++OwnFormats % SharedBudget::kBatch == 0 &&
            (F.Formats + Budget->Formats.fetch_add(SharedBudget::kBatch) + SharedBudget::kBatch > kMaxCells ||
             Budget->Stop.load(std::memory_order_relaxed)))
            throw std::runtime_error("too many cells");
    } else if (++F.Formats > kMaxCells) {
        throw std::runtime_error("too many cells");
    }
    Formats.push_back({row, col, xf_index});
}

namespace {

// Finds cells asked for in the order the reader gave them: the row found
// last, or the next one, is tried before a search of the rows. A row added
// or removed moves the others: the cursor is told to forget its place.
class RowCursor {
public:
    explicit RowCursor(SheetData& s) : S(s), It(s.Rows.end()) {}
    CellData* Find(int32_t col, int32_t row) {
        if (It == S.Rows.end() || It->first != row) {
            auto next = It == S.Rows.end() ? It : std::next(It);
            It = next != S.Rows.end() && next->first == row ? next : S.Rows.find(row);
            if (It == S.Rows.end()) return nullptr;
        }
        RowCells& r = It->second;
        auto at = std::lower_bound(r.begin(), r.end(), col, [](const auto& p, int32_t c) { return p.first < c; });
        return at != r.end() && at->first == col ? &at->second : nullptr;
    }

    void Forget() { It = S.Rows.end(); }

private:
    SheetData& S;
    decltype(SheetData::Rows)::iterator It;
};

} // namespace

void Sheet::ApplyFormats() {
    SheetData& s = detail::Sheet(F.Book, Index);
    RowCursor cells(s);
    for (const auto& [row, col, sindex] : StringCells) {
        CellData* d = cells.Find(col, row);
        if (!d || d->Kind != CellKind::Text || d->HasInput()) continue;
        if (sindex < F.Strings.Strings.size()) d->SetInput(F.Strings.Strings[sindex]);
        if (!d->HasInput()) d->Kind = CellKind::Empty;
    }
    StringCells.clear();
    // An .xlsx cell without a format of its own has the file's first one
    // (Calibri 11 in a book Excel made), as styled cells have theirs: one
    // book, one face. Formats given below replace it.
    if (F.Ooxml && !F.Style.CellXfs.empty())
        if (const uint32_t base = F.StyleFor(0); base != 0)
            for (auto& [r, row] : s.Rows)
                for (auto& [c, d] : row)
                    if (d.Style == 0) d.Style = base;
    size_t lastXf = SIZE_MAX;
    uint32_t st = 0;
    for (const auto& [row, col, xf] : Formats) {
        // Neighbours mostly share a format: its style is looked up once a run.
        if (xf != lastXf) st = F.StyleFor(xf), lastXf = xf;
        // A style alone makes a cell, and maybe its row.
        if (CellData* d = cells.Find(col, row)) {
            d->Style = st;
        } else if (st != 0) {
            At(row, col).Style = st;
            cells.Forget();
        }
    }
    Formats.clear();
    for (const auto& [range, input] : Arrays) detail::LoadArray(F.Book, Index, range, input);
    Arrays.clear();
    KeepMerges(s.Merges);
    // Rows the reader filled cell by cell are cut to their cells.
    for (auto& [r, cells] : s.Rows) cells.shrink_to_fit();
}

bool Sheet::CsvField(CellData& d, const std::string& field) {
    if (!F.Csv) return false;
    // liborcus leaves the carriage return of a line ended "\r\n" on its
    // last field.
    const std::string t = !field.empty() && field.back() == '\r' ? field.substr(0, field.size() - 1) : field;
    formats::TypedEntry e;
    if (formats::ReadTypedEntry(t, F.Year, e)) {
        d.Kind = CellKind::Number;
        d.SetValue(e.Value);
        const int kind = int(e.Kind);
        auto style = F.EntryStyles.find(kind);
        if (style == F.EntryStyles.end()) {
            CellStyle s;
            s.NumberFormat = formats::EntryFormat(e.Kind);
            style = F.EntryStyles.emplace(kind, s.NumberFormat.empty() ? 0 : detail::InternStyle(F.Book, s)).first;
        }
        d.Style = style->second;
    } else {
        d.Kind = t.empty() ? CellKind::Empty : CellKind::Text;
        d.SetInput(t);
    }
    return true;
}

void Formula::set_result_string(std::string_view value) {
    HasResult = true;
    ResultAs = ResultKind::Text;
    ResultText = Owner ? Owner->F.Text(value) : FromFile(value);
}

void Formula::SetResultError(std::string_view text) {
    set_result_string(text);
    ResultAs = ResultKind::Error;
}

void Formula::commit() {
    std::string_view text = std::string_view(Text).substr(1);
    std::string made;  // the text when it is not the file's own
    if (Odf || MayNeedRenaming(text)) {
        made = FormulaAsTyped(Odf ? OdfToA1(std::string(text)) : std::string(text));
        text = made;
    }
    if (!text.empty() && text[0] == '=') text.remove_prefix(1);
    // A sharing cell's formula is empty; the reader may hand it the
    // whitespace between the file's elements.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) text = {};
    if (HasShared) {
        if (!text.empty())
            Owner->Shared.insert_or_assign(SharedIndex, std::tuple{MovableFormula(std::string(text)), Col, Row});
        else if (auto it = Owner->Shared.find(SharedIndex); it != Owner->Shared.end()) {
            made = std::get<0>(it->second).MovedBy(Col - std::get<1>(it->second), Row - std::get<2>(it->second));
            text = made;
        }
    }
    if (text.empty()) return;
    CellData& d = Owner->At(Row, Col);
    d.Kind = CellKind::Formula;
    if (HasResult) {
        d.ResultType = ResultAs;
        d.ResultIsNumber = ResultAs == ResultKind::Number || ResultAs == ResultKind::Boolean;
        if (d.ResultIsNumber)
            d.SetValue(ResultNumber);
        else
            d.SetResult(ResultText);
        d.StoredResult = true;
    }
    // The file's own text has an "=" before it in the buffer.
    if (made.empty())
        Owner->Forms.Put(detail::Sheet(Owner->F.Book, Owner->Index), d, Col, Row,
                         std::string_view(text.data() - 1, text.size() + 1));
    else
        Owner->Forms.Put(detail::Sheet(Owner->F.Book, Owner->Index), d, Col, Row, "=" + std::string(text));
}

Sheet::Sheet(Factory& f, int index) : F(f), Index(index) {
    Form.Owner = this;
    Arr.Owner = this;
    Props.Owner = this;
    Names.Owner = &f;
    Names.Sheet = index;
    Names.Odf = f.Odf;
}

void NamedExpression::commit() {
    std::string text = std::move(Text);
    Text.clear();
    const std::string name = std::move(Name);
    Name.clear();
    if (name.empty() || text.empty() || !Owner) return;
    // A named range is a cell range address ("$Costs.$B$2:.$B$5"), a named
    // expression a formula of the file's grammar.
    if (Odf) text = FormulaAsTyped(OdfToA1(Range ? "[" + text + "]" : text));
    else if (MayNeedRenaming(text)) text = FormulaAsTyped(text);
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    // Kept as seen from A1, as formulas read names.
    if (BaseCol != 0 || BaseRow != 0) text = formula::NameTextFromBase(text, BaseCol, BaseRow);
    BaseCol = BaseRow = 0;
    const bool hidden = Owner->HiddenNames.count({name, Sheet}) != 0;
    detail::LoadName(Owner->Book, {name, Sheet, text, hidden, hidden});
}

void ArrayFormula::commit() {
    if (Range.Left < 0 || Range.Top < 0 || Range.Right < Range.Left || Range.Bottom < Range.Top ||
        Range.Right >= kMaxCols || Range.Bottom >= kMaxRows)
        return;
    std::string text = Text;
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    if (Odf || MayNeedRenaming(text)) text = FormulaAsTyped(Odf ? OdfToA1(text) : text);
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    const uint64_t cells = uint64_t(Range.Right - Range.Left + 1) * uint64_t(Range.Bottom - Range.Top + 1);
    if (cells > uint64_t(formula::kMaxArrayCells)) return;
    Owner->F.Cells += cells;
    if (Owner->F.Cells > Owner->F.MaxCells) throw std::runtime_error("too many cells");
    Owner->Arrays.emplace_back(Range, "=" + text);
}

void SheetProps::set_merge_cell_range(const os::range_t& range) {
    CellRange r{range.first.column, range.first.row, range.last.column, range.last.row};
    if (r.Left < 0 || r.Top < 0 || r.Right < r.Left || r.Bottom < r.Top || r.Right >= kMaxCols || r.Bottom >= kMaxRows)
        return;
    if (r.Left == r.Right && r.Top == r.Bottom) return;
    if (Owner->Merges.size() >= kMaxCells) throw std::runtime_error("too many merges");
    Owner->Merges.push_back(r);
}

// The merges read, each kept unless it overlaps one kept before it: one
// already in the sheet, else the higher one, and of two starting on the
// same row the one the file gives first. Rows are swept from the top with
// the merges open over the row in hand, apart from one another, ordered by
// their left column: a merge overlaps one of them only if it overlaps the
// last one starting left of its right end, so a file of a hundred thousand
// merges is read in the time of their count, not of its square.
void Sheet::KeepMerges(std::vector<CellRange>& kept) {
    if (Merges.empty()) return;
    const size_t had = kept.size();
    std::vector<CellRange> all = kept;
    all.insert(all.end(), Merges.begin(), Merges.end());
    std::vector<size_t> order(all.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return all[a].Top < all[b].Top; });
    std::vector<char> keep(all.size(), 0);
    std::map<int32_t, size_t> open;  // left column -> merge
    using Ends = std::pair<int32_t, size_t>;  // bottom row, merge
    std::priority_queue<Ends, std::vector<Ends>, std::greater<Ends>> closing;
    for (const size_t i : order) {
        const CellRange& r = all[i];
        while (!closing.empty() && closing.top().first < r.Top) {
            const size_t j = closing.top().second;
            closing.pop();
            if (auto o = open.find(all[j].Left); o != open.end() && o->second == j) open.erase(o);
        }
        // Those it overlaps, from the right: a merge of the sheet's own
        // puts them out (each once); any other merge stays out.
        bool clear = true;
        for (auto at = open.upper_bound(r.Right); at != open.begin();) {
            --at;
            if (all[at->second].Right < r.Left) break;
            if (i >= had) {
                clear = false;
                break;
            }
            keep[at->second] = 0;
            at = open.erase(at);
        }
        if (!clear) continue;
        keep[i] = 1;
        open.emplace(r.Left, i);
        closing.emplace(r.Bottom, i);
    }
    for (size_t i = had; i < all.size(); ++i)
        if (keep[i]) kept.push_back(all[i]);
    std::vector<CellRange>().swap(Merges);
}

} // namespace platform::sheet::files
