// A user layer saved without its projection, all of it at the Chatham
// Islands (NZTM eastings past the mainland's, east of 180 degrees): taken
// as NZTM, and exported through the menu as a shapefile, a GPX file and a
// KML document with every object where PROJ puts it, read back by GDAL and
// gpsbabel. An export that would write nothing says so and writes no file.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/view/B8ControlerEditing.h"
#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "exchange/gpx/B8GuiGPXForms.h"
#include "exchange/kml/B8ControlerGoogleEarth.h"
#include "exchange/kml/B8GuiGoogleSendForm.h"
#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "exchange/shapefiles/B8GuiSHPForms.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/QActionControler.h"

using testsupport::ScratchFolder;

namespace {

// Degrees, south and west negative. Longitudes near -176 lie across the 180 degree line from the
// mainland: -176.5594 is the same as 183.4406 east, about 10.4 degrees from NZTM's central
// meridian at 173 east. A conversion that takes the difference without wrapping it puts these
// places far off.
struct ChathamPlace {
    double Latitude, Longitude;
};

// A line from Waitangi by Te One to Kaingaroa, and a triangle of Owenga,
// Pitt Island and Waitangi West.
const std::vector<ChathamPlace> kChathamLine{{-43.9535, -176.5594}, {-43.9430, -176.4930}, {-43.7225, -176.2637}};
// Three corners, the first not repeated at the end. They run clockwise on the map, the direction a
// shapefile wants for an outer ring, and what is read back is compared corner by corner from the
// same start, so a change of order here can fail the checks.
const std::vector<ChathamPlace> kChathamRing{{-44.0254, -176.3705}, {-44.2840, -176.2120}, {-43.8790, -176.7990}};

// NZTM decimetres of the places by PROJ.
std::vector<TPoint> NztmByProj(const std::vector<ChathamPlace>& places) {
    std::vector<std::pair<double, double>> in;
    for (const ChathamPlace& p : places) in.push_back({p.Latitude, p.Longitude});
    const auto out = testsupport::Cs2cs("EPSG:4326", "EPSG:2193", in); // northing, easting
    std::vector<TPoint> points;
    // The pairs come northing first while a TPoint takes the easting as X, hence the swap. Metres
    // times ten, rounded: an easting of 2361234.56 m becomes 23612346. Rounding moves a place by
    // up to 5 cm on either axis, about 7 cm in all, and the 0.1 m bounds of the test leave room
    // for that.
    for (const auto& [n, e] : out) points.push_back({int32_t(std::llround(e * 10)), int32_t(std::llround(n * 10))});
    // EXPECT and not ASSERT, since gtest's fatal assertions can stand only in a function that
    // returns void.
    EXPECT_EQ(points.size(), places.size());
    return points;
}

// The metres from each place to the latitude, longitude pairs read back.
std::vector<double> Misses(const std::vector<ChathamPlace>& places, const std::vector<std::pair<double, double>>& got) {
    std::vector<double> m;
    // Stops at the shorter list, so the closing point of a ring is passed over. An empty reading
    // gives no distances, and a loop over them would pass, so callers check the number of places
    // separately.
    for (size_t i = 0; i < places.size() && i < got.size(); ++i)
        m.push_back(GeodesicDistance(places[i].Latitude, places[i].Longitude, got[i].first, got[i].second));
    return m;
}

// Latitude, longitude pairs of gpsbabel's "unicsv" lines after the header.
std::vector<std::pair<double, double>> UnicsvPlaces(const std::string& csv) {
    std::vector<std::pair<double, double>> out;
    std::istringstream lines(csv);
    std::string line;
    // Drops the header before the loop, so that digits in a column name cannot be taken for a
    // place.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const auto n = testsupport::NumbersIn(line);
        // The first number of a row is its running number; latitude and longitude follow it. A row
        // with fewer than three numbers is skipped and shows up as a wrong count in the test.
        if (n.size() >= 3) out.push_back({n[1], n[2]});
    }
    return out;
}

// Runs the exports from their menu actions with nobody at the screen. Callbacks stand in for the
// dialogs and read the members below when they are called, so a test sets selection, target and
// the two shapefile choices first, then triggers the command, then looks at errors, opened and the
// files written.
class UnprojectedLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // The GPX dialog makes its folder under the user's documents: a
        // scratch home.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            // The value is copied into a string at once, because setenv below may invalidate the
            // pointer getenv returned. A variable that was not set is kept as nullopt, so TearDown
            // can tell it from one set to an empty text.
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("HOME", Home.Path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Home / "config").c_str(), 1);
        ProductProjection()->CurrentProjection = mpNZTM;
        // The cast holds because the factory given here makes a TB8ControlerAction. A table of
        // another type left by an earlier test would break it, which is one reason TearDown
        // releases the instance.
        table = static_cast<TB8ControlerAction*>(
            TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<TB8ControlerAction>(); }));
        table->GetSelection = [this](int) { return selection; };
        table->ShowError = [this](const std::string& t) { errors.push_back(t); };
        table->Install(controler, controler.Actions());
        InstallSHPCommands(*table);
        InstallGPXCommands(*table);
        auto* shp = TB8ControlerSHPConverter::Instance();
        // Takes the place of showing the dialog: fills in the form as a user would, and returns
        // true for OK. For the export type, index 1 is polygons and 0 is lines.
        shp->ExecuteExportForm = [this](TB8GuiSHPExportForm& form) {
            form.SetTarget(target);
            form.ComboProjection->setCurrentIndex(shpProjection);
            form.ComboExportType->setCurrentIndex(shpPolygons ? 1 : 0);
            return true;
        };
        // Questions are answered yes, so an export over an earlier file is not stopped by one.
        shp->Confirm = [](const std::string&) { return true; };
        shp->ShowError = [this](const std::string& t) { errors.push_back(t); };
        auto* gpx = TB8ControlerGPXConverter::Instance();
        gpx->ExecuteExportForm = [this](TB8GuiGPXExportForm& form) {
            form.SetFileName(target);
            return true;
        };
        gpx->Confirm = [](const std::string&) { return true; };
        earth = dynamic_cast<TB8ControlerGoogleEarth*>(TB8ControlerGoogleEarth::FeatureAccess(1));
        // A fatal failure in SetUp skips the test body, so the tests can use earth without a
        // check; TearDown still runs.
        ASSERT_NE(earth, nullptr);
        earth->Install();
        earth->GetUserDataFolder = [this] { return Dir.Path; };
        // Records the file instead of starting a program. The comma expression returns true, as if
        // it had been opened.
        earth->OpenFile = [this](const std::string& file) { return opened.push_back(file), true; };
        earth->ShowInfo = [this](const std::string& t) { errors.push_back(t); };
        earth->ExecuteSendForm = [](TB8GuiGoogleSendForm&) { return true; };
        earth->GetSelection = [this] { return selection; };
    }
    // The controllers outlive a test unless released, and their callbacks point into this fixture,
    // so they go here, while its members still exist. Deleting the projection controller is
    // harmless when there is none, as delete accepts null.
    void TearDown() override {
        TB8ControlerGoogleEarth::ReleaseInstance();
        TB8ControlerActionBase::ReleaseInstance();
        TB8ControlerSHPConverter::ReleaseInstance();
        TB8ControlerGPXConverter::ReleaseInstance();
        TB8ControlerEditing::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
        delete TQControlerMapDataProjection::AccessInstance(0);
        TQUniqueIDManager::ReleaseInstance();
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    void Run(const char* id) {
        QAction* a = table->Action(id);
        ASSERT_NE(a, nullptr) << id;
        // The enabled state depends on the selection, which the test has just changed; without
        // this update the check below could see the state of the previous one. A failed ASSERT
        // leaves this helper only, and the test goes on after the call.
        controler.Actions().Update(a);
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
    }
    void SendToGoogleEarth() {
        QAction* a = table->FindByCaption("Send Selected User Shapes/Lines...");
        ASSERT_NE(a, nullptr);
        a->trigger();
    }
    // A layer of the two objects in NZTM's numbers, its projection not stored.
    std::unique_ptr<TB8UserQMO> ChathamLayer(bool withLine = true) {
        auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Rēkohu");
        std::vector<std::pair<uint8_t, std::vector<TPoint>>> objects;
        // The line comes first when there is one. The KML check relies on this order to split the
        // places read back.
        if (withLine) objects.push_back({mokPolyline, NztmByProj(kChathamLine)});
        objects.push_back({mokPolygon, NztmByProj(kChathamRing)});
        const auto block = testsupport::ObjectsBlock(objects);
        layer->SetMapData(int32_t(block.size()), block.data());
        // The precondition of these tests: 0 means no projection was stored. With one stored, the
        // exports would no longer have to work out that the numbers are NZTM.
        EXPECT_EQ(layer->GetStoredProjection(), 0);
        return layer;
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    ScratchFolder Home, Dir;
    TQActionControler controler;
    TB8ControlerAction* table = nullptr;
    TB8ControlerGoogleEarth* earth = nullptr;
    // Not owned. It has to be cleared or replaced before the layer it points to is destroyed.
    TQCItem* selection = nullptr;
    std::string target;
    int shpProjection = 0;
    bool shpPolygons = true;
    std::vector<std::string> errors, opened;
};

} // namespace

TEST_F(UnprojectedLayer, AtTheChathamsIsTakenAsNZTMAndExportedWhereProjPutsIt) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    REQUIRE_TOOL("cs2cs", "proj-bin");
    REQUIRE_TOOL("gpsbabel", "gpsbabel");
    // The map's own projection must not affect the result. With the Web map shown, an export that
    // took the layer's numbers in the view's projection would miss the places by far more than the
    // bounds below.
    for (const uint8_t view : {uint8_t(mpNZTM), uint8_t(mpEPSG3857)}) {
        SCOPED_TRACE(view == mpNZTM ? "shown in NZTM" : "shown in the Web map");
        ProductProjection()->CurrentProjection = view;
        // Made anew for each view, so that a projection worked out in the first pass cannot help
        // the second.
        auto layer = ChathamLayer();
        selection = layer.get();
        errors.clear();

        // Shapefiles: the line and the triangle, in NZTM and in WGS84.
        struct ShpRow {
            const char* name;
            int projection; // index in the dialog: 0 NZTM, 2 WGS84
            bool polygons;
            const std::vector<ChathamPlace>* places;
        };
        for (const ShpRow& row : {ShpRow{"nztm_line", 0, false, &kChathamLine},
                                  ShpRow{"nztm_ring", 0, true, &kChathamRing},
                                  ShpRow{"wgs84_line", 2, false, &kChathamLine},
                                  ShpRow{"wgs84_ring", 2, true, &kChathamRing}}) {
            SCOPED_TRACE(row.name);
            target = Dir / (std::string(row.name) + ".shp");
            shpProjection = row.projection;
            shpPolygons = row.polygons;
            errors.clear();
            Run("LayersExportLayerToSHP");
            // The object of the other kind is left out, and the user told so.
            EXPECT_EQ(errors, std::vector<std::string>{std::string("1 object was left out: 1 ") +
                                                       (row.polygons ? "line" : "polygon") + ". The shapefile holds " +
                                                       (row.polygons ? "polygons" : "lines") +
                                                       ", the Export Type chosen, and a shapefile holds one kind of "
                                                       "shape."});
            errors.clear();
            const auto ogr = testsupport::OgrReadAll(target);
            EXPECT_EQ(ogr.Features.size(), 1u);
            // Goes on to the next row instead of ending the test, and keeps Features[0] below from
            // reading past an empty list.
            if (ogr.Features.size() != 1) continue;
            const auto n = testsupport::NumbersIn(ogr.Features[0].Geometry);
            std::vector<std::pair<double, double>> got; // latitude, longitude
            if (row.projection == 0) {
                std::vector<std::pair<double, double>> grid;
                // The geometry gives easting then northing, while cs2cs wants northing first for
                // EPSG:2193; so the pair n[0], n[1] goes in as n[1], n[0].
                for (size_t i = 0; i + 1 < n.size(); i += 2) grid.push_back({n[i + 1], n[i]});
                got = testsupport::Cs2cs("EPSG:2193", "EPSG:4326", grid);
            } else {
                for (size_t i = 0; i + 1 < n.size(); i += 2) got.push_back({n[i + 1], n[i]});
            }
            // At least, not exactly: a polygon read back repeats its first corner, so the triangle
            // gives four positions for three places.
            ASSERT_GE(got.size(), row.places->size()) << ogr.Features[0].Geometry;
            for (double m : Misses(*row.places, got)) EXPECT_LT(m, 0.1) << ogr.Features[0].Geometry;
        }

        // GPX: the line a route, the triangle a track.
        target = Dir / "chathams.gpx";
        Run("LayersExportLayerToGPX");
        EXPECT_EQ(errors, std::vector<std::string>{});
        int rc = -1;
        // gpsbabel's -r reads routes and -t below reads tracks, so an object written as the wrong
        // kind changes the count.
        const auto route = UnicsvPlaces(testsupport::RunTool("gpsbabel -r -i gpx -f '" + target + "' -o unicsv -F -", &rc));
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(route.size(), kChathamLine.size()) << testsupport::ReadText(target);
        // Wider than the shapefile's 0.1 m, as the places pass through written decimal degrees
        // twice, in the GPX file and in the csv. One unit in the sixth decimal of a latitude is
        // about 0.11 m.
        for (double m : Misses(kChathamLine, route)) EXPECT_LT(m, 0.15);
        const auto track = UnicsvPlaces(testsupport::RunTool("gpsbabel -t -i gpx -f '" + target + "' -o unicsv -F -", &rc));
        EXPECT_EQ(track.size(), kChathamRing.size());
        for (double m : Misses(kChathamRing, track)) EXPECT_LT(m, 0.15);

        // KML: one feature of the two geometries.
        opened.clear();
        SendToGoogleEarth();
        EXPECT_EQ(errors, std::vector<std::string>{});
        ASSERT_EQ(opened.size(), 1u);
        // GDAL can have two drivers that read KML. Skipping LIBKML leaves the same one to read the
        // file on every machine, whichever drivers its GDAL was built with.
        const auto kml = testsupport::OgrReadAll(opened[0], "--config GDAL_SKIP LIBKML");
        ASSERT_EQ(kml.Features.size(), 1u);
        const auto k = testsupport::NumbersIn(kml.Features[0].Geometry); // longitude, latitude, height
        std::vector<std::pair<double, double>> got;
        for (size_t i = 0; i + 2 < k.size(); i += 3) got.push_back({k[i + 1], k[i]});
        ASSERT_GE(got.size(), kChathamLine.size() + kChathamRing.size()) << kml.Features[0].Geometry;
        for (double m : Misses(kChathamLine, got)) EXPECT_LT(m, 0.1);
        // The line's three places come first, so the ring starts at got[3]. The ASSERT_GE above
        // guarantees at least six places; without it this iterator could run past the end.
        for (double m : Misses(kChathamRing, {got.begin() + long(kChathamLine.size()), got.end()})) EXPECT_LT(m, 0.1);
        EXPECT_EQ(layer->GetProjection(), mpNZTM);
        // The layer is destroyed at the end of this pass, and the selection callbacks would
        // otherwise hand out a dangling pointer.
        selection = nullptr;
    }
    ProductProjection()->CurrentProjection = mpNZTM;
}

// Nothing to write: an empty layer, a layer of one polygon sent out as
// lines, and one whose places have no NZTM numbers. Each export says so, writes no file, and leaves a file of an
// earlier export as it was.
TEST_F(UnprojectedLayer, AnExportOfNothingSaysSoAndWritesNoFile) {
    auto empty = NewItem<TB8UserQMO>(nullptr, -1, "Ōtaki");
    auto ring = ChathamLayer(false);
    // A triangle kept in Web Mercator on the other side of the world, where
    // NZTM has no numbers.
    auto far = NewItem<TB8UserQMO>(nullptr, -1, "Far away");
    // Web Mercator decimetres, so 100000 is 10 km: a small triangle at latitude and longitude 0.
    const auto farBlock = testsupport::ObjectsBlock({{mokPolygon, {{0, 0}, {100000, 0}, {100000, 100000}}}});
    far->SetMapData(int32_t(farBlock.size()), farBlock.data());
    // Unlike the Chatham layer, this one has its projection set, so it is not taken as NZTM and
    // its places have to be converted.
    far->SetProjection(mpEPSG3857, false);
    struct Row {
        TQCItem* layer;
        const char* command; // or "kml"
        bool polygons;
        std::string file, said;
    };
    const std::string nothing = "Nothing was exported: ";
    const Row rows[] = {
        {empty.get(), "LayersExportLayerToSHP", true, "empty.shp",
         nothing + "\"Ōtaki\" holds no polygons. No file was written."},
        {ring.get(), "LayersExportLayerToSHP", false, "ring.shp",
         nothing + "\"Rēkohu\" holds no lines or points objects. No file was written."},
        {far.get(), "LayersExportLayerToSHP", true, "far.shp",
         nothing + "the places of \"Far away\" could not be converted to NZTM. No file was written."},
        {empty.get(), "LayersExportLayerToGPX", true, "empty.gpx",
         nothing + "\"Ōtaki\" holds no objects of the kinds chosen for the GPX file. No file was written."},
        {empty.get(), "kml", true, "",
         "\"Ōtaki\" holds nothing Google Earth is sent: shapes and lines of two points or more, points, icons and "
         "texts."},
    };
    // The first pass finds no file at the target and must leave none; the second puts one there
    // and must find it unchanged.
    for (const bool earlier : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.command) + " " + row.file + (earlier ? " over an earlier file" : ""));
            selection = row.layer;
            errors.clear();
            opened.clear();
            // The KML row names no file, which leaves target empty and skips the file checks
            // below.
            target = row.file.empty() ? std::string() : Dir / row.file;
            if (earlier && !target.empty()) ASSERT_TRUE(platform::WriteFileSafely(target, "earlier"));
            shpPolygons = row.polygons;
            if (std::string(row.command) == "kml")
                SendToGoogleEarth();
            else
                Run(row.command);
            // Only the shapefile export adds this ending, and only over an earlier file; the GPX
            // message is the same in both passes.
            const std::string kept = earlier && row.file.find(".shp") != std::string::npos
                                         ? " (the files already there were kept)"
                                         : "";
            EXPECT_EQ(errors, std::vector<std::string>{row.said + kept});
            EXPECT_TRUE(opened.empty());
            if (!target.empty()) {
                EXPECT_EQ(platform::FileExists(target), earlier);
                if (earlier) EXPECT_EQ(testsupport::ReadText(target), "earlier");
                // The test writes the .shp alone, so a companion file found here in either pass
                // came from the export.
                for (const char* ext : {".shx", ".dbf", ".cpg", ".prj"})
                    EXPECT_FALSE(platform::FileExists(ChangeFileExt(target, ext))) << ext;
                platform::DeleteFile(target);
            }
        }
    // Dir stands in for the user data folder. A send with nothing in it must not even make the
    // folder for its files.
    EXPECT_FALSE(platform::DirectoryExists(Dir / "KML"));
}
