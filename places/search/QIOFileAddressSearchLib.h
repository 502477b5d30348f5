#pragma once
// The road-address index "TMBrakonRoadAdresses.dat": road entries sorted by
// name (a to z compared upper-cased, byte by byte), each with its bounds, a
// point and its street-number records.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace platform {
class File;
}

constexpr uint32_t cAddressIndexMagic = 0x00919CD8;
constexpr int cAddressIndexHeaderSize = 28;
constexpr int cAddressIndexEntrySize = 48;
constexpr int cAddressNumberSize = 12;
constexpr const char* cAddressIndexFileName = "TMBrakonRoadAdresses.dat";

struct TQAddressIndexHeader {
    uint32_t Magic = 0;
    uint32_t Zero = 0;
    int32_t Count = 0;
    int32_t NumbersOffset = 0;
    // Not in the file: its size when the header was read.
    int64_t FileSize = 0;
};

struct TQAddressIndexEntry {
    TRect Bounds{-1, -1, -1, -1};
    TPoint Point{-1, -1};
    int32_t Kept[2] = {-1, -1};
    int32_t NameOffset = -1;
    int32_t NameLength = -1;
    int32_t FirstNumber = -1; // 1-based; 0 or less: no number records
    int32_t LastNumber = -1;
};

// True for an existing file with the magic and the zero word.
bool ReadAddressIndexHeader(const std::string& FileName, TQAddressIndexHeader& Header);
// True when the entries and the start of the number records the header
// gives lie inside the file: false for an index cut short or with counts
// past its end.
bool AddressIndexFitsFile(const TQAddressIndexHeader& Header);
// Entry Index (0-based) and its name; empty for an index outside the
// entries, a short read, no name, or a name lying beyond the file.
std::string ReadAddressIndexName(platform::File& Stream, const TQAddressIndexHeader& Header, int32_t Index,
                                 TQAddressIndexEntry& Entry);
// The entries whose names begin with the trimmed prefix (a to z in either
// case). An empty prefix gives the whole index (First 0, Last N - 1) and
// answers true; otherwise true when something matched. First = Last = -1
// when nothing matched.
bool FindAddressIndexRange(const std::string& FileName, const TQAddressIndexHeader& Header,
                           const std::string& Prefix, int32_t& Last, int32_t& First);
// Rect = the road's bounds, or the 2000 x 2000 square around the number
// record nearest Number when the road has records that lie in the file.
void ReadAddressIndexPoint(const std::string& FileName, const TQAddressIndexHeader& Header,
                           const TQAddressIndexEntry& Entry, TRect& Rect, std::vector<uint8_t>& Buffer,
                           int32_t Number);
// The comparison key: a to z upper-cased, other bytes as they are.
std::string AddressIndexKey(const std::string& Text);
// Bounds grown by Grow on every side (y up), each side saturated to the
// int32 range: the file's coordinates may lie anywhere in it.
TRect GrownAddressRect(const TRect& Bounds, int64_t Grow);
