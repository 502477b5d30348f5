/*
 * Defines the table of menu and toolbar commands and gives many of them their behaviour. The
 * constructor fills Effects, which maps a command id to an Execute function and an optional
 * Enabled function; BuildActions then makes one QAction per table row and ties it to the entry of
 * the same id. An id that has a row but no effect gives a command that stays disabled. The effects
 * find their object through hooks such as GetSelection or through the shared controllers, change
 * it, and often post a message on the bus so that other windows follow. Hooks are read when a
 * command runs or is checked, so they may be set after construction.
 */
#include "shell/actions/B8ControlerAction.h"

#include <QAction>
#include <QMessageBox>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/B8GuiShapeForms.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8Goto.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Dialogs.h"
#include "shell/actions/B8GuiNodeForms.h"
#include "shell/clipboard/B8ControlerClipboard.h"
#include "shell/dialogs/B8GuiQMOFieldsEditForm.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace {

// In the order the commands are built; menus and bars show them in their
// own order.
const TB8ActionRow kRows[] = {
    {"MarkersClearMapMarkers", "Clear Map Markers...", "Clear Map Markers...", 0, 79, ""},
    {"MarkersAddMapMarkerFolder", "Add Map Marker Folder", "Add Map Marker Folder", 0, 77, ""},
    {"MarkersDeleteMapMarkerFolder", "Delete Map Marker Folder...", "Delete Map Marker Folder...", 0, 78, ""},
    {"MarkersAddMapMarker", "Add Map Marker", "Add Map Marker", 0, 80, ""},
    {"MarkersDeleteMapMarker", "Delete Map Marker", "Delete Map Marker", 0, 81, ""},
    {"MarkersMapMarkerProperties", "Map Marker Properties...", "Map Marker Properties...", 0, 82, ""},
    {"ClipCopyMapToClipboard", "Copy Map to Clipboard", "", scShift | scCtrl | 'C', -1, ""},
    {"ClipCopyItemsToClipboard", "Copy item(s) to Clipboard", "Copy item(s) to Clipboard", 0, 43, ""},
    {"ClipCopy", "Copy", "Copy Item", 0, 84, ""},
    {"ClipPaste", "Paste", "Paste Item", 0, 83, "CanPaste"},
    {"ClipCopyRouteToUserDataAsPolyline", "Copy Route to User Data as Polyline", "Copy Route to User Data as Polyline", 0, 5, "RouteSelected"},
    {"UserDataAddFolder", "Add Folder", "Add a folder for new user map objects", 0, 18, ""},
    {"UserDataDeleteFolder", "Delete Folder", "Delete the selected folder and all the folder content", 0, 19, ""},
    {"UserDataAddShapeLayer", "Add Shape Layer", "Add a layer for new Map Shape & Line objects", 0, 22, ""},
    {"UserDataAddTextLayer", "Add Text Layer", "Add a layer for new Map Text objects", 0, 23, ""},
    {"UserDataDeleteShapesLayer", "Delete Shapes Layer", "Delete the selected shapes layer and contents", 0, 24, ""},
    {"UserDataDeleteTextLayer", "Delete Text Layer", "Delete the selected text layer and contents", 0, 25, ""},
    {"UserDataFolderProperties", "Properties", "Folder Properties", 0, 52, ""},
    {"UserDataEditLayerFields", "Edit Layer Fields", "Define Fields/Edit Field Values for this map layer", scShift | scCtrl | 'E', 52, ""},
    {"UserDataExportFolder", "Export Folder", "Export the selected folder and all its contents to file", 0, 20, ""},
    {"UserDataImportFolder", "Import Folder", "Import the content for the selected folder from file", 0, 21, ""},
    {"UserDataLinkMapData", "Link Map Data...", "Add linked user map data file", 0, 53, ""},
    {"UserDataDelete", "Delete", "Remove Linked Layer", 0, 55, ""},
    {"UserDataSort", "Sort", "Sort items alphabetically", 0, 60, ""},
    {"EditAddShape", "Add Shape", "Add a shape (polygon) to the map", 0, 26, ""},
    {"EditAddLine", "Add Line", "Add a line (polyline) to the map", 0, 27, ""},
    {"EditAddPointsLine", "Add Points Line", "Add a points line (polypoint) to the map", 0, 28, ""},
    {"EditAddText", "Add Text", "Add text to the map", 0, 30, ""},
    {"EditAddIcon", "Add Icon", "Add an icon to the map", 0, 29, ""},
    {"EditDeleteShape", "Delete Shape", "Delete the selected shape (polygon)", 0, 31, ""},
    {"EditDeleteLine", "Delete Line", "Delete the selected line (polyline)", 0, 32, ""},
    {"EditDeletePointsLine", "Delete Points Line", "Delete the selected points line (polypoint)", 0, 33, ""},
    {"EditDeleteText", "Delete Text", "Delete the selected text", 0, 35, ""},
    {"EditDeleteIcon", "Delete Icon", "Delete the selected icon", 0, 34, ""},
    {"EditChangeToPointsObject", "Change to Points object", "Change selected to points object", 0, 87, ""},
    {"EditChangeToLineObject", "Change to Line object", "Change selected to line object", 0, 86, ""},
    {"EditChangeToShapeObject", "Change to Shape object", "Change selected to shape object", 0, 85, ""},
    {"EditAcceptChanges", "Accept Changes", "Accept Changes", 0, -1, "EditOpen"},
    {"EditRejectChanges", "Reject Changes", "Cancel Changes", 0, -1, "EditOpen"},
    {"IconsAddFolder", "Add Folder", "Add a folder for new icons", 0, 36, ""},
    {"IconsDeleteFolder", "Delete Folder", "Delete the selected icon folder and all the folder content", 0, 37, ""},
    {"IconsAddIconLayer", "Add Icon Layer", "Add a layer for new Map Icons", 0, 40, ""},
    {"IconsDeleteIconLayer", "Delete Icon Layer", "Delete the selected icon layer and contents", 0, 41, ""},
    {"IconsFolderProperties", "Properties", "Folder Properties", 0, 52, ""},
    {"IconsLayerProperties", "Properties", "Icon Layer Properties", 0, 52, ""},
    {"IconsExportFolder", "Export Folder", "Export the selected folder and all its contents to file", 0, 38, ""},
    {"IconsImportFolder", "Import Folder", "Import the content for the selected folder from file", 0, 39, ""},
    {"IconsImportLayer", "Import Layer", "Import icon data exported from older Brakon versions", 0, 42, ""},
    {"IconsLinkIcons", "Link Icons...", "Add linked user icons file", 0, 54, ""},
    {"GpsAddGPSFolder", "Add GPS Folder", "Add a GPS layer folder", 0, 65, ""},
    {"GpsAddGPSLayer", "Add GPS Layer", "Add a GPS layer", 0, 66, ""},
    {"GpsDeleteFolder", "Delete Folder", "Delete the selected GPS layer folder", 0, 67, ""},
    {"GpsDeleteLayer", "Delete Layer", "Delete the selected GPS layer", 0, 68, ""},
    {"GpsExport", "Export", "Export selected GPS data to file", 0, 20, ""},
    {"GpsImport", "Import", "Import file into selected GPS layer", 0, 21, ""},
    {"GpsUpload", "Upload", "Upload Data to GPS Unit", 0, 75, ""},
    {"GpsDownload", "Download", "Download Data from GPS Unit", 0, 76, ""},
    {"GpsDefaultProperties", "Properties", "Change default GPS settings", 0, 52, ""},
    {"GpsLayerProperties", "Properties", "Change GPS settings", 0, 52, ""},
    {"LocationsSaveCurrentLocation", "Save Current Location", "Add new saved location", scCtrl | 'G', 9, ""},
    {"LocationsNewSavedLocationFolder", "New Saved Location Folder", "Add new saved location folder", 0, 11, ""},
    {"LocationsDeleteSavedLocation", "Delete Saved Location", "Delete selected saved location", 0, 10, ""},
    {"LocationsDeleteFolder", "Delete Folder", "Delete selected saved location folder and all its contents", 0, 12, ""},
    {"LocationsAnimate", "Animate", "Animate Through Folder Locations", 0, 64, ""},
    {"LocationsProperties", "Proerties", "Change Goto Properties", 0, 52, ""},
    {"StylesNewMapStyle", "New Map Style", "Save current map style", 0, 13, ""},
    {"StylesNewMapStyleFolder", "New Map Style Folder", "Add new map style folder", 0, 15, ""},
    {"StylesDeleteStyle", "Delete Style", "Delete selected map style", 0, 14, ""},
    {"StylesDeleteFolder", "Delete Folder", "Delete selected map style folder and all its contents", 0, 16, ""},
    {"SearchClearSearchResults", "Clear Search Results", "Clear Search Results", scCtrl | 'H', 17, "SearchResultsShown"},
    {"SearchCopyResult", "Copy", "Copy Search Result to User Icon", 0, 8, ""},
    {"SearchCopyResults", "Copy", "Copy Search Results to User Icons", 0, 8, "ResultSetHasChildren"},
    {"SearchPrevious", "Previous", "Previous Search Results", 0, 61, ""},
    {"SearchNext", "Next", "Next Search Results", 0, 62, ""},
    {"SearchAddressSearch", "Address Search..", "Search by Street Address", scShift | scCtrl | 'A', -1, ""},
    {"RoutesCalculateShortestRoute", "Calculate Shortest Route", "Calculate Shortest Route", scShift | scCtrl | 'R', 3, "TwoWaypoints"},
    {"RoutesClearCurrentRoute", "Clear Current Route", "Clear Current Route", 0, 4, "TripSolved"},
    {"RoutesClearRouteAndWaypoints", "Clear Current Route", "Clear Current Route", 0, 4, "TripOrWaypoints"},
    {"LayersProperties", "Properties", "Change map layer properties", 0, 52, ""},
    {"LayersAddFolder", "Add Folder", "Add new map layer folder", 0, 49, ""},
    {"LayersDeleteFolder", "Delete Folder", "Delete map layer folder", 0, 48, ""},
    {"LayersDeleteLayer", "Delete Layer", "Delete map layer", 0, 46, ""},
    {"LayersFolderWizard", "Folder Wizard", "Show Render Folder Wizard...", 0, 51, ""},
    {"LayersAddCMILayer", "Add CMI Layer", "Add new map CMI (Compiled Map Images) layer", 0, 50, ""},
    {"LayersAddSHPLayer", "Add SHP Layer", "Add new map SHP layer (link)", 0, 47, ""},
    {"LayersExportLayerToGPX", "Export Layer To GPX", "Export the selected layer content to a GPX file", 0, 58, ""},
    {"LayersImportLayerFromGPX", "Import Layer From GPX", "Import the content for the layer from a GPX file", 0, 59, ""},
    {"LayersExportLayerToSHP", "Export Layer To SHP", "Export the selected layer content to a SHP file", 0, 44, ""},
    {"LayersImportLayerFromSHP", "Import Layer From SHP", "Import the content for the layer from SHP file", 0, 45, ""},
    {"ServersUpdateAll", "Update", "Refresh data from server", 0, 63, ""},
    {"ServersUpdateLayer", "Update", "Refresh data from server", 0, 63, ""},
    {"ServersProperties", "Properties", "Change data server properties", 0, 52, ""},
    {"AppUpdate", "Update..", "Update application/data", 0, -1, ""},
    {"AppMapLegend", "Map Legend", "Show Map Legend Window", 0 /* Ctrl+G stays with Save Current Location */, -1, ""},
    {"AppToggleRenderProjection", "Toggle render projection", "Toggle render projection between NZTM / Web Mercator", scCtrl | 'O', -1, ""},
    {"AppIncreaseGUIFontSize", "Increase GUI Font Size", "Increase user interface text size", scCtrl | scAlt | 'Q', -1, ""},
    {"AppDecreaseGUIFontSize", "Decrease GUI Font Size", "Decrease user interface text size", scCtrl | scAlt | 'A', -1, ""},
};

} // namespace

// The table is constant and has static storage, so the pointer stays valid for the whole run.
// count is output only: whatever it held before is overwritten.
const TB8ActionRow* ActionTableRows(int& count)
{
    count = static_cast<int>(std::size(kRows));
    return kRows;
}

// Gives the two message hooks their defaults, then fills Effects group by group. The groups write
// into the same map by id, so if two of them set one id, the later group would win.
TB8ControlerAction::TB8ControlerAction()
{
    // The text is converted from code page 1252 to UTF-8 before Qt gets it; passed on as it is,
    // accented letters would come out wrong. Any answer but Yes counts as a refusal, so dismissing
    // the box cancels the command.
    Confirm = [](const std::string& text) {
        return QMessageBox::question(nullptr, "Brakon", QString::fromStdString(platform::Cp1252ToUtf8(text)),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    ShowInfo = [](const std::string& text) { platform::RunMessageBox(text); };
    InstallOwnEffects();
    InstallDataEffects();
    InstallEditingEffects();
    InstallFolderEffects();
    InstallNodeEffects();
}
TB8ControlerAction::~TB8ControlerAction() = default;

// Gives null for an unknown id, and for the ids of the table until BuildActions has filled byId_.
// The lookup uses find, so asking for a missing id does not add an entry.
QAction* TB8ControlerAction::Action(const std::string& id) const
{
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// An effect without Execute is disabled whatever its rule says, and one without Enabled is
// available at all times. So the empty entry that BuildActions makes for an unhandled id gives
// false, while {Execute, {}} gives true.
bool TB8ControlerAction::IsEnabled(const TB8ActionEffect& effect)
{
    return effect.Execute && (!effect.Enabled || effect.Enabled());
}

// Makes the actions in table order. The lambdas hold the address of their entry in Effects, so an
// entry may be assigned anew at a later time and the action follows it, but it must not be erased
// while the actions live.
void TB8ControlerAction::BuildActions(TQActionList& list)
{
    TB8ControlerActionBase::BuildActions(list);
    // Drops the pointers of an earlier build, so that Action cannot hand out an action that
    // belongs to a previous list.
    byId_.clear();
    for (const TB8ActionRow& row : kRows) {
        // The entry is made now (empty: disabled) and kept: the rules run at
        // every idle period, and a map node stays where it is while others
        // come and go, so the id is looked up once, not at every pass.
        const TB8ActionEffect* effect = &Effects[row.Id];
        // The first lambda is the rule that refreshes the enabled state, the second runs the
        // command. Both capture the pointer by value, because the loop variable is gone by the
        // time they are called.
        QAction* action = NewAction(
            list, row.ShortCut, row.Caption, row.Hint, row.Image,
            [effect](QAction* a) { a->setEnabled(IsEnabled(*effect)); },
            [effect](QAction*) {
                // Checked again here: a key may come before the next idle pass.
                if (IsEnabled(*effect))
                    effect->Execute();
            });
        // Starts disabled until the rule has run once, so a command is not offered before its
        // hooks and selection have been looked at.
        action->setEnabled(false);
        // The rule's name is merely stored on the action as a property. Whether the action is
        // enabled is decided by the effect's Enabled function, so changing this text in the table
        // does not change the behaviour here.
        action->setProperty("rule", row.Rule);
        byId_[row.Id] = action;
    }
}

// Adds a child of the given class to the item selected in a page and returns it, or null when
// nothing was added. The flags are not used for the creation; they travel with the message that
// announces the child.
TQCItem* TB8ControlerAction::AddChildToSelection(int page, const TQCItemClass* cls, int32_t flags)
{
    // A missing hook, an empty selection and an item that is no container all end up as null here,
    // since dynamic_cast passes a null pointer through. The class is then checked against the
    // container's allowed children before anything is created.
    auto* container = dynamic_cast<TQC*>(GetSelection ? GetSelection(page) : nullptr);
    if (!container || container->IndexOfAllowedChildClass(cls) < 0)
        return nullptr;
    TQCItem* child = container->AddAllowedChildOfClass(cls);
    // Posted after the child is in its container, so whoever answers finds it in the tree. The
    // creation may still give null, and then nothing is announced.
    if (child)
        TB8ControlerMsg::Instance()->PostItem(this, child, flags, {msgShowInSidebar});
    return child;
}

// Installs the commands that need little more than one call. Each rule that tests a hook does so
// anew at every check, so a command becomes available once its hook is set, even though this runs
// in the constructor, before a caller can set it.
void TB8ControlerAction::InstallOwnEffects()
{
    // Commands that add a child to a tree's selection.
    auto add = [this](int page, const TQCItemClass* cls, int32_t flags) {
        // page, cls and flags are captured by value because the effect outlives this call. The
        // rule tests just the hook, not the selection: with a selection that does not allow the
        // class the command stays enabled, and AddChildToSelection returns without adding.
        return TB8ActionEffect{[=, this] { AddChildToSelection(page, cls, flags); },
                               [this] { return static_cast<bool>(GetSelection); }};
    };
    // The page decides whose selection receives the child: apMain for marker folders, apMyData for
    // the user's shapes, texts, icons and GPS data, apMapLayers for render folders.
    Effects["MarkersAddMapMarkerFolder"] = add(apMain, &TB8MapMarkerFolder::StaticClass(), 15);
    Effects["UserDataAddFolder"] = add(apMyData, &TB8UserQMOFolder::StaticClass(), 15);
    Effects["UserDataAddShapeLayer"] = add(apMyData, &TB8UserQMO::StaticClass(), 15);
    Effects["UserDataAddTextLayer"] = add(apMyData, &TB8UserTextQMO::StaticClass(), 15);
    Effects["IconsAddFolder"] = add(apMyData, &TB8UserIconFolder::StaticClass(), 15);
    Effects["IconsAddIconLayer"] = add(apMyData, &TB8UserIcon::StaticClass(), 15);
    // A new GPS folder is named at once, as the other added folders are.
    Effects["GpsAddGPSFolder"] = add(apMyData, &TB8GpsQMOProxyFolder::StaticClass(), 15);
    Effects["GpsAddGPSLayer"] = add(apMyData, &TB8GpsQMOProxy::StaticClass(), 7);
    Effects["LayersAddFolder"] = add(apMapLayers, &TB8RenderElementFolder::StaticClass(), 15);

    // Commands that delete in a tree.
    auto remove = [this](int page) {
        // The effect passes on the page alone, and the hook works out what is selected there when
        // the command runs. Folder and layer commands of one page therefore make the same call and
        // differ just in their table rows.
        return TB8ActionEffect{[=, this] { DeleteSelectedInPage(page); },
                               [this] { return static_cast<bool>(DeleteSelectedInPage); }};
    };
    // These ids all act on the selection of the main page. An id listed under the wrong page would
    // delete whatever is selected in another tree.
    for (const char* id : {"MarkersDeleteMapMarker", "LocationsDeleteSavedLocation", "LocationsDeleteFolder",
                           "StylesDeleteStyle", "StylesDeleteFolder"})
        Effects[id] = remove(apMain);
    for (const char* id : {"UserDataDeleteFolder", "UserDataDeleteShapesLayer", "UserDataDeleteTextLayer",
                           "UserDataDelete", "IconsDeleteFolder", "IconsDeleteIconLayer", "GpsDeleteFolder",
                           "GpsDeleteLayer"})
        Effects[id] = remove(apMyData);
    // Deleting a layer and deleting a folder of layers are the same call on the map layers page.
    for (const char* id : {"LayersDeleteFolder", "LayersDeleteLayer"})
        Effects[id] = remove(apMapLayers);

    // The GUI controller's commands.
    Effects["ClipCopyMapToClipboard"] = {[this] { CopyMapToClipboard(); },
                                         [this] { return static_cast<bool>(CopyMapToClipboard); }};
    Effects["AppMapLegend"] = {[this] { ShowLegend(); }, [this] { return static_cast<bool>(ShowLegend); }};
    // Both font commands share one hook and pass it a step: 1 to enlarge, -1 to reduce.
    Effects["AppIncreaseGUIFontSize"] = {[this] { ChangeFontSize(1); },
                                         [this] { return static_cast<bool>(ChangeFontSize); }};
    Effects["AppDecreaseGUIFontSize"] = {[this] { ChangeFontSize(-1); },
                                         [this] { return static_cast<bool>(ChangeFontSize); }};

    // Requests that other windows answer on the bus.
    Effects["SearchAddressSearch"] = {[this] { TB8ControlerMsg::Instance()->Post(this, {msgShowAddressSearch}); }, {}};
    // Like the address search, this has no rule, so it is enabled at all times. The command's work
    // ends with the post; showing the dialog is up to whoever answers the message.
    Effects["AppUpdate"] = {[this] { TB8ControlerMsg::Instance()->Post(this, {msgShowUpdateDialog}); }, {}};

    // The centre is asked for when the command runs and not when it is installed, so the marker
    // goes to the middle of the view as it is then.
    Effects["MarkersAddMapMarker"] = {[this] { AddMapMarkerAt(ViewCentre()); }, {}};
}

namespace {

// Every map marker below Item, depth first.
void CollectMarkers(TQCItem* item, std::vector<TQCItem*>& out)
{
    // A marker ends the descent on its branch, so nothing below a marker is looked at and each
    // marker is listed once.
    if (dynamic_cast<TB8MapMarker*>(item)) {
        out.push_back(item);
        return;
    }
    // A null item, or one that is neither marker nor container, matches neither cast and adds
    // nothing. The caller may thus pass any item as the root.
    if (auto* container = dynamic_cast<TQC*>(item))
        for (int i = 0; i < container->GetChildCount(); ++i)
            CollectMarkers(container->GetChild(i), out);
}

// The results currently shown under the search-results root.
int32_t ShownResultCount(TQC* root)
{
    // Takes the smaller of the result count and the number of children. With 12 results but 5
    // children the answer is 5; with 3 results and 10 children it is 3. A null root, or one of
    // another type, gives 0, which disables the clear command.
    auto* results = dynamic_cast<TB8AbsSearchResultRoot*>(root);
    return results ? std::min<int32_t>(results->GetResultCount(), results->GetChildCount()) : 0;
}

// A saved-location folder that takes new locations: the installed folders
// are replaced at every start, so only the user's own ones do.
TQC* GotoTarget(TQCItem* selection)
{
    // Tries the selected folder first, then the folder around a selected location, and last the
    // user folder that the root supplies. Callers must be ready for null.
    auto* folder = dynamic_cast<TB8AbsGotoFolder*>(selection);
    // Looks at the direct parent only. A location that sits in something other than a
    // saved-location folder leaves folder null and goes on to the root.
    if (!folder && dynamic_cast<TB8AbsGoto*>(selection))
        folder = dynamic_cast<TB8AbsGotoFolder*>(selection->GetParent());
    if (folder && folder->IsUserFolder())
        return folder;
    // Also reached when a folder was found but is not the user's: a location selected in an
    // installed folder yields that folder, fails the IsUserFolder test, and so the new item goes
    // to the root's user folder instead.
    auto* root = dynamic_cast<TB8GotoRoot*>(TB8ControlerDataAccess::Instance()->SavedLocationsRoot);
    return root ? root->EnsureUserFolder() : nullptr;
}

} // namespace

// Installs the commands that work on selected items: markers, clipboard, sorting, saved locations
// and search results. The selection is looked up again inside each command, because it may have
// changed since the rule enabled it. The effects capture this, so they must not be run after the
// object is gone.
void TB8ControlerAction::InstallDataEffects()
{
    // Turns a missing hook into a null selection, so the commands below need no test of their own
    // for it before casting.
    auto selection = [this](int page) -> TQCItem* { return GetSelection ? GetSelection(page) : nullptr; };
    // The bus is fetched at each use, so installing the effects does not touch it during
    // construction.
    auto bus = [] { return TB8ControlerMsg::Instance(); };

    // ---- map markers
    Effects["MarkersClearMapMarkers"] = {
        [this, selection, bus] {
            // A selected marker folder narrows the command to that folder; with any other
            // selection it applies to all markers below the root. The question shown follows the
            // same choice, so the user sees which of the two will happen.
            auto* folder = dynamic_cast<TB8MapMarkerFolder*>(selection(apMain));
            TQC* root = TB8ControlerRenderData::Instance()->MapMarkersRoot;
            // Leaves before the question when there is nothing to clear, so the user is not asked
            // in vain.
            if (!folder && !root)
                return;
            const std::string question =
                folder ? "Are you sure you want to clear the map marker folder (" + folder->GetDisplayName() + ")?"
                       : "Are you sure you want to clear all the map markers?";
            if (!Confirm(question))
                return;
            if (folder) {
                // The selected folder itself stays in the tree and just loses its contents.
                folder->ClearChildren();
            } else {
                // Every marker goes; the user's folders stay.
                std::vector<TQCItem*> markers;
                // The walk is finished before the first marker is deleted. Deleting inside the
                // walk could change the child lists that its index loops are counting through.
                CollectMarkers(root, markers);
                for (TQCItem* marker : markers)
                    delete marker;
            }
            // Posted once after either branch and not per marker, so listeners see the finished
            // state.
            bus()->Post(this, {msgMapOverlayChanged});
        },
        [this] { return static_cast<bool>(Confirm); }};
    Effects["MarkersDeleteMapMarkerFolder"] = {
        [this, selection] {
            // With anything but a marker folder selected the command does nothing, not even ask.
            // After a Yes, the hook deletes the selection of the page and not this pointer, so it
            // relies on the selection staying the same while the question is open.
            auto* folder = dynamic_cast<TB8MapMarkerFolder*>(selection(apMain));
            if (folder &&
                Confirm("Are you sure you want to delete the map marker folder (" + folder->GetDisplayName() + ")?"))
                DeleteSelectedInPage(apMain);
        },
        [this] { return Confirm && DeleteSelectedInPage; }};
    Effects["MarkersMapMarkerProperties"] = {
        [this, selection, bus] {
            auto* marker = dynamic_cast<TB8MapMarker*>(selection(apMain));
            if (!marker)
                return;
            // The form is taken by reference and not made here, so each option this command
            // depends on is set explicitly. A new option on the form needs a line here as well if
            // its earlier state could matter.
            TB8GuiCoordinateForm& form = CoordinateForm();
            form.SetCaption("Map Marker Properties");
            form.SetAddMarkerVisible(false);
            form.SetAddMarker(false);
            form.SetMarkerFieldsVisible(true);
            form.FocusMarkerText = false;
            // The form reads and writes points of the projection the map shows.
            const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
            // Without a projection controller NZTM is assumed. The value is read once and used
            // both to fill the form and to take the point back, so the two conversions cannot
            // disagree about the projection.
            const uint8_t shown = projection ? projection->CurrentProjection : uint8_t(mpNZTM);
            // Preset to the empty point, so the form gets a defined value even if the marker's
            // position cannot be given in the projection shown.
            TPoint start = kEmptyPoint;
            GetMarkerPositionIn(*marker, shown, start);
            form.SetCoordinate(start);
            form.SetMarkerText(marker->GetText());
            form.SetMarkerColorIndex(marker->GetIconIndex());
            // Cancelling leaves here with the marker untouched, since nothing has been written to
            // it yet.
            if (!ExecuteCoordinateForm(form))
                return;
            const TPoint point = form.GetCoordinate();
            if (point == TPoint{-1, -1}) { // what the form gives for a text that did not parse
                // Never move the marker to a made-up point.
                if (ShowError)
                    ShowError("The text entered is not a map coordinate.");
                return;
            }
            // The position goes first because it can be refused. On a refusal the command ends
            // before the text and the icon are changed, so the user does not get a half-applied
            // edit.
            if (!SetMarkerPositionFrom(*marker, shown, point)) {
                if (ShowError)
                    ShowError("The text entered is not a map coordinate.");
                return;
            }
            marker->SetText(form.GetMarkerText());
            marker->SetIconIndex(form.GetMarkerColorIndex());
            // Sent after the position, text and icon are all set, so the overlay is not redrawn
            // from a mixture of old and new values.
            bus()->Post(this, {msgMapOverlayChanged});
        },
        [this] { return static_cast<bool>(GetSelection); }};

    // ---- clipboard
    Effects["ClipCopyItemsToClipboard"] = {
        [this, selection] {
            TQCItem* item = selection(apCurrent);
            TQStringList lines;
            TB8ControlerDataAccess::Instance()->ListTree(item, lines);
            // An item that lists no lines ends the command here, so the earlier content of the
            // clipboard is not replaced by an empty text.
            if (lines.empty())
                return;
            std::string text;
            // Each line gets a CR LF, the last one too: the lines A and B become "A\r\nB\r\n",
            // which pastes as whole lines in Windows programs.
            for (const std::string& line : lines)
                text += line + "\r\n";
            platform::SetClipboardText(text);
            // Search results are reported under a fixed name, other items under their display
            // name.
            const std::string name =
                dynamic_cast<TB8AbsSearchResultRoot*>(item) ? std::string("Search Results") : item->GetDisplayName();
            if (ShowInfo)
                ShowInfo(name + " copied to the clipboard.");
        },
        [this] { return static_cast<bool>(GetSelection); }};
    Effects["ClipCopy"] = {
        [selection] {
            // With nothing selected the clipboard controller is not called, so an earlier copy
            // stays available.
            if (TQCItem* item = selection(apCurrent))
                TB8ControlerClipboard::Instance()->Copy(item, -1);
        },
        [this] { return static_cast<bool>(GetSelection); }};
    Effects["ClipPaste"] = {
        [this, selection, bus] {
            TQCItem* target = selection(apCurrent);
            if (!target)
                return;
            // The paste runs inside the update bracket, and the notification follows once it is
            // closed, so its receivers meet the target with all pasted items in place.
            target->BeginUpdate();
            const int result = TB8ControlerClipboard::Instance()->Paste(target);
            target->EndUpdate(true);
            target->Notify(target, 2048, true);
            // The number sent holds a count above the low 16 bits and flags within them: 3
            // children give 3 * 65536 + 7 = 196615. After result 3 the count is that of the child
            // items, after result 4 that of the proxy's objects. It is read after the paste, so it
            // includes what was added. Other results post nothing.
            if (result == 3 && target->GetChildCount() > 0)
                bus()->PostItem(this, target, target->GetChildCount() * 65536 + 7, {msgShowInSidebar});
            else if (auto* proxy = dynamic_cast<TQCBaseMO*>(target); result == 4 && proxy)
                bus()->PostItem(this, target, proxy->GetObjectCount() * 65536 + 7, {msgShowInSidebar});
        },
        [selection] {
            // This rule looks at the selection and the clipboard together, so it can change with
            // either. It runs at every idle pass and again just before the paste, and should
            // therefore stay quick and free of side effects.
            TQCItem* target = selection(apCurrent);
            return target && TB8ControlerClipboard::Instance()->CanPaste(target);
        }};

    // ---- user map data
    Effects["UserDataSort"] = {[selection] {
                                   auto* container = dynamic_cast<TQC*>(selection(apCurrent));
                                   // Containers with fewer than two children are left alone, as
                                   // there is no order to change.
                                   if (container && container->GetChildCount() > 1)
                                       container->SortByName(false);
                               },
                               [this] { return static_cast<bool>(GetSelection); }};

    // ---- saved locations
    Effects["LocationsSaveCurrentLocation"] = {
        [this, selection, bus] {
            // The location goes to a folder of the user's, which GotoTarget may have had to find
            // away from the selection. Without a folder, or if the folder cannot make the child,
            // the command ends without a message.
            TQC* folder = GotoTarget(selection(apMain));
            auto* location = dynamic_cast<TB8Goto*>(folder ? folder->AddAllowedChildOfClass(&TB8Goto::StaticClass())
                                                           : nullptr);
            if (!location)
                return;
            const TRect& view = ViewRect();
            // The projection is stored with the rectangle because the same numbers mean another
            // place in another projection. Leaving it out would send the view elsewhere after a
            // switch between NZTM and Web Mercator.
            location->SetCoordinateProjection(TQControlerMapDataProjection::Instance()->CurrentProjection);
            // The corners become an origin and a size: a view with Left 100, Top 900, Right 500
            // and Bottom 600 is stored as left 100, top 900, width 400 and height 300. Subtracting
            // the other way round for the height would give -300.
            location->SetViewLeft(view.Left);
            location->SetViewTop(view.Top);
            location->SetViewWidth(view.Right - view.Left);
            location->SetViewHeight(view.Top - view.Bottom); // y grows upward
            // Announced last, when the location has its projection and its full rectangle.
            bus()->PostItem(this, location, 15, {msgShowInSidebar});
        },
        {}};
    Effects["LocationsNewSavedLocationFolder"] = {
        [this, selection, bus] {
            // The same target rule as for a new location: the folder is put inside the user's
            // selected folder, or else in the user folder of the root, and not in an installed
            // one.
            TQC* folder = GotoTarget(selection(apMain));
            TQCItem* added = folder ? folder->AddAllowedChildOfClass(&TB8GotoFolder::StaticClass()) : nullptr;
            if (added)
                bus()->PostItem(this, added, 15, {msgShowInSidebar});
        },
        {}};

    // ---- search results
    Effects["SearchClearSearchResults"] = {
        [] { TB8ControlerDataAccess::Instance()->ClearSearchResults(); },
        [] { return ShownResultCount(TB8ControlerDataAccess::Instance()->SearchResultsRoot) > 0; }};
}

// Installs the commands of the map editor: accept and reject, then three small tables that each
// yield one effect per row. The work is done by the editing controller; the effects choose its
// arguments, ask the user, and announce new objects.
void TB8ControlerAction::InstallEditingEffects()
{
    // Fetched at each call and not stored, so setting up the effects does not need the controller
    // to exist yet.
    auto editor = [] { return TB8ControlerEditing::Instance(); };
    // An edit counts as open while the controller has a target. Accept and reject share this rule,
    // so they are enabled and disabled together.
    auto editOpen = [editor] { return editor()->Target != nullptr; };
    Effects["EditAcceptChanges"] = {[editor] { editor()->AcceptEdit(); }, editOpen};
    Effects["EditRejectChanges"] = {[editor] { editor()->RevertEdit(); }, editOpen};

    // A row of the add commands: kind goes to the editing controller, flags into the low part of
    // the number that is posted for the sidebar.
    struct NewObject {
        const char* id;
        uint8_t kind;
        int32_t flags;
    };
    for (const NewObject& row : {NewObject{"EditAddShape", mokPolygon, 7}, NewObject{"EditAddLine", mokPolyline, 7},
                                 NewObject{"EditAddPointsLine", mokPolypoint, 7},
                                 NewObject{"EditAddText", mokStretchedText, 15},
                                 NewObject{"EditAddIcon", mokTextPoint, 15}}) {
        // Copied out of the row, because the list in the loop head is gone once the loop ends. An
        // effect that captured row by reference would read freed storage when the command runs.
        const uint8_t kind = row.kind;
        const int32_t flags = row.flags;
        Effects[row.id] = {[this, editor, kind, flags] {
                               TB8ControlerEditing* edit = editor();
                               // Taken before the add, so the message names the container that the
                               // command was aimed at, even if adding changes the controller's
                               // target.
                               TQCBaseMO* target = edit->Target;
                               // The add is tried even without a target; the test of target comes
                               // after it and guards just the message. The second argument is true
                               // for the icon kind alone.
                               if (!edit->AddObjectToTarget(kind, kind == mokTextPoint) || !target)
                                   return;
                               // The count is read after the add and so includes the new object:
                               // five objects with flags 7 give 5 * 65536 + 7 = 327687, the same
                               // packing as after a paste.
                               TB8ControlerMsg::Instance()->PostItem(
                                   this, static_cast<TQC*>(target), target->GetObjectCount() * 65536 + flags,
                                   {msgShowInSidebar});
                           },
                           {}};
    }

    // The five delete commands differ in their wording alone; each of them deletes the current
    // object, whatever its kind.
    struct DeleteObject {
        const char* id;
        const char* question;
    };
    for (const DeleteObject& row :
         {DeleteObject{"EditDeleteShape", "Are you sure you wish to delete this shape?"},
          DeleteObject{"EditDeleteLine", "Are you sure you wish to delete this line?"},
          DeleteObject{"EditDeletePointsLine", "Are you sure you wish to delete these poly points?"},
          DeleteObject{"EditDeleteText", "Are you sure you wish to delete this text?"},
          DeleteObject{"EditDeleteIcon", "Are you sure you wish to delete this icon?"}}) {
        // Made into a string of its own that the effect copies, so the command does not depend on
        // the row after the loop.
        const std::string question = row.question;
        Effects[row.id] = {[this, editor, question] {
                               // Asked only when there is an object to delete.
                               TB8ControlerEditing* edit = editor();
                               // The tests run from left to right: a missing target, or a
                               // TargetIndex of 0 or less, stops before the question. These
                               // commands have no enabling rule, so this check is what keeps them
                               // from acting on nothing.
                               if (edit->Target && edit->TargetIndex > 0 && Confirm(question))
                                   edit->DeleteCurrentObject();
                           },
                           {}};
    }

    // A row of the change commands. Text and icon kinds have none, so points, line and shape are
    // the kinds offered here.
    struct ChangeKind {
        const char* id;
        uint8_t kind;
    };
    for (const ChangeKind& row : {ChangeKind{"EditChangeToPointsObject", mokPolypoint},
                                  ChangeKind{"EditChangeToLineObject", mokPolyline},
                                  ChangeKind{"EditChangeToShapeObject", mokPolygon}}) {
        const uint8_t kind = row.kind;
        // No rule and no check of the target here: the call is made even when no object is
        // current, so ChangeCurrentObjectKind has to deal with that case itself.
        Effects[row.id] = {[editor, kind] { editor()->ChangeCurrentObjectKind(kind); }, {}};
    }
}
