// The compiled image builder: files read back through the display's CMI
// index reader, tiles decoded by djpeg against their regions of the source,
// bounds against gdalinfo, grey tiles, composites and their seams, and the
// failures that must leave an existing target as it was.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "display/painters/QControlerRenderCMI.h"
#include "exchange/images/QCMIBuilder.h"
#include "exchange/images/tests/support/GeoPhotos.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "foundation/files/tests/support/DiskFull.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Jpeg.h"
#include "exchange/tests/support/ExchangeFiles.h"

using namespace geophotos;

using testsupport::ReadAll;

namespace {

using Bytes = std::vector<uint8_t>;

int32_t Le32(const Bytes& b, size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); }
int Le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

// The file as the display reads it: the geo-image item's header, parsed
// by the CMI renderer's index reader.
struct CmiFile {
    Bytes File;
    TQCMIIndex Index;
    bool Ok = false;
    explicit CmiFile(const std::string& path) : File(ReadAll(path)) {
        auto item = NewItem<TQMOGeoImageProxy>();
        item->SetSourceFile(path);
        Ok = item->LoadHeader() && Index.Parse(item->GetHeader().data(), item->GetExtraBlock(), int64_t(File.size()));
    }
    Bytes Tile(int area, int level, size_t i) const {
        const auto& offs = Index.Areas[size_t(area)].Levels[size_t(level)].TileOffsets;
        return Bytes(File.begin() + Index.DataStart + offs[i], File.begin() + Index.DataStart + offs[i + 1]);
    }
    // Level record fields of an area: width, height, rows, columns.
    std::vector<int> LevelRecord(int area, int level) const {
        const size_t block = 96 + size_t(20 * Index.Areas.size()) + size_t(Le32(File, 96 + 20 * size_t(area) + 16));
        const size_t rec = block + 2 + 12 * size_t(level);
        return {Le16(File, rec), Le16(File, rec + 2), Le16(File, rec + 4), Le16(File, rec + 6)};
    }
};

double MeanDifference(const platform::TBitmap32& src, const TRect& r, const std::vector<uint32_t>& px) {
    double sum = 0;
    const int w = r.Right - r.Left;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const uint32_t a = src.Pixel(x, y), b = px[size_t(y - r.Top) * size_t(w) + size_t(x - r.Left)];
            for (int s = 0; s < 24; s += 8) sum += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
        }
    return sum / (3.0 * w * (r.Bottom - r.Top));
}

class Builder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"gdal_translate", "gdalinfo", "djpeg", "ppmtopcx", "pnmquant", "pamtogif"})
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    testsupport::TempDir Dir;
    TQCMIBuilder B;
};

} // namespace

TEST(BuilderRules, LevelsWorldFileNamesAndSeams) {
    struct Levels {
        int w, h, levels;
    } levels[] = {{4000, 3000, 2}, {600, 400, 1}, {700, 500, 2}, {640, 480, 1}, {648, 488, 2}, {5000, 60, 1}};
    for (const Levels& l : levels) EXPECT_EQ(TQCMIBuilder::LevelCount(l.w, l.h, 80, 60), l.levels) << l.w << "x" << l.h;
    const std::map<std::string, std::vector<std::string>> names = {
        {"/a/p.jpg", {"/a/p.jgw"}},           {"/a/p.tif", {"/a/p.tfw"}},
        {"/a/p.bmp", {"/a/p.bpw"}},           {"/a/p.jpeg", {"/a/p.jew", "/a/p.jpegw"}},
        {"/a/p.tiff", {"/a/p.tfw", "/a/p.tiffw"}}, {"/a/p.jp", {"/a/p.jgw"}}};
    for (const auto& [image, want] : names) EXPECT_EQ(TQCMIBuilder::WorldFileNames(image), want) << image;
    // One-pixel gaps close against rectangles sharing rows or columns.
    const std::vector<TRect> drawn{{0, 0, 10, 10}};
    struct Seam {
        TRect in, out;
    } seams[] = {
        {{11, 0, 20, 10}, {10, 0, 20, 10}}, {{12, 0, 20, 10}, {12, 0, 20, 10}}, {{11, 10, 20, 20}, {11, 10, 20, 20}},
        {{0, 11, 10, 20}, {0, 10, 10, 20}}, {{-9, 2, -1, 8}, {-9, 2, 0, 8}},    {{3, -6, 8, -1}, {3, -6, 8, 0}},
    };
    for (const Seam& s : seams) EXPECT_EQ(TQCMIBuilder::CloseSeams(s.in, drawn), s.out) << s.in.Left << "," << s.in.Top;
    // World files: lines 1, 4, 5 and 6, blanks and CR LF allowed.
    testsupport::TempDir dir;
    struct World {
        std::string text;
        bool ok;
        double a, e, c, f;
    } worlds[] = {
        {"0.5\n0\n0\n-0.5\n1750000.25\n5919999.75\n", true, 0.5, -0.5, 1750000.25, 5919999.75},
        {" 2 \r\n1\r\n1\r\n\t-2.0\r\n1.75e6\r\n5.92E6", true, 2, -2, 1750000, 5920000},
        {"0.5\n0\n0\n-0.5\n1750000.25\n", false, 0, 0, 0, 0},
        {"0.5\n0\n0\n-0.5\n1750000.25\nnorth\n", false, 0, 0, 0, 0},
        {"0.5\n0\n0\n-0.5x\n1750000.25\n5919999.75\n", false, 0, 0, 0, 0},
        {"0.5\n0\n0\n\n1750000.25\n5919999.75\n", false, 0, 0, 0, 0},
    };
    for (const World& w : worlds) {
        SCOPED_TRACE(w.text);
        platform::WriteFileSafely(dir / "w.jgw", w.text);
        double a = 0, e = 0, c = 0, f = 0;
        ASSERT_EQ(TQCMIBuilder::ReadWorldFile(dir / "w.jgw", a, e, c, f), w.ok);
        if (w.ok) {
            EXPECT_EQ((std::vector<double>{a, e, c, f}), (std::vector<double>{w.a, w.e, w.c, w.f}));
        }
    }
    double a = 0, e = 0, c = 0, f = 0;
    EXPECT_FALSE(TQCMIBuilder::ReadWorldFile(dir / "missing.jgw", a, e, c, f));
    // Bounds half a pixel out from the pixel centres, ordered.
    EXPECT_EQ(TQCMIBuilder::ImageBounds(100, 50, 0.5, -0.5, 1750000.25, 5919999.75),
              (TRect{17500000, 59200000, 17500500, 59199750}));
    EXPECT_EQ(TQCMIBuilder::ImageBounds(100, 50, -0.5, 0.5, 1750000.25, 5919999.75),
              (TRect{17499505, 59200245, 17500005, 59199995}));
}

TEST_F(Builder, LargePhotoLevelsAndTileTables) {
    platform::TBitmap32 pic;
    Picture(pic, 4000, 3000, 400);
    ASSERT_TRUE(MakePhoto(pic, Place{}, Dir / "big.bmp", Dir / "big.bpw"));
    B.SetTargetFileName(Dir / "big.cmi");
    B.SetSourceFiles({Dir / "big.bmp"});
    ASSERT_TRUE(B.Build(false)) << B.GetErrorText();
    CmiFile r(Dir / "big.cmi");
    ASSERT_TRUE(r.Ok);
    ASSERT_EQ(r.Index.Areas.size(), 1u);
    const auto& levels = r.Index.Areas[0].Levels;
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(r.LevelRecord(0, 0), (std::vector<int>{4000, 3000, 5, 5}));
    EXPECT_EQ(r.LevelRecord(0, 1), (std::vector<int>{500, 375, 1, 1}));
    EXPECT_EQ(levels[0].TileOffsets.size(), 26u);
    EXPECT_EQ(levels[1].TileOffsets.size(), 2u);
    platform::TJpegInfo info;
    for (size_t i : {size_t(0), size_t(24)}) {
        const Bytes t = r.Tile(0, 0, i);
        ASSERT_TRUE(platform::ReadJpegInfo(t.data(), t.size(), info));
        EXPECT_EQ(info.Width, 800);
        EXPECT_EQ(info.Height, 600);
    }
    const Bytes last = r.Tile(0, 1, 0);
    ASSERT_TRUE(platform::ReadJpegInfo(last.data(), last.size(), info));
    EXPECT_EQ(info.Width, 500);
    EXPECT_EQ(info.Height, 375);
    // A single source has no composites, though they are switched on.
    EXPECT_EQ(Le32(r.File, 36), 0);
    for (size_t at = 44; at < 92; ++at) ASSERT_EQ(r.File[at], 0) << at;
}

TEST_F(Builder, EveryFormatTilesMatchTheSourceAndBoundsMatchGdal) {
    platform::TBitmap32 pic;
    Picture(pic, 900, 900, 60);
    struct Row {
        const char* file;
        const char* world; // empty: the first name the builder tries
        double bound;      // mean difference per channel
    } rows[] = {{"p.jpg", "", 9}, {"p.bmp", "", 7}, {"p.gif", "", 14}, {"p.tif", "", 7},
                {"p.pcx", "", 7}, {"q.jpeg", "q.jpegw", 9}, {"q.tiff", "q.tfw", 7}};
    Place place;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string file = Dir / row.file;
        const std::string world = *row.world ? Dir / row.world : TQCMIBuilder::WorldFileNames(file)[0];
        ASSERT_TRUE(MakePhoto(pic, place, file, world));
        B.SetTargetFileName(file + ".cmi");
        B.SetSourceFiles({file});
        B.SetCompression(20);
        B.SetMaxMosaicWidth(400);
        B.SetMaxMosaicHeight(400);
        ASSERT_TRUE(B.Build(false)) << B.GetErrorText();
        CmiFile r(file + ".cmi");
        ASSERT_TRUE(r.Ok);
        ASSERT_EQ(r.Index.Areas.size(), 1u);
        // GDAL has no PCX reader: there the corners are the place's own.
        const std::vector<double> corners =
            file.ends_with(".pcx") ? std::vector<double>{place.Left * 10, place.Top * 10, (place.Left + 450) * 10,
                                                         (place.Top - 450) * 10}
                                   : GdalCorners(file);
        ASSERT_EQ(corners.size(), 4u);
        const TRect want{int32_t(std::nearbyint(corners[0])), int32_t(std::nearbyint(corners[1])),
                         int32_t(std::nearbyint(corners[2])), int32_t(std::nearbyint(corners[3]))};
        EXPECT_EQ(r.Index.Areas[0].World, want);
        EXPECT_EQ(r.Index.World, want);
        EXPECT_EQ(want.Left, 17500000);
        // Level 1: 2 x 2 tiles of 450, column by column, each top down.
        const auto& level = r.Index.Areas[0].Levels[0];
        ASSERT_EQ(level.Columns, 2);
        ASSERT_EQ(level.Rows, 2);
        for (int c = 0; c < 2; ++c)
            for (int rr = 0; rr < 2; ++rr) {
                const Bytes t = r.Tile(0, 0, size_t(c * 2 + rr));
                const std::string tileFile = Dir / "tile.jpg";
                platform::WriteFileSafely(tileFile, std::string(t.begin(), t.end()));
                int w = 0, h = 0;
                std::vector<uint32_t> px;
                ASSERT_TRUE(Djpeg(tileFile, w, h, px));
                ASSERT_EQ(w, 450);
                ASSERT_EQ(h, 450);
                EXPECT_LT(MeanDifference(pic, {c * 450, rr * 450, c * 450 + 450, rr * 450 + 450}, px), row.bound)
                    << c << "," << rr;
            }
    }
}

namespace {

// The source reduced to w x h by exact area means (each output pixel the
// mean of the source area it covers, partial pixels by their share).
void AreaMean(const QImage& src, int w, int h, platform::TBitmap32& out) {
    const double fx = double(src.width()) / w, fy = double(src.height()) / h;
    out.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {}, total = 0;
            for (int sy = int(y * fy); sy < src.height() && sy < (y + 1) * fy; ++sy) {
                const double wy = std::min<double>(sy + 1, (y + 1) * fy) - std::max<double>(sy, y * fy);
                const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(sy));
                for (int sx = int(x * fx); sx < src.width() && sx < (x + 1) * fx; ++sx) {
                    const double wgt = wy * (std::min<double>(sx + 1, (x + 1) * fx) - std::max<double>(sx, x * fx));
                    for (int c = 0; c < 3; ++c) sum[c] += wgt * ((row[sx] >> (8 * c)) & 0xFF);
                    total += wgt;
                }
            }
            uint32_t px = 0xFF000000u;
            for (int c = 0; c < 3; ++c) px |= uint32_t(std::lround(sum[c] / total)) << (8 * c);
            out.SetPixel(x, y, px);
        }
}

} // namespace

TEST_F(Builder, EveryLevelWithOddSizesAndItsLastTilesMatchTheSource) {
    // 1333 x 1331 at mosaics of 400 and minimums of 20: three levels of odd
    // sizes, the first of 3 x 3 tiles whose last column and row take the
    // rest; a source decoded as 32-bit pixels (a 24-bit BMP) and one turned
    // into 24-bit pixels (a paletted BMP).
    platform::TBitmap32 pic;
    Picture(pic, 1333, 1331, 37);
    struct Level {
        int w, h, columns, rows, tileW, tileH;
    } levels[] = {{1333, 1331, 3, 3, 444, 443}, {167, 166, 1, 1, 167, 166}, {21, 21, 1, 1, 21, 21}};
    struct Row {
        const char* file;
        bool paletted;
        double bound; // mean difference per channel from the expected tile encoded alike
    } rows[] = {{"o.bmp", false, 0.05}, {"p.bmp", true, 0.05}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string file = Dir / row.file;
        if (row.paletted) {
            const QImage indexed = pic.Image().convertToFormat(QImage::Format_Indexed8);
            ASSERT_TRUE(indexed.save(QString::fromStdString(file), "BMP"));
            ASSERT_EQ(QImage(QString::fromStdString(file)).format(), QImage::Format_Indexed8);
            WriteText(TQCMIBuilder::WorldFileNames(file)[0], WorldText(Place{}));
        } else {
            ASSERT_TRUE(MakePhoto(pic, Place{}, file, TQCMIBuilder::WorldFileNames(file)[0]));
        }
        B.SetTargetFileName(file + ".cmi");
        B.SetSourceFiles({file});
        B.SetCompression(0);
        B.SetMaxMosaicWidth(400);
        B.SetMaxMosaicHeight(400);
        B.SetMinMosaicWidth(20);
        B.SetMinMosaicHeight(20);
        ASSERT_TRUE(B.Build(false)) << B.GetErrorText();
        CmiFile r(file + ".cmi");
        ASSERT_TRUE(r.Ok);
        ASSERT_EQ(r.Index.Areas[0].Levels.size(), 3u);
        // The source as decoded by Qt's own reader.
        const QImage source = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(source.width(), 1333);
        for (int j = 0; j < 3; ++j) {
            const Level& lv = levels[j];
            SCOPED_TRACE(j);
            EXPECT_EQ(r.LevelRecord(0, j), (std::vector<int>{lv.w, lv.h, lv.rows, lv.columns}));
            platform::TBitmap32 want;
            AreaMean(source, lv.w, lv.h, want);
            for (int c = 0; c < lv.columns; ++c)
                for (int rr = 0; rr < lv.rows; ++rr) {
                    const TRect px{c * lv.tileW, rr * lv.tileH, c == lv.columns - 1 ? lv.w : (c + 1) * lv.tileW,
                                   rr == lv.rows - 1 ? lv.h : (rr + 1) * lv.tileH};
                    // The expected region goes through the same encoder, so
                    // that a wrong pixel shows and the JPEG loss does not.
                    platform::TBitmap32 region(px.Right - px.Left, px.Bottom - px.Top);
                    for (int y = px.Top; y < px.Bottom; ++y)
                        for (int x = px.Left; x < px.Right; ++x)
                            region.SetPixel(x - px.Left, y - px.Top, want.Pixel(x, y));
                    Bytes encoded;
                    ASSERT_TRUE(platform::EncodeJpeg(region, 100, false, encoded));
                    platform::WriteFileSafely(Dir / "want.jpg", std::string(encoded.begin(), encoded.end()));
                    const Bytes t = r.Tile(0, j, size_t(c * lv.rows + rr));
                    platform::WriteFileSafely(Dir / "tile.jpg", std::string(t.begin(), t.end()));
                    int w = 0, h = 0, ww = 0, wh = 0;
                    std::vector<uint32_t> got, expected;
                    ASSERT_TRUE(Djpeg(Dir / "tile.jpg", w, h, got));
                    ASSERT_TRUE(Djpeg(Dir / "want.jpg", ww, wh, expected));
                    ASSERT_EQ(w, px.Right - px.Left) << c << "," << rr;
                    ASSERT_EQ(h, px.Bottom - px.Top) << c << "," << rr;
                    platform::TBitmap32 decoded(w, h);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) decoded.SetPixel(x, y, expected[size_t(y) * size_t(w) + size_t(x)]);
                    EXPECT_LT(MeanDifference(decoded, {0, 0, w, h}, got), row.bound) << c << "," << rr;
                }
        }
    }
}

TEST_F(Builder, GreyTilesUseTheQualityOfTheCompression) {
    platform::TBitmap32 pic;
    Picture(pic, 300, 200, 50);
    ASSERT_TRUE(MakePhoto(pic, Place{}, Dir / "g.bmp", Dir / "g.bpw"));
    // The standard luminance table, in zig-zag order, scaled as libjpeg does.
    static const int kLum[64] = {16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,
                                 26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
                                 56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87,
                                 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
    for (int compression : {0, 30, 75, 100}) {
        SCOPED_TRACE(compression);
        B.SetTargetFileName(Dir / "g.cmi");
        B.SetSourceFiles({Dir / "g.bmp"});
        B.SetGrayScale(true);
        B.SetCompression(compression);
        ASSERT_TRUE(B.Build(true)) << B.GetErrorText();
        CmiFile r(Dir / "g.cmi");
        ASSERT_TRUE(r.Ok);
        const Bytes t = r.Tile(0, 0, 0);
        platform::TJpegInfo info;
        ASSERT_TRUE(platform::ReadJpegInfo(t.data(), t.size(), info));
        EXPECT_EQ(info.Components, 1);
        const int quality = std::max(1, 100 - compression);
        const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
        size_t at = 2;
        while (at + 4 < t.size() && !(t[at] == 0xFF && t[at + 1] == 0xDB)) at += 2 + size_t(t[at + 2] << 8 | t[at + 3]);
        ASSERT_LT(at + 5 + 64, t.size());
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(t[at + 5 + size_t(i)], std::clamp((kLum[i] * scale + 50) / 100, 1, 255)) << i;
    }
}

TEST_F(Builder, CompositesCloseSeamsAndTallSetsImport) {
    // Three photos side by side, 150 m each: the second layer (100 pixels
    // for 450 m) places them at 0, 33 and 67 with widths of 33.
    platform::TBitmap32 pic;
    Picture(pic, 300, 200, 50);
    std::vector<std::string> sources;
    for (int i = 0; i < 3; ++i) {
        Place p;
        p.Left += 150 * i;
        const std::string f = Dir / ("s" + std::to_string(i) + ".bmp");
        ASSERT_TRUE(MakePhoto(pic, p, f, TQCMIBuilder::WorldFileNames(f)[0]));
        sources.push_back(f);
    }
    B.SetTargetFileName(Dir / "set.cmi");
    B.SetSourceFiles(sources);
    B.SetCompositeMaxWidth(200);
    B.SetTransparentColor(RGBColor(255, 0, 255));
    ASSERT_TRUE(B.Build(false)) << B.GetErrorText();
    CmiFile r(Dir / "set.cmi");
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(Le32(r.File, 36), 4);
    ASSERT_EQ(r.Index.Composites.size(), 4u);
    const int widths[] = {200, 100, 50, 25};
    for (int k = 0; k < 4; ++k) {
        const TQCMIComposite& c = r.Index.Composites[size_t(k)];
        EXPECT_EQ(c.Width, widths[k]);
        const Bytes bmp(r.File.begin() + r.Index.DataStart + c.Offset, r.File.begin() + r.Index.DataStart + c.Offset + c.Size);
        platform::WriteFileSafely(Dir / "layer.bmp", std::string(bmp.begin(), bmp.end()));
        platform::TBitmap32 layer;
        ASSERT_TRUE(platform::LoadBitmapFile(layer, Dir / "layer.bmp"));
        EXPECT_EQ(layer.Width(), c.Width);
        EXPECT_EQ(layer.Height(), c.Height);
        // No column of the transparent colour inside the set.
        for (int x = 0; x < layer.Width(); ++x)
            ASSERT_NE(layer.PixelColor(x, layer.Height() / 2), RGBColor(255, 0, 255)) << "layer " << k << " x " << x;
    }
    // No thumbnails or work files stay.
    std::vector<platform::DirEntry> entries;
    platform::ListDirectory(Dir.Path(), entries);
    for (const auto& e : entries) EXPECT_EQ(e.name.find("CMIBuilder"), std::string::npos) << e.name;

    // A set 1000 wide and 1500 high at the import's settings: a first layer of 4.5 MB.
    sources.clear();
    for (int i = 0; i < 2; ++i) {
        Place p;
        p.Pixel = 5;
        p.Top -= 1000 * i;
        const std::string f = Dir / ("t" + std::to_string(i) + ".bmp");
        ASSERT_TRUE(MakePhoto(pic, p, f, TQCMIBuilder::WorldFileNames(f)[0]));
        sources.push_back(f);
    }
    // 300 x 200 pixels of 5 m: 1500 m x 1000 m each, stacked: 1500 wide, 2000 high.
    B.SetTargetFileName(Dir / "tall.cmi");
    B.SetSourceFiles(sources);
    B.SetCompositeMaxWidth(1000);
    B.SetMaxMosaicWidth(1000);
    B.SetMaxMosaicHeight(800);
    B.SetMinMosaicWidth(100);
    B.SetMinMosaicHeight(80);
    ASSERT_TRUE(B.Build(false)) << B.GetErrorText();
    CmiFile tall(Dir / "tall.cmi");
    ASSERT_TRUE(tall.Ok);
    ASSERT_EQ(tall.Index.Composites.size(), 4u);
    EXPECT_EQ(tall.Index.Composites[0].Width, 1000);
    EXPECT_EQ(tall.Index.Composites[0].Height, 1333);
    EXPECT_GT(tall.Index.Composites[0].Size, 2000000);
}

TEST_F(Builder, FailuresLeaveTheTargetAndNoWorkFiles) {
    platform::TBitmap32 pic;
    Picture(pic, 200, 150, 50);
    ASSERT_TRUE(MakePhoto(pic, Place{}, Dir / "ok.jpg", Dir / "ok.jgw"));
    platform::WriteFileSafely(Dir / "broken.jpg", "not a picture");
    platform::WriteFileSafely(Dir / "broken.jgw", WorldText(Place{}));
    platform::WriteFileSafely(Dir / "five.jpg", "x");
    platform::WriteFileSafely(Dir / "five.jgw", "0.5\n0\n0\n-0.5\n1750000\n");
    platform::WriteFileSafely(Dir / "word.jpg", "x");
    platform::WriteFileSafely(Dir / "word.jgw", "0.5\n0\n0\n-0.5\n1750000\nnorth\n");
    platform::WriteFileSafely(Dir / "none.jpg", "x");
    const std::string old = "an older compiled image";
    platform::WriteFileSafely(Dir / "t.cmi", old);
    struct Row {
        std::string target, source;
        int maxW, minW, maxH, minH;
        bool overwrite;
        std::string error;
    } rows[] = {
        {" ", "ok.jpg", 800, 80, 600, 60, true, "CMI file target not specified"},
        {"new/t.cmi", "ok.jpg", 400, 300, 600, 60, true, "Mosaic maximum width should be at least twice the minimum width"},
        {"new/t.cmi", "ok.jpg", 800, 80, 400, 300, true, "Mosaic maximum height should be at least twice the minimum height"},
        {"t.cmi", "ok.jpg", 800, 80, 600, 60, false, "Target file already exists"},
        {"t.cmi", "none.jpg", 800, 80, 600, 60, true, Dir / "none.jpg" + " does not have an associated world file."},
        {"t.cmi", "five.jpg", 800, 80, 600, 60, true, "Failed to import " + Dir / "five.jgw"},
        {"t.cmi", "word.jpg", 800, 80, 600, 60, true, "Failed to import " + Dir / "word.jgw"},
        {"t.cmi", "broken.jpg", 800, 80, 600, 60, true, "Failed to load source image (" + Dir / "broken.jpg" + ")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        B.SetTargetFileName(row.target == " " ? row.target : Dir / row.target);
        B.SetSourceFiles({Dir / row.source});
        B.SetMaxMosaicWidth(row.maxW);
        B.SetMinMosaicWidth(row.minW);
        B.SetMaxMosaicHeight(row.maxH);
        B.SetMinMosaicHeight(row.minH);
        EXPECT_FALSE(B.Build(row.overwrite));
        EXPECT_EQ(B.GetErrorText(), row.error);
        EXPECT_EQ(ReadAll(Dir / "t.cmi"), Bytes(old.begin(), old.end()));
        EXPECT_FALSE(platform::DirectoryExists(Dir / "new"));
    }
    // The output step fails (the disk fills as the file is written, past
    // every work file): the old file stays, and so does every other file of
    // the folder, a user's own file under any name among them.
    B.SetSourceFiles({Dir / "ok.jpg"});
    B.SetMaxMosaicWidth(800);
    B.SetMinMosaicWidth(80);
    B.SetMaxMosaicHeight(600);
    B.SetMinMosaicHeight(60);
    ASSERT_TRUE(B.Build(true)) << B.GetErrorText();
    const auto size = static_cast<rlim_t>(ReadAll(Dir / "t.cmi").size());
    platform::WriteFileSafely(Dir / "t.cmi", old);
    testsupport::PlaceUsersOwnFilesBeside(Dir / "t.cmi");
    const auto before = testsupport::FolderFiles(Dir.Path());
    {
        testsupport::DiskFull full(size - 1);
        EXPECT_FALSE(B.Build(true));
    }
    EXPECT_EQ(B.GetErrorText(), "Failed to create output file (" + Dir / "t.cmi" + ")...");
    EXPECT_EQ(testsupport::FolderFiles(Dir.Path()), before);
    // And a good build replaces it, and only it.
    EXPECT_TRUE(B.Build(true)) << B.GetErrorText();
    EXPECT_TRUE(CmiFile(Dir / "t.cmi").Ok);
    auto after = testsupport::FolderFiles(Dir.Path());
    auto others = before;
    after.erase("t.cmi");
    others.erase("t.cmi");
    EXPECT_EQ(after, others);
}

// The file's offsets are signed 32-bit numbers. The check is shown with a
// lowered limit set to the image data of a real build: the same set builds
// at exactly that size; one byte less refuses it (at the last composite),
// and a limit that the tiles already pass stops the build at the tiles.
// Either way the old target stays and no work file is left.
TEST_F(Builder, ASetPastTheFormatsOffsetsIsRefused) {
    EXPECT_EQ(B.GetOffsetLimit(), int64_t(2147483647));
    platform::TBitmap32 pic;
    Picture(pic, 300, 200, 50);
    std::vector<std::string> sources;
    for (int i = 0; i < 2; ++i) {
        Place p;
        p.Left += 150 * i;
        const std::string f = Dir / ("o" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(MakePhoto(pic, p, f, TQCMIBuilder::WorldFileNames(f)[0]));
        sources.push_back(f);
    }
    B.SetSourceFiles(sources);
    B.SetTargetFileName(Dir / "first.cmi");
    ASSERT_TRUE(B.Build(true)) << B.GetErrorText();
    CmiFile first(Dir / "first.cmi");
    ASSERT_TRUE(first.Ok);
    ASSERT_EQ(first.Index.Composites.size(), 4u);
    const int64_t imageData = int64_t(first.File.size()) - first.Index.DataStart;

    const std::string old = "an older compiled image";
    platform::WriteFileSafely(Dir / "t.cmi", old);
    B.SetTargetFileName(Dir / "t.cmi");
    struct Row {
        int64_t limit;
        bool builds;
    };
    for (const Row& row : std::vector<Row>{{imageData - 1, false}, {1000, false}, {imageData, true}}) {
        SCOPED_TRACE(row.limit);
        B.SetOffsetLimit(row.limit);
        EXPECT_EQ(B.Build(true), row.builds);
        if (row.builds) {
            EXPECT_EQ(ReadAll(Dir / "t.cmi"), first.File);
            continue;
        }
        EXPECT_EQ(B.GetErrorText(),
                  "The photos make more image data than a CMI file can hold (2 GB); build them in smaller sets");
        EXPECT_EQ(ReadAll(Dir / "t.cmi"), Bytes(old.begin(), old.end()));
        std::vector<platform::DirEntry> entries;
        platform::ListDirectory(Dir.Path(), entries);
        for (const auto& e : entries) {
            EXPECT_EQ(e.name.find("CMIBuilder"), std::string::npos) << e.name;
            EXPECT_EQ(e.name.find(".$$$"), std::string::npos) << e.name;
        }
    }
}

namespace {

// Every channel its own pattern, so that a swapped or shifted channel, row
// or column shows in the tiles.
void PlainBmpPicture(platform::TBitmap32& b, int w, int h) {
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y,
                       0xFF000000u | uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | uint32_t((x ^ y) & 0xFF));
}

} // namespace

// A plain 24-bit BMP is read from its rows as they lie: it compiles to the
// very bytes that the same photo read by Qt as 32-bit pixels (a PNG) does,
// in colour and grey, over several tiles and levels, with padded rows (an
// odd width). BMP files outside that plain form (rows top-down, rows
// missing) are read by Qt as before.
TEST_F(Builder, PlainBmpCompilesToTheBytesOfTheSamePhotoReadByQt) {
    platform::TBitmap32 pic;
    PlainBmpPicture(pic, 1001, 803);
    const std::string png = Dir / "p.png", bmp = Dir / "p.bmp", down = Dir / "down.bmp", cut = Dir / "cut.bmp";
    ASSERT_TRUE(pic.Image().convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(png), "PNG"));
    ASSERT_TRUE(platform::SaveBitmapFile(pic, bmp));
    // The same rows stored top-down (a negative height), and the file cut
    // short by a row and a half.
    const Bytes b = ReadAll(bmp);
    ASSERT_EQ(Le16(b, 28), 24);
    ASSERT_EQ(Le32(b, 14), 40);
    ASSERT_EQ(Le32(b, 22), 803);
    const size_t at = size_t(Le32(b, 10)), rowBytes = 3004; // 3003 bytes of pixels, padded
    ASSERT_EQ(b.size(), at + rowBytes * 803);
    Bytes flipped(b.begin(), b.begin() + ptrdiff_t(at));
    for (int i = 0; i < 4; ++i) flipped[22 + size_t(i)] = uint8_t(uint32_t(-803) >> (8 * i));
    for (int r = 802; r >= 0; --r)
        flipped.insert(flipped.end(), b.begin() + ptrdiff_t(at + rowBytes * size_t(r)),
                       b.begin() + ptrdiff_t(at + rowBytes * size_t(r + 1)));
    platform::WriteFileSafely(down, std::string(flipped.begin(), flipped.end()));
    platform::WriteFileSafely(cut, std::string(b.begin(), b.end() - ptrdiff_t(rowBytes * 3 / 2)));
    const Place place;
    for (const std::string& f : {png, bmp, down, cut}) WriteText(TQCMIBuilder::WorldFileNames(f)[0], WorldText(place));

    // What the loader gives: the plain file's rows as stored, the others as Qt reads them.
    struct Load {
        std::string file;
        QImage::Format format;
    } loads[] = {{bmp, QImage::Format_BGR888}, {down, QImage::Format_RGB32}, {png, QImage::Format_RGB32}};
    const QImage want = pic.Image().convertToFormat(QImage::Format_RGB32);
    for (const Load& l : loads) {
        SCOPED_TRACE(l.file);
        QImage image;
        std::string error;
        ASSERT_TRUE(TQCMIBuilder::LoadSourceImage(l.file, image, error)) << error;
        EXPECT_EQ(image.format(), l.format);
        EXPECT_TRUE(image.convertToFormat(QImage::Format_RGB32) == want);
    }
    {
        // Qt leaves the rows it could not read as they were allocated: only
        // the rows the file holds (all but the top two) can be compared.
        QImage image, qt = QImageReader(QString::fromStdString(cut)).read();
        std::string error;
        ASSERT_EQ(TQCMIBuilder::LoadSourceImage(cut, image, error), !qt.isNull());
        EXPECT_EQ(image.format(), qt.format());
        EXPECT_NE(image.format(), QImage::Format_BGR888);
        if (!qt.isNull())
            EXPECT_TRUE(image.copy(0, 2, 1001, 801) == qt.copy(0, 2, 1001, 801));
    }

    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        std::map<std::string, Bytes> built;
        for (const std::string& f : {png, bmp, down}) {
            B.SetTargetFileName(f + ".cmi");
            B.SetSourceFiles({f});
            B.SetGrayScale(grey);
            B.SetMaxMosaicWidth(400);
            B.SetMaxMosaicHeight(400);
            B.SetMinMosaicWidth(20);
            B.SetMinMosaicHeight(20);
            ASSERT_TRUE(B.Build(true)) << B.GetErrorText();
            built[f] = ReadAll(f + ".cmi");
        }
        CmiFile r(png + ".cmi");
        ASSERT_TRUE(r.Ok);
        ASSERT_EQ(r.Index.Areas[0].Levels.size(), 2u);
        ASSERT_EQ(r.Index.Areas[0].Levels[0].TileOffsets.size(), 5u);
        EXPECT_TRUE(built[bmp] == built[png]);
        EXPECT_TRUE(built[down] == built[png]);
    }
}
