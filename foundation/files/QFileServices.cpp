/*
 * Moves whole buffers between memory and disk, and packs and checks the 40-byte header of an item
 * file. Loads and saves answer numbered codes, which the bool wrappers turn into a text with the
 * file name; ReadFileBlock words its own errors. A safe save checks the target, writes a temporary
 * file beside it through the plain save and then renames that over the target. The header
 * functions touch buffers only, so header and data have to be joined before a save. The one shared
 * state is the clock behind the save date.
 */
#include "foundation/files/QFileServices.h"

#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"

#include <cstdlib>
#include <ctime>
#include <new>
#include <stdexcept>

namespace {

// Cuts every byte up to the space, so tabs and line ends go too. The cast to unsigned keeps bytes
// from 0x80 up, which a signed char would make negative and so smaller than a space.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string WithName(int code, std::string_view fileName) {
    return FileIOErrorText(code) + " (" + std::string(fileName) + ")";
}

// Shifts the unsigned value, so the byte order does not depend on the processor: 40 is stored as
// 28 00 00 00, and -1 as four bytes FF.
void PutWord(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Starts at the highest byte, p[3], and shifts it up as the lower ones follow. Four bytes must be
// there; the length is not tested here.
int32_t GetWord(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | p[i];
    return static_cast<int32_t>(u);
}

} // namespace

std::string FileIOErrorText(int code) {
    switch (code) {
    case fioOk: return "";
    case fioNoFileName: return "No filename specified";
    case fioPathMissing: return "Specified file path does not exist";
    case fioCreatePathFailed: return "Failed to create specified file path";
    case fioNoPath: return "No file path specified";
    case fioCreateFailed: return "Failed to create/open file";
    case fioWriteFailed: return "Error writing to file";
    case fioOverwriteFailed: return "Failed to overwrite existing file";
    case fioCompleteFailed: return "Failed to complete file saving";
    case fioFileMissing: return "File does not exist";
    case fioTooLarge: return "File size exceeds restrictions";
    case fioNoMemory: return "Insufficient memory to complete file load";
    case fioReadFailed: return "Error reading from file";
    case fioNoAttributes: return "Failed to retrieve file attributes";
    case fioEmpty: return "Specified file is empty";
    case fioTooSmall: return "File too small";
    default: return "Unknown error";
    }
}

// The buffer holds data only when the answer is fioOk; a failure leaves it empty. A file of no
// bytes is a failure too, told apart from a missing one by fioEmpty.
int LoadFileToBuffer(std::string_view fileName, int64_t count, int64_t limit, TQByteBuffer& buffer,
                     bool addTerminator, int64_t offset) {
    buffer.clear();
    if (!platform::FileExists(fileName)) return fioFileMissing;
    int64_t size = FileSizeByName(fileName);
    if (size < 0) return fioNoAttributes;
    if (size == 0) return fioEmpty;
    // A file of exactly limit bytes still passes: with a limit of 1000, size 1000 is read and 1001
    // is refused.
    if (limit > 0 && limit < size) return fioTooLarge;
    if (count > 0 && count > size - std::llabs(offset)) return fioTooSmall;
    const int64_t toRead = count > 0 ? count : size;
    try {
        buffer.resize(static_cast<size_t>(toRead) + (addTerminator ? 1 : 0));
    } catch (const std::bad_alloc&) {
        // A new vector gives the memory back, where clear() would keep the capacity.
        buffer = TQByteBuffer();
        return fioNoMemory;
    } catch (const std::length_error&) {
        buffer = TQByteBuffer();
        return fioNoMemory;
    }
    platform::File f;
    bool ok = f.Open(fileName, platform::File::ForRead) && (offset == 0 || f.Seek(offset));
    int64_t done = 0;
    while (ok && done < toRead) {
        // One call may bring fewer bytes than asked for, so done moves the write position on and
        // the rest is asked for again.
        int64_t n = f.Read(buffer.data() + done, static_cast<size_t>(toRead - done));
        if (n <= 0) ok = false; // a read error, or the file shrank under us
        else done += n;
    }
    if (!ok) {
        buffer = TQByteBuffer();
        return fioReadFailed;
    }
    if (addTerminator) buffer[static_cast<size_t>(toRead)] = 0;
    return fioOk;
}

bool LoadFileBuffer(std::string_view fileName, int64_t limit, TQByteBuffer& buffer, bool addTerminator,
                    std::string& errorText) {
    int code = LoadFileToBuffer(fileName, 0, limit, buffer, addTerminator, 0);
    errorText = code == fioOk ? std::string() : WithName(code, fileName);
    return code == fioOk;
}

// The target's name and folder as both saves need them: fioOk, or why not.
static int CheckSaveTarget(const std::string& name, bool createFolders, bool allowBareName) {
    if (name.empty()) return fioNoFileName;
    // A name without a delimiter gives an empty folder. Such a bare name would land in the current
    // folder, so it passes only with allowBareName.
    std::string folder(Trim(ExtractFilePath(name)));
    if (!folder.empty()) {
        if (!platform::DirectoryExists(folder)) {
            if (!createFolders) return fioPathMissing;
            if (!platform::ForceDirectories(folder)) return fioCreatePathFailed;
        }
    } else if (!allowBareName) {
        return fioNoPath;
    }
    return fioOk;
}

int SaveBufferToFile(std::string_view fileName, const void* data, size_t count, bool createFolders,
                     bool allowBareName) {
    std::string name(Trim(fileName));
    if (const int code = CheckSaveTarget(name, createFolders, allowBareName); code != fioOk) return code;
    platform::File f;
    if (!f.Open(name, platform::File::ForCreate)) return fioCreateFailed;
    bool ok = f.Write(data, count) && f.Flush();
    // Close stands first so that it runs even after a failed write; "ok && f.Close()" would skip
    // it. A failed close counts as a failed write.
    ok = f.Close() && ok;
    return ok ? fioOk : fioWriteFailed;
}

int SafeSaveBufferToFile(std::string_view fileName, const void* data, size_t count, std::string_view tempExt,
                         bool createFolders, bool allowBareName) {
    std::string name(Trim(fileName));
    if (const int code = CheckSaveTarget(name, createFolders, allowBareName); code != fioOk) return code;
    // A name of its own, made exclusively: a file the user keeps beside the
    // target under any name is never written over or deleted.
    const std::string temp = platform::CreateTempFileBeside(name, tempExt);
    if (temp.empty()) return fioCreateFailed;
    // The folder was checked or created above, so it need not be created here. Bare names are
    // allowed because a bare target that passed the check can have a bare temporary name.
    int code = SaveBufferToFile(temp, data, count, false, true);
    if (code != fioOk) {
        platform::DeleteFile(temp);
        return code;
    }
    // A read-only target is not replaced. The temporary file goes with the
    // refusal: its name is new at every save, so one kept would be one more
    // stray file beside the target each time the save is tried.
    if (platform::FileExists(name) && platform::IsReadOnly(name)) {
        platform::DeleteFile(temp);
        return fioOverwriteFailed;
    }
    // The rename replaces the old file in one step: there is no moment
    // without either the old or the new file.
    if (!platform::RenameFile(temp, name)) {
        platform::DeleteFile(temp);
        return fioCompleteFailed;
    }
    return fioOk;
}

// The text names the target as the caller gave it, never the temporary file.
bool SafeSaveBuffer(std::string_view fileName, const void* data, size_t count, std::string& errorText) {
    int code = SafeSaveBufferToFile(fileName, data, count, ".$$$", true, false);
    errorText = code == fioOk ? std::string() : WithName(code, fileName);
    return code == fioOk;
}

bool ReadFileBlock(std::string_view fileName, int64_t offset, int64_t count, TQByteBuffer& buffer,
                   std::string& errorText) {
    errorText.clear();
    buffer.clear();
    std::string name(fileName);
    if (!platform::FileExists(fileName)) {
        errorText = "File (" + name + ") does not exist.";
        return false;
    }
    platform::File f;
    if (!f.Open(fileName, platform::File::ForRead)) {
        errorText = "Unable to open " + name + ".";
        return false;
    }
    const int64_t size = f.Size();
    // The subtraction cannot go below zero because offset > size is ruled out first, while offset
    // + count could overflow. With size 100 and offset 90, a count of 10 passes and 11 fails;
    // offset 100 with count 0 passes and gives an empty buffer.
    if (offset < 0 || count < 0 || size < 0 || offset > size || count > size - offset) {
        errorText = "File (" + name + ") is too small for the block asked for.";
        return false;
    }
    try {
        buffer.resize(static_cast<size_t>(count));
    } catch (const std::exception&) {
        buffer = TQByteBuffer();
        errorText = "Out of memory. Close some applications and try again.";
        return false;
    }
    if (!f.Seek(offset)) {
        buffer = TQByteBuffer();
        errorText = "Error reading from " + name + " (" + f.ErrorText() + ").";
        return false;
    }
    int64_t done = 0;
    while (done < count) {
        // Asks for 4096 bytes at most, so a block of 10000 takes at least three calls: 4096, 4096
        // and 1808.
        int64_t n = f.Read(buffer.data() + done, static_cast<size_t>(std::min<int64_t>(4096, count - done)));
        if (n < 0) {
            buffer = TQByteBuffer();
            errorText = "Error reading from " + name + " (" + f.ErrorText() + ").";
            return false;
        }
        if (n == 0) {
            buffer = TQByteBuffer();
            errorText = "File (" + name + ") is too small for the block asked for.";
            return false;
        }
        done += n;
    }
    return true;
}

namespace {
// Null stands for the system clock. The pointer holds for the whole program until
// SetDayNumberClock is called again.
int64_t (*gDayNumberClock)() = nullptr;
} // namespace

void SetDayNumberClock(int64_t (*now)()) { gDayNumberClock = now; }

int32_t TodayDayNumber() {
    time_t now = gDayNumberClock ? static_cast<time_t>(gDayNumberClock()) : std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Adds the zone's offset, then counts whole days; 25569 is the day number of 1 January 1970.
    // With offset 0, second 86399 still gives 25569 and second 86400 gives 25570; with offset 3600
    // the day changes at second 82800.
    return static_cast<int32_t>((static_cast<int64_t>(now) + local.tm_gmtoff) / 86400 + 25569);
}

size_t WriteItemFileHeader(uint8_t* buffer, int32_t totalLength, int32_t fileType, int32_t callerValue,
                           int16_t classCode) {
    // totalLength has to count header and data together, since ReadItemFileHeader compares it with
    // the length of the whole buffer. The buffer needs room for 40 bytes.
    const int32_t words[10] = {totalLength, kItemFileMarker, fileType, callerValue, classCode,
                               TodayDayNumber(), -1, -1, -1, -1};
    for (int i = 0; i < 10; ++i) PutWord(buffer + 4 * i, words[i]);
    return ItemFileHeaderSize;
}

// A failure answers the offset of the word that was refused: 4 for the length, 8 for the marker,
// 12 for the file type, and 0 when there are fewer than 40 bytes. After a refusal, marker is the
// only header value that may have been set.
size_t ReadItemFileHeader(const uint8_t* buffer, size_t length, int32_t expectedFileType, int32_t& marker,
                          int32_t& callerValue, int16_t& classCode, int32_t& saveDate, std::string& errorText,
                          bool ignoreFileType, bool ignoreLength) {
    errorText = "Unknown file format.";
    if (!buffer || length < static_cast<size_t>(ItemFileHeaderSize)) return 0;
    if (!ignoreLength && static_cast<uint32_t>(GetWord(buffer)) != length) return 4;
    marker = GetWord(buffer + 4);
    // Both markers pass, so the caller has to look at marker to learn which kind of file it holds
    // before using the data.
    if (marker != kItemFileMarker && marker != kItemFileEncipheredMarker) return 8;
    if (!ignoreFileType && GetWord(buffer + 8) != expectedFileType) return 12;
    callerValue = GetWord(buffer + 12);
    // Undoes the widening of the write side: a code of -5 is stored as FB FF FF FF and comes back
    // as -5.
    classCode = static_cast<int16_t>(GetWord(buffer + 16));
    saveDate = GetWord(buffer + 20);
    errorText.clear();
    return ItemFileHeaderSize;
}
