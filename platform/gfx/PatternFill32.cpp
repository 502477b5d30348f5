#include "platform/gfx/PatternFill32.h"

#include <algorithm>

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
    for (int x = x1; x <= x2; ++x) {
        const TColor32 src = Pattern->Pixel(px, py);
        if (Blend)
            BlendPixelAt(target, x, y, src, MasterAlpha);
        else
            target.SetPixel(x, y, src);
        if (++px == pw) px = 0;
    }
}

} // namespace platform
