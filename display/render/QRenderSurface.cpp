/*
 * Runs render passes over a queue of elements and keeps the list of views to repaint. Render
 * brackets a pass with the bitmap lock, the queue's busy count and the before and after hooks,
 * while RenderElements walks the tree, draws what the scale and pass allow and notes it through
 * ElementDrawn. DrawnCount carries over between the sub-views of one split pass, so these must be
 * rendered in order.
 */
#include "display/render/QRenderSurface.h"

#include <algorithm>
#include <exception>

#include "display/render/QRenderElements.h"
#include "platform/gfx/Bitmap32.h"

namespace {

// Shared by all surfaces; while it is null, InvalidateViews does nothing.
TQViewInvalidator gViewInvalidator = nullptr;

constexpr int32_t kNoQueueBackground = 0x800000;

} // namespace

TQRenderSurfaceBase::TQRenderSurfaceBase() = default;

TQRenderSurfaceBase::~TQRenderSurfaceBase() = default;

void TQRenderSurfaceBase::SetViewInvalidator(TQViewInvalidator invalidator) { gViewInvalidator = invalidator; }

int32_t TQRenderSurfaceBase::GetBackgroundColor() const
{
    return Queue ? Queue->GetBackgroundColor() : kNoQueueBackground;
}

void TQRenderSurfaceBase::SetBackgroundColor(int32_t color)
{
    if (Queue)
        Queue->SetBackgroundColor(color);
    else
        InvalidateViews();
}

void TQRenderSurfaceBase::InvalidateViews()
{
    if (!gViewInvalidator) return;
    // A view may leave while it repaints: walk a copy.
    const std::vector<TQMOBaseMapper*> views = Views;
    for (TQMOBaseMapper* v : views) gViewInvalidator(v);
}

void TQRenderSurfaceBase::AddView(TQMOBaseMapper* view)
{
    // Null and repeated views are ignored, so one invalidation calls each view once.
    if (view && std::find(Views.begin(), Views.end(), view) == Views.end()) Views.push_back(view);
}

void TQRenderSurfaceBase::RemoveView(TQMOBaseMapper* view)
{
    const auto it = std::find(Views.begin(), Views.end(), view);
    if (it != Views.end()) Views.erase(it);
}

void TQRenderSurfaceBase::BeforeRender(TQMOPaintStruc& ps)
{
    if (Queue) Queue->BeforeRender();
}

void TQRenderSurfaceBase::AfterRender(TQMOPaintStruc& ps)
{
    if (Queue) Queue->AfterRender();
}

// DrawnCount, not the vector's size, tells how many entries are valid. The vector is not shrunk
// here, so after a pass with 10 elements and one with 4, entries 4 to 9 are leftovers.
void TQRenderSurfaceBase::ElementDrawn(TQCBaseRenderElement* element)
{
    ++DrawnCount;
    if (DrawnElements.size() < static_cast<size_t>(DrawnCount)) DrawnElements.resize(static_cast<size_t>(DrawnCount));
    DrawnElements[static_cast<size_t>(DrawnCount - 1)] = element;
}

void TQRenderSurfaceBase::Render(TQMOPaintStruc& ps, bool clear)
{
    platform::TBitmap32* bitmap = ps.TargetBitmap;
    if (bitmap) bitmap->Lock();
    TQCRenderQueueBase* queue = Queue; // the one whose busy count this pass raises
    // Errors are held back so that AfterRender, the unlock and EndBusy still run after a failed
    // pass.
    std::exception_ptr error;
    try {
        if (queue) queue->BeginBusy();
        if (clear && bitmap) bitmap->Clear(platform::Color32(platform::ColorToRGB(GetBackgroundColor())));
        BeforeRender(ps);
        RenderElements(ps);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        AfterRender(ps);
    } catch (...) {
        // The first error wins; one from AfterRender is kept only if drawing went well.
        if (!error) error = std::current_exception();
    }
    if (bitmap) bitmap->Unlock();
    if (queue) queue->EndBusy();
    if (error) std::rethrow_exception(error);
}

void TQRenderSurfaceBase::RenderElements(TQMOPaintStruc& ps)
{
    // A view split at the wrap line is one pass drawn as two sub-views: the
    // second keeps what the first recorded and listed, so that the whole view
    // hits, not only its western side.
    const bool laterSubView = ps.SubViewCount > 1 && ps.PixelRect == ps.SubViews[ps.SubViewCount - 1].PixelRect &&
                              !(ps.PixelRect == ps.SubViews[0].PixelRect);
    const int32_t listed = laterSubView ? DrawnCount : 0;
    // Set before the early return, so a new pass over a missing or suspended queue leaves an empty
    // list.
    DrawnCount = listed;
    if (!Queue || Queue->IsSuspended()) return;
    const double s = ps.Scale;
    const bool fullPass = ps.FullPass != 0;
    // The walk's position is held outside this call, so a nested pass on the same surface would
    // disturb it.
    for (Walker.Reset(Queue); !Walker.Done;) {
        TQCItem* item = Walker.Current;
        if (auto* folder = dynamic_cast<TQCBaseRenderElementFolder*>(item)) {
            // The start scale is included and the end scale is not: a folder for 100 to 200 shows
            // at 100 but not at 200. When it fails, its whole subtree is skipped.
            if (folder->GetShow() && folder->GetStartShowScale() <= s && !(s >= folder->GetEndShowScale()))
                Walker.Next();
            else
                Walker.NextSkipSubtree();
            continue;
        }
        if (auto* element = dynamic_cast<TQCBaseRenderElement*>(item)) {
            // The 32-bit scales compare as stored, without rounding.
            if (element->GetShow() && (element->GetQuickDraw() || fullPass) &&
                double(element->GetShowScale()) <= s && !(s >= double(element->GetHideScale()))) {
                // Only the entries of earlier sub-views are searched, so an element drawn on both
                // sides of the split is listed once. One that fails to prepare or render is not
                // listed here.
                if (element->EnsurePrepared(false) && element->RenderWith(ps, fullPass, laterSubView) &&
                    std::find(DrawnElements.begin(), DrawnElements.begin() + listed, element) ==
                        DrawnElements.begin() + listed)
                    ElementDrawn(element);
            }
        }
        Walker.Next();
    }
}
