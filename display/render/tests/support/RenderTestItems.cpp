/*
 * Gives the display tests a queue, folder and element whose behaviour is set through public fields
 * and whose calls are counted. A test builds a tree with the TestQueue helpers, sets answers,
 * exceptions or the OnRender hook on its elements, lets the queue run, and then reads the
 * counters.
 */
#include "display/render/tests/support/RenderTestItems.h"

#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"

QC_DEFINE_CLASS(TTestRenderElement, {
    .Name = "TTestRenderElement",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 30001,
    .Caption = "Test Element",
})

QC_DEFINE_CLASS(TTestRenderFolder, {
    .Name = "TTestRenderFolder",
    .Parent = &TB8BaseRenderElementFolder::StaticClass,
    .Code = 30002,
    .ChildClasses = std::vector<TQCClassRef>{&TTestRenderFolder::StaticClass, &TTestRenderElement::StaticClass},
})

QC_DEFINE_CLASS(TTestRenderQueue, {
    .Name = "TTestRenderQueue",
    .Parent = &TB8RenderQueueBase::StaticClass,
    .Code = 30003,
    .ChildClasses = std::vector<TQCClassRef>{&TTestRenderFolder::StaticClass, &TTestRenderElement::StaticClass},
})

bool TTestRenderElement::Prepare()
{
    ++PrepareCalls;
    return PrepareAnswer;
}

bool TTestRenderElement::Render(TQMOPaintStruc& ps)
{
    // Counted before the hook and the throw, so a failing call still shows in RenderCalls.
    ++RenderCalls;
    if (OnRender) OnRender(*this, ps);
    // The hook has run by now and may have set ThrowInRender itself; a throw leaves the bitmap
    // unpainted.
    if (ThrowInRender) throw std::runtime_error("element failed");
    if (PaintColor >= 0 && ps.TargetBitmap) ps.TargetBitmap->Clear(platform::Color32(PaintColor));
    return RenderAnswer;
}

void TTestRenderElement::ReleaseCaches()
{
    ++ReleaseCalls;
    if (ThrowInRelease) throw std::runtime_error("release failed");
}

void TTestRenderQueue::BeforeRender()
{
    ++BeforeCalls;
    // Keeps the busy count as it stood inside the hook, for reading after the pass.
    BusyDuringBefore = GetBusyCount();
}

void TTestRenderQueue::AfterRender() { ++AfterCalls; }

TTestRenderFolder* TestQueue::AddFolder(TQC* parent, const std::string& name)
{
    // Null stands for the queue itself here; AddElement needs a real parent.
    if (!parent) parent = Queue.get();
    auto* f = static_cast<TTestRenderFolder*>(parent->AddChildOfClass(&TTestRenderFolder::StaticClass()));
    f->SetDisplayName(name);
    return f;
}

TTestRenderElement* TestQueue::AddElement(TQC* parent, const std::string& name)
{
    auto* e = static_cast<TTestRenderElement*>(parent->AddChildOfClass(&TTestRenderElement::StaticClass()));
    e->SetDisplayName(name);
    return e;
}
