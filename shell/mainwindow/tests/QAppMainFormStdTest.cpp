// The window base's standard parts in a test window with the base option
// words: file actions, bars, menus, recent files, tray, placement.
#include "shell/mainwindow/QAppMainForm.h"

#include <QAction>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include "foundation/app/QAppServices.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/objects/QUniqueID.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gui/FormPlacement.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/QCoolBar.h"
#include "shell/mainwindow/QStatusBar.h"
#include "shell/tests/support/RunLoop.h"

using testsupport::RunLoop;

namespace {

// Names of the controller calls in order of arrival. It is global because the form creates the
// controller itself and a test holds no instance beforehand.
std::vector<std::string> gCalls;

// Controller whose answers a test sets through static members. The form creates the instance
// during its start, so the values have to be in place before Start, when there is no object yet to
// set them on. SetUp puts them back so they do not leak into the next test.
class FileControl : public TQAppControl {
public:
    void GetAppInfo(TQAppInfo& info) override {
        // The base fills the record first, then name and version are replaced. Both are part of
        // the registry path in Defaults, so a change here needs the same change there.
        TQAppControl::GetAppInfo(info);
        info.name = "Brakon Test";
        info.version = "1.00";
    }
    uint32_t FileActions() override { return fileActions; }
    bool HasAboutForm() override { return about; }
    void ShowAbout() override { gCalls.push_back("ShowAbout"); }
    void FileOpen() override { gCalls.push_back("FileOpen"); }
    void FileSave() override { gCalls.push_back("FileSave"); }
    void FileSaveAs() override { gCalls.push_back("FileSaveAs"); }
    void FileNew() override { gCalls.push_back("FileNew"); }
    void FileClose() override { gCalls.push_back("FileClose"); }
    void UpdateSaveAction(TQActionRef* action) override { action->SetEnabled(saveEnabled); }
    // Bit word of the file actions to build. Its bits do not follow the order of the built list:
    // 0x02 | 0x08 yields Save and New, which stand third and fifth in the list that 0x1F builds.
    static uint32_t fileActions;
    static bool about;
    static bool saveEnabled;
};
uint32_t FileControl::fileActions = 0;
bool FileControl::about = false;
bool FileControl::saveEnabled = true;

class StdInstalledClass : public TQAppMainFormClass {
public:
    std::string ProductName() const override { return "Brakon Test"; }
    bool SkipInstallCheck() const override { return true; }
};

// Window with its option words as plain fields. The base asks for them through the virtual
// functions while it starts, so a test changes them between Make and Start.
class StdForm : public TQAppMainForm {
public:
    // 7 gives main menu, toolbar and status bar. The tests also use 6, which drops the main menu
    // bit, and 15, which adds the bit for the tray icon.
    uint32_t controls = 7;
    uint32_t menus = 0x17;
    uint32_t items = 0x47;
    // The base word already holds foStartMaximised, which one placement test masks out; other
    // tests add flags to it.
    uint32_t options = 0x2A0C;
    std::vector<std::string> opened;

    const TQAppMainFormClass& FormClass() const override {
        static const StdInstalledClass cls;
        return cls;
    }
    TQAppControl::CreateFn AppControlClass() override {
        return []() -> TQAppControl* { return new FileControl; };
    }
    uint32_t StdControls() override { return controls; }
    uint32_t StdMenus() override { return menus; }
    uint32_t StdMenuItems() override { return items; }
    uint32_t FormOptions() override { return options; }
    void OpenRecentFile(const std::string& name) override { opened.push_back(name); }
};

// "&File[&Recent(hidden),-(hidden),E&xit]" and so on: a menu as text.
std::string Dump(QMenu* menu) {
    std::string text = menu->title().toStdString();
    // A menu's own widget stays hidden until it pops up. Whether it shows in the bar depends on
    // its menu action, so that is what gets asked.
    if (!menu->menuAction()->isVisible()) text += "(hidden)";
    text += "[";
    bool first = true;
    for (QAction* a : menu->actions()) {
        if (!first) text += ",";
        first = false;
        text += a->isSeparator() ? "-" : a->text().toStdString();
        if (!a->shortcut().isEmpty()) text += " " + a->shortcut().toString().toStdString();
        if (!a->isVisible()) text += "(hidden)";
    }
    return text + "]";
}

std::vector<std::string> DumpBar(QMenuBar* bar) {
    std::vector<std::string> lines;
    for (QAction* a : bar->actions())
        if (a->menu()) lines.push_back(Dump(a->menu()));
    return lines;
}

class StdParts : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string home = platform::NativePath(dir_ / "home");
        ::setenv("HOME", home.c_str(), 1);
        gCalls.clear();
        FileControl::fileActions = 0;
        FileControl::about = false;
        FileControl::saveEnabled = true;
        InstallAppForms({});
        InstallQtActionControler();
        // Makes positions count as known whatever platform runs the tests, so the placement
        // results do not depend on it. The last test sets 0 to play the opposite case.
        platform::SetWindowPositionsKnownForTests(1);
    }
    void TearDown() override {
        // The form goes before the singletons it works with. It is still here when a failed ASSERT
        // left the test before Finish; after Finish this reset does nothing.
        form_.reset();
        platform::SetWindowPositionsKnownForTests(-1);
        InstallAppForms({});
        TQAppControl::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQUniqueIDManager::ReleaseInstance();
    }
    StdForm& Make() {
        form_ = std::make_unique<StdForm>();
        return *form_;
    }
    // Create must come before show. The last startup step is posted rather than called, so the
    // loop has to run for a moment before a test looks at the result.
    void Start() {
        form_->Create();
        form_->show();
        RunLoop(50);
    }
    // Closing is what writes the settings, so tests read the registry after this call. The
    // reference from Make and pointers to the form's menus and bars dangle from here on.
    void Finish() {
        form_->close();
        form_->Destroy();
        form_.reset();
    }
    // Key in which the window keeps its settings; the name and version from GetAppInfo are part of
    // the path. Passing true creates the key, since some tests store values before the first form
    // exists.
    static platform::Registry Defaults() {
        platform::Registry key(HKEY_CURRENT_USER);
        key.OpenKey("Software\\Qorvel Software\\Brakon Test\\1.00\\Defaults\\", true);
        return key;
    }

    testsupport::ScratchRegistry registry_;
    testsupport::TempDir dir_;
    std::unique_ptr<StdForm> form_;
};

TEST_F(StdParts, BaseWordsBuildMenuToolBarAndStatusBarAndHideEmptyMenus) {
    StdForm& f = Make();
    Start();
    ASSERT_NE(f.MainMenu(), nullptr);
    EXPECT_EQ(f.menuBar(), f.MainMenu());
    ASSERT_NE(f.ToolBar(), nullptr);
    ASSERT_NE(f.StatusBar(), nullptr);
    EXPECT_EQ(f.CoolBar(), nullptr);
    EXPECT_EQ(f.MenuToolBar(), nullptr);
    EXPECT_EQ(f.TrayIcon(), nullptr);
    // Edit has no items and is hidden; Tools is not asked for by the base word.
    const std::vector<std::string> expected = {
        "&File[E&xit]",
        "&Edit(hidden)[]",
        "&View[&Toolbar,&Status bar]",
        "&Help(hidden)[]",
    };
    EXPECT_EQ(DumpBar(f.MainMenu()), expected);
    EXPECT_EQ(f.ToolsMenu(), nullptr);
    Finish();
}

TEST_F(StdParts, EveryMenuAndItemWordBuildsItsPart) {
    StdForm& f = Make();
    // 0x1F adds the bit 0x08 for Tools, which is built but stays hidden as long as it is empty.
    // Recent and its separator are hidden too, because the list of files has no entries.
    f.menus = 0x1F;
    f.items = 0x7F;
    f.options = 0x2A0C | foRecentFiles | foUserToolbars;
    FileControl::about = true;
    Start();
    const std::vector<std::string> expected = {
        "&File[&Recent(hidden),-(hidden),E&xit]",
        "&Edit(hidden)[]",
        "&View[&Toolbar,&Status bar,-,&Customise Toolbar...]",
        "&Tools(hidden)[]",
        "&Help[&About Brakon Test ]",
    };
    EXPECT_EQ(DumpBar(f.MainMenu()), expected);
    f.HelpMenu()->actions().front()->trigger();
    EXPECT_EQ(gCalls, std::vector<std::string>{"ShowAbout"});
    Finish();
}

TEST_F(StdParts, WithoutMainMenuNoMenusAreBuilt) {
    StdForm& f = Make();
    f.controls = 6;
    Start();
    EXPECT_EQ(f.MainMenu(), nullptr);
    EXPECT_EQ(f.FileMenu(), nullptr);
    EXPECT_EQ(f.ViewMenu(), nullptr);
    f.DoBuildMenus(); // does nothing without a main menu
    EXPECT_EQ(f.FileMenu(), nullptr);
    Finish();
}

TEST_F(StdParts, CoolBarHoldsTheMenuToolBarAndTheToolBar) {
    StdForm& f = Make();
    f.options = 0x2A0C | foCoolBar;
    Start();
    ASSERT_NE(f.CoolBar(), nullptr);
    ASSERT_EQ(f.CoolBar()->BandCount(), 2);
    EXPECT_EQ(f.CoolBar()->Band(0)->Control, f.MenuToolBar());
    EXPECT_EQ(f.CoolBar()->Band(1)->Control, f.ToolBar());
    EXPECT_EQ(f.MainMenu()->parentWidget(), f.MenuToolBar());
    // The band layout goes to the registry and comes back.
    f.CoolBar()->Band(1)->Break = true;
    f.CoolBar()->Band(1)->Width = 321;
    Finish();
    // A band's record ends with # and has the width as its tail: width 321 gives 11321#. In the
    // other direction 10250# is read as width 250 with the break set.
    EXPECT_EQ(Defaults().ReadString("CoolbarCfg"), "110#11321#");
    platform::Registry key = Defaults();
    key.WriteString("CoolbarCfg", "110#10250#");
    StdForm& g = Make();
    g.options = 0x2A0C | foCoolBar;
    Start();
    EXPECT_TRUE(g.CoolBar()->Band(1)->Break);
    EXPECT_EQ(g.CoolBar()->Band(1)->Width, 250);
    Finish();
}

TEST_F(StdParts, FiveFileActionsInTableOrderWithTheirKeys) {
    FileControl::fileActions = 0x1F;
    StdForm& f = Make();
    Start();
    auto* actions = dynamic_cast<TQActionControler*>(f.AppControl()->ActionControler());
    ASSERT_NE(actions, nullptr);
    struct Row {
        const char* name;
        const char* caption;
        QKeySequence key;
        int image;
        const char* call;
    };
    // The rows stand in the order in which the controller lists the actions, since the loop below
    // compares them by index.
    const Row rows[] = {
        {"APPOPEN", "Open", QKeySequence("Ctrl+O"), 0, "FileOpen"},
        {"APPCLOSEFILE", "Close", QKeySequence("Ctrl+C"), -1, "FileClose"},
        {"APPSAVE", "Save", QKeySequence("Ctrl+S"), 2, "FileSave"},
        {"APPSAVEAS", "Save As", QKeySequence("Ctrl+Alt+S"), -1, "FileSaveAs"},
        {"APPNEW", "New", QKeySequence("Ctrl+N"), 5, "FileNew"},
    };
    ASSERT_EQ(actions->Actions().Count(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].name);
        QAction* a = actions->Actions().Action(i);
        EXPECT_EQ(actions->FindAction(rows[i].name)->Action, a);
        EXPECT_EQ(a->text().toStdString(), rows[i].caption);
        EXPECT_EQ(a->toolTip().toStdString(), rows[i].caption);
        EXPECT_EQ(a->shortcut(), rows[i].key);
        EXPECT_EQ(actions->Actions().ImageIndex(a), rows[i].image);
        gCalls.clear();
        a->trigger();
        EXPECT_EQ(gCalls, std::vector<std::string>{rows[i].call});
    }
    // Only Save follows the controller.
    QAction* save = actions->FindAction("APPSAVE")->Action;
    FileControl::saveEnabled = false;
    // Update returns true when the action has an update handler, and running it carries
    // saveEnabled over to the action. Open has no handler, so nothing refreshes it this way.
    EXPECT_TRUE(actions->Actions().Update(save));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(actions->Actions().HasUpdate(actions->FindAction("APPOPEN")->Action));
    Finish();
}

TEST_F(StdParts, FileActionsFollowTheWordsBits) {
    // Two bits give two actions. Those left out are not created at all: FindAction returns null
    // for Open instead of a disabled action.
    FileControl::fileActions = 0x02 | 0x08;
    StdForm& f = Make();
    Start();
    auto* actions = dynamic_cast<TQActionControler*>(f.AppControl()->ActionControler());
    ASSERT_EQ(actions->Actions().Count(), 2);
    EXPECT_NE(actions->FindAction("APPSAVE"), nullptr);
    EXPECT_NE(actions->FindAction("APPNEW"), nullptr);
    EXPECT_EQ(actions->FindAction("APPOPEN"), nullptr);
    Finish();
}

TEST_F(StdParts, RecentShowsOnlyWithEntriesAndOpensByPosition) {
    StdForm& f = Make();
    f.options = 0x2A0C | foRecentFiles;
    Start();
    EXPECT_FALSE(f.RecentMenu()->menuAction()->isVisible());
    EXPECT_FALSE(f.RecentSeparator()->isVisible());
    f.AppControl()->RecentFiles = {"/maps/a.b8m", "/maps/b \"x\".b8m"};
    // The list was changed without telling the menu. Emitting aboutToShow by hand does what
    // opening the File menu would do: Recent is refilled and shown together with its separator.
    emit f.FileMenu()->aboutToShow();
    EXPECT_TRUE(f.RecentMenu()->menuAction()->isVisible());
    EXPECT_TRUE(f.RecentSeparator()->isVisible());
    ASSERT_EQ(f.RecentMenu()->actions().size(), 2);
    EXPECT_EQ(f.RecentMenu()->actions()[1]->text().toStdString(), "/maps/b \"x\".b8m");
    // Kept across the change of the list below. The menu is not refilled there, so this action
    // still stands for position 1 while the list has a single entry at position 0.
    QAction* second = f.RecentMenu()->actions()[1];
    second->trigger();
    EXPECT_EQ(f.opened, std::vector<std::string>{"/maps/b \"x\".b8m"});
    // The list shrank after the menu was built: the entry is gone, nothing opens.
    f.AppControl()->RecentFiles.resize(1);
    second->trigger();
    EXPECT_EQ(f.opened.size(), 1u);
    f.AppControl()->RecentFiles = {"/maps/a.b8m", "/maps/b \"x\".b8m", "c, d"};
    Finish();
    // Names are quoted and joined by commas, and a quote inside a name is doubled, so "x" is
    // stored as ""x"". Thanks to the outer quotes, c, d stays one entry.
    EXPECT_EQ(Defaults().ReadString("Recent Files"), "\"/maps/a.b8m\",\"/maps/b \"\"x\"\".b8m\",\"c, d\"");
    StdForm& g = Make();
    g.options = 0x2A0C | foRecentFiles;
    Start();
    EXPECT_EQ(g.AppControl()->RecentFiles, (std::vector<std::string>{"/maps/a.b8m", "/maps/b \"x\".b8m", "c, d"}));
    EXPECT_TRUE(g.RecentMenu()->menuAction()->isVisible());
    Finish();
}

TEST_F(StdParts, BarsVisibilityIsSavedAndRestoredUnlessTheWordSaysNot) {
    StdForm& f = Make();
    Start();
    // The bar is hidden directly and not through its menu item, so the check mark is out of date
    // until aboutToShow brings it in line.
    f.ToolBar()->hide();
    emit f.ViewMenu()->aboutToShow();
    EXPECT_FALSE(f.ToolbarItem()->isChecked());
    EXPECT_TRUE(f.StatusBarItem()->isChecked());
    f.StatusBarItem()->trigger();
    EXPECT_TRUE(f.StatusBar()->isHidden());
    Finish();
    EXPECT_FALSE(Defaults().ReadBool("Show Toolbar"));
    EXPECT_FALSE(Defaults().ReadBool("Show Statusbar"));
    StdForm& g = Make();
    Start();
    EXPECT_TRUE(g.ToolBar()->isHidden());
    EXPECT_TRUE(g.StatusBar()->isHidden());
    Finish();
    StdForm& h = Make();
    // The registry still says false for both bars from the closes before. With these two flags the
    // stored values are not applied and the bars show.
    h.options = 0x2A0C | foKeepToolbarHidden | foKeepStatusBarHidden;
    Start();
    EXPECT_FALSE(h.ToolBar()->isHidden());
    EXPECT_FALSE(h.StatusBar()->isHidden());
    Finish();
}

TEST_F(StdParts, HintsGoToTheThreePanelStatusBar) {
    StdForm& f = Make();
    Start();
    ASSERT_TRUE(f.StatusBar()->ThreePanelMode());
    // Qt sends this event when the pointer moves over an action with a status tip. sendEvent
    // delivers it before returning, so the event can live on the stack.
    QStatusTipEvent tip("Opens a map");
    QCoreApplication::sendEvent(&f, &tip);
    EXPECT_EQ(f.StatusBar()->PanelText(1), "Opens a map");
    Finish();
}

TEST_F(StdParts, TrayIconOnlyWhereThereIsATray) {
    StdForm& f = Make();
    // 15 adds the tray bit to the default 7. A machine that runs the tests may have no tray, so
    // both outcomes are covered: without one, the request yields neither icon nor menu.
    f.controls = 15;
    Start();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_EQ(f.TrayIcon(), nullptr);
        EXPECT_EQ(f.TrayMenu(), nullptr);
    } else {
        ASSERT_NE(f.TrayMenu(), nullptr);
        EXPECT_EQ(f.TrayMenu()->actions().front()->text().toStdString(), "Open Brakon Test");
    }
    // The callback does nothing while the window shows.
    f.TrayIconCallback(515);
    EXPECT_TRUE(f.isVisible());
    f.hide();
    f.TrayIconCallback(515);
    EXPECT_TRUE(f.isVisible());
    Finish();
}

// --- Placement ------------------------------------------------------------------------

TEST_F(StdParts, FirstStartIsCentredAndAsksForMaximisedWhenSizeable) {
    StdForm& f = Make();
    f.resize(400, 300);
    Start();
    EXPECT_TRUE(f.RestoreMaximised);
    Finish();
    StdForm& g = Make();
    g.options = 0x2A0C & ~foStartMaximised;
    g.resize(400, 300);
    // The first window's close stored a value, which would take precedence over the option word.
    // Deleting it makes this a first start again.
    Defaults().DeleteValue("Main Maximised");
    Start();
    EXPECT_FALSE(g.RestoreMaximised);
    Finish();
}

TEST_F(StdParts, NoSavedValuesCentreTheWindowAndAFixedWindowIsNotMaximised) {
    StdForm& f = Make();
    // Equal minimum and maximum sizes make the window unsizeable, and that outweighs
    // foStartMaximised, which is still set in the option word.
    f.setFixedSize(400, 300);
    Start();
    EXPECT_FALSE(f.RestoreMaximised);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The centre is taken on the full screen geometry, not on the area left free by task bars. On
    // a screen of 800 by 600 the window would stand at 200, 150.
    EXPECT_EQ(f.x(), (screen.width() - 400) / 2);
    EXPECT_EQ(f.y(), (screen.height() - 300) / 2);
    Finish();
}

TEST_F(StdParts, SavedSizeAndPositionComeBack) {
    {
        platform::Registry key = Defaults();
        key.WriteInteger("Main Width", 500);
        key.WriteInteger("Main Height", 350);
        key.WriteInteger("Main Left", 40);
        key.WriteInteger("Main Top", 30);
        // Needed because a missing value would let the option word ask for a maximised window.
        key.WriteBool("Main Maximised", false);
    }
    StdForm& f = Make();
    Start();
    EXPECT_EQ(f.size(), QSize(500, 350));
    EXPECT_EQ(f.pos(), QPoint(40, 30));
    EXPECT_FALSE(f.RestoreMaximised);
    f.resize(520, 360);
    f.move(60, 50);
    Finish();
    platform::Registry key = Defaults();
    EXPECT_EQ(key.ReadInteger("Main Width"), 520);
    EXPECT_EQ(key.ReadInteger("Main Height"), 360);
    EXPECT_EQ(key.ReadInteger("Main Left"), 60);
    EXPECT_EQ(key.ReadInteger("Main Top"), 50);
    EXPECT_FALSE(key.ReadBool("Main Maximised"));
}

TEST_F(StdParts, MaximisedWindowWritesOnlyMaximised) {
    {
        platform::Registry key = Defaults();
        key.WriteInteger("Main Width", 500);
        key.WriteInteger("Main Height", 350);
        key.WriteInteger("Main Left", 40);
        key.WriteInteger("Main Top", 30);
    }
    StdForm& f = Make();
    Start();
    f.showMaximized();
    RunLoop(20);
    ASSERT_TRUE(f.isMaximized());
    Finish();
    platform::Registry key = Defaults();
    EXPECT_TRUE(key.ReadBool("Main Maximised"));
    // The four seeded values survive, so the normal size and place are still known after a session
    // that ended maximised.
    EXPECT_EQ(key.ReadInteger("Main Width"), 500);
    EXPECT_EQ(key.ReadInteger("Main Height"), 350);
    EXPECT_EQ(key.ReadInteger("Main Left"), 40);
    EXPECT_EQ(key.ReadInteger("Main Top"), 30);
}

TEST_F(StdParts, OffScreenPositionAndOversizeComeBackInsideAScreen) {
    {
        platform::Registry key = Defaults();
        key.WriteInteger("Main Width", 400);
        key.WriteInteger("Main Height", 300);
        key.WriteBool("Main Maximised", false);
        key.WriteInteger("Main Left", 90000);
        key.WriteInteger("Main Top", -90000);
    }
    StdForm& f = Make();
    Start();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.intersects(f.frameGeometry())) << f.x() << "," << f.y();
    EXPECT_TRUE(available.contains(f.pos()));
    Finish();
    {
        platform::Registry key = Defaults();
        // Two bad sizes at once. The width is cut to the available width; the height is no number,
        // so the window keeps the 200 that resize gives it before Start.
        key.WriteInteger("Main Width", 1000000);
        key.WriteString("Main Height", "not a number");
        key.WriteBool("Main Maximised", false);
        key.WriteInteger("Main Left", 0);
        key.WriteInteger("Main Top", 0);
    }
    StdForm& g = Make();
    g.resize(300, 200);
    Start();
    EXPECT_LE(g.width(), available.width());
    EXPECT_EQ(g.height(), 200);
    Finish();
}

TEST_F(StdParts, WhereWindowsCannotBePlacedNoPositionIsWritten) {
    // Overrides the 1 from SetUp before the form exists. The size is still saved on close, but the
    // two position values must not appear in the key at all.
    platform::SetWindowPositionsKnownForTests(0);
    StdForm& f = Make();
    Start();
    f.resize(510, 340);
    Finish();
    platform::Registry key = Defaults();
    EXPECT_EQ(key.ReadInteger("Main Width"), 510);
    EXPECT_FALSE(key.ValueExists("Main Left"));
    EXPECT_FALSE(key.ValueExists("Main Top"));
}

} // namespace
