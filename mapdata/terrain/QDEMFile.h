#pragma once
// The one read-only file that every level of an elevation model reads from.
// Cells are asked for one at a time, each with one positioned read; the reads
// go through a small set of cached file pages (a fixed 1 MB), so that
// neighbouring cells cost no call to the operating system.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TQDEMFile {
public:
    TQDEMFile();
    ~TQDEMFile();
    TQDEMFile(const TQDEMFile&) = delete;
    TQDEMFile& operator=(const TQDEMFile&) = delete;

    bool Open(const std::string& fileName);
    void Close();
    bool IsOpen() const { return open_; }
    // Size in bytes of the open file, 0 when none is open.
    int64_t Size() const { return size_; }

    // Exactly count bytes from offset, or false (nothing open, offset outside
    // the file, the file ends first, a read error).
    bool ReadAt(int64_t offset, void* data, size_t count);
    // The count bytes at offset where they lie in one page (a cell always
    // does unless it straddles a page end): a pointer valid until the next
    // read; null when they cannot be read or straddle.
    const uint8_t* Peek(int64_t offset, size_t count) {
        if (offset < 0 || offset > size_ || static_cast<int64_t>(count) > size_ - offset) return nullptr;
        const int64_t page = offset >> kPageBits;
        const int64_t within = offset & (kPageSize - 1);
        if (within + static_cast<int64_t>(count) > kPageSize) return nullptr;
        const int slot = static_cast<int>(page & (kSlots - 1));
        const uint8_t* p = tags_[slot] == page ? pages_[slot].get() : Page(page);
        return p ? p + within : nullptr;
    }

    // Cells read from the file since the object was made (kept across
    // Close/Open); the grids count their reads here.
    uint64_t CellReads = 0;

private:
    static constexpr int kPageBits = 13; // 8 KB pages
    static constexpr int64_t kPageSize = int64_t(1) << kPageBits;
    static constexpr int kSlots = 128;   // 1 MB in all

    const uint8_t* Page(int64_t page); // null when the page cannot be read

    struct Impl;
    std::unique_ptr<Impl> d_;
    int64_t size_ = 0;
    bool open_ = false;
    std::unique_ptr<uint8_t[]> pages_[kSlots]; // allocated when first used
    int64_t tags_[kSlots];         // page number held in each slot, -1 none
    int32_t lengths_[kSlots];      // valid bytes in each slot (the last page is short)
};
