#include "platform/gfx/PatternFill32.h"

#include <algorithm>
#include <cstddef>

#include "platform/gfx/Pixels32.h"

namespace platform {

void TPatternFiller32::FillSpan(TBitmap32& target, int x1, int x2, int y) const {
    if (!Pattern || Pattern->Empty() || target.Empty()) return;
    if (y < 0 || y >= target.Height()) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, target.Width() - 1);
    if (x2 < x1) return;
    const int pw = Pattern->Width(), ph = Pattern->Height();
    const int py = ((y % ph) + ph) % ph;
    int px = ((x1 % pw) + pw) % pw;
    const TColor32* const src = Pattern->ConstBits() + static_cast<ptrdiff_t>(py) * Pattern->Stride();
    TColor32* dst = target.Bits() + static_cast<ptrdiff_t>(y) * target.Stride() + x1;
    // Pattern rows are copied or blended a run at a time, up to the
    // pattern's right edge, then again from its left.
    for (int left = x2 - x1 + 1; left > 0;) {
        const int run = std::min(left, pw - px);
        if (Blend) {
            for (int i = 0; i < run; ++i) dst[i] = BlendPixel(src[px + i], dst[i], MasterAlpha);
        } else {
            std::copy_n(src + px, run, dst);
        }
        dst += run;
        left -= run;
        px = 0;
    }
}

} // namespace platform
