/*
 * Turns sheet configurations into one block of bytes and back, and saves or loads that block as a
 * file. Packing measures every record first, then writes the header, the offset table and the
 * records into a buffer of exactly that size. Unpacking checks the header and table as a whole,
 * then each record alone, so one damaged record does not stop the others.
 */
#include "extensions/datalink/B8DataLinkFile.h"
#include "platform/core/Bytes.h"

#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "foundation/files/QFileServices.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QPack.h"

namespace {

// The record at `offset` when its header and its stored length lie inside
// the data; its length, else 0.
std::size_t RecordLength(const uint8_t* data, std::size_t size, int32_t offset) {
    // A negative offset must go before the cast, which would make it a huge unsigned number.
    if (offset < 0) return 0;
    const std::size_t at = static_cast<std::size_t>(offset);
    // Subtracting from the size, once `at` is known not to exceed it, cannot overflow as adding to
    // the offset could.
    if (at > size || size - at < static_cast<std::size_t>(kRecordHeaderSize)) return 0;
    const int32_t length = platform::GetLEInt32(data + at + kRecordSize);
    // The stored length counts the header too. With 500 bytes of data and an offset of 400, a
    // length of 101 is refused.
    if (length < kRecordHeaderSize || static_cast<std::size_t>(length) > size - at) return 0;
    return static_cast<std::size_t>(length);
}

// Reads the record into the configuration only when it reads whole into a
// fresh one first, so that a damaged record changes nothing.
void UnpackRecord(const uint8_t* record, std::size_t length, TBNDataLinkSheetCfg* cfg) {
    try {
        auto trial = NewItem<TBNDataLinkSheetCfg>(nullptr, -1, "LinkCfg");
        const TQUnpackResult tried = UnpackItem(trial.get(), record, length, false, false, nullptr, true);
        if (tried.Skipped) return;
    } catch (const EQSError&) {
        return;
    }
    // Uses the same arguments as the trial, so what was read there is what the real configuration
    // now receives.
    UnpackItem(cfg, record, length, false, false, nullptr, true);
}

} // namespace

// Needs non-null configurations, unlike UnpackDataLinkFile, which passes over null ones.
std::vector<uint8_t> PackDataLinkFile(const std::vector<TBNDataLinkSheetCfg*>& cfgs) {
    const std::size_t count = cfgs.size();
    std::vector<int32_t> sizes(count, 0);
    std::size_t total = kDataLinkFileHeader + 4 * count;
    for (std::size_t i = 0; i < count; ++i) {
        int32_t entries = 0;
        // These flags must match those given to Pack below, or the size check there throws.
        sizes[i] = cfgs[i]->GetPackedSize(false, true, entries, 0, false);
        total += static_cast<std::size_t>(sizes[i]);
    }
    // Offsets are stored as int32, so the whole block must stay within that range.
    if (total > static_cast<std::size_t>(INT32_MAX)) throw EQSStreamError("The link file would be too large");
    // The zero fill also supplies header bytes 8 to 15, which are not written separately.
    std::vector<uint8_t> buffer(total, 0);
    platform::PutLEInt32(buffer.data(), kDataLinkFileMagic);
    platform::PutLEInt32(buffer.data() + 4, static_cast<int32_t>(count));
    // With two records of 100 and 60 bytes, the first starts at 16 + 8 = 24, the second at 124,
    // and the file ends at 184.
    std::size_t at = kDataLinkFileHeader + 4 * count;
    for (std::size_t i = 0; i < count; ++i) {
        platform::PutLEInt32(buffer.data() + kDataLinkFileHeader + 4 * i, static_cast<int32_t>(at));
        TQPackWriter out(buffer.data() + at, static_cast<std::size_t>(sizes[i]));
        cfgs[i]->Pack(out, false, true, 0, false);
        if (out.Offset() != static_cast<std::size_t>(sizes[i]))
            throw EQSStreamError("The packed size of a sheet's link configuration differs from what was written");
        at += static_cast<std::size_t>(sizes[i]);
    }
    return buffer;
}

bool UnpackDataLinkFile(const uint8_t* data, std::size_t size, const std::vector<TBNDataLinkSheetCfg*>& cfgs) {
    if (!data || size < static_cast<std::size_t>(kDataLinkFileHeader) || platform::GetLEInt32(data) != kDataLinkFileMagic)
        return false;
    const int32_t count = platform::GetLEInt32(data + 4);
    // The offsets must fit in the file before any is read.
    if (count < 0 || static_cast<uint64_t>(count) > (size - kDataLinkFileHeader) / 4) return false;
    const std::size_t records = std::min(static_cast<std::size_t>(count), cfgs.size());
    for (std::size_t i = 0; i < records; ++i) {
        if (!cfgs[i]) continue;
        const int32_t offset = platform::GetLEInt32(data + kDataLinkFileHeader + 4 * i);
        if (const std::size_t length = RecordLength(data, size, offset))
            UnpackRecord(data + offset, length, cfgs[i]);
    }
    // True even when single records were skipped.
    return true;
}

bool SaveLinkFile(const std::string& fileName, const std::vector<TBNDataLinkSheetCfg*>& cfgs,
                  std::string& errorText) {
    std::vector<uint8_t> buffer;
    try {
        // The block is complete before the file is touched, so a packing error leaves an existing
        // file alone.
        buffer = PackDataLinkFile(cfgs);
    } catch (const EQSError& e) {
        errorText = e.what();
        return false;
    }
    return SafeSaveBuffer(fileName, buffer.data(), buffer.size(), errorText);
}

bool LoadLinkFile(const std::string& fileName, const std::vector<TBNDataLinkSheetCfg*>& cfgs) {
    TQByteBuffer buffer;
    std::string errorText;
    // The reason for a failed read is dropped; callers learn only that it failed.
    if (!LoadFileBuffer(fileName, kDataLinkFileLimit, buffer, false, errorText)) return false;
    return UnpackDataLinkFile(buffer.data(), buffer.size(), cfgs);
}
