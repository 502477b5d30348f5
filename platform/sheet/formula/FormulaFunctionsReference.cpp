// References: the cells one names (OFFSET, INDIRECT), where they are and
// how many (ROW, COLUMN, ROWS, COLUMNS, AREAS, SHEET, SHEETS), a cell's
// address written out (ADDRESS), its formula's text (FORMULATEXT),
// HYPERLINK, and GETPIVOTDATA.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/core/Letters.h"
#include "platform/sheet/WorkbookTypes.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <iterator>
#include <memory>

namespace platform::sheet::formula::fn {

namespace freference {

// A sheet's name as a formula writes it: quoted ('' for a quote) unless it
// reads as a plain name that is no cell (as the book writes names in its
// formulas).
std::string SheetInFormula(const std::string& name) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (const char c : name)
        plain = plain && (letter(c) || (c >= '0' && c <= '9') || c == '_' || static_cast<unsigned char>(c) >= 0x80);
    size_t letters = 0;
    while (letters < name.size() && letter(name[letters])) ++letters;
    // A cell's column has at most three letters ("Sheet1" is no cell).
    const bool looksLikeCell = letters > 0 && letters <= 3 && letters < name.size() &&
                               name.find_first_not_of("0123456789", letters) == std::string::npos;
    if (plain && !looksLikeCell) return name;
    std::string out = "'";
    for (const char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string ColumnLetters(int64_t col) {
    std::string s;
    for (++col; col > 0; col = (col - 1) / 26) s.insert(s.begin(), char('A' + (col - 1) % 26));
    return s;
}

// Argument i, a reference: its error passes, any other value is "#VALUE!".
bool RefArg(Args& args, size_t i, Ref& out, Value& failed) {
    const Value v = args.Get(i);
    if (v.IsRef()) {
        out = v.R;
        return true;
    }
    failed = v.IsError() ? v : Value::Fail(Error::Value);
    return false;
}

// ROW (row true) and COLUMN: where a reference starts. A range answers
// each of its rows, a column of numbers (or its columns, a row of them), as
// a spreadsheet does for "every other row" and "the rows that match".
Value Position(Context& cx, Args& args, bool row) {
    if (args.Count() == 0) return Value::Number(double((row ? cx.Row() : cx.Col()) + 1));
    const Value a = args.Get(0);
    if (a.IsError()) return a;
    if (!a.IsRef()) return Value::Fail(Error::Value);
    const int32_t first = row ? a.R.Top : a.R.Left;
    const int64_t n = row ? a.R.Height() : a.R.Width();
    // The numbers of every row (column) of the range, wherever the call
    // stands (SUM(ROW(1:10)) is 55); a cell shows the first. Outside an
    // array a whole column (ROW(A:A)) gives its first alone.
    if (n <= 1 || (!args.ForElements() && n >= kMaxArrayCells)) return Value::Number(double(first) + 1);
    if (n > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(n)))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = row ? 1 : int32_t(n);
    out->Rows = row ? int32_t(n) : 1;
    out->Cells.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) out->Cells.push_back(Value::Number(double(first + i) + 1));
    return Value::Of(std::move(out));
}

Value Extent(Args& args, bool rows) {
    const Value a = args.Get(0);
    if (a.IsError()) return a;
    if (a.IsRef()) return Value::Number(double(rows ? a.R.Height() : a.R.Width()));
    if (a.IsArray() && a.Arr) return Value::Number(double(rows ? a.Arr->Rows : a.Arr->Cols));
    return Value::Number(1);
}

// ADDRESS: row and column (from 1) as a reference's text, absolute in both
// (1), the row only (2), the column only (3) or neither (4); in A1 form or
// else R1C1; after the sheet named by the fifth (none where it is "").
Value Address(Context& cx, const Argv& a) {
    const int kind = int(a.Num(2));
    const bool absRow = kind == 1 || kind == 2, absCol = kind == 1 || kind == 3;
    const auto r = int64_t(a.Num(0)), c = int64_t(a.Num(1));
    // An empty sheet name names no sheet: the text stays a reference INDIRECT
    // reads.
    std::string out = a.Given(4) && !a.Text(4).empty() ? SheetInFormula(a.Text(4)) + "!" : std::string();
    if (a.Bool(3)) {
        out += (absCol ? "$" : "") + ColumnLetters(c - 1) + (absRow ? "$" : "") + std::to_string(r);
    } else {
        out += absRow ? "R" + std::to_string(r) : "R[" + std::to_string(r) + "]";
        out += absCol ? "C" + std::to_string(c) : "C[" + std::to_string(c) + "]";
    }
    const size_t letters = LetterCount(out);
    return TextResult(cx, std::move(out), letters);
}

// INDIRECT: the cells a text names ("B2", "'Ōtaki Data'!A1:B3"; R1C1 when
// the second argument is FALSE), read as any reference is, or a defined
// name's cells ("Budget", "Costs!Rate"); a text that names none, or a
// sheet the book has not, is "#REF!".
Value Indirect(Context& cx, const Argv& a) {
    const std::string& text = a.Text(0);
    RefToken t;
    if (!ReadReferenceText(text, a.Bool(1), cx.Col(), cx.Row(), t)) {
        Ref named;
        if (cx.NamedCells(text, named)) return Value::Reference(named);
        return Value::Fail(Error::Ref);
    }
    int sheet = cx.Sheet();
    if (t.HasSheet && (sheet = cx.SheetNamed(t.SheetName)) < 0) return Value::Fail(Error::Ref);
    return Value::Reference(Ref{sheet, std::min(t.Col1, t.Col2), std::min(t.Row1, t.Row2), std::max(t.Col1, t.Col2),
                                std::max(t.Row1, t.Row2)});
}

// A row computed again in every calculation.
constexpr FunctionInfo Recomputed(FunctionInfo f) {
    f.Volatile = true;
    return f;
}

} // namespace freference

// AREAS: how many areas the reference has; "(A1:B2,D4)" gives each its own
// argument.
Value FnAreas(Context&, Args& args) {
    for (size_t i = 0; i < args.Count(); ++i) {
        Ref r;
        Value failed;
        if (!freference::RefArg(args, i, r, failed)) return failed;
    }
    return Value::Number(double(args.Count()));
}

// HYPERLINK: what the cell shows, the friendly name or else the link (the
// link itself is followed only from the cell).
Value FnHyperlink(Context& cx, Args& args) {
    const Value link = ScalarArg(cx, args, 0);
    if (link.IsError()) return link;
    if (args.Count() > 1 && !args.IsEmpty(1)) return ScalarArg(cx, args, 1);
    return link;
}

// SHEET: the number of the formula's sheet, of a reference's, or of the
// sheet a text names ("#N/A" for none).
Value FnSheetOf(Context& cx, Args& args) {
    if (args.Count() == 0 || args.IsEmpty(0)) return Value::Number(cx.Sheet() + 1);
    const Value v = args.Get(0);
    if (v.IsRef()) return Value::Number(v.R.Sheet + 1);
    const Value s = ToScalar(cx, v);
    if (s.IsError()) return s;
    if (!s.IsText()) return Value::Fail(Error::NA);
    const int at = cx.SheetNamed(std::string_view(s.Text));
    return at < 0 ? Value::Fail(Error::NA) : Value::Number(at + 1);
}

// SHEETS: the sheets of the book, or those a reference spans (one).
Value FnSheets(Context& cx, Args& args) {
    if (args.Count() == 0 || args.IsEmpty(0)) return Value::Number(cx.SheetCount());
    Ref r;
    Value failed;
    if (!freference::RefArg(args, 0, r, failed)) return failed;
    return Value::Number(1);
}

// FORMULATEXT: the formula of the reference's top left cell as it is
// shown; "#N/A" for a cell without one.
Value FnFormulaText(Context& cx, Args& args) {
    Ref r;
    Value failed;
    if (!freference::RefArg(args, 0, r, failed)) return failed;
    std::string text;
    if (!cx.CellFormula(r.Sheet, r.Left, r.Top, text)) return Value::Fail(Error::NA);
    const size_t letters = LetterCount(text);
    return TextResult(cx, std::move(text), letters);
}

// OFFSET: the cells so many rows and columns on from a reference, as tall
// and wide as asked (else as the reference); a place off the sheet, or a
// height or width below 1, is "#REF!".
namespace freference {

// The range OFFSET names: `base` moved by rows and columns, of the height
// and width given (NaN: the base's own); "#REF!" off the sheet.
Value Moved(const Ref& b, double rows, double cols, double height, double width) {
    if (std::isnan(height)) height = double(b.Height());
    if (std::isnan(width)) width = double(b.Width());
    const double top = b.Top + rows, left = b.Left + cols;
    const double bottom = top + height - 1, right = left + width - 1;
    if (height < 1 || width < 1 || top < 0 || left < 0 || bottom >= platform::sheet::kSheetRows ||
        right >= platform::sheet::kSheetColumns)
        return Value::Fail(Error::Ref);
    return Value::Reference(Ref{b.Sheet, int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)});
}

// An argument of OFFSET read as a whole number (2.9999999999999996 is 3);
// false with `fail` the error to answer.
bool WholeOf(const Value& v, double& out, Value& fail) {
    Error e{};
    if (!ToNumber(v, out, e)) return fail = Value::Fail(e), false;
    out = std::trunc(Approx15(out));
    return true;
}

} // namespace freference

// OFFSET: where the call is evaluated for its elements, arrays of moves or
// sizes give an array of ranges, one an element (SUBTOTAL walks each).
Value FnOffset(Context& cx, Args& args) {
    const Value base = args.Get(0);
    if (base.IsError()) return base;
    if (!base.IsRef()) return Value::Fail(Error::Value);
    const Ref b = base.R;
    // Rows, columns, height and width as given; an empty or left-out size
    // keeps the reference's own (NaN).
    Value given[4];
    bool own[4] = {false, false, true, true};
    int32_t cols = 0, rowsOut = 0;
    for (size_t i = 1; i < 5; ++i) {
        Value& v = given[i - 1];
        if (i >= 3 && (args.Count() <= i || args.IsEmpty(i))) continue;
        own[i - 1] = false;
        v = args.Get(i);
        if (args.ForElements() && v.IsRef() && !v.R.IsCell()) {
            Value cells, fail;
            if (!fcommon::RangeArray(cx, v.R, cells, fail)) return fail;
            v = std::move(cells);
        }
        if (args.ForElements() && v.IsArray() && v.Arr && !v.Arr->Cells.empty()) {
            cols = std::max(cols, v.Arr->Cols);
            rowsOut = std::max(rowsOut, v.Arr->Rows);
        } else {
            v = ToScalar(cx, v);
        }
    }
    const auto one = [&](int32_t c, int32_t r) {
        double n[4] = {0, 0, std::nan(""), std::nan("")};
        Value fail;
        for (size_t i = 0; i < 4; ++i)
            if (!own[i] && !freference::WholeOf(fcommon::ElementAt(given[i], c, r), n[i], fail)) return fail;
        return freference::Moved(b, n[0], n[1], n[2], n[3]);
    };
    if (cols == 0) return one(0, 0);
    const int64_t cells = int64_t(cols) * rowsOut;
    if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = cols, out->Rows = rowsOut;
    out->Cells.reserve(size_t(cells));
    for (int32_t r = 0; r < rowsOut; ++r)
        for (int32_t c = 0; c < cols; ++c) out->Cells.push_back(one(c, r));
    return Value::Of(std::move(out));
}

Value FnRow(Context& cx, Args& args) { return freference::Position(cx, args, true); }
Value FnColumn(Context& cx, Args& args) { return freference::Position(cx, args, false); }
Value FnRows(Context&, Args& args) { return freference::Extent(args, true); }
Value FnColumns(Context&, Args& args) { return freference::Extent(args, false); }

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kReferenceRows[] = {
    // A book holds no pivot tables: every call names none ("#REF!", as
    // Excel answers where the table is missing).
    RawRow("GETPIVOTDATA", 2, 254, [](Context&, Args&) { return Value::Fail(Error::Ref); }),
    // An empty kind, form or sheet counts as left out.
    Row("ADDRESS", 2, freference::Address,
        {arg::Int().Between(1, kSheetRows, Error::Value), arg::Int().Between(1, kSheetColumns, Error::Value),
         arg::Int(1).EmptyLeftOut().Between(1, 4, Error::Value), arg::Bool(true).EmptyLeftOut(),
         arg::Text().EmptyLeftOut()}),
    RawRow("AREAS", 1, 255, FnAreas),
    RawRow("COLUMN", 0, 1, FnColumn),
    RawRow("COLUMNS", 1, 1, FnColumns),
    RawRow("FORMULATEXT", 1, 1, FnFormulaText),
    RawRow("HYPERLINK", 1, 2, FnHyperlink),
    RefAnswers(freference::Recomputed(Row("INDIRECT", 1, freference::Indirect, {arg::Text(), arg::Bool(true)}))),
    RefAnswers(RawRow("OFFSET", 3, 5, FnOffset, true)),
    RawRow("ROW", 0, 1, FnRow),
    RawRow("ROWS", 1, 1, FnRows),
    RawRow("SHEET", 0, 1, FnSheetOf),
    RawRow("SHEETS", 0, 1, FnSheets),
};

} // namespace

FunctionRows ReferenceRows() { return {kReferenceRows, std::size(kReferenceRows)}; }

} // namespace platform::sheet::formula::fn
