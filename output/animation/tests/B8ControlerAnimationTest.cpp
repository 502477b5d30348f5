#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/base/QSError.h"
#include "mapdata/trees/B8Goto.h"
#include "output/animation/B8ControlerAnimation.h"

namespace {

struct TLocation {
    int32_t cx, cy, width;
    int32_t atm = 1000;
    bool adec = false;
};

// A folder of saved locations centred where asked (views 3:4).
std::unique_ptr<TB8GotoFolder> Folder(const std::vector<TLocation>& locations) {
    auto folder = NewItem<TB8GotoFolder>();
    for (const TLocation& l : locations) {
        auto* g = dynamic_cast<TB8Goto*>(folder->AddChildOfClass(&TB8Goto::StaticClass()));
        g->SetViewWidth(l.width);
        g->SetViewHeight(l.width * 3 / 4);
        g->SetViewLeft(l.cx - l.width / 2);
        g->SetViewTop(l.cy + l.width * 3 / 8);
        g->SetAnimationTime(l.atm);
        g->SetAnimationDecelerate(l.adec);
    }
    return folder;
}

TPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
double Step(const TRect& a, const TRect& b) {
    return std::hypot(double(Centre(b).X) - Centre(a).X, double(Centre(b).Y) - Centre(a).Y);
}

} // namespace

// Two locations, 20 fps over 2 s: 41 frames in one leg, slow at both ends
// and fast in the middle, the first already a step on, the last the end view.
TEST(LocationAnimation, TwoLocationsOverATotalTime) {
    auto folder = Folder({{1000000, 5000000, 20000}, {1100000, 5000000, 40000}});
    TB8ControlerAnimation a;
    ASSERT_EQ(a.Start(folder.get(), 20, 2000, 0.75), 41);
    EXPECT_EQ(a.FrameCount(), 41);
    const TRect first = a.GetFrameRect(1), last = a.GetFrameRect(41);
    EXPECT_GT(Centre(first).X, 1000000);
    EXPECT_LT(Centre(first).X, 1000000 + 2000);
    EXPECT_EQ(Centre(last).X, 1100000);
    EXPECT_EQ(last.Right - last.Left, 40000);
    EXPECT_EQ(last.Top - last.Bottom, 30000);
    const double slow = Step(a.GetFrameRect(1), a.GetFrameRect(2)), fast = Step(a.GetFrameRect(20), a.GetFrameRect(21));
    EXPECT_GT(fast, 10 * slow);
    EXPECT_EQ(a.GetFrameRect(0), (TRect{-1, -1, -1, -1}));
    EXPECT_EQ(a.GetFrameRect(42), (TRect{-1, -1, -1, -1}));
    // Every frame keeps the map's shape, and the centres move one way.
    for (int i = 1; i <= 41; ++i) {
        const TRect r = a.GetFrameRect(i);
        EXPECT_NEAR(double(r.Top - r.Bottom) / (r.Right - r.Left), 0.75, 1e-4) << i;
        if (i > 1) { EXPECT_GE(Centre(r).X, Centre(a.GetFrameRect(i - 1)).X) << i; }
    }
    TB8ControlerAnimation tall;
    ASSERT_EQ(tall.Start(folder.get(), 20, 2000, 2.0), 41);
    EXPECT_EQ(tall.GetFrameRect(41).Top - tall.GetFrameRect(41).Bottom, 80000);
}

TEST(LocationAnimation, FrameCountsPerLeg) {
    struct Row {
        const char* name;
        std::vector<TLocation> locations;
        int rate, total;
        std::vector<int32_t> legFrames;
    };
    const Row rows[] = {
        {"own times", {{0, 0, 1000, 1000}, {50000, 0, 1000, 500}, {90000, 0, 1000, 700}}, 10, -1, {10, 5, 0}},
        {"own times, zero total", {{0, 0, 1000, 1000}, {50000, 0, 1000, 500}, {90000, 0, 1000}}, 10, 0, {10, 5, 0}},
        {"by length", {{0, 0, 1000}, {30000, 0, 1000}, {90000, 0, 1000}}, 10, 3000, {0, 0, 0}},
        {"one location", {{0, 0, 1000}}, 20, 2000, {}},
        {"a leg of one frame", {{0, 0, 1000, 100}, {5000, 0, 1000, 100}, {9000, 0, 1000, 1000}}, 10, -1, {1, 1, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto folder = Folder(r.locations);
        TB8ControlerAnimation a;
        const int32_t n = a.Start(folder.get(), r.rate, r.total, 0.75);
        if (r.locations.size() < 2) {
            EXPECT_EQ(n, 0);
            EXPECT_TRUE(a.Locations().empty());
            continue;
        }
        ASSERT_EQ(a.Locations().size(), r.locations.size());
        int32_t sum = 0;
        std::vector<int32_t> legs;
        for (TB8AbsGoto* g : a.Locations()) legs.push_back(g->GetFrameCount()), sum += g->GetFrameCount();
        EXPECT_EQ(n, sum);
        if (r.total > 0) {
            // 31 frames shared by length: the legs' lengths are about 3 km and 6 km.
            EXPECT_EQ(sum, 31);
            EXPECT_NEAR(legs[0], 10, 1);
            EXPECT_NEAR(legs[1], 21, 1);
        } else {
            EXPECT_EQ(legs, r.legFrames);
        }
        // Every leg ends on its location: the last frame of leg i is location i + 1's view.
        int32_t at = 0;
        for (size_t i = 0; i + 1 < r.locations.size(); ++i) {
            at += legs[i];
            if (legs[i] == 0) continue;
            EXPECT_EQ(Centre(a.GetFrameRect(at)).X, r.locations[i + 1].cx) << "leg " << i;
        }
    }
    TB8ControlerAnimation a;
    EXPECT_EQ(a.Start(nullptr, 20, 2000, 0.75), 0);
}

// A location that does not move the centre adds nothing to the width
// spline's running total.
TEST(LocationAnimation, EqualCentresDoNotLengthenTheWidthSpline) {
    auto folder = Folder({{0, 0, 1000}, {3000, 4000, 2000}, {3000, 4000, 8000}, {3000, 0, 1000}});
    TB8ControlerAnimation a;
    a.Start(folder.get(), 10, -1, 0.75);
    TBSpline& w = a.Widths();
    const float expected[][2] = {{1000, 0}, {2000, 5000}, {8000, 5000}, {1000, 9000}};
    ASSERT_EQ(w.NumberOfPoints(), 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(w.FGetPoint(i).X, expected[i - 1][0]);
        EXPECT_EQ(w.FGetPoint(i).Y, expected[i - 1][1]);
    }
}

// Deceleration on location 2 of 0..4: leg 1 ends easing, leg 3 starts
// easing, leg 2 starts linearly from 0; the others run through linearly.
TEST(LocationAnimation, DecelerationShapesTheNeighbouringLegs) {
    std::vector<TLocation> five;
    for (int i = 0; i < 5; ++i) five.push_back({i * 100000, 0, 10000, 2000, false});
    auto plain = Folder(five);
    five[2].adec = true;
    auto slowed = Folder(five);
    TB8ControlerAnimation a, b;
    ASSERT_EQ(a.Start(plain.get(), 10, -1, 0.75), 80);
    ASSERT_EQ(b.Start(slowed.get(), 10, -1, 0.75), 80);
    // Speed at the start and end of each leg (20 frames each): the step
    // from the location into the leg's first frame, and the last step that
    // moves (a leg's last two frames both show its end, the fraction being
    // limited to 1).
    auto first = [](TB8ControlerAnimation& x, int leg) {
        const int f = leg * 20 + 1;
        return Step(x.GetFrameRect(f - 1), x.GetFrameRect(f));
    };
    auto last = [](TB8ControlerAnimation& x, int leg) {
        const int f = leg * 20 + 19;
        return Step(x.GetFrameRect(f - 1), x.GetFrameRect(f));
    };
    EXPECT_LT(last(b, 1), last(a, 1) / 5) << "leg 1 eases into location 2";
    EXPECT_LT(first(b, 3), first(a, 3) / 5) << "leg 3 eases out of location 3";
    EXPECT_LT(first(b, 2), first(a, 2) / 3) << "leg 2 starts from rest, linearly";
    EXPECT_GT(first(b, 2), first(b, 3)) << "... which is quicker than an ease";
    EXPECT_GT(first(b, 1), first(a, 1)) << "leg 1 hurries to make up for its ease";
    // Where nothing decelerates, the speed runs on across a location.
    EXPECT_NEAR(last(a, 1), first(a, 2), last(a, 1) * 0.2);
}

TEST(LocationAnimation, TimedPlaybackPostsFramesAndStops) {
    auto folder = Folder({{0, 0, 1000}, {10000, 0, 1000}});
    TB8ControlerAnimation a;
    ASSERT_EQ(a.Start(folder.get(), 10, 1000, 0.75), 11);
    std::vector<TRect> posted;
    int stopped = 0, moveEnds = 0;
    double now = 1000.0;
    a.PostFrame = [&](const TRect& r) { posted.push_back(r); };
    a.PostMoveEnd = [&] { ++moveEnds; };
    a.OnStopped = [&](TB8ControlerAnimation*) { ++stopped; };
    a.Now = [&] { return now; };
    a.TimerTick(); // not playing: nothing
    EXPECT_TRUE(posted.empty());
    a.StartTime = now;
    a.TotalTime = 1000;
    for (int ms : {0, 550, 1000}) {
        now = 1000.0 + ms / 86400000.0;
        a.MapPainted();
        EXPECT_TRUE(a.TimerEnabled());
        a.TimerTick();
        EXPECT_FALSE(a.TimerEnabled());
    }
    ASSERT_EQ(posted.size(), 2u); // index 0 posts nothing
    EXPECT_EQ(posted[0], a.GetFrameRect(6));
    EXPECT_EQ(posted[1], a.GetFrameRect(11));
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(moveEnds, 1);
    EXPECT_EQ(a.StartTime, 0);
    // Stepping frame by frame.
    a.RealTime = false;
    a.FrameIndex = 9;
    EXPECT_TRUE(a.Step());
    EXPECT_FALSE(a.Step());
    EXPECT_EQ(posted.back(), a.GetFrameRect(11));
}

TEST(LocationAnimation, AccessFunction) {
    EXPECT_EQ(TB8ControlerAnimation::AccessInstance(0), nullptr);
    TB8ControlerAnimation* made = TB8ControlerAnimation::Instance();
    EXPECT_EQ(TB8ControlerAnimation::AccessInstance(0), made);
    try {
        TB8ControlerAnimation::AccessInstance(3);
        ADD_FAILURE();
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Illegal request 3 in AccessInstance");
    }
    TB8ControlerAnimation::ReleaseInstance();
    EXPECT_EQ(TB8ControlerAnimation::AccessInstance(0), nullptr);
}
