// Arbitrary bytes as an icon sheet and its names file: the first byte gives
// the cell size (8 to 64 pixels, as the program's sheets have), the next two the length of the names file that
// follows, and the rest is the sheet's bitmap file. Whatever loads must draw
// every icon, named or not, inside the target.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/render/QBitMapImageGrid.h"
#include "fuzz/FuzzSupport.h"
#include "platform/gfx/Bitmap32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int cell = 8 + data[0] % 57;
    const size_t names = std::min<size_t>(data[1] | data[2] << 8, size - 3);
    fuzzsupport::WriteScratchFile("sheet.nam", data + 3, names);
    const std::string path = fuzzsupport::WriteScratchFile("sheet.bmp", data + 3 + names, size - 3 - names);
    TQBitMapImageGrid32 grid;
    grid.SetCellWidth(cell);
    grid.SetCellHeight(cell);
    if (!grid.LoadFromFile(path, 0xFF00FF, false, true)) return 0;
    if (static_cast<int64_t>(grid.Names.size()) != grid.GetCount()) __builtin_trap();
    platform::TBitmap32 target(40, 40);
    const int32_t count = std::min(grid.GetCount(), 64);
    for (int32_t i = -1; i <= count; ++i) {
        grid.Draw(target, 3, 5, i);
        grid.DrawStretched(target, TRect{0, 0, 40, 40}, 128, i);
    }
    // Appending a second load keeps the first one's icons.
    const int32_t before = grid.GetCount();
    if (grid.LoadFromFile(path, 0xFF00FF, true, true) && grid.GetCount() < before) __builtin_trap();
    return 0;
}
