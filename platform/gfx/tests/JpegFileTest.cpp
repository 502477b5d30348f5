/*
 * Saves bitmaps as JPEG files and loads them back, checking the bit depths accepted, the scaled
 * sizes, the pixels and what stays behind after a refusal. A synthetic picture is the source
 * throughout; files are made in a temporary folder by the save call, by the encoder directly or by
 * outside tools. The load call takes bitmap and format as in-out arguments, so both are checked
 * after success and after failure. The outside decoder serves as the reference for exact pixels.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Jpeg.h"
#include "platform/gfx/JpegFile.h"

using namespace platform;

#include "platform/core/tests/support/Tools.h"

using testsupport::Have;
using testsupport::RunTool;

namespace {

// Colour ramps with hard-edged blocks, written by rows.
void Ramps(TBitmap32& b, int w, int h) {
    b.SetSize(w, h);
    TColor32* bits = b.Bits();
    for (int y = 0; y < h; ++y) {
        // The stride is added to a pixel pointer and so counts pixels, not bytes; the cast makes
        // the product in pointer width.
        TColor32* row = bits + ptrdiff_t(y) * b.Stride();
        for (int x = 0; x < w; ++x) {
            // The ramps stop just short of full: with w = 3000 the last column gives 2999 * 255 /
            // 3000 = 254.
            const uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h);
            // The blocks are 37 by 23 pixels, no multiple of the codec's 8 pixel blocks, so hard
            // edges also fall inside those.
            const uint32_t bl = ((x / 37 + y / 23) % 2) ? 220u : 30u;
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
        }
    }
}

bool IsGrey(const TBitmap32& b) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const uint32_t p = b.Pixel(x, y);
            // Blue is compared with red and with green, which makes all three equal. Alpha is
            // ignored, and a bitmap without pixels counts as grey.
            if (((p >> 16) & 0xFF) != (p & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF)) return false;
        }
    return true;
}

} // namespace

// A big colour frame saved at quality 75 and read back at a quarter: the
// size rounds up, the pixels equal the reference decoder's at that scale,
// and the file says quality 75 to ImageMagick.
TEST(JpegFile, QuarterLoadOfABigPictureEqualsDjpegAndKeepsTheQuality) {
    // A missing tool fails the test instead of skipping it, so the comparison cannot drop out
    // unnoticed.
    if (!Have("djpeg") || !Have("identify"))
        FAIL() << "djpeg (libjpeg-turbo-progs) and identify (ImageMagick) are needed by this test";
    testsupport::TempDir dir;
    const std::string file = dir / "frame.jpg", pnm = dir / "frame.pnm";
    TBitmap32 big;
    Ramps(big, 3000, 2000);
    ASSERT_TRUE(SaveBitmapAsJpeg(big, TPixelFormat::pf24bit, file, 75));
    // ImageMagick works the quality out from the quantisation tables, so this checks how the
    // picture was really encoded.
    EXPECT_EQ(RunTool("identify -format %Q '" + file + "'"), "75");
    // The name with this ending must not be left beside the finished file.
    EXPECT_FALSE(FileExists(file + ".$$$"));

    TBitmap32 got;
    TPixelFormat format = TPixelFormat::pf24bit;
    // The last argument is a power of two: 2 means a quarter, 3000 x 2000 to 750 x 500.
    ASSERT_TRUE(LoadJpegToBitmap(got, format, file, false, 2));
    ASSERT_EQ(got.Width(), 750);
    ASSERT_EQ(got.Height(), 500);
    EXPECT_EQ(format, TPixelFormat::pf24bit);

    // The integer transform is named explicitly, because another one rounds differently and the
    // pixels below have to match exactly.
    ASSERT_EQ(std::system(("djpeg -dct int -scale 1/4 -pnm -outfile '" + pnm + "' '" + file + "'").c_str()), 0);
    const std::string ref = testsupport::ReadFile(pnm);
    const std::string header = "P6\n750 500\n255\n";
    // The samples are found by the length of this header, so it has to match to the byte before
    // the pointer is set behind it.
    ASSERT_EQ(ref.substr(0, header.size()), header);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(ref.data() + header.size());
    ASSERT_EQ(ref.size() - header.size(), size_t(750 * 500 * 3));
    // Differences are counted and checked once, as a check per pixel could report up to 375000
    // failures.
    int diffs = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 750; ++x, s += 3)
            diffs += got.Pixel(x, y) != (0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2]);
    EXPECT_EQ(diffs, 0);
}

// Which bit depths are saved: 8 and 24 bits; 32 bits (and an empty bitmap,
// or a folder that does not exist) answer false and leave no file.
TEST(JpegFile, SavesOnlyEightAndTwentyFourBitBitmaps) {
    testsupport::TempDir dir;
    TBitmap32 pic, empty;
    Ramps(pic, 40, 30);
    struct Row { const TBitmap32* bitmap; TPixelFormat format; const char* name; bool saved; };
    const Row rows[] = {
        {&pic, TPixelFormat::pf24bit, "c.jpg", true},
        {&pic, TPixelFormat::pf8bit, "g.jpg", true},
        {&pic, TPixelFormat::pf32bit, "a.jpg", false},
        {&empty, TPixelFormat::pf24bit, "e.jpg", false},
        {&pic, TPixelFormat::pf24bit, "no/such/folder/x.jpg", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(SaveBitmapAsJpeg(*r.bitmap, r.format, dir / r.name, 75), r.saved);
        // The same flag covers answer and file: a refused save must not leave an empty or partial
        // file.
        EXPECT_EQ(FileExists(dir / r.name), r.saved);
    }
    // The grey one is written as three channels of grey.
    const std::string g = testsupport::ReadFile(dir / "g.jpg");
    TJpegInfo info;
    ASSERT_TRUE(ReadJpegInfo(reinterpret_cast<const uint8_t*>(g.data()), g.size(), info));
    EXPECT_EQ(info.Components, 3);
    TBitmap32 back;
    // Loaded as 24 bits on purpose. An 8-bit format would turn any file grey on loading and hide
    // colour left in the file.
    TPixelFormat f = TPixelFormat::pf24bit;
    ASSERT_TRUE(LoadJpegToBitmap(back, f, dir / "g.jpg", false, 0));
    // Neutral chroma decodes to equal channels within the codec's rounding.
    int off = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t p = back.Pixel(x, y);
            const int r = int((p >> 16) & 0xFF), gg = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            off += std::abs(r - gg) > 2 || std::abs(b - gg) > 2;
        }
    EXPECT_EQ(off, 0);
    // A failed save keeps the file that was there.
    const std::string before = testsupport::ReadFile(dir / "c.jpg");
    // Same name, but a format that is refused: the bytes of the good file must survive the
    // attempt.
    EXPECT_FALSE(SaveBitmapAsJpeg(pic, TPixelFormat::pf32bit, dir / "c.jpg", 75));
    EXPECT_EQ(testsupport::ReadFile(dir / "c.jpg"), before);
}

// The bitmap's format, the file's channels and the scale decide what loads
// and how; every refusal leaves bitmap and format as they were.
TEST(JpegFile, LoadFollowsTheFormatTheChannelsAndTheScale) {
    testsupport::TempDir dir;
    TBitmap32 pic;
    Ramps(pic, 203, 117);
    std::vector<uint8_t> grey;
    // The encoder is called directly, because saving an 8-bit bitmap writes three channels and
    // would not give a one-channel file.
    ASSERT_TRUE(EncodeJpeg(pic, 80, true, grey)); // a one-channel file
    testsupport::WriteFile(dir / "grey.jpg", std::string(grey.begin(), grey.end()));
    ASSERT_TRUE(SaveBitmapAsJpeg(pic, TPixelFormat::pf24bit, dir / "colour.jpg", 80));
    // These bytes hold no JPEG marker, so the file exists but cannot be read as a picture.
    testsupport::WriteFile(dir / "damaged.jpg", std::string(300, 'Z'));
    // Needed just for the four-channel file; without the tool that one row is passed over and the
    // rest still runs.
    const bool haveConvert = Have("convert");
    if (haveConvert) {
        const std::string cmd = "convert '" + (dir / "colour.jpg") + "' -colorspace CMYK '" + (dir / "cmyk.jpg") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    using PF = TPixelFormat;
    // With useJpeg the file decides: three channels give 24 bits, one gives 8, whatever the format
    // was. Without it the format decides: 8 bits loads grey, 24 bits loads three channels even
    // from a grey file, 32 bits is refused. Scales 0 to 3 divide by 1, 2, 4 and 8 and round up, so
    // 203 x 117 becomes 102 x 59, 51 x 30 and 26 x 15. Rows that do not load leave w and h unused.
    struct Row { const char* file; PF format; bool useJpeg; int scale; bool loads; PF after; int w, h; bool grey; };
    const Row rows[] = {
        {"colour.jpg", PF::pf24bit, false, 0, true, PF::pf24bit, 203, 117, false},
        {"colour.jpg", PF::pf24bit, false, 1, true, PF::pf24bit, 102, 59, false},
        {"colour.jpg", PF::pf24bit, false, 2, true, PF::pf24bit, 51, 30, false},
        {"colour.jpg", PF::pf24bit, false, 3, true, PF::pf24bit, 26, 15, false},
        {"colour.jpg", PF::pf8bit, false, 0, true, PF::pf8bit, 203, 117, true},
        {"colour.jpg", PF::pf32bit, true, 0, true, PF::pf24bit, 203, 117, false},
        {"grey.jpg", PF::pf32bit, true, 3, true, PF::pf8bit, 26, 15, true},
        {"grey.jpg", PF::pf24bit, true, 0, true, PF::pf8bit, 203, 117, true},
        {"grey.jpg", PF::pf24bit, false, 0, true, PF::pf24bit, 203, 117, true},
        {"colour.jpg", PF::pf32bit, false, 0, false, PF::pf32bit, 0, 0, false},
        {"colour.jpg", PF::pf24bit, false, 4, false, PF::pf24bit, 0, 0, false},
        {"colour.jpg", PF::pf24bit, false, -1, false, PF::pf24bit, 0, 0, false},
        {"missing.jpg", PF::pf24bit, true, 0, false, PF::pf24bit, 0, 0, false},
        {"damaged.jpg", PF::pf24bit, true, 0, false, PF::pf24bit, 0, 0, false},
        {"cmyk.jpg", PF::pf24bit, true, 0, false, PF::pf24bit, 0, 0, false},
    };
    for (const Row& r : rows) {
        if (std::string(r.file) == "cmyk.jpg" && !haveConvert) continue;
        SCOPED_TRACE(testing::Message() << r.file << " format " << int(r.format) << " use " << r.useJpeg << " scale "
                                        << r.scale);
        // The bitmap starts with a size and colour that no row produces, so a refusal that had
        // resized or cleared it would show.
        TBitmap32 b(7, 5);
        b.Clear(0xFF123456u);
        PF format = r.format;
        ASSERT_EQ(LoadJpegToBitmap(b, format, dir / r.file, r.useJpeg, r.scale), r.loads);
        EXPECT_EQ(format, r.after);
        if (!r.loads) {
            EXPECT_EQ(b.Width(), 7);
            EXPECT_EQ(b.Pixel(3, 3), 0xFF123456u);
            continue;
        }
        EXPECT_EQ(b.Width(), r.w);
        EXPECT_EQ(b.Height(), r.h);
        EXPECT_EQ(IsGrey(b), r.grey);
    }
}
