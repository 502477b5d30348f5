// The data-link window when its workbook's calculation stopped short: a bar
// above the cells says how many formulas were not computed, which (when
// few) and why, a save and an export say that the file holds them, and once
// the book computes whole the bar goes. A long calculation goes on in
// slices while the window takes keys, shows its progress, and stops on Esc
// or the Stop button; Calculate Now (F9) computes every formula again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/window/B8DataLinkSpreadsheet.h"
#include "extensions/datalink/window/B8DatalinkMainFm.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "extensions/datalink/window/tests/support/DataLinkWindowFixture.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/gui/FileDialog.h"
#include "platform/sheet/WorkbookView.h"

namespace stopped_bar {

using datalink_window_support::AnswerFileDialog;

struct TNotedDialogs : TQDialogService {
    std::vector<std::string> Texts;
    std::vector<TQMsgKind> Kinds;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) override {
        Texts.push_back(text);
        Kinds.push_back(kind);
        return buttons == TQMsgButtons::OK ? TQMsgResult::OK : TQMsgResult::Yes;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

class DataLinkStoppedBar : public ::testing::Test {
protected:
    void SetUp() override {
        Scope.Open("dlstop");
        Dir = Scope.Dir;
        Controller = TB8ControlerDatalink::Instance();
        Form = static_cast<TB8DataLinkMainForm*>(Controller->GetWindow());
        Form->Dialogs = &Dialogs;
        Form->StayOnTop = false;
        Form->GetBook()->Dialogs = &Dialogs;
    }
    void TearDown() override { Scope.Close(); }
    // The bar's place in the window, as drawn: its middle row of pixels
    // holds its own colour where no letter is.
    bool BarDrawn() {
        const QImage shot = Form->grab().toImage();
        if (!Form->StoppedBar->isVisible()) return false;
        const QPoint at = Form->StoppedBar->mapTo(Form, QPoint(Form->StoppedBar->width() - 3, 2));
        const QColor c = shot.pixelColor(at);
        return std::abs(c.red() - 0xff) < 12 && std::abs(c.green() - 0xf1) < 12 && std::abs(c.blue() - 0xb8) < 12;
    }
    // Shown, active and the keys in the grid, as the user finds it.
    void ShowActive() {
        Form->resize(742, 420);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Form->GetBook()->View()->setFocus();
        QApplication::processEvents();
    }
    // The window's event loop until the calculation ends (each turn runs the
    // next slice); false if it did not end within `turns`.
    bool RunUntilCalculated(int turns = 1'000'000) {
        while (Form->Book().CalculationBusy() && turns-- > 0) QApplication::processEvents();
        QApplication::processEvents();
        return !Form->Book().CalculationBusy();
    }
    std::string BarText() { return Form->StoppedBar->text().toStdString(); }
    // A count as the window writes it: 1234 as "1,234".
    static std::string Grouped(size_t n) {
        std::string s = std::to_string(n);
        for (int at = int(s.size()) - 3; at > 0; at -= 3) s.insert(size_t(at), ",");
        return s;
    }
    size_t CalcShown(int32_t col, int32_t rows) {
        size_t n = 0;
        for (int32_t r = 0; r < rows; ++r) n += Form->Book().GetCellText(0, col, r) == "#CALC!";
        return n;
    }

    datalink_window_support::WindowScope Scope;
    TB8ControlerDatalink* Controller = nullptr;
    TB8DataLinkMainForm* Form = nullptr;
    TNotedDialogs Dialogs;
    std::string Dir;
};

TEST_F(DataLinkStoppedBar, TheWindowSaysHowManyFormulasWereNotComputedUntilTheBookComputesWhole) {
    Form->resize(742, 420);
    Form->show();
    QApplication::processEvents();
    EXPECT_FALSE(Form->StoppedBar->isVisible());
    platform::sheet::Workbook& book = Form->Book();
    const int32_t kFormulas = 3000;
    // A place name repeated to 24,000 letters (as long as a file's cell
    // holds), copied and counted by three thousand formulas (each copy its
    // own work, so that a slice of a millisecond holds a few of them): in
    // the window there is no limit of work, the book computes whole in
    // slices.
    const std::string place = platform::Utf8ToCp1252("\xC5\x8Ctaki ");
    std::string huge;
    for (int i = 0; i < 4000; ++i) huge += place;
    const auto fill = [&] {
        book.BeginUpdate();
        book.SetCellText(0, 0, 0, huge);
        for (int32_t r = 0; r < kFormulas; ++r) book.SetCellText(0, 1, r, "=LEN(SUBSTITUTE($A$1,\"a\",\"a\"))");
        book.EndUpdate();
    };
    fill();
    ASSERT_TRUE(RunUntilCalculated());
    EXPECT_EQ(book.StoppedFormulas(), 0u);
    EXPECT_EQ(book.GetCellText(0, 1, kFormulas - 1), "24000");
    EXPECT_FALSE(Form->StoppedBar->isVisible());

    // Computed again in slices of a millisecond and stopped by the Stop
    // button: the bar says how many were not computed, and why.
    Form->SetCalculationSliceMs(1);
    book.SetCellText(0, 0, 0, "x");
    ASSERT_TRUE(RunUntilCalculated());
    fill();
    ASSERT_TRUE(book.CalculationBusy());
    QPushButton* stop = Form->findChild<QPushButton*>("StopCalculation");
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(RunUntilCalculated());
    const size_t stopped = book.StoppedFormulas();
    ASSERT_GT(stopped, 1000u);
    size_t shown = 0;
    for (int32_t r = 0; r < kFormulas; ++r) {
        const std::string text = book.GetCellText(0, 1, r);
        shown += text == "#CALC!";
        if (text != "#CALC!") EXPECT_EQ(text, "24000") << r;
    }
    EXPECT_EQ(shown, stopped);
    ASSERT_TRUE(Form->StoppedBar->isVisible());
    EXPECT_EQ(BarText(), Grouped(stopped) +
                             " formulas were not computed: the calculation was stopped. Their cells show #CALC!; "
                             "they are computed again when a cell they read changes, or by Calculate Now (F9).");
    EXPECT_TRUE(BarDrawn());
    // An edit of a cell no formula reads computes none of them again.
    book.SetCellText(0, 5, 0, "Ōtaki");
    ASSERT_TRUE(RunUntilCalculated());
    EXPECT_EQ(book.StoppedFormulas(), stopped);

    // Saving and exporting say that the file holds them.
    AnswerFileDialog(Dir + "/Trips");
    Form->ActionFileSaveWorkbook->trigger();
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_EQ(Dialogs.Kinds[0], TQMsgKind::Warning);
    EXPECT_EQ(Dialogs.Texts[0], "Trips.dlw was saved with " + Grouped(stopped) +
                                    " formulas not computed (the calculation was stopped): the file holds no value "
                                    "for them; they are computed when it is opened.");
    AnswerFileDialog(Dir + "/Trips export");
    Form->ActionFileExportExcel->trigger();
    ASSERT_EQ(Dialogs.Texts.size(), 2u);
    EXPECT_EQ(Dialogs.Texts[1].rfind("Trips export.xlsx was saved with ", 0), 0u) << Dialogs.Texts[1];

    // A short name in A1: every formula computes, the bar goes.
    book.SetCellText(0, 0, 0, place);
    ASSERT_TRUE(RunUntilCalculated());
    EXPECT_EQ(book.StoppedFormulas(), 0u);
    EXPECT_EQ(book.GetCellText(0, 1, kFormulas - 1), "6");
    EXPECT_FALSE(Form->StoppedBar->isVisible());
    EXPECT_FALSE(BarDrawn());
    // A save says nothing more.
    Form->ActionFileSaveWorkbook->trigger();
    Form->ActionFileExportExcel->trigger();
    EXPECT_EQ(Dialogs.Texts.size(), 2u);
}

// A book of 9,999 formulas that each multiply a column of 100 numbers by
// their own row's A: one calculation of many slices of a millisecond, well
// within the book's limit of work. E1 reads D1, which the user types while
// the calculation goes on.
constexpr int32_t kRows = 9999;
const char* const kProgress = "^Calculating\u2026 (\\d{1,3}(,\\d{3})*|\\d) of 10,000 formulas$";

void FillSlowBook(platform::sheet::Workbook& book) {
    book.BeginUpdate();
    for (int32_t r = 0; r < 1000; ++r) book.SetCellNumber(0, 2, r, r % 7);
    for (int32_t r = 0; r < kRows; ++r) {
        book.SetCellNumber(0, 0, r, r % 10);
        book.SetCellText(0, 1, r, "=SUMPRODUCT($C$1:$C$1000*A" + std::to_string(r + 1) + ")");
    }
    book.SetCellText(0, 4, 0, "=D1*2");
    book.EndUpdate();
}

// What a B shows once computed: column C's total times its A. C1:C1000
// hold 0..6 over and over: 142 runs of 21 and 0 + ... + 5.
constexpr double kTotal = 142 * 21 + 15;
std::string Times(double total, double a) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", total * a);
    return text;
}

// The progress's count of formulas done, or -1 when the text is not the
// progress.
long Done(const QString& progress) {
    const QRegularExpressionMatch m = QRegularExpression(QString::fromUtf8(kProgress)).match(progress);
    if (!m.hasMatch()) return -1;
    return m.captured(1).remove(',').toLong();
}

TEST_F(DataLinkStoppedBar, ALongCalculationShowsItsProgressTakesKeysAndStopsOnEscOrStopUntilCalculateNow) {
    ShowActive();
    Form->SetCalculationSliceMs(1);
    platform::sheet::Workbook& book = Form->Book();
    platform::sheet::WorkbookView* view = Form->GetBook()->View();
    FillSlowBook(book);
    // The first slice ran inside the change; the window goes on between its
    // events and says how far the calculation is.
    ASSERT_TRUE(book.CalculationBusy());
    ASSERT_TRUE(Form->CalculatingBar->isVisible());
    const long first = Done(Form->CalculatingText->text());
    ASSERT_GE(first, 0) << Form->CalculatingText->text().toStdString();
    long later = first;
    for (int turn = 0; turn < 3 && book.CalculationBusy(); ++turn) QApplication::processEvents();
    ASSERT_TRUE(book.CalculationBusy());
    later = Done(Form->CalculatingText->text());
    EXPECT_GT(later, first) << Form->CalculatingText->text().toStdString();
    EXPECT_LT(later, 10000);
    // Keys typed into the grid meanwhile are taken: 7 into D1.
    view->SelectRange({3, 0, 3, 0});
    QTest::keyClicks(QApplication::focusWidget(), "7");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(book.GetCellInput(0, 3, 0), "7");
    ASSERT_TRUE(book.CalculationBusy());
    // Esc in a cell's editor leaves the edit and nothing more.
    view->SelectRange({3, 1, 3, 1});
    QTest::keyClicks(QApplication::focusWidget(), "9");
    ASSERT_NE(QApplication::focusWidget(), view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(book.GetCellKind(0, 3, 1), platform::sheet::CellKind::Empty);
    ASSERT_TRUE(book.CalculationBusy());

    // Esc in the grid stops it: the bar says how many and why.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(book.CalculationBusy());
    QApplication::processEvents();
    EXPECT_FALSE(Form->CalculatingBar->isVisible());
    const size_t stopped = book.StoppedFormulas();
    ASSERT_GT(stopped, 5u);
    EXPECT_EQ(CalcShown(1, kRows) + (book.GetCellText(0, 4, 0) == "#CALC!"), stopped);
    ASSERT_TRUE(Form->StoppedBar->isVisible());
    EXPECT_EQ(BarText(), Grouped(stopped) +
                             " formulas were not computed: the calculation was stopped. Their cells show #CALC!; "
                             "they are computed again when a cell they read changes, or by Calculate Now (F9).");
    EXPECT_TRUE(BarDrawn());
    // Esc with nothing under way stops nothing and leaves the grid's own.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(book.StoppedFormulas(), stopped);

    // F9 computes every formula of the book again, those computed before
    // the stop too, in slices with its progress; Esc stops it as any other,
    // and F9 once more finishes the book. The bar goes.
    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_TRUE(book.CalculationBusy());
    QApplication::processEvents();
    ASSERT_TRUE(book.CalculationBusy());
    EXPECT_GE(Done(Form->CalculatingText->text()), 0) << Form->CalculatingText->text().toStdString();
    size_t done = 0, total = 0;
    book.CalculationProgress(done, total);
    EXPECT_EQ(total, size_t(kRows) + 1);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(book.CalculationBusy());
    EXPECT_EQ(book.StoppedFormulas(), total - done);
    EXPECT_GT(book.StoppedFormulas(), stopped);
    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_TRUE(book.CalculationBusy());
    ASSERT_TRUE(RunUntilCalculated());
    EXPECT_EQ(book.StoppedFormulas(), 0u);
    EXPECT_FALSE(Form->StoppedBar->isVisible());
    EXPECT_FALSE(Form->CalculatingBar->isVisible());
    for (int32_t r : {0, 1, 4998, kRows - 1}) EXPECT_EQ(book.GetCellText(0, 1, r), Times(kTotal, r % 10)) << r;
    EXPECT_EQ(CalcShown(1, kRows), 0u);
    EXPECT_EQ(book.GetCellText(0, 4, 0), "14");

    // An edit of C1, which every B reads: the Stop button stops it.
    book.SetCellNumber(0, 2, 0, 1000);
    ASSERT_TRUE(book.CalculationBusy());
    QApplication::processEvents();
    ASSERT_TRUE(Form->StopButton->isVisible());
    QTest::mouseClick(Form->StopButton, Qt::LeftButton);
    EXPECT_FALSE(book.CalculationBusy());
    const size_t stoppedAgain = book.StoppedFormulas();
    EXPECT_GT(stoppedAgain, 5u);
    EXPECT_EQ(CalcShown(1, kRows), stoppedAgain);
    EXPECT_NE(BarText().find(" not computed: the calculation was stopped."), std::string::npos) << BarText();
    // The keys stay with the grid.
    EXPECT_EQ(QApplication::focusWidget(), view);
    // Calculate Now from the Edit menu, where the data commands are.
    QAction* item = nullptr;
    for (QAction* a : Form->EditMenu->actions())
        if (a->text() == "Calculate &Now") item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F9));
    item->trigger();
    ASSERT_TRUE(RunUntilCalculated());
    EXPECT_EQ(book.StoppedFormulas(), 0u);
    EXPECT_FALSE(Form->StoppedBar->isVisible());
    for (int32_t r : {0, 3, kRows - 1}) EXPECT_EQ(book.GetCellText(0, 1, r), Times(kTotal + 1000, r % 10)) << r;
}

TEST_F(DataLinkStoppedBar, AFewStoppedFormulasAreNamedByTheirCells) {
    ShowActive();
    Form->SetCalculationSliceMs(1);
    platform::sheet::Workbook& book = Form->Book();
    FillSlowBook(book);
    ASSERT_TRUE(book.CalculationBusy());
    QTest::mouseClick(Form->StopButton, Qt::LeftButton);
    ASSERT_GT(book.StoppedFormulas(), 5u);
    // Every stopped B but the last two is computed again by an edit of its A
    // (to a number none held).
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < kRows; ++r)
        if (book.GetCellText(0, 1, r) == "#CALC!") rows.push_back(r);
    ASSERT_GT(rows.size(), 3u);
    if (book.GetCellText(0, 4, 0) == "#CALC!") book.SetCellNumber(0, 3, 0, 3);
    book.BeginUpdate();
    for (size_t i = 0; i + 2 < rows.size(); ++i) book.SetCellNumber(0, 0, rows[i], 11);
    book.EndUpdate();
    ASSERT_TRUE(RunUntilCalculated());
    const int32_t a = rows[rows.size() - 2], b = rows.back();
    const std::string cellA = "B" + std::to_string(a + 1), cellB = "B" + std::to_string(b + 1);
    struct Case {
        int32_t Edit;  // the row whose A is edited next, or -1
        std::string Said;
    };
    const Case cases[] = {
        {-1, "2 formulas were not computed (" + cellA + ", " + cellB +
                 "): the calculation was stopped. Their cells show #CALC!; they are computed again when a cell they "
                 "read changes, or by Calculate Now (F9)."},
        {a, "1 formula was not computed (" + cellB +
                "): the calculation was stopped. Its cell shows #CALC!; it is computed again when a cell it reads "
                "changes, or by Calculate Now (F9)."},
        {b, ""},
    };
    for (const Case& c : cases) {
        if (c.Edit >= 0) {
            book.SetCellNumber(0, 0, c.Edit, 12);
            ASSERT_TRUE(RunUntilCalculated());
            EXPECT_EQ(book.GetCellText(0, 1, c.Edit), Times(kTotal, 12));
        }
        EXPECT_EQ(Form->StoppedBar->isVisible(), !c.Said.empty());
        if (!c.Said.empty()) EXPECT_EQ(BarText(), c.Said);
    }
}

// A save or an export while a calculation goes on writes the values whole:
// what is left is computed first.
TEST_F(DataLinkStoppedBar, ASaveOrExportDuringACalculationWaitsForItsEnd) {
    ShowActive();
    Form->SetCalculationSliceMs(1);
    platform::sheet::Workbook& book = Form->Book();
    FillSlowBook(book);
    const struct {
        QAction* Action;
        const char* Name;
    } cases[] = {{Form->ActionFileSaveWorkbook, "/Trips"}, {Form->ActionFileExportExcel, "/Trips export"}};
    for (const auto& c : cases) {
        book.SetCellNumber(0, 2, 0, book.GetCellText(0, 2, 0) == "0" ? 7 : 0);
        ASSERT_TRUE(book.CalculationBusy()) << c.Name;
        AnswerFileDialog(Dir + c.Name);
        c.Action->trigger();
        EXPECT_FALSE(book.CalculationBusy()) << c.Name;
        EXPECT_EQ(book.StoppedFormulas(), 0u) << c.Name;
        EXPECT_FALSE(Form->CalculatingBar->isVisible()) << c.Name;
        const double total = kTotal + (book.GetCellText(0, 2, 0) == "7" ? 7 : 0);
        for (int32_t r : {0, 1, kRows - 1}) EXPECT_EQ(book.GetCellText(0, 1, r), Times(total, r % 10)) << r;
        EXPECT_TRUE(Dialogs.Texts.empty()) << Dialogs.Texts.front();
    }
}

} // namespace stopped_bar
