/*
 * Answers height queries for the current map view from the elevation model held by the shared
 * shading manager. Bus messages record the view's world and client rectangles and whether a render
 * has finished since. The first query after both a change and a finished render opens the model
 * and picks the layer that suits the scale; until then queries give the no-data value.
 */
#include "display/view/B8ControlerCurrentViewDEM.h"

#include <algorithm>
#include <cmath>

#include "display/render/B8ControlerRenderData.h"
#include "platform/gfx/Bitmap32.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"

namespace {

constexpr TRect kNoRect{-1, -1, -1, -1};

TB8ControlerCurrentViewDEM*& B8ControlerCurrentViewDEMInstance() {
    static TB8ControlerCurrentViewDEM* instance = nullptr;
    return instance;
}

// Deletes the instance at program exit if it was not released before.
struct B8ControlerCurrentViewDEMFinalizer {
    ~B8ControlerCurrentViewDEMFinalizer() { delete B8ControlerCurrentViewDEMInstance(); }
} b8ControlerCurrentViewDEMFinalizer;

// Request 0 does not create the render data, so callers must expect null.
TQRenderShadingManager* Shading() {
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    return data ? data->ShadingManager.get() : nullptr;
}

} // namespace

TB8ControlerCurrentViewDEM* TB8ControlerCurrentViewDEM::AccessInstance(int request) {
    TB8ControlerCurrentViewDEM*& instance = B8ControlerCurrentViewDEMInstance();
    switch (request) {
    case 0: return instance;
    case 1:
        if (!instance) instance = new TB8ControlerCurrentViewDEM();
        return instance;
    // Forgets the instance without deleting it.
    case 2: instance = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

void TB8ControlerCurrentViewDEM::ReleaseInstance() { delete AccessInstance(0); }

TB8ControlerCurrentViewDEM::~TB8ControlerCurrentViewDEM() {
    // Request 0 again: a message bus that is already gone is not created anew just to remove
    // handlers.
    if (Subscribed)
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (B8ControlerCurrentViewDEMInstance() == this) B8ControlerCurrentViewDEMInstance() = nullptr;
}

void TB8ControlerCurrentViewDEM::SubscribeMessages() {
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // The map announces every view first as moving; a window repaint may
    // draw it in full before its change or settling is posted. A render
    // finished since the same view was announced drew that view; one
    // finished before drew an older one.
    bus->AddRectHandler(this, {msgMapViewMoving}, [this](void*, const TRect& r, int32_t) {
        // Announcing the same view again must not discard a render that has already drawn it.
        if (r == MovingRect) return;
        MovingRect = r;
        RenderFinished = false;
    });
    bus->AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled}, [this](void*, const TRect& r, int32_t) {
        WorldRect = r;
        ViewChanged = true;
        // A view that was not announced as moving cannot have been drawn by an earlier render.
        if (!(r == MovingRect)) RenderFinished = false;
    });
    bus->AddRectHandler(this, {msgMainMapResized}, [this](void*, const TRect& r, int32_t) {
        ClientRect = r;
        ViewChanged = true;
        RenderFinished = false;
    });
    bus->AddNotifyHandler(this, {msgMapRenderFinished}, [this](void*) { RenderFinished = true; });
    Subscribed = true;
}

void TB8ControlerCurrentViewDEM::UnsubscribeMessages() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    Subscribed = false;
    if (TQRenderShadingManager* shading = Shading()) shading->GetDEM()->Close();
}

int16_t TB8ControlerCurrentViewDEM::HeightAt(TPoint point) {
    TQRenderShadingManager* shading = Shading();
    if (WorldRect == kNoRect || ClientRect == kNoRect || !shading) return NoData;
    TQOptimizedAreasLayersDEM* dem = shading->GetDEM();
    if (ViewChanged && RenderFinished) {
        shading->OpenDEM();
        const int32_t pixels = ClientRect.Right - ClientRect.Left;
        // A client rectangle without width has no scale: nothing is chosen.
        if (pixels > 0) {
            // World units per pixel: a width of 100000 over 800 pixels gives 125. Subtracting as
            // double avoids integer overflow, and the clamp keeps the cast in range.
            const double perPixel = (double(WorldRect.Right) - WorldRect.Left) / pixels;
            dem->SelectDEMLayerByCellSize(int32_t(std::clamp(std::nearbyint(perPixel), -2e9, 2e9)));
        }
        ViewChanged = false;
        RenderFinished = false;
        // Narrowed by the same clamp as the heights below, so a model value of -99999 becomes
        // -32768 in both places and still compares equal.
        NoData = int16_t(std::clamp<int32_t>(dem->GetNoDataValue(), INT16_MIN, INT16_MAX));
    }
    // A view still waiting for its render has no layer chosen for it yet, so the old layer is not
    // asked.
    if (ViewChanged || !dem->IsOpen() || !dem->GetCurrentLayer() || ClientRect.Right - ClientRect.Left <= 0)
        return NoData;
    return int16_t(std::clamp<int32_t>(dem->GetHeight(point, false), INT16_MIN, INT16_MAX));
}

double TB8ControlerCurrentViewDEM::GroundHeight(TPoint point) {
    const int16_t height = HeightAt(point); // may take the model's own no-data value first
    return height == NoData ? std::nan("") : double(height);
}
