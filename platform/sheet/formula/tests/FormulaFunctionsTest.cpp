// The spreadsheet functions, driven through the function table over a small
// sparse book: one table of calls and answers per group of functions.
#include "platform/sheet/formula/FormulaFunctions.h"

#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace formula_functions_test {

using namespace platform::sheet::formula;

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// A book of a few sheets held sparsely, walked row by row, with a budget
// of cells visited and a count of what the functions read.
class FakeBook : public Context {
public:
    std::map<std::tuple<int, int32_t, int32_t>, Value> Cells;  // sheet, row, col
    uint64_t Budget = 1'000'000;
    bool Spent = false;
    int CellReads = 0, Visits = 0;

    void Put(int32_t col, int32_t row, Value v, int sheet = 0) { Cells[{sheet, row, col}] = std::move(v); }
    int Sheet() const override { return 0; }
    int32_t Col() const override { return 9; }  // J2
    int32_t Row() const override { return 1; }
    Value CellValue(int sheet, int32_t col, int32_t row) override {
        ++CellReads;
        const auto it = Cells.find({sheet, row, col});
        return it == Cells.end() ? Value::Blank() : it->second;
    }
    void ForEachStored(const Ref& r, const std::function<bool(int32_t, int32_t, const Value&)>& visit) override {
        for (auto it = Cells.lower_bound({r.Sheet, r.Top, r.Left});
             it != Cells.end() && std::get<0>(it->first) == r.Sheet && std::get<1>(it->first) <= r.Bottom; ++it) {
            const int32_t col = std::get<2>(it->first);
            if (col < r.Left || col > r.Right) continue;
            if (!Charge(1)) return;
            ++Visits;
            if (!visit(col, std::get<1>(it->first), it->second)) return;
        }
    }
    bool Charge(uint64_t units) override {
        if (Spent || units > Budget) {
            Spent = true;
            return false;
        }
        Budget -= units;
        return true;
    }
    bool Exhausted() const override { return Spent; }
    double Now() const override { return 46372.75; }
};

// One argument: a ready value, or an argument left empty.
struct A {
    Value V;
    bool Empty = false;
    A(Value v) : V(std::move(v)) {}
    A(double d) : V(Value::Number(d)) {}
    A(int i) : V(Value::Number(i)) {}
    A(const char* utf8) : V(Value::Str(P(utf8))) {}
    A(std::string utf8) : V(Value::Str(P(utf8))) {}
};

class FakeArgs : public Args {
public:
    explicit FakeArgs(std::vector<A> a) : Items(std::move(a)), Asked(Items.size(), 0) {}
    std::vector<A> Items;
    std::vector<int> Asked;
    size_t Count() const override { return Items.size(); }
    bool IsEmpty(size_t i) const override { return Items[i].Empty; }
    Value Get(size_t i) override {
        ++Asked.at(i);
        return Items[i].V;
    }
    Value GetArray(size_t i) override { return Get(i); }
};

Value N(double d) { return Value::Number(d); }
Value B(bool b) { return Value::Boolean(b); }
Value E(Error e) { return Value::Fail(e); }
Value T(std::string program) { return Value::Str(std::move(program)); }  // already 8-bit
A Empty() {
    A a{Value::Blank()};
    a.Empty = true;
    return a;
}
Value Arr(int32_t cols, int32_t rows, std::vector<Value> cells) {
    auto a = std::make_shared<Array>();
    a->Cols = cols, a->Rows = rows, a->Cells = std::move(cells);
    return Value::Of(std::move(a));
}

// "D1:E5", "A:A", "1:1", "S1!A1" (sheet 1) as a reference.
Value R(std::string_view text) {
    Ref r;
    if (text.substr(0, 3) == "S1!") {
        r.Sheet = 1;
        text.remove_prefix(3);
    }
    auto corner = [](std::string_view t, int32_t& col, int32_t& row, bool end) {
        int64_t c = 0, n = 0;
        size_t i = 0;
        for (; i < t.size() && t[i] >= 'A' && t[i] <= 'Z'; ++i) c = c * 26 + (t[i] - 'A' + 1);
        for (; i < t.size(); ++i) n = n * 10 + (t[i] - '0');
        col = c ? int32_t(c - 1) : (end ? 16383 : 0);
        row = n ? int32_t(n - 1) : (end ? 1048575 : 0);
    };
    const size_t colon = text.find(':');
    corner(text.substr(0, colon), r.Left, r.Top, false);
    if (colon == std::string_view::npos)
        r.Right = r.Left, r.Bottom = r.Top;
    else
        corner(text.substr(colon + 1), r.Right, r.Bottom, true);
    if (colon != std::string_view::npos && text[0] >= '0' && text[0] <= '9') r.Left = 0, r.Right = 16383;
    if (colon != std::string_view::npos && !(text.back() >= '0' && text.back() <= '9')) r.Top = 0;
    return Value::Reference(r);
}

// The book every table reads (coordinates from 0; names as a sheet shows them):
//   A1:A6  1, 2, "3", TRUE, (empty), 4        B1:B6  apple, Banana, cherry, "", (empty), Ōtaki
//   C1:C3  10, #N/A, 30                        D1:E5  10 ten, 20 twenty, 30 thirty, 40 forty, 50 fifty
//   F1 5 and F1048576 100                      G1:G4  40, 30, 20, 10
//   H10:L11  1..5 over a..e                    S1!A1  7
std::unique_ptr<FakeBook> MakeBook() {
    auto b = std::make_unique<FakeBook>();
    const Value a[] = {N(1), N(2), T("3"), B(true), Value::Blank(), N(4)};
    const Value bs[] = {T("apple"), T("Banana"), T("cherry"), T(""), Value::Blank(), T(P("Ōtaki"))};
    for (int32_t r = 0; r < 6; ++r) {
        if (!a[r].IsBlank()) b->Put(0, r, a[r]);
        if (!bs[r].IsBlank()) b->Put(1, r, bs[r]);
    }
    b->Put(2, 0, N(10)), b->Put(2, 1, E(Error::NA)), b->Put(2, 2, N(30));
    const char* words[] = {"ten", "twenty", "thirty", "forty", "fifty"};
    for (int32_t r = 0; r < 5; ++r) b->Put(3, r, N(10.0 * (r + 1))), b->Put(4, r, T(words[r]));
    b->Put(5, 0, N(5)), b->Put(5, 1048575, N(100));
    for (int32_t r = 0; r < 4; ++r) b->Put(6, r, N(40.0 - 10 * r));
    for (int32_t c = 0; c < 5; ++c) b->Put(7 + c, 9, N(c + 1.0)), b->Put(7 + c, 10, T(std::string(1, char('a' + c))));
    b->Put(0, 0, N(7), 1);
    return b;
}

struct Call {
    const char* Name;
    std::vector<A> Args;
    A Want;
};

// The body of the function named, called as the evaluator calls it (the
// argument count within the table's); each argument asked at most once.
Value CallBody(FakeBook& book, const char* name, FakeArgs& args) {
    const FunctionInfo* f = FindFunction(name);
    if (!f) {
        ADD_FAILURE() << name << " is not in the table";
        return E(Error::Name);
    }
    EXPECT_GE(args.Count(), f->MinArgs) << name;
    EXPECT_LE(args.Count(), f->MaxArgs) << name;
    Value v = CallFunction(*f, book, args);
    for (size_t i = 0; i < args.Asked.size(); ++i) EXPECT_LE(args.Asked[i], 1) << name << " asked argument " << i << " twice";
    return v;
}

std::string Show(const Value& v) {
    switch (v.K) {
    case Value::Kind::Blank: return "(blank)";
    case Value::Kind::Number: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.Num);
        return buf;
    }
    case Value::Kind::Boolean: return v.Num ? "TRUE" : "FALSE";
    case Value::Kind::Text: return "\"" + (v.Text.size() > 80 ? v.Text.substr(0, 80) + "..." : v.Text) + "\"";
    case Value::Kind::Error: return ErrorText(v.Err);
    case Value::Kind::Ref:
        return "ref " + std::to_string(v.R.Sheet) + ":" + std::to_string(v.R.Left) + "," + std::to_string(v.R.Top) + ":" +
               std::to_string(v.R.Right) + "," + std::to_string(v.R.Bottom);
    case Value::Kind::Array: return "array";
    }
    return "?";
}

bool Same(const Value& got, const Value& want) {
    if (got.K != want.K) return false;
    switch (want.K) {
    case Value::Kind::Number: return std::fabs(got.Num - want.Num) <= 1e-13 * std::max(1.0, std::fabs(want.Num));
    case Value::Kind::Boolean: return got.Num == want.Num;
    case Value::Kind::Text: return got.Text == want.Text;
    case Value::Kind::Error: return got.Err == want.Err;
    case Value::Kind::Ref: return got.R == want.R;
    case Value::Kind::Array:
        if (got.Arr->Cells.size() != want.Arr->Cells.size()) return false;
        for (size_t i = 0; i < want.Arr->Cells.size(); ++i)
            if (!Same(got.Arr->Cells[i], want.Arr->Cells[i])) return false;
        return true;
    default: return true;
    }
}

void Check(const std::vector<Call>& calls) {
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        auto book = MakeBook();
        FakeArgs args(c.Args);
        const Value got = CallBody(*book, c.Name, args);
        EXPECT_TRUE(Same(got, c.Want.V)) << "row " << i << ": " << c.Name << " gave " << Show(got) << ", want "
                                       << Show(c.Want.V);
    }
}

const Error kValue = Error::Value, kNA = Error::NA, kDiv0 = Error::Div0, kNum = Error::Num, kRef = Error::Ref,
            kCalc = Error::Calc;

TEST(FormulaFunctions, StatisticsSkipWhatRangesHoldBesideNumbers) {
    Check({
        {"SUM", {R("A1:A6")}, N(7)},
        {"SUM", {"3", B(true)}, N(4)},
        {"SUM", {"x"}, E(kValue)},
        {"SUM", {R("A1:C3")}, E(kNA)},
        {"SUM", {E(kDiv0), R("C1:C3")}, E(kDiv0)},
        {"SUM", {R("F:F")}, N(105)},
        {"SUM", {1, Empty()}, N(1)},
        {"SUM", {Arr(4, 1, {N(1), T("2"), B(true), N(4)})}, N(5)},
        {"SUM", {R("S1!A1"), R("A1")}, N(8)},
        {"AVERAGE", {R("A1:A6")}, N(7.0 / 3)},
        {"AVERAGE", {R("A1:A6"), "5"}, N(3)},
        {"AVERAGE", {R("B1:B6")}, E(kDiv0)},
        {"COUNT", {R("A1:A6")}, N(3)},
        {"COUNT", {R("A1:A6"), "5", B(true), "x", E(kNA)}, N(5)},
        {"COUNT", {R("C1:C3")}, N(2)},
        {"COUNT", {1, Empty()}, N(2)},
        {"COUNTA", {R("A1:A6")}, N(5)},
        {"COUNTA", {R("B1:C6")}, N(8)},
        {"COUNTA", {R("A5")}, N(0)},
        {"COUNTBLANK", {R("A1:B6")}, N(3)},
        {"COUNTBLANK", {R("F:F")}, N(1048574)},
        {"COUNTBLANK", {R("A1:XFD1048576")}, N(17179869184.0 - 38)},
        {"MIN", {R("A1:A6")}, N(1)},
        {"MAX", {R("A1:A6")}, N(4)},
        {"MAX", {R("B1:B6")}, N(0)},
        {"MAX", {-1, "-5"}, N(-1)},
        {"MIN", {R("F:F"), 7}, N(5)},
        {"MAX", {R("C1:C3")}, E(kNA)},
        {"MEDIAN", {R("D1:D5")}, N(30)},
        {"MEDIAN", {R("D1:D4"), R("A5")}, N(25)},
        {"MEDIAN", {R("B1:B6")}, E(kNum)},
        {"PRODUCT", {R("A1:A6")}, N(8)},
        {"PRODUCT", {R("B1:B6")}, N(0)},
        {"PRODUCT", {2, "3"}, N(6)},
        {"LARGE", {R("D1:D5"), 1}, N(50)},
        {"LARGE", {R("D1:D5"), 5}, N(10)},
        {"LARGE", {R("D1:D5"), 6}, E(kNum)},
        {"LARGE", {R("D1:D5"), 0}, E(kNum)},
        {"SMALL", {R("D1:D5"), 2}, N(20)},
        {"SMALL", {R("A1:A6"), 1.5}, N(1)},
        {"SMALL", {R("A1:A6"), 3.99}, N(4)},
        {"LARGE", {R("D1:D5"), 5.99}, N(10)},
        {"LARGE", {R("D1:D5"), 0.99}, E(kNum)},
        {"SMALL", {R("A1:C3"), 1}, E(kNA)},
        {"SUMPRODUCT", {R("D1:D5"), R("G1:G5")}, N(2000)},
        {"SUMPRODUCT", {R("D1:D3"), Arr(1, 3, {N(1), N(2), N(3)})}, N(140)},
        {"SUMPRODUCT", {Arr(2, 1, {N(2), T("x")}), Arr(2, 1, {N(3), N(4)})}, N(6)},
        {"SUMPRODUCT", {R("D1:D5"), R("G1:G4")}, E(kValue)},
        {"SUMPRODUCT", {R("A1:A6")}, N(7)},
        {"SUMPRODUCT", {R("D1:D3"), R("C1:C3")}, E(kNA)},
        {"SUMPRODUCT", {R("F:F"), R("F:F")}, N(10025)},
        {"SUMPRODUCT", {3, 4}, N(12)},
        {"STDEV", {5}, E(kDiv0)},
        {"VARP", {5}, N(0)},
    });
}

TEST(FormulaFunctions, SubtotalAppliesTheStatisticItNames) {
    Check({
        {"SUBTOTAL", {1, R("D1:D5")}, N(30)},
        {"SUBTOTAL", {2, R("A1:A6")}, N(3)},
        {"SUBTOTAL", {3, R("A1:A6")}, N(5)},
        {"SUBTOTAL", {4, R("D1:D5")}, N(50)},
        {"SUBTOTAL", {5, R("D1:D5")}, N(10)},
        {"SUBTOTAL", {6, R("A1:A6")}, N(8)},
        {"SUBTOTAL", {7, R("D1:D5")}, N(15.811388300841896)},
        {"SUBTOTAL", {8, R("D1:D5")}, N(14.142135623730951)},
        {"SUBTOTAL", {9, R("A1:A6"), R("F:F")}, N(112)},
        {"SUBTOTAL", {10, R("D1:D5")}, N(250)},
        {"SUBTOTAL", {11, R("D1:D5")}, N(200)},
        {"SUBTOTAL", {101, R("D1:D5")}, N(30)},
        {"SUBTOTAL", {109, R("D1:D5")}, N(150)},
        {"SUBTOTAL", {111, R("D1:D5")}, N(200)},
        {"SUBTOTAL", {9, Empty()}, N(0)},
        {"SUBTOTAL", {0, R("D1:D5")}, E(kValue)},
        {"SUBTOTAL", {12, R("D1:D5")}, E(kValue)},
        {"SUBTOTAL", {100, R("D1:D5")}, E(kValue)},
        {"SUBTOTAL", {112, R("D1:D5")}, E(kValue)},
        {"SUBTOTAL", {"x", R("D1:D5")}, E(kValue)},
    });
}

TEST(FormulaFunctions, RoundingAndArithmeticAsSpreadsheetsDoThem) {
    Check({
        {"ROUND", {2.345, 2}, N(2.35)},
        {"ROUND", {1.005, 2}, N(1.01)},
        {"ROUND", {-1.005, 2}, N(-1.01)},
        {"ROUND", {2.5, 0}, N(3)},
        {"ROUND", {-2.5, 0}, N(-3)},
        {"ROUND", {2.4999, 0}, N(2)},
        {"ROUND", {-0.45, 1}, N(-0.5)},
        {"ROUND", {1234.5678, -2}, N(1200)},
        {"ROUND", {5, -1}, N(10)},
        {"ROUND", {4, -1}, N(0)},
        {"ROUND", {0.5, Empty()}, N(1)},
        {"ROUND", {1.23456, 2.9}, N(1.23)},
        {"ROUND", {0.1234567890123456, 20}, N(0.1234567890123456)},
        {"ROUND", {"x", 1}, E(kValue)},
        {"ROUNDUP", {3.14159, 3}, N(3.142)},
        {"ROUNDUP", {-3.14159, 1}, N(-3.2)},
        {"ROUNDUP", {0.1 + 0.2, 1}, N(0.3)},
        {"ROUNDUP", {31415.9265, -2}, N(31500)},
        {"ROUNDUP", {0.001, 0}, N(1)},
        {"ROUNDUP", {999.1, -3}, N(1000)},
        {"ROUNDDOWN", {3.99, 0}, N(3)},
        {"ROUNDDOWN", {-3.99, 0}, N(-3)},
        {"ROUNDDOWN", {1.999, 2}, N(1.99)},
        {"INT", {-2.5}, N(-3)},
        {"INT", {2.5}, N(2)},
        {"TRUNC", {-2.5}, N(-2)},
        {"TRUNC", {3.14159, 2}, N(3.14)},
        {"ABS", {-3}, N(3)},
        {"ABS", {R("B1")}, E(kValue)},
        {"MOD", {-7, 3}, N(2)},
        {"MOD", {7, -3}, N(-2)},
        {"MOD", {7, 3}, N(1)},
        {"MOD", {-6, 3}, N(0)},
        {"MOD", {5, 0}, E(kDiv0)},
        {"SQRT", {16}, N(4)},
        {"SQRT", {-1}, E(kNum)},
        {"POWER", {2, 10}, N(1024)},
        {"POWER", {-2, 3}, N(-8)},
        {"POWER", {0, 0}, E(kNum)},
        {"POWER", {0, -1}, E(kDiv0)},
        {"POWER", {-8, 1.0 / 3}, E(kNum)},
        {"POWER", {10, 400}, E(kNum)},
        {"EXP", {1}, N(std::exp(1.0))},
        {"EXP", {1000}, E(kNum)},
        {"LN", {std::exp(2.0)}, N(2)},
        {"LN", {0}, E(kNum)},
        {"LOG", {100}, N(2)},
        {"LOG", {8, 2}, N(3)},
        {"LOG", {10, 1}, E(kDiv0)},
        {"LOG", {-1}, E(kNum)},
        {"LOG", {10, 0}, E(kNum)},
        {"LOG10", {0.001}, N(-3)},
        {"LOG10", {-5}, E(kNum)},
        {"PI", {}, N(3.14159265358979)},
        {"SIGN", {-0.5}, N(-1)},
        {"SIGN", {0}, N(0)},
        {"SIGN", {"2"}, N(1)},
        {"CEILING", {2.5, 1}, N(3)},
        {"CEILING", {-2.5, 2}, N(-2)},
        {"CEILING", {-2.5, -2}, N(-4)},
        {"CEILING", {2.5, -2}, E(kNum)},
        {"CEILING", {0.3, 0.1}, N(0.3)},
        {"CEILING", {5, 0}, N(0)},
        {"FLOOR", {2.5, 1}, N(2)},
        {"FLOOR", {-2.5, 2}, N(-4)},
        {"FLOOR", {-2.5, -2}, N(-2)},
        {"FLOOR", {2.5, -2}, E(kNum)},
        {"FLOOR", {5, 0}, E(kDiv0)},
        {"FLOOR", {0, 0}, N(0)},
        {"FLOOR", {0.7, 0.1}, N(0.7)},
    });
}

TEST(FormulaFunctions, TruthValuesAndWhatACellHolds) {
    Check({
        {"IF", {B(true), 1, 2}, N(1)},
        {"IF", {B(false), 1}, B(false)},
        {"IF", {0, 2, Empty()}, N(0)},
        {"IF", {1, Empty(), 3}, N(0)},
        {"IF", {"TRUE", 1, 2}, N(1)},
        {"IF", {"x", 1, 2}, E(kValue)},
        {"IF", {E(kNA), 1, 2}, E(kNA)},
        {"IF", {R("A1:A6"), "yes", "no"}, T("yes")},  // meets the formula's row: A2
        {"AND", {B(true), 1}, B(true)},
        {"AND", {B(true), 0}, B(false)},
        {"AND", {R("A1:A6")}, B(true)},
        {"AND", {R("B1:B6")}, E(kValue)},
        {"AND", {B(false), E(kDiv0)}, E(kDiv0)},
        {"AND", {"x"}, E(kValue)},
        {"AND", {B(true), Empty()}, B(false)},
        {"OR", {B(false), 0}, B(false)},
        {"OR", {B(false), "TRUE"}, B(true)},
        {"OR", {R("C1:C3")}, E(kNA)},
        {"OR", {Arr(2, 1, {T("x"), N(1)})}, B(true)},
        {"NOT", {0}, B(true)},
        {"NOT", {"x"}, E(kValue)},
        {"TRUE", {}, B(true)},
        {"FALSE", {}, B(false)},
        {"NA", {}, E(kNA)},
        {"IFERROR", {E(kDiv0), "x"}, T("x")},
        {"IFERROR", {5, "x"}, N(5)},
        {"IFERROR", {R("C2"), "gone"}, T("gone")},
        {"IFERROR", {R("C3"), "gone"}, N(30)},
        {"IFERROR", {E(kValue), Empty()}, N(0)},
        {"IFERROR", {Arr(2, 1, {N(1), E(kNA)}), 0}, Arr(2, 1, {N(1), N(0)})},
        {"IFNA", {E(kNA), 1}, N(1)},
        {"IFNA", {E(kDiv0), 1}, E(kDiv0)},
        {"ISNUMBER", {R("A1")}, B(true)},
        {"ISNUMBER", {R("A3")}, B(false)},
        {"ISNUMBER", {R("A1:A6")}, B(true)},
        {"ISTEXT", {R("A3")}, B(true)},
        {"ISTEXT", {R("B4")}, B(true)},
        {"ISBLANK", {R("A5")}, B(true)},
        {"ISBLANK", {R("B4")}, B(false)},
        {"ISERROR", {R("C2")}, B(true)},
        {"ISERROR", {R("C1:C3")}, B(true)},  // meets no row of the formula's
        {"ISERROR", {R("C1")}, B(false)},
        {"ISNA", {R("C2")}, B(true)},
        {"ISNA", {E(kValue)}, B(false)},
        {"ISERR", {E(kNA)}, B(false)},
        {"ISERR", {E(kRef)}, B(true)},
        {"ISLOGICAL", {R("A4")}, B(true)},
        {"ISNONTEXT", {R("A5")}, B(true)},
    });
}

// 30,000 letters: "Ōa" over and over.
std::string LongText() {
    std::string s;
    for (int i = 0; i < 15000; ++i) s += "Ōa";
    return s;
}

TEST(FormulaFunctions, TextsWorkByLetters) {
    const std::string decomposed = "O\xCC\x84taki";  // O and a combining macron
    const std::string longText = LongText();
    std::string fullText;
    for (size_t i = 0; i < kMaxTextLetters; ++i) fullText += "ō";
    Check({
        {"LEN", {"Ōtaki"}, N(5)},
        {"LEN", {decomposed}, N(6)},
        {"LEN", {"Whangārei"}, N(9)},
        {"LEN", {"日本"}, N(2)},
        {"LEN", {"😀x"}, N(2)},
        {"LEN", {123.5}, N(5)},
        {"LEN", {R("A5")}, N(0)},
        {"LEN", {longText}, N(30000)},
        {"LEFT", {"Ōtaki", 2}, "Ōt"},
        {"LEFT", {"Ōtaki"}, "Ō"},
        {"LEFT", {"Ōtaki", -1}, E(kValue)},
        {"LEFT", {"abc", 10}, "abc"},
        {"LEFT", {"abc", Empty()}, ""},
        {"LEFT", {"😀x", 1}, "😀"},
        {"RIGHT", {"Whangārei", 4}, "ārei"},
        {"RIGHT", {"日本語", 2}, "本語"},
        {"RIGHT", {longText, 1}, "a"},
        {"MID", {"Whangārei", 5, 3}, "gār"},
        {"MID", {"abc", 4, 1}, ""},
        {"MID", {"abc", 0, 1}, E(kValue)},
        {"MID", {"abc", 2, -1}, E(kValue)},
        {"MID", {decomposed, 2, 1}, "\xCC\x84"},
        {"MID", {longText, 29999, 5}, "Ōa"},
        {"MID", {"abc", 2, 1e300}, "bc"},
        {"UPPER", {"ōtaki ωμέγα"}, "ŌTAKI ΩΜΈΓΑ"},
        {"LOWER", {"WHANGĀREI 日本"}, "whangārei 日本"},
        {"PROPER", {"tāmaki makaurau"}, "Tāmaki Makaurau"},
        {"PROPER", {"2-way o'NEIL"}, "2-Way O'Neil"},
        {"PROPER", {"o\xCC\x84taki o\xCC\x84TAKI"}, "O\xCC\x84taki O\xCC\x84taki"},
        {"TRIM", {"  a   b  "}, "a b"},
        {"TRIM", {" Ōtaki  ki  Whangārei "}, "Ōtaki ki Whangārei"},
        {"CONCATENATE", {"Ō", "taki"}, "Ōtaki"},
        {"CONCATENATE", {1, B(true), "x", Empty()}, "1TRUEx"},
        {"CONCATENATE", {E(kNA), "x"}, E(kNA)},
        {"CONCATENATE", {longText, longText}, E(kValue)},
        {"CONCAT", {R("D1:E2"), "!"}, "10ten20twenty!"},
        {"CONCAT", {R("A1:A6")}, "123TRUE4"},
        {"CONCAT", {R("C1:C3")}, E(kNA)},
        {"FIND", {"ā", "Whangārei"}, N(6)},
        {"FIND", {"A", "Whangārei"}, E(kValue)},
        {"FIND", {"a", "Whangārei", 4}, E(kValue)},
        {"FIND", {"e", "Whangārei", 4}, N(8)},
        {"FIND", {"", "abc"}, N(1)},
        {"FIND", {"b", "abc", 5}, E(kValue)},
        {"FIND", {"b", "abc", 0}, E(kValue)},
        {"FIND", {"本", "日本語"}, N(2)},
        {"FIND", {"x", "😀x"}, N(2)},
        {"FIND", {"Ä", "ĀÄ"}, N(2)},  // Ä's byte inside Ā's held form is no hit
        {"FIND", {"x", longText}, E(kValue)},
        {"SEARCH", {"ĀR", "Whangārei"}, N(6)},
        {"SEARCH", {"w?a", "Whangārei"}, N(1)},
        {"SEARCH", {"r*i", "Whangārei"}, N(7)},
        {"SEARCH", {"~*", "a*b"}, N(2)},
        {"SEARCH", {"x", "abc"}, E(kValue)},
        {"SEARCH", {"b", "abcB", 3}, N(4)},
        {"SEARCH", {"*", "abc"}, N(1)},
        {"SEARCH", {"?本", "日本語"}, N(1)},
        {"SEARCH", {"ōA", longText, 2}, N(3)},
        {"SEARCH", {"a", "abc", 5}, E(kValue)},
        {"SEARCH", {"aab", "aaab"}, N(2)},
        {"SEARCH", {"abab", "abaababab"}, N(4)},
        {"SEARCH", {"a*b?d", "xxaxxbxbcd"}, N(3)},
        {"SEARCH", {"a*b?d", "xxaxxbxbc"}, E(kValue)},
        {"SUBSTITUTE", {"Ōtaki Ōtaki", "Ō", "O"}, "Otaki Otaki"},
        {"SUBSTITUTE", {"aaa", "a", "bb", 2}, "abba"},
        {"SUBSTITUTE", {"aaa", "a", "bb", 4}, "aaa"},
        {"SUBSTITUTE", {"abc", "", "x"}, "abc"},
        {"SUBSTITUTE", {"abc", "a", "x", 0}, E(kValue)},
        {"SUBSTITUTE", {"ĀÄ", "Ä", "e"}, "Āe"},
        {"SUBSTITUTE", {longText, "a", "bb"}, E(kValue)},
        {"REPLACE", {"Whangārei", 6, 1, "a"}, "Whangarei"},
        {"REPLACE", {"abc", 0, 1, "x"}, E(kValue)},
        {"REPLACE", {"abc", 5, 1, "x"}, "abcx"},
        {"REPLACE", {"日本語", 2, 5, "ō"}, "日ō"},
        {"REPT", {"Ō", 3}, "ŌŌŌ"},
        {"REPT", {"x", 1e9}, E(kValue)},
        {"REPT", {"x", -1}, E(kValue)},
        {"REPT", {"ab", 0}, ""},
        {"REPT", {"ō", 32767}, fullText},
        {"REPT", {"ō", 32768}, E(kValue)},
        {"EXACT", {"Ōtaki", "ōtaki"}, B(false)},
        {"EXACT", {"Ōtaki", decomposed}, B(false)},
        {"EXACT", {"Ōtaki", "Ōtaki"}, B(true)},
        {"VALUE", {"1E3"}, N(1000)},
        {"VALUE", {" 50% "}, N(0.5)},
        {"VALUE", {"1,000"}, N(1000)},
        {"VALUE", {"-1,234,567.5"}, N(-1234567.5)},
        {"VALUE", {"1,000%"}, N(10)},
        {"VALUE", {"999,999"}, N(999999)},
        {"VALUE", {"1,00"}, E(kValue)},
        {"VALUE", {"1,0000"}, E(kValue)},
        {"VALUE", {"1000,000"}, E(kValue)},
        {"VALUE", {",100"}, E(kValue)},
        {"VALUE", {"1,,000"}, E(kValue)},
        {"VALUE", {"1,000.5,0"}, E(kValue)},
        {"VALUE", {" 2024-01-02 "}, N(45293)},
        {"VALUE", {"1900-03-01"}, N(61)},
        {"VALUE", {"9999-12-31"}, N(2958465)},
        {"VALUE", {"2024-2-29"}, N(45351)},
        {"VALUE", {"2023-02-29"}, E(kValue)},
        {"VALUE", {"2024-13-01"}, E(kValue)},
        {"VALUE", {"2024-01-00"}, E(kValue)},
        {"VALUE", {"2024-01-02 12:00"}, N(45293.5)},
        {"VALUE", {"2024-01-02 23:59:59"}, N(45293 + 86399.0 / 86400)},
        // Hours run on into the next day, as a typed entry's do.
        {"VALUE", {"2024-01-02 24:00"}, N(45294)},
        {"VALUE", {"2024-01-02 12:60"}, E(kValue)},
        {"VALUE", {"2024-01-02 12"}, E(kValue)},
        {"VALUE", {"2024-01-02x"}, E(kValue)},
        {"VALUE", {"x"}, E(kValue)},
        {"VALUE", {B(true)}, E(kValue)},
        {"VALUE", {R("A5")}, N(0)},
        {"TEXT", {1234.567, "#,##0"}, "1,235"},
        {"TEXT", {1234.567, "0.00"}, "1234.57"},
        {"TEXT", {1.005, "0.00"}, "1.01"},
        {"TEXT", {0.125, "0%"}, "13%"},
        {"TEXT", {2.5, "0"}, "3"},
        {"TEXT", {"2.5", "0"}, "3"},
        {"TEXT", {-1234.5, "#,##0"}, "-1,235"},
        {"TEXT", {1234567.891, "#,##0.00"}, "1,234,567.89"},
        {"TEXT", {0.5, "#.##"}, ".5"},
        {"TEXT", {0.123, "0.0%"}, "12.3%"},
        {"TEXT", {1234.5, "General"}, "1234.5"},
        {"TEXT", {7, "\"No. \"00"}, "No. 07"},
        {"TEXT", {46372, "dd/mm/yyyy"}, "16/12/2026"},
        {"TEXT", {46372, "d mmm yy, dddd"}, "16 Dec 26, Wednesday"},
        {"TEXT", {46372.9, "dd/mm/yyyy"}, "16/12/2026"},
        {"TEXT", {60, "dd/mm/yyyy"}, "29/02/1900"},
        {"TEXT", {-1, "dd/mm/yyyy"}, E(kValue)},
        {"TEXT", {"abc", "0"}, "abc"},
        {"TEXT", {5, "hh:mm"}, "00:00"},
        {"TEXT", {E(kNA), "0"}, E(kNA)},
    });
}

TEST(FormulaFunctions, LookupsFindSortedAndExactValues) {
    Check({
        {"VLOOKUP", {30, R("D1:E5"), 2, B(false)}, "thirty"},
        {"VLOOKUP", {35, R("D1:E5"), 2}, "thirty"},
        {"VLOOKUP", {35, R("D1:E5"), 2, B(true)}, "thirty"},
        {"VLOOKUP", {5, R("D1:E5"), 2}, E(kNA)},
        {"VLOOKUP", {60, R("D1:E5"), 2}, "fifty"},
        {"VLOOKUP", {10, R("D1:E5"), 2}, "ten"},
        {"VLOOKUP", {35, R("D1:E5"), 2, B(false)}, E(kNA)},
        {"VLOOKUP", {30, R("D1:E5"), 3, B(false)}, E(kRef)},
        {"VLOOKUP", {30, R("D1:E5"), 0, B(false)}, E(kValue)},
        {"VLOOKUP", {30, R("D1:E5"), 2, Empty()}, "thirty"},
        {"VLOOKUP", {"30", R("D1:E5"), 2, B(false)}, E(kNA)},
        {"VLOOKUP", {"BANANA", R("B1:C3"), 2, B(false)}, E(kNA)},
        {"VLOOKUP", {"ch*", R("B1:C3"), 2, B(false)}, N(30)},
        {"VLOOKUP", {"ōtaki", R("B1:B6"), 1, B(false)}, "Ōtaki"},
        {"VLOOKUP", {100, R("F:F"), 1, B(false)}, N(100)},
        {"VLOOKUP", {1000, R("F:F"), 1}, N(100)},
        {"VLOOKUP", {E(kDiv0), R("D1:E5"), 2}, E(kDiv0)},
        {"VLOOKUP", {2, Arr(2, 2, {N(1), T("a"), N(2), T("b")}), 2, B(false)}, "b"},
        {"HLOOKUP", {3, R("H10:L11"), 2, B(false)}, "c"},
        {"HLOOKUP", {3.5, R("H10:L11"), 2}, "c"},
        {"HLOOKUP", {3, R("H10:L11"), 3, B(false)}, E(kRef)},
        {"MATCH", {30, R("D1:D5"), 0}, N(3)},
        {"MATCH", {35, R("D1:D5")}, N(3)},
        {"MATCH", {35, R("D1:D5"), 1}, N(3)},
        {"MATCH", {5, R("D1:D5")}, E(kNA)},
        {"MATCH", {25, R("G1:G4"), -1}, N(2)},
        {"MATCH", {50, R("G1:G4"), -1}, E(kNA)},
        {"MATCH", {"b?nana", R("B1:B6"), 0}, N(2)},
        {"MATCH", {"thirty", R("E1:E5"), Empty()}, N(3)},
        {"MATCH", {30, R("D1:E5"), 0}, E(kNA)},
        {"MATCH", {4, R("H10:L10"), 0}, N(4)},
        {"MATCH", {2, Arr(3, 1, {N(1), N(2), N(3)}), 0}, N(2)},
        {"MATCH", {100, R("F:F"), 0}, N(1048576)},
        {"MATCH", {R("A5"), R("A1:A6"), 0}, E(kNA)},
        {"INDEX", {R("D1:E5"), 2, 2}, R("E2")},
        {"INDEX", {R("D1:E5"), 0, 2}, R("E1:E5")},
        {"INDEX", {R("D1:E5"), 2, 0}, R("D2:E2")},
        {"INDEX", {R("D1:E5"), 6, 1}, E(kRef)},
        {"INDEX", {R("D1:E5"), 1, 3}, E(kRef)},
        {"INDEX", {R("D1:E5"), -1, 1}, E(kValue)},
        {"INDEX", {R("H10:L10"), 3}, R("J10")},
        {"INDEX", {R("D1:D5"), 4}, R("D4")},
        {"INDEX", {R("A:A"), 1048576}, R("A1048576")},
        {"INDEX", {R("A:A"), 1048577}, E(kRef)},
        {"INDEX", {Arr(2, 2, {N(1), N(2), N(3), N(4)}), 2, 1}, N(3)},
        {"INDEX", {Arr(2, 2, {N(1), N(2), N(3), N(4)}), 0, 2}, Arr(1, 2, {N(2), N(4)})},
        {"CHOOSE", {2, "a", "b", "c"}, "b"},
        {"CHOOSE", {2.9, "a", "b", "c"}, "b"},
        {"CHOOSE", {4, "a", "b", "c"}, E(kValue)},
        {"CHOOSE", {0, "a"}, E(kValue)},
        {"CHOOSE", {1, R("D1:D2")}, R("D1:D2")},
        {"CHOOSE", {2, "a", Empty()}, N(0)},
        // A range answers every row it spans (a cell shows the first).
        {"ROW", {R("D3:E5")}, Arr(1, 3, {N(3), N(4), N(5)})},
        {"COLUMN", {R("D3:E5")}, Arr(2, 1, {N(4), N(5)})},
        {"ROW", {}, N(2)},
        {"COLUMN", {}, N(10)},
        {"COLUMN", {R("E1")}, N(5)},
        {"ROW", {5}, E(kValue)},
        {"ROWS", {R("A:A")}, N(1048576)},
        {"COLUMNS", {R("1:1")}, N(16384)},
        {"COLUMNS", {R("D1:E5")}, N(2)},
        {"ROWS", {Arr(2, 3, {N(1), N(2), N(3), N(4), N(5), N(6)})}, N(3)},
    });
}

TEST(FormulaFunctions, CriteriaCountAndSumWhatTheyMatch) {
    Check({
        {"COUNTIF", {R("D1:D5"), ">20"}, N(3)},
        {"COUNTIF", {R("D1:D5"), "<=20"}, N(2)},
        {"COUNTIF", {R("D1:D5"), "<>30"}, N(4)},
        {"COUNTIF", {R("D1:D5"), 30}, N(1)},
        {"COUNTIF", {R("D1:D5"), "30"}, N(1)},
        {"COUNTIF", {R("D1:D5"), "=3E1"}, N(1)},
        {"COUNTIF", {R("A1:A6"), 3}, N(1)},
        {"COUNTIF", {R("A1:A6"), ">2"}, N(1)},
        {"COUNTIF", {R("A1:A6"), B(true)}, N(1)},
        {"COUNTIF", {R("A1:A6"), "true"}, N(1)},
        {"COUNTIF", {R("B1:B6"), ""}, N(2)},
        {"COUNTIF", {R("B1:B6"), "="}, N(1)},
        {"COUNTIF", {R("B1:B6"), "<>"}, N(5)},
        {"COUNTIF", {R("B1:B6"), "*a*"}, N(3)},
        {"COUNTIF", {R("B1:B6"), "?????"}, N(2)},
        {"COUNTIF", {R("B1:B6"), "ŌTAKI"}, N(1)},
        {"COUNTIF", {R("B1:B6"), "O\xCC\x84taki"}, N(0)},  // the decomposed form is another text
        {"COUNTIF", {R("B1:B6"), "?taki"}, N(1)},
        {"COUNTIF", {R("B1:B6"), ">b"}, N(3)},
        {"COUNTIF", {R("B1:B6"), "~*"}, N(0)},
        {"COUNTIF", {R("C1:C3"), "#N/A"}, N(1)},
        {"COUNTIF", {R("F:F"), ""}, N(1048574)},
        {"COUNTIF", {R("F:F"), "<>5"}, N(1048575)},
        {"COUNTIF", {Arr(2, 1, {N(1), N(2)}), 1}, E(kValue)},
        {"SUMIF", {R("D1:D5"), ">20"}, N(120)},
        {"SUMIF", {R("D1:D5"), ">20", R("G1:G5")}, N(30)},
        {"SUMIF", {R("D1:D5"), ">20", R("G1")}, N(30)},
        {"SUMIF", {R("E1:E5"), "t*", R("D1:D5")}, N(60)},
        {"SUMIF", {R("A1:A6"), "", R("D1:D6")}, N(50)},
        {"SUMIF", {R("C1:C3"), ">0"}, N(40)},
        {"SUMIF", {R("C1:C3"), "<>5"}, E(kNA)},
        {"SUMIF", {R("F:F"), ">1"}, N(105)},
        {"AVERAGEIF", {R("D1:D5"), ">20"}, N(40)},
        {"AVERAGEIF", {R("D1:D5"), ">100"}, E(kDiv0)},
        {"AVERAGEIF", {R("E1:E5"), "f*", R("D1:D5")}, N(45)},
        {"SUMIFS", {R("D1:D5"), R("E1:E5"), "t*", R("D1:D5"), ">10"}, N(50)},
        {"SUMIFS", {R("D1:D5"), R("E1:E4"), "t*"}, E(kValue)},
        {"SUMIFS", {R("D1:D5"), R("E1:E5"), "t*", R("D1:D5")}, E(kValue)},
        {"COUNTIFS", {R("D1:D5"), ">10", R("E1:E5"), "t*"}, N(2)},
        {"COUNTIFS", {R("A1:A6"), "", R("B1:B6"), ""}, N(1)},
        {"COUNTIFS", {R("F:F"), "", R("G:G"), ""}, N(1048571)},
        {"COUNTIFS", {R("D1:D5"), ">10", R("E1:E4"), "t*"}, E(kValue)},
        {"AVERAGEIFS", {R("D1:D5"), R("E1:E5"), "f*"}, N(45)},
    });
}

TEST(FormulaFunctions, DatesAreSerialsOfThe1900System) {
    Check({
        {"DATE", {2026, 12, 16}, N(46372)},
        {"DATE", {1900, 1, 1}, N(1)},
        {"DATE", {1900, 2, 28}, N(59)},
        {"DATE", {1900, 2, 29}, N(60)},
        {"DATE", {1900, 3, 1}, N(61)},
        {"DATE", {1900, 3, 0}, N(60)},
        {"DATE", {1900, 1, 0}, N(0)},
        {"DATE", {2026, 13, 1}, N(46388)},
        {"DATE", {2026, 1, 0}, N(46022)},
        {"DATE", {2026, -1, 1}, N(45962)},
        {"DATE", {99, 1, 1}, N(36161)},
        {"DATE", {9999, 12, 31}, N(2958465)},
        {"DATE", {9999, 12, 32}, E(kNum)},
        {"DATE", {10000, 1, 1}, E(kNum)},
        {"DATE", {-1, 1, 1}, E(kNum)},
        {"DATE", {1900, 1, -1}, E(kNum)},
        {"DATE", {2026, 1e300, 1}, E(kNum)},
        {"YEAR", {46372}, N(2026)},
        {"MONTH", {46372.99}, N(12)},
        {"DAY", {46372}, N(16)},
        {"DAY", {59}, N(28)},
        {"DAY", {60}, N(29)},
        {"MONTH", {60}, N(2)},
        {"DAY", {61}, N(1)},
        {"DAY", {0}, N(0)},
        {"YEAR", {0}, N(1900)},
        {"YEAR", {2958465}, N(9999)},
        {"YEAR", {2958466}, E(kNum)},
        {"YEAR", {-1}, E(kNum)},
        {"YEAR", {"x"}, E(kValue)},
        {"DAY", {"2024-03-05"}, N(5)},
        {"MONTH", {"2024-03-05 08:00"}, N(3)},
        {"NOW", {}, N(46372.75)},
        {"TODAY", {}, N(46372)},
    });
}

TEST(FormulaFunctions, FunctionsOfSingleValuesGoElementByElementOverArrays) {
    Check({
        {"LEN", {Arr(2, 1, {T("ab"), T(P("Ōtaki"))})}, Arr(2, 1, {N(2), N(5)})},
        {"ROUND", {Arr(2, 1, {N(1.25), N(2.55)}), 1}, Arr(2, 1, {N(1.3), N(2.6)})},
        {"ISNUMBER", {Arr(1, 2, {N(1), T("a")})}, Arr(1, 2, {B(true), B(false)})},
        {"MID", {"abc", Arr(1, 2, {N(1), N(3)}), 1}, Arr(1, 2, {T("a"), T("c")})},
        {"POWER", {Arr(2, 1, {N(2), N(3)}), Arr(3, 1, {N(1), N(2), N(3)})}, Arr(3, 1, {N(2), N(9), E(kNA)})},
        {"POWER", {Arr(1, 2, {N(2), N(3)}), Arr(2, 1, {N(1), N(2)})}, Arr(2, 2, {N(2), N(4), N(3), N(9)})},
        {"UPPER", {Arr(2, 1, {T(P("ō")), E(kDiv0)})}, Arr(2, 1, {T(P("Ō")), E(kDiv0)})},
        {"ISBLANK", {Arr(2, 1, {Value::Blank(), N(0)})}, Arr(2, 1, {B(true), B(false)})},
        {"LEN", {R("B6")}, N(5)},
    });
}

// Each case: the arguments asked for, in the order given.
TEST(FormulaFunctions, OnlyTheBranchTakenIsEvaluated) {
    struct Lazy {
        const char* Name;
        std::vector<A> Args;
        std::vector<int> Asked;
    };
    const Lazy rows[] = {
        {"IF", {B(true), 1, 2}, {1, 1, 0}},
        {"IF", {B(false), 1, 2}, {1, 0, 1}},
        {"IF", {B(false), 1}, {1, 0}},
        {"IFERROR", {5, 1}, {1, 0}},
        {"IFERROR", {E(kRef), 1}, {1, 1}},
        {"IFNA", {E(kNA), 1}, {1, 1}},
        {"IFNA", {E(kDiv0), 1}, {1, 0}},
        {"CHOOSE", {2, 1, 2, 3}, {1, 0, 1, 0}},
        {"CHOOSE", {9, 1, 2, 3}, {1, 0, 0, 0}},
    };
    for (const Lazy& row : rows) {
        auto book = MakeBook();
        FakeArgs args(row.Args);
        CallBody(*book, row.Name, args);
        EXPECT_EQ(args.Asked, row.Asked) << row.Name;
    }
}

// Past the book's budget a walk over a range stops and answers "#CALC!".
TEST(FormulaFunctions, ABudgetSpentInARangeIsCalc) {
    const Call calls[] = {
        {"SUM", {R("F:F")}, E(kCalc)},
        {"COUNT", {R("F:F")}, E(kCalc)},
        {"COUNTA", {R("F:F")}, E(kCalc)},
        {"COUNTBLANK", {R("F:F")}, E(kCalc)},
        {"AND", {R("F:F")}, E(kCalc)},
        {"MEDIAN", {R("F:F")}, E(kCalc)},
        {"LARGE", {R("F:F"), 1}, E(kCalc)},
        {"SUMPRODUCT", {R("F:F")}, E(kCalc)},
        {"CONCAT", {R("F:F")}, E(kCalc)},
        {"COUNTIF", {R("F:F"), ">1"}, E(kCalc)},
        {"COUNTIF", {R("F:F"), ""}, E(kCalc)},
        {"SUMIF", {R("F:F"), ">1"}, E(kCalc)},
        {"VLOOKUP", {100, R("F:F"), 1, B(false)}, E(kCalc)},
        {"VLOOKUP", {1000, R("F:F"), 1}, E(kCalc)},
        {"MATCH", {100, R("F:F"), 0}, E(kCalc)},
        {"REPT", {"x", 5000}, E(kCalc)},
    };
    for (const Call& c : calls) {
        auto book = MakeBook();
        book->Budget = 1;
        FakeArgs args(c.Args);
        const Value got = CallBody(*book, c.Name, args);
        EXPECT_TRUE(Same(got, c.Want.V)) << c.Name << " gave " << Show(got);
    }
}

// A wildcard with ? is tried letter by letter, and criteria read each text
// of a range letter by letter: long ones spend the budget and stop there.
TEST(FormulaFunctions, LongTextsSpendTheBudgetLetterByLetter) {
    const std::string hay(30000, 'a'), needle = std::string(3000, 'a') + "?b";
    const Call calls[] = {
        {"SEARCH", {needle, hay}, E(kCalc)},
        {"MATCH", {"*" + needle + "*", Arr(1, 1, {T(hay)}), 0}, E(kCalc)},
        {"SEARCH", {std::string(3000, 'a') + "b", hay}, E(kValue)},  // no ?: linear, within the budget
        // Long texts in every cell of a range: each compared costs its letters.
        {"COUNTIF", {R("K1:K40"), "b*"}, E(kCalc)},
        {"COUNTIF", {R("K1:K40"), ">b"}, E(kCalc)},
        {"COUNTIF", {R("K1:K40"), 1}, E(kCalc)},
        {"MATCH", {"b", R("K1:K40"), 0}, E(kCalc)},
        {"COUNTIF", {R("K1:K2"), "a*"}, N(2)},
    };
    for (const Call& c : calls) {
        auto book = MakeBook();
        for (int32_t row = 0; row < 40; ++row) book->Put(10, row, T(hay));
        book->Budget = 100'000;
        FakeArgs args(c.Args);
        const Value got = CallBody(*book, c.Name, args);
        EXPECT_TRUE(Same(got, c.Want.V)) << c.Name << " gave " << Show(got);
    }
}

// Whether pattern (? one letter, * any) matches all of text, the slow way.
bool WildMatch(std::string_view p, std::string_view t) {
    if (p.empty()) return t.empty();
    if (p[0] == '*') return WildMatch(p.substr(1), t) || (!t.empty() && WildMatch(p, t.substr(1)));
    if (t.empty()) return false;
    return (p[0] == '?' || std::tolower(p[0]) == std::tolower(t[0])) && WildMatch(p.substr(1), t.substr(1));
}

// Every pattern of up to four of a b ? * against every text of up to five of
// a and B: MATCH takes the whole text, SEARCH the first place where a
// start of the rest matches.
TEST(FormulaFunctions, WildcardsAgreeWithMatchingLetterByLetter) {
    auto all = [](std::string_view letters, size_t longest) {
        std::vector<std::string> out{""};
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].size() < longest)
                for (const char c : letters) out.push_back(out[i] + c);
        return out;
    };
    const std::vector<std::string> patterns = all("ab?*", 4), texts = all("aB", 5);
    auto book = MakeBook();
    for (const std::string& p : patterns)
        for (const std::string& t : texts) {
            FakeArgs match{{p, Arr(1, 1, {T(t)}), 0}};
            const bool whole = WildMatch(p, t);
            EXPECT_TRUE(Same(CallBody(*book, "MATCH", match), whole ? N(1) : E(kNA))) << p << " " << t;
            int at = -1;
            for (size_t s = 0; s <= t.size() && at < 0; ++s)
                for (size_t k = 0; s + k <= t.size() && at < 0; ++k)
                    if (WildMatch(p, t.substr(s, k))) at = int(s);
            FakeArgs search{{p, t}};
            EXPECT_TRUE(Same(CallBody(*book, "SEARCH", search), at < 0 ? E(kValue) : N(at + 1))) << p << " " << t;
        }
}

// Whole columns and the whole sheet cost the cells stored, never the
// cells spanned: the reads of the book stay a handful.
TEST(FormulaFunctions, RangesCostTheirStoredCells) {
    const Call calls[] = {
        {"SUM", {R("A1:XFD1048576")}, E(kNA)},
        {"COUNTBLANK", {R("A:F")}, N(6.0 * 1048576 - 24)},
        {"COUNTIF", {R("A:XFD"), ""}, N(17179869184.0 - 38)},
        {"SUMIF", {R("F:F"), "", R("G:G")}, N(60)},
        {"COUNTIFS", {R("F:F"), "", R("G:G"), ""}, N(1048571)},
        {"SUMIFS", {R("F:F"), R("G:G"), "<>30"}, N(105)},
        {"SUMPRODUCT", {R("A:A"), R("D:D")}, N(10 + 40)},
        {"MATCH", {1000, R("F:F")}, N(1048576)},
        {"CONCAT", {R("G:G")}, "40302010"},
    };
    for (const Call& c : calls) {
        auto book = MakeBook();
        FakeArgs args(c.Args);
        const Value got = CallBody(*book, c.Name, args);
        EXPECT_TRUE(Same(got, c.Want.V)) << c.Name << " gave " << Show(got);
        EXPECT_LE(book->CellReads + book->Visits, 3 * int(book->Cells.size())) << c.Name;
    }
}

TEST(FormulaFunctions, TheTableNamesEachFunctionOnceWithItsArgumentCounts) {
    size_t count = 0;
    const FunctionInfo* table = FunctionTable(count);
    std::map<std::string, const FunctionInfo*> byName;
    for (size_t i = 0; i < count; ++i) {
        const FunctionInfo& f = table[i];
        EXPECT_TRUE(byName.emplace(f.Name, &f).second) << f.Name << " twice";
        EXPECT_EQ(platform::UpperCaseLetters(f.Name), f.Name);
        EXPECT_LE(f.MinArgs, f.MaxArgs) << f.Name;
        // Computed in every calculation: the time, random numbers, references
        // made while computing, and what a cell or the book is (CELL, INFO).
        const std::string name = f.Name;
        EXPECT_EQ(f.Volatile, name == "NOW" || name == "TODAY" || name == "OFFSET" || name == "INDIRECT" || name == "RAND" ||
                                  name == "RANDBETWEEN" || name == "CELL" || name == "INFO") << f.Name;
        EXPECT_EQ(FindFunction(platform::LowerCaseLetters(f.Name)), &f) << f.Name;
    }
    EXPECT_EQ(FindFunction("NOSUCH"), nullptr);
    EXPECT_EQ(FindFunction("SU"), nullptr);
    struct Counts {
        const char* Name;
        int Min, Max;
    };
    const Counts counts[] = {
        {"IF", 2, 3},        {"SUM", 1, 255},     {"ROUND", 2, 2},   {"PI", 0, 0},         {"ROW", 0, 1},
        {"VLOOKUP", 3, 4},   {"HLOOKUP", 3, 4},   {"MATCH", 2, 3},   {"INDEX", 2, 4},      {"TEXT", 2, 2},
        {"SUBTOTAL", 2, 255}, {"COUNTIFS", 2, 255}, {"SUMIFS", 3, 255}, {"SUMIF", 2, 3},   {"LEFT", 1, 2},
        {"MID", 3, 3},       {"CEILING", 2, 2},   {"LOG", 1, 2},     {"TRUNC", 1, 2},      {"CHOOSE", 2, 255},
        {"FIND", 2, 3},      {"SEARCH", 2, 3},    {"SUBSTITUTE", 3, 4}, {"REPLACE", 4, 4}, {"DATE", 3, 3},
        {"NOW", 0, 0},       {"TODAY", 0, 0},     {"NA", 0, 0},      {"IFERROR", 2, 2},    {"COUNTBLANK", 1, 1},
        {"OFFSET", 3, 5},    {"INDIRECT", 1, 2},  {"WORKDAY", 2, 3}, {"DATEDIF", 3, 3},
    };
    for (const Counts& c : counts) {
        const FunctionInfo* f = FindFunction(c.Name);
        ASSERT_NE(f, nullptr) << c.Name;
        EXPECT_EQ(f->MinArgs, c.Min) << c.Name;
        EXPECT_EQ(f->MaxArgs, c.Max) << c.Name;
    }
}

// Every body copes with the fewest and the most arguments its entry allows,
// of every kind a value has.
TEST(FormulaFunctions, EveryBodyAnswersAtBothEndsOfItsArgumentCount) {
    size_t count = 0;
    const FunctionInfo* table = FunctionTable(count);
    const Value kinds[] = {N(1), Value::Blank(), T("x"), B(true), E(kNA), R("A1:B6"), R("F:F"),
                           Arr(2, 2, {N(1), T("a"), B(false), E(kRef)})};
    for (size_t i = 0; i < count; ++i)
        for (const int n : {int(table[i].MinArgs), int(table[i].MaxArgs)})
            for (const Value& kind : kinds) {
                auto book = MakeBook();
                FakeArgs args{std::vector<A>(size_t(n), A(kind))};
                const Value got = CallFunction(table[i], *book, args);
                EXPECT_FALSE(got.IsText() && platform::LetterCount(got.Text) > kMaxTextLetters) << table[i].Name;
            }
}

} // namespace formula_functions_test
