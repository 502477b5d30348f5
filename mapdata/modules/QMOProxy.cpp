/*
 * Holds the drawing settings of map-object collections and serves their block in whatever
 * projection is asked for. GetMapDataIn and IntersectsRect share one cache: a converted copy,
 * converted bounds, the projections these were made for, and a mark for a failed conversion.
 * ClearReprojectionCache must run whenever the block or its projection changes, which
 * SetProjection, MapDataChanged and Notify see to. Most setters go through Store, which notifies
 * on a real change. The functions at the end apply one setting to the proxies of a subtree.
 */
#include "mapdata/modules/QMOProxy.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/QCaptions.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"

// Class tables name only what differs from the parent class.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TQMOProxyBase, {
    .Name = "TQMOProxyBase",
    .Parent = &TQCBaseMO::StaticClass,
    .Properties = {{"SHW", "Show", ptBoolean, pstYesNo},
                   {"SHWC", "Show Subitems", ptBoolean, pstYesNo},
                   {"SSS", "Start Show Scale", ptNumber, pstSingle},
                   {"SSH", "End Show Scale", ptNumber, pstSingle},
                   {"LIC", "Line Color", ptNumber, pstColor},
                   {"MDPR", "Map Data Projection", ptListIndex, pstInt8}},
    .ChildClasses = std::vector<TQCClassRef>{&TQMOProxyBase::StaticClass},
})

QC_DEFINE_CLASS(TQMOProxy, {
    .Name = "TQMOProxy",
    .Parent = &TQMOProxyBase::StaticClass,
    .Properties = {{"LIW", "Line Width", ptNumber, pstUInt8},
                   {"LIS", "Line Style", ptListIndex, pstUInt8},
                   {"FLL", "Fill", ptBoolean, pstYesNo},
                   {"FLC", "Fill Color", ptNumber, pstColor},
                   {"FLS", "Fill Style", ptListIndex, pstUInt8},
                   {"FTI", "Texture Index", ptNumber, pstInt16},
                   {"FTX", "Fill Texture", ptString, pstFileName},
                   {"TCK", "Texture Color Key", ptNumber, pstColor},
                   {"TXC", "Text Color", ptNumber, pstColor},
                   {"TXS", "Text Size", ptNumber, pstInt16},
                   {"TXF", "Text Font", ptString, pstFont},
                   {"OPA", "Opacity", ptNumber, pstUInt16},
                   {"AA", "Antialias", ptBoolean, pstYesNo},
                   {"COMID", "Comments ID", ptNumber, pstInt32}},
    .ChildClasses = std::vector<TQCClassRef>{&TQMOProxy::StaticClass},
})

QC_DEFINE_CLASS(TQMOUserProxy, {
    .Name = "TQMOUserProxy",
    .Parent = &TQMOProxy::StaticClass,
    .Caption = "Shape",
    .ChildClasses = std::vector<TQCClassRef>{},
})

QC_DEFINE_CLASS(TQMOUserProxyFolder, {
    .Name = "TQMOUserProxyFolder",
    .Parent = &TQC::StaticClass,
    .Caption = "Shapes & Text Folder",
    .Properties = {{"SHWC", "Show Subitems", ptBoolean, pstYesNo},
                   {"SSS", "Start Show Scale", ptNumber, pstSingle},
                   {"SSH", "End Show Scale", ptNumber, pstSingle}},
})

QC_DEFINE_CLASS(TB8MOUserProxyID, {
    .Name = "TB8MOUserProxyID",
    .Parent = &TQMOUserProxy::StaticClass,
    .Properties = {{"OBJID", "Object ID", ptNumber, pstInt32}},
})

QC_DEFINE_CLASS(TB8MOUserProxyFolderID, {
    .Name = "TB8MOUserProxyFolderID",
    .Parent = &TQMOUserProxyFolder::StaticClass,
    .Properties = {{"OBJID", "Object ID", ptNumber, pstInt32}},
})

namespace {


const TQEnumNames& ProjectionNames()
{
    // The order must match the projection codes, because a code is used as the position in this
    // list when its caption is looked up.
    static const TQEnumNames names{"mpUnknown", "mpNZMG", "mpNZTM", "mpWGS84", "mpNZGD49", "mpEPSG3857"};
    return names;
}

// Setting a value: stores it and notifies when it changed.
template <class T, class V>
void Store(TQCItem* item, T& field, const V& value, TQCChangeFlags flags)
{
    // Compares after conversion to the field's type, so a value that narrows to the present
    // content is no change. For an 8-bit unsigned field holding 44, a value of 300 becomes 300 -
    // 256 = 44 and nothing is notified.
    if (field == static_cast<T>(value))
        return;
    field = static_cast<T>(value);
    item->Notify(item, flags, true);
}

int64_t Rounded(long double value) { return RoundHalfEven(value); }

// May answer nil; the code below tests the pointer before using it and treats nil as a conversion
// that failed.
TQControlerMapDataProjection* ProjectionControler() { return TQControlerMapDataProjection::AccessInstance(0); }

TQTextureBitmapLoader& TextureLoader()
{
    // Created on first use, so a loader can be set during program start whatever the order of
    // static objects. It is empty until SetTextureBitmapLoader fills it, which is why it is tested
    // before the call.
    static TQTextureBitmapLoader loader;
    return loader;
}

template <class T, class Fn>
void ForEachBelow(TQCItem* node, Fn fn)
{
    if (!node)
        return;
    // Items of other classes are passed over and descendants of T are included. The function runs
    // while the traveler is still on its way, with whatever notifications it raises.
    for (TQCFastTraveler t(node); !t.Done; t.Next())
        if (auto* item = dynamic_cast<T*>(t.Current))
            fn(item);
}

} // namespace

// ---- TQMOProxyBase -----------------------------------------------------------

TQMOProxyBase::TQMOProxyBase(TQC* parent, int32_t id, const std::string& name) : TQCBaseMO(parent, id, name)
{
    // Starts with the cache marked as holding nothing, so that the first request for a foreign
    // projection converts.
    ClearReprojectionCache(false);
}

TQMOProxyBase::~TQMOProxyBase() { ClearReprojectionCache(true); }

// Settings that change how the item looks raise cfDrawing; those further down that raise cfValue
// are the texture settings, the comments ID and the object IDs.
void TQMOProxyBase::SetShow(bool value) { Store(this, Show, value, cfDrawing); }
void TQMOProxyBase::SetShowSubitems(bool value) { Store(this, ShowSubitems, value, cfDrawing); }
void TQMOProxyBase::SetStartShowScale(double value) { Store(this, StartShowScale, value, cfDrawing); }
void TQMOProxyBase::SetEndShowScale(double value) { Store(this, EndShowScale, value, cfDrawing); }
void TQMOProxyBase::SetLineColor(uint32_t value) { Store(this, LineColor, value, cfDrawing); }

uint8_t TQMOProxyBase::GetProjection()
{
    // Code 0 means not decided yet. The default is then written straight into the field, without
    // notification and without clearing the cache, and later changes of the default no longer
    // affect this item. If the default is 0 as well, it is asked for again next time.
    if (Projection == 0)
        Projection = GetDefaultProjection();
    return Projection;
}

void TQMOProxyBase::SetProjection(uint8_t code, bool notify)
{
    if (code == Projection)
        return;
    // Changes only how the block's coordinates are understood; the block itself is not converted.
    // KeepInNZTM shows the order for converting both.
    Projection = code;
    // The cached copy was converted from the old projection and would put the objects in wrong
    // places.
    ClearReprojectionCache(false);
    if (notify)
        Notify(this, cfDrawing, true);
}

void TQMOProxyBase::ClearReprojectionCache(bool free)
{
    // Without free the buffer keeps its memory for the next conversion, and its old bytes are
    // ignored because the projection marks below are reset.
    if (free) {
        CacheBlock.clear();
        CacheBlock.shrink_to_fit();
    }
    // 0 is the mark for no copy, so it must not be used as a projection to ask for.
    CacheProjection = 0;
    CachedBounds = kEmptyRect;
    BoundsProjection = 0;
    // The failure mark goes too, which gives a conversion that failed before another try with the
    // new block or projection.
    CacheFailed = false;
}

void TQMOProxyBase::MapDataChanged()
{
    // The copy and the converted bounds were made from the old block.
    ClearReprojectionCache(false);
}

// Block operations of the base class raise content together with value and have already called
// MapDataChanged, so they need no second clearing. Flags coming from another item do not concern
// this item's block.
void TQMOProxyBase::Notify(TQObservedItem* originator, TQCChangeFlags flags, bool propagate)
{
    // Editors that change the block in place report its content (64) alone.
    if (originator == this && (flags & cfMapObjectContent) && !(flags & cfValue))
        ClearReprojectionCache(false);
    // Passed on after the clearing, so that an observer which redraws at once does not get the old
    // copy.
    TQCBaseMO::Notify(originator, flags, propagate);
}

bool TQMOProxyBase::IntersectsRect(const TRect& rect, uint8_t projection)
{
    if (!Block)
        return false;
    // Bounds are taken from the block's header, not worked out from its objects; a block with
    // empty header bounds meets nothing.
    const TRect own = GetMapDataBlockBounds(Block);
    if (own == kEmptyRect)
        return false;
    TRect bounds;
    // The choice goes from cheap to dear: the block's own bounds, then those of a copy already
    // converted, then a rectangle converted for this purpose.
    if (projection == GetProjection()) {
        bounds = own;
    } else if (CacheProjection == projection && CacheBlock.size() >= MapDataHeaderSize) {
        // A copy that failed to convert was stored with empty bounds, so it ends as false at the
        // last line without another attempt.
        bounds = GetMapDataBlockBounds(CacheBlock.data());
    } else {
        // The converted rectangle is kept per projection, so repeated tests while drawing cost one
        // conversion until the cache is cleared.
        if (BoundsProjection != projection) {
            TQControlerMapDataProjection* controler = ProjectionControler();
            TRect converted;
            if (!controler || controler->ConvertRect(GetProjection(), projection, converted, own) != cpDone) {
                // Bounds that do not convert as one rectangle (an object with
                // points on both sides of 180 degrees spans the whole world
                // in Web Mercator's numbers): those of the converted copy,
                // point by point. Only a copy that cannot be made meets
                // nothing.
                const uint8_t* copy = nullptr;
                // This fills the copy as well, so the next call for the same projection takes the
                // branch above. A failure is remembered there too.
                if (!GetMapDataIn(projection, copy) || !copy)
                    return false;
                converted = GetMapDataBlockBounds(copy);
            }
            // Bounds and mark are set together, and only after a conversion that worked; setting
            // the mark earlier would let a failed one pass for valid bounds.
            CachedBounds = converted;
            BoundsProjection = projection;
        }
        bounds = CachedBounds;
    }
    // A copy that could not be made has no bounds, and meets nothing.
    return bounds != kEmptyRect && WorldRectsIntersect(bounds, rect);
}

// The block handed out still belongs to this item. A converted one lies in the cache and is good
// until the block or projection changes or another projection is asked for. There is room for one
// copy, so asking for two foreign projections in turn converts each time.
bool TQMOProxyBase::GetMapDataIn(uint8_t projection, const uint8_t*& block)
{
    // No conversion and no copy here. The answer is true even without a block, so the caller has
    // to test the pointer as well.
    if (projection == GetProjection()) {
        block = Block;
        return true;
    }
    if (CacheProjection != projection) {
        // The cache marks stay untouched, so a block that arrives later is converted normally.
        if (!Block) {
            block = nullptr;
            return false;
        }
        const uint32_t size = GetMapDataSize();
        // The conversion works in place, so it is given a copy and the item's own block keeps its
        // coordinates.
        CacheBlock.assign(Block, Block + size);
        TQControlerMapDataProjection* controler = ProjectionControler();
        // The size is tested first, because a block shorter than its header cannot be converted.
        const bool done = size >= MapDataHeaderSize && controler &&
                          controler->ReprojectMapData(CacheBlock, GetProjection(), projection);
        if (!done) {
            // Nothing to draw in that projection rather than wrong places.
            CacheBlock.assign(MapDataHeaderSize, 0);
            InitMapDataBlock(CacheBlock.data(), MapDataHeaderSize, kEmptyRect, 0, 0);
        }
        // The mark says how the copy at hand was made.
        CacheFailed = !done;
        CacheProjection = projection;
    }
    // After a failure this is the empty block, not nil, so a caller that goes on regardless finds
    // no objects.
    block = CacheBlock.data();
    return !CacheFailed;
}

uint8_t KeptProjectionOf(TQCBaseMO* collection)
{
    // Nil and collections of other classes give no proxy and count as NZTM, as does a proxy whose
    // projection is still unknown after its default was asked for.
    auto* proxy = dynamic_cast<TQMOProxyBase*>(collection);
    const uint8_t code = proxy ? proxy->GetProjection() : uint8_t(0);
    return code ? code : uint8_t(mpNZTM);
}

bool FitNZTMBlockToCollection(TQCBaseMO* collection, TQMOBlock& block)
{
    const uint8_t kept = KeptProjectionOf(collection);
    if (kept == mpNZTM)
        return true;
    TQControlerMapDataProjection* controler = ProjectionControler();
    // Converts the caller's block in place. On false the block must not be added to the
    // collection, since its coordinates would not match the ones already there.
    return block.size() >= MapDataHeaderSize && controler && controler->ReprojectMapData(block, mpNZTM, kept);
}

bool KeepInNZTM(TQCBaseMO* collection)
{
    auto* proxy = dynamic_cast<TQMOProxyBase*>(collection);
    // True means that NZTM coordinates can be stored directly, which already holds for a
    // collection that is no proxy.
    if (!proxy || KeptProjectionOf(collection) == mpNZTM)
        return true;
    if (proxy->GetBlock()) {
        const uint8_t* converted = nullptr;
        // Nothing has been changed at this point, so on false the block and its projection still
        // belong together.
        if (!proxy->GetMapDataIn(mpNZTM, converted) || !converted)
            return false;
        // The converted block lies in the item's cache, which AssignMapData invalidates through
        // MapDataChanged. A separate copy keeps the source independent of that.
        const TQMOBlock copy(converted, converted + GetMapDataBlockSize(converted));
        collection->AssignMapData(copy.data(), false);
    }
    // Comes last: GetMapDataIn needs the old projection as the source of the conversion. Neither
    // this nor the assignment notifies, so a caller that wants observers told has to do it.
    // Without a block this is the only step.
    proxy->SetProjection(mpNZTM, false);
    return true;
}

bool TQMOProxyBase::GetPropertyBoolean(int index)
{
    switch (index) {
    case piShow: return Show;
    case piShowSubitems: return ShowSubitems;
    default: return TQCBaseMO::GetPropertyBoolean(index);
    }
}

long double TQMOProxyBase::GetPropertyNumber(int index)
{
    switch (index) {
    case piStartShowScale: return StartShowScale;
    case piEndShowScale: return EndShowScale;
    case piLineColor: return LineColor;
    // Gives the raw field, which is 0 while the projection is undecided. Reading the number thus
    // does not settle the default, whereas reading the caption through GetPropertyString does.
    case piMapDataProjection: return Projection;
    default: return TQCBaseMO::GetPropertyNumber(index);
    }
}

std::string TQMOProxyBase::GetPropertyString(int index)
{
    if (index == piMapDataProjection)
        return EnumValueCaption(ProjectionNames(), GetProjection(), 2, true);
    return TQCBaseMO::GetPropertyString(index);
}

void TQMOProxyBase::GetPropertyListItems(int index, TQStringList& list)
{
    if (index == piMapDataProjection) {
        FillEnumCaptions(list, ProjectionNames(), mpUnknown, mpEPSG3857, true, 2);
        return;
    }
    TQCBaseMO::GetPropertyListItems(index, list);
}

void TQMOProxyBase::SetPropertyBoolean(int index, bool value)
{
    switch (index) {
    case piShow: SetShow(value); break;
    case piShowSubitems: SetShowSubitems(value); break;
    default: TQCBaseMO::SetPropertyBoolean(index, value); break;
    }
}

void TQMOProxyBase::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piStartShowScale: SetStartShowScale(static_cast<double>(value)); break;
    case piEndShowScale: SetEndShowScale(static_cast<double>(value)); break;
    case piLineColor: SetLineColor(static_cast<uint32_t>(Rounded(value))); break;
    case piMapDataProjection: {
        const int64_t code = Rounded(value);
        // Checked in 64 bits before narrowing, as 256 would otherwise turn into 0 and be accepted.
        // Codes out of range are ignored without a word. Unknown is allowed and lets the next
        // GetProjection take the default again.
        if (code >= mpUnknown && code <= mpEPSG3857)
            SetProjection(static_cast<uint8_t>(code), true);
        break;
    }
    default: TQCBaseMO::SetPropertyNumber(index, value); break;
    }
}

// ---- TQMOProxy ---------------------------------------------------------------

void TQMOProxy::SetLineWidth(uint16_t value) { Store(this, LineWidth, value, cfDrawing); }
// Limits on reading only: a stored 100 answers 8 while the field keeps 100.
uint16_t TQMOProxy::GetLineStyle() const { return std::min<uint16_t>(LineStyle, 8); }
void TQMOProxy::SetLineStyleIndex(uint16_t value) { Store(this, LineStyle, value, cfDrawing); }
// Keeps the low seven bits, so 130 is stored as 130 - 128 = 2. SetLineStyleIndex, used for the
// property, stores the value without this mask.
void TQMOProxy::SetLineStyle(uint16_t value) { Store(this, LineStyle, value & 127, cfDrawing); }
void TQMOProxy::SetFill(bool value) { Store(this, Fill, value, cfDrawing); }
void TQMOProxy::SetFillColor(uint32_t value) { Store(this, FillColor, value, cfDrawing); }
// Same scheme as the line style, with 7 as the highest answer; the stored value may be larger.
uint16_t TQMOProxy::GetFillStyle() const { return std::min<uint16_t>(FillStyle, 7); }
void TQMOProxy::SetFillStyle(uint16_t value) { Store(this, FillStyle, value, cfDrawing); }
// Drops the bit of value 128 before storing, as SetLineStyle does, while SetFillStyle takes the
// value as it is.
void TQMOProxy::SetFillStyleFromValue(uint16_t value) { Store(this, FillStyle, value & 127, cfDrawing); }
void TQMOProxy::SetTextureIndex(int32_t value) { Store(this, TextureIndex, value, cfValue); }
void TQMOProxy::SetTextColor(uint32_t value) { Store(this, TextColor, value, cfDrawing); }
void TQMOProxy::SetTextSize(int16_t value) { Store(this, TextSize, value, cfDrawing); }
void TQMOProxy::SetTextFont(const std::string& value) { Store(this, TextFont, value, cfDrawing); }
void TQMOProxy::SetOpacity(uint8_t value) { Store(this, Opacity, value, cfDrawing); }
void TQMOProxy::SetAntialias(bool value) { Store(this, Antialias, value, cfDrawing); }
void TQMOProxy::SetCommentsID(int32_t value) { Store(this, CommentsID, value, cfValue); }

void TQMOProxy::SetTextureColorKey(int64_t value)
{
    // Keeps the key within 24 bits: -5 becomes 0 and 0x1000000 becomes 0xFFFFFF. The limit is
    // applied before the comparison, so a value beyond the bound does not notify again once the
    // bound is stored.
    Store(this, TextureColorKey, std::clamp<int64_t>(value, 0, 0xFFFFFF), cfValue);
}

void TQMOProxy::SetFillTexture(const std::string& fileName)
{
    // The folder is dropped; GetFillTextureBitmap works out the full path when it needs the file.
    // Setting the same file name from another folder is therefore no change.
    const std::string name = ExtractFileName(fileName);
    if (name == FillTexture)
        return;
    FillTexture = name;
    // Must come before the notification, or an observer that redraws would still get the old
    // bitmap.
    FillTextureChanged();
    Notify(this, cfValue, true);
}

bool TQMOProxy::GetPropertyBoolean(int index)
{
    switch (index) {
    case piFill: return Fill;
    case piAntialias: return Antialias;
    default: return TQMOProxyBase::GetPropertyBoolean(index);
    }
}

long double TQMOProxy::GetPropertyNumber(int index)
{
    switch (index) {
    case piLineWidth: return LineWidth;
    // Answers the limited style, the same one the caption is made from, so number and text agree
    // even when the field holds more.
    case piLineStyle: return GetLineStyle();
    case piFillColor: return FillColor;
    case piFillStyle: return GetFillStyle();
    case piTextureIndex: return TextureIndex;
    case piTextureColorKey: return TextureColorKey;
    case piTextColor: return TextColor;
    case piTextSize: return TextSize;
    case piOpacity: return Opacity;
    case piCommentsID: return CommentsID;
    default: return TQMOProxyBase::GetPropertyNumber(index);
    }
}

std::string TQMOProxy::GetPropertyString(int index)
{
    switch (index) {
    case piLineStyle: return PenStyleCaption(GetLineStyle());
    case piFillStyle: return BrushStyleCaption(GetFillStyle());
    case piFillTexture: return FillTexture;
    case piTextFont: return TextFont;
    default: return TQMOProxyBase::GetPropertyString(index);
    }
}

void TQMOProxy::GetPropertyListItems(int index, TQStringList& list)
{
    switch (index) {
    case piLineStyle: FillPenStyleCaptions(list); break;
    case piFillStyle: FillBrushStyleCaptions(list); break;
    default: TQMOProxyBase::GetPropertyListItems(index, list); break;
    }
}

void TQMOProxy::SetPropertyBoolean(int index, bool value)
{
    switch (index) {
    case piFill: SetFill(value); break;
    case piAntialias: SetAntialias(value); break;
    default: TQMOProxyBase::SetPropertyBoolean(index, value); break;
    }
}

void TQMOProxy::SetPropertyNumber(int index, long double value)
{
    // Rounded once for the whole-number settings below. The default case passes on the original
    // value instead, because the base class holds show scales with fractions: 2.25 would arrive
    // there as 2.
    const int64_t v = Rounded(value);
    switch (index) {
    case piLineWidth: SetLineWidth(static_cast<uint16_t>(v)); break;
    case piLineStyle: SetLineStyleIndex(static_cast<uint16_t>(v)); break;
    case piFillColor: SetFillColor(static_cast<uint32_t>(v)); break;
    case piFillStyle: SetFillStyle(static_cast<uint16_t>(v)); break;
    case piTextureIndex: SetTextureIndex(static_cast<int32_t>(v)); break;
    // Handed over in full 64 bits, so that SetTextureColorKey can limit the value before it is
    // narrowed.
    case piTextureColorKey: SetTextureColorKey(v); break;
    case piTextColor: SetTextColor(static_cast<uint32_t>(v)); break;
    case piTextSize: SetTextSize(static_cast<int16_t>(v)); break;
    case piOpacity: SetOpacity(static_cast<uint8_t>(v)); break;
    case piCommentsID: SetCommentsID(static_cast<int32_t>(v)); break;
    default: TQMOProxyBase::SetPropertyNumber(index, value); break;
    }
}

void TQMOProxy::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    case piFillTexture:
        // As stored (loading): the text as given, without notification.
        if (value != FillTexture) {
            FillTexture = value;
            // The bitmap and the failure mark belong to the old name and have to go here too,
            // although nobody is notified.
            FillTextureChanged();
        }
        break;
    case piTextFont: SetTextFont(value); break;
    default: TQMOProxyBase::SetPropertyString(index, value); break;
    }
}

// ---- TQMOUserProxy -----------------------------------------------------------

void SetTextureBitmapLoader(TQTextureBitmapLoader loader) { TextureLoader() = std::move(loader); }

std::shared_ptr<platform::TBitmap32> TQMOUserProxy::GetFillTextureBitmap(bool reload)
{
    // The bitmap is shared: the item keeps its reference, and a caller's copy stays valid after
    // the item has dropped its own.
    if (!reload && TextureBitmap)
        return TextureBitmap;
    TextureBitmap.reset();
    // A failed load is remembered so that drawing does not search the disk again and again. Reload
    // does not lift the mark; FillTextureChanged does.
    if (TextureLoadFailed)
        return nullptr;
    std::string path;
    ResolveTexturePath(FillTexture, path);
    // An empty path, a path without a file and a loader that was never set all lead to the failure
    // mark below.
    if (!path.empty() && platform::FileExists(path) && TextureLoader()) {
        try {
            TextureBitmap = TextureLoader()(path);
        } catch (const std::exception&) {
            TextureBitmap.reset(); // an unreadable texture is no texture
        }
    }
    // A loader that answers nil counts as failed as well. The loader therefore has to be set
    // before the first request, else this item stays without a bitmap until its texture name
    // changes.
    if (!TextureBitmap)
        TextureLoadFailed = true;
    return TextureBitmap;
}

void TQMOUserProxy::FillTextureChanged()
{
    // Reached from both ways of setting the texture name. Nothing is loaded here; the next
    // GetFillTextureBitmap does it.
    TextureBitmap.reset();
    TextureLoadFailed = false;
}

// ---- TQMOUserProxyFolder -----------------------------------------------------

void TQMOUserProxyFolder::SetShowSubitems(bool value) { Store(this, ShowSubitems, value, cfDrawing); }
// This folder derives from TQC and not from the proxies, so it holds its own copies of the subitem
// and scale settings, and the functions that apply a setting to a subtree do not change the folder
// itself.
void TQMOUserProxyFolder::SetStartShowScale(double value) { Store(this, StartShowScale, value, cfDrawing); }
void TQMOUserProxyFolder::SetEndShowScale(double value) { Store(this, EndShowScale, value, cfDrawing); }

bool TQMOUserProxyFolder::GetPropertyBoolean(int index)
{
    if (index == piShowSubitems)
        return ShowSubitems;
    return TQC::GetPropertyBoolean(index);
}

long double TQMOUserProxyFolder::GetPropertyNumber(int index)
{
    // Both scales are handed out unrounded, and the setter below stores them as double without a
    // range check.
    switch (index) {
    case piStartShowScale: return StartShowScale;
    case piEndShowScale: return EndShowScale;
    default: return TQC::GetPropertyNumber(index);
    }
}

void TQMOUserProxyFolder::SetPropertyBoolean(int index, bool value)
{
    if (index == piShowSubitems)
        SetShowSubitems(value);
    else
        TQC::SetPropertyBoolean(index, value);
}

void TQMOUserProxyFolder::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piStartShowScale: SetStartShowScale(static_cast<double>(value)); break;
    case piEndShowScale: SetEndShowScale(static_cast<double>(value)); break;
    default: TQC::SetPropertyNumber(index, value); break;
    }
}

// ---- object IDs ----------------------------------------------------------------

void TB8MOUserProxyID::SetObjectID(int32_t value) { Store(this, ObjectID, value, cfValue); }

long double TB8MOUserProxyID::GetPropertyNumber(int index)
{
    // An ID of 32 bits fits a long double exactly, so reading and setting it back gives the same
    // ID.
    return index == piObjectID ? ObjectID : TQMOUserProxy::GetPropertyNumber(index);
}

// The ID is limited to 32 bits before narrowing: 3000000000 is stored as 2147483647. The limit
// matters because a wrapped number could equal another item's ID.
void TB8MOUserProxyID::SetPropertyNumber(int index, long double value)
{
    if (index == piObjectID)
        SetObjectID(static_cast<int32_t>(std::clamp<int64_t>(Rounded(value), INT32_MIN, INT32_MAX)));
    else
        TQMOUserProxy::SetPropertyNumber(index, value);
}

void TB8MOUserProxyFolderID::SetObjectID(int32_t value) { Store(this, ObjectID, value, cfValue); }

long double TB8MOUserProxyFolderID::GetPropertyNumber(int index)
{
    return index == piObjectID ? ObjectID : TQMOUserProxyFolder::GetPropertyNumber(index);
}

// Follows the same rounding and limits as the shape's ID, so both kinds of item accept the same
// range.
void TB8MOUserProxyFolderID::SetPropertyNumber(int index, long double value)
{
    if (index == piObjectID)
        SetObjectID(static_cast<int32_t>(std::clamp<int64_t>(Rounded(value), INT32_MIN, INT32_MAX)));
    else
        TQMOUserProxyFolder::SetPropertyNumber(index, value);
}

// ---- apply to a subtree -----------------------------------------------------------

void ApplyLineColorToProxies(TQCItem* node, uint32_t color)
{
    // Works on the proxy base class, where the line color lives, and so reaches more items than
    // the fill and text functions, which need TQMOProxy. Items that change notify one by one;
    // those that already have the color stay quiet.
    ForEachBelow<TQMOProxyBase>(node, [&](TQMOProxyBase* p) { p->SetLineColor(color); });
}

void ApplyFillColorToProxies(TQCItem* node, uint32_t color)
{
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetFillColor(color); });
}

void ApplyTextColorToProxies(TQCItem* node, uint32_t color)
{
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetTextColor(color); });
}

void ApplyLineWidthToProxies(TQCItem* node, uint16_t width)
{
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetLineWidth(width); });
}

void ApplyLineStyleToProxies(TQCItem* node, uint16_t style)
{
    // Uses the setter that keeps seven bits, not the index setter used for the property: a style
    // of 130 arrives as 2.
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetLineStyle(style); });
}

void ApplyFillStyleToProxies(TQCItem* node, uint16_t style)
{
    // Goes through the masking setter too, so fill and line styles applied to a subtree are
    // treated alike.
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetFillStyleFromValue(style); });
}

void ApplyFillToProxies(TQCItem* node, bool fill)
{
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetFill(fill); });
}

void ApplyTextureIndexToProxies(TQCItem* node, int32_t index)
{
    // Raises cfValue on the items that change, not cfDrawing as the neighboring functions do.
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetTextureIndex(index); });
}

void ApplyTextFontToProxies(TQCItem* node, const std::string& font)
{
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetTextFont(font); });
}

void ApplyOpacityToProxies(TQCItem* node, uint8_t opacity)
{
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetOpacity(opacity); });
}

void ApplyAntialiasToProxies(TQCItem* node, bool antialias)
{
    ForEachBelow<TQMOProxy>(node, [&](TQMOProxy* p) { p->SetAntialias(antialias); });
}

void ApplyTextHeightToProxies(TQCItem* node, int32_t height)
{
    // Index 0 addresses all stretched texts in an item's block, so no loop over the objects is
    // needed here. The change is made in the block, not in a setting of the item.
    ForEachBelow<TQMOProxyBase>(node, [&](TQMOProxyBase* p) { p->SetStretchedTextHeight(0, height); });
}

void ApplyTextRotationToProxies(TQCItem* node, int32_t angle)
{
    // As with the height, 0 is the index meaning all texts, and the angle is the second argument.
    ForEachBelow<TQMOProxyBase>(node, [&](TQMOProxyBase* p) { p->SetStretchedTextRotation(0, angle); });
}
