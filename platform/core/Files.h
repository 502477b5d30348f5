#pragma once
// Files and folders as the program sees them. Every path here is an 8-bit
// Windows-1252 text (how the program holds all strings); it becomes UTF-8 only
// at the operating-system call.
//
// Paths on this platform use '/' between folders. Paths that come from stored
// settings or old data may still use '\'; both are taken as delimiters when a
// path is split, and '\' is turned into '/' before the operating system sees
// the name.
//
// The read-only attribute of a file is the absence of the owner's write
// permission. It is tested explicitly where the program refuses to overwrite a
// read-only file, because the super-user could write it anyway.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr char kPathDelimiter = '/';
inline bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

// The operating system's name of a program path, and back.
std::string NativePath(std::string_view path);
std::string FromNativePath(std::string_view native);

bool FileExists(std::string_view path);      // an existing file that is not a folder
bool DirectoryExists(std::string_view path); // an existing folder
bool PathExists(std::string_view path);      // either
// Creates the folder and every missing parent; true when the folder exists after.
bool ForceDirectories(std::string_view path);

// Size in bytes; -1 when the file does not exist or is a folder.
int64_t FileSize(std::string_view path);

bool IsReadOnly(std::string_view path);
bool SetReadOnly(std::string_view path, bool readOnly);

// File times in the Windows file-time unit: 100 ns since 1 January 1601 UTC.
// The creation time is the file's birth time where the file system records it,
// else its last status change. Both false when the path does not exist.
bool FileCreationTime(std::string_view path, int64_t& fileTime);
bool FileWriteTime(std::string_view path, int64_t& fileTime);

bool DeleteFile(std::string_view path);
bool RemoveDirectory(std::string_view path);
// Deletes the file or the folder with everything below it; true when nothing is left.
bool DeleteTree(std::string_view path);
// Renames, replacing an existing target in one step.
bool RenameFile(std::string_view from, std::string_view to);
// Renames only when the target does not exist (never replacing it, also
// against another program making it at the same time); errno tells why not.
bool RenameFileNoReplace(std::string_view from, std::string_view to);
// Lets the system drop the file's cached pages that are written to disk (its
// content stays as it is): for a file about to be replaced, whose pages would
// only crowd out the new file's. False when the file cannot be opened.
bool DropCachedPages(std::string_view path);

struct DirEntry {
    std::string name;
    bool isDir = false;
    int64_t size = 0;
};
// The entries of a folder other than "." and "..", in the order the file system
// lists them; false when the folder cannot be read.
bool ListDirectory(std::string_view folder, std::vector<DirEntry>& entries);

// Windows wildcard match ('*' any run, '?' one character), without regard to
// case; "*.*" and "*" match every name.
bool MatchesMask(std::string_view name, std::string_view mask);

// The existing path whose folders and name equal the given ones without regard
// to case (the exact spelling is tried first); empty when there is none.
std::string FindPathIgnoringCase(std::string_view path);

// The folder for temporary files, with a trailing delimiter.
std::string TempFolder();

// The full path of the running program.
std::string ExecutablePath();

// Writes the whole text to a temporary file beside the target, flushes it to
// the disk and renames it over the target, so the old file stays intact until
// the new one is complete. False (and the old file unchanged) on any failure.
bool WriteFileSafely(std::string_view path, std::string_view data);

// One open file. Reads and writes go straight to the operating system.
class File {
public:
    enum Mode { ForRead, ForCreate, ForAppend, ForReadWrite };
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(std::string_view path, Mode mode);
    bool IsOpen() const { return fd_ >= 0; }
    int64_t Size() const;                      // -1 on failure
    // The size the file had when Open looked at it (-1 when it could not
    // tell): spares a reader of a file that does not change another call.
    int64_t SizeAtOpen() const { return openSize_; }
    bool Seek(int64_t offset);                 // from the start
    int64_t Read(void* data, size_t count);    // bytes read, 0 at the end, -1 on failure
    // Reads at an offset without moving the file position (one call where
    // Seek and Read take two): bytes read, 0 at the end, -1 on failure.
    int64_t ReadAt(int64_t offset, void* data, size_t count);
    // Reads exactly count bytes (looping over short reads); false at an early end or a failure.
    bool ReadExactly(void* data, size_t count);
    bool Write(const void* data, size_t count); // all bytes or false
    bool Flush();                              // to the disk
    bool Close();                              // false when the last writes failed to land
    int LastError() const { return error_; }   // errno of the last failure
    std::string ErrorText() const;

private:
    int fd_ = -1;
    int error_ = 0;
    int64_t openSize_ = -1;
};

} // namespace platform
