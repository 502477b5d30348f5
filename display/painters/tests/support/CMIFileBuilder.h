#pragma once
// Writes compiled image files (".cmi") for the renderer's tests, laid out as
// the image builder writes them: the head, the 88-byte descriptor, the index
// stream (area directory, then per area its level records and tile-offset
// tables, column by column, each column top to bottom) and the image stream
// (JPEG tiles of every area level by level, then four 24-bit BMP composites).
//
// The areas are pixel rectangles of one source picture that covers the
// image's world rectangle; a synthetic picture of numbered, coloured squares
// makes any misplaced tile obvious.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "foundation/base/QGeom.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Jpeg.h"

namespace cmitest {

struct LevelInfo {
    int Width = 0, Height = 0, Rows = 0, Columns = 0;
    std::vector<int64_t> TileOffsets; // from the data area
};

struct AreaInfo {
    TRect Pixels{};
    TRect World{};
    std::vector<LevelInfo> Levels;
};

struct CMIFixture {
    const platform::TBitmap32* Source = nullptr;
    TRect World{};             // of the whole source, y up; a whole number of decimetres per pixel
    std::vector<TRect> Areas;  // pixel rectangles of the source
    int MaxWidth = 800, MaxHeight = 600, MinWidth = 80, MinHeight = 60;
    int Quality = 92;
    bool Composites = true;
    int CompositeMaxWidth = 400;
    TColor Transparent = 0xFF00FF; // magenta

    // Filled by Build.
    std::vector<AreaInfo> Layout;
    int64_t IndexSize = 0;
    int64_t DataStart = 0;
    std::vector<int> CompositeWidths;
};

inline void Put32(std::string& s, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(uint32_t(v) >> (8 * i));
}
inline void Put16(std::string& s, size_t at, int v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}
inline void Append32(std::string& s, int32_t v) {
    s.resize(s.size() + 4);
    Put32(s, s.size() - 4, v);
}

// How many times the side is divided by 8 (rounding each time) until it is
// at or below the minimum; at least 1.
inline int LevelsFor(int side, int minimum) {
    int n = 1;
    double v = side;
    for (;;) {
        v = std::nearbyint(v / 8);
        if (v <= minimum) return n;
        ++n;
    }
}

inline void Copy(const platform::TBitmap32& from, const TRect& r, platform::TBitmap32& to) {
    to.SetSize(r.Right - r.Left, r.Bottom - r.Top);
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) to.SetPixel(x - r.Left, y - r.Top, from.Pixel(x, y));
}

inline void Scaled(const QImage& from, int w, int h, platform::TBitmap32& to, bool smooth) {
    const QImage s = from.scaled(w, h, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
    to.SetSize(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(to.Image().scanLine(y), s.constScanLine(y), size_t(w) * 4);
}

// A 24-bit bottom-up Windows bitmap with its file header.
inline std::string Bmp24(const platform::TBitmap32& b) {
    const int w = b.Width(), h = b.Height(), stride = (w * 3 + 3) & ~3;
    std::string s(54 + size_t(stride) * size_t(h), '\0');
    s[0] = 'B', s[1] = 'M';
    Put32(s, 2, int32_t(s.size()));
    Put32(s, 10, 54);
    Put32(s, 14, 40);
    Put32(s, 18, w);
    Put32(s, 22, h);
    Put16(s, 26, 1);
    Put16(s, 28, 24);
    Put32(s, 34, int32_t(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = b.Pixel(x, h - 1 - y);
            const size_t at = 54 + size_t(y) * size_t(stride) + size_t(x) * 3;
            s[at] = char(p & 0xFF), s[at + 1] = char((p >> 8) & 0xFF), s[at + 2] = char((p >> 16) & 0xFF);
        }
    return s;
}

// The file's bytes; the layout is recorded in the fixture.
inline std::string BuildCMI(CMIFixture& f) {
    const platform::TBitmap32& src = *f.Source;
    const int64_t dmPerPixel = (int64_t(f.World.Right) - f.World.Left) / src.Width();
    std::string index, image;
    const int n = int(f.Areas.size());
    index.assign(size_t(20 * n), '\0');
    f.Layout.clear();
    std::string blocks;
    for (int a = 0; a < n; ++a) {
        const TRect px = f.Areas[size_t(a)];
        AreaInfo info;
        info.Pixels = px;
        info.World = {int32_t(f.World.Left + px.Left * dmPerPixel), int32_t(f.World.Top - px.Top * dmPerPixel),
                      int32_t(f.World.Left + px.Right * dmPerPixel), int32_t(f.World.Top - px.Bottom * dmPerPixel)};
        const int W = px.Right - px.Left, H = px.Bottom - px.Top;
        const int L = std::min(LevelsFor(W, f.MinWidth), LevelsFor(H, f.MinHeight));
        platform::TBitmap32 whole;
        Copy(src, px, whole);
        std::string block;
        block.resize(2 + 12 * size_t(L));
        Put16(block, 0, L);
        std::string tables;
        for (int j = 0; j < L; ++j) {
            const double div = std::pow(8.0, j);
            LevelInfo level;
            level.Width = int(std::nearbyint(W / div));
            level.Height = int(std::nearbyint(H / div));
            level.Columns = std::max(1, level.Width / f.MaxWidth);
            level.Rows = std::max(1, level.Height / f.MaxHeight);
            const size_t rec = 2 + 12 * size_t(j);
            Put16(block, rec, level.Width);
            Put16(block, rec + 2, level.Height);
            Put16(block, rec + 4, level.Rows);
            Put16(block, rec + 6, level.Columns);
            Put32(block, rec + 8, int32_t(tables.size()));
            platform::TBitmap32 levelImage;
            if (j == 0) Copy(whole, {0, 0, W, H}, levelImage);
            else Scaled(whole.Image(), level.Width, level.Height, levelImage, true);
            const int tw = level.Width / level.Columns, th = level.Height / level.Rows;
            for (int c = 0; c < level.Columns; ++c)
                for (int r = 0; r < level.Rows; ++r) {
                    const TRect t{c * tw, r * th, c == level.Columns - 1 ? level.Width : (c + 1) * tw,
                                  r == level.Rows - 1 ? level.Height : (r + 1) * th};
                    platform::TBitmap32 tile;
                    Copy(levelImage, t, tile);
                    std::vector<uint8_t> jpeg;
                    platform::EncodeJpeg(tile, f.Quality, false, jpeg);
                    level.TileOffsets.push_back(int64_t(image.size()));
                    Append32(tables, int32_t(image.size()));
                    image.append(jpeg.begin(), jpeg.end());
                }
            level.TileOffsets.push_back(int64_t(image.size()));
            Append32(tables, int32_t(image.size()));
            info.Levels.push_back(std::move(level));
        }
        Put32(index, size_t(20 * a), info.World.Left);
        Put32(index, size_t(20 * a + 4), info.World.Top);
        Put32(index, size_t(20 * a + 8), info.World.Right);
        Put32(index, size_t(20 * a + 12), info.World.Bottom);
        Put32(index, size_t(20 * a + 16), int32_t(blocks.size()));
        blocks += block + tables;
        f.Layout.push_back(std::move(info));
    }
    index += blocks;

    std::string descriptor(88, '\0');
    Put32(descriptor, 8, f.World.Left);
    Put32(descriptor, 12, f.World.Top);
    Put32(descriptor, 16, f.World.Right);
    Put32(descriptor, 20, f.World.Bottom);
    Put32(descriptor, 24, n);
    Put32(descriptor, 32, int32_t(f.Transparent));
    f.CompositeWidths.clear();
    if (f.Composites) {
        Put32(descriptor, 28, 4);
        const double setW = double(f.World.Right) - f.World.Left, setH = double(f.World.Top) - f.World.Bottom;
        for (int k = 0; k < 4; ++k) {
            const int w = int(std::nearbyint(f.CompositeMaxWidth / std::pow(2.0, k)));
            const int h = int(std::nearbyint(w * setH / setW));
            platform::TBitmap32 layer;
            // Stretched smoothly: uniform parts, such as a square of the
            // transparent colour, keep their exact colour.
            Scaled(src.Image(), w, h, layer, true);
            const std::string bmp = Bmp24(layer);
            const size_t rec = 36 + 12 * size_t(k);
            Put16(descriptor, rec, w);
            Put16(descriptor, rec + 2, h);
            Put32(descriptor, rec + 4, int32_t(bmp.size()));
            Put32(descriptor, rec + 8, int32_t(image.size()));
            image += bmp;
            f.CompositeWidths.push_back(w);
        }
    }
    Put32(descriptor, 84, int32_t(index.size()));
    f.IndexSize = int64_t(index.size());
    f.DataStart = 96 + f.IndexSize;
    std::string file(8, '\0');
    Put32(file, 0, int32_t(0x2743715A));
    return file + descriptor + index + image;
}

// Squares of `cell` pixels, each its own colour and number, over soft ramps.
inline void NumberedSquares(platform::TBitmap32& b, int w, int h, int cell) {
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    int n = 0;
    QFont font("Liberation Sans");
    font.setPixelSize(std::max(8, cell / 3));
    p.setFont(font);
    for (int y = 0; y < h; y += cell)
        for (int x = 0; x < w; x += cell, ++n) {
            const int r = 60 + (n * 37) % 160, g = 60 + (n * 71) % 160, bl = 60 + (n * 113) % 160;
            p.fillRect(x, y, cell, cell, QColor(r, g, bl));
            p.setPen(QColor(255 - r, 255 - g, 255 - bl));
            p.drawText(QRect(x, y, cell, cell), Qt::AlignCenter, QString::number(n));
        }
    p.end();
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(b.Image().scanLine(y), img.constScanLine(y), size_t(w) * 4);
}

} // namespace cmitest
