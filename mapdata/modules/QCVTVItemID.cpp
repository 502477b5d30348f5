/*
 * Gives a tree item and a tree folder the same numeric object ID, with the code repeated for the
 * two base classes. The property setter rounds and limits the number and hands it to SetObjectID,
 * which notifies on a real change; other property indexes go to the base class.
 */
#include "mapdata/modules/QCVTVItemID.h"

#include <algorithm>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TQCVTVItemID, {
    .Name = "TQCVTVItemID",
    .Parent = &TQCVTVItem::StaticClass,
    .Properties = {{"OBJID", "Object ID", ptNumber, pstInt32}},
})

QC_DEFINE_CLASS(TQCVTVItemFolderID, {
    .Name = "TQCVTVItemFolderID",
    .Parent = &TQCVTVFolder::StaticClass,
    .Properties = {{"OBJID", "Object ID", ptNumber, pstInt32}},
})

namespace {

// Limits the value while it is still 64 bits wide, so that a number out of range ends at the bound
// instead of wrapping: 3000000000 becomes 2147483647.
int32_t ToID(long double value) { return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX)); }

} // namespace

void TQCVTVItemID::SetObjectID(int32_t value)
{
    if (value == ObjectID)
        return;
    ObjectID = value;
    Notify(this, cfValue, true);
}

long double TQCVTVItemID::GetPropertyNumber(int index)
{
    return index == piObjectID ? ObjectID : TQCVTVItem::GetPropertyNumber(index);
}

void TQCVTVItemID::SetPropertyNumber(int index, long double value)
{
    if (index == piObjectID)
        SetObjectID(ToID(value));
    else
        TQCVTVItem::SetPropertyNumber(index, value);
}

void TQCVTVItemFolderID::SetObjectID(int32_t value)
{
    if (value == ObjectID)
        return;
    ObjectID = value;
    Notify(this, cfValue, true);
}

long double TQCVTVItemFolderID::GetPropertyNumber(int index)
{
    return index == piObjectID ? ObjectID : TQCVTVFolder::GetPropertyNumber(index);
}

void TQCVTVItemFolderID::SetPropertyNumber(int index, long double value)
{
    if (index == piObjectID)
        SetObjectID(ToID(value));
    else
        TQCVTVFolder::SetPropertyNumber(index, value);
}
