// The print engine through a recording printer: the render scale per
// quality, the tiles and where they go, the north symbol, the title, and the
// failures it must report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "display/painters/QControlerRenderVectorBase.h"
#include "display/painters/tests/support/ProjTools.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QDialogs.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/tests/support/RecordingPrinter.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"
#include "display/render/QTextCache.h"

namespace {

// Fills each sub-view with one colour and counts the calls.
class FillSurface : public TQMapPrintRenderer {
public:
    int32_t GetBackgroundColor() const override { return 0; }
    void SetBackgroundColor(int32_t) override {}
    void Render(TQMOPaintStruc& ps, bool drawOverlays) override
    {
        ++Calls;
        Overlays.push_back(drawOverlays);
        Resolution = TQControlerRenderVectorBase::Instance()->Resolution;
        PrintFlag = ps.Flags1[0];
        if (Throw)
            throw std::runtime_error("render failed");
        CanvasDpi = ps.TargetCanvas->PixelsPerInch;
        CacheHeight = ps.TextCache ? ps.TextCache->Tables[0].Height : 0;
        CacheFontHeight = ps.TextCache ? -ps.TextCache->Tables[0].FontDescription.Height : 0;
        if (!Label) {
            ps.TargetBitmap->Clear(0xFF3366CCu);
            return;
        }
        // A map label as the painters write one: the canvas font in points.
        ps.TargetBitmap->Clear(0xFFFFFFFFu);
        WriteLabel(*ps.TargetCanvas);
    }
    static void WriteLabel(platform::TCanvas& canvas)
    {
        canvas.Font.Name = "Arial";
        canvas.Font.Size = 8;
        canvas.Font.Color = clBlack;
        canvas.Brush.Style = platform::bsClear;
        platform::CanvasTextOut(canvas, 20, 20, "Kaikoura");
    }
    bool Label = false;
    int CanvasDpi = 0;
    int CacheHeight = 0;
    int CacheFontHeight = 0; // of the turned fonts, in pixels
    int Calls = 0;
    std::vector<bool> Overlays;
    int32_t Resolution = 0;
    int PrintFlag = 0;
    bool Throw = false;
};

struct Engine {
    RecordingPrinter printer;
    // The page reads and keeps its options in a registry of the test's own.
    testsupport::ScratchRegistry scratchRegistry;
    TB8ManagerMapPrint manager;
    FillSurface surface;
    TQMOMapTransform transform;
    std::vector<std::string> messages;
    Engine(int paperW, int paperH, int dpi, TRect view)
    {
        SetShowMessageRunner([this](const std::string& m) { messages.push_back(m); });
        printer.CapsValue = {paperW, paperH, 0, 0, dpi, dpi};
        manager.Settings().SetAreaPercent(100);
        manager.Settings().SetMapTitle("");
        manager.PreparePrint(view);
    }
    ~Engine() { SetShowMessageRunner(nullptr); }
    void Quality(const char* caption) { manager.Settings().FindRow(caption)->MouseUp(8, 7, {0, 0, 100, 15}, nullptr); }
    bool Print() { return manager.PrintMap(nullptr, 1, true, "Brakon Map", &transform, &surface); }
};

} // namespace

TEST(MapPrintEngine, DefaultsAfterBuilding)
{
    RecordingPrinter printer;
    // The page reads and keeps its options in a registry of the test's own.
    testsupport::ScratchRegistry scratchRegistry;
    TB8ManagerMapPrint manager;
    TB8ManagerMapPrintSettings& page = manager.Settings();
    EXPECT_FALSE(page.GetPrintScaleBar());
    EXPECT_FALSE(page.GetPrintGrid());
    EXPECT_TRUE(page.GetPrintBorder());
    EXPECT_EQ(page.GetAreaPercent(), 95);
    EXPECT_EQ(page.GetPrintAreaMode(), 0);
    EXPECT_TRUE(page.IsLandscape());
    EXPECT_EQ(page.GetPrintQuality(), 1);
    EXPECT_TRUE(manager.ReadPrinterCaps());
    EXPECT_EQ(page.FindRow("Page Dimensions: 254 x 169 mm") != nullptr, true);
    printer.Index = -1;
    EXPECT_FALSE(manager.ReadPrinterCaps());
    EXPECT_NE(page.FindRow("No printer selected."), nullptr);
    EXPECT_FALSE(page.IsLandscape());
    EXPECT_EQ(page.PaperRect, (TRect{0, 0, 0, 0}));
}

// The page follows the map's view at once; the printer is first read when
// the program goes idle, however often the view changed before, and at
// once from then on.
TEST(MapPrintEngine, ViewChangesReadThePrinterFirstWhenIdle)
{
    RecordingPrinter printer;
    printer.CapsValue = {6000, 4000, 0, 0, 600, 600};
    // The page reads and keeps its options in a registry of the test's own.
    testsupport::ScratchRegistry scratchRegistry;
    TB8ManagerMapPrint manager;
    TB8ManagerMapPrintSettings& page = manager.Settings();
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    const std::string scaleBefore = page.GetScaleText();
    printer.PrinterAsks = 0;
    bus->PostRect(nullptr, TRect{0, 0, 1000, 500}, 0, {msgMapViewChanged});
    bus->PostRect(nullptr, TRect{10, 20, 2010000, 1020}, 0, {msgMapViewSettled});
    EXPECT_EQ(page.GetViewRect(), (TRect{10, 20, 2010000, 1020}));
    EXPECT_EQ(page.PaperRect, (TRect{0, 0, 0, 0}));
    EXPECT_EQ(page.FindRow("Test Printer"), nullptr);
    EXPECT_EQ(page.GetScaleText(), scaleBefore);
    EXPECT_EQ(printer.PrinterAsks, 0);

    bus->Post(nullptr, {msgAppIdle});
    EXPECT_NE(page.GetScaleText(), scaleBefore);
    EXPECT_EQ(page.GetScaleText(), " " + FormatWithThousands(page.GetPrintScale()));
    EXPECT_EQ(page.PaperRect, (TRect{0, 0, 6000, 4000}));
    EXPECT_NE(page.FindRow("Test Printer"), nullptr);
    EXPECT_NE(page.FindRow("Page Dimensions: 254 x 169 mm"), nullptr);

    printer.Names = {"Other Printer"};
    bus->PostRect(nullptr, TRect{0, 0, 1000, 500}, 0, {msgMapViewChanged});
    EXPECT_NE(page.FindRow("Other Printer"), nullptr);
}

TEST(MapPrintEngine, DraftTilesAndTheirPlaces)
{
    struct Case {
        const char* what;
        int paperW, paperH;
        TRect view;
        std::vector<int> widths, heights;
    } cases[] = {
        {"4000 x 3000 at s = 0.25", 4002, 3002, {0, 30000, 40000, 0}, {256, 256, 256, 232}, {256, 256, 238}},
        {"512 x 256: two tiles", 2050, 1026, {0, 10000, 20000, 0}, {256, 256}, {256}},
    };
    for (const Case& c : cases) {
        Engine e(c.paperW, c.paperH, 600, c.view);
        e.Quality("Draft");
        e.manager.Settings().SetPrintScaleBar(false);
        e.manager.Settings().FindRow("Print Map North Symbol")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
        ASSERT_TRUE(e.Print()) << c.what;
        EXPECT_EQ(e.manager.LastJob().RenderScale, 0.25) << c.what;
        ASSERT_EQ(e.printer.Images.size(), c.widths.size() * c.heights.size()) << c.what;
        size_t i = 0;
        int top = 1;
        for (int hgt : c.heights) {
            int left = 1;
            for (int wid : c.widths) {
                const RecordingPrinter::Sent& t = e.printer.Images[i++];
                EXPECT_EQ(t.Source.Right - t.Source.Left, wid) << c.what;
                EXPECT_EQ(t.Source.Bottom - t.Source.Top, hgt) << c.what;
                EXPECT_EQ(t.Dest, (TRect{left, top, left + 4 * wid, top + 4 * hgt})) << c.what;
                left += 4 * wid;
            }
            top += 4 * hgt;
        }
        EXPECT_EQ(e.printer.TitleAtBegin, "Brakon Map");
        EXPECT_EQ(e.printer.Begun, 1);
        EXPECT_EQ(e.printer.Ended, 1);
        EXPECT_EQ(e.surface.Calls, 1);
        EXPECT_EQ(e.surface.Overlays, std::vector<bool>{true});
        EXPECT_EQ(e.surface.Resolution, 150);
        EXPECT_EQ(e.surface.PrintFlag, 1);
    }
}

TEST(MapPrintEngine, RenderScalePerQuality)
{
    struct Case {
        const char* quality;
        double s;
        int renderDpi;
    } cases[] = {{"Draft", 0.25, 150}, {"Normal", 0.5, 300}, {"Detailed", 1.0, 600}};
    for (const Case& c : cases) {
        Engine e(4002, 3002, 600, {0, 30000, 40000, 0});
        e.Quality(c.quality);
        ASSERT_TRUE(e.Print()) << c.quality;
        EXPECT_EQ(e.manager.LastJob().RenderScale, c.s) << c.quality;
        EXPECT_EQ(e.manager.LastJob().RenderDpi, c.renderDpi) << c.quality;
        EXPECT_EQ(e.manager.LastJob().BitmapWidth, static_cast<int>(4000 * c.s)) << c.quality;
        // Pixels per decimetre: the bitmap's width over the view's.
        EXPECT_DOUBLE_EQ(e.manager.LastJob().MapScale, 4000 * c.s / 40000) << c.quality;
    }
}

TEST(MapPrintEngine, OffsetsNorthSymbolAndTitle)
{
    Engine e(6000, 4000, 600, {0, 20000, 40000, 0});
    e.printer.CapsValue.PhysicalOffsetX = 50;
    e.printer.CapsValue.PhysicalOffsetY = 60;
    e.manager.ReadPrinterCaps();
    e.Quality("Draft");
    e.manager.Settings().SetMapTitle("Lake Taupo");
    const TRect onPaper = e.manager.Settings().GetMapRectOnPaper();
    ASSERT_TRUE(e.Print());
    const TRect moved{onPaper.Left - 50, onPaper.Top - 60, onPaper.Right - 50, onPaper.Bottom - 60};
    EXPECT_EQ(e.manager.LastJob().PageMapRect, moved);
    EXPECT_EQ(e.printer.Images.front().Dest.Left, moved.Left);
    EXPECT_EQ(e.printer.Images.front().Dest.Top, moved.Top);
    // The north symbol: half an inch by an inch, a tenth of an inch in from
    // the map's bottom-left corner, sent last after the tiles.
    const TRect box{moved.Left + 60, moved.Bottom - 60 - 600, moved.Left + 60 + 300, moved.Bottom - 60};
    EXPECT_EQ(e.manager.LastJob().NorthBox, box);
    EXPECT_EQ(e.printer.Images.back().Dest, box);
    // Room above the map: the title is printed on the page above it.
    EXPECT_FALSE(e.manager.LastJob().TitleInMap);
    ASSERT_EQ(e.printer.Texts.size(), 1u);
    EXPECT_EQ(e.printer.Texts[0].Value, "Lake Taupo");
    const int th = e.manager.Settings().TitleFont.Size * 600 / 72;
    EXPECT_EQ(e.printer.Texts[0].Y, moved.Top - static_cast<int>(std::lround(1.25 * th)));

    // No room above: the title goes into the map, in a white box.
    Engine full(4002, 3002, 600, {0, 30000, 40000, 0});
    full.Quality("Draft");
    full.manager.Settings().SetMapTitle("Lake Taupo");
    full.manager.KeepLastBitmap = true;
    full.manager.Settings().SetPrintBorder(false);
    ASSERT_TRUE(full.Print());
    EXPECT_TRUE(full.manager.LastJob().TitleInMap);
    EXPECT_TRUE(full.printer.Texts.empty());
    const platform::TBitmap32* bitmap = full.manager.LastBitmap();
    ASSERT_NE(bitmap, nullptr);
    // The surface's blue under white at alpha 180, at the top centre.
    const uint32_t boxPixel = bitmap->Pixel(500, 1);
    EXPECT_GT((boxPixel >> 16) & 0xFF, 0x33u + 100);
    EXPECT_EQ(bitmap->Pixel(500, 400), 0xFF3366CCu);

    // "Show Map Title" unchecked: no title anywhere, above the map or in it.
    for (bool room : {true, false}) {
        Engine off(room ? 6000 : 4002, room ? 4000 : 3002, 600, room ? TRect{0, 20000, 40000, 0} : TRect{0, 30000, 40000, 0});
        off.Quality("Draft");
        off.manager.KeepLastBitmap = true;
        off.manager.Settings().SetPrintBorder(false);
        off.manager.Settings().SetMapTitle("Lake Taupo");
        off.manager.Settings().FindRow("Show Map Title")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
        ASSERT_TRUE(off.Print());
        EXPECT_TRUE(off.printer.Texts.empty());
        EXPECT_FALSE(off.manager.LastJob().TitleInMap);
        EXPECT_EQ(off.manager.LastBitmap()->Pixel(off.manager.LastJob().BitmapWidth / 2, 1), 0xFF3366CCu);
    }
}

TEST(MapPrintEngine, FailuresAreReported)
{
    TQControlerRenderVectorBase* renderer = TQControlerRenderVectorBase::Instance();
    renderer->Resolution = 72;
    {
        // A render that throws: the resolution comes back, nothing is begun.
        Engine e(4002, 3002, 600, {0, 30000, 40000, 0});
        e.surface.Throw = true;
        EXPECT_THROW(e.Print(), std::runtime_error);
        EXPECT_EQ(renderer->Resolution, 72);
        EXPECT_EQ(e.printer.Begun, 0);
    }
    {
        // The printer fails the page: false, a message, the document ended.
        Engine e(4002, 3002, 600, {0, 30000, 40000, 0});
        e.printer.FailEnd = true;
        EXPECT_FALSE(e.Print());
        EXPECT_EQ(e.printer.Ended, 1);
        EXPECT_EQ(e.messages.size(), 1u);
        EXPECT_EQ(renderer->Resolution, 72);
    }
    {
        // A map of 100 printer pixels or less prints nothing.
        Engine e(102, 102, 600, {0, 30000, 40000, 0});
        EXPECT_FALSE(e.Print());
        EXPECT_EQ(e.printer.Begun, 0);
        EXPECT_FALSE(e.manager.PrintMap(nullptr, 0, true, "x", &e.transform, &e.surface));
    }
    {
        // A bitmap too large is rendered at half the scale until it fits.
        Engine e(4002, 3002, 600, {0, 30000, 40000, 0});
        e.Quality("Detailed");
        e.manager.MaxRenderPixels = 1000 * 750;
        ASSERT_TRUE(e.Print());
        EXPECT_EQ(e.manager.LastJob().RenderScale, 0.25);
        EXPECT_EQ(e.manager.LastJob().BitmapWidth, 1000);
        // ... and a map that would fall below 100 pixels is not printed.
        e.manager.MaxRenderPixels = 99 * 99;
        EXPECT_FALSE(e.Print());
        EXPECT_EQ(e.messages.size(), 1u);
    }
    {
        // No surface: nothing.
        Engine e(4002, 3002, 600, {0, 30000, 40000, 0});
        EXPECT_FALSE(e.manager.PrintMap(nullptr, 1, true, "x", &e.transform, nullptr));
    }
}

TEST(MapPrintEngine, PreviewShowsPaperMapAndSize)
{
    Engine e(6000, 4000, 600, {0, 20000, 40000, 0});
    platform::TBitmap32 canvas(320, 240);
    e.manager.PaintPreview(canvas, {0, 0, 320, 240});
    // Paper 300 x 200 centred: white paper, a grey map in its middle.
    EXPECT_EQ(platform::ColorFrom32(canvas.Pixel(5, 120)), platform::clBtnFace);
    EXPECT_EQ(platform::ColorFrom32(canvas.Pixel(20, 25)), clWhite);
    EXPECT_EQ(platform::ColorFrom32(canvas.Pixel(160, 120)), clSPGray);
    EXPECT_EQ(e.manager.FormatPageSize({0, 0, 6000, 4000}), "254 x 169 mm");
    e.manager.Settings().SetMeasurementUnit(false);
    EXPECT_EQ(e.manager.FormatPageSize({0, 0, 6000, 4000}), "10.00 x 6.67 in");
}

// Labels keep their size on paper: at each quality the render bitmap's fonts
// are drawn at the render resolution (so is the text cache the painters
// measure with), render dpi / 96 times the screen's pixels; the furniture
// afterwards finds the canvas at the screen's 96 again.
TEST(MapPrintEngine, LabelsKeepTheirSizeOnPaper)
{
    auto inkHeight = [](const platform::TBitmap32& b) {
        int top = -1, bottom = -1;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if ((b.Pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    platform::TBitmap32 screen(300, 100);
    screen.Clear(0xFFFFFFFFu);
    FillSurface::WriteLabel(screen.Canvas());
    const int screenHeight = inkHeight(screen);
    ASSERT_GT(screenHeight, 5);
    platform::TBitmap32 cache(10, 10);
    cache.Canvas().Font.Name = "Verdana";
    cache.Canvas().Font.Size = 5;
    const int screenCache = platform::CanvasTextHeight(cache.Canvas(), "0");

    struct Case {
        const char* quality;
        int renderDpi;
    } cases[] = {{"Draft", 150}, {"Normal", 300}, {"Detailed", 600}};
    for (const Case& c : cases) {
        Engine e(4002, 3002, 600, {0, 30000, 40000, 0});
        e.Quality(c.quality);
        e.surface.Label = true;
        e.manager.KeepLastBitmap = true;
        e.manager.Settings().SetPrintBorder(false);
        ASSERT_TRUE(e.Print()) << c.quality;
        EXPECT_EQ(e.surface.CanvasDpi, c.renderDpi) << c.quality;
        const double grow = c.renderDpi / 96.0;
        const platform::TBitmap32& printed = *e.manager.LastBitmap();
        EXPECT_NEAR(inkHeight(printed), screenHeight * grow, 0.1 * screenHeight * grow) << c.quality;
        EXPECT_NEAR(e.surface.CacheHeight, screenCache * grow, 0.1 * screenCache * grow + 1) << c.quality;
        EXPECT_EQ(e.surface.CacheFontHeight, std::lround(5.0 * c.renderDpi / 72)) << c.quality;
        EXPECT_EQ(const_cast<platform::TBitmap32&>(printed).Canvas().PixelsPerInch, 96) << c.quality;
    }
}

// "Print Coordinate Grid" ticked as the user ticks it puts the grid on the
// page: lines over the map and the footer, in NZTM's numbers and, with
// latitude and longitude shown, as a graticule, in NZTM and in the Web map.
TEST(MapPrintEngine, TheCoordinateGridIsOnThePageWhenTicked)
{
    TB8ControlerProjection* projection = ProductProjection();
    struct Restore {
        TB8ControlerProjection* p;
        ~Restore() { delete p; }
    } restore{projection};
    struct Row {
        const char* what;
        uint8_t view;
        int display; // the coordinates shown
        TRect world;
    };
    const Row rows[] = {
        {"NZTM grid", mpNZTM, 0, {17400000, 54300000, 17600000, 54200000}},
        {"NZTM graticule", mpNZTM, 2, {16000000, 55000000, 19000000, 53500000}},
        {"Web map graticule at the Chathams", mpEPSG3857, 2,
         {204000000, -54400000, 205400000, -55100000}},
    };
    for (const Row& row : rows)
        for (const bool ticked : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (ticked ? ", ticked" : ", not ticked"));
            projection->CurrentProjection = row.view;
            projection->DisplaySystem = GetProjectionRecord(row.display);
            Engine e(6000, 4000, 150, row.world);
            e.manager.KeepLastBitmap = true;
            e.manager.Settings().SetMapTitle("");
            e.manager.Settings().SetPrintBorder(false);
            e.manager.Settings().FindRow("Print Map North Symbol")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
            ASSERT_FALSE(e.manager.Settings().GetPrintGrid());
            if (ticked)
                e.manager.Settings().FindRow("Print Coordinate Grid")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
            ASSERT_EQ(e.manager.Settings().GetPrintGrid(), ticked);
            projection->FillMapTransform(e.transform);
            ASSERT_TRUE(e.Print());
            const platform::TBitmap32* printed = e.manager.LastBitmap();
            ASSERT_NE(printed, nullptr);
            // Pixels off the surface's fill, away from the bands at the edges.
            int marked = 0;
            for (int y = printed->Height() / 8; y < printed->Height() * 7 / 8; ++y)
                for (int x = printed->Width() / 8; x < printed->Width() * 7 / 8; ++x)
                    marked += printed->Pixel(x, y) != 0xFF3366CCu;
            if (ticked)
                EXPECT_GT(marked, printed->Width()) << "grid lines across the map";
            else
                EXPECT_EQ(marked, 0);
        }
}

// Printed from the Web map with NZTM or NZMG numbers shown, "Print
// Coordinate Grid" ticked as the user ticks it puts that system's grid on
// the page, bent as the Web map bends it: where PROJ puts a crossing of two
// of its lines the page shows grid lines; in the middle of a cell it shows
// the map. At the Chathams east of 180 degrees and at Wellington.
TEST(MapPrintEngine, TheGridOfGridNumbersPrintsBentFromTheWebMap)
{
    constexpr double turn = 2 * 20037508.342789244;
    TB8ControlerProjection* projection = ProductProjection();
    struct Restore {
        TB8ControlerProjection* p;
        ~Restore() { delete p; }
    } restore{projection};
    struct Row {
        const char* what;
        int display;      // the coordinates shown
        const char* epsg; // easting, northing in that order for NZMG; northing first for NZTM
        double lat, lon;  // the view's centre
    };
    const Row rows[] = {
        {"NZTM at the Chathams", 0, "EPSG:2193", -44.0, -176.5},
        {"NZMG at Wellington", 3, "EPSG:27200", -41.25, 174.8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto centre = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857",
                                                  {std::to_string(row.lat) + " " + std::to_string(row.lon)});
        const auto grid = testsupport::RunCs2cs("EPSG:4326", row.epsg,
                                                {std::to_string(row.lat) + " " + std::to_string(row.lon)});
        ASSERT_EQ(centre.size(), 1u);
        ASSERT_EQ(grid.size(), 1u);
        const double cx = (centre[0][0] < 0 ? centre[0][0] + turn : centre[0][0]) * 10, cy = centre[0][1] * 10;
        projection->CurrentProjection = mpEPSG3857;
        projection->DisplaySystem = GetProjectionRecord(row.display);
        // About 100 km of ground across: lines 10 km apart.
        Engine e(6000, 4000, 150, {int32_t(cx - 700000), int32_t(cy + 470000), int32_t(cx + 700000), int32_t(cy - 470000)});
        e.manager.KeepLastBitmap = true;
        e.manager.Settings().SetPrintBorder(false);
        e.manager.Settings().FindRow("Print Coordinate Grid")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
        ASSERT_TRUE(e.manager.Settings().GetPrintGrid());
        projection->FillMapTransform(e.transform);
        ASSERT_TRUE(e.Print());
        const platform::TBitmap32* printed = e.manager.LastBitmap();
        ASSERT_NE(printed, nullptr);
        const TRect view = e.manager.Settings().GetViewRect();
        const double scale = e.manager.LastJob().MapScale;
        // A crossing of 10 km lines near the centre, and a cell's middle.
        const bool northingFirst = row.display == 0;
        const double east = std::round((northingFirst ? grid[0][1] : grid[0][0]) / 10000) * 10000;
        const double north = std::round((northingFirst ? grid[0][0] : grid[0][1]) / 10000) * 10000;
        const auto text = [&](double e, double n) {
            return northingFirst ? std::to_string(n) + " " + std::to_string(e) : std::to_string(e) + " " + std::to_string(n);
        };
        const auto at = testsupport::RunCs2cs(row.epsg, "EPSG:3857",
                                              {text(east, north), text(east + 10000, north - 10000), text(east + 5000, north + 5000)});
        ASSERT_EQ(at.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const int px = int(std::lround(((at[i][0] < 0 ? at[i][0] + turn : at[i][0]) * 10 - view.Left) * scale));
            const int py = printed->Height() - int(std::lround((at[i][1] * 10 - view.Bottom) * scale));
            ASSERT_TRUE(px > 1 && py > 1 && px < printed->Width() - 1 && py < printed->Height() - 1);
            int marked = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) marked += printed->Pixel(px + dx, py + dy) != 0xFF3366CCu;
            if (i < 2)
                EXPECT_GE(marked, 3) << "a crossing at " << px << ", " << py;
            else
                EXPECT_EQ(marked, 0) << "a cell's middle at " << px << ", " << py;
        }
    }
}

// The options ticked and chosen on the page as the user clicks them are the
// page's after a restart (the program's defaults read anew); a first run
// has the defaults.
TEST(MapPrintEngine, PrintOptionsAreKeptAcrossRestarts)
{
    testsupport::ScratchRegistry registry;
    TQAppControl::Instance();
    struct Release {
        ~Release() { TQAppControl::ReleaseInstance(); }
    } release;
    RecordingPrinter printer;
    {
        TB8ManagerMapPrint first;
        TB8ManagerMapPrintSettings& page = first.Settings();
        EXPECT_FALSE(page.GetPrintGrid());
        EXPECT_TRUE(page.GetPrintBorder());
        for (const char* row : {"Print Coordinate Grid", "Print Map Border", "Print Map Scale", "Draft", "Fit Width",
                                "Inches", "Show Map Title"})
            page.FindRow(row)->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
        ASSERT_TRUE(page.GetPrintGrid());
    }
    registry.Reload();
    TB8ManagerMapPrint next;
    const TB8ManagerMapPrintSettings& page = next.Settings();
    EXPECT_TRUE(page.GetPrintGrid());
    EXPECT_FALSE(page.GetPrintBorder());
    EXPECT_TRUE(page.GetPrintScaleBar());
    EXPECT_EQ(page.GetPrintQuality(), 0);
    EXPECT_EQ(page.GetPrintAreaMode(), 1);
    EXPECT_FALSE(page.IsMetric());
    EXPECT_FALSE(page.GetShowMapTitle());
    EXPECT_TRUE(page.GetPrintNorthSymbol());
    EXPECT_EQ(page.GetAreaPercent(), 95);
}
