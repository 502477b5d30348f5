#include "platform/gfx/Bitmap32.h"

#include <cstdint>
#include <iterator>

#include <QImage>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageMemory.h"

namespace platform {

TColor ColorToRGB(TColor c) {
    const auto u = static_cast<uint32_t>(c);
    if ((u & 0xFF000000u) != 0x80000000u) return static_cast<TColor>(u & 0x00FFFFFFu);
    // The system colours by index, as the classic scheme paints them.
    static constexpr TColor kSystem[] = {
        RGBColor(200, 200, 200), RGBColor(0, 128, 128),   RGBColor(0, 0, 128),     RGBColor(128, 128, 128),
        RGBColor(240, 240, 240), RGBColor(255, 255, 255), RGBColor(100, 100, 100), RGBColor(0, 0, 0),
        RGBColor(0, 0, 0),       RGBColor(255, 255, 255), RGBColor(180, 180, 180), RGBColor(244, 247, 252),
        RGBColor(171, 171, 171), RGBColor(0, 120, 215),   RGBColor(255, 255, 255), clBtnFace,
        clBtnShadow,             RGBColor(109, 109, 109), clBtnText,               RGBColor(0, 0, 0),
        clBtnHighlight,          RGBColor(105, 105, 105), RGBColor(227, 227, 227), RGBColor(0, 0, 0),
        RGBColor(255, 255, 225),
    };
    const uint32_t index = u & 0xFFu;
    return index < std::size(kSystem) ? kSystem[index] : clBlack;
}

// A large bitmap (a print's render bitmap runs to tens of megabytes) is often
// fresh memory, whose first touch costs a page fault per 4 KB page: on a
// loaded or virtual machine that is more than the drawing. Its pixels are
// advised for huge pages, so fresh memory faults in 2 MB at a time where the
// system grants them; memory the allocator hands back warm stays as it is.
void AdviseHugePages(QImage& image) {
#if defined(__linux__)
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (image.sizeInBytes() < qsizetype(4) << 20) return;
    const auto start = reinterpret_cast<uintptr_t>(image.bits());
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (start + uintptr_t(image.sizeInBytes())) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)image;
#endif
}

struct TBitmap32::Impl {
    QImage image;
    std::unique_ptr<TCanvas> canvas;
};

TBitmap32::TBitmap32() : d_(std::make_unique<Impl>()) {}

TBitmap32::TBitmap32(int width, int height) : TBitmap32() { SetSize(width, height); }

TBitmap32::~TBitmap32() = default;

int TBitmap32::Width() const { return d_->image.width(); }
int TBitmap32::Height() const { return d_->image.height(); }
bool TBitmap32::Empty() const { return d_->image.isNull(); }

void TBitmap32::SetSize(int width, int height) {
    if (width == Width() && height == Height()) return;
    if (width <= 0 || height <= 0) {
        d_->image = QImage();
        return;
    }
    d_->image = QImage(width, height, QImage::Format_ARGB32);
    if (d_->image.isNull()) return;
    AdviseHugePages(d_->image);
    d_->image.fill(0u);
}

void TBitmap32::Clear(TColor32 pixel) {
    if (!Empty()) d_->image.fill(pixel);
}

TColor32 TBitmap32::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    return reinterpret_cast<const TColor32*>(d_->image.constScanLine(y))[x];
}

void TBitmap32::SetPixel(int x, int y, TColor32 pixel) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    reinterpret_cast<TColor32*>(d_->image.scanLine(y))[x] = pixel;
}

TColor32* TBitmap32::Bits() {
    return Empty() ? nullptr : reinterpret_cast<TColor32*>(d_->image.bits());
}

const TColor32* TBitmap32::ConstBits() const {
    return Empty() ? nullptr : reinterpret_cast<const TColor32*>(d_->image.constBits());
}

int TBitmap32::Stride() const { return static_cast<int>(d_->image.bytesPerLine() / 4); }

TCanvas& TBitmap32::Canvas() {
    if (!d_->canvas) d_->canvas = std::make_unique<TCanvas>(*this);
    return *d_->canvas;
}

QImage& TBitmap32::Image() { return d_->image; }
const QImage& TBitmap32::Image() const { return d_->image; }

} // namespace platform
