/*
 * Checks PNG loading from memory, from a file and from a stream, using pictures encoded on the
 * spot so that the exact samples are known. Small fixture functions describe one picture per
 * transparency mode; EncodePng turns them into file bytes, and the loader's pixels and alpha flag
 * are compared with a table. The alpha flag is passed in and out, and one mode leaves it
 * untouched, so its starting value matters. Damaged input must raise from the memory loader, give
 * false from the file loader, and leave the bitmap unchanged.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/tests/support/PngWriter.h"

using namespace platform;
using testsupport::EncodePng;
using testsupport::PngImage;

namespace {

// Two by two fixtures of each transparency mode.
PngImage TransparentColour()
{
    // A PNG stores the transparent colour as 16-bit samples even for 8-bit pictures, hence the
    // zero before each value. The keyed colour stands at (1, 0) and (0, 1), so a swap of rows or
    // columns alone would not show in the alpha; the other two pixels differ by one in blue and do
    // show it.
    PngImage p;
    p.Width = 2, p.Height = 2, p.ColorType = 2;
    p.Rows = {{10, 20, 30, 40, 50, 60}, {40, 50, 60, 10, 20, 31}};
    p.Transparency = {0, 40, 0, 50, 0, 60}; // RGB (40, 50, 60)
    return p;
}

PngImage GreyWithAlpha()
{
    // Rows hold grey and alpha in pairs. The alphas 0, 1, 128 and 255 cover both ends and the
    // values between.
    PngImage p;
    p.Width = 2, p.Height = 2, p.ColorType = 4;
    p.Rows = {{100, 0, 100, 128}, {200, 255, 7, 1}};
    return p;
}

PngImage Rgba()
{
    // The first pixel has alpha 0 but a colour of its own, which the loader must keep: 0x00010203,
    // not plain zero.
    PngImage p;
    p.Width = 2, p.Height = 2, p.ColorType = 6;
    p.Rows = {{1, 2, 3, 0, 4, 5, 6, 64}, {7, 8, 9, 255, 250, 251, 252, 200}};
    return p;
}

PngImage PaletteWithAlpha()
{
    // Three palette entries but only two alphas: index 0 gets 0, index 1 gets 128, and index 2,
    // having none, counts as opaque under the PNG standard.
    PngImage p;
    p.Width = 2, p.Height = 2, p.ColorType = 3;
    p.Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    p.Transparency = {0, 128};
    p.Rows = {{0, 1}, {2, 1}};
    return p;
}

PngImage Opaque()
{
    PngImage p;
    p.Width = 2, p.Height = 1, p.ColorType = 2;
    p.Rows = {{9, 8, 7, 6, 5, 4}};
    return p;
}

PngImage GreyKeyTwoBit()
{
    // The key is given in the picture's own two-bit units, while the loaded greys are stretched by
    // 85: sample 2 becomes 170 = 0xAA. A key compared with stretched greys must be stretched too.
    PngImage p;
    p.Width = 4, p.Height = 1, p.ColorType = 0, p.BitDepth = 2;
    p.Rows = {{0b00011011}}; // samples 0, 1, 2, 3
    p.Transparency = {0, 2}; // sample 2 = grey 170
    return p;
}

// One loading case: the fixture to build, the flag before and after the load, and the pixels in
// reading order, row by row.
struct Row {
    const char* what;
    PngImage (*make)();
    bool hasAlphaAfter; // the flag starts as true so that "unchanged" shows
    bool startFlag;
    TColor32 pixels[4];
};

TEST(Png, LoadsWithTheAlphaOfItsTransparencyMode)
{
    // Colours are expected as stored, not multiplied by alpha: grey 100 at alpha 128 stays 0x64.
    // The two palette rows differ only in the flag, which must come back as it went in, whereas
    // the opaque picture must turn true into false.
    const Row rows[] = {
        {"transparent colour", TransparentColour, true, false,
         {0xFF0A141E, 0x0028323C, 0x0028323C, 0xFF0A141F}},
        {"grey with alpha", GreyWithAlpha, true, false, {0x00646464, 0x80646464, 0xFFC8C8C8, 0x01070707}},
        {"RGBA", Rgba, true, false, {0x00010203, 0x40040506, 0xFF070809, 0xC8FAFBFC}},
        {"palette with alpha stays opaque, flag unchanged", PaletteWithAlpha, true, true,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00}},
        {"palette with alpha, flag unchanged when false", PaletteWithAlpha, false, false,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FF00}},
        {"no transparency", Opaque, false, true, {0xFF090807, 0xFF060504, 0, 0}},
        {"grey key at two bits", GreyKeyTwoBit, true, false, {0xFF000000, 0xFF555555, 0x00AAAAAA, 0xFFFFFFFF}},
    };
    for (const Row& r : rows) {
        const PngImage img = r.make();
        const std::string file = EncodePng(img);
        TBitmap32 bmp;
        bool hasAlpha = r.startFlag;
        ASSERT_TRUE(LoadPngIntoBitmap32(bmp, reinterpret_cast<const uint8_t*>(file.data()), file.size(), hasAlpha))
            << r.what;
        EXPECT_EQ(hasAlpha, r.hasAlphaAfter) << r.what;
        ASSERT_EQ(bmp.Width(), int(img.Width)) << r.what;
        // Pictures here have two or four pixels; the bound on the picture's size keeps the unused
        // zeros of the two-pixel row from being compared.
        for (int i = 0; i < int(img.Width * img.Height) && i < 4; ++i)
            EXPECT_EQ(bmp.Pixel(i % int(img.Width), i / int(img.Width)), r.pixels[i])
                << r.what << " pixel " << i << std::hex << " got " << bmp.Pixel(i % int(img.Width), i / int(img.Width));
    }
}

TEST(Png, ReadsTheModeFromTheFile)
{
    const std::string palette = EncodePng(PaletteWithAlpha());
    const TPngInfo info = ReadPngInfo(reinterpret_cast<const uint8_t*>(palette.data()), palette.size());
    EXPECT_EQ(info.ColorType, 3);
    EXPECT_EQ(info.Mode, ptmPartial);
    const std::string key = EncodePng(TransparentColour());
    const TPngInfo keyInfo = ReadPngInfo(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    EXPECT_EQ(keyInfo.Mode, ptmBit);
    // Index 2 is the blue sample, read from its two bytes 0 and 60.
    EXPECT_EQ(keyInfo.TransparentSample[2], 60);
    EXPECT_EQ(keyInfo.Width, 2u);
}

TEST(Png, SixteenBitKeyMatchesWhatTheDecoderMakesOfIt)
{
    PngImage p;
    p.Width = 2, p.Height = 1, p.ColorType = 0, p.BitDepth = 16;
    // Two 16-bit greys, 0x1280 and 0x4000, the first equal to the key. 0x1280 is 18.5 when divided
    // by 256 but about 18.4 by 257, so a key brought down to 8 bits by another rule than the
    // samples could miss its pixel.
    p.Rows = {{0x12, 0x80, 0x40, 0x00}};
    p.Transparency = {0x12, 0x80};
    const std::string file = EncodePng(p);
    TBitmap32 bmp;
    bool hasAlpha = false;
    ASSERT_TRUE(LoadPngIntoBitmap32(bmp, reinterpret_cast<const uint8_t*>(file.data()), file.size(), hasAlpha));
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(bmp.Pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(bmp.Pixel(1, 0) >> 24, 255u);
}

TEST(Png, DamagedImagesRaiseAndTheFileLoaderAnswersFalse)
{
    testsupport::TempDir dir;
    const std::string good = EncodePng(Rgba());
    // A PNG opens with an 8-byte signature and closes with a 12-byte end chunk, so size - 12 is
    // the place just before that end. The inserted chunk holds a zero byte, so its string needs
    // the explicit length of 17; without it the text would stop there.
    const std::string cases[] = {
        "",
        "not a png at all",
        good.substr(0, 8),                          // signature only
        good.substr(0, 20),                         // header cut short
        good.substr(0, good.size() - 20),           // image data cut short
        std::string(good).replace(good.size() - 30, 4, "\xff\xff\xff\xff"), // damaged data
        // a text chunk after the image data claiming 2 GB, which the decoder
        // would allocate whole before finding the data short
        good.substr(0, good.size() - 12) + std::string("\x7f\xff\xff\xf0tEXtComment\0x", 17) +
            good.substr(good.size() - 12),
    };
    int n = 0;
    for (const std::string& bytes : cases) {
        // A bitmap with known size and colour, so that a loader which resized or cleared it before
        // failing would be noticed.
        TBitmap32 bmp(3, 3);
        bmp.Clear(0xFF123456);
        bool hasAlpha = false;
        EXPECT_THROW(LoadPngIntoBitmap32(bmp, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hasAlpha),
                     EPngError)
            << "case " << n;
        EXPECT_EQ(bmp.Pixel(1, 1), 0xFF123456u) << "the bitmap is left as it was, case " << n;
        // n moves on only here, after both messages above have used it, and gives each case a file
        // of its own.
        const std::string path = dir / ("bad" + std::to_string(n++) + ".png");
        testsupport::WriteFile(path, bytes);
        EXPECT_FALSE(LoadPngFileIntoBitmap32(bmp, path, hasAlpha));
    }
    // The oversized chunk is refused by the chunk walk itself, before the
    // decoder sees it.
    const std::string& oversized = cases[std::size(cases) - 1];
    EXPECT_THROW(ReadPngInfo(reinterpret_cast<const uint8_t*>(oversized.data()), oversized.size()), EPngError);
    TBitmap32 bmp;
    bool hasAlpha = false;
    EXPECT_FALSE(LoadPngFileIntoBitmap32(bmp, dir / "missing.png", hasAlpha));
    testsupport::WriteFile(dir / "good.png", good);
    EXPECT_TRUE(LoadPngFileIntoBitmap32(bmp, dir / "good.png", hasAlpha));
    EXPECT_TRUE(hasAlpha);
    // The stream overload gets the same good bytes as the file loader.
    std::istringstream stream(good);
    EXPECT_TRUE(LoadPngIntoBitmap32(bmp, stream, hasAlpha));
}

} // namespace

// A one-bit picture of 4096 x 4096 packs into a few kilobytes: it loads, at
// its size, opaque, with its two colours where they were written.
TEST(Png, LargeOneBitPictureLoadsAtItsSize)
{
    PngImage p;
    p.Width = 4096, p.Height = 4096, p.ColorType = 0, p.BitDepth = 1;
    // At one bit a pixel a row of 4096 takes 512 bytes, 2 MB in all before compression; loaded at
    // 4 bytes a pixel it becomes 64 MB.
    p.Rows.assign(4096, std::vector<uint8_t>(512, 0xFF));
    // The leftmost pixel is the highest bit of a byte, so clearing the lowest bit of the last byte
    // blackens x = 4095 and leaves x = 4094 white.
    p.Rows[4095][511] = 0xFE; // the last pixel black
    const std::string png = EncodePng(p);
    ASSERT_LT(png.size(), 20000u);
    TBitmap32 b;
    // Starts as true so that the check below proves the loader cleared it.
    bool hasAlpha = true;
    ASSERT_TRUE(LoadPngIntoBitmap32(b, reinterpret_cast<const uint8_t*>(png.data()), png.size(), hasAlpha));
    EXPECT_FALSE(hasAlpha);
    ASSERT_EQ(b.Width(), 4096);
    ASSERT_EQ(b.Height(), 4096);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(4095, 4095), 0xFF000000u);
    EXPECT_EQ(b.Pixel(4094, 4095), 0xFFFFFFFFu);
}
