// What the printed page shows, read back from a real PDF with poppler: the
// user's own shapes drawn as on screen, and the map furniture only as the
// print options ask (the screen's scale bar is not the page's).
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/layers/B8RenderElementUMD.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8RenderSurfacePrint.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Printer.h"
#include "foundation/files/tests/support/ScratchRegistry.h"

namespace {

constexpr TColor kPageSea = 0x00804020; // the queue's background, BGR
const TRect kPrintView{0, 150000, 240000, 0};

// The main map as the program has it while printing: the vector renderer,
// the projection the map is drawn in (NZTM), the user's data root with a
// shapes layer, and a queue holding the My Data element.
class PrintedPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::Have("pdftoppm")) << "poppler-utils is needed: scripts/install-deps.sh installs it";
        TQUniqueIDManager::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        TB8ControlerRenderData::ReleaseInstance();
        TB8ControlerRenderOverlay::ReleaseInstance();
        projection = TQControlerMapDataProjection::AccessInstance(0);
        if (!projection)
            madeProjection.reset(projection = TQControlerMapDataProjection::Instance());
        savedProjection = projection->CurrentProjection;
        projection->CurrentProjection = mpNZTM;

        root = NewItem<TB8UserQMORoot>();
        TB8ControlerRenderData::Instance()->UserObjectsRoot = root.get();
        auto* folder = static_cast<TB8UserQMOFolder*>(root->AddChild(9062));
        shapes = static_cast<TB8UserQMO*>(folder->AddChild(9064));
        shapes->SetProjection(mpNZTM, false);
        shapes->SetFillColor(RGBColor(255, 255, 255));
        shapes->SetFillStyle(0);
        shapes->SetLineStyle(5); // the fill alone
        // A white square in the upper left of the view, away from the furniture.
        const TQMOBlock block =
            testsupport::MOBlockBuilder()
                .Points(mokPolygon, {{30000, 60000}, {100000, 60000}, {100000, 130000}, {30000, 130000}})
                .Build();
        shapes->SetMapData(static_cast<int32_t>(block.size()), block.data());

        // The product's queue, the element made by its factory as the program makes it.
        queue = NewItem<TB8RenderQueue>(nullptr, -1, "Queue");
        queue->SetSuspended(false);
        queue->SetBackgroundColor(kPageSea);
        TQCItem* shapesLayer = queue->AddChildByClassIndex(6);
        ASSERT_NE(dynamic_cast<TB8RenderElementUMD*>(shapesLayer), nullptr);
        shapesLayer->SetDisplayName("My Shapes, Lines and Text");

        printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
        printer.SetResolution(300); // Normal quality renders at the printer's pixels
        printer.SetMargins(10, 10, 10, 10);
        printer.SetLandscape(true);
        platform::SetPrinter(&printer);
    }
    void TearDown() override
    {
        platform::SetPrinter(nullptr);
        TB8ControlerRenderOverlay::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
        queue.reset();
        root.reset();
        if (projection)
            projection->CurrentProjection = savedProjection;
        madeProjection.reset();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }

    // Prints the queue with overlays on into the PDF and reads the page back
    // at the printer's resolution (render pixel = page pixel at Normal).
    QImage Print(bool scaleBar, const std::string& name)
    {
        const std::string pdf = dir / (name + ".pdf");
        printer.SetOutputFileName(pdf);
        // The page reads and keeps its options in a registry of the test's own.
        testsupport::ScratchRegistry scratchRegistry;
        TB8ManagerMapPrint manager;
        TB8ManagerMapPrintSettings& page = manager.Settings();
        EXPECT_TRUE(manager.PreparePrint(kPrintView));
        page.SetMapTitle("");
        page.SetPrintBorder(false);
        page.FindRow("Print Map North Symbol")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
        page.SetPrintScaleBar(scaleBar);
        EXPECT_TRUE(page.GetPrintOverlays());
        TB8RenderSurfacePrint surface; // the overlay controller paints its overlays
        surface.ScaleRatio = 0.01;
        surface.CloneRenderQueue(queue.get());
        TQMOMapTransform transform;
        EXPECT_TRUE(manager.PrintMap(nullptr, 1, page.GetPrintOverlays(), "Brakon Map", &transform, &surface));
        EXPECT_EQ(manager.LastJob().RenderScale, 1.0);
        job = manager.LastJob();
        offset = {page.OffsetX, page.OffsetY};
        const std::string png = dir / name;
        testsupport::RunCommand("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + png + "'");
        return QImage(QString::fromStdString(png + ".png"));
    }
    // The page's pixel at render pixel (x, y) of the map.
    QRgb At(const QImage& image, int x, int y) const
    {
        return image.pixel(job.PageMapRect.Left + offset.X + x, job.PageMapRect.Top + offset.Y + y);
    }
    // The render pixel of a world point (y up).
    TPoint Pixel(int32_t x, int32_t y) const
    {
        const double s = job.MapScale;
        return {static_cast<int32_t>(x * s), static_cast<int32_t>((kPrintView.Top - y) * s)};
    }
    static bool IsSea(QRgb c)
    {
        const TColor sea = kPageSea;
        return std::abs(qRed(c) - ColorRed(sea)) <= 24 && std::abs(qGreen(c) - ColorGreen(sea)) <= 24 &&
               std::abs(qBlue(c) - ColorBlue(sea)) <= 24;
    }
    static bool IsWhite(QRgb c) { return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230; }

    testsupport::TempDir dir;
    platform::TQtPrinter printer;
    TQControlerMapDataProjection* projection = nullptr;
    std::unique_ptr<TQControlerMapDataProjection> madeProjection;
    uint8_t savedProjection = 0;
    std::unique_ptr<TB8UserQMORoot> root;
    TB8UserQMO* shapes = nullptr;
    std::unique_ptr<TB8RenderQueue> queue;
    TB8ManagerMapPrint::TJob job;
    TPoint offset{0, 0};
};

} // namespace

// A white polygon of the user's shapes layer is on the page where the map
// has it, inside and out, as the screen draws it.
TEST_F(PrintedPage, ShowsTheUsersShapes)
{
    const QImage image = Print(false, "shapes");
    ASSERT_FALSE(image.isNull());
    int white = 0, sea = 0, checked = 0;
    // Inside the square, a margin off its edges.
    for (int32_t y = 65000; y <= 125000; y += 10000)
        for (int32_t x = 35000; x <= 95000; x += 10000) {
            const TPoint p = Pixel(x, y);
            white += IsWhite(At(image, p.X, p.Y));
            ++checked;
        }
    EXPECT_EQ(white, checked);
    // Outside it the sea stays.
    checked = 0;
    for (const TPoint w : {TPoint{20000, 95000}, TPoint{110000, 95000}, TPoint{65000, 50000}, TPoint{65000, 140000},
                           TPoint{200000, 30000}}) {
        const TPoint p = Pixel(w.X, w.Y);
        sea += IsSea(At(image, p.X, p.Y));
        ++checked;
    }
    EXPECT_EQ(sea, checked);
}

// The screen shows its scale bar (the overlay's switch is on): the page has
// a scale bar at the bottom of the map only with "Print Map Scale".
TEST_F(PrintedPage, HasAScaleBarOnlyWhenAskedFor)
{
    ASSERT_TRUE(TB8ControlerRenderOverlay::Instance()->GetShowScaleBar());
    for (const bool asked : {false, true}) {
        const QImage image = Print(asked, asked ? "bar" : "nobar");
        ASSERT_FALSE(image.isNull());
        // The bottom band of the map, a quarter of its width about the middle.
        const int w = job.BitmapWidth, h = job.BitmapHeight;
        int light = 0;
        for (int y = h - h / 10; y < h; ++y)
            for (int x = w / 2 - w / 8; x < w / 2 + w / 8; ++x)
                light += !IsSea(At(image, x, y));
        if (asked) {
            EXPECT_GT(light, 200) << "no scale bar with \"Print Map Scale\"";
        } else {
            EXPECT_EQ(light, 0) << "a scale bar on the page without \"Print Map Scale\"";
        }
    }
}

// The page shows what the map shows: the visibility ranges of the user's
// folders and shapes are judged at the screen's scale of the printed view
// (0.01 pixels per decimetre here), not at the page's finer one; a range
// holds its start and not its end.
TEST_F(PrintedPage, FoldersAndShapesShowAsAtTheScreensScale)
{
    struct Row {
        const char* Case;
        double FolderStart, FolderEnd, ShapesStart, ShapesEnd;
        bool Shown;
    };
    const Row rows[] = {
        {"folder: the screen's scale only", 0.005, 0.011, 0, 1e6, true},
        {"folder: from the screen's scale", 0.01, 0.011, 0, 1e6, true},
        {"folder: the page's scale only", 0.011, 1.0, 0, 1e6, false},
        {"folder: up to the screen's scale", 0.001, 0.01, 0, 1e6, false},
        {"shapes: the screen's scale only", 0, 1e6, 0.005, 0.011, true},
        {"shapes: the page's scale only", 0, 1e6, 0.011, 1.0, false},
    };
    auto* folder = dynamic_cast<TB8UserQMOFolder*>(shapes->GetParent());
    ASSERT_NE(folder, nullptr);
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        folder->SetStartShowScale(row.FolderStart);
        folder->SetEndShowScale(row.FolderEnd);
        shapes->SetStartShowScale(row.ShapesStart);
        shapes->SetEndShowScale(row.ShapesEnd);
        const QImage image = Print(false, "range" + std::to_string(n++));
        ASSERT_FALSE(image.isNull());
        ASSERT_GT(job.MapScale, 0.011) << "the page's scale must lie past every range that holds the screen's only";
        const TPoint p = Pixel(65000, 95000); // the square's middle
        if (row.Shown) {
            EXPECT_TRUE(IsWhite(At(image, p.X, p.Y))) << "hidden from the page, shown on the screen";
        } else {
            EXPECT_TRUE(IsSea(At(image, p.X, p.Y))) << "on the page, hidden on the screen";
        }
    }
}

namespace {

// A shape under edit, as the editing controller hands it to the overlays.
class EditedShape : public IB8OverlayEdit {
public:
    TQMOBlock block;
    const uint8_t* GetEditBlock() override { return block.data(); }
    bool GetShowHandles() override { return false; }
    int32_t GetHandleSize() override { return 7; }
    void SetEditBounds(const TRect&) override {}
};

} // namespace

// A shape under edit reaching into the page's top right corner from beyond
// it is on the page as its own lines only: nothing of it runs along the
// map's edges, away from where its sides leave the page.
TEST_F(PrintedPage, ShapeUnderEditLeavesTheMapsEdgesAlone)
{
    EditedShape edit;
    edit.block = testsupport::MOBlockBuilder()
                     .Points(mokPolygon, {{230000, 140000}, {260000, 140000}, {260000, 170000}, {230000, 170000}})
                     .Build();
    TB8ControlerRenderOverlay::Instance()->Edit = &edit;
    const QImage image = Print(false, "edited");
    TB8ControlerRenderOverlay::Instance()->Edit = nullptr;
    ASSERT_FALSE(image.isNull());
    const int w = job.BitmapWidth, h = job.BitmapHeight;
    const TPoint leftSide = Pixel(230000, 150000), bottomSide = Pixel(240000, 140000);
    ASSERT_GT(leftSide.X, w / 2);
    ASSERT_LT(bottomSide.Y, h / 2);
    // Its left side is on the page.
    EXPECT_FALSE(IsSea(At(image, leftSide.X, (bottomSide.Y) / 2)));
    // Along the top and the right edge, away from the sides.
    int stray = 0, looked = 0;
    for (int x = w / 2; x < w; ++x)
        if (std::abs(x - leftSide.X) > 4) {
            stray += !IsSea(At(image, x, 0));
            ++looked;
        }
    for (int y = 0; y < h / 2; ++y)
        if (std::abs(y - bottomSide.Y) > 4) {
            stray += !IsSea(At(image, w - 1, y));
            ++looked;
        }
    EXPECT_GT(looked, 100);
    EXPECT_EQ(stray, 0);
}
