// Ordinary books never stop: keys and amounts of mixed kinds take the
// kept sums of SUMPRODUCT((keys=x)*amounts) with the plain walk's answers
// and little work; a calculation in slices has no budget, so only the
// user's Stop stops it, and Calculate Now after a Stop, over a book with a
// loop and rows and columns put in and taken out, ends as the book
// computed whole.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_ordinary {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

size_t Showing(const Workbook& b, int32_t col, int32_t first, int32_t last, const std::string& text) {
    size_t n = 0;
    for (int32_t r = first; r <= last; ++r) n += b.GetCellText(0, col, r) == text;
    return n;
}

// The walked book sums on every ninth row and on the odd one (a walk a
// row over 600 rows is slow); the kept sums serve every row.
bool WalkedRow(bool walked, int32_t r, int32_t odd) { return !walked || r % 9 == 1 || r == odd || r == 20; }

uint64_t WorkOf(const Workbook& b) {
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    return done;
}

std::string Number(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", x);
    return text;
}

// 600 rows of place names (Ōtaki composed and decomposed among them) and
// amounts, each row summing its key's amounts and scaling its own, with
// one odd cell: every formula computes, with the walk's answer, and the
// work stays near a few units a formula.
TEST(FormulaOrdinaryBooks, KeyTestsOverMixedKindsComputeWholeWithLittleWork) {
    const int32_t n = 600;
    const char* const names[] = {"Whangārei", "Ōtaki", "O\u0304taki", "Kaitāia", "Taupō"};
    struct Case {
        const char* Name;
        int32_t OddRow;        // 0-based row of the data (the first data row is 1)
        const char* Key;       // typed in A of that row; empty: the usual name
        const char* Amount;    // typed in B of that row; empty: the usual amount
        bool AmountsFirst;     // $B*( $A=A ) rather than ( $A=A )*$B
        const char* AllShow;   // what every SUMPRODUCT shows, or empty to add up
    };
    const Case cases[] = {
        {"a number key among names", 300, "7", "", false, ""},
        {"a number key, amounts first", 1, "7", "", true, ""},
        {"a text amount", 278, "", "x3", false, "#VALUE!"},
        {"a text amount, amounts first", 600, "", "x3", true, "#VALUE!"},
        {"a truth amount", 150, "", "=TRUE()", false, ""},
        {"a blank key", 2, "=\"\"", "", false, ""},
        {"an error key", 599, "=1/0", "", false, "#DIV/0!"},
        {"an error key before a text amount", 10, "=1/0", "", false, "#DIV/0!"},
        {"a text that reads as a number", 400, "", "=\"12\"", false, ""},
        {"errors in the key and the amount of one row", 50, "=1/0", "=NA()", false, "#DIV/0!"},
        {"errors in the key and the amount, amounts first", 50, "=1/0", "=NA()", true, "#N/A"},
        {"a key 0 beside an empty key", 5, "0", "", false, ""},
    };
    // The book; `walked` writes each SUMPRODUCT so that no kept sums serve
    // it (a third factor of 1), computed in slices without a budget: the
    // plain walk's answers.
    const auto fill = [&](Workbook& b, const Case& c, bool walked) {
        b.BeginLoad();
        b.SetCellText(0, 0, 0, "Place");
        b.SetCellText(0, 1, 0, "Amount");
        for (int32_t r = 1; r <= n; ++r) {
            b.SetCellText(0, 0, r, P(names[r % 5]));
            b.SetCellNumber(0, 1, r, r % 13 + 0.25);
            const std::string row = std::to_string(r + 1), one = walked ? "*1" : "";
            if (!WalkedRow(walked, r, c.OddRow)) continue;
            b.SetCellText(0, 2, r, c.AmountsFirst ? "=SUMPRODUCT($B$2:$B$601*($A$2:$A$601=A" + row + ")" + one + ")"
                                                  : "=SUMPRODUCT(($A$2:$A$601=A" + row + ")*$B$2:$B$601" + one + ")");
        }
        for (int32_t r = 1; r <= n; ++r) b.SetCellText(0, 3, r, "=B" + std::to_string(r + 1) + "*1.1");
        if (*c.Key) b.SetCellText(0, 0, c.OddRow, c.Key);
        if (*c.Amount) b.SetCellText(0, 1, c.OddRow, c.Amount);
        if (std::string(c.Name) == "an error key before a text amount") b.SetCellText(0, 1, 20, "x3");
        if (std::string(c.Name) == "a key 0 beside an empty key") b.SetCellText(0, 0, 6, "");
        b.EndLoad();
        while (!b.ContinueCalculation()) {
        }
    };
    for (const Case& c : cases) {
        Workbook walked;
        walked.SetCalculationSlices(1000, [] {});
        fill(walked, c, true);
        Workbook b;
        fill(b, c, false);
        ASSERT_FALSE(b.CalculationStopped()) << c.Name;
        EXPECT_EQ(Showing(b, 2, 1, n, "#CALC!") + Showing(b, 3, 1, n, "#CALC!"), 0u) << c.Name;
        for (int32_t r = 1; r <= n; ++r) {
            const std::string shown = b.GetCellText(0, 2, r);
            if (WalkedRow(true, r, c.OddRow)) {
                EXPECT_EQ(shown, walked.GetCellText(0, 2, r)) << c.Name << " row " << r;
            }
            // (The odd row's own x may be the error it compares.)
            if (*c.AllShow && r != c.OddRow) {
                EXPECT_EQ(shown, c.AllShow) << c.Name << " row " << r;
            }
        }
        // A number key is equal to itself alone (never to the names).
        if (std::string(c.Key) == "7") {
            EXPECT_EQ(b.GetCellText(0, 2, c.OddRow), b.GetCellText(0, 1, c.OddRow)) << c.Name;
        }
        EXPECT_EQ(b.GetCellText(0, 3, 3), Number((3 % 13 + 0.25) * 1.1)) << c.Name;
        // Two kept tables at most (read once each), not an array a row (a
        // row whose x equals keys of two kinds walks alone).
        EXPECT_LT(WorkOf(b), uint64_t(300) * n) << c.Name;
    }
}

// A key column of 10,000 rows copied down from one shared formula: every
// row computes without slices, and in slices as the window does.
TEST(FormulaOrdinaryBooks, TenThousandRowsOfOneFormulaComputeWhole) {
    const int32_t n = 10000;
    for (const bool sliced : {false, true}) {
        Workbook b;
        if (sliced) b.SetCalculationSlices(1, [] {});
        b.BeginLoad();
        for (int32_t r = 0; r < n; ++r) {
            const std::string row = std::to_string(r + 1);
            b.SetCellText(0, 0, r, r == 4998 ? "7" : P(r % 2 ? "Ōtaki" : "Whangārei"));
            b.SetCellNumber(0, 1, r, 2);
            b.SetCellText(0, 2, r, "=SUMPRODUCT(($A$1:$A$10000=A" + row + ")*$B$1:$B$10000)");
            b.SetCellText(0, 3, r, "=B" + row + "*1.1");
        }
        b.EndLoad();
        while (!b.ContinueCalculation()) {
        }
        EXPECT_FALSE(b.CalculationStopped()) << sliced;
        EXPECT_EQ(b.GetCellText(0, 2, 4998), "2") << sliced;
        EXPECT_EQ(b.GetCellText(0, 2, 4999), "10000") << sliced;
        EXPECT_EQ(b.GetCellText(0, 2, 5000), "9998") << sliced;
        EXPECT_EQ(b.GetCellText(0, 2, 9999), "10000") << sliced;
        EXPECT_EQ(b.GetCellText(0, 3, 9999), "2.2") << sliced;
        EXPECT_LT(WorkOf(b), uint64_t(400) * n) << sliced;
    }
}

} // namespace formula_ordinary

namespace formula_ordinary {

// Keys with amounts, each row totalling the amounts of smaller keys, one
// key typed as such a total of its own (a loop), and what reads the rows.
void FillLoopBook(Workbook& b, int32_t n) {
    b.BeginLoad();
    const std::string last = std::to_string(n);
    for (int32_t r = 0; r < n; ++r) {
        const std::string row = std::to_string(r + 1);
        if (r == 89)
            b.SetCellText(0, 0, r, "=SUMIFS($B$1:$B$" + last + ",$A$1:$A$" + last + ",\"<\"&A90)");
        else
            b.SetCellNumber(0, 0, r, (r * 37) % n);
        b.SetCellNumber(0, 1, r, r % 9 + 1);
        b.SetCellText(0, 2, r, "=SUMIFS($B$1:$B$" + last + ",$A$1:$A$" + last + ",\"<\"&A" + row + ")");
        b.SetCellText(0, 3, r, P(r % 2 ? "=C" + row + "*2" : "=IF(C" + row + ">100,\"Ōtaki\",\"Whangārei\")"));
        b.SetCellText(0, 4, r, "=COUNTIF($D$1:$D$" + last + ",D" + row + ")+E" + std::to_string(r == 0 ? 1 : r) + "*0");
    }
    b.SetCellText(0, 4, 0, "=COUNTIF($D$1:$D$" + last + ",D1)");
    b.EndLoad();
}

std::vector<std::string> Texts(const Workbook& b) {
    std::vector<std::string> out;
    for (int32_t r = 0, rEnd = b.LastRow(0), cEnd = b.LastColumn(0); r <= rEnd; ++r)
        for (int32_t c = 0; c <= cEnd; ++c) out.push_back(b.GetCellText(0, c, r));
    return out;
}

// Slices of a millisecond with rows and a column put in and taken out
// between them, the user's Stop while busy, then Calculate Now (F9) as the
// window gives it: the book ends as the same steps computed whole, with no
// "#CALC!", and a second Calculate Now computes every formula again and
// changes nothing.
TEST(FormulaOrdinaryBooks, CalculateNowAfterAStopEndsAsTheWholeCalculationAlsoWithALoop) {
    const int32_t n = 3000;
    Workbook sliced, whole;
    sliced.SetCalculationSlices(1, [] {});
    FillLoopBook(sliced, n);
    FillLoopBook(whole, n);
    ASSERT_TRUE(sliced.CalculationBusy());
    const std::function<void(Workbook&)> steps[] = {
        [](Workbook& b) { b.InsertColumns(0, 1, 1); },
        [](Workbook& b) { b.InsertRows(0, 40, 3); },
        [](Workbook& b) { b.DeleteRows(0, 10, 2); },
        [](Workbook& b) { b.SetCellNumber(0, 0, 5, 17); },
        [](Workbook& b) { b.DeleteColumns(0, 1, 1); },
    };
    int stops = 0;
    for (const auto& step : steps) {
        step(sliced);
        step(whole);
        sliced.ContinueCalculation();
        if (!sliced.CalculationBusy()) continue;
        sliced.StopCalculation();
        ++stops;
    }
    EXPECT_GE(stops, 3);
    EXPECT_EQ(whole.GetCellText(0, 0, 89 + 1), "Err:522");
    EXPECT_FALSE(whole.CalculationStopped());
    sliced.CalculateNow();
    while (!sliced.ContinueCalculation()) {
    }
    EXPECT_FALSE(sliced.CalculationStopped());
    EXPECT_EQ(sliced.StoppedFormulas(), 0u);
    const std::vector<std::string> got = Texts(sliced), want = Texts(whole);
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u);
    uint64_t before = 0, budgeted = 0;
    sliced.FormulaWork(before, budgeted);
    sliced.CalculateNow();
    while (!sliced.ContinueCalculation()) {
    }
    uint64_t after = 0;
    sliced.FormulaWork(after, budgeted);
    EXPECT_EQ(Texts(sliced), want);
    EXPECT_GE(after - before, 3 * uint64_t(n));
}

} // namespace formula_ordinary

namespace formula_ordinary {

// 20,000 rows of four filled columns (keys of a few thousand kinds), each
// row counting its key over several columns, or the cells unequal to it:
// every count is the plain one, and the work a few probes a formula (a
// text folded and found costs tens of units; a walk, tens of thousands).
TEST(FormulaOrdinaryBooks, CountsOverSeveralColumnsAndOfUnequalCellsAreServedByTheIndex) {
    const int32_t n = 20000;
    const char* const names[] = {"Whangārei", "Ōtaki", "Kaitāia", "Taupō", "Ōpōtiki", "Hāwera", "Te Awamutu"};
    const auto key = [&](int32_t r) { return P(std::string(names[r % 7]) + " " + std::to_string(r % 3001)); };
    const auto other = [&](int32_t r) { return P(std::string(names[r % 3]) + " " + std::to_string(r % 11)); };
    std::map<std::string, int64_t> inA, inAll;
    for (int32_t r = 1; r <= n; ++r) {
        ++inA[key(r)];
        ++inAll[key(r)];
        ++inAll[other(r)];
    }
    struct Case {
        const char* Name;
        const char* Formula;  // for the row at @
        bool Unequal;
        int64_t Cells;
        const std::map<std::string, int64_t>* Counts;
    };
    const Case cases[] = {
        {"several columns", "=COUNTIF($A$2:$C$20001,A@)", false, 3 * int64_t(n), &inAll},
        {"unequal", "=COUNTIF($A$2:$A$20001,\"<>\"&A@)", true, n, &inA},
        {"unequal over several columns", "=COUNTIF($A$2:$C$20001,\"<>\"&A@)", true, 3 * int64_t(n), &inAll},
    };
    for (const Case& c : cases) {
        Workbook b;
        b.BeginLoad();
        for (int32_t r = 1; r <= n; ++r) {
            b.SetCellText(0, 0, r, key(r));
            b.SetCellText(0, 1, r, other(r));
            b.SetCellNumber(0, 2, r, r % 17);
            std::string f = c.Formula;
            f.replace(f.find('@'), 1, std::to_string(r + 1));
            b.SetCellText(0, 4, r, f);
        }
        b.EndLoad();
        EXPECT_FALSE(b.CalculationStopped()) << c.Name;
        size_t wrong = 0;
        for (int32_t r = 1; r <= n; ++r) {
            const int64_t equal = c.Counts->at(key(r));
            wrong += b.GetCellText(0, 4, r) != std::to_string(c.Unequal ? c.Cells - equal : equal);
        }
        EXPECT_EQ(wrong, 0u) << c.Name << " " << b.GetCellText(0, 4, 1);
        EXPECT_LT(WorkOf(b), uint64_t(200) * n) << c.Name;
    }
}

} // namespace formula_ordinary

namespace formula_ordinary {

// Two counts that read each other through their criteria ranges, among
// numbers (a sum beside each criteria cell, so that each is read): a loop,
// "Err:522" in both cells, whichever was typed first, or read with the
// book at once.
TEST(FormulaOrdinaryBooks, ALoopThroughCriteriaRangesIsErr522InEitherOrder) {
    struct Case {
        const char* First[2];   // cell, formula
        const char* Second[2];
    };
    const Case cases[] = {
        {{"A1", "=COUNTIF(A2,\">0\")+2"}, {"A2", "=COUNTIF(A1,\">0\")+1"}},
        {{"A1", "=COUNTIF(A1:A2,\">0\")+2"}, {"A2", "=COUNTIF(A1:A2,\">0\")"}},
        {{"A1", "=COUNTIF(B1:B100,\">0\")+2"}, {"B1", "=COUNTIF(A1:A100,\">0\")+1"}},
        {{"A1", "=COUNTIF(A$1:A$100,\">0\")+2"}, {"A2", "=COUNTIF(A$1:A$100,\">0\")+1"}},
        {{"A1", "=COUNTIF($A$1:$B$100,\">0\")+2"}, {"B2", "=COUNTIF($A$1:$B$100,\">1\")+1"}},
        {{"A1", "=SUMIFS($C$1:$C$100,$B$1:$B$100,\"<\"&C9)"}, {"B2", "=COUNTIF($A$1:$A$100,\">\"&C9)"}},
    };
    const auto at = [](const char* cell) { return std::pair<int32_t, int32_t>{cell[0] - 'A', std::atoi(cell + 1) - 1}; };
    for (const Case& c : cases)
        for (const int order : {0, 1, 2}) {
            Workbook b;
            if (order == 2) b.BeginLoad();
            for (int32_t r = 0; r < 100; ++r) {
                if (r >= 4) b.SetCellNumber(0, 0, r, r % 3);
                if (r >= 4) b.SetCellNumber(0, 1, r, r % 4);
                b.SetCellNumber(0, 2, r, r);
            }
            const char* const* typed[2] = {c.First, c.Second};
            if (order == 1) std::swap(typed[0], typed[1]);
            for (const char* const* t : typed) b.SetCellText(0, at(t[0]).first, at(t[0]).second, t[1]);
            if (order == 2) b.EndLoad();
            for (const char* const* t : typed)
                EXPECT_EQ(b.GetCellText(0, at(t[0]).first, at(t[0]).second), "Err:522") << c.First[1] << " " << order;
        }
}

} // namespace formula_ordinary
