// Arbitrary bytes opened as an elevation model file: a damaged file must be
// refused or answer heights (or no-data) without reading outside what it
// holds; the shading manager must draw or give false.
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

const std::string& FilePath() {
    static const std::string path = "/tmp/brakon-fuzz-dem-" + std::to_string(getpid()) + ".qdem";
    // The scratch file goes when the run ends.
    static const bool cleanup = std::atexit([] { unlink(FilePath().c_str()); }) == 0;
    (void)cleanup;
    return path;
}

class Shading : public TQRenderShadingManager {
public:
    std::string GetDEMFileName() override { return FilePath(); }
};

// One step in from an edge, kept inside the coordinate range.
int32_t Step(int32_t v, int d) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX)); }

void Probe(TQBaseDEM& dem, const TRect& r) {
    const TPoint points[] = {{r.Left, r.Bottom}, {r.Right, r.Top}, {r.Left, r.Top}, {r.Right, r.Bottom},
                             {static_cast<int32_t>((int64_t(r.Left) + r.Right) / 2),
                              static_cast<int32_t>((int64_t(r.Top) + r.Bottom) / 2)},
                             {Step(r.Left, 1), Step(r.Bottom, 1)}, {Step(r.Right, -1), Step(r.Top, -1)}};
    volatile int64_t sink = 0;
    for (const TPoint& p : points)
        for (bool interpolate : {false, true}) sink = sink + dem.GetHeight(p, interpolate);
}

 // The point reader along a line across the rectangle (consecutive points
// mostly in one cell, as a profile asks) must answer what GetHeight does.
void CompareReader(TQOptimizedAreasLayersDEM& dem, const TRect& r) {
    TQDEMPointReader reader(dem);
    const int64_t dx = int64_t(r.Right) - r.Left, dy = int64_t(r.Top) - r.Bottom;
    for (int i = -2; i <= 66; ++i) {
        const TPoint p{static_cast<int32_t>(std::clamp<int64_t>(r.Left + dx * i / 64, INT32_MIN, INT32_MAX)),
                       static_cast<int32_t>(std::clamp<int64_t>(r.Bottom + dy * i / 64, INT32_MIN, INT32_MAX))};
        if (reader.Height(p) != dem.GetHeight(p, false)) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream f(FilePath(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TQOptimizedAreasLayersDEM dem;
    if (dem.Open(FilePath())) {
        volatile int64_t sink = dem.GetCoarsestCellSize();
        TRect bounds;
        dem.GetQueryBounds(bounds);
        // Lines may name one layer or grid many times: each is walked once.
        std::set<const void*> walked;
        for (int i = 0; i < dem.GetLayerCount(); ++i) {
            TQOptimizedAreasLayerDEM* layer = dem.GetLayer(i);
            if (!walked.insert(layer).second) continue;
            dem.SelectDEMLayerByCellSize(static_cast<int32_t>(std::min(layer->GetMeanCellSize(), 1e9)));
            Probe(dem, bounds);
            CompareReader(dem, bounds);
            // The first lines only: each probe may look at every area, so
            // probing every line of a long table costs its square.
            for (size_t e = 0; e < std::min<size_t>(layer->GetEntries().size(), 64); ++e) {
                Probe(*layer, layer->GetEntries()[e].Bounds);
                TQOptimizedDEMFileProxy* grid = layer->GetGrid(e);
                if (grid && walked.insert(grid).second) {
                    TRect extent;
                    grid->GetBounds(extent);
                    Probe(*grid, extent);
                    // Whole-grid walks only where they are short.
                    if (int64_t(grid->GetRows()) * grid->GetColumns() <= 4096) {
                        TQStringList lines;
                        grid->DEMSummary(lines);
                        sink = sink + static_cast<int64_t>(lines.size());
                    }
                }
            }
        }
        dem.Close();
        // A small picture over the model's bounds.
        Shading shading;
        const double width = std::max(1.0, (double(bounds.Right) - bounds.Left) / 16.0);
        shading.RenderLinearShadow(bounds, 16, sqHigh, 200, sdTopLeft, width, {bounds.Left, bounds.Bottom}, 16);
        shading.RenderHeightColors(bounds, 16, sqLow, 200, width, {bounds.Left, bounds.Bottom}, 16);
    }
    return 0;
}
