// Copy, cut and paste inside the book as a spreadsheet does them: copied
// formulas move their relative references, a block fills a selection that
// holds it a whole number of times, a cut moves cells and the formulas that
// read them follow, each paste is one step of the history, and a paste that
// would reach past the sheet's end changes nothing.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform::sheet;

namespace {
CellRange At(int32_t col, int32_t row) {
    return {col, row, col, row};
}
const std::string kPastedWhangarei = "Whang\x81\xC4\x81rei";
} // namespace

TEST(WorkbookPaste, CopiedFormulasMoveTheirRelativeReferences) {
    struct Case {
        const char* formula; // in B2
        CellRange target;
        const char* pasted; // at the target's top-left
        const char* shown;
    } cases[] = {
        {"=A1*2", At(2, 4), "=B4*2", "0"},
        {"=A1*2", At(1, 3), "=A3*2", "6"},
        {"=$A$1+A$1+$A1", At(3, 4), "=$A$1+C$1+$A4", "1"},
        {"=SUM(A1:A3)", At(1, 0), "=SUM(#REF!)", "#REF!"},
        {"=Sheet2!A1+1", At(1, 2), "=Sheet2!A2+1", "1"},
        {"=SUM(A:A)", At(1, 9), "=SUM(A:A)", "6"},
        {"=LEN(\""
         "Whang\x81\xC4\x81rei"
         "\")&A1",
         At(5, 5), "=LEN(\"Whang\x81\xC4\x81rei\")&E5", "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        Workbook b;
        b.AddSheet("Sheet2");
        for (int r = 0; r < 3; ++r)
            b.SetCellNumber(0, 0, r, r + 1);
        b.SetCellText(0, 1, 1, c.formula);
        b.CopyCells(0, At(1, 1));
        std::string reason = "stale";
        ASSERT_TRUE(b.PasteCells(0, c.target, &reason)) << reason;
        EXPECT_EQ(reason, "");
        EXPECT_EQ(b.GetCellInput(0, c.target.Left, c.target.Top), c.pasted);
        EXPECT_EQ(b.GetCellText(0, c.target.Left, c.target.Top), c.shown);
        EXPECT_EQ(b.GetCellInput(0, 1, 1), c.formula) << "the source stays";
    }
}

// A block pasted into a selection: filled when the selection holds it a
// whole number of times, else pasted once at its top-left cell.
TEST(WorkbookPaste, ABlockFillsASelectionThatHoldsItWholeTimes) {
    struct Case {
        const char* what;
        CellRange source, target;
        std::vector<const char*> rows; // columns A.. of rows 1.. afterwards ("." empty)
    } cases[] = {
        {"one cell into two", At(0, 0), {1, 1, 1, 2}, {"7 . 14", ". 7 .", ". 7 .", ". . ."}},
        {"one formula down three", At(2, 0), {2, 1, 2, 3}, {"7 . 14", ". . 0", ". . 0", ". . 0"}},
        {"two by one into four by two",
         {0, 0, 1, 0},
         {0, 2, 3, 3},
         {"7 . 14", ". . .", "7 . 7", "7 . 7"}},
        {"two by one into three: once",
         {0, 0, 1, 0},
         {0, 2, 2, 2},
         {"7 . 14", ". . .", "7 . .", ". . ."}},
        {"two by two into one row of four: once (rows do not divide)",
         {0, 0, 1, 1},
         {0, 2, 3, 2},
         {"7 . 14", ". . .", "7 . .", ". . ."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook b;
        b.SetCellNumber(0, 0, 0, 7);
        b.SetCellText(0, 2, 0, "=A1*2");
        b.CopyCells(0, c.source);
        ASSERT_TRUE(b.PasteCells(0, c.target));
        for (int32_t r = 0; r < int32_t(c.rows.size()); ++r) {
            std::string got;
            for (int32_t col = 0; col < 3; ++col) {
                const std::string t = b.GetCellText(0, col, r);
                got += (col ? " " : "") +
                       (b.GetCellKind(0, col, r) == CellKind::Empty ? std::string(".") : t);
            }
            EXPECT_EQ(got, c.rows[size_t(r)]) << "row " << r + 1;
        }
    }
}

TEST(WorkbookPaste, StylesAndMergesComeAlongAndEachPasteIsOneStep) {
    Workbook b;
    b.SetCellText(0, 0, 0, kPastedWhangarei);
    b.ModifyStyle(0, {0, 0, 1, 0}, [](CellStyle& s) {
        s.Bold = true;
        s.NumberFormat = "0.00";
    });
    b.Merge(0, {0, 0, 1, 0});
    b.SetCellNumber(0, 1, 1, 2.5);
    // The target holds a value, a style and a merge that are replaced.
    b.SetCellText(0, 4, 5, "old");
    b.ModifyStyle(0, At(5, 6), [](CellStyle& s) { s.Italic = true; });
    b.Merge(0, {5, 5, 6, 5});
    b.ClearHistory();
    const std::string before = DumpBook(b);
    b.CopyCells(0, {0, 0, 1, 1});
    ASSERT_TRUE(b.PasteCells(0, At(4, 5)));
    EXPECT_EQ(b.GetCellText(0, 4, 5), kPastedWhangarei);
    EXPECT_TRUE(b.GetCellStyle(0, 4, 5).Bold);
    EXPECT_EQ(b.GetCellStyle(0, 5, 5).NumberFormat, "0.00");
    EXPECT_FALSE(b.GetCellStyle(0, 5, 6).Italic);
    EXPECT_EQ(b.GetCellText(0, 5, 6), "2.5");
    CellRange m;
    ASSERT_TRUE(b.MergeAt(0, 5, 5, m));
    EXPECT_EQ(m, (CellRange{4, 5, 5, 5}));
    EXPECT_EQ(b.Merges(0).size(), 2u);
    const std::string after = DumpBook(b);
    ASSERT_TRUE(b.Undo());
    EXPECT_FALSE(b.CanUndo());
    EXPECT_EQ(DumpBook(b), before);
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(DumpBook(b), after);
}

// A cut moves the cells; every formula in the book that names them (wholly)
// follows, the moved formulas keep naming the cells they named.
TEST(WorkbookPaste, ACutMovesCellsAndTheFormulasThatReadThemFollow) {
    Workbook b;
    const int other = b.AddSheet("\x81\xC5\x8Ctaki");
    b.SetCellNumber(0, 0, 0, 5);                // A1
    b.SetCellText(0, 1, 0, "=A1*2+C1");         // B1
    b.SetCellNumber(0, 2, 0, 1);                // C1
    b.SetCellText(0, 3, 0, "=SUM(A1:A2)");      // D1: only partly inside
    b.SetCellText(0, 4, 0, "=$A$1+SUM(A1:B1)"); // E1
    b.SetCellText(other, 0, 0, "=Sheet1!A1+1");
    b.ClearHistory();
    const std::string before = DumpBook(b);

    b.CopyCells(0, {0, 0, 1, 0}, true);
    int sheet = -1;
    CellRange range;
    bool cut = false;
    ASSERT_TRUE(b.CopiedCells(sheet, range, cut));
    EXPECT_TRUE(cut);
    ASSERT_TRUE(b.PasteCells(0, {5, 4, 9, 9})); // a cut moves once, to F5
    EXPECT_EQ(b.GetCellKind(0, 0, 0), CellKind::Empty);
    EXPECT_EQ(b.GetCellKind(0, 1, 0), CellKind::Empty);
    EXPECT_EQ(b.GetCellText(0, 5, 4), "5");
    EXPECT_EQ(b.GetCellInput(0, 6, 4), "=F5*2+C1");
    EXPECT_EQ(b.GetCellText(0, 6, 4), "11");
    EXPECT_EQ(b.GetCellInput(0, 3, 0), "=SUM(A1:A2)");
    EXPECT_EQ(b.GetCellInput(0, 4, 0), "=$F$5+SUM(F5:G5)");
    EXPECT_EQ(b.GetCellText(0, 4, 0), "21");
    EXPECT_EQ(b.GetCellInput(other, 0, 0), "=Sheet1!F5+1");
    EXPECT_EQ(b.GetCellKind(0, 5, 5), CellKind::Empty) << "moved once, not filled";
    EXPECT_FALSE(b.CopiedCells(sheet, range, cut)) << "a cut is pasted once";

    ASSERT_TRUE(b.Undo());
    EXPECT_FALSE(b.CanUndo());
    EXPECT_EQ(DumpBook(b), before);

    // Onto another sheet: what the moved formulas name elsewhere keeps its sheet.
    b.CopyCells(0, {0, 0, 1, 0}, true);
    ASSERT_TRUE(b.PasteCells(other, At(2, 2)));
    EXPECT_EQ(b.GetCellInput(other, 3, 2), "=C3*2+Sheet1!C1");
    EXPECT_EQ(b.GetCellText(other, 3, 2), "11");
    EXPECT_EQ(b.GetCellInput(other, 0, 0), "=\x81\xC5\x8Ctaki!C3+1");
    EXPECT_EQ(b.GetCellInput(0, 4, 0), "=\x81\xC5\x8Ctaki!$C$3+SUM(\x81\xC5\x8Ctaki!C3:D3)");
    EXPECT_EQ(b.GetCellText(0, 4, 0), "21");
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(DumpBook(b), before);

    // An edit between the cut and the paste forgets the cut; a copy stays.
    b.CopyCells(0, {0, 0, 1, 0}, true);
    b.SetCellText(0, 9, 9, "edit");
    EXPECT_FALSE(b.CopiedCells(sheet, range, cut));
    EXPECT_FALSE(b.PasteCells(0, At(5, 5)));
    b.CopyCells(0, {0, 0, 1, 0});
    b.SetCellText(0, 9, 9, "again");
    EXPECT_TRUE(b.PasteCells(0, At(5, 5)));
    EXPECT_EQ(b.GetCellText(0, 5, 5), "5");
}

TEST(WorkbookPaste, APastePastTheSheetsEndOrWithNothingCopiedChangesNothing) {
    Workbook b;
    std::string reason;
    EXPECT_FALSE(b.PasteCells(0, At(0, 0), &reason));
    EXPECT_NE(reason, "");
    b.SetCellNumber(0, 0, 0, 1);
    b.SetCellNumber(0, 1, 1, 2);
    b.CopyCells(0, {0, 0, 1, 1});
    b.ClearHistory();
    const std::string before = DumpBook(b);
    struct Case {
        CellRange target;
        bool fits;
    } cases[] = {
        {At(kSheetColumns - 2, 0), true},
        {At(kSheetColumns - 1, 0), false},
        {At(0, kSheetRows - 2), true},
        {At(0, kSheetRows - 1), false},
        {At(kSheetColumns - 1, kSheetRows - 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CellName(c.target.Left, c.target.Top));
        reason = "stale";
        EXPECT_EQ(b.PasteCells(0, c.target, &reason), c.fits);
        if (c.fits) {
            EXPECT_EQ(b.GetCellText(0, c.target.Left + 1, c.target.Top + 1), "2");
            ASSERT_TRUE(b.Undo());
        } else {
            EXPECT_NE(reason.find("sheet's end"), std::string::npos) << reason;
            EXPECT_FALSE(b.CanUndo());
        }
        EXPECT_EQ(DumpBook(b), before);
    }
}

// A copy names the sheets it named when it was copied, whatever has been
// renamed or deleted before the paste (as a cut's formulas follow them).
TEST(WorkbookPaste, ACopiedFormulaNamesTheSheetsItNamedWhenCopied) {
    const std::string otaki = "\xD4taki rohe"; // "Ōtaki rohe"
    struct Case {
        const char* what;
        const char* formula;  // on Sum!A1, copied, pasted one cell right
        std::function<void(Workbook&)> change;
        std::string pasted;
        const char* shown;
    } cases[] = {
        {"nothing changed", "=Jan!$A$1", [](Workbook&) {}, "=Jan!$A$1", "1"},
        {"renamed, and the name taken by another", "=Jan!$A$1",
         [](Workbook& b) {
             ASSERT_TRUE(b.RenameSheet(1, "Old"));
             ASSERT_TRUE(b.RenameSheet(2, "Jan"));
         },
         "=Old!$A$1", "1"},
        {"relative parts move, each sheet as named now", "=Jan!A1+feb!A$1",
         [](Workbook& b) {
             ASSERT_TRUE(b.RenameSheet(1, "Old"));
             ASSERT_TRUE(b.RenameSheet(2, "Jan"));
         },
         "=Old!B1+Jan!B$1", "30"},
        {"renamed to a name that must be quoted", "=Jan!$A$1",
         [&](Workbook& b) { ASSERT_TRUE(b.RenameSheet(1, otaki)); }, "='" + otaki + "'!$A$1", "1"},
        {"deleted", "=Jan!$A$1+1", [](Workbook& b) { ASSERT_TRUE(b.DeleteSheet(1)); }, "=#REF!+1", "#REF!"},
        {"deleted and the deletion undone", "=Jan!$A$1",
         [](Workbook& b) {
             ASSERT_TRUE(b.DeleteSheet(1));
             ASSERT_TRUE(b.Undo());
         },
         "=Jan!$A$1", "1"},
        {"deleted and another made under its name", "=Jan!$A$1",
         [](Workbook& b) {
             ASSERT_TRUE(b.DeleteSheet(1));
             b.SetCellNumber(b.AddSheet("Jan"), 0, 0, 99);
         },
         "=#REF!", "#REF!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook b;
        ASSERT_TRUE(b.RenameSheet(0, "Sum"));
        const int jan = b.AddSheet("Jan"), feb = b.AddSheet("Feb");
        b.SetCellNumber(jan, 0, 0, 1);
        b.SetCellNumber(feb, 0, 0, 2);
        b.SetCellNumber(jan, 1, 0, 10);
        b.SetCellNumber(feb, 1, 0, 20);
        b.SetCellText(0, 0, 0, c.formula);
        b.CopyCells(0, At(0, 0));
        c.change(b);
        std::string reason;
        ASSERT_TRUE(b.PasteCells(0, At(1, 0), &reason)) << reason;
        EXPECT_EQ(b.GetCellInput(0, 1, 0), c.pasted);
        EXPECT_EQ(b.GetCellText(0, 1, 0), c.shown);
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(b.GetCellInput(0, 1, 0), "");
    }
}

// A paste of thousands of cells, more than the sheet held, is one step that
// replaces the sheet: what was in the way goes, the rest stays, formulas
// reading the pasted cells compute them, and undo and redo give each book
// back exactly.
TEST(WorkbookPaste, ALargePasteIsOneStepThatKeepsTheRestOfTheSheet) {
    Workbook b;
    const int other = b.AddSheet("Other");
    b.SetCellNumber(0, 0, 0, 2);
    b.SetCellText(0, 1, 0, "=A1*3");
    b.SetCellText(0, 1, 100, kPastedWhangarei);       // in the way
    b.SetCellText(0, 2, 100, "kept");           // beside it
    b.SetCellText(0, 1, 6000, "below");         // below the paste
    b.SetCellText(0, 3, 0, "=SUM(B1:B5000)");   // reads the pasted cells
    b.SetCellText(other, 0, 0, "=Sheet1!B4999");
    b.CopyCells(0, {0, 0, 1, 0});
    const std::string before = DumpBook(b);
    std::string reason;
    ASSERT_TRUE(b.PasteCells(0, {0, 1, 1, 4999}, &reason)) << reason;
    EXPECT_EQ(b.GetCellText(0, 0, 100), "2");
    EXPECT_EQ(b.GetCellInput(0, 1, 100), "=A101*3");
    EXPECT_EQ(b.GetCellText(0, 1, 100), "6");
    EXPECT_EQ(b.GetCellText(0, 2, 100), "kept");
    EXPECT_EQ(b.GetCellText(0, 1, 6000), "below");
    EXPECT_EQ(b.GetCellText(0, 3, 0), "30000");
    EXPECT_EQ(b.GetCellText(other, 0, 0), "6");
    const std::string after = DumpBook(b);
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(DumpBook(b), before);
    EXPECT_EQ(b.GetCellText(other, 0, 0), "0");
    EXPECT_EQ(b.GetCellText(0, 1, 100), kPastedWhangarei);
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(DumpBook(b), after);
}
