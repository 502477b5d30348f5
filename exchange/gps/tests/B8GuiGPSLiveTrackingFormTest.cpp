// The live-tracking window on a fake clock: the recording decision (time,
// distance, thinning, record off, following the middle 90 % of the view,
// unconvertible fixes), the panels, saving into "Live-tracking", clearing,
// the settings in the registry, replay, closing while tracking, and the
// overlay's pixels (shadow, squares, diamond).
#include <stdexcept>
#include "platform/gui/EventErrors.h"
#include "exchange/gps/B8GuiGPSLiveTrackingForm.h"

#include <gtest/gtest.h>

#include <set>

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <filesystem>

#include "display/painters/QControlerRenderVector.h"
#include "display/view/tests/support/FakeClock.h"
#include "exchange/gps/B8GuiGPSPointForm.h"
#include "exchange/gps/QSGPSBabelNMEATracker.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Timer.h"
#include "exchange/tests/support/ExchangeFiles.h"

using testsupport::kFake;

namespace {

// Wellington's native point, and fixes some decimetres east and north of it.
TPoint Base() {
    TPoint p{};
    WGS84ToBNNative(-41.2865, 174.7762, p);
    return p;
}

void LatLong(int32_t dx, int32_t dy, double& lat, double& lon) {
    const TPoint b = Base();
    NZTMToWGS84(TPoint{b.X + dx, b.Y + dy}, lat, lon);
}

class LiveTracking : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TB8GuiGPSLiveTrackingForm>();
        form->ShowInfo = [this](const std::string& text) { infos.push_back(text); };
        form->Confirm = [this](const std::string& text) {
            questions.push_back(text);
            return yes;
        };
        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
        bus->AddPointHandler(this, TB8MsgSet{msgMapCenterOn}, [this](void*, const TPoint& p, int32_t) {
            centred.push_back(p);
        });
        bus->AddNotifyHandler(this, TB8MsgSet{msgMapOverlayChanged}, [this](void*) { ++overlayChanged; });
        bus->AddItemHandler(this, TB8MsgSet{msgShowInSidebar}, [this](void*, void* item, int32_t value) {
            sidebarItem = item;
            sidebarValue = value;
        });
    }
    void TearDown() override {
        form.reset();
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        TB8ControlerDataAccess::ReleaseInstance();
    }
    int Fix(int32_t dx, int32_t dy, double atMs, float altitude = 12.5f) {
        clock.SetMs(atMs);
        double lat = 0, lon = 0;
        LatLong(dx, dy, lat, lon);
        return form->HandlePosition(lat, lon, altitude, 3.5f, 90.5f);
    }
    TPoint Last() {
        TB8GpsPointRecord r;
        form->Track->GetPoint(form->Track->GetPointCount() - 1, r);
        return {r.X - Base().X, r.Y - Base().Y};
    }

    testsupport::ScratchRegistry registry;
    FakeClock clock;
    std::unique_ptr<TB8GuiGPSLiveTrackingForm> form;
    std::vector<std::string> infos, questions;
    bool yes = true;
    std::vector<TPoint> centred;
    int overlayChanged = 0;
    void* sidebarItem = nullptr;
    int32_t sidebarValue = 0;
};

TEST_F(LiveTracking, FixesAreRecordedByTimeAndDistanceAndStraightRunsThinned) {
    // A view far larger than the fixes: no recentring.
    const TPoint b = Base();
    form->ViewRect = TRect{b.X - 100000, b.Y + 100000, b.X + 100000, b.Y - 100000};
    struct Row {
        const char* what;
        int32_t dx, dy; // decimetres from the base
        double ms;
        int decision;
        int points;
        TPoint last;
    } const rows[] = {
        {"first fix", 0, 0, 0, 2, 1, {0, 0}},
        {"2 s later, 5 m away", 50, 0, 2000, 1, 1, {0, 0}},
        {"4 s after the last point, 5 m away", 50, 0, 4000, 2, 2, {50, 0}},
        {"collinear third replaces the second", 100, 0, 8000, 3, 2, {100, 0}},
        {"2.9 m away only", 100, 29, 12000, 1, 2, {100, 0}},
        {"exactly 3 m and 3 s", 100, 30, 11000, 2, 3, {100, 30}},
        {"nearly straight on: replaced", 104, 60, 15000, 3, 3, {104, 60}},
        {"1.3 m off the line: kept", 130, 100, 19000, 2, 4, {130, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Fix(row.dx, row.dy, row.ms), row.decision);
        EXPECT_EQ(form->Track->GetPointCount(), row.points);
        EXPECT_EQ(Last(), row.last);
        EXPECT_EQ(form->CurrentPosition.X - b.X, row.dx);
        EXPECT_EQ(form->CurrentPosition.Time, FakeClock::kBaseDay + row.ms / platform::kMSecsPerDay);
    }
    EXPECT_TRUE(centred.empty());
    // A fix that cannot be placed changes nothing.
    const TB8GpsPointRecord before = form->CurrentPosition;
    clock.SetMs(30000);
    EXPECT_EQ(form->HandlePosition(95.0, 174.0, 1, 1, 1), 0);
    EXPECT_EQ(form->HandlePosition(kTrackerNoValue, kTrackerNoValue, 1, 1, 1), 0);
    EXPECT_EQ(form->Track->GetPointCount(), 4);
    EXPECT_EQ(form->CurrentPosition.X, before.X);
    // Thinning off keeps the straight run.
    form->AutoThin = false;
    EXPECT_EQ(Fix(400, 100, 40000), 2);
    EXPECT_EQ(Fix(600, 100, 50000), 2);
    EXPECT_EQ(form->Track->GetPointCount(), 6);
}

TEST_F(LiveTracking, FollowRecentresOutsideTheMiddleNinetyPercentEvenWhenNotRecording) {
    form->RecordTrack = false;
    const TPoint b = Base();
    // A view 1000 x 2000 decimetres centred on the base: the middle 90 % reaches 450 and 900.
    form->ViewRect = TRect{b.X - 500, b.Y + 1000, b.X + 500, b.Y - 1000};
    struct Row {
        int32_t dx, dy;
        bool follow;
        bool recentre;
    } const rows[] = {
        {0, 0, true, false},      {450, 0, true, false},   {451, 0, true, true},   {-451, 0, true, true},
        {0, 900, true, false},    {0, -901, true, true},   {451, 0, false, false}, {-450, -900, true, false},
    };
    double ms = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.dx) + "," + std::to_string(row.dy));
        form->Follow = row.follow;
        centred.clear();
        overlayChanged = 0;
        EXPECT_EQ(Fix(row.dx, row.dy, ms += 5000), 1);
        ASSERT_EQ(centred.size(), row.recentre ? 1u : 0u);
        EXPECT_EQ(overlayChanged, row.recentre ? 0 : 1);
        if (row.recentre) {
            EXPECT_EQ(centred[0], (TPoint{b.X + row.dx, b.Y + row.dy}));
        }
    }
    EXPECT_EQ(form->Track->GetPointCount(), 0);
    // No view posted yet: always recentred.
    form->Follow = true;
    form->ViewRect = kEmptyRect;
    centred.clear();
    Fix(0, 0, ms += 5000);
    EXPECT_EQ(centred.size(), 1u);
}

TEST_F(LiveTracking, PanelsShowTheLastPointRoundedAndNothingForNoValue) {
    form->ViewRect = TRect{-1, 1, 1, -1};
    form->Follow = false;
    form->AutoThin = false;
    EXPECT_EQ(form->PointsPanel->text().toStdString(), "0");
    EXPECT_EQ(form->ElevationPanel->text().toStdString(), "");
    struct Row {
        float altitude;
        const char* elevation;
    } const rows[] = {{static_cast<float>(kGpsNoValue), ""},
                      {12.5f, "12"},
                      {13.5f, "14"},
                      {-0.4f, "0"},
                      // The track fills a missing value from the point before.
                      {static_cast<float>(kGpsNoValue), "0"}};
    int32_t dx = 0;
    double ms = 0;
    for (const Row& row : rows) {
        Fix(dx += 100, 0, ms += 5000, row.altitude);
        EXPECT_EQ(form->ElevationPanel->text().toStdString(), row.elevation);
    }
    EXPECT_EQ(form->PointsPanel->text().toStdString(), "5");
    EXPECT_EQ(form->SpeedPanel->text().toStdString(), "4");   // 3.5 to even
    EXPECT_EQ(form->BearingPanel->text().toStdString(), "90"); // 90.5 to even
    EXPECT_EQ(form->MessagePanel->text().left(10).toStdString(), " 00:00:25:");
}

TEST_F(LiveTracking, SaveGoesIntoTheLiveTrackingFolderAndClearAsksFirst) {
    auto root = NewItem<TB8GpsQMORoot>(nullptr, 1, "GPS");
    TB8DataAccessRoots roots;
    roots.Gps = root.get();
    TB8ControlerDataAccess::Instance()->SetRoots(roots);
    form->SaveClicked();
    EXPECT_EQ(infos, (std::vector<std::string>{"Current track does not contain any GPS points to save"}));
    EXPECT_EQ(root->GetChildCount(), 0);
    form->ViewRect = TRect{-1, 1, 1, -1};
    form->Follow = false;
    Fix(0, 0, 0);
    Fix(100, 0, 5000);
    for (int save = 1; save <= 2; ++save) {
        clock.SetMs(3600000.0 * 10 + 60000 * 7 + 1000 * save);
        form->SaveClicked();
        ASSERT_EQ(root->GetChildCount(), 1); // the folder is found again
        auto* folder = dynamic_cast<TB8GpsQMOProxyFolder*>(root->GetChild(0));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->GetDisplayName(), "Live-tracking");
        ASSERT_EQ(folder->GetChildCount(), save);
        auto* node = dynamic_cast<TB8GpsQMOProxy*>(folder->GetChild(save - 1));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetDisplayName(), "Track " + FormatGpsDateTime(platform::Now()));
        EXPECT_NE(node->GetDisplayName().find("10:07:0" + std::to_string(save)), std::string::npos);
        EXPECT_EQ(node->GetPointCount(), 2);
        EXPECT_EQ(node->GetDataKind(), gdkTrack);
        EXPECT_EQ(sidebarItem, node);
        EXPECT_EQ(sidebarValue, 7);
    }
    // A folder named in other letter case is the same folder.
    root->GetChild(0)->SetDisplayName("LIVE-TRACKING");
    form->SaveClicked();
    EXPECT_EQ(root->GetChildCount(), 1);

    yes = false;
    form->ClearClicked();
    EXPECT_EQ(form->Track->GetPointCount(), 2);
    yes = true;
    overlayChanged = 0;
    form->ClearClicked();
    EXPECT_EQ(questions, (std::vector<std::string>(2, "Are you sure you want to clear the current track")));
    EXPECT_EQ(form->Track->GetPointCount(), 0);
    EXPECT_EQ(overlayChanged, 1);
    EXPECT_EQ(form->PointsPanel->text().toStdString(), "0");
    form->ClearClicked(); // nothing to clear: not asked
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(LiveTracking, TheSixSettingsRoundTripThroughTheRegistry) {
    EXPECT_EQ(form->MinInterval, 3);
    EXPECT_EQ(form->Sensitivity, 3);
    EXPECT_EQ(form->StraightLineSensitivity, 50);
    EXPECT_TRUE(form->AutoThin);
    EXPECT_EQ(form->LineColor, 16711680u);
    EXPECT_EQ(form->PositionColor, 65535u);
    // Through the settings dialog, then stored rounded.
    form->RunModal = [](QDialog& d) {
        auto& options = static_cast<TB8GuiGPSLiveTrackOptionsForm&>(d);
        EXPECT_EQ(options.GetInterval(), 3);
        EXPECT_EQ(options.GetStraightLineSensitivity(), 50);
        options.SetInterval(20);
        options.SetSensitivity(1);
        options.SetStraightLineSensitivity(200);
        options.SetAutoThin(false);
        options.ChooseColor = [](TColor& c) {
            c = 0x123456;
            return true;
        };
        options.SwatchPressed(0);
        options.ChooseColor = [](TColor& c) {
            c = 0x00FF00;
            return true;
        };
        options.SwatchPressed(1);
        return static_cast<int>(QDialog::Accepted);
    };
    form->SettingsClicked();
    form.reset();
    form = std::make_unique<TB8GuiGPSLiveTrackingForm>();
    EXPECT_EQ(form->MinInterval, 20);
    EXPECT_EQ(form->Sensitivity, 1);
    EXPECT_EQ(form->StraightLineSensitivity, 200);
    EXPECT_FALSE(form->AutoThin);
    EXPECT_EQ(form->LineColor, 0x123456u);
    EXPECT_EQ(form->PositionColor, 0x00FF00u);
    // A cancelled dialog changes nothing; fractions are stored rounded.
    form->RunModal = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    form->SettingsClicked();
    EXPECT_EQ(form->MinInterval, 20);
    form->MinInterval = 2.5;
    form->Sensitivity = 3.5;
    form.reset();
    form = std::make_unique<TB8GuiGPSLiveTrackingForm>();
    EXPECT_EQ(form->MinInterval, 2);
    EXPECT_EQ(form->Sensitivity, 4);
}

TEST_F(LiveTracking, ReplayFeedsAStoredTrackEvery250MsAndRecordsIt) {
    platform::TFakeTimers timers;
    form->ViewRect = TRect{-1, 1, 1, -1};
    form->Follow = false;
    auto source = NewItem<TB8GpsQMOProxy>(nullptr, 1, "Stored");
    const TPoint b = Base();
    for (int i = 0; i < 3; ++i) {
        TB8GpsPointRecord r;
        LatLong(100 * i, 0, r.Latitude, r.Longitude);
        r.Time = 1.0; // replaced by the time of replay
        source->AddPoint(r, "", false);
    }
    form->SelectedItem = [&source] { return source.get(); };
    form->MessageDoubleClicked();
    ASSERT_TRUE(form->ReplayTimer && form->ReplayTimer->Enabled());
    EXPECT_EQ(form->ReplayTimer->Interval(), 250u);
    for (int tick = 1; tick <= 3; ++tick) {
        clock.SetMs(4000.0 * tick);
        timers.Advance(249);
        EXPECT_EQ(form->ReplayIndex, tick - 1);
        timers.Advance(1);
        EXPECT_EQ(form->ReplayIndex, tick);
    }
    // Three collinear fixes leave two points; the timer stops after the last.
    EXPECT_EQ(form->Track->GetPointCount(), 2);
    EXPECT_EQ(Last(), (TPoint{200, 0}));
    EXPECT_EQ(form->CurrentPosition.Time, FakeClock::kBaseDay + 12000 / platform::kMSecsPerDay);
    timers.Advance(250);
    EXPECT_FALSE(form->ReplayTimer->Enabled());
    // A double click while replaying stops it.
    form->MessageDoubleClicked();
    EXPECT_TRUE(form->ReplayTimer->Enabled());
    form->MessageDoubleClicked();
    EXPECT_FALSE(form->ReplayTimer->Enabled());
    (void)b;
}

// The replayed node is deleted from its tree while the window is shown and
// the replay runs: the window lets it go, the replay ends, and the next
// ticks touch nothing (the sanitizers would see a use after free).
TEST_F(LiveTracking, AReplayedNodeDeletedMidwayEndsTheReplay) {
    platform::TFakeTimers timers;
    form->ViewRect = TRect{-1, 1, 1, -1};
    form->Follow = false;
    form->show();
    auto folder = NewItem<TB8GpsQMOProxyFolder>(nullptr, 1, "Tracks");
    auto* source = static_cast<TB8GpsQMOProxy*>(folder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    for (int i = 0; i < 5; ++i) {
        TB8GpsPointRecord r;
        LatLong(100 * i, 50 * (i % 2), r.Latitude, r.Longitude);
        source->AddPoint(r, "", false);
    }
    form->SelectedItem = [source] { return source; };
    form->MessageDoubleClicked();
    clock.SetMs(4000);
    timers.Advance(250);
    ASSERT_EQ(form->ReplayIndex, 1);
    ASSERT_EQ(form->Track->GetPointCount(), 1);
    folder->ClearChildren(); // the user deletes the node
    EXPECT_EQ(form->ReplaySource, nullptr);
    EXPECT_FALSE(form->ReplayTimer->Enabled());
    for (int tick = 0; tick < 4; ++tick) {
        clock.SetMs(8000.0 + 4000.0 * tick);
        timers.Advance(250);
        form->ReplayTick(); // also when called without the timer
    }
    EXPECT_EQ(form->Track->GetPointCount(), 1);
    // A new replay of another node runs as before.
    auto other = NewItem<TB8GpsQMOProxy>(nullptr, 2, "Other");
    TB8GpsPointRecord r;
    LatLong(0, 0, r.Latitude, r.Longitude);
    other->AddPoint(r, "", false);
    form->SelectedItem = [&other] { return other.get(); };
    form->MessageDoubleClicked();
    EXPECT_EQ(form->ReplaySource, other.get());
    other.reset();
    EXPECT_EQ(form->ReplaySource, nullptr);
    form->close();
}

// A tool-bar button whose handler raises reports it through the program's
// error path instead of ending the program.
TEST_F(LiveTracking, AButtonThatRaisesReportsIt) {
    std::vector<std::string> reported;
    platform::SetEventErrorHandler([&reported](const std::string& m) { reported.push_back(m); });
    form->ShowInfo = [](const std::string&) { throw std::runtime_error("no message box"); };
    form->show();
    form->SaveButton->click(); // an empty track: the information box
    platform::SetEventErrorHandler(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"no message box"});
    form->close();
}

TEST_F(LiveTracking, ClosingWhileTrackingWaitsForTheTrackerToStop) {
    platform::TFakeTimers timers;
    testsupport::TempDir dir;
    std::filesystem::copy_file(kFake, platform::NativePath(dir / "gpsbabel"));
    testsupport::WriteFile(dir / "gpsbabel.script", "ignoreterm\nsleep 60000\n");
    form->Tracker->SetFolder(dir.Path());
    form->Tracker->SearchPath = "";
    form->show();
    form->StartButton->click();
    ASSERT_TRUE(form->Tracker->IsRunning());
    EXPECT_EQ(form->MessagePanel->text().toStdString(), " Starting live-tracking...");
    EXPECT_FALSE(form->ProtocolList->isEnabled());
    EXPECT_FALSE(form->SaveButton->isEnabled());
    const int pid = form->Tracker->GPSBabelProcessId();
    EXPECT_GT(pid, 0);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Closing);
    EXPECT_FALSE(form->StartButton->isEnabled());
    form->close(); // ignored while stopping
    EXPECT_TRUE(form->isVisible());
    timers.Advance(10);
    EXPECT_FALSE(form->Tracker->IsRunning());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Closing);
    EXPECT_EQ(form->Tracker->GPSBabelProcessId(), 0);
    // Shown again, it is idle and usable.
    form->show();
    EXPECT_TRUE(form->StartButton->isEnabled());
    EXPECT_EQ(form->MessagePanel->text().toStdString(), kLiveTrackingIdleText);
    form->close();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(LiveTracking, TheOverlayDrawsTheShadowedTrackItsFixesAndTheDiamond) {
    TQControlerRenderVectorBase::ReleaseInstance();
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    platform::TBitmap32 bitmap(200, 200);
    bitmap.Clear(0xFFFFFFFFu);
    const TPoint b = Base();
    TQMOPaintStruc ps;
    ps.TargetBitmap = &bitmap;
    ps.PixelRect = TRect{0, 0, 200, 200};
    ps.WorldRect = TRect{b.X - 100, b.Y + 100, b.X + 100, b.Y - 100};
    ps.Scale = 1.0;
    // Nothing yet.
    EXPECT_FALSE(form->PaintOverlay(ps));
    form->ViewRect = ps.WorldRect;
    form->Follow = false;
    Fix(-60, 0, 0);
    Fix(60, 0, 5000);
    Fix(0, -40, 6000, 1); // moves the position only: 1 s after the last point
    ASSERT_EQ(form->Track->GetPointCount(), 2);
    // Another painter left anti-aliasing on: the track is drawn aliased all
    // the same, and the setting is given back.
    TQControlerRenderVectorBase::Instance()->AntiAlias = true;
    ASSERT_TRUE(form->PaintOverlay(ps));
    EXPECT_TRUE(TQControlerRenderVectorBase::Instance()->AntiAlias);
    auto pixel = [&](TPoint world) { return WorldToPixel(world, ps.PixelRect, ps.WorldRect, ps.Scale); };
    auto rgb = [&](int x, int y) { return bitmap.Pixel(x, y) & 0xFFFFFFu; };
    const TPoint first = pixel({b.X - 60, b.Y}), last = pixel({b.X + 60, b.Y});
    const TPoint position = pixel({b.X, b.Y - 40});
    // The 3 x 3 outline of each fix, black; its centre is line.
    for (const TPoint& p : {first, last})
        for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, -1}})
            EXPECT_EQ(rgb(p.X + dx, p.Y + dy), 0u) << p.X << "," << p.Y << " " << dx << "," << dy;
    // The line in blue somewhere along the run, its faint black shadow 2
    // pixels right and down where the line is not.
    int blue = 0, shadow = 0;
    std::set<uint32_t> colours; // white, blue, the shadow's grey: no smoothed shades
    for (int x = first.X + 3; x < last.X - 3; ++x) {
        for (int y = first.Y - 3; y <= first.Y + 4; ++y) {
            const uint32_t c = rgb(x, y);
            colours.insert(c);
            if (c == 0x0000FFu) ++blue;
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
            if (r == g && g == bl && r >= 180 && r <= 200) ++shadow;
        }
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(shadow, 0);
    EXPECT_LE(colours.size(), 3u);
    // The diamond: yellow inside, a black outline reaching 12 pixels out.
    EXPECT_EQ(rgb(position.X, position.Y), 0xFFFF00u);
    EXPECT_EQ(rgb(position.X + 6, position.Y), 0xFFFF00u);
    EXPECT_EQ(rgb(position.X, position.Y + 14), 0xFFFFFFu);
    EXPECT_EQ(rgb(position.X - 14, position.Y), 0xFFFFFFu);
    bool outline = false;
    for (int y = position.Y + 10; y <= position.Y + 12; ++y) outline = outline || rgb(position.X, y) == 0u;
    EXPECT_TRUE(outline);
    // A view that meets neither draws nothing.
    ps.WorldRect = TRect{b.X + 5000, b.Y + 5200, b.X + 5200, b.Y + 5000};
    EXPECT_FALSE(form->PaintOverlay(ps));
    // So close a view of the first fix that the other lies past the pixel
    // range: its shadow is still drawn without overflowing.
    ps.WorldRect = TRect{b.X - 61, b.Y + 1, b.X - 59, b.Y - 1};
    ps.Scale = 1e8;
    bitmap.Clear(0xFFFFFFFFu);
    EXPECT_TRUE(form->PaintOverlay(ps));
    TQControlerRenderVectorBase::ReleaseInstance();
}

} // namespace
