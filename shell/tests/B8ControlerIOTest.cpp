/*
 * Checks where TB8ControlerIO looks for files and which search folders, proxy and update login it
 * takes from its settings. Each test runs on the ProductLocator fixture, which supplies a scratch
 * registry, a temporary folder tree and an app control pointing into that tree. A test puts files
 * or registry values in place, asks the locator and compares the answer with a path or value it
 * knows. The last test holds the help book's text against the same folder rules.
 */
#include "shell/B8ControlerIO.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/files/QFileUtils.h"
#include "foundation/files/QFileZip.h"
#include "mapdata/modules/QMapBook.h"
#include "foundation/files/QRegistry.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/ProxyEnvironment.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// An app control whose program, application and user folders all hang off root. The names are
// joined as plain text, so root must end with a slash.
class Product : public TQAppControl {
public:
    std::string root;
    void GetAppInfo(TQAppInfo& info) override {
        info.productId = 8446;
        info.name = "Brakon";
        info.version = "8.42";
    }
    std::string ExeFolder() override { return root + "exe/"; }
    std::string AppFolder() override { return root + "app/"; }
    std::string UserFolder() override { return root + "user/"; }
};

class ProductLocator : public ::testing::Test {
protected:
    void SetUp() override {
        // The cast is right only when the factory made the instance, so no other app control may
        // be alive here; TearDown releases it for the next test.
        app_ = static_cast<Product*>(TQAppControl::Instance([]() -> TQAppControl* { return new Product; }));
        // Until root is set the three folders are relative paths, so this comes before a test
        // builds its locator.
        app_->root = dir_.Path();
        for (const char* f : {"exe", "app", "user"}) platform::ForceDirectories(dir_ / f);
    }
    void TearDown() override {
        // The locator goes while the app control still exists. A test that installs one leaves its
        // deletion to this line; a null pointer would make it do nothing.
        delete TQControlerIO::AccessInstance(0);
        TQAppControl::ReleaseInstance();
    }
    void Touch(const std::string& relative, const std::string& text = "x") {
        platform::ForceDirectories(ExtractFilePath(dir_ / relative));
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the next call. An existing file is overwritten.
        std::ofstream(dir_ / relative) << text;
    }
    std::string Settings() { return app_->SettingsKey(); }

    // Members are built before SetUp and destroyed after TearDown, so the app control and the
    // locator live wholly inside the scratch registry and the temporary folder.
    testsupport::ScratchRegistry registry_;
    TempDir dir_;
    Product* app_ = nullptr;
};

TEST_F(ProductLocator, KindFoldersOfUserApplicationAndProgramFolders) {
    TB8ControlerIO io;
    struct Row {
        std::vector<std::string> present;
        std::string expected;  // relative to the test folder
    };
    // From the second row to the fifth, the winner of one row is the loser of the next. Together
    // they fix the order: user kind folder, application kind folder, program kind folder, then the
    // program folder itself.
    const Row rows[] = {
        {{}, "user/Icons/sym.imi"},  // nowhere: where the user's copy belongs
        {{"exe/sym.imi"}, "exe/sym.imi"},
        {{"exe/sym.imi", "exe/Icons/sym.imi"}, "exe/Icons/sym.imi"},
        {{"exe/Icons/sym.imi", "app/Icons/sym.imi"}, "app/Icons/sym.imi"},
        {{"app/Icons/sym.imi", "user/Icons/sym.imi"}, "user/Icons/sym.imi"},
        {{"app/icons/SYM.IMI"}, "app/icons/SYM.IMI"},  // installed data in other letter case
    };
    for (const Row& r : rows) {
        // Removes the copies of the row before, which could otherwise win. The folders go too, so
        // the first row also shows that a path is returned when none of them exists.
        platform::DeleteTree(dir_ / "exe");
        platform::DeleteTree(dir_ / "app");
        platform::DeleteTree(dir_ / "user");
        for (const std::string& f : r.present) Touch(f);
        EXPECT_EQ(io.FindIconFile("sym.imi"), dir_ / r.expected) << r.expected;
    }
    // For saving only the user's folder counts.
    Touch("app/Schemes/mine.sch");
    // The same file is asked for twice: with true the application's copy is passed over and the
    // user path comes back although nothing is there yet.
    EXPECT_EQ(io.FindSchemeFile("mine.sch", true), dir_ / "user/Schemes/mine.sch");
    EXPECT_EQ(io.FindSchemeFile("mine.sch", false), dir_ / "app/Schemes/mine.sch");
    // Deeper searches look into sub-folders, the user's first.
    Touch("app/GeoImages/north/tile.cmi");
    // The tile lies one level below "GeoImages", in "north", which a depth of 2 reaches.
    EXPECT_EQ(io.FindInKindFolder("tile.cmi", false, "GeoImages", 2), dir_ / "app/GeoImages/north/tile.cmi");
    // The place-names table lives in "Search", every other table in "Qdb".
    Touch("app/Search/TMBrakonNames.qdb");
    // The name is matched without regard to case, and the path comes back spelt as on disk. The
    // next call finds no file and gets the user's "Qdb" path, so the folder is chosen by the name
    // alone.
    EXPECT_EQ(io.FindNamesFile("tmbrakonnames.QDB"), dir_ / "app/Search/TMBrakonNames.qdb");
    EXPECT_EQ(io.FindNamesFile("TMBrakonTitles.qdb"), dir_ / "user/Qdb/TMBrakonTitles.qdb");
}

TEST_F(ProductLocator, SearchPathFiles) {
    TB8ControlerIO io;
    platform::ForceDirectories(dir_ / "imagesA");
    platform::ForceDirectories(dir_ / "imagesB");
    Touch("user/GeoImages/BrakonSearchPaths.txt", dir_ / "imagesA\r\n" + dir_ / "nowhere\r\n");
    // The slash operator binds before the plus, so the blanks and line ends become part of the
    // file's text. The blanks round imagesB must be trimmed, and "imagesA/" must count as the
    // imagesA of the user's file.
    Touch("app/CME/BrakonSearchPaths.txt", "  " + dir_ / "imagesB  \r\n" + dir_ / "imagesA/\r\n");
    io.LoadSearchFolders();
    // The user's file is read first and gives imagesA, while "nowhere" drops out because it does
    // not exist. The second file adds imagesB but not imagesA again, and the application folder
    // closes the list.
    EXPECT_EQ(io.GetSearchFolders(),
              (TQStringList{dir_ / "imagesA/", dir_ / "imagesB/", dir_ / "app/"}));
    // A search folder beats the kind folder.
    Touch("imagesB/photo.cmi");
    Touch("user/GeoImages/photo.cmi");
    EXPECT_EQ(io.FindGeoImage("photo.cmi", 1), dir_ / "imagesB/photo.cmi");

    // Every existing copy is rewritten.
    EXPECT_EQ(io.SetSearchFolders({dir_ / "imagesB/"}), 2);
    TQStringList lines;
    LoadTextLines(dir_ / "app/CME/BrakonSearchPaths.txt", &lines, 200);
    EXPECT_EQ(lines, TQStringList{dir_ / "imagesB/"});

    // With no copy anywhere a new one goes under the user's "GeoImages".
    platform::DeleteTree(dir_ / "user");
    platform::DeleteTree(dir_ / "app");
    // Both folder trees are gone, so the call has to make the user's "GeoImages" folder as well as
    // the file.
    EXPECT_EQ(io.SetSearchFolders({dir_ / "imagesA/"}), 1);
    // The list still holds imagesB from the load above, so the check below also needs the load to
    // replace the old lines.
    LoadTextLines(dir_ / "user/GeoImages/BrakonSearchPaths.txt", &lines, 200);
    EXPECT_EQ(lines, TQStringList{dir_ / "imagesA/"});
}

TEST_F(ProductLocator, ProxySettings) {
    testsupport::ProxyEnvironment env; // none: the rows below set the stored system proxy
    const std::string internet = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\";
    struct Row {
        const char* name;
        std::string systemProxy;  // empty: not set
        bool systemEnable;
        bool own;                 // the program's own settings present
        bool use;
        std::string server;
        int32_t port;
    };
    // A stored proxy is taken or refused as a whole: a bad or missing port, or a missing host,
    // leaves an empty server and port 0. Switching it off only clears the use flag and keeps
    // server and port. Blanks round the colon are dropped, and colons inside the brackets of an
    // IPv6 address do not start a port.
    const Row rows[] = {
        {"nothing set", "", false, false, false, "", 0},
        {"system proxy", "proxy.example : 3128", true, false, true, "proxy.example", 3128},
        {"system proxy switched off", "proxy.example:3128", false, false, false, "proxy.example", 3128},
        {"port above 9999 is a port", "proxy.example:65535", true, false, true, "proxy.example", 65535},
        {"port not a number", "proxy.example:abc", true, false, false, "", 0},
        {"port out of range", "proxy.example:70000", true, false, false, "", 0},
        {"own settings win", "proxy.example:3128", true, true, true, "own.example", 8080},
        {"IPv6 address", "[::1]:3128", true, false, true, "[::1]", 3128},
        {"IPv6 address without a port", "[2001:db8::1]", true, false, false, "", 0},
        {"no host", ":3128", true, false, false, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets an empty registry of its own, so the program's own settings from one row
        // cannot decide the next.
        testsupport::ScratchRegistry fresh;
        // An empty string in the row means the value is not written at all, which is a different
        // case from an empty value.
        if (!r.systemProxy.empty()) WriteRegString(HKEY_CURRENT_USER, internet, "ProxyServer", r.systemProxy);
        WriteRegInteger(HKEY_CURRENT_USER, internet, "ProxyEnable", r.systemEnable ? 1 : 0);
        if (r.own) {
            // The five values written here come back below through the getters for use, server,
            // port, user and password, and must win over the system proxy set above.
            WriteRegBool(HKEY_CURRENT_USER, Settings(), "351421", true);
            WriteRegString(HKEY_CURRENT_USER, Settings(), "351422", "own.example");
            WriteRegInteger(HKEY_CURRENT_USER, Settings(), "351423", 8080);
            WriteRegString(HKEY_CURRENT_USER, Settings(), "351424", "me");
            WriteRegString(HKEY_CURRENT_USER, Settings(), "351425", "pw");
        }
        TB8ControlerIO io;
        EXPECT_EQ(io.GetUseProxy(), r.use);
        EXPECT_EQ(io.GetProxyServer(), r.server);
        EXPECT_EQ(io.GetProxyPort(), r.port);
        // A login is expected only from the program's own settings, as the system rows carry none.
        EXPECT_EQ(io.GetProxyUser(), r.own ? "me" : "");
        EXPECT_EQ(io.GetProxyPassword(), r.own ? "pw" : "");
    }
}

// On this platform the system proxy is the proxy environment; the program's
// own settings still win.
TEST_F(ProductLocator, SystemProxyFromTheEnvironment) {
    testsupport::ProxyEnvironment env;
    env.Set("http_proxy", "http://user:pw@envproxy.example:8118/");
    env.Set("no_proxy", "localhost");
    {
        testsupport::ScratchRegistry fresh;
        TB8ControlerIO io;
        EXPECT_TRUE(io.GetUseProxy());
        EXPECT_EQ(io.GetProxyServer(), "envproxy.example");
        EXPECT_EQ(io.GetProxyPort(), 8118);
        // The login in the address is kept for the HTTP client.
        EXPECT_EQ(io.GetProxyUser(), "user");
        EXPECT_EQ(io.GetProxyPassword(), "pw");
    }
    // The address must be split before its escapes are decoded. The user part "me%40home" becomes
    // "me@home"; decoded first, its @ and the colon from %3A would look like separators.
    env.Set("http_proxy", "http://me%40home:s%3Acret@[::1]:3128");
    {
        testsupport::ScratchRegistry fresh;
        TB8ControlerIO io;
        EXPECT_TRUE(io.GetUseProxy());
        EXPECT_EQ(io.GetProxyServer(), "[::1]");
        EXPECT_EQ(io.GetProxyPort(), 3128);
        EXPECT_EQ(io.GetProxyUser(), "me@home");
        EXPECT_EQ(io.GetProxyPassword(), "s:cret");
    }
    // A system proxy stored apart from the environment has no login of its own.
    {
        testsupport::ScratchRegistry fresh;
        // The environment still holds the proxy set above, yet the stored one wins, and the login
        // from the environment must not be carried over to it.
        WriteRegString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                       "ProxyServer", "other.example:80");
        TB8ControlerIO io;
        EXPECT_EQ(io.GetProxyServer(), "other.example");
        EXPECT_EQ(io.GetProxyUser(), "");
        EXPECT_EQ(io.GetProxyPassword(), "");
    }
    {
        testsupport::ScratchRegistry fresh;
        // One stored setting of the program's own, even a false one, is enough to shut out the
        // proxy that is still in the environment: the server stays empty as well.
        WriteRegBool(HKEY_CURRENT_USER, Settings(), "351421", false);
        TB8ControlerIO io;
        EXPECT_FALSE(io.GetUseProxy());
        EXPECT_EQ(io.GetProxyServer(), "");
    }
}

// The login is held in plain fields that are already filled when the locator has been built.
// Values stored later need a new locator, so the first one, which shows the defaults, has a block
// to itself.
TEST_F(ProductLocator, UpdateLoginComesFromTheSettings) {
    {
        TB8ControlerIO io;
        EXPECT_EQ(io.UpdateUser, "remote");
        EXPECT_EQ(io.UpdatePassword, "kerbalqx");
    }
    WriteRegString(HKEY_CURRENT_USER, app_->UpdatesKey(), cB8UpdateUserValue, "someone");
    WriteRegString(HKEY_CURRENT_USER, app_->UpdatesKey(), cB8UpdatePasswordValue, "other");
    TB8ControlerIO io;
    EXPECT_EQ(io.UpdateUser, "someone");
    EXPECT_EQ(io.UpdatePassword, "other");
    EXPECT_EQ(io.UpdatePort, 80);
}

TEST_F(ProductLocator, UserFilesFoldersAndPacker) {
    // Install makes this locator the shared instance, which TearDown deletes, so the test must not
    // delete it.
    TB8ControlerIO* io = TB8ControlerIO::Install();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(TQControlerIO::Instance(), io);
    EXPECT_EQ(io->GetUserDataFolder(), dir_ / "user/");
    EXPECT_EQ(io->GetAppDataFolder(), dir_ / "app/");
    EXPECT_EQ(io->GetUpdatesFolder(false), dir_ / "app/Updates/");
    EXPECT_EQ(io->GetBackupFolder(), dir_ / "user/Backup/");

    Touch("user/MapBooks/TMOne.bmb");
    Touch("user/MapBooks/TMTwo.bmb");
    Touch("user/MapBooks/WMOne.bmb");
    // The listing must replace what the list held, so "stale" has to vanish. The mask keeps
    // WMOne.bmb out.
    TQStringList list = {"stale"};
    io->ListUserFiles(list, "TM*.bmb", "MapBooks", false);
    // Sorting makes the comparison independent of the order in which the folder is read.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (TQStringList{dir_ / "user/MapBooks/TMOne.bmb", dir_ / "user/MapBooks/TMTwo.bmb"}));
    // The application folder has no map books, so the two names from the call before must be
    // cleared.
    io->ListAppFiles(list, "*.bmb", "MapBooks", false);
    EXPECT_TRUE(list.empty());
    // Only the file name of the given path counts; "some/where/" is dropped. The next call gives
    // an empty string for a missing file, where the kind folder searches give the user's path.
    EXPECT_EQ(io->FindUserFile("some/where/TMOne.bmb", "MapBooks"), dir_ / "user/MapBooks/TMOne.bmb");
    EXPECT_EQ(io->FindAppFile("TMOne.bmb", "MapBooks"), "");

    // The name gets the first free number: Track0 while the folder holds nothing, then Track1 once
    // Track0.gpx exists.
    const std::string fresh = io->MakeUserFileName("Exports", "Track", true, "gpx");
    EXPECT_EQ(fresh, dir_ / "user/Exports/Track0.gpx");
    Touch("user/Exports/Track0.gpx");
    EXPECT_EQ(io->MakeUserFileName("Exports", "Track", false, "gpx"), dir_ / "user/Exports/Track1.gpx");

    TQFileZip* zip = io->GetZipper();
    ASSERT_NE(zip, nullptr);
    // The locator hands out the same packer each time, so a change made to it by one caller is
    // seen by the next.
    EXPECT_EQ(zip, io->GetZipper());
    EXPECT_EQ(zip->BlockSize(), 1);
    EXPECT_EQ(zip->BufferSize(), 128);

    // Kinds 1 and 19 have no folder name and give an empty string.
    const std::pair<int, const char*> kinds[] = {{1, ""},        {2, "Schemes"}, {3, "CME"},
                                                 {4, "GeoImages"}, {11, "MapBooks"}, {15, "AutoRoute"},
                                                 {18, "Textures"}, {19, ""}};
    for (auto [kind, name] : kinds) EXPECT_EQ(TB8ControlerIO::KindFolderName(kind), name) << kind;
}

} // namespace

namespace {

// The text of the help book's page, tags and line breaks taken out.
std::string HelpPageText(const std::string& entry) {
    // An empty result means that the book did not open or the page is not in it; the caller's
    // assertion reports both the same way.
    TQMapBook book(nullptr);
    if (!book.Open(std::string(BRAKON_SOURCE_DIR) + "/data/Help/TMBrakonHelp.bmb")) return {};
    std::string html, text;
    if (!book.ReadEntryText(entry, html)) return {};
    // Everything from < to > is skipped. A line break becomes a blank, so a phrase wrapped over
    // two lines can still be found as one.
    bool tag = false;
    for (char c : html) {
        if (c == '<') tag = true;
        else if (c == '>') tag = false;
        else if (!tag) text += (c == '\n' ? ' ' : c);
    }
    // The escapes are turned back only after the tags are gone. Done earlier, "&lt;PREFIX&gt;"
    // would become "<PREFIX>" and be skipped as a tag.
    for (size_t at; (at = text.find("&lt;")) != std::string::npos;) text.replace(at, 4, "<");
    for (size_t at; (at = text.find("&gt;")) != std::string::npos;) text.replace(at, 4, ">");
    return text;
}

} // namespace

// The help book's "Data folders and files" sends the user where the
// program looks and where its "missing file" messages point: each kind's
// folder in the user's own folder first, then the installed data folder
// (under the install prefix).
TEST_F(ProductLocator, TheHelpBookNamesTheFoldersTheProgramLooksIn) {
    TB8ControlerIO io;
    const std::string page = HelpPageText("data.htm");
    ASSERT_FALSE(page.empty()) << "the help book or its page is missing";
    for (const char* kind : {"CME", "Search", "Qdb", "DCDB", "AutoRoute", "DEM", "MapBooks", "Help", "GeoImages"}) {
        SCOPED_TRACE(kind);
        // Where a missing file of the kind is said to belong: the user's folder.
        EXPECT_EQ(io.FindInKindFolder("absent.dat", false, kind, 1), dir_ / "user/" + kind + "/absent.dat");
        // The page names the real per-user folder, not the temporary one, so the path is spelt
        // out. The closing slash makes sure the whole folder name matches.
        EXPECT_NE(page.find("~/.local/share/Qorvel Software/Brakon/" + std::string(kind) + "/"), std::string::npos);
        // Found in the installed data when the user has no copy, and the
        // user's copy first when there is one.
        Touch(std::string("app/") + kind + "/there.dat");
        // This check has to come before the user's copy is made, as that copy wins from then on.
        EXPECT_EQ(io.FindInKindFolder("there.dat", false, kind, 1), dir_ / "app/" + kind + "/there.dat");
        Touch(std::string("user/") + kind + "/there.dat");
        EXPECT_EQ(io.FindInKindFolder("there.dat", false, kind, 1), dir_ / "user/" + kind + "/there.dat");
    }
    EXPECT_NE(page.find("<PREFIX>/share/brakon"), std::string::npos) << page;
    EXPECT_NE(page.find("found first"), std::string::npos) << page;
    // Not the old claim that map data lives only under ~/.local/share/brakon.
    EXPECT_EQ(page.find("reads its map data from the data folder"), std::string::npos) << page;
}
