// The overlay controller: order of painting by pixels, the drawn list,
// printing, the zoom controls and registered layers; and the built-in
// painters (ruler panel, trip route, search marks, markers).
#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>

#include <QImage>
#include <cstdlib>
#include <stdexcept>

#include "display/layers/B8RenderElementCoordGrid.h"
#include "display/painters/B8ControlerRenderRouteBearing.h"
#include "display/painters/B8ControlerRenderIcon.h"
#include "display/render/QBitMapImageGrid.h"
#include "display/render/B8OverlaySettings.h"
#include "display/render/QRenderRecorder.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ManagerMapInteractionBase.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8ManagerMapInteractionBasic.h"
#include "display/view/B8OverlayPainters.h"
#include "display/view/tests/support/BusLog.h"
#include "display/view/tests/support/MapRig.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8SearchResults.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageList.h"
#include "platform/gfx/Text.h"

using platform::TBitmap32;

namespace {

constexpr uint32_t kBack = 0xFF204060;
const std::string kData = std::string(BRAKON_SOURCE_DIR) + "/data/";

// An overlay controller over a 600 x 400 picture of NZTM at 0.01 pixel per
// decimetre, the locator's application folder given.
struct Overlay {
    testsupport::TempDir dir;
    TBitmap32 bmp{600, 400};
    TQMOPaintStruc ps;
    TPoint buffer[16];
    TB8ControlerRenderOverlay overlay;
    explicit Overlay(const std::string& app = kData) {
        testsupport::ModulesTestLocator::Install(dir / "user/", app);
        bmp.Clear(kBack);
        InitMapObjectPaintStruct(ps, &bmp.Canvas(), {0, 0, 600, 400}, {17400000, 54040000, 17460000, 54000000}, 0.01,
                                 false, &bmp);
        ps.ViewProjection = 2;
        ps.CoordSystem = GetProjectionRecord(0);
        ps.PointBuffer = buffer;
        ps.PointBufferCapacity = 16;
        ps.FullPass = 1;
    }
    ~Overlay() {
        TB8ControlerRuler::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
    }
    int32_t Paint(std::vector<TQCBaseRenderElement*>* drawn, bool onScreen) {
        int32_t n = -1;
        overlay.Paint(ps, drawn, onScreen, n);
        return n;
    }
    TPoint W(int x, int y) const { return {17400000 + x * 100, 54000000 + (400 - y) * 100}; }
};

TEST(OverlayController, ShippedPicturesAreSoundFiles) {
    const std::string pngs = kData + "BrakonMapZoomInImage.png " + kData + "BrakonMapZoomOutImage.png " + kData +
                             "BrakonMapZoomSliderImage.png " + kData + "BrakonMapZoomSlideImage.png";
    ASSERT_EQ(std::system(("pngcheck -q " + pngs + " > /dev/null").c_str()), 0)
        << "pngcheck (Debian package pngcheck) finds a fault in the zoom pictures";
    FILE* p = popen(("identify -format '%m %w %h\\n' " + kData + "BrakonRouteImages.bmp").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr) << "identify (Debian package imagemagick) is needed";
    pclose(p);
    EXPECT_STREQ(line, "BMP3 36 24\n");
}

TEST(OverlayController, LayersUnderGridsAndZoomControlsOnTop) {
    Overlay o;
    int calls = 0;
    o.overlay.AddPaintLayer(&o, [&](TQMOPaintStruc& ps) {
        ++calls;
        ps.TargetBitmap->Canvas().Brush.Style = platform::bsSolid;
        ps.TargetBitmap->Canvas().Brush.Color = 0x0000FF;
        ps.TargetBitmap->Canvas().FillRect({0, 0, 600, 400});
    });
    o.overlay.SetShowCoordGrid(true);
    o.overlay.SetShowZoomBar(true);
    ASSERT_TRUE(o.overlay.GetShowZoomBar());
    std::vector<TQCBaseRenderElement*> drawn;
    EXPECT_EQ(o.Paint(&drawn, true), 2);
    EXPECT_EQ(calls, 1);
    // The registered layer's red is under the grid line at x = 100 (a 1 km
    // line 100 pixels in) and under the scale bar.
    EXPECT_EQ(o.bmp.Pixel(350, 250), 0xFFFF0000u);
    EXPECT_NE(o.bmp.Pixel(100, 250), 0xFFFF0000u);
    const TRect bar = o.overlay.GetMapScale().GetRecorder().ReadHead(o.overlay.GetMapScale().GetRecorder().GetRecord(0)).Extent;
    EXPECT_NE(o.bmp.Pixel(bar.Left + 2, bar.Bottom - 2), 0xFFFF0000u);
    // The zoom-in button lies over the grid's first label and the layer.
    const TRect in = o.overlay.GetZoomInRect();
    EXPECT_EQ(in, (TRect{5, 5, 29, 29}));
    EXPECT_EQ(o.bmp.Pixel(16, 16) & 0xFFFFFF, 0x303030u); // the plus sign
    // Both elements are in the drawn list, and their records answer hits.
    EXPECT_EQ(drawn[0], static_cast<TQCBaseRenderElement*>(&o.overlay.GetCoordGrid()));
    EXPECT_EQ(drawn[1], static_cast<TQCBaseRenderElement*>(&o.overlay.GetMapScale()));
    EXPECT_GE(o.overlay.GetMapScale().GetRecorder().HitTest({bar.Left + 3, bar.Top + 3}, true, nullptr), 0);
    EXPECT_GE(o.overlay.GetCoordGrid().GetRecorder().HitTest({100, 200}, true, nullptr), 0);
}

TEST(OverlayController, SliderThumbSitsAtTheScalesRow) {
    Overlay o;
    o.overlay.SetShowScaleBar(false);
    o.overlay.SetShowZoomBar(true);
    o.Paint(nullptr, true);
    const TRect track = o.overlay.GetSliderRect();
    EXPECT_EQ(track, (TRect{5, 29, 29, 149}));
    EXPECT_EQ(o.overlay.GetZoomOutRect(), (TRect{5, 149, 29, 173}));
    const int row = TB8ManagerMapInteractionBasic::ScaleToSliderY(track, 0.01);
    // The thumb's blue at its centre, on that row.
    EXPECT_EQ(o.bmp.Pixel(17, row) & 0xFFFFFF, 0x3A6EA5u);
    EXPECT_NE(o.bmp.Pixel(17, row - 6) & 0xFFFFFF, 0x3A6EA5u);
}

TEST(OverlayController, MissingZoomImageLeavesTheBarOff) {
    testsupport::TempDir empty;
    Overlay o(empty / "app/");
    BusLog log;
    o.overlay.SetShowZoomBar(true);
    EXPECT_FALSE(o.overlay.GetShowZoomBar());
    EXPECT_EQ(log.log, (std::vector<std::string>{"Overlay"}));
    EXPECT_EQ(o.overlay.GetZoomInRect(), kEmptyRect);
}

TEST(OverlayController, ZoomControlRectanglesGoToTheInteractionManager) {
    Overlay o;
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::Instance();
    holder->SetManagerClass<TB8ManagerMapInteractionBasic>();
    TB8ManagerMapInteractionBase* manager = holder->GetManager();
    ASSERT_NE(manager, nullptr);
    o.overlay.SetShowZoomBar(true);
    EXPECT_TRUE(manager->ZoomControlsShown);
    EXPECT_EQ(manager->ZoomInRect, o.overlay.GetZoomInRect());
    EXPECT_EQ(manager->SliderRect, o.overlay.GetSliderRect());
    EXPECT_EQ(manager->ZoomOutRect, o.overlay.GetZoomOutRect());
    o.overlay.SetShowZoomBar(false);
    EXPECT_FALSE(manager->ZoomControlsShown);
    TB8ControlerMainMapInteractor::ReleaseInstance();
}

TEST(OverlayController, RectanglesRestoredWhenAPainterFails) {
    Overlay o;
    o.ps.SubViewCount = 1;
    o.ps.SubViews[0] = {{0, 0, 300, 400}, {17400000, 54040000, 17430000, 54000000}, 300};
    o.ps.SavedPixelRect = o.ps.PixelRect;
    o.ps.SavedWorldRect = o.ps.WorldRect;
    o.overlay.AddPaintLayer(&o, [](TQMOPaintStruc& ps) {
        EXPECT_EQ(ps.PixelRect.Right, 300);
        throw std::runtime_error("layer failed");
    });
    EXPECT_THROW(o.Paint(nullptr, true), std::runtime_error);
    EXPECT_EQ(o.ps.PixelRect, (TRect{0, 0, 600, 400}));
    EXPECT_EQ(o.ps.WorldRect, (TRect{17400000, 54040000, 17460000, 54000000}));
}

// A view split at the 180 degree seam paints each overlay in the sub-view
// whose world its point lies in, at that sub-view's pixels.
TEST(OverlayController, SplitViewDrawsEachMarkInItsOwnSubView) {
    Overlay o;
    o.overlay.SetShowScaleBar(false);
    o.ps.SubViewCount = 2;
    o.ps.SubViews[0] = {{0, 0, 300, 400}, {17400000, 54040000, 17430000, 54000000}, 300};
    o.ps.SubViews[1] = {{300, 0, 600, 400}, {17800000, 54040000, 17830000, 54000000}, 600};
    o.ps.SavedPixelRect = o.ps.PixelRect;
    o.ps.SavedWorldRect = o.ps.WorldRect;
    TB8SearchResultRoot root(nullptr, 0, "Results");
    const TPoint at[] = {{17410000, 54020000}, {17810000, 54030000}};
    for (TPoint p : at) {
        auto* r = dynamic_cast<TB8SearchResult*>(root.AddChildOfClass(root.GetResultClass()));
        ASSERT_NE(r, nullptr);
        r->SetLocation(p);
    }
    root.SetResultCount(2);
    o.overlay.SearchResults = &root;
    o.Paint(nullptr, true);
    // Left: pixel (100, 200); right: 300 + 100 = 400 across, 100 down.
    const struct { int x, y; bool mark; } rows[] = {
        {100, 200, true}, {400, 100, true},
        {100, 100, false}, // the right one placed with the left sub-view's pixels
        {400, 200, false}, // the left one placed with the right sub-view's pixels
    };
    for (const auto& r : rows) {
        if (r.mark) {
            EXPECT_EQ(o.bmp.PixelColor(r.x - 5, r.y), TColor(0)) << r.x; // the outline
        }
        EXPECT_EQ(o.bmp.Pixel(r.x, r.y) != kBack, r.mark) << r.x << "," << r.y;
    }
    EXPECT_EQ(o.ps.PixelRect, (TRect{0, 0, 600, 400}));
}

// A printed page draws its own grid and scale bar as its options ask: the
// screen's are left off it, as are the label panels.
TEST(OverlayController, PrintingLeavesGridBarAndPanelsOff) {
    Overlay o;
    o.overlay.SetShowCoordGrid(true);
    ASSERT_TRUE(o.overlay.GetShowScaleBar());
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    ruler->SetActive(true);
    ruler->AddPoint(o.W(200, 100));
    ruler->AddPoint(o.W(300, 150));
    EXPECT_EQ(o.Paint(nullptr, false), 0);
    EXPECT_EQ(o.bmp.Pixel(100, 200), kBack); // no grid
    EXPECT_EQ(o.bmp.Pixel(300, 397), kBack); // no bar
    // The same overlay on screen draws both there.
    o.bmp.Clear(kBack);
    EXPECT_EQ(o.Paint(nullptr, true), 0);
    EXPECT_NE(o.bmp.Pixel(100, 200), kBack);
    EXPECT_NE(o.bmp.Pixel(300, 397), kBack);
    o.bmp.Clear(kBack);
    EXPECT_EQ(o.Paint(nullptr, false), 0);
    // The ruler's panel (below its points) is not filled when printing.
    TBitmap32 onScreen(600, 400);
    onScreen.Clear(kBack);
    o.ps.TargetBitmap = &onScreen;
    const TRect panel = PaintRulerOverlay(o.ps, true);
    EXPECT_NE(onScreen.Pixel(panel.Left + 1, panel.Bottom - 2), kBack);
    EXPECT_EQ(o.bmp.Pixel(panel.Left + 1, panel.Bottom - 2) , kBack);
}

TEST(OverlayController, QuickPassLeavesTheGridOutOfTheDrawnList) {
    Overlay o;
    o.overlay.SetShowCoordGrid(true);
    o.ps.FullPass = 0;
    std::vector<TQCBaseRenderElement*> drawn;
    EXPECT_EQ(o.Paint(&drawn, true), 1);
    EXPECT_EQ(drawn[0], static_cast<TQCBaseRenderElement*>(&o.overlay.GetMapScale()));
}

TEST(OverlayController, LayerRegisteredTwicePaintsTwiceAndGoesInOneCall) {
    Overlay o;
    int calls = 0;
    const int owner = 0, other = 0;
    o.overlay.AddPaintLayer(&owner, [&](TQMOPaintStruc&) { ++calls; });
    o.overlay.AddPaintLayer(&other, [&](TQMOPaintStruc&) { calls += 100; });
    o.overlay.AddPaintLayer(&owner, [&](TQMOPaintStruc&) { ++calls; });
    o.Paint(nullptr, true);
    EXPECT_EQ(calls, 102);
    o.overlay.RemovePaintLayers(&owner);
    EXPECT_EQ(o.overlay.GetLayerCount(), 1);
    calls = 0;
    o.Paint(nullptr, true);
    EXPECT_EQ(calls, 100);
}

TEST(OverlayController, NoContentMeansNoOverlayPass) {
    testsupport::TempDir dir;
    testsupport::ModulesTestLocator::Install(dir / "user/", kData);
    TB8ControlerRenderOverlay overlay;
    overlay.SetShowScaleBar(false);
    EXPECT_FALSE(overlay.HasContent(kRigView));
    {
        TB8Mapper::SetOverlayPainter(&overlay);
        MapRig<TB8ManagerMapInteractionBasic> rig;
        rig.map->Widget()->grab();
        EXPECT_EQ(overlay.GetPaintCount(), 0);
        overlay.SetShowScaleBar(true);
        rig.map->Widget()->grab();
        EXPECT_EQ(overlay.GetPaintCount(), 1);
        EXPECT_EQ(rig.map->GetOverlayDrawnCount(), 1);
    }
    TB8Mapper::SetOverlayPainter(nullptr);
    delete TQControlerIO::AccessInstance(0);
    TQControlerIO::AccessInstance(2);
}

TEST(OverlayController, SwitchesFollowTheBus) {
    Overlay o;
    o.overlay.SubscribeMessages();
    BusLog log;
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->PostFlag(nullptr, true, {msgShowCoordGridChanged});
    bus->PostFlag(nullptr, true, {msgShowCoordGridChanged}); // no change: no post
    bus->PostFlag(nullptr, false, {msgShowScaleBarChanged});
    EXPECT_TRUE(o.overlay.GetShowCoordGrid());
    EXPECT_FALSE(o.overlay.GetShowScaleBar());
    EXPECT_EQ(log.log, (std::vector<std::string>{"Overlay", "Overlay"}));
    o.overlay.UnsubscribeMessages();
}

// ---- Painters -----------------------------------------------------------

TEST(RulerOverlay, OnePointShowsTheStartSquareAndOnePointsText) {
    Overlay o;
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    ruler->SetActive(true);
    ruler->AddPoint(o.W(200, 100));
    const TRect p = PaintRulerOverlay(o.ps, true);
    platform::TCanvas& c = o.bmp.Canvas();
    c.Font = platform::TFont{"Arial", 10, clWhite, true, false};
    const int w = platform::CanvasTextWidth(c, TB8ControlerUnits::Instance()->FormatDistance(0) + " (1 points)");
    EXPECT_EQ(p.Right - p.Left, std::max(w + 10, 10 + 0));
    // The raised square: white top-left edge at (197, 97).
    EXPECT_NE(o.bmp.Pixel(197, 97), kBack);
}

TEST(RulerOverlay, PanelPushedLeftAtTheRightEdge) {
    Overlay o;
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    ruler->SetActive(true);
    ruler->AddPoint(o.W(590, 100));
    ruler->AddPoint(o.W(598, 120));
    const TRect p = PaintRulerOverlay(o.ps, true);
    EXPECT_EQ(p.Right, 600);
    EXPECT_GT(p.Right - p.Left, 60);
}

// A ruler's panel is beside the ruler or not drawn: a ruler panned wholly
// out of sight leaves the view as it was, its length and area in no box at
// a corner of the map. A ruler whose side crosses the view keeps its panel.
TEST(RulerOverlay, PanelOnlyForARulerInSight) {
    struct Row {
        const char* what;
        std::vector<TPoint> points; // in the view's pixels
        bool panel;
    };
    const Row rows[] = {
        {"in the open", {{100, 100}, {150, 100}, {150, 150}, {100, 150}}, true},
        {"its corner in the top right", {{590, -40}, {640, -40}, {640, 10}, {590, 10}}, true},
        {"just beyond the top right", {{604, -54}, {654, -54}, {654, -4}, {604, -4}}, false},
        {"far beyond the top right", {{900, -350}, {950, -350}, {950, -300}, {900, -300}}, false},
        {"beyond the right", {{620, 200}, {670, 200}, {670, 250}, {620, 250}}, false},
        {"above the top", {{300, -80}, {350, -80}, {350, -30}, {300, -30}}, false},
        {"beyond the bottom left", {{-80, 430}, {-30, 430}, {-30, 480}, {-80, 480}}, false},
        {"one point beyond the top right", {{700, -100}}, false},
        {"a side across the view", {{-50, 200}, {650, 210}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Overlay o;
        TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
        ruler->SetActive(true);
        for (const TPoint q : row.points) ruler->AddPoint(o.W(q.X, q.Y));
        const TRect p = PaintRulerOverlay(o.ps, true);
        int ink = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) ink += o.bmp.Pixel(x, y) != kBack;
        if (row.panel) {
            EXPECT_GT(p.Right - p.Left, 60);
            EXPECT_NE(o.bmp.Pixel(p.Left + 2, p.Bottom - 2), kBack);
        } else {
            EXPECT_EQ(p, kEmptyRect);
            EXPECT_EQ(ink, 0);
        }
    }
}

// The panel's total and the legs' own labels are written in one colour: the
// full-strength pixels of that colour inside a leg's label that the leg's
// label alone does not have belong to another text covering it.
TEST(RulerOverlay, PanelTextsCoverNoLegLabel) {
    struct Row {
        const char* what;
        std::vector<std::pair<int, int>> points;
    };
    const Row rows[] = {
        {"east along the bottom, then north", {{100, 300}, {400, 300}, {400, 100}}},
        {"closed: east, north, back", {{100, 300}, {400, 300}, {400, 100}, {100, 300}}},
        {"along the view's bottom", {{100, 390}, {400, 390}, {400, 200}}},
    };
    const TColor32 ink = platform::Color32(OverlaySettings().RulerInfoTextColor);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Overlay o;
        TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
        ruler->SetActive(true);
        std::vector<TPoint> world;
        for (auto [x, y] : row.points) {
            ruler->AddPoint(o.W(x, y));
            world.push_back(o.W(x, y));
        }
        PaintRulerOverlay(o.ps, true);
        // The legs' labels alone, on a picture of their own.
        TBitmap32 legs(600, 400);
        legs.Clear(kBack);
        TQMOPaintStruc alone = o.ps;
        alone.TargetBitmap = &legs;
        alone.TargetCanvas = &legs.Canvas();
        legs.Canvas().Font = platform::TFont{"Arial", 10, clWhite, true, false};
        TB8ControlerRenderRouteBearing* bearing = TB8ControlerRenderRouteBearing::Instance();
        bearing->DrawLegLabels(alone, OverlaySettings().RulerInfoTextColor, true, OverlaySettings().RulerAngleMode,
                               OverlaySettings().RulerDistanceMode, static_cast<int32_t>(world.size()), world.data());
        ASSERT_FALSE(bearing->GetLastLabels().empty());
        int inked = 0, covered = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                if ((o.bmp.Pixel(x, y) | 0xFF000000u) != (ink | 0xFF000000u)) continue;
                ++inked;
                bool inLabel = false;
                for (const TB8LegLabel& l : bearing->GetLastLabels())
                    inLabel = inLabel || (x >= l.Rect.Left && x < l.Rect.Right && y >= l.Rect.Top && y < l.Rect.Bottom);
                covered += inLabel && (legs.Pixel(x, y) | 0xFF000000u) != (ink | 0xFF000000u);
            }
        EXPECT_GT(inked, 100);
        EXPECT_EQ(covered, 0);
        TB8ControlerRuler::ReleaseInstance();
    }
}

// The ruler measures ground in the Web map, as the scale bar does: its
// total along the geodesic, a leg's own length too, and in the Rhumbline
// mode the rhumb line's; NZTM keeps the grid's length (within its own
// stretch of the ground, under 1 % this far from its meridian) and the
// same rhumb lines. Lengths from GeographicLib's GeodSolve (as PROJ's
// geod gives them) and its RhumbSolve on the sphere of a nautical mile to
// the minute (-e 6366707.0195 0).
TEST(RulerOverlay, GroundLengthAgainstGeodesicsInBothViewsAndModes) {
    struct Leg {
        double geodesic, rhumb; // metres
    };
    struct Row {
        const char* place;
        std::vector<std::pair<double, double>> points; // latitude, longitude
        std::vector<Leg> legs;
    };
    const Row rows[] = {
        {"Chatham Islands, Waitangi to Owenga", {{-43.95, -176.56}, {-44.02, -176.37}}, {{17112.686772, 17066.734962}}},
        {"across 180 degrees, and on east",
         {{-37.50, 179.80}, {-37.55, -179.85}, {-37.60, -179.70}},
         {{31432.312853, 31341.163143}, {14365.681468, 14331.143207}}},
        {"Auckland", {{-36.85, 174.76}, {-36.92, 174.85}}, {{11167.646555, 11157.437870}}},
        {"Campbell Island", {{-52.55, 169.10}, {-52.50, 169.25}}, {{11601.909852, 11563.316971}}},
    };
    TB8ControlerProjection* projection = ProductProjection();
    TB8OverlaySettings& set = OverlaySettings();
    const uint8_t savedMode = set.RulerDistanceMode, savedAngle = set.RulerAngleMode;
    set.RulerAngleMode = 0;
    // A leg label's number, in the kilometres it is written in.
    auto kilometres = [](const std::string& text) {
        EXPECT_NE(text.find("km"), std::string::npos) << text;
        return std::strtod(text.c_str(), nullptr);
    };
    for (const uint8_t view : {mpNZTM, mpEPSG3857})
        for (const uint8_t mode : {1, 2})
            for (const Row& row : rows) {
                SCOPED_TRACE(std::string(row.place) + (view == mpNZTM ? " in NZTM" : " in the Web map") +
                             (mode == 1 ? ", projected line" : ", rhumb line"));
                projection->CurrentProjection = view;
                set.RulerDistanceMode = mode;
                Overlay o;
                o.overlay.SetShowScaleBar(false);
                TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
                ruler->SetActive(true);
                for (auto [lat, lon] : row.points) {
                    TQDoublePoint g;
                    if (view == mpNZTM) {
                        ASSERT_TRUE(LatLongToTM(lat, lon, g.X, g.Y));
                    } else {
                        // The Web map's own numbers run on east past 180 degrees.
                        g = {(lon < 0 ? lon + 360 : lon) / 180 * MercatorHalfWidth, LatitudeToMercatorY(lat)};
                    }
                    TPoint p;
                    ASSERT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
                    ruler->AddPoint(p);
                }
                // The whole line in a 600 x 400 view with room about it.
                const TRect b = ruler->GetBounds();
                const double scale = 500.0 / std::max(WorldRectWidth(b), WorldRectHeight(b) * 3 / 2);
                const TPoint c = WorldRectCenter(b);
                const int32_t hw = int32_t(300 / scale), hh = int32_t(200 / scale);
                InitMapObjectPaintStruct(o.ps, &o.bmp.Canvas(), {0, 0, 600, 400},
                                         {c.X - hw, c.Y + hh, c.X + hw, c.Y - hh}, scale, false, &o.bmp);
                o.ps.ViewProjection = view;
                PaintRulerOverlay(o.ps, true);

                double ground = 0, rhumb = 0;
                for (const Leg& leg : row.legs) ground += leg.geodesic, rhumb += leg.rhumb;
                if (view == mpEPSG3857)
                    EXPECT_NEAR(ruler->GetLength(), ground, 0.5);
                else
                    EXPECT_NEAR(ruler->GetLength() / ground, 1.0, 0.01);
                const std::vector<TB8LegLabel>& labels = TB8ControlerRenderRouteBearing::Instance()->GetLastLabels();
                ASSERT_EQ(labels.size(), row.legs.size());
                for (size_t i = 0; i < labels.size(); ++i) {
                    const double km = kilometres(labels[i].Text);
                    if (mode == 2) {
                        EXPECT_NE(labels[i].Text.find("(RL)"), std::string::npos) << labels[i].Text;
                        EXPECT_NEAR(km, row.legs[i].rhumb / 1000, 0.0006) << labels[i].Text;
                    } else if (view == mpEPSG3857) {
                        EXPECT_NEAR(km, row.legs[i].geodesic / 1000, 0.0006) << labels[i].Text;
                    } else {
                        EXPECT_NEAR(km / (row.legs[i].geodesic / 1000), 1.0, 0.01) << labels[i].Text;
                    }
                }
                TB8ControlerRuler::ReleaseInstance();
            }
    set.RulerDistanceMode = savedMode;
    set.RulerAngleMode = savedAngle;
    projection->CurrentProjection = mpNZTM;
    delete projection;
}

TEST(RulerOverlay, CrossingRulerHasNoAreaNorClosingLine) {
    Overlay o;
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    ruler->SetActive(true);
    for (TPoint q : {TPoint{100, 100}, TPoint{300, 300}, TPoint{300, 100}, TPoint{100, 300}}) ruler->AddPoint(o.W(q.X, q.Y));
    ASSERT_EQ(ruler->GetArea(), 0);
    PaintRulerOverlay(o.ps, false);
    EXPECT_EQ(o.bmp.Pixel(100, 200), kBack); // the closing side would run down x = 100
    // A closed square does get its dotted closing side.
    TB8ControlerRuler::ReleaseInstance();
    ruler = TB8ControlerRuler::Instance();
    ruler->SetActive(true);
    for (TPoint q : {TPoint{100, 100}, TPoint{300, 100}, TPoint{300, 300}, TPoint{100, 300}}) ruler->AddPoint(o.W(q.X, q.Y));
    ASSERT_GT(ruler->GetArea(), 0);
    o.bmp.Clear(kBack);
    PaintRulerOverlay(o.ps, false);
    int dots = 0;
    for (int y = 110; y < 290; ++y) dots += o.bmp.Pixel(100, y) != kBack;
    EXPECT_GT(dots, 60);
    EXPECT_LT(dots, 120);
}

class FakeTrip : public IB8OverlayTrip {
public:
    std::vector<TPoint> markers;
    std::vector<uint8_t> route; // one block
    bool IsPlanning() override { return true; }
    bool HasRouteToShow() override { return true; }
    int32_t GetMarkerCount() override { return int32_t(markers.size()); }
    TPoint GetMarkerPoint(int32_t i) override { return markers[size_t(i)]; }
    bool IsSolved() override { return false; }
    TRect GetSolvedBounds() override { return kEmptyRect; }
    int32_t GetRouteCount() override { return 0; }
    const uint8_t* GetRouteBlock(int32_t, size_t& size) override {
        size = 0;
        return nullptr;
    }
};

TEST(TripOverlay, BackdropWithoutTheRouteFileWhichIsNotLookedForAgain) {
    testsupport::TempDir empty;
    Overlay o(empty / "app/");
    FakeTrip trip;
    trip.markers = {o.W(100, 100), o.W(200, 200)};
    o.overlay.Trip = &trip;
    o.overlay.SetShowScaleBar(false);
    o.Paint(nullptr, true);
    o.Paint(nullptr, true);
    EXPECT_EQ(o.overlay.GetRouteImageLookups(), 1);
    EXPECT_TRUE(o.overlay.GetRouteImagesFailed());
    // The backdrop: black at 0x55 over the picture, grown by 10 pixels.
    EXPECT_NE(o.bmp.Pixel(150, 150), kBack);
    EXPECT_NE(o.bmp.Pixel(91, 150), kBack);
    EXPECT_EQ(o.bmp.Pixel(80, 150), kBack);
}

TEST(TripOverlay, MarkersDrawnAndIconSizesRestored) {
    Overlay o;
    FakeTrip trip;
    trip.markers = {o.W(100, 100), o.W(300, 200), o.W(500, 300)};
    o.overlay.Trip = &trip;
    ASSERT_TRUE(o.overlay.EnsureRouteImages());
    EXPECT_EQ(o.overlay.GetRouteImages().GetCount(), 3);
    TB8ControlerRenderIconBase* icons = TB8ControlerRenderIconBase::Instance(TB8ControlerRenderIcon::New);
    icons->SetMinIconSize(5);
    icons->SetMaxIconSize(50);
    PaintTripRoute(o.ps, trip, &o.overlay.GetRouteImages());
    EXPECT_EQ(icons->GetMinIconSize(), 5);
    EXPECT_EQ(icons->GetMaxIconSize(), 50);
    // Start green, end red, the marker's picture at its point.
    // Colour classes: the sheet's cells are resampled to the drawn size.
    auto near = [&](TPoint c, int rgbClass) {
        for (int dy = -20; dy <= 20; ++dy)
            for (int dx = -10; dx <= 10; ++dx) {
                const uint32_t p = o.bmp.Pixel(c.X + dx, c.Y + dy);
                const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                const int cls = r > 200 && b > 200 && g < 80 ? 3 : g > 150 && r < 100 ? 0 : r > 200 && g > 180 && b < 100 ? 1
                                : r > 180 && g < 80 && b < 80                                    ? 2
                                                                                                 : -1;
                if (cls == rgbClass) return true;
            }
        return false;
    };
    EXPECT_TRUE(near({100, 100}, 0));
    EXPECT_TRUE(near({300, 200}, 1));
    EXPECT_TRUE(near({500, 300}, 2));
    EXPECT_FALSE(near({500, 300}, 3)); // magenta is transparent
    TB8ControlerRenderIconBase::ReleaseInstance();
}

TEST(SearchOverlay, SquaresAroundResults) {
    Overlay o;
    TB8SearchResultRoot root(nullptr, 0, "Results");
    auto* r = dynamic_cast<TB8SearchResult*>(root.AddChildOfClass(root.GetResultClass()));
    ASSERT_NE(r, nullptr);
    r->SetLocation(o.W(300, 200));
    root.SetResultCount(1);
    PaintSearchMarks(o.ps, &root);
    EXPECT_EQ(o.bmp.PixelColor(295, 200), TColor(0));   // the outline
    EXPECT_NE(o.bmp.Pixel(300, 200), kBack);            // the translucent fill
    EXPECT_NE(o.bmp.PixelColor(300, 200), TColor(0));
    EXPECT_EQ(o.bmp.Pixel(307, 200), kBack);
}

// Only the current results are marked: not the children kept past the
// count (a search that found less, cleared results), nor a result without a
// location, wherever the null point would land.
TEST(SearchOverlay, OnlyCurrentResultsWithALocationAreMarked) {
    struct Case {
        const char* what;
        int32_t count;
        bool firstLocated;
        std::vector<TPoint> marked; // pixels
    };
    const Case cases[] = {
        {"all three current", 3, true, {{100, 100}, {300, 200}, {500, 300}}},
        {"one current", 1, true, {{100, 100}}},
        {"cleared", 0, true, {}},
        {"the first without a location", 2, false, {{300, 200}}},
    };
    for (const Case& c : cases) {
        Overlay o;
        TB8SearchResultRoot root(nullptr, 0, "Results");
        for (TPoint at : {TPoint{100, 100}, TPoint{300, 200}, TPoint{500, 300}}) {
            auto* r = dynamic_cast<TB8SearchResult*>(root.AddChildOfClass(root.GetResultClass()));
            ASSERT_NE(r, nullptr);
            r->SetLocation(o.W(at.X, at.Y));
        }
        if (!c.firstLocated) static_cast<TB8SearchResult*>(root.GetChild(0))->SetLocation(kEmptyPoint);
        root.SetResultCount(c.count);
        PaintSearchMarks(o.ps, &root);
        // No pixel changed outside the marks' squares; each mark is there.
        int stray = 0;
        for (int y = 0; y < o.bmp.Height(); ++y)
            for (int x = 0; x < o.bmp.Width(); ++x) {
                bool inMark = false;
                for (TPoint at : c.marked) inMark = inMark || (std::abs(x - at.X) <= 5 && std::abs(y - at.Y) <= 5);
                stray += !inMark && o.bmp.Pixel(x, y) != kBack;
            }
        EXPECT_EQ(stray, 0) << c.what;
        for (TPoint at : c.marked) EXPECT_EQ(o.bmp.PixelColor(at.X - 5, at.Y), TColor(0)) << c.what;
    }
}

TEST(MarkerOverlay, HiddenFolderHidesItsMarkers) {
    Overlay o;
    platform::TImageList images(16, 16);
    TBitmap32 icon(16, 16);
    icon.Clear(0xFF00FF00);
    images.AddMasked(icon, 0xFF00FF);
    TB8MapMarkerRoot root(nullptr, 0, "Markers");
    auto* shown = dynamic_cast<TB8MapMarkerFolder*>(root.AddChildOfClass(&TB8MapMarkerFolder::StaticClass()));
    auto* hidden = dynamic_cast<TB8MapMarkerFolder*>(root.AddChildOfClass(&TB8MapMarkerFolder::StaticClass()));
    ASSERT_TRUE(shown && hidden);
    AddMapMarker(shown, o.W(100, 100), mpNZTM);
    AddMapMarker(hidden, o.W(300, 200), mpNZTM);
    hidden->SetShowMarkers(false);
    PaintMapMarkers(o.ps, &root, images);
    EXPECT_EQ(o.bmp.Pixel(100 - 15 + 8, 100 - 27 + 3), 0xFF00FF00u);
    EXPECT_EQ(o.bmp.Pixel(300 - 15 + 8, 200 - 27 + 3), kBack);
}

// A marker's text is written beside its flag, never over it.
TEST(MarkerOverlay, TextBesideItsFlag) {
    platform::TImageList images(32, 32);
    TBitmap32 icon(32, 32);
    icon.Clear(0xFF00FF00);
    images.AddMasked(icon, 0xFF00FF);
    const std::string texts[] = {"A", platform::Utf8ToCp1252("P\u014Dneke"), "Wellington Harbour"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Overlay plain, labelled;
        TB8MapMarkerRoot root(nullptr, 0, "Markers");
        TB8MapMarker* marker = AddMapMarker(&root, plain.W(300, 200), mpNZTM);
        ASSERT_NE(marker, nullptr);
        PaintMapMarkers(plain.ps, &root, images);
        marker->SetText(text);
        PaintMapMarkers(labelled.ps, &root, images);
        int flag = 0, written = 0, overFlag = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                const bool onFlag = plain.bmp.Pixel(x, y) != kBack;
                flag += onFlag;
                const bool text = labelled.bmp.Pixel(x, y) != plain.bmp.Pixel(x, y);
                written += text;
                overFlag += text && onFlag;
            }
        EXPECT_EQ(flag, 32 * 32);
        EXPECT_GT(written, 0);
        EXPECT_EQ(overFlag, 0);
    }
}

// A marker is kept in NZTM whichever projection the map showed when it was
// made, and is drawn on the same ground point in either projection; the
// overlay knows it has something to draw there.
TEST(MarkerOverlay, MadeInEitherProjectionIsDrawnOnTheSameGround) {
    TB8ControlerProjection* projection = ProductProjection();
    const TPoint tm{17489960, 54276245}; // Wellington
    TPoint wm;
    ASSERT_EQ(projection->ConvertNativePoint(mpNZTM, mpEPSG3857, wm, tm), cpDone);
    auto ground = [&](uint8_t code) { return code == mpNZTM ? tm : wm; };
    platform::TImageList images(16, 16);
    TBitmap32 icon(16, 16);
    icon.Clear(0xFF00FF00);
    images.AddMasked(icon, 0xFF00FF);
    struct Row {
        uint8_t madeIn, shownIn;
    };
    const Row rows[] = {
        {mpNZTM, mpNZTM}, {mpNZTM, mpEPSG3857}, {mpEPSG3857, mpNZTM}, {mpEPSG3857, mpEPSG3857}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.madeIn) + " shown in " + std::to_string(row.shownIn));
        projection->CurrentProjection = row.shownIn;
        Overlay o;
        o.overlay.SetShowScaleBar(false);
        // 600 x 400 pixels at 0.01 pixel per decimetre, the ground point at (300, 200).
        const TPoint g = ground(row.shownIn);
        const TRect view{g.X - 30000, g.Y + 20000, g.X + 30000, g.Y - 20000};
        InitMapObjectPaintStruct(o.ps, &o.bmp.Canvas(), {0, 0, 600, 400}, view, 0.01, false, &o.bmp);
        o.ps.ViewProjection = row.shownIn;
        TB8MapMarkerRoot root(nullptr, 0, "Markers");
        ASSERT_NE(AddMapMarker(&root, ground(row.madeIn), row.madeIn), nullptr);
        o.overlay.MapMarkers = &root;
        o.overlay.MarkerImages = &images;
        EXPECT_TRUE(o.overlay.HasOverlay(view));
        const TRect elsewhere{view.Left + 1000000, view.Top, view.Right + 1000000, view.Bottom};
        EXPECT_FALSE(o.overlay.HasOverlay(elsewhere));
        o.Paint(nullptr, true);
        // The icon's top left lies 15 left of and 27 above the marker's pixel.
        int green = 0, left = 600, top = 400;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x)
                if (o.bmp.Pixel(x, y) == 0xFF00FF00u) {
                    ++green;
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
        EXPECT_EQ(green, 16 * 16);
        EXPECT_EQ(left, 300 - 15);
        EXPECT_EQ(top, 200 - 27);
    }
    projection->CurrentProjection = mpNZTM;
    delete projection;
}

} // namespace

#include "mapdata/objects/tests/support/MOBlockBuilder.h"

namespace {

class FakeEdit : public IB8OverlayEdit {
public:
    TQMOBlock block;
    bool handles = true;
    TRect bounds = kEmptyRect;
    const uint8_t* GetEditBlock() override { return block.empty() ? nullptr : block.data(); }
    bool GetShowHandles() override { return handles; }
    int32_t GetHandleSize() override { return 7; }
    void SetEditBounds(const TRect& r) override { bounds = r; }
};

TEST(EditOverlay, SmallStretchedTextWidensTheLabelBounds) {
    Overlay o;
    FakeEdit edit;
    // A square 100 pixels wide and a text 2 pixels tall (200 dm at 0.01) at (400, 300).
    edit.block = testsupport::MOBlockBuilder()
                     .Points(mokPolygon, {o.W(100, 100), o.W(200, 100), o.W(200, 200), o.W(100, 200)})
                     .StretchedText(o.W(400, 300), "ABCDEFGHIJ", 200)
                     .Build();
    const TRect label = PaintEditedObject(o.ps, edit, true);
    // The rough box: 2 x 10 = 20 pixels wide round the anchor.
    EXPECT_NEAR(label.Right, o.W(410, 0).X, 100);
    EXPECT_NEAR(label.Bottom, o.W(0, 301).Y, 100);
    EXPECT_EQ(label.Left, o.W(100, 0).X);
    EXPECT_EQ(edit.bounds, (TRect{label.Left - 1000, label.Top + 1000, label.Right + 1000, label.Bottom - 1000}));
    // The text is too small to be drawn: only the panel's shadow is there.
    EXPECT_EQ(o.bmp.Pixel(400, 300), o.bmp.Pixel(402, 297));
}

TEST(EditOverlay, PointsHandlesAndClosingSide) {
    Overlay o;
    FakeEdit edit;
    edit.block = testsupport::MOBlockBuilder()
                     .Points(mokPolygon, {o.W(100, 100), o.W(200, 100), o.W(200, 200), o.W(100, 200)})
                     .Build();
    TBitmap32 plain(600, 400);
    plain.Clear(kBack);
    o.ps.TargetBitmap = &plain;
    PaintEditedObject(o.ps, edit, false); // no panel: the lines and handles only
    // The closing side down x = 100 in the edit line colour (green).
    EXPECT_EQ(plain.Pixel(100, 150), 0xFF00FF00u);
    // The cross at the centre of a lone polygon.
    EXPECT_EQ(plain.Pixel(152, 150), 0xFF00FF00u);
    EXPECT_EQ(plain.Pixel(150, 153), 0xFF00FF00u);
    // Handles: the first point's square is 9 pixels (its white edge at x = 96),
    // the others 7 (at x = 197 for the point at 200).
    EXPECT_NE(plain.Pixel(96, 100), 0xFF00FF00u);
    EXPECT_NE(plain.Pixel(96, 100), kBack);
    EXPECT_NE(plain.Pixel(197, 99), kBack);
    EXPECT_EQ(plain.Pixel(196, 99), kBack);
    // Without handles, no squares.
    plain.Clear(kBack);
    edit.handles = false;
    PaintEditedObject(o.ps, edit, false);
    EXPECT_EQ(plain.Pixel(197, 99), kBack);
}

// A selected points object is places, not a path: with the leg labels and
// the panel switched on it draws exactly what it draws with them off (its
// squares and handles), while a line through the same points gains labels.
TEST(EditOverlay, APointsObjectHasNoLegLabelsNorTotal) {
    TB8OverlaySettings& set = OverlaySettings();
    const TB8OverlaySettings saved = set;
    Overlay o;
    FakeEdit edit;
    const std::vector<TPoint> places{o.W(100, 100), o.W(300, 120), o.W(320, 300)};
    const auto paint = [&](uint8_t kind, int mode) {
        set.EditAngleMode = mode;
        set.EditDistanceMode = mode;
        edit.block = testsupport::MOBlockBuilder().Points(kind, places).Build();
        TBitmap32 shot(600, 400);
        shot.Clear(kBack);
        o.ps.TargetBitmap = &shot;
        PaintEditedObject(o.ps, edit, true);
        o.ps.TargetBitmap = &o.bmp;
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) pixels.push_back(shot.Pixel(x, y));
        return pixels;
    };
    EXPECT_EQ(paint(mokPolypoint, 1), paint(mokPolypoint, 0));
    EXPECT_NE(paint(mokPolyline, 1), paint(mokPolyline, 0)) << "a line's legs are labelled";
    set = saved;
}

// In the Web map a marker and the object under edit lie where the map's
// view puts them (east of 180 degrees past the wrap line): drawn in a view
// wholly east of the line (drawn a world west), in one across it (split in
// two sub-views) and in one wholly west of it, each once.
TEST(EditOverlay, EditedObjectAndMarkerEastOf180InTheWebMap) {
    TB8ControlerProjection* projection = ProductProjection();
    projection->CurrentProjection = mpEPSG3857;
    constexpr int32_t W = 200375083;
    const int32_t y = -54000000;
    platform::TImageList images(16, 16);
    TBitmap32 icon(16, 16);
    icon.Clear(0xFF0000FFu);
    images.AddMasked(icon, 0xFF00FF);
    const struct {
        const char* what;
        int32_t left; // of a view 60000 decimetres wide
    } rows[] = {{"wholly east of 180", W + 1000000}, {"across 180", W - 30000}, {"wholly west of 180", W - 1060000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Overlay o;
        o.overlay.SetShowScaleBar(false);
        const TRect view{row.left, y + 20000, row.left + 60000, y - 20000};
        InitMapObjectPaintStruct(o.ps, &o.bmp.Canvas(), {0, 0, 600, 400}, view, 0.01, false, &o.bmp);
        o.ps.ViewProjection = mpEPSG3857;
        o.ps.WrapHalfWidth = W;
        PrepareSubViews(o.ps);
        // The polygon left of the view's middle, the marker right of it.
        auto world = [&](int x, int py) { return TPoint{row.left + x * 100, y + (200 - py) * 100}; };
        FakeEdit edit;
        edit.handles = false;
        edit.block = testsupport::MOBlockBuilder()
                         .Points(mokPolygon, {world(150, 150), world(250, 150), world(250, 250), world(150, 250)})
                         .Build();
        o.overlay.Edit = &edit;
        TB8MapMarkerRoot root(nullptr, 0, "Markers");
        ASSERT_NE(AddMapMarker(&root, world(400, 200), mpEPSG3857), nullptr);
        o.overlay.MapMarkers = &root;
        o.overlay.MarkerImages = &images;
        o.Paint(nullptr, true);
        int blue = 0;
        for (int py = 0; py < 400; ++py)
            for (int x = 0; x < 600; ++x) blue += o.bmp.Pixel(x, py) == 0xFF0000FFu;
        EXPECT_EQ(blue, 16 * 16);
        EXPECT_EQ(o.bmp.Pixel(400 - 15, 200 - 27), 0xFF0000FFu);
        EXPECT_EQ(o.bmp.Pixel(150, 200), 0xFF00FF00u); // the closing side
        EXPECT_EQ(o.bmp.Pixel(250, 200), 0xFF00FF00u);
        o.overlay.Edit = nullptr;
    }
    projection->CurrentProjection = mpNZTM;
    delete projection;
}

// A selected line across 180 degrees in the Web map, its view split at the
// wrap line: each side is labelled once, as in a view that is not split
// (the same text pixels), its legs on either side of the line and across it.
TEST(EditOverlay, ALineAcross180IsLabelledOnce) {
    TB8ControlerProjection* projection = ProductProjection();
    projection->CurrentProjection = mpEPSG3857;
    TB8OverlaySettings& set = OverlaySettings();
    const TB8OverlaySettings saved = set;
    set.EditAngleMode = 0;
    set.EditDistanceMode = 1;
    set.EditInfoTextColor = 0xFF00FF;
    set.EditLineColor = kBack & 0xFFFFFF; // the lines unseen: the texts alone count
    constexpr int32_t W = 200375083;
    const int32_t y = -54000000;
    const TRect view{W - 30000, y + 20000, W + 30000, y - 20000};
    auto textPixels = [&](bool split, const std::vector<TPoint>& line) {
        Overlay o;
        o.overlay.SetShowScaleBar(false);
        InitMapObjectPaintStruct(o.ps, &o.bmp.Canvas(), {0, 0, 600, 400}, view, 0.01, false, &o.bmp);
        o.ps.ViewProjection = mpEPSG3857;
        o.ps.WrapHalfWidth = split ? W : 0;
        PrepareSubViews(o.ps);
        FakeEdit edit;
        edit.handles = false;
        edit.block = testsupport::MOBlockBuilder().Points(mokPolyline, line).Build();
        o.overlay.Edit = &edit;
        o.Paint(nullptr, true);
        o.overlay.Edit = nullptr;
        int n = 0;
        for (int py = 0; py < 400; ++py)
            for (int x = 0; x < 600; ++x) n += o.bmp.Pixel(x, py) == 0xFFFF00FFu;
        return n;
    };
    const struct {
        const char* what;
        std::vector<TPoint> line;
    } rows[] = {
        {"one leg across", {{W - 20000, y - 5000}, {W + 25000, y + 8000}}},
        {"legs either side", {{W - 25000, y - 8000}, {W - 5000, y + 9000}, {W + 5000, y - 9000}, {W + 25000, y + 8000}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int whole = textPixels(false, row.line);
        EXPECT_GT(whole, 30);
        EXPECT_EQ(textPixels(true, row.line), whole);
    }
    set = saved;
    projection->CurrentProjection = mpNZTM;
    delete projection;
}

// The panel shows how big the shape is: drawn either way round, the same
// polygon gets the same area text (no minus sign for a clockwise ring).
// The panel's figures beside an edited polygon and line in the Web map
// are ground ones, against GeographicLib's Planimeter (area and perimeter
// of the polygon, length of the open line): at the Chathams, across 180
// degrees and at Wellington. In NZTM they stay the grid's.
TEST(EditOverlay, TotalsInTheWebMapAreOnTheGround) {
    struct Row {
        const char* place;
        std::vector<std::pair<double, double>> ring; // latitude, longitude
    };
    const Row rows[] = {
        {"Chathams", {{-44.0, -176.6}, {-44.0, -176.4}, {-43.9, -176.4}, {-43.9, -176.6}}},
        {"across 180", {{-37.5, 179.8}, {-37.55, -179.85}, {-37.6, -179.7}, {-37.65, 179.9}}},
        {"Wellington", {{-41.3, 174.7}, {-41.3, 174.8}, {-41.2, 174.8}}},
    };
    auto planimeter = [](const std::vector<std::pair<double, double>>& points, bool line) {
        const std::string in = ::testing::TempDir() + "brakon_totals_" + std::to_string(::getpid()) + ".txt";
        {
            std::ofstream s(in);
            s.precision(12);
            for (auto [lat, lon] : points) s << lat << ' ' << lon << '\n';
        }
        std::pair<double, double> got{-1, -1};
        if (FILE* p = popen(("Planimeter " + std::string(line ? "-l " : "") + "< '" + in + "' 2>/dev/null").c_str(),
                            "r")) {
            char text[256];
            int n = 0;
            while (std::fgets(text, sizeof text, p))
                std::sscanf(text, "%d %lf %lf", &n, &got.first, &got.second);
            pclose(p);
        }
        std::remove(in.c_str());
        EXPECT_GE(got.first, 0) << "Planimeter comes with the Debian package geographiclib-tools";
        return got; // perimeter or length, area
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.place);
        std::vector<TPoint> mercator, grid;
        for (auto [lat, lon] : row.ring) {
            // The Web map's own numbers run on east past 180 degrees.
            TPoint m, g;
            ASSERT_TRUE(MetresToDecimetres((lon < 0 ? lon + 360 : lon) / 180 * MercatorHalfWidth, m.X) &&
                        MetresToDecimetres(LatitudeToMercatorY(lat), m.Y));
            TQDoublePoint tm;
            ASSERT_TRUE(LatLongToTM(lat, lon, tm.X, tm.Y) && MetresToDecimetres(tm.X, g.X) &&
                        MetresToDecimetres(tm.Y, g.Y));
            mercator.push_back(m);
            grid.push_back(g);
        }
        const auto polygon = planimeter(row.ring, false);
        const auto line = planimeter(row.ring, true);
        // Both the polygon and the same points as a line; the same points
        // once more as a points object, which has no length.
        const TQMOBlock web = testsupport::MOBlockBuilder()
                                  .Points(mokPolygon, mercator)
                                  .Points(mokPolypoint, mercator)
                                  .Points(mokPolyline, mercator)
                                  .Build();
        double area = 0, length = 0;
        EditedTotals(web.data(), mpEPSG3857, area, length);
        // Within what the points' 0.1 m grid moves them.
        EXPECT_NEAR(area / std::fabs(polygon.second), 1.0, 1e-5);
        EXPECT_NEAR(length, polygon.first + line.first, 0.5);
        // NZTM: the grid's figures, the block's own, the points object's
        // path counted in neither.
        const TQMOBlock nztm = testsupport::MOBlockBuilder()
                                   .Points(mokPolypoint, grid)
                                   .Points(mokPolygon, grid)
                                   .Points(mokPolyline, grid)
                                   .Build();
        const TQMOBlock lines = testsupport::MOBlockBuilder().Points(mokPolygon, grid).Points(mokPolyline, grid).Build();
        EditedTotals(nztm.data(), mpNZTM, area, length);
        EXPECT_DOUBLE_EQ(area, std::fabs(GetMapDataBlockTotalArea(lines.data())));
        EXPECT_DOUBLE_EQ(length, GetMapDataBlockTotalLength(lines.data()));
        EXPECT_DOUBLE_EQ(GetMapDataBlockTotalLength(nztm.data()), GetMapDataBlockTotalLength(lines.data()));
        // A points object alone: no total at all.
        const TQMOBlock points = testsupport::MOBlockBuilder().Points(mokPolypoint, mercator).Build();
        EditedTotals(points.data(), mpEPSG3857, area, length);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(area, 0);
    }
}

TEST(EditOverlay, AreaTextIsTheSameWhicheverWayThePolygonRuns) {
    TB8OverlaySettings& set = OverlaySettings();
    const TB8OverlaySettings saved = set;
    set.EditAngleMode = 0; // no leg labels: only the panel's texts differ
    set.EditDistanceMode = 0;
    Overlay o;
    FakeEdit edit;
    auto paint = [&](std::vector<TPoint> ring) {
        edit.block = testsupport::MOBlockBuilder().Points(mokPolygon, ring).Build();
        TBitmap32 shot(600, 400);
        shot.Clear(kBack);
        o.ps.TargetBitmap = &shot;
        PaintEditedObject(o.ps, edit, true);
        o.ps.TargetBitmap = &o.bmp;
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) pixels.push_back(shot.Pixel(x, y));
        return pixels;
    };
    // Counter-clockwise with y up (a positive area), then clockwise, from the
    // same first point.
    const auto positive = paint({o.W(100, 300), o.W(300, 300), o.W(300, 150), o.W(100, 150)});
    const auto negative = paint({o.W(100, 300), o.W(100, 150), o.W(300, 150), o.W(300, 300)});
    set = saved;
    ASSERT_LT(GetMapDataBlockTotalArea(edit.block.data()), 0);
    EXPECT_TRUE(positive == negative);
}

TEST(EditOverlay, IconDrawnSelectedWithinTheLabelBounds) {
    Overlay o;
    FakeEdit edit;
    // An icon 20 pixels square (2000 dm at 0.01) round (300, 200).
    const TPoint at = o.W(300, 200);
    edit.block = testsupport::MOBlockBuilder()
                     .TextPoint(at, "Hut", 3, 0, {at.X - 1000, at.Y + 1000, at.X + 1000, at.Y - 1000})
                     .Build();
    ASSERT_TRUE(MapObjectHasIcon(GetMapObjectEntry(edit.block.data(), 1)));
    TB8ControlerRenderIconBase* icons = TB8ControlerRenderIconBase::Instance(TB8ControlerRenderIcon::New);
    icons->DisplayType = irtZoomedIconSquare;
    const uint8_t before = icons->LabelSource;
    TBitmap32 plain(600, 400);
    plain.Clear(kBack);
    o.ps.TargetBitmap = &plain;
    const TRect label = PaintEditedObject(o.ps, edit, false);
    // The label bounds are the icon's drawn square.
    EXPECT_NEAR(label.Left, at.X - 1000, 100);
    EXPECT_NEAR(label.Right, at.X + 1000, 100);
    // Its frame in the edit line colour.
    int framed = 0;
    for (int y = 170; y < 230; ++y)
        for (int x = 270; x < 330; ++x) framed += plain.Pixel(x, y) == 0xFF00FF00u;
    EXPECT_GT(framed, 8);
    EXPECT_EQ(icons->LabelSource, before);
    TB8ControlerRenderIconBase::ReleaseInstance();
}

TEST(EditOverlay, EditedObjectCountsAsContent) {
    Overlay o;
    o.overlay.SetShowScaleBar(false);
    FakeEdit edit;
    o.overlay.Edit = &edit;
    EXPECT_FALSE(o.overlay.HasContent(o.ps.WorldRect));
    edit.block = testsupport::MOBlockBuilder().Points(mokPolyline, {o.W(100, 100), o.W(300, 100)}).Build();
    EXPECT_TRUE(o.overlay.HasContent(o.ps.WorldRect));
}

// The panel with a shape's area and length is at the shape, whole, or not
// drawn; the faint frame round the shape is the shape's own, never a box
// made of the view's edges (on screen the panel may reach them, beside its
// shape). The texts are written in a colour of their own: a panel shows as
// many of their pixels as it does in the open, or none.
TEST(EditOverlay, MeasurementsWholeAtTheShapeOrAbsent) {
    TB8OverlaySettings& set = OverlaySettings();
    const TB8OverlaySettings saved = set;
    set.EditAngleMode = 0;
    set.EditDistanceMode = 0;
    set.EditInfoTextColor = 0xFF00FF;
    struct Row {
        const char* what;
        int x, y;                     // the top left of a 50-pixel square
        std::vector<TPoint> crossings; // where its outline leaves the view
    };
    const Row rows[] = {
        {"in the open", 100, 100, {}},
        {"its corner in the top right", 590, -20, {{590, 0}, {599, 30}}},
        {"a sliver at the right", 585, 200, {{599, 200}, {599, 250}}},
        {"a sliver at the top right", 596, -46, {{596, 0}, {599, 4}}},
        {"beyond the top right", 650, -100, {}},
    };
    int whole = -1;
    for (const Row& row : rows)
        for (const bool onScreen : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (onScreen ? " on screen" : " printed"));
            Overlay o;
            FakeEdit edit;
            edit.handles = false;
            const int x = row.x, y = row.y;
            edit.block = testsupport::MOBlockBuilder()
                             .Points(mokPolygon, {o.W(x, y + 50), o.W(x + 50, y + 50), o.W(x + 50, y), o.W(x, y)})
                             .Build();
            PaintEditedObject(o.ps, edit, onScreen);
            int text = 0, stray = 0;
            for (int py = 0; py < 400; ++py)
                for (int px = 0; px < 600; ++px) {
                    const uint32_t c = o.bmp.Pixel(px, py);
                    text += c == 0xFFFF00FFu;
                    const bool edge = px == 0 || px == 599 || py == 0 || py == 399;
                    bool crossing = false;
                    for (const TPoint q : row.crossings)
                        crossing = crossing || (std::abs(px - q.X) <= 2 && std::abs(py - q.Y) <= 2);
                    stray += !onScreen && edge && !crossing && c != kBack;
                }
            if (whole < 0) whole = text; // the first row shows them in the open
            if (!onScreen) EXPECT_EQ(text, 0);
            else if (text != 0) EXPECT_EQ(text, whole);
            EXPECT_EQ(stray, 0);
        }
    set = saved;
    EXPECT_GT(whole, 50);
}

// The same on the main map itself, panned as a person pans it: the panel's
// texts are whole or absent, and with the shape panned out of sight the map
// shows what it shows without it.
TEST(EditOverlay, PannedMapShowsMeasurementsWholeOrNothing) {
    TB8OverlaySettings& set = OverlaySettings();
    const TB8OverlaySettings saved = set;
    set.EditAngleMode = 0;
    set.EditDistanceMode = 0;
    set.EditInfoTextColor = 0xFF00FF;
    testsupport::TempDir dir;
    testsupport::ModulesTestLocator::Install(dir / "user/", kData);
    TB8ControlerRenderOverlay overlay;
    overlay.SetShowScaleBar(false);
    TB8Mapper::SetOverlayPainter(&overlay);
    FakeEdit edit;
    edit.handles = false;
    // A square 50 pixels wide, its top left at (100, 100) in the rig's first view.
    edit.block = testsupport::MOBlockBuilder()
                     .Points(mokPolygon, {{10000, 15000}, {15000, 15000}, {15000, 20000}, {10000, 20000}})
                     .Build();
    struct Row {
        const char* what;
        TRect view;
        bool seen;
    };
    const Row rows[] = {
        {"in the open", kRigView, true},
        {"its corner in the top right", {-29000, 18000, 11000, -12000}, true},
        {"a sliver at the right", {-28500, 30000, 11500, 0}, true},
        {"beyond the top right", {-35000, 10000, 5000, -20000}, false},
    };
    int whole = -1;
    {
        MapRig<TB8ManagerMapInteractionBasic> rig;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            rig.map->SetViewRect(row.view, true, true);
            overlay.Edit = nullptr;
            const QImage bare = rig.map->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            overlay.Edit = &edit;
            const QImage shown = rig.map->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int text = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) text += shown.pixel(x, y) == 0xFFFF00FFu;
            if (whole < 0) whole = text;
            if (text != 0) EXPECT_EQ(text, whole);
            if (!row.seen) EXPECT_TRUE(shown == bare);
        }
    }
    TB8Mapper::SetOverlayPainter(nullptr);
    set = saved;
    EXPECT_GT(whole, 50);
    delete TQControlerIO::AccessInstance(0);
    TQControlerIO::AccessInstance(2);
}

// The edited shape's area and length keep clear of the labels of its own
// sides, found as for the ruler: ink inside a side's label that the labels
// alone do not have.
TEST(EditOverlay, PanelTextsCoverNoSideLabel) {
    TB8OverlaySettings& set = OverlaySettings();
    const TB8OverlaySettings saved = set;
    set.EditInfoTextColor = 0xFF00FF;
    struct Row {
        const char* what;
        int x, y, w, h;
    };
    const Row rows[] = {
        {"a square", 100, 100, 150, 150},
        {"a wide box", 100, 150, 400, 100},
        {"a box at the view's bottom", 100, 250, 200, 140},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Overlay o;
        FakeEdit edit;
        edit.handles = false;
        const std::vector<TPoint> ring{o.W(row.x, row.y + row.h), o.W(row.x + row.w, row.y + row.h),
                                       o.W(row.x + row.w, row.y), o.W(row.x, row.y)};
        edit.block = testsupport::MOBlockBuilder().Points(mokPolygon, ring).Build();
        PaintEditedObject(o.ps, edit, true);
        TBitmap32 sides(600, 400);
        sides.Clear(kBack);
        TQMOPaintStruc alone = o.ps;
        alone.TargetBitmap = &sides;
        alone.TargetCanvas = &sides.Canvas();
        TB8ControlerRenderRouteBearing* bearing = TB8ControlerRenderRouteBearing::Instance();
        bearing->DrawLegLabels(alone, set.EditInfoTextColor, true, set.EditAngleMode, set.EditDistanceMode,
                               static_cast<int32_t>(ring.size()), ring.data());
        ASSERT_FALSE(bearing->GetLastLabels().empty());
        int inked = 0, covered = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                if (o.bmp.Pixel(x, y) != 0xFFFF00FFu) continue;
                ++inked;
                bool inLabel = false;
                for (const TB8LegLabel& l : bearing->GetLastLabels())
                    inLabel = inLabel || (x >= l.Rect.Left && x < l.Rect.Right && y >= l.Rect.Top && y < l.Rect.Bottom);
                covered += inLabel && sides.Pixel(x, y) != 0xFFFF00FFu;
            }
        EXPECT_GT(inked, 100);
        EXPECT_EQ(covered, 0);
    }
    set = saved;
}

} // namespace

