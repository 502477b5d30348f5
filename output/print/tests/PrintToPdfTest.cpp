// A whole print into a real PDF file through Qt's PDF printer, read back with
// poppler's tools: the page's size and orientation, the map's pixels where the
// page puts them (with no seam between tiles), and the title as text.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/B8RenderSurface.h"
#include "display/render/QTextCache.h"
#include "display/render/tests/support/RenderTestItems.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Canvas.h"
#include "shell/B8DemoMap.h"
#include "mapdata/objects/CMapTypes.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8RenderSurfacePrint.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Printer.h"
#include "foundation/files/tests/support/ScratchRegistry.h"

namespace {

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brakon-print-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Cells of 100 render pixels: red and blue in turn.
TColor CellColor(int x, int y) { return ((x / 100) + (y / 100)) % 2 ? RGBColor(200, 0, 0) : RGBColor(0, 0, 200); }

} // namespace

TEST(PrintToPdf, A4LandscapeAt600Dpi)
{
    if (std::system("command -v pdftoppm >/dev/null && command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null") != 0)
        FAIL() << "poppler-utils (pdfinfo, pdftoppm, pdftotext) are needed: scripts/install-deps.sh installs them";
    TempDir dir;
    const std::string pdf = (dir.path / "map.pdf").string();
    platform::TQtPrinter printer;
    platform::SetPrinter(&printer);
    const std::vector<std::string> names = printer.Printers();
    ASSERT_EQ(names.back(), "Print to PDF");
    printer.SetPrinterIndex(static_cast<int>(names.size()) - 1);
    printer.SetOutputFileName(pdf);
    printer.SetResolution(600);
    printer.SetMargins(10, 10, 10, 10);
    printer.SetLandscape(true);

    TestQueue queue;
    TTestRenderElement* cells = queue.AddElement(queue.Queue.get(), "Cells");
    (void)cells;
    {
        // The page reads and keeps its options in a registry of the test's own.
        testsupport::ScratchRegistry scratchRegistry;
        TB8ManagerMapPrint manager;
        manager.KeepLastBitmap = true;
        TB8ManagerMapPrintSettings& page = manager.Settings();
        ASSERT_TRUE(manager.PreparePrint({0, 150000, 240000, 0}));
        EXPECT_EQ(page.ResolutionX, 600);
        EXPECT_NEAR(page.OffsetX, 10 / 25.4 * 600, 4); // Qt keeps margins in points
        page.SetMapTitle("Rotorua Lakes");
        page.SetTitleFont({"Arial", 14, clBlack, true, false});
        page.SetAreaPercent(80); // room above the map for the title
        TB8RenderSurfacePrint surface;
        surface.ScaleRatio = 0.01;
        surface.PaintOverlays = nullptr;
        surface.CloneRenderQueue(queue.Queue.get());
        auto* copy = dynamic_cast<TTestRenderElement*>(surface.QueueCopy()->GetChild(0));
        ASSERT_NE(copy, nullptr);
        copy->OnRender = [](TTestRenderElement&, TQMOPaintStruc& ps) {
            platform::TBitmap32& b = *ps.TargetBitmap;
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x)
                    b.SetPixel(x, y, platform::Color32(CellColor(x, y)));
        };
        TQMOMapTransform transform;
        ASSERT_TRUE(manager.PrintMap(nullptr, 1, false, "Brakon Map", &transform, &surface));
        EXPECT_EQ(manager.LastJob().RenderScale, 0.5);

        const std::string info = RunCommand("pdfinfo '" + pdf + "'");
        double w = 0, h = 0;
        const size_t at = info.find("Page size:");
        ASSERT_NE(at, std::string::npos) << info;
        std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
        EXPECT_NEAR(w, 841.89, 1) << info; // landscape A4
        EXPECT_NEAR(h, 595.28, 1) << info;
        EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
        const std::string text = RunCommand("pdftotext '" + pdf + "' -");
        EXPECT_NE(text.find("Rotorua Lakes"), std::string::npos) << text;

        RunCommand("pdftoppm -r 150 -png -singlefile '" + pdf + "' '" + (dir.path / "page").string() + "'");
        QImage image(QString::fromStdString((dir.path / "page.png").string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_NEAR(image.width(), 1754, 1);
        EXPECT_NEAR(image.height(), 1240, 1);
        // The map as placed on the page: printer pixels from the printable
        // area's corner, a quarter of them at 150 dpi.
        const TRect map = manager.LastJob().PageMapRect;
        const int ox = page.OffsetX, oy = page.OffsetY;
        int wrong = 0, checked = 0;
        for (int ry = 50; ry < manager.LastJob().BitmapHeight - 50; ry += 50)
            for (int rx = 50; rx < manager.LastJob().BitmapWidth - 150; rx += 50) {
                if (rx % 100 == 0 || ry % 100 == 0)
                    continue; // cell edges
                if (rx < 250 && ry > manager.LastJob().BitmapHeight - 400)
                    continue; // the north symbol
                // Render pixel (rx, ry) lies at printer (map + 2 r) and at 150 dpi a quarter of that.
                const int px = (map.Left + ox + 2 * rx + 1) / 4, py = (map.Top + oy + 2 * ry + 1) / 4;
                const QRgb got = image.pixel(px, py);
                const TColor want = CellColor(rx, ry);
                ++checked;
                if (std::abs(qRed(got) - ColorRed(want)) > 24 || std::abs(qBlue(got) - ColorBlue(want)) > 24)
                    ++wrong;
            }
        EXPECT_GT(checked, 100);
        EXPECT_EQ(wrong, 0);
        // No seam where the tiles meet: the column at render x = 256 (inside a cell).
        const int seam = (map.Left + ox + 2 * 256) / 4;
        for (int ry = 30; ry < 190; ry += 7) {
            const int py = (map.Top + oy + 2 * ry) / 4;
            const QRgb left = image.pixel(seam - 1, py), right = image.pixel(seam, py);
            EXPECT_LT(std::abs(qRed(left) - qRed(right)) + std::abs(qBlue(left) - qBlue(right)), 24) << ry;
        }
    }
    platform::SetPrinter(nullptr);
}

// The demo map printed at Normal to a 600-dpi A4 PDF, read back at 150 dpi,
// beside the same queue drawn directly by the screen's surface into a bitmap
// of the print's size, scale and resolution: the page's map must match it
// (ImageMagick's PSNR at least 30 dB), tiles and PDF writing included.
TEST(PrintToPdf, DemoMapMatchesADirectRender)
{
    if (std::system("command -v pdftoppm >/dev/null && command -v compare >/dev/null") != 0)
        FAIL() << "poppler-utils and ImageMagick are needed: scripts/install-deps.sh installs them";
    TempDir dir;
    const std::string pdf = (dir.path / "demo.pdf").string();
    TB8DemoMap demo(std::string(BRAKON_SOURCE_DIR) + "/data/", mpNZTM);
    ASSERT_TRUE(demo.IsInstalled()) << "the demo map is not installed under data/";
    platform::TQtPrinter printer;
    platform::SetPrinter(&printer);
    struct Unset {
        ~Unset() { platform::SetPrinter(nullptr); }
    } unset;
    printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
    printer.SetOutputFileName(pdf);
    printer.SetResolution(600);
    printer.SetMargins(10, 10, 10, 10);
    printer.SetLandscape(true);

    // Wellington, 20 km across.
    TQDoublePoint g;
    ASSERT_TRUE(LatLongToTM(-41.2865, 174.7762, g.X, g.Y));
    TPoint centre;
    MetresToDecimetres(g.X, centre.X);
    MetresToDecimetres(g.Y, centre.Y);
    const TRect view = WorldRectAround(centre, 200000, 140000);

    // The page reads and keeps its options in a registry of the test's own.
    testsupport::ScratchRegistry scratchRegistry;
    TB8ManagerMapPrint manager;
    manager.KeepLastBitmap = true;
    TB8ManagerMapPrintSettings& page = manager.Settings();
    ASSERT_TRUE(manager.PreparePrint(view));
    page.SetMapTitle("");
    page.SetPrintBorder(false);
    page.FindRow("Print Map North Symbol")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
    ASSERT_FALSE(page.GetPrintNorthSymbol());
    TB8RenderSurfacePrint surface;
    surface.ScaleRatio = 1000.0 / WorldRectWidth(view);
    surface.PaintOverlays = nullptr;
    surface.CloneRenderQueue(demo.GetQueue());
    TQMOMapTransform transform;
    ASSERT_TRUE(manager.PrintMap(nullptr, 1, false, "Brakon Map", &transform, &surface));
    const TB8ManagerMapPrint::TJob job = manager.LastJob();
    ASSERT_EQ(job.RenderDpi, 300);

    // The direct render: the screen's surface over the live queue.
    platform::TBitmap32 direct(job.BitmapWidth, job.BitmapHeight);
    direct.Canvas().PixelsPerInch = job.RenderDpi;
    {
        TQControlerRenderVectorBase* renderer = TQControlerRenderVectorBase::Instance();
        const int32_t kept = renderer->Resolution;
        renderer->Resolution = job.RenderDpi;
        std::vector<TPoint> points(32767);
        TQMOPaintStruc ps;
        InitMapObjectPaintStruct(ps, &direct.Canvas(), TRect{0, 0, job.BitmapWidth, job.BitmapHeight}, view,
                                 job.MapScale, true, &direct);
        TQTextCache cache;
        direct.Canvas().Font = {"Verdana", 12, clBlack, true, false};
        BuildTextCache(cache, 5, 1, 7, direct.Canvas(), 5, 15);
        ps.TextCache = &cache;
        ps.PointBuffer = points.data();
        ps.PointBufferCapacity = static_cast<uint16_t>(points.size());
        ps.WrapHalfWidth = -1;
        PrepareSubViews(ps);
        demo.GetSurface()->Render(ps, true);
        renderer->Resolution = kept;
    }
    const QImage halved = direct.Image().scaled(job.BitmapWidth / 2, job.BitmapHeight / 2, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation);

    RunCommand("pdftoppm -r 150 -png -singlefile '" + pdf + "' '" + (dir.path / "page").string() + "'");
    QImage image(QString::fromStdString((dir.path / "page.png").string()));
    ASSERT_FALSE(image.isNull());
    // The map on the page: printer pixels from the paper's corner, a quarter at 150 dpi.
    const int left = (job.PageMapRect.Left + page.OffsetX) / 4, top = (job.PageMapRect.Top + page.OffsetY) / 4;
    const QImage printed = image.copy(left + 2, top + 2, halved.width() - 4, halved.height() - 4);
    const QImage wanted = halved.copy(2, 2, halved.width() - 4, halved.height() - 4);
    ASSERT_TRUE(printed.save(QString::fromStdString((dir.path / "printed.png").string())));
    ASSERT_TRUE(wanted.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString((dir.path / "wanted.png").string())));
    const std::string psnr = RunCommand("compare -metric PSNR '" + (dir.path / "printed.png").string() + "' '" +
                                        (dir.path / "wanted.png").string() + "' null: 2>&1");
    double db = 0;
    ASSERT_EQ(std::sscanf(psnr.c_str(), "%lf", &db), 1) << psnr;
    EXPECT_GE(db, 30.0) << psnr;
    ::testing::Test::RecordProperty("psnr_db", std::to_string(db));
    // Not a blank page matching a blank render: sea and land both show.
    std::set<QRgb> colours;
    for (int y = 0; y < printed.height(); y += 17)
        for (int x = 0; x < printed.width(); x += 17)
            colours.insert(printed.pixel(x, y));
    EXPECT_GT(colours.size(), 4u);
}

// The Qt printer's page takes tiles as the engine sends them: a tile of one
// opaque colour goes as one pixel per colour for the whole document (two
// tiles of the same colour share it), an opaque tile as it is, a tile with
// transparent pixels leaves the page white there, a wholly transparent tile
// adds nothing. Read back at 300 dpi, one bitmap pixel per page pixel.
TEST(PrintToPdf, TilesOfOneColourOpaqueAndTransparent)
{
    if (std::system("command -v pdftoppm >/dev/null && command -v pdfimages >/dev/null") != 0)
        FAIL() << "poppler-utils (pdftoppm, pdfimages) are needed: scripts/install-deps.sh installs them";
    TempDir dir;
    const std::string pdf = (dir.path / "tiles.pdf").string();
    platform::TQtPrinter printer;
    printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
    printer.SetOutputFileName(pdf);
    printer.SetResolution(600);
    printer.SetMargins(10, 10, 10, 10);
    printer.SetLandscape(false);
    const platform::TPrinterCaps caps = printer.Caps();

    constexpr uint32_t kA = 0xFF2060A0u, kB = 0xFFC08040u, kC = 0xFF30A030u, kRed = 0xFFC80000u, kBlue = 0xFF0000C8u;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    // Each tile's pixel at (x, y) inside it; 3 x 2 tiles of 256.
    auto tilePixel = [](int tile, int x, int y, bool printed) -> uint32_t {
        switch (tile) {
        case 0:
        case 1: return kA;
        case 2: return kB;
        case 3: return ((x / 32) + (y / 32)) % 2 ? kRed : kBlue;
        case 4: return x < 128 ? (printed ? kWhite : 0x00000000u) : kC;
        default: return printed ? kWhite : 0x00FF00FFu; // transparent, whatever its colour bits
        }
    };
    platform::TBitmap32 bitmap(768, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 768; ++x)
            bitmap.SetPixel(x, y, tilePixel(x / 256 + 3 * (y / 256), x % 256, y % 256, false));
    ASSERT_TRUE(printer.BeginDoc());
    const int left = 100, top = 100; // printer pixels from the printable corner
    for (int tile = 0; tile < 6; ++tile) {
        const int sx = 256 * (tile % 3), sy = 256 * (tile / 3);
        printer.DrawImage({left + 2 * sx, top + 2 * sy, left + 2 * sx + 512, top + 2 * sy + 512}, bitmap,
                          {sx, sy, sx + 256, sy + 256});
    }
    ASSERT_TRUE(printer.EndDoc());

    RunCommand("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + (dir.path / "page").string() + "'");
    QImage page(QString::fromStdString((dir.path / "page.png").string()));
    ASSERT_FALSE(page.isNull());
    struct Tolerance {
        int tile, most;
    };
    // One colour goes without loss; the others through the PDF's JPEG.
    const Tolerance tolerances[] = {{0, 2}, {1, 2}, {2, 2}, {3, 24}, {4, 24}, {5, 0}};
    for (const Tolerance& t : tolerances) {
        int wrong = 0;
        for (int y = 8; y < 256 - 8; y += 16)
            for (int x = 8; x < 256 - 8; x += 16) {
                if (t.tile == 3 && (x % 32 < 4 || x % 32 > 28 || y % 32 < 4 || y % 32 > 28))
                    continue; // cell edges
                if (t.tile == 4 && std::abs(x - 128) < 8)
                    continue;
                const uint32_t want = tilePixel(t.tile, x, y, true);
                const int px = (caps.PhysicalOffsetX + left) / 2 + 256 * (t.tile % 3) + x;
                const int py = (caps.PhysicalOffsetY + top) / 2 + 256 * (t.tile / 3) + y;
                const QRgb got = page.pixel(px, py);
                if (std::abs(qRed(got) - qRed(want)) > t.most || std::abs(qGreen(got) - qGreen(want)) > t.most ||
                    std::abs(qBlue(got) - qBlue(want)) > t.most)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "tile " << t.tile;
    }

    // pdfimages lists each image drawn: page num type width height color ... object ...
    const std::string list = RunCommand("pdfimages -list '" + pdf + "'");
    std::set<std::string> onePixelObjects;
    int images = 0, onePixel = 0;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string pageNo, num, type, width, height, color, comp, bpc, enc, interp, object;
        if (!(fields >> pageNo >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object) ||
            type != "image")
            continue;
        ++images;
        if (width == "1" && height == "1") {
            ++onePixel;
            onePixelObjects.insert(object);
        }
    }
    EXPECT_EQ(onePixel, 3) << list;
    EXPECT_EQ(onePixelObjects.size(), 2u) << "one image per colour\n" << list;
    EXPECT_EQ(images, 5) << "nothing for the transparent tile\n" << list;
}

// Tiles of one row are looked at together when the first comes; a bitmap
// changed before the next tile is sent is looked at again, so the page shows
// each tile as it was when sent (read back at 300 dpi, one bitmap pixel per
// page pixel).
TEST(PrintToPdf, ATileChangedAfterTheOneBesideItWasSentShowsTheChange)
{
    if (std::system("command -v pdftoppm >/dev/null") != 0)
        FAIL() << "poppler-utils (pdftoppm) are needed: scripts/install-deps.sh installs them";
    constexpr uint32_t kA = 0xFF2060A0u, kB = 0xFFC08040u;
    TempDir dir;
    const std::string pdf = (dir.path / "changed.pdf").string();
    platform::TQtPrinter printer;
    printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
    printer.SetOutputFileName(pdf);
    printer.SetResolution(600);
    printer.SetMargins(10, 10, 10, 10);
    const platform::TPrinterCaps caps = printer.Caps();
    platform::TBitmap32 bitmap(512, 256);
    bitmap.Clear(kA);
    const int left = 100, top = 100;
    ASSERT_TRUE(printer.BeginDoc());
    printer.DrawImage({left, top, left + 512, top + 512}, bitmap, {0, 0, 256, 256});
    for (int y = 0; y < 256; ++y)
        for (int x = 256; x < 512; ++x)
            bitmap.SetPixel(x, y, kB);
    printer.DrawImage({left + 512, top, left + 1024, top + 512}, bitmap, {256, 0, 512, 256});
    ASSERT_TRUE(printer.EndDoc());

    RunCommand("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + (dir.path / "page").string() + "'");
    QImage page(QString::fromStdString((dir.path / "page.png").string()));
    ASSERT_FALSE(page.isNull());
    const int ox = (caps.PhysicalOffsetX + left) / 2, oy = (caps.PhysicalOffsetY + top) / 2;
    for (const uint32_t want : {kA, kB}) {
        const QRgb got = page.pixel(ox + (want == kA ? 128 : 384), oy + 128);
        EXPECT_LE(std::abs(qRed(got) - int((want >> 16) & 0xFF)), 2) << std::hex << want;
        EXPECT_LE(std::abs(qGreen(got) - int((want >> 8) & 0xFF)), 2) << std::hex << want;
        EXPECT_LE(std::abs(qBlue(got) - int(want & 0xFF)), 2) << std::hex << want;
    }
}

// Tiles sent one by one go as few images: opaque tiles of a row join, the
// rows join when they span the same columns, cells of one colour inside a
// tile go as one pixel and cells of one-colour rows (lines across) as one
// column of pixels; the page read back at 300 dpi (one bitmap pixel per
// page pixel) shows the bitmap with no seam, and `pdfimages -list` shows the
// JPEG images each case leaves. Bitmaps are sent in tiles of 256 stretched 2x
// (one case stretches a tile 32 device pixels wider, which does not join).
TEST(PrintToPdf, TilesJoinIntoFewImagesThatReadBackAsTheBitmap)
{
    if (std::system("command -v pdftoppm >/dev/null && command -v pdfimages >/dev/null") != 0)
        FAIL() << "poppler-utils (pdftoppm, pdfimages) are needed: scripts/install-deps.sh installs them";
    constexpr uint32_t kFlat = 0xFF40A060u;
    // Blocks of 16 x 16 in colours that JPEG keeps near their values.
    auto detail = [](int x, int y) -> uint32_t {
        const int i = (x / 16) * 7 + (y / 16) * 3;
        return 0xFF000000u | uint32_t(40 + (i * 53) % 180) << 16 | uint32_t(40 + (i * 31) % 180) << 8 |
               uint32_t(40 + (i * 97) % 180);
    };
    constexpr uint32_t kLine = 0xFF603020u;
    struct Case {
        const char* name;
        int width, height;
        std::function<bool(int, int)> flat; // where the bitmap is kFlat
        int widerTile;                      // this tile's place is 32 device pixels wider (-1: none)
        std::vector<std::string> jpegs;     // sizes, sorted (images not JPEG with their encoding)
        int flatImages;                     // one-pixel images
        std::function<bool(int)> line = {}; // rows where the flat part is kLine instead
    };
    // Lines across, as a border draws: each band of one tile goes as one
    // column of pixels without loss, the detail beside them as JPEG.
    const auto lines = [](int y) { return (y >= 10 && y < 13) || (y >= 200 && y < 203); };
    const Case cases[] = {
        {"all detail, last tile narrower", 700, 512, [](int, int) { return false; }, -1, {"700x512"}, 0},
        {"one-colour tile in the middle of the first row", 768, 512,
         [](int x, int y) { return y < 256 && x >= 256 && x < 512; }, -1, {"256x256", "256x256", "768x256"}, 1},
        {"one-colour lower band in the first tile", 512, 256, [](int x, int y) { return x < 256 && y >= 128; }, -1,
         {"256x128", "512x128"}, 1},
        {"narrow one-colour strip stays in the image", 512, 256, [](int x, int) { return x >= 96 && x < 160; }, -1,
         {"512x256"}, 0},
        {"wide one-colour strip splits the image", 512, 256, [](int x, int) { return x >= 64 && x < 256; }, -1,
         {"256x256", "64x256"}, 1},
        {"a tile at another stretch stays apart", 512, 256, [](int, int) { return false; }, 1,
         {"256x256", "256x256"}, 0},
        {"lines across one-colour cells go without loss", 512, 256, [](int x, int) { return x >= 64; }, -1,
         {"1x128 image", "1x128 image", "1x128 image", "1x128 image", "64x256"}, 0, lines},
        {"lines across the whole width, narrower last tile", 400, 128, [](int, int) { return true; }, -1,
         {"1x128 image", "1x128 image"}, 0, lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string pdf = (dir.path / "joined.pdf").string();
        platform::TQtPrinter printer;
        printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
        printer.SetOutputFileName(pdf);
        printer.SetResolution(600);
        printer.SetMargins(10, 10, 10, 10);
        printer.SetLandscape(false);
        const platform::TPrinterCaps caps = printer.Caps();
        platform::TBitmap32 bitmap(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                bitmap.SetPixel(x, y, c.flat(x, y) ? (c.line && c.line(y) ? kLine : kFlat) : detail(x, y));
        ASSERT_TRUE(printer.BeginDoc());
        const int left = 100, top = 100;
        for (int sy = 0, tile = 0; sy < c.height; sy += 256)
            for (int sx = 0; sx < c.width; sx += 256, ++tile) {
                const int w = std::min(256, c.width - sx), h = std::min(256, c.height - sy);
                const int extra = tile == c.widerTile ? 32 : 0;
                printer.DrawImage({left + 2 * sx, top + 2 * sy, left + 2 * (sx + w) + extra, top + 2 * (sy + h)},
                                  bitmap, {sx, sy, sx + w, sy + h});
            }
        ASSERT_TRUE(printer.EndDoc());

        std::vector<std::string> jpegs;
        std::set<std::string> flatObjects;
        std::istringstream lines(RunCommand("pdfimages -list '" + pdf + "'"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string pageNo, num, type, width, height, color, comp, bpc, enc, interp, object;
            if (!(fields >> pageNo >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >>
                  object) ||
                type != "image")
                continue;
            if (width == "1" && height == "1")
                flatObjects.insert(object);
            else
                jpegs.push_back(width + "x" + height + (enc == "jpeg" ? "" : " " + enc));
        }
        std::sort(jpegs.begin(), jpegs.end());
        EXPECT_EQ(jpegs, c.jpegs);
        EXPECT_EQ(static_cast<int>(flatObjects.size()), c.flatImages);

        if (c.widerTile >= 0)
            continue; // pixels past the wider tile's start are not one to one
        RunCommand("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + (dir.path / "page").string() + "'");
        QImage page(QString::fromStdString((dir.path / "page.png").string()));
        ASSERT_FALSE(page.isNull());
        const int ox = (caps.PhysicalOffsetX + left) / 2, oy = (caps.PhysicalOffsetY + top) / 2;
        int wrong = 0, seams = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const QRgb got = page.pixel(ox + x, oy + y);
                if (qRed(got) > 245 && qGreen(got) > 245 && qBlue(got) > 245)
                    ++seams; // the white page shows through
                // The one colour in its own image goes without loss; JPEG
                // keeps block centres near their values. Where two images
                // meet, the page pixel on the line may come from either.
                const bool flat = c.flat(x, y), exact = flat && (c.flatImages > 0 || c.line);
                if (!exact && (x % 16 < 4 || x % 16 > 11 || y % 16 < 4 || y % 16 > 11))
                    continue;
                if (exact && (!c.flat(x - 1, y) || !c.flat(x + 1, y) || !c.flat(x, y - 1) || !c.flat(x, y + 1)))
                    continue;
                const uint32_t want = flat ? (c.line && c.line(y) ? kLine : kFlat) : detail(x, y);
                const int most = exact ? 2 : 24;
                if (std::abs(qRed(got) - int((want >> 16) & 0xFF)) > most ||
                    std::abs(qGreen(got) - int((want >> 8) & 0xFF)) > most ||
                    std::abs(qBlue(got) - int(want & 0xFF)) > most)
                    ++wrong;
            }
        EXPECT_EQ(seams, 0);
        EXPECT_EQ(wrong, 0);
    }
}
