// The update controller: its bus messages, its log, when a check is due, a
// whole check against the TLS test server followed by the next start's
// installation, and its log and state written from several threads at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "extensions/update/B8FileVersions.h"
#include "extensions/update/B8UpdateControler.h"
#include "extensions/update/B8UpdateDownloader.h"
#include "extensions/update/B8UpdateState.h"
#include "extensions/update/tests/support/UpdateFixture.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QFileServices.h"
#include "foundation/net/tests/support/HttpTestServers.h"
#include "platform/core/GuiThreadCall.h"

namespace fs = std::filesystem;
using namespace updatetest;

namespace {

// A fixed clock keeps the day number the same through a whole test, even when the run passes
// midnight.
int64_t FixedNow() { return 1800000000; }  // 2027-01-15

// Gives each test an updates folder of its own, an open and empty state file, a controller set to
// that folder, and handlers that collect status texts and count log changes. Tests may replace U
// to play a new start of the program; the state file object is a singleton and lives on until it
// is released.
class UpdateControler : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetGuiThread();
        SetDayNumberClock(&FixedNow);
        Updates = Dir / "Updates/";
        fs::create_directories(Updates);
        // A state object left by an earlier test would still hold that test's values and path, so
        // it goes before the new file is opened.
        TB8ControlerIniFileUpdate::ReleaseInstance();
        ASSERT_TRUE(TB8ControlerIniFileUpdate::Instance()->OpenFile(Updates + "BrakonUpdate.ini"));
        Locator = std::make_unique<LocatorScope>(Dir.Path.string());
        U = std::make_unique<TB8ControlerUpdate>();
        U->SetUpdateFolder(Updates);
        TB8ControlerMsg::Instance()->AddTextHandler(this, {msgStatusText, msgStatusTextTimed},
                                                   [this](void*, const std::string& t) { Status.push_back(t); });
        TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgUpdateLogChanged}, [this](void*) { ++LogChanged; });
    }
    void TearDown() override {
        // U is null when SetUp stopped at its ASSERT, as TearDown runs even then. The downloader
        // is stopped first, so its thread is no longer at work while the handlers, the controller
        // and the singletons below are taken away.
        if (U) U->StopDownloader(true);
        platform::RunGuiThreadCalls();
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        U.reset();
        Locator.reset();
        // Releasing saves what is pending, so this comes while the scratch folder still exists.
        TB8ControlerIniFileUpdate::ReleaseInstance();
        TB8ControlerFileVersions::ReleaseInstance();
        SetDayNumberClock(nullptr);
    }
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::string error;
        U->ReadLog(nullptr, lines, error);
        return lines;
    }
    // Compares only the end of each line, because a line starts with the time it was written. A
    // tail that begins with "] " starts at the closing bracket of that time, and so pins the whole
    // message.
    bool Logged(const std::string& tail) {
        for (const std::string& l : LogLines())
            if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) return true;
        return false;
    }
    // Lets a pass run to its own end, unlike StopDownloader, which cuts it short.
    void WaitForDownloader() {
        while (U->IsDownloaderRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Declared first and so destroyed last: the folder object outlives the locator and the
    // controller, which were given its paths.
    Scratch Dir;
    std::string Updates;
    std::unique_ptr<LocatorScope> Locator;
    std::unique_ptr<TB8ControlerUpdate> U;
    std::vector<std::string> Status;
    int LogChanged = 0;
};

} // namespace

TEST_F(UpdateControler, PackageRequestQueuesTheDownloadFolder) {
    U->RegisterMessageHandlers();
    // The message is the package id and its version times 100, so "7|900" is package 7 in version
    // 9.00, with the download folder "UD_0007_0900".
    TB8ControlerMsg::Instance()->PostText(nullptr, "7|900", {msgUpdatePackageRequest});
    EXPECT_TRUE(fs::is_directory(Updates + "UD_0007_0900"));
    EXPECT_TRUE(Logged("] Initiating download for package: 7 (9.00)"));
    EXPECT_EQ(LogChanged, 1);
    WaitForDownloader();
    // No server set: the pass stops before any package.
    EXPECT_TRUE(Logged("Error: Failed to fetch update package information (No update server is set)"));

    // A "UF_" folder is a package that is already complete, so asking for the same id and version
    // must not make a download folder again.
    fs::create_directories(Updates + "UF_0008_0900");
    TB8ControlerMsg::Instance()->PostText(nullptr, "8|900", {msgUpdatePackageRequest});
    EXPECT_FALSE(fs::exists(Updates + "UD_0008_0900"));
    // Each text misses a part, has something other than digits in one, or has an id too long for a
    // folder name. 99999 would make "UD_99999_0001", where ParseUpdateName finds "_000" in the
    // place of the version and fails.
    for (const char* bad : {"x|1", "7", "7|", "|1", "7|1a", "99999|1"}) {
        TB8ControlerMsg::Instance()->PostText(nullptr, bad, {msgUpdatePackageRequest});
        EXPECT_TRUE(Logged(std::string("Error: Failed to initiated download for package: ") + bad)) << bad;
    }
    // Closing drops the handlers.
    TB8ControlerMsg::Instance()->Post(nullptr, {msgAppClosing});
    // The request is well formed, so a missing folder can only mean that nobody handled it.
    TB8ControlerMsg::Instance()->PostText(nullptr, "9|900", {msgUpdatePackageRequest});
    EXPECT_FALSE(fs::exists(Updates + "UD_0009_0900"));
}

TEST_F(UpdateControler, ClearingLeavesOneLineAndReadingKeepsTheNewest) {
    U->RegisterMessageHandlers();
    U->WriteLog(nullptr, "one");
    U->WriteLog(nullptr, "\n");
    TB8ControlerMsg::Instance()->Post(nullptr, {msgClearUpdateLog});
    std::vector<std::string> lines = LogLines();
    // Neither line written before the clearing is left; the one line is the note of the clearing
    // itself.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 12), " Log cleared");
    EXPECT_EQ(lines[0].size(), 21u + 12u);  // "[YYYY/MM/DD HH:MM:SS]"
    // Only the clearing is counted: the two direct WriteLog calls before it post no change
    // message.
    EXPECT_EQ(LogChanged, 1);

    std::string text;
    for (int i = 1; i <= 10005; ++i) text += "line " + std::to_string(i) + "\r\n";
    WriteFile(U->GetLogFileName(), text);
    lines = LogLines();
    ASSERT_EQ(lines.size(), 10000u);
    EXPECT_EQ(lines.front(), "line 6");
    EXPECT_EQ(lines.back(), "line 10005");
}

// The log keeps its newest part: writes never let it pass its cap, a cut
// starts at a whole line, and a long log left by an earlier run reads as its end.
TEST_F(UpdateControler, TheLogKeepsABoundedTail) {
    // Numbered lines show exactly which part of the log is read or kept. At 3 MiB the log is
    // longer than the controller would let its own writes make it.
    std::string old;
    int last = 0;
    while (old.size() < 3 * 1024 * 1024) old += "old " + std::to_string(++last) + "\r\n";
    WriteFile(U->GetLogFileName(), old);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), TB8ControlerUpdate::LogReadLines);
    // The newest 10000 lines run from last - 9999 to last, both included.
    EXPECT_EQ(lines.front(), "old " + std::to_string(last - 9999));
    EXPECT_EQ(lines.back(), "old " + std::to_string(last));

    // Reading left the long file as it was; this first write has to cut it down to the cap and
    // still keep the new line.
    U->WriteLog(nullptr, "newest");
    EXPECT_LE(static_cast<int64_t>(fs::file_size(U->GetLogFileName())), TB8ControlerUpdate::LogCapBytes);
    const std::string kept = ReadFile(U->GetLogFileName());
    // Cut at a line start: its first line is one the old log held whole.
    const std::string first = kept.substr(0, kept.find('\n') + 1);
    EXPECT_EQ(first.rfind("old ", 0), 0u);
    // The line break in front makes this a match for a whole line of the old log. The rest of a
    // line cut in the middle would not be found after a line break.
    EXPECT_NE(old.find("\n" + first), std::string::npos);
    EXPECT_TRUE(Logged("] newest"));

    // 2500 messages of over 1000 bytes each come to more than 2.5 million bytes, enough to make
    // the log cut itself again. The size is taken after every write, since a look at the end alone
    // would miss a moment above the cap.
    const std::string message(1000, 'm');
    int64_t largest = 0;
    for (int i = 0; i < 2500; ++i) {
        U->WriteLog(nullptr, message + std::to_string(i));
        largest = std::max<int64_t>(largest, static_cast<int64_t>(fs::file_size(U->GetLogFileName())));
    }
    EXPECT_LE(largest, TB8ControlerUpdate::LogCapBytes);
    lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().size() > 4 && lines.back().compare(lines.back().size() - 4, 4, "2499") == 0);
    // Every line left starts with a time, so the "old" lines have all been pushed out and no cut
    // has left part of a message at the front.
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("[", 0), 0u) << l.substr(0, 40);
}

// No server is set, so a check that starts ends at once with an error in the log. That line is how
// each row sees whether a check was made.
TEST_F(UpdateControler, ACheckIsDueAfterAWeekOrWhenADownloadWaits) {
    const int32_t today = TodayDayNumber();
    // Six and seven days stand on either side of the weekly limit. A waiting download brings a
    // check on in spite of a recent one or of auto-update being off; without one, auto-update off
    // stops even a check eight days old.
    struct Row {
        const char* what;
        int32_t lastCheck;  // 0: none
        bool autoUpdate;
        bool waiting;
        bool checks;
    } rows[] = {
        {"never checked", 0, true, false, true},    {"six days ago", today - 6, true, false, false},
        {"seven days ago", today - 7, true, false, true}, {"six days, a download waits", today - 6, true, true, true},
        {"auto-update off", today - 8, false, false, false}, {"off, a download waits", today - 8, false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts without the log, the waiting folder and the state of the row before; an
        // old error line would otherwise count as this row's check.
        fs::remove(U->GetLogFileName());
        fs::remove_all(Updates + "UD_0003_0100");
        // The release comes before the removal because it may save: the other way round, pending
        // values could bring the deleted file back.
        TB8ControlerIniFileUpdate::ReleaseInstance();
        fs::remove(Updates + "BrakonUpdate.ini");
        ASSERT_TRUE(TB8ControlerIniFileUpdate::Instance()->OpenFile(Updates + "BrakonUpdate.ini"));
        // For 0 nothing is written, so the key is missing from the file, as on a first run.
        if (r.lastCheck) TB8ControlerIniFileUpdate::Instance()->SetLastCheck(r.lastCheck);
        if (r.waiting) fs::create_directories(Updates + "UD_0003_0100");
        U->AutoUpdate = [&r] { return r.autoUpdate; };
        U->CheckForUpdates(false);
        EXPECT_EQ(Logged("Error: No update server is set"), r.checks);
    }
    // The last row did start a check, yet the day is still eight back: a check that ends for want
    // of a server does not count as the last one.
    EXPECT_EQ(U->DaysSinceLastCheck(), 8);  // the last row's state file
}

TEST_F(UpdateControler, ACheckDownloadsAndTheNextStartInstalls) {
    testsupport::Lighttpd server(true);
    ASSERT_TRUE(server.Running() && server.Error().empty()) << server.Error();
    SigningKey key;
    ASSERT_TRUE(key.Made());
    const std::string book = "a map book", tutorial = "a tutorial";
    server.WriteFile("update/b.bin", book);
    server.WriteFile("update/t.bin", tutorial);
    // The hashes are taken from the very strings the server hands out. The version 8.50 becomes
    // 850, which gives the finished folder "UF_0012_0850".
    const std::string text = "<PackageStart>\nPackageDisplayname: Books\nPackageID: 12\nPackageVersion: 8.50\n"
                             "PackageAutoInstall: 1\n"
                             "<PackageFileStart>\nFileID: 1000\nFileSaveTarget: Tramping.bmb\nFileDownloadSource: b.bin\n"
                             "FileSHA256: " + Sha256Hex(book) + "\n<PackageFileEnd>\n"
                             "<PackageFileStart>\nFileID: 1200\nFileSaveTarget: Intro.pdf\nFileDownloadSource: t.bin\n"
                             "FileSHA256: " + Sha256Hex(tutorial) + "\n<PackageFileEnd>\n<PackageEnd>\n";
    // Signed as sent, with the line ends of a Windows server.
    std::string crlf;
    // The line ends are changed before signing, because the signature covers the bytes exactly as
    // they are served.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    server.WriteFile("update/bnupdate_getpackageinfo.php", key.Sign(crlf));
    U->BaseAddress = server.BaseUrl();
    U->PublicKey = key.PublicPem;
    U->CaFile = server.CaFile();
    U->InstallationId = "test-id";
    U->RegisterMessageHandlers();
    // A file of the user's under the name the first query once took for its page.
    WriteFile(Updates + "BrakonQuery0.tmp", "the user's own file");
    U->CheckForUpdates(false);  // never checked: due
    // The pass has to end before the queued calls for the GUI thread are run, so that its last
    // status text is among those collected.
    WaitForDownloader();
    platform::RunGuiThreadCalls();
    EXPECT_EQ(ReadFile(Updates + "BrakonQuery0.tmp"), "the user's own file");
    EXPECT_TRUE(Logged("] Starting background update process (test-id/8.42)."));
    EXPECT_TRUE(Logged("] Downloaded package Books (12:8.50)"));
    EXPECT_TRUE(fs::is_directory(Updates + "UF_0012_0850"));
    EXPECT_EQ(TB8ControlerIniFileUpdate::Instance()->GetLastCheck(0), TodayDayNumber());
    ASSERT_FALSE(Status.empty());
    EXPECT_EQ(Status.back(), "Restart to complete update");
    bool asked = false;
    // The space after "test-id" marks the end of the query, so a request with anything more after
    // the id would not match.
    for (const std::string& line : server.AccessLog())
        asked = asked || line.find("/update/bnupdate_getpackageinfo.php?ver=8.42&cdid=test-id ") != std::string::npos;
    EXPECT_TRUE(asked);

    // The next start: a new controller installs what is finished.
    U.reset();
    // The downloader's versions are put on disk, as at the end of a run. The state object itself
    // stays open for the next controller.
    TB8ControlerIniFileUpdate::Instance()->SaveChanges();
    U = std::make_unique<TB8ControlerUpdate>();
    U->SetUpdateFolder(Updates);
    // The new controller gets the key but no server address: the installation works from the
    // updates folder alone, and still checks the signed package information.
    U->PublicKey = key.PublicPem;
    EXPECT_EQ(U->InstallDownloadedPackages(), 1);
    // Installed files carry their save target as name, without the "UF_", id and version they had
    // in the updates folder.
    EXPECT_EQ(ReadFile(Dir / "App/MapBooks/Tramping.bmb"), book);
    EXPECT_EQ(ReadFile(Dir / "App/Tutorials/Intro.pdf"), tutorial);
    EXPECT_FALSE(fs::exists(Updates + "UF_0012_0850"));
    EXPECT_EQ(TB8ControlerIniFileUpdate::Instance()->GetPackageVersion(12, 0), 850);
}

// What is installed must be what the signed text names: a text altered
// after signing, a served file that differs from its hash, and unpacked
// files or kept downloads altered in the finished folder all install nothing.
TEST_F(UpdateControler, OnlyWhatTheSignedTextNamesIsInstalled) {
    testsupport::Lighttpd server(true);
    ASSERT_TRUE(server.Running() && server.Error().empty()) << server.Error();
    SigningKey key;
    ASSERT_TRUE(key.Made());
    const std::string book = "a map book from a zip", tutorial = "a tutorial from bzip2";
    WriteZip(Dir / "books.zip", {{"UF_1000_0850_Tramping.bmb", book}});
    const std::string zip = ReadFile(Dir / "books.zip"), bz = Bzip2(tutorial);
    fs::remove(Dir / "books.zip");
    // A valid archive with the same entry name and other content, so that a refusal cannot come
    // from a broken zip or a missing entry.
    WriteZip(Dir / "other.zip", {{"UF_1000_0850_Tramping.bmb", "another book"}});
    const std::string otherZip = ReadFile(Dir / "other.zip");
    fs::remove(Dir / "other.zip");
    // One file is a zip and one a bzip2 stream, so both ways of unpacking are covered. The signed
    // hashes are those of the archives as downloaded, not of what they unpack to.
    const std::string text = "<PackageStart>\nPackageDisplayname: Books\nPackageID: 12\nPackageVersion: 8.50\n"
                             "PackageAutoInstall: 1\n"
                             "<PackageFileStart>\nFileID: 1000\nFileSaveTarget: books.zip\nFileDownloadSource: b.zip\n"
                             "FileUnpackType: 1\nFileZipEntry: UF_1000_0850_Tramping.bmb\nFileSHA256: " + Sha256Hex(zip) +
                             "\n<PackageFileEnd>\n"
                             "<PackageFileStart>\nFileID: 1200\nFileSaveTarget: Intro.pdf\nFileDownloadSource: t.bz2\n"
                             "FileUnpackType: 2\nFileSHA256: " + Sha256Hex(bz) + "\n<PackageFileEnd>\n<PackageEnd>\n";
    const std::string uf = Updates + "UF_0012_0850/";
    // The first two flags change what the server sends, so the download itself must fail.
    // alterFolder works on a finished folder, so there the download succeeds and the installation
    // must refuse.
    struct Row {
        const char* what;
        bool alterText;      // a byte of the served text changed after signing
        bool alterServed;    // the served archive differs from its signed hash
        std::function<void()> alterFolder;  // in the finished folder, before the next start
        bool installs;
    } rows[] = {
        {"nothing altered", false, false, nullptr, true},
        {"the text altered after signing", true, false, nullptr, false},
        {"a served file altered", false, true, nullptr, false},
        {"an unpacked zip entry altered", false, false,
         [&] { WriteFile(uf + "UF_1000_0850_Tramping.bmb", "an evil book"); }, false},
        {"a decompressed file altered", false, false, [&] { WriteFile(uf + "UF_1200_0850_Intro.pdf", "evil"); }, false},
        {"the kept archive swapped with its entry", false, false,
         [&] {
             // The archive and its entry are changed together and agree with each other. Unpacking
             // the kept archive and comparing would find nothing; only the signed hash of the
             // archive tells them apart.
             WriteFile(uf + "UD_1000_0850_books.zip", otherZip);
             WriteFile(uf + "UF_1000_0850_Tramping.bmb", "another book");
         },
         false},
        {"the kept bzip2 download gone", false, false, [&] { fs::remove(uf + "UD_1200_0850_Intro.pdf"); }, false},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh installation for each row.
        U.reset();
        // The state object is released before its folder is removed, since its save makes the
        // folder again when changes are pending.
        TB8ControlerIniFileUpdate::ReleaseInstance();
        TB8ControlerFileVersions::ReleaseInstance();
        fs::remove_all(Updates);
        fs::remove_all(Dir / "App");
        fs::create_directories(Updates);
        ASSERT_TRUE(TB8ControlerIniFileUpdate::Instance()->OpenFile(Updates + "BrakonUpdate.ini"));
        // Each row is served from a folder of its own, such as "signed0/", so no row can be given
        // the files of another.
        const std::string under = "signed" + std::to_string(n++) + "/";
        std::string served = key.Sign(text);
        // Turns "Books" into "books": one byte of the same length in a display name. The text
        // still reads as a proper package, so only the signature can refuse it.
        if (r.alterText) served[served.find("Books")] = 'b';
        server.WriteFile(under + "update/bnupdate_getpackageinfo.php", served);
        server.WriteFile(under + "update/b.zip", r.alterServed ? otherZip : zip);
        server.WriteFile(under + "update/t.bz2", bz);
        U = std::make_unique<TB8ControlerUpdate>();
        U->SetUpdateFolder(Updates);
        U->BaseAddress = server.BaseUrl() + under;
        U->PublicKey = key.PublicPem;
        U->CaFile = server.CaFile();
        U->CheckForUpdates(false);
        WaitForDownloader();
        platform::RunGuiThreadCalls();
        // A finished folder appears only when both the text and the served files were as signed.
        // The folder changes come after this line and do not count here.
        EXPECT_EQ(fs::is_directory(uf), !r.alterText && !r.alterServed);
        if (r.alterFolder) r.alterFolder();

        // The next start.
        U.reset();
        TB8ControlerIniFileUpdate::Instance()->SaveChanges();
        U = std::make_unique<TB8ControlerUpdate>();
        U->SetUpdateFolder(Updates);
        U->PublicKey = key.PublicPem;
        // One package is installed or none. The lines below check both files for each row, so one
        // altered file must hold back the other, unaltered one as well, and no package version may
        // be recorded.
        EXPECT_EQ(U->InstallDownloadedPackages(), r.installs ? 1 : 0);
        EXPECT_EQ(fs::exists(Dir / "App/MapBooks/Tramping.bmb"), r.installs);
        EXPECT_EQ(fs::exists(Dir / "App/Tutorials/Intro.pdf"), r.installs);
        EXPECT_EQ(TB8ControlerIniFileUpdate::Instance()->GetPackageVersion(12, 0), r.installs ? 850 : 0);
        if (r.installs) {
            EXPECT_EQ(ReadFile(Dir / "App/MapBooks/Tramping.bmb"), book);
            EXPECT_EQ(ReadFile(Dir / "App/Tutorials/Intro.pdf"), tutorial);
        }
        if (r.alterFolder) {
            // A refused folder is left where it is. The log names it without the slash at its end,
            // which is why one character is cut off.
            EXPECT_TRUE(fs::is_directory(uf));
            EXPECT_TRUE(Logged("Error: Skipped package (package information not verified): " + uf.substr(0, uf.size() - 1)));
        }
    }
}

// Closing the program while the package information is still coming (a
// slow server): the stop ends the query, and the list is never half made.
TEST_F(UpdateControler, StoppingWhileThePackageInformationComesEndsTheQuery) {
    testsupport::Lighttpd server(true);
    ASSERT_TRUE(server.Running() && server.Error().empty()) << server.Error();
    SigningKey key;
    ASSERT_TRUE(key.Made());
    std::string text = "<PackageStart>\nPackageID: 3\nPackageVersion: 1.00\n<PackageEnd>\n";
    // Padding of 4000 lines of 64 bytes, 256000 in all, stands between the package and the
    // signature in the last line. A query stopped early may thus hold the complete package but not
    // its signature, and must still give no list.
    for (int i = 0; i < 4000; ++i) text += "// " + std::string(60, 'p') + "\n";  // 16 s at the slow rate
    server.WriteFile("slow/update/bnupdate_getpackageinfo.php", key.Sign(text));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        U = std::make_unique<TB8ControlerUpdate>();
        U->SetUpdateFolder(Updates);
        U->BaseAddress = server.BaseUrl() + "slow/";
        U->PublicKey = key.PublicPem;
        U->CaFile = server.CaFile();
        ASSERT_TRUE(U->StartDownloader());
        // Stops at once and after 150, 300 and 450 ms, to meet the query at different points. All
        // are far below the time the whole text needs.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 * i));
        U->StopDownloader(true);
        EXPECT_FALSE(U->IsDownloaderRunning());
        // Stopping must not leave a list made from the part that had come.
        EXPECT_FALSE(U->PackageListParsed());
        platform::RunGuiThreadCalls();
    }
    // No query file is left behind in the updates folder.
    for (const auto& e : fs::directory_iterator(Updates)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// The log and the state file are written by the downloader's thread while
// others write too: nothing is lost and nothing races.
TEST_F(UpdateControler, LogAndStateTakeWritesFromSeveralThreads) {
    constexpr int threads = 4, each = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < each; ++i) {
                U->WriteLog(nullptr, "t" + std::to_string(t) + " " + std::to_string(i));
                // Each thread writes 200 keys in its own range, such as 3000 to 3199 for the last,
                // so no thread replaces another's value and a missing key is a lost write.
                TB8ControlerIniFileUpdate::Instance()->SetFileVersion(t * 1000 + i, i);
                // Four saves in each thread, at 0, 50, 100 and 150, fall among the writes of the
                // others.
                if (i % 50 == 0) TB8ControlerIniFileUpdate::Instance()->SaveChanges();
            }
        });
    // The downloader runs passes meanwhile (no server: each pass logs and ends).
    for (int i = 0; i < 5; ++i) {
        U->StartDownloader();
        WaitForDownloader();
    }
    for (std::thread& w : workers) w.join();
    // 4 threads with 200 lines each and one line from each of the 5 passes make 805. That is well
    // below the number of lines a read returns, so none is left out of the count.
    EXPECT_EQ(LogLines().size(), static_cast<size_t>(threads * each + 5));
    TB8ControlerIniFileUpdate::Instance()->SaveChanges();
    // Releasing and opening again makes the values below come from the disk and not from the
    // object the threads wrote to.
    TB8ControlerIniFileUpdate::ReleaseInstance();
    TB8ControlerIniFileUpdate* ini = TB8ControlerIniFileUpdate::Instance();
    ASSERT_TRUE(ini->OpenFile(Updates + "BrakonUpdate.ini"));
    // The last key of each thread was written after that thread's own last save, so it is there
    // only if the save after the join took it. The default -1 cannot be mistaken for the expected
    // 199.
    for (int t = 0; t < threads; ++t) EXPECT_EQ(ini->GetFileVersion(t * 1000 + each - 1, -1), each - 1);
}
