// The sheet's rows by number, held in chunks, answer as an ordered map would
// through every change the book makes to them; a row's cells stay where
// they are while other rows come and go.
#include "platform/sheet/SheetRows.h"
#include "platform/sheet/WorkbookData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace {

// What a row holds in the model: the number it was made with (which moves
// with it), and where its cells are.
struct Held {
    int32_t Tag = 0;
    const void* Cells = nullptr;
};
using Model = std::map<int32_t, Held>;

// Rows of a plain vector (in small chunks, so that a few thousand rows
// split and merge them often) and the sheet's own rows.
using SmallRows = SheetRows<std::vector<int32_t>, 4>;
std::vector<int32_t> MakeRow(const std::vector<int32_t>*, int32_t tag) { return {tag, tag}; }
int32_t TagOf(const std::vector<int32_t>& row) { return row.at(0); }
CellData NumberCell(double v) {
    CellData d;
    d.Kind = CellKind::Number;
    d.SetValue(v);
    return d;
}
RowCells MakeRow(const RowCells*, int32_t tag) {
    RowCells r;
    r.emplace_back(2, NumberCell(tag));
    r.emplace_back(5, NumberCell(1));
    return r;
}
int32_t TagOf(const RowCells& row) { return int32_t(row.at(0).second.Value()); }

// Where `rows` differs from `model` walked forward and back: empty when it
// does not. `cells` also checks that each row's cells are where they were.
template <class Rows>
std::string Differs(const Rows& rows, const Model& model, bool cells) {
    if (rows.size() != model.size()) return "size " + std::to_string(rows.size()) + " for " + std::to_string(model.size());
    if (rows.empty() != model.empty()) return "empty";
    auto m = model.begin();
    for (const auto& [row, r] : rows) {
        if (m == model.end() || row != m->first) return "row " + std::to_string(row) + " out of order";
        if (TagOf(r) != m->second.Tag) return "row " + std::to_string(row) + " holds another's cells";
        if (cells && static_cast<const void*>(r.data()) != m->second.Cells) return "row " + std::to_string(row) + "'s cells moved";
        ++m;
    }
    auto back = model.rbegin();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it, ++back)
        if (back == model.rend() || it->first != back->first) return "backwards at " + std::to_string(it->first);
    return back == model.rend() ? "" : "backwards: rows missing";
}

// The row an answer names, or -1 at the end.
template <class It, class End>
int64_t RowAt(It it, End end) {
    return it == end ? -1 : int64_t(it->first);
}

// Random changes of every kind, each checked against the model: rows
// appended past the last, put between others (by [] and by a hint that is
// wrong), erased one at a time and by ranges, erased by a test of each
// row; searches; walking back from a place; copies changed on their own;
// and, where `shift` is given, rows inserted and deleted.
template <class Rows>
void ChangeAtRandom(Rows& rows, uint32_t seed, int32_t start, int steps,
                    const std::function<void(Rows&, int32_t first, int32_t count)>& shift) {
    using Row = typename Rows::mapped_type;
    std::mt19937 random(seed);
    const auto pick = [&](int64_t lo, int64_t hi) { return int32_t(std::uniform_int_distribution<int64_t>(lo, hi)(random)); };
    Model model;
    int32_t tags = 0;
    const auto last = [&] { return model.empty() ? -1 : model.rbegin()->first; };
    const auto existing = [&] {
        auto it = model.lower_bound(pick(0, last()));
        return it == model.end() ? model.begin()->first : it->first;
    };
    // A sheet loaded in order, a row in each one to three.
    for (int32_t row = 0; int32_t(model.size()) < start; row += pick(1, 3)) {
        auto it = rows.emplace_hint(rows.end(), row, MakeRow(static_cast<const Row*>(nullptr), ++tags));
        model[row] = {tags, it->second.data()};
    }
    ASSERT_EQ(Differs(rows, model, true), "") << "loaded";
    for (int step = 0; step < steps; ++step) {
        const int kind = pick(0, 99);
        std::string what;
        if (kind < 30 || model.size() < 8) {
            // A block as long as a quarter of the start when the sheet has
            // shrunk to half of it.
            what = "append";
            for (int n = int32_t(model.size()) < start / 2 ? pick(start / 8, start / 4) : pick(1, 12); n > 0; --n) {
                const int32_t row = last() + pick(1, 3);
                auto it = rows.emplace_hint(rows.end(), row, MakeRow(static_cast<const Row*>(nullptr), ++tags));
                ASSERT_EQ(it->first, row);
                model[row] = {tags, it->second.data()};
            }
        } else if (kind < 45) {
            what = "put between";
            for (int n = pick(1, 6); n > 0; --n) {
                const int32_t row = pick(0, last() + 2);
                const bool had = model.count(row) != 0;
                Row& r = rows[row];
                if (!had) {
                    r = MakeRow(static_cast<const Row*>(nullptr), ++tags);
                    model[row] = {tags, r.data()};
                }
                ASSERT_EQ(TagOf(r), model[row].Tag) << "row " << row;
            }
        } else if (kind < 50) {
            what = "hint at the end, row between";
            const int32_t row = pick(0, last());
            auto it = rows.emplace_hint(rows.end(), row, MakeRow(static_cast<const Row*>(nullptr), tags + 1));
            ASSERT_EQ(it->first, row);
            if (!model.count(row)) model[row] = {++tags, it->second.data()};
            ASSERT_EQ(TagOf(it->second), model[row].Tag) << "row " << row;
        } else if (kind < 62) {
            what = "erase one";
            const int32_t row = existing();
            auto next = rows.erase(rows.find(row));
            auto m = model.erase(model.find(row));
            ASSERT_EQ(RowAt(next, rows.end()), RowAt(m, model.end())) << "after erasing " << row;
        } else if (kind < 70) {
            what = "erase a range";
            int32_t a = pick(0, last() + 1), b = pick(0, last() + 1);
            if (b < a) std::swap(a, b);
            // Mostly short, at times a long one across many chunks.
            if (kind < 69) b = std::min<int32_t>(b, a + pick(0, 40));
            auto next = rows.erase(rows.lower_bound(a), rows.lower_bound(b));
            auto m = model.erase(model.lower_bound(a), model.lower_bound(b));
            ASSERT_EQ(RowAt(next, rows.end()), RowAt(m, model.end())) << "after erasing " << a << ".." << b;
        } else if (kind < 72) {
            what = "erase to the end";
            const int32_t a = pick(std::max(0, last() - 30), last() + 1);
            ASSERT_TRUE(rows.erase(rows.lower_bound(a), rows.end()) == rows.end());
            model.erase(model.lower_bound(a), model.end());
        } else if (kind < 75) {
            what = "erase by a test of each row";
            const int32_t every = pick(3, 12), which = pick(0, every - 1);
            rows.EraseIf([&](auto& r) { return r.first % every == which; });
            std::erase_if(model, [&](const auto& m) { return m.first % every == which; });
        } else if (kind < 87) {
            what = "search";
            for (int n = 0; n < 20; ++n) {
                const int32_t row = pick(-2, last() + 2);
                const Rows& constant = rows;
                ASSERT_EQ(RowAt(rows.lower_bound(row), rows.end()), RowAt(model.lower_bound(row), model.end())) << row;
                ASSERT_EQ(RowAt(constant.upper_bound(row), constant.end()), RowAt(model.upper_bound(row), model.end())) << row;
                ASSERT_EQ(RowAt(constant.find(row), constant.end()), RowAt(model.find(row), model.end())) << row;
                if (model.count(row)) {
                    ASSERT_EQ(TagOf(constant.at(row)), model[row].Tag) << row;
                } else {
                    EXPECT_THROW(constant.at(row), std::out_of_range) << row;
                }
                // Back from a place, as a search for the row before it does.
                auto it = rows.upper_bound(row);
                auto m = model.upper_bound(row);
                for (int k = 0; k < 3 && m != model.begin(); ++k) {
                    --it, --m;
                    ASSERT_EQ(it->first, m->first) << "back from " << row;
                }
                ASSERT_EQ(m == model.begin(), it == rows.begin()) << "back from " << row;
            }
        } else if (kind < 92) {
            what = "copy, then change the copy";
            Rows copy = rows;
            ASSERT_EQ(Differs(copy, model, false), "") << "the copy";
            copy.erase(copy.lower_bound(last() / 3), copy.lower_bound(2 * (last() / 3)));
            copy[last() + 7] = MakeRow(static_cast<const Row*>(nullptr), -1);
            copy.EraseIf([](auto& r) { return r.first % 2 == 0; });
        } else if (shift) {
            const int32_t first = pick(0, last() + 1), count = pick(1, 100);
            if (kind % 2 == 0) {
                what = "insert " + std::to_string(count) + " at " + std::to_string(first);
                shift(rows, first, count);
                Model moved;
                for (const auto& [row, h] : model) moved[row >= first ? row + count : row] = h;
                model = std::move(moved);
            } else {
                what = "delete " + std::to_string(count) + " at " + std::to_string(first);
                shift(rows, first, -count);
                Model moved;
                for (const auto& [row, h] : model)
                    if (row < first)
                        moved[row] = h;
                    else if (row >= first + count)
                        moved[row - count] = h;
                model = std::move(moved);
            }
        }
        // The whole walked now and then (a fault stays to be found).
        ASSERT_EQ(rows.size(), model.size()) << "step " << step << ": " << what << ", seed " << seed;
        if (step % 4 == 0 || step + 1 == steps)
            ASSERT_EQ(Differs(rows, model, true), "") << "step " << step << ": " << what << ", seed " << seed;
    }
    // Emptied one at a time from the front, then filled again.
    while (!model.empty()) {
        auto next = rows.erase(rows.begin());
        model.erase(model.begin());
        ASSERT_EQ(RowAt(next, rows.end()), RowAt(model.begin(), model.end()));
    }
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(rows.begin() == rows.end());
    rows[3] = MakeRow(static_cast<const Row*>(nullptr), 9);
    EXPECT_EQ(rows.begin()->first, 3);
    EXPECT_EQ(rows.rbegin()->first, 3);
}

} // namespace

TEST(SheetRows, SmallChunksAnswerAsAnOrderedMap) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SmallRows rows;
        ChangeAtRandom<SmallRows>(rows, seed, 100, 2000, {});
    }
}

// The sheet's own rows (chunks of 128) through the same changes
// and the inserts and deletes of rows.
TEST(SheetRows, SheetRowsAnswerAsAnOrderedMapThroughInsertsAndDeletes) {
    for (const uint32_t seed : {11u, 12u, 13u}) {
        SheetData sheet;
        ChangeAtRandom<SheetRows<RowCells>>(sheet.Rows, seed, 2000, 1000, [&](SheetRows<RowCells>&, int32_t first, int32_t count) {
            sheet.ShiftRows(first, count);
        });
    }
}

// Rows inserted and deleted at both ends of what a row number holds: those
// moved past it are gone, a delete reaching past it takes every row after
// its first, and the others keep their order and their cells.
TEST(SheetRows, ShiftAtTheEndsOfTheRowNumbers) {
    constexpr int32_t kTop = INT32_MAX;
    struct Case {
        const char* What;
        std::vector<int32_t> Before;
        int32_t First, Count;
        std::vector<int32_t> After;
    } cases[] = {
        {"insert at the top", {0, 1, 5}, 0, 2, {2, 3, 7}},
        {"insert below all", {0, 1, 5}, 6, 9, {0, 1, 5}},
        {"insert pushes the last ones past the top", {0, 10, kTop - 5, kTop - 1, kTop}, 4, 5, {0, 15, kTop}},
        {"insert of as many as there are numbers", {0, 10, kTop}, 1, kTop, {0}},
        {"delete between", {0, 3, 4, 5, 9}, 3, -2, {0, 3, 7}},
        {"delete of the first row", {0, 1, 2}, 0, -1, {0, 1}},
        {"delete reaching past the top", {0, 7, kTop - 1, kTop}, 5, -kTop, {0}},
        {"delete of the very last row", {0, kTop}, kTop, -1, {0}},
        {"nothing", {0, 4}, 2, 0, {0, 4}},
    };
    for (const Case& c : cases) {
        SheetData sheet;
        for (int32_t r : c.Before) sheet.Get(0, r).SetValue(r);
        sheet.ShiftRows(c.First, c.Count);
        std::vector<int32_t> after;
        for (const auto& [r, cells] : sheet.Rows) {
            after.push_back(r);
            // The cell came along with its row.
            const int32_t was = r < c.First ? r : int32_t(int64_t(r) - c.Count);
            EXPECT_EQ(cells.at(0).second.Value(), was) << c.What << ": row " << r;
        }
        EXPECT_EQ(after, c.After) << c.What;
        EXPECT_EQ(sheet.Rows.size(), c.After.size()) << c.What;
    }
}

// A row's cells in a vector of one word answer as a std::vector through
// every change a row sees, with items that own letters (so that one lost,
// freed twice or read after its move shows), an item of the vector itself
// given to it while it is full, and copies and moves of the whole.
TEST(SheetRows, RowVectorAnswersAsAVector) {
    static_assert(sizeof(RowVector<ColumnCell>) == sizeof(void*));
    std::mt19937 random(20261217);
    const auto text = [&](int i) { return "Whangārei " + std::to_string(i) + std::string(size_t(i % 40), 'o'); };
    for (int round = 0; round < 20; ++round) {
        RowVector<std::string> row;
        std::vector<std::string> model;
        for (int step = 0; step < 400; ++step) {
            const int what = int(random() % 10);
            const size_t at = model.empty() ? 0 : random() % (model.size() + 1);
            const std::string item = text(step);
            switch (what) {
            case 0:
            case 1:
                row.push_back(item);
                model.push_back(item);
                break;
            case 2:
                if (!model.empty()) {
                    // Its own first item, while it may be full.
                    row.emplace_back(row.front());
                    model.emplace_back(model.front());
                }
                break;
            case 3:
                row.insert(row.begin() + at, item);
                model.insert(model.begin() + std::ptrdiff_t(at), item);
                break;
            case 4:
                if (at < model.size()) {
                    const size_t n = std::min<size_t>(random() % 4, model.size() - at);
                    EXPECT_EQ(row.erase(row.begin() + at, row.begin() + at + n) - row.begin(), std::ptrdiff_t(at));
                    model.erase(model.begin() + std::ptrdiff_t(at), model.begin() + std::ptrdiff_t(at + n));
                }
                break;
            case 5:
                row.resize(at);
                model.resize(at);
                break;
            case 6: {
                RowVector<std::string> copy(row);
                row = std::move(copy);
                break;
            }
            case 7:
                row.shrink_to_fit();
                EXPECT_EQ(row.capacity(), row.size());
                break;
            case 8:
                if (!model.empty()) {
                    row.pop_back();
                    model.pop_back();
                }
                break;
            default:
                if (step % 50 == 0) {
                    row.clear();
                    model.clear();
                }
                break;
            }
            ASSERT_EQ(std::vector<std::string>(row.begin(), row.end()), model) << "round " << round << " step " << step;
            ASSERT_LE(row.size(), row.capacity());
        }
        const RowVector<std::string> copy = row;
        EXPECT_TRUE(copy == row);
        EXPECT_EQ(std::vector<std::string>(copy.rbegin(), copy.rend()), std::vector<std::string>(model.rbegin(), model.rend()));
    }
    // A row of five cells takes six places, not eight.
    RowCells five;
    for (int32_t c = 0; c < 5; ++c) five.emplace_back(c, NumberCell(c));
    EXPECT_EQ(five.capacity(), 6u);
    EXPECT_THROW(five.at(5), std::out_of_range);
}
