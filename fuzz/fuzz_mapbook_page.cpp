// Arbitrary page text through the map-book manager's macro expansion and
// link parsing, with a book open so that "ITF" macros include real entries
// (a small one, one that holds a macro, and one of about a megabyte that
// packs to a few bytes): every macro expands (or stays) without a fault, the
// expansion ends, the expanded page stays within the entry limit and each
// included entry is read once per page.
#include "places/mapbooks/B8ManagerMapbook.h"

#include <QApplication>
#include <QTextBrowser>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "mapdata/modules/QMapBook.h"
#include "mapdata/modules/tests/support/MapBookBuilder.h"

// The font configuration library keeps its caches until exit; that is not
// ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_mapbook_page";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A compressed book of a few hundred bytes, opened once; the viewer is
// detached again, so links find the book but show no page.
TB8ManagerMapbook& BookManager()
{
    static TB8ManagerMapbook* manager = [] {
        App();
        booktest::BookSpec spec;
        spec.Stored = false;
        spec.BookDataEntry = 0;
        spec.Entries = {{"start.htm", "<p>x</p>", {}, {}, {}},
                        {"a.txt", "AAA", {}, {}, {}},
                        {"c.txt", "<<@ITF a.txt@>>", {}, {}, {}},
                        {"big.txt", std::string((size_t(1) << 20) - 4096, 'x'), {}, {}, {}}};
        const std::string book = booktest::BuildMapBook(spec);
        const std::string path = fuzzsupport::WriteScratchFile(
            "page.bmb", reinterpret_cast<const uint8_t*>(book.data()), book.size());
        auto* m = new TB8ManagerMapbook();
        static QTextBrowser viewer;
        m->SetViewer(&viewer);
        std::string error;
        if (!m->OpenBook(path, nullptr, error))
            __builtin_trap();
        m->SetViewer(nullptr);
        return m;
    }();
    return *manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TB8ManagerMapbook& manager = BookManager();
    TQStringList lines;
    size_t start = 0;
    for (size_t k = 0; k <= text.size(); ++k)
        if (k == text.size() || text[k] == '\n') {
            lines.push_back(text.substr(start, k - start));
            start = k + 1;
        }
    const int readsBefore = manager.GetIncludeReads();
    volatile int weight = manager.ExpandPageMacros(lines);
    (void)weight;
    uint64_t total = 0;
    for (const std::string& line : lines)
        total += line.size() + 1;
    if (total > std::max<uint64_t>(kMapBookEntryLimit, text.size() + 1))
        __builtin_trap();
    // Four entries and the missing one: each read at most once per page.
    if (manager.GetIncludeReads() - readsBefore > 5)
        __builtin_trap();
    std::string file, entry;
    ParseExternalPageLink(text, file, entry);
    size_t at = 0, length = 0;
    if (FindPageMacro(text, 0, at, length) && at + length > text.size())
        __builtin_trap();
    manager.NavigateTo(text, false);
    bool handled = false;
    if (!text.empty() && text[0] != '&')
        manager.FollowLink(nullptr, text, true, handled);
    return 0;
}
