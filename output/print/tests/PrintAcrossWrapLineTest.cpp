// A Web Mercator view across the 180th meridian (the mainland to the Chatham
// Islands) prints both sides of the line, as the map window draws them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/tests/support/RenderTestItems.h"
#include "display/view/QMOBaseMapper.h"
#include "mapdata/objects/CMapTypes.h"
#include "output/print/B8ControlerPrinting.h"
#include "output/print/B8GuiMapPrintFm.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8RenderSurfacePrint.h"
#include "output/print/tests/support/RecordingPrinter.h"
#include "platform/gfx/Bitmap32.h"
#include "foundation/files/tests/support/ScratchRegistry.h"

namespace {

// Half of Web Mercator's world in decimetres; x beyond it lies east of 180°.
constexpr int32_t kMercatorHalf = 200375083;
// From 174.5°E to 176°W, 38°S to 46°S (decimetres, y up).
constexpr TRect kAcrossTheLine{194250000, -45820000, 209290000, -57750000};

constexpr uint32_t kWest = 0xFFC80000u, kEast = 0xFF00A000u;

// Each sub-view painted by the side of the line its world rectangle lies on.
void PaintBySide(TTestRenderElement&, TQMOPaintStruc& ps)
{
    const TRect p = ps.PixelRect;
    const uint32_t colour = ps.WorldRect.Left < 0 ? kEast : kWest;
    for (int y = p.Top; y < p.Bottom; ++y)
        for (int x = p.Left; x < p.Right; ++x)
            ps.TargetBitmap->SetPixel(x, y, colour);
}

} // namespace

TEST(PrintAcrossWrapLine, BothSidesOfTheLineArePrinted)
{
    RecordingPrinter printer;
    TestQueue queue;
    queue.AddElement(queue.Queue.get(), "Sides");
    struct Row {
        const char* name;
        int32_t wrap;
        double westShare; // of the bitmap's width, left of the line
    };
    const double west = double(kMercatorHalf - kAcrossTheLine.Left) / (kAcrossTheLine.Right - kAcrossTheLine.Left);
    const Row rows[] = {{"wrapping world", kMercatorHalf, west}, {"a grid that does not wrap", -1, 1.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The page reads and keeps its options in a registry of the test's own.
        testsupport::ScratchRegistry scratchRegistry;
        TB8ManagerMapPrint manager;
        manager.KeepLastBitmap = true;
        manager.WrapHalfWidth = r.wrap;
        ASSERT_TRUE(manager.PreparePrint(kAcrossTheLine));
        manager.Settings().SetMapTitle("");
        manager.Settings().SetPrintBorder(false);
        TB8RenderSurfacePrint surface;
        surface.ScaleRatio = 0.001;
        surface.PaintOverlays = nullptr;
        surface.CloneRenderQueue(queue.Queue.get());
        dynamic_cast<TTestRenderElement*>(surface.QueueCopy()->GetChild(0))->OnRender = PaintBySide;
        TQMOMapTransform transform;
        ASSERT_TRUE(manager.PrintMap(nullptr, 1, false, "Brakon Map", &transform, &surface));
        const platform::TBitmap32& b = *manager.LastBitmap();
        const int split = int(b.Width() * r.westShare + 0.5);
        int wrong = 0;
        for (int y = 0; y < b.Height(); y += 7)
            for (int x = 0; x < b.Width(); x += 5) {
                if (std::abs(x - split) <= 2)
                    continue;
                wrong += b.Pixel(x, y) != (x < split ? kWest : kEast);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The print command takes the wrap line from the main map, as its screen does.
TEST(PrintAcrossWrapLine, TheCommandPrintsWhatTheMapWindowSplits)
{
    RecordingPrinter printer;
    TestQueue live;
    live.AddElement(live.Queue.get(), "Roads");
    TQCRenderQueueBase* saved = TB8ControlerRenderData::Instance()->RenderQueue;
    TB8ControlerRenderData::Instance()->RenderQueue = live.Queue.get();
    TQMOBaseMapper map;
    map.SetSize(400, 300);
    map.GetPaintStruc()->WrapHalfWidth = kMercatorHalf;
    map.SetViewRect(kAcrossTheLine, false, false);
    TB8ControlerPrinting* controler = TB8ControlerPrinting::Instance();
    controler->MainMap = [&] { return &map; };
    controler->RunDialog = [](TB8MapPrintForm&) { return 1; };
    std::vector<std::vector<TRect>> seen; // the sub-views' world rectangles at each overlay pass
    controler->Surface()->PaintOverlays = [&](TQMOPaintStruc& ps) {
        seen.emplace_back();
        for (int i = 0; i < ps.SubViewCount; ++i)
            seen.back().push_back(ps.SubViews[i].WorldRect);
    };
    controler->ExecutePrint();
    TB8ControlerRenderData::Instance()->RenderQueue = saved;
    TB8ControlerPrinting::ReleaseInstance();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].size(), 2u);
    EXPECT_EQ(seen[0][0].Left, map.GetViewRect().Left);
    EXPECT_EQ(seen[0][1].Left, -kMercatorHalf);
    EXPECT_EQ(printer.Begun, 1);
}
