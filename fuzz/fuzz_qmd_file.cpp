// Arbitrary bytes as a map-data file (".QMD") through the map-data file
// element's prepare and draw: a file that is no sound block must be left
// out, and one that is must draw without reading past its objects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>

#include <QGuiApplication>

#include "display/layers/B8RenderElementQMD.h"
#include "display/painters/QControlerRenderVector.h"
#include "FuzzSupport.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gfx/Bitmap32.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_qmd_file";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WriteScratchFile("data.QMD", data, size);
    auto element = NewItem<TB8RenderElementQMD>();
    element->SetQMDFile(path);
    element->SetPropertyNumber(TB8RenderElementQMD::piFill, 1);
    if (!element->EnsurePrepared(false))
        return 0;
    static platform::TBitmap32 bmp(64, 48);
    bmp.Clear(0xFFFFFFFFu);
    TQMOPaintStruc ps;
    const uint8_t* block = nullptr;
    TB8UserQMO* c = element->GetCollection();
    TRect world{-1000, 1000, 1000, -1000};
    if (c->GetMapDataIn(c->GetProjection(), block) && block) {
        const TRect b = GetMapDataBlockBounds(block);
        if (b.Right > b.Left && b.Top > b.Bottom)
            world = b;
    }
    // The view as a map view fits it: the world rectangle has the bitmap's aspect.
    const double scale = std::min(64.0 / std::max(1.0, double(world.Right) - double(world.Left)),
                                  48.0 / std::max(1.0, double(world.Top) - double(world.Bottom)));
    world.Right = static_cast<int32_t>(std::min<double>(world.Left + 64.0 / scale, 2147483647.0));
    world.Top = static_cast<int32_t>(std::min<double>(world.Bottom + 48.0 / scale, 2147483647.0));
    InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, 64, 48}, world, scale, false, &bmp);
    ps.ViewProjection = c->GetProjection();
    element->RenderWith(ps, true);
    return 0;
}
