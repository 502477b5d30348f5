#pragma once
// Writes small text point grid files for tests: the 65-byte header, the
// cell offset table (0 for a cell without points) and each cell's records,
// with compact or absolute positions and length fields of 1, 2 or 4 bytes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace testsupport {

struct GridPoint {
    TPoint Position;
    std::string Text;
};

struct TextPointGridLayout {
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int32_t CellSize = 1000;
    int32_t Columns = 1;
    int32_t Rows = 1;
    uint32_t LengthWidth = 4; // 1, 2, else 4
    bool Compact = false;
    // One list per cell, entry (row - 1) x Columns + (column - 1); an empty
    // list is an empty cell. Missing lists are empty cells.
    std::vector<std::vector<GridPoint>> Cells;
    // The covered rectangle; the whole grid when left empty.
    TRect Bounds{0, 0, 0, 0};
};

inline void PutLE(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void SetLE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> BuildTextPointGrid(const TextPointGridLayout& s)
{
    const int width = s.LengthWidth == 1 || s.LengthWidth == 2 ? int(s.LengthWidth) : 4;
    TRect bounds = s.Bounds;
    if (bounds == TRect{0, 0, 0, 0})
        bounds = TRect{s.OriginX, s.OriginY + s.Rows * s.CellSize, s.OriginX + s.Columns * s.CellSize, s.OriginY};
    std::vector<uint8_t> out;
    PutLE(out, 0x02BDE354, 4);
    PutLE(out, 0, 4);
    PutLE(out, uint32_t(s.OriginX), 4);
    PutLE(out, 0, 8);
    PutLE(out, uint32_t(s.OriginY), 4);
    for (int32_t v : {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom})
        PutLE(out, uint32_t(v), 4);
    PutLE(out, 0, 4);
    PutLE(out, uint32_t(s.CellSize), 4);
    PutLE(out, 0, 4);
    PutLE(out, uint32_t(s.Columns), 4);
    PutLE(out, uint32_t(s.Rows), 4);
    PutLE(out, s.LengthWidth, 4);
    out.push_back(s.Compact ? 1 : 0);
    const size_t cells = size_t(s.Columns) * size_t(s.Rows);
    const size_t table = out.size();
    out.resize(out.size() + 4 * cells, 0);
    for (size_t i = 0; i < cells && i < s.Cells.size(); ++i) {
        const std::vector<GridPoint>& points = s.Cells[i];
        if (points.empty())
            continue;
        SetLE32(out, table + 4 * i, uint32_t(out.size()));
        PutLE(out, points.size(), 4);
        const int32_t left = s.OriginX + int32_t(i % size_t(s.Columns)) * s.CellSize;
        const int32_t bottom = s.OriginY + int32_t(i / size_t(s.Columns)) * s.CellSize;
        for (const GridPoint& p : points) {
            const int position = s.Compact ? 4 : 8;
            PutLE(out, uint64_t(width + position + width) + p.Text.size(), width);
            if (s.Compact) {
                PutLE(out, uint16_t(p.Position.X - left), 2);
                PutLE(out, uint16_t(p.Position.Y - bottom), 2);
            } else {
                PutLE(out, uint32_t(p.Position.X), 4);
                PutLE(out, uint32_t(p.Position.Y), 4);
            }
            PutLE(out, p.Text.size(), width);
            out.insert(out.end(), p.Text.begin(), p.Text.end());
        }
    }
    return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace testsupport
