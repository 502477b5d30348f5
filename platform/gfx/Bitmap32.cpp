#include "platform/gfx/Bitmap32.h"

#include <QImage>

#include "platform/gfx/Canvas.h"

namespace platform {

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

TCanvas& TBitmap32::Canvas() {
    if (!d_->canvas) d_->canvas = std::make_unique<TCanvas>(*this);
    return *d_->canvas;
}

QImage& TBitmap32::Image() { return d_->image; }
const QImage& TBitmap32::Image() const { return d_->image; }

} // namespace platform
