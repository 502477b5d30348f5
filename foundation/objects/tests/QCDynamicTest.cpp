/*
 * Checks the replacement rule for owned, tagged memory blocks, and then dynamic classes, whose
 * properties are described at run time by field items held in a registry. The block tests work on
 * raw malloc memory and need no fixture. The others run on a fixture that drops the shared
 * singletons before and after each test, because descriptions, IDs and subscriptions live there
 * and would carry over. They typically register a class to get its description, add fields to it,
 * and then read or write those fields on an item by property index. The container's own three
 * properties come first, so the described fields start at index 3.
 */
#include "foundation/objects/QCDynamic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>
#include <unistd.h>

#include "foundation/files/QItemFile.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"

// A dynamic class of the tests, and one below it with its own description.
class TTestDynamic : public TQCDynamic {
    QC_DECLARE_CLASS(TTestDynamic)
public:
    using TQCDynamic::TQCDynamic;
};

class TTestDynamicChild : public TTestDynamic {
    QC_DECLARE_CLASS(TTestDynamicChild)
public:
    using TTestDynamic::TTestDynamic;
};

// A container of test items, so that a tree of them can be packed.
class TTestDynamicFolder : public TQC {
    QC_DECLARE_CLASS(TTestDynamicFolder)
public:
    using TQC::TQC;
};

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// Parent takes the address of the StaticClass function without calling it, while the tests pass
// the address of the record that the call returns. The designated initializers leave out members
// that keep their defaults, which is why the warning is switched off above.
QC_DEFINE_DYNAMIC_CLASS(TTestDynamic, nullptr,
                        {.Name = "TTestDynamic", .Parent = &TQCDynamic::StaticClass, .Code = 310,
                         .Caption = "Test Dynamic"})
QC_DEFINE_DYNAMIC_CLASS(TTestDynamicChild, nullptr,
                        {.Name = "TTestDynamicChild", .Parent = &TTestDynamic::StaticClass, .Code = 311,
                         .Caption = "Test Dynamic Child"})
QC_DEFINE_CLASS(TTestDynamicFolder, {.Name = "TTestDynamicFolder", .Parent = &TQC::StaticClass, .Code = 312,
                                     .ChildClasses = std::vector<TQCClassRef>{&TTestDynamic::StaticClass}})

namespace {

// Copies the bytes to malloc memory, since ReplaceTaggedBlock may release the block it is given
// and the tests call std::free on whatever is left. The size is not kept with the block, so the
// caller has to carry it along.
uint8_t* Owned(const std::vector<uint8_t>& bytes)
{
    auto* p = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// A null block reads as an empty vector whatever n says, so a freed block and a kept one can go
// through the same comparison.
std::vector<uint8_t> BlockBytes(const uint8_t* p, uint32_t n) { return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}; }

} // namespace

// The three users: map-object blocks and cell tables (16-bit tags 28, 42,
// 46) and GPS data (32-bit tag 51).
TEST(ReplaceTaggedBlock, RuleAsTheBlockOwnersUseIt)
{
    // Tag 28 with the low byte first, then four 9s: six bytes that equal none of the offered
    // blocks, so a kept block can be told from a replaced one.
    const std::vector<uint8_t> old{28, 0, 9, 9, 9, 9};
    // One call per row: the block before it, what is offered, and the return value and bytes
    // expected afterwards.
    struct Case {
        const char* name;
        uint32_t tag;
        TQBlockTagWidth width;
        bool hasOld;
        std::vector<uint8_t> offered; // empty: nil
        bool changed;
        std::vector<uint8_t> result;  // empty: no block
    };
    // Read low byte first, the leading four bytes are 51, and the two after them are content.
    const std::vector<uint8_t> gps{51, 0, 0, 0, 1, 2};
    // The 1 in the third byte makes the 32-bit tag 51 + 65536 = 65587. A comparison of 16 bits
    // would still see 51 and accept the block.
    const std::vector<uint8_t> gpsHighWord{51, 0, 1, 0, 1, 2};
    // Length is judged before the tag: {1, 2, 3, 4} frees the old block although its tag is not
    // 28, while five bytes with tag 42 get as far as the tag test and are refused. A refusal
    // leaves the old block in place and returns false.
    const Case cases[] = {
        {"tagged copy into none", 28, btw16, false, {28, 0, 1, 2, 3}, true, {28, 0, 1, 2, 3}},
        {"tagged copy over old", 28, btw16, true, {28, 0, 7, 7, 7, 7, 7}, true, {28, 0, 7, 7, 7, 7, 7}},
        {"second word not part of a 16-bit tag", 28, btw16, true, {28, 0, 0xFF, 0xFF, 3}, true, {28, 0, 0xFF, 0xFF, 3}},
        {"nil frees", 28, btw16, true, {}, true, {}},
        {"4 bytes free", 28, btw16, true, {28, 0, 0, 0}, true, {}},
        {"4 bytes of another tag free too", 28, btw16, true, {1, 2, 3, 4}, true, {}},
        {"5 bytes of another tag keep", 28, btw16, true, {42, 0, 1, 2, 3}, false, old},
        {"another tag into none", 28, btw16, false, {42, 0, 1, 2, 3}, false, {}},
        {"nil into none", 28, btw16, false, {}, false, {}},
        {"cell table tag", 42, btw16, false, {42, 0, 1, 0, 0, 0x80}, true, {42, 0, 1, 0, 0, 0x80}},
        {"GPS tag is 32 bits", 51, btw32, false, gps, true, gps},
        {"GPS tag with a high word is another tag", 51, btw32, false, gpsHighWord, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No block means null together with size 0. A non-null pointer with size 0 has another
        // meaning, which the next test covers.
        uint8_t* block = c.hasOld ? Owned(old) : nullptr;
        uint32_t size = c.hasOld ? static_cast<uint32_t>(old.size()) : 0;
        const uint8_t* offered = c.offered.empty() ? nullptr : c.offered.data();
        // The call updates both block and size, so the checks below read them again. In "tagged
        // copy over old" the size goes from 6 to 7.
        EXPECT_EQ(ReplaceTaggedBlock(c.tag, block, size, offered, c.offered.size(), c.width), c.changed);
        EXPECT_EQ(BlockBytes(block, size), c.result);
        // BlockBytes would also give an empty vector for a non-null block of size 0, so the
        // pointer is checked separately to prove that it was reset.
        EXPECT_EQ(block == nullptr, c.result.empty());
        if (block) {
            EXPECT_NE(block, offered); // always a copy
        }
        // Frees whichever block the call left behind, old or new; free does nothing on null, so
        // the freed cases need no branch.
        std::free(block);
    }
}

TEST(ReplaceTaggedBlock, SameBlockAndBorrowedBlock)
{
    const std::vector<uint8_t> bytes{28, 0, 1, 2, 3};
    uint8_t* block = Owned(bytes);
    uint32_t size = 5;
    // The block is offered to itself. Releasing the old block before copying would read freed
    // memory here, so the call has to notice the same pointer and report no change.
    EXPECT_FALSE(ReplaceTaggedBlock(28, block, size, block, size));
    EXPECT_EQ(BlockBytes(block, size), bytes);
    std::free(block);

    // Size 0 marks a block that is not ours: never freed, never replaced.
    std::vector<uint8_t> lent{28, 0, 5, 5, 5};
    // This points into the vector's own storage, which free must never be given, so a call that
    // ignored the size 0 rule would corrupt the heap.
    uint8_t* borrowed = lent.data();
    uint32_t zero = 0;
    EXPECT_FALSE(ReplaceTaggedBlock(28, borrowed, zero, bytes.data(), bytes.size()));
    // For an owned block a null offer means release it, as in the "nil frees" row. Size 0 has to
    // win over that as well.
    EXPECT_FALSE(ReplaceTaggedBlock(28, borrowed, zero, nullptr, 0));
    EXPECT_EQ(borrowed, lent.data());
}

// ---- dynamic classes --------------------------------------------------------

namespace {

class DynamicTest : public ::testing::Test {
protected:
    // Clears the singletons up front too, so the result does not depend on which tests ran earlier
    // in the same process.
    void SetUp() override
    {
        TQCControlerDynamicClasses::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        // Fixes the start of the persistent IDs: with 500 as the highest one taken, the first item
        // that draws one gets 501, a number RegisteringTwiceMakesOneDescription checks.
        TQUniqueIDManager::Instance()->RaisePersistentID(500);
    }
    void TearDown() override
    {
        TQCControlerDynamicClasses::ReleaseInstance();
        TQClassManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    // Subscribes the fixture to one item with all mask bits set, so no kind of change is filtered
    // out before it reaches Hear.
    void Watch(TQCItem* item)
    {
        TQObserverManager::Instance()->Subscribe(this, item, TQObserverHandler::Method(this, &DynamicTest::Hear),
                                                 0xFFFFFFFF, false);
    }
    // Keeps only the flags, in order of arrival, so a test can compare the whole sequence and
    // thereby also catch a notification too many.
    void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { Log.push_back(f); }
    std::vector<TQCChangeFlags> Log;

    // Fields: "NAME" string, "AREA" number (ha), "OWN" boolean, "NOTE" text.
    static TQCDynamicClassInfo* DescribeTestClass()
    {
        // The order of the AddField calls fixes the property indexes used as plain numbers in the
        // tests: Name 3, Area 4, Owned 5, Notes 6. Moving or inserting a field here shifts them
        // all.
        TQCDynamicClassInfo* info = TQCControlerDynamicClasses::Instance()->RegisterClass(&TTestDynamic::StaticClass());
        // The subtype comes before the type in the argument list, and the second text is the tag
        // by which properties are looked up and packed.
        info->AddField("Name", "NAME", ppstdString, pptdString, "");
        info->AddField("Area", "AREA", ppstdDouble, pptdNumber, "ha");
        info->AddField("Owned", "OWN", ppstdYesOrNo, pptdBoolean, "");
        info->AddField("Notes", "NOTE", ppstdStrings, pptdStrings, "");
        return info;
    }

    // Turns an expected exception into its message, so one comparison checks both that the call
    // threw and what it said. A call that returns normally gives "(no error)", which matches no
    // expected message.
    static std::string ErrorOf(const std::function<void()>& fn)
    {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
};

} // namespace

TEST_F(DynamicTest, RegistryIsASingletonItem)
{
    // Request 0 only looks: it gives null until Instance has made the registry, and does not
    // create it.
    EXPECT_EQ(TQCControlerDynamicClasses::AccessInstance(0), nullptr);
    TQCControlerDynamicClasses* registry = TQCControlerDynamicClasses::Instance();
    EXPECT_EQ(TQCControlerDynamicClasses::AccessInstance(0), registry);
    EXPECT_EQ(registry->GetDisplayName(), "DynamicClassControler");
    // The registry does not draw from the persistent IDs, which would have given it 501.
    EXPECT_EQ(registry->GetUniqueID(), 1);
    EXPECT_EQ(registry->GetParent(), nullptr);
    EXPECT_EQ(registry->ClassType().GetClassCode(), 200);
    EXPECT_EQ(ErrorOf([] { TQCControlerDynamicClasses::AccessInstance(7); }), "Illegal request 7 in AccessInstance");
    // Creating it like an ordinary item throws, which keeps a second registry from coming into
    // being beside the shared one.
    EXPECT_EQ(ErrorOf([] { NewItem<TQCControlerDynamicClasses>(); }),
              "Access class TQCControlerDynamicClasses through Instance only");
    TQCControlerDynamicClasses::ReleaseInstance();
    EXPECT_EQ(TQCControlerDynamicClasses::AccessInstance(0), nullptr);
}

TEST_F(DynamicTest, RegisteringTwiceMakesOneDescription)
{
    TQCControlerDynamicClasses* registry = TQCControlerDynamicClasses::Instance();
    TQCDynamicClassInfo* info = registry->RegisterClass(&TTestDynamic::StaticClass());
    ASSERT_NE(info, nullptr);
    // A second registration returns the existing description, so fields already added to it are
    // kept and the child count stays 1.
    EXPECT_EQ(registry->RegisterClass(&TTestDynamic::StaticClass()), info);
    EXPECT_EQ(registry->GetChildCount(), 1);
    // The name is built from the target's caption: "Test Dynamic" plus " Info".
    EXPECT_EQ(info->GetDisplayName(), "Test Dynamic Info");
    EXPECT_EQ(info->GetTargetClass(), &TTestDynamic::StaticClass());
    EXPECT_EQ(info->GetPropertyLinkType(TQCDynamicClassInfo::piDynamicClass), &TTestDynamic::StaticClass());
    EXPECT_EQ(info->GetUniqueID(), 501); // a persistent ID
    EXPECT_EQ(registry->FindClassInfo(&TTestDynamic::StaticClass()), info);
    // The lookup is by exact class. A description of TTestDynamic does not answer for the class
    // derived from it.
    EXPECT_EQ(registry->FindClassInfo(&TTestDynamicChild::StaticClass()), nullptr);

    // Whatever code it is asked for, the registry makes a description.
    TQCItem* made = registry->CreateChild(1, -1, true);
    ASSERT_NE(dynamic_cast<TQCDynamicClassInfo*>(made), nullptr);
    EXPECT_EQ(made->GetDisplayName(), TQCDynamicClassInfo::StaticClass().GetClassCaption());
    // Without a target class no field can be added.
    auto* loose = static_cast<TQCDynamicClassInfo*>(made);
    // AddField reports failure as -1 and leaves no half-made field behind, as the child count
    // below confirms.
    EXPECT_EQ(loose->AddField("X", "X", ppstdString, pptdString, ""), -1);
    EXPECT_EQ(loose->GetChildCount(), 0);
}

TEST_F(DynamicTest, DescriptionGivesTheSchema)
{
    // The item is built on the stack and not through NewItem, so the test calls AfterConstruction
    // itself before using it.
    TTestDynamic probe(nullptr, 1, "probe");
    probe.AfterConstruction();
    // No description yet: only the container's properties.
    EXPECT_EQ(probe.GetPropertyCount(), 3);
    EXPECT_EQ(ErrorOf([&] { probe.GetPropertyTag(3); }), "TTestDynamic - Property name index out of range. (3)");
    EXPECT_EQ(ErrorOf([&] { probe.GetPropertyTypeCode(3); }), "TTestDynamic - Property type index out of range. (3)");
    // Beyond the last property the extension and the flags give a fixed answer, while the tag and
    // the type code throw.
    EXPECT_EQ(probe.ClassType().GetPropertyExtension(3), "");
    EXPECT_EQ(probe.GetPropertyFlags(3), 0x0E);

    TQCDynamicClassInfo* info = DescribeTestClass();
    EXPECT_EQ(info->GetPropertyCount(), 7);
    // The probe was built before the fields existed and still reports them, so the schema is
    // looked up on each call and not copied into the item at construction.
    EXPECT_EQ(probe.GetPropertyCount(), 7);
    EXPECT_EQ(probe.GetPropertyTag(2), "I");
    // Expected values in terms of the general property system. The fields were declared with the
    // dynamic type codes, so the rows also check the translation between the two.
    struct Row {
        int index;
        const char* tag;
        const char* name;
        const char* extension;
        uint8_t kind;
        uint8_t sub;
    };
    for (const Row& r : {Row{3, "NAME", "Name", "", ptString, pstPlain}, Row{4, "AREA", "Area", "ha", ptNumber, pstDouble},
                         Row{5, "OWN", "Owned", "", ptBoolean, pstYesNo}, Row{6, "NOTE", "Notes", "", ptText, pstLines}}) {
        SCOPED_TRACE(r.tag);
        EXPECT_EQ(probe.GetPropertyTag(r.index), r.tag);
        EXPECT_EQ(probe.GetPropertyName(r.index), r.name);
        EXPECT_EQ(probe.ClassType().GetPropertyExtension(r.index), r.extension);
        // GetPropertyType returns the kind and passes the subtype back through this variable.
        uint8_t sub = 0;
        EXPECT_EQ(probe.GetPropertyType(r.index, sub), r.kind);
        EXPECT_EQ(sub, r.sub);
        EXPECT_EQ(probe.IndexOfPropertyTag(r.tag), r.index);
        EXPECT_EQ(probe.GetPropertyFlags(r.index), 0);
    }
    EXPECT_EQ(probe.IndexOfPropertyTag("D"), 1);
    EXPECT_EQ(probe.IndexOfPropertyTag("name"), -1); // exact comparison
    EXPECT_EQ(probe.ClassType().GetPropertyNameWithExtension(4), "Area ha");
    EXPECT_EQ(ErrorOf([&] { probe.GetPropertyTag(7); }), "TTestDynamic - Property name index out of range. (7)");

    // The argument counts fields from 0 and not properties: field 1 is Area, whose property index
    // is 3 + 1 = 4.
    info->MarkFieldNotStored(1);
    EXPECT_EQ(probe.GetPropertyFlags(4), pfNotStored | pfNotSearched);
    // The class below has no description of its own.
    TTestDynamicChild child(nullptr, 2, "child");
    child.AfterConstruction();
    EXPECT_EQ(child.GetPropertyCount(), 3);
}

TEST_F(DynamicTest, TypeAndSubTypeMapping)
{
    const uint8_t kinds[] = {ptString, ptNumber, ptBoolean, ptText};
    for (uint8_t t = 0; t < 4; ++t)
        EXPECT_EQ(DynamicTypeToPropertyType(t), kinds[t]);
    // The position is the dynamic subtype and the entry is the property subtype. The values skip
    // 4, 10, 17 and 22, so no fixed offset would do: 2 gives 3, 3 gives 5 and 18 gives 23.
    const uint8_t subs[] = {1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 23};
    for (uint8_t s = 0; s < 19; ++s)
        EXPECT_EQ(DynamicSubTypeToPropertySubType(s), subs[s]) << int(s);
}

TEST_F(DynamicTest, ValuesAreKeptAsText)
{
    // The description has to exist before the item is used, since indexes 3 to 6 mean nothing
    // without it.
    DescribeTestClass();
    auto item = NewItem<TTestDynamic>(nullptr, 10, "parcel");
    Watch(item.get());
    // Beyond the stored values: empty, and 0 as a number.
    EXPECT_EQ(item->GetPropertyString(4), "");
    EXPECT_EQ(item->GetPropertyNumber(4), 0);
    EXPECT_FALSE(item->GetPropertyBoolean(5));

    item->SetPropertyNumber(4, 12.25);
    // GetDynamicValue takes the property index too, and shows the raw stored text behind the typed
    // getters.
    EXPECT_EQ(item->GetDynamicValue(4), "12.25");
    EXPECT_EQ(item->GetDynamicValue(3), ""); // extended with empty values
    item->SetPropertyNumber(4, 0.1L);
    EXPECT_EQ(item->GetDynamicValue(4), "0.1");
    item->SetPropertyNumber(4, 123456789012345678.0L);
    // Numbers are written with 15 significant digits, so a longer one loses its tail in storage:
    // ...012345678 comes back rounded as ...012346e+17.
    EXPECT_EQ(item->GetDynamicValue(4), "1.23456789012346e+17");
    // Reading never throws on bad text: blanks around a number are ignored, and text that is not a
    // number as a whole gives 0. "2,5" therefore reads as 0 and not as 2.
    for (auto [text, value] : std::vector<std::pair<const char*, double>>{
             {"2.5", 2.5}, {"-7", -7}, {" 3 ", 3}, {"", 0}, {"2,5", 0}, {"abc", 0}, {"1e3", 1000}}) {
        item->SetPropertyString(4, text);
        EXPECT_DOUBLE_EQ(static_cast<double>(item->GetPropertyNumber(4)), value) << text;
    }

    // A Boolean is false only as the empty text: "N" reads true.
    item->SetPropertyString(5, "N");
    EXPECT_TRUE(item->GetPropertyBoolean(5));
    item->SetPropertyBoolean(5, false);
    EXPECT_EQ(item->GetDynamicValue(5), "");
    item->SetPropertyBoolean(5, true);
    EXPECT_EQ(item->GetDynamicValue(5), "Y");

    // Setting a Text empties its stored text.
    item->SetPropertyString(6, "stale");
    item->SetPropertyText(6, {"line one", "line two"});
    EXPECT_EQ(item->GetPropertyString(6), "");
    // The lines are held apart from the stored text, which is why the string above is empty while
    // both lines are still there.
    EXPECT_EQ(item->GetPropertyText(6), (TQStringList{"line one", "line two"}));

    // Every setter notifies the value flag, changed or not.
    Log.clear();
    // The value is already true at this point, yet the call has to produce the first of the two
    // log entries.
    item->SetPropertyBoolean(5, true);
    item->SetPropertyString(3, "Lot 1");
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{cfValue, cfValue}));
    // The container's own properties behave as for a container.
    item->SetPropertyString(1, "renamed");
    EXPECT_EQ(item->GetDisplayName(), "renamed");
}

TEST_F(DynamicTest, FieldItemProperties)
{
    TQCDynamicClassInfo* info = DescribeTestClass();
    // Children stand in the order of the AddField calls, so child 1 is Area.
    auto* field = static_cast<TQCDynamicClassPP*>(info->GetChild(1));
    EXPECT_EQ(field->ClassType().GetClassCode(), 202);
    EXPECT_EQ(field->ClassType().GetClassCaption(), "Dynamic field");
    EXPECT_EQ(field->GetPropertyName(1), "Property name");
    EXPECT_EQ(field->GetPropertyCount(), 7);
    EXPECT_EQ(field->GetDisplayName(), "Area");
    EXPECT_EQ(field->GetPropertyString(TQCDynamicClassPP::piCode), "AREA");
    EXPECT_EQ(field->GetPropertyString(TQCDynamicClassPP::piExtension), "ha");
    EXPECT_EQ(field->GetPropertyString(TQCDynamicClassPP::piType), "Number");
    EXPECT_EQ(field->GetPropertyString(TQCDynamicClassPP::piSubType), "Double");
    EXPECT_EQ(field->GetPropertyNumber(TQCDynamicClassPP::piSubType), ppstdDouble);

    Watch(field);
    // 0.9 is cut to 0, the code of Short Integer. Rounding would have given 1.
    field->SetPropertyNumber(TQCDynamicClassPP::piSubType, 0.9L); // truncated
    EXPECT_EQ(field->GetSubType(), ppstdShortInteger);
    EXPECT_EQ(field->GetPropertyString(TQCDynamicClassPP::piSubType), "Short Integer");
    field->SetPropertyNumber(TQCDynamicClassPP::piSubType, 0);
    field->SetName("Area");
    // Unlike the values of a dynamic item, a field item notifies only on a real change. Setting 0
    // again and the same name again add nothing, so the log holds just the step from Double to
    // Short Integer.
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{cfValue}); // only the change
    field->SetName("Size");
    // The description reads the name from the field item itself, so a rename shows at once under
    // property index 4.
    EXPECT_EQ(info->GetFieldName(4), "Size");

    TQStringList list;
    field->GetPropertyListItems(TQCDynamicClassPP::piType, list);
    EXPECT_EQ(list, (TQStringList{"String", "Number", "Boolean", "Strings"}));
    field->GetPropertyListItems(TQCDynamicClassPP::piSubType, list);
    // The same list is passed twice, and 19 entries instead of 4 + 19 = 23 show that the call
    // replaces its content.
    ASSERT_EQ(list.size(), 19u);
    EXPECT_EQ(list[12], "Yes Or No");
    EXPECT_EQ(list[18], "Strings");
}

TEST_F(DynamicTest, DescriptionRoundTripsThroughAnItemFile)
{
    TQCClassManager::Instance()->RegisterClass(&TTestDynamic::StaticClass(), 0);
    TQCDynamicClassInfo* info = DescribeTestClass();
    // Child 2 is the Owned field. The new name differs from the one DescribeTestClass gives, so
    // finding it after the load proves that it came from the file.
    info->GetChild(2)->SetDisplayName("Owned by the Crown");
    // The process ID in the name keeps test runs that share the temporary directory from
    // overwriting each other's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("brakon-dynamic-" + std::to_string(getpid()) + ".dat"))
                                 .string();
    std::string error;
    ASSERT_TRUE(SaveItemToFile(TQCControlerDynamicClasses::Instance(), true, 77, 0, path, error)) << error;

    // Drops the descriptions held in memory, so that whatever is found after the load can only
    // have come from the file. The child count below confirms the empty start.
    TQCControlerDynamicClasses::ReleaseInstance();
    TQCControlerDynamicClasses* registry = TQCControlerDynamicClasses::Instance();
    ASSERT_EQ(registry->GetChildCount(), 0);
    int32_t caller = 0;
    ASSERT_TRUE(LoadItemFromFile(registry, 77, caller, 200, true, false, path, true, false, error)) << error;
    std::filesystem::remove(path);

    // Finding the description by class shows that the link to its target class was restored along
    // with the fields.
    TQCDynamicClassInfo* back = registry->FindClassInfo(&TTestDynamic::StaticClass());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDisplayName(), "Test Dynamic Info");
    ASSERT_EQ(back->GetChildCount(), 4);
    EXPECT_EQ(back->GetFieldCode(5), "OWN");
    EXPECT_EQ(back->GetFieldName(5), "Owned by the Crown");
    EXPECT_EQ(back->GetFieldExtension(4), "ha");
    uint8_t sub = 0;
    EXPECT_EQ(back->GetFieldType(6, sub), pptdStrings);
    EXPECT_EQ(sub, ppstdStrings);
    EXPECT_EQ(back->GetFieldType(4, sub), pptdNumber);
    EXPECT_EQ(sub, ppstdDouble);

    // Items of the class pack their described values by tag; a field marked
    // not stored stays out.
    auto folder = NewItem<TTestDynamicFolder>(nullptr, 20, "folder");
    auto* item = static_cast<TTestDynamic*>(folder->AddChildOfClass(&TTestDynamic::StaticClass()));
    item->SetPropertyString(3, "Lot 7");
    item->SetPropertyNumber(4, 3.5);
    item->SetPropertyBoolean(5, true);
    item->SetPropertyText(6, {"a", "b"});
    // Marked only after 3.5 was set: the source item does hold the value, and it is the packing
    // that leaves it out.
    back->MarkFieldNotStored(1);
    std::vector<uint8_t> packed = PackItem(folder.get(), false, true);
    auto copy = NewItem<TTestDynamicFolder>(nullptr, 21, "copy");
    UnpackItem(copy.get(), packed.data(), packed.size(), false, false, nullptr, true);
    ASSERT_EQ(copy->GetChildCount(), 1);
    // The item is a new one made while unpacking; its values are read through the same live
    // description as those of the source.
    auto* itemBack = static_cast<TTestDynamic*>(copy->GetChild(0));
    EXPECT_EQ(itemBack->GetPropertyString(3), "Lot 7");
    EXPECT_EQ(itemBack->GetPropertyString(4), ""); // not stored
    EXPECT_TRUE(itemBack->GetPropertyBoolean(5));
    EXPECT_EQ(itemBack->GetPropertyText(6), (TQStringList{"a", "b"}));
}

TEST_F(DynamicTest, AssignFindsTheSourcePropertyByTag)
{
    TQCControlerDynamicClasses* registry = TQCControlerDynamicClasses::Instance();
    // The two descriptions list the same tags in opposite order: Name 3 and Area 4 here, Area 3
    // and Name 4 in the derived class. A copy by index would mix up the text and the number.
    TQCDynamicClassInfo* base = registry->RegisterClass(&TTestDynamic::StaticClass());
    base->AddField("Name", "NAME", ppstdString, pptdString, "");
    base->AddField("Area", "AREA", ppstdDouble, pptdNumber, "");
    TQCDynamicClassInfo* derived = registry->RegisterClass(&TTestDynamicChild::StaticClass());
    derived->AddField("Area", "AREA", ppstdDouble, pptdNumber, "");
    derived->AddField("Name", "NAME", ppstdString, pptdString, "");

    auto from = NewItem<TTestDynamicChild>(nullptr, 1, "from");
    from->SetPropertyNumber(3, 42);     // AREA
    from->SetPropertyString(4, "Lot 9"); // NAME
    auto to = NewItem<TTestDynamic>(nullptr, 2, "to");
    // The index passed in is the one in the receiving item; its tag is then looked up in the
    // source.
    to->AssignProperty(from.get(), 3, nullptr, false, 0); // NAME, found at 4 in the source
    to->AssignProperty(from.get(), 4, nullptr, false, 0); // AREA, found at 3
    EXPECT_EQ(to->GetPropertyString(3), "Lot 9");
    EXPECT_EQ(to->GetPropertyNumber(4), 42);

    // A field whose kind differs in the source is not copied.
    static_cast<TQCDynamicClassPP*>(derived->GetChild(0))->SetType(pptdString);
    // Replaces the 42 copied earlier, so that a wrongly made copy would show as something other
    // than 1.
    to->SetPropertyNumber(4, 1);
    to->AssignProperty(from.get(), 4, nullptr, false, 0);
    EXPECT_EQ(to->GetPropertyNumber(4), 1);
}
