/*
 * Tests how registered item trees are loaded from and saved to their data files. The database
 * manager decides which folder a file is read from or written to (user, application or
 * installation), and the file manager keeps one entry per root with its flags, modified state and
 * last error. The fixture sets both up over a temporary directory with one tree, "Data.dat". Most
 * tests write bytes into one of the folders, load, change the tree, save, and then compare the
 * files and the reported errors. Both managers are singletons, so each test releases them at its
 * end.
 */
#include "foundation/files/QFileIOManager.h"

#include "foundation/files/QItemFile.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QProcessGate.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Stamped into the files that TreeFile makes and also set as the manager's FileType. The two must
// agree, or every prepared file would be refused as one of another type.
constexpr int32_t kManagedFileType = 8446;

// A folder of the same class code that can make only folders: the records
// of items in its file are of kinds it does not know.
class TNarrowFolder : public TTestFolder {
    // Code 101 is shared with TTestFolder, so a saved TTestFolder passes the check of the root
    // class. The child list lacks class 100, so the records of the items inside cannot be made,
    // and the load fails there and not at the header.
    QC_DECLARE_CLASS(TNarrowFolder)
public:
    using TTestFolder::TTestFolder;
};
QC_DEFINE_CLASS(TNarrowFolder, {.Name = "TNarrowFolder", .Parent = &TTestFolder::StaticClass, .Code = 101,
                                .ChildClasses = std::vector<TQCClassRef>{&TTestFolder::StaticClass}})

// Installation, application and user folders, one registered tree "Data.dat".
class FileManager : public ::testing::Test {
protected:
    void SetUp() override {
        // IDs and observers left by an earlier test are dropped first, and the ID counter is then
        // raised so that new IDs start above a known value.
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::Instance()->RaisePersistentID(100);
        install_ = dir_ / "install/";
        app_ = dir_ / "app/";
        user_ = dir_ / "user/";
        // The installation and application folders are made here but the user folder is not.
        // SetAppFolder ignores a folder that does not exist, so app_ has to be there before the
        // call. Tests that place a file in the user folder create it themselves, and others check
        // that saving does.
        platform::ForceDirectories(install_);
        platform::ForceDirectories(app_);
        db_ = TQCFileDatabaseManager::Instance();
        db_->SetDefaultFolder(install_);
        db_->SetAppFolder(app_);
        db_->SetUserFolder(user_);
        manager_ = TQCFileIOManager::Instance();
        manager_->FileType = kManagedFileType;
        root_ = NewItem<TTestFolder>(nullptr, 1, "Root");
        file_ = Register(root_.get(), "Data.dat");
    }
    void TearDown() override {
        // The file manager goes first, while the root and the database whose resolver its entries
        // use still exist. The root follows, and the observer and ID managers are released only
        // after it.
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
        // The database has to know the name before the manager registers the root, as the entry
        // gets its name and folder through the database's resolver. The last argument is the
        // ManualSaveOnly flag, off here.
        db_->AddFile(root, name);
        return manager_->Register(root, false, db_->Resolver(), nullptr, false);
    }

    // A valid item file of a folder holding the named items.
    static std::string TreeFile(std::initializer_list<const char*> names) {
        // The root is a plain TTestFolder, and its children are made by class code 100. Tests
        // damage the returned bytes at fixed places: the length in bytes 0 to 3, a marker in bytes
        // 4 to 7, the file type from byte 8 and the root's class code from byte 16.
        auto tree = NewItem<TTestFolder>(nullptr, 9, "Saved");
        for (const char* n : names) tree->AddChild(100)->SetDisplayName(n);
        TQByteBuffer buffer;
        PackItemWithHeader(tree.get(), true, buffer, kManagedFileType, 0, 0, true);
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
    // Loading in user mode takes the first folder that holds the file, in the order user,
    // application, installation, and falls back to the user folder when none does. Application
    // mode looks at the application folder alone, even when the other two hold a copy. Saving does
    // not depend on where a copy lies.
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
        // Starts as true so that the two rows expecting false show that the call sets it. It comes
        // out false just when user mode reads a copy from outside the user folder; application
        // mode gives true.
        bool fromUser = true;
        std::string folder;
        db_->ResolveFolder("Data.dat", r.forSave, fromUser, folder);
        EXPECT_EQ(folder, r.folder) << r.name;
        EXPECT_EQ(fromUser, r.fromUser) << r.name;
    }
    // The loop may have left the user folder in place, so it is removed to show that resolving for
    // a save creates it.
    platform::DeleteTree(user_);
    bool fromUser = true;
    std::string folder;
    db_->UserMode = true;
    db_->ResolveFolder("Data.dat", true, fromUser, folder);
    EXPECT_TRUE(platform::DirectoryExists(user_)); // made for saving
    // A folder that does not exist is not taken over, and the former one stays in force.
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
    // The content came from the installation folder, so the user has no copy yet. The tree counts
    // as modified so that the next ordinary save writes one.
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
    // On a file system that tells case apart, "Data.dat" does not open this file, so the loader
    // has to match the folder's names without regard to case.
    WriteFile(install_ + "DATA.DAT", TreeFile({"upper"}));
    EXPECT_TRUE(file_->Load(false));
    EXPECT_EQ(Names(), std::vector<std::string>{"upper"});
}

TEST_F(FileManager, ModifiedTracking) {
    WriteFile(app_ + "Data.dat", TreeFile({"a", "b"}));
    manager_->LoadAll(true);
    ASSERT_EQ(Names().size(), 2u);
    EXPECT_FALSE(file_->GetModified());
    // What counts as a change is what alters the data: captions, values at any depth and new
    // children. Selecting or expanding an item is a matter of the view and must not cause a save.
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
        // Cleared for each row, as one counted change would otherwise make the rows after it pass
        // or fail for the wrong reason.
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
    // Being read-only does not hinder loading; the refusal comes with the save.
    ASSERT_TRUE(file_->Load(false));
    root_->AddChild(100)->SetDisplayName("new");
    EXPECT_FALSE(file_->Save(false, false));
    EXPECT_EQ(file_->GetLastError(), "File is read-only (" + user_ + "Data.dat)");
    // Saving all does not stop at the refused file or throw. It puts a pair into Errors: the text
    // and the entry it belongs to.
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
    // SaveOnce without AllowCreate means that the file is only ever read, so nothing is created
    // even on a direct request. SaveAll passes over such an entry without reporting an error.
    EXPECT_FALSE(file_->Save(true, false));
    manager_->SaveAll(true, true);
    EXPECT_TRUE(manager_->Errors.empty());
    EXPECT_FALSE(platform::FileExists(user_ + "Data.dat"));

    // With AllowCreate as well, the file is written as long as it does not exist. After that the
    // SaveOnce rule protects it, so the item added as "later" never reaches the disk.
    file_->AllowCreate = true;
    EXPECT_TRUE(file_->Save(true, false));
    std::string first = ReadFile(user_ + "Data.dat");
    root_->AddChild(100)->SetDisplayName("later");
    EXPECT_FALSE(file_->Save(true, false));
    EXPECT_TRUE(ReadFile(user_ + "Data.dat") == first);
}

TEST_F(FileManager, RegistrationAndManualSaveOnly) {
    // Registering a root a second time returns the existing entry and leaves its flags alone: both
    // flags are passed as true here and stay false.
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
    // The argument says whether entries for manual saving are counted. SaveAll takes the same
    // choice as its second argument, so the first SaveAll below leaves Manual.dat out and the
    // second writes it.
    EXPECT_FALSE(manager_->AnyModified(false));
    EXPECT_TRUE(manager_->AnyModified(true));
    manager_->SaveAll(false, false);
    EXPECT_FALSE(platform::FileExists(app_ + "Manual.dat"));
    manager_->SaveAll(false, true);
    EXPECT_TRUE(platform::FileExists(app_ + "Manual.dat"));

    manual->AddChild(100);
    // With true, the pending change is saved before the entry is dropped. The file held one child
    // after the last save, so the two read back below prove that this call wrote it.
    manager_->Unregister(manual.get(), true);
    EXPECT_EQ(manager_->Count(), 1);
    EXPECT_EQ(manager_->FindFile(manual.get()), nullptr);
    std::unique_ptr<TTestFolder> reread = NewItem<TTestFolder>(nullptr, 4, "Re");
    int32_t caller = 0;
    std::string error;
    ASSERT_TRUE(LoadItemFromFile(reread.get(), kManagedFileType, caller, 101, true, false, app_ + "Manual.dat", true, false, error));
    EXPECT_EQ(reread->GetChildCount(), 2);
}

TEST_F(FileManager, DestroyedRootIsForgotten) {
    auto temp = NewItem<TTestFolder>(nullptr, 5, "Temp");
    TQCFileIOManItem* t = Register(temp.get(), "Temp.dat");
    // The entry outlives its root and must notice that it is gone. Its pointer becomes null, and
    // single as well as collective loads and saves have to cope with that.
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
    // The switch in the application control outranks a direct request to save. Once it is back on,
    // the same change can still be written.
    EXPECT_FALSE(file_->Save(true, false));
    EXPECT_FALSE(platform::FileExists(app_ + "Data.dat"));
    app->SaveEnabled = true;
    EXPECT_TRUE(file_->Save(false, false));
}

// A file that fails to load is moved aside whole, under a name never used
// before; the tree starts afresh, saves normally and loads back; the error
// and the log line name the file, the reason and where it went.
TEST_F(FileManager, AFailedLoadMovesTheFileAsideAndTheTreeStartsAfresh) {
    TQAppControl* app = TQAppControl::Instance();
    std::string good = TreeFile({"one", "two"});
    std::string enciphered = good;
    // Only the marker after the length is changed, the body stays as it was. The loader has to
    // refuse the file by this marker, before it tries to read any records.
    enciphered[4] = 0x3D, enciphered[5] = 0x1E, enciphered[6] = static_cast<char>(0xA1), enciphered[7] = 0x06;
    std::string otherType = good;
    otherType[8] ^= 1;
    std::string otherClass = good;
    // Puts the class code of an ordinary item where the file has that of its root folder, so the
    // header no longer fits the tree it is loaded into.
    otherClass[16] = 100;
    std::string randomBytes(800, '\0');
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(46);
    for (char& c : randomBytes) c = static_cast<char>(random());
    struct Row {
        const char* name;
        std::string bytes;
        bool narrow; // a root that cannot make the file's records
        const char* reason;
    } rows[] = {
        {"truncated", good.substr(0, good.size() - 3), false, ""},
        {"truncated with its length fixed", [&] {
             std::string b = good.substr(0, good.size() - 3);
             // Writes the new size into the first four bytes, lowest byte first: a size of 300
             // becomes 44, 1, 0, 0. The length then agrees with the cut file, and the damage has
             // to be found while the records are read.
             uint32_t n = static_cast<uint32_t>(b.size());
             for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(n >> (8 * i));
             return b;
         }(), false, "Damaged data"},
        {"enciphered", enciphered, false, "Data is encrypted"},
        {"other file type", otherType, false, ""},
        {"other root class", otherClass, false, "Incorrect file format"},
        {"not an item file", std::string(100, 'z'), false, ""},
        {"random bytes", randomBytes, false, ""},
        {"records of unknown kinds", good, true, "2 record(s) of unknown kinds."},
        {"empty", "", false, ""},
    };
    // The folder path is put into the pattern with its special characters escaped, so that a dot
    // in it matches only a dot. After the name come eight digits for the date, four for the time
    // and, if that name is taken, a counter.
    const std::regex asideName(std::regex_replace(app_, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                               R"(Data\.dat\.damaged-\d{8}-\d{4}(-\d+)?)");
    // The files moved aside stay in the folder from row to row. Rows that run within the same
    // minute therefore need different counters, and a name given twice shows up as a failed
    // insert.
    std::set<std::string> asides;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The entries refer to the old root, so they are cleared before the next line replaces it.
        manager_->Clear(false);
        root_ = r.narrow ? NewItem<TNarrowFolder>(nullptr, 1, "Root") : NewItem<TTestFolder>(nullptr, 1, "Root");
        // A value of the root itself, set before the load, shows whether a failed load has already
        // overwritten part of the root.
        root_->FS = "before";
        file_ = Register(root_.get(), "Data.dat");
        WriteFile(app_ + "Data.dat", r.bytes);
        manager_->LoadAll(false);
        ASSERT_EQ(manager_->Errors.size(), 1u);
        const std::string aside = file_->GetSetAsideName();
        EXPECT_TRUE(std::regex_match(aside, asideName)) << aside;
        EXPECT_TRUE(asides.insert(aside).second) << "a name used before: " << aside;
        EXPECT_TRUE(ReadFile(aside) == r.bytes);
        EXPECT_FALSE(platform::FileExists(app_ + "Data.dat"));
        const std::string& text = manager_->Errors[0].first;
        // Searching backwards from position 0 can only match at the very start, so this checks
        // what the text begins with.
        EXPECT_EQ(text.rfind("Test Folder could not be loaded from " + app_ + "Data.dat: ", 0), 0u) << text;
        EXPECT_NE(text.find(r.reason), std::string::npos) << text;
        EXPECT_NE(text.find("moved to " + aside + ";"), std::string::npos) << text;
        auto records = app->LogRecords(2);
        ASSERT_FALSE(records.empty());
        // Earlier rows have logged their failures too, so the last record is the one that belongs
        // to this row.
        EXPECT_EQ(records.back().code, 6);
        EXPECT_EQ(app->LogText(records.back().id), text);
        // Afresh: nothing of the file, the root as it was.
        EXPECT_EQ(root_->GetChildCount(), 0);
        EXPECT_EQ(root_->GetDisplayName(), "Root");
        EXPECT_EQ(root_->FS, "before");
        EXPECT_FALSE(file_->GetModified());
        // Once the bad file is out of the way nothing stands against saving, so the failure is not
        // kept as a lasting state.
        EXPECT_FALSE(file_->GetLoadFailed());
        // The narrow root can only make folders, so it gets a child of class 101 where the others
        // get 100.
        root_->AddChild(r.narrow ? 101 : 100)->SetDisplayName("new");
        manager_->SaveAll(false, false);
        EXPECT_TRUE(manager_->Errors.empty());
        EXPECT_TRUE(ReadFile(aside) == r.bytes);
        root_->ClearChildren();
        ASSERT_TRUE(file_->Load(false)) << file_->GetLastError();
        EXPECT_EQ(Names(), (std::vector<std::string>{"new"}));
        platform::DeleteFile(app_ + "Data.dat");
    }
}

// The name beside the file is never one that exists: a counter follows the
// date and minute.
TEST_F(FileManager, TheNameAsideIsNeverReused) {
    std::vector<std::string> taken;
    // The clock may pass into the next minute between here and the load, so names are taken for
    // this minute and the next.
    for (std::time_t t : {std::time(nullptr), std::time(nullptr) + 60}) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M", &local);
        // For each minute the plain name and the one with "-2" are taken, so the first free name
        // ends in "-3". That makes taken[0] and taken[2] the two plain names compared below.
        for (const char* suffix : {"", "-2"}) taken.push_back(app_ + "Data.dat.damaged-" + stamp + suffix);
    }
    for (const auto& name : taken) WriteFile(name, "taken " + name);
    WriteFile(app_ + "Data.dat", "damaged");
    EXPECT_FALSE(file_->Load(false));
    const std::string aside = file_->GetSetAsideName();
    EXPECT_TRUE(aside == taken[0] + "-3" || aside == taken[2] + "-3") << aside;
    EXPECT_EQ(ReadFile(aside), "damaged");
    for (const auto& name : taken) EXPECT_EQ(ReadFile(name), "taken " + name);
}

// A damaged user file gives way to the installed copy, as at a first start;
// the installed copy is never moved.
TEST_F(FileManager, ADamagedUserFileGivesWayToTheInstalledCopy) {
    db_->UserMode = true;
    platform::ForceDirectories(user_);
    const std::string installed = TreeFile({"shipped"});
    WriteFile(install_ + "Data.dat", installed);
    WriteFile(user_ + "Data.dat", "damaged");
    // False although the tree gets filled from the installed copy: the result speaks of the user's
    // file, which was damaged. A caller must not take false to mean an empty tree.
    EXPECT_FALSE(file_->Load(false));
    EXPECT_EQ(ReadFile(file_->GetSetAsideName()), "damaged");
    EXPECT_EQ(Names(), (std::vector<std::string>{"shipped"}));
    EXPECT_TRUE(file_->GetModified());
    // The save goes into the user folder, where the damaged file has made room, and leaves the
    // installed copy as it was.
    EXPECT_TRUE(file_->Save(false, false));
    EXPECT_TRUE(ReadFile(install_ + "Data.dat") == installed);
    // A damaged installed copy stays where it is; the user's file is made.
    platform::DeleteFile(user_ + "Data.dat");
    WriteFile(install_ + "Data.dat", "damaged too");
    root_->ClearChildren();
    EXPECT_FALSE(file_->Load(false));
    // No name, as nothing was moved. The error text still names the installed file, so the failure
    // can be traced.
    EXPECT_EQ(file_->GetSetAsideName(), "");
    EXPECT_NE(file_->GetLastError().find(install_ + "Data.dat"), std::string::npos) << file_->GetLastError();
    EXPECT_EQ(ReadFile(install_ + "Data.dat"), "damaged too");
    root_->AddChild(100);
    EXPECT_TRUE(file_->Save(false, false));
    EXPECT_EQ(ReadFile(install_ + "Data.dat"), "damaged too");
}

// One LoadAll reads each folder once to match names without regard to case;
// a file it moves aside is not found again through what it read, and the
// next LoadAll reads the folders anew.
TEST_F(FileManager, OneLoadAllMatchesNamesIgnoringCaseAndForgetsAFileMovedAside) {
    db_->UserMode = true;
    platform::ForceDirectories(user_);
    auto other = NewItem<TTestFolder>(nullptr, 2, "Other");
    Register(other.get(), "Other.dat");
    // All three files differ in case from the registered names, so each of them is found only
    // through the folder listings. This one is damaged and is moved away in the middle of the
    // load.
    WriteFile(user_ + "DATA.DAT", "damaged");
    WriteFile(install_ + "data.dat", TreeFile({"shipped"}));
    WriteFile(user_ + "other.DAT", TreeFile({"mine"}));
    manager_->LoadAll(false);
    ASSERT_EQ(manager_->Errors.size(), 1u);
    EXPECT_EQ(manager_->Errors[0].second, file_);
    EXPECT_EQ(ReadFile(file_->GetSetAsideName()), "damaged");
    // If the listing read before the move were used unchanged, the loader would look for this name
    // again and miss the installed copy.
    EXPECT_FALSE(platform::FileExists(user_ + "DATA.DAT"));
    // The installed copy, as at a first start, not the name moved away.
    EXPECT_EQ(Names(), std::vector<std::string>{"shipped"});
    ASSERT_EQ(other->GetChildCount(), 1);
    EXPECT_EQ(other->GetChild(0)->GetDisplayName(), "mine");

    // Files that came since the last load are found by the next.
    WriteFile(user_ + "data.Dat", TreeFile({"saved"}));
    // Other.dat moves from the user to the application folder, so a listing kept from the first
    // load would point to a file that is gone and would miss the new one.
    platform::DeleteFile(user_ + "other.DAT");
    WriteFile(app_ + "OTHER.DAT", TreeFile({"app"}));
    root_->ClearContents();
    other->ClearContents();
    manager_->LoadAll(false);
    EXPECT_TRUE(manager_->Errors.empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"saved"});
    ASSERT_EQ(other->GetChildCount(), 1);
    EXPECT_EQ(other->GetChild(0)->GetDisplayName(), "app");
    manager_->Unregister(other.get(), false);
}

// When the file cannot be moved aside it is kept and never saved over.
TEST_F(FileManager, AFileThatCannotBeMovedIsNotSavedOver) {
    WriteFile(app_ + "Data.dat", "damaged");
    {
        testsupport::Unprivileged unprivileged; // the folder is not the loader's to change
        EXPECT_FALSE(file_->Load(false));
    }
    // The bad file still lies under its own name, so the failure has to be remembered. This flag
    // is what makes the save below refuse, even though the folder can be written to again by then.
    EXPECT_TRUE(file_->GetLoadFailed());
    EXPECT_EQ(file_->GetSetAsideName(), "");
    EXPECT_NE(file_->GetLastError().find("could not be moved aside"), std::string::npos) << file_->GetLastError();
    root_->AddChild(100);
    EXPECT_FALSE(file_->Save(true, false));
    EXPECT_EQ(ReadFile(app_ + "Data.dat"), "damaged");
}

// The reader flag lets a file of another file type load; without it such a
// file is refused. The loaded notice of the unpacking is no change.
TEST_F(FileManager, ReaderFlagPassesOverTheFileType) {
    std::string other = TreeFile({"x", "y"});
    // Changes the file type in the header and nothing else, so the same bytes can be refused first
    // and accepted later.
    other[8] ^= 1;
    WriteFile(app_ + "Data.dat", other);
    EXPECT_FALSE(file_->Load(false));
    EXPECT_EQ(root_->GetChildCount(), 0);
    EXPECT_TRUE(ReadFile(file_->GetSetAsideName()) == other);
    // The refused load moved the file aside, so it has to be written again before the second try.
    WriteFile(app_ + "Data.dat", other);
    file_->ReaderFlag = 1;
    EXPECT_TRUE(file_->Load(false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(file_->GetModified());
    EXPECT_FALSE(file_->GetLoadFailed());
}

TEST_F(FileManager, MissingFileIsLoggedAndNotAnErrorText) {
    TQAppControl* app = TQAppControl::Instance();
    manager_->LoadAll(false);
    // A missing file does get an entry in Errors, but with an empty text. A caller that shows the
    // errors has to expect this, as the message itself goes to the log alone.
    ASSERT_EQ(manager_->Errors.size(), 1u);
    EXPECT_EQ(manager_->Errors[0].first, "");
    auto records = app->LogRecords(2);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, 7);
    EXPECT_EQ(app->LogText(records[0].id), "Test Folder - File not found (" + app_ + "Data.dat)");
    // There is no file whose content could be lost, so saving is not blocked.
    EXPECT_FALSE(file_->GetLoadFailed());
    root_->AddChild(100);
    EXPECT_TRUE(file_->Save(false, false)); // a missing file is simply created
}

TEST_F(FileManager, LoadOnDemandIsSkipped) {
    WriteFile(app_ + "Data.dat", TreeFile({"x"}));
    // The flag holds back a direct Load as well as LoadAll, and the skipped entry is not reported
    // as an error.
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
    // LoadAll runs here inside a process that the caller has started, and its steps appear as
    // status texts of that process. A start that was refused would not give a positive number.
    ASSERT_GT(gate->StartProcess("Loading data", false, crHourGlass, false), 0);
    manager_->LoadAll(false);
    gate->EndProcess(false);
    // The order matters: the load is announced, the file is fetched and only then unpacked. The
    // empty texts around them come from the start and the end of the work.
    EXPECT_EQ(texts, (std::vector<std::string>{"", "Loading Test Folder", "Retrieving Test Folder", "Unpacking Test Folder",
                                               "", ""}));
}

TEST_F(FileManager, CounterFile) {
    db_->CounterFileName = "Brakon.cnt";
    TQUniqueIDManager::Instance()->RaisePersistentID(5000);
    manager_->SaveAll(false, false);
    std::string bytes = ReadFile(app_ + "Brakon.cnt");
    ASSERT_EQ(bytes.size(), 4u);
    // Raising the ID to 5000 leaves the counter one higher. The file holds four bytes with the
    // lowest first: 5001 is 0x1389, so the first byte is 0x89 and the second 0x13.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8, 5001);
    // The temporary file used for writing must not remain beside the finished one.
    EXPECT_FALSE(platform::FileExists(app_ + "Brakon.cnt.$$$"));

    // Drops the counter in memory, so that the value read next has to come from the file. The
    // saved 5001 comes back as 5002, which keeps new IDs above those in use.
    TQUniqueIDManager::ReleaseInstance();
    db_->LoadUniqueIDs();
    EXPECT_EQ(TQUniqueIDManager::Instance()->GetPersistentCounter(), 5002);

    // A short counter file is an error of the load, not a crash.
    WriteFile(app_ + "Brakon.cnt", "ab");
    EXPECT_THROW(db_->LoadUniqueIDs(), EQSFileIOError);
    // A sound data file adds no error of its own, so the single one expected is that of the
    // counter. It belongs to no registered tree, hence the null entry beside its text.
    WriteFile(app_ + "Data.dat", TreeFile({"x"}));
    manager_->LoadAll(false);
    ASSERT_EQ(manager_->Errors.size(), 1u);
    EXPECT_EQ(manager_->Errors[0].second, nullptr);
    EXPECT_EQ(manager_->Errors[0].first, "The ID counter file " + app_ + "Brakon.cnt is too short.");

    db_->SaveCounter = false;
    // Two bytes that no real save would produce, so any write would show.
    WriteFile(app_ + "Brakon.cnt", "ab");
    db_->SaveUniqueIDs();
    EXPECT_EQ(ReadFile(app_ + "Brakon.cnt"), "ab");

    // A read-only counter file, saved at every autosave: each save fails,
    // and none leaves a file behind.
    db_->SaveCounter = true;
    WriteFile(app_ + "Brakon.cnt", "abcd");
    platform::SetReadOnly(app_ + "Brakon.cnt", true);
    // The whole folder is compared before and after, so a temporary file left by any of the three
    // failed saves would be noticed, whatever its name.
    const auto before = testsupport::FolderFiles(app_);
    for (int autosave = 0; autosave < 3; ++autosave) EXPECT_THROW(db_->SaveUniqueIDs(), EQSFileIOError);
    EXPECT_EQ(testsupport::FolderFiles(app_), before);
    platform::SetReadOnly(app_ + "Brakon.cnt", false);
}

// The load/save state machine of one registered file, one row per starting
// state: where the file lies and what it holds, the registration's flags, and
// what loading, then changing the tree and saving, do.
TEST_F(FileManager, LoadSaveStateMachine) {
    // The values serve as indexes into the folders array further down, so the two must keep the
    // same order: None is the empty entry, User 1, App 2 and Installed 3.
    enum Place { None, User, App, Installed };
    // ReadOnly leaves the bytes sound and changes the attribute of the file, while Damaged and
    // Enciphered change the bytes.
    enum Content { Good, Damaged, Enciphered, ReadOnly };
    // The rows show how the flags combine. SaveOnce without AllowCreate marks data that is only
    // read, so a damaged file stays where it is. With AllowCreate it is a default that can be made
    // again, so a damaged one is moved aside and written anew. A copy read from outside the user
    // folder in user mode leaves the tree modified.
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
        {"damaged file, moved aside", true, User, Damaged, false, false, false, false, false, true, User},
        {"enciphered file, moved aside", true, User, Enciphered, false, false, false, false, false, true, User},
        {"damaged installed copy, kept", true, Installed, Damaged, false, false, false, false, false, true, User},
        {"damaged read-only data, kept", true, User, Damaged, true, false, false, false, false, false, None},
        {"damaged default, moved aside", true, User, Damaged, true, true, false, false, false, true, User},
        {"read-only file", true, User, ReadOnly, false, false, false, true, false, false, None},
        {"read-only data tree", true, Installed, Good, true, false, false, true, true, false, None},
        {"default made once", true, None, Good, true, true, false, false, false, true, User},
        {"default not overwritten", true, User, Good, true, true, false, true, false, false, None},
        {"load on demand", true, User, Good, false, false, true, false, false, true, User},
    };
    const std::string good = TreeFile({"a"});
    for (const auto& r : rows) {
        // Entries of the previous row go before their root is replaced, and with them the flags
        // that row had set.
        manager_->Clear(false);
        for (const auto& f : {user_, app_, install_}) {
            platform::ForceDirectories(f);
            // A row may have left its file read-only, and this has to be undone before the file is
            // deleted and a new one written.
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
        // Two bytes are cut off and the length at the front is not corrected.
        if (r.content == Damaged) bytes.resize(bytes.size() - 2);
        if (r.content == Enciphered) bytes[4] = 0x3D, bytes[5] = 0x1E, bytes[6] = static_cast<char>(0xA1), bytes[7] = 0x06;
        const std::string folders[] = {"", user_, app_, install_};
        if (r.place != None) {
            WriteFile(folders[r.place] + "Data.dat", bytes);
            if (r.content == ReadOnly) platform::SetReadOnly(folders[r.place] + "Data.dat", true);
        }
        EXPECT_EQ(file_->Load(false), r.loads) << r.name;
        EXPECT_EQ(file_->GetModified(), r.modifiedAfterLoad) << r.name;
        // Every row changes the tree, also where loading failed, so a save that writes nothing was
        // refused and did not merely find nothing to do.
        root_->AddChild(100)->SetDisplayName("changed");
        EXPECT_EQ(file_->Save(false, false), r.saves) << r.name;
        for (Place p : {User, App, Installed}) {
            std::string now = ReadFile(folders[p] + "Data.dat");
            // A folder counts as written if its file differs from what the row put there, or from
            // nothing where the row put no file. For "application copy in user mode" the
            // application file is unchanged and the user folder gains one, so only User counts.
            // This relies on ReadFile giving an empty string for a missing file.
            bool written = now != (p == r.place ? bytes : std::string());
            EXPECT_EQ(written, p == r.writtenTo) << r.name << " folder " << p;
        }
        platform::SetReadOnly(user_ + "Data.dat", false);
    }
}

// Every truncated prefix of a data file fails to load, without a fault; the
// prefix lies aside whole and the tree is empty.
TEST_F(FileManager, EveryTruncatedDataFileIsMovedAsideWhole) {
    const std::string good = TreeFile({"one", "two", "three"});
    // Starts with an empty file and stops one byte short of the whole, since the complete file
    // would load.
    for (size_t length = 0; length < good.size(); ++length) {
        std::string bytes = good.substr(0, length);
        // From four bytes on there is room for the length, and it is made to match the cut.
        // Otherwise a wrong length could hide how the reader copes with records that break off.
        if (length >= 4) {
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(length) >> (8 * i));
        }
        WriteFile(app_ + "Data.dat", bytes);
        EXPECT_FALSE(file_->Load(false)) << length;
        // Stops at the first mismatch, as the deletion below would otherwise remove the file that
        // shows what went wrong.
        ASSERT_TRUE(ReadFile(file_->GetSetAsideName()) == bytes) << length;
        platform::DeleteFile(file_->GetSetAsideName()); // the next one may take the same name
        EXPECT_EQ(root_->GetChildCount(), 0) << length;
        // The same entry is used for all lengths, so a failure that stuck to it would affect the
        // rounds that follow.
        EXPECT_FALSE(file_->GetLoadFailed()) << length;
    }
}

TEST(FileManagerSingletons, AccessFunctions) {
    // Requests outside the known range throw and do not fall back to creating or returning an
    // instance.
    EXPECT_THROW(TQCFileIOManager::AccessInstance(3), EQSError);
    EXPECT_THROW(TQCFileDatabaseManager::AccessInstance(-1), EQSError);
    struct MyDatabase : TQCFileDatabaseManager {};
    auto* db = TQCFileDatabaseManager::Instance([]() -> TQCFileDatabaseManager* { return new MyDatabase; });
    // Asking again without a factory returns the object made by the first request, so a program
    // that wants its own class has to ask before anyone else does.
    EXPECT_NE(dynamic_cast<MyDatabase*>(TQCFileDatabaseManager::Instance()), nullptr);
    delete db;
    // Deleting the object directly also clears the stored pointer, so the next request does not
    // get a dangling one.
    EXPECT_EQ(TQCFileDatabaseManager::AccessInstance(0), nullptr);
}

} // namespace

