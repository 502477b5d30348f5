// The roads layer element: its properties and notifications, the renderer's
// resolution kept across a failing draw, and the fixture road module drawn
// through a factory-built queue that went through a saved map style.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "display/layers/QRenderElementVectorRoads.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/painters/QControlerRoadNetwork.h"
#include "display/painters/tests/support/RoadModuleFixture.h"
#include "display/render/B8RenderSurface.h"
#include "display/view/QMOBaseMapper.h"
#include "display/styles/B8ControlerScheme.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QObserver.h"
#include "platform/gfx/Bitmap32.h"

using namespace testsupport;
using Roads = TQRenderElementVectorRoadsLayer;
using B8Roads = TB8RenderElementVectorRoadsLayer;

namespace {

// One expected property. Default is a long double, so it holds colours, whole numbers and widened
// floats without rounding.
struct PropertyRow {
    int Index;
    const char* Tag;
    const char* Caption;
    long double Default; // numbers, colours and Yes/No as 1/0
};

// Index 30 is left out because it is the font name, a string, checked on its own in the test. The
// show levels are float literals: the comparison is exact, and the double 0.0001052 would not
// equal the float the element returns.
const PropertyRow kRows[] = {
    {9, "RCB", "Road Background Color", 0x808080},
    {10, "RC1", "Unmetalled Road Color", 0x3DBC98},
    {11, "RC2", "Metalled Road Color", 0x45CED4},
    {12, "RC3", "One Way Road Color", 0x45AFD4},
    {13, "RC4", "Sealed Road Color", 0xFFFFFF},
    {14, "RC5", "Urban Main Road Color", 0xFFFFFF},
    {15, "RC6", "Highway Color", 0x0000FF},
    {16, "RT1", "Unmetalled Road Thickness", 3},
    {17, "RT2", "Metalled Road Thickness", 3},
    {18, "RT3", "One Way Road Thickness", 4},
    {19, "RT4", "Sealed Road Thickness", 4},
    {20, "RT5", "Urban Main Road Thickness", 5},
    {21, "RT6", "Highway Thickness", 6},
    {22, "RS1", "Unmetalled Show Text", 0},
    {23, "RS2", "Metalled Road Show Text", 0},
    {24, "RS3", "One Way Road Show Text", 0},
    {25, "RS4", "Sealed Road Show Text", 0},
    {26, "RS5", "Urban Main Road Show Text", 0},
    {27, "RS6", "Highway Show Text", 0},
    {28, "TXC", "Text Color", 0},
    {29, "TXS", "Minimum Text Size", 8},
    {31, "SL1", "Highway Show Level", 0.0001052f},
    {32, "SL2", "Highway Text Show Level", 0.0006305f},
    {33, "SL3", "Urban Main Road Show Level", 0},
    {34, "SL4", "Urban Main Road Text Show Level", 0.0006305f},
    {35, "SL5", "Sealed Road Show Level", 0},
    {36, "SL6", "Sealed Road Text Show Level", 0.0006305f},
    {37, "SL7", "OneWayRoadShowLevel", 0},
    {38, "SL8", "OneWayRoadShowLevelText", 0.0006305f},
    {39, "SL9", "RoadOutlineLigthnessFraction", 0.6f},
    {40, "LT1", "Highway Minimum Thickness", 1},
    {41, "LT2", "Highway Optimum Thickness", 6},
    {42, "LT3", "Urban Main Road Minimum Thickness", 1},
    {43, "LT4", "Urban Main Road Optimum Thickness", 6},
    {44, "LT5", "Sealed Road Minimum Thickness", 1},
    {45, "LT6", "Sealed Road Optimum Thickness", 4},
    {46, "LT7", "OneWayRoadThicknessMin", 1},
    {47, "LT8", "OneWayRoadThicknessOptimum", 1},
    {48, "LT9", "LineThickness9", 1},
    {49, "BV1", "Highway Show Thin Line While Quick Drawing", 1},
    {50, "BV2", "Urban Main Road Show Thin Line While Quick Drawing", 0},
    {51, "BV3", "Sealed Road Show Thin Line While Quick Drawing", 0},
    {52, "BV4", "BoolValue4", 0},
    {53, "BV5", "BoolValue5", 0},
    {54, "BV6", "BoolValue6", 0},
    {55, "BV7", "BoolValue7", 0},
    {56, "BV8", "BoolValue8", 0},
    {57, "BV9", "BoolValue9", 0},
};

TEST(RoadsLayer, PropertiesCaptionsAndDefaults) {
    auto e = NewItem<B8Roads>(nullptr, -1, "Roads");
    const TQCItemClass& cls = B8Roads::StaticClass();
    // The base class has properties 0 to 30 and the derived one adds 31 to 57, so 31 + 27 = 58.
    EXPECT_EQ(cls.GetPropertyCount(), 58);
    EXPECT_EQ(Roads::StaticClass().GetPropertyCount(), 31);
    EXPECT_EQ(cls.GetClassCode(), 21247);
    EXPECT_EQ(cls.GetClassCaption(), "Roads Layer");
    EXPECT_EQ(cls.GetClassImageIndex(), 76);
    EXPECT_EQ(e->GetElementKind(), 1);
    for (const PropertyRow& r : kRows) {
        SCOPED_TRACE(r.Tag);
        EXPECT_EQ(cls.GetPropertyTag(r.Index), r.Tag);
        EXPECT_EQ(cls.GetPropertyName(r.Index), r.Caption);
        EXPECT_EQ(e->GetPropertyNumber(r.Index), r.Default);
    }
    EXPECT_EQ(cls.GetPropertyTag(30), "TXF");
    EXPECT_EQ(cls.GetPropertyName(30), "Text Font");
    EXPECT_EQ(e->GetPropertyString(30), "Arial");
    // Levels are written with seven decimals, which is why 0.6 gains trailing zeros below.
    EXPECT_EQ(e->GetPropertyString(31), "0.0001052");
    EXPECT_EQ(e->GetPropertyString(39), "0.6000000");
    EXPECT_EQ(e->GetPropertyString(49), "Yes");
    // The outline lightness keeps to 0.2 .. 0.9.
    e->SetPropertyNumber(39, 1.5);
    EXPECT_FLOAT_EQ(float(e->GetPropertyNumber(39)), 0.9f);
    e->SetPropertyNumber(39, 0.1);
    EXPECT_FLOAT_EQ(float(e->GetPropertyNumber(39)), 0.2f);
    // Outside the six classes the defaults are white, 1 and No.
    EXPECT_EQ(e->GetRoadClassDefaultColor(7), clWhite);
    EXPECT_EQ(e->GetRoadClassDefaultThickness(0), 1);
    EXPECT_FALSE(e->GetRoadClassDefaultShowText(7));
}

TEST(RoadsLayer, RepeatedValueNotifiesOnce) {
    auto e = NewItem<B8Roads>(nullptr, -1, "Roads");
    std::vector<TQCChangeFlags> flags;
    // The listener has no members; its address is what the subscription is made and cancelled
    // under.
    struct Listener {
    } listener;
    TQObserverManager::Instance()->Subscribe(
        &listener, e.get(),
        TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { flags.push_back(f); }, "log"),
        0xFFFFFFFF, true);
    // Index 16 + 5 is the highway thickness, 6 by default. The first 9 is a change and the second
    // is not, and the next pairs follow the same pattern.
    e->SetPropertyNumber(Roads::piRoadThickness1 + 5, 9);
    e->SetPropertyNumber(Roads::piRoadThickness1 + 5, 9);
    e->SetPropertyNumber(B8Roads::piLineThickness1, 3);
    e->SetPropertyNumber(B8Roads::piLineThickness1, 3);
    e->SetPropertyNumber(B8Roads::piOutlineLightness, 1.5);
    // The comparison with the old value has to come after the clamping: 2.5 differs from 1.5, but
    // both are stored as 0.9. Three pairs therefore give three notifications.
    e->SetPropertyNumber(B8Roads::piOutlineLightness, 2.5); // clamped to the same 0.9
    // The handler holds a reference to flags, which is destroyed before the element is, so the
    // subscription has to end here.
    TQObserverManager::Instance()->UnsubscribeAll(&listener);
    ASSERT_EQ(flags.size(), 3u);
    for (TQCChangeFlags f : flags) EXPECT_EQ(f, cfValue);
}

// A renderer whose lines fail.
class FailingRenderer : public TQControlerRenderVector {
public:
    // Has the signature that Instance expects, so the shared renderer can be created as this
    // class.
    static TQControlerRenderVectorBase* New() { return new FailingRenderer(); }
    // The first polyline of a road leaves the element's Render by exception, in the middle of its
    // work.
    bool DrawPolyline(const TPoint*, int32_t) override { throw EQSError("drawing failed"); }
};

// A render queue with one roads element over the fixture's road module, at one or more origins.
// Element is a plain pointer to a child of the queue's folder and is valid only while that child
// exists.
struct RoadQueue {
    VectorModuleFixture F;
    B8Roads* Element = nullptr;
    explicit RoadQueue(const std::vector<TPoint>& origins = {TPoint{RoadModule::L, RoadModule::B}}) {
        auto layers = RoadModule::Layers(origins);
        F.Install(layers);
        F.Queue->SetBackgroundColor(kBackground);
        TB8RenderElementFolder* folder = F.AddFolder("Roads");
        // Children are created by their position in the folder's list of child classes, so the
        // class has to be turned into that index first.
        const int index = folder->ClassType().IndexOfChildClass(&B8Roads::StaticClass());
        Element = static_cast<B8Roads*>(folder->AddChildByClassIndex(index));
        // The road network is shared by the whole process. Releasing it here and in the destructor
        // keeps roads collected for one queue out of the next.
        TQControlerRoadNetwork::ReleaseInstance();
    }
    // This runs before F is destroyed, so the network is gone before the layers it was filled
    // from.
    ~RoadQueue() { TQControlerRoadNetwork::ReleaseInstance(); }
    static constexpr TColor kBackground = RGBColor(200, 230, 200);

    void Render(platform::TBitmap32& bmp, uint8_t projection = 2) {
        bmp.SetSize(400, 300);
        // The paint structure gets only a pointer to this buffer, so the vector must live until
        // surface.Render returns. Its size and PointBufferCapacity have to agree.
        std::vector<TPoint> buffer(65535);
        TQMOPaintStruc ps;
        InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, 400, 300}, RoadModule::Area(), RoadModule::Scale,
                                 false, &bmp);
        ps.PointBuffer = buffer.data();
        ps.PointBufferCapacity = 65535;
        ps.ViewProjection = projection;
        TQRenderSurface surface;
        surface.Queue = F.Queue.get();
        surface.Render(ps, true);
    }
};

TEST(RoadsLayer, ResolutionIsRestoredAfterAFailingDraw) {
    RoadQueue q;
    // The release makes room for FailingRenderer; 96 is then set as a value to recognise after the
    // draw.
    TQControlerRenderVectorBase::ReleaseInstance();
    TQControlerRenderVectorBase::Instance(&FailingRenderer::New)->Resolution = 96;
    // The element is rendered directly here, not through a surface, so the test prepares it
    // itself.
    ASSERT_TRUE(q.Element->Prepare());
    platform::TBitmap32 bmp(400, 300);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, 400, 300}, RoadModule::Area(), RoadModule::Scale, false,
                             &bmp);
    // Render changes the shared renderer while it draws. Both the resolution and the hook must be
    // put back on the way out of the exception, or the next user of the renderer would inherit
    // them.
    EXPECT_THROW(q.Element->Render(ps), EQSError);
    EXPECT_EQ(TQControlerRenderVectorBase::Instance()->Resolution, 96);
    EXPECT_FALSE(TQControlerRenderVectorBase::Instance()->RecordPointsHook);
}

// Counts the pixels of exactly this colour, both ends of each range included. With x0 equal to x1
// it measures the thickness of a road that crosses the column: 30, 30, 140, 160 looks at 21 pixels
// of column 30.
int Count(const platform::TBitmap32& b, int x0, int x1, int y0, int y1, TColor c) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += b.PixelColor(x, y) == c;
    return n;
}

// Counts near-black pixels, with each channel below 64. The limit leaves room for the softened
// edges of glyphs, which an exact match with the black text colour would miss.
int Black(const platform::TBitmap32& b, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uint32_t p = b.Pixel(x, y);
            n += ((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64;
        }
    return n;
}

TEST(RoadsLayer, NewElementDrawsClassesInOrderWithCasings) {
    for (uint8_t projection : {uint8_t(2), uint8_t(5)}) {
        SCOPED_TRACE(int(projection));
        // A new queue for each projection, so the second round can't draw from roads collected in
        // the first.
        RoadQueue q;
        platform::TBitmap32 b;
        q.Render(b, projection);
        // The picture is for looking at; no check reads it. The projection in its name keeps the
        // second from replacing the first.
        b.Image().save(QString::fromStdString(::testing::TempDir() + "roads_default_" +
                                              std::to_string(projection) + ".png"));
        const TColor hwCasing = TQControlerRoadNetwork::CasingColor(0x0000FF);
        const TColor hwInner = TQControlerRoadNetwork::InnerColor(0x0000FF);
        // Highway along row 150: 6 inside an 8-pixel casing.
        EXPECT_EQ(Count(b, 30, 30, 140, 160, hwInner), 6);
        // The casing shows one pixel on each side of the road: 8 - 6 = 2.
        EXPECT_EQ(Count(b, 30, 30, 140, 160, hwCasing), 2);
        // Unmetalled along row 290: 3 inside a 5-pixel casing.
        const TColor c1 = 0x3DBC98;
        // The default thickness of this class is 3, and the same rule of one extra pixel per side
        // gives 5.
        EXPECT_EQ(Count(b, 60, 60, 280, 299, TQControlerRoadNetwork::InnerColor(c1)), 3);
        EXPECT_EQ(Count(b, 60, 60, 280, 299, TQControlerRoadNetwork::CasingColor(c1)), 2);
        // Urban main (white) down column 100: 5 white inside a grey casing.
        EXPECT_EQ(Count(b, 90, 110, 190, 190, clWhite), 5);
        // White roads get a grey casing, so they can be told from white ground.
        EXPECT_EQ(Count(b, 90, 110, 190, 190, 0x808080), 2);
        // Higher classes on top: the highway crosses the urban main road.
        EXPECT_EQ(b.PixelColor(100, 150), hwInner);
        // The urban main road crosses the metalled road (row 30).
        EXPECT_EQ(b.PixelColor(100, 30), clWhite);
        // No names until a Show Text property is set.
        EXPECT_EQ(Black(b, 0, 399, 0, 299), 0);
        // A click on a road finds the element's record of it.
        const int32_t hit = q.Element->GetRecorder().HitTest(TPoint{30, 150}, true, nullptr);
        // HitTest gives the index of a record, so 0 is a hit and a negative number is a miss. The
        // second point is 50 rows below the highway, clear of every road.
        EXPECT_GE(hit, 0);
        EXPECT_LT(q.Element->GetRecorder().HitTest(TPoint{30, 200}, true, nullptr), 0);
    }
}

TEST(RoadsLayer, SavedHighwayShowTextLabelsOnlyHighways) {
    RoadQueue q;
    // The property index counts from class 1, so + 5 is class 6, the highway; GetRoadShowText
    // below takes the class number itself.
    q.Element->SetPropertyBoolean(Roads::piRoadShowText1 + 5, true);
    const std::string path = q.F.Dir / "Roads.rqs";
    std::string error;
    ASSERT_TRUE(SaveItemToFile(q.F.Queue.get(), true, 0, 0, path, error)) << error;
    // The element is deleted here and q.Element must not be used afterwards. With the queue empty,
    // whatever is found below came from the file.
    q.F.Queue->ClearChildren();
    auto* scheme = TB8ControlerScheme::Instance();
    // The scheme has to know the queue before LoadScheme, which builds the folder and its element
    // there.
    scheme->Initialize(nullptr, q.F.Queue.get());
    ASSERT_TRUE(scheme->LoadScheme(path)) << scheme->GetErrorText();
    TB8ControlerScheme::ReleaseInstance();
    auto* folder = static_cast<TQC*>(q.F.Queue->GetChild(0));
    ASSERT_EQ(folder->GetChildCount(), 1);
    // The checked cast shows that the file brought back the derived class and not just some roads
    // element.
    auto* loaded = dynamic_cast<B8Roads*>(folder->GetChild(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetRoadShowText(6));

    platform::TBitmap32 b;
    q.Render(b);
    b.Image().save(QString::fromStdString(::testing::TempDir() + "roads_highway_labels.png"));
    // Label glyphs inside the highway, around its middle; none elsewhere.
    EXPECT_GT(Black(b, 100, 300, 143, 157), 20);
    // Each class has a name to draw, so black pixels away from row 150 would mean that another
    // class was labelled too. The three areas are all above, all below, and the left end of the
    // highway itself.
    EXPECT_EQ(Black(b, 0, 399, 0, 135), 0);
    EXPECT_EQ(Black(b, 0, 399, 165, 299), 0);
    EXPECT_EQ(Black(b, 0, 60, 0, 299), 0);
    // The shield stands where "(1)" would be: right of the middle, on the road.
    int sx = 0, sy = 0, n = 0;
    // Adds up the positions of the pixels in the shield's colour; divided by their number, the
    // sums give its centre.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if ((b.Pixel(x, y) & 0xFFFFFF) == 0xC01E1E) sx += x, sy += y, ++n;
    // Stops the test before the divisions below when no shield was drawn, as n would be 0. The
    // picture's middle is column 200, so a centre beyond 220 is clearly right of it.
    ASSERT_GT(n, 50);
    EXPECT_GT(sx / n, 220);
    EXPECT_NEAR(sy / double(n), 150, 3);
}

// Web Mercator across the wrap line: the fixture east of it (ending at it)
// and again west of it (from the western edge), in one view split in two
// sub-views; each collects, draws and labels its own roads.
TEST(RoadsLayer, WebMercatorSplitViewDrawsBothSides) {
    constexpr int32_t W = 200375083; // the Web Mercator half-width in decimetres
    // Origins on whole tens of decimetres, as the packed points need: 0.03
    // pixel inside the wrap line.
    constexpr int32_t W10 = W / 10 * 10;
    // W10 is 200375080, 3 decimetres short of W. The first copy ends there and the second starts
    // at -W10, the same meridian seen from the other side.
    RoadQueue q({TPoint{W10 - RoadModule::Width, RoadModule::B}, TPoint{-W10, RoadModule::B}});
    // Two classes are labelled: the highway's label is checked in its own band of rows, the urban
    // main road's by comparing the halves.
    q.Element->SetRoadShowText(6, true);
    q.Element->SetRoadShowText(5, true);
    TQRenderSurface surface;
    surface.Queue = q.F.Queue.get();
    TQMOBaseMapper view;
    view.SetSize(800, 300);
    // The wrap width and projection are set before the view rectangle, which runs past W and needs
    // both to be split.
    view.GetPaintStruc()->WrapHalfWidth = W;
    view.GetPaintStruc()->ViewProjection = 5;
    // The view is two module widths wide with W in its middle. At 800 pixels the wrap line falls
    // on column 400, and each half shows one copy of the module.
    view.SetViewRect(TRect{W - RoadModule::Width, RoadModule::B + RoadModule::Height, W + RoadModule::Width,
                           RoadModule::B},
                     false, false);
    view.AttachRenderer(&surface, nullptr);
    // grab paints the widget at once, so the surface is rendered here. RGB32 gives the pixels one
    // fixed layout for the comparisons.
    const QImage img = view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    img.save(QString::fromStdString(::testing::TempDir() + "roads_webmercator_split.png"));
    // The view holds a pointer to the local surface, so it is detached as soon as the picture is
    // taken.
    view.DetachRenderer();
    // The columns used below assume one image pixel per widget unit; a scaled grab would be wider
    // than 800.
    ASSERT_EQ(img.width(), 800);
    // The highway reaches past the area on both sides, so past the wrap line
    // in the eastern copy: its part, and so its label, differ between the
    // halves. Everything else is alike.
    auto dark = [&](int x, int y) {
        // The same limit as in Black, for a QImage.
        const QRgb p = img.pixel(x, y);
        return qRed(p) < 64 && qGreen(p) < 64 && qBlue(p) < 64;
    };
    int differ = 0, eastLabel = 0, westLabel = 0;
    // Compares each pixel of the eastern half with the one 400 columns further on. Columns 2 to
    // 397 leave out two pixels at either edge of a half, where lines are cut off.
    for (int y = 0; y < 300; ++y)
        for (int x = 2; x < 398; ++x) {
            // Rows 138 to 162 hold the highway and its label, which may differ between the halves.
            // They are only searched for dark pixels, and continue keeps them out of the
            // comparison.
            if (y >= 138 && y <= 162) {
                eastLabel += dark(x, y);
                westLabel += dark(x + 400, y);
                continue;
            }
            differ += img.pixel(x, y) != img.pixel(x + 400, y);
        }
    EXPECT_EQ(differ, 0);
    // Each half must have a highway label of its own; one label for the whole view would leave one
    // of these counts near 0.
    EXPECT_GT(eastLabel, 50);
    EXPECT_GT(westLabel, 50);
    const TColor inner = TQControlerRoadNetwork::InnerColor(0x0000FF);
    // Equal halves could also both be blank, so one highway pixel is checked against its expected
    // colour. It is rebuilt channel by channel because TColor and QRgb order them differently.
    EXPECT_EQ(img.pixel(30, 150), qRgb(ColorRed(inner), ColorGreen(inner), ColorBlue(inner)));
}

} // namespace
