// The percentiles and ranks of a column of formulas over one range, which
// read the range's numbers sorted once, answer as each formula alone
// answers walking the cells, through edits in the range (an error there,
// a number changed, a cell emptied). Single answers Calc can judge are rows
// of data/calc-judge-stats.tsv.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_functions_stats {

constexpr int32_t kRows = 150;

// Column A: numbers with ties, a text, a truth value a formula gives and an
// empty cell among them.
void FillNumbers(Workbook& b) {
    for (int32_t r = 0; r < kRows; ++r) b.SetCellNumber(0, 0, r, double((r * 37) % 101) / 4 - 7);
    b.SetCellText(0, 0, 10, platform::Utf8ToCp1252("Ōtaki"));
    b.SetCellText(0, 0, 20, "=TRUE()");
    b.ClearCells(0, CellRange{0, 30, 0, 30});
}

// Formulas over $A$1:$A$150 asking with the row's own value or share.
std::string FormulaAt(int kind, int32_t row) {
    const std::string r = std::to_string(row + 1), range = "$A$1:$A$" + std::to_string(kRows);
    switch (kind) {
    case 0: return "=PERCENTILE(" + range + ",(ROW()-1)/" + std::to_string(kRows - 1) + ")";
    case 1: return "=PERCENTILE.EXC(" + range + ",ROW()/" + std::to_string(kRows + 1) + ")";
    case 2: return "=QUARTILE.INC(" + range + ",MOD(ROW(),5))";
    case 3: return "=PERCENTRANK.INC(" + range + ",A" + r + "+0.1)";
    case 4: return "=PERCENTRANK.EXC(" + range + ",A" + r + ",4)";
    case 5: return "=RANK.AVG(A" + r + "," + range + ",MOD(ROW(),2))";
    case 6: return "=RANK.EQ(A" + r + "," + range + ")";
    default: return "=TRIMMEAN(" + range + ",MOD(ROW(),10)/10)";
    }
}
constexpr int kKinds = 8;

// What each formula shows alone in a book computed anew: the walk's answer.
std::vector<std::string> Walked(const std::vector<std::pair<int32_t, std::string>>& edits) {
    Workbook b;
    FillNumbers(b);
    for (const auto& [row, text] : edits) b.SetCellText(0, 0, row, text);
    std::vector<std::string> out;
    for (int kind = 0; kind < kKinds; ++kind)
        for (int32_t r = 0; r < kRows; ++r) {
            b.BeginLoad();
            b.SetCellText(0, 2, r, FormulaAt(kind, r));
            b.EndLoad();
            out.push_back(b.GetCellText(0, 2, r));
            b.ClearCells(0, CellRange{2, r, 2, r});
        }
    return out;
}

std::vector<std::string> Shown(const Workbook& b) {
    std::vector<std::string> out;
    for (int kind = 0; kind < kKinds; ++kind)
        for (int32_t r = 0; r < kRows; ++r) out.push_back(b.GetCellText(0, 3 + kind, r));
    return out;
}

TEST(FormulaFunctionsStats, ColumnsOverOneRangeAnswerAsTheWalkThroughEdits) {
    Workbook b;
    FillNumbers(b);
    b.BeginUpdate();
    for (int kind = 0; kind < kKinds; ++kind)
        for (int32_t r = 0; r < kRows; ++r) b.SetCellText(0, 3 + kind, r, FormulaAt(kind, r));
    b.EndUpdate();
    std::vector<std::pair<int32_t, std::string>> edits;
    const std::vector<std::string> first = Shown(b);
    ASSERT_EQ(first, Walked(edits));
    // Not every answer alike: the formulas ask the kept numbers, not one.
    EXPECT_NE(first[0], first[kRows - 1]);
    const std::pair<int32_t, std::string> steps[] = {
        {70, "=1/0"},       // an error in the range: the percentiles show it, the ranks skip it
        {70, "12.5"},       // gone again, a tie made
        {5, "-1000"},       // a new least number
        {140, ""},          // a number taken out
        {20, "3"},          // the truth value now a number
    };
    for (const auto& step : steps) {
        b.SetCellText(0, 0, step.first, step.second);
        edits.push_back(step);
        EXPECT_EQ(Shown(b), Walked(edits)) << "after A" << step.first + 1 << " = " << step.second;
    }
    EXPECT_EQ(b.GetCellText(0, 3, 0), "-1000");
}

// MODE.MULT's column of answers read by the functions around it.
TEST(FormulaFunctionsStats, ModeMultIsAColumnOfTheModes) {
    Workbook b;
    const double xs[] = {7, 3, 3, 9, 7, 1, 9};
    for (int32_t r = 0; r < 7; ++r) b.SetCellNumber(0, 0, r, xs[r]);
    const struct {
        const char* Formula;
        const char* Shows;
    } cases[] = {
        {"=ROWS(MODE.MULT(A1:A7))", "3"},
        {"=COLUMNS(MODE.MULT(A1:A7))", "1"},
        {"=INDEX(MODE.MULT(A1:A7),1)", "7"},
        {"=INDEX(MODE.MULT(A1:A7),3)", "9"},
        {"=SUM(MODE.MULT(A1:A7))", "19"},
        {"=SUMPRODUCT(MODE.MULT(A1:A7)*{1;10;100})", "937"},
        {"=MAX(MODE.MULT(A1:A6,A7))", "9"},
        {"=INDEX(MODE.MULT(A1:A7),4)", "#REF!"},
        {"=MODE.MULT(A1,A2)", "#N/A"},
    };
    for (const auto& c : cases) {
        b.SetCellText(0, 2, 0, c.Formula);
        EXPECT_EQ(b.GetCellText(0, 2, 0), c.Shows) << c.Formula;
    }
}

} // namespace formula_functions_stats
