/*
 * Describes the item classes of a map book to the object system and implements their properties.
 * Each QC_DEFINE_CLASS block names a class, its parent and, where given, the child classes and the
 * properties it offers. Access by property index handles the class's own index and passes the
 * others to TQC. Both ways of setting a value end in the same setter, which notifies after a real
 * change.
 */
#include "places/mapbooks/B8MapbookData.h"

QC_DEFINE_CLASS(TB8MapbookData, {
    .Name = "TB8MapbookData",
    .Parent = &B8BasePersistentChildrenRoot::StaticClass,
    .Code = 9130,
    .Caption = "Map Book Data",
    .ImageIndex = 116,
    .ChildClasses = std::vector<TQCClassRef>{&TB8MapBookUserIcons::StaticClass, &TB8MapbookMapObjects::StaticClass},
})

TB8MapBookUserIcons* TB8MapbookData::GetUserIcons() const
{
    // Finds the node by its type, not by its position, and returns the first match or null.
    for (int k = 0, n = GetChildCount(); k < n; ++k)
        if (auto* icons = dynamic_cast<TB8MapBookUserIcons*>(GetChild(k)))
            return icons;
    return nullptr;
}

TB8MapbookMapObjects* TB8MapbookData::GetMapObjects() const
{
    for (int k = 0, n = GetChildCount(); k < n; ++k)
        if (auto* objects = dynamic_cast<TB8MapbookMapObjects*>(GetChild(k)))
            return objects;
    return nullptr;
}

QC_DEFINE_CLASS(TB8MapBookUserIcons, {
    .Name = "TB8MapBookUserIcons",
    .Parent = &TQC::StaticClass,
    .Code = 9135,
    .Caption = "Icon Points",
    .Properties = {{"TXC", "Text Color", ptNumber, pstColor}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8MapBookUserIcon::StaticClass},
})

void TB8MapBookUserIcons::SetTextColor(TColor value)
{
    // An equal value returns early, so setting the same colour again causes no notification and no
    // rendering of the maps.
    if (value == TextColor)
        return;
    TextColor = value;
    Notify(this, cfValue, true);
}

long double TB8MapBookUserIcons::GetPropertyNumber(int index)
{
    return index == piTextColor ? static_cast<long double>(TextColor) : TQC::GetPropertyNumber(index);
}

// Goes through SetTextColor, so a colour set by index is compared and notified like any other.
void TB8MapBookUserIcons::SetPropertyNumber(int index, long double value)
{
    if (index != piTextColor)
        return TQC::SetPropertyNumber(index, value);
    // Stored as a 32-bit colour value.
    SetTextColor(static_cast<TColor>(static_cast<uint32_t>(RoundHalfEven(value))));
}

// The class lists itself as a child class, so icons can be nested; the commands that work by
// folder choose a level of this tree.
QC_DEFINE_CLASS(TB8MapBookUserIcon, {
    .Name = "TB8MapBookUserIcon",
    .Parent = &TB8UserIcon::StaticClass,
    .Code = 9136,
    .Caption = "Icon Point",
    .ChildClasses = std::vector<TQCClassRef>{&TB8MapBookUserIcon::StaticClass},
})

QC_DEFINE_CLASS(TB8MapbookMapObjects, {
    .Name = "TB8MapbookMapObjects",
    .Parent = &TB8UserQMOFolder::StaticClass,
    .Caption = "Map Objects",
})

QC_DEFINE_CLASS(TB8MapbookBookmark, {
    .Name = "TB8MapbookBookmark",
    .Parent = &TQC::StaticClass,
    .Code = 251,
    .Caption = "Browse Tree Item",
    .PersistentIDs = false,
    .Properties = {{"TAGP", "Target Page", ptString, pstPlain}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8MapbookBookmark::StaticClass},
})

void TB8MapbookBookmark::SetTargetPage(const std::string& value)
{
    // Stored before notifying, so that a listener already reads the new page.
    if (value == TargetPage)
        return;
    TargetPage = value;
    Notify(this, cfValue, true);
}

std::string TB8MapbookBookmark::GetPropertyString(int index)
{
    return index == piTargetPage ? TargetPage : TQC::GetPropertyString(index);
}

void TB8MapbookBookmark::SetPropertyString(int index, const std::string& value)
{
    if (index != piTargetPage)
        return TQC::SetPropertyString(index, value);
    SetTargetPage(value);
}

QC_DEFINE_CLASS(TB8MapbookBookmarkFolder, {
    .Name = "TB8MapbookBookmarkFolder",
    .Parent = &TB8MapbookBookmark::StaticClass,
    .Code = 250,
    .Caption = "Browse Tree",
})
