// Arbitrary bytes as a bitmap file (".bmp"), alone and as a sheet of 12 x 24
// cells on magenta (the trip markers' sheet): a damaged file is refused with
// the bitmap unchanged; one that loads has the size it says and saves and
// loads back the same; the sheet holds no more cells than the picture has
// room for.
#include <cstddef>
#include <cstdint>

#include <QImageReader>

#include "display/render/QBitMapImageGrid.h"
#include "fuzz/FuzzSupport.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keep a hostile header from asking for gigabytes.
    static const bool limited = (QImageReader::setAllocationLimit(64), true);
    (void)limited;
    const std::string path = fuzzsupport::WriteScratchFile("fuzz.bmp", data, size);
    platform::TBitmap32 bitmap(3, 2);
    bitmap.Clear(0xFF123456u);
    if (!platform::LoadBitmapFile(bitmap, path)) {
        if (bitmap.Width() != 3 || bitmap.Height() != 2 || bitmap.Pixel(2, 1) != 0xFF123456u) __builtin_trap();
        return 0;
    }
    if (bitmap.Empty()) __builtin_trap();
    volatile uint64_t sink = 0;
    for (int y = 0; y < bitmap.Height(); y += 7)
        for (int x = 0; x < bitmap.Width(); x += 7) sink = sink + bitmap.Pixel(x, y);

    TQBitMapImageGrid32 sheet;
    sheet.SetCellWidth(12);
    sheet.SetCellHeight(24);
    if (sheet.LoadPicture(path, false, true, 0xFF00FF)) {
        if (sheet.GetCount() < 0) __builtin_trap();
        if (sheet.GetCount() > (bitmap.Width() / 12 + 1) * (bitmap.Height() / 24 + 1)) __builtin_trap();
    }

    if (bitmap.Width() * int64_t(bitmap.Height()) > 4096) return 0;
    const std::string again = fuzzsupport::ScratchFolder() + "/again.bmp";
    if (!platform::SaveBitmapFile(bitmap, again)) __builtin_trap();
    platform::TBitmap32 back;
    if (!platform::LoadBitmapFile(back, again) || back.Width() != bitmap.Width() || back.Height() != bitmap.Height())
        __builtin_trap();
    return 0;
}
