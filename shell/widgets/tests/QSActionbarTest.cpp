/*
 * Checks an action bar without real mouse events: calls go straight to its handlers, and the
 * results are read from its buttons, drop-down menu and paint buffer. A string of letters stands
 * for the items, and layouts come back as strings too, so that a table row can be compared
 * directly. The hint test puts fake timers and a fake clock in place, so its waits take no real
 * time.
 */
#include "shell/widgets/QSActionbar.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include "foundation/base/QColour.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Clock.h"
#include "platform/gui/Timer.h"

namespace {

struct TestBar : TQSActionbar {
    TestBar(int width)
    {
        SetSize(width, 26);
        SetColor(RGBColor(235, 238, 249));
        // Set after SetColor, which derives a gradient colour of its own and would overwrite this
        // one.
        SetGradientColor(RGBColor(197, 199, 209));
        SetHotColor(ColorAddLightness(RGBColor(116, 149, 216), 20));
    }
    void Paint() { DoPaintBuffer(); }
    void Move(int x, int y) { MouseMove(0, x, y); }
    void Down(int x, int y) { MouseDown(platform::mbLeft, 0, x, y); }
    void Up(int x, int y) { MouseUp(platform::mbLeft, 0, x, y); }
};

// Actions named by letters; '-' is a separator.
struct Actions {
    // Builds the bar's items in string order; a separator takes up an item index but gets no entry
    // in byName. The actions belong to owner, so they die with this object, which the tests
    // declare after the bar and which therefore goes first.
    explicit Actions(TestBar& bar, const std::string& names)
    {
        for (char c : names) {
            if (c == '-') {
                bar.Items().AddSeparator();
                continue;
            }
            auto* a = new QAction(QString(QChar(c)), &owner);
            // The letter is captured by value, as c changes with each turn; ran thus lists the
            // triggered actions in order.
            QObject::connect(a, &QAction::triggered, [this, c] { ran += c; });
            bar.Items().AddAction(a);
            byName[c] = a;
        }
    }
    QObject owner;
    std::map<char, QAction*> byName;
    std::string ran;
};

// Writes the visible buttons as one string: '>' for the more button, '-' for a separator,
// otherwise the first letter of the caption. A, B, C and the more button give "ABC>".
std::string Layout(const TQSActionbar& bar)
{
    std::string s;
    for (int i = 0; i < bar.VisibleCount(); ++i) {
        const auto& b = bar.Button(i);
        s += b.Kind == TQSActionbarButton::kMore ? '>' : b.Kind == TQSActionbarButton::kSeparator ? '-'
                                                                                                  : b.Caption[0];
    }
    return s;
}

std::string MenuText(QMenu* menu)
{
    std::string s;
    if (menu)
        for (QAction* a : menu->actions())
            s += a->isSeparator() ? "-" : a->text().toStdString();
    return s;
}

TEST(ActionbarTest, TrailingButtonsThatDoNotFitGoBehindTheMoreButton)
{
    struct Row {
        int Width;
        const char* Items;
        const char* Visible;
        const char* Menu;
    } rows[] = {
        {200, "ABCDE", "ABCDE", ""},
        {100, "ABCDE", "ABC>", "DE"},
        {100, "A-BC-DE", "A-BC>", "-DE"},
        // The last button reaches into the "more" zone but fits: kept.
        {93, "ABCD", "ABCD", ""},
        // A trailing separator in the zone but inside the bar stays.
        {80, "ABC-", "ABC-", ""},
        // Narrower than the first button.
        {20, "AB", ">", "AB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Items + std::string(" in ") + std::to_string(row.Width));
        TestBar bar(row.Width);
        Actions actions(bar, row.Items);
        bar.Paint();
        EXPECT_EQ(Layout(bar), row.Visible);
        // An empty Menu means that no more button is expected, so there is nothing to open.
        if (*row.Menu) {
            const auto& more = bar.Button(bar.VisibleCount() - 1);
            ASSERT_EQ(more.Kind, TQSActionbarButton::kMore);
            // The more button takes the last 14 pixels: in a bar of 100 it starts at 86, and the
            // press below lands at 88.
            EXPECT_EQ(more.Rect.Left, row.Width - 14);
            bar.Down(more.Rect.Left + 2, 10);
            EXPECT_EQ(MenuText(bar.DropDownMenu()), row.Menu);
            bar.DropDownMenu()->hide();
        }
    }
}

TEST(ActionbarTest, ClicksRunOnlyTheEnabledPressedButton)
{
    TestBar bar(200);
    Actions actions(bar, "ABC");
    actions.byName['B']->setEnabled(false);
    bar.Paint();
    // A press and release on A runs it.
    bar.Move(5, 10);
    EXPECT_EQ(bar.HotIndex(), 0);
    bar.Down(5, 10);
    EXPECT_EQ(bar.Button(0).State, 2);
    bar.Up(5, 10);
    EXPECT_EQ(actions.ran, "A");
    // The disabled B never becomes hot and never runs.
    bar.Move(30, 10);
    EXPECT_EQ(bar.HotIndex(), -1);
    bar.Down(30, 10);
    bar.Up(30, 10);
    EXPECT_EQ(actions.ran, "A");
    // Pressed on A, released over C: nothing runs.
    bar.Move(5, 10);
    bar.Down(5, 10);
    bar.Move(50, 10);
    // With the mouse button still held, A falls back from pressed (2) to normal (0) and C turns
    // hot (1).
    EXPECT_EQ(bar.Button(0).State, 0);
    EXPECT_EQ(bar.Button(2).State, 1);
    bar.Up(50, 10);
    EXPECT_EQ(actions.ran, "A");
    // Enabling an action repaints the bar through the item link.
    actions.byName['B']->setEnabled(true);
    EXPECT_TRUE(bar.Items().Items(1)->Enabled);
    EXPECT_FALSE(bar.BufferValid());
}

TEST(ActionbarTest, HintShowsAfterRestAndHidesOnPress)
{
    platform::TFakeTimers timers;
    // The clock is read in days, so the fake milliseconds are divided; timers and clock then move
    // together.
    platform::SetClock([&] { return timers.NowMs() / platform::kMSecsPerDay; });
    {
        TestBar bar(200);
        Actions actions(bar, "AB");
        actions.byName['A']->setStatusTip("Add a folder");
        bar.Paint();
        bar.Move(5, 10);
        EXPECT_TRUE(bar.HoverTimer()->Enabled());
        timers.Advance(200);
        EXPECT_FALSE(bar.HintVisible());
        timers.Advance(200);
        EXPECT_TRUE(bar.HintVisible());
        EXPECT_EQ(bar.HintText(), "Add a folder");
        bar.Down(5, 10);
        EXPECT_FALSE(bar.HintVisible());
        bar.Up(5, 10);
        // B has no hint: resting on it shows none.
        bar.Move(30, 10);
        timers.Advance(500);
        EXPECT_FALSE(bar.HintVisible());
        // Moving keeps restarting the rest.
        for (int i = 0; i < 10; ++i) {
            // x switches between 3 and 4, both on A. A whole second passes in the loop, but no
            // more than 100 ms of it without a move.
            bar.Move(3 + i % 2, 10);
            timers.Advance(100);
        }
        EXPECT_FALSE(bar.HintVisible());
    }
    platform::SetClock(nullptr);
}

TEST(ActionbarTest, PaletteIsComputedFromTheThreeColours)
{
    TestBar bar(120);
    bar.Options = TQSActionbar::kOptBottomLine;
    Actions actions(bar, "AB");
    bar.Paint();
    // A reference, so the checks after Move and Down see the buffer as it is then. No further
    // Paint is called, so the new state must be drawn at once.
    const platform::TBitmap32& buffer = bar.Buffer();
    const int shade = 39; // round(1.5 x 26)
    EXPECT_EQ(buffer.PixelColor(100, 0), bar.Color());
    EXPECT_EQ(buffer.PixelColor(100, 25), ColorAddLightness(bar.GradientColor(), -50));
    // A button without image: light frame on the background.
    EXPECT_EQ(buffer.PixelColor(2, 10), ColorAddLightness(bar.Color(), 75));
    bar.Move(5, 10); // hot
    TColor hotTop = ColorAddLightness(bar.HotColor(), 40);
    EXPECT_EQ(buffer.PixelColor(2, 10), bar.HotColor());
    // One step of 21 down a gradient that starts at hotTop and ends 39 darker.
    EXPECT_EQ(buffer.PixelColor(5, 3), BlendColors(hotTop, ColorAddLightness(hotTop, -shade), 1.0 / 21));
    bar.Down(5, 10); // pressed
    TColor pressedTop = ColorAddLightness(hotTop, -30);
    EXPECT_EQ(buffer.PixelColor(5, 3), BlendColors(pressedTop, ColorAddLightness(pressedTop, -shade), 1.0 / 21));
    // Setting Color derives the gradient colour from it.
    bar.SetColor(RGBColor(200, 100, 50));
    EXPECT_EQ(bar.GradientColor(), ColorAddLightness(RGBColor(200, 100, 50), -shade));
}

} // namespace
