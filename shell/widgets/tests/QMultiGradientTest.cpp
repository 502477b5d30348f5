/*
 * Drives a gradient editor through its press, move and release calls and checks its stops, its
 * picture and its use of the colour dialog. Each test builds a fresh Ramp, 200 pixels wide, whose
 * scripted dialog answers at once and whose counter records change notifications. Stop positions
 * run from 0 to 10000 across the width, and the places of handles are asked from the widget, not
 * written down.
 */
#include "shell/widgets/QMultiGradient.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "foundation/app/QDialogs.h"
#include "platform/gfx/Bitmap32.h"

namespace {

class ScriptedColorDialog : public TQColorDialog {
public:
    int Runs = 0;
    uint32_t Offered = 0;
    uint32_t Answer = 0x0000FF;
    bool Execute() override
    {
        ++Runs;
        // Kept before the answer overwrites Color, so a test can check which colour the widget
        // offered.
        Offered = Color;
        Color = Answer;
        return true;
    }
};

struct Ramp {
    TQMultiGradient g;
    ScriptedColorDialog dialog;
    int changes = 0;
    Ramp()
    {
        g.SetSize(200, 30);
        g.OnChange = [this](TQMultiGradient*) { ++changes; };
    }
    // The rectangle has to match SetSize above, or presses would miss the handles.
    int HandleX(int i) { return g.StopX(TRect{0, 0, 200, 30}, i); }
};

} // namespace

TEST(MultiGradient, StartsGreenToWhite)
{
    Ramp r;
    ASSERT_EQ(r.g.Count(), 2);
    EXPECT_EQ(r.g.GetColor(0), 0x008000);
    EXPECT_EQ(r.g.GetColor(1), 0xFFFFFF);
    EXPECT_EQ(r.g.Stops().Positions, (std::vector<int32_t>{0, 10000}));
    const QImage img = r.g.Widget()->grab().toImage();
    // One span: greenish at the left (below the handles), near white at the right.
    const QRgb left = img.pixel(20, 25), right = img.pixel(180, 25);
    EXPECT_GT(qGreen(left), qRed(left));
    EXPECT_GT(qRed(right), qRed(left));
}

TEST(MultiGradient, CtrlClickOnEndStopsChangesNothing)
{
    Ramp r;
    r.g.SetColorDialog(&r.dialog);
    r.g.PressAt(platform::ssCtrl, r.HandleX(0), 5);
    r.g.PressAt(platform::ssShift, r.HandleX(1), 5);
    EXPECT_EQ(r.g.Count(), 2);
    // The refused presses must not raise OnChange either.
    EXPECT_EQ(r.changes, 0);
    // An inner stop goes.
    r.g.AddStop(0x123456, true, 0.5);
    EXPECT_EQ(r.g.Count(), 3);
    r.g.PressAt(platform::ssCtrl, r.HandleX(1), 5);
    EXPECT_EQ(r.g.Count(), 2);
}

TEST(MultiGradient, DragStopsAtTheNeighbour)
{
    Ramp r;
    r.g.SetColorDialog(&r.dialog);
    r.g.AddStop(0x111111, false, 0.25);
    r.g.AddStop(0x222222, false, 0.5);
    r.g.PressAt(0, r.HandleX(1), 5);
    EXPECT_EQ(r.g.DragIndex, 1);
    // The stops stand at 0, 2500, 5000 and 10000, so the limits of stop 1 are the positions of its
    // neighbours, 0 and 5000.
    EXPECT_EQ(r.g.DragMin, 0);
    EXPECT_EQ(r.g.DragMax, 5000);
    // 190 of 200 pixels would be far past 5000, and -50 lies left of the widget; both are held at
    // the limit.
    r.g.MoveTo(190, 5);
    EXPECT_EQ(r.g.Stops().Positions[1], 5000);
    r.g.MoveTo(-50, 5);
    EXPECT_EQ(r.g.Stops().Positions[1], 0);
    r.g.ReleaseAt(-50, 5);
    EXPECT_EQ(r.dialog.Runs, 0); // moved: no colour dialog
    EXPECT_EQ(r.g.DragIndex, -1);
}

TEST(MultiGradient, ClickWithoutMoveRecolours)
{
    Ramp r;
    r.g.SetColorDialog(&r.dialog);
    r.g.AddStop(0x111111, false, 0.5);
    const int x = r.HandleX(1);
    r.g.PressAt(0, x, 5);
    r.g.ReleaseAt(x, 5);
    EXPECT_EQ(r.dialog.Runs, 1);
    EXPECT_EQ(r.dialog.Offered, 0x111111u);
    EXPECT_EQ(r.g.GetColor(1), 0x0000FF);
    // A move of one pixel is a drag, not a click.
    r.g.PressAt(0, x, 5);
    r.g.MoveTo(x + 1, 5);
    r.g.ReleaseAt(x + 1, 5);
    EXPECT_EQ(r.dialog.Runs, 1);
    // The end stops are recoloured at once.
    r.dialog.Answer = 0x00FFFF;
    // A press is enough here: no release follows, and no drag starts.
    r.g.PressAt(0, r.HandleX(0), 5);
    EXPECT_EQ(r.g.GetColor(0), 0x00FFFF);
    EXPECT_EQ(r.g.DragIndex, -1);
}

TEST(MultiGradient, EmptyPlaceAddsAStop)
{
    Ramp r;
    std::vector<std::string> messages;
    SetShowMessageRunner([&](const std::string& t) { messages.push_back(t); });
    r.g.PressAt(0, 100, 25);
    EXPECT_EQ(messages, std::vector<std::string>{"Color dialog not defined"});
    EXPECT_EQ(r.g.Count(), 2);
    r.g.SetColorDialog(&r.dialog);
    // Taken before the press, since the new stop changes the ramp at this place.
    const TColor mid = r.g.ColorAt(0.5);
    r.g.PressAt(0, 100, 25);
    r.g.ReleaseAt(100, 25);
    ASSERT_EQ(r.g.Count(), 3);
    EXPECT_EQ(r.g.Stops().Positions[1], 5000);
    EXPECT_EQ(r.g.GetColor(1), 0x0000FF);
    EXPECT_EQ(r.dialog.Offered, static_cast<uint32_t>(mid)); // the ramp's colour there
    EXPECT_EQ(r.changes, 1);
    // The runner refers to the local message list, so it must not stay installed after it.
    SetShowMessageRunner(nullptr);
}
