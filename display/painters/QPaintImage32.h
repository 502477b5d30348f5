#pragma once
// Moves a decoded picture into a 32-bit target: the part of the picture in
// a source rectangle, stretched into a target rectangle, opaque or blended
// with a master alpha, with an optional key colour that becomes fully
// transparent. Resampling: nearest and linear are Qt's own; draft is ours,
// a box average over the source pixels of each target pixel when shrinking
// and nearest when enlarging (per axis).
#include <cstdint>
#include <memory>

#include "display/render/QMapRenderTypes.h"
#include "foundation/base/QGeom.h"
#include "platform/gfx/Bitmap32.h"

class QPainter;

class TQPaintImage32 {
public:
    enum { rsNearest = 0, rsLinear = 1, rsDraft = 2 };
    // The key that marks transparent pixels of a keyed picture.
    static constexpr platform::TColor32 kKey = 0x11111111u;

    // 0 nearest, 1 linear, 2 draft; any other value keeps the current one.
    void SetResampling(int kind);
    int GetResampling() const { return Resampling; }

    // Transparent pictures: pixels whose RGB equals the key colour's are
    // left out, every other pixel gets alpha = opacity and is blended.
    // Opaque pictures (every pixel's alpha 255): blended with alpha = opacity
    // below 255, copied at 255.
    // Rectangles are pixel rectangles (right and bottom exclusive); an empty
    // source or target rectangle draws nothing.
    void DrawGraphic(const platform::TBitmap32& picture, platform::TBitmap32& target, bool transparent,
                     TColor keyColor, uint8_t opacity, const TRect& targetRect, const TRect& sourceRect);

    // Many pictures into one target: between Begin and End every draw into
    // that target goes through one painter instead of one per picture (the
    // pixels are the same). Nothing else may paint on the target meanwhile.
    // Draws into another target still make their own painter.
    void Begin(platform::TBitmap32& target);
    void End();

    TQPaintImage32();
    ~TQPaintImage32();
    TQPaintImage32(const TQPaintImage32&) = delete;
    TQPaintImage32& operator=(const TQPaintImage32&) = delete;

private:
    int Resampling = rsNearest;
    std::unique_ptr<QPainter> Shared;
    platform::TBitmap32* SharedTarget = nullptr;
};
