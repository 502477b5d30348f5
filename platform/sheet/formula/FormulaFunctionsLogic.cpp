// Truth values: IF, AND, OR, XOR, NOT, TRUE and FALSE; IFERROR and IFNA;
// the IS functions that tell a value's kind, and NA.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <memory>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace flogic {

// AND, OR and XOR: truth values and numbers of ranges and arrays (texts
// and blanks there skipped), arguments given directly converted; nothing
// to judge is "#VALUE!". XOR holds when an odd number of them hold.
enum class Joined { All, Any, Odd };
Value Junction(Context& cx, Args& args, Joined how) {
    bool any = false, result = how == Joined::All;
    for (size_t i = 0; i < args.Count(); ++i) {
        Value failed;
        const bool complete = ForEachValue(cx, args.Get(i), [&](const Value& v, bool fromRange) {
            if (v.IsError()) {
                failed = v;
                return false;
            }
            bool b = false;
            if (fromRange) {
                if (!v.IsNumber() && !v.IsBoolean()) return true;
                b = v.Num != 0;
            } else {
                Error e{};
                if (!ToBoolean(v, b, e)) {
                    failed = Value::Fail(e);
                    return false;
                }
            }
            any = true;
            result = how == Joined::All ? (result && b) : how == Joined::Any ? (result || b) : (result != b);
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
    }
    if (!any) return Value::Fail(Error::Value);
    return Value::Boolean(result);
}

// IFERROR and IFNA: the first argument unless it is such an error; then
// (and only then) the second. An array has its errors replaced one by one.
Value Otherwise(Context& cx, Args& args, bool onlyNa) {
    auto caught = [&](const Value& v) { return v.IsError() && (!onlyNa || v.Err == Error::NA); };
    Value v = args.Get(0);
    // Where the call is evaluated for its elements a range is its cells,
    // each caught or kept.
    const auto cellsOf = [&](Value& x) {
        if (!x.IsRef() || x.R.IsCell() || !args.ForElements()) return true;
        Value cells, fail;
        if (!fcommon::RangeArray(cx, x.R, cells, fail)) return x = fail, false;
        x = std::move(cells);
        return true;
    };
    if (!cellsOf(v)) return v;
    if (v.IsArray() && v.Arr) {
        bool anyCaught = false;
        for (const Value& c : v.Arr->Cells) anyCaught = anyCaught || caught(c);
        if (!anyCaught) return v;
        Value alt = args.IsEmpty(1) ? Value::Number(0) : args.Get(1);
        if (!cellsOf(alt)) return alt;
        if (!alt.IsArray()) alt = ToScalar(cx, alt);
        // An array of alternatives answers element by element.
        auto out = std::make_shared<Array>(*v.Arr);
        for (int32_t r = 0; r < out->Rows; ++r)
            for (int32_t c = 0; c < out->Cols; ++c) {
                Value& cell = out->Cells[size_t(r) * size_t(out->Cols) + size_t(c)];
                if (!caught(cell)) continue;
                cell = fcommon::ElementAt(alt, c, r);
                if (cell.IsBlank()) cell = Value::Number(0);
            }
        return Value::Of(std::move(out));
    }
    if (v.IsRef()) v = ToScalar(cx, v);
    if (!caught(v)) return v;
    return args.IsEmpty(1) ? Value::Number(0) : args.Get(1);
}

// IF: only the branch taken is evaluated; a missing third argument is
// FALSE, an empty one 0.
Value If(Context& cx, Args& args) {
    bool cond = false;
    Value failed;
    if (!BooleanArg(cx, args, 0, false, cond, failed)) return failed;
    if (cond) return args.IsEmpty(1) ? Value::Number(0) : args.Get(1);
    if (args.Count() < 3) return Value::Boolean(false);
    return args.IsEmpty(2) ? Value::Number(0) : args.Get(2);
}

// An IS function's row: the test of one value of any kind, errors included.
constexpr Param kIsParam = arg::Any();

} // namespace flogic

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kLogicRows[] = {
    RawRow("AND", 1, 255, [](Context& cx, Args& args) { return flogic::Junction(cx, args, flogic::Joined::All); }),
    RawRow("FALSE", 0, 0, [](Context&, Args&) { return Value::Boolean(false); }),
    RawRow("IF", 2, 3, flogic::If),
    // The second only where the first is such an error.
    RawRow("IFERROR", 2, 2, [](Context& cx, Args& args) { return flogic::Otherwise(cx, args, false); }),
    RawRow("IFNA", 2, 2, [](Context& cx, Args& args) { return flogic::Otherwise(cx, args, true); }),
    Row("ISBLANK", 1, [](Context&, const Argv& a) { return Value::Boolean(a.Val(0).IsBlank()); }, {flogic::kIsParam}),
    Row("ISERR", 1, [](Context&, const Argv& a) { return Value::Boolean(a.Val(0).IsError() && a.Val(0).Err != Error::NA); }, {flogic::kIsParam}),
    Row("ISERROR", 1, [](Context&, const Argv& a) { return Value::Boolean(a.Val(0).IsError()); }, {flogic::kIsParam}),
    Row("ISLOGICAL", 1, [](Context&, const Argv& a) { return Value::Boolean(a.Val(0).IsBoolean()); }, {flogic::kIsParam}),
    Row("ISNA", 1, [](Context&, const Argv& a) { return Value::Boolean(a.Val(0).IsError() && a.Val(0).Err == Error::NA); }, {flogic::kIsParam}),
    Row("ISNONTEXT", 1, [](Context&, const Argv& a) { return Value::Boolean(!a.Val(0).IsText()); }, {flogic::kIsParam}),
    Row("ISNUMBER", 1, [](Context&, const Argv& a) { return Value::Boolean(a.Val(0).IsNumber()); }, {flogic::kIsParam}),
    Row("ISTEXT", 1, [](Context&, const Argv& a) { return Value::Boolean(a.Val(0).IsText()); }, {flogic::kIsParam}),
    RawRow("NA", 0, 0, [](Context&, Args&) { return Value::Fail(Error::NA); }),
    Row("NOT", 1, [](Context&, const Argv& a) { return Value::Boolean(!a.Bool(0)); }, {arg::Bool()}),
    RawRow("OR", 1, 255, [](Context& cx, Args& args) { return flogic::Junction(cx, args, flogic::Joined::Any); }),
    RawRow("TRUE", 0, 0, [](Context&, Args&) { return Value::Boolean(true); }),
    RawRow("XOR", 1, 255, [](Context& cx, Args& args) { return flogic::Junction(cx, args, flogic::Joined::Odd); }),
};

} // namespace

FunctionRows LogicRows() { return {kLogicRows, std::size(kLogicRows)}; }

} // namespace platform::sheet::formula::fn
