// Arbitrary bytes as the text-line files the program reads (the search-path
// files among them): lines are read up to their limit, the search folders
// taken from them keep no duplicate, and lines saved and read again are the
// lines that were read.
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzzsupport::WriteScratchFile("BrakonSearchPaths.txt", data, size);
    TQStringList lines;
    if (LoadTextLines(file, &lines, 200) != 0)
        __builtin_trap();
    if (lines.size() > 200)
        __builtin_trap();

    TQControlerIO io;
    TQStringList folders;
    const int added = io.AddSearchFolders(&lines, &folders, false);
    if (added != static_cast<int>(folders.size()) || added > static_cast<int>(lines.size()))
        __builtin_trap();
    for (size_t i = 0; i < folders.size(); ++i)
        for (size_t j = i + 1; j < folders.size(); ++j)
            if (SameTextAscii(folders[i], folders[j]))
                __builtin_trap();
    io.AddSearchFolders(&lines, nullptr, true); // checked against the disk

    const std::string copy = fuzzsupport::ScratchFolder() + "/copy.txt";
    if (SaveTextLines(copy, &lines) != 0)
        __builtin_trap();
    TQStringList back;
    if (LoadTextLines(copy, &back, 200) != 0 || back != lines)
        __builtin_trap();
    return 0;
}
