// The online-map tree: what each check, click and menu command posts, the
// disabled tree before the online map has loaded, and nothing posted for
// what cannot be had in Web Mercator.
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include "display/view/B8ControlerEditing.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/pages/B8SidebarPageOnlineMap.h"
#include "shell/sidebar/tests/support/SidebarItems.h"
#include "shell/sidebar/tests/support/SidebarTrees.h"

using testsupport::SetBlock;

namespace {

using testsupport::MOBlockBuilder;

// Fixture that plugs its own roots into the shared data access controller and listens on the
// message bus. Tests build a view and a manager, drive them through Check and Click, and compare
// the resulting lines in log. Rectangles, points and search texts are kept in separate lists for
// closer checks.
struct OnlineMap : ::testing::Test {
    void SetUp() override
    {
        ProductProjection()->SetProjection(mpNZTM);
        TB8ControlerSettings::Instance();
        results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
        for (int i = 0; i < 3; ++i) {
            // The results lie 1000 units, or 100 m, apart, so the posted point shows which one was
            // used.
            auto* r = AddItem<TB8SearchResult>(results.get(), "Place " + std::to_string(i));
            r->SetLocation({17500000 + i * 1000, 59200000});
        }
        results->SetResultCount(2); // the third is not shown
        locations = NewItem<TB8GotoRoot>(nullptr, -1, "Saved Locations");
        // Saved locations are stored as a view with a corner and a size; 20000 units make this one
        // 2 km wide and high.
        good = AddItem<TB8Goto>(locations.get(), "Wellington");
        good->SetViewLeft(17480000);
        good->SetViewTop(54300000);
        good->SetViewWidth(20000);
        good->SetViewHeight(20000);
        bad = AddItem<TB8Goto>(locations.get(), "Nowhere");
        // With an unknown projection this view cannot be converted to Web Mercator, which is the
        // case where nothing may be posted.
        bad->SetCoordinateProjection(mpUnknown);
        objects = NewItem<TSbRoot>(nullptr, -1, "My Data");
        shapes = AddItem<TB8UserQMO>(objects.get(), "Shapes");
        SetBlock(shapes, MOBlockBuilder()
                             .Points(mokPolygon, {{17500000, 59200000}, {17500100, 59200000}, {17500100, 59200100}})
                             .Points(mokPolyline, {{17510000, 59210000}, {17510010, 59210010}})
                             .Build());
        // Object numbers start at 1, so 2 is the polyline. Its stored identifier makes its row
        // start out checked, while the polygon's stays unchecked.
        shapes->SetMapObjectID(2, 44); // already on the online map
        texts = AddItem<TB8UserTextQMO>(objects.get(), "Texts");
        SetBlock(texts, MOBlockBuilder().TextPoint({17500000, 59200000}, "Hut").Build());
        icons = NewItem<TSbRoot>(nullptr, -1, "Icons");
        auto* access = TB8ControlerDataAccess::Instance();
        // The controller receives plain pointers and the fixture keeps ownership, which is why
        // TearDown sets them back to null before the roots are destroyed.
        access->SearchResultsRoot = results.get();
        access->SavedLocationsRoot = locations.get();
        access->UserObjectsRoot = objects.get();
        access->UserIconsRoot = icons.get();

        auto* bus = TB8ControlerMsg::Instance();
        auto name = [](int m) { return std::to_string(m); };
        // Adding, removing and clearing all log as "item", so the lines do not tell these messages
        // apart; the tests rely on their order and number. Passing this as the key lets TearDown
        // remove the handlers together.
        bus->AddItemHandler(this,
                            {msgBrowserAddSearchResult, msgBrowserRemoveSearchResult, msgBrowserAddMapObject,
                             msgBrowserRemoveMapObject, msgBrowserClearSearchResults, msgBrowserClearUserIcons},
                            [this](void*, void* item, int32_t v) { Log("item", item, v); });
        // The rectangle goes into rects and only its accompanying value into log, so clearing one
        // list leaves the other as it was.
        bus->AddRectHandler(this, {msgBrowserMapShowRect}, [this](void*, const TRect& r, int32_t v) {
            rects.push_back(r);
            Log("rect", nullptr, v);
        });
        bus->AddPointHandler(this, {msgBrowserMapCenterOn}, [this](void*, const TPoint& p, int32_t v) {
            points.push_back(p);
            Log("centre", nullptr, v);
        });
        // The three integer messages also share one word in log, leaving the value to distinguish
        // them.
        bus->AddIntHandler(this, {msgSetBrowserSearchMarker, msgSetBrowserIconMarker, msgSetBrowserMapType},
                           [this](void*, int32_t v) { Log("int", nullptr, v); });
        // Search texts bypass log, so a search started from the menu leaves no line there.
        bus->AddTextHandler(this, {msgSearchPlaces}, [this](void*, const std::string& t) { texts_.push_back(t); });
        bus->AddNotifyHandler(this, {msgUserDataTreeRefresh}, [this](void*) { Log("refresh", nullptr, 0); });
        (void)name;
    }
    void TearDown() override
    {
        // The handlers capture this and the bus outlives the fixture, so they have to go before
        // the members do. Ending an edit further down is then no longer logged either.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        auto* access = TB8ControlerDataAccess::Instance();
        access->SearchResultsRoot = access->SavedLocationsRoot = access->UserObjectsRoot = access->UserIconsRoot =
            nullptr;
        // Asking with 0 may return null when a test never used the editing controller, hence the
        // check. An open edit has to end while the layer it targets still exists.
        if (auto* editing = TB8ControlerEditing::AccessInstance(0))
            editing->EndEdit();
        // The runner installed by the menu test refers to that test's local variables and must not
        // survive it.
        SetInputQueryRunner(nullptr);
    }
    // Writes one line of kind, item name and value, such as "item result1 0". A null item leaves
    // the name out, as in "rect -2", and an item that is neither the results root, one of its
    // results nor the shapes layer reads "other".
    void Log(const char* kind, void* item, int32_t value)
    {
        std::string who = item == results.get() ? "results" : item == shapes ? "shapes" : item ? "other" : "";
        for (int i = 0; i < results->GetChildCount(); ++i)
            if (item == results->GetChild(i))
                who = "result" + std::to_string(i);
        log.push_back(std::string(kind) + (who.empty() ? "" : " " + who) + " " + std::to_string(value));
    }
    // Follows child indexes down from a root: {3, 0, 1} is the My Data root, its Shapes layer,
    // then the polyline. The path must not be empty, and a missing node gives null.
    TB8TreeNode* Node(TB8Treeview& view, std::vector<int> path)
    {
        TB8TreeNode* node = view.RootNode(path[0]);
        for (size_t i = 1; i < path.size() && node; ++i)
            node = view.Child(node, path[i]);
        return node;
    }
    // Stands in for a click on the check box: the new state is stored in the node first, then the
    // manager is told about it.
    void Check(TB8VTVManagerBrowseMap& tree, TB8TreeNode* node, bool on)
    {
        node->Checked = on;
        tree.NodeChecked(node, node->Data, on);
    }
    // Lists a node's menu as captions, with "-" for a separator, and gives an empty list when
    // BuildActions declines. The purpose has to be set before the build because the same node can
    // answer differently for a popup and for a bar.
    std::vector<std::string> MenuOf(TB8VTVManagerBrowseMap& tree, TB8TreeNode* node, uint8_t purpose)
    {
        TB8VTVActionList list;
        list.Purpose = purpose;
        std::vector<std::string> captions;
        if (tree.BuildActions(list, node, &node->Data))
            for (int i = 0; i < list.Count(); ++i)
                captions.push_back(list.Items(i).Kind == vakSeparator ? "-" : list.Items(i).Caption);
        return captions;
    }
    // Builds the popup afresh and runs the entry with this caption. A caption that is not found
    // does nothing, so it shows only as a line missing from log.
    void Click(TB8VTVManagerBrowseMap& tree, TB8TreeNode* node, const std::string& caption)
    {
        TB8VTVActionList list;
        list.Purpose = TB8VTVActionList::puPopupMenu;
        tree.BuildActions(list, node, &node->Data);
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i).Caption == caption)
                list.Items(i).Proc(nullptr);
    }

    std::unique_ptr<TB8SearchResultRoot> results;
    std::unique_ptr<TB8GotoRoot> locations;
    TB8Goto *good = nullptr, *bad = nullptr;
    std::unique_ptr<TSbRoot> objects, icons;
    TB8UserQMO* shapes = nullptr;
    TB8UserTextQMO* texts = nullptr;
    std::vector<std::string> log, texts_;
    std::vector<TRect> rects;
    std::vector<TPoint> points;
};

// Fixes the order of the five roots that the paths in the other tests depend on: online map,
// search results, saved locations, user objects, user icons.
TEST_F(OnlineMap, NodesAndTheirChecks)
{
    TB8Treeview view;
    TB8VTVManagerBrowseMap tree(&view);
    tree.Attach();
    ASSERT_EQ(view.RootNodeCount(), 5);
    EXPECT_EQ(Node(view, {0})->Data.Item, TB8ControlerSettings::Instance()->Tree(TB8ControlerSettings::tOnlineMap));
    EXPECT_TRUE(view.IsExpanded(Node(view, {0})));
    EXPECT_TRUE(view.IsExpanded(Node(view, {1})));
    EXPECT_FALSE(view.IsExpanded(Node(view, {2})));
    EXPECT_EQ(view.ChildCount(Node(view, {1})), 2); // results to show, not items
    EXPECT_EQ(Node(view, {1, 0})->CheckType, ctCheckBox);
    // A saved location is a button rather than a check box because it triggers a move of the map
    // and has no state to keep.
    EXPECT_EQ(Node(view, {2, 0})->CheckType, ctButton);
    ASSERT_EQ(view.ChildCount(Node(view, {3, 0})), 2);
    TB8TreeNode* polygon = Node(view, {3, 0, 0});
    EXPECT_EQ(polygon->Data.Flags, static_cast<uint32_t>(nfMapObject));
    // An object's node carries its layer as the item; which object is meant comes from the node's
    // position, through GetSelectionValue.
    EXPECT_EQ(polygon->Data.Item, shapes);
    EXPECT_EQ(polygon->CheckType, ctCheckBox);
    EXPECT_FALSE(polygon->Checked);
    EXPECT_TRUE(Node(view, {3, 0, 1})->Checked); // stored identifier above 0
    EXPECT_EQ(tree.GetSelectionValue(Node(view, {3, 0, 1})), 2);
    ASSERT_EQ(view.ChildCount(Node(view, {3, 1})), 1);
    EXPECT_EQ(Node(view, {3, 1, 0})->CheckType, ctNone); // a text has no place there
    // Read-only: no rename, delete or drag, and no bar.
    for (TB8TreeNode* node : {Node(view, {1, 0}), Node(view, {3, 0}), polygon}) {
        EXPECT_FALSE(tree.CanEditNode(node, node->Data));
        EXPECT_FALSE(tree.CanDeleteNode(node->Data));
        EXPECT_FALSE(tree.CanDragNode(node->Data));
    }
    // The same root does offer a popup menu, so this shows that the purpose decides.
    EXPECT_TRUE(MenuOf(tree, Node(view, {1}), TB8VTVActionList::puActionBar).empty());
}

TEST_F(OnlineMap, ChecksPostAddAndCentreAndUncheckingRemovesOnly)
{
    TB8Treeview view;
    TB8VTVManagerBrowseMap tree(&view);
    tree.Attach();
    Check(tree, Node(view, {1, 1}), true);
    Check(tree, Node(view, {1, 1}), false);
    // Checking posts the item and then the centre. Unchecking posts the item alone, which is why a
    // single point is expected.
    EXPECT_EQ(log, (std::vector<std::string>{"item result1 0", "centre 0", "item result1 0"}));
    ASSERT_EQ(points.size(), 1u);
    // Where PROJ puts the result (NZTM takes northing first), to the decimetre.
    const auto expected = testsupport::RunCs2cs("EPSG:2193", "EPSG:3857", {{5920000.0, 1750100.0}});
    ASSERT_EQ(expected.size(), 1u);
    // Posted points are in decimetres as well, hence the division by 10 before comparing with
    // metres.
    EXPECT_NEAR(points[0].X / 10.0, expected[0].first, 0.1);
    EXPECT_NEAR(points[0].Y / 10.0, expected[0].second, 0.1);

    log.clear();
    Check(tree, Node(view, {3, 0, 0}), true);
    Check(tree, Node(view, {3, 0, 0}), false);
    // The item's value is the object number, 1 for the polygon. The rectangle's value is -2 when
    // it follows a check and 0 when it follows a double click.
    EXPECT_EQ(log, (std::vector<std::string>{"item shapes 1", "rect -2", "item shapes 1"}));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_GE(rects[0].Right - rects[0].Left, 1000); // at least 100 m about the tiny polygon

    log.clear();
    tree.NodeDblClicked(Node(view, {3, 0, 1}), Node(view, {3, 0, 1})->Data);
    EXPECT_EQ(log, std::vector<std::string>{"rect 0"});
}

TEST_F(OnlineMap, ObjectNodesShowTheirRealCaptionsAndStillCheckAndPost)
{
    // The block is replaced before the tree is attached, so that the nodes are made for two texts
    // instead of the fixture's one.
    SetBlock(texts, MOBlockBuilder()
                        .TextPoint({17500000, 59200000}, "Hut")
                        .StretchedText({17502000, 59200000}, "Big Bay", 300)
                        .Build());
    auto* pins = AddItem<TB8UserIcon>(icons.get(), "Pins");
    SetBlock(pins, MOBlockBuilder().TextPoint({17500000, 59200000}, "Camp", 7).Build());
    // The identifier on object 1 is what makes the Camp row start out checked.
    pins->SetMapObjectID(1, 9);
    TB8Treeview view;
    TB8VTVManagerBrowseMap tree(&view);
    tree.Attach();
    struct Row {
        std::vector<int> path;
        const char* caption;
        const char* info;
        int image;
        TB8CheckType check;
        bool checked;
    } rows[] = {
        {{3, 0, 0}, "3 point(s)", "Shape", 117, ctCheckBox, false},
        {{3, 0, 1}, "2 point(s)", "Line", 118, ctCheckBox, true},
        {{3, 1, 0}, "Hut", "Fixed Text", 122, ctNone, false},
        {{3, 1, 1}, "Big Bay", "Sizeable Text", 121, ctNone, false},
        {{4, 0, 0}, "Camp", "Icon", 120, ctCheckBox, true},
    };
    for (const Row& r : rows) {
        TB8TreeNode* n = Node(view, r.path);
        ASSERT_NE(n, nullptr) << r.caption;
        std::string caption, info;
        tree.GetNodeCaption(n, n->Data, caption);
        tree.GetNodeInfoText(n, n->Data, info);
        EXPECT_EQ(caption, r.caption);
        EXPECT_EQ(info, r.info) << r.caption;
        EXPECT_EQ(tree.GetNodeImageIndex(n, n->Data), r.image) << r.caption;
        EXPECT_EQ(n->CheckType, r.check) << r.caption;
        EXPECT_EQ(n->Checked, r.checked) << r.caption;
        // Index counts from 0 and the selection value from 1, the same shift as in the stored
        // object numbers.
        EXPECT_EQ(tree.GetSelectionValue(n), n->Index + 1) << r.caption;
    }
    // The icon's check still posts: off removes it only, on adds and shows it.
    TB8TreeNode* camp = Node(view, {4, 0, 0});
    Check(tree, camp, false);
    Check(tree, camp, true);
    EXPECT_EQ(log, (std::vector<std::string>{"item other 1", "item other 1", "rect -2"}));
    // A text has no check box, yet a double click shows it, widened to take
    // in the text.
    log.clear();
    rects.clear();
    TB8TreeNode* bay = Node(view, {3, 1, 1});
    tree.NodeDblClicked(bay, bay->Data);
    EXPECT_EQ(log, std::vector<std::string>{"rect 0"});
    ASSERT_EQ(rects.size(), 1u);
    // Y grows upwards here, so the height is Top minus Bottom. A wider than high result shows that
    // the length of the text was taken into account and not just its anchor point.
    EXPECT_GT(rects[0].Right - rects[0].Left, rects[0].Top - rects[0].Bottom);
    // A layer is shown as the union of its objects.
    log.clear();
    tree.NodeDblClicked(Node(view, {3, 0}), Node(view, {3, 0})->Data);
    EXPECT_EQ(log, std::vector<std::string>{"rect 0"});
}

TEST_F(OnlineMap, CheckingTheObjectUnderEditEndsTheEditFirst)
{
    TB8Treeview view;
    TB8VTVManagerBrowseMap tree(&view);
    tree.Attach();
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    // Object 1 is the polygon, the same one whose node is checked below.
    editing->StartEdit(shapes, 1, true);
    ASSERT_EQ(editing->Target, shapes);
    Check(tree, Node(view, {3, 0, 0}), true);
    EXPECT_EQ(editing->Target, nullptr);
    // Guards the two indexed reads that follow. More lines may come after them, since checking
    // also shows the object.
    ASSERT_GE(log.size(), 2u);
    // The refresh comes from ending the edit, and it has to precede the add so that the object is
    // posted in its finished state.
    EXPECT_EQ(log[0], "refresh 0");
    EXPECT_EQ(log[1], "item shapes 1");
}

TEST_F(OnlineMap, SavedLocationsShowTheirViewAndNothingWhenItDoesNotConvert)
{
    TB8Treeview view;
    TB8VTVManagerBrowseMap tree(&view);
    tree.Attach();
    // Unlike the first two roots, this one starts out collapsed.
    view.SetExpanded(Node(view, {2}), true);
    Check(tree, Node(view, {2, 0}), true);
    tree.NodeDblClicked(Node(view, {2, 0}), Node(view, {2, 0})->Data);
    // The button and the double click lead to the same message with the same value.
    EXPECT_EQ(log, (std::vector<std::string>{"rect 0", "rect 0"}));
    log.clear();
    Check(tree, Node(view, {2, 1}), true);
    tree.NodeDblClicked(Node(view, {2, 1}), Node(view, {2, 1})->Data);
    // A point in an unknown projection is dropped just as a view is.
    tree.BrowserCentreOn({1, 1}, mpUnknown);
    EXPECT_TRUE(log.empty());
    // Web Mercator itself is posted as it is.
    tree.BrowserShowRect({1, 2, 3, 0}, mpEPSG3857, 7);
    // Only log was cleared above, so the two rectangles from Wellington still count and this one
    // is the third.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects.back(), (TRect{1, 2, 3, 0}));
}

TEST_F(OnlineMap, MenusPostTheirMarkersAndNewSearchKeepsItsText)
{
    TB8Treeview view;
    TB8VTVManagerBrowseMap tree(&view);
    tree.Attach();
    TB8TreeNode* resultsNode = Node(view, {1});
    TB8TreeNode* iconsNode = Node(view, {4});
    const uint8_t popup = TB8VTVActionList::puPopupMenu;
    EXPECT_EQ(MenuOf(tree, resultsNode, popup),
              (std::vector<std::string>{"New Search...", "-", "Clear Search Markers", "-", "Blue Markers",
                                        "Green Markers", "Orange Markers", "Red Markers"}));
    EXPECT_EQ(MenuOf(tree, iconsNode, popup),
              (std::vector<std::string>{"Clear Icon Markers", "-", "Blue Markers", "Green Markers", "Orange Markers",
                                        "Red Markers"}));
    // The user objects root offers no marker commands.
    EXPECT_TRUE(MenuOf(tree, Node(view, {3}), popup).empty());
    Click(tree, iconsNode, "Red Markers");
    Click(tree, resultsNode, "Red Markers");
    Click(tree, resultsNode, "Clear Search Markers");
    Click(tree, iconsNode, "Clear Icon Markers");
    // One caption gives two values, 8 from the icons root and 4 from the results root. Both clear
    // commands carry an item that Log has no name for, so they read alike.
    EXPECT_EQ(log, (std::vector<std::string>{"int 8", "int 4", "item other 0", "item other 0"}));

    std::vector<std::string> offered;
    std::string answer = "Kaikoura";
    bool ok = true;
    SetInputQueryRunner([&](const std::string& caption, const std::string& prompt, std::string& value) {
        // The value is recorded before it is overwritten, which shows what the prompt was filled
        // with when it opened.
        offered.push_back(caption + "|" + prompt + "|" + value);
        if (ok)
            value = answer;
        return ok;
    });
    Click(tree, resultsNode, "New Search...");
    // The second round is cancelled: the prompt opens with the last text, but nothing is posted
    // and LastSearchText stays.
    ok = false;
    Click(tree, resultsNode, "New Search...");
    EXPECT_EQ(offered, (std::vector<std::string>{"New Search|Search For|", "New Search|Search For|Kaikoura"}));
    EXPECT_EQ(texts_, std::vector<std::string>{"Kaikoura"});
    EXPECT_EQ(tree.LastSearchText, "Kaikoura");
}

TEST_F(OnlineMap, ThePageEnablesTheTreeOnceLoadedAndLeavesOnTheStreetMap)
{
    QWidget host;
    TB8SidebarPageBrowser page(nullptr);
    EXPECT_EQ(page.GetCaption(), "&3 Online Map");
    EXPECT_EQ(page.GetImageIndex(), 2);
    page.AttachTo(&host);
    EXPECT_EQ(page.GetTreeManager(), nullptr); // never routed to
    ASSERT_TRUE(page.BrowseTree);
    EXPECT_FALSE(page.BrowseTree->Tree()->isEnabled());
    // The tree is checked straight after the post without running the event loop, so the handler
    // has to act within Post itself.
    TB8ControlerMsg::Instance()->Post(nullptr, {msgBrowserMapLoaded});
    EXPECT_TRUE(page.BrowseTree->Tree()->isEnabled());
    page.Detach();
    // The single line belongs to Detach; attaching and loading posted nothing that the fixture
    // listens for.
    EXPECT_EQ(log, std::vector<std::string>{"int 0"});
}

} // namespace
