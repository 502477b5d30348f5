#pragma once
// Render queue classes for the tests: an element that counts its calls and
// paints a colour, a folder that holds folders and elements, and a product
// queue that holds folders and elements and counts its pass hooks.
#include <functional>
#include <stdexcept>

#include "display/render/QRenderElements.h"

class TTestRenderElement : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TTestRenderElement)
public:
    using TQCBaseRenderElement::TQCBaseRenderElement;

    bool PrepareAnswer = true;
    bool RenderAnswer = true;
    bool ThrowInRender = false;
    bool ThrowInRelease = false;
    TColor PaintColor = -1;   // fills the target bitmap when set
    int PrepareCalls = 0, RenderCalls = 0, ReleaseCalls = 0;
    // Runs inside Render, after the counters.
    std::function<void(TTestRenderElement&, TQMOPaintStruc&)> OnRender;

    uint8_t GetElementKind() const override { return 99; }
    bool Prepare() override;
    bool Render(TQMOPaintStruc& ps) override;
    void ReleaseCaches() override;
};

class TTestRenderFolder : public TB8BaseRenderElementFolder {
    QC_DECLARE_CLASS(TTestRenderFolder)
public:
    using TB8BaseRenderElementFolder::TB8BaseRenderElementFolder;
};

class TTestRenderQueue : public TB8RenderQueueBase {
    QC_DECLARE_CLASS(TTestRenderQueue)
public:
    using TB8RenderQueueBase::TB8RenderQueueBase;
    int BeforeCalls = 0, AfterCalls = 0;
    int BusyDuringBefore = -1;
    void BeforeRender() override;
    void AfterRender() override;
};

// A queue released for drawing, with one folder.
struct TestQueue {
    std::unique_ptr<TTestRenderQueue> Queue = NewItem<TTestRenderQueue>(nullptr, -1, "Queue");
    TestQueue() { Queue->SetSuspended(false); }
    TTestRenderFolder* AddFolder(TQC* parent = nullptr, const std::string& name = "Folder");
    TTestRenderElement* AddElement(TQC* parent, const std::string& name = "Element");
};
