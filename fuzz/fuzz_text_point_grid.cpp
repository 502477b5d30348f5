// Opens arbitrary bytes as a text point grid file and draws every cell of a
// view over its covered rectangle with the grid element, labels included:
// the header, the cell table and every record must be read only inside the
// file and inside their cell whatever the sizes say.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QGuiApplication>

#include "display/layers/B8RenderElementTextPointGrid.h"
#include "FuzzSupport.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_text_point_grid";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // fonts for the labels
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WriteScratchFile("grid.tpg", data, size);
    auto element = NewItem<TB8RenderElementTextPointGrid>();
    element->SetSourceFile(path);
    element->SetTextShowScale(0);
    element->SetShadowType(3);
    element->SetFillColor(0x00FF00);
    if (!element->EnsurePrepared(false))
        return 0;
    const TRect b = element->GetReader().GetBounds();
    const int64_t left = std::min(b.Left, b.Right), right = std::max(b.Left, b.Right);
    const int64_t bottom = std::min(b.Top, b.Bottom), top = std::max(b.Top, b.Bottom);
    const double width = std::max<double>(1.0, double(right - left));
    const double height = std::max<double>(1.0, double(top - bottom));
    const double scale = std::max(1.0, std::min(64.0 / width, 48.0 / height));
    static platform::TBitmap32 bmp(64, 48);
    bmp.Clear(0xFFFFFFFFu);
    TQMOPaintStruc ps;
    const TRect world{int32_t(left), int32_t(std::min<double>(bottom + 48.0 / scale, 2147483647.0)),
                      int32_t(std::min<double>(left + 64.0 / scale, 2147483647.0)), int32_t(bottom)};
    InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, 64, 48}, world, scale, false, &bmp);
    ps.FullPass = 1;
    element->RenderWith(ps, true);
    ps.FullPass = 0;
    element->RenderWith(ps, false);
    return 0;
}
