#include "mapdata/trees/B8ControlerDataAccess.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/objects/QMOIconTypes.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8MapDataSource.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "mapdata/trees/tests/support/ManagerStandIns.h"

using testsupport::MOBlockBuilder;

namespace {

// An item that holds map data of its own, as a shapefile layer does.
class TBlockHolder : public B8BaseItem, public TB8MapDataSource {
public:
    using B8BaseItem::B8BaseItem;
    // Filled or emptied directly by the test to choose between a layer with map data and one
    // without.
    std::vector<uint8_t> Block;
    std::vector<uint8_t> CopyMapDataBlock() override { return Block; }
};

// Copies the block into a vector, so that one comparison covers both its length and its content.
std::vector<uint8_t> Bytes(const TQCBaseMO* mo)
{
    return std::vector<uint8_t>(mo->GetBlock(), mo->GetBlock() + mo->GetMapDataSize());
}

class DataAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        access = TB8ControlerDataAccess::Instance();
        TB8DataAccessRoots roots;
        roots.UserObjects = objects.get();
        roots.UserIcons = icons.get();
        roots.SearchResults = results.get();
        // The access object gets plain pointers; the fixture keeps ownership of the roots.
        access->SetRoots(roots);
    }
    void TearDown() override
    {
        // Released before the roots are destroyed, because it still holds the pointers given to it
        // in SetUp. The message bus and the observer manager are shared too and go last, so
        // handlers of one test don't reach the next.
        TB8ControlerDataAccess::ReleaseInstance();
        results.reset();
        icons.reset();
        objects.reset();
        delete TB8ControlerMsg::AccessInstance(0);
        TB8ControlerMsg::AccessInstance(2);
        TQObserverManager::ReleaseInstance();
    }

    // Adds a child but leaves the result count alone, so a test must call SetResultCount before
    // the entry counts as a current result. The root owns the returned item.
    TB8SearchResult* AddResult(const std::string& name, TPoint at)
    {
        auto* r = dynamic_cast<TB8SearchResult*>(results->AddChildOfClass(results->GetResultClass()));
        r->SetDisplayName(name);
        r->SetLocation(at);
        return r;
    }

    // Declared first, so the services exist before the roots are built and are destroyed after
    // them.
    testsupport::StandInManagerServices services;
    std::unique_ptr<TB8UserQMORoot> objects = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    std::unique_ptr<TB8UserIconRoot> icons = NewItem<TB8UserIconRoot>(nullptr, -1, "Map Icons");
    std::unique_ptr<TB8SearchResultRoot> results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
    TB8ControlerDataAccess* access = nullptr;
};

} // namespace

TEST_F(DataAccess, FoldersAreReusedByExactClassAndName)
{
    const TQCItemClass* folderClass = &TB8UserQMOFolder::StaticClass();
    TQC* first = access->FindOrCreateFolder(objects.get(), "Imports", folderClass, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDisplayName(), "Imports");
    // Equal pointers prove reuse; a matching name alone would also be true of a second folder.
    EXPECT_EQ(access->FindOrCreateFolder(objects.get(), "Imports", folderClass, true), first);
    // Without reuse a second folder of the same name; reuse then takes the last.
    TQC* second = access->FindOrCreateFolder(objects.get(), "Imports", folderClass, false);
    ASSERT_NE(second, first);
    EXPECT_EQ(access->FindOrCreateFolder(objects.get(), "Imports", folderClass, true), second);
    // Letter case counts; a folder of that name of another class is not taken.
    EXPECT_NE(access->FindOrCreateFolder(objects.get(), "imports", folderClass, true), second);
    // The objects root accepts an icon folder, which makes it possible to have the same name in
    // another class. The reverse fails below, as the icon root lists only TB8UserIconFolder among
    // its child classes.
    TQC* iconFolder = access->FindOrCreateFolder(objects.get(), "Mixed", &TB8UserIconFolder::StaticClass(), true);
    ASSERT_NE(iconFolder, nullptr);
    EXPECT_NE(access->FindOrCreateFolder(objects.get(), "Mixed", folderClass, true), iconFolder);
    // A class the parent refuses, or no parent: none.
    EXPECT_EQ(access->FindOrCreateFolder(icons.get(), "X", folderClass, true), nullptr);
    EXPECT_EQ(access->FindOrCreateFolder(nullptr, "X", folderClass, true), nullptr);
}

TEST_F(DataAccess, UserIconCollections)
{
    // The two flags allow reuse of the collection and reuse of the folder, in that order. The
    // calls below switch off one at a time.
    TB8UserIcon* a = access->FindOrCreateUserIcon("Huts", "Tramping", true, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetDisplayName(), "Huts");
    // A new collection starts with iltLayerName, so this shows that the call sets the label type
    // itself.
    EXPECT_EQ(a->GetIconLabelType(), iltIconText);
    ASSERT_EQ(icons->GetChildCount(), 1);
    EXPECT_EQ(a->GetParent(), icons->GetChild(0));
    EXPECT_EQ(access->FindOrCreateUserIcon("Huts", "Tramping", true, true), a);
    EXPECT_NE(access->FindOrCreateUserIcon("Huts", "Tramping", false, true), a);
    // A map-object collection of that name in the icon folder is not an icon
    // collection: a new one is added beside it.
    auto other = NewItem<TB8UserQMO>(nullptr, -1, "Tracks");
    // The plain pointer is taken before the move, as the unique pointer is empty once the folder
    // has adopted the item.
    TB8UserQMO* shapes = other.get();
    a->GetParent()->AdoptChild(std::move(other), 0);
    TB8UserIcon* tracks = access->FindOrCreateUserIcon("Tracks", "Tramping", true, true);
    ASSERT_NE(tracks, nullptr);
    // The two classes are unrelated siblings, so both pointers are brought to the common base to
    // be compared.
    EXPECT_NE(static_cast<TQCItem*>(tracks), static_cast<TQCItem*>(shapes));
    // No reuse of the folder: a second "Tramping".
    TB8UserIcon* apart = access->FindOrCreateUserIcon("Huts", "Tramping", true, false);
    // Reuse of the collection is allowed here, but the new folder is empty, so there is no "Huts"
    // in it to find.
    EXPECT_NE(apart->GetParent(), a->GetParent());
    EXPECT_EQ(icons->GetChildCount(), 2);
}

TEST_F(DataAccess, UserObjectCollections)
{
    TB8UserQMO* plain = access->FindOrCreateUserObject("Roads", "Imports", false, true, true);
    ASSERT_NE(plain, nullptr);
    // Compares the exact class. A text layer can also be held by a TB8UserQMO pointer, so the
    // pointer's type alone would prove nothing.
    EXPECT_EQ(&plain->ClassType(), &TB8UserQMO::StaticClass());
    EXPECT_EQ(access->FindOrCreateUserObject("Roads", "Imports", false, true, true), plain);
    // With the text kind a shape layer of that name does not count.
    TB8UserQMO* text = access->FindOrCreateUserObject("Roads", "Imports", true, true, true);
    ASSERT_NE(text, plain);
    EXPECT_EQ(&text->ClassType(), &TB8UserTextQMO::StaticClass());
    // A text layer counts for a request without the text kind.
    TB8UserQMO* labels = access->FindOrCreateUserObject("Labels", "Imports", true, false, true);
    EXPECT_EQ(access->FindOrCreateUserObject("Labels", "Imports", false, true, true), labels);
}

TEST_F(DataAccess, WithoutRootsEverythingGivesNone)
{
    // An empty set of roots replaces the one from SetUp, while the fixture's own trees live on.
    access->SetRoots({});
    EXPECT_EQ(access->FindOrCreateUserIcon("a", "b", true, true), nullptr);
    EXPECT_EQ(access->FindOrCreateUserObject("a", "b", false, true, true), nullptr);
    // There must be a real result to copy, or the null below could come from an empty list instead
    // of the missing roots.
    AddResult("Mt Cook", {13700000, 51600000});
    results->SetResultCount(1);
    EXPECT_EQ(access->CopySearchResultsToIcons(results.get(), 3, true, "Search", "Copy", 500), nullptr);
    EXPECT_EQ(access->FindUserCollectionByID(5), nullptr);
    access->ClearSearchResults(); // no root: nothing
    // The results root still exists and keeps its count, since clearing acts only on the root
    // given to SetRoots.
    EXPECT_EQ(results->GetResultCount(), 1);
}

TEST_F(DataAccess, SearchResultsBecomeIcons)
{
    AddResult("Auckland", {17570000, 59200000});
    TB8SearchResult* second = AddResult("Hamilton", {17750000, 58150000});
    // A third child beyond the count of 2 stands for an entry left from an earlier search; it must
    // not turn up in the copy.
    AddResult("Kept for reuse", {17000000, 57000000});
    results->SetResultCount(2);

    TB8UserIcon* all = access->CopySearchResultsToIcons(results.get(), 7, true, "Search", "Towns", 500);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetDisplayName(), "Towns");
    // The expected block is built with the same icon number 7 and scale argument 500 as the copy;
    // note that the two calls take them in a different order.
    EXPECT_EQ(Bytes(all), results->BuildResultsMapData(500, 7, 0, -1));
    EXPECT_EQ(all->GetObjectCount(), 2);
    // Passing a single result instead of the root copies just that one. The true flag lets the
    // folder be reused, not the collection, so a second "Towns" appears beside the first.
    TB8UserIcon* one = access->CopySearchResultsToIcons(second, 7, true, "Search", "Towns", 500);
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, all); // never reused
    EXPECT_EQ(one->GetParent(), all->GetParent());
    EXPECT_EQ(Bytes(one), second->BuildMapData(500, 7));
    // Not a search result, or nothing to copy: none, and no collection made.
    EXPECT_EQ(access->CopySearchResultsToIcons(objects.get(), 7, true, "Search", "x", 500), nullptr);
    results->SetResultCount(0);
    EXPECT_EQ(access->CopySearchResultsToIcons(results.get(), 7, true, "Search", "x", 500), nullptr);
    // Still the two collections made above: the refused calls added none to the folder.
    EXPECT_EQ(all->GetParent()->GetChildCount(), 2);
}

TEST_F(DataAccess, MapDataOfOtherItemsBecomesUserObjects)
{
    // One block with two separate polylines, so that copying from the second object on can be told
    // from copying all.
    const TQMOBlock line = MOBlockBuilder()
                               .Points(mokPolyline, {{17500000, 59000000}, {17510000, 59010000}})
                               .Points(mokPolyline, {{17600000, 59100000}, {17610000, 59110000}})
                               .Build();
    // A collection: its exportable objects from the first given.
    auto source = NewItem<TQCBaseMO>(nullptr, -1, "Source");
    source->SetMapData(static_cast<int32_t>(line.size()), line.data());
    TB8UserQMO* copy = access->CopyToUserObject(source.get(), "Copy", 0, true, "Copies");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Bytes(copy), source->BuildExportBlock(0));
    // Object numbers start at 1, so starting at 2 skips the first polyline and leaves one object.
    TB8UserQMO* second = access->CopyToUserObject(source.get(), "Copy", 2, true, "Copies");
    ASSERT_NE(second, copy);
    EXPECT_EQ(second->GetObjectCount(), 1);
    EXPECT_EQ(Bytes(second), source->BuildExportBlock(2));

    // An item with map data of its own (a shapefile layer).
    auto holder = NewItem<TBlockHolder>(nullptr, -1, "Layer");
    holder->Block = line;
    TB8UserQMO* fromLayer = access->CopyToUserObject(holder.get(), "Layer", 0, true, "Copies");
    ASSERT_NE(fromLayer, nullptr);
    // The layer's block is taken over byte for byte, unlike a collection, whose copy equals its
    // export block.
    EXPECT_EQ(Bytes(fromLayer), line);
    // An emptied block stands for a layer without map data, which must give null and no new
    // collection.
    holder->Block.clear();
    EXPECT_EQ(access->CopyToUserObject(holder.get(), "Layer", 0, true, "Copies"), nullptr);

    // A route item, through the places library.
    services.Log.RouteBlock = line;
    auto route = NewItem<testsupport::TStandInRouteRoot>(nullptr, -1, "Trip");
    TB8UserQMO* fromRoute = access->CopyToUserObject(route.get(), "Trip", 0, true, "Copies");
    ASSERT_NE(fromRoute, nullptr);
    EXPECT_EQ(Bytes(fromRoute), line);
    // The search results root is neither a collection, a holder of map data nor a route, so there
    // is nothing to copy from it.
    EXPECT_EQ(access->CopyToUserObject(results.get(), "None", 0, true, "Copies"), nullptr);
    EXPECT_EQ(access->CopyToUserObject(nullptr, "None", 0, true, "Copies"), nullptr);
    EXPECT_EQ(objects->GetChildCount(), 1);
    // Four calls succeeded: two from the collection, one from the layer and one from the route.
    // The three that gave null left no empty collection in the shared folder.
    EXPECT_EQ(objects->GetChild(0)->GetChildCount(), 4);

    // Collections are found by unique ID in either tree.
    TB8UserIcon* icon = access->FindOrCreateUserIcon("Huts", "Tramping", true, true);
    EXPECT_EQ(access->FindUserCollectionByID(copy->GetUniqueID()), copy);
    EXPECT_EQ(access->FindUserCollectionByID(icon->GetUniqueID()), icon);
    EXPECT_EQ(access->FindUserCollectionByID(-12345), nullptr);
}

TEST_F(DataAccess, ListTreeIndentsByDepth)
{
    TB8UserQMO* roads = access->FindOrCreateUserObject("Roads", "Imports", false, true, true);
    access->FindOrCreateUserObject("Rivers", "Imports", false, true, true);
    access->FindOrCreateUserObject("Huts", "Other", false, true, true);
    // The list starts with a line in it to show that ListTree replaces the content instead of
    // adding to it.
    TQStringList lines{"left over"};
    access->ListTree(objects.get(), lines);
    EXPECT_EQ(lines, (TQStringList{"Shapes & Text", "\tImports", "\t\tRoads", "\t\tRivers", "\tOther", "\t\tHuts"}));
    // Depth is counted from the item passed in, so "Roads" has no tab here although it had two
    // when listed from the root.
    access->ListTree(roads, lines);
    EXPECT_EQ(lines, (TQStringList{"Roads"}));
    access->ListTree(nullptr, lines);
    EXPECT_TRUE(lines.empty());

    // Of the search results only the current ones.
    AddResult("Auckland", {17570000, 59200000});
    AddResult("Hamilton", {17750000, 58150000});
    AddResult("Old", {17000000, 57000000});
    // Three children but a count of 2, so "Old" must be missing from the listing.
    results->SetResultCount(2);
    access->ListTree(results.get(), lines);
    EXPECT_EQ(lines, (TQStringList{"Search Results", "\tAuckland", "\tHamilton"}));
}

TEST_F(DataAccess, ClearingSearchResultsTellsTheSidebar)
{
    struct Seen {
        int Message;
        void* Item;
        int32_t Value;
    };
    // Both handlers write to one vector, so it also records the order in which the messages came.
    // Its address serves as the key under which the handlers are registered.
    std::vector<Seen> seen;
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->AddItemHandler(&seen, {msgShowInSidebar},
                        [&](void*, void* item, int32_t value) { seen.push_back({msgShowInSidebar, item, value}); });
    bus->AddNotifyHandler(&seen, {msgSearchResultsChanged},
                          [&](void*) { seen.push_back({msgSearchResultsChanged, nullptr, 0}); });
    access->ClearSearchResults(); // nothing shown: nothing to do
    EXPECT_TRUE(seen.empty());

    AddResult("Auckland", {17570000, 59200000});
    results->SetResultCount(1);
    results->SetInfoText("1 results");
    access->ClearSearchResults();
    EXPECT_EQ(results->GetResultCount(), 0);
    // Starts with other text, so the empty string below proves that GetInfoText wrote it.
    std::string info = "x";
    results->GetInfoText(info);
    EXPECT_EQ(info, "");
    // Clearing lowers the count to 0 and leaves the child item in the tree.
    EXPECT_EQ(results->GetChildCount(), 1); // kept for reuse
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Message, msgShowInSidebar);
    // The item travels as an untyped pointer, and converting to a different base class can give a
    // different address. The expected value therefore goes through TB8AbsSearchResultRoot first.
    EXPECT_EQ(seen[0].Item, static_cast<void*>(static_cast<TB8AbsSearchResultRoot*>(results.get())));
    EXPECT_EQ(seen[0].Value, 7);
    EXPECT_EQ(seen[1].Message, msgSearchResultsChanged);
    // The handlers refer to the local vector, so they must be removed before it goes out of scope.
    bus->RemoveHandlers(&seen);
}
