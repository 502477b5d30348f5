// The name search over place-name and proprietor tables: paging 200 at a
// time with its history, the key's letter case, duplicates, null points,
// the view restriction (also from Web Mercator, against PROJ), the walk in
// the order the range was found in, and the shell's access and commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cmath>
#include <stdexcept>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCAbsManager.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8SearchResults.h"
#include "places/B8PlacesInstall.h"
#include "places/search/B8ControlerLocationNames.h"
#include "places/search/B8ControlerSearch.h"
#include "places/search/tests/support/SearchFileBuilders.h"
#include "places/search/tests/support/SearchLocator.h"
#include "places/tables/QCrsBinReader.h"
#include "places/tables/tests/support/QdbBuilder.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "shell/sidebar/pages/B8SidebarPageMain.h"

using qdbtest::Cell;
using qdbtest::Field;
using qdbtest::Table;
using testsupport::TempDir;

namespace {

// One above the smallest 32-bit number in both coordinates. The search treats it as "no location":
// a row that holds it is counted but not listed, and hits from a table without locations carry it.
constexpr TPoint kNull{-2147483647, -2147483647};

struct Place {
    std::string Name;
    TPoint At;
};

// A place-name table; with Upper a "CNAME" field beside "NAME".
Table Names(const std::vector<Place>& places, bool upper = true, bool location = true)
{
    Table t;
    // The order of the fields matters to callers: "CNAME" must stay second, because the test of
    // the unreadable page patches the index of field 1.
    t.Fields = {Field("NAME", 3, true)};
    if (upper) t.Fields.push_back(Field("CNAME", 3, true));
    if (location) t.Fields.push_back(Field("LOCATION", 10));
    for (const Place& p : places) {
        std::vector<Cell> row{Cell::T(p.Name)};
        if (upper) row.push_back(Cell::T(searchfiles::IndexKey(p.Name)));
        if (location) row.push_back(Cell::P(p.At.X, p.At.Y));
        t.Records.push_back(row);
    }
    return t;
}

// Gives each test its own data folder, a locator that points the program at it and an empty
// results root. The search and the location names are single instances for the process, so both
// are released before and after a test; otherwise one would go on with a table or place file from
// another test's folder. RestrictToView and the mode live in the search instance and are reset by
// the same release.
class NameSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        TB8ControlerSearch::ReleaseInstance();
        TB8ControlerLocationNames::ReleaseInstance();
        platform::ForceDirectories(dir / "Search");
        platform::ForceDirectories(dir / "Qdb");
        // The fixture's address is the key under which TearDown removes the handler again. The
        // handler writes to a member, so it must be gone before the fixture is destroyed.
        TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgSearchResultsChanged}, [this](void*) { ++changed; });
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        TB8ControlerSearch::ReleaseInstance();
        TB8ControlerLocationNames::ReleaseInstance();
    }
    void WriteNames(const Table& t) { ASSERT_TRUE(qdbtest::WriteQdb(dir / "Search/TMBrakonNames.qdb", t)); }
    // Sends a search straight to the controller with the fixture's root. The default view of four
    // -1 is the null rectangle, which restricts nothing even when RestrictToView is set.
    bool Run(const std::string& text, int32_t start = 0, bool capitalise = true, TRect view = {-1, -1, -1, -1},
             uint8_t projection = 2)
    {
        return TB8ControlerSearch::Instance()->Search(&root, text, capitalise, start,
                                                      &TB8SearchResult::StaticClass(), projection, view);
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> names;
        for (int i = 0; i < root.GetResultCount(); ++i) names.push_back(root.GetChild(i)->GetDisplayName());
        return names;
    }
    std::string Status()
    {
        std::string text;
        root.GetInfoText(text);
        return text;
    }
    // dir must be declared before locator, which is built from its path; in reverse order at the
    // end, the locator goes before the folder is removed. TearDown runs ahead of both and has
    // released the search by then.
    TempDir dir;
    searchtests::ScopedLocator locator{dir.Path()};
    TB8SearchResultRoot root{nullptr, 1, "Search Results"};
    int changed = 0;
};

} // namespace

// Follows one search through three pages and back again, using the installed "SearchNext" and
// "SearchPrevious" effects. The 537 matches stand between one name before and one after them, so a
// range that is off by one at either end shows up.
TEST_F(NameSearch, PagesOf200WithHistory)
{
    std::vector<Place> places{{"Apple Bay", {1, 1}}, {"Zed Point", {2, 2}}};
    for (int i = 0; i < 537; ++i) {
        // The number has three digits so that the order of the names is the order of the numbers.
        // X is 1000 plus the same number, which lets a hit's location tell which record was read.
        char name[32];
        std::snprintf(name, sizeof name, "Kaka %03d", i);
        places.push_back({name, {1000 + i, 2000}});
    }
    WriteNames(Names(places));
    // The towns the results are named after.
    searchfiles::LocFile loc;
    loc.Left = loc.Bottom = 0;
    loc.Right = loc.Top = 100000;
    loc.Rows = loc.Columns = 10;
    loc.Places = {{1500, 2500, 5, "Kakaville"}};
    testsupport::WriteFile(dir / "TMBrakon.loc", loc.Bytes());

    // The manager's results root is what the commands page through.
    InstallPlacesServices();
    // The manager is shared by the whole process. One left over from elsewhere would make the
    // factory below unused, and its results root would not be empty.
    ASSERT_EQ(TQCAbsManager::AccessInstance(0), nullptr);
    auto* manager = static_cast<TB8Manager*>(TQCAbsManager::AccessInstance(1, [] { return static_cast<TQCAbsManager*>(new TB8Manager()); }));
    TB8SearchResultRoot& results = *manager->GetSearchResultsRoot();
    TB8ControlerAction table;
    MainFormSubsystemSteps().InstallActionEffects.at("places.search")(table);
    TB8ActionEffect& next = table.Effects.at("SearchNext");
    TB8ActionEffect& previous = table.Effects.at("SearchPrevious");

    // The paging commands take no arguments, so the text, result class, rectangle and projection
    // are kept on the root for them as well as being passed to the first search.
    results.SetSearchText("kaka");
    results.SetResultClass(&TB8SearchResult::StaticClass());
    results.SetSearchRect(TRect{-1, -1, -1, -1});
    results.SetSearchProjection(2);
    EXPECT_TRUE(TB8ControlerSearch::Instance()->Search(&results, "kaka", true, 0, &TB8SearchResult::StaticClass(),
                                                       2, TRect{-1, -1, -1, -1}));
    EXPECT_EQ(changed, 1);
    // The children of this root are of the class given to Search, which is what makes the cast
    // valid.
    auto result = [&](int i) { return static_cast<TB8SearchResult*>(results.GetChild(i)); };
    struct Page {
        const char* what;
        int32_t firstIndex, nextIndex, count;
        const char* status;
        const char* firstName;
    };
    // "Apple Bay" holds position 1: the range is 2 .. 538.
    const Page pages[] = {
        {"first page", 2, 202, 200, "200/537 results", "Kaka 000"},
        {"Next", 202, 402, 200, "200 (1)/537 results", "Kaka 200"},
        {"Next again: the last 137", 402, -1, 137, "137 (2)/537 results", "Kaka 400"},
        {"Previous", 202, 402, 200, "200 (1)/537 results", "Kaka 200"},
        {"Previous again", 2, 202, 200, "200/537 results", "Kaka 000"},
    };
    // The rows are steps of one sequence, not separate cases: each page depends on the position
    // and history the step before it left. 537 matches from position 2 make pages 2 to 201, 202 to
    // 401 and 402 to 538; the last has 137 hits and a next index of -1.
    for (int p = 0; p < 5; ++p) {
        const Page& page = pages[p];
        if (p == 1 || p == 2) {
            ASSERT_TRUE(next.Enabled()) << page.what;
            next.Execute();
        } else if (p >= 3) {
            ASSERT_TRUE(previous.Enabled()) << page.what;
            previous.Execute();
        }
        EXPECT_EQ(results.GetFirstIndex(), page.firstIndex) << page.what;
        EXPECT_EQ(results.GetNextIndex(), page.nextIndex) << page.what;
        ASSERT_EQ(results.GetResultCount(), page.count) << page.what;
        std::string status;
        results.GetInfoText(status);
        EXPECT_EQ(status, page.status) << page.what;
        EXPECT_EQ(results.GetDisplayName(), "Results for \"kaka\"") << page.what;
        EXPECT_EQ(result(0)->GetDisplayName(), page.firstName) << page.what;
        // On the last page this is 1000 + 400 + 137 - 1 = 1536, the X of "Kaka 536", the final
        // match.
        EXPECT_EQ(result(page.count - 1)->GetLocation().X, 1000 + (page.firstIndex - 2) + page.count - 1)
            << page.what;
        EXPECT_EQ(result(0)->GetTown(), "Kakaville") << page.what;
    }
    // Back on the first page the history is used up, so there is nothing to return to.
    EXPECT_FALSE(previous.Enabled());
    // One message for the first search and one for each of the four page changes.
    EXPECT_EQ(changed, 5);
    TQCAbsManager::ReleaseInstance();
    // The effect outlives the manager and looks for it when asked; without one it must answer
    // false and not use the old root.
    EXPECT_FALSE(next.Enabled());
}

// What the "Next" and "Previous" commands raise (here the sidebar's answer
// to the results shown) is reported through the program's error path, not
// thrown into the event loop.
TEST_F(NameSearch, FailuresOfThePagingCommandsAreReported)
{
    // 250 matches make two pages, so that Next is enabled after the first search and Previous
    // after Next.
    std::vector<Place> places;
    for (int i = 0; i < 250; ++i) places.push_back({"Kaka " + std::to_string(1000 + i), {1000 + i, 2000}});
    WriteNames(Names(places));
    InstallPlacesServices();
    ASSERT_EQ(TQCAbsManager::AccessInstance(0), nullptr);
    auto* manager = static_cast<TB8Manager*>(
        TQCAbsManager::AccessInstance(1, [] { return static_cast<TQCAbsManager*>(new TB8Manager()); }));
    TB8SearchResultRoot& results = *manager->GetSearchResultsRoot();
    TB8ControlerAction table;
    MainFormSubsystemSteps().InstallActionEffects.at("places.search")(table);
    results.SetSearchText("kaka");
    results.SetResultClass(&TB8SearchResult::StaticClass());
    results.SetSearchRect(TRect{-1, -1, -1, -1});
    results.SetSearchProjection(2);
    ASSERT_TRUE(TB8ControlerSearch::Instance()->Search(&results, "kaka", true, 0, &TB8SearchResult::StaticClass(), 2,
                                                       TRect{-1, -1, -1, -1}));
    std::vector<std::string> reported;
    platform::SetEventErrorHandler([&](const std::string& m) { reported.push_back(m); });
    // Throws whenever a page is to be shown in the sidebar. The address of the local vector serves
    // as the key for removing the handler below, before the vector goes out of scope.
    TB8ControlerMsg::Instance()->AddItemHandler(&reported, {msgShowInSidebar}, [](void*, void*, int32_t) {
        throw std::runtime_error("the sidebar cannot show it");
    });
    // The order is needed: Previous is enabled only because Next did change the page and its
    // history before the handler threw.
    for (const char* command : {"SearchNext", "SearchPrevious"}) {
        TB8ActionEffect& effect = table.Effects.at(command);
        ASSERT_TRUE(effect.Enabled()) << command;
        EXPECT_NO_THROW(effect.Execute()) << command;
    }
    TB8ControlerMsg::Instance()->RemoveHandlers(&reported);
    // The error handler refers to a local vector, so it must not stay installed after the test.
    platform::SetEventErrorHandler(nullptr);
    // One report per command: neither is lost and neither is reported twice.
    EXPECT_EQ(reported, std::vector<std::string>(2, "the sidebar cannot show it"));
    TQCAbsManager::ReleaseInstance();
}

// Five of the six rows match. Three have the key "KAKA POINT"; two of them are also at (1, 1) and
// give one hit, while the one at (1, 2) is a different place. "Kakanui" has the null point and is
// left out. That makes 3 shown of 5 found, and the blanks in front of the typed text are ignored.
TEST_F(NameSearch, KeysBlanksDuplicatesAndNullPoints)
{
    WriteNames(Names({{"kakapo creek", {5, 5}},
                      {"Kaka Point", {1, 1}},
                      {"Kaka Point", {1, 2}},
                      {"KAKA POINT", {1, 1}},
                      {"Kakanui", kNull},
                      {"Lake", {3, 3}}}));
    EXPECT_TRUE(Run("  kaka"));
    // "CNAME" upper-cases the whole text: every letter case is found.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Kaka Point", "Kaka Point", "kakapo creek"}));
    EXPECT_EQ(Status(), "3/5 results");
    EXPECT_EQ(root.GetNextIndex(), -1);
    EXPECT_EQ(changed, 1);

    // Blanks only: the positions and the count, nothing else.
    root.SetDisplayName("kept");
    EXPECT_FALSE(Run("   "));
    EXPECT_EQ(root.GetFirstIndex(), -1);
    EXPECT_EQ(root.GetNextIndex(), -1);
    EXPECT_EQ(root.GetResultCount(), 0);
    EXPECT_EQ(root.GetDisplayName(), "kept");
    // The list is emptied, but the heading and its text still describe the search before, since a
    // text of blanks starts no new one.
    EXPECT_EQ(Status(), "3/5 results");
    EXPECT_EQ(changed, 2) << "the count changed";
    EXPECT_FALSE(Run(""));
    EXPECT_EQ(changed, 2) << "nothing changed";

    // No match: the heading is the new search's, with no results.
    EXPECT_FALSE(Run("Q"));
    EXPECT_EQ(Status(), "No results");
    EXPECT_EQ(root.GetDisplayName(), "Results for \"Q\"");

    // Without "CNAME" the first letter is upper-cased, or the text kept.
    TB8ControlerSearch::Instance()->CloseIndex();
    // The table is written again only after CloseIndex, so that the next search opens the new file
    // and does not go on with the old index.
    WriteNames(Names({{"kakapo creek", {5, 5}}, {"Kaka Point", {1, 1}}, {"Lake", {3, 3}}}, false));
    EXPECT_TRUE(Run("kaka"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Kaka Point"});
    // Without "CNAME" the letter case counts. "kaka" becomes "Kaka" and finds only "Kaka Point";
    // with capitalising off it stays "kaka" and finds only "kakapo creek".
    EXPECT_TRUE(Run("kaka", 0, false));
    EXPECT_EQ(Shown(), std::vector<std::string>{"kakapo creek"});
    EXPECT_EQ(Status(), "1 results");
}

// The place-name and proprietor tables hold names without macrons: a name
// typed with them finds its places, with and without the upper-case key, and
// the main page's heading keeps the letters as typed.
TEST_F(NameSearch, AVowelWithAMacronFindsItsBaseVowel)
{
    const std::vector<Place> places = {{"Mangere Bridge", {1, 1}}, {"Otaki", {2, 2}}, {"Tamaki Makaurau", {3, 3}},
                                       {"Whangarei", {4, 4}}};
    struct Case {
        const char* typed; // UTF-8
        std::vector<std::string> found;
    };
    // The macron is covered both as one letter and as a vowel followed by a combining mark. The
    // Japanese text has no base letters in the table and must find nothing, instead of being
    // shortened to an empty key that would match everything.
    const Case cases[] = {
        {"Whang\u0101rei", {"Whangarei"}},    {"\u014Ctaki", {"Otaki"}},
        {"\u014Dtaki", {"Otaki"}},            {"T\u0101maki Makaurau", {"Tamaki Makaurau"}},
        {"M\u0101ngere Bridge", {"Mangere Bridge"}}, {"\u65E5\u672C", {}},
        // Decomposed: the vowel, then a combining macron.
        {"Whanga\u0304rei", {"Whangarei"}},   {"O\u0304taki", {"Otaki"}},
    };
    // Both forms of the table are needed because the key is made differently: the whole text in
    // upper case with "CNAME", only the first letter without it.
    for (bool upper : {true, false}) {
        TB8ControlerSearch::Instance()->CloseIndex();
        WriteNames(Names(places, upper));
        for (const Case& c : cases) {
            // The return value is ignored since one case finds nothing; the list shown tells both
            // outcomes apart.
            Run(platform::Utf8ToCp1252(c.typed));
            EXPECT_EQ(Shown(), c.found) << c.typed << (upper ? " with" : " without") << " the upper-case key";
        }
    }
    InstallPlacesServices();
    TB8SidebarPageMain page(nullptr);
    page.ResultsRoot = &root;
    page.RunSearch(platform::Utf8ToCp1252("\u014Dtaki"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Otaki"});
    // The heading capitalises the first letter but keeps its macron. Code page 1252 has no such
    // letter, so this also shows that the two conversions carry it there and back.
    EXPECT_EQ(platform::Cp1252ToUtf8(root.GetDisplayName()), "Results for \"\u014Ctaki\"");
    // InstallPlacesServices made the access to the search available to the page; this step takes
    // it away again so that the next test starts without it.
    AppSubsystemSteps().ReleaseSearch();
}

// Every search that finds nothing shows its own heading over the empty
// list, whatever the search before it showed.
TEST_F(NameSearch, ASearchThatFindsNothingShowsItsOwnHeading)
{
    WriteNames(Names({{"Kaka Point", {1, 1}}, {"Lake", {3, 3}}}));
    struct Case {
        const char* what;
        std::string text;
        std::string table; // written before the search; empty: kept
        bool found;
        std::string status;
        int32_t count;
    };
    const std::string notATable = "not a table at all, not at all, not at all";
    // The cases run in order on one root, so each has to replace the heading and count left by the
    // one before. In the last text "/" binds before "+": the words after the folder belong to the
    // operand of dir /, which puts the path in front of them.
    const Case cases[] = {
        {"a match", "kaka", "", true, "1 results", 1},
        {"no match after a match", "zed", "", false, "No results", 0},
        {"a match again", "lake", "", true, "1 results", 1},
        {"a damaged table", "kaka", notATable, false,
         "Place names cannot be searched: \"TMBrakonNames.qdb\" in the data folder \"" + dir / "Search/\" cannot be read",
         0},
    };
    for (const Case& c : cases) {
        if (!c.table.empty()) {
            // The open index is closed before its file is overwritten; otherwise the search could
            // go on with what it read from the good table.
            TB8ControlerSearch::Instance()->CloseIndex();
            testsupport::WriteFile(dir / "Search/TMBrakonNames.qdb", c.table);
        }
        EXPECT_EQ(Run(c.text), c.found) << c.what;
        EXPECT_EQ(root.GetDisplayName(), "Results for \"" + c.text + "\"") << c.what;
        EXPECT_EQ(Status(), c.status) << c.what;
        EXPECT_EQ(root.GetResultCount(), c.count) << c.what;
    }
}

// A table without "LOCATION" lists its hits without one (the null point,
// no town); they are no hits inside a view.
TEST_F(NameSearch, HitsOfATableWithoutLocationsHaveNone)
{
    WriteNames(Names({{"Kaka Point", {1, 1}}, {"Kaka Bay", {1, 1}}, {"KAKA BAY", {1, 1}}}, true, false));
    // "Nowhere" lies at (0, 0) inside the grid. If a hit without a location were given zeros by
    // mistake, it would get this town, and the empty town expected below would fail.
    searchfiles::LocFile loc;
    loc.Left = loc.Bottom = -100000;
    loc.Right = loc.Top = 100000;
    loc.Rows = loc.Columns = 10;
    loc.Places = {{0, 0, 5, "Nowhere"}};
    testsupport::WriteFile(dir / "TMBrakon.loc", loc.Bytes());
    EXPECT_TRUE(Run("kaka"));
    // "Kaka Bay" and "KAKA BAY" differ only in letter case and both have no location, so they
    // count as the same place and are listed once.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Kaka Bay", "Kaka Point"}));
    for (int i = 0; i < root.GetResultCount(); ++i) {
        const auto* result = static_cast<TB8SearchResult*>(root.GetChild(i));
        EXPECT_EQ(result->GetLocation(), kNull) << i;
        EXPECT_EQ(result->GetTown(), "") << i;
    }
    TB8ControlerSearch::Instance()->RestrictToView = true;
    // The view surrounds (0, 0), so a hit with zeros for its location would be listed. Run still
    // returns true: matches were found in the table, although none of them is shown.
    EXPECT_TRUE(Run("kaka", 0, true, {-50000, 50000, 50000, -50000}));
    EXPECT_EQ(Status(), "No results");
}

// A table that is not installed at all is named in the heading, with the
// data folder it belongs in.
TEST_F(NameSearch, MissingTablesAreNamedInTheHeading)
{
    struct Case {
        uint8_t mode;
        std::string expected;
    };
    const Case cases[] = {
        {TB8ControlerSearch::smPlaces, "Place names are not installed: \"TMBrakonNames.qdb\" belongs in the data "
                                       "folder \"" + dir / "Search/\""},
        {TB8ControlerSearch::smOwners, "Owner and company names are not installed: \"TMPRP.qdb\" belongs in the "
                                       "data folder \"" + dir / "Qdb/\""},
        {TB8ControlerSearch::smCompanies, "Owner and company names are not installed: \"TMPRP.qdb\" belongs in the "
                                          "data folder \"" + dir / "Qdb/\""},
    };
    // Owners and companies are read from the same file, so both modes must name "TMPRP.qdb" and
    // its folder. The heading must still be that of the new search, and the list empty.
    TB8ControlerSearch* search = TB8ControlerSearch::Instance();
    for (const Case& c : cases) {
        search->SetMode(c.mode);
        EXPECT_FALSE(Run("kaka")) << int(c.mode);
        EXPECT_EQ(root.GetDisplayName(), "Results for \"kaka\"");
        EXPECT_EQ(Status(), c.expected);
        EXPECT_EQ(root.GetResultCount(), 0);
    }
    // Installed, the table is searched as before and the text goes.
    search->SetMode(TB8ControlerSearch::smPlaces);
    // The searches before found no file and opened nothing, so a table that is installed later is
    // found by the next search without CloseIndex.
    WriteNames(Names({{"Kaka Point", {1, 1}}}));
    EXPECT_TRUE(Run("kaka"));
    EXPECT_EQ(Status(), "1 results");
    EXPECT_EQ(search->GetMissingData(), "");
}

// A table that is installed but lacks the fields a search reads (or cannot
// be read at all) is named in the heading with what it lacks, not "No
// results".
TEST_F(NameSearch, TablesWithoutTheFieldsReadAreNamedInTheHeading)
{
    // Builds a table of one record in which every text field holds "Kaka". The search for "kaka"
    // would have something to find in whichever field it read, so an empty list comes from the
    // missing field or index, not from the data.
    const auto table = [](std::vector<Field> fields) {
        Table t;
        t.Fields = fields;
        std::vector<Cell> row;
        for (const Field& f : fields) row.push_back(f.Type == 10 ? Cell::P(1, 1) : Cell::T("Kaka"));
        t.Records.push_back(row);
        return t;
    };
    const Table noneRead = table({Field("SURNAME", 3, true), Field("NAME", 3, true)});
    const Table located = table({Field("SURNAME", 3, true), Field("LOCATION", 10)});
    // Both names are present but without the index flag. A search works on an index range, so a
    // field without one is as unusable as a missing field and gets a message of its own.
    const Table unindexed = table({Field("PRIME_SURNAME", 3), Field("CORPORATE_NAME", 3), Field("LOCATION", 10)});
    const std::string owners = "Owner and company names cannot be searched: \"TMPRP.qdb\" in the data folder \"" +
                               dir / "Qdb/\" ";
    struct Case {
        const char* what;
        uint8_t mode;
        Table written; // no fields: bytes that are no table
        std::string expected;
    };
    // Owners and companies need "LOCATION" and report it together with the name field when both
    // are missing. Places are only asked for "NAME": a place table without locations can be
    // searched, as HitsOfATableWithoutLocationsHaveNone shows.
    const Case cases[] = {
        {"owners, none of the fields", TB8ControlerSearch::smOwners, noneRead,
         owners + "lacks the fields \"PRIME_SURNAME\" and \"LOCATION\""},
        {"companies, none of the fields", TB8ControlerSearch::smCompanies, noneRead,
         owners + "lacks the fields \"CORPORATE_NAME\" and \"LOCATION\""},
        {"owners, a location only", TB8ControlerSearch::smOwners, located,
         owners + "lacks the field \"PRIME_SURNAME\""},
        {"companies, no index", TB8ControlerSearch::smCompanies, unindexed,
         owners + "has no index on the field \"CORPORATE_NAME\""},
        {"places, none of the fields", TB8ControlerSearch::smPlaces, located,
         "Place names cannot be searched: \"TMBrakonNames.qdb\" in the data folder \"" + dir / "Search/\" " +
             "lacks the field \"NAME\""},
        {"owners, no table", TB8ControlerSearch::smOwners, Table{}, owners + "cannot be read"},
    };
    TB8ControlerSearch* search = TB8ControlerSearch::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A table the case before left open has to be closed first, since most cases write to the
        // same file.
        search->CloseIndex();
        const std::string file = c.mode == TB8ControlerSearch::smPlaces ? dir / "Search/TMBrakonNames.qdb"
                                                                         : dir / "Qdb/TMPRP.qdb";
        // The entry without fields stands for a file that is present but is no table, which must
        // read "cannot be read" and not "not installed".
        if (c.written.Fields.empty())
            testsupport::WriteFile(file, "no table at all");
        else
            ASSERT_TRUE(qdbtest::WriteQdb(file, c.written));
        search->SetMode(c.mode);
        EXPECT_FALSE(Run("kaka"));
        EXPECT_EQ(Status(), c.expected);
        EXPECT_EQ(root.GetResultCount(), 0);
        platform::DeleteFile(file);
    }
}

// A page whose first position cannot be read lists nothing (no values left
// from another record) and does not go on the history.
TEST_F(NameSearch, APageThatCannotBeReadListsNothingAndStaysOffTheHistory)
{
    // 450 names make pages of 200, 200 and 50, so the damaged position is the first of the second
    // page and the first page can still be read whole.
    std::vector<Place> places;
    for (int i = 0; i < 450; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Kaka %03d", i);
        places.push_back({name, {1000 + i, 2000}});
    }
    qdbtest::Layout layout;
    std::string bytes = qdbtest::BuildQdb(Names(places), &layout);
    // Position 201 of the "CNAME" index points past the end of the file.
    qdbtest::qdb_detail::Set32(bytes, size_t(layout.IndexOffsets[1]) + 200 * 4, uint32_t(bytes.size() + 1000));
    testsupport::WriteFile(dir / "Search/TMBrakonNames.qdb", bytes);
    // SearchNextPage gets only the root and repeats the search from these stored values.
    root.SetSearchText("kaka");
    root.SetResultClass(&TB8SearchResult::StaticClass());
    root.SetSearchRect(TRect{-1, -1, -1, -1});
    root.SetSearchProjection(2);
    ASSERT_TRUE(Run("kaka"));
    EXPECT_EQ(root.GetResultCount(), 200);
    EXPECT_EQ(root.GetNextIndex(), 201);
    EXPECT_FALSE(SearchNextPage(&root));
    // The 200 hits of the first page must be gone too; left in place, they would look like the
    // second page.
    EXPECT_EQ(root.GetResultCount(), 0);
    EXPECT_EQ(root.GetFirstIndex(), -1);
    EXPECT_EQ(Status(), "No results");
    // The extra names hold the paging history. Since it stays empty, Previous cannot lead back to
    // a page that was not shown.
    EXPECT_TRUE(root.GetExtraNames().empty());
}

TEST_F(NameSearch, WalksTheIndexTheRangeWasFoundIn)
{
    // Ordinal order of the names: "MZ Bay" < "Mabel" < "McKenzie"; of their
    // upper-case forms: "MABEL" < "MCKENZIE" < "MZ BAY".
    WriteNames(Names({{"McKenzie", {1, 1}}, {"MZ Bay", {2, 2}}, {"Mabel", {3, 3}}, {"Nelson", {4, 4}}}));
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // The range and the walk must use the same index. "mc" is position 2 in the upper-case order,
    // "McKenzie"; position 2 in the order of "NAME" is "Mabel", which would be listed if the walk
    // used the other index.
    const Case cases[] = {
        {"mc", {"McKenzie"}},
        {"MZ", {"MZ Bay"}},
        {"m", {"Mabel", "McKenzie", "MZ Bay"}},
        {"n", {"Nelson"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Run(c.text)) << c.text;
        EXPECT_EQ(Shown(), c.names) << c.text;
    }
}

TEST_F(NameSearch, OwnersAndCompanies)
{
    Table t;
    // The surname and the corporate name are indexed because the two modes search them; the other
    // names are only read to complete an owner's display name.
    t.Fields = {Field("PRIME_SURNAME", 3, true), Field("PRIME_OTHER_NAMES", 3), Field("CORPORATE_NAME", 3, true),
                Field("LOCATION", 10)};
    t.Records = {{Cell::T("Smith"), Cell::T("Anna Jane"), Cell::T(""), Cell::P(10, 10)},
                 {Cell::T("Smithers"), Cell::T(""), Cell::T(""), Cell::P(11, 11)},
                 {Cell::T(""), Cell::T(""), Cell::T("Smith Holdings Limited"), Cell::P(12, 12)}};
    ASSERT_TRUE(qdbtest::WriteQdb(dir / "Qdb/TMPRP.qdb", t));
    TB8ControlerSearch* search = TB8ControlerSearch::Instance();
    search->SetMode(TB8ControlerSearch::smOwners);
    EXPECT_TRUE(Run("smith"));
    // The other names follow after a comma, and without any the comma is left out too. The
    // company's row has an empty surname and so does not match here.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Smith, Anna Jane", "Smithers"}));
    search->SetMode(TB8ControlerSearch::smCompanies);
    // Changing the mode closes the table, although owners and companies share a file: the
    // positions found so far belong to the index of the other field.
    EXPECT_FALSE(search->GetReader().Active());
    EXPECT_TRUE(Run("smith"));
    EXPECT_EQ(Shown(), std::vector<std::string>{"Smith Holdings Limited"});
}

TEST_F(NameSearch, RestrictedToTheView)
{
    WriteNames(Names({{"Kaka A", {100, 100}}, {"Kaka B", {200, 200}}, {"Kaka C", {300, 300}}, {"Kaka D", kNull}}));
    TB8ControlerSearch* search = TB8ControlerSearch::Instance();
    search->RestrictToView = true;
    struct Case {
        const char* what;
        TRect view;
        std::vector<std::string> names;
    };
    // The rectangles are given as left, top, right, bottom, with top the larger number because Y
    // grows northwards. {101, 299, 299, 101} leaves out A at 100 and C at 300 by one unit each.
    // "Kaka D" is missing even without a restriction, because it has the null point.
    const Case cases[] = {
        {"edges included", {100, 200, 200, 100}, {"Kaka A", "Kaka B"}},
        {"one decimetre short", {101, 299, 299, 101}, {"Kaka B"}},
        {"the null rectangle restricts nothing", {-1, -1, -1, -1}, {"Kaka A", "Kaka B", "Kaka C"}},
        {"nothing in view", {400, 500, 500, 400}, {}},
    };
    for (const Case& c : cases) {
        Run("kaka", 0, true, c.view);
        EXPECT_EQ(Shown(), c.names) << c.what;
    }
    EXPECT_EQ(Status(), "No results");
}

// Works out with cs2cs what NZTM rectangle a Web Mercator view should become, then places names
// just inside and just outside its four edges. The rectangle is centred on the converted centre;
// its width is the distance between the converted left and right edges, and its height follows
// from the view's proportions.
TEST_F(NameSearch, WebMercatorViewConvertedAsProjDoes)
{
    ASSERT_TRUE(testsupport::HaveCs2cs()) << "cs2cs (proj-bin) is needed";
    TQControlerMapDataProjection* previous = TQControlerMapDataProjection::AccessInstance(0);
    // Code 2 makes the class forget its instance without freeing it. The earlier one can therefore
    // be put back at the end, and the one made here has to be deleted by hand.
    TQControlerMapDataProjection::AccessInstance(2);
    TQControlerMapDataProjection* projections = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
    // A view around Wellington in Web Mercator metres (decimetres natively).
    const double left = 19450000, right = 19470000, bottom = -5060000, top = -5045000;
    const double cy = (bottom + top) / 2, cx = (left + right) / 2;
    const auto nztm = testsupport::RunCs2cs("EPSG:3857", "EPSG:2193", {{cx, cy}, {left, cy}, {right, cy}});
    ASSERT_EQ(nztm.size(), 3u);
    // NZTM in cs2cs's axis order: northing, easting.
    const double width = (nztm[2].second - nztm[1].second) * 10;
    // The view is 20000 by 15000 metres, so the height is 0.75 of the width. The top and bottom
    // edges are not converted on their own.
    const double height = (top - bottom) / (right - left) * width;
    const double ex = nztm[0].second * 10, ny = nztm[0].first * 10;
    const int32_t l = int32_t(std::lround(ex - width / 2)), r = int32_t(std::lround(ex + width / 2));
    const int32_t b = int32_t(std::lround(ny - height / 2)), t = int32_t(std::lround(ny + height / 2));
    // The names stand two decimetres from the edges, so a difference of one unit in rounding does
    // not move them across.
    WriteNames(Names({{"Kaka Centre", {int32_t(ex), int32_t(ny)}},
                      {"Kaka Left In", {l + 2, int32_t(ny)}},
                      {"Kaka Left Out", {l - 2, int32_t(ny)}},
                      {"Kaka Right In", {r - 2, int32_t(ny)}},
                      {"Kaka Right Out", {r + 2, int32_t(ny)}},
                      {"Kaka Top In", {int32_t(ex), t - 2}},
                      {"Kaka Top Out", {int32_t(ex), t + 2}},
                      {"Kaka Bottom In", {int32_t(ex), b + 2}},
                      {"Kaka Bottom Out", {int32_t(ex), b - 2}}}));
    TB8ControlerSearch::Instance()->RestrictToView = true;
    const TRect view{int32_t(left * 10), int32_t(top * 10), int32_t(right * 10), int32_t(bottom * 10)};
    EXPECT_TRUE(Run("kaka", 0, true, view, 5));
    // The hits come in the order of the index, alphabetically, and not in the order they were
    // written.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Kaka Bottom In", "Kaka Centre", "Kaka Left In", "Kaka Right In",
                                                 "Kaka Top In"}));
    // A projection code the controller cannot convert from restricts nothing.
    EXPECT_TRUE(Run("kaka", 0, true, view, 77));
    EXPECT_EQ(root.GetResultCount(), 9);
    TQControlerMapDataProjection::AccessInstance(2);
    delete projections;
    static TQControlerMapDataProjection* kept;
    // The factory lambda captures nothing, so the earlier instance has to reach it through a
    // static variable.
    kept = previous;
    if (kept) TQControlerMapDataProjection::AccessInstance(1, [] { return kept; });
}

TEST_F(NameSearch, TheMainPageSearchesThroughTheInstalledAccess)
{
    // "Wanaka" sorts before "Wellington", so the match is at position 2, the first index expected
    // below. "W" finds both, and the access returns that count.
    WriteNames(Names({{"Wellington", {17489960, 54276240}}, {"Wanaka", {1, 1}}}));
    InstallPlacesServices();
    ASSERT_NE(TB8SearchAccess::Installed(), nullptr);
    // RunSearch needs only the results root; the page's controls have not been built here.
    TB8SidebarPageMain page(nullptr);
    page.ResultsRoot = &root;
    page.RunSearch("well");
    EXPECT_EQ(Shown(), std::vector<std::string>{"Wellington"});
    EXPECT_EQ(root.GetDisplayName(), "Results for \"Well\"");
    EXPECT_EQ(root.GetFirstIndex(), 2);
    EXPECT_EQ(TB8SearchAccess::Installed()->Search(&root, "W", TRect{-1, -1, -1, -1}, 2,
                                                   &TB8SearchResult::StaticClass(), 0, true),
              2);
    // The application's release frees the search and takes the access away.
    ASSERT_TRUE(AppSubsystemSteps().ReleaseSearch);
    AppSubsystemSteps().ReleaseSearch();
    // Asked with code 0, which creates nothing, so null shows that the search itself is gone and
    // not just the access to it.
    EXPECT_EQ(TB8ControlerSearch::AccessInstance(0), nullptr);
    EXPECT_EQ(TB8SearchAccess::Installed(), nullptr);
    EXPECT_THROW(TB8ControlerSearch::AccessInstance(5), std::exception);
}

// The sidebar at its default width shows what a search says of a table it
// cannot search whole: in a wrapped note as high as its text, and as the
// results' tooltip; a search that can search takes the note away.
TEST_F(NameSearch, TheMainPageShowsTheSearchNoteWhole)
{
    InstallPlacesServices();
    // The host outlives the page, as the sidebar's does.
    QWidget host;
    // The width matters: the note with its long folder path does not fit on one line here, so a
    // label that did not wrap would be cut off.
    host.resize(265, 700);
    TB8SidebarPageMain page(nullptr);
    page.ResultsRoot = &root;
    page.BuildControls(&host);
    host.show();
    // Lets Qt deliver the pending show and layout events, without which the visibility and sizes
    // read below would not be final.
    QApplication::processEvents();
    // Finds a visible label by its text. Zero-width spaces, which let a long path wrap, are taken
    // out of a copy first, so the comparison is with the plain note.
    const auto shownNote = [&host](const std::string& text) -> QLabel* {
        for (QLabel* label : host.findChildren<QLabel*>())
            if (label->isVisible() && label->text().remove(QChar(0x200B)).toStdString() == text) return label;
        return nullptr;
    };
    page.ChooseKind(TB8ControlerSearch::smOwners);
    page.RunSearch("smith");
    QApplication::processEvents();
    const std::string note = "Owner and company names are not installed: \"TMPRP.qdb\" belongs in the data folder \"" +
                             dir / "Qdb/\"";
    ASSERT_EQ(Status(), note);
    QLabel* label = shownNote(note);
    ASSERT_NE(label, nullptr) << "no label shows the whole note";
    EXPECT_TRUE(label->wordWrap());
    EXPECT_LE(label->geometry().right(), host.width());
    // heightForWidth gives the height the wrapped text needs at the label's present width; a label
    // lower than that would hide its last lines.
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->width() << "x" << label->height();
    std::string hint;
    root.GetHint(false, hint);
    EXPECT_EQ(hint, note);

    WriteNames(Names({{"Kaka Point", {1, 1}}}));
    // Going back to places must remove the note along with the reason for it, although "TMPRP.qdb"
    // is still missing.
    page.ChooseKind(TB8ControlerSearch::smPlaces);
    page.RunSearch("kaka");
    QApplication::processEvents();
    EXPECT_EQ(Status(), "1 results");
    EXPECT_EQ(shownNote(note), nullptr);
    // hint still holds the note from the call above, so the empty string expected next shows that
    // GetHint clears it.
    root.GetHint(false, hint);
    EXPECT_EQ(hint, "");
    AppSubsystemSteps().ReleaseSearch();
}
