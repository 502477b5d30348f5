#pragma once
// The user-data backup container (".bmbf"): a 288-byte head (magic, 0, the
// file's size, the creation time, the persistent ID counter, the entry
// count, a 255-character comment, -1), one 12-byte entry per tree (class
// code of the top item, packed size, offset) and the packed trees in entry
// order. All integers little-endian.
//
// Containers are written to "<name>.$$$" and renamed over the target when
// complete, so a broken write never replaces a good backup. Reading checks
// every entry against the file's size before a byte of it is read.
#include <cstdint>
#include <string>
#include <vector>

class TQCItem;
class TQC;

constexpr int32_t kBackupMagic = 23901987;
constexpr int32_t kBackupHeadSize = 288;
constexpr int32_t kBackupEntrySize = 12;
constexpr int kBackupCommentMax = 255;

// The four trees, in the order they are written and offered.
enum TB8BackupTree : int { btMapData = 0, btIcons = 1, btGotos = 2, btSchemes = 3, btCount = 4 };

// The class code of each tree's top item (the entry type).
int32_t BackupTreeClassCode(int tree);
// "User Map Data", "User Icon Data", "User Gotos", "User Map Schemes".
const char* BackupTreeRestoreText(int tree);

struct TB8BackupOptions {
    std::string Comment;
    bool Include[btCount] = {false, false, false, false};
    bool CreateFolder = false;
    bool Overwrite = false;
};

// Result codes of writing a container.
enum : int {
    bwOk = 0,
    bwUnexpected = 1,
    bwNoFolder = 2,
    bwExists = 3,
    bwCannotCreate = 4,
    bwNoName = 5,
    bwBusy = 6,
};

// Writes the container of the included trees (a tree that is none is left
// out). Codes 0..5 as above; Now is the creation time written, idCounter the
// persistent ID counter.
int WriteBackupContainer(const std::string& fileName, const TB8BackupOptions& options, TQCItem* const trees[btCount],
                         double now, int32_t idCounter);

struct TB8BackupEntry {
    int32_t Type = 0;
    int32_t Size = 0;
    int32_t Offset = 0;
};

// The description of one container, read from its file at construction.
class TB8BackupFile {
public:
    explicit TB8BackupFile(const std::string& fileName);
    // A container whose head and entry table can be read, whose magic, word
    // at 4 and size word match, and whose entries lie inside the file.
    bool Valid = false;
    std::string FileName;
    double Created = -1;
    std::string Comment;
    int32_t IDCounter = -1;
    bool Has[btCount] = {false, false, false, false};
    std::vector<TB8BackupEntry> Entries;
    int64_t FileSize = -1;
    // Bytes of the file read to describe it: the 288-byte head, and the
    // entry table only when the head is a container's.
    int64_t BytesRead = 0;
};

// Reads a container's head and, when its magic, word at 4 and size word
// match the file, its entry table; false (nothing more read) otherwise.
// bytesRead: what was read.
namespace platform { class File; }
bool ReadBackupHead(platform::File& in, int64_t fileSize, std::vector<uint8_t>& head, int64_t& bytesRead);

// Head checks of a container held in memory (the fuzz target and the file
// reader share them): false when the bytes are no valid container.
bool ParseBackupContainer(const uint8_t* data, size_t size, int64_t fileSize, TB8BackupFile& into);

// "yyyy/mm/dd hh:mm" and, with a comment, a blank and the comment in double
// quotes; "Invalid backup" for an invalid file.
std::string DescribeBackup(const TB8BackupFile& file);
std::string FormatBackupTime(double dateTime, const char* pattern);

// Result codes of restoring one tree.
enum : int {
    brOk = 0,
    brUnexpected = 1,
    brBadHead = 2,
    brMissing = 3,
    brCannotOpen = 4,
    brNoEntry = 5,
    brUnpackFailed = 6,
};

// Restores one tree from the container into the top item: the packed tree is
// unpacked into a fresh item of the top's class first, and only when that
// succeeds do its children replace the top's (the top then takes the stored
// values of its own record too). A failed unpack leaves the tree as it was.
// The top notifies "loaded" (1024) on success. storedCounter receives the
// ID counter of the head.
int RestoreBackupTree(const std::string& fileName, TQC* top, int32_t& storedCounter);
// The same from bytes in memory (the fuzz target).
int RestoreBackupTreeFromMemory(const uint8_t* data, size_t size, TQC* top, int32_t& storedCounter);
