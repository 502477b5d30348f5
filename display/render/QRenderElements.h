#pragma once
// The render queue: a tree of items whose root is the queue, whose inner
// nodes are render folders and whose leaves are render elements, drawn in
// tree order (first child first). Each element is one layer of the map; it
// prepares once (files, caches) until reset, draws into the render context
// and keeps a display list of what it drew for hit testing.
//
// Scales are in pixels per decimetre. An element is in range at scale S when
// ShowScale <= S < HideScale; a folder's subtree when StartShowScale <= S <
// EndShowScale. Element scales are 32-bit floats, folder scales doubles
// (stored as 32-bit floats by the item stream, so saving rounds them).
//
// A queue is kept in an item file whose root is the queue.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/render/QMapRenderTypes.h"
#include "display/render/QRenderRecorder.h"
#include "foundation/objects/QCVTV.h"

struct TQMOPaintStruc;
namespace platform {
class TCanvas;
}

class TQCBaseRenderElement : public TQCVTVItem {
    QC_DECLARE_CLASS(TQCBaseRenderElement)
public:
    enum {
        piShow = 2,
        piShowScale,
        piHideScale,
        piQuickDraw,
        piOpacity,
        piRenderElementID,
        piAntiAlias,
        PropertyCountOfTQCBaseRenderElement,
    };

    TQCBaseRenderElement(TQC* parent, int32_t id, const std::string& name);
    ~TQCBaseRenderElement() override;

    // The display list's growth step.
    static constexpr int32_t GetRecorderGrowBy() { return 2000; }
    // Picks dialogs and menus: 1 roads, 2 user icons, 3 user map data, ...
    virtual uint8_t GetElementKind() const { return 0; }

    // Loads what the element needs; called through EnsurePrepared, at most
    // once until Reset.
    virtual bool Prepare() { return false; }
    // Draws the element; true when anything was drawn.
    virtual bool Render(TQMOPaintStruc& ps) { return false; }
    // The element's legend entry: a sample inside SampleRect and its caption
    // inside TextRect. The base draws only the caption, with a grey shadow.
    virtual void DrawLegendSample(platform::TCanvas& canvas, const TRect& sampleRect, const TRect& textRect);
    // Frees what can be rebuilt.
    virtual void ReleaseCaches() {}
    // Vector-module cells were freed: an element that keeps their addresses
    // (its display list names the cells it drew) drops them.
    virtual void CellsReleased() {}
    // ReleaseCaches, then not prepared (also when ReleaseCaches raises).
    virtual void Reset();

    bool EnsurePrepared(bool force);
    // Clears the display list (keeping its memory), records only in a full
    // pass, and draws.
    // keepRecords: a later sub-view of a view split at the wrap line adds to
    // what the first sub-view recorded in the same pass.
    bool RenderWith(TQMOPaintStruc& ps, bool fullPass, bool keepRecords = false);

    // Recording hooks that the painters call while the element draws.
    void RecordIcon(const TQIconDrawRecord& icon);
    void RecordPoints(void* object, uint8_t lineWidth, int32_t count, const TPoint* points, uint8_t kind, int32_t tag);
    void RecordText(void* object, const std::string& text, const std::string& fontName, uint8_t style, double angle,
                    int16_t fontHeight, const TRect& rect, uint8_t kind, int32_t tag);

    TQBaseRenderElementRecorder& GetRecorder() { return *Recorder; }
    bool GetPrepared() const { return Prepared; }
    bool GetPrepareResult() const { return PrepareResult; }
    bool GetShow() const { return Show; }
    float GetShowScale() const { return ShowScale; }
    float GetHideScale() const { return HideScale; }
    bool GetQuickDraw() const { return QuickDraw; }
    uint8_t GetOpacity() const { return Opacity; }
    int32_t GetRenderElementID() const { return RenderElementID; }
    bool GetAntiAlias() const { return AntiAlias; }

    // Each setter notifies change flag 2 when the value changes.
    void SetShow(bool value);
    void SetShowScale(float value);
    void SetHideScale(float value);
    void SetQuickDraw(bool value);
    void SetOpacity(uint8_t value);
    void SetRenderElementID(int32_t value);
    void SetAntiAlias(bool value);

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    std::unique_ptr<TQBaseRenderElementRecorder> Recorder;
    bool Prepared = false;
    bool PrepareResult = false;
    bool Show = true;
    float ShowScale = 0.0f;
    float HideScale = 999999.0f;
    bool QuickDraw = false;
    uint8_t Opacity = 255;
    int32_t RenderElementID = 0;
    bool AntiAlias = false;
};

class TQCBaseRenderElementFolder : public TQCVTVFolder {
    QC_DECLARE_CLASS(TQCBaseRenderElementFolder)
public:
    enum {
        piShow = PropertyCountOfTQC,
        piStartShowScale,
        piEndShowScale,
        piFolderID,
        PropertyCountOfTQCBaseRenderElementFolder,
    };
    using TQCVTVFolder::TQCVTVFolder;

    bool GetShow() const { return Show; }
    double GetStartShowScale() const { return StartShowScale; }
    double GetEndShowScale() const { return EndShowScale; }
    int32_t GetFolderID() const { return FolderID; }
    // Show and FolderID notify change flag 2, the scales 66.
    void SetShow(bool value);
    void SetStartShowScale(double value);
    void SetEndShowScale(double value);
    void SetFolderID(int32_t value);

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    bool Show = true;
    double StartShowScale = 0.0;
    double EndShowScale = 999999.0;
    int32_t FolderID = -1;
};

class TQCRenderQueueBase : public TQCVTVRoot {
    QC_DECLARE_CLASS(TQCRenderQueueBase)
public:
    using TQCVTVRoot::TQCVTVRoot;

    virtual bool IsBusy() const { return BusyCount > 0; }
    virtual void SetSuspended(bool value) {}
    virtual bool IsSuspended() const { return false; }
    virtual TColor GetBackgroundColor() const { return 0; }
    virtual void SetBackgroundColor(TColor color) {}
    virtual void ResetAll() = 0;
    // Called by the render surface around each pass.
    virtual void BeforeRender() = 0;
    virtual void AfterRender() = 0;
    virtual void FlushElements(bool releaseOnly) {}

    int32_t GetBusyCount() const { return BusyCount; }
    void BeginBusy() { ++BusyCount; }
    // Never below 0.
    void EndBusy() { BusyCount = BusyCount <= 1 ? 0 : BusyCount - 1; }

protected:
    int32_t BusyCount = 0;
};

// The product's queue base: a background colour and the suspended state in
// which a new queue starts (the application releases it once its main
// window is shown). A suspended queue answers the button-face colour.
class TB8RenderQueueBase : public TQCRenderQueueBase {
    QC_DECLARE_CLASS(TB8RenderQueueBase)
public:
    using TQCRenderQueueBase::TQCRenderQueueBase;

    bool IsSuspended() const override { return Suspended; }
    // A change notifies change flag 2048.
    void SetSuspended(bool value) override;
    TColor GetBackgroundColor() const override;
    // A change notifies change flag 2.
    void SetBackgroundColor(TColor color) override;
    // Resets every element of the queue, then notifies change flag 2.
    void ResetAll() override;
    void BeforeRender() override {}
    void AfterRender() override {}

    TColor GetStoredBackgroundColor() const { return BackgroundColor; }

protected:
    TColor BackgroundColor = 0x800000;
    bool Suspended = true;
};

class TB8BaseRenderElementFolder : public TQCBaseRenderElementFolder {
    QC_DECLARE_CLASS(TB8BaseRenderElementFolder)
public:
    using TQCBaseRenderElementFolder::TQCBaseRenderElementFolder;
};

// Replaces the target's children by a copy of the source's tree (packed and
// unpacked); with no source the target is only cleared.
void CopyRenderQueue(TQCRenderQueueBase* target, TQCRenderQueueBase* source);

// The first folder child named Name (case ignored); else a new folder of the
// class, placed after the folder named AfterName when there is one, else at
// InsertIndex when 0 <= InsertIndex < the count before it was added, else
// last.
TQCBaseRenderElementFolder* FindOrAddRenderFolder(TQC* parent, const TQCItemClass* folderClass,
                                                  const std::string& name, int insertIndex,
                                                  const std::string* afterName = nullptr);

// The first item of exactly the class in the queue's tree, else a new child
// of the queue of that class; null when the class cannot be made there.
TQCItem* RenderQueueFindClassItem(TQCRenderQueueBase* queue, const TQCItemClass* cls);

// Every item of exactly the class, in walk order; answers the count.
int RenderQueueCollectClass(TQCItem* tree, std::vector<TQCItem*>* list, const TQCItemClass* cls);
