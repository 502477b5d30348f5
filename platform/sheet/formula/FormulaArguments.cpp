// The one reader of a function's arguments by its row: each argument
// converted to its parameter's kind and checked against its domain, and a
// call whose scalar parameters are given arrays worked out element by
// element, as a spreadsheet lifts a function of single values.
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsDateParts.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace platform::sheet::formula {

namespace {

using fn::fcommon::ElementAt;
using fn::fcommon::RangeArray;

// The last day a serial date may name (31 December 9999).
constexpr double kLastDay = 2958465;

bool IsScalarKind(ArgKind k) { return k != ArgKind::Ref && k != ArgKind::Array; }

// The values of one call: on the stack for a call of up to kMostParams
// arguments (nearly every one), each made once, in its place, in order.
class ArgValues {
public:
    explicit ArgValues(size_t count) {
        if (count > kMostParams) Heap_.reset(new unsigned char[count * sizeof(Value)]);
        V_ = reinterpret_cast<Value*>(Heap_ ? Heap_.get() : Raw_);
    }
    ~ArgValues() {
        for (size_t i = 0; i < Made_; ++i) V_[i].~Value();
    }
    ArgValues(const ArgValues&) = delete;
    ArgValues& operator=(const ArgValues&) = delete;
    // The next value: blank, or what `make` returns, made in its place.
    Value& MakeBlank() { return *new (V_ + Made_++) Value(); }
    template <class F>
    Value& MakeFrom(F&& make) {
        return *new (V_ + Made_++) Value(make());
    }
    Value* Data() { return V_; }

private:
    alignas(Value) unsigned char Raw_[kMostParams * sizeof(Value)];
    std::unique_ptr<unsigned char[]> Heap_;
    Value* V_ = nullptr;
    size_t Made_ = 0;
};

const Param& ParamOf(const FunctionInfo& f, size_t i) { return f.Params[std::min<size_t>(i, f.ParamCount - 1)]; }

// One argument's value converted to its parameter's kind, in place; false
// with `fail` the error to answer.
// False with `e` the error to answer.
inline bool Convert(Context& cx, const Param& p, Value& v, Error& e) {
    switch (p.Kind) {
    case ArgKind::Any:
    case ArgKind::Ref:
    case ArgKind::Array:
        return true;
    case ArgKind::Number:
    case ArgKind::Whole: {
        double x = 0;
        if (!ToNumber(v, x, e)) return false;
        // 2.9999999999999996 reads as 3, as a spreadsheet shows it.
        if (p.Kind == ArgKind::Whole) x = std::trunc(fn::Approx15(x));
        // A number stays in place: most arguments are numbers already.
        if (v.IsNumber()) v.Num = x;
        else v = Value::Number(x);
        return true;
    }
    case ArgKind::Date:
    case ArgKind::Day: {
        double x = 0;
        if (v.IsNumber()) {
            x = v.Num;
        } else {
            Value fail;
            if (!fn::fdate::SerialOf(cx, v, x, fail)) return e = fail.Err, false;
        }
        if (p.Kind == ArgKind::Day) {
            x = std::floor(x);
            if (x < 0 || x > kLastDay) return e = Error::Num, false;
        }
        if (v.IsNumber()) v.Num = x;
        else v = Value::Number(x);
        return true;
    }
    case ArgKind::Text: {
        // The function walks it (LEN, FIND, EXACT and kin): its length
        // costs, before it is copied.
        if (v.IsText()) return cx.Charge(TextUnits(v.Text.size())) || (e = Error::Calc, false);
        std::string t;
        if (!ToText(v, t, e)) return false;
        v = Value::Str(std::move(t));
        return true;
    }
    case ArgKind::Truth: {
        bool b = false;
        if (!ToBoolean(v, b, e)) return false;
        v = Value::Boolean(b);
        return true;
    }
    }
    return true;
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
// `converted`: arguments converted already (bit i), those beside a lift
// that are the same for every element.
Value RunOnce(const FunctionInfo& f, Context& cx, Argv& a, uint32_t converted = 0) {
    for (size_t i = 0; i < a.N; ++i) {
        if (!a.Given(i) || (i < 32 && (converted >> i & 1u))) continue;
        Error e{};
        if (!Convert(cx, ParamOf(f, i), a.V[i], e)) return Value::Fail(e);
    }
    // Left out: the parameter's default, set in place (a value made for a
    // parameter past the written ones is blank).
    for (size_t i = 0; i < f.ParamCount; ++i) {
        if (a.Given(i)) continue;
        const Param& p = f.Params[i];
        Value& v = a.V[i];
        switch (p.Kind) {
        case ArgKind::Text:
            if (!v.IsText() || !v.Text.empty()) v = Value::Str(std::string());
            break;
        case ArgKind::Truth:
            if (!v.IsBlank() && !v.IsBoolean() && !v.IsNumber()) v = Value::Blank();
            v.K = Value::Kind::Boolean, v.Num = p.Default != 0 ? 1 : 0;
            break;
        case ArgKind::Any:
        case ArgKind::Ref:
        case ArgKind::Array:
            if (!v.IsBlank()) v = Value::Blank();
            break;
        default:
            if (!v.IsBlank() && !v.IsBoolean() && !v.IsNumber()) v = Value::Blank();
            v.K = Value::Kind::Number, v.Num = p.Default;
            break;
        }
    }
    for (size_t i = 0; i < a.N; ++i) {
        const Param& p = ParamOf(f, i);
        if (p.Check == ArgCheck::None || !a.Given(i)) continue;
        if (!InDomain(p, a.V[i].Num)) return Value::Fail(p.Err);
    }
    return f.Typed(cx, a);
}

// Whether two elements are the same value for a call (texts only when
// they are one and the same, not read letter by letter).
bool SameElement(const Value& x, const Value& y) {
    if (x.K != y.K) return false;
    switch (x.K) {
    case Value::Kind::Blank: return true;
    case Value::Kind::Number:
    case Value::Kind::Boolean: return std::memcmp(&x.Num, &y.Num, sizeof x.Num) == 0;
    case Value::Kind::Error: return x.Err == y.Err;
    default: return false;
    }
}

// The first row of a lift over `rows` rows from which every row's
// elements are those of that row: the blank rows past a whole column's
// data (or an array's #N/A past its end). `a`'s arrays as the lift reads
// them; found from the bottom, each element compared once.
int32_t UniformFrom(const FunctionInfo& f, const Argv& a, int32_t rows) {
    int32_t from = 0;
    for (size_t i = 0; i < a.N && from < rows - 1; ++i) {
        if (!IsScalarKind(ParamOf(f, i).Kind) || !a.V[i].IsArray() || !a.V[i].Arr) continue;
        const Array& arr = *a.V[i].Arr;
        if (arr.Rows == 1) continue;
        if (arr.Rows < rows) {
            from = std::max(from, arr.Rows);
            continue;
        }
        int32_t t = arr.Rows - 1;
        for (; t > from; --t) {
            bool same = true;
            for (int32_t c = 0; c < arr.Cols && same; ++c) same = SameElement(arr.At(c, t - 1), arr.At(c, arr.Rows - 1));
            if (!same) break;
        }
        from = std::max(from, t);
    }
    return from;
}

// The length of an answer that is one column (down true) or one row of
// cells or elements; 0 for any other.
int64_t AreaLength(const Value& v, bool down) {
    int64_t w = 0, h = 0;
    if (v.IsRef()) w = v.R.Width(), h = v.R.Height();
    else if (v.IsArray() && v.Arr) w = v.Arr->Cols, h = v.Arr->Rows;
    if (down) return w == 1 ? h : 0;
    return h == 1 ? w : 0;
}

// Lines of one length laid side by side: columns (down) left to right, or
// rows top to bottom.
Value SideBySide(Context& cx, const std::vector<Value>& lines, bool down) {
    const int64_t length = AreaLength(lines[0], down), cells = length * int64_t(lines.size());
    if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = int32_t(down ? int64_t(lines.size()) : length);
    out->Rows = int32_t(down ? length : int64_t(lines.size()));
    out->Cells.assign(size_t(cells), Value::Blank());
    for (size_t k = 0; k < lines.size(); ++k) {
        Value grid = lines[k], fail;
        if (const Ref r = grid.R; grid.IsRef() && !RangeArray(cx, r, grid, fail)) return fail;
        for (int64_t i = 0; i < length; ++i) {
            const Value& x = grid.Arr->Cells[size_t(i)];
            const int64_t c = down ? int64_t(k) : i, r = down ? i : int64_t(k);
            out->Cells[size_t(r * out->Cols + c)] = x;
        }
    }
    return Value::Of(std::move(out));
}

} // namespace

Value CallFunction(const FunctionInfo& f, Context& cx, Args& args) {
    if (!f.Typed) return f.Body(cx, args);
    const size_t n = args.Count();
    const size_t made = std::max<size_t>(n, f.ParamCount);
    ArgValues values(made);
    Argv a;
    a.V = values.Data();
    a.N = n;
    int32_t cols = 0, rows = 0;  // the shape of a lift, 0 none
    for (size_t i = 0; i < n; ++i) {
        const Param& p = ParamOf(f, i);
        if (args.IsEmpty(i) && p.EmptyIsDefault && i < 32) {
            a.LeftOut |= 1u << i;
            values.MakeBlank();
            continue;
        }
        if (p.Kind == ArgKind::Array) {
            values.MakeFrom([&] { return args.GetArray(i); });
            continue;
        }
        Value& v = values.MakeFrom([&] { return args.Get(i); });
        if (p.Kind == ArgKind::Ref) continue;
        if (v.IsRef()) {
            // A range where the call is evaluated for its elements lifts it
            // over its cells; elsewhere it meets the formula's row or column.
            if (!v.R.IsCell() && args.ForElements()) {
                Value cells, fail;
                if (!RangeArray(cx, v.R, cells, fail)) return fail;
                v = std::move(cells);
            } else {
                v = ToScalar(cx, v);
                continue;
            }
        }
        if (v.IsArray()) {
            if (v.Arr && !v.Arr->Cells.empty()) {
                cols = std::max(cols, v.Arr->Cols);
                rows = std::max(rows, v.Arr->Rows);
            } else {
                v = ElementAt(v, 0, 0);
            }
        }
    }
    for (size_t i = n; i < made; ++i) values.MakeBlank();
    if (cols == 0) return RunOnce(f, cx, a);

    const int64_t cells = int64_t(cols) * rows;
    // Each element is a call of its own besides the value made.
    if (cells > kMaxArrayCells || !cx.Charge(ArrayUnits(uint64_t(cells)))) return Value::Fail(Error::Calc);
    auto out = std::make_shared<Array>();
    out->Cols = cols, out->Rows = rows;
    out->Cells.reserve(size_t(cells));
    ArgValues element(made);
    for (size_t i = 0; i < made; ++i) element.MakeBlank();
    Argv e;
    e.V = element.Data();
    e.N = a.N, e.LeftOut = a.LeftOut;
    // An argument beside the arrays is the same for every element: converted
    // (and its text charged) once. One that fails is converted with each
    // element, so that an earlier argument's error still comes first.
    uint32_t converted = 0;
    for (size_t i = 0; i < a.N && i < 32; ++i) {
        if (!a.Given(i) || a.V[i].IsArray()) continue;
        Error err{};
        if (Convert(cx, ParamOf(f, i), a.V[i], err)) converted |= 1u << i;
    }
    ArrayTexts held;
    // The rows that repeat one row (a whole column past its data) take its
    // answers: worked out once, not a million times. A function drawn at
    // random (or volatile) is called for each.
    const int32_t uniform = f.Volatile ? rows : UniformFrom(f, a, rows);
    // Answers that are whole columns (rows) of one length, along a row
    // (column) of elements: INDEX(B2:C11,0,{1,2}) is the two columns side
    // by side, as a spreadsheet lays them.
    std::vector<Value> lines;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            if (r > uniform) {
                out->Cells.push_back(out->Cells[size_t(uniform) * size_t(cols) + size_t(c)]);
                continue;
            }
            // Each call is work of the calculation's; past the budget the
            // rest is not worked out.
            if (!cx.Charge(1) || cx.Exhausted()) return Value::Fail(Error::Calc);
            for (size_t i = 0; i < a.N; ++i)
                e.V[i] = IsScalarKind(ParamOf(f, i).Kind) ? ElementAt(a.V[i], c, r) : a.V[i];
            Value answer = RunOnce(f, cx, e, converted);
            // A function answering references keeps them: an array of
            // references, walked one by one where that is asked for.
            if (f.AnswersRefs && answer.IsRef()) {
                out->Cells.push_back(std::move(answer));
                continue;
            }
            if ((rows == 1 || cols == 1) && AreaLength(answer, rows == 1) > 1 &&
                (lines.empty() || AreaLength(answer, rows == 1) == AreaLength(lines[0], rows == 1)) &&
                lines.size() == out->Cells.size())
                lines.push_back(answer);
            out->Cells.push_back(answer.IsArray() || answer.IsRef() ? ToScalar(cx, answer) : std::move(answer));
            // Texts made element by element are held up to a limit.
            if (!held.Add(out->Cells.back())) return Value::Fail(Error::Calc);
        }
    if (!lines.empty() && lines.size() == out->Cells.size()) return SideBySide(cx, lines, rows == 1);
    return Value::Of(std::move(out));
}

} // namespace platform::sheet::formula
