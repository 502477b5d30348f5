#include "foundation/base/QGeomCanvas.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Records the lines a helper draws.
struct RecordingCanvas {
    TPoint pos{};
    std::vector<TRect> lines;
    void MoveTo(int x, int y) { pos = TPoint{x, y}; }
    void LineTo(int x, int y) {
        lines.push_back(TRect{pos.X, pos.Y, x, y});
        pos = TPoint{x, y};
    }
};

} // namespace

TEST(QGeomCanvas, DrawClippedLineDrawsThePartInside) {
    const TRect r{0, 0, 10, 10};
    struct Case { TPoint p1, p2; bool drawn; TRect line; };
    for (const Case& c : {
             Case{{2, 2}, {8, 9}, true, {2, 2, 8, 9}},       // both inside
             Case{{5, 5}, {5, 20}, true, {5, 5, 5, 10}},     // leaves through the bottom
             Case{{-5, 5}, {5, 5}, true, {0, 5, 5, 5}},      // enters from the left
             Case{{15, 5}, {-5, 5}, true, {10, 5, 0, 5}},    // crosses, entry nearer P1 first
             Case{{-5, -5}, {-1, 20}, false, {}},
         }) {
        RecordingCanvas canvas;
        EXPECT_EQ(DrawClippedLine(canvas, c.p1, c.p2, r), c.drawn);
        if (c.drawn) {
            ASSERT_EQ(canvas.lines.size(), 1u);
            EXPECT_EQ(canvas.lines[0], c.line);
        } else {
            EXPECT_TRUE(canvas.lines.empty());
        }
    }
}

TEST(QGeomCanvas, ClippedRectOutlineOrderAndResult) {
    RecordingCanvas canvas;
    EXPECT_TRUE(DrawClippedRectOutline(canvas, {-5, 2, 5, 20}, {0, 0, 10, 10}));
    // Top, right; the bottom edge lies outside; the left edge lies outside.
    ASSERT_EQ(canvas.lines.size(), 2u);
    EXPECT_EQ(canvas.lines[0], (TRect{0, 2, 5, 2}));
    EXPECT_EQ(canvas.lines[1], (TRect{5, 2, 5, 10}));
    RecordingCanvas none;
    EXPECT_FALSE(DrawClippedRectOutline(none, {20, 20, 30, 30}, {0, 0, 10, 10}));
}
