// Books LibreOffice Calc wrote, read as Calc reads them: merged cells in
// several rows of an .ods and an .xlsx (covered cells hold their places and
// may hold values), every cell checked against what Calc computed
// (tests/data/calc-merges.tsv, made by scripts/merges-fixture.py).
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace {

std::string CalcBooksData(const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/" + name; }

std::vector<std::vector<std::string>> TsvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream s(line);
        std::string f;
        while (std::getline(s, f, '\t')) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// "C4" to column 2, row 3.
void CellOf(const std::string& ref, int32_t& col, int32_t& row) {
    size_t i = 0;
    col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + (ref[i++] - 'A' + 1);
    col -= 1;
    row = std::stoi(ref.substr(i)) - 1;
}

int SheetNamed(const Workbook& b, const std::string& utf8) {
    for (int i = 0; i < b.SheetCount(); ++i)
        if (b.SheetName(i) == platform::Utf8ToCp1252(utf8)) return i;
    return -1;
}

} // namespace

TEST(WorkbookCalcBooks, MergedCellsHoldTheirPlacesAsCalcReadsThem) {
    const auto table = TsvRows(CalcBooksData("calc-merges.tsv"));
    ASSERT_GT(table.size(), 40u);
    for (const char* file : {"calc-merges.ods", "calc-merges.xlsx"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, CalcBooksData(file), error)) << file << ": " << error;
        ASSERT_EQ(b.SheetCount(), 2) << file;
        std::vector<std::vector<CellRange>> merges(2);
        size_t cells = 0;
        for (const auto& row : table) {
            ASSERT_GE(row.size(), 3u);
            const int sheet = SheetNamed(b, row[1]);
            ASSERT_GE(sheet, 0) << file << " " << row[1];
            if (row[0] == "merge") {
                const auto colon = row[2].find(':');
                CellRange r;
                CellOf(row[2].substr(0, colon), r.Left, r.Top);
                CellOf(row[2].substr(colon + 1), r.Right, r.Bottom);
                merges[size_t(sheet)].push_back(r);
                CellRange at;
                EXPECT_TRUE(b.MergeAt(sheet, r.Right, r.Bottom, at)) << file << " " << row[2];
                EXPECT_TRUE(at.Left == r.Left && at.Top == r.Top && at.Right == r.Right && at.Bottom == r.Bottom)
                    << file << " " << row[2];
                continue;
            }
            ASSERT_EQ(row.size(), 5u);
            int32_t col = 0, r = 0;
            CellOf(row[2], col, r);
            EXPECT_EQ(b.GetCellText(sheet, col, r), platform::Utf8ToCp1252(row[4])) << file << " " << row[1] << "!" << row[2];
            ++cells;
        }
        EXPECT_GT(cells, 30u);
        for (int s = 0; s < 2; ++s) EXPECT_EQ(b.Merges(s).size(), merges[size_t(s)].size()) << file << " sheet " << s;
        // The totals over merged rows follow an edit, as in Calc.
        const int budget = SheetNamed(b, "Budget");
        b.SetCellNumber(budget, 1, 2, 1.5);  // B3, the merge's value
        EXPECT_EQ(b.GetCellText(budget, 4, 2), "1200.75") << file;
        EXPECT_EQ(b.GetCellText(budget, 4, 0), "1404.96") << file;
    }
}
