/*
 * Checks a colour ramp whose stops pair a colour with a position from 0 to 1, stored in
 * ten-thousandths. Colours are blended between neighbouring stops, read from a text of position
 * and colour pairs, and edited in place. The two end stops are there from construction and can be
 * recoloured but not deleted.
 */
#include "display/styles/QColorPosList.h"

#include <gtest/gtest.h>

#include "platform/gfx/Canvas.h"

namespace {

constexpr TColor kGreen = 0x8000, kWhite = 0xFFFFFF, kRed = 0xFF;

TEST(ColorRamp, BlendsBetweenStops) {
    TQColorPosList ramp(kGreen, kWhite);
    ASSERT_EQ(ramp.GetCount(), 2);
    // Channels are cut, not rounded: red and blue 127.5 become 127, green 128 + 63.5 becomes 191.
    EXPECT_EQ(ramp.ColorAtPosition(0.5), RGBColor(127, 191, 127));
    EXPECT_EQ(ramp.ColorAtPosition(0.0), kGreen);
    EXPECT_EQ(ramp.ColorAtPosition(1.0), kWhite);
    EXPECT_EQ(ramp.ColorAtPosition(-3.0), kGreen);
    EXPECT_EQ(ramp.ColorAtPosition(7.0), kWhite);
    ramp.AddStop(kRed, 0.25);
    EXPECT_EQ(ramp.ColorAtPosition(0.25), kRed); // exactly at an inner stop
    // Halfway between green at 0 and red at 0.25: red 127.5 is cut to 127, green falls from 128 to
    // 64.
    EXPECT_EQ(ramp.ColorAtPosition(0.125), RGBColor(127, 64, 0));
}

TEST(ColorRamp, StopsFromText) {
    TQColorPosList ramp(kGreen, kWhite);
    ramp.LoadFromText("5000,255");
    ASSERT_EQ(ramp.GetCount(), 3);
    EXPECT_EQ(ramp.GetColor(0), kGreen);
    EXPECT_EQ(ramp.GetColor(1), kRed);
    EXPECT_DOUBLE_EQ(ramp.GetPosition(1), 0.5);
    EXPECT_EQ(ramp.GetColor(2), kWhite);
    EXPECT_EQ(ramp.ColorAtPosition(0.25), RGBColor(127, 64, 0));

    // Loading again starts from the ends: the old inner stop goes.
    ramp.LoadFromText("0,255");
    ASSERT_EQ(ramp.GetCount(), 2);
    EXPECT_EQ(ramp.GetColor(0), kRed);
    EXPECT_EQ(ramp.GetColor(1), kWhite);

    struct Case {
        const char* text;
        int count;
    };
    // A last position without a colour is dropped, quotes are accepted, and the stop after the
    // unreadable "x" is not added either.
    for (Case c : {Case{"2000,1,8000,2", 4}, Case{"\"2000\",1,8000", 3}, Case{"2000,1,x,2,3000,3", 3},
                   Case{"", 2}, Case{"abc", 2}, Case{"2000,1,2000,2", 3}})
        {
            TQColorPosList r(kGreen, kWhite);
            r.LoadFromText(c.text);
            EXPECT_EQ(r.GetCount(), c.count) << c.text;
        }
    TQColorPosList r(kGreen, kWhite);
    r.LoadFromText("2000,1,2000,2");
    EXPECT_EQ(r.GetColor(1), 2); // same place: the colour is replaced
}

TEST(ColorRamp, StopEditing) {
    TQColorPosList ramp(kGreen, kWhite);
    ramp.AddStop(kRed, 1.5); // clamps onto the end
    EXPECT_EQ(ramp.GetCount(), 2);
    EXPECT_EQ(ramp.GetColor(1), kRed);
    EXPECT_FALSE(ramp.DeleteStop(0));
    EXPECT_FALSE(ramp.DeleteStop(1));
    EXPECT_EQ(ramp.GetCount(), 2);
    ramp.AddStop(1, 0.3);
    ramp.AddStop(2, 0.6);
    EXPECT_FALSE(ramp.SetPosition(1, 0.3));
    // Stops are not sorted again, so 8000 stays at index 1 before 6000.
    EXPECT_TRUE(ramp.SetPosition(1, 0.8)); // passes stop 2 but keeps its place
    EXPECT_EQ(ramp.Positions, (std::vector<int32_t>{0, 8000, 6000, 10000}));
    EXPECT_TRUE(ramp.SetPosition(1, 2.0));
    EXPECT_EQ(ramp.Positions[1], 10000);
    EXPECT_FALSE(ramp.SetPosition(9, 0.1));
    // An index outside the list gives fixed defaults instead of failing.
    EXPECT_EQ(ramp.GetColor(-1), platform::clWindow);
    EXPECT_EQ(ramp.GetPosition(-1), 0.0);
    EXPECT_FALSE(ramp.SetColor(2, 2));
    EXPECT_TRUE(ramp.SetColor(2, 2 | 0x7F000000));
    EXPECT_FALSE(ramp.SetColor(2, 2)); // against the stored colour's low 24 bits
    EXPECT_TRUE(ramp.SetColor(2, 3));
    EXPECT_TRUE(ramp.DeleteStop(2));
    ramp.ClearInnerStops();
    EXPECT_EQ(ramp.GetCount(), 2);
    const TRect r = MakeRect(10, 5, 110, 25);
    ramp.AddStop(1, 0.25);
    // 10 + 0.25 * 100 = 35. The span below runs from there to the end stop at the right edge, 110.
    EXPECT_EQ(ramp.StopToX(r, 1), 35);
    const TRect span = ramp.GetSpanRect(r, 1, 2);
    EXPECT_EQ(span, MakeRect(35, 5, 110, 25));
}

} // namespace
