// The text point grid reader: errors by name, the cell table and its sizes,
// the range of cells a view needs, records of every length width in compact
// and absolute files, and damaged or cut files that give an error or empty
// cells, never a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "display/layers/QTextPointGridFileReader.h"
#include "display/layers/tests/support/TextPointGridWriter.h"

using namespace testsupport;

namespace {

// Each test gets its own Reader and Error, since gtest builds a fresh fixture object per test. The
// tests reuse one Reader for several files in a row, so they also cover what an earlier Open
// leaves behind.
class TextPointGridReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // directory. Tests within one process share the path one after another, which works
        // because TearDown empties it.
        Dir = std::filesystem::temp_directory_path() / ("brakon-tpg-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    // The returned path is the very string given to Open, so tests can compare it with the name
    // inside the error text. Loops call this again under the default name, giving Open the same
    // path with new contents.
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "g.tpg")
    {
        const std::filesystem::path p = Dir / name;
        WriteBytes(p, bytes);
        return p.string();
    }
    // Every point of every cell the whole covered area needs.
    std::vector<TQTextGridPoint> ReadAll(TQTextPointGridFileReader& r, std::vector<std::string>* texts = nullptr)
    {
        std::vector<TQTextGridPoint> all;
        TRect range;
        // No range means no points, so callers see an unusable grid as an empty list.
        if (!r.GetCellRange(r.GetBounds(), range, true))
            return all;
        // Cells are numbered from 1 and y grows upwards, so Bottom is the smaller row. The points
        // come out row by row from the lowest, left to right, and the tests index them in that
        // order.
        for (int32_t row = range.Bottom; row <= range.Top; ++row)
            for (int32_t col = range.Left; col <= range.Right; ++col) {
                uint32_t count = 0, size = 0;
                const uint8_t* data = r.GetCellData(col, row, count, size);
                // The iterator gets both the record count and the byte size of the cell, so a
                // damaged count still meets a limit: the test with a count of 2^32 - 1 reads the
                // cell's two records and stops.
                TQTextPointGridRecords records(data, size, count, r.GetLengthWidth(), r.GetCompact(),
                                               r.GetCellRect(col, row));
                TQTextGridPoint p;
                while (records.Next(p)) {
                    all.push_back(p);
                    // This builds a separate std::string for each text, so the comparisons don't
                    // depend on what p.Text refers to after the next call of Next.
                    if (texts)
                        texts->emplace_back(p.Text);
                }
            }
        return all;
    }

    std::filesystem::path Dir;
    TQTextPointGridFileReader Reader;
    std::string Error;
};

// The grid covers x 10000 to 12000 and y 20000 to 22000 in cells of 1000. Cells lists the lower
// row first: (1, 1) has two points, (2, 1) none, (1, 2) and (2, 2) one each, so a full read gives
// four. The empty text and the 300-character text test both ends of the length field.
TextPointGridLayout TwoByTwo(uint32_t width, bool compact)
{
    TextPointGridLayout s;
    s.OriginX = 10000;
    s.OriginY = 20000;
    s.Columns = 2;
    s.Rows = 2;
    s.LengthWidth = width;
    s.Compact = compact;
    s.Cells = {{{{10100, 20200}, "A1"}, {{10900, 20900}, ""}},
               {},
               {{{10500, 21500}, "B"}},
               {{{11999, 21001}, std::string(300, 'x')}}};
    return s;
}

} // namespace

TEST_F(TextPointGridReader, OpenErrorsNameTheFile)
{
    const std::string missing = (Dir / "none.tpg").string();
    EXPECT_FALSE(Reader.Open(missing, Error));
    EXPECT_EQ(Error, "Unable to locate file: " + missing);

    std::vector<uint8_t> good = BuildTextPointGrid(TwoByTwo(4, false));
    std::vector<uint8_t> badMagic = good;
    badMagic[0] ^= 1;
    // The cell table starts at byte 65, so 64 bytes are one short of a whole header. The other
    // file has its full length but one flipped bit in its first byte.
    for (const auto& bytes : {std::vector<uint8_t>(good.begin(), good.begin() + 64), badMagic}) {
        const std::string name = Write(bytes);
        EXPECT_FALSE(Reader.Open(name, Error));
        EXPECT_EQ(Error, "Invalid file format: " + name);
        EXPECT_FALSE(Reader.IsOpen());
    }
    // The same Reader opens a good file after its failures, and the old message must be gone from
    // Error.
    EXPECT_TRUE(Reader.Open(Write(good), Error));
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Reader.GetCellSize(), 1000);
    EXPECT_EQ(Reader.GetBounds(), (TRect{10000, 22000, 12000, 20000}));
    // Column 2 starts one cell right of the origin, 10000 + 1000 = 11000, while row 1 starts at
    // the origin's y, 20000.
    EXPECT_EQ(Reader.GetCellRect(2, 1), (TRect{11000, 21000, 12000, 20000}));
    Reader.Close();
    EXPECT_FALSE(Reader.IsOpen());
    EXPECT_EQ(Reader.GetCellCount(), 0);
}

TEST_F(TextPointGridReader, CellsReachTheNextNonEmptyCellAndTheLastTheEndOfTheFile)
{
    TextPointGridLayout s;
    s.Columns = 3;
    std::vector<uint8_t> bytes = BuildTextPointGrid(s);
    // The padding fixes the end of the file at 1200, which the size of the last cell is measured
    // against.
    bytes.resize(1200, 0);
    // Three table entries of 4 bytes: offset 500, then 0 for an empty cell, then 900. Cell 1 skips
    // the empty one and gets 900 - 500 = 400 bytes; cell 3 has no successor and gets 1200 - 900 =
    // 300.
    SetLE32(bytes, 65, 500);
    SetLE32(bytes, 69, 0);
    SetLE32(bytes, 73, 900);
    ASSERT_TRUE(Reader.Open(Write(bytes), Error)) << Error;
    EXPECT_EQ(Reader.GetCellDataSize(1, 1), 400);
    EXPECT_EQ(Reader.GetCellDataSize(2, 1), 0);
    EXPECT_EQ(Reader.GetCellDataSize(3, 1), 300);
}

TEST_F(TextPointGridReader, TheRangeReachesOneCellFurtherLeftAndDown)
{
    TextPointGridLayout s;
    s.Columns = 5;
    s.Rows = 5;
    ASSERT_TRUE(Reader.Open(Write(BuildTextPointGrid(s)), Error));
    TRect range;
    // A view inside cell (3, 3).
    EXPECT_TRUE(Reader.GetCellRange(TRect{2100, 2900, 2900, 2100}, range, false));
    // Cell (3, 3) covers 2000 to 3000 both ways. Left and Bottom drop to 2, while Right and Top
    // stay at 3.
    EXPECT_EQ(range, (TRect{2, 3, 3, 2}));
    // Past the grid's edges the range is clamped.
    EXPECT_TRUE(Reader.GetCellRange(TRect{-500, 99000, 99000, -500}, range, false));
    EXPECT_EQ(range, (TRect{1, 5, 5, 1}));
    // Outside the covered rectangle: nothing.
    EXPECT_FALSE(Reader.GetCellRange(TRect{6000, 9000, 9000, 6000}, range, false));
    // A failed call overwrites the range with -1, so the values of the call before don't survive
    // in it.
    EXPECT_EQ(range, (TRect{-1, -1, -1, -1}));
    Reader.Close();
    EXPECT_FALSE(Reader.GetCellRange(TRect{2100, 2900, 2900, 2100}, range, false));
}

TEST_F(TextPointGridReader, RecordsOfEveryWidthCompactAndAbsolute)
{
    for (uint32_t width : {1u, 2u, 4u, 7u})
        for (bool compact : {false, true}) {
            TextPointGridLayout s = TwoByTwo(width, compact);
            if (width == 1)
                s.Cells[3][0].Text = std::string(200, 'y'); // a 1-byte field holds 255 at most
            ASSERT_TRUE(Reader.Open(Write(BuildTextPointGrid(s)), Error)) << Error;
            // A width of 7 is read as 4; the other three widths are reported as they are.
            EXPECT_EQ(Reader.GetLengthWidth(), width == 7 ? 4 : width);
            std::vector<std::string> texts;
            const auto points = ReadAll(Reader, &texts);
            ASSERT_EQ(points.size(), 4u) << width << compact;
            EXPECT_EQ(points[0].Position, (TPoint{10100, 20200}));
            EXPECT_EQ(texts[0], "A1");
            EXPECT_EQ(texts[1], "");
            EXPECT_EQ(points[2].Position, (TPoint{10500, 21500}));
            // This point lies 999 right of and 1 above the lower left corner of cell (2, 2), so a
            // compact record has to hold nearly a full cell's offset without loss.
            EXPECT_EQ(points[3].Position, (TPoint{11999, 21001}));
            EXPECT_EQ(texts[3], s.Cells[3][0].Text) << width << compact;
            EXPECT_EQ(Reader.GetCellDataSize(2, 1), 0) << "an empty cell";
        }
}

TEST_F(TextPointGridReader, TwoByteFieldsAreUnsignedSixteenBit)
{
    TextPointGridLayout s = TwoByTwo(2, false);
    // 40000 is above 32767: read as a signed 16-bit number it would be -25536.
    s.Cells = {{{{10100, 20200}, std::string(40000, 'z')}}};
    ASSERT_TRUE(Reader.Open(Write(BuildTextPointGrid(s)), Error));
    std::vector<std::string> texts;
    ReadAll(Reader, &texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].size(), 40000u);
}

TEST_F(TextPointGridReader, EveryTruncatedPrefixOpensOrFailsCleanly)
{
    const std::vector<uint8_t> good = BuildTextPointGrid(TwoByTwo(2, true));
    // The loop includes both the empty file and the complete one. Each cut must give either the
    // format error or at most the four real points, and the full length must give all four.
    for (size_t n = 0; n <= good.size(); ++n) {
        const std::string name = Write(std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
        if (!Reader.Open(name, Error)) {
            EXPECT_EQ(Error, "Invalid file format: " + name) << n;
            continue;
        }
        const size_t got = ReadAll(Reader).size();
        EXPECT_LE(got, 4u) << n;
        if (n == good.size()) {
            EXPECT_EQ(got, 4u);
        }
    }
}

TEST_F(TextPointGridReader, DamagedHeadersAreFormatErrors)
{
    const std::vector<uint8_t> good = BuildTextPointGrid(TwoByTwo(4, false));
    // Columns are stored at byte 52 and rows at 56. 0xFFFFFFFE is -2 as a signed number, and
    // 0x00100000 rows of 2 cells at 4 bytes need a table of 8 MiB.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } rows[] = {
        {"negative columns", 52, 0xFFFFFFFE},
        {"negative rows", 56, 0x80000000},
        {"a table that overflows 32 bits", 52, 0x00010000},
        {"a table past the end of the file", 56, 0x00100000},
    };
    for (const auto& r : rows) {
        std::vector<uint8_t> bytes = good;
        SetLE32(bytes, r.at, r.value);
        // This row damages both fields: 65536 x 65536 cells is 2^32, which wraps to 0 in 32 bits
        // and would pass for an empty table.
        if (std::string(r.what) == "a table that overflows 32 bits")
            SetLE32(bytes, 56, 0x00010000);
        const std::string name = Write(bytes);
        EXPECT_FALSE(Reader.Open(name, Error)) << r.what;
        EXPECT_EQ(Error, "Invalid file format: " + name) << r.what;
    }
}

TEST_F(TextPointGridReader, DamagedCellsAndRecordsEndTheirCell)
{
    const std::vector<uint8_t> good = BuildTextPointGrid(TwoByTwo(4, false));
    // The first cell starts right after the table; its first record after its count.
    const size_t cell1 = 65 + 16;
    // The count takes 4 bytes. A record begins with its size and has its text length at byte 12,
    // so with 4-byte fields it needs at least 16 bytes and a size of 15 is one too few.
    const size_t record = cell1 + 4;
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        // Damage to the first record costs both points of cell (1, 1), as nothing after it in the
        // cell is read; the other cells still give their two.
        size_t points; // of the four
    } rows[] = {
        {"a cell outside the file", 65, 0x7FFFFFF0, 2},
        {"a record of size 0", record, 0, 2},
        {"a record smaller than its fields", record, 15, 2},
        {"a record past its cell", record, 5000, 2},
        {"a text past its record", record + 12, 50, 2},
        {"a count of 2^32 - 1", cell1, 0xFFFFFFFF, 4},
    };
    for (const auto& r : rows) {
        std::vector<uint8_t> bytes = good;
        SetLE32(bytes, r.at, r.value);
        ASSERT_TRUE(Reader.Open(Write(bytes), Error)) << r.what << ": " << Error;
        EXPECT_EQ(ReadAll(Reader).size(), r.points) << r.what;
    }
    // The first cell placed after the last one runs backwards to the next
    // non-empty cell: it is empty, the others read as they are.
    std::vector<uint8_t> bytes = good;
    // The last cell's text is 300 characters long, so 8 bytes before the end lies inside that
    // cell, well past the start of cell (1, 2).
    SetLE32(bytes, 65, uint32_t(good.size() - 8));
    ASSERT_TRUE(Reader.Open(Write(bytes), Error));
    EXPECT_EQ(Reader.GetCellDataSize(1, 1), 0);
    EXPECT_EQ(ReadAll(Reader).size(), 2u);
}
