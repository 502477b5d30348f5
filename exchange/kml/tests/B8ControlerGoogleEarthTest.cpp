// The four Google Earth documents against golden files, checked by xmllint
// and read back by GDAL's two KML drivers; the colour and alpha rules; the
// numbered second file; the submenu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSpinBox>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/kml/B8ClassKMLBuilder.h"
#include "exchange/kml/B8ControlerGoogleEarth.h"
#include "exchange/kml/B8GuiGoogleSendForm.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "exchange/tests/support/BareActions.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "exchange/tests/support/WebMapPlaces.h"
#include "platform/core/tests/support/NativeNames.h"

using testsupport::ObjectsBlock;
using testsupport::ScratchFolder;

using testsupport::BareActions;

using testsupport::ReadText;

namespace {

// The path points into the source tree, so a rewrite changes the golden files kept there.
std::string Golden(const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/exchange/kml/tests/golden/" + name; }

// Compares with the golden file; BRAKON_UPDATE_GOLDEN=1 rewrites it.
void ExpectGolden(const std::string& file, const std::string& name) {
    // The sent file is read before the golden one is touched. With the variable set to anything at
    // all, the golden file is rewritten first and the comparison then passes, so a rewritten file
    // has to be looked over by hand.
    const std::string text = ReadText(file);
    if (std::getenv("BRAKON_UPDATE_GOLDEN")) std::ofstream(Golden(name), std::ios::binary) << text;
    EXPECT_EQ(text, ReadText(Golden(name))) << name;
}

// Points in NZTM, which the tests turn into degrees with NZTMToWGS84 for comparison. There are
// three, so that they can serve as a polygon as well as a line.
const std::vector<TPoint> kLine{{17480000, 54280000}, {17490000, 54290000}, {17500000, 54285000}};

// Gives each test a controller of its own with the hooks answered in memory: no window opens,
// files go to a scratch folder, and the opened files and messages are recorded for the test to
// compare.
class GoogleEarth : public ::testing::Test {
protected:
    void SetUp() override {
        C = TB8ControlerGoogleEarth::Instance();
        C->GetUserDataFolder = [this] { return Dir.Path; };
        // The comma expression records the file first and then answers true, as an opener that
        // succeeded.
        C->OpenFile = [this](const std::string& file) { return Opened.push_back(file), true; };
        C->ShowInfo = [this](const std::string& text) { Infos.push_back(text); };
        C->ExecuteSendForm = [this](TB8GuiGoogleSendForm& form) { return FormTitle = form.windowTitle().toStdString(), Accept; };
        // A fixed clock keeps the ruler's default name the same on each run; the golden file could
        // not match otherwise.
        C->TimeText = [] { return std::string("9:05:07"); };
        C->GetRulerPoints = [] { return kLine; };
    }
    // The hooks hold the fixture's address, so the controller must go before the fixture does.
    // Releasing it also drops the form, and the next test starts with the default settings.
    void TearDown() override { TB8ControlerGoogleEarth::ReleaseInstance(); }

    TB8ControlerGoogleEarth* C = nullptr;
    ScratchFolder Dir;
    std::vector<std::string> Opened, Infos;
    std::string FormTitle;
    bool Accept = true;
};

} // namespace

TEST(KMLBuilder, ColoursAlphasAndTexts) {
    struct Row {
        double transparency;
        uint8_t alpha;
    };
    // Alpha is the opaque share of 255, rounded: 25 % leaves 191.25, so 191; 0.1 % leaves 254.7,
    // so 255; 0.3 % leaves 254.2, so 254. Full transparency gives 1 and not 0.
    for (const Row& row : std::vector<Row>{{25, 191}, {40, 153}, {0, 255}, {80, 51}, {100, 1}, {0.1, 255}, {0.3, 254}})
        EXPECT_EQ(TB8ClassKMLBuilder::TransparencyToAlpha(row.transparency), row.alpha) << row.transparency;
    // Alpha comes first, then the colour number as it stands, two hex digits for each byte: 200 is
    // C8.
    EXPECT_EQ(TB8ClassKMLBuilder::ColorText(0x00FFFF, 200), "C800FFFF");
    EXPECT_EQ(TB8ClassKMLBuilder::ColorText(0x123456, 0xBF), "BF123456");
    // The markup characters become entities, the Windows-1252 byte E9 becomes the two UTF-8 bytes
    // of the same letter, and the control character is dropped because XML 1.0 does not allow it.
    EXPECT_EQ(TB8ClassKMLBuilder::XmlText("A & B <\xE9>\x01\""), "A &amp; B &lt;\xC3\xA9&gt;&quot;");
    // U+FFFE and U+FFFF, held like letters, are no more XML than the controls
    EXPECT_EQ(TB8ClassKMLBuilder::XmlText("a\x81\xEF\xBF\xBE" "b\x81\xEF\xBF\xBF" "c\x81\xEF\xBF\xBD\x81\xC4\x81"),
              "abc\xEF\xBF\xBD\xC4\x81");
    // Digits, spaces, colons and the accented letter fall out; only plain ASCII letters stay.
    EXPECT_EQ(TB8ClassKMLBuilder::LettersOnly("Brakon Ruler 9:05:07 \xE9z"), "BrakonRulerz");
}

TEST_F(GoogleEarth, RulerDocumentWithTheDialogsSettings) {
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    ASSERT_TRUE(C->SendRuler());
    EXPECT_EQ(FormTitle, "Send Ruler Line to Google Earth");
    // The name can still be read after the send because the controller keeps its form.
    EXPECT_EQ(C->SendForm().GetName(), "Brakon Ruler 9:05:07");
    ASSERT_EQ(Opened, std::vector<std::string>{Dir.Path + "/KML/BrakonRuler.kml"});
    ExpectGolden(Opened[0], "ruler.kml");
    // A second send: a numbered file. Height 0 and names with XML's own
    // characters.
    C->SendForm().Height->setValue(0);
    C->SendForm().Extrude->setChecked(false);
    // The description is typed inside the hook because SendRuler empties it just before the dialog
    // runs. Height and extrusion could be set beforehand, as the send does not reset them.
    C->ExecuteSendForm = [](TB8GuiGoogleSendForm& form) {
        form.SetDescription("Fish & <chips> caf\xE9");
        return true;
    };
    ASSERT_TRUE(C->SendRuler());
    ASSERT_EQ(Opened.size(), 2u);
    // The first name is taken, and numbering starts at 0.
    EXPECT_EQ(Opened[1], Dir.Path + "/KML/BrakonRuler0.kml");
    const std::string second = ReadText(Opened[1]);
    EXPECT_NE(second.find("<description>Fish &amp; &lt;chips&gt; caf\xC3\xA9</description>"), std::string::npos);
    // A height of 0 puts the line on the ground, and with the box unchecked no extrude element is
    // written.
    EXPECT_NE(second.find("<altitudeMode>clampToGround</altitudeMode>\n<coordinates>"), std::string::npos);
    EXPECT_EQ(second.find("<extrude>"), std::string::npos);
    for (const std::string& file : Opened) {
        int status = -1;
        testsupport::RunTool("xmllint --noout '" + file + "'", &status);
        EXPECT_EQ(status, 0) << file;
        // GDAL_SKIP switches off the driver it names, so each pass forces the other one to read
        // the file.
        for (const char* driver : {"--config GDAL_SKIP LIBKML", "--config GDAL_SKIP KML"}) {
            const auto ogr = testsupport::OgrReadAll(file, std::string(driver));
            ASSERT_EQ(ogr.Features.size(), 1u) << driver;
            const auto numbers = testsupport::NumbersIn(ogr.Features[0].Geometry);
            // KML keeps three numbers for a point: longitude, latitude and height.
            ASSERT_EQ(numbers.size(), kLine.size() * 3) << ogr.Features[0].Geometry;
            for (size_t i = 0; i < kLine.size(); ++i) {
                double lat = 0, lon = 0;
                ASSERT_TRUE(NZTMToWGS84(kLine[i], lat, lon));
                // NZTMToWGS84 gives latitude first while KML writes longitude first, hence the
                // crossed order of the two checks.
                EXPECT_NEAR(numbers[3 * i], lon, 1e-8);
                EXPECT_NEAR(numbers[3 * i + 1], lat, 1e-8);
                // The first file has the dialog's initial height of 20 m, the second the 0 set
                // above.
                EXPECT_EQ(numbers[3 * i + 2], file == Opened[0] ? 20 : 0);
            }
        }
    }
    // Cancelled: nothing written.
    C->ExecuteSendForm = [](TB8GuiGoogleSendForm&) { return false; };
    // A refused dialog ends the command before anything is built or saved, so the count of opened
    // files stays at two.
    EXPECT_FALSE(C->SendRuler());
    EXPECT_EQ(Opened.size(), 2u);
}

TEST_F(GoogleEarth, TripRouteNeedsTwoPoints) {
    // The planner answers true but delivers one point, so it is the count that makes the command
    // refuse.
    C->GetTripPoints = [](std::vector<TPoint>& points) { return points = {kLine[0]}, true; };
    EXPECT_FALSE(C->SendTripRoute());
    EXPECT_EQ(Infos, std::vector<std::string>{"Please calculate a route and try again."});
    C->GetTripPoints = [](std::vector<TPoint>& points) { return points = kLine, true; };
    ASSERT_TRUE(C->SendTripRoute());
    ASSERT_EQ(Opened, std::vector<std::string>{Dir.Path + "/KML/BrakonUserObj.kml"});
    ExpectGolden(Opened[0], "trip.kml");
}

TEST_F(GoogleEarth, SearchResultsOfTwoMakeAFolder) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    auto root = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
    C->GetSearchRoot = [&root] { return root.get(); };
    // Adds a result with a name and a place. The result count is not touched here; the test sets
    // it after each addition.
    auto add = [&root](const std::string& name, TPoint p) {
        auto* r = static_cast<TB8SearchResult*>(root->AddChildOfClass(&TB8SearchResult::StaticClass()));
        r->SetDisplayName(name);
        r->SetLocation(p);
    };
    add("Hut & <Bivvy>", kLine[0]);
    // One result is below the two the command needs, so nothing is written.
    root->SetResultCount(1);
    EXPECT_FALSE(C->SendSearchResults());
    EXPECT_TRUE(Opened.empty());
    add("Caf\xE9", kLine[1]);
    root->SetResultCount(2);
    ASSERT_TRUE(C->SendSearchResults());
    ASSERT_EQ(Opened.size(), 1u);
    ExpectGolden(Opened[0], "search.kml");
    // Skipping the KML driver leaves LIBKML to read the file.
    const auto ogr = testsupport::OgrReadAll(Opened[0], "--config GDAL_SKIP KML");
    ASSERT_EQ(ogr.Features.size(), 2u);
    // The entities are resolved again by the reader, so the name comes back as it was given, and
    // the accented letter comes back in UTF-8.
    EXPECT_EQ(ogr.Features[0].Values.at(0), "Hut & <Bivvy>");
    EXPECT_EQ(ogr.Features[1].Values.at(0), "Caf\xC3\xA9");
}

TEST_F(GoogleEarth, SelectedUserDataLeavesHiddenCollectionsOut) {
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "My Shapes 1");
    auto* shown = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
    auto* hidden = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
    shown->SetDisplayName("Shown");
    hidden->SetDisplayName("Hidden");
    // The second object is a line of one point, which is too short to be sent. Only the polygon is
    // left, and so the document needs no MultiGeometry.
    const auto one = ObjectsBlock({{mokPolygon, {kLine[0], kLine[1], kLine[2]}}, {mokPolyline, {kLine[0]}}});
    shown->SetMapData(int32_t(one.size()), one.data());
    shown->SetOpacity(200); // 200 x 0.65 = 130
    const auto two = ObjectsBlock({{mokPolyline, kLine}, {mokPolyline, kLine}});
    hidden->SetMapData(int32_t(two.size()), two.data());
    // The hidden layer holds two good lines. Were it not left out, a MultiGeometry would appear in
    // the document and the check below would fail.
    hidden->SetShow(false);
    C->GetSelection = [&folder] { return folder.get(); };
    ASSERT_TRUE(C->SendSelectedUserShapes());
    ASSERT_EQ(Opened.size(), 1u);
    ExpectGolden(Opened[0], "shapes.kml");
    const std::string text = ReadText(Opened[0]);
    EXPECT_EQ(text.find("MultiGeometry"), std::string::npos);
    // 130 is 82 in hex, written in front of the black line colour.
    EXPECT_NE(text.find("<color>82000000</color>"), std::string::npos);
    int status = -1;
    testsupport::RunTool("xmllint --noout '" + Opened[0] + "'", &status);
    EXPECT_EQ(status, 0);
    // The polygon's ring ends where it begins, as GDAL reads it back.
    const auto ogr = testsupport::OgrReadAll(Opened[0]);
    bool ring = false;
    for (const auto& f : ogr.Features)
        if (f.Geometry.find("POLYGON") != std::string::npos) {
            const auto n = testsupport::NumbersIn(f.Geometry);
            // Two points are six numbers; fewer would make the comparison of the first with the
            // last meaningless.
            ASSERT_GE(n.size(), 6u);
            EXPECT_EQ(n.size() % 3, 0u);
            // With three numbers a point, the last longitude stands at size - 3 and the last
            // latitude at size - 2.
            EXPECT_TRUE(n[0] == n[n.size() - 3] && n[1] == n[n.size() - 2]) << f.Geometry;
            ring = true;
        }
    // Without this flag the test would pass when GDAL found no polygon at all.
    EXPECT_TRUE(ring);
    // Both shown: two lines make one MultiGeometry.
    hidden->SetShow(true);
    // Opened was not cleared, so this second document is at index 1.
    ASSERT_TRUE(C->SendSelectedUserShapes());
    EXPECT_NE(ReadText(Opened[1]).find("<MultiGeometry>"), std::string::npos);
    // No selection is refused with a message, and the command answers false.
    C->GetSelection = [] { return nullptr; };
    EXPECT_FALSE(C->SendSelectedUserShapes());
}

// A points object goes out as its points: one point geometry each, read
// back by both of GDAL's KML drivers where the native-to-WGS84 conversion
// puts them; a layer kept in Web Mercator (edited in the Web map) comes out
// at the same places as its NZTM copy. A lone point needs no multi-geometry.
TEST_F(GoogleEarth, SelectedPointsObjectGoesOutAsItsPoints) {
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    // Sets up the projection controller that the reprojection below and the builder's conversion
    // to degrees depend on.
    ProductProjection();
    const std::vector<TPoint> marks{{24420000, 51290000}, {24430500, 51281000}, {17480000, 54280000}};
    struct Row {
        const char* name;
        std::vector<TPoint> points;
        uint8_t projection;
    } rows[] = {
        {"three survey marks in NZTM", marks, mpNZTM},
        {"three survey marks kept in Web Mercator", marks, mpEPSG3857},
        {"one mark", {marks[0]}, mpNZTM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "Wharekauri");
        auto* layer = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
        layer->SetDisplayName("Ōwenga marks");
        auto block = ObjectsBlock({{mokPolypoint, row.points}});
        if (row.projection != mpNZTM)
            ASSERT_TRUE(TQControlerMapDataProjection::Instance()->ReprojectMapData(block, mpNZTM, row.projection));
        // The numbers in the block are already those of the row's projection. The layer has to be
        // told which one that is, or Web Mercator numbers would be taken for NZTM.
        layer->SetMapData(int32_t(block.size()), block.data());
        layer->SetProjection(row.projection, false);
        C->GetSelection = [&folder] { return folder.get(); };
        // Only the list is emptied. The earlier files stay in the folder, so later rows get
        // numbered names, and index 0 is this row's file.
        Opened.clear();
        ASSERT_TRUE(C->SendSelectedUserShapes());
        ASSERT_EQ(Opened.size(), 1u);
        const std::string text = ReadText(Opened[0]);
        // Compares two truths, so it checks both directions: several points must have the element
        // and a lone point must not.
        EXPECT_EQ(text.find("<MultiGeometry>") != std::string::npos, row.points.size() > 1);
        int status = -1;
        testsupport::RunTool("xmllint --noout '" + Opened[0] + "'", &status);
        EXPECT_EQ(status, 0);
        for (const char* driver : {"--config GDAL_SKIP LIBKML", "--config GDAL_SKIP KML"}) {
            const auto ogr = testsupport::OgrReadAll(Opened[0], std::string(driver));
            ASSERT_EQ(ogr.Features.size(), 1u) << driver;
            EXPECT_NE(ogr.Features[0].Geometry.find("POINT"), std::string::npos) << ogr.Features[0].Geometry;
            const auto numbers = testsupport::NumbersIn(ogr.Features[0].Geometry);
            ASSERT_EQ(numbers.size(), row.points.size() * 3) << ogr.Features[0].Geometry;
            for (size_t i = 0; i < row.points.size(); ++i) {
                double lat = 0, lon = 0;
                // The expected place comes from the NZTM marks in each row, whatever projection
                // the layer was kept in.
                ASSERT_TRUE(NZTMToWGS84(row.points[i], lat, lon));
                // A decimetre each way through Web Mercator and back.
                EXPECT_NEAR(numbers[3 * i], lon, 3e-6) << driver;
                // 3e-6 degrees of latitude is about a third of a metre, which leaves room for the
                // rounding to whole units in both conversions.
                EXPECT_NEAR(numbers[3 * i + 1], lat, 3e-6) << driver;
            }
        }
    }
}

// The ruler's points are the map's numbers, a layer's those it is kept in:
// a ruler laid in NZTM or in the Web map, and a layer kept in either, go out
// at their places on both sides of 180 degrees (xmllint finds the file
// well-formed, GDAL reads the coordinates back within 0.2 m).
TEST_F(GoogleEarth, RulerAndLayersGoOutAtTheirPlacesInEitherProjection) {
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    TB8ControlerProjection* projection = ProductProjection();
    const auto& places = testsupport::WebMapPlaces();
    // Four runs: a ruler and a layer, each in NZTM and in Web Mercator.
    for (const int shown : {int(mpNZTM), int(mpEPSG3857)})
        for (const bool ruler : {true, false}) {
            SCOPED_TRACE(std::string(ruler ? "a ruler in " : "a layer kept in ") +
                         (shown == mpNZTM ? "NZTM" : "Web Mercator"));
            std::vector<TPoint> points;
            for (const auto& place : places) points.push_back(testsupport::KeptPoint(shown, place));
            auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "Wharekauri");
            // For a layer the map stays in NZTM, so the Web Mercator layer comes out right only if
            // its own projection decides and not the map's. For a ruler the map's projection is
            // the one that counts.
            projection->CurrentProjection = uint8_t(ruler ? shown : int(mpNZTM));
            Opened.clear();
            if (ruler) {
                C->GetRulerPoints = [&points] { return points; };
                ASSERT_TRUE(C->SendRuler());
            } else {
                auto* layer = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
                const auto block = ObjectsBlock({{mokPolyline, points}});
                layer->SetMapData(int32_t(block.size()), block.data());
                // Names the projection the points were made in above; a layer carries this with
                // it, while a ruler has nothing but the map's setting.
                layer->SetProjection(uint8_t(shown), false);
                C->GetSelection = [&folder] { return folder.get(); };
                ASSERT_TRUE(C->SendSelectedUserShapes());
            }
            ASSERT_EQ(Opened.size(), 1u);
            int status = -1;
            testsupport::RunTool("xmllint --noout '" + Opened[0] + "'", &status);
            EXPECT_EQ(status, 0);
            const auto ogr = testsupport::OgrReadAll(Opened[0], "--config GDAL_SKIP LIBKML");
            ASSERT_EQ(ogr.Features.size(), 1u);
            const auto numbers = testsupport::NumbersIn(ogr.Features[0].Geometry);
            ASSERT_EQ(numbers.size(), places.size() * 3) << ogr.Features[0].Geometry;
            for (size_t i = 0; i < places.size(); ++i) {
                SCOPED_TRACE(places[i].Name);
                // The latitude is the second number of each triple and the longitude the first, so
                // the indexes are passed in reverse.
                EXPECT_LT(testsupport::MetresFrom(places[i], numbers[3 * i + 1], numbers[3 * i]), 0.2);
                // Beyond the 180th meridian the longitude must be written as negative: 183 degrees
                // east has to come out as -177.
                EXPECT_LE(std::abs(numbers[3 * i]), 180.0);
            }
        }
    // The controller is shared with other tests, so the Web Mercator setting of the last ruler run
    // must not stay behind.
    projection->CurrentProjection = mpNZTM;
}

// No program opens ".kml" files: the file stays where it was saved and
// the user is told where. Nothing to send: the user is told why.
TEST_F(GoogleEarth, SaysWhereTheFileIsAndWhyNothingWasSent) {
    // The opener records the file but answers that no program took it.
    C->OpenFile = [this](const std::string& file) { return Opened.push_back(file), false; };
    // Still true, because the answer tells whether the file was written and not whether it was
    // opened.
    ASSERT_TRUE(C->SendRuler());
    ASSERT_EQ(Opened, std::vector<std::string>{Dir.Path + "/KML/BrakonRuler.kml"});
    EXPECT_FALSE(ReadText(Opened[0]).empty());
    EXPECT_EQ(Infos, std::vector<std::string>{"The KML file was saved as \"" + Dir.Path +
                                              "/KML/BrakonRuler.kml\", but no program opened it. Open it in Google "
                                              "Earth from there."});
    C->OpenFile = [this](const std::string& file) { return Opened.push_back(file), true; };
    Infos.clear();
    ASSERT_TRUE(C->SendRuler());
    // A send that opens its file tells the user nothing.
    EXPECT_TRUE(Infos.empty());

    // Search results: none, then one.
    auto root = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
    C->GetSearchRoot = [&root] { return root.get(); };
    auto* result = static_cast<TB8SearchResult*>(root->AddChildOfClass(&TB8SearchResult::StaticClass()));
    result->SetDisplayName("Hut");
    result->SetLocation(kLine[0]);
    // User data of a line of one point only: nothing Google Earth is sent.
    auto points = NewItem<TB8UserQMO>(nullptr, -1, "Survey marks");
    // A line of one point is too short to send, so this layer exists but offers nothing.
    const auto block = ObjectsBlock({{mokPolyline, {kLine[0]}}});
    points->SetMapData(int32_t(block.size()), block.data());
    TQCItem* selected = nullptr;
    // Captured by reference, so a row can change the selection through the variable without
    // setting a new hook.
    C->GetSelection = [&selected] { return selected; };
    // before puts the data into the state the row is about, send runs the command, and info is the
    // one message expected.
    struct Row {
        std::function<bool()> send;
        std::function<void()> before;
        std::string info;
    };
    const std::vector<Row> rows = {
        {[this] { return C->SendSearchResults(); }, [&] { root->SetResultCount(0); },
         "There are no search results to send to Google Earth."},
        {[this] { return C->SendSearchResults(); }, [&] { root->SetResultCount(1); },
         "Google Earth is sent two search results or more; there is only one."},
        {[this] { return C->SendSelectedUserShapes(); }, [&] { selected = nullptr; },
         "Select the user shapes, lines or icons to send in the sidebar first."},
        {[this] { return C->SendSelectedUserShapes(); }, [&] { selected = points.get(); },
         "\"Survey marks\" holds nothing Google Earth is sent: shapes and lines of two points or more, points, "
         "icons and texts."},
    };
    // Remembered before the rows run, to show at the end that no refused command opened a file.
    const size_t opened = Opened.size();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.info);
        Infos.clear();
        row.before();
        EXPECT_FALSE(row.send());
        // The list is emptied for each row, so this also proves that exactly one message was
        // given.
        EXPECT_EQ(Infos, std::vector<std::string>{row.info});
    }
    EXPECT_EQ(Opened.size(), opened);
}

namespace {
} // namespace

// A command that raises is reported through the program's error path; the
// menu's handler never sees the exception.
TEST(GoogleEarthFeature, AFailingCommandIsReported) {
    TQActionControler controler;
    // The controller's Install asks for the action list with request 0, which does not make one,
    // so the test has to make it first.
    TB8ControlerActionBase* actions =
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<BareActions>(); });
    actions->Install(controler, controler.Actions());
    auto* feature = dynamic_cast<TB8ControlerGoogleEarth*>(TB8ControlerGoogleEarth::FeatureAccess(1));
    ASSERT_NE(feature, nullptr);
    feature->Install();
    // The dialog must be accepted, or SendRuler would return before it asks for the ruler's
    // points.
    feature->ExecuteSendForm = [](TB8GuiGoogleSendForm&) { return true; };
    feature->GetRulerPoints = []() -> std::vector<TPoint> { throw std::runtime_error("the ruler went away"); };
    feature->GetSelection = []() -> TQCItem* { throw std::runtime_error("no sidebar"); };
    std::vector<std::string> reported;
    // The handler writes into a local list, so it is taken off again below before that list goes
    // out of scope.
    platform::SetEventErrorHandler([&reported](const std::string& text) { reported.push_back(text); });
    for (const char* caption : {"Send Ruler...", "Send Selected User Shapes/Lines..."}) {
        QAction* action = actions->FindByCaption(caption);
        ASSERT_NE(action, nullptr) << caption;
        // Runs the handler that Install attached. An exception that got past it would end the test
        // here instead of landing in the list.
        action->trigger();
    }
    platform::SetEventErrorHandler({});
    // The texts are the exceptions' own, in the order the commands were triggered.
    EXPECT_EQ(reported, (std::vector<std::string>{"the ruler went away", "no sidebar"}));
    // The feature goes first: its destructor deletes its actions, and the action list must still
    // be there to forget them.
    TB8ControlerGoogleEarth::ReleaseInstance();
    TB8ControlerActionBase::ReleaseInstance();
}

TEST(GoogleEarthFeature, SubmenuHoldsTheFourCommandsInOrder) {
    TQActionControler controler;
    TB8ControlerActionBase* actions =
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<BareActions>(); });
    actions->Install(controler, controler.Actions());
    auto* feature = dynamic_cast<TB8ControlerGoogleEarth*>(TB8ControlerGoogleEarth::FeatureAccess(1));
    ASSERT_NE(feature, nullptr);
    // The second round shows that Install works again after Remove and leaves no doubled entries.
    for (int round = 0; round < 2; ++round) {
        feature->Install();
        ASSERT_NE(feature->Submenu(), nullptr);
        EXPECT_EQ(feature->Submenu()->title().toStdString(), "Google Earth");
        std::vector<std::string> captions;
        for (QAction* a : feature->Submenu()->actions()) captions.push_back(a->text().toStdString());
        // The selected shapes come before the trip here, although the actions are created the
        // other way round.
        EXPECT_EQ(captions, (std::vector<std::string>{"Send Ruler...", "Send Search Results...",
                                                      "Send Selected User Shapes/Lines...", "Send Trip Route..."}));
        QAction* send = actions->FindByCaption("Send Selected User Shapes/Lines...");
        ASSERT_NE(send, nullptr);
        // The shortcut given as scShift | scCtrl | 'G' must arrive in Qt as Ctrl+Shift+G.
        EXPECT_EQ(send->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        feature->Remove();
        // Remove deletes the actions, and the list must no longer find one by its caption.
        EXPECT_EQ(actions->FindByCaption("Send Ruler..."), nullptr);
        EXPECT_EQ(feature->Submenu(), nullptr);
    }
    TB8ControlerGoogleEarth::ReleaseInstance();
    TB8ControlerActionBase::ReleaseInstance();
}

// A user data folder named beyond ASCII: the KML folder and files are made
// under the UTF-8 spelling, the second send sees the first file there, and
// the file reads again under the program's name.
TEST_F(GoogleEarth, AnAccentedFolderIsMadeInUtf8AndItsFilesReadAgain) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    const std::string folder = Dir / testsupport::kAccentedName;
    C->GetUserDataFolder = [folder] { return folder; };
    ASSERT_TRUE(C->SendRuler());
    // The number in the second name proves that the search for a free name looked in the same
    // folder the first file was written to.
    ASSERT_TRUE(C->SendRuler());
    EXPECT_EQ(Opened, (std::vector<std::string>{folder + "/KML/BrakonRuler.kml", folder + "/KML/BrakonRuler0.kml"}));
    // The scratch folder must hold this one entry. A folder made under another spelling of the
    // name would show up as a second one or as the wrong one.
    EXPECT_EQ(testsupport::NativeNames(Dir.Path), std::set<std::string>{testsupport::kAccentedNative});
    EXPECT_EQ(testsupport::NativeNames(folder + "/KML"),
              (std::set<std::string>{"BrakonRuler.kml", "BrakonRuler0.kml"}));
    for (const std::string& file : Opened) {
        // The recorded paths are in the program's own form, so they are turned into the file
        // system's spelling before other code opens them.
        EXPECT_NE(ReadText(platform::NativePath(file)).find("<coordinates>"), std::string::npos) << file;
        EXPECT_EQ(testsupport::OgrReadAll(platform::NativePath(file), "--config GDAL_SKIP LIBKML").Features.size(), 1u);
    }
}

// Names and a typed description with letters beyond Windows-1252 come out
// as the real UTF-8 letters: xmllint finds the file well-formed, ogrinfo
// reads each name back, and no letter is written as escapes of its bytes.
TEST_F(GoogleEarth, LettersBeyondTheCodePageAreWrittenAsThemselves) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    // Written as UTF-8 bytes: letters with macrons, two Japanese characters and one letter that
    // Windows-1252 does hold.
    const std::vector<std::string> names = {"Whang\xC4\x81rei", "\xC5\x8Ctaki", "T\xC4\x81maki Makaurau",
                                            "M\xC4\x81ngere Bridge", "\xE6\x97\xA5\xE6\x9C\xAC", "Caf\xC3\xA9"};
    auto root = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
    C->GetSearchRoot = [&root] { return root.get(); };
    for (size_t i = 0; i < names.size(); ++i) {
        auto* r = static_cast<TB8SearchResult*>(root->AddChildOfClass(&TB8SearchResult::StaticClass()));
        // Turns the UTF-8 name into the form the program keeps its texts in.
        r->SetDisplayName(platform::FromNativePath(names[i]));
        // There are more names than places, so the places repeat; only the names matter in this
        // test.
        r->SetLocation(kLine[i % kLine.size()]);
    }
    root->SetResultCount(int32_t(names.size()));
    ASSERT_TRUE(C->SendSearchResults());
    const std::string described = platform::FromNativePath("Tramp to " + names[0] + " & " + names[4]);
    // Set inside the hook, as SendRuler clears the description before the dialog.
    C->ExecuteSendForm = [&described](TB8GuiGoogleSendForm& form) { return form.SetDescription(described), true; };
    ASSERT_TRUE(C->SendRuler());
    ASSERT_EQ(Opened.size(), 2u);
    for (const std::string& file : Opened) {
        int status = -1;
        testsupport::RunTool("xmllint --noout '" + file + "'", &status);
        EXPECT_EQ(status, 0) << file;
        // A numeric character reference would be valid XML too, so xmllint alone would not notice
        // letters written that way.
        EXPECT_EQ(ReadText(file).find("&#"), std::string::npos) << file;
    }
    const auto ogr = testsupport::OgrReadAll(Opened[0], "--config GDAL_SKIP KML");
    ASSERT_EQ(ogr.Features.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ogr.Features[i].Values.at(0), names[i]);
    int status = -1;
    // local-name() finds the element whatever its namespace, string() takes the first match in the
    // document, and xmllint ends its output with a newline.
    EXPECT_EQ(testsupport::RunTool("xmllint --xpath 'string(//*[local-name()=\"description\"])' '" + Opened[1] + "'",
                                   &status),
              "Tramp to " + names[0] + " & " + names[4] + "\n");
}

// Names and a description holding U+FFFE and U+FFFF (held in the program's
// form like letters) still make documents xmllint accepts, and GDAL reads
// each name with the rest of its letters.
TEST_F(GoogleEarth, NonCharactersInNamesAreLeftOut) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    REQUIRE_TOOL("xmllint", "libxml2-utils");
    // A character outside the code page is held as the byte 81 followed by its UTF-8 bytes, here
    // those of U+FFFE and U+FFFF.
    const std::string fffe = "\x81\xEF\xBF\xBE", ffff = "\x81\xEF\xBF\xBF";
    // The bad characters stand at the end, on both sides and alone in front, so that each position
    // is tried. The third name also has a control character, and only its x remains.
    const std::vector<std::string> names = {"Hut" + fffe, ffff + "Whang\x81\xC4\x81rei" + ffff, fffe + ffff + "\x01x"};
    const std::vector<std::string> read = {"Hut", "Whang\xC4\x81rei", "x"};
    auto root = NewItem<TB8SearchResultRoot>(nullptr, -1, "Search Results");
    C->GetSearchRoot = [&root] { return root.get(); };
    for (size_t i = 0; i < names.size(); ++i) {
        auto* r = static_cast<TB8SearchResult*>(root->AddChildOfClass(&TB8SearchResult::StaticClass()));
        r->SetDisplayName(names[i]);
        r->SetLocation(kLine[i % kLine.size()]);
    }
    root->SetResultCount(int32_t(names.size()));
    ASSERT_TRUE(C->SendSearchResults());
    // The description takes another way into the document than the names do, through the dialog,
    // so it is tried separately.
    C->ExecuteSendForm = [&](TB8GuiGoogleSendForm& form) { return form.SetDescription("Tramp" + ffff + " on"), true; };
    ASSERT_TRUE(C->SendRuler());
    ASSERT_EQ(Opened.size(), 2u);
    for (const std::string& file : Opened) {
        int status = -1;
        // 2>&1 joins xmllint's complaints to the returned text, so that a failure shows the
        // reason.
        const std::string lint = testsupport::RunTool("xmllint --noout '" + file + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << file << "\n" << lint;
    }
    const auto ogr = testsupport::OgrReadAll(Opened[0], "--config GDAL_SKIP KML");
    ASSERT_EQ(ogr.Features.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ogr.Features[i].Values.at(0), read[i]);
    int status = -1;
    // Only U+FFFF has gone from the description; the space after it stays, which gives "Tramp on".
    EXPECT_EQ(testsupport::RunTool("xmllint --xpath 'string(//*[local-name()=\"description\"])' '" + Opened[1] + "'",
                                   &status),
              "Tramp on\n");
}
