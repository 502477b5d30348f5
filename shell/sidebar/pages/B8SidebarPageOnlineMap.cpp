/*
 * Runs a tree whose ticks, buttons and double clicks steer the online map through messages on the
 * TB8ControlerMsg bus. The page builds the tree and puts a TB8VTVManagerBrowseMap on it, which
 * fills the roots from the settings and the data access controller and turns gestures into posts.
 * Positions are converted to EPSG:3857 before they are posted. The tree stays disabled until
 * msgBrowserMapLoaded arrives. Page and manager each register on the bus under their own pointer
 * and must remove those handlers before they die.
 */
#include "shell/sidebar/pages/B8SidebarPageOnlineMap.h"

#include <QBoxLayout>
#include <QFrame>
#include <algorithm>

#include "display/view/B8ControlerEditing.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"

namespace {

TB8AbsSearchResult* SearchResultOf(const TB8VTVNodeData& data)
{
    // The flag is tested before Item is cast; a node without it, or with an item of another type,
    // gives null, which callers use to choose their branch.
    return (data.Flags & nfItem) ? dynamic_cast<TB8AbsSearchResult*>(data.Item) : nullptr;
}

TB8AbsGoto* SavedLocationOf(const TB8VTVNodeData& data)
{
    return (data.Flags & nfItem) ? dynamic_cast<TB8AbsGoto*>(data.Item) : nullptr;
}

} // namespace

TB8VTVManagerBrowseMap::~TB8VTVManagerBrowseMap()
{
    // The handler captured this, so leaving it registered would let a later message call a
    // destroyed manager. A null bus has nothing to remove.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
}

void TB8VTVManagerBrowseMap::Attach()
{
    AttachTree();
    Tree()->setEnabled(false);
    // The handler asks for the tree again when the message arrives, since it may be gone by then.
    TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgBrowserMapLoaded}, [this](void*) {
        if (Tree())
            Tree()->setEnabled(true);
    });
    TB8Treeview* tree = Tree();
    TB8TreeNode* options = tree->RootNode(0);
    tree->SetExpanded(options, true);
    tree->SetExpanded(tree->RootNode(1), true);
    auto* settings = TB8ControlerSettings::AccessInstance(0);
    // Besides the first two roots, the child of the options root whose item is the settings'
    // MapTypeFolder is opened, found by comparing pointers.
    if (options && settings && settings->MapTypeFolder)
        for (int i = 0; i < tree->ChildCount(options); ++i)
            if (TB8TreeNode* child = tree->Child(options, i); child && child->Data.Item == settings->MapTypeFolder)
                tree->SetExpanded(child, true);
}

void TB8VTVManagerBrowseMap::InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // Root 0 shows the online map settings. Without a settings controller its Item is left as it
    // came.
    if (node->Index == 0) {
        if (auto* settings = TB8ControlerSettings::AccessInstance(0))
            data.Item = settings->Tree(TB8ControlerSettings::tOnlineMap);
        return;
    }
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0);
    if (!access)
        return;
    TQC* roots[] = {access->SearchResultsRoot, access->SavedLocationsRoot, access->UserObjectsRoot,
                    access->UserIconsRoot};
    // Roots 1 to 4 map to array slots 0 to 3, so root 3 takes roots[2], the user objects.
    if (node->Index >= 1 && node->Index <= 4)
        data.Item = roots[node->Index - 1];
}

void TB8VTVManagerBrowseMap::InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // A search result's tick is read from the result's own mark, so a node that is set up again
    // shows the same state. A saved location gets a button, as pressing it moves the map and
    // leaves nothing switched on.
    if (TB8AbsSearchResult* result = SearchResultOf(data)) {
        node->CheckType = ctCheckBox;
        node->Checked = result->GetMark();
    } else if (SavedLocationOf(data)) {
        node->CheckType = ctButton;
    } else {
        TB8VTVManagerUserDataBase::InitChildNode(node, data);
    }
}

void TB8VTVManagerBrowseMap::InitExtraNode(TB8TreeNode* node, TB8VTVNodeData& parentData, TB8VTVNodeData& data)
{
    // The base class goes first because the flags and item read below are taken from the data it
    // sets up.
    TB8VTVManagerUserDataBase::InitExtraNode(node, parentData, data);
    if (!(data.Flags & nfMapObject))
        return;
    if (dynamic_cast<TB8UserTextQMO*>(data.Item))
        return; // texts have no place on the online map
    node->CheckType = ctCheckBox;
    // Object numbers start at 1 while node indexes start at 0: the first child is object 1.
    // NodeChecked adds the same 1, and the two must agree. A map object ID above 0 shows as a
    // tick.
    const int32_t number = node->Index + 1;
    if (auto* icons = dynamic_cast<TB8UserIcon*>(data.Item))
        node->Checked = icons->GetMapObjectID(number) > 0;
    else if (auto* shapes = dynamic_cast<TB8UserQMO*>(data.Item))
        node->Checked = shapes->GetMapObjectID(number) > 0;
}

int TB8VTVManagerBrowseMap::GetNodeChildCount(TB8VTVNodeData& data)
{
    // The count is kept within the children that exist: a reported 120 with 100 children gives 100
    // rows, and a negative count gives none.
    if (auto* results = (data.Flags & nfItem) ? dynamic_cast<TB8AbsSearchResultRoot*>(data.Item) : nullptr)
        return std::clamp(results->GetResultCount(), 0, results->GetChildCount());
    return TB8VTVManagerUserDataBase::GetNodeChildCount(data);
}

// ---------------------------------------------------------------- posting

bool TB8VTVManagerBrowseMap::ShowOnBrowser(TQCItem* item, int32_t objectNumber, bool checked)
{
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // A search result is posted whole, with number 0. The return value tells NodeChecked whether
    // the item was handled here; false sends the tick on to the base class.
    if (dynamic_cast<TB8AbsSearchResult*>(item)) {
        bus->PostItem(this, item, 0, {checked ? msgBrowserAddSearchResult : msgBrowserRemoveSearchResult});
        return true;
    }
    auto* collection = dynamic_cast<TQCBaseMO*>(item);
    if (!collection)
        return false;
    // If the collection being ticked is the editor's current target, the editor is given a null
    // target before the object is posted, and the trees are asked to refresh. Unticking leaves the
    // editor alone.
    if (checked)
        if (TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
            editing && editing->Target == collection) {
            editing->StartEdit(nullptr, 0, false);
            bus->Post(this, {msgUserDataTreeRefresh});
        }
    bus->PostItem(this, static_cast<TQC*>(collection), objectNumber,
                  {checked ? msgBrowserAddMapObject : msgBrowserRemoveMapObject});
    return true;
}

void TB8VTVManagerBrowseMap::BrowserShowRect(const TRect& rect, int projection, int32_t value)
{
    const TRect shown = ConvertWorldRect(rect, projection, mpEPSG3857);
    // An empty rectangle after conversion posts nothing, so the map stays where it is.
    if (shown == kEmptyRect)
        return;
    TB8ControlerMsg::Instance()->PostRect(this, shown, value, {msgBrowserMapShowRect});
}

void TB8VTVManagerBrowseMap::BrowserCentreOn(TPoint point, int projection)
{
    TPoint shown = point;
    // A point already in EPSG:3857 is posted unchanged. Otherwise a missing projection controller
    // or any result but cpDone ends the call without moving the map.
    if (projection != mpEPSG3857) {
        TQControlerMapDataProjection* p = TQControlerMapDataProjection::AccessInstance(0);
        if (!p || p->ConvertNativePoint(projection, mpEPSG3857, shown, point) != cpDone)
            return;
    }
    TB8ControlerMsg::Instance()->PostPoint(this, shown, 0, {msgBrowserMapCenterOn});
}

void TB8VTVManagerBrowseMap::ShowNodeRect(const TRect& rect, int value)
{
    // The rectangle carries no projection of its own and is taken to be in the current render
    // projection.
    BrowserShowRect(rect, CurrentRenderProjection(), value);
}

// ---------------------------------------------------------------- gestures

void TB8VTVManagerBrowseMap::NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked)
{
    // Saved locations are handled before ShowOnBrowser and whatever checked says, because their
    // button is a press and not a state.
    if (TB8AbsGoto* location = SavedLocationOf(data)) {
        BrowserShowRect(location->GetViewRect(), location->GetCoordinateProjection(), 0);
        return;
    }
    if (!ShowOnBrowser(data.Item, node->Index + 1, checked)) {
        TB8VTVManagerUserDataBase::NodeChecked(node, data, checked);
        return;
    }
    // Unticking removes the marker or object without moving the map; ticking also brings the map
    // to it.
    if (!checked)
        return;
    if (TB8AbsSearchResult* result = SearchResultOf(data))
        BrowserCentreOn(result->GetLocation(), result->GetProjection());
    else if (data.Flags & nfMapObject)
        ZoomToNode(node, data, -2);
}

void TB8VTVManagerBrowseMap::NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // A double click moves the map just as a tick does, but neither posts a marker nor changes the
    // tick.
    if (TB8AbsGoto* location = SavedLocationOf(data))
        BrowserShowRect(location->GetViewRect(), location->GetCoordinateProjection(), 0);
    else if (TB8AbsSearchResult* result = SearchResultOf(data))
        BrowserCentreOn(result->GetLocation(), result->GetProjection());
    else
        TB8VTVManagerUserDataBase::NodeDblClicked(node, data);
}

void TB8VTVManagerBrowseMap::SearchCommand()
{
    // The box opens with the last search text. Cancelling returns before LastSearchText is
    // changed.
    std::string text = LastSearchText;
    if (!InputQuery("New Search", "Search For", text))
        return;
    LastSearchText = text;
    TB8ControlerMsg::Instance()->PostText(this, text, {msgSearchPlaces});
}

bool TB8VTVManagerBrowseMap::BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data)
{
    if (list.Purpose != TB8VTVActionList::puPopupMenu || !node || !data || !(data->Flags & nfItem) || !data->Item)
        return false;
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0);
    if (!access)
        return false;
    static const char* const kColours[] = {"Blue Markers", "Green Markers", "Orange Markers", "Red Markers"};
    // Adds four colour commands with consecutive tags: 1 to 4 for search markers and 5 to 8 for
    // icon markers, so orange icons post 5 + 2 = 7. The tag and message are captured by value
    // because the click comes after this method has returned.
    auto markers = [&](int firstTag, TB8MsgId message) {
        for (int i = 0; i < 4; ++i)
            list.AddProc(kColours[i], firstTag + i, [this, tag = firstTag + i, message](QAction*) {
                TB8ControlerMsg::Instance()->PostInt(this, tag, {message});
            });
    };
    if (data->Item == static_cast<TQCItem*>(access->SearchResultsRoot)) {
        list.AddProc("New Search...", -1, [this](QAction*) { SearchCommand(); });
        list.AddSeparator();
        list.AddProc("Clear Search Markers", -1, [this](QAction*) {
            TB8ControlerMsg::Instance()->PostItem(this, this, 0, {msgBrowserClearSearchResults});
        });
        list.AddSeparator();
        markers(1, msgSetBrowserSearchMarker);
    } else if (data->Item == static_cast<TQCItem*>(access->UserIconsRoot)) {
        list.AddProc("Clear Icon Markers", -1, [this](QAction*) {
            TB8ControlerMsg::Instance()->PostItem(this, this, 0, {msgBrowserClearUserIcons});
        });
        list.AddSeparator();
        markers(5, msgSetBrowserIconMarker);
    }
    // A node other than the two roots above adds nothing here, so the answer then depends on what
    // the list already held.
    return list.Count() > 0;
}

// ---------------------------------------------------------------- page

TB8SidebarPageBrowser::~TB8SidebarPageBrowser()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
}

void TB8SidebarPageBrowser::AttachTo(QWidget* host)
{
    TB8CustomControlerSidebarPage::AttachTo(host);
    // BrowseTree is looked up when the message arrives, so the handler doesn't depend on the tree
    // existing yet. The manager enables the tree on the same message; doing it twice changes
    // nothing.
    TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgBrowserMapLoaded}, [this](void*) {
        if (BrowseTree && BrowseTree->Tree())
            BrowseTree->Tree()->setEnabled(true);
    });
}

void TB8SidebarPageBrowser::Detach()
{
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->PostInt(this, 0, {msgSetBrowserMapType}); // back to the street map
    // This drops the page's handlers, which AttachTo adds again. The manager's are registered
    // under its own pointer and stay until it is destroyed.
    bus->RemoveHandlers(this);
    TB8CustomControlerSidebarPage::Detach();
}

void TB8SidebarPageBrowser::BuildControls(QWidget* host)
{
    TB8CustomControlerSidebarPage::BuildControls(host);
    TB8Treeview* tree = NewPageTree(host, PageTreeColour());
    PageColumn(host)->addWidget(tree);
    // If controls are built again, the assignment destroys the former manager, whose destructor
    // takes its handlers off the bus.
    BrowseTree = std::make_unique<TB8VTVManagerBrowseMap>(tree);
    BrowseTree->SetInfoTextColor(PageTreeStaticTextColour());
    BrowseTree->Attach();
    tree->setFrameShape(QFrame::NoFrame);
}
