#pragma once
// The small whole-country map of the main sidebar page: a fixed picture of
// the current projection, the main map's view as a raised rectangle with two
// translucent bands through it (a red arrow towards it when it lies outside
// the picture), the search results as small squares and one marked
// rectangle. A click centres the main map, a drag of the view rectangle moves
// it live, a drag elsewhere (or with Ctrl or the right button) zooms it to
// the dragged rectangle.
//
// The picture is a bitmap with a four-line text file of its extent beside it
// (".bpr": top, left, bottom, right, integers in the projection's units).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"
#include "platform/gui/PaintBox32.h"

class QImage;
class TQC;
namespace platform {
class TBitmap32;
class TDeferredBitmapFile;
}

// The extent in an extent file's text; false (no extent) unless it holds
// exactly four integer lines giving a rectangle of some width and height.
bool ParseOverviewExtent(std::string_view text, TRect& extent);
// The extent file beside a picture (its extension changed to ".bpr").
std::string OverviewExtentFileName(const std::string& pictureFile);
bool ReadOverviewExtentFile(const std::string& pictureFile, TRect& extent);
// Blends Colour (0xAARRGGBB, its own alpha ignored) at Alpha over Count
// opaque pixels; the same result as the general blend, for opaque rows only.
void BlendOpaqueRow(uint32_t* row, int count, uint32_t colour, uint8_t alpha);

class TB8OverviewMapper : public platform::TPaintBox32 {
public:
    explicit TB8OverviewMapper(QWidget* parent = nullptr);
    ~TB8OverviewMapper() override;

    virtual void Attach(TQC* searchResultsRoot);
    void Detach();
    void LoadPicture();
    bool LoadPictureFile(const std::string& fileName, bool fitExtent);
    void SetExtent(const TRect& rect);
    void SetFittedExtent(const TRect& rect);
    void RenderBackground();
    void SetViewRect(const TRect& rect);
    void SetMarkRect(const TRect& rect);

    TPoint WorldToPixel(TPoint world) const;
    TPoint PixelToWorld(TPoint pixel) const;
    TRect WorldToPixelRect(const TRect& world) const;
    TRect PixelToWorldRect(const TRect& pixel) const;

    // The arrow towards a view outside the control: tip, then the two corners.
    static bool ComputeArrow(const TRect& viewPix, int width, int height, TPoint corners[3]);

    bool DrawFrame = true;
    bool ShowMenuButton = true;
    int32_t MinClickSize = 7;
    bool RepaintAtOnce = true;
    bool LiveDrag = true;
    uint8_t MarkProjection = 2;
    TColor PenColor = 0;
    TColor BrushColor = 0xFFFFFF;
    TRect MenuButtonRect{2, 2, 17, 13};
    std::function<void(platform::TBitmap32& bitmap, const TRect& extent)> OnRenderBackground;
    std::function<void(TB8OverviewMapper* sender, TPoint screenPoint)> OnMenuButton;
    TB8OverviewMapper* LinkedOverview = nullptr;

    const TRect& GetRequestedExtent() const { return RequestedExtent; }
    const TRect& GetExtent() const { return Extent; }
    const TRect& GetViewRect() const { return ViewRect; }
    const TRect& GetViewPixRect() const { return ViewPixRect; }
    const TRect& GetMarkRect() const { return MarkRect; }
    const TRect& GetPictureExtent() const { return PictureExtent; }
    const TRect& GetBand() const { return Band; }
    double GetScale() const { return Scale; }
    bool HasPicture() const { return Picture != nullptr || PendingPicture != nullptr; }
    // A loaded picture whose pixels wait for the first paint.
    bool HasPendingPicture() const { return PendingPicture != nullptr; }
    int GetPressMode() const { return PressMode; }
    int GetDragKind() const { return DragKind; }

    // The painting, also for tests and benchmarks.
    void PaintTo(platform::TBitmap32& target);

    // Input, in client pixels (the paint box forwards its events here).
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseLeave() override;

protected:
    void DoPaintBuffer() override;
    void Resize() override;

private:
    void Refit();
    void DecodePendingPicture();
    void RebuildCache();
    void UpdateSquares();
    void BuildComposite(QImage& image, uint32_t background, bool withPicture, TPoint at, bool withSquares);
    void DrawSearchSquares(QImage& image);
    TRect ClickRect(TPoint pixel, int32_t minSize) const;
    TRect CenteredOn(TPoint world, const TRect& size) const;

    TRect RequestedExtent{10433978, 62473953, 21259118, 47289899};
    TRect Extent{-1, -1, -1, -1};
    TRect ViewRect{-1, -1, -1, -1};
    double Scale = -1;
    std::unique_ptr<platform::TBitmap32> Picture;
    // The picture file's bytes until the first paint decodes them (loading
    // answers from the file's header, the pixels are needed only to paint).
    std::unique_ptr<platform::TDeferredBitmapFile> PendingPicture;
    std::string PendingFile;
    std::unique_ptr<platform::TBitmap32> PictureCache;
    TRect PictureExtent{-1, -1, -1, -1};
    TRect ViewPixRect{-1, -1, -1, -1};
    int PressMode = 0;
    int DragKind = 0;
    bool Moved = false;
    TRect Band{-1, -1, -1, -1};
    TRect MarkRect{-1, -1, -1, -1};
    TQC* SearchResults = nullptr;
    std::vector<TRect> Squares;
    bool SquaresValid = false;
    // The background, picture and squares as one picture, and what it was made from.
    std::unique_ptr<platform::TBitmap32> Composite;
    std::array<int64_t, 9> CompositeKey{};
    int64_t CacheGeneration = 0;
    int64_t SquaresGeneration = 0;
};
