// The user map data element drawn offscreen and checked by its pixels: the
// render methods of the folders (holes through triangle strips and through
// the keyed buffer, ghosts, nothing), visibility down the tree, and a
// collection drawn in another projection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/layers/B8RenderElementUMD.h"
#include "display/layers/tests/support/SavePicture.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8ControlerRenderData.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Pixels32.h"

using platform::TBitmap32;
using platform::TColor32;
using testsupport::MOBlockBuilder;

namespace {

constexpr TColor32 kUmdGround = 0xFF102030;
constexpr TColor32 kRed = 0xFFFF0000;

std::vector<TPoint> Square(int32_t l, int32_t b, int32_t r, int32_t t, bool clockwise)
{
    std::vector<TPoint> s{{l, b}, {r, b}, {r, t}, {l, t}}; // counter-clockwise with y up
    if (clockwise)
        std::reverse(s.begin(), s.end());
    return s;
}

// A ring around a hole, and a line and a text elsewhere, in world
// decimetres of a 1000 x 1000 view.
TQMOBlock RingBlock(bool clockwiseOuter)
{
    return MOBlockBuilder()
        .Points(mokPolygon, Square(100, 100, 700, 700, clockwiseOuter))
        .Points(mokPolygon, Square(300, 300, 500, 500, !clockwiseOuter))
        .Points(mokPolyline, {{800, 100}, {800, 900}})
        .Build();
}

bool Near(TColor32 got, TColor32 want, int tolerance = 2)
{
    for (int shift : {0, 8, 16}) {
        const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

class UserMapData : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        TB8ControlerRenderData::ReleaseInstance();
        Root = NewItem<TB8UserQMORoot>();
        TB8ControlerRenderData::Instance()->UserObjectsRoot = Root.get();
        Folder = static_cast<TB8UserQMOFolder*>(Root->AddChild(9062));
        Shapes = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
        Shapes->SetProjection(2, false);
        Shapes->SetFillColor(RGBColor(255, 0, 0));
        Shapes->SetFillStyle(0);
        Shapes->SetLineStyle(5); // no outlines: the fills alone
        Shapes->SetLineColor(RGBColor(0, 0, 255));
        Element = NewItem<TB8RenderElementUMD>();
    }
    void TearDown() override
    {
        Element.reset();
        Root.reset();
        TB8ControlerRenderData::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    void SetBlock(TB8UserQMO* c, const TQMOBlock& b) { c->SetMapData(static_cast<int32_t>(b.size()), b.data()); }
    // Draws the element into a fresh 100 x 100 bitmap (world 0..1000).
    bool Draw(uint8_t projection = 2, TRect world = {0, 1000, 1000, 0}, double scale = 0.1)
    {
        Bitmap.SetSize(100, 100);
        Bitmap.Clear(kUmdGround);
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 100, 100}, world, scale, false, &Bitmap);
        PS.ViewProjection = projection;
        EXPECT_TRUE(Element->EnsurePrepared(true));
        return Element->RenderWith(PS, true);
    }
    bool Untouched() const
    {
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (Bitmap.Pixel(x, y) != kUmdGround)
                    return false;
        return true;
    }
    // World (x, y) at 0.1 pixel per decimetre.
    TColor32 At(int32_t x, int32_t y) const { return Bitmap.Pixel(x / 10, 99 - y / 10); }

    std::unique_ptr<TB8UserQMORoot> Root;
    TB8UserQMOFolder* Folder = nullptr;
    TB8UserQMO* Shapes = nullptr;
    std::unique_ptr<TB8RenderElementUMD> Element;
    TBitmap32 Bitmap;
    TQMOPaintStruc PS;
};

TEST_F(UserMapData, ClassesAndPreparation)
{
    EXPECT_EQ(Element->ClassType().GetClassCode(), 21248);
    EXPECT_EQ(Element->ClassType().GetClassCaption(), "User Map Data Layer");
    EXPECT_EQ(Element->GetElementKind(), 3);
    EXPECT_TRUE(Element->EnsurePrepared(true));
    EXPECT_EQ(Element->GetRoot(), Root.get());
    auto linked = NewItem<TB8RenderElementLinkedUMD>();
    auto served = NewItem<TB8RenderElementServedUMD>();
    EXPECT_EQ(linked->GetElementKind(), 15);
    EXPECT_EQ(served->GetElementKind(), 20);
    EXPECT_EQ(linked->ClassType().GetClassCode(), 21258);
    EXPECT_EQ(served->ClassType().GetClassCode(), 21265);
    EXPECT_FALSE(linked->EnsurePrepared(true)) << "no links root";
    TB8ControlerRenderData::Instance()->LinksRoot = Root.get();
    EXPECT_TRUE(linked->EnsurePrepared(true));
}

TEST_F(UserMapData, HolesShowTheGroundInTheHoleMethods)
{
    struct Row {
        uint8_t method;
        bool clockwiseOuter;
        bool holeOpen;
    };
    const Row rows[] = {
        {drmNormal, false, false},
        {drmDefault, false, false},
        {drmTriangulateHoles, false, true},
        {drmTriangulateHoles, true, true},
        {drmBufferedPolygonHoles, false, true},
        {drmBufferedPosPolygonHoles, true, true},
        {drmBufferedSeqPolygonHoles, false, true},
        {drmBufferedSeqPosPolygonHoles, true, true},
    };
    Shapes->SetLineStyle(0); // outlines and the line in blue
    for (const Row& r : rows) {
        SetBlock(Shapes, RingBlock(r.clockwiseOuter));
        Folder->SetRenderMethod(r.method);
        EXPECT_TRUE(Draw()) << int(r.method);
        SaveTestPicture(Bitmap, "umd_method" + std::to_string(r.method) + (r.clockwiseOuter ? "_cw" : "_ccw"));
        EXPECT_EQ(At(200, 400), kRed) << "the ring, method " << int(r.method);
        EXPECT_EQ(At(400, 400), r.holeOpen ? kUmdGround : kRed) << "the hole, method " << int(r.method);
        EXPECT_EQ(At(900, 900), kUmdGround) << "outside, method " << int(r.method);
        EXPECT_EQ(At(800, 500), 0xFF0000FFu) << "the line is drawn too, method " << int(r.method);
    }
}

TEST_F(UserMapData, TheBufferedMethodsKeepTheirOrientationAndOrder)
{
    // With the "Pos" methods a counter-clockwise ring is the hole: all at
    // once it cuts out everything inside it, in sequence only what came
    // before it.
    SetBlock(Shapes, RingBlock(false));
    Folder->SetRenderMethod(drmBufferedPosPolygonHoles);
    Draw();
    EXPECT_EQ(At(200, 400), kUmdGround);
    EXPECT_EQ(At(400, 400), kUmdGround);
    Folder->SetRenderMethod(drmBufferedSeqPosPolygonHoles);
    Draw();
    EXPECT_EQ(At(200, 400), kUmdGround);
    EXPECT_EQ(At(400, 400), kRed);
    // In sequence a later outer polygon covers an earlier hole; all at once
    // the holes come last.
    SetBlock(Shapes, MOBlockBuilder()
                         .Points(mokPolygon, Square(100, 100, 700, 700, false))
                         .Points(mokPolygon, Square(300, 300, 500, 500, true))
                         .Points(mokPolygon, Square(350, 350, 450, 450, false))
                         .Build());
    Folder->SetRenderMethod(drmBufferedSeqPolygonHoles);
    Draw();
    EXPECT_EQ(At(400, 400), kRed);
    EXPECT_EQ(At(320, 320), kUmdGround);
    Folder->SetRenderMethod(drmBufferedPolygonHoles);
    Draw();
    EXPECT_EQ(At(400, 400), kUmdGround);
    // Polygons of no area add neither fill nor hole.
    SetBlock(Shapes, MOBlockBuilder().Points(mokPolygon, {{100, 100}, {500, 500}, {900, 900}}).Build());
    EXPECT_FALSE(Draw());
    EXPECT_TRUE(Untouched());
}

TEST_F(UserMapData, TheBufferedRecordHitsTheRingAndNotTheHole)
{
    SetBlock(Shapes, RingBlock(false));
    Folder->SetRenderMethod(drmBufferedPolygonHoles);
    Draw();
    TQBaseRenderElementRecorder& rec = Element->GetRecorder();
    const int32_t ring = rec.HitTest({20, 60}, true, nullptr);
    ASSERT_GE(ring, 0);
    EXPECT_EQ(rec.ReadHead(rec.GetRecord(ring)).Object, Shapes);
    EXPECT_EQ(rec.ReadHead(rec.GetRecord(ring)).Kind, rkParts);
    EXPECT_EQ(rec.HitTest({40, 60}, true, nullptr), -1) << "the hole";
    // A clear fill buffers nothing: only outlines and the other kinds.
    Shapes->SetFillStyle(1);
    Shapes->SetLineStyle(0);
    Draw();
    EXPECT_EQ(At(200, 400), kUmdGround);
    EXPECT_EQ(At(100, 400), 0xFF0000FFu) << "the outline";
}

TEST_F(UserMapData, APolygonInAnyColourSurvivesTheBufferAndItsHoleStaysOpen)
{
    SetBlock(Shapes, RingBlock(false));
    Folder->SetRenderMethod(drmBufferedPolygonHoles);
    for (TColor fill : {RGBColor(0, 1, 2), RGBColor(0, 1, 3), RGBColor(0, 0, 0)}) {
        Shapes->SetFillColor(fill);
        Draw();
        EXPECT_EQ(At(200, 400), platform::Color32(fill)) << std::hex << fill;
        EXPECT_EQ(At(400, 400), kUmdGround) << "the hole, fill " << std::hex << fill;
    }
}

TEST_F(UserMapData, GhostsAndNothing)
{
    SetBlock(Shapes, RingBlock(false));
    Shapes->SetLineStyle(0);
    Folder->SetRenderMethod(drmGhost);
    EXPECT_TRUE(Draw());
    SaveTestPicture(Bitmap, "umd_ghost");
    const TColor32 grey = platform::BlendPixel(0xFFC0C0C0, kUmdGround, 128);
    const TColor32 dark = platform::BlendPixel(0xFF808080, kUmdGround, 128);
    EXPECT_TRUE(Near(At(200, 400), grey)) << std::hex << At(200, 400);
    EXPECT_TRUE(Near(At(800, 500), dark)) << std::hex << At(800, 500);

    Folder->SetRenderMethod(drmNone);
    EXPECT_FALSE(Draw());
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Element->GetRecorder().GetCount(), 0);
}

TEST_F(UserMapData, VisibilityDownTheTree)
{
    SetBlock(Shapes, RingBlock(false));
    // A folder inside: its method comes from the folder above.
    auto* inner = static_cast<TB8UserQMOFolder*>(Folder->AddChild(9062));
    auto* more = static_cast<TB8UserQMO*>(inner->AddChild(9064));
    more->SetProjection(2, false);
    more->SetFillColor(RGBColor(0, 255, 0));
    SetBlock(more, MOBlockBuilder().Points(mokPolygon, Square(750, 750, 950, 950, false)).Build());
    Folder->SetRenderMethod(drmGhost);
    Draw();
    EXPECT_NE(At(850, 850), 0xFF00FF00u);
    EXPECT_NE(At(850, 850), kUmdGround);
    Folder->SetRenderMethod(drmNormal);
    Draw();
    EXPECT_EQ(At(850, 850), 0xFF00FF00u);

    // "Show Subitems" off hides the whole subtree, shown collections too.
    inner->SetShowSubitems(false);
    Draw();
    EXPECT_EQ(At(850, 850), kUmdGround);
    EXPECT_EQ(At(200, 400), kRed);
    Folder->SetShowSubitems(false);
    EXPECT_FALSE(Draw());
    EXPECT_TRUE(Untouched());
    Folder->SetShowSubitems(true);
    // A collection outside its scale range, or hidden, is not drawn.
    Shapes->SetStartShowScale(0.2);
    EXPECT_FALSE(Draw());
    Shapes->SetStartShowScale(0.0);
    Shapes->SetEndShowScale(0.1);
    EXPECT_FALSE(Draw()) << "the end scale is excluded";
    Shapes->SetEndShowScale(1.0);
    Shapes->SetShow(false);
    EXPECT_FALSE(Draw());
    Shapes->SetShow(true);
    Folder->SetStartShowScale(0.5);
    EXPECT_FALSE(Draw());
}

TEST_F(UserMapData, ACollectionInAnotherProjectionDrawsFromItsCopy)
{
    TQControlerMapDataProjection* controler =
        TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
    // A ring in NZTM decimetres around Wellington.
    const int32_t x = 17489960, y = 54276240;
    SetBlock(Shapes, MOBlockBuilder()
                         .Points(mokPolygon, Square(x - 3000, y - 3000, x + 3000, y + 3000, false))
                         .Points(mokPolygon, Square(x - 1000, y - 1000, x + 1000, y + 1000, true))
                         .Build());
    Folder->SetRenderMethod(drmTriangulateHoles);
    TRect mercator;
    ASSERT_EQ(controler->ConvertRect(2, 5, mercator, {x - 5000, y + 5000, x + 5000, y - 5000}), cpDone);
    const double scale = 100.0 / WorldRectWidth(mercator);
    EXPECT_TRUE(Draw(5, mercator, scale));
    SaveTestPicture(Bitmap, "umd_webmercator");
    EXPECT_EQ(Bitmap.Pixel(50, 50), kUmdGround) << "the hole";
    EXPECT_EQ(Bitmap.Pixel(50, 25), kRed) << "the ring";
    EXPECT_EQ(Bitmap.Pixel(3, 3), kUmdGround);
    EXPECT_EQ(Shapes->GetCachedProjection(), 5);
    // In its own projection's numbers the view shows nothing of it.
    EXPECT_FALSE(Draw(5, {x - 5000, y + 5000, x + 5000, y - 5000}, 0.01));
    delete controler;
}

// A layer kept in Web Mercator with a line whose vertices lie on +180 and on
// -180 degrees (its bounds span the world in those numbers): the NZTM view
// still draws the layer's other objects, at Wellington and at the Chathams.
TEST_F(UserMapData, ALineOnBothSidesOf180HidesNothingInNZTM)
{
    TQControlerMapDataProjection* controler =
        TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
    struct Place {
        const char* name;
        int32_t x, y; // NZTM decimetres
    };
    const Place places[] = {{"Wellington", 17489960, 54276240}, {"Chathams", 24690000, 50930000}};
    MOBlockBuilder layer;
    for (const Place& p : places) {
        std::vector<TPoint> square;
        for (const TPoint& c : Square(p.x - 3000, p.y - 3000, p.x + 3000, p.y + 3000, false)) {
            TPoint m;
            ASSERT_EQ(controler->ConvertNativePoint(mpNZTM, mpEPSG3857, m, c), cpDone);
            square.push_back(m);
        }
        layer.Points(mokPolygon, square);
    }
    // At the Chathams' latitude, from the meridian's west face to its east.
    layer.Points(mokPolyline, {{200375083, -54500000}, {-200375083, -54600000}});
    Shapes->SetProjection(mpEPSG3857, false);
    SetBlock(Shapes, layer.Build());
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(Draw(mpNZTM, {p.x - 5000, p.y + 5000, p.x + 5000, p.y - 5000}, 0.01));
        EXPECT_EQ(Bitmap.Pixel(50, 50), kRed) << "the square";
        EXPECT_EQ(Bitmap.Pixel(3, 3), kUmdGround);
    }
    delete controler;
}

} // namespace

// A shape across 180 degrees in the Web map, its view split at the wrap
// line: filled on both sides of the line with no outline along it (the
// cuts at the sub-views' edges are no sides of the shape), its own sides
// outlined on both sides.
TEST_F(UserMapData, AShapeAcross180HasNoSideAlongTheWrapLine)
{
    constexpr int32_t kWrap = 200375083; // decimetres
    // 2 km either side of the line, kept in the Web map's own numbers
    // (past the wrap line east of 180 degrees).
    const int32_t y = -54000000;
    Shapes->SetProjection(mpEPSG3857, false);
    Shapes->SetLineStyle(0); // solid outlines
    SetBlock(Shapes, MOBlockBuilder()
                         .Points(mokPolygon, Square(kWrap - 20000, y - 10000, kWrap + 20000, y + 10000, false))
                         .Build());
    // 100 pixels for 6 km, the wrap line in the middle.
    const TRect world{kWrap - 30000, y + 30000, kWrap + 30000, y - 30000};
    const double scale = 100.0 / 60000;
    Bitmap.SetSize(100, 100);
    Bitmap.Clear(kUmdGround);
    InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 100, 100}, world, scale, false, &Bitmap);
    PS.ViewProjection = mpEPSG3857;
    PS.WrapHalfWidth = kWrap;
    PS.FullPass = 1;
    ASSERT_TRUE(Element->EnsurePrepared(true));
    PrepareSubViews(PS);
    ASSERT_EQ(PS.SubViewCount, 2);
    const int32_t split = PS.SubViews[0].SplitX;
    bool drawn = false;
    for (int32_t i = 0; i < PS.SubViewCount; ++i) {
        PS.PixelRect = PS.SubViews[i].PixelRect;
        PS.WorldRect = PS.SubViews[i].WorldRect;
        drawn = Element->RenderWith(PS, true) || drawn;
    }
    EXPECT_TRUE(drawn);
    SaveTestPicture(Bitmap, "umd_shape_across_180");
    for (int x = split - 2; x <= split + 1; ++x)
        EXPECT_EQ(Bitmap.Pixel(x, 50), kRed) << "column " << x << " (the wrap line at " << split << ")";
    // Its own sides: the west and east ones outlined.
    const int west = 50 - int(std::lround(20000 * scale)), east = 50 + int(std::lround(20000 * scale));
    bool westSide = false, eastSide = false;
    for (int dx = -1; dx <= 1; ++dx) {
        westSide = westSide || Bitmap.Pixel(west + dx, 50) == 0xFF0000FFu;
        eastSide = eastSide || Bitmap.Pixel(east + dx, 50) == 0xFF0000FFu;
    }
    EXPECT_TRUE(westSide);
    EXPECT_TRUE(eastSide);
}
