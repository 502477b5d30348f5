#pragma once
// An image list: images of one cell size, each kept with its mask (pixels of
// the mask colour are transparent when the list draws them). Changing the
// cell size empties the list, as the old platform's list did.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Types.h"
#include "platform/gfx/Bitmap32.h"

namespace platform {

class TImageList {
public:
    TImageList(int width = 16, int height = 16);
    ~TImageList();

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int width, int height);
    int Count() const {
        Settle();
        return static_cast<int>(images_.size());
    }
    // Drops the images and a load not run yet.
    void Clear();

    // A load (decoding a picture file into the list, say) run on the first
    // use of the images: counting, asking, drawing or adding; loads added
    // before that run in their order. A new size or a clear drops them
    // unrun, as they would drop what they load. Uses from several threads
    // wait for the loads.
    void AddPendingLoad(std::function<void(TImageList&)> load);

    // The image's top-left cell (cut or padded with the mask colour);
    // pixels of the mask colour become transparent. Answers the index, -1
    // for an empty image.
    int AddMasked(const TBitmap32& image, TColor maskColour);
    // The image's top-left cell, every pixel opaque. Answers the index, -1
    // for an empty image.
    int Add(const TBitmap32& image);
    // The image's top-left cell with its own transparency (an alpha image
    // list); a cell wider or taller than the image is transparent beyond it.
    // Answers the index, -1 for an empty image.
    int AddWithAlpha(const TBitmap32& image);
    // The cell as stored: transparent pixels have alpha 0.
    const TBitmap32* Image(int index) const;
    // Draws image index with its top-left at (x, y); transparent pixels
    // leave the target as it is. Nothing for an invalid index.
    void Draw(TBitmap32& target, int x, int y, int index) const;

private:
    void Settle() const;

    int width_, height_;
    mutable std::recursive_mutex loadLock_;
    mutable std::function<void(TImageList&)> pending_;
    mutable std::atomic<bool> hasPending_{false};
    mutable bool loading_ = false;
    std::vector<std::unique_ptr<TBitmap32>> images_;
};

} // namespace platform
