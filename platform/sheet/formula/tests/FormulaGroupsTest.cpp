// Formulas equal in relative form share one tree: a filled column is read
// once, and every book computes as it does with a tree per formula, through
// edits, inserted and deleted rows, paste, cut, Undo, Redo and renames.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/formula/FormulaStore.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::sheet;

namespace formula_groups {

const std::string kWhangarei = "Whang\x81\xC4\x81rei";           // ā composed
const std::string kOtakiDecomposed = "O\x81\xCC\x84taki";         // O and its macron
const std::string kOtaki = "\x81\xC5\x8Ctaki";                    // Ō composed

// Grouping off for as long as it lives.
struct NoGroups {
    NoGroups() { formula::Engine::SetGrouping(false); }
    ~NoGroups() { formula::Engine::SetGrouping(true); }
};

std::string N(int i) { return std::to_string(i); }

// A book of filled columns over 60 rows of numbers: a nested IF chain, a
// running total, a window of rows whose relative end crosses its "$" end
// (A$20:A1), a reference to the row above, one to another sheet named with
// a macron, a SUMIF and a SUMPRODUCT whose references move, and a text
// naming places in both forms of their macrons.
void Fill(Workbook& b) {
    b.BeginUpdate();
    b.AddSheet(kWhangarei);
    for (int r = 1; r <= 60; ++r) {
        const int32_t y = r - 1;
        b.SetCellNumber(0, 0, y, (r * 37) % 101);
        b.SetCellNumber(1, 0, y, r * 2);
        b.SetCellText(0, 1, y, "=IF(A" + N(r) + ">90,\"A\",IF(A" + N(r) + ">80,\"B\",IF(A" + N(r) + ">70,\"C\",\"D\")))");
        b.SetCellText(0, 2, y, "=SUM($A$1:A" + N(r) + ")");
        b.SetCellText(0, 3, y, "=SUM(A$20:A" + N(r) + ")");
        b.SetCellText(0, 4, y, r == 1 ? "=A1" : "=E" + N(r - 1) + "+A" + N(r));
        b.SetCellText(0, 5, y, "='" + kWhangarei + "'!A" + N(r) + "*$A$1");
        b.SetCellText(0, 6, y, "=SUMIF(A" + N(r) + ":A" + N(r + 2) + ",\">50\",C" + N(r) + ")");
        b.SetCellText(0, 7, y, "=SUMPRODUCT((A" + N(r) + ":A" + N(r + 2) + ">50)*C" + N(r) + ":C" + N(r + 2) + ")");
        b.SetCellText(0, 8, y, "=IF(A" + N(r) + ">50,\"" + kOtakiDecomposed + "\",\"" + kWhangarei + "\")&B" + N(r));
    }
    b.EndUpdate();
}

// Every cell of both sheets, its input and what it shows.
std::vector<std::string> Cells(const Workbook& b) {
    std::vector<std::string> out;
    for (int s = 0; s < b.SheetCount(); ++s) {
        out.push_back("sheet " + b.SheetName(s));
        for (int32_t r = 0, rEnd = b.LastRow(s), cEnd = b.LastColumn(s); r <= rEnd; ++r)
            for (int32_t c = 0; c <= cEnd; ++c)
                if (b.GetCellKind(s, c, r) != CellKind::Empty)
                    out.push_back(N(s) + ":" + N(c) + ":" + N(r) + " " + b.GetCellInput(s, c, r) + " -> " +
                                  b.GetCellText(s, c, r));
    }
    return out;
}

// The same steps on a book whose formulas share trees and on one whose
// formulas each have their own: the same inputs and the same values, with
// checks of a few values worked by hand.
TEST(FormulaGroups, EveryStepComputesAsWithATreePerFormula) {
    struct Step {
        const char* Name;
        std::function<void(Workbook&)> Do;
        // Shown at (sheet 0, col, row) after the step.
        std::vector<std::tuple<int32_t, int32_t, std::string>> Shown;
    };
    const std::vector<Step> steps = {
        {"filled", [](Workbook&) {},
         {{1, 0, "D"}, {1, 4, "B"}, {1, 7, "A"}, {2, 0, "37"}, {2, 2, "121"}, {3, 0, "1003"}, {3, 19, "33"},
          {3, 25, "301"}, {5, 0, "74"}, {5, 59, "4440"}, {8, 0, kWhangarei + "D"}, {8, 4, kOtakiDecomposed + "B"}}},
        {"an edit in the middle of the running total",
         [](Workbook& b) { b.EnterCellText(0, 2, 30, "=SUM($A$1:A31)*2"); },
         {{2, 30, "3172"}, {2, 31, "1659"}}},
        {"a number edited under the groups", [](Workbook& b) { b.EnterCellText(0, 0, 4, "1000"); },
         {{1, 4, "A"}, {2, 4, "1168"}, {2, 31, "2575"}}},
        {"rows inserted through the groups", [](Workbook& b) { ASSERT_TRUE(b.InsertRows(0, 10, 3)); },
         {{2, 13, "1439"}}},
        {"the gap filled as its neighbours", [](Workbook& b) {
             for (int32_t y = 10; y < 13; ++y) {
                 b.EnterCellText(0, 0, y, N(y));
                 b.EnterCellText(0, 2, y, "=SUM($A$1:A" + N(y + 1) + ")");
             }
         }, {{2, 12, "1469"}, {2, 13, "1472"}}},
        {"rows deleted through the groups", [](Workbook& b) { b.DeleteRows(0, 5, 7); }, {}},
        {"a paste into the middle", [](Workbook& b) {
             b.CopyCells(0, CellRange{4, 2, 4, 2});
             ASSERT_TRUE(b.PasteCells(0, CellRange{2, 20, 2, 22}));
         }, {}},
        {"a cut out of the middle", [](Workbook& b) {
             b.CopyCells(0, CellRange{1, 30, 3, 32}, true);
             ASSERT_TRUE(b.PasteCells(0, CellRange{10, 30, 10, 30}));
         }, {}},
        {"undone", [](Workbook& b) { ASSERT_TRUE(b.Undo()); }, {}},
        {"undone again", [](Workbook& b) { ASSERT_TRUE(b.Undo()); }, {}},
        {"redone", [](Workbook& b) { ASSERT_TRUE(b.Redo()); }, {}},
        {"the other sheet renamed", [](Workbook& b) { ASSERT_TRUE(b.RenameSheet(1, kOtaki)); }, {}},
        {"a number on the renamed sheet", [](Workbook& b) { b.EnterCellText(1, 0, 0, "5"); }, {{5, 0, "185"}}},
        {"columns inserted and deleted", [](Workbook& b) {
             ASSERT_TRUE(b.InsertColumns(0, 1, 2));
             b.DeleteColumns(0, 0, 1);
         }, {}},
        {"saved as .xlsx and opened again", [](Workbook& b) {
             testsupport::TempDir dir;
             ASSERT_FALSE(dir.Path().empty());
             const std::string file = dir / "groups.xlsx";
             std::string error;
             ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
             ASSERT_TRUE(ImportWorkbookFile(b, file, error)) << error;
         }, {}},
        {"an edit after opening", [](Workbook& b) { b.EnterCellText(0, 0, 0, "60"); }, {}},
    };
    Workbook grouped, single;
    Fill(grouped);
    {
        NoGroups off;
        Fill(single);
    }
    for (const Step& s : steps) {
        s.Do(grouped);
        {
            NoGroups off;
            s.Do(single);
        }
        const auto a = Cells(grouped), b = Cells(single);
        EXPECT_EQ(a, b) << s.Name;
        for (const auto& [col, row, shown] : s.Shown)
            EXPECT_EQ(grouped.GetCellText(0, col, row), shown) << s.Name << " at " << col << "," << row;
    }
}

// Every relative form of one hash (its bits all cut) for as long as it
// lives.
struct OneHash {
    OneHash() { formula::FormulaStore::SetKeyHashMask(0); }
    ~OneHash() { formula::FormulaStore::SetKeyHashMask(~uint64_t(0)); }
};

// Forms whose hashes are equal: a group found by its hash lends its tree
// only to a formula of its own form, through edits and inserted rows.
TEST(FormulaGroups, FormsOfOneHashShareNoTree) {
    const auto steps = [](Workbook& b) {
        Fill(b);
        std::vector<std::string> seen = Cells(b);
        b.EnterCellText(0, 0, 4, "1000");
        b.EnterCellText(0, 2, 30, "=SUM($A$1:A31)*2");
        EXPECT_TRUE(b.InsertRows(0, 10, 3));
        b.EnterCellText(0, 2, 11, "=SUM($A$1:A12)");
        const std::vector<std::string> after = Cells(b);
        seen.insert(seen.end(), after.begin(), after.end());
        return seen;
    };
    Workbook colliding, single;
    std::vector<std::string> a, b;
    {
        OneHash one;
        a = steps(colliding);
    }
    {
        NoGroups off;
        b = steps(single);
    }
    EXPECT_EQ(a, b);
}

// The engine holds one tree for each filled column of formulas equal in
// relative form; an edit takes its cell out, and typing the column's own
// form back puts it in again.
TEST(FormulaGroups, AFilledColumnIsOneTree) {
    std::vector<std::shared_ptr<SheetData>> sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    s.Name = kOtaki;
    const auto put = [&](int32_t col, int32_t row, const std::string& text) {
        CellData d;
        d.Kind = CellKind::Formula;
        d.SetInput(text);
        s.Put(col, row, d);
    };
    for (int r = 1; r <= 500; ++r) {
        CellData d;
        d.Kind = CellKind::Number;
        d.SetValue(r);
        s.Put(0, r - 1, d);
        put(1, r - 1, "=IF(A" + N(r) + ">90,\"A\",IF(A" + N(r) + ">80,\"B\",\"C\"))");
        put(2, r - 1, "=SUM($A$1:a" + N(r) + ")");  // any case, one form
        put(3, r - 1, "='" + kOtakiDecomposed + "'!A" + N(r) + "+1");
    }
    formula::Engine engine(sheets);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.Groups(), 3u);
    EXPECT_EQ(s.Find(2, 499)->Value(), 125250);
    EXPECT_EQ(s.Find(3, 499)->Value(), 501);
    EXPECT_EQ(s.Find(1, 85)->ResultText(), "B");
    put(2, 200, "=SUM($A$1:A201)+1");
    engine.CellChanged(0, 2, 200);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.Groups(), 4u);
    EXPECT_EQ(s.Find(2, 200)->Value(), 20302);
    put(2, 200, "=SUM($A$1:A201)");
    engine.CellChanged(0, 2, 200);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.Groups(), 3u);
    EXPECT_EQ(s.Find(2, 200)->Value(), 20301);
    // The column's first formula, whose text the group was read from, taken
    // out and typed back: the group is found again through its neighbour's.
    put(2, 0, "=A1*0");
    engine.CellChanged(0, 2, 0);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.Groups(), 4u);
    EXPECT_EQ(s.Find(2, 0)->Value(), 0);
    put(2, 0, "=SUM($A$1:A1)");
    engine.CellChanged(0, 2, 0);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.Groups(), 3u);
    EXPECT_EQ(s.Find(2, 0)->Value(), 1);
    // A text changed before the engine is told of it lends its group to no
    // formula of another form.
    put(3, 0, "=A1*1000");
    put(3, 600, "='" + kOtakiDecomposed + "'!A601+1");
    engine.CellChanged(0, 3, 600);
    engine.CellChanged(0, 3, 0);
    engine.Calculate(nullptr);
    EXPECT_EQ(s.Find(3, 600)->Value(), 1);
    EXPECT_EQ(s.Find(3, 0)->Value(), 1000);
    EXPECT_EQ(s.Find(3, 499)->Value(), 501);
    // Told now, and the column's form typed back at its top: it joins the
    // column's group again.
    put(3, 0, "='" + kOtakiDecomposed + "'!A1+1");
    CellData seven;
    seven.Kind = CellKind::Number;
    seven.SetValue(7);
    s.Put(3, 600, seven);
    engine.CellChanged(0, 3, 0);
    engine.CellChanged(0, 3, 600);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.Groups(), 3u);
    EXPECT_EQ(s.Find(3, 0)->Value(), 2);
    // SUMIF's summed cells, made as large as its judged range, move with
    // it: one tree.
    for (int r = 1; r <= 10; ++r) put(4, r - 1, "=SUMIF(A" + N(r) + ":A" + N(r + 1) + ",\">0\",A" + N(r) + ")");
    engine.Invalidate();
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.Groups(), 4u);
    EXPECT_EQ(s.Find(4, 9)->Value(), 21);
    {
        NoGroups off;
        engine.Invalidate();
        engine.Calculate(nullptr);
        EXPECT_EQ(engine.Groups(), 1510u);
    }
}

// A .xlsx whose formulas are shared (one text, a range of cells) opens,
// then an edit inside the shared range and rows inserted through it compute
// as in the same book without groups.
TEST(FormulaGroups, SharedFormulasOfAFileThenEdited) {
    const std::string file = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/shared-formulas.xlsx";
    const auto steps = [](Workbook& b) {
        b.EnterCellText(0, 4, 6, "=SUM($1:2)+B1");
        b.EnterCellText(0, 1, 0, "1000");
        ASSERT_TRUE(b.InsertRows(0, 1, 1));
        ASSERT_TRUE(b.Undo());
        b.DeleteRows(0, 0, 1);
    };
    Workbook grouped, single;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(grouped, file, error)) << error;
    const auto loaded = Cells(grouped);
    EXPECT_EQ(grouped.GetCellText(0, 4, 0), "3");
    steps(grouped);
    {
        NoGroups off;
        ASSERT_TRUE(ImportWorkbookFile(single, file, error)) << error;
        EXPECT_EQ(Cells(single), loaded);
        steps(single);
    }
    EXPECT_EQ(Cells(grouped), Cells(single));
}

// The criteria, rank and SUMPRODUCT books: a place, a day, a reading and
// an amount a row under a header (columns A, C, D, E, and again with other
// values in I, K, L, M), the formula filled down column B and copied to J,
// where it reads the second block.
struct Shape {
    const char* Name;
    std::function<std::string(int k)> Formula;  // of row k (1-based)
    bool Shared;                                // one tree for both columns
};
constexpr int kFirst = 2, kLast = 81;
const std::string kWhangareiDecomposed = "Whanga\x81\xCC\x84rei";
const std::vector<std::string> kPlaces = {kWhangarei, kOtakiDecomposed, "Rotorua", kWhangareiDecomposed, kOtaki};

std::vector<Shape> Shapes() {
    const std::string last = N(kLast);
    return {
        {"SUMIF", [](int k) { return "=SUMIF(A:A,A" + N(k) + ",C:C)"; }, true},
        {"SUMIFS order", [](int k) { return "=SUMIFS(E:E,A:A,A" + N(k) + ",C:C,\">=\"&C" + N(k) + ")"; }, true},
        {"COUNTIFS", [](int k) { return "=COUNTIFS(C:C,\">=\"&C" + N(k) + "-9,C:C,\"<=\"&C" + N(k) + ")"; }, true},
        {"AVERAGEIFS", [](int k) { return "=AVERAGEIFS(E:E,A:A,A" + N(k) + ",C:C,\">=\"&C" + N(k) + ")"; }, true},
        {"MAXIFS", [](int k) { return "=MAXIFS(E:E,A:A,A" + N(k) + ")"; }, true},
        {"MINIFS", [](int k) { return "=MINIFS(E:E,A:A,A" + N(k) + ",D:D,\"<\"&D" + N(k) + ")"; }, true},
        {"COUNTIF", [](int k) { return "=COUNTIF(A:A,A" + N(k) + ")"; }, true},
        {"RANK", [last](int k) { return "=RANK(E" + N(k) + ",E$2:E$" + last + ")"; }, true},
        {"SUMPRODUCT", [last](int k) { return "=SUMPRODUCT((A$2:A$" + last + "=A" + N(k) + ")*E$2:E$" + last + ")"; }, true},
        // Tall ranges: the arrays are cut to the rows held.
        {"SUMPRODUCT tall", [](int k) {
             return "=SUMPRODUCT((A$2:A$3000=A" + N(k) + ")*(D$2:D$3000>D" + N(k) + "),E$2:E$3000)";
         }, true},
        {"first occurrence", [](int k) { return "=COUNTIF($A$1:A" + N(k) + ",A" + N(k) + ")"; }, true},
        // The cells summed as large as the range judged, moving with it.
        {"SUMIF summed cells widened", [](int k) {
             return "=SUMIF(D" + N(k) + ":D" + N(k + 2) + ",\">=\"&D" + N(k) + ",E" + N(k) + ")";
         }, true},
        // From the first row down, one cell summed: the cells summed grow
        // with the judged range.
        {"SUMIF running, one cell summed", [](int k) { return "=SUMIF($A$1:A" + N(k) + ",A" + N(k) + ",$K$1)"; }, true},
        {"range of ranges", [](int k) { return "=SUM(C" + N(k) + ":D" + N(k + 1) + ":E" + N(k + 2) + ")"; }, true},
        {"range to a reference made", [](int k) {
             return "=SUM(C" + N(k) + ":INDEX(E" + N(k) + ":E" + N(k + 2) + ",3))";
         }, true},
        // Cells summed that grow with the judged range, or a range whose
        // parts move unlike: each formula reads its own tree.
        {"SUMIF summed cells growing", [](int k) { return "=SUMIF($A$2:A" + N(k) + ",A" + N(k) + ",E" + N(k) + ")"; }, false},
        {"SUMIF sizes apart", [](int k) { return "=SUMIF($A$2:A" + N(k) + ",A" + N(k) + ",E2:E" + N(k) + ")"; }, false},
        {"range of ranges apart", [](int k) { return "=SUM(C$2:D" + N(k) + ":E" + N(k) + ")"; }, false},
        {"range to a reference made apart", [](int k) {
             return "=SUM(C$2:INDEX(E" + N(k) + ":E" + N(k + 2) + ",3))";
         }, false},
    };
}

// Calls put(col, row, text) for every cell of the book (numbers as texts).
void ShapeCells(const Shape& shape, const std::function<void(int32_t, int32_t, const std::string&)>& put) {
    const std::vector<std::string> header = {"Site", "Result", "Day", "Reading", "Amount"};
    for (int32_t c = 0; c < 5; ++c) put(c, 0, header[size_t(c)]), put(c + 8, 0, header[size_t(c)]);
    for (int k = kFirst; k <= kLast; ++k) {
        const int32_t y = k - 1;
        put(0, y, kPlaces[size_t(k * 7 % 5)]);
        put(2, y, N(k * 37 % 50));
        put(3, y, N(k * 13 % 17));
        put(4, y, N(k * 7907 % 1009) + ".25");
        put(8, y, kPlaces[size_t(k * 3 % 5)]);
        put(10, y, N(k * 11 % 40));
        put(11, y, N(k * 5 % 23));
        put(12, y, N(k * 61 % 97));
        const std::string f = shape.Formula(k);
        put(1, y, f);
        put(9, y, formula::FormulaCopiedBy(f.substr(1), 8, 0).insert(0, "="));
    }
}

// Each shape's book gives every cell the same value with grouping on and
// off: opened, a cell it reads edited (a number, a place written with its
// macron decomposed), a cell nothing reads edited, rows inserted and
// deleted through the column, each undone.
TEST(FormulaGroups, CriteriaRankAndSumProductBooksComputeAsWithATreePerFormula) {
    const std::vector<std::pair<const char*, std::function<void(Workbook&)>>> steps = {
        {"opened", [](Workbook&) {}},
        {"an amount read", [](Workbook& b) { b.EnterCellText(0, 4, 19, "1000.5"); }},
        {"an amount of the copy's block", [](Workbook& b) { b.EnterCellText(0, 12, 24, "7"); }},
        {"a day of the copy's block", [](Workbook& b) { b.EnterCellText(0, 10, 29, "99"); }},
        {"a place decomposed", [](Workbook& b) { b.EnterCellText(0, 0, 20, kOtakiDecomposed); }},
        {"a day", [](Workbook& b) { b.EnterCellText(0, 2, 14, "3"); }},
        {"a cell nothing reads", [](Workbook& b) { b.EnterCellText(0, 25, 29, "1"); }},
        {"rows inserted", [](Workbook& b) { ASSERT_TRUE(b.InsertRows(0, 10, 3)); }},
        {"an amount below them", [](Workbook& b) { b.EnterCellText(0, 4, 30, "-4"); }},
        {"rows deleted", [](Workbook& b) { b.DeleteRows(0, 5, 2); }},
        {"deletion undone", [](Workbook& b) { ASSERT_TRUE(b.Undo()); }},
        {"edit undone", [](Workbook& b) { ASSERT_TRUE(b.Undo()); }},
        {"insertion undone", [](Workbook& b) { ASSERT_TRUE(b.Undo()); }},
    };
    for (const Shape& shape : Shapes()) {
        Workbook grouped, single;
        const auto fill = [&](Workbook& b) {
            b.BeginUpdate();
            ShapeCells(shape, [&](int32_t c, int32_t r, const std::string& t) { b.SetCellText(0, c, r, t); });
            b.EndUpdate();
        };
        fill(grouped);
        {
            NoGroups off;
            fill(single);
        }
        for (const auto& [name, step] : steps) {
            step(grouped);
            {
                NoGroups off;
                step(single);
            }
            EXPECT_EQ(Cells(grouped), Cells(single)) << shape.Name << ": " << name;
        }
        // Something was computed: not every formula an error.
        EXPECT_EQ(grouped.GetCellText(0, 1, 1).find('#'), std::string::npos) << shape.Name;
    }
}

// The same books held by the engine: one tree for the column and its
// copy where each formula at another cell reads its references moved,
// a tree per formula where it does not.
TEST(FormulaGroups, CriteriaRankAndSumProductColumnsAreOneTree) {
    for (const Shape& shape : Shapes()) {
        const auto book = [&] {
            std::vector<std::shared_ptr<SheetData>> sheets{std::make_shared<SheetData>()};
            sheets[0]->Name = kOtaki;
            ShapeCells(shape, [&](int32_t c, int32_t r, const std::string& t) {
                CellData d;
                if (t[0] == '=') {
                    d.Kind = CellKind::Formula, d.SetInput(t);
                } else if (std::isdigit(static_cast<unsigned char>(t[0]))) {
                    d.Kind = CellKind::Number, d.SetValue(std::stod(t));
                } else {
                    d.Kind = CellKind::Text, d.SetInput(t);
                }
                sheets[0]->Put(c, r, d);
            });
            return sheets;
        };
        auto sheets = book();
        formula::Engine engine(sheets);
        engine.Calculate(nullptr);
        const size_t formulas = 2 * (kLast - kFirst + 1);
        EXPECT_EQ(engine.Groups(), shape.Shared ? 1u : formulas) << shape.Name;
        auto alone = book();
        {
            NoGroups off;
            formula::Engine single(alone);
            single.Calculate(nullptr);
            EXPECT_EQ(single.Groups(), formulas);
        }
        for (int32_t col : {1, 9})
            for (int32_t y = kFirst - 1; y < kLast; ++y) {
                const CellData *a = sheets[0]->Find(col, y), *b = alone[0]->Find(col, y);
                EXPECT_EQ(std::make_tuple(a->ResultText(), a->Value()), std::make_tuple(b->ResultText(), b->Value()))
                    << shape.Name << " at " << col << "," << y;
            }
    }
}

} // namespace formula_groups
