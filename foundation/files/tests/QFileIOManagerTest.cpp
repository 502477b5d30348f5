#include "foundation/files/QFileIOManager.h"

#include "foundation/files/QItemFile.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QProcessGate.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr int32_t kType = 8446;

// Installation, application and user folders, one registered tree "Data.dat".
class FileManager : public ::testing::Test {
protected:
    void SetUp() override {
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::Instance()->RaisePersistentID(100);
        install_ = dir_ / "install/";
        app_ = dir_ / "app/";
        user_ = dir_ / "user/";
        platform::ForceDirectories(install_);
        platform::ForceDirectories(app_);
        db_ = TQCFileDatabaseManager::Instance();
        db_->SetDefaultFolder(install_);
        db_->SetAppFolder(app_);
        db_->SetUserFolder(user_);
        manager_ = TQCFileIOManager::Instance();
        manager_->FileType = kType;
        root_ = NewItem<TTestFolder>(nullptr, 1, "Root");
        file_ = Register(root_.get(), "Data.dat");
    }
    void TearDown() override {
        TQCFileIOManager::ReleaseInstance();
        root_.reset();
        TQCFileDatabaseManager::ReleaseInstance();
        TQAppControl::ReleaseInstance();
        TQProcessGate::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
        TQCursorManager::ReleaseInstance();
    }

    TQCFileIOManItem* Register(TQCItem* root, const std::string& name) {
        db_->AddFile(root, name);
        return manager_->Register(root, false, db_->Resolver(), nullptr, false);
    }

    // A valid item file of a folder holding the named items.
    static std::string TreeFile(std::initializer_list<const char*> names) {
        auto tree = NewItem<TTestFolder>(nullptr, 9, "Saved");
        for (const char* n : names) tree->AddChild(100)->SetDisplayName(n);
        TQByteBuffer buffer;
        PackItemWithHeader(tree.get(), true, buffer, kType, 0, 0, true);
        return std::string(buffer.begin(), buffer.end());
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < root_->GetChildCount(); ++i) names.push_back(root_->GetChild(i)->GetDisplayName());
        return names;
    }

    testsupport::ScratchRegistry registry_;
    TempDir dir_;
    std::string install_, app_, user_;
    TQCFileDatabaseManager* db_ = nullptr;
    TQCFileIOManager* manager_ = nullptr;
    std::unique_ptr<TTestFolder> root_;
    TQCFileIOManItem* file_ = nullptr;
};

TEST_F(FileManager, FolderResolution) {
    struct Row {
        const char* name;
        bool userMode, forSave;
        std::vector<std::string> present; // folders holding the file
        std::string folder;
        bool fromUser;
    } rows[] = {
        {"save, user mode", true, true, {}, user_, true},
        {"save, application mode", false, true, {}, app_, true},
        {"load, user mode, user copy", true, false, {user_, app_, install_}, user_, true},
        {"load, user mode, application copy", true, false, {app_, install_}, app_, false},
        {"load, user mode, installed copy", true, false, {install_}, install_, false},
        {"load, user mode, none", true, false, {}, user_, true},
        {"load, application mode", false, false, {user_, install_}, app_, true},
    };
    for (const auto& r : rows) {
        for (const auto& f : {user_, app_, install_}) platform::DeleteFile(f + "Data.dat");
        for (const auto& f : r.present) {
            platform::ForceDirectories(f);
            WriteFile(f + "Data.dat", "x");
        }
        db_->UserMode = r.userMode;
        bool fromUser = true;
        std::string folder;
        db_->ResolveFolder("Data.dat", r.forSave, fromUser, folder);
        EXPECT_EQ(folder, r.folder) << r.name;
        EXPECT_EQ(fromUser, r.fromUser) << r.name;
    }
    platform::DeleteTree(user_);
    bool fromUser = true;
    std::string folder;
    db_->UserMode = true;
    db_->ResolveFolder("Data.dat", true, fromUser, folder);
    EXPECT_TRUE(platform::DirectoryExists(user_)); // made for saving
    db_->SetAppFolder(dir_ / "missing");
    EXPECT_EQ(db_->GetAppFolder(), app_);
}

TEST_F(FileManager, UserModeLoadsTheInstalledCopyAndSavesIntoTheUserFolder) {
    db_->UserMode = true;
    WriteFile(install_ + "Data.dat", TreeFile({"shipped"}));
    platform::DeleteTree(user_);
    manager_->LoadAll(false);
    EXPECT_TRUE(manager_->Errors.empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"shipped"});
    EXPECT_TRUE(file_->GetModified());
    manager_->SaveAll(false, false);
    EXPECT_TRUE(manager_->Errors.empty());
    EXPECT_TRUE(platform::FileExists(user_ + "Data.dat"));
    EXPECT_FALSE(file_->GetModified());
    EXPECT_FALSE(manager_->AnyModified(true));

    // The next start reads the user's copy and is unmodified.
    root_->ClearContents();
    manager_->LoadAll(false);
    EXPECT_EQ(Names(), std::vector<std::string>{"shipped"});
    EXPECT_FALSE(file_->GetModified());
}

TEST_F(FileManager, InstalledFileWhoseNameDiffersInCase) {
    db_->UserMode = true;
    WriteFile(install_ + "DATA.DAT", TreeFile({"upper"}));
    EXPECT_TRUE(file_->Load(false));
    EXPECT_EQ(Names(), std::vector<std::string>{"upper"});
}

TEST_F(FileManager, ModifiedTracking) {
    WriteFile(app_ + "Data.dat", TreeFile({"a", "b"}));
    manager_->LoadAll(true);
    ASSERT_EQ(Names().size(), 2u);
    EXPECT_FALSE(file_->GetModified());
    struct Row {
        const char* name;
        std::function<void()> change;
        bool counts;
    } rows[] = {
        {"selection", [&] { root_->GetChild(0)->SetSelected(true, true); }, false},
        {"expansion", [&] { root_->SetExpanded(true, true, true); }, false},
        {"caption", [&] { root_->GetChild(0)->SetDisplayName("renamed"); }, true},
        {"value deep down", [&] { static_cast<TTestItem*>(root_->GetChild(1))->SetPropertyString(TTestItem::piS, "v"); }, true},
        {"child added", [&] { root_->AddChild(100); }, true},
    };
    for (const auto& r : rows) {
        file_->SetModified(false);
        r.change();
        EXPECT_EQ(file_->GetModified(), r.counts) << r.name;
    }
}

TEST_F(FileManager, ReadOnlyUserFileIsNeverOverwrittenAndIsReported) {
    db_->UserMode = true;
    platform::ForceDirectories(user_);
    std::string original = TreeFile({"kept"});
    WriteFile(user_ + "Data.dat", original);
    platform::SetReadOnly(user_ + "Data.dat", true);
    ASSERT_TRUE(file_->Load(false));
    root_->AddChild(100)->SetDisplayName("new");
    EXPECT_FALSE(file_->Save(false, false));
    EXPECT_EQ(file_->GetLastError(), "File is read-only (" + user_ + "Data.dat)");
    manager_->SaveAll(true, true);
    ASSERT_EQ(manager_->Errors.size(), 1u);
    EXPECT_EQ(manager_->Errors[0].first, "File is read-only (" + user_ + "Data.dat)");
    EXPECT_EQ(manager_->Errors[0].second, file_);
    EXPECT_TRUE(ReadFile(user_ + "Data.dat") == original);
}

TEST_F(FileManager, SaveOnce) {
    db_->UserMode = true;
    file_->SaveOnce = true;
    root_->AddChild(100)->SetDisplayName("default");
    EXPECT_FALSE(file_->Save(true, false));
    manager_->SaveAll(true, true);
    EXPECT_TRUE(manager_->Errors.empty());
    EXPECT_FALSE(platform::FileExists(user_ + "Data.dat"));

    file_->AllowCreate = true;
    EXPECT_TRUE(file_->Save(true, false));
    std::string first = ReadFile(user_ + "Data.dat");
    root_->AddChild(100)->SetDisplayName("later");
    EXPECT_FALSE(file_->Save(true, false));
    EXPECT_TRUE(ReadFile(user_ + "Data.dat") == first);
}

TEST_F(FileManager, RegistrationAndManualSaveOnly) {
    TQCFileIOManItem* again = manager_->Register(root_.get(), true, nullptr, nullptr, true);
    EXPECT_EQ(again, file_);
    EXPECT_FALSE(again->NameFromItem);
    EXPECT_FALSE(again->ManualSaveOnly);
    EXPECT_EQ(manager_->Count(), 1);

    auto manual = NewItem<TTestFolder>(nullptr, 3, "Manual");
    db_->AddFile(manual.get(), "Manual.dat");
    TQCFileIOManItem* m = manager_->Register(manual.get(), false, db_->Resolver(), nullptr, true);
    manual->AddChild(100);
    EXPECT_TRUE(m->GetModified());
    EXPECT_FALSE(manager_->AnyModified(false));
    EXPECT_TRUE(manager_->AnyModified(true));
    manager_->SaveAll(false, false);
    EXPECT_FALSE(platform::FileExists(app_ + "Manual.dat"));
    manager_->SaveAll(false, true);
    EXPECT_TRUE(platform::FileExists(app_ + "Manual.dat"));

    manual->AddChild(100);
    manager_->Unregister(manual.get(), true);
    EXPECT_EQ(manager_->Count(), 1);
    EXPECT_EQ(manager_->FindFile(manual.get()), nullptr);
    std::unique_ptr<TTestFolder> reread = NewItem<TTestFolder>(nullptr, 4, "Re");
    int32_t caller = 0;
    std::string error;
    ASSERT_TRUE(LoadItemFromFile(reread.get(), kType, caller, 101, true, false, app_ + "Manual.dat", true, false, error));
    EXPECT_EQ(reread->GetChildCount(), 2);
}

TEST_F(FileManager, DestroyedRootIsForgotten) {
    auto temp = NewItem<TTestFolder>(nullptr, 5, "Temp");
    TQCFileIOManItem* t = Register(temp.get(), "Temp.dat");
    temp.reset();
    EXPECT_EQ(t->GetRoot(), nullptr);
    EXPECT_FALSE(t->Save(true, false));
    EXPECT_FALSE(t->Load(false));
    manager_->SaveAll(true, false);
    manager_->LoadAll(false);
}

TEST_F(FileManager, SavingSwitchOffWritesNothing) {
    TQAppControl* app = TQAppControl::Instance();
    app->SaveEnabled = false;
    root_->AddChild(100);
    EXPECT_FALSE(file_->Save(true, false));
    EXPECT_FALSE(platform::FileExists(app_ + "Data.dat"));
    app->SaveEnabled = true;
    EXPECT_TRUE(file_->Save(false, false));
}

// A tree whose file failed to load is not modified and never saved over it.
TEST_F(FileManager, FailedLoadNeverOverwritesTheFile) {
    std::string good = TreeFile({"one", "two"});
    std::string enciphered = good;
    enciphered[4] = 0x3D, enciphered[5] = 0x1E, enciphered[6] = static_cast<char>(0xA1), enciphered[7] = 0x06;
    std::string otherType = good;
    otherType[8] ^= 1;
    std::string otherClass = good;
    otherClass[16] = 100;
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"truncated", good.substr(0, good.size() - 3)},
        {"truncated with its length fixed", [&] {
             std::string b = good.substr(0, good.size() - 3);
             uint32_t n = static_cast<uint32_t>(b.size());
             for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(n >> (8 * i));
             return b;
         }()},
        {"enciphered", enciphered},
        {"other file type", otherType},
        {"other root class", otherClass},
        {"not an item file", std::string(100, 'z')},
    };
    for (const auto& r : rows) {
        manager_->Clear(false);
        root_ = NewItem<TTestFolder>(nullptr, 1, "Root");
        file_ = Register(root_.get(), "Data.dat");
        WriteFile(app_ + "Data.dat", r.bytes);
        manager_->LoadAll(false);
        ASSERT_EQ(manager_->Errors.size(), 1u) << r.name;
        EXPECT_NE(manager_->Errors[0].first, "") << r.name;
        EXPECT_FALSE(file_->GetModified()) << r.name;
        EXPECT_TRUE(file_->GetLoadFailed()) << r.name;
        EXPECT_FALSE(manager_->AnyModified(true)) << r.name;
        manager_->SaveAll(false, false);
        EXPECT_TRUE(ReadFile(app_ + "Data.dat") == r.bytes) << r.name;
        root_->AddChild(100);
        manager_->SaveAll(true, true);
        EXPECT_TRUE(ReadFile(app_ + "Data.dat") == r.bytes) << r.name;
        ASSERT_FALSE(manager_->Errors.empty()) << r.name;
        EXPECT_NE(manager_->Errors[0].first, "") << r.name;
    }
    // A later good load lifts the guard.
    WriteFile(app_ + "Data.dat", good);
    EXPECT_TRUE(file_->Load(false));
    EXPECT_FALSE(file_->GetLoadFailed());
    root_->AddChild(100);
    EXPECT_TRUE(file_->Save(false, false));
}

// The reader flag lets a file of another file type load; without it such a
// file is refused. The loaded notice of the unpacking is no change.
TEST_F(FileManager, ReaderFlagPassesOverTheFileType) {
    std::string other = TreeFile({"x", "y"});
    other[8] ^= 1;
    WriteFile(app_ + "Data.dat", other);
    EXPECT_FALSE(file_->Load(false));
    EXPECT_EQ(root_->GetChildCount(), 0);
    file_->ReaderFlag = 1;
    EXPECT_TRUE(file_->Load(false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(file_->GetModified());
    EXPECT_FALSE(file_->GetLoadFailed());
}

TEST_F(FileManager, MissingFileIsLoggedAndNotAnErrorText) {
    TQAppControl* app = TQAppControl::Instance();
    manager_->LoadAll(false);
    ASSERT_EQ(manager_->Errors.size(), 1u);
    EXPECT_EQ(manager_->Errors[0].first, "");
    auto records = app->LogRecords(2);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, 7);
    EXPECT_EQ(app->LogText(records[0].id), "Test Folder - File not found (" + app_ + "Data.dat)");
    EXPECT_FALSE(file_->GetLoadFailed());
    root_->AddChild(100);
    EXPECT_TRUE(file_->Save(false, false)); // a missing file is simply created
}

TEST_F(FileManager, LoadOnDemandIsSkipped) {
    WriteFile(app_ + "Data.dat", TreeFile({"x"}));
    file_->LoadOnDemand = true;
    manager_->LoadAll(false);
    EXPECT_TRUE(manager_->Errors.empty());
    EXPECT_EQ(root_->GetChildCount(), 0);
    EXPECT_FALSE(file_->Load(false));
}

TEST_F(FileManager, LoadingRunsUnderTheGate) {
    WriteFile(app_ + "Data.dat", TreeFile({"x"}));
    TQProcessGate* gate = TQProcessGate::Instance();
    std::vector<std::string> texts;
    gate->SetStatusCallback([&](TQProcessGate*, const std::string&, int, const std::string& s) { texts.push_back(s); });
    ASSERT_GT(gate->StartProcess("Loading data", false, crHourGlass, false), 0);
    manager_->LoadAll(false);
    gate->EndProcess(false);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "Loading Test Folder", "Retrieving Test Folder", "Unpacking Test Folder",
                                               "", ""}));
}

TEST_F(FileManager, CounterFile) {
    db_->CounterFileName = "Brakon.cnt";
    TQUniqueIDManager::Instance()->RaisePersistentID(5000);
    manager_->SaveAll(false, false);
    std::string bytes = ReadFile(app_ + "Brakon.cnt");
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8, 5001);
    EXPECT_FALSE(platform::FileExists(app_ + "Brakon.cnt.$$$"));

    TQUniqueIDManager::ReleaseInstance();
    db_->LoadUniqueIDs();
    EXPECT_EQ(TQUniqueIDManager::Instance()->GetPersistentCounter(), 5002);

    // A short counter file is an error of the load, not a crash.
    WriteFile(app_ + "Brakon.cnt", "ab");
    EXPECT_THROW(db_->LoadUniqueIDs(), EQSFileIOError);
    WriteFile(app_ + "Data.dat", TreeFile({"x"}));
    manager_->LoadAll(false);
    ASSERT_EQ(manager_->Errors.size(), 1u);
    EXPECT_EQ(manager_->Errors[0].second, nullptr);
    EXPECT_EQ(manager_->Errors[0].first, "The ID counter file " + app_ + "Brakon.cnt is too short.");

    db_->SaveCounter = false;
    WriteFile(app_ + "Brakon.cnt", "ab");
    db_->SaveUniqueIDs();
    EXPECT_EQ(ReadFile(app_ + "Brakon.cnt"), "ab");
}

// The load/save state machine of one registered file, one row per starting
// state: where the file lies and what it holds, the registration's flags, and
// what loading, then changing the tree and saving, do.
TEST_F(FileManager, LoadSaveStateMachine) {
    enum Place { None, User, App, Installed };
    enum Content { Good, Damaged, Enciphered, ReadOnly };
    struct Row {
        const char* name;
        bool userMode;
        Place place;
        Content content;
        bool saveOnce, allowCreate, loadOnDemand;
        bool loads, modifiedAfterLoad, saves;
        Place writtenTo; // None: no file written by the save
    } rows[] = {
        {"user copy", true, User, Good, false, false, false, true, false, true, User},
        {"application copy in user mode", true, App, Good, false, false, false, true, true, true, User},
        {"installed copy in user mode", true, Installed, Good, false, false, false, true, true, true, User},
        {"application mode", false, App, Good, false, false, false, true, false, true, App},
        {"no file yet", true, None, Good, false, false, false, false, false, true, User},
        {"damaged file", true, User, Damaged, false, false, false, false, false, false, None},
        {"enciphered file", true, User, Enciphered, false, false, false, false, false, false, None},
        {"read-only file", true, User, ReadOnly, false, false, false, true, false, false, None},
        {"read-only data tree", true, Installed, Good, true, false, false, true, true, false, None},
        {"default made once", true, None, Good, true, true, false, false, false, true, User},
        {"default not overwritten", true, User, Good, true, true, false, true, false, false, None},
        {"load on demand", true, User, Good, false, false, true, false, false, true, User},
    };
    const std::string good = TreeFile({"a"});
    for (const auto& r : rows) {
        manager_->Clear(false);
        for (const auto& f : {user_, app_, install_}) {
            platform::ForceDirectories(f);
            platform::SetReadOnly(f + "Data.dat", false);
            platform::DeleteFile(f + "Data.dat");
        }
        root_ = NewItem<TTestFolder>(nullptr, 1, "Root");
        file_ = Register(root_.get(), "Data.dat");
        db_->UserMode = r.userMode;
        file_->SaveOnce = r.saveOnce;
        file_->AllowCreate = r.allowCreate;
        file_->LoadOnDemand = r.loadOnDemand;
        std::string bytes = good;
        if (r.content == Damaged) bytes.resize(bytes.size() - 2);
        if (r.content == Enciphered) bytes[4] = 0x3D, bytes[5] = 0x1E, bytes[6] = static_cast<char>(0xA1), bytes[7] = 0x06;
        const std::string folders[] = {"", user_, app_, install_};
        if (r.place != None) {
            WriteFile(folders[r.place] + "Data.dat", bytes);
            if (r.content == ReadOnly) platform::SetReadOnly(folders[r.place] + "Data.dat", true);
        }
        EXPECT_EQ(file_->Load(false), r.loads) << r.name;
        EXPECT_EQ(file_->GetModified(), r.modifiedAfterLoad) << r.name;
        root_->AddChild(100)->SetDisplayName("changed");
        EXPECT_EQ(file_->Save(false, false), r.saves) << r.name;
        for (Place p : {User, App, Installed}) {
            std::string now = ReadFile(folders[p] + "Data.dat");
            bool written = now != (p == r.place ? bytes : std::string());
            EXPECT_EQ(written, p == r.writtenTo) << r.name << " folder " << p;
        }
        platform::SetReadOnly(user_ + "Data.dat", false);
    }
}

// Every truncated prefix of a data file fails to load, without a fault, and
// the file is kept.
TEST_F(FileManager, EveryTruncatedDataFileIsRefused) {
    const std::string good = TreeFile({"one", "two", "three"});
    for (size_t length = 0; length < good.size(); ++length) {
        std::string bytes = good.substr(0, length);
        if (length >= 4) {
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(length) >> (8 * i));
        }
        WriteFile(app_ + "Data.dat", bytes);
        EXPECT_FALSE(file_->Load(false)) << length;
        root_->AddChild(100);
        EXPECT_FALSE(file_->Save(true, false)) << length;
        ASSERT_TRUE(ReadFile(app_ + "Data.dat") == bytes) << length;
    }
}

TEST(FileManagerSingletons, AccessFunctions) {
    EXPECT_THROW(TQCFileIOManager::AccessInstance(3), EQSError);
    EXPECT_THROW(TQCFileDatabaseManager::AccessInstance(-1), EQSError);
    struct MyDatabase : TQCFileDatabaseManager {};
    auto* db = TQCFileDatabaseManager::Instance([]() -> TQCFileDatabaseManager* { return new MyDatabase; });
    EXPECT_NE(dynamic_cast<MyDatabase*>(TQCFileDatabaseManager::Instance()), nullptr);
    delete db;
    EXPECT_EQ(TQCFileDatabaseManager::AccessInstance(0), nullptr);
}

} // namespace

namespace {
// A folder that knows only folders as children and counts the records of
// other kinds it had to leave out, as the render queue does.
class TCountingFolder : public TTestFolder {
    QC_DECLARE_CLASS(TCountingFolder)
public:
    using TTestFolder::TTestFolder;
    int32_t Unknown = 0;
    int32_t GetUnknownRecordCount() const override { return Unknown; }
    void Unpack(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker, bool& isContainer,
                bool& skipped, bool includeChildren, bool forceChildren) override
    {
        Unknown = 0;
        TTestFolder::Unpack(in, forceClass, keepIDs, linker, isContainer, skipped, includeChildren, forceChildren);
    }

protected:
    void NoteUnknownChildRecord(int16_t) override { ++Unknown; }
};
QC_DEFINE_CLASS(TCountingFolder, {.Name = "TCountingFolder", .Parent = &TTestFolder::StaticClass, .Code = 101,
                                  .ChildClasses = std::vector<TQCClassRef>{&TTestFolder::StaticClass}})
} // namespace

// Records the tree cannot make are left out of the load, and the file they
// came from is never saved over, so that they survive; the error log says so.
TEST_F(FileManager, ATreeWithUnknownRecordsIsNotSavedOverItsFile) {
    TQAppControl* app = TQAppControl::Instance();
    manager_->Clear(false);
    root_ = NewItem<TCountingFolder>(nullptr, 1, "Root");
    file_ = Register(root_.get(), "Data.dat");
    const std::string bytes = TreeFile({"x", "y"});
    WriteFile(app_ + "Data.dat", bytes);
    EXPECT_TRUE(file_->Load(false));
    EXPECT_EQ(root_->GetChildCount(), 0);
    EXPECT_EQ(root_->GetUnknownRecordCount(), 2);
    EXPECT_TRUE(file_->GetLoadFailed());
    auto records = app->LogRecords(0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, 8);
    EXPECT_NE(app->LogText(records[0].id).find("2 record(s) of unknown kinds"), std::string::npos);
    root_->AddChild(101);
    EXPECT_FALSE(file_->Save(true, false));
    EXPECT_NE(file_->GetLastError(), "");
    EXPECT_TRUE(ReadFile(app_ + "Data.dat") == bytes) << "the file is kept as it was";
}
