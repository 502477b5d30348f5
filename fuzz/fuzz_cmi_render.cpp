// Arbitrary bytes as a compiled image file, drawn through its geo-image item
// at a few views and scales: damaged counts, offsets and tiles draw nothing
// or part of the image, never read past the file or crash.
#include <cstddef>
#include <climits>
#include <cstdint>

#include "display/painters/QControlerRenderCMI.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "platform/gfx/Bitmap32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::WriteScratchFile("image.cmi", data, size);
    auto item = NewItem<TQMOGeoImageProxy>();
    item->SetSourceFile(path);
    if (!item->EnsureHeader(true)) return 0;
    static TQControlerRenderCMI renderer;
    platform::TBitmap32 target(64, 48);
    // The image's own world rectangle at several scales, and a far view.
    const uint8_t* d = item->GetHeader().data();
    auto le32 = [&](int at) { return int32_t(uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
                                             uint32_t(d[at + 3]) << 24); };
    const TRect world{le32(8), le32(12), le32(16), le32(20)};
    for (double scale : {0.0001, 0.01, 0.1, 1.0}) {
        // A view that would reach past the coordinates' range is no view to draw.
        const int64_t right = int64_t(world.Left) + int64_t(64 / scale), bottom = int64_t(world.Top) - int64_t(48 / scale);
        if (right > INT32_MAX || bottom < INT32_MIN) continue;
        const TRect view{world.Left, world.Top, int32_t(right), int32_t(bottom)};
        bool composite = false;
        renderer.BeginPass();
        const double f = renderer.DrawGeoImage(item.get(), true, scale == 0.1, composite, scale, view, {0, 0, 64, 48},
                                               TQImageStretchResampling(int(scale * 10) % 3), 200, target);
        renderer.EndPass();
        if (!(f >= 0)) __builtin_trap();
    }
    return 0;
}
