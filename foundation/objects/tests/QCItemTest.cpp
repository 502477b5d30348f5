/*
 * Checks what an item answers about itself: its property schema and value texts, its place in a
 * tree, the notifications it sends and the schema its metaclass reports. The tests build small
 * trees with NewItem, hand ownership to a parent through AdoptChild and keep raw pointers to the
 * parts. The unique ID and observer managers are shared singletons, so the fixture releases them
 * around each test; otherwise counters and subscriptions would carry over. The last tests hold tag
 * look-up by table against look-up through a metaclass's own answers.
 */
#include "foundation/objects/QCItem.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QUniqueID.h"
#include "platform/core/Locale.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include "foundation/objects/tests/support/ShortDateFormat.h"
#include <gtest/gtest.h>

namespace {

class QCItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }
    void TearDown() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }
    // Counts the notifications an item sends with their flags.
    struct Counter {
        int Calls = 0;
        TQCChangeFlags Flags = 0;
        void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f)
        {
            ++Calls;
            Flags |= f;
        }
        ~Counter()
        {
            // AccessInstance may answer null, and then there is nothing to unsubscribe from.
            // Otherwise the manager holds a handler bound to this counter and could call it after
            // the counter is gone.
            if (auto* m = TQObserverManager::AccessInstance(0))
                m->UnsubscribeAll(this);
        }
    };
    // The counter is both the subscriber key and the object the handler calls, which is what
    // UnsubscribeAll in its destructor relies on. Declare it after the item, so that it is
    // destroyed first.
    void Watch(Counter& c, TQCItem* item)
    {
        TQObserverManager::Instance()->Subscribe(&c, item, TQObserverHandler::Method(&c, &Counter::Hear),
                                                 0xFFFFFFFF, true);
    }
};

TEST_F(QCItemTest, BaseSchemaAndItsErrors)
{
    auto item = NewItem<TQCItem>(nullptr, 17, "Thing");
    EXPECT_FALSE(item->GetStateFlags() & isConstructing);
    EXPECT_EQ(item->GetPropertyCount(), 2);
    EXPECT_EQ(item->GetPropertyTag(0), "U");
    EXPECT_EQ(item->GetPropertyName(1), "Display Name");
    EXPECT_EQ(item->GetPropertyFlags(0), pfReadOnly);
    // Past the last property the flag and string getters give a neutral answer, 0 here and a
    // bracketed text below, whereas the type and tag getters in the rows throw.
    EXPECT_EQ(item->GetPropertyFlags(5), 0);
    EXPECT_EQ(item->IndexOfPropertyTag("D"), 1);
    EXPECT_EQ(item->IndexOfPropertyTag("d"), -1);
    EXPECT_EQ(item->GetPropertyString(0), "17");
    EXPECT_EQ(item->GetPropertyString(1), "Thing");
    EXPECT_EQ(item->GetPropertyString(5), "[Index Error]");
    // Each call must throw TQCException with exactly this text: the class name first, and the
    // offending index last where the call takes one. Properties 0 and 1 exist, so 2 is the first
    // index out of range.
    struct Row {
        std::function<void()> call;
        const char* message;
    } rows[] = {
        {[&] { item->GetPropertyTypeCode(2); }, "TQCItem - Property type index out of range. (2)"},
        {[&] { item->GetPropertyTag(4); }, "TQCItem - Property name index out of range. (4)"},
        {[&] { item->GetPropertyBoolean(1); }, "TQCItem - Object does not support GET enumerator. (1)"},
        {[&] { item->SetPropertyString(0, "x"); }, "TQCItem - Object does not support SET enumerator. (0)"},
        {[&] { TQStringList l; item->GetPropertyListItems(1, l); }, "TQCItem - Object does not support LIST enumerator. (1)"},
        {[&] { item->GetPropertyGroupCount(); }, "TQCItem - Object does not support GROUP enumerator."},
        {[&] { item->GetPropertyGroupName(3); }, "TQCItem - Property group index out of range. (3)"},
        {[&] { item->GetPropertyGroupInfo(0); }, "TQCItem - Property group index out of range. (0)"},
    };
    for (const auto& r : rows) {
        try {
            r.call();
            // Reached only when the call returned normally, so a missing error fails the test
            // instead of passing unnoticed.
            ADD_FAILURE() << "no error for " << r.message;
        } catch (const TQCException& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
}

TEST_F(QCItemTest, UniqueIDPropertyRoundsAndRaisesTheCounter)
{
    auto item = NewItem<TQCItem>(nullptr, 1, "x");
    // An ID is an integer, so the number is rounded on its way in: 41.6 becomes 42. Setting it
    // also lifts the manager's counter past the ID, to 43 or more.
    item->SetPropertyNumber(0, 41.6);
    EXPECT_EQ(item->GetUniqueID(), 42);
    EXPECT_GE(TQUniqueIDManager::Instance()->GetPersistentCounter(), 43);
    item->SetPropertyNumber(0, 2.5); // halves to even
    EXPECT_EQ(item->GetUniqueID(), 2);
}

TEST_F(QCItemTest, DepthFollowsTheParent)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    TQC* a = root.get();
    // The comma operator runs AdoptChild first and drops its result, then yields child 0 as the
    // new a. Each round goes one level down, so after three rounds a has depth 3, with root at 0.
    for (int i = 0; i < 3; ++i)
        a = static_cast<TQC*>(a->AdoptChild(NewItem<TQC>()), a->GetChild(0));
    EXPECT_EQ(a->GetDepth(), 3);
    auto item = NewItem<TQC>(a, 5, "deep");
    EXPECT_EQ(item->GetDepth(), 4);
    item->AdoptChild(NewItem<TQC>());
    auto other = NewItem<TQC>(nullptr, 2, "other");
    // release() hands ownership to other. The whole subtree follows the move: the item goes from
    // depth 4 to 1, and the child it adopted earlier now answers 2.
    other->InsertChild(item.release(), -1, true);
    TQCItem* moved = other->GetChild(0);
    EXPECT_EQ(moved->GetDepth(), 1);
    EXPECT_EQ(static_cast<TQC*>(moved)->GetChild(0)->GetDepth(), 2);
}

TEST_F(QCItemTest, RenamingNotifiesOnlyOnChange)
{
    auto item = NewItem<TQC>(nullptr, 1, "Name");
    Counter c;
    Watch(c, item.get());
    // Names are compared with regard to case: the same text sends nothing, while NAME in place of
    // Name counts as a change.
    item->SetDisplayName("Name");
    EXPECT_EQ(c.Calls, 0);
    item->SetDisplayName("NAME");
    EXPECT_EQ(c.Calls, 1);
    EXPECT_EQ(c.Flags, cfCaption);
    item->SetTagValue(-1);
    EXPECT_EQ(c.Calls, 1);
    item->SetTagValue(5);
    EXPECT_EQ(c.Calls, 2);
}

TEST_F(QCItemTest, CaptionsAndPaths)
{
    auto root = NewItem<TQC>(nullptr, 10, "Root");
    // AdoptChild returns the child's index, which GetChild turns into a raw pointer. The pointer
    // is good only while the tree under root lives.
    auto* folder = static_cast<TQC*>(root->GetChild(root->AdoptChild(NewItem<TQC>(nullptr, 11, "Folder"))));
    auto* sub = static_cast<TQC*>(folder->GetChild(folder->AdoptChild(NewItem<TQC>(nullptr, 12, "Sub"))));
    TQCItem* item = sub->GetChild(sub->AdoptChild(NewItem<TQCItem>(nullptr, 13, "Item")));
    EXPECT_EQ(item->GetPathCaption(false), "Root: Folder: Sub: Item");
    EXPECT_EQ(item->GetDefaultPathCaption(), "Root: Folder: Sub");
    EXPECT_EQ(item->GetDefaultCaption(), "Item");
    // The number limits how many ancestors are written before the item. With 2 of its 3 ancestors
    // shown, leading dots mark the cut; with 3 the path reaches the root and the dots go away.
    EXPECT_EQ(item->GetAncestorNamePath(2, ":"), "...Folder:Sub:Item");
    EXPECT_EQ(item->GetAncestorNamePath(3, ":"), "Root:Folder:Sub:Item");
    // Only the root's ID and the item's own are written, so 11 and 12 in between do not appear.
    // The flag puts a 0 in front.
    EXPECT_EQ(item->GetIDPath(false), "10,13");
    EXPECT_EQ(item->GetIDPath(true), "0,10,13");
    EXPECT_EQ(root->GetIDPath(false), "10");
    EXPECT_EQ(item->GetRoot(), root.get());
    EXPECT_EQ(item->GetIndexInParent(), 0);
    EXPECT_TRUE(item->HasAncestor(folder));
    EXPECT_EQ(item->FindAncestorOfClass(&TQC::StaticClass(), true), sub);
    EXPECT_TRUE(root->IsAncestorOf(item, false));
    EXPECT_FALSE(sub->IsAncestorOf(folder, false));
    auto lone = NewItem<TQCItem>(nullptr, 3, "lone");
    EXPECT_EQ(lone->GetRoot(), nullptr);
    EXPECT_EQ(lone->GetIDPath(false), "3");

    // Trees hosted by an item across bridges are addressed through it.
    struct HostedRoot : TQC {
        using TQC::TQC;
        TQCItem* Owner = nullptr;
        TQCItem* GetBridgeOwner() const override { return Owner; }
    };
    struct Host : TQCItem {
        using TQCItem::TQCItem;
        std::vector<TQCItem*> Hosted;
        int GetBridgedItemCount() const override { return static_cast<int>(Hosted.size()); }
        TQCItem* GetBridgedItem(int index) const override { return Hosted[static_cast<size_t>(index)]; }
    };
    auto host = NewItem<Host>(nullptr, 20, "host");
    root->AdoptChild(std::unique_ptr<TQCItem>(host.release()));
    auto* hostIn = static_cast<Host*>(root->GetChild(root->GetChildCount() - 1));
    auto first = NewItem<HostedRoot>(nullptr, 30, "first");
    auto second = NewItem<HostedRoot>(nullptr, 31, "second");
    first->Owner = second->Owner = hostIn;
    hostIn->Hosted = {first.get(), second.get()};
    TQCItem* inSecond = second->GetChild(second->AdoptChild(NewItem<TQCItem>(nullptr, 32, "x")));
    // Only the roots listed by the host have a bridge index. An item inside a hosted tree, a null
    // pointer and an item that hosts nothing give -1.
    EXPECT_EQ(hostIn->IndexOfBridgedItem(second.get()), 1);
    EXPECT_EQ(hostIn->IndexOfBridgedItem(inSecond), -1);
    EXPECT_EQ(hostIn->IndexOfBridgedItem(nullptr), -1);
    EXPECT_EQ(lone->IndexOfBridgedItem(lone.get()), -1);
    // From the left: root 10, host 20, #1 for the second hosted tree, then the item's own ID 32.
    // The hosted root's 31 is left out here and appears only when the path ends at that root.
    EXPECT_EQ(inSecond->GetIDPath(false), "10,20,#1,32");
    EXPECT_EQ(second->GetIDPath(true), "0,10,20,#1,31");
    EXPECT_EQ(first->GetIDPath(false), "10,20,#0,30");
    // Selecting expands the ancestors.
    item->SetSelected(true, false);
    EXPECT_TRUE(root->GetExpanded() && folder->GetExpanded() && sub->GetExpanded());
    EXPECT_EQ(root->GetSelectedCount(), 1);
}

TEST_F(QCItemTest, ValueTextsOfTheBaseFormatter)
{
    auto item = NewItem<TTestItem>(nullptr, 1, "x");
    item->T = {"a", "b", "c"};
    EXPECT_EQ(item->GetPropertyString(TTestItem::piT), "[3 Lines]");
    EXPECT_EQ(item->GetPropertyString(TTestItem::piB), "No");
    EXPECT_EQ(item->GetPropertyString(TTestItem::piL), "-");
    item->N[12] = 0x0000FF; // colour sub-type 13
    EXPECT_EQ(item->GetPropertyString(TTestItem::piN1 + 12), "Red");
    // Shifts bind tighter than the bit-or, and the lowest byte is red, so this is red 48, green
    // 32, blue 16. The text gives the parts in that order.
    item->N[12] = 48 | 32 << 8 | 16 << 16;
    EXPECT_EQ(item->GetPropertyString(TTestItem::piN1 + 12), "48:32:16");
    item->N[8] = 2.5; // double
    // The separator belongs to the platform layer, not to the item, so it is put back right after
    // the check; later number texts would otherwise carry the comma.
    platform::SetDecimalSeparator(',');
    EXPECT_EQ(item->GetPropertyString(TTestItem::piN1 + 8), "2,50");
    platform::SetDecimalSeparator('.');
    // Day 45000 counted from 30 December 1899 is 15 March 2023. The fraction .75 is 18:00 and does
    // not show in the date text.
    item->N[13] = 45000.75; // date, as the user writes dates
    {
        testsupport::ShortDateFormat nz;
        EXPECT_EQ(item->GetPropertyString(TTestItem::piN1 + 13), "15/03/2023");
        testsupport::ShortDateFormat::Set('-', platform::DateOrder::YearMonthDay);
        EXPECT_EQ(item->GetPropertyString(TTestItem::piN1 + 13), "2023-03-15");
    }
    item->BIN = {1, 2, 3};
    EXPECT_EQ(item->GetPropertyString(TTestItem::piBIN), "[Binary Data (3)]");
    EXPECT_EQ(item->GetPropertyString(TTestItem::piX), "[List entry 0]");
    EXPECT_EQ(item->GetPropertyString(TTestItem::piLS), "[0 Items]");
    item->LT = &TQC::StaticClass();
    EXPECT_EQ(item->GetPropertyString(TTestItem::piLT), "Collection");
}

TEST_F(QCItemTest, ScriptAccessByTag)
{
    auto item = NewItem<TTestItem>(nullptr, 1, "x");
    // A line ends at \r\n, \n or \r alike, and the break at the very end adds no empty fourth
    // line. Reading back puts \r\n after each line, the last included, so the text returned
    // differs from the text set.
    item->SetPropertyValueByTag("T", "one\r\ntwo\nthree\r");
    EXPECT_EQ(item->T, (TQStringList{"one", "two", "three"}));
    EXPECT_EQ(item->GetPropertyValueByTag("T"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(item->GetPropertyLineCountByTag("T"), 3);
    EXPECT_EQ(item->GetPropertyLineCountByTag("B"), -1);
    EXPECT_EQ(item->GetPropertyLineCountByTag("nope"), -1);
    item->SetPropertyLineByTag("T", "TWO", 1);
    EXPECT_EQ(item->GetPropertyLineByTag("T", 1), "TWO");
    EXPECT_THROW(item->GetPropertyLineByTag("T", 3), EQSError);
    item->SetPropertyLineCountByTag("T", 1);
    EXPECT_EQ(item->T, (TQStringList{"one"}));
    item->SetPropertyValueByTag("S", "str");
    EXPECT_EQ(item->GetPropertyValueByTag("S"), "str");
    // B is a boolean, and access by tag gives an empty string for it, not the No that
    // GetPropertyString writes.
    EXPECT_EQ(item->GetPropertyValueByTag("B"), "");
    // An unknown tag is ignored on writing; the check is that nothing is thrown.
    item->SetPropertyValueByTag("nope", "x");
}

TEST_F(QCItemTest, ClassOperationsAreInheritedUnlessStated)
{
    const TQCItemClass& root = TQCRoot::StaticClass();
    EXPECT_EQ(root.GetClassCode(), 1);
    EXPECT_EQ(root.GetClassCaption(), "Collection");
    EXPECT_EQ(root.GetPropertyFlags(1), pfReadOnly);
    EXPECT_EQ(TQC::StaticClass().GetPropertyFlags(1), 0);
    EXPECT_EQ(root.GetPropertyCount(), 3);
    EXPECT_TRUE(root.InheritsFrom(&TQCItem::StaticClass()));
    EXPECT_FALSE(TQC::StaticClass().InheritsFrom(&root));
    EXPECT_EQ(TQCShortcut::StaticClass().GetChildClassCount(), 0);
    EXPECT_EQ(root.GetChildClassCount(), 1);
    EXPECT_EQ(TTestItem::StaticClass().IndexOfPropertyTag("N10"), TTestItem::piN1 + 9);
    EXPECT_TRUE(TTestOther::StaticClass().HasDefaultNumber());
    EXPECT_FALSE(TTestItem::StaticClass().HasDefaultNumber());
    EXPECT_EQ(TTestItem::StaticClass().GetDefaultNumber(), -1.0);
    // CreateInstance returns a raw pointer that the caller has to own. The metaclass decides the
    // type made, and the construction flag is already cleared when the item comes back.
    std::unique_ptr<TQCItem> made(TTestFolder::StaticClass().CreateInstance(nullptr, 4, "made"));
    EXPECT_EQ(&made->ClassType(), &TTestFolder::StaticClass());
    EXPECT_FALSE(made->GetStateFlags() & isConstructing);
}

// A metaclass that answers a schema of its own: index 2 renamed, one
// property added after the table's.
class TRenamingClass : public TQCItemClassOf<TTestItem> {
public:
    TRenamingClass() : TQCItemClassOf<TTestItem>(TQCClassInfo{.Name = "TRenaming", .Parent = &TTestItem::StaticClass}) {}
    int GetPropertyCount() const override { return TQCItemClassOf<TTestItem>::GetPropertyCount() + 1; }
    const TQCPropertyDef* FindPropertyDef(int index) const override
    {
        // Callers receive a pointer, so both definitions are static and outlive the call.
        static const TQCPropertyDef renamed{"Z2", "Renamed", ptString, pstPlain};
        static const TQCPropertyDef extra{"EXTRA", "Extra", ptString, pstPlain};
        // Index 2 is where TTestItem keeps S, which is why S can no longer be found in this class.
        if (index == 2)
            return &renamed;
        // The count already includes the added entry, so its last index is one that the inherited
        // table does not have and must be answered here.
        if (index == GetPropertyCount() - 1)
            return &extra;
        return TQCItemClassOf<TTestItem>::FindPropertyDef(index);
    }
};

TEST_F(QCItemTest, TagLookUpTakesHintsFirstTagsAndOwnSchemas)
{
    const TQCItemClass& item = TTestItem::StaticClass();
    // A hint only says where to start and must not change the answer. The rows give it exact,
    // negative, far too large, too low and too high. An empty tag, another case or a longer text
    // must fail even when the hint points at S.
    struct Row {
        const char* tag;
        int hint;
        int index;
    } rows[] = {
        {"S", TTestItem::piS, TTestItem::piS},   {"S", -1, TTestItem::piS},       {"S", 500, TTestItem::piS},
        {"N10", 0, TTestItem::piN1 + 9},         {"U", 3, 0},                     {"", 2, -1},
        {"s", TTestItem::piS, -1},               {"SS", TTestItem::piS, -1},
        // Entries not stored leave gaps: a hint a little short still finds the tag.
        {"N3", TTestItem::piN1, TTestItem::piN1 + 2}, {"N4", TTestItem::piN1 + 1, TTestItem::piN1 + 3},
        {"N1", TTestItem::piN1 + 2, TTestItem::piN1},
    };
    // A plain metaclass is read from its table with the same answers.
    ASSERT_TRUE(item.AnswersFromTable());
    for (const Row& r : rows) {
        EXPECT_EQ(item.IndexOfPropertyTagNear(r.tag, r.hint), r.index) << r.tag << " hint " << r.hint;
        EXPECT_EQ(item.IndexOfTableTagNear(r.tag, r.hint), r.index) << r.tag << " hint " << r.hint << " (table)";
    }
    // The view holds two characters, S and a zero byte. Comparing it as zero-terminated text would
    // take it for S, so the length has to count.
    EXPECT_EQ(item.IndexOfPropertyTagNear(std::string_view("S\0", 2), TTestItem::piS), -1);
    EXPECT_EQ(item.IndexOfTableTagNear(std::string_view("S\0", 2), TTestItem::piS), -1);

    // A tag that a class lists twice is found at its first index, whatever the hint.
    struct Twice : TQCItem {
        using TQCItem::TQCItem;
        static const TQCItemClass& StaticClass()
        {
            // TQCItem brings U and D at 0 and 1, so A becomes 2 and the second D 3. A hint of 3
            // lands on that second D, yet the answer must be 1.
            static const TQCItemClassOf<Twice> c(TQCClassInfo{
                .Name = "TTwice", .Parent = &TQCItem::StaticClass, .Code = 7,
                .Properties = {{"A", "A", ptString, pstPlain}, {"D", "Again", ptString, pstPlain}}});
            return c;
        }
    };
    EXPECT_EQ(Twice::StaticClass().IndexOfPropertyTagNear("D", 3), 1);
    EXPECT_EQ(Twice::StaticClass().IndexOfPropertyTagNear("D", 0), 1);
    EXPECT_EQ(Twice::StaticClass().IndexOfPropertyTagNear("D", 2), 1);
    EXPECT_EQ(Twice::StaticClass().IndexOfPropertyTag("D"), 1);
    for (int hint : {0, 2, 3})
        EXPECT_EQ(Twice::StaticClass().IndexOfTableTagNear("D", hint), 1) << hint;

    // A class that answers its own schema is searched through its answers.
    static const TRenamingClass renaming;
    EXPECT_FALSE(renaming.AnswersFromTable()) << "a derived metaclass may answer otherwise";
    const int count = renaming.GetPropertyCount();
    EXPECT_EQ(renaming.IndexOfPropertyTagNear("Z2", 2), 2);
    EXPECT_EQ(renaming.IndexOfPropertyTagNear("Z2", 0), 2);
    EXPECT_EQ(renaming.IndexOfPropertyTagNear("S", 0), -1);
    // The hint points straight at the place where the inherited table has S, and that must not
    // bring it back.
    EXPECT_EQ(renaming.IndexOfPropertyTagNear("S", 2), -1);
    EXPECT_EQ(renaming.IndexOfPropertyTagNear("EXTRA", count - 1), count - 1);
    EXPECT_EQ(renaming.IndexOfPropertyTagNear("N10", 0), TTestItem::piN1 + 9);
}

} // namespace
