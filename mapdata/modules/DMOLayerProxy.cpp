/*
 * Holds the settings of one vector layer, or of a folder of layers, and exposes them through the
 * generic indexed property access of the item classes. Each indexed write is rounded where needed
 * and passed to the matching typed setter, which stores the value and sends a notice only if it
 * changed. Indexes a class does not handle go on to its parent class, so a folder asks the layer
 * code, and that asks TQCVTVFolder. Folders and layers use one index for different things, which
 * IsLayerFolder tells apart.
 */
#include "mapdata/modules/DMOLayerProxy.h"

#include <algorithm>

#include "foundation/base/QCaptions.h"

// Rows are numbered on from the inherited properties, so "DFNS" is 3 and "PSD" is 10. Their order
// must match the enum in the header; a row inserted here shifts all later indexes. The point shape
// has no row. The child class is named through a function, which spares this unit the data-set
// header.
QC_DEFINE_CLASS(TDMOLayerProxy, {
    .Name = "TDMOLayerProxy",
    .Parent = &TQCVTVFolder::StaticClass,
    .Code = 106,
    .Caption = "Dynamic Map Layer Proxy",
    .ImageIndex = 19,
    .PersistentIDs = false,
    .Properties =
        {
            {"DFNS", "Filenames", ptText, pstLines},
            {"ULID", "Unique Layer ID", ptNumber, pstInt32},
            {"LID", "Layer ID", ptNumber, pstInt32},
            {"CAF", "DMO Property Flags", ptNumber, pstInt32},
            {"EXTT", "Extended Text", ptString, pstPlain},
            {"MOHID", "MOs Has Built-in IDs", ptBoolean, pstYesNo},
            {"MOHID", "Active", ptBoolean, pstYesNo},
            {"PSD", "Points Size (dm)", ptNumber, pstInt16},
        },
    .ChildClasses = std::vector<TQCClassRef>{&DMOProxyRootClass},
})

QC_DEFINE_CLASS(TDMOLayerFolderProxy, {
    .Name = "TDMOLayerFolderProxy",
    .Parent = &TDMOLayerProxy::StaticClass,
    .Code = 109,
    .Caption = "Dynamic Map Layer Folder Proxy",
    .ImageIndex = 20,
    .Properties = {{"CDPF", "Child DMO Property Flags", ptNumber, pstInt32}},
    .ChildClasses = std::vector<TQCClassRef>{&TDMOLayerProxy::StaticClass, &TDMOLayerFolderProxy::StaticClass},
})

namespace {

// The position of each name must equal the numeric value of its shape, since GetPropertyListItems
// asks for the range from 0 to moptsLayerDetermined. The list is built once, on the first call.
const TQEnumNames& PointsShapeNames() {
    static const TQEnumNames names = {"moptsSquare", "moptsCircle", "moptsTriangle", "moptsDiamond",
                                      "moptsLayerDetermined"};
    return names;
}

} // namespace

TDMOLayerProxy::TDMOLayerProxy(TQC* parent, int32_t id, const std::string& name) : TQCVTVFolder(parent, id, name) {}

// Returns true only when the value differs and was stored, which is what the setters use to decide
// on a notice. Setting a new layer's point size to 40, its starting value, therefore changes
// nothing and tells nobody.
template <class T>
static bool Store(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

// As in the setters below, the field already holds the new value when Notify runs.
void TDMOLayerProxy::SetFileNames(const TQStringList& names) {
    if (Store(FileNames, names)) Notify(this, cfValue, true);
}
void TDMOLayerProxy::SetUniqueLayerID(int32_t value) {
    if (Store(UniqueLayerID, value)) Notify(this, cfValue, true);
}
void TDMOLayerProxy::SetLayerID(int32_t value) {
    if (Store(LayerID, value)) Notify(this, cfValue, true);
}
void TDMOLayerProxy::SetPropertyFlags(int32_t value) {
    if (Store(PropertyFlags, value)) Notify(this, cfValue, true);
}
void TDMOLayerProxy::SetExtendedText(const std::string& value) {
    if (Store(ExtendedText, value)) Notify(this, cfValue, true);
}
void TDMOLayerProxy::SetHasBuiltInIDs(bool value) {
    if (Store(HasBuiltInIDs, value)) Notify(this, cfValue, true);
}
void TDMOLayerProxy::SetActive(bool value) {
    if (Store(Active, value)) Notify(this, cfValue, true);
}
void TDMOLayerProxy::SetPointsSize(int16_t value) {
    if (Store(PointsSize, value)) Notify(this, cfValue, true);
}
// Takes the byte as it comes; the range check is in SetPropertyNumber, so direct callers must pass
// a valid shape.
void TDMOLayerProxy::SetPointsShape(uint8_t value) {
    if (Store(PointsShape, value)) Notify(this, cfValue, true);
}

bool TDMOLayerProxy::GetPropertyBoolean(int index) {
    switch (index) {
    case piHasBuiltInIDs: return HasBuiltInIDs;
    case piActive: return Active;
    default: return TQCVTVFolder::GetPropertyBoolean(index);
    }
}

long double TDMOLayerProxy::GetPropertyNumber(int index) {
    switch (index) {
    case piUniqueLayerID: return UniqueLayerID;
    case piLayerID: return LayerID;
    case piPropertyFlags: return PropertyFlags;
    case piPointsSize: return PointsSize;
    case piPointsShape:
        // Index 11 is the point shape of a layer but the child property flags of a folder, so for
        // a folder it must not be answered here.
        if (!IsLayerFolder()) return PointsShape;
        break;
    default: break;
    }
    return TQCVTVFolder::GetPropertyNumber(index);
}

std::string TDMOLayerProxy::GetPropertyString(int index) {
    return index == piExtendedText ? ExtendedText : TQCVTVFolder::GetPropertyString(index);
}

// Hands out the live list, not a copy: edits made through the reference bypass SetFileNames and
// send no notice.
TQStringList& TDMOLayerProxy::GetPropertyText(int index) {
    return index == piFileNames ? FileNames : TQCVTVFolder::GetPropertyText(index);
}

// Goes through the setters rather than the fields, so that an unchanged value stays silent here as
// well.
void TDMOLayerProxy::SetPropertyBoolean(int index, bool value) {
    switch (index) {
    case piHasBuiltInIDs: return SetHasBuiltInIDs(value);
    case piActive: return SetActive(value);
    default: return TQCVTVFolder::SetPropertyBoolean(index, value);
    }
}

void TDMOLayerProxy::SetPropertyNumber(int index, long double value) {
    switch (index) {
    case piUniqueLayerID: return SetUniqueLayerID(RoundToInt32(value));
    case piLayerID: return SetLayerID(RoundToInt32(value));
    case piPropertyFlags: return SetPropertyFlags(RoundToInt32(value));
    case piPointsSize: return SetPointsSize(static_cast<int16_t>(RoundToInt32(value)));
    case piPointsShape:
        if (IsLayerFolder()) break;
        // The value is rounded first, then checked. With the five shapes numbered 0 to 4, 2.2 is
        // stored as 2, while 7 or -1 is dropped without a notice. Either way the index counts as
        // handled and the parent class is not asked.
        if (const int32_t shape = RoundToInt32(value); shape >= 0 && shape <= moptsLayerDetermined)
            SetPointsShape(static_cast<uint8_t>(shape));
        return;
    default: break;
    }
    TQCVTVFolder::SetPropertyNumber(index, value);
}

void TDMOLayerProxy::SetPropertyString(int index, const std::string& value) {
    if (index == piExtendedText) return SetExtendedText(value);
    TQCVTVFolder::SetPropertyString(index, value);
}

void TDMOLayerProxy::SetPropertyText(int index, const TQStringList& value) {
    if (index == piFileNames) return SetFileNames(value);
    TQCVTVFolder::SetPropertyText(index, value);
}

void TDMOLayerProxy::GetPropertyListItems(int index, TQStringList& list) {
    // The same guard as in the number access: without it a folder would offer shape names for its
    // flags.
    if (index == piPointsShape && !IsLayerFolder()) {
        FillEnumCaptions(list, PointsShapeNames(), 0, moptsLayerDetermined, true, 5);
        return;
    }
    TQCVTVFolder::GetPropertyListItems(index, list);
}

void TDMOLayerFolderProxy::SetChildPropertyFlags(int32_t value) {
    if (Store(ChildPropertyFlags, value)) Notify(this, cfValue, true);
}

long double TDMOLayerFolderProxy::GetPropertyNumber(int index) {
    // The folder tests its own index before handing on, because the layer code knows the same
    // number as the point shape.
    return index == piChildPropertyFlags ? ChildPropertyFlags : TDMOLayerProxy::GetPropertyNumber(index);
}

void TDMOLayerFolderProxy::SetPropertyNumber(int index, long double value) {
    // All other numbers, such as the layer ids, are stored by the layer code, so a folder carries
    // those settings as well.
    if (index == piChildPropertyFlags) return SetChildPropertyFlags(RoundToInt32(value));
    TDMOLayerProxy::SetPropertyNumber(index, value);
}
