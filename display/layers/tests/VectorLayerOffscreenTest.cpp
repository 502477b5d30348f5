// An installed fixture module drawn through a factory-built product queue
// that went through a saved map style (".rqs"): known shapes in their
// colours at the expected pixels, in NZTM and in Web Mercator across the
// wrap line with a split view, and the display lists' hits.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "display/layers/tests/support/VectorModuleFixture.h"
#include "display/render/B8RenderSurface.h"
#include "display/styles/B8ControlerScheme.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"

using namespace testsupport;

using testsupport::World;

namespace {

constexpr TColor kStyleBlue = RGBColor(0, 0, 255);
constexpr TColor kStyleRed = RGBColor(255, 0, 0);
constexpr TColor kStyleGreen = RGBColor(0, 160, 0);
constexpr TColor kSea = RGBColor(153, 179, 204);

// World rectangle from left, bottom, width, height (y up).
TColor At(const platform::TBitmap32& b, int x, int y) { return b.PixelColor(x, y); }

// The module's three layers over the area left/bottom (a 20000 x 10000 dm
// view at 0.01 pixel per decimetre shows it in 200 x 100 pixels):
//   501 a square polygon, pixels 20..80 x 20..80;
//   502 a line across at pixel row 10;
//   503 a named line "Haast Road" at pixel row 85, x 40 .. 195.
std::vector<FixtureLayer> Layers(int32_t L, int32_t B) {
    std::vector<FixtureLayer> layers(3);
    const TRect area = World(L, B, 20000, 10000);
    layers[0].Member = "TMNI_Area.dme";
    layers[0].UniqueID = 501;
    layers[0].Flags = 0x20;
    layers[0].Root = SingleBlockDataSet(
        area, BuildPackedPointBlock(mokPolygon, {{{L + 2000, B + 2000}, {L + 2000, B + 8000}, {L + 8000, B + 8000},
                                                  {L + 8000, B + 2000}}},
                                    1),
        1);
    layers[1].Member = "TMNI_Lines.dme";
    layers[1].UniqueID = 502;
    layers[1].Flags = 4;
    layers[1].Root = SingleBlockDataSet(
        area, BuildPackedPointBlock(mokPolyline, {{{L + 1000, B + 9000}, {L + 19000, B + 9000}}}, 2), 2);
    layers[2].Member = "TMNI_Names.dme";
    layers[2].UniqueID = 503;
    layers[2].Flags = 4;
    layers[2].Root = SingleBlockDataSet(
        area, MOBlockBuilder().NamedLine("Haast Road", {{L + 4000, B + 1500}, {L + 19500, B + 1500}}).Build(), 0);
    return layers;
}

// The styled queue, made through the factory.
void BuildQueue(VectorModuleFixture& f) {
    TB8RenderElementFolder* folder = f.AddFolder("Fixture");
    auto* area = VectorModuleFixture::AddLayerElement(folder, 501, "Area");
    area->SetFillColor(kStyleBlue);
    area->SetFillStyle(0);
    area->SetLineColor(kStyleBlue);
    auto* lines = VectorModuleFixture::AddLayerElement(folder, 502, "Lines");
    lines->SetLineColor(kStyleRed);
    lines->SetLineWidth(3);
    auto* names = VectorModuleFixture::AddLayerElement(folder, 503, "Names");
    names->SetLineColor(kStyleGreen);
    names->SetLineWidth(1);
    names->SetTextColor(clBlack);
    names->SetTextSize(10);
}

// The queue saved as a map style and loaded into a fresh live queue.
void SaveAndLoadStyle(VectorModuleFixture& f, const std::string& path) {
    std::string error;
    ASSERT_TRUE(SaveItemToFile(f.Queue.get(), true, 0, 0, path, error)) << error;
    f.Queue->ClearChildren();
    auto* scheme = TB8ControlerScheme::Instance();
    scheme->Initialize(nullptr, f.Queue.get());
    ASSERT_TRUE(scheme->LoadScheme(path)) << scheme->GetErrorText();
    TB8ControlerScheme::ReleaseInstance();
}

void CheckShapes(const platform::TBitmap32& b, int dx) {
    EXPECT_EQ(At(b, dx + 50, 50), kStyleBlue);     // inside the square
    EXPECT_EQ(At(b, dx + 22, 22), kStyleBlue);
    EXPECT_EQ(At(b, dx + 50, 90), clWhite);   // below it: background
    EXPECT_EQ(At(b, dx + 90, 50), clWhite);
    EXPECT_EQ(At(b, dx + 150, 10), kStyleRed);     // the line, 3 wide
    EXPECT_EQ(At(b, dx + 150, 11), kStyleRed);
    EXPECT_EQ(At(b, dx + 150, 14), clWhite);
    EXPECT_EQ(At(b, dx + 150, 85), kStyleGreen);   // the named line
}

} // namespace

TEST(VectorLayerOffscreen, StyleFileQueueDrawsTheModuleInNztm) {
    VectorModuleFixture f;
    const int32_t L = 16000000, B = 54000000;
    auto layers = Layers(L, B);
    f.Install(layers);
    BuildQueue(f);
    SaveAndLoadStyle(f, f.Dir / "Fixture.rqs");
    ASSERT_EQ(f.Queue->GetChildCount(), 2) << "the style and the GPS element";
    ASSERT_EQ(static_cast<TQC*>(f.Queue->GetChild(0))->GetChildCount(), 3);

    platform::TBitmap32 bmp(200, 100);
    std::vector<TPoint> buffer(32767);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, 200, 100}, World(L, B, 20000, 10000), 0.01, false, &bmp);
    ps.PointBuffer = buffer.data();
    ps.PointBufferCapacity = 32767;
    TQRenderSurface surface;
    surface.Queue = f.Queue.get();
    surface.Render(ps, true);
    bmp.Image().save(QString::fromStdString(::testing::TempDir() + "vector_fixture_nztm.png"));
    CheckShapes(bmp, 0);
    ASSERT_EQ(surface.GetDrawnCount(), 3);

    // The display lists: the line element's line, the named line's text.
    auto* folder = static_cast<TQC*>(f.Queue->GetChild(0));
    auto* lineElement = static_cast<TQCBaseRenderElement*>(folder->GetChild(1));
    auto* namesElement = static_cast<TQCBaseRenderElement*>(folder->GetChild(2));
    const int32_t lineHit = lineElement->GetRecorder().HitTest(TPoint{120, 10}, true, nullptr);
    ASSERT_GE(lineHit, 0);
    const TQRecordHead lineHead = lineElement->GetRecorder().ReadHead(lineElement->GetRecorder().GetRecord(lineHit));
    EXPECT_EQ(lineHead.Kind, rkPolyline);
    EXPECT_EQ(lineHead.Tag, 1);
    EXPECT_LT(lineElement->GetRecorder().HitTest(TPoint{120, 40}, true, nullptr), 0);
    bool textHit = false;
    for (int y = 70; y <= 84 && !textHit; ++y) {
        const int32_t n = namesElement->GetRecorder().HitTest(TPoint{120, y}, true, nullptr);
        if (n >= 0)
            textHit = namesElement->GetRecorder().ReadHead(namesElement->GetRecorder().GetRecord(n)).Kind == rkTextBitmap;
    }
    EXPECT_TRUE(textHit);
}

TEST(VectorLayerOffscreen, WebMercatorAcrossTheWrapLineWithASplitView) {
    constexpr int32_t W = 200375083; // the Web Mercator half-width in decimetres
    VectorModuleFixture f;
    // The same shapes twice: east of the wrap line (ending at it) and west of it (from -W).
    auto east = Layers(W - 20000, -100000);
    auto west = Layers(-W, -100000);
    for (FixtureLayer& l : west) {
        l.Member = "WM_West_" + l.Member;
        l.UniqueID += 100;
    }
    std::vector<FixtureLayer> all;
    for (auto* group : {&east, &west})
        for (FixtureLayer& l : *group) all.push_back(std::move(l));
    // A band of sea along the bottom, cut at the wrap line into two polygons
    // that meet there: pixel rows 92 to 99 from edge to edge of the view.
    for (const int32_t left : {W - 20000, -W}) {
        FixtureLayer& sea = all.emplace_back();
        sea.Member = left < 0 ? "WM_West_Sea.dme" : "WM_East_Sea.dme";
        sea.UniqueID = left < 0 ? 605 : 505;
        sea.Flags = 0x20;
        sea.Root = SingleBlockDataSet(
            World(left, -100000, 20000, 10000),
            BuildPackedPointBlock(mokPolygon, {{{left, -100000}, {left, -99200}, {left + 20000, -99200},
                                                {left + 20000, -100000}}},
                                  1),
            1);
    }
    f.Install(all);
    BuildQueue(f);
    TB8RenderElementFolder* westFolder = f.AddFolder("West");
    auto* area = VectorModuleFixture::AddLayerElement(westFolder, 601, "Area west");
    area->SetFillColor(kStyleBlue);
    area->SetLineColor(kStyleBlue);
    auto* lines = VectorModuleFixture::AddLayerElement(westFolder, 602, "Lines west");
    lines->SetLineColor(kStyleRed);
    lines->SetLineWidth(3);
    auto* names = VectorModuleFixture::AddLayerElement(westFolder, 603, "Names west");
    names->SetLineColor(kStyleGreen);
    for (const int32_t id : {505, 605}) {
        auto* sea = VectorModuleFixture::AddLayerElement(westFolder, id, "Sea");
        sea->SetFill(true);
        sea->SetFillColor(kSea);
        sea->SetLineColor(kSea);
    }
    SaveAndLoadStyle(f, f.Dir / "WebMercator.rqs");

    TQRenderSurface surface;
    surface.Queue = f.Queue.get();
    TQMOBaseMapper view;
    view.SetSize(400, 100);
    view.GetPaintStruc()->WrapHalfWidth = W;
    // Pixels 0..199 east of the line (W - 20000 .. W), 200..399 west of it.
    view.SetViewRect(TRect{W - 20000, -90000, W + 20000, -100000}, false, false);
    view.AttachRenderer(&surface, nullptr);
    const QImage img = view.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    img.save(QString::fromStdString(::testing::TempDir() + "vector_fixture_webmercator_split.png"));
    view.DetachRenderer();
    platform::TBitmap32 b(400, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) b.SetPixel(x, y, img.pixel(x, y));
    CheckShapes(b, 0);   // east of the wrap line
    CheckShapes(b, 200); // west of it, drawn in the second sub-view
    // The sea meets itself at the wrap line (x = 200): no seam, no gap.
    for (int y = 93; y <= 98; ++y)
        for (int x = 0; x < 400; ++x) ASSERT_EQ(At(b, x, y), kSea) << x << "," << y;
}

TEST(VectorLayerOffscreen, FailedStyleLoadLeavesTheLiveQueue) {
    VectorModuleFixture f;
    BuildQueue(f);
    const std::string good = f.Dir / "Good.rqs", bad = f.Dir / "Bad.rqs";
    std::string error;
    ASSERT_TRUE(SaveItemToFile(f.Queue.get(), true, 0, 0, good, error));
    // A truncated copy: the header promises more than there is.
    const std::string bytes = ReadFile(good);
    WriteFile(bad, bytes.substr(0, bytes.size() * 2 / 3));
    auto* scheme = TB8ControlerScheme::Instance();
    scheme->Initialize(nullptr, f.Queue.get());
    EXPECT_FALSE(scheme->LoadScheme(bad));
    EXPECT_FALSE(scheme->GetErrorText().empty());
    ASSERT_EQ(f.Queue->GetChildCount(), 1);
    EXPECT_EQ(static_cast<TQC*>(f.Queue->GetChild(0))->GetChildCount(), 3);
    EXPECT_FALSE(scheme->LoadScheme(f.Dir / "Style.sch")); // no such scheme
    EXPECT_FALSE(scheme->LoadScheme(f.Dir / "Missing.rqs"));
    EXPECT_EQ(f.Queue->GetChildCount(), 1);
    TB8ControlerScheme::ReleaseInstance();
}
