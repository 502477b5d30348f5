// The grid and scale-bar elements: what they draw and record, by projection
// and by pass.
#include <gtest/gtest.h>

#include "display/layers/B8RenderElementCoordGrid.h"
#include "display/render/QRenderRecorder.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"

using platform::TBitmap32;

namespace {

struct View {
    TBitmap32 bmp{1000, 800};
    TQMOPaintStruc ps;
    TPoint buffer[16];
    View() {
        bmp.Clear(0xFFFFFFFF);
        InitMapObjectPaintStruct(ps, &bmp.Canvas(), {0, 0, 1000, 800}, {15790000, 54000000, 18290000, 52000000},
                                 1000.0 / 2500000.0, false, &bmp);
        ps.ViewProjection = 2;
        ps.CoordSystem = GetProjectionRecord(0);
        ps.PointBuffer = buffer;
        ps.PointBufferCapacity = 16;
    }
};

TEST(CoordGridElement, ClassAndKind) {
    TB8RenderElementCoordGrid grid(nullptr, -1, "Coordinate Grid");
    TB8RenderElementMapScale scale(nullptr, -1, "Map Scale");
    EXPECT_EQ(grid.GetElementKind(), 11);
    EXPECT_EQ(scale.GetElementKind(), 12);
    EXPECT_EQ(TB8RenderElementCoordGrid::StaticClass().GetClassCode(), 21254);
    EXPECT_EQ(TB8RenderElementMapScale::StaticClass().GetClassCode(), 21255);
    EXPECT_EQ(TB8RenderElementCoordGrid::StaticClass().GetClassCaption(), "Coordinate Grid Layer");
    EXPECT_EQ(TB8RenderElementMapScale::StaticClass().GetClassCaption(), "Map Scale Layer");
    EXPECT_TRUE(grid.Prepare());
    EXPECT_TRUE(scale.Prepare());
}

TEST(CoordGridElement, RecordsLinesAndLabelsInAFullPass) {
    View v;
    TB8RenderElementCoordGrid grid(nullptr, -1, "Coordinate Grid");
    EXPECT_TRUE(grid.RenderWith(v.ps, true));
    EXPECT_GT(grid.GetPrimitiveCount(), 25);
    EXPECT_EQ(grid.GetRecorder().GetCount(), grid.GetPrimitiveCount());
    // A click on a vertical line finds the element's record.
    EXPECT_GE(grid.GetRecorder().HitTest({4, 400}, true, nullptr), 0);
}

TEST(CoordGridElement, QuickPassDrawsButReportsFalse) {
    View v;
    TB8RenderElementCoordGrid grid(nullptr, -1, "Coordinate Grid");
    TB8RenderElementMapScale scale(nullptr, -1, "Map Scale");
    EXPECT_FALSE(grid.RenderWith(v.ps, false));
    EXPECT_NE(v.bmp.Pixel(4, 400), 0xFFFFFFFFu);
    EXPECT_TRUE(scale.RenderWith(v.ps, false));
    EXPECT_EQ(scale.GetRecorder().GetCount(), 0);
    EXPECT_TRUE(scale.RenderWith(v.ps, true));
    EXPECT_EQ(scale.GetRecorder().GetCount(), 1);
}

TEST(CoordGridElement, NothingInWebMercator) {
    View v;
    v.ps.ViewProjection = 5;
    TB8RenderElementCoordGrid grid(nullptr, -1, "Coordinate Grid");
    EXPECT_FALSE(grid.RenderWith(v.ps, true));
    EXPECT_EQ(v.bmp.Pixel(4, 400), 0xFFFFFFFFu);
}

TEST(CoordGridElement, GraticuleReportsFalseThoughDrawn) {
    View v;
    v.ps.CoordSystem = GetProjectionRecord(2);
    TB8RenderElementCoordGrid grid(nullptr, -1, "Coordinate Grid");
    EXPECT_FALSE(grid.RenderWith(v.ps, true));
    int touched = 0;
    for (int y = 0; y < 800; y += 4)
        for (int x = 0; x < 1000; ++x) touched += v.bmp.Pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(touched, 100);
}

} // namespace
