// A range compared with one value inside any array expression
// ({MATCH(1,(A=G2)*(B=H2),0)}, {TEXTJOIN(",",FALSE,IF(A=G2,E,"-"))},
// SUMPRODUCT((A=G2)*(B=H2)*E)) is answered through the keys kept of the
// range, and gives what the plain walk gives (the same formula with each
// range as +range, which no kept keys answer): texts in any case, a macron
// composed or decomposed, blanks beside "", 0 and FALSE, numbers to 15
// digits, errors in keys and factors, texts read as numbers, negative
// amounts. And running sums through OFFSET and
// INDIRECT give what the written range gives, also after edits.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/formula/tests/support/TypedBook.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::sheet;

namespace formula_keyed_arrays {

using namespace typed_book;

constexpr int32_t kRows = 300;
std::string KeyA(int32_t k) {
    if (k % 97 == 0) return "=NA()";
    switch (k % 11) {
    case 0: return P("'Ōtaki");
    case 1: return P("'ŌTAKI");
    case 2: return P("'O\u0304taki");
    case 3: return P("'Whangārei");
    case 4: return "5";
    case 5: return "'5";
    case 6: return "";
    case 7: return "TRUE";
    case 8: return "=\"\"";
    case 9: return P("'whangārei");
    default: return k % 2 ? "0" : "5.000000000000001";
    }
}
std::string KeyB(int32_t k) {
    if (k == 295) return "=1/0";
    switch (k % 5) {
    case 0: return "'x";
    case 1: return "'X";
    case 2: return "'y";
    case 3: return "";
    default: return "0";
    }
}
// Amounts: mostly numbers (some below 0), blanks, a truth value, texts
// read as numbers and not, and an error now and then.
std::string ValueE(int32_t k) {
    if (k % 89 == 0) return "=SQRT(-1)";
    switch (k % 9) {
    case 0: return N(k) + ".25";
    case 1: return "-" + N(k % 17) + ".5";
    case 2: return "";
    case 3: return "TRUE";
    case 4: return "'12";
    case 5: return k % 4 == 1 ? P("'Ōtaki") : N(k * 7 % 31);
    default: return N(k * 7 % 31) + ".5";
    }
}
const std::vector<std::pair<std::string, std::string>> kAsked = {
    {P("'ōtaki"), "'x"}, {P("'O\u0304TAKI"), "'X"}, {P("'Whangārei"), ""}, {"=\"\"", "'y"}, {"5", "0"},
    {"'5", "'x"},        {"0", ""},                  {"TRUE", "'x"},         {"FALSE", "0"}, {"", ""},
    {"4.9999999999999995", "'x"}, {P("'Tāmaki"), "'y"},
};

// A formula per line with %A, %B, %E for the ranges and %G, %H for the
// line's values; each beside its twin of plain ranges (%C, %D: the first
// 96 rows of A and B, where no error stands, that SMALL and LARGE would
// pass on; %S: those rows counted, alike in both).
const std::vector<std::string> kForms = {
    "MATCH(1,(%A=%G)*(%B=%H),0)",
    "INDEX($E$1:$E$300,MATCH(1,(%A=%G)*(%B=%H),0))",
    "TEXTJOIN(\",\",FALSE,IF(%A=%G,%E,\"-\"))",
    "TEXTJOIN(\",\",TRUE,IF(%A=%G,%E,\"\"))",
    "SUMPRODUCT((%A=%G)*(%B=%H)*%E)",
    "SUMPRODUCT((%A=%G)*%E*(%B<>%H))",
    "SUM((%G=%A)*%E)",
    "COUNT(IF(%A<>%G,%E))",
    "SUM(IF(%B=%H,%E*(%A=%G)))",
    "MATCH(TRUE,%A=%G,0)",
    // The last match, and the rows of the matches for SMALL and LARGE.
    "LOOKUP(2,1/(%A=%G),%E)",
    "IFERROR(LOOKUP(2,1/(%G=%B),%A),\"-\")&\"|\"&IFERROR(LOOKUP(1,1/(%A=%G)),\"-\")&\"|\"&"
    "IFERROR(LOOKUP(0.5,1/(%A=%G),%E),\"-\")&\"|\"&IFERROR(LOOKUP(3,2/(%A=%G),%E),\"-\")",
    "SMALL(IF(%C=%G,ROW(%S)-1),2)",
    "TEXTJOIN(\",\",TRUE,IF(%C=%G,ROW(%S)+0.5,\"\"))&\"|\"&LARGE(IF(%D=%H,ROW(%S)),1)",
    "COUNT(1/(%A=%G))&\"|\"&COUNT(1/(%A<>%G))&\"|\"&SUM(--(%G=%A))",
};

std::string Form(std::string f, size_t line, bool plain) {
    const std::string row = N(int64_t(line) + 1);
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"%A", "$A$1:$A$300"}, {"%B", "$B$1:$B$300"}, {"%E", "$E$1:$E$300"}, {"%G", "$G$" + row}, {"%H", "$H$" + row},
        {"%C", "$A$1:$A$96"}, {"%D", "$B$1:$B$96"}, {"%S", "$E$1:$E$96"}};
    for (const auto& [from, to] : parts)
        for (size_t at; (at = f.find(from)) != std::string::npos;)
            f.replace(at, from.size(), (plain && from[1] <= 'E' ? "+" : "") + to);
    return "=" + f;
}

// Columns K on: each form on every line beside its plain twin; then from
// column AK, per line two whole arrays element by element (the product,
// and `<>` alone) beside their twins.
Sheets Book(const std::function<std::string(int col, int32_t k)>& data) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    for (int32_t k = 1; k <= kRows; ++k)
        for (const int col : {0, 1, 4}) Put(s, col, k - 1, data(col, k));
    for (size_t i = 0; i < kAsked.size(); ++i) {
        Put(s, 6, int32_t(i), kAsked[i].first);
        Put(s, 7, int32_t(i), kAsked[i].second);
        for (size_t f = 0; f < kForms.size(); ++f)
            for (int plain = 0; plain < 2; ++plain) {
                const int32_t col = 10 + 2 * int32_t(f) + plain;
                Put(s, col, int32_t(i), Form(kForms[f], i, plain));
                s.Arrays.push_back({col, int32_t(i), col, int32_t(i)});
            }
    }
    const std::vector<std::string> whole = {"(%A=%G)*(%B=%H)*%E", "%A<>%G", "%E*(%G=%A)"};
    for (size_t i = 0; i < kAsked.size(); i += 3)
        for (size_t w = 0; w < whole.size(); ++w)
            for (int plain = 0; plain < 2; ++plain) {
                const int32_t col = 40 + int32_t(i / 3 * whole.size() + w) * 2 + plain;
                const std::string f = Form(whole[w], i, plain);
                for (int32_t r = 0; r < kRows; ++r) Put(s, col, r, f);
                s.Arrays.push_back({col, 0, col, kRows - 1});
            }
    return sheets;
}
std::string Data(int col, int32_t k) { return col == 0 ? KeyA(k) : col == 1 ? KeyB(k) : ValueE(k); }

// Every formula as its plain twin in the next column shows it.
int ExpectTwinsAlike(const Sheets& s) {
    int compared = 0, wrong = 0;
    for (const auto& [col, row, shown] : typed_book::Formulas(s, 10)) {
        if (col % 2 != 0) continue;
        ++compared;
        if (shown == At(s, col + 1, row) || ++wrong > 8) continue;
        ADD_FAILURE() << "column " << col << ", row " << row + 1 << ": " << std::get<2>(shown) << " / "
                      << std::get<1>(shown) << ", the plain walk " << std::get<2>(At(s, col + 1, row)) << " / "
                      << std::get<1>(At(s, col + 1, row));
    }
    return compared;
}

TEST(FormulaKeyedArrays, AnswerAsThePlainWalk) {
    Sheets s = Book(Data);
    Compute(s);
    EXPECT_GT(ExpectTwinsAlike(s), 1000);
    // No accident of both ways failing alike: lines find rows, join texts,
    // carry errors and negative amounts.
    int found = 0, errors = 0, negative = 0;
    for (size_t i = 0; i < kAsked.size(); ++i) found += std::get<0>(At(s, 10, int32_t(i))) == int(ResultKind::Number);
    for (int32_t r = 0; r < kRows; ++r) {
        errors += std::get<0>(At(s, 40, r)) == int(ResultKind::Error);
        negative += std::bit_cast<double>(std::get<1>(At(s, 44, r))) < 0;
    }
    EXPECT_GE(found, 5);
    EXPECT_GE(errors, 5);
    EXPECT_GE(negative, 2);
    EXPECT_NE(At(s, 14, 0), At(s, 14, 1));  // a macron decomposed is not the letter composed
}

TEST(FormulaKeyedArrays, EveryWayAndEveryEditGivesTheSameBits) {
    const ComputedThreeWays ways = ComputeThreeWays([] { return Book(Data); });
    EXPECT_EQ(typed_book::Formulas(ways.Eight, 10), typed_book::Formulas(ways.One, 10));
    EXPECT_EQ(typed_book::Formulas(ways.Flat, 10), typed_book::Formulas(ways.One, 10));

    Sheets edited = Book(Data);
    formula::Engine e(edited);
    ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
    std::function<std::string(int, int32_t)> now = Data;
    const std::vector<std::tuple<int, int32_t, std::string>> edits = {
        {0, 12, P("'ōtaki")}, {1, 40, "=NA()"}, {4, 11, "-7.5"}, {0, 100, ""}, {4, 23, "'abc"}};
    for (const auto& [col, k, input] : edits) {
        Put(*edited[0], col, k - 1, input);
        e.CellChanged(0, col, k - 1);
        ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
        const auto before = now;
        const int c = col;
        const int32_t at = k;
        const std::string value = input;
        now = [before, c, at, value](int cc, int32_t kk) { return cc == c && kk == at ? value : before(cc, kk); };
        Sheets fresh = Book(now);
        Compute(fresh);
        ASSERT_EQ(typed_book::Formulas(edited, 10), typed_book::Formulas(fresh, 10))
            << "after " << input << " in column " << col << ", row " << k;
        ExpectTwinsAlike(edited);
    }
}

// Counted in work, not time: columns of two-key lookups, last matches and
// n-th matches over texts with macrons compute whole within a budget the
// plain walk runs out of.
TEST(FormulaKeyedArrays, ALookupARowCostsOneProbeNotAWalkOfTexts) {
    // The plain walk costs some 10,000 units a row here (each compare of
    // two texts with macrons 20), the keys about a thousand.
    constexpr uint64_t kBudget = 3'000'000;
    constexpr int32_t rows = 500;
    const auto book = [&](bool plain) {
        Sheets sheets{std::make_shared<SheetData>()};
        SheetData& s = *sheets[0];
        const char* places[] = {"Whangārei", "Ōtaki", "Tāmaki", "Pōneke", "O\u0304amaru"};
        const std::string a = plain ? "+$A$1:$A$500" : "$A$1:$A$500", b = plain ? "+$B$1:$B$500" : "$B$1:$B$500";
        for (int32_t k = 0; k < rows; ++k) {
            Put(s, 0, k, P("'" + std::string(places[k % 5]) + " " + N(k % 37)));
            Put(s, 1, k, N(k % 7));
            Put(s, 2, k, "=INDEX($B$1:$B$500,MATCH(1,(" + a + "=A" + N(k + 1) + ")*(" + b + "=B" + N(k + 1) + "),0))");
            s.Arrays.push_back({2, k, 2, k});
            // The last match, and the n-th match's row.
            Put(s, 3, k, "=LOOKUP(2,1/(" + a + "=A" + N(k + 1) + "),$B$1:$B$500)");
            Put(s, 4, k, "=SMALL(IF(" + a + "=A" + N(k + 1) + ",ROW($B$1:$B$500)-1),1+MOD(ROW(),3))");
            s.Arrays.push_back({4, k, 4, k});
        }
        formula::Engine e(sheets);
        e.SetBudget(kBudget);
        e.Calculate([](int, int32_t, int32_t) {});
        int stopped = 0;
        for (int32_t k = 0; k < rows; ++k)
            for (const int col : {2, 3, 4}) stopped += std::get<2>(At(sheets, col, k)) == "#CALC!";
        return stopped;
    };
    EXPECT_EQ(book(false), 0);
    EXPECT_GT(book(true), 0);
}

// Running sums over ranges made at run time: each row as SUM($A$1:An)
// shows it, over numbers, blanks, texts, truth values, formulas and an
// error, on trial and after edits.
std::string Column(int32_t k) {
    if (k == 170) return "=1/0";
    switch (k % 7) {
    case 0: return "'" + N(k);
    case 1: return "";
    case 2: return "=ROW()*0.1";
    case 3: return "TRUE";
    default: return N(k % 13) + ".1";
    }
}

Sheets RunningBook(const std::function<std::string(int32_t)>& a) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    for (int32_t k = 1; k <= kRows; ++k) {
        const std::string r = N(k);
        Put(s, 0, k - 1, a(k));
        Put(s, 1, k - 1, "=SUM($A$1:A" + r + ")");
        Put(s, 2, k - 1, "=SUM(OFFSET($A$1,0,0,ROW(),1))");
        Put(s, 3, k - 1, "=SUM(INDIRECT(\"A1:A\"&ROW()))");
        Put(s, 4, k - 1, "=AVERAGE($A$1:A" + r + ")+COUNT($A$1:A" + r + ")*1000");
        Put(s, 5, k - 1, "=AVERAGE(OFFSET($A$1,0,0,ROW(),1))+COUNT(INDIRECT(\"A1:A\"&ROW()))*1000");
        // A running sum of what another running sum computes: read on
        // trial once that column is done.
        Put(s, 6, k - 1, "=SUM(OFFSET($C$1,0,0,ROW(),1))");
        Put(s, 7, k - 1, "=SUM($C$1:C" + r + ")");
    }
    return sheets;
}

void ExpectRunningAlike(const Sheets& s) {
    int wrong = 0;
    for (int32_t r = 0; r < kRows && wrong < 8; ++r)
        for (const auto& [mine, written] : {std::pair{2, 1}, {3, 1}, {5, 4}, {6, 7}})
            if (At(s, mine, r) != At(s, written, r) && ++wrong <= 8)
                ADD_FAILURE() << "row " << r + 1 << ", column " << mine << ": " << std::get<2>(At(s, mine, r))
                              << ", the written range " << std::get<2>(At(s, written, r));
}

TEST(FormulaRunTimeRanges, RunningSumsAsTheWrittenRange) {
    const ComputedThreeWays ways = ComputeThreeWays([] { return RunningBook(Column); });
    ExpectRunningAlike(ways.One);
    EXPECT_EQ(typed_book::Formulas(ways.Eight, 0), typed_book::Formulas(ways.One, 0));
    EXPECT_EQ(typed_book::Formulas(ways.Flat, 0), typed_book::Formulas(ways.One, 0));
    EXPECT_EQ(std::get<2>(At(ways.One, 2, kRows - 1)), "#DIV/0!");
    EXPECT_EQ(std::get<0>(At(ways.One, 2, 100)), int(ResultKind::Number));

    Sheets edited = RunningBook(Column);
    formula::Engine e(edited);
    ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
    std::function<std::string(int32_t)> now = Column;
    for (const auto& [k, input] : std::vector<std::pair<int32_t, std::string>>{
             {170, "4.5"}, {20, "=1/0"}, {20, ""}, {250, "'x"}, {3, "-1E300"}, {3, "2"}}) {
        Put(*edited[0], 0, k - 1, input);
        e.CellChanged(0, 0, k - 1);
        ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
        const auto before = now;
        const int32_t at = k;
        const std::string value = input;
        now = [before, at, value](int32_t kk) { return kk == at ? value : before(kk); };
        Sheets fresh = RunningBook(now);
        Compute(fresh);
        ASSERT_EQ(typed_book::Formulas(edited, 0), typed_book::Formulas(fresh, 0)) << "after " << input << " in A" << k;
        ExpectRunningAlike(edited);
    }
}

// A running sum on trial that reads a formula not yet computed waits for
// it, and one that reads its own loop is a loop, as the walk finds.
TEST(FormulaRunTimeRanges, ARangeMadeAtRunTimeStillWaitsAndFindsLoops) {
    Sheets sheets = RunningBook([](int32_t k) { return k == 150 ? "=C200" : k == 40 ? "=SUM(C1:C2)" : N(k); });
    Compute(sheets);
    EXPECT_EQ(std::get<2>(At(sheets, 2, 199)), "Err:522");
    EXPECT_EQ(std::get<2>(At(sheets, 2, 148)), std::get<2>(At(sheets, 1, 148)));
    EXPECT_EQ(std::get<0>(At(sheets, 2, 148)), int(ResultKind::Number));
    EXPECT_EQ(std::get<1>(At(sheets, 2, 100)), std::get<1>(At(sheets, 1, 100)));
}

// Forecasts of one series: its season found and its model fitted once for
// them all, each as the same formula alone in a book shows it, also after
// an edit of the series; counted in work, not time.
TEST(FormulaKeptSeries, ForecastsOfOneSeriesFitItOnce) {
    constexpr int32_t points = 1000;
    const auto value = [](int32_t k, double bump) {
        return 100 + 0.01 * k + 10 * std::sin(k * 0.5235987755982988) + double(k * 7919 % 13) / 4 + (k == 700 ? bump : 0);
    };
    const std::vector<std::string> forms = {
        "=FORECAST.ETS(%T,$A$1:$A$1000,$B$1:$B$1000)", "=FORECAST.ETS.MULT(%T,$A$1:$A$1000,$B$1:$B$1000)",
        "=FORECAST.ETS.CONFINT(%T,$A$1:$A$1000,$B$1:$B$1000,0.9)", "=FORECAST.ETS.SEASONALITY($A$1:$A$1000,$B$1:$B$1000)",
        "=FORECAST.ETS.STAT($A$1:$A$1000,$B$1:$B$1000,%S)"};
    const auto formula = [&](size_t i) {
        std::string f = forms[i % forms.size()];
        const std::string at = N(int64_t(points + 1 + i)), stat = N(int64_t(i % 8 + 1));
        if (const size_t t = f.find("%T"); t != std::string::npos) f.replace(t, 2, at);
        if (const size_t t = f.find("%S"); t != std::string::npos) f.replace(t, 2, stat);
        return f;
    };
    constexpr size_t kFormulas = 40;
    const auto book = [&](double bump, size_t only) {
        Sheets sheets{std::make_shared<SheetData>()};
        for (int32_t k = 1; k <= points; ++k) {
            Put(*sheets[0], 0, k - 1, std::to_string(value(k, bump)));
            Put(*sheets[0], 1, k - 1, N(k));
        }
        for (size_t i = 0; i < kFormulas; ++i)
            if (only == SIZE_MAX || only == i) Put(*sheets[0], 3, int32_t(i), formula(i));
        return sheets;
    };
    // On one thread: work done aside and given up would count too.
    ThreadsOf one(1);
    Sheets all = book(0, SIZE_MAX);
    formula::Engine e(all);
    ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
    // Three models kept (added, multiplied, the season alone): the forty
    // cost about three fits, where each fitting its own would cost forty.
    {
        Sheets single = book(0, 0);
        formula::Engine alone(single);
        ASSERT_TRUE(alone.Calculate([](int, int32_t, int32_t) {}));
        EXPECT_LT(e.WorkDone(), 5 * alone.WorkDone()) << alone.WorkDone();
    }
    const auto expectAlone = [&](double bump) {
        for (size_t i = 0; i < kFormulas; ++i) {
            Sheets alone = book(bump, i);
            Compute(alone);
            EXPECT_EQ(At(all, 3, int32_t(i)), At(alone, 3, int32_t(i))) << formula(i) << " after a bump of " << bump;
            EXPECT_EQ(std::get<0>(At(all, 3, int32_t(i))), int(ResultKind::Number)) << formula(i);
        }
    };
    expectAlone(0);
    const Shown before = At(all, 3, 0);
    Put(*all[0], 0, 699, std::to_string(value(700, 35)));  // row 700
    e.CellChanged(0, 0, 699);
    ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
    EXPECT_NE(At(all, 3, 0), before);
    expectAlone(35);
}

} // namespace formula_keyed_arrays
