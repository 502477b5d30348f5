#pragma once
// Writes map books (".bmb") for the tests and the fuzz seeds: the header,
// the directory and the entries, stored or each compressed with libbz2.
// Every field can be set to a wrong value on purpose.
//
// Header-only so that fuzz/ can use it without the test library.
#include <bzlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace booktest {

struct BookEntry {
    std::string Name;
    std::string Data;
    std::optional<uint8_t> NameLength;  // default: the name's length
    std::optional<uint32_t> Offset;     // default: where the builder put the data
    std::optional<uint32_t> Size;       // default: the bytes written
};

struct BookSpec {
    std::vector<BookEntry> Entries;
    bool Stored = true;
    uint32_t Magic = 0x05B44C10;
    uint32_t Zero = 0;
    uint16_t Version = 0;
    std::optional<uint32_t> Count; // default: the number of entries
    int32_t StartEntry = 1;
    int32_t BookDataEntry = 2;
    int32_t ModuleID = 4711;
    uint32_t ExtraFlags = 0;
};

// One bzip2 stream of the data (block size 1 unless asked: small entries,
// and a small decompressor).
inline std::string Bzip2(const std::string& data, int blockSize = 1) {
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    unsigned int length = static_cast<unsigned int>(out.size());
    const int rc = BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                                            static_cast<unsigned int>(data.size()), blockSize, 0, 0);
    if (rc != BZ_OK) return {};
    out.resize(length);
    return out;
}

namespace book_detail {
inline void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
} // namespace book_detail

// Where each entry's bytes landed (offset, bytes as stored).
struct BookLayout {
    std::vector<std::pair<uint32_t, std::string>> Placed;
};

inline std::string BuildMapBook(const BookSpec& spec, BookLayout* layout = nullptr) {
    using book_detail::Put32;
    const size_t n = spec.Entries.size();
    std::string b(36 + 64 * n, '\0');
    Put32(b, 0, spec.Magic);
    Put32(b, 4, spec.Zero);
    b[8] = static_cast<char>(spec.Version);
    b[9] = static_cast<char>(spec.Version >> 8);
    Put32(b, 12, spec.Count ? *spec.Count : static_cast<uint32_t>(n));
    Put32(b, 20, static_cast<uint32_t>(spec.StartEntry));
    Put32(b, 24, static_cast<uint32_t>(spec.BookDataEntry));
    Put32(b, 28, static_cast<uint32_t>(spec.ModuleID));
    Put32(b, 32, (spec.Stored ? 0x80u : 0u) | spec.ExtraFlags);
    for (size_t i = 0; i < n; ++i) {
        const BookEntry& e = spec.Entries[i];
        const std::string bytes = spec.Stored ? e.Data : Bzip2(e.Data);
        const size_t at = b.size();
        b += bytes;
        if (layout) layout->Placed.emplace_back(static_cast<uint32_t>(at), bytes);
        const size_t d = 36 + 64 * i;
        b[d] = static_cast<char>(e.NameLength ? *e.NameLength : e.Name.size());
        b.replace(d + 1, std::min<size_t>(e.Name.size(), 51), e.Name.substr(0, 51));
        Put32(b, d + 52, e.Offset ? *e.Offset : static_cast<uint32_t>(at));
        Put32(b, d + 56, e.Size ? *e.Size : static_cast<uint32_t>(bytes.size()));
        Put32(b, d + 60, 0xDEADBEEF); // not read
    }
    return b;
}

} // namespace booktest
