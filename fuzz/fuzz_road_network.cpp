// Loads arbitrary bytes as the five files of a road network (the input cut
// in five by its first ten bytes) and solves between points taken from the
// input: no read outside a file, no huge allocation, no deep recursion,
// and the three result lists always in step.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <exception>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "places/routes/QRouteFinding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 26)
        return 0;
    // Two bytes per file: its share of the rest.
    const char* exts[5] = {".rdn", ".rdx", ".rdp", ".rnx", ".rnn"};
    const uint8_t* points = data + 10;
    const uint8_t* rest = data + 26;
    size_t left = size - 26;
    for (int i = 0; i < 5; ++i) {
        size_t n = i == 4 ? left : std::min(left, size_t(data[2 * i] | data[2 * i + 1] << 8));
        fuzzsupport::WriteScratchFile(std::string("net") + exts[i], rest, n);
        rest += n;
        left -= n;
    }
    TQRouteSolver solver;
    if (!solver.LoadNetwork(fuzzsupport::ScratchFolder() + "/net.rdn"))
        return 0;
    auto point = [&](int k) {
        int32_t v[2];
        for (int j = 0; j < 2; ++j)
            v[j] = int32_t(uint32_t(points[k * 8 + j * 4]) | uint32_t(points[k * 8 + j * 4 + 1]) << 8 |
                           uint32_t(points[k * 8 + j * 4 + 2]) << 16 | uint32_t(points[k * 8 + j * 4 + 3]) << 24);
        return TPoint{v[0], v[1]};
    };
    std::vector<std::string> names;
    std::vector<int32_t> counts, path;
    std::vector<std::vector<TPoint>> arrays;
    try {
        solver.Solve(point(0), point(1), nullptr, names, counts, arrays, path);
    } catch (const std::exception&) {
        return 0;
    }
    if (names.size() != counts.size() || counts.size() != arrays.size())
        __builtin_trap();
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] < 2 || size_t(counts[i]) != arrays[i].size())
            __builtin_trap();
    for (int32_t n : path)
        if (n < 1 || n > solver.NodeCount())
            __builtin_trap();
    return 0;
}
