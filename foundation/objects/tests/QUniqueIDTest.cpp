/*
 * Checks the ID counters and the class registry, two shared singletons reached through Instance().
 * The counter tests call the manager directly, then watch items draw persistent IDs from it. The
 * registry tests register classes by hand, then let RegisterItemClassTree follow the child classes
 * of one folder. Expected IDs and positions are absolute numbers, so each test depends on
 * singletons that no earlier test has touched.
 */
#include "foundation/objects/QUniqueID.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

namespace {

class QUniqueIDTest : public ::testing::Test {
protected:
    // googletest runs this even after a failed ASSERT ends a test early, so the next test still
    // counts from 0 and finds an empty registry.
    void TearDown() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQClassManager::ReleaseInstance();
    }
};

TEST_F(QUniqueIDTest, CountersIssueAndRiseAboveLoadedIDs)
{
    TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
    EXPECT_EQ(ids->NextPersistentID(), 0);
    EXPECT_EQ(ids->NextPersistentID(), 1);
    ids->RaisePersistentID(2); // equal to the counter
    EXPECT_EQ(ids->NextPersistentID(), 3);
    ids->RaisePersistentID(1); // below: unchanged
    EXPECT_EQ(ids->NextPersistentID(), 4);
    EXPECT_EQ(ids->NextSessionID(), 0);
    ids->RaiseSessionID(9);
    EXPECT_EQ(ids->NextSessionID(), 10);
    EXPECT_THROW(TQUniqueIDManager::AccessInstance(5), EQSError);
}

TEST_F(QUniqueIDTest, TheLastIDIsIssuedOnceAndNeverWraps)
{
    TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
    // Raising marks an ID as taken, so nothing is left to issue; setting the counter instead makes
    // that same value the next one issued.
    ids->RaisePersistentID(INT32_MAX);
    EXPECT_THROW(ids->NextPersistentID(), EQSError);
    ids->SetPersistentCounter(INT32_MAX);
    EXPECT_EQ(ids->NextPersistentID(), INT32_MAX);
    EXPECT_THROW(ids->NextPersistentID(), EQSError);
    ids->RaiseSessionID(INT32_MAX - 1);
    EXPECT_EQ(ids->NextSessionID(), INT32_MAX);
    EXPECT_THROW(ids->NextSessionID(), EQSError);
}

TEST_F(QUniqueIDTest, ItemsTakeIDsFromTheirClassCounter)
{
    auto root = NewItem<TQC>(nullptr, 1, "root");
    TQUniqueIDManager::Instance()->RaisePersistentID(100);
    TQCItem* child = root->AddChild(0);
    EXPECT_EQ(child->GetUniqueID(), 101);
    // The new IDs go to the parent first and then to its child, hence 102 and 103.
    root->AssignNewUniqueID();
    EXPECT_EQ(root->GetUniqueID(), 102);
    EXPECT_EQ(child->GetUniqueID(), 103);
}

TEST_F(QUniqueIDTest, ClassRegistry)
{
    TQCClassManager* classes = TQCClassManager::Instance();
    EXPECT_EQ(classes->RegisterClass(&TTestItem::StaticClass(), 1), 0);
    EXPECT_EQ(classes->RegisterClass(&TQC::StaticClass(), 0), 1);
    // A second registration keeps index 0 and merges the category bits: 1 | 4 = 5.
    EXPECT_EQ(classes->RegisterClass(&TTestItem::StaticClass(), 4), 0);
    EXPECT_EQ(classes->GetCount(), 2);
    EXPECT_EQ(classes->GetEntry(0).Categories, 5u);
    EXPECT_EQ(classes->FindClassByCode(100), &TTestItem::StaticClass());
    EXPECT_EQ(classes->FindClassByCode(999), nullptr);
    TQClassLines lines;
    classes->FillClassList(lines, false, 0);
    EXPECT_TRUE(lines.empty());
    // Mask 4 matches the test item's 5 but not the container's 0.
    classes->FillClassList(lines, false, 4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "Test Item");
    // With true the mask no longer filters. The size is 2, not 3, because the list is refilled
    // rather than appended to.
    classes->FillClassList(lines, true, 0);
    EXPECT_EQ(lines.size(), 2u);
    classes->Sort(true); // "Collection" before "Test Item"
    EXPECT_EQ(classes->GetEntry(0).Class, &TQC::StaticClass());
    classes->Sort(false); // "TQC" before "TTestItem"
    EXPECT_EQ(classes->GetEntry(0).Class, &TQC::StaticClass());
}

TEST_F(QUniqueIDTest, StartUpRegistrationWalksTheClassTreeOnce)
{
    TQCClassManager* classes = TQCClassManager::Instance();
    RegisterItemClassTree(*classes, {&TTestFolder::StaticClass()});
    // The folder, then its child classes in order; the folder allows itself
    // and is registered once.
    ASSERT_EQ(classes->GetCount(), 5);
    EXPECT_EQ(classes->GetEntry(0).Class, &TTestFolder::StaticClass());
    EXPECT_EQ(classes->GetEntry(1).Class, &TTestItem::StaticClass());
    EXPECT_EQ(classes->GetEntry(2).Class, &TQCShortcut::StaticClass());
    EXPECT_EQ(classes->FindClassByCode(102), &TTestOther::StaticClass());
}

} // namespace
