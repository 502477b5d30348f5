/*
 * Reads a file at arbitrary offsets through a small cache of pages. ReadAt checks the range
 * against the size taken in Open, then copies page by page, while Page finds or loads each one. A
 * page can occupy only one slot, so no search is needed.
 */
#include "mapdata/terrain/QDEMFile.h"

#include "platform/core/Files.h"

#include <algorithm>
#include <cstring>

struct TQDEMFile::Impl {
    platform::File file;
};

TQDEMFile::TQDEMFile() : d_(std::make_unique<Impl>()) { std::fill(std::begin(tags_), std::end(tags_), -1); }

// Defaulted here because unique_ptr needs the complete Impl to delete it.
TQDEMFile::~TQDEMFile() = default;

bool TQDEMFile::Open(const std::string& fileName) {
    Close();
    if (!d_->file.Open(fileName, platform::File::ForRead)) return false;
    const int64_t size = d_->file.Size();
    if (size < 0) {
        d_->file.Close();
        return false;
    }
    size_ = size;
    open_ = true;
    return true;
}

void TQDEMFile::Close() {
    d_->file.Close();
    open_ = false;
    size_ = 0;
    std::fill(std::begin(tags_), std::end(tags_), -1);
    for (auto& p : pages_) p.reset();
}

const uint8_t* TQDEMFile::Page(int64_t page) {
    // The mask needs kSlots to be a power of two. Loading a page overwrites whichever one shares
    // its slot, so a returned pointer is good only until then.
    const int slot = static_cast<int>(page & (kSlots - 1));
    if (tags_[slot] == page) return pages_[slot].get();
    if (!pages_[slot]) pages_[slot].reset(new uint8_t[kPageSize]);
    uint8_t* p = pages_[slot].get();
    // Cleared before reading, so a failed read cannot leave a half-filled slot under the old page
    // number.
    tags_[slot] = -1;
    const int64_t start = page << kPageBits;
    const int64_t want = std::min<int64_t>(kPageSize, size_ - start);
    if (want <= 0 || !d_->file.Seek(start)) return nullptr;
    int64_t got = 0;
    while (got < want) {
        const int64_t n = d_->file.Read(p + got, static_cast<size_t>(want - got));
        if (n <= 0) return nullptr;
        got += n;
    }
    tags_[slot] = page;
    lengths_[slot] = static_cast<int32_t>(got);
    return p;
}

bool TQDEMFile::ReadAt(int64_t offset, void* data, size_t count) {
    // Comparing with size_ - offset avoids the overflow that offset + count could cause.
    if (!IsOpen() || offset < 0 || offset > size_ || static_cast<int64_t>(count) > size_ - offset) return false;
    uint8_t* out = static_cast<uint8_t*>(data);
    while (count > 0) {
        const int64_t page = offset >> kPageBits;
        const uint8_t* p = Page(page);
        if (!p) return false;
        const int64_t within = offset & (kPageSize - 1);
        const int32_t valid = lengths_[page & (kSlots - 1)];
        if (within >= valid) return false;
        const size_t n = std::min<size_t>(count, static_cast<size_t>(valid - within));
        std::memcpy(out, p + within, n);
        out += n;
        offset += static_cast<int64_t>(n);
        count -= n;
    }
    return true;
}
