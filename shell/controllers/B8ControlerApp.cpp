/*
 * Runs the product's start, settings, load, save and close steps on top of the general application
 * controller. The base class sets up the services needed throughout, such as file locator, units
 * and projection, and announces each stage on the message bus. The derived class adds renderers,
 * editing, overlays and shipped data, and calls the base first in most steps but last before the
 * form is built. Optional subsystems take part through function hooks that may be empty. Closing
 * disconnects controllers from messages; the destructors then free the shared instances, derived
 * class first.
 */
#include "shell/controllers/B8ControlerApp.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <memory>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/B8ControlerRoadNetwork.h"
#include "display/painters/QControlerRenderCMI.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/styles/B8ControlerScheme.h"
#include "display/view/B8ControlerCurrentViewDEM.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/B8ControlerMapHistory.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8GuiMOFuncForm.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/coords/QIGRFDeclination.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/QMapGrids.h"
#include "shell/clipboard/B8ControlerAutosave.h"
#include "shell/clipboard/B8ControlerClipboard.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/properties/B8ControlerRenderElementProperties.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/B8TypesVTV.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"

#ifndef BRAKON_DATA_DIR
#define BRAKON_DATA_DIR ""
#endif

// Looks beside the program first: a binary in /opt/x/bin/ gives /opt/x/bin/../share/brakon/. The
// folder named at build time is tried only when that one does not exist. An empty result means
// neither was found, and AppFolder then keeps the folder it had.
std::string InstalledDataFolder() {
    const std::string installed = ExtractFilePath(ModuleFilePath()) + "../share/brakon/";
    if (platform::DirectoryExists(installed)) return installed;
    const std::string source = BRAKON_DATA_DIR;
    if (!source.empty() && platform::DirectoryExists(source)) return AddPathDelimiter(source);
    return {};
}

// One shared set, created on first use and returned by reference, so that subsystems can fill in
// their steps. A step must be set before the stage that runs it, since the hooks are read at that
// moment.
TB8AppSubsystemSteps& AppSubsystemSteps() {
    static TB8AppSubsystemSteps steps;
    return steps;
}

namespace {

void RunStep(const std::function<void()>& step) {
    // Calling an empty std::function throws, so a step that nobody has set is skipped here.
    if (step) step();
}

TB8ControlerMsg* Bus() { return TB8ControlerMsg::Instance(); }

// The logged texts go to the program log (the Log page), marked by their
// log; one logged on another thread is handed over to the GUI thread.
void ToProgramLog(int log, const std::string& text) {
    // Log 0 is marked as an error and log 1 as a warning; any other number gets no mark.
    std::string line = (log == 0 ? "Error: " : log == 1 ? "Warning: " : "") + text;
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no event loop to hand the text to, so it is written
    // directly.
    if (!app || QThread::currentThread() == app->thread()) {
        AddProgramLogText(line);
        return;
    }
    // The line is moved into the lambda because the queued call runs later, after this function's
    // own variables are gone.
    QMetaObject::invokeMethod(app, [line = std::move(line)] { AddProgramLogText(line); }, Qt::QueuedConnection);
}

// What the overlays draw of the object under edit, read from the editing
// controller: its buffer while editing, its handle size, and the bounds a
// Move drag must start in, which the overlay keeps up to date.
class TB8OverlayEditAdapter : public IB8OverlayEdit {
public:
    const uint8_t* GetEditBlock() override {
        // Request 0 only looks for an existing controller, so painting an overlay does not create
        // the editing controller. The other methods here do the same.
        TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
        // Null tells the overlay that there is nothing to draw: no controller, no active edit, or
        // an edit that holds no object yet.
        if (!editing || !editing->GetActive() || editing->GetEditObjectCount() <= 0) return nullptr;
        return editing->GetBuffer();
    }
    bool GetShowHandles() override {
        TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
        return editing && editing->GetActive();
    }
    int32_t GetHandleSize() override {
        TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
        // 7 is the handle size used until there is an editing controller to ask.
        return editing ? editing->HandleSize : 7;
    }
    void SetEditBounds(const TRect& bounds) override {
        if (TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0)) editing->EditBounds = bounds;
    }
};

TB8OverlayEditAdapter& OverlayEdit() {
    // A static object keeps one address for the whole run. The overlay holds that address, and
    // CloseApp compares against it before clearing the pointer.
    static TB8OverlayEditAdapter adapter;
    return adapter;
}

// A release during teardown: the remaining ones still run.
template <class F>
void Release(const char* name, F&& release) {
    TQAppControl::Trace(std::string("release ") + name);
    // These releases run inside destructors, where an escaping exception would end the program, so
    // one that fails is dropped and the next goes on. The trace above names the step that was
    // under way.
    try {
        release();
    } catch (...) {
    }
}

} // namespace

// --- TB8ControlerAppBase ----------------------------------------------------------

TB8ControlerAppBase::~TB8ControlerAppBase() {
    // Only the registered application controller takes the shared instances down; any other object
    // of this class leaves them alone.
    if (TQAppControl::AccessInstance(0) != this) return;
    // Deleting a null pointer does nothing, so a locator that was never made needs no check.
    Release("file locator", [] { delete TQControlerIO::AccessInstance(0); });
    Release("raster image renderer", [] { TQControlerRenderCMIBase::ReleaseInstance(); });
    Release("icon renderer", [] { TB8ControlerRenderIconBase::ReleaseInstance(); });
    Release("map books", [] { RunStep(AppSubsystemSteps().ReleaseMapbooks); });
    Release("render data", [] { TB8ControlerRenderData::ReleaseInstance(); });
    Release("clipboard", [] { TB8ControlerClipboard::ReleaseInstance(); });
    Release("projection", [] {
        // Off the bus first: a controller freed without the close step is
        // still subscribed.
        if (TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0)) {
            projection->UnregisterMessages();
            delete projection;
        }
    });
    Release("location names", [] { RunStep(AppSubsystemSteps().ReleaseLocationNames); });
    Release("units", [] { delete TB8ControlerUnits::AccessInstance(0); });
    Release("road network", [] { TQControlerRoadNetwork::ReleaseInstance(); });
}

// The general manager; the derived class overrides this with TB8Manager, whose roots its own steps
// need.
TQCAbsManager* TB8ControlerAppBase::CreateDataManager() { return TB8ManagerBase::New(); }

std::unique_ptr<TQImageModule> TB8ControlerAppBase::CreateProductDataModule() {
    // BeforeAppFormBuilt later casts the product module to this type to reach the icon and marker
    // images; with another type those images are left unset.
    return std::make_unique<TB8DefDataModule>();
}

void TB8ControlerAppBase::PostLifecycle(int message, const char* name) {
    Trace(std::string("post ") + name);
    Bus()->Post(this, TB8MsgSet{message});
}

void TB8ControlerAppBase::ReadSettings(platform::Registry& key) {
    // The application's own settings are read first, then the bus passes the same open key to the
    // other controllers. WriteSettings keeps the same order.
    TQCAppControl::ReadSettings(key);
    Trace("post msgRegistryRestore");
    Bus()->PostRegistry(this, &key, TB8MsgSet{msgRegistryRestore});
}

void TB8ControlerAppBase::WriteSettings(platform::Registry& key) {
    TQCAppControl::WriteSettings(key);
    Trace("post msgRegistrySave");
    Bus()->PostRegistry(this, &key, TB8MsgSet{msgRegistrySave});
}

void TB8ControlerAppBase::InitControlers() {
    // First, so that what the file locator and the loaders log is kept.
    OnLogText = &ToProgramLog;
    TQCAppControl::InitControlers();
    Trace("app init file locator");
    // Search folders have to be loaded before anything looks up a shipped file, as LoadAppData
    // does for styles and locations.
    TQControlerIO::Instance()->LoadSearchFolders();
    Trace("app init units");
    TB8ControlerUnits::Instance()->Install();
    Trace("app init containers");
    // The function passed in makes the product's own container class; CloseApp later casts to that
    // class to close the containers.
    TQCompiledFileControler::Instance(&TB8ControlerCME::New)->Enabled = true;
    Trace("app init projection");
    // A plain controller made by an early caller gives way to the product's.
    uint8_t code = 0;
    // Only a plain controller is replaced. Its current projection is saved first and set again on
    // the new one, so a choice made early survives the swap. A product controller already in place
    // is kept, and code stays 0.
    if (TQControlerMapDataProjection* current = TQControlerMapDataProjection::AccessInstance(0))
        if (!dynamic_cast<TB8ControlerProjection*>(current)) {
            code = current->CurrentProjection;
            delete current;
        }
    TQControlerMapDataProjection* projection =
        TQControlerMapDataProjection::AccessInstance(1, &TB8ControlerProjection::New);
    // 0 means there was nothing to carry over, and the new controller keeps its own starting
    // projection.
    if (code) projection->CurrentProjection = code;
    // Paired with UnregisterMessages in CloseApp, or in the destructor when the close step did not
    // run.
    projection->RegisterMessages();
    Trace("app init road network");
    TQControlerRoadNetwork::Instance(&TB8ControlerRoadNetwork::New);
}

void TB8ControlerAppBase::PrepareForAppShow() {
    TQCAppControl::PrepareForAppShow();
    PostLifecycle(msgAppPrepareForShow, "msgAppPrepareForShow");
}

void TB8ControlerAppBase::AfterAppShown() {
    TQCAppControl::AfterAppShown();
    PostLifecycle(msgAppShown, "msgAppShown");
}

void TB8ControlerAppBase::LoadAppData(bool all) {
    TQCAppControl::LoadAppData(all);
    // Loading may be asked for more than once, but the data-loaded message goes out only after the
    // first load.
    if (DataLoadedPosted) return;
    DataLoadedPosted = true;
    PostLifecycle(msgAppDataLoaded, "msgAppDataLoaded");
}

void TB8ControlerAppBase::SaveAppData(bool ask, bool all) {
    // Asked, never made: after the close step freed the autosave controller
    // a new one would run its timer past the end of the program.
    if (TB8ControlerAutosave* autosave = TB8ControlerAutosave::AccessInstance(0)) autosave->Enabled = false;
    // Turns autosave on again when the function is left, also when the save throws. The controller
    // is looked up afresh, since it may have been freed in the meantime.
    struct Reenable {
        ~Reenable() {
            if (TB8ControlerAutosave* autosave = TB8ControlerAutosave::AccessInstance(0)) autosave->Enabled = true;
        }
    } reenable;
    TQCAppControl::SaveAppData(ask, all);
    PostLifecycle(msgAppDataSaved, "msgAppDataSaved");
}

void TB8ControlerAppBase::CloseApp() {
    // A line or shape still being drawn belongs in the files the close
    // writes: commit it first, as leaving the Draw mode would; one still
    // without a point is not kept.
    Trace("app close editing");
    // Has to come before the base's CloseApp below, which writes the files; committed later, the
    // shape would miss them.
    if (TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0)) editing->AcceptEdit(false);
    Trace("app close autosave");
    // Freed before the rest closes, so that no timed save runs in the middle of it.
    TB8ControlerAutosave::ReleaseInstance();
    Trace("app close projection");
    if (TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0))
        projection->UnregisterMessages();
    // Subscribers hear of the closing before the base class does its own part. The projection
    // controller, taken off the bus just above, does not get this message.
    PostLifecycle(msgAppClosing, "msgAppClosing");
    TQCAppControl::CloseApp();
}

void TB8ControlerAppBase::AppIdle() {
    TQCAppControl::AppIdle();
    // Posted directly and not through PostLifecycle, which would write a trace line at each idle
    // call.
    Bus()->Post(this, TB8MsgSet{msgAppIdle});
}

// --- TB8ControlerApp --------------------------------------------------------------

TB8ControlerApp::~TB8ControlerApp() {
    // This destructor runs before the base's, so editing, overlay and the others here go while
    // render data, projection and units still exist.
    if (TQAppControl::AccessInstance(0) != this) return;
    // Request 2 is the release request that the ReleaseInstance methods wrap elsewhere.
    Release("render element properties", [] { TB8ControlerRenderElementProperties::AccessInstance(2); });
    Release("editing", [] { TB8ControlerEditing::ReleaseInstance(); });
    Release("route solving", [] { RunStep(AppSubsystemSteps().ReleaseRouteSolve); });
    Release("scheme", [] { TB8ControlerScheme::ReleaseInstance(); });
    Release("search", [] { RunStep(AppSubsystemSteps().ReleaseSearch); });
    Release("map history", [] { TB8ControlerMapHistory::ReleaseInstance(); });
    Release("ruler", [] { TB8ControlerRuler::ReleaseInstance(); });
    Release("overlay", [] { TB8ControlerRenderOverlay::ReleaseInstance(); });
    Release("declination", [] { TIGRFQMagneticDeclinationCalculator::ReleaseInstance(); });
    Release("data access", [] { TB8ControlerDataAccess::ReleaseInstance(); });
}

std::string TB8ControlerApp::AppFolder() {
    const std::string folder = TB8ControlerAppBase::AppFolder();
    // A folder that differs from the program's own was chosen on purpose by the base and is kept.
    // Only when the two are equal is the installed data folder tried, with the program folder as
    // the last resort.
    if (folder != ExeFolder()) return folder;
    const std::string installed = InstalledDataFolder();
    return installed.empty() ? folder : installed;
}

void TB8ControlerApp::GetAppInfo(TQAppInfo& info) {
    info.productId = 8446;
    info.edition = "";
    info.name = "Brakon";
    info.version = "8.42";
}

TQCAbsManager* TB8ControlerApp::CreateDataManager() { return TB8Manager::New(); }

// Creates the controllers the main form relies on and connects them. The base's step comes last,
// so they are in place by the time it runs.
void TB8ControlerApp::BeforeAppFormBuilt() {
    Trace("app vector renderer");
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    Trace("app raster image renderer");
    TQControlerRenderCMIBase::Instance(&TQControlerRenderCMI::New);
    Trace("app icon pins");
    auto* images = dynamic_cast<TB8DefDataModule*>(ProductModule());
    auto* icons = dynamic_cast<TB8ControlerRenderIcon*>(TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New));
    if (images && icons) {
        // The renderer only borrows these lists, so the data module has to live as long as icons
        // are drawn.
        icons->SymbolList = &images->CXImageListIconPinsStd;
        icons->SymbolBaseList = &images->CXImageListIconPinsStdShadow;
    }
    Trace("app map books");
    RunStep(AppSubsystemSteps().CreateMapbooks);
    Trace("app editing");
    TB8ControlerEditing::Instance();
    Trace("app shape functions");
    // The shape functions' tree command goes to the registered tree
    // commands, which offer it on the user collections' menus.
    TB8ControlerMOFunctions::CommandRegistry() = [](const void* owner, const std::string& caption, int kind,
                                                    std::function<void(TQC*)> handler) {
        TB8ControlerRegisteredProcs* procs = TB8ControlerRegisteredProcs::Instance();
        // An empty handler is the request to remove the owner's command of this kind, so one
        // function serves for both adding and removing.
        if (!handler) {
            procs->UnregisterProc(owner, static_cast<uint8_t>(kind));
            return;
        }
        // The callback needs the object that RegisterProc returns, which does not exist yet when
        // the callback is built. Both share this pointer cell, which is null until the call
        // returns, hence the check inside the callback.
        auto registered = std::make_shared<TB8RegisteredProc*>(nullptr);
        *registered = procs->RegisterProc(
            owner, caption,
            [registered, handler](QAction*) {
                // An item that is not a TQC reaches the handler as null, so handlers must allow
                // for that.
                if (*registered && (*registered)->Item()) handler(dynamic_cast<TQC*>((*registered)->Item()));
            },
            static_cast<uint8_t>(kind));
    };
    // Comes after the registry function is set, since the commands are registered through it.
    TB8ControlerMOFunctions::Instance()->RegisterProcs();
    Trace("app encumbrances");
    RunStep(AppSubsystemSteps().SubscribeEncumbrance);
    Trace("app map history");
    TB8ControlerMapHistory::Instance()->Start(true);
    Trace("app overlay");
    // Installed, not only made: the main map paints its overlays (ruler,
    // edited object, markers, scale bar, zoom controls) through it.
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::Install();
    // The overlay gets plain pointers to trees the manager owns. With another manager type they
    // stay unset.
    if (auto* manager = dynamic_cast<TB8Manager*>(DataManager())) {
        overlay->SearchResults = manager->GetSearchResultsRoot();
        overlay->MapGrids = manager->GetMapGridsRoot();
        overlay->MapMarkers = manager->GetMapMarkersRoot();
    }
    if (images) overlay->MarkerImages = &images->CXImageListMapMarkers;
    overlay->Edit = &OverlayEdit();
    // The hook's result is needed, so RunStep does not fit, and the check stands here to avoid
    // calling an empty function.
    if (AppSubsystemSteps().AttachOverlayTrip) overlay->Trip = AppSubsystemSteps().AttachOverlayTrip();
    Trace("app terrain");
    // Undone by UnsubscribeMessages in CloseApp, as the history's Start is by Stop.
    TB8ControlerCurrentViewDEM::Instance()->SubscribeMessages();
    TB8ControlerAppBase::BeforeAppFormBuilt();
}

void TB8ControlerApp::LoadAppData(bool all) {
    // The user's own data must be loaded first, because the shipped entries below are merged into
    // those trees. The data-loaded message therefore goes out before the merge.
    TB8ControlerAppBase::LoadAppData(all);
    auto* manager = dynamic_cast<TB8Manager*>(DataManager());
    TQControlerIO* locator = TQControlerIO::Instance();
    if (manager) {
        // The shipped styles and locations join the user's own; the merge
        // alone is no change of the user's files.
        Trace("app import styles");
        if (TB8SchemeEntryRoot* styles = manager->GetMapStylesRoot()) {
            TB8SchemeEntryRoot::ImportFromFile(styles, locator->FindAppFile("Brakon.sev", ""));
            // Clearing the flag keeps autosave and the closing save from writing the file just
            // because of the merge. A tree without a registered file is left as it is.
            if (FileIO())
                if (TQCFileIOManItem* file = FileIO()->FindFile(styles))
                    file->SetModified(false);
        }
        Trace("app import locations");
        if (TB8GotoRoot* locations = manager->GetSavedLocationsRoot()) {
            TB8GotoRoot::ImportFromFile(locations, locator->FindAppFile("TMBrakon.gtv", ""));
            if (FileIO())
                if (TQCFileIOManItem* file = FileIO()->FindFile(locations))
                    file->SetModified(false);
        }
    }
    Trace("app reproject user data");
    // A failed reprojection is logged and the start goes on: the scheme message and the setting
    // trees below are still needed.
    try {
        TB8ControlerDataConversion::Instance()->ReprojectUserDataOnce();
    } catch (const std::exception& e) {
        LogMessage(0, 0, false, e.what());
    }
    // Sent once the shipped styles are in the tree, so that listeners see the full set.
    PostLifecycle(msgSchemeChanged, "msgSchemeChanged");
    Trace("app setting trees");
    TB8ControlerSettings::Instance()->BuildTrees();
}

void TB8ControlerApp::CloseApp() {
    // The base runs first, as it commits the open edit and closes the files; the parts set up in
    // BeforeAppFormBuilt are disconnected after that. Request 0 is used below so that closing does
    // not create a controller just to stop it.
    TB8ControlerAppBase::CloseApp();
    Trace("app close shape functions");
    if (TB8ControlerMOFunctions* functions = TB8ControlerMOFunctions::AccessInstance(0)) functions->UnregisterProcs();
    Trace("app close terrain");
    if (TB8ControlerCurrentViewDEM* dem = TB8ControlerCurrentViewDEM::AccessInstance(0)) dem->UnsubscribeMessages();
    Trace("app close overlay");
    if (TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::AccessInstance(0)) {
        overlay->UnsubscribeMessages();
        // Cleared only if it is still our adapter; a source that someone else has set is left in
        // place.
        if (overlay->Edit == &OverlayEdit()) overlay->Edit = nullptr;
    }
    Trace("app close map history");
    if (TB8ControlerMapHistory* history = TB8ControlerMapHistory::AccessInstance(0)) history->Stop();
    Trace("app close encumbrances");
    RunStep(AppSubsystemSteps().UnsubscribeEncumbrance);
    Trace("app close vector renderer");
    // The vector renderer is freed already here, while the raster and icon renderers wait for the
    // base destructor.
    TQControlerRenderVectorBase::ReleaseInstance();
    Trace("app close containers");
    // The cast gives null both when there is no container controller and when it is not the
    // product's class, so one check covers both.
    if (auto* containers = dynamic_cast<TB8ControlerCME*>(TQCompiledFileControler::AccessInstance(0)))
        containers->Close();
}
