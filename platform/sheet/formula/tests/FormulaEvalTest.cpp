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
        {"ABS(A1:XFD65)", "#CALC!"},
        {"A1:XFD64*1", "16384x64: many"},
        {"A1:XFD65*1", "#CALC!"},
        {"A1:A1048576*1", "1x1048576: many"},
        {"A1:A1048576+B1:C2", "#CALC!"},
        {"A1:XFD1*A1:A1048576", "#CALC!"},
    };
    Cells cx;
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 0}] = Value::Number(i + 1);
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 1}] = Value::Number(i + 4);
    cx.At[{0, 2}] = Value::Number(7);
    for (const Row& r : rows) {
        Parsed p = ParseFormula(std::string("SUM(") + r.Inside + ")", 0, {"Sheet1"});
        ASSERT_FALSE(p.Failed) << r.Inside;
        p.Root.SetFn(&kSeeArray);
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

// Array constants as typed: their shape and elements; a malformed one is
// no formula, one past the cells an array holds is "#CALC!", and reading
// one costs the budget as an array made does.
TEST(FormulaEval, ArrayConstantsHoldTheirShapeAndElements) {
    struct Row {
        const char* Typed;
        const char* Held;  // the constant, or the error the formula shows
    };
    const Row rows[] = {
        {"{1,2,3}", "3x1: 1 2 3"},
        {"{1;2;3}", "1x3: 1 2 3"},
        {"{1,2;3,4}", "2x2: 1 2 3 4"},
        {"{ 1 , 2 ; 3 , 4 }", "2x2: 1 2 3 4"},
        {"{-1.5,+2,1E3,.5,-0}", "5x1: -1.5 2 1000 0.5 0"},
        {"{\"a\",\"b\"\"c\";\"\",\"1\"}", "2x2: a b\"c  1"},
        {"{true,FALSE}", "2x1: TRUE FALSE"},
        {"{#N/A,#div/0!;#REF!,#VALUE!}", "2x2: #N/A #DIV/0! #REF! #VALUE!"},
        {"{1,,2}", "#NAME?"},
        {"{1;2,3}", "#NAME?"},
        {"{1,2;3}", "#NAME?"},
        {"{}", "#NAME?"},
        {"{,1}", "#NAME?"},
        {"{1;}", "#NAME?"},
        {"{1,2", "#NAME?"},
        {"{A1}", "#NAME?"},
        {"{Sheet1!A1}", "#NAME?"},
        {"{{1}}", "#NAME?"},
        {"{1+1}", "#NAME?"},
        {"{--1}", "#NAME?"},
        {"{1%}", "#NAME?"},
        {"{-\"a\"}", "#NAME?"},
        {"{SUM(1)}", "#NAME?"},
        {"{#NOPE}", "#NAME?"},
        {"{\"open}", "#NAME?"},
    };
    for (const Row& r : rows) {
        const Parsed p = ParseFormula(r.Typed, 0, {"Sheet1"});
        if (p.Failed) {
            EXPECT_EQ(std::string(ErrorText(p.Err)), r.Held) << r.Typed;
            continue;
        }
        ASSERT_EQ(p.Root.K, Node::Kind::Literal) << r.Typed;
        EXPECT_EQ(Shown(p.Root.Lit), r.Held) << r.Typed;
        EXPECT_TRUE(p.Refs.empty()) << r.Typed;
    }
    // As many elements as an array holds, and one more.
    std::string most = "{";
    for (int64_t i = 0; i < kMaxArrayCells; ++i) most += i ? ",1" : "1";
    const Parsed full = ParseFormula("SUM(" + most + "})", 0, {"Sheet1"});
    ASSERT_FALSE(full.Failed);
    Cells cx;
    EXPECT_EQ(Shown(EvaluateFormula(full.Root, cx)), std::to_string(kMaxArrayCells));
    EXPECT_GE(cx.Charged, ArrayUnits(uint64_t(kMaxArrayCells)));
    const Parsed past = ParseFormula("SUM(" + most + ",1})", 0, {"Sheet1"});
    EXPECT_TRUE(past.Failed);
    EXPECT_EQ(past.Err, Error::Calc);
}

// Operators take an array constant element by element wherever it stands;
// a range beside it still meets the formula's row outside an array.
TEST(FormulaEval, OperatorsGoThroughArrayConstantsElementByElement) {
    struct Row {
        const char* Typed;
        const char* Shown;
    };
    const Row rows[] = {
        {"SUM({1,2}*2)", "6"},
        {"SUM(-{1,2})", "-3"},
        {"SUM({10,20}%)", "0.3"},
        {"SUM({1,2}+{10;20})", "66"},
        {"SUM({1,2,3}*{1,2})", "#N/A"},
        {"SUM(({\"a\",\"b\"}=\"a\")*1)", "1"},
        {"SUM({1,2}*A1:A3)", "6"},  // A1:A3 meets row 2: 2
        {"{5,6}*2", "10"},
        {"SUM(LEN({\"abc\",\"de\"}))", "5"},
        {"SUM(COUNTIF(A1:A3,{1,3,5}))", "2"},
        {"COUNTIF(A1:A3,{3,1})", "1"},
        {"SUM(SUMIF(A1:A3,{\">1\",\"<2\"},B1:B3))", "15"},
        {"SUM(COUNTIFS(A1:A3,{\">1\";\">2\"},B1:B3,{\"<6\",\"<7\"}))", "4"},
        {"SUM(COUNTIFS(A1:A3,{\">1\",\">2\",\">0\"},B1:B3,{\"<6\",\"<7\"}))", "#N/A"},
        {"INDEX(COUNTIFS(A1:A3,{\">1\",\">2\",\">0\"},B1:B3,{\"<6\",\"<7\"}),1,2)", "1"},
    };
    Cells cx;
    cx.FormulaRow = 1;
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 0}] = Value::Number(i + 1);
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 1}] = Value::Number(i + 4);
    for (const Row& r : rows) {
        const Parsed p = ParseFormula(r.Typed, 0, {"Sheet1"});
        ASSERT_FALSE(p.Failed) << r.Typed;
        EXPECT_EQ(Shown(EvaluateFormula(p.Root, cx)), r.Shown) << r.Typed;
    }
}

// A tree packed (its nodes below the root in one allocation) computes as
// the tree read, and so do its copies; lists of a packed tree grown take
// their own room and leave the rest of the tree whole.
TEST(FormulaEval, APackedTreeComputesAsTheTreeRead) {
    struct Row {
        const char* Typed;
        const char* Shown;
    };
    const Row rows[] = {
        {"A1*2.5+3-ROUND(A1/3,2)", "5.17"},
        {"-A2%+(B1-A3)*-2", "-2.02"},
        {"IF(A1>0,\"Wh\x81\xC4\x81ngarei\",\"O\x81\xCC\x84taki\")&LEN(\"\x81\xC5\x8Ctaki\")", "Wh\x81\xC4\x81ngarei5"},
        {"SUM(A1:A3,B1:B3,{1,2;3,4})", "31"},
        {"INDEX((A1:A3,B1:B3),2,1,2)", "5"},
        {"SUMPRODUCT((A1:A3>1)*B1:B3)", "11"},
        {"IF(,1,2)+MAX(A1:B3)", "8"},
        {"2^3^2&\"\"", "64"},
        {"7", "7"},
        {"SUM(A1:INDEX(B1:B3,2))", "12"},
    };
    Cells cx;
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 0}] = Value::Number(i + 1);
    for (int32_t i = 0; i < 3; ++i) cx.At[{i, 1}] = Value::Number(i + 4);
    const auto count = [](const Node& n, auto& self) -> size_t {
        size_t c = 1;
        for (const Node& k : n.Kids()) c += self(k, self);
        return c;
    };
    for (const Row& r : rows) {
        const Parsed p = ParseFormula(r.Typed, 0, {"Sheet1"});
        ASSERT_FALSE(p.Failed) << r.Typed;
        ASSERT_EQ(Shown(EvaluateFormula(p.Root, cx)), r.Shown) << r.Typed;
        Node packed = p.Root;
        PackTree(packed);
        EXPECT_EQ(count(packed, count), count(p.Root, count)) << r.Typed;
        EXPECT_EQ(Shown(EvaluateFormula(packed, cx)), r.Shown) << r.Typed;
        const Node copied = packed;
        Node moved = std::move(packed);
        EXPECT_EQ(Shown(EvaluateFormula(copied, cx)), r.Shown) << r.Typed;
        EXPECT_EQ(Shown(EvaluateFormula(moved, cx)), r.Shown) << r.Typed;
        // Each list grown by a blank, the root's last (the others borrow
        // from its allocation); the nodes kept compute as before.
        if (moved.Leaf()) continue;
        const size_t before = count(moved, count);
        for (Node& k : moved.Kids()) {
            if (k.Leaf()) continue;
            k.Kids().push_back(Node());
            EXPECT_EQ(k.Kids().back().K, Node::Kind::Literal) << r.Typed;
        }
        Node first = moved.Kids()[0];
        moved.Kids().push_back(Node());
        EXPECT_GT(count(moved, count), before) << r.Typed;
        EXPECT_EQ(count(moved.Kids()[0], count), count(first, count)) << r.Typed;
    }
}

} // namespace formula_eval
