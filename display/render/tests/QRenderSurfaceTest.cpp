/*
 * Drives a render surface over small in-memory queues and checks which elements a pass prepares,
 * draws and lists. A pass raises the queue's busy count, calls the before hook, locks the target
 * bitmap, walks the folders and undoes all this even when an element throws. Test elements count
 * their calls and can run a callback while rendering, which lets the tests look at the state in
 * the middle of a pass. The last tests cover background colours and the views attached to a
 * surface.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "display/render/QRenderSurface.h"
#include "display/render/tests/support/RenderTestItems.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

namespace {

// A surface over a test queue, a small target and its render context.
struct Pass {
    // Declared before the surface, so it is destroyed after the surface that points to its queue.
    TestQueue Q;
    TQRenderSurfaceBase Surface;
    platform::TBitmap32 Bitmap{8, 8};
    TQMOPaintStruc PS;
    Pass()
    {
        Surface.Queue = Q.Queue.get();
        InitMapObjectPaintStruct(PS, nullptr, {0, 0, 8, 8}, {0, 80, 80, 0}, 1.0, false, &Bitmap);
    }
    // Only the scale and the pass kind change between runs. The rest of PS persists, so
    // consecutive calls act as successive passes over the same view.
    void Run(double scale, bool fullPass = true, bool clear = true)
    {
        PS.Scale = scale;
        PS.FullPass = fullPass ? 1 : 0;
        Surface.Render(PS, clear);
    }
    std::vector<TQCBaseRenderElement*> Drawn() const
    {
        // The list can be longer than the drawn count, so it is cut to the count here.
        return {Surface.GetDrawnElements(), Surface.GetDrawnElements() + Surface.GetDrawnCount()};
    }
};

TEST(RenderLoop, FolderScaleRangeIncludesItsStartAndExcludesItsEnd)
{
    struct Row {
        double scale;
        bool drawn;
    };
    const Row rows[] = {{9.99, false}, {10.0, true}, {15.0, true}, {19.99, true}, {20.0, false}, {1e6, false}};
    for (const Row& r : rows) {
        // A fresh fixture for each row keeps call counts and the drawn list from carrying over.
        Pass p;
        TTestRenderFolder* f = p.Q.AddFolder();
        f->SetStartShowScale(10);
        f->SetEndShowScale(20);
        TTestRenderElement* e = p.Q.AddElement(f);
        p.Run(r.scale);
        EXPECT_EQ(p.Surface.GetDrawnCount(), r.drawn ? 1 : 0) << "scale " << r.scale;
        EXPECT_EQ(e->RenderCalls, r.drawn ? 1 : 0) << "scale " << r.scale;
    }
}

// The bounds are stored as float but compared with the double scale unrounded. 0.1f is about
// 0.1000000015, so a scale of 0.1 lies below it. Rounding the scale to float first would make the
// two equal and flip those rows.
TEST(RenderLoop, ElementScalesCompareAsStoredSingles)
{
    struct Row {
        float show, hide;
        double scale;
        bool drawn;
        const char* why;
    };
    // Show and hide scale 0 form an empty range, because the lower bound is included and the upper
    // one is not; even scale 0 draws nothing.
    const Row rows[] = {
        {0.0f, 0.0f, 0.0, false, "show and hide scale 0 never draw"},
        {0.0f, 0.0f, 5.0, false, "show and hide scale 0 never draw"},
        {0.1f, 999999.0f, 0.1, false, "0.1f lies above 0.1"},
        {0.1f, 999999.0f, double(0.1f), true, "the lower bound is inclusive"},
        {0.0f, 0.1f, 0.1, true, "0.1 lies below 0.1f"},
        {0.0f, 999999.0f, 999998.99, true, "defaults draw below 999999"},
        {0.0f, 999999.0f, 999999.0, false, "the upper bound is exclusive"},
    };
    for (const Row& r : rows) {
        Pass p;
        TTestRenderElement* e = p.Q.AddElement(p.Q.AddFolder());
        e->SetShowScale(r.show);
        e->SetHideScale(r.hide);
        p.Run(r.scale);
        EXPECT_EQ(e->RenderCalls, r.drawn ? 1 : 0) << r.why << " (scale " << r.scale << ")";
    }
}

TEST(RenderLoop, HiddenFolderHidesItsWholeSubtree)
{
    Pass p;
    TTestRenderFolder* outer = p.Q.AddFolder();
    TTestRenderElement* before = p.Q.AddElement(outer, "before");
    TTestRenderFolder* hidden = p.Q.AddFolder(outer, "hidden");
    hidden->SetShow(false);
    // The element's own folder is shown, so only the hidden folder one level further up can keep
    // it from drawing.
    TTestRenderElement* inside = p.Q.AddElement(p.Q.AddFolder(hidden));
    TTestRenderElement* after = p.Q.AddElement(outer, "after");
    TTestRenderElement* off = p.Q.AddElement(outer, "off");
    off->SetShow(false);
    p.Run(1.0);
    // Hidden elements are left out before Prepare, so they cost no preparation work.
    EXPECT_EQ(inside->PrepareCalls, 0);
    EXPECT_EQ(off->PrepareCalls, 0);
    EXPECT_EQ(p.Drawn(), (std::vector<TQCBaseRenderElement*>{before, after}));
}

TEST(RenderLoop, QuickPassDrawsOnlyQuickDrawElementsAndRecordsNothing)
{
    Pass p;
    TTestRenderFolder* f = p.Q.AddFolder();
    TTestRenderElement* quick = p.Q.AddElement(f, "quick");
    quick->SetQuickDraw(true);
    TTestRenderElement* slow = p.Q.AddElement(f, "slow");
    // Adds one record on each call without checking the kind of pass, so the recorder itself has
    // to refuse it during a quick pass.
    const auto record = [](TTestRenderElement& e, TQMOPaintStruc&) { e.GetRecorder().AddHitRect(&e, 1, {0, 0, 4, 4}); };
    quick->OnRender = record;
    slow->OnRender = record;

    p.Run(1.0, true);
    EXPECT_EQ(p.Drawn(), (std::vector<TQCBaseRenderElement*>{quick, slow}));
    EXPECT_EQ(quick->GetRecorder().GetCount(), 1);

    p.Run(1.0, false);
    EXPECT_EQ(p.Drawn(), (std::vector<TQCBaseRenderElement*>{quick}));
    EXPECT_EQ(slow->RenderCalls, 1);
    // The old record is gone as well: the quick pass empties the list of an element it draws. The
    // slow element is not visited and keeps its own.
    EXPECT_EQ(quick->GetRecorder().GetCount(), 0) << "a quick pass records nothing";
    EXPECT_EQ(quick->GetRecorder().HitTest({1, 1}, false, nullptr), -1);
    EXPECT_EQ(slow->GetRecorder().GetCount(), 1) << "the list of the last full pass stays";
}

// A failed Prepare is remembered, so an element that cannot load is not tried again on each
// repaint. A change of the answer goes unnoticed until Reset allows a second attempt.
TEST(RenderLoop, FailedPrepareWaitsForReset)
{
    Pass p;
    TTestRenderElement* e = p.Q.AddElement(p.Q.AddFolder());
    e->PrepareAnswer = false;
    p.Run(1.0);
    p.Run(1.0);
    EXPECT_EQ(e->PrepareCalls, 1) << "no retry";
    EXPECT_EQ(e->RenderCalls, 0);
    e->PrepareAnswer = true;
    p.Run(1.0);
    EXPECT_EQ(e->RenderCalls, 0);
    e->Reset();
    p.Run(1.0);
    EXPECT_EQ(e->PrepareCalls, 2);
    EXPECT_EQ(e->RenderCalls, 1);
}

TEST(RenderLoop, ElementThatThrowsLeavesThePassClosed)
{
    Pass p;
    TTestRenderFolder* f = p.Q.AddFolder();
    TTestRenderElement* first = p.Q.AddElement(f);
    TTestRenderElement* bad = p.Q.AddElement(f);
    TTestRenderElement* never = p.Q.AddElement(f);
    // The failing element sits between two good ones: the first shows what is kept from a broken
    // pass, the last that the walk stops.
    bad->ThrowInRender = true;
    int lockedDuringRender = -1;
    first->OnRender = [&](TTestRenderElement&, TQMOPaintStruc& ps) { lockedDuringRender = ps.TargetBitmap->LockCount(); };

    // The exception reaches the caller, but only after the after hook has run, the bitmap is
    // unlocked and the busy count is back at 0.
    EXPECT_THROW(p.Run(1.0), std::runtime_error);
    EXPECT_EQ(lockedDuringRender, 1);
    EXPECT_EQ(p.Q.Queue->AfterCalls, 1);
    EXPECT_EQ(p.Bitmap.LockCount(), 0);
    EXPECT_EQ(p.Q.Queue->GetBusyCount(), 0);
    EXPECT_EQ(p.Surface.GetDrawnCount(), 1) << "the elements drawn before the failure";
    EXPECT_EQ(never->RenderCalls, 0);
}

TEST(RenderLoop, PassRaisesTheBusyCountAndCallsTheHooks)
{
    Pass p;
    int busy = -1;
    TTestRenderElement* e = p.Q.AddElement(p.Q.AddFolder());
    e->OnRender = [&](TTestRenderElement&, TQMOPaintStruc&) { busy = p.Q.Queue->GetBusyCount(); };
    p.Run(1.0);
    EXPECT_EQ(busy, 1);
    // The count is raised before the before hook runs, so the hook already sees the queue as busy.
    EXPECT_EQ(p.Q.Queue->BusyDuringBefore, 1);
    EXPECT_EQ(p.Q.Queue->BeforeCalls, 1);
    EXPECT_EQ(p.Q.Queue->AfterCalls, 1);
    EXPECT_EQ(p.Q.Queue->GetBusyCount(), 0);
}

TEST(RenderLoop, DrawnListKeepsOlderEntriesBeyondTheCount)
{
    Pass p;
    TTestRenderFolder* f = p.Q.AddFolder();
    TTestRenderElement* a = p.Q.AddElement(f);
    TTestRenderElement* b = p.Q.AddElement(f);
    TTestRenderElement* silent = p.Q.AddElement(f);
    // This element is rendered but reports that it drew nothing, which keeps it off the drawn
    // list.
    silent->RenderAnswer = false;
    p.Run(1.0);
    EXPECT_EQ(p.Drawn(), (std::vector<TQCBaseRenderElement*>{a, b})) << "only elements that drew";
    b->SetShow(false);
    p.Run(1.0);
    EXPECT_EQ(p.Surface.GetDrawnCount(), 1);
    // The second pass resets the count but does not shrink the list, so entries from index 1 on
    // are left over from the pass before. Readers must stop at the count.
    EXPECT_EQ(p.Surface.GetDrawnList().size(), 2u);
}

TEST(RenderLoop, SecondSubViewOfASplitViewAddsToTheFirstsRecordsAndList)
{
    // A view split at the wrap line at pixel 4: sub-view 0 over the whole
    // bitmap, sub-view 1 right of the line, each rendered as the map view does.
    Pass p;
    TTestRenderFolder* f = p.Q.AddFolder();
    TTestRenderElement* east = p.Q.AddElement(f, "east only");
    TTestRenderElement* both = p.Q.AddElement(f, "both sides");
    TTestRenderElement* west = p.Q.AddElement(f, "west only");
    // The callbacks capture this variable by reference and the loop in split advances it, which
    // tells them which sub-view is being drawn.
    int subView = 0;
    east->OnRender = [&](TTestRenderElement& e, TQMOPaintStruc&) {
        if (subView == 0) e.GetRecorder().AddHitRect(&e, 1, {0, 0, 3, 3});
        // Sets the answer anew in each call, so this element counts as drawn in sub-view 0 only.
        e.RenderAnswer = subView == 0;
    };
    both->OnRender = [&](TTestRenderElement& e, TQMOPaintStruc&) {
        e.GetRecorder().AddHitRect(&e, 1, subView == 0 ? TRect{0, 0, 3, 3} : TRect{5, 5, 7, 7});
    };
    west->OnRender = [&](TTestRenderElement& e, TQMOPaintStruc&) {
        if (subView == 1) e.GetRecorder().AddHitRect(&e, 1, {5, 5, 7, 7});
        e.RenderAnswer = subView == 1;
    };
    auto split = [&] {
        p.PS.SubViewCount = 2;
        p.PS.SubViews[0] = {{0, 0, 8, 8}, {0, 80, 80, 0}, 4};
        p.PS.SubViews[1] = {{4, 0, 8, 8}, {-100, 80, -60, 0}, 8};
        for (subView = 0; subView < 2; ++subView) {
            p.PS.PixelRect = p.PS.SubViews[subView].PixelRect;
            p.PS.WorldRect = p.PS.SubViews[subView].WorldRect;
            // Only sub-view 0 is rendered with the clear flag. It starts the records and the drawn
            // list afresh, and sub-view 1 adds to both.
            p.Surface.Render(p.PS, subView == 0);
        }
    };
    split();
    // The element drawn on both sides is listed once, and the one drawn only in sub-view 1 is
    // appended behind the others.
    EXPECT_EQ(p.Drawn(), (std::vector<TQCBaseRenderElement*>{east, both, west})) << "each once";
    EXPECT_GE(both->GetRecorder().HitTest({1, 1}, false, nullptr), 0) << "the first sub-view's record stays";
    EXPECT_GE(both->GetRecorder().HitTest({6, 6}, false, nullptr), 0);
    // In sub-view 1 this element is rendered again without recording anything, and its earlier
    // record must survive that.
    EXPECT_GE(east->GetRecorder().HitTest({1, 1}, false, nullptr), 0);
    // The next pass starts afresh.
    split();
    // Two records, one for each sub-view; four would mean that the previous pass had not been
    // cleared.
    EXPECT_EQ(both->GetRecorder().GetCount(), 2);
    EXPECT_EQ(p.Surface.GetDrawnCount(), 3);
}

TEST(RenderLoop, ClearFillsWithTheQueueBackgroundResolved)
{
    Pass p;
    p.Q.Queue->SetBackgroundColor(RGBColor(1, 2, 3));
    p.Run(1.0);
    // RGBColor takes red, green, blue, and the pixel holds alpha, red, green, blue from the top
    // byte down. The clear also sets alpha to 255.
    EXPECT_EQ(p.Bitmap.Pixel(3, 3), 0xFF010203u);

    p.Q.Queue->SetBackgroundColor(static_cast<TColor>(0x8000000F)); // the button face as a system colour
    p.Run(1.0);
    EXPECT_EQ(p.Bitmap.PixelColor(0, 0), platform::clBtnFace);
    EXPECT_EQ(p.Bitmap.Pixel(0, 0) >> 24, 0xFFu);

    p.Bitmap.Clear(0xFF112233);
    p.Run(1.0, true, false);
    EXPECT_EQ(p.Bitmap.Pixel(0, 0), 0xFF112233u) << "no clear without Clear";
}

TEST(RenderLoop, SuspendedQueueClearsToButtonFaceAndDrawsNothing)
{
    Pass p;
    TTestRenderElement* e = p.Q.AddElement(p.Q.AddFolder());
    // Red would cover the background if the element were drawn, so a button-face pixel proves that
    // it was not.
    e->PaintColor = RGBColor(255, 0, 0);
    p.Q.Queue->SetSuspended(true);
    p.Run(1.0);
    EXPECT_EQ(p.Bitmap.PixelColor(4, 4), platform::clBtnFace);
    EXPECT_EQ(p.Surface.GetDrawnCount(), 0);
    EXPECT_EQ(e->PrepareCalls, 0);
    // Suspending loses nothing: the next pass prepares and draws the element as usual.
    p.Q.Queue->SetSuspended(false);
    p.Run(1.0);
    EXPECT_EQ(p.Bitmap.PixelColor(4, 4), RGBColor(255, 0, 0));
}

TEST(RenderSurface, WithoutQueue)
{
    TQRenderSurfaceBase surface;
    platform::TBitmap32 bitmap(2, 2);
    bitmap.Clear(0xFF445566);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, nullptr, {0, 0, 2, 2}, {0, 2, 2, 0}, 1.0, false, &bitmap);
    // Without a queue and without a clear there is nothing to do, and the bitmap keeps its pixels.
    surface.Render(ps, false);
    EXPECT_EQ(bitmap.Pixel(1, 1), 0xFF445566u);
    EXPECT_EQ(surface.GetDrawnCount(), 0);
    // The colour value has blue in its high byte, so 0x800000 becomes the pixel 0xFF000080 below.
    EXPECT_EQ(surface.GetBackgroundColor(), 0x800000);
    surface.Render(ps, true);
    EXPECT_EQ(bitmap.Pixel(1, 1), 0xFF000080u) << "navy: blue 128";
}

// Global because the invalidator is a plain function pointer and cannot capture a local list.
std::vector<TQMOBaseMapper*> gInvalidated;
void RecordInvalidate(TQMOBaseMapper* v) { gInvalidated.push_back(v); }

TEST(RenderSurface, ViewsRegisterOnceAndAreInvalidatedInOrder)
{
    TQRenderSurfaceBase surface;
    // Made-up addresses serve as identities only. The surface may store, compare and pass them on,
    // but dereferencing one would crash the test.
    auto* v1 = reinterpret_cast<TQMOBaseMapper*>(0x1000);
    auto* v2 = reinterpret_cast<TQMOBaseMapper*>(0x2000);
    surface.AddView(v1);
    surface.AddView(v2);
    // A second registration of the same view and a null view are both ignored, so each view is
    // invalidated once.
    surface.AddView(v1);
    surface.AddView(nullptr);
    EXPECT_EQ(surface.GetViews(), (std::vector<TQMOBaseMapper*>{v1, v2}));
    // Removing a view that was never added changes nothing.
    surface.RemoveView(reinterpret_cast<TQMOBaseMapper*>(0x3000));
    EXPECT_EQ(surface.GetViews().size(), 2u);

    gInvalidated.clear();
    // The invalidator is static and so shared by all surfaces. It is set back to null below so
    // that other tests do not call into this list.
    TQRenderSurfaceBase::SetViewInvalidator(&RecordInvalidate);
    surface.SetBackgroundColor(0x00FF00); // no queue: the views repaint instead
    EXPECT_EQ(gInvalidated, (std::vector<TQMOBaseMapper*>{v1, v2}));
    surface.RemoveView(v1);
    gInvalidated.clear();
    surface.InvalidateViews();
    EXPECT_EQ(gInvalidated, (std::vector<TQMOBaseMapper*>{v2}));
    TQRenderSurfaceBase::SetViewInvalidator(nullptr);

    TestQueue q;
    surface.Queue = q.Queue.get();
    // With a queue attached the colour is handed on to it, so the queue holds the background and
    // not the surface.
    surface.SetBackgroundColor(0x00FF00);
    EXPECT_EQ(q.Queue->GetBackgroundColor(), 0x00FF00);
}

} // namespace
