/*
 * Draws a view's terrain as a 32-bit picture, either as slope shadow or as height colours. A
 * render call first fits a sample grid to the view and the model's cells, then fills a buffer of
 * heights, then draws from that buffer. The buffer is one sample wider than the picture on each
 * side, so the drawing loops can look at neighbours without edge tests. One key records what the
 * samples were taken for and another what the picture shows; new samples clear the picture key, so
 * a matching picture key also means current heights.
 */
#include "mapdata/terrain/QRenderShading.h"

#include "foundation/base/QColour.h"
#include "foundation/base/QMath.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/terrain/QOptimizedDEM.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Closes the model's file on every way out of a fill or a layer choice.
struct CloseGuard {
    TQOptimizedAreasLayersDEM* dem;
    ~CloseGuard() { dem->Close(); }
};

// Each part is widened to 32 bits before the shift, since an alpha of 128 or more shifted by 24
// would not fit a signed int.
uint32_t ARGB(uint8_t alpha, TColor c) {
    return uint32_t(alpha) << 24 | uint32_t(ColorRed(c)) << 16 | uint32_t(ColorGreen(c)) << 8 | ColorBlue(c);
}

// Angle of the rise (or fall) over the distance, in whole degrees 0..90,
// turned into the alpha of the shadow pixel.
uint8_t ShadowAlpha(int32_t difference, double distance, uint8_t intensity) {
    if (difference == 0) return 0;
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    const int32_t angle = ClampInt(RoundNearest(std::atan(std::abs(difference) / distance) * kDegrees), 0, 90);
    // At intensity 25 the alpha equals the angle in degrees. A 45 degree slope gives 90 at
    // intensity 50, and at 255 it would give 459, so it is limited to 255.
    return static_cast<uint8_t>(ClampInt(RoundNearest(angle * static_cast<double>(intensity) / 25.0), 0, 255));
}

} // namespace

void TQShadingPicture::SetSize(int32_t width, int32_t height) {
    Width = std::max(width, 0);
    Height = std::max(height, 0);
    // Every pixel is drawn after sizing: the old ones are not cleared.
    Pixels.resize(static_cast<size_t>(Width) * Height);
}

TQRenderShadingManager::TQRenderShadingManager() = default;
TQRenderShadingManager::~TQRenderShadingManager() = default;

TQOptimizedAreasLayersDEM* TQRenderShadingManager::GetDEM() {
    if (!DEM) DEM = std::make_unique<TQOptimizedAreasLayersDEM>();
    return DEM.get();
}

bool TQRenderShadingManager::OpenDEM() {
    TQOptimizedAreasLayersDEM* dem = GetDEM();
    if (!dem->IsLoaded()) dem->Open(GetDEMFileName());
    return dem->IsLoaded();
}

// The 1000 returned without a layer is no error to AdjustGrid, which still makes a grid from it; a
// model that cannot be opened is refused later, in FillHeights.
double TQRenderShadingManager::SelectLayerForSpacing(double spacing) {
    TQOptimizedAreasLayersDEM* dem = GetDEM();
    if (dem->GetLayerCount() == 0) {
        // Only the tables are wanted: the file is not kept open.
        CloseGuard guard{dem};
        OpenDEM();
    }
    if (!dem->SelectDEMLayerByCellSize(RoundNearest(spacing))) return 1000;
    return dem->GetCurrentLayer()->GetMeanCellSize();
}

// With layers of 100 and 250 and a spacing of 240, the layer of 100 is chosen and 240 / 100 rounds
// to 2 cells, so samples lie 200 apart. Medium quality doubles that to 400, and a view 800 pixels
// wide becomes 240 * 800 / 400 = 480 samples.
bool TQRenderShadingManager::AdjustGrid(TQShadingQuality quality, int32_t width, double spacing, int32_t height,
                                        TQShadingGrid& grid) {
    grid = TQShadingGrid{};
    const double d = SelectLayerForSpacing(spacing);
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(d > 0) || !(spacing > 0)) return false;
    const double factor = quality == sqMedium ? 2.0 : quality == sqLow ? 4.0 : 1.0;
    double s;
    if (d < spacing) {
        // The model is finer than a pixel: a whole number of cells per sample.
        s = d * static_cast<double>(RoundNearest64(spacing / d));
        // Quality counts only while the spacing is below one and a half times the coarsest cell;
        // with a coarsest cell of 250 that is below 375.
        if (GetDEM()->GetCoarsestCellSize() * 1.5 > spacing) s *= factor;
    } else {
        // The model is no finer than a pixel, so sampling closer than its cells would only repeat
        // heights.
        s = d;
        if (spacing > 300) s *= factor;
    }
    if (!(s > 0)) return false;
    grid.Spacing = s;
    // The grid spans the same ground as the view. A very small view can round to 0 here, which
    // FillHeights refuses.
    grid.Width = RoundNearest(spacing * width / s);
    grid.Height = RoundNearest(spacing * height / s);
    return true;
}

bool TQRenderShadingManager::PrepareHeights(const TRect& viewRect, int32_t width, TQShadingQuality quality,
                                            double spacing, TPoint origin, int32_t height) {
    try {
        TQShadingGrid grid;
        if (!AdjustGrid(quality, width, spacing, height, grid)) return false;
        // The view rectangle is not compared; quality counts only through the grid it produced. An
        // emptied key never matches, because its spacing is 0 and an accepted grid's is above 0.
        if (SampleWidth > 0 && grid.Width == SampleKey.Width && grid.Height == SampleKey.Height &&
            origin == SampleKey.Origin && grid.Spacing == SampleKey.Spacing)
            return true;
        return FillHeights(viewRect, grid, origin);
    } catch (...) {
        SampleKey = TQShadingSampleKey{};
        return false;
    }
}

bool TQRenderShadingManager::FillHeights(const TRect& viewRect, const TQShadingGrid& grid, TPoint origin) {
    if (grid.Width <= 0 || grid.Height <= 0 || !(grid.Spacing > 0)) return false;
    TQOptimizedAreasLayersDEM* dem = GetDEM();
    // Set up before opening, so the early return and the catch below also close the file.
    CloseGuard guard{dem};
    if (!OpenDEM()) return false;
    try {
        // A grid too large to hold fails like any allocation that fails.
        if (grid.Width > INT32_MAX - 2 || grid.Height > INT32_MAX - 2) throw std::bad_alloc();
        // One border sample on each side: a 10 x 5 picture needs 12 x 7 = 84 samples.
        const int32_t w = grid.Width + 2, h = grid.Height + 2;
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        if (Samples.size() < count) Samples.resize(count);
        const double s = grid.Spacing;
        // The origin is the lower edge but rows are stored from the top. With origin Y 1000, 5
        // rows and spacing 300, top is 2500; the border row j = 1 lies at 2800 and picture row 0
        // (j = 2) at 2500.
        const double top = static_cast<double>(RoundNearest64(grid.Height * s + origin.Y));
        // The layer is chosen again for the sample spacing, which quality may have widened: the
        // 400 of a 240 view can call for a coarser layer than 240 did.
        dem->SelectDEMLayerByCellSize(RoundNearest(s));
        // No-data of the model, and of the layer that answers, is sea level.
        const int32_t noData = dem->GetNoDataValue();
        const TQOptimizedAreasLayerDEM* layer = dem->GetCurrentLayer();
        const int32_t layerNoData = layer ? layer->GetNoDataValue() : noData;
        int32_t lowest = std::numeric_limits<int32_t>::max(), highest = std::numeric_limits<int32_t>::min();
        int16_t* out = Samples.data();
        std::vector<int32_t> xs(static_cast<size_t>(w)), row(static_cast<size_t>(w));
        // Each position is computed from its index, so rounding errors do not add up along the
        // row. The first lies one spacing left of the origin.
        for (int32_t i = 1; i <= w; ++i) xs[static_cast<size_t>(i - 1)] = RoundNearest(origin.X + (i - 2) * s);
        for (int32_t j = 1; j <= h; ++j) {
            const int32_t y = RoundNearest(top - (j - 2) * s);
            // A row at a time: the model does the row's share of each height once.
            dem->GetHeightsAlongRow(xs.data(), xs.size(), y, row.data());
            for (int32_t v : row) {
                if (v == noData || v == layerNoData) v = 0;
                // Limited only after the no-data test, as limiting first could change a no-data
                // value outside the 16-bit range so that it no longer matched.
                v = std::clamp<int32_t>(v, INT16_MIN, INT16_MAX);
                *out++ = static_cast<int16_t>(v);
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        }
        // The fields are set only once every row is read, so they never describe a half-filled
        // buffer.
        Lowest = lowest;
        Highest = highest;
        SampleWidth = w;
        SampleHeight = h;
        SampleSpacing = s;
        SampleKey = TQShadingSampleKey{viewRect, grid.Width, grid.Height, origin, s};
        PictureKey = TQShadingPictureKey{};
        return true;
    } catch (...) {
        // The buffer may be partly overwritten by now, so the old samples and the picture drawn
        // from them are both given up.
        SampleWidth = SampleHeight = 0;
        SampleSpacing = 0;
        SampleKey = TQShadingSampleKey{};
        PictureKey = TQShadingPictureKey{};
        return false;
    }
}

void TQRenderShadingManager::DrawLinearShadow(TQShadingDirection direction, uint8_t intensity) {
    const int32_t w = SampleWidth, pw = SampleWidth - 2, ph = SampleHeight - 2;
    Picture.SetSize(pw, ph);
    // Neighbour of the centre sample towards the light: rows go down, columns right.
    static constexpr int kRow[9] = {0, -1, -1, -1, 0, 1, 1, 1, 0};
    static constexpr int kColumn[9] = {0, -1, 0, 1, 1, 1, 0, -1, -1};
    // An unknown direction counts as none: the offset is then 0, each sample is compared with
    // itself and the picture is fully transparent.
    const int dir = direction <= sdLeft ? direction : 0;
    // In a buffer 12 wide, light from the top right gives -12 + 1 = -11.
    const ptrdiff_t lightOffset = static_cast<ptrdiff_t>(kRow[dir]) * w + kColumn[dir];
    // The run to the neighbour is taken as a diagonal step for every direction.
    const double distance = SampleSpacing * std::sqrt(2.0) / 10.0;
    // Alphas of the small differences, which are nearly all of them.
    constexpr int32_t kTable = 4096;
    uint8_t table[kTable];
    for (int32_t d = 0; d < kTable; ++d) table[d] = ShadowAlpha(d, distance, intensity);
    for (int32_t y = 0; y < ph; ++y) {
        // Skips the border row and column; the step is the sample width, as the buffer may be
        // larger than the current grid.
        const int16_t* c = Samples.data() + static_cast<ptrdiff_t>(y + 1) * w + 1;
        uint32_t* px = Picture.Pixels.data() + static_cast<size_t>(y) * pw;
        for (int32_t x = 0; x < pw; ++x, ++c) {
            const int32_t cv = *c, av = c[lightOffset];
            const int32_t diff = std::abs(av - cv);
            // Two 16-bit heights can differ by up to 65535, so differences past the table are
            // computed directly.
            const uint8_t alpha = diff < kTable ? table[diff] : ShadowAlpha(diff, distance, intensity);
            // Black where the ground rises towards the light, white where it falls; the slope sets
            // only the alpha.
            px[x] = uint32_t(alpha) << 24 | (cv < av ? 0x000000u : 0xFFFFFFu);
        }
    }
}

void TQRenderShadingManager::DrawHeightColors(uint8_t opacity) {
    const int32_t w = SampleWidth, pw = SampleWidth - 2, ph = SampleHeight - 2;
    Picture.SetSize(pw, ph);
    struct Band {
        int32_t from;
        TColor low, high;
    };
    // Each band starts with the colour the previous one ends in, so there is no visible step at
    // 600, 1200 or 1800.
    static const Band kBands[] = {
        {0, RGBColor(186, 227, 89), RGBColor(54, 66, 26)},
        {600, RGBColor(54, 66, 26), RGBColor(245, 198, 96)},
        {1200, RGBColor(245, 198, 96), RGBColor(82, 66, 32)},
        {1800, RGBColor(82, 66, 32), RGBColor(255, 255, 255)},
    };
    for (int32_t y = 0; y < ph; ++y) {
        const int16_t* c = Samples.data() + static_cast<ptrdiff_t>(y + 1) * w + 1;
        uint32_t* px = Picture.Pixels.data() + static_cast<size_t>(y) * pw;
        for (int32_t x = 0; x < pw; ++x) {
            const int32_t h = c[x];
            // No-data was stored as 0, so it stays transparent like the sea.
            if (h <= 0) {
                px[x] = 0;
                continue;
            }
            TColor colour = RGBColor(255, 255, 255);
            if (h < 2400) {
                // Heights 1 to 2399 give index 0 to 3. A height of 900 falls in band 1, halfway:
                // (900 - 600) / 600 = 0.5.
                const Band& b = kBands[h / 600];
                colour = BlendColors(b.low, b.high, (h - b.from) / 600.0);
            }
            px[x] = ARGB(opacity, colour);
        }
    }
}

bool TQRenderShadingManager::RenderLinearShadow(const TRect& viewRect, int32_t width, TQShadingQuality quality,
                                                uint8_t intensity, TQShadingDirection direction, double spacing,
                                                TPoint origin, int32_t height) {
    if (!PrepareHeights(viewRect, width, quality, spacing, origin, height)) return false;
    // Both kinds of picture share one buffer; the last value keeps a shadow from being taken for
    // colours with the same numbers.
    const TQShadingPictureKey key{static_cast<uint8_t>(direction), intensity, 1};
    if (PictureKey == key) return true;
    try {
        DrawLinearShadow(direction, intensity);
        PictureKey = key;
        return true;
    } catch (...) {
        // Drawing may have resized the picture before failing, so the next call must draw it
        // again.
        PictureKey = TQShadingPictureKey{};
        return false;
    }
}

bool TQRenderShadingManager::RenderHeightColors(const TRect& viewRect, int32_t width, TQShadingQuality quality,
                                                uint8_t opacity, double spacing, TPoint origin, int32_t height) {
    if (!PrepareHeights(viewRect, width, quality, spacing, origin, height)) return false;
    const TQShadingPictureKey key{0, opacity, 2};
    if (PictureKey == key) return true;
    try {
        DrawHeightColors(opacity);
        PictureKey = key;
        return true;
    } catch (...) {
        PictureKey = TQShadingPictureKey{};
        return false;
    }
}

std::string TB8ManagerRenderShading::GetDEMFileName() {
    std::string prefix = "TM";
    // When the projection is missing or of another type the cast gives null and the prefix stays
    // "TM".
    if (auto* p = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        prefix = p->GetDataFilePrefix();
    return TQControlerIO::Instance()->FindDEMFile(prefix + "Brakon.qdem");
}
