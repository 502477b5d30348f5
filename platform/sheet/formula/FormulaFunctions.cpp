#include "platform/sheet/formula/FormulaFunctions.h"

#include <cstring>
#include <strings.h>

namespace platform::sheet::formula {

namespace {

// SUM: numbers of ranges (texts, blanks and truth values there skipped) and
// of arguments given directly (those converted; a text that is no number is
// "#VALUE!"); the first error met passes through.
Value FnSum(Context& cx, Args& args) {
    double sum = 0;
    for (size_t i = 0; i < args.Count(); ++i) {
        Value a = args.Get(i);
        if (a.IsRef()) {
            Value failed;
            cx.ForEachStored(a.R, [&](int32_t, int32_t, const Value& v) {
                if (v.IsError()) {
                    failed = v;
                    return false;
                }
                if (v.IsNumber()) sum += v.Num;
                return true;
            });
            if (failed.IsError()) return failed;
            if (cx.Exhausted()) return Value::Fail(Error::Calc);
            continue;
        }
        if (a.IsArray()) {
            for (const Value& v : a.Arr->Cells) {
                if (v.IsError()) return v;
                if (v.IsNumber()) sum += v.Num;
            }
            continue;
        }
        double d = 0;
        Error e{};
        if (!ToNumber(a, d, e)) return Value::Fail(e);
        sum += d;
    }
    return Value::Number(sum);
}

// IF: only the branch taken is evaluated; a missing third argument is
// FALSE, an empty one 0.
Value FnIf(Context& cx, Args& args) {
    bool cond = false;
    Error e{};
    if (!ToBoolean(ToScalar(cx, args.Get(0)), cond, e)) return Value::Fail(e);
    if (cond) return args.IsEmpty(1) ? Value::Number(0) : args.Get(1);
    if (args.Count() < 3) return Value::Boolean(false);
    return args.IsEmpty(2) ? Value::Number(0) : args.Get(2);
}

const FunctionInfo kFunctions[] = {
    {"IF", 2, 3, false, FnIf},
    {"SUM", 1, 255, false, FnSum},
};

} // namespace

const FunctionInfo* FindFunction(std::string_view name) {
    for (const auto& f : kFunctions)
        if (name.size() == std::strlen(f.Name) && strncasecmp(name.data(), f.Name, name.size()) == 0) return &f;
    return nullptr;
}

const FunctionInfo* FunctionTable(size_t& count) {
    count = sizeof kFunctions / sizeof kFunctions[0];
    return kFunctions;
}

} // namespace platform::sheet::formula
