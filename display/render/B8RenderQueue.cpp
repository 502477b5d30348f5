#include "display/render/B8RenderQueue.h"

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "foundation/base/QMath.h"
#include "foundation/files/QCompiledFile.h"
#include "foundation/objects/QCTraveler.h"

namespace {
const std::vector<TQCClassRef>& FactoryTable() {
    static const std::vector<TQCClassRef> table{&TB8RenderElementFolder::StaticClass,
                                                &TB8RenderElementDMOVectorLayer::StaticClass};
    return table;
}
} // namespace

int B8RenderElementFactoryCount() { return static_cast<int>(FactoryTable().size()); }

const TQCItemClass* B8RenderElementFactoryClass(int index) {
    const auto& table = FactoryTable();
    if (index < 1 || index >= static_cast<int>(table.size())) return &TB8RenderElementFolder::StaticClass();
    return &table[size_t(index)]();
}

QC_DEFINE_CLASS(TB8RenderElementFolder, {
    .Name = "TB8RenderElementFolder",
    .Parent = &TB8BaseRenderElementFolder::StaticClass,
    .Code = 21241,
    .Caption = "Render Layers Folder",
    .ImageIndex = 74,
    .ChildClasses = FactoryTable(),
})

QC_DEFINE_CLASS(TB8RenderQueue, {
    .Name = "TB8RenderQueue",
    .Parent = &TB8RenderQueueBase::StaticClass,
    .Code = 21240,
    .Caption = "Current Map Layers",
    .ImageIndex = 73,
    .Properties = {{"BKC", "Background Color", ptNumber, pstColor}},
    .ChildClasses = FactoryTable(),
})

void TB8RenderQueue::AfterRender() {
    if (TQCompiledFileControler* cme = TQCompiledFileControler::AccessInstance(0)) cme->CloseAll(false);
}

void TB8RenderQueue::FlushElements(bool releaseOnly) {
    const bool was = GetNotifyDisabled();
    SetNotifyDisabled(true);
    try {
        for (TQCFastTraveler t(this); !t.Done; t.Next())
            if (auto* e = dynamic_cast<TQCBaseRenderElement*>(t.Current)) {
                if (releaseOnly) e->ReleaseCaches();
                else e->Reset();
            }
    } catch (...) {
        SetNotifyDisabled(was);
        throw;
    }
    SetNotifyDisabled(was);
}

long double TB8RenderQueue::GetPropertyNumber(int index) {
    if (index == piBackgroundColor) return GetBackgroundColor();
    return TB8RenderQueueBase::GetPropertyNumber(index);
}

void TB8RenderQueue::SetPropertyNumber(int index, long double value) {
    if (index == piBackgroundColor) return SetBackgroundColor(static_cast<TColor>(RoundHalfEven(value)));
    TB8RenderQueueBase::SetPropertyNumber(index, value);
}
