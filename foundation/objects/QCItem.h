#pragma once
// The item of the object model: identity, place in the tree, display name,
// state, and the property schema through which everything generic (stream,
// copying, comparison, property views) reads and writes values. Each item
// class has one static metaclass object (TQCItemClass) that answers the
// class operations, holds the class's property table appended to its
// parent's, and creates instances.
//
// A class of the model, in its header:
//     class TFoo : public TQC {
//         QC_DECLARE_CLASS(TFoo)
//     public:
//         enum { piName = TQC::PropertyCountOfTQC };   // its own indexes follow the parent's
//         using TQC::TQC;                               // (TQC* parent, int32_t id, const std::string& name)
//         std::string GetPropertyString(int index) override; // own indexes, else TQC's
//     };
// and in its source file:
//     QC_DEFINE_CLASS(TFoo, {.Name = "TFoo", .Parent = &TQC::StaticClass, .Code = 42,
//                            .Caption = "Foo", .Properties = {{"N", "Name", ptString, pstPlain}},
//                            .ChildClasses = std::vector<TQCClassRef>{&TBar::StaticClass}})
// Make instances with NewItem<TFoo>(...) or a container's CreateChild/AddChild.
#include "foundation/objects/QObserver.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

class TQC;
class TQCItem;
class TQCItemClass;
class TQCObjLinker;
struct TQPackWriter;
struct TQPackReader;

// Object-model errors: the item's class name, then a fixed text.
class TQCException : public EQSError {
public:
    explicit TQCException(const std::string& message) : EQSError(message) {}
};

// Property kinds (the kind byte; bit 0x80 is kept but masked off by the
// value texts, the comparison and the assignment).
enum TQCPropertyType : uint8_t {
    ptUnknown = 0,
    ptString = 1,
    ptNumber = 2,
    ptBoolean = 3,
    ptLink = 4,
    ptLinkType = 5,
    ptText = 6,
    ptListIndex = 7,
    ptList = 8,
    ptBinary = 9,
};

enum TQCPropertySubType : uint8_t {
    pstInt8 = 1,
    pstInt16 = 2,
    pstInt32 = 3,
    pstInt64 = 4,
    pstUInt8 = 5,
    pstUInt16 = 6,
    pstUInt32 = 7,
    pstSingle = 8,
    pstDouble = 9,
    pstExtended = 10,
    pstComp = 11,
    pstCurrency = 12,
    pstColor = 13,
    pstDate = 14,
    pstYesNo = 15,
    pstTrueFalse = 16,
    pstObject = 17,
    pstPlain = 18,
    pstPassword = 19,
    pstFileName = 20,
    pstFolderName = 21,
    pstFont = 22,
    pstLines = 23,
    pstClassRef = 34,
    pstIDNumber = 36,  // '$'
    pstLinkText = 37,  // '%'
    pstFlags = 48,
};

// Property flags.
enum : uint8_t { pfReadOnly = 1, pfNotStored = 2, pfNotSearched = 4 };

// Item state bits.
enum : uint32_t { isConstructing = 1, isLoading = 2, isDestroying = 4, isUpdating = 8, isPacking = 16 };

// Capabilities.
enum : uint32_t { capHidden = 8, capNotBrowsed = 16 };

// One line of a property table.
struct TQCPropertyDef {
    const char* Tag;
    const char* Name;
    uint8_t Kind;
    uint8_t SubType;
    uint8_t Flags = 0;
    const char* Extension = "";
};

// A class reference as a value that can be named before the class's
// metaclass exists (tables may name their own class).
using TQCClassRef = const TQCItemClass& (*)();

// What a class states about itself; every unset field is inherited.
struct TQCClassInfo {
    const char* Name = "";
    TQCClassRef Parent = nullptr;
    std::optional<int16_t> Code;
    std::optional<const char*> Caption;
    std::optional<int32_t> ImageIndex;
    std::optional<uint32_t> Categories;
    std::optional<bool> Addressable;
    std::optional<bool> PersistentIDs;
    std::optional<bool> Stored;
    std::optional<bool> Container;
    std::optional<double> DefaultNumber; // set: the class has a default number
    std::vector<TQCPropertyDef> Properties;  // appended to the parent's
    std::vector<std::pair<int, uint8_t>> FlagOverrides; // inherited index -> flags
    std::optional<std::vector<TQCClassRef>> ChildClasses;
    // The class that an index outside ChildClasses answers (a factory whose
    // every slot is a class, the folder by default); unset: none. Taken
    // together with the ChildClasses it stands beside.
    TQCClassRef OtherChildClass = nullptr;
    std::optional<std::vector<TQCClassRef>> BridgeClasses;
    // Set (inherited): the n-th stored value of a tag that several
    // properties carry goes to the n-th of them; else every one goes to the
    // first (the way files of such classes have always been read).
    std::optional<bool> RepeatedTagsInOrder;
};

// The metaclass: class operations of one item class.
class TQCItemClass {
public:
    explicit TQCItemClass(TQCClassInfo info);
    virtual ~TQCItemClass() = default;
    TQCItemClass(const TQCItemClass&) = delete;
    TQCItemClass& operator=(const TQCItemClass&) = delete;

    // A new, fully constructed instance; null for an abstract class.
    // The name is taken by value: a caller's temporary moves into the item.
    virtual TQCItem* CreateInstance(TQC* parent, int32_t id, std::string name) const;

    const char* GetClassName() const { return Info.Name; }
    const TQCItemClass* GetParentClass() const { return Info.Parent ? &Info.Parent() : nullptr; }
    // True for this class and every class descending from `other`.
    bool InheritsFrom(const TQCItemClass* other) const;

    virtual int16_t GetClassCode() const;
    virtual std::string GetClassCaption() const;
    virtual int32_t GetClassImageIndex() const;
    virtual uint32_t GetClassCategories() const;
    virtual bool IsAddressableClass() const;
    virtual bool UsesPersistentIDs() const;
    virtual bool IsStoredClass() const;
    virtual bool IsContainerClass() const;
    virtual bool HasDefaultNumber() const;
    virtual double GetDefaultNumber() const;

    virtual int GetChildClassCount() const;
    virtual const TQCItemClass* GetChildClass(int index) const;
    int IndexOfChildClassCode(int16_t code) const;
    int IndexOfChildClass(const TQCItemClass* cls) const;
    virtual int GetBridgeClassCount() const;
    virtual const TQCItemClass* GetBridgeClass(int index) const;
    int IndexOfBridgeClass(const TQCItemClass* cls) const;

    // The schema. Unknown indexes raise the errors of the class.
    virtual int GetPropertyCount() const;
    // The table line of an index, null when no class along the chain has it.
    virtual const TQCPropertyDef* FindPropertyDef(int index) const;
    // Answered from the table; a class whose properties are described at
    // run time (dynamic classes) answers them itself.
    virtual std::string GetPropertyTag(int index) const;
    virtual std::string GetPropertyName(int index) const;
    virtual std::string GetPropertyExtension(int index) const;
    std::string GetPropertyNameWithExtension(int index) const;
    virtual uint8_t GetPropertyFlags(int index) const;
    virtual uint8_t GetPropertyType(int index, uint8_t& subType) const;
    uint8_t GetPropertyTypeCode(int index) const;
    uint8_t GetPropertySubType(int index) const;
    // The first index whose tag is the given one, -1 when none; a class whose
    // properties are described at run time answers it itself.
    virtual int IndexOfPropertyTag(std::string_view tag) const;
    // The same, trying first an index where the tag is likely (the item
    // stream writes tags in index order) where the class's table answers.
    int IndexOfPropertyTagNear(std::string_view tag, int hint) const;
    // Whether the schema calls above are this class's table as it stands
    // (the metaclass is exactly the plain one, overriding none of them):
    // then the table may be read directly, with the same answers.
    virtual bool AnswersFromTable() const;
    // For such a class: IndexOfPropertyTagNear, the table line and flags of
    // an index, without a virtual call.
    int IndexOfTableTagNear(std::string_view tag, int hint) const;
    const TQCPropertyDef* TableDef(int index) const
    {
        BuildSchema();
        return index >= 0 && index < static_cast<int>(Schema.size()) ? Schema[static_cast<size_t>(index)] : nullptr;
    }
    uint8_t TableFlags(int index) const
    {
        BuildSchema();
        return index >= 0 && index < static_cast<int>(SchemaFlags.size()) ? SchemaFlags[static_cast<size_t>(index)] : 0;
    }
    // Whether two properties of the class carry the same tag; the next index
    // after `index` with index's tag, -1 when none. A stored record holds a
    // repeated tag once per property, in index order; whether reading gives
    // each its own value is the class's choice (RepeatedTagsInOrder).
    bool HasRepeatedTags() const
    {
        BuildSchema();
        return RepeatedTags;
    }
    int NextIndexOfPropertyTag(int index) const;
    bool ReadsRepeatedTagsInOrder() const;
    virtual const TQCItemClass* GetPropertyLinkClass(int index) const { return nullptr; }
    bool HasLinkPropertyTo(const TQCItemClass* cls, bool exact) const;

    [[noreturn]] void RaiseError(const char* text, int index) const;
    [[noreturn]] void RaiseError(const char* text) const;

private:
    // The whole schema, the parent's lines first, built on first use.
    void BuildSchema() const
    {
        if (!SchemaBuilt)
            BuildSchemaNow();
    }
    void BuildSchemaNow() const;
    void BuildChildCache() const;

    TQCClassInfo Info;
    mutable std::vector<const TQCPropertyDef*> Schema;
    mutable std::vector<uint8_t> SchemaFlags;
    // The tags of the schema, and for each index the first index with its tag.
    mutable std::vector<std::string_view> SchemaTags;
    mutable std::vector<int> FirstIndexOfTag;
    mutable bool RepeatedTags = false;
    mutable bool SchemaBuilt = false;
    mutable std::optional<int16_t> CodeCache;
    mutable std::vector<const TQCItemClass*> ChildCache;
    mutable const TQCItemClass* OtherChildCache = nullptr;
    mutable bool ChildCacheBuilt = false;
};

// The metaclass of a concrete class T (constructor T(TQC*, int32_t, const std::string&)).
template <class T>
class TQCItemClassOf : public TQCItemClass {
public:
    using TQCItemClass::TQCItemClass;
    TQCItem* CreateInstance(TQC* parent, int32_t id, std::string name) const override;
    // A metaclass derived from this one may answer its schema itself.
    bool AnswersFromTable() const final { return typeid(*this) == typeid(TQCItemClassOf<T>); }
};

// Declares the metaclass access of an item class inside its body.
#define QC_DECLARE_CLASS(T)                                                   \
public:                                                                      \
    static const TQCItemClass& StaticClass();                                \
    const TQCItemClass& ClassType() const override { return StaticClass(); } \
                                                                             \
private:

// Defines it in the class's source file: QC_DEFINE_CLASS(TFoo, {.Name = "TFoo", ...}).
// Fields left out are inherited from the parent class.
#define QC_DEFINE_CLASS(T, ...)                                                \
    _Pragma("GCC diagnostic push")                                             \
    _Pragma("GCC diagnostic ignored \"-Wmissing-field-initializers\"")         \
    const TQCItemClass& T::StaticClass()                                       \
    {                                                                          \
        static const TQCItemClassOf<T> metaclass(TQCClassInfo __VA_ARGS__);    \
        return metaclass;                                                      \
    }                                                                          \
    _Pragma("GCC diagnostic pop")

// A line of a list that carries an item (list views, item pickers).
struct TQItemLine {
    std::string Text;
    TQCItem* Item = nullptr;
};
using TQItemLines = std::vector<TQItemLine>;

class TQCItem : public TQObservedItem {
public:
    static const TQCItemClass& StaticClass();
    virtual const TQCItemClass& ClassType() const { return StaticClass(); }

    // Items are made through NewItem<T> or a metaclass's CreateInstance,
    // which finish the construction (AfterConstruction).
    TQCItem(TQC* parent, int32_t id, std::string name);
    ~TQCItem() override;
    // The last step of construction, run once the most derived constructor
    // has finished: clears the constructing bit.
    virtual void AfterConstruction();

    // ---- place in the tree
    TQC* GetParent() const { return Parent; }
    uint16_t GetDepth() const { return Depth; }
    virtual void SetParent(TQC* parent);
    virtual void SetDepth(uint16_t depth);
    TQCItem* GetRoot();
    int GetIndexInParent() const;
    bool HasAncestor(const TQC* container) const;
    TQC* FindAncestorOfClass(const TQCItemClass* cls, bool exact) const;
    TQC* FindAncestorByClassCode(int16_t code, bool acrossBridges) const;
    virtual bool IsAncestorOf(const TQCItem* item, bool acrossBridges) const;
    virtual int GetChildCount() const { return 0; }
    virtual TQCItem* GetBridgeOwner() const { return nullptr; }
    virtual int GetBridgedItemCount() const { return 0; }
    virtual TQCItem* GetBridgedItem(int index) const { return nullptr; }
    // The index of an item among the bridged items, -1 when it is none of them.
    virtual int IndexOfBridgedItem(const TQCItem* item) const;

    // ---- names and captions
    std::string GetDisplayName() const override { return DisplayName; }
    void SetDisplayName(const std::string& name) override;
    virtual std::string GetPathCaption(bool parentOnly) const;
    virtual std::string GetCaption(bool parentOnly) const;
    std::string GetDefaultPathCaption() const;
    std::string GetDefaultCaption() const;
    std::string GetAncestorNamePath(int count, const std::string& separator) const;
    std::string GetIDPath(bool leadingZero) const;
    TQCItem* GetAddressableItem();

    // ---- identity and state
    int32_t GetUniqueID() const { return UniqueID; }
    int32_t GetStoredID() const { return StoredID; }
    void SetStoredID(int32_t id) { StoredID = id; }
    uint32_t GetStateFlags() const { return StateFlags; }
    void SetStateFlags(uint32_t flags) { StateFlags = flags; }
    int32_t GetTagValue() const { return Tag; }
    void SetTagValue(int32_t value);
    virtual void AssignNewUniqueID();
    bool GetSelected() const { return Selected; }
    virtual void SetSelected(bool value, bool notify);
    virtual int GetSelectedCount() const { return 0; }
    virtual int32_t GetObjectID() const { return -1; }
    virtual void SetObjectID(int32_t) {}
    static int GetCurrentYear();
    virtual int32_t GetImageIndex() const { return ClassType().GetClassImageIndex(); }
    virtual uint32_t GetCapabilities() const { return 22; }
    bool HasCapability(uint32_t bits) const { return static_cast<int32_t>(GetCapabilities() & bits) > 0; }
    virtual void AfterLoad(bool failed) {}
    // Records of the last load that could not be made into items (classes
    // this program does not know, from a newer or damaged file). A tree that
    // counts them is not saved over the file it came from, so that they are
    // not lost; the others pass over such records as before.
    virtual int32_t GetUnknownRecordCount() const { return 0; }

    // ---- item commands (tree menus)
    virtual int GetActionCount() const { return 0; }
    virtual int32_t GetActionImageIndex(int) const { return -1; }
    virtual std::string GetActionCaption(int) const { return std::string(); }

    // ---- schema, answered by the class
    int GetPropertyCount() const { return ClassType().GetPropertyCount(); }
    std::string GetPropertyTag(int index) const { return ClassType().GetPropertyTag(index); }
    std::string GetPropertyName(int index) const { return ClassType().GetPropertyName(index); }
    uint8_t GetPropertyFlags(int index) const { return ClassType().GetPropertyFlags(index); }
    uint8_t GetPropertyType(int index, uint8_t& subType) const { return ClassType().GetPropertyType(index, subType); }
    uint8_t GetPropertyTypeCode(int index) const { return ClassType().GetPropertyTypeCode(index); }
    uint8_t GetPropertySubType(int index) const { return ClassType().GetPropertySubType(index); }
    int IndexOfPropertyTag(std::string_view tag) const { return ClassType().IndexOfPropertyTag(tag); }
    // No class of this system has property groups: these raise their errors.
    int GetPropertyGroupCount() const;
    std::string GetPropertyGroupName(int index) const;
    std::string GetPropertyGroupInfo(int index) const;
    virtual bool IsPropertyFiltered(int index, int32_t filter) const { return false; }
    virtual bool PropertyBinaryHasLinks(int index) const { return false; }

    // ---- typed values by index; each class answers its own indexes and
    // passes the others to its parent class.
    virtual const uint8_t* GetPropertyBinary(int index, int32_t& size);
    virtual bool GetPropertyBoolean(int index);
    virtual const TQCItemClass* GetPropertyLinkType(int index);
    virtual std::vector<TQCItem*> GetPropertyList(int index);
    virtual long double GetPropertyNumber(int index);
    virtual double GetPropertyNumberDouble(int index);
    virtual TQCItem* GetPropertyLink(int index);
    virtual std::string GetPropertyLinkText(int index);
    virtual std::string GetPropertyString(int index);
    // The item's own lines: changing them changes the property silently.
    virtual TQStringList& GetPropertyText(int index);
    virtual void SetPropertyBinary(int index, int32_t size, const uint8_t* data);
    virtual void SetPropertyBoolean(int index, bool value);
    virtual void SetPropertyLinkType(int index, const TQCItemClass* value);
    virtual void SetPropertyList(int index, const std::vector<TQCItem*>& value);
    virtual void SetPropertyNumber(int index, long double value);
    virtual void SetPropertyNumberDouble(int index, double value);
    // A whole number as an item stream stores it (every integer width):
    // the same as SetPropertyNumber with that value, which is what it does
    // unless a class takes whole numbers without long double arithmetic.
    virtual void SetPropertyInteger(int index, int64_t value);
    virtual void SetPropertyLink(int index, TQCItem* value);
    virtual void SetPropertyLinkText(int index, const std::string& value);
    virtual void SetPropertyString(int index, const std::string& value);
    virtual void SetPropertyText(int index, const TQStringList& value);
    virtual int32_t GetPropertyBinarySize(int index);
    virtual std::string GetPropertyBinaryLinks(int index) { return std::string(); }
    virtual void SetPropertyBinaryLinks(int index, const std::string& links) {}
    virtual void BeginPropertyBinaryAccess(int index) {}
    virtual void EndPropertyBinaryAccess(int index) {}
    virtual void GetPropertyListItems(int index, TQStringList& list);

    // ---- access by tag (script engine)
    std::string GetPropertyValueByTag(const std::string& tag);
    void SetPropertyValueByTag(const std::string& tag, const std::string& text);
    std::string GetPropertyLineByTag(const std::string& tag, int line);
    void SetPropertyLineByTag(const std::string& tag, const std::string& text, int line);
    int GetPropertyLineCountByTag(const std::string& tag);
    // Appends empty lines or removes lines from the end until the count matches.
    void SetPropertyLineCountByTag(const std::string& tag, int count);

    // ---- value texts, copying, search
    std::string FormatPropertyValue(int index);
    // A copy of the item and its subtree through the item stream.
    std::unique_ptr<TQCItem> Clone();
    virtual void AssignFrom(TQCItem* source, bool flag, int childrenMode, const TQCItemClass* cls);
    virtual void AssignProperty(TQCItem* source, int index, const TQCItemClass* cls, bool flag, int childrenMode);
    virtual void AssignChildren(TQCItem* source, bool flag, int mode) {}
    // The class whose schema governs copying property index from source: the
    // given common class, else the more general of the two item classes;
    // nullptr when the classes are unrelated, the index is out of its range
    // or the property is read-only.
    const TQCItemClass* AssignableClass(const TQCItem& source, int index, const TQCItemClass* cls) const;
    virtual TQCItem* FindItemByID(int32_t id, bool recursive, bool bridges, bool links);
    virtual void CollectItems(std::vector<TQCItem*>& list);

    // ---- XML export: one line of UTF-8 text, an element per item named
    // after its class with one child element per property (all of them,
    // stored or not). Written only, never read back.
    // The prefix followed by the item's element; with children the whole subtree.
    std::string ExportXML(bool withChildren, const std::string& prefix);
    // The children's elements in order; empty for a leaf.
    virtual std::string ExportChildrenXML() { return std::string(); }
    // Appends the item's element to out: a loop over the subtree with a
    // stack of its own, so that any depth is written without recursion and
    // without copying a level's text into the level above.
    void AppendXML(std::string& out, bool withChildren);

    // ---- the item stream
    // Writes the record; the writer must have GetPackedSize bytes left.
    virtual void Pack(TQPackWriter& out, bool storeAll, bool includeChildren, int32_t filter,
                      bool forceChildren);
    virtual int32_t GetPackedSize(bool storeAll, bool includeChildren, int32_t& entryCount,
                                  int32_t filter, bool forceChildren);
    // Reads one record into the item. A damaged record raises EQSStreamError.
    virtual void Unpack(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker,
                        bool& isContainer, bool& skipped, bool includeChildren, bool forceChildren);

protected:
    [[noreturn]] void RaiseGetError(int index) const;
    [[noreturn]] void RaiseSetError(int index) const;
    TQObservedItem* GetNotifyParent() const override;
    // Sets the unique ID from outside (stream, "U" property) and keeps the
    // matching counter above it.
    void SetLoadedUniqueID(int32_t id);
    // Reads the entries of a record into the item; answers false when the
    // record was skipped.
    bool UnpackOwnPart(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker,
                       bool& isContainer, bool& skipped, int32_t& recordEnd);

    bool Selected = false;
    uint32_t StateFlags = isConstructing;
    int32_t StoredID = -1;
    int32_t UniqueID = -1;
    uint16_t Depth = 0;
    TQC* Parent = nullptr;
    int32_t Tag = -1;
    std::string DisplayName;

private:
    friend class TQC;
    // Where the item was last seen in its parent's list (a search hint).
    mutable int IndexHint = -1;
};

template <class T>
TQCItem* TQCItemClassOf<T>::CreateInstance(TQC* parent, int32_t id, std::string name) const
{
    if constexpr (std::is_abstract_v<T>) {
        return nullptr;
    } else {
        T* item = new T(parent, id, std::move(name));
        item->AfterConstruction();
        return item;
    }
}

// Makes an item of class T and finishes its construction.
template <class T>
std::unique_ptr<T> NewItem(TQC* parent = nullptr, int32_t id = -1, const std::string& name = std::string())
{
    std::unique_ptr<T> item(new T(parent, id, name));
    item->AfterConstruction();
    return item;
}

// Rounds to the nearest integer, halves to even; NaN gives 0, values beyond
// the 64-bit range the nearest end.
int64_t RoundHalfEven(long double value);
// The same, held to the 32-bit range (what an item's 32-bit property takes).
int32_t RoundToInt32(long double value);
