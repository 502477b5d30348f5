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
    const int32_t bID = b->GetUniqueID(), cID = c->GetUniqueID();
    root.reset(); // the IDs are free to be loaded again
    TQCObjLinker* linker = TQCObjLinker::Instance();
    linker->Clear();
    auto back = NewItem<TTestFolder>();
    UnpackItem(back.get(), packed.data(), packed.size(), false, true, linker, true);
    EXPECT_EQ(linker->GetObjectLinks().size(), 3u);
    EXPECT_EQ(linker->GetObjectLinks()[1].IDList, std::to_string(bID) + "," + std::to_string(cID));
    EXPECT_TRUE(linker->GetNumericLinks().empty()); // own IDs: '$' links need no change
    linker->ResolveLinks(back.get(), nullptr, FindByUniqueIDIn(back.get()));
    auto* ba = static_cast<TTestItem*>(back->GetChild(0));
    auto* bb = static_cast<TTestItem*>(back->GetChild(1));
    auto* bc = static_cast<TTestItem*>(back->GetChild(2));
    EXPECT_EQ(ba->L, bc);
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
    linker->AddLink(a, TTestItem::piL, "", 424242);
    linker->AddLink(a, TTestItem::piLS, "424242," + std::to_string(a->GetUniqueID()), -1);
    linker->AddLink(a, 999, "", a->GetUniqueID()); // index out of range: skipped
    EXPECT_NO_THROW(linker->ResolveLinks(item.get(), nullptr, FindByUniqueIDIn(item.get())));
    EXPECT_EQ(a->L, nullptr);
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
    EXPECT_TRUE(linker->GetObjectLinks().empty());
    int32_t v = 0;
    EXPECT_TRUE(TryParseInt32("-12", v));
    EXPECT_EQ(v, -12);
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
    EXPECT_EQ(cb->L, nullptr);
    EXPECT_EQ(a->L, b); // the source is untouched
}

TEST_F(QCLinkFixupTest, ClassReportShortAndFullForms)
{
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
    EXPECT_EQ(report[0], "Node (5 Data Fields, Child Nodes=3)");
    EXPECT_EQ(report[1], "    Test Item (27 Data Fields)");
    EXPECT_EQ(report[2], "    Test Folder (5 Data Fields, Child Nodes=5)");
    // The test item is detailed once; the folder lists it on one line.
    EXPECT_EQ(report[3], "        Test Item");
    EXPECT_EQ(report.back(), "");

    checker.WriteReport(report, nullptr, true);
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
