#pragma once
// The item stream: a tree of items packed as records of tagged, typed
// property entries (a container's record followed by its children's), and
// read back tolerant of schema changes. The members TQCItem::Pack,
// GetPackedSize and Unpack do the work; these helpers wrap a whole buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

class TQCItem;
class TQCObjLinker;

// Offsets in a record header.
enum : int {
    kRecordContainerFlag = 0,
    kRecordClassCode = 2,
    kRecordSize = 4,
    kRecordEntryCount = 8,
    kRecordHeaderSize = 12,
};

// Unpacking refuses records nested deeper than this (a damaged stream).
constexpr int kMaxUnpackDepth = 1000;

// How many child records of kinds their container cannot make the unpacking
// on this thread has left out so far: a reader that must not lose them
// compares the count before and after.
int64_t UnknownChildRecordsSkipped();

// The record of the item (and, with includeChildren, its subtree).
std::vector<uint8_t> PackItem(TQCItem* item, bool storeAll, bool includeChildren, int32_t filter = 0);

struct TQUnpackResult {
    size_t BytesRead = 0;
    bool IsContainer = false;
    bool Skipped = false;
};

// Reads one record into the item. Raises EQSStreamError for a damaged or
// truncated stream; the item may then hold part of the data.
TQUnpackResult UnpackItem(TQCItem* item, const uint8_t* data, size_t size, bool forceClass, bool keepIDs,
                          TQCObjLinker* linker, bool includeChildren);
