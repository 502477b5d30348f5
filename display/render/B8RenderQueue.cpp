/*
 * Defines the concrete render queue and folder, and the table of element classes that both may
 * hold. The table is built once, on first use, from slots in a fixed order; the parcel class must
 * be put in before that moment, because the slots copy it. During a load, folders pass unknown
 * records up to their queue, which keeps the count. Around a paint the queue opens and closes the
 * raster renderer's pass, and on request it flushes its elements with notifications off.
 */
#include "display/render/B8RenderQueue.h"

#include <array>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementMapbook.h"
#include "display/layers/B8RenderElementQMD.h"
#include "display/layers/B8RenderElementRaster.h"
#include "display/layers/B8RenderElementShadingFX.h"
#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/layers/B8RenderElementTextPointGrid.h"
#include "display/layers/B8RenderElementUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/layers/QRenderElementVectorRoads.h"
#include "display/painters/QControlerRenderCMI.h"
#include "foundation/base/QMath.h"
#include "foundation/files/QCompiledFile.h"
#include "foundation/objects/QCTraveler.h"

namespace {
TQCClassRef& ParcelClass() {
    static TQCClassRef parcel = nullptr;
    return parcel;
}
bool& FactoryBuilt() {
    static bool built = false;
    return built;
}

// The factory's slots by child class index; a slot whose class is not built
// yet answers the folder.
constexpr int kFactorySlots = 20;
const std::array<TQCClassRef, kFactorySlots>& FactorySlots() {
    // Set before the slots are built and left set for good: from here on a new parcel class could
    // no longer reach the static array below.
    FactoryBuilt() = true;
    static const std::array<TQCClassRef, kFactorySlots> slots{
        &TB8RenderElementFolder::StaticClass,         // 0
        &TB8RenderElementDMOVectorLayer::StaticClass, // 1
        &TB8RenderElementRasterCMI::StaticClass,      // 2
        &TB8RenderElementShading::StaticClass,        // 3
        &TB8RenderElementFX::StaticClass,             // 4
        &TB8RenderElementVectorRoadsLayer::StaticClass, // 5
        &TB8RenderElementUMD::StaticClass,            // 6
        &TB8RenderElementUserIcons::StaticClass,      // 7
        &TB8RenderElementLinkedUMD::StaticClass,      // 8
        &TB8RenderElementLinkedIcons::StaticClass,    // 9
        &TB8RenderElementMapbook::StaticClass,        // 10
        ParcelClass(),                                // 11 parcels (registered from above)
        &TB8RenderElementCMIFile::StaticClass,        // 12
        &TB8RenderElementBMD::StaticClass,            // 13
        &TB8RenderElementQMD::StaticClass,            // 14
        &TB8RenderElementTextPointGrid::StaticClass,  // 15
        &TB8RenderElementServedUMD::StaticClass,      // 16
        &TB8RenderElementServedIcons::StaticClass,    // 17
        &TB8RenderElementGpsUMD::StaticClass,         // 18
        &TB8RenderElementSHPVectorLayer::StaticClass, // 19
    };
    return slots;
}

// The classes that may stand in a stored queue, by the factory's indexes
// (the object model's child class index is the factory index); a slot not
// built answers the folder.
const std::vector<TQCClassRef>& FactoryTable() {
    static const std::vector<TQCClassRef> table = [] {
        std::vector<TQCClassRef> t;
        // An empty slot is filled rather than skipped, so that later classes keep their index:
        // without a parcel class, entry 11 is the folder and entry 12 is still the image file.
        for (TQCClassRef c : FactorySlots()) t.push_back(c ? c : &TB8RenderElementFolder::StaticClass);
        return t;
    }();
    return table;
}
} // namespace

int B8RenderElementFactoryCount() { return kFactorySlots; }

bool RegisterParcelElementClass(TQCClassRef parcelClass) {
    // Once the slots exist, only the class they already hold is answered with true; nothing is
    // changed any more.
    if (FactoryBuilt()) return FactorySlots()[11] == parcelClass;
    ParcelClass() = parcelClass;
    return true;
}

const TQCItemClass* B8RenderElementFactoryClass(int index) {
    // An index within the table builds the slots, and so ends the time in which a parcel class can
    // be registered.
    if (index < 1 || index >= kFactorySlots || !FactorySlots()[size_t(index)])
        return &TB8RenderElementFolder::StaticClass();
    return &FactorySlots()[size_t(index)]();
}

// Folders take the same table as the queue, so a nested level can hold the same classes as the top
// one. The table holds the addresses of the StaticClass functions and calls none of them, so the
// folder can be listed in its own table.
QC_DEFINE_CLASS(TB8RenderElementFolder, {
    .Name = "TB8RenderElementFolder",
    .Parent = &TB8BaseRenderElementFolder::StaticClass,
    .Code = 21241,
    .Caption = "Render Layers Folder",
    .ImageIndex = 74,
    .ChildClasses = FactoryTable(),
    .OtherChildClass = &TB8RenderElementFolder::StaticClass,
})

QC_DEFINE_CLASS(TB8RenderQueue, {
    .Name = "TB8RenderQueue",
    .Parent = &TB8RenderQueueBase::StaticClass,
    .Code = 21240,
    .Caption = "Current Map Layers",
    .ImageIndex = 73,
    .Properties = {{"BKC", "Background Color", ptNumber, pstColor}},
    .ChildClasses = FactoryTable(),
    .OtherChildClass = &TB8RenderElementFolder::StaticClass,
})

void TB8RenderElementFolder::NoteUnknownChildRecord(int16_t) {
    // Folders can be nested, so the search climbs through the parents to the nearest queue. In a
    // folder that stands in no queue the record goes uncounted.
    for (TQC* p = GetParent(); p; p = p->GetParent())
        if (auto* queue = dynamic_cast<TB8RenderQueue*>(p)) return queue->AddUnknownRecord();
}

void TB8RenderQueue::Unpack(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker,
                            bool& isContainer, bool& skipped, bool includeChildren, bool forceChildren) {
    // Zeroed before the base reads the records, since the notes about unknown ones add to it;
    // afterwards the count speaks of this load alone.
    UnknownRecords = 0;
    TB8RenderQueueBase::Unpack(in, forceClass, keepIDs, linker, isContainer, skipped, includeChildren,
                               forceChildren);
}

void TB8RenderQueue::BeforeRender() {
    // Without a raster renderer there is no pass to open.
    if (TQControlerRenderCMIBase* cmi = TQControlerRenderCMIBase::AccessInstance(0)) cmi->BeginPass();
}

void TB8RenderQueue::AfterRender() {
    if (TQCompiledFileControler* cme = TQCompiledFileControler::AccessInstance(0)) cme->CloseAll(false);
    if (TQControlerRenderCMIBase* cmi = TQControlerRenderCMIBase::AccessInstance(0)) cmi->EndPass();
}

void TB8RenderQueue::FlushElements(bool releaseOnly) {
    // The earlier state is remembered and put back, instead of simply switching on, so a caller
    // that had already turned notifications off still has them off afterwards.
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
    // A saved queue keeps the user's colour, also while the queue is
    // suspended and answers button face to everyone else.
    if (index == piBackgroundColor)
        return (GetStateFlags() & isPacking) ? GetStoredBackgroundColor() : GetBackgroundColor();
    return TB8RenderQueueBase::GetPropertyNumber(index);
}

void TB8RenderQueue::SetPropertyNumber(int index, long double value) {
    // Property numbers travel as long double; rounding instead of truncating turns 254.9999 into
    // 255, not 254.
    if (index == piBackgroundColor) return SetBackgroundColor(static_cast<TColor>(RoundHalfEven(value)));
    TB8RenderQueueBase::SetPropertyNumber(index, value);
}

TQBitMapImageGrid32* RenderQueueGpsIconSheet(TQCRenderQueueBase* queue) {
    // The elements are collected in walk order and searched from the back, so with three GPS
    // elements of which the first two have icons, the second one's sheet is answered. The cast
    // relies on the collector taking only that class. The caller gets the sheet's address, not its
    // ownership.
    std::vector<TQCItem*> found;
    RenderQueueCollectClass(queue, &found, &TB8RenderElementGpsUMD::StaticClass());
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        auto* gps = static_cast<TB8RenderElementGpsUMD*>(*it);
        if (gps->GetIconsLoaded()) return &gps->GetIconSheet();
    }
    return nullptr;
}
