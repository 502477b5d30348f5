// The tide calendar panel, painted offscreen on a fake clock.
#include "places/tides/QCMoonTidePanel.h"

#include <gtest/gtest.h>

#include "places/tides/tests/support/TideBlockBuilder.h"
#include "places/tides/tests/support/TideDates.h"

#include <QImage>
#include <QWidget>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "display/view/tests/support/FakeClock.h"
#include "foundation/app/QAppServices.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gui/Menus.h"
#include "platform/gui/EventErrors.h"
#include "foundation/base/QCaptions.h"
#include "foundation/base/QSError.h"
#include "places/tides/B8QCTideData.h"
#include "places/tides/QCMoonTides.h"
#include "platform/core/tests/support/Zdump.h"
#include "platform/gfx/QScrollbar.h"

using testsupport::D;

namespace {

// Wellington with a water every six hours around mid-January 2026; the
// panel 1440 pixels wide inside its frame, one pixel a minute for one day.
struct Rig {
    // Members are built in this order and destroyed in reverse, so the zone and the clock are in
    // place before the panel is constructed and still there when it goes. The root also outlives
    // the panel, which may still point at a port in its tree.
    testsupport::InAnotherZone europe;
    FakeClock clock;
    std::unique_ptr<TB8TideDataPortsRoot> root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    TQCStandardPort* port = nullptr;
    TQCMoonTidePanel panel;
    // Counts OnPortChanged calls, so a test can tell a real change of port from setting the same
    // one again.
    int changes = 0;

    // The port is filled but not handed to the panel. A test that wants tides calls SetPort
    // itself, and the others run with no port selected.
    Rig()
    {
        // D gives days with the hour as a fraction. The clock takes milliseconds from its base
        // day, so this sets 10:00 on 15 January 2026.
        clock.SetMs((D(2026, 1, 15, 10) - FakeClock::kBaseDay) * platform::kMSecsPerDay);
        port = dynamic_cast<TQCStandardPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
        port->SetDisplayName("Wellington");
        port->SetValue(TQCAbsPort::piLatitude, -41.2865);
        port->SetValue(TQCAbsPort::piLongitude, 174.7762);
        std::vector<testsupport::TideSlot> days;
        // A slot holds two lows, then two highs, as pairs of time and height. Time counts 6-minute
        // steps and height is 127 plus tenths of a metre: 30, 132 is 03:00 at 0.5 m and 154, 132
        // is 15:24 at 0.5 m, while 92, 152 is 09:12 at 2.5 m and 216, 152 is 21:36 at 2.5 m.
        for (int d = 1; d <= 31; ++d) days.push_back({1, d, {30, 132, 154, 132, 92, 152, 216, 152}});
        const auto block = testsupport::BuildTideBlock({2026}, days);
        port->SetTideData(static_cast<int32_t>(block.size()), block.data());
        panel.OnPortChanged = [this](TQCMoonTidePanel*) { ++changes; };
        // 1442 is 1440 minutes plus a one-pixel frame on either side, so in the one-day view a
        // minute m lies at x = 1 + m.
        panel.SetSize(1442, 300);
        panel.SetView(false, true, true, 1, D(2026, 1, 15));
    }
    // Grabbing runs the panel's painting at once without a window on screen. Several tests discard
    // the image and call this just to have the current view painted before they read the model or
    // send mouse events.
    QImage Grab() { return panel.Widget()->grab().toImage(); }
    int Top(TQCTideBand band)
    {
        int t, b;
        panel.BandRows(band, t, b);
        return t;
    }
};

// A QRgb keeps red in its high colour byte and a TColor in its low one, so the two can't be
// compared as numbers: 0x0000FF is red and 0x310000 a dark blue. Alpha is ignored.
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
    // The last client row belongs to the frame, so the bands end one row above it.
    const int foot = client.Bottom - 1;
    // Bottoms are exclusive, so a band's bottom is the next one's top. The bands under the tide
    // band are 6, 14, 7 and 17 rows high, 44 in sum. The tide band has no fixed height and takes
    // what is left between row 80 and foot - 44.
    for (const Case& c : {Case{tbHeading, 1, 18}, {tbMessage, 18, 33}, {tbMoon, 33, 60}, {tbTime, 60, 80},
                          {tbTide, 80, foot - 44}, {tbHour, foot - 44, foot - 38}, {tbDay, foot - 38, foot - 24},
                          {tbWeek, foot - 24, foot - 17}, {tbMonth, foot - 17, foot}}) {
        int t, b;
        r.panel.BandRows(c.band, t, b);
        EXPECT_EQ(t, c.top) << c.band;
        EXPECT_EQ(b, c.bottom) << c.band;
        // BandAt must invert BandRows at both edges: the first row and the last one inside the
        // exclusive bottom.
        EXPECT_EQ(r.panel.BandAt(t), c.band);
        EXPECT_EQ(r.panel.BandAt(b - 1), c.band);
    }
    // Taller bands as the viewer sets them.
    r.panel.SetBandHeights({40, 25, 35, 20, 10, 25, 10, 30});
    int t, b;
    r.panel.BandRows(tbTide, t, b);
    // The eight heights run from top to bottom and leave out the tide band. The first four put its
    // top at 121, and the last four, 10 + 25 + 10 + 30, end it 75 rows above the foot.
    EXPECT_EQ(t, 1 + 40 + 25 + 35 + 20);
    EXPECT_EQ(b, foot - 75);
}

// Sunrise 05:05 standard time is 06:05 on New Zealand's clock in January.
TEST(TidePanel, SunriseDrawnAndExplainedInDaylightTime)
{
    Rig r;
    r.panel.SetPort(r.port);
    EXPECT_EQ(r.changes, 1);
    // Setting the port already shown must not notify again, so the count stays at 1.
    r.panel.SetPort(r.port);
    EXPECT_EQ(r.changes, 1);
    const QImage img = r.Grab();
    // Two rows into the tide band the pixel shows the day or night background, clear of the tide
    // curve. The columns tested below stand for 06:02 and 06:10, on either side of the sunrise.
    const int row = r.Top(tbTide) + 2, left = 1;
    EXPECT_TRUE(Is(img.pixel(left + 6 * 60 + 2, row), 0x310000)) << "night before 06:05";
    EXPECT_TRUE(Is(img.pixel(left + 6 * 60 + 10, row), 0xFFFFFF)) << "day after 06:05";
    r.panel.HoverAt(left + 6 * 60 + 5, r.Top(tbTime) + 5);
    EXPECT_EQ(r.panel.Message(), "[Thu 15, 06:05 am (ds)]: Sunrise at 06:05 am (ds)");
    // A low water at 03:00 standard time reads 04:00 in the tide band.
    r.panel.HoverAt(left + 4 * 60, r.Top(tbTide) + 3);
    // rfind with position 0 tests for a prefix. The text after the comma is left out of the
    // comparison, and the event's own text is looked for separately.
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
    // The day still gets a sun entry without a port, while the tide lists stay empty.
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
        // A click changes the view, so the starting view is set again for each case. The day case
        // needs several days across, or there would be no other day to pick.
        r.panel.SetView(true, true, true, c.band == tbDay ? 8 : 1, c.band == tbDay ? D(2026, 1, 11) : D(2026, 1, 15));
        r.Grab();
        r.panel.HoverAt(c.x, r.Top(c.band) + 1);
        EXPECT_EQ(r.panel.Message(), c.hint);
        // The press and release at one point make a click, with no drag between them to pan the
        // view.
        r.panel.PressAt(c.x, r.Top(c.band) + 1);
        r.panel.ReleaseAt(c.x, r.Top(c.band) + 1);
        EXPECT_NEAR(r.panel.GetView().ViewStart, c.start, 1e-9) << c.hint;
        EXPECT_EQ(r.panel.GetView().ViewSpan, c.span) << c.hint;
        // The scroll bar's page is in whole days. lround takes halves away from zero, so the
        // half-day view gets a page of 1, not 0.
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
    // The drag would put the start in December 2025, outside the view's year. It is held at
    // exactly 1 January, hence the exact comparison.
    EXPECT_EQ(r.panel.GetView().ViewStart, D(2026, 1, 1));
    r.panel.ReleaseAt(700, y);
    // After the release a plain move must not pan. Were the drag still live, the 100 pixels from
    // 700 to 600 would move the start 100 minutes on.
    r.panel.HoverAt(600, y);
    EXPECT_EQ(r.panel.GetView().ViewStart, D(2026, 1, 1));
}

TEST(TidePanel, ColoursByText)
{
    Rig r;
    EXPECT_EQ(r.panel.ColorsToText(), kTideColorsDefaultText);
    // Eighteen numbers are one short of the full set, and the text is refused as a whole: even the
    // colours it does give keep their defaults.
    r.panel.ColorsFromText("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18");
    EXPECT_EQ(r.panel.ColorsToText(), kTideColorsDefaultText);
    // With nineteen numbers the text is taken. The first and last colours are checked to show that
    // the order holds from end to end.
    r.panel.ColorsFromText("255,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
    EXPECT_EQ(r.panel.GetColor(tcBandHeading), 255);
    EXPECT_EQ(r.panel.GetColor(tcBandMoonDark), 19);
    const QImage img = r.Grab();
    EXPECT_TRUE(Is(img.pixel(3, 3), 255)) << "the heading band in red";
}

// Answers the panel's dialogs from its fields, so no window waits for a user, and records what the
// panel asked. Tests change Answer between steps to play different replies.
struct ScriptedDialogs : TQDialogService {
    uint32_t Pick = 0x00123456;
    uint32_t StartedWith = 0;
    TQMsgResult Answer = TQMsgResult::Yes;
    std::vector<std::string> Boxes;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override
    {
        Boxes.push_back(text);
        return Answer;
    }
    bool ExecuteColorDialog(TQColorDialogState& state) override
    {
        // The state carries the colour both ways, so the incoming one must be saved before the
        // pick overwrites it.
        StartedWith = state.Color;
        state.Color = Pick;
        return true;
    }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// Joins one level of a menu into a single string, so that captions and their order are checked
// together. A separator appears as "-" and submenus are not entered.
std::string Captions(platform::TMenuItem& menu)
{
    std::string text;
    for (int i = 0; i < menu.Count(); ++i) text += (i ? "|" : "") + menu.Items(i)->Caption();
    return text;
}

TEST(TidePanel, RightButtonMenuSwitchesViewsColoursAndCopies)
{
    Rig r;
    ScriptedDialogs dialogs;
    TQColorDialogState state;
    r.panel.Dialogs = &dialogs;
    r.panel.ColorState = &state;
    r.Grab();
    r.panel.RightClickAt(300, r.Top(tbTide) + 5);
    platform::TPopupMenu* menu = r.panel.PopupMenu();
    ASSERT_NE(menu, nullptr);
    // The click leaves the menu open, so it is hidden before the test goes on. Its items can still
    // be clicked from code.
    menu->QtMenu()->hide();
    // The rest of the test picks items by position, and separators count: 5 to 7 are the colour
    // submenus, 8 restores the colours and 10 copies.
    EXPECT_EQ(Captions(menu->Items()), "Monthly View|Weekly View|Daily View|Hourly View|-|Background Colours|"
                                       "Tide Band Colours|Moon Band Colours|Restore Default Colours|-|Copy to Clipboard");
    EXPECT_EQ(Captions(*menu->Items().Items(5)),
              "Heading Band|Message Band|Time Band|Hour Band (1)|Hour Band (2)|Day Band|Week Band|Month Band");
    EXPECT_EQ(Captions(*menu->Items().Items(6)),
              "Day|Night|Tide|Tide Height|Good Fishing|Great Fishing|Excellent Fishing");
    EXPECT_EQ(Captions(*menu->Items().Items(7)), "Moon Dark Colour|Moon Light Colour|Moon Up|Moon Down");
    // A one-day view checks "Daily View"; "Weekly View" keeps the centre.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(menu->Items().Items(i)->Checked(), i == 2) << i;
    // Unlike a click on the week band, the menu doesn't go back to Sunday. The one-day view is
    // centred on noon of the 15th, so eight days about it start at noon on the 11th.
    menu->Items().Items(1)->Click();
    EXPECT_EQ(r.panel.GetView().ViewSpan, 8);
    EXPECT_NEAR(r.panel.GetView().ViewStart, D(2026, 1, 15, 12) - 4, 1e-9);
    r.panel.RightClickAt(300, r.Top(tbTide) + 5);
    menu->QtMenu()->hide();
    EXPECT_EQ(r.panel.PopupMenu(), menu) << "built once";
    // The menu object is the same one, but its check marks must follow the view when it is opened
    // again.
    EXPECT_TRUE(menu->Items().Items(1)->Checked());
    // A colour item starts the dialog with the colour and takes the choice.
    struct ColourCase {
        int group, item;
        TQCTideColor color;
    };
    for (const ColourCase& c : {ColourCase{5, 0, tcBandHeading}, {5, 7, tcBandMonth}, {6, 2, tcTide},
                                {6, 6, tcExcellentFishing}, {7, 0, tcMoonDark}, {7, 3, tcBandMoonDark}}) {
        // Read before the click, which replaces it. No colour comes up twice in the cases, so this
        // is still the default when the dialog starts with it.
        const TColor before = r.panel.GetColor(c.color);
        menu->Items().Items(c.group)->Items(c.item)->Click();
        EXPECT_EQ(dialogs.StartedWith, before) << c.group << "," << c.item;
        EXPECT_EQ(r.panel.GetColor(c.color), 0x00123456u) << c.group << "," << c.item;
    }
    // Restoring asks first: No keeps the colours, Yes restores them.
    dialogs.Answer = TQMsgResult::No;
    menu->Items().Items(8)->Click();
    EXPECT_EQ(r.panel.GetColor(tcTide), 0x00123456u);
    dialogs.Answer = TQMsgResult::Yes;
    menu->Items().Items(8)->Click();
    EXPECT_EQ(r.panel.ColorsToText(), kTideColorsDefaultText);
    // One box for No and one for Yes. The colour dialogs don't go through MessageBox, so they add
    // nothing here.
    ASSERT_EQ(dialogs.Boxes.size(), 2u);
    EXPECT_EQ(dialogs.Boxes[0], "Are you sure you want to restore the default colours?");
    // The copy: the panel less the scroll bar and one row, without the year button.
    dialogs.Answer = TQMsgResult::OK;
    menu->Items().Items(10)->Click();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.width(), r.panel.Width());
    EXPECT_EQ(copied.height(), r.panel.Height() - r.panel.ScrollBarThickness() - 1);
    EXPECT_EQ(dialogs.Boxes.back(), "Tide View copied to the clipboard.");
    // The view hasn't changed since the copy, so the two images can be compared at the same
    // coordinates.
    const QImage screen = r.Grab();
    const TRect button = r.panel.YearButtonRect();
    const int bx = button.Left + 2, by = (button.Top + button.Bottom) / 2;
    EXPECT_TRUE(Is(screen.pixel(bx, by), platform::ColorToRGB(platform::clBtnFace))) << "the button on screen";
    EXPECT_TRUE(Is(copied.pixel(bx, by), 0x310000)) << "no button in the copy";
    // Away from the button the copy matches the screen at the same point, so it is neither shifted
    // nor scaled.
    EXPECT_EQ(copied.pixel(700, r.Top(tbTide) + 3), screen.pixel(700, r.Top(tbTide) + 3));
}

// A menu choice that fails is reported through the program's error path;
// nothing is thrown into the menu's signal, and the panel goes on.
TEST(TidePanel, FailingMenuChoiceIsReported)
{
    struct FailingDialogs : ScriptedDialogs {
        bool ExecuteColorDialog(TQColorDialogState&) override { throw EQSError("no colour dialog"); }
    };
    std::vector<std::string> reported;
    // The handler is global and holds a reference to a local vector, so it must be cleared before
    // this test ends. Left in place, a later error would write to a destroyed vector.
    platform::SetEventErrorHandler([&](const std::string& text) { reported.push_back(text); });
    Rig r;
    FailingDialogs dialogs;
    TQColorDialogState state;
    r.panel.Dialogs = &dialogs;
    r.panel.ColorState = &state;
    // Built directly, without a right click, so no menu opens and there is none to hide.
    r.panel.BuildPopupMenu();
    platform::TPopupMenu* menu = r.panel.PopupMenu();
    const TColor before = r.panel.GetColor(tcTide);
    // Triggering the Qt action sends the choice through Qt's signal, which an exception must not
    // cross. The error has to be caught and reported before control returns to Qt.
    EXPECT_NO_THROW(menu->Items().Items(6)->Items(2)->QtAction()->trigger());
    EXPECT_EQ(reported, std::vector<std::string>{"no colour dialog"});
    EXPECT_EQ(r.panel.GetColor(tcTide), before);
    menu->Items().Items(0)->Click(); // the menu still works
    EXPECT_EQ(r.panel.GetView().ViewSpan, 34);
    platform::SetEventErrorHandler({});
}

TEST(TidePanel, YearMenuReachesTodayAndTheTablesLastYear)
{
    Rig r;
    struct Case {
        std::vector<int> years; // of the port's tables
        int last;
    };
    // The clock reads 2026; the menu starts at 2001.
    for (const Case& c : {Case{{}, 2026}, {{2026}, 2026}, {{2026, 2031}, 2031}}) {
        const auto block = testsupport::BuildTideBlock(c.years);
        r.port->SetTideData(static_cast<int32_t>(block.size()), block.data());
        // Setting the same port again counts as no change, so the port is taken away first to make
        // the panel take up the new tables.
        r.panel.SetPort(nullptr);
        r.panel.SetPort(r.port);
        r.Grab();
        const TRect button = r.panel.YearButtonRect();
        r.panel.PressAt(button.Left + 5, button.Top + 5);
        r.panel.ReleaseAt(button.Left + 5, button.Top + 5);
        platform::TPopupMenu* years = r.panel.YearMenu();
        ASSERT_NE(years, nullptr);
        years->QtMenu()->hide();
        // Both end years count: 2001 to 2026 gives 26 items and 2001 to 2031 gives 31. This is an
        // ASSERT because the lines below index up to the last item.
        ASSERT_EQ(years->Items().Count(), c.last - 2001 + 1) << c.last;
        EXPECT_EQ(years->Items().Items(0)->Caption(), "2001");
        EXPECT_EQ(years->Items().Items(c.last - 2001)->Caption(), std::to_string(c.last));
        EXPECT_TRUE(years->Items().Items(2026 - 2001)->Checked());
    }
    // Another year keeps the month, day and time; 29 February becomes the 28th.
    struct Move {
        double from;
        int year;
        double to;
    };
    // The port still has the 2026 and 2031 tables from the last case above. The first move depends
    // on that, for without them the menu would have no item for 2031.
    for (const Move& m : {Move{D(2026, 1, 15, 6), 2031, D(2031, 1, 15, 6)}, {D(2028, 2, 29, 12), 2027, D(2027, 2, 28, 12)},
                          {D(2026, 12, 31), 2001, D(2001, 12, 31)}}) {
        r.panel.SetView(false, true, true, 1, m.from);
        r.panel.BuildYearMenu();
        r.panel.YearMenu()->Items().Items(m.year - 2001)->Click();
        EXPECT_NEAR(r.panel.GetView().ViewStart, m.to, 1e-9) << m.year;
        EXPECT_EQ(r.panel.GetView().YearFirst, D(m.year, 1, 1));
        // The scroll bar counts whole days from 1 January, and the cast drops the time of day: 15
        // January 06:00 is 14.25 days in, so position 14.
        EXPECT_EQ(r.panel.HorzScrollBar().Position(), static_cast<int>(m.to - D(m.year, 1, 1)));
    }
}

TEST(TidePanel, HeightScaleMarksWholeMetres)
{
    Rig r;
    r.panel.SetPort(r.port);
    const QImage img = r.Grab();
    int top, bottom;
    r.panel.BandRows(tbTide, top, bottom);
    double low = 0, high = 0;
    ASSERT_TRUE(r.port->GetHeightRange(low, high));
    const int right = 1 + 1440;
    // Five rows are kept free at either end of the band, hence the 10. The row function below then
    // puts the lowest height at bottom - 5 and the highest at top + 5.
    const double perMetre = (bottom - top - 10) / (high - low);
    const auto row = [&](double h) { return bottom - static_cast<int>(std::lround((h - low) * perMetre)) - 5; };
    int marked = 0;
    // trunc goes towards zero and lround may round up, so the loop can reach metres outside the
    // range. Those whose rows fall outside the band are skipped.
    for (int m = static_cast<int>(std::trunc(low)); m <= std::lround(high); ++m)
        if (row(m) >= top && row(m) < bottom) {
            EXPECT_TRUE(Is(img.pixel(right - 1, row(m)), clBlack)) << m;
            ++marked;
        }
    // Guards against a pass in which no whole metre fell inside the band and nothing was checked.
    EXPECT_GE(marked, 1);
    // Between tenths the strip shows its own colour; left of it the tide band.
    const int between = (row(low + 0.1) + row(low + 0.2)) / 2;
    EXPECT_TRUE(Is(img.pixel(right - 1, between), 0xC0C0C0));
    r.panel.SetColor(tcBandTideHeight, 0x0000FF);
    EXPECT_TRUE(Is(r.Grab().pixel(right - 1, between), 0x0000FF));
}

TEST(TidePanel, MoonPhasesFromTheStripOrDrawn)
{
    struct Phase {
        int percent, dx; // a pixel left or right of the centre, in quarters of the radius
        bool lit;
    };
    platform::TBitmap32 disc(41, 41);
    // Percent is the part of the cycle gone by, not the part of the disc lit: 0 and 100 are both
    // dark and 50 is full. The light grows from the left, as seen from the south, so 25 lights the
    // left half and 75 the right. At 12 the lit edge lies about 0.73 of the radius left of centre,
    // so the pixel at three quarters is just inside the crescent.
    for (const Phase& p : {Phase{0, 0, false}, {50, 0, true}, {50, -3, true}, {25, -2, true}, {25, 2, false},
                           {75, -2, false}, {75, 2, true}, {100, 0, false}, {12, -3, true}, {12, 1, false}}) {
        disc.Clear(0xFF000000u);
        DrawMoonPhase(disc.Canvas(), 20, 20, 16, p.percent, 0x310000, 0x9BFAFF);
        EXPECT_EQ(disc.PixelColor(20 + p.dx * 4, 20), p.lit ? 0x9BFAFFu : 0x310000u) << p.percent << " " << p.dx;
    }
    // A strip of four plain frames: frame n holds n quarters of the cycle.
    Rig r;
    r.panel.SetView(false, true, true, 8, D(2026, 1, 11));
    r.Grab();
    // The default moon band is 27 rows high, and an icon leaves two rows free above and below it,
    // which makes 23.
    const int size = 23;
    platform::TBitmap32 strip(4 * size, size);
    const TColor frames[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    for (int f = 0; f < 4; ++f) platform::FillRectColor(strip.Canvas(), TRect{f * size, 0, (f + 1) * size, size}, frames[f]);
    r.panel.SetMoonStrip(&strip);
    const QImage img = r.Grab();
    int t, b;
    r.panel.BandRows(tbMoon, t, b);
    const auto& moons = r.panel.Model().Moons;
    int seen = 0;
    for (size_t i = 0; i + 1 < moons.size(); ++i) {
        if (!moons[i].Rise || moons[i + 1].Rise) continue;
        const int mid = (moons[i].X + moons[i + 1].X) / 2;
        // Skips icons that would be cut by the edges, and up intervals too short to hold one.
        if (mid - 11 < 1 || mid + 11 >= 1441 || moons[i + 1].X - moons[i].X < 22) continue;
        // Rounds to the nearest quarter, and the remainder brings the end of the cycle back to the
        // first frame: 90 percent gives 3.6, then 4, then frame 0.
        const int frame = static_cast<int>(std::lround(4 * moons[i].Percent / 100.0)) % 4;
        EXPECT_TRUE(Is(img.pixel(mid, (t + b) / 2), frames[frame])) << i << " " << moons[i].Percent;
        ++seen;
    }
    EXPECT_GE(seen, 3);
}

// Over a month on a narrow panel (fewer pixels a day than the moon band is
// high) every second moon-up interval gets its icon; on a wide one every
// interval does. Rises and sets alternate in the event list, so counting
// the list's positions would give every interval an icon or none.
TEST(TidePanel, NarrowMonthShowsAMoonOnEverySecondUpInterval)
{
    struct Case {
        int width; // inside the frame
        bool everySecond;
    };
    // The view spans 34 days, so the widths give about 21, 18 and 42 pixels a day against a band
    // 27 rows high.
    for (const Case& c : {Case{700, true}, Case{600, true}, Case{1440, false}}) {
        Rig r;
        r.panel.SetSize(c.width + 2, 300);
        // The band is green while the moon is up and the icon is blue and red, so a pixel that
        // isn't green at the middle of an up interval can only be an icon.
        r.panel.SetColor(tcBandMoonLight, 0x00FF00);
        r.panel.SetColor(tcMoonDark, 0x0000FF);
        r.panel.SetColor(tcMoonLight, 0xFF0000);
        r.panel.SetView(false, true, true, 34, D(2026, 2, 1));
        const QImage img = r.Grab();
        int t, b;
        r.panel.BandRows(tbMoon, t, b);
        const int left = 1, right = 1 + c.width, radius = (b - t - 4) / 2, cy = (t + b) / 2;
        // Checks the premise of the case first. If the band height or the span changed, the
        // expectations below would test the wrong rule.
        ASSERT_EQ(r.panel.Model().PixelsPerDay < b - t, c.everySecond) << c.width;
        // Each up interval in order: whether its icon lies wholly inside and
        // whether one is drawn at its middle.
        struct Up {
            bool inside, icon;
        };
        std::vector<Up> ups;
        const auto& moons = r.panel.Model().Moons;
        for (size_t i = 0; i < moons.size(); ++i) {
            // A set closes an interval already counted at its rise. When the list opens with a
            // set, the moon was up from the left edge, so that one makes an interval of its own.
            if (!moons[i].Rise && i > 0) continue;
            const int from = moons[i].Rise ? moons[i].X : left;
            // A rise with no set after it lasts to the right edge.
            const int to = moons[i].Rise ? (i + 1 < moons.size() ? moons[i + 1].X : right) : moons[i].X;
            const int mid = (from + to) / 2;
            const bool inside = mid - radius >= left && mid + radius < right;
            ups.push_back({inside, inside && !Is(img.pixel(mid, cy), 0x00FF00)});
        }
        int pairs = 0, icons = 0;
        for (size_t k = 0; k < ups.size(); ++k) {
            if (!ups[k].inside) continue;
            icons += ups[k].icon;
            if (!c.everySecond) {
                EXPECT_TRUE(ups[k].icon) << c.width << " interval " << k;
            } else if (k + 1 < ups.size() && ups[k + 1].inside) {
                // Which of two neighbours gets the icon is left open, but exactly one of them must
                // have it.
                EXPECT_NE(ups[k].icon, ups[k + 1].icon) << c.width << " intervals " << k << ", " << k + 1;
                ++pairs;
            }
        }
        // The moon rises about 50 minutes later each day, so 34 days hold about 33 up intervals.
        // The limits are set below that, and below half of it, to allow for those at the edges.
        EXPECT_GE(icons, c.everySecond ? 12 : 25) << c.width;
        // Without enough neighbouring pairs the alternation would hardly have been tested.
        if (c.everySecond) EXPECT_GE(pairs, 25) << c.width;
    }
}

} // namespace
