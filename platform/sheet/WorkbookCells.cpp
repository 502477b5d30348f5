// The book's cells: values read (as shown, as typed, as numbers) and
// written, cleared, where the data ends, and the cells' styles and merges.
#include "platform/sheet/WorkbookImpl.h"
#include "platform/sheet/WorkbookFormats.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::sheet {

namespace {

// How deep formulas over formulas are followed for the format they imply.
constexpr int kImpliedDepth = 8;
// How many cells of a range are looked at for its first number.
constexpr int64_t kImpliedRangeCells = 256;

// Declared ahead because the walk goes in a circle: this asks FirstNumberCode about a reference,
// that asks ShownCodeOf about the cell it finds, and ShownCodeOf comes back here for a formula
// without a code of its own.
std::string ImpliedFormatOf(const Workbook& book, int sheet, int32_t col, int32_t row, int depth,
                            detail::ImpliedFormats::Kept* kept = nullptr);

// The code a cell shows its number in, as a formula over it reads it:
// its own, or the one its formula implies; empty for General or no number.
std::string ShownCodeOf(const Workbook& book, int sheet, int32_t col, int32_t row, const CellData& c, int depth,
                        detail::ImpliedFormats::Kept* kept) {
    const std::string& own = detail::StyleAt(book, c.Style).NumberFormat;
    // A plain number in General gives an empty code, and that is its final answer: FirstNumberCode
    // does not go on to a later cell of the range.
    if (c.Kind == CellKind::Number) return own;
    if (c.Kind != CellKind::Formula || !c.ResultIsNumber || c.ResultType != ResultKind::Number) return {};
    // The depth grows here alone, once for each formula stepped into. A code of the cell's own
    // ends the walk before that.
    return !own.empty() ? own : ImpliedFormatOf(book, sheet, col, row, depth + 1, kept);
}

} // namespace

// A form's tree read at its first cell asked, with each reference's moving
// edges; none where moving its references is not what the cells' own texts
// read (Parsed::Shareable), or where one reference stands twice moving
// differently ("A1+$A$1" read at A1).
struct detail::ImpliedFormats::Kept {
    struct Form {
        // The cell the tree was read at. Another cell of the form moves its references by its
        // distance from here.
        int32_t Col = 0, Row = 0;
        // An unusable form stays in the map too, so later cells sharing it go straight to their
        // own text without the tree being read again.
        bool Usable = false;
        formula::Parsed Tree;
    };
    std::unordered_map<std::string, Form> Forms;  // by sheet and form
    // A buffer reused from call to call. Nested calls overwrite it, so it is not to be read once
    // the form has been looked up.
    std::string Key;
};

namespace {

// The first number of the range, within a bounded look: the code it shows in.
std::string FirstNumberCode(const Workbook& book, const formula::Ref& r, int depth, detail::ImpliedFormats::Kept* kept) {
    if (r.Sheet < 0 || r.Sheet >= book.SheetCount()) return std::string();
    const SheetData& rs = detail::Sheet(book, r.Sheet);
    int64_t looked = 0;
    // Row by row from the top left, with empty cells counted in the bound. In a range three
    // columns wide, 256 cells are 85 full rows and the first cell of the 86th; a number further
    // down is not found.
    for (int32_t y = r.Top; y <= r.Bottom && looked < kImpliedRangeCells; ++y)
        for (int32_t x = r.Left; x <= r.Right && looked < kImpliedRangeCells; ++x, ++looked) {
            // Text, truth values and formulas with other results are passed over, as are places
            // with no stored cell.
            const CellData* d = rs.Find(x, y);
            if (d && (d->Kind == CellKind::Number ||
                      (d->Kind == CellKind::Formula && d->ResultIsNumber && d->ResultType == ResultKind::Number)))
                return ShownCodeOf(book, r.Sheet, x, y, *d, depth, kept);
        }
    return std::string();
}

// ImpliedFormatOf of a cell sharing a form, through the form's kept tree;
// false where it cannot be (the caller reads the cell's own text).
bool KeptImpliedFormat(const Workbook& book, int sheet, int32_t col, int32_t row, const CellData& c, int depth,
                       detail::ImpliedFormats::Kept& kept, std::string& out) {
    std::string& key = kept.Key;
    // The sheet's index goes in front as raw bytes of fixed length, so no separator is needed. It
    // belongs in the key because the same text on two sheets reads different cells wherever a
    // reference names no sheet.
    key.assign(reinterpret_cast<const char*>(&sheet), sizeof sheet);
    // The form as held: its first cell's place and its text there.
    key.append(c.OwnInput().View());
    auto [at, added] = kept.Forms.try_emplace(key);
    // This reference stays good while the callback below adds forms for other cells: an
    // unordered_map may rehash as it grows but does not move its elements. The iterator would not
    // survive that.
    auto& form = at->second;
    if (added) {
        formula::SheetNames names;
        for (int i = 0; i < book.SheetCount(); ++i) names.push_back(book.SheetName(i));
        const std::string input = c.InputAt(col, row);
        form.Col = col, form.Row = row;
        // The parser takes the formula without its "=". The test for empty input matters, since
        // substr(1) of an empty view throws.
        form.Tree = formula::ParseFormula(std::string_view(input).substr(input.empty() ? 0 : 1), sheet, names);
        // RefMoves is read below at the index found in Refs, so the two lists must be equally
        // long.
        form.Usable = form.Tree.Shareable && form.Tree.Refs.size() == form.Tree.RefMoves.size();
        // The callback finds a reference by equality and takes the first match. Two equal
        // references with different moves would both get the first one's, so such a form is given
        // up.
        for (size_t i = 0; form.Usable && i < form.Tree.Refs.size(); ++i)
            for (size_t j = i + 1; j < form.Tree.Refs.size(); ++j)
                if (form.Tree.Refs[i] == form.Tree.Refs[j] && form.Tree.RefMoves[i] != form.Tree.RefMoves[j])
                    form.Usable = false;
    }
    if (!form.Usable) return false;
    // With the tree read at C2 and this cell at C5, dc is 0 and dr is 3: a relative B2 is looked
    // up as B5, while $B$2 stays.
    const int32_t dc = col - form.Col, dr = row - form.Row;
    const formula::Parsed& tree = form.Tree;
    // Cleared by the callback when a reference cannot be moved faithfully. The callback can only
    // hand back a string, so the failure is carried out here and the result is thrown away
    // afterwards.
    bool whole = true;
    const formula::ImpliedFormat f = formula::FormulaImpliedFormat(tree, [&](const formula::Ref& r) {
        size_t i = 0;
        while (i < tree.Refs.size() && !(tree.Refs[i] == r)) ++i;
        // A reference asked for that is not in the tree's list has no known moves, so the caller
        // has to read the cell's own text.
        if (i == tree.Refs.size()) {
            whole = false;
            return std::string();
        }
        const formula::Ref moved = formula::MovedRef(r, tree.RefMoves[i], dc, dr);
        // Moved off the sheet, the cell's own text reads "#REF!" there.
        if (moved.Left < 0 || moved.Top < 0 || moved.Right >= kSheetColumns || moved.Bottom >= kSheetRows) {
            whole = false;
            return std::string();
        }
        // The same kept forms go down the walk, so formulas reached through this one profit from
        // them as well.
        return FirstNumberCode(book, moved, depth, &kept);
    });
    if (!whole) return false;
    // A code taken over from a cell that was read goes before the general format for the formula's
    // kind.
    out = !f.Code.empty() ? f.Code : ImpliedNumberFormat(f.Kind);
    return true;
}

// Works out the format from the formula's references, first through the kept tree when the cell
// shares a form, else by parsing the cell's own text. Both ways ask FirstNumberCode with the same
// depth and are meant to give the same code; the kept one only saves parsing.
std::string ImpliedFormatOf(const Workbook& book, int sheet, int32_t col, int32_t row, int depth,
                            detail::ImpliedFormats::Kept* kept) {
    // Cells at depths 0 to 8 are read and the next one gives no code. This also ends the walk for
    // formulas that read each other in a ring.
    if (depth > kImpliedDepth || sheet < 0 || sheet >= book.SheetCount()) return {};
    const SheetData& s = detail::Sheet(book, sheet);
    const CellData* c = s.Find(col, row);
    if (!c || c->Kind != CellKind::Formula) return {};
    if (kept && c->SharesForm()) {
        std::string out;
        if (KeptImpliedFormat(book, sheet, col, row, *c, depth, *kept, out)) return out;
    }
    formula::SheetNames names;
    // The names go in by sheet index, so that a sheet found by its place in the list is the book's
    // sheet of that index.
    for (int i = 0; i < book.SheetCount(); ++i) names.push_back(book.SheetName(i));
    // The text as it reads at this cell, which for a shared form differs from the text held.
    const std::string input = c->InputAt(col, row);
    const formula::ImpliedFormat f = formula::FormulaImpliedFormat(
        std::string_view(input).substr(input.empty() ? 0 : 1), sheet, names, [&](const formula::Ref& r) {
            return FirstNumberCode(book, r, depth, kept);
        });
    if (!f.Code.empty()) return f.Code;
    return ImpliedNumberFormat(f.Kind);
}

} // namespace

namespace detail {

// Keeps nothing between calls, so each formula on the way is parsed again. For many cells in one
// pass, ImpliedFormats::At reuses the trees.
std::string ImpliedFormatAt(const Workbook& book, int sheet, int32_t col, int32_t row) {
    return ImpliedFormatOf(book, sheet, col, row, 0);
}

ImpliedFormats::ImpliedFormats(const Workbook& book) : Book(book), K(std::make_unique<Kept>()) {}
// Defined here because the unique_ptr needs Kept to be a complete type to delete it, and its
// definition stands in this file.
ImpliedFormats::~ImpliedFormats() = default;

// Only parsed trees are kept: styles and results are read afresh at each call. A tree holds its
// sheets as they were resolved at the first read, so one object suits a pass during which the
// sheets are not renamed or reordered.
std::string ImpliedFormats::At(int sheet, int32_t col, int32_t row) {
    return ImpliedFormatOf(Book, sheet, col, row, 0, K.get());
}

} // namespace detail

CellKind Workbook::GetCellKind(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    return c ? c->Kind : CellKind::Empty;
}

std::string Workbook::GetCellText(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (!c) return {};
    // Every stored cell has a style index, so the reference is taken before the kind is known; an
    // empty code means General.
    const std::string& format = P->Styles[c->Style].NumberFormat;
    switch (c->Kind) {
    case CellKind::Text: return format.empty() ? c->OwnInput().Str() : FormatText(c->OwnInput(), format);
    case CellKind::Number: return format.empty() ? GeneralShownText(c->Value()) : FormatNumber(c->Value(), format);
    // A truth value shows as its word, whatever the number format.
    case CellKind::Boolean: return TruthText(c->Value() != 0);
    case CellKind::Formula:
        if (c->ResultIsNumber && c->ResultType == ResultKind::Number) {
            if (!format.empty()) return FormatNumber(c->Value(), format);
            // Without a format of its own, as what the formula reads implies.
            const std::string implied = detail::ImpliedFormatAt(*P->Self, sheet, col, row);
            if (!implied.empty()) return FormatNumber(c->Value(), implied);
            return GeneralShownText(c->Value());
        }
        // Formulas whose result is not a plain number show their result text, with no number
        // format applied.
        return c->ResultText();
    default: return {};
    }
}

// Differs from GetCellText in one case: a formula with a numeric result and no format of its own
// shows as General, without the walk over the cells it reads.
std::string Workbook::GetCellTextOwnFormat(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (c && c->Kind == CellKind::Formula && c->ResultIsNumber && c->ResultType == ResultKind::Number &&
        P->Styles[c->Style].NumberFormat.empty())
        return GeneralShownText(c->Value());
    return GetCellText(sheet, col, row);
}

std::string Workbook::GetCellInput(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (!c) return {};
    if (c->Kind == CellKind::Boolean) return TruthText(c->Value() != 0);
    // A number comes back through NumberText and not in its format, so what is edited is the value
    // and not its shown form. Formulas are written out for this place, as the text held may belong
    // to another cell of the form.
    return c->Kind == CellKind::Number ? NumberText(c->Value()) : c->InputAt(col, row);
}

int32_t Workbook::GetCellColour(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    double value = 0;
    // Colour comes only from a format applied to a number, so cells with no numeric value end here
    // with -1.
    if (!c || !GetCellNumber(sheet, col, row, value)) return -1;
    // Only the cell's own format counts. A formula that shows in an implied format has no colour
    // here.
    const std::string& format = P->Styles[c->Style].NumberFormat;
    if (format.empty() || c->Kind == CellKind::Boolean ||
        (c->Kind == CellKind::Formula && c->ResultType != ResultKind::Number))
        return -1;
    uint32_t colour = 0;
    FormatNumber(value, format, colour);
    // Zero from FormatNumber stands for no colour. Any other value is cut to its low 24 bits, so a
    // result is either -1 or between 0 and 0xFFFFFF.
    return colour ? int32_t(colour & 0xFFFFFF) : -1;
}

// Truth values count as numbers, 1 or 0, whether typed or the result of a formula flagged as a
// number. On false, value is left as the caller had it.
bool Workbook::GetCellNumber(int sheet, int32_t col, int32_t row, double& value) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (!c || !(c->Kind == CellKind::Number || c->Kind == CellKind::Boolean ||
                (c->Kind == CellKind::Formula && c->ResultIsNumber)))
        return false;
    value = c->Value();
    return true;
}

bool Workbook::GetCellTruth(int sheet, int32_t col, int32_t row, bool& value) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (!c || !(c->Kind == CellKind::Boolean || (c->Kind == CellKind::Formula && c->ResultType == ResultKind::Boolean)))
        return false;
    value = c->Value() != 0;
    return true;
}

void Workbook::SetCellText(int sheet, int32_t col, int32_t row, const std::string& text) {
    if (!OnSheet(col, row)) return;
    UpdateScope u(*P);
    // When the arrays touching the cell cannot be released, nothing is written and the cell stays
    // as it was.
    if (!P->ReleaseArrays(sheet, {col, row, col, row})) return;
    P->PutCellText(sheet, col, row, text);
}

// Sorts typed text into a kind, in this order: empty, formula, number, text. A lone "=" is too
// short for a formula and goes on to the later tests. The place is not checked and arrays are not
// released here; SetCellText does both first.
void Workbook::Impl::PutCellText(int sheet, int32_t col, int32_t row, const std::string& text) {
    const SheetData& s = S(sheet);
    const CellData* cur = s.Find(col, row);
    CellData d;
    // The new cell starts blank and takes over only the style, so typing over a cell keeps its
    // look.
    d.Style = cur ? cur->Style : 0;
    double v = 0;
    if (text.empty()) {
        d.Kind = CellKind::Empty;
    } else if (text.size() > 1 && text[0] == '=') {
        d.Kind = CellKind::Formula;
        // Capitals come before the comparison below, so retyping the formula already there writes
        // nothing. The old text is taken through InputAt, since a shared form may hold it as seen
        // from another cell.
        d.SetInput("=" + formula::FormulaInCapitals(std::string_view(text).substr(1)));
        // Keep the last result until the engine has computed the new one.
        if (cur && cur->Kind == CellKind::Formula && cur->InputAt(col, row) == d.OwnInput().View()) return;
    } else if (ParseNumberText(text, v)) {
        d.Kind = CellKind::Number;
        d.SetValue(v);
    } else {
        d.Kind = CellKind::Text;
        d.SetInput(text);
    }
    WriteCell(sheet, col, row, d, true);
}

void Workbook::SetCellNumber(int sheet, int32_t col, int32_t row, double value) {
    // Infinities and NaN are refused before the update starts, so they never get into a cell
    // through here.
    if (!OnSheet(col, row) || !std::isfinite(value)) return;
    UpdateScope u(*P);
    if (!P->ReleaseArrays(sheet, {col, row, col, row})) return;
    const CellData* cur = P->S(sheet).Find(col, row);
    CellData d;
    d.Style = cur ? cur->Style : 0;
    d.Kind = CellKind::Number;
    d.SetValue(value);
    P->WriteCell(sheet, col, row, d, true);
}

void Workbook::SetCellTruth(int sheet, int32_t col, int32_t row, bool value) {
    if (!OnSheet(col, row)) return;
    UpdateScope u(*P);
    const CellData* cur = P->S(sheet).Find(col, row);
    CellData d;
    d.Style = cur ? cur->Style : 0;
    d.Kind = CellKind::Boolean;
    // Held as 1 or 0; the readers above take any value other than 0 as true.
    d.SetValue(value ? 1 : 0);
    P->WriteCell(sheet, col, row, d, true);
}

void Workbook::ClearCells(int sheet, const CellRange& range) {
    UpdateScope u(*P);
    if (!P->ReleaseArrays(sheet, range)) return;
    SheetData& s = P->S(sheet);
    // The places are gathered first and written afterwards, because writing cells could change the
    // rows while the loop is walking them.
    std::vector<std::pair<int32_t, int32_t>> cells;
    // Starts at the first stored row in the range, so clearing whole columns costs by the rows
    // stored and not by the height of the sheet.
    for (auto it = s.Rows.lower_bound(std::max(0, range.Top)); it != s.Rows.end() && it->first <= range.Bottom; ++it)
        for (const auto& c : it->second)
            if (c.first >= range.Left && c.first <= range.Right && c.second.Kind != CellKind::Empty)
                cells.emplace_back(c.first, it->first);
    for (auto [c, r] : cells) {
        CellData d;
        // Clearing takes the contents and leaves the style. Cells already empty were not gathered,
        // so they are not written again.
        d.Style = s.Find(c, r)->Style;
        P->WriteCell(sheet, c, r, d, true);
    }
}

int32_t Workbook::LastRow(int sheet) const {
    const SheetData* s = P->CS(sheet);
    if (!s || s->Rows.empty()) return -1;
    // Rows are held in order of their number, so the last entry is the lowest row. Any stored row
    // counts, even one whose cells have a style and no contents.
    return s->Rows.rbegin()->first;
}

int32_t Workbook::LastColumn(int sheet) const {
    const SheetData* s = P->CS(sheet);
    int32_t last = -1;
    if (!s) return last;
    // Relies on each row holding its cells in column order, so its last cell is its rightmost.
    // Gives -1 for a sheet without cells.
    for (const auto& [r, cells] : s->Rows)
        if (!cells.empty()) last = std::max(last, cells.back().first);
    return last;
}

// Moves the place to where the data ends in one direction, changing col or row and leaving the
// other. With rows 0 to 4 and row 8 filled, going down from 0 stops at 4, from 4 at 8, and from 8
// at the last row of the sheet. When dr is not 0, dc is ignored.
void Workbook::DataEdge(int sheet, int32_t& col, int32_t& row, int dc, int dr) const {
    const bool down = dr != 0;
    const int step = down ? (dr > 0 ? 1 : -1) : (dc > 0 ? 1 : -1);
    int32_t& v = down ? row : col;
    const int32_t last = (down ? kSheetRows : kSheetColumns) - 1;
    // Already at the edge, the place stays, which also keeps the look at v + step on the sheet.
    if ((step > 0 && v >= last) || (step < 0 && v <= 0)) return;
    const SheetData* s = P->CS(sheet);
    const auto filled = [&](int32_t at) {
        const CellData* d = s ? (down ? s->Find(col, at) : s->Find(at, row)) : nullptr;
        return d && d->Kind != CellKind::Empty;
    };
    if (filled(v) && filled(v + step)) {
        // Along the block: each step is one stored cell.
        v += step;
        while (v + step >= 0 && v + step <= last && filled(v + step)) v += step;
        return;
    }
    // Over the gap to the next filled cell, looking at stored cells only.
    const int32_t from = v + step;
    // The edge is the answer unless a filled cell is found on the way, so the returns below need
    // not set it.
    v = step > 0 ? last : 0;
    if (!s) return;
    if (down) {
        if (step > 0) {
            for (auto it = s->Rows.lower_bound(from); it != s->Rows.end(); ++it)
                if (filled(it->first)) return void(v = it->first);
        } else {
            // A reverse iterator made from upper_bound stands on the entry before it, the last row
            // not beyond from. With rows 2, 5 and 9 stored and from at 7, the walk sees 5 and then
            // 2.
            for (auto it = std::make_reverse_iterator(s->Rows.upper_bound(from)); it != s->Rows.rend(); ++it)
                if (filled(it->first)) return void(v = it->first);
        }
        return;
    }
    // Sideways only one row matters, and without it stored the edge set above stands.
    const auto found = s->Rows.find(row);
    if (found == s->Rows.end()) return;
    const RowCells& cells = found->second;
    if (step > 0) {
        for (const auto& [c, d] : cells)
            if (c >= from && d.Kind != CellKind::Empty) return void(v = c);
    } else {
        for (auto it = cells.rbegin(); it != cells.rend(); ++it)
            if (it->first <= from && it->second.Kind != CellKind::Empty) return void(v = it->first);
    }
}

CellStyle Workbook::GetCellStyle(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    return c ? P->Styles[c->Style] : CellStyle{};
}

// Visits each place of the range cut to the sheet, stored or not, since empty cells take styles
// too. The cost therefore goes by the area, unlike in ClearCells.
void Workbook::ModifyStyle(int sheet, const CellRange& range, const std::function<void(CellStyle&)>& change) {
    UpdateScope u(*P);
    SheetData& s = P->S(sheet);
    for (int32_t r = std::max(0, range.Top); r <= std::min(range.Bottom, kSheetRows - 1); ++r)
        for (int32_t c = std::max(0, range.Left); c <= std::min(range.Right, kSheetColumns - 1); ++c) {
            const CellData* cur = s.Find(c, r);
            // The whole cell is copied so that its contents and last result go back unchanged with
            // the new style.
            CellData d = cur ? *cur : CellData{};
            // A copy, because cells refer to styles by index and may share one; changing it in
            // place would restyle them all. StyleId then gives the index for the changed style.
            CellStyle st = P->Styles[d.Style];
            change(st);
            d.Style = P->StyleId(st);
            P->WriteCell(sheet, c, r, d, false);
        }
}

void Workbook::SetCellStyle(int sheet, int32_t col, int32_t row, const CellStyle& style) {
    ModifyStyle(sheet, {col, row, col, row}, [&](CellStyle& s) { s = style; });
}

bool Workbook::Merge(int sheet, const CellRange& range) {
    // The checks come before any update is opened: the range must be in order, on the sheet and
    // larger than one cell.
    SheetData& s = P->S(sheet);
    if (range.Left < 0 || range.Top < 0 || range.Right < range.Left || range.Bottom < range.Top ||
        range.Right >= kSheetColumns || range.Bottom >= kSheetRows ||
        (range.Left == range.Right && range.Top == range.Bottom))
        return false;
    // Two ranges are apart when one ends before the other begins, across or down. A1:B2 and B2:C3
    // share B2 and are refused; A1:B2 and C1:D2 may stand side by side.
    for (const auto& m : s.Merges)
        if (!(m.Right < range.Left || m.Left > range.Right || m.Bottom < range.Top || m.Top > range.Bottom))
            return false;
    UpdateScope u(*P);
    P->BeginSheetChange(sheet).Merges.push_back(range);
    P->EndSheetChange({WorkbookChange::FormatChanged, sheet, range}, {WorkbookChange::FormatChanged, sheet, range},
                      false);
    return true;
}

// Removes whole merges that the range touches, even in part: splitting at A1 alone undoes a merge
// of A1:C3. Returns false, with no change made, when it touches none.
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
    // Merge refuses overlaps, so the first match will do. The caller's merge is left alone when
    // there is none.
    for (const auto& m : s->Merges)
        if (m.Contains(col, row)) {
            merge = m;
            return true;
        }
    return false;
}

} // namespace platform::sheet
