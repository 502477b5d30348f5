// Books of the shapes ordinary books have (running totals, shares of a
// column's sum, counts and sums per name, exact and sorted lookups into
// long tables) compute whole at tens of thousands of rows, and an edit in a
// range read through an index is seen by every formula that reads it.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaSum.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

using namespace platform::sheet;
using platform::sheet::formula::CompensatedSum;

namespace formula_range_cache {

// Names as typed (UTF-8) and which of them are equal as criteria compare
// them: case aside, letter by letter (a decomposed macron is a letter of
// its own).
struct Name {
    const char* Utf8;
    int Class;
};
const Name kNames[] = {
    {"Whangārei", 0},  {"WHANGĀREI", 0},     {"whangārei", 0},      {"Ōtaki", 1},    {"ōtaki", 1},
    {"ŌTAKI", 1},      {"O\u0304taki", 2},   {"o\u0304taki", 2},    {"Taupō", 3},    {"Whangarei", 4},
    {"Kaikōura", 5},   {"Ngāruawāhia", 6},
};
constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);
const std::string kLong = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "Ōtaki ";
    return s;
}();

// A cell as the test keeps it beside the book: a number or a text (with
// its class of equal texts), or nothing.
struct Cell {
    enum { None, Number, Text } K = None;
    double Num = 0;
    std::string Utf8;
    long long Class = 0;
};
Cell Num(double v) { return {Cell::Number, v, {}, 0}; }
Cell Txt(const std::string& utf8, long long cls) { return {Cell::Text, 0, utf8, cls}; }

// What a formula cell should show: a number, or a text ("#N/A").
struct Expected {
    bool IsNumber = true;
    double Num = 0;
    std::string Shown;
};
Expected Shows(double v) { return {true, v, {}}; }
Expected Shows(const char* t) { return {false, 0, t}; }

using Columns = std::unordered_map<int32_t, std::vector<Cell>>;  // by column

struct Shape {
    const char* Name;
    // The cells of columns A, C, D, E, F for n rows.
    std::function<void(Columns&, int32_t n)> Data;
    // The formula of column B at row i (0-based).
    std::function<std::string(int32_t i)> Formula;
    // Every row's expected value, computed from the columns.
    std::function<std::vector<Expected>(const Columns&, int32_t n)> Expect;
    // One edit inside the range the formulas read.
    std::function<std::pair<int32_t, Cell>(int32_t n, int32_t& row)> Edit;
};

void Write(Workbook& b, int32_t col, int32_t row, const Cell& c) {
    if (c.K == Cell::Number) b.SetCellNumber(0, col, row, c.Num);
    if (c.K == Cell::Text) b.SetCellText(0, col, row, platform::Utf8ToCp1252(c.Utf8));
    if (c.K == Cell::None) b.SetCellText(0, col, row, "");
}

std::string A(int32_t i) { return "A" + std::to_string(i + 1); }

double Quarters(int32_t i, int mod) { return double((int64_t(i) * 7919) % mod) / 4 - 50; }

Cell NameAt(int32_t i) {
    if (i % 97 == 5) return Txt(kLong, 100);
    const Name& n = kNames[(int64_t(i) * 31 + i / 7) % kNameCount];
    return Txt(n.Utf8, n.Class);
}

// The table's row of key k (keys are j * 7919 modulo n).
int32_t KeyRow(int32_t k, int32_t n) {
    for (int32_t j = 0; j < n; ++j)
        if ((int64_t(j) * 7919) % n == k) return j;
    return 0;
}

// Per class of the criteria column: count, sum and numbers summed of the
// summed column, added in row order.
struct Group {
    double Count = 0, Sum = 0, Numbers = 0;
};
std::unordered_map<long long, Group> Groups(const std::vector<Cell>& crit, const std::vector<Cell>* sum) {
    std::unordered_map<long long, Group> g;
    for (size_t j = 0; j < crit.size(); ++j) {
        if (crit[j].K != Cell::Text) continue;
        Group& x = g[crit[j].Class];
        ++x.Count;
        if (sum && (*sum)[j].K == Cell::Number) {
            x.Sum += (*sum)[j].Num;
            ++x.Numbers;
        }
    }
    return g;
}

std::vector<Shape> Shapes() {
    std::vector<Shape> s;
    s.push_back({"running totals",
                 [](Columns& c, int32_t n) {
                     for (int32_t i = 0; i < n; ++i) c[0].push_back(Num(Quarters(i, 1000)));
                     c[0][3] = Txt("Ōtaki", 1);  // a text the sum passes
                 },
                 [](int32_t i) {
                     const char* f[] = {"SUM", "SUM", "SUM", "MAX", "MIN", "COUNT", "AVERAGE"};
                     return "=" + std::string(f[i % 7]) + "($A$1:" + A(i) + ")";
                 },
                 [](const Columns& c, int32_t n) {
                     std::vector<Expected> e;
                     double sum = 0, count = 0, lo = HUGE_VAL, hi = -HUGE_VAL;
                     for (int32_t i = 0; i < n; ++i) {
                         const Cell& x = c.at(0)[size_t(i)];
                         if (x.K == Cell::Number) {
                             sum += x.Num, ++count;
                             lo = std::min(lo, x.Num), hi = std::max(hi, x.Num);
                         }
                         const double v[] = {sum, sum, sum, hi, lo, count, sum / count};
                         e.push_back(Shows(v[i % 7]));
                     }
                     return e;
                 },
                 [](int32_t n, int32_t& row) {
                     row = n / 2;
                     return std::pair{0, Num(1e6 + 0.25)};
                 }});
    s.push_back({"shares of a column's sum",
                 [](Columns& c, int32_t n) {
                     for (int32_t i = 0; i < n; ++i) c[0].push_back(Num(Quarters(i, 1000) + 60));
                 },
                 [](int32_t i) { return "=" + A(i) + "/SUM(A:A)"; },
                 [](const Columns& c, int32_t n) {
                     double total = 0;
                     for (const Cell& x : c.at(0)) total += x.Num;
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) e.push_back(Shows(c.at(0)[size_t(i)].Num / total));
                     return e;
                 },
                 [](int32_t n, int32_t& row) {
                     row = n - 1;
                     return std::pair{0, Num(12345.5)};
                 }});
    const auto names = [](Columns& c, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            c[0].push_back(NameAt(i));
            c[2].push_back(i % 11 == 3 ? Txt("n/a", 99) : Num(double((int64_t(i) * 37) % 100) / 8));
            c[5].push_back(Num(double(i % 3)));
        }
    };
    const auto renamed = [](int32_t n, int32_t& row) {
        row = n / 3;
        return std::pair{0, Txt("Ōtaki", 1)};
    };
    s.push_back({"COUNTIF per name", names, [](int32_t i) { return "=COUNTIF(A:A," + A(i) + ")"; },
                 [](const Columns& c, int32_t n) {
                     const auto g = Groups(c.at(0), nullptr);
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) e.push_back(Shows(g.at(c.at(0)[size_t(i)].Class).Count));
                     return e;
                 },
                 renamed});
    s.push_back({"SUMIF per name", names, [](int32_t i) { return "=SUMIF(A:A," + A(i) + ",C:C)"; },
                 [](const Columns& c, int32_t n) {
                     const auto g = Groups(c.at(0), &c.at(2));
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) e.push_back(Shows(g.at(c.at(0)[size_t(i)].Class).Sum));
                     return e;
                 },
                 [](int32_t n, int32_t& row) {
                     row = n / 4;
                     return std::pair{2, Num(1000.125)};
                 }});
    s.push_back({"AVERAGEIF per name", names, [](int32_t i) { return "=AVERAGEIF(A:A," + A(i) + ",C:C)"; },
                 [](const Columns& c, int32_t n) {
                     const auto g = Groups(c.at(0), &c.at(2));
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         const Group& x = g.at(c.at(0)[size_t(i)].Class);
                         e.push_back(Shows(x.Sum / x.Numbers));
                     }
                     return e;
                 },
                 renamed});
    s.push_back({"COUNTIFS per name and kind", names,
                 [](int32_t i) { return "=COUNTIFS(A:A," + A(i) + ",F:F,F" + std::to_string(i + 1) + ")"; },
                 [](const Columns& c, int32_t n) {
                     std::unordered_map<long long, double> count;
                     for (int32_t j = 0; j < n; ++j)
                         count[c.at(0)[size_t(j)].Class * 4 + (long long)c.at(5)[size_t(j)].Num] += 1;
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i)
                         e.push_back(Shows(count.at(c.at(0)[size_t(i)].Class * 4 + (long long)c.at(5)[size_t(i)].Num)));
                     return e;
                 },
                 renamed});
    // Keys: a name and a number, in some case or form; looked up by rows
    // that name keys in another case, or keys not in the table.
    s.push_back({"MATCH of texts, exact",
                 [](Columns& c, int32_t n) {
                     for (int32_t j = 0; j < n; ++j) {
                         const int32_t k = int32_t((int64_t(j) * 7919) % n);
                         const Name& nm = kNames[k % kNameCount];
                         c[3].push_back(Txt(std::string(nm.Utf8) + " " + std::to_string(k), nm.Class * 10000000LL + k));
                     }
                     for (int32_t i = 0; i < n; ++i) {
                         const int32_t k = int32_t((int64_t(i) * 13) % (n + n / 10));
                         const Name& nm = kNames[(k + i) % kNameCount];
                         c[0].push_back(Txt(std::string(nm.Utf8) + " " + std::to_string(k), nm.Class * 10000000LL + k));
                     }
                 },
                 [](int32_t i) { return "=MATCH(" + A(i) + ",D:D,0)"; },
                 [](const Columns& c, int32_t n) {
                     std::unordered_map<long long, int32_t> first;
                     for (int32_t j = 0; j < n; ++j) first.try_emplace(c.at(3)[size_t(j)].Class, j);
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         auto it = first.find(c.at(0)[size_t(i)].Class);
                         e.push_back(it == first.end() ? Shows("#N/A") : Shows(it->second + 1));
                     }
                     return e;
                 },
                 [](int32_t n, int32_t& row) {
                     // The key the second row looks up is renamed.
                     row = KeyRow(13, n);
                     return std::pair{3, Txt("Taupō 13", 3 * 10000000LL + 13)};
                 }});
    const auto numberTable = [](Columns& c, int32_t n) {
        for (int32_t j = 0; j < n; ++j) {
            c[3].push_back(Num(double((int64_t(j) * 7919) % n)));
            c[4].push_back(Num(j * 2 + 0.5));
        }
        for (int32_t i = 0; i < n; ++i) c[0].push_back(Num(double((int64_t(i) * 13) % (n + n / 10))));
    };
    s.push_back({"VLOOKUP of numbers, exact", numberTable,
                 [](int32_t i) { return "=VLOOKUP(" + A(i) + ",D:E,2,FALSE)"; },
                 [](const Columns& c, int32_t n) {
                     std::unordered_map<double, double> at;
                     for (int32_t j = 0; j < n; ++j) at.try_emplace(c.at(3)[size_t(j)].Num, c.at(4)[size_t(j)].Num);
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         auto it = at.find(c.at(0)[size_t(i)].Num);
                         e.push_back(it == at.end() ? Shows("#N/A") : Shows(it->second));
                     }
                     return e;
                 },
                 [](int32_t n, int32_t& row) {
                     row = KeyRow(13, n);  // the key the second row looks up
                     return std::pair{3, Num(-7)};
                 }});
    s.push_back({"VLOOKUP of sorted numbers, nearest below",
                 [](Columns& c, int32_t n) {
                     for (int32_t j = 0; j < n; ++j) {
                         c[3].push_back(Num(j * 3.0));
                         c[4].push_back(Num(j));
                     }
                     for (int32_t i = 0; i < n; ++i) c[0].push_back(Num(double((int64_t(i) * 7) % (3LL * n + 5)) - 2));
                 },
                 [](int32_t i) { return "=VLOOKUP(" + A(i) + ",D:E,2,TRUE)"; },
                 [](const Columns& c, int32_t n) {
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         // The last key not past the value (the keys ascend).
                         const double x = c.at(0)[size_t(i)].Num;
                         int32_t lo = 0, hi = n;
                         while (lo < hi) {
                             const int32_t mid = (lo + hi) / 2;
                             if (c.at(3)[size_t(mid)].Num <= x)
                                 lo = mid + 1;
                             else
                                 hi = mid;
                         }
                         e.push_back(lo == 0 ? Shows("#N/A") : Shows(c.at(4)[size_t(lo - 1)].Num));
                     }
                     return e;
                 },
                 [](int32_t, int32_t& row) {
                     row = 2;  // 6 becomes 5, still ascending: the second row (5) finds it
                     return std::pair{3, Num(5)};
                 }});
    return s;
}

// Every formula's shown value against the expected; the first few
// mismatches are told.
void Check(const Workbook& b, const std::vector<Expected>& e, const std::string& what) {
    int wrong = 0;
    for (size_t i = 0; i < e.size() && wrong < 5; ++i) {
        double v = 0;
        const bool number = b.GetCellNumber(0, 1, int32_t(i), v);
        const bool ok = e[i].IsNumber ? number && v == e[i].Num : b.GetCellText(0, 1, int32_t(i)) == e[i].Shown;
        if (ok) continue;
        ++wrong;
        ADD_FAILURE() << what << " row " << i + 1 << ": shows " << b.GetCellText(0, 1, int32_t(i)) << ", expected "
                      << (e[i].IsNumber ? std::to_string(e[i].Num) : e[i].Shown);
    }
    EXPECT_FALSE(b.CalculationStopped()) << what;
}

// Under a sanitizer a book of 100,000 rows takes a minute; the plain build
// checks those.
#if defined(__SANITIZE_ADDRESS__)
#define BRAKON_FORMULA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRAKON_FORMULA_SANITIZED 1
#endif
#endif
#ifdef BRAKON_FORMULA_SANITIZED
const std::vector<int32_t> kRows{10000};
#else
const std::vector<int32_t> kRows{10000, 100000};
#endif

TEST(FormulaRangeCache, CommonShapesComputeWholeAndSeeEdits) {
    for (const Shape& shape : Shapes())
        for (const int32_t n : kRows) {
            const std::string what = std::string(shape.Name) + " at " + std::to_string(n);
            Columns c;
            shape.Data(c, n);
            Workbook b;
            b.BeginLoad();
            for (const auto& [col, cells] : c)
                for (size_t i = 0; i < cells.size(); ++i) Write(b, col, int32_t(i), cells[i]);
            for (int32_t i = 0; i < n; ++i) b.SetCellText(0, 1, i, shape.Formula(i));
            b.EndLoad();
            Check(b, shape.Expect(c, n), what);
            // An edit inside the range read: every formula sees it.
            int32_t row = 0;
            const auto [col, cell] = shape.Edit(n, row);
            c[col][size_t(row)] = cell;
            Write(b, col, row, cell);
            Check(b, shape.Expect(c, n), what + " after an edit");
        }
}

// A cell typed as a user types it: "=..." a formula, "#" a number, else a text.
void Type(Workbook& b, int32_t col, int32_t row, const std::string& utf8) {
    if (!utf8.empty() && utf8[0] == '#')
        b.SetCellNumber(0, col, row, std::stod(utf8.substr(1)));
    else
        b.SetCellText(0, col, row, platform::Utf8ToCp1252(utf8));
}

// Values of every kind a range may hold, those equal as criteria compare
// them in several forms: numbers nearly equal, numbers and number texts,
// texts in other cases and with macrons composed and decomposed, truth
// values and their texts, errors, empty texts, wildcards as letters.
const char* const kMixed[] = {
    "#1", "#2", "#0.3", "#0.30000000000000004", "#5", "5", " 5 ", "5.0", "1E3", "1e3", "#1000", "=TRUE()",
    "=FALSE()", "TRUE", "=NA()", "=1/0", "=\"\"", "Ōtaki", "ōtaki", "O\u0304taki", "o\u0304TAKI", "a*", "a~*",
    "abc", "ABC", "a?c", "", "Whangārei", "#3", "#-2", "2020-01-01", "zz", "", "#7.5", "#1e-300", "#-0.3",
    "=$G$1",  // a formula whose result changes with G1
    "#1e16", "#-1e16", "2020-01-01T10:00", "2020-01-01t10:00",  // sums that round; texts of one folding, one a date
};
constexpr int32_t kMixedRows = 100;

// Fills A1:C100 (values, numbers summed, kinds), D1:D100, H1:J100 (keys,
// an order, whole numbers summed, keys again) and A200:CV201 (the values and numbers
// across) with the values in a scrambled order; `shift` scrambles them
// otherwise.
void FillMixed(Workbook& b, int shift) {
    const int32_t count = int32_t(sizeof kMixed / sizeof kMixed[0]);
    b.BeginUpdate();
    for (int32_t i = 0; i < kMixedRows; ++i) {
        const std::string v = kMixed[(i * 7 + shift) % count];
        // Sums that round (1e16 and halves) before an error far down.
        const std::string sum = i == 90   ? "=1/0"
                                : i == 7  ? "#1e16"
                                : i == 40 ? "#-1e16"
                                          : (i % 9 == 4 ? "n" : "#" + std::to_string(double(i % 13) / 2));
        Type(b, 0, i, v);
        Type(b, 1, i, sum);
        b.SetCellNumber(0, 2, i, i % 3);
        // Keys (D) of groups large and of one row, the last first met in
        // the last row; an order (H) of every kind but blanks and errors,
        // so that each kind's sorted list borders the next; whole numbers
        // summed (I), with nothing and an error in a few rows.
        const char* const keys[] = {"#1", "abc", "=TRUE()", "zz"};
        const char* const orders[] = {"#1",  "#2",  "#2", "#3.5", "#4", "#6", "#-1", "#0",       "=TRUE()", "=FALSE()",
                                      "=TRUE()", "abc", "ABC", "n",   "Ōtaki", "o\u0304taki", "zz", "b", "#5", "#2"};
        Type(b, 3, i, i == 99 ? "Ōtaki" : i == 50 ? "Whangārei" : keys[(i + shift) % 4]);
        Type(b, 7, i, orders[(i * 3 + shift) % 20]);
        Type(b, 8, i, i == 77 ? "=1/0" : i % 11 == 5 ? "n" : "#" + std::to_string((i * 37 + shift) % 23 - 9));
        if (i % 2 == 0) Type(b, 9, i, keys[(i / 2 + shift) % 4]);  // J: keys in every other row
        Type(b, i, 199, v);
        Type(b, i, 200, sum);
    }
    b.EndUpdate();
}

// What formulas look up and ask: each value of the range, and criteria.
const char* const kAsked[] = {
    "#1", "#0.3", "#5", "5", "1e3", "=TRUE()", "TRUE", "=NA()", "=1/0", "Ōtaki", "O\u0304TAKI", "ŌTAKI",
    "a*", "a~*", "~*", "?taki", "abc", "Abc", "", "=", "<>", "=5", "<>5", ">2", ">=abc", "=ōtaki", "2020-01-01",
    "#43831", "Whangārei", "zz", "nothing", "#-0.3", "#0", "2020-01-01T10:00", "#1e16",
    // Patterns led by letters, a macron composed and decomposed.
    "Ō*", "o\u0304T*", "wh?ng*", "*ki", "ō?aki",
};

std::vector<std::string> AskingFormulas() {
    const char* const shapes[] = {
        "MATCH(@,$A$1:$A$100,0)",  "MATCH(@,$A$1:$A$100,1)",  "MATCH(@,$A$1:$A$100,-1)",
        "COUNTIF($A$1:$A$100,@)",  "SUMIF($A$1:$A$100,@,$B$1:$B$100)", "AVERAGEIF($A$1:$A$100,@,$B$1:$B$100)",
        "COUNTIFS($A$1:$A$100,@,$C$1:$C$100,1)", "SUMIFS($B$1:$B$100,$A$1:$A$100,@,$C$1:$C$100,\"<>2\")",
        "AVERAGEIFS($B$1:$B$100,$A$1:$A$100,@,$C$1:$C$100,2)", "COUNTIF($A$1:$B$100,@)",
        "VLOOKUP(@,$A$1:$B$100,2,FALSE)", "VLOOKUP(@,$A$1:$B$100,2,TRUE)",
        "HLOOKUP(@,$A$200:$CV$201,2,FALSE)", "HLOOKUP(@,$A$200:$CV$201,2)",
        // Order criteria built from the value, alone and beside criteria
        // of equal values; sums that round, and whole numbers (C).
        "COUNTIF($A$1:$A$100,\">\"&@)", "COUNTIF($A$1:$A$100,\"<=\"&@)",
        "SUMIFS($B$1:$B$100,$C$1:$C$100,1,$A$1:$A$100,\">=\"&@)",
        "SUMIFS($C$1:$C$100,$A$1:$A$100,\"<\"&@)", "AVERAGEIFS($C$1:$C$100,$A$1:$A$100,\">\"&@)",
        "AVERAGEIFS($B$1:$B$100,$A$1:$A$100,\">\"&@,$C$1:$C$100,2)",
        "COUNTIFS($C$1:$C$100,1,$B$1:$B$100,\">=\"&@,$B$1:$B$100,\"<\"&$E$3)",
        "MAXIFS($B$1:$B$100,$A$1:$A$100,@)", "MINIFS($B$1:$B$100,$A$1:$A$100,@,$C$1:$C$100,0)",
        "MAXIFS($C$1:$C$100,$A$1:$A$100,\">=\"&@)", "MINIFS($B$1:$B$100,$C$1:$C$100,2,$A$1:$A$100,\"<\"&@)",
        "RANK(@,$B$1:$B$100)", "RANK(@,$A$1:$A$100,1)", "COUNTIF($A$1:$A$80,@)",
        "SUMPRODUCT(($A$1:$A$100=@)*$B$1:$B$100)",
        // Keys asked with an order of each kind, from either end and
        // between two (the tables' lists of every group and kind).
        "MAXIFS($I$1:$I$100,$D$1:$D$100,@,$H$1:$H$100,\">=2\")", "MINIFS($I$1:$I$100,$D$1:$D$100,@,$H$1:$H$100,\"<4\")",
        "MAXIFS($I$1:$I$100,$D$1:$D$100,@,$H$1:$H$100,\"<n\")", "MINIFS($I$1:$I$100,$D$1:$D$100,@,$H$1:$H$100,\">=\"&@)",
        "SUMIFS($I$1:$I$100,$D$1:$D$100,@,$H$1:$H$100,\">=2\")",
        "AVERAGEIFS($I$1:$I$100,$D$1:$D$100,@,$H$1:$H$100,\"<n\")",
        "COUNTIFS($D$1:$D$100,@,$H$1:$H$100,\">1\",$H$1:$H$100,\"<6\")",
        "MAXIFS($I$1:$I$100,$D$1:$D$100,@,$H$1:$H$100,\">-1\",$H$1:$H$100,\"<5\")",
        // Over a range that holds nothing (K), and over two that never
        // hold a value in the same row.
        "COUNTIFS($K$1:$K$100,@,$H$1:$H$100,\">=2\")", "MAXIFS($I$1:$I$100,$K$1:$K$100,\"<\"&@)",
        "MAXIFS($I$1:$I$100,$J$1:$J$100,@,$J$2:$J$101,@)",
    };
    std::vector<std::string> out;
    for (size_t k = 0; k < sizeof kAsked / sizeof kAsked[0]; ++k)
        for (const char* shape : shapes) {
            std::string f = std::string("=") + shape;
            for (size_t at = f.find('@'); at != std::string::npos; at = f.find('@'))
                f.replace(at, 1, "$E$" + std::to_string(k + 1));
            out.push_back(f);
        }
    // Totals of the same columns from the top, many rows down.
    for (const int32_t bottom : {64, 65, 70, 100, 150})
        for (const char* fn : {"SUM", "COUNT", "COUNTA", "MIN", "MAX", "AVERAGE"})
            for (const char* col : {"A", "B"})
                out.push_back(std::string("=") + fn + "($" + col + "$1:$" + col + "$" + std::to_string(bottom) + ")");
    return out;
}

void FillAsked(Workbook& b, const std::string& g1) {
    for (size_t k = 0; k < sizeof kAsked / sizeof kAsked[0]; ++k) Type(b, 4, int32_t(k), kAsked[k]);
    Type(b, 6, 0, g1);
}

// Each formula alone in a book whose cache was just dropped: its answer by
// walking the cells.
std::vector<std::string> Walked(int shift, const std::string& g1, const std::vector<std::string>& formulas) {
    Workbook b;
    FillMixed(b, shift);
    FillAsked(b, g1);
    std::vector<std::string> out;
    for (size_t i = 0; i < formulas.size(); ++i) {
        b.BeginLoad();  // everything computed anew
        b.SetCellText(0, 10, 300, formulas[i]);
        b.EndLoad();
        out.push_back(b.GetCellText(0, 10, 300));
    }
    return out;
}

// Many formulas over the same ranges answer through the engine's indexes
// and totals what each alone answers by walking the cells, whatever the
// kinds of values and criteria; after edits in those ranges too (an index
// left stale answers the old values).
TEST(FormulaRangeCache, IndexesAnswerAsTheWalk) {
    const std::vector<std::string> formulas = AskingFormulas();
    Workbook b;
    FillMixed(b, 0);
    FillAsked(b, "Ōtaki");
    // Each formula three times, in K, L and M.
    for (size_t i = 0; i < formulas.size(); ++i)
        for (int32_t c = 10; c < 13; ++c) b.SetCellText(0, c, 300 + int32_t(i), formulas[i]);
    const struct {
        int Shift;
        const char* G1;
    } steps[] = {{0, "Ōtaki"}, {5, "Ōtaki"}, {5, "#5"}};
    for (const auto& [shift, g1] : steps) {
        if (shift) FillMixed(b, shift);  // every value moves
        Type(b, 6, 0, g1);               // formulas in the ranges answer anew
        const std::vector<std::string> walked = Walked(shift, g1, formulas);
        int wrong = 0;
        for (size_t i = 0; i < formulas.size() && wrong < 10; ++i)
            for (int32_t c = 10; c < 13; ++c) {
                const std::string shown = b.GetCellText(0, c, 300 + int32_t(i));
                if (shown == walked[i]) continue;
                ++wrong;
                ADD_FAILURE() << formulas[i] << " (shift " << shift
                              << ", G1 " << g1 << "): " << shown << ", walked " << walked[i];
                break;
            }
    }
}

// Arrays over whole columns read the rows the sheet holds and answer as
// the same arrays over those rows; the rows past them add what blanks
// add (a count of cells unlike a value counts every row of the sheet).
TEST(FormulaRangeCache, ArraysOverWholeColumnsAnswerAsOverTheRowsHeld) {
    // Over names (P), amounts whose sums round (Q) and whole numbers (C),
    // and over A and B, which hold errors.
    const char* const forms[] = {
        "SUMPRODUCT(($P:$P=@)*$Q:$Q)",           "SUMPRODUCT(--($P:$P=@),$Q:$Q)",
        "SUMPRODUCT(($P:$P=@)*($C:$C>0)*$Q:$Q)", "SUMPRODUCT(IF($P:$P=@,$Q:$Q,0))",
        "SUMPRODUCT(($P:$P<>@)*($Q:$Q>=2)*$C:$C)", "SUMPRODUCT(($P:$P=@)*$C:$C,$Q:$Q)",
        "SUMPRODUCT(-($P:$P=@)*$Q:$Q)",          "SUMPRODUCT(($A:$A=@)*$B:$B)",
    };
    const auto rows = [](std::string f, const std::string& bottom) {
        for (const char* col : {"A", "B", "C", "P", "Q"}) {
            const std::string whole = std::string("$") + col + ":$" + col;
            for (size_t at = f.find(whole); at != std::string::npos; at = f.find(whole))
                f.replace(at, whole.size(), std::string("$") + col + "$1:$" + col + "$" + bottom);
        }
        return f;
    };
    const auto asked = [](std::string f, size_t k) {
        for (size_t at = f.find('@'); at != std::string::npos; at = f.find('@'))
            f.replace(at, 1, "$E$" + std::to_string(k + 1));
        return "=" + f;
    };
    // Pairs side by side from column DA, beside the last rows held (the
    // values across in rows 200 and 201): whole columns, then the rows
    // held; a count of cells unlike the value adds the rows past them.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t k = 0; k < sizeof kAsked / sizeof kAsked[0]; k += 2) {
        for (const char* f : forms) pairs.push_back({asked(f, k), asked(rows(f, "250"), k)});
        pairs.push_back({asked("SUMPRODUCT(--($P:$P<>@))", k),
                         asked("SUMPRODUCT(--($P$1:$P$250<>@))+(@<>$Z$1)*" + std::to_string(kSheetRows - 250), k)});
    }
    const auto at = [](size_t i, int side) { return std::pair{int32_t(104 + 2 * (i / 100)) + side, int32_t(i % 100)}; };
    Workbook b;
    FillMixed(b, 0);
    FillAsked(b, "Ōtaki");
    b.BeginUpdate();
    for (int32_t i = 0; i < kMixedRows; ++i) {
        Write(b, 15, i, NameAt(i * 5));
        b.SetCellNumber(0, 16, i, i == 7 ? 1e16 : i == 40 ? -1e16 : double(i % 13) / 2 + 0.1);
    }
    for (size_t i = 0; i < pairs.size(); ++i)
        for (const int side : {0, 1}) {
            const auto [col, row] = at(i, side);
            b.SetCellText(0, col, row, platform::Utf8ToCp1252(side ? pairs[i].second : pairs[i].first));
        }
    b.EndUpdate();
    for (const int shift : {0, 5}) {
        if (shift) FillMixed(b, shift);
        int wrong = 0;
        for (size_t i = 0; i < pairs.size() && wrong < 10; ++i) {
            const auto [col, row] = at(i, 0);
            const std::string whole = b.GetCellText(0, col, row), held = b.GetCellText(0, col + 1, row);
            if (whole == held && whole != "#CALC!") continue;
            ++wrong;
            ADD_FAILURE() << pairs[i].first << " (shift " << shift << "): " << whole << ", over the rows held " << held;
        }
    }
    EXPECT_FALSE(b.CalculationStopped());
}

} // namespace formula_range_cache

namespace formula_range_cache {

// A formula that names its own cell without reading it waits until the
// formulas are tried one by one; sums over it computed on their trial read
// its new value, not a total kept from the calculation before.
TEST(FormulaRangeCache, SumsTriedOneByOneReadTheValueTheirRangeNowHolds) {
    Workbook b;
    b.BeginLoad();
    for (int32_t r = 0; r < 100; ++r) b.SetCellNumber(0, 0, r, 1);
    b.SetCellText(0, 0, 4, "=IF(C1>0,C1,A5)");
    b.SetCellNumber(0, 2, 0, 1);
    for (int32_t r = 0; r < 3; ++r) b.SetCellText(0, 1, r, "=SUM(A1:A100)");
    b.EndLoad();
    for (const double c1 : {1.0, 2.0, 7.5, 3.0}) {
        b.SetCellNumber(0, 2, 0, c1);
        for (int32_t r = 0; r < 3; ++r) {
            double sum = 0;
            ASSERT_TRUE(b.GetCellNumber(0, 1, r, sum)) << b.GetCellText(0, 1, r);
            EXPECT_EQ(sum, 99 + c1) << "B" << r + 1 << " with C1 " << c1;
        }
    }
}

} // namespace formula_range_cache

namespace formula_range_cache {

// A column of formulas asking the same answer keeps it once; an edit of any
// cell of any range it reads (the summed range, a second criteria range, a
// range wider than the columns watched one by one) drops it, and each copy
// shows what the formula alone shows after the edit, an error as the very
// error.
TEST(FormulaRangeCache, KeptAnswersFollowAnEditInAnyOfTheirRanges) {
    const char* const names[] = {"Whangārei", "Ōtaki", "O\u0304taki", "Tauranga"};
    // A1:A200 names, B amounts, C classes; A300:CV300 names, A301:CV301
    // amounts; G1 the name asked (row 2, 6, ... of A, column B, F, ... of
    // row 300).
    const auto fill = [&](Workbook& b) {
        for (int32_t i = 0; i < 200; ++i) {
            Type(b, 0, i, names[i % 4]);
            b.SetCellNumber(0, 1, i, double(i % 7) / 2);
            b.SetCellNumber(0, 2, i, i % 3);
        }
        for (int32_t i = 0; i < 100; ++i) {
            Type(b, i, 299, names[i % 4]);
            b.SetCellNumber(0, i, 300, i % 5);
        }
        Type(b, 6, 0, "Ōtaki");
    };
    const struct {
        const char* Formula;
        int32_t Col, Row;
        const char* Typed;
    } cases[] = {
        {"COUNTIF($A$1:$A$200,$G$1)", 0, 16, "ōtaki"},
        {"SUMIF($A$1:$A$200,$G$1,$B$1:$B$200)", 1, 5, "#40"},
        {"AVERAGEIF($A$1:$A$200,$G$1,$B$1:$B$200)", 1, 197, "#40"},
        {"SUMIF($A$1:$A$200,$G$1,$B$1:$B$200)", 1, 1, "=NA()"},
        {"COUNTIFS($A$1:$A$200,$G$1,$C$1:$C$200,1)", 2, 5, "#1"},
        {"SUMIFS($B$1:$B$200,$C$1:$C$200,2,$A$1:$A$200,$G$1)", 0, 2, "Ōtaki"},
        {"SUMIF($A$300:$CV$300,$G$1,$A$301:$CV$301)", 97, 300, "#9"},
        {"COUNTIF($A$300:$CV$301,$G$1)", 50, 300, "ŌTAKI"},
    };
    for (const auto& c : cases) {
        const std::string formula = std::string("=") + c.Formula;
        Workbook b;
        b.BeginLoad();
        fill(b);
        for (int32_t r = 0; r < 10; ++r) b.SetCellText(0, 4, r, formula);
        b.EndLoad();
        const std::string before = b.GetCellText(0, 4, 0);
        Type(b, c.Col, c.Row, c.Typed);
        Workbook alone;
        alone.BeginLoad();
        fill(alone);
        Type(alone, c.Col, c.Row, c.Typed);
        alone.SetCellText(0, 4, 0, formula);
        alone.EndLoad();
        const std::string after = alone.GetCellText(0, 4, 0);
        EXPECT_NE(after, before) << c.Formula << ": the edit changes nothing";
        for (int32_t r = 0; r < 10; ++r)
            EXPECT_EQ(b.GetCellText(0, 4, r), after) << c.Formula << " in E" << r + 1 << ", was " << before;
    }
}

} // namespace formula_range_cache

namespace formula_range_cache {

// Criteria that change from row to row (an order built from the row, a
// window of dates), extremes per name, criteria the same in every row,
// ranks and first occurrences: books of 10,000 rows compute whole, each
// cell the very number a plain loop over the rows gives, after load and
// through edits of every kind.
struct RowShape {
    const char* Name;
    std::function<std::string(int32_t i, int32_t n)> Formula;  // of B at row i of n
    std::function<std::vector<Expected>(const Columns&, int32_t n)> Expect;
    // Rows enough that walking every formula would overrun the book's
    // budget (the test checks that it does).
    int32_t Rows = 2000;
};

// Columns A (names, composed and decomposed), C (whole days), D (tenths,
// with ties) and E (amounts whose sums round) of row i.
void RowData(Columns& c, int32_t i) {
    c[0].push_back(NameAt(i));
    c[1].push_back(Num(i % 2));
    c[2].push_back(Num(45000 + double((int64_t(i) * 37) % 400)));
    c[3].push_back(Num(double((int64_t(i) * 7919) % 1001) / 10));
    c[4].push_back(Num(double((int64_t(i) * 53) % 1000) / 10 - 20 + (i % 7 == 0 ? 0.05 : 0)));
}

std::string R(const char* col, int32_t i) { return col + std::to_string(i + 1); }

long long ClassAt(const Columns& c, size_t j) { return c.at(0)[j].K == Cell::Text ? c.at(0)[j].Class : -1; }

// Rows of each class of names, in order.
std::unordered_map<long long, std::vector<size_t>> ByClass(const Columns& c) {
    std::unordered_map<long long, std::vector<size_t>> by;
    for (size_t j = 0; j < c.at(0).size(); ++j) by[ClassAt(c, j)].push_back(j);
    return by;
}

double At(const Columns& c, int32_t col, size_t j) { return c.at(col)[j].Num; }

// Whether the formula of row i was made for an odd row (column B keeps
// that beside the book, so that it moves with rows inserted and deleted).
bool Odd(const Columns& c, int32_t i) { return c.at(1)[size_t(i)].Num != 0; }

// Each row's sum of the amounts of its name on its day or later.
std::vector<Expected> NameAndLaterDaySums(const Columns& c, int32_t n) {
    const auto by = ByClass(c);
    const auto &days = c.at(2), &amounts = c.at(4);
    // One walk of the name's rows per (name, day): rows of one name share a
    // few hundred days.
    std::map<std::pair<long long, double>, CompensatedSum> known;
    std::vector<Expected> e;
    for (int32_t i = 0; i < n; ++i) {
        const long long cls = ClassAt(c, size_t(i));
        auto [it, added] = known.try_emplace({cls, days[size_t(i)].Num});
        if (added)
            for (const size_t j : by.at(cls))
                if (days[j].Num >= days[size_t(i)].Num) it->second.Add(amounts[j].Num);
        e.push_back(Shows(it->second.Total()));
    }
    return e;
}

std::vector<RowShape> RowShapes() {
    std::vector<RowShape> s;
    s.push_back({"SUMIFS of a name and an order built from the row",
                 [](int32_t i, int32_t) { return "=SUMIFS(E:E,A:A," + R("A", i) + ",C:C,\">=\"&" + R("C", i) + ")"; },
                 NameAndLaterDaySums, 1500});
    s.push_back({"LARGE and SMALL down a column (a top list)",
                 [](int32_t i, int32_t n) {
                     return std::string(i % 2 ? "=SMALL" : "=LARGE") + "(E$1:E$" + std::to_string(n) + ",ROW())";
                 },
                 [](const Columns& c, int32_t n) {
                     std::vector<double> d;
                     for (const Cell& x : c.at(4)) d.push_back(x.Num);
                     std::sort(d.begin(), d.end());
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) e.push_back(Shows(Odd(c, i) ? d[size_t(i)] : d[size_t(n - 1 - i)]));
                     return e;
                 },
                 6000});
    s.push_back({"SUMPRODUCT of a name and an order built from the row",
                 [](int32_t i, int32_t n) {
                     const std::string last = std::to_string(n);
                     return "=SUMPRODUCT(($A$1:$A$" + last + "=" + R("A", i) + ")*($C$1:$C$" + last + ">=" + R("C", i) +
                            ")*$E$1:$E$" + last + ")";
                 },
                 NameAndLaterDaySums, 3000});
    s.push_back({"COUNTIFS over a window of dates",
                 [](int32_t i, int32_t) {
                     return "=COUNTIFS(C:C,\">=\"&" + R("C", i) + ",C:C,\"<\"&" + R("C", i) + "+30)";
                 },
                 [](const Columns& c, int32_t n) {
                     std::vector<double> days;
                     for (const Cell& x : c.at(2)) days.push_back(x.Num);
                     std::sort(days.begin(), days.end());
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         const double d = At(c, 2, size_t(i));
                         e.push_back(Shows(double(std::lower_bound(days.begin(), days.end(), d + 30) -
                                                  std::lower_bound(days.begin(), days.end(), d))));
                     }
                     return e;
                 }});
    s.push_back({"AVERAGEIFS of a name and the days before the row's",
                 [](int32_t i, int32_t) { return "=AVERAGEIFS(E:E,A:A," + R("A", i) + ",C:C,\"<\"&" + R("C", i) + ")"; },
                 [](const Columns& c, int32_t n) {
                     const auto by = ByClass(c);
                     const auto &days = c.at(2), &amounts = c.at(4);
                     std::map<std::pair<long long, double>, std::pair<CompensatedSum, double>> known;  // sum, count
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         const long long cls = ClassAt(c, size_t(i));
                         auto [it, added] = known.try_emplace({cls, days[size_t(i)].Num}, CompensatedSum{}, 0.0);
                         auto& [sum, k] = it->second;
                         if (added)
                             for (const size_t j : by.at(cls))
                                 if (days[j].Num < days[size_t(i)].Num) sum.Add(amounts[j].Num), ++k;
                         e.push_back(k == 0 ? Shows("#DIV/0!") : Shows(sum.Total() / k));
                     }
                     return e;
                 },
                 1500});
    s.push_back({"MAXIFS and MINIFS per name",
                 [](int32_t i, int32_t) { return std::string(i % 2 ? "=MINIFS" : "=MAXIFS") + "(E:E,A:A," + R("A", i) + ")"; },
                 [](const Columns& c, int32_t n) {
                     // The least and largest amount of each name, in one pass.
                     std::unordered_map<long long, std::pair<double, double>> range;
                     for (size_t j = 0; j < c.at(4).size(); ++j) {
                         const double v = c.at(4)[j].Num;
                         auto [it, added] = range.try_emplace(ClassAt(c, j), v, v);
                         it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
                     }
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         const auto& [lo, hi] = range.at(ClassAt(c, size_t(i)));
                         e.push_back(Shows(Odd(c, i) ? lo : hi));
                     }
                     return e;
                 },
                 1500});
    s.push_back({"MAXIFS of the days from the row's, MINIFS of those before, per name",
                 [](int32_t i, int32_t) {
                     return std::string(i % 2 ? "=MINIFS(E:E,A:A," + R("A", i) + ",C:C,\"<\"&" + R("C", i) + ")"
                                              : "=MAXIFS(E:E,A:A," + R("A", i) + ",C:C,\">=\"&" + R("C", i) + ")");
                 },
                 [](const Columns& c, int32_t n) {
                     const auto by = ByClass(c);
                     const auto &days = c.at(2), &amounts = c.at(4);
                     std::map<std::tuple<long long, double, bool>, double> known;
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         const long long cls = ClassAt(c, size_t(i));
                         const double day = days[size_t(i)].Num;
                         const bool least = Odd(c, i);
                         auto [it, added] = known.try_emplace({cls, day, least}, 0.0);
                         if (added) {
                             bool any = false;
                             for (const size_t j : by.at(cls)) {
                                 if (least ? !(days[j].Num < day) : !(days[j].Num >= day)) continue;
                                 const double v = amounts[j].Num;
                                 if (!any || (least ? v < it->second : v > it->second)) it->second = v;
                                 any = true;
                             }
                         }
                         e.push_back(Shows(it->second));
                     }
                     return e;
                 },
                 1500});
    s.push_back({"COUNTIF of one order in every row", [](int32_t, int32_t) { return std::string("=COUNTIF(D:D,\">50\")"); },
                 [](const Columns& c, int32_t n) {
                     double k = 0;
                     for (const Cell& x : c.at(3)) k += x.Num > 50;
                     return std::vector<Expected>(size_t(n), Shows(k));
                 }});
    // "Ō*" composed finds the composed names (and the long text of them),
    // a decomposed "Ō*" the decomposed ones, as the walk compares them.
    s.push_back({"COUNTIF of a pattern with a macron",
                 [](int32_t i, int32_t) {
                     return std::string(i % 2 ? "=COUNTIF(A:A,\"o\u0304*\")" : "=COUNTIF(A:A,\"Ō*\")");
                 },
                 [](const Columns& c, int32_t n) {
                     double composed = 0, decomposed = 0;
                     for (size_t j = 0; j < c.at(0).size(); ++j) {
                         composed += ClassAt(c, j) == 1 || ClassAt(c, j) == 100;
                         decomposed += ClassAt(c, j) == 2;
                     }
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) e.push_back(Shows(Odd(c, i) ? decomposed : composed));
                     return e;
                 },
                 1200});
    s.push_back({"RANK in a column",
                 [](int32_t i, int32_t n) { return "=RANK(" + R("D", i) + ",D$1:D$" + std::to_string(n) + ")"; },
                 [](const Columns& c, int32_t n) {
                     std::vector<double> d;
                     for (const Cell& x : c.at(3)) d.push_back(x.Num);
                     std::sort(d.begin(), d.end());
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i)
                         e.push_back(Shows(double(d.end() - std::upper_bound(d.begin(), d.end(), At(c, 3, size_t(i)))) + 1));
                     return e;
                 }});
    s.push_back({"COUNTIF of the rows so far (first occurrence)",
                 [](int32_t i, int32_t) { return "=COUNTIF($A$1:" + R("A", i) + "," + R("A", i) + ")"; },
                 [](const Columns& c, int32_t n) {
                     std::unordered_map<long long, double> seen;
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) e.push_back(Shows(++seen[ClassAt(c, size_t(i))]));
                     return e;
                 },
                 1600});
    s.push_back({"SUMIF and SUMIFS of the rows so far (a running total per name)",
                 [](int32_t i, int32_t) {
                     const std::string a = "$A$1:" + R("A", i), e = "$E$1:" + R("E", i);
                     return i % 2 ? "=SUMIFS(" + e + "," + a + "," + R("A", i) + ")"
                                  : "=SUMIF(" + a + "," + R("A", i) + "," + e + ")";
                 },
                 [](const Columns& c, int32_t n) {
                     std::unordered_map<long long, CompensatedSum> sums;
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         CompensatedSum& sum = sums[ClassAt(c, size_t(i))];
                         sum.Add(At(c, 4, size_t(i)));
                         e.push_back(Shows(sum.Total()));
                     }
                     return e;
                 },
                 1600});
    // Products of a test and the amounts, in either order; SUMPRODUCT adds
    // as SUM does, keeping what each addition rounds away.
    s.push_back({"SUMPRODUCT of a test of names and amounts",
                 [](int32_t i, int32_t n) {
                     const std::string end = std::to_string(n), test = "(A$1:A$" + end + "=" + R("A", i) + ")";
                     return "=SUMPRODUCT(" + (i % 2 ? "E$1:E$" + end + "*" + test : test + "*E$1:E$" + end) + ")";
                 },
                 [](const Columns& c, int32_t n) {
                     std::unordered_map<long long, std::pair<double, double>> sums;  // sum, what it rounded away
                     for (int32_t j = 0; j < n; ++j) {
                         auto& [sum, lost] = sums[ClassAt(c, size_t(j))];
                         const double x = At(c, 4, size_t(j)), t = sum + x;
                         lost += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
                         sum = t;
                     }
                     std::vector<Expected> e;
                     for (int32_t i = 0; i < n; ++i) {
                         const auto& [sum, lost] = sums.at(ClassAt(c, size_t(i)));
                         e.push_back(Shows(sum + lost));
                     }
                     return e;
                 },
                 1000});
    return s;
}

void WriteRow(Workbook& b, const Columns& c, int32_t i) {
    for (const int32_t col : {0, 2, 3, 4}) Write(b, col, i, c.at(col)[size_t(i)]);
}

// The work of the formula of row i computed alone (asked once, it walks
// its ranges).
uint64_t WalkedAlone(const RowShape& shape, const Columns& c, int32_t i, int32_t n) {
    Workbook b;
    b.BeginLoad();
    for (int32_t j = 0; j < n; ++j) WriteRow(b, c, j);
    b.SetCellText(0, 1, i, platform::Utf8ToCp1252(shape.Formula(i, n)));
    b.EndLoad();
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    return done;
}

TEST(FormulaRangeCache, RowCriteriaComputeWholeThroughEdits) {
    for (const RowShape& shape : RowShapes()) {
        const int32_t kRows = shape.Rows;
        Columns c;
        for (int32_t i = 0; i < kRows; ++i) RowData(c, i);
        int32_t n = kRows;
        Workbook b;
        // A budget of a tenth of a second of work, which walking every
        // formula's ranges (the middle row's as the mean) would overrun.
        b.SetWorkBudget(2'000'000);
        b.BeginLoad();
        for (int32_t i = 0; i < n; ++i) {
            WriteRow(b, c, i);
            b.SetCellText(0, 1, i, platform::Utf8ToCp1252(shape.Formula(i, n)));
        }
        b.EndLoad();
        uint64_t done = 0, budgeted = 0;
        b.FormulaWork(done, budgeted);
        const uint64_t walk = WalkedAlone(shape, c, n / 2, n) * uint64_t(n);
        EXPECT_GT(walk, budgeted * 5 / 4) << shape.Name << ": a walk of " << walk << " units";
        Check(b, shape.Expect(c, n), std::string(shape.Name) + " after load");
        const auto step = [&](const std::string& what) {
            Check(b, shape.Expect(c, n), std::string(shape.Name) + " after " + what);
        };
        // A name renamed (into another class), a day and an amount changed.
        const Columns before = c;
        b.BeginUpdate();
        const size_t renamed = size_t(n) * 6 / 10 + 1, moved = size_t(n) * 7 / 10 + 2, summed = size_t(n) / 8 + 3;
        c[0][renamed] = Txt("o\u0304taki", 2);
        c[2][moved] = Num(45111);
        c[3][moved] = Num(77.7);
        c[4][summed] = Num(1e6 + 0.1);
        WriteRow(b, c, int32_t(renamed));
        WriteRow(b, c, int32_t(moved));
        WriteRow(b, c, int32_t(summed));
        b.EndUpdate();
        step("edits in the criteria and summed ranges");
        ASSERT_TRUE(b.Undo());
        c = before;
        step("Undo");
        // A row deleted: every row below moves up.
        const int32_t deleted = n * 43 / 100 + 1;
        b.DeleteRows(0, deleted, 1);
        for (auto& [col, cells] : c) cells.erase(cells.begin() + deleted);
        --n;
        step("a deleted row");
        // A row inserted and filled as the others.
        ASSERT_TRUE(b.InsertRows(0, 99, 1));
        Columns one;
        RowData(one, 123457);
        one[1][0] = Num(99 % 2);
        for (auto& [col, cells] : c) cells.insert(cells.begin() + 99, one[col][0]);
        ++n;
        b.BeginUpdate();
        WriteRow(b, c, 99);
        b.SetCellText(0, 1, 99, platform::Utf8ToCp1252(shape.Formula(99, n)));
        b.EndUpdate();
        step("an inserted row");
        ASSERT_TRUE(b.RenameSheet(0, "Ōtaki"));
        c[4][5] = Num(-3.3);
        WriteRow(b, c, 5);
        step("a renamed sheet");
    }
}

} // namespace formula_range_cache

namespace formula_range_cache {

// A line of /proc/self/status, in kB.
long long StatusKb(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) kb = std::atoll(line + n + 1);
    std::fclose(f);
    return kb;
}

struct Outcome {
    uint64_t Done = 0, Budgeted = 0;
    long long GrowthMb = -1;
    bool Opened = false;
};

// The book opened in a process of its own, so that its peak of memory is
// its own: the work done and budgeted, and how far memory grew.
Outcome OpenApart(const std::function<void(Workbook&)>& fill, uint64_t budget = 0) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The peak starts again from here.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const long long before = StatusKb("VmRSS:");
        Outcome o;
        {
            Workbook b;
            if (budget) b.SetWorkBudget(budget, true);
            b.BeginLoad();
            fill(b);
            b.EndLoad();
            b.FormulaWork(o.Done, o.Budgeted);
            o.GrowthMb = (StatusKb("VmHWM:") - before) / 1024;
            o.Opened = true;
        }
        const ssize_t written = write(fds[1], &o, sizeof o);
        _exit(written == ssize_t(sizeof o) ? 0 : 1);
    }
    close(fds[1]);
    Outcome o;
    if (read(fds[0], &o, sizeof o) != ssize_t(sizeof o)) o = {};
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return o;
}

// Books of a few kilobytes made to defeat the kept answers and indexes
// (ranges that move with each row, each asked twice, sums from a first
// cell) stay within the work budgeted and well within a gigabyte. Their
// budget's base is a third of a second of work (the default's, tens of
// seconds, holds as well, only slower to reach).
TEST(FormulaRangeCache, HostileBooksStayWithinWorkAndMemory) {
    constexpr int32_t kRows = 2000;
    const auto names = [](Workbook& b) {
        for (int32_t i = 0; i < kRows; ++i) {
            Write(b, 0, i, NameAt(i % 37));
            b.SetCellNumber(0, 2, i, double((int64_t(i) * 7919) % 1000) / 8);
        }
    };
    const struct {
        const char* Name;
        std::function<std::string(int32_t i)> Formula;  // of B, D... at row i
        int Columns;
    } books[] = {
        {"SUMIF summing from a first cell",
         [](int32_t i) { return "=SUMIF(A$1:A$2000,A" + std::to_string(i + 1) + ",C" + std::to_string(i + 1) + ")"; }, 2},
        {"criteria over ranges that move with the row",
         [](int32_t i) {
             const std::string r = std::to_string(i + 1), end = std::to_string(i + 2000);
             return "=SUMIFS(C" + r + ":C" + end + ",A" + r + ":A" + end + ",A" + r + ",C" + r + ":C" + end +
                    ",\">\"&C" + r + ")";
         },
         2},
        {"moving ranges asked twice each",
         [](int32_t i) {
             const std::string r = std::to_string(i + 1), end = std::to_string(i + 3000);
             return "=COUNTIFS(A" + r + ":A" + end + ",A" + r + ",C" + r + ":C" + end + ",\"<\"&C" + r +
                    ")+RANK(C" + r + ",C" + r + ":C" + end + ")+COUNTIF(A$1:A" + end + ",A" + r + ")";
         },
         4},
    };
    for (const auto& book : books) {
        const Outcome o = OpenApart([&](Workbook& b) {
            names(b);
            for (int32_t i = 0; i < kRows; ++i)
                for (int k = 0; k < book.Columns; ++k) b.SetCellText(0, 3 + k, i, book.Formula(i));
        }, 8'000'000);
        ASSERT_TRUE(o.Opened) << book.Name;
        EXPECT_LE(o.Done, o.Budgeted + 10 * uint64_t(kRows) * 64) << book.Name;
        EXPECT_LT(o.GrowthMb, 1024) << book.Name;
    }
}

} // namespace formula_range_cache

namespace formula_range_cache {

// SUMPRODUCT((keys=x)*(order>=y)*amounts) answered through the criteria
// table answers as the same products walked (a fourth factor of 1 keeps
// the walk), whatever odd cell the book holds: kinds the table does not
// take (a text or blank among the orders, a text amount, a truth value or
// an error) are walked, numbers nearly equal compare as the operators
// compare them, and names keep their letters (composed and decomposed
// macrons, case).
// Each comparison is a case of its own: sixteen books of it take a minute
// under the sanitizers.
class FormulaRangeCacheKeyOrder : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Each, FormulaRangeCacheKeyOrder, ::testing::Values(">=", ">", "<=", "<"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string op = info.param;
                             return op == ">=" ? std::string("AtLeast") : op == ">" ? std::string("Above")
                                    : op == "<=" ? std::string("AtMost") : std::string("Below");
                         });

TEST_P(FormulaRangeCacheKeyOrder, KeyAndOrderProductsAnswerAsTheirWalk) {
    constexpr int32_t kRows = 300;
    struct Odd {
        const char* Name;
        int32_t Col;
        const char* Input;  // typed into row 7 (UTF-8); "" leaves it blank
    };
    const Odd odds[] = {
        {"none", -1, ""},
        {"a text among the orders", 2, "soon"},
        {"a blank among the orders", 2, ""},
        {"an order nearly equal to another", 2, "=0.1+0.2"},
        {"a text amount", 4, "x3"},
        {"a number text amount", 4, "=\"5\""},
        {"a truth value amount", 4, "=TRUE()"},
        {"an error amount", 4, "=NA()"},
        {"a truth value key", 0, "=TRUE()"},
        {"an error key", 0, "=1/0"},
        {"a number key", 0, "7"},
        {"a wildcard key", 0, "Ō*"},
        {"a key in capitals", 0, "WHANGĀREI"},
        {"a decomposed key", 0, "O\xcc\x84taki"},
        {"a key reading as a number", 0, "=\"12\""},
        {"a key TRUE as text", 0, "=\"TRUE\""},
    };
    const char* const op = GetParam();
    for (const Odd& odd : odds) {
            Workbook b;
            b.BeginLoad();
            const char* names[] = {"Whangārei", "Ōtaki", "Ōt*", "whangārei", "7"};
            for (int32_t i = 0; i < kRows; ++i) {
                b.SetCellText(0, 0, i, platform::Utf8ToCp1252(names[i % 5]));
                b.SetCellNumber(0, 2, i, i % 3 == 0 ? 0.3 : double((i * 37) % 50) / 10);
                b.SetCellNumber(0, 4, i, double((i * 53) % 100) / 10 - 2.5);
            }
            if (odd.Col >= 0) b.SetCellText(0, odd.Col, 7, platform::Utf8ToCp1252(odd.Input));
            const std::string rows = "$1:$", last = std::to_string(kRows);
            for (int32_t i = 0; i < kRows; ++i) {
                const std::string r = std::to_string(i + 1);
                const std::string products = "($A$1:$A$" + last + "=A" + r + ")*($C$1:$C$" + last + op + "C" + r +
                                             ")*$E$1:$E$" + last;
                b.SetCellText(0, 5, i, "=SUMPRODUCT(" + products + ")");
                // Walked in some rows only: a walk costs what the table saves.
                if (i % 7 == 0 || i == 7) b.SetCellText(0, 6, i, "=SUMPRODUCT(" + products + "*1)");
            }
            b.EndLoad();
            uint64_t done = 0, budgeted = 0;
            b.FormulaWork(done, budgeted);
            ASSERT_FALSE(b.CalculationStopped()) << odd.Name << " " << op << " " << done << " of " << budgeted << " "
                                                 << b.GetCellText(0, 5, 100) << " " << b.GetCellText(0, 6, 100);
            int wrong = 0;
            for (int32_t i = 0; i < kRows && wrong < 3; ++i) {
                if (i % 7 != 0 && i != 7) continue;
                const std::string fast = b.GetCellText(0, 5, i), walked = b.GetCellText(0, 6, i);
                if (fast == walked) continue;
                ++wrong;
                ADD_FAILURE() << odd.Name << ", " << op << ", row " << i + 1 << ": " << fast << ", walked " << walked;
            }
        }
}

} // namespace formula_range_cache

namespace formula_range_cache {

// Over 300,000 rows (more cells than an array held once) a lone product
// of one or two conditions is answered as Calc answers it, whether the
// kept sums and criteria table answer it (built for the first formula
// asking over so long a range) or its arrays are walked.
TEST(FormulaRangeCache, LongProductsAnswerFromTheFirstFormula) {
    const auto book = [](int32_t rows, const std::string& formula) {
        auto b = std::make_unique<Workbook>();
        b->BeginLoad();
        const char* names[] = {"Whangārei", "Ōtaki", "O\xcc\x84taki", "Rotorua"};
        for (int32_t i = 0; i < rows; ++i) {
            b->SetCellText(0, 0, i, platform::Utf8ToCp1252(names[i % 4]));
            b->SetCellNumber(0, 2, i, double(i % 1000));
            b->SetCellNumber(0, 4, i, double(i % 7) + 0.25);
        }
        b->SetCellText(0, 6, 0, formula);
        b->EndLoad();
        return b;
    };
    const auto number = [](const Workbook& b) {
        double v = -1;
        return b.GetCellNumber(0, 6, 0, v) ? v : -1;
    };
    const auto products = [](int32_t rows, bool order, bool walked) {
        const std::string last = std::to_string(rows);
        return "=SUMPRODUCT(($A$1:$A$" + last + "=\"Ōtaki\")*" + (order ? "($C$1:$C$" + last + ">=500)*" : "") +
               "$E$1:$E$" + last + (walked ? "*1)" : ")");
    };
    // Rows i with i % 4 == 1 are Ōtaki (the decomposed row 2 is another
    // text to the test of equality); amounts i % 7 + 0.25.
    const auto expected = [](int32_t rows, bool order) {
        double sum = 0;
        for (int32_t i = 1; i < rows; i += 4)
            if (!order || i % 1000 >= 500) sum += double(i % 7) + 0.25;
        return sum;
    };
    for (const bool order : {false, true}) {
        const int32_t rows = 300000;
        auto b = book(rows, platform::Utf8ToCp1252(products(rows, order, false)));
        ASSERT_FALSE(b->CalculationStopped());
        EXPECT_DOUBLE_EQ(number(*b), expected(rows, order)) << b->GetCellText(0, 6, 0);
        auto walked = book(rows, platform::Utf8ToCp1252(products(rows, order, true)));
        EXPECT_DOUBLE_EQ(number(*walked), expected(rows, order)) << walked->GetCellText(0, 6, 0);
    }
}

} // namespace formula_range_cache
namespace formula_range_patterns {

// A sum of COUNTIF (or SUMIF) over pieces of the range too small to index:
// the same criterion judged cell by cell, as the reference.
std::string WalkedPieces(const char* fn, int32_t rows, const std::string& criterion, bool sum) {
    std::string f = "=";
    for (int32_t top = 1; top <= rows; top += 40) {
        const std::string a = std::to_string(top), z = std::to_string(std::min(rows, top + 39));
        if (top > 1) f += "+";
        f += std::string(fn) + "($A$" + a + ":$A$" + z + "," + criterion + (sum ? ",$C$" + a + ":$C$" + z : "") + ")";
    }
    return f;
}

// Patterns that differ from row to row, answered through the range's
// index, count and sum as the same criteria judged cell by cell, whatever
// the odd cells among the texts: numbers and texts that read as them,
// blanks, errors, truth values, an empty text, escaped wildcards, and
// macrons composed and decomposed (a decomposed one is a letter of its own
// for ?).
TEST(FormulaRangePatterns, RowPatternsAnswerAsTheirWalk) {
    const char* const cells[] = {
        "Whangārei", "WHANGĀREI", "Ōtaki", "O\u0304taki", "ōtaki", "Taupō", "a*b", "a~b", "ab", "?", "*", "12",
        "=\"12\"", "=\"\"", "", "=NA()", "=1/0", "=TRUE()", "=\"TRUE\"", "Whangarei", "Kaikōura", "Ngāruawāhia",
        "=\"#N/A\"", "Ōtaki Ōtaki", "tak", "x?y", "Ōtautahi"};
    const char* const patterns[] = {
        "*angā*",  "*ĀREI",   "whang?rei", "*taki",   "?taki",   "??taki",  "*a~*b*",   "a~*b",    "*~?*",
        "~*",      "*12*",    "*rue",      "*N/A*",   "*",       "?",       "*ei*",     "*xyz*",   "*whangārei*",
        "*o\u0304tak*", "Wh*ng?rei", "*tak*tak*", "?*?*ki", "*?*", "*taki*", "**", "*~~*", "*ōta*hi", "x~?y", "*au*"};
    constexpr int32_t kRows = 200;
    const int32_t nCells = int32_t(std::size(cells)), nPatterns = int32_t(std::size(patterns));
    Workbook b;
    b.BeginLoad();
    for (int32_t i = 0; i < kRows; ++i) {
        // Cells in an order of their own, numbers beside each to sum.
        const char* cell = cells[(i * 7) % nCells];
        if (*cell) b.SetCellText(0, 0, i, platform::Utf8ToCp1252(cell));
        b.SetCellNumber(0, 2, i, double(i % 13) + 0.25);
        if (i < nPatterns) b.SetCellText(0, 1, i, platform::Utf8ToCp1252(patterns[i]));
    }
    const std::string range = "$A$1:$A$" + std::to_string(kRows), sums = "$C$1:$C$" + std::to_string(kRows);
    for (int32_t i = 0; i < nPatterns; ++i) {
        const std::string p = "B" + std::to_string(i + 1);
        b.SetCellText(0, 3, i, "=COUNTIF(" + range + "," + p + ")");
        b.SetCellText(0, 4, i, WalkedPieces("COUNTIF", kRows, p, false));
        b.SetCellText(0, 5, i, "=SUMIF(" + range + "," + p + "," + sums + ")");
        b.SetCellText(0, 6, i, WalkedPieces("SUMIF", kRows, p, true));
        b.SetCellText(0, 7, i, "=COUNTIFS(" + range + "," + p + "," + sums + ",\">3\")");
        b.SetCellText(0, 8, i, "=MATCH(" + p + "," + range + ",0)");
    }
    b.EndLoad();
    ASSERT_FALSE(b.CalculationStopped());
    for (int32_t i = 0; i < nPatterns; ++i) {
        const std::string what = std::string("pattern ") + patterns[i];
        EXPECT_EQ(b.GetCellText(0, 3, i), b.GetCellText(0, 4, i)) << what;
        EXPECT_EQ(b.GetCellText(0, 5, i), b.GetCellText(0, 6, i)) << what;
    }
    // A few by hand: case and macrons fold, a decomposed macron is a
    // letter of its own, ~ takes a wildcard as itself, an error is no text.
    const auto countOf = [&](const char* pattern) {
        for (int32_t i = 0; i < nPatterns; ++i)
            if (std::string(patterns[i]) == pattern) return b.GetCellText(0, 3, i);
        return std::string("?");
    };
    // The cells of those names among the rows.
    const auto cellsOf = [&](std::initializer_list<const char*> names) {
        int n = 0;
        for (int32_t i = 0; i < kRows; ++i)
            for (const char* name : names) n += std::string(cells[(i * 7) % nCells]) == name;
        return std::to_string(n);
    };
    EXPECT_EQ(countOf("*angā*"), cellsOf({"Whangārei", "WHANGĀREI"}));
    EXPECT_EQ(countOf("?taki"), cellsOf({"Ōtaki", "ōtaki"}));
    EXPECT_EQ(countOf("??taki"), cellsOf({"O\u0304taki"}));
    EXPECT_EQ(countOf("a~*b"), cellsOf({"a*b"}));
    EXPECT_EQ(countOf("*xyz*"), "0");
    EXPECT_EQ(countOf("*N/A*"), cellsOf({"=\"#N/A\""}));
}

// A column of patterns "*"&A2&"*" (and "*"&A2) over thousands of distinct
// names tries each name against the few names holding the pattern's
// letters, not every name: the work stays within a few hundred units a row
// (the table of runs of letters made once included), where a walk would
// cost the rows squared.
TEST(FormulaRangePatterns, DistinctPatternsTryFewTexts) {
    constexpr int32_t kRows = 4000;
    const char* const places[] = {"Whangārei", "Ōtaki", "Tāmaki", "Pōneke", "Rotorua", "Taupō"};
    for (const char* shape : {"=COUNTIF($A$1:$A$4000,\"*\"&A@&\"*\")", "=COUNTIF($A$1:$A$4000,\"*\"&A@)",
                              "=SUMIF($A$1:$A$4000,\"*\"&A@&\"*\",$C$1:$C$4000)"}) {
        Workbook b;
        b.BeginLoad();
        for (int32_t i = 0; i < kRows; ++i) {
            b.SetCellText(0, 0, i, platform::Utf8ToCp1252(std::string(places[i % 6]) + " " + std::to_string(i)));
            b.SetCellNumber(0, 2, i, double(i % 10));
            std::string f = shape;
            f.replace(f.find('@'), 1, std::to_string(i + 1));
            b.SetCellText(0, 1, i, f);
        }
        b.EndLoad();
        ASSERT_FALSE(b.CalculationStopped()) << shape;
        uint64_t done = 0, budgeted = 0;
        b.FormulaWork(done, budgeted);
        EXPECT_LT(done, uint64_t(kRows) * 400) << shape;
        // "Whangārei 12" is held by itself and "Whangārei 1200" to 1299
        // (the ones among them in its place of six), and so on.
        const bool sum = std::string(shape).starts_with("=SUMIF");
        const bool infix = std::string(shape).find("&\"*\"") != std::string::npos;
        for (const int32_t i : {0, 12, 60, 599, 3999}) {
            double expected = 0;
            const std::string name = std::string(places[i % 6]) + " " + std::to_string(i);
            for (int32_t j = 0; j < kRows; ++j) {
                const std::string other = std::string(places[j % 6]) + " " + std::to_string(j);
                const bool holds = infix ? other.find(name) != std::string::npos : other.ends_with(name);
                if (holds) expected += sum ? double(j % 10) : 1;
            }
            double got = -1;
            EXPECT_TRUE(b.GetCellNumber(0, 1, i, got)) << shape << " row " << i + 1;
            EXPECT_EQ(got, expected) << shape << " row " << i + 1;
        }
    }
}

} // namespace formula_range_patterns

namespace formula_range_patterns {

// COUNTIF over every column of a sheet (A:XFD) from another sheet is
// answered over the cells the sheet holds, through one index of the whole
// block: its work stays a few probes a row (tens of units), not the
// 16,384 columns a row a walk would read, and each count is the value's cells in any column.
TEST(FormulaRangePatterns, WholeSheetCountsReadTheUsedCells) {
    constexpr int32_t kRows = 3000;
    Workbook b;
    b.BeginLoad();
    ASSERT_TRUE(b.RenameSheet(0, "Data"));
    const int out = b.AddSheet("Counts");
    ASSERT_GE(out, 0);
    for (int32_t i = 0; i < kRows; ++i) {
        b.SetCellText(0, 0, i, platform::Utf8ToCp1252(i % 3 ? "Ōtaki " + std::to_string(i % 50) : "Whangārei"));
        b.SetCellText(0, 3, i, platform::Utf8ToCp1252("Ōtaki " + std::to_string(i % 7)));
        b.SetCellNumber(0, 200, i, double(i % 5));
        b.SetCellText(out, 0, i, "=COUNTIF(Data!A:XFD,Data!A" + std::to_string(i + 1) + ")");
    }
    b.EndLoad();
    ASSERT_FALSE(b.CalculationStopped());
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    EXPECT_LT(done, uint64_t(kRows) * 200);
    for (const int32_t i : {0, 1, 2, 7, 2999}) {
        double expected = 0;
        const std::string name = i % 3 ? "Ōtaki " + std::to_string(i % 50) : "Whangārei";
        for (int32_t j = 0; j < kRows; ++j) {
            expected += (j % 3 ? "Ōtaki " + std::to_string(j % 50) : std::string("Whangārei")) == name;
            expected += "Ōtaki " + std::to_string(j % 7) == name;
        }
        double got = -1;
        EXPECT_TRUE(b.GetCellNumber(out, 0, i, got)) << "row " << i + 1;
        EXPECT_EQ(got, expected) << "row " << i + 1;
    }
}

// COUNTIF over the whole of its own sheet reads its own cell in every
// formula: each is a loop of one (Err:522, as in Calc), found without
// walking the rows above it again for each formula (26 million units of
// work here), and ordered without waking every formula again for each one
// computed (half the rows squared: 8 million).
TEST(FormulaRangePatterns, WholeSheetCountsOnTheirOwnSheetAreLoopsFoundAtOnce) {
    constexpr int32_t kRows = 4000;
    Workbook b;
    b.BeginLoad();
    for (int32_t i = 0; i < kRows; ++i) {
        b.SetCellText(0, 0, i, platform::Utf8ToCp1252(i % 2 ? "Ōtaki" : "O\xcc\x84taki"));
        b.SetCellText(0, 1, i, "=COUNTIF(A:XFD,A" + std::to_string(i + 1) + ")");
        b.SetCellText(0, 2, i, "=SUM($A$1:$A$" + std::to_string(kRows) + ")+" + std::to_string(i));
    }
    b.EndLoad();
    ASSERT_FALSE(b.CalculationStopped());
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    EXPECT_LT(done, uint64_t(kRows) * 100);
    for (const int32_t i : {0, 1, kRows / 2, kRows - 1}) {
        EXPECT_EQ(b.GetCellText(0, 1, i), "Err:522") << "row " << i + 1;
        // A range beside it, of texts only, is no loop.
        EXPECT_EQ(b.GetCellText(0, 2, i), std::to_string(i)) << "row " << i + 1;
    }
}

} // namespace formula_range_patterns
