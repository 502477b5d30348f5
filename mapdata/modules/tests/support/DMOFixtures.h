#pragma once
// Fixtures of vector data sets: synthetic cell contents, data-set trees of
// two or more levels in any of the three cell-table forms, container
// (".cme") and stand-alone (".DMD") files written by the program's own
// writer. Header-only, so that the benchmarks and the fuzz seeds can use it
// as well.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXWriter.h"

namespace testsupport {

// `lines` polylines of `points` points each, spread over the bounds; every
// step a multiple of 10 dm and at most 1270 dm, so that all three point
// encodings hold it.
inline std::vector<std::vector<TPoint>> SyntheticLines(const TRect& bounds, int lines, int points) {
    std::vector<std::vector<TPoint>> out;
    const int64_t w = static_cast<int64_t>(bounds.Right) - bounds.Left;
    const int64_t h = static_cast<int64_t>(bounds.Top) - bounds.Bottom;
    const int64_t step = std::clamp<int64_t>((h / std::max(points, 1)) / 10 * 10, 0, 1270);
    for (int i = 0; i < lines; ++i) {
        std::vector<TPoint> line;
        const int32_t x0 = static_cast<int32_t>(bounds.Left + (w * (i + 1) / (lines + 1)) / 10 * 10);
        for (int p = 0; p < points; ++p) {
            const int32_t dx = (p % 2 ? 10 : -10) * std::min<int32_t>(static_cast<int32_t>(step / 10), 3);
            line.push_back({x0 + (p % 2 ? dx : 0), static_cast<int32_t>(bounds.Bottom + step * p)});
        }
        out.push_back(line);
    }
    return out;
}

inline TQMOBlock SyntheticBlock(const TRect& bounds, int lines, int points, uint8_t encoding) {
    return BuildPackedPointBlock(mokPolyline, SyntheticLines(bounds, lines, points), encoding);
}

// A data set over the bounds: `levels` grids below the root; cells listed
// in Missing (as "level:cell", cell numbers of their parent's grid) are left
// out.
struct DataSetSpec {
    TRect Bounds{0, 100000, 100000, 0};
    std::vector<TDMOGridLevel> Levels{{4, 4, 40000, 40000}};
    uint8_t Encoding = 0;
    int Lines = 3;
    int Points = 5;
    std::set<std::pair<int, int>> Missing; // (level, cell number in the parent's grid)
};

inline std::unique_ptr<TDMOProxyRoot> MakeDataSet(const DataSetSpec& spec) {
    return BuildGridDataSet(spec.Bounds, spec.Levels, spec.Encoding, [&](int level, const TRect& cell) {
        if (level > 0) {
            // The cell number within the parent's grid from the bounds.
            const TDMOGridLevel& grid = spec.Levels[static_cast<size_t>(level - 1)];
            const int64_t pw = (static_cast<int64_t>(spec.Bounds.Right) - spec.Bounds.Left);
            const int64_t ph = (static_cast<int64_t>(spec.Bounds.Top) - spec.Bounds.Bottom);
            int64_t cw = pw, ch = ph;
            for (int l = 0; l < level; ++l) {
                cw /= spec.Levels[static_cast<size_t>(l)].Columns;
                ch /= spec.Levels[static_cast<size_t>(l)].Rows;
            }
            const int64_t column = ((cell.Left - spec.Bounds.Left) / std::max<int64_t>(cw, 1)) % grid.Columns;
            const int64_t row = ((cell.Bottom - spec.Bounds.Bottom) / std::max<int64_t>(ch, 1)) % grid.Rows;
            if (spec.Missing.count({level, static_cast<int>(row * grid.Columns + column + 1)})) return TQMOBlock{};
        }
        return SyntheticBlock(cell, spec.Lines, spec.Points, spec.Encoding);
    });
}

inline std::vector<uint8_t> MakeMember(const DataSetSpec& spec, TDMOCellTableForm form) {
    auto root = MakeDataSet(spec);
    return BuildDataSetMember(root.get(), form);
}

// A container file of the named members.
inline void WriteContainerFile(const std::string& path,
                               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                               uint16_t version = kDMXSupportedVersion) {
    TDMXContainerWriter writer;
    for (const auto& [name, bytes] : members) writer.AddMember(name, bytes);
    std::string error;
    if (!writer.SaveToFile(path, error, version)) throw EQSError(error);
}

inline void WriteDataSetFile(const std::string& path, const std::vector<uint8_t>& member) {
    std::string error;
    if (!SaveDataFile(path, member, error)) throw EQSError(error);
}

} // namespace testsupport
