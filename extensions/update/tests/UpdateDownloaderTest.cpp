// The downloader and the installer against lighttpd over TLS: resumed and
// failed transfers, unpacking, the refusals that keep files out, and the
// installation at the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "extensions/update/B8FileVersions.h"
#include "extensions/update/B8UpdateControler.h"
#include "extensions/update/B8UpdateDownloader.h"
#include "extensions/update/B8UpdatePackages.h"
#include "extensions/update/B8UpdateState.h"
#include "extensions/update/tests/support/UpdateFixture.h"
#include "foundation/files/tests/support/DiskFull.h"
#include "foundation/net/QHTTPQuery.h"
#include "foundation/net/tests/support/HttpTestServers.h"

namespace fs = std::filesystem;
using namespace updatetest;

namespace {

std::string LetterBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>('a' + gen() % 26);
    return s;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(pos, end - pos);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
        pos = end + 1;
    }
    return out;
}

// One file block of a package text.
std::string FileBlock(int id, const std::string& target, const std::string& source, const std::string& hash,
                      int type = 0, const std::string& extra = "") {
    return "<PackageFileStart>\nFileID: " + std::to_string(id) + "\nFileSaveTarget: " + target +
           "\nFileDownloadSource: " + source + "\nFileUnpackType: " + std::to_string(type) +
           (hash.empty() ? "" : "\nFileSHA256: " + hash) + "\n" + extra + "<PackageFileEnd>\n";
}

std::string Package(int id, const std::string& files, const std::string& extra = "PackageAutoInstall: 1\n") {
    return "<PackageStart>\nPackageDisplayname: Pack " + std::to_string(id) + "\nPackageID: " + std::to_string(id) +
           "\nPackageVersion: 1.00\n" + extra + files + "<PackageEnd>\n";
}

class UpdateDownloader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Server = new testsupport::Lighttpd(true); }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(Server->Running() && Server->Error().empty()) << Server->Error();
        ASSERT_TRUE(Key.Made());
        Updates = Dir / "Updates/";
        fs::create_directories(Updates);
        TB8ControlerIniFileUpdate::ReleaseInstance();
        ASSERT_TRUE(TB8ControlerIniFileUpdate::Instance()->OpenFile(Updates + "BrakonUpdate.ini"));
        List.SetRootFolder(Updates);
    }
    void TearDown() override {
        TB8ControlerIniFileUpdate::ReleaseInstance();
        TB8ControlerFileVersions::ReleaseInstance();
    }
    std::unique_ptr<TB8ThreadDownloader> MakeDownloader(const std::string& base = "") {
        auto d = std::make_unique<TB8ThreadDownloader>(&List);
        d->BaseAddress = base.empty() ? Server->BaseUrl() : base;
        d->CaFile = Server->CaFile();
        d->TimeOut = 5000;
        d->OnLog = [this](TB8ThreadDownloader*, const std::string& text) {
            std::lock_guard<std::mutex> g(LogLock);
            Log.push_back(text);
        };
        return d;
    }
    void Load(const std::string& text) {
        Signed = Key.Sign(text);
        ASSERT_TRUE(List.ParsePackageInfo(SplitLines(text)));
        ASSERT_TRUE(List.Problems.empty()) << List.Problems[0];
    }
    // One pass, waited for.
    void Pass(TB8ThreadDownloader& d) {
        d.PackageInfoText = Signed;
        d.Resume();
        while (d.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool Logged(const std::string& start) {
        std::lock_guard<std::mutex> g(LogLock);
        for (const std::string& l : Log)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }
    // What lies in the scratch folder outside the updates folder.
    std::vector<std::string> Outside() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(Dir.Path))
            if (e.path().filename() != "Updates") out.push_back(e.path().string());
        return out;
    }

    static testsupport::Lighttpd* Server;
    Scratch Dir;
    SigningKey Key;
    std::string Updates;
    std::string Signed;
    TB8UpdatePackages List;
    std::mutex LogLock;
    std::vector<std::string> Log;
};
testsupport::Lighttpd* UpdateDownloader::Server = nullptr;

} // namespace

TEST_F(UpdateDownloader, FailedSecondFileKeepsTheFolderAndTheNextPassFinishes) {
    const std::string a = LetterBytes(5000, 1), b = LetterBytes(6000, 2), c = LetterBytes(7000, 3);
    Server->WriteFile("update/p1/a.bin", a);
    Server->WriteFile("update/p1/c.bin", c);
    Load(Package(1, FileBlock(101, "a.dat", "p1/a.bin", Sha256Hex(a)) + FileBlock(102, "b.dat", "p1/b.bin", Sha256Hex(b)) +
                        FileBlock(103, "c.dat", "p1/c.bin", Sha256Hex(c))));
    auto d = MakeDownloader();
    std::atomic<int> finished{0};
    d->OnFinished = [&](TB8ThreadDownloader*) { ++finished; };
    Pass(*d);
    EXPECT_TRUE(Logged("Error downloading UD_0102_0100_b.dat: ")) << (Log.empty() ? "" : Log.back());
    EXPECT_EQ(ReadFile(Updates + "UD_0001_0100/UF_0101_0100_a.dat"), a);
    EXPECT_FALSE(fs::exists(Updates + "UD_0001_0100/UF_0103_0100_c.dat"));
    EXPECT_FALSE(fs::exists(Updates + "UF_0001_0100"));
    EXPECT_EQ(finished, 1);

    Server->WriteFile("update/p1/b.bin", b);
    Pass(*d);
    EXPECT_TRUE(Logged("Downloaded package Pack 1 (1:1.00)"));
    EXPECT_FALSE(fs::exists(Updates + "UD_0001_0100"));
    EXPECT_EQ(ReadFile(Updates + "UF_0001_0100/UF_0102_0100_b.dat"), b);
    EXPECT_EQ(ReadFile(Updates + "UF_0001_0100/UF_0103_0100_c.dat"), c);
    EXPECT_EQ(ReadFile(Updates + "UF_0001_0100/BrakonPackageInfo.txt"), Signed);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(Outside().empty());
}

TEST_F(UpdateDownloader, CancelledTransferResumesFromItsPartialFile) {
    const std::string big = LetterBytes(48000, 4);
    Server->WriteFile("update/big.bin", big);
    Load(Package(2, FileBlock(201, "big.dat", "big.bin", Sha256Hex(big))));
    const std::string partial = Updates + "UD_0002_0100/~UD_0201_0100_big.dat";
    {
        auto d = MakeDownloader();
        d->ChunkSize = 16000;
        // Progress reads the clock: the first range has landed, so stop.
        d->Clock = [&] {
            if (fs::exists(partial) && fs::file_size(partial) >= 16000) d->Terminate(false);
            return int64_t(0);
        };
        Pass(*d);
    }
    ASSERT_TRUE(fs::exists(partial));
    EXPECT_LT(fs::file_size(partial), big.size());
    auto d = MakeDownloader();
    d->ChunkSize = 16000;
    Pass(*d);
    EXPECT_EQ(ReadFile(Updates + "UF_0002_0100/UF_0201_0100_big.dat"), big);
    // The second run asked only for what was missing (less the re-checked tail).
    std::vector<std::string> ranges;
    for (const std::string& line : Server->AccessLog())
        if (line.rfind("GET /update/big.bin ", 0) == 0) ranges.push_back(line.substr(line.rfind(' ') + 1));
    ASSERT_GE(ranges.size(), 3u);
    EXPECT_EQ(ranges.front(), "bytes=0-15999");
    int restarts = 0;
    for (const std::string& r : ranges) restarts += r.rfind("bytes=0-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(restarts, 1);
}

// A stop that lands just before the worker begins a request (after it last
// looked at the stop flag) still ends that request: it does not run its
// whole course while the window's close step waits.
TEST_F(UpdateDownloader, AStopJustBeforeARequestBeginsEndsThatRequest) {
    Server->WriteFile("slow/whole.bin", LetterBytes(400000, 8));  // 25 s at the slow folder's rate
    auto d = MakeDownloader();
    int rc = 0;
    std::string error;
    d->BeforePass = [&] {
        d->Terminate(false);
        TQHTTPQuery* q = d->HttpQuery();
        q->SetTls(true, Server->CaFile());
        rc = q->DownloadFile("", 0, Server->BaseUrl() + "slow/whole.bin", Dir / "whole.bin", 5000, "", "", error);
        return true;
    };
    Pass(*d);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(error, "Download cancelled");
    EXPECT_FALSE(fs::exists(Dir / "whole.bin"));
    for (const std::string& line : Server->AccessLog()) EXPECT_EQ(line.find("/slow/whole.bin"), std::string::npos);
}

// Stopping while a throttled transfer runs, at several moments of it: the
// stop waits for the worker, which ends without finishing the package.
TEST_F(UpdateDownloader, StoppingDuringAThrottledTransferEndsItEveryTime) {
    const std::string big = LetterBytes(300000, 9);
    Server->WriteFile("slow/update/big.bin", big);
    Load(Package(9, FileBlock(901, "big.dat", "big.bin", Sha256Hex(big))));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto d = MakeDownloader(Server->BaseUrl() + "slow/");
        d->ChunkSize = 20000;
        d->PackageInfoText = Signed;
        d->Resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(120 * i));
        d->Terminate(true);
        EXPECT_FALSE(d->IsRunning());
        EXPECT_FALSE(fs::exists(Updates + "UF_0009_0100"));
        EXPECT_FALSE(fs::exists(Updates + "UD_0009_0100/UD_0901_0100_big.dat"));
    }
}

TEST_F(UpdateDownloader, ZipAndBzip2AreUnpackedToTheirListedNames) {
    const std::string e1 = LetterBytes(3000, 5), e2 = LetterBytes(4000, 6), plain = LetterBytes(9000, 7);
    WriteZip(Dir / "pack.zip", {{"UF_0301_0100_one.bmb", e1}, {"UF_0301_0100_two.bmb", e2}, {"readme.txt", "x"}});
    const std::string zip = ReadFile(Dir / "pack.zip"), bz = Bzip2(plain);
    fs::remove(Dir / "pack.zip");
    Server->WriteFile("update/p3/pack.zip", zip);
    Server->WriteFile("update/p3/file.bz2", bz);
    // The fixtures are what the real tools take them for.
    WriteFile(Dir / "check.zip", zip);
    WriteFile(Dir / "check.bz2", bz);
    EXPECT_EQ(testsupport::RunProgram({"unzip", "-l", Dir / "check.zip"}), 0);
    EXPECT_EQ(testsupport::RunProgram({"bzip2", "-t", Dir / "check.bz2"}), 0);
    fs::remove(Dir / "check.zip");
    fs::remove(Dir / "check.bz2");
    Load(Package(3, FileBlock(301, "pack.zip", "p3/pack.zip", Sha256Hex(zip), 1,
                              "FileZipEntry: UF_0301_0100_one.bmb\nFileZipEntry: UF_0301_0100_two.bmb\n") +
                        FileBlock(302, "file.dat", "p3/file.bz2", Sha256Hex(bz), 2)));
    // A file of another's in the folder, under the name the unpacking once
    // used for its work file, is left as it is.
    const std::string theirs = Updates + BuildUpdateFolderName(3, 100, true) + "/UF_0301_0100_one.bmb.$$$";
    fs::create_directories(fs::path(theirs).parent_path());
    WriteFile(theirs, "another's file");
    auto d = MakeDownloader();
    Pass(*d);
    const std::string uf = Updates + "UF_0003_0100/";
    EXPECT_EQ(ReadFile(uf + "UF_0301_0100_one.bmb.$$$"), "another's file");
    EXPECT_EQ(ReadFile(uf + "UF_0301_0100_one.bmb"), e1);
    EXPECT_EQ(ReadFile(uf + "UF_0301_0100_two.bmb"), e2);
    EXPECT_EQ(ReadFile(uf + "UF_0302_0100_file.dat"), plain);
    EXPECT_FALSE(fs::exists(uf + "readme.txt"));  // only the listed entries
    // The downloads stay beside what they unpacked to, for the installer's check.
    EXPECT_EQ(ReadFile(uf + "UD_0301_0100_pack.zip"), zip);
    EXPECT_EQ(ReadFile(uf + "UD_0302_0100_file.dat"), bz);
    for (const auto& e : fs::directory_iterator(uf))
        if (e.path().extension() != ".$$$")
        EXPECT_EQ(fs::status(e.path()).permissions() &
                      (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
                  fs::perms::none)
            << e.path();
}

// Files for the update root replace what lies there in one step; a file
// whose version is installed already (nothing downloaded for it) leaves the
// one in the root as it is.
TEST_F(UpdateDownloader, FilesMovedToTheUpdateRootReplaceOrKeepTheOldOne) {
    const std::string fresh = LetterBytes(3000, 11);
    Server->WriteFile("update/root/new.bin", fresh);
    WriteFile(Updates + "Fresh.dll", "old fresh");
    WriteFile(Updates + "Kept.dll", "installed before");
    TB8ControlerIniFileUpdate::Instance()->SetFileVersion(502, 100);
    Load(Package(5, FileBlock(501, "fresh.dat", "root/new.bin", Sha256Hex(fresh), 0,
                              "FileMoveToUpdateRoot: 1\nFileUpdateRootName: Fresh.dll\n") +
                        FileBlock(502, "Kept.dll", "root/kept.bin", Sha256Hex("never fetched"), 0,
                                  "FileMoveToUpdateRoot: 1\n")));
    auto d = MakeDownloader();
    Pass(*d);
    ASSERT_TRUE(Logged("Downloaded package Pack 5 (5:1.00)"));
    EXPECT_EQ(ReadFile(Updates + "Fresh.dll"), fresh);
    EXPECT_EQ(TB8ControlerIniFileUpdate::Instance()->GetFileVersion(501, 0), 100);
    EXPECT_EQ(ReadFile(Updates + "Kept.dll"), "installed before");
    EXPECT_EQ(TB8ControlerIniFileUpdate::Instance()->GetFileVersion(502, 0), 100);
}

// Each row's package is refused: nothing finished, nothing written outside the updates folder.
TEST_F(UpdateDownloader, RefusedDownloadsLeaveNothingBehind) {
    const std::string data = LetterBytes(20000, 8);
    Server->WriteFile("update/r/data.bin", data);
    auto zipOf = [&](const std::vector<ZipEntry>& entries) {
        WriteZip(Dir / "z.zip", entries);
        const std::string z = ReadFile(Dir / "z.zip");
        fs::remove(Dir / "z.zip");
        return z;
    };
    const std::string bomb = zipOf({{"UF_0401_0100_big.dat", std::string(2000000, '\0')}});
    const std::string bzBomb = Bzip2(std::string(2000000, '\0'));
    struct Row {
        const char* what;
        std::string served;  // content of a file of its own under update/r/
        std::string block;
        std::string base;
        const char* logged;
    } rows[] = {
        {"wrong hash", "", FileBlock(401, "d.dat", "r/data.bin", Sha256Hex(data + "x")), "",
         "Error: UD_0401_0100_d.dat does not match its signed checksum"},
        {"no hash", "", FileBlock(401, "d.dat", "r/data.bin", ""), "", "Error downloading UD_0401_0100_d.dat: "},
        {"oversize file", "", FileBlock(401, "d.dat", "r/data.bin", Sha256Hex(data), 0, "FileSizeMBPacked: 0.01\n"), "",
         "Error downloading UD_0401_0100_d.dat: File larger than allowed"},
        {"http base", "", FileBlock(401, "d.dat", "r/data.bin", Sha256Hex(data)),
         "http://127.0.0.1:" + std::to_string(Server->Port()) + "/", "Error downloading UD_0401_0100_d.dat: "},
        {"redirect to http", "", FileBlock(401, "d.dat", "r/data.bin", Sha256Hex(data)), Server->BaseUrl() + "to-http/",
         "Error downloading UD_0401_0100_d.dat: "},
        {"source leaving the folder", "", FileBlock(401, "d.dat", "../r/data.bin", Sha256Hex(data)), "",
         "Error downloading UD_0401_0100_d.dat: "},
        {"zip with ../x", zipOf({{"UF_0401_0100_a.dat", "a"}, {"../x", "x"}}), "", "", "Error: refused archive"},
        {"zip with /x", zipOf({{"UF_0401_0100_a.dat", "a"}, {"/x", "x"}}), "", "", "Error: refused archive"},
        {"zip with a link", zipOf({{"UF_0401_0100_a.dat", "a"}, {"l", "/etc/passwd", true}}), "", "",
         "Error: refused archive"},
        {"zip bomb", bomb, "", "", "Error: UD_0401_0100_z.zip unpacks beyond its allowed size"},
        {"bzip2 bomb", bzBomb, "", "", "Error deflating file (source deleted): "},
    };
    int served = 0;
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (!r.served.empty()) {
            // A name of its own: the server may hold what it learnt of a file for a second.
            const std::string name = "r/x" + std::to_string(++served) + ".bin";
            Server->WriteFile("update/" + name, r.served);
            const bool bz = std::string(r.what).find("bzip2") != std::string::npos;
            r.block = FileBlock(401, bz ? "b.dat" : "z.zip", name, Sha256Hex(r.served), bz ? 2 : 1,
                                std::string(bz ? "" : "FileZipEntry: UF_0401_0100_a.dat\n") +
                                    "FileSizeMBUnpacked: 0.5\n");
            if (std::string(r.what) == "zip bomb")
                r.block = FileBlock(401, "z.zip", name, Sha256Hex(r.served), 1,
                                    "FileZipEntry: UF_0401_0100_big.dat\nFileSizeMBUnpacked: 0.5\n");
        }
        fs::remove_all(Updates + "UD_0004_0100");
        Log.clear();
        Load(Package(4, r.block));
        auto d = MakeDownloader(r.base);
        Pass(*d);
        EXPECT_TRUE(Logged(r.logged)) << (Log.empty() ? "(no log)" : Log.back());
        EXPECT_FALSE(fs::exists(Updates + "UF_0004_0100"));
        EXPECT_TRUE(Outside().empty());
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(Updates))
            if (e.is_regular_file() && e.path().filename().string().rfind("UF_", 0) == 0) left.push_back(e.path());
        EXPECT_TRUE(left.empty()) << left[0];
    }
}

// Where the text gives no sizes, the list's fixed ceilings bound what a
// file may bring and what it may unpack to.
TEST_F(UpdateDownloader, WithoutSignedSizesTheCeilingsHold) {
    const std::string data = LetterBytes(20000, 12);
    Server->WriteFile("update/ceil/data.bin", data);
    WriteZip(Dir / "z.zip", {{"UF_0601_0100_big.dat", std::string(300000, '\0')}});
    const std::string bomb = ReadFile(Dir / "z.zip");
    fs::remove(Dir / "z.zip");
    const std::string bzBomb = Bzip2(std::string(300000, '\0'));
    Server->WriteFile("update/ceil/bomb.zip", bomb);
    Server->WriteFile("update/ceil/bomb.bz2", bzBomb);
    List.PackedCeiling = 10000;
    List.UnpackedCeiling = 200000;
    struct Row {
        const char* what;
        std::string block;
        const char* logged;
    } rows[] = {
        {"a stored file past the packed ceiling", FileBlock(601, "d.dat", "ceil/data.bin", Sha256Hex(data)),
         "Error downloading UD_0601_0100_d.dat: File larger than allowed"},
        {"a zip entry past the unpacked ceiling",
         FileBlock(601, "z.zip", "ceil/bomb.zip", Sha256Hex(bomb), 1, "FileZipEntry: UF_0601_0100_big.dat\n"),
         "Error: UD_0601_0100_z.zip unpacks beyond its allowed size"},
        {"a bzip2 file past the unpacked ceiling", FileBlock(601, "b.dat", "ceil/bomb.bz2", Sha256Hex(bzBomb), 2),
         "Error deflating file (source deleted): "},
    };
    ASSERT_LT(bomb.size(), 10000u);
    ASSERT_LT(bzBomb.size(), 10000u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(Updates + "UD_0006_0100");
        Log.clear();
        Load(Package(6, r.block));
        auto d = MakeDownloader();
        Pass(*d);
        EXPECT_TRUE(Logged(r.logged)) << (Log.empty() ? "(no log)" : Log.back());
        EXPECT_FALSE(fs::exists(Updates + "UF_0006_0100"));
        EXPECT_FALSE(fs::exists(Updates + "UD_0006_0100/UF_0601_0100_big.dat"));
        EXPECT_FALSE(fs::exists(Updates + "UD_0006_0100/UF_0601_0100_b.dat"));
    }
    // Within the ceilings the same kind of files come whole.
    List.PackedCeiling = 100000;
    List.UnpackedCeiling = 400000;
    fs::remove_all(Updates + "UD_0006_0100");
    Load(Package(6, FileBlock(601, "b.dat", "ceil/bomb.bz2", Sha256Hex(bzBomb), 2)));
    auto d = MakeDownloader();
    Pass(*d);
    EXPECT_EQ(ReadFile(Updates + "UF_0006_0100/UF_0601_0100_b.dat"), std::string(300000, '\0'));
}

TEST_F(UpdateDownloader, StatusReportsAtMostOncePerSecondButRestartAlways) {
    auto d = MakeDownloader();
    int64_t now = 0;
    d->Clock = [&] { return now; };
    std::vector<std::string> shown;
    d->OnStatus = [&](TB8ThreadDownloader*, const std::string& t, bool) { shown.push_back(t); };
    struct Row {
        int64_t at;
        bool force;
        bool shows;
    } rows[] = {{0, false, true}, {999, false, false}, {1000, false, true}, {1500, true, true},
                {2499, false, false}, {2500, false, true}};
    for (const Row& r : rows) {
        now = r.at;
        const size_t before = shown.size();
        d->ReportStatus("s", r.force, false, 1000);
        EXPECT_EQ(shown.size() - before, r.shows ? 1u : 0u) << r.at;
    }
}

// The installer: a finished folder goes into a scratch application folder at the next start.
class UpdateInstaller : public UpdateDownloader {
protected:
    void SetUp() override {
        UpdateDownloader::SetUp();
        Locator = std::make_unique<LocatorScope>(Dir.Path.string());
        U = std::make_unique<TB8ControlerUpdate>();
        U->SetUpdateFolder(Updates);
        U->PublicKey = Key.PublicPem;
    }
    void TearDown() override {
        U.reset();
        Locator.reset();
        UpdateDownloader::TearDown();
    }
    // A finished folder for package id holding map book 1000 (catalogue id 11000) and a file of a folder entry.
    std::string Finished(int id, const std::string& book, const std::string& tutorial) {
        const std::string text = Package(id, FileBlock(1000, "Tramping.bmb", "x", Sha256Hex(book)) +
                                                 FileBlock(1200, "Intro.pdf", "y", Sha256Hex(tutorial)));
        const std::string uf = Updates + BuildUpdateFolderName(id, 100, false) + "/";
        WriteFile(uf + "UF_1000_0100_Tramping.bmb", book);
        WriteFile(uf + "UF_1200_0100_Intro.pdf", tutorial);
        WriteFile(uf + "BrakonPackageInfo.txt", Key.Sign(text));
        return uf;
    }
    std::string LogText() { return ReadFile(U->GetLogFileName()); }
    std::unique_ptr<LocatorScope> Locator;
    std::unique_ptr<TB8ControlerUpdate> U;
};

TEST_F(UpdateInstaller, FinishedPackagesInstallAndRecordTheirVersions) {
    const std::string uf = Finished(5, "book v1", "pdf v1");
    EXPECT_EQ(U->InstallDownloadedPackages(), 1);
    EXPECT_EQ(ReadFile(Dir / "App/MapBooks/Tramping.bmb"), "book v1");
    EXPECT_EQ(ReadFile(Dir / "App/Tutorials/Intro.pdf"), "pdf v1");
    EXPECT_FALSE(fs::exists(uf));
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    EXPECT_EQ(fs::status(Dir / "App/MapBooks/Tramping.bmb").permissions() & exec, fs::perms::none);
    // The state file on the disk holds the versions.
    TB8ControlerIniFileUpdate::ReleaseInstance();
    TB8ControlerIniFileUpdate* ini = TB8ControlerIniFileUpdate::Instance();
    ASSERT_TRUE(ini->OpenFile(Updates + "BrakonUpdate.ini"));
    EXPECT_EQ(ini->GetPackageVersion(5, 0), 100);
    EXPECT_EQ(ini->GetFileVersion(1000, 0), 100);
    const std::string log = LogText();
    EXPECT_NE(log.find("Installing package ID=5"), std::string::npos) << log;
    EXPECT_NE(log.find("Tramping.bmb updated to v1.00"), std::string::npos) << log;
    EXPECT_NE(log.find("Processed update package 5 : 1.00"), std::string::npos) << log;

    // The same package again: already installed, its folder goes.
    const std::string again = Finished(5, "book v1", "pdf v1");
    EXPECT_EQ(U->InstallDownloadedPackages(), 1);
    EXPECT_FALSE(fs::exists(again));
    EXPECT_NE(LogText().find("Package already installed - deleting directory: "), std::string::npos);
}

TEST_F(UpdateInstaller, PackagesThatCannotBeTrustedOrPlacedStay) {
    struct Row {
        const char* what;
        std::function<void(const std::string& uf)> spoil;
        const char* logged;
    } rows[] = {
        {"unknown file", [](const std::string& uf) { WriteFile(uf + "UF_9876_0100_x.dat", "x"); },
         "Error: Skipped package (some files not known): "},
        {"file changed after download", [](const std::string& uf) { WriteFile(uf + "UF_1000_0100_Tramping.bmb", "evil"); },
         "Error: Skipped package (package information not verified): "},
        {"text changed", [](const std::string& uf) {
             std::string t = ReadFile(uf + "BrakonPackageInfo.txt");
             t[t.find("Pack")] = 'X';
             WriteFile(uf + "BrakonPackageInfo.txt", t);
         }, "Error: Skipped package (package information not verified): "},
        {"file of another catalogue entry", [](const std::string& uf) { WriteFile(uf + "UF_1001_0100_Brakon.bmb", "x"); },
         "Error: Skipped package (some files not known): "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string uf = Finished(6, "book", "pdf");
        r.spoil(uf);
        EXPECT_EQ(U->InstallDownloadedPackages(), 0);
        EXPECT_TRUE(fs::exists(uf));
        EXPECT_FALSE(fs::exists(Dir / "App/MapBooks/Tramping.bmb"));
        EXPECT_NE(LogText().find(r.logged), std::string::npos) << LogText();
        fs::remove_all(uf);
    }
}

// A user's own file beside an installed one, under the name the copy once
// used for its work file, stays through a failed and a good installation.
TEST_F(UpdateInstaller, FailedCopyKeepsTheOldFile) {
    WriteFile(Dir / "App/MapBooks/Tramping.bmb", "old book");
    WriteFile(Dir / "App/MapBooks/Tramping.bmb.$$$", "the user's own file");
    const std::string uf = Finished(7, std::string(200000, 'n'), "pdf");
    {
        testsupport::DiskFull full(100000);
        EXPECT_EQ(U->InstallDownloadedPackages(), 0);
    }
    EXPECT_EQ(ReadFile(Dir / "App/MapBooks/Tramping.bmb"), "old book");
    EXPECT_EQ(ReadFile(Dir / "App/MapBooks/Tramping.bmb.$$$"), "the user's own file");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "App/MapBooks"), fs::directory_iterator()), 2);
    EXPECT_NE(LogText().find("Error: Failed to update Tramping.bmb to v1.00"), std::string::npos);
    EXPECT_NE(LogText().find("Error: Downloaded package processing failed - terminating processing"), std::string::npos);
    EXPECT_TRUE(fs::exists(uf));
    EXPECT_EQ(U->InstallDownloadedPackages(), 1);
    EXPECT_EQ(ReadFile(Dir / "App/MapBooks/Tramping.bmb"), std::string(200000, 'n'));
    EXPECT_EQ(ReadFile(Dir / "App/MapBooks/Tramping.bmb.$$$"), "the user's own file");
}
