/*
 * Draws a copy of a render queue into the bitmap of a paint structure. CloneRenderQueue has to
 * come first: without a copy, Render clears the bitmap and returns. With one, Render holds the
 * bitmap's lock, brackets the work with BeforeRender and AfterRender, lets RenderElements walk the
 * copy and then calls PaintOverlays. ScaleRatio decides which folders and elements pass.
 */
#include "output/print/B8RenderSurfacePrint.h"

#include "display/render/QRenderElements.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "foundation/objects/QCTraveler.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

TB8RenderSurfacePrint::TB8RenderSurfacePrint()
{
    PaintOverlays = [](TQMOPaintStruc& ps) {
        int32_t count = 0;
        TB8ControlerRenderOverlay::Instance()->Paint(ps, nullptr, false, count);
    };
}

TB8RenderSurfacePrint::~TB8RenderSurfacePrint() = default;

void TB8RenderSurfacePrint::CloneRenderQueue(TQCRenderQueueBase* queue)
{
    // Forgotten even when freeing raises.
    std::unique_ptr<TQCRenderQueueBase> old = std::move(copy_);
    try {
        old.reset();
    } catch (...) {
    }
    if (!queue)
        return;
    // Taken before the copy is attempted, so the background is right even when the early return
    // below leaves no copy.
    background_ = queue->GetBackgroundColor();
    TQCItem* made = queue->ClassType().CreateInstance(nullptr, -1, queue->GetDisplayName());
    auto* copy = dynamic_cast<TQCRenderQueueBase*>(made);
    if (!copy) {
        delete made;
        return;
    }
    copy_.reset(copy);
    CopyRenderQueue(copy_.get(), queue);
}

void TB8RenderSurfacePrint::Render(TQMOPaintStruc& ps, bool drawOverlays)
{
    platform::TBitmap32* bitmap = ps.TargetBitmap;
    struct Lock {
        platform::TBitmap32* b;
        explicit Lock(platform::TBitmap32* bitmap) : b(bitmap)
        {
            if (b)
                b->Lock();
        }
        ~Lock()
        {
            if (b)
                b->Unlock();
        }
    } lock(bitmap);
    // A view split where the world wraps is rendered as sub-views into one
    // bitmap: the first clears it, the later ones draw beside it.
    const bool laterSubView = ps.SubViewCount > 1 && !(ps.PixelRect == ps.SubViews[0].PixelRect);
    if (bitmap && !laterSubView)
        bitmap->Clear(platform::Color32(platform::ColorToRGB(background_)));
    if (!copy_)
        return;
    copy_->BeforeRender();
    // A guard, so AfterRender runs even when an element or the overlay painter throws. Declared
    // after the lock, it ends first, while the bitmap is still locked.
    struct After {
        TQCRenderQueueBase* q;
        ~After() { q->AfterRender(); }
    } after{copy_.get()};
    RenderElements(ps, laterSubView);
    if (drawOverlays && PaintOverlays)
        PaintOverlays(ps);
}

void TB8RenderSurfacePrint::RenderElements(TQMOPaintStruc& ps, bool laterSubView)
{
    // The gates are the screen's: the print shows what the screen shows;
    // so are those inside the layers.
    const double s = ScaleRatio;
    ps.ScreenScale = s;
    const bool fullPass = ps.FullPass != 0;
    TQCFastTraveler walker(copy_.get()); // from the queue's first child
    while (!walker.Done) {
        TQCItem* item = walker.Current;
        if (auto* folder = dynamic_cast<TQCBaseRenderElementFolder*>(item)) {
            // The range is half-open: from 1 to 2, a scale of exactly 2 is out. A folder that
            // fails hides its whole subtree, whatever its elements say.
            if (folder->GetShow() && folder->GetStartShowScale() <= s && s < folder->GetEndShowScale())
                walker.Next();
            else
                walker.NextSkipSubtree();
            continue;
        }
        if (auto* element = dynamic_cast<TQCBaseRenderElement*>(item)) {
            // EnsurePrepared stands last, so an element that is hidden or out of scale is never
            // asked to prepare itself.
            if (element->GetShow() && (element->GetQuickDraw() || fullPass) && double(element->GetShowScale()) <= s &&
                s < double(element->GetHideScale()) && element->EnsurePrepared(false))
                element->RenderWith(ps, fullPass, laterSubView);
        }
        walker.Next();
    }
}
