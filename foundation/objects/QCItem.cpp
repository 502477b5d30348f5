/*
 * Answers what an item class is and gives its items their base behaviour. Class facts are found by
 * walking from a class up its parent chain until one states a value, with a fixed fallback at the
 * end. The property table is flattened once, parent lines first, so an inherited index means the
 * same in a descendant. An item hands schema questions to its class and values to virtual getters
 * and setters by index; tag access turns the tag into an index first and then takes the same
 * route. Setters that change the visible state of an item compare first, store, then notify.
 */
#include "foundation/objects/QCItem.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QUniqueID.h"

#include <algorithm>
#include <typeinfo>
#include <cmath>
#include <ctime>

// ---- TQCItemClass -----------------------------------------------------------

TQCItemClass::TQCItemClass(TQCClassInfo info) : Info(std::move(info)) {}

// The plain metaclass cannot make items, so callers must be ready for null; TQCItemClassOf
// overrides this with a real construction.
TQCItem* TQCItemClass::CreateInstance(TQC*, int32_t, std::string) const { return nullptr; }

bool TQCItemClass::InheritsFrom(const TQCItemClass* other) const
{
    // Without this test a null argument would still give false, but only after walking the whole
    // chain.
    if (!other)
        return false;
    // Starts at the class itself, so a class inherits from itself. Comparing addresses is enough
    // because StaticClass hands out one metaclass object per class.
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c == other)
            return true;
    return false;
}

int16_t TQCItemClass::GetClassCode() const
{
    if (!CodeCache) {
        // The fallback is stored before the walk, so a chain in which no class states a code is
        // cached as 0 and is not walked again.
        CodeCache = int16_t(0);
        for (const TQCItemClass* c = this; c; c = c->GetParentClass())
            if (c->Info.Code) {
                CodeCache = *c->Info.Code;
                break;
            }
    }
    return *CodeCache;
}

std::string TQCItemClass::GetClassCaption() const
{
    // The test is whether a caption was stated, not whether it has text: a class that states ""
    // stops the walk and hides its parent's caption.
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.Caption)
            return *c->Info.Caption;
    return std::string();
}

int32_t TQCItemClass::GetClassImageIndex() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.ImageIndex)
            return *c->Info.ImageIndex;
    return -1;
}

uint32_t TQCItemClass::GetClassCategories() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.Categories)
            return *c->Info.Categories;
    return 0;
}

bool TQCItemClass::IsAddressableClass() const
{
    // A stated false must end the walk just as a stated true does, which is why the optional is
    // tested and then dereferenced.
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.Addressable)
            return *c->Info.Addressable;
    return true;
}

bool TQCItemClass::UsesPersistentIDs() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.PersistentIDs)
            return *c->Info.PersistentIDs;
    return true;
}

bool TQCItemClass::IsStoredClass() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.Stored)
            return *c->Info.Stored;
    return true;
}

bool TQCItemClass::IsContainerClass() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.Container)
            return *c->Info.Container;
    return false;
}

// Needed beside GetDefaultNumber, whose -1.0 can mean either a stated default of -1 or none at
// all.
bool TQCItemClass::HasDefaultNumber() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.DefaultNumber)
            return true;
    return false;
}

double TQCItemClass::GetDefaultNumber() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.DefaultNumber)
            return *c->Info.DefaultNumber;
    return -1.0;
}

// Child lists are not merged: the nearest class that states one supplies it whole, and a stated
// empty list means no children even if the parent has some. The references are called here and not
// in the constructor, because a table may name its own class, whose metaclass is still being built
// at that time.
void TQCItemClass::BuildChildCache() const
{
    if (ChildCacheBuilt)
        return;
    for (const TQCItemClass* c = this; c; c = c->GetParentClass()) {
        if (c->Info.ChildClasses) {
            for (TQCClassRef ref : *c->Info.ChildClasses)
                ChildCache.push_back(&ref());
            // Read only beside a stated ChildClasses; a class that sets OtherChildClass alone has
            // no effect on the result.
            if (c->Info.OtherChildClass)
                OtherChildCache = &c->Info.OtherChildClass();
            break;
        }
    }
    ChildCacheBuilt = true;
}

int TQCItemClass::GetChildClassCount() const
{
    BuildChildCache();
    return static_cast<int>(ChildCache.size());
}

const TQCItemClass* TQCItemClass::GetChildClass(int index) const
{
    BuildChildCache();
    // An index outside the list is no error. It gives the catch-all class, or null when there is
    // none, so a non-null answer does not prove that the index is below GetChildClassCount.
    if (index < 0 || index >= static_cast<int>(ChildCache.size()))
        return OtherChildCache;
    return ChildCache[static_cast<size_t>(index)];
}

int TQCItemClass::IndexOfChildClassCode(int16_t code) const
{
    // The search stays below the count, so the catch-all class is not found here. With two child
    // classes of the same code the first one wins.
    for (int i = 0, n = GetChildClassCount(); i < n; ++i)
        if (GetChildClass(i)->GetClassCode() == code)
            return i;
    return -1;
}

int TQCItemClass::IndexOfChildClass(const TQCItemClass* cls) const
{
    for (int i = 0, n = GetChildClassCount(); i < n; ++i)
        if (GetChildClass(i) == cls)
            return i;
    return -1;
}

int TQCItemClass::GetBridgeClassCount() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.BridgeClasses)
            return static_cast<int>(c->Info.BridgeClasses->size());
    return 0;
}

const TQCItemClass* TQCItemClass::GetBridgeClass(int index) const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.BridgeClasses) {
            // Unlike the child classes there is no catch-all here: an index outside the list gives
            // null.
            if (index < 0 || index >= static_cast<int>(c->Info.BridgeClasses->size()))
                return nullptr;
            return &(*c->Info.BridgeClasses)[static_cast<size_t>(index)]();
        }
    return nullptr;
}

int TQCItemClass::IndexOfBridgeClass(const TQCItemClass* cls) const
{
    for (int i = 0, n = GetBridgeClassCount(); i < n; ++i)
        if (GetBridgeClass(i) == cls)
            return i;
    return -1;
}

// Flattens the chain into one table. TQCItem has two lines, "U" at 0 and "D" at 1, so the first
// own line of a direct descendant gets index 2. The table keeps pointers into Info.Properties, so
// that vector must not change once the schema is built.
void TQCItemClass::BuildSchemaNow() const
{
    const TQCItemClass* parent = GetParentClass();
    // Asked through virtual calls, so a parent that describes its properties itself is taken at
    // its own count and lines.
    const int first = parent ? parent->GetPropertyCount() : 0;
    Schema.clear();
    // A null line from the parent is kept as a gap; dropping it would shift every later index.
    for (int i = 0; i < first; ++i)
        Schema.push_back(parent->FindPropertyDef(i));
    for (const TQCPropertyDef& def : Info.Properties)
        Schema.push_back(&def);
    SchemaFlags.clear();
    for (size_t i = 0; i < Schema.size(); ++i) {
        const int index = static_cast<int>(i);
        uint8_t flags = Schema[i] ? Schema[i]->Flags : 0;
        bool overridden = false;
        // The walk starts at this class, so the override nearest to it wins over those of its
        // ancestors. An override replaces the flags and is not merged with them: an entry of 0 for
        // index 0 removes the read-only mark of "U".
        for (const TQCItemClass* c = this; c && !overridden; c = c->GetParentClass())
            for (const auto& [at, f] : c->Info.FlagOverrides)
                if (at == index && !overridden) {
                    flags = f;
                    overridden = true;
                }
        SchemaFlags.push_back(flags);
    }
    SchemaTags.clear();
    FirstIndexOfTag.clear();
    for (size_t i = 0; i < Schema.size(); ++i) {
        SchemaTags.push_back(Schema[i] ? std::string_view(Schema[i]->Tag) : std::string_view());
        int first = static_cast<int>(i);
        // Looks back for the earliest line with the same tag. For the tags U, D, V, V the result
        // is 0, 1, 2, 2, and the last entry differing from its own index is what marks the tag as
        // repeated. A gap points to itself.
        for (size_t j = 0; j < i; ++j)
            if (Schema[j] && Schema[i] && SchemaTags[j] == SchemaTags[i]) {
                first = static_cast<int>(j);
                break;
            }
        FirstIndexOfTag.push_back(first);
    }
    RepeatedTags = false;
    for (size_t i = 0; i < FirstIndexOfTag.size(); ++i)
        if (FirstIndexOfTag[i] != static_cast<int>(i))
            RepeatedTags = true;
    // Set last, so a build broken off by an exception starts over from cleared tables on the next
    // call.
    SchemaBuilt = true;
}

int TQCItemClass::GetPropertyCount() const
{
    BuildSchema();
    return static_cast<int>(Schema.size());
}

const TQCPropertyDef* TQCItemClass::FindPropertyDef(int index) const
{
    BuildSchema();
    // Gives null for a bad index and leaves it to the caller to raise or to go on.
    return (index >= 0 && index < static_cast<int>(Schema.size())) ? Schema[static_cast<size_t>(index)] : nullptr;
}

void TQCItemClass::RaiseError(const char* text, int index) const
{
    // The text brings its own separator, so class TFoo with index 7 gives "TFoo - Property name
    // index out of range. (7)".
    throw TQCException(std::string(GetClassName()) + text + " (" + std::to_string(index) + ")");
}

void TQCItemClass::RaiseError(const char* text) const
{
    throw TQCException(std::string(GetClassName()) + text);
}

std::string TQCItemClass::GetPropertyTag(int index) const
{
    const TQCPropertyDef* def = FindPropertyDef(index);
    if (!def)
        RaiseError(" - Property name index out of range.", index);
    return def->Tag;
}

std::string TQCItemClass::GetPropertyName(int index) const
{
    const TQCPropertyDef* def = FindPropertyDef(index);
    if (!def)
        RaiseError(" - Property name index out of range.", index);
    return def->Name;
}

std::string TQCItemClass::GetPropertyExtension(int index) const
{
    const TQCPropertyDef* def = FindPropertyDef(index);
    if (!def)
        RaiseError(" - Property name index out of range.", index);
    // A table line may hold a null extension, and a std::string must not be built from a null
    // pointer.
    return def->Extension ? def->Extension : "";
}

std::string TQCItemClass::GetPropertyNameWithExtension(int index) const
{
    std::string name = GetPropertyName(index);
    std::string ext = GetPropertyExtension(index);
    return ext.empty() ? name : name + " " + ext;
}

// A bad index gives 0, meaning no flags, where the tag, name and type queries raise an error.
uint8_t TQCItemClass::GetPropertyFlags(int index) const
{
    BuildSchema();
    return (index >= 0 && index < static_cast<int>(SchemaFlags.size())) ? SchemaFlags[static_cast<size_t>(index)] : 0;
}

uint8_t TQCItemClass::GetPropertyType(int index, uint8_t& subType) const
{
    const TQCPropertyDef* def = FindPropertyDef(index);
    if (!def)
        RaiseError(" - Property type index out of range.", index);
    // Written only after the index has been checked; when the call raises, the caller's variable
    // keeps its old value.
    subType = def->SubType;
    return def->Kind;
}

uint8_t TQCItemClass::GetPropertyTypeCode(int index) const
{
    uint8_t sub;
    return GetPropertyType(index, sub);
}

uint8_t TQCItemClass::GetPropertySubType(int index) const
{
    uint8_t sub;
    GetPropertyType(index, sub);
    return sub;
}

namespace {
// Tags are short: a plain loop beats a call to memcmp.
inline bool SameTag(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
} // namespace

int TQCItemClass::IndexOfPropertyTag(std::string_view tag) const
{
    BuildSchema();
    const int n = GetPropertyCount();
    // The class's own table answers, unless a descendant answers a schema of
    // its own (another count, or another line where the tag was found).
    if (n == static_cast<int>(Schema.size()))
        for (int i = 0; i < n; ++i)
            if (Schema[static_cast<size_t>(i)] && SameTag(SchemaTags[static_cast<size_t>(i)], tag)) {
                // FindPropertyDef is virtual. If a descendant answers another line here, the
                // table's hit does not count and the search below starts over through the virtual
                // calls.
                if (FindPropertyDef(i) == Schema[static_cast<size_t>(i)])
                    return i;
                break;
            }
    // Reached when the table was no match for the live schema, and also when the tag was simply
    // not found, so a miss costs both searches.
    for (int i = 0; i < n; ++i) {
        const TQCPropertyDef* def = FindPropertyDef(i);
        if (def && tag == def->Tag)
            return i;
    }
    return -1;
}

namespace {
// How many places are tried, counting the hint itself: hint 5 tries 5, 6, 7 and 8.
constexpr size_t kTagProbe = 4;
} // namespace

// The hint affects speed and not the answer: any miss, a negative hint or one past the end falls
// back to the full search.
int TQCItemClass::IndexOfPropertyTagNear(std::string_view tag, int hint) const
{
    BuildSchema();
    // Stored entries follow the index order with gaps where a value was not
    // stored: the tag is looked for a few places on from the hint first.
    // Only a property that is the first of its tag answers, as the full
    // search would.
    if (hint >= 0 && GetPropertyCount() == static_cast<int>(Schema.size())) {
        // Held to the table size; a hint beyond it leaves the loop with nothing to do.
        const size_t last = std::min(Schema.size(), static_cast<size_t>(hint) + kTagProbe);
        for (size_t h = static_cast<size_t>(hint); h < last; ++h)
            if (Schema[h] && FirstIndexOfTag[h] == static_cast<int>(h) && SameTag(SchemaTags[h], tag) &&
                FindPropertyDef(static_cast<int>(h)) == Schema[h])
                return static_cast<int>(h);
    }
    return IndexOfPropertyTag(tag);
}

// An exact type comparison, so a metaclass derived from this one gives false until it overrides
// the method.
bool TQCItemClass::AnswersFromTable() const { return typeid(*this) == typeid(TQCItemClass); }

// Call it only where AnswersFromTable is true. It does not ask the virtual schema methods, so for
// a class that answers them itself the index could be wrong.
int TQCItemClass::IndexOfTableTagNear(std::string_view tag, int hint) const
{
    BuildSchema();
    // As IndexOfPropertyTagNear answers where the table is the schema: a
    // few places on from the hint (first of its tag only), then the first
    // index with the tag.
    const size_t n = Schema.size();
    if (hint >= 0) {
        const size_t last = std::min(n, static_cast<size_t>(hint) + kTagProbe);
        for (size_t h = static_cast<size_t>(hint); h < last; ++h)
            if (Schema[h] && FirstIndexOfTag[h] == static_cast<int>(h) && SameTag(SchemaTags[h], tag))
                return static_cast<int>(h);
    }
    // The first match is the lowest index with the tag, which is the same rule that
    // FirstIndexOfTag enforces in the probe above.
    for (size_t i = 0; i < n; ++i)
        if (Schema[i] && SameTag(SchemaTags[i], tag))
            return static_cast<int>(i);
    return -1;
}

bool TQCItemClass::ReadsRepeatedTagsInOrder() const
{
    for (const TQCItemClass* c = this; c; c = c->GetParentClass())
        if (c->Info.RepeatedTagsInOrder)
            return *c->Info.RepeatedTagsInOrder;
    return false;
}

// For the tags U, D, V, V index 2 leads to 3, and index 3 gives -1. An index with no table line
// also gives -1, so a caller can step through the properties sharing a tag until it sees -1.
int TQCItemClass::NextIndexOfPropertyTag(int index) const
{
    BuildSchema();
    const int n = GetPropertyCount();
    const TQCPropertyDef* def = index >= 0 && index < n ? FindPropertyDef(index) : nullptr;
    if (!def)
        return -1;
    const std::string_view tag(def->Tag);
    for (int i = index + 1; i < n; ++i) {
        const TQCPropertyDef* other = FindPropertyDef(i);
        if (other && SameTag(std::string_view(other->Tag), tag))
            return i;
    }
    return -1;
}

bool TQCItemClass::HasLinkPropertyTo(const TQCItemClass* cls, bool exact) const
{
    for (int i = 0, n = GetPropertyCount(); i < n; ++i) {
        const TQCPropertyDef* def = FindPropertyDef(i);
        if (!def || def->Kind != ptLink)
            continue;
        // The base GetPropertyLinkClass answers null, so a class reports link targets here only if
        // its metaclass overrides that method.
        const TQCItemClass* link = GetPropertyLinkClass(i);
        if (link && (exact ? link == cls : link->InheritsFrom(cls)))
            return true;
    }
    return false;
}

// ---- TQCItem ----------------------------------------------------------------

const TQCItemClass& TQCItem::StaticClass()
{
    // The end of every parent walk that reaches it, so the values stated here are the defaults of
    // the model; DefaultNumber stays unset, which leaves a class without a default number unless
    // it states one. As a local static it is built on the first call, whatever the initialisation
    // order of the source files. The order of the two properties is fixed: the getters and setters
    // below answer "U" as 0 and "D" as 1.
    static const TQCItemClassOf<TQCItem> metaclass(TQCClassInfo{
        .Name = "TQCItem",
        .Parent = nullptr,
        .Code = 0,
        .Caption = "Collection Item",
        .ImageIndex = 1,
        .Categories = 0,
        .Addressable = true,
        .PersistentIDs = true,
        .Stored = true,
        .Container = false,
        .DefaultNumber = std::nullopt,
        .Properties = {{"U", "Unique ID", ptNumber, pstInt32, pfReadOnly},
                       {"D", "Display Name", ptString, pstPlain, 0}},
        .FlagOverrides = {},
        .ChildClasses = std::vector<TQCClassRef>{},
        .BridgeClasses = std::vector<TQCClassRef>{},
        .RepeatedTagsInOrder = std::nullopt,
    });
    return metaclass;
}

// Records the parent but does not enter the item in the parent's child list. The depth and the
// notification state are taken over so that an item made under a silenced or updating parent
// starts in the same state.
TQCItem::TQCItem(TQC* parent, int32_t id, std::string name)
    : UniqueID(id), Parent(parent), DisplayName(std::move(name))
{
    if (parent) {
        Depth = static_cast<uint16_t>(parent->GetDepth() + 1);
        if (parent->GetNotifyDisabled())
            NotifyDisabled = true;
        else
            SetUpdateCount(parent->GetUpdateCount());
    }
}

// StateFlags starts as isConstructing, and NewItem and CreateInstance call this once the
// constructor is done, when virtual calls reach the most derived class. An override must call it,
// or the bit stays set.
void TQCItem::AfterConstruction() { StateFlags &= ~uint32_t(isConstructing); }

TQCItem::~TQCItem()
{
    // The bit is set first so that whoever is told of the destruction can see it, and the parent
    // lets go last. The derived parts are already gone by now, so virtual calls made from here,
    // ClassType included, reach TQCItem's own versions.
    StateFlags |= isDestroying;
    NotifyDestroying();
    if (Parent)
        Parent->DetachChild(this);
}

TQObservedItem* TQCItem::GetNotifyParent() const { return Parent; }

void TQCItem::SetParent(TQC* parent)
{
    // Changes the pointer and the depth only; child lists are not touched and nobody is notified.
    // With a null parent the old depth remains.
    Parent = parent;
    if (parent)
        SetDepth(static_cast<uint16_t>(parent->GetDepth() + 1));
}

void TQCItem::SetDepth(uint16_t depth) { Depth = depth; }

TQCItem* TQCItem::GetRoot()
{
    TQCItem* item = this;
    while (item->Parent)
        item = item->Parent;
    // An item without a parent counts as a root only if it is a container. A lone leaf gives null,
    // so callers need their own answer for that case.
    if (item == this && !dynamic_cast<TQC*>(this))
        return nullptr;
    return item;
}

// 0 is also the answer for an item without a parent, so it does not show that the item is a first
// child.
int TQCItem::GetIndexInParent() const { return Parent ? Parent->IndexOfChild(this) : 0; }

// Starts at the parent, so an item is not its own ancestor. A null container is never met and
// gives false.
bool TQCItem::HasAncestor(const TQC* container) const
{
    for (const TQC* p = Parent; p; p = p->GetParent())
        if (p == container)
            return true;
    return false;
}

TQC* TQCItem::FindAncestorOfClass(const TQCItemClass* cls, bool exact) const
{
    for (TQC* p = Parent; p; p = p->GetParent())
        if (exact ? &p->ClassType() == cls : p->ClassType().InheritsFrom(cls))
            return p;
    return nullptr;
}

TQC* TQCItem::FindAncestorByClassCode(int16_t code, bool acrossBridges) const
{
    // The item's own tree is searched to its top before any bridge is crossed, so a match there
    // hides one on the owner's side.
    for (TQC* p = Parent; p; p = p->GetParent())
        if (p->ClassType().GetClassCode() == code)
            return p;
    if (acrossBridges) {
        TQCItem* owner = GetBridgeOwner();
        if (owner) {
            // The owner itself is tested before its ancestors, and only a container can be the
            // answer, since the result is a TQC.
            if (auto* c = dynamic_cast<TQC*>(owner); c && c->ClassType().GetClassCode() == code)
                return c;
            return owner->FindAncestorByClassCode(code, true);
        }
    }
    return nullptr;
}

bool TQCItem::IsAncestorOf(const TQCItem* item, bool acrossBridges) const
{
    // This base version answers for bridges alone: with acrossBridges false it gives false even
    // for an item that lies below this one in the same tree.
    if (!acrossBridges || !item)
        return false;
    // Climbs from owner to owner. If this item is no container the cast gives null, which
    // HasAncestor answers with false, leaving the direct comparison to decide.
    for (TQCItem* owner = item->GetBridgeOwner(); owner; owner = owner->GetBridgeOwner())
        if (owner == this || owner->HasAncestor(dynamic_cast<const TQC*>(this)))
            return true;
    return false;
}

void TQCItem::SetDisplayName(const std::string& name)
{
    // An unchanged name sends no notification, so assigning the same name again is cheap and does
    // not set off observers.
    if (name == DisplayName)
        return;
    DisplayName = name;
    Notify(this, cfCaption, true);
}

namespace {
const TQCItem* RootOf(const TQCItem* item)
{
    // GetRoot is not declared const but changes nothing, so the cast does not alter the item.
    return const_cast<TQCItem*>(item)->GetRoot();
}
} // namespace

std::string TQCItem::GetPathCaption(bool parentOnly) const
{
    // In a tree hosted by a bridge owner the owner's caption is the whole answer; the names inside
    // the hosted tree do not appear.
    if (const TQCItem* root = RootOf(this); root && root->GetBridgeOwner())
        return root->GetBridgeOwner()->GetPathCaption(parentOnly);
    // Tested before parentOnly, so a top item gives its own name even when only the parent's path
    // was asked for. For Gauge in Line in Plant the result is "Plant: Line: Gauge", or "Plant:
    // Line" with parentOnly.
    if (!Parent)
        return DisplayName;
    if (parentOnly)
        return Parent->GetPathCaption(false);
    return Parent->GetPathCaption(false) + ": " + DisplayName;
}

std::string TQCItem::GetCaption(bool parentOnly) const
{
    if (const TQCItem* root = RootOf(this); root && root->GetBridgeOwner())
        return root->GetBridgeOwner()->GetCaption(parentOnly);
    // The climb ends at the nearest addressable item instead of the root. A non-addressable Gauge
    // in an addressable Line gives "Line: Gauge" however deep Line lies, and for an addressable
    // item parentOnly makes no difference.
    if (ClassType().IsAddressableClass() || !Parent)
        return DisplayName;
    if (parentOnly)
        return Parent->GetCaption(false);
    return Parent->GetCaption(false) + ": " + DisplayName;
}

// An addressable item gets the path of its parent, without its own name; any other gets the full
// path.
std::string TQCItem::GetDefaultPathCaption() const { return GetPathCaption(ClassType().IsAddressableClass()); }

std::string TQCItem::GetDefaultCaption() const { return GetCaption(ClassType().IsAddressableClass()); }

std::string TQCItem::GetAncestorNamePath(int count, const std::string& separator) const
{
    std::string result = DisplayName;
    const TQC* p = Parent;
    for (int k = 0; p && k < count; ++k, p = p->GetParent())
        result = p->GetDisplayName() + separator + result;
    // Ancestors are left over when the count ran out first. For D below C, B and A with separator
    // "/", a count of 2 gives "...B/C/D" and a count of 3 gives "A/B/C/D".
    if (p)
        result = "..." + result;
    return result;
}

int TQCItem::IndexOfBridgedItem(const TQCItem* item) const
{
    // Without this test a bridged slot that answers null would count as a match.
    if (!item)
        return -1;
    for (int i = 0, n = GetBridgedItemCount(); i < n; ++i)
        if (GetBridgedItem(i) == item)
            return i;
    return -1;
}

// Builds the text address of an item from IDs. Item 12 under root 5 gives "5,12": the levels
// between are left out, so the ID has to identify the item within its tree. If the tree is bridged
// item 2 of item 8, itself under root 5, the result is "5,8,#2,12".
std::string TQCItem::GetIDPath(bool leadingZero) const
{
    const TQCItem* root = RootOf(this);
    // A lone leaf has no root and stands in for it, so that its bridge owner is still asked.
    const TQCItem* top = root ? root : this;
    std::string path;
    if (const TQCItem* owner = top->GetBridgeOwner())
        // A tree hosted by a bridge owner is addressed through its owner.
        path = owner->GetIDPath(false) + ",#" + std::to_string(owner->IndexOfBridgedItem(top)) + "," +
               std::to_string(UniqueID);
    else if (!root || root == this)
        path = std::to_string(UniqueID);
    else
        path = std::to_string(root->GetUniqueID()) + "," + std::to_string(UniqueID);
    // Added at the outermost level only; the call for the owner passes false, or the mark would
    // turn up again inside the path.
    return leadingZero ? "0," + path : path;
}

TQCItem* TQCItem::GetAddressableItem()
{
    for (TQCItem* item = this; item;) {
        if (item->ClassType().IsAddressableClass())
            return item;
        // The bridge owner goes before the parent. The climb starts at the item itself and gives
        // null when nothing on the way is addressable.
        item = item->GetBridgeOwner() ? item->GetBridgeOwner() : item->Parent;
    }
    return nullptr;
}

void TQCItem::SetTagValue(int32_t value)
{
    if (value == Tag)
        return;
    Tag = value;
    Notify(this, cfCaption, true);
}

void TQCItem::AssignNewUniqueID()
{
    TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
    // The class decides which of the two counters supplies the ID, and SetLoadedUniqueID must
    // choose by the same rule so that loaded and new IDs are counted together.
    UniqueID = ClassType().UsesPersistentIDs() ? ids->NextPersistentID() : ids->NextSessionID();
    Notify(this, cfValue, true);
}

void TQCItem::SetLoadedUniqueID(int32_t id)
{
    UniqueID = id;
    TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
    // Raising the counter keeps later new IDs from repeating the loaded one. Unlike
    // AssignNewUniqueID this sends no notification.
    if (ClassType().UsesPersistentIDs())
        ids->RaisePersistentID(id);
    else
        ids->RaiseSessionID(id);
}

void TQCItem::SetSelected(bool value, bool notify)
{
    if (value == Selected)
        return;
    Selected = value;
    // Ancestors are expanded even when notify is false; deselecting does not collapse them again.
    if (value)
        ExpandAncestors(this, false, false);
    if (notify)
        Notify(this, cfSelected, true);
}

int TQCItem::GetCurrentYear()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900, so 124 stands for 2024. The year is that of the local time zone.
    return tm.tm_year + 1900;
}

// No return statement is needed here or in the similar methods below, because RaiseError is
// declared noreturn.
int TQCItem::GetPropertyGroupCount() const { ClassType().RaiseError(" - Object does not support GROUP enumerator."); }

std::string TQCItem::GetPropertyGroupName(int index) const
{
    ClassType().RaiseError(" - Property group index out of range.", index);
}

std::string TQCItem::GetPropertyGroupInfo(int index) const
{
    ClassType().RaiseError(" - Property group index out of range.", index);
}

void TQCItem::RaiseGetError(int index) const
{
    ClassType().RaiseError(" - Object does not support GET enumerator.", index);
}

void TQCItem::RaiseSetError(int index) const
{
    ClassType().RaiseError(" - Object does not support SET enumerator.", index);
}

// The end of the line for typed reads: an index that no class on the way up has answered arrives
// here and raises an error naming the item's actual class.
const uint8_t* TQCItem::GetPropertyBinary(int index, int32_t&) { RaiseGetError(index); }
bool TQCItem::GetPropertyBoolean(int index) { RaiseGetError(index); }
const TQCItemClass* TQCItem::GetPropertyLinkType(int index) { RaiseGetError(index); }
std::vector<TQCItem*> TQCItem::GetPropertyList(int index) { RaiseGetError(index); }
TQCItem* TQCItem::GetPropertyLink(int index) { RaiseGetError(index); }
std::string TQCItem::GetPropertyLinkText(int index) { RaiseGetError(index); }
TQStringList& TQCItem::GetPropertyText(int index) { RaiseGetError(index); }

long double TQCItem::GetPropertyNumber(int index)
{
    if (index == 0)
        return UniqueID;
    RaiseGetError(index);
}

// Goes through the virtual long double getter, so a class that overrides only that one answers
// both.
double TQCItem::GetPropertyNumberDouble(int index) { return static_cast<double>(GetPropertyNumber(index)); }

std::string TQCItem::GetPropertyString(int index)
{
    if (index == 0)
        return std::to_string(UniqueID);
    if (index == 1)
        return DisplayName;
    // Other indexes give the formatted value text instead of the error that the other base getters
    // raise.
    return FormatPropertyValue(index);
}

int32_t TQCItem::GetPropertyBinarySize(int index)
{
    // Starts at 0 in case the getter leaves it alone; the data pointer itself is not needed.
    int32_t size = 0;
    GetPropertyBinary(index, size);
    return size;
}

void TQCItem::SetPropertyBinary(int index, int32_t, const uint8_t*) { RaiseSetError(index); }
void TQCItem::SetPropertyBoolean(int index, bool) { RaiseSetError(index); }
void TQCItem::SetPropertyLinkType(int index, const TQCItemClass*) { RaiseSetError(index); }
void TQCItem::SetPropertyList(int index, const std::vector<TQCItem*>&) { RaiseSetError(index); }
void TQCItem::SetPropertyLink(int index, TQCItem*) { RaiseSetError(index); }
void TQCItem::SetPropertyLinkText(int index, const std::string&) { RaiseSetError(index); }
void TQCItem::SetPropertyText(int index, const TQStringList&) { RaiseSetError(index); }

// Takes the ID as a number: 2.5 is rounded to 2 and NaN gives 0. The read-only flag of "U" is not
// consulted at this level, so a caller that respects flags must check them itself.
void TQCItem::SetPropertyNumber(int index, long double value)
{
    if (index != 0)
        RaiseSetError(index);
    const int64_t id = RoundHalfEven(value);
    // Clamped before the cast, as narrowing alone would turn 3000000000 into a negative ID; here
    // it becomes 2147483647.
    SetLoadedUniqueID(static_cast<int32_t>(std::clamp<int64_t>(id, INT32_MIN, INT32_MAX)));
}

void TQCItem::SetPropertyNumberDouble(int index, double value) { SetPropertyNumber(index, value); }

void TQCItem::SetPropertyInteger(int index, int64_t value)
{
    SetPropertyNumber(index, static_cast<long double>(value)); // exact: a long double holds every int64
}

void TQCItem::SetPropertyString(int index, const std::string& value)
{
    // Only the display name can be set as a string. "U" is readable as one, but writing it this
    // way raises the SET error.
    if (index != 1)
        RaiseSetError(index);
    SetDisplayName(value);
}

void TQCItem::GetPropertyListItems(int index, TQStringList&)
{
    ClassType().RaiseError(" - Object does not support LIST enumerator.", index);
}

// ---- by tag -----------------------------------------------------------------

namespace {

[[noreturn]] void RaiseLineIndex(int line)
{
    // An EQSError without a class name, so a handler for TQCException alone does not catch it.
    throw EQSError("List index out of bounds (" + std::to_string(line) + ")");
}

// Takes CR, LF or CR LF as one line end, so "a\r\nb\n\nc" gives a, b, an empty line and c. An
// empty text gives no lines.
TQStringList SplitLines(const std::string& text)
{
    TQStringList lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // Text after the last line end is a line of its own, but a closing line end does not add an
    // empty one: "a\r\n" is a single line.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

std::string TQCItem::GetPropertyValueByTag(const std::string& tag)
{
    int i = IndexOfPropertyTag(tag);
    if (i < 0)
        return std::string();
    switch (GetPropertyTypeCode(i)) {
    case ptString:
        return GetPropertyString(i);
    case ptText: {
        std::string text;
        // Every line gets an ending, the last one too. SplitLines therefore recovers the same
        // list, even when it closes with an empty line, provided no line contains a line end
        // itself.
        for (const auto& line : GetPropertyText(i))
            text += line + "\r\n";
        return text;
    }
    // Tag access by value covers strings and texts; a number or link property gives the same empty
    // string as an unknown tag.
    default:
        return std::string();
    }
}

void TQCItem::SetPropertyValueByTag(const std::string& tag, const std::string& text)
{
    int i = IndexOfPropertyTag(tag);
    if (i < 0)
        return;
    // An unknown tag or another kind of property is passed over without an error.
    uint8_t kind = GetPropertyTypeCode(i);
    if (kind == ptString)
        SetPropertyString(i, text);
    else if (kind == ptText)
        SetPropertyText(i, SplitLines(text));
}

std::string TQCItem::GetPropertyLineByTag(const std::string& tag, int line)
{
    int i = IndexOfPropertyTag(tag);
    if (i < 0 || GetPropertyTypeCode(i) != ptText)
        return std::string();
    TQStringList& lines = GetPropertyText(i);
    // A wrong tag or kind is answered quietly with an empty string, but a line number outside an
    // existing text raises an error.
    if (line < 0 || line >= static_cast<int>(lines.size()))
        RaiseLineIndex(line);
    return lines[static_cast<size_t>(line)];
}

void TQCItem::SetPropertyLineByTag(const std::string& tag, const std::string& text, int line)
{
    int i = IndexOfPropertyTag(tag);
    if (i < 0 || GetPropertyTypeCode(i) != ptText)
        return;
    // Works on a copy and hands it to SetPropertyText; writing through the returned reference
    // would change the property without its setter running.
    TQStringList lines = GetPropertyText(i);
    if (line < 0 || line >= static_cast<int>(lines.size()))
        RaiseLineIndex(line);
    lines[static_cast<size_t>(line)] = text;
    SetPropertyText(i, lines);
}

int TQCItem::GetPropertyLineCountByTag(const std::string& tag)
{
    int i = IndexOfPropertyTag(tag);
    // -1 tells a missing or non-text property apart from a text with no lines, which gives 0.
    if (i < 0 || GetPropertyTypeCode(i) != ptText)
        return -1;
    return static_cast<int>(GetPropertyText(i).size());
}

void TQCItem::SetPropertyLineCountByTag(const std::string& tag, int count)
{
    int i = IndexOfPropertyTag(tag);
    // A negative count is ignored, since cast to size_t it would ask for an enormous list.
    if (i < 0 || GetPropertyTypeCode(i) != ptText || count < 0)
        return;
    TQStringList lines = GetPropertyText(i);
    lines.resize(static_cast<size_t>(count));
    SetPropertyText(i, lines);
}

int64_t RoundHalfEven(long double value)
{
    // NaN fails every comparison, so it would slip past both range tests below and reach the
    // conversion.
    if (std::isnan(value))
        return 0;
    // The ends are handled first because llrint has no defined result for values that do not fit.
    // Within the range 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    if (value >= 9223372036854775807.0L)
        return INT64_MAX;
    if (value <= -9223372036854775808.0L)
        return INT64_MIN;
    return static_cast<int64_t>(std::llrint(value)); // the default rounding: halves to even
}

int32_t RoundToInt32(long double value)
{
    // Rounds in 64 bits and clamps afterwards, so 3000000000 gives 2147483647 instead of wrapping
    // round, and NaN still gives 0.
    return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX));
}
