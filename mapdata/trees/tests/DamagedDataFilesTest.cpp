// Every file the data manager loads, damaged in each way a file can be:
// the start moves it aside whole and names both files, the tree starts as
// at a first start, and a change is saved and loaded back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "mapdata/trees/tests/support/ManagerStandIns.h"
#include "mapdata/trees/tests/support/TreeFiles.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::ChildNames;
using testsupport::ReadFile;
using testsupport::StandInManagerServices;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// One start of the program's data: the manager's trees registered with the
// file managers over a user folder, as the application controller does.
struct Start {
    explicit Start(const std::string& folder)
    {
        TQClassManager::ReleaseInstance();
        database = TQCFileDatabaseManager::Instance();
        database->UserMode = true;
        database->SetUserFolder(folder);
        files = TQCFileIOManager::Instance();
        files->FileType = kAppItemFileType;
        RegisterManagerRoots(*manager, TQClassManager::Instance(), files, database);
        files->LoadAll(true);
    }
    ~Start()
    {
        TQCFileIOManager::ReleaseInstance();
        manager.reset();
        TQCFileDatabaseManager::ReleaseInstance();
        TQClassManager::ReleaseInstance();
    }
    TQC* Root(int k) const { return dynamic_cast<TQC*>(files->File(k)->GetRoot()); }
    std::string ErrorOf(int k) const
    {
        for (const auto& [text, file] : files->Errors)
            if (file == files->File(k))
                return text;
        return {};
    }
    std::unique_ptr<TB8Manager> manager = std::make_unique<TB8Manager>();
    TQCFileDatabaseManager* database = nullptr;
    TQCFileIOManager* files = nullptr;
};

// A child the root stores, named; none when the root makes no such child.
TQCItem* AddStoredChild(TQC* root, const std::string& name)
{
    for (int i = 0; i < root->GetAllowedChildClassCount(); ++i) {
        const TQCItemClass* cls = root->GetAllowedChildClass(i);
        if (!cls || !cls->IsStoredClass())
            continue;
        if (TQCItem* child = root->AddAllowedChildByIndex(i)) {
            child->SetDisplayName(name);
            return child;
        }
    }
    return nullptr;
}

std::string Packed(TQCItem* root)
{
    TQByteBuffer buffer;
    PackItemWithHeader(root, true, buffer, kAppItemFileType, 0, 0, true);
    return std::string(buffer.begin(), buffer.end());
}

// The root's file holding one child whose record names a kind no container
// makes; empty when the root makes no stored child. The new child is the
// last record of the file.
std::string WithUnknownRecord(TQC* root)
{
    const size_t without = Packed(root).size();
    if (!AddStoredChild(root, "of an unknown kind"))
        return {};
    std::string file = Packed(root);
    root->ClearChildren();
    if (file.size() <= without)
        return {};
    const size_t code = without + kRecordClassCode;
    file[code] = static_cast<char>(0x7E), file[code + 1] = static_cast<char>(0x7F); // 32638
    return file;
}

class DamagedDataFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        TB8ControlerDataAccess::ReleaseInstance();
        delete TQControlerMapDataProjection::AccessInstance(0);
        delete TB8ControlerMsg::AccessInstance(0);
        TB8ControlerMsg::AccessInstance(2);
        TQAppControl::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    StandInManagerServices services;
};

TEST_F(DamagedDataFiles, EveryFileIsMovedAsideAndItsTreeStartsAfreshAndSaves)
{
    TempDir dir;
    const std::string folder = dir / "user/";
    platform::ForceDirectories(folder);
    // What a first start (no files at all) gives each tree, and each tree's
    // good file.
    std::vector<std::vector<std::string>> fresh;
    std::vector<std::string> good, unknown, names;
    int count = 0;
    {
        Start first(folder);
        count = first.files->Count();
        ASSERT_EQ(count, 10);
        for (int k = 0; k < count; ++k) {
            TQC* root = first.Root(k);
            ASSERT_NE(root, nullptr) << k;
            fresh.push_back(ChildNames(root));
            names.push_back(first.database->KnownFiles[static_cast<size_t>(k)].first);
            good.push_back(Packed(root));
            unknown.push_back(WithUnknownRecord(root));
        }
    }
    std::string randomBytes(800, '\0');
    std::mt19937 random(800);
    for (char& c : randomBytes)
        c = static_cast<char>(random());
    enum Damage { Truncated, RandomBytes, OtherRootClass, UnknownRecordKind };
    const char* damageNames[] = {"truncated", "random bytes", "another root class", "an unknown record kind"};
    int unknownRows = 0;
    for (int k = 0; k < count; ++k) {
        for (Damage damage : {Truncated, RandomBytes, OtherRootClass, UnknownRecordKind}) {
            SCOPED_TRACE(names[static_cast<size_t>(k)] + ", " + damageNames[damage]);
            std::string bytes = damage == Truncated        ? good[k].substr(0, good[k].size() * 2 / 3)
                                : damage == RandomBytes    ? randomBytes
                                : damage == OtherRootClass ? good[static_cast<size_t>((k + 1) % count)]
                                                           : unknown[k];
            if (bytes.empty())
                continue; // the tree makes no child whose kind could be unknown
            unknownRows += damage == UnknownRecordKind;
            platform::DeleteTree(folder);
            platform::ForceDirectories(folder);
            const std::string file = folder + names[k];
            WriteFile(file, bytes);
            std::string aside;
            {
                Start start(folder);
                TQCFileIOManItem* registered = start.files->File(k);
                const std::string error = start.ErrorOf(k);
                const bool readOnlyData = registered->SaveOnce && !registered->AllowCreate;
                EXPECT_EQ(error.find(file) != std::string::npos, !readOnlyData || damage != UnknownRecordKind)
                    << error;
                EXPECT_EQ(ChildNames(start.Root(k)), fresh[k]);
                if (readOnlyData) {
                    // Read-only data: never written, so left where it is;
                    // the records it can make are read.
                    EXPECT_EQ(registered->GetSetAsideName(), "");
                    EXPECT_TRUE(ReadFile(file) == bytes);
                    continue;
                }
                aside = registered->GetSetAsideName();
                ASSERT_EQ(aside.rfind(file + ".damaged-", 0), 0u) << aside;
                EXPECT_NE(error.find("moved to " + aside + ";"), std::string::npos) << error;
                EXPECT_TRUE(ReadFile(aside) == bytes);
                EXPECT_FALSE(platform::FileExists(file));
                ASSERT_NE(AddStoredChild(start.Root(k), "changed"), nullptr);
                start.files->SaveAll(false, false);
                EXPECT_TRUE(start.files->Errors.empty());
            }
            Start again(folder);
            EXPECT_EQ(again.ErrorOf(k), "");
            std::vector<std::string> expected = fresh[k];
            expected.push_back("changed");
            EXPECT_EQ(ChildNames(again.Root(k)), expected);
            EXPECT_TRUE(ReadFile(aside) == bytes);
        }
    }
    EXPECT_GE(unknownRows, 7);
}

} // namespace
