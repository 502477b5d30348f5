// What the book's budget counts: long texts cost their letters wherever a
// formula reads, copies or compares them, and an array holds one copy of a
// long text; books built to make the engine copy and count texts without
// end stop with "#CALC!" and say so.
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_budget {

// A long text in A1 read by formulas that would copy it into every element
// of an array, search it once per row, or count it twenty thousand times:
// each stops on the budget (here a third of a second of work, not the
// default's tens of seconds), shows "#CALC!", and the book says so. What
// was computed before the stop is right.
TEST(FormulaBudget, LongTextsCostTheirLettersAndHostileBooksStop) {
    struct Row {
        const char* Name;
        std::string A1;                     // typed into A1
        std::vector<std::string> Formulas;  // typed into B1, B2...
    };
    const std::string million(1000000, 'a');
    const Row rows[] = {
        {"LEN of a million letters again and again", million, std::vector<std::string>(20000, "=LEN($A$1)")},
        {"EXACT of a million letters again and again", million,
         std::vector<std::string>(20000, "=EXACT($A$1,$A$1)")},
        {"a million letters compared again and again", million, std::vector<std::string>(20000, "=$A$1=$A$1")},
        {"a long text joined again and again", "=REPT(\"b\",16000)",
         std::vector<std::string>(20000, "=LEN($A$1&$A$1)")},
    };
    // The process's peak of memory, in MB.
    const auto peakMb = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return int64_t(u.ru_maxrss) / 1024;
    };
    for (const Row& r : rows) {
        const int64_t peakBefore = peakMb();
        Workbook b;
        b.SetWorkBudget(8'000'000);
        b.BeginLoad();
        b.SetCellText(0, 0, 0, r.A1);
        for (size_t i = 0; i < r.Formulas.size(); ++i) b.SetCellText(0, 1, int32_t(i), r.Formulas[i]);
        b.EndLoad();
        EXPECT_TRUE(b.CalculationStopped()) << r.Name;
        // Without memory growth: an array of a long text's copies holds it
        // once (a copy each would be gigabytes).
        EXPECT_LT(peakMb() - peakBefore, 1024) << r.Name;
        size_t stopped = 0;
        for (size_t i = 0; i < r.Formulas.size(); ++i) {
            const std::string shown = b.GetCellText(0, 1, int32_t(i));
            if (shown == "#CALC!") {
                ++stopped;
                continue;
            }
            // Computed before the stop: the right answer.
            EXPECT_TRUE(shown == "1000000" || shown == "TRUE" || shown == "32000") << r.Name << " " << i << " " << shown;
        }
        EXPECT_GT(stopped, r.Formulas.size() / 2) << r.Name;
        // A1 itself is a formula in some: it may be among them.
        EXPECT_GE(b.StoppedFormulas(), stopped) << r.Name;
        EXPECT_LE(b.StoppedFormulas(), stopped + 1) << r.Name;
    }
    // A search of every element in one long text reads the text once (its
    // letters charged once, the search walking only to its hit): the column
    // computes whole within the same budget.
    Workbook b;
    b.SetWorkBudget(8'000'000);
    b.BeginLoad();
    b.SetCellText(0, 0, 0, "=REPT(\"a\",32767)");
    b.SetCellText(0, 1, 0, "=SUMPRODUCT(FIND(C1:C262144,$A$1))");
    b.EndLoad();
    EXPECT_FALSE(b.CalculationStopped());
    EXPECT_EQ(b.GetCellText(0, 1, 0), "262144");
}

// Formulas a calculation stopped at wait: an edit far from them computes
// none of them (a stopped book costs nothing more per key); Calculate Now
// computes every formula of the book, those computed before the stop too.
TEST(FormulaBudget, StoppedFormulasAreComputedByCalculateNow) {
    std::vector<std::shared_ptr<SheetData>> sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    s.Name = "Sheet1";
    const auto put = [&](int32_t col, int32_t row, const std::string& input) {
        CellData d;
        d.Kind = input[0] == '=' ? CellKind::Formula : CellKind::Number;
        d.SetInput(input[0] == '=' ? input : "");
        d.SetValue(input[0] == '=' ? 0 : std::stod(input));
        s.Put(col, row, d);
    };
    for (int32_t i = 0; i < 100; ++i) {
        put(0, i, "1");
        put(1, i, "=SUMPRODUCT(A1:A100*1)");
        put(2, i, "=IFERROR(B" + std::to_string(i + 1) + ",-1)");
    }
    formula::Engine engine(sheets);
    engine.SetBudget(3000);
    engine.Calculate(nullptr);
    ASSERT_TRUE(engine.Stopped());
    const size_t stopped = engine.StoppedFormulas();
    EXPECT_GT(stopped, 100u);
    size_t shownStopped = 0;
    for (int32_t i = 0; i < 100; ++i) shownStopped += (s.Find(1, i)->ResultText() == "#CALC!") + (s.Find(2, i)->ResultText() == "#CALC!");
    EXPECT_EQ(shownStopped, stopped);
    // An edit far from them, with room enough: none computed.
    engine.SetBudget(formula::kBookBudget);
    put(7, 7, "5");
    engine.CellChanged(0, 7, 7);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.LastComputed(), 0u);
    EXPECT_EQ(engine.StoppedFormulas(), stopped);
    engine.CalculateNow();
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.LastComputed(), 200u);
    EXPECT_FALSE(engine.Stopped());
    EXPECT_EQ(engine.StoppedFormulas(), 0u);
    for (int32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(s.Find(1, i)->ResultText(), "100") << i;
        EXPECT_EQ(s.Find(2, i)->ResultText(), "100") << i;
    }
    // Then only what an edit reaches.
    engine.CellChanged(0, 7, 7);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.LastComputed(), 0u);
}

// The budget grows with the book: twenty thousand formulas of modest work
// each, more than the base allows in all (a base of a fiftieth of a second
// here), compute whole, and the work done stays within the budgets granted.
TEST(FormulaBudget, ABigBookOfModestFormulasComputesWhole) {
    Workbook b;
    constexpr uint64_t base = 500'000;
    b.SetWorkBudget(base, true);
    b.BeginLoad();
    const int32_t rows = 20000;
    for (int32_t i = 0; i < rows; ++i) {
        if (i < 30) b.SetCellNumber(0, 0, i, i + 1);
        b.SetCellNumber(0, 1, i, i % 30);
        b.SetCellText(0, 2, i, "=SUMPRODUCT(($A$1:$A$30>B" + std::to_string(i + 1) + ")*1)");
    }
    b.EndLoad();
    EXPECT_FALSE(b.CalculationStopped());
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    EXPECT_GT(done, base);
    EXPECT_LE(done, budgeted + 10 * uint64_t(rows) * 64);
    for (int32_t i = 0; i < rows; i += 101) EXPECT_EQ(b.GetCellText(0, 2, i), std::to_string(30 - i % 30)) << i;
}

// Ordinary texts cost next to nothing: a column of names with macrons
// compared, searched, joined and counted by thousands of formulas computes
// whole.
TEST(FormulaBudget, OrdinaryTextsComputeWhole) {
    Workbook b;
    b.BeginLoad();
    // Composed and decomposed macrons, in the program's own form.
    const std::string names[] = {platform::Utf8ToCp1252("Whang\u0101rei"), platform::Utf8ToCp1252("O\u0304taki"),
                                 platform::Utf8ToCp1252("\u014Ctaki"), platform::Utf8ToCp1252("Taup\u014D")};
    const int32_t rows = 5000;
    for (int32_t i = 0; i < rows; ++i) {
        b.SetCellText(0, 0, i, names[i % 4] + std::to_string(i % 7));
        const std::string r = std::to_string(i + 1);
        b.SetCellText(0, 1, i, "=LEN(A" + r + ")+FIND(\"a\",A" + r + ")+IF(EXACT(A" + r + ",A1),1,0)");
        b.SetCellText(0, 2, i, "=LEFT(A" + r + "&\"-\"&A1,40)");
    }
    b.EndLoad();
    EXPECT_FALSE(b.CalculationStopped());
    for (int32_t i = 0; i < rows; i += 997) EXPECT_NE(b.GetCellText(0, 1, i), "#CALC!") << i;
    EXPECT_EQ(b.GetCellText(0, 2, 1), names[1] + "1-" + names[0] + "0");
    EXPECT_EQ(b.GetCellText(0, 1, 1), std::to_string(platform::LetterCount(names[1] + "1") + 4));
}

// A chain of "&" is charged (and costs) its operands once each: 16,000
// joins of a macron and a letter take some units each, not the whole text
// joined so far again at every step (twelve million units then). The
// chain answers as step-by-step joins would: the first error met, past a
// cell's letters "#VALUE!", any kind of operand in its text.
TEST(FormulaBudget, AChainOfJoinsCostsItsOperandsOnce) {
    const auto joins = [](const std::string& part, int times) {
        std::string f;
        for (int i = 0; i < times; ++i) f += (i ? "&" : "") + part;
        return f;
    };
    struct Row {
        std::string Formula, Shown;
    };
    const Row rows[] = {
        {"=LEN(" + joins("A1&B1", 16000) + ")", "32000"},
        {"=LEN(" + joins("A1&B1", 16383) + "&B1)", "32767"},
        {"=LEN(" + joins("A1&B1", 16384) + ")", "#VALUE!"},
        {"=LEN(" + joins("A1&B1", 16384) + "&1/0)", "#VALUE!"},
        {"=LEN(" + joins("A1&B1", 100) + "&1/0&NA())", "#DIV/0!"},
        {"=NA()&1/0&\"x\"", "#N/A"},
        {"=1&2+3&4", "154"},
        {"=\"Wh\"&\"ang\"&A1&\"rei \"&TRUE&1.5&C1", platform::Utf8ToCp1252("Whang\u0101rei TRUE1.5")},
        {"=SUMPRODUCT(LEN(\"ab\"&{1;22;333}&A1&\"c\"))", "18"},
    };
    Workbook b;
    b.BeginLoad();
    b.SetCellText(0, 0, 0, platform::Utf8ToCp1252("\u0101"));
    b.SetCellText(0, 1, 0, "x");
    for (size_t i = 0; i < std::size(rows); ++i) b.SetCellText(0, 3, int32_t(i), rows[i].Formula);
    b.EndLoad();
    EXPECT_FALSE(b.CalculationStopped());
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(b.GetCellText(0, 3, int32_t(i)), rows[i].Shown) << rows[i].Formula.substr(0, 60);
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    EXPECT_LT(done, 1'500'000u);
}

// A long text read into every element of a whole-column array is shared,
// and counted or searched no more than it must be: the answers are Calc's.
// Texts made anew in every element (REPT down a column, a long text joined
// to each) are held up to a limit of their bytes: past it the array is
// "#CALC!" at once, not gigabytes built first.
TEST(FormulaBudget, ArraysHoldALongTextOnceAndTheirOwnTextsUpToALimit) {
    struct Row {
        const char* Formula;
        const char* Shown;
    };
    const Row rows[] = {
        {"=SUMPRODUCT(FIND(C1:C16384,$A$1))", "16384"},
        {"=SUMPRODUCT(FIND(\"e\",$A$1,C1:C16384+1))", "131072"},
        {"=SUMPRODUCT(LEN(IF(C1:C16384=\"\",$A$1)))", "536854528"},
        {"=SUMPRODUCT(LEN(IFERROR(1/C1:C16384,$A$1)))", "536854528"},
        {"=FIND(\"\",$A$1,32768)", "32768"},
        {"=FIND(\"\",$A$1,32769)", "#VALUE!"},
        {"=FIND(\"i\",$A$1,32750)", "32759"},
        {"=FIND(\"i\",$A$1,32760)", "#VALUE!"},
        {"=SUMPRODUCT(LEN(REPT(\"abcdefghij\",E1:E30000)))", "#CALC!"},
        // The same answer for every row (the same arguments): made once, held once.
        {"=SUMPRODUCT(LEN(REPT(\"abcdefghij\",F1:F30000)))", "600000000"},
        {"=SUMPRODUCT(LEN(C1:C16384&$A$1))", "#CALC!"},
    };
    // "Whangārei " over and over: a held letter every ten.
    std::string text;
    for (int i = 0; i < 3300; ++i) text += platform::Utf8ToCp1252("Whang\u0101rei ");
    text.resize(platform::LetterOffset(text, 32767));
    Workbook b;
    b.BeginLoad();
    b.SetCellText(0, 0, 0, text);
    for (int32_t i = 0; i < 30000; ++i) b.SetCellNumber(0, 4, i, 2000 + i % 2);
    for (int32_t i = 0; i < 30000; ++i) b.SetCellNumber(0, 5, i, 2000);
    for (size_t i = 0; i < std::size(rows); ++i) b.SetCellText(0, 1, int32_t(i), rows[i].Formula);
    b.EndLoad();
    EXPECT_FALSE(b.CalculationStopped());
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(b.GetCellText(0, 1, int32_t(i)), rows[i].Shown) << rows[i].Formula;
}

// Functions of huge arguments answer at once, charged what they do (a
// unit an order step, a handful a call) rather than a unit a period or
// population member: eight cells of each together take a few hundred
// thousand units, not the hundreds of millions a period or order step each
// would be; the answers are the functions' own (a J within [-1, 1] or the
// error, the closed form's sums, the chances to their last digits).
TEST(FormulaBudget, FunctionsOfHugeArgumentsAnswerAtOnce) {
    struct Row {
        const char* Formula;
        const char* Shown;
    };
    const Row rows[] = {
        {"=BESSELJ(1E11,1E10)", "#NUM!"},
        {"=BESSELY(1E11,1E10)", "#NUM!"},
        {"=BESSELK(1E11,1E10)", "#NUM!"},
        {"=BESSELI(1E11,1E10)", "#NUM!"},
        {"=BESSELJ(5,1E9)", "0"},
        {"=ROUND(BESSELJ(1E5,1E5),12)", "0.009636944011"},
        {"=BESSELK(1E5,1E5)", "0"},
        {"=CUMPRINC(0.0000001,1E8,1E6,1,1E8,0)", "-1000000"},
        {"=ROUND(CUMIPMT(0.0000001,1E8,1E6,1,1E8,0),6)", "-9000454.020137"},
        {"=ROUND(CUMPRINC(0.00000001,1E8,125000,1000,9E7,1),8)", "-106181.14872177"},
        {"=ROUND(HYPGEOM.DIST(499,1000,500000000,1000000000,FALSE),12)", "0.025174681378"},
        {"=ROUND(HYPGEOM.DIST(499,1000,500000000,1000000000,TRUE),13)", "0.4873874846046"},
        {"=ROUND(HYPGEOM.DIST(5625553,145995455,38532984,1000000000,TRUE),12)", "0.483869701397"},
        {"=ROUND(HYPGEOM.DIST(324177113,638607430,507610470,1000000000,FALSE)*1E5,10)", "1.134904254"},
    };
    Workbook b;
    b.BeginLoad();
    for (size_t i = 0; i < std::size(rows); ++i)
        for (int32_t c = 0; c < 8; ++c) b.SetCellText(0, c, int32_t(i), rows[i].Formula);
    b.EndLoad();
    EXPECT_FALSE(b.CalculationStopped());
    for (size_t i = 0; i < std::size(rows); ++i)
        for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(b.GetCellText(0, c, int32_t(i)), rows[i].Shown) << rows[i].Formula;
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    EXPECT_LT(done, 5'000'000u);
}

// A long text copied into an array's elements is one buffer, however many
// elements hold it; a short one is held in each.
TEST(FormulaBudget, CopiesOfALongTextShareOneBuffer) {
    using formula::Value;
    const Value longText = Value::Str(std::string(40000, 'x'));
    ASSERT_NE(longText.Text.SharedBuffer(), nullptr);
    std::vector<Value> copies(1000, longText);
    for (const Value& v : copies) {
        ASSERT_EQ(v.Text.SharedBuffer(), longText.Text.SharedBuffer());
        EXPECT_EQ(v.Text.size(), 40000u);
    }
    Value changed = copies[3];
    changed.Text = platform::Utf8ToCp1252("Whang\u0101rei");
    EXPECT_EQ(changed.Text.Str(), platform::Utf8ToCp1252("Whang\u0101rei"));
    EXPECT_EQ(copies[3].Text.size(), 40000u);
    EXPECT_EQ(Value::Str("short").Text.SharedBuffer(), nullptr);
}

// A function lifted over whole columns works out the rows past the data
// once (every one of them repeats the same arguments), each call it makes
// charged to the budget; where another argument still varies there the
// rows are worked out to its end, and a function drawn at random is drawn
// for every element.
TEST(FormulaBudget, ALiftOverWholeColumnsWorksTheEmptyRowsOutOnce) {
    Workbook b;
    b.SetCellText(0, 0, 0, "-1");
    b.SetCellText(0, 0, 1, "-2");
    b.SetCellText(0, 0, 2, "3");
    // ROUND of A and C: C still varies where A repeats itself.
    b.SetCellText(0, 3, 0, "1.26");
    b.SetCellText(0, 3, 1, "2.5");
    b.SetCellText(0, 3, 4, "1.26");
    b.SetCellText(0, 3, 5, "1.26");
    b.SetCellText(0, 2, 4, "1");
    b.SetCellText(0, 2, 5, "0");
    b.SetCellText(0, 5, 0, "=SUMPRODUCT(ABS(A:A)+1)");
    b.SetCellText(0, 5, 1, "=SUMPRODUCT(ROUND(D1:D6,C1:C6))");
    b.SetCellText(0, 5, 2, "=SUMPRODUCT(RANDBETWEEN(B1:B1000,1))");
    b.SetCellText(0, 5, 3, "=SUMPRODUCT(ROUND(A1:A8,{0;1;2}))");
    EXPECT_EQ(b.GetCellText(0, 5, 0), "1048582");  // 1 + 2 + 3, and a million and more ones
    EXPECT_EQ(b.GetCellText(0, 5, 1), "6.3");      // 1 + 3 + 0 + 0 + 1.3 + 1
    // A thousand draws of 0 or 1, not one drawn a thousand times.
    double drawn = 0;
    ASSERT_TRUE(b.GetCellNumber(0, 5, 2, drawn));
    EXPECT_GT(drawn, 300);
    EXPECT_LT(drawn, 700);
    // Past the shorter array's end "#N/A".
    EXPECT_EQ(b.GetCellText(0, 5, 3), "#N/A");
}

// Functions of values lifted inside SUMPRODUCT over ranges far past the
// data (a long text chosen for every row of five columns, ABS and LEN
// over whole columns) make arrays of the rows held and one row for the
// rest, not of every row: the work charged (each array made costs its
// cells, each element a function computes a unit) stays small, where
// arrays of 655,360 elements cost over a million units and held over
// 100 MB. Answers as the walk over every row gives them.
TEST(FormulaBudget, FunctionsLiftedFarPastTheDataMakeNoArrayOfEveryRow) {
    struct Row {
        const char* Formula;
        const char* Shown;
    };
    const Row rows[] = {
        {"=SUMPRODUCT(LEN(IF(C1:G131072=\"\",$A$1)))", "21474181120"},  // 5 x 131,072 x 32,767
        {"=SUMPRODUCT(ABS(H:H)+1)", "1048582"},                          // 1 + 2 + 3, then ones
        {"=SUMPRODUCT(LEN(H:H)*(I:I=\"\"))", "5"},                        // "-1", "-2", "3"; I empty
        {"=SUMPRODUCT(ROUND(H:H/4,1)*10+1)", "1048576"},  // -3 -5 8 (ties away from 0), then ones
        {"=SUMPRODUCT(LEN(IF(C1:C1048576=\"\",J1,\"ab\")))", "5242880"},  // "Ōtaki" in every row
    };
    for (const Row& row : rows) {
        Workbook b;
        b.BeginLoad();
        b.SetCellText(0, 0, 0, std::string(32767, 'a'));
        b.SetCellText(0, 7, 0, "-1");
        b.SetCellText(0, 7, 1, "-2");
        b.SetCellText(0, 7, 2, "3");
        b.SetCellText(0, 9, 0, platform::Utf8ToCp1252("\u014Ctaki"));
        b.SetCellText(0, 1, 0, row.Formula);
        b.EndLoad();
        EXPECT_FALSE(b.CalculationStopped()) << row.Formula;
        EXPECT_EQ(b.GetCellText(0, 1, 0), row.Shown) << row.Formula;
        uint64_t done = 0, budgeted = 0;
        b.FormulaWork(done, budgeted);
        // The rows past the data are multiplied, not added one by one.
        EXPECT_LT(done, 20'000u) << row.Formula;
    }
    // Drawn at random: a draw for every row, the rows a slice at a time.
    // RANDBETWEEN(0,1), (-1,0), (4,5), then 99,997 of (1,2): on average
    // 149,500, give or take 158; one draw repeated for the empty rows
    // would be near 100,001 or 199,998.
    Workbook b;
    b.SetCellText(0, 7, 0, "-1");
    b.SetCellText(0, 7, 1, "-2");
    b.SetCellText(0, 7, 2, "3");
    b.SetCellText(0, 1, 0, "=SUMPRODUCT(RANDBETWEEN(H1:H100000+1,H1:H100000+2))");
    double drawn = 0;
    ASSERT_TRUE(b.GetCellNumber(0, 1, 0, drawn)) << b.GetCellText(0, 1, 0);
    EXPECT_EQ(drawn, std::floor(drawn));
    EXPECT_GT(drawn, 149'500 - 3'000);
    EXPECT_LT(drawn, 149'500 + 3'000);
}

// RANDBETWEEN lifted over whole columns beside three rows of data: the
// rows past the data draw each a number of their own (the sum lies within
// twenty spreads of the sum of separate draws, never near one draw
// repeated), at a sixteenth of a unit a draw rather than arrays made slice
// after slice; bounds whole only in one way give the one number; an error
// in any row is the answer.
TEST(FormulaBudget, DrawsLiftedOverWholeColumnsAreADrawForEveryRow) {
    constexpr double kPast = 1048573;  // rows past H1:H3
    struct Row {
        const char* Formula;
        double Mean;    // of the sum of separate draws
        double Spread;  // its standard deviation (0: one number)
        const char* Shown;  // where the answer is an error
    };
    const Row rows[] = {
        // (0,1) (-1,0) (4,5), then (1,2) in every row.
        {"=SUMPRODUCT(RANDBETWEEN(H:H+1,H:H+2))", 4.5 + 1.5 * kPast, std::sqrt(0.25 * (3 + kPast)), nullptr},
        // The same twice over: a number the same in every row beside it.
        {"=SUMPRODUCT(RANDBETWEEN(H:H+1,H:H+2),(I:I=\"\")*2)", 9 + 3 * kPast, std::sqrt(3 + kPast), nullptr},
        // Two draws a row: (-1..3)x(0..1), (-2..3)x(-1..0), 3x(4..5), then
        // (0..3)x(1..2), mean 2.25 and variance 3.6875 a row.
        {"=SUMPRODUCT(RANDBETWEEN(H:H,3),RANDBETWEEN(H:H+1,H:H+2))", 2.25 * kPast + 0.5 - 0.25 + 13.5,
         std::sqrt(3.6875 * kPast + 1.25 + 1.5208 + 2.25), nullptr},
        // A bound given by one cell; 0.5 up to 1.5 draws only 1.
        {"=SUMPRODUCT(RANDBETWEEN(H:H+0.5,H:H+$J$1))", 0 - 1 + 4 + kPast, 0, nullptr},
        // The bottom past the top in every row, and in one row of the data.
        {"=SUMPRODUCT(RANDBETWEEN(H:H+2,H:H+1))", 0, 0, "#NUM!"},
        {"=SUMPRODUCT(RANDBETWEEN(H:H,1))", 0, 0, "#NUM!"},
        // An error only in the rows past the data.
        {"=SUMPRODUCT(RANDBETWEEN(H:H,3),1/(H:H<>\"\"))", 0, 0, "#DIV/0!"},
    };
    for (const Row& row : rows) {
        Workbook b;
        b.BeginLoad();
        b.SetCellText(0, 7, 0, "-1");
        b.SetCellText(0, 7, 1, "-2");
        b.SetCellText(0, 7, 2, "3");
        b.SetCellText(0, 9, 0, "1.5");
        b.SetCellText(0, 1, 0, row.Formula);
        b.EndLoad();
        EXPECT_FALSE(b.CalculationStopped()) << row.Formula;
        uint64_t done = 0, budgeted = 0;
        b.FormulaWork(done, budgeted);
        EXPECT_LT(done, 200'000u) << row.Formula;
        if (row.Shown) {
            EXPECT_EQ(b.GetCellText(0, 1, 0), row.Shown) << row.Formula;
            continue;
        }
        double drawn = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 1, 0, drawn)) << row.Formula << ": " << b.GetCellText(0, 1, 0);
        EXPECT_EQ(drawn, std::floor(drawn)) << row.Formula;
        EXPECT_NEAR(drawn, row.Mean, 20 * row.Spread) << row.Formula;
    }
}

// Twenty such sums drawn at once: each about its mean, and spread about it
// as sums of separate draws are (their variance within a tenth and four
// times the draws' own: chi-squared of 19 degrees leaves either side about
// once in ten million), not as one draw standing for a slice of rows.
TEST(FormulaBudget, DrawsLiftedOverWholeColumnsSpreadAsSeparateDraws) {
    Workbook b;
    b.BeginLoad();
    for (int32_t r = 0; r < 5; ++r) b.SetCellText(0, 0, r, std::to_string(r + 1));
    for (int32_t r = 0; r < 20; ++r) b.SetCellText(0, 1, r, "=SUMPRODUCT(RANDBETWEEN(A:A+1,A:A+2))");
    b.EndLoad();
    // 2..3, 3..4 ... 6..7, then 1..2 in 1,048,571 rows.
    const double mean = 22.5 + 1.5 * 1048571, variance = 0.25 * 1048576;
    double squares = 0;
    for (int32_t r = 0; r < 20; ++r) {
        double drawn = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 1, r, drawn)) << b.GetCellText(0, 1, r);
        EXPECT_NEAR(drawn, mean, 20 * std::sqrt(variance));
        squares += (drawn - mean) * (drawn - mean);
    }
    EXPECT_GT(squares / 20, variance / 10);
    EXPECT_LT(squares / 20, variance * 4);
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    EXPECT_LT(done, 20 * 100'000u);
}

} // namespace formula_budget
