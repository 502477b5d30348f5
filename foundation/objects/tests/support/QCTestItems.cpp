/*
 * Defines the test item classes: one leaf with a property of each kind, a folder, a second leaf
 * with a default number, and a hidden leaf. Accessors compare the index with the class's own enum
 * values and pass other indexes to the base class. In TTestItem a handled write stores the value
 * and then calls Changed(), so observers see the new value when the notification arrives. A
 * forwarded write returns at once, leaving any notification to the base class.
 */
#include "QCTestItems.h"

// Rows must stay in the order of the enum, which starts at 2 for S. That puts N1 at 12, N14 at 25
// and RO at 26; a row added before N1 needs an enum entry at the same place.
QC_DEFINE_CLASS(TTestItem, {
    .Name = "TTestItem",
    .Parent = &TQCItem::StaticClass,
    .Code = 100,
    .Caption = "Test Item",
    .Properties =
        {
            {"S", "String", ptString, pstPlain},
            {"B", "Boolean", ptBoolean, pstYesNo},
            {"L", "Link", ptLink, pstObject},
            {"LT", "Link Type", ptLinkType, pstClassRef},
            {"T", "Text", ptText, pstLines},
            {"X", "List Index", ptListIndex, pstUInt8},
            {"LS", "List", ptList, 0},
            {"BIN", "Binary", ptBinary, 41},
            {"ID", "ID Link", ptLink, pstIDNumber},
            {"LX", "Text Link", ptLink, pstLinkText},
            {"N1", "N1", ptNumber, 1},
            {"N2", "N2", ptNumber, 2},
            {"N3", "N3", ptNumber, 3},
            {"N4", "N4", ptNumber, 4},
            {"N5", "N5", ptNumber, 5},
            {"N6", "N6", ptNumber, 6},
            {"N7", "N7", ptNumber, 7},
            {"N8", "N8", ptNumber, 8},
            {"N9", "N9", ptNumber, 9},
            {"N10", "N10", ptNumber, 10},
            {"N11", "N11", ptNumber, 11},
            {"N12", "N12", ptNumber, 12},
            {"N13", "N13", ptNumber, 13},
            {"N14", "N14", ptNumber, 14},
            {"RO", "Not Stored", ptNumber, 3, pfNotStored},
        },
})

const uint8_t* TTestItem::GetPropertyBinary(int index, int32_t& size)
{
    if (index != piBIN)
        return TQCItem::GetPropertyBinary(index, size);
    // The pointer leads into BIN itself and is valid until BIN next changes. For an empty BIN the
    // size is 0 and the pointer may be null, so callers must go by the size.
    size = static_cast<int32_t>(BIN.size());
    return BIN.data();
}

bool TTestItem::GetPropertyBoolean(int index) { return index == piB ? B : TQCItem::GetPropertyBoolean(index); }

const TQCItemClass* TTestItem::GetPropertyLinkType(int index)
{
    return index == piLT ? LT : TQCItem::GetPropertyLinkType(index);
}

// The vector is returned by value, so changing the result leaves LS alone, though both hold
// pointers to the same items.
std::vector<TQCItem*> TTestItem::GetPropertyList(int index) { return index == piLS ? LS : TQCItem::GetPropertyList(index); }

long double TTestItem::GetPropertyNumber(int index)
{
    if (index == piX)
        return X;
    if (index == piID)
        return ID;
    // The fourteen numbers have consecutive indexes, 12 to 25, and map onto N by subtraction:
    // index 14 gives N[2], the property N3.
    if (index >= piN1 && index < piN1 + 14)
        return N[index - piN1];
    if (index == piRO)
        return RO;
    return TQCItem::GetPropertyNumber(index);
}

TQCItem* TTestItem::GetPropertyLink(int index) { return index == piL ? L : TQCItem::GetPropertyLink(index); }

std::string TTestItem::GetPropertyLinkText(int index) { return index == piLX ? LX : TQCItem::GetPropertyLinkText(index); }

std::string TTestItem::GetPropertyString(int index) { return index == piS ? S : TQCItem::GetPropertyString(index); }

// Edits made through this reference bypass SetPropertyText and therefore send no notification.
TQStringList& TTestItem::GetPropertyText(int index) { return index == piT ? T : TQCItem::GetPropertyText(index); }

void TTestItem::SetPropertyBinary(int index, int32_t size, const uint8_t* data)
{
    if (index != piBIN)
        return TQCItem::SetPropertyBinary(index, size, data);
    // The bytes are copied, so the caller keeps its buffer; size 0 empties BIN. The data must not
    // point into BIN itself, as the pointer from GetPropertyBinary does, because assign requires a
    // source outside the vector.
    BIN.assign(data, data + size);
    Changed();
}

void TTestItem::SetPropertyBoolean(int index, bool value)
{
    if (index != piB)
        return TQCItem::SetPropertyBoolean(index, value);
    B = value;
    Changed();
}

void TTestItem::SetPropertyLinkType(int index, const TQCItemClass* value)
{
    if (index != piLT)
        return TQCItem::SetPropertyLinkType(index, value);
    LT = value;
    Changed();
}

void TTestItem::SetPropertyList(int index, const std::vector<TQCItem*>& value)
{
    if (index != piLS)
        return TQCItem::SetPropertyList(index, value);
    // Copies the pointers, not the items. The item does not own them, so they must outlive their
    // use through LS.
    LS = value;
    Changed();
}

void TTestItem::SetPropertyNumber(int index, long double value)
{
    if (index == piX)
        X = value;
    else if (index == piID)
        ID = value;
    else if (index >= piN1 && index < piN1 + 14)
        N[index - piN1] = value;
    else if (index == piRO)
        RO = value;
    else
        return TQCItem::SetPropertyNumber(index, value);
    // Reached from each branch that stored a value; the final else has already returned.
    Changed();
}

void TTestItem::SetPropertyLink(int index, TQCItem* value)
{
    if (index != piL)
        return TQCItem::SetPropertyLink(index, value);
    // A plain pointer is stored: the former target is neither deleted nor told.
    L = value;
    Changed();
}

void TTestItem::SetPropertyLinkText(int index, const std::string& value)
{
    if (index != piLX)
        return TQCItem::SetPropertyLinkText(index, value);
    LX = value;
    Changed();
}

void TTestItem::SetPropertyString(int index, const std::string& value)
{
    if (index != piS)
        return TQCItem::SetPropertyString(index, value);
    S = value;
    Changed();
}

void TTestItem::SetPropertyText(int index, const TQStringList& value)
{
    if (index != piT)
        return TQCItem::SetPropertyText(index, value);
    T = value;
    Changed();
}

// Listing the folder among its own child classes permits nesting. A walk over the class tree
// therefore meets it again and must skip classes already registered.
QC_DEFINE_CLASS(TTestFolder, {
    .Name = "TTestFolder",
    .Parent = &TQC::StaticClass,
    .Code = 101,
    .Caption = "Test Folder",
    .Properties = {{"FS", "Folder String", ptString, pstPlain}, {"FL", "Folder Link", ptLink, pstObject}},
    .ChildClasses = std::vector<TQCClassRef>{&TTestItem::StaticClass, &TTestFolder::StaticClass,
                                             &TQCShortcut::StaticClass, &TTestHidden::StaticClass,
                                             &TTestOther::StaticClass},
})

std::string TTestFolder::GetPropertyString(int index) { return index == piFS ? FS : TQC::GetPropertyString(index); }

void TTestFolder::SetPropertyString(int index, const std::string& value)
{
    if (index != piFS)
        return TQC::SetPropertyString(index, value);
    FS = value;
    // Changed() is private to TTestItem, so the folder sends the same notification itself.
    Notify(this, cfValue, true);
}

TQCItem* TTestFolder::GetPropertyLink(int index) { return index == piFL ? FL : TQC::GetPropertyLink(index); }

void TTestFolder::SetPropertyLink(int index, TQCItem* value)
{
    if (index != piFL)
        return TQC::SetPropertyLink(index, value);
    // Unlike FS, this write sends no notification.
    FL = value;
}

// The default number equals the initial V of -1, so a new item holds the default until V is set.
QC_DEFINE_CLASS(TTestOther, {
    .Name = "TTestOther",
    .Parent = &TQCItem::StaticClass,
    .Code = 102,
    .Caption = "Other",
    .DefaultNumber = -1.0,
    .Properties = {{"V", "Value", ptNumber, pstDouble}},
})

long double TTestOther::GetPropertyNumber(int index) { return index == piV ? V : TQCItem::GetPropertyNumber(index); }

void TTestOther::SetPropertyNumber(int index, long double value)
{
    if (index != piV)
        return TQCItem::SetPropertyNumber(index, value);
    V = value;
}

// Adds no properties of its own; what sets it apart is the capHidden bit in its GetCapabilities().
QC_DEFINE_CLASS(TTestHidden, {.Name = "TTestHidden", .Parent = &TQCItem::StaticClass, .Code = 103})
