#include "shell/actions/QActionControler.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/base/QSError.h"
#include "shell/sidebar/B8TypesVTV.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct TKeyRow {
    uint16_t shortCut;
    const char* text; // Qt's portable text
};

TEST(ShortCutToKeySequence, MapsKeyWordsThroughOneTable)
{
    const TKeyRow rows[] = {
        {0, ""},
        {0x74, "F5"},
        {scAlt | 0x25, "Alt+Left"},
        {scAlt | 0x27, "Alt+Right"},
        {0x24, "Home"},
        {scCtrl | 'J', "Ctrl+J"},
        {scShift | scCtrl | 'T', "Ctrl+Shift+T"},
        {scCtrl | '1', "Ctrl+1"},
        {0x2E, "Del"},
        {scCtrl | 0x2D, "Ctrl+Ins"},
        {0x77, "F8"},
        {scCtrl | 0x6B, "Ctrl++"},
        {0x07, ""}, // a code the table does not know
    };
    for (const TKeyRow& row : rows)
        EXPECT_EQ(ShortCutToKeySequence(row.shortCut).toString(QKeySequence::PortableText).toStdString(), row.text)
            << std::hex << row.shortCut;
}

TEST(QActionControler, NewActionSetsOnlyWhatIsGiven)
{
    TQActionControler controler;
    int runs = 0;
    QAction* named = controler.NewAction(controler.Actions(), scCtrl | 'J', "Jump", "actJump", "Jump there", 3,
                                         nullptr, [&](QAction*) { ++runs; });
    QAction* plain = controler.NewAction(controler.Actions(), 0, "Plain", "", "", -1, nullptr, nullptr);
    ASSERT_EQ(controler.Actions().Count(), 2);
    EXPECT_EQ(controler.Actions().Action(0), named);
    EXPECT_EQ(named->objectName().toStdString(), "actJump");
    EXPECT_EQ(named->statusTip().toStdString(), "Jump there");
    EXPECT_EQ(named->shortcut().toString(QKeySequence::PortableText).toStdString(), "Ctrl+J");
    EXPECT_EQ(controler.Actions().ImageIndex(named), 3);
    EXPECT_TRUE(plain->objectName().isEmpty());
    EXPECT_TRUE(plain->shortcut().isEmpty());
    EXPECT_EQ(controler.Actions().ImageIndex(plain), -1);
    // Action bars read the number from the action itself, also after a change.
    EXPECT_EQ(named->property("ImageIndex").toInt(), 3);
    EXPECT_EQ(plain->property("ImageIndex").toInt(), -1);
    controler.Actions().SetImageIndex(named, 1003);
    EXPECT_EQ(named->property("ImageIndex").toInt(), 1003);
    named->trigger();
    plain->trigger(); // no handler: nothing to run, nothing to crash
    EXPECT_EQ(runs, 1);
}

TEST(QActionControler, FindsRegisteredActionsRegardlessOfCase)
{
    TQActionControler controler;
    QAction* open = controler.RegisterAction(scCtrl | 'O', "APPOPEN", "Open a file", -1, "Open...", nullptr, nullptr);
    controler.RegisterAction(0, "APPSAVE", "", -1, "Save", nullptr, nullptr);
    controler.RegisterAction(0, "appopen", "", -1, "Second", nullptr, nullptr);
    ASSERT_NE(controler.FindAction("appopen"), nullptr);
    EXPECT_EQ(controler.FindAction("appopen")->Action, open); // the first in registration order
    EXPECT_EQ(controler.FindAction("AppOpen")->Owner, &controler);
    EXPECT_TRUE(open->objectName().isEmpty());
    EXPECT_EQ(controler.FindAction("APPNEW"), nullptr);
    EXPECT_EQ(controler.FindPopupMenu("APPOPEN"), nullptr);
}

TEST(QActionList, EveryActionIsAlsoOnTheWindowSoItsKeyWorks)
{
    QMainWindow window;
    TQActionControler controler;
    controler.Actions().SetWindow(&window);
    QAction* action = controler.NewAction(controler.Actions(), 0x74, "Toggle", "", "", -1, nullptr, nullptr);
    EXPECT_TRUE(window.actions().contains(action));
}

TEST(QActionList, ForgetsAnActionTheCallerDeletes)
{
    TQActionControler controler;
    int updates = 0;
    QAction* first = controler.NewAction(controler.Actions(), 0, "A", "", "", -1, [&](QAction*) { ++updates; }, nullptr);
    controler.NewAction(controler.Actions(), 0, "B", "", "", -1, [&](QAction*) { ++updates; }, nullptr);
    delete first;
    ASSERT_EQ(controler.Actions().Count(), 1);
    EXPECT_EQ(controler.Actions().Action(0)->text().toStdString(), "B");
    controler.Actions().UpdateAll();
    EXPECT_EQ(updates, 1);
    // The controller's destruction then frees only what it still owns.
}

TEST(QActionList, RunsEnablingRulesWhenIdleAndBeforeAMenuShows)
{
    TQActionControler controler;
    bool allowed = false;
    QAction* action = controler.NewAction(controler.Actions(), scCtrl | 'K', "Rule", "", "", -1,
                                          [&](QAction* a) { a->setEnabled(allowed); }, nullptr);
    QAction* free = controler.NewAction(controler.Actions(), 0, "Free", "", "", -1, nullptr, nullptr);
    EXPECT_FALSE(controler.Actions().HasUpdate(free));
    EXPECT_FALSE(controler.Actions().Update(free));
    EXPECT_TRUE(controler.Actions().Update(action));
    EXPECT_FALSE(action->isEnabled());

    controler.Actions().UpdateWhenIdle();
    allowed = true;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit); // the loop waits, so it passes through idle
    loop.exec();
    EXPECT_TRUE(action->isEnabled());

    QMenu menu;
    controler.Actions().UpdateBeforeShow(&menu);
    allowed = false;
    emit menu.aboutToShow();
    EXPECT_FALSE(action->isEnabled());
}

} // namespace

namespace {

TEST(InstallQtActionControler, ControllersMakeThisOne)
{
    const TQAppForms saved = AppForms();
    InstallQtActionControler();
    ASSERT_TRUE(AppForms().ActionControler);
    EXPECT_NE(dynamic_cast<TQActionControler*>(AppForms().ActionControler().get()), nullptr);
    InstallAppForms(saved);
}

} // namespace

namespace {

std::vector<std::string> gHandlerFailureBoxes;

class HandlerFailureBoxes : public TQDialogService {
public:
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons) override {
        gHandlerFailureBoxes.push_back((kind == TQMsgKind::Error ? "error: " : "other: ") + text);
        return TQMsgResult::OK;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

class HandlerFailureControl : public TQAppControl {
protected:
    std::unique_ptr<TQDialogService> CreateDialogService() override { return std::make_unique<HandlerFailureBoxes>(); }
    bool UsesDynamicClasses() override { return false; }
    bool UsesQBESearch() override { return false; }
};

} // namespace

// A handler that throws (an ID range used up, a file that will not open)
// must not take the program down through Qt's event loop: the menu
// commands, the main list's and the trees' own, show what went wrong.
TEST(CommandHandlers, WhatAHandlerThrowsIsShownAsAnErrorAndTheProgramGoesOn)
{
    gHandlerFailureBoxes.clear();
    TQAppControl::AccessInstance(1, []() -> TQAppControl* { return new HandlerFailureControl; });
    TQActionList list;
    QAction* failing = list.Add(new QAction("Fail"), nullptr,
                                [](QAction*) { throw EQSError("No more persistent unique IDs: the 32-bit range is used up"); });
    int runs = 0;
    QAction* working = list.Add(new QAction("Work"), nullptr, [&](QAction*) { ++runs; });
    failing->trigger();
    working->trigger();

    TB8VTVActionList tree;
    tree.AddProc("New Folder", 0, [](QAction*) { throw EQSError("Unable to open the folder."); });
    QMenu menu;
    tree.FillMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    menu.actions().front()->trigger();
    TQAppControl::ReleaseInstance();

    // Without the program's dialogs the failure is logged and nothing else happens.
    failing->trigger();

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(gHandlerFailureBoxes, (std::vector<std::string>{
                                        "error: No more persistent unique IDs: the 32-bit range is used up",
                                        "error: Unable to open the folder.",
                                    }));
}

// An enabling rule that throws (a page it reads cannot be made) runs where
// nothing would catch it: when the program goes idle and before a menu
// shows. It is shown as a command's error is, once while it keeps failing
// (it runs at every idle moment), and the other rules still run.
TEST(CommandHandlers, WhatAnEnablingRuleThrowsIsShownOnceAndTheOtherRulesRun)
{
    gHandlerFailureBoxes.clear();
    TQAppControl::AccessInstance(1, []() -> TQAppControl* { return new HandlerFailureControl; });
    TQActionList list;
    bool fails = true;
    QAction* failing = list.Add(new QAction("Fail"), [&](QAction*) {
        if (fails)
            throw EQSError("Unable to make the My Data page.");
    }, nullptr);
    int runs = 0;
    QAction* working = list.Add(new QAction("Work"), [&](QAction* a) { a->setEnabled(++runs % 2 == 0); }, nullptr);

    EXPECT_NO_THROW(list.UpdateAll());
    EXPECT_EQ(runs, 1);
    EXPECT_NO_THROW(list.UpdateAll());
    EXPECT_NO_THROW(list.Update(failing));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(working->isEnabled());
    // Through the event loop, as the main window runs them.
    list.UpdateWhenIdle();
    QMenu menu;
    list.UpdateBeforeShow(&menu);
    emit menu.aboutToShow();
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(runs, 4);
    EXPECT_EQ(gHandlerFailureBoxes, std::vector<std::string>{"error: Unable to make the My Data page."});

    // Once it has run well, a new failure is shown again.
    fails = false;
    list.UpdateAll();
    fails = true;
    list.UpdateAll();
    TQAppControl::ReleaseInstance();
    EXPECT_EQ(gHandlerFailureBoxes, (std::vector<std::string>{"error: Unable to make the My Data page.",
                                                              "error: Unable to make the My Data page."}));
}
