// What the book's dependencies cost: formulas reading ranges of formulas
// (running totals over computed cells, whole columns of them) cost work in
// proportion to the rows, also after edits, Undo, inserted and deleted
// rows; an edit elsewhere costs next to nothing; a formula naming many
// ranges costs in proportion to its text; long chains need no deep stack.
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_dependency {

uint64_t Work(const Workbook& b) {
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    return done;
}

void Read(Workbook& b, const std::string& csv) {
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(b, csv, ImportFormat::Csv, error)) << error;
}

double Number(const Workbook& b, int32_t col, int32_t row) {
    double v = -1;
    EXPECT_TRUE(b.GetCellNumber(0, col, row, v)) << CellName(col, row) << " " << b.GetCellText(0, col, row);
    return v;
}

// B holds the total of A down to its own row (or of A's whole column).
void ExpectTotals(const Workbook& b, bool wholeColumn, const char* when) {
    const int32_t last = b.LastRow(0);
    double whole = 0;
    if (wholeColumn)
        for (int32_t r = 0; r <= last; ++r) {
            double v = 0;
            if (b.GetCellNumber(0, 0, r, v)) whole += v;
        }
    double total = 0;
    size_t wrong = 0;
    for (int32_t r = 0; r <= last; ++r) {
        double v = 0;
        if (b.GetCellNumber(0, 0, r, v)) total += v;
        if (b.GetCellKind(0, 1, r) != CellKind::Formula) continue;
        wrong += Number(b, 1, r) != (wholeColumn ? whole : total);
    }
    EXPECT_EQ(wrong, 0u) << when;
    EXPECT_FALSE(b.CalculationStopped()) << when;
}

// The running total over computed cells and the whole-column reader of a
// formula column: the work of opening twice the rows stays within 2.5 times,
// and so does each edit's (at the head, Undo, a row inserted and deleted);
// an edit elsewhere computes nothing and looks at next to nothing.
TEST(FormulaDependencies, FormulasReadingRangesOfFormulasCostWorkInProportionToRows) {
    struct Shape {
        const char* Name;
        bool WholeColumn;
        int32_t Rows;
    };
    for (const Shape& shape : {Shape{"running total", false, 6000}, Shape{"whole column", true, 5000}}) {
        std::vector<uint64_t> open, edits;
        for (const int32_t n : {shape.Rows, 2 * shape.Rows}) {
            std::string csv;
            for (int32_t i = 1; i <= n; ++i)
                csv += shape.WholeColumn ? "=ROW(),=SUM($A$1:$A$1048576)\n"
                                         : "=ROW(),=SUM($A$1:A" + std::to_string(i) + ")\n";
            Workbook b;
            Read(b, csv);
            open.push_back(Work(b));
            ExpectTotals(b, shape.WholeColumn, shape.Name);
            ASSERT_EQ(Number(b, 1, n - 1), shape.WholeColumn ? double(n) * (n + 1) / 2 : double(n) * (n + 1) / 2);

            const uint64_t before = Work(b);
            b.SetCellNumber(0, 0, 0, 1000);  // the head
            ExpectTotals(b, shape.WholeColumn, "after an edit at the head");
            EXPECT_EQ(Number(b, 1, n - 1), double(n) * (n + 1) / 2 + 999);
            b.Undo();
            ExpectTotals(b, shape.WholeColumn, "after Undo");
            b.InsertRows(0, n / 2, 3);
            ExpectTotals(b, shape.WholeColumn, "after rows inserted");
            b.DeleteRows(0, n / 3, 2);
            ExpectTotals(b, shape.WholeColumn, "after rows deleted");
            edits.push_back(Work(b) - before);

            const uint64_t quiet = Work(b);
            b.SetCellNumber(0, 5, 7, 1);
            EXPECT_LT(Work(b) - quiet, 200u) << shape.Name;
        }
        EXPECT_LT(double(open[1]), 2.5 * double(open[0])) << shape.Name << " " << open[0] << " " << open[1];
        EXPECT_LT(double(edits[1]), 2.5 * double(edits[0])) << shape.Name << " " << edits[0] << " " << edits[1];
    }
}

// A chain as long as a sheet holds, edited at its head: every link
// computed again in order, with no deeper stack than one.
TEST(FormulaDependencies, AChainOfAHundredThousandComputesAfterAnEditAtItsHead) {
    const int32_t n = 100000;
    std::string csv = "1\n";
    for (int32_t i = 1; i < n; ++i) csv += "=A" + std::to_string(i) + "+1\n";
    Workbook b;
    Read(b, csv);
    EXPECT_EQ(b.GetCellText(0, 0, n - 1), std::to_string(n));
    b.SetCellNumber(0, 0, 0, 5);
    EXPECT_EQ(b.GetCellText(0, 0, n - 1), std::to_string(n + 4));
    EXPECT_EQ(b.GetCellText(0, 0, n / 2), std::to_string(n / 2 + 5));
}

// Files a few kilobytes long built to make the index hold a range many
// times: one COUNT naming a hundred ranges of 64 columns by 1,791 rows in
// 2,000 cells (a hundred million entries if each range were kept once for
// each column and block of rows it touches), and windows that shift with
// each row. The work, budgeted or not, and the memory stay
// bounded; what is computed is right.
TEST(FormulaDependencies, FormulasNamingManyRangesCostInProportionToTheirText) {
    const auto column = [](int c) {
        std::string s;
        for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
        return s;
    };
    const auto peakMb = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return int64_t(u.ru_maxrss) / 1024;
    };
    std::string count, shifted;
    for (int i = 1; i <= 2000; ++i) {
        count += std::to_string(i) + ",\"=COUNT(";
        for (int k = 0; k < 100; ++k)
            count += (k ? "," : "") + column(k + 2) + std::to_string(i) + ":" + column(k + 65) + std::to_string(i + 1790);
        count += ")\"," + std::to_string(i) + "\n";
        shifted += std::to_string(i) + ",=SUM(A" + std::to_string(i) + ":A" + std::to_string(i + 500) + ")+B" +
                   std::to_string(i + 1) + "\n";
    }
    struct Row {
        const char* Name;
        const std::string& Csv;
        uint64_t MaxWork;
        size_t Letters;  // of the first formula, read whole
    };
    for (const Row& r : {Row{"a hundred ranges", count, 40'000'000, 1083}, Row{"shifted windows", shifted, 20'000'000, 16}}) {
        const int64_t peakBefore = peakMb();
        // The calculation's own share held to a fixed budget (a third of a
        // second of work): what is bounded here is the reading and the index.
        Workbook b;
        b.SetWorkBudget(8'000'000);
        Read(b, r.Csv);
        ASSERT_EQ(b.GetCellInput(0, 1, 0).size(), r.Letters) << r.Name;
        EXPECT_LT(Work(b), r.MaxWork) << r.Name;
        EXPECT_LT(peakMb() - peakBefore, 400) << r.Name;
        b.SetCellNumber(0, 0, 1000, 1);
        EXPECT_LT(Work(b), 2 * r.MaxWork) << r.Name;
    }
    // The windows' values: row 2000 sums A2000:A2500 (2000) plus B2001 (empty).
    Workbook b;
    Read(b, shifted);
    EXPECT_EQ(b.GetCellText(0, 1, 1999), "2000");
    // Row 1999 reads B2000: 1999 + 2000 + 2000.
    EXPECT_EQ(b.GetCellText(0, 1, 1998), "5999");
}

} // namespace formula_dependency
