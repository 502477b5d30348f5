/*
 * Runs the application controller in a sandbox made of a scratch registry, a temporary home folder
 * and a subclass whose identity, options, clock and program folder a test can set. The subclass's
 * hooks note each step in a list instead of doing real work. The fixture makes that subclass the
 * shared instance before each test and releases it afterwards, while tests that need other stored
 * folders build further controllers on the stack. The checks look at visible results: registry
 * keys, found paths, log records, the order of steps, and which singletons are gone after the
 * release.
 */
#include "foundation/app/QAppControl.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/app/QConfigManager.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QProcessGate.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

namespace {

using testsupport::TempDir;

// Its answers come from public fields, so a test can change version, options or clock between two
// calls on the same object.
class Product : public TQAppControl {
public:
    std::string version = "8.42";
    uint32_t options = 0;
    // What TimeOfDayNow returns. The value 0.5 turns up in a log record as 5000000.
    double clock = 0.5;
    std::vector<std::string> steps;
    // Empty leaves the choice to the base class. Any other value is returned as it is, so the
    // tests set it with its trailing slash.
    std::string exeFolder;

    void GetAppInfo(TQAppInfo& info) override {
        info.productId = 8446;
        info.edition = "";
        info.name = "Brakon";
        info.version = version;
    }
    uint32_t Options() override { return options; }
    std::string ExeFolder() override { return exeFolder.empty() ? TQAppControl::ExeFolder() : exeFolder; }
    // Notes only ask; the value of all does not reach the list.
    void SaveAppData(bool ask, bool all) override { steps.push_back(std::string("save ask=") + (ask ? "1" : "0")); }
    void LoadAppData(bool all) override { steps.push_back("load"); }
    // Including the path of the open key lets the list of steps also prove which key was opened.
    void ReadSettings(platform::Registry& key) override { steps.push_back("read " + key.CurrentPath()); }
    // Writes a real value, so a test can read it back and see that the right key was open for
    // writing.
    void WriteSettings(platform::Registry& key) override {
        steps.push_back("write");
        key.WriteString("Last Loaded Scheme", "Topo");
    }
    void ConfigChanged(TQConfigManager*) override { steps.push_back("config"); }

protected:
    double TimeOfDayNow() override { return clock; }
};

class AppControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment is redirected before the controller exists, so that no folder lookup can
        // reach the real home.
        std::string home = platform::NativePath(dir_ / "home");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        // The cast holds only if this call created the object, so no earlier instance may be left
        // over; TearDown sees to that.
        app_ = static_cast<Product*>(TQAppControl::Instance([]() -> TQAppControl* { return new Product; }));
    }
    void TearDown() override {
        // Also runs after tests that have already released the controller, so releasing when there
        // is none must do nothing.
        TQAppControl::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }

    // Members are destroyed in reverse order after TearDown, so the controller is gone before the
    // folder, and the folder before the registry.
    testsupport::ScratchRegistry registry_;
    TempDir dir_;
    // Not owned here. A test that releases the shared instance has to set it to null.
    Product* app_ = nullptr;
};

TEST_F(AppControl, IdentityAndRegistryKeys) {
    EXPECT_EQ(TQAppControl::AccessInstance(0), app_);
    EXPECT_EQ(app_->AppTitle(), "Brakon 8.42");
    EXPECT_EQ(app_->ProductId(), 8446);
    // The key takes the version up to its dot and adds .00, so 8.42 gives 8.00 and an 8.43 would
    // use the same keys.
    EXPECT_EQ(app_->RegistryKey(), "Software\\Qorvel Software\\Brakon\\8.00\\");
    EXPECT_EQ(app_->DefaultsKey(), "Software\\Qorvel Software\\Brakon\\8.00\\Defaults\\");
    EXPECT_EQ(app_->DialogsKey(), "Software\\Qorvel Software\\Brakon\\8.00\\Dialogs\\");
    EXPECT_EQ(app_->UpdatesKey(), "Software\\Qorvel Software\\Brakon\\8.00\\Updates\\");
    EXPECT_EQ(app_->SettingsKey(), "Software\\Qorvel Software\\Brakon\\8.00\\Settings\\");
    EXPECT_THROW(TQAppControl::AccessInstance(7), EQSError);

    // Without a dot the part taken from the version is empty, which leaves just ".00" in the key.
    Product noDot;
    noDot.version = "842";
    EXPECT_EQ(noDot.RegistryKey(), "Software\\Qorvel Software\\Brakon\\.00\\");
    // The plain base class answers with its own default title and product id.
    TQAppControl base;
    EXPECT_EQ(base.AppTitle(), "Qorvel Application 1.00");
    EXPECT_EQ(base.ProductId(), 1000);
}

TEST_F(AppControl, FoldersFromTheRegistryOrTheShellFolders) {
    EXPECT_EQ(app_->UserFolder(), platform::FromNativePath(std::getenv("XDG_DATA_HOME")) + "/Qorvel Software/Brakon/");
    // Nothing stored: the folder of the running program.
    EXPECT_EQ(app_->AppFolder(), app_->ExeFolder());
    EXPECT_FALSE(app_->AppFolder().empty());
    Product elsewhere;
    elsewhere.exeFolder = dir_ / "bin/";
    EXPECT_EQ(elsewhere.AppFolder(), dir_ / "bin/");

    // Created before the values are written and still sees them: the folders are looked up when
    // asked for, not in the constructor.
    Product other;
    platform::ForceDirectories(dir_ / "user");
    platform::ForceDirectories(dir_ / "install");
    WriteRegString(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon", "User Path", dir_ / "user");
    WriteRegString(HKEY_CURRENT_USER, other.RegistryKey(), "Path", dir_ / "install");
    // The values were stored without a trailing slash; the folders come back with one.
    EXPECT_EQ(other.UserFolder(), dir_ / "user/");
    EXPECT_EQ(other.AppFolder(), dir_ / "install/");

    // A stored folder that does not exist gives way to the next source.
    Product missing;
    WriteRegString(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon", "User Path", dir_ / "gone");
    WriteRegString(HKEY_CURRENT_USER, missing.RegistryKey(), "Path", dir_ / "gone");
    // The next source for the application folder, used once the path in the user's own key has
    // failed. For the user folder the lookup falls back to the data home.
    WriteRegString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Brakon", "Path",
                   dir_ / "machine");
    EXPECT_EQ(missing.UserFolder(), platform::FromNativePath(std::getenv("XDG_DATA_HOME")) + "/Qorvel Software/Brakon/");
    EXPECT_EQ(missing.AppFolder(), dir_ / "machine/");
}

// New names go to the front, and the list holds eight.
TEST_F(AppControl, RecentFiles) {
    for (int i = 1; i <= 8; ++i) app_->AddRecentFile("file" + std::to_string(i));
    EXPECT_EQ(app_->RecentFiles.front(), "file8");
    EXPECT_EQ(app_->RecentFiles[4], "file4");
    // The name is trimmed and then moved instead of added again. The order 8 7 6 5 4 3 2 1 becomes
    // 4 8 7 6 5 3 2 1, so index 4 now holds file5.
    app_->AddRecentFile("  file4 ");
    EXPECT_EQ(app_->RecentFiles.size(), 8u);
    EXPECT_EQ(app_->RecentFiles.front(), "file4");
    EXPECT_EQ(app_->RecentFiles[4], "file5");
    // Nothing is left after trimming, so the list stays as it is. Adding file9 then pushes out
    // file1, and file2 becomes the last.
    app_->AddRecentFile("   ");
    app_->AddRecentFile("file9");
    EXPECT_EQ(app_->RecentFiles.size(), 8u);
    EXPECT_EQ(app_->RecentFiles.front(), "file9");
    EXPECT_EQ(app_->RecentFiles.back(), "file2");
}

// The arguments are the log, a code, whether a repeat may be merged, and the text.
TEST_F(AppControl, MessageLogMergesRepeatsOfItsOwnRecords) {
    app_->clock = 0.25;
    app_->LogMessage(2, 6, true, "Unpacking failed");
    app_->clock = 0.5;
    app_->LogMessage(2, 6, true, "Unpacking failed");
    auto records = app_->LogRecords(2);
    ASSERT_EQ(records.size(), 1u);
    // The merged record carries the time of the repeat, 0.5, and not that of the first message,
    // 0.25.
    EXPECT_EQ(records[0].time, 5000000);
    EXPECT_EQ(records[0].kind, 1);
    EXPECT_EQ(app_->LogText(records[0].id), "Unpacking failed");

    // Another code, or merge off, gives a new record.
    app_->LogMessage(2, 7, true, "Unpacking failed");
    app_->LogMessage(2, 7, false, "Unpacking failed");
    // One merged record, one with code 7 and one with merging off make three.
    EXPECT_EQ(app_->LogRecords(2).size(), 3u);

    // The same text written last into another log does not merge into this one.
    app_->LogMessage(0, 23, false, "Error A");
    app_->LogMessage(1, 3, false, "Shared text");
    // "Shared text" is the newest text overall, but the newest record of log 0 is still "Error A".
    // A repeat has to be judged against the last record of its own log.
    app_->LogMessage(0, 23, true, "Shared text");
    auto errors = app_->LogRecords(0);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(app_->LogText(errors[0].id), "Error A");
    EXPECT_EQ(app_->LogText(errors[1].id), "Shared text");

    // Records that are not texts merge by kind, id, code and detail.
    app_->AddLogEntry(1, 2, true, "", 4, 5, 6);
    app_->AddLogEntry(1, 2, true, "", 4, 5, 6);
    app_->AddLogEntry(1, 2, true, "", 4, 5, 7);
    // "Shared text" from above, the pair that merged, and the entry whose last value is 7 instead
    // of 6.
    EXPECT_EQ(app_->LogRecords(1).size(), 3u);
}

// New text records reach the hook with their log; repeats merged into the
// newest record and records that are not texts do not.
TEST_F(AppControl, NewLogTextsReachTheHook) {
    std::vector<std::string> heard;
    app_->OnLogText = [&](int log, const std::string& text) { heard.push_back(std::to_string(log) + " " + text); };
    app_->LogMessage(2, 6, true, "Unpacking failed");
    app_->LogMessage(2, 6, true, "Unpacking failed"); // merged
    // With merging off the same text is a new record, so the hook hears it again.
    app_->LogMessage(2, 6, false, "Unpacking failed");
    app_->LogMessage(0, 1, true, "File not found");
    app_->AddLogEntry(1, 2, false, "", 4, 5, 6);
    EXPECT_EQ(heard, (std::vector<std::string>{"2 Unpacking failed", "2 Unpacking failed", "0 File not found"}));
}

// Worker threads log at the same time as the GUI thread reads the logs: every
// text is kept once with its own number, and the hook hears each new text once,
// on the thread that logged it, free to log again (here an echo into log 1).
TEST_F(AppControl, LogsTakeTextsFromSeveralThreadsAtOnce) {
    // 4 * 50 = 200 texts stay below the 500 records that log 0 holds. Larger numbers would start
    // overwriting and break the checks below.
    constexpr int kThreads = 4, kTexts = 50;
    std::mutex heardLock;
    std::map<std::string, std::thread::id> heard;
    app_->OnLogText = [&](int log, const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(heardLock);
            // emplace reports false for a key already present, so a text heard twice fails here.
            EXPECT_TRUE(heard.emplace(std::to_string(log) + " " + text, std::this_thread::get_id()).second) << text;
        }
        // The braces above release the lock first: this call enters the hook again on the same
        // thread, and std::mutex cannot be locked twice by one thread. Echoing only log 0 keeps
        // the echo from echoing itself without end.
        if (log == 0) app_->LogMessage(1, 2, false, "echo " + text);
    };
    std::atomic<bool> done{false};
    // Records and texts are fetched in separate calls while writers are busy in between. Nothing
    // is overwritten in this test, so each id read must still lead to its text.
    std::thread reader([&] {
        while (!done)
            for (const TQLogRecord& record : app_->LogRecords(0)) EXPECT_FALSE(app_->LogText(record.id).empty());
    });
    std::vector<std::thread> workers;
    // Sized in advance, so each worker writes an element of its own and needs no lock.
    std::vector<std::thread::id> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            ids[static_cast<size_t>(t)] = std::this_thread::get_id();
            // Merging is on, but the texts differ by thread and number, so none may be swallowed
            // as a repeat.
            for (int i = 0; i < kTexts; ++i)
                app_->LogMessage(0, 1, true, "thread " + std::to_string(t) + " text " + std::to_string(i));
        });
    // The workers are joined before done is set, so the reader keeps reading for as long as
    // anything is written.
    for (std::thread& worker : workers) worker.join();
    done = true;
    reader.join();

    // The threads interleave in no fixed order, hence sets. A size of 200 means that all texts are
    // there and differ.
    std::set<std::string> errors, echoes;
    for (const TQLogRecord& record : app_->LogRecords(0)) errors.insert(app_->LogText(record.id));
    for (const TQLogRecord& record : app_->LogRecords(1)) echoes.insert(app_->LogText(record.id));
    ASSERT_EQ(errors.size(), size_t{kThreads * kTexts});
    ASSERT_EQ(echoes.size(), size_t{kThreads * kTexts});
    EXPECT_EQ(app_->LogTextCount(), size_t{2 * kThreads * kTexts});
    EXPECT_EQ(heard.size(), size_t{2 * kThreads * kTexts});
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kTexts; ++i) {
            std::string text = "thread " + std::to_string(t) + " text " + std::to_string(i);
            EXPECT_TRUE(errors.count(text)) << text;
            EXPECT_TRUE(echoes.count("echo " + text)) << text;
            // All threads are joined, so the map is read without the lock. For a missing text
            // operator[] adds a default thread id, which equals no worker's id, and the check
            // fails.
            EXPECT_EQ(heard["0 " + text], ids[static_cast<size_t>(t)]) << text;
            EXPECT_EQ(heard["1 echo " + text], ids[static_cast<size_t>(t)]) << text;
        }
}

TEST_F(AppControl, FullLogOverwritesItsOldestRecord) {
    for (int i = 1; i <= 500; ++i) app_->LogMessage(0, 1, false, "error " + std::to_string(i));
    EXPECT_EQ(app_->LogRecords(0).size(), 500u);
    EXPECT_EQ(app_->LogTextCount(), 500u);
    app_->LogMessage(0, 1, false, "error 501");
    auto records = app_->LogRecords(0);
    ASSERT_EQ(records.size(), 500u);
    // The 501st record took the place of "error 1". The text count stays at 500, so the text of
    // the overwritten record went with it.
    EXPECT_EQ(app_->LogText(records.front().id), "error 2");
    EXPECT_EQ(app_->LogText(records.back().id), "error 501");
    EXPECT_EQ(app_->LogTextCount(), 500u);
    // Log 2 holds fewer records, 100. Merging is off, so each "m" has a text of its own, and the
    // total is 500 + 100 = 600.
    for (int i = 0; i < 150; ++i) app_->LogMessage(2, 1, false, "m");
    EXPECT_EQ(app_->LogRecords(2).size(), 100u);
    EXPECT_EQ(app_->LogTextCount(), 600u);

    // The first argument is a bit mask of logs: 1 << 2 clears log 2 alone, and 7 = 1 + 2 + 4
    // clears logs 0, 1 and 2.
    app_->ClearLogs(1 << 2, false);
    EXPECT_TRUE(app_->LogRecords(2).empty());
    app_->ClearLogs(7, false);
    EXPECT_EQ(app_->LogTextCount(), 0u);
    EXPECT_TRUE(app_->LogRecords(0).empty());
}

TEST_F(AppControl, StepsAndSettings) {
    app_->PrepareForAppShow();
    app_->AfterAppShown();
    // Set before CloseApp, where it shows up as ask=1 in the step for saving.
    app_->options = aoAskSave;
    app_->CloseApp();
    EXPECT_TRUE(app_->AppClosing());
    EXPECT_EQ(app_->steps, (std::vector<std::string>{"read Software\\Qorvel Software\\Brakon\\8.00\\Defaults", "load",
                                                     "save ask=1", "write"}));
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, app_->DefaultsKey(), "Last Loaded Scheme", ""), "Topo");
    EXPECT_GT(TQUniqueIDManager::Instance()->GetPersistentCounter(), 100);

    app_->steps.clear();
    int callbacks = 0;
    app_->ConfigChangedCallback = [&](TQConfigManager*) { ++callbacks; };
    ASSERT_NE(app_->ConfigManager(), nullptr);
    EXPECT_EQ(app_->ConfigManager(), TQConfigManager::AccessInstance(0));
    app_->ConfigManager()->SetConfig(5, 1);
    // The same value again is no change, so neither the overridden method nor the callback runs a
    // second time.
    app_->ConfigManager()->SetConfig(5, 1);
    EXPECT_EQ(app_->steps, std::vector<std::string>{"config"});
    EXPECT_EQ(callbacks, 1);

    std::vector<std::string> captions;
    app_->CaptionHook = [&](const std::string& c) { captions.push_back(c); };
    app_->UpdateCaption();
    // With this option UpdateCaption does not call the hook, so two calls leave one caption.
    app_->options = aoCaptionFile;
    app_->UpdateCaption();
    EXPECT_EQ(captions, std::vector<std::string>{"Brakon 8.42"});

    bool done = false;
    app_->options = aoTrimWorkingSet;
    app_->RunIdle(done);
    app_->RunIdle(done);
    EXPECT_TRUE(done);
    // Only one of the two calls counted.
    EXPECT_EQ(app_->IdleCount(), 1);
}

TEST_F(AppControl, DeferredObjectsAndReleasedSingletons) {
    int freed = 0;
    // Adds to a counter outside itself when destroyed, which makes the moment of freeing visible.
    struct Counted {
        explicit Counted(int* count) : freed(count) {}
        int* freed;
        ~Counted() { ++*freed; }
    };
    app_->DeferFree(std::make_shared<Counted>(&freed));
    app_->DeferFree(std::make_shared<Counted>(&freed));
    app_->FreeDeferred();
    EXPECT_EQ(freed, 2);

    // Created on purpose, so that the null checks after the release prove they were freed and not
    // merely never made.
    TQProcessGate::Instance();
    TQCursorManager::Instance();
    TQObserverManager::Instance();
    // No FreeDeferred follows, so the release itself has to free what is still waiting: 2 + 1 = 3.
    app_->DeferFree(std::make_shared<Counted>(&freed));
    TQAppControl::ReleaseInstance();
    app_ = nullptr;
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(TQAppControl::AccessInstance(0), nullptr);
    EXPECT_EQ(TQProcessGate::AccessInstance(0), nullptr);
    EXPECT_EQ(TQCursorManager::AccessInstance(0), nullptr);
    EXPECT_EQ(TQConfigManager::AccessInstance(0), nullptr);
    EXPECT_EQ(TQObserverManager::AccessInstance(0), nullptr);
}

TEST_F(AppControl, TheHiddenCanvasIsMadeByTheClassAndFreedWithTheController) {
    EXPECT_EQ(app_->HiddenCanvas(), nullptr) << "this layer makes none";
    // Static, because member functions of a local struct cannot use the automatic variables of the
    // enclosing function.
    static int made = 0, freed = 0;
    static char canvas; // stands for the drawing layer's object
    struct Drawing : Product {
        THiddenCanvasPtr CreateHiddenCanvas() override {
            ++made;
            // The deleter only counts: the pointer is the address of a char, so it must not be
            // deleted or read as a canvas.
            return THiddenCanvasPtr(reinterpret_cast<TQHiddenCanvas*>(&canvas), [](TQHiddenCanvas*) { ++freed; });
        }
    };
    // The fixture's own controller has to go first, so that the next call uses this factory.
    TQAppControl::ReleaseInstance();
    app_ = nullptr;
    TQAppControl* app = TQAppControl::Instance([]() -> TQAppControl* { return new Drawing; });
    EXPECT_EQ(app->HiddenCanvas(), reinterpret_cast<TQHiddenCanvas*>(&canvas));
    EXPECT_EQ(TQAppControl::Instance(), app);
    // Asking for the canvas and for the instance again makes no second one.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(freed, 0);
    TQAppControl::ReleaseInstance();
    EXPECT_EQ(freed, 1);
}

TEST_F(AppControl, LocateFileSearchOrder) {
    // Program, application and user folders with a "Qdb" kind folder.
    std::string exe = dir_ / "exe/", appFolder = dir_ / "app/", user = dir_ / "user/";
    for (const auto& f : {exe + "Qdb/deep", appFolder + "Qdb/deep", user + "Qdb/deep"}) platform::ForceDirectories(f);
    WriteRegString(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon", "User Path", user);
    WriteRegString(HKEY_CURRENT_USER, app_->RegistryKey(), "Path", appFolder);
    // Has the same name and version as app_, so it reads the folders just stored under app_'s key.
    Product p;
    p.exeFolder = exe;
    auto touch = [](const std::string& path) { platform::WriteFileSafely(path, "x"); };
    touch(exe + "Qdb/exe.qdb");
    touch(exe + "top.qdb");
    touch(appFolder + "Qdb/app.qdb");
    touch(appFolder + "Qdb/deep/deepapp.qdb");
    touch(user + "Qdb/deep/deepuser.qdb");
    // Present in both the user and the application folder, to show which one wins.
    touch(user + "Qdb/both.qdb");
    touch(appFolder + "Qdb/both.qdb");
    touch(appFolder + "Qdb/Mixed.QDB");
    touch(appFolder + "Qdb/deep/Deeper.QDB");
    touch(user + "Qdb/UserMixed.Qdb");
    touch(dir_ / "given.qdb");

    struct Row {
        const char* name;
        std::string file;
        bool skipApp;
        // At depth 1 only the kind folder itself is searched, while 0 and 2 also reach the folder
        // "deep" below it. Bit 1 of flags accepts a path as given: given.qdb is found with 1 and
        // not with 0.
        int depth, flags;
        // Filled in on failure too: it is then the file's place in the user's kind folder, with
        // any folder in the given name dropped.
        std::string expected;
        bool found;
    } rows[] = {
        {"accepted as given", dir_ / "given.qdb", false, 1, 1, dir_ / "given.qdb", true},
        {"given name not accepted", dir_ / "given.qdb", false, 1, 0, user + "Qdb/given.qdb", false},
        {"program kind folder", "exe.qdb", false, 1, 3, exe + "Qdb/exe.qdb", true},
        {"program folder itself", "top.qdb", false, 1, 2, exe + "top.qdb", true},
        {"user before application", "both.qdb", false, 1, 0, user + "Qdb/both.qdb", true},
        {"application folder", "app.qdb", false, 1, 0, appFolder + "Qdb/app.qdb", true},
        {"application folder skipped", "app.qdb", true, 1, 0, user + "Qdb/app.qdb", false},
        {"program folder last", "top.qdb", false, 1, 0, exe + "top.qdb", true},
        {"deep in the user tree", "deepuser.qdb", false, 2, 0, user + "Qdb/deep/deepuser.qdb", true},
        {"deep in the application tree", "deepapp.qdb", false, 0, 0, appFolder + "Qdb/deep/deepapp.qdb", true},
        {"not deep at depth 1", "deepapp.qdb", false, 1, 0, user + "Qdb/deepapp.qdb", false},
        {"installed name in another case", "mixed.qdb", false, 1, 0, appFolder + "Qdb/Mixed.QDB", true},
        {"deep installed name in another case", "deeper.qdb", false, 0, 0, appFolder + "Qdb/deep/Deeper.QDB", true},
        {"user file in another case", "usermixed.qdb", false, 1, 0, user + "Qdb/UserMixed.Qdb", true},
        {"missing", "none.qdb", false, 1, 3, user + "Qdb/none.qdb", false},
    };
    for (const auto& r : rows) {
        // Fresh for each row, so a path left by the row before cannot pass for a result.
        std::string path;
        EXPECT_EQ(p.LocateFile(r.file, r.skipApp, path, r.depth, r.flags, "Qdb"), r.found) << r.name;
        EXPECT_EQ(path, r.expected) << r.name;
    }
}

} // namespace
