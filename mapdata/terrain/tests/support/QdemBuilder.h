#pragma once
// Writes elevation model files (".qdem") from height grids, for the tests,
// the benchmarks and the fuzz seeds: a root, its area layers, their grids,
// each grid in blocks that are constant, one byte or two bytes per cell as
// their heights allow. Also writes a grid as an ESRI ASCII grid, which GDAL
// reads, so our heights can be checked against GDAL's.
//
// Header-only so that bench/ and fuzz/ can use it without the test library.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace qdemtest {

struct QdemGrid {
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int32_t Rows = 0;
    int32_t Columns = 0;
    int32_t CellSize = 100;
    int16_t NoData = -9999;
    int32_t RowsPerBlock = 16;
    int32_t ColumnsPerBlock = 16;
    int32_t Projection = 2;
    std::vector<int16_t> Heights; // Rows x Columns, row 0 the southernmost
    std::optional<TRect> QueryBounds; // default: the extent

    void Resize(int32_t rows, int32_t columns, int16_t value = 0) {
        Rows = rows;
        Columns = columns;
        Heights.assign(static_cast<size_t>(rows) * columns, value);
    }
    int16_t& At(int32_t column, int32_t row) { return Heights[static_cast<size_t>(row) * Columns + column]; }
    int16_t At(int32_t column, int32_t row) const { return Heights[static_cast<size_t>(row) * Columns + column]; }
    TRect Extent() const {
        return TRect{OriginX, OriginY + CellSize * Rows, OriginX + CellSize * Columns, OriginY};
    }
    TRect Query() const { return QueryBounds ? *QueryBounds : Extent(); }
};

struct QdemLayer {
    std::vector<QdemGrid> Grids;
    std::optional<TRect> Bounds;                  // default: union of the grids' query bounds
    std::vector<std::optional<TRect>> EntryBounds; // per grid; default its query bounds
    int16_t NoData = -9999;
};

struct QdemModel {
    std::vector<QdemLayer> Layers;
    std::optional<TRect> Bounds; // default: union of the layers' bounds
    int16_t NoData = -9999;
    int32_t Projection = 2;
};

// Where the builder put things, for tests that damage a file on purpose.
struct QdemLayout {
    std::vector<int64_t> LayerOffsets;              // absolute
    std::vector<std::vector<int64_t>> GridOffsets;  // absolute
    int BlockKinds[3] = {0, 0, 0};                  // blocks written of each kind
    size_t Size = 0;
};

namespace qdem_detail {

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutRect(std::vector<uint8_t>& b, size_t at, const TRect& r) {
    Put32(b, at, static_cast<uint32_t>(r.Left));
    Put32(b, at + 4, static_cast<uint32_t>(r.Top));
    Put32(b, at + 8, static_cast<uint32_t>(r.Right));
    Put32(b, at + 12, static_cast<uint32_t>(r.Bottom));
}
inline TRect Union(const TRect& a, const TRect& b, bool first) {
    if (first) return b;
    return TRect{std::min(a.Left, b.Left), std::max(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}
inline void LevelHeader(std::vector<uint8_t>& b, size_t at, uint32_t magic, int32_t projection, const TRect& bounds,
                        int32_t count, int16_t noData) {
    Put32(b, at, magic);
    Put32(b, at + 4, 0);
    Put32(b, at + 8, static_cast<uint32_t>(projection));
    PutRect(b, at + 12, bounds);
    Put32(b, at + 28, static_cast<uint32_t>(count));
    Put16(b, at + 32, static_cast<uint16_t>(noData));
}
inline void TableEntry(std::vector<uint8_t>& b, size_t at, const TRect& bounds, uint32_t offset) {
    PutRect(b, at, bounds);
    Put32(b, at + 16, offset);
    Put32(b, at + 24, 1);
}

// Appends one grid (header, index, data) at the end of the buffer.
inline void AppendGrid(std::vector<uint8_t>& b, const QdemGrid& g, QdemLayout* layout) {
    const size_t at = b.size();
    const int32_t blockRows = (g.Rows + g.RowsPerBlock - 1) / g.RowsPerBlock;
    const int32_t blockColumns = (g.Columns + g.ColumnsPerBlock - 1) / g.ColumnsPerBlock;
    const size_t blocks = static_cast<size_t>(blockRows) * blockColumns;
    b.resize(at + 72 + 12 * blocks);
    Put32(b, at, 0x02546C9C);
    Put32(b, at + 4, 0);
    Put32(b, at + 8, static_cast<uint32_t>(g.Projection));
    PutRect(b, at + 12, g.Query());
    Put32(b, at + 28, static_cast<uint32_t>(g.OriginX));
    Put32(b, at + 32, static_cast<uint32_t>(g.OriginY));
    Put32(b, at + 36, static_cast<uint32_t>(g.Rows));
    Put32(b, at + 40, static_cast<uint32_t>(g.Columns));
    Put32(b, at + 44, static_cast<uint32_t>(g.CellSize));
    Put32(b, at + 48, static_cast<uint32_t>(static_cast<int32_t>(g.NoData)));
    Put32(b, at + 52, static_cast<uint32_t>(blockRows));
    Put32(b, at + 56, static_cast<uint32_t>(blockColumns));
    Put32(b, at + 60, static_cast<uint32_t>(g.RowsPerBlock));
    Put32(b, at + 64, static_cast<uint32_t>(g.ColumnsPerBlock));
    const size_t dataArea = b.size();
    for (int32_t br = 0; br < blockRows; ++br)
        for (int32_t bc = 0; bc < blockColumns; ++bc) {
            // Cells past the grid's last row or column repeat the nearest
            // real cell, so they do not widen the block's range.
            auto cell = [&](int32_t r, int32_t c) {
                return static_cast<int32_t>(g.At(std::min(bc * g.ColumnsPerBlock + c, g.Columns - 1),
                                                 std::min(br * g.RowsPerBlock + r, g.Rows - 1)));
            };
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int32_t r = 0; r < g.RowsPerBlock; ++r)
                for (int32_t c = 0; c < g.ColumnsPerBlock; ++c) {
                    lo = std::min(lo, cell(r, c));
                    hi = std::max(hi, cell(r, c));
                }
            const uint8_t kind = lo == hi ? 0 : hi - lo < 256 ? 1 : 2;
            const size_t entry = at + 72 + 12 * (static_cast<size_t>(br) * blockColumns + bc);
            b[entry] = kind;
            Put16(b, entry + 8, static_cast<uint16_t>(static_cast<int16_t>(lo)));
            if (layout) ++layout->BlockKinds[kind];
            if (kind == 0) continue;
            const size_t offset = b.size() - dataArea;
            Put32(b, entry + 4, static_cast<uint32_t>(offset));
            for (int32_t r = 0; r < g.RowsPerBlock; ++r)
                for (int32_t c = 0; c < g.ColumnsPerBlock; ++c) {
                    const int32_t v = cell(r, c) - lo;
                    b.push_back(static_cast<uint8_t>(v));
                    if (kind == 2) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8));
                }
        }
}

} // namespace qdem_detail

inline std::vector<uint8_t> BuildQdem(const QdemModel& m, QdemLayout* layout = nullptr) {
    using namespace qdem_detail;
    if (layout) *layout = QdemLayout{};
    std::vector<TRect> layerBounds;
    TRect rootBounds{};
    for (size_t l = 0; l < m.Layers.size(); ++l) {
        const QdemLayer& layer = m.Layers[l];
        TRect lb{};
        for (size_t g = 0; g < layer.Grids.size(); ++g) lb = Union(lb, layer.Grids[g].Query(), g == 0);
        if (layer.Bounds) lb = *layer.Bounds;
        layerBounds.push_back(lb);
        rootBounds = Union(rootBounds, lb, l == 0);
    }
    if (m.Bounds) rootBounds = *m.Bounds;

    const int32_t n = static_cast<int32_t>(m.Layers.size());
    std::vector<uint8_t> b(40 + 32 * static_cast<size_t>(n));
    LevelHeader(b, 0, 0x02537366, m.Projection, rootBounds, n, m.NoData);
    for (size_t l = 0; l < m.Layers.size(); ++l) {
        const QdemLayer& layer = m.Layers[l];
        const size_t la = b.size();
        if (layout) {
            layout->LayerOffsets.push_back(static_cast<int64_t>(la));
            layout->GridOffsets.emplace_back();
        }
        TableEntry(b, 40 + 32 * l, layerBounds[l], static_cast<uint32_t>(la));
        const int32_t count = static_cast<int32_t>(layer.Grids.size());
        b.resize(la + 40 + 32 * static_cast<size_t>(count));
        LevelHeader(b, la, 0x02537365, m.Projection, layerBounds[l], count, layer.NoData);
        for (size_t g = 0; g < layer.Grids.size(); ++g) {
            const size_t ga = b.size();
            if (layout) layout->GridOffsets.back().push_back(static_cast<int64_t>(ga));
            TRect eb = layer.Grids[g].Query();
            if (g < layer.EntryBounds.size() && layer.EntryBounds[g]) eb = *layer.EntryBounds[g];
            TableEntry(b, la + 40 + 32 * g, eb, static_cast<uint32_t>(ga - la));
            AppendGrid(b, layer.Grids[g], layout);
        }
    }
    if (layout) layout->Size = b.size();
    return b;
}

// The grid as an ESRI ASCII grid: the northernmost row first. cellUnit
// scales the coordinates (0.1 writes decimetres as metres).
inline std::string AsciiGrid(const QdemGrid& g, double cellUnit = 1.0) {
    std::ostringstream s;
    s.precision(12);
    s << "ncols " << g.Columns << "\nnrows " << g.Rows << "\nxllcorner " << g.OriginX * cellUnit
      << "\nyllcorner " << g.OriginY * cellUnit << "\ncellsize " << g.CellSize * cellUnit << "\nNODATA_value "
      << g.NoData << "\n";
    for (int32_t r = g.Rows - 1; r >= 0; --r) {
        for (int32_t c = 0; c < g.Columns; ++c) s << (c ? " " : "") << g.At(c, r);
        s << "\n";
    }
    return s.str();
}

inline bool WriteBytes(const std::string& path, const void* data, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(f);
}
inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteBytes(path, bytes.data(), bytes.size());
}
inline bool WriteBytes(const std::string& path, const std::string& text) {
    return WriteBytes(path, text.data(), text.size());
}

} // namespace qdemtest
