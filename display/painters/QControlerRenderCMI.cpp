/*
 * Draws a tiled geo image file into a view, either from one small composite picture of the whole
 * image or from the JPEG tiles of its areas. DrawGeoImage opens the file, parses its index or
 * takes the cached one, chooses the composite or a level for each area by on-screen width, and
 * hands each picture to DrawPiece, which reads, decodes, clips and paints it. The view, target and
 * item are kept in members during that call. BeginPass and EndPass bracket a pass of such calls:
 * lists of tiles shared between them prevent repeats and close one-pixel gaps.
 */
#include "display/painters/QControlerRenderCMI.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QPainter>
#include <QPen>

#include "foundation/base/QMath.h"
#include "foundation/base/QSError.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/BmpData.h"
#include "platform/gfx/Jpeg.h"

using platform::TBitmap32;

namespace {

int32_t Le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
int32_t Le16(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8); }

// Pixel values far outside any bitmap are held inside 32 bits.
int32_t ClampedPixel(double v) {
    // NaN fails this comparison too and ends at the lower limit. Values in between are cut toward
    // zero, not rounded.
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return int32_t(v);
}
int32_t RoundPixel(double v) { return RoundNearest(std::clamp(v, -1e9, 1e9)); }

// Reads area i: a 20-byte record with the world rectangle and the place of its level table,
// counted from the end of the area records. The table is a 16-bit level count followed by 12-byte
// level records, each pointing to its tile offsets, counted from the end of those records. Each
// place is checked against indexSize before it is read; the caller must have made sure that the
// area records themselves fit. On false the area may be partly filled.
bool ParseArea(const std::vector<uint8_t>& block, int64_t indexSize, int64_t areaCount, int64_t i,
               int64_t dataSize, TQCMIArea& area) {
    const uint8_t* rec = block.data() + 20 * i;
    area.World = {Le32(rec), Le32(rec + 4), Le32(rec + 8), Le32(rec + 12)};
    if (area.World.Right <= area.World.Left || area.World.Top <= area.World.Bottom) return false;
    const int64_t tableAt = 20 * areaCount + int64_t(Le32(rec + 16));
    if (tableAt < 20 * areaCount || tableAt + 2 > indexSize) return false;
    const int64_t levelCount = Le16(block.data() + tableAt);
    const int64_t recordsEnd = tableAt + 2 + 12 * levelCount;
    if (levelCount == 0 || recordsEnd > indexSize) return false;
    area.Levels.resize(size_t(levelCount));
    for (int64_t k = 0; k < levelCount; ++k) {
        const uint8_t* lr = block.data() + tableAt + 2 + 12 * k;
        TQCMILevel& level = area.Levels[size_t(k)];
        level.Width = Le16(lr);
        level.Rows = Le16(lr + 4);
        level.Columns = Le16(lr + 6);
        if (level.Width <= 0 || level.Rows <= 0 || level.Columns <= 0) return false;
        const int64_t offsetsAt = recordsEnd + std::llabs(int64_t(Le32(lr + 8)));
        // One offset more than there are tiles, so that tile t runs from offset t to offset t + 1.
        // A level of 4 rows and 3 columns has 13.
        const int64_t count = int64_t(level.Rows) * int64_t(level.Columns) + 1;
        if (offsetsAt + 4 * count > indexSize) return false;
        level.TileOffsets.resize(size_t(count));
        int64_t previous = 0;
        for (int64_t t = 0; t < count; ++t) {
            // Equal neighbours are accepted and mean an empty tile, which DrawPiece refuses by its
            // size.
            const int64_t o = Le32(block.data() + offsetsAt + 4 * t);
            // Ascending, inside the data area and the file.
            if (o < previous || o > dataSize) return false;
            level.TileOffsets[size_t(t)] = previous = o;
        }
    }
    return true;
}

// The slot is a local static, so it is ready whenever it is first asked for, even while other
// static objects are being built.
TQControlerRenderCMIBase*& QControlerRenderCMIBaseInstance() {
    static TQControlerRenderCMIBase* instance = nullptr;
    return instance;
}

// Deletes an instance still held at program end; the base destructor then empties the slot.
struct QControlerRenderCMIBaseFinalizer {
    ~QControlerRenderCMIBaseFinalizer() { delete QControlerRenderCMIBaseInstance(); }
} qControlerRenderCMIBaseFinalizer;

void Outline(TBitmap32& target, const TRect& r, TColor color, int width, const TRect& clip) {
    QPainter p(&target.Image());
    p.setClipRect(QRect(clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top));
    QPen pen(QColor(ColorRed(color), ColorGreen(color), ColorBlue(color)));
    pen.setWidth(width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // QPainter draws a rectangle's outline one pixel beyond its width and height, hence the - 1:
    // with a one-pixel pen the line stays within r.
    p.drawRect(QRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1));
}

} // namespace

// The file is a 96-byte header, the index and then the data area, from which composite and tile
// offsets count. d must hold the header and block the index. False means the image cannot be drawn
// at all; damage to the composites or to a single area just drops that part, and the rest stays
// usable.
bool TQCMIIndex::Parse(const uint8_t* d, const std::vector<uint8_t>& block, int64_t fileSize) {
    Areas.clear();
    Composites.clear();
    World = {Le32(d + 8), Le32(d + 12), Le32(d + 16), Le32(d + 20)};
    const int64_t areaCount = Le32(d + 24);
    const int64_t compositeCount = Le32(d + 28);
    Transparent = TColor(uint32_t(Le32(d + 32)) & 0x00FFFFFFu);
    IndexSize = std::llabs(int64_t(Le32(d + 84)));
    DataStart = 96 + IndexSize;
    if (World.Right <= World.Left || World.Top <= World.Bottom) return false;
    // The composite records take 12 bytes each from byte 36, so four of them end at 84, where the
    // index size stands; a higher count would read past them.
    if (areaCount < 0 || compositeCount < 0 || compositeCount > 4 || DataStart > fileSize) return false;
    // ParseArea checks its reads against IndexSize alone, so the block must really be that long.
    if (int64_t(block.size()) < IndexSize) return false;
    const int64_t dataSize = fileSize - DataStart;
    for (int64_t k = 0; k < compositeCount; ++k) {
        const uint8_t* rec = d + 36 + 12 * k;
        TQCMIComposite c{Le16(rec), Le16(rec + 2), Le32(rec + 4), Le32(rec + 8)};
        // A damaged record drops the composites; the tiles still draw.
        if (c.Width <= 0 || c.Size <= 0 || c.Offset < 0 || c.Offset + c.Size > dataSize) {
            Composites.clear();
            break;
        }
        Composites.push_back(c);
    }
    if (20 * areaCount > IndexSize) return true; // no usable areas
    Areas.resize(size_t(areaCount));
    for (int64_t i = 0; i < areaCount; ++i) {
        TQCMIArea& area = Areas[size_t(i)];
        area.Valid = ParseArea(block, IndexSize, areaCount, i, dataSize, area);
        // The area keeps its place in the list, and drawing skips it by its Valid flag.
        if (!area.Valid) area.Levels.clear();
    }
    return true;
}

// ---- the singleton -----------------------------------------------------------

TQControlerRenderCMIBase* TQControlerRenderCMIBase::AccessInstance(int request, CreateFn create) {
    // Request 0 returns the instance or null, 1 creates it when there is none, and 2 deletes it.
    // The create function matters just for the call that does the creating.
    TQControlerRenderCMIBase*& instance = QControlerRenderCMIBaseInstance();
    switch (request) {
    case 0: return instance;
    case 1:
        if (!instance) instance = create ? create() : New();
        return instance;
    case 2:
        delete instance;
        instance = nullptr;
        return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TQControlerRenderCMIBase::~TQControlerRenderCMIBase() {
    // Another object of this class being destroyed must not empty the slot of the shared one.
    if (QControlerRenderCMIBaseInstance() == this) QControlerRenderCMIBaseInstance() = nullptr;
}

// ---- the renderer --------------------------------------------------------------

TQControlerRenderCMI::TQControlerRenderCMI() = default;
TQControlerRenderCMI::~TQControlerRenderCMI() = default;

// Must come before the first image of a pass: tiles left in PassTiles would be taken as already
// drawn, and old rectangles in DrawnTiles would pull new tiles toward them.
void TQControlerRenderCMI::BeginPass() {
    DrawnTiles.clear();
    PassTiles.clear();
}

void TQControlerRenderCMI::EndPass() {
    PassTiles.clear();
    Picture.reset();
    // clear() keeps the memory, so the capacity is what tells how much is still held.
    Bytes.clear();
    // Tile-sized buffers are kept for the next pass; a large composite's is not.
    if (Bytes.capacity() > (size_t(1) << 20)) Bytes.shrink_to_fit();
}

// Composites are expected widest first. Takes the last one in the leading run that is still wider
// than d; -1, when even the first is narrower, sends the caller to the tiles. With widths 4000,
// 2000 and 1000, d = 1500 gives 1 and d = 5000 gives -1.
int TQControlerRenderCMI::ChooseComposite(const std::vector<TQCMIComposite>& composites, int32_t d) {
    if (composites.empty() || composites[0].Width < d) return -1;
    int l = 0;
    for (size_t k = 1; k < composites.size() && composites[k].Width > d; ++k) l = int(k);
    return l;
}

// Levels are expected widest first, and the narrowest one still wider than the area on screen is
// taken. With widths 8000, 4000 and 2000, an area 3000 pixels wide gets level 1. An area wider
// than level 0 uses level 0 enlarged.
int TQControlerRenderCMI::ChooseLevel(const std::vector<TQCMILevel>& levels, int32_t areaPixelWidth) {
    int l = 0;
    for (size_t k = 1; k < levels.size() && areaPixelWidth < levels[k].Width; ++k) l = int(k);
    return l;
}

// Picks the strongest JPEG reduction that still leaves the tile at least as wide as it is shown. A
// tile 256 wide shown at 60 pixels is at 23 percent, so it is decoded at a quarter, 64 pixels.
int TQControlerRenderCMI::DecodeScaleFor(int32_t onScreenWidth, int32_t storedWidth) {
    if (storedWidth <= 0) return 1;
    const int32_t p = RoundPixel(double(onScreenWidth) / storedWidth * 100);
    return p < 13 ? 8 : p < 25 ? 4 : p < 50 ? 2 : 1;
}

// World y runs up and pixel y down, so the top is measured from the view's top. The size is
// rounded after adding a half, which widens fractions: 10.2 pixels become 11, so neighbours tend
// to overlap rather than part. Position and size are each held to a thousand million, so that
// their sum still fits 32 bits.
TRect TQControlerRenderCMI::PiecePixelRect(const TRect& w, const TRect& vw, const TRect& vp, double scale) {
    TRect r;
    r.Left = ClampedPixel((double(w.Left) - vw.Left) * scale) + vp.Left;
    r.Top = ClampedPixel((double(vw.Top) - w.Top) * scale) + vp.Top;
    r.Right = r.Left + RoundPixel((double(w.Right) - w.Left) * scale + 0.5);
    r.Bottom = r.Top + RoundPixel((double(w.Top) - w.Bottom) * scale + 0.5);
    return r;
}

namespace {
bool CornerStrictlyInside(const TRect& a, const TRect& b) {
    auto in = [&](int32_t x, int32_t y) { return b.Left < x && x < b.Right && b.Top < y && y < b.Bottom; };
    return in(a.Left, a.Top) || in(a.Right, a.Top) || in(a.Left, a.Bottom) || in(a.Right, a.Bottom);
}
bool SpanYStrictlyInside(const TRect& a, const TRect& b) { return a.Top > b.Top && a.Bottom < b.Bottom; }
bool SpanXStrictlyInside(const TRect& a, const TRect& b) { return a.Left > b.Left && a.Right < b.Right; }
} // namespace

// Closes a gap of exactly one pixel to a tile drawn earlier in the pass by moving the new tile's
// edge onto the old one. Besides overlapping corners, one tile's span along the shared side must
// lie strictly within the other's. With an earlier tile spanning rows 0 to 100 and ending at x =
// 50, a new one in rows 20 to 80 starting at 51 is moved to 50.
TRect TQControlerRenderCMI::JoinDrawnTile(TRect r) {
    for (const TRect& l : DrawnTiles) {
        const bool corner = CornerStrictlyInside(r, l) || CornerStrictlyInside(l, r);
        if (corner || SpanYStrictlyInside(r, l) || SpanYStrictlyInside(l, r)) {
            if (r.Left == l.Right + 1) r.Left = l.Right;
            if (l.Left == r.Right + 1) r.Right = l.Left;
        }
        if (corner || SpanXStrictlyInside(r, l) || SpanXStrictlyInside(l, r)) {
            if (r.Top == l.Bottom + 1) r.Top = l.Bottom;
            if (l.Top == r.Bottom + 1) r.Bottom = l.Top;
        }
    }
    // The cap bounds the search made for each tile; tiles beyond it are still joined to the listed
    // ones.
    if (int32_t(DrawnTiles.size()) < kMaxDrawnTiles) DrawnTiles.push_back(r);
    return r;
}

// Returns the summed share of the view that the pieces cover, 0 when nothing was drawn. An
// exception ends the drawing quietly: what was painted stays, its share is returned, and the
// cleanup below the try block still runs.
double TQControlerRenderCMI::DrawGeoImage(TQMOGeoImageProxy* item, bool retry, bool showBorders,
                                          bool& compositeDrawn, double scale, const TRect& viewWorld,
                                          const TRect& viewPixel, TQImageStretchResampling resampling,
                                          uint8_t opacity, TBitmap32& target) {
    compositeDrawn = false;
    if (!item || !item->EnsureHeader(retry) || target.Empty() || !(scale > 0)) return 0;
    double sum = 0;
    try {
        if (!File.Open(item->GetSourceFile(), platform::File::ForRead)) return 0;
        FileSize = File.Size();
        FilePos = 0;
        const auto& descriptor = item->GetHeader();
        const std::vector<uint8_t>& block = item->GetExtraBlock();
        // One parsed index is kept. It serves again when file size, index block and header bytes
        // are the same, so repainting one image does not parse it anew.
        if (FileSize != CachedFileSize || block != CachedBlock ||
            !std::equal(descriptor.begin(), descriptor.end(), CachedDescriptor.begin(), CachedDescriptor.end())) {
            // Forgotten first, so that a parse cut short is never taken as cached.
            CachedFileSize = -1;
            CachedValid = CachedIndex.Parse(descriptor.data(), block, FileSize);
            CachedDescriptor.assign(descriptor.begin(), descriptor.end());
            CachedBlock = block;
            CachedFileSize = FileSize;
        }
        const TQCMIIndex& index = CachedIndex;
        if (!CachedValid) {
            File.Close();
            return 0;
        }
        if (!WorldRectsIntersect(index.World, viewWorld)) {
            File.Close();
            return 0;
        }
        // DrawPiece works from these members. The pointers refer to the caller's objects and are
        // therefore reset before returning.
        Item = item;
        Index = &index;
        Target = &target;
        Opacity = opacity;
        ViewWorld = viewWorld;
        ViewPixel = viewPixel;
        Scale = scale;
        ShowBorders = showBorders;
        Grayscale = item->GetGrayscale();
        Painter.SetResampling(resampling == isrNearest  ? TQPaintImage32::rsNearest
                              : resampling == isrLinear ? TQPaintImage32::rsLinear
                                                        : TQPaintImage32::rsDraft);
        if (!Picture) Picture = std::make_unique<TBitmap32>();
        // The pieces share one painter; outlines paint the target on their own.
        if (!showBorders) Painter.Begin(target);

        const int32_t d = RoundPixel((double(index.World.Right) - index.World.Left) * scale);
        const int l = ChooseComposite(index.Composites, d);
        if (l >= 0) {
            const TQCMIComposite& c = index.Composites[size_t(l)];
            Piece piece{index.World, c.Offset, c.Size, c.Width, true, false};
            const double f = DrawPiece(piece);
            sum += f;
            // The flag is set just when the composite reached the view; if it fails, no tiles are
            // tried in this call.
            compositeDrawn = f > 0;
        } else if (!index.Composites.empty() || d > 0) {
            for (const TQCMIArea& area : index.Areas) {
                if (!area.Valid || !WorldRectsIntersect(area.World, viewWorld)) continue;
                const TRect ar = PiecePixelRect(area.World, viewWorld, viewPixel, scale);
                const int32_t aw = ar.Right - ar.Left, ah = ar.Bottom - ar.Top;
                if (aw <= 0 || ah <= 0) continue;
                const TQCMILevel& level = area.Levels[size_t(ChooseLevel(area.Levels, aw))];
                const int32_t cols = level.Columns, rows = level.Rows;
                const double colW = double(aw) / cols, rowH = double(ah) / rows;
                // Columns and rows count from 1. With columns 100 pixels wide from x = 0 and a
                // view from 250 to 420, c0 stops at 3 and c1 at 5, so the columns outside the view
                // are neither read nor decoded.
                int32_t c0 = 1, r0 = 1;
                while (c0 < cols && viewPixel.Left > ar.Left + c0 * colW) ++c0;
                int32_t c1 = c0;
                while (c1 < cols && viewPixel.Right > ar.Left + c1 * colW) ++c1;
                while (r0 < rows && viewPixel.Top > ar.Top + r0 * rowH) ++r0;
                int32_t r1 = r0;
                while (r1 < rows && viewPixel.Bottom > ar.Top + r1 * rowH) ++r1;
                const double areaW = double(area.World.Right) - area.World.Left;
                const double areaH = double(area.World.Top) - area.World.Bottom;
                // Whole division leaves a remainder, which goes to the last column: a width of
                // 1000 in 3 columns is stored as 333, 333 and 334. Rows work the same way.
                const int32_t stored = level.Width / cols;
                // The level stores only a width: its height follows from the area's shape.
                const double levelH = std::clamp(std::nearbyint(double(level.Width) * areaH / areaW), 1.0, 1e9);
                const int32_t storedH = int32_t(levelH) / rows;
                for (int32_t c = c0; c <= c1; ++c) {
                    // The column's tiles follow each other in the file: one read for all.
                    const size_t first = size_t(c - 1) * size_t(rows) + size_t(r0 - 1);
                    const int64_t runAt = level.TileOffsets[first];
                    // When the joint read fails or is too large, Data stays null and DrawPiece
                    // reads each tile by itself.
                    const bool run = ReadRun(index.DataStart + runAt,
                                             level.TileOffsets[first + size_t(r1 - r0 + 1)] - runAt);
                    for (int32_t r = r0; r <= r1; ++r) {
                        Piece p;
                        // Each edge is worked out from the area's own edge, so rounding errors do
                        // not add up over the columns, and the last tile ends exactly on the
                        // area's border.
                        p.World.Left = RoundPixel(area.World.Left + (c - 1) * areaW / cols);
                        p.World.Top = RoundPixel(area.World.Top - (r - 1) * areaH / rows);
                        p.World.Right = c == cols ? area.World.Right : p.World.Left + RoundPixel(areaW / cols);
                        p.World.Bottom = r == rows ? area.World.Bottom : p.World.Top - RoundPixel(areaH / rows);
                        p.StoredWidth = c == cols ? level.Width - stored * (cols - 1) : stored;
                        p.StoredHeight = r == rows ? int32_t(levelH) - storedH * (rows - 1) : storedH;
                        // Tiles are numbered down the columns: with 4 rows, column 3 and row 2 is
                        // tile 2 * 4 + 1 = 9.
                        const size_t t = size_t(c - 1) * size_t(rows) + size_t(r - 1);
                        p.Offset = level.TileOffsets[t];
                        p.Size = level.TileOffsets[t + 1] - p.Offset;
                        p.FollowsPrevious = r > r0;
                        // Points into Bytes, which must not be resized before the column is
                        // finished; DrawPiece leaves it alone when Data is set.
                        if (run) p.Data = Bytes.data() + (p.Offset - runAt);
                        sum += DrawPiece(p);
                    }
                }
            }
        }
        if (showBorders) {
            const TPoint a = WorldToPixel({index.World.Left, index.World.Top}, viewPixel, viewWorld, scale);
            const TPoint b = WorldToPixel({index.World.Right, index.World.Bottom}, viewPixel, viewWorld, scale);
            Outline(target, InflateRectBy(TRect{a.X, a.Y, b.X, b.Y}, 1), 0x00FF00, 1, viewPixel);
        }
    } catch (...) {
    }
    Painter.End();
    File.Close();
    Index = nullptr;
    Item = nullptr;
    Target = nullptr;
    return sum;
}

// Reads a stretch of the file into Bytes in one go. False for an empty stretch, one above
// kMaxRunBytes or past the file's end, and for a short read, after which Bytes must not be used.
bool TQControlerRenderCMI::ReadRun(int64_t at, int64_t size) {
    if (size <= 0 || size > kMaxRunBytes || at + size > FileSize) return false;
    if (!File.Seek(at)) return false;
    ++Stats.Seeks;
    Bytes.resize(size_t(size));
    const int64_t got = File.Read(Bytes.data(), Bytes.size());
    // -1 matches no offset, so the next read has to seek.
    FilePos = got > 0 ? at + got : -1;
    if (got != size) return false;
    Stats.BytesRead += got;
    return true;
}

// Returns the piece's share of the view's area, or 0 when it is refused, unreadable, out of view
// or already drawn in this pass. A bad piece does not stop the others.
double TQControlerRenderCMI::DrawPiece(const Piece& piece) {
    if (piece.Size <= 0 || piece.Size > kMaxPieceBytes) {
        ++Stats.PiecesRefused;
        return 0;
    }
    const int64_t at = Index->DataStart + piece.Offset;
    if (at + piece.Size > FileSize) {
        ++Stats.PiecesRefused;
        return 0;
    }
    const uint8_t* data = piece.Data;
    if (!data) {
        // A tile that begins where the last read ended needs no seek.
        if (!(piece.FollowsPrevious && FilePos == at)) {
            if (!File.Seek(at)) return 0;
            ++Stats.Seeks;
        }
        Bytes.resize(size_t(piece.Size));
        const int64_t got = File.Read(Bytes.data(), Bytes.size());
        FilePos = got > 0 ? at + got : -1;
        if (got != piece.Size) return 0;
        Stats.BytesRead += got;
        data = Bytes.data();
    }

    const TRect rect = PiecePixelRect(piece.World, ViewWorld, ViewPixel, Scale);
    const int32_t pw = rect.Right - rect.Left, ph = rect.Bottom - rect.Top;
    if (pw <= 0 || ph <= 0) return 0;
    TBitmap32& picture = *Picture;
    // A composite is decoded before clipping, since its size in pixels is known just from the
    // decoded picture; a tile's comes from its JPEG header, so that part of it can be decoded.
    if (piece.Composite) {
        if (!platform::DecodeBitmapData(data, size_t(piece.Size), picture)) {
            ++Stats.PiecesRefused;
            return 0;
        }
        ++Stats.CompositesDecoded;
    }
    const bool inside = rect.Left >= ViewPixel.Left && rect.Top >= ViewPixel.Top && rect.Right <= ViewPixel.Right &&
                        rect.Bottom <= ViewPixel.Bottom;
    const TRect clamped = inside ? rect : ConstrainRect(rect, ViewPixel);
    const int32_t cw = clamped.Right - clamped.Left, ch = clamped.Bottom - clamped.Top;
    if (cw <= 0 || ch <= 0) return 0;
    // The part of the picture (at its decoded size) that the view shows.
    auto shown = [&](int32_t picW, int32_t picH) {
        if (inside) return TRect{0, 0, picW, picH};
        TRect r;
        // The limits keep at least one pixel. For a picture 256 wide drawn over 200 pixels from x
        // = -50 in a view starting at 0, the left edge is 256 * 50 / 200 = 64 and the width 256 *
        // 150 / 200 = 192.
        r.Left = std::min(picW - 1, RoundPixel(double(picW) * (clamped.Left - rect.Left) / pw));
        r.Top = std::min(picH - 1, RoundPixel(double(picH) * (clamped.Top - rect.Top) / ph));
        r.Right = r.Left + std::max(1, RoundPixel(double(picW) * cw / pw));
        r.Bottom = r.Top + std::max(1, RoundPixel(double(picH) * ch / ph));
        return r;
    };
    TRect source;
    if (piece.Composite) {
        source = shown(picture.Width(), picture.Height());
    } else {
        // The tile is entered before it is decoded, so a damaged one is not tried again in this
        // pass. One with nothing in view has already returned above and is not entered.
        if (!PassTiles.emplace(Item, piece.Offset).second) {
            ++Stats.PiecesShared;
            return 0;
        }
        platform::TJpegDecodeOptions o;
        // A tile declaring far more pixels than its level and area hold is not decoded.
        o.MaxWidth = 2 * piece.StoredWidth + 16;
        o.MaxHeight = 2 * piece.StoredHeight + 16;
        o.ScaleDenom = DecodeScaleFor(pw, piece.StoredWidth);
        o.Grayscale = Grayscale;
        platform::TJpegInfo info;
        if (!platform::ReadJpegInfo(data, size_t(piece.Size), info) || info.Width <= 0 || info.Height <= 0) {
            ++Stats.PiecesRefused;
            return 0;
        }
        // Only the rows and columns the view shows are decoded (a pixel more
        // each side for the resampling).
        const int denom = o.ScaleDenom;
        // The reduced size is rounded up: 250 pixels at an eighth count as 32.
        source = shown((info.Width + denom - 1) / denom, (info.Height + denom - 1) / denom);
        if (!inside) {
            // The window is in pixels of the reduced tile, like source, and may begin below 0 at
            // the tile's edge.
            o.WindowLeft = source.Left - 2;
            o.WindowTop = source.Top - 2;
            o.WindowWidth = source.Right - source.Left + 4;
            o.WindowHeight = source.Bottom - source.Top + 4;
        }
        platform::TJpegDecoded d;
        if (!platform::DecodeJpeg(data, size_t(piece.Size), picture, o, nullptr, &d)) {
            ++Stats.PiecesRefused;
            return 0;
        }
        // The picture may hold just the window, starting at d.Left and d.Top of the reduced tile,
        // so source is shifted to match: a left edge of 64 with d.Left 62 becomes 2.
        source = OffsetRectBy(source, -d.Left, -d.Top);
        ++Stats.TilesDecoded;
        Stats.PixelsDecoded += int64_t(picture.Width()) * picture.Height();
        ++Stats.DecodedAtScale[size_t(o.ScaleDenom == 8 ? 3 : o.ScaleDenom == 4 ? 2 : o.ScaleDenom == 2 ? 1 : 0)];
    }
    const double viewArea = std::max(1.0, double(ViewPixel.Right - ViewPixel.Left) * (ViewPixel.Bottom - ViewPixel.Top));
    const TRect drawn = JoinDrawnTile(clamped);
    // Uses the size before joining, so a pixel added to close a gap does not raise the share. The
    // view's area is held to at least 1 to avoid dividing by zero.
    const double fraction = double(cw) * ch / viewArea;
    Painter.DrawGraphic(picture, *Target, piece.Composite, Index->Transparent, Opacity, drawn, source);
    if (ShowBorders) Outline(*Target, drawn, 0x0000FF, 2, ViewPixel);
    return fraction;
}
