// Tables and their structured references, and data validations: read from
// a book written as Excel writes one and from the same book as LibreOffice
// Calc saves it, computed as Calc computes them (tests/data/excel-tables.tsv,
// made by scripts/calc-tables.py), following rows and columns put in and
// taken out, and saved as tables and validations that come back whole.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/formula/FormulaStructuredRefs.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace {

std::string TablesData(const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/" + name; }

struct Expected {
    std::string Sheet, Cell, Value;
};

std::vector<Expected> CalcValues() {
    std::vector<Expected> rows;
    std::ifstream in(TablesData("excel-tables.tsv"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Expected e;
        std::getline(s, e.Sheet, '\t');
        std::getline(s, e.Cell, '\t');
        std::getline(s, e.Value, '\t');
        rows.push_back(e);
    }
    return rows;
}

// Where Calc 7.4 parts from Excel's documented answer, Excel's: a table's
// bare name is its data (Calc counts the header too), and the one-item
// forms "T[#All]", "T[#Data]", "T[#Headers]", "T[#Totals]" are read (Calc
// shows #NAME? or reads them wrong).
const std::map<std::string, std::string> kExcelAnswers = {
    {"Assets!A9", "4"},  {"Assets!A11", "5"}, {"Assets!A12", "4"}, {"Assets!A14", "4"},
    {"Assets!A15", "Value"}, {"Rates!A7", "150"}, {"Rates!A9", "5"},
};

void CellOf(const std::string& ref, int32_t& col, int32_t& row) {
    size_t i = 0;
    col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + (ref[i++] - 'A' + 1);
    col -= 1;
    row = std::stoi(ref.substr(i)) - 1;
}

int SheetNamed(const Workbook& b, const std::string& name) {
    for (int i = 0; i < b.SheetCount(); ++i)
        if (b.SheetName(i) == name) return i;
    return -1;
}

// Every formula of the book against Calc's answer (or Excel's, where they
// part); `calcWrote`: the book as Calc saved it, whose formulas Calc could
// not read are written broken (left out here).
void ExpectCalcValues(Workbook& b, const std::string& file, bool calcWrote) {
    b.CalculateNow();
    const auto values = CalcValues();
    ASSERT_GT(values.size(), 20u);
    for (const Expected& e : values) {
        const std::string key = e.Sheet + "!" + e.Cell;
        const auto excel = kExcelAnswers.find(key);
        if (calcWrote && excel != kExcelAnswers.end() && key != "Assets!A9") continue;
        // "This row" outside the table: Calc writes the cell of that row into
        // its .ods (reading back as the empty cell's 0).
        if (calcWrote && file.size() > 4 && file.substr(file.size() - 4) == ".ods" && e.Value == "#VALUE!") continue;
        const int sheet = SheetNamed(b, e.Sheet);
        ASSERT_GE(sheet, 0) << file << " " << e.Sheet;
        int32_t col = 0, row = 0;
        CellOf(e.Cell, col, row);
        EXPECT_EQ(b.GetCellText(sheet, col, row), platform::Utf8ToCp1252(excel != kExcelAnswers.end() ? excel->second : e.Value))
            << file << " " << key << " " << b.GetCellInput(sheet, col, row);
    }
}

const SheetTable* TableOf(const Workbook& b, int sheet, const std::string& name) {
    for (const SheetTable& t : detail::Sheet(b, sheet).Tables.List)
        if (t.Name == name) return &t;
    return nullptr;
}

} // namespace

TEST(WorkbookTables, StructuredReferencesReadAsTheirParts) {
    using R = formula::StructuredRef;
    struct Case {
        const char* Text;
        bool Reads;
        const char* Table;
        uint8_t Areas;
        const char* First;
        const char* Last;
    } cases[] = {
        {"tblAssets", true, "tblAssets", 0, "", ""},
        {"tblAssets[]", true, "tblAssets", 0, "", ""},
        {"tblAssets[Value]", true, "tblAssets", 0, "Value", "Value"},
        {"T[#All]", true, "T", R::kAll, "", ""},
        {"T[#this row]", true, "T", R::kThisRow, "", ""},
        {"T[@Value]", true, "T", R::kThisRow, "Value", "Value"},
        {"T[@[Unit Cost]]", true, "T", R::kThisRow, "Unit Cost", "Unit Cost"},
        {"T[[#This Row],[Value]]", true, "T", R::kThisRow, "Value", "Value"},
        {"T[[#This Row], [Value]]", true, "T", R::kThisRow, "Value", "Value"},
        {"T[[#Headers],[#Data],[Suburb]:[Value]]", true, "T", R::kHeaders | R::kData, "Suburb", "Value"},
        {"T[[Suburb]:[Value]]", true, "T", 0, "Suburb", "Value"},
        {"T[Cost '[NZ$']]", true, "T", 0, "Cost [NZ$]", "Cost [NZ$]"},
        {"T[#Everything]", false, "", 0, "", ""},
        {"T[[A],[B]]", false, "", 0, "", ""},
        {"T[[A]", false, "", 0, "", ""},
        {"[Value]", false, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        R r;
        ASSERT_EQ(formula::ReadStructuredRef(c.Text, r), c.Reads) << c.Text;
        if (!c.Reads) continue;
        EXPECT_EQ(r.Table, c.Table) << c.Text;
        EXPECT_EQ(r.Areas, c.Areas) << c.Text;
        EXPECT_EQ(r.FirstColumn, c.First) << c.Text;
        EXPECT_EQ(r.LastColumn, c.Last) << c.Text;
    }
    // Written as .xlsx keeps them: "@" as "#This Row"; texts and other
    // brackets as they are.
    EXPECT_EQ(formula::StructuredRefsForXlsx("T[@Value]*2+T[@[Unit Cost]]+SUM(T[@])&\"[@x]\""),
              "T[[#This Row],[Value]]*2+T[[#This Row],[Unit Cost]]+SUM(T[#This Row])&\"[@x]\"");
}

// The issue's book as Excel writes it, and as Calc saves it again (.xlsx
// with tables, .ods with database ranges and resolved ranges).
TEST(WorkbookTables, TablesComputeAsCalcComputesThem) {
    for (const auto& [file, calcWrote] : std::vector<std::pair<std::string, bool>>{
             {"excel-tables.xlsx", false}, {"calc-tables.xlsx", true}, {"calc-tables.ods", true}}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, TablesData(file), error)) << file << ": " << error;
        const SheetTable* assets = TableOf(b, 0, "tblAssets");
        ASSERT_NE(assets, nullptr) << file;
        EXPECT_EQ(assets->Range, (CellRange{0, 0, 3, 4})) << file;
        EXPECT_EQ(assets->HeaderRows, 1) << file;
        ASSERT_EQ(assets->Columns.size(), 4u) << file;
        EXPECT_EQ(assets->Columns[1].Name, "Suburb") << file;
        ExpectCalcValues(b, file, calcWrote);
        // Calc keeps no totals row of a table in its .ods.
        const SheetTable* rates = TableOf(b, 1, "tblRates");
        ASSERT_NE(rates, nullptr) << file;
        EXPECT_EQ(rates->TotalsRows, file == "calc-tables.ods" ? 0 : 1) << file;
    }
}

// Rows and columns put in and taken out inside a table widen and narrow it,
// and what reads it follows; outside it, the table moves whole. Undone, it
// is as it was.
TEST(WorkbookTables, TablesFollowRowsAndColumnsPutInAndTakenOut) {
    struct Case {
        const char* What;
        bool Rows, Insert;
        int32_t First, Count;
        CellRange After;
        const char* Sum;   // =SUM(tblAssets[Value]) once C of the new row holds 100
        const char* Rows_; // =ROWS(tblAssets)
    } cases[] = {
        {"a row inside", true, true, 2, 1, {0, 0, 3, 5}, "4700", "5"},
        {"rows at the last data row", true, true, 4, 2, {0, 0, 3, 6}, "4700", "6"},
        {"a row under the table", true, true, 5, 1, {0, 0, 3, 4}, "4600", "4"},
        {"a row above the table", true, true, 0, 1, {0, 1, 3, 5}, "4600", "4"},
        {"a data row deleted", true, false, 2, 1, {0, 0, 3, 3}, "3400", "3"},
        {"every data row deleted", true, false, 1, 4, {0, 0, 3, 1}, "0", "1"},
        // The table gone, its name is no name (as Calc shows a range it
        // no longer has).
        {"the header row deleted", true, false, 0, 1, {}, "#NAME?", "#NAME?"},
        {"a column inside", false, true, 1, 1, {0, 0, 4, 4}, "4600", "4"},
        {"a column deleted", false, false, 1, 1, {0, 0, 2, 4}, "4600", "4"},
    };
    for (const Case& c : cases) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, TablesData("excel-tables.xlsx"), error)) << error;
        // The formulas below the table on a sheet of their own, so that
        // they stay where they are.
        const int other = b.AddSheet("Sums");
        b.SetCellText(other, 0, 0, "=SUM(tblAssets[Value])");
        b.SetCellText(other, 0, 1, "=ROWS(tblAssets)");
        if (c.Rows && c.Insert)
            ASSERT_TRUE(b.InsertRows(0, c.First, c.Count)) << c.What;
        else if (c.Rows)
            b.DeleteRows(0, c.First, c.Count);
        else if (c.Insert)
            ASSERT_TRUE(b.InsertColumns(0, c.First, c.Count)) << c.What;
        else
            b.DeleteColumns(0, c.First, c.Count);
        const SheetTable* t = TableOf(b, 0, "tblAssets");
        if (c.After == CellRange{}) {
            EXPECT_EQ(t, nullptr) << c.What;
        } else {
            ASSERT_NE(t, nullptr) << c.What;
            EXPECT_EQ(t->Range, c.After) << c.What;
            EXPECT_EQ(t->Columns.size(), size_t(c.After.Right - c.After.Left + 1)) << c.What;
            if (c.Rows && c.Insert) b.SetCellNumber(0, 2, c.First, 100);
            // A column put in is named in the header row.
            if (!c.Rows && c.Insert) EXPECT_EQ(b.GetCellText(0, c.First, 0), "Column1");
        }
        b.CalculateNow();
        EXPECT_EQ(b.GetCellText(other, 0, 0), c.Sum) << c.What;
        EXPECT_EQ(b.GetCellText(other, 0, 1), c.Rows_) << c.What;
        while (b.CanUndo()) b.Undo();
        b.CalculateNow();
        t = TableOf(b, 0, "tblAssets");
        ASSERT_NE(t, nullptr) << c.What;
        EXPECT_EQ(t->Range, (CellRange{0, 0, 3, 4})) << c.What;
        EXPECT_EQ(t->Columns.size(), 4u) << c.What;
        EXPECT_EQ(b.GetCellText(0, 0, 6), "4600") << c.What;
    }
}

// The data validations of both files, read as one model.
TEST(WorkbookTables, ValidationsReadFromBothFiles) {
    for (const char* file : {"excel-tables.xlsx", "calc-tables.xlsx", "calc-tables.ods"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, TablesData(file), error)) << file << ": " << error;
        const auto& list = detail::Sheet(b, 0).Validations.List;
        const DataValidation* suburbs = nullptr;
        const DataValidation* grades = nullptr;
        for (const DataValidation& v : list) {
            if (v.Type == "list" && v.Ranges.size() == 1 && v.Ranges[0] == CellRange{1, 1, 1, 4}) suburbs = &v;
            if (v.Type == "whole") grades = &v;
        }
        ASSERT_NE(suburbs, nullptr) << file;
        EXPECT_EQ(suburbs->Formula1, platform::Utf8ToCp1252("\"Ōtaki,Levin,Foxton\"")) << file;
        EXPECT_TRUE(suburbs->InCellDropDown) << file;
        ASSERT_NE(grades, nullptr) << file;
        EXPECT_EQ(grades->Formula1, "1") << file;
        EXPECT_EQ(grades->Formula2, "5") << file;
        EXPECT_EQ(grades->ErrorStyle, "warning") << file;
        EXPECT_EQ(grades->Error, "A grade from 1 to 5") << file;
        EXPECT_EQ(suburbs->Prompt, "Pick the suburb") << file;
        EXPECT_TRUE(suburbs->ShowPrompt) << file;
        // The other kinds, each with its operator and formulas.
        std::vector<std::string> kinds;
        for (int sheet = 0; sheet < 2; ++sheet)
            for (const DataValidation& v : detail::Sheet(b, sheet).Validations.List)
                kinds.push_back(v.Type + " " + (v.Operator.empty() ? "between" : v.Operator) + " " + v.Formula1 + " " + v.Formula2);
        std::vector<std::string> want{"custom between B2>0 ", "decimal greaterThanOrEqual 0 ", "list between $B$2:$B$5 ",
                                      platform::Utf8ToCp1252("list between \"Ōtaki,Levin,Foxton\" "),
                                      "textLength lessThanOrEqual 20 ", "whole between 1 5"};
        std::sort(kinds.begin(), kinds.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(kinds, want) << file;
    }
}

// Saved and read back: the tables (range, header and totals rows, columns,
// the columns' formulas and totals), the structured references in Excel's
// form and the validations come back, and every value with them; the
// saved parts are well-formed XML. Kept with BRAKON_CALC_BOOKS_SAVED for
// scripts/calc-tables.py --check.
TEST(WorkbookTables, SavedTablesAndValidationsComeBack) {
    testsupport::TempDir dir;
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, TablesData("excel-tables.xlsx"), error)) << error;
    // A row put in first: what is saved is the table as it now stands.
    ASSERT_TRUE(b.InsertRows(0, 3, 1));
    b.SetCellText(0, 0, 3, "Hydrant");
    b.SetCellText(0, 1, 3, platform::Utf8ToCp1252("Ōtaki"));
    b.SetCellNumber(0, 2, 3, 300);
    b.SetCellNumber(0, 3, 3, 1);
    b.CalculateNow();
    ASSERT_EQ(b.GetCellText(0, 0, 7), "4900");
    ASSERT_EQ(b.GetCellText(0, 0, 8), "1700");
    const std::string path = dir.Path() + "tables.xlsx";
    std::string leftOut;
    ASSERT_TRUE(ExportWorkbookXlsx(b, path, error, &leftOut)) << error;
    EXPECT_EQ(leftOut, "");
    if (const char* keep = std::getenv("BRAKON_CALC_BOOKS_SAVED"))
        std::filesystem::copy_file(path, std::string(keep) + "/tables.xlsx", std::filesystem::copy_options::overwrite_existing);
    if (testsupport::Have("xmllint") && testsupport::Have("unzip")) {
        for (const char* part : {"xl/tables/table1.xml", "xl/tables/table2.xml", "xl/worksheets/sheet1.xml",
                                 "xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/sheet2.xml"}) {
            int status = 0;
            const std::string out = testsupport::RunCommand("unzip -p '" + path + "' '" + part + "' | xmllint --noout - 2>&1", &status);
            EXPECT_EQ(status, 0) << part << ": " << out;
        }
        const std::string rates = testsupport::RunTool("unzip -p '" + path + "' xl/worksheets/sheet2.xml");
        EXPECT_NE(rates.find("<f>tblRates[[#This Row],[Rate]]*2</f>"), std::string::npos) << rates;
    }
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
    back.CalculateNow();
    for (int sheet = 0; sheet < 2; ++sheet) {
        const SheetData& was = detail::Sheet(b, sheet);
        const SheetData& now = detail::Sheet(back, sheet);
        ASSERT_EQ(now.Tables.List.size(), was.Tables.List.size()) << sheet;
        for (size_t k = 0; k < was.Tables.List.size(); ++k) {
            const SheetTable &x = was.Tables.List[k], &y = now.Tables.List[k];
            EXPECT_EQ(y.Name, x.Name);
            EXPECT_EQ(y.Range, x.Range) << x.Name;
            EXPECT_EQ(y.HeaderRows, x.HeaderRows) << x.Name;
            EXPECT_EQ(y.TotalsRows, x.TotalsRows) << x.Name;
            EXPECT_EQ(y.StyleName, x.StyleName) << x.Name;
            ASSERT_EQ(y.Columns.size(), x.Columns.size()) << x.Name;
            for (size_t c = 0; c < x.Columns.size(); ++c) {
                EXPECT_EQ(y.Columns[c].Name, x.Columns[c].Name) << x.Name;
                EXPECT_EQ(y.Columns[c].Formula, x.Columns[c].Formula) << x.Name;
                EXPECT_EQ(y.Columns[c].TotalsFunction, x.Columns[c].TotalsFunction) << x.Name;
                EXPECT_EQ(y.Columns[c].TotalsLabel, x.Columns[c].TotalsLabel) << x.Name;
            }
        }
        ASSERT_EQ(now.Validations.List.size(), was.Validations.List.size()) << sheet;
        for (size_t k = 0; k < was.Validations.List.size(); ++k) {
            const DataValidation &x = was.Validations.List[k], &y = now.Validations.List[k];
            EXPECT_EQ(y.Ranges, x.Ranges) << k;
            EXPECT_EQ(y.Type, x.Type) << k;
            EXPECT_EQ(y.Operator, x.Operator) << k;
            EXPECT_EQ(y.Formula1, x.Formula1) << k;
            EXPECT_EQ(y.Formula2, x.Formula2) << k;
            EXPECT_EQ(y.AllowBlank, x.AllowBlank) << k;
            EXPECT_EQ(y.InCellDropDown, x.InCellDropDown) << k;
            EXPECT_EQ(y.ShowError, x.ShowError) << k;
            EXPECT_EQ(y.ErrorStyle, x.ErrorStyle) << k;
            EXPECT_EQ(y.Error, x.Error) << k;
            EXPECT_EQ(y.Prompt, x.Prompt) << k;
        }
        for (int32_t r = 0; r <= b.LastRow(sheet); ++r)
            for (int32_t c = 0; c <= b.LastColumn(sheet); ++c) {
                EXPECT_EQ(back.GetCellInput(sheet, c, r), b.GetCellInput(sheet, c, r)) << sheet << " " << c << "," << r;
                EXPECT_EQ(back.GetCellText(sheet, c, r), b.GetCellText(sheet, c, r)) << sheet << " " << c << "," << r;
            }
    }
    // The list on the suburbs moved with its cells: B2:B6 now.
    bool list = false;
    for (const DataValidation& v : detail::Sheet(back, 0).Validations.List)
        list = list || (v.Type == "list" && v.Ranges == std::vector<CellRange>{{1, 1, 1, 5}});
    EXPECT_TRUE(list);
}

// A file whose two tables share a name (no spreadsheet makes one; a hand
// or a broken tool may): the book opens, and saving says which table it
// writes as plain cells, before the file is read again whole.
TEST(WorkbookTables, ASaveThatLeavesATableOutSaysSo) {
    testsupport::TempDir dir;
    auto entries = files::UnpackZip(testsupport::ReadFile(TablesData("excel-tables.xlsx")));
    bool renamed = false;
    for (auto& [name, xml] : entries)
        if (name == "xl/tables/table2.xml") {
            const std::string from = "name=\"tblRates\" displayName=\"tblRates\"";
            ASSERT_NE(xml.find(from), std::string::npos);
            xml.replace(xml.find(from), from.size(), "name=\"TBLASSETS\" displayName=\"TBLASSETS\"");
            renamed = true;
        }
    ASSERT_TRUE(renamed);
    const std::string twice = dir.Path() + "twice.xlsx";
    testsupport::WriteFile(twice, files::PlainZip(entries));
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, twice, error)) << error;
    b.CalculateNow();
    EXPECT_EQ(b.GetCellText(0, 0, 6), "4600");
    const std::string path = dir.Path() + "saved.xlsx";
    const std::string said = "The table \"TBLASSETS\" on sheet \"Rates\" is saved as plain cells: another table has its name.";
    // Said before the file is written, as after.
    EXPECT_EQ(WorkbookXlsxLosses(b), said);
    std::string leftOut;
    ASSERT_TRUE(ExportWorkbookXlsx(b, path, error, &leftOut)) << error;
    EXPECT_EQ(leftOut, said);
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
    EXPECT_EQ(detail::Sheet(back, 0).Tables.List.size(), 1u);
    EXPECT_EQ(detail::Sheet(back, 1).Tables.List.size(), 0u);
    back.CalculateNow();
    EXPECT_EQ(back.GetCellText(0, 0, 6), "4600");
}

// What an .xlsx cannot keep of a book is said before it is written (for
// the window to ask), the same words the save says afterwards; a book it
// keeps whole says nothing.
TEST(WorkbookTables, WhatAnXlsxWouldNotKeepIsSaidBeforeTheSave) {
    testsupport::TempDir dir;
    const std::string caseLine =
        "This workbook compares texts with their case (as the file it was read from says); an .xlsx cannot say so, "
        "and formulas comparing texts compare them without case once it is opened again.";
    const std::string council = platform::Utf8ToCp1252("Whangārei District Council");
    const struct {
        const char* Case;
        std::function<void(Workbook&)> Make;
        std::string Said;
    } rows[] = {
        {"a plain book", [](Workbook&) {}, ""},
        {"a table, a list and a comment by its author", [](Workbook& b) {
             detail::Sheet(b, 0).Tables.List.push_back(SheetTable{});
             SheetTable& t = detail::Sheet(b, 0).Tables.List.back();
             t.Name = "tblAssets", t.Range = {0, 0, 1, 2}, t.HeaderRows = 1;
             t.Columns = {{"Suburb"}, {"Value"}};
         }, ""},
        {"texts compared with their case", [](Workbook& b) { b.SetCaseSensitive(true); }, caseLine},
        {"a sheet name the file must cut", [&](Workbook& b) { b.RenameSheet(0, council + "\x01"); },
         "The sheet \"" + council + "\x01\" is saved as \"" + council +
             "\": formulas that name it will not find it."},
        {"a table name a table cannot have, and case", [](Workbook& b) {
             b.SetCaseSensitive(true);
             detail::Sheet(b, 0).Tables.List.push_back(SheetTable{});
             SheetTable& t = detail::Sheet(b, 0).Tables.List.back();
             t.Name = "1st assets", t.Range = {0, 0, 1, 2}, t.HeaderRows = 1;
             t.Columns = {{"Suburb"}, {"Value"}};
         },
         "The table \"1st assets\" on sheet \"Sheet1\" is saved as plain cells: its name is not one a table can have "
         "in an .xlsx.\n" + caseLine},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Workbook b;
        b.SetCellText(0, 0, 0, "Suburb");
        b.SetCellText(0, 1, 0, "Value");
        b.SetCellText(0, 0, 1, platform::Utf8ToCp1252("Ōtaki"));
        b.SetCellNumber(0, 1, 1, 1400);
        b.SetCellComment(0, 1, 1, "Checked");
        row.Make(b);
        EXPECT_EQ(WorkbookXlsxLosses(b), row.Said);
        std::string error, leftOut = "stale";
        ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "said.xlsx", error, &leftOut)) << error;
        EXPECT_EQ(leftOut, row.Said);
        Workbook back;
        ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "said.xlsx", error)) << error;
        EXPECT_EQ(back.GetCellText(0, 0, 1), platform::Utf8ToCp1252("Ōtaki"));
    }
}

// Table parts as a damaged or hostile file may hold them: read as far as
// they say something a table can be, never past the sheet, the rest left
// out; the book opens in every case.
TEST(WorkbookTables, DamagedTablePartsOpenAsFarAsTheyGo) {
    struct Case {
        const char* What;
        const char* Table;  // the rates table's part
        const char* Sum;    // =SUM(tblRates[Rate]) on the rates sheet
        CellRange Range;    // the table read; empty for none
    } cases[] = {
        {"no range", "<table name=\"tblRates\" displayName=\"tblRates\"/>", "#NAME?", {}},
        {"no name", "<table ref=\"A1:C5\"/>", "#NAME?", {}},
        {"a range past the sheet", "<table name=\"tblRates\" displayName=\"tblRates\" ref=\"A1:C2000000\"/>", "#NAME?", {}},
        {"the whole sheet, no columns named", "<table name=\"tblRates\" displayName=\"tblRates\" ref=\"A1:XFD1048576\"/>",
         "#REF!", {0, 0, 16383, 1048575}},
        {"no header row", "<table name=\"tblRates\" displayName=\"tblRates\" ref=\"A2:C4\" headerRowCount=\"0\">"
                          "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"Item\"/><tableColumn id=\"2\" name=\"Rate\"/>"
                          "</tableColumns></table>", "75", {0, 1, 2, 3}},
        {"a header and totals row only", "<table name=\"tblRates\" displayName=\"tblRates\" ref=\"A1:C2\" "
                                         "totalsRowCount=\"1\"/>", "#NAME?", {}},
        {"columns past its range", "<table name=\"tblRates\" displayName=\"tblRates\" ref=\"A1:B4\"><tableColumns>"
                                   "<tableColumn name=\"Item\"/><tableColumn name=\"Rate\"/><tableColumn name=\"Cost\"/>"
                                   "</tableColumns></table>", "75", {0, 0, 1, 3}},
    };
    testsupport::TempDir dir;
    const auto original = files::UnpackZip(testsupport::ReadFile(TablesData("excel-tables.xlsx")));
    for (const Case& c : cases) {
        auto entries = original;
        for (auto& [name, xml] : entries)
            if (name == "xl/tables/table2.xml") xml = c.Table;
        const std::string path = dir.Path() + "damaged.xlsx";
        testsupport::WriteFile(path, files::PlainZip(entries));
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, path, error)) << c.What << ": " << error;
        const SheetTable* t = TableOf(b, 1, "tblRates");
        if (c.Range == CellRange{}) {
            EXPECT_EQ(t, nullptr) << c.What;
        } else {
            ASSERT_NE(t, nullptr) << c.What;
            EXPECT_EQ(t->Range, c.Range) << c.What;
            EXPECT_EQ(t->Columns.size(), size_t(c.Range.Right - c.Range.Left + 1)) << c.What;
        }
        b.SetCellText(1, 6, 0, "=SUM(tblRates[Rate])");
        b.CalculateNow();
        EXPECT_EQ(b.GetCellText(1, 6, 0), c.Sum) << c.What;
        // The other table reads on.
        EXPECT_EQ(b.GetCellText(0, 0, 6), "4600") << c.What;
    }
}

// A structured reference as a text INDIRECT reads, and unreadable ones.
TEST(WorkbookTables, StructuredReferenceTexts) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, TablesData("excel-tables.xlsx"), error)) << error;
    const struct {
        const char* Formula;
        const char* Shown;
    } cases[] = {
        {"=SUM(INDIRECT(\"tblAssets[Value]\"))", "4600"},
        {"=SUM(tblAssets[[Value]:[Value]])", "4600"},
        {"=SUM(tblAssets[[Condition]:[Value]])", "4614"},
        {"=SUM(tblAssets[Nothing])", "#REF!"},
        {"=SUM(tblNone[Value])", "#NAME?"},
        {"=SUM(tblAssets[[[Value]]])", "#NAME?"},
        {"=SUM(tblAssets[Value)", "#NAME?"},
        {"=SUM(tblAssets[[#Headers],[#Totals]])", "#REF!"},
        // "This row" from a row under the table.
        {"=tblAssets[@Value]", "#VALUE!"},
    };
    for (const auto& c : cases) {
        b.SetCellText(0, 7, 9, c.Formula);
        b.CalculateNow();
        EXPECT_EQ(b.GetCellText(0, 7, 9), c.Shown) << c.Formula;
    }
    // "This row" inside the table's rows reads that row.
    b.SetCellText(0, 7, 2, "=tblAssets[@Value]*2");
    b.CalculateNow();
    EXPECT_EQ(b.GetCellText(0, 7, 2), "2400");
}
