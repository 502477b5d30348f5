// Ranges both wide and tall: an edit recomputes exactly the formulas whose
// ranges hold the cell, at each edge of a range, just outside it, inside
// it, for ranges named by many formulas and ranges spanning the sheet.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_wide {

TEST(FormulaWideRanges, AnEditRecomputesExactlyTheRangesHoldingIt) {
    std::vector<std::shared_ptr<SheetData>> sheets{std::make_shared<SheetData>(), std::make_shared<SheetData>()};
    sheets[0]->Name = "Sheet1";
    sheets[1]->Name = "F";
    struct Range {
        const char* Text;
        int32_t Left, Top, Right, Bottom;
    };
    const Range ranges[] = {
        {"B2:BZ100", 1, 1, 77, 99},
        {"B2:BZ100", 1, 1, 77, 99},  // the same range in a second formula
        {"C70:EZ5000", 2, 69, 155, 4999},
        {"Q17:CM81", 16, 16, 90, 80},
        {"A1:XFD1048576", 0, 0, 16383, 1048575},
        {"BA200000:ZZ1048576", 52, 199999, 701, 1048575},
        {"CA64:HZ128", 78, 63, 233, 127},  // edges on the index's own bucket lines
        {"P63:CZ129", 15, 62, 103, 128},   // and one cell beside them
    };
    const int32_t n = int32_t(std::size(ranges));
    // The formulas live on the other sheet, so that no edit lands on one.
    for (int32_t i = 0; i < n; ++i) {
        CellData d;
        d.Kind = CellKind::Formula;
        d.SetInput(std::string("=SUM(Sheet1!") + ranges[i].Text + ")");
        sheets[1]->Put(0, i, d);
    }
    formula::Engine engine(sheets);
    engine.Calculate(nullptr);
    ASSERT_EQ(engine.LastComputed(), size_t(n));

    // Each range's corners, the cells just past each edge, and its middle.
    std::vector<std::pair<int32_t, int32_t>> spots;
    for (const Range& r : ranges)
        for (const int32_t c : {r.Left - 1, r.Left, (r.Left + r.Right) / 2, r.Right, r.Right + 1})
            for (const int32_t row : {r.Top - 1, r.Top, (r.Top + r.Bottom) / 2, r.Bottom, r.Bottom + 1})
                if (c >= 0 && c < kSheetColumns && row >= 0 && row < kSheetRows) spots.emplace_back(c, row);
    std::vector<double> sums(size_t(n), 0);
    double number = 0;
    for (const auto& [col, row] : spots) {
        number += 1;
        double before = 0;
        if (const CellData* old = sheets[0]->Find(col, row)) before = old->Value();
        CellData d;
        d.Kind = CellKind::Number;
        d.SetValue(number);
        sheets[0]->Put(col, row, d);
        engine.CellChanged(0, col, row);
        engine.Calculate(nullptr);
        size_t holding = 0;
        for (int32_t i = 0; i < n; ++i) {
            const Range& r = ranges[i];
            if (col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom) {
                ++holding;
                sums[size_t(i)] += number - before;
            }
        }
        EXPECT_EQ(engine.LastComputed(), holding) << CellName(col, row);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(sheets[1]->Find(0, i)->ResultText(), NumberText(sums[size_t(i)])) << ranges[i].Text << " after " << CellName(col, row);
    }
    // Ranges of formulas since emptied are not found any more.
    for (int32_t i = 0; i < n; ++i) {
        sheets[1]->Put(0, i, CellData{});
        engine.CellChanged(1, 0, i);
    }
    engine.Calculate(nullptr);
    CellData one;
    one.Kind = CellKind::Number;
    one.SetValue(1);
    sheets[0]->Put(5, 5, one);
    engine.CellChanged(0, 5, 5);
    engine.Calculate(nullptr);
    EXPECT_EQ(engine.LastComputed(), 0u);
}

} // namespace formula_wide
