// The update window's pages and the window itself: the installation
// summary, the available updates, the log and unknown macros, each page
// judged by xmllint; server texts shown literally; only the window's own
// commands run; the information book taken only over https from the
// update server's host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "extensions/update/B8FileVersions.h"
#include "extensions/update/B8UpdateControler.h"
#include "extensions/update/B8UpdateState.h"
#include "extensions/update/tests/support/UpdateFixture.h"
#include "extensions/update/window/B8GuiUpdateFm.h"
#include "extensions/update/window/B8ManagerMapbookUpdate.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/net/tests/support/HttpTestServers.h"
#include "mapdata/modules/tests/support/MapBookBuilder.h"
#include "platform/core/GuiThreadCall.h"
#include "platform/gui/EventErrors.h"

namespace fs = std::filesystem;
using namespace updatetest;

namespace {

// xmllint's verdict on an HTML page: empty when it found nothing to say.
std::string XmllintHtml(const Scratch& dir, const std::string& html)
{
    // Both paths go into a shell command inside single quotes, so the scratch folder's path must
    // hold no single quote itself.
    const std::string page = dir / "page.html", report = dir / "xmllint.txt";
    WriteFile(page, html);
    const std::string command = "xmllint --html --noout '" + page + "' > '" + report + "' 2>&1";
    const int rc = std::system(command.c_str());
    const std::string said = ReadFile(report);
    // A page passes only with a zero status and an empty report, so a warning that leaves the
    // status at zero still fails it. The number shown is what std::system returned, which on Linux
    // is a wait status: an xmllint exit code of 1 reads as 256.
    return rc == 0 && said.empty() ? std::string() : "exit " + std::to_string(rc) + ": " + said;
}

// Builds the bytes of a map book from name and text pairs, one entry per pair in the order given;
// the tests write them to disk or let the server hand them out as the information book.
std::string Book(const std::vector<std::pair<std::string, std::string>>& pages)
{
    booktest::BookSpec spec;
    spec.BookDataEntry = 0;
    for (const auto& [name, text] : pages) {
        booktest::BookEntry entry;
        entry.Name = name;
        entry.Data = text;
        spec.Entries.push_back(entry);
    }
    return booktest::BuildMapBook(spec);
}

// Wraps a body in a whole HTML document with a title, so that a page whose macro expands badly is
// what xmllint complains about, and not a missing frame.
std::string Page(const std::string& body)
{
    return "<html>\n<head><title>Update</title></head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

// Writes one block per package in the form the server's list uses. The version is text here,
// "1.00", while folder names and links carry it as a number, 0100 and 100. The description holds a
// bare "&", so a page that shows any package has to escape it.
std::string PackageText(const std::vector<std::tuple<int, std::string, std::string>>& packages)
{
    std::string text;
    for (const auto& [id, version, name] : packages)
        text += "<PackageStart>\nPackageDisplayname: " + name + "\nPackageDescription: Maps & more\nPackageID: " +
                std::to_string(id) + "\nPackageVersion: " + version + "\n<PackageEnd>\n";
    return text;
}

// Collects link targets as the viewer's document holds them, after HTML decoding:
// "&amp;ResumeUpdate " in the page comes back as "&ResumeUpdate ".
std::vector<std::string> Anchors(QTextDocument* doc)
{
    std::vector<std::string> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                out.push_back(it.fragment().charFormat().anchorHref().toStdString());
    return out;
}

// Keeps the GUI thread's events going until the window's load has ended and
// shown what came.
void WaitForUpdateWindowLoad(TB8GuiUpdateForm& form)
{
    // Events must run inside the loop because the load's end is delivered to this thread; the
    // short sleep keeps the wait from spinning.
    while (form.IsLoading()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more pass after the load has ended: events and calls still queued for this thread are
    // what put the result on the page.
    QCoreApplication::processEvents();
    platform::RunGuiThreadCalls();
}

// One web server serves the whole suite, while the scratch folder, the key and the controllers are
// made anew for each test. The server's access log therefore runs on from test to test, so each
// test keeps to server folders of its own and counts requests by those names.
class UpdateWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Server = new testsupport::Lighttpd(true); }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        // A failed ASSERT here makes googletest skip the test body, but TearDown still runs, so it
        // has to cope with a half-finished set-up.
        ASSERT_TRUE(Server->Running() && Server->Error().empty()) << Server->Error();
        ASSERT_TRUE(Key.Made());
        platform::SetGuiThread();
        Updates = Dir / "Updates/";
        fs::create_directories(Updates);
        Locator = std::make_unique<LocatorScope>(Dir.Path.string());
        // The ini controller is one instance for the whole process. Releasing it first drops
        // whatever an earlier test left, so that the file opened next lies in this test's own
        // folder.
        TB8ControlerIniFileUpdate::ReleaseInstance();
        ASSERT_TRUE(TB8ControlerIniFileUpdate::Instance()->OpenFile(Updates + "BrakonUpdate.ini"));
    }
    void TearDown() override
    {
        // The order matters: downloaders stop first, then the calls they may have queued for the
        // GUI thread run while the controllers still exist, and only then are the controllers
        // destroyed. The single instances go last, since the controllers work with them.
        for (auto& u : Controlers) u->StopDownloader(true);
        platform::RunGuiThreadCalls();
        // Ends the subscription a test made with the fixture as owner; for a test that made none
        // this does nothing.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        Controlers.clear();
        Locator.reset();
        TB8ControlerFileVersions::ReleaseInstance();
        TB8ControlerIniFileUpdate::ReleaseInstance();
    }
    // A controller whose server pages lie under Server's folder `under`.
    TB8ControlerUpdate* Controler(const std::string& under)
    {
        // The vector owns the controllers through unique_ptr, so the returned pointer stays valid
        // when later calls make the vector grow. It ends with TearDown.
        Controlers.push_back(std::make_unique<TB8ControlerUpdate>());
        TB8ControlerUpdate* u = Controlers.back().get();
        u->SetUpdateFolder(Updates);
        // With "pages/" the controller asks below BaseUrl() + "pages/", for instance for
        // pages/update/bnupdate_getpackageinfo.php. With `under` empty, the address, key,
        // certificate file and installation ID stay as the constructor left them.
        if (!under.empty()) {
            u->BaseAddress = Server->BaseUrl() + under;
            u->PublicKey = Key.PublicPem;
            u->CaFile = Server->CaFile();
            u->InstallationId = "window-test";
        }
        return u;
    }
    // Requests whose line holds `part`, once the log shows at least `least`
    // (lighttpd writes its access log a little after the requests end).
    int Requests(const std::string& part, int least)
    {
        // Returns the full count of the last look at the log, which can be more than `least`; the
        // tests compare for equality, so an unwanted extra request that is already logged fails
        // them. 1200 tries of 50 ms make the limit of 60 seconds.
        int n = 0;
        // At most a minute: only a request that never came takes that long.
        for (int tries = 0; tries < 1200; ++tries) {
            n = 0;
            for (const std::string& line : Server->AccessLog()) n += line.find(part) != std::string::npos;
            if (n >= least) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // When time runs out the smaller count is returned rather than an error, and the caller's
        // comparison reports it.
        return n;
    }

    static testsupport::Lighttpd* Server;
    Scratch Dir;
    SigningKey Key;
    std::string Updates;
    std::unique_ptr<LocatorScope> Locator;
    std::vector<std::unique_ptr<TB8ControlerUpdate>> Controlers;
};
testsupport::Lighttpd* UpdateWindow::Server = nullptr;

} // namespace

TEST_F(UpdateWindow, MacrosExpandIntoPagesThatXmllintAccepts)
{
    // Each package stands for one state of the status column. 5 has nothing on disk and gets an
    // update link, 6 has a UD_ folder and can be resumed, 7 has a UF_ folder and waits for a
    // restart, 8 is recorded in the ini file as installed. 1000 has a UF_ folder as well, yet at
    // 8.42 it must show as installed.
    Server->WriteFile("pages/update/bnupdate_getpackageinfo.php",
                      Key.Sign(PackageText({{5, "1.00", "<b>x</b>"},
                                            {6, "1.00", "Waiting"},
                                            {7, "1.00", "Fetched"},
                                            {1000, "8.42", "Program"},
                                            {8, "1.00", "Done"}})));
    // A correctly signed answer without a single package block: the list was received and is
    // empty, which the page must tell apart from a list that was never loaded.
    Server->WriteFile("none/update/bnupdate_getpackageinfo.php", Key.Sign("// no packages\n"));
    // Folder names hold the package ID and the version without its point, each padded to four
    // digits: package 6 at 1.00 is UD_0006_0100.
    fs::create_directories(Updates + "UD_0006_0100");
    fs::create_directories(Updates + "UF_0007_0100");
    fs::create_directories(Updates + "UF_1000_0842");
    // The ini file takes the version as a number, so 100 matches the listed "1.00".
    TB8ControlerIniFileUpdate::Instance()->SetPackageVersion(8, 100);
    // Only this book is put in place, so the summary must list Tramping.bmb with its folder and
    // Brakon.bmb as not installed.
    WriteFile(Dir / "App/MapBooks/Tramping.bmb", "book");
    // The "&" in the name checks that file names are escaped, and 2048 bytes must show as 1.95KB:
    // a KB in the summary is 1048.576 bytes, and 2048 / 1048.576 = 1.953.
    WriteFile(Dir / "User/Notes/a&b.txt", std::string(2048, 'n'));
    TB8ControlerUpdate* withList = Controler("pages/");
    TB8ControlerUpdate* without = Controler("");
    TB8ControlerUpdate* empty = Controler("none/");
    // As the window's load does before it opens the book.
    withList->LoadPackageInformation(false);
    // The controller `without` is left out on purpose: its list stays unloaded, which is what the
    // rows for missing package information need.
    empty->LoadPackageInformation(false);

    // The macro names vary in form: lower case with blanks around it must still expand as UINF,
    // and the unknown one carries a further word, "now", that its message must leave out.
    WriteFile(Dir / "info.bmb", Book({{"iinf.htm", Page("<<@IINF@>>")},
                                      {"uinf.htm", Page("<<@ uinf @>>")},
                                      {"ulog.htm", Page("<<@ULOG@>>")},
                                      {"xinf.htm", Page("<p><<@XINF now@>></p>")}}));
    // `shows` lists pieces of HTML that must occur in the expanded page, `hides` pieces that must
    // not. Markup in a package name or log line appears in both: escaped among the first, raw
    // among the second.
    struct Row {
        const char* what;
        TB8ControlerUpdate* update;
        const char* page;
        const char* log;  // none: no log file
        // Copied to the manager's Refreshing before the page is shown. The same waiting package
        // then reads "Queued for downloading" in place of the resume link.
        bool refreshing;
        std::vector<std::string> shows, hides;
    } rows[] = {
        {"installation summary", without, "iinf.htm", nullptr, false,
         {"<a href=\"&amp;CopyInstallInfo\">Copy Installation Information to the Clipboard</a><br>",
          "<p class=\"mainheading\">Brakon 8 installation summary:</p><table class=\"tablestyle\"><thead><tr><th "
          "scope=\"col\">File</th><th scope=\"col\">Version</th><th scope=\"col\">Location</th></tr></thead>",
          "<tr><td colspan=\"3\"><br><b><big>Map books</big></b><br><small>Free map books</small></td></tr>",
          "<tr><td>Tramping.bmb</td><td>8.40</td><td>Install/MapBooks/</td></tr>",
          "<tr><td>Brakon.bmb</td><td>8.40</td><td><b>NOT INSTALLED</b></td></tr>",
          "<p class=\"subheading\">[" + Dir / "User/" + "]</p>",
          "<tr><td>a&amp;b.txt</td><td>Notes/</td><td>1.95KB</td></tr>"},
         {}},
        {"unknown macro", without, "xinf.htm", nullptr, false,
         {"<p>Update feature not supported in this version (XINF)</p>"}, {}},
        {"no package information", without, "uinf.htm", nullptr, false,
         {"<tr><td colspan=\"4\">Update information not available</td></tr>", "<p class=\"mainheading\">Module summary:",
          "<tr><td>Map books</td><td>Free map books</td><td>8.40</td></tr>"},
         {"up to date"}},
        {"an empty list", empty, "uinf.htm", nullptr, false,
         {"<tr><td colspan=\"4\">All Brakon files are up to date</td></tr>"}, {"not available"}},
        {"packages", withList, "uinf.htm", nullptr, false,
         {"<tr><td>&lt;b&gt;x&lt;/b&gt;</td><td>Maps &amp; more</td><td>1.00</td><td><a "
          "href=\"&amp;UpdateFilePackage 5 100\"><img src=\"buttonupdatenow.png\" border=\"0\"></a></td></tr>",
          "<tr><td>Waiting</td><td>Maps &amp; more</td><td>1.00</td><td><a href=\"&amp;ResumeUpdate \"><img "
          "src=\"buttonresume.png\" border=\"0\"></a></td></tr>",
          "<td>Fetched</td><td>Maps &amp; more</td><td>1.00</td><td>Downloaded<br><small>Restart required</small></td>",
          "<td>Program</td><td>Maps &amp; more</td><td>8.42</td><td>Installed</td>",
          "<td>Done</td><td>Maps &amp; more</td><td>1.00</td><td>Installed</td>"},
         {"<b>x</b>", "Queued", "not available", "up to date"}},
        {"a queued package while the page is shown again", withList, "uinf.htm", nullptr, true,
         {"<tr><td>Waiting</td><td>Maps &amp; more</td><td>1.00</td><td>Queued for downloading</td></tr>"},
         {"buttonresume.png"}},
        {"the log, newest first", without, "ulog.htm", "[2026/12/14 10:00:00] first\r\n\r\n[2026/12/14 10:00:01] <b>x</b>\r\n",
         false,
         {"<a href=\"&amp;CopyUpdateLog\">Copy Log to the Clipboard</a><br><br>[2026/12/14 10:00:01] "
          "&lt;b&gt;x&lt;/b&gt;<br><br>[2026/12/14 10:00:00] first<br>"},
         {"<b>x</b>"}},
    };
    // Declared ahead of the managers that are attached to it, so it outlives them; the managers of
    // the loop each take it over in turn.
    QTextBrowser viewer;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts without a log, so that a row naming none does not see the log of
        // another.
        fs::remove(Updates + "BrakonUpdate.log");
        if (r.log) WriteFile(Updates + "BrakonUpdate.log", r.log);
        TB8ManagerMapbookUpdate manager;
        manager.Controler = r.update;
        manager.SetViewer(&viewer);
        std::string error;
        // Every row opens the book with a manager of its own, so no macro count or page carries
        // over from the row before.
        ASSERT_TRUE(manager.OpenBook(Dir / "info.bmb", nullptr, error)) << error;
        manager.Refreshing = r.refreshing;
        ASSERT_TRUE(manager.ShowPage(r.page));
        const std::string html = manager.GetLoadedHtml();
        for (const std::string& s : r.shows) EXPECT_NE(html.find(s), std::string::npos) << s << "\n---\n" << html;
        for (const std::string& s : r.hides) EXPECT_EQ(html.find(s), std::string::npos) << s;
        EXPECT_EQ(XmllintHtml(Dir, html), "");
        // The window's own macros make the page follow what a command changed.
        EXPECT_EQ(manager.GetMacroCount() > 0, std::string(r.page) != "xinf.htm");
    }
    // The package's name shows as written, not as markup.
    TB8ManagerMapbookUpdate manager;
    // A fresh manager shows the package page once more, this time to look at what the viewer made
    // of the HTML instead of the HTML itself.
    manager.Controler = withList;
    manager.SetViewer(&viewer);
    std::string error;
    ASSERT_TRUE(manager.OpenBook(Dir / "info.bmb", nullptr, error));
    ASSERT_TRUE(manager.ShowPage("uinf.htm"));
    EXPECT_TRUE(viewer.toPlainText().contains("<b>x</b>"));
    // The links reach the commands as the page names them.
    const std::vector<std::string> anchors = Anchors(viewer.document());
    EXPECT_NE(std::find(anchors.begin(), anchors.end(), "&UpdateFilePackage 5 100"), anchors.end());
    // The blank after the command name is part of the link and has to survive the viewer.
    EXPECT_NE(std::find(anchors.begin(), anchors.end(), "&ResumeUpdate "), anchors.end());

    // Without a log file: the text file's own error.
    fs::remove(Updates + "BrakonUpdate.log");
    // The expected message is taken from LoadTextFile itself, run on the same missing path, so the
    // test does not depend on the wording of the system's error.
    std::vector<std::string> lines;
    std::string missing;
    LoadTextFile(Updates + "BrakonUpdate.log", &lines, 10, missing);
    // With an empty message the search below would accept an error line that gives no reason.
    ASSERT_FALSE(missing.empty());
    // The controller can be exchanged while the book is open; the next ShowPage expands its macros
    // with the new one.
    manager.Controler = without;
    ASSERT_TRUE(manager.ShowPage("ulog.htm"));
    EXPECT_NE(manager.GetLoadedHtml().find("Error loading log: " + missing), std::string::npos);
    EXPECT_EQ(XmllintHtml(Dir, manager.GetLoadedHtml()), "");
    // Without a book the updates have no place.
    TB8ManagerMapbookUpdate closed;
    closed.Controler = withList;
    EXPECT_EQ(closed.ExpandUpdateInfo(), "Internal update configuration error.");
}

// The argument false asks for the clipboard's plain text: cells end with a tab, including the last
// of a row, and lines end with CR LF.
TEST_F(UpdateWindow, CopiedSummaryHasALinePerGroupAndPerFile)
{
    WriteFile(Dir / "App/MapBooks/Tramping.bmb", "book");
    TB8ManagerMapbookUpdate manager;
    manager.Controler = Controler("");
    const std::string text = manager.BuildInstallationSummary(false);
    // Not one "<" may be left, so the groups' bold and small markup has to be gone as well.
    EXPECT_EQ(text.find("<"), std::string::npos);
    EXPECT_NE(text.find("Brakon 8 installation summary:\r\nFile\tVersion\tLocation\t\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nMap books\r\nTramping.bmb\t8.40\tInstall/MapBooks/\t\r\nBrakon.bmb\t8.40\tNOT INSTALLED\t\r\n"),
              std::string::npos);
    // The four bytes of "book" come to 0.0038KB and round to 0.00KB.
    EXPECT_NE(text.find("[" + Dir / "App/" + "]\r\nFile\tLocation\tSize\t\r\nTramping.bmb\tMapBooks/\t0.00KB\t\r\n"),
              std::string::npos)
        << text;
}

TEST_F(UpdateWindow, SizesAsTheSummaryWritesThem)
{
    // The values show the rule: a MB is 1048576 bytes, a KB a thousandth of that and a GB a
    // thousand times that. So 1024 bytes are 0.98KB. Three digits are kept: two decimals below 10,
    // one below 100, none from there on. The unit is chosen before rounding, so 1048575 bytes, one
    // short of a MB, read 1000KB and not 1.00MB.
    const struct {
        int64_t bytes;
        const char* text;
    } rows[] = {{0, "0.00KB"},          {1024, "0.98KB"},          {10486, "10.0KB"},      {104858, "100KB"},
                {1048575, "1000KB"},    {1048576, "1.00MB"},       {10485760, "10.0MB"},   {104857600, "100MB"},
                {1047527424, "999MB"},  {1048576000, "1.00GB"},    {10485760000, "10.0GB"}};
    for (const auto& r : rows) EXPECT_EQ(FormatUpdateFileSize(r.bytes), r.text) << r.bytes;
}

TEST_F(UpdateWindow, ShowsTheServersBookAndRunsOnlyItsOwnCommands)
{
    const std::string base = Server->BaseUrl() + "window/";
    Server->WriteFile("window/update/bnupdate_getpackageinfo.php",
                      Key.Sign(PackageText({{5, "1.00", "<b>x</b>"}})));
    // The served page carries a link to a command that the window must refuse, beside a macro that
    // it must expand.
    Server->WriteFile("window/info/BrakonUpdateInfo.dat",
                      Book({{"index.htm", Page("<p><a href=\"&amp;LaunchFile /bin/sh\">run</a></p><<@UINF@>>")}}));
    // The answer is a status line, 0 for success, and then the address of the book. Here the lines
    // end with CR LF, in the test of the addresses below with LF alone; both must be read.
    Server->WriteFile("window/update/bnupdate_getinfo.php", "0\r\n" + base + "info/BrakonUpdateInfo.dat\r\n");
    TB8ControlerUpdate* u = Controler("window/");
    u->RegisterMessageHandlers();
    // Both messages feed one counter, so a clear request that slipped through would show as a
    // second entry next to the resume.
    std::vector<int> posted;
    TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgResumeUpdate, msgClearUpdateLog},
                                                 [&posted](void*) { posted.push_back(1); });
    // Stands before the form, whose callback holds a reference to it, and so is destroyed after
    // it.
    std::vector<std::string> told;
    TB8GuiUpdateForm form;
    form.Controler = u;
    form.OnInformation = [&told](const std::string& text) { told.push_back(text); };
    form.show();
    // Showing the window only puts up the waiting page; the load has not begun yet.
    EXPECT_NE(form.ShownHtml().find("Retrieving update information..."), std::string::npos);
    EXPECT_EQ(XmllintHtml(Dir, form.ShownHtml()), "");
    // The timer's handler is called directly, so the load begins here and not whenever the timer
    // would fire.
    form.LoadInfoTimerTimer();
    WaitForUpdateWindowLoad(form);
    // Fatal on failure, since the commands below need an open book.
    ASSERT_TRUE(form.Manager()->IsBookOpen()) << form.ShownHtml();
    EXPECT_TRUE(form.HTMLViewer->toPlainText().contains("<b>x</b>"));
    // The blank at the end of the pattern is the one that follows the address in the request line,
    // so the query must end right after the installation ID.
    EXPECT_EQ(Requests("/window/update/bnupdate_getinfo.php?ver=8.42&cdid=window-test ", 1), 1);

    // Only the window's four commands run.
    u->WriteLog(nullptr, "kept");
    // The refused links include real program commands, and also &ClearUpdateLog, which belongs to
    // updating but is not among those a page may call.
    const struct {
        const char* link;
        bool runs;
    } commands[] = {{"&LaunchFile /bin/sh", false},      {"&OpenBNDir .", false},
                    {"&ClearUpdateLog", false},          {"&ZoomMapTo [1,2,3,4]", false},
                    {"&CopyInstallInfo", true},          {"&CopyUpdateLog", true},
                    {"&UpdateFilePackage 5 100", true},  {"&ResumeUpdate ", true}};
    for (const auto& c : commands) EXPECT_EQ(form.Manager()->ExecuteCommand(c.link), c.runs) << c.link;
    // Queued (the downloader may have finished the empty package already).
    EXPECT_TRUE(fs::is_directory(Updates + "UD_0005_0100") || fs::is_directory(Updates + "UF_0005_0100"));
    // The commands ran in table order, so the messages must come in this order; neither the update
    // nor the resume link tells the user anything this way.
    EXPECT_EQ(told, (std::vector<std::string>{"Installation information copied to the clipboard.",
                                              "Update log copied to the clipboard."}));
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(u->ReadLog(nullptr, lines, error));
    EXPECT_NE(lines.front().find("kept"), std::string::npos);  // not cleared
    // Only the resume link was posted (the log was not asked to clear).
    EXPECT_EQ(posted.size(), 1u);
    // The update link may have set the downloader going; it is stopped before the window is closed
    // and shown again.
    u->StopDownloader(true);

    // Closing leaves nothing subscribed; the next showing reopens the file
    // that this run already fetched.
    form.reject();
    EXPECT_FALSE(form.Manager()->IsBookOpen());
    // The same form object is used again after reject(), so closing has to leave it in a state
    // from which show() and a new load work.
    form.show();
    form.LoadInfoTimerTimer();
    WaitForUpdateWindowLoad(form);
    EXPECT_TRUE(form.Manager()->IsBookOpen());
    // The shorter pattern matches any query to this page, whatever its parameters: still one after
    // two showings.
    EXPECT_EQ(Requests("/window/update/bnupdate_getinfo.php?", 1), 1);
    form.reject();
}

TEST_F(UpdateWindow, TheInformationBookComesOnlyFromTheUpdateServer)
{
    const std::string https = Server->BaseUrl();  // "https://127.0.0.1:port/"
    // Dropping the five letters of "https" leaves "://" and the rest, to which "http" is put in
    // front.
    const std::string http = "http" + https.substr(5);
    const std::string host = https.substr(8, https.size() - 9);
    Server->WriteFile("infos/b.dat", Book({{"index.htm", Page("<p>book</p>")}}));
    const struct {
        const char* what;
        // Whole answers of the server. In the one with a login, everything before the "@" is user
        // information, so the address leads to example.org although it begins with the right host
        // and port. "localhost" may reach the same machine, but it is not the host name the
        // updates come from and must be refused.
        std::string answer;
        // The outcome expected of the row: 0 opens the book, 2 is an error the server reports, 3 a
        // book that could not be fetched, 4 an address that is refused and 255 an answer of the
        // wrong form.
        int code;
        std::string shows;
    } rows[] = {
        {"plain http", "0\n" + http + "infos/b.dat\n", 4, "The update information is not on the update server"},
        {"another host", "0\nhttps://localhost:" + std::to_string(Server->Port()) + "/infos/b.dat\n", 4, ""},
        {"another port", "0\nhttps://" + host.substr(0, host.find(':')) + ":1/infos/b.dat\n", 4, ""},
        {"a login naming another host", "0\nhttps://" + host + "@example.org/infos/b.dat\n", 4, ""},
        {"no path", "0\n" + https.substr(0, https.size() - 1) + "\n", 4, ""},
        {"the server's error", "1\nNo <b>updates</b> today\n", 2, "(No &lt;b&gt;updates&lt;/b&gt; today)"},
        {"three lines", "0\n" + https + "infos/b.dat\nmore\n", 255, "(Unexpected update server response format)"},
        {"a missing book", "0\n" + https + "infos/none.dat\n", 3, ""},
        {"the server's own host", "0\n" + https + "infos/b.dat\n", 0, ""},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Rows get the folders q0/, q1/ and so on, so each controller finds just its own answer.
        const std::string under = "q" + std::to_string(n++) + "/";
        Server->WriteFile(under + "update/bnupdate_getinfo.php", r.answer);
        TB8ControlerUpdate* u = Controler(under);
        // All controllers share one update folder. Removing the file makes sure that a book found
        // afterwards was fetched by this row; a file that does not exist is no error for
        // fs::remove.
        fs::remove(u->GetUpdateInfoFileName());
        TB8GuiUpdateForm form;
        form.Controler = u;
        form.show();
        form.LoadInfoTimerTimer();
        WaitForUpdateWindowLoad(form);
        EXPECT_EQ(form.Manager()->IsBookOpen(), r.code == 0) << form.ShownHtml();
        // A failed load must leave no file behind either, as a later showing could take it for the
        // book.
        EXPECT_EQ(fs::exists(u->GetUpdateInfoFileName()), r.code == 0);
        if (r.code != 0) {
            EXPECT_NE(form.ShownHtml().find("<br><br>Unable to get update information"), std::string::npos);
            EXPECT_NE(form.ShownHtml().find(r.shows), std::string::npos) << form.ShownHtml();
            EXPECT_EQ(XmllintHtml(Dir, form.ShownHtml()), "");
        }
        std::string address, error;
        // Asks for the address alone, without fetching the book. For the missing book this step
        // succeeds, so the expected 3 becomes 0 here.
        EXPECT_EQ(u->FetchUpdateInfoUrl(address, error), r.code == 3 ? 0 : r.code) << error;
        form.reject();
    }
    // Only the addresses on the server's own host were asked for.
    EXPECT_EQ(Requests("/infos/", 2), 2);
}

// A slow server: the requests run off the GUI thread, which keeps taking
// events, and Close ends them; a window destroyed while it loads ends its
// requests too.
TEST_F(UpdateWindow, ASlowServerLeavesTheWindowResponsiveAndCloseEndsTheRequest)
{
    // 400000 bytes in 25 seconds are 16000 bytes a second, so the load is certain to be under way
    // during the checks below.
    std::string slowBook(400000, 'b');  // 25 s at the slow folder's rate
    Server->WriteFile("slow/info/big.dat", slowBook);
    Server->WriteFile("slowinfo/update/bnupdate_getinfo.php", "0\r\n" + Server->BaseUrl() + "slow/info/big.dat\r\n");
    // Made outside the block, so it is still there to be asked for the file name after the form
    // has been destroyed.
    TB8ControlerUpdate* u = Controler("slowinfo/");
    {
        TB8GuiUpdateForm form;
        form.Controler = u;
        form.show();
        form.LoadInfoTimerTimer();
        EXPECT_TRUE(form.IsLoading());
        // The information query has been answered: the slow file is coming.
        ASSERT_EQ(Requests("/slowinfo/update/bnupdate_getinfo.php?", 1), 1);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(1);
        // The timer fires only when this thread handles its events, so twenty ticks during the
        // transfer show that the load does not hold it up.
        while (ticks < 20) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(form.IsLoading());
        EXPECT_NE(form.ShownHtml().find("Retrieving update information..."), std::string::npos);

        form.BtnClose->click();
        // The window is gone at once, before the load has wound up; only then does the test wait
        // for its end.
        EXPECT_FALSE(form.isVisible());
        WaitForUpdateWindowLoad(form);
        // What had arrived of the slow file must not remain as the information file.
        EXPECT_FALSE(fs::exists(u->GetUpdateInfoFileName()));
        EXPECT_FALSE(form.Manager()->IsBookOpen());
        EXPECT_EQ(form.ShownHtml(), "");

        // Shown again and destroyed while it loads.
        form.show();
        form.LoadInfoTimerTimer();
        EXPECT_TRUE(form.IsLoading());
        // The log still holds the query of the first showing, so the second brings the count to
        // two. Nothing was kept from the ended load, hence the new query.
        ASSERT_EQ(Requests("/slowinfo/update/bnupdate_getinfo.php?", 2), 2);
    }
    // The form's destructor ran at the brace above with the load still going.
    EXPECT_FALSE(fs::exists(u->GetUpdateInfoFileName()));
    // Runs whatever the ended load had queued for this thread. The form no longer exists, so such
    // a call must not reach for it.
    platform::RunGuiThreadCalls();
}

// A handler of the window that fails shows its message through the
// program's error path; nothing leaves it into the event loop.
TEST_F(UpdateWindow, AFailingHandlerReportsItsMessage)
{
    std::vector<std::string> reported;
    // The handler is set for the whole program and refers to the local vector, which is why it is
    // taken out again before the test ends.
    platform::SetEventErrorHandler([&reported](const std::string& text) { reported.push_back(text); });
    {
        TB8GuiUpdateForm form;
        form.Controler = Controler("");
        // Stands in for any failure inside one of the window's message handlers, as both copy
        // commands report through this callback.
        form.OnInformation = [](const std::string&) { throw std::runtime_error("The clipboard is gone"); };
        form.show();
        // Post calls the handlers directly before it returns, so an exception that the window did
        // not catch would come out here.
        EXPECT_NO_THROW(TB8ControlerMsg::Instance()->Post(nullptr, {msgCopyUpdateLog}));
        EXPECT_NO_THROW(TB8ControlerMsg::Instance()->Post(nullptr, {msgCopyInstallInfo}));
        form.reject();
    }
    platform::SetEventErrorHandler({});
    // One entry per Post: the first failure must not keep the window from handling the second
    // message.
    EXPECT_EQ(reported, (std::vector<std::string>{"The clipboard is gone", "The clipboard is gone"}));
}
