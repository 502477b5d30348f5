// The demo map's committed search files read through the program's own
// readers: typing "Well" finds Wellington, named after its town.
#include <gtest/gtest.h>

#include "mapdata/trees/B8SearchResults.h"
#include "places/search/B8ControlerLocationNames.h"
#include "places/search/B8ControlerSearch.h"
#include "places/search/tests/support/SearchLocator.h"

TEST(DemoSearchData, WellingtonFoundAndNamed)
{
    TB8ControlerSearch::ReleaseInstance();
    TB8ControlerLocationNames::ReleaseInstance();
    {
        searchtests::ScopedLocator locator(std::string(BRAKON_SOURCE_DIR) + "/data/");
        TB8ControlerLocationNames* places = TB8ControlerLocationNames::Instance();
        ASSERT_TRUE(places->EnsureLoaded(false));
        EXPECT_EQ(places->PointCount(), 44);
        TB8SearchResultRoot root(nullptr, 1, "Search Results");
        ASSERT_TRUE(TB8ControlerSearch::Instance()->Search(&root, "Well", true, 0, &TB8SearchResult::StaticClass(), 2,
                                                           TRect{-1, -1, -1, -1}));
        ASSERT_EQ(root.GetResultCount(), 1);
        auto* hit = static_cast<TB8SearchResult*>(root.GetChild(0));
        EXPECT_EQ(hit->GetDisplayName(), "Wellington");
        EXPECT_EQ(hit->GetTown(), "Wellington");
        // NZTM of 41.28664 S 174.77557 E as `cs2cs EPSG:4326 EPSG:2193` gives it.
        EXPECT_NEAR(hit->GetLocation().X, 17486825, 1);
        EXPECT_NEAR(hit->GetLocation().Y, 54279020, 1);
        TB8ControlerSearch::ReleaseInstance();
        TB8ControlerLocationNames::ReleaseInstance();
    }
}
