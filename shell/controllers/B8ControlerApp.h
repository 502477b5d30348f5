#pragma once
// The product's application controllers. TB8ControlerAppBase brings up the
// controllers every Brakon window needs (file locator, units, containers,
// projection, roads), posts the lifecycle messages on the bus and keeps
// autosave out of a running save; TB8ControlerApp adds the renderers, the
// map history, editing, overlays and terrain, merges the shipped styles and
// saved locations after the user's data, and builds the setting trees.
//
// Each step and each release is written to the controller trace
// (TQAppControl::Trace), so a test can follow start and close in order.
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/QCAppControl.h"
#include "platform/core/Types.h"

class IB8OverlayTrip;

// Steps of the controllers that live in the libraries above this one
// (places: map books, encumbrances, routes, search, place names). Each
// library sets its own before the main window is created (from its install
// call in the program's start-up) and leaves them set; an empty step does
// nothing. Each step runs once per
// program run, on the GUI thread, at the moment named below; a release
// step frees its controller and must do nothing when none was made.
struct TB8AppSubsystemSteps {
    // Before the window is built, after the icon pins and before editing:
    // make the map-books controller (places).
    std::function<void()> CreateMapbooks;
    // Before the window is built, after the shape functions' procedures:
    // the encumbrance controller subscribes to the bus (places).
    std::function<void()> SubscribeEncumbrance;
    // In the close step, after the map history stops: it leaves the bus.
    std::function<void()> UnsubscribeEncumbrance;
    // In the overlay step: the trip planner's side of the route overlay
    // (places); the planner clears the overlay's pointer when it goes.
    std::function<IB8OverlayTrip*()> AttachOverlayTrip;
    // The planned trip's points, road by road in tree order (places); false
    // and no points when nothing is planned. Google Earth sends them.
    std::function<bool(std::vector<TPoint>& points)> GetTripPoints;
    // Release lists of the controller's destruction (after the close step,
    // the window's controls are gone): route solving and search (places),
    // both after editing; the location names (places) after the projection
    // controller; the map books (places) after the icon renderer, before
    // the render data.
    std::function<void()> ReleaseRouteSolve;
    std::function<void()> ReleaseSearch;
    std::function<void()> ReleaseLocationNames;
    std::function<void()> ReleaseMapbooks;
};
TB8AppSubsystemSteps& AppSubsystemSteps();

// Where the program's data is installed: "share/brakon" beside the
// program's folder, else the source tree's data folder of a build tree;
// empty when neither exists. No installer writes the App Paths entry here:
// this folder stands in for it.
std::string InstalledDataFolder();

// The two words that mark the product's configuration container.
constexpr int32_t cB8ConfigContainerId = 0x38424B4E; // "NKB8"
constexpr int32_t cB8ConfigContainerCode = 8446;

class TB8ControlerAppBase : public TQCAppControl {
public:
    static TQAppControl* New() { return new TB8ControlerAppBase(); }
    ~TB8ControlerAppBase() override;

    uint32_t Options() override { return 0x62F3; }
    TQCAbsManager* CreateDataManager() override;
    std::unique_ptr<TQImageModule> CreateProductDataModule() override;

    void ReadSettings(platform::Registry& key) override;
    void WriteSettings(platform::Registry& key) override;
    void InitControlers() override;
    void PrepareForAppShow() override;
    void AfterAppShown() override;
    void LoadAppData(bool all) override;
    // Autosave waits while the files are written, and runs again afterwards
    // also when the save raised.
    void SaveAppData(bool ask, bool all) override;
    void CloseApp() override;
    void AppIdle() override;

    bool DataLoadedPosted = false;

protected:
    // Posts a lifecycle message and writes it to the trace.
    void PostLifecycle(int message, const char* name);
};

class TB8ControlerApp : public TB8ControlerAppBase {
public:
    static TQAppControl* New() { return new TB8ControlerApp(); }
    ~TB8ControlerApp() override;

    std::string PathValueSuffix() override { return " B8"; }
    // The named folder when the registry names one; else the installed
    // data folder (the program's own folder holds no data).
    std::string AppFolder() override;
    void GetAppInfo(TQAppInfo& info) override;
    TQCAbsManager* CreateDataManager() override;
    int32_t ConfigContainerId() override { return cB8ConfigContainerId; }
    int32_t ConfigContainerCode() override { return cB8ConfigContainerCode; }

    void BeforeAppFormBuilt() override;
    void LoadAppData(bool all) override;
    void CloseApp() override;
};
