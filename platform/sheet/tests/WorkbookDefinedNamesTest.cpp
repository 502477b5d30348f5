// Defined names: valid names, formulas reading them, names following rows,
// columns and sheets, and names kept through the files (.xlsx, .ods and the
// program's own .dlw, which is an .xlsx).
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace {

std::string NamesText(const char* utf8) { return platform::Utf8ToCp1252(utf8); }

std::string NamesDataFile(const std::string& name) {
    return std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/" + name;
}

// The budget of the file LibreOffice made (calc-names.*), built by hand.
void NamesBudget(Workbook& b) {
    b.RenameSheet(0, "Costs");
    b.AddSheet("Other");
    const char* items[] = {"Item", "Whangārei", "Ōtaki", "Rates", "Roads"};
    const double amounts[] = {0, 120, 80, 45.5, 300};
    for (int r = 0; r < 5; ++r) {
        b.SetCellText(0, 0, r, NamesText(items[r]));
        if (r > 0) b.SetCellNumber(0, 1, r, amounts[r]);
    }
    b.SetCellNumber(0, 3, 0, 10);
    b.SetCellNumber(1, 0, 0, 3);
    ASSERT_TRUE(b.DefineName("Budget", -1, "Costs!$B$2:$B$5"));
    ASSERT_TRUE(b.DefineName("GST", -1, "0.15"));
    ASSERT_TRUE(b.DefineName("Rate", -1, "Other!$A$1"));
    ASSERT_TRUE(b.DefineName(NamesText("Tāwhiti"), -1, "Costs!$B$3"));
    ASSERT_TRUE(b.DefineName("Rate", 0, "Costs!$D$1"));
}

// The formulas of that book and what LibreOffice computes for them.
struct NamesFormula {
    int Sheet;
    int32_t Col, Row;
    const char* Input;
    const char* Shown;
};
const NamesFormula kNamesFormulas[] = {
    {0, 2, 0, "=SUM(Budget)", "545.5"},
    {0, 2, 1, "=Rate*2", "20"},  // the sheet's own Rate hides the book's
    {0, 2, 2, "=SUM(Budget)*GST", "81.825"},
    {0, 2, 3, "=Tāwhiti+1", "81"},
    {1, 1, 0, "=Rate*2", "6"},  // the book's Rate
    {1, 1, 1, "=SUM(Budget)", "545.5"},
};

void NamesExpectBudget(const Workbook& b, const std::string& from) {
    for (const auto& f : kNamesFormulas) {
        EXPECT_EQ(b.GetCellInput(f.Sheet, f.Col, f.Row), NamesText(f.Input)) << from << " " << f.Input;
        EXPECT_EQ(b.GetCellText(f.Sheet, f.Col, f.Row), f.Shown) << from << " " << f.Input << " on " << f.Sheet;
    }
    std::vector<std::string> listed;
    for (const auto& n : b.Names())
        if (!n.Hidden) listed.push_back(n.Name + "|" + std::to_string(n.Sheet) + "|" + n.Formula);
    std::sort(listed.begin(), listed.end());
    const std::vector<std::string> want = {"Budget|-1|Costs!$B$2:$B$5", "GST|-1|0.15", "Rate|-1|Other!$A$1",
                                           "Rate|0|Costs!$D$1", NamesText("Tāwhiti|-1|Costs!$B$3")};
    EXPECT_EQ(listed, want) << from;
}

} // namespace

TEST(WorkbookDefinedNames, ValidNamesAsASpreadsheetAllows) {
    const std::pair<const char*, bool> cases[] = {
        {"Budget", true},      {"_total", true},     {"Tax.Rate", true},    {"Tāwhiti", true},
        {"Ōtaki_2026", true},  {"Ōtaki", true},     {"Budget2", true},     {"XFE1", true},
        {"A1", false},         {"xfd1048576", false}, {"AB12", false},     {"R1C1", false},
        {"r", false},          {"C", false},         {"RC", false},         {"R2C", false},
        {"true", false},       {"FALSE", false},     {"1st", false},        {"", false},
        {"Big Budget", false}, {"Cost$", false},     {"\xCC\x84" "a", false}, {"A1048577", true},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(ValidDefinedName(NamesText(name)), valid) << name;
    EXPECT_TRUE(ValidDefinedName(std::string(255, 'n')));
    EXPECT_FALSE(ValidDefinedName(std::string(256, 'n')));
}

TEST(WorkbookDefinedNames, FormulasReadNamesAsWhatTheyStandFor) {
    Workbook b;
    NamesBudget(b);
    for (const auto& f : kNamesFormulas) b.SetCellText(f.Sheet, f.Col, f.Row, NamesText(f.Input));
    NamesExpectBudget(b, "typed");

    // A cell inside the range: the sums follow.
    b.SetCellNumber(0, 1, 4, 400);
    EXPECT_EQ(b.GetCellText(0, 2, 0), "645.5");
    EXPECT_EQ(b.GetCellText(1, 1, 1), "645.5");
    // Names in any case, a macron typed as its own mark; undefined ones.
    b.SetCellText(0, 5, 0, "=sum(BUDGET)");
    EXPECT_EQ(b.GetCellText(0, 5, 0), "645.5");
    b.SetCellText(0, 5, 1, NamesText("=Ta\xCC\x84whiti"));
    EXPECT_EQ(b.GetCellText(0, 5, 1), "80");
    b.SetCellText(0, 5, 2, "=SUM(Budjet)");
    EXPECT_EQ(b.GetCellText(0, 5, 2), "#NAME?");
    EXPECT_EQ(b.GetCellInput(0, 5, 2), "=SUM(Budjet)");

    // A sheet's name from another sheet, through that sheet's name.
    const std::pair<const char*, const char*> qualified[] = {
        {"=Costs!Rate", "10"}, {"='Costs'!Rate+1", "11"}, {"=SUM(Other!Budget)", "645.5"},
        {"=Other!Rate", "3"},  {"=Nowhere!Rate", "#NAME?"}, {"=Costs!Nothing", "#NAME?"},
    };
    for (const auto& [input, shown] : qualified) {
        b.SetCellText(1, 6, 0, input);
        EXPECT_EQ(b.GetCellText(1, 6, 0), shown) << input;
        EXPECT_EQ(b.GetCellInput(1, 6, 0), input);
    }

    // Defined afterwards, redefined, removed: the formulas follow.
    ASSERT_TRUE(b.DefineName("Budjet", -1, "Costs!$B$2:$B$3"));
    EXPECT_EQ(b.GetCellText(0, 5, 2), "200");
    ASSERT_TRUE(b.DefineName("budjet", -1, "Costs!$B$2"));
    EXPECT_EQ(b.GetCellText(0, 5, 2), "120");
    EXPECT_TRUE(b.Undo());
    EXPECT_EQ(b.GetCellText(0, 5, 2), "200");
    ASSERT_TRUE(b.DeleteName("BUDJET", -1));
    EXPECT_EQ(b.GetCellText(0, 5, 2), "#NAME?");

    // A name standing for a name; names reading themselves or each other
    // are a loop, as cells are; a chain of names far longer than books use;
    // names each twice the one before, read whole while few and refused as
    // too much work (not computed for ever) when they double past the limit.
    ASSERT_TRUE(b.DefineName("Total", -1, "SUM(Budget)"));
    ASSERT_TRUE(b.DefineName("Loop", -1, "Loop+1"));
    ASSERT_TRUE(b.DefineName("Ping", -1, "Pong*2"));
    ASSERT_TRUE(b.DefineName("Pong", 0, "Ping+1"));
    const auto link = [](int k) { return "Link_" + std::to_string(k); };
    ASSERT_TRUE(b.DefineName(link(0), -1, "1"));
    for (int k = 1; k <= 70; ++k) ASSERT_TRUE(b.DefineName(link(k), -1, link(k - 1) + "+1"));
    const auto twice = [](int k) { return "Twice_" + std::to_string(k); };
    ASSERT_TRUE(b.DefineName(twice(0), -1, "1"));
    for (int k = 1; k <= 12; ++k) ASSERT_TRUE(b.DefineName(twice(k), -1, twice(k - 1) + "+" + twice(k - 1)));
    const std::pair<const char*, const char*> chains[] = {
        {"=Total/2", "322.75"}, {"=Loop", "Err:522"},     {"=Ping", "Err:522"},       {"=IFERROR(Pong,7)", "7"},
        {"=Link_16", "17"},     {"=Link_63", "64"},       {"=Link_64", "#CALC!"},     {"=Link_70", "#CALC!"},
        {"=Twice_10", "1024"},  {"=Twice_11+1", "2049"}, {"=Twice_12", "#CALC!"},
    };
    for (const auto& [input, shown] : chains) {
        b.SetCellText(0, 5, 3, input);
        EXPECT_EQ(b.GetCellText(0, 5, 3), shown) << input;
    }

    std::string why;
    EXPECT_FALSE(b.DefineName("B2", -1, "Costs!$B$2", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(b.DefineName("Fine", -1, "SUM(", &why));
    EXPECT_FALSE(b.DefineName("Fine", 5, "1", &why));

    int sheet = -1;
    CellRange r;
    ASSERT_TRUE(b.NameRange(1, "budget", sheet, r));
    EXPECT_EQ(sheet, 0);
    EXPECT_EQ(r, (CellRange{1, 1, 1, 4}));
    ASSERT_TRUE(b.NameRange(0, "Rate", sheet, r));
    EXPECT_EQ(sheet, 0);
    EXPECT_EQ(r, (CellRange{3, 0, 3, 0}));
    ASSERT_TRUE(b.NameRange(1, "Rate", sheet, r));
    EXPECT_EQ(sheet, 1);
    EXPECT_EQ(r, (CellRange{0, 0, 0, 0}));
    EXPECT_FALSE(b.NameRange(0, "GST", sheet, r));
    EXPECT_FALSE(b.NameRange(0, "Nothing", sheet, r));
}

TEST(WorkbookDefinedNames, NamesFollowRowsColumnsAndSheets) {
    struct Case {
        const char* what;
        bool rows, insert;
        int sheet;
        int32_t first, count;
        const char* budget;  // Budget's formula afterwards
        const char* sum;     // =SUM(Budget)
    };
    // Budget is Costs!$B$2:$B$5 (120, 80, 45.5, 300).
    const Case cases[] = {
        {"rows above", true, true, 0, 0, 2, "Costs!$B$4:$B$7", "545.5"},
        {"rows inside", true, true, 0, 2, 3, "Costs!$B$2:$B$8", "545.5"},
        {"rows below", true, true, 0, 5, 1, "Costs!$B$2:$B$5", "545.5"},
        {"first row deleted", true, false, 0, 1, 1, "Costs!$B$2:$B$4", "425.5"},
        {"last row deleted", true, false, 0, 4, 1, "Costs!$B$2:$B$4", "245.5"},
        {"all rows deleted", true, false, 0, 0, 6, "#REF!", "#REF!"},
        {"columns before", false, true, 0, 0, 1, "Costs!$C$2:$C$5", "545.5"},
        {"column deleted", false, false, 0, 1, 1, "#REF!", "#REF!"},
        {"rows of the other sheet", true, true, 1, 0, 3, "Costs!$B$2:$B$5", "545.5"},
    };
    for (const auto& c : cases) {
        Workbook b;
        NamesBudget(b);
        b.SetCellText(1, 3, 0, "=SUM(Budget)");
        b.ClearHistory();
        if (c.rows && c.insert) ASSERT_TRUE(b.InsertRows(c.sheet, c.first, c.count));
        if (c.rows && !c.insert) b.DeleteRows(c.sheet, c.first, c.count);
        if (!c.rows && c.insert) ASSERT_TRUE(b.InsertColumns(c.sheet, c.first, c.count));
        if (!c.rows && !c.insert) b.DeleteColumns(c.sheet, c.first, c.count);
        std::string budget;
        for (const auto& n : b.Names())
            if (n.Name == "Budget") budget = n.Formula;
        EXPECT_EQ(budget, c.budget) << c.what;
        EXPECT_EQ(b.GetCellText(1, 3, c.rows && c.sheet == 1 ? 3 : 0), c.sum) << c.what;
        // Undone, the name stands for its cells again.
        ASSERT_TRUE(b.Undo()) << c.what;
        for (const auto& n : b.Names())
            if (n.Name == "Budget") EXPECT_EQ(n.Formula, "Costs!$B$2:$B$5") << c.what;
        EXPECT_EQ(b.GetCellText(1, 3, 0), "545.5") << c.what;
    }

    // Cells cut and pasted: a name naming all its cells inside follows them,
    // one naming cells partly inside stays.
    {
        Workbook b;
        NamesBudget(b);
        b.SetCellText(1, 3, 0, "=SUM(Budget)");
        b.ClearHistory();
        b.CopyCells(0, {1, 1, 3, 4}, true);
        ASSERT_TRUE(b.PasteCells(0, {5, 1, 5, 1}));
        std::vector<std::string> formulas;
        for (const auto& n : b.Names()) formulas.push_back(n.Formula);
        EXPECT_EQ(formulas[0], "Costs!$F$2:$F$5");
        EXPECT_EQ(formulas[3], "Costs!$F$3");
        EXPECT_EQ(formulas[4], "Costs!$D$1");
        EXPECT_EQ(b.GetCellText(1, 3, 0), "545.5");
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(b.Names()[0].Formula, "Costs!$B$2:$B$5");
        EXPECT_EQ(b.GetCellText(1, 3, 0), "545.5");
    }

    // A sheet renamed: the names follow, and formulas reading its own names
    // by its name; deleted: its own names go, the book's naming it show #REF!.
    Workbook b;
    NamesBudget(b);
    b.SetCellText(1, 3, 0, "=SUM(Budget)");
    b.SetCellText(1, 1, 0, "=Rate*2");
    b.SetCellText(1, 4, 0, "=Costs!Rate+Costs!D1");
    ASSERT_TRUE(b.RenameSheet(0, NamesText("Ōtaki Costs")));
    std::vector<std::string> formulas;
    for (const auto& n : b.Names()) formulas.push_back(n.Formula);
    EXPECT_EQ(formulas[0], NamesText("'Ōtaki Costs'!$B$2:$B$5"));
    EXPECT_EQ(formulas[4], NamesText("'Ōtaki Costs'!$D$1"));
    EXPECT_EQ(b.GetCellText(1, 3, 0), "545.5");
    EXPECT_EQ(b.GetCellInput(1, 4, 0), NamesText("='Ōtaki Costs'!Rate+'Ōtaki Costs'!D1"));
    EXPECT_EQ(b.GetCellText(1, 4, 0), "20");
    ASSERT_TRUE(b.DeleteSheet(0));
    EXPECT_EQ(b.GetCellInput(0, 4, 0), "=#REF!+#REF!");
    ASSERT_EQ(b.Names().size(), 4u);
    EXPECT_EQ(b.Names()[0].Formula, "#REF!");
    EXPECT_EQ(b.Names()[2].Sheet, -1);
    EXPECT_EQ(b.GetCellText(0, 3, 0), "#REF!");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "6");  // Rate: the book's
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.Names().size(), 5u);
    EXPECT_EQ(b.Names()[4].Sheet, 0);
    EXPECT_EQ(b.GetCellText(1, 3, 0), "545.5");
}

TEST(WorkbookDefinedNames, FilesCalcWroteAreReadWithTheirNames) {
    for (const char* file : {"calc-names.xlsx", "calc-names.ods"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, NamesDataFile(file), error)) << error;
        NamesExpectBudget(b, file);
        // The names work on after the import: edits reach them.
        b.SetCellNumber(0, 1, 1, 20);
        EXPECT_EQ(b.GetCellText(0, 2, 0), "445.5") << file;
    }
}

TEST(WorkbookDefinedNames, NamesAreKeptThroughTheBooksOwnFiles) {
    testsupport::TempDir dir;
    Workbook b;
    NamesBudget(b);
    for (const auto& f : kNamesFormulas) b.SetCellText(f.Sheet, f.Col, f.Row, NamesText(f.Input));
    ASSERT_TRUE(b.DefineName("_xlnm.Print_Area", 0, "Costs!$A$1:$C$5"));
    for (const char* name : {"budget.dlw", "budget.xlsx"}) {
        std::string error;
        ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + name, error)) << error;
        // For LibreOffice's judgement (scripts/names-fixture.py --check).
        if (const char* keep = std::getenv("BRAKON_NAMES_SAVED"))
            std::filesystem::copy_file(dir.Path() + name, std::string(keep) + "/" + name + ".xlsx",
                                       std::filesystem::copy_options::overwrite_existing);
        Workbook back;
        ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + name, error)) << error;
        NamesExpectBudget(back, name);
        bool printArea = false;
        for (const auto& n : back.Names())
            printArea = printArea || (n.Name == "_xlnm.Print_Area" && n.Hidden && n.Sheet == 0 &&
                                      n.Formula == "Costs!$A$1:$C$5");
        EXPECT_TRUE(printArea) << name;
    }
}

namespace {

// The book of relative names LibreOffice made (calc-relative-names.*), its
// names as .xlsx keeps them (relative parts seen from A1).
void RelativeLedger(Workbook& b) {
    b.RenameSheet(0, "Ledger");
    b.AddSheet(NamesText("Ōtaki"));
    for (int r = 0; r < 6; ++r) b.SetCellNumber(0, 0, r, 10 * (r + 1));
    b.SetCellNumber(1, 0, 0, 7);
    ASSERT_TRUE(b.DefineName("Right", -1, "Ledger!B1"));
    ASSERT_TRUE(b.DefineName("RunTotal", -1, "SUM(Ledger!$A$1:$A1)"));
    ASSERT_TRUE(b.DefineName("Above", -1, "Ledger!$A1048576"));  // one row up
    ASSERT_TRUE(b.DefineName("Budget", -1, "Ledger!$A$1:$A$6"));
    ASSERT_TRUE(b.DefineName("Rate", -1, "Ledger!$A$2"));
    ASSERT_TRUE(b.DefineName("GST", -1, "0.15"));
    ASSERT_TRUE(b.DefineName("Secret", -1, "Ledger!$A$3"));
    ASSERT_TRUE(b.DefineName("Rate", 1, NamesText("'Ōtaki'!$A$1")));
}

// Its formulas and what LibreOffice computed for them (from the .ods; the
// .xlsx Calc wrote has no form of Above, relative to B2: "Ledger!#REF!",
// which Calc reads as no name).
struct RelativeFormula {
    int Sheet;
    int32_t Col, Row;
    const char* Input;
    const char* Shown;
    const char* ShownFromCalcsXlsx;  // when it differs
};
const RelativeFormula kRelativeFormulas[] = {
    {0, 2, 0, "=RunTotal", "10", nullptr},
    {0, 2, 1, "=RunTotal", "30", nullptr},
    {0, 2, 2, "=RunTotal", "60", nullptr},
    {0, 2, 3, "=RunTotal", "100", nullptr},
    {0, 2, 4, "=RunTotal", "150", nullptr},
    {0, 2, 5, "=RunTotal", "210", nullptr},
    {0, 1, 1, "=Right*2", "60", nullptr},
    {0, 3, 2, "=Above", "20", "#NAME?"},
    {0, 3, 5, "=Above+Secret", "80", "#NAME?"},
    {0, 4, 0, "=SUM(INDIRECT(\"Budget\"))", "210", nullptr},
    {0, 4, 1, "=INDIRECT(\"Rate\")", "20", nullptr},
    {0, 4, 2, "=INDIRECT(\"Nothing\")", "#REF!", nullptr},
    {0, 4, 3, "=INDIRECT(\"GST\")", "#REF!", nullptr},
    {0, 4, 4, "=INDIRECT(\"RunTotal\")", "#REF!", nullptr},
    {0, 4, 5, "=INDIRECT(\"'Ōtaki'!Rate\")", "7", nullptr},
    {0, 5, 0, "=INDIRECT(\"Ōtaki!Rate\")*3", "21", nullptr},
    {1, 1, 0, "=Rate*2", "14", nullptr},
    {1, 1, 1, "=INDIRECT(\"Rate\")", "7", nullptr},
    {1, 1, 2, "=Secret+1", "31", nullptr},
    {1, 1, 3, "=SUM(INDIRECT(\"Budget\"))", "210", nullptr},
    {1, 1, 4, "=INDIRECT(\"Right\")", "150", nullptr},  // Ledger!C5, one right of B5
};

void RelativeExpect(const Workbook& b, const std::string& from, bool calcsXlsx = false) {
    for (const auto& f : kRelativeFormulas) {
        EXPECT_EQ(b.GetCellInput(f.Sheet, f.Col, f.Row), NamesText(f.Input)) << from << " " << f.Input;
        const char* shown = calcsXlsx && f.ShownFromCalcsXlsx ? f.ShownFromCalcsXlsx : f.Shown;
        EXPECT_EQ(b.GetCellText(f.Sheet, f.Col, f.Row), shown) << from << " " << f.Input << " on " << f.Sheet;
    }
}

std::string NameFormula(const Workbook& b, const std::string& name, int sheet = -1) {
    for (const auto& n : b.Names())
        if (n.Name == name && n.Sheet == sheet) return n.Formula;
    return "(none)";
}

} // namespace

TEST(WorkbookDefinedNames, RelativePartsCountFromTheCellUsingTheName) {
    Workbook b;
    RelativeLedger(b);
    for (const auto& f : kRelativeFormulas) b.SetCellText(f.Sheet, f.Col, f.Row, NamesText(f.Input));
    RelativeExpect(b, "typed");

    // From each end of the sheet: the parts go round its edge.
    b.SetCellNumber(0, 0, 4, 50);
    b.SetCellNumber(0, 16383, 0, 5);
    b.SetCellNumber(0, 0, 1048575, 9);
    struct Case {
        int32_t Col, Row;
        const char* Input;
        const char* Shown;
    };
    const Case cases[] = {
        {0, 7, "=Right", "0"},              // A8: B8 is empty
        {16383, 4, "=Right", "50"},         // XFD5: round to A5
        {16382, 0, "=Right", "5"},          // XFC1: XFD1
        {7, 0, "=Above", "9"},              // H1: round to A1048576
        {7, 1, "=Above", "10"},             // H2: A1
        {7, 1048575, "=Above", "0"},        // H1048576: A1048575
        {8, 3, "=RunTotal", "100"},         // I4: A1:A4
        {8, 1048575, "=RunTotal-9", "210"}, // I1048576: the whole column
    };
    for (const auto& c : cases) {
        b.SetCellText(0, c.Col, c.Row, c.Input);
        EXPECT_EQ(b.GetCellText(0, c.Col, c.Row), c.Shown) << c.Input << " at " << CellName(c.Col, c.Row);
    }

    // A change to a cell reaches each formula reading it through the name.
    b.SetCellNumber(0, 0, 1, 25);
    EXPECT_EQ(b.GetCellText(0, 2, 1), "35");
    EXPECT_EQ(b.GetCellText(0, 2, 5), "215");
    EXPECT_EQ(b.GetCellText(0, 3, 2), "25");
    EXPECT_EQ(b.GetCellText(0, 8, 3), "105");
    b.SetCellNumber(0, 2, 1, 1);  // C2, which =Right*2 in B2 reads
    EXPECT_EQ(b.GetCellText(0, 1, 1), "2");

    // Copied, a formula keeps the name, which counts from the new cell.
    b.CopyCells(0, {1, 1, 1, 1});
    ASSERT_TRUE(b.PasteCells(0, {1, 3, 1, 3}));
    EXPECT_EQ(b.GetCellInput(0, 1, 3), "=Right*2");
    EXPECT_EQ(b.GetCellText(0, 1, 3), "210");  // C4 (105) doubled

    // A column of the same formula: each cell its own cells.
    for (int32_t r = 0; r < 6; ++r) b.SetCellText(0, 6, r, "=Above*1");
    EXPECT_EQ(b.GetCellText(0, 6, 0), "9");
    EXPECT_EQ(b.GetCellText(0, 6, 3), "30");
    EXPECT_EQ(b.GetCellText(0, 6, 5), "50");
}

TEST(WorkbookDefinedNames, RelativeNamesFollowRowsAsFixedOnes) {
    struct Case {
        const char* what;
        bool insert;
        int32_t first, count;
        const char* right;     // Right's formula afterwards
        const char* runTotal;  // RunTotal's
        const char* shown;     // =RunTotal in C6 (C7 after rows put in above it)
    };
    const Case cases[] = {
        {"rows above", true, 0, 1, "Ledger!B2", "SUM(Ledger!$A$2:$A2)", "210"},
        {"rows below", true, 10, 2, "Ledger!B1", "SUM(Ledger!$A$1:$A1)", "210"},
        {"a row inside deleted", false, 2, 1, "Ledger!B1", "SUM(Ledger!$A$1:$A1)", "180"},
        {"first row deleted", false, 0, 1, "#REF!", "SUM(#REF!)", "#REF!"},
    };
    for (const auto& c : cases) {
        Workbook b;
        RelativeLedger(b);
        b.SetCellText(0, 2, 5, "=RunTotal");
        b.ClearHistory();
        if (c.insert)
            ASSERT_TRUE(b.InsertRows(0, c.first, c.count));
        else
            b.DeleteRows(0, c.first, c.count);
        EXPECT_EQ(NameFormula(b, "Right"), c.right) << c.what;
        EXPECT_EQ(NameFormula(b, "RunTotal"), c.runTotal) << c.what;
        const int32_t row = c.insert && c.first <= 5 ? 5 + c.count : c.insert ? 5 : 4;
        EXPECT_EQ(b.GetCellText(0, 2, row), c.shown) << c.what;
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(NameFormula(b, "Right"), "Ledger!B1") << c.what;
        EXPECT_EQ(b.GetCellText(0, 2, 5), "210") << c.what;
    }
}

TEST(WorkbookDefinedNames, IndirectOfADefinedName) {
    Workbook b;
    RelativeLedger(b);
    b.AddSheet("Costs");
    b.SetCellNumber(2, 3, 0, 4);
    ASSERT_TRUE(b.DefineName("Rate", 2, "Costs!$D$1"));
    struct Case {
        int Sheet;
        const char* Input;
        const char* Shown;
    };
    const Case cases[] = {
        {0, "=SUM(INDIRECT(\"Budget\"))", "210"},            // the book's
        {0, "=SUM(INDIRECT(\"budget\"))", "210"},            // in any case
        {0, "=INDIRECT(\"Rate\")", "20"},                     // the book's Rate
        {1, "=INDIRECT(\"Rate\")", "7"},                      // the sheet's own
        {0, "=INDIRECT(\"Costs!Rate\")", "4"},                // another sheet's own
        {0, "=INDIRECT(\"'Ōtaki'!Rate\")", "7"},
        {0, "=INDIRECT(\"Ōtaki!Rate\")", "7"},
        {0, "=INDIRECT(\"O\xCC\x84taki!Rate\")", "7"},        // the macron as its own mark
        {2, "=INDIRECT(\"Ledger!Rate\")", "20"},              // a sheet without one: the book's
        {0, "=INDIRECT(\"Right\")", "0"},                     // from this cell (J1): K1
        {0, "=INDIRECT(\"Budget\",FALSE)+0", "10"},           // its cell in this row
        {0, "=INDIRECT(\"Nothing\")", "#REF!"},
        {0, "=INDIRECT(\"GST\")", "#REF!"},                   // a number, no cells
        {0, "=INDIRECT(\"RunTotal\")", "#REF!"},              // a formula, no cells
        {0, "=INDIRECT(\"Budget+1\")", "#REF!"},
        {0, "=INDIRECT(\" Budget\")", "#REF!"},
        {0, "=INDIRECT(\"Nowhere!Rate\")", "#REF!"},
        {0, "=INDIRECT(\"Costs!Nothing\")", "#REF!"},
        {0, "=INDIRECT(\"\")", "#REF!"},
    };
    for (const auto& c : cases) {
        b.SetCellText(c.Sheet, 9, 0, NamesText(c.Input));
        EXPECT_EQ(b.GetCellText(c.Sheet, 9, 0), c.Shown) << c.Input << " on " << c.Sheet;
        b.ClearCells(c.Sheet, {9, 0, 9, 0});
    }
    // The cells it reads change: it follows.
    b.SetCellText(0, 9, 1, "=SUM(INDIRECT(\"Budget\"))");
    b.SetCellNumber(0, 0, 0, 1000);
    EXPECT_EQ(b.GetCellText(0, 9, 1), "1200");
    // Redefined, the name is read anew.
    ASSERT_TRUE(b.DefineName("Budget", -1, "Ledger!$A$1:$A$2"));
    EXPECT_EQ(b.GetCellText(0, 9, 1), "1020");
}

TEST(WorkbookDefinedNames, RelativeAndHiddenNamesKeptThroughFiles) {
    testsupport::TempDir dir;
    for (const char* file : {"calc-relative-names.ods", "calc-relative-names.xlsx"}) {
        const bool xlsx = std::string(file).find(".xlsx") != std::string::npos;
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, NamesDataFile(file), error)) << error;
        RelativeExpect(b, file, xlsx);
        // The .ods's base cell (B2) turned into the form seen from A1.
        EXPECT_EQ(NameFormula(b, "Above"), xlsx ? "Ledger!#REF!" : "Ledger!$A1048576") << file;
        EXPECT_EQ(NameFormula(b, "Right"), "Ledger!B1") << file;
        std::vector<std::string> unlisted;
        for (const auto& n : b.Names())
            if (n.Hidden) unlisted.push_back(n.Name + "|" + std::to_string(n.Sheet) + "|" + (n.MarkedHidden ? "marked" : ""));
        std::sort(unlisted.begin(), unlisted.end());
        // The .ods has no mark for a name, nor a filter's range as a name.
        const std::vector<std::string> want = xlsx ? std::vector<std::string>{"Secret|-1|marked", "_xlnm.Print_Area|0|",
                                                                              "_xlnm._FilterDatabase|1|marked"}
                                                   : std::vector<std::string>{};
        EXPECT_EQ(unlisted, want) << file;

        // Saved as .xlsx and as the program's own, and read back.
        for (const char* saved : {"relative.xlsx", "relative.dlw"}) {
            const std::string path = dir.Path() + saved;
            ASSERT_TRUE(ExportWorkbookXlsx(b, path, error)) << error;
            if (const char* keep = std::getenv("BRAKON_NAMES_SAVED"))
                std::filesystem::copy_file(path, std::string(keep) + "/" + (xlsx ? "x-" : "o-") + saved + ".xlsx",
                                           std::filesystem::copy_options::overwrite_existing);
            Workbook back;
            ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
            RelativeExpect(back, std::string(file) + " as " + saved, xlsx);
            EXPECT_EQ(NameFormula(back, "Above"), NameFormula(b, "Above")) << saved;
            std::vector<std::string> again;
            for (const auto& n : back.Names())
                if (n.Hidden) again.push_back(n.Name + "|" + std::to_string(n.Sheet) + "|" + (n.MarkedHidden ? "marked" : ""));
            std::sort(again.begin(), again.end());
            EXPECT_EQ(again, want) << file << " as " << saved;
            EXPECT_EQ(NameFormula(back, "_xlnm.Print_Area", 0), xlsx ? "Ledger!$A$1:$C$6" : "(none)") << saved;
            EXPECT_EQ(NameFormula(back, "_xlnm._FilterDatabase", 1), xlsx ? NamesText("Ōtaki!$A$1:$A$2") : "(none)")
                << saved;
        }
    }
}

TEST(WorkbookDefinedNames, NamesKeptForTheFileAloneSurviveAnXlsx) {
    testsupport::TempDir dir;
    Workbook b;
    RelativeLedger(b);
    const std::pair<const char*, const char*> kept[] = {
        {"_xlnm.Print_Titles", "Ledger!$1:$1"},
        {"_xlnm.Print_Area", "Ledger!$A$1:$B$2,Ledger!$D$1:$E$2"},
    };
    for (const auto& [name, formula] : kept) ASSERT_TRUE(b.DefineName(name, 0, formula)) << name;
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "kept.xlsx", error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "kept.xlsx", error)) << error;
    for (const auto& [name, formula] : kept) EXPECT_EQ(NameFormula(back, name, 0), formula) << name;
    // Nor do formulas read them.
    back.SetCellText(0, 7, 0, "=_xlnm.Print_Area");
    EXPECT_EQ(back.GetCellText(0, 7, 0), "#NAME?");
}

// Names that point nowhere, loop or nest deep, in books Calc made
// (scripts/names-fixture.py --faults; the name Gone given a sheet the book
// lacks after Calc saved it). Calc's values, but for names reading each
// other: Calc shows Err:514 (its formula too large), these show the loop
// error cells reading each other show.
TEST(WorkbookDefinedNames, NamesPointingNowhereLoopingOrDeepInFiles) {
    const std::pair<const char*, const char*> shown[] = {
        {"=Gone", "#NAME?"},     {"=Gone+1", "#NAME?"},     {"=ISREF(Gone)", "FALSE"}, {"=ERROR.TYPE(Gone)", "5"},
        {"=Bad", "#REF!"},       {"=ERROR.TYPE(Bad)", "4"}, {"=Loop", "Err:522"},      {"=Ping", "Err:522"},
        {"=Pong", "Err:522"},    {"=Link_16", "17"},        {"=Twice_10", "1024"},     {"=Twice_10+Link_16", "1041"},
        // A name of two areas: Calc's values from its own .ods (from the
        // .xlsx's comma it sums the areas but counts them Err:504; Excel
        // reads that comma as the union, as the .ods's areas read).
        {"=SUM(Both)", "21"},    {"=AREAS(Both)", "2"},     {"=INDEX(Both,1,1,2)", "4"},
        {"=INDEX(Both,3,1,1)", "3"}, {"=COUNT(Both)", "6"},
    };
    for (const char* file : {"calc-name-faults.xlsx", "calc-name-faults.ods"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, NamesDataFile(file), error)) << error;
        b.CalculateNow();
        for (int r = 0; r < int(std::size(shown)); ++r) {
            EXPECT_EQ(b.GetCellInput(0, 3, r), shown[r].first) << file;
            EXPECT_EQ(b.GetCellText(0, 3, r), shown[r].second) << file << " " << shown[r].first;
        }
        // Typed, the missing sheet reads alike; the areas are defined as
        // saved, and as typed with a third.
        ASSERT_TRUE(b.DefineName("Gone", -1, "Nosuch!$A$1"));
        b.SetCellText(0, 4, 0, "=Gone");
        EXPECT_EQ(b.GetCellText(0, 4, 0), "#NAME?") << file;
        ASSERT_TRUE(b.DefineName("Three", -1, "Sheet1!$F$1:$F$3,Sheet1!$G$1:$G$3,Sheet1!$A$1"));
        b.SetCellText(0, 4, 1, "=SUM(Three)*10+AREAS(Three)");
        EXPECT_EQ(b.GetCellText(0, 4, 1), "263") << file;
        std::string why;
        EXPECT_FALSE(b.DefineName("Broken", -1, "Sheet1!$F$1,", &why));
        // Rows put in above: each area follows its cells.
        ASSERT_TRUE(b.InsertRows(0, 0, 2));
        EXPECT_EQ(b.GetCellText(0, 4, 3), "263") << file;
        EXPECT_EQ(b.GetCellText(0, 3, 2 + 14), "4") << file;
        EXPECT_EQ(NameFormula(b, "Three", -1), "Sheet1!$F$3:$F$5,Sheet1!$G$3:$G$5,Sheet1!$A$3") << file;
        b.RenameSheet(0, NamesText("Whangārei"));
        EXPECT_EQ(b.GetCellText(0, 4, 3), "263") << file;
        // And kept through the book's own file.
        testsupport::TempDir dir;
        ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "areas.xlsx", error)) << error;
        Workbook back;
        ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "areas.xlsx", error)) << error;
        back.CalculateNow();
        EXPECT_EQ(back.GetCellText(0, 4, 3), "263") << file;
        EXPECT_EQ(back.GetCellText(0, 3, 2 + 13), "2") << file;
    }
}

// Names an .xlsx written by hand or by Excel points at deleted cells
// ("Sheet1!#REF!", as Excel saves a name whose cells were deleted) or at a
// sheet the book does not have: each shows the error Calc shows for it
// (judged by scripts/calc-books.py --check on this book): "#NAME?", as
// Calc reads such a name as no reference; a name of "#REF!" alone is
// "#REF!". Saved and read again, they show the same.
TEST(WorkbookDefinedNames, NamesOfDeletedCellsOrMissingSheetsInExcelsFilesShowCalcsErrors) {
    testsupport::TempDir dir;
    const std::string script = R"PY(
import sys, zipfile
d = sys.argv[1]
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
rows = ('<row r="1"><c r="A1"><f>Bad</f><v>0</v></c><c r="B1"><f>Gone</f><v>0</v></c><c r="C1"><f>SUM(Bad)</f><v>0</v></c><c r="D1"><f>Gone+1</f><v>0</v></c>'
        '<c r="E1"><f>Quoted</f><v>0</v></c><c r="F1"><f>Local</f><v>0</v></c><c r="G1"><f>RefOnly</f><v>0</v></c><c r="H1"><f>ISREF(Bad)</f><v>0</v></c></row>')
parts = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook ' + main + '><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets><definedNames>'
   '<definedName name="Bad">Sheet1!#REF!</definedName><definedName name="Gone">Nosuch!$A$1</definedName>'
   '<definedName name="Quoted">\'No such\'!$A$1:$B$2</definedName><definedName name="Local" localSheetId="0">Sheet1!#REF!</definedName>'
   '<definedName name="RefOnly">#REF!</definedName></definedNames></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet ' + main + '><sheetData>' + rows + '</sheetData></worksheet>',
}
with zipfile.ZipFile(d + "/names.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for k, v in parts.items(): z.writestr(k, v)
)PY";
    {
        std::ofstream make(dir.Path() + "make.py");
        make << script;
    }
    const std::string command = "/usr/bin/python3 '" + dir.Path() + "make.py' '" + dir.Path() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Calc's values.
    const char* const shown[] = {"#NAME?", "#NAME?", "#NAME?", "#NAME?", "#NAME?", "#NAME?", "#REF!", "FALSE"};
    std::string error;
    Workbook b;
    ASSERT_TRUE(ImportWorkbookFile(b, dir.Path() + "names.xlsx", error)) << error;
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(b.GetCellText(0, c, 0), shown[c]) << b.GetCellInput(0, c, 0);
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "saved.xlsx", error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "saved.xlsx", error)) << error;
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(back.GetCellText(0, c, 0), shown[c]) << back.GetCellInput(0, c, 0);
}

// Names whose formula (or whose own letters) run to 128 bytes or more, as
// a name over three columns of a long sheet name does: the .xlsx writer
// refuses them, so they are written into the file by hand, the book's and
// a sheet's own, never left out.
TEST(WorkbookDefinedNames, LongNamesAndFormulasSurviveAnXlsx) {
    testsupport::TempDir dir;
    const std::string council = NamesText("Whangārei District Council");
    const std::string q = "'" + council + "'!";
    const std::string budget = q + "$B$2:$B$3," + q + "$D$2:$D$3," + q + "$F$2:$F$3," + q + "$J$2:$J$3";
    const std::string longName = "Rates_" + std::string(130, 'R');
    Workbook b;
    b.RenameSheet(0, council);
    for (int32_t c : {1, 3, 5})
        for (int32_t r : {1, 2}) b.SetCellNumber(0, c, r, 10 * c + r);
    ASSERT_GE(budget.size(), 128u);
    ASSERT_TRUE(b.DefineName("Budget", -1, budget));
    ASSERT_TRUE(b.DefineName("Budget", 0, budget + "," + q + "$H$2"));
    ASSERT_TRUE(b.DefineName(longName, -1, "0.15"));
    ASSERT_TRUE(b.DefineName("Short", -1, q + "$B$2"));
    b.SetCellText(0, 0, 0, "=SUM(Budget)");
    b.SetCellText(0, 0, 1, "=" + longName + "*100");
    b.SetCellText(0, 0, 2, "=Short");
    EXPECT_EQ(WorkbookXlsxLosses(b), "");
    std::string error, leftOut;
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "long.xlsx", error, &leftOut)) << error;
    EXPECT_EQ(leftOut, "");
    // For LibreOffice's judgement (scripts/names-fixture.py --check): Calc
    // reads the three names and computes 189, 15 and 11.
    if (const char* keep = std::getenv("BRAKON_NAMES_SAVED"))
        std::filesystem::copy_file(dir.Path() + "long.xlsx", std::string(keep) + "/long.xlsx",
                                   std::filesystem::copy_options::overwrite_existing);
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "long.xlsx", error)) << error;
    EXPECT_EQ(NameFormula(back, "Budget"), budget);
    EXPECT_EQ(NameFormula(back, "Budget", 0), budget + "," + q + "$H$2");
    EXPECT_EQ(NameFormula(back, longName), "0.15");
    EXPECT_EQ(NameFormula(back, "Short"), q + "$B$2");
    back.CalculateNow();
    EXPECT_EQ(back.GetCellText(0, 0, 0), "189");  // the sheet's own Budget: H2 is empty
    EXPECT_EQ(back.GetCellText(0, 0, 1), "15");
    EXPECT_EQ(back.GetCellText(0, 0, 2), "11");
}
