// Columns whose formulas each read the whole column (or the whole sheet),
// their own cells too: each is a loop of one (Err:522, as in Calc), and
// ordering them costs work in proportion to the rows, not to their square;
// edits of a place and of a formula's cell leave what a fresh book shows,
// and so do slices with edits between them.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_loop_order {

uint64_t WorkOf(const Workbook& b) {
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    return done;
}

// The formula of row k (from 1) of a book whose last row is `last`.
struct Shape {
    const char* Name;
    std::string (*Formula)(int32_t k, int32_t last);
};
const Shape kShapes[] = {
    {"COUNTIF of the whole sheet", [](int32_t k, int32_t) { return "=COUNTIF(A:XFD,A" + std::to_string(k) + ")"; }},
    {"total less its own row",
     [](int32_t k, int32_t last) { return "=SUM($B$2:$B$" + std::to_string(last) + ")-B" + std::to_string(k); }},
    {"COUNTIF of its own column", [](int32_t, int32_t) { return std::string("=COUNTIF($B:$B,\">0\")"); }},
    {"SUMIF summing its own column",
     [](int32_t k, int32_t) { return "=SUMIF(A:A,A" + std::to_string(k) + ",B:B)"; }},
};

// Place names in A (Ōtaki composed and decomposed), the formulas in B, under
// a header row.
std::string Place(int32_t k) {
    static const char* const kPlaces[] = {"Whangārei", "Ōtaki", "O\u0304taki", "Kaikōura"};
    return platform::Utf8ToCp1252(std::string(kPlaces[k % 4]) + " " + std::to_string(k % 37));
}

void Fill(Workbook& b, const Shape& shape, int32_t rows) {
    const int32_t last = rows + 1;
    b.BeginLoad();
    b.SetCellText(0, 0, 0, "Place");
    b.SetCellText(0, 1, 0, "Count");
    for (int32_t k = 2; k <= last; ++k) {
        b.SetCellText(0, 0, k - 1, Place(k));
        b.SetCellText(0, 1, k - 1, shape.Formula(k, last));
    }
    b.EndLoad();
}

// Every formula is a loop of one; twice the rows take about twice the work
// (the order once cost half the rows squared: four times the work).
TEST(FormulaLoopOrder, ColumnsReadingThemselvesAreLoopsOrderedInLinearWork) {
    for (const Shape& shape : kShapes) {
        uint64_t work[2] = {};
        uint64_t editWork[2] = {};
        for (int size = 0; size < 2; ++size) {
            const int32_t rows = 2000 << size;
            Workbook b;
            Fill(b, shape, rows);
            ASSERT_FALSE(b.CalculationStopped()) << shape.Name;
            work[size] = WorkOf(b);
            for (int32_t r = 1; r <= rows; ++r)
                ASSERT_EQ(b.GetCellText(0, 1, r), "Err:522") << shape.Name << " B" << r + 1;
            // A number typed over one formula: every other reads it, and is
            // ordered again.
            const uint64_t before = WorkOf(b);
            b.SetCellNumber(0, 1, rows / 2, 7);
            editWork[size] = WorkOf(b) - before;
            EXPECT_EQ(b.GetCellText(0, 1, rows / 2), "7") << shape.Name;
            for (const int32_t r : {1, rows / 2 - 1, rows / 2 + 1, rows})
                EXPECT_EQ(b.GetCellText(0, 1, r), "Err:522") << shape.Name << " B" << r + 1;
        }
        EXPECT_LT(work[1], 3 * work[0]) << shape.Name << ": " << work[0] << " then " << work[1];
        EXPECT_GT(editWork[0], 2000u) << shape.Name;
        EXPECT_LT(editWork[1], 3 * editWork[0]) << shape.Name << ": " << editWork[0] << " then " << editWork[1];
    }
}

// A place edited, a formula replaced by a number and typed back: each step
// shows what the same cells typed into a new book show.
TEST(FormulaLoopOrder, EditsShowWhatAFreshBookShows) {
    constexpr int32_t kRows = 300;
    const auto sameAsFresh = [](const Workbook& b, const char* shape, const char* step) {
        Workbook fresh;
        fresh.BeginLoad();
        for (int32_t r = 0, rEnd = b.LastRow(0), cEnd = b.LastColumn(0); r <= rEnd; ++r)
            for (int32_t c = 0; c <= cEnd; ++c) {
                double v = 0;
                if (b.GetCellKind(0, c, r) == CellKind::Number && b.GetCellNumber(0, c, r, v))
                    fresh.SetCellNumber(0, c, r, v);
                else if (b.GetCellKind(0, c, r) != CellKind::Empty)
                    fresh.SetCellText(0, c, r, b.GetCellInput(0, c, r));
            }
        fresh.EndLoad();
        for (int32_t r = 0, rEnd = b.LastRow(0), cEnd = b.LastColumn(0); r <= rEnd; ++r)
            for (int32_t c = 0; c <= cEnd; ++c)
                ASSERT_EQ(b.GetCellText(0, c, r), fresh.GetCellText(0, c, r))
                    << shape << ", " << step << ": row " << r + 1 << " column " << c + 1;
    };
    for (const Shape& shape : kShapes) {
        Workbook b;
        Fill(b, shape, kRows);
        // Beside the loops, a column reading one of them and one reading
        // only the places.
        for (int32_t r = 1; r <= 20; ++r) {
            b.SetCellText(0, 3, r, "=IFERROR(B" + std::to_string(r + 1) + ",-1)+ROW()");
            b.SetCellText(0, 4, r, "=COUNTIF(A:A,A" + std::to_string(r + 1) + ")");
        }
        sameAsFresh(b, shape.Name, "typed");
        b.SetCellText(0, 0, 4, platform::Utf8ToCp1252("Ōtaki 5"));
        sameAsFresh(b, shape.Name, "A5 edited");
        const std::string formula = b.GetCellInput(0, 1, 4);
        b.SetCellNumber(0, 1, 4, 12.5);
        sameAsFresh(b, shape.Name, "B5 a number");
        b.SetCellText(0, 1, 4, formula);
        sameAsFresh(b, shape.Name, "B5 its formula again");
        EXPECT_EQ(b.GetCellText(0, 1, 4), "Err:522") << shape.Name;
    }
}

using Sheets = std::vector<std::shared_ptr<SheetData>>;

void PutCell(SheetData& s, int32_t col, int32_t row, const std::string& input) {
    CellData d;
    if (input[0] == '=') {
        d.Kind = CellKind::Formula;
        d.SetInput(input);
    } else if (input[0] >= '0' && input[0] <= '9') {
        d.Kind = CellKind::Number;
        d.SetValue(std::stod(input));
    } else {
        d.Kind = CellKind::Text;
        d.SetInput(input);
    }
    s.Put(col, row, d);
}

Sheets SheetsOf(const Shape& shape, int32_t rows) {
    Sheets sheets{std::make_shared<SheetData>()};
    sheets[0]->Name = "Sheet1";
    for (int32_t k = 2; k <= rows + 1; ++k) {
        PutCell(*sheets[0], 0, k - 1, Place(k));
        PutCell(*sheets[0], 1, k - 1, shape.Formula(k, rows + 1));
        // A formula that reads one of the loops, not itself.
        if (k % 50 == 0) PutCell(*sheets[0], 2, k - 1, "=IFERROR(B" + std::to_string(k) + ",-1)+ROW()");
    }
    return sheets;
}

std::vector<std::string> ShownOf(const Sheets& sheets) {
    std::vector<std::string> out;
    for (const auto& [r, cells] : sheets[0]->Rows)
        for (const auto& [c, d] : cells) out.push_back(d.ResultText());
    return out;
}

// Slices of a few formulas, a number typed over a formula not yet computed
// and its formula typed back two slices later: the end shows what the
// edited book computed whole shows.
TEST(FormulaLoopOrder, SlicesWithEditsBetweenShowTheWholeCalculation) {
    constexpr int32_t kRows = 400;
    for (const Shape& shape : kShapes) {
        Sheets whole = SheetsOf(shape, kRows);
        formula::Engine one(whole);
        ASSERT_TRUE(one.Calculate(nullptr)) << shape.Name;
        EXPECT_EQ(whole[0]->Find(1, kRows - 1)->ResultText(), "Err:522") << shape.Name;
        EXPECT_EQ(whole[0]->Find(2, 49)->ResultText(), "49") << shape.Name;

        Sheets sliced = SheetsOf(shape, kRows);
        formula::Engine e(sliced);
        int count = 0;
        const auto more = [&count] { return ++count % 7 != 0; };
        ASSERT_FALSE(e.Calculate(nullptr, more)) << shape.Name;
        const int32_t row = kRows - 10;
        const std::string formula = sliced[0]->Find(1, row)->InputAt(1, row);
        PutCell(*sliced[0], 1, row, "4");
        e.CellChanged(0, 1, row);
        ASSERT_FALSE(e.Calculate(nullptr, more)) << shape.Name;
        ASSERT_FALSE(e.Calculate(nullptr, more)) << shape.Name;
        PutCell(*sliced[0], 1, row, formula);
        e.CellChanged(0, 1, row);
        while (!e.Calculate(nullptr, more)) {
        }
        EXPECT_EQ(ShownOf(sliced), ShownOf(whole)) << shape.Name;
    }
}

} // namespace formula_loop_order

namespace formula_loop_order {

// Two columns each counting over the other: every formula reads a range
// holding the other column, whose formulas read a range holding it back.
// The loop is found by its ranges, whole (Err:522 in both columns, as in
// Calc), in work that grows as the rows do (ring by ring it cost another
// trial of every formula left for each pair, more than the cube of the rows).
void FillCrossCounts(Workbook& b, int32_t rows) {
    const std::string last = std::to_string(rows);
    b.BeginLoad();
    for (int32_t r = 0; r < rows; ++r) {
        b.SetCellText(0, 0, r, "=COUNTIF($B$1:$B$" + last + ",\">\"&ROW())");
        b.SetCellText(0, 1, r, "=COUNTIF($A$1:$A$" + last + ",\">\"&ROW())");
    }
    // Beside them, a column that reads the loop through IFERROR, and one
    // over numbers of its own.
    for (int32_t r = 0; r < 10; ++r) {
        b.SetCellNumber(0, 4, r, r + 1);
        b.SetCellText(0, 2, r, "=IFERROR(A" + std::to_string(r + 1) + ",-1)+ROW()");
        b.SetCellText(0, 3, r, "=COUNTIF($E$1:$E$10,\">\"&ROW())");
    }
    b.EndLoad();
}

TEST(FormulaLoopOrder, ColumnsCountingOverEachOtherAreOneLoopInLinearWork) {
    uint64_t work[2] = {};
    for (int size = 0; size < 2; ++size) {
        const int32_t rows = 1000 << size;
        Workbook b;
        FillCrossCounts(b, rows);
        ASSERT_FALSE(b.CalculationStopped()) << rows;
        work[size] = WorkOf(b);
        for (int32_t r = 0; r < rows; ++r) {
            ASSERT_EQ(b.GetCellText(0, 0, r), "Err:522") << "A" << r + 1 << " of " << rows;
            ASSERT_EQ(b.GetCellText(0, 1, r), "Err:522") << "B" << r + 1 << " of " << rows;
        }
        for (int32_t r = 0; r < 10; ++r) {
            EXPECT_EQ(b.GetCellText(0, 2, r), std::to_string(r)) << "C" << r + 1;
            EXPECT_EQ(b.GetCellText(0, 3, r), std::to_string(9 - r)) << "D" << r + 1;
        }
        // Numbers typed over the whole of B in one change break the loop:
        // A counts them afresh (B holds its row's number times two).
        b.BeginUpdate();
        for (int32_t r = 0; r < rows; ++r) b.SetCellNumber(0, 1, r, 2.0 * (r + 1));
        b.EndUpdate();
        ASSERT_FALSE(b.CalculationStopped()) << rows;
        // Above 2k: the rows whose number is past k, all but the first k/2.
        for (const int32_t r : {0, 1, rows / 2 - 1, rows / 2, rows - 2, rows - 1}) {
            const int32_t k = r + 1;
            EXPECT_EQ(b.GetCellText(0, 0, r), std::to_string(rows - k / 2)) << "A" << k << " of " << rows;
        }
        EXPECT_EQ(b.GetCellText(0, 2, 0), std::to_string(rows + 1)) << rows;  // A1 + ROW()
    }
    EXPECT_LT(work[1], 3 * work[0]) << work[0] << " then " << work[1];
}

// The same two columns read straight into sheets: one thread or eight,
// without groups, and in slices with a number typed over a formula of B
// and its formula typed back, each shows what the book computed whole shows.
TEST(FormulaLoopOrder, ColumnsCountingOverEachOtherShowTheSameEveryWay) {
    constexpr int32_t kRows = 600;
    const auto sheetsOf = [] {
        Sheets sheets{std::make_shared<SheetData>()};
        sheets[0]->Name = "Sheet1";
        const std::string last = std::to_string(kRows);
        for (int32_t r = 0; r < kRows; ++r) {
            PutCell(*sheets[0], 0, r, "=COUNTIF($B$1:$B$" + last + ",\">\"&ROW())");
            PutCell(*sheets[0], 1, r, "=COUNTIF($A$1:$A$" + last + ",\">\"&ROW())");
            if (r % 50 == 0) PutCell(*sheets[0], 2, r, "=IFERROR(B" + std::to_string(r + 1) + ",-1)+ROW()");
        }
        return sheets;
    };
    struct ThreadsOf {
        explicit ThreadsOf(unsigned n) { formula::Engine::SetThreads(n); }
        ~ThreadsOf() { formula::Engine::SetThreads(0); }
    };
    Sheets whole = sheetsOf();
    {
        ThreadsOf t(1);
        formula::Engine one(whole);
        ASSERT_TRUE(one.Calculate(nullptr));
    }
    EXPECT_EQ(whole[0]->Find(0, kRows - 1)->ResultText(), "Err:522");
    EXPECT_EQ(whole[0]->Find(1, 0)->ResultText(), "Err:522");
    EXPECT_EQ(whole[0]->Find(2, 50)->ResultText(), "50");
    {
        ThreadsOf t(8);
        Sheets eight = sheetsOf();
        formula::Engine e(eight);
        ASSERT_TRUE(e.Calculate(nullptr));
        EXPECT_EQ(ShownOf(eight), ShownOf(whole)) << "eight threads";
    }
    {
        formula::Engine::SetGrouping(false);
        Sheets flat = sheetsOf();
        formula::Engine e(flat);
        ASSERT_TRUE(e.Calculate(nullptr));
        formula::Engine::SetGrouping(true);
        EXPECT_EQ(ShownOf(flat), ShownOf(whole)) << "without groups";
    }
    Sheets sliced = sheetsOf();
    formula::Engine e(sliced);
    int count = 0;
    const auto more = [&count] { return ++count % 7 != 0; };
    ASSERT_FALSE(e.Calculate(nullptr, more));
    const int32_t row = kRows - 10;
    const std::string formula = sliced[0]->Find(1, row)->InputAt(1, row);
    PutCell(*sliced[0], 1, row, "4");
    e.CellChanged(0, 1, row);
    ASSERT_FALSE(e.Calculate(nullptr, more));
    PutCell(*sliced[0], 1, row, formula);
    e.CellChanged(0, 1, row);
    while (!e.Calculate(nullptr, more)) {
    }
    EXPECT_EQ(ShownOf(sliced), ShownOf(whole)) << "in slices";
}

} // namespace formula_loop_order
