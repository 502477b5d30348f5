/*
 * Draws compiled aerial images as map layers, one kind found by layer id among the installed
 * modules and one opened from a file the user names. Prepare obtains the geo-image item, Render
 * hands it to RenderGeoImage with the element's settings, and Reset lets go of it, so nothing is
 * drawn until Prepare has succeeded again. Setters that choose another image reset the element
 * before they notify, while setters that change only the look keep the item. The property methods
 * route edits by index through the same setters and pass indexes they don't handle to the base
 * class.
 */
#include "display/layers/B8RenderElementRaster.h"

#include "display/painters/QControlerRenderCMI.h"
#include "display/render/B8ControlerRenderData.h"
#include "foundation/base/QCaptions.h"
#include "foundation/base/QMath.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"

namespace {

// The order must follow the numeric values 0, 1 and 2, because captions are looked up by value and
// a list position is stored as the setting.
const TQEnumNames& ResamplingNames() {
    static const TQEnumNames names{"isrNearest", "isrDraft", "isrLinear"};
    return names;
}

std::string ResamplingCaption(uint8_t value) { return EnumNameToCaption(ResamplingNames(), value, true); }

// Fills the list in value order, so the position of an entry is the number SetPropertyNumber
// accepts for it.
void ResamplingItems(TQStringList& list) {
    list.clear();
    for (int i = 0; i < 3; ++i) list.push_back(ResamplingCaption(uint8_t(i)));
}

} // namespace

bool RenderGeoImage(TQCBaseRenderElement& element, TQMOPaintStruc& ps, TQMOGeoImageProxy* item, bool showBorders,
                    uint8_t resampling) {
    // Without an item or a target bitmap nothing is drawn or recorded.
    if (!item || !ps.TargetBitmap) return false;
    TQControlerRenderCMIBase* renderer = TQControlerRenderCMIBase::Instance();
    // The renderer's tile list also holds tiles drawn before this call, so the count is taken
    // first to tell this item's tiles apart. With 12 tiles before and 20 after, entries 12 to 19
    // are recorded.
    const int32_t first = renderer->GetDrawnTileCount();
    bool composite = false;
    const double covered = renderer->DrawGeoImage(item, true, showBorders, composite, ps.Scale, ps.WorldRect,
                                                  ps.PixelRect, TQImageStretchResampling(resampling),
                                                  element.GetOpacity(), *ps.TargetBitmap);
    // Any cover above zero counts as drawn, so an image that fills only a corner of the view still
    // reports true.
    const bool drawn = covered > 0;
    TQBaseRenderElementRecorder& recorder = element.GetRecorder();
    // Recording is a side result: the return value tells whether pixels were drawn, also when
    // nothing is recorded.
    if (!drawn || !ps.FullPass || !recorder.Recording) return drawn;
    if (composite) {
        // A composite image is recorded by the areas of its index instead of by tiles. The index
        // is parsed again here from the item's header and extra block; if that fails, the image
        // stays drawn but gets no recorded areas.
        TQCMIIndex index;
        if (index.Parse(item->GetHeader().data(), item->GetExtraBlock(), platform::FileSize(item->GetSourceFile())))
            for (size_t a = 0; a < index.Areas.size(); ++a) {
                // The area's world rectangle is turned into pixels of this view and grown by one
                // pixel. Areas are numbered from 1, so index entry 0 is recorded as 1, whereas
                // tiles below keep their zero-based list position.
                const TRect r = WorldRectToPixelRect(index.Areas[a].World, ps.PixelRect, ps.WorldRect, ps.Scale);
                recorder.AddRect(item, int32_t(a + 1), InflateRectBy(r, 1));
            }
    } else {
        const TRect* tiles = renderer->GetDrawnTiles();
        for (int32_t i = first; tiles && i < renderer->GetDrawnTileCount(); ++i) recorder.AddRect(item, i, tiles[i]);
    }
    return drawn;
}

// ---- the module image element -----------------------------------------------------

QC_DEFINE_CLASS(TB8RenderElementRasterCMI, {
    .Name = "TB8RenderElementRasterCMI",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21243,
    .Caption = "Images Layer",
    .ImageIndex = 77,
    .Properties =
        {
            {"LID", "Layer ID", ptNumber, pstInt32},
            {"FLL", "Grayscale", ptBoolean, pstYesNo},
            {"SRES", "Stretch Resampling", ptListIndex, pstUInt8},
            {"SMB", "Show Mosaic Borders", ptBoolean, pstYesNo},
        },
})

TB8RenderElementRasterCMI::TB8RenderElementRasterCMI(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name) {}

TB8RenderElementRasterCMI::~TB8RenderElementRasterCMI() = default;

// The held item belongs to the old id, so it is dropped before listeners are told; they never see
// the new id paired with the old image.
void TB8RenderElementRasterCMI::SetLayerID(int32_t value) {
    if (value == LayerID) return;
    LayerID = value;
    Reset();
    Notify(this, cfValue, true);
}

void TB8RenderElementRasterCMI::SetGrayscale(bool value) {
    if (value == Grayscale) return;
    Grayscale = value;
    Notify(this, cfValue, true);
}

// Values above isrLinear are ignored without a notification. The item is kept, since resampling
// affects only how it is drawn.
void TB8RenderElementRasterCMI::SetResampling(uint8_t value) {
    if (value > isrLinear || value == Resampling) return;
    Resampling = value;
    Notify(this, cfValue, true);
}

void TB8RenderElementRasterCMI::SetShowBorders(bool value) {
    if (value == ShowBorders) return;
    ShowBorders = value;
    Notify(this, cfValue, true);
}

// Looks the item up by id and borrows it. Missing render data and an unknown id both give a null
// item and false, and Render then draws nothing.
bool TB8RenderElementRasterCMI::Prepare() {
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    Item = data ? data->FindGeoImageByID(LayerID, true) : nullptr;
    return Item != nullptr;
}

// Only forgets the pointer and must not delete it, because the modules tree owns the item.
void TB8RenderElementRasterCMI::Reset() {
    Item = nullptr;
    TQCBaseRenderElement::Reset();
}

bool TB8RenderElementRasterCMI::Render(TQMOPaintStruc& ps) {
    if (!Item) return false;
    return RenderGeoImage(*this, ps, Item, ShowBorders, Resampling);
}

bool TB8RenderElementRasterCMI::GetPropertyBoolean(int index) {
    if (index == piGrayscale) return Grayscale;
    if (index == piShowBorders) return ShowBorders;
    return TQCBaseRenderElement::GetPropertyBoolean(index);
}

void TB8RenderElementRasterCMI::SetPropertyBoolean(int index, bool value) {
    if (index == piGrayscale) return SetGrayscale(value);
    if (index == piShowBorders) return SetShowBorders(value);
    TQCBaseRenderElement::SetPropertyBoolean(index, value);
}

long double TB8RenderElementRasterCMI::GetPropertyNumber(int index) {
    if (index == piLayerID) return LayerID;
    if (index == piResampling) return Resampling;
    if (index == piGrayscale) return Grayscale;
    if (index == piShowBorders) return ShowBorders;
    return TQCBaseRenderElement::GetPropertyNumber(index);
}

// The value is rounded half to even first, so 1.5 and 2.5 both give 2. The range is tested before
// the cast to eight bits, since 257 would otherwise wrap to 1 and be taken as valid.
void TB8RenderElementRasterCMI::SetPropertyNumber(int index, long double value) {
    const int64_t v = RoundHalfEven(value);
    if (index == piLayerID) return SetLayerID(int32_t(v));
    if (index == piResampling) {
        if (v >= 0 && v <= 2) SetResampling(uint8_t(v));
        return;
    }
    TQCBaseRenderElement::SetPropertyNumber(index, value);
}

std::string TB8RenderElementRasterCMI::GetPropertyString(int index) {
    if (index == piResampling) return ResamplingCaption(Resampling);
    return TQCBaseRenderElement::GetPropertyString(index);
}

void TB8RenderElementRasterCMI::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piResampling) return ResamplingItems(list);
    TQCBaseRenderElement::GetPropertyListItems(index, list);
}

// ---- the file image element ------------------------------------------------------

QC_DEFINE_CLASS(TB8RenderElementCMIFile, {
    .Name = "TB8RenderElementCMIFile",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21257,
    .Caption = "CMI Layer",
    .ImageIndex = 127,
    .Properties =
        {
            {"CFN", "CMI Filename", ptString, pstFileName},
            {"FLL", "Grayscale", ptBoolean, pstYesNo},
            {"SRES", "Stretch Resampling", ptListIndex, pstUInt8},
        },
})

TB8RenderElementCMIFile::TB8RenderElementCMIFile(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name) {}

// Defined here, where the item's class is complete; the header only forward-declares it, and a
// unique_ptr cannot delete an incomplete type.
TB8RenderElementCMIFile::~TB8RenderElementCMIFile() { Item.reset(); }

// The open item reads the old file, so it is released before the change is announced.
void TB8RenderElementCMIFile::SetFileName(const std::string& value) {
    if (value == FileName) return;
    FileName = value;
    Reset();
    Notify(this, cfValue, true);
}

void TB8RenderElementCMIFile::SetGrayscale(bool value) {
    if (value == Grayscale) return;
    Grayscale = value;
    Notify(this, cfValue, true);
}

void TB8RenderElementCMIFile::SetResampling(uint8_t value) {
    if (value > isrLinear || value == Resampling) return;
    Resampling = value;
    Notify(this, cfValue, true);
}

// Builds a fresh item on each call, replacing one still held, and keeps it only if its header can
// be read.
bool TB8RenderElementCMIFile::Prepare() {
    Item = NewItem<TQMOGeoImageProxy>();
    // When the path as given does not exist, the bare file name is looked up instead. Only this
    // local copy changes; FileName keeps what the user entered.
    std::string source = FileName;
    if (!platform::FileExists(source))
        source = TQControlerIO::Instance()->FindGeoImage(ExtractFileName(FileName), 3);
    Item->SetSourceFile(source);
    if (Item->EnsureHeader(true)) return true;
    // A failed item is dropped so that Render sees null and draws nothing.
    Item.reset();
    return false;
}

// Destroys the item, unlike the module element's Reset, because this element owns it.
void TB8RenderElementCMIFile::Reset() {
    Item.reset();
    TQCBaseRenderElement::Reset();
}

bool TB8RenderElementCMIFile::Render(TQMOPaintStruc& ps) {
    if (!Item) return false;
    // A change of the grey switch drops the item's header; the renderer reads it again.
    Item->SetGrayscale(Grayscale);
    return RenderGeoImage(*this, ps, Item.get(), false, Resampling);
}

bool TB8RenderElementCMIFile::GetPropertyBoolean(int index) {
    if (index == piGrayscale) return Grayscale;
    return TQCBaseRenderElement::GetPropertyBoolean(index);
}

void TB8RenderElementCMIFile::SetPropertyBoolean(int index, bool value) {
    if (index == piGrayscale) return SetGrayscale(value);
    TQCBaseRenderElement::SetPropertyBoolean(index, value);
}

long double TB8RenderElementCMIFile::GetPropertyNumber(int index) {
    if (index == piResampling) return Resampling;
    if (index == piGrayscale) return Grayscale;
    return TQCBaseRenderElement::GetPropertyNumber(index);
}

// Rounds and range-checks as the module element does, so -0.4 becomes 0 and is accepted while 3 is
// ignored.
void TB8RenderElementCMIFile::SetPropertyNumber(int index, long double value) {
    const int64_t v = RoundHalfEven(value);
    if (index == piResampling) {
        if (v >= 0 && v <= 2) SetResampling(uint8_t(v));
        return;
    }
    TQCBaseRenderElement::SetPropertyNumber(index, value);
}

std::string TB8RenderElementCMIFile::GetPropertyString(int index) {
    if (index == piFileName) return FileName;
    if (index == piResampling) return ResamplingCaption(Resampling);
    return TQCBaseRenderElement::GetPropertyString(index);
}

void TB8RenderElementCMIFile::SetPropertyString(int index, const std::string& value) {
    if (index == piFileName) return SetFileName(value);
    TQCBaseRenderElement::SetPropertyString(index, value);
}

void TB8RenderElementCMIFile::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piResampling) return ResamplingItems(list);
    TQCBaseRenderElement::GetPropertyListItems(index, list);
}
