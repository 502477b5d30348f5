// Texts compared with or without their case as the book says: a book Calc
// saved compares with case unless its settings say not (tests/data/
// calc-case-sensitive.ods and calc-case-ignored.ods, what Calc shows of
// them recorded by scripts/calc-judge.py --case-files into calc-case.tsv);
// a new book and one read from .xlsx compare without, as Excel.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace {

const std::string kData = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/";

struct CaseRow {
    std::string File;
    int32_t Row = 0;
    std::string Formula, Shown;
};

// The rows of calc-case.tsv, in the program's 8-bit form.
std::vector<CaseRow> ReadCases() {
    std::ifstream in(kData + "calc-case.tsv");
    EXPECT_TRUE(in);
    std::vector<CaseRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        std::vector<std::string> f;
        std::stringstream ss(platform::Utf8ToCp1252(line));
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        if (f.size() != 4 || f[1].size() < 2) {
            ADD_FAILURE() << "not a row: " << line;
            continue;
        }
        rows.push_back({f[0], std::stoi(f[1].substr(1)) - 1, f[2], f[3]});
    }
    return rows;
}

} // namespace

TEST(WorkbookCase, OdsBooksCompareAsTheirSettingsSay) {
    const std::vector<CaseRow> rows = ReadCases();
    ASSERT_EQ(rows.size(), 20u);
    testsupport::TempDir dir;
    for (const char* file : {"calc-case-sensitive.ods", "calc-case-ignored.ods"}) {
        SCOPED_TRACE(file);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, kData + file, error)) << error;
        EXPECT_EQ(b.CaseSensitive(), std::string(file) == "calc-case-sensitive.ods");
        b.CalculateNow();
        for (const CaseRow& r : rows) {
            if (r.File != file) continue;
            EXPECT_EQ(b.GetCellInput(0, 1, r.Row), r.Formula);
            EXPECT_EQ(b.GetCellText(0, 1, r.Row), r.Shown) << platform::Cp1252ToUtf8(r.Formula);
        }
        // Through .xlsx, which holds no such setting: without case, as Excel.
        const std::string back = dir / (std::string(file) + ".xlsx");
        ASSERT_TRUE(ExportWorkbookXlsx(b, back, error)) << error;
        Workbook x;
        ASSERT_TRUE(ImportWorkbookFile(x, back, error)) << error;
        EXPECT_FALSE(x.CaseSensitive());
        EXPECT_EQ(x.GetCellText(0, 1, 0), "TRUE");  // =A1=A2, "Ōtaki" and "ŌTAKI"
    }
}

// The setting computes every formula again; a new book compares without
// case, and the setting goes with a book loaded over it.
TEST(WorkbookCase, TheSettingComputesTheBookAgain) {
    Workbook b;
    EXPECT_FALSE(b.CaseSensitive());
    b.SetCellText(0, 0, 0, platform::Utf8ToCp1252("Ōtaki"));
    b.SetCellText(0, 0, 1, platform::Utf8ToCp1252("ŌTAKI"));
    // The same name with its macron as a letter of its own.
    b.SetCellText(0, 0, 2, platform::Utf8ToCp1252("O\xCC\x84taki"));
    b.SetCellText(0, 1, 0, "=A1=A2");
    b.SetCellText(0, 1, 1, "=A2<A1");
    b.SetCellText(0, 1, 2, "=SUMPRODUCT(--(A1:A3=" + platform::Utf8ToCp1252("\"ōtaki\"") + "))");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "TRUE");
    EXPECT_EQ(b.GetCellText(0, 1, 1), "FALSE");
    EXPECT_EQ(b.GetCellText(0, 1, 2), "2");
    b.SetCaseSensitive(true);
    EXPECT_EQ(b.GetCellText(0, 1, 0), "FALSE");
    EXPECT_EQ(b.GetCellText(0, 1, 1), "FALSE");  // a capital after its small letter
    EXPECT_EQ(b.GetCellText(0, 1, 2), "0");
    b.SetCellText(0, 0, 3, platform::Utf8ToCp1252("ōtaki"));
    b.SetCellText(0, 1, 3, "=A4<A1");
    EXPECT_EQ(b.GetCellText(0, 1, 3), "TRUE");
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, kData + "calc-case-ignored.ods", error)) << error;
    EXPECT_FALSE(b.CaseSensitive());
}
