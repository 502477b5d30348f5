// Arbitrary bytes opened as a map book: a damaged book must be refused or
// read entry by entry to false or to its bytes, never to a fault.
#include "foundation/files/QFileZip.h"
#include "mapdata/modules/QMapBook.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/brakon-fuzz-bmb-" + std::to_string(getpid()) + ".bmb";
    // The scratch file goes when the run ends.
    static const bool cleanup = std::atexit([] { unlink(path.c_str()); }) == 0;
    (void)cleanup;
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    volatile int64_t sink = ReadMapBookModuleID(path);
    TQFileZip zip;
    zip.SetBufferSize(16);
    for (TQFileZip* decompressor : {&zip, static_cast<TQFileZip*>(nullptr)}) {
        TQMapBook book(decompressor);
        if (!book.Open(path)) continue;
        const int count = std::min(book.GetEntryCount(), 32);
        sink = sink + static_cast<int64_t>(book.GetStartPageName().size());
        for (int i = 0; i <= count + 1; ++i) {
            std::string text;
            if (book.ReadEntry(i, &text)) sink = sink + static_cast<int64_t>(text.size());
            std::ostringstream out;
            book.ReadEntry(i, static_cast<std::ostream*>(&out));
            const std::string name = book.GetEntryName(i);
            sink = sink + book.IndexOfEntry(name);
        }
        std::unique_ptr<std::string> entry;
        sink = sink + ReadMapBookEntry(path, book.GetEntryName(1), decompressor, entry);
        sink = sink + book.Close();
    }
    return 0;
}
