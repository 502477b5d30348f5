// The tide calendar panel, painted offscreen on a fake clock.
#include "places/tides/QCMoonTidePanel.h"

#include <gtest/gtest.h>

// Before Qt's headers: Qt's "slots" keyword would eat the builder's parameter name.
#include "places/tides/tests/support/TideBlockBuilder.h"

#include <QImage>
#include <QWidget>

#include "display/view/tests/support/FakeClock.h"
#include "foundation/base/QCaptions.h"
#include "places/tides/B8QCTideData.h"
#include "places/tides/QCMoonTides.h"
#include "platform/core/tests/support/Zdump.h"
#include "platform/gfx/QScrollbar.h"

namespace {

double D(int y, int m, int d, double hours = 0) { return EncodeDate(y, m, d) + hours / 24; }

// Wellington with a water every six hours around mid-January 2026; the
// panel 1440 pixels wide inside its frame, one pixel a minute for one day.
struct Rig {
    testsupport::InAnotherZone europe;
    FakeClock clock;
    std::unique_ptr<TB8TideDataPortsRoot> root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    TQCStandardPort* port = nullptr;
    TQCMoonTidePanel panel;
    int changes = 0;

    Rig()
    {
        clock.SetMs((D(2026, 1, 15, 10) - FakeClock::kBaseDay) * platform::kMSecsPerDay);
        port = dynamic_cast<TQCStandardPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
        port->SetDisplayName("Wellington");
        port->SetValue(TQCAbsPort::piLatitude, -41.2865);
        port->SetValue(TQCAbsPort::piLongitude, 174.7762);
        std::vector<testsupport::TideSlot> days;
        for (int d = 1; d <= 31; ++d) days.push_back({1, d, {30, 132, 154, 132, 92, 152, 216, 152}});
        const auto block = testsupport::BuildTideBlock({2026}, days);
        port->SetTideData(static_cast<int32_t>(block.size()), block.data());
        panel.OnPortChanged = [this](TQCMoonTidePanel*) { ++changes; };
        panel.SetSize(1442, 300);
        panel.SetView(false, true, true, 1, D(2026, 1, 15));
    }
    QImage Grab() { return panel.Widget()->grab().toImage(); }
    int Top(TQCTideBand band)
    {
        int t, b;
        panel.BandRows(band, t, b);
        return t;
    }
};

bool Is(QRgb pixel, TColor color)
{
    return qRed(pixel) == ColorRed(color) && qGreen(pixel) == ColorGreen(color) && qBlue(pixel) == ColorBlue(color);
}

TEST(TidePanel, BandsFromTopToBottom)
{
    Rig r;
    const TRect client = r.panel.PanelClientRect();
    struct Case {
        TQCTideBand band;
        int top, bottom;
    };
    const int foot = client.Bottom - 1;
    for (const Case& c : {Case{tbHeading, 1, 18}, {tbMessage, 18, 33}, {tbMoon, 33, 60}, {tbTime, 60, 80},
                          {tbTide, 80, foot - 44}, {tbHour, foot - 44, foot - 38}, {tbDay, foot - 38, foot - 24},
                          {tbWeek, foot - 24, foot - 17}, {tbMonth, foot - 17, foot}}) {
        int t, b;
        r.panel.BandRows(c.band, t, b);
        EXPECT_EQ(t, c.top) << c.band;
        EXPECT_EQ(b, c.bottom) << c.band;
        EXPECT_EQ(r.panel.BandAt(t), c.band);
        EXPECT_EQ(r.panel.BandAt(b - 1), c.band);
    }
    // Taller bands as the viewer sets them.
    r.panel.SetBandHeights({40, 25, 35, 20, 10, 25, 10, 30});
    int t, b;
    r.panel.BandRows(tbTide, t, b);
    EXPECT_EQ(t, 1 + 40 + 25 + 35 + 20);
    EXPECT_EQ(b, foot - 75);
}

// Sunrise 05:05 standard time is 06:05 on New Zealand's clock in January.
TEST(TidePanel, SunriseDrawnAndExplainedInDaylightTime)
{
    Rig r;
    r.panel.SetPort(r.port);
    EXPECT_EQ(r.changes, 1);
    r.panel.SetPort(r.port);
    EXPECT_EQ(r.changes, 1);
    const QImage img = r.Grab();
    const int row = r.Top(tbTide) + 2, left = 1;
    EXPECT_TRUE(Is(img.pixel(left + 6 * 60 + 2, row), 0x310000)) << "night before 06:05";
    EXPECT_TRUE(Is(img.pixel(left + 6 * 60 + 10, row), 0xFFFFFF)) << "day after 06:05";
    r.panel.HoverAt(left + 6 * 60 + 5, r.Top(tbTime) + 5);
    EXPECT_EQ(r.panel.Message(), "[Thu 15, 06:05 am (ds)]: Sunrise at 06:05 am (ds)");
    // A low water at 03:00 standard time reads 04:00 in the tide band.
    r.panel.HoverAt(left + 4 * 60, r.Top(tbTide) + 3);
    EXPECT_EQ(r.panel.Message().rfind("[Thu 15, 04:00 am (ds), ", 0), 0u) << r.panel.Message();
    EXPECT_NE(r.panel.Message().find(": Low tide at 04:00 am (ds) (0.50m)"), std::string::npos) << r.panel.Message();
    EXPECT_EQ(r.panel.HeadingText().rfind("Wellington (", 0), 0u);
}

TEST(TidePanel, WithoutAPortSunAndMoonStillShow)
{
    Rig r;
    r.Grab();
    EXPECT_EQ(r.panel.HeadingText(), "No Port Selected");
    EXPECT_TRUE(r.panel.Model().Tides.empty());
    EXPECT_TRUE(r.panel.Model().Curve.empty());
    ASSERT_EQ(r.panel.Model().Days.size(), 1u);
    EXPECT_EQ(r.panel.Model().Days[0].SunKind, 0);
    EXPECT_FALSE(r.panel.Model().Moons.empty());
    // At longitude 0 the Sun sets (06:xx) before it rises (18:xx) on a New Zealand date: day at both ends.
    const QImage img = r.Grab();
    const int row = r.Top(tbTide) + 2;
    EXPECT_TRUE(Is(img.pixel(1 + 3 * 60, row), 0xFFFFFF));
    EXPECT_TRUE(Is(img.pixel(1 + 12 * 60, row), 0x310000));
    EXPECT_TRUE(Is(img.pixel(1 + 22 * 60, row), 0xFFFFFF));
}

TEST(TidePanel, ScaleBandsHintAndZoom)
{
    Rig r;
    r.Grab();
    struct Case {
        TQCTideBand band;
        const char* hint;
        int x;
        double start, span;
    };
    // One pixel a minute over 15 January 2026 (a Thursday) until the first click.
    for (const Case& c : {Case{tbHour, "Click to select hourly view", 1 + 14 * 60, D(2026, 1, 15, 12), 0.5},
                          {tbWeek, "Click to select weekly view", 1 + 14 * 60, D(2026, 1, 11), 8},
                          {tbDay, "Click to select daily view", 1 + 180 * 2 + 10, D(2026, 1, 13), 2},
                          {tbMonth, "Click to select monthly view", 1 + 500, D(2026, 1, 1), 34}}) {
        r.panel.SetView(true, true, true, c.band == tbDay ? 8 : 1, c.band == tbDay ? D(2026, 1, 11) : D(2026, 1, 15));
        r.Grab();
        r.panel.HoverAt(c.x, r.Top(c.band) + 1);
        EXPECT_EQ(r.panel.Message(), c.hint);
        r.panel.PressAt(c.x, r.Top(c.band) + 1);
        r.panel.ReleaseAt(c.x, r.Top(c.band) + 1);
        EXPECT_NEAR(r.panel.GetView().ViewStart, c.start, 1e-9) << c.hint;
        EXPECT_EQ(r.panel.GetView().ViewSpan, c.span) << c.hint;
        EXPECT_EQ(r.panel.HorzScrollBar().PageSize(), static_cast<int>(std::lround(c.span)));
    }
    // Above the message band the message is cleared.
    r.panel.HoverAt(100, 2);
    EXPECT_EQ(r.panel.Message(), "");
}

TEST(TidePanel, DragPansWithinTheYear)
{
    Rig r;
    r.Grab();
    const int y = r.Top(tbTide) + 10;
    r.panel.PressAt(700, y);
    r.panel.DragTo(520, y); // 180 pixels left: three hours on
    EXPECT_NEAR(r.panel.GetView().ViewStart, D(2026, 1, 15, 3), 1e-9);
    r.panel.DragTo(700 + 1440 * 20, y); // far right: held at 1 January
    EXPECT_EQ(r.panel.GetView().ViewStart, D(2026, 1, 1));
    r.panel.ReleaseAt(700, y);
    r.panel.HoverAt(600, y);
    EXPECT_EQ(r.panel.GetView().ViewStart, D(2026, 1, 1));
}

TEST(TidePanel, ColoursByText)
{
    Rig r;
    EXPECT_EQ(r.panel.ColorsToText(), kTideColorsDefaultText);
    r.panel.ColorsFromText("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18");
    EXPECT_EQ(r.panel.ColorsToText(), kTideColorsDefaultText);
    r.panel.ColorsFromText("255,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
    EXPECT_EQ(r.panel.GetColor(tcBandHeading), 255);
    EXPECT_EQ(r.panel.GetColor(tcBandMoonDark), 19);
    const QImage img = r.Grab();
    EXPECT_TRUE(Is(img.pixel(3, 3), 255)) << "the heading band in red";
}

} // namespace
