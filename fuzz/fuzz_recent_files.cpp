// Arbitrary registry text read as the recent-files list: the list stays
// within its length with no blank names, and the list written back reads as
// itself.
#include "shell/mainwindow/QRecentFiles.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> files = RecentFilesFromText(text);
    if (files.size() > kMaxRecentFiles)
        __builtin_trap();
    for (const std::string& name : files)
        if (name.find_first_not_of(" \t\r\n") == std::string::npos)
            __builtin_trap();
    if (RecentFilesFromText(RecentFilesToText(files)) != files)
        __builtin_trap();
    return 0;
}
