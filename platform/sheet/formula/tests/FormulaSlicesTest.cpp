// A calculation in slices: the same values as one whole calculation, edits
// between slices joining what is left, the user's stop leaving "#CALC!" in
// what was not computed, and a stopped book computed again only where an
// input changes or on Calculate Now.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_slices {

using Sheets = std::vector<std::shared_ptr<SheetData>>;

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

void Put(SheetData& s, int32_t col, int32_t row, const std::string& input) {
    CellData d;
    if (input[0] == '=') {
        d.Kind = CellKind::Formula;
        d.SetInput(input);
    } else {
        d.Kind = CellKind::Number;
        d.SetValue(std::stod(input));
    }
    s.Put(col, row, d);
}

// A book of running totals over computed cells, a chain, shares of a
// total, lookups, a loop and what reads it, and Māori names compared.
Sheets Book(int32_t n) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    s.Name = "Sheet1";
    const std::string last = std::to_string(n);
    for (int32_t i = 0; i < n; ++i) {
        const std::string r = std::to_string(i + 1);
        Put(s, 0, i, "=ROW()");
        Put(s, 1, i, "=SUM($A$1:A" + r + ")");
        Put(s, 2, i, i == 0 ? "=A1" : "=C" + std::to_string(i) + "+A" + r);
        Put(s, 3, i, "=B" + r + "/SUM($B$1:$B$" + last + ")");
        // Ōtaki composed and decomposed.
        Put(s, 4, i, P("=IF(MOD(A" + r + ",3)=0,\"Whangārei\",IF(MOD(A" + r + ",3)=1,\"Ōtaki\",\"O\u0304taki\"))"));
        Put(s, 5, i, P("=COUNTIF($E$1:E" + r + ",\"Ōtaki\")&\" \"&COUNTIF($E$1:E" + r + ",\"O\u0304taki\")"));
    }
    Put(s, 7, 0, "=H2+1");
    Put(s, 7, 1, "=H1+1");
    Put(s, 7, 2, "=IFERROR(H1,-1)+B" + last);
    return sheets;
}

std::vector<std::string> Shown(const Sheets& sheets) {
    std::vector<std::string> out;
    for (const auto& [r, cells] : sheets[0]->Rows)
        for (const auto& [c, d] : cells) out.push_back(d.ResultText());
    return out;
}

// Answers true `every` times, then false once: a slice of that many formulas.
std::function<bool()> SlicesOf(int every, int& slices) {
    auto count = std::make_shared<int>(0);
    return [count, every, &slices] {
        if (++*count % every) return true;
        ++slices;
        return false;
    };
}

TEST(FormulaSlices, SlicesGiveTheWholeCalculationsValuesAlsoWithEditsBetween) {
    const int32_t n = 300;
    Sheets whole = Book(n);
    formula::Engine one(whole);
    ASSERT_TRUE(one.Calculate(nullptr));
    const std::vector<std::string> expected = Shown(whole);
    EXPECT_EQ(whole[0]->Find(1, n - 1)->ResultText(), std::to_string(n * (n + 1) / 2));
    EXPECT_EQ(whole[0]->Find(7, 0)->ResultText(), "Err:522");

    for (const int every : {1, 7, 100}) {
        Sheets sliced = Book(n);
        formula::Engine e(sliced);
        int slices = 0;
        const auto more = SlicesOf(every, slices);
        size_t lastDone = 0, total = 0;
        std::set<std::pair<int32_t, int32_t>> told;
        const auto shown = [&](int, int32_t col, int32_t row) { told.insert({col, row}); };
        while (!e.Calculate(shown, more)) {
            EXPECT_TRUE(e.Busy());
            size_t done = 0;
            e.Progress(done, total);
            EXPECT_GE(done, lastDone);
            EXPECT_LT(done, total);
            lastDone = done;
        }
        EXPECT_FALSE(e.Busy());
        EXPECT_GT(slices, n * 6 / every / 2) << every;
        EXPECT_EQ(Shown(sliced), expected) << every;
        EXPECT_EQ(told.size(), size_t(n) * 6 + 3) << every;
        EXPECT_EQ(e.LastComputed(), size_t(n) * 6 + 1) << every;  // the ring of two is found, not computed
    }

    // Edits between slices: a value read by every running total, a formula
    // already computed, and one not yet computed: the end is the whole
    // calculation of the edited book.
    Sheets edited = Book(n);
    formula::Engine whole2(edited);
    Put(*edited[0], 0, 0, "1000");
    Put(*edited[0], 2, n - 1, P("=\"Ōtaki\"&A1"));
    Put(*edited[0], 7, 1, "=5");
    ASSERT_TRUE(whole2.Calculate(nullptr));
    Sheets sliced = Book(n);
    formula::Engine e(sliced);
    int slices = 0;
    const auto more = SlicesOf(40, slices);
    ASSERT_FALSE(e.Calculate(nullptr, more));
    Put(*sliced[0], 0, 0, "1000");
    e.CellChanged(0, 0, 0);
    ASSERT_FALSE(e.Calculate(nullptr, more));
    Put(*sliced[0], 2, n - 1, P("=\"Ōtaki\"&A1"));
    e.CellChanged(0, 2, n - 1);
    Put(*sliced[0], 7, 1, "=5");
    e.CellChanged(0, 7, 1);
    while (!e.Calculate(nullptr, more)) {
    }
    EXPECT_EQ(Shown(sliced), Shown(edited));
    EXPECT_EQ(sliced[0]->Find(7, 0)->ResultText(), "6");
    EXPECT_EQ(sliced[0]->Find(2, n - 1)->ResultText(), P("Ōtaki1000"));
}

// Edits of every kind between slices of every length (values read by
// many, formulas computed and not yet, formulas removed, a loop made and
// broken): the end is always the whole calculation of the edited book.
TEST(FormulaSlices, AnyEditsBetweenSlicesEndAsTheWholeCalculation) {
    const int32_t n = 120;
    std::mt19937 random(115);
    for (int round = 0; round < 6; ++round) {
        Sheets sliced = Book(n), whole = Book(n);
        formula::Engine e(sliced);
        int slices = 0;
        const auto more = SlicesOf(int(random() % 40) + 1, slices);
        bool finished = e.Calculate(nullptr, more);
        for (int edit = 0; edit < 12; ++edit) {
            const int32_t row = int32_t(random() % n), col = int32_t(random() % 8);
            const std::string r = std::to_string(row + 1);
            std::string input;
            switch (random() % 5) {
            case 0: input = std::to_string(random() % 100); break;
            case 1: input = "=A" + std::to_string(random() % n + 1) + "*2"; break;
            case 2: input = "=SUM($B$1:B" + r + ")-C" + std::to_string(random() % n + 1); break;
            case 3: input = "=H" + std::to_string(random() % 3 + 1) + "+1"; break;  // into a loop, or out
            default: break;                                                          // emptied
            }
            for (Sheets* book : {&sliced, &whole}) {
                if (input.empty())
                    (*book)[0]->Put(col, row, CellData{});
                else
                    Put(*(*book)[0], col, row, P(input));
            }
            e.CellChanged(0, col, row);
            finished = e.Calculate(nullptr, more);
        }
        while (!finished) finished = e.Calculate(nullptr, more);
        formula::Engine check(whole);
        ASSERT_TRUE(check.Calculate(nullptr));
        EXPECT_EQ(Shown(sliced), Shown(whole)) << round;
        EXPECT_FALSE(e.Stopped());
    }
}

// Stopped by the user: what was not computed shows "#CALC!" and counts as
// stopped; an edit elsewhere computes nothing, an edit of what a stopped
// formula reads computes it (and what reads it). Calculate Now computes
// every formula of the book, in slices, and a stop still stops it; once
// more it finishes the book as one whole calculation does.
TEST(FormulaSlices, StoppedFormulasWaitForTheirInputsOrCalculateNow) {
    const int32_t n = 200;
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    s.Name = "Sheet1";
    for (int32_t i = 0; i < n; ++i) {
        const std::string r = std::to_string(i + 1);
        Put(s, 0, i, std::to_string(i));
        Put(s, 1, i, "=A" + r + "*2");
        Put(s, 2, i, "=B" + r + "+1");
    }
    formula::Engine e(sheets);
    int slices = 0;
    ASSERT_FALSE(e.Calculate(nullptr, SlicesOf(50, slices)));
    size_t done = 0, total = 0;
    e.Progress(done, total);
    ASSERT_EQ(total, size_t(n) * 2);
    ASSERT_LT(done, total);
    e.Stop();
    EXPECT_FALSE(e.Busy());
    EXPECT_TRUE(e.Stopped());
    EXPECT_EQ(e.StoppedFormulas(), total - done);
    size_t calc = 0;
    for (int32_t i = 0; i < n; ++i) calc += (s.Find(1, i)->ResultText() == "#CALC!") + (s.Find(2, i)->ResultText() == "#CALC!");
    EXPECT_EQ(calc, total - done);
    // The cells the stop changed are told by the next call, which computes nothing.
    size_t told = 0;
    EXPECT_TRUE(e.Calculate([&](int, int32_t, int32_t) { ++told; }));
    EXPECT_EQ(told, total - done);
    EXPECT_EQ(e.LastComputed(), 0u);

    // A stopped pair: B of a row and the C reading it.
    int32_t row = 0;
    while (row < n && s.Find(1, row)->ResultText() != "#CALC!") ++row;
    ASSERT_LT(row, n);
    ASSERT_EQ(s.Find(2, row)->ResultText(), "#CALC!");
    Put(s, 4, 4, "5");
    e.CellChanged(0, 4, 4);
    EXPECT_TRUE(e.Calculate(nullptr));
    EXPECT_EQ(e.LastComputed(), 0u);
    EXPECT_EQ(e.StoppedFormulas(), total - done);
    Put(s, 0, row, "1000");
    e.CellChanged(0, 0, row);
    EXPECT_TRUE(e.Calculate(nullptr));
    EXPECT_EQ(e.LastComputed(), 2u);
    EXPECT_EQ(s.Find(2, row)->ResultText(), "2001");
    EXPECT_EQ(e.StoppedFormulas(), total - done - 2);

    // Calculate Now in slices, stopped again part way: its progress counts
    // every formula, and those not reached show "#CALC!" again.
    e.CalculateNow();
    slices = 0;
    ASSERT_FALSE(e.Calculate(nullptr, SlicesOf(50, slices)));
    e.Progress(done, total);
    EXPECT_EQ(total, size_t(n) * 2);
    EXPECT_EQ(done, 50u);
    e.Stop();
    EXPECT_EQ(e.StoppedFormulas(), total - done);
    EXPECT_TRUE(e.Calculate(nullptr));
    // Then to its end, and each formula once, as a whole calculation of the
    // same cells shows.
    e.CalculateNow();
    while (!e.Calculate(nullptr, SlicesOf(50, slices))) {
    }
    EXPECT_EQ(e.LastComputed(), size_t(n) * 2);
    EXPECT_FALSE(e.Stopped());
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(s.Find(2, i)->ResultText(), std::to_string((i == row ? 1000 : i) * 2 + 1)) << i;
    Sheets copy{std::make_shared<SheetData>(s)};
    formula::Engine whole(copy);
    ASSERT_TRUE(whole.Calculate(nullptr));
    for (int32_t i = 0; i < n; ++i)
        for (int32_t c = 1; c <= 2; ++c) EXPECT_EQ(s.Find(c, i)->ResultText(), copy[0]->Find(c, i)->ResultText());
    // Nothing stopped: Calculate Now computes every formula all the same.
    e.CalculateNow();
    EXPECT_TRUE(e.Calculate(nullptr));
    EXPECT_EQ(e.LastComputed(), size_t(n) * 2);
}

class Notes : public WorkbookListener {
public:
    // Neighbouring cells are told as one range: each cell of it counts.
    void WorkbookChanged(const WorkbookChange& c) override {
        if (c.What == WorkbookChange::CellsChanged)
            Cells += size_t(c.Range.Right - c.Range.Left + 1) * size_t(c.Range.Bottom - c.Range.Top + 1);
    }
    size_t Cells = 0;
};

void Load(Workbook& b, int32_t n) {
    b.BeginLoad();
    for (int32_t i = 0; i < n; ++i) {
        const std::string r = std::to_string(i + 1);
        b.SetCellText(0, 0, i, "=ROW()");
        b.SetCellText(0, 1, i, "=SUM($A$1:A" + r + ")");
        b.SetCellText(0, 2, i, P("=A" + r + "&\" O\u0304taki\""));
    }
    b.EndLoad();
}

// Through the book as the window drives it: a load that is not finished in
// its first slice asks for more, an edit between slices joins it, listeners
// hear the cells; a stop, then Calculate Now.
TEST(FormulaSlices, TheBookCalculatesInSlicesForTheWindow) {
    const int32_t n = 20000;
    Workbook b;
    Notes notes;
    b.AddListener(&notes);
    int asked = 0;
    b.SetCalculationSlices(1, [&] { ++asked; });
    Load(b, n);
    ASSERT_TRUE(b.CalculationBusy());
    EXPECT_EQ(asked, 1);
    size_t done = 0, total = 0;
    b.CalculationProgress(done, total);
    EXPECT_EQ(total, size_t(n) * 3);
    EXPECT_LT(done, total);
    b.SetCellNumber(0, 3, 0, 7);  // an edit while busy
    b.SetCellText(0, 0, n - 1, "100");
    while (!b.ContinueCalculation()) {
    }
    EXPECT_FALSE(b.CalculationBusy());
    EXPECT_GE(asked, 2);
    EXPECT_GT(notes.Cells, 0u);
    EXPECT_EQ(b.GetCellText(0, 1, n - 1), std::to_string(int64_t(n - 1) * n / 2 + 100));
    EXPECT_EQ(b.GetCellText(0, 2, 9), P("10 O\u0304taki"));
    EXPECT_FALSE(b.CalculationStopped());
    EXPECT_TRUE(b.ContinueCalculation());

    Workbook stopped;
    stopped.SetCalculationSlices(1, [] {});
    Load(stopped, n);
    ASSERT_TRUE(stopped.CalculationBusy());
    stopped.CalculationProgress(done, total);
    stopped.AddListener(&notes);
    notes.Cells = 0;
    stopped.StopCalculation();
    EXPECT_FALSE(stopped.CalculationBusy());
    EXPECT_EQ(stopped.StoppedFormulas(), total - done);
    EXPECT_EQ(notes.Cells, total - done);
    EXPECT_EQ(stopped.GetCellText(0, 1, n - 1), "#CALC!");
    stopped.SetCellNumber(0, 5, 5, 1);  // elsewhere: nothing computed again
    EXPECT_FALSE(stopped.CalculationBusy());
    EXPECT_EQ(stopped.StoppedFormulas(), total - done);
    stopped.CalculateNow();
    while (!stopped.ContinueCalculation()) {
    }
    EXPECT_FALSE(stopped.CalculationStopped());
    EXPECT_EQ(stopped.GetCellText(0, 1, n - 1), std::to_string(int64_t(n) * (n + 1) / 2));
    stopped.RemoveListener(&notes);
}

} // namespace formula_slices
