// The drawing stand-ins of the vector painters: hatched canvas brushes, the
// pattern span filler, path pens, bitmap files and the image list.
#include <atomic>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <QImage>

#include <gtest/gtest.h>

#include "platform/gfx/BmpData.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/ImageList.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/PathLines32.h"
#include "platform/gfx/PatternFill32.h"
#include "platform/gfx/tests/support/Picture.h"
#include "platform/core/tests/support/FolderFiles.h"

using namespace platform;

TEST(CanvasHatch, HatchesAnchorAtOriginAndLeaveGapsAlone) {
    struct Row {
        TBrushStyle style;
        std::vector<std::string> picture; // 8 x 8 from pixel (0, 0)
    };
    const Row rows[] = {
        {bsHorizontal, {"........", "........", "........", "........", "........", "........", "........", "########"}},
        {bsVertical, {".......#", ".......#", ".......#", ".......#", ".......#", ".......#", ".......#", ".......#"}},
        {bsFDiagonal, {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"}},
        {bsBDiagonal, {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."}},
        {bsCross, {".......#", ".......#", ".......#", ".......#", ".......#", ".......#", ".......#", "########"}},
    };
    for (const Row& row : rows) {
        Sheet s(8, 8);
        s.c.Pen.Style = psClear;
        s.c.Brush.Style = row.style;
        s.c.Brush.Color = kRed;
        s.c.Polygon({{-2, -2}, {12, -2}, {12, 12}, {-2, 12}});
        EXPECT_TRUE(MatchesPicture(s.bmp, row.picture, {{'.', kBg}, {'#', kRed}})) << "style " << row.style;
    }
}

TEST(CanvasHatch, ClearBrushFillsNothing) {
    Sheet s(8, 8);
    s.c.Pen.Style = psClear;
    s.c.Brush.Style = bsClear;
    s.c.Polygon({{0, 0}, {8, 0}, {8, 8}, {0, 8}});
    EXPECT_TRUE(s.Untouched());
}

TEST(PatternFiller, TilesFromOriginAndBlendsByMasterAlpha) {
    TBitmap32 pattern(2, 2);
    pattern.SetPixel(0, 0, 0xFFFF0000u);
    pattern.SetPixel(1, 0, 0xFF00FF00u);
    pattern.SetPixel(0, 1, 0xFF0000FFu);
    pattern.SetPixel(1, 1, 0x00FFFFFFu); // transparent
    TBitmap32 target(6, 3);
    target.Clear(0xFF000000u);
    TPatternFiller32 f;
    f.Pattern = &pattern;
    f.FillSpan(target, 1, 4, 0);
    f.FillSpan(target, -5, 100, 1);
    EXPECT_EQ(target.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(target.Pixel(1, 0), 0xFF00FF00u); // x 1 takes pattern column 1
    EXPECT_EQ(target.Pixel(2, 0), 0xFFFF0000u);
    EXPECT_EQ(target.Pixel(4, 0), 0xFFFF0000u);
    EXPECT_EQ(target.Pixel(5, 0), 0xFF000000u); // the right end is included, no further
    EXPECT_EQ(target.Pixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(target.Pixel(1, 1), 0xFF000000u); // transparent pattern pixel leaves the target
    f.MasterAlpha = 128;
    f.FillSpan(target, 0, 0, 2);
    EXPECT_EQ(target.Pixel(0, 2), 0xFF800000u);
}

TEST(PathLines, WidthDashesAndRoundEnds) {
    TBitmap32 b(40, 20);
    b.Clear(0xFF000000u);
    const TPointF solid[] = {{5, 5}, {35, 5}};
    DrawPathPolyline32(b, solid, 2, 0xFFFFFFFFu, 5.0f, pdsSolid, false);
    EXPECT_EQ(b.Pixel(20, 5), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(20, 7), 0xFFFFFFFFu); // 5 wide: rows 3..7
    EXPECT_EQ(b.Pixel(20, 8), 0xFF000000u);
    EXPECT_EQ(b.Pixel(3, 5), 0xFFFFFFFFu);  // round cap reaches 2.5 beyond the end
    EXPECT_EQ(b.Pixel(3, 3), 0xFF000000u);  // but not the corner a square cap would fill
    b.Clear(0xFF000000u);
    const TPointF dashed[] = {{0, 10}, {39, 10}};
    DrawPathPolyline32(b, dashed, 2, 0xFFFFFFFFu, 2.0f, pdsDash, false);
    int on = 0;
    for (int x = 0; x < 40; ++x) on += b.Pixel(x, 10) == 0xFFFFFFFFu;
    EXPECT_GT(on, 20);
    EXPECT_LT(on, 36); // dash 6 on, 2 off
    b.Clear(0xFF000000u);
    DrawPathPolyline32(b, solid, 2, 0x80FFFFFFu, 3.0f, pdsSolid, false);
    const TColor32 half = b.Pixel(20, 5);
    EXPECT_NEAR(int((half >> 16) & 0xFF), 128, 2);
}

TEST(BmpFile, SavesAndLoadsAndRefusesDamage) {
    const std::string path = ::testing::TempDir() + "brakon_standins.bmp";
    TBitmap32 b(5, 3);
    b.Clear(0xFF102030u);
    b.SetPixel(4, 2, 0xFFFF00FFu);
    ASSERT_TRUE(SaveBitmapFile(b, path));
    TBitmap32 c;
    ASSERT_TRUE(LoadBitmapFile(c, path));
    EXPECT_EQ(c.Width(), 5);
    EXPECT_EQ(c.Height(), 3);
    EXPECT_EQ(c.Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(c.Pixel(4, 2), 0xFFFF00FFu);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("BM not really a bitmap", f);
    std::fclose(f);
    TBitmap32 d(2, 2);
    EXPECT_FALSE(LoadBitmapFile(d, path));
    EXPECT_EQ(d.Width(), 2);
    EXPECT_FALSE(LoadBitmapFile(d, path + ".missing"));
    std::remove(path.c_str());
}

// The picture goes beside the target under a name of its own: the user's
// files there, one named as the old temporary file was, stay byte for byte,
// and nothing is left behind.
TEST(BmpFile, SavingTouchesNoOtherFileBesideTheTarget) {
    testsupport::TempDir dir;
    const std::string path = dir / "picture.bmp";
    testsupport::PlaceUsersOwnFilesBeside(path);
    testsupport::WriteFile(path, "the older picture");
    auto expected = testsupport::FolderFiles(dir.Path());
    TBitmap32 b(4, 2);
    b.Clear(0xFF405060u);
    ASSERT_TRUE(SaveBitmapFile(b, path));
    TBitmap32 c;
    ASSERT_TRUE(LoadBitmapFile(c, path));
    EXPECT_EQ(c.Pixel(3, 1), 0xFF405060u);
    expected["picture.bmp"] = testsupport::ReadFile(path);
    EXPECT_EQ(testsupport::FolderFiles(dir.Path()), expected);
    // A folder that is not there: nothing written, false.
    EXPECT_FALSE(SaveBitmapFile(b, dir / "missing/picture.bmp"));
}

namespace {
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
void PutU32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
} // namespace

TEST(DeferredBitmapFile, SizeFromTheHeaderPixelsLaterAsLoaded) {
    const std::string path = ::testing::TempDir() + "brakon_deferred.bmp";
    TBitmap32 b(7, 5);
    b.Clear(0xFF405060u);
    b.SetPixel(0, 0, 0xFFFF0000u);
    b.SetPixel(6, 4, 0xFF00FF00u);
    ASSERT_TRUE(SaveBitmapFile(b, path));
    TBitmap32 loaded;
    ASSERT_TRUE(LoadBitmapFile(loaded, path));

    TDeferredBitmapFile deferred;
    ASSERT_TRUE(deferred.Read(path));
    EXPECT_EQ(deferred.Width(), 7);
    EXPECT_EQ(deferred.Height(), 5);
    // The bytes were read: a changed file no longer matters.
    std::remove(path.c_str());
    TBitmap32 decoded;
    ASSERT_TRUE(deferred.Decode(decoded));
    EXPECT_TRUE(deferred.Empty());
    EXPECT_EQ(decoded.Image().format(), loaded.Image().format());
    EXPECT_EQ(decoded.Image(), loaded.Image());
    TBitmap32 again(2, 2);
    EXPECT_FALSE(deferred.Decode(again));
    EXPECT_EQ(again.Width(), 2);
}

TEST(DeferredBitmapFile, TakesOnlyPlainCompleteFiles) {
    // Each of these is loaded at once by the caller (Read answers false),
    // whatever loading at once then answers.
    const std::string path = ::testing::TempDir() + "brakon_deferred_bad.bmp";
    TBitmap32 b(6, 4);
    b.Clear(0xFF112233u);
    ASSERT_TRUE(SaveBitmapFile(b, path));
    const std::string good = ReadBytes(path);
    ASSERT_GE(good.size(), 54u + 4 * 20);
    struct Row {
        const char* Name;
        std::string Bytes;
    };
    std::string rle = good, topDown = good, eightBits = good, badOffset = good, notBm = good;
    PutU32(rle, 30, 1);
    PutU32(topDown, 22, uint32_t(-4));
    eightBits[28] = 8;
    PutU32(badOffset, 10, 20);
    notBm[0] = 'X';
    const Row rows[] = {
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 54)},
        {"compressed", rle},
        {"rows top-down", topDown},
        {"8 bits a pixel", eightBits},
        {"pixels inside the header", badOffset},
        {"not a bitmap", notBm},
        {"empty", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteBytes(path, row.Bytes);
        TDeferredBitmapFile deferred;
        EXPECT_FALSE(deferred.Read(path));
        EXPECT_TRUE(deferred.Empty());
    }
    std::remove(path.c_str());
    TDeferredBitmapFile missing;
    EXPECT_FALSE(missing.Read(path));
}

TEST(ImageList, MaskColourIsTransparentAndSizeChangeEmpties) {
    TImageList list(2, 2);
    TBitmap32 img(3, 3);
    img.Clear(0xFF00FF00u);
    img.SetPixel(1, 0, 0xFFFF00FFu);
    EXPECT_EQ(list.AddMasked(img, RGBColor(255, 0, 255)), 0);
    EXPECT_EQ(list.Count(), 1);
    TBitmap32 target(4, 4);
    target.Clear(0xFF000000u);
    list.Draw(target, 1, 1, 0);
    list.Draw(target, 0, 0, 5); // invalid: nothing
    EXPECT_EQ(target.Pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(target.Pixel(2, 1), 0xFF000000u); // the masked pixel
    EXPECT_EQ(target.Pixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(target.Pixel(3, 3), 0xFF000000u); // the cell is 2 x 2
    list.SetSize(4, 4);
    EXPECT_EQ(list.Count(), 0);
}

// An alpha list keeps each pixel's own transparency: clear pixels leave the
// target alone, half-clear ones blend, and a cell larger than the image is
// clear beyond it.
TEST(ImageList, AlphaCellsKeepTheirTransparency) {
    TImageList list(3, 2);
    TBitmap32 img(2, 2);
    img.Clear(0xFF0000FFu);
    img.SetPixel(1, 0, 0x00000000u);
    img.SetPixel(1, 1, 0x80FF0000u);
    EXPECT_EQ(list.AddWithAlpha(img), 0);
    EXPECT_EQ(list.AddWithAlpha(TBitmap32()), -1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Image(0)->Pixel(1, 1), 0x80FF0000u);
    EXPECT_EQ(list.Image(0)->Pixel(2, 0) >> 24, 0u);
    TBitmap32 target(3, 2);
    target.Clear(0xFF00FF00u);
    list.Draw(target, 0, 0, 0);
    EXPECT_EQ(target.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(target.Pixel(1, 0), 0xFF00FF00u); // clear: the target shows
    EXPECT_EQ(target.Pixel(2, 1), 0xFF00FF00u); // beyond the image
    EXPECT_EQ(target.Pixel(1, 1), BlendPixel(0x80FF0000u, 0xFF00FF00u));
    EXPECT_NE(target.Pixel(1, 1), 0xFFFF0000u);
}

// A pending load runs once, on the first use, before what the use asks;
// loads added meanwhile run in order; a clear or a new size drops them.
TEST(ImageList, PendingLoadsRunOnFirstUseInOrder) {
    TBitmap32 green(2, 2), red(2, 2);
    green.Clear(0xFF00FF00u);
    red.Clear(0xFFFF0000u);
    int runs = 0;
    TImageList list(2, 2);
    list.AddPendingLoad([&](TImageList& l) {
        ++runs;
        l.Add(green);
    });
    list.AddPendingLoad([&](TImageList& l) {
        ++runs;
        l.Add(red);
    });
    EXPECT_EQ(list.Width(), 2);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(list.Add(red), 2); // after the loaded two
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(list.Image(0)->Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(list.Image(1)->Pixel(0, 0), 0xFFFF0000u);

    TImageList drawn(2, 2);
    drawn.AddPendingLoad([&](TImageList& l) { l.Add(green); });
    TBitmap32 target(2, 2);
    target.Clear(0xFF000000u);
    drawn.Draw(target, 0, 0, 0);
    EXPECT_EQ(target.Pixel(1, 1), 0xFF00FF00u);

    for (const bool resize : {false, true}) {
        TImageList dropped(2, 2);
        dropped.AddPendingLoad([&](TImageList& l) {
        ++runs;
        l.Add(green);
    });
        if (resize)
            dropped.SetSize(3, 3);
        else
            dropped.Clear();
        EXPECT_EQ(dropped.Count(), 0) << resize;
    }
    EXPECT_EQ(runs, 2);
}

TEST(ImageList, PendingLoadRunsOnceForUsesFromSeveralThreads) {
    TBitmap32 green(2, 2);
    green.Clear(0xFF00FF00u);
    std::atomic<int> runs{0};
    TImageList list(2, 2);
    list.AddPendingLoad([&](TImageList& l) {
        ++runs;
        for (int i = 0; i < 50; ++i) l.Add(green);
    });
    std::vector<std::thread> users;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        users.emplace_back([&] {
            if (list.Count() != 50 || !list.Image(49)) ++wrong;
        });
    for (std::thread& t : users) t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(wrong.load(), 0);
}

namespace {
// A bitmap file of 8 bits a pixel (two palette colours) declaring w x h,
// with the given pixel data, plain (compression 0) or run-length (1).
std::string IndexedBmp(int32_t w, int32_t h, uint32_t compression, const std::string& pixels) {
    std::string b(54 + 8, '\0');
    b[0] = 'B', b[1] = 'M';
    PutU32(b, 10, uint32_t(b.size()));
    PutU32(b, 14, 40);
    PutU32(b, 18, uint32_t(w));
    PutU32(b, 22, uint32_t(h));
    b[26] = 1, b[28] = 8;
    PutU32(b, 30, compression);
    PutU32(b, 46, 2);
    PutU32(b, 54, 0x00102030u);
    PutU32(b, 58, 0x00C0B0A0u);
    b += pixels;
    PutU32(b, 2, uint32_t(b.size()));
    return b;
}
// Run-length rows: each row a run of colour 1 over half the width and a
// run of colour 0 over the rest, then the line end; the bitmap's end last.
std::string Runs(int32_t w, int32_t h) {
    std::string d;
    for (int32_t y = 0; y < h; ++y) {
        d += {char(w / 2), char(1), char(w - w / 2), char(0), char(0), char(0)};
    }
    return d + std::string{char(0), char(1)};
}
} // namespace

// A bitmap's pixels are taken before they are read: a file too short for
// the picture it declares is refused, whether its rows are plain or
// run-length; files that hold their pixels load.
TEST(BmpFile, PicturesTheirDataCannotFillAreRefused) {
    const std::string dir = ::testing::TempDir();
    const std::string endOnly{char(0), char(1)};
    const int64_t perByte = kBitmapRunPixelsPerByte;
    const struct {
        const char* what;
        std::string bytes;
        bool loads;
    } rows[] = {
        {"run-length, 4096 x 4096, only the end code", IndexedBmp(4096, 4096, 1, endOnly), false},
        {"run-length, 5792 x 5792, only the end code", IndexedBmp(5792, 5792, 1, endOnly), false},
        {"run-length, the floor, only the end code", IndexedBmp(1024, 1024, 1, endOnly), true},
        {"run-length, one row past the floor", IndexedBmp(1024, 1024 + int32_t(2 * perByte / 1024) + 1, 1, endOnly),
         false},
        {"run-length, the floor and two bytes' worth", IndexedBmp(1024, 1024 + int32_t(2 * perByte / 1024), 1, endOnly),
         true},
        {"run-length rows, every pixel painted", IndexedBmp(60, 40, 1, Runs(60, 40)), true},
        {"plain rows, all there", IndexedBmp(30, 20, 0, std::string(32 * 20, '\1')), true},
        {"plain rows, the last without its padding", IndexedBmp(30, 20, 0, std::string(32 * 19 + 30, '\1')), true},
        {"plain rows, one byte short", IndexedBmp(30, 20, 0, std::string(32 * 19 + 29, '\1')), false},
        {"plain rows, 8192 x 8192 in 64 bytes", IndexedBmp(8192, 8192, 0, std::string(64, '\1')), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = dir + "brakon_fill.bmp";
        WriteBytes(path, r.bytes);
        TBitmap32 file(2, 2), memory(2, 2);
        EXPECT_EQ(LoadBitmapFile(file, path), r.loads);
        EXPECT_EQ(DecodeBitmapData(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), memory), r.loads);
        if (r.loads) {
            EXPECT_EQ(int64_t(file.Width()) * file.Height(), int64_t(memory.Width()) * memory.Height());
        } else {
            EXPECT_EQ(file.Width(), 2) << "a refused file leaves the bitmap as it was";
        }
        std::remove(path.c_str());
    }
    // The run-length rows read back as painted.
    const std::string runs = IndexedBmp(60, 40, 1, Runs(60, 40));
    TBitmap32 b;
    ASSERT_TRUE(DecodeBitmapData(reinterpret_cast<const uint8_t*>(runs.data()), runs.size(), b));
    EXPECT_EQ(b.Pixel(0, 0), 0xFFC0B0A0u);
    EXPECT_EQ(b.Pixel(29, 39), 0xFFC0B0A0u);
    EXPECT_EQ(b.Pixel(30, 20), 0xFF102030u);
}
