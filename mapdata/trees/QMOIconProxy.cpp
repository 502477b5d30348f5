/*
 * Implements icon collections, the folders that group them and the user's icon tree. Edits by
 * property index are turned into calls to the typed setters, and indexes a class doesn't know go
 * on to its parent class. The setters compare first and notify only on a real change, most of them
 * through Store. A folder's render method can be inherited, so GetEffectiveIconRenderMethod walks
 * up the tree to find the one that applies. The file also guesses the projection of a data block
 * from its bounds and keeps a growing array of object identifiers.
 */
#include "mapdata/trees/QMOIconProxy.h"

#include <algorithm>

#include "foundation/base/QCaptions.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOWorldRect.h"

// Class tables name only what differs from the parent class.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TQMOIconProxy, {
    .Name = "TQMOIconProxy",
    .Parent = &TQMOProxyBase::StaticClass,
    .Caption = "Icon Layer",
    .Properties = {{"DES", "Description", ptText, pstLines},
                   {"CTG", "Category", ptString, pstPlain},
                   {"MEDF", "Media Files", ptText, pstLines},
                   {"ICT", "Icons Type", ptListIndex, pstInt16},
                   {"ILT", "Icon Label Type", ptListIndex, pstInt16},
                   {"ILI", "Icons Library Index", ptNumber, pstInt16}},
})

QC_DEFINE_CLASS(TQMOIconProxyFolder, {
    .Name = "TQMOIconProxyFolder",
    .Parent = &TQC::StaticClass,
    .Caption = "Icon Folder",
    .Properties = {{"SHWC", "Show Subitems", ptBoolean, pstYesNo}},
})

QC_DEFINE_CLASS(TB8UserIcon, {
    .Name = "TB8UserIcon",
    .Parent = &TQMOIconProxy::StaticClass,
    .Code = 21128,
    .ImageIndex = 115,
    .ChildClasses = std::vector<TQCClassRef>{&TB8UserIcon::StaticClass},
})

QC_DEFINE_CLASS(TB8UserIconFolder, {
    .Name = "TB8UserIconFolder",
    .Parent = &TQMOIconProxyFolder::StaticClass,
    .Code = 21130,
    .ImageIndex = 114,
    .Properties = {{"IRM", "Icon Render Method", ptListIndex, pstInt8}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8UserIconFolder::StaticClass, &TB8UserIcon::StaticClass},
})

QC_DEFINE_CLASS(TB8UserIconRoot, {
    .Name = "TB8UserIconRoot",
    .Parent = &TQCVTVRoot::StaticClass,
    .Code = 22001,
    .Caption = "Map Icons",
    .ImageIndex = 113,
    .ChildClasses = std::vector<TQCClassRef>{&TB8UserIconFolder::StaticClass},
})

namespace {


// A name's position is its numeric value, so the list must keep the order of the irt constants,
// from irtUnknown at 0 to irtPinAndShadow at 7. A value added there needs its name here and a
// wider range check in SetIconsType.
const TQEnumNames& IconsRenderTypeNames()
{
    static const TQEnumNames names{"irtUnknown",         "irtZoomedSquare",       "irtZoomedIconSquare",
                                   "irtSimpleIcon",      "irtIconPin",            "irtZoomedSquareBtn",
                                   "irtZoomedIconSquareBtn", "irtPinAndShadow"};
    return names;
}

const TQEnumNames& IconLabelTypeNames()
{
    static const TQEnumNames names{"iltNone", "iltLayerName", "iltIconPosition", "iltIconText"};
    return names;
}

// Indexed by value like the lists above: 0 is ifrtDefault, which GetEffectiveIconRenderMethod
// reads as "ask the parent folder", and 3 is ifrtPinAndShadow.
const TQEnumNames& IconFolderRenderTypeNames()
{
    static const TQEnumNames names{"ifrtDefault", "ifrtLayerControlled", "ifrtZoomedIconSquare", "ifrtPinAndShadow"};
    return names;
}

// Shared body of the simple setters. The field is assigned before Notify, so whoever reacts to the
// notification already reads the new value, and an equal value causes no notification at all.
template <class T, class V>
void Store(TQCItem* item, T& field, const V& value, TQCChangeFlags flags)
{
    // The value is narrowed to the field's type before it is compared and stored, so callers must
    // check the range first: 256 meant for a uint8_t field would arrive as 0.
    if (field == static_cast<T>(value))
        return;
    field = static_cast<T>(value);
    item->Notify(item, flags, true);
}

// The NZTM grid's area in native decimetres (y up).
constexpr TRect kNZTMArea{10000000, 63000000, 21000000, 47000000};
// With y pointing up, Top is the larger number, so the vertical comparisons run opposite to the
// usual screen sense. The build stops if the bounds used by GuessUserDataProjection no longer
// contain the whole grid area.
static_assert(kNZTMArea.Left >= NZTMMapBounds.Left && kNZTMArea.Right <= NZTMMapBounds.Right &&
              kNZTMArea.Top <= NZTMMapBounds.Top && kNZTMArea.Bottom >= NZTMMapBounds.Bottom);

} // namespace

// ---- TQMOIconProxy -------------------------------------------------------------

void TQMOIconProxy::SetCategory(const std::string& value) { Store(this, Category, value, cfValue); }
void TQMOIconProxy::SetDescription(const TQStringList& lines) { Store(this, Description, lines, cfValue); }
void TQMOIconProxy::SetMediaFiles(const TQStringList& lines) { Store(this, MediaFiles, lines, cfValue); }
void TQMOIconProxy::SetIconsLibraryIndex(int16_t value) { Store(this, IconsLibraryIndex, value, cfValue); }

void TQMOIconProxy::SetIconsType(int32_t value)
{
    // The check has to come before Store narrows the value to one byte. A value outside the range
    // is dropped, not pulled to the nearest limit.
    if (value >= irtUnknown && value <= irtPinAndShadow)
        Store(this, IconsType, value, cfDrawing);
}

void TQMOIconProxy::SetIconLabelType(int32_t value)
{
    if (value >= iltNone && value <= iltIconText)
        Store(this, IconLabelType, value, cfDrawing);
}

void TQMOIconProxy::SetShow(bool value)
{
    TQMOProxyBase::SetShow(value);
    // Show Subitems follows Show in both directions, so a different setting made for it earlier is
    // lost with the next call.
    SetShowSubitems(value);
}

// The property indexes start where the parent's end and follow the order of the class table above,
// so the default branch can hand on a foreign index unchanged.
long double TQMOIconProxy::GetPropertyNumber(int index)
{
    switch (index) {
    case piIconsType: return IconsType;
    case piIconLabelType: return IconLabelType;
    case piIconsLibraryIndex: return IconsLibraryIndex;
    default: return TQMOProxyBase::GetPropertyNumber(index);
    }
}

std::string TQMOIconProxy::GetPropertyString(int index)
{
    switch (index) {
    case piCategory: return Category;
    case piIconsType: return EnumValueCaption(IconsRenderTypeNames(), IconsType, 0, false);
    case piIconLabelType: return EnumValueCaption(IconLabelTypeNames(), IconLabelType, 0, false);
    default: return TQMOProxyBase::GetPropertyString(index);
    }
}

// Gives out the stored list itself. Lines changed through this reference bypass SetDescription and
// SetMediaFiles, so no notification is sent for them.
TQStringList& TQMOIconProxy::GetPropertyText(int index)
{
    switch (index) {
    case piDescription: return GetDescriptionList();
    case piMediaFiles: return GetMediaFileList();
    default: return TQMOProxyBase::GetPropertyText(index);
    }
}

void TQMOIconProxy::GetPropertyListItems(int index, TQStringList& list)
{
    switch (index) {
    case piIconsType: FillEnumNames(list, IconsRenderTypeNames(), irtUnknown, irtPinAndShadow); break;
    case piIconLabelType: FillEnumNames(list, IconLabelTypeNames(), iltNone, iltIconText); break;
    default: TQMOProxyBase::GetPropertyListItems(index, list); break;
    }
}

void TQMOIconProxy::SetPropertyNumber(int index, long double value)
{
    // Clamping before the casts keeps a huge number from wrapping round to a valid one: 4294967298
    // cast straight to 32 bits would be 2, but clamped it is 2147483647, which SetIconsType
    // refuses. The library index has no such refusal and is held to the int16_t range, so 40000 is
    // stored as 32767. The parent class gets the original, unrounded value.
    const int64_t v = std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX);
    switch (index) {
    case piIconsType: SetIconsType(static_cast<int32_t>(v)); break;
    case piIconLabelType: SetIconLabelType(static_cast<int32_t>(v)); break;
    case piIconsLibraryIndex: SetIconsLibraryIndex(static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX))); break;
    default: TQMOProxyBase::SetPropertyNumber(index, value); break;
    }
}

void TQMOIconProxy::SetPropertyString(int index, const std::string& value)
{
    if (index == piCategory)
        SetCategory(value);
    else
        TQMOProxyBase::SetPropertyString(index, value);
}

void TQMOIconProxy::SetPropertyText(int index, const TQStringList& value)
{
    switch (index) {
    case piDescription: SetDescription(value); break;
    case piMediaFiles: SetMediaFiles(value); break;
    default: TQMOProxyBase::SetPropertyText(index, value); break;
    }
}

// ---- TQMOIconProxyFolder -------------------------------------------------------

void TQMOIconProxyFolder::SetShowSubitems(bool value) { Store(this, ShowSubitems, value, cfDrawing); }

bool TQMOIconProxyFolder::GetPropertyBoolean(int index)
{
    return index == piShowSubitems ? ShowSubitems : TQC::GetPropertyBoolean(index);
}

void TQMOIconProxyFolder::SetPropertyBoolean(int index, bool value)
{
    if (index == piShowSubitems)
        SetShowSubitems(value);
    else
        TQC::SetPropertyBoolean(index, value);
}

// ---- user icons ------------------------------------------------------------------

uint8_t GuessUserDataProjection(const uint8_t* block)
{
    if (!block)
        return 0;
    // For example, bounds around x 17500000, y 59000000 lie inside the grid's area, which the
    // assertion above keeps within the map bounds, so the result is 2. An overlap is enough; the
    // block need not lie wholly inside.
    const TRect bounds = GetMapDataBlockBounds(block);
    if (bounds == kEmptyRect)
        return 0;
    // Past the grid's own area the map reaches on to the Chatham Islands:
    // data there alone is NZTM's too, whose numbers no Web Mercator place
    // of the map's has.
    return WorldRectsIntersect(bounds, NZTMMapBounds) ? 2 : 5;
}

int32_t TQMapObjectIDs::Get(int32_t index) const
{
    return index >= 1 && index <= Length() ? IDs[index - 1] : 0;
}

void TQMapObjectIDs::Set(int32_t index, int32_t id, int32_t growStep)
{
    if (index < 1)
        return;
    // Growing past the index leaves room for the identifiers that follow: setting index 1 with a
    // step of 50 on an empty array makes 51 entries, all 0 but the first. Widening before the
    // addition keeps a large index from overflowing 32 bits. The step must not be negative, or the
    // write below could fall outside the array.
    if (index > Length())
        IDs.resize(static_cast<size_t>(index) + growStep, 0);
    IDs[index - 1] = id;
}

int32_t TB8UserIcon::GetMapObjectID(int32_t index) const
{
    // The array can be longer than the collection because it grows in steps and isn't trimmed when
    // objects go. This check hides such surplus entries, while Get covers an array that is still
    // too short.
    if (index < 1 || index > GetObjectCount())
        return 0;
    return IDs.Get(index);
}

void TB8UserIcon::SetMapObjectID(int32_t index, int32_t id)
{
    if (index < 1 || index > GetObjectCount())
        return;
    IDs.Set(index, id, 50);
}

void TB8UserIcon::SetDisplayName(const std::string& name)
{
    // The comparison must be made before the parent's setter runs, while the old name can still be
    // read.
    if (name == GetDisplayName())
        return;
    TQMOIconProxy::SetDisplayName(name);
    Notify(this, cfMapObjectContent, true);
}

void TB8UserIconFolder::SetIconRenderMethod(int32_t value)
{
    if (value >= ifrtDefault && value <= ifrtPinAndShadow)
        Store(this, IconRenderMethod, value, cfDrawing);
}

long double TB8UserIconFolder::GetPropertyNumber(int index)
{
    return index == piIconRenderMethod ? IconRenderMethod : TQMOIconProxyFolder::GetPropertyNumber(index);
}

std::string TB8UserIconFolder::GetPropertyString(int index)
{
    if (index == piIconRenderMethod)
        return EnumValueCaption(IconFolderRenderTypeNames(), IconRenderMethod, 4, true);
    return TQMOIconProxyFolder::GetPropertyString(index);
}

void TB8UserIconFolder::GetPropertyListItems(int index, TQStringList& list)
{
    if (index == piIconRenderMethod)
        FillEnumCaptions(list, IconFolderRenderTypeNames(), ifrtDefault, ifrtPinAndShadow, true, 4);
    else
        TQMOIconProxyFolder::GetPropertyListItems(index, list);
}

void TB8UserIconFolder::SetPropertyNumber(int index, long double value)
{
    // The clamp makes the cast fit; SetIconRenderMethod then ignores what is outside its range, so
    // entering 7 leaves the method as it was.
    if (index == piIconRenderMethod)
        SetIconRenderMethod(static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX)));
    else
        TQMOIconProxyFolder::SetPropertyNumber(index, value);
}

uint8_t GetEffectiveIconRenderMethod(const TB8UserIconFolder* folder)
{
    // The nearest folder with a method of its own wins: with 0 on the inner folder, 3 on its
    // parent and 2 above that, the result is 3. The cast gives null at the first parent that isn't
    // a user icon folder, such as the root, which ends the walk. A null argument gives ifrtDefault
    // straight away.
    for (const TB8UserIconFolder* f = folder; f; f = dynamic_cast<const TB8UserIconFolder*>(f->GetParent()))
        if (f->GetIconRenderMethod() != ifrtDefault)
            return f->GetIconRenderMethod();
    return ifrtDefault;
}
