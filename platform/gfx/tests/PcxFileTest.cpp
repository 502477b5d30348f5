// PCX pictures made by netpbm's ppmtopcx in each of its layouts read back
// pixel for pixel; damaged headers and cut files are refused.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/PcxFile.h"

namespace {

// The shell's own lookup answers through its exit status, 0 when the tool is found; its output is
// discarded.
bool HaveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A file that cannot be opened gives an empty vector, which the caller's size check then reports.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> b;
    platform::File f;
    if (!f.Open(path, platform::File::ForRead)) return b;
    b.resize(size_t(f.Size()));
    if (!b.empty()) f.ReadAt(0, b.data(), b.size());
    return b;
}

// A picture of `colours` distinct colours (stripes and a gradient of them).
QImage Picture(int w, int h, int colours) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Stripes are 3 pixels wide and shift by 7 colours a row: with 5 colours, (4, 2) gives
            // (1 + 14) % 5 = 0. The 41 x 19 picture reaches at most 13 + 126 = 139, still far more
            // than 16 colours.
            const int n = (x / 3 + y * 7) % colours;
            // 53 is odd, so any two n below 256 differ in red.
            img.setPixelColor(x, y, QColor((n * 53) % 256, (n * 101 + 17) % 256, (n * 197 + 5) % 256));
        }
    return img;
}

} // namespace

TEST(PcxFile, NetpbmLayoutsReadBackExactly) {
    if (!HaveTool("ppmtopcx")) GTEST_SKIP() << "ppmtopcx is not installed";
    testsupport::TempDir dir;
    struct Row {
        int w, h, colours;
        const char* options;
        // Expected header bytes 3 and 65. Without an option, the planes follow the colour count: 5
        // colours need 3 one-bit planes (2^3 = 8), 16 need 4. With -24bit even 5 colours take
        // three 8-bit planes.
        int bits, planes;
    } rows[] = {
        {37, 23, 2, "", 1, 1},  {37, 23, 5, "", 1, 3},        {37, 23, 16, "", 1, 4}, {41, 19, 200, "", 8, 1},
        {120, 40, 1000, "-24bit", 8, 3}, {16, 8, 5, "-24bit", 8, 3}, {1, 1, 1, "", 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + " " + std::to_string(r.colours));
        const QImage img = Picture(r.w, r.h, r.colours);
        ASSERT_TRUE(img.save(QString::fromStdString(dir / "p.ppm"), "PPM"));
        ASSERT_EQ(std::system(("ppmtopcx " + std::string(r.options) + " '" + dir / "p.ppm" + "' > '" + dir / "p.pcx" +
                               "' 2>/dev/null")
                                  .c_str()),
                  0);
        const std::vector<uint8_t> bytes = ReadAll(dir / "p.pcx");
        // The header reads below and the cuts up to 126 bytes rely on this length.
        ASSERT_GT(bytes.size(), 128u);
        EXPECT_EQ(bytes[3], r.bits);
        EXPECT_EQ(bytes[65], r.planes);
        platform::TBitmap32 b;
        std::string error;
        ASSERT_TRUE(platform::LoadPcxFile(b, dir / "p.pcx", &error)) << error;
        ASSERT_EQ(b.Width(), r.w);
        ASSERT_EQ(b.Height(), r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                ASSERT_EQ(b.Pixel(x, y), 0xFF000000u | img.pixel(x, y)) << x << "," << y;
        // Cut anywhere before the last row's end: refused, the bitmap untouched.
        platform::TBitmap32 cut(3, 2);
        // An 8-bit, one-plane file ends in a 769-byte palette block (a marker and 256 x 3 bytes),
        // so longer cuts stop short of it; cuts inside the 128-byte header are tried whatever the
        // file's size.
        for (size_t n = 0; n + 769 < bytes.size() || n < 128; n += 7)
            ASSERT_FALSE(platform::DecodePcx(bytes.data(), n, cut)) << n;
        EXPECT_EQ(cut.Width(), 3);
    }
}

TEST(PcxFile, HeadersThatCannotBeReadAreRefused) {
    // 24 data bytes are 2 rows x 3 planes x 4 bytes a line. Each 7 has its top two bits clear, so
    // it stands for itself and not for a run count.
    std::vector<uint8_t> h(128 + 24, 0);
    h[0] = 10, h[2] = 1, h[3] = 8, h[65] = 3;
    // These are the last column and row, counted from 0, hence one less than the size.
    h[8] = 3, h[10] = 1; // 4 x 2
    h[66] = 4;
    for (size_t i = 128; i < h.size(); ++i) h[i] = 7;
    platform::TBitmap32 b;
    ASSERT_TRUE(platform::DecodePcx(h.data(), h.size(), b));
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Pixel(3, 1), 0xFF070707u);
    struct Damage {
        size_t at;
        // One byte changes at a time, so it alone causes the refusal: 3 bytes a line cannot hold 4
        // pixels, and a first column of 9 lies past the last, 3.
        uint8_t value;
    } damages[] = {{0, 9}, {2, 0}, {3, 4}, {65, 2}, {66, 3}, {4, 9}};
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = h;
        bad[d.at] = d.value;
        EXPECT_FALSE(platform::DecodePcx(bad.data(), bad.size(), b)) << d.at;
    }
    // A declared size beyond the cap takes no memory.
    std::vector<uint8_t> huge = h;
    // Both bytes of each little-endian field are set: the last column and row become 65535,
    // declaring 65536 x 65536 pixels.
    huge[8] = 0xFF, huge[9] = 0xFF, huge[10] = 0xFF, huge[11] = 0xFF, huge[66] = 0xFF, huge[67] = 0xFF;
    EXPECT_FALSE(platform::DecodePcx(huge.data(), huge.size(), b));
}
