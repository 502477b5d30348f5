/*
 * Looks roads up directly in the index file, reading single entries by position instead of loading
 * them all. A caller reads the header, checks it against the file size, finds the range of entries
 * for a prefix, reads their names, and may then ask for the point of a street number. The same
 * header must go with each call, because its FileSize is the limit for the offsets taken from the
 * file. Failures come back as false, an empty name or the plain road bounds; ReadAddressIndexName
 * itself catches no exceptions.
 */
#include "places/search/QIOFileAddressSearchLib.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/core/Files.h"
#include "platform/core/Letters.h"

namespace {

// Builds the value from little-endian bytes whatever the host's order. The shifts are done
// unsigned so that a high top byte is no signed overflow: FF FF FF FF gives -1.
int32_t AddressI32(const unsigned char* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// One ReadAt may deliver less than asked, so it repeats until count is met. On false, the front of
// the buffer may already be overwritten.
bool ReadFully(platform::File& file, int64_t offset, void* data, size_t count)
{
    auto* out = static_cast<unsigned char*>(data);
    while (count > 0) {
        const int64_t got = file.ReadAt(offset, out, count);
        if (got <= 0) return false;
        out += got;
        offset += got;
        count -= size_t(got);
    }
    return true;
}

// The casts matter where char is signed: accented letters above 7F would be negative there and be
// trimmed as blanks.
std::string Trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && uint8_t(text[first]) <= ' ') ++first;
    while (last > first && uint8_t(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

// -1, 0, 1 as the first Prefix.size() bytes of the entry's key compare with Prefix.
int ComparePrefix(const std::string& prefix, const std::string& name)
{
    // Cutting the name to the prefix's length makes longer names equal: "MAIN" against "Main Road"
    // gives 0. A shorter or empty name that agrees so far sorts below the prefix and gives 1.
    const std::string key = AddressIndexKey(name.substr(0, prefix.size()));
    const int c = prefix.compare(key);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

TRect GrownAddressRect(const TRect& Bounds, int64_t Grow)
{
    // The sums are made in 64 bits and then clamped: a Left of -2147483648 grown by 1000 stays
    // there instead of wrapping to the far side.
    const auto saturate = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    return TRect{saturate(int64_t(Bounds.Left) - Grow), saturate(int64_t(Bounds.Top) + Grow),
                 saturate(int64_t(Bounds.Right) + Grow), saturate(int64_t(Bounds.Bottom) - Grow)};
}

std::string AddressIndexKey(const std::string& Text)
{
    std::string key = Text;
    // Plain ranges instead of toupper keep the order independent of the locale; the bisection
    // relies on the same order as the file's.
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return key;
}

bool ReadAddressIndexHeader(const std::string& FileName, TQAddressIndexHeader& Header)
{
    try {
        platform::File file;
        if (!file.Open(FileName, platform::File::ForRead)) return false;
        unsigned char head[cAddressIndexHeaderSize];
        if (!ReadFully(file, 0, head, sizeof head)) return false;
        // Filled locally and copied out only when all checks pass, so a failed read leaves the
        // caller's header untouched.
        TQAddressIndexHeader h;
        h.Magic = uint32_t(AddressI32(head));
        h.Zero = uint32_t(AddressI32(head + 4));
        h.Count = AddressI32(head + 8);
        h.NumbersOffset = AddressI32(head + 20);
        h.FileSize = file.Size();
        // A count below zero is no index at all, not an empty one.
        if (h.Magic != cAddressIndexMagic || h.Zero != 0 || h.Count < 0) return false;
        Header = h;
        return true;
    } catch (...) {
        return false;
    }
}

bool AddressIndexFitsFile(const TQAddressIndexHeader& Header)
{
    if (Header.Count < 0) return false;
    // Computed in 64 bits, as a large Count times 48 would overflow int32. A Count of 100 needs 28
    // + 4800 = 4828 bytes.
    const int64_t entriesEnd = int64_t(cAddressIndexHeaderSize) + int64_t(Header.Count) * cAddressIndexEntrySize;
    return entriesEnd <= Header.FileSize && Header.NumbersOffset >= 0 && Header.NumbersOffset <= Header.FileSize;
}

std::string ReadAddressIndexName(platform::File& Stream, const TQAddressIndexHeader& Header, int32_t Index,
                                 TQAddressIndexEntry& Entry)
{
    if (Index < 0 || Index >= Header.Count) return {};
    unsigned char raw[cAddressIndexEntrySize];
    // Entries have a fixed size and follow the header: entry 2 starts at 28 + 2 * 48 = 124.
    const int64_t at = int64_t(cAddressIndexHeaderSize) + int64_t(Index) * cAddressIndexEntrySize;
    if (!ReadFully(Stream, at, raw, sizeof raw)) return {};
    TQAddressIndexEntry e;
    e.Bounds = TRect{AddressI32(raw), AddressI32(raw + 4), AddressI32(raw + 8), AddressI32(raw + 12)};
    e.Point = TPoint{AddressI32(raw + 16), AddressI32(raw + 20)};
    e.Kept[0] = AddressI32(raw + 24);
    e.Kept[1] = AddressI32(raw + 28);
    e.NameOffset = AddressI32(raw + 32);
    e.NameLength = AddressI32(raw + 36);
    e.FirstNumber = AddressI32(raw + 40);
    e.LastNumber = AddressI32(raw + 44);
    // Handed out before the name is checked, so an entry without a readable name still gives its
    // bounds and point.
    Entry = e;
    // A name that the file cannot hold is no name.
    if (e.NameLength <= 0 || e.NameOffset < 0 || int64_t(e.NameOffset) + e.NameLength > Header.FileSize) return {};
    std::string name(size_t(e.NameLength), '\0');
    if (!ReadFully(Stream, e.NameOffset, name.data(), name.size())) return {};
    return name;
}

bool FindAddressIndexRange(const std::string& FileName, const TQAddressIndexHeader& Header,
                           const std::string& Prefix, int32_t& Last, int32_t& First)
{
    First = Last = -1;
    // The index holds names without macrons: "Māngere" looks for "MANGERE".
    const std::string p = AddressIndexKey(platform::FoldMacrons(Trimmed(Prefix)));
    const int32_t n = Header.Count;
    if (n < 0) return false;
    if (p.empty()) {
        // The whole index; its last entry is N - 1.
        First = 0;
        Last = n - 1;
        return true;
    }
    // Entries the file cannot hold are a read error: nothing matches.
    if (n <= 0 || int64_t(cAddressIndexHeaderSize) + int64_t(n) * cAddressIndexEntrySize > Header.FileSize)
        return false;
    try {
        platform::File file;
        if (!file.Open(FileName, platform::File::ForRead)) return false;
        TQAddressIndexEntry entry;
        // The sign of P against entry i's prefix: 1 while the entries lie
        // below P, 0 over the matches, -1 above them (the names are sorted).
        auto compare = [&](int32_t i) { return ComparePrefix(p, ReadAddressIndexName(file, Header, i, entry)); };
        // Both ends by bisection, so that a range costs about 2 log2 N
        // reads however many entries it holds: First is the lowest entry
        // not below P, Last the one before the lowest above it.
        int32_t low = 0, high = n;
        // Entries before low lie below P and those from high on do not. With 8 entries and matches
        // at 3 to 5, mid runs 4, 2, 3 and low ends at 3.
        while (low < high) {
            const int32_t mid = low + (high - low) / 2;
            if (compare(mid) > 0) low = mid + 1;
            else high = mid;
        }
        const int32_t begin = low;
        // The bisection ends at a position even when nothing matches: past the last entry, or at
        // the first name above P. Both are ruled out here.
        if (begin >= n || compare(begin) != 0) return false;
        high = n;
        // Starts at the first match, so Last cannot fall below First. In the same example mid runs
        // 5, 7, 6, low ends at 6 and Last is 5.
        while (low < high) {
            const int32_t mid = low + (high - low) / 2;
            if (compare(mid) >= 0) low = mid + 1;
            else high = mid;
        }
        First = begin;
        Last = low - 1;
        return true;
    } catch (...) {
        First = Last = -1;
        return false;
    }
}

void ReadAddressIndexPoint(const std::string& FileName, const TQAddressIndexHeader& Header,
                           const TQAddressIndexEntry& Entry, TRect& Rect, std::vector<uint8_t>& Buffer,
                           int32_t Number)
{
    // Set first, so each early return below leaves the road's bounds as the answer.
    Rect = Entry.Bounds;
    if (Entry.FirstNumber <= 0 || Entry.LastNumber < Entry.FirstNumber) return;
    const int64_t count = int64_t(Entry.LastNumber) - Entry.FirstNumber + 1;
    // Record numbers count from 1: records 5 to 7 are three, starting 4 * 12 = 48 bytes after
    // NumbersOffset.
    const int64_t at = int64_t(Header.NumbersOffset) + (int64_t(Entry.FirstNumber) - 1) * cAddressNumberSize;
    // The records must lie inside the file before the buffer grows for them.
    if (Header.NumbersOffset < 0 || at + count * cAddressNumberSize > Header.FileSize) return;
    try {
        platform::File file;
        if (!file.Open(FileName, platform::File::ForRead)) return;
        const size_t bytes = size_t(count) * cAddressNumberSize;
        // The buffer belongs to the caller and only grows; the spare 6000 bytes let somewhat
        // longer roads follow without another resize.
        if (Buffer.size() < bytes) Buffer.resize(bytes + 6000);
        if (!ReadFully(file, at, Buffer.data(), bytes)) return;
        int64_t bestDistance = std::numeric_limits<int64_t>::max();
        TPoint best{};
        for (int64_t k = 0; k < count; ++k) {
            const uint8_t* r = Buffer.data() + k * cAddressNumberSize;
            const int32_t a = int32_t(r[0] | r[1] << 8);
            const int32_t b = int32_t(r[2] | r[3] << 8);
            int64_t distance = std::abs(int64_t(Number) - a);
            // A record counts by the nearer of its two values, and a second value of 0 is left
            // out. For Number 12, a record of 10 and 0 is 2 away, one of 14 and 12 is 0 away and
            // wins.
            if (b != 0) distance = std::min<int64_t>(distance, std::abs(int64_t(Number) - b));
            // Strictly less, so the earliest of equally near records is kept.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = TPoint{AddressI32(r + 4), AddressI32(r + 8)};
            }
        }
        Rect = GrownAddressRect(TRect{best.X, best.Y, best.X, best.Y}, 1000);
    } catch (...) {
        Rect = Entry.Bounds;
    }
}
