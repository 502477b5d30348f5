#pragma once
// Ranges both wide and tall (wider and taller than the engine's lists by
// column and by row take), found by a cell they hold without looking at
// every one: formulas naming the same range share one place, and each
// range is kept in the buckets of the finest of a few grids (each eight
// times coarser than the one before) where it touches at most a few dozen
// buckets, marked where it covers a bucket whole. A cell looks into one
// bucket per grid.
#include "platform/sheet/formula/FormulaValue.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform::sheet::formula {

template <class Entry> class WideRangeIndex {
public:
    void Add(const Ref& r, const Entry& e) {
        auto [it, added] = Ids.try_emplace(r, uint32_t(Groups.size()));
        if (added) {
            Groups.push_back({r, {}});
            Place(r, it->second);
        }
        Groups[it->second].Entries.push_back(e);
    }

    void Clear() {
        Ids.clear();
        Groups.clear();
        Buckets.clear();
    }

    // Calls found(entries) for the entries of each range holding the cell.
    template <class Found> void Find(int sheet, int32_t col, int32_t row, Found&& found) const {
        if (Groups.empty()) return;
        for (int level = 0; level < kLevels; ++level) {
            auto it = Buckets.find(Key(sheet, level, col >> ColShift(level), row >> RowShift(level)));
            if (it == Buckets.end()) continue;
            for (const uint32_t item : it->second) {
                const Group& g = Groups[item >> 1];
                if ((item & 1) == 0) {
                    const Ref& r = g.R;
                    if (col < r.Left || col > r.Right || row < r.Top || row > r.Bottom) continue;
                }
                found(g.Entries);
            }
        }
    }

    // The distinct ranges held (for checks).
    size_t Ranges() const { return Groups.size(); }

private:
    // Grid 0 has buckets of 16 columns by 64 rows; each next one is eight
    // times coarser both ways, the last one spans every column.
    static constexpr int kLevels = 5;
    static constexpr int64_t kMaxBuckets = 64;
    static int ColShift(int level) { return 4 + 3 * level; }
    static int RowShift(int level) { return 6 + 3 * level; }
    static uint64_t Key(int sheet, int level, int64_t bx, int64_t by) {
        return (uint64_t(uint32_t(sheet)) << 40) | (uint64_t(level) << 36) | (uint64_t(bx) << 18) | uint64_t(by);
    }

    struct Group {
        Ref R;
        std::vector<Entry> Entries;
    };
    struct RefHash {
        size_t operator()(const Ref& r) const {
            uint64_t h = uint64_t(uint32_t(r.Sheet)) * 0x9E3779B97F4A7C15ull;
            for (const int32_t v : {r.Left, r.Top, r.Right, r.Bottom}) h = (h ^ uint32_t(v)) * 0x100000001B3ull;
            return size_t(h ^ (h >> 29));
        }
    };

    void Place(const Ref& r, uint32_t id) {
        int level = 0;
        for (; level < kLevels - 1; ++level) {
            const int64_t w = (int64_t(r.Right) >> ColShift(level)) - (int64_t(r.Left) >> ColShift(level)) + 1;
            const int64_t h = (int64_t(r.Bottom) >> RowShift(level)) - (int64_t(r.Top) >> RowShift(level)) + 1;
            if (w * h <= kMaxBuckets) break;
        }
        const int cs = ColShift(level), rs = RowShift(level);
        for (int64_t bx = int64_t(r.Left) >> cs; bx <= int64_t(r.Right) >> cs; ++bx)
            for (int64_t by = int64_t(r.Top) >> rs; by <= int64_t(r.Bottom) >> rs; ++by) {
                const bool whole = (bx << cs) >= r.Left && ((bx + 1) << cs) - 1 <= r.Right && (by << rs) >= r.Top &&
                                   ((by + 1) << rs) - 1 <= r.Bottom;
                Buckets[Key(r.Sheet, level, bx, by)].push_back((id << 1) | (whole ? 1u : 0u));
            }
    }

    std::unordered_map<Ref, uint32_t, RefHash> Ids;
    std::vector<Group> Groups;
    std::unordered_map<uint64_t, std::vector<uint32_t>> Buckets;
};

} // namespace platform::sheet::formula
