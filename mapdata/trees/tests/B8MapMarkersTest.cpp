/*
 * Tests the map marker tree: defaults and property table, notifications, saving and loading, and
 * the free functions that add, find and move markers. Those functions take a point or rectangle
 * together with the projection it is given in, and AddMapMarker is expected to store NZTM values
 * whichever projection came in. Trees are built in memory under a TB8MapMarkerRoot; the round trip
 * test also writes one to a temporary folder and reads it into a second root. The observer manager
 * and the message controller are shared instances, so tests that register there use the address of
 * a local counter as key and remove it before they end.
 */
#include "mapdata/trees/B8MapMarkers.h"

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/tests/support/TreeFiles.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::TempDir;

namespace {

// The cast result is used unchecked, so parent must be an item that takes marker folders, such as
// the root or another folder. Returning the folder lets calls be nested to build deeper trees.
TB8MapMarkerFolder* AddMarkerFolder(TQC* parent, const std::string& name)
{
    auto* f = dynamic_cast<TB8MapMarkerFolder*>(parent->AddChildOfClass(&TB8MapMarkerFolder::StaticClass()));
    f->SetDisplayName(name);
    return f;
}

} // namespace

TEST(MapMarkers, NewMarkerAndItsSchema)
{
    auto m = NewItem<TB8MapMarker>();
    // A new marker has no place yet, shown by a value one above the lowest 32-bit integer in both
    // coordinates. The extra parentheses keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(m->GetPosition(), (TPoint{-2147483647, -2147483647}));
    EXPECT_EQ(m->GetIconIndex(), 0);
    EXPECT_EQ(m->GetText(), "");
    EXPECT_EQ(m->GetProjection(), 2);
    EXPECT_EQ(m->GetPropertyCount(), 7);
    EXPECT_EQ(m->GetPropertyTag(2), "MKRX");
    EXPECT_EQ(m->GetPropertyTag(4), "MKRII");
    // For property 6 the long text is the tag and the short one the name. The tag is what the
    // round trip test looks for in the saved file.
    EXPECT_EQ(m->GetPropertyTag(6), "Coordinate Projection");
    EXPECT_EQ(m->GetPropertyName(6), "MCPR");
    EXPECT_EQ(m->GetPropertyString(6), "NZTM");
    // -1 means that no property has this tag. The object ID is no property, which fits with its
    // not surviving a save.
    EXPECT_EQ(m->IndexOfPropertyTag("OBJID"), -1);
    EXPECT_EQ(TB8MapMarker::StaticClass().GetClassCode(), TB8MapMarkerRoot::StaticClass().GetClassCode());
    auto folder = NewItem<TB8MapMarkerFolder>();
    EXPECT_EQ(folder->GetPropertyCount(), 4);
    EXPECT_EQ(folder->GetPropertyTag(3), "SHWF");
    EXPECT_TRUE(folder->GetShowMarkers());
}

TEST(MapMarkers, SettersAndNotifications)
{
    auto m = NewItem<TB8MapMarker>();
    int changes = 0;
    // Counts just the notifications that carry the cfValue bit; others pass without being counted.
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { changes += (f & cfValue) ? 1 : 0; },
                        "m");
    TQObserverManager::Instance()->Subscribe(&changes, m.get(), h, 0xFFFF, true);
    m->SetPropertyNumber(TB8MapMarker::piMarkerX, 16000000); // silently
    m->SetPropertyNumber(TB8MapMarker::piMarkerY, 54000000);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(m->GetPosition(), (TPoint{16000000, 54000000}));
    // The property setters above already stored this point, so the call changes nothing and must
    // stay silent. The next one differs by one unit in X and counts.
    m->SetPosition({16000000, 54000000});
    EXPECT_EQ(changes, 0);
    m->SetPosition({16000001, 54000000});
    m->SetIconIndex(12);
    m->SetText("Camp");
    m->SetProjection(1);
    // One notification each for position, icon, text and projection.
    EXPECT_EQ(changes, 4);
    // A projection code of 6 is refused: the marker keeps 1 and nobody is told.
    m->SetPropertyNumber(TB8MapMarker::piProjection, 6);
    EXPECT_EQ(m->GetProjection(), 1);
    EXPECT_EQ(changes, 4);
    // The handler refers to the local counter, so the subscription has to end before the counter
    // goes out of scope.
    TQObserverManager::Instance()->UnsubscribeAll(&changes);
}

// A markers file keeps the projection under "Coordinate Projection" and
// reads it back; the object ID stays in memory only.
TEST(MapMarkers, FileRoundTrip)
{
    TempDir dir;
    auto root = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    TB8MapMarkerFolder* trip = AddMarkerFolder(root.get(), "Trip");
    trip->SetShowMarkers(false);
    TB8MapMarker* m = AddMapMarker(trip, {2510000, 6023150}, mpNZTM);
    // Changes the code alone and converts nothing: the position read back below is still the one
    // passed in as NZTM.
    m->SetProjection(1);
    // 300 does not fit in one byte, so reading it back also shows that the index is not cut to
    // eight bits.
    m->SetIconIndex(300);
    m->SetText("Hut");
    m->SetObjectID(77);
    AddMapMarker(root.get(), {16000000, 54000000}, mpNZTM);
    // SaveTree and LoadTree report success with an empty string; any other text appears in the
    // failed assertion.
    ASSERT_EQ(testsupport::SaveTree(root.get(), dir / "Brakon.bmm"), "");
    EXPECT_NE(testsupport::ReadFile(dir / "Brakon.bmm").find("Coordinate Projection"), std::string::npos);

    auto loaded = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    ASSERT_EQ(testsupport::LoadTree(loaded.get(), dir / "Brakon.bmm"), "");
    ASSERT_EQ(loaded->GetChildCount(), 2);
    auto* folder = dynamic_cast<TB8MapMarkerFolder*>(loaded->GetChild(0));
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->GetShowMarkers());
    auto* hut = dynamic_cast<TB8MapMarker*>(folder->GetChild(0));
    ASSERT_NE(hut, nullptr);
    EXPECT_EQ(hut->GetProjection(), 1);
    EXPECT_EQ(hut->GetPosition(), (TPoint{2510000, 6023150}));
    EXPECT_EQ(hut->GetIconIndex(), 300);
    EXPECT_EQ(hut->GetText(), "Hut");
    EXPECT_EQ(hut->GetObjectID(), -1);
    // A marker directly under the root (both carry code 9190) comes back as a marker.
    EXPECT_NE(dynamic_cast<TB8MapMarker*>(loaded->GetChild(1)), nullptr);
}

TEST(MapMarkers, MarkersInRectangles)
{
    auto root = NewItem<TB8MapMarkerRoot>();
    // Rectangles are given as left, top, right, bottom with Y growing upwards, so top is the
    // larger number.
    EXPECT_FALSE(AnyMarkerInRect(root.get(), {0, 100, 100, 0}, mpNZTM));
    TB8MapMarkerFolder* hidden = AddMarkerFolder(AddMarkerFolder(root.get(), "Outer"), "Hidden");
    hidden->SetShowMarkers(false);
    AddMapMarker(hidden, {100, 50}, mpNZTM);
    AddMapMarker(root.get(), {500, 500}, mpNZTM);
    EXPECT_TRUE(AnyMarkerInRect(root.get(), {0, 100, 100, 0}, mpNZTM));  // on the right edge, in a hidden folder
    // With the right edge at 99, the marker at X 100 is out by one unit and the one at 500, 500
    // lies far off.
    EXPECT_FALSE(AnyMarkerInRect(root.get(), {0, 100, 99, 0}, mpNZTM));
    EXPECT_TRUE(AnyMarkerInRect(root.get(), {400, 600, 600, 500}, mpNZTM)); // on the bottom edge
}

TEST(MapMarkers, AddingPostsTheOverlayMessage)
{
    auto root = NewItem<TB8MapMarkerRoot>();
    int posts = 0;
    TB8ControlerMsg::Instance()->AddNotifyHandler(&posts, {msgMapOverlayChanged}, [&](void*) { ++posts; });
    TB8MapMarker* a = AddMapMarker(root.get(), {1, 2}, mpNZTM);
    // Two markers and one folder are added in all, yet two posts are expected, so adding the
    // folder must not post by itself.
    AddMapMarker(AddMarkerFolder(root.get(), "F"), {3, 4}, mpNZTM);
    TB8ControlerMsg::Instance()->RemoveHandlers(&posts);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(a->GetPosition(), (TPoint{1, 2}));
    auto gps = NewItem<TQC>();
    EXPECT_EQ(AddMapMarker(gps.get(), {0, 0}, mpNZTM), nullptr); // a container that takes no markers
}

// Markers are kept in NZTM whichever projection the map shows when they are
// made, and are found on the same ground in either; one kept in Web Mercator
// (its projection property says so) is found there too.
TEST(MapMarkers, KeptInTheirProjectionAndFoundOnTheSameGround)
{
    // The test deletes this object on its last line, after the last call that may need to convert.
    TB8ControlerProjection* projection = ProductProjection();
    const TPoint wellingtonTM{17489960, 54276245};
    TPoint wellingtonWM;
    // The arguments are source code, target code, result and source point, in that order.
    ASSERT_EQ(projection->ConvertNativePoint(mpNZTM, mpEPSG3857, wellingtonWM, wellingtonTM), cpDone);
    ASSERT_GT(std::abs(wellingtonWM.X - wellingtonTM.X), 1000000); // the raw value lies far off
    auto ground = [&](uint8_t code) { return code == mpNZTM ? wellingtonTM : wellingtonWM; };
    // A square reaching d units to each side: {100, 50} with d 5 gives left 95, top 55, right 105,
    // bottom 45.
    auto around = [](TPoint p, int32_t d) { return TRect{p.X - d, p.Y + d, p.X + d, p.Y - d}; };

    struct Row {
        uint8_t madeIn, foundIn;
    };
    const Row rows[] = {
        {mpNZTM, mpNZTM}, {mpNZTM, mpEPSG3857}, {mpEPSG3857, mpNZTM}, {mpEPSG3857, mpEPSG3857}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.madeIn) + " in " + std::to_string(row.foundIn));
        auto root = NewItem<TB8MapMarkerRoot>();
        TB8MapMarker* marker = AddMapMarker(root.get(), ground(row.madeIn), row.madeIn);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetProjection(), mpNZTM);
        // Coordinates are whole numbers, so going to Web Mercator and back may shift them
        // slightly. The checks after a further conversion allow 3 instead of 2.
        EXPECT_NEAR(marker->GetPosition().X, wellingtonTM.X, 2);
        EXPECT_NEAR(marker->GetPosition().Y, wellingtonTM.Y, 2);
        TPoint shown;
        ASSERT_TRUE(GetMarkerPositionIn(*marker, row.foundIn, shown));
        EXPECT_NEAR(shown.X, ground(row.foundIn).X, 3);
        EXPECT_NEAR(shown.Y, ground(row.foundIn).Y, 3);
        EXPECT_TRUE(AnyMarkerInRect(root.get(), around(ground(row.foundIn), 5), row.foundIn));
        // The marker's NZTM numbers, read as Web Mercator, name a place over 1000000 units away. A
        // hit there would mean that the rectangle was compared without conversion. In NZTM the
        // same rectangle does hold the marker, hence the condition.
        if (row.foundIn != mpNZTM) {
            EXPECT_FALSE(AnyMarkerInRect(root.get(), around(marker->GetPosition(), 5), row.foundIn));
        }
        // Moved to a point of the shown projection: kept in NZTM again.
        ASSERT_TRUE(SetMarkerPositionFrom(*marker, row.foundIn, ground(row.foundIn)));
        EXPECT_NEAR(marker->GetPosition().X, wellingtonTM.X, 3);
        EXPECT_NEAR(marker->GetPosition().Y, wellingtonTM.Y, 3);
    }

    // A marker whose stored projection is Web Mercator keeps its values there.
    auto root = NewItem<TB8MapMarkerRoot>();
    // Added directly because AddMapMarker would turn the point into NZTM.
    auto* kept = dynamic_cast<TB8MapMarker*>(root->AddChildOfClass(&TB8MapMarker::StaticClass()));
    kept->SetProjection(mpEPSG3857);
    kept->SetPosition(wellingtonWM);
    EXPECT_TRUE(AnyMarkerInRect(root.get(), around(wellingtonTM, 5), mpNZTM));
    // The point arrives in NZTM but is stored in the marker's own projection, so the X checked
    // next is the Web Mercator one.
    ASSERT_TRUE(SetMarkerPositionFrom(*kept, mpNZTM, wellingtonTM));
    EXPECT_NEAR(kept->GetPosition().X, wellingtonWM.X, 3);
    // Without a projection that converts nothing is found, made or moved.
    EXPECT_FALSE(AnyMarkerInRect(root.get(), around(wellingtonTM, 5), mpUnknown));
    EXPECT_EQ(AddMapMarker(root.get(), wellingtonTM, mpUnknown), nullptr);
    EXPECT_FALSE(SetMarkerPositionFrom(*kept, mpUnknown, wellingtonTM));
    // The refused AddMapMarker left no half-made child behind: the one child is still kept.
    EXPECT_EQ(root->GetChildCount(), 1);
    delete projection;
}
