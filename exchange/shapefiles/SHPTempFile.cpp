#include "exchange/shapefiles/SHPTempFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"

namespace {

// What an export putting its set in place has set aside: a file beside the
// first target that gets a second name ("<target>.<8 hex digits>.asides"),
// naming each second name before it is made, and locked while the export
// runs.
// An export that ends, whether its set stands or not, removes its record: a
// second name it could not put back was named to the user and stays theirs.
// A record nobody holds locked is that of an export stopped on the way (the
// program killed): the second names it lists are abandoned.
constexpr char kRecordExtension[] = ".asides";

class TAsideRecord {
public:
    TAsideRecord() = default;
    TAsideRecord(const TAsideRecord&) = delete;
    TAsideRecord& operator=(const TAsideRecord&) = delete;
    ~TAsideRecord() { Close(); }

    // Names a second name beside target before it is made, so that an export
    // stopped between the two leaves nothing the record does not name; the
    // record is made with the first. Answers where the name starts in the
    // record (-1 when it could not be written: the second name then stays
    // unrecorded and is never removed by another export).
    off_t Note(const std::string& target, const std::string& aside) {
        if (Fd < 0 && !Open(target)) return -1;
        const off_t at = ::lseek(Fd, 0, SEEK_CUR);
        const size_t slash = aside.find_last_of('/');
        const std::string line = (slash == std::string::npos ? aside : aside.substr(slash + 1)) + "\n";
        if (at < 0 || ::write(Fd, line.data(), line.size()) != ssize_t(line.size())) {
            // A record that lost a name might lose the next one's end too.
            Close();
            return -1;
        }
        return at;
    }
    // Takes back a name noted at `at` that was not made: another file may
    // hold it, which no export may remove.
    void Unnote(off_t at) {
        if (Fd < 0 || at < 0) return;
        if (::ftruncate(Fd, at) != 0 || ::lseek(Fd, at, SEEK_SET) != at) Close();
    }

    // The name goes before the lock, so that no export finds the record of
    // one that ended unlocked.
    void Close() {
        if (Fd < 0) return;
        platform::DeleteFile(Name);
        ::close(Fd);
        Fd = -1;
    }

private:
    bool Open(const std::string& target) {
        int fd = -1;
        Name = platform::MakeNameBeside(target, kRecordExtension, [&fd](const std::string& candidate) {
            fd = ::open(platform::NativePath(candidate).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return fd >= 0;
        });
        if (Name.empty()) return false;
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            platform::DeleteFile(Name);
            return false;
        }
        Fd = fd;
        return true;
    }

    int Fd = -1;
    std::string Name;
};

// A fresh name beside the target for one of its second names, written into
// the record before make takes it (exclusively, as MakeNameBeside asks); a
// name make could not take is taken back out of the record.
template <class Make>
std::string NoteAndMake(TAsideRecord& record, const std::string& target, Make&& make) {
    return platform::MakeNameBeside(target, ".old", [&](const std::string& name) {
        struct stat st {};
        if (::lstat(platform::NativePath(name).c_str(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        const off_t at = record.Note(target, name);
        if (TSHPTempFile::BetweenAsideSteps) TSHPTempFile::BetweenAsideSteps();
        if (make(name)) return true;
        const int error = errno;
        record.Unnote(at);
        errno = error;
        return false;
    });
}

// The file under the target moved to a fresh name beside it: the name is
// taken first by an empty file of its own, which the rename then replaces,
// so no other file is ever renamed over. Empty when it could not be done.
std::string MoveAside(TAsideRecord& record, const std::string& target) {
    const std::string aside = NoteAndMake(record, target, [](const std::string& name) {
        const int fd = ::open(platform::NativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    });
    if (aside.empty()) return {};
    if (platform::RenameFile(target, aside)) return aside;
    platform::DeleteFile(aside);
    return {};
}

// A second name beside the target for the file standing there, so that the
// new file can be renamed over the target and the old one still be put
// back: a hard link under a fresh name, the target keeping its file. Where
// the file system has none, the file itself moves to the fresh name (moved
// set): a copy would need room for the whole file, which a full memory
// stick lacks. Empty when neither could be done.
std::string KeepAside(TAsideRecord& record, const std::string& target, bool& moved) {
    moved = false;
    const std::string from = platform::NativePath(target);
    std::string aside = NoteAndMake(record, target, [&](const std::string& name) {
        const std::string to = platform::NativePath(name);
        return (TSHPTempFile::MakeLink ? TSHPTempFile::MakeLink(from.c_str(), to.c_str())
                                       : ::link(from.c_str(), to.c_str())) == 0;
    });
    if (!aside.empty()) return aside;
    aside = MoveAside(record, target);
    moved = !aside.empty();
    return aside;
}

// A plain file of this user (not a folder, not a link).
bool OwnPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(platform::NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Removes the second names that exports stopped on the way left beside the
// target, as their records name them, and those records; a record another
// export holds (still putting its set in place) is left alone, and so is
// every second name no record names.
void RemoveAbandonedAsides(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::vector<platform::DirEntry> entries;
    if (!platform::ListDirectory(folder.empty() ? std::string(".") : folder, entries)) return;
    for (const platform::DirEntry& e : entries) {
        if (e.isDir || !platform::IsNameBeside(target, e.name, kRecordExtension)) continue;
        const std::string record = folder + e.name;
        if (!OwnPlainFile(record)) continue;
        const int fd = ::open(platform::NativePath(record).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        std::string names;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) names.append(buffer, size_t(n));
        for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string name = names.substr(at, end - at);
            // Only a name of the shape a second name has, in this folder.
            const size_t suffix = 1 + 8 + 4; // ".<8 hex digits>.old"
            if (name.size() <= suffix || name.find('/') != std::string::npos ||
                !platform::IsNameBeside(name.substr(0, name.size() - suffix), name, ".old"))
                continue;
            if (OwnPlainFile(folder + name)) platform::DeleteFile(folder + name);
        }
        platform::DeleteFile(record);
        ::close(fd);
    }
}

} // namespace

bool TSHPTempFile::Create(const std::string& target) {
    Discard();
    // A folder in the target's place could never be replaced.
    if (platform::DirectoryExists(target)) return false;
    int fd = -1;
    // O_EXCL: a name that exists (the user's, or another writer's) is never
    // taken over; the mode follows the user's umask like any new file.
    std::string name = platform::MakeNameBeside(target, ".$$$", [&fd](const std::string& candidate) {
        fd = ::open(platform::NativePath(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    if (name.empty()) return false;
    File = ::fdopen(fd, "wb");
    if (!File) {
        ::close(fd);
        platform::DeleteFile(name);
        return false;
    }
    Target = target;
    TempName = std::move(name);
    Finished = false;
    Removal = false;
    return true;
}

void TSHPTempFile::RemoveWithSet(const std::string& target) {
    Discard();
    Target = target;
    Removal = true;
}

bool TSHPTempFile::Finish() {
    if (!File) return Finished;
    bool ok = std::fflush(File) == 0 && !std::ferror(File) && ::fsync(::fileno(File)) == 0;
    ok = std::fclose(File) == 0 && ok;
    File = nullptr;
    if (!ok) {
        platform::DeleteFile(TempName);
        TempName.clear();
        return false;
    }
    Finished = true;
    return true;
}

bool TSHPTempFile::CommitAll(std::initializer_list<TSHPTempFile*> files, std::vector<std::string>* stranded) {
    if (stranded) stranded->clear();
    struct Step {
        TSHPTempFile* File;
        std::string Aside;  // where the old target waits; empty when there was none
        bool Moved = false; // the old file left its name (no second name to be had)
        bool Placed = false;
    };
    std::vector<Step> steps;
    for (TSHPTempFile* f : files) {
        if (!f || !(f->Removal || (f->Finished && !f->TempName.empty()))) return false;
        steps.push_back({f, {}, false, false});
    }
    bool ok = true;
    TAsideRecord record;
    for (Step& s : steps) {
        if (!platform::FileExists(s.File->Target)) continue;
        if (s.File->Removal) {
            s.Aside = MoveAside(record, s.File->Target);
            s.Moved = true;
        } else {
            s.Aside = KeepAside(record, s.File->Target, s.Moved);
        }
        if (s.Aside.empty()) {
            ok = false;
            break;
        }
        if (AfterEachStep) AfterEachStep();
    }
    for (Step& s : steps) {
        if (!ok) break;
        if (s.File->Removal) continue;
        ok = s.Placed = platform::RenameFile(s.File->TempName, s.File->Target);
        if (AfterEachStep) AfterEachStep();
    }
    for (Step& s : steps) {
        if (ok) {
            if (!s.Aside.empty()) platform::DeleteFile(s.Aside);
        } else if (!s.Aside.empty() && !s.Placed && !s.Moved) {
            // The old file still stands: its second name goes.
            platform::DeleteFile(s.Aside);
        } else if (!s.Aside.empty()) {
            // Back to its name, over the new file where that is placed.
            if (!platform::RenameFile(s.Aside, s.File->Target) && stranded) stranded->push_back(s.Aside);
        } else if (s.Placed) {
            platform::DeleteFile(s.File->Target);
        }
        if (AfterEachStep) AfterEachStep();
        if (s.Placed) {
            s.File->TempName.clear();
            s.File->Finished = false;
        }
    }
    record.Close();
    if (ok)
        for (const Step& s : steps) {
            RemoveAbandonedAsides(s.File->Target);
            s.File->Removal = false;
        }
    return ok;
}

void TSHPTempFile::Discard() {
    if (File) std::fclose(File);
    File = nullptr;
    if (!TempName.empty()) platform::DeleteFile(TempName);
    TempName.clear();
    Finished = false;
    Removal = false;
}
