// The commands of the user's folders and of the other trees' nodes: folder
// export and import with the grid question, layer fields, the node property
// dialogs, map styles, linked files, map layers and data servers, and the
// copies of routes and search results into the user's data.
#include "shell/actions/B8ControlerAction.h"

#include <exception>

#include "platform/gfx/Bitmap32.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/layers/B8RenderElementRaster.h"
#include "display/styles/B8ControlerScheme.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/actions/B8GuiNodeForms.h"
#include "shell/dialogs/B8GuiQMOFieldsEditForm.h"
#include "shell/properties/B8ControlerRenderElementProperties.h"

namespace {

// Route copies and search-result copies both pass this name, so the two commands ask for the same
// destination folder. The route command's message spells the name out as well and has to be
// changed along with it.
constexpr const char* kCopiedDataFolder = "Copied Data";

// Whether any map-object collection at or below the item holds map data.
bool HoldsMapData(TQCItem* item)
{
    // The size counts as well as the return value: a collection that answers with size 0 is
    // treated as empty. That does not end the search, because the item may also be a container
    // with data in its children.
    if (auto* collection = dynamic_cast<TQCBaseMO*>(item)) {
        int32_t size = 0;
        if (collection->GetMapData(size) && size > 0)
            return true;
    }
    if (auto* container = dynamic_cast<TQC*>(item))
        for (int i = 0; i < container->GetChildCount(); ++i)
            if (HoldsMapData(container->GetChild(i)))
                return true;
    return false;
}

// Converts the tree's map data between grids; false when it held data that
// could not be converted (the tree is then as it was).
bool ConvertGrid(TQCItem* item, int from, int to)
{
    // The data test comes first because ConvertTree has to report more than 0 to count as success.
    // An empty folder has nothing to convert, so it passes without the call and can still be
    // exported or imported.
    return !HoldsMapData(item) || TB8ControlerDataConversion::Instance()->ConvertTree(item, from, to) > 0;
}

// Compares the class object itself, so an item of a derived class is refused; a null item gives
// false. Export and import rely on this to accept exactly the folder kind that belongs to the
// command.
bool IsExactly(const TQCItem* item, const TQCItemClass& cls) { return item && &item->ClassType() == &cls; }

// The item's tree root class, walking up from the item.
bool BelowRootOfClass(TQCItem* item, const TQCItemClass* rootClass)
{
    // The walk starts at the item, so a root counts as lying below itself. A null item or a null
    // root class gives false, which lets callers pass a selection or a service's answer unchecked.
    for (TQCItem* i = item; i && rootClass; i = i->GetParent())
        if (i->ClassType().InheritsFrom(rootClass))
            return true;
    return false;
}

// A map-style folder that takes new styles: the selected folder, or the
// parent of a selected style, when it is the user's; else the user's own.
TQC* StyleTarget(TQCItem* selection)
{
    auto* folder = dynamic_cast<TB8SchemeEntryFolder*>(selection);
    if (!folder && dynamic_cast<TB8SchemeEntry*>(selection))
        folder = dynamic_cast<TB8SchemeEntryFolder*>(selection->GetParent());
    // A folder that is not the user's is passed over rather than refused: a style made while such
    // a folder is selected goes into the user's own folder.
    if (folder && folder->IsUserFolder())
        return folder;
    // Null comes back when the styles root is missing or of another class, so callers must test
    // the result.
    auto* root = dynamic_cast<TB8SchemeEntryRoot*>(TB8ControlerDataAccess::Instance()->MapStylesRoot);
    return root ? root->EnsureUserFolder() : nullptr;
}

} // namespace

// One form serves both export and import and is made at first use. The caller therefore sets the
// label before each run.
TB8GuiMGTMProjectionForm& TB8ControlerAction::ProjectionForm()
{
    if (!projectionForm_)
        projectionForm_ = std::make_unique<TB8GuiMGTMProjectionForm>();
    return *projectionForm_;
}

TB8GuiQMOFieldsEditForm& TB8ControlerAction::FieldsForm()
{
    if (!fieldsForm_)
        fieldsForm_ = std::make_unique<TB8GuiQMOFieldsEditForm>();
    return *fieldsForm_;
}

// Asks for the grid, then writes the folder itself for NZTM or a converted clone for the other
// choice. Failures are gathered in the error text, and a single check at the end reports them.
void TB8ControlerAction::ExportFolder(TQCItem* item, const TQCItemClass* folderClass, const std::string& tag,
                                      const std::string& description)
{
    auto* io = dynamic_cast<TQCControlerIO*>(TQControlerIO::Instance());
    if (!io || !folderClass || !IsExactly(item, *folderClass))
        return;
    TB8GuiMGTMProjectionForm& form = ProjectionForm();
    form.SetLabel("Exported coordinates projection");
    // The installed hook replaces the form's own modal run. False from either one cancels before
    // anything has been written.
    if (!(ExecuteProjectionForm ? ExecuteProjectionForm(form) : form.Execute()))
        return;
    const std::string name = item->GetDisplayName();
    std::string error;
    if (form.GetProjection() == mpNZTM) {
        io->ExportItem(item, kAppItemFileType, 0, description, tag, error);
    } else {
        // The user's own folder stays in NZTM: a copy is converted.
        std::unique_ptr<TQCItem> copy = item->Clone();
        if (!ConvertGrid(copy.get(), mpNZTM, mpNZMG))
            error = "the coordinates could not be converted to NZMG";
        else
            io->ExportItem(copy.get(), kAppItemFileType, 0, description, tag, error);
    }
    if (!error.empty() && ShowError)
        ShowError("Error exporting " + name + " (" + error + ")");
}

// Runs in four steps: read into a clone, settle the grid, convert if needed, then assign to the
// real folder. An early return in the first three leaves the user's folder as it was.
void TB8ControlerAction::ImportFolder(TQCItem* item, const TQCItemClass* folderClass, const std::string& tag,
                                      const std::string& description, bool fileIsNZMG)
{
    auto* io = dynamic_cast<TQCControlerIO*>(TQControlerIO::Instance());
    if (!io || !folderClass || !IsExactly(item, *folderClass))
        return;
    const std::string name = item->GetDisplayName();
    auto fail = [&](const std::string& text) {
        if (ShowError)
            ShowError(text);
    };
    // Read into a copy first: a damaged file or a failed conversion never
    // reaches the user's folder, which the file replaces only when all went well.
    std::unique_ptr<TQCItem> loaded;
    std::string error;
    // 4 stands until ImportItem returns, so an exception from the clone or the import ends in the
    // unexpected-error message below.
    int result = 4;
    try {
        loaded = item->Clone();
        result = io->ImportItem(loaded.get(), kAppItemFileType, 0, description, tag, true, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // 1 is reported with the error text and 4 without it; other codes than 0 end the import
    // without a message. Only 0 goes on to the grid step.
    if (result == 1)
        return fail("Error importing " + name + " (" + error + ")");
    if (result == 4)
        return fail("An unexpected error occurred while importing " + name);
    if (result != 0)
        return;
    bool nzmg = fileIsNZMG;
    // The question comes after the file was read, so the user is not asked about a file that could
    // not be loaded. A caller that knows the grid passes fileIsNZMG and skips it. Otherwise
    // conversion needs both OK and the NZMG choice.
    if (!nzmg) {
        TB8GuiMGTMProjectionForm& form = ProjectionForm();
        form.SetLabel("Imported coordinates projection");
        nzmg = (ExecuteProjectionForm ? ExecuteProjectionForm(form) : form.Execute()) &&
               form.GetProjection() == mpNZMG;
    }
    if (nzmg && !ConvertGrid(loaded.get(), mpNZMG, mpNZTM))
        return fail("Error importing " + name + " (the coordinates could not be converted from NZMG)");
    // This is the first point at which the user's own item is changed. The whole replacement sits
    // inside one update bracket, and BeginUpdate must be matched by EndUpdate.
    item->BeginUpdate();
    item->AssignFrom(loaded.get(), false, 1, nullptr);
    item->EndUpdate(true);
}

// Saves the current render queue to a new file and adds a style entry that refers to it. The file
// is written first, so a failed save leaves no entry in the tree without a file behind it.
TQCItem* TB8ControlerAction::SaveNewMapStyle()
{
    TQCRenderQueueBase* queue = TB8ControlerRenderData::Instance()->RenderQueue;
    // Works without a selection source too: given null, StyleTarget turns to the user's own
    // folder.
    TQC* folder = StyleTarget(GetSelection ? GetSelection(apMain) : nullptr);
    if (!queue || !folder)
        return nullptr;
    const std::string fileName =
        TQControlerIO::Instance()->MakeUserFileName("Schemes", "MyScheme", true, "rqs");
    std::string error = fileName.empty() ? "The user's \"Schemes\" folder cannot be made" : "";
    if (error.empty())
        SaveItemToFile(queue, true, kAppItemFileType, 0, fileName, error);
    if (!error.empty()) {
        if (ShowError)
            ShowError("Error saving the map style (" + error + ")");
        return nullptr;
    }
    auto* entry = dynamic_cast<TB8SchemeEntry*>(folder->AddAllowedChildOfClass(&TB8SchemeEntry::StaticClass()));
    if (!entry)
        return nullptr;
    entry->SetSchemeFileName(fileName);
    auto* bus = TB8ControlerMsg::Instance();
    bus->PostText(this, entry->GetDisplayName(), {msgSchemeSaved});
    bus->PostItem(this, static_cast<TQCItem*>(entry), 15, {msgShowInSidebar});
    return entry;
}

// Fills the Effects table by command id with a pair: what the command does and the test of whether
// it is ready. The functions capture this, so they must not be called after the object is gone.
// They read the selection when called, not when installed.
void TB8ControlerAction::InstallFolderEffects()
{
    auto selection = [this](int page) -> TQCItem* { return GetSelection ? GetSelection(page) : nullptr; };
    // Tells whether a selection source is installed, not whether a suitable node is selected; the
    // commands check the class themselves.
    auto hasSelection = [this] { return static_cast<bool>(GetSelection); };

    // ---- folder files
    struct FolderFile {
        const char* exportId;
        const char* importId;
        const TQCItemClass* cls;
        const char* tag;
        const char* description;
    };
    for (const FolderFile& row :
         {FolderFile{"UserDataExportFolder", "UserDataImportFolder", &TB8UserQMOFolder::StaticClass(), "bnmf",
                     "Brakon Map Folder Files"},
          FolderFile{"IconsExportFolder", "IconsImportFolder", &TB8UserIconFolder::StaticClass(), "bnif",
                     "Brakon Icon Folder Files"}}) {
        // The functions stored in Effects run after the loop, when the list of rows is gone, so
        // they capture this copy by value.
        const FolderFile r = row;
        Effects[r.exportId] = {[this, selection, r] { ExportFolder(selection(apMyData), r.cls, r.tag, r.description); },
                               hasSelection};
        Effects[r.importId] = {[this, selection, r] { ImportFolder(selection(apMyData), r.cls, r.tag, r.description); },
                               hasSelection};
    }

    // Icon layers of the older versions hold NZMG.
    Effects["IconsImportLayer"] = {
        [this, selection] {
            // The true at the end skips the projection question and makes ImportFolder convert
            // from NZMG to NZTM. The target is one icon layer, so the class checked is TB8UserIcon
            // and not its folder.
            ImportFolder(selection(apMyData), &TB8UserIcon::StaticClass(), "dat", "Brakon 2.x Icon Folder Files", true);
        },
        hasSelection};

    // ---- map styles
    Effects["StylesNewMapStyle"] = {[this] { SaveNewMapStyle(); }, {}};
    Effects["StylesNewMapStyleFolder"] = {
        [this, selection] {
            TQC* folder = StyleTarget(selection(apMain));
            TQCItem* added = folder ? folder->AddAllowedChildOfClass(&TB8SchemeEntryFolder::StaticClass()) : nullptr;
            if (added)
                TB8ControlerMsg::Instance()->PostItem(this, added, 15, {msgShowInSidebar});
        },
        {}};

    // ---- linked files
    struct LinkRow {
        const char* id;
        const char* title;
        const char* ext;
        const char* filter;
        bool icons;
    };
    for (const LinkRow& row :
         {LinkRow{"UserDataLinkMapData", "Select User Map Data File", "ume", "User Map Data Files|*.UME", false},
          LinkRow{"IconsLinkIcons", "Select User Icons File", "ui", "User Icons Files|*.UI", true}}) {
        const LinkRow r = row;
        Effects[r.id] = {[r] {
                             auto* links = dynamic_cast<TB8LinkQMORoot*>(TB8ControlerRenderData::Instance()->LinksRoot);
                             if (!links)
                                 return;
                             auto dialog = MakeOpenDialog(nullptr, r.title, "", ofFileMustExist, r.ext, "", r.filter);
                             if (!ExecuteFileDialog(*dialog))
                                 return;
                             const bool linked = r.icons ? LinkUserIconFile(links, dialog->FileName)
                                                         : LinkUserDataFile(links, dialog->FileName);
                             if (linked)
                                 TB8ControlerScheme::Instance()->EnsureDataElements();
                         },
                         [] { return TB8ControlerRenderData::Instance()->LinksRoot != nullptr; }};
    }

    // ---- map layers
    Effects["LayersProperties"] = {
        [selection] { TB8ControlerRenderElementProperties::Instance()->EditElement(selection(apMapLayers)); },
        hasSelection};
    Effects["LayersFolderWizard"] = {[this, selection] {
                                         auto* folder = dynamic_cast<TQC*>(selection(apCurrent));
                                         if (folder && folder->GetChildCount() > 0)
                                             ShowFolderWizard(folder);
                                     },
                                     [this] { return GetSelection && ShowFolderWizard; }};

    Effects["LayersAddCMILayer"] = {
        [this, selection] {
            auto* folder = dynamic_cast<TQC*>(selection(apMapLayers));
            // Checked before the dialog, so the user is not asked for a file that the selected
            // folder cannot take.
            const TQCItemClass& cls = TB8RenderElementCMIFile::StaticClass();
            if (!folder || folder->IndexOfAllowedChildClass(&cls) < 0)
                return;
            auto dialog = MakeOpenDialog(nullptr, "Select CMI File", "", ofFileMustExist, "cmi", "", "CMI Files|*.CMI");
            if (!ExecuteFileDialog(*dialog))
                return;
            auto* element = dynamic_cast<TB8RenderElementCMIFile*>(folder->AddAllowedChildOfClass(&cls));
            if (!element)
                return;
            const std::string file = ExtractFileName(dialog->FileName);
            element->SetDisplayName(ChangeFileExt(file, ""));
            element->SetFileName(dialog->FileName);
            TB8ControlerMsg::Instance()->PostItem(this, static_cast<TQCItem*>(element), 7, {msgShowInSidebar});
        },
        hasSelection};

    // ---- saved locations
    Effects["LocationsProperties"] = {[this, selection] {
                                          if (auto* location = dynamic_cast<TB8AbsGoto*>(selection(apMain)))
                                              ShowGotoProperties(location);
                                      },
                                      [this] { return GetSelection && ShowGotoProperties; }};

    // ---- the render projection
    Effects["AppToggleRenderProjection"] = {
        [this] {
            // From mpEPSG3857 the switch goes to mpNZTM, and from any other projection to
            // mpEPSG3857. Starting in mpNZMG, two toggles would therefore end in mpNZTM. The
            // command only posts the request; the projection is not changed here.
            const uint8_t current = TQControlerMapDataProjection::Instance()->CurrentProjection;
            TB8ControlerMsg::Instance()->PostInt(this, current == mpEPSG3857 ? mpNZTM : mpEPSG3857,
                                                 {msgSwitchProjection});
        },
        {}};

    // ---- data servers
    auto refresh = [this](const std::function<void()>& fetch) {
        TQCursorManager::Instance()->PushCursor(crHourGlass);
        // Standard exceptions are caught and reported here, so PopCursor below is still reached
        // and the hourglass does not stay on.
        try {
            fetch();
        } catch (const std::exception& e) {
            if (ShowError)
                ShowError(std::string("Error refreshing data from the server (") + e.what() + ")");
        }
        TQCursorManager::Instance()->PopCursor();
    };
    Effects["ServersUpdateAll"] = {
        [selection, refresh] {
            auto* root = dynamic_cast<TB8DataServerQMORoot*>(selection(apMyData));
            if (!root)
                return;
            // The directory is fetched first because the loop runs over the children present
            // afterwards. The whole run is one fetch: if the second of three nodes throws, the
            // third is not fetched.
            refresh([root] {
                root->FetchDirectory();
                for (int i = 0; i < root->GetChildCount(); ++i)
                    if (auto* node = dynamic_cast<TB8DataServerQMOProxy*>(root->GetChild(i)))
                        node->FetchData();
            });
            // Reached after a reported failure too, so children already present are still given
            // their elements.
            if (root->GetChildCount() > 0)
                TB8ControlerScheme::Instance()->EnsureDataElements();
        },
        hasSelection};
    Effects["ServersUpdateLayer"] = {[selection, refresh] {
                                         if (auto* node = dynamic_cast<TB8DataServerQMOProxy*>(selection(apMyData)))
                                             refresh([node] { node->FetchData(); });
                                     },
                                     hasSelection};

    // ---- routes
    auto tripReady = [this] {
        // All five trip functions are required together, so the route commands can call them
        // untested. This test has to stand first in the ready functions below, because calling an
        // empty std::function throws.
        return Trip.WaypointCount && Trip.TripSolved && Trip.SolveTrip && Trip.ClearTrip && Trip.ClearWaypoints;
    };
    Effects["RoutesCalculateShortestRoute"] = {[this] {
                                                   TQCursorManager::Instance()->PushCursor(crHourGlass);
                                                   try {
                                                       Trip.SolveTrip();
                                                   } catch (...) {
                                                       // The cursor is restored on both ways out, but
                                                       // unlike the server refresh the error is passed on
                                                       // to the caller instead of being shown.
                                                       TQCursorManager::Instance()->PopCursor();
                                                       throw;
                                                   }
                                                   TQCursorManager::Instance()->PopCursor();
                                               },
                                               [this, tripReady] { return tripReady() && Trip.WaypointCount() >= 2; }};
    Effects["RoutesClearCurrentRoute"] = {[this] { Trip.ClearTrip(); },
                                          [this, tripReady] { return tripReady() && Trip.TripSolved(); }};
    Effects["RoutesClearRouteAndWaypoints"] = {
        [this] {
            Trip.ClearTrip();
            Trip.ClearWaypoints();
        },
        [this, tripReady] { return tripReady() && (Trip.TripSolved() || Trip.WaypointCount() > 0); }};

    // ---- copies into the user's data
    auto routeItem = [selection]() -> TQCItem* {
        // The ready test and the command both go through this function, so they agree on what can
        // be copied.
        TQCItem* item = selection(apCurrent);
        // A null selection is caught here as well, which is what makes the GetChildCount call
        // below valid.
        if (!BelowRootOfClass(item, TB8PlacesServices::Instance()->GetRouteRootClass()))
            return nullptr;
        // A route root or folder needs something to copy.
        if (!dynamic_cast<TQCBaseMO*>(item) && item->GetChildCount() == 0)
            return nullptr;
        return item;
    };
    Effects["ClipCopyRouteToUserDataAsPolyline"] = {
        [this, routeItem] {
            // Asked again at run time because the selection may have changed since the ready test.
            // The message appears only when the copy succeeded and ShowInfo is installed.
            TQCItem* route = routeItem();
            if (route && TB8ControlerDataAccess::Instance()->CopyToUserObject(route, route->GetDisplayName(), 1, true,
                                                                              kCopiedDataFolder) &&
                ShowInfo)
                ShowInfo("Route copied to user objects (Copied Data folder)");
        },
        [this, routeItem] { return GetSelection && routeItem(); }};

    auto copyResults = [this, selection] {
        TQCItem* source = selection(apCurrent);
        // One function serves the single and the plural command, so it accepts either one result
        // or the results' root and ignores other nodes.
        if (!dynamic_cast<TB8AbsSearchResultRoot*>(source) && !dynamic_cast<TB8AbsSearchResult*>(source))
            return;
        // Results carry no icon of their own: the first icon, drawn at its size.
        TB8UserIcon* layer = TB8ControlerDataAccess::Instance()->CopySearchResultsToIcons(
            source, 0, true, kCopiedDataFolder, "Search Result Icon(s)", 0);
        if (layer)
            TB8ControlerMsg::Instance()->PostItem(this, static_cast<TQCItem*>(layer), 7, {msgShowInSidebar});
    };
    Effects["SearchCopyResult"] = {copyResults, hasSelection};
    Effects["SearchCopyResults"] = {copyResults, [this, selection] {
                                        if (!GetSelection)
                                            return false;
                                        // The plural command needs a results root with both
                                        // results and child nodes; a single selected result does
                                        // not enable it.
                                        auto* results = dynamic_cast<TB8AbsSearchResultRoot*>(selection(apCurrent));
                                        return results && results->GetResultCount() > 0 &&
                                               results->GetChildCount() > 0;
                                    }};
}
