// Shapefile import in the running program, into a layer that already holds
// a polygon the user drew: the "My Data" page (Alt+2), the layer's context
// menu "Import Layer From SHP", the file typed into the dialog, and the
// question answered "Add". The layer saved at the end holds the drawn
// polygon and the file's shapes, and the program ends cleanly.
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "exchange/shapefiles/tests/support/SHPBuilder.h"
#include "support/MainProgramUnderX.h"
#include "support/UserShapesFile.h"

using namespace xtest;

namespace {

// Objects of the user's layer "Paddocks" in the saved file; -1 without it.
int32_t ShpLayerObjects(const std::string& file) {
    std::unique_ptr<TB8UserQMORoot> root;
    TB8UserQMO* layer = FindUserShapesLayer(file, "Paddocks", root);
    return layer ? layer->GetObjectCount() : -1;
}

void ShpShot(XvfbServer& x, Window, const std::string& path) {
    Grab(x.Display, DefaultRootWindow(x.Display)).save(QString::fromStdString(path));
}

} // namespace

TEST(ShapefileImportProgram, AddsTheFilesShapesToALayerThatHoldsAPolygon) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_shpimport");
    const std::string data = user.home + kUserDataFolder;
    std::filesystem::create_directories(data);
    std::string error;
    // The user's data: a layer "Paddocks" holding one polygon near Wellington.
    ASSERT_TRUE(WriteUserShapesFile(data + "TMBrakon.ume", "Farm", "Paddocks", mokPolygon,
                                    {{17480000, 54270000}, {17480000, 54275000}, {17485000, 54275000}}, error))
        << error;
    ASSERT_EQ(ShpLayerObjects(data + "TMBrakon.ume"), 1);
    // Three squares of 100 m beside the polygon, NZTM metres.
    testsupport::SHPBuilder shapes(5);
    for (int r = 0; r < 3; ++r) {
        const double e = 1748000 + 1000 * r, n = 5428000;
        shapes.Shape({{{e, n}, {e, n + 100}, {e + 100, n + 100}, {e, n}}});
    }
    const std::string shp = user.dir.Path + "squares.shp";
    shapes.Write(shp);

    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    // The steps' screenshots stay in the test's folder when it fails.
    const std::string shots = user.dir.Path;
    XDo(x.Name, "windowfocus --sync " + std::to_string(window) + " key alt+2");
    ASSERT_TRUE(Handled(x.Display, window));
    ShpShot(x, window, shots + "1-mydata.png");
    // The tree: open "My Data" and "Farm", select "Paddocks", its menu.
    for (const char* key : {"Right", "Down", "Right", "Down"}) XDo(x.Name, std::string("key ") + key);
    ASSERT_TRUE(Handled(x.Display, window));
    ShpShot(x, window, shots + "2-layer.png");
    XDo(x.Name, "mousemove --window " + std::to_string(window) + " 140 144 click 3");
    ASSERT_TRUE(Handled(x.Display, window));
    ShpShot(x, window, shots + "3-menu.png");
    // The eighth entry: "Import Layer From SHP".
    XDo(x.Name, "key --delay 150 Down Down Down Down Down Down Down Down Return");
    ASSERT_TRUE(Handled(x.Display, window));
    ShpShot(x, window, shots + "4-dialog.png");
    XDo(x.Name, "type --delay 20 '" + shp + "'");
    ASSERT_TRUE(Handled(x.Display, window));
    ShpShot(x, window, shots + "5-typed.png");
    XDo(x.Name, "key Return");
    ASSERT_TRUE(Handled(x.Display, window));
    // The question's default answer: "Add".
    ShpShot(x, window, shots + "6-question.png");
    XDo(x.Name, "key Return");
    ASSERT_TRUE(Handled(x.Display, window));
    ShpShot(x, window, shots + "7-added.png");

    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value() && *status == 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
    // Saved at the end: the drawn polygon and the file's three squares
    // (replaced: 3; no import: 1).
    EXPECT_EQ(ShpLayerObjects(data + "TMBrakon.ume"), 4);
}
