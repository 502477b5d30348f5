/*
 * Tests the editing of map object blocks in place: a 32-byte header, one 32-byte entry per object,
 * then the data area that the entries' offsets point into. The tests build a block, give it spare
 * bytes where an edit needs them, and compare the result with known values, with a second way to
 * the same result or with a plain model. CheckMapDataBlock confirms that an edited block still
 * holds together. Objects are numbered from 1. Edits that change a size move later data, so they
 * need data laid out in object order, which PackMapData produces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

using testsupport::MOBlockBuilder;
using testsupport::PointBytes;

namespace {

// A block in an allocation with `room` spare bytes behind it.
struct Alloc {
    // The vector is longer than the block when there is room, so its size is the capacity, while
    // the block's own size is read from its header.
    std::vector<uint8_t> bytes;
    explicit Alloc(const TQMOBlock& block, size_t room = 0) : bytes(block)
    {
        // The spare bytes get a fixed value, so a write into them by a refused edit shows when
        // whole vectors are compared.
        bytes.resize(block.size() + room, 0xCD);
    }
    uint8_t* b() { return bytes.data(); }
    uint32_t capacity() const { return static_cast<uint32_t>(bytes.size()); }
    // Cuts the copy at the size now in the header, so spare bytes and leftovers of a shrinking
    // edit take no part in comparisons.
    TQMOBlock Block() const { return TQMOBlock(bytes.begin(), bytes.begin() + GetMapDataBlockSize(bytes.data())); }
};

// Entry offsets in object order, counted from the start of the data area and not of the block.
std::vector<uint32_t> Offsets(const uint8_t* b)
{
    std::vector<uint32_t> v;
    for (int i = 1; i <= GetMapObjectCount(b); ++i)
        v.push_back(GetMapObjectDataOffset(GetMapObjectEntry(b, i)));
    return v;
}

std::vector<int32_t> Lengths(const uint8_t* b)
{
    std::vector<int32_t> v;
    for (int i = 1; i <= GetMapObjectCount(b); ++i)
        v.push_back(GetMapObjectDataLength(GetMapObjectEntry(b, i)));
    return v;
}

void ExpectSound(const uint8_t* b, const char* what)
{
    EXPECT_EQ(CheckMapDataBlock(b, GetMapDataBlockSize(b)), "") << what;
}

TEST(BlockEditing, EdgeCases)
{
    // Appending to an empty block.
    {
        // 32 bytes are the header alone, and 32 spare bytes are just enough for one entry, so the
        // block becomes 64 bytes.
        TQMOBlock empty(32, 0);
        InitMapDataBlock(empty.data(), 32, kEmptyRect, 0, 0);
        Alloc a(empty, 32);
        ASSERT_TRUE(AppendEmptyMapObject(a.b(), a.capacity(), mokPolyline));
        EXPECT_EQ(GetMapDataBlockSize(a.b()), 64u);
        EXPECT_EQ(GetMapObjectCount(a.b()), 1);
        EXPECT_EQ(Offsets(a.b()), std::vector<uint32_t>{0});
        EXPECT_EQ(Lengths(a.b()), std::vector<int32_t>{0});
        EXPECT_EQ(GetMapObjectKind(a.b(), 1), mokPolyline);
        EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(a.b(), 1)), kEmptyRect);
        ExpectSound(a.b(), "append");
    }
    // Deleting the only object.
    {
        // Deleting takes the entry with its 24 data bytes and leaves the 32-byte header with empty
        // bounds; index 1 is then out of range, like 0.
        Alloc a(MOBlockBuilder().Points(mokPolygon, {{0, 0}, {10, 0}, {10, 10}}).Build());
        ASSERT_TRUE(DeleteMapObject(a.b(), 1));
        EXPECT_EQ(GetMapDataBlockSize(a.b()), 32u);
        EXPECT_EQ(GetMapObjectCount(a.b()), 0);
        EXPECT_EQ(GetMapDataBlockBounds(a.b()), kEmptyRect);
        EXPECT_FALSE(DeleteMapObject(a.b(), 1));
        EXPECT_FALSE(DeleteMapObject(a.b(), 0));
        EXPECT_FALSE(DeleteMapObject(nullptr, 1));
    }
    // Moving object 1 to place 3 (data 8, 16 and 24 bytes).
    {
        const std::vector<TPoint> p1{{1, 1}}, p2{{2, 2}, {3, 3}}, p3{{4, 4}, {5, 5}, {6, 6}};
        Alloc a(MOBlockBuilder().Points(mokPolyline, p1).Points(mokPolyline, p2).Points(mokPolyline, p3).Build());
        uint8_t buffer[64];
        // After the move the objects of 16, 24 and 8 bytes start at 0, 0 + 16 = 16 and 16 + 24 =
        // 40, so offsets are renewed along with the data.
        ASSERT_TRUE(MoveMapObject(a.b(), 1, 3, sizeof buffer, buffer));
        EXPECT_EQ(Offsets(a.b()), (std::vector<uint32_t>{0, 16, 40}));
        EXPECT_EQ(Lengths(a.b()), (std::vector<int32_t>{16, 24, 8}));
        EXPECT_EQ(GetMapObjectPointList(a.b(), 1), p2);
        EXPECT_EQ(GetMapObjectPointList(a.b(), 2), p3);
        EXPECT_EQ(GetMapObjectPointList(a.b(), 3), p1);
        ExpectSound(a.b(), "move");
        // And back, with a buffer too small first.
        EXPECT_FALSE(MoveMapObject(a.b(), 3, 1, 7, buffer));
        EXPECT_FALSE(MoveMapObject(a.b(), 3, 1, 64, nullptr));
        EXPECT_FALSE(MoveMapObject(a.b(), 2, 2, 64, buffer));
        EXPECT_FALSE(MoveMapObject(a.b(), 4, 1, 64, buffer));
        // The buffer has to hold the moved object's data alone: 8 bytes are enough although the
        // objects it passes are larger.
        ASSERT_TRUE(MoveMapObject(a.b(), 3, 1, 8, buffer));
        EXPECT_EQ(GetMapObjectPointList(a.b(), 1), p1);
        EXPECT_EQ(GetMapObjectPointList(a.b(), 2), p2);
        EXPECT_EQ(Offsets(a.b()), (std::vector<uint32_t>{0, 8, 24}));
    }
    // Offsetting an ellipse moves its bounds and its stored rectangle.
    {
        Alloc a(MOBlockBuilder().Ellipse({0, 100, 50, 20}).Build());
        UpdateMapObjectBounds(a.b(), 1);
        ASSERT_TRUE(OffsetMapObject(a.b(), 1, 10, -10, true));
        const TRect moved{10, 90, 60, 10};
        EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(a.b(), 1)), moved);
        EXPECT_EQ(GetMapDataBlockBounds(a.b()), moved);
        // Recomputing the bounds from the stored data would bring back the old rectangle if only
        // the entry had been moved.
        UpdateMapObjectBounds(a.b(), 1);
        EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(a.b(), 1)), moved);
        // A zero offset changes nothing and reports false, as does an object number past the
        // count.
        EXPECT_FALSE(OffsetMapObject(a.b(), 1, 0, 0, true));
        EXPECT_FALSE(OffsetMapObject(a.b(), 2, 1, 1, true));
    }
    // Inserting at 0 gives the first point, at -1 or the count the last.
    {
        const std::vector<TPoint> pts{{0, 0}, {10, 0}};
        // The position counts the points that stay in front: 0 puts the new one first, 2 is the
        // count, and 99 or a negative number is taken as the end too.
        for (int32_t position : {0, -1, 2, 99, -5}) {
            // The 8 spare bytes are one point. Object 2 is there to show that data behind the
            // insertion moved up and kept its value.
            Alloc a(MOBlockBuilder().Points(mokPolyline, pts).Points(mokPolygon, {{7, 7}}).Build(), 8);
            ASSERT_TRUE(InsertMapObjectPoint(a.b(), a.capacity(), 1, position, {5, 50}));
            std::vector<TPoint> expected = pts;
            expected.insert(position == 0 ? expected.begin() : expected.end(), TPoint{5, 50});
            EXPECT_EQ(GetMapObjectPointList(a.b(), 1), expected) << "position " << position;
            EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(a.b(), 1)), (TRect{0, 50, 10, 0}));
            EXPECT_EQ(GetMapObjectPointList(a.b(), 2), (std::vector<TPoint>{{7, 7}}));
            EXPECT_EQ(GetMapDataBlockBounds(a.b()), (TRect{0, 50, 10, 0}));
            ExpectSound(a.b(), "insert");
        }
    }
    // Deleting the last remaining point of a polyline.
    {
        Alloc a(MOBlockBuilder().Points(mokPolyline, {{3, 4}}).Points(mokPolyline, {{9, 9}}).Build());
        // The object stays in the block with no data and empty bounds, and the header's bounds
        // then come from the other object alone.
        ASSERT_TRUE(DeleteMapObjectPoint(a.b(), 1, 1));
        EXPECT_EQ(Lengths(a.b()), (std::vector<int32_t>{0, 8}));
        EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(a.b(), 1)), kEmptyRect);
        EXPECT_EQ(GetMapDataBlockBounds(a.b()), (TRect{9, 9, 9, 9}));
        EXPECT_FALSE(DeleteMapObjectPoint(a.b(), 1, 1));
        ExpectSound(a.b(), "delete point");
    }
    // Setting a point to its own value changes nothing.
    {
        Alloc a(MOBlockBuilder().Points(mokPolygon, {{1, 2}, {3, 4}, {5, 0}}).Build());
        const TQMOBlock before = a.Block();
        // False stands for an unchanged value as well as for a point number out of range, such as
        // 0 or 4 below.
        EXPECT_FALSE(SetMapObjectPoint(a.b(), 1, 2, {3, 4}));
        EXPECT_EQ(a.Block(), before);
        EXPECT_FALSE(SetMapObjectPoint(a.b(), 1, 4, {3, 4}));
        EXPECT_FALSE(SetMapObjectPoint(a.b(), 1, 0, {3, 4}));
        ASSERT_TRUE(SetMapObjectPoint(a.b(), 1, 2, {30, 40}));
        EXPECT_EQ(GetMapDataBlockBounds(a.b()), (TRect{1, 40, 30, 0}));
    }
    // A longer text moves every later object's data and offset.
    {
        Alloc a(MOBlockBuilder()
                    .TextPoint({5, 5}, "ab", 3)
                    .Points(mokPolyline, {{1, 1}, {2, 2}})
                    .NamedLine("road", {{0, 0}, {4, 4}})
                    .Build(),
                16);
        // A text point holds 12 bytes before its text: 14 bytes become 18, so object 2 starts at
        // 18 and, behind its 16 bytes, object 3 at 34.
        ASSERT_TRUE(SetMapObjectText(a.b(), a.capacity(), 1, "abcdef"));
        EXPECT_EQ(GetMapObjectText(a.b(), 1), "abcdef");
        EXPECT_EQ(Offsets(a.b()), (std::vector<uint32_t>{0, 18, 34}));
        EXPECT_EQ(GetMapObjectPointList(a.b(), 2), (std::vector<TPoint>{{1, 1}, {2, 2}}));
        EXPECT_EQ(GetMapObjectIconNumber(GetMapObjectEntry(a.b(), 1)), 3);
        // In a named line the points follow the text, so a name one letter shorter has to pull
        // them down with it.
        ASSERT_TRUE(SetMapObjectText(a.b(), a.capacity(), 3, "SH1"));
        EXPECT_EQ(GetMapObjectText(a.b(), 3), "SH1");
        EXPECT_EQ(GetMapObjectPointList(a.b(), 3), (std::vector<TPoint>{{0, 0}, {4, 4}}));
        EXPECT_FALSE(SetMapObjectText(a.b(), a.capacity(), 2, "x")) << "a polyline has no text";
        ExpectSound(a.b(), "texts");
    }
}

// Deleting many objects in one pass leaves the same bytes as deleting them
// one at a time from the last: none, all, the first, the last, every other
// one and random choices over mixed kinds and data lengths.
TEST(BlockEditing, DeletingManyAtOnceMatchesDeletingOneByOne)
{
    MOBlockBuilder builder;
    // A fixed seed gives the same block and masks on each run.
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i) {
        // Multiples of 5 become texts, the other multiples of 7 (7, 14, 21, 28) ellipses, and the
        // rest lines and polygons of 1 to 6 points, so data lengths differ.
        if (i % 5 == 0)
            builder.TextPoint({i * 10, i * 20}, "label " + std::to_string(i));
        else if (i % 7 == 0)
            builder.Ellipse(TRect{i, i + 50, i + 30, i});
        else {
            std::vector<TPoint> pts(1 + rng() % 6);
            for (TPoint& p : pts)
                p = {int32_t(rng() % 100000) - 50000, int32_t(rng() % 100000) - 50000};
            builder.Points(i % 2 ? mokPolyline : mokPolygon, pts);
        }
    }
    const TQMOBlock source = builder.Build();
    const int32_t count = GetMapObjectCount(source.data());
    // Masks are indexed by object number, so each has count + 1 places and place 0 stays false.
    std::vector<std::vector<bool>> masks{std::vector<bool>(count + 1, false), std::vector<bool>(count + 1, true),
                                         std::vector<bool>(count + 1, false), std::vector<bool>(count + 1, false),
                                         std::vector<bool>(count + 1, false)};
    masks[1][0] = false;
    masks[2][1] = true;
    masks[3][count] = true;
    for (int i = 1; i <= count; i += 2)
        masks[4][i] = true;
    for (int k = 0; k < 20; ++k) {
        masks.emplace_back(count + 1, false);
        for (int i = 1; i <= count; ++i)
            masks.back()[i] = rng() % 3 == 0;
    }
    for (size_t m = 0; m < masks.size(); ++m) {
        Alloc batch(source), single(source);
        int32_t expected = 0;
        // Going from the last object down keeps the numbers of those still to be deleted valid.
        for (int32_t i = count; i >= 1; --i)
            if (masks[m][i] && DeleteMapObject(single.b(), i))
                ++expected;
        EXPECT_EQ(DeleteMapObjects(batch.b(), masks[m]), expected) << "mask " << m;
        EXPECT_EQ(batch.Block(), single.Block()) << "mask " << m;
        ExpectSound(batch.b(), "batch delete");
    }
}

TEST(BlockEditing, GrowingNeedsTheRoomAndNeverWritesPastIt)
{
    const TQMOBlock block = MOBlockBuilder().TextPoint({5, 5}, "ab").Points(mokPolyline, {{1, 1}}).Build();
    struct Row {
        const char* name;
        size_t needed;
        bool (*op)(uint8_t*, uint32_t);
    };
    // The needs follow from the layout: an entry is 32 bytes, a point 8, and going from 'ab' to
    // 'abcde' adds 3.
    const Row rows[] = {
        {"append", 32, [](uint8_t* b, uint32_t c) { return AppendEmptyMapObject(b, c, mokPolygon); }},
        {"insert point", 8, [](uint8_t* b, uint32_t c) { return InsertMapObjectPoint(b, c, 2, 0, {9, 9}); }},
        {"longer text", 3, [](uint8_t* b, uint32_t c) { return SetMapObjectText(b, c, 1, "abcde"); }},
    };
    for (const Row& r : rows) {
        // Each room from 0 up to the need is tried, so one byte too few is covered; the capacity
        // passed includes the room.
        for (size_t room = 0; room <= r.needed; ++room) {
            Alloc a(block, room);
            const bool done = r.op(a.b(), a.capacity());
            EXPECT_EQ(done, room == r.needed) << r.name << " with " << room << " bytes of room";
            if (!done)
                EXPECT_EQ(a.bytes, Alloc(block, room).bytes) << r.name << ": a refusal changes nothing";
            else
                ExpectSound(a.b(), r.name);
        }
    }
    // A shorter text needs no room.
    Alloc a(block);
    // Going from 'ab' to 'a' shrinks the block by one byte, so an allocation with no spare bytes
    // is enough.
    EXPECT_TRUE(SetMapObjectText(a.b(), a.capacity(), 1, "a"));
    EXPECT_EQ(GetMapDataBlockSize(a.b()), block.size() - 1);
}

// Size-changing edits shift the bytes behind an object and adjust later entries, which works out
// only when data lie in object order. This block passes the general check, yet such edits must be
// refused with no byte changed.
TEST(BlockEditing, RefusesBlocksWhoseDataAreNotLaidOutInOrder)
{
    // Two polylines whose data were stored in the other order.
    TQMOBlock block = MOBlockBuilder().Points(mokPolyline, {{1, 1}}).Points(mokPolyline, {{2, 2}, {3, 3}}).Build();
    uint8_t* e1 = GetMapObjectEntry(block.data(), 1);
    uint8_t* e2 = GetMapObjectEntry(block.data(), 2);
    // Byte 24 of an entry holds the offset. Object 2's 16 bytes now come first, at 0, and object
    // 1's 8 bytes behind them, at 16.
    WriteBlockUInt32(e1 + 24, 16);
    WriteBlockUInt32(e2 + 24, 0);
    const uint8_t* area = GetMapDataArea(block.data());
    std::vector<uint8_t> data(area, area + 24);
    // The data area is rewritten to match the exchanged offsets, so both objects keep their own
    // points.
    std::vector<uint8_t> swapped = PointBytes({{2, 2}, {3, 3}, {1, 1}});
    std::memcpy(GetMapDataArea(block.data()), swapped.data(), 24);
    ASSERT_EQ(CheckMapDataBlock(block.data(), block.size()), "");
    Alloc a(block, 64);
    const std::vector<uint8_t> before = a.bytes;
    uint8_t buffer[64];
    EXPECT_FALSE(DeleteMapObject(a.b(), 1));
    // The batch form answers -1 for a refusal, since 0 is a valid count of deleted objects.
    EXPECT_EQ(DeleteMapObjects(a.b(), {false, true, false}), -1);
    EXPECT_FALSE(MoveMapObject(a.b(), 1, 2, sizeof buffer, buffer));
    EXPECT_FALSE(InsertMapObjectPoint(a.b(), a.capacity(), 1, 0, {0, 0}));
    EXPECT_FALSE(DeleteMapObjectPoint(a.b(), 1, 1));
    EXPECT_EQ(a.bytes, before);
    // Editing in place, which moves no data, still works.
    EXPECT_TRUE(SetMapObjectPoint(a.b(), 1, 1, {5, 5}));
}

TEST(BlockEditing, RefusesToMoveDataThatAnEarlierObjectReachesInto)
{
    // Object 1 claims one byte of object 2's data: removing or growing object
    // 2 would cut into object 1 and leave it pointing past the block.
    TQMOBlock block = MOBlockBuilder().Points(mokPolyline, {{1, 1}}).Points(mokPolyline, {{2, 2}, {3, 3}}).Build();
    // Byte 20 of an entry is the data length. Object 1 owns 8 bytes, so 9 takes in the first byte
    // of object 2.
    WriteBlockInt32(GetMapObjectEntry(block.data(), 1) + 20, 9);
    ASSERT_EQ(CheckMapDataBlock(block.data(), block.size()), "");
    // Asking about the order from object 2 on has to take object 1 into account, as the overlap
    // comes from there.
    EXPECT_FALSE(IsMapDataLaidOutFrom(block.data(), 2));
    Alloc a(block, 64);
    const std::vector<uint8_t> before = a.bytes;
    EXPECT_FALSE(DeleteMapObject(a.b(), 2));
    EXPECT_FALSE(InsertMapObjectPoint(a.b(), a.capacity(), 2, 0, {0, 0}));
    EXPECT_FALSE(DeleteMapObjectPoint(a.b(), 2, 1));
    EXPECT_EQ(a.bytes, before);
    EXPECT_TRUE(IsMapDataLaidOutFrom(MOBlockBuilder().Points(mokPolyline, {{1, 1}}).Build().data(), 1));
}

// A block whose objects' data do not follow each other (a reader's pair
// behind every object, data stored in the other order, an object reaching
// into the next, bytes behind the last) is packed into one whose data do,
// each object keeping its bytes, entry and the header's bounds; a laid-out
// block comes back byte for byte. Packed, every object can be deleted.
TEST(BlockEditing, PackingLaysOutEveryObjectAfterTheOneBefore)
{
    const TQMOBlock plain = MOBlockBuilder()
                                .Points(mokPolyline, {{1, 1}, {4, 9}})
                                .Raw(mokPolygon, PointBytes({{2, 2}, {3, 3}, {2, 5}}), 77)
                                .StretchedText({40, 50}, "Whang\xc4\x81rei", 30)
                                .Build();
    // Each object's data moved behind `before` bytes and followed by
    // `after`, in the given order of objects.
    auto spread = [&](std::vector<int> order, uint32_t before, uint32_t after) {
        const int32_t count = GetMapObjectCount(plain.data());
        const uint32_t start = GetMapDataAreaStart(plain.data());
        TQMOBlock b(plain.begin(), plain.begin() + start);
        for (int i : order) {
            const uint8_t* e = GetMapObjectEntry(plain.data(), i);
            b.insert(b.end(), before, 0xEE);
            // The entry is looked up anew after each insert, because growing the vector can move
            // its bytes.
            WriteBlockUInt32(GetMapObjectEntry(b.data(), i) + 24, static_cast<uint32_t>(b.size() - start));
            const uint8_t* d = GetMapObjectData(plain.data(), i);
            b.insert(b.end(), d, d + GetMapObjectAbsLength(e));
            b.insert(b.end(), after, 0xAB);
        }
        WriteBlockUInt32(b.data() + 4, static_cast<uint32_t>(b.size()));
        EXPECT_EQ(count, 3);
        return b;
    };
    TQMOBlock reaching = plain;
    // Object 1 has 16 bytes of its own; 17 reaches one byte into object 2. Packing copies all 17,
    // so that byte stands twice in the result.
    WriteBlockInt32(GetMapObjectEntry(reaching.data(), 1) + 20, 17);
    struct Row {
        const char* name;
        TQMOBlock block;
    };
    const std::vector<Row> rows = {
        {"laid out", plain},
        {"a record pair behind each", spread({1, 2, 3}, 0, 8)},
        {"gaps before each", spread({1, 2, 3}, 4, 0)},
        {"stored in the other order", spread({3, 1, 2}, 0, 0)},
        {"reaching into the next", reaching},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint8_t* source = row.block.data();
        ASSERT_EQ(CheckMapDataBlock(source, row.block.size()), "");
        const TQMOBlock packed = PackMapData(source);
        ASSERT_EQ(CheckMapDataBlock(packed.data(), packed.size()), "");
        EXPECT_TRUE(IsMapDataLaidOutFrom(packed.data(), 1));
        EXPECT_EQ(GetMapDataBlockBounds(packed.data()), GetMapDataBlockBounds(source));
        ASSERT_EQ(GetMapObjectCount(packed.data()), 3);
        for (int i = 1; i <= 3; ++i) {
            const uint8_t* was = GetMapObjectEntry(source, i);
            const uint8_t* now = GetMapObjectEntry(packed.data(), i);
            // Bytes 0 to 23 must match; the offset at 24 is the one field that packing may change,
            // and the attribute at 28 is compared next.
            EXPECT_TRUE(std::equal(was, was + 24, now)) << "kind, bounds and length of " << i;
            EXPECT_EQ(ReadBlockUInt32(was + 28), ReadBlockUInt32(now + 28)) << "attribute of " << i;
            const uint8_t* a = GetMapObjectData(source, i);
            const uint8_t* b = GetMapObjectData(packed.data(), i);
            EXPECT_TRUE(std::equal(a, a + GetMapObjectAbsLength(was), b)) << "data of " << i;
        }
        if (std::string(row.name) == "laid out")
            EXPECT_EQ(packed, plain);
        for (int i = 1; i <= 3; ++i) {
            Alloc a(packed);
            EXPECT_TRUE(DeleteMapObject(a.b(), i)) << i;
            ExpectSound(a.b(), "after deleting");
        }
    }
    EXPECT_TRUE(PackMapData(nullptr).empty());
}

// ---- random sequences against a plain model ------------------------------------

struct ModelObject {
    // The model keeps an object's data as raw bytes in the block's own layout. It has no offsets,
    // as these follow from the order of the objects.
    uint8_t kind = 0;
    std::vector<uint8_t> data;
    TRect bounds = kEmptyRect;
    // For a multipart polygon this is the number of 8-byte records that stand before the points.
    uint32_t attribute = 0;
};

// Reads the low byte first, as the block stores it. The top byte is made unsigned before the
// shift, because 128 or more shifted by 24 does not fit an int.
int32_t Read32(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<int32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t(d[at + 3]) << 24));
}

// Where the points begin within the data. A named line has 8 bytes, the last four being the name's
// length, and then the name: 'SH1' gives 8 + 3 = 11. A multipart polygon has its records first,
// and other kinds start at 0.
size_t PointStart(const ModelObject& o)
{
    if (o.kind == mokNamedThickLine)
        return 8 + Read32(o.data, 4);
    if (o.kind == mokMultipartPolygon)
        return 8 * o.attribute;
    return 0;
}

std::vector<TPoint> ModelPoints(const ModelObject& o)
{
    std::vector<TPoint> pts;
    for (size_t at = PointStart(o); at + 8 <= o.data.size(); at += 8)
        pts.push_back({Read32(o.data, at), Read32(o.data, at + 4)});
    return pts;
}

// Keeps what stands before the points and replaces everything after, so a named line must already
// hold its length and name.
void SetModelPoints(ModelObject& o, const std::vector<TPoint>& pts)
{
    o.data.resize(PointStart(o));
    const auto bytes = PointBytes(pts);
    o.data.insert(o.data.end(), bytes.begin(), bytes.end());
}

TQMOBlock ModelBlock(const std::vector<ModelObject>& objects)
{
    MOBlockBuilder b;
    for (const ModelObject& o : objects)
        b.Raw(o.kind, o.data, o.attribute, o.bounds);
    TQMOBlock block = b.Build();
    // The builder fills in bounds it is not given; the model's are the truth.
    TRect all = kEmptyRect;
    for (size_t i = 0; i < objects.size(); ++i) {
        WriteBlockRect(GetMapObjectEntry(block.data(), static_cast<int32_t>(i + 1)) + 4, objects[i].bounds);
        all = UnionWorldRects(all, objects[i].bounds);
    }
    WriteBlockRect(block.data() + 8, all);
    return block;
}

// The kinds whose points the model lets an edit insert, replace or delete one by one; for other
// kinds it expects a refusal.
bool IsPointKind(uint8_t kind)
{
    return kind == mokPolygon || kind == mokPolyline || kind == mokPolypoint || kind == mokNamedThickLine ||
           kind == mokPoints || kind == mokUnknown;
}

// Bytes compared field by field, leaving out the words no writer owns.
void ExpectSameBlock(const uint8_t* got, const TQMOBlock& want, int step)
{
    ASSERT_EQ(GetMapDataBlockSize(got), want.size()) << "step " << step;
    ASSERT_EQ(GetMapObjectCount(got), GetMapObjectCount(want.data())) << "step " << step;
    EXPECT_EQ(GetMapDataBlockBounds(got), GetMapDataBlockBounds(want.data())) << "step " << step;
    for (int i = 1; i <= GetMapObjectCount(got); ++i) {
        const uint8_t* a = GetMapObjectEntry(got, i);
        const uint8_t* b = GetMapObjectEntry(want.data(), i);
        EXPECT_EQ(a[0], b[0]) << "kind of " << i << " at step " << step;
        // Starts at byte 4, as bytes 1 to 3 behind the kind are left out. The 28 bytes cover
        // bounds, length, offset and attribute.
        EXPECT_EQ(std::memcmp(a + 4, b + 4, 28), 0) << "entry " << i << " at step " << step;
    }
    const uint8_t* da = GetMapDataArea(got);
    const uint8_t* db = GetMapDataArea(want.data());
    const size_t n = want.size() - (db - want.data());
    EXPECT_EQ(std::memcmp(da, db, n), 0) << "data at step " << step;
}

// Applies 40 runs of up to 150 random edits to a block and to the model side by side. Each step
// works out what the edit should report, changes the model only if that is success, and then
// demands the same answer, a sound block and equal bytes. ModelBlock is built afresh from the
// model, so an error in an offset or in bounds shows at the step that made it.
TEST(BlockEditing, RandomEditSequencesKeepTheBlockSoundAndMatchAModel)
{
    std::mt19937 rng(4242);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int run = 0; run < 40; ++run) {
        std::vector<ModelObject> model;
        // A start with texts and named lines, which appending cannot make.
        {
            ModelObject t{mokTextPoint, {}, {}, 5};
            t.data = PointBytes({{100, 200}});
            t.data.insert(t.data.end(), {4, 0, 2, 0, 'h', 'i'});
            t.bounds = {100, 200, 100, 200};
            model.push_back(t);
            ModelObject n{mokNamedThickLine, {}, {}, 0};
            n.data = {7, 0, 0, 0, 3, 0, 0, 0, 'S', 'H', '1'};
            // Length and name must be in place first, because they tell SetModelPoints where the
            // points go: 8 + 3 = 11.
            SetModelPoints(n, {{0, 0}, {50, -50}});
            n.bounds = {0, 0, 50, -50};
            model.push_back(n);
            ModelObject e{mokEllipse, {}, {}, 0};
            e.data = PointBytes({{-10, 10}, {10, -10}});
            e.bounds = {-10, 10, 10, -10};
            model.push_back(e);
        }
        std::vector<uint8_t> storage = ModelBlock(model);
        // Asked for anew at each call, since growing the storage can move it.
        auto block = [&] { return storage.data(); };
        auto capacity = [&] { return static_cast<uint32_t>(storage.size()); };
        // Grows the allocation as the owning collection would, then retries.
        auto withRoom = [&](auto op) {
            if (op())
                return true;
            // 64 bytes exceed what a single edit here needs: 32 for an entry, 8 for a point, at
            // most 12 for a text. A second refusal therefore has another cause, such as a wrong
            // kind.
            storage.resize(storage.size() + 64);
            return op();
        };
        for (int step = 0; step < 150; ++step) {
            const int count = static_cast<int>(model.size());
            // With no objects left the number is 0, which the edits must refuse.
            const int i = count ? pick(1, count) : 0;
            bool expected = false, done = false;
            switch (pick(0, 7)) {
            case 0: { // append
                const uint8_t kinds[] = {mokPolygon, mokPolyline, mokPolypoint, mokPoints, mokUnknown};
                const uint8_t kind = kinds[pick(0, 4)];
                done = withRoom([&] { return AppendEmptyMapObject(block(), capacity(), kind); });
                expected = true;
                model.push_back({kind, {}, kEmptyRect, 0});
                break;
            }
            case 1: { // delete an object
                // Two of three draws are skipped, so objects are added more often than deleted.
                if (!count || pick(0, 2) != 0)
                    continue;
                done = DeleteMapObject(block(), i);
                expected = true;
                model.erase(model.begin() + (i - 1));
                break;
            }
            case 2: { // move
                const int to = count ? pick(1, count) : 0;
                std::vector<uint8_t> buffer(256);
                done = MoveMapObject(block(), i, to, static_cast<uint32_t>(buffer.size()), buffer.data());
                expected = count && i != to && model[i - 1].data.size() <= buffer.size();
                if (expected) {
                    const ModelObject o = model[i - 1];
                    model.erase(model.begin() + (i - 1));
                    // The target is the place after removal, so it needs no adjustment when the
                    // object moves towards the end.
                    model.insert(model.begin() + (to - 1), o);
                }
                break;
            }
            case 3: { // insert a point
                const int32_t position = pick(-1, 6);
                const TPoint p{pick(-500, 500), pick(-500, 500)};
                done = withRoom([&] { return InsertMapObjectPoint(block(), capacity(), i, position, p); });
                expected = count && IsPointKind(model[i - 1].kind);
                if (expected) {
                    ModelObject& o = model[i - 1];
                    auto pts = ModelPoints(o);
                    // Positions outside 0 to the count mean the end, as in the edge cases above.
                    const size_t at = position < 0 || position > int(pts.size()) ? pts.size() : size_t(position);
                    pts.insert(pts.begin() + at, p);
                    SetModelPoints(o, pts);
                    // A new point can only widen the bounds, so a union is enough; replacing or
                    // deleting one may shrink them and needs all points again.
                    o.bounds = UnionWorldRectPoint(o.bounds, p);
                }
                break;
            }
            case 4: { // replace a point
                const int32_t n = pick(0, 5);
                const TPoint p{pick(-500, 500), pick(-500, 500)};
                done = SetMapObjectPoint(block(), i, n, p);
                if (count && IsPointKind(model[i - 1].kind)) {
                    ModelObject& o = model[i - 1];
                    auto pts = ModelPoints(o);
                    expected = n >= 1 && n <= int(pts.size()) && !(pts[n - 1] == p);
                    if (expected) {
                        pts[n - 1] = p;
                        SetModelPoints(o, pts);
                        o.bounds = PointsWorldBounds(pts.data(), int32_t(pts.size()));
                    }
                }
                break;
            }
            case 5: { // delete a point
                const int32_t n = pick(0, 5);
                done = DeleteMapObjectPoint(block(), i, n);
                if (count && IsPointKind(model[i - 1].kind)) {
                    ModelObject& o = model[i - 1];
                    auto pts = ModelPoints(o);
                    expected = n >= 1 && n <= int(pts.size());
                    if (expected) {
                        pts.erase(pts.begin() + (n - 1));
                        SetModelPoints(o, pts);
                        o.bounds = PointsWorldBounds(pts.data(), int32_t(pts.size()));
                    }
                }
                break;
            }
            case 6: { // a text
                const std::string text(pick(0, 12), char('a' + pick(0, 25)));
                done = withRoom([&] { return SetMapObjectText(block(), capacity(), i, text); });
                if (count && (model[i - 1].kind == mokTextPoint || model[i - 1].kind == mokNamedThickLine)) {
                    ModelObject& o = model[i - 1];
                    expected = true;
                    if (o.kind == mokTextPoint) {
                        o.data.resize(12);
                        o.data.insert(o.data.end(), text.begin(), text.end());
                    } else {
                        // The points are read before the cut, as their start depends on the old
                        // name length.
                        const auto pts = ModelPoints(o);
                        o.data.resize(4);
                        // The first half of a point's 8 bytes is a plain 32-bit number, used here
                        // as the length field.
                        const auto len = PointBytes({{int32_t(text.size()), 0}});
                        o.data.insert(o.data.end(), len.begin(), len.begin() + 4);
                        o.data.insert(o.data.end(), text.begin(), text.end());
                        SetModelPoints(o, pts);
                    }
                }
                break;
            }
            case 7: { // offset
                const int32_t dx = pick(-3, 3), dy = pick(-3, 3);
                done = OffsetMapObject(block(), i, dx, dy, true);
                // An object without data cannot move, and a zero offset is no move; both must
                // report false.
                if (count && (dx || dy) && !model[i - 1].data.empty()) {
                    ModelObject& o = model[i - 1];
                    expected = true;
                    if (o.bounds != kEmptyRect)
                        o.bounds = {o.bounds.Left + dx, o.bounds.Top + dy, o.bounds.Right + dx, o.bounds.Bottom + dy};
                    if (IsPointKind(o.kind)) {
                        auto pts = ModelPoints(o);
                        for (TPoint& p : pts)
                            p = {p.X + dx, p.Y + dy};
                        SetModelPoints(o, pts);
                    } else if (o.kind == mokEllipse) {
                        auto pts = ModelPoints(o);
                        for (TPoint& p : pts)
                            p = {p.X + dx, p.Y + dy};
                        SetModelPoints(o, pts);
                    } else if (o.kind == mokTextPoint) {
                        // The anchor is set to the centre of the moved bounds instead of being
                        // shifted by dx and dy.
                        const TPoint c = WorldRectCenter(o.bounds);
                        const auto anchor = PointBytes({c});
                        std::copy(anchor.begin(), anchor.end(), o.data.begin());
                    }
                }
                break;
            }
            }
            ASSERT_EQ(done, expected) << "run " << run << " step " << step;
            ASSERT_EQ(CheckMapDataBlock(block(), GetMapDataBlockSize(block())), "") << "run " << run << " step " << step;
            ExpectSameBlock(block(), ModelBlock(model), step);
            // An ASSERT that fails inside ExpectSameBlock returns from that function alone, so the
            // test has to ask for failures itself to stop at the first step that differs.
            if (HasFatalFailure() || HasFailure())
                return;
        }
    }
}

TEST(BlockEditing, OffsettingEveryObject)
{
    Alloc a(MOBlockBuilder()
                .Points(mokPolygon, {{0, 0}, {10, 0}, {10, 10}})
                .TextPoint({50, 50}, "t", 0, 0, {40, 60, 60, 40})
                .Multipart({3}, {{1, 1}, {2, 2}, {3, 1}})
                .Raw(mokPolyline, {}, 0, kEmptyRect)
                .Build());
    OffsetMapObjects(a.b(), 100, -100);
    EXPECT_EQ(GetMapObjectPointList(a.b(), 1), (std::vector<TPoint>{{100, -100}, {110, -100}, {110, -90}}));
    // The box {40, 60, 60, 40} moves by 100 and -100 to {140, -40, 160, -60}, whose centre (150,
    // -50) is the new anchor.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(a.b(), 2)), (TRect{140, -40, 160, -60}));
    EXPECT_EQ(ReadBlockPoint(GetMapObjectData(a.b(), 2), 0), (TPoint{150, -50}));
    EXPECT_EQ(GetMapObjectPointList(a.b(), 3), (std::vector<TPoint>{{101, -99}, {102, -98}, {103, -99}}));
    // The last object has no data and cannot move: the header still follows.
    EXPECT_EQ(GetMapDataBlockBounds(a.b()), (TRect{100, -40, 160, -100}));
}

} // namespace
