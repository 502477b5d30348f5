// Truth values, the IS functions, and dates.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <cmath>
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
    if (v.IsArray() && v.Arr) {
        bool anyCaught = false;
        for (const Value& c : v.Arr->Cells) anyCaught = anyCaught || caught(c);
        if (!anyCaught) return v;
        const Value alt = args.IsEmpty(1) ? Value::Number(0) : ToScalar(cx, args.Get(1));
        auto out = std::make_shared<Array>(*v.Arr);
        for (Value& c : out->Cells)
            if (caught(c)) c = alt;
        return Value::Of(std::move(out));
    }
    if (v.IsRef()) v = ToScalar(cx, v);
    if (!caught(v)) return v;
    return args.IsEmpty(1) ? Value::Number(0) : args.Get(1);
}

template <class Test>
Value Is(Context& cx, Args& args, Test test) {
    return Value::Boolean(test(ScalarArg(cx, args, 0)));
}

Value DatePart(Context& cx, Args& args, int part) {
    double serial = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, serial, failed)) return failed;
    int y = 0, m = 0, d = 0;
    if (!SerialDate(serial, y, m, d)) return Value::Fail(Error::Num);
    return Value::Number(part == 0 ? y : (part == 1 ? m : d));
}

} // namespace flogic

// IF: only the branch taken is evaluated; a missing third argument is
// FALSE, an empty one 0.
Value FnIf(Context& cx, Args& args) {
    bool cond = false;
    Value failed;
    if (!BooleanArg(cx, args, 0, false, cond, failed)) return failed;
    if (cond) return args.IsEmpty(1) ? Value::Number(0) : args.Get(1);
    if (args.Count() < 3) return Value::Boolean(false);
    return args.IsEmpty(2) ? Value::Number(0) : args.Get(2);
}

Value FnAnd(Context& cx, Args& args) { return flogic::Junction(cx, args, flogic::Joined::All); }
Value FnOr(Context& cx, Args& args) { return flogic::Junction(cx, args, flogic::Joined::Any); }
Value FnXor(Context& cx, Args& args) { return flogic::Junction(cx, args, flogic::Joined::Odd); }

Value FnNot(Context& cx, Args& args) {
    bool b = false;
    Value failed;
    if (!BooleanArg(cx, args, 0, false, b, failed)) return failed;
    return Value::Boolean(!b);
}

Value FnTrue(Context&, Args&) { return Value::Boolean(true); }
Value FnFalse(Context&, Args&) { return Value::Boolean(false); }
Value FnNa(Context&, Args&) { return Value::Fail(Error::NA); }
Value FnIfError(Context& cx, Args& args) { return flogic::Otherwise(cx, args, false); }
Value FnIfNa(Context& cx, Args& args) { return flogic::Otherwise(cx, args, true); }

Value FnIsNumber(Context& cx, Args& args) {
    return flogic::Is(cx, args, [](const Value& v) { return v.IsNumber(); });
}
Value FnIsText(Context& cx, Args& args) {
    return flogic::Is(cx, args, [](const Value& v) { return v.IsText(); });
}
Value FnIsNonText(Context& cx, Args& args) {
    return flogic::Is(cx, args, [](const Value& v) { return !v.IsText(); });
}
Value FnIsLogical(Context& cx, Args& args) {
    return flogic::Is(cx, args, [](const Value& v) { return v.IsBoolean(); });
}
Value FnIsBlank(Context& cx, Args& args) {
    return flogic::Is(cx, args, [](const Value& v) { return v.IsBlank(); });
}
Value FnIsError(Context& cx, Args& args) {
    return flogic::Is(cx, args, [](const Value& v) { return v.IsError(); });
}
Value FnIsErr(Context& cx, Args& args) {
    return flogic::Is(cx, args, [](const Value& v) { return v.IsError() && v.Err != Error::NA; });
}
Value FnIsNa(Context& cx, Args& args) {
    return flogic::Is(cx, args, [](const Value& v) { return v.IsError() && v.Err == Error::NA; });
}

Value FnNow(Context& cx, Args&) { return Value::Number(cx.Now()); }
Value FnToday(Context& cx, Args&) { return Value::Number(std::floor(cx.Now())); }

Value FnDate(Context& cx, Args& args) {
    double y = 0, m = 0, d = 0, serial = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, y, failed) || !NumberArg(cx, args, 1, 0, m, failed) ||
        !NumberArg(cx, args, 2, 0, d, failed))
        return failed;
    if (!DateSerial(y, m, d, serial)) return Value::Fail(Error::Num);
    return Value::Number(serial);
}

Value FnYear(Context& cx, Args& args) { return flogic::DatePart(cx, args, 0); }
Value FnMonth(Context& cx, Args& args) { return flogic::DatePart(cx, args, 1); }
Value FnDay(Context& cx, Args& args) { return flogic::DatePart(cx, args, 2); }

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kLogicRows[] = {
    RawRow("AND", 1, 255, FnAnd),
    RawRow("DATE", 3, 3, Lifted<FnDate>),
    RawRow("DAY", 1, 1, Lifted<FnDay>),
    RawRow("FALSE", 0, 0, FnFalse),
    RawRow("IF", 2, 3, FnIf),
    RawRow("IFERROR", 2, 2, FnIfError),
    RawRow("IFNA", 2, 2, FnIfNa),
    RawRow("ISBLANK", 1, 1, Lifted<FnIsBlank>),
    RawRow("ISERR", 1, 1, Lifted<FnIsErr>),
    RawRow("ISERROR", 1, 1, Lifted<FnIsError>),
    RawRow("ISLOGICAL", 1, 1, Lifted<FnIsLogical>),
    RawRow("ISNA", 1, 1, Lifted<FnIsNa>),
    RawRow("ISNONTEXT", 1, 1, Lifted<FnIsNonText>),
    RawRow("ISNUMBER", 1, 1, Lifted<FnIsNumber>),
    RawRow("ISTEXT", 1, 1, Lifted<FnIsText>),
    RawRow("MONTH", 1, 1, Lifted<FnMonth>),
    RawRow("NA", 0, 0, FnNa),
    RawRow("NOT", 1, 1, Lifted<FnNot>),
    RawRow("NOW", 0, 0, FnNow, true),
    RawRow("OR", 1, 255, FnOr),
    RawRow("TODAY", 0, 0, FnToday, true),
    RawRow("TRUE", 0, 0, FnTrue),
    RawRow("XOR", 1, 255, FnXor),
    RawRow("YEAR", 1, 1, Lifted<FnYear>),
};

} // namespace

FunctionRows LogicRows() { return {kLogicRows, std::size(kLogicRows)}; }

} // namespace platform::sheet::formula::fn
