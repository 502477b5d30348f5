#pragma once
// The product's render queue and render folder. Both carry the element
// factory: the table of the classes that may stand in a stored queue, by
// which a saved queue (".rqs") is rebuilt from class codes (a record of a
// class not in the table is skipped). The queue adds the background colour
// property "BKC", the hooks around each pass and the bulk reset and cache
// release of its elements.
#include <cstdint>

#include "display/render/QRenderElements.h"

// The factory's classes by index (20 of them): 0 (and any index outside the
// table) the folder, 1 the vector-module layer element, 2 the module image,
// 3 the hill shading, 4 the image effects, 5 the roads layer, 6 to 9 the
// user map data and icon elements and their linked forms, 12 the image
// file, 16 and 17 the served ones, 19 the shapefile layer.
// The other element classes of the product fill their slots as they are
// built; until then a slot answers the folder.
class TQBitMapImageGrid32;

int B8RenderElementFactoryCount();
const TQCItemClass* B8RenderElementFactoryClass(int index);
// The parcel layer's class for factory slot 11, from a library above this
// one; it must be set before the queue's or folder's class is first used
// (their child-class tables are built once). False when it came too late.
bool RegisterParcelElementClass(TQCClassRef parcelClass);

class TB8RenderElementFolder : public TB8BaseRenderElementFolder {
    QC_DECLARE_CLASS(TB8RenderElementFolder)
public:
    using TB8BaseRenderElementFolder::TB8BaseRenderElementFolder;

protected:
    // Counted by the queue the folder stands in.
    void NoteUnknownChildRecord(int16_t classCode) override;
};

class TB8RenderQueue : public TB8RenderQueueBase {
    QC_DECLARE_CLASS(TB8RenderQueue)
public:
    enum { piBackgroundColor = PropertyCountOfTQC, PropertyCountOfTB8RenderQueue };
    using TB8RenderQueueBase::TB8RenderQueueBase;

    // Opens a pass of the raster image renderer.
    void BeforeRender() override;
    // Closes the streams of every open compiled container (their files stay
    // known), then ends the raster image renderer's pass.
    void AfterRender() override;
    // With notifications off for the walk (on again also when an element
    // raises): every element's ReleaseCaches (releaseOnly) or Reset.
    void FlushElements(bool releaseOnly) override;

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

    // Records of the last load whose class the factory cannot make (from a
    // damaged or newer file): the file manager then keeps the queue from
    // being saved over its file, so that the user's layers are not lost.
    void Unpack(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker, bool& isContainer,
                bool& skipped, bool includeChildren, bool forceChildren) override;
    int32_t GetUnknownRecordCount() const override { return UnknownRecords; }
    void AddUnknownRecord() { ++UnknownRecords; }

protected:
    void NoteUnknownChildRecord(int16_t) override { AddUnknownRecord(); }

private:
    int32_t UnknownRecords = 0;
};

// The icon sheet of the last GPS element in the queue's walk order whose
// icons loaded at its last prepare; none when there is no such element.
TQBitMapImageGrid32* RenderQueueGpsIconSheet(TQCRenderQueueBase* queue);
