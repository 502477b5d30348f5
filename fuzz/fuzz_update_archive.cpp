// Arbitrary bytes as a downloaded zip archive through the unpacker's checks
// (an archive they pass holds only safe relative names of plain files), and
// each line as an archive entry name (a safe one never climbs out or starts
// at the root).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "extensions/update/B8UpdateDownloader.h"
#include "extensions/update/B8UpdatePackages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char tmpl[] = "/tmp/brakon-fuzz-zip-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        static std::string made = tmpl;
        std::atexit([] { unlink(made.c_str()); });
        return made;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> listed;
    size_t pos = 0;
    while (pos < bytes.size() && listed.size() < 8) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        const std::string name = bytes.substr(pos, end - pos);
        if (IsSafeArchiveEntryName(name)) {
            if (name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
                name.find('\\') != std::string::npos)
                __builtin_trap();
            listed.push_back(name);
        }
        pos = end + 1;
    }
    std::string why;
    CheckZipEntries(path, listed, why);
    return 0;
}
