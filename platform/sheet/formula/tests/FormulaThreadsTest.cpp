// Blocks of formulas worked out on several threads: every book computes
// as on one thread, bit for bit, with the same errors, loops, stops, work
// and cells told, run after run and through edits and slices; and the
// blocks are really taken.
#include "platform/core/CodePage.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::sheet;

namespace formula_threads {

using Sheets = std::vector<std::shared_ptr<SheetData>>;

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string N(int32_t i) { return std::to_string(i); }

// This many threads for as long as it lives.
struct ThreadsOf {
    explicit ThreadsOf(unsigned n) { formula::Engine::SetThreads(n); }
    ~ThreadsOf() { formula::Engine::SetThreads(0); }
};

void Put(SheetData& s, int32_t col, int32_t row, const std::string& input) {
    CellData d;
    if (input[0] == '=') {
        d.Kind = CellKind::Formula;
        d.SetInput(input);
    } else if (input[0] == '\'') {
        d.Kind = CellKind::Text;
        d.SetInput(input.substr(1));
    } else {
        d.Kind = CellKind::Number;
        d.SetValue(std::stod(input));
    }
    s.Put(col, row, d);
}

// Rows of numbers (with fractions whose sums round differently in another
// order) and texts (short and long), and beside them columns of one formula each: a nested
// IF, arithmetic of fractions, a division by zero on some rows, texts
// built with Māori names in both forms of their macrons (and the length of
// a long text computed once), COUNTIF and
// SUMIF per row and a VLOOKUP (those with `lookups`), a running total that
// chains down its column, a column that reads the IF column, a loop of
// two with a reader, and texts compared in the collation's order.
Sheets Book(int32_t n, bool lookups) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    s.Name = P("Whangārei");
    // A long text (read through the calculation's shared copies) on every
    // fourth row.
    const char* places[] = {"Whangārei", "Ōtaki", "O\u0304taki",
                            "Rotorua Whangārei Ōtaki O\u0304taki Kirikiriroa Ōtautahi Whakatāne Tūranga"};
    for (int32_t i = 0; i < n; ++i) {
        const std::string r = N(i + 1);
        Put(s, 0, i, N((i * 37) % 101) + "." + N((i * 7) % 10));
        Put(s, 1, i, "'" + P(places[i % 4]));
        Put(s, 2, i, "=IF(A" + r + ">90,\"A\",IF(A" + r + ">80,\"B\",IF(A" + r + ">70,\"C\",\"D\")))");
        Put(s, 3, i, "=A" + r + "*1.1/7+SQRT(A" + r + ")-A" + r + "^0.3");
        Put(s, 4, i, "=100/(MOD(A" + r + ",10)-5)");
        Put(s, 5, i, P("=IF(MOD(ROW(),3)=0,\"Ōtaki\",\"O\u0304taki \")&B" + r + "&LEN(B" + r + ")&UPPER(B" + r +
                       ")&LEN($L$1)"));
        if (lookups) {
            Put(s, 6, i, "=COUNTIF($B$1:B" + r + ",B" + r + ")+SUMIF(B:B,B" + r + ",A:A)");
            Put(s, 7, i, "=VLOOKUP(B" + r + ",B$1:D$" + N(n) + ",3,FALSE)");
        }
        Put(s, 8, i, i == 0 ? "=A1" : "=I" + N(i) + "+A" + r);
        Put(s, 9, i, "=C" + r + "&D" + r);
        Put(s, 12, i, P("=IF(B" + r + ">=\"Pōneke\",\"after\",\"before\")&(B" + r + "=\"ōtaki\")"));
    }
    Put(s, 10, 0, "=K2+1");
    Put(s, 10, 1, "=K1+1");
    Put(s, 10, 2, "=IFERROR(K1,-1)+I" + N(n));
    // A long text computed once and read by every row.
    Put(s, 11, 0, P("=REPT(\"Ōtaki \",12)"));
    return sheets;
}

// Every cell as it computed: its kind, its number bit for bit, its text.
using Cell = std::tuple<int32_t, int32_t, int, uint64_t, std::string>;
std::vector<Cell> Cells(const Sheets& sheets) {
    std::vector<Cell> out;
    for (const auto& [r, cells] : sheets[0]->Rows)
        for (const auto& [c, d] : cells)
            if (d.Kind == CellKind::Formula)
                out.emplace_back(c, r, int(d.ResultType), std::bit_cast<uint64_t>(d.Value()), d.ResultText());
    return out;
}

// One calculation (whole, or in slices of `every` formulas), and what it
// told in order.
struct Told {
    std::vector<std::tuple<int, int32_t, int32_t>> Shown;
    bool Finished = false;
};
Told Calculate(formula::Engine& e, int every = 0) {
    Told t;
    const auto shown = [&](int sheet, int32_t col, int32_t row) { t.Shown.emplace_back(sheet, col, row); };
    if (every == 0) {
        t.Finished = e.Calculate(shown);
        return t;
    }
    int count = 0;
    while (!e.Calculate(shown, [&] { return ++count % every != 0; })) {
    }
    t.Finished = true;
    return t;
}

// What an engine shows after a calculation, to set beside another's.
struct Outcome {
    std::vector<Cell> Cells;
    Told T;
    size_t Stopped = 0, Computed = 0;
    uint64_t Work = 0;
};

// A book calculated, then edited in the middle of the threads' blocks (a
// number every column reads, a formula put into the IF column that reads
// the row below, then taken out again) and calculated after each edit.
std::vector<Outcome> Steps(unsigned threads, int32_t n, bool lookups, uint64_t budget, int every, size_t& ahead) {
    ThreadsOf use(threads);
    Sheets sheets = Book(n, lookups);
    formula::Engine e(sheets);
    if (budget) e.SetBudget(budget);
    std::vector<Outcome> out;
    ahead = 0;
    const auto step = [&](const std::function<void()>& edit) {
        edit();
        Outcome o;
        o.T = Calculate(e, every);
        o.Cells = Cells(sheets);
        o.Stopped = e.StoppedFormulas();
        o.Computed = e.LastComputed();
        o.Work = e.WorkDone();
        ahead += e.LastComputedAhead();
        out.push_back(std::move(o));
    };
    const int32_t mid = n / 2;
    step([] {});
    step([&] {
        Put(*sheets[0], 0, mid, "95.5");
        e.CellChanged(0, 0, mid);
    });
    step([&] {
        Put(*sheets[0], 2, mid, "=C" + N(mid + 2) + "&\"!\"");
        e.CellChanged(0, 2, mid);
    });
    step([&] {
        Put(*sheets[0], 2, mid, "=IF(A" + N(mid + 1) + ">90,\"A\",\"-\")");
        e.CellChanged(0, 2, mid);
    });
    // Everything anew: a whole calculation again on the same engine.
    step([&] { e.Invalidate(); });
    return out;
}

TEST(FormulaThreads, EveryBookComputesAsOnOneThreadRunAfterRun) {
    // Just over the least block the threads take.
    const int32_t n = 1100;
    struct Case {
        const char* Name;
        bool Lookups;
        uint64_t Budget;  // 0: the book's own
        int Every;        // formulas a slice, 0 whole
        int Runs;
    };
    const Case cases[] = {
        {"whole", false, 0, 0, 8},
        {"with the lookups", true, 0, 0, 2},
        {"in slices of 300 formulas", true, 0, 300, 2},
        // Stops part way through the first block of the IF column, and
        // again on each edit.
        {"out of budget", false, 40000, 0, 2},
    };
    for (const Case& c : cases) {
        size_t aheadOne = 0;
        const std::vector<Outcome> one = Steps(1, n, c.Lookups, c.Budget, c.Every, aheadOne);
        EXPECT_EQ(aheadOne, 0u) << c.Name;
        if (c.Budget) {
            EXPECT_GT(one[0].Stopped, 0u) << c.Name;
            EXPECT_LT(one[0].Stopped, size_t(n) * 7) << c.Name;
        } else {
            EXPECT_EQ(one[0].Stopped, 0u) << c.Name;
            // Values worked by hand: the loop, a division by zero, a text.
            const auto at = [&](int32_t col, int32_t row) {
                for (const Cell& x : one[0].Cells)
                    if (std::get<0>(x) == col && std::get<1>(x) == row) return std::get<4>(x);
                return std::string("(none)");
            };
            EXPECT_EQ(at(10, 0), "Err:522") << c.Name;
            EXPECT_EQ(at(10, 1), "Err:522") << c.Name;
            EXPECT_EQ(at(4, 180), "#DIV/0!") << c.Name;  // A181 is 95
            EXPECT_EQ(at(2, 0), "D") << c.Name;
            EXPECT_EQ(at(5, 1), P("O\u0304taki Ōtaki5ŌTAKI72")) << c.Name;
            EXPECT_EQ(at(12, 0), "afterFALSE") << c.Name;   // Whangārei
            EXPECT_EQ(at(12, 1), "beforeTRUE") << c.Name;   // Ōtaki
            EXPECT_EQ(at(12, 2), "beforeFALSE") << c.Name;  // O and its macron: not the same letters
            EXPECT_EQ(at(12, 3), "afterFALSE") << c.Name;   // Rotorua...
        }
        for (int run = 0; run < c.Runs; ++run) {
            size_t ahead = 0;
            const std::vector<Outcome> eight = Steps(8, n, c.Lookups, c.Budget, c.Every, ahead);
            ASSERT_EQ(eight.size(), one.size());
            for (size_t k = 0; k < one.size(); ++k) {
                EXPECT_TRUE(eight[k].Cells == one[k].Cells) << c.Name << " run " << run << " step " << k;
                EXPECT_TRUE(eight[k].T.Shown == one[k].T.Shown) << c.Name << " run " << run << " step " << k;
                EXPECT_EQ(eight[k].Stopped, one[k].Stopped) << c.Name << " run " << run << " step " << k;
                EXPECT_EQ(eight[k].Computed, one[k].Computed) << c.Name << " run " << run << " step " << k;
                EXPECT_EQ(eight[k].Work, one[k].Work) << c.Name << " run " << run << " step " << k;
            }
            // The threads were used: blocks of the columns that read only
            // numbers and texts.
            EXPECT_GT(ahead, c.Budget ? 0 : size_t(n)) << c.Name << " run " << run;
        }
    }
}

// A column of one formula that asks what the engine keeps of the ranges
// it reads (criteria tables, group totals, kept answers, lookup indexes,
// sorted copies, running totals, SUMPRODUCT's sums by key), over keys with
// Māori names in both forms of their macrons, orders with ties and amounts
// whose sums round differently in another order. Calculated, edited (an
// amount, a key, an order: each a range the caches read) and calculated
// again, then everything anew: on eight threads as on one, bit for bit,
// with the same work charged and the same cells told, and the column
// really worked out ahead.
// The formula of a row: {R} its row, {L} the last.
std::string AtRow(std::string formula, int32_t row, int32_t last) {
    for (size_t at; (at = formula.find("{R}")) != std::string::npos;) formula.replace(at, 3, N(row));
    for (size_t at; (at = formula.find("{L}")) != std::string::npos;) formula.replace(at, 3, N(last));
    return formula;
}

// A column of one formula: whether the threads take it, and a budget.
struct KeptCase {
    const char* Formula;
    bool Ahead;       // worked out on the threads
    uint64_t Budget;  // 0: the book's own
};

Sheets KeptBook(int32_t n, const std::string& formula) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    const char* keys[] = {"Whangārei", "Ōtaki", "O\u0304taki", "Tāmaki", "Pōneke", "ōtaki", "Taupō", "Ōamaru"};
    for (int32_t i = 0; i < n; ++i) {
        Put(s, 0, i, "'" + P(keys[(i * 7) % 8]) + " " + N((i * 13) % 11));
        Put(s, 2, i, N(45000 + (i * 37) % 400));
        Put(s, 3, i, N(i * 3));
        Put(s, 4, i, N((i * 7907) % 1009) + "." + N((i * 31) % 97) + "1");
        Put(s, 6, i, P(AtRow(formula, i + 1, n)));
    }
    return sheets;
}

// A book calculated, edited (each edit then calculated) and calculated
// anew, with what each calculation showed and the blocks taken ahead.
using EditOf = std::function<void(const std::function<void(int32_t, int32_t, const std::string&)>& put)>;
std::vector<Outcome> EditedSteps(unsigned threads, Sheets sheets, uint64_t budget, const std::vector<EditOf>& edits,
                                 size_t& ahead) {
    ThreadsOf use(threads);
    formula::Engine e(sheets);
    if (budget) e.SetBudget(budget);
    std::vector<Outcome> out;
    ahead = 0;
    const auto step = [&](const std::function<void()>& edit) {
        edit();
        Outcome o;
        o.T = Calculate(e);
        o.Cells = Cells(sheets);
        o.Stopped = e.StoppedFormulas();
        o.Computed = e.LastComputed();
        o.Work = e.WorkDone();
        ahead += e.LastComputedAhead();
        out.push_back(std::move(o));
    };
    // An input put, or an empty one a blank.
    const auto put = [&](int32_t col, int32_t row, const std::string& input) {
        if (input.empty())
            sheets[0]->Put(col, row, CellData{});
        else
            Put(*sheets[0], col, row, input);
        e.CellChanged(0, col, row);
    };
    step([] {});
    for (const EditOf& edit : edits) step([&] { edit(put); });
    step([&] { e.Invalidate(); });
    return out;
}

std::vector<Outcome> KeptSteps(unsigned threads, int32_t n, const std::string& formula, uint64_t budget,
                               size_t& ahead) {
    const std::vector<EditOf> edits = {
        [&](auto put) { put(4, n / 2, "1e17"); },
        [&](auto put) { put(0, n / 3, "'" + P("Ōtaki 3")); },
        [&](auto put) {
            put(2, n / 4, "45123.5");
            put(4, n - 1, "0.1");
        },
    };
    return EditedSteps(threads, KeptBook(n, formula), budget, edits, ahead);
}

// The steps on one thread and on eight, bit for bit: cells and values,
// cells told, stops, formulas computed and work; stopped part way down
// the first calculation where a budget is given, else not at all; no
// formula reduced to "#NAME?". `exact`: each step holds n cells, else at
// least n.
void ExpectAsOnOneThread(const std::string& formula, int32_t n, uint64_t budget, bool exact,
                         const std::vector<Outcome>& one, const std::vector<Outcome>& eight, size_t aheadOne) {
    EXPECT_EQ(aheadOne, 0u) << formula;
    ASSERT_FALSE(one.empty()) << formula;
    if (budget) {
        EXPECT_GT(one[0].Stopped, 0u) << formula;
        EXPECT_LT(one[0].Stopped, size_t(n)) << formula;
    } else {
        EXPECT_EQ(one[0].Stopped, 0u) << formula;
    }
    EXPECT_TRUE(std::none_of(one[0].Cells.begin(), one[0].Cells.end(),
                             [](const Cell& x) { return std::get<4>(x) == "#NAME?"; }))
        << formula;
    ASSERT_EQ(eight.size(), one.size());
    for (size_t k = 0; k < one.size(); ++k) {
        if (exact)
            ASSERT_EQ(one[k].Cells.size(), size_t(n)) << formula;
        else
            ASSERT_GE(one[k].Cells.size(), size_t(n)) << formula;
        EXPECT_TRUE(eight[k].Cells == one[k].Cells) << formula << " step " << k;
        EXPECT_TRUE(eight[k].T.Shown == one[k].T.Shown) << formula << " step " << k;
        EXPECT_EQ(eight[k].Stopped, one[k].Stopped) << formula << " step " << k;
        EXPECT_EQ(eight[k].Computed, one[k].Computed) << formula << " step " << k;
        EXPECT_EQ(eight[k].Work, one[k].Work) << formula << " step " << k;
    }
}

TEST(FormulaThreads, FormulasAskingKeptAnswersComputeAsOnOneThread) {
    const int32_t n = 2600;
    const KeptCase cases[] = {
        // Criteria tables: an equal and an order, a window of two orders.
        {"=SUMIFS(E:E,A:A,A{R},C:C,\">=\"&C{R})", true, 0},
        {"=SUMIFS(E:E,A:A,A{R},C:C,\">=\"&C{R}-30,C:C,\"<=\"&C{R})", true, 0},
        {"=AVERAGEIFS(E:E,A:A,A{R},C:C,\"<\"&C{R})", true, 0},
        {"=COUNTIFS(C:C,\">=\"&C{R}-30,C:C,\"<=\"&C{R})", true, 0},
        {"=MAXIFS(E:E,A:A,A{R})", true, 0},
        // Totals by group, and the answers kept of a key asked again.
        {"=COUNTIF(A:A,A{R})", true, 0},
        {"=SUMIF(A:A,A{R},E:E)", true, 0},
        // Walked answers kept: a wildcard of its own on many rows. How much
        // of it the threads take depends on when the first formulas build
        // the index's tables of letter runs (about half under a sanitizer):
        // compared, not counted.
        {"=COUNTIF(A:A,LEFT(A{R},3)&\"*\")", false, 0},
        // Lookup indexes.
        {"=VLOOKUP(D{R},D:E,2,FALSE)", true, 0},
        {"=MATCH(A{R},A:A,0)", true, 0},
        {"=VLOOKUP(D{R}+0.5,D:E,2,TRUE)", true, 0},
        // Sorted copies.
        {"=LARGE(E$1:E${L},ROW())", true, 0},
        {"=RANK(E{R},E$1:E${L})", true, 0},
        {"=PERCENTILE($E$1:$E${L},ROW()/{L})", true, 0},
        // Running totals of a whole column.
        {"=E{R}/SUM(E:E)", true, 0},
        // SUMPRODUCT's sums by key, and two conditions a row.
        {"=SUMPRODUCT((A$1:A${L}=A{R})*E$1:E${L})", true, 0},
        {"=SUMPRODUCT(($A$1:$A${L}=A{R})*($C$1:$C${L}>=C{R})*$E$1:$E${L})", true, 0},
        // Out of budget part way down the column, after each edit too (the
        // index of the keys is built first, each name collated once against
        // the smallest and largest so far).
        {"=SUMIFS(E:E,A:A,A{R},C:C,\">=\"&C{R})", true, 220000},
    };
    for (const KeptCase& c : cases) {
        size_t aheadOne = 0, ahead = 0;
        const std::vector<Outcome> one = KeptSteps(1, n, c.Formula, c.Budget, aheadOne);
        const std::vector<Outcome> eight = KeptSteps(8, n, c.Formula, c.Budget, ahead);
        ExpectAsOnOneThread(c.Formula, n, c.Budget, true, one, eight, aheadOne);
        // The threads take the column in blocks cut short by their time,
        // so how much depends on the machine (a sanitizer build on two
        // cores takes less); a column sent back to this thread takes none.
        if (c.Ahead) EXPECT_GT(ahead, size_t(n)) << c.Formula;
    }
}

// Formulas asking for two criteria at once, or for two criteria
// functions' kept answers in one formula: over keys of Māori names (their
// macrons composed and decomposed, cases apart, blanks between), numbers
// with an error among them, dates, and amounts whose sums round
// differently in another order with an error among them. Edited between
// calculations (an amount, a key to its other form, a date and a key
// blanked, an error put into the amounts), then calculated anew: on eight
// threads as on one, bit for bit, and the column worked out on the
// threads, not sent back to this one.
Sheets TwoKeysBook(int32_t n, const std::string& formula) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    const char* keys[] = {"Whangārei", "Ōtaki", "O\u0304taki", "ōtaki", "Tāmaki", "Pōneke", "Taupō", "Ōamaru"};
    for (int32_t i = 0; i < n; ++i) {
        if (i % 17 != 5) Put(s, 0, i, "'" + P(keys[(i * 7) % 8]));
        Put(s, 1, i, i == 600 ? "=NA()" : N((i * 5) % 7));
        Put(s, 2, i, N(44927 + (i * 37) % 365));
        Put(s, 4, i, i == 1300 ? "=1/0" : N((i * 7907) % 1009) + "." + N((i * 31) % 97) + "1");
        Put(s, 6, i, P(AtRow(formula, i + 1, n)));
    }
    return sheets;
}

std::vector<Outcome> TwoKeysSteps(unsigned threads, int32_t n, const std::string& formula, uint64_t budget,
                                  size_t& ahead) {
    const std::vector<EditOf> edits = {
        [&](auto put) { put(4, n / 2, "1e17"); },
        [&](auto put) { put(0, n / 3, "'" + P("O\u0304taki")); },
        [&](auto put) {
            put(2, n / 4, "45123.5");
            put(0, n / 5, "");
        },
        [&](auto put) { put(4, n / 6, "=1/0"); },
    };
    return EditedSteps(threads, TwoKeysBook(n, formula), budget, edits, ahead);
}

// Each formula is a case of its own: a book computed with its edits on one
// thread and on eight takes a minute under the sanitizers.
const KeptCase kTwoKeptCases[] = {
    // Two criteria of equal values: totals by the groups of both.
    {"=SUMIFS(E:E,A:A,A{R},B:B,B{R})", true, 0},
    {"=COUNTIFS(A:A,A{R},B:B,B{R})", true, 0},
    // An equal value and an order: a criteria table.
    {"=COUNTIFS(A:A,A{R},C:C,\">=\"&C{R})", true, 0},
    {"=COUNTIFS($A$1:$A${L},A{R},$C$1:$C${L},\"<=\"&C{R})", true, 0},
    // Two answers kept a formula.
    {"=SUMIFS(E:E,A:A,A{R},C:C,\">=\"&C{R})/COUNTIFS(A:A,A{R},C:C,\">=\"&C{R})", true, 0},
    {"=AVERAGEIFS(E:E,A:A,A{R},B:B,B{R})-MAXIFS(E:E,A:A,A{R},C:C,\"<\"&C{R})", true, 0},
    {"=SUMIFS(E:E,B:B,B{R},C:C,\">=\"&DATE(2023,MONTH(C{R}),1),C:C,\"<\"&DATE(2023,MONTH(C{R})+1,1))"
     "+COUNTIFS(A:A,A{R},B:B,\"<\"&B{R})",
     true, 0},
    // The same answer asked twice: the second finds what the first
    // kept (a walk's, not a table's), on one thread; compared, not
    // counted.
    {"=SUMIFS(E:E,A:A,A{R},B:B,B{R})-SUMIFS(E:E,A:A,A{R},B:B,B{R})/2", false, 0},
    {"=SUMIFS(E:E,A:A,A{R},C:C,\">=\"&C{R})-SUMIFS(E:E,A:A,A{R},C:C,\">=\"&C{R})/2", false, 0},
    // Out of budget part way down the column, after each edit too.
    {"=SUMIFS(E:E,A:A,A{R},C:C,\">=\"&C{R})/COUNTIFS(A:A,A{R},C:C,\">=\"&C{R})", true, 400000},
};

class FormulaThreadsTwoKept : public ::testing::TestWithParam<size_t> {};

INSTANTIATE_TEST_SUITE_P(Each, FormulaThreadsTwoKept,
                         ::testing::Range<size_t>(0, std::size(kTwoKeptCases)));

TEST_P(FormulaThreadsTwoKept, FormulasAskingTwoKeptAnswersComputeAsOnOneThread) {
    const int32_t n = 2600;
    {
        const KeptCase& c = kTwoKeptCases[GetParam()];
        size_t aheadOne = 0, ahead = 0;
        const std::vector<Outcome> one = TwoKeysSteps(1, n, c.Formula, c.Budget, aheadOne);
        const std::vector<Outcome> eight = TwoKeysSteps(8, n, c.Formula, c.Budget, ahead);
        ExpectAsOnOneThread(c.Formula, n, c.Budget, false, one, eight, aheadOne);
        // The threads take the column in blocks cut short by their time,
        // so how much depends on the machine (a sanitizer build on two
        // cores takes less); a column sent back to this thread takes none.
        if (c.Ahead) EXPECT_GT(ahead, size_t(n)) << c.Formula;
    }
}

// Columns longer than a block, side by side: each is cut into several
// blocks, the blocks of three columns wait at once (a row's formulas are
// taken across before the next row's), a column reading those beside it
// is computed in turn, and the room of a block taken whole serves the next.
// Calculated, edited in the middle of a block (a number every column
// reads, then a formula of the first column made to read the row below)
// and anew: on eight threads as on one, bit for bit, with the same work.
Sheets LongColumns(int32_t n) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    const char* places[] = {"Whangārei", "Ōtaki", "O\u0304taki", "Taupō"};
    for (int32_t i = 0; i < n; ++i) {
        const std::string r = N(i + 1);
        Put(s, 0, i, N((i * 37) % 101) + "." + N((i * 7) % 10));
        Put(s, 1, i, "'" + P(places[i % 4]));
        Put(s, 2, i, "=A" + r + "*1.15-ROUND(A" + r + "/7,2)");
        Put(s, 3, i, "=B" + r + "&\" \"&TEXT(A" + r + ",\"0.0\")");
        Put(s, 4, i, "=IF(A" + r + ">50,LEN(B" + r + "),-A" + r + ")");
        Put(s, 5, i, "=C" + r + "+E" + r + "&D" + r);
    }
    return sheets;
}

TEST(FormulaThreads, ColumnsLongerThanABlockComputeAsOnOneThread) {
    const int32_t n = 17000;
    const std::vector<EditOf> edits = {
        [&](auto put) { put(0, n / 2, "77.25"); },
        [&](auto put) { put(2, 9000, "=A9002*2"); },
    };
    size_t aheadOne = 0, ahead = 0;
    const std::vector<Outcome> one = EditedSteps(1, LongColumns(n), 0, edits, aheadOne);
    const std::vector<Outcome> eight = EditedSteps(8, LongColumns(n), 0, edits, ahead);
    ExpectAsOnOneThread("long columns", n, 0, false, one, eight, aheadOne);
    // Values worked by hand: A1 is 0.0, A8501 edited to 77.25 (beside
    // Whangārei), A9002 is 40.7.
    const auto at = [&](size_t step, int32_t col, int32_t row) -> const Cell* {
        for (const Cell& x : one[step].Cells)
            if (std::get<0>(x) == col && std::get<1>(x) == row) return &x;
        return nullptr;
    };
    const auto number = [&](size_t step, int32_t col, int32_t row) {
        const Cell* x = at(step, col, row);
        return x ? std::bit_cast<double>(std::get<3>(*x)) : -1e300;
    };
    ASSERT_NE(at(0, 3, 0), nullptr);
    EXPECT_EQ(std::get<4>(*at(0, 3, 0)), P("Whangārei 0.0"));
    EXPECT_NEAR(number(1, 2, n / 2), 77.25 * 1.15 - 11.04, 1e-12);
    EXPECT_EQ(number(1, 4, n / 2), 9.0);
    EXPECT_NEAR(number(2, 2, 9000), 81.4, 1e-12);
    // The three columns of every step but the edits' were taken in blocks.
    EXPECT_GT(ahead, size_t(n) * 3);
}

} // namespace formula_threads
