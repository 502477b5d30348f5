// The one reader of a function's arguments by its row: each argument
// converted to its parameter's kind and checked against its domain, and a
// call whose scalar parameters are given arrays worked out element by
// element, as a spreadsheet lifts a function of single values.
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsDateParts.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform::sheet::formula {

namespace {

using fn::fcommon::ElementAt;
using fn::fcommon::RangeArray;

// The last day a serial date may name (31 December 9999).
constexpr double kLastDay = 2958465;

bool IsScalarKind(ArgKind k) { return k != ArgKind::Ref && k != ArgKind::Array; }

const Param& ParamOf(const FunctionInfo& f, size_t i) { return f.Params[std::min<size_t>(i, f.ParamCount - 1)]; }

// One argument's value converted to its parameter's kind, in place; false
// with `fail` the error to answer.
bool Convert(Context& cx, const Param& p, Value& v, Value& fail) {
    Error e{};
    switch (p.Kind) {
    case ArgKind::Number:
    case ArgKind::Whole: {
        double x = 0;
        if (!ToNumber(v, x, e)) break;
        // 2.9999999999999996 reads as 3, as a spreadsheet shows it.
        v = Value::Number(p.Kind == ArgKind::Whole ? std::trunc(fn::Approx15(x)) : x);
        return true;
    }
    case ArgKind::Date:
    case ArgKind::Day: {
        double x = 0;
        if (!fn::fdate::SerialOf(cx, v, x, fail)) return false;
        if (p.Kind == ArgKind::Day) {
            x = std::floor(x);
            if (x < 0 || x > kLastDay) {
                fail = Value::Fail(Error::Num);
                return false;
            }
        }
        v = Value::Number(x);
        return true;
    }
    case ArgKind::Text: {
        // The function walks it (LEN, FIND, EXACT and kin): its length
        // costs, before it is copied.
        if (v.IsText()) {
            if (!cx.Charge(TextUnits(v.Text.size()))) {
                fail = Value::Fail(Error::Calc);
                return false;
            }
            return true;
        }
        std::string t;
        if (!ToText(v, t, e)) break;
        v = Value::Str(std::move(t));
        return true;
    }
    case ArgKind::Truth: {
        bool b = false;
        if (!ToBoolean(v, b, e)) break;
        v = Value::Boolean(b);
        return true;
    }
    case ArgKind::Any:
    case ArgKind::Ref:
    case ArgKind::Array:
        return true;
    }
    fail = Value::Fail(e);
    return false;
}

bool InDomain(const Param& p, double x) {
    switch (p.Check) {
    case ArgCheck::None: return true;
    case ArgCheck::Above: return x > p.Lo;
    case ArgCheck::AtLeast: return x >= p.Lo;
    case ArgCheck::Below: return x < p.Lo;
    case ArgCheck::AtMost: return x <= p.Lo;
    case ArgCheck::Between: return x >= p.Lo && x <= p.Hi;
    case ArgCheck::NotZero: return x != 0;
    case ArgCheck::OneOf: return x >= 0 && x < 32 && x == std::trunc(x) && (p.Set >> int(x) & 1u);
    }
    return true;
}

// The written arguments of one call (or one element of a lifted call)
// converted in order, the first failure answered, then each checked
// against its domain in order; left-out ones take their defaults.
Value RunOnce(const FunctionInfo& f, Context& cx, Argv& a) {
    for (size_t i = 0; i < a.N; ++i) {
        if (!a.Given(i)) continue;
        Value fail;
        if (!Convert(cx, ParamOf(f, i), a.At(i), fail)) return fail;
    }
    for (size_t i = 0; i < f.ParamCount; ++i) {
        const Param& p = f.Params[i];
        if (!a.Given(i)) {
            if (p.Kind == ArgKind::Text) a.V[i] = Value::Str(std::string());
            else if (p.Kind == ArgKind::Truth) a.V[i] = Value::Boolean(p.Default != 0);
            else if (IsScalarKind(p.Kind) && p.Kind != ArgKind::Any) a.V[i] = Value::Number(p.Default);
            else a.V[i] = Value::Blank();
            continue;  // a default is in its domain
        }
    }
    for (size_t i = 0; i < a.N; ++i) {
        const Param& p = ParamOf(f, i);
        if (p.Check == ArgCheck::None || !a.Given(i)) continue;
        if (!InDomain(p, a.At(i).Num)) return Value::Fail(p.Err);
    }
    return f.Typed(cx, a);
}

} // namespace

Value CallFunction(const FunctionInfo& f, Context& cx, Args& args) {
    if (!f.Typed) return f.Body(cx, args);
    const size_t n = args.Count();
    Argv a;
    a.N = n;
    if (n > kMostParams) a.More.resize(n - kMostParams);
    int32_t cols = 0, rows = 0;  // the shape of a lift, 0 none
    for (size_t i = 0; i < n; ++i) {
        const Param& p = ParamOf(f, i);
        if (args.IsEmpty(i) && p.EmptyIsDefault && i < 32) {
            a.LeftOut |= 1u << i;
            continue;
        }
        if (p.Kind == ArgKind::Array) {
            a.At(i) = args.GetArray(i);
            continue;
        }
        Value v = args.Get(i);
        if (p.Kind == ArgKind::Ref) {
            a.At(i) = std::move(v);
            continue;
        }
        // A range where the call is evaluated for its elements lifts it
        // over its cells; elsewhere it meets the formula's row or column.
        if (v.IsRef() && !v.R.IsCell() && args.ForElements()) {
            Value fail;
            if (!RangeArray(cx, v.R, v, fail)) return fail;
        }
        if (v.IsArray() && v.Arr && !v.Arr->Cells.empty()) {
            cols = std::max(cols, v.Arr->Cols);
            rows = std::max(rows, v.Arr->Rows);
            a.At(i) = std::move(v);
            continue;
        }
        a.At(i) = v.IsArray() ? ElementAt(v, 0, 0) : ToScalar(cx, v);
    }
    if (cols == 0) return RunOnce(f, cx, a);

    const int64_t cells = int64_t(cols) * rows;
    // Each element is a call of its own besides the value made.
    if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = cols, out->Rows = rows;
    out->Cells.reserve(size_t(cells));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            // Past the budget the rest is not worked out.
            if (cx.Exhausted()) return Value::Fail(Error::Calc);
            Argv e;
            e.N = a.N, e.LeftOut = a.LeftOut;
            e.More.resize(a.More.size());
            for (size_t i = 0; i < a.N; ++i)
                e.At(i) = IsScalarKind(ParamOf(f, i).Kind) ? ElementAt(a.At(i), c, r) : a.At(i);
            const Value answer = RunOnce(f, cx, e);
            out->Cells.push_back(answer.IsArray() || answer.IsRef() ? ToScalar(cx, answer) : answer);
        }
    return Value::Of(std::move(out));
}

} // namespace platform::sheet::formula
