#include "platform/sheet/Workbook.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

#include "platform/core/tests/support/CpuClock.h"

#include <chrono>

using namespace platform::sheet;

namespace {

struct Recorder : WorkbookListener {
    std::vector<WorkbookChange> Seen;
    void WorkbookChanged(const WorkbookChange& c) override { Seen.push_back(c); }
};

std::string KindText(const WorkbookChange& c) {
    static const char* names[] = {"cells", "format", "rows+", "rows-", "cols+", "cols-", "switch", "sheets", "book"};
    return std::string(names[c.What]) + " s" + std::to_string(c.Sheet);
}

} // namespace

TEST(Workbook, TypedTextBecomesTextNumberOrFormula) {
    struct Row {
        const char* typed;
        CellKind kind;
        const char* shown;
        // A formula's text of the number where it is not the shown one:
        // two digits of exponent (Calc's "&" writes three).
        const char* joined = nullptr;
    } rows[] = {
        {"abc", CellKind::Text, "abc"},       {"12.5", CellKind::Number, "12.5"},
        {" 7 ", CellKind::Number, "7"},       {"-0.25", CellKind::Number, "-0.25"},
        {"1e3", CellKind::Number, "1000"},    {"0x10", CellKind::Text, "0x10"},
        {"inf", CellKind::Text, "inf"},       {"nan", CellKind::Text, "nan"},
        {"1,5", CellKind::Text, "1,5"},       {"=", CellKind::Text, "="},
        {"=1+2", CellKind::Formula, "3"},     {"=2/0", CellKind::Formula, "#DIV/0!"},
        {"=MOD(7,3)", CellKind::Formula, "1"}, {"=LEN(\"MOD(\")", CellKind::Formula, "4"},
        {"=NOSUCH(1)", CellKind::Formula, "#NAME?"}, {"=1+", CellKind::Formula, "#NAME?"},
        {"=\"a\"&\"b\"", CellKind::Formula, "ab"}, {"0.1", CellKind::Number, "0.1"},
        {"123456789012345678", CellKind::Number, "1.23456789012346E+017", "1.23456789012346E+17"},
        {"1e20", CellKind::Number, "1E+020", "1E+20"},  {"0.00001", CellKind::Number, "0.00001"},
        {"-1.5e-7", CellKind::Number, "-0.00000015"}, {"1e-15", CellKind::Number, "1E-15"},
        {"123456789012345", CellKind::Number, "123456789012345"}, {"2.5e-300", CellKind::Number, "2.5E-300"},
        {"", CellKind::Empty, ""},
    };
    for (const auto& r : rows) {
        Workbook b;
        b.SetCellText(0, 1, 2, r.typed);
        EXPECT_EQ(b.GetCellKind(0, 1, 2), r.kind) << r.typed;
        EXPECT_EQ(b.GetCellText(0, 1, 2), r.shown) << r.typed;
        // A number joined to a text reads as the cell shows it.
        b.SetCellText(0, 0, 0, "=B3&\"\"");
        if (r.kind == CellKind::Number) EXPECT_EQ(b.GetCellText(0, 0, 0), r.joined ? r.joined : r.shown) << r.typed;
    }
}

TEST(Workbook, FormulasTheEngineWouldReadPastAreNotGivenToIt) {
    // A sheet name with no reference after it or a quote in it, or a "$"
    // before no column or row: no formula, so the cell shows "#NAME?", an
    // error that passes through a formula over it.
    for (const char* typed : {"=xy!", "=SUM(Sheet1!)", "=xy!A$", "=\xC2!", "=A_'!AA+1", "=$", "=SUM($)"}) {
        Workbook b;
        b.SetCellText(0, 1, 2, typed);
        b.SetCellText(0, 0, 0, "=LEN(B3)");
        EXPECT_EQ(b.GetCellKind(0, 1, 2), CellKind::Formula) << typed;
        EXPECT_EQ(b.GetCellText(0, 1, 2), "#NAME?") << typed;
        EXPECT_EQ(b.GetCellText(0, 0, 0), "#NAME?") << typed;
    }
}

// A range joins two cells, two columns or two rows: one that joins a cell
// to a bare row or column ("=A2:3", "=A:3") is no valid range, shows
// "#NAME?" and survives rows and columns inserted and deleted around it,
// while ranges of one kind still compute.
TEST(Workbook, RangesJoiningACellToARowOrAColumnAreRefused) {
    struct Row {
        const char* Typed;
        const char* Shown;
    };
    const Row rows[] = {
        {"=A2:3", "#NAME?"},       {"=A:3", "#NAME?"},         {"=SUM(A2:3)", "#NAME?"},
        {"=SUM(B:C4)", "#NAME?"},  {"=3:A", "#NAME?"},         {"=SUM($A$2:$3)", "#NAME?"},
        {"=Sheet1!A2:3", "#NAME?"}, {"=SUM(A1:A3)", "3"},      {"=SUM(A:A)", "3"},
        {"=SUM(1:2)", "3"},        {"=SUM($A$1:A$3)", "3"},    {"=LEN(\"A2:3\")", "4"},
    };
    for (const Row& row : rows) {
        Workbook b;
        b.SetCellNumber(0, 0, 0, 1);
        b.SetCellNumber(0, 0, 1, 2);
        b.SetCellText(0, 4, 4, row.Typed);
        EXPECT_EQ(b.GetCellText(0, 4, 4), row.Shown) << row.Typed;
        b.InsertRows(0, 0, 1);
        b.InsertColumns(0, 0, 1);
        b.DeleteRows(0, 0, 1);
        b.DeleteColumns(0, 0, 1);
        EXPECT_EQ(b.GetCellText(0, 4, 4), row.Shown) << row.Typed;
        for (int k = 0; k < 4; ++k) b.Undo();
        EXPECT_EQ(b.GetCellText(0, 4, 4), row.Shown) << row.Typed;
    }
    // The smallest file that holds one, read and then given a row.
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(b, "=A2:3\n", ImportFormat::Csv, error)) << error;
    EXPECT_EQ(b.GetCellText(0, 0, 0), "#NAME?");
    b.InsertRows(0, 0, 1);
    EXPECT_EQ(b.GetCellInput(0, 0, 1), "=A2:3");
}

// Texts that read as no formula (a sheet reference after other letters, a
// "$" before nothing) are neither computed nor rewritten when rows and
// columns move: they stay as typed.
TEST(Workbook, FormulasTheEngineCannotReadStayAsTyped) {
    const std::string typed[] = {std::string("=\x80\xa5|\xf6QY\xd0\xd8!zE\0", 14), "=A$+B1", "=SUM(Q!zE)"};
    for (const std::string& formula : typed) {
        Workbook b;
        b.SetCellNumber(0, 0, 0, 1);
        b.SetCellText(0, 2, 2, formula);
        EXPECT_EQ(b.GetCellText(0, 2, 2), "#NAME?");
        b.InsertRows(0, 0, 1);
        b.InsertColumns(0, 0, 1);
        EXPECT_EQ(b.GetCellInput(0, 3, 3), formula);
        b.DeleteRows(0, 0, 1);
        EXPECT_EQ(b.GetCellInput(0, 3, 2), formula);
    }
}

// Whole rows and columns are computed over the cells in use; a cell
// written, moved or put back past them is still counted.
TEST(Workbook, WholeRowsAndColumnsCountCellsFarFromTheRest) {
    Workbook b;
    b.SetCellNumber(0, 0, 0, 1);
    b.SetCellNumber(0, 1, 0, 2);
    b.SetCellText(0, 3, 3, "=SUM(A:A)");
    b.SetCellText(0, 4, 3, "=SUM($1:1)");
    b.SetCellText(0, 5, 3, "=SUM(Sheet1!A:$B)");
    EXPECT_EQ(b.GetCellText(0, 3, 3), "1");
    EXPECT_EQ(b.GetCellText(0, 4, 3), "3");
    EXPECT_EQ(b.GetCellText(0, 5, 3), "3");
    b.SetCellNumber(0, 0, kSheetRows - 1, 10);    // the last row
    b.SetCellNumber(0, kSheetColumns - 1, 0, 20); // the last column
    EXPECT_EQ(b.GetCellText(0, 3, 3), "11");
    EXPECT_EQ(b.GetCellText(0, 4, 3), "23");
    EXPECT_EQ(b.GetCellText(0, 5, 3), "13");
    // A row inserted at the top would push the last one off the sheet: refused.
    EXPECT_FALSE(b.InsertRows(0, 0, 1));
    b.SetCellNumber(0, 0, 5000, 100);
    EXPECT_EQ(b.GetCellText(0, 3, 3), "111");
    b.Undo();
    EXPECT_EQ(b.GetCellText(0, 3, 3), "11");
    EXPECT_EQ(b.GetCellText(0, 4, 3), "23");
}

// Ranges to the sheet's last row or column, over millions of cells, or past
// the sheet: read from a file, moved by inserted rows and columns and put
// back by undo. An end pushed past the sheet stays on its last row or
// column, a reference pushed off it whole becomes "#REF!", and a reference
// past the sheet is never computed nor rewritten. Each takes the time of
// the cells there are, not of the range's size.
TEST(Workbook, RangesToAndPastTheSheetsEndSurviveMovesAndUndo) {
    struct Row {
        const char* Csv;
        int32_t Col;            // of the formula, on the first row
        const char* Shown;      // before and after each undo
        const char* RowsInput;  // after a row is inserted at the top
        const char* RowsShown;
        const char* ColsInput;  // after a column is inserted at the left
    };
    const Row rows[] = {
        {"1,=SUM(A1:A1048576)\n2\n", 1, "3", "=SUM(A2:A1048576)", "3", "=SUM(B1:B1048576)"},
        {"1,=SUM(A2:A1048576)\n2\n", 1, "2", "=SUM(A3:A1048576)", "2", "=SUM(B2:B1048576)"},
        {"1,2,=SUM(C2:Z1048576)\n,,7\n", 2, "7", "=SUM(C3:Z1048576)", "7", "=SUM(D2:AA1048576)"},
        {"x,=SUM(2:1048576)\n3\n", 1, "3", "=SUM(3:1048576)", "3", "=SUM(2:1048576)"},
        {"x,=SUM(A:A)\n3\n", 1, "3", "=SUM(A:A)", "3", "=SUM(B:B)"},
        {"1,=SUM(C2:XFD100000)\n,,4\n", 1, "4", "=SUM(C3:XFD100001)", "4", "=SUM(D2:XFD100000)"},
        {"1,=SUM(C2:XFD1048576)\n,,4\n", 1, "4", "=SUM(C3:XFD1048576)", "4", "=SUM(D2:XFD1048576)"},
        {"1,=SUM(XFD1:XFD2)+A1\n", 1, "1", "=SUM(XFD2:XFD3)+A2", "1", "=SUM(#REF!)+B1"},
        {"1,=A1048576+A1\n", 1, "1", "=#REF!+A2", "#REF!", "=B1048576+B1"},
        {"1,=SUM(1:1048577)\n", 1, "#NAME?", "=SUM(1:1048577)", "#NAME?", "=SUM(1:1048577)"},
        {"1,=SUM(A1:A1048577)\n", 1, "#NAME?", "=SUM(A1:A1048577)", "#NAME?", "=SUM(A1:A1048577)"},
        {"1,=A1048577+XFE1\n", 1, "#NAME?", "=A1048577+XFE1", "#NAME?", "=A1048577+XFE1"},
        // A text that reads as no formula stays as typed.
        {"1,=:SUM(1)+SUM(2:3)+A1\n", 1, "#NAME?", "=:SUM(1)+SUM(2:3)+A1", "#NAME?", "=:SUM(1)+SUM(2:3)+A1"},
    };
    for (const Row& row : rows) {
        // Processor time of the whole process (the engine computes on a pool):
        // other work on the machine does not count.
        const auto started = testsupport::ProcessClockNow();
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookBytes(b, row.Csv, ImportFormat::Csv, error)) << row.Csv << error;
        const std::string typed = b.GetCellInput(0, row.Col, 0);
        EXPECT_EQ(b.GetCellText(0, row.Col, 0), row.Shown) << row.Csv;
        b.InsertRows(0, 0, 1);
        EXPECT_EQ(b.GetCellInput(0, row.Col, 1), row.RowsInput) << row.Csv;
        EXPECT_EQ(b.GetCellText(0, row.Col, 1), row.RowsShown) << row.Csv;
        b.Undo();
        EXPECT_EQ(b.GetCellInput(0, row.Col, 0), typed) << row.Csv;
        EXPECT_EQ(b.GetCellText(0, row.Col, 0), row.Shown) << row.Csv;
        b.InsertColumns(0, 0, 1);
        EXPECT_EQ(b.GetCellInput(0, row.Col + 1, 0), row.ColsInput) << row.Csv;
        b.Undo();
        b.Redo();
        b.Undo();
        EXPECT_EQ(b.GetCellInput(0, row.Col, 0), typed) << row.Csv;
        EXPECT_EQ(b.GetCellText(0, row.Col, 0), row.Shown) << row.Csv;
        const double seconds = testsupport::CpuSeconds(started, testsupport::ProcessClockNow());
        EXPECT_LT(seconds, 5.0) << row.Csv;
    }
}

TEST(Workbook, FormulasRecalculateAfterEditsAndTellTheListener) {
    Workbook b;
    int s2 = b.AddSheet("Data");
    b.SetCellText(0, 0, 0, "2");
    b.SetCellText(0, 0, 1, "3");
    b.SetCellText(0, 0, 2, "=SUM(A1:A2)");
    b.SetCellText(s2, 1, 1, "=Sheet1!A3*10");
    b.SetCellText(0, 1, 0, "=SUM(");
    EXPECT_EQ(b.GetCellText(0, 0, 2), "5");
    EXPECT_EQ(b.GetCellText(s2, 1, 1), "50");
    EXPECT_EQ(b.GetCellText(0, 1, 0).substr(0, 1), "#");
    EXPECT_EQ(b.GetCellInput(0, 0, 2), "=SUM(A1:A2)");
    Recorder rec;
    b.AddListener(&rec);
    b.SetCellText(0, 0, 0, "10");
    EXPECT_EQ(b.GetCellText(0, 0, 2), "13");
    EXPECT_EQ(b.GetCellText(s2, 1, 1), "130");
    double v = 0;
    EXPECT_TRUE(b.GetCellNumber(s2, 1, 1, v));
    EXPECT_EQ(v, 130);
    // The edited cell and both formula cells whose results moved.
    std::vector<std::string> seen;
    for (const auto& c : rec.Seen) seen.push_back(KindText(c) + " " + CellName(c.Range.Left, c.Range.Top));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"cells s0 A1", "cells s0 A3", "cells s1 B2"}));
    // Undo brings the old results back.
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.GetCellText(0, 0, 2), "5");
    EXPECT_EQ(b.GetCellText(s2, 1, 1), "50");
    b.RemoveListener(&rec);
}

TEST(Workbook, SheetsAddDeleteRenameAndSwitch) {
    Workbook b;
    EXPECT_EQ(b.SheetCount(), 1);
    EXPECT_FALSE(b.DeleteSheet(0)) << "the only sheet stays";
    EXPECT_EQ(b.AddSheet(), 1);
    EXPECT_EQ(b.SheetName(1), "Sheet2");
    EXPECT_EQ(b.AddSheet("sheet1"), 2) << "a taken name (any case) gives the next free one";
    EXPECT_EQ(b.SheetName(2), "Sheet3");
    EXPECT_FALSE(b.RenameSheet(2, "SHEET2"));
    EXPECT_FALSE(b.RenameSheet(2, ""));
    EXPECT_TRUE(b.RenameSheet(2, "Points"));
    b.SetActiveSheet(2);
    EXPECT_TRUE(b.DeleteSheet(1));
    EXPECT_EQ(b.ActiveSheet(), 1) << "the active sheet follows its sheet";
    EXPECT_EQ(b.SheetName(1), "Points");
    EXPECT_TRUE(b.DeleteSheet(1));
    EXPECT_EQ(b.ActiveSheet(), 0);
    EXPECT_EQ(b.SheetCount(), 1);
}

// Every kind of change, made on a small book, is undone to the exact book
// before it and redone to the exact book after it.
TEST(Workbook, UndoAndRedoOfEditsAndFormats) {
    struct Row {
        const char* name;
        std::function<void(Workbook&)> change;
    } rows[] = {
        {"text", [](Workbook& b) { b.SetCellText(0, 1, 1, "new"); }},
        {"number over text", [](Workbook& b) { b.SetCellText(0, 0, 0, "42"); }},
        {"formula", [](Workbook& b) { b.SetCellText(0, 3, 0, "=B1*2"); }},
        {"clear keeps style", [](Workbook& b) { b.ClearCells(0, {0, 0, 5, 5}); }},
        {"bold", [](Workbook& b) { b.ModifyStyle(0, {0, 0, 1, 1}, [](CellStyle& s) { s.Bold = true; }); }},
        {"italic underline font", [](Workbook& b) {
             b.ModifyStyle(0, {0, 0, 0, 0}, [](CellStyle& s) { s.Italic = s.Underline = true; s.FontName = "Tahoma"; s.FontSize = 14; });
         }},
        {"alignment", [](Workbook& b) { b.ModifyStyle(0, {1, 0, 1, 0}, [](CellStyle& s) { s.Align = HAlign::Right; }); }},
        {"fill", [](Workbook& b) { b.ModifyStyle(0, {2, 2, 2, 2}, [](CellStyle& s) { s.Fill = 0x00FF00; }); }},
        {"edges", [](Workbook& b) {
             b.ModifyStyle(0, {0, 0, 0, 0}, [](CellStyle& s) { s.Edges[edLeft] = esThin; s.Edges[edBottom] = esDouble; s.Edges[edTop] = esThick; });
         }},
        {"merge", [](Workbook& b) { b.Merge(0, {0, 3, 1, 4}); }},
        {"split", [](Workbook& b) { b.Split(0, {5, 5, 5, 5}); }},
        {"insert rows", [](Workbook& b) { b.InsertRows(0, 1, 2); }},
        {"delete rows", [](Workbook& b) { b.DeleteRows(0, 0, 1); }},
        {"insert columns", [](Workbook& b) { b.InsertColumns(0, 0, 1); }},
        {"delete columns", [](Workbook& b) { b.DeleteColumns(0, 1, 2); }},
        {"add sheet", [](Workbook& b) { b.AddSheet("More"); }},
        {"delete sheet", [](Workbook& b) { b.DeleteSheet(1); }},
        {"rename sheet", [](Workbook& b) { b.RenameSheet(1, "Renamed"); }},
        {"grouped", [](Workbook& b) {
             b.BeginUpdate();
             b.SetCellText(0, 0, 9, "x");
             b.ModifyStyle(0, {0, 9, 0, 9}, [](CellStyle& s) { s.Bold = true; });
             b.SetCellText(1, 0, 0, "y");
             b.EndUpdate();
         }},
    };
    for (const auto& r : rows) {
        Workbook b;
        b.SetCellText(0, 0, 0, "a");
        b.SetCellText(0, 1, 0, "5");
        b.SetCellText(0, 2, 0, "=B1+1");
        b.SetCellText(0, 1, 3, "below");
        b.ModifyStyle(0, {0, 0, 0, 0}, [](CellStyle& s) { s.Bold = true; });
        b.Merge(0, {5, 5, 6, 6});
        b.AddSheet("Other");
        b.SetCellText(1, 0, 0, "other");
        b.ClearHistory();
        b.SetModified(false);
        const std::string before = DumpBook(b);
        r.change(b);
        const std::string after = DumpBook(b);
        EXPECT_NE(before, after) << r.name;
        EXPECT_TRUE(b.IsModified()) << r.name;
        ASSERT_TRUE(b.CanUndo()) << r.name;
        ASSERT_TRUE(b.Undo()) << r.name;
        EXPECT_FALSE(b.CanUndo()) << r.name << ": one step";
        EXPECT_EQ(DumpBook(b), before) << r.name;
        ASSERT_TRUE(b.Redo()) << r.name;
        EXPECT_EQ(DumpBook(b), after) << r.name;
        EXPECT_FALSE(b.CanRedo()) << r.name;
        // A new change after an undo drops the redo.
        b.Undo();
        b.SetCellText(0, 7, 7, "z");
        EXPECT_FALSE(b.CanRedo()) << r.name;
    }
}

TEST(Workbook, RowsAndColumnsMoveCellsStylesAndMerges) {
    struct Row {
        const char* name;
        std::function<void(Workbook&)> change;
        const char* cellC3;  // what C3 (holding "c3") holds after
        CellRange merge;     // the merge that was B5:C6
        bool mergeKept;
    } rows[] = {
        {"insert 2 rows at 0", [](Workbook& b) { b.InsertRows(0, 0, 2); }, "c1", {1, 6, 2, 7}, true},
        {"insert row below", [](Workbook& b) { b.InsertRows(0, 3, 1); }, "c3", {1, 5, 2, 6}, true},
        {"delete row 0", [](Workbook& b) { b.DeleteRows(0, 0, 1); }, "c4", {1, 3, 2, 4}, true},
        {"delete merge's first row", [](Workbook& b) { b.DeleteRows(0, 4, 1); }, "c3", {1, 4, 2, 4}, true},
        {"delete both merge rows", [](Workbook& b) { b.DeleteRows(0, 4, 2); }, "c3", {}, false},
        {"insert column at 1", [](Workbook& b) { b.InsertColumns(0, 1, 1); }, "b3", {2, 4, 3, 5}, true},
        {"delete columns 0..1", [](Workbook& b) { b.DeleteColumns(0, 0, 2); }, "", {0, 4, 0, 5}, true},
        {"delete column 2", [](Workbook& b) { b.DeleteColumns(0, 2, 1); }, "d3", {1, 4, 1, 5}, true},
    };
    for (const auto& r : rows) {
        Workbook b;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) b.SetCellText(0, c, rr, std::string(1, char('a' + c)) + std::to_string(rr + 1));
        b.ModifyStyle(0, {2, 2, 2, 2}, [](CellStyle& s) { s.Italic = true; });
        b.Merge(0, {1, 4, 2, 5});
        r.change(b);
        EXPECT_EQ(b.GetCellText(0, 2, 2), r.cellC3) << r.name;
        auto merges = b.Merges(0);
        ASSERT_EQ(merges.size(), r.mergeKept ? 1u : 0u) << r.name;
        if (r.mergeKept) {
            EXPECT_EQ(merges[0], r.merge) << r.name;
        }
    }
    // The style travels with its cell.
    Workbook b;
    b.SetCellText(0, 2, 2, "x");
    b.ModifyStyle(0, {2, 2, 2, 2}, [](CellStyle& s) { s.Italic = true; });
    b.InsertRows(0, 0, 1);
    b.InsertColumns(0, 0, 3);
    EXPECT_TRUE(b.GetCellStyle(0, 5, 3).Italic);
    EXPECT_EQ(b.GetCellText(0, 5, 3), "x");
    EXPECT_FALSE(b.GetCellStyle(0, 2, 2).Italic);
}

TEST(Workbook, ListenerHearsEachKindOfChange) {
    struct Row {
        const char* name;
        std::function<void(Workbook&)> change;
        std::vector<std::string> heard;
    } rows[] = {
        {"edit on the active sheet", [](Workbook& b) { b.SetCellText(0, 2, 3, "x"); }, {"cells s0 C4:C4"}},
        {"edit on another sheet", [](Workbook& b) { b.SetCellText(1, 0, 0, "x"); }, {"cells s1 A1:A1"}},
        {"same text again", [](Workbook& b) { b.SetCellText(0, 0, 0, "a"); }, {}},
        {"format", [](Workbook& b) { b.ModifyStyle(0, {0, 0, 0, 0}, [](CellStyle& s) { s.Bold = true; }); }, {"format s0 A1:A1"}},
        {"insert rows", [](Workbook& b) { b.InsertRows(0, 2, 3); }, {"rows+ s0 A3:XFD5"}},
        {"delete rows", [](Workbook& b) { b.DeleteRows(0, 0, 1); }, {"rows- s0 A1:XFD1"}},
        {"insert columns", [](Workbook& b) { b.InsertColumns(0, 1, 1); }, {"cols+ s0 B1:B1048576"}},
        {"delete columns 2..3", [](Workbook& b) { b.DeleteColumns(0, 2, 2); }, {"cols- s0 C1:D1048576"}},
        {"switch sheet", [](Workbook& b) { b.SetActiveSheet(1); }, {"switch s1 A1:A1"}},
        {"switch to the active sheet", [](Workbook& b) { b.SetActiveSheet(0); }, {}},
        {"undo of an insertion", [](Workbook& b) {
             b.InsertRows(0, 4, 1);
             b.Undo();
         }, {"rows+ s0 A5:XFD5", "rows- s0 A5:XFD5"}},
        {"load", [](Workbook& b) {
             b.BeginLoad();
             b.SetCellText(0, 0, 0, "loaded");
             b.InsertRows(0, 0, 1);
             b.EndLoad();
         }, {"book s0 A1:A1"}},
        {"clear", [](Workbook& b) { b.Clear(); }, {"book s0 A1:A1"}},
    };
    for (const auto& r : rows) {
        Workbook b;
        b.SetCellText(0, 0, 0, "a");
        b.AddSheet();
        Recorder rec;
        b.AddListener(&rec);
        r.change(b);
        std::vector<std::string> heard;
        for (const auto& c : rec.Seen)
            heard.push_back(KindText(c) + " " + CellName(c.Range.Left, c.Range.Top) + ":" + CellName(c.Range.Right, c.Range.Bottom));
        EXPECT_EQ(heard, r.heard) << r.name;
        b.RemoveListener(&rec);
    }
}

TEST(Workbook, LoadingLeavesNoHistoryAndAnUnmodifiedBook) {
    Workbook b;
    b.SetCellText(0, 0, 0, "x");
    b.BeginLoad();
    b.SetCellText(0, 0, 0, "=1+1");
    b.EndLoad();
    EXPECT_FALSE(b.CanUndo());
    EXPECT_FALSE(b.IsModified());
    EXPECT_EQ(b.GetCellText(0, 0, 0), "2") << "computed at the end of the load";
}

TEST(Workbook, MergesRefuseOverlapsAndSingleCells) {
    Workbook b;
    EXPECT_FALSE(b.Merge(0, {1, 1, 1, 1}));
    EXPECT_TRUE(b.Merge(0, {1, 1, 2, 2}));
    EXPECT_FALSE(b.Merge(0, {2, 2, 3, 3}));
    CellRange m;
    EXPECT_TRUE(b.MergeAt(0, 2, 2, m));
    EXPECT_EQ(m, (CellRange{1, 1, 2, 2}));
    EXPECT_FALSE(b.MergeAt(0, 3, 3, m));
    EXPECT_TRUE(b.Split(0, {2, 2, 2, 2}));
    EXPECT_TRUE(b.Merges(0).empty());
}

TEST(Workbook, ColumnNames) {
    struct Row {
        int32_t col;
        const char* name;
    } rows[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& r : rows) EXPECT_EQ(ColumnName(r.col), r.name);
    EXPECT_EQ(CellName(2, 9), "C10");
}
