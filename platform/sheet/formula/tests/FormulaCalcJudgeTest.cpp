// The workbook's formulas against LibreOffice Calc: every formula of
// data/calc-judge.tsv, typed into the book that table describes, shows what
// Calc computed for it (written into the table by scripts/calc-judge.py),
// or the table's own answer where it notes why Calc's is not ours. The same
// book written to .xlsx and read back computes the same values.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include "platform/sheet/formula/FormulaFaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::sheet;

namespace calc_judge {

// Where the table's formulas go: column Z of the first sheet, one a row from
// the top (the script puts them in the same cells for Calc).
constexpr int32_t kCaseColumn = 25;

struct TableCell {
    std::string Sheet;
    int32_t Col = 0, Row = 0;
    char Kind = 0;  // n number, t text, f formula, b truth value
    std::string Value;
};

struct TableCase {
    int Line = 0;
    std::string Formula, Calc, Ours, Why;
    // What the book must show: the table's own answer where it has one.
    const std::string& Expected() const { return Ours.empty() ? Calc : Ours; }
};

struct Table {
    std::vector<std::string> Sheets;
    std::vector<TableCell> Cells;
    std::vector<TableCase> Cases;
    std::string Error;
};

// A number of the table, whatever the process's locale.
double TableNumber(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

bool ParseCellName(const std::string& name, int32_t& col, int32_t& row) {
    size_t i = 0;
    col = 0;
    while (i < name.size() && name[i] >= 'A' && name[i] <= 'Z') col = col * 26 + (name[i++] - 'A' + 1);
    if (i == 0 || i == name.size()) return false;
    row = 0;
    for (; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        row = row * 10 + (name[i] - '0');
    }
    --col;
    --row;
    return row >= 0;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> f;
    size_t b = 0;
    for (size_t e; (e = line.find('\t', b)) != std::string::npos; b = e + 1) f.push_back(line.substr(b, e - b));
    f.push_back(line.substr(b));
    return f;
}

const std::string kJudgeData = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/formula/tests/data/";

// The tables: calc-judge.tsv, then one a family of functions
// (calc-judge-<family>.tsv), each a book of its own.
std::vector<std::string> TablePaths() {
    std::vector<std::string> paths{kJudgeData + "calc-judge.tsv"};
    std::vector<std::string> more;
    for (const auto& e : std::filesystem::directory_iterator(kJudgeData)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("calc-judge-", 0) == 0 && e.path().extension() == ".tsv") more.push_back(e.path().string());
    }
    std::sort(more.begin(), more.end());
    paths.insert(paths.end(), more.begin(), more.end());
    return paths;
}

// The table in the program's 8-bit form.
Table ReadTable(const std::string& path) {
    Table t;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        t.Error = "cannot read " + path;
        return t;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = SplitTabs(platform::Utf8ToCp1252(line));
        const std::string where = path + ":" + std::to_string(n) + ": ";
        if (f[0] == "sheet" && f.size() == 2) {
            t.Sheets.push_back(f[1]);
        } else if (f[0] == "cell" && f.size() == 5 && f[3].size() == 1) {
            TableCell c{f[1], 0, 0, f[3][0], f[4]};
            if (!ParseCellName(f[2], c.Col, c.Row)) t.Error += where + "bad cell name\n";
            t.Cells.push_back(c);
        } else if (f[0] == "case" && f.size() >= 3 && f.size() <= 5) {
            TableCase c{n, f[1], f[2], f.size() > 3 ? f[3] : "", f.size() > 4 ? f[4] : ""};
            if (!c.Ours.empty() && c.Why.empty()) t.Error += where + "an answer of our own says not why\n";
            t.Cases.push_back(c);
        } else {
            t.Error += where + "not a record of the table\n";
        }
    }
    return t;
}

int SheetIndex(const Workbook& b, const std::string& name) {
    for (int s = 0; s < b.SheetCount(); ++s)
        if (b.SheetName(s) == name) return s;
    return -1;
}

// Fills the book through its public calls; answers what of the table it
// could not place as the table says.
std::string BuildBook(Workbook& b, const Table& t) {
    std::string problems;
    // One step: the book computes once, when the last cell is in.
    b.BeginUpdate();
    for (size_t s = 0; s < t.Sheets.size(); ++s) {
        if (s == 0 ? !b.RenameSheet(0, t.Sheets[0]) && b.SheetName(0) != t.Sheets[0]
                   : b.AddSheet(t.Sheets[s]) != int(s) || b.SheetName(int(s)) != t.Sheets[s])
            problems += "sheet " + platform::Cp1252ToUtf8(t.Sheets[s]) + " not added\n";
    }
    for (const TableCell& c : t.Cells) {
        const int s = SheetIndex(b, c.Sheet);
        if (s < 0) {
            problems += "no sheet " + platform::Cp1252ToUtf8(c.Sheet) + "\n";
            continue;
        }
        CellKind want = CellKind::Formula;
        if (c.Kind == 'n') {
            b.SetCellNumber(s, c.Col, c.Row, TableNumber(c.Value));
            want = CellKind::Number;
        } else if (c.Kind == 'b') {
            // Typed, as a user enters a truth value.
            b.EnterCellText(s, c.Col, c.Row, c.Value);
            want = CellKind::Boolean;
        } else {
            b.SetCellText(s, c.Col, c.Row, c.Value);
            if (c.Kind == 't') want = CellKind::Text;
        }
        // A text the book takes for a number would judge other formulas.
        if (b.GetCellKind(s, c.Col, c.Row) != want)
            problems += CellName(c.Col, c.Row) + " is not of kind " + c.Kind + "\n";
    }
    for (size_t k = 0; k < t.Cases.size(); ++k) {
        const std::string& f = t.Cases[k].Formula;
        // {=...}: an array formula of one cell.
        if (f.size() > 3 && f.front() == '{' && f[1] == '=' && f.back() == '}') {
            const CellRange one{kCaseColumn, int32_t(k), kCaseColumn, int32_t(k)};
            if (!b.EnterArrayFormula(0, one, f.substr(1, f.size() - 2)))
                problems += "array formula " + platform::Cp1252ToUtf8(f) + " refused\n";
        } else {
            b.SetCellText(0, kCaseColumn, int32_t(k), f);
        }
    }
    b.EndUpdate();
    return problems;
}

bool IsTruth(const std::string& shown) { return shown == "TRUE" || shown == "FALSE"; }

// Whether the cell shows the answer ("n:", "s:", "b:" or "e:" and its value):
// numbers to 1e-9 of their size, texts exactly, truth values and errors by
// their names.
bool Agrees(const Workbook& b, int sheet, int32_t col, int32_t row, const std::string& answer) {
    if (answer.size() < 2 || answer[1] != ':') return false;
    const std::string want = answer.substr(2);
    const std::string shown = b.GetCellText(sheet, col, row);
    double v = 0;
    const bool number = b.GetCellNumber(sheet, col, row, v);
    switch (answer[0]) {
    case 'n': {
        const double w = TableNumber(want);
        return number && !IsTruth(shown) && !shown.empty() && shown[0] != '#' &&
               (v == w || std::fabs(v - w) <= 1e-9 * std::max(std::fabs(v), std::fabs(w)));
    }
    case 's': return !number && shown == want;
    case 'b':
    case 'e': return shown == want;
    default: return false;
    }
}

// What the cell shows, told as the table tells an answer.
std::string Shown(const Workbook& b, int sheet, int32_t col, int32_t row) {
    const std::string shown = platform::Cp1252ToUtf8(b.GetCellText(sheet, col, row));
    double v = 0;
    if (IsTruth(shown)) return "b:" + shown;
    if (!shown.empty() && shown[0] == '#') return "e:" + shown;
    if (b.GetCellNumber(sheet, col, row, v)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "n:%.17g", v);
        return buf;
    }
    return "s:" + shown;
}

TEST(FormulaCalcJudge, EveryFormulaShowsWhatCalcComputed) {
    for (const std::string& path : TablePaths()) {
        SCOPED_TRACE(path);
        const Table t = ReadTable(path);
        ASSERT_TRUE(t.Error.empty()) << t.Error;
        ASSERT_GE(t.Sheets.size(), 1u);
        ASSERT_FALSE(t.Cases.empty());
        if (path == TablePaths().front()) ASSERT_GE(t.Cases.size(), 300u);
        Workbook b;
        const std::string problems = BuildBook(b, t);
        ASSERT_TRUE(problems.empty()) << problems;
        std::string listed;
        size_t wrong = 0;
        for (size_t k = 0; k < t.Cases.size(); ++k) {
            const TableCase& c = t.Cases[k];
            if (Agrees(b, 0, kCaseColumn, int32_t(k), c.Expected())) continue;
            ++wrong;
            listed += "line " + std::to_string(c.Line) + ": " + platform::Cp1252ToUtf8(c.Formula) +
                      "\n    ours: " + Shown(b, 0, kCaseColumn, int32_t(k)) +
                      "\n    Calc: " + platform::Cp1252ToUtf8(c.Calc) + "\n";
            if (!c.Ours.empty())
                listed += "    expected: " + platform::Cp1252ToUtf8(c.Ours) + " (" + platform::Cp1252ToUtf8(c.Why) + ")\n";
        }
        EXPECT_EQ(wrong, 0u) << wrong << " of " << t.Cases.size() << " formulas disagree:\n" << listed;
    }
}

// Every cell of the book, formulas and the cells they read, shows the same
// after the book went through an .xlsx file. With BRAKON_CALC_JUDGE_XLSX
// naming a folder, the file is left there as calc-judge.xlsx for
// `scripts/calc-judge.py --xlsx` (Calc recomputes it and compares).
TEST(FormulaCalcJudge, TheBookComputesTheSameAfterAnXlsxFile) {
    for (const std::string& path : TablePaths()) {
        SCOPED_TRACE(path);
        const Table t = ReadTable(path);
        ASSERT_TRUE(t.Error.empty()) << t.Error;
        Workbook b;
        ASSERT_EQ(BuildBook(b, t), "");
        testsupport::TempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        const std::string file = dir / "judge.xlsx";
        std::string error;
        ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
        if (const char* keep = std::getenv("BRAKON_CALC_JUDGE_XLSX"); keep && *keep)
            EXPECT_TRUE(ExportWorkbookXlsx(b, std::string(keep) + "/" + std::filesystem::path(path).stem().string() + ".xlsx", error))
                << error;
        Workbook back;
        ASSERT_TRUE(ImportWorkbookFile(back, file, error)) << error;
        ASSERT_EQ(back.SheetCount(), b.SheetCount());
        // The cells the table fills and the formulas it judges, each compared
        // as shown and as typed.
        std::vector<std::tuple<int, int32_t, int32_t>> cells;
        for (const TableCell& c : t.Cells) cells.emplace_back(SheetIndex(b, c.Sheet), c.Col, c.Row);
        for (size_t k = 0; k < t.Cases.size(); ++k) cells.emplace_back(0, kCaseColumn, int32_t(k));
        std::string listed;
        for (const auto& [s, col, row] : cells) {
            const std::string before = Shown(b, s, col, row), after = Shown(back, s, col, row);
            // A formula no reader can parse is saved as its text, to be mended.
            const std::string input = b.GetCellInput(s, col, row);
            if (input.size() > 1 && input[0] == '=' &&
                formula::FindFormulaFault(std::string_view(input).substr(1)).Kind == formula::FormulaFaultKind::Syntax) {
                EXPECT_EQ(back.GetCellInput(s, col, row), input);
                continue;
            }
            if (before != after || b.GetCellInput(s, col, row) != back.GetCellInput(s, col, row))
                listed += platform::Cp1252ToUtf8(b.SheetName(s)) + "!" + CellName(col, row) + " " +
                          platform::Cp1252ToUtf8(b.GetCellInput(s, col, row)) + "\n    before: " + before +
                          "\n    after:  " + after + " " + platform::Cp1252ToUtf8(back.GetCellInput(s, col, row)) + "\n";
        }
        for (int s = 0; s < b.SheetCount(); ++s) {
            EXPECT_EQ(back.SheetName(s), b.SheetName(s));
            EXPECT_EQ(back.LastRow(s), b.LastRow(s));
            EXPECT_EQ(back.LastColumn(s), b.LastColumn(s));
        }
        EXPECT_TRUE(listed.empty()) << "cells that differ after the file:\n" << listed;
    }
}

} // namespace calc_judge
