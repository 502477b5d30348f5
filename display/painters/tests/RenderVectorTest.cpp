// The vector renderer: the base's defaults and singleton, and the concrete
// renderer's walks (clipping corners, thinning, the small-object rule,
// packing modes) on small blocks drawn into bitmaps.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "display/painters/QControlerRenderVector.h"
#include "foundation/base/QSError.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXWriter.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

using namespace platform;
using testsupport::MOBlockBuilder;

namespace {

constexpr TColor32 kBg = 0xFF000000u;

class VectorRenderer : public TQControlerRenderVector {
public:
    VectorRenderer() = default;
};

// A W x H view of the world rectangle (y up) at `scale` pixels per unit.
struct VectorView {
    TBitmap32 bmp;
    TQMOPaintStruc ps;
    std::vector<TPoint> buffer = std::vector<TPoint>(32767);
    VectorView(int w, int h, TRect world, double scale) : bmp(w, h) {
        bmp.Clear(kBg);
        InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, w, h}, world, scale, false, &bmp);
        ps.PointBuffer = buffer.data();
        ps.PointBufferCapacity = 32767;
    }
    int Count(TColor32 c) const {
        int n = 0;
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x) n += bmp.Pixel(x, y) == c;
        return n;
    }
};

struct Recorded {
    uint8_t kind;
    int32_t tag;
    std::vector<TPoint> points;
};

// A renderer with white solid fills and lines and a recording hook.
struct Fixture {
    VectorRenderer r;
    std::vector<Recorded> records;
    bool Answer = true; // what the hook answers for each primitive
    Fixture() {
        r.FillColor = clWhite;
        r.FillStyle = 0;
        r.LineColor = clWhite;
        r.LineStyle = 0;
        r.LineWidth = 1;
        r.RecordPointsHook = [this](TQControlerRenderVectorBase&, void*, int32_t, int32_t n, const TPoint* p,
                                    uint8_t kind, int32_t tag) {
            records.push_back({kind, tag, std::vector<TPoint>(p, p + n)});
            return Answer;
        };
    }
    bool Draw(VectorView& v, const TQMOBlock& block, uint8_t packing = 0) {
        r.BeginPaint(v.ps);
        r.PackingMode = packing;
        return r.DrawBlock(block.data(), block.size());
    }
};

} // namespace

TEST(RenderVectorBase, FreshStateAndSingleton) {
    TQControlerRenderVectorBase::ReleaseInstance();
    TQControlerRenderVectorBase* base = TQControlerRenderVectorBase::Instance();
    EXPECT_FALSE(base->RecordPointsHook);
    EXPECT_FALSE(base->RecordTextHook);
    EXPECT_EQ(base->LineColor, 0);
    EXPECT_EQ(base->LineWidth, 1);
    EXPECT_EQ(base->LineStyle, 0);
    EXPECT_EQ(base->PointSize, 10);
    EXPECT_EQ(base->FillColor, 0xFFFFFF);
    EXPECT_EQ(base->FillStyle, 1);
    EXPECT_EQ(base->FontName, "MS Serif");
    EXPECT_EQ(base->FontSize, 12);
    EXPECT_EQ(base->TextColor, 0);
    EXPECT_EQ(base->Opacity, 255);
    EXPECT_FALSE(base->AntiAlias);
    EXPECT_EQ(base->Resolution, 72);
    base->SetTextColor(0x123456);
    base->SetFontName("Arial");
    base->SetFontSize(9);
    EXPECT_EQ(base->TextColor, 0x123456);
    EXPECT_EQ(base->FontName, "Arial");
    EXPECT_EQ(base->FontSize, 9);
    TQMOPaintStruc ps;
    EXPECT_FALSE(base->DrawCollections(ps, nullptr, 0));
    EXPECT_FALSE(base->DrawPolyline(nullptr, 0));
    TQControlerRenderVectorBase::ReleaseInstance();
    EXPECT_EQ(TQControlerRenderVectorBase::AccessInstance(0), nullptr);
    // The first creator decides the class; later callers get it.
    TQControlerRenderVectorBase* concrete = TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    EXPECT_NE(dynamic_cast<TQControlerRenderVector*>(concrete), nullptr);
    EXPECT_EQ(TQControlerRenderVectorBase::Instance(), concrete);
    EXPECT_THROW(TQControlerRenderVectorBase::AccessInstance(7), EQSError);
    TQControlerRenderVectorBase::ReleaseInstance();
}

TEST(RenderVector, PolygonAroundTheViewFillsIt) {
    // Corners in every region combination around a 100 x 80 view.
    const std::vector<std::vector<TPoint>> rings = {
        {{-50, -50}, {150, -50}, {150, 130}, {-50, 130}},       // box, corners only
        {{-50, -50}, {-50, 130}, {150, 130}, {150, -50}},       // the other way round
        {{50, -100}, {200, 40}, {50, 200}, {-100, 40}},         // diamond through the edge regions
        {{-10, -10}, {500, -10}, {-10, 500}},                   // triangle, one corner far outside
    };
    for (size_t i = 0; i < rings.size(); ++i) {
        VectorView v(100, 80, TRect{0, 80, 100, 0}, 1.0);
        Fixture f;
        f.r.LineStyle = 5;
        EXPECT_TRUE(f.Draw(v, MOBlockBuilder().Points(mokPolygon, rings[i]).Build())) << i;
        EXPECT_EQ(v.Count(0xFFFFFFFFu), 100 * 80) << "ring " << i;
    }
}

TEST(RenderVector, ClippedPolygonsFillAsUnclipped) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(-600, 1600);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<TPoint> ring;
        // A star around a random centre: simple, often reaching out of the view.
        const int cx = coord(rng), cy = coord(rng) / 2, n = 4 + trial % 20;
        std::vector<double> angles;
        for (int k = 0; k < n; ++k) angles.push_back(std::uniform_real_distribution<double>(0, 6.283)(rng));
        std::sort(angles.begin(), angles.end());
        for (double a : angles) {
            const double r = std::uniform_real_distribution<double>(100, 1500)(rng);
            ring.push_back({cx + int(r * std::cos(a)), cy + int(r * std::sin(a))});
        }
        // The view: world 0..1000 x 0..500 at 0.1 pixel per unit.
        VectorView v(100, 50, TRect{0, 500, 1000, 0}, 0.1);
        Fixture f;
        f.r.LineStyle = 5;
        f.Draw(v, MOBlockBuilder().Points(mokPolygon, ring).Build());
        // The same ring, unclipped, straight onto the canvas.
        TBitmap32 ref(100, 50);
        ref.Clear(kBg);
        std::vector<TPoint> px;
        for (TPoint p : ring) px.push_back({int(std::lround(0.1 * p.X)), int(std::lround(50 - 0.1 * p.Y))});
        TCanvas& c = ref.Canvas();
        c.Pen.Style = psClear;
        c.Brush.Color = clWhite;
        c.Brush.Style = bsSolid;
        c.Polygon(px);
        // Pixels may differ only where their centre lies within a pixel of
        // an edge: the border points are rounded, the rest is the same fill.
        auto nearEdge = [&](double cx, double cy) {
            for (size_t k = 0; k < ring.size(); ++k) {
                const TPoint a = ring[k], b = ring[(k + 1) % ring.size()];
                const double ax = 0.1 * a.X, ay = 50 - 0.1 * a.Y, bx = 0.1 * b.X, by = 50 - 0.1 * b.Y;
                const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
                double t = l2 > 0 ? ((cx - ax) * dx + (cy - ay) * dy) / l2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                if (std::hypot(ax + t * dx - cx, ay + t * dy - cy) <= 1.0) return true;
            }
            return false;
        };
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (ref.Pixel(x, y) != v.bmp.Pixel(x, y)) {
                    EXPECT_TRUE(nearEdge(x + 0.5, y + 0.5)) << "trial " << trial << " pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(RenderVector, SmallObjectRule) {
    // Scale 0.6: bounds 2 x 1.666 -> 1.2 x 1.0 pixels: the box.
    {
        VectorView v(40, 40, TRect{0, 60, 60, 0}, 0.6);
        Fixture f;
        EXPECT_TRUE(f.Draw(v, MOBlockBuilder().Points(mokPolygon, {{10, 10}, {12, 10}, {11, 12}}).Build()));
        ASSERT_EQ(f.records.size(), 1u);
        EXPECT_EQ(f.records[0].points.size(), 5u); // four corners, closed
    }
    // 1.2 x 0.4 pixels: nothing.
    {
        VectorView v(40, 40, TRect{0, 60, 60, 0}, 0.2);
        Fixture f;
        EXPECT_FALSE(f.Draw(v, MOBlockBuilder().Points(mokPolygon, {{10, 10}, {16, 10}, {13, 12}}).Build()));
        EXPECT_TRUE(f.records.empty());
    }
    // A horizontal line 1 pixel wide and 0 high: nothing.
    {
        VectorView v(40, 40, TRect{0, 40, 40, 0}, 1.0);
        Fixture f;
        EXPECT_FALSE(f.Draw(v, MOBlockBuilder().Points(mokPolyline, {{10, 10}, {11, 10}}).Build()));
    }
    // A one-point Points or Polypoint object, or points in one spot, has
    // no extent: nothing. A cluster within 1 x 1 pixel: two symbols.
    {
        VectorView v(40, 40, TRect{0, 40, 40, 0}, 1.0);
        Fixture f;
        f.r.PointSize = 4;
        f.r.LineWidth = 2;
        for (uint8_t kind : {mokPoints, mokPolypoint}) {
            EXPECT_FALSE(f.Draw(v, MOBlockBuilder().Points(kind, {{10, 10}}).Build())) << int(kind);
            EXPECT_FALSE(f.Draw(v, MOBlockBuilder().Points(kind, {{20, 20}, {20, 20}}).Build())) << int(kind);
        }
        EXPECT_TRUE(f.records.empty());
        EXPECT_EQ(v.Count(kBg), 40 * 40);
        f.records.clear();
        VectorView w(40, 40, TRect{0, 400, 400, 0}, 0.1);
        EXPECT_TRUE(f.Draw(w, MOBlockBuilder().Points(mokPoints, {{100, 100}, {108, 109}, {104, 103}}).Build()));
        ASSERT_EQ(f.records.size(), 1u);
        EXPECT_EQ(f.records[0].kind, 3);
        EXPECT_EQ(f.records[0].points, (std::vector<TPoint>{{10, 29}, {11, 30}}));
    }
}

TEST(RenderVector, ThinningKeepsPointsOnTheBoundsBorder) {
    VectorView v(100, 100, TRect{0, 1000, 1000, 0}, 0.1); // one pixel is 10 units
    Fixture f;
    // Steps of 3 units: dropped, except the last (on the bounds' right edge).
    std::vector<TPoint> line{{100, 500}, {103, 502}, {106, 504}, {109, 506}, {300, 520}, {303, 521}, {306, 700}};
    EXPECT_TRUE(f.Draw(v, MOBlockBuilder().Points(mokPolyline, line).Build()));
    ASSERT_EQ(f.records.size(), 1u);
    // (100,500) kept (first, on the left edge), 103/106/109 dropped, (300,520)
    // kept, (303,521) dropped, (306,700) kept (top-right corner of the bounds).
    EXPECT_EQ(f.records[0].points.size(), 3u);
    EXPECT_EQ(f.records[0].kind, 4);
}

TEST(RenderVector, PackingModesDrawTheSameLines) {
    const std::vector<std::vector<TPoint>> lines = {{{100, 100}, {1370, 110}, {1370, 1380}, {100, 1370}},
                                                    {{500, 500}, {600, 700}, {620, 710}}};
    std::vector<std::vector<Recorded>> got;
    for (uint8_t mode : {0, 1, 2}) {
        const TQMOBlock block = BuildPackedPointBlock(mokPolyline, lines, mode);
        VectorView v(150, 150, TRect{0, 1500, 1500, 0}, 0.1);
        Fixture f;
        EXPECT_TRUE(f.Draw(v, block, mode)) << int(mode);
        got.push_back(f.records);
    }
    ASSERT_EQ(got[0].size(), 2u);
    for (size_t m = 1; m < got.size(); ++m) {
        ASSERT_EQ(got[m].size(), got[0].size());
        for (size_t i = 0; i < got[0].size(); ++i) EXPECT_EQ(got[m][i].points, got[0][i].points) << m;
    }
    // Points objects are always plain.
    VectorView v(150, 150, TRect{0, 1500, 1500, 0}, 0.1);
    Fixture f;
    f.r.PointSize = 3;
    EXPECT_TRUE(f.Draw(v, MOBlockBuilder().Points(mokPoints, {{100, 100}, {900, 900}}).Build(), 2));
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].points, (std::vector<TPoint>{{10, 140}, {90, 60}}));
}

TEST(RenderVector, FirstObjectPicksTheBlockStyle) {
    VectorView v(50, 50, TRect{0, 50, 50, 0}, 1.0);
    Fixture f;
    const TQMOBlock ellipseFirst =
        MOBlockBuilder().Ellipse({5, 40, 40, 5}).Points(mokPolygon, {{5, 5}, {40, 5}, {40, 40}}).Build();
    EXPECT_FALSE(f.Draw(v, ellipseFirst));
    EXPECT_EQ(v.Count(kBg), 50 * 50);
    // Points with no point size draw nothing.
    f.r.PointSize = 0;
    EXPECT_FALSE(f.Draw(v, MOBlockBuilder().Points(mokPoints, {{5, 5}, {40, 40}}).Build()));
}

TEST(RenderVector, PolygonRecordKinds) {
    struct Row {
        uint8_t fillStyle, lineStyle, kind;
    };
    for (const Row& row : {Row{0, 0, 7}, Row{0, 5, 6}, Row{1, 0, 5}, Row{1, 5, 0}, Row{4, 5, 6}}) {
        VectorView v(50, 50, TRect{0, 50, 50, 0}, 1.0);
        Fixture f;
        f.r.FillStyle = row.fillStyle;
        f.r.LineStyle = row.lineStyle;
        f.Draw(v, MOBlockBuilder().Points(mokPolygon, {{5, 5}, {40, 5}, {40, 40}}).Build());
        ASSERT_EQ(f.records.size(), 1u);
        EXPECT_EQ(f.records[0].kind, row.kind) << int(row.fillStyle) << " " << int(row.lineStyle);
    }
}

TEST(RenderVector, DrawMapObjectsIndexAndKinds) {
    const TQMOBlock block = MOBlockBuilder()
                                .Points(mokPolyline, {{5, 5}, {40, 5}})
                                .Points(mokPolygon, {{5, 10}, {40, 10}, {40, 40}})
                                .Points(mokPolyline, {{5, 45}, {40, 45}})
                                .Build();
    VectorView v(50, 50, TRect{0, 50, 50, 0}, 1.0);
    Fixture f;
    f.r.BeginPaint(v.ps);
    EXPECT_TRUE(f.r.DrawMapObjects(block.data(), block.size(), 0, 5)); // out of range: all three
    ASSERT_EQ(f.records.size(), 3u);
    EXPECT_EQ(f.records[2].tag, 3);
    f.records.clear();
    EXPECT_TRUE(f.r.DrawMapObjects(block.data(), block.size(), 0, 2));
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].tag, 2);
    f.records.clear();
    EXPECT_TRUE(f.r.DrawMapObjects(block.data(), block.size(), MOKindBit(mokPolyline), 0));
    ASSERT_EQ(f.records.size(), 1u);
    f.records.clear();
    EXPECT_TRUE(f.r.DrawMapObjectsOfKinds(block.data(), block.size(), MOKindBit(mokPolyline)));
    EXPECT_EQ(f.records.size(), 2u);
}

// Objects whose bounds only touch the view (borders belong to it) are drawn
// and keep their own index as their tag; those one unit beside it are not.
TEST(RenderVector, ObjectsTouchingTheViewEdgeAreDrawnThoseBesideItNot) {
    const TQMOBlock block = MOBlockBuilder()
                                .Points(mokPolyline, {{-20, 10}, {0, 10}})   // 1: left edge
                                .Points(mokPolyline, {{-20, 10}, {-1, 10}})  // 2: beside it
                                .Points(mokPolyline, {{50, 20}, {70, 20}})   // 3: right edge
                                .Points(mokPolyline, {{51, 20}, {70, 20}})   // 4
                                .Points(mokPolyline, {{10, 50}, {10, 70}})   // 5: top edge (y up)
                                .Points(mokPolyline, {{10, 51}, {10, 70}})   // 6
                                .Points(mokPolyline, {{20, -20}, {20, 0}})   // 7: bottom edge
                                .Points(mokPolyline, {{20, -20}, {20, -1}})  // 8
                                .Build();
    VectorView v(50, 50, TRect{0, 50, 50, 0}, 1.0);
    Fixture f;
    EXPECT_TRUE(f.Draw(v, block));
    std::vector<int32_t> tags;
    for (const Recorded& r : f.records) tags.push_back(r.tag);
    EXPECT_EQ(tags, (std::vector<int32_t>{1, 3, 5, 7}));
}

TEST(RenderVector, TextsBlankAndTooSmall) {
    VectorView v(80, 40, TRect{0, 400, 800, 0}, 0.1);
    Fixture f;
    int texts = 0;
    f.r.RecordTextHook = [&](TQControlerRenderVectorBase&, void*, const std::string&, const std::string&, uint8_t,
                             double, int32_t, const TRect&, uint8_t, int32_t) { ++texts; };
    f.r.FontName = "Arial";
    f.r.FontSize = 10;
    f.r.SetTextColor(clWhite);
    auto textPoint = [](const std::string& text) {
        std::vector<uint8_t> d = testsupport::PointBytes({{400, 200}});
        d.insert(d.end(), {4, 0, 0, 0});
        d.insert(d.end(), text.begin(), text.end());
        return MOBlockBuilder().Raw(mokTextPoint, d, 0, TRect{400, 200, 400, 200}).Build();
    };
    EXPECT_FALSE(f.Draw(v, textPoint("   ")));
    EXPECT_EQ(texts, 0);
    EXPECT_TRUE(f.Draw(v, textPoint("Kaikoura")));
    EXPECT_EQ(texts, 1);
    // A stretched text 10 units high at scale 0.05: size 0.5 -> 1, below the smallest size 3.
    VectorView w(80, 40, TRect{0, 800, 1600, 0}, 0.05);
    // (A block of stretched texts draws only through DrawMapObjects: its kind picks no block style.)
    const TQMOBlock tiny = MOBlockBuilder().StretchedText({800, 400}, "Tiny", 10).Build();
    const TQMOBlock big = MOBlockBuilder().StretchedText({800, 400}, "Big", 400).Build();
    f.r.BeginPaint(w.ps);
    EXPECT_FALSE(f.r.DrawBlock(big.data(), big.size()));
    EXPECT_FALSE(f.r.DrawMapObjects(tiny.data(), tiny.size(), 0, 0));
    EXPECT_EQ(texts, 1);
    EXPECT_TRUE(f.r.DrawMapObjects(big.data(), big.size(), 0, 0));
    EXPECT_EQ(texts, 2);
}

TEST(RenderVector, BadObjectsDrawNothing) {
    VectorView v(50, 50, TRect{0, 50, 50, 0}, 1.0);
    Fixture f;
    f.r.FontName = "Arial";
    // Text points whose text length is -8 (a record size of 0) or beyond the data.
    for (int32_t len : {-8, -1, 1000}) {
        std::vector<uint8_t> d;
        for (int i = 0; i < 4; ++i) d.push_back(uint8_t(uint32_t(len) >> (8 * i)));
        d.insert(d.end(), {1, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 'a', 'b'});
        const TQMOBlock b = MOBlockBuilder().Raw(mokTextPoints, d, 0, TRect{10, 10, 10, 10}).Build();
        EXPECT_FALSE(f.Draw(v, b)) << len;
    }
    // A named line whose name runs past its data.
    {
        std::vector<uint8_t> d{7, 0, 0, 0, 0xFF, 0xFF, 0, 0, 'x'};
        const TQMOBlock b = MOBlockBuilder().Raw(mokNamedThickLine, d, 0, TRect{0, 40, 40, 0}).Build();
        EXPECT_FALSE(f.Draw(v, b));
    }
    // An object whose data run past the block: its length says more than there is.
    {
        TQMOBlock b = MOBlockBuilder().Points(mokPolyline, {{5, 5}, {40, 40}}).Build();
        WriteBlockInt32(b.data() + 32 + 20, 1 << 20);
        EXPECT_FALSE(f.Draw(v, b));
        EXPECT_FALSE(f.r.DrawBlock(b.data(), 40)); // a block cut short
    }
}

// With the points hook set, its answer is the primitive's result, whatever
// the painter drew; without it, the painter's result.
TEST(RenderVector, TheHooksAnswerReplacesThePaintersResult) {
    const TQMOBlock line = MOBlockBuilder().Points(mokPolyline, {{5, 5}, {40, 5}}).Build();
    const TQMOBlock shape = MOBlockBuilder().Points(mokPolygon, {{5, 5}, {40, 5}, {40, 40}}).Build();
    const TQMOBlock points = MOBlockBuilder().Points(mokPoints, {{10, 10}, {30, 30}}).Build();
    const TQMOBlock markers = MOBlockBuilder().Points(mokPolypoint, {{10, 10}, {30, 30}}).Build();
    enum Hook { None, AnswersFalse, AnswersTrue };
    struct Row {
        const char* name;
        const TQMOBlock* block;
        uint8_t fillStyle, lineStyle;
        Hook hook;
        bool result, painted;
    };
    const Row rows[] = {
        {"line", &line, 1, 0, None, true, true},
        {"line, hook false", &line, 1, 0, AnswersFalse, false, true},
        {"unseen shape", &shape, 1, 5, None, false, false},
        {"unseen shape, hook true", &shape, 1, 5, AnswersTrue, true, false},
        {"filled shape, hook false", &shape, 0, 0, AnswersFalse, false, true},
        {"symbols, hook false", &points, 0, 0, AnswersFalse, false, true},
        {"markers, hook false", &markers, 0, 0, AnswersFalse, false, true},
        {"markers, hook true", &markers, 0, 0, AnswersTrue, true, true},
    };
    for (const Row& r : rows) {
        VectorView v(50, 50, TRect{0, 50, 50, 0}, 1.0);
        Fixture f;
        f.r.FillStyle = r.fillStyle;
        f.r.LineStyle = r.lineStyle;
        f.r.LineWidth = 2;
        f.r.PointSize = 6;
        f.Answer = r.hook == AnswersTrue;
        if (r.hook == None) f.r.RecordPointsHook = nullptr;
        EXPECT_EQ(f.Draw(v, *r.block), r.result) << r.name;
        EXPECT_EQ(v.Count(kBg) < 50 * 50, r.painted) << r.name;
        EXPECT_EQ(f.records.empty(), r.hook == None) << r.name;
    }
}

// Every collection's points are decoded by its own packing, whatever its
// class: a plain collection and a data set with packed points draw the same
// lines as the plain points.
TEST(RenderVector, CollectionsDrawByTheirOwnPacking) {
    const std::vector<std::vector<TPoint>> lines = {{{100, 100}, {1370, 110}, {1370, 1380}, {100, 1370}},
                                                    {{500, 500}, {600, 700}, {620, 710}}};
    auto drawn = [&](TQCBaseMO& c, uint8_t mode, bool labelled) {
        const TQMOBlock block = BuildPackedPointBlock(mokPolyline, lines, mode);
        c.SetMapData(static_cast<int32_t>(block.size()), block.data());
        c.SetPointPacking(mode);
        VectorView v(150, 150, TRect{0, 1500, 1500, 0}, 0.1);
        v.ps.PointEncoding = 0;
        Fixture f;
        TQCBaseMO* list[] = {&c};
        if (labelled) f.r.DrawCollectionsLabelled("", v.ps, list, 1);
        else f.r.DrawCollections(v.ps, list, 1);
        std::vector<TColor32> pixels;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 150; ++x) pixels.push_back(v.bmp.Pixel(x, y));
        return pixels;
    };
    auto plain = NewItem<TQCBaseMO>(nullptr, -1, "plain");
    const std::vector<TColor32> expected = drawn(*plain, 0, false);
    ASSERT_NE(std::count(expected.begin(), expected.end(), kBg), 150 * 150);
    for (uint8_t mode : {1, 2})
        for (bool labelled : {false, true}) {
            auto collection = NewItem<TQCBaseMO>(nullptr, -1, "collection");
            auto set = NewItem<TDMOProxy>(nullptr, -1, "set");
            EXPECT_TRUE(drawn(*collection, mode, labelled) == expected) << int(mode) << " " << labelled;
            EXPECT_TRUE(drawn(*set, mode, labelled) == expected) << int(mode) << " " << labelled;
            EXPECT_EQ(set->GetRelativeMOData(), mode);
        }
}

// A print renders at its own resolution (the canvas's pixels per inch, the
// renderer's Resolution, the scale grown alike): labels must come out in
// proportion, render dpi / 96 times their screen height, whatever kind.
TEST(RenderVector, LabelsGrowWithThePrintResolution) {
    auto textPoint = [] {
        std::vector<uint8_t> d = testsupport::PointBytes({{100, 50}});
        d.insert(d.end(), {4, 0, 0, 0});
        const std::string text = "Kaikoura";
        d.insert(d.end(), text.begin(), text.end());
        return MOBlockBuilder().Raw(mokTextPoint, d, 0, TRect{100, 50, 100, 50}).Build();
    };
    auto textPoints = [] {
        std::vector<uint8_t> d{8, 0, 0, 0, 1, 0, 0, 0};
        const std::vector<uint8_t> p = testsupport::PointBytes({{100, 50}});
        d.insert(d.end(), p.begin(), p.end());
        const std::string text = "Kaikoura";
        d.insert(d.end(), text.begin(), text.end());
        return MOBlockBuilder().Raw(mokTextPoints, d, 0, TRect{100, 50, 100, 50}).Build();
    };
    struct Row {
        const char* kind;
        TQMOBlock block;
        bool viaMapObjects;
    } rows[] = {
        {"text point", textPoint(), false},
        {"text points", textPoints(), false},
        {"stretched text", MOBlockBuilder().StretchedText({100, 50}, "Kaikoura", 12).Build(), true},
    };
    // The rows of the bitmap with ink in them.
    auto inkHeight = [](const TBitmap32& b) {
        int top = -1, bottom = -1;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (b.Pixel(x, y) != kBg) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    for (const Row& row : rows) {
        int heights[2] = {};
        for (int i = 0; i < 2; ++i) {
            const int dpi = i == 0 ? 96 : 300;
            const double grow = dpi / 96.0;
            VectorView v(static_cast<int>(200 * grow), static_cast<int>(100 * grow), TRect{0, 100, 200, 0}, grow);
            v.bmp.Canvas().PixelsPerInch = dpi;
            Fixture f;
            f.r.Resolution = i == 0 ? 72 : dpi;
            f.r.FontName = "Arial";
            f.r.FontSize = 8;
            f.r.SetTextColor(clWhite);
            f.r.BeginPaint(v.ps);
            const bool drawn = row.viaMapObjects ? f.r.DrawMapObjects(row.block.data(), row.block.size(), 0, 0)
                                                 : f.r.DrawBlock(row.block.data(), row.block.size());
            ASSERT_TRUE(drawn) << row.kind << " at " << dpi;
            heights[i] = inkHeight(v.bmp);
        }
        ASSERT_GT(heights[0], 4) << row.kind;
        const double ratio = double(heights[1]) / heights[0];
        EXPECT_NEAR(ratio, 300.0 / 96.0, 0.35) << row.kind << ": " << heights[0] << " -> " << heights[1];
    }
}

// Named lines are labelled along the line in their layer's font; layers in
// different fonts drawn one after the other (as in every pass of a map) each
// keep theirs, and a font drawn again writes what it wrote the first time.
TEST(RenderVector, NamedLinesKeepTheirLayersFontsAcrossLayers) {
    std::vector<uint8_t> d{0, 0, 0, 0};
    const std::string name = "Lambton Quay";
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(name.size() >> (8 * i)));
    d.insert(d.end(), name.begin(), name.end());
    const std::vector<uint8_t> p = testsupport::PointBytes({{10, 50}, {200, 60}, {390, 50}});
    d.insert(d.end(), p.begin(), p.end());
    const TQMOBlock line = MOBlockBuilder().Raw(mokNamedThickLine, d, 0, TRect{10, 60, 390, 50}).Build();
    struct Ink {
        int Pixels = 0, Rows = 0;
        std::vector<TColor32> Image;
    };
    auto draw = [&](Fixture& f, int32_t size) {
        VectorView v(400, 100, TRect{0, 100, 400, 0}, 1.0);
        f.r.FontName = "Arial";
        f.r.FontSize = size;
        f.r.TextColor = 0x0000FF; // red
        EXPECT_TRUE(f.Draw(v, line)) << size;
        Ink ink;
        for (int y = 0; y < 100; ++y) {
            bool row = false;
            for (int x = 0; x < 400; ++x) {
                const TColor32 c = v.bmp.Pixel(x, y);
                ink.Image.push_back(c);
                // Redder than grey: the label, not the white line or its edges.
                if (int((c >> 16) & 0xFF) > int((c >> 8) & 0xFF) + 40) {
                    ++ink.Pixels;
                    row = true;
                }
            }
            ink.Rows += row;
        }
        return ink;
    };
    Fixture f;
    const Ink small = draw(f, 8), large = draw(f, 16), smallAgain = draw(f, 8), largeAgain = draw(f, 16);
    EXPECT_GT(small.Pixels, 20) << "the name is written along the line";
    EXPECT_GT(large.Rows, small.Rows + 3) << "in the larger font when the layer asks for it";
    EXPECT_TRUE(smallAgain.Image == small.Image);
    EXPECT_TRUE(largeAgain.Image == large.Image);
}
