// The main window's standard parts: file actions, cool bar, tool bar, status
// bar, main menu with the standard menus and the recent-files list, the tray
// icon, and the window's placement and bars in the registry.
#include "shell/mainwindow/QAppMainForm.h"
#include "platform/gui/QtConvert.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QStatusTipEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolBar>

#include <algorithm>

#include "foundation/app/QProcessGate.h"
#include "platform/core/CodePage.h"
#include "platform/gui/FormPlacement.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/QCoolBar.h"
#include "shell/mainwindow/QRecentFiles.h"
#include "shell/mainwindow/QStatusBar.h"

namespace {

using platform::ToQ;

// Reports a step only when AccessInstance returns a gate; without one the text is dropped and the
// caller carries on.
void GateStep(const std::string& text) {
    if (TQProcessGate* gate = TQProcessGate::AccessInstance(0)) gate->Progress(text, 0, false);
}

// Tolerant reads: a missing or unreadable value gives the default.
int32_t ReadInt(platform::Registry& key, const std::string& name, int32_t def) {
    // The existence test and the read both sit inside the try, so a std::exception from either
    // ends in def and one bad value can't stop the settings after it from being read.
    try {
        return key.ValueExists(name) ? key.ReadInteger(name) : def;
    } catch (const std::exception&) {
        return def;
    }
}

bool ReadBool(platform::Registry& key, const std::string& name, bool def) {
    try {
        return key.ValueExists(name) ? key.ReadBool(name) : def;
    } catch (const std::exception&) {
        return def;
    }
}

std::string ReadString(platform::Registry& key, const std::string& name, const std::string& def) {
    try {
        return key.ValueExists(name) ? key.ReadString(name) : def;
    } catch (const std::exception&) {
        return def;
    }
}

// The save action as the controller enables it.
class TQtActionRef : public TQActionRef {
public:
    // Holds the action without owning it. The update handler makes one on the stack for a single
    // UpdateSaveAction call, so the action outlives it.
    explicit TQtActionRef(QAction* action) : action_(action) {}
    void SetEnabled(bool enabled) override { action_->setEnabled(enabled); }
    bool Enabled() const override { return action_->isEnabled(); }

private:
    QAction* action_;
};

QRect PrimaryScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The largest size any screen offers, so a restored window fits on one.
QSize LargestScreen() {
    QSize size(0, 0);
    for (QScreen* s : QGuiApplication::screens()) size = size.expandedTo(s->availableGeometry().size());
    // With no screens the size is still 0x0. The fallback keeps both upper bounds of the clamps in
    // ReadFormSettings at 1 or more, as std::clamp needs a high bound that isn't below the low
    // one.
    return size.isEmpty() ? QSize(1024, 768) : size;
}

} // namespace

// --- File actions -------------------------------------------------------------------

void TQAppMainForm::DoAddAppActions() {
    if (!HasAppControl()) return;
    TQAppControl* app = AppControl();
    // If the controller's action object is of another type, or there is none, the cast gives null
    // and no file actions are registered.
    auto* actions = dynamic_cast<TQActionControler*>(app->ActionControler());
    if (!actions) return;
    const uint32_t word = app->FileActions();
    // A row is registered when its bit is set in FileActions(): a word of 0x13 gives Open, Save
    // and Close and leaves out Save As and New. The caption is passed to RegisterAction twice, and
    // only rows with update set get an update handler.
    struct Row {
        uint32_t bit;
        const char* name;
        const char* caption;
        uint16_t key;
        int image;
        void (TQAppControl::*execute)();
        bool update;
    };
    static const Row rows[] = {
        {0x01, "APPOPEN", "Open", scCtrl | 'O', 0, &TQAppControl::FileOpen, false},
        {0x10, "APPCLOSEFILE", "Close", scCtrl | 'C', -1, &TQAppControl::FileClose, false},
        {0x02, "APPSAVE", "Save", scCtrl | 'S', 2, &TQAppControl::FileSave, true},
        {0x04, "APPSAVEAS", "Save As", scCtrl | scAlt | 'S', -1, &TQAppControl::FileSaveAs, false},
        {0x08, "APPNEW", "New", scCtrl | 'N', 5, &TQAppControl::FileNew, false},
    };
    for (const Row& row : rows) {
        if (!(word & row.bit)) continue;
        TQActionControler::THandler update;
        if (row.update)
            update = [](QAction* action) {
                // Looked up on each call instead of captured, so an update that arrives when there
                // is no controller does nothing.
                TQAppControl* a = TQAppControl::AccessInstance(0);
                if (!a) return;
                TQtActionRef ref(action);
                a->UpdateSaveAction(&ref);
            };
        // The handler keeps its own copy of the member pointer and calls it on whichever
        // controller exists when the action is triggered.
        const auto execute = row.execute;
        actions->RegisterAction(row.key, row.name, row.caption, row.image, row.caption, std::move(update),
                                [execute](QAction*) {
                                    if (TQAppControl* a = TQAppControl::AccessInstance(0)) (a->*execute)();
                                });
    }
}

// --- Standard controls --------------------------------------------------------------

void TQAppMainForm::DoBuildStdCtrls() {
    // The order of the steps matters. The cool bar must exist before the menu bar and tool bar
    // choose where to sit, and the tool and status bars before DoBuildMenus, which adds their View
    // entries only for bars it finds.
    GateStep("Preparing User Interface...");
    const uint32_t controls = StdControls();
    const uint32_t options = FormOptions();
    if ((options & foCoolBar) && !coolBar_) coolBar_ = std::make_unique<TQCoolBar>(this);
    if ((controls & 2) && !toolBar_) {
        toolBar_ = new QToolBar(this);
        toolBar_->setObjectName("ToolBar");
        toolBar_->setMovable(false);
    }
    if ((controls & 4) && !statusBar_) {
        statusBar_ = new TQStatusBar(this, (options & foThreePanelStatus) != 0);
        setStatusBar(statusBar_);
    }
    if ((controls & 1) && !mainMenu_) {
        mainMenu_ = new QMenuBar(this);
        mainMenu_->setObjectName("MainMenu");
        DoBuildMenus();
        // With a cool bar the menu bar is a widget inside a band of its own. On a new cool bar
        // that is band 0 and the tool bar, added below, is band 1; saved layouts are matched by
        // this position, so swapping the two steps would apply old settings to the wrong bars.
        if (coolBar_) {
            menuToolBar_ = coolBar_->AddToolBar();
            menuToolBar_->setObjectName("MenuToolBar");
            menuToolBar_->addWidget(mainMenu_);
        } else {
            setMenuBar(mainMenu_);
        }
    }
    if (toolBar_) {
        if (coolBar_)
            coolBar_->AddBand(toolBar_);
        else
            addToolBar(Qt::TopToolBarArea, toolBar_);
    }
    // On a desktop without a system tray both trayIcon_ and trayMenu_ stay null, which is why
    // later code tests them even when bit 8 is set.
    if ((controls & 8) && !trayIcon_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        // The menu isn't attached to the icon; TrayIconCallback pops it up itself, so it can
        // refuse while the window is on screen.
        trayMenu_ = new QMenu(this);
        QAction* open = trayMenu_->addAction(ToQ("Open " + FormClass().ProductName()));
        connect(open, &QAction::triggered, this, [this] {
            showNormal();
            raise();
            activateWindow();
        });
        trayIcon_ = new QSystemTrayIcon(windowIcon().isNull() ? QApplication::windowIcon() : windowIcon(), this);
        std::string tip = HasAppControl() ? AppControl()->AppName() : windowTitle().toStdString();
        // Cuts the tip to its first 127 bytes, counted on the std::string before it is converted
        // to Qt text.
        if (tip.size() > 127) tip.resize(127);
        trayIcon_->setToolTip(ToQ(tip));
        connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A double click is passed on as 515 and a context request as 516. TrayIconCallback
            // compares with the same two numbers, so they must be changed together.
            if (reason == QSystemTrayIcon::DoubleClick) TrayIconCallback(515);
            if (reason == QSystemTrayIcon::Context) TrayIconCallback(516);
        });
        trayIcon_->show();
    }
}

void TQAppMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising reaches AppMinimize only once the window is created and its start-up hasn't
    // failed; before that Qt's own handling is all that happens.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && created_ && !startupFailed_) AppMinimize();
}

bool TQAppMainForm::event(QEvent* event) {
    // In three-panel mode the tip goes to ShowHint, and returning true keeps QMainWindow from
    // showing it as an ordinary status message as well. An empty tip, which Qt sends to clear the
    // last one, takes the same path.
    if (event->type() == QEvent::StatusTip && statusBar_ && statusBar_->ThreePanelMode()) {
        statusBar_->ShowHint(platform::Utf8ToCp1252(static_cast<QStatusTipEvent*>(event)->tip().toStdString()));
        return true;
    }
    return QMainWindow::event(event);
}

void TQAppMainForm::TrayIconCallback(int value) {
    // The tray icon acts only for a window that is hidden or minimised; otherwise both kinds of
    // click are ignored.
    if (isVisible() && !isMinimized()) return;
    if (value == 515) {
        showNormal();
        raise();
        activateWindow();
    } else if (value == 516) {
        raise();
        if (trayMenu_) trayMenu_->popup(QCursor::pos());
    }
}

// --- Menus ---------------------------------------------------------------------------

void TQAppMainForm::DoBuildMenus() {
    // StdMenus() picks the top-level menus and StdMenuItems() the entries in them. A menu that
    // isn't picked leaves its pointer null, so overrides that add entries must test it first.
    if (!mainMenu_) return;
    GateStep("Building Menus...");
    const uint32_t menus = StdMenus();
    const uint32_t items = StdMenuItems();
    const uint32_t options = FormOptions();
    if (menus & 0x01) {
        fileMenu_ = mainMenu_->addMenu("&File");
        // The recent list is brought up to date whenever File opens. The connection is made even
        // without a Recent submenu, as UpdateRecentMenu returns at once when recentMenu_ is null.
        connect(fileMenu_, &QMenu::aboutToShow, this, [this] { UpdateRecentMenu(); });
        if (options & foRecentFiles) {
            recentMenu_ = fileMenu_->addMenu("&Recent");
            recentSeparator_ = fileMenu_->addSeparator();
        }
        if (items & 0x01) {
            exitItem_ = fileMenu_->addAction("E&xit");
            connect(exitItem_, &QAction::triggered, this, [this] { close(); });
        }
    }
    if (menus & 0x02) editMenu_ = mainMenu_->addMenu("&Edit");
    if (menus & 0x04) {
        viewMenu_ = mainMenu_->addMenu("&View");
        connect(viewMenu_, &QMenu::aboutToShow, this, [this] { UpdateViewMenu(); });
        if (toolBar_ && (items & 0x02)) {
            toolbarItem_ = viewMenu_->addAction("&Toolbar");
            toolbarItem_->setCheckable(true);
            // The handler turns the bar's own hidden state round and ignores the check mark, which
            // UpdateViewMenu sets from the bar each time the menu opens.
            connect(toolbarItem_, &QAction::triggered, this,
                    [this] { if (toolBar_) toolBar_->setVisible(toolBar_->isHidden()); });
        }
        if (statusBar_ && (items & 0x04)) {
            statusBarItem_ = viewMenu_->addAction("&Status bar");
            statusBarItem_->setCheckable(true);
            connect(statusBarItem_, &QAction::triggered, this,
                    [this] { if (statusBar_) statusBar_->setVisible(statusBar_->isHidden()); });
        }
        if ((items & 0x08) && (options & foUserToolbars)) {
            viewMenu_->addSeparator();
            customiseItem_ = viewMenu_->addAction("&Customise Toolbar...");
            connect(customiseItem_, &QAction::triggered, this, [this] { CustomiseToolbar(); });
        }
    }
    if (menus & 0x08) toolsMenu_ = mainMenu_->addMenu("&Tools");
    if (menus & 0x10) {
        helpMenu_ = mainMenu_->addMenu("&Help");
        if (HasAppControl() && AppControl()->HasAboutForm() && (items & 0x40)) {
            TQAppControl* app = AppControl();
            QAction* about = helpMenu_->addAction(ToQ("&About " + app->AppName() + " " + app->Edition()));
            connect(about, &QAction::triggered, this, [] {
                if (TQAppControl* a = TQAppControl::AccessInstance(0)) a->ShowAbout();
            });
        }
    }
}

void TQAppMainForm::DoAfterAppFormBuilt() {
    // A menu counts as empty only when it has no actions at all; hidden ones count too. A File
    // menu holding just the Recent submenu and its separator therefore stays on the menu bar.
    for (QMenu* menu : {fileMenu_, editMenu_, viewMenu_, toolsMenu_, helpMenu_})
        if (menu) menu->menuAction()->setVisible(!menu->actions().isEmpty());
    UpdateRecentMenu();
}

void TQAppMainForm::UpdateViewMenu() {
    // isHidden tells whether the bar itself was hidden. isVisible would also be false for a shown
    // bar whose window isn't on screen.
    if (toolbarItem_ && toolBar_) toolbarItem_->setChecked(!toolBar_->isHidden());
    if (statusBarItem_ && statusBar_) statusBarItem_->setChecked(!statusBar_->isHidden());
}

void TQAppMainForm::UpdateRecentMenu() {
    if (!recentMenu_ || !HasAppControl()) return;
    const std::vector<std::string>& files = AppControl()->RecentFiles;
    const bool any = !files.empty();
    // With an empty list the submenu and its separator are hidden together, and the old entries
    // stay inside unseen until a list with files replaces them.
    recentMenu_->menuAction()->setVisible(any);
    if (recentSeparator_) recentSeparator_->setVisible(any);
    if (!any) return;
    recentMenu_->clear();
    for (size_t i = 0; i < files.size(); ++i) {
        QAction* item = recentMenu_->addAction(ToQ(files[i]));
        // The entry remembers its index, not its path, and checks it against the list as it is
        // when clicked: entry 3 does nothing if only two files are left.
        connect(item, &QAction::triggered, this, [this, i] {
            if (!HasAppControl()) return;
            const std::vector<std::string>& now = AppControl()->RecentFiles;
            if (i < now.size()) OpenRecentFile(now[i]);
        });
    }
}

// --- Registry ------------------------------------------------------------------------

void TQAppMainForm::RegRestore() {
    if (!HasAppControl()) return;
    GateStep("Restoring Defaults...");
    platform::Registry key(RegistryRoot());
    // If the key can't be opened the window stays as it is; not even the default values of
    // ReadFormSettings are applied.
    if (!key.OpenKey(AppControl()->DefaultsKey(), true)) return;
    ReadFormSettings(key);
    key.CloseKey();
}

void TQAppMainForm::RegSave() {
    if (!HasAppControl()) return;
    GateStep("Saving Defaults...");
    platform::Registry key(RegistryRoot());
    if (!key.OpenKey(AppControl()->DefaultsKey(), true)) return;
    WriteFormSettings(key);
    key.CloseKey();
}

// Placement values are named after the form and the rest after the value prefix, with a space only
// after the form name: "Main" gives "Main Width" but "MainCoolbarCfg". WriteFormSettings must
// build the same names. Size is restored before position, because centring and KeepOnScreen both
// use the new size.
void TQAppMainForm::ReadFormSettings(platform::Registry& key) {
    const uint32_t options = FormOptions();
    const std::string p = FormRegistryName();
    const std::string r = RegistryValuePrefix();
    if (options & foRestoreSize) {
        // A saved size larger than every screen is cut to the largest.
        const QSize largest = LargestScreen();
        // On a largest screen 1920 wide, a saved width of 3000 becomes 1920 and a saved 0 becomes
        // 1.
        const int w = std::clamp(ReadInt(key, p + " Width", width()), 1, largest.width());
        const int h = std::clamp(ReadInt(key, p + " Height", height()), 1, largest.height());
        resize(w, h);
        // A window whose minimum and maximum sizes are equal can't be resized, so it doesn't
        // default to maximised; a saved value still wins. The result is only recorded here, and
        // the window isn't maximised yet.
        const bool sizeable = minimumSize() != maximumSize();
        RestoreMaximised = ReadBool(key, p + " Maximised", sizeable && (options & foStartMaximised));
    }
    if (options & foRestorePosition) {
        const QRect screen = PrimaryScreen();
        // Without a saved position the window is centred: 800x600 on a 1920x1080 screen gives top
        // 240 and left 560.
        const int top = ReadInt(key, p + " Top", (screen.height() - height()) / 2);
        const int left = ReadInt(key, p + " Left", (screen.width() - width()) / 2);
        // A position saved on a screen that is gone comes back on one that is there.
        move(platform::KeepOnScreen(QPoint(left, top), size()));
    }
    if (coolBar_ && !(options & foUserToolbars)) {
        std::vector<TQCoolBand> layout = coolBar_->Layout();
        TextToCoolBar(layout, ReadString(key, r + "CoolbarCfg", ""));
        coolBar_->SetLayout(layout);
    }
    // Comes after the cool bar layout, so this value has the last word on whether the tool bar
    // shows. With foKeepToolbarHidden the saved value is left unread.
    if (toolBar_ && !(options & foKeepToolbarHidden)) toolBar_->setVisible(ReadBool(key, r + "Show Toolbar", true));
    if (statusBar_ && !(options & foKeepStatusBarHidden))
        statusBar_->setVisible(ReadBool(key, r + "Show Statusbar", true));
    if ((options & foRecentFiles) && HasAppControl())
        AppControl()->RecentFiles = RecentFilesFromText(ReadString(key, r + "Recent Files", ""));
}

void TQAppMainForm::WriteFormSettings(platform::Registry& key) {
    const uint32_t options = FormOptions();
    const std::string p = FormRegistryName();
    const std::string r = RegistryValuePrefix();
    const bool maximised = isMaximized();
    // A maximised window reports its enlarged size, so nothing is written then and the last normal
    // size stays in the registry for when the window is restored.
    if ((options & foRestoreSize) && !maximised) {
        key.WriteInteger(p + " Width", width());
        key.WriteInteger(p + " Height", height());
    }
    // Written in both states, so that closing at normal size clears an earlier true.
    if (options & foRestoreSize) key.WriteBool(p + " Maximised", maximised);
    // Where the windowing system keeps positions to itself, none is written.
    if ((options & foRestorePosition) && !maximised && platform::WindowPositionsKnown()) {
        key.WriteInteger(p + " Top", y());
        key.WriteInteger(p + " Left", x());
    }
    if (coolBar_ && !(options & foUserToolbars)) key.WriteString(r + "CoolbarCfg", CoolBarToText(coolBar_->Layout()));
    if (toolBar_) key.WriteBool(r + "Show Toolbar", !toolBar_->isHidden());
    if (statusBar_) key.WriteBool(r + "Show Statusbar", !statusBar_->isHidden());
    if ((options & foRecentFiles) && HasAppControl())
        key.WriteString(r + "Recent Files", RecentFilesToText(AppControl()->RecentFiles));
}

// --- Close and release ------------------------------------------------------------------

void TQAppMainForm::DoAppClose(TQCloseAction& action) {
    if (action != TQCloseAction::Free) return;
    // Saving has to happen while the bars exist: after FreeStdControls their pointers are null and
    // WriteFormSettings would skip them. Close actions other than Free save nothing and leave the
    // tray icon showing.
    RegSave();
    if ((StdControls() & 8) && trayIcon_) trayIcon_->hide();
}

void TQAppMainForm::FreeStdControls() {
    delete trayIcon_;
    trayIcon_ = nullptr;
    delete trayMenu_;
    trayMenu_ = nullptr;
    delete toolBar_;
    toolBar_ = nullptr;
    // addWidget made the menu bar a child of menuToolBar_, so it must be deleted first. The other
    // way round, the tool bar would take the menu bar with it and mainMenu_ would be deleted
    // twice.
    delete mainMenu_;
    mainMenu_ = nullptr;
    delete menuToolBar_;
    menuToolBar_ = nullptr;
    // The bands still hold plain pointers to the bars just deleted, so the cool bar must not be
    // used between those deletes and this reset.
    coolBar_.reset();
    // These menus and their actions went with the menu bar that owned them, so the pointers are
    // only cleared. The status bar isn't freed here; setStatusBar gave it to the main window.
    fileMenu_ = recentMenu_ = editMenu_ = viewMenu_ = toolsMenu_ = helpMenu_ = nullptr;
    recentSeparator_ = exitItem_ = toolbarItem_ = statusBarItem_ = customiseItem_ = nullptr;
}
