/*
 * Ties the data link window to the map: rows of the active sheet are painted as an overlay, and a
 * click on the map is passed back to that sheet. Install adds the menu action and reads the
 * settings; the window itself is made when first asked for. Showing it hooks the paint layer and
 * the click handler, closing it takes them off, and both ask the window for its active sheet at
 * the time of the call. Handlers given to the map, the message bus and the application capture
 * this object, so they have to be removed before it goes. At program close MayClose asks about
 * unsaved changes first and AppClosing follows, with AnsweredAtClose carrying the result between
 * them.
 */
#include "extensions/datalink/B8ControlerDatalink.h"

#include <QAction>
#include <QMenu>

#include "display/render/QBitMapImageGrid.h"
#include "platform/gfx/Bitmap32.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/QMOBaseMapper.h"
#include "display/view/QMapInteraction.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkQuerySave.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QUnattendedClose.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QRegistry.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

// Owns the one controller. AccessInstance, ReleaseInstance and the destructor work on this same
// pointer.
std::unique_ptr<TB8ControlerDatalink>& B8ControlerDatalinkSingleton() {
    static std::unique_ptr<TB8ControlerDatalink> instance;
    return instance;
}

constexpr uint16_t kF8 = 119;
constexpr TColor kIconMask = 0xFF00FF; // magenta is transparent in the icon sheet

// Shows the hourglass for the length of a scope and takes it off on an early return or an
// exception too. The manager is looked up once, so push and pop go to the same one; without a
// manager nothing happens.
struct TCursorScope {
    TQCursorManager* Cursors = TQCursorManager::AccessInstance(0);
    TCursorScope() {
        if (Cursors) Cursors->PushCursor(crHourGlass);
    }
    ~TCursorScope() {
        if (Cursors) Cursors->PopCursor();
    }
};

// Empty when there is no application object. Callers take that as having no registry to use and
// leave the settings alone.
std::string DefaultsKey() {
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DefaultsKey() : std::string();
}

} // namespace

// Request 0 looks without creating, so it can give null; 1 creates on first use; 2 gives up
// ownership without deleting, after which whoever holds the pointer has to delete the object;
// other numbers throw.
TB8ControlerDatalink* TB8ControlerDatalink::AccessInstance(int request) {
    auto& instance = B8ControlerDatalinkSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerDatalink>();
        return instance.get();
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerDatalink::ReleaseInstance() { B8ControlerDatalinkSingleton().reset(); }

// Returned by reference so that it can be assigned from outside. While it is empty, GetWindow
// gives null and ShowWindow does nothing.
std::function<std::unique_ptr<TBNDataLinkGUI>()>& TB8ControlerDatalink::WindowFactory() {
    static std::function<std::unique_ptr<TBNDataLinkGUI>()> factory;
    return factory;
}

void InstallDatalinkFeature() { SetFeatureAccess(TB8Feature::Datalink, &TB8ControlerDatalink::FeatureAccess); }

// Looks with request 0, so asking for the cache does not create the controller. The pointer is
// borrowed and ends with the controller.
TBNDataLinkTableCache* ActiveDataLinkCache() {
    TB8ControlerDatalink* c = TB8ControlerDatalink::AccessInstance(0);
    return c ? &c->Cache() : nullptr;
}

void InvalidateDataLinkCache(TBNDataLinkCacheInvalidateType kind, const TRect& rect) {
    if (TBNDataLinkTableCache* cache = ActiveDataLinkCache()) cache->Invalidate(kind, rect);
}

TB8ControlerDatalink::TB8ControlerDatalink()
    : CellCache(std::make_unique<TBNDataLinkTableCache>()), IconSheet(std::make_unique<TQBitMapImageList>()) {
    IconSheet->SetCellWidth(32);
    IconSheet->SetCellHeight(32);
    IconSheet->TransparentColor = kIconMask;
    // Asked at each call and not stored, so the cache follows a change of sheet and gets null once
    // the window is gone.
    CellCache->ActiveConfig = [this]() -> TBNAbsDataLinkCfg* { return GetActiveLinkCfg(); };
    CellCache->OnChanged = [this] { OnCacheChanged(); };
}

TB8ControlerDatalink::~TB8ControlerDatalink() {
    // The map's handlers go first, since they use the window and the icon sheet destroyed later.
    UnhookMap();
    delete Action;
    Action = nullptr;
    if (Window) {
        // Cleared before the window is destroyed, so that a close raised on its way out cannot
        // call back into a half-destroyed controller.
        Window->OnShow = nullptr;
        Window->OnClose = nullptr;
    }
    Window.reset();
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) {
        bus->RemoveHandlers(this);
        bus->RemoveHandlers(&ClosingKey);
    }
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) app->RemoveCloseQueries(&ClosingKey);
    // reset() empties the pointer before it deletes, so on the way through ReleaseInstance this
    // finds null and does nothing. It matters when the object is deleted directly: without the
    // release, the singleton would delete it a second time.
    if (B8ControlerDatalinkSingleton().get() == this) B8ControlerDatalinkSingleton().release();
}

void TB8ControlerDatalink::Install() {
    InstallActions();
    LoadSettings();
}

void TB8ControlerDatalink::Remove() {
    // The window is closed while the map hooks and handlers are still in place; RemoveActions then
    // takes off what is left.
    SaveSettingsAndClose();
    RemoveActions();
}

void TB8ControlerDatalink::InstallActions() {
    // Installing twice would otherwise leave two actions and two sets of close handlers. It also
    // unhooks the map.
    RemoveActions();
    // Asked at the close step, before the window goes with the main window.
    TB8ControlerMsg::Instance()->AddNotifyHandler(&ClosingKey, {msgAppClosing}, [this](void*) {
        platform::RunReportingErrors([this] { AppClosing(); });
    });
    // This query can call the close off by returning false; the msgAppClosing handler above comes
    // too late for that. Both are set before the action table is looked for, so they work without
    // one.
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) app->AddCloseQuery(&ClosingKey, [this] { return MayClose(); });
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    if (!actions) return;
    // The handlers below run from Qt's events: an error is reported there.
    Action = actions->AddAction("Data Link...", -1, nullptr, kF8,
                                [this](QAction*) { platform::RunReportingErrors([this] { ShowWindow(); }); });
    if (!Action) return;
    if (TB8MainFormBase* main = TB8MainFormBase::MainForm(); main && main->ToolsMenu())
        main->ToolsMenu()->addAction(Action);
}

void TB8ControlerDatalink::RemoveActions() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(&ClosingKey);
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) app->RemoveCloseQueries(&ClosingKey);
    UnhookMap();
    delete Action; // takes it out of the menu and the action list
    Action = nullptr;
}

void TB8ControlerDatalink::LoadSettings() {
    if (const std::string key = DefaultsKey(); !key.empty()) {
        ContinuousAutoComplete = ReadRegBool(HKEY_CURRENT_USER, key, "Data Link Continuous AutoComplete", true);
        LastProjectFile = ReadRegString(HKEY_CURRENT_USER, key, "Data Link Project", "");
    }
    TQControlerIO* io = TQControlerIO::AccessInstance(0);
    // Without an IO controller the name itself serves as the path. If the file is missing,
    // IconsFile is changed to the default as well, so the name kept matches the sheet asked for.
    std::string path = io ? io->FindIconFile(IconsFile) : IconsFile;
    if (!platform::FileExists(path)) {
        IconsFile = kDefaultIconsFile;
        path = io ? io->FindIconFile(IconsFile) : IconsFile;
    }
    LoadIcons(path);
}

bool TB8ControlerDatalink::LoadIcons(const std::string& path) {
    if (!platform::FileExists(path)) return false;
    // Filled on the side and moved in after a successful load, so a missing or unreadable file
    // leaves the present icons in use.
    auto sheet = std::make_unique<TQBitMapImageList>();
    sheet->SetCellWidth(32);
    sheet->SetCellHeight(32);
    ++IconLoads;
    if (!sheet->LoadFromFile(path, kIconMask, false, true)) return false;
    sheet->TransparentColor = kIconMask;
    IconSheet = std::move(sheet);
    return true;
}

bool TB8ControlerDatalink::SetIconsFile(const std::string& fileName) {
    // False here means nothing changed, the same answer as for a failed load. The comparison
    // ignores ASCII case, so "ICONS.BMP" after "icons.bmp" is not loaded again.
    if (SameTextAscii(fileName, IconsFile)) return false;
    TQControlerIO* io = TQControlerIO::AccessInstance(0);
    const std::string path = io ? io->FindIconFile(fileName) : fileName;
    if (!LoadIcons(path)) return false;
    IconsFile = fileName;
    RequestMapRepaint();
    return true;
}

bool TB8ControlerDatalink::MayClose() {
    // Reset first, so an answer given at an earlier close that was then called off does not count
    // for this one.
    AnsweredAtClose = false;
    if (!Window || !Window->IsModified() || IsUnattendedClose()) return true;
    if (Window->QuerySave(Window->GetProjectFile() == "New Workbook", true, false, true) == TQMsgResult::Cancel)
        return false;
    // Set for No as well as for Yes. After a No the window is still modified, and without this
    // flag AppClosing would ask again.
    AnsweredAtClose = true;
    return true;
}

void TB8ControlerDatalink::AppClosing() {
    // Read and cleared together, so the answer serves a single close.
    const bool answered = AnsweredAtClose;
    AnsweredAtClose = false;
    // An unnamed workbook without changes holds nothing to keep; one whose
    // save question was answered as the close was asked is not asked again.
    if (!Window || !Window->IsModified() || answered) return;
    // Nobody to answer (SIGTERM, logout): the changes go to a recovery copy,
    // which the next start opens as the project.
    if (IsUnattendedClose()) {
        SaveRecoveryCopy();
        return;
    }
    // Closed without the question before (the program's own close of its
    // controllers): the close cannot be called off from here, Yes or No only.
    Window->QuerySave(Window->GetProjectFile() == "New Workbook", true, false, false);
}

// Keeps the recovery copy beside the project and under another name, so the project file is not
// overwritten: "/maps/Roads.dlw" gives "/maps/Roads (recovered).dlw". A workbook without a name
// goes to the user folder.
std::string DataLinkRecoveryName(const std::string& project, const std::string& userFolder) {
    if (project.empty() || project == "New Workbook")
        return AddPathDelimiter(userFolder) + "Data Link (recovered).dlw";
    return ChangeFileExt(project, "") + " (recovered).dlw";
}

bool TB8ControlerDatalink::SaveRecoveryCopy() {
    // Null both when there is no window and when the window cannot save projects; false then tells
    // that no copy was made.
    auto* host = dynamic_cast<TBNDataLinkProjectHost*>(Window.get());
    if (!host) return false;
    TQControlerIO* io = TQControlerIO::AccessInstance(0);
    const std::string name = DataLinkRecoveryName(Window->GetProjectFile(), io ? io->GetUserDataFolder() : "");
    return host->SaveProject(name);
}

void TB8ControlerDatalink::SaveSettingsAndClose() {
    if (Window) {
        // OnClose is still set here, so closing can unhook the map. The project name is read
        // before the window is destroyed below, and GetWindow gives it to the next window. If no
        // window was made, the registry keeps its earlier values.
        Window->Close();
        Window->SaveSettings();
        LastProjectFile = Window->GetProjectFile();
        if (const std::string key = DefaultsKey(); !key.empty()) {
            WriteRegString(HKEY_CURRENT_USER, key, "Data Link Project", LastProjectFile);
            WriteRegBool(HKEY_CURRENT_USER, key, "Data Link Continuous AutoComplete", ContinuousAutoComplete);
        }
    }
    if (Window) {
        Window->OnShow = nullptr;
        Window->OnClose = nullptr;
    }
    Window.reset();
}

TBNDataLinkGUI* TB8ControlerDatalink::GetWindow() {
    // Made on first use and kept after closing, so showing it again finds the same workbook. The
    // callbacks are in place before settings and project are loaded, and the refresh comes last,
    // when both are there.
    if (!Window && WindowFactory()) {
        TCursorScope busy;
        Window = WindowFactory()();
        if (!Window) return nullptr;
        Window->OnShow = [this] { HandleWindowShow(); };
        Window->OnClose = [this] { HandleWindowClose(); };
        Window->LoadSettings();
        Window->SetProjectFile(LastProjectFile);
        Window->Refresh();
    }
    return Window.get();
}

void TB8ControlerDatalink::ShowWindow() {
    if (TBNDataLinkGUI* w = GetWindow()) w->Show();
}

// Null without a window, and possibly with one, so callers check the result before using it.
TBNDataLinkSheetCfg* TB8ControlerDatalink::GetActiveLinkCfg() const {
    return Window ? Window->GetActiveLinkCfg() : nullptr;
}

TQBitMapImageList* TB8ControlerDatalink::GetOverlayImages() const {
    return Window ? Window->GetOverlayImages() : nullptr;
}

void TB8ControlerDatalink::RequestMapRepaint() { TB8ControlerMsg::Instance()->Post(this, {msgMapDataChanged}); }

bool TB8ControlerDatalink::ShowRowOnMap(int32_t row) {
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    if (!cfg || !cfg->RowHasLocation(row)) return false;
    const TRect b = cfg->GetRowBounds(row);
    // Added in 64 bits because the sum can pass the 32-bit limit: 1500000000 + 1600000000 is
    // 3100000000, over 2147483647, while its half, 1550000000, fits again.
    const TPoint centre{static_cast<int32_t>((int64_t(b.Left) + b.Right) / 2),
                        static_cast<int32_t>((int64_t(b.Top) + b.Bottom) / 2)};
    TB8ControlerMsg::Instance()->PostPoint(this, centre, 0, {msgMapCenterOn});
    return true;
}

void TB8ControlerDatalink::HandleWindowShow() {
    // A window shown again without a close between would otherwise paint its rows twice and handle
    // a click twice. The repaint below is still asked for.
    if (!Hooked) {
        if (TB8ControlerMainMapInteractor* interactor = TB8ControlerMainMapInteractor::AccessInstance(0))
            interactor->RegisterSelectAction(this, "Datalink", [this](TQMapEvent& event, TQMapEventHistory&) {
                platform::RunReportingErrors([&] { HandleMapClick(event); });
            });
        TB8ControlerRenderOverlay::Instance()->AddPaintLayer(
            this, [this](TQMOPaintStruc& ps) { platform::RunReportingErrors([&] { PaintOverlay(ps); }); });
        Hooked = true;
    }
    RequestMapRepaint();
}

void TB8ControlerDatalink::UnhookMap() {
    if (!Hooked) return;
    Hooked = false;
    // Both controllers are looked up with request 0, so unhooking during shutdown does not bring
    // one back to life.
    if (TB8ControlerMainMapInteractor* interactor = TB8ControlerMainMapInteractor::AccessInstance(0);
        interactor && interactor->HasManager())
        interactor->UnregisterSelectActions(this);
    if (TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::AccessInstance(0))
        overlay->RemovePaintLayers(this);
}

void TB8ControlerDatalink::HandleWindowClose() {
    // Unhooked before the repaint is asked for, so that the map is drawn without the rows.
    UnhookMap();
    RequestMapRepaint();
}

bool TB8ControlerDatalink::PaintOverlay(TQMOPaintStruc& ps) {
    if (!Window) return false;
    TBNDataLinkSheetCfg* cfg = Window->GetActiveLinkCfg();
    if (!cfg) return true;
    // Puts the caller's icon list back on leaving, also when PaintRows throws; the paint structure
    // is the caller's, and whatever uses it next must not find this sheet in it.
    struct Restore {
        TQMOPaintStruc& Ps;
        void* Saved;
        ~Restore() { Ps.IconImages = Saved; }
    } restore{ps, ps.IconImages};
    ps.IconImages = IconSheet.get();
    cfg->PaintRows(this, ps);
    return true;
}

bool TB8ControlerDatalink::HandleMapClick(const TQMapEvent& event) {
    auto* map = dynamic_cast<TQMOBaseMapper*>(event.Sender);
    if (!map || !GetActiveLinkCfg()) return false;
    TPoint world;
    // The event holds pixels of the map that sent it, so the same map converts them to world
    // coordinates.
    map->PixelToWorldPoint(TPoint{event.X, event.Y}, world);
    return HandleMapClickAt(world);
}

bool TB8ControlerDatalink::HandleMapClickAt(TPoint world) {
    TBNDataLinkSheetCfg* cfg = GetActiveLinkCfg();
    if (!cfg) return false;
    int code = 0;
    const bool wrote = cfg->MapClick(0, world.X, world.Y, code);
    // Moves on to the next row after a written click, so places can be clicked one after another:
    // from row 4 to row 5. The row stays at 4 if nothing was written, the setting is off, or
    // MapClick gave code 1.
    if (wrote && ContinuousAutoComplete && code != 1) cfg->SelectRow(cfg->GetCurrentRow() + 1);
    return wrote;
}

// Cached data shows in two places, the map overlay and the window, so both are renewed; the window
// may not have been made yet.
void TB8ControlerDatalink::OnCacheChanged() {
    RequestMapRepaint();
    if (Window) Window->Refresh();
}
