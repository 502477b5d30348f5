// The grid and scale-bar elements: what they draw and record, by projection
// and by pass.
#include <gtest/gtest.h>

#include "display/layers/B8RenderElementCoordGrid.h"
#include "display/layers/tests/support/SavePicture.h"
#include "display/render/QRenderRecorder.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/CMapTypes.h"

#include <cmath>
#include <string>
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

// With latitude and longitude shown the Web map draws its graticule, across
// 180 degrees at the Chathams too (the map's numbers run on east past it).
TEST(CoordGridElement, GraticuleInWebMercatorAcross180) {
    View v;
    v.ps.ViewProjection = mpEPSG3857;
    v.ps.CoordSystem = GetProjectionRecord(2);
    const double x = (360 - 176.5) / 180 * MercatorHalfWidth * 10, y = LatitudeToMercatorY(-44.0) * 10;
    v.ps.WorldRect = {int32_t(x - 5000000), int32_t(y + 2000000), int32_t(x + 5000000), int32_t(y - 2000000)};
    v.ps.Scale = 1000.0 / 10000000;
    TB8RenderElementCoordGrid grid(nullptr, -1, "Coordinate Grid");
    grid.RenderWith(v.ps, true);
    int touched = 0;
    for (int y = 0; y < 800; y += 4)
        for (int x = 0; x < 1000; ++x) touched += v.bmp.Pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(touched, 100);
}

// With NZTM or NZMG numbers chosen the Web map draws their grid too, its
// lines and labels recorded for hit-testing, across 180 degrees at the
// Chathams and at Wellington.
TEST(CoordGridElement, GridNumbersInWebMercator) {
    struct Row {
        const char* name;
        int system;
        double lon, lat;
    };
    for (const Row& row : {Row{"nztm_chathams", 0, 360 - 176.5, -44.0}, Row{"nztm_wellington", 0, 174.8, -41.3},
                           Row{"nzmg_wellington", 3, 174.8, -41.3}}) {
        SCOPED_TRACE(row.name);
        View v;
        v.ps.ViewProjection = mpEPSG3857;
        v.ps.CoordSystem = GetProjectionRecord(row.system);
        const double x = row.lon / 180 * MercatorHalfWidth * 10, y = LatitudeToMercatorY(row.lat) * 10;
        v.ps.WorldRect = {int32_t(x - 1000000), int32_t(y + 800000), int32_t(x + 1000000), int32_t(y - 800000)};
        v.ps.Scale = 1000.0 / 2000000;
        TB8RenderElementCoordGrid grid(nullptr, -1, "Coordinate Grid");
        EXPECT_TRUE(grid.RenderWith(v.ps, true));
        EXPECT_GT(grid.GetPrimitiveCount(), 25);
        EXPECT_EQ(grid.GetRecorder().GetCount(), grid.GetPrimitiveCount());
        SaveTestPicture(v.bmp, std::string("web_map_grid_") + row.name);
        int touched = 0;
        for (int y = 0; y < 800; y += 4)
            for (int x = 0; x < 1000; ++x) touched += v.bmp.Pixel(x, y) != 0xFFFFFFFFu;
        EXPECT_GT(touched, 1000);
    }
}

} // namespace

// The scale bar measures ground in Web Mercator too: at 44 degrees south a
// Web Mercator view draws the bar an NZTM view of 1 / cos(44 degrees) the
// pixels per decimetre draws, pixel for pixel (the 500 km the map shows at
// the Chatham Islands do not become 700 km when the projection is toggled).
TEST(CoordGridElement, ScaleBarMeasuresGroundInWebMercator) {
    const double pixelsPerDm = 1000.0 / 7000000.0;
    const double y = LatitudeToMercatorY(-44) * 10;
    View web, nztm;
    InitMapObjectPaintStruct(web.ps, &web.bmp.Canvas(), {0, 0, 1000, 800},
                             {200000000, int32_t(y + 2800000), 207000000, int32_t(y - 2800000)}, pixelsPerDm, false,
                             &web.bmp);
    web.ps.ViewProjection = mpEPSG3857;
    const double ground = pixelsPerDm / std::cos(44 * 3.14159265358979323846 / 180);
    InitMapObjectPaintStruct(nztm.ps, &nztm.bmp.Canvas(), {0, 0, 1000, 800},
                             {21000000, 54000000, int32_t(21000000 + 1000 / ground), int32_t(54000000 - 800 / ground)},
                             ground, false, &nztm.bmp);
    TB8RenderElementMapScale a(nullptr, -1, "Map Scale"), b(nullptr, -1, "Map Scale");
    ASSERT_TRUE(a.RenderWith(web.ps, true));
    ASSERT_TRUE(b.RenderWith(nztm.ps, true));
    int differ = 0, drawn = 0;
    for (int row = 700; row < 800; ++row)
        for (int x = 0; x < 1000; ++x) {
            differ += web.bmp.Pixel(x, row) != nztm.bmp.Pixel(x, row);
            drawn += web.bmp.Pixel(x, row) != 0xFFFFFFFFu;
        }
    EXPECT_GT(drawn, 500);
    EXPECT_EQ(differ, 0);
}
