// The data-link window offscreen: header buttons and menus, double clicks,
// decorations as pixels, the sheet and file commands with scripted answers,
// paste, undo, border presets, the settings dialog, the workbook and link
// file round trip.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QInputDialog>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QToolTip>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "extensions/datalink/window/B8DataLinkCfgSettingsFm.h"
#include "extensions/datalink/window/B8DataLinkSpreadsheet.h"
#include "extensions/datalink/window/B8DatalinkMainFm.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QUnattendedClose.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "extensions/datalink/window/tests/support/DataLinkWindowFixture.h"
#include "mapdata/trees/B8Goto.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/gui/FileDialog.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookView.h"

namespace fs = std::filesystem;
using platform::sheet::CellStyle;
using D = TBNDataLinkDirectCfg;

namespace {

struct TScriptedDialogs : TQDialogService {
    std::vector<std::string> Texts;
    std::vector<TQMsgKind> Kinds;  // of each text
    std::deque<TQMsgResult> Answers; // questions; empty: Yes
    bool ColorOk = true;
    uint32_t Color = 0;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) override {
        Texts.push_back(text);
        Kinds.push_back(kind);
        if (buttons == TQMsgButtons::OK) return TQMsgResult::OK;
        if (Answers.empty()) return TQMsgResult::Yes;
        const TQMsgResult a = Answers.front();
        Answers.pop_front();
        return a;
    }
    bool ExecuteColorDialog(TQColorDialogState& state) override {
        Texts.push_back("colour dialog");
        Kinds.push_back(TQMsgKind::Information);
        if (ColorOk) state.Color = Color;
        return ColorOk;
    }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

class DataLinkWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Scope.Open("dlwin");
        Dir = Scope.Dir;
        Controller = TB8ControlerDatalink::Instance();
        Form = static_cast<TB8DataLinkMainForm*>(Controller->GetWindow());
        Form->Dialogs = &Dialogs;
        Form->StayOnTop = false;
        Link = Form->GetBook();
        Link->Dialogs = &Dialogs;
    }
    void TearDown() override { Scope.Close(); }
    platform::sheet::Workbook& Book() { return Form->Book(); }
    TBNDataLinkSheetCfg* Cfg() { return Form->GetActiveLinkCfg(); }
    void Put(int32_t c, int32_t r, const std::string& text) { Book().SetCellText(Book().ActiveSheet(), c, r, text); }
    std::string Text(int32_t c, int32_t r) { return Book().GetCellText(Book().ActiveSheet(), c, r); }
    // A linked sheet: A coordinates, B a border colour, C "Show" (yes/no).
    void LinkThree() {
        Cfg()->SelectLinkType(1);
        Cfg()->SetColumnSheetIndex(D::dcCoordinate, 0);
        Cfg()->SetColumnSheetIndex(D::dcBorderColor, 1);
        Cfg()->SetColumnSheetIndex(D::dcShow, 2);
    }
    // Answers the next file dialog with the name (empty: cancel).
    void AnswerFileDialog(const std::string& name) {
        platform::SetFileDialogAnswer([name, this](platform::FileDialogSpec& spec) -> std::optional<bool> {
            Filters.push_back(spec.Filter);
            if (name.empty()) return false;
            spec.FileName = name;
            return true;
        });
    }
    void ShowSized() {
        Form->resize(742, 420);
        Form->show();
        QApplication::processEvents();
    }
    // Shown, active and the keys in the grid, as the user finds it.
    void ShowActive() {
        ShowSized();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Link->View()->setFocus();
    }
    void ClickCell(int32_t col, int32_t row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        platform::sheet::WorkbookView* v = Link->View();
        const QModelIndex i = v->model()->index(row, col);
        v->scrollTo(i);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, v->visualRect(i).center());
    }
    std::string Input(int32_t c, int32_t r) { return Book().GetCellInput(Book().ActiveSheet(), c, r); }

    datalink_window_support::WindowScope Scope;
    TB8ControlerDatalink* Controller = nullptr;
    TB8DataLinkMainForm* Form = nullptr;
    TBNLinkSpreadSheetBook* Link = nullptr;
    TScriptedDialogs Dialogs;
    std::vector<std::string> Filters;
    std::string Dir;
};

std::string Edges(const CellStyle& s) {
    std::string out;
    for (uint8_t e : s.Edges) out += std::to_string(e);
    return out;
}

bool Near(QRgb p, QColor c) {
    return std::abs(qRed(p) - c.red()) < 40 && std::abs(qGreen(p) - c.green()) < 40 &&
           std::abs(qBlue(p) - c.blue()) < 40;
}

// Keys as the user types them, also letters beyond Latin-1, each to the
// widget that has the focus then (a cell editor opened by the first).
void TypeKeys(const QString& text) {
    for (QChar ch : text) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr);
    QTest::keyClick(to, key, mods);
}

// Acts on the menu or dialog that opens next, from the event loop that runs
// it; `act` answers whether the widget was the one it waits for.
void WhenOpen(std::function<bool(QWidget*)> act, int tries = 250) {
    QTimer::singleShot(20, [act, tries] {
        QWidget* w = QApplication::activePopupWidget();
        if (!w) w = QApplication::activeModalWidget();
        if (w && act(w)) return;
        if (tries > 0) WhenOpen(act, tries - 1);
    });
}

} // namespace

// ---- headers ----------------------------------------------------------------------------------

TEST(DataLinkHeaderGeometry, ButtonsSitWhereTheHeaderRectangleSays) {
    struct Row {
        QRect Header;
        QRect Button, Ignore, Locate;
    };
    // Centres 10, 40.5 and 16.5: halves round to even (40, 16).
    const Row rows[] = {
        {QRect(0, 0, 100, 20), QRect(73, 0, 26, 17), QRect(2, 2, 13, 13), QRect(85, 2, 13, 13)},
        {QRect(40, 30, 64, 21), QRect(77, 30, 26, 17), QRect(42, 32, 13, 13), QRect(89, 32, 13, 13)},
        {QRect(10, 5, 30, 23), QRect(13, 5, 26, 17), QRect(12, 8, 13, 13), QRect(25, 8, 13, 13)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Header.x());
        EXPECT_EQ(DataLinkButtonRect(row.Header), row.Button);
        EXPECT_EQ(DataLinkIgnoreBoxRect(row.Header), row.Ignore);
        EXPECT_EQ(DataLinkLocateButtonRect(row.Header), row.Locate);
    }
}

TEST_F(DataLinkWindow, TheColumnMenuLinksUnlinksAndClears) {
    Cfg()->SelectLinkType(1);
    struct Row {
        const char* Case;
        std::vector<std::pair<int, int32_t>> Before; // configuration column, sheet column
        int32_t Column;                              // the header clicked
        const char* Choice;
        std::vector<std::pair<int, int32_t>> After;
        bool StartsWithNone;
    };
    const Row rows[] = {
        {"link", {}, 0, "Caption", {{D::dcCaption, 0}}, false},
        {"choosing it again unlinks", {{D::dcCaption, 2}}, 2, "Caption", {{D::dcCaption, -1}}, true},
        {"another column moves here", {{D::dcCaption, 2}}, 4, "Caption", {{D::dcCaption, 4}}, false},
        {"None clears all assigned here",
         {{D::dcCaption, 3}, {D::dcFontName, 3}, {D::dcSize, 1}},
         3,
         "None",
         {{D::dcCaption, -1}, {D::dcFontName, -1}, {D::dcSize, 1}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        for (int c = 1; c <= Cfg()->GetColumnCount(); ++c) Cfg()->SetColumnSheetIndex(c, -1);
        for (auto [c, k] : row.Before) Cfg()->SetColumnSheetIndex(c, k);
        std::vector<std::string> items;
        std::vector<std::string> ticked;
        Link->RunMenu = [&](QMenu& menu, const QPoint&) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* a : menu.actions()) {
                items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
                if (a->isChecked()) ticked.push_back(a->text().toStdString());
                if (a->text() == row.Choice) chosen = a;
            }
            if (chosen) chosen->trigger();
            return chosen;
        };
        Link->ColumnHeaderRelease(DataLinkButtonRect(Link->ColumnHeaderRect(row.Column)).center());
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front() == "None", row.StartsWithNone);
        EXPECT_EQ(items.back(), "Options...");
        // Ten columns, a separator and "Options...", with "None" and a separator first when assigned.
        EXPECT_EQ(items.size(), row.StartsWithNone ? 14u : 12u);
        for (auto [c, k] : row.After) EXPECT_EQ(Cfg()->GetColumnSheetIndex(c), k) << c;
        for (const std::string& t : ticked) EXPECT_NE(t, "None");
    }
}

TEST_F(DataLinkWindow, TheCornerOffersNoLinkAndDataLinkOnly) {
    std::vector<std::string> items;
    Link->RunMenu = [&](QMenu& menu, const QPoint&) -> QAction* {
        items.clear();
        QAction* pick = nullptr;
        for (QAction* a : menu.actions()) {
            items.push_back(a->isSeparator() ? "-" : (a->isChecked() ? "*" : "") + a->text().toStdString());
            if (a->text() == "Data Link") pick = a;
        }
        if (pick) pick->trigger();
        return pick;
    };
    // A click on the corner itself.
    ShowSized();
    auto* corner = Link->View()->findChild<QAbstractButton*>();
    ASSERT_NE(corner, nullptr);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(3, 3), corner->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(corner, &e);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"*No Link", "Data Link", "-", "Options..."}));
    EXPECT_EQ(Cfg()->GetLinkType(), 1);
    // The corner is lime, and the click did not select the whole sheet.
    EXPECT_NE(Link->Selection().Right, Link->View()->model()->columnCount() - 1);
    const QImage img = corner->grab().toImage();
    EXPECT_EQ(img.pixelColor(3, img.height() - 4), QColor(0, 255, 0));
    EXPECT_NE(Form->CaptionText().find("Brakon DataLink Std 1.04 New Workbook <Sheet1>: "), std::string::npos);
}

TEST_F(DataLinkWindow, RowHeaderClicksIgnoreSelectAndMarkTheBookModified) {
    ShowSized();
    LinkThree();
    for (int r = 0; r < 3; ++r) Put(0, r, "1749000.0,5427000.0");
    Book().SetModified(false);
    QWidget* rows = Link->View()->verticalHeader()->viewport();
    const QPoint box = DataLinkIgnoreBoxRect(Link->RowHeaderRect(1)).center();
    // Through the header's own mouse events.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(box), rows->mapToGlobal(QPointF(box)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(rows, &e);
    }
    EXPECT_TRUE(Cfg()->IsRowIgnored(1));
    EXPECT_TRUE(Form->IsModified());
    Link->RowHeaderRelease(box);
    EXPECT_FALSE(Cfg()->IsRowIgnored(1));
    // Elsewhere in the header: the whole row.
    Link->RowHeaderRelease(Link->RowHeaderRect(2).center());
    EXPECT_EQ(Link->Selection(), (TRect{0, 2, 0, 2}));
    Put(3, 0, "x");
    Link->ColumnHeaderRelease(QPoint(Link->ColumnHeaderRect(1).left() + 5, 8));
    EXPECT_EQ(Link->Selection(), (TRect{1, 0, 1, 2}));
    // The locate button of a row with a location centres the map on it.
    std::vector<TPoint> centred;
    char key = 0;
    TB8ControlerMsg::Instance()->AddPointHandler(&key, {msgMapCenterOn},
                                                 [&](void*, const TPoint& p, int32_t) { centred.push_back(p); });
    Link->RowHeaderRelease(DataLinkLocateButtonRect(Link->RowHeaderRect(0)).center());
    TB8ControlerMsg::Instance()->RemoveHandlers(&key);
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(centred[0], (TPoint{17490000, 54270000}));
}

// With frozen panes the headers of the frozen rows and columns are the
// panes' copies drawn over the grid's: a click there does what one on the
// grid's header does (the ignore box, the column's button, a whole row or
// column), scrolled or not.
TEST_F(DataLinkWindow, ClicksOnAFrozenPanesHeadersDoWhatTheGridsHeadersDo) {
    ShowSized();
    LinkThree();
    for (int r = 0; r < 60; ++r) Put(0, r, "1749000.0,5427000.0");
    Put(30, 0, "x");
    Book().FreezePanes(Book().ActiveSheet(), 1, 2);
    QApplication::processEvents();
    platform::sheet::WorkbookView* grid = Link->View();
    // The pane of the top rows (their numbers) and of the left column (its
    // letter), as shown now (the grid makes them again as it grows).
    QHeaderView *rowNumbers = nullptr, *columnLetters = nullptr;
    const auto findPanes = [&] {
        QApplication::processEvents();
        rowNumbers = columnLetters = nullptr;
        for (QTableView* p : grid->findChildren<QTableView*>(Qt::FindDirectChildrenOnly)) {
            if (!p->isVisible()) continue;
            const bool rows = p->property("frozenRows").toBool(), cols = p->property("frozenCols").toBool();
            if (rows && !cols) rowNumbers = p->verticalHeader();
            if (cols && !rows) columnLetters = p->horizontalHeader();
        }
        ASSERT_NE(rowNumbers, nullptr);
        ASSERT_NE(columnLetters, nullptr);
    };
    std::vector<std::string> menus;
    Link->RunMenu = [&](QMenu& menu, const QPoint&) -> QAction* {
        menus.push_back(menu.actions().empty() ? "" : menu.actions().back()->text().toStdString());
        return nullptr;
    };
    for (int scrolled : {0, 1}) {
        SCOPED_TRACE(scrolled ? "scrolled" : "at the top left");
        grid->horizontalScrollBar()->setValue(scrolled ? 400 : 0);
        grid->verticalScrollBar()->setValue(scrolled ? 300 : 0);
        findPanes();
        if (scrolled) ASSERT_GT(grid->verticalHeader()->offset(), 0);
        const auto rowRect = [&](int32_t r) {
            return QRect(0, rowNumbers->sectionViewportPosition(r), rowNumbers->width(), rowNumbers->sectionSize(r));
        };
        const auto colRect = [&](int32_t c) {
            return QRect(columnLetters->sectionViewportPosition(c), 0, columnLetters->sectionSize(c), columnLetters->height());
        };
        // The ignore box of the second frozen row: on, then off again.
        const bool was = Cfg()->IsRowIgnored(1);
        QTest::mouseClick(rowNumbers->viewport(), Qt::LeftButton, {}, DataLinkIgnoreBoxRect(rowRect(1)).center());
        EXPECT_EQ(Cfg()->IsRowIgnored(1), !was);
        findPanes();
        QTest::mouseClick(rowNumbers->viewport(), Qt::LeftButton, {}, DataLinkIgnoreBoxRect(rowRect(1)).center());
        EXPECT_EQ(Cfg()->IsRowIgnored(1), was);
        // Elsewhere on the first frozen row's number: the whole row.
        findPanes();
        QTest::mouseClick(rowNumbers->viewport(), Qt::LeftButton, {}, rowRect(0).center());
        EXPECT_EQ(Link->Selection(), (TRect{0, 0, 30, 0}));
        // The frozen column's button opens its menu; beside it, the whole column.
        menus.clear();
        findPanes();
        QTest::mouseClick(columnLetters->viewport(), Qt::LeftButton, {}, DataLinkButtonRect(colRect(0)).center());
        EXPECT_EQ(menus, std::vector<std::string>{"Options..."});
        findPanes();
        QTest::mouseClick(columnLetters->viewport(), Qt::LeftButton, {}, QPoint(colRect(0).left() + 5, colRect(0).center().y()));
        EXPECT_EQ(Link->Selection(), (TRect{0, 0, 0, 59}));
    }
}

// ---- double clicks --------------------------------------------------------------------------

TEST_F(DataLinkWindow, DoubleClicksToggleYesNoAndSetColoursByTheSheetFormats) {
    LinkThree();
    struct Row {
        const char* Case;
        int32_t Column;
        std::string Before;
        int BoolFormat, ColorFormat;
        bool DialogOk;
        uint32_t Chosen; // 0x00BBGGRR
        bool Handled;
        std::string After;
    };
    const Row rows[] = {
        {"Yes as 1/0", 2, "Yes", dlsfOneZero, 0, true, 0, true, "0"},
        {"No as Yes/No", 2, "No", dlsfYesNo, 0, true, 0, true, "Yes"},
        {"True as True/False", 2, "True", dlsfTrueFalse, 0, true, 0, true, "False"},
        {"0 as 1/0", 2, "0", dlsfOneZero, 0, true, 0, true, "1"},
        {"hex", 1, "0:0:0", 0, dlsfHexRGB, true, 0x0080FF, true, "#FF8000"},
        {"r:g:b", 1, "#000000", 0, dlsfDecRGB, true, 0xFF0001, true, "1:0:255"},
        {"number", 1, "0", 0, dlsfInteger, true, 0xFFFFFF, true, "16777215"},
        {"cancelled", 1, "1:2:3", 0, dlsfHexRGB, false, 0x123456, false, "1:2:3"},
        {"unlinked column", 4, "Yes", dlsfOneZero, 0, true, 0, false, "Yes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Put(row.Column, 3, row.Before);
        Cfg()->SetBoolFormat(row.BoolFormat);
        Cfg()->SetColorFormat(row.ColorFormat);
        Dialogs.ColorOk = row.DialogOk;
        Dialogs.Color = row.Chosen;
        EXPECT_EQ(Link->CellDoubleClick(row.Column, 3), row.Handled);
        EXPECT_EQ(Text(row.Column, 3), row.After);
    }
    // Toggling switched off: the component edits as usual.
    Link->Options.AllowBoolToggle = false;
    Link->Options.UseColorDialog = false;
    EXPECT_FALSE(Link->CellDoubleClick(2, 3));
    EXPECT_FALSE(Link->CellDoubleClick(1, 3));
}

// ---- decorations as pixels ------------------------------------------------------------------

TEST_F(DataLinkWindow, FailedCellsSwatchesAndCheckBoxesAreDrawnByTheDisplayOptions) {
    ShowSized();
    LinkThree();
    Put(0, 0, "1749000.0,5427000.0");
    Put(1, 0, "255:0:0");
    Put(2, 0, "Yes");
    Put(0, 1, "garbage");
    Put(1, 1, "0:0:255");
    Put(2, 1, "No");
    Put(0, 2, "1749100.0,5427100.0");
    Put(1, 2, "255:0:0");
    Cfg()->SetRowIgnored(2, true);
    platform::sheet::WorkbookView* view = Link->View();
    auto grab = [&] {
        view->viewport()->update();
        QApplication::processEvents();
        return view->viewport()->grab().toImage();
    };
    const QColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0), face(0xF0, 0xF0, 0xF0);
    struct Row {
        int ColorDisplay, BoolDisplay;
    };
    for (Row d : {Row{1, 1}, Row{2, 2}, Row{0, 0}}) {
        SCOPED_TRACE(d.ColorDisplay);
        Link->Options.ColorDisplay = d.ColorDisplay;
        Link->Options.BoolDisplay = d.BoolDisplay;
        const QImage img = grab();
        // The failed coordinate is framed red whatever the display.
        const QRect failed = Link->GetCellRect(0, 1);
        EXPECT_TRUE(Near(img.pixel(failed.left(), failed.center().y()), red));
        EXPECT_FALSE(Near(img.pixel(Link->GetCellRect(0, 0).left(), Link->GetCellRect(0, 0).center().y()), red));
        const QRect colour = Link->GetCellRect(1, 1);
        const int cy = colour.top() + (colour.height() - 14) / 2;
        const QRect yes = Link->GetCellRect(2, 0), no = Link->GetCellRect(2, 1);
        const int by = yes.top() + (yes.height() - 14) / 2;
        switch (d.ColorDisplay) {
        case 1:
            EXPECT_TRUE(Near(img.pixel(colour.center()), blue));
            EXPECT_TRUE(Near(img.pixel(colour.right() - 3, colour.center().y()), blue));
            break;
        case 2:
            // A 14 x 14 swatch 2 pixels in, with a black frame; the text beside it.
            EXPECT_TRUE(Near(img.pixel(colour.left() + 9, cy + 7), blue));
            EXPECT_TRUE(Near(img.pixel(colour.left() + 2, cy + 7), black));
            EXPECT_TRUE(Near(img.pixel(colour.left() + 15, cy + 7), black));
            EXPECT_FALSE(Near(img.pixel(colour.left() + 16, cy + 1), blue));
            EXPECT_FALSE(Near(img.pixel(colour.right() - 3, colour.center().y()), blue));
            break;
        default: EXPECT_FALSE(Near(img.pixel(colour.center()), blue));
        }
        // The yes/no box: centred with display 1, 2 pixels in with display 2.
        const int bx = d.BoolDisplay == 1 ? yes.left() + (yes.width() - 14) / 2 : yes.left() + 2;
        if (d.BoolDisplay == 0) {
            EXPECT_FALSE(Near(img.pixel(bx, by + 7), black));
        } else {
            EXPECT_TRUE(Near(img.pixel(bx, by + 7), black));
            EXPECT_TRUE(Near(img.pixel(bx + 13, by + 7), black));
            EXPECT_TRUE(Near(img.pixel(bx + 6, by + 10), black)); // the tick of "Yes"
            EXPECT_TRUE(Near(img.pixel(bx + 6, no.top() + (no.height() - 14) / 2 + 10), face));
        }
        // An ignored row is not decorated.
        const QRect ignored = Link->GetCellRect(1, 2);
        EXPECT_FALSE(Near(img.pixel(ignored.right() - 3, ignored.center().y()), red));
    }
    // Headers: the failed row's ignore box and the failed column's link button are red.
    QWidget* rowsPort = view->verticalHeader()->viewport();
    QWidget* colsPort = view->horizontalHeader()->viewport();
    rowsPort->update();
    colsPort->update();
    QApplication::processEvents();
    const QImage rows = rowsPort->grab().toImage(), cols = colsPort->grab().toImage();
    const QRect box0 = DataLinkIgnoreBoxRect(Link->RowHeaderRect(0)), box1 = DataLinkIgnoreBoxRect(Link->RowHeaderRect(1));
    EXPECT_TRUE(Near(rows.pixel(box1.left() + 1, box1.top() + 1), red));
    EXPECT_TRUE(Near(rows.pixel(box0.left() + 1, box0.top() + 1), QColor(255, 255, 255)));
    EXPECT_TRUE(Near(rows.pixel(box0.left(), box0.top() + 5), black));
    const QRect b0 = DataLinkButtonRect(Link->ColumnHeaderRect(0)), b1 = DataLinkButtonRect(Link->ColumnHeaderRect(1));
    EXPECT_TRUE(Near(cols.pixel(b0.left() + 3, b0.bottom() - 2), red));
    EXPECT_TRUE(Near(cols.pixel(b1.left() + 3, b1.bottom() - 2), face));
    // Unlinked: plain headers.
    Cfg()->SelectLinkType(0);
    rowsPort->update();
    QApplication::processEvents();
    EXPECT_FALSE(Near(rowsPort->grab().toImage().pixel(box1.left() + 1, box1.top() + 1), red));
}

// ---- sheet commands -------------------------------------------------------------------------

TEST_F(DataLinkWindow, SheetCommandsAskAndActOnYesOnly) {
    struct Row {
        const char* Case;
        void (TB8DataLinkMainForm::*Command)();
        const char* Question;
    };
    const Row rows[] = {
        {"delete rows", &TB8DataLinkMainForm::DeleteRows, "Are you sure you want to delete the selected row(s)?"},
        {"delete columns", &TB8DataLinkMainForm::DeleteColumns,
         "Are you sure you want to delete the selected column(s)?"},
        {"clear sheet", &TB8DataLinkMainForm::ClearSheet, "Are you sure you want to clear the current workbook sheet?"},
        {"clear rows", &TB8DataLinkMainForm::ClearRows, "Are you sure you want to clear the selected row(s)?"},
        {"clear columns", &TB8DataLinkMainForm::ClearColumns,
         "Are you sure you want to clear the selected columns(s)?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        for (TQMsgResult answer : {TQMsgResult::No, TQMsgResult::Yes}) {
            Put(0, 0, "a");
            Put(1, 1, "b");
            Link->Select(TRect{0, 0, 0, 0});
            Dialogs.Texts.clear();
            Dialogs.Answers = {answer};
            (Form->*row.Command)();
            EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{row.Question});
            EXPECT_EQ(Text(0, 0) == "a", answer == TQMsgResult::No);
        }
    }
}

TEST_F(DataLinkWindow, TheOnlySheetCannotBeDeleted) {
    Form->UpdateActions();
    EXPECT_FALSE(Form->ActionDeleteSheet->isEnabled());
    Form->DeleteSheet();
    EXPECT_TRUE(Dialogs.Texts.empty());
    EXPECT_EQ(Book().SheetCount(), 1);
    Form->InsertSheet();
    EXPECT_TRUE(Form->ActionDeleteSheet->isEnabled());
    // The sheet tabs switch sheets.
    ASSERT_EQ(Form->SheetTabs->count(), 2);
    EXPECT_EQ(Form->SheetTabs->tabText(1).toStdString(), "Sheet2");
    Form->SheetTabs->setCurrentIndex(1);
    EXPECT_EQ(Book().ActiveSheet(), 1);
    EXPECT_NE(Form->CaptionText().find("<Sheet2>"), std::string::npos);
    Form->DeleteSheet();
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Are you sure you want to delete the current workbook sheet?"});
    EXPECT_EQ(Book().SheetCount(), 1);
    EXPECT_EQ(Form->SheetTabs->count(), 1);
    EXPECT_FALSE(Form->ActionDeleteSheet->isEnabled());
    // Each sheet keeps its own configuration.
    EXPECT_NE(Cfg(), nullptr);
}

TEST_F(DataLinkWindow, TwelvePresetsSetTheSelectionsEdges) {
    // Cells of B2:C3 as (B2, C2, B3, C3), each "left top right bottom".
    const std::vector<std::vector<std::string>> expected = {
        {"0000", "0000", "0000", "0000"}, {"0000", "0000", "0006", "0006"}, {"0100", "0100", "0005", "0005"},
        {"0000", "0000", "0001", "0001"}, {"0000", "0000", "0005", "0005"}, {"1100", "1110", "1101", "1111"},
        {"1000", "0000", "1000", "0000"}, {"0100", "0100", "0001", "0001"}, {"1100", "0110", "1001", "0011"},
        {"0000", "0010", "0000", "0010"}, {"0100", "0100", "0006", "0006"}, {"5500", "0550", "5005", "0055"},
    };
    const int s = Book().ActiveSheet();
    for (int preset = 0; preset < 12; ++preset) {
        SCOPED_TRACE(preset);
        Book().ModifyStyle(s, {0, 0, 4, 4}, [](CellStyle& st) { std::fill(st.Edges, st.Edges + 4, 0); });
        Link->Select(TRect{1, 1, 2, 2});
        Form->ApplyBorderPreset(preset);
        const std::vector<std::string> got = {Edges(Book().GetCellStyle(s, 1, 1)), Edges(Book().GetCellStyle(s, 2, 1)),
                                              Edges(Book().GetCellStyle(s, 1, 2)), Edges(Book().GetCellStyle(s, 2, 2))};
        EXPECT_EQ(got, expected[static_cast<std::size_t>(preset)]);
        EXPECT_EQ(Edges(Book().GetCellStyle(s, 0, 0)), "0000");
        EXPECT_EQ(Edges(Book().GetCellStyle(s, 3, 1)), "0000");
        // One preset is one step of the history.
        if (preset != 0) {
            Book().Undo();
            EXPECT_EQ(Edges(Book().GetCellStyle(s, 2, 2)), "0000");
        }
    }
    // Keep leaves an edge alone; preset 0 removes every edge.
    Book().ModifyStyle(s, {1, 1, 2, 2}, [](CellStyle& st) { std::fill(st.Edges, st.Edges + 4, 5); });
    Form->ApplyBorderPreset(6);
    EXPECT_EQ(Edges(Book().GetCellStyle(s, 1, 1)), "1555");
    Form->ApplyBorderPreset(0);
    EXPECT_EQ(Edges(Book().GetCellStyle(s, 2, 2)), "0000");
}

TEST_F(DataLinkWindow, TheSizeBoxTakesIntegersOnly) {
    Link->Select(TRect{0, 0, 1, 0});
    struct Row {
        const char* Text;
        bool Applied;
        double Size;
    };
    const Row rows[] = {{"12", true, 12}, {" 14 ", true, 14}, {"1 2", false, 14}, {"", false, 14}, {"72", true, 72}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(Form->ApplySizeText(row.Text), row.Applied);
        EXPECT_EQ(Book().GetCellStyle(0, 1, 0).FontSize, row.Size);
    }
    QString letters = "1a", digits = "18";
    int pos = 0;
    EXPECT_EQ(Form->SizeBox->validator()->validate(letters, pos), QValidator::Invalid);
    EXPECT_EQ(Form->SizeBox->validator()->validate(digits, pos), QValidator::Acceptable);
    EXPECT_EQ(Form->SizeBox->itemText(8).toStdString(), "20 ");
}

TEST_F(DataLinkWindow, UndoAndRedoTakeBackEditsAndFormats) {
    Put(0, 0, "one");
    Link->Select(TRect{0, 0, 0, 0});
    Form->SetFontStyle(0, true);
    Form->SetAlignment(platform::sheet::HAlign::Right);
    Form->UpdateActions();
    EXPECT_TRUE(Form->actUndo->isEnabled());
    Form->actUndo->trigger();
    EXPECT_EQ(Book().GetCellStyle(0, 0, 0).Align, platform::sheet::HAlign::General);
    EXPECT_TRUE(Book().GetCellStyle(0, 0, 0).Bold);
    Form->actUndo->trigger();
    EXPECT_FALSE(Book().GetCellStyle(0, 0, 0).Bold);
    Form->actUndo->trigger();
    EXPECT_EQ(Text(0, 0), "");
    EXPECT_TRUE(Form->actRedo->isEnabled());
    Form->actRedo->trigger();
    Form->actRedo->trigger();
    EXPECT_EQ(Text(0, 0), "one");
    EXPECT_TRUE(Book().GetCellStyle(0, 0, 0).Bold);
}

// A formula the engine cannot compute, typed into the text bar, then rows
// inserted, cleared and put back through the window's own actions: it shows
// its own error, a whole column named far below the top follows the rows,
// and the other formulas keep their values.
// Redo by the keys a spreadsheet takes, typed into the shown window: the Edit
// menu's item runs, and a cell being edited keeps the keys for its text.
TEST_F(DataLinkWindow, CtrlYAndCtrlShiftZRedoAsTheEditMenuDoes) {
    ShowActive();
    struct Row {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
    } rows[] = {{Qt::Key_Y, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}};
    ClickCell(0, 0);
    TypeKeys(QString::fromUtf8("Ōtaki"));
    PressKey(Qt::Key_Return);
    ASSERT_EQ(Text(0, 0), platform::Utf8ToCp1252("Ōtaki"));
    int redone = 0;
    QObject::connect(Form->actRedo, &QAction::triggered, Form, [&] { ++redone; });
    for (const Row& r : rows) {
        PressKey(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(Text(0, 0), "") << "Ctrl+Z undoes";
        PressKey(r.Key, r.Mods);
        EXPECT_EQ(Text(0, 0), platform::Utf8ToCp1252("Ōtaki")) << r.Key;
    }
    EXPECT_EQ(redone, 2) << "through Edit > Redo";
    EXPECT_FALSE(Form->actRedo->isEnabled());
}

TEST_F(DataLinkWindow, AFormulaWithAWrongArgumentCountGoesThroughInsertClearAndUndo) {
    ShowSized();
    Put(0, 0, "=PI()");
    Put(1, 0, "2");
    Put(2, 11, "=SUM(B:B)*2");
    Link->Select(TRect{0, 1, 0, 1});
    QApplication::processEvents();
    Form->TextEdit->setFocus();
    Form->TextEdit->selectAll();
    const auto key = [&](int k, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(Form->TextEdit, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(Form->TextEdit, &release);
    };
    for (QChar c : QString("=SUM()")) key(0, QString(c));
    key(Qt::Key_Return, "\r");
    QApplication::processEvents();
    EXPECT_EQ(Book().GetCellInput(0, 0, 1), "=SUM()");
    EXPECT_EQ(Text(0, 1), "#VALUE!");
    EXPECT_EQ(Text(2, 11), "4");

    Link->Select(TRect{0, 0, 0, 0});
    Form->ActionInsertRow->trigger();
    EXPECT_EQ(Text(0, 2), "#VALUE!");
    EXPECT_EQ(Book().GetCellInput(0, 2, 12), "=SUM(B:B)*2");
    EXPECT_EQ(Text(2, 12), "4");
    Link->Select(TRect{0, 2, 0, 2});
    Dialogs.Answers = {TQMsgResult::Yes};
    Form->ActionClearRows->trigger();
    EXPECT_EQ(Book().GetCellInput(0, 0, 2), "");
    Put(1, 0, "5");
    EXPECT_EQ(Text(2, 12), "14");
    Form->UpdateActions();
    Form->actUndo->trigger();
    Form->actUndo->trigger();
    EXPECT_EQ(Text(0, 2), "#VALUE!");
    Form->actUndo->trigger();
    EXPECT_EQ(Text(0, 1), "#VALUE!");
    EXPECT_EQ(Text(0, 0), "3.14159265358979");
    EXPECT_EQ(Text(2, 11), "4");
}

// ---- clipboard ------------------------------------------------------------------------------

TEST_F(DataLinkWindow, PasteKeepsStylesInsideAndTakesTextFromOutside) {
    LinkThree();
    Put(1, 0, "1:2:3");
    Put(2, 0, "Yes");
    Book().ModifyStyle(0, {1, 0, 1, 0}, [](CellStyle& s) { s.Bold = true; s.Fill = 0x00FF00; });
    Link->Select(TRect{1, 0, 2, 0});
    Form->Copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "1:2:3\tYes\n");
    Controller->Cache().Refresh();
    Link->Select(TRect{1, 5, 1, 5});
    Form->Paste();
    EXPECT_EQ(Text(1, 5), "1:2:3");
    EXPECT_EQ(Text(2, 5), "Yes");
    EXPECT_TRUE(Book().GetCellStyle(0, 1, 5).Bold);
    EXPECT_EQ(Book().GetCellStyle(0, 1, 5).Fill, 0x00FF00);
    EXPECT_EQ(Form->LastPasted, (TRect{1, 5, 2, 5}));
    // The cache sees the pasted cells.
    Controller->Cache().Refresh();
    EXPECT_TRUE(Controller->Cache().CellValid(D::dcBorderColor, 5, false));
    EXPECT_EQ(Controller->Cache().GetColumn(D::dcBorderColor - 1)->GetInteger(5), 0x030201);
    // Text from another program: a larger block than the last copy here.
    // "7:8:9" reads as the time 07:08:09, as a spreadsheet reads it; the
    // link reads the colour from what the cell shows.
    QApplication::clipboard()->setText("4:5:6\tNo\tx\r\n7:8:9\tYes\n");
    Link->Select(TRect{1, 8, 1, 8});
    Form->Paste();
    EXPECT_EQ(Text(3, 8), "x");
    EXPECT_EQ(Text(1, 9), "07:08:09");
    EXPECT_FALSE(Book().GetCellStyle(0, 1, 8).Bold);
    EXPECT_EQ(Form->LastPasted, (TRect{1, 8, 3, 9}));
    Controller->Cache().Refresh();
    EXPECT_EQ(Controller->Cache().GetColumn(D::dcBorderColor - 1)->GetInteger(9), 0x090807);
}

// Truth values typed into the sheet: the link reads them as the words they
// show, and a copy pastes them back as truth values (as text outside).
TEST_F(DataLinkWindow, TruthValuesAreReadByTheLinkAndPastedAsTruthValues) {
    LinkThree();
    Book().EnterCellText(0, 2, 0, "true");
    Book().EnterCellText(0, 2, 1, "FALSE");
    Book().EnterCellText(0, 2, 2, "'TRUE");
    EXPECT_EQ(Book().GetCellKind(0, 2, 0), platform::sheet::CellKind::Boolean);
    EXPECT_EQ(Book().GetCellKind(0, 2, 2), platform::sheet::CellKind::Text);
    Controller->Cache().Refresh();
    const auto* shown = Controller->Cache().GetColumn(D::dcShow - 1);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->GetBool(0));
    EXPECT_FALSE(shown->GetBool(1));
    EXPECT_TRUE(shown->GetBool(2));
    Link->Select(TRect{2, 0, 2, 1});
    Form->Copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "TRUE\nFALSE\n");
    Link->Select(TRect{2, 5, 2, 5});
    Form->Paste();
    EXPECT_EQ(Book().GetCellKind(0, 2, 5), platform::sheet::CellKind::Boolean);
    EXPECT_EQ(Text(2, 6), "FALSE");
    Controller->Cache().Refresh();
    EXPECT_TRUE(Controller->Cache().GetColumn(D::dcShow - 1)->GetBool(5));
    EXPECT_FALSE(Controller->Cache().GetColumn(D::dcShow - 1)->GetBool(6));
}

// A linked column reads a formula's number, not the format the formula
// implies for the eye: money times two shows "$255.00" and links as 255.
TEST_F(DataLinkWindow, LinkedColumnsReadAFormulasNumberNotItsShownFormat) {
    LinkThree();
    Book().SetCellNumber(0, 5, 0, 127.5);
    Book().ModifyStyle(0, {5, 0, 5, 0}, [](CellStyle& st) { st.NumberFormat = "$#,##0.00"; });
    Put(1, 0, "=F1*2");
    EXPECT_EQ(Text(1, 0), "$255.00");
    Controller->Cache().Refresh();
    const auto* colour = Controller->Cache().GetColumn(D::dcBorderColor - 1);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetInteger(0), 255);
}

// Plain text from another program, a block of rows and columns, goes
// through Ctrl+V into the grid: each field is read as if typed there, and
// place names stay texts beside the numbers read.
TEST_F(DataLinkWindow, PlainTextPastedFromElsewhereIsReadAsTyped) {
    ShowActive();
    const std::string decomposed = "O\xcc\x84taki";  // O and a combining macron
    const std::string clip = "Whang\xc4\x81rei\t1,234.50\t25%\t1 1/4\r\n" + decomposed +
                             "\t16/12/2026\t12-\tWed 16 Dec 2026\r\n\xc5\x8ctaki\t(5)\t$1,234.50\t1,2,3\n";
    QApplication::clipboard()->setText(QString::fromStdString(clip));
    ClickCell(1, 2);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    struct Cell {
        int32_t Col, Row;
        bool Number;
        double Value;
        std::string Shown;  // UTF-8
    } cells[] = {
        {1, 2, false, 0, "Whang\xc4\x81rei"}, {2, 2, true, 1234.5, "1234.5"},   {3, 2, true, 0.25, "25.00%"},
        {4, 2, true, 1.25, "1 1/4"},            {1, 3, false, 0, decomposed},       {2, 3, true, 46372, "16/12/26"},
        {3, 3, true, -12, "-12"},               {4, 3, true, 46372, "16/12/26"},    {1, 4, false, 0, "\xc5\x8ctaki"},
        {2, 4, true, -5, "-5"},                 {3, 4, true, 1234.5, "$1,234.50"},  {4, 4, false, 0, "1,2,3"},
    };
    for (const Cell& c : cells) {
        double v = 0;
        EXPECT_EQ(Book().GetCellNumber(Book().ActiveSheet(), c.Col, c.Row, v), c.Number) << c.Shown;
        if (c.Number) EXPECT_DOUBLE_EQ(v, c.Value) << c.Shown;
        EXPECT_EQ(Text(c.Col, c.Row), platform::Utf8ToCp1252(c.Shown)) << c.Shown;
    }
    EXPECT_EQ(Form->LastPasted, (TRect{1, 2, 4, 4}));
}

TEST_F(DataLinkWindow, UserObjectRowsArePastedAtTheSelectedCell) {
    auto folder = NewItem<TB8GotoFolder>();
    folder->SetUserFolder(true);
    auto add = [&](const char* name) {
        auto* g = dynamic_cast<TB8Goto*>(folder->AddChild(21202));
        g->SetDisplayName(name);
        g->SetViewLeft(17500000);
        g->SetViewTop(59200000);
        g->SetViewWidth(20000);
        g->SetViewHeight(10000);
    };
    add("Home");
    add("Hut");
    Form->SelectedItem = [&]() -> TQCItem* { return folder.get(); };
    Link->Select(TRect{2, 3, 2, 3});
    Form->ImportFromUserObjectCommand();
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"The import function will overwrite 3 row(s) starting at the "
                                                      "current selected spreadsheet cell. Do you want to continue?"});
    EXPECT_EQ(Text(2, 3), "NAME");
    EXPECT_EQ(Text(2, 4), "Home");
    EXPECT_EQ(Text(3, 5), "1751000.0,5919500.0");
    // 12,000 rows: 10,000 are offered, naming 12,001.
    for (int i = 2; i < 12000; ++i) add("P");
    Dialogs.Texts.clear();
    Dialogs.Answers = {TQMsgResult::No};
    Form->ImportFromUserObjectCommand();
    EXPECT_EQ(Dialogs.Texts,
              std::vector<std::string>{"The import function will overwrite 10000 row(s) - limited from 12001 - starting "
                                       "at the current selected spreadsheet cell. Do you want to continue?"});
    EXPECT_EQ(Book().LastRow(0), 5);
    // Nothing to import.
    Dialogs.Texts.clear();
    Form->SelectedItem = [] { return static_cast<TQCItem*>(nullptr); };
    Form->ImportFromUserObjectCommand();
    EXPECT_EQ(Dialogs.Texts,
              std::vector<std::string>{"Currently selected item does not contain any Datalink compatible data."});
}

TEST_F(DataLinkWindow, ExportToAUserObjectNamesTheFirstUnmetCondition) {
    auto folder = NewItem<TB8GotoFolder>();
    folder->SetUserFolder(true);
    auto other = NewItem<TB8GotoFolder>();
    struct Row {
        const char* Case;
        int LinkType;
        TQCItem* Item;
        bool IgnoreAll;
        const char* Message;
    };
    const Row rows[] = {
        {"unlinked", 0, folder.get(), false, "Please link the spreadsheet before exporting data."},
        {"not a user folder", 1, other.get(), false,
         "Please select a icon layer, GPS layer or Saved Locations user folder before exporting data."},
        {"only ignored rows", 1, folder.get(), true, "Please select rows with valid coordinates before exporting data."},
    };
    Put(0, 0, "1749000.0,5427000.0");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Cfg()->SelectLinkType(row.LinkType);
        Cfg()->SetColumnSheetIndex(D::dcCoordinate, 0);
        Cfg()->SetRowIgnored(0, row.IgnoreAll);
        Link->Select(TRect{0, 0, 0, 0});
        Form->SelectedItem = [&row] { return row.Item; };
        Dialogs.Texts.clear();
        Form->ExportToUserObjectCommand();
        EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{row.Message});
    }
    EXPECT_EQ(folder->GetChildCount(), 0);
}

// ---- files ----------------------------------------------------------------------------------

TEST_F(DataLinkWindow, SaveAsksANameOnlyForANewWorkbookAndReportsFailure) {
    Put(0, 0, "x");
    const std::string name = Dir + "/Sub/Book";
    AnswerFileDialog(name);
    Form->ActionFileSaveWorkbook->trigger();
    EXPECT_EQ(Filters, std::vector<std::string>{"Data Link Workbooks|*.dlw"});
    EXPECT_EQ(Form->GetProjectFile(), name + ".dlw");
    EXPECT_TRUE(fs::exists(name + ".dlw"));
    EXPECT_TRUE(fs::exists(name + ".dlc"));
    EXPECT_FALSE(Form->IsModified());
    EXPECT_NE(Form->CaptionText().find(" Book.dlw <Sheet1>: "), std::string::npos);
    // Named and unchanged: nothing is asked or written.
    fs::remove(name + ".dlw");
    Form->ActionFileSaveWorkbook->trigger();
    EXPECT_EQ(Filters.size(), 1u);
    EXPECT_FALSE(fs::exists(name + ".dlw"));
    // A folder that cannot be made fails with its message and answers
    // Cancel: the caller, which could stop, does not go on.
    AnswerFileDialog("/dev/null/Book.dlw");
    EXPECT_EQ(Form->QuerySave(true, false, true, true), TQMsgResult::Cancel);
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Failed to to save workbook (/dev/null/Book.dlw)"});
    // The close step asks for a modified workbook only.
    Controller->InstallActions();
    Dialogs.Texts.clear();
    TB8ControlerMsg::Instance()->Post(nullptr, TB8MsgSet{msgAppClosing});
    EXPECT_TRUE(Dialogs.Texts.empty());
    Put(0, 1, "y");
    Dialogs.Answers = {TQMsgResult::No};
    TB8ControlerMsg::Instance()->Post(nullptr, TB8MsgSet{msgAppClosing});
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Save changes to " + name + ".dlw?"});
}

// An unattended close (SIGTERM, logout) asks nothing: a changed workbook is
// saved as its recovery copy beside the project, which becomes the project.
TEST_F(DataLinkWindow, AnUnattendedCloseKeepsTheChangesInARecoveryCopy) {
    EXPECT_EQ(DataLinkRecoveryName("/d/Trips.dlw", "/home/u/"), "/d/Trips (recovered).dlw");
    EXPECT_EQ(DataLinkRecoveryName("New Workbook", "/home/u"), "/home/u/Data Link (recovered).dlw");
    const std::string name = Dir + "/Trips";
    AnswerFileDialog(name);
    Put(0, 0, "kept");
    Form->ActionFileSaveWorkbook->trigger();
    ASSERT_EQ(Form->GetProjectFile(), name + ".dlw");
    Put(0, 1, "changed");
    Controller->InstallActions();
    Dialogs.Texts.clear();
    SetUnattendedClose(true);
    TB8ControlerMsg::Instance()->Post(nullptr, TB8MsgSet{msgAppClosing});
    SetUnattendedClose(false);
    EXPECT_TRUE(Dialogs.Texts.empty());
    const std::string recovered = name + " (recovered).dlw";
    EXPECT_EQ(Form->GetProjectFile(), recovered);
    EXPECT_FALSE(Form->IsModified());
    EXPECT_TRUE(fs::exists(name + " (recovered).dlc"));
    platform::sheet::Workbook back;
    std::string error;
    ASSERT_TRUE(platform::sheet::ImportWorkbookFile(back, recovered, error)) << error;
    EXPECT_EQ(back.GetCellText(0, 0, 0), "kept");
    EXPECT_EQ(back.GetCellText(0, 0, 1), "changed");
    // The project as the user saved it is left alone.
    platform::sheet::Workbook original;
    ASSERT_TRUE(platform::sheet::ImportWorkbookFile(original, name + ".dlw", error)) << error;
    EXPECT_EQ(original.GetCellText(0, 0, 1), "");
}

TEST_F(DataLinkWindow, AWorkbookAndItsLinkFileComeBackWhole) {
    // Sheet 1: linked, with formats and ignored rows; sheet 2 unlinked.
    LinkThree();
    Cfg()->SetBoolFormat(dlsfOneZero);
    Cfg()->SetRowIgnored(4, true);
    Put(0, 0, "1749000.0,5427000.0");
    Put(1, 0, "255:0:0");
    Put(3, 0, "=SUM(4,5)");
    Put(4, 0, "2.5");
    Book().ModifyStyle(0, {0, 0, 1, 0}, [](CellStyle& s) {
        s.Bold = true;
        s.Italic = true;
        s.Fill = 0xFFFF00;
        s.Align = platform::sheet::HAlign::Center;
        s.Edges[platform::sheet::edBottom] = 6;
    });
    Book().Merge(0, {5, 1, 6, 2});
    Form->InsertSheet();
    Book().SetCellText(1, 0, 0, "second");
    const std::string name = Dir + "/Round.dlw";
    EXPECT_TRUE(Form->SaveProject(name));
    Form->NewWorkbook("New Workbook", false);
    EXPECT_EQ(Cfg()->GetLinkType(), 0);
    EXPECT_TRUE(Form->OpenProject(name));
    EXPECT_FALSE(Form->IsModified());
    ASSERT_EQ(Book().SheetCount(), 2);
    EXPECT_EQ(Book().GetCellText(0, 0, 0), "1749000.0,5427000.0");
    EXPECT_EQ(Book().GetCellText(0, 3, 0), "9");
    EXPECT_EQ(Book().GetCellInput(0, 3, 0), "=SUM(4,5)");
    EXPECT_EQ(Book().GetCellText(0, 4, 0), "2.5");
    EXPECT_EQ(Book().GetCellText(1, 0, 0), "second");
    const CellStyle s = Book().GetCellStyle(0, 1, 0);
    EXPECT_TRUE(s.Bold && s.Italic);
    EXPECT_EQ(s.Fill, 0xFFFF00);
    EXPECT_EQ(s.Align, platform::sheet::HAlign::Center);
    EXPECT_EQ(s.Edges[platform::sheet::edBottom], 6);
    EXPECT_EQ(Book().Merges(0), (std::vector<platform::sheet::CellRange>{{5, 1, 6, 2}}));
    TBNDataLinkSheetCfg* cfg = Link->SheetCfg(0);
    EXPECT_EQ(cfg->GetLinkType(), 1);
    EXPECT_EQ(cfg->GetColumnSheetIndex(D::dcCoordinate), 0);
    EXPECT_EQ(cfg->GetColumnSheetIndex(D::dcBorderColor), 1);
    EXPECT_EQ(cfg->GetColumnSheetIndex(D::dcShow), 2);
    EXPECT_EQ(cfg->GetBoolFormat(), dlsfOneZero);
    EXPECT_TRUE(cfg->IsRowIgnored(4));
    EXPECT_EQ(Link->SheetCfg(1)->GetLinkType(), 0);
    // Loading the project that is open, in other letters, does nothing
    // (even where the other spelling is a file of its own).
    fs::copy_file(name, Dir + "/ROUND.DLW");
    Put(7, 7, "unsaved");
    AnswerFileDialog(Dir + "/ROUND.DLW");
    Form->LoadWorkbookCommand();
    EXPECT_EQ(Text(7, 7), "unsaved");
    EXPECT_TRUE(Form->IsModified());
}

TEST_F(DataLinkWindow, ExcelImportAndExport) {
    Put(0, 0, "kept");
    Form->SaveProject(Dir + "/Named.dlw");
    // Export writes .xlsx that reads back.
    AnswerFileDialog(Dir + "/Out");
    Form->ExportExcelCommand();
    EXPECT_EQ(Filters.back(), "Excel workbook (*.xlsx)|*.xlsx");
    ASSERT_TRUE(fs::exists(Dir + "/Out.xlsx"));
    // Import replaces the book, which becomes unnamed and unchanged: the
    // next import asks nothing, until the user edits the imported cells.
    AnswerFileDialog(Dir + "/Out.xlsx");
    Form->ImportExcelCommand();
    EXPECT_EQ(Text(0, 0), "kept");
    EXPECT_EQ(Form->GetProjectFile(), "New Workbook");
    EXPECT_FALSE(Form->IsModified());
    AnswerFileDialog(Dir + "/Out.xlsx");
    Form->ImportExcelCommand();
    EXPECT_TRUE(Dialogs.Texts.empty());
    EXPECT_FALSE(Form->IsModified());
    Put(1, 0, "edited");
    Dialogs.Answers = {TQMsgResult::No};
    Form->ImportExcelCommand();
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Save changes to New Workbook?"});
    Dialogs.Texts.clear();
    // A garbled file: the error, and no crash.
    Put(1, 0, "edited again");
    const std::string bad = Dir + "/bad.xlsx";
    std::ofstream(bad) << "PK\x03\x04garbage";
    AnswerFileDialog(bad);
    Dialogs.Answers = {TQMsgResult::No};
    Form->ImportExcelCommand();
    ASSERT_EQ(Dialogs.Texts.size(), 2u);
    EXPECT_EQ(Dialogs.Texts[1].rfind("Error importing " + bad + " (", 0), 0u);
}

// Files that stopped the program inside liborcus (a character reference
// to no character in an .ods's content or an .xlsx's strings or
// workbook part), imported through the window: each is refused with the
// error in the message and the window goes on; a book holding cells past
// the sheet's last column is read up to it, and the window says what was
// left out in Calc's words.
TEST_F(DataLinkWindow, HostileWorkbookFilesAreRefusedOrCutWithAMessage) {
    const std::string data = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/";
    const std::pair<const char*, const char*> refused[] = {
        {"hostile-reference.ods", "content.xml"},
        {"hostile-reference-strings.xlsx", "xl/sharedStrings.xml"},
        {"hostile-reference-workbook.xlsx", "xl/workbook.xml"},
    };
    for (const auto& [file, part] : refused) {
        SCOPED_TRACE(file);
        Dialogs.Texts.clear();
        Dialogs.Kinds.clear();
        AnswerFileDialog(data + file);
        Form->ImportExcelCommand();
        ASSERT_EQ(Dialogs.Texts.size(), 1u);
        EXPECT_EQ(Dialogs.Kinds[0], TQMsgKind::Error);
        EXPECT_EQ(Dialogs.Texts[0].rfind("Error importing " + data + file + " (format error in " + part, 0), 0u)
            << Dialogs.Texts[0];
        EXPECT_NE(Dialogs.Texts[0].find("the character reference \"&#-1;\" names no character)"), std::string::npos)
            << Dialogs.Texts[0];
    }
    // The window still works.
    Put(2, 2, "after");
    EXPECT_EQ(Text(2, 2), "after");
    Dialogs.Texts.clear();
    Dialogs.Kinds.clear();
    Dialogs.Answers = {TQMsgResult::No};
    AnswerFileDialog(data + "hostile-past-last-column.ods");
    Form->ImportExcelCommand();
    ASSERT_EQ(Dialogs.Texts.size(), 2u);  // the edit offered for saving first
    EXPECT_EQ(Dialogs.Texts[1],
              "The data could not be loaded completely because the maximum number of columns per sheet was exceeded.");
    EXPECT_EQ(Dialogs.Kinds[1], TQMsgKind::Warning);
    EXPECT_EQ(Text(0, 0), "1");
    EXPECT_EQ(Text(1, 0), "1");
    EXPECT_EQ(Book().LastColumn(0), 1);
}

// A book Calc made with conditional formats, imported from its .ods: the
// formula rule colours the cells where its row's rain is over the average,
// and Insert > Rows above the table takes the colours down with their cells;
// Undo brings them back.
TEST_F(DataLinkWindow, ConditionalFormatsOfAnImportedBookFollowInsertedRows) {
    ShowSized();
    AnswerFileDialog(std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-conditions.ods");
    Form->ImportExcelCommand();
    ASSERT_EQ(Text(1, 2), "50");
    platform::sheet::WorkbookView* view = Link->View();
    auto grab = [&] {
        view->viewport()->update();
        QApplication::processEvents();
        return view->viewport()->grab().toImage();
    };
    const QColor rainy(0x99, 0xCC, 0xFF);
    // C3 (50 over 41.67) blue, C2 (10) not.
    const auto blue = [&](const QImage& img, int32_t row) {
        const QRect r = Link->GetCellRect(2, row);
        return Near(img.pixel(r.left() + 3, r.top() + 3), rainy);
    };
    QImage img = grab();
    EXPECT_TRUE(blue(img, 2));
    EXPECT_FALSE(blue(img, 1));
    Link->Select(TRect{0, 0, 0, 0});
    Form->ActionInsertRow->trigger();
    ASSERT_EQ(Text(1, 3), "50");
    img = grab();
    EXPECT_TRUE(blue(img, 3));
    EXPECT_FALSE(blue(img, 2));
    Form->UpdateActions();
    Form->actUndo->trigger();
    img = grab();
    EXPECT_TRUE(blue(img, 2));
    EXPECT_FALSE(blue(img, 3));
}

// File > Import > From Excel File replaces the book: a changed book is
// offered for saving first, as New and Exit do. Cancel keeps the typed cells
// and opens no file dialog; No drops them; Yes saves them, then imports.
TEST_F(DataLinkWindow, ImportFromExcelOffersToSaveAChangedBookFirst) {
    Put(0, 0, "imported");
    AnswerFileDialog(Dir + "/Source.xlsx");
    Form->ExportExcelCommand();
    ASSERT_TRUE(fs::exists(Dir + "/Source.xlsx"));
    Book().SetCellText(Book().ActiveSheet(), 0, 0, "mine");
    ASSERT_TRUE(Form->SaveProject(Dir + "/Book.dlw"));
    const struct {
        TQMsgResult answer;
        const char* after; // the typed cell after the command
        const char* saved; // the typed cell in the book's file
    } rows[] = {
        {TQMsgResult::Cancel, "typed", ""},
        {TQMsgResult::No, "", ""},
        {TQMsgResult::Yes, "", "typed"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(Form->OpenProject(Dir + "/Book.dlw"));
        Put(1, 1, "typed");
        ASSERT_TRUE(Form->IsModified());
        Dialogs.Texts.clear();
        Dialogs.Answers = {row.answer};
        Filters.clear();
        AnswerFileDialog(Dir + "/Source.xlsx");
        Form->ActionFileImportExcel->trigger();
        EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Save changes to " + Dir + "/Book.dlw?"}) << row.after;
        EXPECT_EQ(Text(1, 1), row.after);
        EXPECT_EQ(Text(0, 0), row.answer == TQMsgResult::Cancel ? "mine" : "imported");
        EXPECT_EQ(Filters.size(), row.answer == TQMsgResult::Cancel ? 0u : 1u) << row.after;
        ASSERT_TRUE(Form->OpenProject(Dir + "/Book.dlw"));
        EXPECT_EQ(Text(1, 1), row.saved);
    }
}

TEST_F(DataLinkWindow, NewWorkbookOffersToSaveFirst) {
    Put(0, 0, "x");
    Dialogs.Answers = {TQMsgResult::Cancel};
    Form->NewWorkbook("New Workbook", true);
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"Save changes to New Workbook?"});
    EXPECT_EQ(Text(0, 0), "x");
    Dialogs.Answers = {TQMsgResult::No};
    Form->NewWorkbook("New Workbook", true);
    EXPECT_EQ(Text(0, 0), "");
    EXPECT_FALSE(Form->IsModified());
}

// A width dragged in the grid belongs to its book: saved with it, gone
// from File > Workbook > New, back when the book is loaded.
TEST_F(DataLinkWindow, DraggedWidthsStayWithTheirBook) {
    platform::sheet::WorkbookView* view = Link->View();
    view->resize(800, 400);
    view->show();
    QApplication::processEvents();
    const int usual = view->horizontalHeader()->defaultSectionSize();
    QHeaderView* h = view->horizontalHeader();
    const int edge = h->sectionViewportPosition(2) + h->sectionSize(2) - 1, y = h->height() / 2;
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(h->viewport(), QPoint(edge + 30, y));
    QTest::mouseMove(h->viewport(), QPoint(edge + 60, y));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(edge + 60, y));
    ASSERT_EQ(view->columnWidth(2), usual + 60);
    EXPECT_TRUE(Form->IsModified());
    const std::string name = Dir + "/Wide.dlw";
    ASSERT_TRUE(Form->SaveProject(name));
    Dialogs.Answers = {TQMsgResult::Yes};
    Form->ActionNewWorkbook->trigger();
    QApplication::processEvents();
    EXPECT_EQ(view->columnWidth(2), usual);
    EXPECT_EQ(Book().ColumnWidth(0, 2), 0);
    ASSERT_TRUE(Form->OpenProject(name));
    QApplication::processEvents();
    EXPECT_NEAR(view->columnWidth(2), usual + 60, 1);
}

// ---- settings -------------------------------------------------------------------------------

TEST_F(DataLinkWindow, TheSettingsDialogStoresIntoTheSheetTheBookAndTheController) {
    LinkThree();
    auto* direct = dynamic_cast<TBNDataLinkDirectCfg*>(Cfg()->CurrentCfg());
    ASSERT_NE(direct, nullptr);
    struct Row {
        int CtrlClick;
        bool Locked, Forced;
    };
    for (Row row : {Row{0, true, false}, Row{1, false, false}, Row{2, false, true}}) {
        SCOPED_TRACE(row.CtrlClick);
        Form->RunSettings = [&](TB8DataLinkCfgSettingsForm& f) {
            EXPECT_EQ(f.windowTitle().toStdString(), "Settings");
            f.CtrlClick->setCurrentIndex(row.CtrlClick);
            f.ColorFormat->setCurrentIndex(dlsfHexRGB);
            f.BoolDisplay->setCurrentIndex(2);
            f.DrawType->setCurrentIndex(3);
            f.SelectNextRow->setChecked(false);
            return true;
        };
        Form->ShowSettings();
        EXPECT_EQ(Cfg()->GetLocked(), row.Locked);
        EXPECT_EQ(direct->GetForceAutoComplete(), row.Forced);
        EXPECT_EQ(Cfg()->GetColorFormat(), dlsfHexRGB);
        EXPECT_EQ(Link->Options.BoolDisplay, 2);
        EXPECT_EQ(direct->GetDrawType(), 3);
        EXPECT_FALSE(Controller->ContinuousAutoComplete);
    }
    // Cancelled: nothing changes; the dialog opened on the stored values.
    Form->RunSettings = [](TB8DataLinkCfgSettingsForm& f) {
        EXPECT_EQ(f.CtrlClick->currentIndex(), 2);
        f.ColorFormat->setCurrentIndex(dlsfInteger);
        return false;
    };
    Form->ShowSettings();
    EXPECT_EQ(Cfg()->GetColorFormat(), dlsfHexRGB);
}

// ---- the book's changes as the listener hears them ---------------------------------------------

TEST_F(DataLinkWindow, TheBooksOwnChangesMoveAssignmentsAndStaleTheCache) {
    LinkThree();
    Cfg()->SetColumnSheetIndex(D::dcCaption, 3);
    Cfg()->SetColumnSheetIndex(D::dcFontName, 5);
    Form->InsertSheet();
    TBNDataLinkSheetCfg* other = Link->SheetCfg(1);
    other->SelectLinkType(1);
    other->SetColumnSheetIndex(D::dcCaption, 4);
    TBNDataLinkTableCache& cache = Controller->Cache();
    struct Row {
        const char* Case;
        std::function<void()> Change;
        bool Stale;
        int32_t Caption, FontName, Colour, OtherCaption;
    };
    const Row rows[] = {
        {"edit on the active sheet", [&] { Put(1, 2, "#00FF00"); }, true, 3, 5, 1, 4},
        {"edit on another sheet", [&] { Book().SetCellText(1, 1, 2, "x"); }, false, 3, 5, 1, 4},
        {"format only", [&] { Book().ModifyStyle(0, {1, 1, 1, 1}, [](CellStyle& s) { s.Bold = true; }); }, false, 3, 5,
         1, 4},
        {"columns C:D deleted", [&] { Book().DeleteColumns(0, 2, 2); }, true, -1, 3, 1, 4},
        {"a column inserted before B", [&] { Book().InsertColumns(0, 1, 1); }, true, -1, 4, 2, 4},
        {"rows inserted", [&] { Book().InsertRows(0, 1, 2); }, true, -1, 4, 2, 4},
        {"a column deleted on the other sheet", [&] { Book().DeleteColumns(1, 0, 1); }, false, -1, 4, 2, 3},
        {"the other sheet shown", [&] { Book().SetActiveSheet(1); }, true, -1, 4, 2, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        cache.Refresh();
        ASSERT_FALSE(cache.IsPending());
        row.Change();
        EXPECT_EQ(cache.IsPending(), row.Stale);
        TBNDataLinkSheetCfg* first = Link->SheetCfg(0);
        EXPECT_EQ(first->GetColumnSheetIndex(D::dcFontName), row.FontName);
        EXPECT_EQ(first->GetColumnSheetIndex(D::dcBorderColor), row.Colour);
        EXPECT_EQ(other->GetColumnSheetIndex(D::dcCaption), row.OtherCaption);
        EXPECT_EQ(first->GetColumnSheetIndex(D::dcCaption), row.Caption);
    }
}

// The program's own clipboard format can come from any local program: every
// field is checked, a damaged or oversized paste writes nothing and says so,
// and a block never reaches past the sheet's edges.
TEST_F(DataLinkWindow, HostileClipboardContentsAreRefusedWithAMessage) {
    const std::string damaged = "The clipboard holds damaged cells: nothing was pasted.";
    const std::string outside = "The pasted cells do not fit on the sheet.";
    const std::string tooMany = "The clipboard holds more than 5000000 cells: nothing was pasted.";
    const std::string cell = "0\t0\tv\tArial\t10\t000\t0\t-1\t0 0 0 0\n";
    struct Row {
        const char* Case;
        TRect At;          // the selection pasted at
        std::string Ours;  // the program's format (empty: plain text)
        std::string Text;
        std::string Message; // empty: pasted
    };
    const Row rows[] = {
        {"own format, well formed", {2, 3, 2, 3}, "2\t1\n" + cell + "1\t0\tw\tArial\t12.5\t100\t3\t255\t1 0 0 5\n", "",
         ""},
        {"offset beyond the block", {0, 0, 0, 0}, "1\t1\n5\t0\tv\tArial\t10\t000\t0\t-1\t0 0 0 0\n", "", damaged},
        {"negative offset", {5, 5, 5, 5}, "1\t1\n-1\t0\tv\tArial\t10\t000\t0\t-1\t0 0 0 0\n", "", damaged},
        {"offset that overflows", {5, 5, 5, 5}, "1\t1\n2147483647\t0\tv\tArial\t10\t000\t0\t-1\t0 0 0 0\n", "",
         damaged},
        {"column not a number", {0, 0, 0, 0}, "1\t1\nx\t0\tv\tArial\t10\t000\t0\t-1\t0 0 0 0\n", "", damaged},
        {"size not a number", {0, 0, 0, 0}, "1\t1\n0\t0\tv\tArial\tbig\t000\t0\t-1\t0 0 0 0\n", "", damaged},
        {"size not finite", {0, 0, 0, 0}, "1\t1\n0\t0\tv\tArial\tnan\t000\t0\t-1\t0 0 0 0\n", "", damaged},
        {"fill beyond a colour", {0, 0, 0, 0}, "1\t1\n0\t0\tv\tArial\t10\t000\t0\t99999999999\t0 0 0 0\n", "",
         damaged},
        {"alignment out of range", {0, 0, 0, 0}, "1\t1\n0\t0\tv\tArial\t10\t000\t9\t-1\t0 0 0 0\n", "", damaged},
        {"edges missing", {0, 0, 0, 0}, "1\t1\n0\t0\tv\tArial\t10\t000\t0\t-1\t0 0\n", "", damaged},
        {"fields missing", {0, 0, 0, 0}, "1\t1\n0\t0\tv\n", "", damaged},
        {"no header", {0, 0, 0, 0}, "\n", "", damaged},
        {"header of no size", {0, 0, 0, 0}, "0\t0\n", "", damaged},
        {"block wider than a sheet", {0, 0, 0, 0}, "16385\t1\n" + cell, "", damaged},
        {"block past the last column", {16383, 0, 16383, 0}, "2\t1\n" + cell, "", outside},
        {"block past the last row", {0, 1048575, 0, 1048575}, "1\t2\n" + cell, "", outside},
        {"plain text past the last column", {16383, 0, 16383, 0}, "", "a\tb\n", outside},
        {"plain text wider than a sheet", {0, 0, 0, 0}, "", std::string(16384, '\t'), outside},
        {"plain text of too many cells", {0, 0, 0, 0}, "", std::string(5'000'000, '\t'), tooMany},
    };
    for (const Row& row : rows) {
        Book().Clear();
        // The last cell of the sheet filled, so that the view reaches the edges.
        Put(16383, 1048575, "edge");
        Dialogs.Texts.clear();
        Link->Select(row.At);
        ASSERT_EQ(Link->Selection(), row.At) << row.Case;
        auto* mime = new QMimeData;
        if (!row.Ours.empty()) mime->setData(TB8DataLinkMainForm::kClipboardFormat, QByteArray::fromStdString(row.Ours));
        mime->setText(QString::fromStdString(row.Text.empty() ? "plain" : row.Text));
        QApplication::clipboard()->setMimeData(mime);
        EXPECT_NO_THROW(Form->ActionPaste->trigger()) << row.Case;
        if (row.Message.empty()) {
            EXPECT_TRUE(Dialogs.Texts.empty()) << row.Case;
            continue;
        }
        EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{row.Message}) << row.Case;
        EXPECT_EQ(Text(row.At.Left, row.At.Top), "") << row.Case << ": nothing is written";
        EXPECT_EQ(Text(0, 0), "") << row.Case << ": nothing is written";
    }
    // The well-formed block of the first row, checked on its own.
    Book().Clear();
    Link->Select(TRect{2, 3, 2, 3});
    auto* mime = new QMimeData;
    mime->setData(TB8DataLinkMainForm::kClipboardFormat,
                  QByteArray::fromStdString("2\t1\n" + cell + "1\t0\tw\tArial\t12.5\t100\t3\t255\t1 0 0 5\n"));
    QApplication::clipboard()->setMimeData(mime);
    Form->Paste();
    EXPECT_EQ(Text(2, 3), "v");
    EXPECT_EQ(Text(3, 3), "w");
    const CellStyle st = Book().GetCellStyle(0, 3, 3);
    EXPECT_TRUE(st.Bold);
    EXPECT_EQ(st.FontSize, 12.5);
    EXPECT_EQ(st.Fill, 255);
    EXPECT_EQ(st.Edges[3], 5);
    EXPECT_EQ(Form->LastPasted, (TRect{2, 3, 3, 3}));
}

// A paste in the program's own format is counted before it is taken apart:
// more cell lines than a paste may hold are refused before any line is
// read, and a line of more fields than a cell has is refused as damaged.
TEST_F(DataLinkWindow, AnOversizedOwnFormatPasteIsRefusedBeforeItsLinesAreRead) {
    const std::string tooMany = "The clipboard holds more than 5000000 cells: nothing was pasted.";
    const std::string damaged = "The clipboard holds damaged cells: nothing was pasted.";
    struct Row {
        const char* Case;
        std::string Ours;
        std::string Message;
        std::size_t LinesRead;
    };
    const Row rows[] = {
        {"one line past the limit", "1\t1\n" + std::string(5'000'001, '\n'), tooMany, 0},
        {"a header of a million fields", std::string(1'000'000, '\t') + "\n", damaged, 1},
        {"a cell line of a million fields", "1\t1\n" + std::string(1'000'000, '\t') + "\n", damaged, 2},
    };
    for (const Row& row : rows) {
        Book().Clear();
        Dialogs.Texts.clear();
        Link->Select(TRect{0, 0, 0, 0});
        auto* mime = new QMimeData;
        mime->setData(TB8DataLinkMainForm::kClipboardFormat, QByteArray::fromStdString(row.Ours));
        mime->setText("plain");
        QApplication::clipboard()->setMimeData(mime);
        Form->Paste();
        EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{row.Message}) << row.Case;
        EXPECT_EQ(Form->PasteLinesRead, row.LinesRead) << row.Case;
        EXPECT_EQ(Text(0, 0), "") << row.Case;
    }
}

// "New" on an unnamed, changed workbook asks for a name before it saves, as
// "Save As" does: nothing lands in the working folder.
TEST_F(DataLinkWindow, NewOnAnUnnamedWorkbookAsksForANameBeforeSaving) {
    const fs::path saved = fs::current_path();
    fs::current_path(Dir);
    Put(0, 0, "x");
    // Yes to both questions, then the save dialog is cancelled: nothing happens.
    Dialogs.Answers = {TQMsgResult::Yes, TQMsgResult::Yes};
    AnswerFileDialog("");
    Form->NewWorkbook("New Workbook", true);
    EXPECT_EQ(Filters, std::vector<std::string>{"Data Link Workbooks|*.dlw"});
    EXPECT_EQ(Text(0, 0), "x");
    EXPECT_FALSE(fs::exists(fs::path(Dir) / "New Workbook.dlw"));
    // A name given: the workbook is saved there, then cleared.
    Dialogs.Answers = {TQMsgResult::Yes, TQMsgResult::Yes};
    AnswerFileDialog(Dir + "/Kept/Rows");
    Form->NewWorkbook("New Workbook", true);
    EXPECT_TRUE(fs::exists(Dir + "/Kept/Rows.dlw"));
    EXPECT_TRUE(fs::exists(Dir + "/Kept/Rows.dlc"));
    EXPECT_FALSE(fs::exists(fs::path(Dir) / "New Workbook.dlw"));
    EXPECT_FALSE(fs::exists(fs::path(Dir) / "New Workbook.dlc"));
    EXPECT_EQ(Text(0, 0), "");
    EXPECT_EQ(Form->GetProjectFile(), "New Workbook");
    fs::current_path(saved);
}

// No error leaves a command or a menu item of the window: Qt would end the
// program. It is shown through the window's messages instead.
TEST_F(DataLinkWindow, ErrorsOfCommandsAndMenusAreShownNotThrown) {
    Form->SelectedItem = []() -> TQCItem* { throw EQSError("The sidebar is gone."); };
    EXPECT_NO_THROW(Form->ActionFileImportFromSelectUserObj->trigger());
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"The sidebar is gone."});
    Dialogs.Texts.clear();
    Form->RunSettings = [](TB8DataLinkCfgSettingsForm&) -> bool { throw EQSError("No settings today."); };
    QAction* options = nullptr;
    for (QAction* a : Link->LinkTypeMenu()->actions())
        if (a->text() == "Options...") options = a;
    ASSERT_NE(options, nullptr);
    EXPECT_NO_THROW(options->trigger());
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"No settings today."});
}

// ---- the grid as a user works it ----------------------------------------------------------------

TEST_F(DataLinkWindow, TheNameBoxTakesAnAddressAndFollowsTheCursor) {
    Form->SetTextBarVisible(true);
    ShowActive();
    const int cafe = Book().AddSheet(platform::Utf8ToCp1252("Café Ōtaki"));
    QLineEdit* box = Form->RefPanel;
    platform::sheet::WorkbookView* view = Link->View();
    // Into the box, its text selected, an address, Enter: the grid goes there.
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeKeys("c2");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Link->Selection(), (TRect{2, 1, 2, 1}));
    EXPECT_EQ(Text(0, 0), "") << "nothing typed into A1";
    EXPECT_EQ(box->text(), "C2");
    EXPECT_EQ(QApplication::focusWidget(), view);
    // The keys are the grid's again.
    TypeKeys("5");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Text(2, 1), "5");
    // The box shows where the cursor is, however it got there.
    struct Row {
        const char* Case;
        std::function<void()> Move;
        const char* Shown;
    };
    Put(5, 30, "far");
    const Row rows[] = {
        {"Enter", [] {}, "C3"},
        {"Ctrl+Home", [] { PressKey(Qt::Key_Home, Qt::ControlModifier); }, "A1"},
        {"Ctrl+End", [] { PressKey(Qt::Key_End, Qt::ControlModifier); }, "F31"},
        {"a click", [this] { ClickCell(3, 3); }, "D4"},
        {"a shifted click", [this] { ClickCell(5, 5, Qt::ShiftModifier); }, "D4:F6"},
        {"Down", [] { PressKey(Qt::Key_Down); }, "F7"},
        {"Tab", [] { PressKey(Qt::Key_Tab); }, "G7"},
    };
    for (const Row& row : rows) {
        row.Move();
        EXPECT_EQ(box->text().toStdString(), row.Shown) << row.Case;
    }
    // Another sheet, quoted, in another case and letter form.
    QTest::mouseClick(box, Qt::LeftButton);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeKeys(QString::fromUtf8("'CAFE\u0301 o\u0304taki'!b2:c3"));
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Book().ActiveSheet(), cafe);
    EXPECT_EQ(Form->SheetTabs->currentIndex(), cafe);
    EXPECT_EQ(Link->Selection(), (TRect{1, 1, 2, 2}));
    EXPECT_EQ(box->text(), "B2:C3");
    EXPECT_TRUE(Dialogs.Texts.empty());
    // Not an address: said, and the box shows the selection again.
    QTest::mouseClick(box, Qt::LeftButton);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeKeys("Q");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"\"Q\" is not a cell or range of this workbook."});
    EXPECT_EQ(box->text(), "B2:C3");
    EXPECT_EQ(Link->Selection(), (TRect{1, 1, 2, 2}));
    // Escape leaves it as it was.
    QTest::mouseClick(box, Qt::LeftButton);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeKeys("Z9");
    PressKey(Qt::Key_Escape);
    EXPECT_EQ(box->text(), "B2:C3");
    EXPECT_EQ(QApplication::focusWidget(), view);
}

TEST_F(DataLinkWindow, TheNameBoxGoesToDefinedNamesTypedOrChosen) {
    Form->SetTextBarVisible(true);
    ShowActive();
    const auto w = [](const char* utf8) { return platform::Utf8ToCp1252(utf8); };
    ASSERT_TRUE(Book().RenameSheet(0, "Costs"));
    const int other = Book().AddSheet("Other");
    ASSERT_TRUE(Book().DefineName("Budget", -1, "Costs!$B$2:$B$5"));
    ASSERT_TRUE(Book().DefineName("Rate", 0, "Costs!$D$1"));
    ASSERT_TRUE(Book().DefineName("Rate", -1, "Other!$A$1"));
    ASSERT_TRUE(Book().DefineName(w("Tāwhiti"), -1, "Costs!$B$3"));
    ASSERT_TRUE(Book().DefineName("GST", -1, "0.15"));
    Book().SetActiveSheet(other);
    QLineEdit* box = Form->RefPanel;
    const auto typeIntoBox = [box](const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        PressKey(Qt::Key_A, Qt::ControlModifier);
        TypeKeys(text);
        PressKey(Qt::Key_Return);
    };
    struct Row {
        int From;
        const char* Typed;
        int Sheet;
        TRect Selected;
        const char* Shown;
    };
    const Row rows[] = {
        {other, "budget", 0, {1, 1, 1, 4}, "B2:B5"},    // the book's name, in any case, on its sheet
        {0, "Rate", 0, {3, 0, 3, 0}, "D1"},             // the sheet's own hides the book's
        {other, "RATE", other, {0, 0, 0, 0}, "A1"},     // elsewhere the book's
        {other, "ta\u0304whiti", 0, {1, 2, 1, 2}, "B3"}, // a macron typed as its own mark
        {0, "Other!C4", other, {2, 3, 2, 3}, "C4"},     // an address still goes where it says
    };
    for (const Row& row : rows) {
        Book().SetActiveSheet(row.From);
        typeIntoBox(QString::fromUtf8(row.Typed));
        EXPECT_EQ(Book().ActiveSheet(), row.Sheet) << row.Typed;
        EXPECT_EQ(Link->Selection(), row.Selected) << row.Typed;
        EXPECT_EQ(box->text().toStdString(), row.Shown) << row.Typed;
        EXPECT_EQ(QApplication::focusWidget(), Link->View()) << row.Typed;
    }
    // A name that stands for no cells is no place to go.
    typeIntoBox("GST");
    EXPECT_EQ(Dialogs.Texts, std::vector<std::string>{"\"GST\" is not a cell or range of this workbook."});

    // The drop-down: the names the sheet sees that stand for cells, the
    // sheet's own once; choosing one goes there.
    Book().SetActiveSheet(other);
    QStringList listed;
    WhenOpen([&listed](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        if (!menu) return false;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            listed << a->text();
            if (a->text() == "Budget") chosen = a;
        }
        menu->close();
        if (chosen) chosen->trigger();
        return true;
    });
    QTest::mouseClick(Form->NameList, Qt::LeftButton);
    EXPECT_EQ(listed, (QStringList{"Budget", "Rate", QString::fromUtf8("Tāwhiti")}));
    EXPECT_EQ(Book().ActiveSheet(), 0);
    EXPECT_EQ(Link->Selection(), (TRect{1, 1, 1, 4}));
    EXPECT_EQ(box->text(), "B2:B5");
}

TEST_F(DataLinkWindow, TheNameBoxListsNoNameItsFileHides) {
    Form->SetTextBarVisible(true);
    ShowActive();
    // Made by LibreOffice, "Secret" marked hidden in the file; it also keeps
    // a print area and a filter's range.
    std::string error;
    ASSERT_TRUE(platform::sheet::ImportWorkbookFile(
        Book(), std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-relative-names.xlsx", error))
        << error;
    Book().SetActiveSheet(0);
    // Typed into the box, a name the file hides still works, and in formulas.
    QLineEdit* box = Form->RefPanel;
    QTest::mouseClick(box, Qt::LeftButton);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TypeKeys("Secret");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(Link->Selection(), (TRect{0, 2, 0, 2}));
    EXPECT_EQ(box->text(), "A3");
    EXPECT_EQ(Book().GetCellText(1, 1, 2), "31");
    // The list does not offer it (the list comes last: the offscreen
    // platform leaves a closed list the active window).
    QStringList listed;
    WhenOpen([&listed](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        if (!menu) return false;
        for (QAction* a : menu->actions()) listed << a->text();
        menu->close();
        return true;
    });
    QTest::mouseClick(Form->NameList, Qt::LeftButton);
    EXPECT_EQ(listed, (QStringList{"Budget", "Rate", "Right"}));
}

TEST_F(DataLinkWindow, SheetTabsRenameByDoubleClickAndTheirMenuWithTheBooksChecks) {
    ShowActive();
    Book().AddSheet("Sheet2");
    QTabBar* tabs = Form->SheetTabs;
    // A double click; the book's refusal is shown and the name asked again.
    std::deque<std::string> answers = {"SHEET2", "Bad:Name", platform::Utf8ToCp1252("Whangārei")};
    std::vector<std::string> offered;
    Form->AskSheetName = [&](std::string& name) {
        offered.push_back(name);
        if (answers.empty()) return false;
        name = answers.front();
        answers.pop_front();
        return true;
    };
    QTest::mouseDClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    EXPECT_EQ(Book().SheetName(0), platform::Utf8ToCp1252("Whangārei"));
    EXPECT_EQ(tabs->tabText(0), QString::fromUtf8("Whangārei"));
    ASSERT_EQ(Dialogs.Texts.size(), 2u) << "each refusal with its reason";
    for (const std::string& reason : Dialogs.Texts) EXPECT_FALSE(reason.empty());
    EXPECT_EQ(offered, (std::vector<std::string>{"Sheet1", "SHEET2", "Bad:Name"}))
        << "a refused name is offered again to be corrected";
    EXPECT_NE(Form->CaptionText().find(platform::Utf8ToCp1252("<Whangārei>")), std::string::npos);
    // One step of the history.
    ASSERT_TRUE(Book().Undo());
    EXPECT_EQ(Book().SheetName(0), "Sheet1");
    // The tab's menu, worked with keys, and the real name dialog.
    Form->AskSheetName = nullptr;
    Dialogs.Texts.clear();
    std::vector<std::string> items;
    WhenOpen([&](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu) return false;
        for (QAction* a : menu->actions()) items.push_back(a->text().toStdString());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    });
    WhenOpen([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog) return false;
        auto* edit = dialog->findChild<QLineEdit*>();
        if (!edit) return false;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        for (QChar ch : QString::fromUtf8("O\u0304taki")) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    });
    const QPoint at = tabs->tabRect(1).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tabs->mapToGlobal(at));
    QApplication::sendEvent(tabs, &menuEvent);
    EXPECT_EQ(items, std::vector<std::string>{"Rename Sheet..."});
    EXPECT_EQ(Book().SheetName(1), platform::Utf8ToCp1252("O\u0304taki"));
    EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("O\u0304taki"));
    EXPECT_TRUE(Dialogs.Texts.empty());
    // The window is active again once the dialog has gone, the keys in the grid.
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == Link->View(); }, 60000));
}

TEST_F(DataLinkWindow, AfterTheLoadDialogTheKeysGoToTheGrid) {
    Put(0, 0, "kept");
    const std::string file = Dir + "/Focus.dlw";
    ASSERT_TRUE(Form->SaveProject(file));
    // The main window with its search box, which the desktop activated when
    // the dialog closed.
    QWidget main;
    auto* search = new QLineEdit(&main);
    main.resize(300, 100);
    main.show();
    struct Row {
        const char* Case;
        std::string Chosen;
    } rows[] = {{"a workbook chosen", file}, {"cancelled", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Form->NewWorkbook(TB8DataLinkMainForm::kNewWorkbook, false);
        ShowActive();
        platform::SetFileDialogAnswer([&](platform::FileDialogSpec& spec) -> std::optional<bool> {
            main.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
            search->setFocus();
            if (row.Chosen.empty()) return false;
            spec.FileName = row.Chosen;
            return true;
        });
        Form->ActionFileLoadWorkbook->trigger();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), Form);
        EXPECT_EQ(QApplication::focusWidget(), Link->View());
        ClickCell(1, 2);
        TypeKeys("7");
        PressKey(Qt::Key_Return);
        EXPECT_EQ(search->text(), "");
        EXPECT_EQ(Text(1, 2), "7");
        EXPECT_EQ(Text(0, 0), row.Chosen.empty() ? "" : "kept");
    }
}

// Copied by Ctrl+C, the sheets renamed and one deleted, pasted by Ctrl+V:
// the pasted formulas name the sheets the copy named.
TEST_F(DataLinkWindow, APasteNamesTheSheetsTheCopyNamedWhateverTheyAreCalledNow) {
    ShowActive();
    ASSERT_TRUE(Book().RenameSheet(0, "Sum"));
    const int jan = Book().AddSheet("Jan"), feb = Book().AddSheet("Feb"), mar = Book().AddSheet("Mar");
    Book().SetCellNumber(jan, 0, 0, 1);
    Book().SetCellNumber(feb, 0, 0, 2);
    Book().SetCellNumber(mar, 0, 0, 3);
    Put(0, 0, "=Jan!$A$1");
    Put(1, 0, "=Mar!$A$1*2");
    ClickCell(0, 0);
    ClickCell(1, 0, Qt::ShiftModifier);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(Book().RenameSheet(jan, "Old"));
    ASSERT_TRUE(Book().RenameSheet(feb, "Jan"));
    ASSERT_TRUE(Book().DeleteSheet(mar));
    EXPECT_EQ(Form->SheetTabs->tabText(1).toStdString(), "Old");
    ClickCell(0, 3);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Input(0, 3), "=Old!$A$1");
    EXPECT_EQ(Text(0, 3), "1") << "the old Jan's value";
    EXPECT_EQ(Input(1, 3), "=#REF!*2");
    EXPECT_EQ(Text(1, 3), "#REF!");
    EXPECT_TRUE(Dialogs.Texts.empty());
}

// A paste that would take more memory than a paste may: the window's box
// says why, and the book is as it was.
TEST_F(DataLinkWindow, APasteTooLargeToHoldIsRefusedWithItsReason) {
    ShowActive();
    Put(0, 0, "=B1*2");
    Put(3, 9, platform::Utf8ToCp1252("Ōtaki"));
    ClickCell(0, 0);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    Book().ClearHistory();
    Form->UpdateActions();
    Link->Select(TRect{2, 0, 4, platform::sheet::kSheetRows - 1});
    PressKey(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_EQ(Dialogs.Texts[0].rfind("The paste would hold about 3.5 GB", 0), 0u) << Dialogs.Texts[0];
    EXPECT_NE(Dialogs.Texts[0].find("it was not made"), std::string::npos);
    EXPECT_EQ(Text(3, 9), platform::Utf8ToCp1252("Ōtaki"));
    EXPECT_EQ(Input(2, 0), "");
    EXPECT_FALSE(Book().CanUndo());
}

TEST_F(DataLinkWindow, CopyCutAndPasteInsideTheBookMoveFormulasAndFillTheSelection) {
    ShowActive();
    Put(0, 0, "3");
    Put(1, 0, "=A1*2");
    Put(4, 0, "=B1+1");
    // Keys: a copied formula follows its offset.
    ClickCell(1, 0);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    ClickCell(2, 4);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Input(2, 4), "=B5*2");
    // The menu item: one cell into a larger selection fills it.
    ClickCell(0, 0);
    Form->ActionCopy->trigger();
    ClickCell(6, 1);
    ClickCell(6, 2, Qt::ShiftModifier);
    Form->ActionPaste->trigger();
    EXPECT_EQ(Text(6, 1), "3");
    EXPECT_EQ(Text(6, 2), "3");
    EXPECT_EQ(Form->LastPasted, (TRect{6, 1, 6, 2}));
    // A cut moves the cell; the formula that read it follows.
    ClickCell(1, 0);
    PressKey(Qt::Key_X, Qt::ControlModifier);
    ClickCell(3, 0);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Input(3, 0), "=A1*2");
    EXPECT_EQ(Input(1, 0), "");
    EXPECT_EQ(Input(4, 0), "=D1+1");
    EXPECT_EQ(Text(4, 0), "7");
    // One step of the history.
    ASSERT_TRUE(Book().Undo());
    EXPECT_EQ(Input(1, 0), "=A1*2");
    EXPECT_EQ(Input(4, 0), "=B1+1");
    EXPECT_EQ(Input(3, 0), "");
    // Text from another program pastes as text.
    QApplication::clipboard()->setText("x\ty\n");
    ClickCell(0, 9);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(0, 9), "x");
    EXPECT_EQ(Text(1, 9), "y");
    EXPECT_TRUE(Dialogs.Texts.empty());
}

TEST_F(DataLinkWindow, AnInsertTheBookRefusesIsSaidAndChangesNothing) {
    ShowActive();
    struct Row {
        const char* Case;
        int32_t Col, Row;
        QAction* Action;
    } rows[] = {{"rows", 0, platform::sheet::kSheetRows - 1, Form->ActionInsertRow},
                {"columns", platform::sheet::kSheetColumns - 1, 0, Form->ActionInsertColumn}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Book().Clear();
        Dialogs.Texts.clear();
        Put(row.Col, row.Row, "99");
        Put(0, 0, "=SUM(A1:XFD1048576)");
        Book().ClearHistory();
        ClickCell(1, 1);
        row.Action->trigger();
        ASSERT_EQ(Dialogs.Texts.size(), 1u);
        EXPECT_FALSE(Dialogs.Texts[0].empty());
        EXPECT_EQ(Text(row.Col, row.Row), "99");
        EXPECT_EQ(Input(0, 0), "=SUM(A1:XFD1048576)");
        EXPECT_FALSE(Book().CanUndo());
    }
}

namespace {
// The ink the macrons add: the darkness of `marked` beyond that of `plain`,
// two pictures of the same text with and without them, compared over
// rectangles of the same size; and the first row where they add any.
struct AddedInk {
    long Mass = 0;
    int Top = -1;
};
AddedInk InkAdded(const QImage& marked, QRect m, const QImage& plain, QRect p) {
    AddedInk out;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            const int more = qGray(plain.pixel(p.left() + x, p.top() + y)) - qGray(marked.pixel(m.left() + x, m.top() + y));
            if (more <= 0) continue;
            out.Mass += more;
            if (out.Top < 0) out.Top = y;
        }
    return out;
}
} // namespace

// A capital's macron above the letter, as the user reads the tab: grabbed
// from the real tab bar in a font whose Ō rises above its ascent, at sizes
// where it rises further than the tab's margin, the macrons show as much ink
// as the font draws for them, none of it at the tab's edge.
TEST_F(DataLinkWindow, SheetTabsShowCapitalsWithMacronsWhole) {
    ShowActive();
    QString family;
    for (const QString& f : QFontDatabase::families()) {
        const QFontMetrics fm(QFont(f, 12));
        const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(f);
        if (systems.contains(QFontDatabase::Latin) && !systems.contains(QFontDatabase::Symbol) &&
            fm.inFont(QChar(0x14C)) && -fm.tightBoundingRect(QString(QChar(0x14C))).top() > fm.ascent()) {
            family = f;
            break;
        }
    }
    if (family.isEmpty()) GTEST_SKIP() << "no font here draws a macron above its ascent";
    const QString plainName = "Owhiro Upoko";
    Book().AddSheet(plainName.toStdString());
    // Neither tab compared is the current one (a current tab sits lower).
    Book().SetActiveSheet(Book().AddSheet("x"));
    for (int points : {9, 12, 20, 28}) {
        const QFont font(family, points);
        Form->SheetTabs->setFont(font);
        // The macrons' ink as the font draws it, unclipped.
        const auto drawn = [&](const QString& text) {
            QImage img(600, 200, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(10, 140), text);
            return img;
        };
        const AddedInk font_ = InkAdded(drawn(QString::fromUtf8("Ōwhiro Ūpoko")), QRect(0, 0, 600, 200),
                                        drawn(plainName), QRect(0, 0, 600, 200));
        ASSERT_GT(font_.Mass, 0);
        for (const char* name : {"Ōwhiro Ūpoko", "O\u0304whiro U\u0304poko"}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(points) + " points in " + family.toStdString());
            ASSERT_TRUE(Book().RenameSheet(0, platform::Utf8ToCp1252(name)));
            QApplication::processEvents();
            const QImage img = Form->SheetTabs->grab().toImage();
            const QRect marked = Form->SheetTabs->tabRect(0), plain = Form->SheetTabs->tabRect(1);
            ASSERT_EQ(marked.size(), plain.size());
            const AddedInk tab = InkAdded(img, marked, img, plain);
            EXPECT_GE(tab.Mass, font_.Mass * 85 / 100) << "the macrons are cut";
            EXPECT_GT(tab.Top, 0) << "the macrons reach the tab's edge";
        }
    }
}

// ---- array formulas -------------------------------------------------------------------------

// Ctrl+Shift+Enter in the text bar enters its formula over the selection
// as one array formula; every cell of it shows the formula in braces in the
// bar; typed into, deleted, pasted over or cut through in part, it is
// refused with the spreadsheet's sentence and nothing changes; Edit > Undo
// and Redo take the entry back and forth; saved as the project and opened
// again, it is still one array.
TEST_F(DataLinkWindow, AnArrayFormulaFillsItsRangeAndIsChangedOnlyWhole) {
    ShowActive();
    const char* v[2][4] = {{"1", "2", "5", "6"}, {"3", "4", "7", "8"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) Put(c, r, v[r][c]);
    Book().ClearHistory();
    const auto shown = [&] { return Text(5, 0) + " " + Text(6, 0) + " " + Text(5, 1) + " " + Text(6, 1); };
    Link->Select(TRect{5, 0, 6, 1});
    QApplication::processEvents();
    Form->TextEdit->setFocus();
    Form->TextEdit->selectAll();
    TypeKeys("=MMULT(A1:B2,C1:D2)");
    QTest::keyClick(Form->TextEdit, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(shown(), "19 22 43 50");
    EXPECT_TRUE(Dialogs.Texts.empty());
    for (int32_t c : {5, 6})
        for (int32_t r : {0, 1}) {
            Link->Select(TRect{c, r, c, r});
            QApplication::processEvents();
            EXPECT_EQ(Form->TextEdit->text().toStdString(), "{=MMULT(A1:B2,C1:D2)}") << c << " " << r;
        }
    // Leaving the bar unchanged on a cell of it enters nothing.
    Form->TextEdit->setFocus();
    Link->View()->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(Dialogs.Texts.empty());

    const std::string refusal = "You cannot change only part of an array.";
    Link->View()->setFocus();
    ClickCell(6, 1);
    TypeKeys("9");
    PressKey(Qt::Key_Return);
    ClickCell(5, 0);
    PressKey(Qt::Key_Delete);
    Link->Select(TRect{6, 0, 6, 0});
    QApplication::processEvents();
    Form->TextEdit->setFocus();
    Form->TextEdit->selectAll();
    TypeKeys("7");
    Link->View()->setFocus();
    QApplication::processEvents();
    Put(9, 9, "x");
    Link->Select(TRect{9, 9, 9, 9});
    Form->Copy();
    Link->Select(TRect{6, 1, 6, 1});
    Form->Paste();
    Link->Select(TRect{5, 1, 5, 1});
    Form->Cut();
    Link->Select(TRect{10, 10, 10, 10});
    Form->Paste();
    Link->Select(TRect{5, 1, 5, 1});
    Dialogs.Answers = {TQMsgResult::Yes, TQMsgResult::Yes};
    Form->ActionDeleteRows->trigger();
    Form->ActionInsertRow->trigger();
    std::vector<std::string> want(7, refusal);
    want.insert(want.begin() + 5, "Are you sure you want to delete the selected row(s)?");
    EXPECT_EQ(Dialogs.Texts, want);
    EXPECT_EQ(shown(), "19 22 43 50");
    EXPECT_EQ(Text(10, 10), "");

    // Edit > Undo takes the entry back, Redo brings it again.
    Book().ClearHistory();
    Link->Select(TRect{5, 0, 6, 1});
    QApplication::processEvents();
    Form->TextEdit->setFocus();
    Form->TextEdit->selectAll();
    TypeKeys("=A1:B2*2");
    QTest::keyClick(Form->TextEdit, Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(shown(), "2 4 6 8");
    Form->UpdateActions();
    Form->actUndo->trigger();
    EXPECT_EQ(shown(), "19 22 43 50");
    Form->actRedo->trigger();
    EXPECT_EQ(shown(), "2 4 6 8");

    const std::string name = Dir + "/Arrays";
    AnswerFileDialog(name);
    Form->ActionFileSaveWorkbook->trigger();
    ASSERT_TRUE(fs::exists(name + ".dlw"));
    platform::sheet::Workbook again;
    std::string error;
    ASSERT_TRUE(platform::sheet::ImportWorkbookFile(again, name + ".dlw", error)) << error;
    EXPECT_EQ(again.ArrayFormulas(0), (std::vector<platform::sheet::CellRange>{{5, 0, 6, 1}}));
    EXPECT_EQ(again.GetCellInput(0, 6, 1), "=A1:B2*2");
    EXPECT_EQ(again.GetCellText(0, 6, 1), "8");
}

// ---- comments and sizes through the keys and the header --------------------------------------

namespace {

// Red pixels of a comment's mark in the cell's top right corner, as drawn.
int CommentMarkPixels(platform::sheet::WorkbookView* v, int32_t col, int32_t row) {
    v->viewport()->update();
    QApplication::processEvents();
    const QImage img = v->viewport()->grab().toImage();
    const QRect r = v->visualRect(v->model()->index(row, col));
    int red = 0;
    for (int y = r.top(); y < r.top() + 6; ++y)
        for (int x = r.right() - 5; x <= r.right(); ++x) red += Near(img.pixel(x, y), QColor(0xFF, 0, 0));
    return red;
}

// What resting the pointer on the cell shows ("" for no tip). A tip hides
// only after a while, so a cell without one is told by the view's data.
QString TipAt(platform::sheet::WorkbookView* v, int32_t col, int32_t row) {
    const QModelIndex i = v->model()->index(row, col);
    if (v->model()->data(i, Qt::ToolTipRole).toString().isEmpty()) return {};
    const QPoint at = v->visualRect(i).center();
    QHelpEvent help(QEvent::ToolTip, at, v->viewport()->mapToGlobal(at));
    QApplication::sendEvent(v->viewport(), &help);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("(not shown)");
    QToolTip::hideText();
    return text;
}

} // namespace

// Ctrl+C, Ctrl+X and Ctrl+V carry a cell's comment as LibreOffice Calc's
// paste does; Delete keeps it; Ctrl+Z and Ctrl+Y take each step back and
// again; the .dlw saved holds what the grid showed.
TEST_F(DataLinkWindow, CommentsGoWithTheirCellsThroughTheKeysAndTheSavedBook) {
    ShowActive();
    platform::sheet::WorkbookView* v = Link->View();
    const QString whangarei = QString::fromUtf8("Whang\u0101rei wharf"), otaki = QString::fromUtf8("O\u0304taki survey");
    const std::string noteW = platform::Utf8ToCp1252(whangarei.toStdString());
    const std::string noteO = platform::Utf8ToCp1252(otaki.toStdString());
    const QString shownW = QString::fromStdString(platform::Cp1252ToUtf8(noteW));
    const QString shownO = QString::fromStdString(platform::Cp1252ToUtf8(noteO));
    Put(1, 1, "Whangarei");
    Book().SetCellComment(0, 1, 1, noteW);
    Book().SetCellComment(0, 3, 4, noteO);  // in the way of the paste
    Book().ClearHistory();
    ASSERT_EQ(TipAt(v, 1, 1), shownW);
    ASSERT_GT(CommentMarkPixels(v, 1, 1), 0);

    ClickCell(1, 1);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    ClickCell(3, 4);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    ClickCell(0, 0);
    EXPECT_EQ(TipAt(v, 3, 4), shownW);
    EXPECT_GT(CommentMarkPixels(v, 3, 4), 0);
    EXPECT_EQ(TipAt(v, 1, 1), shownW);
    PressKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(TipAt(v, 3, 4), shownO) << "undo gives back the comment pasted over";
    EXPECT_EQ(Text(3, 4), "");
    PressKey(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(TipAt(v, 3, 4), shownW);
    EXPECT_EQ(Text(3, 4), "Whangarei");

    // Delete empties the cell and keeps its comment.
    ClickCell(3, 4);
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(Text(3, 4), "");
    EXPECT_EQ(TipAt(v, 3, 4), shownW);

    // A cut moves the comment; undone, it is back where it was.
    ClickCell(1, 1);
    PressKey(Qt::Key_X, Qt::ControlModifier);
    ClickCell(5, 1);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    ClickCell(0, 0);
    EXPECT_EQ(TipAt(v, 5, 1), shownW);
    EXPECT_EQ(TipAt(v, 1, 1), "");
    EXPECT_EQ(CommentMarkPixels(v, 1, 1), 0);
    EXPECT_GT(CommentMarkPixels(v, 5, 1), 0);
    PressKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(TipAt(v, 1, 1), shownW);
    EXPECT_EQ(TipAt(v, 5, 1), "");
    PressKey(Qt::Key_Y, Qt::ControlModifier);

    const std::string name = Dir + "/Notes.dlw";
    ASSERT_TRUE(Form->SaveProject(name));
    platform::sheet::Workbook back;
    std::string error;
    ASSERT_TRUE(platform::sheet::ImportWorkbookFile(back, name, error)) << error;
    EXPECT_EQ(back.GetCellComment(0, 5, 1), noteW);
    EXPECT_EQ(back.GetCellComment(0, 3, 4), noteW);
    EXPECT_FALSE(back.HasCellComment(0, 1, 1));
    EXPECT_EQ(back.GetCellText(0, 5, 1), "Whangarei");
}

// A header edge dragged is one step, however often the pointer moved:
// Ctrl+Z gives the column (row) its size before the drag, Ctrl+Y the size
// dragged to.
TEST_F(DataLinkWindow, ADraggedWidthOrHeightIsOneStepOfUndo) {
    ShowActive();
    platform::sheet::WorkbookView* v = Link->View();
    Put(0, 0, "Otaki");
    Book().ClearHistory();
    struct Case {
        bool Column;
        int Index;
        int Moved;
    } cases[] = {{true, 2, 60}, {true, 0, -20}, {false, 3, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Column) + " " + std::to_string(c.Index));
        QHeaderView* h = c.Column ? v->horizontalHeader() : v->verticalHeader();
        const int before = h->sectionSize(c.Index);
        const int edge = h->sectionViewportPosition(c.Index) + before - 1, across = (c.Column ? h->height() : h->width()) / 2;
        const auto at = [&](int along) { return c.Column ? QPoint(along, across) : QPoint(across, along); };
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, at(edge));
        for (int step = 1; step <= 4; ++step) QTest::mouseMove(h->viewport(), at(edge + c.Moved * step / 4));
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, at(edge + c.Moved));
        const auto bookSize = [&] { return c.Column ? Book().ColumnWidth(0, c.Index) : Book().RowHeight(0, c.Index); };
        ASSERT_EQ(h->sectionSize(c.Index), before + c.Moved);
        EXPECT_EQ(bookSize(), before + c.Moved);
        ClickCell(0, 0);
        PressKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(h->sectionSize(c.Index), before);
        EXPECT_EQ(bookSize(), 0);
        EXPECT_FALSE(Book().CanUndo()) << "the drag was one step";
        EXPECT_EQ(Text(0, 0), "Otaki");
        PressKey(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(h->sectionSize(c.Index), before + c.Moved);
        EXPECT_EQ(bookSize(), before + c.Moved);
        PressKey(Qt::Key_Z, Qt::ControlModifier);
    }
}

// Rows inserted and deleted move the heights with them; undone, each
// height is back at its row, in the book and in the grid.
TEST_F(DataLinkWindow, InsertsAndDeletesUndoneBringBackTheSizesTheyMoved) {
    ShowActive();
    platform::sheet::WorkbookView* v = Link->View();
    Book().SetRowHeight(0, 2, 44);
    Book().SetColumnWidth(0, 1, 150);
    Book().ClearHistory();
    QApplication::processEvents();
    ClickCell(1, 1);
    Form->ActionInsertRow->trigger();
    EXPECT_EQ(Book().RowHeight(0, 3), 44);
    EXPECT_EQ(v->rowHeight(3), 44);
    Dialogs.Answers = {TQMsgResult::Yes};
    Form->ActionDeleteColumns->trigger();
    EXPECT_EQ(Book().ColumnWidth(0, 1), 0);
    PressKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v->columnWidth(1), 150);
    PressKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Book().RowHeight(0, 2), 44);
    EXPECT_EQ(v->rowHeight(2), 44);
    EXPECT_NE(v->rowHeight(3), 44);
}
