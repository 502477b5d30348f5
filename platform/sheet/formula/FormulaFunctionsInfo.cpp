// What a value is: TYPE, ERROR.TYPE, N, T, ISEVEN, ISODD, ISREF and
// ISFORMULA; and the choosing functions IFS and SWITCH.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <cmath>
#include <string>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace finfo {

// ISEVEN and ISODD: the number cut toward zero; a truth value is no number
// here.
Value Parity(const Value& v, bool odd) {
    if (v.IsBoolean()) return Value::Fail(Error::Value);
    double x = 0;
    Error e{};
    if (!ToNumber(v, x, e)) return Value::Fail(e);
    const double whole = std::trunc(x);
    const bool isOdd = std::fmod(std::fabs(whole), 2) == 1;
    return Value::Boolean(isOdd == odd);
}

// Whether two values of SWITCH match: of one kind, texts in either case.
bool SameValue(const Value& a, const Value& b) {
    if (a.IsBlank() || b.IsBlank()) {
        // An empty cell matches the empty text, not 0.
        const Value& other = a.IsBlank() ? b : a;
        return other.IsBlank() || (other.IsText() && other.Text.empty());
    }
    if (a.K != b.K) return false;
    return CompareSameKind(a, b) == 0;
}

} // namespace finfo

// TYPE: 1 a number (or nothing), 2 a text, 4 a truth value, 16 an error,
// 64 an array or a range of more than one cell.
Value FnType(Context& cx, Args& args) {
    const Value a = args.Get(0);
    if (a.IsArray() || (a.IsRef() && !a.R.IsCell())) return Value::Number(64);
    const Value v = ToScalar(cx, a);
    switch (v.K) {
    case Value::Kind::Text: return Value::Number(2);
    case Value::Kind::Boolean: return Value::Number(4);
    case Value::Kind::Error: return Value::Number(16);
    default: return Value::Number(1);
    }
}

namespace finfo {

// ERROR.TYPE: the error's number; "#N/A" for a value that is none (or a
// loop's error, which the list of numbers lacks).
Value ErrorType(Context&, const Argv& a) {
    const Value& v = a.Val(0);
    if (!v.IsError()) return Value::Fail(Error::NA);
    switch (v.Err) {
    case Error::Null: return Value::Number(1);
    case Error::Div0: return Value::Number(2);
    case Error::Value: return Value::Number(3);
    case Error::Ref: return Value::Number(4);
    case Error::Name: return Value::Number(5);
    case Error::Num: return Value::Number(6);
    case Error::NA: return Value::Number(7);
    case Error::Calc: return Value::Number(14);
    case Error::Circular: break;  // a loop's error has no number in the list
    }
    return Value::Fail(Error::NA);
}

// N: a number as it is, TRUE 1, anything else 0; errors pass.
Value NumberOf(Context&, const Argv& a) {
    const Value& v = a.Val(0);
    if (v.IsError()) return v;
    if (v.IsNumber() || v.IsBoolean()) return Value::Number(v.Num);
    return Value::Number(0);
}

// T: a text as it is, anything else the empty text; errors pass.
Value TextOf(Context&, const Argv& a) {
    const Value& v = a.Val(0);
    if (v.IsError() || v.IsText()) return v;
    return Value::Str("");
}

} // namespace finfo

// ISFORMULA: whether the reference's top left cell holds a formula; an
// error passes, any other value is "#VALUE!".
Value FnIsFormula(Context& cx, Args& args) {
    const Value v = args.Get(0);
    if (!v.IsRef()) return v.IsError() ? v : Value::Fail(Error::Value);
    std::string text;
    return Value::Boolean(cx.CellFormula(v.R.Sheet, v.R.Left, v.R.Top, text));
}

// ISREF: whether the argument is a reference (an error is none).
Value FnIsRef(Context&, Args& args) { return Value::Boolean(args.Get(0).IsRef()); }

// IFS: the value beside the first condition that holds; only it is
// evaluated. None holding is "#N/A"; a condition without its value is
// refused ("#VALUE!").
Value FnIfs(Context& cx, Args& args) {
    if (args.Count() % 2) return Value::Fail(Error::Value);
    for (size_t i = 0; i + 1 < args.Count(); i += 2) {
        bool holds = false;
        Value failed;
        if (!BooleanArg(cx, args, i, false, holds, failed)) return failed;
        if (holds) return args.IsEmpty(i + 1) ? Value::Number(0) : args.Get(i + 1);
    }
    return Value::Fail(Error::NA);
}

// SWITCH: the result beside the first value equal to the first argument,
// else the default (a last argument without a pair), else "#N/A". Values
// are evaluated until one matches (an error among them is passed over);
// only the chosen result is.
Value FnSwitch(Context& cx, Args& args) {
    const Value x = ScalarArg(cx, args, 0);
    if (x.IsError()) return x;
    const size_t n = args.Count();
    for (size_t i = 1; i + 1 < n; i += 2) {
        const Value v = ScalarArg(cx, args, i);
        if (v.IsError()) continue;  // an error matches nothing
        if (finfo::SameValue(x, v)) return args.IsEmpty(i + 1) ? Value::Number(0) : args.Get(i + 1);
    }
    if (n % 2 == 0) return args.IsEmpty(n - 1) ? Value::Number(0) : args.Get(n - 1);
    return Value::Fail(Error::NA);
}

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kInfoRows[] = {
    Row("ERROR.TYPE", 1, finfo::ErrorType, {arg::Any()}),
    RawRow("IFS", 2, 255, FnIfs),
    Row("ISEVEN", 1, [](Context&, const Argv& a) { return finfo::Parity(a.Val(0), false); }, {arg::Any()}),
    RawRow("ISFORMULA", 1, 1, FnIsFormula),
    Row("ISODD", 1, [](Context&, const Argv& a) { return finfo::Parity(a.Val(0), true); }, {arg::Any()}),
    RawRow("ISREF", 1, 1, FnIsRef),
    Row("N", 1, finfo::NumberOf, {arg::Any()}),
    RawRow("SWITCH", 3, 255, FnSwitch),
    Row("T", 1, finfo::TextOf, {arg::Any()}),
    // TYPE sees an array or a range as one (64).
    RawRow("TYPE", 1, 1, FnType),
};

} // namespace

FunctionRows InfoRows() { return {kInfoRows, std::size(kInfoRows)}; }

} // namespace platform::sheet::formula::fn
