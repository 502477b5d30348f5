#include "exchange/shapefiles/SHPTempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"

namespace {

// A second name beside the target for the file standing there, so that the
// new file can be renamed over the target (which then never lacks a file)
// and the old one still be put back: a hard link under a fresh name; where
// the file system has none, a copy. Empty when neither could be made.
std::string KeepAside(const std::string& target) {
    static const char kHex[] = "0123456789abcdef";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".";
        for (int i = 0; i < 8; ++i) name += kHex[random() % 16];
        name += ".old";
        if (::link(platform::NativePath(target).c_str(), platform::NativePath(name).c_str()) == 0) return name;
        if (errno != EEXIST) break;
    }
    const std::string copy = platform::CreateTempFileBeside(target, ".old");
    if (copy.empty()) return {};
    platform::File from, to;
    bool ok = from.Open(target, platform::File::ForRead) && to.Open(copy, platform::File::ForCreate);
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const int64_t n = from.Read(buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = to.Write(buffer.data(), size_t(n));
    }
    ok = ok && to.Flush();
    ok = to.Close() && ok;
    if (ok) return copy;
    platform::DeleteFile(copy);
    return {};
}

} // namespace

bool TSHPTempFile::Create(const std::string& target) {
    Discard();
    // A folder in the target's place could never be replaced.
    if (platform::DirectoryExists(target)) return false;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, int(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".~";
        for (int i = 0; i < 8; ++i) name += kLetters[pick(random)];
        // O_EXCL: a name that exists (the user's, or another writer's) is
        // never taken over; the mode follows the user's umask like any new file.
        const int fd = ::open(platform::NativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        File = ::fdopen(fd, "wb");
        if (!File) {
            ::close(fd);
            platform::DeleteFile(name);
            return false;
        }
        Target = target;
        TempName = std::move(name);
        Finished = false;
        return true;
    }
    return false;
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

bool TSHPTempFile::Commit() {
    if (!Finished || TempName.empty()) return false;
    if (!platform::RenameFile(TempName, Target)) return false;
    TempName.clear();
    Finished = false;
    return true;
}

bool TSHPTempFile::CommitAll(std::initializer_list<TSHPTempFile*> files, std::vector<std::string>* stranded) {
    if (stranded) stranded->clear();
    struct Step {
        TSHPTempFile* File;
        std::string Aside; // where the old target waits; empty when there was none
        bool Placed = false;
    };
    std::vector<Step> steps;
    for (TSHPTempFile* f : files) {
        if (!f || !f->Finished || f->TempName.empty()) return false;
        steps.push_back({f, {}, false});
    }
    bool ok = true;
    for (Step& s : steps) {
        if (!platform::FileExists(s.File->Target)) continue;
        s.Aside = KeepAside(s.File->Target);
        if (s.Aside.empty()) {
            ok = false;
            break;
        }
        if (AfterEachStep) AfterEachStep();
    }
    for (Step& s : steps) {
        if (!ok) break;
        ok = s.Placed = platform::RenameFile(s.File->TempName, s.File->Target);
        if (AfterEachStep) AfterEachStep();
    }
    for (Step& s : steps) {
        if (ok) {
            if (!s.Aside.empty()) platform::DeleteFile(s.Aside);
        } else if (!s.Aside.empty() && !s.Placed) {
            // The old file still stands: its second name goes.
            platform::DeleteFile(s.Aside);
        } else if (!s.Aside.empty()) {
            // Over the new file: it goes in the same step.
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
    return ok;
}

void TSHPTempFile::Discard() {
    if (File) std::fclose(File);
    File = nullptr;
    if (!TempName.empty()) platform::DeleteFile(TempName);
    TempName.clear();
    Finished = false;
}
