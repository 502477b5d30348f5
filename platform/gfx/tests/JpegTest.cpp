#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Jpeg.h"

using namespace platform;

namespace {

// Smooth ramps with hard-edged blocks and an odd size, so that scaled
// decoding, chroma upsampling and the partial last MCU all matter.
void Synthetic(TBitmap32& b, int w, int h) {
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h), bl = ((x / 7 + y / 5) % 2) ? 220u : 30u;
            b.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | bl);
        }
}

std::vector<uint8_t> Encoded(int w, int h, bool grey = false) {
    std::vector<uint8_t> out;
    TBitmap32 b;
    Synthetic(b, w, h);
    EXPECT_TRUE(EncodeJpeg(b, 85, grey, out));
    return out;
}

bool HaveDjpeg() { return std::system("command -v djpeg > /dev/null 2>&1") == 0; }

// djpeg's PNM output: header "P5"/"P6", width, height, 255, then the samples.
bool ReadPnm(const std::string& data, int& w, int& h, int& channels, std::string& samples) {
    char magic[3] = {};
    int maxval = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "%2s %d %d %d%n", magic, &w, &h, &maxval, &consumed) != 4) return false;
    channels = std::string(magic) == "P6" ? 3 : std::string(magic) == "P5" ? 1 : 0;
    samples = data.substr(size_t(consumed) + 1);
    return channels && maxval == 255 && samples.size() == size_t(w) * size_t(h) * size_t(channels);
}

} // namespace

// Our decodes equal the reference decoder's, byte for byte, at every scale
// and in grey, for colour (4:2:0) and grey-only streams.
TEST(Jpeg, DecodesLikeDjpegAtEveryScale) {
    if (!HaveDjpeg()) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) not installed";
    testsupport::TempDir dir;
    struct Case { bool greyStream; int denom; bool greyOut; };
    const Case cases[] = {{false, 1, false}, {false, 2, false}, {false, 4, false}, {false, 8, false},
                          {false, 1, true},  {false, 4, true},  {true, 2, false},  {true, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grey stream " << c.greyStream << " 1/" << c.denom << " grey " << c.greyOut);
        const std::vector<uint8_t> jpeg = Encoded(203, 117, c.greyStream);
        const std::string file = dir / "t.jpg", pnm = dir / "t.pnm";
        testsupport::WriteFile(file, std::string(jpeg.begin(), jpeg.end()));
        const std::string cmd = "djpeg -dct int -scale 1/" + std::to_string(c.denom) + (c.greyOut ? " -grayscale" : "") +
                                " -pnm -outfile '" + pnm + "' '" + file + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        int w = 0, h = 0, ch = 0;
        std::string ref;
        ASSERT_TRUE(ReadPnm(testsupport::ReadFile(pnm), w, h, ch, ref));

        TBitmap32 got;
        TJpegDecodeOptions o;
        o.ScaleDenom = c.denom;
        o.Grayscale = c.greyOut;
        ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), got, o));
        ASSERT_EQ(got.Width(), w);
        ASSERT_EQ(got.Height(), h);
        int diffs = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = got.Pixel(x, y);
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * size_t(ch);
                const auto s = [&](size_t k) { return uint32_t(uint8_t(ref[i + k])); };
                const uint32_t want = ch == 3 ? 0xFF000000u | (s(0) << 16) | (s(1) << 8) | s(2)
                                              : 0xFF000000u | (s(0) << 16) | (s(0) << 8) | s(0);
                diffs += p != want;
            }
        EXPECT_EQ(diffs, 0);
    }
}

TEST(Jpeg, OutputSizeRoundsUpAndInfoReadsTheHeader) {
    const std::vector<uint8_t> jpeg = Encoded(203, 117);
    TJpegInfo info;
    ASSERT_TRUE(ReadJpegInfo(jpeg.data(), jpeg.size(), info));
    EXPECT_EQ(info.Width, 203);
    EXPECT_EQ(info.Height, 117);
    EXPECT_EQ(info.Components, 3);
    TBitmap32 b;
    TJpegDecodeOptions o;
    o.ScaleDenom = 8;
    ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), b, o));
    EXPECT_EQ(b.Width(), 26);
    EXPECT_EQ(b.Height(), 15);
    o.ScaleDenom = 3; // not a DCT scale: full size
    ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), b, o));
    EXPECT_EQ(b.Width(), 203);
}

// Damaged data fails the call and leaves the process running.
TEST(Jpeg, DamagedStreamsFailWithoutEndingTheProcess) {
    const std::vector<uint8_t> jpeg = Encoded(64, 48);
    TBitmap32 b;
    std::string error;
    const std::vector<uint8_t> garbage(100, 0x5A);
    EXPECT_FALSE(DecodeJpeg(garbage.data(), garbage.size(), b, {}, &error));
    EXPECT_FALSE(error.empty());
    const std::vector<uint8_t> headOnly(jpeg.begin(), jpeg.begin() + 20);
    EXPECT_FALSE(DecodeJpeg(headOnly.data(), headOnly.size(), b));
    EXPECT_FALSE(DecodeJpeg(nullptr, 0, b));
    TJpegInfo info;
    EXPECT_FALSE(ReadJpegInfo(garbage.data(), garbage.size(), info));
    // Cut inside the scan: the library pads what is missing and carries on.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 2 / 3));
    EXPECT_TRUE(DecodeJpeg(cut.data(), cut.size(), b));
    EXPECT_EQ(b.Width(), 64);
}

// A header that declares a huge picture is refused before pixels are taken.
TEST(Jpeg, DeclaredSizeAboveTheCapsIsRefused) {
    std::vector<uint8_t> jpeg = Encoded(16, 16);
    size_t sof = 0;
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { sof = i; break; }
    ASSERT_GT(sof, 0u);
    jpeg[sof + 5] = 0xEA, jpeg[sof + 6] = 0x60; // height 60000
    jpeg[sof + 7] = 0xEA, jpeg[sof + 8] = 0x60; // width 60000
    TBitmap32 b;
    std::string error;
    EXPECT_FALSE(DecodeJpeg(jpeg.data(), jpeg.size(), b, {}, &error));
    EXPECT_EQ(error, "JPEG picture too large");
    EXPECT_TRUE(b.Empty());
    TJpegDecodeOptions small;
    small.MaxWidth = 8;
    std::vector<uint8_t> ok = Encoded(16, 16);
    EXPECT_FALSE(DecodeJpeg(ok.data(), ok.size(), b, small));
}
