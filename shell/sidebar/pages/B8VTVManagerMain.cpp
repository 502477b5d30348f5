/*
 * Drives the main tree, whose roots are held in Roots and whose nodes are sorted by KindOf into a
 * few kinds. The kind then decides the check type, what a click or double click does, what may be
 * changed or dropped, and which menu is built. Going to a place means converting its rectangle or
 * point to the render projection and posting it on the message bus; the map itself is not called.
 * Attach must run after any custom Roots are set, because it looks up the default ones only when
 * all are empty.
 */
#include "shell/sidebar/pages/B8VTVManagerMain.h"

#include <QAction>

#include "display/styles/B8ControlerScheme.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8SearchResults.h"
#include "platform/core/CodePage.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "shell/settings/B8ControlerSettings.h"

namespace {

// Falls back to NZTM while no projection controller exists, so callers always have a projection to
// compare with.
int RenderProjection()
{
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    return projection ? int(projection->CurrentProjection) : int(mpNZTM);
}

// Converts between projections; false when it cannot.
bool ConvertRect(int from, int to, const TRect& rect, TRect& result)
{
    // Equal projections are copied straight through, which also works without a projection
    // controller.
    if (from == to) {
        result = rect;
        return true;
    }
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    return projection && projection->ConvertRect(from, to, result, rect) == cpDone;
}

// Accepts null data, so the result of this function is the only thing callers have to test.
TQCItem* ItemOf(TB8VTVNodeData* data) { return data && (data->Flags & nfItem) ? data->Item : nullptr; }

} // namespace

TB8VTVManagerMain::TB8VTVManagerMain(TB8Treeview* tree) : TB8VTVManagerBase(tree)
{
    // The loader is a replaceable function; ApplyMapStyle calls whatever is set and treats an
    // empty one as a style that did not load.
    LoadStyle = [](const std::string& fileName) { return TB8ControlerScheme::Instance()->LoadScheme(fileName); };
}

TB8VTVManagerMain::~TB8VTVManagerMain() = default;

// Fills the roots from two independent sources. If the manager or the settings controller is
// absent, its entries keep the value they had.
void TB8VTVManagerMain::FindDefaultRoots()
{
    if (auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0))) {
        Roots[rootResults] = manager->GetSearchResultsRoot();
        Roots[rootStyles] = manager->GetMapStylesRoot();
        Roots[rootLocations] = manager->GetSavedLocationsRoot();
        Roots[rootMarkers] = manager->GetMapMarkersRoot();
        Roots[rootTrip] = manager->GetRoutesRoot();
    }
    if (TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0)) {
        Roots[rootMapBrowsing] = settings->Tree(TB8ControlerSettings::tMapBrowsing);
        Roots[rootUnits] = settings->Tree(TB8ControlerSettings::tMeasurement);
        Roots[rootCoordinates] = settings->Tree(TB8ControlerSettings::tCoordinates);
    }
}

// ---------------------------------------------------------------- kinds

TB8MainItemKind TB8VTVManagerMain::KindOf(TQCItem* item) const
{
    using K = TB8MainItemKind;
    // The first matching cast wins, so a class has to be tested before any class it derives from.
    // Other methods static_cast an item on the strength of the kind returned here, which holds
    // because each of those kinds comes from a successful dynamic_cast to the same class.
    if (!item) return K::Other;
    if (dynamic_cast<TB8MapMarkerRoot*>(item)) return K::MarkersRoot;
    if (dynamic_cast<TB8MapMarkerFolder*>(item)) return K::MarkerFolder;
    if (dynamic_cast<TB8MapMarker*>(item)) return K::Marker;
    if (dynamic_cast<TB8AbsGotoFolder*>(item)) return K::LocationFolder;
    if (dynamic_cast<TB8AbsGoto*>(item)) return K::Location;
    if (dynamic_cast<TB8AbsSearchResultRoot*>(item)) return K::ResultsRoot;
    if (dynamic_cast<TB8AbsSearchResult*>(item)) return K::Result;
    if (dynamic_cast<TB8SchemeEntryFolder*>(item)) return K::StyleFolder;
    if (dynamic_cast<TB8AbsSchemeEntry*>(item)) return K::Style;
    // The trip's classes live above this library: legs are the trip root's
    // children, roads the legs' children.
    if (TQCItem* trip = Roots[rootTrip]) {
        // Judged by depth alone: the root itself, its children, then its grandchildren. Anything
        // deeper falls through to Other.
        if (item == trip) return K::TripRoot;
        TQC* parent = item->GetParent();
        if (parent == trip) return K::TripLeg;
        if (parent && parent->GetParent() == trip) return K::TripRoad;
    }
    return K::Other;
}

// Tells the user's own entries from the supplied ones. Markers are not covered here and yield
// false; CanChange and AcceptsChild let them through by kind.
bool TB8VTVManagerMain::IsEditable(TQCItem* item)
{
    if (auto* folder = dynamic_cast<TB8AbsGotoFolder*>(item)) return folder->IsUserFolder();
    if (auto* location = dynamic_cast<TB8AbsGoto*>(item)) return location->IsUserLocation();
    if (auto* folder = dynamic_cast<TB8SchemeEntryFolder*>(item)) return folder->IsUserFolder();
    if (auto* entry = dynamic_cast<TB8AbsSchemeEntry*>(item)) return entry->IsUserScheme();
    return false;
}

// The top user folders belong to the tree's fixed structure: they take new children, yet CanChange
// refuses to rename, delete or drag them.
bool TB8VTVManagerMain::IsUserTopFolder(TQCItem* item) const
{
    if (!item) return false;
    if (auto* root = dynamic_cast<TB8GotoRoot*>(Roots[rootLocations]))
        if (item == root->GetUserFolderItem()) return true;
    if (auto* root = dynamic_cast<TB8SchemeEntryRoot*>(Roots[rootStyles]))
        if (item == root->GetUserFolderItem()) return true;
    return false;
}

// Shared by editing, deleting and dragging, so the three cannot disagree. A user folder inside the
// top user folder passes; the top folder itself and all roots do not.
bool TB8VTVManagerMain::CanChange(TQCItem* item) const
{
    using K = TB8MainItemKind;
    switch (KindOf(item)) {
    case K::MarkerFolder:
    case K::Marker: return true;
    case K::Location:
    case K::Style: return IsEditable(item);
    case K::LocationFolder:
    case K::StyleFolder: return IsEditable(item) && !IsUserTopFolder(item);
    default: return false;
    }
}

TQMsgResult TB8VTVManagerMain::Ask(const std::string& text, TQMsgKind kind, TQMsgButtons buttons)
{
    // The tree's own dialog service comes first, then the application's. With neither, a yes/no
    // question counts as No, so nothing is switched without consent, and a notice counts as
    // acknowledged.
    TQDialogService* dialogs = Dialogs;
    if (!dialogs)
        if (TQAppControl* app = TQAppControl::AccessInstance(0)) dialogs = app->DialogService();
    if (!dialogs) return buttons == TQMsgButtons::YesNo ? TQMsgResult::No : TQMsgResult::OK;
    return dialogs->MessageBox(text, kind, buttons);
}

// ---------------------------------------------------------------- going places

void TB8VTVManagerMain::ShowWorldRect(const TRect& rect, int projection)
{
    // Posts nothing when the conversion fails, and the user is not told; GotoLocation does its own
    // conversion where a message is wanted.
    TRect shown;
    if (ConvertRect(projection, RenderProjection(), rect, shown)) MessageBus().PostRect(this, shown, 0, {msgMapSetView});
}

// Ends in one of three ways: the view is shown directly when the projections agree, shown after
// the user lets the map switch projection, or converted to the render projection. Only a failed
// conversion brings up the notice at the end.
void TB8VTVManagerMain::GotoLocation(TB8AbsGoto* location)
{
    if (!location) return;
    const int from = location->GetCoordinateProjection();
    const TRect view = location->GetViewRect();
    if (from == RenderProjection()) {
        ShowWorldRect(view, from);
        return;
    }
    // The question is put only for locations that ask for their own projection; others go straight
    // to the conversion.
    if (location->GetAlignProjection()) {
        const std::string question = "The location is defined in a different projection (" + ProjectionToStr(from) +
                                     "). Switch to this projection?";
        if (Ask(question, TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes) {
            MessageBus().PostInt(this, from, {msgSwitchProjection});
            // The switch ran while the post did; a refused switch leaves the
            // view to be converted as below.
            if (from == RenderProjection()) {
                ShowWorldRect(view, from);
                return;
            }
        }
        // "No" (or a failed switch): the rectangle is in the location's
        // projection, so it is converted as for any other location.
    }
    TRect shown;
    if (ConvertRect(from, RenderProjection(), view, shown))
        MessageBus().PostRect(this, shown, 0, {msgMapSetView});
    else
        Ask("The location is not defined in the current render projection.", TQMsgKind::Information,
            TQMsgButtons::OK);
}

void TB8VTVManagerMain::ShowSearchResult(TB8AbsSearchResult* result)
{
    // A result without a location (the null point) has no place to show.
    if (result && !(result->GetLocation() == kEmptyPoint))
        ShowWorldRect(result->GetViewRect(), result->GetProjection());
}

void TB8VTVManagerMain::CentreOnMarker(TB8MapMarker* marker)
{
    // The marker's position is worked out in the render projection; if that fails, the map stays
    // where it is.
    TPoint shown;
    if (marker && GetMarkerPositionIn(*marker, static_cast<uint8_t>(RenderProjection()), shown))
        MessageBus().PostPoint(this, shown, 0, {msgMapCenterOn});
}

void TB8VTVManagerMain::ApplyMapStyle(TB8AbsSchemeEntry* entry)
{
    if (!entry) return;
    // The message follows a successful load only, so listeners are not told of a style that is not
    // in force.
    if (LoadStyle && LoadStyle(entry->GetSchemeFileName()))
        MessageBus().PostText(this, entry->GetDisplayName(), {msgSchemeApplied});
    // Zero means the style has no preferred projection, and the current one is kept.
    if (const uint8_t projection = entry->GetPreferredProjection(); projection != 0)
        MessageBus().PostInt(this, projection, {msgSwitchProjection});
}

// ---------------------------------------------------------------- nodes

void TB8VTVManagerMain::InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // The root's index is also its index in Roots; an empty entry gives a root node without an
    // item.
    if (node->Index >= 0 && node->Index < RootCount) data.Item = Roots[node->Index];
}

void TB8VTVManagerMain::Attach()
{
    // A single root set beforehand is enough to suppress the default lookup. A caller that wants
    // its own roots must therefore set every one it needs.
    bool any = false;
    for (TQCItem* root : Roots) any = any || root;
    if (!any) FindDefaultRoots();
    AttachTree();
    if (TB8Treeview* tree = Tree())
        if (TB8TreeNode* results = tree->RootNode(rootResults)) tree->SetExpanded(results, true);
}

void TB8VTVManagerMain::InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    using K = TB8MainItemKind;
    // Places, styles and markers get a button because a click on them acts at once. A marker
    // folder has a lasting state, so its box starts from GetShowMarkers, the value NodeChecked
    // writes back.
    switch (KindOf(data.Item)) {
    case K::Location:
    case K::Style:
    case K::Result:
    case K::Marker: node->CheckType = ctButton; break;
    case K::MarkerFolder:
        node->CheckType = ctCheckBox;
        node->Checked = static_cast<TB8MapMarkerFolder*>(data.Item)->GetShowMarkers();
        break;
    default: TB8VTVManagerBase::InitChildNode(node, data);
    }
}

int TB8VTVManagerMain::GetNodeChildCount(TB8VTVNodeData& data)
{
    // The result count and the number of child items may differ, and the smaller one is used so
    // that no node is made without an item. A count of 50 with 20 children gives 20, and a
    // negative count gives 0.
    if (auto* root = dynamic_cast<TB8AbsSearchResultRoot*>(ItemOf(&data))) {
        TQC* container = AsContainer(root);
        const int32_t items = container ? container->GetChildCount() : 0;
        return std::max(0, std::min(root->GetResultCount(), items));
    }
    return TB8VTVManagerBase::GetNodeChildCount(data);
}

void TB8VTVManagerMain::SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data)
{
    // The overview draws its mark in NZTM: the rectangle goes there first.
    TRect mark = kEmptyRect;
    // Every selection change posts a rectangle, even when nothing is selected. The empty one
    // replaces the last mark whenever the item is neither a result nor a location, has no place,
    // or cannot be converted.
    TQCItem* item = node ? ItemOf(data) : nullptr;
    TRect view;
    int projection = mpUnknown;
    if (auto* result = dynamic_cast<TB8AbsSearchResult*>(item)) {
        // A result without a location (the null point) gets no mark.
        if (!(result->GetLocation() == kEmptyPoint)) {
            view = result->GetViewRect();
            projection = result->GetProjection();
        }
    } else if (auto* location = dynamic_cast<TB8AbsGoto*>(item)) {
        view = location->GetViewRect();
        projection = location->GetCoordinateProjection();
    }
    // mpUnknown still standing here means that no rectangle was found, so there is nothing to
    // convert and mark stays empty.
    if (projection != mpUnknown && !ConvertRect(projection, mpNZTM, view, mark)) mark = kEmptyRect;
    MessageBus().PostRect(this, mark, 0, {msgOverviewShowRect});
}

void TB8VTVManagerMain::NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked)
{
    TQCItem* item = ItemOf(&data);
    using K = TB8MainItemKind;
    // Buttons and check boxes both arrive here. The checked value matters only for marker folders;
    // for the button kinds the click itself is the command.
    switch (KindOf(item)) {
    case K::Marker: CentreOnMarker(static_cast<TB8MapMarker*>(item)); break;
    case K::MarkerFolder:
        // The state is changed before the message goes out, so whoever redraws the overlay on
        // receiving it reads the new value.
        static_cast<TB8MapMarkerFolder*>(item)->SetShowMarkers(checked);
        MessageBus().Post(this, {msgMapOverlayChanged});
        break;
    case K::Location: GotoLocation(static_cast<TB8AbsGoto*>(item)); break;
    case K::Style: ApplyMapStyle(static_cast<TB8AbsSchemeEntry*>(item)); break;
    case K::Result: ShowSearchResult(static_cast<TB8AbsSearchResult*>(item)); break;
    default: TB8VTVManagerBase::NodeChecked(node, data, checked);
    }
}

void TB8VTVManagerMain::NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data)
{
    TQCItem* item = ItemOf(&data);
    using K = TB8MainItemKind;
    // Does what the node's button does, except for a result: the button shows its whole view
    // rectangle, while a double click only centres the map on its point. Marker folders are left
    // to the base here, so a double click does not toggle their markers.
    switch (KindOf(item)) {
    case K::Marker: CentreOnMarker(static_cast<TB8MapMarker*>(item)); break;
    case K::Location: GotoLocation(static_cast<TB8AbsGoto*>(item)); break;
    case K::Style: ApplyMapStyle(static_cast<TB8AbsSchemeEntry*>(item)); break;
    case K::Result:
        // A result without a location (the null point) does not move the map.
        if (const TPoint at = static_cast<TB8AbsSearchResult*>(item)->GetLocation(); !(at == kEmptyPoint))
            MessageBus().PostPoint(this, at, 0, {msgMapCenterOn});
        break;
    default: TB8VTVManagerBase::NodeDblClicked(node, data);
    }
}

// Locations, styles, markers and their folders are judged by CanChange; a node without an item
// reaches it as null and is refused.
bool TB8VTVManagerMain::CanEditNode(TB8TreeNode*, TB8VTVNodeData& data) { return CanChange(ItemOf(&data)); }
bool TB8VTVManagerMain::CanDeleteNode(TB8VTVNodeData& data) { return CanChange(ItemOf(&data)); }
bool TB8VTVManagerMain::CanDragNode(TB8VTVNodeData& data) { return CanChange(ItemOf(&data)); }

void TB8VTVManagerMain::SetNodeCaption(TB8TreeNode* node, TB8VTVNodeData& data, const std::string& text)
{
    TQCItem* item = ItemOf(&data);
    // Styles are announced by message with the entry itself as sender, and this happens before the
    // base handles the caption.
    if (auto* entry = dynamic_cast<TB8AbsSchemeEntry*>(item)) MessageBus().PostText(entry, text, {msgSchemeRenamed});
    if (auto* marker = dynamic_cast<TB8MapMarker*>(item)) {
        // The marker takes its new text before the overlay message, so a redraw prompted by it
        // shows that text. The base call at the end runs for every kind.
        marker->SetText(text);
        MessageBus().Post(this, {msgMapOverlayChanged});
    }
    TB8VTVManagerBase::SetNodeCaption(node, data, text);
}

bool TB8VTVManagerMain::AcceptsChild(TQCItem* item, TQCItem* container)
{
    // A refusal by the base is final; the kinds below can only narrow what it allows.
    if (!TB8VTVManagerBase::AcceptsChild(item, container)) return false;
    using K = TB8MainItemKind;
    // Items stay within their own family. A marker may go into a marker folder or directly under
    // the markers root, whereas a user location may go into a user folder but not into a supplied
    // one or the root. The top user folder counts as editable, so it does accept drops.
    const K kind = KindOf(item), target = KindOf(container);
    switch (kind) {
    case K::Marker:
    case K::MarkerFolder: return target == K::MarkerFolder || target == K::MarkersRoot;
    case K::Location:
    case K::LocationFolder: return IsEditable(item) && target == K::LocationFolder && IsEditable(container);
    case K::Style:
    case K::StyleFolder: return IsEditable(item) && target == K::StyleFolder && IsEditable(container);
    default: return false;
    }
}

// ---------------------------------------------------------------- commands

QAction* TB8VTVManagerMain::FindAction(const std::string& caption, const std::string& hint)
{
    // Actions are found by their visible caption, so the strings in BuildActions must match the
    // action table letter for letter, with any ampersand and dots.
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    TQActionList* list = actions ? actions->ActionList() : nullptr;
    if (!list) return nullptr;
    // Caption and hint are converted from code page 1252 to UTF-8 before they become a QString,
    // because fromStdString expects UTF-8.
    const QString text = QString::fromStdString(platform::Cp1252ToUtf8(caption));
    const QString tip = QString::fromStdString(platform::Cp1252ToUtf8(hint));
    for (int i = 0; i < list->Count(); ++i) {
        QAction* action = list->Action(i);
        // The first match wins. The hint is needed where captions repeat: "Copy" stands for a
        // search result, all results or another item, and only the status tip tells them apart.
        if (action && action->text() == text && (hint.empty() || action->statusTip() == tip)) return action;
    }
    return nullptr;
}

bool TB8VTVManagerMain::BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data)
{
    TQCItem* item = ItemOf(data);
    // An action that is not found is skipped without a trace in the menu, so a changed caption
    // shows up as a missing entry.
    auto add = [&list](const std::string& caption, const std::string& hint = "") {
        if (QAction* action = FindAction(caption, hint)) list.AddAction(action);
    };
    auto separator = [&list] { list.AddSeparator(); };
    using K = TB8MainItemKind;
    switch (KindOf(item)) {
    case K::MarkersRoot:
        add("Add Map Marker Folder");
        add("Add Map Marker");
        separator();
        add("Clear Map Markers...");
        break;
    case K::MarkerFolder:
        add("Clear Map Markers...");
        add("Add Map Marker Folder");
        add("Add Map Marker");
        separator();
        add("Delete Map Marker Folder...");
        break;
    case K::Marker:
        add("Map Marker Properties...");
        separator();
        add("Delete Map Marker");
        break;
    case K::LocationFolder:
        // A supplied folder adds nothing, which leaves the list as it was passed in; the return
        // value then depends on what it already held.
        if (!IsEditable(item)) break;
        add("Save Current Location");
        add("New Saved Location Folder");
        add("Animate");
        separator();
        add("Sort");
        // The top user folder can be filled and sorted but not deleted, in line with CanChange.
        if (!IsUserTopFolder(item)) {
            separator();
            add("Delete Folder", "Delete selected saved location folder and all its contents");
        }
        list.AddCopyPaste(true, true, true);
        break;
    case K::Location:
        if (IsEditable(item)) {
            add("Proerties");
            add("Delete Saved Location");
            separator();
        }
        add("Copy", "Copy Item");
        break;
    case K::ResultsRoot: {
        auto* root = static_cast<TB8AbsSearchResultRoot*>(item);
        add("Copy item(s) to Clipboard");
        add("Copy", "Copy Search Results to User Icons");
        separator();
        add("Clear Search Results");
        // Paging entries depend on the root's state. Stored extra names bring up "Previous", and a
        // next index beyond the first brings up "Next": first 0 and next 20 offer it, first 20 and
        // next 0 do not. The separator is added only when at least one of them applies.
        const bool earlier = !root->GetExtraNames().empty();
        const bool more = root->GetNextIndex() > root->GetFirstIndex();
        if (earlier || more) {
            separator();
            if (earlier) add("Previous");
            if (more) add("Next");
        }
        break;
    }
    case K::Result: add("Copy", "Copy Search Result to User Icon"); break;
    case K::StyleFolder:
        if (!IsEditable(item)) break;
        add("New Map Style");
        add("New Map Style Folder");
        separator();
        add("Sort");
        if (!IsUserTopFolder(item)) {
            separator();
            add("Delete Folder", "Delete selected map style folder and all its contents");
        }
        break;
    case K::Style:
        if (IsEditable(item)) add("Delete Style");
        break;
    case K::TripRoot:
        add("Calculate Shortest Route");
        add("Copy item(s) to Clipboard");
        separator();
        add("Clear Current Route");
        separator();
        add("Copy Route to User Data as Polyline");
        break;
    case K::TripLeg:
    case K::TripRoad: add("Copy Route to User Data as Polyline"); break;
    default: break;
    }
    // False tells the caller that there is nothing to show, as for kinds without a case above when
    // the list came in empty.
    return list.Count() > 0;
}
