#pragma once
// The raster image renderer: draws one compiled image file (".cmi": areas
// stored at several resolution levels as grids of JPEG tiles, plus up to
// four whole-image BMP composites) into the map buffer at the current scale.
// A composite is drawn when the whole image is small on screen; otherwise
// each area meeting the view draws the tiles of the one level that suits
// the scale, decoded at 1/2, 1/4 or 1/8 size when shown that much smaller.
// One-pixel seams against pieces already drawn in the pass are closed.
//
// Every count, offset and size read from the file is checked before it is
// used: a damaged area or tile draws nothing and the rest goes on.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/painters/QPaintImage32.h"
#include "foundation/base/QGeom.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"

class TQMOGeoImageProxy;

// The descriptor and index of a compiled image file, checked.
struct TQCMIComposite {
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t Size = 0;
    int64_t Offset = 0; // from the data area
};

struct TQCMILevel {
    int32_t Width = 0; // pixel width of the whole area at this level
    int32_t Rows = 0;
    int32_t Columns = 0;
    std::vector<int64_t> TileOffsets; // Columns x Rows + 1, from the data area
};

struct TQCMIArea {
    TRect World{};             // native decimetres, y up
    bool Valid = false;        // a damaged area draws nothing
    std::vector<TQCMILevel> Levels;
};

struct TQCMIIndex {
    TRect World{};
    std::vector<TQCMIComposite> Composites; // largest first, 0 to 4
    TColor Transparent = 0;
    int64_t IndexSize = 0;
    int64_t DataStart = 0; // 96 + IndexSize
    std::vector<TQCMIArea> Areas;

    // From the item's descriptor and the block behind it, and the file's size.
    // False when the descriptor itself is unusable (then nothing is drawn);
    // a damaged area or level only marks that area invalid.
    bool Parse(const uint8_t* descriptor, const std::vector<uint8_t>& block, int64_t fileSize);
};

class TQControlerRenderCMIBase {
public:
    using CreateFn = TQControlerRenderCMIBase* (*)();
    static TQControlerRenderCMIBase* New() { return new TQControlerRenderCMIBase(); }
    // Request 0 answers the instance (null when none), 1 answers it and
    // creates it from Create on first use (the base without one), 2 frees it.
    static TQControlerRenderCMIBase* AccessInstance(int request, CreateFn create = nullptr);
    static TQControlerRenderCMIBase* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    static void ReleaseInstance() { AccessInstance(2); }

    TQControlerRenderCMIBase() = default;
    virtual ~TQControlerRenderCMIBase();
    TQControlerRenderCMIBase(const TQControlerRenderCMIBase&) = delete;
    TQControlerRenderCMIBase& operator=(const TQControlerRenderCMIBase&) = delete;

    virtual int32_t GetDrawnTileCount() const { return 0; }
    virtual const TRect* GetDrawnTiles() const { return nullptr; }
    // The part of the view covered by what was drawn (0 when nothing);
    // compositeDrawn tells whether a composite was drawn.
    virtual double DrawGeoImage(TQMOGeoImageProxy* item, bool retry, bool showBorders, bool& compositeDrawn,
                                double scale, const TRect& viewWorld, const TRect& viewPixel,
                                TQImageStretchResampling resampling, uint8_t opacity, platform::TBitmap32& target) {
        compositeDrawn = false;
        return 0;
    }
    virtual void BeginPass() {}
    virtual void EndPass() {}
};

// What one draw did, for tests and benches.
struct TQCMIDrawStats {
    int32_t TilesDecoded = 0;
    int32_t CompositesDecoded = 0;
    int64_t BytesRead = 0;
    int32_t Seeks = 0;
    std::array<int32_t, 4> DecodedAtScale{}; // 1/1, 1/2, 1/4, 1/8
    int32_t PiecesRefused = 0;               // damaged or oversized
    int32_t PiecesShared = 0;                // tiles met again in one pass, not decoded again
    int64_t PixelsDecoded = 0;
};

class TQControlerRenderCMI : public TQControlerRenderCMIBase {
public:
    static TQControlerRenderCMIBase* New() { return new TQControlerRenderCMI(); }
    static constexpr int32_t kMaxDrawnTiles = 10000;
    // A tile larger than this in the file is not read.
    static constexpr int64_t kMaxPieceBytes = int64_t(32) << 20;
    // The tiles of a column in view are read at once up to this many bytes.
    static constexpr int64_t kMaxRunBytes = int64_t(4) << 20;

    TQControlerRenderCMI();
    ~TQControlerRenderCMI() override;

    int32_t GetDrawnTileCount() const override { return int32_t(DrawnTiles.size()); }
    const TRect* GetDrawnTiles() const override { return DrawnTiles.data(); }
    double DrawGeoImage(TQMOGeoImageProxy* item, bool retry, bool showBorders, bool& compositeDrawn, double scale,
                        const TRect& viewWorld, const TRect& viewPixel, TQImageStretchResampling resampling,
                        uint8_t opacity, platform::TBitmap32& target) override;
    // Empties the drawn-tile list.
    void BeginPass() override;
    // Frees the decoding bitmaps; the next draw makes them again.
    void EndPass() override;

    // Joins a rectangle to the drawn-tile list, closing one-pixel seams
    // against rectangles already there; answers the adjusted rectangle. The
    // list stops growing at kMaxDrawnTiles (later pieces are still adjusted).
    TRect JoinDrawnTile(TRect r);

    // The choices the draw makes, open for tests.
    // Index of the composite to draw for an on-screen width d, or -1 for tiles.
    static int ChooseComposite(const std::vector<TQCMIComposite>& composites, int32_t onScreenWidth);
    // 0-based level for an area that is areaPixelWidth pixels wide on screen.
    static int ChooseLevel(const std::vector<TQCMILevel>& levels, int32_t areaPixelWidth);
    // 1, 2, 4 or 8 from the piece's on-screen and stored widths.
    static int DecodeScaleFor(int32_t onScreenWidth, int32_t storedWidth);
    // The pixel rectangle of a world rectangle, as areas and tiles compute it.
    static TRect PiecePixelRect(const TRect& world, const TRect& viewWorld, const TRect& viewPixel, double scale);

    const TQCMIDrawStats& GetStats() const { return Stats; }
    void ResetStats() { Stats = {}; }
    bool HasDecodeObjects() const { return Picture != nullptr; }

private:
    struct Piece {
        TRect World{};
        int64_t Offset = 0; // from the data area
        int64_t Size = 0;
        int32_t StoredWidth = 0;
        bool Composite = false;
        bool FollowsPrevious = false;
        const uint8_t* Data = nullptr; // already read, else read here
        int32_t StoredHeight = 0;      // what the level and the area's shape give a tile
    };
    double DrawPiece(const Piece& piece);
    // Reads size bytes at the file position at into Bytes; false (then each
    // tile is read on its own) when the run is too large, outside the file
    // or cut short.
    bool ReadRun(int64_t at, int64_t size);

    std::vector<TRect> DrawnTiles;
    // The tiles decoded in this pass (item, offset): a file whose areas name
    // one tile many times gets it decoded once.
    std::set<std::pair<const void*, int64_t>> PassTiles;
    TQPaintImage32 Painter;
    std::unique_ptr<platform::TBitmap32> Picture; // decoding target, lives one pass
    std::vector<uint8_t> Bytes;
    TQCMIDrawStats Stats;
    // The current draw.
    TQMOGeoImageProxy* Item = nullptr;
    const TQCMIIndex* Index = nullptr;
    platform::TBitmap32* Target = nullptr;
    uint8_t Opacity = 255;
    TRect ViewWorld{}, ViewPixel{};
    double Scale = 0;
    bool Grayscale = false;
    bool ShowBorders = false;
    platform::File File;
    int64_t FileSize = 0;
    int64_t FilePos = -1;
    // The index parsed at the last draw, kept while the descriptor, the
    // block behind it and the file's size stay the same: parsing it again
    // each pass costs more than drawing a small view.
    std::vector<uint8_t> CachedDescriptor, CachedBlock;
    int64_t CachedFileSize = -1;
    bool CachedValid = false;
    TQCMIIndex CachedIndex;
};
