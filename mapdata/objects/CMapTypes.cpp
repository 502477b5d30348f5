/*
 * Sets up the render context and queries a map view's transform hooks. The query functions give -1
 * or an empty rectangle when the current mode has no hook to ask.
 */
#include "mapdata/objects/CMapTypes.h"

void InitMapObjectPaintStruct(TQMOPaintStruc& ps, platform::TCanvas* canvas, const TRect& pixelRect,
                              const TRect& worldRect, double scale, bool createSettings,
                              platform::TBitmap32* bitmap) {
    // All fields are reset before the arguments are read, so pixelRect and worldRect must not
    // refer to rectangles inside ps: they would arrive empty.
    ps = TQMOPaintStruc{};
    ps.TargetBitmap = bitmap;
    // The canvas of the bitmap is the one the caller hands over with it; a
    // caller without a bitmap draws on the given canvas (printer, device).
    ps.TargetCanvas = canvas;
    ps.CustomDraw = createSettings ? std::make_shared<TQCustomDrawSettings>() : nullptr;
    ps.PixelRect = pixelRect;
    ps.WorldRect = worldRect;
    ps.Scale = scale;
}

// PaintOptions and Initialised keep their values.
void ClearMapTransformHooks(TQMOMapTransform& t) {
    t.Mode = 0;
    t.ViewHook = nullptr;
    t.RectHook = nullptr;
    t.Flags[0] = t.Flags[1] = 0;
    t.NativeToGeographic = nullptr;
    t.GeographicToNative = nullptr;
}

int32_t GetMapTransformHookValue(const TQMOMapTransform& t) {
    if (t.Mode == 1 && t.ViewHook) {
        TRect a = kEmptyRect, b = kEmptyRect;
        // Preset so that a hook which leaves the value alone also yields -1.
        int32_t v = -1;
        t.ViewHook(a, b, v);
        return v;
    }
    return -1;
}

void GetMapTransformBounds(const TQMOMapTransform& t, TRect& rect) {
    rect = kEmptyRect;
    if (t.Mode == 1 && t.ViewHook) {
        TRect b = kEmptyRect;
        int32_t v = -1;
        t.ViewHook(rect, b, v);
    } else if (t.Mode == 2 && t.RectHook) {
        t.RectHook(rect);
    }
}

void GetMapTransformViewRect(const TQMOMapTransform& t, TRect& rect) {
    rect = kEmptyRect;
    // Mode 2 supplies bounds only, so there the view rectangle stays empty.
    if (t.Mode == 1 && t.ViewHook) {
        TRect a = kEmptyRect;
        int32_t v = -1;
        t.ViewHook(a, rect, v);
    }
}
