#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Jpeg.h"

#include <jpeglib.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>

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

// A rectangle encoded where it lies in a larger picture, from 32-bit or
// 24-bit rows (either order), in colour or grey, gives the very bytes of its copy.
TEST(Jpeg, RowsOfALargerPictureEncodeAsTheirCopy) {
    TBitmap32 b;
    Synthetic(b, 203, 117);
    const int left = 13, top = 7, w = 151, h = 101;
    TBitmap32 copy(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) copy.SetPixel(x, y, b.Pixel(left + x, top + y));
    const QImage rgb = b.Image().convertToFormat(QImage::Format_RGB888);
    const QImage bgr = b.Image().convertToFormat(QImage::Format_BGR888);
    struct Case {
        const QImage* image;
        TJpegRowPixels pixels;
        int bytes;
        bool grey;
    } cases[] = {{&b.Image(), TJpegRowPixels::Bgrx32, 4, false}, {&b.Image(), TJpegRowPixels::Bgrx32, 4, true},
                 {&rgb, TJpegRowPixels::Rgb24, 3, false},       {&rgb, TJpegRowPixels::Rgb24, 3, true},
                 {&bgr, TJpegRowPixels::Bgr24, 3, false},       {&bgr, TJpegRowPixels::Bgr24, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, grey " << c.grey);
        std::vector<uint8_t> want, got;
        ASSERT_TRUE(EncodeJpeg(copy, 85, c.grey, want));
        const uint8_t* first = c.image->constBits() + top * c.image->bytesPerLine() + left * c.bytes;
        ASSERT_TRUE(EncodeJpegRows(first, c.image->bytesPerLine(), w, h, c.pixels, 85, c.grey, got));
        EXPECT_EQ(got, want);
    }
    std::vector<uint8_t> out;
    EXPECT_FALSE(EncodeJpegRows(nullptr, 4, 1, 1, TJpegRowPixels::Bgrx32, 85, false, out));
    EXPECT_FALSE(EncodeJpegRows(rgb.constBits(), rgb.bytesPerLine(), 0, 1, TJpegRowPixels::Rgb24, 85, false, out));
    EXPECT_FALSE(EncodeJpegRows(rgb.constBits(), rgb.bytesPerLine(), 1, 0, TJpegRowPixels::Rgb24, 85, false, out));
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

namespace {

// A grey progressive stream of the synthetic picture: the DC scan, then for
// each of the 63 AC coefficients a first scan and a refinement scan (127
// scans, every one allowed by the standard), or the library's own short
// progression.
std::vector<uint8_t> Progressive(int w, int h, bool manyScans) {
    TBitmap32 b;
    Synthetic(b, w, h);
    std::vector<JSAMPLE> row(static_cast<size_t>(w), 0);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&c, &buffer, &length);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    std::vector<jpeg_scan_info> script;
    if (manyScans) {
        script.push_back({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k < 64; ++k) {
            script.push_back({1, {0}, k, k, 0, 1});
            script.push_back({1, {0}, k, k, 1, 0});
        }
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    } else {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < w; ++x) row[size_t(x)] = JSAMPLE(b.Pixel(x, int(c.next_scanline)) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

int CountScans(const std::vector<uint8_t>& jpeg) {
    int n = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) n += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    return n;
}

} // namespace

// A stream of more scans than the cap is refused with a clear error; at the
// cap it decodes to the same pixels as the short progression of the same
// picture (every refinement brings the same coefficients back).
TEST(Jpeg, ScansBeyondTheCapAreRefused) {
    const std::vector<uint8_t> many = Progressive(40, 24, true), few = Progressive(40, 24, false);
    ASSERT_EQ(CountScans(many), 127);
    ASSERT_LT(CountScans(few), TJpegDecodeOptions{}.MaxScans);
    TBitmap32 reference;
    ASSERT_TRUE(DecodeJpeg(few.data(), few.size(), reference));
    const struct {
        int maxScans;
        bool decodes;
    } rows[] = {{TJpegDecodeOptions{}.MaxScans, false}, {126, false}, {127, true}, {1000, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.maxScans);
        TJpegDecodeOptions o;
        o.MaxScans = r.maxScans;
        TBitmap32 b;
        std::string error;
        EXPECT_EQ(DecodeJpeg(many.data(), many.size(), b, o, &error), r.decodes);
        if (r.decodes) {
            EXPECT_EQ(b.Image(), reference.Image());
        } else {
            EXPECT_EQ(error, "JPEG picture has too many scans");
            EXPECT_TRUE(b.Empty());
        }
    }
}

// A window decodes only its rows and columns and a block group round them,
// and those pixels equal the whole decode's, at full and scaled size; a
// window off the picture is refused.
TEST(Jpeg, WindowDecodesItsPartOfThePicture) {
    const std::vector<uint8_t> jpeg = Encoded(203, 117);
    const struct {
        int scale, left, top, width, height;
    } rows[] = {
        {1, 0, 0, 203, 117}, {1, 0, 0, 1, 1},     {1, 202, 116, 1, 1}, {1, 50, 30, 40, 20},
        {1, 190, 100, 50, 50}, {1, -10, -10, 30, 30}, {2, 20, 10, 30, 20}, {8, 25, 14, 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.scale << ": " << r.left << "," << r.top << " " << r.width << "x"
                                        << r.height);
        TJpegDecodeOptions o;
        o.ScaleDenom = r.scale;
        TBitmap32 whole, part;
        ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), whole, o));
        o.WindowLeft = r.left, o.WindowTop = r.top, o.WindowWidth = r.width, o.WindowHeight = r.height;
        TJpegDecoded d;
        ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), part, o, nullptr, &d));
        EXPECT_EQ(d.OutputWidth, whole.Width());
        EXPECT_EQ(d.OutputHeight, whole.Height());
        const int top = std::max(0, r.top), bottom = std::min(whole.Height(), r.top + r.height);
        const int left = std::max(0, r.left), right = std::min(whole.Width(), r.left + r.width);
        // Widened by a block group each way (16 pixels at full size, 16 / scale
        // when scaled), and across to whole block groups.
        const int group = 16 / r.scale;
        EXPECT_LE(d.Top, top);
        EXPECT_GE(d.Top, top - group);
        EXPECT_GE(d.Top + part.Height(), bottom);
        EXPECT_LE(d.Top + part.Height(), bottom + group) << "no rows below the window and its group";
        EXPECT_LE(d.Left, left);
        EXPECT_GE(d.Left + part.Width(), right);
        EXPECT_LE(part.Width(), right - left + 4 * group) << "the window widened by its groups at most";
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                ASSERT_EQ(part.Pixel(x - d.Left, y - d.Top), whole.Pixel(x, y)) << x << "," << y;
    }
    TJpegDecodeOptions off;
    off.WindowLeft = 203, off.WindowTop = 0, off.WindowWidth = 5, off.WindowHeight = 5;
    TBitmap32 b;
    std::string error;
    EXPECT_FALSE(DecodeJpeg(jpeg.data(), jpeg.size(), b, off, &error));
    EXPECT_EQ(error, "JPEG window outside the picture");
}
