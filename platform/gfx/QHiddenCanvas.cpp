/*
 * Keeps one bitmap that callers size with EnsureSize and reach through GetBitmap.
 */
#include "platform/gfx/QHiddenCanvas.h"

#include "platform/gfx/Bitmap32.h"

TQHiddenCanvas::TQHiddenCanvas() : bitmap_(std::make_unique<platform::TBitmap32>()) {}

TQHiddenCanvas::~TQHiddenCanvas() = default;

void TQHiddenCanvas::EnsureSize(int width, int height, bool exact) {
    int h = bitmap_->Height(), w = bitmap_->Width();
    // Each side grows on its own: 100x50 asked for 80x60 becomes 100x60.
    if (h < height || exact) h = height;
    if (w < width || exact) w = width;
    bitmap_->SetSize(w, h);
}

platform::TBitmap32& TQHiddenCanvas::GetBitmap() { return *bitmap_; }
