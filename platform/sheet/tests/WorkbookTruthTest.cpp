// Truth values as a kind of cell: TRUE and FALSE typed into the grid (any
// case), read from the files LibreOffice Calc writes and written back, copied
// and pasted, and read by formulas as truth values (a number to arithmetic,
// skipped by sums over ranges, on every fast path of the engine).
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {

const char* KindName(CellKind k) {
    switch (k) {
    case CellKind::Empty: return "empty";
    case CellKind::Text: return "text";
    case CellKind::Number: return "number";
    case CellKind::Formula: return "formula";
    case CellKind::Boolean: return "truth";
    }
    return "?";
}

struct TruthGrid {
    Workbook Book;
    WorkbookView View{Book};
    TruthGrid() {
        View.resize(640, 400);
        View.show();
        View.activateWindow();
        (void)QTest::qWaitForWindowActive(&View);
        View.setFocus();
        QApplication::processEvents();
    }
    QWidget* Target() {
        QWidget* w = QApplication::focusWidget();
        return w ? w : &View;
    }
    // As a user types: the first key opens the cell's editor, Enter commits.
    void Type(int32_t col, int32_t row, const QString& text) {
        View.SelectRange(CellRange{col, row, col, row});
        for (QChar ch : text) {
            if (ch.unicode() < 128)
                QTest::keyClicks(Target(), QString(ch));
            else
                QTest::sendKeyEvent(QTest::Click, Target(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        QTest::keyClick(Target(), Qt::Key_Return);
    }
    Qt::Alignment Align(int32_t col, int32_t row) const {
        const QAbstractItemModel* m = View.model();
        return Qt::Alignment(m->data(m->index(row, col), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
    }
};

std::string Cp(const char* utf8) { return platform::Utf8ToCp1252(utf8); }

// What a cell is, for comparing books: its kind and what it shows.
std::string Seen(const Workbook& b, int sheet, int32_t col, int32_t row) {
    return std::string(KindName(b.GetCellKind(sheet, col, row))) + " " + b.GetCellText(sheet, col, row);
}

} // namespace

// Each entry typed into the real grid: what it becomes, what it shows, where
// it stands, and the editor's text, which typed again gives the same.
TEST(WorkbookTruth, TypedTrueOrFalseInAnyCaseIsATruthValueShownCentred) {
    struct Case {
        const char* typed;  // UTF-8
        CellKind kind;
        const char* shown;
        Qt::Alignment align;
        const char* edit;
    } cases[] = {
        {"TRUE", CellKind::Boolean, "TRUE", Qt::AlignHCenter, "TRUE"},
        {"true", CellKind::Boolean, "TRUE", Qt::AlignHCenter, "TRUE"},
        {"False", CellKind::Boolean, "FALSE", Qt::AlignHCenter, "FALSE"},
        {" fAlSe ", CellKind::Boolean, "FALSE", Qt::AlignHCenter, "FALSE"},
        // An apostrophe keeps the word a text, and its editor keeps the apostrophe.
        {"'TRUE", CellKind::Text, "TRUE", Qt::AlignLeft, "'TRUE"},
        {"TRUEE", CellKind::Text, "TRUEE", Qt::AlignLeft, "TRUEE"},
        {"TRUE Ōtaki", CellKind::Text, "TRUE Ōtaki", Qt::AlignLeft, "TRUE Ōtaki"},
        {"Whangārei", CellKind::Text, "Whangārei", Qt::AlignLeft, "Whangārei"},
        {"1", CellKind::Number, "1", Qt::AlignRight, "1"},
        // A formula's truth value stands where a stored one does.
        {"=1=1", CellKind::Formula, "TRUE", Qt::AlignHCenter, "=1=1"},
        {"=A1", CellKind::Formula, "TRUE", Qt::AlignHCenter, "=A1"},
    };
    TruthGrid g;
    int32_t row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        g.Type(0, row, QString::fromUtf8(c.typed));
        EXPECT_STREQ(KindName(g.Book.GetCellKind(0, 0, row)), KindName(c.kind));
        EXPECT_EQ(g.Book.GetCellText(0, 0, row), Cp(c.shown));
        EXPECT_EQ(g.Align(0, row), c.align);
        const std::string edit = g.Book.GetCellEditText(0, 0, row);
        EXPECT_EQ(edit, Cp(c.edit));
        // The editor's text typed again into the next column.
        g.Type(1, row, QString::fromStdString(platform::Cp1252ToUtf8(edit)));
        EXPECT_EQ(Seen(g.Book, 0, 1, row), Seen(g.Book, 0, 0, row));
        ++row;
    }
    // A truth value reads as 1 or 0 where a number is asked for.
    double v = -1;
    bool truth = true;
    ASSERT_TRUE(g.Book.GetCellNumber(0, 0, 2, v));
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(g.Book.GetCellTruth(0, 0, 0, truth));
    EXPECT_TRUE(truth);
    EXPECT_FALSE(g.Book.GetCellTruth(0, 0, 8, truth));  // the number 1
    // Typed over a number and undone: the number again, then the truth value.
    g.Type(0, 8, "false");
    EXPECT_EQ(Seen(g.Book, 0, 0, 8), "truth FALSE");
    ASSERT_TRUE(g.Book.Undo());
    EXPECT_EQ(Seen(g.Book, 0, 0, 8), "number 1");
    ASSERT_TRUE(g.Book.Redo());
    EXPECT_EQ(Seen(g.Book, 0, 0, 8), "truth FALSE");
}

// A long column of numbers, truth values and texts read by formulas that
// take the engine's fast paths (range caches, the criteria index, lookups,
// running totals): each counts a truth value as its own kind, never as a
// number, also after cells change kind.
TEST(WorkbookTruth, FormulasOverManyCellsTellTruthValuesFromNumbers) {
    constexpr int32_t kRows = 3000;
    Workbook b;
    std::vector<int> kinds(kRows);  // 0 number, 1 TRUE, 2 FALSE, 3 text
    b.BeginUpdate();
    for (int32_t r = 0; r < kRows; ++r) {
        kinds[size_t(r)] = r % 7 == 0 ? 1 : r % 7 == 3 ? 2 : r % 11 == 5 ? 3 : 0;
        const int k = kinds[size_t(r)];
        b.EnterCellText(0, 0, r, k == 1 ? "TRUE" : k == 2 ? "false" : k == 3 ? Cp("Ōtaki") : std::to_string(r % 5));
        b.SetCellNumber(0, 1, r, r);
        // Running totals down the column.
        b.SetCellText(0, 2, r, "=SUM($A$1:A" + std::to_string(r + 1) + ")");
    }
    const std::string all = "$A$1:$A$" + std::to_string(kRows), keys = "$A$1:$B$" + std::to_string(kRows);
    const std::vector<std::string> formulas = {
        "=SUM(" + all + ")",           "=COUNT(" + all + ")",         "=COUNTA(" + all + ")",
        "=COUNTIF(" + all + ",TRUE)",  "=COUNTIF(" + all + ",FALSE)", "=COUNTIF(" + all + ",1)",
        "=COUNTIF(" + all + ",\">0\")", "=MATCH(FALSE," + all + ",0)", "=VLOOKUP(TRUE," + keys + ",2,FALSE)",
        "=SUMIF(" + all + ",TRUE,$B$1:$B$" + std::to_string(kRows) + ")",
        "=AVERAGE(" + all + ")",       "=MAX(" + all + ")",
    };
    // Each many times over, as a column of them fills down.
    for (int32_t r = 0; r < 40; ++r)
        for (size_t f = 0; f < formulas.size(); ++f) b.SetCellText(0, 4 + int32_t(f), r, formulas[f]);
    b.EndUpdate();
    const auto expected = [&](size_t f) -> double {
        double sum = 0, count = 0, trues = 0, falses = 0, ones = 0, positive = 0, max = 0, sumTrue = 0;
        int32_t firstFalse = -1, firstTrue = -1;
        for (int32_t r = 0; r < kRows; ++r) {
            const int k = kinds[size_t(r)];
            if (k == 0) {
                const double v = r % 5;
                sum += v, ++count, ones += v == 1, positive += v > 0, max = std::max(max, v);
            }
            if (k == 1) ++trues, sumTrue += r, firstTrue = firstTrue < 0 ? r : firstTrue;
            if (k == 2) ++falses, firstFalse = firstFalse < 0 ? r : firstFalse;
        }
        const double answers[] = {sum, count, double(kRows), trues, falses, ones, positive, double(firstFalse + 1),
                                  double(firstTrue), sumTrue, sum / count, max};
        return answers[f];
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (size_t f = 0; f < formulas.size(); ++f)
            for (int32_t r : {0, 39}) {
                double shown = -1;
                EXPECT_TRUE(b.GetCellNumber(0, 4 + int32_t(f), r, shown)) << formulas[f] << " " << b.GetCellText(0, 4 + int32_t(f), r);
                EXPECT_NEAR(shown, expected(f), 1e-9) << formulas[f];
            }
        double running = 0;
        for (int32_t r = 0; r < kRows; ++r) {
            if (kinds[size_t(r)] == 0) running += r % 5;
            if (r % 499 == 0 || r == kRows - 1) {
                double shown = -1;
                ASSERT_TRUE(b.GetCellNumber(0, 2, r, shown)) << r;
                EXPECT_EQ(shown, running) << "running total at row " << r + 1;
            }
        }
    };
    check("as written");
    // Cells change kind: numbers become truth values and truth values numbers.
    for (int32_t r : {1, 2, 7, 1000, 2999}) {
        int& k = kinds[size_t(r)];
        if (k == 0) {
            b.SetCellTruth(0, 0, r, true);
            k = 1;
        } else {
            b.SetCellNumber(0, 0, r, r % 5);
            k = 0;
        }
    }
    check("after cells changed kind");
}

// Copied and pasted inside the book a truth value stays one (and a cut
// moves it); arithmetic on the copy reads it; undo takes the paste back.
TEST(WorkbookTruth, CopiedAndPastedTruthValuesStayTruthValues) {
    Workbook b;
    b.EnterCellText(0, 0, 0, "TRUE");
    b.SetCellTruth(0, 0, 1, false);
    b.SetCellText(0, 0, 2, Cp("Whangārei"));
    // Written as a text (as the data link writes its cells), the word keeps its letters.
    b.SetCellText(0, 1, 0, "True");
    EXPECT_EQ(Seen(b, 0, 1, 0), "text True");
    b.CopyCells(0, {0, 0, 0, 2});
    std::string reason;
    ASSERT_TRUE(b.PasteCells(0, {2, 0, 2, 0}, &reason)) << reason;
    EXPECT_EQ(Seen(b, 0, 2, 0), "truth TRUE");
    EXPECT_EQ(Seen(b, 0, 2, 1), "truth FALSE");
    EXPECT_EQ(Seen(b, 0, 2, 2), Cp("text Whangārei"));
    b.SetCellText(0, 3, 0, "=C1+C2+1");
    b.SetCellText(0, 3, 1, "=SUM(C1:C3)");
    EXPECT_EQ(b.GetCellText(0, 3, 0), "2");
    EXPECT_EQ(b.GetCellText(0, 3, 1), "0");
    b.CopyCells(0, {0, 0, 0, 1}, true);
    ASSERT_TRUE(b.PasteCells(0, {5, 5, 5, 5}, &reason)) << reason;
    EXPECT_EQ(Seen(b, 0, 5, 5), "truth TRUE");
    EXPECT_EQ(Seen(b, 0, 5, 6), "truth FALSE");
    EXPECT_EQ(Seen(b, 0, 0, 0), "empty ");
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(Seen(b, 0, 0, 0), "truth TRUE");
    EXPECT_EQ(Seen(b, 0, 5, 5), "empty ");
}

// Files LibreOffice Calc saved (tests/data/calc-truth.*, made by
// scripts/truth-files.py): stored truth values come back as truth values,
// the text "TRUE" as a text, and our .xlsx of the book reads back the same.
TEST(WorkbookTruth, TruthValuesComeBackFromCalcsFilesAndOurs) {
    struct Expect {
        int32_t col, row;
        const char* seen;  // kind and text, UTF-8
    } cells[] = {
        {0, 0, "truth TRUE"},  {1, 0, "truth FALSE"},      {3, 0, "truth FALSE"},
        {0, 1, "number 5"},    {1, 1, "text Whangārei"},  {2, 1, "text TRUE"},
        {0, 2, "formula 2"},   {1, 2, "formula FALSE"},
        // The book's own rule: a sum over a range leaves truth values out.
        {2, 2, "formula 5"},   {3, 2, "formula 1"},
        {0, 3, "truth TRUE"},  {0, 4, "truth TRUE"},       {1, 4, "number 0"},
    };
    TempDir dir;
    for (const char* ext : {"ods", "xlsx"}) {
        SCOPED_TRACE(ext);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-truth." + ext,
                                       error))
            << error;
        for (const auto& c : cells) EXPECT_EQ(Seen(b, 0, c.col, c.row), Cp(c.seen)) << CellName(c.col, c.row);
        const std::string file = dir / (std::string("back-") + ext + ".xlsx");
        ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
        // Kept where asked, for Calc to judge (scripts/truth-files.py check).
        if (const char* keep = std::getenv("BRAKON_TRUTH_XLSX")) {
            ASSERT_TRUE(ExportWorkbookXlsx(b, std::string(keep) + "/truth-from-" + ext + ".xlsx", error)) << error;
        }
        Workbook again;
        ASSERT_TRUE(ImportWorkbookFile(again, file, error)) << error;
        for (int32_t r = 0, rEnd = b.LastRow(0), cEnd = b.LastColumn(0); r <= rEnd; ++r)
            for (int32_t c = 0; c <= cEnd; ++c)
                EXPECT_EQ(Seen(again, 0, c, r), Seen(b, 0, c, r)) << CellName(c, r);
    }
    // A .csv holds no kinds: its words stay the texts the data link wrote.
    Workbook csv;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(csv, Cp("TRUE,false,Ōtaki,'TRUE,1\n"), ImportFormat::Csv, error)) << error;
    const char* row[] = {"text TRUE", "text false", "text Ōtaki", "text 'TRUE", "number 1"};
    for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(Seen(csv, 0, c, 0), Cp(row[c])) << c;
}
