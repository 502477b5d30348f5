#pragma once
// What every reader of a book's file keeps to: the limits a file is held
// to, the code page of its texts, and the load's bracket.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::sheet::files {

// Spreadsheet limits; a file naming cells beyond them, or more cells than
// a data-link workbook can sensibly hold, is refused rather than allowed to
// eat the memory.
inline constexpr int32_t kMaxRows = kSheetRows;
inline constexpr int32_t kMaxCols = kSheetColumns;
inline constexpr size_t kMaxCells = kMaxCellsRead;
inline constexpr size_t kMaxSheets = 256;
inline constexpr size_t kMaxFileBytes = 200u * 1024 * 1024;

// Real workbooks pack their sheets a few times to some tens of times over,
// and every cell costs at least a byte or two of packed text (its reference
// changes from cell to cell). A small archive that unpacks a hundredfold, or
// names more than four cells a packed byte, is a packing trick: refused
// before its cells cost time and memory. Archives below the floors pass.
inline constexpr uint64_t kMaxPackRatio = 100;
inline constexpr uint64_t kPackRatioFloor = 32u * 1024 * 1024;
inline constexpr size_t kCellsPerPackedByte = 4;
inline constexpr size_t kPackedCellsFloor = 256 * 1024;

// The memory of this machine (its physical memory, or the container's
// limit where that is lower).
uint64_t MemoryThere();

// The most an archive may unpack to and the most cells one file may bring,
// for a machine of `memory` bytes: fixed floors that any machine holds,
// raised with the memory there is, so that a real book of ten large sheets
// opens where there is room for it. A packing trick is refused by the pack
// ratios above whatever the machine.
uint64_t MaxUnpackedFor(uint64_t memory);
size_t MaxCellsFor(uint64_t memory);
inline uint64_t MaxUnpacked() { return MaxUnpackedFor(MemoryThere()); }
inline size_t MaxCellsInFile() { return MaxCellsFor(MemoryThere()); }

inline size_t PackedCellBudget(size_t packedBytes) {
    return std::min(MaxCellsInFile(), std::max(kPackedCellsFloor, packedBytes * kCellsPerPackedByte));
}

// A file's text in the book's code page.
std::string FromFile(std::string_view s);

// A file's whole path (made absolute), as the book names the file it was
// opened from or saved to.
std::string WholePath(const std::string& fileName);

// An .xlsx's text in the book's code page: the characters XML cannot hold
// (and the underscores of texts that look like such escapes) written as
// "_xHHHH_", in either case of hex digit, given back.
std::string FromOoxml(std::string_view s);

// each(0) .. each(count - 1), each once, on as many threads as the
// calculation uses (the calling one among them), in no set order; `each`
// must not throw. Returns once all are done.
void OnThreads(size_t count, const std::function<void(size_t)>& each);

// The book emptied and loading while the scope lasts.
struct LoadScope {
    Workbook& Book;
    explicit LoadScope(Workbook& b) : Book(b) {
        Book.BeginLoad();
        detail::LoadClear(Book);
    }
    ~LoadScope() { Book.EndLoad(); }
};

} // namespace platform::sheet::files
