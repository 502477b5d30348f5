/*
 * Drives the view history through the message bus alone: a changed or settled view posted there
 * becomes an entry, and Back and Forward answer by posting msgMapSetView. FakeMap stands in for
 * the map, taking that view and reporting it as changed, an echo the history must not record. The
 * tests read results straight after each call, so they rely on posts being delivered before the
 * call returns.
 */
#include "display/view/B8ControlerMapHistory.h"

#include <gtest/gtest.h>

#include "display/view/tests/support/BusLog.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/tests/support/ProductProjection.h"

namespace {

// Top is greater than bottom, as in the map's world rectangles: View(1) is {10, 15, 18, 10}. Each
// index gives a different rectangle, so a comparison tells which entry was shown.
TRect View(int i) { return {i * 10, i * 10 + 5, i * 10 + 8, i * 10}; }

// Follows msgMapSetView as the map does: posts the view it takes as changed.
struct FakeMap {
    int sets = 0;
    TRect view{-1, -1, -1, -1};
    FakeMap() {
        TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapSetView}, [this](void*, const TRect& r, int32_t) {
            ++sets;
            view = r;
            TB8ControlerMsg::Instance()->PostRect(this, r, 0, {msgMapViewChanged});
        });
    }
    // The handler captures this, so it must leave the shared bus before the object dies.
    ~FakeMap() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
};

struct HistoryFixture : ::testing::Test {
    TB8ControlerMapHistory history;
    FakeMap map;
    // Start(false) leaves the history empty, so counts begin at zero; Start(true) would add a
    // first entry.
    HistoryFixture() { history.Start(false); }
    void Changed(int i) { TB8ControlerMsg::Instance()->PostRect(nullptr, View(i), 0, {msgMapViewChanged}); }
};

} // namespace

TEST_F(HistoryFixture, SameViewTwiceKeepsOneEntry) {
    Changed(1);
    Changed(1);
    TB8ControlerMsg::Instance()->PostRect(nullptr, View(1), 0, {msgMapViewSettled});
    EXPECT_EQ(history.ItemCount(), 1);
    EXPECT_EQ(history.BackCount(), 0);
}

TEST_F(HistoryFixture, RecordingAfterBackDropsTheForwardPart) {
    Changed(1); // A
    Changed(2); // B
    history.Back();
    EXPECT_EQ(map.view, View(1));
    EXPECT_EQ(history.ForwardCount(), 1);
    Changed(3); // C
    EXPECT_EQ(history.ForwardCount(), 0);
    // B went when C was recorded, so Forward finds nothing and sets stays at 1, from the earlier
    // Back.
    history.Forward();
    EXPECT_EQ(map.sets, 1);
    history.Back();
    EXPECT_EQ(map.view, View(1));
}

TEST_F(HistoryFixture, SteppingNeverRecords) {
    Changed(1);
    Changed(2);
    Changed(3);
    history.Back();
    history.Back();
    EXPECT_EQ(map.view, View(1));
    EXPECT_EQ(history.BackCount(), 0);
    // Were FakeMap's echo recorded, it would drop the forward part and this count would not reach
    // 2.
    EXPECT_EQ(history.ForwardCount(), 2);
    history.Forward();
    EXPECT_EQ(map.view, View(2));
    EXPECT_EQ(history.BackCount(), 1);
    EXPECT_EQ(history.ForwardCount(), 1);
}

TEST_F(HistoryFixture, BackWithNothingOlderPostsNothing) {
    history.Back();
    Changed(1);
    history.Back();
    history.Forward();
    EXPECT_EQ(map.sets, 0);
}

TEST_F(HistoryFixture, TwoHundredAndOneViewsReuseTheOldest) {
    // Views 0 to 200 are one more than the 200 entries kept. With the newest current, 199 lie
    // behind it, and a step of 1000 stops at the oldest.
    for (int i = 0; i < 201; ++i) Changed(i);
    EXPECT_EQ(history.ItemCount(), 200);
    EXPECT_EQ(history.BackCount(), 199);
    history.Back(1000);
    EXPECT_EQ(map.view, View(1)); // view 0 was reused
    for (int i = 300; i < 320; ++i) Changed(i);
    EXPECT_LE(history.BackCount(), 199);
}

TEST_F(HistoryFixture, StepsOfMoreThanOne) {
    for (int i = 0; i < 5; ++i) Changed(i);
    history.Back(2);
    EXPECT_EQ(map.view, View(1));
    // Ten is more than the entries ahead, so the step ends at the newest view.
    history.Forward(10);
    EXPECT_EQ(map.view, View(4));
}

TEST_F(HistoryFixture, StopLeavesTheBus) {
    history.Stop();
    Changed(1);
    EXPECT_EQ(history.ItemCount(), 0);
}

// The views are kept in the rendering projection's numbers: after a switch
// to Web Mercator, stepping back shows the old view there, not a rectangle
// of NZTM numbers read as Web Mercator (open sea).
TEST(MapHistoryProjection, ViewsFollowASwitchOfTheRenderingProjection) {
    TB8ControlerProjection* projection = ProductProjection();
    projection->RegisterMessages();
    projection->CurrentProjection = mpNZTM;
    TB8ControlerMapHistory history;
    history.Start(false);
    {
        FakeMap map;
        const TRect wellington{17400000, 54400000, 17600000, 54200000}; // NZTM, 20 km
        TB8ControlerMsg::Instance()->PostRect(nullptr, wellington, 0, {msgMapViewChanged});
        ASSERT_TRUE(projection->SetProjection(mpEPSG3857)); // carries the view over: recorded
        ASSERT_EQ(history.BackCount(), 1);
        history.Back();
        TRect expected;
        ASSERT_EQ(projection->ConvertRect(mpNZTM, mpEPSG3857, expected, wellington), 0);
        EXPECT_EQ(map.view, expected);
    }
    projection->UnregisterMessages();
    projection->CurrentProjection = mpNZTM;
}

TEST(MapHistoryInstance, AccessRequests) {
    TB8ControlerMapHistory* h = TB8ControlerMapHistory::Instance();
    EXPECT_EQ(TB8ControlerMapHistory::AccessInstance(0), h);
    TB8ControlerMapHistory::ReleaseInstance();
    EXPECT_EQ(TB8ControlerMapHistory::AccessInstance(0), nullptr);
    EXPECT_THROW(TB8ControlerMapHistory::AccessInstance(7), std::exception);
}

namespace {
// Static storage lets the lambda that puts the controller back read it without a capture.
TQControlerMapDataProjection* gSavedProjection = nullptr;
}

TEST(MapHistoryStart, RecordsTheWholeCountryViewOfTheProjectionFirst) {
    // Another test's controller steps aside for the product's.
    gSavedProjection = TQControlerMapDataProjection::AccessInstance(0);
    // Request 2 lets go of the current instance without destroying it; the saved pointer is
    // registered again through request 1 at the end.
    TQControlerMapDataProjection::AccessInstance(2);
    auto* projection = static_cast<TB8ControlerProjection*>(
        TQControlerMapDataProjection::AccessInstance(1, &TB8ControlerProjection::New));
    projection->CurrentProjection = mpNZTM;
    {
        TB8ControlerMapHistory history;
        history.Start(true);
        ASSERT_NE(history.GetCurrent(), nullptr);
        EXPECT_EQ(history.GetCurrent()->View, projection->GetDefaultViewRect());
        // A settled view is recorded even when no change message came before it.
        TB8ControlerMsg::Instance()->PostRect(nullptr, View(1), 0, {msgMapViewSettled});
        EXPECT_EQ(history.BackCount(), 1);
    }
    delete projection;
    if (gSavedProjection) TQControlerMapDataProjection::AccessInstance(1, [] { return gSavedProjection; });
}
