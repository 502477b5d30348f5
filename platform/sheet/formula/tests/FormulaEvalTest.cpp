// Operators over ranges: element by element where a function asks for an
// array (single rows and columns stretched, "#N/A" past the smaller side,
// IF choosing per element), through implicit intersection where it asks
// for a value.
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace platform::sheet::formula;

namespace formula_eval {

// A few cells on one sheet; unlimited work.
class Cells final : public Context {
public:
    std::map<std::pair<int32_t, int32_t>, Value> At;  // (row, col), row by row
    int32_t FormulaRow = 0, FormulaCol = 10;
    uint64_t Charged = 0;
    int Sheet() const override { return 0; }
    int32_t Col() const override { return FormulaCol; }
    int32_t Row() const override { return FormulaRow; }
    Value CellValue(int, int32_t col, int32_t row) override {
        auto it = At.find({row, col});
        return it == At.end() ? Value::Blank() : it->second;
    }
    void ForEachStored(const Ref& r, const std::function<bool(int32_t, int32_t, const Value&)>& visit) override {
        for (const auto& [at, v] : At)
            if (at.first >= r.Top && at.first <= r.Bottom && at.second >= r.Left && at.second <= r.Right)
                if (!visit(at.second, at.first, v)) return;
    }
    bool Charge(uint64_t units) override {
        Charged += units;
        return true;
    }
    bool Exhausted() const override { return false; }
    double Now() const override { return 0; }
};

// What the array function saw of its argument.
Value gSeen;
Value SeeArray(Context&, Args& args) {
    gSeen = args.GetArray(0);
    return Value::Number(0);
}
const FunctionInfo kSeeArray{"SEEARRAY", 1, 1, false, SeeArray};

std::string Shown(const Value& v) {
    if (v.IsError()) return ErrorText(v.Err);
    if (v.IsArray()) {
        std::string out = std::to_string(v.Arr->Cols) + "x" + std::to_string(v.Arr->Rows) + ":";
        if (v.Arr->Cells.size() > 16) return out + " many";
        for (const Value& c : v.Arr->Cells) out += " " + Shown(c);
        return out;
    }
    std::string t;
    Error e{};
    return ToText(v, t, e) ? t : ErrorText(e);
}

TEST(FormulaEval, OperatorsOverRangesGoElementByElementInArrays) {
    struct Row {
        const char* Inside;  // the argument, as typed
        const char* Seen;
    };
    const Row rows[] = {
        {"A1:A3*B1:B3", "1x3: 4 10 18"},
        {"A1:A3+10", "1x3: 11 12 13"},
        {"10-A1:A3", "1x3: 9 8 7"},
        {"A1:A3*B1:C1", "2x3: 4 7 8 14 12 21"},
        {"A1:A3*B1:B2", "1x3: 4 10 #N/A"},
        {"A1:B2*A1:A3", "2x3: 1 4 4 10 #N/A #N/A"},
        {"-A1:A3", "1x3: -1 -2 -3"},
        {"(A1:A3)%", "1x3: 0.01 0.02 0.03"},
        {"A1:A3>1", "1x3: FALSE TRUE TRUE"},
        {"A1:A3&\"x\"", "1x3: 1x 2x 3x"},
        {"A1:A3/(A1:A3-2)", "1x3: -1 #DIV/0! 3"},
        {"A1:A4*1", "1x4: 1 2 3 0"},
        {"IF(A1:A3>1,A1:A3,0)", "1x3: 0 2 3"},
        {"IF(A1:A3>1,\"big\")", "1x3: FALSE big big"},
        {"IF(A1:A3>1,B1:B3,)", "1x3: 0 5 6"},
        {"IF(A1:A3-2,1,2)", "1x3: 1 2 1"},
        {"IF(1,A1:A3*2,0)", "1x3: 2 4 6"},
        {"LEN(A1:C1)", "3x1: 1 1 1"},
        {"--ISNUMBER(A1:A4)", "1x4: 1 1 1 0"},
        {"(A1:A3>1)*LEN(B1:B3)", "1x3: 0 1 1"},
        {"ROUND(A1:A3/4,0)", "1x3: 0 1 1"},
        {"ROUND(A1:A3,A1)", "1x3: 1 2 3"},
        {"ISBLANK(A3:A4)", "1x2: FALSE TRUE"},
        {"ABS(A1)", "1"},
        {"ABS(A1:XFD17)", "#CALC!"},
        {"A1:XFD16*1", "16384x16: many"},
        {"A1:XFD17*1", "#CALC!"},
        {"A1:A262145+B1:B2", "#CALC!"},
        {"A1:XFD1*A1:A1048576", "#CALC!"},
    };
    Cells cx;
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 0}] = Value::Number(i + 1);
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 1}] = Value::Number(i + 4);
    cx.At[{0, 2}] = Value::Number(7);
    for (const Row& r : rows) {
        Parsed p = ParseFormula(std::string("SUM(") + r.Inside + ")", 0, {"Sheet1"});
        ASSERT_FALSE(p.Failed) << r.Inside;
        p.Root.Fn = &kSeeArray;
        gSeen = Value::Blank();
        EvaluateFormula(p.Root, cx);
        EXPECT_EQ(Shown(gSeen), r.Seen) << r.Inside;
    }
}

// Outside an array, a range meets the formula's own row or column.
TEST(FormulaEval, RangesMeetTheFormulasRowOrColumnOutsideArrays) {
    struct Row {
        const char* Typed;
        int32_t FormulaRow, FormulaCol;
        const char* Shown;
    };
    const Row rows[] = {
        {"A1:A3*2", 1, 10, "4"},      {"A1:A3*2", 0, 10, "2"},  {"A1:A3*2", 2, 10, "6"},
        {"A1:A3*2", 3, 10, "#VALUE!"}, {"A1:C1", 5, 2, "7"},     {"A1:C1", 5, 3, "#VALUE!"},
        {"A1:B2", 0, 10, "#VALUE!"},  {"-A1:A3", 2, 4, "-3"},   {"IF(A1:A3>1,1,0)", 0, 10, "0"},
        {"IF(A1:A3>1,1,0)", 1, 10, "1"}, {"LEN(A1:A3)*100", 2, 10, "100"}, {"LEN(A1:A3)", 3, 10, "#VALUE!"},
    };
    Cells cx;
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 0}] = Value::Number(i + 1);
    cx.At[{0, 2}] = Value::Number(7);
    for (const Row& r : rows) {
        const Parsed p = ParseFormula(r.Typed, 0, {"Sheet1"});
        ASSERT_FALSE(p.Failed) << r.Typed;
        cx.FormulaRow = r.FormulaRow;
        cx.FormulaCol = r.FormulaCol;
        EXPECT_EQ(Shown(EvaluateFormula(p.Root, cx)), r.Shown) << r.Typed << " at row " << r.FormulaRow;
    }
}

} // namespace formula_eval
