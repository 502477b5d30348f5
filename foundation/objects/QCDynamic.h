#pragma once
// User-defined dynamic classes: a registry item (TQCControlerDynamicClasses)
// holds one description per item class (TQCDynamicClassInfo) whose children
// (TQCDynamicClassPP) each describe one extra property; items of a
// TQCDynamic class answer those extra properties from the description of
// their class and keep the values as text.
//
// The unit also holds ReplaceTaggedBlock, the replacement rule of the tagged
// binary blocks that map-object collections, data sets and GPS data nodes
// keep as properties.
#include "foundation/base/QCaptions.h"
#include "foundation/objects/QCContainer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How many leading bytes of a block carry its tag.
enum TQBlockTagWidth : uint8_t {
    btw16 = 2, // a 16-bit word (map-object blocks, cell tables)
    btw32 = 4, // a 32-bit word (GPS data)
};

// Replaces an owned block (a std::malloc allocation; pointer and byte size
// both updated) with a copy of a new one. Answers whether the owned block
// changed:
// 1. the new block being the owned one itself changes nothing;
// 2. an owned block (non-zero size) is freed when the new block is absent,
//    at most 4 bytes long, or begins with the tag;
// 3. when no block is then held and the new block is at least 5 bytes long
//    and begins with the tag, a copy of it becomes the owned block.
// A block of 5 bytes or more with another first word leaves the owned block
// as it is. A block held with size 0 is borrowed: it is never freed and
// never replaced. A failed allocation leaves no block (and answers whether
// an old one was freed).
bool ReplaceTaggedBlock(uint32_t tag, uint8_t*& block, uint32_t& size, const uint8_t* newBlock,
                        size_t newSize, TQBlockTagWidth width = btw16);

// Whether the bytes are at least 5 long and begin with the tag.
bool BlockHasTag(uint32_t tag, const uint8_t* data, size_t size, TQBlockTagWidth width = btw16);

// ---- dynamic classes --------------------------------------------------------

class TQCDynamicClassInfo;

// Kinds of a dynamic property (`Type`).
enum TQCPPDynamicTypes : uint8_t { pptdString = 0, pptdNumber = 1, pptdBoolean = 2, pptdStrings = 3 };

// Sub-types of a dynamic property (`SubType`).
enum TQCPPDynamicSubTypes : uint8_t {
    ppstdShortInteger = 0,
    ppstdSmallInteger = 1,
    ppstdLongInteger = 2,
    ppstdByte = 3,
    ppstdWord = 4,
    ppstdLongword = 5,
    ppstdSingle = 6,
    ppstdDouble = 7,
    ppstdComp = 8,
    ppstdCurrency = 9,
    ppstdColor = 10,
    ppstdDate = 11,
    ppstdYesOrNo = 12,
    ppstdTrueOrFalse = 13,
    ppstdString = 14,
    ppstdPassword = 15,
    ppstdFile = 16,
    ppstdDirectory = 17,
    ppstdStrings = 18,
};

// The property kind and schema sub-type a dynamic type and sub-type report.
// Values outside the enumerations report a plain string.
uint8_t DynamicTypeToPropertyType(uint8_t type);
uint8_t DynamicSubTypeToPropertySubType(uint8_t subType);
const TQEnumNames& DynamicTypeNames();
const TQEnumNames& DynamicSubTypeNames();

// The metaclass of a dynamic class: its properties from the first dynamic
// index on come from the description that the registry holds for its
// described class.
class TQCDynamicClass : public TQCItemClass {
public:
    explicit TQCDynamicClass(TQCClassInfo info, TQCClassRef described = nullptr)
        : TQCItemClass(std::move(info)), Described(described)
    {
    }
    // The item class whose description applies; null for an abstract class.
    virtual const TQCItemClass* DescribedClass() const { return Described ? &Described() : nullptr; }
    virtual int FirstDynamicIndex() const { return 3; }
    // The description in the registry, null when none.
    const TQCDynamicClassInfo* Description() const;

    int GetPropertyCount() const override;
    std::string GetPropertyTag(int index) const override;
    std::string GetPropertyName(int index) const override;
    std::string GetPropertyExtension(int index) const override;
    uint8_t GetPropertyFlags(int index) const override;
    uint8_t GetPropertyType(int index, uint8_t& subType) const override;
    int IndexOfPropertyTag(std::string_view tag) const override;

private:
    TQCClassRef Described;
};

// The metaclass of a concrete dynamic class T; without a described class
// it describes itself.
template <class T>
class TQCDynamicClassOf : public TQCDynamicClass {
public:
    explicit TQCDynamicClassOf(TQCClassInfo info, TQCClassRef described = nullptr)
        : TQCDynamicClass(std::move(info), described)
    {
    }
    const TQCItemClass* DescribedClass() const override
    {
        const TQCItemClass* d = TQCDynamicClass::DescribedClass();
        return d ? d : this;
    }
    TQCItem* CreateInstance(TQC* parent, int32_t id, std::string name) const override
    {
        T* item = new T(parent, id, std::move(name));
        item->AfterConstruction();
        return item;
    }
};

// Defines the metaclass of a dynamic class in its source file:
// QC_DEFINE_DYNAMIC_CLASS(TFoo, nullptr, {.Name = "TFoo", .Parent = &TQCDynamic::StaticClass, ...}).
#define QC_DEFINE_DYNAMIC_CLASS(T, DESCRIBED, ...)                              \
    _Pragma("GCC diagnostic push")                                             \
    _Pragma("GCC diagnostic ignored \"-Wmissing-field-initializers\"")         \
    const TQCItemClass& T::StaticClass()                                       \
    {                                                                          \
        static const TQCDynamicClassOf<T> metaclass(TQCClassInfo __VA_ARGS__, DESCRIBED); \
        return metaclass;                                                      \
    }                                                                          \
    _Pragma("GCC diagnostic pop")

// The first dynamic index of a class: that of a dynamic class, else 3.
int GetFirstDynamicIndex(const TQCItemClass* cls);

// One extra property of a described class. Its display name is the
// property's name.
class TQCDynamicClassPP : public TQC {
public:
    static const TQCItemClass& StaticClass();
    const TQCItemClass& ClassType() const override { return StaticClass(); }

    enum { piCode = 3, piExtension, piType, piSubType, PropertyCountOfTQCDynamicClassPP };
    using TQC::TQC;

    std::string GetCode() const { return Code; }
    std::string GetName() const { return DisplayName; }
    std::string GetExtension() const { return Extension; }
    uint8_t GetFlags() const { return Flags; }
    uint8_t GetSubType() const { return SubType; }
    uint8_t GetType() const { return Type; }
    // Each setter notifies 2 when the value changed.
    void SetCode(const std::string& value);
    void SetName(const std::string& value);
    void SetExtension(const std::string& value);
    void SetFlags(uint8_t value);
    void SetSubType(uint8_t value);
    void SetType(uint8_t value);

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    std::string Code;
    std::string Extension;
    uint8_t Type = pptdString;
    uint8_t SubType = ppstdString;
    uint8_t Flags = 0;
};

// The description of one item class: its extra properties are the
// children, numbered from the target class's first dynamic index.
class TQCDynamicClassInfo : public TQC {
    QC_DECLARE_CLASS(TQCDynamicClassInfo)
public:
    enum { piDynamicClass = 3, PropertyCountOfTQCDynamicClassInfo };
    using TQC::TQC;

    const TQCItemClass* GetTargetClass() const { return TargetClass; }
    void SetTargetClass(const TQCItemClass* cls) { TargetClass = cls; }
    // First dynamic index + number of fields.
    int GetPropertyCount() const;
    // The field of a property index, null outside the fields.
    TQCDynamicClassPP* GetField(int propertyIndex) const;
    std::string GetFieldCode(int propertyIndex) const;
    // The position of the first field with exactly that code, -1 when none.
    int IndexOfFieldCode(std::string_view code) const;
    std::string GetFieldName(int propertyIndex) const;
    std::string GetFieldExtension(int propertyIndex) const;
    uint8_t GetFieldFlags(int propertyIndex) const;
    uint8_t GetFieldType(int propertyIndex, uint8_t& subType) const;
    // A new field; answers its property index, -1 without a target class.
    int AddField(const std::string& name, const std::string& code, uint8_t subType, uint8_t type,
                 const std::string& extension);
    // Sets flags 2 and 4 (not stored, not searched) of the field at the position.
    void MarkFieldNotStored(int position);

    const TQCItemClass* GetPropertyLinkType(int index) override;
    void SetPropertyLinkType(int index, const TQCItemClass* value) override;

protected:
    int FirstIndex() const { return GetFirstDynamicIndex(TargetClass); }
    const TQCItemClass* TargetClass = nullptr;
};

// The registry of class descriptions, a singleton item tree.
class TQCControlerDynamicClasses : public TQC {
    QC_DECLARE_CLASS(TQCControlerDynamicClasses)
public:
    // Request 0 get, 1 create, 2 forget; other requests raise.
    static TQCControlerDynamicClasses* AccessInstance(int request);
    static TQCControlerDynamicClasses* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    // The ordinary item constructor is refused: "Access class
    // TQCControlerDynamicClasses through Instance only".
    TQCControlerDynamicClasses(TQC* parent, int32_t id, const std::string& name);
    ~TQCControlerDynamicClasses() override;

    // The description of the class, made (named its caption + " Info") when
    // there is none yet.
    virtual TQCDynamicClassInfo* RegisterClass(const TQCItemClass* cls);
    virtual TQCDynamicClassInfo* FindClassInfo(const TQCItemClass* cls) const;
    // Whatever the code: a child of the child class, with a new persistent
    // ID, named its class caption, appended.
    TQCItem* CreateChild(int16_t classCode, int index, bool assignID) override;
    const TQCItemClass* GetChildClassRef() const { return ChildClass; }

protected:
    struct TInstanceKey {};
    TQCControlerDynamicClasses(TInstanceKey, const std::string& name);
    // The class of the children this registry creates.
    const TQCItemClass* ChildClass = nullptr;
};

// An item whose properties from index 3 on are described at run time; the
// values are kept as text (a Text property's lines beside it).
class TQCDynamic : public TQC {
    QC_DECLARE_CLASS(TQCDynamic)
public:
    using TQC::TQC;
    ~TQCDynamic() override;

    // Empty beyond the stored values.
    std::string GetDynamicValue(int index) const;
    // Extends the values with empty texts as needed.
    void SetDynamicValue(int index, const std::string& value);
    void FreeValueObjects();

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    TQStringList& GetPropertyText(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void SetPropertyText(int index, const TQStringList& value) override;
    void AssignProperty(TQCItem* source, int index, const TQCItemClass* cls, bool flag, int childrenMode) override;

protected:
    bool IsDynamicIndex(int index) const;

private:
    struct Value {
        std::string Text;
        std::unique_ptr<TQStringList> Lines; // a Text property's lines
    };
    Value& ValueAt(int index);
    std::vector<Value> Values; // position = property index - 3
};
