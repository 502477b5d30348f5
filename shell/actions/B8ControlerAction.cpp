#include "shell/actions/B8ControlerAction.h"

#include <QAction>

#include "display/render/B8RenderQueue.h"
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

const TB8ActionRow* ActionTableRows(int& count)
{
    count = static_cast<int>(std::size(kRows));
    return kRows;
}

TB8ControlerAction::TB8ControlerAction() { InstallOwnEffects(); }
TB8ControlerAction::~TB8ControlerAction() = default;

QAction* TB8ControlerAction::Action(const std::string& id) const
{
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

bool TB8ControlerAction::IsEnabled(const std::string& id) const
{
    const auto it = Effects.find(id);
    if (it == Effects.end() || !it->second.Execute)
        return false;
    return !it->second.Enabled || it->second.Enabled();
}

void TB8ControlerAction::BuildActions(TQActionList& list)
{
    TB8ControlerActionBase::BuildActions(list);
    byId_.clear();
    for (const TB8ActionRow& row : kRows) {
        const std::string id = row.Id;
        QAction* action = NewAction(
            list, row.ShortCut, row.Caption, row.Hint, row.Image,
            [this, id](QAction* a) { a->setEnabled(IsEnabled(id)); },
            [this, id](QAction*) {
                // Checked again here: a key may come before the next idle pass.
                if (!IsEnabled(id))
                    return;
                const auto it = Effects.find(id);
                it->second.Execute();
            });
        action->setEnabled(false);
        action->setProperty("rule", row.Rule);
        byId_[id] = action;
    }
}

TQCItem* TB8ControlerAction::AddChildToSelection(int page, const TQCItemClass* cls, int32_t flags)
{
    auto* container = dynamic_cast<TQC*>(GetSelection ? GetSelection(page) : nullptr);
    if (!container || container->IndexOfAllowedChildClass(cls) < 0)
        return nullptr;
    TQCItem* child = container->AddAllowedChildOfClass(cls);
    if (child)
        TB8ControlerMsg::Instance()->PostItem(this, child, flags, {msgShowInSidebar});
    return child;
}

void TB8ControlerAction::InstallOwnEffects()
{
    // Commands that add a child to a tree's selection.
    auto add = [this](int page, const TQCItemClass* cls, int32_t flags) {
        return TB8ActionEffect{[=, this] { AddChildToSelection(page, cls, flags); },
                               [this] { return static_cast<bool>(GetSelection); }};
    };
    Effects["MarkersAddMapMarkerFolder"] = add(apMain, &TB8MapMarkerFolder::StaticClass(), 15);
    Effects["UserDataAddFolder"] = add(apMyData, &TB8UserQMOFolder::StaticClass(), 15);
    Effects["UserDataAddShapeLayer"] = add(apMyData, &TB8UserQMO::StaticClass(), 15);
    Effects["UserDataAddTextLayer"] = add(apMyData, &TB8UserTextQMO::StaticClass(), 15);
    Effects["IconsAddFolder"] = add(apMyData, &TB8UserIconFolder::StaticClass(), 15);
    Effects["IconsAddIconLayer"] = add(apMyData, &TB8UserIcon::StaticClass(), 15);
    Effects["GpsAddGPSFolder"] = add(apMyData, &TB8GpsQMOProxyFolder::StaticClass(), 7);
    Effects["GpsAddGPSLayer"] = add(apMyData, &TB8GpsQMOProxy::StaticClass(), 7);
    Effects["LayersAddFolder"] = add(apMapLayers, &TB8RenderElementFolder::StaticClass(), 15);

    // Commands that delete in a tree.
    auto remove = [this](int page) {
        return TB8ActionEffect{[=, this] { DeleteSelectedInPage(page); },
                               [this] { return static_cast<bool>(DeleteSelectedInPage); }};
    };
    for (const char* id : {"MarkersDeleteMapMarker", "LocationsDeleteSavedLocation", "LocationsDeleteFolder",
                           "StylesDeleteStyle", "StylesDeleteFolder"})
        Effects[id] = remove(apMain);
    for (const char* id : {"UserDataDeleteFolder", "UserDataDeleteShapesLayer", "UserDataDeleteTextLayer",
                           "UserDataDelete", "IconsDeleteFolder", "IconsDeleteIconLayer", "GpsDeleteFolder",
                           "GpsDeleteLayer"})
        Effects[id] = remove(apMyData);
    for (const char* id : {"LayersDeleteFolder", "LayersDeleteLayer"})
        Effects[id] = remove(apMapLayers);

    // The GUI controller's commands.
    Effects["ClipCopyMapToClipboard"] = {[this] { CopyMapToClipboard(); },
                                         [this] { return static_cast<bool>(CopyMapToClipboard); }};
    Effects["AppMapLegend"] = {[this] { ShowLegend(); }, [this] { return static_cast<bool>(ShowLegend); }};
    Effects["AppIncreaseGUIFontSize"] = {[this] { ChangeFontSize(1); },
                                         [this] { return static_cast<bool>(ChangeFontSize); }};
    Effects["AppDecreaseGUIFontSize"] = {[this] { ChangeFontSize(-1); },
                                         [this] { return static_cast<bool>(ChangeFontSize); }};

    // Requests that other windows answer on the bus.
    Effects["SearchAddressSearch"] = {[this] { TB8ControlerMsg::Instance()->Post(this, {msgShowAddressSearch}); }, {}};
    Effects["AppUpdate"] = {[this] { TB8ControlerMsg::Instance()->Post(this, {msgShowUpdateDialog}); }, {}};

    Effects["MarkersAddMapMarker"] = {[this] { AddMapMarkerAt(ViewCentre()); }, {}};
}
