/*
 * Keeps equally sized cell bitmaps and draws them by index, with pixels of alpha 0 left out. Loads
 * can be put off: AddPendingLoad stores a callable, and Settle runs it at the first count, lookup,
 * draw or add, so indexes given out later already include what it added. The three add methods
 * differ only in how they set alpha while cutting or padding the image to the cell size. A mutex
 * and an atomic flag guard the waiting load.
 */
#include "platform/gfx/ImageList.h"

#include <algorithm>

#include "platform/gfx/Pixels32.h"

namespace platform {

TImageList::TImageList(int width, int height) : width_(std::max(1, width)), height_(std::max(1, height)) {}

TImageList::~TImageList() = default;

void TImageList::SetSize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    // Compared after clamping to at least 1, so SetSize(0, 0) on a 1 x 1 list keeps its images; a
    // real change empties it, since the stored cells have the old size.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    Clear();
}

void TImageList::Clear() {
    {
        std::lock_guard lock(loadLock_);
        pending_ = nullptr;
    }
    images_.clear();
}

void TImageList::AddPendingLoad(std::function<void(TImageList&)> load) {
    if (!load) return;
    std::lock_guard lock(loadLock_);
    // The older load is wrapped together with the new one, so a single callable runs them in the
    // order they were added.
    if (pending_)
        pending_ = [first = std::move(pending_), then = std::move(load)](TImageList& list) {
            first(list);
            then(list);
        };
    else
        pending_ = std::move(load);
    hasPending_.store(true, std::memory_order_release);
}

void TImageList::Settle() const {
    if (!hasPending_.load(std::memory_order_acquire)) return;
    // Other threads block here until the load ends. The mutex is recursive because the load's own
    // calls, such as Add, come back through Settle on the same thread and must reach the loading_
    // test.
    std::lock_guard lock(loadLock_);
    // The load itself uses the list: those uses see it as it is.
    if (loading_) return;
    if (pending_) {
        // Taken out before it runs, so a load that throws is not tried again; the exception goes
        // to the caller whose use set it off.
        auto load = std::move(pending_);
        pending_ = nullptr;
        loading_ = true;
        try {
            load(const_cast<TImageList&>(*this));
        } catch (...) {
            loading_ = false;
            hasPending_.store(false, std::memory_order_release);
            throw;
        }
        loading_ = false;
    }
    // Lowered only after the load, so a thread that skips the lock on reading false sees the
    // finished images.
    hasPending_.store(false, std::memory_order_release);
}

int TImageList::Add(const TBitmap32& image) {
    Settle();
    if (image.Empty()) return -1;
    auto cell = std::make_unique<TBitmap32>(width_, height_);
    for (int y = 0; y < height_ && y < image.Height(); ++y)
        for (int x = 0; x < width_ && x < image.Width(); ++x) cell->SetPixel(x, y, image.Pixel(x, y) | 0xFF000000u);
    images_.push_back(std::move(cell));
    return Count() - 1;
}

int TImageList::AddWithAlpha(const TBitmap32& image) {
    Settle();
    if (image.Empty()) return -1;
    auto cell = std::make_unique<TBitmap32>(width_, height_);
    const TColor32* const in = image.ConstBits();
    const ptrdiff_t inStride = image.Stride();
    TColor32* const out = cell->Bits();
    const ptrdiff_t outStride = cell->Stride();
    const int w = std::min(width_, image.Width());
    for (int y = 0; y < height_; ++y) {
        TColor32* const outRow = out + y * outStride;
        std::fill_n(outRow, width_, TColor32(0));
        // With a cell 16 wide and an image 10 wide, 10 pixels are copied and the other 6 stay 0.
        if (y < image.Height()) std::copy_n(in + y * inStride, w, outRow);
    }
    images_.push_back(std::move(cell));
    return Count() - 1;
}

int TImageList::AddMasked(const TBitmap32& image, TColor maskColour) {
    Settle();
    if (image.Empty()) return -1;
    const TColor32 mask = Color32(ColorToRGB(maskColour)) & 0x00FFFFFFu;
    auto cell = std::make_unique<TBitmap32>(width_, height_);
    // By rows through the pixel pointers (a call per pixel is slow).
    const TColor32* const in = image.ConstBits();
    const ptrdiff_t inStride = image.Stride();
    TColor32* const out = cell->Bits();
    const ptrdiff_t outStride = cell->Stride();
    for (int y = 0; y < height_; ++y) {
        TColor32* const outRow = out + y * outStride;
        const TColor32* const inRow = y < image.Height() ? in + y * inStride : nullptr;
        for (int x = 0; x < width_; ++x) {
            const TColor32 p = (inRow && x < image.Width()) ? inRow[x] : mask;
            // Alpha alone records the mask: with mask 0x00FF00FF, a pixel 0xFFFF00FF is stored as
            // 0x00FF00FF, while others become opaque whatever alpha they had.
            outRow[x] = (p & 0x00FFFFFFu) == mask ? (p & 0x00FFFFFFu) : (p | 0xFF000000u);
        }
    }
    images_.push_back(std::move(cell));
    return Count() - 1;
}

const TBitmap32* TImageList::Image(int index) const {
    Settle();
    return index >= 0 && index < Count() ? images_[static_cast<size_t>(index)].get() : nullptr;
}

void TImageList::Draw(TBitmap32& target, int x, int y, int index) const {
    const TBitmap32* cell = Image(index);
    if (!cell || cell->Empty() || target.Empty()) return;
    const int w = std::min(width_, cell->Width()), h = std::min(height_, cell->Height());
    const int tw = target.Width(), th = target.Height();
    const TColor32* const in = cell->ConstBits();
    TColor32* const out = target.Bits();
    const ptrdiff_t inStride = cell->Stride(), outStride = target.Stride();
    for (int cy = std::max(0, -y); cy < h && y + cy < th; ++cy) {
        const TColor32* const inRow = in + cy * inStride;
        TColor32* const outRow = out + (y + cy) * outStride + x;
        // At x = -3 the loop starts at cx = 3, which lands on target column 0.
        for (int cx = std::max(0, -x); cx < w && x + cx < tw; ++cx)
            if (const TColor32 p = inRow[cx]; p >> 24) outRow[cx] = BlendPixel(p, outRow[cx]);
    }
}

} // namespace platform
