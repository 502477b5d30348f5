// Results a book's file stored: shown at once on opening; the program's own
// .dlw computes only its volatile formulas and what reads them, a foreign
// file computes everything but keeps showing the stored results until then,
// and a stop never turns a stored result into "#CALC!".
#include "platform/sheet/Workbook.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace platform::sheet;
using testsupport::TempDir;

namespace stored_values {

// Column A numbers, B doubles them, C1 today, D1 reads C1, D2 reads B only,
// E1 sums B.
void Fill(Workbook& b, int32_t rows) {
    b.BeginUpdate();
    for (int32_t r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r + 1);
        b.SetCellNumber(0, 0, r, r + 1);
        b.SetCellText(0, 1, r, "=A" + n + "*2");
    }
    b.SetCellText(0, 2, 0, "=TODAY()");
    b.SetCellText(0, 3, 0, "=C1+1");
    b.SetCellText(0, 3, 1, "=B1+1");
    b.SetCellText(0, 4, 0, "=SUM(B1:B" + std::to_string(rows) + ")");
    b.EndUpdate();
}

std::string Saved(const TempDir& dir, int32_t rows, const char* name) {
    Workbook b;
    Fill(b, rows);
    const std::string file = dir / name;
    std::string error;
    EXPECT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    return file;
}

size_t ComputedOnOpen(const Workbook& b) {
    size_t done = 0, total = 0;
    b.CalculationProgress(done, total);
    return total;
}


TEST(WorkbookStoredValues, OwnBookComputesOnlyVolatileFormulasAndTheirReaders) {
    TempDir dir;
    const std::string dlw = Saved(dir, 200, "own.dlw");
    const std::string xlsx = dir / "foreign.xlsx";
    std::filesystem::copy_file(dlw, xlsx);
    const struct {
        const std::string& File;
        size_t Computed;
    } cases[] = {{dlw, 2}, {xlsx, 204}};
    for (const auto& c : cases) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, c.File, error)) << error;
        EXPECT_EQ(ComputedOnOpen(b), c.Computed) << c.File;
        EXPECT_EQ(b.GetCellText(0, 1, 0), "2");
        EXPECT_EQ(b.GetCellText(0, 1, 199), "400");
        EXPECT_EQ(b.GetCellText(0, 3, 1), "3");
        EXPECT_EQ(b.GetCellText(0, 4, 0), "40200");
        double today = 0, next = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 2, 0, today));
        ASSERT_TRUE(b.GetCellNumber(0, 3, 0, next));
        EXPECT_EQ(next, today + 1);
        // An edit still reaches what reads it.
        b.SetCellNumber(0, 0, 0, 10);
        EXPECT_EQ(b.GetCellText(0, 1, 0), "20");
        EXPECT_EQ(b.GetCellText(0, 3, 1), "21");
        EXPECT_EQ(b.GetCellText(0, 4, 0), "40218");
    }
}

TEST(WorkbookStoredValues, BigBookShowsItsValuesAtOnceAndAStopKeepsThem) {
    TempDir dir;
    constexpr int32_t kRows = 100'000;
    const std::string dlw = Saved(dir, kRows, "big.dlw");
    const std::string xlsx = dir / "big.xlsx";
    std::filesystem::copy_file(dlw, xlsx);
    {
        // The program's own book: nothing but the volatile formulas is computed.
        Workbook b;
        b.SetCalculationSlices(1, [] {});
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, dlw, error)) << error;
        EXPECT_EQ(b.GetCellText(0, 1, 0), "2");
        EXPECT_EQ(b.GetCellText(0, 1, kRows - 1), "200000");
        EXPECT_EQ(b.GetCellText(0, 4, 0), "10000100000");
        while (b.CalculationBusy()) b.ContinueCalculation();
        EXPECT_EQ(ComputedOnOpen(b), 2u);
    }
    {
        // A foreign file is computed in slices; stopped, every cell keeps the
        // result its file stored.
        Workbook b;
        b.SetCalculationSlices(1, [] {});
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, xlsx, error)) << error;
        ASSERT_TRUE(b.CalculationBusy());
        EXPECT_EQ(b.GetCellText(0, 1, kRows - 1), "200000");
        EXPECT_EQ(b.GetCellText(0, 4, 0), "10000100000");
        b.StopCalculation();
        EXPECT_FALSE(b.CalculationBusy());
        EXPECT_EQ(b.StoppedFormulas(), 0u);
        EXPECT_FALSE(b.CalculationStopped());
        for (int32_t r : {0, kRows / 2, kRows - 1})
            EXPECT_EQ(b.GetCellText(0, 1, r), std::to_string(2 * (r + 1))) << r;
        EXPECT_EQ(b.GetCellText(0, 4, 0), "10000100000");
    }
}

TEST(WorkbookStoredValues, FormulasStoppedBeforeSavingAreComputedOnOpening) {
    TempDir dir;
    constexpr int32_t kRows = 100'000;
    Workbook b;
    b.SetCalculationSlices(1, [] {});
    b.BeginUpdate();
    for (int32_t r = 0; r < kRows; ++r) {
        b.SetCellNumber(0, 0, r, r + 1);
        b.SetCellText(0, 1, r, "=A" + std::to_string(r + 1) + "*2");
    }
    b.EndUpdate();
    ASSERT_TRUE(b.CalculationBusy());
    b.StopCalculation();
    ASSERT_GT(b.StoppedFormulas(), 0u);
    const std::string file = dir / "stopped.dlw";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    Workbook again;
    ASSERT_TRUE(ImportWorkbookFile(again, file, error)) << error;
    EXPECT_EQ(ComputedOnOpen(again), b.StoppedFormulas());
    EXPECT_EQ(again.StoppedFormulas(), 0u);
    for (int32_t r : {0, kRows / 2, kRows - 1})
        EXPECT_EQ(again.GetCellText(0, 1, r), std::to_string(2 * (r + 1))) << r;
}

// Files Calc wrote, opened as the program's own book: only their volatile
// formulas (and those without a result) are computed, and every formula
// shows what Calc stored, the same as computing it shows.
TEST(WorkbookStoredValues, CalcResultsReadAsStoredEqualThoseComputed) {
    TempDir dir;
    for (const char* name : {"calc-functions.xlsx", "calc-dates.xlsx", "calc-functions.ods"}) {
        const std::string source = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/" + name;
        const std::string own = dir / (std::string(name) + ".dlw");
        std::filesystem::copy_file(source, own);
        Workbook computed, stored;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(computed, source, error)) << error;
        ASSERT_TRUE(ImportWorkbookFile(stored, own, error)) << error;
        size_t formulas = 0;
        for (int s = 0; s < computed.SheetCount(); ++s)
            for (int32_t r = 0, rEnd = computed.LastRow(s), cEnd = computed.LastColumn(s); r <= rEnd; ++r)
                for (int32_t c = 0; c <= cEnd; ++c) {
                    if (computed.GetCellKind(s, c, r) != CellKind::Formula) continue;
                    ++formulas;
                    // The Calc that wrote it read "~" literally (its wildcards off).
                    if (computed.GetCellInput(s, c, r) == "=SEARCH(\"~*\",\"a*b\")") continue;
                    EXPECT_EQ(stored.GetCellText(s, c, r), computed.GetCellText(s, c, r))
                        << name << " " << s << " " << c << " " << r << " " << computed.GetCellInput(s, c, r);
                }
        EXPECT_GT(formulas, 0u) << name;
        EXPECT_LT(ComputedOnOpen(stored), ComputedOnOpen(computed)) << name;
    }
}

} // namespace stored_values
