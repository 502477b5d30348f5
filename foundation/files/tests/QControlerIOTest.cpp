/*
 * Checks how TQControlerIO resolves file names, keeps its search folders, loads proxy settings and
 * hands out its single instance, and how TQCControlerIO exports and imports item trees. The
 * LocatorTree tests build real folders under /tmp and compare resolved paths with them, so they
 * need a file system that tells upper from lower case. The ItemDialogs tests replace the file
 * dialog with a callback that records each dialog as proposed and then answers with the fixture's
 * Answer. A test therefore sets Answer before the call and reads Seen after it.
 */
#include "foundation/files/QControlerIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/base/QSError.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder tree of data files.
class LocatorTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique letters into this array, so it has to be a writable copy and
        // not a pointer to the literal.
        char tmpl[] = "/tmp/brakon-locator-XXXXXX";
        Root = std::string(mkdtemp(tmpl)) + "/";
        for (const char* f : {"data/Brakon.qdem", "data/CME/sets.cme", "data/CME/sub/deep.cme",
                              "data/Icons/MapBookIcons.imi", "search2/sets.cme", "search3/sets.cme",
                              "data2/ICONS/Pic.png", "data/Schemes/Exact.sch", "data/Schemes/exact.SCH"})
            Touch(f);
        // Left empty on purpose of the lookup: a search that starts here has to go on to search2,
        // which shows that the list is walked in order.
        fs::create_directories(Root + "search1");
    }
    void TearDown() override { fs::remove_all(Root); }
    void Touch(const std::string& relative) {
        fs::create_directories(fs::path(Root + relative).parent_path());
        std::ofstream(Root + relative) << relative;
    }
    std::string Root;
};

TEST_F(LocatorTree, ResolvesThroughGivenPathSearchFoldersAndKindFolders) {
    TQControlerIO io;
    // Two of the folders lack the closing slash, yet the expected paths below have exactly one
    // between folder and name.
    io.SetSearchFolders({Root + "search1", Root + "search2/", Root + "search3"});
    struct Row {
        const char* name;
        std::function<std::string()> find;
        std::string expected;
    };
    // Each row runs one lookup. For data/sets.cme the given path does not exist and search1 is
    // empty, so search2/sets.cme is the answer although data/CME/sets.cme exists too. A lookup
    // that finds nothing still returns a path, the one under the kind folder, as for
    // data/missing.cme.
    const Row rows[] = {
        {"existing full path wins over search folders",
         [&] { return io.FindCMEFile(Root + "search3/sets.cme"); }, Root + "search3/sets.cme"},
        {"first search folder holding the name beats the kind folder",
         [&] { return io.FindCMEFile(Root + "data/sets.cme"); }, Root + "search2/sets.cme"},
        {"missing everywhere: expected place under the kind folder",
         [&] { return io.FindCMEFile(Root + "data/missing.cme"); }, Root + "data/CME/missing.cme"},
        {"kind folder, depth 1 is the folder alone",
         [&] { return io.FindInKindFolder(Root + "data/deep.cme", false, "CME", 1); },
         Root + "data/CME/deep.cme"},
        {"kind folder, depth 2 takes its sub-folders",
         [&] { return io.FindInKindFolder(Root + "data/deep.cme", false, "CME", 2); },
         Root + "data/CME/sub/deep.cme"},
        {"kind folder, depth 0 is unlimited",
         [&] { return io.FindInKindFolder(Root + "data/deep.cme", false, "CME", 0); },
         Root + "data/CME/sub/deep.cme"},
        {"file's own folder", [&] { return io.FindFile(Root + "data/Brakon.qdem"); },
         Root + "data/Brakon.qdem"},
        {"name differing in case", [&] { return io.FindIconFile(Root + "data/MAPBOOKICONS.IMI"); },
         Root + "data/Icons/MapBookIcons.imi"},
        {"kind folder differing in case", [&] { return io.FindIconFile(Root + "data2/pic.PNG"); },
         Root + "data2/ICONS/Pic.png"},
        {"the exact spelling first when several differ in case",
         [&] { return io.FindSchemeFile(Root + "data/exact.SCH"); }, Root + "data/Schemes/exact.SCH"},
        {"search folder holding a name in other case",
         [&] { return io.FindGeoImage(Root + "elsewhere/SETS.CME", 1); }, Root + "search2/sets.cme"},
        {"no search folders asked for: kind folders only",
         [&] { return io.FindDEMFile(Root + "data/sets.cme"); }, Root + "data/DEM/sets.cme"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.find(), r.expected) << r.name;

    // A caller's result on entry stands for the kind-folder step.
    std::string result = "given";
    // The file exists nowhere, so the result would become a path under CME if the text passed in
    // did not take precedence.
    io.ResolveFile(Root + "data/nothing.cme", "CME", false, 1, result);
    EXPECT_EQ(result, "given");
}

TEST_F(LocatorTree, DrivesUpdatesFolderAndSearchFolderList) {
    TQControlerIO io;
    std::string result;
    // With no match on the drives the name comes back as it was given, not as an empty string.
    io.FindOnDrives(Root + "nowhere.cme", result);
    EXPECT_EQ(result, Root + "nowhere.cme");
    EXPECT_EQ(io.GetUpdatesFolder(true), "Updates/");
    EXPECT_EQ(io.GetUpdatesFolder(false), "Updates/");

    TQStringList list;
    // The return value counts the folders added. Blanks around the name are cut off and a closing
    // slash is put on before it is stored.
    EXPECT_EQ(io.AddSearchFolder("  " + Root + "search1  ", &list, true), 1);
    EXPECT_EQ(list, TQStringList{Root + "search1/"});
    EXPECT_EQ(io.AddSearchFolder(Root + "SEARCH1/", &list, true), 0);  // other case
    EXPECT_EQ(io.AddSearchFolder(Root + "search1/", &list, true), 0);  // repeat
    EXPECT_EQ(io.AddSearchFolder(Root + "missing", &list, true), 0);
    EXPECT_EQ(io.AddSearchFolder("   ", &list, false), 0);
    // The last argument asks whether the folder must exist: the same missing folder gave 0 with
    // true just above and gives 1 with false.
    EXPECT_EQ(io.AddSearchFolder(Root + "missing", &list, false), 1);  // unchecked
    // With the existence check off, only the comparison with the list can refuse this one, so it
    // shows that repeats are found without regard to case.
    EXPECT_EQ(io.AddSearchFolder(Root + "MISSING", &list, false), 0);
    const TQStringList lines = {Root + "search2", "", Root + "search3", Root + "search2"};
    // Of the four lines the empty one and the second search2 are dropped, which leaves 2. A null
    // target list means the object's own list, read back below.
    EXPECT_EQ(io.AddSearchFolders(&lines, nullptr, true), 2);
    EXPECT_EQ(io.GetSearchFolders(), (TQStringList{Root + "search2/", Root + "search3/"}));
    EXPECT_EQ(io.AddSearchFolders(nullptr, nullptr, true), 0);
}

// Proxy settings load on the first read of any of them, once, and not on a write.
TEST(QControlerIO, ProxySettingsLoadOnFirstRead) {
    struct CountingIO : TQControlerIO {
        int loads = 0;
        bool LoadProxySettings() override {
            ++loads;
            // Calls back into the getter that started the load. If the settings were marked as
            // loaded only afterwards, this would recurse without end.
            GetProxyServer();  // a read while loading does not load again
            ProxyServer = "proxy.example";
            return true;
        }
    };
    CountingIO io;
    // Written before anything is read. The later load fills in the server alone, so 3128 has to
    // survive it.
    io.SetProxyPort(3128);
    EXPECT_EQ(io.loads, 0);
    EXPECT_EQ(io.GetProxyServer(), "proxy.example");
    EXPECT_EQ(io.GetProxyPort(), 3128);
    EXPECT_FALSE(io.GetUseProxy());
    EXPECT_EQ(io.GetProxyPassword(), "");
    // Four getters were called from outside and one from within the load, and together they cost a
    // single load.
    EXPECT_EQ(io.loads, 1);
    TQControlerIO plain;
    EXPECT_EQ(plain.GetProxyPort(), 80);
    EXPECT_EQ(plain.UpdatePort, 80);
    EXPECT_EQ(plain.UpdateUser, "");
}

TEST(QControlerIO, TheFirstCreateRequestChoosesTheClass) {
    struct ProductIO : TQControlerIO {};
    // Request 0 only asks for the current instance and creates none. The test needs a clean start
    // here, as an instance left behind would make the factory below go unused.
    ASSERT_EQ(TQControlerIO::AccessInstance(0), nullptr);
    TQControlerIO* io = TQControlerIO::AccessInstance(1, [] { return new ProductIO(); });
    EXPECT_NE(dynamic_cast<ProductIO*>(io), nullptr);
    EXPECT_EQ(TQControlerIO::Instance(), io);
    delete io;  // forgets itself
    EXPECT_EQ(TQControlerIO::AccessInstance(0), nullptr);
    EXPECT_THROW(TQControlerIO::AccessInstance(3), EQSError);
}

} // namespace

#include "foundation/objects/tests/support/QCTestItems.h"

namespace {

// The item export and import, with the file dialogs answered by the test.
class ItemDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brakon-export-XXXXXX";
        Dir = std::string(mkdtemp(tmpl)) + "/";
        // The copy goes into Seen before FileName is overwritten, so Seen holds the name that was
        // proposed and not the one answered. An empty Answer plays the user cancelling.
        SetFileDialogRunner([this](TQFileDialog& d) {
            Seen.push_back(d);
            if (Answer.empty()) return false;
            d.FileName = Answer;
            return true;
        });
    }
    void TearDown() override {
        // The runner holds a pointer to this fixture and must be taken out before the fixture is
        // gone.
        SetFileDialogRunner(nullptr);
        fs::remove_all(Dir);
    }
    static std::unique_ptr<TTestFolder> Tree(const std::string& name) {
        auto root = NewItem<TTestFolder>(nullptr, 1, name);
        for (const char* n : {"first", "second"})
            root->AddChildOfClass(&TTestItem::StaticClass())->SetDisplayName(n);
        return root;
    }
    std::string Dir, Answer;
    std::vector<TQFileDialog> Seen;
};

TEST_F(ItemDialogs, ExportThenImportTheTree) {
    TQCControlerIO io;
    std::string error;
    auto tree = Tree("Trip: A/B?");
    Answer = Dir + "trip.qft";
    EXPECT_TRUE(io.ExportItem(tree.get(), 922377322, 0, "Folder Files", "qft", error)) << error;
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_TRUE(Seen[0].Save);
    EXPECT_EQ(Seen[0].Title, "Export Folder Files (Trip: A/B?)");
    // The characters that cannot stand in a file name are dropped, not replaced: "Trip: A/B?"
    // loses the colon, the slash and the question mark. No folder precedes it, as no file has been
    // chosen yet.
    EXPECT_EQ(Seen[0].FileName, "Trip AB.qft");
    EXPECT_EQ(Seen[0].Filter, "Folder Files|*.qft");
    EXPECT_EQ(Seen[0].DefaultExt, "qft");
    EXPECT_EQ(Seen[0].Options, ofPathMustExist | ofCreatePrompt | ofEnableSizing);
    // The next proposal starts in the folder of the last file.
    tree->SetDisplayName("Again");
    Answer.clear();
    // A cancelled dialog returns false like a failure, and the empty error text is what tells the
    // two apart.
    EXPECT_FALSE(io.ExportItem(tree.get(), 922377322, 0, "Folder Files", "qft", error));
    EXPECT_EQ(Seen.back().FileName, Dir + "Again.qft");
    EXPECT_EQ(error, "");

    auto target = NewItem<TTestFolder>(nullptr, 5, "Imported");
    Answer = Dir + "trip.qft";
    // The result is a code: 0 for success, 1 for a file that could not be loaded, 2 for a
    // cancelled dialog and 3 for no item. The rows below go through the last three.
    EXPECT_EQ(io.ImportItem(target.get(), 922377322, 0, "Folder Files", "qft", true, error), 0) << error;
    EXPECT_EQ(Seen.back().Title, "Import Imported");
    EXPECT_FALSE(Seen.back().Save);
    EXPECT_EQ(Seen.back().Options, ofPathMustExist | ofFileMustExist | ofEnableSizing);
    ASSERT_EQ(target->GetChildCount(), 2);
    EXPECT_EQ(target->GetChild(1)->GetDisplayName(), "second");

    struct Row {
        const char* name;
        std::string answer;
        bool withItem;
        bool otherClass;
        int32_t fileType;
        int code;
    };
    const Row rows[] = {
        {"no item", Dir + "trip.qft", false, false, 922377322, 3},
        {"cancelled", "", true, false, 922377322, 2},
        {"another root class", Dir + "trip.qft", true, true, 922377322, 1},
        {"another file type", Dir + "trip.qft", true, false, 5, 1},
        {"missing file", Dir + "none.qft", true, false, 922377322, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answer = r.answer;
        auto folder = Tree("Untouched");
        auto other = NewItem<TQC>(nullptr, 9, "Other");
        TQCItem* item = !r.withItem ? nullptr : r.otherClass ? static_cast<TQCItem*>(other.get()) : folder.get();
        EXPECT_EQ(io.ImportItem(item, r.fileType, 0, "Folder Files", "qft", true, error), r.code);
        // Code 1 is the one that comes with an error text; cancelling or passing no item leaves it
        // empty.
        EXPECT_EQ(error.empty(), r.code != 1) << error;
        // Where the folder itself was the target, a refused import must leave its two children in
        // place.
        EXPECT_EQ(folder->GetChildCount(), 2);
    }
}

} // namespace
