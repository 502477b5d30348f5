/*
 * Drives the sidebar's user-data tree manager through a live tree view and checks its answers
 * against the map-data blocks behind it. The base fixture builds five small item trees, attaches
 * the manager, and collects the view rectangles it posts and the questions it asks. Tests reach a
 * node by a path of child indexes, act on it through the manager or the tree, then read the result
 * from the layer's block, the editing controller or the tree. These controllers are process-wide,
 * so teardown has to release what a test created. A derived fixture adds the action table for the
 * menu tests, and a plain test at the end checks the block builder alone.
 */
#include "shell/sidebar/pages/B8VTVManagerUserData.h"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "display/view/B8ControlerEditing.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/sidebar/tests/support/SidebarTrees.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::MOBlockBuilder;

using testsupport::Add;
using testsupport::FakeDialogs;
using testsupport::SetBlock;

namespace {

// Coordinates are stored in tenths of a metre, which the projection test undoes by dividing by 10,
// so this point lies 1750000 m east and 5500000 m north.
const TPoint kAt{17500000, 55000000}; // inside NZTM

// The user roots: "Mine" [ "Shapes" (polygon, polyline, polypoint), "Texts"
// (fixed text, sizeable text), "Nested" (a layer holding a layer) ], the
// icons [ "Pins" (icon), "Pins 2" ], GPS [ folder [ track ] ], links, servers.
struct UserDataTree : ::testing::Test {
    // Builds the item trees first and attaches the manager last, so the tree view starts with
    // complete data. Items that a test adds later come after these among their siblings, which is
    // what fixes their paths.
    void SetUp() override
    {
        // Records whether the locator and the conversion controller existed before the test.
        // TearDown removes just the ones that appeared in between and leaves an earlier owner's
        // instance alone.
        hadLocator = TQControlerIO::AccessInstance(0) != nullptr;
        hadConversion = TB8ControlerDataConversion::AccessInstance(0) != nullptr;
        ProductProjection()->CurrentProjection = mpNZTM;
        user = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
        icons = NewItem<TB8UserIconRoot>(nullptr, -1, "Icons");
        gps = NewItem<TB8GpsQMORoot>(nullptr, -1, "GPS");
        links = NewItem<TB8LinkQMORoot>(nullptr, -1, "Linked");
        servers = NewItem<TB8DataServerQMORoot>(nullptr, -1, "Servers");
        folder = Add<TB8UserQMOFolder>(user.get(), "Mine");
        shapes = Add<TB8UserQMO>(folder, "Shapes");
        // Objects in a block are numbered from 1: polygon 1, polyline 2, polypoint 3. Their tree
        // nodes count from 0, so the polypoint is object 3 at path {0, 0, 2}.
        SetBlock(shapes, MOBlockBuilder()
                             .Points(mokPolygon, {kAt, {kAt.X + 500, kAt.Y}, {kAt.X, kAt.Y + 500}})
                             .Points(mokPolyline, {{kAt.X + 1000, kAt.Y}, {kAt.X + 1010, kAt.Y + 4}})
                             .Points(mokPolypoint, {kAt, {kAt.X + 10, kAt.Y}, {kAt.X + 20, kAt.Y}, {kAt.X + 30, kAt.Y}})
                             .Build());
        // The false leaves the points untouched and merely labels them as NZTM. The later
        // projection tests depend on that when they label points as NZMG or WGS84.
        shapes->SetProjection(mpNZTM, false);
        texts = Add<TB8UserTextQMO>(folder, "Texts");
        SetBlock(texts, MOBlockBuilder()
                            .TextPoint(kAt, "Hut")
                            .StretchedText({kAt.X + 2000, kAt.Y}, "Big Bay", 300)
                            .Build());
        texts->SetProjection(mpNZTM, false);
        // "Nested" and "Inner" get neither a block nor a projection, so they add nothing to the
        // zoom rectangle of "Mine".
        nested = Add<TB8UserQMO>(folder, "Nested");
        Add<TB8UserQMO>(nested, "Inner");
        pins = Add<TB8UserIcon>(Add<TB8UserIconFolder>(icons.get(), "Icon folder"), "Pins");
        SetBlock(pins, MOBlockBuilder().TextPoint(kAt, "Camp", 7).Build());
        pins->SetProjection(mpNZTM, false);
        // Stays without a block, and so serves as the empty layer in the zoom and projection
        // tests.
        pins2 = Add<TB8UserIcon>(static_cast<TQC*>(pins->GetParent()), "Pins 2");
        gpsFolder = Add<TB8GpsQMOProxyFolder>(gps.get(), "Trips");
        track = Add<TB8GpsQMOProxy>(gpsFolder, "Track");

        manager = std::make_unique<TB8VTVManagerUserData>(&tree);
        // The position in this array is the root number that Node and the test tables use: 0 user,
        // 1 icons, 2 GPS, 3 links, 4 servers. The index must stay within 0 to 4.
        manager->RootSource = [this](int i) -> TQCItem* {
            TQCItem* roots[] = {user.get(), icons.get(), gps.get(), links.get(), servers.get()};
            return roots[i];
        };
        manager->Dialogs = &dialogs;
        // Comes after RootSource and Dialogs are set, so the manager has both before it starts to
        // work with the tree.
        manager->AttachTree();
        // Keeps each rectangle posted to move the map. The handler is registered under this
        // fixture's address, which lets TearDown take it away again; left behind, it would write
        // into a destroyed vector.
        TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapSetView},
                                                    [this](void*, const TRect& r, int32_t v) { views.push_back(r); });
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        // Members are destroyed in reverse order of declaration, so the roots and the dialogs
        // would go before the manager that refers to them. Resetting it here, while they still
        // exist, avoids that.
        manager.reset();
        // The editor may still have one of this test's layers as its Target. Releasing it keeps
        // that pointer from reaching the next test.
        TB8ControlerEditing::ReleaseInstance();
        // A move between projections makes the conversion controller, whose
        // grid look-up makes the plain file locator: a later test's window
        // would keep that locator.
        if (!hadConversion) TB8ControlerDataConversion::ReleaseInstance();
        // If no locator was made, AccessInstance(0) gives null and the delete does nothing.
        if (!hadLocator) delete TQControlerIO::AccessInstance(0);
    }
    bool hadLocator = false;
    bool hadConversion = false;
    // The node of a path of child indexes from root `root`.
    TB8TreeNode* Node(int root, std::initializer_list<int> path)
    {
        // Expands each node on the way before asking for its child, but not the node it returns.
        // Node(0, {0, 0, 2}) goes from the user root through "Mine" and "Shapes" to the polypoint.
        // Tests call it again after a change instead of keeping a pointer, because a rebuilt
        // branch may have new nodes.
        TB8TreeNode* node = tree.RootNode(root);
        for (int i : path) {
            tree.SetExpanded(node, true);
            node = tree.Child(node, i);
        }
        return node;
    }
    std::string Caption(TB8TreeNode* n)
    {
        // Starts empty, so a caption the manager leaves unset compares equal to "", as the ellipse
        // test expects.
        std::string s;
        manager->GetNodeCaption(n, n->Data, s);
        return s;
    }
    std::string Info(TB8TreeNode* n)
    {
        std::string s;
        manager->GetNodeInfoText(n, n->Data, s);
        return s;
    }

    TB8Treeview tree;
    std::unique_ptr<TB8VTVManagerUserData> manager;
    FakeDialogs dialogs;
    // The roots hold the items that the raw pointers below refer to. Those pointers are borrowed:
    // once a test deletes a layer, the matching member must not be used again.
    std::unique_ptr<TB8UserQMORoot> user;
    std::unique_ptr<TB8UserIconRoot> icons;
    std::unique_ptr<TB8GpsQMORoot> gps;
    std::unique_ptr<TB8LinkQMORoot> links;
    std::unique_ptr<TB8DataServerQMORoot> servers;
    TB8UserQMOFolder* folder = nullptr;
    TB8UserQMO* shapes = nullptr;
    TB8UserTextQMO* texts = nullptr;
    TB8UserQMO* nested = nullptr;
    TB8UserIcon* pins = nullptr;
    TB8UserIcon* pins2 = nullptr;
    TB8GpsQMOProxyFolder* gpsFolder = nullptr;
    TB8GpsQMOProxy* track = nullptr;
    // One entry per posted view. Its size matters as much as its content, since an unchanged count
    // shows that a zoom moved nothing.
    std::vector<TRect> views;
};

} // namespace

TEST_F(UserDataTree, RootsAreTheFiveUserTreesCollapsed)
{
    ASSERT_EQ(tree.RootNodeCount(), 5);
    // Same order as in RootSource, so a swapped or missing root shows up as the wrong item at its
    // index.
    const TQCItem* expected[] = {user.get(), icons.get(), gps.get(), links.get(), servers.get()};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tree.RootNode(i)->Data.Item, expected[i]) << i;
        EXPECT_FALSE(tree.IsExpanded(tree.RootNode(i))) << i;
    }
}

TEST_F(UserDataTree, ObjectNodesShowCaptionInfoAndImagePerKind)
{
    // Gives "Inner" an ellipse before its node is first expanded. It stands for the kinds that
    // have no caption or image of their own, checked at the end of this test.
    SetBlock(static_cast<TQCBaseMO*>(nested->GetChild(0)), MOBlockBuilder().Ellipse({0, 10, 10, 0}).Build());
    struct Row {
        int root;
        std::initializer_list<int> path;
        const char* caption;
        const char* info;
        int image;
    } rows[] = {
        {0, {0, 0, 0}, "3 point(s)", "Shape", 117},
        {0, {0, 0, 1}, "2 point(s)", "Line", 118},
        {0, {0, 0, 2}, "4 point(s)", "Points", 119},
        {1, {0, 0, 0}, "Camp", "Icon", 120},
        {0, {0, 1, 1}, "Big Bay", "Sizeable Text", 121},
        {0, {0, 1, 0}, "Hut", "Fixed Text", 122},
    };
    for (const Row& r : rows) {
        TB8TreeNode* n = Node(r.root, r.path);
        ASSERT_NE(n, nullptr) << r.caption;
        // Compared as a whole value, so an object node must carry this flag and no other.
        EXPECT_EQ(n->Data.Flags, static_cast<uint32_t>(nfMapObject)) << r.caption;
        EXPECT_EQ(Caption(n), r.caption);
        EXPECT_EQ(Info(n), r.info) << r.caption;
        EXPECT_EQ(manager->GetNodeImageIndex(n, n->Data), r.image) << r.caption;
        // The selection value is the object's number in the block: the polypoint's node has Index
        // 2 and selects object 3. Nodes that are no object answer -1, as the folder does below.
        EXPECT_EQ(manager->GetSelectionValue(n), n->Index + 1);
        EXPECT_FALSE(n->HasChildren);
    }
    EXPECT_EQ(tree.ChildCount(Node(0, {0, 0})), 3);
    // A layer holding layers shows those, not objects.
    EXPECT_EQ(tree.ChildCount(Node(0, {0, 2})), 1);
    EXPECT_EQ(Node(0, {0, 2, 0})->Data.Item->GetDisplayName(), "Inner");
    EXPECT_EQ(manager->GetSelectionValue(Node(0, {0})), -1);
    // Any other kind: no caption, the kind's name, image 122.
    TB8TreeNode* e = Node(0, {0, 2, 0, 0});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Caption(e), "");
    EXPECT_EQ(Info(e), GetMapObjectKindName(mokEllipse));
    EXPECT_EQ(manager->GetNodeImageIndex(e, e->Data), 122);
    // The track was added without data, so its info text counts no points.
    EXPECT_EQ(Info(Node(2, {0, 0})), "0 point(s)");
}

TEST_F(UserDataTree, ChecksShowAndSetTheShowFlagPerClass)
{
    struct Row {
        int root;
        std::initializer_list<int> path;
        // Reads the flag from the item itself and not from the tree, so the test fails if a click
        // changes just the box on screen.
        std::function<bool()> shown;
    } rows[] = {
        {0, {0}, [&] { return folder->GetShowSubitems(); }},
        {0, {0, 0}, [&] { return shapes->GetShow(); }},
        {1, {0}, [&] { return static_cast<TB8UserIconFolder*>(pins->GetParent())->GetShowSubitems(); }},
        {1, {0, 0}, [&] { return pins->GetShow(); }},
        {2, {0}, [&] { return gpsFolder->GetShowSubitems(); }},
        {2, {0, 0}, [&] { return track->GetShow(); }},
    };
    for (const Row& r : rows) {
        TB8TreeNode* n = Node(r.root, r.path);
        EXPECT_EQ(n->CheckType, ctCheckBox) << n->Data.Item->GetDisplayName();
        EXPECT_TRUE(n->Checked);
        tree.ToggleCheck(n);
        EXPECT_FALSE(r.shown()) << n->Data.Item->GetDisplayName();
        // Looks the node up again instead of using n, so the test does not depend on the node
        // outliving the first toggle.
        tree.ToggleCheck(Node(r.root, r.path));
        EXPECT_TRUE(r.shown()) << n->Data.Item->GetDisplayName();
    }
    EXPECT_EQ(Node(0, {0, 0, 0})->CheckType, ctNone); // objects have none
}

TEST_F(UserDataTree, EditDeleteAndDragAnswersPerKind)
{
    struct Row {
        int root;
        std::initializer_list<int> path;
        // An object can be edited here if its caption is stored text. The polygon's caption is a
        // point count worked out from its data, so there is nothing to rename, though it can still
        // be deleted and dragged.
        bool edit, del, drag;
    } rows[] = {
        {0, {}, false, false, false},        // the user root
        {0, {0}, true, true, true},          // folder
        {0, {0, 0}, true, true, true},       // shape layer
        {0, {0, 0, 0}, false, true, true},   // polygon
        {0, {0, 1, 0}, true, true, true},    // fixed text
        {0, {0, 1, 1}, true, true, true},    // sizeable text
        {1, {0}, true, true, true},          // icon folder
        {1, {0, 0}, true, true, true},       // icon layer
        {1, {0, 0, 0}, true, true, true},    // icon
        {2, {0}, true, true, false},         // GPS folder
        {2, {0, 0}, true, true, false},      // GPS data
        {3, {}, false, false, false},        // links root
        {4, {}, false, false, false},        // servers root
    };
    for (const Row& r : rows) {
        TB8TreeNode* n = Node(r.root, r.path);
        SCOPED_TRACE(Caption(n));
        EXPECT_EQ(manager->CanEditNode(n, n->Data), r.edit);
        EXPECT_EQ(manager->CanDeleteNode(n->Data), r.del);
        EXPECT_EQ(manager->CanDragNode(n->Data), r.drag);
    }
    // A linked tree can be removed, the user's own root not.
    TQCItem* linked = Add<TB8UserQMORoot>(links.get(), "Linked shapes");
    // CanDeleteNode takes just the node data, so a hand-made record is enough and the new linked
    // root need not be looked up in the tree.
    TB8VTVNodeData data{linked, nfItem};
    EXPECT_TRUE(manager->CanDeleteNode(data));
}

TEST_F(UserDataTree, RenamingATextObjectChangesTheTextUnderEdit)
{
    TB8TreeNode* n = Node(0, {0, 1, 0});
    // Selecting comes first because it makes the text the editor's target. The rename then goes
    // through the editor, and the block is read after CommitEdit has written the change back.
    tree.SelectNode(n);
    EXPECT_EQ(TB8ControlerEditing::Instance()->Target, texts);
    EXPECT_EQ(TB8ControlerEditing::Instance()->TargetIndex, 1);
    manager->SetNodeCaption(n, n->Data, "Old Hut");
    TB8ControlerEditing::Instance()->CommitEdit();
    EXPECT_EQ(GetMapObjectText(texts->GetBlock(), 1), "Old Hut");
    // A layer is renamed as an item.
    TB8TreeNode* layer = Node(0, {0, 1});
    // A layer's name belongs to the item and not to its block, so it can be read back at once with
    // no commit.
    manager->SetNodeCaption(layer, layer->Data, "Labels");
    EXPECT_EQ(texts->GetDisplayName(), "Labels");
}

TEST_F(UserDataTree, DeletingAnObjectAsksWithoutAQuestionMark)
{
    // Node index 1 is the polyline, object 2. Its question uses the computed caption "2 point(s)",
    // since the object has no name.
    TB8TreeNode* n = Node(0, {0, 0, 1});
    dialogs.Answer = TQMsgResult::No;
    EXPECT_FALSE(manager->DeleteNode(n, n->Data));
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].first, "Are you sure you want to delete \"2 point(s)\"");
    EXPECT_EQ(dialogs.Asked[0].second, TQMsgKind::Confirmation);
    // Answering No must leave the block as it was; the second attempt, answered Yes, removes the
    // object.
    EXPECT_EQ(shapes->GetObjectCount(), 3);
    dialogs.Answer = TQMsgResult::Yes;
    EXPECT_TRUE(manager->DeleteNode(Node(0, {0, 0, 1}), Node(0, {0, 0, 1})->Data));
    ASSERT_EQ(shapes->GetObjectCount(), 2);
    EXPECT_EQ(GetMapObjectKind(shapes->GetBlock(), 1), mokPolygon);
    // The objects behind the deleted one move up: the polypoint was object 3 and is now object 2.
    EXPECT_EQ(GetMapObjectKind(shapes->GetBlock(), 2), mokPolypoint);
    EXPECT_EQ(tree.ChildCount(Node(0, {0, 0})), 2);
    // A layer asks with the texts of every tree.
    dialogs.Asked.clear();
    dialogs.Answer = TQMsgResult::No;
    // The answer stays No, so "Nested" survives and just the wording of the question is tested.
    TB8TreeNode* layer = Node(0, {0, 2});
    manager->DeleteNode(layer, layer->Data);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].first, "Are you sure you want to delete \"Nested\" and all its contents?");
}

// A shape being drawn is not yet an object of no points: its node says it
// is being drawn until its points land in the layer.
TEST_F(UserDataTree, AShapeBeingDrawnSaysSo)
{
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    // Target index 0 means the whole layer, the same value the editor has after a layer node is
    // selected.
    editing->StartEdit(shapes, 0, true);
    ASSERT_TRUE(editing->AddObjectToTarget(mokPolygon, false));
    // Rebuilds the layer's children, so that the added object gets a node. It is object 4 and
    // therefore child 3.
    tree.ReinitNode(Node(0, {0, 0}), true);
    EXPECT_EQ(Caption(Node(0, {0, 0, 3})), "(being drawn)"); // the whole layer in the editor
    // The new object alone in the editor, as the sidebar's selection makes it.
    editing->StartEdit(shapes, 4, false);
    TB8TreeNode* drawn = Node(0, {0, 0, 3});
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(Caption(drawn), "(being drawn)");
    EXPECT_EQ(Info(drawn), "Shape");
    EXPECT_EQ(Caption(Node(0, {0, 0, 0})), "3 point(s)"); // the others as they were
    // Gives three corners relative to kAt: (0, 0), (1000, 700) and (2000, 0). The k % 2 lifts the
    // middle one so that they do not lie on one line.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(editing->AppendPoint({kAt.X + 1000 * k, kAt.Y + 700 * (k % 2)}, 1));
    editing->CommitEdit();
    EXPECT_EQ(Caption(Node(0, {0, 0, 3})), "3 point(s)");
    // An empty object that nobody draws is one of no points.
    editing->StartEdit(shapes, 0, true);
    ASSERT_TRUE(editing->AddObjectToTarget(mokPolyline, false));
    // Ends the edit with no point added. The polyline is now object 5, child 4, and as it is no
    // longer in the editor it counts as an object of 0 points.
    editing->EndEdit();
    tree.ReinitNode(Node(0, {0, 0}), true);
    EXPECT_EQ(Caption(Node(0, {0, 0, 4})), "0 point(s)");
}

TEST_F(UserDataTree, SelectingMakesTheEditTargetAndRefreshClearsIt)
{
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    tree.SelectNode(Node(0, {0, 0, 2}));
    EXPECT_EQ(editing->Target, shapes);
    // The editor uses the object's number, so node index 2 becomes target index 3. The layer node
    // below gives 0, which stands for the whole layer.
    EXPECT_EQ(editing->TargetIndex, 3);
    tree.SelectNode(Node(0, {0, 0}));
    EXPECT_EQ(editing->Target, shapes);
    EXPECT_EQ(editing->TargetIndex, 0);
    tree.SelectNode(Node(0, {0}));
    EXPECT_EQ(editing->Target, nullptr); // a folder is no collection
    tree.SelectNode(Node(0, {0, 1}));
    // Stops the test if no target was set; otherwise the null checks after the refresh would pass
    // without proving anything.
    ASSERT_EQ(editing->Target, texts);
    TB8ControlerMsg::Instance()->Post(this, {msgUserDataTreeRefresh});
    EXPECT_EQ(tree.GetFirstSelected(), nullptr);
    EXPECT_EQ(editing->Target, nullptr);
    tree.SelectNode(Node(0, {0, 1}));
    // Posts just the announcement of a change. The selection has to be gone by then, while the
    // current projection is still the old one.
    TB8ControlerMsg::Instance()->PostInt(this, mpEPSG3857, {msgProjectionChanging});
    EXPECT_EQ(tree.GetFirstSelected(), nullptr);
    EXPECT_EQ(editing->Target, nullptr);
    EXPECT_TRUE(dialogs.Asked.empty());
}

// Selecting anything in the Web map keeps the map in the Web map and says
// nothing: a new folder, a shape layer and one of its objects (edited there,
// in Web Mercator's numbers), the Map Icons root, an icon layer, a GPS track.
// A switch made elsewhere still clears the selection.
TEST_F(UserDataTree, SelectingInTheWebMapKeepsItsProjection)
{
    TB8ControlerProjection* projection = ProductProjection();
    // Added after the manager was attached, as the second child of the user root, hence path {1}
    // in the table.
    Add<TB8UserQMOFolder>(user.get(), "Wharekauri");
    const struct {
        const char* what;
        int root;
        std::vector<int> path;
        // The layer expected in the editor after the selection, or null where the selected node
        // gives the editor nothing to edit.
        TQCBaseMO* target;
    } rows[] = {
        {"a new folder", 0, {1}, nullptr},
        {"a shape layer", 0, {0, 0}, shapes},
        {"a shape", 0, {0, 0, 0}, shapes},
        {"the Map Icons root", 1, {}, nullptr},
        {"an icon layer", 1, {0, 0}, pins},
        {"a GPS track", 2, {0, 0}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Set anew for each row, so a row that switched the projection cannot affect the ones
        // after it.
        projection->CurrentProjection = mpEPSG3857;
        TB8TreeNode* node = tree.RootNode(row.root);
        // Walks the path as Node does. Node takes an initializer_list, which cannot be made from
        // the vector held in this table.
        for (int i : row.path) {
            tree.SetExpanded(node, true);
            node = tree.Child(node, i);
        }
        ASSERT_NE(node, nullptr);
        tree.SelectNode(node);
        EXPECT_EQ(projection->CurrentProjection, mpEPSG3857);
        EXPECT_TRUE(dialogs.Asked.empty());
        EXPECT_EQ(tree.GetFirstSelected(), node);
        TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
        EXPECT_EQ(editing->Target, row.target);
        // The layers are labelled NZTM, so the editor's working copy must have been converted for
        // this to hold. It is checked just for rows with a target.
        if (row.target) EXPECT_EQ(editing->BufferProjection, mpEPSG3857);
    }
    // Goes through the controller's method instead of assigning the field, so the change is
    // announced and the manager drops its selection.
    projection->SetProjection(mpNZTM);
    EXPECT_EQ(tree.GetFirstSelected(), nullptr);
    EXPECT_EQ(TB8ControlerEditing::Instance()->Target, nullptr);
    EXPECT_EQ(projection->CurrentProjection, mpNZTM);
}

TEST_F(UserDataTree, ALayerWhoseDataCannotBeReprojectedAsksForAProjectionSwitch)
{
    shapes->SetProjection(mpWGS84, false); // no map data is reprojected from there
    tree.SelectNode(Node(0, {0, 0}));
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].first, "Please switch projections before editing this object.");
    EXPECT_EQ(dialogs.Asked[0].second, TQMsgKind::Information);
    // An empty layer says nothing.
    dialogs.Asked.clear();
    // Has the same projection as the layer that raised the message but holds no objects, so there
    // is nothing to convert and no reason to ask.
    pins2->SetProjection(mpWGS84, false);
    tree.SelectNode(Node(1, {0, 1}));
    EXPECT_TRUE(dialogs.Asked.empty());
}

// ---------------------------------------------------------------- zoom

TEST_F(UserDataTree, ZoomToNodeRectangles)
{
    // A tiny line: at least 1000 x 1000 about its centre (kAt + (1005, 2)).
    TB8TreeNode* line = Node(0, {0, 0, 1});
    EXPECT_TRUE(manager->ZoomToNode(line, line->Data, 0));
    ASSERT_EQ(views.size(), 1u);
    // The line spans 1000 to 1010 in x and 0 to 4 in y from kAt, which puts the centre at (1005,
    // 2). Enlarged 1.2 times it would be just 12 by 4.8, so the minimum of 1000 decides both
    // sides.
    const TPoint c{kAt.X + 1005, kAt.Y + 2};
    // Top is the larger y, because y grows to the north; the order is left, top, right, bottom.
    EXPECT_EQ(views[0], (TRect{c.X - 500, c.Y + 500, c.X + 500, c.Y - 500}));
    // A sizeable text of height 300 anchored at (x, y): bounds (x, y+150, x,
    // y-150); widened to Left x-600, Right x+600, Top y+300; then 1.2 times.
    TB8TreeNode* big = Node(0, {0, 1, 1});
    // Enters by a double click and not by ZoomToNode, which shows that both ways post a view.
    manager->NodeDblClicked(big, big->Data);
    ASSERT_EQ(views.size(), 2u);
    // The widened text runs from y - 150 to y + 300, a height of 450 with its middle at y + 75.
    // Enlarged 1.2 times that is 540, below the minimum, so the height becomes 1000, while the
    // width 1200 grows to 1440.
    const int32_t x = kAt.X + 2000, y = kAt.Y;
    // 1200 x 450 -> 1440 x 1000 about (x, y + 75).
    EXPECT_EQ(views[1], (TRect{x - 720, y + 75 + 500, x + 720, y + 75 - 500}));
    // An empty layer moves nothing but counts as handled.
    TB8TreeNode* empty = Node(1, {0, 1});
    EXPECT_TRUE(manager->ZoomToNode(empty, empty->Data, 0));
    EXPECT_EQ(views.size(), 2u);
    // A folder: the union of its layers' objects.
    TB8TreeNode* f = Node(0, {0});
    EXPECT_TRUE(manager->ZoomToNode(f, f->Data, 0));
    ASSERT_EQ(views.size(), 3u);
    // Left and top come from the polygon, right and bottom from the sizeable text. Its plain
    // bounds count here, without the widening used when it is zoomed to alone, or the right edge
    // would be at 2600.
    const TRect all{kAt.X, kAt.Y + 500, kAt.X + 2000, kAt.Y - 150};
    EXPECT_EQ(views[2], ZoomRectAround(all, 1000));
    // The width of 2000 grows by 1.2 to 2400. The height of 650 would give 780 and is raised to
    // the minimum of 1000.
    EXPECT_EQ(views[2].Right - views[2].Left, 2400);
    // Roots of other kinds are not handled.
    TB8TreeNode* serversNode = Node(4, {});
    EXPECT_FALSE(manager->ZoomToNode(serversNode, serversNode->Data, 0));
}

// ---------------------------------------------------------------- moves

namespace {

// Entries and data of a block are consistent: offsets are running sums of
// the data lengths, the header bounds the union of the objects'.
void ExpectLaidOut(const uint8_t* b)
{
    // An ASSERT in a helper ends the helper but not the calling test. An empty string means that
    // the block passed the check, which has to hold before the entries are read.
    ASSERT_EQ(CheckMapDataBlock(b, GetMapDataBlockSize(b)), "");
    uint32_t offset = 0;
    TRect all = kEmptyRect;
    for (int i = 1; i <= GetMapObjectCount(b); ++i) {
        const uint8_t* e = GetMapObjectEntry(b, i);
        EXPECT_EQ(GetMapObjectDataOffset(e), offset) << i;
        // The stored length is signed, so its absolute value is added to the running offset.
        // Objects of 24 and 16 bytes must start at 0 and 24, and the sum must end at 40.
        offset += std::abs(GetMapObjectDataLength(e));
        const TRect r = GetMapObjectBounds(e);
        // kEmptyRect marks that no object was seen yet, so the first bounds are taken as they are;
        // joining them with it could pull its own coordinates into the union. Top takes the larger
        // and Bottom the smaller value, as y grows to the north.
        all = all == kEmptyRect ? r
                                : TRect{std::min(all.Left, r.Left), std::max(all.Top, r.Top),
                                        std::max(all.Right, r.Right), std::min(all.Bottom, r.Bottom)};
    }
    EXPECT_EQ(GetMapDataBlockSize(b), CalcMapDataBlockSize(GetMapObjectCount(b), offset));
    EXPECT_EQ(GetMapDataBlockBounds(b), all);
}

// Writes the layer's object kinds as one digit each in index order, so an order can be compared at
// a glance. The fixture's "Shapes" reads "123": polygon, polyline, polypoint.
std::string Kinds(TQCBaseMO* c)
{
    std::string s;
    for (int i = 1; i <= c->GetObjectCount(); ++i)
        s += std::to_string(GetMapObjectKind(c->GetBlock(), i));
    return s;
}

} // namespace

TEST_F(UserDataTree, DropTestsPerSourceAndTarget)
{
    TB8TreeNode* polygon = Node(0, {0, 0, 0});
    TB8TreeNode* polypoint = Node(0, {0, 0, 2});
    TB8TreeNode* shapesNode = Node(0, {0, 0});
    TB8TreeNode* textsNode = Node(0, {0, 1});
    TB8TreeNode* text = Node(0, {0, 1, 0});
    TB8TreeNode* pinsNode = Node(1, {0, 0});
    TB8TreeNode* pins2Node = Node(1, {0, 1});
    // An object may go above or below another object but not onto it. On its layer's node, "on"
    // and "below" are accepted and "above" is not, as that would place it outside the layer. A
    // whole layer can be put beside another but not into it.
    struct Row {
        TB8TreeNode* source;
        TB8TreeNode* target;
        TB8DropMode mode;
        bool accepted;
    } rows[] = {
        {polygon, polypoint, dmBelow, true},   {polygon, polypoint, dmAbove, true},
        {polygon, polypoint, dmOnNode, false}, {polygon, shapesNode, dmOnNode, true},
        {polygon, shapesNode, dmBelow, true},  {polygon, shapesNode, dmAbove, false},
        {polygon, textsNode, dmOnNode, false}, {polygon, text, dmBelow, false}, // another class
        {pinsNode, pins2Node, dmOnNode, false}, {pinsNode, pins2Node, dmAbove, true},
        {pinsNode, pins2Node, dmBelow, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(manager->CanDropNode(r.source, r.target, r.mode), r.accepted)
            << Caption(r.source) << " -> " << Caption(r.target) << " mode " << int(r.mode);
}

TEST_F(UserDataTree, MovesWithinALayer)
{
    // The rows run on the same layer without a reset, so each starts from the order the one before
    // it left. Row four begins with "231", takes the 2 and puts it above the last object, giving
    // "321" with the 2 at index 1. Adding or reordering rows changes the expected strings after
    // them.
    struct Row {
        int source;                        // index of the dragged object node
        std::initializer_list<int> target; // below the shapes layer node
        TB8DropMode mode;
        const char* kinds;
        int selected; // index of the node selected afterwards
    } rows[] = {
        {0, {2}, dmBelow, "231", 2}, // the first below the last: last
        {2, {}, dmBelow, "123", 0},  // onto the layer node, below: first
        {0, {}, dmOnNode, "231", 2}, // on the layer: last
        {0, {2}, dmAbove, "321", 1}, // above the last object
        {2, {0}, dmAbove, "132", 0}, // above the first object
        {0, {0}, dmBelow, "132", 0}, // below itself: stays
    };
    for (const Row& r : rows) {
        // The source is looked up afresh for each row, because the drop before it may have rebuilt
        // the layer's nodes.
        TB8TreeNode* source = Node(0, {0, 0, r.source});
        std::vector<int> path = {0, 0};
        path.insert(path.end(), r.target.begin(), r.target.end());
        TB8TreeNode* target = tree.RootNode(0);
        for (int i : path) {
            tree.SetExpanded(target, true);
            target = tree.Child(target, i);
        }
        TQCItem* moved = nullptr;
        manager->DropNode(source, target, r.mode, moved);
        EXPECT_EQ(Kinds(shapes), r.kinds) << r.kinds;
        ExpectLaidOut(shapes->GetBlock());
        TB8TreeNode* selected = tree.GetFirstSelected();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->Data.Item, shapes);
        // The selection must follow the moved object to its new place, not stay at the index it
        // came from.
        EXPECT_EQ(selected->Index, r.selected) << r.kinds;
    }
    EXPECT_LT(0u, manager->MoveBufferSize());
}

TEST_F(UserDataTree, MoveAcrossLayersBuildsTheTargetBlockAndShortensTheSource)
{
    // Fourth child of "Mine" after "Shapes", "Texts" and "Nested", so its path is {0, 3}. Its
    // kinds read "21" before the move.
    auto* other = Add<TB8UserQMO>(folder, "Other");
    SetBlock(other, MOBlockBuilder()
                        .Points(mokPolyline, {{kAt.X - 50, kAt.Y - 60}, {kAt.X - 40, kAt.Y - 70}})
                        .Points(mokPolygon, {{kAt.X + 90000, kAt.Y}, {kAt.X + 90010, kAt.Y + 5}, {kAt.X + 90000, kAt.Y + 9}})
                        .Build());
    other->SetProjection(mpNZTM, false);
    // Copies the block before the move, since the source's own block is shortened and can no
    // longer show what was moved.
    const TQMOBlock before(shapes->GetBlock(), shapes->GetBlock() + shapes->GetMapDataSize());
    // The polypoint of "Shapes" dropped between the two objects of "Other".
    TQCItem* moved = nullptr;
    // Dropping below the first object means position 2, so "21" becomes "231" and "Shapes" loses
    // its 3.
    EXPECT_TRUE(manager->DropNode(Node(0, {0, 0, 2}), Node(0, {0, 3, 0}), dmBelow, moved));
    // This output stays null when an object moves, since no item of the tree has changed its
    // place.
    EXPECT_EQ(moved, nullptr);
    EXPECT_EQ(Kinds(other), "231");
    EXPECT_EQ(Kinds(shapes), "12");
    ExpectLaidOut(other->GetBlock());
    ExpectLaidOut(shapes->GetBlock());
    EXPECT_EQ(GetMapObjectPointList(other->GetBlock(), 2), GetMapObjectPointList(before.data(), 3));
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(other->GetBlock(), 2)),
              GetMapObjectBounds(GetMapObjectEntry(before.data(), 3)));
    // The tree shows both layers anew and selects the moved object.
    EXPECT_EQ(tree.ChildCount(Node(0, {0, 0})), 2);
    EXPECT_EQ(tree.ChildCount(Node(0, {0, 3})), 3);
    ASSERT_NE(tree.GetFirstSelected(), nullptr);
    EXPECT_EQ(tree.GetFirstSelected()->Data.Item, other);
    EXPECT_EQ(tree.GetFirstSelected()->Index, 1);
    // Onto the layer node: appended.
    manager->DropNode(Node(0, {0, 0, 0}), Node(0, {0, 3}), dmOnNode, moved);
    EXPECT_EQ(Kinds(other), "2311");
    EXPECT_EQ(Kinds(shapes), "2");
    // Into an empty layer.
    auto* fresh = Add<TB8UserQMO>(folder, "Fresh");
    // Takes the source layer, the object's number, the target layer and the number the object
    // shall get, both counted from 1. An empty target accepts position 1.
    EXPECT_TRUE(manager->MoveObject(shapes, 1, fresh, 1));
    EXPECT_EQ(Kinds(fresh), "2");
    EXPECT_EQ(shapes->GetObjectCount(), 0);
    ExpectLaidOut(fresh->GetBlock());
    // Positions out of range change no block.
    const std::string kinds = Kinds(other);
    // A target accepts positions up to its count plus one: "Fresh" has one object, so 2 would do
    // and 3 is refused. "Other" has four objects, so there is no object 9 to take. Within one
    // layer the count does not grow, so 4 is the last position and 5 is refused.
    EXPECT_FALSE(manager->MoveObject(other, 1, fresh, 3));
    EXPECT_FALSE(manager->MoveObject(other, 9, fresh, 1));
    EXPECT_FALSE(manager->MoveObject(other, 1, other, 5));
    EXPECT_EQ(Kinds(other), kinds);
    EXPECT_EQ(Kinds(fresh), "2");
}

TEST_F(UserDataTree, AnObjectMovedFromNZMGIntoNZTMLandsWhereProjPutsIt)
{
    const char* grid = "/usr/share/proj/nzgd2kgrid0005.gsb";
    ASSERT_TRUE(std::filesystem::exists(grid)) << grid << " (Debian package proj-data) is missing";
    // Hands the product's converter the grid file installed with PROJ, so that its result can be
    // compared with what cs2cs computes.
    TB8ControlerDataConversion::Instance()->GetReprojector().SetGridFile(grid);
    const std::vector<std::pair<double, double>> nzmg = {{2667000.0, 6482000.0}, {2700123.4, 6010456.7},
                                                         {2485000.0, 5750000.0}};
    std::vector<TPoint> line;
    // Turns metres into the stored tenths of a metre. Rounding matters for values such as
    // 2700123.4, which binary fractions hold inexactly and a plain cast could cut down by one
    // unit.
    for (auto [e, n] : nzmg)
        line.push_back({static_cast<int32_t>(std::lround(e * 10)), static_cast<int32_t>(std::lround(n * 10))});
    auto* old = Add<TB8UserQMO>(folder, "Old grid");
    SetBlock(old, MOBlockBuilder().Points(mokPolyline, line).Build());
    old->SetProjection(mpNZMG, false);
    // "Shapes" has three objects, so position 4 appends. The layer keeps its NZTM label and it is
    // the moved object's points that are converted.
    ASSERT_TRUE(manager->MoveObject(old, 1, shapes, 4));
    EXPECT_EQ(old->GetObjectCount(), 0);
    ASSERT_EQ(shapes->GetObjectCount(), 4);
    EXPECT_EQ(shapes->GetProjection(), mpNZTM);
    // EPSG:27200 is NZMG and EPSG:2193 is NZTM. The input pairs are east then north, but the
    // output comes north first, so X is compared with second and Y with first.
    const auto ref = testsupport::RunCs2cs("EPSG:27200", "EPSG:2193", nzmg); // out: N, E
    const auto got = GetMapObjectPointList(shapes->GetBlock(), 4);
    ASSERT_EQ(got.size(), ref.size());
    for (size_t k = 0; k < got.size(); ++k) {
        // The tolerance of 0.1 m is one stored unit.
        EXPECT_NEAR(got[k].X / 10.0, ref[k].second, 0.1) << k;
        EXPECT_NEAR(got[k].Y / 10.0, ref[k].first, 0.1) << k;
    }
    ExpectLaidOut(shapes->GetBlock());
    // An object that cannot be converted stays where it is.
    auto* foreign = Add<TB8UserQMO>(folder, "Degrees");
    SetBlock(foreign, MOBlockBuilder().Points(mokPolyline, line).Build());
    foreign->SetProjection(mpWGS84, false);
    dialogs.Asked.clear();
    // The points cannot be converted from WGS84, so the move must fail before either block
    // changes. Both counts stay as they were and the user is told once.
    EXPECT_FALSE(manager->MoveObject(foreign, 1, shapes, 1));
    EXPECT_EQ(foreign->GetObjectCount(), 1);
    EXPECT_EQ(shapes->GetObjectCount(), 4);
    EXPECT_EQ(dialogs.Asked.size(), 1u);
}

// An object moved into an empty layer that has no projection yet gives it
// the object's projection; its points are not converted.
TEST_F(UserDataTree, AnEmptyLayerTakesTheMovedObjectsProjection)
{
    const std::vector<TPoint> line = {{26670000, 64820000}, {27001234, 60104567}};
    auto* old = Add<TB8UserQMO>(folder, "Old grid");
    SetBlock(old, MOBlockBuilder().Points(mokPolyline, line).Build());
    old->SetProjection(mpNZMG, false);
    auto* fresh = Add<TB8UserQMO>(folder, "Fresh");
    // A stored projection of 0 means that none was set yet, which is the condition for taking over
    // the object's.
    ASSERT_EQ(fresh->GetStoredProjection(), 0);
    ASSERT_TRUE(manager->MoveObject(old, 1, fresh, 1));
    EXPECT_EQ(fresh->GetProjection(), mpNZMG);
    // Exact equality, with no tolerance, shows that the numbers were copied and not converted
    // there and back.
    EXPECT_EQ(GetMapObjectPointList(fresh->GetBlock(), 1), line);
    EXPECT_EQ(old->GetObjectCount(), 0);
}

// Moving an object out of a layer needs the source's data laid out in index
// order. A user layer takes its blocks so (one read with gaps, overlaps or
// data out of order is repacked as it comes), and one whose data were put
// out of order in place afterwards is repacked at the move: either way the
// object moves whole and nothing is refused unsaid. A move leaves both
// headers with the union of their objects' bounds, even where the stored
// header was out of date.
TEST_F(UserDataTree, AMoveAcrossLayersTakesASourceOutOfOrderAndRenewsBothHeaders)
{
    // Each row names one way to disturb the source block. The field from is the number of the
    // object to move, which may or may not be the one disturbed.
    struct Row {
        const char* name;
        int32_t from;
        // A plain function pointer is enough, because none of the lambdas captures anything.
        void (*damage)(TQMOBlock&);
        bool inPlace; // the damage done to the layer's own block after it was read
    };
    // In an entry the data length stands at byte 20 and the data offset at byte 24. Object 1 has
    // two points of 8 bytes each, 16 in all, so a length of 17 covers one byte of the next object.
    const auto reachIn = [](TQMOBlock& b) { WriteBlockInt32(GetMapObjectEntry(b.data(), 1) + 20, 17); };
    const auto outOfOrder = [](TQMOBlock& b) {
        uint8_t* e2 = GetMapObjectEntry(b.data(), 2);
        uint8_t* e3 = GetMapObjectEntry(b.data(), 3);
        const uint32_t o2 = ReadBlockUInt32(e2 + 24), l2 = ReadBlockUInt32(e2 + 20);
        const uint32_t l3 = ReadBlockUInt32(e3 + 20);
        // Swaps the two neighbouring stretches of data, then points each entry at its new place.
        // With three points each, objects 2 and 3 take 24 bytes, starting at 16 and 40; afterwards
        // object 3's data start at 16 and object 2's at 40. The points stay right and just the
        // order of the data differs.
        std::vector<uint8_t> d(GetMapDataArea(b.data()) + o2, GetMapDataArea(b.data()) + o2 + l2 + l3);
        std::rotate(d.begin(), d.begin() + l2, d.end());
        std::memcpy(GetMapDataArea(b.data()) + o2, d.data(), d.size());
        WriteBlockUInt32(e3 + 24, o2);
        WriteBlockUInt32(e2 + 24, o2 + l3);
    };
    const Row rows[] = {
        {"laid out", 2, [](TQMOBlock&) {}, false},
        // Object 1 leaves half its room unused: what follows is still laid out.
        {"gap before it", 2, [](TQMOBlock& b) { WriteBlockInt32(GetMapObjectEntry(b.data(), 1) + 20, 8); }, false},
        {"stale header bounds", 3, [](TQMOBlock& b) { WriteBlockRect(b.data() + 8, TRect{0, 10, 10, 0}); }, false},
        // Object 1 claims the first byte of object 2's data.
        {"earlier object reaches in", 2, reachIn, false},
        {"earlier object reaches in, moving it", 1, reachIn, false},
        // Objects 2 and 3 keep their entries but their data change places.
        {"data out of order", 2, outOfOrder, false},
        {"data put out of order in place", 2, outOfOrder, true},
    };
    const TQMOBlock clean = MOBlockBuilder()
                                .Points(mokPolyline, {{kAt.X - 900, kAt.Y}, {kAt.X - 800, kAt.Y + 3}})
                                .Points(mokPolygon, {{kAt.X, kAt.Y}, {kAt.X + 40, kAt.Y}, {kAt.X, kAt.Y + 40}})
                                .Points(mokPolyline, {{kAt.X + 5000, kAt.Y - 700}, {kAt.X + 5100, kAt.Y}, {kAt.X, kAt.Y}})
                                .Build();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQMOBlock damaged = clean;
        row.damage(damaged);
        // The damaged blocks still pass the check, so the layer and the move have to cope with
        // them; they are not turned away at the door.
        ASSERT_EQ(CheckMapDataBlock(damaged.data(), damaged.size()), "");
        auto* from = Add<TB8UserQMO>(folder, "From");
        auto* into = Add<TB8UserQMO>(folder, "Into");
        from->SetProjection(mpNZTM, false);
        into->SetProjection(mpNZTM, false);
        if (row.inPlace) {
            // SetBlock would repack a disturbed block as it comes in. To have the disorder in the
            // layer itself, a clean block is set first and the bytes are then overwritten in
            // place, which works because the damage keeps the size the same.
            SetBlock(from, clean);
            TQMOBlock own(from->GetBlock(), from->GetBlock() + from->GetMapDataSize());
            row.damage(own);
            std::memcpy(from->GetBlock(), own.data(), own.size());
        } else {
            SetBlock(from, damaged);
        }
        TQMOBlock target = MOBlockBuilder().Points(mokPolypoint, {{kAt.X + 10, kAt.Y + 20}}).Build();
        // The target gets stale bounds in its header too, so the check below fails if the move
        // merely joins the old header with the new object's bounds.
        WriteBlockRect(target.data() + 8, TRect{0, 10, 10, 0}); // out of date
        SetBlock(into, target);
        // Read from the damaged copy and not from clean, because the damage can alter what an
        // object holds, and before the move takes the object out of the layer.
        const std::vector<TPoint> movedPoints = GetMapObjectPointList(damaged.data(), row.from);
        EXPECT_TRUE(manager->MoveObject(from, row.from, into, 2));
        EXPECT_EQ(from->GetObjectCount(), 2);
        ASSERT_EQ(into->GetObjectCount(), 2);
        EXPECT_EQ(GetMapObjectPointList(into->GetBlock(), 2), movedPoints);
        ExpectLaidOut(into->GetBlock());
        const uint8_t* rest = from->GetBlock();
        ASSERT_EQ(CheckMapDataBlock(rest, GetMapDataBlockSize(rest)), "");
        // The source's header has to match the two objects left. In the row with stale bounds this
        // holds only if the union is worked out afresh from the entries.
        EXPECT_EQ(GetMapDataBlockBounds(rest), UnionWorldRects(GetMapObjectBounds(GetMapObjectEntry(rest, 1)),
                                                               GetMapObjectBounds(GetMapObjectEntry(rest, 2))));
        EXPECT_TRUE(dialogs.Asked.empty());
    }
}

// ---------------------------------------------------------------- commands

namespace {

// Extends the base fixture with the real action table, so that menus can be compared by the ids of
// their actions.
struct UserDataCommands : UserDataTree {
    void SetUp() override
    {
        UserDataTree::SetUp();
        table = std::make_unique<TB8ControlerAction>();
        table->Install(controler, controler.Actions());
        manager->ActionById = [this](const std::string& id) { return table->Action(id); };
        int count = 0;
        const TB8ActionRow* rows = ActionTableRows(count);
        // Builds the way back from action to id. Dump needs it, as a built list holds just the
        // action pointers.
        for (int i = 0; i < count; ++i)
            ids[table->Action(rows[i].Id)] = rows[i].Id;
    }
    void TearDown() override
    {
        // Removes the command that one test registers under this fixture's address and kind 1;
        // otherwise it would turn up in later tests' menus.
        TB8ControlerRegisteredProcs::Instance()->UnregisterProc(this, 1);
        // ActionById captures this fixture and looks into table, so the manager goes before the
        // table does. The base TearDown resets the manager again, which does nothing on an empty
        // pointer.
        manager.reset();
        table.reset();
        TB8ControlerMainMapInteractor::ReleaseInstance();
        UserDataTree::TearDown();
    }
    // Writes the list a node would get as one line: "-" for a separator, the id for an action, and
    // the caption in brackets for the rest. "EditDeleteText - ClipCopy" is a list of three
    // entries. If BuildActions declines, the result is "(none)".
    std::string Dump(TB8TreeNode* node, uint8_t purpose)
    {
        TB8VTVActionList list;
        list.Purpose = purpose;
        if (!manager->BuildActions(list, node, &node->Data))
            return "(none)";
        std::string s;
        for (int i = 0; i < list.Count(); ++i) {
            const TB8VTVAction& a = list.Items(i);
            s += i ? " " : "";
            // An action missing from the table would look up as an empty id and leave a gap in the
            // line, so the comparison would still fail.
            s += a.Kind == vakSeparator ? "-" : a.Kind == vakAction ? ids[a.Action] : "[" + a.Caption + "]";
        }
        return s;
    }
    TQActionControler controler;
    std::unique_ptr<TB8ControlerAction> table;
    std::map<QAction*, std::string> ids;
};

} // namespace

TEST_F(UserDataCommands, BuildActionsPerKind)
{
    // Added in this order, the linked roots become children 0 and 1 of the links root. The checks
    // at the end confirm that those paths reached these items.
    TQCItem* linkedShapes = Add<TB8UserQMORoot>(links.get(), "Linked shapes");
    TQCItem* linkedIcons = Add<TB8UserIconRoot>(links.get(), "Linked icons");
    auto* served = Add<TB8DataServerQMOProxy>(servers.get(), "Served");
    const std::string tail = " - ClipCopy ClipPaste";
    // Menus add the layer's own item commands, which bars never show.
    const std::string mapData = "[Import Map Data] [Export Map Data]";
    struct Row {
        int root;
        std::initializer_list<int> path;
        std::string expected;
        // Left empty when bar and menu agree. Just the shape and text layers fill it, because
        // their menus also have the two map data commands.
        std::string popup = {}; // when it differs from the bar's
    } rows[] = {
        {0, {}, "UserDataAddFolder IconsAddFolder"},
        {3, {0}, "UserDataAddFolder IconsAddFolder UserDataDelete"},
        {0, {0}, "UserDataFolderProperties - UserDataAddShapeLayer UserDataAddTextLayer - UserDataAddFolder "
                 "IconsAddFolder UserDataExportFolder UserDataImportFolder LayersExportLayerToSHP - UserDataSort - "
                 "UserDataDeleteFolder" + tail},
        {0, {0, 1}, "EditAddText - UserDataDeleteTextLayer" + tail,
         "EditAddText - " + mapData + " - UserDataDeleteTextLayer" + tail},
        {0, {0, 0}, "UserDataEditLayerFields EditAddShape EditAddLine EditAddPointsLine - LayersImportLayerFromGPX "
                    "LayersExportLayerToGPX LayersImportLayerFromSHP LayersExportLayerToSHP - "
                    "UserDataDeleteShapesLayer" + tail,
         "UserDataEditLayerFields EditAddShape EditAddLine EditAddPointsLine - LayersImportLayerFromGPX "
         "LayersExportLayerToGPX LayersImportLayerFromSHP LayersExportLayerToSHP " + mapData + " - "
         "UserDataDeleteShapesLayer" + tail},
        {1, {}, "IconsAddFolder"},
        {3, {1}, "IconsAddFolder UserDataDelete"},
        {1, {0}, "IconsFolderProperties - IconsAddIconLayer - IconsAddFolder IconsExportFolder IconsImportFolder - "
                 "IconsDeleteFolder - UserDataSort" + tail},
        {1, {0, 0}, "IconsLayerProperties - EditAddIcon - LayersExportLayerToGPX LayersImportLayerFromGPX "
                    "IconsImportLayer - IconsDeleteIconLayer" + tail},
        {3, {}, "UserDataLinkMapData IconsLinkIcons"},
        {4, {0}, "ServersUpdateLayer"},
        {4, {}, "ServersProperties ServersUpdateAll"},
        {2, {}, "GpsAddGPSFolder GpsAddGPSLayer"},
        {2, {0}, "GpsAddGPSFolder GpsAddGPSLayer - GpsUpload GpsDownload - GpsImport GpsExport - GpsDeleteFolder"},
        {2, {0, 0}, "GpsLayerProperties - GpsUpload - GpsExport - GpsDeleteLayer" + tail},
        {0, {0, 0, 0}, "EditChangeToPointsObject EditChangeToLineObject - EditDeleteShape - ClipCopy"},
        {0, {0, 0, 1}, "EditChangeToPointsObject EditChangeToShapeObject - EditDeleteLine - ClipCopy"},
        {0, {0, 0, 2}, "EditChangeToLineObject EditChangeToShapeObject - EditDeletePointsLine - ClipCopy"},
        {0, {0, 1, 0}, "EditDeleteIcon - ClipCopy"},
        {1, {0, 0, 0}, "EditDeleteIcon - ClipCopy"},
        {0, {0, 1, 1}, "EditDeleteText - ClipCopy"},
    };
    for (const Row& r : rows) {
        TB8TreeNode* n = Node(r.root, r.path);
        ASSERT_NE(n, nullptr) << r.expected;
        // Built twice from the same node, with the purpose as the one difference, so anything that
        // differs between the two lines comes from it.
        EXPECT_EQ(Dump(n, TB8VTVActionList::puActionBar), r.expected) << n->Data.Item->GetDisplayName();
        EXPECT_EQ(Dump(n, TB8VTVActionList::puPopupMenu), r.popup.empty() ? r.expected : r.popup)
            << n->Data.Item->GetDisplayName();
    }
    EXPECT_EQ(Node(3, {0})->Data.Item, linkedShapes);
    EXPECT_EQ(Node(3, {1})->Data.Item, linkedIcons);
    EXPECT_EQ(Node(4, {0})->Data.Item, served);
}

TEST_F(UserDataCommands, ObjectCommandsOfKindOneShowInPopupMenusOnly)
{
    // The 1 is the kind that the test's name speaks of. TearDown takes the entry away by the same
    // pair of owner and kind.
    TB8ControlerRegisteredProcs::Instance()->RegisterProc(this, "Shape Functions...", nullptr, 1);
    TB8TreeNode* layer = Node(0, {0, 0});
    const std::string head = "UserDataEditLayerFields EditAddShape EditAddLine EditAddPointsLine";
    const std::string transfer = " - LayersImportLayerFromGPX LayersExportLayerToGPX LayersImportLayerFromSHP "
                                 "LayersExportLayerToSHP";
    const std::string rest = " - UserDataDeleteShapesLayer - ClipCopy ClipPaste";
    // The registered command gets a group of its own after the drawing commands and before the
    // transfer commands. The bar's line below has neither the entry nor an extra separator.
    EXPECT_EQ(Dump(layer, TB8VTVActionList::puPopupMenu),
              head + " - [Shape Functions...]" + transfer + " [Import Map Data] [Export Map Data]" + rest);
    EXPECT_EQ(Dump(layer, TB8VTVActionList::puActionBar), head + transfer + rest);
    // Text layers are shape layers too, but never offer them.
    EXPECT_EQ(Dump(Node(0, {0, 1}), TB8VTVActionList::puPopupMenu),
              "EditAddText - [Import Map Data] [Export Map Data] - UserDataDeleteTextLayer - ClipCopy ClipPaste");
}

// "Export Map Data" in a layer's menu writes that layer's block; clicked
// after the layer was deleted, it acts on nothing.
TEST_F(UserDataCommands, MapDataCommandsInTheMenuActOnTheirLayerWhileItLives)
{
    testsupport::TempDir scratch;
    TB8TreeNode* node = Node(0, {0, 0});
    ASSERT_NE(node, nullptr);
    auto* layer = static_cast<TB8UserQMO*>(node->Data.Item);
    ASSERT_EQ(layer, shapes);
    const TQMOBlock walks = MOBlockBuilder().Points(mokPolyline, {{0, 0}, {100, 50}}).Build();
    SetBlock(layer, walks);
    TB8VTVActionList list;
    list.Purpose = TB8VTVActionList::puPopupMenu;
    ASSERT_TRUE(manager->BuildActions(list, node, &node->Data));
    const TB8VTVAction* exportCommand = nullptr;
    // These commands carry a procedure and no action, so they have no id and are found by caption.
    // The pointer refers into list, which therefore has to stay unchanged while it is in use.
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i).Kind == vakProc && list.Items(i).Caption == "Export Map Data")
            exportCommand = &list.Items(i);
    ASSERT_NE(exportCommand, nullptr);
    dialogs.FileAnswer = scratch / "walks.QMD";
    exportCommand->Proc(nullptr);
    std::ifstream written(scratch / "walks.QMD", std::ios::binary);
    // Reads the whole file back and compares it byte for byte, so the export must write the block
    // with nothing before or after it.
    EXPECT_EQ(TQMOBlock(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()), walks);

    // The list built earlier is kept, as with a menu still open, and its command runs again with
    // the layer gone. This is the same object as shapes, which must not be used from here on.
    delete layer;
    // A new file name, so that the file from the first export cannot be taken for one written now.
    dialogs.FileAnswer = scratch / "after.QMD";
    exportCommand->Proc(nullptr);
    EXPECT_FALSE(platform::FileExists(scratch / "after.QMD"));
}

// "Import Map Data" into a layer that holds objects and is open in the
// tree: the rows the tree widget shows are the layer's objects right after
// each answer (Yes adds, No replaces, Cancel keeps), none blank or stale.
TEST_F(UserDataCommands, ImportedMapDataShowsInTheOpenLayerAtOnce)
{
    testsupport::TempDir scratch;
    const TQMOBlock shapesBefore(shapes->GetBlock(), shapes->GetBlock() + shapes->GetMapDataSize());
    const TQMOBlock imported = MOBlockBuilder()
                                   .Points(mokPolyline, {kAt, {kAt.X + 5, kAt.Y}, {kAt.X + 9, kAt.Y}, {kAt.X, kAt.Y + 7},
                                                         {kAt.X + 3, kAt.Y + 3}})
                                   .Build();
    {
        // The inner scope closes the stream, and with that flushes it, before the import reads the
        // file.
        std::ofstream file(scratch / "one.QMD", std::ios::binary);
        file.write(reinterpret_cast<const char*>(imported.data()), std::streamsize(imported.size()));
    }
    dialogs.FileAnswer = scratch / "one.QMD";
    // What the widget shows under the layer: its rows' texts, read through
    // the view's model.
    auto rows = [this](TB8TreeNode* layer) {
        // Goes through the Qt model and not through the manager's captions, so rows that are
        // missing or left over in the widget are noticed.
        const QModelIndex at = tree.Model()->IndexOf(layer);
        std::vector<std::string> texts;
        for (int r = 0; r < tree.model()->rowCount(at); ++r)
            texts.push_back(tree.model()->index(r, 0, at).data(Qt::DisplayRole).toString().toStdString());
        return texts;
    };
    const std::vector<std::string> before{"3 point(s)", "2 point(s)", "4 point(s)"};
    struct Row {
        TQMsgResult answer;
        std::vector<std::string> shown;
    } cases[] = {
        {TQMsgResult::Yes, {"3 point(s)", "2 point(s)", "4 point(s)", "5 point(s)"}},
        {TQMsgResult::No, {"5 point(s)"}},
        {TQMsgResult::Cancel, before},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Puts back the three original objects, since the answer before may have added to them or
        // replaced them.
        SetBlock(shapes, shapesBefore);
        TB8TreeNode* layer = Node(0, {0, 0});
        tree.SetExpanded(layer, true);
        ASSERT_EQ(rows(layer), before);
        TB8VTVActionList list;
        list.Purpose = TB8VTVActionList::puPopupMenu;
        ASSERT_TRUE(manager->BuildActions(list, layer, &layer->Data));
        const TB8VTVAction* importCommand = nullptr;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i).Kind == vakProc && list.Items(i).Caption == "Import Map Data")
                importCommand = &list.Items(i);
        ASSERT_NE(importCommand, nullptr);
        // Set before the command runs, because the import asks its question during the call.
        dialogs.Answer = c.answer;
        importCommand->Proc(nullptr);
        ASSERT_EQ(shapes->GetObjectCount(), int32_t(c.shown.size()));
        layer = Node(0, {0, 0});
        // Node expands the parents but not the node it returns, so this shows that the layer
        // stayed open through the import.
        EXPECT_TRUE(tree.IsExpanded(layer));
        EXPECT_EQ(rows(layer), c.shown);
        // Every row is one of the layer's objects: the last one selects and
        // offers its own delete.
        TB8TreeNode* last = tree.Child(layer, int(c.shown.size()) - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(manager->GetSelectionValue(last), int(c.shown.size()));
        // The imported object is a polyline with five points and reads "Line". After Cancel the
        // last row is still the polypoint with four points.
        EXPECT_EQ(Info(last), c.shown.back() == "5 point(s)" ? "Line" : "Points");
    }
}

// The new block holds the same objects whether the target's data lie in
// index order (copied in runs) or not (copied object by object).
TEST(BuildBlockWithObject, SameObjectsWhateverTheTargetsLayout)
{
    const TQMOBlock inOrder = MOBlockBuilder()
                                  .Points(mokPolygon, {{0, 0}, {50, 0}, {0, 50}})
                                  .Points(mokPolyline, {{100, 100}, {120, 130}})
                                  .TextPoint({7, 9}, "Hut", 3)
                                  .Build();
    TQMOBlock swapped = inOrder; // entries 1 and 2 exchanged: data no longer in index order
    // The header takes 32 bytes and each entry another 32, so this exchanges bytes 32 to 63 with
    // 64 to 95. The data stay where they are, so entry 1 now points behind entry 2's data.
    std::swap_ranges(swapped.begin() + 32, swapped.begin() + 64, swapped.begin() + 64);
    ASSERT_EQ(CheckMapDataBlock(swapped.data(), swapped.size()), "");
    const TQMOBlock movedBlock = MOBlockBuilder().Points(mokPolypoint, {{-5, -6}, {-7, -8}, {-9, -10}, {-1, -2}}).Build();
    const uint8_t* movedEntry = GetMapObjectEntry(movedBlock.data(), 1);
    const uint8_t* movedData = GetMapObjectData(movedBlock.data(), 1);
    // The cast gives both pointers the same type, which the braced list needs for its element type
    // to be deduced.
    for (const TQMOBlock* target : {&inOrder, static_cast<const TQMOBlock*>(&swapped)})
        for (int32_t to = 1; to <= 4; ++to) {
            SCOPED_TRACE(std::to_string(to) + (target == &inOrder ? " in order" : " swapped"));
            std::vector<uint8_t> buffer;
            uint32_t size = 0;
            ASSERT_TRUE(BuildBlockWithObject(target->data(), movedEntry, movedData, to, buffer, size));
            // The buffer is made 1000 bytes larger than the block, so the block's length is in
            // size and not in buffer.size().
            EXPECT_EQ(buffer.size(), size + 1000u);
            const uint8_t* b = buffer.data();
            ExpectLaidOut(b);
            ASSERT_EQ(GetMapObjectCount(b), 4);
            // Here i runs over the new block and j over the target's objects, standing still at
            // the inserted one. With to = 2, the objects 1, 3 and 4 must match the target's 1, 2
            // and 3, and object 2 the moved one.
            for (int32_t i = 1, j = 1; i <= 4; ++i) {
                const bool isMoved = i == to;
                const uint8_t* from = isMoved ? movedBlock.data() : target->data();
                const int32_t k = isMoved ? 1 : j++;
                EXPECT_EQ(GetMapObjectKind(b, i), GetMapObjectKind(from, k)) << i;
                EXPECT_EQ(GetMapObjectPointList(b, i), GetMapObjectPointList(from, k)) << i;
                // The last four bytes of an entry must come over unchanged as well.
                EXPECT_EQ(ReadBlockUInt32(GetMapObjectEntry(b, i) + 28), ReadBlockUInt32(GetMapObjectEntry(from, k) + 28));
            }
            // The text is the target's third object in both layouts. An insertion at 1, 2 or 3
            // pushes it to place 4, and one at 4 leaves it at 3.
            EXPECT_EQ(GetMapObjectText(b, to <= 3 ? 4 : 3), "Hut");
        }
    // Starts with less room than a block needs, so the call has to enlarge a buffer that is
    // already in use.
    std::vector<uint8_t> buffer(10);
    uint32_t size = 0;
    // A null target counts as an empty block, so position 1 gives a block with the one object and
    // position 2 is refused.
    EXPECT_TRUE(BuildBlockWithObject(nullptr, movedEntry, movedData, 1, buffer, size));
    EXPECT_EQ(GetMapObjectCount(buffer.data()), 1);
    EXPECT_FALSE(BuildBlockWithObject(nullptr, movedEntry, movedData, 2, buffer, size));
    // With three objects in the target the valid positions are 1 to 4, so 0 and 5 lie just outside
    // on either side.
    EXPECT_FALSE(BuildBlockWithObject(inOrder.data(), movedEntry, movedData, 0, buffer, size));
    EXPECT_FALSE(BuildBlockWithObject(inOrder.data(), movedEntry, movedData, 5, buffer, size));
}
