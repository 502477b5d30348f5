/*
 * Turns an item tree into one memory buffer, a header followed by the packed tree, and back.
 * Saving measures the tree, packs it and hands the finished buffer to SafeSaveBuffer. Loading
 * reads the file into a buffer, tests the header, the marker and the root class, and then lets
 * UnpackItemWithHeader fill the item. That function keeps the item in its loading state meanwhile
 * and relies on the shared TQCObjLinker instance, cleared beforehand, to restore links once the
 * whole tree exists.
 */
#include "foundation/files/QItemFile.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QPack.h"
#include "foundation/app/QCursorManager.h"

#include <limits>

namespace {

// The busy cursor for the life of one operation, removed on every way out.
struct BusyCursor {
    BusyCursor() { TQCursorManager::Instance()->PushCursor(crHourGlass); }
    ~BusyCursor() { TQCursorManager::Instance()->PopCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Builds the value from four bytes, lowest first, whatever the host's byte order or the pointer's
// alignment: 28 00 00 00 (hex) gives 40. Each byte is widened to unsigned before its shift, so a
// high top byte is not shifted into a sign bit. The caller must have made sure that four bytes are
// there.
int32_t Word(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Puts the loading bit and the notify switch back however the unpacking ends.
struct LoadingState {
    TQCItem* item;
    bool wasLoading;
    bool wasDisabled;
    explicit LoadingState(TQCItem* i)
        : item(i), wasLoading(i->GetStateFlags() & isLoading), wasDisabled(i->GetNotifyDisabled()) {
        // Notification goes off before the state flags change and comes back on after they are
        // restored in the destructor.
        item->SetNotifyDisabled(true);
        item->SetStateFlags(item->GetStateFlags() | isLoading);
    }
    ~LoadingState() {
        // The bit is cleared only if this object set it; an item that was already loading when
        // unpacking began stays so for the outer operation.
        if (!wasLoading) item->SetStateFlags(item->GetStateFlags() & ~isLoading);
        item->SetNotifyDisabled(wasDisabled);
    }
};

} // namespace

void PackItemWithHeader(TQCItem* item, bool includeChildren, TQByteBuffer& buffer, int32_t fileType,
                        int32_t callerValue, int32_t filter, bool forceChildren) {
    BusyCursor busy;
    buffer.clear();
    int32_t entries = 0;
    // Measured first so that the buffer is allocated once. Children, filter and force flag must be
    // the same here and in the Pack call below, or size and content would differ.
    const int32_t packed = item->GetPackedSize(false, includeChildren, entries, filter, forceChildren);
    // Compared by subtraction because adding the header size first could overflow: with 40 header
    // bytes the largest packed size accepted is 2147483607.
    if (packed < 0 || packed > std::numeric_limits<int32_t>::max() - ItemFileHeaderSize)
        throw EQSStreamError("The tree is too large for an item file");
    const int32_t total = ItemFileHeaderSize + packed;
    buffer.assign(static_cast<size_t>(total), 0);
    WriteItemFileHeader(buffer.data(), total, fileType, callerValue, item->ClassType().GetClassCode());
    TQPackWriter out(buffer.data() + ItemFileHeaderSize, static_cast<size_t>(packed));
    item->Pack(out, false, includeChildren, filter, forceChildren);
    // A shorter tree would leave zero bytes at the end that the header counts as data, so it is
    // refused.
    if (out.Remaining() != 0) throw EQSStreamError("The packed tree is shorter than its announced size");
}

std::string UnpackItemWithHeader(TQCItem* item, const uint8_t* buffer, size_t length, int32_t fileType,
                                 bool clearFirst, bool keepIDs, bool strict, bool forceChildren, bool anyFileType) {
    std::string error;
    {
        // The enclosing block ends the busy cursor before the observers are notified below.
        BusyCursor busy;
        if (!buffer || length == 0) {
            error = "No data to unpack";
        } else {
            int32_t marker = 0, caller = 0, date = 0;
            int16_t classCode = 0;
            std::string headerError;
            ReadItemFileHeader(buffer, length, fileType, marker, caller, classCode, date, headerError,
                               !strict || anyFileType, false);
            // Without strict a header error is passed over, but not a buffer shorter than the
            // header: the reads at offsets 4 and 16 and the start of the body depend on those
            // bytes.
            if (!headerError.empty() && (strict || length < static_cast<size_t>(ItemFileHeaderSize))) {
                // A header that fails the check says nothing, its marker included.
                error = headerError;
            } else if (Word(buffer + 4) == kItemFileEncipheredMarker) {
                // The header passed, or the caller has tested it: an enciphered
                // body is never read as a tree.
                error = "Data is encrypted";
            } else {
                // Without strict the caller has tested the header itself.
                classCode = static_cast<int16_t>(Word(buffer + 16));
                // With another class code the item is left as it was and the error text stays
                // empty. A caller that must notice the difference compares the code beforehand, as
                // LoadItemFromFile does.
                if (classCode == item->ClassType().GetClassCode()) {
                    LoadingState state(item);
                    if (clearFirst)
                        if (auto* container = dynamic_cast<TQC*>(item)) container->ClearContents();
                    TQCObjLinker* linker = TQCObjLinker::Instance();
                    // Entries left from an earlier load must not be resolved against this tree.
                    linker->Clear();
                    try {
                        TQPackReader in(buffer + ItemFileHeaderSize, length - ItemFileHeaderSize);
                        bool isContainer = false, skipped = false;
                        item->Unpack(in, false, keepIDs, linker, isContainer, skipped, true, forceChildren);
                        // Links wait until the whole tree is unpacked, since a link may point to
                        // an item that comes later in the data. With keepIDs the targets are
                        // searched by unique ID, otherwise by stored ID.
                        if (dynamic_cast<TQC*>(item))
                            linker->ResolveLinks(item, nullptr,
                                                 keepIDs ? FindByUniqueIDIn(item) : FindByStoredIDIn(item));
                        // Runs while the loading bit is still set and notification still off,
                        // because state lives to the end of this block.
                        item->AfterLoad(false);
                    } catch (const EQSStreamError& e) {
                        linker->Clear();
                        error = std::string("Damaged data: ") + e.what();
                    } catch (...) {
                        // Errors other than stream errors go on to the caller, but the linker is
                        // emptied first and the destructors restore item and cursor.
                        linker->Clear();
                        throw;
                    }
                }
            }
        }
    }
    // Observers rebuild their views, also when nothing was unpacked; a
    // damaged tree is not announced as loaded.
    if (error.rfind("Damaged data: ", 0) != 0) item->Notify(item, cfLoaded, true);
    return error;
}

bool SaveItemToFile(TQCItem* item, bool includeChildren, int32_t fileType, int32_t callerValue,
                    const std::string& fileName, std::string& errorText) {
    errorText.clear();
    if (!item) {
        errorText = "Unable to save uninitialized item.";
        return false;
    }
    TQByteBuffer buffer;
    // Packing is completed in memory before the file is touched, so a failure here leaves an
    // existing file unchanged.
    try {
        PackItemWithHeader(item, includeChildren, buffer, fileType, callerValue, 0, true);
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
    return SafeSaveBuffer(fileName, buffer.data(), buffer.size(), errorText);
}

bool LoadItemFromFile(TQCItem* item, int32_t fileType, int32_t& callerValue, int16_t classCode, bool clearFirst,
                      bool ignoreFileType, const std::string& fileName, bool keepIDs, bool ignoreLength,
                      std::string& errorText) {
    errorText.clear();
    if (!item) {
        errorText = "Unable to load uninitialized item.";
        return false;
    }
    TQByteBuffer buffer;
    if (!LoadFileBuffer(fileName, kItemFileSizeLimit, buffer, false, errorText)) return false;
    int32_t marker = 0, date = 0;
    int16_t fileClass = 0;
    ReadItemFileHeader(buffer.data(), buffer.size(), fileType, marker, callerValue, fileClass, date, errorText,
                       ignoreFileType, ignoreLength);
    if (!errorText.empty()) return false;
    if (marker == kItemFileEncipheredMarker) {
        errorText = "Data is encrypted";
        return false;
    }
    if (fileClass != classCode) {
        errorText = "Incorrect file format for " + item->GetDisplayName();
        return false;
    }
    try {
        // Strict is off because the header was tested above with the caller's own ignore flags; a
        // strict second test would again reject a length that ignoreLength had let pass.
        errorText = UnpackItemWithHeader(item, buffer.data(), buffer.size(), fileType, clearFirst, keepIDs, false,
                                         true, false);
    } catch (const std::exception& e) {
        // Exceptions that UnpackItemWithHeader lets through end here as text, so this function
        // reports them like a damaged file.
        errorText = e.what();
    }
    return errorText.empty();
}
