/*
 * Gives the program its file access on Linux. Paths come in as 1252 text with either kind of slash
 * and go through NativePath on the way to a system call; names read back from the system go
 * through FromNativePath. The free functions work on a path and report failure by their result,
 * while File holds one descriptor together with the error and the opening size that belong to it.
 * WriteFileSafely joins both halves: it fills a temporary file through File and then renames it
 * over the target.
 */
#include "platform/core/Files.h"

#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/core/TempBeside.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 11644473600LL * 10000000LL;

// The result counts steps of 100 ns since 1601. One second and 250 ns after the Unix epoch gives
// kUnixEpochInFileTime + 10000000 + 2, the rest of 50 ns being cut off.
int64_t ToFileTime(int64_t sec, int64_t nsec) {
    return kUnixEpochInFileTime + sec * 10000000LL + nsec / 100;
}

// stat follows symbolic links, so callers see the target's type, size and times, and a link
// without a target counts as missing.
bool Stat(std::string_view path, struct stat& st) {
    if (path.empty()) return false;
    return ::stat(NativePath(path).c_str(), &st) == 0;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Without a star, name and mask advance together. At a star its place and the current name
// position are kept; on a later mismatch the star takes one more letter and matching resumes
// behind it. Mask "a*b" on "abcb": the star first takes nothing and b matches, but "cb" is left
// over, so it grows to "b", then "bc", and the last b ends both.
bool Match(std::string_view name, std::string_view mask) {
    // Iterative wildcard match with back-tracking to the last '*'.
    size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        // '?' and the back-tracking step over a whole letter: one held in
        // several bytes is one character of the name.
        if (m < mask.size() && mask[m] == '?') {
            n += LetterSize(name, n);
            ++m;
        } else if (m < mask.size() && FoldAscii(mask[m]) == FoldAscii(name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            mark += LetterSize(name, mark);
            n = mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up here; whatever the mask still holds after its trailing stars would need
    // more letters, so it fails the match.
    return m == mask.size();
}

} // namespace

// The slashes are turned while the text is still 1252. FromNativePath does not turn them back, so
// paths from the system keep '/'.
std::string NativePath(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return Cp1252ToUtf8(p);
}

std::string FromNativePath(std::string_view native) { return Utf8ToCp1252(native); }

bool FileExists(std::string_view path) {
    struct stat st {};
    return Stat(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
    struct stat st {};
    return Stat(path, st) && S_ISDIR(st.st_mode);
}

bool PathExists(std::string_view path) {
    struct stat st {};
    return Stat(path, st);
}

// The answer comes from looking at the disk again, not from ec, so a folder that someone else
// creates in the meantime still counts as success.
bool ForceDirectories(std::string_view path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(NativePath(path)), ec);
    return DirectoryExists(path);
}

int64_t FileSize(std::string_view path) {
    struct stat st {};
    if (!Stat(path, st) || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool IsReadOnly(std::string_view path) {
    struct stat st {};
    return Stat(path, st) && (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(std::string_view path, bool readOnly) {
    struct stat st {};
    if (!Stat(path, st)) return false;
    mode_t mode = st.st_mode & 07777;
    // Setting takes the write bit from owner, group and others, but clearing gives it back to the
    // owner alone: 0664 becomes 0444 and then 0644.
    mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(NativePath(path).c_str(), mode) == 0;
}

bool FileCreationTime(std::string_view path, int64_t& fileTime) {
    if (path.empty()) return false;
    struct statx sx {};
    if (::statx(AT_FDCWD, NativePath(path).c_str(), 0, STATX_BTIME | STATX_CTIME, &sx) != 0)
        return false;
    // Not every file system records a birth time; stx_mask tells whether the field was filled.
    // Otherwise the time of the last status change stands in.
    if (sx.stx_mask & STATX_BTIME)
        fileTime = ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    else
        fileTime = ToFileTime(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    return true;
}

bool FileWriteTime(std::string_view path, int64_t& fileTime) {
    struct stat st {};
    if (!Stat(path, st)) return false;
    fileTime = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

bool DeleteFile(std::string_view path) {
    return !path.empty() && FileExists(path) && ::unlink(NativePath(path).c_str()) == 0;
}

bool RemoveDirectory(std::string_view path) {
    return !path.empty() && ::rmdir(NativePath(path).c_str()) == 0;
}

// remove_all does not treat a missing path as an error, so deleting a tree that is not there
// succeeds.
bool DeleteTree(std::string_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(NativePath(path)), ec);
    return !ec && !PathExists(path);
}

// An existing target file is replaced in one step, which WriteFileSafely relies on. The call fails
// when the two names lie on different file systems.
bool RenameFile(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty()) return false;
    return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool RenameFileNoReplace(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty()) {
        // Set by hand because no system call has run yet, so errno explains this failure as it
        // does the later ones.
        errno = EINVAL;
        return false;
    }
    const std::string a = NativePath(from), b = NativePath(to);
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These three codes mean that the flag or the call is not supported and lead to the link
    // below. Other errors, such as EEXIST for a taken target, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without the flag: a second link fails on an existing
    // target just the same; the old name goes once the new one stands.
    if (::link(a.c_str(), b.c_str()) != 0) return false;
    ::unlink(a.c_str());
    return true;
}

// The advice covers the whole file, since a length of 0 means up to its end. Pages not yet written
// to disk stay cached, so data should be flushed first.
bool DropCachedPages(std::string_view path) {
    if (path.empty()) return false;
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    return true;
}

// The list is emptied before anything can fail, so a false result leaves no old entries behind.
bool ListDirectory(std::string_view folder, std::vector<DirEntry>& entries) {
    entries.clear();
    std::string native = NativePath(folder);
    if (native.empty()) return false;
    DIR* dir = ::opendir(native.c_str());
    if (!dir) return false;
    if (native.back() != '/') native += '/';
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        DirEntry entry;
        entry.name = FromNativePath(e->d_name);
        struct stat st {};
        // The raw name is used here, not entry.name: bytes that are not valid UTF-8 became '?'
        // there and would no longer find the file. If stat fails, as for a link without a target,
        // the entry is still listed with its default fields.
        if (::stat((native + e->d_name).c_str(), &st) == 0) {
            entry.isDir = S_ISDIR(st.st_mode);
            entry.size = entry.isDir ? 0 : static_cast<int64_t>(st.st_size);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    // "*.*" means every name here, also one without a dot such as "README", which Match would
    // refuse because it wants the dot.
    if (mask == "*" || mask == "*.*") return true;
    return Match(name, mask);
}

namespace {

// The entry of a folder whose name equals part ignoring case, in the order
// the folder lists them. Names only: a stat per entry made each look-up in a
// large folder (a home or temporary folder as the working folder) cost
// milliseconds.
bool FindEntryIgnoringCase(const std::string& folder, std::string_view part, std::string& name) {
    DIR* dir = ::opendir(NativePath(folder).c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string entry = FromNativePath(e->d_name);
        if (SameIgnoringAsciiCase(entry, part)) {
            name = std::move(entry);
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

// An exact hit is returned as given. Otherwise "/Data/read.TXT" with "/data/Read.txt" on disk
// grows from "/" to "/data", then "/data/" and "/data/Read.txt". An empty result means that some
// part has no match.
std::string FindPathIgnoringCase(std::string_view path) {
    if (path.empty()) return {};
    if (PathExists(path)) return std::string(path);
    // Walk the path part by part, matching each part among its folder's entries.
    std::string result;
    size_t pos = 0;
    if (IsPathDelimiter(path[0])) {
        result = "/";
        pos = 1;
    }
    while (pos < path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsPathDelimiter(path[end])) ++end;
        std::string_view part = path.substr(pos, end - pos);
        pos = end + 1;
        // Doubled delimiters give empty parts, which are dropped.
        if (part.empty()) continue;
        // A relative path starts in the working folder. The "." serves the search alone and does
        // not get into the result.
        std::string folder = result.empty() ? std::string(".") : result;
        std::string candidate = result + std::string(part);
        // The exact spelling wins for each part, so the folder is read only when that spelling is
        // missing.
        if (!PathExists(candidate)) {
            std::string name;
            if (!FindEntryIgnoringCase(folder, part, name)) return {};
            candidate = result + name;
        }
        result = candidate;
        if (end < path.size()) result += '/';
    }
    return PathExists(result) ? result : std::string();
}

std::string TempFolder() {
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which also leaves folder with a last character to test
    // below.
    std::string folder = (env && *env) ? FromNativePath(env) : std::string("/tmp");
    if (!IsPathDelimiter(folder.back())) folder += kPathDelimiter;
    return folder;
}

namespace {
std::string ReadExecutablePath() {
    // readlink does not say when it cut the name: a buffer it fills is
    // made larger and asked again.
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n <= 0) return {};
        // Only a result shorter than the buffer is surely complete. readlink writes no closing
        // zero, so the length comes from n. The buffer doubles from 4096 bytes, and a name that
        // fills 1 MiB gives an empty result.
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return FromNativePath(buf);
        }
        if (buf.size() >= (size_t{1} << 20)) return {};
        buf.resize(buf.size() * 2);
    }
}
} // namespace

std::string ExecutablePath() {
    // Asked for on every look-up of a program file; the program started from
    // one file, so it is read once (a file replaced while the program runs
    // would read as deleted).
    static const std::string path = ReadExecutablePath();
    return path;
}

// The target keeps its old content until the rename, the last step. The data is flushed before
// that, so the new name does not stand for content that has not reached the disk. The temporary
// file lies beside the target to keep both on one file system, and it is deleted if any step
// fails.
bool WriteFileSafely(std::string_view path, std::string_view data) {
    if (path.empty()) return false;
    const std::string temp = CreateTempFileBeside(path);
    if (temp.empty()) return false;
    File f;
    bool ok = f.Open(temp, File::ForCreate) && f.Write(data.data(), data.size()) && f.Flush();
    // Close stands first so that it runs even after a failed write; its own failure counts too.
    ok = f.Close() && ok;
    if (ok && RenameFile(temp, path)) return true;
    DeleteFile(temp);
    return false;
}

// ---------------------------------------------------------------------------

File::~File() { Close(); }

// An earlier file is closed first, and error_ is reset after that so its closing error does not
// show up as one of the new file. Only ForCreate makes a missing file; ForAppend and ForReadWrite
// need an existing one.
bool File::Open(std::string_view path, Mode mode) {
    Close();
    error_ = 0;
    int flags = O_CLOEXEC;
    switch (mode) {
    case ForRead: flags |= O_RDONLY; break;
    case ForCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case ForAppend: flags |= O_WRONLY | O_APPEND; break;
    case ForReadWrite: flags |= O_RDWR; break;
    }
    if (path.empty()) {
        error_ = ENOENT;
        return false;
    }
    fd_ = ::open(NativePath(path).c_str(), flags, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    // open accepts a folder for reading, so it has to be refused here, with the descriptor given
    // back.
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        error_ = EISDIR;
        return false;
    }
    // The size at opening; writing does not change it, while Size asks the system anew.
    openSize_ = known ? static_cast<int64_t>(st.st_size) : -1;
    return true;
}

int64_t File::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool File::Seek(int64_t offset) {
    if (fd_ < 0 || offset < 0) return false;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

// Returns 0 at the end of the file and may return fewer bytes than asked. A call interrupted by a
// signal is repeated.
int64_t File::Read(void* data, size_t count) {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t n = ::read(fd_, data, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error_ = errno;
        return -1;
    }
}

bool File::ReadExactly(void* data, size_t count) {
    uint8_t* p = static_cast<uint8_t*>(data);
    while (count > 0) {
        const int64_t n = Read(p, count);
        // The end of the file before count bytes fails as well, but leaves error_ as it was. The
        // bytes read so far stay in data and the position has moved past them.
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// pread leaves the file position alone, so this can be mixed with Read and Seek.
int64_t File::ReadAt(int64_t offset, void* data, size_t count) {
    if (fd_ < 0 || offset < 0) return -1;
    for (;;) {
        ssize_t n = ::pread(fd_, data, count, static_cast<off_t>(offset));
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error_ = errno;
        return -1;
    }
}

bool File::Write(const void* data, size_t count) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = ::write(fd_, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        // Without progress the loop would never end, so a write of 0 bytes is reported as a full
        // disk.
        if (n == 0) {
            error_ = ENOSPC;
            return false;
        }
        // write may take only a part: if 6 of 10 bytes went out, the next round starts at byte 6
        // with 4 left.
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool File::Flush() {
    if (fd_ < 0) return false;
    // fsync answers EINVAL for files that cannot be synced, such as a pipe; that is no failure
    // here.
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        error_ = errno;
        return false;
    }
    return true;
}

// Closing twice is harmless, as a closed file returns true at once. fd_ is cleared even when close
// fails, because Linux has released the descriptor by then and a second try could hit another
// file's.
bool File::Close() {
    openSize_ = -1;
    if (fd_ < 0) return true;
    int r = ::close(fd_);
    fd_ = -1;
    if (r != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

// error_ outlives Close, so the text can still be asked for until the next Open.
std::string File::ErrorText() const { return FromNativePath(std::strerror(error_)); }

} // namespace platform
