// Array formulas over a range: each cell shows its element, the range moves
// whole with rows and columns, a part of it is never changed alone, and the
// files Calc wrote (tests/data/calc-array-formulas.*, made by
// scripts/calc-array-formulas.py) arrive and go back as array formulas.
#include "platform/sheet/Workbook.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {

const std::string kPartOfArray = "You cannot change only part of an array.";

// The shown texts of a range, row by row, cells by "|".
std::string ArrayShown(const Workbook& b, const CellRange& r, int sheet = 0) {
    std::string out;
    for (int32_t row = r.Top; row <= r.Bottom; ++row) {
        if (row > r.Top) out += "/";
        for (int32_t col = r.Left; col <= r.Right; ++col) {
            if (col > r.Left) out += "|";
            out += b.GetCellText(sheet, col, row);
        }
    }
    return out;
}

// Whether two such texts are alike: numbers to 12 significant digits (our
// LINEST and Calc's part in the last of 15), any other text exactly.
bool SameShown(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i <= a.size() && j <= b.size()) {
        const size_t ie = std::min(a.find_first_of("|/", i), a.size()), je = std::min(b.find_first_of("|/", j), b.size());
        const std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
        char* xe = nullptr;
        char* ye = nullptr;
        const double dx = std::strtod(x.c_str(), &xe), dy = std::strtod(y.c_str(), &ye);
        const bool numbers = !x.empty() && !y.empty() && *xe == 0 && *ye == 0;
        if (numbers ? std::fabs(dx - dy) > 1e-12 * std::max(1.0, std::fabs(dy)) : x != y) return false;
        if ((ie == a.size()) != (je == b.size()) || (ie < a.size() && a[ie] != b[je])) return false;
        if (ie == a.size()) return true;
        i = ie + 1, j = je + 1;
    }
    return false;
}

// A1:B2 = 1 2 / 3 4, C1:D2 = 5 6 / 7 8.
void TwoMatrices(Workbook& b) {
    const char* v[2][4] = {{"1", "2", "5", "6"}, {"3", "4", "7", "8"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) b.SetCellText(0, c, r, v[r][c]);
}

struct CalcFixtureArray {
    CellRange Range;
    const char* Input;
    const char* Shown;
};
// What Calc showed for the fixture's arrays when it made the files.
const CalcFixtureArray kCalcArrays[] = {
    {{5, 0, 6, 1}, "=MMULT(A1:B2,C1:D2)", "19|22/43|50"},
    {{2, 4, 4, 4}, "=TRANSPOSE(A5:A7)", "10|20|30"},
    {{3, 9, 4, 13}, "=LINEST(A10:A15,B10:B15,1,1)",
     "1.90857142857143|0.453333333333333/0.0516924447432836|0.201313149414002/0.997074333382988|0.216245010952634/"
     "1363.20977596741|4/63.7462857142857|0.18704761904762"},
    {{5, 4, 7, 6}, "=MMULT(A1:B2,C1:D2)", "19|22|#N/A/43|50|#N/A/#N/A|#N/A|#N/A"},
};

void ExpectCalcArrays(const Workbook& b, const std::string& what) {
    const std::vector<CellRange> arrays = b.ArrayFormulas(0);
    EXPECT_EQ(arrays.size(), std::size(kCalcArrays)) << what;
    for (const auto& a : kCalcArrays) {
        CellRange at;
        ASSERT_TRUE(b.ArrayAt(0, a.Range.Right, a.Range.Bottom, at)) << what << " " << a.Input;
        EXPECT_EQ(at, a.Range) << what << " " << a.Input;
        EXPECT_EQ(b.GetCellInput(0, a.Range.Left, a.Range.Top), a.Input) << what;
        EXPECT_EQ(b.GetCellInput(0, a.Range.Right, a.Range.Bottom), a.Input) << what;
        EXPECT_PRED2(SameShown, ArrayShown(b, a.Range), a.Shown) << what << " " << a.Input;
    }
}

} // namespace

// Each cell shows its element; past the result's size #N/A; a single value
// fills the range, a column fills across and a row down; an element-wise
// operation over ranges works as an array. Edits of the cells read reach
// every element.
TEST(WorkbookArrayFormulas, EachCellShowsItsElement) {
    struct Case {
        CellRange Range;
        const char* Formula;
        const char* Shown;
    } cases[] = {
        {{5, 0, 6, 1}, "=MMULT(A1:B2,C1:D2)", "19|22/43|50"},
        {{5, 0, 7, 2}, "=mmult(A1:B2,C1:D2)", "19|22|#N/A/43|50|#N/A/#N/A|#N/A|#N/A"},
        {{5, 0, 6, 0}, "=TRANSPOSE(A1:A2)", "1|3"},
        {{5, 0, 5, 2}, "=TRANSPOSE(A1:B1)", "1/2/#N/A"},
        {{5, 0, 6, 1}, "=SUM(A1:D2)", "36|36/36|36"},
        {{5, 0, 6, 1}, "=A1:B2*C1:D2", "5|12/21|32"},
        {{5, 0, 7, 1}, "=A1:A2", "1|1|1/3|3|3"},
        {{5, 0, 5, 0}, "=MMULT(A1:B2,C1:D2)", "19"},
        {{5, 0, 6, 1}, "=MINVERSE(A1:B2)", "-2|1/1.5|-0.5"},
    };
    for (const auto& c : cases) {
        Workbook b;
        TwoMatrices(b);
        std::string reason;
        ASSERT_TRUE(b.EnterArrayFormula(0, c.Range, c.Formula, &reason)) << c.Formula << ": " << reason;
        EXPECT_EQ(ArrayShown(b, c.Range), c.Shown) << c.Formula;
    }
    Workbook b;
    TwoMatrices(b);
    ASSERT_TRUE(b.EnterArrayFormula(0, {5, 0, 6, 1}, "=MMULT(A1:B2,C1:D2)"));
    b.SetCellText(0, 3, 1, "10");  // D2: 8 -> 10
    EXPECT_EQ(ArrayShown(b, {5, 0, 6, 1}), "19|26/43|58");
    // A formula reading the array's cells sees the elements.
    b.SetCellText(0, 0, 5, "=SUM(F1:G2)");
    EXPECT_EQ(b.GetCellText(0, 0, 5), "146");
}

// Typing into, clearing or pasting over part of an array changes nothing
// (the reason is Calc's own sentence); the whole of it can be cleared,
// overwritten, or entered again; a single-cell array is its whole self.
// Undo and redo bring each step back.
TEST(WorkbookArrayFormulas, APartIsNeverChangedAlone) {
    Workbook b;
    TwoMatrices(b);
    const CellRange whole{5, 0, 6, 1};
    ASSERT_TRUE(b.EnterArrayFormula(0, whole, "=MMULT(A1:B2,C1:D2)"));
    const std::string before = ArrayShown(b, whole);

    EXPECT_EQ(b.ArrayRefusal(0, {6, 1, 6, 1}), kPartOfArray);
    EXPECT_EQ(b.ArrayRefusal(0, {6, 0, 9, 9}), kPartOfArray);
    EXPECT_EQ(b.ArrayRefusal(0, {0, 0, 9, 9}), "");
    EXPECT_EQ(b.ArrayRefusal(0, {0, 0, 4, 9}), "");
    b.EnterCellText(0, 6, 1, "7");
    b.SetCellText(0, 5, 0, "=1");
    b.SetCellNumber(0, 6, 0, 3);
    b.ClearCells(0, {6, 0, 7, 3});
    std::string reason;
    EXPECT_FALSE(b.EnterArrayFormula(0, {6, 1, 7, 2}, "=1", &reason));
    EXPECT_EQ(reason, kPartOfArray);
    b.CopyCells(0, {0, 0, 0, 0});
    EXPECT_FALSE(b.PasteCells(0, {6, 1, 6, 1}, &reason));
    EXPECT_EQ(reason, kPartOfArray);
    b.CopyCells(0, {6, 1, 6, 1}, true);
    EXPECT_FALSE(b.PasteCells(0, {9, 9, 9, 9}, &reason));
    EXPECT_EQ(reason, kPartOfArray);
    b.ForgetCopiedCells();
    EXPECT_EQ(ArrayShown(b, whole), before);
    EXPECT_EQ(b.ArrayFormulas(0).size(), 1u);

    // Entered again over the same range: replaced whole.
    ASSERT_TRUE(b.EnterArrayFormula(0, whole, "=A1:B2+C1:D2"));
    EXPECT_EQ(ArrayShown(b, whole), "6|8/10|12");
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(ArrayShown(b, whole), before);
    EXPECT_EQ(b.GetCellInput(0, 6, 1), "=MMULT(A1:B2,C1:D2)");

    // Cleared whole: no array is left, the cells are empty.
    b.ClearCells(0, {4, 0, 7, 3});
    EXPECT_TRUE(b.ArrayFormulas(0).empty());
    EXPECT_EQ(ArrayShown(b, whole), "|/|");
    b.EnterCellText(0, 6, 1, "7");
    EXPECT_EQ(b.GetCellText(0, 6, 1), "7");
    ASSERT_TRUE(b.Undo());
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(ArrayShown(b, whole), before);
    EXPECT_EQ(b.ArrayFormulas(0), std::vector<CellRange>{whole});
    ASSERT_TRUE(b.Redo());
    EXPECT_TRUE(b.ArrayFormulas(0).empty());
    EXPECT_EQ(ArrayShown(b, whole), "|/|");
    ASSERT_TRUE(b.Undo());

    // Undoing the entry itself leaves the cells as they were before it.
    ASSERT_TRUE(b.Undo());
    EXPECT_TRUE(b.ArrayFormulas(0).empty());
    EXPECT_EQ(ArrayShown(b, whole), "|/|");
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(ArrayShown(b, whole), before);

    // A single-cell array is overwritten like any cell.
    ASSERT_TRUE(b.EnterArrayFormula(0, {9, 0, 9, 0}, "=SUM(A1:B2*C1:D2)"));
    EXPECT_EQ(b.GetCellText(0, 9, 0), "70");
    b.EnterCellText(0, 9, 0, "5");
    EXPECT_EQ(b.GetCellText(0, 9, 0), "5");
    CellRange at;
    EXPECT_FALSE(b.ArrayAt(0, 9, 0, at));
}

// Rows and columns put in before an array move it whole, with its
// references; one put in through it, or a delete of part of it, is refused;
// a delete of all its rows takes it away.
TEST(WorkbookArrayFormulas, RowsAndColumnsMoveTheWholeArray) {
    Workbook b;
    TwoMatrices(b);
    ASSERT_TRUE(b.EnterArrayFormula(0, {5, 0, 6, 1}, "=MMULT(A1:B2,C1:D2)"));
    std::string reason;
    ASSERT_TRUE(b.InsertRows(0, 0, 2, &reason)) << reason;
    EXPECT_EQ(b.ArrayFormulas(0), (std::vector<CellRange>{{5, 2, 6, 3}}));
    EXPECT_EQ(b.GetCellInput(0, 6, 3), "=MMULT(A3:B4,C3:D4)");
    EXPECT_EQ(ArrayShown(b, {5, 2, 6, 3}), "19|22/43|50");
    ASSERT_TRUE(b.InsertColumns(0, 4, 1, &reason)) << reason;
    EXPECT_EQ(b.ArrayFormulas(0), (std::vector<CellRange>{{6, 2, 7, 3}}));
    EXPECT_EQ(ArrayShown(b, {6, 2, 7, 3}), "19|22/43|50");

    EXPECT_FALSE(b.InsertRows(0, 3, 1, &reason));
    EXPECT_EQ(reason, kPartOfArray);
    EXPECT_FALSE(b.InsertColumns(0, 7, 1, &reason));
    EXPECT_EQ(reason, kPartOfArray);
    // At its top edge (and past its bottom) an insert does not split it.
    ASSERT_TRUE(b.InsertRows(0, 4, 1, &reason)) << reason;
    b.DeleteRows(0, 3, 1);
    b.DeleteColumns(0, 6, 1);
    EXPECT_EQ(b.ArrayFormulas(0), (std::vector<CellRange>{{6, 2, 7, 3}}));
    EXPECT_EQ(ArrayShown(b, {6, 2, 7, 3}), "19|22/43|50");
    ASSERT_TRUE(b.Undo());  // the row put in below
    b.DeleteRows(0, 2, 2);
    EXPECT_TRUE(b.ArrayFormulas(0).empty());
    EXPECT_EQ(b.GetCellText(0, 6, 2), "");
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.ArrayFormulas(0), (std::vector<CellRange>{{6, 2, 7, 3}}));
    EXPECT_EQ(ArrayShown(b, {6, 2, 7, 3}), "19|22/43|50");
}

// Calc's files: MMULT, TRANSPOSE of a column into a row, LINEST with its
// statistics, and a range larger than its result (#N/A), from .xlsx
// (t="array" with its ref) and .ods (the matrix spans). Saved by us and
// read back, each is still one array with the same values; with
// BRAKON_ARRAY_XLSX set the saved file is left there for
// scripts/calc-array-formulas.py --check, which has Calc judge it.
TEST(WorkbookArrayFormulas, CalcFilesArriveAndGoBackAsArrays) {
    TempDir dir;
    for (const char* ext : {"xlsx", "ods"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(
            b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-array-formulas." + ext, error))
            << ext << ": " << error;
        ExpectCalcArrays(b, std::string("read from .") + ext);

        const std::string saved = dir / (std::string("saved-from-") + ext + ".xlsx");
        ASSERT_TRUE(ExportWorkbookXlsx(b, saved, error)) << error;
        Workbook again;
        ASSERT_TRUE(ImportWorkbookFile(again, saved, error)) << error;
        ExpectCalcArrays(again, std::string("saved from .") + ext + " and read again");
        // The program's own workbook file is the same format under its own name.
        const std::string own = dir / (std::string("own-") + ext + ".dlw");
        ASSERT_TRUE(ExportWorkbookXlsx(again, own, error)) << error;
        Workbook third;
        ASSERT_TRUE(ImportWorkbookFile(third, own, error)) << error;
        ExpectCalcArrays(third, std::string(".dlw from .") + ext);
        if (const char* keep = std::getenv("BRAKON_ARRAY_XLSX"))
            std::filesystem::copy_file(saved, std::string(keep) + "/calc-array-formulas-saved-from-" + ext + ".xlsx",
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

// The array is worked out once for all its cells: a 30 by 30 MMULT over
// the range costs about what one SUM(MMULT(...)) of the same matrices
// costs, not 900 times that; an edit of a cell it reads computes it anew.
TEST(WorkbookArrayFormulas, TheResultIsWorkedOutOnceForAllItsCells) {
    const auto work = [](bool array) {
        Workbook b;
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 30; ++c) b.SetCellNumber(0, c, r, (r * 31 + c * 17) % 11);
        uint64_t before = 0, budget = 0, after = 0;
        b.FormulaWork(before, budget);
        if (array)
            EXPECT_TRUE(b.EnterArrayFormula(0, {31, 0, 60, 29}, "=MMULT(A1:AD30,A1:AD30)"));
        else
            b.SetCellText(0, 31, 0, "=SUM(MMULT(A1:AD30,A1:AD30))");
        b.FormulaWork(after, budget);
        return after - before;
    };
    const uint64_t once = work(false), whole = work(true);
    // Each of its 900 cells costs its own little beside it (its element
    // taken, its value stored), far from 900 products of matrices.
    EXPECT_LT(whole, once * 900 / 20) << "one SUM(MMULT) " << once << ", the array over 900 cells " << whole;

    // A long column of one array whose references are all fixed (one group
    // of formulas, as a column of copies would be) is worked out once too:
    // every cell shows its element, none runs out of the book's budget.
    Workbook column;
    for (int r = 0; r < 3000; ++r) column.SetCellNumber(0, 0, r, r);
    ASSERT_TRUE(column.EnterArrayFormula(0, {1, 0, 1, 2999}, "=$A$1:$A$3000*2"));
    EXPECT_EQ(column.StoppedFormulas(), 0u);
    EXPECT_EQ(column.GetCellText(0, 1, 0), "0");
    EXPECT_EQ(column.GetCellText(0, 1, 2999), "5998");
    column.SetCellNumber(0, 0, 1500, -1);
    EXPECT_EQ(column.GetCellText(0, 1, 1500), "-2");
    EXPECT_EQ(column.StoppedFormulas(), 0u);

    Workbook b;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) b.SetCellNumber(0, c, r, 1 + r * 2 + c);
    ASSERT_TRUE(b.EnterArrayFormula(0, {3, 0, 4, 1}, "=MINVERSE(A1:B2)"));
    EXPECT_EQ(ArrayShown(b, {3, 0, 4, 1}), "-2|1/1.5|-0.5");
    b.SetCellNumber(0, 0, 0, 2);  // 2 2 / 3 4
    EXPECT_EQ(ArrayShown(b, {3, 0, 4, 1}), "2|-1/-1.5|1");
}

// Copied whole, an array is pasted as an array (its references moved with
// the block, each copy of a filled selection one array of its own); cut
// and pasted, it moves; undone, the paste leaves no array behind.
TEST(WorkbookArrayFormulas, CopiedWholeItIsPastedAsAnArray) {
    Workbook b;
    TwoMatrices(b);
    ASSERT_TRUE(b.EnterArrayFormula(0, {0, 3, 1, 3}, "=A1:B1*10"));  // A4:B4
    EXPECT_EQ(ArrayShown(b, {0, 3, 1, 3}), "10|20");
    b.CopyCells(0, {0, 3, 1, 3});
    std::string reason;
    ASSERT_TRUE(b.PasteCells(0, {0, 4, 3, 4}, &reason)) << reason;  // A5:D5, twice across
    EXPECT_EQ(b.ArrayFormulas(0), (std::vector<CellRange>{{0, 3, 1, 3}, {0, 4, 1, 4}, {2, 4, 3, 4}}));
    EXPECT_EQ(ArrayShown(b, {0, 4, 3, 4}), "30|40|70|80");
    EXPECT_EQ(b.GetCellInput(0, 3, 4), "=C2:D2*10");
    EXPECT_EQ(b.ArrayRefusal(0, {3, 4, 3, 4}), kPartOfArray);
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.ArrayFormulas(0), (std::vector<CellRange>{{0, 3, 1, 3}}));
    EXPECT_EQ(ArrayShown(b, {0, 4, 3, 4}), "|||");

    b.CopyCells(0, {0, 3, 1, 3}, true);
    ASSERT_TRUE(b.PasteCells(0, {5, 7, 5, 7}, &reason)) << reason;  // F8
    EXPECT_EQ(b.ArrayFormulas(0), (std::vector<CellRange>{{5, 7, 6, 7}}));
    EXPECT_EQ(ArrayShown(b, {5, 7, 6, 7}), "10|20");
    EXPECT_EQ(ArrayShown(b, {0, 3, 1, 3}), "|");
}

// A sheet of many arrays (a column of formulas each entered as one, and a
// wider one among them): each cell still finds its own array, after edits,
// inserts and deletes too.
TEST(WorkbookArrayFormulas, ASheetOfManyArraysFindsEachCellsOwn) {
    Workbook b;
    for (int r = 0; r < 40; ++r) {
        b.SetCellNumber(0, 0, r, r);
        b.SetCellNumber(0, 1, r, 2);
        const std::string row = std::to_string(r + 1);
        ASSERT_TRUE(b.EnterArrayFormula(0, {2, r, 2, r}, "=SUM(A" + row + ":B" + row + "*10)"));
    }
    ASSERT_TRUE(b.EnterArrayFormula(0, {4, 10, 5, 11}, "=A11:B12"));
    EXPECT_EQ(b.GetCellText(0, 2, 0), "20");
    EXPECT_EQ(b.GetCellText(0, 2, 39), "410");
    EXPECT_EQ(ArrayShown(b, {4, 10, 5, 11}), "10|2/11|2");
    b.SetCellNumber(0, 0, 11, 100);
    EXPECT_EQ(b.GetCellText(0, 2, 11), "1020");
    EXPECT_EQ(ArrayShown(b, {4, 10, 5, 11}), "10|2/100|2");
    std::string reason;
    ASSERT_TRUE(b.InsertRows(0, 5, 1, &reason)) << reason;
    EXPECT_EQ(b.GetCellText(0, 2, 40), "410");
    EXPECT_EQ(ArrayShown(b, {4, 11, 5, 12}), "10|2/100|2");
    b.DeleteRows(0, 0, 3);
    EXPECT_EQ(b.ArrayFormulas(0).size(), 38u);
    EXPECT_EQ(b.GetCellText(0, 2, 0), "50");  // row 4 as it was: (3 + 2) * 10
    EXPECT_EQ(ArrayShown(b, {4, 8, 5, 9}), "10|2/100|2");
}
