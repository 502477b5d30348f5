// The online map's controller against a fake browser: the statements it
// sends (checked for syntax by node), the page's messages and what they do
// to the user data, the edit bookkeeping and the bus requests.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QLabel>

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QUrl>
#include <QTemporaryDir>
#include <QWidget>
#include <clocale>
#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "output/browser/B8BrowserPageText.h"
#include "output/browser/B8ControlerBrowserMap.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Beeper.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/tests/support/FakeWebBrowser.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/pages/B8SidebarPageOnlineMap.h"

using testsupport::FakeWebBrowser;
using testsupport::MOBlockBuilder;

namespace {

// Drives the controller, mostly through bus messages, and watches both of its ends. Statements
// collect in Fake->Statements, page messages go in through Fake->Send or a Responder, and the
// results are read from the map blocks, PendingEdits and the posts and questions the fixture
// records. Order counts: the online view must be chosen before a browser exists, and the page must
// report itself loaded before statements run; Open does both. Controller and data access are
// shared instances, so the fixture releases them after each test. Where JavaScript's own reading
// matters, node does the judging.
constexpr int32_t kCirc = 400750166;

// A statement with its decimal numbers replaced by "#", and those numbers.
struct Shape {
    std::string Skeleton;
    std::vector<double> Numbers;
};

Shape ShapeOf(const std::string& statement)
{
    // Matches only numbers with a decimal point. Coordinates become "#" and can be compared with a
    // tolerance, while IDs, indexes, colours and zoom levels stay in the skeleton and must match
    // exactly: "GLatLng(-41.3000000000, 174.8000000000), 10)" becomes "GLatLng(#, #), 10)".
    static const std::regex number(R"(-?\d+\.\d+)");
    Shape s;
    std::string rest = statement;
    std::smatch m;
    while (std::regex_search(rest, m, number)) {
        s.Skeleton += m.prefix().str() + "#";
        s.Numbers.push_back(std::stod(m.str()));
        // The match points into rest, so its prefix and number are taken before this line replaces
        // the text; str() makes the copy before the assignment.
        rest = m.suffix().str();
    }
    s.Skeleton += rest;
    return s;
}

// Gives a position in the units the map blocks store. A failed conversion is recorded with EXPECT,
// since ASSERT cannot be used in a function that returns a value; the caller still gets a point.
TPoint Native(double latitude, double longitude)
{
    TPoint p;
    EXPECT_TRUE(WGS84ToBNNative(latitude, longitude, p));
    return p;
}

// Uses the controller's own conversion to make the input, so tests built on it show that the way
// to Web Mercator and back agrees, not that the Mercator values are right in themselves.
TPoint Mercator(double latitude, double longitude)
{
    TPoint p;
    EXPECT_TRUE(TB8ControlerBrowserMap::LatLngToMapPoint(mpEPSG3857, latitude, longitude, p));
    return p;
}

// Runs node on a script file; its exit code and output.
int RunNode(const QStringList& arguments, const QByteArray& input, QByteArray& output)
{
    QProcess node;
    node.start("node", arguments);
    // A missing node counts as a failure, not as a skipped test. The -1 also differs from the exit
    // code 0 the callers expect.
    if (!node.waitForStarted(10000)) {
        ADD_FAILURE() << "node (package nodejs) is needed to check the page's statements";
        return -1;
    }
    node.write(input);
    // Ends the script's standard input. The scripts that read descriptor 0 read to its end and
    // would otherwise wait until the time limit below.
    node.closeWriteChannel();
    node.waitForFinished(30000);
    // Error text is joined to the output so that a failing test can print node's syntax message.
    // It also means that anything node writes as an error spoils a comparison of the output.
    output = node.readAllStandardOutput() + node.readAllStandardError();
    return node.exitCode();
}

// Gives each test two empty user collections in NZTM, a search result root, a panel and a
// controller whose questions and messages are recorded instead of shown. Tests change Answer to
// choose the reply and read Questions, Told, SetViews, LoadedPosts and Heard afterwards.
class BrowserMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQObserverManager::ReleaseInstance();
        Projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
        Projection->CurrentProjection = mpNZTM;
        Access = TB8ControlerDataAccess::Instance();
        TB8DataAccessRoots roots;
        roots.UserObjects = Objects.get();
        roots.UserIcons = Icons.get();
        roots.SearchResults = Results.get();
        // The data access gets plain pointers to the roots the fixture owns. They must be set
        // before the two FindOrCreate calls below, which put their collections under them.
        Access->SetRoots(roots);
        Shapes = Access->FindOrCreateUserObject("Shapes", "Online", false, true, true);
        IconSet = Access->FindOrCreateUserIcon("Icons", "Online", true, true);
        ASSERT_NE(Shapes, nullptr);
        ASSERT_NE(IconSet, nullptr);
        Shapes->SetProjection(mpNZTM, false);
        IconSet->SetProjection(mpNZTM, false);

        // Takes the address of Fake, so that the pointer can be filled in when a browser is made.
        // It starts as null, which is why tests check it after choosing the online view.
        testsupport::InstallFakeWebBrowser(&Fake);
        Panel = std::make_unique<QWidget>();
        new QVBoxLayout(Panel.get());
        Map = TB8ControlerBrowserMap::Instance();
        Map->Panel = Panel.get();
        // Answer is read when the question is asked, so a test can change it halfway. Both
        // functions capture the fixture, and so the controller must be released before the fixture
        // goes.
        Map->Confirm = [this](const std::string& text) {
            Questions.push_back(text);
            return Answer;
        };
        Map->Inform = [this](const std::string& text) { Told.push_back(text); };
        Map->RegisterMessageHandlers();
        auto* bus = TB8ControlerMsg::Instance();
        bus->AddRectHandler(this, {msgMapSetView}, [this](void*, const TRect& r, int32_t) { SetViews.push_back(r); });
        bus->AddNotifyHandler(this, {msgBrowserMapLoaded}, [this](void*) { ++LoadedPosts; });
    }
    void TearDown() override
    {
        // Users go before what they point to: the fixture's bus handlers first, then the
        // controller while its panel still exists, then the panel, and the data access before the
        // three roots whose plain pointers it was given.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        TB8ControlerBrowserMap::ReleaseInstance();
        Panel.reset();
        platform::SetWebBrowserMaker(nullptr);
        TB8ControlerDataAccess::ReleaseInstance();
        Results.reset();
        Icons.reset();
        Objects.reset();
        delete Projection;
        TQObserverManager::ReleaseInstance();
    }
    // The online view chosen and the page loaded; no statement yet.
    void Open()
    {
        TB8ControlerMsg::Instance()->PostInt(this, 1, {msgMainViewChanged});
        // A failing ASSERT leaves only this function; the calling test would carry on.
        ASSERT_NE(Fake, nullptr);
        Fake->Send("GLoaded");
        // Being loaded can itself send a statement, because the page then follows the main map.
        // Clearing the list leaves a test with only the statements it causes.
        Fake->Statements.clear();
    }
    void Set(TQCBaseMO* c, const TQMOBlock& b) { c->SetMapData(static_cast<int32_t>(b.size()), b.data()); }
    // Relies on the root's result class being TB8SearchResult or a class derived from it;
    // otherwise the cast gives null.
    TB8SearchResult* AddResult(const std::string& name, TPoint at)
    {
        auto* r = dynamic_cast<TB8SearchResult*>(Results->AddChildOfClass(Results->GetResultClass()));
        r->SetDisplayName(name);
        r->SetLocation(at);
        return r;
    }
    std::string Last() const { return Fake && !Fake->Statements.empty() ? Fake->Statements.back() : std::string(); }
    // The returned value is taken right after subscribing; what a later action causes is read from
    // the member Heard. Tests call this again for the same item in a loop: the reset starts a new
    // count, and since the flags are joined with "or", being told twice changes nothing.
    TQCChangeFlags Hear(TQCItem* item)
    {
        Heard = 0;
        TQObserverManager::Instance()->Subscribe(
            this, item, TQObserverHandler([this](auto*, auto*, TQCChangeFlags f) { Heard |= f; }, "heard"), 0xFFFF,
            false);
        return Heard;
    }

    TQControlerMapDataProjection* Projection = nullptr;
    // The roots are made with the fixture object, before SetUp runs, so their plain pointers can
    // be handed out there.
    std::unique_ptr<TB8UserQMORoot> Objects = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    std::unique_ptr<TB8UserIconRoot> Icons = NewItem<TB8UserIconRoot>(nullptr, -1, "Map Icons");
    std::unique_ptr<TB8SearchResultRoot> Results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
    TB8ControlerDataAccess* Access = nullptr;
    TB8UserQMO* Shapes = nullptr;
    TB8UserIcon* IconSet = nullptr;
    std::unique_ptr<QWidget> Panel;
    TB8ControlerBrowserMap* Map = nullptr;
    FakeWebBrowser* Fake = nullptr;
    bool Answer = true;
    std::vector<std::string> Questions, Told;
    std::vector<TRect> SetViews;
    int LoadedPosts = 0;
    TQCChangeFlags Heard = 0;
};

} // namespace

// ---------------------------------------------------------------- statements

TEST_F(BrowserMap, StatementsTheRequestsSend)
{
    Open();
    auto* bus = TB8ControlerMsg::Instance();
    // Object indexes count from 1 in block order, so the polyline is object 1 and the polygon
    // object 2 in the rows below.
    Set(Shapes, MOBlockBuilder()
                    .Points(mokPolyline, {Native(-41.0, 174.0), Native(-41.5, 174.5)})
                    .Points(mokPolygon, {Native(-41.0, 174.0), Native(-41.5, 174.5), Native(-41.0, 175.0)})
                    .Build());
    // Colours are stored with red in the lowest byte, while the page gets red first: 0x0000FF is
    // sent as "#FF0000" and 0xFF0000 as "#0000FF".
    Shapes->SetLineColor(0x0000FF); // red
    Shapes->SetFillColor(0xFF0000); // blue
    Shapes->SetLineWidth(7);
    // Opacity is out of 255, so 51 reaches the page as 0.2. The width of 7 set above is expected
    // there as 2.
    Shapes->SetOpacity(51);
    Set(IconSet, MOBlockBuilder().TextPoint(Native(-41.2, 174.8), "Hut").Build());
    TB8SearchResult* result = AddResult("Wellington", Native(-41.3, 174.8));
    const std::string shapes = std::to_string(Shapes->GetUniqueID()), icons = std::to_string(IconSet->GetUniqueID()),
                      found = std::to_string(result->GetUniqueID());

    // An empty numbers list means that only the skeleton is compared, which suits the rows that
    // are about the zoom level and not the centre.
    struct Row {
        const char* name;
        std::function<void()> act;
        std::string skeleton;
        std::vector<double> numbers; // checked to 1e-6 degrees
    };
    // Top comes from latitude -41 and Bottom from -42, so Top is the larger value, as y grows
    // northwards.
    auto mercatorRect = [](double west, double east) {
        // x stays continuous eastward past 180 degrees.
        const TPoint tl = Mercator(-41.0, west), br = Mercator(-42.0, east);
        return TRect{tl.X, tl.Y, br.X, br.Y};
    };
    // Both X values are taken at latitude -41, so the width is that of the wanted longitudes
    // there. Y only has to enclose that latitude, with 10000 units on either side.
    auto nztmRect = [](double west, double east) {
        const TPoint a = Native(-41.0, west), b = Native(-41.0, east);
        return TRect{a.X, a.Y + 10000, b.X, a.Y - 10000};
    };
    // The rows share one page and one set of data, so their order matters. The removal rows act on
    // the result and the polyline that earlier rows put on the page, the two fill styles are set
    // by the rows that test them, and the Web Mercator row puts NZTM back for those that follow.
    const std::vector<Row> rows = {
        {"NZTM view of 1.40625 degrees: zoom 10",
         [&] { bus->PostRect(this, nztmRect(174.0, 175.40625), 0, {msgMapViewSettled}); Map->SyncToMainMap(); },
         "map.setCenter(new GLatLng(#, #), 10)", {}},
        {"NZTM view of 2 degrees: zoom 9, the closest view that shows it all",
         [&] { bus->PostRect(this, nztmRect(174.0, 176.0), 0, {msgMapViewSettled}); Map->SyncToMainMap(); },
         "map.setCenter(new GLatLng(#, #), 9)", {}},
        {"Web Mercator rectangle of 1.40625 degrees, zoom offset 1",
         [&] { bus->PostRect(this, mercatorRect(174.0, 175.40625), 1, {msgBrowserMapShowRect}); },
         "map.setCenter(new GLatLng(#, #), 11)", {}},
        {"W 175 E -175 spans 10 degrees: zoom 7, centred on the 180th meridian",
         [&] { bus->PostRect(this, mercatorRect(175.0, -175.0), 0, {msgBrowserMapShowRect}); },
         "map.setCenter(new GLatLng(#, #), 7)", {}},
        {"an offset far below 0 stays at zoom 0",
         [&] { bus->PostRect(this, mercatorRect(174.0, 175.40625), -100, {msgBrowserMapShowRect}); },
         "map.setCenter(new GLatLng(#, #), 0)", {}},
        {"panTo from Web Mercator under NZTM rendering",
         [&] { Projection->CurrentProjection = mpNZTM; bus->PostPoint(this, Mercator(-41.25, 174.75), 0, {msgBrowserMapCenterOn}); },
         "map.panTo(new GLatLng(#, #))", {-41.25, 174.75}},
        {"panTo from Web Mercator under Web Mercator rendering",
         [&] { Projection->CurrentProjection = mpEPSG3857; bus->PostPoint(this, Mercator(-41.25, 174.75), 0, {msgBrowserMapCenterOn}); Projection->CurrentProjection = mpNZTM; },
         "map.panTo(new GLatLng(#, #))", {-41.25, 174.75}},
        {"map type 1", [&] { bus->PostInt(this, 1, {msgSetBrowserMapType}); }, "map.setMapType(G_SATELLITE_MAP)", {}},
        {"map type 2", [&] { bus->PostInt(this, 2, {msgSetBrowserMapType}); }, "map.setMapType(G_HYBRID_MAP)", {}},
        {"map type 3", [&] { bus->PostInt(this, 3, {msgSetBrowserMapType}); }, "map.setMapType(G_SATELLITE_3D_MAP)", {}},
        {"map type 4", [&] { bus->PostInt(this, 4, {msgSetBrowserMapType}); }, "map.setMapType(G_NORMAL_MAP)", {}},
        {"large control on", [&] { bus->PostFlag(this, true, {msgBrowserMapControlsChanged}); }, "map.addControl(largemapcontrol)", {}},
        {"search result in colour 3",
         [&] { bus->PostInt(this, 3, {msgSetBrowserSearchMarker}); bus->PostItem(this, result, 0, {msgBrowserAddSearchResult}); },
         "var point = new GLatLng(#, #); AddSearchResult(3,point, \"Wellington\", " + found + ");", {-41.3, 174.8}},
        {"search result colour limited to 4",
         [&] { bus->PostInt(this, 9, {msgSetBrowserSearchMarker}); bus->PostItem(this, result, 0, {msgBrowserAddSearchResult}); },
         "var point = new GLatLng(#, #); AddSearchResult(4,point, \"Wellington\", " + found + ");", {-41.3, 174.8}},
        {"user icon in mode 0 with colour 6",
         [&] { bus->PostInt(this, 6, {msgSetBrowserIconMarker}); bus->PostItem(this, static_cast<TQC*>(IconSet), 1, {msgBrowserAddUserIcon}); },
         "var point = new GLatLng(#, #); AddUserIcon(6,point, \"Hut\", " + icons + ",1,0);", {-41.2, 174.8}},
        {"editable icon: colour text 0, mode 1",
         [&] { bus->PostItem(this, static_cast<TQC*>(IconSet), 1, {msgBrowserAddMapObjectEditable}); },
         "var point = new GLatLng(#, #); AddUserIcon(0,point, \"Hut\", " + icons + ",1,1);", {-41.2, 174.8}},
        {"polyline in mode 2",
         [&] { bus->PostItem(this, static_cast<TQC*>(Shapes), 1, {msgBrowserAddMapObject}); },
         "var polypoints = Array();polypoints.push({\"x\":#,\"y\":#});polypoints.push({\"x\":#,\"y\":#});"
         "AddUserPolyline(polypoints,\"#FF0000\",2,#," + shapes + ",1,2);",
         {174.0, -41.0, 174.5, -41.5, 0.2}},
        {"polygon with fill style 1 sends fill opacity 0",
         [&] { Shapes->SetFillStyle(1); bus->PostItem(this, static_cast<TQC*>(Shapes), 2, {msgBrowserShowMapObject}); },
         "var polypoints = Array();polypoints.push({\"x\":#,\"y\":#});polypoints.push({\"x\":#,\"y\":#});"
         "polypoints.push({\"x\":#,\"y\":#});AddUserPolygon(polypoints,\"#0000FF\",0,\"#FF0000\",2,#," + shapes + ",2,0);",
         {174.0, -41.0, 174.5, -41.5, 175.0, -41.0, 0.2}},
        {"polygon with fill style 0 sends the opacity",
         [&] { Shapes->SetFillStyle(0); bus->PostItem(this, static_cast<TQC*>(Shapes), 2, {msgBrowserShowMapObject}); },
         "var polypoints = Array();polypoints.push({\"x\":#,\"y\":#});polypoints.push({\"x\":#,\"y\":#});"
         "polypoints.push({\"x\":#,\"y\":#});AddUserPolygon(polypoints,\"#0000FF\",#,\"#FF0000\",2,#," + shapes + ",2,0);",
         {174.0, -41.0, 174.5, -41.5, 175.0, -41.0, 0.2, 0.2}},
        {"removing a shown shape",
         [&] { bus->PostItem(this, static_cast<TQC*>(Shapes), 1, {msgBrowserRemoveMapObject}); },
         "RemoveUserObj(" + shapes + ",1);", {}},
        {"removing a search result", [&] { bus->PostItem(this, result, 0, {msgBrowserRemoveSearchResult}); },
         "RemoveSearchResult(" + found + ");", {}},
        {"clearing the search results", [&] { bus->PostItem(this, this, 0, {msgBrowserClearSearchResults}); },
         "ClearSearchResults()", {}},
        {"clearing the user icons", [&] { bus->PostItem(this, this, 0, {msgBrowserClearUserIcons}); },
         "ClearUserIcons()", {}},
    };
    std::string all;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fake->Statements.clear();
        row.act();
        if (Fake->Statements.empty()) {
            // Records the failure and goes on, so one silent request does not hide the outcome of
            // the remaining rows.
            ADD_FAILURE() << "no statement";
            continue;
        }
        // Compares the last statement, since a row may send more than one: the first two rows both
        // report a settled view and then ask for the sync.
        const Shape shape = ShapeOf(Last());
        EXPECT_EQ(shape.Skeleton, row.skeleton) << Last();
        if (!row.numbers.empty()) {
            // Must stop the test on a mismatch, because the loop below indexes both lists by the
            // expected size.
            ASSERT_EQ(shape.Numbers.size(), row.numbers.size()) << Last();
            for (size_t i = 0; i < row.numbers.size(); ++i)
                EXPECT_NEAR(shape.Numbers[i], row.numbers[i], 1e-6) << i;
        }
        // Collects the earlier statements of a row as well, so the syntax check covers those that
        // were not compared. Joined into one script they repeat "var point" and "var polypoints",
        // which JavaScript allows for var but not for let or const.
        for (const std::string& s : Fake->Statements)
            all += s + "\n";
    }
    QTemporaryDir dir;
    QFile file(dir.filePath("statements.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(all));
    file.close();
    QByteArray output;
    EXPECT_EQ(RunNode({"--check", file.fileName()}, {}, output), 0) << output.toStdString();
}

TEST_F(BrowserMap, MarksFollowTheResultsShown)
{
    Open();
    TB8SearchResult* result = AddResult("Nelson", Native(-41.27, 173.28));
    auto* bus = TB8ControlerMsg::Instance();
    bus->PostItem(this, result, 0, {msgBrowserAddSearchResult});
    EXPECT_TRUE(result->GetMark());
    bus->Post(this, {msgSearchResultsChanged});
    EXPECT_FALSE(result->GetMark());
    // Marks the result again; otherwise the check after clearing would pass on the mark already
    // taken off by the message before it.
    bus->PostItem(this, result, 0, {msgBrowserAddSearchResult});
    bus->PostItem(this, this, 0, {msgBrowserClearSearchResults});
    EXPECT_FALSE(result->GetMark());
}

TEST_F(BrowserMap, CaptionsComeBackEqualThroughJsonParse)
{
    // The bytes 93, 94 and E9 are curly quotes and an accented e in code page 1252. A hex escape
    // in C++ swallows every hex digit that follows, so a letter from a to f placed right after one
    // of them would change the character.
    const std::string caption = "He said \"hi\" \\ back\nslash\r</script><b>\t\x93quoted\x94 \x01 caf\xE9";
    const std::string literal = PageStringLiteral(caption);
    // A "</" inside the literal could end a script element early, and a raw line break would end
    // the string literal; both must be written as escapes.
    EXPECT_EQ(literal.find("</"), std::string::npos);
    EXPECT_EQ(literal.find('\n'), std::string::npos);
    QByteArray output;
    ASSERT_EQ(RunNode({"-e", "process.stdout.write(JSON.parse(require('fs').readFileSync(0, 'utf8')))"},
                      QByteArray::fromStdString(literal), output),
              0)
        << output.toStdString();
    // Internal text is in code page 1252 and node prints UTF-8, so the expected value is converted
    // before comparing.
    EXPECT_EQ(output.toStdString(), platform::Cp1252ToUtf8(caption));
}

TEST_F(BrowserMap, NumbersHaveAPointAndTenDecimals)
{
    // The odd cases are NAN, which must come out as zero because it has no form the page could
    // read as a number, and 2.5e-11, which rounds to zero at ten decimals and must not appear with
    // an exponent.
    struct Row {
        double value;
        int decimals;
        const char* text;
    } rows[] = {{-41.25, 10, "-41.2500000000"}, {174.0, 10, "174.0000000000"}, {0.2, 4, "0.2000"},
                {1.0 / 3, 10, "0.3333333333"},  {NAN, 10, "0.0000000000"},   {2.5e-11, 10, "0.0000000000"}};
    // If the locale is not installed, setlocale changes nothing and the rows still run, though
    // without proving that a comma locale is harmless. The setting holds for the whole process,
    // hence the reset after the loop.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a comma locale, where present
    for (const Row& r : rows)
        EXPECT_EQ(PageNumber(r.value, r.decimals), std::string(r.text)) << r.value;
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(BrowserMap, ThePageAddressCarriesTheTileAddressIntact)
{
    Map->PageFile = "/opt/b r/OnlineMap/onlinemap.html";
    // Carries the characters that mean something in a query. Left as they are, "&" would cut the
    // value off after "key=a", "%20" would be read as a space, and so would "+".
    Map->StreetTiles = "http://127.0.0.1:8080/t/{z}/{x}/{y}.png?key=a&b=%20c+d";
    const QUrl url(QString::fromStdString(Map->PageAddress()));
    EXPECT_EQ(url.toLocalFile().toStdString(), "/opt/b r/OnlineMap/onlinemap.html");
    // As the page's URLSearchParams reads it.
    QByteArray output;
    ASSERT_EQ(RunNode({"-e", "process.stdout.write(new URL(require('fs').readFileSync(0, 'utf8')).searchParams.get('street'))"},
                      QByteArray::fromStdString(Map->PageAddress()), output),
              0);
    EXPECT_EQ(output.toStdString(), Map->StreetTiles);
}

TEST_F(BrowserMap, NothingRunsBeforeThePageSaysItIsLoaded)
{
    TB8ControlerMsg::Instance()->PostInt(this, 1, {msgMainViewChanged});
    ASSERT_NE(Fake, nullptr);
    EXPECT_TRUE(Fake->Bridged);
    EXPECT_NE(Fake->Address.find("OnlineMap/onlinemap.html"), std::string::npos);
    EXPECT_EQ(Fake->Options.UseCustomContextMenu, true);
    EXPECT_EQ(Fake->Options.AllowScrollbars, false);
    EXPECT_EQ(Fake->Widget()->objectName().toStdString(), "BrakonMapBrowser");
    // On a loaded page this request sends a statement at once, as the statement table shows, so
    // the empty list here comes from the page not being loaded.
    TB8ControlerMsg::Instance()->PostInt(this, 2, {msgSetBrowserMapType});
    EXPECT_TRUE(Fake->Statements.empty());
    // The document completes: the tree is told, still nothing runs.
    Fake->FinishLoading();
    EXPECT_EQ(LoadedPosts, 1);
    EXPECT_TRUE(Fake->Statements.empty());
}

// ---------------------------------------------------------------- page messages

TEST_F(BrowserMap, LoadedMessageIsReadByItsFirstLettersOnly)
{
    struct Row {
        const char* text;
        bool loaded;
    } rows[] = {{"GLoaded", true}, {"GLoaded and more", true}, {"gloaded", false}, {" GLoaded", false}, {"GLoade", false}};
    TB8ControlerMsg::Instance()->PostInt(this, 1, {msgMainViewChanged});
    ASSERT_NE(Fake, nullptr);
    // Gives the sync a real rectangle to show, since the controller starts with -1 in all four
    // fields. The northern latitude goes into Top.
    Map->ViewRect = {Native(-41, 174).X, Native(-41, 174).Y, Native(-42, 175).X, Native(-42, 175).Y};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Reset for each row, or the true left by an earlier row would make the refused texts look
        // accepted.
        Map->Loaded = false;
        Fake->Statements.clear();
        Fake->Send(r.text);
        EXPECT_EQ(Map->Loaded, r.loaded);
        // Once loaded, the page follows the main map at once.
        EXPECT_EQ(Fake->Statements.size(), r.loaded ? 1u : 0u);
    }
}

TEST_F(BrowserMap, MovedMessagesSetTheBoundsAndLeavingPostsThemYUp)
{
    Open();
    struct Row {
        const char* text;
        bool valid;
        int32_t zoom;
    } rows[] = {
        {"GMoved#((-41.5, 174.5), (-41.0, 175.25))#9", true, 9},
        {"GMoved#((-41.5,174.5),(-41.0,175.25))#12", true, 12},
        {"GMoved#((-41.5, 174.5), (-41.0))#9", false, 0},
        {"GMoved#((-41.5, 174.5), (-41.0, 175.25))#", false, 0},
        {"GMoved#((-41.5, 174.5), (-41.0, 175.25))#9x", false, 0},
        {"GMoved#((-41.5, abc), (-41.0, 175.25))#9", false, 0},
        {"GMoved", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Fake->Send(r.text);
        // The first refused row follows two good ones, so this also shows that an unreadable
        // message drops the bounds held before instead of keeping stale ones.
        EXPECT_EQ(Map->PageBoundsValid, r.valid);
        if (r.valid) {
            EXPECT_EQ(Map->PageZoom, r.zoom);
            // The message gives latitude before longitude and the south-west corner first, while
            // PageBounds runs west, south, east, north. In "((-41.5, 174.5), (-41.0, 175.25))" the
            // second number therefore lands in field 0 and the first in field 1.
            EXPECT_DOUBLE_EQ(Map->PageBounds[0], 174.5);
            EXPECT_DOUBLE_EQ(Map->PageBounds[1], -41.5);
            EXPECT_DOUBLE_EQ(Map->PageBounds[2], 175.25);
            EXPECT_DOUBLE_EQ(Map->PageBounds[3], -41.0);
        }
    }
    // The last one was bad: leaving posts nothing.
    TB8ControlerMsg::Instance()->PostInt(this, 0, {msgMainViewChanged});
    EXPECT_TRUE(SetViews.empty());
    // A good one: the main map is set to it, north at the top.
    TB8ControlerMsg::Instance()->PostInt(this, 1, {msgMainViewChanged});
    // The bounds were dropped by the last bad message, so a good one has to come in again before
    // leaving can post a view.
    Fake->Send("GMoved#((-41.5, 174.5), (-41.0, 175.25))#9");
    TB8ControlerMsg::Instance()->PostInt(this, 0, {msgMainViewChanged});
    ASSERT_EQ(SetViews.size(), 1u);
    const TRect r = SetViews[0];
    const TPoint sw = Native(-41.5, 174.5), ne = Native(-41.0, 175.25);
    // Left and Bottom come from the south-west corner, Right and Top from the north-east one.
    EXPECT_EQ(r, (TRect{sw.X, ne.Y, ne.X, sw.Y}));
    EXPECT_GT(r.Top, r.Bottom);
    // Leaving again while not active posts nothing more.
    TB8ControlerMsg::Instance()->PostInt(this, 0, {msgMainViewChanged});
    EXPECT_EQ(SetViews.size(), 1u);
}

TEST_F(BrowserMap, LeavingBeforeAnyMovedMessagePostsNothing)
{
    // PageBounds starts as four times -1, which would also pass as a position on the earth. What
    // must stop the post is PageBoundsValid, not the values.
    Open();
    TB8ControlerMsg::Instance()->PostInt(this, 0, {msgMainViewChanged});
    EXPECT_TRUE(SetViews.empty());
}

TEST_F(BrowserMap, IconMovedMovesTheIconByTheDifference)
{
    Open();
    Set(IconSet, MOBlockBuilder()
                     .TextPoint(Native(-41.2, 174.8), "A")
                     .TextPoint(Native(-41.3, 174.9), "B")
                     .Build());
    const std::string id = std::to_string(IconSet->GetUniqueID());
    // Reads the block anew on each call, because a move may put another block in its place.
    auto centre = [&](int32_t i) { return WorldRectCenter(GetMapObjectBounds(GetMapObjectEntry(IconSet->GetBlock(), i))); };
    const TPoint before1 = centre(1), before2 = centre(2);
    // The refused rows are index 0, a negative index, an index past the two icons, an unknown ID
    // and a pair without its comma. The row that moves the icon must stay last, since the others
    // compare with the position before any move.
    struct Row {
        std::string text;
        bool moves;
    } rows[] = {
        {"UIMoved#" + id + "#0#(-41.0, 174.0)", false},
        {"UIMoved#" + id + "#-1#(-41.0, 174.0)", false},
        {"UIMoved#" + id + "#3#(-41.0, 174.0)", false},
        {"UIMoved#999999#1#(-41.0, 174.0)", false},
        {"UIMoved#" + id + "#1#(-41.0 174.0)", false},
        {"UIMoved#" + id + "#1#(-41.0, 174.0)", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Hear(IconSet);
        Fake->Send(r.text);
        EXPECT_EQ((Heard & cfMapObjectContent) != 0, r.moves);
        if (!r.moves) {
            EXPECT_EQ(centre(1), before1);
        }
    }
    const TPoint target = Native(-41.0, 174.0);
    // One unit of tolerance, because the centre is worked out from whole-number bounds and the
    // shift is rounded too.
    EXPECT_LE(std::abs(centre(1).X - target.X), 1);
    EXPECT_LE(std::abs(centre(1).Y - target.Y), 1);
    EXPECT_EQ(centre(2), before2);
}

TEST_F(BrowserMap, EditedPointsAreWrittenBackAndLaterObjectsShift)
{
    Open();
    const std::vector<TPoint> first = {Native(-41.0, 174.0), Native(-41.1, 174.1), Native(-41.2, 174.0)};
    const std::vector<TPoint> last = {Native(-42.0, 173.0), Native(-42.1, 173.1)};
    Set(Shapes, MOBlockBuilder().Points(mokPolygon, first).Points(mokPolyline, last).Build());
    const std::string id = std::to_string(Shapes->GetUniqueID());
    // The first four rows are refused: index 0, index 3 with only two objects, a negative index
    // and one that is not a number. In the others the pairs that can be read decide and the
    // announced count does not: five pairs announced as 2 give 5 points, and two announced as
    // 1000000 give 2. The "junk" row leaves 3 points again, but from 5, so it is a real change.
    struct Row {
        std::string text;
        size_t points; // of object 1 afterwards; 3 unchanged
    } rows[] = {
        {"GPF#" + id + "#0#2#-41.0,174.0#-41.5,174.5", 3},
        {"GPF#" + id + "#3#2#-41.0,174.0#-41.5,174.5", 3},
        {"GPF#" + id + "#-5#2#-41.0,174.0#-41.5,174.5", 3},
        {"GPF#" + id + "#x#2#-41.0,174.0", 3},
        // More pairs than announced: all of them, no overrun.
        {"GPF#" + id + "#1#2#-41.0,174.0#-41.5,174.5#-41.6,174.6#-41.7,174.7#-41.8,174.8", 5},
        // A pair that does not read is skipped.
        {"GPF#" + id + "#1#4#-41.0,174.0#junk#-41.5,174.5#-41.6,174.6", 3},
        {"GPF#" + id + "#1#1000000#-41.0,174.0#-41.5,174.5", 2},
        {"GPF#" + id + "#1#4#-41.0,174.0#-41.5,174.5#-41.6,174.6#-41.7,174.7", 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Hear(Shapes);
        Fake->Send(r.text);
        // Taken again after the message, as writing the points back changes the size of the block
        // and may move it.
        const uint8_t* b = Shapes->GetBlock();
        ASSERT_EQ(CheckMapDataBlock(b, GetMapDataBlockSize(b)), "");
        EXPECT_EQ(GetMapObjectPointList(b, 1).size(), r.points);
        EXPECT_EQ(GetMapObjectPointList(b, 2), last); // moved, not changed
        // The points of object 1 lie first in the data, 8 bytes each, so object 2 must start right
        // behind them: at byte 40 after the row with 5 points and at 16 after the row with 2.
        EXPECT_EQ(GetMapObjectDataOffset(GetMapObjectEntry(b, 2)), r.points * 8);
        // Tells refused rows from accepted ones by their place in the table. A refused row added
        // anywhere but among the first four needs a change here too.
        if (&r != &rows[0] && &r != &rows[1] && &r != &rows[2] && &r != &rows[3])
            EXPECT_EQ(Heard & (cfMapObjectContent | cfCaption), cfMapObjectContent | cfCaption);
        else
            EXPECT_EQ(Heard, 0u);
    }
    const std::vector<TPoint> now = GetMapObjectPointList(Shapes->GetBlock(), 1);
    const TPoint expected = Native(-41.7, 174.7);
    // Index 3 exists because the last row leaves four points, and it holds that row's final pair.
    EXPECT_LE(std::abs(now[3].X - expected.X), 1);
    EXPECT_LE(std::abs(now[3].Y - expected.Y), 1);
    const TRect bounds = GetMapObjectBounds(GetMapObjectEntry(Shapes->GetBlock(), 1));
    EXPECT_EQ(bounds.Left, std::min({now[0].X, now[1].X, now[2].X, now[3].X}));
    // The bounds must have been worked out again from the new points. Top is the largest Y, as y
    // grows northwards.
    EXPECT_EQ(bounds.Top, std::max({now[0].Y, now[1].Y, now[2].Y, now[3].Y}));
}

TEST_F(BrowserMap, APointsMessageBeyondTheCapKeepsTheCap)
{
    std::string text;
    for (size_t i = 0; i < cMaxPagePoints + 5; ++i)
        text += "#-41.5,174.5";
    std::vector<TLatLng> pairs;
    // Each pair was written with a "#" in front, so the first one is cut off to make the list
    // begin with a pair. Five pairs more than the limit are offered.
    ReadPointPairs(std::string_view(text).substr(1), cMaxPagePoints, pairs);
    EXPECT_EQ(pairs.size(), cMaxPagePoints);
}

// ---------------------------------------------------------------- edits

TEST_F(BrowserMap, CheckEditableTexts)
{
    // Covers both sides of the limits: polygons with 2 and 3 points, a polyline with 1, a
    // polypoint with 2 and, as object 5, a type that cannot be edited. Index 6 is then the first
    // one past the end.
    Set(Shapes, MOBlockBuilder()
                    .Points(mokPolygon, {Native(-41, 174), Native(-41.1, 174)})
                    .Points(mokPolygon, {Native(-41, 174), Native(-41.1, 174), Native(-41, 174.1)})
                    .Points(mokPolyline, {Native(-41, 174)})
                    .Points(mokPolypoint, {Native(-41, 174), Native(-41.1, 174)})
                    .Ellipse({1, 2, 3, 1})
                    .Build());
    // The second icon has -1 in its point and in all four bounds, which is how an icon that is not
    // placed is told from one that is.
    Set(IconSet, MOBlockBuilder().TextPoint(Native(-41, 174), "placed").TextPoint({-1, -1}, "not", 0, 0, {-1, -1, -1, -1}).Build());
    struct Row {
        TQCItem* item;
        int32_t index;
        const char* text;
    } rows[] = {
        {Shapes, 0, "Object cannot be  edited"},
        {Shapes, 6, "Object cannot be  edited"},
        {Results.get(), 1, "Object cannot be  edited"},
        {Shapes, 1, "Polygon requires 3 points to enable editing on Google Maps."},
        {Shapes, 2, ""},
        {Shapes, 3, "Polyline requires 2 points to enable editing on Google Maps."},
        {Shapes, 4, ""},
        {Shapes, 5, "Object type not supported"},
        {IconSet, 1, ""},
        {IconSet, 2, "Icon needs to be placed to enable editing on Google Maps"},
    };
    // Runs before Open, because the answer depends on the object alone and needs neither browser
    // nor page.
    for (const Row& r : rows)
        EXPECT_EQ(Map->CheckEditable(r.item, r.index), r.text) << r.index;
    // A refusal is told and shows nothing.
    Open();
    TB8ControlerMsg::Instance()->PostItem(this, static_cast<TQC*>(Shapes), 1, {msgBrowserAddMapObjectEditable});
    EXPECT_EQ(Told, std::vector<std::string>{"Polygon requires 3 points to enable editing on Google Maps."});
    EXPECT_TRUE(Fake->Statements.empty());
}

TEST_F(BrowserMap, PendingEditsAreKeptOnceInArrivalOrderAndFetchedOnRemoval)
{
    Open();
    const std::vector<TPoint> tri = {Native(-41.0, 174.0), Native(-41.1, 174.1), Native(-41.2, 174.0)};
    Set(Shapes, MOBlockBuilder().Points(mokPolygon, tri).Points(mokPolygon, tri).Points(mokPolygon, tri).Build());
    const int32_t id = Shapes->GetUniqueID();
    const std::string ids = std::to_string(id);
    auto* bus = TB8ControlerMsg::Instance();
    // PostItem also takes pointers that are no map item, such as the fixture itself in other
    // tests. The cast to TQC* settles which base class address is passed on for the collection.
    for (int32_t i : {1, 2, 3})
        bus->PostItem(this, static_cast<TQC*>(Shapes), i, {msgBrowserAddMapObjectEditable});
    // The object's ID holds the mode it is shown in: 1 once it is editable, 2 when the tree shows
    // it for editing on request, and 0 after it is taken off the page.
    EXPECT_EQ(Shapes->GetMapObjectID(2), 1);
    for (const char* pair : {"#3", "#1", "#3", "#2", "#1"})
        Fake->Send("GPU#" + ids + pair);
    Fake->Send("GPU#" + ids + "#bad");
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    // Of 3, 1, 3, 2, 1 the repeats are dropped and the first arrivals keep their places, giving 3,
    // 1, 2. The message with "bad" for its index adds nothing.
    EXPECT_EQ(Map->PendingEdits, (Pairs{{id, 3}, {id, 1}, {id, 2}}));
    // The page answers each fetch with the edited points.
    Fake->Responder = [&](const std::string& s) {
        if (s.rfind("ExportUserPoly(", 0) == 0) {
            const int32_t index = std::stoi(s.substr(s.find(", ") + 2));
            Fake->Send("GPF#" + ids + "#" + std::to_string(index) + "#4#-40.0,175.0#-40.1,175.1#-40.2,175.0#-40.3,175.0");
        }
    };
    // Removing every object asks once; Yes fetches the pending ones.
    Fake->Statements.clear();
    // Index 0 stands for all the objects, and the answer is how many were taken off. The fetches
    // are expected as 1, 2, 3, in the order of the objects and not in the order 3, 1, 2 in which
    // the edits arrived.
    EXPECT_EQ(Map->RemoveUserObject(Shapes, 0), 3);
    EXPECT_EQ(Questions, std::vector<std::string>{"Save changes made on the online map?"});
    std::vector<std::string> fetched, removed;
    for (const std::string& s : Fake->Statements)
        (s.rfind("ExportUserPoly", 0) == 0 ? fetched : removed).push_back(s);
    EXPECT_EQ(fetched, (std::vector<std::string>{"ExportUserPoly(" + ids + ", 1)", "ExportUserPoly(" + ids + ", 2)",
                                                 "ExportUserPoly(" + ids + ", 3)"}));
    EXPECT_EQ(removed.size(), 3u);
    EXPECT_TRUE(Map->PendingEdits.empty());
    for (int32_t i : {1, 2, 3}) {
        EXPECT_EQ(GetMapObjectPointList(Shapes->GetBlock(), i).size(), 4u) << i;
        EXPECT_EQ(Shapes->GetMapObjectID(i), 0) << i;
    }
    // No: nothing fetched, the edit dropped, still one question.
    Questions.clear();
    Answer = false;
    bus->PostItem(this, static_cast<TQC*>(Shapes), 1, {msgBrowserAddMapObjectEditable});
    Fake->Send("GPU#" + ids + "#1");
    Fake->Statements.clear();
    bus->PostItem(this, static_cast<TQC*>(Shapes), 1, {msgEditTargetChanged});
    EXPECT_EQ(Questions.size(), 1u);
    // The list must hold the removal alone: with No as the answer, an ExportUserPoly statement
    // would mean that the refused edit was still fetched.
    EXPECT_EQ(Fake->Statements, std::vector<std::string>{"RemoveUserObj(" + ids + ",1);"});
    EXPECT_TRUE(Map->PendingEdits.empty());
}

TEST_F(BrowserMap, LeavingTheOnlineMapPageAsksToSaveAll)
{
    Open();
    Set(Shapes, MOBlockBuilder().Points(mokPolyline, {Native(-41.0, 174.0), Native(-41.1, 174.1)}).Build());
    const std::string ids = std::to_string(Shapes->GetUniqueID());
    auto* bus = TB8ControlerMsg::Instance();
    bus->PostInt(this, 2, {msgSidebarPageLeaving});
    EXPECT_TRUE(Questions.empty()); // nothing pending
    Fake->Send("GPU#" + ids + "#1");
    bus->PostInt(this, 1, {msgSidebarPageLeaving});
    EXPECT_TRUE(Questions.empty()); // another page
    // Installed before the post because the reply is needed during it: leaving page 2 asks, sends
    // the fetch and writes the points back before the post returns. The polyline has two points
    // and the answer three.
    Fake->Responder = [&](const std::string& s) {
        if (s.rfind("ExportUserPoly(", 0) == 0)
            Fake->Send("GPF#" + ids + "#1#3#-40.0,175.0#-40.1,175.1#-40.2,175.0");
    };
    bus->PostInt(this, 2, {msgSidebarPageLeaving});
    EXPECT_EQ(Questions, std::vector<std::string>{"Save all changes made on the online map?"});
    EXPECT_EQ(GetMapObjectPointList(Shapes->GetBlock(), 1).size(), 3u);
    EXPECT_TRUE(Map->PendingEdits.empty());
}

// ---------------------------------------------------------------- commands

TEST_F(BrowserMap, SettingsButtonsPreviewAndCopyWithABeep)
{
    std::vector<std::pair<int, int>> beeps;
    // The hook writes to a variable of this test, so it has to be taken off again before the test
    // ends.
    platform::SetBeepHook([&](int f, int d) { beeps.emplace_back(f, d); });
    Open();
    auto* bus = TB8ControlerMsg::Instance();
    // Values 0 to 2 go to the browser's print call unchanged, 3 copies the page's image and beeps,
    // and 7 stands for values that do nothing.
    struct Row {
        int32_t value;
        std::vector<int> prints;
        size_t beeps;
    } rows[] = {{0, {0}, 0}, {1, {1}, 0}, {2, {2}, 0}, {3, {}, 1}, {7, {}, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        Fake->Prints.clear();
        beeps.clear();
        // Emptied for each row, so an image found afterwards can only come from this row.
        QGuiApplication::clipboard()->clear();
        bus->PostItem(this, this, r.value, {msgBrowserMapCommand});
        EXPECT_EQ(Fake->Prints, r.prints);
        ASSERT_EQ(beeps.size(), r.beeps);
        if (r.beeps) {
            EXPECT_EQ(beeps[0], std::make_pair(2000, 30));
            const QImage copied = QGuiApplication::clipboard()->image();
            ASSERT_FALSE(copied.isNull());
            EXPECT_EQ(copied.width(), Fake->Width);
            EXPECT_EQ(copied.pixel(5, 5), 0xFF336699u);
        }
    }
    // No image, no beep.
    Fake->GrabWorks = false;
    beeps.clear();
    bus->PostItem(this, this, 3, {msgBrowserMapCommand});
    EXPECT_TRUE(beeps.empty());
    platform::SetBeepHook(nullptr);
}

TEST_F(BrowserMap, TheAddressBoxLoadsWebPagesOnlyAndWithoutTheBridge)
{
    Open();
    std::string typed;
    // Stands in for the input dialog: it checks the texts, fills in the row's address and returns
    // true as if the user had accepted. It refers to variables of this test and is therefore
    // removed at the end.
    SetInputQueryRunner([&](const std::string& caption, const std::string& prompt, std::string& value) {
        EXPECT_EQ(caption, "URL");
        EXPECT_EQ(prompt, "New one");
        value = typed;
        return true;
    });
    struct Row {
        const char* typed;
        bool loads;
    } rows[] = {{"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"https://example.org/x", true},
                {"http://127.0.0.1:1/", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const size_t before = Fake->Navigations.size();
        typed = r.typed;
        // Set by hand so that the false expected after loading a web page is caused by that
        // navigation and not left over from the row before.
        Map->Loaded = true;
        TB8ControlerMsg::Instance()->PostItem(this, this, 0, {msgBrowserMapNavigate});
        EXPECT_EQ(Fake->Navigations.size(), before + (r.loads ? 1 : 0));
        if (r.loads) {
            // A page from an address the user typed does not get the bridge for messages, and
            // Loaded goes to false so that statements meant for the program's own page do not run
            // in it.
            EXPECT_FALSE(Fake->Bridged);
            EXPECT_FALSE(Map->Loaded);
        }
    }
    SetInputQueryRunner(nullptr);
}

TEST_F(BrowserMap, ZoomRule)
{
    // At zoom 0 the world's 360 degrees fill 256 pixels, so 1024 pixels show 1440 degrees, and
    // each level halves that. Level 10 shows 1.40625 degrees and level 9 shows 2.8125, so a span
    // of 2 needs 9. The offset is added afterwards and the result kept from 0 to 20: 10 with an
    // offset of 15 gives 20, not 25.
    struct Row {
        int width;
        double span;
        int offset;
        int zoom;
    } rows[] = {
        {1024, 1440, 0, 0},     {1024, 1.40625, 0, 10}, {1024, 2.0, 0, 9},   {1024, 1.40625, 15, 20},
        {1024, 1.40625, -3, 7}, {1024, 5000, 0, 0},     {1024, 1e-9, 0, 20}, {1024, 1.0, 0, 10},
        {256, 360, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PageZoomForSpan(r.width, r.span, r.offset), r.zoom) << r.span << " " << r.offset;
    // East is less than west here, so the span crosses the 180th meridian: -175 - 175 is -350, and
    // a full turn of 360 added makes 10.
    EXPECT_DOUBLE_EQ(LongitudeSpan(175, -175), 10);
    EXPECT_DOUBLE_EQ(LongitudeSpan(174, 175.5), 1.5);
}

// ---------------------------------------------------------------- the sidebar's tree

TEST_F(BrowserMap, TheOnlineMapTreesChecksReachThePage)
{
    TB8ControlerSettings::Instance();
    Set(Shapes, MOBlockBuilder().Points(mokPolyline, {Native(-41.0, 174.0), Native(-41.5, 174.5)}).Build());
    AddResult("Picton", Native(-41.29, 174.0));
    Results->SetResultCount(1);
    // Declared before the manager that is given its address, so it is destroyed after it.
    TB8Treeview view;
    TB8VTVManagerBrowseMap tree(&view);
    tree.Attach();
    EXPECT_FALSE(view.isEnabled());
    TB8ControlerMsg::Instance()->PostInt(this, 1, {msgMainViewChanged});
    ASSERT_NE(Fake, nullptr);
    // Both steps are needed: this text lets statements run, while the finished document below
    // leads to the post that enables the tree.
    Fake->Send("GLoaded");
    Fake->FinishLoading();
    EXPECT_TRUE(view.isEnabled()); // told by the controller's "loaded"
    // Does what a click on the check box would: it sets the state on the node and then tells the
    // manager. A failing ASSERT in here leaves only the lambda.
    auto check = [&](TB8TreeNode* node) {
        ASSERT_NE(node, nullptr);
        node->Checked = true;
        tree.NodeChecked(node, node->Data, true);
    };
    Fake->Statements.clear();
    check(view.Child(view.RootNode(1), 0));
    // Checking a result first adds its marker and then moves the page to it. The colour 1 in the
    // statement is the controller's starting value, as no marker colour has been chosen.
    ASSERT_EQ(Fake->Statements.size(), 2u);
    EXPECT_EQ(ShapeOf(Fake->Statements[0]).Skeleton,
              "var point = new GLatLng(#, #); AddSearchResult(1,point, \"Picton\", " +
                  std::to_string(Results->GetChild(0)->GetUniqueID()) + ");");
    EXPECT_EQ(ShapeOf(Fake->Statements[1]).Skeleton, "map.panTo(new GLatLng(#, #))");
    EXPECT_NEAR(ShapeOf(Fake->Statements[1]).Numbers[0], -41.29, 1e-6);
    // The shape: shown for editing, then the page zooms to it.
    Fake->Statements.clear();
    // Root 1 holds the search results and root 3 the user's shapes. Each level is expanded before
    // its child is asked for: folder, then collection, then the object itself.
    TB8TreeNode* folder = view.Child(view.RootNode(3), 0);
    ASSERT_NE(folder, nullptr);
    view.SetExpanded(folder, true);
    TB8TreeNode* collection = view.Child(folder, 0);
    ASSERT_NE(collection, nullptr);
    view.SetExpanded(collection, true);
    check(view.Child(collection, 0));
    ASSERT_EQ(Fake->Statements.size(), 2u);
    EXPECT_NE(Fake->Statements[0].find("AddUserPolyline(polypoints,"), std::string::npos);
    EXPECT_NE(Fake->Statements[0].find("," + std::to_string(Shapes->GetUniqueID()) + ",1,2);"), std::string::npos);
    // The first 30 characters end after the two coordinates, so the zoom level is left out of the
    // comparison.
    EXPECT_EQ(ShapeOf(Fake->Statements[1]).Skeleton.substr(0, 30), "map.setCenter(new GLatLng(#, #");
    EXPECT_EQ(Shapes->GetMapObjectID(1), 2);
}

// Without a browser engine (the root user, or none installed) the page's
// place says so instead of staying blank, once however often it is chosen.
TEST_F(BrowserMap, WithoutABrowserThePanelSaysWhy)
{
    // Takes away the fake that SetUp installed, so choosing the view finds nothing that could make
    // a browser.
    platform::SetWebBrowserMaker(nullptr);
    for (int i = 0; i < 2; ++i)
        TB8ControlerMsg::Instance()->PostInt(this, 1, {msgMainViewChanged});
    const auto labels = Panel->findChildren<QLabel*>("BrakonMapNoBrowser");
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text().toStdString(),
              "The online map cannot be shown: no web browser engine is available to this program.");
}

// The browser target's reason (the root user: how to start the browser) is
// what the panel says.
TEST_F(BrowserMap, ThePanelGivesTheBrowsersReason)
{
    platform::SetWebBrowserMaker(nullptr);
    platform::SetNoWebBrowserReason("It does not run for the root user; set QTWEBENGINE_DISABLE_SANDBOX=1 \xE0 start.");
    TB8ControlerMsg::Instance()->PostInt(this, 1, {msgMainViewChanged});
    // The reason is kept outside the fixture, so it is cleared before the first ASSERT, which
    // could leave the test early and let the text reach later tests.
    platform::SetNoWebBrowserReason({});
    const auto labels = Panel->findChildren<QLabel*>("BrakonMapNoBrowser");
    ASSERT_EQ(labels.size(), 1);
    // The reason follows the fixed first sentence. Byte E0 of code page 1252 must arrive as the
    // UTF-8 pair C3 A0, so the text was converted on its way to the label.
    EXPECT_EQ(labels[0]->text().toStdString(), "The online map cannot be shown. It does not run for the root user; "
                                               "set QTWEBENGINE_DISABLE_SANDBOX=1 \xC3\xA0 start.");
}

// What a handler raises (the browser failing under a statement) is shown
// through the program's error path, not passed to whoever posted: often a
// slot of Qt's, which would end the program.
TEST_F(BrowserMap, AHandlerThatRaisesIsReportedNotPassedOn)
{
    Open();
    std::vector<std::string> shown;
    platform::SetEventErrorHandler([&](const std::string& m) { shown.push_back(m); });
    // Raises inside the controller's call to the browser, in the middle of a handler. Two kinds of
    // post are tried, one with a number and one with a point, and each must report the error
    // exactly once.
    Fake->Responder = [](const std::string&) { throw std::runtime_error("the page is gone"); };
    EXPECT_NO_THROW(TB8ControlerMsg::Instance()->PostInt(this, 2, {msgSetBrowserMapType}));
    EXPECT_NO_THROW(TB8ControlerMsg::Instance()->PostPoint(this, {17450000, 59000000}, 0, {msgBrowserMapCenterOn}));
    platform::SetEventErrorHandler({});
    // Cleared so that a statement sent while the fixture is taken down does not raise again.
    Fake->Responder = nullptr;
    EXPECT_EQ(shown, (std::vector<std::string>{"the page is gone", "the page is gone"}));
}
