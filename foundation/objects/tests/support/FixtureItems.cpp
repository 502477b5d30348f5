/*
 * Defines the class records and property accessors of the fixture items. Each record lists its
 * properties in a table, and the accessors pick a field by the property's index. An index that a
 * class does not handle goes on to its base class, which is how inherited properties stay
 * reachable. Setters here write the field and send no change notification of their own. The marker
 * and the hostile class override getters alone, so tests fill their public fields directly.
 */
#include "foundation/objects/tests/support/FixtureItems.h"

// The order of Properties must match the enum in the header, because accessors know a property by
// its index alone. Numbering continues after the inherited properties: a TQC descendant starts at
// 3, so AREA is 3 and FN is 4, while a direct TQCItem descendant starts at 2. Inserting a row in
// the middle shifts each later index. Parent and ChildClasses hold the address of StaticClass, not
// its result, so a record can name itself or a class defined further down.
QC_DEFINE_CLASS(TFxFolder, {.Name = "TFxFolder",
                            .Parent = &TQC::StaticClass,
                            .Code = 300,
                            .Caption = "Fixture Folder",
                            .ImageIndex = 20,
                            .Categories = 2,
                            .Properties = {{"AREA", "Area", ptNumber, pstDouble}, {"FN", "Folder Note", ptString, pstPlain}},
                            .ChildClasses = std::vector<TQCClassRef>{&TFxFolder::StaticClass, &TFxLeaf::StaticClass,
                                                                     &TFxSubLeaf::StaticClass,
                                                                     &TFxHiddenLeaf::StaticClass}})

QC_DEFINE_CLASS(TFxLeaf, {.Name = "TFxLeaf",
                          .Parent = &TQCItem::StaticClass,
                          .Code = 301,
                          .Caption = "Fixture Leaf",
                          .ImageIndex = 21,
                          .Categories = 2,
                          .DefaultNumber = -1.0,
                          .Properties = {{"V", "Value", ptNumber, pstDouble},
                                         {"S", "Label", ptString, pstPlain},
                                         {"B", "Flag", ptBoolean, pstYesNo},
                                         {"TF", "Switch", ptBoolean, pstTrueFalse},
                                         {"DT", "When", ptNumber, pstDate},
                                         {"C", "Colour", ptNumber, pstColor},
                                         {"T", "Notes", ptText, pstLines},
                                         {"K", "Kind", ptLinkType, pstClassRef},
                                         {"LI", "Choice", ptListIndex, pstUInt8}}})

QC_DEFINE_CLASS(TFxSubLeaf, {.Name = "TFxSubLeaf", .Parent = &TFxLeaf::StaticClass, .Code = 303,
                             .Caption = "Fixture Sub Leaf"})

QC_DEFINE_CLASS(TFxHiddenLeaf, {.Name = "TFxHiddenLeaf", .Parent = &TFxLeaf::StaticClass, .Code = 304,
                                .Caption = "Fixture Hidden Leaf"})

QC_DEFINE_CLASS(TFxRoot, {.Name = "TFxRoot",
                          .Parent = &TQCRoot::StaticClass,
                          .Code = 302,
                          .Caption = "Fixture Root",
                          .ChildClasses = std::vector<TQCClassRef>{&TFxFolder::StaticClass, &TFxLeaf::StaticClass}})

QC_DEFINE_CLASS(TFxMarker, {.Name = "TFxMarker",
                            .Parent = &TQCItem::StaticClass,
                            .Code = 9190,
                            .Caption = "Map Marker",
                            .Properties = {{"MKRTXT", "Marker Text", ptString, pstPlain},
                                           {"Coordinate Projection", "MCPR", ptListIndex, pstInt8}}})

QC_DEFINE_CLASS(TFxHostile, {.Name = "TFxHostile",
                             .Parent = &TQC::StaticClass,
                             .Code = 305,
                             .Caption = "Odd \"<&>\" 'Caption' \xE9\x80",
                             .Properties = {{"Q", "Quote \"name\" <&>", ptString, pstPlain},
                                            {"9Lives", "Digit tag", ptNumber, pstDouble},
                                            {"L:N", "Lines", ptText, pstLines}},
                             .ChildClasses = std::vector<TQCClassRef>{&TFxHostile::StaticClass}})

// ---- folder
long double TFxFolder::GetPropertyNumber(int index) { return index == piArea ? Area : TQC::GetPropertyNumber(index); }
void TFxFolder::SetPropertyNumber(int index, long double value) {
    // The interface passes long double but the field is a double, so digits beyond double
    // precision are dropped before the value is read back.
    if (index == piArea) Area = static_cast<double>(value);
    else TQC::SetPropertyNumber(index, value);
}
std::string TFxFolder::GetPropertyString(int index) { return index == piNote ? Note : TQC::GetPropertyString(index); }
void TFxFolder::SetPropertyString(int index, const std::string& value) {
    if (index == piNote) Note = value;
    else TQC::SetPropertyString(index, value);
}

// ---- leaf
bool TFxLeaf::GetPropertyBoolean(int index) {
    // Both booleans share this accessor; they differ in their sub-type in the table, pstYesNo
    // against pstTrueFalse, not in how they are stored.
    if (index == piFlag) return Flag;
    if (index == piSwitch) return Switch;
    return TQCItem::GetPropertyBoolean(index);
}
void TFxLeaf::SetPropertyBoolean(int index, bool value) {
    if (index == piFlag) Flag = value;
    else if (index == piSwitch) Switch = value;
    else TQCItem::SetPropertyBoolean(index, value);
}
const TQCItemClass* TFxLeaf::GetPropertyLinkType(int index) {
    // Kind starts as null, so an item whose link type was never set returns null here.
    return index == piKind ? Kind : TQCItem::GetPropertyLinkType(index);
}
void TFxLeaf::SetPropertyLinkType(int index, const TQCItemClass* value) {
    if (index == piKind) Kind = value;
    else TQCItem::SetPropertyLinkType(index, value);
}
long double TFxLeaf::GetPropertyNumber(int index) {
    // Plain numbers, dates, colours and list indexes all travel through the number accessors; the
    // sub-type in the property table tells them apart. With V at 2, Choice, the ninth row, has
    // index 10.
    switch (index) {
    case piV: return V;
    case piWhen: return When;
    case piColour: return Colour;
    case piChoice: return Choice;
    default: return TQCItem::GetPropertyNumber(index);
    }
}
void TFxLeaf::SetPropertyNumber(int index, long double value) {
    // Each case needs its break: without it one assignment would run on into the next field, and
    // from Choice into the base class call.
    switch (index) {
    case piV: V = static_cast<double>(value); break;
    case piWhen: When = static_cast<double>(value); break;
    case piColour: Colour = static_cast<double>(value); break;
    case piChoice: Choice = static_cast<double>(value); break;
    default: TQCItem::SetPropertyNumber(index, value);
    }
}
std::string TFxLeaf::GetPropertyString(int index) {
    return index == piLabel ? Label : TQCItem::GetPropertyString(index);
}
void TFxLeaf::SetPropertyString(int index, const std::string& value) {
    if (index == piLabel) Label = value;
    else TQCItem::SetPropertyString(index, value);
}
// Returns a reference to the item's own list, so a caller can edit the lines in place without
// calling the setter.
TQStringList& TFxLeaf::GetPropertyText(int index) { return index == piNotes ? Notes : TQCItem::GetPropertyText(index); }
void TFxLeaf::SetPropertyText(int index, const TQStringList& value) {
    // Copies the whole list; later changes to the caller's list do not reach the item.
    if (index == piNotes) Notes = value;
    else TQCItem::SetPropertyText(index, value);
}

// ---- marker
long double TFxMarker::GetPropertyNumber(int index) {
    // Projection is an int and is widened to long double on return, which keeps its value exact.
    return index == piProjection ? Projection : TQCItem::GetPropertyNumber(index);
}
std::string TFxMarker::GetPropertyString(int index) {
    return index == piText ? Text : TQCItem::GetPropertyString(index);
}

// ---- hostile
std::string TFxHostile::GetPropertyString(int index) {
    return index == piQuote ? Quote : TQC::GetPropertyString(index);
}
long double TFxHostile::GetPropertyNumber(int index) {
    // The digit tag property has no field behind it: it reads as 1.5 for every item, so tests can
    // expect that number without setting anything.
    return index == piDigitTag ? 1.5 : TQC::GetPropertyNumber(index);
}
TQStringList& TFxHostile::GetPropertyText(int index) {
    // Both branches must be lvalues of the same type here, since the result is bound to a
    // non-const reference.
    return index == piLines ? Lines : TQC::GetPropertyText(index);
}
