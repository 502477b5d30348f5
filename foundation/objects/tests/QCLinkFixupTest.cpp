/*
 * Checks how links between items survive loading and cloning. A link is first recorded in the
 * linker as an item, a property index and the ID or IDs wanted; ResolveLinks then looks the
 * targets up, sets the properties and clears the records. Object links set a pointer or a list of
 * pointers, numeric links a property that holds an ID as a number. Further tests hold the ID index
 * used for the look-ups against the tree's own search, in answers and in number of calls. The last
 * test covers the class report of TQCIntegrityChecker.
 */
#include "foundation/objects/QCLinkFixup.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QPack.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Bytes = std::vector<uint8_t>;

class QCLinkFixupTest : public ::testing::Test {
protected:
    // Raising the counter keeps the IDs given to items made by AddChild away from the small ones
    // the tests write by hand, such as 1 and 7.
    void SetUp() override { TQUniqueIDManager::Instance()->RaisePersistentID(500); }
    void TearDown() override
    {
        TQCObjLinker::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }
};

TEST_F(QCLinkFixupTest, LoadingWithOwnIDsResolvesLinksAndListsInReverse)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* a = static_cast<TTestItem*>(root->AddChild(100));
    auto* b = static_cast<TTestItem*>(root->AddChild(100));
    auto* c = static_cast<TTestItem*>(root->AddChild(100));
    a->L = c;
    a->LS = {b, c};
    b->LS = {a};
    Bytes packed = PackItem(root.get(), false, true);
    // Read now, because b and c die with root on the next line.
    const int32_t bID = b->GetUniqueID(), cID = c->GetUniqueID();
    root.reset(); // the IDs are free to be loaded again
    TQCObjLinker* linker = TQCObjLinker::Instance();
    linker->Clear();
    auto back = NewItem<TTestFolder>();
    UnpackItem(back.get(), packed.data(), packed.size(), false, true, linker, true);
    EXPECT_EQ(linker->GetObjectLinks().size(), 3u);
    // The three records are for a's L, a's LS and b's LS. The one at 1 is a's list, with the IDs
    // still in stored order, b then c.
    EXPECT_EQ(linker->GetObjectLinks()[1].IDList, std::to_string(bID) + "," + std::to_string(cID));
    EXPECT_TRUE(linker->GetNumericLinks().empty()); // own IDs: '$' links need no change
    linker->ResolveLinks(back.get(), nullptr, FindByUniqueIDIn(back.get()));
    auto* ba = static_cast<TTestItem*>(back->GetChild(0));
    auto* bb = static_cast<TTestItem*>(back->GetChild(1));
    auto* bc = static_cast<TTestItem*>(back->GetChild(2));
    EXPECT_EQ(ba->L, bc);
    // Lists come out of the fix-up in reverse: stored as b, c and resolved as c, b. Code that
    // depends on the order of a list after loading has to know this.
    EXPECT_EQ(ba->LS, (std::vector<TQCItem*>{bc, bb}));
    EXPECT_EQ(bb->LS, std::vector<TQCItem*>{ba});
    EXPECT_TRUE(linker->GetObjectLinks().empty());
    EXPECT_FALSE(ba->GetStateFlags() & isLoading);
}

TEST_F(QCLinkFixupTest, MissingTargetsStayUnsetAndMissingListEntriesAreNull)
{
    auto item = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* a = static_cast<TTestItem*>(item->AddChild(100));
    TQCObjLinker* linker = TQCObjLinker::Instance();
    // A record carries either one target ID with an empty text, or a comma-separated list of IDs
    // with -1 as the single ID.
    linker->AddLink(a, TTestItem::piL, "", 424242);
    linker->AddLink(a, TTestItem::piLS, "424242," + std::to_string(a->GetUniqueID()), -1);
    linker->AddLink(a, 999, "", a->GetUniqueID()); // index out of range: skipped
    EXPECT_NO_THROW(linker->ResolveLinks(item.get(), nullptr, FindByUniqueIDIn(item.get())));
    EXPECT_EQ(a->L, nullptr);
    // The list is reversed, so a comes first and the missing 424242 last. A missing entry keeps
    // its place as null instead of being dropped, so the length stays 2.
    EXPECT_EQ(a->LS, (std::vector<TQCItem*>{a, nullptr}));
}

TEST_F(QCLinkFixupTest, WithoutAFindFunctionNothingIsResolvedAndRecordsAreCleared)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* a = static_cast<TTestItem*>(root->AddChild(100));
    TQCObjLinker* linker = TQCObjLinker::Instance();
    linker->AddLink(a, TTestItem::piL, "", a->GetUniqueID());
    linker->AddNumericLink(a, TTestItem::piID, "", 1);
    linker->ResolveLinks(root.get(), nullptr, nullptr);
    EXPECT_EQ(a->L, nullptr);
    EXPECT_EQ(a->ID, -1);
    // Records are dropped even though nothing could be resolved; they do not wait for a later call
    // with a find function.
    EXPECT_TRUE(linker->GetObjectLinks().empty());
    EXPECT_TRUE(linker->GetNumericLinks().empty());
}

TEST_F(QCLinkFixupTest, DamagedIDListGivesALoadErrorAndClearsTheRecords)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* a = static_cast<TTestItem*>(root->AddChild(100));
    TQCObjLinker* linker = TQCObjLinker::Instance();
    linker->AddLink(a, TTestItem::piLS, "1,x2", -1);
    EXPECT_THROW(linker->ResolveLinks(root.get(), nullptr, FindByUniqueIDIn(root.get())), EQSStreamError);
    // The records go even when resolving throws; otherwise the next load would meet the damaged
    // one again.
    EXPECT_TRUE(linker->GetObjectLinks().empty());
    int32_t v = 0;
    EXPECT_TRUE(TryParseInt32("-12", v));
    EXPECT_EQ(v, -12);
    // The whole text must be a number that fits 32 bits. A trailing letter, an empty text and
    // 99999999999, which is above 2147483647, are refused.
    EXPECT_FALSE(TryParseInt32("12a", v));
    EXPECT_FALSE(TryParseInt32("", v));
    EXPECT_FALSE(TryParseInt32("99999999999", v));
}

TEST_F(QCLinkFixupTest, CloneLinksReachTheCopiesAndOutsideLinksStayUnset)
{
    auto outside = NewItem<TTestItem>(nullptr, 7, "outside");
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* a = static_cast<TTestItem*>(root->AddChild(100));
    auto* b = static_cast<TTestItem*>(root->AddChild(100));
    a->L = b;
    // ID refers to b by number, not by pointer. Cloning has to rewrite it to the new ID of b's
    // copy, as checked below.
    a->ID = b->GetUniqueID();
    b->L = outside.get();
    // A copy whose new unique ID equals the source target's ID must not
    // capture the link: links go by the stored IDs.
    TQUniqueIDManager::Instance()->SetPersistentCounter(b->GetUniqueID() - 1);
    std::unique_ptr<TQCItem> copy = root->Clone();
    auto* ca = static_cast<TTestItem*>(static_cast<TQC*>(copy.get())->GetChild(0));
    auto* cb = static_cast<TTestItem*>(static_cast<TQC*>(copy.get())->GetChild(1));
    EXPECT_EQ(ca->L, cb);
    EXPECT_EQ(ca->ID, cb->GetUniqueID());
    // outside is not part of the cloned tree, so it has no copy to point to, and the link does not
    // fall back to the original.
    EXPECT_EQ(cb->L, nullptr);
    EXPECT_EQ(a->L, b); // the source is untouched
}

// A folder that counts how often the searches ask it anything.
struct CountingFolder : TTestFolder {
    using TTestFolder::TTestFolder;
    // Shared by all folders, so it has to be set to 0 just before the part to be measured.
    static inline long Asked = 0;
    int GetChildCount() const override
    {
        ++Asked;
        return TTestFolder::GetChildCount();
    }
    TQCItem* FindItemByID(int32_t id, bool recursive, bool bridges, bool links) override
    {
        ++Asked;
        return TTestFolder::FindItemByID(id, recursive, bridges, links);
    }
};

TEST_F(QCLinkFixupTest, ManyLinksAskEachFolderOnlyAFewTimes)
{
    // A link-heavy load: every link names an ID that no item has, which
    // once cost a walk of the whole tree per link.
    constexpr int kFolders = 100, kLinks = 2000;
    auto root = NewItem<CountingFolder>(nullptr, 1, "root");
    TQC* parent = root.get();
    std::vector<TTestItem*> leaves;
    // Every tenth folder goes under root and the others under the one before, which makes ten
    // chains of ten. raw is taken first because the move leaves folder empty.
    for (int f = 0; f < kFolders; ++f) {
        auto folder = NewItem<CountingFolder>(nullptr, 1000 + f, "folder");
        TQC* raw = folder.get();
        (f % 10 == 0 ? static_cast<TQC*>(root.get()) : parent)->AdoptChild(std::move(folder));
        parent = raw;
        leaves.push_back(static_cast<TTestItem*>(raw->AddChild(100)));
    }
    for (bool storedIDs : {false, true}) {
        SCOPED_TRACE(storedIDs ? "by stored ID" : "by unique ID");
        TQCObjLinker* linker = TQCObjLinker::Instance();
        for (int k = 0; k < kLinks; ++k) {
            linker->AddLink(leaves[static_cast<size_t>(k % kFolders)], TTestItem::piL, "", 900000 + k);
            linker->AddNumericLink(leaves[static_cast<size_t>(k % kFolders)], TTestItem::piID, "", 900000 + k);
        }
        linker->AddLink(leaves[5], TTestItem::piL, "", leaves[7]->GetUniqueID());
        // Leaf 7 gets its unique ID as its stored ID too, so the one link with a real target
        // resolves in both rounds.
        leaves[7]->SetStoredID(leaves[7]->GetUniqueID());
        CountingFolder::Asked = 0;
        linker->ResolveLinks(root.get(), nullptr, storedIDs ? FindByStoredIDIn(root.get()) : FindByUniqueIDIn(root.get()));
        // The limit is 10 x 101 = 1010 calls. Walking all 101 folders for each of the 4001 records
        // would take over 400000, so a few passes over the tree fit and a search per link does
        // not.
        EXPECT_LE(CountingFolder::Asked, 10L * (kFolders + 1)) << "the tree was searched once per link";
        EXPECT_EQ(leaves[5]->L, leaves[7]);
        EXPECT_EQ(leaves[0]->L, nullptr);
        EXPECT_EQ(leaves[0]->ID, -1);
        // Without this the second round would find the pointer set by the first and pass without
        // resolving anything.
        leaves[5]->L = nullptr;
    }
}

// A shortcut whose stored link names its target, as a class of a higher
// layer may have one.
class TLinkShortcut : public TQCShortcut {
    QC_DECLARE_CLASS(TLinkShortcut)
public:
    // Must equal the index of TG in the schema, which follows the inherited properties at 0 to 2.
    // If a base class gains a property, this number has to move with it.
    enum { piTarget = 3 };
    using TQCShortcut::TQCShortcut;
    // Sending this index to the target lets the fix-up treat a shortcut's target like any other
    // link property.
    TQCItem* GetPropertyLink(int index) override { return index == piTarget ? GetTarget() : TQCShortcut::GetPropertyLink(index); }
    void SetPropertyLink(int index, TQCItem* value) override
    {
        index == piTarget ? SetTarget(value) : TQCShortcut::SetPropertyLink(index, value);
    }
};

QC_DEFINE_CLASS(TLinkShortcut, {
    .Name = "TLinkShortcut",
    .Parent = &TQCShortcut::StaticClass,
    .Code = 121,
    .Properties = {{"TG", "Target", ptLink, pstObject}},
})

TEST_F(QCLinkFixupTest, IndexAnswersWhatTheTreeSearchAnswers)
{
    // root(1) ─ a(10) ─ f(20) ─ b(10, stored 30) ─ s→b ─ t→outside(40) ─ g(50) ─ c(20)
    //                                                                       └ s2→a
    auto outside = NewItem<TTestItem>(nullptr, 40, "outside");
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto adopt = [](TQC* parent, std::unique_ptr<TQCItem> item) {
        TQCItem* raw = item.get();
        parent->AdoptChild(std::move(item));
        return raw;
    };
    // ID 10 names both a and b, and 20 both f and c, so the order of the search decides which item
    // is the answer.
    TQCItem* a = adopt(root.get(), NewItem<TTestItem>(nullptr, 10, "a"));
    auto* f = static_cast<TQC*>(adopt(root.get(), NewItem<TTestFolder>(nullptr, 20, "f")));
    TQCItem* b = adopt(f, NewItem<TTestItem>(nullptr, 10, "b"));
    auto* s = static_cast<TQCShortcut*>(adopt(f, NewItem<TLinkShortcut>(nullptr, 60, "s")));
    auto* t = static_cast<TQCShortcut*>(adopt(root.get(), NewItem<TLinkShortcut>(nullptr, 61, "t")));
    auto* g = static_cast<TQC*>(adopt(root.get(), NewItem<TTestFolder>(nullptr, 50, "g")));
    TQCItem* c = adopt(g, NewItem<TTestItem>(nullptr, 20, "c"));
    auto* s2 = static_cast<TQCShortcut*>(adopt(g, NewItem<TLinkShortcut>(nullptr, 62, "s2")));
    s->SetTarget(b);
    t->SetTarget(outside.get());
    s2->SetTarget(a);
    a->SetStoredID(30);
    b->SetStoredID(30);
    c->SetStoredID(40);
    root->SetStoredID(7);
    for (TQCItemIDIndex::TKey key : {TQCItemIDIndex::ByUniqueID, TQCItemIDIndex::ByStoredID}) {
        TQCItemIDIndex index(root.get(), key);
        for (int32_t id : {-1, 1, 7, 10, 20, 30, 40, 50, 60, 61, 62, 99}) {
            SCOPED_TRACE("key " + std::to_string(key) + ", ID " + std::to_string(id));
            // The tree's own search supplies the expected item. If its rules change, the index has
            // to change with it or this test fails.
            TQCItem* expected = key == TQCItemIDIndex::ByUniqueID ? root->FindItemByID(id, true, false, false)
                                                                  : root->FindItemByStoredID(id, true);
            EXPECT_EQ(index.Find(id), expected);
        }
    }
    EXPECT_EQ(FindByUniqueIDIn(root.get()).Find(40), t); // the shortcut stands for its target
    EXPECT_EQ(FindByUniqueIDIn(root.get()).Find(10), a);
    EXPECT_EQ(FindByUniqueIDIn(root.get()).Find(20), f); // the first in pre-order
    EXPECT_EQ(FindByStoredIDIn(root.get()).Find(40), c); // t's target has no stored ID 40
    EXPECT_EQ(FindByStoredIDIn(root.get()).Find(7), root.get());
}

TEST_F(QCLinkFixupTest, AShortcutGivenItsTargetDuringTheFixUpIsFoundByIt)
{
    // root ─ s (stored link to x) ─ x ─ y (stored link to x)
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto sOwned = NewItem<TLinkShortcut>(nullptr, 2, "s");
    auto* s = sOwned.get();
    root->AdoptChild(std::move(sOwned));
    auto* x = static_cast<TTestItem*>(root->AddChild(100));
    auto* y = static_cast<TTestItem*>(root->AddChild(100));
    TQCObjLinker* linker = TQCObjLinker::Instance();
    linker->AddLink(y, TTestItem::piL, "", 99999); // builds the index before s has a target
    linker->AddLink(s, TLinkShortcut::piTarget, "", x->GetUniqueID());
    // The records are resolved in the order added. By now s points to x and stands before it in
    // the tree, so x's ID must give s, although the index was built when s had no target.
    linker->AddLink(y, TTestItem::piL, "", x->GetUniqueID());
    linker->ResolveLinks(root.get(), nullptr, FindByUniqueIDIn(root.get()));
    EXPECT_EQ(s->GetTarget(), x);
    // The tree's own search now answers the shortcut, which comes first.
    EXPECT_EQ(root->FindItemByID(x->GetUniqueID(), true, false, false), s);
    EXPECT_EQ(y->L, s);
}

TEST_F(QCLinkFixupTest, ClassReportShortAndFullForms)
{
    // Node names itself as a child class, so the report must not descend without end. Its own D
    // repeats the inherited one, and its long tag and its code 7 are there for the full report to
    // flag.
    struct Node : TQC {
        using TQC::TQC;
        static const TQCItemClass& StaticClass()
        {
            static const TQCItemClassOf<Node> c(TQCClassInfo{
                .Name = "TNode",
                .Parent = &TQC::StaticClass,
                .Code = 7,
                .Caption = "Node",
                .Properties = {{"LONGTAGNAME", "Long", ptString, pstPlain}, {"D", "Again", ptString, pstPlain}},
                .ChildClasses = std::vector<TQCClassRef>{&TTestItem::StaticClass, &TTestFolder::StaticClass,
                                                         &Node::StaticClass},
            });
            return c;
        }
    };
    TQCIntegrityChecker checker;
    checker.AddRootClass(&Node::StaticClass());
    checker.AddRootClass(&Node::StaticClass());
    EXPECT_EQ(checker.GetRootClassCount(), 1);
    TQStringList report;
    checker.WriteReport(report, nullptr, false);
    ASSERT_GE(report.size(), 4u);
    // The five fields are three inherited ones and two of its own. The three child nodes are the
    // entries of ChildClasses, Node itself included.
    EXPECT_EQ(report[0], "Node (5 Data Fields, Child Nodes=3)");
    EXPECT_EQ(report[1], "    Test Item (27 Data Fields)");
    EXPECT_EQ(report[2], "    Test Folder (5 Data Fields, Child Nodes=5)");
    // The test item is detailed once; the folder lists it on one line.
    EXPECT_EQ(report[3], "        Test Item");
    EXPECT_EQ(report.back(), "");

    checker.WriteReport(report, nullptr, true);
    // Lines of the full form are looked for anywhere in the report, so their order is left open.
    auto has = [&](const std::string& line) { return std::find(report.begin(), report.end(), line) != report.end(); };
    EXPECT_TRUE(has("TNode"));
    EXPECT_TRUE(has("TNode  [TQC->TQCItem->TQObservedItem->TQInterfacedObject]"));
    EXPECT_TRUE(has("    ****UniqueCode = 7 - UniqueCode NOT PROPERLY ASSIGNED"));
    EXPECT_TRUE(has("    ********Has 5 PPs [ DUPLICATES FOUND!!! D ]) [ LONG NAMES FOUND! LONGTAGNAME ])"));
    EXPECT_TRUE(has("        UniqueCode = 100 - Unique"));
    EXPECT_TRUE(has("        TTestItem (as for TTestFolder)"));
    EXPECT_TRUE(has("Total Classes = 6"));
}

} // namespace
