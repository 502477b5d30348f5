#pragma once
// The replaceable vector renderer: one shared instance on which render
// elements set a drawing state (plain fields) and which they ask to draw
// map-object blocks or lists of collections. The base draws nothing; the
// application creates the concrete renderer first, through the same access
// function, so every later caller asking for the base gets the concrete one:
//
//     TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);  // at start-up
//     auto* r = TQControlerRenderVectorBase::Instance();                     // anywhere later
//     r->LineColor = ...; r->DrawCollections(ps, list, count);
//
// Two hooks report each drawn primitive to the drawing element's display
// list; an element that sets them clears both afterwards, also on failure.
// When the points hook is set, its answer is the primitive's result (an
// element that records a primitive counts it as drawn).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
}
struct TQMOPaintStruc;
class TQCBaseMO;

class TQControlerRenderVectorBase;

// (renderer, object, line width in pixels, point count, points, kind, tag);
// its answer stands for the painter's as whether the primitive was drawn.
using TQRecordPointsHook =
    std::function<bool(TQControlerRenderVectorBase&, void*, int32_t, int32_t, const TPoint*, uint8_t, int32_t)>;
// (renderer, object, text, font name, style flags, angle, font height, rect, kind, tag)
using TQRecordTextHook = std::function<void(TQControlerRenderVectorBase&, void*, const std::string&,
                                            const std::string&, uint8_t, double, int32_t, const TRect&, uint8_t,
                                            int32_t)>;

class TQControlerRenderVectorBase {
public:
    // The class's virtual constructor.
    using CreateFn = TQControlerRenderVectorBase* (*)();
    static TQControlerRenderVectorBase* New() { return new TQControlerRenderVectorBase(); }

    // Request 0 answers the instance (null when none), 1 answers it and
    // creates it from Create on first use (the base without one), 2 forgets
    // it; any other request raises "Illegal request %d in AccessInstance".
    static TQControlerRenderVectorBase* AccessInstance(int request, CreateFn create = nullptr);
    static TQControlerRenderVectorBase* Instance(CreateFn create = nullptr) { return AccessInstance(1, create); }
    static void ReleaseInstance() { delete AccessInstance(0); } // the destructor forgets it

    virtual ~TQControlerRenderVectorBase();
    TQControlerRenderVectorBase(const TQControlerRenderVectorBase&) = delete;
    TQControlerRenderVectorBase& operator=(const TQControlerRenderVectorBase&) = delete;

    TQRecordPointsHook RecordPointsHook;
    TQRecordTextHook RecordTextHook;
    TColor LineColor = 0;
    int32_t LineWidth = 1;         // points of 1/72 inch
    uint8_t LineStyle = 0;         // the pen styles: solid 0 ... clear 5
    int32_t PointSize = 10;        // pixels; 0 or less draws no point symbols
    int32_t PointShape = 0;        // TQMOPointsShapes
    TColor FillColor = 0xFFFFFF;
    uint8_t FillStyle = 1;         // the brush styles: solid 0, clear 1, hatches 2..7
    const platform::TBitmap32* FillTexture = nullptr; // not owned
    platform::TBitmap32* TargetBitmap = nullptr;
    TColor TextColor = 0;
    std::string FontName = "MS Serif";
    int32_t FontSize = 12;
    bool AntiAlias = false;
    uint8_t Opacity = 255;
    int32_t Resolution = 72;       // widths are multiplied by Resolution / 72

    virtual void* GetCurrentObject() { return nullptr; }
    virtual int32_t GetCurrentTag() { return 0; }
    virtual void SetCurrentObject(void* object) {}
    virtual void SetCurrentTag(int32_t tag) {}
    virtual void SetTextColor(TColor color) { TextColor = color; }
    virtual void SetFontName(const std::string& name) { FontName = name; }
    virtual void SetFontSize(int32_t size) { FontSize = size; }
    // width <= 0: LineWidth.
    virtual void ApplyLineStyle(int32_t width) {}
    virtual bool DrawPolyline(const TPoint* points, int32_t count) { return false; }
    virtual void ApplyFillStyle() {}
    virtual void ApplyTextStyle() {}
    virtual bool DrawPolygon(const TPoint* points, int32_t count) { return false; }
    virtual void BeginPaint(TQMOPaintStruc& ps) {}
    virtual void SetTargetBitmap(platform::TBitmap32* bitmap) {}
    // Each collection's block with the collection as current object; true
    // when anything was drawn.
    virtual bool DrawCollections(TQMOPaintStruc& ps, TQCBaseMO* const* collections, int32_t count) { return false; }
    // As DrawCollections, with the label written along each polyline.
    virtual bool DrawCollectionsLabelled(const std::string& label, TQMOPaintStruc& ps, TQCBaseMO* const* collections,
                                         int32_t count) {
        return false;
    }
    // The objects whose kind is not excluded (bit K for kind K); only object
    // Index when 1 <= Index <= the count.
    virtual bool DrawMapObjects(const uint8_t* block, size_t size, uint16_t excludedKinds, int32_t index) {
        return false;
    }
    virtual bool DrawMapObjectsOfKinds(const uint8_t* block, size_t size, uint16_t kinds) { return false; }

protected:
    TQControlerRenderVectorBase() = default;
};
