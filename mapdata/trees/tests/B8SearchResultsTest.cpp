/*
 * Tests search results and the root that holds them. The root keeps a result count apart from its
 * number of children, and the functions that list results or build map data go by that count.
 * Results are added as children, the count is set, and they are then listed, looked up by name and
 * place, or turned into a block of map data that the block reading functions take apart again.
 * Changing the count notifies observers, while the other search settings are stored silently.
 */
#include "mapdata/trees/B8SearchResults.h"

#include <gtest/gtest.h>

#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

// Asks the root which class its results have. The result count is left to the caller, who must set
// it before listing results or building map data.
TB8SearchResult* AddResult(TB8SearchResultRoot* root, const std::string& name, TPoint at)
{
    auto* r = dynamic_cast<TB8SearchResult*>(root->AddChildOfClass(root->GetResultClass()));
    r->SetDisplayName(name);
    r->SetLocation(at);
    return r;
}

} // namespace

TEST(SearchResults, NewResult)
{
    auto r = NewItem<TB8SearchResult>();
    EXPECT_EQ(r->GetLocation(), (TPoint{-1, -1}));
    // The view reaches 25000 units to each side of the location: -1 - 25000 = -25001 and -1 +
    // 25000 = 24999.
    EXPECT_EQ(r->GetViewRect(), (TRect{-25001, 24999, 24999, -25001}));
    EXPECT_EQ(r->GetProjection(), 2);
    std::string hint;
    r->GetHint(false, hint);
    EXPECT_EQ(hint, "Select item to highlight location in the Overview\r\n"
                    "Click button (or press Enter when item selected) to zoom this result\r\n"
                    "Double-click item to reposition map on this result");
    // With true the first sentence is left out but its line break stays, so the text starts with
    // an empty line.
    r->GetHint(true, hint);
    EXPECT_EQ(hint, "\r\nClick button (or press Enter when item selected) to zoom this result\r\n"
                    "Double-click item to reposition map on this result");
    r->SetTown("Greytown");
    r->GetInfoText(hint);
    EXPECT_EQ(hint, "Greytown");
    EXPECT_TRUE(r->BuildMapData(1000, 3).empty()); // no root above it
}

TEST(SearchResults, CountChangesNotifyAddedOrRemoved)
{
    auto root = NewItem<TB8SearchResultRoot>();
    std::vector<TQCChangeFlags> seen;
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { seen.push_back(f); }, "c");
    TQObserverManager::Instance()->Subscribe(&seen, root.get(), h, 0xFFFF, true);
    root->SetResultCount(10);
    root->SetResultCount(3);
    root->SetResultCount(3);
    root->SetResultCount(10);
    // Four calls give three notices: up to 10 is an addition, down to 3 a removal, 3 again is
    // silent, and back to 10 an addition. The flag tells the direction, not how many results came
    // or went.
    EXPECT_EQ(seen, (std::vector<TQCChangeFlags>{cfChildAdded, cfChildRemoved, cfChildAdded}));
    seen.clear();
    root->SetFirstIndex(4);
    root->SetNextIndex(-1);
    root->SetSearchText("x");
    root->SetSearchRect({1, 2, 3, 0});
    root->SetSearchProjection(2);
    EXPECT_TRUE(seen.empty());
    TQObserverManager::Instance()->UnsubscribeAll(&seen);
}

TEST(SearchResults, LocationsAndFinding)
{
    auto root = NewItem<TB8SearchResultRoot>();
    for (int i = 0; i < 20; ++i)
        AddResult(root.get(), "Place " + std::to_string(i), {1000 * i, 2000 * i});
    // With 20 children but a count of 5, the list ends at index 4.
    root->SetResultCount(5);
    TQStringList names;
    const std::vector<TPoint> points = GetResultLocations(root.get(), &names);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[4], (TPoint{4000, 8000}));
    EXPECT_EQ(names.back(), "Place 4");
    // A count above the number of children is allowed; the list then ends with the 20 that exist.
    root->SetResultCount(25);
    EXPECT_EQ(GetResultLocations(root.get(), nullptr).size(), 20u);

    // The name is matched without regard to case, but the location must be exact: one unit off in
    // X finds nothing. The last argument is the highest index to look at, and it may lie past the
    // end.
    EXPECT_EQ(root->FindResult("PLACE 3", {3000, 6000}, 10), root->GetChild(3));
    EXPECT_EQ(root->FindResult("Place 3", {3001, 6000}, 10), nullptr);
    EXPECT_EQ(root->FindResult("Place 3", {3000, 6000}, 2), nullptr); // beyond the last index
    EXPECT_EQ(root->FindResult("Place 19", {19000, 38000}, 100), root->GetChild(19));

    for (int i = 0; i < 20; ++i)
        dynamic_cast<TB8SearchResult*>(root->GetChild(i))->SetMark(true);
    ResetSearchResultMarks(root.get());
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(dynamic_cast<TB8SearchResult*>(root->GetChild(i))->GetMark());
}

TEST(SearchResults, MapDataOfResults)
{
    auto root = NewItem<TB8SearchResultRoot>();
    AddResult(root.get(), "A", {16000000, 54000000});
    // The spaces around this name must be gone from the object's text, which is checked as "B"
    // below.
    AddResult(root.get(), " B ", {16010000, 54010000});
    AddResult(root.get(), "C", {16020000, 54020000});
    AddResult(root.get(), "Nowhere", kEmptyPoint);
    root->SetResultCount(4);

    // A first index above the last one gives an empty block.
    EXPECT_TRUE(root->BuildResultsMapData(500, 7, 2, 1).empty());
    EXPECT_TRUE(root->BuildResultsMapData(500, 7, 0, 4).empty()); // beyond the count

    // -1 for both ends takes all the results.
    const std::vector<uint8_t> block = root->BuildResultsMapData(500, 7, -1, -1);
    ASSERT_TRUE(IsMapDataBlockValid(block.data(), block.size())) << CheckMapDataBlock(block.data(), block.size());
    ASSERT_EQ(GetMapObjectCount(block.data()), 3); // no object for the one without a position
    // Three objects of 45 bytes after the first 32 make 167. The result without a position adds
    // nothing.
    EXPECT_EQ(block.size(), 32u + 3 * (44 + 1));
    const char* texts[] = {"A", "B", "C"};
    // Objects in a block are numbered from 1, hence texts[i - 1].
    for (int i = 1; i <= 3; ++i) {
        const uint8_t* e = GetMapObjectEntry(block.data(), i);
        EXPECT_EQ(GetMapObjectEntryKind(e), mokTextPoint);
        EXPECT_EQ(GetMapObjectDataLength(e), 13);
        EXPECT_EQ(GetMapObjectIconNumber(e), 7);
        EXPECT_EQ(GetMapObjectText(block.data(), i), texts[i - 1]);
        const uint8_t* d = GetMapObjectData(block.data(), i);
        EXPECT_EQ(d[8], 4);
        EXPECT_EQ(d[10], 2);
        EXPECT_EQ(d[11], 0);
    }
    const TPoint first{16000000, 54000000};
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(block.data(), 1)), WorldRectAround(first, 500, 500));
    // The positions rise in both directions from A to C, so the rectangles around the first and
    // last also enclose the one around B.
    EXPECT_EQ(GetMapDataBlockBounds(block.data()),
              UnionWorldRects(WorldRectAround(first, 500, 500), WorldRectAround({16020000, 54020000}, 500, 500)));

    // One result alone.
    const std::vector<uint8_t> one = dynamic_cast<TB8SearchResult*>(root->GetChild(2))->BuildMapData(100, 1);
    ASSERT_TRUE(IsMapDataBlockValid(one.data(), one.size()));
    ASSERT_EQ(GetMapObjectCount(one.data()), 1);
    EXPECT_EQ(GetMapObjectText(one.data(), 1), "C");
}

TEST(SearchResults, PropertiesAreTheLocation)
{
    auto r = NewItem<TB8SearchResult>();
    // Left and top hold the location itself: the two numbers come back as the point, without the
    // 25000 units that GetViewRect adds around it.
    r->SetPropertyNumber(TB8SearchResult::piViewLeft, 1600000);
    r->SetPropertyNumber(TB8SearchResult::piViewTop, 5400000);
    r->SetPropertyString(TB8SearchResult::piTown, "Taupo");
    EXPECT_EQ(r->GetLocation(), (TPoint{1600000, 5400000}));
    EXPECT_EQ(r->GetTown(), "Taupo");
    EXPECT_EQ(r->GetPropertyCount(), 7);
}
