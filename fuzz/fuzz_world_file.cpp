// Arbitrary bytes as an image's world file: it is read or refused, and the
// bounds made from what it holds are ordered (Left <= Right, Top >= Bottom).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "exchange/images/QCMIBuilder.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::WriteScratchFile("photo.jgw", data, size);
    double a = 0, e = 0, c = 0, f = 0;
    if (!TQCMIBuilder::ReadWorldFile(path, a, e, c, f)) return 0;
    if (!std::isfinite(a) || !std::isfinite(e) || !std::isfinite(c) || !std::isfinite(f)) __builtin_trap();
    // Within the grid's reach only: the bounds are 32-bit decimetres.
    if (std::fabs(a) > 1e4 || std::fabs(e) > 1e4 || std::fabs(c) > 1e7 || std::fabs(f) > 1e7) return 0;
    const TRect r = TQCMIBuilder::ImageBounds(1000, 700, a, e, c, f);
    if (r.Left > r.Right || r.Top < r.Bottom) __builtin_trap();
    return 0;
}
