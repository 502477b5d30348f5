// The book's recalculation: formulas computed after what they read, loops
// shown as such, an edit computing only what depends on it, one budget for
// the whole book, and hostile books that open at once with their values.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_engine {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

Workbook& Read(Workbook& b, const std::string& csv) {
    std::string error;
    EXPECT_TRUE(ImportWorkbookBytes(b, csv, ImportFormat::Csv, error)) << error;
    return b;
}

// Formulas read from a file in any order of rows compute after what they
// read: a chain typed from the bottom up, and one read top down.
TEST(FormulaEngine, FormulasComputeAfterWhatTheyRead) {
    struct Row {
        const char* Csv;
        std::vector<const char*> ColumnA;
    };
    const Row rows[] = {
        {"=5\n=AVERAGE(A1)\n=AVERAGE(A2)\n=AVERAGE(A3)\n=AVERAGE(A4)\n=AVERAGE(A5)\n=AVERAGE(A6)\n=AVERAGE(A7)\n",
         {"5", "5", "5", "5", "5", "5", "5", "5"}},
        {"=A2+1\n=A3+1\n=A4*2\n=A5\n7\n", {"16", "15", "14", "7", "7"}},
        {"=SUM(A2:A4)\n=A3&A4\n=A4>1\n=2\n", {"2", "TRUE2", "TRUE", "2"}},
    };
    for (const Row& r : rows) {
        Workbook b;
        Read(b, r.Csv);
        for (size_t i = 0; i < r.ColumnA.size(); ++i) EXPECT_EQ(b.GetCellText(0, 0, int32_t(i)), r.ColumnA[i]) << r.Csv << i;
    }
    // A chain typed from the bottom up in one step, and one as long as a
    // sheet holds (no deeper for the calculation) read from a file.
    Workbook typed;
    typed.BeginUpdate();
    for (int32_t i = 999; i >= 1; --i) typed.SetCellText(0, 0, i, "=A" + std::to_string(i) + "+1");
    typed.SetCellNumber(0, 0, 0, 1);
    typed.EndUpdate();
    EXPECT_EQ(typed.GetCellText(0, 0, 999), "1000");
    const int32_t n = 100000;
    std::string csv = "1\n";
    for (int32_t i = 1; i < n; ++i) csv += "=A" + std::to_string(i) + "+1\n";
    Workbook b;
    Read(b, csv);
    EXPECT_EQ(b.GetCellText(0, 0, n - 1), std::to_string(n));
    b.SetCellNumber(0, 0, 0, 10);
    EXPECT_EQ(b.GetCellText(0, 0, n - 1), std::to_string(n + 9));
    EXPECT_FALSE(b.CalculationStopped());
    // A range whose end a function answers reads every cell it may span.
    Workbook spanned;
    spanned.SetCellText(0, 0, 0, "=SUM(B1:INDEX(C1:C3,3))");
    const struct {
        int32_t Col, Row;
        double Number;
        const char* Shown;
    } edits[] = {{1, 1, 5, "5"}, {2, 2, 4, "9"}, {1, 2, 1, "10"}, {1, 3, 100, "10"}, {3, 0, 100, "10"}};
    for (const auto& e : edits) {
        spanned.SetCellNumber(0, e.Col, e.Row, e.Number);
        EXPECT_EQ(spanned.GetCellText(0, 0, 0), e.Shown) << e.Col << " " << e.Row;
    }
}

// A column of formulas on each of two sheets, one reading down the other's
// chain: each computes after what it reads, loaded or typed sheet after
// sheet, the chain's sheet first or last, and after an edit at its head.
TEST(FormulaEngine, ColumnsOnSeveralSheetsComputeAfterWhatTheyRead) {
    const int32_t n = 40;
    for (const bool chainFirst : {false, true})
        for (const bool typed : {false, true}) {
            Workbook b;
            // Names with macrons, one typed as its own mark.
            ASSERT_TRUE(b.RenameSheet(0, platform::Utf8ToCp1252(chainFirst ? "\u014ctaki" : "Whang\u0101rei")));
            b.AddSheet(platform::Utf8ToCp1252(chainFirst ? "Whang\u0101rei" : "O\u0304taki"));
            const int chain = chainFirst ? 0 : 1, readers = chainFirst ? 1 : 0;
            const std::string chainName = b.SheetName(chain);
            typed ? b.BeginUpdate() : b.BeginLoad();
            for (int sheet = 0; sheet < 2; ++sheet)
                for (int32_t r = 0; r < n; ++r) {
                    if (sheet == chain)
                        b.SetCellText(sheet, 0, r, r == 0 ? "1" : "=A" + std::to_string(r) + "+1");
                    else
                        b.SetCellText(sheet, 0, r, "='" + chainName + "'!A" + std::to_string(r + 1) + "*10");
                }
            typed ? b.EndUpdate() : b.EndLoad();
            ASSERT_EQ(b.SheetCount(), 2);
            for (const int32_t head : {1, 5}) {
                if (head != 1) b.SetCellNumber(chain, 0, 0, head);
                for (int32_t r = 0; r < n; ++r)
                    ASSERT_EQ(b.GetCellText(readers, 0, r), std::to_string(10 * (head + r)))
                        << chainFirst << typed << " " << head << " " << r;
            }
            EXPECT_FALSE(b.CalculationStopped());
        }
}

// Formulas on a loop show "Err:522", so do those that read them; the rest
// compute, and breaking the loop gives every value back.
TEST(FormulaEngine, LoopsShowTheirErrorAndReleaseTheirReaders) {
    struct Row {
        std::vector<const char*> Formulas;  // A1, B1, C1...
        std::vector<const char*> Shown;
    };
    const Row rows[] = {
        {{"=B1", "=A1", "=A1+1", "=5"}, {"Err:522", "Err:522", "Err:522", "5"}},
        {{"=A1"}, {"Err:522"}},
        {{"=SUM(A1:A3)", "=A1*0"}, {"Err:522", "Err:522"}},
        {{"=SUM(B:B)", "=C1", "=SUM(1:1)"}, {"Err:522", "Err:522", "Err:522"}},
        {{"=IF(0,2,A1)"}, {"Err:522"}},
        {{"=B1+1", "=C1+1", "=4"}, {"6", "5", "4"}},
        {{"=B1", "=A1", "=IFERROR(A1,7)", "=ISERROR(B1)"}, {"Err:522", "Err:522", "7", "TRUE"}},
        {{"=B1", "=A1", "=IFERROR(A1,1)", "=C1*10", "=D1+B1"}, {"Err:522", "Err:522", "1", "10", "Err:522"}},
        {{"=A1", "=IFERROR(A1,1)", "=D1+B1", "=C1", "=IFERROR(D1,2)+B1"}, {"Err:522", "1", "Err:522", "Err:522", "3"}},
        {{"=IFERROR(SUM(A1:B1),4)", "=5"}, {"Err:522", "5"}},
    };
    // Typed left to right and right to left: a reader typed before the
    // loop closes computes with it.
    for (const Row& r : rows)
        for (const bool backward : {false, true}) {
            Workbook b;
            const size_t n = r.Formulas.size();
            for (size_t k = 0; k < n; ++k) {
                const size_t i = backward ? n - 1 - k : k;
                b.SetCellText(0, int32_t(i), 0, r.Formulas[i]);
            }
            for (size_t i = 0; i < r.Shown.size(); ++i)
                EXPECT_EQ(b.GetCellText(0, int32_t(i), 0), r.Shown[i]) << r.Formulas[0] << " cell " << i << " backward " << backward;
        }
    Workbook b;
    b.SetCellText(0, 0, 0, "=B1");
    b.SetCellText(0, 1, 0, "=A1");
    b.SetCellText(0, 2, 0, "=A1+1");
    b.SetCellNumber(0, 1, 0, 3);
    EXPECT_EQ(b.GetCellText(0, 0, 0), "3");
    EXPECT_EQ(b.GetCellText(0, 2, 0), "4");
    b.Undo();
    EXPECT_EQ(b.GetCellText(0, 2, 0), "Err:522");
    b.Redo();
    EXPECT_EQ(b.GetCellText(0, 2, 0), "4");
}

// A formula that names its own cell, or one on a loop, without reading its
// value is no loop: ROW, ROWS, COLUMN, COLUMNS take the reference, IF reads
// only the branch it takes. Reading one is, and an edit can make or break
// it.
TEST(FormulaEngine, NamingACellWithoutReadingItIsNoLoop) {
    struct Row {
        std::vector<const char*> Formulas;  // A1, A2, A3...
        std::vector<const char*> Shown;
    };
    const Row rows[] = {
        {{"=ROW(A1)", "=ROWS($A$1:A2)", "=COLUMN(A3)", "=IF(TRUE,1,A4)", "=COLUMNS(A5:C5)"}, {"1", "2", "1", "1", "3"}},
        // Numbering down a column, and readers of the numbers.
        {{"=ROWS($A$1:A1)", "=ROWS($A$1:A2)", "=ROWS($A$1:A3)", "=SUM(A1:A3)+ROW(A4)"}, {"1", "2", "3", "10"}},
        // The untaken branch names a real loop; the taken one reads it.
        {{"=A2", "=A1", "=IF(1,5,A1)", "=IF(0,5,A1)", "=IF(A3=5,ROW(A5),A5)"}, {"Err:522", "Err:522", "5", "Err:522", "5"}},
        // A ring through a cell that only names the next.
        {{"=ROW(A2)+1", "=A1+A3", "=ROWS(A1:A2)"}, {"3", "5", "2"}},
        {{"=IF(FALSE,1,A1)", "=A1+1"}, {"Err:522", "Err:522"}},
        {{"=SUM(A1:A3)", "=ROW(A1)", "=7"}, {"Err:522", "1", "7"}},
    };
    for (const Row& r : rows)
        for (const bool backward : {false, true}) {
            Workbook b;
            const size_t n = r.Formulas.size();
            for (size_t k = 0; k < n; ++k) {
                const size_t i = backward ? n - 1 - k : k;
                b.SetCellText(0, 0, int32_t(i), r.Formulas[i]);
            }
            for (size_t i = 0; i < r.Shown.size(); ++i)
                EXPECT_EQ(b.GetCellText(0, 0, int32_t(i)), r.Shown[i]) << r.Formulas[0] << " row " << i << " backward " << backward;
        }
    // A column whose formulas each read the whole column: every one on a
    // loop of its own, found within the book's work.
    {
        Workbook column;
        std::string csv;
        for (int i = 0; i < 1000; ++i) csv += i % 2 ? "=COUNT(A:A)\n" : "=ROWS(A:A)+ROW(A1)\n";
        Read(column, csv + "=SUM(A1:A1000)\n");
        EXPECT_EQ(column.GetCellText(0, 0, 0), "1048577");
        EXPECT_EQ(column.GetCellText(0, 0, 1), "Err:522");
        EXPECT_EQ(column.GetCellText(0, 0, 998), "1048577");
        EXPECT_EQ(column.GetCellText(0, 0, 999), "Err:522");
        EXPECT_EQ(column.GetCellText(0, 0, 1000), "Err:522");
        EXPECT_FALSE(column.CalculationStopped());
    }
    // The condition edited: the loop comes and goes.
    Workbook b;
    b.SetCellText(0, 1, 0, "TRUE");
    b.SetCellText(0, 0, 0, "=IF(B1,ROW(),A1+1)");
    b.SetCellText(0, 0, 1, "=A1*10");
    EXPECT_EQ(b.GetCellText(0, 0, 0), "1");
    EXPECT_EQ(b.GetCellText(0, 0, 1), "10");
    b.SetCellText(0, 1, 0, "FALSE");
    EXPECT_EQ(b.GetCellText(0, 0, 0), "Err:522");
    EXPECT_EQ(b.GetCellText(0, 0, 1), "Err:522");
    b.Undo();
    EXPECT_EQ(b.GetCellText(0, 0, 0), "1");
    EXPECT_EQ(b.GetCellText(0, 0, 1), "10");
}

// SUMIF and AVERAGEIF given the first cell of the sum range sum as many
// cells as the range judged: an edit of any of them computes the formula
// again, and the formula inside them reads itself.
TEST(FormulaEngine, ASumRangeGivenByItsFirstCellIsRead) {
    for (const char* f : {"=SUMIF(A1:A3,\">0\",B1)", "=AVERAGEIF(A1:A3,\">0\",B1)", "=SUMIF(A1:A3,\">0\",B1:B1)"}) {
        Workbook b;
        Read(b, "1,10\n2,20\n3,30\n4,1000\n");
        b.SetCellText(0, 3, 0, f);
        const bool average = f[1] == 'A';
        EXPECT_EQ(b.GetCellText(0, 3, 0), average ? "20" : "60") << f;
        b.SetCellNumber(0, 1, 1, 100);
        EXPECT_EQ(b.GetCellText(0, 3, 0), average ? "46.6666666666667" : "140") << f;
        b.SetCellNumber(0, 1, 2, 0);
        EXPECT_EQ(b.GetCellText(0, 3, 0), average ? "36.6666666666667" : "110") << f;
        b.SetCellNumber(0, 1, 3, 5);  // past the range judged
        EXPECT_EQ(b.GetCellText(0, 3, 0), average ? "36.6666666666667" : "110") << f;
        // Typed inside the cells it sums: a loop, however often edited.
        std::string inside = f;
        b.SetCellText(0, 1, 1, inside);
        EXPECT_EQ(b.GetCellText(0, 1, 1), "Err:522") << f;
        b.SetCellNumber(0, 0, 0, 7);
        EXPECT_EQ(b.GetCellText(0, 1, 1), "Err:522") << f;
        EXPECT_EQ(b.GetCellText(0, 3, 0), "Err:522") << f;
    }
}

// An edit computes the formulas that read the cell, directly or through
// others, and no other: counted by the engine, and seen in the notes the
// book's listener hears.
TEST(FormulaEngine, AnEditComputesOnlyWhatDependsOnIt) {
    std::vector<std::shared_ptr<SheetData>> sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    s.Name = "Sheet1";
    const auto put = [&](int32_t col, int32_t row, const std::string& text) {
        CellData d;
        if (text[0] == '=') {
            d.Kind = CellKind::Formula;
            d.SetInput(text);
        } else {
            d.Kind = CellKind::Number;
            d.SetValue(std::stod(text));
        }
        s.Put(col, row, d);
    };
    for (int32_t i = 0; i < 1000; ++i) put(0, i, std::to_string(i + 1));
    put(1, 0, "=A1*2");          // B1
    put(1, 1, "=B1+1");          // B2
    put(2, 0, "=SUM(A1:A1000)"); // C1 (a range over many blocks)
    put(3, 0, "=A500");          // D1
    put(4, 0, "=SUM(A490:A510)");  // E1 (a short range)
    put(5, 0, "=SUM(2:2)");      // F1 (a whole row)
    put(6, 0, "=SUM(A:A)+C1");   // G1 (a whole column, and a formula)
    formula::Engine engine(sheets);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.LastComputed(), 7u);
    EXPECT_EQ(s.Find(6, 0)->ResultText(), "1001000");
    struct Row {
        int32_t Col, Row;
        size_t Computed;
    };
    const Row rows[] = {
        {0, 0, 5},     // B1, B2, C1, G1, and F1 (B2 is on row 2)
        {0, 1, 3},     // C1, F1, G1
        {0, 499, 4},   // C1, D1, E1, G1
        {0, 999, 2},   // C1, G1
        {0, 5000, 1},  // G1
        {1, 0, 3},     // B1 itself, B2 and F1 (B2 is on row 2)
        {25, 8, 0},
        {7, 1, 1},     // F1
    };
    for (const Row& r : rows) {
        put(r.Col, r.Row, r.Col == 1 ? "=A1*3" : "7");
        engine.CellChanged(0, r.Col, r.Row);
        engine.Calculate(nullptr);
        EXPECT_EQ(engine.LastComputed(), r.Computed) << r.Col << " " << r.Row;
    }
    EXPECT_EQ(s.Find(1, 1)->ResultText(), "22");  // B1 = 7*3
    // The book tells its listener of each formula whose value changed.
    struct Recorder : WorkbookListener {
        std::set<std::pair<int32_t, int32_t>> Cells;
        void WorkbookChanged(const WorkbookChange& c) override {
            // Neighbouring changes may come as one range.
            if (c.What != WorkbookChange::CellsChanged) return;
            for (int32_t col = c.Range.Left; col <= c.Range.Right; ++col)
                for (int32_t row = c.Range.Top; row <= c.Range.Bottom; ++row) Cells.insert({col, row});
        }
    } seen;
    Workbook b;
    b.SetCellNumber(0, 0, 0, 1);
    b.SetCellText(0, 1, 0, "=A1*2");
    b.SetCellText(0, 1, 1, "=B1*0");
    b.SetCellText(0, 1, 2, "=A2");
    b.AddListener(&seen);
    b.SetCellNumber(0, 0, 0, 2);
    EXPECT_EQ(seen.Cells, (std::set<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}}));
    b.RemoveListener(&seen);
}

// NOW and TODAY are computed in every calculation, and so are the formulas
// that read them, whatever the edit.
TEST(FormulaEngine, VolatileFormulasComputeInEveryCalculation) {
    std::vector<std::shared_ptr<SheetData>> sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    s.Name = "Sheet1";
    const char* formulas[] = {"=NOW()", "=A1>40000", "=TODAY()<=A1", "=5"};
    for (int32_t i = 0; i < 4; ++i) {
        CellData d;
        d.Kind = CellKind::Formula;
        d.SetInput(formulas[i]);
        s.Put(0, i, d);
    }
    formula::Engine engine(sheets);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.LastComputed(), 4u);
    EXPECT_EQ(s.Find(0, 1)->ResultText(), "TRUE");
    EXPECT_EQ(s.Find(0, 2)->ResultText(), "TRUE");
    for (int round = 0; round < 2; ++round) {
        engine.CellChanged(0, 5, 5);
        engine.Calculate(nullptr);
        EXPECT_EQ(engine.LastComputed(), 3u);
    }
}

// One budget for the whole book: past it the formulas not yet computed
// show "#CALC!" and the engine says so; an edit that reaches them later
// computes them again.
TEST(FormulaEngine, ABudgetStopsTheCalculationAndSaysSo) {
    std::vector<std::shared_ptr<SheetData>> sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    s.Name = "Sheet1";
    for (int32_t i = 0; i < 100; ++i) {
        CellData d;
        d.Kind = CellKind::Number;
        d.SetValue(1);
        s.Put(0, i, d);
        d.Kind = CellKind::Formula;
        d.SetInput("=SUMPRODUCT(A1:A100)");  // walks its range each time
        s.Put(1, i, d);
    }
    formula::Engine engine(sheets);
    engine.SetBudget(1000);
    engine.Calculate(nullptr);
    size_t stopped = 0, computed = 0;
    for (int32_t i = 0; i < 100; ++i) {
        const std::string& shown = s.Find(1, i)->ResultText();
        stopped += shown == "#CALC!";
        computed += shown == "100";
    }
    EXPECT_EQ(stopped + computed, 100u);
    EXPECT_GE(computed, 5u);
    EXPECT_GE(stopped, 80u);
    EXPECT_TRUE(engine.Stopped());
    engine.SetBudget(formula::kBookBudget);
    engine.CellChanged(0, 0, 0);
    engine.Calculate(nullptr);
    for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(s.Find(1, i)->ResultText(), "100") << i;
    EXPECT_FALSE(engine.Stopped());
    // A book whose sums would walk a column ten million times stops within
    // its budget (here a twentieth of a second of work), and says so;
    // cleared, it computes whole again.
    std::string csv;
    for (int i = 0; i < 1000; ++i) csv += std::to_string(i) + "," + Repeat("+SUMPRODUCT(A:A)", 10).replace(0, 1, "=") + "\n";
    Workbook b;
    b.SetWorkBudget(1'000'000);
    Read(b, csv);
    EXPECT_TRUE(b.CalculationStopped());
    size_t calc = 0;
    for (int32_t i = 0; i < 1000; ++i) calc += b.GetCellText(0, 1, i) == "#CALC!";
    EXPECT_GT(calc, 100u);
    EXPECT_LT(calc, 1000u);
    b.ClearCells(0, {1, 1, 1, 999});
    b.SetCellText(0, 1, 0, "=SUM(A:A)");
    EXPECT_FALSE(b.CalculationStopped());
    EXPECT_EQ(b.GetCellText(0, 1, 0), "499500");
}

// Books a few kilobytes long that would make a spreadsheet work through
// whole columns, deep nesting or long chains open with their values.
TEST(FormulaEngine, HostileBooksOpenWithTheirValues) {
    struct Row {
        std::string Csv;
        std::vector<std::pair<const char*, const char*>> Cells;  // cell, shown
    };
    std::string sums = "1,2\n3,4\n";
    for (int i = 0; i < 400; ++i) sums += ",,\"=SUM(A:B)\",\"=IF(1,2,)\",\"=SUBTOTAL (9,A1:A3)\",=SUM(A1:B2)*2\n";
    std::string corner = Repeat("\n", 1048575) + Repeat(",", 16383) + "1\n";
    std::string columns = Repeat(",,,,=SUM(A:D),\"=SUM(A1:D1048576)\"\n", 10) + Repeat(",,,,=SUM(A:D)\n", 6) + corner.substr(16);
    std::string averages = "1,=AVERAGE(A:A)\n2," + Repeat("=AVERAGE(A:A),", 19) + "\n3\n";
    const Row rows[] = {
        {"\"=IF(1,2,)\"\n\"=SUBTOTAL (9,A3:A4)\"\n5\n6\n", {{"A1", "2"}, {"A2", "11"}}},
        {sums, {{"C3", "10"}, {"D3", "2"}, {"E3", "4"}, {"F3", "20"}, {"C402", "10"}, {"F402", "20"}}},
        {columns, {{"E1", "0"}, {"F1", "0"}, {"E16", "0"}}},
        {"=SUM(A:XFD)+SUM(1:1048576)\n", {{"A1", "Err:522"}}},
        {averages, {{"B1", "2"}, {"T2", "2"}}},
        {"=" + Repeat("(", 10000) + "1" + Repeat(")", 10000) + "\n=" + Repeat("-(", 10000) + "1" + Repeat(")", 10000) +
             "\n=1" + Repeat("+1", 4999) + "\n",
         {{"A1", "#CALC!"}, {"A2", "#CALC!"}, {"A3", "5000"}}},
    };
    for (const Row& r : rows) {
        Workbook b;
        Read(b, r.Csv);
        for (const auto& [cell, shown] : r.Cells) {
            const int32_t col = cell[0] - 'A';
            const int32_t row = std::atoi(cell + 1) - 1;
            EXPECT_EQ(b.GetCellText(0, col, row), shown) << cell << " of " << r.Csv.substr(0, 60);
        }
        EXPECT_FALSE(b.CalculationStopped()) << r.Csv.substr(0, 60);
    }
    // The one number in the sheet's last corner counts where it is named.
    Workbook b;
    Read(b, corner);
    b.SetCellText(0, 0, 0, "=SUM(B2:XFD1048576)+SUM(XFD:XFD)+SUM(1048576:1048576)+XFD1048576");
    EXPECT_EQ(b.GetCellText(0, 0, 0), "4");
}

// Rows and columns inserted and deleted, then edits: the formulas that
// moved read the cells that moved with them, through Undo and Redo.
TEST(FormulaEngine, EditsAfterMovedRowsReachTheMovedFormulas) {
    Workbook b;
    for (int i = 0; i < 3; ++i) b.SetCellNumber(0, 0, i, i + 1);
    b.SetCellText(0, 1, 0, "=SUM(A1:A3)");
    b.SetCellText(0, 2, 4, "=A2*10");
    const int other = b.AddSheet("Other");
    b.SetCellText(other, 0, 0, "=Sheet1!A3+Sheet1!C5");
    b.InsertRows(0, 1, 1);
    EXPECT_EQ(b.GetCellInput(0, 1, 0), "=SUM(A1:A4)");
    EXPECT_EQ(b.GetCellInput(0, 2, 5), "=A3*10");
    EXPECT_EQ(b.GetCellInput(other, 0, 0), "=Sheet1!A4+Sheet1!C6");
    b.SetCellNumber(0, 0, 2, 20);
    EXPECT_EQ(b.GetCellText(0, 1, 0), "24");
    EXPECT_EQ(b.GetCellText(0, 2, 5), "200");
    EXPECT_EQ(b.GetCellText(other, 0, 0), "203");
    b.SetCellNumber(0, 0, 1, 100);  // the new row, inside the sum
    EXPECT_EQ(b.GetCellText(0, 1, 0), "124");
    b.Undo();
    b.Undo();
    EXPECT_EQ(b.GetCellText(0, 1, 0), "6");
    b.Undo();
    EXPECT_EQ(b.GetCellInput(0, 1, 0), "=SUM(A1:A3)");
    EXPECT_EQ(b.GetCellText(other, 0, 0), "23");
    b.SetCellNumber(0, 0, 1, 5);
    EXPECT_EQ(b.GetCellText(0, 2, 4), "50");
    EXPECT_EQ(b.GetCellText(other, 0, 0), "53");
    b.DeleteColumns(0, 0, 1);
    EXPECT_EQ(b.GetCellInput(0, 0, 0), "=SUM(#REF!)");
    EXPECT_EQ(b.GetCellText(other, 0, 0), "#REF!");
    b.Undo();
    EXPECT_EQ(b.GetCellText(other, 0, 0), "53");
    b.SetCellNumber(0, 0, 2, 1);
    EXPECT_EQ(b.GetCellText(other, 0, 0), "51");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "7");
}

// Edits, moved rows and columns and the history, computed step by step,
// leave every cell showing what a book typed afresh with the same texts
// shows: texts built from pieces of formulas, readable or not, on two sheets.
TEST(FormulaEngine, IncrementalValuesMatchABookTypedAfresh) {
    const char* const pieces[] = {"A1", "B2", "$", "A", "1", ":", "(", ")", ",", "+", "-", "*", "/", "^", "&",
                                  "=", "<", "%", "\"", "'", "!", "Q!", "SUM", "IF", " ", "#REF!", "A:A", "1:1", "2"};
    std::mt19937 rng(7);
    const auto formula = [&](int pieceCount) {
        std::string f = "=";
        for (int k = rng() % pieceCount; k >= 0; --k) f += pieces[rng() % std::size(pieces)];
        return f;
    };
    for (int round = 0; round < 60; ++round) {
        Workbook b;
        b.AddSheet("Q");
        b.BeginUpdate();
        for (int c = 0; c < 30; ++c) {
            b.SetCellText(int(rng() % 2), int32_t(rng() % 4), int32_t(rng() % 4), formula(16));
            if (rng() % 3 == 0) b.SetCellNumber(0, int32_t(rng() % 4), int32_t(rng() % 4), rng() % 10);
        }
        b.EndUpdate();
        b.InsertRows(0, int32_t(rng() % 3), 1);
        b.DeleteColumns(int(rng() % 2), int32_t(rng() % 3), 1);
        b.SetCellNumber(0, 0, 0, 3);
        b.Undo();
        b.DeleteRows(0, 0, 2);
        b.Undo();
        b.Redo();
        for (int e = 0; e < 20; ++e) {
            if (rng() % 2)
                b.SetCellNumber(int(rng() % 2), int32_t(rng() % 4), int32_t(rng() % 4), rng() % 10);
            else
                b.SetCellText(int(rng() % 2), int32_t(rng() % 4), int32_t(rng() % 4), formula(10));
            if (rng() % 5 == 0) b.Undo();
        }
        Workbook fresh;
        fresh.AddSheet("Q");
        fresh.BeginUpdate();
        for (int s = 0; s < 2; ++s)
            for (int32_t r = 0, rEnd = b.LastRow(s), cEnd = b.LastColumn(s); r <= rEnd; ++r)
                for (int32_t c = 0; c <= cEnd; ++c) fresh.SetCellText(s, c, r, b.GetCellInput(s, c, r));
        fresh.EndUpdate();
        for (int s = 0; s < 2; ++s)
            for (int32_t r = 0, rEnd = b.LastRow(s), cEnd = b.LastColumn(s); r <= rEnd; ++r)
                for (int32_t c = 0; c <= cEnd; ++c)
                    ASSERT_EQ(b.GetCellText(s, c, r), fresh.GetCellText(s, c, r))
                        << "round " << round << ", sheet " << s << " " << CellName(c, r) << " " << b.GetCellInput(s, c, r);
    }
}

// Formulas replaced, cleared and typed again across a long column, cell by
// cell in no order, are each found at their cell afterwards: only the last
// formula of a cell computes, and an edit of what it reads reaches it.
TEST(FormulaEngine, FormulasAreFoundAtTheirCellsThroughManyEdits) {
    constexpr int32_t kRows = 3000;
    std::mt19937 rng(11);
    Workbook b;
    b.BeginUpdate();
    for (int32_t r = 0; r < kRows; ++r) {
        const std::string n = std::to_string(r + 1);
        b.SetCellNumber(0, 0, r, r % 97);
        b.SetCellText(0, 1, r, "=A" + n + "*2");
        b.SetCellText(0, 2, r, "=B" + n + "+1");
    }
    b.EndUpdate();
    for (int e = 0; e < 4000; ++e) {
        const int32_t r = int32_t(rng() % kRows);
        const std::string n = std::to_string(r + 1);
        switch (rng() % 5) {
        case 0: b.SetCellText(0, 1, r, "=A" + n + "*3"); break;
        case 1: b.SetCellText(0, 1, r, ""); break;
        case 2: b.SetCellNumber(0, 1, r, 5); break;
        case 3: b.SetCellText(0, 2, r, "=A" + n + "-B" + n); break;
        default: b.SetCellNumber(0, 0, r, double(rng() % 50)); break;
        }
    }
    for (int32_t r = 0; r < kRows; r += 7) b.SetCellNumber(0, 0, r, 1000 + r);
    Workbook fresh;
    fresh.BeginUpdate();
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < 3; ++c) fresh.SetCellText(0, c, r, b.GetCellInput(0, c, r));
    fresh.EndUpdate();
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 1; c < 3; ++c)
            ASSERT_EQ(b.GetCellText(0, c, r), fresh.GetCellText(0, c, r)) << CellName(c, r) << " " << b.GetCellInput(0, c, r);
}

} // namespace formula_engine
