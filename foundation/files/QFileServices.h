#pragma once
// Memory buffers in files and back, with numbered error codes and fixed
// texts, the safe save (a temporary file that replaces the target only when it
// is complete) and the 40-byte item-file header. Nothing here raises.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TQByteBuffer = std::vector<uint8_t>;

// File-service error codes.
enum : int {
    fioOk = 0,
    fioNoFileName = 1,
    fioPathMissing = 2,
    fioCreatePathFailed = 3,
    fioNoPath = 4,
    fioCreateFailed = 5,
    fioWriteFailed = 6,
    fioOverwriteFailed = 7,
    fioCompleteFailed = 8,
    fioFileMissing = 9,
    fioTooLarge = 10,
    fioNoMemory = 11,
    fioReadFailed = 12,
    fioNoAttributes = 13,
    fioEmpty = 14,
    fioTooSmall = 15,
};

std::string FileIOErrorText(int code);

// Reads the whole file (count 0) or count bytes from offset into a new buffer;
// a limit above 0 refuses larger files. With addTerminator a zero byte follows
// the data and is counted in the buffer's size.
int LoadFileToBuffer(std::string_view fileName, int64_t count, int64_t limit, TQByteBuffer& buffer,
                     bool addTerminator, int64_t offset);
// The whole file; errorText is the code's text + " (" + file name + ")", empty on success.
bool LoadFileBuffer(std::string_view fileName, int64_t limit, TQByteBuffer& buffer, bool addTerminator,
                    std::string& errorText);

// Writes the bytes to the file (created or replaced) and flushes them to the disk.
int SaveBufferToFile(std::string_view fileName, const void* data, size_t count, bool createFolders,
                     bool allowBareName);
// Writes to a new temporary file beside the target (fileName, a unique part,
// tempExt), flushes, then renames it over the target: any failure leaves the
// old file as it was, and no other file is touched. A read-only target answers
// fioOverwriteFailed with the new data left in the temporary file.
int SafeSaveBufferToFile(std::string_view fileName, const void* data, size_t count, std::string_view tempExt,
                         bool createFolders, bool allowBareName);
// The safe save with ".$$$", folders created, bare names refused.
bool SafeSaveBuffer(std::string_view fileName, const void* data, size_t count, std::string& errorText);

// Reads count bytes from offset. A file too short for the block is an error.
bool ReadFileBlock(std::string_view fileName, int64_t offset, int64_t count, TQByteBuffer& buffer,
                   std::string& errorText);

// --- Item-file header -------------------------------------------------------
// Ten 32-bit little-endian words: total length, marker, file-type code, caller
// value, root class code (16-bit, sign-extended), save date (day number since
// 30 December 1899), four reserved words of -1.

constexpr int ItemFileHeaderSize = 40;
constexpr int32_t kItemFileMarker = 123123123;
constexpr int32_t kItemFileEncipheredMarker = 111222333;

// Writes the header (save date: today) and answers the position after it.
size_t WriteItemFileHeader(uint8_t* buffer, int32_t totalLength, int32_t fileType, int32_t callerValue,
                           int16_t classCode);
// Answers the position reached; errorText is "Unknown file format." when a
// test fails, else empty.
size_t ReadItemFileHeader(const uint8_t* buffer, size_t length, int32_t expectedFileType, int32_t& marker,
                          int32_t& callerValue, int16_t& classCode, int32_t& saveDate, std::string& errorText,
                          bool ignoreFileType, bool ignoreLength);

// Today as a day number since 30 December 1899 (local time).
int32_t TodayDayNumber();
// The clock that TodayDayNumber reads (seconds since 1970); null restores the
// system clock. Tests set a fixed one.
void SetDayNumberClock(int64_t (*now)());
