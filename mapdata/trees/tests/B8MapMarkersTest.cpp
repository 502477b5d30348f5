#include "mapdata/trees/B8MapMarkers.h"

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/trees/tests/support/TreeFiles.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::TempDir;

namespace {

TB8MapMarkerFolder* AddFolder(TQC* parent, const std::string& name)
{
    auto* f = dynamic_cast<TB8MapMarkerFolder*>(parent->AddChildOfClass(&TB8MapMarkerFolder::StaticClass()));
    f->SetDisplayName(name);
    return f;
}

} // namespace

TEST(MapMarkers, NewMarkerAndItsSchema)
{
    auto m = NewItem<TB8MapMarker>();
    EXPECT_EQ(m->GetPosition(), (TPoint{-2147483647, -2147483647}));
    EXPECT_EQ(m->GetIconIndex(), 0);
    EXPECT_EQ(m->GetText(), "");
    EXPECT_EQ(m->GetProjection(), 2);
    EXPECT_EQ(m->GetPropertyCount(), 7);
    EXPECT_EQ(m->GetPropertyTag(2), "MKRX");
    EXPECT_EQ(m->GetPropertyTag(4), "MKRII");
    EXPECT_EQ(m->GetPropertyTag(6), "Coordinate Projection");
    EXPECT_EQ(m->GetPropertyName(6), "MCPR");
    EXPECT_EQ(m->GetPropertyString(6), "NZTM");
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
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { changes += (f & cfValue) ? 1 : 0; },
                        "m");
    TQObserverManager::Instance()->Subscribe(&changes, m.get(), h, 0xFFFF, true);
    m->SetPropertyNumber(TB8MapMarker::piMarkerX, 16000000); // silently
    m->SetPropertyNumber(TB8MapMarker::piMarkerY, 54000000);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(m->GetPosition(), (TPoint{16000000, 54000000}));
    m->SetPosition({16000000, 54000000});
    EXPECT_EQ(changes, 0);
    m->SetPosition({16000001, 54000000});
    m->SetIconIndex(12);
    m->SetText("Camp");
    m->SetProjection(1);
    EXPECT_EQ(changes, 4);
    m->SetPropertyNumber(TB8MapMarker::piProjection, 6);
    EXPECT_EQ(m->GetProjection(), 1);
    EXPECT_EQ(changes, 4);
    TQObserverManager::Instance()->UnsubscribeAll(&changes);
}

// A markers file keeps the projection under "Coordinate Projection" and
// reads it back; the object ID stays in memory only.
TEST(MapMarkers, FileRoundTrip)
{
    TempDir dir;
    auto root = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    TB8MapMarkerFolder* trip = AddFolder(root.get(), "Trip");
    trip->SetShowMarkers(false);
    TB8MapMarker* m = AddMapMarker(trip, {2510000, 6023150});
    m->SetProjection(1);
    m->SetIconIndex(300);
    m->SetText("Hut");
    m->SetObjectID(77);
    AddMapMarker(root.get(), {16000000, 54000000});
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
    EXPECT_FALSE(AnyMarkerInRect(root.get(), {0, 100, 100, 0}));
    TB8MapMarkerFolder* hidden = AddFolder(AddFolder(root.get(), "Outer"), "Hidden");
    hidden->SetShowMarkers(false);
    AddMapMarker(hidden, {100, 50});
    AddMapMarker(root.get(), {500, 500});
    EXPECT_TRUE(AnyMarkerInRect(root.get(), {0, 100, 100, 0}));  // on the right edge, in a hidden folder
    EXPECT_FALSE(AnyMarkerInRect(root.get(), {0, 100, 99, 0}));
    EXPECT_TRUE(AnyMarkerInRect(root.get(), {400, 600, 600, 500})); // on the bottom edge
}

TEST(MapMarkers, AddingPostsTheOverlayMessage)
{
    auto root = NewItem<TB8MapMarkerRoot>();
    int posts = 0;
    TB8ControlerMsg::Instance()->AddNotifyHandler(&posts, {msgMapOverlayChanged}, [&](void*) { ++posts; });
    TB8MapMarker* a = AddMapMarker(root.get(), {1, 2});
    AddMapMarker(AddFolder(root.get(), "F"), {3, 4});
    TB8ControlerMsg::Instance()->RemoveHandlers(&posts);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(a->GetPosition(), (TPoint{1, 2}));
    auto gps = NewItem<TQC>();
    EXPECT_EQ(AddMapMarker(gps.get(), {0, 0}), nullptr); // a container that takes no markers
}
