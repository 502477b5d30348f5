/*
 * Implements the tree of the user's shapes and text: a root with field set lines, folders with a
 * render method, and layers with object identifiers and attribute field texts. Values arrive
 * through the generic property methods, which handle their own indexes and pass the rest to the
 * parent class. Changes that affect the picture notify cfDrawing, others cfValue. A folder left at
 * the default method takes the one in force above it, which GetEffectiveRenderMethod finds by
 * walking up.
 */
#include "mapdata/trees/B8UserQMO.h"

#include <algorithm>

#include "foundation/base/QCaptions.h"
#include "foundation/files/QControlerIO.h"

// Class tables name only what differs from the parent class.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TB8UserQMO, {
    .Name = "TB8UserQMO",
    .Parent = &TB8MOUserProxyID::StaticClass,
    .Code = 9064,
    .Caption = "Shape Layer",
    .ImageIndex = 108,
    // The field set is stored as a file-name text and the values as a font
    // text: the sub-types are what the stream writes, not what they hold.
    .Properties = {{"UFD", "User Field Defs", ptString, pstFileName},
                   {"UFV", "User Field Values", ptString, pstFont}},
})

QC_DEFINE_CLASS(TB8UserTextQMO, {
    .Name = "TB8UserTextQMO",
    .Parent = &TB8UserQMO::StaticClass,
    .Code = 9066,
    .Caption = "Text Layer",
    .ImageIndex = 109,
})

QC_DEFINE_CLASS(TB8UserQMOFolder, {
    .Name = "TB8UserQMOFolder",
    .Parent = &TB8MOUserProxyFolderID::StaticClass,
    .Code = 9062,
    .ImageIndex = 107,
    .Properties = {{"MDRM", "Map Data Render Method", ptListIndex, pstInt8}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8UserQMOFolder::StaticClass, &TB8UserQMO::StaticClass,
                                             &TB8UserTextQMO::StaticClass},
})

QC_DEFINE_CLASS(TB8UserQMORoot, {
    .Name = "TB8UserQMORoot",
    .Parent = &TQCVTVRoot::StaticClass,
    .Code = 9060,
    .Caption = "Shapes & Text",
    .ImageIndex = 106,
    .Properties = {{"QFC", "Quick Field Configurations", ptText, pstLines}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8UserQMOFolder::StaticClass, &TB8UserIconFolder::StaticClass},
})

namespace {


// The position of each name is its render method code, so the list must follow the order of the
// enum in the header.
const TQEnumNames& RenderMethodNames()
{
    static const TQEnumNames names{"drmDefault",
                                   "drmNormal",
                                   "drmTriangulateHoles",
                                   "drmBufferedPolygonHoles",
                                   "drmBufferedPosPolygonHoles",
                                   "drmBufferedSeqPolygonHoles",
                                   "drmBufferedSeqPosPolygonHoles",
                                   "drmGhost",
                                   "drmNone"};
    return names;
}

} // namespace

// ---- root --------------------------------------------------------------------------

void TB8UserQMORoot::SetQuickFieldConfigurations(const TQStringList& lines)
{
    // Equal lines are not stored again and cause no notification.
    if (lines == QuickFieldConfigurations)
        return;
    QuickFieldConfigurations = lines;
    Notify(this, cfValue, true);
}

TQStringList& TB8UserQMORoot::GetPropertyText(int index)
{
    // This hands out the live list, so a change made through the reference bypasses the comparison
    // and the notification in the setter.
    return index == piQuickFieldConfigurations ? QuickFieldConfigurations : TQCVTVRoot::GetPropertyText(index);
}

void TB8UserQMORoot::SetPropertyText(int index, const TQStringList& value)
{
    if (index == piQuickFieldConfigurations)
        SetQuickFieldConfigurations(value);
    else
        TQCVTVRoot::SetPropertyText(index, value);
}

// ---- folder ------------------------------------------------------------------------

void TB8UserQMOFolder::SetRenderMethod(int32_t method)
{
    // Codes out of range are ignored, not cut to the nearest one, and the old method stays.
    if (method < drmDefault || method > drmNone || method == RenderMethod)
        return;
    RenderMethod = static_cast<uint8_t>(method);
    Notify(this, cfDrawing, true);
}

long double TB8UserQMOFolder::GetPropertyNumber(int index)
{
    return index == piRenderMethod ? RenderMethod : TB8MOUserProxyFolderID::GetPropertyNumber(index);
}

std::string TB8UserQMOFolder::GetPropertyString(int index)
{
    if (index == piRenderMethod)
        return EnumNameToCaption(RenderMethodNames(), RenderMethod, true);
    return TB8MOUserProxyFolderID::GetPropertyString(index);
}

void TB8UserQMOFolder::GetPropertyListItems(int index, TQStringList& list)
{
    // The list starts at drmDefault, which is 0, so a row's index equals the code that
    // SetPropertyNumber takes.
    if (index == piRenderMethod)
        FillEnumNames(list, RenderMethodNames(), drmDefault, drmNone);
    else
        TB8MOUserProxyFolderID::GetPropertyListItems(index, list);
}

void TB8UserQMOFolder::SetPropertyNumber(int index, long double value)
{
    // Clamping comes before the narrowing cast so that a huge number cannot wrap into a valid
    // code: 4294967297 would become 1, but as INT32_MAX it is refused by SetRenderMethod. Halves
    // go to the even number, so 2.5 selects 2.
    if (index == piRenderMethod)
        SetRenderMethod(static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX)));
    else
        TB8MOUserProxyFolderID::SetPropertyNumber(index, value);
}

uint8_t GetEffectiveRenderMethod(const TB8UserQMOFolder* folder)
{
    // The walk ends at the first parent that is not such a folder, for instance the root. A
    // default folder inside one set to drmGhost gives drmGhost; a null folder gives drmNormal.
    for (const TB8UserQMOFolder* f = folder; f; f = dynamic_cast<const TB8UserQMOFolder*>(f->GetParent()))
        if (f->GetRenderMethod() != drmDefault)
            return f->GetRenderMethod();
    return drmNormal;
}

// ---- layers ------------------------------------------------------------------------

void TB8UserQMO::ResolveTexturePath(const std::string& textureName, std::string& path)
{
    path = TQControlerIO::Instance()->FindTextureFile(textureName);
}

int32_t TB8UserQMO::GetMapObjectID(int32_t index) const
{
    // Objects are numbered from 1. The identifier array is separate from the object count and may
    // be shorter than it.
    if (index < 1 || index > GetObjectCount())
        return -1;
    return IDs.Get(index);
}

void TB8UserQMO::SetMapObjectID(int32_t index, int32_t id)
{
    if (index < 1 || index > GetObjectCount())
        return;
    // The spare 100 places keep a run of rising indexes from enlarging the array at each call.
    IDs.Set(index, id, 100);
}

void TB8UserQMO::SetUserFieldDefs(const std::string& value)
{
    if (value == UserFieldDefs)
        return;
    UserFieldDefs = value;
    // Field definitions report a plain value change, whereas the field values below report a
    // drawing change.
    Notify(this, cfValue, true);
}

void TB8UserQMO::SetUserFieldValues(const std::string& value)
{
    if (value == UserFieldValues)
        return;
    UserFieldValues = value;
    Notify(this, cfDrawing, true);
}

std::string TB8UserQMO::GetPropertyString(int index)
{
    switch (index) {
    case piUserFieldDefs: return UserFieldDefs;
    case piUserFieldValues: return UserFieldValues;
    default: return TB8MOUserProxyID::GetPropertyString(index);
    }
}

void TB8UserQMO::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    // Definitions set this way skip SetUserFieldDefs and its notification; code that needs
    // listeners told must call that setter. Values do go through theirs.
    case piUserFieldDefs: UserFieldDefs = value; break; // as stored, silently
    case piUserFieldValues: SetUserFieldValues(value); break;
    default: TB8MOUserProxyID::SetPropertyString(index, value); break;
    }
}
