/*
 * Checks how the manager of the main tree answers for its eight root lists: what may be renamed,
 * deleted, dragged or dropped, what checks, double clicks and selections post, and which commands
 * a menu offers. A shared fixture gives the manager the roots, dialogs with prepared answers and a
 * style loader that keeps a record; the tests then call the manager directly and read the messages
 * in the order they were posted. One derived fixture adds the action controller for the menus,
 * another a location in a foreign projection. The current projection is shared state, so it is set
 * for each test and put back afterwards. Converted rectangles are compared with figures from the
 * external cs2cs program, which has to be installed.
 */
#include "shell/sidebar/pages/B8VTVManagerMain.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include <QAction>

#include <gtest/gtest.h>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/QActionControler.h"
#include "shell/sidebar/pages/tests/support/MainTreeFixture.h"

namespace {

class MainTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        projection = ProductProjection();
        // The projection controller outlives the test, so its value is saved here for TearDown to
        // put back.
        savedProjection = projection->CurrentProjection;
        projection->CurrentProjection = mpNZTM;
        manager = std::make_unique<TB8VTVManagerMain>(&tree);
        auto roots = data.Roots();
        // The order of data.Roots() has to match the manager's root constants, because the tests
        // look roots up by rootMarkers and rootResults.
        for (int i = 0; i < TB8VTVManagerMain::RootCount; ++i) manager->Roots[i] = roots[i];
        manager->Dialogs = &dialogs;
        // Stands in for loading a style: it notes the file asked for and answers with loadWorks,
        // so a test can make the load fail by changing that flag.
        manager->LoadStyle = [this](const std::string& file) {
            loaded.push_back(file);
            return loadWorks;
        };
    }
    void TearDown() override { projection->CurrentProjection = savedProjection; }

    // Wraps an item as node data without a tree node, which lets a test ask the manager about
    // items the tree has not built.
    TB8VTVNodeData DataOf(TQCItem* item) { return TB8VTVNodeData{item, nfItem}; }

    TB8ControlerProjection* projection = nullptr;
    uint8_t savedProjection = mpNZTM;
    MainTreeData data;
    TB8Treeview tree;
    // Declared after the data and the tree, and so destroyed before them: it works with pointers
    // to both.
    std::unique_ptr<TB8VTVManagerMain> manager;
    AnsweringDialogs dialogs;
    std::vector<std::string> loaded;
    bool loadWorks = true;
};

TEST_F(MainTree, EightRootsWithOnlyTheResultsExpanded)
{
    manager->Attach();
    ASSERT_EQ(tree.RootNodeCount(), 8);
    for (int i = 0; i < 8; ++i) {
        TB8TreeNode* node = tree.RootNode(i);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Data.Item, data.Roots()[i]) << i;
        // Index 0 is the results root, which Attach opens by itself; later tests rely on this and
        // do not expand it.
        EXPECT_EQ(tree.IsExpanded(node), i == 0) << i;
    }
    // The results root counts the results to show, not its items.
    AddMainItem<TB8SearchResult>(data.Results.get(), "Dunedin North");
    TB8VTVNodeData results = DataOf(data.Results.get());
    EXPECT_EQ(manager->GetNodeChildCount(results), 1);
    // The list has two items by now, but one is counted until this call. A count above the number
    // of items is cut down to it, so 5 with two items gives 2.
    data.Results->SetResultCount(5);
    EXPECT_EQ(manager->GetNodeChildCount(results), 2);
}

TEST_F(MainTree, RenameDeleteAndDragAnswersPerKind)
{
    // One flag covers renaming, deleting and dragging. User folders below the fixed ones and user
    // items allow them; roots, the fixed user and installed folders, installed items, results,
    // settings and route parts refuse.
    struct Row {
        TQCItem* Item;
        bool Allowed;
    } rows[] = {
        {data.Markers.get(), false},  {data.MarkerFolder, true},         {data.Marker, true},
        {data.Locations.get(), false}, {data.UserLocations, false},      {data.LocationSub, true},
        {data.UserLocation, true},    {data.InstalledLocations, false},  {data.InstalledLocation, false},
        {data.Styles.get(), false},   {data.UserStyles, false},          {data.StyleSub, true},
        {data.UserStyle, true},       {data.InstalledStyles, false},     {data.InstalledStyle, false},
        {data.Results.get(), false},  {data.Result, false},              {data.Browsing.get(), false},
        {data.Setting, false},        {data.Trip.get(), false},          {data.Leg, false},
    };
    for (const Row& row : rows) {
        TB8VTVNodeData d = DataOf(row.Item);
        // The node is null, so the answer has to come from the item alone.
        EXPECT_EQ(manager->CanEditNode(nullptr, d), row.Allowed) << row.Item->GetDisplayName();
        EXPECT_EQ(manager->CanDeleteNode(d), row.Allowed) << row.Item->GetDisplayName();
        EXPECT_EQ(manager->CanDragNode(d), row.Allowed) << row.Item->GetDisplayName();
    }
}

TEST_F(MainTree, DropRules)
{
    // A second folder is needed so that a marker and a folder can be dropped into a folder other
    // than their own.
    auto* otherMarkerFolder = AddMainItem<TB8MapMarkerFolder>(data.Markers.get(), "Diving");
    struct Row {
        TQCItem* Item;
        TQCItem* Into;
        bool Accepted;
    } rows[] = {
        {data.Marker, otherMarkerFolder, true},
        {data.Marker, data.Markers.get(), true},
        {data.MarkerFolder, otherMarkerFolder, true},
        {data.UserLocation, data.LocationSub, true},
        {data.LocationSub, data.UserLocations, true},
        {data.UserLocation, data.InstalledLocations, false},
        {data.InstalledLocation, data.UserLocations, false},
        {data.UserStyle, data.StyleSub, true},
        {data.StyleSub, data.UserStyles, true},
        {data.UserStyle, data.InstalledStyles, false},
        {data.InstalledStyle, data.UserStyles, false},
        {data.Result, data.Results.get(), false},
        {data.Marker, data.UserLocations, false},
    };
    // User and installed items do not mix in either direction, a result is refused even by its own
    // root, and the last row shows that a marker does not fit among locations.
    for (const Row& row : rows)
        EXPECT_EQ(manager->AcceptsChild(row.Item, row.Into), row.Accepted)
            << row.Item->GetDisplayName() << " into " << row.Into->GetDisplayName();
}

TEST_F(MainTree, ChecksAndDoubleClicks)
{
    manager->Attach();
    // Gives the result a view with a real extent, so that checking it has a rectangle to show.
    data.Result->SetViewWidth(2000);
    data.Result->SetViewHeight(1000);
    // Made after Attach, so whatever attaching posts is not counted.
    BusRecorder bus;
    TB8VTVNodeData marker = DataOf(data.Marker), folder = DataOf(data.MarkerFolder), result = DataOf(data.Result),
                   style = DataOf(data.UserStyle), setting = DataOf(data.Setting);

    manager->NodeChecked(nullptr, marker, true);
    manager->NodeDblClicked(nullptr, marker);
    ASSERT_EQ(bus.Messages(), (std::vector<int>{msgMapCenterOn, msgMapCenterOn}));
    EXPECT_EQ(bus.Posts[0].Point, data.Marker->GetPosition());

    // Cleared between the steps so that the indexes into Posts start from 0 again.
    bus.Posts.clear();
    manager->NodeChecked(nullptr, folder, false);
    EXPECT_FALSE(data.MarkerFolder->GetShowMarkers());
    EXPECT_EQ(bus.Messages(), std::vector<int>{msgMapOverlayChanged});

    bus.Posts.clear();
    manager->NodeChecked(nullptr, result, true); // shows its view
    manager->NodeDblClicked(nullptr, result);    // centres on it
    ASSERT_EQ(bus.Messages(), (std::vector<int>{msgMapSetView, msgMapCenterOn}));
    EXPECT_EQ(bus.Posts[0].Rect, data.Result->GetViewRect());
    EXPECT_EQ(bus.Posts[1].Point, data.Result->GetLocation());

    bus.Posts.clear();
    // The fixture renders in NZTM, so this preference differs from the current projection and
    // applying the style has to ask for a switch.
    data.UserStyle->SetPreferredProjection(mpEPSG3857);
    manager->NodeChecked(nullptr, style, true);
    // The order matters here: the style is announced first and the projection switch follows.
    ASSERT_EQ(bus.Messages(), (std::vector<int>{msgSchemeApplied, msgSwitchProjection}));
    EXPECT_EQ(bus.Posts[0].Text, "Night");
    EXPECT_EQ(bus.Posts[1].Value, mpEPSG3857);
    EXPECT_EQ(loaded, std::vector<std::string>{"/styles/night.rqs"});
    // A style that does not load posts nothing but still switches.
    bus.Posts.clear();
    loadWorks = false;
    manager->NodeDblClicked(nullptr, style);
    EXPECT_EQ(bus.Messages(), std::vector<int>{msgSwitchProjection});

    // Settings go to the base: a check node takes the check.
    data.Setting->SetSettingType(stCheck);
    data.Setting->SetBoolValue(false);
    bus.Posts.clear();
    manager->NodeChecked(nullptr, setting, true);
    EXPECT_TRUE(data.Setting->GetBoolValue());
    // A setting changes its own value without telling the map, so the bus stays empty.
    EXPECT_TRUE(bus.Posts.empty());
}

// A search result without a location (the null point) is listed but moves
// neither the map nor the overview's mark.
TEST_F(MainTree, AResultWithoutALocationMovesNothing)
{
    manager->Attach();
    data.Result->SetLocation(kEmptyPoint);
    BusRecorder bus;
    TB8VTVNodeData result = DataOf(data.Result);
    manager->NodeChecked(nullptr, result, true);
    manager->NodeDblClicked(nullptr, result);
    EXPECT_TRUE(bus.Posts.empty());
    TB8TreeNode node;
    // An empty node is enough, as the answer depends on the node data. A null node with null data,
    // used further down, stands for no selection.
    manager->SelectionChanged(&node, &result);
    ASSERT_EQ(bus.Messages(), std::vector<int>{msgOverviewShowRect});
    // The overview still gets a message, with the empty rectangle in place of the result's view.
    EXPECT_EQ(bus.Posts[0].Rect, kEmptyRect);
}

TEST_F(MainTree, ChildNodesGetButtonsAndFolderChecks)
{
    manager->Attach();
    // The markers root starts closed and has to be opened before its children are asked for, while
    // Attach has already opened the results root.
    tree.SetExpanded(tree.RootNode(TB8VTVManagerMain::rootMarkers), true);
    TB8TreeNode* folder = tree.Child(tree.RootNode(TB8VTVManagerMain::rootMarkers), 0);
    ASSERT_NE(folder, nullptr);
    // A folder keeps a shown or hidden state and so has a check box; markers and results have a
    // button, because clicking them starts an action and leaves no state.
    EXPECT_EQ(folder->CheckType, ctCheckBox);
    EXPECT_TRUE(folder->Checked);
    TB8TreeNode* marker = tree.Child(folder, 0);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->CheckType, ctButton);
    TB8TreeNode* result = tree.Child(tree.RootNode(TB8VTVManagerMain::rootResults), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->CheckType, ctButton);
}

TEST_F(MainTree, RenamingAMarkerChangesItsTextAndAStylePostsFirst)
{
    BusRecorder bus;
    TB8VTVNodeData marker = DataOf(data.Marker);
    manager->SetNodeCaption(nullptr, marker, "Snapper");
    EXPECT_EQ(data.Marker->GetDisplayName(), "Snapper");
    // The name in the tree and the text on the map are two values, and a rename has to change
    // both.
    EXPECT_EQ(data.Marker->GetText(), "Snapper");
    EXPECT_EQ(bus.Messages(), std::vector<int>{msgMapOverlayChanged});

    bus.Posts.clear();
    std::string nameWhenPosted;
    // Reads the style's name while the message is being delivered, which tells whether the post
    // comes before or after the rename. The local's address is the key, so the handler is removed
    // before that local goes away.
    TB8ControlerMsg::Instance()->AddTextHandler(&nameWhenPosted, {msgSchemeRenamed},
                                                [&](void*, const std::string&) {
                                                    nameWhenPosted = data.UserStyle->GetDisplayName();
                                                });
    TB8VTVNodeData style = DataOf(data.UserStyle);
    manager->SetNodeCaption(nullptr, style, "Midnight");
    TB8ControlerMsg::Instance()->RemoveHandlers(&nameWhenPosted);
    ASSERT_EQ(bus.Messages(), std::vector<int>{msgSchemeRenamed});
    EXPECT_EQ(bus.Posts[0].Text, "Midnight");
    EXPECT_EQ(bus.Posts[0].Sender, data.UserStyle);
    // Listeners see the old name on the sender and the new one in the text, so they can still
    // match what they stored under "Night".
    EXPECT_EQ(nameWhenPosted, "Night");
    EXPECT_EQ(data.UserStyle->GetDisplayName(), "Midnight");
}

// ---------------------------------------------------------------- commands

class MainTreeCommands : public MainTree {
protected:
    // The base part runs first because it makes the manager whose menus are tested here.
    void SetUp() override
    {
        MainTree::SetUp();
        // A map made by an earlier test may have left a plain holder.
        TB8ControlerMainMapInteractor::ReleaseInstance();
        // The release above makes Instance() start afresh, and the class is set on that new holder
        // before a test uses it.
        TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteraction>();
        // Installs the program's actions into this fixture's controler, so that the menus have
        // real actions with captions and status tips to show.
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<TB8ControlerAction>(); })
            ->Install(controler, controler.Actions());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp. The controler member is still alive here,
        // since members are destroyed after TearDown.
        TB8ControlerActionBase::ReleaseInstance();
        TB8ControlerMainMapInteractor::ReleaseInstance();
        MainTree::TearDown();
    }
    // Captions joined by "|", "-" for separators, "Copy/<hint>" for copies.
    std::string Commands(TQCItem* item)
    {
        TB8VTVActionList list;
        TB8VTVNodeData d = DataOf(item);
        manager->BuildActions(list, nullptr, &d);
        std::string text;
        for (int i = 0; i < list.Count(); ++i) {
            const TB8VTVAction& a = list.Items(i);
            // The bar goes in before the entry is looked at, so an entry that is neither a
            // separator nor has an action would show up as an empty piece between two bars and
            // fail the comparison.
            if (!text.empty()) text += "|";
            if (a.Kind == vakSeparator)
                text += "-";
            else if (a.Action) {
                text += a.Action->text().toStdString();
                // These two captions serve several kinds of item, so the status tip is added to
                // tell which command is meant, as in "Copy/Copy Item" and "Copy/Copy Search Result
                // to User Icon".
                if (a.Action->text() == "Copy" || a.Action->text() == "Delete Folder")
                    text += "/" + a.Action->statusTip().toStdString();
            }
        }
        return text;
    }
    TQActionControler controler;
};

TEST_F(MainTreeCommands, EntriesPerKind)
{
    // Begins with its own separator, so it can be appended straight to the commands before it.
    const std::string copyPaste = "-|Copy/Copy Item|Paste";
    struct Row {
        TQCItem* Item;
        std::string Expected;
    } rows[] = {
        {data.Markers.get(), "Add Map Marker Folder|Add Map Marker|-|Clear Map Markers..."},
        {data.MarkerFolder,
         "Clear Map Markers...|Add Map Marker Folder|Add Map Marker|-|Delete Map Marker Folder..."},
        {data.Marker, "Map Marker Properties...|-|Delete Map Marker"},
        {data.UserLocations, "Save Current Location|New Saved Location Folder|Animate|-|Sort|" + copyPaste},
        {data.LocationSub, "Save Current Location|New Saved Location Folder|Animate|-|Sort|-|Delete Folder/Delete "
                           "selected saved location folder and all its contents|" +
                               copyPaste},
        {data.InstalledLocations, ""},
        {data.UserLocation, "Proerties|Delete Saved Location|-|Copy/Copy Item"},
        {data.InstalledLocation, "Copy/Copy Item"},
        {data.Results.get(),
         "Copy item(s) to Clipboard|Copy/Copy Search Results to User Icons|-|Clear Search Results"},
        {data.Result, "Copy/Copy Search Result to User Icon"},
        {data.UserStyles, "New Map Style|New Map Style Folder|-|Sort"},
        {data.StyleSub, "New Map Style|New Map Style Folder|-|Sort|-|Delete Folder/Delete selected map style folder "
                        "and all its contents"},
        {data.InstalledStyles, ""},
        {data.UserStyle, "Delete Style"},
        {data.InstalledStyle, ""},
        {data.Trip.get(), "Calculate Shortest Route|Copy item(s) to Clipboard|-|Clear Current Route|-|Copy Route to "
                          "User Data as Polyline"},
        {data.Leg, "Copy Route to User Data as Polyline"},
        {data.Road, "Copy Route to User Data as Polyline"},
        {data.Setting, ""},
        {data.Browsing.get(), ""},
    };
    for (const Row& row : rows) EXPECT_EQ(Commands(row.Item), row.Expected) << row.Item->GetDisplayName();
}

TEST_F(MainTreeCommands, ResultsRootPagesWhenThereIsMore)
{
    const std::string head = "Copy item(s) to Clipboard|Copy/Copy Search Results to User Icons|-|Clear Search Results";
    // A remembered name is what offers Previous, and a next index is what offers Next. The steps
    // below set and clear them separately to show that neither needs the other.
    data.Results->GetExtraNames().push_back("Dunedin");
    EXPECT_EQ(Commands(data.Results.get()), head + "|-|Previous");
    data.Results->SetNextIndex(20);
    EXPECT_EQ(Commands(data.Results.get()), head + "|-|Previous|Next");
    // The next index is still 20, so Next stays when Previous goes.
    data.Results->GetExtraNames().clear();
    EXPECT_EQ(Commands(data.Results.get()), head + "|-|Next");
}

// ---------------------------------------------------------------- projections

// A point through cs2cs from Web Mercator to NZTM (metres, easting first).
bool Cs2cs(double x, double y, double& east, double& north)
{
    char command[160];
    // The doubled percent sign leaves "%.4f" in the command as the output format for cs2cs, while
    // the two single ones are filled with x and y.
    std::snprintf(command, sizeof command, "echo '%.4f %.4f' | cs2cs -f %%.4f EPSG:3857 EPSG:2193", x, y);
    // popen starts a shell, so it succeeds even when cs2cs is not installed. In that case no
    // numbers arrive and the count read below is what reports the failure.
    FILE* pipe = ::popen(command, "r");
    if (!pipe) return false;
    const int read = std::fscanf(pipe, "%lf %lf", &north, &east); // NZTM's axis order: northing first
    ::pclose(pipe);
    // Both numbers must have been read; the height that cs2cs prints after them is left alone.
    return read == 2;
}

// The rectangle converted as the map does it: the centre and the width
// through the middle line by PROJ, the height kept in proportion.
TRect ExpectedNztm(const TRect& r)
{
    // Map units are tenths of a metre, hence the division by 10. For the test location, 194360000
    // and 194560000 give a centre of 19446000.0 m. Converting to double before adding keeps the
    // sum from overflowing 32 bits.
    const double cx = (double(r.Left) + r.Right) / 2 / 10, cy = (double(r.Top) + r.Bottom) / 2 / 10;
    double ce, cn, le, ln, re, rn;
    if (!Cs2cs(cx, cy, ce, cn) || !Cs2cs(r.Left / 10.0, cy, le, ln) || !Cs2cs(r.Right / 10.0, cy, re, rn)) {
        // ADD_FAILURE records the failure and goes on, which a function with a return value needs;
        // the empty rectangle then gives the caller something to compare.
        ADD_FAILURE() << "cs2cs (package proj-bin) is needed for this test";
        return kEmptyRect;
    }
    const int32_t w = int32_t(std::lround((re - le) * 10));
    // Keeps the ratio of the sides: a view of 200000 by 100000 that becomes 150000 wide becomes
    // 75000 high.
    const int32_t h = int32_t(std::lround(double(r.Top - r.Bottom) / (r.Right - r.Left) * w));
    const int32_t x = int32_t(std::lround(ce * 10)), y = int32_t(std::lround(cn * 10));
    TRect out;
    out.Left = x - w / 2;
    // Derived from the left edge and not from the centre, so an odd width stays exact: with x =
    // 100 and w = 5 the edges are 98 and 103.
    out.Right = out.Left + w;
    out.Bottom = y - h / 2;
    out.Top = out.Bottom + h;
    return out;
}

void ExpectNear(const TRect& got, const TRect& want)
{
    // One unit, a tenth of a metre, is allowed for the rounding of centre, width and height.
    EXPECT_NEAR(got.Left, want.Left, 1);
    EXPECT_NEAR(got.Top, want.Top, 1);
    EXPECT_NEAR(got.Right, want.Right, 1);
    EXPECT_NEAR(got.Bottom, want.Bottom, 1);
}

// Gives a user location a view in a projection other than the current NZTM, so going there has to
// convert it, ask about it or refuse it.
class MainTreeProjections : public MainTree {
protected:
    void SetUp() override
    {
        MainTree::SetUp();
        // A Web Mercator view of Wellington, 20 by 10 km.
        location = data.UserLocation;
        location->SetCoordinateProjection(mpEPSG3857);
        // Left is the centre less half the width, and top is the centre plus half the height
        // because y grows northwards. The centre is therefore (194460000, -50690000) in tenths of
        // a metre.
        location->SetViewLeft(194460000 - 100000);
        location->SetViewTop(-50690000 + 50000);
        location->SetViewWidth(200000);
        location->SetViewHeight(100000);
    }
    TB8Goto* location = nullptr;
};

TEST_F(MainTreeProjections, AWebMercatorLocationIsShownInNztmAsProjGivesIt)
{
    BusRecorder bus;
    manager->GotoLocation(location);
    ASSERT_EQ(bus.Messages(), std::vector<int>{msgMapSetView});
    ExpectNear(bus.Posts[0].Rect, ExpectedNztm(location->GetViewRect()));
    // Without the align flag the view is converted with no question asked.
    EXPECT_TRUE(dialogs.Asked.empty());
}

TEST_F(MainTreeProjections, AlignProjectionYesSwitchesFirst)
{
    location->SetAlignProjection(true);
    BusRecorder bus;
    // The projection switch runs while its post does.
    TB8ControlerMsg::Instance()->AddIntHandler(&bus.Posts, {msgSwitchProjection}, [this](void*, int32_t value) {
        projection->CurrentProjection = uint8_t(value);
    });
    dialogs.Answer = TQMsgResult::Yes;
    manager->GotoLocation(location);
    TB8ControlerMsg::Instance()->RemoveHandlers(&bus.Posts);
    ASSERT_EQ(dialogs.Asked,
              std::vector<std::string>{
                  "The location is defined in a different projection (EPSG3857). Switch to this projection?"});
    ASSERT_EQ(bus.Messages(), (std::vector<int>{msgSwitchProjection, msgMapSetView}));
    EXPECT_EQ(bus.Posts[0].Value, mpEPSG3857);
    // After the switch the location and the map share a projection, so the view goes out exactly
    // as stored, with no tolerance needed.
    EXPECT_EQ(bus.Posts[1].Rect, location->GetViewRect());
}

TEST_F(MainTreeProjections, AlignProjectionNoConvertsTheView)
{
    location->SetAlignProjection(true);
    BusRecorder bus;
    // Declining leaves the map in NZTM, and the result is the same converted view as for a
    // location without the align flag.
    dialogs.Answer = TQMsgResult::No;
    manager->GotoLocation(location);
    EXPECT_EQ(dialogs.Asked.size(), 1u);
    ASSERT_EQ(bus.Messages(), std::vector<int>{msgMapSetView});
    ExpectNear(bus.Posts[0].Rect, ExpectedNztm(location->GetViewRect()));
}

TEST_F(MainTreeProjections, ALocationThatCannotBeConvertedIsRefused)
{
    location->SetCoordinateProjection(mpWGS84); // not a grid: nothing converts it
    BusRecorder bus;
    manager->GotoLocation(location);
    // Refusal means that the map is not moved at all; the user learns of it from the dialog alone.
    EXPECT_TRUE(bus.Posts.empty());
    EXPECT_EQ(dialogs.Asked,
              std::vector<std::string>{"The location is not defined in the current render projection."});
}

TEST_F(MainTreeProjections, TheOverviewMarkIsPostedInNztm)
{
    manager->Attach();
    BusRecorder bus;
    TB8VTVNodeData loc = DataOf(location), setting = DataOf(data.Setting), marker = DataOf(data.Marker);
    TB8TreeNode node;
    manager->SelectionChanged(&node, &loc);
    manager->SelectionChanged(&node, &setting);
    manager->SelectionChanged(&node, &marker);
    // Clearing the selection posts too, with the empty rectangle, as do the setting and the
    // marker, which have no view to mark.
    manager->SelectionChanged(nullptr, nullptr);
    ASSERT_EQ(bus.Messages(),
              (std::vector<int>{msgOverviewShowRect, msgOverviewShowRect, msgOverviewShowRect, msgOverviewShowRect}));
    ExpectNear(bus.Posts[0].Rect, ExpectedNztm(location->GetViewRect()));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(bus.Posts[i].Rect, kEmptyRect) << i;
    // Rendering in Web Mercator makes no difference to the mark.
    bus.Posts.clear();
    // Set directly, without a message, so the one post that follows comes from the selection.
    // TearDown restores the saved value.
    projection->CurrentProjection = mpEPSG3857;
    manager->SelectionChanged(&node, &loc);
    ASSERT_EQ(bus.Posts.size(), 1u);
    ExpectNear(bus.Posts[0].Rect, ExpectedNztm(location->GetViewRect()));
}

} // namespace
