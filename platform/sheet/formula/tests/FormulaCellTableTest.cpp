// The table of formulas by their cell made at once from a whole book's
// formulas finds each as the table put one by one does, from a table a few
// slots long (where the runs go round its end) to one of a hundred thousand,
// and stays whole as formulas leave and come after; the sort by keys that
// makes it, and orders a calculation's formulas by their cells, is the
// comparison sort's order.
#include "platform/sheet/formula/FormulaRadixSort.h"
#include "platform/sheet/formula/FormulaStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace platform::sheet::formula;

namespace formula_cell_table {

TEST(FormulaCellTable, MadeAtOnceItFindsWhatPutOneByOneFinds) {
    struct Case {
        const char* Name;
        size_t Count;
        uint32_t Seed;
        bool NearEnd;  // every cell's home among the last three of the sixteen slots
    };
    const Case cases[] = {
        {"none", 0, 1, false},
        {"one", 1, 2, false},
        {"a few, their runs round the end of a short table", 11, 3, true},
        {"a table's least room", 12, 4, false},
        {"a thousand", 1000, 5, false},
        {"a hundred thousand", 100000, 6, false},
    };
    for (const Case& c : cases) {
        // Cells of a few sheets, columns and rows, each once; ids in a
        // shuffled order, as a book's formulas come row by row.
        std::mt19937 random(c.Seed);
        std::vector<uint64_t> keyOfId;
        std::vector<uint64_t> all;
        for (int sheet = 0; sheet < 3; ++sheet)
            for (int32_t col = 0; col < 7; ++col)
                for (int32_t row = 0; row < int32_t(c.Count / 10 + (c.NearEnd ? 40 : 2)); ++row)
                    all.push_back(FormulaCellKey(sheet, col, row * 3 + 1));
        if (c.NearEnd)
            std::erase_if(all, [](uint64_t key) { return HomeSlot(key, 16) < 13; });
        std::shuffle(all.begin(), all.end(), random);
        ASSERT_GE(all.size(), c.Count) << c.Name;
        keyOfId.assign(all.begin(), all.begin() + std::ptrdiff_t(c.Count));
        const std::vector<uint64_t> absent(all.begin() + std::ptrdiff_t(c.Count), all.end());
        const auto keyOf = [&](uint32_t id) { return keyOfId[id]; };
        std::vector<uint32_t> ids(c.Count);
        for (uint32_t id = 0; id < ids.size(); ++id) ids[id] = id;

        FormulaCells one, whole;
        for (uint32_t id : ids) one.Put(keyOfId[id], id, keyOf);
        whole.Fill(ids, keyOf);
        EXPECT_EQ(whole.size(), one.size()) << c.Name;
        for (uint32_t id : ids) EXPECT_EQ(whole.Find(keyOfId[id], keyOf), id) << c.Name << " id " << id;
        for (uint64_t key : absent) EXPECT_EQ(whole.Find(key, keyOf), FormulaCells::kNone) << c.Name;

        // Every third leaves, then comes back under a new id: the runs stay
        // whole through the moves back of those after a hole.
        for (uint32_t id = 0; id < ids.size(); id += 3) whole.Erase(keyOfId[id], keyOf);
        for (uint32_t id = 0; id < ids.size(); ++id)
            EXPECT_EQ(whole.Find(keyOfId[id], keyOf), id % 3 == 0 ? FormulaCells::kNone : id) << c.Name;
        for (uint32_t id = 0; id < ids.size(); id += 3) {
            keyOfId.push_back(keyOfId[id]);
            whole.Put(keyOfId[id], uint32_t(keyOfId.size() - 1), keyOf);
        }
        EXPECT_EQ(whole.size(), c.Count) << c.Name;
        for (uint32_t id = 0; id < ids.size(); ++id) {
            const uint32_t found = whole.Find(keyOfId[id], keyOf);
            ASSERT_NE(found, FormulaCells::kNone) << c.Name << " id " << id;
            EXPECT_EQ(keyOfId[found], keyOfId[id]) << c.Name;
            if (id % 3 != 0) EXPECT_EQ(found, id) << c.Name;
        }
    }
}

TEST(FormulaCellTable, TheSortByKeysIsTheComparisonSortsOrder) {
    struct Case {
        const char* Name;
        size_t Count;
        uint64_t Mask;  // the key's bits that vary
    };
    const Case cases[] = {
        {"none", 0, ~uint64_t(0)},
        {"one", 1, ~uint64_t(0)},
        {"every bit, the highest too", 5000, ~uint64_t(0)},
        {"cells: a few sheets, columns and rows", 20000,
         (uint64_t(0x1F) << 48) | (uint64_t(0x7) << 24) | uint64_t(0x1FFFF)},
        {"all alike", 300, 0},
    };
    for (const Case& c : cases) {
        std::mt19937_64 random(c.Count);
        std::vector<std::pair<uint64_t, uint32_t>> items(c.Count);
        // Ties kept in the order they came: the second of the pair.
        for (uint32_t i = 0; i < c.Count; ++i) items[i] = {random() & c.Mask & (i % 7 ? ~uint64_t(0) : ~uint64_t(1)), i};
        std::vector<std::pair<uint64_t, uint32_t>> sorted = items;
        std::sort(sorted.begin(), sorted.end());
        RadixSort(items, [](const std::pair<uint64_t, uint32_t>& x) { return x.first; });
        EXPECT_TRUE(items == sorted) << c.Name;
    }
}

} // namespace formula_cell_table
