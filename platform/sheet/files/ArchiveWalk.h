#pragma once
// The checked archive walk: a workbook's zip archive unpacked through checks
// of what it claims and holds, and entries written again as a plain archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet::files {

// An entry's bytes as the archive holds them.
struct PackedEntry {
    size_t From = 0;
    uint64_t Size = 0;
    uint32_t Method = 0;
};

// Every entry of the archive, each unpacked once; with `packed`, where each
// one's packed bytes are.
std::vector<std::pair<std::string, std::string>> UnpackZip(const std::string& b,
                                                           std::vector<PackedEntry>* packed = nullptr);

// Entries written as a plain zip archive; with `original`, those read from
// it and not `changed` since keep their packed bytes; those marked in
// `pack` (and not kept) are packed again, quickly, where the others are
// stored.
std::string PlainZip(std::vector<std::pair<std::string, std::string>>& entries, const std::string* original = nullptr,
                     const std::vector<PackedEntry>* packed = nullptr, const std::vector<bool>* changed = nullptr,
                     const std::vector<bool>* pack = nullptr);

} // namespace platform::sheet::files
