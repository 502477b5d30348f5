// Loads arbitrary bytes as a ".bmp" file, alone and as a sheet of 12 x 24
// cells on magenta (the trip markers' sheet): a damaged file answers false
// and leaves the bitmap as it was; a loaded one has a size, and the sheet
// holds no more cells than the picture has room for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <QImageReader>
#include <unistd.h>

#include "display/render/QBitMapImageGrid.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keep a hostile header from asking for gigabytes.
    static const bool limited = (QImageReader::setAllocationLimit(64), true);
    (void)limited;
    static const std::string path = "/tmp/brakon_fuzz_bmp_" + std::to_string(::getpid()) + ".bmp";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    platform::TBitmap32 bmp(2, 2);
    bmp.Clear(0xFF010203);
    if (platform::LoadBitmapFile(bmp, path)) {
        if (bmp.Empty()) __builtin_trap();
    } else if (bmp.Width() != 2 || bmp.Pixel(1, 1) != 0xFF010203u) {
        __builtin_trap();
    }
    TQBitMapImageGrid32 sheet;
    sheet.SetCellWidth(12);
    sheet.SetCellHeight(24);
    if (sheet.LoadPicture(path, false, true, 0xFF00FF)) {
        if (sheet.GetCount() < 0) __builtin_trap();
        if (!bmp.Empty() && sheet.GetCount() > (bmp.Width() / 12 + 1) * (bmp.Height() / 24 + 1)) __builtin_trap();
    }
    return 0;
}
