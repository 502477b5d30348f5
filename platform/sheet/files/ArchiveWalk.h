#pragma once
// The checked archive walk: a workbook's zip archive unpacked through checks
// of what it claims and holds, and entries written again as a plain archive;
// and an archive just written changed in one pass.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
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

// `data` packed as one raw deflate stream at `level`, in pieces packed side
// by side: each piece but the last ends on a whole byte and is packed
// knowing the 32 KB before it, so the pieces join as one stream. Its
// checksum in `crc`. Not `finish`ed, the stream ends on a whole byte with
// its last block not marked last, for more to follow.
std::string DeflatedSideBySide(std::string_view data, int level, uint32_t& crc, bool finish = true);
// The same of two texts joined, without joining them.
std::string DeflatedSideBySide(std::string_view head, std::string_view rest, int level, uint32_t& crc, bool finish = true);

// An archive just written, changed in one pass: each part asked for is
// unpacked once, changed where it lies, and on Save those changed (or
// added) are packed again, a large one on several threads, as are those
// the archive held stored (where that makes them smaller), while every
// other entry keeps its packed bytes as they were.
class ArchiveEdit {
public:
    // The file at `path` (as the program's files name it); false, `error`
    // said, where it cannot be read as an archive.
    bool Open(const std::string& path, std::string& error);
    // The part's text, to read or change; null where the archive has none
    // of that name or it cannot be unpacked.
    std::string* Part(const std::string& name);
    // The part's start, to read or change within its first `bytes`: at
    // least those (the whole part where it is short); the rest of the part
    // keeps its packed bytes, as does the part where its start is left as
    // it was. Null as for Part; Part asked afterwards gives the whole part.
    std::string* Start(const std::string& name, size_t bytes);
    // A part added at the archive's end (or put in place of one of that name).
    void Add(const std::string& name, std::string text);
    // The archive written over the file it was read from: false, `error`
    // said, where it cannot be.
    bool Save(std::string& error);

    // How a part changed here is packed: a sheet of 100,000 rows (27 MB of
    // XML) packs eight times as fast at level 4 as at zlib's best level,
    // and no larger than the writer library's own level 6 leaves it.
    static constexpr int kRepackLevel = 4;

private:
    struct Entry {
        std::string Name;
        uint32_t Crc = 0, Method = 0;
        uint64_t From = 0, Packed = 0, Size = 0;
        bool Unpacked = false, Added = false;
        std::string Text;
        // Only the start unpacked (Start): its text as unpacked, and where
        // the blocks after it begin in the packed bytes (in bits), with the
        // size and checksum of what they unpack to (of a stored part, the
        // size of the rest).
        bool StartOnly = false;
        std::string Was;
        uint64_t RestBit = 0, RestSize = 0;
        uint32_t RestCrc = 0;
    };
    Entry* Find(const std::string& name);
    // The part unpacked whole (after its start, where only that was).
    bool Unpack(Entry& e);
    // A part of which only the start was changed, packed: the start packed
    // again, the rest's blocks as they were; false where they cannot follow.
    bool PackStart(Entry& e, std::string& packed, uint32_t& crc);
    std::string Path, Bytes;
    std::deque<Entry> Entries;  // a part given out stays where it is as others are added
};

} // namespace platform::sheet::files
