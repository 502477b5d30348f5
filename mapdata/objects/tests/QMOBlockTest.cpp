/*
 * Exercises the map data block, a byte buffer made of a 32-byte header, one 32-byte entry per
 * object and the objects' own data, together with its file import and export. The tests build
 * blocks with MOBlockBuilder, read them back through free functions that take the raw pointer and
 * an object number counted from 1, then corrupt bytes to see CheckMapDataBlock refuse them. Most
 * of them share SampleBlock, so its object order and coordinates are baked into expected values
 * and byte offsets further down. The file tests write under the temp directory and remove their
 * files at the end.
 */
#include "mapdata/objects/QMOBlock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/base/QSError.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

using testsupport::MOBlockBuilder;

namespace {

// Objects are numbered by the order of these calls: 1 polygon, 2 polyline, 3 ellipse, 4 point
// text, 5 stretched text, 6 multipart, 7 named line, 8 points. Inserting or reordering one breaks
// the index-based tests and the offsets in the damage table, so new objects need their own block.
TQMOBlock SampleBlock() {
    return MOBlockBuilder()
        .Points(mokPolygon, {{0, 0}, {100, 0}, {100, 100}, {0, 100}})
        .Points(mokPolyline, {{10, 20}, {40, 60}})
        .Ellipse({5, 50, 25, 30})
        .TextPoint({500, 600}, "Wellington", 65535)
        .StretchedText({1000, 1000}, "Long Road", 40)
        .Multipart({4, 3}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 20}, {30, 20}, {30, 30}})
        .NamedLine("SH1", {{-50, -50}, {-20, -10}})
        .Points(mokPoints, {{7, 7}})
        .Build();
}

std::string MOBlockTempPath(const std::string& name) {
    // The process id keeps test runs going on at the same time from overwriting each other's
    // files.
    return (std::filesystem::temp_directory_path() / ("brakon-mo-" + std::to_string(getpid()) + "-" + name)).string();
}

std::vector<uint8_t> MOBlockReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping whitespace. A file that cannot be
    // opened yields an empty vector, which then shows up as a failed comparison.
    return {std::istreambuf_iterator<char>(f), {}};
}

void MOBlockWriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Opening truncates whatever was there, and the destructor flushes and closes on return, so a
    // load right after this call sees the complete content.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(MapDataBlock, EmptyBlock) {
    const TQMOBlock b = MOBlockBuilder().Build();
    ASSERT_EQ(b.size(), 32u);
    EXPECT_EQ(GetMapDataBlockSize(b.data()), 32u);
    EXPECT_EQ(GetMapDataBlockBounds(b.data()), kEmptyRect);
    EXPECT_EQ(GetMapObjectCount(b.data()), 0);
    EXPECT_EQ(GetMapDataBlockDataLength(b.data()), 0);
    // A mask of 0 accepts any kind, so the false here comes only from object 1 not existing.
    EXPECT_FALSE(IsMapObjectOfKinds(b.data(), 1, 0));
    EXPECT_EQ(GetMapObjectText(b.data(), 1), "");
    EXPECT_EQ(GetMapObjectPointCount(b.data(), 1, 0), 0);
    EXPECT_EQ(GetLastMapObjectIndex(b.data(), 0), -1);
    EXPECT_EQ(GetMapObjectRangeDataSize(b.data(), 1, 1), 0);
    EXPECT_TRUE(IsMapDataBlockValid(b.data(), b.size()));
}

TEST(MapDataBlock, AccessorsOfEveryKind) {
    const TQMOBlock blk = SampleBlock();
    const uint8_t* b = blk.data();
    ASSERT_EQ(CheckMapDataBlock(b, blk.size()), "");
    ASSERT_EQ(GetMapObjectCount(b), 8);
    // Rectangles are written left, top, right, bottom with y growing upwards, so the top of 100
    // comes before the bottom of 0.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 1)), (TRect{0, 100, 100, 0}));
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 3)), (TRect{5, 50, 25, 30}));
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 4)), (TRect{500, 600, 500, 600}));
    // The height of 40 is spread evenly around y = 1000, giving 1020 and 980, while the width
    // stays zero.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 5)), (TRect{1000, 1020, 1000, 980}));
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 6)), (TRect{0, 30, 30, 0}));
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 7)), (TRect{-50, -10, -20, -50}));
    // The union of the object bounds: the named line supplies left and bottom, the stretched text
    // supplies top and right.
    EXPECT_EQ(GetMapDataBlockBounds(b), (TRect{-50, 1020, 1000, -50}));
    // The size of 10 is halved to each side of the point: 500 - 5 = 495 up to 500 + 5 = 505.
    EXPECT_EQ(ComputeMapObjectBounds(b, 4, 10), (TRect{495, 605, 505, 595}));

    EXPECT_EQ(GetMapObjectText(b, 4), "Wellington");
    EXPECT_EQ(GetMapObjectText(b, 5), "Long Road");
    EXPECT_EQ(GetMapObjectText(b, 7), "SH1");
    EXPECT_EQ(GetMapObjectText(b, 1), "");
    EXPECT_EQ(GetMapObjectText(b, 9), "");

    EXPECT_EQ(GetMapObjectPointCount(b, 1, 0), 4);
    // Points of all parts are counted together, 4 + 3.
    EXPECT_EQ(GetMapObjectPointCount(b, 6, 0), 7);
    EXPECT_EQ(GetMapObjectPointCount(b, 7, 0), 2);
    EXPECT_EQ(GetMapObjectPointCount(b, 3, 0), 0);
    const auto named = GetMapObjectPointList(b, 7);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1], (TPoint{-20, -10}));
    int32_t n = 0;
    EXPECT_EQ(GetMapObjectPoints(b, 4, n), nullptr);

    EXPECT_DOUBLE_EQ(GetMapObjectLength(b, 1), 40.0); // closed: 4 x 10 m
    // Ten map units make one metre: steps of 30 and 40 give 50 units, hence 5.0.
    EXPECT_DOUBLE_EQ(GetMapObjectLength(b, 2), 5.0);
    EXPECT_DOUBLE_EQ(GetMapObjectLength(b, 3), 0.0);
    EXPECT_DOUBLE_EQ(GetMapObjectArea(b, 1), 100.0);
    EXPECT_DOUBLE_EQ(GetMapDataBlockTotalArea(b), 100.0);
    // The polygon's 40 and the polyline's 5. The named line also spans 30 by 40 units but adds
    // nothing to the total, just as the multipart polygon adds nothing to the area above.
    EXPECT_DOUBLE_EQ(GetMapDataBlockTotalLength(b), 45.0);

    EXPECT_EQ(CountMapObjectsOfKind(b, mokPoints, false), 1);
    EXPECT_EQ(GetLastMapObjectIndex(b, MOKindBit(mokPoints)), 8);
    // Object 1 is a polygon, yet the answer is -1: the function tests whether the block's last
    // object is of a wanted kind and does not search backwards.
    EXPECT_EQ(GetLastMapObjectIndex(b, MOKindBit(mokPolygon)), -1);
    EXPECT_TRUE(IsMapObjectOfKinds(b, 2, MOKindBit(mokPolyline) | MOKindBit(mokPolygon)));
    EXPECT_FALSE(IsMapObjectOfKinds(b, 2, MOKindBit(mokPolygon)));
    EXPECT_EQ(GetMapObjectKindName(7), "Multipart Polygon");
    EXPECT_EQ(GetMapObjectKindName(0), "Unknown");
    EXPECT_EQ(GetMapObjectKindName(11), "Unknown");
}

TEST(MapDataBlock, RangeSizesIconsAndFlagBit) {
    const TQMOBlock blk = MOBlockBuilder()
                              .Points(mokPolyline, {{0, 0}, {1, 1}})      // 16 bytes
                              .TextPoint({0, 0}, "ab", 1)                 // 14 bytes
                              .TextPoint({0, 0}, "c", 65535)              // 13 bytes
                              .Raw(mokPolygon | 0x80, testsupport::PointBytes({{1, 2}, {3, 4}, {5, 6}}))
                              .Build();
    const uint8_t* b = blk.data();
    // Text points take 12 bytes plus their characters, so the range adds up to 16 + 14 + 13 = 43.
    EXPECT_EQ(GetMapObjectRangeDataSize(b, 1, 3), 43);
    EXPECT_EQ(GetMapObjectRangeDataSize(b, 3, 2), 13); // First alone
    EXPECT_EQ(GetMapObjectRangeDataSize(b, 0, 1), 16); // from object 1
    EXPECT_TRUE(IsIconMapObject(b, 2));
    // An icon number of 65535 marks a text without an icon.
    EXPECT_FALSE(IsIconMapObject(b, 3));
    // The name lookup sees the kind with the 0x80 bit removed, whereas the kind-set test below
    // still takes the bit into account and so matches only the mask 0.
    EXPECT_EQ(GetMapObjectKindName(GetMapObjectKind(b, 4)), "Polygon");
    EXPECT_FALSE(IsMapObjectOfKinds(b, 4, MOKindBit(mokPolygon)));
    EXPECT_TRUE(IsMapObjectOfKinds(b, 4, 0));
    EXPECT_EQ(GetMapObjectPointCount(b, 4, 0), 0);  // no kind set holds it
    int32_t n = 0;
    EXPECT_NE(GetMapObjectPoints(b, 4, n), nullptr); // but its points are drawn
    EXPECT_EQ(n, 3);
}

TEST(MapDataBlock, PackedPointEncodings) {
    // Encoding 2 with three points: whole, (dx, dy) x 10, whole last.
    const uint8_t three[18] = {100, 0, 0, 0, 200, 0, 0, 0, 3, 0xFE, 99, 0, 0, 0, 77, 0, 0, 0};
    // Encoding 2 stores the first and last points in 8 bytes each and those between in 2, so 18 =
    // 8 + 2 + 8 gives three points.
    EXPECT_EQ(GetPackedPointCount(18, 2), 3);
    TPoint p1 = DecodePackedPoint(three, 3, 2, 1, {});
    EXPECT_EQ(p1, (TPoint{100, 200}));
    TPoint p2 = DecodePackedPoint(three, 3, 2, 2, p1);
    // The step bytes are signed: 3 x 10 moves x from 100 to 130, and 0xFE is -2, moving y from 200
    // to 180. Decoding therefore needs the previous point, and points must be taken in order.
    EXPECT_EQ(p2, (TPoint{130, 180}));
    EXPECT_EQ(DecodePackedPoint(three, 3, 2, 3, p2), (TPoint{99, 77}));
    EXPECT_EQ(DecodePackedPoint(three, 3, 2, 4, p2), p1); // beyond the count
    EXPECT_EQ(GetPackedPointCount(16, 2), 2);
    EXPECT_EQ(GetPackedPointCount(8, 1), 1);
    // Encoding 1 has a whole first point of 8 bytes and then 4 bytes per point, two signed 16-bit
    // steps in plain units.
    EXPECT_EQ(GetPackedPointCount(12, 1), 2);
    const uint8_t enc1[12] = {10, 0, 0, 0, 10, 0, 0, 0, 0xFB, 0xFF, 3, 0};
    EXPECT_EQ(DecodePackedPoint(enc1, 2, 1, 2, {10, 10}), (TPoint{5, 13}));
    // Eight fixed bytes and the three-letter name come off first, leaving 16 bytes for two whole
    // points.
    EXPECT_EQ(GetPackedNamedLinePointCount(8 + 3 + 16, 0, 3), 2);
}

// Found by the fuzzer: a multipart polygon without data but with parts, and
// packed steps past the 32-bit range, must neither read outside nor overflow.
TEST(MapDataBlock, HostileValuesStayInside) {
    TQMOBlock b = MOBlockBuilder().Raw(mokMultipartPolygon, {}, 0).Build();
    // Offset 28 of object 1's entry is its part count. The value is negative when read as signed
    // and huge when unsigned, while the object has no data to hold any part.
    WriteBlockUInt32(b.data() + 32 + 28, 0x80000001u);
    EXPECT_NE(CheckMapDataBlock(b.data(), b.size()), "");
    const uint8_t steps[12] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80, 0x7F, 0x7F, 0x80, 0x80};
    // The steps are 0x7F7F and 0x8080, that is +32639 and -32640. Both sums leave the 32-bit range
    // and must wrap around to the opposite end.
    EXPECT_EQ(DecodePackedPoint(steps, 2, 1, 2, {INT32_MAX, INT32_MIN}),
              (TPoint{INT32_MIN + 0x7F7E, INT32_MAX - 0x7F7F}));
    TQMOBlock t = MOBlockBuilder().TextPoint({INT32_MAX, INT32_MIN}, "x").Build();
    // Adding the half size of 5 to INT32_MAX wraps to INT32_MIN + 4.
    EXPECT_EQ(ComputeMapObjectBounds(t.data(), 1, 10).Right, INT32_MIN + 4);
}

TEST(MapDataBlock, CountPast65535IsRefused) {
    std::vector<uint8_t> b(64);
    EXPECT_THROW(InitMapDataBlockForObjects(b.data(), kEmptyRect, 65536, 0, 0), EQSError);
    EXPECT_THROW(InitMapDataBlock(b.data(), 64, kEmptyRect, 70000, 0), EQSError);
    // The count is a 16-bit field, so 65535 is the largest that fits. It is not weighed against
    // the block size here: that many entries would need about 2 MB, yet 64 bytes are accepted.
    EXPECT_NO_THROW(InitMapDataBlock(b.data(), 64, kEmptyRect, 65535, 0));
    EXPECT_EQ(GetMapObjectCount(b.data()), 65535);
}

// Every prefix of a sound block, and each kind of damage, is refused by the
// check (run under ASan: the check itself must read nothing outside).
TEST(MapDataBlockCheck, TruncatedAndDamagedBlocksAreRefused) {
    const TQMOBlock good = SampleBlock();
    for (size_t n = 0; n < good.size(); ++n) {
        // Each prefix gets its own allocation, so a read past the cut leaves the buffer instead of
        // landing in the rest of the good block.
        TQMOBlock cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_FALSE(IsMapDataBlockValid(cut.data(), cut.size())) << n;
    }
    struct Damage {
        const char* what;
        size_t offset;
        uint32_t value;
        // Bytes to overwrite. The marker and the count are 16-bit fields, and a 4-byte write would
        // also change what follows them.
        int width;
    } damages[] = {
        {"marker", 0, 27, 2},
        {"size field", 4, 999, 4},
        {"count", 24, 60, 2},
        {"offset of object 8", 32 * 8 + 24, 100000, 4},
        {"length of object 1", 32 + 20, 4000, 4},
        {"most negative length", 32 + 20, 0x80000000u, 4},
        {"part count of object 6", 32 * 6 + 28, 1000000, 4},
        {"ellipse shortened", 32 * 3 + 20, 8, 4},
    };
    for (const auto& d : damages) {
        TQMOBlock b = good;
        if (d.width == 2) WriteBlockUInt16(b.data() + d.offset, static_cast<uint16_t>(d.value));
        else WriteBlockUInt32(b.data() + d.offset, d.value);
        EXPECT_NE(CheckMapDataBlock(b.data(), b.size()), "") << d.what;
    }
    // A named line whose name length is negative or runs past its data.
    for (int32_t nameLength : {-1, 100, INT32_MAX}) {
        TQMOBlock b = good;
        uint8_t* data = GetMapObjectData(b.data(), 7);
        WriteBlockInt32(data + 4, nameLength);
        EXPECT_NE(CheckMapDataBlock(b.data(), b.size()), "") << nameLength;
    }
    // A negative stored length is read as its absolute value.
    TQMOBlock neg = good;
    // Object 2 really holds 16 bytes, two points of 8, so only the sign changes. The most negative
    // value in the table above stays refused, having no absolute value in 32 bits.
    WriteBlockInt32(neg.data() + 32 * 2 + 20, -16);
    EXPECT_EQ(CheckMapDataBlock(neg.data(), neg.size()), "");
    EXPECT_EQ(GetMapObjectPointCount(neg.data(), 2, 0), 2);
}

TEST(MapDataFile, ExportAndImportAreByteIdentical) {
    const TQMOBlock blk = SampleBlock();
    const std::string path = MOBlockTempPath("a.QMD");
    std::string err;
    ASSERT_TRUE(ExportMapDataFile(path, blk.data(), err)) << err;
    EXPECT_EQ(MOBlockReadAll(path), blk);
    // Export must not leave its temporary file behind after success.
    EXPECT_FALSE(std::filesystem::exists(path + ".$$$"));
    TQMOBlock in;
    ASSERT_TRUE(LoadMapDataFile(path, in, err)) << err;
    EXPECT_EQ(in, blk);
    // Re-exporting what was imported gives the same file.
    const std::string path2 = MOBlockTempPath("b.QMD");
    ASSERT_TRUE(ExportMapDataFile(path2, in.data(), err));
    EXPECT_EQ(MOBlockReadAll(path2), MOBlockReadAll(path));

    const TQMOBlock empty = MOBlockBuilder().Build();
    ASSERT_TRUE(ExportMapDataFile(path, empty.data(), err));
    // Exporting over the larger earlier file leaves just the 32-byte header, so old content is
    // replaced and not merely overwritten at the front.
    EXPECT_EQ(std::filesystem::file_size(path), 32u);
    ASSERT_TRUE(LoadMapDataFile(path, in, err));
    EXPECT_EQ(GetMapObjectCount(in.data()), 0);

    // A section of a larger file.
    std::vector<uint8_t> padded(10, 0xAA);
    padded.insert(padded.end(), blk.begin(), blk.end());
    MOBlockWriteAll(path, padded);
    ASSERT_TRUE(LoadMapDataFile(path, in, err, 10, static_cast<uint32_t>(blk.size()))) << err;
    EXPECT_EQ(in, blk);
    // A section beyond the end reads nothing and says nothing.
    TQMOBlock keep = blk;
    EXPECT_FALSE(LoadMapDataFile(path, keep, err, 10, 100000));
    EXPECT_EQ(err, "");
    EXPECT_EQ(keep, blk);
    std::remove(path.c_str());
    std::remove(path2.c_str());
}

TEST(MapDataFile, RefusalsLeaveTheBlockUnchanged) {
    const TQMOBlock original = SampleBlock();
    const std::string path = MOBlockTempPath("c.QMD");
    std::string err;
    // The same block goes through all the failing loads without being reset, so the one comparison
    // after the last load covers them all.
    TQMOBlock b = original;

    EXPECT_FALSE(LoadMapDataFile(MOBlockTempPath("missing.QMD"), b, err));
    EXPECT_NE(err.find(MOBlockTempPath("missing.QMD")), std::string::npos) << err;
    EXPECT_FALSE(LoadMapDataFile(MOBlockTempPath("missing.QMD"), b, err, 4, 8));
    EXPECT_EQ(err, "File (" + MOBlockTempPath("missing.QMD") + ") does not exist.");

    MOBlockWriteAll(path, {'P', 'K', 3, 4, 5, 6, 7, 8}); // a foreign file: not taken, nothing said
    EXPECT_FALSE(LoadMapDataFile(path, b, err));
    // The previous call left a message in err, so an empty string shows that the loader clears it.
    EXPECT_EQ(err, "");

    TQMOBlock damaged = original;
    // The marker is intact here, so the file counts as a map data block and its bad offset is
    // reported, unlike the foreign file above.
    WriteBlockUInt32(damaged.data() + 32 * 8 + 24, 100000);
    MOBlockWriteAll(path, damaged);
    EXPECT_FALSE(LoadMapDataFile(path, b, err));
    EXPECT_NE(err.find("Damaged map data block"), std::string::npos) << err;

    TQMOBlock truncated(original.begin(), original.end() - 3);
    MOBlockWriteAll(path, truncated);
    EXPECT_FALSE(LoadMapDataFile(path, b, err));
    EXPECT_NE(err, "");
    EXPECT_EQ(b, original);

    EXPECT_FALSE(ExportMapDataFile(path, nullptr, err));
    EXPECT_EQ(err, "No map data to export.");
    // A failed write keeps the old file.
    MOBlockWriteAll(path, original);
    // A regular file cannot serve as a directory, so this write fails whatever rights the user
    // has.
    EXPECT_FALSE(ExportMapDataFile(path + "/x.QMD", original.data(), err)); // below a file
    EXPECT_NE(err, "");
    EXPECT_EQ(MOBlockReadAll(path), original);
    std::remove(path.c_str());
}
