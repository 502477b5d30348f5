// What every reader of a book's file keeps to: the code page of its texts.
#include "platform/sheet/files/FileReading.h"

#include "platform/core/CodePage.h"
#include "platform/sheet/formula/FormulaThreadCount.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::sheet::files {

namespace {

// A cgroup's limit in bytes, 0 where none is set or readable.
uint64_t CgroupLimit(const char* path) {
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return 0;
    try {
        return std::stoull(word);
    } catch (...) {
        return 0;
    }
}

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (n == 9 || i + n >= s.size() + (n == 0)) return n == 0;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

// Files speak UTF-8. Each text is decided on its own (a cell, a shared
// string, a sheet or font name, a formula): valid UTF-8 is converted, any
// other is taken as the old 8-bit code page byte for byte. So a CSV cell of
// 1252 bytes keeps them while the UTF-8 cells of the same file convert.
std::string FromFile(std::string_view s) { return ValidUtf8(s) ? Utf8ToCp1252(s) : std::string(s); }

namespace {

// The code unit of "_xHHHH_" at `at` of `s`, or -1.
int32_t EscapedUnit(std::string_view s, size_t at) {
    if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return -1;
    int32_t v = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
        const char c = s[k];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

std::string FromOoxml(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return FromFile(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const int32_t u = EscapedUnit(s, i);
        if (u < 0) {
            out += s[i++];
            continue;
        }
        char32_t cp = char32_t(u);
        size_t used = 7;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A letter beyond the first plane, as its two UTF-16 halves.
            const int32_t low = EscapedUnit(s, i + 7);
            if (low < 0xDC00 || low > 0xDFFF) {
                out += s[i++];
                continue;
            }
            cp = 0x10000 + (char32_t(u - 0xD800) << 10) + char32_t(low - 0xDC00);
            used = 14;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out += s[i++];
            continue;
        }
        AppendUtf8(out, cp);
        i += used;
    }
    return FromFile(out);
}

uint64_t MemoryThere() {
    static const uint64_t there = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        uint64_t m = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
        for (const char* limit : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"})
            if (const uint64_t l = CgroupLimit(limit); l > 0 && (m == 0 || l < m)) m = l;
        return m;
    }();
    return there;
}

// An eighth of the memory for the unpacked archive (the sheets' cells then
// take a few times that), never past what the archive's 32-bit sizes and
// offsets can name; about 400 bytes of memory for every cell read.
uint64_t MaxUnpackedFor(uint64_t memory) {
    constexpr uint64_t kFloor = uint64_t(256) << 20, kCeiling = uint64_t(3) << 30;
    return std::clamp<uint64_t>(memory / 8, kFloor, kCeiling);
}

size_t MaxCellsFor(uint64_t memory) {
    constexpr uint64_t kCeiling = 40'000'000;
    return size_t(std::clamp<uint64_t>(memory / 400, kMaxCellsRead, kCeiling));
}

void OnThreads(size_t count, const std::function<void(size_t)>& each) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) each(i);
    };
    std::vector<std::jthread> pool;
    const size_t threads = std::min<size_t>(formula::CalculationThreads(), count);
    try {
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked: those there share the work.
    }
    work();
}

} // namespace platform::sheet::files
