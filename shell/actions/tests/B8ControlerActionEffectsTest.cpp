// The commands whose work the action table installs itself, each driven
// through its action: the enabling rule, then a trigger, then the effect.
#include "shell/actions/B8ControlerAction.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8GuiShapeForms.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gui/Clipboard.h"
#include "shell/clipboard/B8ControlerClipboard.h"
#include "foundation/objects/QCCopyPasteControler.h"

using testsupport::MOBlockBuilder;

namespace {

// One bus message as the fixture's handlers saw it. The sidebar message brings an item and a
// number; the overlay message brings neither, so it is stored with a null item and a value of 0.
struct Posted {
    int message;
    void* item;
    int32_t value;
};

// The table reaches the user and the selection only through hooks, and each hook here reads or
// fills a member. A test sets selection and answerYes, runs a command by its id, then checks the
// recorded vectors and the item tree. GoogleTest builds a new fixture for each test, so nothing
// recorded carries over.
class ActionEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteraction>();
        projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
        projection->CurrentProjection = mpNZTM;
        table = std::make_unique<TB8ControlerAction>();
        // Answers for the page in selectionPage and for apCurrent. Any other page yields null, so
        // a command that asks for the wrong page finds nothing selected.
        table->GetSelection = [this](int page) { return page == selectionPage || page == apCurrent ? selection : nullptr; };
        // Records the page and removes nothing, so a delete test checks this list and not the
        // tree.
        table->DeleteSelectedInPage = [this](int page) { deleted.push_back(page); };
        // The question is stored before the answer is given, so refused questions are counted as
        // well.
        table->Confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answerYes;
        };
        table->ShowInfo = [this](const std::string& t) { infos.push_back(t); };
        table->ShowError = [this](const std::string& t) { errors.push_back(t); };
        // The hooks capture the fixture and read its members when called, so a test may change the
        // selection or the answer between two runs. The properties tests even assign
        // ExecuteCoordinateForm after this call.
        table->Install(controler, controler.Actions());
        auto* bus = TB8ControlerMsg::Instance();
        // Both handlers are registered under this fixture's address, the key with which TearDown
        // removes them.
        bus->AddItemHandler(this, {msgShowInSidebar},
                            [this](void*, void* item, int32_t v) { posted.push_back({msgShowInSidebar, item, v}); });
        bus->AddNotifyHandler(this, {msgMapOverlayChanged},
                              [this](void*) { posted.push_back({msgMapOverlayChanged, nullptr, 0}); });
    }
    void TearDown() override
    {
        // The handlers write into the posted vector of this fixture, so they must be off the
        // shared bus before the fixture dies.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        // The table goes first, while the singletons released below still exist.
        table.reset();
        TB8ControlerEditing::ReleaseInstance();
        TB8ControlerClipboard::ReleaseInstance();
        TQCCopyPasteControler::ReleaseInstance();
        TB8ControlerDataAccess::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
        // This one object is deleted by the fixture itself; the other shared objects are dropped
        // through their ReleaseInstance.
        delete projection;
        TB8ControlerMainMapInteractor::ReleaseInstance();
        TQObserverManager::Instance()->UnsubscribeAll(this);
    }
    // Lets the parent create the child by class, then names it. A failed cast is reported and null
    // is returned, because the ASSERT macros cannot be used in a function that returns a value.
    // Tests keep the pointer as a plain reference and never delete it.
    template <class T>
    T* Add(TQC* parent, const std::string& name)
    {
        auto* item = dynamic_cast<T*>(parent->AddChildOfClass(&T::StaticClass()));
        EXPECT_NE(item, nullptr) << name;
        if (item)
            item->SetDisplayName(name);
        return item;
    }
    // Runs the enabling rule for this one action and returns it. The enabled state belongs to the
    // moment of the call, so call it again after changing the selection, the roots or the edit
    // state.
    QAction* Updated(const char* id)
    {
        QAction* a = table->Action(id);
        EXPECT_NE(a, nullptr) << id;
        controler.Actions().Update(a);
        return a;
    }
    // Records the change flags the item sends.
    void Watch(TQCItem* item)
    {
        // Subscribed under the fixture, so UnsubscribeAll in TearDown ends it. The flags are
        // appended in the order they arrive, one entry for each notification.
        TQObserverManager::Instance()->Subscribe(
            this, item,
            TQObserverHandler([this](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { flags.push_back(f); }, "w"),
            0xFFFFFFFF, false);
    }
    // The rule, then the trigger.
    void Run(const char* id)
    {
        QAction* a = Updated(id);
        // A failed ASSERT leaves only this helper, not the calling test, whose later checks still
        // run. A command that ought to be disabled has to be tested with Updated instead.
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
    }

    // Tests switch the projection the map shows by writing CurrentProjection on this object.
    TQControlerMapDataProjection* projection = nullptr;
    // Declared before the table, which was installed on it by reference, so it is also destroyed
    // after the table.
    TQActionControler controler;
    std::unique_ptr<TB8ControlerAction> table;
    // Borrowed from the item tree that the test builds; null stands for nothing selected.
    TQCItem* selection = nullptr;
    int selectionPage = apMain;
    bool answerYes = true;
    std::vector<int> deleted;
    std::vector<std::string> questions, infos, errors;
    std::vector<Posted> posted;
    // Filled only for items passed to Watch.
    std::vector<uint32_t> flags;
};

// Copies a layer from one folder to another by way of the clipboard, then checks where Paste is
// refused.
TEST_F(ActionEffects, CopyAndPasteItemsThroughTheClipboard)
{
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* walks = Add<TB8UserQMOFolder>(root.get(), "Walks");
    auto* track = Add<TB8UserQMO>(walks, "Track");
    auto* other = Add<TB8UserQMOFolder>(root.get(), "Other");
    selectionPage = apMyData;

    selection = other;
    EXPECT_FALSE(Updated("ClipPaste")->isEnabled()); // nothing copied yet
    selection = track;
    Run("ClipCopy");
    selection = other;
    Run("ClipPaste");
    ASSERT_EQ(other->GetChildCount(), 1);
    EXPECT_EQ(other->GetChild(0)->GetDisplayName(), "Track");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, msgShowInSidebar);
    EXPECT_EQ(posted[0].item, static_cast<void*>(other));
    // Two numbers are packed into one: 1 above the low 16 bits and 7 within them, which gives
    // 65543.
    EXPECT_EQ(posted[0].value, 1 * 65536 + 7);

    // A layer cannot hold a layer: Paste is disabled there and a key does nothing.
    selection = track;
    QAction* paste = Updated("ClipPaste");
    EXPECT_FALSE(paste->isEnabled());
    // QAction::trigger does nothing on a disabled action, so the paste never starts. Run cannot be
    // used here because it insists on an enabled action.
    paste->trigger();
    EXPECT_EQ(track->GetChildCount(), 0);
    selection = nullptr;
    EXPECT_FALSE(Updated("ClipPaste")->isEnabled());
}

// Here the clipboard holds a map object and not a whole item, so Paste on a layer is allowed,
// unlike in the test above.
TEST_F(ActionEffects, PastingAMapObjectPostsTheObjectCount)
{
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* folder = Add<TB8UserQMOFolder>(root.get(), "Walks");
    auto* shapes = Add<TB8UserQMO>(folder, "Track");
    auto* target = Add<TB8UserQMO>(folder, "Target");
    ASSERT_TRUE(shapes && target);
    // One polyline of two points. Coordinates are in decimetres, so 17000000 is 1700000.0 metres.
    const TQMOBlock block = MOBlockBuilder().Points(mokPolyline, {{17000000, 59000000}, {17001000, 59001000}}).Build();
    shapes->SetMapData(static_cast<int32_t>(block.size()), block.data());
    // Source and target share one projection, so the paste has no coordinates to convert.
    shapes->SetProjection(mpNZTM, false);
    target->SetProjection(mpNZTM, false);
    ASSERT_TRUE(TB8ControlerClipboard::Instance()->Copy(shapes, 0)); // the map's copy of one object
    selection = target;
    // Watching starts after the target is set up, so the recorded flags come from the paste and
    // not from SetProjection.
    Watch(target);
    Run("ClipPaste");
    EXPECT_EQ(target->GetObjectCount(), 1);
    // Looks for a notification whose value is exactly 2048; one that combined it with other bits
    // would not match.
    EXPECT_NE(std::find(flags.begin(), flags.end(), 2048u), flags.end());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value, 1 * 65536 + 7);
}

// The text is the selected item's name, then its children one per line, indented by a tab, with CR
// LF after each line.
TEST_F(ActionEffects, CopyItemsToClipboardListsTheSelection)
{
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* walks = Add<TB8UserQMOFolder>(root.get(), "Walks");
    Add<TB8UserQMO>(walks, "Track");
    auto results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Results");
    auto* town = dynamic_cast<TB8SearchResult*>(results->AddChildOfClass(&TB8SearchResult::StaticClass()));
    ASSERT_NE(town, nullptr);
    town->SetDisplayName("Auckland");
    // The number of shown results is kept apart from the child list, so adding the child is not
    // enough.
    results->SetResultCount(1);

    struct Row {
        TQCItem* item;
        const char* text;
        const char* message;
    };
    // The second row's root is named "Results", yet its message says "Search Results": for the
    // result root the wording does not come from the display name, while a folder is announced by
    // its own.
    const Row rows[] = {
        {walks, "Walks\r\n\tTrack\r\n", "Walks copied to the clipboard."},
        {results.get(), "Results\r\n\tAuckland\r\n", "Search Results copied to the clipboard."},
    };
    for (const Row& row : rows) {
        selection = row.item;
        Run("ClipCopyItemsToClipboard");
        EXPECT_EQ(platform::ClipboardText(), row.text);
        // Stops the test before back() would be called on an empty vector.
        ASSERT_FALSE(infos.empty());
        EXPECT_EQ(infos.back(), row.message);
    }
    selection = nullptr; // nothing listed: nothing copied or said
    infos.clear();
    // Run requires the action to be enabled, so an empty selection does not disable this command;
    // it simply ends without a message.
    Run("ClipCopyItemsToClipboard");
    EXPECT_TRUE(infos.empty());
}

TEST_F(ActionEffects, ClearMapMarkersAsksThenEmptiesTheFolderOrAllMarkers)
{
    auto root = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    // With nothing selected the command has no item to start from, so the root of all markers is
    // made known here.
    TB8ControlerRenderData::Instance()->MapMarkersRoot = root.get();
    auto* trip = Add<TB8MapMarkerFolder>(root.get(), "Trip");
    Add<TB8MapMarker>(trip, "A");
    Add<TB8MapMarker>(trip, "B");
    auto* other = Add<TB8MapMarkerFolder>(root.get(), "Other");
    Add<TB8MapMarker>(other, "C");
    Add<TB8MapMarker>(root.get(), "D");

    selection = trip;
    answerYes = false;
    Run("MarkersClearMapMarkers");
    EXPECT_EQ(trip->GetChildCount(), 2);
    // A refusal leaves both markers in place and sends no redraw message.
    EXPECT_TRUE(posted.empty());
    answerYes = true;
    Run("MarkersClearMapMarkers");
    EXPECT_EQ(trip->GetChildCount(), 0);
    EXPECT_EQ(other->GetChildCount(), 1);
    // Two runs but a single message, from the run that was confirmed.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, msgMapOverlayChanged);

    selection = nullptr; // every marker; the folders stay
    Run("MarkersClearMapMarkers");
    // The root held Trip, Other and the loose marker D. D is removed and the two folders remain,
    // which leaves 2.
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(other->GetChildCount(), 0);
    EXPECT_EQ(questions, (std::vector<std::string>{
                             "Are you sure you want to clear the map marker folder (Trip)?",
                             "Are you sure you want to clear the map marker folder (Trip)?",
                             "Are you sure you want to clear all the map markers?"}));
    // The render data holds a plain pointer to a root that ends with this test, so it is cleared
    // before TearDown releases that object.
    TB8ControlerRenderData::Instance()->MapMarkersRoot = nullptr;
}

TEST_F(ActionEffects, DeleteMapMarkerFolderAsksFirst)
{
    auto root = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    auto* trip = Add<TB8MapMarkerFolder>(root.get(), "Trip");
    auto* marker = Add<TB8MapMarker>(trip, "A");
    selection = marker; // not a folder: nothing asked, nothing deleted
    // The action is enabled even for a marker; the test for a folder happens when the command
    // runs.
    Run("MarkersDeleteMapMarkerFolder");
    EXPECT_TRUE(questions.empty());
    selection = trip;
    answerYes = false;
    Run("MarkersDeleteMapMarkerFolder");
    EXPECT_TRUE(deleted.empty());
    answerYes = true;
    Run("MarkersDeleteMapMarkerFolder");
    // The deletion is handed to the page's own delete hook, called once, for the confirmed run
    // only.
    EXPECT_EQ(deleted, std::vector<int>{apMain});
    EXPECT_EQ(questions.back(), "Are you sure you want to delete the map marker folder (Trip)?");
}

TEST_F(ActionEffects, MapMarkerPropertiesWritesBackOrRefusesABadCoordinate)
{
    auto root = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    auto* marker = Add<TB8MapMarker>(root.get(), "Pin");
    marker->SetPosition({17000000, 54000000});
    marker->SetText("Old");
    marker->SetIconIndex(1);
    std::string typed, caption, start;
    // Starts as true, so the later check for false also proves that the form was really run.
    bool boxShown = true;
    // Stands in for the user: it notes what the form shows on opening, fills in new values and
    // returns true as if OK had been pressed.
    table->ExecuteCoordinateForm = [&](TB8GuiCoordinateForm& form) {
        caption = form.Dialog->windowTitle().toStdString();
        start = form.EditCoordinates->text().toStdString();
        boxShown = form.IsAddMarkerVisible();
        form.EditCoordinates->setText(QString::fromStdString(typed));
        form.SetMarkerText("New");
        form.SetMarkerColorIndex(3);
        return true;
    };
    selection = marker;
    typed = "1748996.0,5427624.5";
    Run("MarkersMapMarkerProperties");
    EXPECT_EQ(caption, "Map Marker Properties");
    EXPECT_FALSE(boxShown);
    EXPECT_NE(start.find("1700000"), std::string::npos) << start;
    // The typed metres are stored as decimetres: 1748996.0 becomes 17489960 and 5427624.5 becomes
    // 54276245.
    EXPECT_EQ(marker->GetPosition(), (TPoint{17489960, 54276245}));
    EXPECT_EQ(marker->GetText(), "New");
    EXPECT_EQ(marker->GetIconIndex(), 3);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, msgMapOverlayChanged);

    // Text that cannot be read as a coordinate leaves the position alone, posts nothing further,
    // so the count stays at 1, and reports one error.
    typed = "abc";
    Run("MarkersMapMarkerProperties");
    EXPECT_EQ(marker->GetPosition(), (TPoint{17489960, 54276245}));
    EXPECT_EQ(posted.size(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The text entered is not a map coordinate.");
}

// The dialog shows and takes points of the projection the map shows, while
// the marker stays in its own: the same text and the same stored point in
// NZTM and in Web Mercator.
TEST_F(ActionEffects, MapMarkerPropertiesReadAndWriteTheMarkerOnTheSameGroundInEitherProjection)
{
    auto root = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    auto* marker = Add<TB8MapMarker>(root.get(), "Pin");
    std::string start, typed;
    table->ExecuteCoordinateForm = [&](TB8GuiCoordinateForm& form) {
        start = form.EditCoordinates->text().toStdString();
        form.EditCoordinates->setText(QString::fromStdString(typed));
        return true;
    };
    selection = marker;
    struct Row {
        uint8_t shown;
        TPoint stored;       // NZTM decimetres
        double shownX, shownY; // the dialog's NZTM text, metres
        std::string typed;
        TPoint expected;     // NZTM, within the round trip's decimetre or two
    };
    // The first two rows differ only in the projection shown and expect the same result. Typing
    // 100 metres more on each axis moves the stored point by 1000 decimetres, from 17489960 to
    // 17490960. The third row moves the marker to a distant place.
    const Row rows[] = {
        {mpNZTM, {17489960, 54276245}, 1748996.0, 5427624.5, "1749096.0,5427724.5", {17490960, 54277245}},
        {mpEPSG3857, {17489960, 54276245}, 1748996.0, 5427624.5, "1749096.0,5427724.5", {17490960, 54277245}},
        {mpEPSG3857, {15700000, 58000000}, 1570000.0, 5800000.0, "1748996.0,5427624.5", {17489960, 54276245}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.shown) + " " + row.typed);
        projection->CurrentProjection = row.shown;
        marker->SetPosition(row.stored);
        typed = row.typed;
        Run("MarkersMapMarkerProperties");
        double x = 0, y = 0;
        // Both numbers must be read from the text before they are compared; otherwise x and y
        // would still be 0.
        ASSERT_EQ(std::sscanf(start.c_str(), "%lf,%lf", &x, &y), 2) << start;
        // The margin of 0.2 metres equals the 2 decimetres allowed for the stored point below.
        EXPECT_NEAR(x, row.shownX, 0.2) << start;
        EXPECT_NEAR(y, row.shownY, 0.2) << start;
        EXPECT_EQ(marker->GetProjection(), mpNZTM);
        EXPECT_NEAR(marker->GetPosition().X, row.expected.X, 2);
        EXPECT_NEAR(marker->GetPosition().Y, row.expected.Y, 2);
    }
    projection->CurrentProjection = mpNZTM;
}

TEST_F(ActionEffects, SaveCurrentLocationStoresTheViewInTheTargetFolder)
{
    auto root = NewItem<TB8GotoRoot>(nullptr, -1, "Saved Locations");
    TB8DataAccessRoots roots;
    roots.SavedLocations = root.get();
    TB8ControlerDataAccess::Instance()->SetRoots(roots);
    // The folder for the user's own locations, which takes the new one when the selection offers
    // no suitable folder.
    TB8GotoFolder* mine = root->EnsureUserFolder();
    auto* installed = Add<TB8GotoFolder>(root.get(), "Installed");
    auto* sub = Add<TB8GotoFolder>(mine, "Hikes");
    // The view to save arrives by this message. The rectangle is left, top, right, bottom with
    // north upward, so the width is 17000300 - 17000000 = 300 and the height is 54000100 -
    // 54000000 = 100.
    TB8ControlerMsg::Instance()->PostRect(nullptr, {17000000, 54000100, 17000300, 54000000}, 0, {msgMapViewSettled});

    struct Row {
        TQCItem* selected;
        TQC* expected;
    };
    // A folder inside the user's own is used as it is. The installed folder lies outside it, so
    // the location goes to the user's folder, as it does with no selection.
    const Row rows[] = {{sub, sub}, {installed, mine}, {nullptr, mine}};
    for (const Row& row : rows) {
        selection = row.selected;
        // New children go to the end, so the old count is the index of the new one. The user's
        // folder already holds Hikes, so its first saved location is child 1 and the next is child
        // 2.
        const int before = row.expected->GetChildCount();
        posted.clear();
        Run("LocationsSaveCurrentLocation");
        ASSERT_EQ(row.expected->GetChildCount(), before + 1);
        auto* location = dynamic_cast<TB8Goto*>(row.expected->GetChild(before));
        ASSERT_NE(location, nullptr);
        EXPECT_EQ(location->GetCoordinateProjection(), mpNZTM);
        EXPECT_EQ(location->GetViewLeft(), 17000000);
        EXPECT_EQ(location->GetViewTop(), 54000100);
        EXPECT_EQ(location->GetViewWidth(), 300);
        EXPECT_EQ(location->GetViewHeight(), 100);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].item, static_cast<void*>(location));
        // Nothing is packed above the low 16 bits here, unlike the values posted for map objects.
        EXPECT_EQ(posted[0].value, 15);
    }
    // A selected location in the user's folder: its folder takes the new one.
    selection = sub->GetChild(0);
    Run("LocationsNewSavedLocationFolder");
    ASSERT_EQ(sub->GetChildCount(), 2);
    EXPECT_NE(dynamic_cast<TB8GotoFolder*>(sub->GetChild(1)), nullptr);
    EXPECT_EQ(installed->GetChildCount(), 0);
}

TEST_F(ActionEffects, SortNeedsMoreThanOneChild)
{
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* folder = Add<TB8UserQMOFolder>(root.get(), "Walks");
    Add<TB8UserQMO>(folder, "Zebra");
    Watch(folder);
    selection = folder;
    // With a single child the command is still enabled but does nothing, so the watched folder
    // sends no change.
    Run("UserDataSort");
    EXPECT_TRUE(flags.empty());
    Add<TB8UserQMO>(folder, "Alpha");
    flags.clear();
    Run("UserDataSort");
    // Zebra was added first, so the new order can only come from the sort.
    EXPECT_EQ(folder->GetChild(0)->GetDisplayName(), "Alpha");
    EXPECT_EQ(folder->GetChild(1)->GetDisplayName(), "Zebra");
}

TEST_F(ActionEffects, ClearSearchResultsFollowsTheShownResults)
{
    auto results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
    TB8DataAccessRoots roots;
    roots.SearchResults = results.get();
    QAction* clear = Updated("SearchClearSearchResults");
    EXPECT_FALSE(clear->isEnabled()); // no root yet
    TB8ControlerDataAccess::Instance()->SetRoots(roots);
    EXPECT_FALSE(Updated("SearchClearSearchResults")->isEnabled()); // nothing shown
    results->AddChildOfClass(&TB8SearchResult::StaticClass());
    // The enabling rule follows this count, not the number of children.
    results->SetResultCount(1);
    Run("SearchClearSearchResults");
    EXPECT_EQ(results->GetResultCount(), 0);
    EXPECT_FALSE(Updated("SearchClearSearchResults")->isEnabled()); // the kept child is not shown
}

TEST_F(ActionEffects, DrawMenuCommandsWorkOnTheEditTarget)
{
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* shapes = Add<TB8UserQMO>(Add<TB8UserQMOFolder>(root.get(), "Walks"), "Track");
    ASSERT_NE(shapes, nullptr);
    shapes->SetProjection(mpNZTM, false);
    TB8ControlerEditing* editor = TB8ControlerEditing::Instance();

    for (const char* id : {"EditAcceptChanges", "EditRejectChanges"})
        EXPECT_FALSE(Updated(id)->isEnabled()) << id; // no edit open
    // Run shows that the command is enabled even without an edit target; the check for one is made
    // when it runs.
    Run("EditAddShape"); // no target: nothing added, nothing posted
    EXPECT_TRUE(posted.empty());

    editor->StartEdit(shapes, 0, true);
    for (const char* id : {"EditAcceptChanges", "EditRejectChanges"})
        EXPECT_TRUE(Updated(id)->isEnabled()) << id;
    struct Row {
        const char* id;
        uint8_t kind;
        int32_t flags;
    };
    const Row rows[] = {{"EditAddShape", mokPolygon, 7}, {"EditAddLine", mokPolyline, 7},
                        {"EditAddPointsLine", mokPolypoint, 7}, {"EditAddText", mokStretchedText, 15},
                        {"EditAddIcon", mokTextPoint, 15}};
    int32_t count = 0;
    for (const Row& row : rows) {
        // Emptied for each row, so the last message must come from the command just run.
        posted.clear();
        Run(row.id);
        ++count;
        ASSERT_EQ(shapes->GetObjectCount(), count) << row.id;
        // Objects in a block are numbered from 1, so the running count is also the number of the
        // newest object.
        EXPECT_EQ(GetMapObjectKind(shapes->GetBlock(), count), row.kind) << row.id;
        ASSERT_FALSE(posted.empty()) << row.id;
        EXPECT_EQ(posted.back().message, msgShowInSidebar);
        // The upper part is the new object's number and the low part the row's flags. The third
        // row gives 3 * 65536 + 7 = 196615.
        EXPECT_EQ(posted.back().value, count * 65536 + row.flags) << row.id;
    }

    // One object: change its kind (written back at once), then keep or drop
    // a pending change, then delete it on Yes only.
    editor->StartEdit(shapes, 1, true);
    // Points first: an object accepted without any is not kept.
    ASSERT_TRUE(editor->AppendPoint({17480000, 54280000}, 1));
    ASSERT_TRUE(editor->AppendPoint({17481000, 54281000}, 1));
    editor->CommitEdit();
    Run("EditChangeToLineObject");
    // The kind is read from the layer's block and not from the editor, which proves that the
    // change has been written back.
    EXPECT_EQ(GetMapObjectKind(shapes->GetBlock(), 1), mokPolyline);
    for (const char* id : {"EditRejectChanges", "EditAcceptChanges"}) {
        // Set by hand to imitate a pending change. The edit is not reopened between the two
        // commands, so it must stay open after a reject, or Accept would be disabled and Run would
        // fail.
        editor->Modified = true;
        Run(id);
        EXPECT_FALSE(editor->Modified) << id;
    }
    // Changing the kind replaced object 1 in place, so the five objects added above are still
    // five.
    EXPECT_EQ(shapes->GetObjectCount(), 5);

    answerYes = false;
    Run("EditDeleteLine");
    EXPECT_EQ(shapes->GetObjectCount(), 5);
    answerYes = true;
    Run("EditDeleteLine");
    // Only the confirmed run removes the object, taking the count from 5 to 4, though both runs
    // asked the question.
    EXPECT_EQ(shapes->GetObjectCount(), 4);
    EXPECT_EQ(questions, (std::vector<std::string>{"Are you sure you wish to delete this line?",
                                                   "Are you sure you wish to delete this line?"}));
}

} // namespace
