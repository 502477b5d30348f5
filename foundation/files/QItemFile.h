#pragma once
// Item files: the 40-byte header followed by one packed item tree. Saving
// packs the tree into one buffer and writes it through the safe save;
// loading checks the header (marker, file type, length, root class) before
// anything is unpacked. The operations answer error texts and never raise
// for a damaged file: a truncated or damaged stream gives an error text.
#include "foundation/files/QFileServices.h"

#include <cstdint>
#include <string>

class TQCItem;

// Packs the item (and its children when asked) behind a header into one
// buffer of exactly the needed size.
void PackItemWithHeader(TQCItem* item, bool includeChildren, TQByteBuffer& buffer, int32_t fileType,
                        int32_t callerValue, int32_t filter, bool forceChildren);

// Unpacks the tree after the header into the item when the header's class
// code is the item's. Strict stops at any header error; without it the caller
// has tested the header. The item notifies "loaded" (1024) at the end unless
// an error was raised. Answers the error text, empty on success; a damaged
// stream is answered as text, other errors of the item classes propagate.
std::string UnpackItemWithHeader(TQCItem* item, const uint8_t* buffer, size_t length, int32_t fileType,
                                 bool clearFirst, bool keepIDs, bool strict, bool forceChildren, bool anyFileType);

bool SaveItemToFile(TQCItem* item, bool includeChildren, int32_t fileType, int32_t callerValue,
                    const std::string& fileName, std::string& errorText);

// callerValue receives the value read from the header.
bool LoadItemFromFile(TQCItem* item, int32_t fileType, int32_t& callerValue, int16_t classCode, bool clearFirst,
                      bool ignoreFileType, const std::string& fileName, bool keepIDs, bool ignoreLength,
                      std::string& errorText);

// The largest item file that is read.
constexpr int64_t kItemFileSizeLimit = 500000000;
