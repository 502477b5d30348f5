// A whole print into a real PDF file through Qt's PDF printer, read back with
// poppler's tools: the page's size and orientation, the map's pixels where the
// page puts them (with no seam between tiles), and the title as text.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "display/render/tests/support/RenderTestItems.h"
#include "mapdata/objects/CMapTypes.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8RenderSurfacePrint.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Printer.h"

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
