/*
 * Blends a rectangle of one bitmap onto the same coordinates of another, skipping pixels of the
 * key colour. Since one pair of coordinates serves both bitmaps, the rectangle is cut to the
 * smaller of the two before any row is touched.
 */
#include "platform/gfx/KeyedBlend32.h"

#include <algorithm>

#include <QImage>

#include "platform/gfx/Pixels32.h"

namespace platform {

int64_t DrawKeyedBlend32(TBitmap32& target, const TBitmap32& source, const TRect& rect, TColor32 key,
                         uint8_t alpha)
{
    if (alpha == 0 || target.Empty() || source.Empty())
        return 0;
    const int left = std::max({rect.Left, 0}), top = std::max({rect.Top, 0});
    const int right = std::min({rect.Right, target.Width(), source.Width()});
    const int bottom = std::min({rect.Bottom, target.Height(), source.Height()});
    if (left >= right || top >= bottom)
        return 0;
    const TColor32 keyRGB = key & 0x00FFFFFFu;
    int64_t combined = 0;
    QImage& out = target.Image();
    const QImage& in = source.Image();
    for (int y = top; y < bottom; ++y) {
        const auto* s = reinterpret_cast<const TColor32*>(in.constScanLine(y));
        auto* d = reinterpret_cast<TColor32*>(out.scanLine(y));
        for (int x = left; x < right; ++x) {
            const TColor32 p = s[x];
            // Alpha is ignored in the match, so 0x80FF00FF is skipped for key 0xFFFF00FF. Pixels
            // that pass are counted even if their own alpha is 0.
            if ((p & 0x00FFFFFFu) == keyRGB)
                continue;
            d[x] = BlendPixel(p, d[x], alpha);
            ++combined;
        }
    }
    return combined;
}

} // namespace platform
