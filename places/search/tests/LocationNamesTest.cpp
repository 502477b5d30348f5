// Location names from a place file: the nearest place and its larger
// neighbour, the files refused as damaged, and the ring search against a
// plain evaluation of the naming rule over every place in reach.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/base/QSError.h"
#include "places/B8PlacesInstall.h"
#include "places/search/B8ControlerLocationNames.h"
#include "places/search/tests/support/SearchFileBuilders.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/controllers/B8ControlerApp.h"

using searchfiles::LocFile;
using searchfiles::LocPlace;
using testsupport::TempDir;

namespace {

// A 100 x 100 grid of cells 10000 units wide over (0, 0) .. (1000000, 1000000).
LocFile Grid100()
{
    LocFile f;
    f.Left = 0;
    f.Bottom = 0;
    f.Right = 1000000;
    f.Top = 1000000;
    f.Rows = f.Columns = 100;
    return f;
}

// Writes the built file to t.loc, loads it into a newly made TB8ControlerLocationNames and asks
// for the name, so no places carry over from one case to the next although the file name is
// reused. A refused file gives "<not loaded>", which keeps a load failure apart from a point that
// simply has no name and gives an empty string.
std::string Name(const LocFile& file, TPoint point, bool unknown, const TempDir& dir, int32_t reach = 500000)
{
    testsupport::WriteFile(dir / "t.loc", file.Bytes());
    TB8ControlerLocationNames names;
    if (!names.LoadLocationNames(dir / "t.loc", true)) return "<not loaded>";
    std::string name;
    names.NearestName(point, reach, name, unknown);
    return name;
}

} // namespace

// Checks the whole naming rule through Name(): the nearest place answers, and when its kind is
// above 1 a place of a lower kind number may follow after a comma. That second place must lie
// within the reach of its own kind and is picked by weight divided by distance. BruteForceName
// below spells out the same rule.
TEST(LocationNames, NamesByTheRule)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<LocPlace> places;
        TPoint point;
        bool unknown;
        const char* expected;
        // With cells of 10000 units the default reach gives 50 rings around the point's cell. The
        // last two cases use 100, which rounds to no rings and is raised to two: a place at x
        // 515000 is one column from cell 50 and is found, one at 525000 is two columns away and is
        // not.
        int32_t reach = 500000;
    };
    // In the two name-block cases the last two numbers shift the start of the name and set its
    // length. Start 1 and length 2 end with the block and give "bc"; length 3 runs one byte past
    // it, and the fixed text comes back instead of bytes from outside the block. In the reach case
    // Bigtown is 160000 units away, beyond the 150000 that TiesAndReachEdges shows for kind 1.
    const Case cases[] = {
        {"small place and its major neighbour within reach",
         {{500000, 500000, 5, "Smallville"}, {530000, 500000, 1, "Bigtown"}}, {501000, 500000}, false,
         "Smallville, Bigtown"},
        {"a major place nearest gets no second name",
         {{500000, 500000, 1, "Bigtown"}, {520000, 500000, 0, "Capital"}}, {500500, 500000}, false, "Bigtown"},
        {"the larger place beyond its kind's reach is left out",
         {{500000, 500000, 5, "Smallville"}, {660000, 500000, 1, "Bigtown"}}, {500000, 500000}, false,
         "Smallville"},
        {"weight over distance picks the larger place",
         {{500000, 500000, 6, "Hamlet"}, {510000, 500000, 3, "Village"}, {590000, 500000, 1, "City"}},
         {500000, 500000}, false, "Hamlet, City"},
        {"a nearer larger place with less weight per distance loses",
         {{500000, 500000, 6, "Hamlet"}, {540000, 500000, 3, "Village"}, {510000, 500000, 2, "Town"}},
         {500000, 500000}, false, "Hamlet, Town"},
        {"equal distances: the lower kind answers", {{500000, 510000, 4, "North"}, {500000, 490000, 3, "South"}},
         {500000, 500000}, false, "South"},
        {"a point outside the grid gets no name", {{500000, 500000, 5, "Smallville"}}, {-5, 500000}, false, ""},
        {"outside the grid, asked for the unknown text", {{500000, 500000, 5, "Smallville"}}, {500000, 1000001},
         true, "Unknown"},
        {"the grid's far corner is inside", {{999000, 999000, 5, "Corner"}}, {1000000, 1000000}, false, "Corner"},
        {"a place kind above 7 is skipped", {{500000, 500000, 9, "Nine"}, {560000, 500000, 5, "Five"}},
         {500000, 500000}, false, "Five"},
        {"a place beyond the grid is never searched", {{1000010, 500000, 5, "Beyond"}}, {999990, 500000}, true,
         "Unknown"},
        {"a name running past the name block", {{500000, 500000, 5, "Abc", 1, 3}}, {500000, 500000}, false,
         "Location Name Undefined"},
        {"a name ending at the name block", {{500000, 500000, 5, "Abc", 1, 2}}, {500000, 500000}, false, "bc"},
        {"two rings at least, however short the reach", {{515000, 500000, 5, "Next"}}, {505000, 500000}, false,
         "Next", 100},
        {"the third ring is beyond a short reach", {{525000, 500000, 5, "Far"}}, {505000, 500000}, true,
         "Unknown", 100},
    };
    for (const Case& c : cases) {
        LocFile file = Grid100();
        file.Places = c.places;
        EXPECT_EQ(Name(file, c.point, c.unknown, dir, c.reach), c.expected) << c.what;
    }
}

// Which of equally near places answers follows the order the rings are
// walked in (a ring's top row, its bottom row, then its sides row by row,
// left before right; file order within a cell), and how far the rings reach
// follows the reach: these answers stay the same however the walk is bounded.
TEST(LocationNames, TiesAndReachEdges)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<LocPlace> places;
        TPoint point;
        int32_t reach;
        const char* expected;
    };
    const TPoint mid{505000, 505000}; // cell (50, 50)
    // In the cases about the walk's order the two places are equally far, and the expected one
    // stands second in the file, so file order cannot produce the answer; only "file order within
    // a cell" expects the first. "Lower" shows the side order: it lies at offset (16000, -12000),
    // thus 20000 away like "Upper", but in row 98, which is walked before row 99. For the reaches,
    // 35000 / 10000 = 3.5 rounds to 4 and 2.5 rounds to 2, as halves go to the even number.
    const Case cases[] = {
        {"above before below", {{505000, 485000, 5, "Below"}, {505000, 525000, 5, "Above"}}, mid, 500000, "Above"},
        {"left before right", {{525000, 505000, 5, "Right"}, {485000, 505000, 5, "Left"}}, mid, 500000, "Left"},
        {"the top row before the sides", {{485000, 505000, 5, "Left"}, {505000, 525000, 5, "Top"}}, mid, 500000,
         "Top"},
        {"the bottom row before the sides", {{525000, 505000, 5, "Right"}, {505000, 485000, 5, "Bottom"}}, mid,
         500000, "Bottom"},
        {"along the top row from the left", {{515000, 525000, 5, "East"}, {495000, 525000, 5, "West"}}, mid, 500000,
         "West"},
        {"file order within a cell", {{506000, 505000, 5, "First"}, {504000, 505000, 5, "Second"}}, mid, 500000,
         "First"},
        {"at the left edge: the top row before the right side",
         {{25000, 505000, 5, "Right"}, {5000, 525000, 5, "Top"}}, {5000, 505000}, 500000, "Top"},
        {"at the top edge: the sides in row order", {{485000, 995000, 5, "Upper"}, {521000, 983000, 5, "Lower"}},
         {505000, 995000}, 500000, "Lower"},
        {"reach 30000: three rings reach ring 2", {{525000, 505000, 5, "Ring2"}}, mid, 30000, "Ring2"},
        {"reach 30000: ring 3 is beyond", {{535000, 505000, 5, "Ring3"}}, mid, 30000, "Unknown"},
        {"reach 35000 rounds to four rings", {{535000, 505000, 5, "Ring3"}}, mid, 35000, "Ring3"},
        {"reach 25000 rounds to two rings", {{525000, 505000, 5, "Ring2"}}, mid, 25000, "Unknown"},
        {"reach 0: still two rings", {{515000, 505000, 5, "Ring1"}}, mid, 0, "Ring1"},
        {"from a corner: ring 49 is the last of 50", {{495000, 495000, 5, "Ring49"}}, {0, 0}, 500000, "Ring49"},
        {"from a corner: ring 50 is beyond", {{505000, 5000, 5, "Ring50"}}, {0, 0}, 500000, "Unknown"},
        {"a larger place exactly at its kind's reach is left out",
         {{505000, 505000, 5, "Smallville"}, {655000, 505000, 1, "Bigtown"}}, mid, 500000, "Smallville"},
        {"one unit inside its kind's reach it is named",
         {{505000, 505000, 5, "Smallville"}, {654999, 505000, 1, "Bigtown"}}, mid, 500000, "Smallville, Bigtown"},
    };
    // The unknown text is asked for here, so a place beyond the last ring shows as "Unknown" and
    // not as an empty string.
    for (const Case& c : cases) {
        LocFile file = Grid100();
        file.Places = c.places;
        EXPECT_EQ(Name(file, c.point, true, dir, c.reach), c.expected) << c.what;
    }
}

// A place file of a few hundred bytes whose grid is one row of 65536 cells
// one unit wide: a search visits no more positions than the grid has cells
// (the rings beside the row are not walked), so the street search's reach of
// 500000 for every road ends at once.
TEST(LocationNames, ASearchVisitsAtMostTheGridsCells)
{
    TempDir dir;
    // Width and height divided by columns and rows are both 1, so the cell size is 1 and a reach
    // of 500000 means 500000 rings. Walked in full, that square would hold about 999999 x 999999
    // positions, roughly a million million for one name.
    LocFile f;
    f.Left = 0;
    f.Bottom = 0;
    f.Right = 65536;
    f.Top = 1;
    f.Rows = 1;
    f.Columns = 65536;
    f.Places = {{10, 0, 5, "West End"}, {65530, 1, 1, "East End"}, {40000, 0, 6, "Middle"}};
    const std::string bytes = f.Bytes();
    // The cells are not stored in the file; the header only gives their number. A very small file
    // can therefore ask for a large grid, and the file's size puts no limit on the search.
    ASSERT_LT(bytes.size(), 300u);
    testsupport::WriteFile(dir / "row.loc", bytes);
    TB8ControlerLocationNames names;
    ASSERT_TRUE(names.LoadLocationNames(dir / "row.loc", true));
    ASSERT_EQ(names.CellSize(), 1);
    struct Case {
        TPoint point;
        int32_t reach;
        const char* expected;
    };
    // From x 32768 "Middle" is nearest at 7232; "West End" at 32758 and "East End" at 32762 are
    // almost equally far, and the weight of kind 1 decides for "East End". The point (65536, 1) is
    // the grid's far corner and counts as inside. From x 39990 "Middle" is ten columns away: reach
    // 5 walks rings 0 to 4 and misses it, reach 12 walks rings 0 to 11 and finds it.
    const Case cases[] = {
        {{32768, 0}, 500000, "Middle, East End"},
        {{0, 0}, 500000, "West End, East End"},
        {{65536, 1}, 500000, "East End"},
        {{39990, 0}, 5, "Unknown"},
        {{39990, 0}, 12, "Middle"},
    };
    for (const Case& c : cases) {
        std::string name;
        names.NearestName(c.point, c.reach, name, true);
        EXPECT_EQ(name, c.expected) << c.point.X << " reach " << c.reach;
        // LastVisits counts the positions of the latest search, so it must be read before the next
        // NearestName. The bound is 65536 here, whatever the reach.
        EXPECT_LE(names.LastVisits(), int64_t(f.Rows) * f.Columns) << c.point.X << " reach " << c.reach;
    }
}

// Loads files that are cut short or whose header disagrees with their contents. A refusal must be
// a false return, with no places left behind, and the object must still answer NearestName
// afterwards.
TEST(LocationNames, DamagedFilesAreRefused)
{
    TempDir dir;
    LocFile good = Grid100();
    good.Places = {{500000, 500000, 5, "Smallville"}, {530000, 500000, 1, "Bigtown"}};
    const std::string bytes = good.Bytes();
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // Works on a copy of the good file, so each changed case differs from a loadable file in just
    // the field named, and the refusal can be traced to that field.
    auto with = [&](auto change) {
        LocFile f = good;
        change(f);
        return f.Bytes();
    };
    // The sizes are picked so that one check at a time has to refuse them. 46340 x 46340 =
    // 2147395600 still fits a signed 32-bit number, so the grid must be refused for its size and
    // not through an overflow. 0x7FFFFFF0 is a multiple of 16, so only the comparison with the
    // file's length can catch it. A place table of 31 bytes loads: a remainder after the whole
    // 16-byte places is no damage, nor are spare bytes at the file's end.
    const Case cases[] = {
        {"the whole file", bytes, true},
        {"one byte more", bytes + "x", true},
        {"one byte short", bytes.substr(0, bytes.size() - 1), false},
        {"the header alone", bytes.substr(0, 108), false},
        {"half a header", bytes.substr(0, 60), false},
        {"empty", "", false},
        {"foreign magic", with([](LocFile& f) { f.Magic = 0x376D1EF8; }), false},
        {"second word not zero", with([](LocFile& f) { f.Zero = 1; }), false},
        {"place table larger than the file", with([](LocFile& f) { f.PlaceBytes = 0x7FFFFFF0; }), false},
        {"name block larger than the file", with([](LocFile& f) { f.NameBytes = 0x7FFFFFFF; }), false},
        {"negative place table", with([](LocFile& f) { f.PlaceBytes = -16; }), false},
        {"negative name block", with([](LocFile& f) { f.NameBytes = -1; }), false},
        {"a grid of two thousand million cells", with([](LocFile& f) { f.Rows = f.Columns = 46340; }), false},
        {"a grid at the allowance", with([](LocFile& f) { f.Rows = f.Columns = 256; }), true},
        {"a place table not a multiple of 16", with([](LocFile& f) { f.PlaceBytes = 31; }), true},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(dir / "t.loc", c.bytes);
        TB8ControlerLocationNames names;
        EXPECT_EQ(names.LoadLocationNames(dir / "t.loc", true), c.loads) << c.what;
        // IsLoaded must agree with the return value, since a caller may ask the object later
        // without having seen the load.
        EXPECT_EQ(names.IsLoaded(), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_EQ(names.PointCount(), 0) << c.what;
        }
    }
    TB8ControlerLocationNames names;
    EXPECT_FALSE(names.LoadLocationNames(dir / "missing.loc", true));
    // A failed load after a good one frees the earlier places.
    testsupport::WriteFile(dir / "t.loc", bytes);
    ASSERT_TRUE(names.LoadLocationNames(dir / "t.loc", true));
    EXPECT_EQ(names.PointCount(), 2);
    // 120 bytes hold the 108 bytes of the header and 12 of the first place's 16. The header itself
    // is intact, so the load gets past it before it finds the places missing, while the object
    // still holds two places from the load before.
    testsupport::WriteFile(dir / "t.loc", bytes.substr(0, 120));
    EXPECT_FALSE(names.LoadLocationNames(dir / "t.loc", true));
    EXPECT_EQ(names.PointCount(), 0);
    std::string name;
    names.NearestName({500000, 500000}, 500000, name, true);
    EXPECT_EQ(name, "Unknown");
}

// Uses a rectangle that does not start at zero and cells that are not square, so that a forgotten
// subtraction of Left or Bottom, or a swap of rows and columns, changes the results.
TEST(LocationNames, HeaderValuesAndCells)
{
    TempDir dir;
    LocFile f;
    f.Left = 100;
    f.Bottom = 200;
    f.Right = 100 + 30000;
    f.Top = 200 + 25000;
    f.Rows = 5;
    f.Columns = 3;
    f.Weights = {1, 2, 3, 4, 5, 6, 7, 8};
    f.Reaches = {11, 12, 13, 14, 15, 16, 17, 18};
    testsupport::WriteFile(dir / "t.loc", f.Bytes());
    TB8ControlerLocationNames names;
    // Before a load the object has weights and reaches of its own, while a cell size of 0 marks
    // that there is no grid yet. The load replaces them with the header's values, which are all
    // different so that a wrong index shows.
    EXPECT_EQ(names.Weight(2), 4000);
    EXPECT_EQ(names.Reach(7), 10000);
    EXPECT_EQ(names.CellSize(), 0);
    ASSERT_TRUE(names.LoadLocationNames(dir / "t.loc", true));
    EXPECT_EQ(names.Weight(0), 1);
    EXPECT_EQ(names.Weight(7), 8);
    EXPECT_EQ(names.Reach(0), 11);
    EXPECT_EQ(names.Reach(7), 18);
    EXPECT_EQ(names.CellSize(), 7500); // (10000 + 5000) / 2
    struct Case {
        TPoint point;
        bool inside;
        int32_t column, row;
    };
    // Columns are 10000 wide from x 100 and rows 5000 high from y 200. (10099, 5199) is one unit
    // short of both borders and stays in cell (0, 0); (10100, 5200) is on them and belongs to (1,
    // 1). The far corner (30100, 25200) would divide to column 3 and row 5 and is held to the last
    // cell, (2, 4).
    const Case cases[] = {
        {{100, 200}, true, 0, 0},           {{130100, 200}, false, 0, 0},  {{30100, 25200}, true, 2, 4},
        {{10099, 5199}, true, 0, 0},        {{10100, 5200}, true, 1, 1},   {{99, 200}, false, 0, 0},
        {{100, 199}, false, 0, 0},          {{30101, 200}, false, 0, 0},   {{100, 25201}, false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t column = -1, row = -1;
        EXPECT_EQ(names.CellOf(c.point, column, row), c.inside) << c.point.X << "," << c.point.Y;
        // For a point outside only the false return is part of the rule; column and row are then
        // left unchecked.
        if (c.inside) {
            EXPECT_EQ(column, c.column) << c.point.X;
            EXPECT_EQ(row, c.row) << c.point.Y;
        }
    }
}

// The naming rule evaluated over every place within K cells of the point's
// cell, with no grid; false when two places of one kind tie for nearest
// (then the file order decides, which the rule leaves open).
static bool BruteForceName(const LocFile& f, TPoint point, int32_t reach, std::string& name)
{
    name.clear();
    const double width = double(f.Right) - f.Left, height = double(f.Top) - f.Bottom;
    if (point.X < f.Left || point.X > f.Right || point.Y < f.Bottom || point.Y > f.Top || f.Places.empty()) return true;
    // The offsets are taken in double, so the subtraction cannot overflow 32 bits. A point on the
    // right or top edge divides to exactly Columns or Rows, and the clamp puts it into the last
    // cell.
    auto cell = [&](int32_t x, int32_t y, int64_t& c, int64_t& r) {
        c = std::clamp<int64_t>(int64_t(std::trunc((double(x) - f.Left) / width * f.Columns)), 0, f.Columns - 1);
        r = std::clamp<int64_t>(int64_t(std::trunc((double(y) - f.Bottom) / height * f.Rows)), 0, f.Rows - 1);
    };
    const double cellSize = std::nearbyint((width / f.Columns + height / f.Rows) / 2);
    if (cellSize <= 0) return true;
    // The count includes ring 0, the point's own cell, so three rings reach places up to two cells
    // away. nearbyint rounds halves to even in the default rounding mode, the same as the answers
    // TiesAndReachEdges expects.
    const int64_t rings = std::max<int64_t>(2, int64_t(std::nearbyint(reach / cellSize)));
    int64_t pc, pr;
    cell(point.X, point.Y, pc, pr);
    double best[8];
    int bestIndex[8];
    bool tie[8] = {};
    std::fill(std::begin(bestIndex), std::end(bestIndex), -1);
    for (size_t i = 0; i < f.Places.size(); ++i) {
        const LocPlace& p = f.Places[i];
        if (p.Kind > 7 || p.X < f.Left || p.X > f.Right || p.Y < f.Bottom || p.Y > f.Top) continue;
        int64_t c, r;
        cell(p.X, p.Y, c, r);
        // The larger of the column and row distances is the number of the ring a cell lies in.
        // With two rings and the point in cell (10, 10), a place in (11, 9) is in ring 1 and
        // counts; one in (12, 10) is in ring 2 and is dropped, even if it is nearer in units than
        // a place that stays.
        if (std::max(std::llabs(c - pc), std::llabs(r - pr)) >= rings) continue;
        const double d = std::hypot(double(p.X) - point.X, double(p.Y) - point.Y);
        if (bestIndex[p.Kind] < 0 || d < best[p.Kind]) {
            // best is uninitialised and may be read only where bestIndex is not -1. A nearer place
            // also clears the tie, because only a tie for the final nearest leaves the answer
            // open.
            best[p.Kind] = d;
            bestIndex[p.Kind] = int(i);
            tie[p.Kind] = false;
        } else if (d == best[p.Kind]) {
            tie[p.Kind] = true;
        }
    }
    int answer = -1;
    for (int k = 0; k < 8; ++k) {
        if (bestIndex[k] < 0) continue;
        if (tie[k]) return false;
        // Kinds are gone through upwards and only a strictly smaller distance replaces the answer,
        // so at equal distances the lower kind answers.
        if (answer < 0 || best[k] < best[answer]) answer = k;
    }
    if (answer < 0) return true;
    name = f.Places[size_t(bestIndex[answer])].Name;
    if (answer <= 1) return true;
    int larger = -1;
    double score = 0;
    for (int k = 0; k < answer; ++k) {
        // The comparison is strict: a place exactly at its kind's reach is left out.
        if (bestIndex[k] < 0 || !(best[k] < f.Reaches[size_t(k)])) continue;
        // For example, a weight of 4000 at distance 10000 scores 0.4 and a weight of 30000 at
        // 60000 scores 0.5, so the farther place is named. At equal scores the lower kind, met
        // first, stays.
        const double s = f.Weights[size_t(k)] / std::max(best[k], 0.001);
        if (larger < 0 || s > score) {
            larger = k;
            score = s;
        }
    }
    if (larger >= 0) name += ", " + f.Places[size_t(bestIndex[larger])].Name;
    return true;
}

// Compares NearestName with BruteForceName on 60 random files with 40 points each. The generator's
// seed is fixed and mt19937 gives the same numbers everywhere, so a failure comes back on the next
// run; the set, point and reach in the message identify it.
TEST(LocationNames, RingSearchEqualsPlainEvaluation)
{
    TempDir dir;
    std::mt19937 random(4711);
    int compared = 0, named = 0;
    for (int set = 0; set < 60; ++set) {
        LocFile f;
        f.Left = int32_t(random() % 200000) - 100000;
        f.Bottom = int32_t(random() % 200000) - 100000;
        f.Right = f.Left + 20000 + int32_t(random() % 400000);
        f.Top = f.Bottom + 20000 + int32_t(random() % 400000);
        f.Rows = 1 + int32_t(random() % 40);
        f.Columns = 1 + int32_t(random() % 40);
        for (int k = 0; k < 8; ++k) {
            f.Weights[size_t(k)] = int32_t(random() % 30000);
            f.Reaches[size_t(k)] = int32_t(random() % 200000);
        }
        const int count = 1 + int(random() % 150);
        for (int i = 0; i < count; ++i) {
            LocPlace p;
            // A few beyond the rectangle, a few of kinds without meaning.
            p.X = f.Left - 5000 + int32_t(random() % uint32_t(f.Right - f.Left + 10000));
            p.Y = f.Bottom - 5000 + int32_t(random() % uint32_t(f.Top - f.Bottom + 10000));
            p.Kind = random() % 20 == 0 ? 8 + int(random() % 200) : int(random() % 8);
            p.Name = "P" + std::to_string(i);
            f.Places.push_back(p);
        }
        testsupport::WriteFile(dir / "r.loc", f.Bytes());
        TB8ControlerLocationNames names;
        ASSERT_TRUE(names.LoadLocationNames(dir / "r.loc", true));
        for (int q = 0; q < 40; ++q) {
            // Points may lie up to 2000 units outside the rectangle, where both sides must give an
            // empty name.
            const TPoint point{f.Left - 2000 + int32_t(random() % uint32_t(f.Right - f.Left + 4000)),
                               f.Bottom - 2000 + int32_t(random() % uint32_t(f.Top - f.Bottom + 4000))};
            const int32_t reach = int32_t(random() % 300000);
            std::string expected;
            if (!BruteForceName(f, point, reach, expected)) continue;
            std::string name;
            names.NearestName(point, reach, name, false);
            ASSERT_EQ(name, expected) << "set " << set << " point " << point.X << "," << point.Y << " reach " << reach;
            ++compared;
            named += !name.empty();
        }
    }
    // Of 2400 questions some are skipped as ties and some have no name. These bounds keep the test
    // from passing because hardly anything was compared or named.
    EXPECT_GT(compared, 2000);
    EXPECT_GT(named, 1000);
}

// AccessInstance(0) only looks and may return null, Instance() creates on first use, and an
// unknown code throws. The release at the start is needed because another test may have left an
// instance in the same process.
TEST(LocationNames, SingletonAndItsRelease)
{
    EXPECT_THROW(TB8ControlerLocationNames::AccessInstance(3), EQSError);
    TB8ControlerLocationNames::ReleaseInstance();
    EXPECT_EQ(TB8ControlerLocationNames::AccessInstance(0), nullptr);
    TB8ControlerLocationNames* made = TB8ControlerLocationNames::Instance();
    EXPECT_EQ(TB8ControlerLocationNames::Instance(), made);
    InstallPlacesServices();
    // The step is a callable that InstallPlacesServices sets; the assertion stops the test before
    // an empty one is called.
    ASSERT_TRUE(AppSubsystemSteps().ReleaseLocationNames);
    AppSubsystemSteps().ReleaseLocationNames();
    EXPECT_EQ(TB8ControlerLocationNames::AccessInstance(0), nullptr);
    // Nothing to free: nothing happens.
    AppSubsystemSteps().ReleaseLocationNames();
}
