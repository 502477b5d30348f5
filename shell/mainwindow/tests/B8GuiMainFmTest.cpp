#include "shell/mainwindow/B8GuiMainFm.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextBrowser>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "display/painters/B8PaintersInstall.h"
#include "display/render/B8DisplayInstall.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8GuiMapper.h"
#include "display/view/B8GuiShapeForms.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/B8PredefinedShapes.h"
#include "mapdata/objects/QMOBlock.h"
#include "display/view/QInteractorInterfaces.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/base/QInterfaced.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QRegistry.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "mapdata/trees/B8Manager.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/QRenderElements.h"
#include "mapdata/trees/QMapGrids.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/PaintBox32.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gui/Timer.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/QActionControler.h"
#include "shell/dialogs/B8GuiGotoPropertiesDialog.h"
#include "shell/dialogs/B8GuiRenderFolderWizardFm.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "shell/sidebar/B8ControlerSidebarBase.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/sidebar/pages/B8SidebarPageMain.h"
#include "shell/widgets/B8GuiCustomPanel.h"
#include "shell/sidebar/pages/B8VTVManagerMain.h"
#include "shell/sidebar/B8NavBar.h"
#include "shell/sidebar/B8Treeview.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "foundation/app/QAppServices.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/controllers/B8ControlerExport.h"
#include "shell/B8DemoMap.h"
#include "shell/dialogs/B8AppForms.h"
#include "shell/dialogs/B8GuiHTMLViewerFm.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "display/render/B8RenderQueue.h"
#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "foundation/objects/QCTraveler.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/sidebar/B8TypesVTV.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"
#include "display/view/B8GuiMOFuncForm.h"
#include "shell/settings/B8ControlerSettings.h"
#include "display/render/B8OverlaySettings.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "platform/gui/Clipboard.h"
#include "shell/clipboard/B8ControlerClipboard.h"

namespace {

std::vector<std::string> gLog;

// Feature fakes that put their items where their controllers will: printing
// at the top of File, GPS as a top-level menu before the last one.
struct FakePrinting : TB8FeatureControler {
    static inline FakePrinting* instance = nullptr;
    static TB8FeatureControler* Access(int request) {
        if (request == 1 && !instance) instance = new FakePrinting;
        if (request == 2) instance = nullptr;
        return instance;
    }
    void Install() override {
        gLog.push_back("install printing");
        QMenu* file = TB8MainFormBase::MainForm()->FileMenu();
        QAction* first = file->actions().value(0);
        file->insertSeparator(first);
        file->insertAction(file->actions().value(0), new QAction("Print...", file));
    }
    void Remove() override { gLog.push_back("remove printing"); }
};

struct FakeGps : TB8FeatureControler {
    static inline FakeGps* instance = nullptr;
    static TB8FeatureControler* Access(int request) {
        if (request == 1 && !instance) instance = new FakeGps;
        if (request == 2) instance = nullptr;
        return instance;
    }
    void Install() override {
        gLog.push_back("install gps");
        QMenuBar* bar = TB8MainFormBase::MainForm()->MainMenu();
        auto* gps = new QMenu("GPS", bar);
        gps->addAction("Live Tracking...");
        bar->insertMenu(bar->actions().last(), gps);
    }
    void Remove() override { gLog.push_back("remove gps"); }
};

template <const char* Name>
struct FakeQuiet : TB8FeatureControler {
    static inline FakeQuiet* instance = nullptr;
    static TB8FeatureControler* Access(int request) {
        if (request == 1 && !instance) instance = new FakeQuiet;
        if (request == 2) instance = nullptr;
        return instance;
    }
    void Install() override { gLog.push_back(std::string("install ") + Name); }
    void Remove() override { gLog.push_back(std::string("remove ") + Name); }
};
constexpr char kReport[] = "property report";
constexpr char kBackups[] = "backups";

// The menus as text: a title per visible top-level menu, then its visible
// items indented ("-" a separator), with the shortcut after a tab.
std::string DumpMenus(QMenuBar* bar) {
    std::string out;
    for (QAction* top : bar->actions()) {
        if (!top->isVisible()) continue;
        out += top->text().toStdString() + "\n";
        if (!top->menu()) continue;
        for (QAction* item : top->menu()->actions()) {
            if (!item->isVisible()) continue;
            out += "  " + (item->isSeparator() ? std::string("-") : item->text().toStdString());
            if (!item->shortcut().isEmpty()) out += "\t" + item->shortcut().toString().toStdString();
            out += "\n";
        }
    }
    return out;
}

// Runs the event loop until the after-shown step has run.
void WaitForShown() {
    for (int i = 0; i < 200; ++i) {
        QApplication::processEvents();
        for (const std::string& line : gLog)
            if (line == "main shown 8 updates") return;
    }
}

size_t IndexOf(const std::string& line) {
    return static_cast<size_t>(std::find(gLog.begin(), gLog.end(), line) - gLog.begin());
}

// A scratch user (registry, home), the services the program installs
// before its window, recording fakes for the features and the steps of the
// libraries above the shell.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", (dir / "home").c_str(), 1);
        previousClasses = GetUserTreeClasses();
        InstallQtAppForms();
        InstallQtActionControler();
        InstallRenderers();
        InstallUserTreeClasses();
        InstallDisplayServices();
        gLog.clear();
        TQAppControl::SetTraceSink([](const std::string& text) { gLog.push_back(text); });
        SetFeatureAccess(TB8Feature::Printing, &FakePrinting::Access);
        SetFeatureAccess(TB8Feature::PropertyReport, &FakeQuiet<kReport>::Access);
        SetFeatureAccess(TB8Feature::Backups, &FakeQuiet<kBackups>::Access);
        SetFeatureAccess(TB8Feature::GPS, &FakeGps::Access);
        MainFormSubsystemSteps().CheckForUpdates = [] { gLog.push_back("fake check for updates"); };
        MainFormSubsystemSteps().IsScriptServerActive = [this] { return scriptActive; };
    }
    void TearDown() override {
        form.reset();
        for (int i = 0; i < static_cast<int>(TB8Feature::Count); ++i)
            SetFeatureAccess(static_cast<TB8Feature>(i), nullptr);
        MainFormSubsystemSteps() = {};
        TQAppControl::SetTraceSink(nullptr);
        TB8ControlerMainMapInteractor::ReleaseInstance();
        TB8ControlerRegisteredProcs::ReleaseInstance();
        TB8ControlerMOFunctions::CommandRegistry() = nullptr;
        TB8DisplayServices::ReleaseInstance();
        TB8PlacesServices::ReleaseInstance();
        SidebarPageClasses().clear();
        SetUserTreeClasses(previousClasses);
    }

    void Open() {
        form = std::make_unique<TB8MainForm>();
        form->Create();
        ASSERT_FALSE(form->StartupFailed());
        form->show();
        WaitForShown();
    }
    void Close() {
        form->close();
        form->Destroy();
    }
    // A map sheet named name over the rectangle (NZTM decimetres) in the
    // open window's map grids: its name follows the "+ HAS" lines there.
    void AddMapSheet(const std::string& name, const TRect& r) {
        auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0));
        ASSERT_NE(manager, nullptr);
        TQMapGrids* grids = manager->GetMapGridsRoot();
        ASSERT_NE(grids, nullptr);
        auto* grid = dynamic_cast<TQMapGrid*>(grids->AddChildOfClass(&TB8MapGrid::StaticClass()));
        ASSERT_NE(grid, nullptr);
        auto* cell = dynamic_cast<TQMapGridCell*>(grid->AddChildOfClass(&TB8MapGridCell::StaticClass()));
        ASSERT_NE(cell, nullptr);
        cell->SetDisplayName(name);
        const TQMOBlock square = testsupport::MOBlockBuilder()
                                     .Points(mokPolygon, {{r.Left, r.Bottom}, {r.Right, r.Bottom},
                                                          {r.Right, r.Top}, {r.Left, r.Top}})
                                     .Build();
        cell->SetMapData(static_cast<int32_t>(square.size()), square.data());
    }

    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir;
    TB8UserTreeClasses previousClasses;
    std::unique_ptr<TB8MainForm> form;
    bool scriptActive = false;
};

} // namespace

// Start and close: the window's steps, the controller's lifecycle messages,
// the features installed in order and removed with the backups before the
// report, then the release lists.
TEST_F(MainWindow, StartAndCloseTrace) {
    Open();
    EXPECT_LT(IndexOf("page class TB8SidebarPageMain"), IndexOf("page class TB8SidebarPageLog"));
    EXPECT_LT(IndexOf("show 3 DoInitApp"), IndexOf("page class TB8SidebarPageMain"));
    const char* const order[] = {"main 1 update handlers", "main 2 interaction", "main 3 GUI controller",
                                 "main 5 actions", "main 6 export controller", "main 7 bus", "main 8 menus",
                                 "main 9 feature controllers", "install printing", "install property report",
                                 "install backups", "install gps", "main 10 inherited",
                                 "post msgRegistryRestore", "post msgAppPrepareForShow",
                                 "post msgAppDataLoaded", "post msgSchemeChanged", "post msgAppShown",
                                 "main shown 2 settings applied", "main shown 4 starting view",
                                 "main shown 5 rendering", "main shown 6 default mode", "fake check for updates"};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(IndexOf(order[i - 1]), IndexOf(order[i])) << order[i - 1] << " before " << order[i];
    EXPECT_EQ(IndexOf("post msgAppDataLoaded") < gLog.size(), true);

    Close();
    const char* const closing[] = {"close 4 DoAppClose", "main close", "close 5 CloseApp", "post msgAppClosing",
                                   "post msgAppDataSaved", "post msgRegistrySave", "before destruction",
                                   "main before destroy", "remove printing", "remove backups",
                                   "remove property report", "remove gps", "release settings", "release GUI",
                                   "release actions", "release export", "release render element properties",
                                   "release data access", "release file locator", "release road network",
                                   "release process gate"};
    for (size_t i = 1; i < std::size(closing); ++i)
        EXPECT_LT(IndexOf(closing[i - 1]), IndexOf(closing[i])) << closing[i - 1] << " before " << closing[i];
    // Loaded once; the save step made no autosave controller.
    EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "post msgAppDataLoaded"), 1);
}

// The product's menus with the fakes' items; empty menus hidden; Actions
// after View, then Draw; GPS before the last menu.
TEST_F(MainWindow, MenusOfTheProduct) {
    Open();
    const std::string menus = DumpMenus(form->MainMenu());
    const std::string expected =
        "&File\n  Print...\n  -\n  E&xit\n"
        "&Edit\n  Save Current Location\tCtrl+G\n  -\n  Copy Map to Clipboard\tCtrl+Shift+C\n"
        "&View\n  Toggle render projection\tCtrl+O\n  -\n  Jump to Map Coordinates...\tCtrl+J\n  -\n"
        "  Map Legend\n  -\n  Toggle Sidebar\tF5\n  -\n  Increase GUI Font Size\tCtrl+Alt+Q\n"
        "  Decrease GUI Font Size";
    EXPECT_EQ(menus.substr(0, expected.size()), expected) << menus;
    std::vector<std::string> titles;
    for (QAction* top : form->MainMenu()->actions())
        if (top->isVisible()) titles.push_back(top->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "Actions", "Draw", "&Tools", "GPS",
                                                "&Help"}));
    EXPECT_NE(menus.find("Draw\n  Add Icon\n  Add Polygon\n  Add Line\n  Add Text\n  -\n  Add Predefined Shape...\n"),
              std::string::npos)
        << menus;
    EXPECT_NE(menus.find("&Tools\n  Update..\n  -\n  Address Search..\tCtrl+Shift+A\n"), std::string::npos) << menus;
    EXPECT_NE(menus.find("&Help\n  About Brakon...\n"), std::string::npos) << menus;
    // Actions: the jump first, then the current mode's commands when opened.
    ASSERT_NE(form->ActionsMenu, nullptr);
    emit form->ActionsMenu->aboutToShow();
    ASSERT_GE(form->ActionsMenu->actions().size(), 1);
    EXPECT_EQ(form->ActionsMenu->actions()[0]->text().toStdString(), "Jump to Map Coordinates...");
    const int first = static_cast<int>(form->ActionsMenu->actions().size());
    emit form->ActionsMenu->aboutToShow();
    EXPECT_EQ(static_cast<int>(form->ActionsMenu->actions().size()), first); // made anew, not appended
    Close();
}

// The sidebar's page buttons show the image module's page pictures.
TEST_F(MainWindow, SidebarPagesShowTheirPictures) {
    Open();
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    TB8DefDataModule* images = ProductDataModule();
    ASSERT_TRUE(gui && images);
    EXPECT_EQ(gui->GetNavBarLargeImages(), &images->CXImageListNavBarBig);
    EXPECT_EQ(gui->GetNavBarSmallImages(), &images->CXImageListNavBarSmall);
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    ASSERT_TRUE(sidebar && sidebar->NavBar());
    int withPicture = 0, buttons = 0;
    for (QToolButton* button : sidebar->NavBar()->findChildren<QToolButton*>())
        if (button->text().startsWith('&')) { // "&1 Search / Map Styles / Options" and the others
            ++buttons;
            if (!button->icon().isNull()) ++withPicture;
        }
    EXPECT_GE(buttons, 8);
    EXPECT_EQ(withPicture, buttons);
    Close();
}

// At the window's first size the main page's tree shows at least ten rows,
// under the search note (here: the place names are not installed) and
// without it; the page buttons that leave it that room wait in the small
// row, and the first pages keep their large buttons.
TEST_F(MainWindow, TheMainTreeShowsTenRowsAtTheFirstSize) {
    struct NotInstalled : TB8SearchAccess {
        void SetLimitToView(bool) override {}
        void SetKind(int) override {}
        int Search(TQCItem*, const std::string&, const TRect&, int, const TQCItemClass*, int, bool) override {
            return 0;
        }
        std::string Note() const override {
            return "Place names are not installed: \"TMBrakonNames.qdb\" belongs in the data folder \"Search\" "
                   "(/home/someone/.local/share/Qorvel Software/Brakon/Search/)";
        }
    } search;
    TB8SearchAccess::Install(&search);
    struct Uninstall {
        ~Uninstall() { TB8SearchAccess::Install(nullptr); }
    } uninstall;
    Open();
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    ASSERT_TRUE(sidebar && sidebar->NavBar());
    auto* page = dynamic_cast<TB8SidebarPageMain*>(sidebar->Page(0));
    ASSERT_NE(page, nullptr);
    TB8Treeview* tree = page->GetMainTree()->Tree();
    const int row = tree->DefaultNodeHeight();
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    };
    // The window as it first opens where no window manager maximises it.
    form->showNormal();
    form->resize(792, 573);
    settle();
    ASSERT_EQ(form->size(), QSize(792, 573));
    EXPECT_GE(tree->viewport()->height(), 10 * row) << "without the note";
    page->GetSearchEdit()->setText("nelson");
    page->GetSearchButton()->click();
    for (int i = 0; i < 200 && page->GetSearchNote()->isHidden(); ++i) QApplication::processEvents();
    ASSERT_TRUE(page->GetSearchNote()->isVisible());
    settle();
    EXPECT_GE(tree->viewport()->height(), 10 * row) << "under the note "
                                                     << page->GetSearchNote()->text().toStdString();
    TB8NavBar* bar = sidebar->NavBar();
    EXPECT_EQ(bar->LargeButtonCount() + bar->OverflowButtonCount(), 8);
    EXPECT_GE(bar->LargeButtonCount(), 3);
    Close();
}

// F10 is taken by the window's do-nothing action; Escape returns the map to
// its default mode.
TEST_F(MainWindow, KeysF10AndEscape) {
    Open();
    ASSERT_NE(form->Action1, nullptr);
    EXPECT_EQ(form->Action1->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_TRUE(form->actions().contains(form->Action1));
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::Instance();
    const int32_t mode = holder->GetDefaultMode();
    for (int32_t m = 0; m < holder->GetModeCount() && holder->GetMode() == mode; ++m)
        if (m != mode) holder->SetMode(m);
    ASSERT_NE(holder->GetMode(), mode) << "no other mode to leave the default for";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &escape);
    EXPECT_EQ(holder->GetMode(), mode);
    Close();
}

// Shift or Ctrl reach the map once per change, only with the pointer over it.
TEST_F(MainWindow, ShiftAndCtrlReachTheMapOverItOnly) {
    struct Form : TB8MainForm {
        bool over = false;
        bool CursorOverMap() override { return over; }
    };
    auto* f = new Form;
    form.reset(f);
    form->Create();
    auto key = [&](QEvent::Type type, Qt::Key k, Qt::KeyboardModifiers m) {
        QKeyEvent e(type, k, m);
        QApplication::sendEvent(f, &e);
    };
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(f->LastMapKeyState, 0); // outside the map: nothing sent
    f->over = true;
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(f->LastMapKeyState, platform::ssCtrl);
    key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier); // other keys change nothing
    EXPECT_EQ(f->LastMapKeyState, platform::ssCtrl);
    key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(f->LastMapKeyState, 0);
    form->Destroy();
}

// Created: the timers wait for the bus; the caption is the designed one.
TEST_F(MainWindow, TimersStartDisabled) {
    form = std::make_unique<TB8MainForm>();
    form->Create();
    ASSERT_NE(form->CaptionTimer, nullptr);
    EXPECT_FALSE(form->CaptionTimer->Enabled());
    EXPECT_FALSE(form->StatusRefreshTimer->Enabled());
    EXPECT_FALSE(form->StatusClearTimer->Enabled());
    EXPECT_EQ(form->CaptionTimer->Interval(), 5000u);
    EXPECT_EQ(form->StatusRefreshTimer->Interval(), 100u);
    EXPECT_EQ(form->StatusClearTimer->Interval(), 5000u);
    EXPECT_EQ(form->objectName().toStdString(), "Brakon8MainWindow");
    EXPECT_EQ(form->minimumSize(), QSize(640, 480));
    form->Destroy();
}

// The product's check: the App Paths entry must name an existing folder;
// without an entry the installed data folder stands in for it.
TEST(MainInstallCheck, AppPathsEntry) {
    testsupport::ScratchRegistry registry;
    TB8MainFormClass cls;
    std::string folder, error = "old";
    cls.CheckInstallation(folder, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(folder, ""); // the check fills no folder
    platform::Registry reg(platform::RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Brakon", true));
    reg.WriteString("Path B8", "/nonexistent/brakon/");
    reg.CloseKey();
    cls.CheckInstallation(folder, error);
    EXPECT_EQ(error.rfind("Incomplete installation - please visit ", 0), 0u) << error;
    EXPECT_NE(error.find(" for an installation program"), std::string::npos) << error;
}

TEST(MainCaption, Rows) {
    struct Row {
        TB8CaptionParts parts;
        const char* caption;
    };
    const Row rows[] = {
        {{"Brakon 8.42", "", false, "", "", "NZTM"}, "Brakon 8.42 (Not for navigation)    Rendering in NZTM"},
        {{"Brakon 8.42", "Topo", false, "", "", "NZTM"},
         "Brakon 8.42 (Not for navigation)    [Current map scheme: Topo]    Rendering in NZTM"},
        {{"Brakon 8.42", "", true, "", "", "NZTM"},
         "Brakon 8.42 (Not for navigation)    <Script Server Active>    Rendering in NZTM"},
        {{"Brakon 8.42", "", false, "", "Loading", "NZTM"},
         "Brakon 8.42 (Not for navigation)    Rendering in NZTM    (Loading)"},
        {{"Brakon 8.42", "", false, "Busy", "", "NZTM"}, "Brakon 8.42 (Not for navigation)    (Busy)"},
        {{"Brakon 8.42", "", false, "Busy", "Loading", "NZTM"},
         "Brakon 8.42 (Not for navigation)    (Busy, Loading)"},
    };
    for (const Row& row : rows) EXPECT_EQ(ComposeMainCaption(row.parts), row.caption);
}

// The caption follows the bus on a fake clock: a transient caption that a
// caption change replaces at once, and a timed status whose clearing a
// second one postpones.
TEST_F(MainWindow, CaptionFollowsTheBusOnAFakeClock) {
    platform::TFakeTimers clock;
    Open();
    auto title = [&] { return form->windowTitle().toStdString(); };
    const std::string plain = "Brakon 8.42 (Not for navigation)    Rendering in NZTM";
    EXPECT_EQ(title(), plain);
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // An object's name path, in the program's code page.
    bus->PostText(nullptr, "Caf\xE9 | Saved", TB8MsgSet{msgShowTransientCaption});
    EXPECT_EQ(title(), "Caf\u00E9 | Saved");
    bus->Post(nullptr, TB8MsgSet{msgCaptionChanged});
    EXPECT_EQ(title(), plain);
    bus->PostText(nullptr, "Other", TB8MsgSet{msgShowTransientCaption});
    clock.Advance(5001);
    EXPECT_EQ(title(), plain);

    bus->PostText(nullptr, "First", TB8MsgSet{msgStatusTextTimed});
    clock.Advance(3000);
    bus->PostText(nullptr, "Second", TB8MsgSet{msgStatusTextTimed});
    clock.Advance(99);
    EXPECT_NE(title().find("(First)"), std::string::npos);
    clock.Advance(2);
    EXPECT_EQ(title(), "Brakon 8.42 (Not for navigation)    (Second)");
    clock.Advance(4000); // 7 s after the first: the second keeps it
    EXPECT_EQ(title(), "Brakon 8.42 (Not for navigation)    (Second)");
    clock.Advance(1000);
    EXPECT_EQ(title(), plain);

    bus->PostText(nullptr, "Map style", TB8MsgSet{msgSchemeApplied});
    scriptActive = true;
    bus->PostText(nullptr, "Drawing", TB8MsgSet{msgStatusText});
    EXPECT_EQ(title(), "Brakon 8.42 (Not for navigation)    [Current map scheme: Map style]    <Script Server "
                       "Active>    Rendering in NZTM    (Drawing)");
    bus->Post(nullptr, TB8MsgSet{msgSchemeNameCleared});
    EXPECT_EQ(title().find("[Current"), std::string::npos);
    Close();
}

// A Ctrl+drag that copies locations collects its lines however slowly the
// pointer moves (the clipboard forgets lines a second after the last one
// otherwise) and copies them all when the button comes up.
TEST_F(MainWindow, CopyLocationDragKeepsItsLinesUntilTheEnd) {
    platform::TFakeTimers clock;
    Open();
    TB8MainInteractionServices& services = TB8MainInteractionServices::Get();
    ASSERT_TRUE(services.SuspendAutoCopy);
    ASSERT_TRUE(services.AddLocationLine);
    TB8ControlerClipboard* clipboard = TB8ControlerClipboard::Instance();
    clipboard->Beep = false;
    services.SuspendAutoCopy(true);
    services.AddLocationLine({17480000, 54270000}, false, 0, false, false);
    clock.Advance(1500); // a pause in the drag
    services.AddLocationLine({17490000, 54280000}, false, 0, false, false);
    EXPECT_EQ(clipboard->GetLines().size(), 2u);
    services.SuspendAutoCopy(false);
    const std::string copied = platform::ClipboardText();
    EXPECT_NE(copied.find("1748000.0,5427000.0"), std::string::npos) << copied;
    EXPECT_NE(copied.find("1749000.0,5428000.0"), std::string::npos) << copied;
    clock.Advance(1001); // then forgotten as usual
    EXPECT_TRUE(clipboard->GetLines().empty());
    Close();
}

// The overlays' colours follow the settings: on start and on each change.
TEST_F(MainWindow, OverlaySettingsFollowTheSettings) {
    Open();
    TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(OverlaySettings().GridColor, settings->GridColor);
    settings->GridColor = 0x123456;
    settings->EditAngleMode = 2;
    TB8ControlerMsg::Instance()->Post(nullptr, TB8MsgSet{msgMapOverlayChanged});
    EXPECT_EQ(OverlaySettings().GridColor, 0x123456u);
    EXPECT_EQ(OverlaySettings().EditAngleMode, 2);
    Close();
    OverlaySettings() = {};
}

TEST(MainStartView, TextForm) {
    struct Row {
        const char* text;
        bool valid;
        TRect rect;
    };
    const Row rows[] = {
        {"60000000,10000000,40000000,20000000", true, {10000000, 60000000, 20000000, 40000000}},
        {" 10 , 0 , 0 , 10 ", true, {0, 10, 10, 0}},
        {"1,2,3", false, {}},
        {"1,2,3,4,5", false, {}},
        {"a,b,c,d", false, {}},
        {"10,0,0,10x", false, {}},
        {"0,0,10,10", false, {}},   // inverted: the top below the bottom
        {"5,5,5,5", false, {}},     // empty
        {"", false, {}},
        {"99999999999,0,0,10", false, {}},
    };
    for (const Row& row : rows) {
        TRect rect{7, 7, 7, 7};
        EXPECT_EQ(ViewRectFromText(row.text, rect), row.valid) << row.text;
        if (row.valid) {
            EXPECT_EQ(rect, row.rect) << row.text;
            EXPECT_EQ(ViewRectToText(rect).find(' '), std::string::npos);
            TRect back;
            EXPECT_TRUE(ViewRectFromText(ViewRectToText(rect), back));
            EXPECT_EQ(back, rect);
        } else {
            EXPECT_EQ(rect, (TRect{7, 7, 7, 7})) << row.text; // left as it was
        }
    }
}

// The starting view rows; a Web Mercator view while rendering NZTM is
// converted as PROJ's cs2cs converts its centre, to the decimetre.
TEST(MainStartView, Rows) {
    TB8ControlerProjection* projection = ProductProjection();
    projection->CurrentProjection = 2;
    const TRect home = projection->GetDefaultViewRect();
    const TRect saved{17400000, 54400000, 17600000, 54200000};
    EXPECT_EQ(StartingView(true, true, saved, 2, 2), saved);
    EXPECT_EQ(StartingView(false, true, saved, 2, 2), home);
    EXPECT_EQ(StartingView(true, false, saved, 2, 2), home);
    EXPECT_EQ(StartingView(true, true, saved, 200, 2), home); // no such projection

    // Wellington in Web Mercator, decimetres.
    const TRect mercator{194530000, -50530000, 194550000, -50550000};
    const TRect converted = StartingView(true, true, mercator, mpEPSG3857, 2);
    const double cx = (mercator.Left + mercator.Right) / 20.0, cy = (mercator.Top + mercator.Bottom) / 20.0;
    const std::string command = "echo '" + std::to_string(cx) + " " + std::to_string(cy) +
                                "' | cs2cs -f %.3f EPSG:3857 EPSG:2193 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    double north = 0, east = 0;
    const int read = fscanf(pipe, "%lf %lf", &north, &east);
    pclose(pipe);
    ASSERT_EQ(read, 2) << "cs2cs (proj-bin) is needed for this test";
    EXPECT_NEAR((converted.Left + converted.Right) / 2.0, east * 10, 1.0);
    EXPECT_NEAR((converted.Top + converted.Bottom) / 2.0, north * 10, 1.0);
    EXPECT_GT(converted.Top, converted.Bottom);
}

// After a close the last view, its projection, the style and the settings
// are in the registry; the next start reads them back.
TEST_F(MainWindow, RegistryAfterClose) {
    Open();
    // A first start asks for the maximised window (sizeable, start maximised).
    EXPECT_TRUE(form->RestoreMaximised);
    form->SchemeName = "My Style";
    const std::string key = form->AppControl()->DefaultsKey();
    const std::string settingsKey = form->AppControl()->SettingsKey();
    // The main map as the GUI controller holds it.
    TB8Mapper map(form.get());
    map.SetSize(400, 300);
    const TRect shown{17400000, 54400000, 17600000, 54200000};
    map.SetViewRect(shown, false, false);
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    ASSERT_NE(gui, nullptr);
    gui->SetMainMap(&map);
    const TRect saved = map.GetViewRect();
    Close();
    form.reset();
    TRect view{};
    EXPECT_TRUE(ViewRectFromText(RegGetString(HKEY_CURRENT_USER, key, "Last Map View", ""), view))
        << RegGetString(HKEY_CURRENT_USER, key, "Last Map View", "");
    EXPECT_EQ(view, saved);
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, key, "Last Map View Projection", -1), 2);
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, key, "Last Loaded Scheme", "?"), "My Style");
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, settingsKey)) << "the settings were not saved";
}

// Once the window is shown the main queue renders: it starts suspended so
// that nothing is drawn before the settings and the starting view are in.
TEST_F(MainWindow, TheQueueRendersOnceTheWindowIsShown) {
    Open();
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->RenderQueue, nullptr);
    EXPECT_FALSE(data->RenderQueue->IsSuspended());
    Close();
}

// A projection other than the default is written with the last view and
// read back under the same name at the next start.
TEST_F(MainWindow, LastViewProjectionRoundTrips) {
    Open();
    const std::string key = form->AppControl()->DefaultsKey();
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    ASSERT_NE(projection, nullptr);
    projection->CurrentProjection = mpEPSG3857;
    Close();
    form.reset();
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, key, "Last Map View Projection", -1), mpEPSG3857);
    Open();
    EXPECT_EQ(form->LastViewProjection, mpEPSG3857);
    if (TQControlerMapDataProjection* p = TQControlerMapDataProjection::AccessInstance(0)) p->CurrentProjection = mpNZTM;
    Close();
}

// "Copy Location" lines: the point alone, with its height, with the map
// sheet under it, and with both.
TEST_F(MainWindow, CopyLocationLinesCarryHeightAndSheet) {
    platform::TFakeTimers clock;
    Open();
    ASSERT_NO_FATAL_FAILURE(AddMapSheet("BQ31", TRect{17400000, 54300000, 17500000, 54200000}));
    TB8MainInteractionServices& services = TB8MainInteractionServices::Get();
    ASSERT_TRUE(services.AddLocationLine);
    TB8ControlerClipboard* clipboard = TB8ControlerClipboard::Instance();
    clipboard->Beep = false;
    const struct {
        bool withHeight;
        double height;
        bool withSheet;
        const char* line;
    } rows[] = {
        {false, 0, false, "1748000.0,5427000.0\r\n"},
        {true, 123.4, false, "1748000.0,5427000.0,123m\r\n"},
        {false, 0, true, "1748000.0,5427000.0 BQ31\r\n"},
        {true, -2.5, true, "1748000.0,5427000.0,-2m BQ31\r\n"},
    };
    for (const auto& r : rows) {
        services.AddLocationLine({17480000, 54270000}, r.withHeight, r.height, r.withSheet, false);
        EXPECT_EQ(platform::ClipboardText(), r.line);
        clock.Advance(1000); // the lines are forgotten a second later
        ASSERT_TRUE(clipboard->GetLines().empty());
    }
    Close();
}

namespace {

// "-43 30 30.16" (degrees, minutes, seconds) as degrees.
double DmsDegrees(const std::string& text) {
    double d = 0, m = 0, sec = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %lf", &d, &m, &sec) != 3) return NAN;
    const double sign = text.find('-') != std::string::npos ? -1 : 1;
    return sign * (std::fabs(d) + m / 60 + sec / 3600);
}

} // namespace

// At the Chatham Islands, east of the NZTM grid's extent, the coordinate
// panel shows where the pointer is, and "Copy Location to Clipboard" and
// "Copy Location + HAS to Clipboard", chosen from the Actions menu and used
// with a Ctrl+click on the map, copy its coordinates, in NZTM and in WGS84
// where PROJ puts them. Without a height there the line has none.
TEST_F(MainWindow, CoordinatesAndCopiedLocationsAtTheChathamIslands) {
    platform::TFakeTimers clock;
    Open();
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    ASSERT_TRUE(gui && gui->GetMainMap());
    TQMOBaseMapper* map = gui->GetMainMap();
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    ASSERT_NE(sidebar, nullptr);
    auto* page = dynamic_cast<TB8SidebarPageMain*>(sidebar->Page(0));
    ASSERT_TRUE(page && page->GetCoordPanel());
    // A map sheet over the islands.
    ASSERT_NO_FATAL_FAILURE(AddMapSheet("CI01", TRect{24000000, 51700000, 24900000, 50900000}));
    TB8ControlerClipboard* clipboard = TB8ControlerClipboard::Instance();
    clipboard->Beep = false;

    // A view of a metre to the pixel with the islands' point on a pixel's
    // corner: the pixel under the pointer stands for the point exactly.
    const TPoint chathams{24400000, 51300000};
    const TRect pixels = map->GetPaintStruc()->PixelRect;
    const int32_t cw = pixels.Right - pixels.Left, ch = pixels.Bottom - pixels.Top;
    ASSERT_GT(cw, 100);
    ASSERT_GT(ch, 100);
    const int32_t left = chathams.X - 10 * (cw / 2), bottom = chathams.Y - 10 * (ch / 2);
    TB8ControlerMsg::Instance()->PostRect(nullptr, TRect{left, bottom + 10 * ch, left + 10 * cw, bottom}, 0,
                                          {msgMapSetView});
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    TPoint pixel, world;
    map->WorldToPixelPoint(chathams, pixel);
    map->PixelToWorldPoint(pixel, world);
    ASSERT_EQ(world, chathams) << "pixel " << pixel.X << "," << pixel.Y;
    const auto ref = testsupport::RunCs2cs("EPSG:2193", "EPSG:4326", {{chathams.Y / 10.0, chathams.X / 10.0}});
    ASSERT_EQ(ref.size(), 1u);

    QMenu* actions = nullptr;
    for (QAction* top : form->MainMenu()->actions())
        if (top->text() == "Actions") actions = top->menu();
    ASSERT_NE(actions, nullptr);
    auto choose = [actions](const char* caption) {
        emit actions->aboutToShow(); // the menu is filled as it opens
        for (QAction* item : actions->actions())
            if (item->text() == caption) {
                item->trigger();
                return;
            }
        ADD_FAILURE() << "no action " << caption;
    };
    QWidget* widget = map->Widget();
    auto ctrlClick = [widget, &pixel] {
        const QPointF at(pixel.X, pixel.Y), global(widget->mapToGlobal(QPoint(pixel.X, pixel.Y)));
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(widget, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(widget, &up);
    };
    const struct {
        int system;
        const char* name;
    } systems[] = {{0, "NZTM"}, {2, "WGS84"}};
    for (const auto& system : systems) {
        SCOPED_TRACE(system.name);
        TB8ControlerMsg::Instance()->PostInt(nullptr, system.system, {msgSetCoordinateDisplay});
        // The panel as the pointer rests on the islands.
        TB8ControlerMsg::Instance()->PostPoint(nullptr, chathams, 0, {msgMapCursorMoved});
        const std::string shown = page->GetCoordPanel()->GetCaption();
        const std::string lead = std::string(system.name) + " ", tail = " CI01";
        ASSERT_GT(shown.size(), lead.size() + tail.size()) << shown;
        ASSERT_EQ(shown.substr(0, lead.size()), lead) << shown;
        ASSERT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
        const std::string coordinates = shown.substr(lead.size(), shown.size() - lead.size() - tail.size());
        if (system.system == 0) {
            EXPECT_EQ(coordinates, "2440000.0,5130000.0");
        } else {
            const size_t comma = coordinates.find(',');
            ASSERT_NE(comma, std::string::npos) << shown;
            EXPECT_NEAR(DmsDegrees(coordinates.substr(0, comma)), ref[0].first, 0.02 / 3600) << shown;
            EXPECT_NEAR(DmsDegrees(coordinates.substr(comma + 1)), ref[0].second, 0.02 / 3600) << shown;
        }
        for (const char* action : {"Copy Location to Clipboard", "Copy Location + HAS to Clipboard"}) {
            choose(action);
            ctrlClick();
            const std::string copied = platform::ClipboardText();
            const std::string sheet = std::string(action).find("HAS") != std::string::npos ? " CI01" : "";
            ASSERT_GE(copied.size(), 2u + sheet.size()) << action;
            EXPECT_EQ(copied.substr(copied.size() - 2 - sheet.size()), sheet + "\r\n") << action;
            const std::string line = copied.substr(0, copied.size() - 2 - sheet.size());
            EXPECT_EQ(line.find('m'), std::string::npos) << action << ": no height where the model has none";
            if (system.system == 0) {
                EXPECT_EQ(line, "2440000.0,5130000.0") << action;
            } else {
                const size_t comma = line.find(',');
                ASSERT_NE(comma, std::string::npos) << line;
                EXPECT_NEAR(DmsDegrees(line.substr(0, comma)), ref[0].first, 0.02 / 3600) << line;
                EXPECT_NEAR(DmsDegrees(line.substr(comma + 1)), ref[0].second, 0.02 / 3600) << line;
                EXPECT_EQ(line.find(',', comma + 1), std::string::npos) << line;
            }
            clock.Advance(1000); // the lines are forgotten a second later
        }
    }
    TB8ControlerMsg::Instance()->PostInt(nullptr, 0, {msgSetCoordinateDisplay});
    Close();
}

// The About window takes the picture's size and shows the version at (4, 4);
// a key closes it.
TEST_F(MainWindow, AboutShowsThePicture) {
    // The program's folder holds the GUI folder with the picture.
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Qorvel Software\\Brakon\\8.00\\", true));
    reg.WriteString("Path B8", std::string(BRAKON_SOURCE_DIR) + "/data/");
    reg.CloseKey();
    Open();
    bool seen = false;
    QTimer::singleShot(50, [&] {
        auto* about = form->AboutForm;
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->size(), QSize(420, 260));
        auto* label = about->findChild<QLabel*>("AboutVersion");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), "8.42 () - Build 8446");
        EXPECT_EQ(label->pos(), QPoint(4, 4));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(about, &key);
    });
    form->ShowAbout();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(form->AboutForm->isVisible());
    Close();
}

TEST_F(MainWindow, AboutWithoutThePictureDoesNothing) {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Qorvel Software\\Brakon\\8.00\\", true));
    reg.WriteString("Path B8", dir / "");
    reg.CloseKey();
    Open();
    form->ShowAbout();
    EXPECT_EQ(form->AboutForm, nullptr);
    Close();
}

namespace {

// Answers every message box as told and keeps the texts asked.
struct MainFormDialogs : TQDialogService {
    static inline std::vector<std::string> asked;
    static inline TQMsgResult answer = TQMsgResult::Yes;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons buttons) override {
        asked.push_back(text);
        return buttons == TQMsgButtons::YesNo ? answer : TQMsgResult::OK;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

} // namespace

// The sidebar commands run in the window on the sidebar's real selection:
// adding to the selected folder, deleting it after the question, the font
// size, the legend, the map copied, the wizard and the goto window.
TEST_F(MainWindow, SidebarCommandsReachTheGuiControler) {
    TQAppForms forms = AppForms();
    forms.DialogService = [] { return std::make_unique<MainFormDialogs>(); };
    InstallAppForms(std::move(forms));
    MainFormDialogs::asked.clear();
    Open();
    auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0));
    ASSERT_TRUE(table && gui && manager && manager->GetUserObjectsRoot());
    auto run = [&](const char* id) {
        form->MainActionList->UpdateAll();
        QAction* action = table->Action(id);
        EXPECT_TRUE(action && action->isEnabled()) << id;
        if (action) action->trigger();
        QApplication::processEvents();
    };

    // A user folder selected in the My Data page.
    auto* folder = static_cast<TQC*>(
        manager->GetUserObjectsRoot()->AddAllowedChildOfClass(&TB8UserQMOFolder::StaticClass()));
    ASSERT_NE(folder, nullptr);
    folder->SetDisplayName("Tramping");
    ASSERT_TRUE(gui->ShowItemInSidebar(folder, siOpenSidebar | siSwitchPage | siReinitPath, -1));
    QApplication::processEvents();
    ASSERT_EQ(gui->GetSelection(apMyData), folder);
    EXPECT_EQ(gui->GetSelection(apCurrent), folder);

    run("UserDataAddFolder");
    ASSERT_EQ(folder->GetChildCount(), 1);
    TQCItem* child = folder->GetChild(0);
    EXPECT_TRUE(dynamic_cast<TB8UserQMOFolder*>(child));

    // Delete in the page: asked each time, only Yes deletes.
    child->SetDisplayName("Huts");
    for (TQMsgResult answer : {TQMsgResult::No, TQMsgResult::Yes}) {
        ASSERT_TRUE(gui->ShowItemInSidebar(child, siSwitchPage | siReinitPath, -1));
        QApplication::processEvents();
        ASSERT_EQ(gui->GetSelection(apMyData), child);
        MainFormDialogs::answer = answer;
        MainFormDialogs::asked.clear();
        run("UserDataDeleteFolder");
        EXPECT_EQ(MainFormDialogs::asked, std::vector<std::string>{"Are you sure you want to delete \"Huts\"?"});
        EXPECT_EQ(folder->GetChildCount(), answer == TQMsgResult::Yes ? 0 : 1);
    }

    // Toggle Sidebar (F5) hides and shows the sidebar; its tick follows.
    QAction* toggle = table->FindByCaption("Toggle Sidebar");
    ASSERT_NE(toggle, nullptr);
    // The rules run by themselves when the loop goes idle and before a menu opens.
    toggle->setChecked(false);
    toggle->setEnabled(false);
    {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    toggle->setChecked(false);
    ASSERT_NE(form->ViewMenu(), nullptr);
    emit form->ViewMenu()->aboutToShow();
    EXPECT_TRUE(toggle->isChecked());
    for (bool shown : {false, true}) {
        form->MainActionList->UpdateAll();
        EXPECT_TRUE(toggle->isEnabled());
        toggle->trigger();
        QApplication::processEvents();
        EXPECT_EQ(gui->IsSidebarShown(), shown);
        form->MainActionList->UpdateAll();
        EXPECT_EQ(toggle->isChecked(), shown);
    }

    // A new map marker goes into the marker folder selected in the main tree.
    auto* markers = static_cast<TQC*>(
        manager->GetMapMarkersRoot()->AddAllowedChildOfClass(&TB8MapMarkerFolder::StaticClass()));
    ASSERT_NE(markers, nullptr);
    markers->SetDisplayName("Huts to visit");
    ASSERT_TRUE(gui->ShowItemInSidebar(markers, siOpenSidebar | siSwitchPage | siReinitPath, -1));
    QApplication::processEvents();
    ASSERT_TRUE(table->Gui.MainTreeSelection);
    EXPECT_EQ(table->Gui.MainTreeSelection(), markers);

    // Address search and the update window wait for their features.
    const struct {
        const char* id;
        std::function<void(int&)> install;
    } features[] = {
        {"SearchAddressSearch",
         [](int& runs) { MainFormSubsystemSteps().ShowAddressSearch = [&runs](const TRect&) { ++runs; }; }},
        {"AppUpdate", [](int& runs) { MainFormSubsystemSteps().ShowUpdateDialog = [&runs] { ++runs; }; }},
    };
    for (const auto& feature : features) {
        int runs = 0;
        QAction* action = table->Action(feature.id);
        ASSERT_NE(action, nullptr) << feature.id;
        form->MainActionList->UpdateAll();
        EXPECT_FALSE(action->isEnabled()) << feature.id;
        action->trigger(); // a key before the next idle pass does nothing either
        QApplication::processEvents();
        EXPECT_EQ(runs, 0) << feature.id;
        feature.install(runs);
        run(feature.id);
        EXPECT_EQ(runs, 1) << feature.id;
    }

    // The table's own questions are asked the same way.
    MainFormDialogs::asked.clear();
    MainFormDialogs::answer = TQMsgResult::No;
    EXPECT_FALSE(table->Confirm("Clear the markers?"));
    MainFormDialogs::answer = TQMsgResult::Yes;
    EXPECT_TRUE(table->Confirm("Clear the markers?"));
    EXPECT_EQ(MainFormDialogs::asked.size(), 2u);

    // The tree font size steps by one each way.
    TB8SettingNode* fontSize = TB8ControlerSettings::AccessInstance(0)->FindSetting(360000);
    ASSERT_NE(fontSize, nullptr);
    const int size = fontSize->GetIntValue();
    run("AppDecreaseGUIFontSize");
    EXPECT_EQ(fontSize->GetIntValue(), size - 1);
    run("AppIncreaseGUIFontSize");
    EXPECT_EQ(fontSize->GetIntValue(), size);

    // The legend window of the GUI controller.
    std::string legend;
    QTimer::singleShot(50, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            legend = modal->windowTitle().toStdString();
            modal->close();
        }
    });
    run("AppMapLegend");
    EXPECT_EQ(legend, "Brakon Map Legend");

    // The map's picture on the clipboard, then the message.
    QApplication::clipboard()->clear();
    MainFormDialogs::asked.clear();
    run("ClipCopyMapToClipboard");
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), gui->GetMainMap()->Widget()->size());
    EXPECT_EQ(MainFormDialogs::asked, std::vector<std::string>{"Map copied to the clipboard."});

    // The wizard takes a folder with children, while it is open only.
    table->ShowFolderWizard(folder); // no children now: nothing opens
    EXPECT_FALSE(gui->FolderWizard()->isVisible());
    folder->AddAllowedChildOfClass(&TB8UserQMOFolder::StaticClass());
    TQCItem* wizardFolder = nullptr;
    QTimer::singleShot(50, [&] {
        TB8GuiRenderFolderWizardForm* wizard = gui->FolderWizard();
        if (QApplication::activeModalWidget() == wizard) {
            wizardFolder = wizard->Folder;
            wizard->reject();
        }
    });
    table->ShowFolderWizard(folder);
    EXPECT_EQ(wizardFolder, folder);
    EXPECT_EQ(gui->FolderWizard()->Folder, nullptr);

    // The goto window edits the location handed to it while it is open.
    auto owned = NewItem<TB8Goto>(nullptr, -1, "Top");
    TB8Goto& location = *owned;
    location.SetHint(false, "Summit");
    std::string hint;
    QTimer::singleShot(50, [&] {
        TB8GuiGotoPropertiesDialog* dialog = gui->GotoPropertiesDialog();
        if (QApplication::activeModalWidget() == dialog) {
            hint = dialog->EditHint->text().toStdString();
            EXPECT_EQ(dialog->Location(), &location);
            dialog->reject();
        }
    });
    table->ShowGotoProperties(&location);
    EXPECT_EQ(hint, "Summit");
    EXPECT_EQ(gui->GotoPropertiesDialog()->Location(), nullptr);
    Close();
}

namespace {

// Hears the map's wheel first and keeps it from zooming.
// The libraries above the shell install their command effects once the
// table exists: a command stays disabled until its library's installer ran,
// and installing under the same key again replaces the first installer.
// Every command that adds a folder or layer in My Data selects the new item
// with its name open for typing, the GPS folder as the others.
// View > Map Legend over the demo map's layers lists each shown layer, with
// the view over open sea where none of them drew anything; a hidden layer
// and the layers of a hidden folder are left out.
TEST_F(MainWindow, MapLegendListsTheShownLayersOverOpenSea) {
    Open();
    auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
    TQCRenderQueueBase* queue = TB8ControlerRenderData::Instance()->RenderQueue;
    ASSERT_TRUE(table && queue);
    // The program's queue holds the demo map's layers.
    TQCBaseRenderElement* lakes = nullptr;
    for (TQCFastTraveler t(queue); !t.Done; t.Next())
        if (auto* e = dynamic_cast<TB8RenderElementDMOVectorLayer*>(t.Current); e && e->GetDisplayName() == "Lakes")
            lakes = e;
    ASSERT_NE(lakes, nullptr);
    lakes->SetShow(false);
    // A hidden folder with a layer of its own.
    TB8RenderElementFolder* hidden = AddDemoLayers(queue);
    hidden->SetShow(false);
    auto* own = static_cast<TB8RenderElementDMOVectorLayer*>(hidden->GetChild(0));
    own->SetDisplayName("Wharekauri");
    own->SetLayerID(999999);
    // Open sea east of the Chatham Islands.
    TB8ControlerMsg::Instance()->PostRect(nullptr, {25500000, 51300000, 25600000, 51230000}, 0, {msgMapSetView});
    QApplication::processEvents();
    std::string source;
    QTimer::singleShot(50, [&] {
        if (auto* viewer = dynamic_cast<TB8GuiHTMLViewerForm*>(QApplication::activeModalWidget())) {
            source = viewer->GetSource();
            viewer->close();
        }
    });
    form->MainActionList->UpdateAll();
    QAction* legend = table->Action("AppMapLegend");
    ASSERT_NE(legend, nullptr);
    legend->trigger();
    QApplication::processEvents();
    std::vector<std::string> listed;
    const std::string cell = "<td width=\"81%\">";
    for (size_t at = source.find(cell); at != std::string::npos; at = source.find(cell, at + 1)) {
        const size_t from = at + cell.size();
        std::string name, inside = source.substr(from, source.find("</td>", from) - from);
        for (size_t i = 0; i < inside.size(); ++i)
            if (inside[i] == '<') i = inside.find('>', i);
            else name += inside[i];
        listed.push_back(name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Land", "Rivers", "Coastline", "Towns"})) << source;
}

TEST_F(MainWindow, AddedFoldersAndLayersOpenTheirNamesForTyping) {
    Open();
    auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0));
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    ASSERT_TRUE(table && gui && manager && sidebar && manager->GetUserObjectsRoot() && manager->GetGpsRoot());
    auto* tramping = static_cast<TQC*>(
        manager->GetUserObjectsRoot()->AddAllowedChildOfClass(&TB8UserQMOFolder::StaticClass()));
    ASSERT_NE(tramping, nullptr);
    tramping->SetDisplayName("Tramping");
    const struct {
        const char* id;
        TQC* parent;
        const TQCItemClass* made;
    } rows[] = {
        {"UserDataAddFolder", tramping, &TB8UserQMOFolder::StaticClass()},
        {"UserDataAddShapeLayer", tramping, &TB8UserQMO::StaticClass()},
        {"GpsAddGPSFolder", manager->GetGpsRoot(), &TB8GpsQMOProxyFolder::StaticClass()},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(gui->ShowItemInSidebar(row.parent, siOpenSidebar | siSwitchPage | siReinitPath, -1)) << row.id;
        QApplication::processEvents();
        ASSERT_EQ(gui->GetSelection(apMyData), row.parent) << row.id;
        TB8VTVManagerBase* trees = sidebar->Page(apMyData)->GetTreeManager();
        ASSERT_TRUE(trees && trees->Tree()) << row.id;
        TB8Treeview* tree = trees->Tree();
        ASSERT_FALSE(tree->IsEditing()) << row.id;
        const int before = row.parent->GetChildCount();
        form->MainActionList->UpdateAll();
        QAction* action = table->Action(row.id);
        ASSERT_TRUE(action && action->isEnabled()) << row.id;
        action->trigger();
        QApplication::processEvents();
        ASSERT_EQ(row.parent->GetChildCount(), before + 1) << row.id;
        TQCItem* child = row.parent->GetChild(before);
        EXPECT_EQ(&child->ClassType(), row.made) << row.id;
        ASSERT_NE(tree->GetFirstSelected(), nullptr) << row.id;
        EXPECT_EQ(tree->GetFirstSelected()->Data.Item, child) << row.id;
        EXPECT_TRUE(tree->IsEditing()) << row.id;
        tree->CancelEditNode();
    }
    Close();
}

TEST_F(MainWindow, LibrariesInstallTheirCommandEffects) {
    int next = 0, previous = 0, replaced = 0;
    auto& steps = MainFormSubsystemSteps().InstallActionEffects;
    steps["places"] = [&replaced](TB8ControlerAction& table) { table.Effects["SearchNext"].Execute = [&replaced] { ++replaced; }; };
    steps["places"] = [&next](TB8ControlerAction& table) { table.Effects["SearchNext"].Execute = [&next] { ++next; }; };
    steps["exchange"] = [&previous](TB8ControlerAction& table) {
        table.Effects["SearchPrevious"] = {[&previous] { ++previous; }, [] { return false; }};
    };
    Open();
    auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
    ASSERT_NE(table, nullptr);
    form->MainActionList->UpdateAll();
    QAction* nextAction = table->Action("SearchNext");
    QAction* previousAction = table->Action("SearchPrevious");
    ASSERT_TRUE(nextAction && previousAction);
    EXPECT_TRUE(nextAction->isEnabled());
    EXPECT_FALSE(previousAction->isEnabled()); // its own rule says no
    nextAction->trigger();
    previousAction->trigger();
    QApplication::processEvents();
    EXPECT_EQ(next, 1);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(previous, 0);
    Close();
}

struct WheelRecorder : TQInterfacedObject, IQMouseInteractor {
    std::vector<std::pair<int, int>> heard; // kind, shift
    void HandleMouseEvent(platform::TControl*, uint8_t kind, uint8_t, uint8_t shift, int32_t, int32_t,
                          bool& handled) override {
        if (kind != mekWheelUp && kind != mekWheelDown) return;
        heard.emplace_back(kind, shift);
        handled = true;
    }
};

} // namespace

// The wheel over the map reaches it with its keys rebuilt: Shift, Ctrl and
// the buttons from the event, Alt from the keyboard now; a wheel turned
// sideways because Alt was held is turned back.
TEST_F(MainWindow, WheelOverTheMapWithItsKeysRebuilt) {
    struct Form : TB8MainForm {
        bool alt = false;
        bool AltKeyDown() override { return alt; }
    };
    auto* f = new Form;
    form.reset(f);
    form->Create();
    ASSERT_FALSE(form->StartupFailed());
    form->show();
    WaitForShown();
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    ASSERT_TRUE(gui && gui->GetMainMap());
    auto recorder = std::make_shared<WheelRecorder>();
    gui->GetMainMap()->GetInteractorManager()->AddInteractor(recorder, 0);
    QWidget* map = gui->GetMainMap()->Widget();

    using platform::ssAlt, platform::ssCtrl, platform::ssLeft, platform::ssShift;
    struct Case {
        const char* name;
        QPoint angle;
        Qt::KeyboardModifiers keys;
        Qt::MouseButtons buttons;
        bool altNow;
        std::vector<std::pair<int, int>> heard;
    } const cases[] = {
        {"plain up", {0, 120}, Qt::NoModifier, Qt::NoButton, false, {{mekWheelUp, 0}}},
        {"shift ctrl and a button kept", {0, -120}, Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton, false,
         {{mekWheelDown, ssShift | ssCtrl | ssLeft}}},
        {"alt held: turned back", {120, 0}, Qt::AltModifier, Qt::NoButton, true, {{mekWheelUp, ssAlt}}},
        {"alt from the keyboard, not the event", {0, -120}, Qt::NoModifier, Qt::NoButton, true,
         {{mekWheelDown, ssAlt}}},
        {"alt released since", {-120, 0}, Qt::AltModifier, Qt::NoButton, false, {{mekWheelDown, 0}}},
        {"sideways without alt: no zoom", {120, 0}, Qt::NoModifier, Qt::NoButton, false, {}},
    };
    for (const Case& c : cases) {
        recorder->heard.clear();
        f->alt = c.altNow;
        const QPoint at(map->width() / 2, map->height() / 2);
        QWheelEvent e(QPointF(at), QPointF(map->mapToGlobal(at)), QPoint(), c.angle, c.buttons, c.keys,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(map, &e);
        EXPECT_EQ(recorder->heard, c.heard) << c.name;
    }
    gui->GetMainMap()->GetInteractorManager()->RemoveInteractor(recorder);
    Close();
}

// After the window is shown a control's hint stays up for 15 seconds.
TEST_F(MainWindow, HintsStayFifteenSeconds) {
    Open();
    auto* label = new QLabel("Hinted", form.get());
    label->setToolTip("A hint");
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(label, &help);
    EXPECT_EQ(label->toolTipDuration(), 15000);
    Close();
}

// What the program logs (file services, loaders) shows on the Log page, also
// when logged on another thread; the page keeps what came before it was shown.
TEST_F(MainWindow, LoggedTextsReachTheLogPage) {
    LogLines().clear();
    Open();
    TQAppControl* app = TQAppControl::AccessInstance(0);
    app->LogMessage(0, 0, false, "Damaged cell table refused (Roads)");
    std::thread worker([app] { app->LogMessage(1, 0, false, "Older user data skipped"); });
    worker.join();
    app->LogMessage(2, 0, false, "Loaded Brakon.sev");
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    ASSERT_GE(LogLines().size(), 3u);
    const std::vector<std::string> last(LogLines().end() - 3, LogLines().end());
    EXPECT_EQ(last, (std::vector<std::string>{"Error: Damaged cell table refused (Roads)", "Loaded Brakon.sev",
                                              "Warning: Older user data skipped"}));

    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    gui->ShowPage(7);
    QApplication::processEvents();
    app->LogMessage(0, 0, false, "After the page");
    QString shown;
    for (QPlainTextEdit* memo : form->findChildren<QPlainTextEdit*>()) shown += memo->toPlainText();
    for (const char* line : {"Error: Damaged cell table refused (Roads)", "Warning: Older user data skipped",
                             "Error: After the page"})
        EXPECT_TRUE(shown.contains(line)) << line << " in\n" << shown.toStdString();

    // Several threads at once, while the page shows: each text reaches the
    // page once, through the GUI thread (the page's memo is touched nowhere else).
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([app, t] {
            for (int i = 0; i < 25; ++i)
                app->LogMessage(2, 0, false, "Thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (std::thread& each : workers) each.join();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QStringList memoLines;
    for (QPlainTextEdit* memo : form->findChildren<QPlainTextEdit*>()) memoLines += memo->toPlainText().split('\n');
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) {
            const std::string line = "Thread " + std::to_string(t) + " line " + std::to_string(i);
            EXPECT_EQ(std::count(LogLines().begin(), LogLines().end(), line), 1) << line;
            EXPECT_EQ(memoLines.count(QString::fromStdString(line)), 1) << line;
        }
    Close();
    LogLines().clear();
}

// The file dialogs of the item export and import and of the linked files
// open: with none installed every such command ended as if cancelled.
TEST_F(MainWindow, TheLocatorsFileDialogsOpen) {
    SetFileDialogRunner(nullptr);
    Open();
    std::vector<std::string> asked;
    platform::SetFileDialogAnswer([&asked](platform::FileDialogSpec& spec) -> std::optional<bool> {
        asked.push_back(spec.Title);
        return false;
    });
    auto dialog = MakeSaveDialog(nullptr, "Export Brakon Map Folder Files (Walks)", "", 0, "bnmf", "", "");
    EXPECT_FALSE(ExecuteFileDialog(*dialog));
    platform::SetFileDialogAnswer(nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"Export Brakon Map Folder Files (Walks)"});
    Close();
}

// Only the sidebar page shown at start is made before the window's first
// frame; each other page is made when first shown and then holds its
// controls and the data its tree shows.
TEST_F(MainWindow, SidebarPagesAreMadeWhenFirstShown) {
    Open();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    ASSERT_TRUE(gui && sidebar && sidebar->Built());
    ASSERT_EQ(sidebar->PageCountInList(), 8);
    EXPECT_TRUE(sidebar->PageBuilt(0));
    for (int i = 1; i < 8; ++i) {
        EXPECT_FALSE(sidebar->PageBuilt(i)) << i;
        EXPECT_EQ(IndexOf("sidebar page " + std::to_string(i) + " made"), gLog.size()) << i;
    }
    struct Row {
        int Page;
        const char* Caption;
        int Trees, Browsers, Memos, Tabs;
    } rows[] = {{1, "&2 My Data / Linked Data", 1, 0, 1, 1}, {2, "&3 Online Map", 1, 0, 0, 0},
                {3, "&4 Map books", 1, 1, 0, 0},           {4, "&5 Settings / Map Layers", 1, 0, 0, 0},
                {5, "&6 Tide View", 1, 0, 0, 0},           {6, "&7 Help", 0, 1, 0, 0},
                {7, "&8 Log", 0, 0, 1, 0}};
    for (const Row& row : rows) {
        gui->ShowPage(row.Page);
        QApplication::processEvents();
        ASSERT_EQ(sidebar->GetActivePage(), row.Page);
        EXPECT_TRUE(sidebar->PageBuilt(row.Page)) << row.Caption;
        EXPECT_EQ(sidebar->NavBar()->GroupCaption(row.Page), row.Caption);
        QWidget* host = sidebar->NavBar()->GroupControl(row.Page);
        EXPECT_EQ(host->findChildren<TB8Treeview*>().size(), row.Trees) << row.Caption;
        EXPECT_EQ(host->findChildren<QTextBrowser*>().size(), row.Browsers) << row.Caption;
        EXPECT_EQ(host->findChildren<QPlainTextEdit*>().size(), row.Memos) << row.Caption;
        EXPECT_EQ(host->findChildren<QTabBar*>().size(), row.Tabs) << row.Caption;
        TB8CustomControlerSidebarPage* page = sidebar->Page(row.Page);
        EXPECT_EQ(page->Host(), host);
        if (TB8VTVManagerBase* manager = page->GetTreeManager()) {
            ASSERT_NE(manager->Tree(), nullptr) << row.Caption;
            EXPECT_TRUE(manager->Tree()->isVisible()) << row.Caption;
            EXPECT_EQ(manager->Tree()->RootNodeCount(), manager->GetRootNodeCount()) << row.Caption;
            EXPECT_GT(manager->Tree()->RootNodeCount(), 0) << row.Caption;
        }
        EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "sidebar page " + std::to_string(row.Page) + " made"), 1);
    }
    for (int i = 7; i >= 0; --i) gui->ShowPage(i);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "sidebar page " + std::to_string(i) + " made"), 1) << i;
    Close();
}

// The tree font size chosen while a page was never shown is kept at close
// and reaches that page's tree when it is first shown in the next session.
TEST_F(MainWindow, TreeFontSizeOfAPageNeverShownRoundTrips) {
    constexpr int kTidePage = 5;
    Open();
    TB8ControlerMsg::Instance()->PostInt(this, 15, TB8MsgSet{msgTreeviewFontSizeChanged});
    TB8ControlerSidebarBase* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_FALSE(sidebar->PageBuilt(kTidePage));
    ASSERT_NE(sidebar->Page(0)->GetTreeManager(), nullptr);
    EXPECT_EQ(sidebar->Page(0)->GetTreeManager()->Tree()->FontSize(), 15);
    Close();
    form.reset();

    Open();
    TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->FindSetting(360000), nullptr);
    EXPECT_EQ(settings->FindSetting(360000)->GetIntValue(), 15);
    sidebar = TB8ControlerSidebarBase::AccessInstance(0);
    EXPECT_FALSE(sidebar->PageBuilt(kTidePage));
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    gui->ShowPage(kTidePage);
    TB8VTVManagerBase* tides = sidebar->Page(kTidePage)->GetTreeManager();
    ASSERT_TRUE(tides && tides->Tree());
    EXPECT_EQ(tides->Tree()->FontSize(), 15);
    QFont f = tides->Tree()->font();
    f.setPointSize(15);
    EXPECT_EQ(tides->Tree()->DefaultNodeHeight(), QFontMetrics(f).size(Qt::TextSingleLine, "0").height() + 2);
    Close();
}

// ---- the map on both sides of 180 degrees, worked as the user works it

namespace {

constexpr double kWebTurn = 2 * 20037508.342789244; // metres

struct AtPlace {
    const char* name;
    double lat, lon; // WGS84
};

// Where PROJ puts a place in NZTM and in Web Mercator (on the map's side
// of 180 degrees), decimetres.
void PlaceInGrids(const AtPlace& p, TQDoublePoint& nztm, TQDoublePoint& web) {
    const auto tm = testsupport::RunCs2cs("EPSG:4326", "EPSG:2193", {{p.lat, p.lon}});
    const auto wm = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857", {{p.lat, p.lon}});
    ASSERT_EQ(tm.size(), 1u);
    ASSERT_EQ(wm.size(), 1u);
    nztm = {tm[0].second * 10, tm[0].first * 10};
    web = {(wm[0].first < 0 ? wm[0].first + kWebTurn : wm[0].first) * 10, wm[0].second * 10};
}

// A view's centre in the other projection as PROJ converts it, decimetres.
TQDoublePoint CentreInOther(uint8_t from, const TRect& view) {
    const double x = (double(view.Left) + view.Right) / 20, y = (double(view.Top) + view.Bottom) / 20;
    if (from == mpNZTM) {
        const auto r = testsupport::RunCs2cs("EPSG:2193", "EPSG:3857", {{y, x}});
        if (r.size() != 1) return {NAN, NAN};
        return {(r[0].first < 0 ? r[0].first + kWebTurn : r[0].first) * 10, r[0].second * 10};
    }
    const auto r = testsupport::RunCs2cs("EPSG:3857", "EPSG:2193", {{x, y}});
    if (r.size() != 1) return {NAN, NAN};
    return {r[0].second * 10, r[0].first * 10};
}

double GroundAcross(uint8_t projection, const TRect& view) {
    return testsupport::GroundAcrossView(projection == mpNZTM, (double(view.Left) + view.Right) / 2,
                                         (double(view.Top) + view.Bottom) / 2, WorldRectWidth(view));
}

void Settle() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

} // namespace

// Ctrl+O ("Toggle render projection") at Wellington, at the Chatham Islands
// and on either side of 180 degrees, there and back: the map's centre stays
// on the place PROJ gives the previous centre, to a decimetre, and the
// ground metres across the map (so per pixel) stay within 0.02 %.
TEST_F(MainWindow, ToggleRenderProjectionKeepsThePlaceAndTheScale) {
    Open();
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
    ASSERT_TRUE(gui && gui->GetMainMap() && table);
    TQMOBaseMapper* map = gui->GetMainMap();
    QAction* toggle = table->FindByCaption("Toggle render projection");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->shortcut(), QKeySequence("Ctrl+O"));
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::Instance();
    const AtPlace places[] = {
        {"Wellington", -41.2865, 174.7762},
        {"the Chatham Islands", -43.95, -176.56},
        {"west of 180", -44.0, 179.7},
        {"east of 180", -44.0, -179.7},
    };
    for (const AtPlace& place : places) {
        SCOPED_TRACE(place.name);
        ASSERT_EQ(projection->CurrentProjection, mpNZTM);
        TQDoublePoint nztm, web;
        ASSERT_NO_FATAL_FAILURE(PlaceInGrids(place, nztm, web));
        TB8ControlerMsg::Instance()->PostRect(
            nullptr, WorldRectAround({int32_t(std::lround(nztm.X)), int32_t(std::lround(nztm.Y))}, 200000, 150000), 0,
            {msgMapSetView});
        Settle();
        for (const uint8_t to : {mpEPSG3857, mpNZTM}) {
            const uint8_t from = to == mpNZTM ? mpEPSG3857 : mpNZTM;
            const TRect before = map->GetViewRect();
            const TQDoublePoint expected = CentreInOther(from, before);
            const double ground = GroundAcross(from, before);
            form->MainActionList->Update(toggle);
            ASSERT_TRUE(toggle->isEnabled());
            toggle->trigger();
            Settle();
            ASSERT_EQ(projection->CurrentProjection, to);
            const TRect after = map->GetViewRect();
            EXPECT_NEAR((double(after.Left) + after.Right) / 2, expected.X, 1.0) << int(to);
            EXPECT_NEAR((double(after.Top) + after.Bottom) / 2, expected.Y, 1.0) << int(to);
            EXPECT_NEAR(GroundAcross(to, after) / ground, 1.0, 2e-4) << int(to);
            const TQDoublePoint& there = to == mpNZTM ? nztm : web;
            EXPECT_NEAR((double(after.Left) + after.Right) / 2, there.X, 3.0) << "the place itself, " << int(to);
            EXPECT_NEAR((double(after.Top) + after.Bottom) / 2, there.Y, 3.0) << "the place itself, " << int(to);
        }
    }
    Close();
}

// In the Web Mercator map east of 180 degrees the pointer panel shows where
// the pointer is in every NZ system that reaches there, longitudes in
// -180 .. 180: the pointer resting on the map's centre at the Chathams.
TEST_F(MainWindow, PointerPanelEastOf180InTheWebMap) {
    Open();
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
    ASSERT_TRUE(gui && gui->GetMainMap() && table);
    TQMOBaseMapper* map = gui->GetMainMap();
    auto* page = dynamic_cast<TB8SidebarPageMain*>(TB8ControlerSidebarBase::AccessInstance(0)->Page(0));
    ASSERT_TRUE(page && page->GetCoordPanel());
    TQDoublePoint nztm, web;
    ASSERT_NO_FATAL_FAILURE(PlaceInGrids({"the Chatham Islands", -43.95, -176.56}, nztm, web));
    TB8ControlerMsg::Instance()->PostRect(
        nullptr, WorldRectAround({int32_t(std::lround(nztm.X)), int32_t(std::lround(nztm.Y))}, 200000, 150000), 0,
        {msgMapSetView});
    Settle();
    QAction* toggle = table->FindByCaption("Toggle render projection");
    ASSERT_NE(toggle, nullptr);
    form->MainActionList->Update(toggle);
    toggle->trigger();
    Settle();
    ASSERT_EQ(TQControlerMapDataProjection::Instance()->CurrentProjection, mpEPSG3857);
    // The pointer moves onto the middle of the map.
    QWidget* widget = map->Widget();
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle), QPointF(widget->mapToGlobal(middle)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    TPoint world;
    map->PixelToWorldPoint({middle.x(), middle.y()}, world);
    ASSERT_GT(world.X, 200375083) << "east of 180 degrees";
    const auto geo = testsupport::RunCs2cs("EPSG:3857", "EPSG:4326", {{world.X / 10.0, world.Y / 10.0}});
    const auto tm = testsupport::RunCs2cs("EPSG:3857", "EPSG:2193", {{world.X / 10.0, world.Y / 10.0}});
    ASSERT_EQ(geo.size(), 1u);
    ASSERT_EQ(tm.size(), 1u);
    // NZGD49 as the program shifts it (the published seven parameters).
    const auto gd49 = testsupport::RunCs2cs(
        "+proj=longlat +datum=WGS84 +no_defs +to",
        "+proj=longlat +ellps=intl +towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993 +no_defs",
        {{geo[0].second, geo[0].first}});
    ASSERT_EQ(gd49.size(), 1u);
    const struct {
        int system;
        const char* name;
        double a, b, tolerance;
    } systems[] = {
        {0, "NZTM", tm[0].second, tm[0].first, 0.11},
        {1, "NZGD49", gd49[0].second, gd49[0].first, 1e-5}, // the shifts agree within a metre
        {2, "WGS84", geo[0].first, geo[0].second, 2e-6},
    };
    for (const auto& s : systems) {
        SCOPED_TRACE(s.name);
        TB8ControlerMsg::Instance()->PostInt(nullptr, s.system, {msgSetCoordinateDisplay});
        auto* p = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::Instance());
        p->LatLongFormat = llftDegree;
        QApplication::sendEvent(widget, &move);
        const std::string shown = page->GetCoordPanel()->GetCaption();
        const std::string lead = std::string(s.name) + " ";
        ASSERT_EQ(shown.substr(0, lead.size()), lead) << shown;
        double a = NAN, b = NAN;
        ASSERT_EQ(std::sscanf(shown.c_str() + lead.size(), "%lf,%lf", &a, &b), 2) << shown;
        EXPECT_NEAR(a, s.a, s.tolerance) << shown;
        EXPECT_NEAR(b, s.b, s.tolerance) << shown;
        p->LatLongFormat = llftDegreeMinSec;
    }
    TB8ControlerMsg::Instance()->PostInt(nullptr, 0, {msgSetCoordinateDisplay});
    toggle->trigger();
    Settle();
    Close();
}

namespace {

// "Jump to Map Coordinates..." chosen from the Actions menu, its dialog
// worked with the keyboard and the mouse: the text typed over the one shown,
// "Add Map Marker" ticked or not by a click, then OK; a dialog still open
// after OK (its error box answered) is cancelled.
void JumpThroughTheDialog(TB8MainForm& form, const std::string& text, bool tick) {
    QMenu* actions = nullptr;
    for (QAction* top : form.MainMenu()->actions())
        if (top->text() == "Actions") actions = top->menu();
    ASSERT_NE(actions, nullptr);
    emit actions->aboutToShow();
    QAction* jump = nullptr;
    for (QAction* item : actions->actions())
        if (item->text() == "Jump to Map Coordinates...") jump = item;
    ASSERT_NE(jump, nullptr);
    QTimer::singleShot(0, [&text, tick] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto edits = dialog->findChildren<QLineEdit*>();
        auto* box = dialog->findChild<QCheckBox*>();
        ASSERT_TRUE(!edits.empty() && box);
        QLineEdit* coordinates = edits[0];
        QTest::mouseClick(coordinates, Qt::LeftButton);
        QTest::keyClick(coordinates, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(coordinates, QString::fromStdString(text));
        if (box->isChecked() != tick) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        ASSERT_EQ(box->isChecked(), tick);
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "&OK") QTest::mouseClick(button, Qt::LeftButton);
        if (dialog->isVisible()) dialog->reject();
    });
    jump->trigger();
    Settle();
}

} // namespace

// A jump puts the typed point at the map's centre, zooming in as far as the
// map's bounds ask: the Chatham Islands from the whole-country view, Tahiti
// from the Web map zoomed fully out. With "Add Map Marker" ticked every text
// the jump takes makes a marker where it was typed (latitude/longitude, NZTM
// and NZMG, in both views), judged by PROJ; a DMS text with 60 or more
// minutes or seconds is refused as "Illegal coordinate format." with the
// form expected, and nothing moves.
TEST_F(MainWindow, JumpAndMarkerTakeEveryTextAndCentreThePoint) {
    Open();
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
    ASSERT_TRUE(gui && gui->GetMainMap() && table);
    TQMOBaseMapper* map = gui->GetMainMap();
    auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::Instance());
    ASSERT_NE(projection, nullptr);
    std::vector<std::string> errors;
    SetShapeFormsErrorBox([&errors](const std::string& t) { errors.push_back(t); });
    table->ShowError = [&errors](const std::string& t) { errors.push_back(t); };
    TQC* markers = TB8ControlerRenderData::Instance()->MapMarkersRoot;
    ASSERT_NE(markers, nullptr);
    QAction* toggle = table->FindByCaption("Toggle render projection");
    ASSERT_NE(toggle, nullptr);

    const std::string nzmg = "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150 +ellps=intl "
                             "+towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993 +units=m +no_defs";
    const struct Row {
        const char* what;
        uint8_t view;
        bool widest;      // the view as wide as the map goes first
        int system;       // display system
        const char* text; // typed
        bool tick;
        double lat, lon;  // where the text is, WGS84 (NaN: refused)
    } rows[] = {
        {"the Chathams from the whole country", mpNZTM, true, 2, "-43 57 00,-176 33 36", true, -43.95, -176.56},
        {"Tahiti in the Web map zoomed out", mpEPSG3857, true, 2, "-17 32 06,-149 34 08.4", true, -17.535, -149.569},
        {"Wellington by latitude/longitude", mpNZTM, false, 2, "-41 17 11.4,174 46 34.32", true, -41.2865, 174.7762},
        {"Wellington by latitude/longitude", mpEPSG3857, false, 2, "-41 17 11.4,174 46 34.32", true, -41.2865, 174.7762},
        {"the Chathams by NZTM", mpEPSG3857, false, 0, "2440000.0,5130000.0", true, NAN, NAN},
        {"the Chathams by NZTM", mpNZTM, false, 0, "2440000.0,5130000.0", true, NAN, NAN},
        {"Wellington by NZMG", mpNZTM, false, 3, "2658759.6,5989629.9", true, NAN, NAN},
        {"Wellington by NZMG", mpEPSG3857, false, 3, "2658759.6,5989629.9", true, NAN, NAN},
        {"61 minutes", mpNZTM, false, 2, "-43 61 00,-176 33 36", true, NAN, NAN},
        {"60 seconds", mpEPSG3857, false, 2, "-43 57 60,-176 33 36", true, NAN, NAN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + (row.view == mpNZTM ? " (NZTM)" : " (Web Mercator)"));
        if (projection->CurrentProjection != row.view) {
            form->MainActionList->Update(toggle);
            toggle->trigger();
            Settle();
        }
        ASSERT_EQ(projection->CurrentProjection, row.view);
        TB8ControlerMsg::Instance()->PostInt(nullptr, row.system, {msgSetCoordinateDisplay});
        if (row.widest)
            TB8ControlerMsg::Instance()->PostRect(nullptr, projection->GetMapBounds(), 0, {msgMapSetView});
        else
            TB8ControlerMsg::Instance()->PostRect(nullptr, projection->GetDefaultViewRect(), 0, {msgMapSetView});
        Settle();
        const TRect before = map->GetViewRect();
        const int markersBefore = markers->GetChildCount();
        errors.clear();
        ASSERT_NO_FATAL_FAILURE(JumpThroughTheDialog(*form, row.text, row.tick));

        const bool refused = std::string(row.what).find("minutes") != std::string::npos ||
                             std::string(row.what).find("seconds") != std::string::npos;
        if (refused) {
            EXPECT_EQ(errors, std::vector<std::string>{"Illegal coordinate format. Enter latitude and longitude in "
                                                       "degrees, minutes and seconds, such as -41 17 20.71,174 46 "
                                                       "45.77."});
            EXPECT_EQ(map->GetViewRect(), before);
            EXPECT_EQ(markers->GetChildCount(), markersBefore);
            continue;
        }
        EXPECT_TRUE(errors.empty()) << errors.front();
        // Where PROJ puts the text, in NZTM and in the view's projection.
        TQDoublePoint nztm;
        if (row.system == 0) {
            nztm = {24400000, 51300000};
        } else if (row.system == 3) {
            const auto r = testsupport::RunCs2cs(nzmg + " +to", "EPSG:2193", {{2658759.6, 5989629.9}});
            ASSERT_EQ(r.size(), 1u);
            nztm = {r[0].second * 10, r[0].first * 10};
        } else {
            const auto r = testsupport::RunCs2cs("EPSG:4326", "EPSG:2193", {{row.lat, row.lon}});
            ASSERT_EQ(r.size(), 1u);
            nztm = {r[0].second * 10, r[0].first * 10};
        }
        TQDoublePoint shown = nztm;
        if (row.view == mpEPSG3857) shown = CentreInOther(mpNZTM, WorldRectAround(
                                                  {int32_t(std::lround(nztm.X)), int32_t(std::lround(nztm.Y))}, 2, 2));
        const double tolerance = row.system == 3 ? 10 : 2; // NZMG: the datum shifts agree within a metre
        const TRect after = map->GetViewRect();
        EXPECT_NEAR((double(after.Left) + after.Right) / 2, shown.X, tolerance);
        EXPECT_NEAR((double(after.Top) + after.Bottom) / 2, shown.Y, tolerance);
        if (row.widest) EXPECT_LT(WorldRectWidth(after), WorldRectWidth(before)) << "zoomed in";
        ASSERT_EQ(markers->GetChildCount(), markersBefore + 1);
        auto* marker = dynamic_cast<TB8MapMarker*>(markers->GetChild(markersBefore));
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetProjection(), mpNZTM);
        EXPECT_NEAR(marker->GetPosition().X, nztm.X, tolerance);
        EXPECT_NEAR(marker->GetPosition().Y, nztm.Y, tolerance);
    }
    if (projection->CurrentProjection != mpNZTM) {
        form->MainActionList->Update(toggle);
        toggle->trigger();
        Settle();
    }
    TB8ControlerMsg::Instance()->PostInt(nullptr, 0, {msgSetCoordinateDisplay});
    SetShapeFormsErrorBox(nullptr);
    Close();
}

// Drawing through the Draw menu, the Actions menu and clicks on the map as a
// user draws: after "Move Point" and Accept on one line and a predefined
// shape accepted, "Add Line" starts in "Add Point" (ticked and enabled) and
// the clicks add the new line's points; a line accepted without a point is
// not kept, nor one left for another object.
TEST_F(MainWindow, EachDrawingCommandStartsItsOwnModeAndAnEmptyLineIsNotKept) {
    Open();
    auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
    ASSERT_TRUE(gui && gui->GetMainMap());
    TQMOBaseMapper* map = gui->GetMainMap();
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    editing->ShapesForm = [](TB8PredefinedShape& s) {
        s.Points = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
        s.Size = 1.0;
        return true;
    };
    QMenu* draw = nullptr;
    QMenu* actions = nullptr;
    for (QAction* top : form->MainMenu()->actions()) {
        if (top->text() == "Draw") draw = top->menu();
        if (top->text() == "Actions") actions = top->menu();
    }
    ASSERT_TRUE(draw && actions);
    auto menuItem = [](QMenu* menu, const char* caption) -> QAction* {
        emit menu->aboutToShow(); // the menu is filled as it opens
        for (QAction* item : menu->actions())
            if (item->text().remove('&') == caption) return item;
        return nullptr;
    };
    auto choose = [&](QMenu* menu, const char* caption) {
        QAction* item = menuItem(menu, caption);
        ASSERT_NE(item, nullptr) << caption;
        ASSERT_TRUE(item->isEnabled()) << caption;
        item->trigger();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    QWidget* widget = map->Widget();
    // A Ctrl+click, as the Draw mode takes a point.
    auto click = [widget](int x, int y) {
        const QPointF at(x, y), global(widget->mapToGlobal(QPoint(x, y)));
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(widget, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(widget, &up);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    auto pointCount = [&] {
        const uint8_t* b = editing->Target ? editing->Target->GetBlock() : nullptr;
        return b && editing->TargetIndex > 0 ? GetMapObjectPointCount(b, editing->TargetIndex, 0) : -1;
    };
    auto ticked = [&](const char* caption) {
        QAction* item = menuItem(actions, caption);
        return item && item->isChecked() && item->isEnabled();
    };
    const TRect pixels = map->GetPaintStruc()->PixelRect;
    const int cx = (pixels.Left + pixels.Right) / 2, cy = (pixels.Top + pixels.Bottom) / 2;

    // A line of two clicks, then "Move Point" chosen and accepted.
    choose(draw, "Add Line");
    ASSERT_NE(editing->Target, nullptr);
    TQCBaseMO* collection = editing->Target;
    EXPECT_TRUE(ticked("Add Point"));
    click(cx - 40, cy);
    click(cx + 40, cy);
    choose(actions, "Accept Changes");
    EXPECT_EQ(pointCount(), 2);
    choose(actions, "Move Point");
    EXPECT_TRUE(ticked("Move Point"));
    choose(actions, "Accept Changes");
    // A predefined shape, accepted.
    choose(draw, "Add Predefined Shape...");
    choose(actions, "Accept Changes");
    EXPECT_EQ(pointCount(), 4);
    const int32_t kept = collection->GetObjectCount();
    ASSERT_EQ(kept, 2);

    // "Add Line" starts in "Add Point": its clicks add the new line's points.
    choose(draw, "Add Line");
    EXPECT_TRUE(ticked("Add Point"));
    EXPECT_FALSE(menuItem(actions, "Move Point")->isChecked());
    click(cx - 60, cy + 30);
    click(cx + 60, cy + 30);
    choose(actions, "Accept Changes");
    EXPECT_EQ(pointCount(), 2);
    EXPECT_EQ(collection->GetObjectCount(), kept + 1);

    // A line accepted before any click is not kept.
    choose(draw, "Add Line");
    EXPECT_EQ(collection->GetObjectCount(), kept + 2);
    choose(actions, "Accept Changes");
    EXPECT_EQ(collection->GetObjectCount(), kept + 1);
    // Nor one left for the collection's first object, which stays itself.
    choose(draw, "Add Line");
    EXPECT_EQ(collection->GetObjectCount(), kept + 2);
    editing->BeginEditInProjection(collection, 1);
    EXPECT_EQ(collection->GetObjectCount(), kept + 1);
    EXPECT_EQ(editing->TargetIndex, 1);
    EXPECT_EQ(pointCount(), 2);
    editing->ShapesForm = nullptr;
    Close();
}
