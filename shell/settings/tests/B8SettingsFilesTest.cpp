#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "foundation/app/QAppServices.h"
#include "foundation/files/QRegistry.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/tests/support/TypeText.h"
#include "shell/B8ControlerIO.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/settings/B8GuiModSearchPathsFm.h"
#include "shell/settings/tests/support/SettingsFixture.h"
#include "display/render/B8DisplayInstall.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "mapdata/trees/B8UserQMO.h"

namespace {

// Binary mode keeps the "\r\n" and "\n" endings of the test texts as written. The temporary stream
// closes at the end of its statement, so the file is complete before the path is returned, and
// writing the same name again replaces the old content.
std::string WriteFile(const testsupport::TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = (dir / name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// One defaults file and what a fresh settings object must hold after loading it. Read is the
// expected return value; a row can return true and still change no field, as with a bad width.
struct DefaultsRow {
    const char* Name;
    std::string Text;
    bool Read;
    int32_t Width;
    uint32_t Color;
    uint32_t StaticColor;
    int32_t Height;
};

std::string Many(int count, const std::string& line) {
    std::string s;
    for (int i = 0; i < count; ++i) s += line;
    return s;
}

const std::string kHeader = "Brakon GUI Defaults (version 3.08)\n";

TEST(GUIDefaults, Rows) {
    const DefaultsRow rows[] = {
        {"good", kHeader + "SidebarWidth, 300\r\nTreeviewColor,FF8000\n// comment\n\nMapbooksTreeviewHeight 200\n"
                           "TreeviewStaticTextColor \"102030\"\n",
         true, 300, 0x0080FF, 0x302010, 200},
        {"foreign header", "Some Other File\nSidebarWidth,300\n", false, 265, 0xF0FBFF, 0xC0C0C0, 180},
        {"header in another case", "  brakon gui DEFAULTS (Version 3.08)  \nsidebarwidth,280\n", true, 280, 0xF0FBFF,
         0xC0C0C0, 180},
        {"one line only", kHeader, false, 265, 0xF0FBFF, 0xC0C0C0, 180},
        {"three fields", kHeader + "SidebarWidth = 300\n", true, 265, 0xF0FBFF, 0xC0C0C0, 180},
        {"bad width", kHeader + "SidebarWidth,wide\n", true, 265, 0xF0FBFF, 0xC0C0C0, 180},
        {"bad colour keeps the current one", kHeader + "TreeviewColor,GG0000\nTreeviewStaticTextColor,12345\n", true,
         265, 0xF0FBFF, 0xC0C0C0, 180},
        {"later line wins", kHeader + "SidebarWidth,250\nSIDEBARWIDTH,240\n", true, 240, 0xF0FBFF, 0xC0C0C0, 180},
        {"line 1001 ignored", kHeader + Many(998, "// filler\n") + "SidebarWidth,290\nSidebarWidth,310\n", true, 290,
         0xF0FBFF, 0xC0C0C0, 180},
    };
    testsupport::TempDir dir;
    for (const DefaultsRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // A new object for each row, so that values from one file cannot pass for the starting
        // values of the next.
        TB8ControlerSettings settings;
        EXPECT_EQ(settings.LoadGUIDefaults(WriteFile(dir, "TMBrakonGUIDefaults.txt", row.Text)), row.Read);
        EXPECT_EQ(settings.SidebarWidth, row.Width);
        EXPECT_EQ(settings.TreeviewColor, row.Color);
        EXPECT_EQ(settings.TreeviewStaticTextColor, row.StaticColor);
        EXPECT_EQ(settings.MapbooksTreeviewHeight, row.Height);
    }
    TB8ControlerSettings settings;
    EXPECT_FALSE(settings.LoadGUIDefaults((dir / "missing.txt")));
}

class NodeHints : public testsupport::SettingsFixture {};

const std::string kHints = "Qorvel Software Hints: 1.31\n";

TEST_F(NodeHints, Rows) {
    TB8ControlerSettings* s = Build();
    // Nodes and folders each have their own GetHint, so both casts are tried. An item of neither
    // class, or a null pointer, gives an empty string.
    auto hintOf = [](TQCItem* item) {
        std::string h;
        if (auto* n = dynamic_cast<TB8SettingNode*>(item)) n->GetHint(false, h);
        if (auto* f = dynamic_cast<TB8SettingFolder*>(item)) f->GetHint(false, h);
        return h;
    };
    auto infoOf = [](TB8SettingNode* n) {
        std::string t;
        n->GetInfoText(t);
        return t;
    };
    TB8SettingNode* restore = s->FindSetting(311301);
    // Set beforehand so that the "@@" in the file has something to keep: the first line changes
    // caption and info text but must leave this hint alone.
    restore->SetHint(false, "old hint");
    testsupport::TempDir dir;
    // A line reads number, "=", an optional caption between "%$" and "$%", the hint, and after
    // "%%" the info text. For 311301 that gives the caption "Restore the View", the hint "@@"
    // (keep the present one) and the info " shown beside" with its leading blank. The malformed,
    // zero and negative numbers in between must not stop the lines after them, since 311000 comes
    // last and is still applied.
    const std::string text = kHints +
                             "311301 = %$Restore the View$% @@ %% shown beside\n"
                             "201102=Grid hint\n"
                             "350001=Street hint\n"
                             "311202=Touch hint\n"
                             "0=zero\n"
                             "-5=negative\n"
                             "abc=letters\n"
                             "no equals sign\n"
                             "// 201101=comment\n"
                             "201101=\n"
                             "311000=%$Expert$%Advanced hint\n";
    EXPECT_TRUE(s->LoadNodeHints(WriteFile(dir, "BrakonNodeHints.txt", text)));
    EXPECT_EQ(restore->GetDisplayName(), "Restore the View");
    EXPECT_EQ(hintOf(restore), "old hint");
    EXPECT_EQ(infoOf(restore), " shown beside");
    EXPECT_EQ(hintOf(s->FindSetting(201102)), "Grid hint");
    // Looked up in the Settings tree only: nothing changes.
    EXPECT_EQ(hintOf(s->FindSetting(350001)), "");
    EXPECT_EQ(s->FindSetting(350001)->GetDisplayName(), "Street");
    EXPECT_EQ(hintOf(s->FindSetting(311202)), "");
    EXPECT_EQ(hintOf(s->FindSetting(201101)), "");
    TQCItem* advanced = s->Tree(TB8ControlerSettings::tSettings)->FindSetting(311000);
    EXPECT_EQ(advanced->GetDisplayName(), "Expert");
    EXPECT_EQ(hintOf(advanced), "Advanced hint");
    // An empty hint clears.
    EXPECT_TRUE(s->ApplyNodeHints({kHints, "201102="}));
    EXPECT_EQ(hintOf(s->FindSetting(201102)), "");
    // Trees by their IDs.
    EXPECT_TRUE(s->ApplyNodeHints({kHints, "100007=%$My Settings$%"}));
    EXPECT_EQ(s->Tree(TB8ControlerSettings::tSettings)->GetDisplayName(), "My Settings");
    // The header is the same as in the calls above, so the false result comes from the only line
    // after it: a number that names nothing here.
    EXPECT_FALSE(s->ApplyNodeHints({kHints, "100011=nothing"}));
}

// A places library of the test's own: the routes tree is a plain user root.
class RoutesAsUserRoot : public TB8PlacesServices {
public:
    const TQCItemClass* GetRouteRootClass() const override { return &TB8UserQMORoot::StaticClass(); }
};

// The bases share no common GetHint, so each is tried in turn and the first match answers. An item
// of none of these classes gives an empty string, which is what the rows with StoresHint false
// expect.
std::string StoredHint(TQCItem* item) {
    std::string h;
    if (auto* r = dynamic_cast<TQCVTVRoot*>(item)) r->GetHint(false, h);
    else if (auto* p = dynamic_cast<B8BasePersistentChildrenRoot*>(item)) p->GetHint(false, h);
    else if (auto* f = dynamic_cast<TQCVTVFolder*>(item)) f->GetHint(false, h);
    return h;
}

// Every data root the hints name by number takes its line, from the data
// manager the program makes.
TEST_F(NodeHints, DataRootsByNumber) {
    // Display and places services are put in place before the manager is made, so that the routes
    // root class comes from RoutesAsUserRoot.
    InstallDisplayServices();
    TB8PlacesServices::AccessInstance(1, [] { return static_cast<TB8PlacesServices*>(new RoutesAsUserRoot()); });
    // AccessInstance(0) reads the current manager, and a call with 1 installs one from a factory.
    // The earlier manager is let go with 2 and has to stay alive, because it is handed back at the
    // end of the test.
    TQCAbsManager* previous = TQCAbsManager::AccessInstance(0);
    if (previous) TQCAbsManager::AccessInstance(2);
    TQCAbsManager::AccessInstance(1, &TB8Manager::New);
    auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0));
    ASSERT_NE(manager, nullptr);
    // Done before the rows are filled, because they keep the pointer that GetMapbookFolder returns
    // at that moment.
    manager->GetModulesRoot()->Refresh("TM", false);
    struct Row {
        int32_t ID;
        TQCItem* Node;
        bool StoresHint;
    };
    // The pointers belong to the manager's trees, so the rows may be used only until the manager
    // is released below. 100007 is not among them: it names the Settings tree, which the Rows test
    // covers.
    const Row rows[] = {
        {100000, manager->GetRoot(drRenderQueue), false},
        {100001, manager->GetRoot(drModules), false},
        {100002, manager->GetRoot(drSavedLocations), true},
        {100003, manager->GetRoot(drSearchResults), true},
        {100004, manager->GetRoot(drMapStyles), true},
        {100005, manager->GetRoot(drRoutes), false},
        {100008, manager->GetRoot(drUserObjects), false},
        {100009, manager->GetRoot(drUserIcons), false},
        {100010, manager->GetModulesRoot()->GetMapbookFolder(), false},
    };
    std::vector<std::string> lines = {kHints};
    for (const Row& row : rows) {
        const std::string n = std::to_string(row.ID);
        // For 100002 this makes "100002=%$Caption 100002$% Hint 100002 %% Info 100002". The hint
        // is expected back as "Hint 100002", without the blanks around it.
        lines.push_back(n + "=%$Caption " + n + "$% Hint " + n + " %% Info " + n);
    }
    TB8ControlerSettings* s = Build();
    EXPECT_TRUE(s->ApplyNodeHints(lines));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ID);
        ASSERT_NE(row.Node, nullptr);
        const std::string n = std::to_string(row.ID);
        EXPECT_EQ(row.Node->GetDisplayName(), "Caption " + n);
        // Only the product's tree bases take the hint; the others the caption.
        EXPECT_EQ(StoredHint(row.Node), row.StoresHint ? "Hint " + n : "");
    }
    // The manager goes first and the services it was built on after it, the reverse of the order
    // in which they were installed.
    TQCAbsManager::ReleaseInstance();
    if (previous) {
        // Being static, the pointer can be used by a lambda that captures nothing. It is assigned
        // in a statement of its own because a static initialiser would run only the first time.
        static TQCAbsManager* keep;
        keep = previous;
        TQCAbsManager::AccessInstance(1, [] { return keep; });
    }
    TB8PlacesServices::ReleaseInstance();
    TB8DisplayServices::ReleaseInstance();
}

TEST_F(NodeHints, HeaderMustMatchExactlyAndLine5001IsIgnored) {
    TB8ControlerSettings* s = Build();
    EXPECT_FALSE(s->ApplyNodeHints({"qorvel software hints: 1.31", "201102=x"}));
    EXPECT_FALSE(s->ApplyNodeHints({"Other", "201102=x"}));
    testsupport::TempDir dir;
    std::string text = kHints + Many(4998, "//\n") + "201102=last read\n201101=too far\n";
    EXPECT_TRUE(s->LoadNodeHints(WriteFile(dir, "h.txt", text)));
    std::string h;
    s->FindSetting(201102)->GetHint(false, h);
    EXPECT_EQ(h, "last read");
    // The string still holds "last read" here, so the check below also needs GetHint to overwrite
    // it when the node has no hint.
    s->FindSetting(201101)->GetHint(false, h);
    EXPECT_EQ(h, "");
}

// A dialog service answering from a script and recording its messages.
class SettingsDialogs : public TQDialogService {
public:
    // Not owned: it points to the fixture's list, which outlives each service, so the messages can
    // be checked after the dialog has gone.
    std::vector<std::string>* Messages;
    std::string OpenFile;
    explicit SettingsDialogs(std::vector<std::string>* m, std::string file) : Messages(m), OpenFile(std::move(file)) {}
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override {
        Messages->push_back(text);
        return TQMsgResult::OK;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    // Acts as a user who picks OpenFile and confirms. Title and filter go into the same list as
    // the message boxes, so a test can check the order of both.
    bool ExecuteOpenDialog(TQOpenDialogState& state) override {
        Messages->push_back("open: " + state.Title + " | " + state.Filter);
        state.FileName = OpenFile;
        return true;
    }
};

class SearchPaths : public testsupport::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        previous = AppForms();
        TQAppForms forms = previous;
        openFile = (dir / "maps/a.cmi");
        // Only the dialog service is replaced; the other forms stay as they were. The factory
        // reads openFile each time it is called, so a test may change the answer after SetUp.
        forms.DialogService = [this] { return std::make_unique<SettingsDialogs>(&messages, openFile); };
        InstallAppForms(forms);
        std::filesystem::create_directories(dir / "maps");
        std::filesystem::create_directories(dir / "more");
    }
    void TearDown() override {
        // The factory holds a pointer to this fixture, so the earlier forms must be back before
        // the fixture is destroyed.
        InstallAppForms(previous);
        TB8GuiModSearchPathsForm::SetRunner(nullptr);
        SettingsFixture::TearDown();
    }
    TQAppForms previous;
    testsupport::TempDir dir;
    std::vector<std::string> messages;
    std::string openFile; // what the open dialog answers
};

TEST_F(SearchPaths, DialogMessagesAndTheListOnClose) {
    TB8ControlerSettings* s = Build();
    int resets = 0;
    s->Links.ResetRenderQueue = [&] { ++resets; };
    const std::string maps = (dir / "maps") + "/";
    const std::string more = (dir / "more");
    // The same folder three times, once in capitals, and a blank entry: the form must show it
    // once. MAPS is never created on disk.
    TQControlerIO::Instance()->SetSearchFolders({maps, " ", maps, (dir / "MAPS")});
    TQStringList seen;
    // The runner takes the place of the visible dialog. An empty path, a folder that does not
    // exist, one already listed and the removal of one not listed bring a message each and leave
    // Modified false. Browsing then puts the folder of the chosen file, not the file, into
    // PathText. Adding "more" and removing the first entry leaves "more" alone in the list.
    TB8GuiModSearchPathsForm::SetRunner([&](TB8GuiModSearchPathsForm& form) {
        seen = form.GetPaths();
        form.PathText = "";
        form.AddPathClicked();
        form.PathText = (dir / "nowhere");
        form.AddPathClicked();
        form.PathText = maps;
        form.AddPathClicked();
        form.PathText = (dir / "unlisted");
        form.RemovePathClicked();
        EXPECT_FALSE(form.Modified);
        form.BrowseClicked();
        EXPECT_EQ(form.PathText, maps);
        form.PathText = more;
        form.AddPathClicked();
        form.ListClicked(0);
        EXPECT_EQ(form.PathText, maps);
        form.RemovePathClicked();
        EXPECT_TRUE(form.Modified);
    });
    auto* node = s->FindSetting(311313);
    EXPECT_FALSE(node->Execute());
    // Blanks and duplicates (in any case) drop out.
    EXPECT_EQ(seen, TQStringList{maps});
    EXPECT_EQ(messages, (std::vector<std::string>{"Please specify a valid path and try again.",
                                                  "Please specify a valid path and try again.",
                                                  "Specified path already in the list.",
                                                  "Please specify a valid path and try again.",
                                                  "open: Select Map Data File | Map Data Files|*.cme;*.cmi|All Files|*.*"}));
    // The path was entered without a closing slash and is kept with one.
    EXPECT_EQ(TQControlerIO::Instance()->GetSearchFolders(), TQStringList{more + "/"});
    EXPECT_EQ(resets, 1);
    // Unmodified: nothing is handed on.
    TB8GuiModSearchPathsForm::SetRunner([](TB8GuiModSearchPathsForm&) {});
    node->Execute();
    EXPECT_EQ(resets, 1);
}

// Folder names beyond ASCII, typed into the dialog's line and picked with
// "...", as the user does: each is taken, listed and shown as it is spelt,
// and the locator keeps them.
TEST_F(SearchPaths, FolderNamesBeyondAsciiAreTakenAndShownAsSpelt) {
    TB8ControlerSettings* s = Build();
    const std::string otaki = dir / platform::Utf8ToCp1252("\xC5\x8Ctaki");
    const std::string cafe = dir / "caf\xE9"; // 1252 holds the letter itself
    ASSERT_TRUE(platform::ForceDirectories(otaki));
    ASSERT_TRUE(platform::ForceDirectories(cafe));
    openFile = otaki + "/a.cmi";
    // Turns a path in the program's own encoding into the text a user would see and type.
    const auto shown = [](const std::string& path) { return QString::fromUtf8(platform::NativePath(path)); };
    TQControlerIO::Instance()->SetSearchFolders({});
    QStringList listed;
    QString picked;
    bool ran = false;
    QTimer timer;
    timer.setInterval(10);
    // Execute does not return while the modal dialog is open, so the clicks have to come from a
    // timer that runs inside the dialog's event loop. It looks every 10 ms until the window is
    // there. The ran flag is set before the first click, so later ticks do nothing, and it shows
    // afterwards that the dialog did open.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || ran) return;
        ran = true;
        auto* edit = w->findChild<QLineEdit*>();
        auto* list = w->findChild<QListWidget*>();
        ASSERT_TRUE(edit && list);
        auto button = [&](const char* text) {
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == text) return b;
            return static_cast<QPushButton*>(nullptr);
        };
        for (const std::string& folder : {otaki, cafe}) {
            // Cleared each time so that the typed name stands alone in the line.
            edit->clear();
            testsupport::TypeText(edit, shown(folder));
            QTest::mouseClick(button("Add Path"), Qt::LeftButton);
        }
        // The texts are copied while the dialog is open, as its widgets need not exist once
        // Execute returns. The list is read before "..." is clicked, so it shows only what was
        // typed.
        for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        edit->clear();
        QTest::mouseClick(button("..."), Qt::LeftButton);
        picked = edit->text();
        QTest::mouseClick(button("Close"), Qt::LeftButton);
    });
    timer.start();
    // With no runner set, Execute opens the real dialog, which the timer needs to find.
    TB8GuiModSearchPathsForm::SetRunner(nullptr);
    s->FindSetting(311313)->Execute();
    timer.stop();
    ASSERT_TRUE(ran);
    EXPECT_EQ(messages, std::vector<std::string>{"open: Select Map Data File | Map Data Files|*.cme;*.cmi|All Files|*.*"});
    EXPECT_EQ(listed, (QStringList{shown(otaki) + "/", shown(cafe) + "/"}));
    EXPECT_EQ(picked, shown(otaki) + "/");
    EXPECT_EQ(TQControlerIO::Instance()->GetSearchFolders(), (TQStringList{otaki + "/", cafe + "/"}));
}

// A folder typed into the dialog that is listed already in another case is
// refused, whatever its letters: case is compared by letters, those of 1252
// beyond ASCII and the macrons too. (Each folder exists, as on a file system
// that tells case apart.)
TEST_F(SearchPaths, AFolderListedInAnotherCaseIsRefusedByLetters) {
    TB8ControlerSettings* s = Build();
    const auto shown = [](const std::string& path) { return QString::fromUtf8(platform::NativePath(path)); };
    struct Row {
        const char *listed, *typed; // UTF-8
        bool refused;
    };
    // Case is folded but accents are not dropped: a macron o matches its capital and the path is
    // refused, while a plain o is another letter and the folder is added.
    const Row rows[] = {
        {"cafe", "CAFE", true},
        {"caf\xC3\xA9", "CAF\xC3\x89", true},
        {"\xC5\x8Dtaki", "\xC5\x8CTAKI", true},
        {"\xC5\x8Ctaki", "\xC5\x8Dtaki", true},
        {"T\xC4\x81maki", "t\xC4\x80MAKI", true},
        {"\xC5\x8Dtaki", "otaki", false},
        {"caf\xC3\xA9", "cafe", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const std::string listed = dir / platform::Utf8ToCp1252(row.listed);
        const std::string typed = dir / platform::Utf8ToCp1252(row.typed);
        // Both folders must exist, since a missing one would be turned down as an invalid path
        // before its spelling is compared with the list.
        ASSERT_TRUE(platform::ForceDirectories(listed));
        ASSERT_TRUE(platform::ForceDirectories(typed));
        TQControlerIO::Instance()->SetSearchFolders({listed + "/"});
        // The list belongs to the fixture and would otherwise still hold the messages of the row
        // before.
        messages.clear();
        bool ran = false;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || ran) return;
            ran = true;
            auto* edit = w->findChild<QLineEdit*>();
            ASSERT_TRUE(edit);
            auto button = [&](const char* text) {
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == text) return b;
                return static_cast<QPushButton*>(nullptr);
            };
            testsupport::TypeText(edit, shown(typed));
            QTest::mouseClick(button("Add Path"), Qt::LeftButton);
            QTest::mouseClick(button("Close"), Qt::LeftButton);
        });
        timer.start();
        s->FindSetting(311313)->Execute();
        timer.stop();
        ASSERT_TRUE(ran);
        EXPECT_EQ(messages, row.refused ? std::vector<std::string>{"Specified path already in the list."}
                                        : std::vector<std::string>{});
        EXPECT_EQ(TQControlerIO::Instance()->GetSearchFolders(),
                  row.refused ? TQStringList{listed + "/"} : (TQStringList{listed + "/", typed + "/"}));
    }
}

// The locator's answer is kept between starts, but not past a change of the
// folders it searches.
class GUIFilesThroughTheLocator : public testsupport::SettingsFixture {};

TEST_F(GUIFilesThroughTheLocator, FollowTheProgramFolder) {
    testsupport::TempDir dir;
    // "one" comes back at the end on purpose: after the move to "two" and its width of 280, the
    // first folder must give 300 again.
    const std::pair<const char*, int32_t> folders[] = {{"one", 300}, {"two", 280}, {"one", 300}};
    for (const auto& [sub, width] : folders) {
        platform::ForceDirectories(dir / (std::string(sub) + "/GUI"));
        WriteFile(dir, std::string(sub) + "/GUI/TMBrakonGUIDefaults.txt",
                  kHeader + "SidebarWidth," + std::to_string(width) + "\n");
    }
    // Removes the locator now in place so that Install puts in a fresh one, with no answers left
    // from before.
    delete TQControlerIO::AccessInstance(0);
    ASSERT_NE(TB8ControlerIO::Install(), nullptr);
    for (const auto& [sub, width] : folders) {
        SCOPED_TRACE(sub);
        // Released so that the next Instance call makes a new object; the program folder is then
        // changed through the registry under that object's key.
        TQAppControl::ReleaseInstance();
        WriteRegString(HKEY_CURRENT_USER, TQAppControl::Instance()->RegistryKey(), "Path", dir / sub);
        // The first pass follows a change of folder, the second finds the folder unchanged and may
        // use the kept answer. Both must give the same width.
        for (int start = 0; start < 2; ++start) {
            TB8ControlerSettings settings;
            // Called without a path, so the file has to be found through the locator.
            EXPECT_TRUE(settings.LoadGUIDefaults());
            EXPECT_EQ(settings.SidebarWidth, width);
        }
    }
}

} // namespace
