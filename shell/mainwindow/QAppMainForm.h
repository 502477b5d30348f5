#pragma once
// The main-window base: it carries out every start-up and shutdown step of
// the program in a fixed order and asks the windows derived from it through
// virtual hooks for whatever differs per product.
//
// C++ calls no derived override from a base constructor, so a window is made
// in two phases: construct it, then call Create, which runs the creation
// steps (the start-up check first). The answers needed before a window
// exists (the start-up check, the product name) are class answers: a
// window class names its TQAppMainFormClass. Tear-down is two-phased too:
// Destroy runs the before-destruction hooks and frees the application
// controller; the C++ destructor runs it when nobody did.
//
// The after-shown step and the deferred release run as queued calls on the
// window; the idle step runs once per idle period of the event loop. The
// registry changes of the show and after-shown steps are written to the
// file in one rewrite at the first idle period (without the idle step, at
// the end of the after-shown step).
#include <QMainWindow>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "foundation/app/QAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/files/QControlerIO.h"

class TQActionList;
class TQCoolBar;
class TQProcessGate;
class TQStatusBar;
namespace platform {
class RegBatch;
}
class QAction;
class QCloseEvent;
class QEvent;
class QMenu;
class QMenuBar;
class QShowEvent;
class QSystemTrayIcon;
class QToolBar;

// The class answers of a main window.
class TQAppMainFormClass {
public:
    virtual ~TQAppMainFormClass() = default;
    virtual std::string ProductName() const { return "Product"; }
    virtual std::string PathValueSuffix() const { return ""; }
    virtual bool SkipInstallCheck() const { return false; }
    // Clears the error text; unless skipped, finds the installation folder
    // when none is given and sets the error text when there is none.
    virtual void CheckInstallation(std::string& folder, std::string& error) const;
    virtual void StartupCheck(std::string& folder, std::string& error) const { CheckInstallation(folder, error); }
    // The address users are sent to for the installation program.
    static std::string ProjectAddress();
};

// The close action a close handler may change.
enum class TQCloseAction { None, Hide, Free, Minimize };

// FormOptions bits.
enum : uint32_t {
    foCoolBar = 0x0001,
    foUserToolbars = 0x0002,
    foRestoreSize = 0x0004,
    foRestorePosition = 0x0008,
    foMinimizeToTray = 0x0010,
    foHookPaintPanels = 0x0020,
    foRestoreSplit = 0x0040,
    foRestorePanelColors = 0x0080,
    foRenumberActionImages = 0x0100,
    foIdleHandler = 0x0200,
    foRecentFiles = 0x0400,
    foStartMaximised = 0x0800,
    foThreePanelStatus = 0x2000,
    foKeepToolbarHidden = 0x4000,
    foKeepStatusBarHidden = 0x8000,
};

class TQAppMainForm : public QMainWindow {
public:
    explicit TQAppMainForm(QWidget* parent = nullptr);
    ~TQAppMainForm() override;

    // The creation steps; call once, right after construction.
    void Create();
    // The before-destruction and destruction steps; call once before the
    // window is deleted (the destructor calls it when nobody did).
    void Destroy();

    // --- Class answers ---
    virtual const TQAppMainFormClass& FormClass() const;

    // --- Hooks, in the order of the original slot table ---
    virtual void AppMinimize();
    virtual std::string GetCaption();
    virtual std::string GetAppTitle();
    virtual uint32_t StdControls() { return 7; }
    virtual uint32_t StdMenus() { return 0x17; }
    virtual uint32_t StdMenuItems() { return 0x47; }
    virtual uint32_t FormOptions() { return 0x2A0C; }
    virtual TQCursorManager::CreateFn CursorManagerClass() { return nullptr; }
    virtual TQAppControl::CreateFn AppControlClass() { return nullptr; }
    virtual TQControlerIO::TCreate ControlerIOClass() { return nullptr; }
    // The View menu's opening: check marks of the bar items.
    virtual void UpdateViewMenu();
    virtual std::string FormRegistryName() { return "Main"; }
    virtual std::string RegistryValuePrefix() { return ""; }
    virtual HKEY RegistryRoot() { return HKEY_CURRENT_USER; }
    // Placement, bars and recent files from and to the open Defaults key.
    virtual void ReadFormSettings(platform::Registry& key);
    virtual void WriteFormSettings(platform::Registry& key);
    // Open the controller's Defaults key and run Read/WriteFormSettings.
    virtual void RegRestore();
    virtual void RegSave();
    virtual void DoOnCreate() {}
    virtual void DoInitApp();
    // The standard file actions the controller's FileActions word asks for.
    virtual void DoAddAppActions();
    // The standard menus (only with a main menu).
    virtual void DoBuildMenus();
    // Cool bar, tool bar, status bar, main menu (with its menus) and tray.
    virtual void DoBuildStdCtrls();
    // Hides every standard top-level menu that has no items.
    virtual void DoAfterAppFormBuilt();
    virtual void DoAfterShown();
    virtual void DoBeforeAfterShown() {}
    virtual void DoAppClose(TQCloseAction& action);
    virtual void DoBeforeDestroy() {}
    virtual void StartSplashTimer() {}
    virtual void AppIdle(bool& done);
    virtual void OpenRecentFile(const std::string& fileName) {}
    virtual bool ShowDataItem(void* item) { return false; }
    virtual void ConfigChanged() {}
    virtual double SplashSeconds() { return 3.0; }
    virtual void CustomiseToolbar() {}
    virtual void GateStatus(const std::string& caption, int position, const std::string& subText);
    virtual void GateProgress(int position);
    virtual void GatePosition(int position);
    // The window's action list; none in the base.
    virtual TQActionList* ActionList() { return nullptr; }

    // The tray icon's callback: 515 a left double click, 516 a right press.
    void TrayIconCallback(int value);
    // Rebuilds the Recent sub-menu from the controller's list (the File
    // menu's opening); Recent and its separator show only with entries.
    void UpdateRecentMenu();

    // --- The standard controls (none until DoBuildStdCtrls made them) ---
    TQCoolBar* CoolBar() const { return coolBar_.get(); }
    QToolBar* ToolBar() const { return toolBar_; }
    QToolBar* MenuToolBar() const { return menuToolBar_; }
    QMenuBar* MainMenu() const { return mainMenu_; }
    QMenu* FileMenu() const { return fileMenu_; }
    QMenu* RecentMenu() const { return recentMenu_; }
    QAction* RecentSeparator() const { return recentSeparator_; }
    QAction* ExitItem() const { return exitItem_; }
    QMenu* EditMenu() const { return editMenu_; }
    QMenu* ViewMenu() const { return viewMenu_; }
    QAction* ToolbarItem() const { return toolbarItem_; }
    QAction* StatusBarItem() const { return statusBarItem_; }
    QAction* CustomiseToolbarItem() const { return customiseItem_; }
    QMenu* ToolsMenu() const { return toolsMenu_; }
    QMenu* HelpMenu() const { return helpMenu_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    QSystemTrayIcon* TrayIcon() const { return trayIcon_; }

    // The application controller, made on first use from AppControlClass.
    TQAppControl* AppControl();
    bool HasAppControl() const { return TQAppControl::AccessInstance(0) != nullptr; }

    bool StartupFailed() const { return startupFailed_; }
    bool Shown() const { return shown_; }
    bool RestoreMaximised = false;
    TQStatusBar* StatusBar() const { return statusBar_; }

    // The trace of the steps (a logging category, off by default); tests
    // install a sink that records the texts.
    static void SetTraceSink(std::function<void(const std::string&)> sink);
    static void Trace(const std::string& text);

    // Queues the deferred release of the controller's objects.
    void PostFreeDeferred();

    // An exception of a step run from the event loop: shown in an error box
    // (never let through the window system's event handling).
    virtual void HandleException(const std::exception& e);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The window's own close handling; it may change the action.
    virtual void OnClose(TQCloseAction& action) {}
    // The window's own show handling.
    virtual void OnShow() {}
    // Minimising runs AppMinimize.
    void changeEvent(QEvent* event) override;
    // The long hint of the item under the pointer goes to the three-panel
    // status bar's hint panel.
    bool event(QEvent* event) override;

private:
    void ShowSequence();
    void AfterFormShown();
    void IdleTick();
    void FreeStdControls();

    bool startupFailed_ = false;
    bool shown_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    bool idleInstalled_ = false;
    // The settings the start-up writes go to the registry file together when
    // the program first goes idle (after the first frame), not one rewrite each.
    std::unique_ptr<platform::RegBatch> startupWrites_;
    void EndStartupWrites();
    TQStatusBar* statusBar_ = nullptr;
    std::unique_ptr<TQCoolBar> coolBar_;
    QToolBar* toolBar_ = nullptr;
    QToolBar* menuToolBar_ = nullptr;
    QMenuBar* mainMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    QAction* exitItem_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* toolbarItem_ = nullptr;
    QAction* statusBarItem_ = nullptr;
    QAction* customiseItem_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
};
