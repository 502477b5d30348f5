// Arbitrary bytes as a place file: refused, or loaded and searched from
// points inside and around its grid, never a fault nor a runaway search
// (the seed "one_long_row" is a grid of one row of 65536 one-unit cells).
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "places/search/B8ControlerLocationNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WriteScratchFile("places.loc", data, size);
    TB8ControlerLocationNames names;
    if (!names.LoadLocationNames(path, true)) return 0;
    const TRect& g = names.GetGridRect();
    const TPoint points[] = {{g.Left, g.Bottom}, {g.Right, g.Top}, {int32_t((int64_t(g.Left) + g.Right) / 2),
                                                                    int32_t((int64_t(g.Bottom) + g.Top) / 2)},
                             {0, 0}};
    volatile size_t sink = 0;
    for (const TPoint& p : points)
        for (int32_t reach : {0, 20000, 500000}) {
            std::string name;
            names.NearestName(p, reach, name, true);
            sink = sink + name.size();
            // However far the reach, a search looks into each cell at most once.
            const int64_t cells = names.GetRows() > 0 && names.GetColumns() > 0
                                      ? int64_t(names.GetRows()) * names.GetColumns()
                                      : 0;
            if (names.LastVisits() > cells) __builtin_trap();
        }
    return 0;
}
