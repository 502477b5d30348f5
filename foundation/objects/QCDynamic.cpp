/*
 * Lets item classes have properties that are defined at run time, and holds two helpers for tagged
 * memory blocks. A single registry owns one info item per described class, and the info's children
 * are the fields. A field's position plus the first dynamic index is its property index. The
 * metaclass answers questions about such an index by asking the registry anew on each call, while
 * the items keep the values themselves, as text or as a list of lines. A class therefore has to be
 * registered and given its fields before its dynamic properties can be seen.
 */
#include "foundation/objects/QCDynamic.h"

#include "foundation/base/QAccess.h"
#include "foundation/objects/QUniqueID.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Class tables name only what differs from the parent class.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Puts the word together byte by byte, lowest byte first, so neither alignment nor the machine's
// byte order matters: bytes 01 02 read with the narrow width give 0x0201. The caller must make
// sure that 4 bytes are readable for btw32 and 2 otherwise.
uint32_t LeadingWord(const uint8_t* data, TQBlockTagWidth width)
{
    if (width == btw32)
        return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return uint32_t(data[0]) | uint32_t(data[1]) << 8;
}

} // namespace

bool BlockHasTag(uint32_t tag, const uint8_t* data, size_t size, TQBlockTagWidth width)
{
    // Five bytes are the least that hold a 4-byte tag and something after it. The size is tested
    // before LeadingWord reads, and the same minimum applies to the narrower tag.
    return data && size >= 5 && LeadingWord(data, width) == tag;
}

// The block belongs to the caller and must come from malloc, as it is released with free and
// replaced by a malloc copy; newBlock is only read. The result tells whether block or size
// changed. If the copy cannot be allocated after the old block was freed, the block stays null
// with size 0 and the result is still true.
bool ReplaceTaggedBlock(uint32_t tag, uint8_t*& block, uint32_t& size, const uint8_t* newBlock,
                        size_t newSize, TQBlockTagWidth width)
{
    // Given its own block, the function would free it below and then copy from the freed memory.
    if (newBlock == block)
        return false;
    bool changed = false;
    const bool tagged = BlockHasTag(tag, newBlock, newSize, width);
    // A 4-byte block is too short to carry anything after its tag: it only
    // clears. Bytes of 5 or more with another tag are not ours to take.
    if (block && size != 0 && (!newBlock || newSize <= 4 || tagged)) {
        std::free(block);
        block = nullptr;
        size = 0;
        changed = true;
    }
    // Reached with a null block either because there was none or because it was just cleared
    // above. The size limit keeps the cast to 32 bits exact.
    if (!block && tagged && newSize <= UINT32_MAX) {
        auto* copy = static_cast<uint8_t*>(std::malloc(newSize));
        if (copy) {
            std::memcpy(copy, newBlock, newSize);
            block = copy;
            size = static_cast<uint32_t>(newSize);
            changed = true;
        }
    }
    return changed;
}

// ---- dynamic classes --------------------------------------------------------

namespace {

TQCControlerDynamicClasses* gDynamicClasses = nullptr;

// Strips spaces and tabs only. For a text of nothing else both ends meet and the result is empty.
std::string Trimmed(const std::string& text)
{
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t'))
        --b;
    return text.substr(a, b - a);
}

// A stored number: decimal with a period, whatever the user's locale. An
// empty text, and one that is no number, read as 0.
long double ReadNumberText(const std::string& text)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return 0;
    double value = 0;
    const char* begin = t.data();
    // from_chars does not accept a leading plus sign, so it is stepped over: "+1.5" reads as 1.5.
    if (*begin == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, t.data() + t.size(), value);
    // The number must use up the whole trimmed text, so "12abc" and "1,5" read as 0 and not as 12
    // or 1. A value too large for a double ends here as well.
    if (error != std::errc() || end != t.data() + t.size())
        return 0;
    return value;
}

// Writes up to 15 significant digits, which hides binary rounding: 0.1 + 0.2 is stored as "0.3".
// to_chars ignores the locale, which keeps the text readable for ReadNumberText, and 64 characters
// are ample for this format.
std::string WriteNumberText(long double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

// Drops the fraction and keeps the low 8 bits: 2.9 gives 2, 258 gives 2 and -1 gives 255. The
// clamp comes before the cast because converting a floating value outside the range of int64_t is
// undefined.
uint8_t TruncatedByte(long double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<uint8_t>(static_cast<int64_t>(std::trunc(std::clamp<long double>(value, -1e18L, 1e18L))));
}

// The metaclass of the field class: its display name is captioned
// "Property name".
class TQCDynamicClassPPClass : public TQCItemClassOf<TQCDynamicClassPP> {
public:
    using TQCItemClassOf<TQCDynamicClassPP>::TQCItemClassOf;
    std::string GetPropertyName(int index) const override
    {
        return index == 1 ? "Property name" : TQCItemClassOf<TQCDynamicClassPP>::GetPropertyName(index);
    }
};

} // namespace

// The stored type serves as the position in this list when its caption is looked up, so the order
// of the names must follow the type values.
const TQEnumNames& DynamicTypeNames()
{
    static const TQEnumNames names{"pptdString", "pptdNumber", "pptdBoolean", "pptdStrings"};
    return names;
}

// Same order as the map in DynamicSubTypeToPropertySubType: the name at position 14 belongs to the
// map entry 18. A new sub-type needs an entry at the same place in both.
const TQEnumNames& DynamicSubTypeNames()
{
    static const TQEnumNames names{
        "ppstdShortInteger", "ppstdSmallInteger", "ppstdLongInteger", "ppstdByte",     "ppstdWord",
        "ppstdLongword",     "ppstdSingle",       "ppstdDouble",      "ppstdComp",     "ppstdCurrency",
        "ppstdColor",        "ppstdDate",         "ppstdYesOrNo",     "ppstdTrueOrFalse", "ppstdString",
        "ppstdPassword",     "ppstdFile",         "ppstdDirectory",   "ppstdStrings"};
    return names;
}

// A type without a case of its own is treated as a string, so a field with an unexpected type
// value still has a usable property type.
uint8_t DynamicTypeToPropertyType(uint8_t type)
{
    switch (type) {
    case pptdNumber: return ptNumber;
    case pptdBoolean: return ptBoolean;
    case pptdStrings: return ptText;
    default: return ptString;
    }
}

uint8_t DynamicSubTypeToPropertySubType(uint8_t subType)
{
    static const uint8_t map[19] = {1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 23};
    // The bound must equal the size of the map; a sub-type of 19 or more falls back to pstPlain.
    return subType < 19 ? map[subType] : uint8_t(pstPlain);
}

int GetFirstDynamicIndex(const TQCItemClass* cls)
{
    if (const auto* dynamic = dynamic_cast<const TQCDynamicClass*>(cls))
        return dynamic->FirstDynamicIndex();
    // A class without a dynamic metaclass starts after the 3 properties of TQC.
    return 3;
}

// ---- TQCDynamicClass --------------------------------------------------------

const TQCDynamicClassInfo* TQCDynamicClass::Description() const
{
    const TQCItemClass* described = DescribedClass();
    // The result is null when there is no registry or the class is not registered, and the callers
    // have to allow for both. Nothing is cached, so a field added later shows up at the next
    // question.
    TQCControlerDynamicClasses* registry = TQCControlerDynamicClasses::AccessInstance(0);
    return described && registry ? registry->FindClassInfo(described) : nullptr;
}

int TQCDynamicClass::GetPropertyCount() const
{
    const TQCDynamicClassInfo* info = Description();
    // Without an info the class has just its fixed properties. With one, each field adds to the
    // count.
    return info ? info->GetPropertyCount() : FirstDynamicIndex();
}

std::string TQCDynamicClass::GetPropertyTag(int index) const
{
    if (index < FirstDynamicIndex())
        return TQCItemClass::GetPropertyTag(index);
    const TQCDynamicClassInfo* info = Description();
    // A tag or a name has no neutral answer, so an index without a field raises an error here, in
    // GetPropertyName and in GetPropertyType. GetPropertyExtension answers with an empty text
    // instead.
    if (!info || !info->GetField(index))
        RaiseError(" - Property name index out of range.", index);
    return info->GetFieldCode(index);
}

std::string TQCDynamicClass::GetPropertyName(int index) const
{
    if (index < FirstDynamicIndex())
        return TQCItemClass::GetPropertyName(index);
    const TQCDynamicClassInfo* info = Description();
    if (!info || !info->GetField(index))
        RaiseError(" - Property name index out of range.", index);
    return info->GetFieldName(index);
}

std::string TQCDynamicClass::GetPropertyExtension(int index) const
{
    if (index < FirstDynamicIndex())
        return TQCItemClass::GetPropertyExtension(index);
    const TQCDynamicClassInfo* info = Description();
    return info ? info->GetFieldExtension(index) : std::string();
}

uint8_t TQCDynamicClass::GetPropertyFlags(int index) const
{
    if (index < FirstDynamicIndex())
        return TQCItemClass::GetPropertyFlags(index);
    const TQCDynamicClassInfo* info = Description();
    // There are two fallbacks: 0x0E when the class has no info, and 0 from GetFieldFlags when it
    // has one but no field at this index.
    return info ? info->GetFieldFlags(index) : 0x0E;
}

uint8_t TQCDynamicClass::GetPropertyType(int index, uint8_t& subType) const
{
    if (index < FirstDynamicIndex())
        return TQCItemClass::GetPropertyType(index, subType);
    const TQCDynamicClassInfo* info = Description();
    if (!info || !info->GetField(index))
        RaiseError(" - Property type index out of range.", index);
    // Fields keep their own numbering of types and sub-types, so both values are translated before
    // they leave the metaclass.
    uint8_t sub = 0;
    const uint8_t type = info->GetFieldType(index, sub);
    subType = DynamicSubTypeToPropertySubType(sub);
    return DynamicTypeToPropertyType(type);
}

// Searches the fixed properties first, so a fixed tag wins over a field with the same code. For a
// field the position among the info's children is turned into a property index: position 2 with a
// first dynamic index of 3 gives 5.
int TQCDynamicClass::IndexOfPropertyTag(std::string_view tag) const
{
    for (int i = 0, n = std::min(FirstDynamicIndex(), TQCItemClass::GetPropertyCount()); i < n; ++i)
        if (const TQCPropertyDef* def = FindPropertyDef(i); def && tag == def->Tag)
            return i;
    const TQCDynamicClassInfo* info = Description();
    if (!info)
        return -1;
    const int position = info->IndexOfFieldCode(tag);
    return position < 0 ? -1 : GetFirstDynamicIndex(info->GetTargetClass()) + position;
}

// ---- TQCDynamicClassPP ------------------------------------------------------

const TQCItemClass& TQCDynamicClassPP::StaticClass()
{
    // Uses the derived metaclass so that property 1, the inherited name, gets its own caption.
    // Being a function-local static, it is built on the first call and once only.
    static const TQCDynamicClassPPClass metaclass(TQCClassInfo{
        .Name = "TQCDynamicClassPP",
        .Parent = &TQC::StaticClass,
        .Code = 202,
        .Caption = "Dynamic field",
        .Properties = {{"PPFN", "Code", ptString, pstPlain},
                       {"PPNE", "Extension", ptString, pstPlain},
                       {"PPTY", "Type", ptListIndex, pstUInt16},
                       {"PPST", "Sub-type", ptListIndex, pstUInt16}},
        .ChildClasses = std::vector<TQCClassRef>{},
    });
    return metaclass;
}

// Like the setters below, returns silently when the value stays the same, so cfValue is sent for
// real changes only.
void TQCDynamicClassPP::SetCode(const std::string& value)
{
    if (value == Code)
        return;
    Code = value;
    Notify(this, cfValue, true);
}

// The field's name is the item's inherited DisplayName; there is no separate copy to keep in step.
void TQCDynamicClassPP::SetName(const std::string& value)
{
    if (value == DisplayName)
        return;
    DisplayName = value;
    Notify(this, cfValue, true);
}

void TQCDynamicClassPP::SetExtension(const std::string& value)
{
    if (value == Extension)
        return;
    Extension = value;
    Notify(this, cfValue, true);
}

void TQCDynamicClassPP::SetFlags(uint8_t value)
{
    if (value == Flags)
        return;
    Flags = value;
    Notify(this, cfValue, true);
}

void TQCDynamicClassPP::SetSubType(uint8_t value)
{
    if (value == SubType)
        return;
    SubType = value;
    Notify(this, cfValue, true);
}

void TQCDynamicClassPP::SetType(uint8_t value)
{
    if (value == Type)
        return;
    Type = value;
    Notify(this, cfValue, true);
}

long double TQCDynamicClassPP::GetPropertyNumber(int index)
{
    switch (index) {
    case piType: return Type;
    case piSubType: return SubType;
    default: return TQC::GetPropertyNumber(index);
    }
}

// Numbers pass through TruncatedByte before the setters compare them, so writing 2.7 over a type
// of 2 changes nothing and sends no notice.
void TQCDynamicClassPP::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piType: SetType(TruncatedByte(value)); break;
    case piSubType: SetSubType(TruncatedByte(value)); break;
    default: TQC::SetPropertyNumber(index, value); break;
    }
}

// Type and sub-type come out as captions here, but they are set by number: SetPropertyString has
// no case for them and hands such text on to TQC.
std::string TQCDynamicClassPP::GetPropertyString(int index)
{
    switch (index) {
    case piCode: return Code;
    case piExtension: return Extension;
    case piType: return EnumNameToCaption(DynamicTypeNames(), Type, true);
    case piSubType: return EnumNameToCaption(DynamicSubTypeNames(), SubType, true);
    default: return TQC::GetPropertyString(index);
    }
}

void TQCDynamicClassPP::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    case piCode: SetCode(value); break;
    case piExtension: SetExtension(value); break;
    default: TQC::SetPropertyString(index, value); break;
    }
}

// Both lists run from value 0 to the last one, so that they offer the full range of names.
void TQCDynamicClassPP::GetPropertyListItems(int index, TQStringList& list)
{
    switch (index) {
    case piType: FillEnumNames(list, DynamicTypeNames(), 0, pptdStrings); break;
    case piSubType: FillEnumNames(list, DynamicSubTypeNames(), 0, ppstdStrings); break;
    default: TQC::GetPropertyListItems(index, list); break;
    }
}

// ---- TQCDynamicClassInfo ----------------------------------------------------

QC_DEFINE_CLASS(TQCDynamicClassInfo, {
    .Name = "TQCDynamicClassInfo",
    .Parent = &TQC::StaticClass,
    .Code = 201,
    .Properties = {{"DCIC", "Dynamic Class", ptLinkType, pstClassRef}},
    .ChildClasses = std::vector<TQCClassRef>{&TQCDynamicClassPP::StaticClass},
})

int TQCDynamicClassInfo::GetPropertyCount() const { return FirstIndex() + GetChildCount(); }

// Takes a property index, not a child position: with a first index of 3, property 4 is child 1.
// Null is returned for a fixed property, for an index past the last field and for a child that is
// not a field, and the GetField... methods below turn that into neutral values.
TQCDynamicClassPP* TQCDynamicClassInfo::GetField(int propertyIndex) const
{
    const int position = propertyIndex - FirstIndex();
    if (position < 0 || position >= GetChildCount())
        return nullptr;
    return dynamic_cast<TQCDynamicClassPP*>(Children[static_cast<size_t>(position)]);
}

std::string TQCDynamicClassInfo::GetFieldCode(int propertyIndex) const
{
    const TQCDynamicClassPP* field = GetField(propertyIndex);
    return field ? field->GetCode() : std::string();
}

// Returns the position among the children, without the first dynamic index. The comparison is
// case-sensitive, and of two fields with the same code the first is found.
int TQCDynamicClassInfo::IndexOfFieldCode(std::string_view code) const
{
    for (int i = 0, n = GetChildCount(); i < n; ++i)
        if (const auto* field = dynamic_cast<const TQCDynamicClassPP*>(Children[static_cast<size_t>(i)]);
            field && field->GetCode() == code)
            return i;
    return -1;
}

std::string TQCDynamicClassInfo::GetFieldName(int propertyIndex) const
{
    const TQCDynamicClassPP* field = GetField(propertyIndex);
    return field ? field->GetName() : std::string();
}

std::string TQCDynamicClassInfo::GetFieldExtension(int propertyIndex) const
{
    const TQCDynamicClassPP* field = GetField(propertyIndex);
    return field ? field->GetExtension() : std::string();
}

uint8_t TQCDynamicClassInfo::GetFieldFlags(int propertyIndex) const
{
    const TQCDynamicClassPP* field = GetField(propertyIndex);
    return field ? field->GetFlags() : 0;
}

uint8_t TQCDynamicClassInfo::GetFieldType(int propertyIndex, uint8_t& subType) const
{
    const TQCDynamicClassPP* field = GetField(propertyIndex);
    // A missing field reads as a plain string, and subType is set on either path.
    subType = field ? field->GetSubType() : uint8_t(ppstdString);
    return field ? field->GetType() : uint8_t(pptdString);
}

// Needs the target class to be set first and returns -1 otherwise. The result is the property
// index of the new field: with 2 fields present and a first index of 3 it is 5.
int TQCDynamicClassInfo::AddField(const std::string& name, const std::string& code, uint8_t subType, uint8_t type,
                                  const std::string& extension)
{
    if (!TargetClass)
        return -1;
    // Taken before the insertion, when the count still equals the position the appended field will
    // get.
    const int position = GetChildCount();
    const TQCItemClass& cls = TQCDynamicClassPP::StaticClass();
    auto* field = static_cast<TQCDynamicClassPP*>(
        cls.CreateInstance(this, TQUniqueIDManager::Instance()->NextPersistentID(), cls.GetClassCaption()));
    // The info adopts the field and owns it from here on, so the pointer must not be deleted by
    // this method.
    InsertChild(field, -1, true);
    field->SetDisplayName(name);
    field->SetCode(code);
    field->SetExtension(extension);
    field->SetType(type);
    field->SetSubType(subType);
    return FirstIndex() + position;
}

// Expects a child position, unlike the methods that take a property index. A result of AddField
// has to be reduced by the first index, so 5 becomes 2 when that is 3. The flags are added to
// those already set.
void TQCDynamicClassInfo::MarkFieldNotStored(int position)
{
    if (position < 0 || position >= GetChildCount())
        return;
    if (auto* field = dynamic_cast<TQCDynamicClassPP*>(Children[static_cast<size_t>(position)]))
        field->SetFlags(static_cast<uint8_t>(field->GetFlags() | pfNotStored | pfNotSearched));
}

// Offers the described class as an ordinary property, so code that works with property indexes can
// read and set it without knowing this type.
const TQCItemClass* TQCDynamicClassInfo::GetPropertyLinkType(int index)
{
    if (index == piDynamicClass)
        return TargetClass;
    return TQC::GetPropertyLinkType(index);
}

void TQCDynamicClassInfo::SetPropertyLinkType(int index, const TQCItemClass* value)
{
    if (index == piDynamicClass) {
        TargetClass = value;
        return;
    }
    TQC::SetPropertyLinkType(index, value);
}

// ---- TQCControlerDynamicClasses ---------------------------------------------

QC_DEFINE_CLASS(TQCControlerDynamicClasses, {
    .Name = "TQCControlerDynamicClasses",
    .Parent = &TQC::StaticClass,
    .Code = 200,
    .ChildClasses = std::vector<TQCClassRef>{&TQCDynamicClassInfo::StaticClass},
})

TQCControlerDynamicClasses* TQCControlerDynamicClasses::AccessInstance(int request)
{
    // The maker uses the constructor with the key, since the public one throws.
    return AccessInstanceWith(gDynamicClasses, request, [] { return new TQCControlerDynamicClasses(TInstanceKey{}, "DynamicClassControler"); });
}

// The destructor resets the global pointer. Deleting null does nothing, so a release without an
// instance has no effect.
void TQCControlerDynamicClasses::ReleaseInstance() { delete AccessInstance(0); }

// Has the usual parent, id and name signature but refuses to work, which keeps a second registry
// from being made that way. The TQC part is already built and is destroyed again by the throw.
TQCControlerDynamicClasses::TQCControlerDynamicClasses(TQC* parent, int32_t id, const std::string& name)
    : TQC(parent, id, name)
{
    throw TQCException(std::string("Access class ") + StaticClass().GetClassName() + " through Instance only");
}

TQCControlerDynamicClasses::TQCControlerDynamicClasses(TInstanceKey, const std::string& name)
    : TQC(nullptr, 1, name), ChildClass(&TQCDynamicClassInfo::StaticClass())
{
    // Called from inside the constructor, so a virtual call cannot reach an override in a derived
    // class.
    AfterConstruction();
}

TQCControlerDynamicClasses::~TQCControlerDynamicClasses()
{
    // Without this the global would point to a deleted object, and the metaclass would keep asking
    // it. With null, Description finds no info and classes fall back to their fixed properties.
    if (gDynamicClasses == this)
        gDynamicClasses = nullptr;
}

// Ignores its arguments: the child is of ChildClass whatever code is passed, and it goes in with
// index -1 whatever index is asked for.
TQCItem* TQCControlerDynamicClasses::CreateChild(int16_t, int index, bool)
{
    if (!ChildClass)
        return nullptr;
    TQCItem* child = ChildClass->CreateInstance(this, TQUniqueIDManager::Instance()->NextPersistentID(),
                                                ChildClass->GetClassCaption());
    if (!child)
        return nullptr;
    InsertEntry(child, -1);
    Notify(this, cfChildCreated, true);
    return child;
}

// Can be called repeatedly for a class: an info that exists is returned as it is, fields included,
// so a class gets one info at most through this method.
TQCDynamicClassInfo* TQCControlerDynamicClasses::RegisterClass(const TQCItemClass* cls)
{
    if (!cls)
        return nullptr;
    if (TQCDynamicClassInfo* info = FindClassInfo(cls))
        return info;
    auto* info = dynamic_cast<TQCDynamicClassInfo*>(CreateChild(0, -1, true));
    if (!info)
        return nullptr;
    info->SetDisplayName(cls->GetClassCaption() + " Info");
    // FindClassInfo can find the info only from here on. The cfChildCreated notice went out
    // earlier, in CreateChild, when caption and target class were not yet set.
    info->SetTargetClass(cls);
    return info;
}

// Compares the exact class, so the fields of a class do not apply to classes derived from it.
// Callers rule out a null class first, as it would match an info whose target is not set.
TQCDynamicClassInfo* TQCControlerDynamicClasses::FindClassInfo(const TQCItemClass* cls) const
{
    for (TQCItem* child : Children)
        if (auto* info = dynamic_cast<TQCDynamicClassInfo*>(child); info && info->GetTargetClass() == cls)
            return info;
    return nullptr;
}

// ---- TQCDynamic -------------------------------------------------------------

const TQCItemClass& TQCDynamic::StaticClass()
{
    // The metaclass is a TQCDynamicClass, which is what sends property questions about this class
    // to the registry.
    static const TQCDynamicClass metaclass(TQCClassInfo{
        .Name = "TQCDynamic",
        .Parent = &TQC::StaticClass,
        .ChildClasses = std::vector<TQCClassRef>{},
    });
    return metaclass;
}

TQCDynamic::~TQCDynamic() { FreeValueObjects(); }

// Frees the line lists but keeps the slots and their texts. The item stays usable, as
// GetPropertyText makes a new list when asked.
void TQCDynamic::FreeValueObjects()
{
    for (Value& v : Values)
        v.Lines.reset();
}

// Tests the lower bound only. An index past the last field counts as dynamic too, and reading its
// text gives an empty value.
bool TQCDynamic::IsDynamicIndex(int index) const
{
    const auto* cls = dynamic_cast<const TQCDynamicClass*>(&ClassType());
    return index >= (cls ? cls->FirstDynamicIndex() : 3);
}

// The slot is the index less 3, whatever the first dynamic index of the class is, and the store
// grows on demand: index 7 needs slot 4, so there are 5 slots afterwards. The index must be at
// least 3, since a negative difference would become a huge size. Growing may move the slots, so
// the reference should not be kept across another call.
TQCDynamic::Value& TQCDynamic::ValueAt(int index)
{
    const size_t position = static_cast<size_t>(index - 3);
    if (Values.size() <= position)
        Values.resize(position + 1);
    return Values[position];
}

std::string TQCDynamic::GetDynamicValue(int index) const
{
    // Reading does not grow the store; a value that was never set is an empty text.
    if (index < 3 || static_cast<size_t>(index - 3) >= Values.size())
        return std::string();
    return Values[static_cast<size_t>(index - 3)].Text;
}

void TQCDynamic::SetDynamicValue(int index, const std::string& value)
{
    if (index < 3)
        return;
    ValueAt(index).Text = value;
}

bool TQCDynamic::GetPropertyBoolean(int index)
{
    if (!IsDynamicIndex(index))
        return TQC::GetPropertyBoolean(index);
    // Only the empty text is false: "N" reads true, as stored.
    return !GetDynamicValue(index).empty();
}

long double TQCDynamic::GetPropertyNumber(int index)
{
    if (!IsDynamicIndex(index))
        return TQC::GetPropertyNumber(index);
    return ReadNumberText(GetDynamicValue(index));
}

std::string TQCDynamic::GetPropertyString(int index)
{
    if (!IsDynamicIndex(index))
        return TQC::GetPropertyString(index);
    return GetDynamicValue(index);
}

// The list is made on first access and stays owned by the item. Changes made directly through the
// returned reference send no notice; SetPropertyText does.
TQStringList& TQCDynamic::GetPropertyText(int index)
{
    if (!IsDynamicIndex(index))
        return TQC::GetPropertyText(index);
    Value& v = ValueAt(index);
    if (!v.Lines)
        v.Lines = std::make_unique<TQStringList>();
    return *v.Lines;
}

void TQCDynamic::SetPropertyBoolean(int index, bool value)
{
    if (!IsDynamicIndex(index))
        return TQC::SetPropertyBoolean(index, value);
    // False is stored as the empty text because GetPropertyBoolean takes any other text as true.
    SetDynamicValue(index, value ? "Y" : "");
    Notify(this, cfValue, true);
}

// Numbers are kept as text, so a value comes back with the 15 digits WriteNumberText leaves. The
// notice is sent even if the text is the same as before, here and in the other setters of this
// class.
void TQCDynamic::SetPropertyNumber(int index, long double value)
{
    if (!IsDynamicIndex(index))
        return TQC::SetPropertyNumber(index, value);
    SetDynamicValue(index, WriteNumberText(value));
    Notify(this, cfValue, true);
}

void TQCDynamic::SetPropertyString(int index, const std::string& value)
{
    if (!IsDynamicIndex(index))
        return TQC::SetPropertyString(index, value);
    SetDynamicValue(index, value);
    Notify(this, cfValue, true);
}

void TQCDynamic::SetPropertyText(int index, const TQStringList& value)
{
    if (!IsDynamicIndex(index))
        return TQC::SetPropertyText(index, value);
    Value& v = ValueAt(index);
    // The lines replace an earlier single text, which would otherwise still be returned by
    // GetPropertyString.
    v.Text.clear();
    if (!v.Lines)
        v.Lines = std::make_unique<TQStringList>();
    // A caller may pass back the list it got from GetPropertyText; there is nothing to copy then,
    // but the change still has to be reported.
    if (&value != v.Lines.get())
        *v.Lines = value;
    Notify(this, cfValue, true);
}

// Copies one property between items whose classes may order their properties differently. The
// index belongs to this item, and the source's own index is found through the tag. Nothing is
// copied when the source lacks the tag or its property is of another kind.
void TQCDynamic::AssignProperty(TQCItem* source, int index, const TQCItemClass* cls, bool, int)
{
    if (!source)
        return;
    if (!AssignableClass(*source, index, cls))
        return;
    // The source's property is the one with this item's tag.
    const int from = source->IndexOfPropertyTag(GetPropertyTag(index));
    if (from < 0)
        return;
    uint8_t sub = 0, theirSub = 0;
    // The top bit is masked out on both sides, so two types that differ in that bit alone count as
    // the same kind.
    const uint8_t kind = GetPropertyType(index, sub) & 0x7F;
    if ((source->GetPropertyType(from, theirSub) & 0x7F) != kind)
        return;
    switch (kind) {
    case ptString: SetPropertyString(index, source->GetPropertyString(from)); break;
    case ptNumber:
    case ptListIndex: SetPropertyNumber(index, source->GetPropertyNumber(from)); break;
    case ptBoolean: SetPropertyBoolean(index, source->GetPropertyBoolean(from)); break;
    case ptLink: SetPropertyLink(index, source->GetPropertyLink(from)); break;
    case ptLinkType: SetPropertyLinkType(index, source->GetPropertyLinkType(from)); break;
    case ptText: SetPropertyText(index, source->GetPropertyText(from)); break;
    case ptList: SetPropertyList(index, source->GetPropertyList(from)); break;
    case ptBinary: {
        int32_t size = 0;
        // Fetched in a statement of its own because the call fills in size, and the order in which
        // arguments are evaluated is not fixed.
        const uint8_t* data = source->GetPropertyBinary(from, size);
        SetPropertyBinary(index, size, data);
        break;
    }
    default: break;
    }
}
