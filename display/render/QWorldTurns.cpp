#include "display/render/QWorldTurns.h"

#include <cstdint>

#include "mapdata/objects/CMapTypes.h"

void ForEachWorldTurn(TQMOPaintStruc& ps, void (*draw)(void* context), void* context) {
    const int32_t w = ps.WrapHalfWidth;
    if (w <= 0) {
        draw(context);
        return;
    }
    const TRect pixel = ps.PixelRect, world = ps.WorldRect;
    TRect ownPixel = pixel, ownWorld = world;
    // The first of two sub-views covers the whole view, but what lies past
    // the wrap line is the second's: drawn there after the map's layers.
    if (ps.SubViewCount > 1 && pixel == ps.SubViews[0].PixelRect && world == ps.SubViews[0].WorldRect &&
        world.Left < w && w < world.Right) {
        ownPixel.Right = ps.SubViews[0].SplitX;
        ownWorld.Right = w;
    }
    struct Restore {
        TQMOPaintStruc& ps;
        TRect pixel, world;
        ~Restore() {
            ps.PixelRect = pixel;
            ps.WorldRect = world;
        }
    } restore{ps, pixel, world};
    const int64_t turn = 2 * int64_t(w);
    for (const int64_t k : {0, 1, -1}) {
        const int64_t left = ownWorld.Left + k * turn, right = ownWorld.Right + k * turn;
        if (left < INT32_MIN || right > INT32_MAX) continue;
        ps.PixelRect = ownPixel;
        ps.WorldRect = {int32_t(left), ownWorld.Top, int32_t(right), ownWorld.Bottom};
        draw(context);
    }
}
