/*
 * Each draw constrains the source rectangle to the picture, picks a painter and then takes one of
 * two routes. An opaque draw outside draft mode goes to Qt straight from the picture; the rest
 * first pass through SourcePart, which builds a cut-out with the wanted alpha, and in draft mode
 * through DraftStretch when the sizes differ. Begin and End bracket a run of draws on one target,
 * and DrawGraphic uses their painter only when its target is that same bitmap.
 */
#include "display/painters/QPaintImage32.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>

using platform::TBitmap32;
using platform::TColor32;

TQPaintImage32::TQPaintImage32() = default;
TQPaintImage32::~TQPaintImage32() { End(); }

// Ends a run still open first, so at most one shared painter exists. The target is held by pointer
// and must outlive the run.
void TQPaintImage32::Begin(TBitmap32& target) {
    End();
    if (target.Empty()) return;
    Shared = std::make_unique<QPainter>(&target.Image());
    SharedTarget = &target;
}

// Harmless without a Begin, which is why Begin and the destructor can call it unconditionally.
// Clearing the target makes later draws create their own painter.
void TQPaintImage32::End() {
    if (Shared) Shared->end();
    Shared.reset();
    SharedTarget = nullptr;
}

void TQPaintImage32::SetResampling(int kind) {
    if (kind == rsNearest || kind == rsLinear || kind == rsDraft) Resampling = kind;
}

namespace {

// The source part with the alpha the drawing needs (non-premultiplied).
QImage SourcePart(const QImage& picture, const TRect& src, bool transparent, TColor32 key, uint8_t opacity,
                  bool& opaque) {
    QImage part(src.Right - src.Left, src.Bottom - src.Top, QImage::Format_ARGB32);
    // The picture's own alpha is dropped unless the part is opaque: with opacity 128, pixel
    // 0x00FF0000 becomes 0x80FF0000. The key is compared without its top byte for the same reason.
    const uint32_t alpha = uint32_t(opacity) << 24;
    const TColor32 keyRgb = key & 0x00FFFFFFu;
    opaque = !transparent && opacity == 255;
    for (int y = 0; y < part.height(); ++y) {
        const auto* in = reinterpret_cast<const TColor32*>(picture.constScanLine(src.Top + y)) + src.Left;
        auto* out = reinterpret_cast<TColor32*>(part.scanLine(y));
        if (opaque) {
            std::copy(in, in + part.width(), out);
        } else if (transparent) {
            for (int x = 0; x < part.width(); ++x)
                out[x] = (in[x] & 0x00FFFFFFu) == keyRgb ? 0u : (in[x] & 0x00FFFFFFu) | alpha;
        } else {
            for (int x = 0; x < part.width(); ++x) out[x] = (in[x] & 0x00FFFFFFu) | alpha;
        }
    }
    return part;
}

// Box average when shrinking, nearest when enlarging, per axis. Colours are
// weighted by their alpha so that transparent pixels do not darken edges.
QImage DraftStretch(const QImage& src, int w, int h) {
    QImage out(w, h, QImage::Format_ARGB32);
    const int sw = src.width(), sh = src.height();
    std::vector<int> x0(size_t(w) + 1), y0(size_t(h) + 1);
    // Box edges in source pixels, the last one landing exactly on the source size. Shrinking 5 to
    // 2 gives 0, 2, 5, so the boxes are 2 and 3 wide with no gap or overlap. Enlarging 2 to 4
    // gives 0, 0, 1, 1, 2; the empty boxes are widened to one pixel below, which repeats source
    // pixels as 0, 0, 1, 1.
    for (int x = 0; x <= w; ++x) x0[size_t(x)] = int(int64_t(x) * sw / w);
    for (int y = 0; y <= h; ++y) y0[size_t(y)] = int(int64_t(y) * sh / h);
    for (int y = 0; y < h; ++y) {
        const int ya = std::min(y0[size_t(y)], sh - 1), yb = std::max(y0[size_t(y) + 1], ya + 1);
        auto* o = reinterpret_cast<TColor32*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int xa = std::min(x0[size_t(x)], sw - 1), xb = std::max(x0[size_t(x) + 1], xa + 1);
            if (xb - xa == 1 && yb - ya == 1) {
                o[x] = reinterpret_cast<const TColor32*>(src.constScanLine(ya))[xa];
                continue;
            }
            uint64_t a = 0, r = 0, g = 0, b = 0;
            for (int yy = ya; yy < yb; ++yy) {
                const auto* row = reinterpret_cast<const TColor32*>(src.constScanLine(yy));
                for (int xx = xa; xx < xb; ++xx) {
                    const TColor32 p = row[xx];
                    const uint32_t pa = p >> 24;
                    a += pa;
                    r += uint64_t((p >> 16) & 0xFF) * pa;
                    g += uint64_t((p >> 8) & 0xFF) * pa;
                    b += uint64_t(p & 0xFF) * pa;
                }
            }
            const uint64_t n = uint64_t(xb - xa) * uint64_t(yb - ya);
            // A box of fully transparent pixels has no colour weight, and the divisions by a below
            // would fail.
            if (a == 0) {
                o[x] = 0;
                continue;
            }
            // Alpha is averaged over the pixel count, colours over the alpha sum, each rounded.
            // One opaque red and one transparent pixel give alpha (255 + 1) / 2 = 128 while red
            // stays 255.
            o[x] = TColor32((a + n / 2) / n) << 24 | TColor32((r + a / 2) / a) << 16 | TColor32((g + a / 2) / a) << 8 |
                   TColor32((b + a / 2) / a);
        }
    }
    return out;
}

} // namespace

void TQPaintImage32::DrawGraphic(const TBitmap32& picture, TBitmap32& target, bool transparent, TColor keyColor,
                                 uint8_t opacity, const TRect& targetRect, const TRect& sourceRect) {
    if (picture.Empty() || target.Empty()) return;
    // Only the source is cut to the picture; the target rectangle keeps its size, so what is left
    // of the source is stretched over all of it.
    const TRect src = ConstrainRect(sourceRect, TRect{0, 0, picture.Width(), picture.Height()});
    if (src.Right <= src.Left || src.Bottom <= src.Top) return;
    const int tw = targetRect.Right - targetRect.Left, th = targetRect.Bottom - targetRect.Top;
    if (tw <= 0 || th <= 0) return;
    std::optional<QPainter> own;
    // The local painter is created only when the shared one does not serve this target, since Qt
    // allows one active painter per image. It ends when the function returns.
    QPainter& painter = Shared && SharedTarget == &target ? *Shared : own.emplace(&target.Image());
    // A shared painter keeps what the last draw set: every draw sets all it uses.
    if (!transparent && opacity == 255 && Resampling != rsDraft) {
        // Opaque: straight from the picture, no copy. Its pixels all have
        // alpha 255 (decoded JPEG tiles), so blending over gives the copied
        // pixels, and Qt spreads a blended stretch over its worker threads
        // where a plain copy runs on this one.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, Resampling == rsLinear);
        painter.drawImage(QRect(targetRect.Left, targetRect.Top, tw, th), picture.Image(),
                          QRect(src.Left, src.Top, src.Right - src.Left, src.Bottom - src.Top));
        return;
    }
    bool opaque = false;
    const QImage part = SourcePart(picture.Image(), src, transparent, platform::Color32(keyColor), opacity, opaque);
    // An opaque part replaces the target's pixels; any other part carries alpha that has to be
    // blended.
    painter.setCompositionMode(opaque ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
    if (Resampling == rsDraft) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // DraftStretch returns exactly tw by th pixels, so both branches draw at a point and Qt
        // does no scaling of its own.
        if (part.width() == tw && part.height() == th) painter.drawImage(targetRect.Left, targetRect.Top, part);
        else painter.drawImage(targetRect.Left, targetRect.Top, DraftStretch(part, tw, th));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, Resampling == rsLinear);
    painter.drawImage(QRect(targetRect.Left, targetRect.Top, tw, th), part);
}
