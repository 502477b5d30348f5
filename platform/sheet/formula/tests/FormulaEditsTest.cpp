// What an edit computes again: a running balance edited at its head,
// middle and tail, and columns of lookups (VLOOKUP exact and sorted,
// INDEX/MATCH) after edits of a key and of an answer, each against the same
// book computed whole, and through Undo; the work of an edit grows with what
// depends on it, and an edit of the answers keeps the index of the keys;
// formulas of their own on every row after the first edit.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_edits {

uint64_t Work(const Workbook& b) {
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    return done;
}

// The same cells typed into a new book, computed whole as it loads.
void LoadCopy(const Workbook& from, Workbook& to) {
    const int32_t rows = from.LastRow(0), cols = from.LastColumn(0);
    to.BeginLoad();
    for (int32_t r = 0; r <= rows; ++r)
        for (int32_t c = 0; c <= cols; ++c) {
            const CellKind kind = from.GetCellKind(0, c, r);
            double v = 0;
            if (kind == CellKind::Number && from.GetCellNumber(0, c, r, v))
                to.SetCellNumber(0, c, r, v);
            else if (kind == CellKind::Text || kind == CellKind::Formula)
                to.SetCellText(0, c, r, from.GetCellInput(0, c, r));
        }
    to.EndLoad();
}

// Every cell holds what the book computed whole holds; the first that does
// not, as "B12: 3, not 4". Values in General: the format a formula's reading
// implies is looked up through the formulas it reads, several a cell, and
// would be most of this test's time while both books have the same.
std::string Differs(const Workbook& b) {
    Workbook whole;
    LoadCopy(b, whole);
    if (b.CalculationStopped()) return "the calculation stopped";
    const int32_t rows = b.LastRow(0), cols = b.LastColumn(0);
    for (int32_t r = 0; r <= rows; ++r)
        for (int32_t c = 0; c <= cols; ++c)
            if (b.GetCellTextOwnFormat(0, c, r) != whole.GetCellTextOwnFormat(0, c, r))
                return CellName(c, r) + ": " + b.GetCellTextOwnFormat(0, c, r) + ", not " +
                       whole.GetCellTextOwnFormat(0, c, r);
    return {};
}

// A = amounts (tenths, so that any other order of adding would show), C =
// half of each, B1 = A1+C1, Bk = B(k-1)+Ak+Ck: an edit of A reaches B
// before C, and B is computed after the C it reads. Rows 10, 20, ... hold
// nothing at all: the link after one reads past it (B(k-2)+A(k-1)+Ak+Ck),
// A(k-1) a cell of an empty row.
void Balance(Workbook& b, int32_t n) {
    b.BeginLoad();
    for (int32_t k = 1; k <= n; ++k) {
        if (k % 10 == 0) continue;
        b.SetCellNumber(0, 0, k - 1, double((k * 7907) % 1009) / 10.0);
        const std::string a = "A" + std::to_string(k), c = "C" + std::to_string(k);
        b.SetCellText(0, 1, k - 1,
                      k == 1           ? "=A1+C1"
                      : (k - 1) % 10 == 0 ? "=B" + std::to_string(k - 2) + "+A" + std::to_string(k - 1) + "+" + a + "+" + c
                                          : "=B" + std::to_string(k - 1) + "+" + a + "+" + c);
        b.SetCellText(0, 2, k - 1, "=" + a + "/2");
    }
    b.EndLoad();
}

// Edits at the head, in the middle and at the tail of the chain (and one
// turning a link into a number, cutting the chain there), each undone in
// turn: every balance as the book computed whole has it.
TEST(FormulaEdits, ARunningBalanceAfterEditsAtItsHeadMiddleAndTailAndUndo) {
    const int32_t n = 3001;
    Workbook b;
    Balance(b, n);
    const std::string loaded = b.GetCellText(0, 1, n - 1);
    ASSERT_EQ(Differs(b), "");
    struct Edit {
        const char* Name;
        int32_t Col, Row;
        double Value;
    };
    const Edit edits[] = {{"head", 0, 0, 1000.3},          {"middle", 0, n / 2, -7.1},
                          {"tail", 0, n - 1, 0.7},          {"a row after an empty one", 0, 10, 2.2},
                          {"a link made a number", 1, n / 3, 5}, {"head again", 0, 0, 0.1}};
    for (const Edit& e : edits) {
        b.SetCellNumber(0, e.Col, e.Row, e.Value);
        EXPECT_EQ(Differs(b), "") << "after the edit of the " << e.Name;
    }
    EXPECT_NE(b.GetCellText(0, 1, n - 1), loaded);
    for (size_t i = std::size(edits); i-- > 0;) {
        b.Undo();
        EXPECT_EQ(Differs(b), "") << "after the edit of the " << edits[i].Name << " undone";
    }
    EXPECT_EQ(b.GetCellText(0, 1, n - 1), loaded);
}

// The lookup table as the comparison books have it: A the values sought
// (every fifth one found nowhere), D the keys counting up in twos (or
// texts with macrons), E the answers; B the lookup of row k.
struct Lookup {
    const char* Name;
    std::function<std::string(int32_t k)> Formula;
    bool TextKeys;
};

void Table(Workbook& b, const Lookup& l, int32_t n) {
    const auto key = [&](int32_t j) {
        return l.TextKeys ? platform::Utf8ToCp1252(j % 2 ? "Ōtaki " : "Whangārei ") + std::to_string(j) : std::string();
    };
    b.BeginLoad();
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t j = int32_t((int64_t(k) * 7919) % n) + 1;
        if (l.TextKeys) {
            b.SetCellText(0, 0, k - 1, k % 5 == 0 ? key(j) + "x" : key(j));
            b.SetCellText(0, 3, k - 1, key(k));
        } else {
            b.SetCellNumber(0, 0, k - 1, 2.0 * j + (k % 5 == 0 ? 1 : 0));
            b.SetCellNumber(0, 3, k - 1, 2.0 * k);
        }
        b.SetCellNumber(0, 4, k - 1, double(k % 101) / 4.0);
        b.SetCellText(0, 1, k - 1, l.Formula(k));
    }
    b.EndLoad();
}

std::vector<Lookup> Lookups() {
    const auto a = [](int32_t k) { return "A" + std::to_string(k); };
    return {
        {"VLOOKUP", [=](int32_t k) { return "=VLOOKUP(" + a(k) + ",D:E,2,FALSE)"; }, false},
        {"VLOOKUP over texts", [=](int32_t k) { return "=VLOOKUP(" + a(k) + ",D:E,2,FALSE)"; }, true},
        {"VLOOKUP sorted", [=](int32_t k) { return "=VLOOKUP(" + a(k) + "+0.5,D:E,2,TRUE)"; }, false},
        {"VLOOKUP sorted, keys sought as they are", [=](int32_t k) { return "=VLOOKUP(" + a(k) + ",D:E,2,TRUE)"; }, false},
        {"INDEX/MATCH", [=](int32_t k) { return "=INDEX(E:E,MATCH(" + a(k) + ",D:D,0))"; }, false},
        {"INDEX/MATCH over texts", [=](int32_t k) { return "=INDEX(E:E,MATCH(" + a(k) + ",D:D,0))"; }, true},
    };
}

// Edits of an answer, of a key (made another row's key: the first of the
// two is found; then one nothing seeks) and of a value sought, undone in
// turn: every lookup as the book computed whole has it.
TEST(FormulaEdits, LookupColumnsAfterEditsOfKeysAndAnswersAndUndo) {
    const int32_t n = 1200;
    for (const Lookup& l : Lookups()) {
        Workbook b;
        Table(b, l, n);
        ASSERT_EQ(Differs(b), "") << l.Name;
        const std::string sameKey = b.GetCellInput(0, 3, 899);
        int edits = 0;
        const auto edit = [&](int32_t col, int32_t row, const std::string& text, const char* what) {
            b.SetCellText(0, col, row, text);
            ++edits;
            EXPECT_EQ(Differs(b), "") << l.Name << " after the edit of " << what;
        };
        edit(4, 599, "1000.5", "an answer");
        edit(4, 0, "-3", "the first answer");
        edit(3, 599, sameKey, "a key made that of a later row");
        edit(3, 899, l.TextKeys ? platform::Utf8ToCp1252("Ōtaki nowhere") : "7.5", "that later key");
        edit(3, n - 1, l.TextKeys ? b.GetCellInput(0, 3, 0) : "2", "the last key made the first");
        edit(0, n / 2, b.GetCellInput(0, 3, n / 3), "a value sought");
        while (edits-- > 0) {
            b.Undo();
            EXPECT_EQ(Differs(b), "") << l.Name << " after Undo";
        }
        Workbook fresh;
        Table(fresh, l, n);
        for (int32_t r = 0; r < n; ++r)
            ASSERT_EQ(b.GetCellText(0, 1, r), fresh.GetCellText(0, 1, r)) << l.Name << " B" << r + 1 << " after every Undo";
    }
}

// The work of an edit, not the clock: the head of a running balance twice
// as long costs within 2.5 times; an edit of an answer computes every
// lookup (each reads the table) yet reads no key into a new index, so that
// it costs well under an edit of a key, which does.
TEST(FormulaEdits, AnEditCostsWorkInProportionToWhatDependsOnIt) {
    std::vector<uint64_t> head;
    for (const int32_t n : {10000, 20000}) {
        Workbook b;
        Balance(b, n);
        const uint64_t before = Work(b);
        b.SetCellNumber(0, 0, 0, 999.9);
        head.push_back(Work(b) - before);
        const uint64_t quiet = Work(b);
        b.SetCellNumber(0, 0, n - 2, 1.5);
        EXPECT_LT(Work(b) - quiet, 200u) << "an edit at the tail";
    }
    EXPECT_LT(double(head[1]), 2.5 * double(head[0])) << head[0] << " " << head[1];

    for (const Lookup& l : Lookups()) {
        const int32_t n = 8000;
        Workbook b;
        Table(b, l, n);
        // Twice each: the second edit of a key finds the index asked for
        // before and builds it at once.
        uint64_t answer = 0, key = 0;
        for (int turn = 0; turn < 2; ++turn) {
            uint64_t at = Work(b);
            b.SetCellNumber(0, 4, n / 2, 1000.5 + turn);
            answer = Work(b) - at;
            EXPECT_EQ(b.GetCellText(0, 4, n / 2), turn ? "1001.5" : "1000.5");
            at = Work(b);
            b.SetCellText(0, 3, n / 2, l.TextKeys ? (turn ? "nowhere" : "nobody") : (turn ? "0.75" : "0.25"));
            key = Work(b) - at;
        }
        // The index built again reads the n keys (a unit each four cells).
        EXPECT_LT(answer + uint64_t(n) / 4, key) << l.Name << ": an edit of an answer " << answer << ", of a key " << key;
        EXPECT_EQ(Differs(b), "") << l.Name;
    }
}

// Formulas of their own on every row (B, each naming its A twice) beside a
// column filled down (C, =Ak*2) and one of its own reading the row below
// (D) at every third row, so that the cells read are kept both ways: after
// the first edit of a cell each kind reads (and one of C's turned into a
// formula of its own, and undone), every cell shows what the book computed
// whole shows. The first edit after the load costs what it reaches, however
// long the book.
TEST(FormulaEdits, FormulasOfTheirOwnOnEveryRowAfterTheFirstEdit) {
    const auto load = [](Workbook& b, int32_t n) {
        b.BeginLoad();
        for (int32_t k = 1; k <= n; ++k) {
            const std::string a = "A" + std::to_string(k);
            b.SetCellNumber(0, 0, k - 1, double((k * 7907) % 1009) / 8.0);
            b.SetCellText(0, 1, k - 1, "=" + a + "*" + std::to_string(k % 97 + 1) + ".5+" + std::to_string(k) +
                                           "-ROUND(" + a + "/" + std::to_string(k % 13 + 2) + ",2)");
            b.SetCellText(0, 2, k - 1, "=" + a + "*2");
            if (k % 3 == 0) b.SetCellText(0, 3, k - 1, "=A" + std::to_string(k + 1) + "-" + std::to_string(k));
        }
        b.EndLoad();
    };
    std::vector<uint64_t> first;
    for (const int32_t n : {3000, 12000}) {
        Workbook b;
        load(b, n);
        const uint64_t before = Work(b);
        b.SetCellNumber(0, 0, n / 2, 1000.5);
        first.push_back(Work(b) - before);
        EXPECT_EQ(b.GetCellText(0, 2, n / 2), "2001") << n;
    }
    EXPECT_LT(first[1], 200u) << first[0] << " " << first[1];

    Workbook b;
    load(b, 300);
    for (const int32_t row : {0, 149, 151, 299}) b.SetCellNumber(0, 0, row, 1000.5 + row);
    EXPECT_EQ(Differs(b), "");
    b.SetCellText(0, 2, 100, "=A101*3");
    b.SetCellNumber(0, 0, 100, 7.25);
    EXPECT_EQ(b.GetCellText(0, 2, 100), "21.75");
    EXPECT_EQ(Differs(b), "");
    b.Undo();
    b.Undo();
    b.SetCellNumber(0, 0, 99, 3.5);
    EXPECT_EQ(b.GetCellText(0, 3, 98), "-95.5");
    EXPECT_EQ(Differs(b), "");
}

// Each result is written as the text the cell shows, fifteen significant
// digits as Calc shows them: both ends of the plain form, ties rounded away
// from zero, whole numbers below 2^53 in full, the smallest and largest
// numbers.
TEST(FormulaEdits, EachResultIsWrittenAsFifteenSignificantDigits) {
    const struct {
        double Value;
        const char* Shown;
    } rows[] = {
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {999999999999999, "999999999999999"},
        {999999999999999.5, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {100000000000000.5, "100000000000001"},
        {100000000000001.5, "100000000000002"},
        {9007199254740992.0, "9.00719925474099E+015"},
        {1.5e-14, "1.5E-14"},
        {1e-15, "1E-15"},
        {5e-324, "4.94065645841247E-324"},
        // Calc shows this one with all its 17 digits.
        {1.7976931348623157e308, "1.79769313486232E+308"},
    };
    Workbook b;
    for (size_t i = 0; i < std::size(rows); ++i) {
        b.SetCellNumber(0, 0, int32_t(i), rows[i].Value);
        b.SetCellText(0, 1, int32_t(i), "=A" + std::to_string(i + 1));
    }
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(b.GetCellText(0, 1, int32_t(i)), rows[i].Shown) << i;
}

} // namespace formula_edits
