// A function's row read by the one reader: kinds converted, defaults for
// arguments left out, domains checked after every argument converted, and
// scalar parameters given arrays lifted element by element.
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace platform::sheet::formula;

namespace formula_arguments {

class Cells final : public Context {
public:
    std::map<std::pair<int32_t, int32_t>, Value> At;  // (row, col)
    int Sheet() const override { return 0; }
    int32_t Col() const override { return 5; }
    int32_t Row() const override { return 1; }
    Value CellValue(int, int32_t col, int32_t row) override {
        auto it = At.find({row, col});
        return it == At.end() ? Value::Blank() : it->second;
    }
    void ForEachStored(const Ref& r, const std::function<bool(int32_t, int32_t, const Value&)>& visit) override {
        for (const auto& [at, v] : At)
            if (at.first >= r.Top && at.first <= r.Bottom && at.second >= r.Left && at.second <= r.Right)
                if (!visit(at.second, at.first, v)) return;
    }
    uint64_t Charged = 0;
    bool Charge(uint64_t units) override {
        Charged += units;
        return true;
    }
    bool Exhausted() const override { return false; }
    double Now() const override { return 0; }
};

std::string Shown(const Value& v) {
    if (v.IsError()) return ErrorText(v.Err);
    if (v.IsArray()) {
        std::string out = std::to_string(v.Arr->Cols) + "x" + std::to_string(v.Arr->Rows) + ":";
        for (const Value& c : v.Arr->Cells) out += " " + Shown(c);
        return out;
    }
    std::string t;
    Error e{};
    return ToText(v, t, e) ? t : ErrorText(e);
}

// What the body was handed, as one text: "x|k|flag|text|given".
Value Echo(Context&, const Argv& a) {
    std::string given;
    for (size_t i = 0; i < 4; ++i) given += a.Given(i) ? 'g' : '-';
    return Value::Str(GeneralNumberText(a.Num(0)) + "|" + GeneralNumberText(a.Num(1)) + "|" +
                      (a.Bool(2) ? "T" : "F") + "|" + a.Text(3) + "|" + given);
}
constexpr FunctionInfo kEcho =
    Row("ECHO", 1, Echo, {arg::Num(), arg::Int(2).Between(0, 4), arg::Bool(true).EmptyLeftOut(), arg::Text()});

// A range parameter stays whole while the number beside it lifts.
Value CountAndPick(Context& cx, const Argv& a) {
    const Value& r = a.Val(0);
    const int64_t n = r.IsArray() ? int64_t(r.Arr->Cells.size()) : r.IsRef() ? r.R.Width() * r.R.Height() : 1;
    (void)cx;
    return Value::Str(std::to_string(n) + "@" + GeneralNumberText(a.Num(1)));
}
constexpr FunctionInfo kPick = Row("PICK", 2, CountAndPick, {arg::Ref(), arg::Num().OneOf({1, 2, 4})});

// Any number more of the last parameter: each converted and checked.
Value Total(Context&, const Argv& a) {
    double s = 0;
    for (size_t i = 0; i < a.Count(); ++i) s += a.Num(i);
    return Value::Number(s);
}
constexpr FunctionInfo kTotal = Row("TOTAL", 1, Total, {arg::Num().AtLeast(0)}, true);

// The call as a cell's formula shows it, or (asArray) as an array formula
// works it out whole.
std::string Called(const FunctionInfo& f, const std::string& inside, Cells& cx, bool asArray = false) {
    Parsed p = ParseFormula("SUM(" + inside + ")", 0, {"Sheet1"});
    EXPECT_FALSE(p.Failed) << inside;
    p.Root.SetFn(&f);
    return Shown(asArray ? EvaluateArray(p.Root, cx, 0, 0) : EvaluateFormula(p.Root, cx));
}

TEST(FormulaArguments, KindsDefaultsAndDomainsByTheRow) {
    struct Case {
        const char* Inside;
        const char* Shown;
    };
    const Case cases[] = {
        // Converted to each kind: whole numbers cut toward zero at 15 digits.
        {"1.5,2.9999999999999996,0,12", "1.5|3|F|12|gggg"},
        {"\"1E3\",-0.5,\"TRUE\",TRUE", "1000|0|T|TRUE|gggg"},
        // Left out: the row's defaults; an empty third counts as left out,
        // an empty second is 0 as a spreadsheet reads it.
        {"7", "7|2|T||g---"},
        {"7,,,", "7|0|T||gg-g"},
        // Both ends of the domain, and just past each.
        {"1,0", "1|0|T||gg--"},
        {"1,4.9", "1|4|T||gg--"},
        {"1,5", "#NUM!"},
        {"1,-1", "#NUM!"},
        // Every argument converted before any domain is checked.
        {"1,9,\"maybe\"", "#VALUE!"},
        {"\"x\",9", "#VALUE!"},
        {"1/0,\"x\"", "#DIV/0!"},
        // A text parameter keeps letters as written (Ōtaki decomposed too).
        {"1,1,1,\"O\xCC\x84taki\"", "1|1|T|O\xCC\x84taki|gggg"},
    };
    Cells cx;
    for (const Case& c : cases) EXPECT_EQ(Called(kEcho, c.Inside, cx), c.Shown) << c.Inside;
}

TEST(FormulaArguments, ScalarParametersGivenArraysLiftTheCall) {
    struct Case {
        const FunctionInfo* F;
        const char* Inside;
        const char* Shown;
    };
    const Case cases[] = {
        {&kEcho, "{1,2},3", "2x1: 1|3|T||gg-- 2|3|T||gg--"},
        // A row against a column: every pair; a domain failure only there.
        {&kEcho, "{1;2},{0,5}", "2x2: 1|0|T||gg-- #NUM! 2|0|T||gg-- #NUM!"},
        // A shorter array: "#N/A" past its end.
        {&kEcho, "{1,2,3},{0,1}", "3x1: 1|0|T||gg-- 2|1|T||gg-- #N/A"},
        {&kEcho, "{\"x\",4}", "2x1: #VALUE! 4|2|T||g---"},
        // The range parameter is handed whole to each element's call.
        {&kPick, "{5,6,7},{1,3,4}", "3x1: 3@1 #NUM! 3@4"},
        {&kPick, "A1:A3,2", "3@2"},
        // In an array formula a range given for a number lifts as its cells.
        {&kEcho, "A1:A2", "1x2: 10|2|T||g--- 20|2|T||g---"},
        {&kTotal, "1,2,3,4,5,6,7,8,9,10,11", "66"},
        {&kTotal, "1,2,3,4,5,6,7,8,9,10,-1", "#NUM!"},
        {&kTotal, "1,2,3,4,5,6,7,8,9,10,{1,2}", "2x1: 56 57"},
    };
    Cells cx;
    cx.At[{0, 0}] = Value::Number(10);
    cx.At[{1, 0}] = Value::Number(20);
    for (const Case& c : cases) EXPECT_EQ(Called(*c.F, c.Inside, cx, true), c.Shown) << c.Inside;
}

// A long text beside an array is converted, and its letters charged, once
// for the whole lift, not once an element.
Value Found(Context&, const Argv& a) { return Value::Number(double(a.Text(1).find(a.Text(0)) + 1)); }
constexpr FunctionInfo kFound = Row("FOUND", 2, Found, {arg::Text(), arg::Text()});

TEST(FormulaArguments, AnArgumentBesideALiftIsConvertedOnce) {
    Cells cx;
    const std::string text(32000, 'x');
    cx.At[{0, 1}] = Value::Str(text + "y");
    std::string needles = "{";
    for (int i = 0; i < 1000; ++i) needles += i ? ",\"y\"" : "\"y\"";
    needles += "}";
    EXPECT_EQ(Called(kFound, needles + ",B1", cx, true).substr(0, 14), "1000x1: 32001 ");
    // 1,000 elements: a unit each for the array's making and a few for the
    // needles, against 500 units for the long text once (a thousand times
    // as much when charged with each element).
    EXPECT_LT(cx.Charged, 5000u);
    EXPECT_EQ(Called(kFound, "{\"y\",\"z\"},1/0", cx, true), "2x1: #DIV/0! #DIV/0!");
}

// Outside an array a range meets the formula's row (row 2 here).
TEST(FormulaArguments, ARangeGivenForANumberMeetsTheFormulasRow) {
    Cells cx;
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 0}] = Value::Number(10 * (i + 1));
    EXPECT_EQ(Called(kEcho, "A1:A3", cx), "20|2|T||g---");
    EXPECT_EQ(Called(kEcho, "A1:B1", cx), "#VALUE!");
}

} // namespace formula_arguments
