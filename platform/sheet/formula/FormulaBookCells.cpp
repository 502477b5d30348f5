#include "platform/sheet/formula/FormulaBookCells.h"

#include <algorithm>
#include <bit>
#include <ctime>

namespace platform::sheet::formula {

namespace {

// A cell's value as a formula reads it, written into `v` (reused across a
// range's cells: a range costs no allocation per number).
void LoadValue(const CellData& d, Value& v, CellTexts& texts) {
    if (!v.Text.empty()) v.Text.clear();
    switch (d.Kind) {
    case CellKind::Number: v.K = Value::Kind::Number, v.Num = d.Value(); return;
    case CellKind::Boolean: v.K = Value::Kind::Boolean, v.Num = d.Value() != 0 ? 1 : 0; return;
    case CellKind::Text:
        v.K = Value::Kind::Text;
        texts.Load(d.OwnInput(), v.Text);
        return;
    case CellKind::Formula:
        switch (d.ResultType) {
        case ResultKind::Number: v.K = Value::Kind::Number, v.Num = d.Value(); return;
        case ResultKind::Boolean: v.K = Value::Kind::Boolean, v.Num = d.Value() != 0 ? 1 : 0; return;
        case ResultKind::Text: v.K = Value::Kind::Text, texts.Load(d.Result(), v.Text); return;
        case ResultKind::Error:
            v.K = Value::Kind::Error;
            v.Err = Error::Value;
            ParseErrorText(d.Result(), v.Err);
            return;
        }
        break;
    default: break;
    }
    v.K = Value::Kind::Blank;
}

} // namespace

SheetNames BookCells::Names() const {
    SheetNames n;
    for (const auto& s : Book) n.push_back(s->Name);
    return n;
}

void BookCells::ReadClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    NowSerial = 25569.0 + double(timegm(&local)) / 86400.0;
}

void BookCells::IndexRows(size_t formulas) {
    RowsBy.resize(Book.size());
    for (size_t s = 0; s < Book.size(); ++s) {
        auto& rows = Book[s]->Rows;
        if (!RowsBy[s].empty()) continue;
        // A sheet the formulas left could not repay, or one of a few
        // rows spread far apart, keeps its tree.
        if (rows.size() < 1024 || formulas < rows.size() / 8) continue;
        const size_t span = size_t(rows.rbegin()->first) + 1;
        if (span > 16 * rows.size()) continue;
        auto& by = RowsBy[s];
        by.assign(span, nullptr);
        for (auto& [r, cells] : rows) by[size_t(r)] = &cells;
        Work_ += rows.size();
    }
}

bool BookCells::Store(const FormulaStore::Formula& f, const Value& v) {
    CellData* d = CellAt(f.Sheet, f.Col, f.Row);
    if (!d) return false;
    ResultKind kind = ResultKind::Number;
    // A number or truth value shows from the cell's number; only texts
    // and errors are kept as text.
    std::string_view text;
    double num = 0;
    switch (v.K) {
    case Value::Kind::Number: num = v.Num; break;
    case Value::Kind::Boolean:
        kind = ResultKind::Boolean;
        num = v.Num != 0 ? 1 : 0;
        break;
    case Value::Kind::Text:
        kind = ResultKind::Text;
        text = v.Text;
        break;
    case Value::Kind::Error:
        kind = ResultKind::Error;
        text = ErrorText(v.Err);
        break;
    default:
        kind = ResultKind::Error;
        text = ErrorText(Error::Value);
        break;
    }
    const bool isNumber = kind == ResultKind::Number || kind == ResultKind::Boolean;
    // Bits, not values: 0 and -0 may show differently.
    const bool changed = d->ResultType != kind || d->ResultIsNumber != isNumber ||
                         (isNumber ? std::bit_cast<uint64_t>(d->Value()) != std::bit_cast<uint64_t>(num)
                                   : d->Result() != text);
    if (changed) Ranges.CellChanged(f.Sheet, f.Col, f.Row);
    d->StoredResult = false;
    if (!isNumber && changed) {
        Texts.Forget(d->Result());
        d->SetResult(text);
    } else if (isNumber && !d->Result().empty()) {
        Texts.Forget(d->Result());
    }
    d->ResultType = kind;
    d->ResultIsNumber = isNumber;
    // A text result holds no number (its Value reads 0).
    if (isNumber) d->SetValue(num);
    return changed;
}

Value BookContext::CellValue(int sheet, int32_t col, int32_t row) {
    if (!Charge(1)) return Value::Fail(Error::Calc);
    if (sheet < 0 || sheet >= int(E.Book.size())) return Value::Fail(Error::Ref);
    const CellData* d = E.CellAt(sheet, col, row);
    if (d && Trial && Waits(*d, sheet, col, row)) return Value::Fail(Error::Circular);
    Value v;
    if (d) LoadValue(*d, v, Texts);
    // A text costs its length.
    if (v.IsText() && !Charge(TextUnits(v.Text.size()))) return Value::Fail(Error::Calc);
    return v;
}

void BookContext::ForEachStored(const Ref& r,
                                const std::function<bool(int32_t col, int32_t row, const Value& v)>& visit) {
    if (r.Sheet < 0 || r.Sheet >= int(E.Book.size())) return;
    // A walk over a range holding the formula's own cell reads it: a loop
    // of one, found without walking the cells before it (a column of
    // COUNTIF(A:XFD,A2) on its own sheet walked the sheet once each).
    if (Trial && Self >= 0 && r.Sheet == S && C >= r.Left && C <= r.Right && R >= r.Top && R <= r.Bottom) {
        if (WaitsOn < 0) WaitsOn = Self, ReadsSelf = true;
        return;
    }
    const SheetData& s = *E.Book[size_t(r.Sheet)];
    if (s.Rows.empty()) return;
    const int32_t last = std::min<int32_t>(r.Bottom, s.Rows.rbegin()->first);
    Value v;
    // A cell visited costs a few nanoseconds, a row that holds cells its
    // search too: a unit for each handful of them.
    uint32_t visits = 0;
    const auto step = [&] { return (++visits & 3) != 0 || Charge(1); };
    const auto row = [&](int32_t y, const RowCells& cells) {
        if (!step()) return false;
        auto it = std::lower_bound(cells.begin(), cells.end(), r.Left,
                                   [](const auto& p, int32_t c) { return p.first < c; });
        for (; it != cells.end() && it->first <= r.Right; ++it) {
            if (!step()) return false;
            if (Trial && Waits(it->second, r.Sheet, it->first, y)) return false;
            LoadValue(it->second, v, Texts);
            if (v.IsBlank()) continue;
            if (v.IsText() && !Charge(TextUnits(v.Text.size()))) return false;
            if (!visit(it->first, y, v)) return false;
        }
        return true;
    };
    // Empty rows passed on the way in a short range cost a little too.
    if (last >= r.Top && last - r.Top < 4096 && !Charge(uint64_t(last - r.Top) / 64)) return;
    for (auto it = s.Rows.lower_bound(r.Top); it != s.Rows.end() && it->first <= last; ++it)
        if (!row(it->first, it->second)) return;
}

bool BookContext::Charge(uint64_t units) {
    if (units > Left) {
        Left = 0;
        Out = true;
        return false;
    }
    Left -= units;
    return true;
}

RangeCache* BookContext::Ranges() {
    if (Aside && !E.Ranges.IsFrozen()) {
        // Not from another thread while the caches may change: the formula
        // is given up here and computed on the calculation's own thread.
        AskedRanges = true;
        Out = true;
        Left = 0;
        return nullptr;
    }
    return Trial ? nullptr : &E.Ranges;
}

RangeCache* BookContext::RangesOver(const Ref& r) {
    if (Trial && !Aside && HoldsLeft && !(*HoldsLeft)(r)) return &E.Ranges;
    return Ranges();
}

bool BookContext::HoldsSubtotal(int sheet, int32_t col, int32_t row) {
    if (E.Formulas.SubtotalFormulas() == 0) return false;
    const uint32_t id = E.Formulas.FormulaAt(FormulaCellKey(sheet, col, row));
    return id != FormulaCells::kNone && E.Formulas[id].Subtotal;
}

bool BookContext::Waits(const CellData& d, int sheet, int32_t col, int32_t row) {
    if (d.Kind != CellKind::Formula) return false;
    const uint32_t id = E.Formulas.FormulaAt(FormulaCellKey(sheet, col, row));
    if (id == FormulaCells::kNone || id >= Places->size()) return false;
    const int32_t at = (*Places)[id];
    if (at < 0 || (*Done)[size_t(at)]) return false;
    // Its own value read before any other not yet computed: a loop
    // of one, whatever the others turn out to be.
    if (WaitsOn < 0) WaitsOn = at, ReadsSelf = at == Self;
    return true;
}

} // namespace platform::sheet::formula
