/*
 * Checks that drawing one bitmap over another skips pixels of the key colour, blends the rest by
 * one overall alpha and returns how many it drew, within the bounds of both bitmaps.
 */
#include <gtest/gtest.h>

#include "platform/gfx/KeyedBlend32.h"
#include "platform/gfx/Pixels32.h"

namespace {

using platform::TBitmap32;
using platform::TColor32;

TEST(KeyedBlend32, SkipsTheKeyAndBlendsTheRest)
{
    const TColor32 key = 0xFF000102, ground = 0xFF204060;
    TBitmap32 buffer(4, 3), map(4, 3);
    buffer.Clear(key);
    map.Clear(ground);
    buffer.SetPixel(1, 1, 0xFFFF0000);
    buffer.SetPixel(2, 1, 0x00000102); // the key's colour with another alpha is still the key
    buffer.SetPixel(3, 2, 0xFF00FF00);

    struct Row {
        uint8_t alpha;
        TColor32 red, green;
        int64_t count;
    };
    const Row rows[] = {
        {255, 0xFFFF0000, 0xFF00FF00, 2},
        {128, platform::BlendPixel(0xFFFF0000, ground, 128), platform::BlendPixel(0xFF00FF00, ground, 128), 2},
        {0, ground, ground, 0},
    };
    for (const Row& r : rows) {
        // Drawing changes the map, so without this the 128 row would blend over what the 255 row
        // left.
        map.Clear(ground);
        EXPECT_EQ(platform::DrawKeyedBlend32(map, buffer, {0, 0, 4, 3}, key, r.alpha), r.count);
        EXPECT_EQ(map.Pixel(1, 1), r.red) << int(r.alpha);
        EXPECT_EQ(map.Pixel(3, 2), r.green) << int(r.alpha);
        EXPECT_EQ(map.Pixel(2, 1), ground);
        EXPECT_EQ(map.Pixel(0, 0), ground);
    }
    // Only the rectangle, clipped to both bitmaps.
    map.Clear(ground);
    // From column 2 on, (1, 1) lies outside and (2, 1) is the key, which leaves (3, 2).
    EXPECT_EQ(platform::DrawKeyedBlend32(map, buffer, {2, 0, 40, 40}, key, 255), 1);
    EXPECT_EQ(map.Pixel(1, 1), ground);
    EXPECT_EQ(map.Pixel(3, 2), 0xFF00FF00u);
    EXPECT_EQ(platform::DrawKeyedBlend32(map, buffer, {-5, -5, 0, 0}, key, 255), 0);
    TBitmap32 small(2, 2);
    small.Clear(0xFFFFFFFF);
    map.Clear(ground);
    // The rectangle spans 12 pixels, but the source has only 2 x 2, none of them the key.
    EXPECT_EQ(platform::DrawKeyedBlend32(map, small, {0, 0, 4, 3}, key, 255), 4);
}

} // namespace
