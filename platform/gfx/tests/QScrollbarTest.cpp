#include "platform/gfx/QScrollbar.h"

#include <vector>

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/QHiddenCanvas.h"
#include "platform/gfx/tests/support/Picture.h"

using namespace platform;

TEST(QHiddenCanvas, GrowsButShrinksOnlyWhenExact) {
    TQHiddenCanvas hc;
    EXPECT_TRUE(hc.GetBitmap().Empty());
    hc.EnsureSize(200, 20, false);
    hc.EnsureSize(100, 50, false);
    EXPECT_EQ(hc.GetBitmap().Width(), 200);
    EXPECT_EQ(hc.GetBitmap().Height(), 50);
    hc.EnsureSize(100, 50, true);
    EXPECT_EQ(hc.GetBitmap().Width(), 100);
    EXPECT_EQ(hc.GetBitmap().Height(), 50);
}

TEST(QScrollbarLayout, ButtonsTrackAndThickness) {
    TQScrollbar bar;
    bar.SetBounds({0, 0, 17, 100});
    EXPECT_TRUE(bar.ArrowsShown());
    EXPECT_EQ(bar.FirstButton(), (TRect{0, 0, 17, 17}));
    EXPECT_EQ(bar.SecondButton(), (TRect{0, 83, 17, 100}));
    EXPECT_EQ(bar.Track(), (TRect{0, 17, 17, 83}));
    EXPECT_EQ(bar.TrackLength(), 66);
    EXPECT_EQ(bar.TrackWidth(), 17);

    bar.SetBounds({0, 0, 17, 38}); // 2*17 + 5 = 39 is not below 38
    EXPECT_FALSE(bar.ArrowsShown());
    EXPECT_EQ(bar.TrackLength(), 38);

    bar.SetBounds({0, 0, 30, 100});
    EXPECT_EQ(bar.FirstButton().Bottom, 21);

    TQScrollbar noArrows;
    noArrows.ShowArrows = false;
    noArrows.SetBounds({0, 0, 17, 100});
    EXPECT_FALSE(noArrows.ArrowsShown());

    // Switching the orientation lays the track out again.
    TQScrollbar h;
    h.SetBounds({0, 0, 100, 17});
    h.SetHorizontal(true);
    EXPECT_TRUE(h.ArrowsShown());
    EXPECT_EQ(h.FirstButton(), (TRect{0, 0, 17, 17}));
    EXPECT_EQ(h.TrackLength(), 66);
}

TEST(QScrollbarPosition, ClampsAndNotifies) {
    TQScrollbar bar;
    int changes = 0;
    bar.OnChange = [&](TQScrollbar*) { ++changes; };
    bar.SetMax(100);
    bar.SetPageSize(10);
    bar.SetPosition(95);
    EXPECT_EQ(bar.Position(), 90);
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(changes, 2);
    bar.SetPositionEx(true, 40);
    EXPECT_EQ(bar.Position(), 40);
    EXPECT_EQ(changes, 2);
    bar.SetPageSize(100);
    bar.SetPosition(30);
    EXPECT_EQ(bar.Position(), 0);
}

TEST(QScrollbarMouse, PagesDragsAndArrows) {
    TQScrollbar bar;
    bar.SetBounds({0, 0, 17, 100});
    bar.SetMax(100);
    bar.SetPageSize(10);
    Sheet s(17, 100);
    bar.Paint(s.c); // lays the thumb out: 7 long (nearest 6.6) at the track's start
    EXPECT_EQ(bar.Thumb(), (TRect{0, 17, 17, 24}));

    EXPECT_FALSE(bar.MouseDown(20, 50));
    EXPECT_TRUE(bar.MouseDown(8, 60)); // track below the thumb: a page on
    EXPECT_EQ(bar.Position(), 10);
    bar.MouseUp();
    bar.Paint(s.c);
    EXPECT_TRUE(bar.MouseDown(8, 18)); // above the thumb: a page back
    EXPECT_EQ(bar.Position(), 0);
    bar.MouseUp();

    bar.Paint(s.c);
    EXPECT_TRUE(bar.MouseDown(8, 19)); // on the thumb: dragging
    EXPECT_TRUE(bar.Dragging());
    EXPECT_TRUE(bar.MouseMove(8, 19 + 33)); // half the track: half the range
    EXPECT_EQ(bar.Position(), 50);
    bar.MouseUp();
    EXPECT_FALSE(bar.Dragging());
    EXPECT_FALSE(bar.MouseMove(8, 90));

    int changes = 0;
    bar.OnChange = [&](TQScrollbar*) { ++changes; };
    EXPECT_TRUE(bar.MouseDown(8, 95)); // second arrow
    EXPECT_TRUE(bar.SecondHeld());
    EXPECT_EQ(bar.Position(), 60);
    EXPECT_TRUE(bar.Repeating());
    bar.MouseUp();
    EXPECT_FALSE(bar.Repeating());
    EXPECT_FALSE(bar.SecondHeld());
    EXPECT_EQ(changes, 2); // the move and once more on release

    bar.SetPageSize(100); // nothing to scroll: presses are taken but do nothing
    EXPECT_TRUE(bar.MouseDown(8, 95));
    EXPECT_FALSE(bar.SecondHeld());
}

TEST(QScrollbarMouse, AutoRepeatSpeedsUp) {
    TQScrollbar bar;
    bar.SetBounds({0, 0, 17, 100});
    bar.SetMax(1000);
    bar.SetPageSize(10);
    bar.SetPosition(500);
    ASSERT_TRUE(bar.MouseDown(8, 5)); // first arrow
    EXPECT_EQ(bar.Position(), 490);
    std::vector<int> intervals{bar.RepeatInterval()};
    for (int i = 0; i < 6; ++i) {
        bar.RepeatTick();
        intervals.push_back(bar.RepeatInterval());
    }
    EXPECT_EQ(intervals, (std::vector<int>{300, 250, 200, 150, 100, 50, 50}));
    EXPECT_EQ(bar.Position(), 430);
    bar.MouseUp();

    // And the real timer ticks while the button is held.
    ASSERT_TRUE(bar.MouseDown(8, 95));
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    bar.MouseUp();
    EXPECT_GE(bar.Position(), 430 + 10 + 20);
}

TEST(QScrollbarPaint, SmallPageGivesSixPixelThumb) {
    TQScrollbar bar;
    bar.SetBounds({0, 0, 17, 134}); // a 100-pixel track
    bar.SetMax(1000);
    bar.SetPageSize(1);
    Sheet s(17, 134);
    bar.Paint(s.c);
    EXPECT_EQ(bar.Thumb(), (TRect{0, 17, 17, 23}));
    bar.SetPosition(999); // at the end: the thumb ends at the track's end
    bar.Paint(s.c);
    EXPECT_EQ(bar.Thumb(), (TRect{0, 111, 17, 117}));
    bar.SetPosition(500);
    bar.Paint(s.c);
    EXPECT_EQ(bar.Thumb().Top, 17 + 47); // nearest(0.5 * 94)
}

TEST(QScrollbarPaint, PixelsOfTrackThumbAndButtons) {
    TQScrollbar bar;
    bar.SetBounds({0, 0, 17, 100});
    bar.SetMax(100);
    bar.SetPageSize(10);
    bar.SetPosition(50);
    Sheet s(17, 100);
    bar.Paint(s.c);
    // Track checkerboard from the bitmap's origin.
    for (int y = 17; y < 40; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(s.bmp.PixelColor(x, y), (x + y % 2) % 2 ? clBtnFace : clBtnHighlight) << x << "," << y;
    // Thumb: 7 long from 17 + nearest(0.5 * 66) = 50, raised.
    EXPECT_EQ(bar.Thumb(), (TRect{0, 50, 17, 57}));
    EXPECT_EQ(s.bmp.PixelColor(0, 50), clBtnHighlight);
    EXPECT_EQ(s.bmp.PixelColor(16, 56), clBtnShadow);
    EXPECT_EQ(s.bmp.PixelColor(5, 53), clBtnFace);
    // Buttons: raised with a shadow-coloured arrow; the arrow of the first points up.
    EXPECT_EQ(s.bmp.PixelColor(0, 0), clBtnHighlight);
    EXPECT_EQ(s.bmp.PixelColor(8, 6), clBtnShadow);  // tip of the up arrow (box top 7, one higher)
    EXPECT_EQ(s.bmp.PixelColor(8, 5), clBtnFace);
    EXPECT_EQ(s.bmp.PixelColor(8, 93), clBtnShadow); // tip of the down arrow
    // A held button is drawn sunken.
    bar.MouseDown(8, 95);
    bar.Paint(s.c);
    EXPECT_EQ(s.bmp.PixelColor(0, 83), clBtnShadow);
    EXPECT_EQ(s.bmp.PixelColor(16, 99), clBtnHighlight);
    bar.MouseUp();

    // Nothing to scroll: the thumb fills the track, no pattern.
    TQScrollbar full;
    full.SetBounds({0, 0, 17, 100});
    Sheet f(17, 100);
    full.Paint(f.c);
    EXPECT_EQ(full.Thumb(), full.Track());
    EXPECT_EQ(f.bmp.PixelColor(5, 40), clBtnFace);
    EXPECT_EQ(f.bmp.PixelColor(5, 40 + 1), clBtnFace);
}
