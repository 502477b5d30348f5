#pragma once
// The hill shading manager: turns the elevation model into a picture of the
// current view, either a hill shadow lit from one of eight directions or
// height colours. It samples the model on a grid matched to the view and to
// the model's resolution, and keeps the samples and the finished picture in
// two caches: a new direction, intensity or opacity redraws from the kept
// samples, and the same view size, spacing and origin need no new samples.
//
// The picture is a plain 32-bit buffer (0xAARRGGBB, not premultiplied); the
// shading render element stretches it over the view.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QGeom.h"

class TQOptimizedAreasLayersDEM;

enum TQShadingType : uint8_t { stNone, stLinearShadow, stHeightColors };
enum TQShadingDirection : uint8_t {
    sdNone = 0,
    sdTopLeft = 1,
    sdTop = 2,
    sdTopRight = 3,
    sdRight = 4,
    sdBottomRight = 5,
    sdBottom = 6,
    sdBottomLeft = 7,
    sdLeft = 8,
};
enum TQShadingQuality : uint8_t { sqHigh = 0, sqMedium = 1, sqLow = 2 };

struct TQShadingPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels; // row-major from the top-left
    void SetSize(int32_t width, int32_t height);
    uint32_t Pixel(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// What the kept samples were taken for.
struct TQShadingSampleKey {
    TRect ViewRect = kEmptyRect;
    int32_t Width = 0;
    int32_t Height = 0;
    TPoint Origin = kEmptyPoint;
    double Spacing = 0;
    friend bool operator==(const TQShadingSampleKey&, const TQShadingSampleKey&) = default;
};

// What the kept picture was drawn for: direction (0 for colours), intensity
// or opacity, kind (1 shadow, 2 colours); all 0 when there is none.
struct TQShadingPictureKey {
    uint8_t Direction = 0;
    uint8_t Value = 0;
    uint8_t Kind = 0;
    friend bool operator==(const TQShadingPictureKey&, const TQShadingPictureKey&) = default;
};

// The sample grid for a view: picture size and sample spacing (decimetres).
struct TQShadingGrid {
    int32_t Width = 0;
    int32_t Height = 0;
    double Spacing = 0;
};

class TQRenderShadingManager {
public:
    TQRenderShadingManager();
    virtual ~TQRenderShadingManager();
    TQRenderShadingManager(const TQRenderShadingManager&) = delete;
    TQRenderShadingManager& operator=(const TQRenderShadingManager&) = delete;

    // The model file; none in the base.
    virtual std::string GetDEMFileName() { return {}; }

    TQOptimizedAreasLayersDEM* GetDEM(); // created on first use
    // Opens the model when it is not loaded; whether it is loaded.
    bool OpenDEM();

    // Width and height are the view's pixel size, spacing its decimetres per
    // pixel, origin its lower left corner. True when the picture is ready;
    // the caller stretches the whole picture over its pixel rectangle.
    bool RenderLinearShadow(const TRect& viewRect, int32_t width, TQShadingQuality quality, uint8_t intensity,
                            TQShadingDirection direction, double spacing, TPoint origin, int32_t height);
    bool RenderHeightColors(const TRect& viewRect, int32_t width, TQShadingQuality quality, uint8_t opacity,
                            double spacing, TPoint origin, int32_t height);

    // The cell size of the layer chosen for a spacing (reading the model's
    // tables once when needed); 1000 without layers.
    double SelectLayerForSpacing(double spacing);
    // The sample grid for a view; false when there can be no picture.
    bool AdjustGrid(TQShadingQuality quality, int32_t width, double spacing, int32_t height, TQShadingGrid& grid);

    const TQShadingPicture& GetPicture() const { return Picture; }
    const TQShadingSampleKey& GetSampleKey() const { return SampleKey; }
    const TQShadingPictureKey& GetPictureKey() const { return PictureKey; }
    // The sample grid: W x H heights row-major from the top-left (the
    // picture size + 2 each way), spacing S'.
    int32_t GetSampleWidth() const { return SampleWidth; }
    int32_t GetSampleHeight() const { return SampleHeight; }
    double GetSampleSpacing() const { return SampleSpacing; }
    const int16_t* GetSamples() const { return Samples.data(); }
    int32_t GetLowestSample() const { return Lowest; }
    int32_t GetHighestSample() const { return Highest; }

private:
    bool PrepareHeights(const TRect& viewRect, int32_t width, TQShadingQuality quality, double spacing,
                        TPoint origin, int32_t height);
    bool FillHeights(const TRect& viewRect, const TQShadingGrid& grid, TPoint origin);
    void DrawLinearShadow(TQShadingDirection direction, uint8_t intensity);
    void DrawHeightColors(uint8_t opacity);

    std::unique_ptr<TQOptimizedAreasLayersDEM> DEM;
    std::vector<int16_t> Samples; // only grows
    int32_t SampleWidth = 0;
    int32_t SampleHeight = 0;
    double SampleSpacing = 0;
    TQShadingSampleKey SampleKey;
    int32_t Lowest = 0;
    int32_t Highest = 0;
    TQShadingPictureKey PictureKey;
    TQShadingPicture Picture;
};

// The product's manager: the current projection's model file, found by the
// file locator ("TMBrakon.qdem" in NZTM, "WMBrakon.qdem" in Web Mercator).
class TB8ManagerRenderShading : public TQRenderShadingManager {
public:
    std::string GetDEMFileName() override;
};
