#pragma once
// The program's main window: it names the product's controller and classes,
// restores the last map view, builds the product's menus, follows the
// caption and status messages of the bus, installs and removes the feature
// controllers and composes the window caption.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

class QLabel;
class QMenu;
class QDialog;
class TQActionList;
class TB8ControlerAction;
namespace platform {
class TMenuItem;
class TTimer;
class Registry;
} // namespace platform

// Steps of the controllers of the libraries above the shell that the window
// calls (updates, the online map, the tide viewer, scripting, the address
// search). Each library sets its own before the window is created (from the
// program's start-up, beside SetFeatureAccess) and leaves them set; an empty
// step does nothing (an empty question answers false). All run on the GUI
// thread at the moment named below.
struct TB8MainFormSubsystemSteps {
    // In the window's DoInitApp, after the sidebar's page classes: the update state kept in the registry key and the ini file (Existed:
    // whether the file was there before), then packages downloaded by an
    // earlier run are installed (extensions: updates).
    std::function<void(const std::string& updatesKey, const std::string& iniFile, bool existed)> OpenUpdateState;
    std::function<void()> InstallDownloadedPackages;
    // After the window is built, first of its steps: the update handlers
    // register; last of the after-shown steps: the update check runs (it
    // must not block: download in the background); when the window closes:
    // the downloader stops.
    std::function<void()> RegisterUpdateHandlers;
    std::function<void()> CheckForUpdates;
    std::function<void()> StopDownloader;
    // After the GUI controller is attached (its centre panels exist, see
    // TB8ControlerGUI::Services for the panels): the online map's handlers
    // register and the tide viewer starts; both undone when the window closes.
    std::function<void()> RegisterBrowserMapHandlers;
    std::function<void()> UnregisterBrowserMapHandlers;
    std::function<void()> StartTideView;
    std::function<void()> StopTideView;
    // Asked each time the caption is composed: whether the script server runs.
    std::function<bool()> IsScriptServerActive;
    // On msgShowAddressSearch, with the main map's view (places: the address
    // search window); on msgShowUpdateDialog (extensions: the update window).
    std::function<void(const TRect& view)> ShowAddressSearch;
    std::function<void()> ShowUpdateDialog;
    // Right after the window's own command hooks, in key order: each library
    // installs the effects of the commands it carries out in the action
    // table (keyed by library, so installing twice replaces, never doubles).
    std::map<std::string, std::function<void(TB8ControlerAction&)>> InstallActionEffects;
};
TB8MainFormSubsystemSteps& MainFormSubsystemSteps();

// The caption's parts, as the caption composition reads them.
struct TB8CaptionParts {
    std::string AppTitle;     // "Brakon 8.42"
    std::string SchemeName;
    bool ScriptServerActive = false;
    std::string ShortStatus;
    std::string StatusText;
    std::string ProjectionName; // short name of the render projection
};
std::string ComposeMainCaption(const TB8CaptionParts& parts);

// "top,left,bottom,right" of a world rectangle, and back; the reading is
// false for anything but four integers making a non-empty rectangle (top
// above bottom, left before right, y up).
std::string ViewRectToText(const TRect& rect);
bool ViewRectFromText(const std::string& text, TRect& rect);

// The starting view: the saved one in its own projection, converted when
// the program now renders in another; the default view of the current
// projection when the setting is off, nothing valid was saved, or the
// conversion fails.
TRect StartingView(bool restoreLastView, bool lastViewValid, const TRect& lastView, int lastViewProjection,
                   int currentProjection);

class TB8MainFormClass : public TB8MainFormBaseClass {
public:
    std::string ProductName() const override { return "Brakon"; }
    std::string PathValueSuffix() const override { return " B8"; }
    // The product's check: the App Paths entry names an existing folder.
    void CheckInstallation(std::string& folder, std::string& error) const override;
};

class TB8MainForm : public TB8MainFormBase {
public:
    explicit TB8MainForm(QWidget* parent = nullptr);
    ~TB8MainForm() override;

    const TQAppMainFormClass& FormClass() const override;

    std::string GetCaption() override;
    uint32_t StdControls() override { return 1; }
    uint32_t StdMenus() override { return 0x1F; }
    uint32_t StdMenuItems() override { return 0x41; }
    uint32_t FormOptions() override { return 0x2BEC; }
    TQAppControl::CreateFn AppControlClass() override;
    TQControlerIO::TCreate ControlerIOClass() override;
    TB8ControlerMainMapInteractor::TManagerClass MapInteractionManagerClass() override;
    TQActionList* ActionList() override { return MainActionList.get(); }
    bool ShowDataItem(void* item) override;
    bool CursorOverMap() override;

    void DoOnCreate() override;
    void DoInitApp() override;
    void DoAfterAppFormBuilt() override;
    void DoBeforeAfterShown() override;
    void ReadFormSettings(platform::Registry& key) override;
    void WriteFormSettings(platform::Registry& key) override;
    void DoAfterShown() override;
    void DoAppClose(TQCloseAction& action) override;
    void DoBeforeDestroy() override;

    // Rebuilds the caption and shows it.
    void UpdateCaption();
    // The second start's arguments: handed to the document hook (which
    // ignores them); the window comes to the front.
    void HandOver(const std::string& text);
    // "About Brakon...": the picture window, when the picture is there.
    void ShowAbout();
    // The document hook: arguments of the command line and of a second
    // start. Nothing is opened from them.
    virtual void OpenDocumentArgument(const std::string& argument) {}

    // --- State ---
    std::unique_ptr<TQActionList> MainActionList;
    QAction* Action1 = nullptr; // F10, does nothing
    std::string StatusText;
    std::string ShortStatus;
    QDialog* AboutForm = nullptr;
    QLabel* AboutImage = nullptr;
    std::unique_ptr<platform::TTimer> CaptionTimer;
    std::unique_ptr<platform::TTimer> StatusRefreshTimer;
    std::unique_ptr<platform::TTimer> StatusClearTimer;
    TRect LastView{0, 0, 0, 0};
    bool LastViewValid = false;
    uint8_t LastViewProjection = 2;
    std::string SchemeName;
    QMenu* ActionsMenu = nullptr;
    QMenu* DrawMenu = nullptr;

protected:
    void FormKeyPress(QKeyEvent* event) override;

private:
    void SubscribeMessages();
    void BuildProductMenus();
    void FillActionsMenu();
    void AddActionItem(QMenu* menu, const std::string& caption);
    std::unique_ptr<platform::TMenuItem> actionsRoot_;
};
