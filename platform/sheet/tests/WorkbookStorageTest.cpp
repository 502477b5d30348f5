#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace platform::sheet;

namespace {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// The row numbers a sheet keeps entries for.
std::vector<int32_t> StoredRows(const Workbook& b, int sheet) {
    std::vector<int32_t> rows;
    for (const auto& [row, cells] : detail::Sheet(b, sheet).Rows) rows.push_back(row);
    return rows;
}

} // namespace

// A sheet with cells in its first and last rows keeps two row entries
// through every structural change and its Undo and Redo; the cells and the
// formula naming the far one move as they should.
TEST(WorkbookStorage, FarCellsKeepOneEntryPerRowThroughStructuralChanges) {
    constexpr int32_t kLastCol = kSheetColumns - 1, kLastRow = kSheetRows - 1;
    Workbook b;
    b.SetCellText(0, 0, 0, "=XFD1048576*2");
    b.SetCellText(0, kLastCol, kLastRow, "21");
    b.SetCellText(0, 3, 3, P("Whangārei"));  // D4, alone in its row
    b.SetCellText(0, 2, 11, "gone");            // C12, the last of the rows deleted first
    b.SetCellText(0, 2, 12, P("O\u0304taki"));  // C13, the first row after them
    b.ClearHistory();
    ASSERT_EQ(b.GetCellText(0, 0, 0), "42");

    // Inserts answer whether they were made (none here pushes a cell off).
    const auto InsertRowsOf = [](Workbook& w, int sheet, int32_t first, int32_t count) {
        EXPECT_TRUE(w.InsertRows(sheet, first, count));
    };
    const auto InsertColumnsOf = [](Workbook& w, int sheet, int32_t first, int32_t count) {
        EXPECT_TRUE(w.InsertColumns(sheet, first, count));
    };
    struct Step {
        const char* What;
        std::function<void(Workbook&, int, int32_t, int32_t)> Change;
        int32_t First, Count;
        std::vector<int32_t> Rows;  // the rows stored afterwards
        int32_t FarCol, FarRow;     // where the far cell is then
        const char* Formula;
    } steps[] = {
        {"delete rows 6-12", &Workbook::DeleteRows, 5, 7, {0, 3, 5, kLastRow - 7}, kLastCol, kLastRow - 7, "=XFD1048569*2"},
        {"insert rows 2-8", InsertRowsOf, 1, 7, {0, 10, 12, kLastRow}, kLastCol, kLastRow, "=XFD1048576*2"},
        {"delete columns B-F (D11's, C13's)", &Workbook::DeleteColumns, 1, 5, {0, kLastRow}, kLastCol - 5, kLastRow,
         "=XEY1048576*2"},
        {"insert columns B-F", InsertColumnsOf, 1, 5, {0, kLastRow}, kLastCol, kLastRow, "=XFD1048576*2"},
        {"delete row 101", &Workbook::DeleteRows, 100, 1, {0, kLastRow - 1}, kLastCol, kLastRow - 1, "=XFD1048575*2"},
        {"insert row 1", InsertRowsOf, 0, 1, {1, kLastRow}, kLastCol, kLastRow, "=XFD1048576*2"},
    };
    std::vector<std::vector<int32_t>> before;
    for (const auto& s : steps) {
        before.push_back(StoredRows(b, 0));
        s.Change(b, 0, s.First, s.Count);
        EXPECT_EQ(StoredRows(b, 0), s.Rows) << s.What;
        EXPECT_EQ(b.GetCellInput(0, s.FarCol, s.FarRow), "21") << s.What;
        EXPECT_EQ(b.LastRow(0), s.Rows.back()) << s.What;
        const int32_t formulaRow = s.Rows.front();
        EXPECT_EQ(b.GetCellInput(0, 0, formulaRow), s.Formula) << s.What;
        EXPECT_EQ(b.GetCellText(0, 0, formulaRow), "42") << s.What;
    }
    for (size_t i = std::size(steps); i-- > 0;) {
        ASSERT_TRUE(b.Undo()) << steps[i].What;
        EXPECT_EQ(StoredRows(b, 0), before[i]) << "undo " << steps[i].What;
    }
    EXPECT_EQ(b.GetCellInput(0, 0, 0), "=XFD1048576*2");
    EXPECT_EQ(b.GetCellText(0, 0, 0), "42");
    EXPECT_EQ(b.GetCellInput(0, 3, 3), P("Whangārei"));
    EXPECT_EQ(b.GetCellInput(0, 2, 11), "gone");
    EXPECT_EQ(b.GetCellInput(0, 2, 12), P("O\u0304taki"));
    for (const auto& s : steps) {
        ASSERT_TRUE(b.Redo()) << s.What;
        EXPECT_EQ(StoredRows(b, 0), s.Rows) << "redo " << s.What;
        EXPECT_EQ(b.GetCellInput(0, s.FarCol, s.FarRow), "21") << "redo " << s.What;
    }
    EXPECT_EQ(b.GetCellText(0, 0, 1), "42");
}

// Clearing cells removes the rows they leave empty; a styled empty cell
// keeps its row.
TEST(WorkbookStorage, RowsLeftWithoutCellsAreDropped) {
    Workbook b;
    b.SetCellText(0, 0, 0, P("Ōtaki"));
    b.SetCellText(0, 2, 0, P("O\u0304taki"));
    b.SetCellText(0, 1, 5, "7");
    b.SetCellText(0, 1, 9, "8");
    CellStyle bold;
    bold.Bold = true;
    b.SetCellStyle(0, 1, 9, bold);
    b.ClearCells(0, {0, 0, 1, 9});
    EXPECT_EQ(StoredRows(b, 0), (std::vector<int32_t>{0, 9}));
    EXPECT_EQ(b.GetCellInput(0, 2, 0), P("O\u0304taki"));
    EXPECT_EQ(b.LastRow(0), 9);
    b.SetCellText(0, 2, 0, "");
    b.SetCellStyle(0, 1, 9, CellStyle{});
    EXPECT_TRUE(StoredRows(b, 0).empty());
    EXPECT_EQ(b.LastRow(0), -1);
    EXPECT_EQ(b.LastColumn(0), -1);
    b.Undo();
    b.Undo();
    b.Undo();
    EXPECT_EQ(StoredRows(b, 0), (std::vector<int32_t>{0, 5, 9}));
    EXPECT_EQ(b.GetCellInput(0, 0, 0), P("Ōtaki"));
    EXPECT_EQ(b.LastColumn(0), 2);
}

// A long column cleared from the top down, its Undo writing the cells back
// from the bottom up, and the Redo: every value comes back where it was, and
// a formula over the column follows.
TEST(WorkbookStorage, LongColumnClearedAndUndoneKeepsEveryValue) {
    constexpr int32_t kCount = 100000;
    Workbook b;
    b.BeginUpdate();
    for (int32_t r = 0; r < kCount; ++r) b.SetCellNumber(0, 0, r, r * 3 + 1);
    b.SetCellText(0, 1, 0, "=SUM(A:A)");
    b.SetCellText(0, 1, kCount + 5, P("Whangārei"));
    b.EndUpdate();
    b.ClearHistory();
    const std::string sum = NumberText(3.0 * (double(kCount) * (kCount - 1) / 2) + kCount);
    ASSERT_EQ(b.GetCellText(0, 1, 0), sum);

    const auto everyValueBack = [&] {
        int wrong = 0;
        for (int32_t r = 0; r < kCount; ++r) {
            double v = 0;
            if (!b.GetCellNumber(0, 0, r, v) || v != r * 3 + 1) ++wrong;
        }
        return wrong;
    };
    b.ClearCells(0, {0, 0, 0, kCount - 1});
    EXPECT_EQ(b.GetCellKind(0, 0, kCount / 2), CellKind::Empty);
    EXPECT_EQ(b.GetCellText(0, 1, 0), "0");
    EXPECT_EQ(detail::Sheet(b, 0).Rows.size(), 2u);
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(everyValueBack(), 0);
    EXPECT_EQ(detail::Sheet(b, 0).Rows.size(), size_t(kCount) + 1);
    EXPECT_EQ(b.GetCellText(0, 1, 0), sum);
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(b.GetCellKind(0, 0, 0), CellKind::Empty);
    EXPECT_EQ(b.LastRow(0), kCount + 5);
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(everyValueBack(), 0);
}

// A cell's stored text: copies share one block, a copy outlives the cell it
// came from, a text set from its own letters (a part of itself) keeps them,
// and the empty text holds nothing. Māori names composed and decomposed.
TEST(WorkbookStorage, StoredTextsShareTheirLettersAndOutliveTheirCells) {
    using formula::StoredText;
    const std::string names[] = {P("Whangārei"), P("O\u0304taki"), P("Ōtaki"), std::string(200, 'x') + P("ā")};
    for (const std::string& name : names) {
        StoredText t = name;
        StoredText copy = t;
        EXPECT_EQ(copy.Block(), t.Block()) << name;
        EXPECT_EQ(copy.View(), name);
        {
            StoredText gone = std::move(t);
            EXPECT_TRUE(t.empty());
        }
        EXPECT_EQ(copy.Str(), name) << "a copy outlives the text it was made from";
        copy = copy.View().substr(1);
        EXPECT_EQ(copy.Str(), name.substr(1));
        const StoredText& same = copy;
        copy = same;
        EXPECT_EQ(copy.Str(), name.substr(1));
        copy = std::string_view();
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(copy.Block(), nullptr);
        EXPECT_EQ(copy, "");
    }
    // A formula's text written through the book reads back whole.
    Workbook b;
    b.SetCellText(0, 0, 0, P("=\"Whangārei\"&\" \"&\"O\u0304taki\""));
    b.SetCellText(0, 1, 0, P("Ōtaki"));
    b.SetCellText(0, 2, 0, "=A1&\" \"&B1&\" \"&1.5");
    EXPECT_EQ(b.GetCellText(0, 2, 0), P("Whangārei O\u0304taki Ōtaki 1.5"));
    EXPECT_EQ(b.GetCellInput(0, 1, 0), P("Ōtaki"));
}

namespace {

// A cell made as the program makes it: a number, a text, or a formula with
// its result written as the engine writes it (in place, over the last).
struct CellState {
    const char* Name;
    std::function<void(CellData&)> Make;
    // What it reads back.
    CellKind Kind;
    std::string Input;
    double Value;
    std::string Result, Shown;
};

std::string Reading(CellKind kind, const std::string& input, double value, const std::string& result,
                    const std::string& shown) {
    char number[40];
    std::snprintf(number, sizeof number, "%a", value);
    return std::to_string(int(kind)) + " [" + input + "] " + number + " [" + result + "] [" + shown + "]";
}
// A cell reads at C6 (a shared form is written out there).
std::string Reading(const CellData& d) {
    return Reading(d.Kind, (d.SharesForm() ? "form " : "") + d.InputAt(2, 5), d.Value(), d.Result(), d.ResultText());
}
std::string Reading(const CellState& s) { return Reading(s.Kind, s.Input, s.Value, s.Result, s.Shown); }

// The result a formula computed, written over the cell's last one.
std::function<void(CellData&)> Computed(const std::string& input, ResultKind type, double number,
                                        const std::string& text = {}) {
    return [=](CellData& d) {
        d.Kind = CellKind::Formula;
        d.SetInput(input);
        d.ResultType = type;
        d.ResultIsNumber = type == ResultKind::Number || type == ResultKind::Boolean;
        if (d.ResultIsNumber)
            d.SetValue(number);
        else
            d.SetResult(text);
    };
}

std::vector<CellState> CellStates() {
    const std::string whangarei = P("Whangārei"), otakiDecomposed = P("O\u0304taki"), otaki = P("Ōtaki");
    const std::string longText = P(std::string(40, 'a') + "ā Ōtaki " + std::string(200, 'x'));
    return {
        {"empty", [](CellData& d) { d = CellData(); }, CellKind::Empty, "", 0, "", ""},
        {"number", [](CellData& d) { d = CellData(), d.Kind = CellKind::Number, d.SetValue(-2.5); },
         CellKind::Number, "", -2.5, "", ""},
        {"negative zero", [](CellData& d) { d = CellData(), d.Kind = CellKind::Number, d.SetValue(-0.0); },
         CellKind::Number, "", -0.0, "", ""},
        {"text cell", [=](CellData& d) { d = CellData(), d.Kind = CellKind::Text, d.SetInput(otaki); }, CellKind::Text,
         otaki, 0, "", ""},
        {"formula not computed", [](CellData& d) { d = CellData(), d.Kind = CellKind::Formula, d.SetInput("=B1"); },
         CellKind::Formula, "=B1", 0, "", ""},
        {"numeric result", Computed("=A1*2", ResultKind::Number, 1e300), CellKind::Formula, "=A1*2", 1e300, "",
         "1E+300"},
        {"truth result", Computed("=A1>0", ResultKind::Boolean, 1), CellKind::Formula, "=A1>0", 1, "", "TRUE"},
        {"text result, composed", Computed("=C1", ResultKind::Text, 0, whangarei), CellKind::Formula, "=C1", 0,
         whangarei, whangarei},
        {"text result, decomposed", Computed("=C1", ResultKind::Text, 0, otakiDecomposed), CellKind::Formula, "=C1",
         0, otakiDecomposed, otakiDecomposed},
        {"long text result", Computed("=D1", ResultKind::Text, 0, longText), CellKind::Formula, "=D1", 0, longText,
         longText},
        {"empty text result", Computed("=\"\"", ResultKind::Text, 0, ""), CellKind::Formula, "=\"\"", 0, "", ""},
        {"error result", Computed("=NA()", ResultKind::Error, 0, "#N/A"), CellKind::Formula, "=NA()", 0, "#N/A",
         "#N/A"},
        {"copy of a shared form, text result",
         [=](CellData& d) {
             Computed("", ResultKind::Text, 0, otakiDecomposed)(d);
             d.ShareForm(detail::MakeForm(2, 1, "=B2&\"" + otaki + "\""));
         },
         CellKind::Formula, "form =B6&\"" + otaki + "\"", 0, otakiDecomposed, otakiDecomposed},
    };
}

} // namespace

// A cell record holds a number or a result text in one place: copied,
// moved, assigned, swapped and rewritten from every kind into every other,
// each copy reads back what it was given, and a text's letters are held by
// exactly the copies alive (none left behind, none freed twice).
TEST(WorkbookStorage, CellRecordsKeepTheirValueAcrossEveryKindChange) {
    static_assert(sizeof(ColumnCell) == 24);
    const std::vector<CellState> states = CellStates();
    std::vector<CellData> made(states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        states[i].Make(made[i]);
        ASSERT_EQ(Reading(made[i]), Reading(states[i])) << states[i].Name;
    }
    // How many copies hold each made cell's result and input letters.
    const auto holders = [&](size_t i) {
        return std::make_pair(made[i].Result().Holders(), made[i].OwnInput().Holders());
    };
    const auto alone = [&](size_t i) {
        return std::make_pair(made[i].Result().empty() ? 0u : 1u, made[i].OwnInput().empty() ? 0u : 1u);
    };
    const auto shared = [&](size_t i) {
        return std::make_pair(made[i].Result().empty() ? 0u : 2u, made[i].OwnInput().empty() ? 0u : 2u);
    };
    for (size_t a = 0; a < states.size(); ++a)
        for (size_t b = 0; b < states.size(); ++b) {
            const std::string from = states[a].Name, to = states[b].Name, want = Reading(states[b]);
            const std::string was = Reading(states[a]);
            SCOPED_TRACE(from + " -> " + to);
            {
                CellData x(made[b]);
                EXPECT_EQ(Reading(x), want) << "copied";
                EXPECT_TRUE(x.SameContent(made[b]));
                if (a == b) EXPECT_EQ(holders(b), shared(b));
            }
            {
                CellData x(made[a]);
                x = made[b];
                EXPECT_EQ(Reading(x), want) << "assigned";
                EXPECT_EQ(holders(b), shared(b));
                if (a != b) EXPECT_EQ(holders(a), alone(a));
                const CellData& same = x;
                x = same;
                EXPECT_EQ(Reading(x), want) << "assigned itself";
                EXPECT_EQ(holders(b), shared(b));
            }
            {
                CellData x(made[a]), y(made[b]);
                x = std::move(y);
                EXPECT_EQ(Reading(x), want) << "moved in";
                if (a != b) EXPECT_EQ(holders(a), alone(a));
                EXPECT_EQ(holders(b), shared(b));
                CellData z(std::move(x));
                EXPECT_EQ(Reading(z), want) << "moved out";
                EXPECT_EQ(holders(b), shared(b));
            }
            {
                CellData x(made[a]), y(made[b]);
                x.swap(y);
                EXPECT_EQ(Reading(x), want) << "swapped";
                EXPECT_EQ(Reading(y), was) << "swapped";
                std::swap(x, y);
                EXPECT_EQ(Reading(x), was) << "swapped back";
                EXPECT_EQ(Reading(y), want) << "swapped back";
            }
            {
                // Written over in place, as the engine writes a new result
                // and a row's cells are rewritten.
                CellData x(made[a]);
                states[b].Make(x);
                EXPECT_EQ(Reading(x), want) << "rewritten";
                EXPECT_EQ(holders(a), alone(a));
            }
            {
                // A row of copies grown past its room (moved as it grows),
                // then cut back from the front.
                RowCells row;
                for (int32_t k = 0; k < 9; ++k) row.emplace_back(k, made[k % 2 ? a : b]);
                row.erase(row.begin(), row.begin() + 3);
                EXPECT_EQ(Reading(row.back().second), want) << "in a row";
                EXPECT_EQ(Reading(row.front().second), was) << "in a row";
                EXPECT_EQ(Reading(row[1].second), want) << "in a row";
                // The column shares the cell's last word: writing, swapping
                // or setting the cell's kinds leaves it be.
                row[1].second = made[a];
                row[2].second.swap(row[3].second);
                row[4].second.Style = CellData::kStyles - 1;
                row[4].second.Kind = CellKind::Formula;
                row[4].second.ResultType = ResultKind::Error;
                row[4].second.ResultIsNumber = true;
                int32_t at = 3;
                for (const auto& [col, cell] : row) EXPECT_EQ(col, at++) << "column in a row";
                EXPECT_EQ(Reading(row[1].second), was) << "in a row";
                EXPECT_EQ(row[4].second.Style, CellData::kStyles - 1);
                EXPECT_EQ(row[4].second.Kind, CellKind::Formula);
                EXPECT_EQ(row[4].second.ResultType, ResultKind::Error);
            }
            for (size_t i : {a, b}) EXPECT_EQ(holders(i), alone(i)) << "every copy gone";
        }
}

// A formula whose result turns from a number to a text (a place name, a
// long one), an error, a truth value and back, copied down a column, with
// every step undone and redone: each shows what it computed at that step.
TEST(WorkbookStorage, ResultsChangingKindThroughTheHistoryShowEachStep) {
    const std::string longName = P(std::string(30, 'a') + "Whangārei") + std::string(100, 'z');
    Workbook b;
    b.SetCellText(0, 1, 0,
                  P("=IF($A$1=1,$A$1*2,IF($A$1=2,\"Whangārei\",IF($A$1=3,NA(),IF($A$1=4,REPT(\"a\",30)&\"Whangārei\"&"
                    "REPT(\"z\",100),IF($A$1=5,\"O\u0304taki\",$A$1>5)))))"));
    b.SetCellText(0, 2, 0, "=B1");
    b.CopyCells(0, {1, 0, 2, 0});
    ASSERT_TRUE(b.PasteCells(0, {1, 1, 2, 20}));
    ASSERT_EQ(b.GetCellInput(0, 2, 20), "=B21");
    b.ClearHistory();
    struct Step {
        double A1;
        std::string Shown;
        bool Number;
    } steps[] = {
        {1, "2", true},        {2, P("Whangārei"), false}, {3, "#N/A", false},    {4, longName, false},
        {5, P("O\u0304taki"), false}, {6, "TRUE", true},          {1, "2", true},
    };
    const auto check = [&](const Step& s, const std::string& when) {
        for (int32_t r : {0, 1, 20})
            for (int32_t c : {1, 2}) {
                double v = 0;
                EXPECT_EQ(b.GetCellText(0, c, r), s.Shown) << when << " A1=" << s.A1 << " " << CellName(c, r);
                EXPECT_EQ(b.GetCellNumber(0, c, r, v), s.Number) << when << " A1=" << s.A1 << " " << CellName(c, r);
            }
    };
    for (const Step& s : steps) {
        b.SetCellNumber(0, 0, 0, s.A1);
        check(s, "set");
    }
    for (size_t i = std::size(steps) - 1; i > 0; --i) {
        ASSERT_TRUE(b.Undo());
        check(steps[i - 1], "undone");
    }
    for (size_t i = 1; i < std::size(steps); ++i) {
        ASSERT_TRUE(b.Redo());
        check(steps[i], "redone");
    }
}
