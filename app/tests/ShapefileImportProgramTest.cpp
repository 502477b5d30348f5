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
#include "foundation/files/QItemFile.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8UserQMO.h"
#include "shell/controllers/B8ControlerApp.h"
#include "support/MainProgramUnderX.h"

using namespace xtest;

namespace {

const std::string kShpUserData = "/.local/share/Qorvel Software/Brakon/";

// The user's data: one shape layer "Paddocks" holding one polygon near
// Wellington (NZTM decimetres).
bool WriteShpUserData(const std::string& file, std::string& error) {
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "My Data");
    auto* folder = dynamic_cast<TB8UserQMOFolder*>(root->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
    if (!folder) return error = "no folder", false;
    folder->SetDisplayName("Farm");
    auto* layer = dynamic_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
    if (!layer) return error = "no layer", false;
    layer->SetDisplayName("Paddocks");
    const TPoint ring[] = {{17480000, 54270000}, {17480000, 54275000}, {17485000, 54275000}};
    const int32_t data = int32_t(sizeof ring);
    TQMOBlock block(CalcMapDataBlockSize(1, data));
    InitMapDataBlockForObjects(block.data(), TRect{17480000, 54275000, 17485000, 54270000}, 1, data, 0);
    InitMapObjectEntry(GetMapObjectEntry(block.data(), 1), mokPolygon, TRect{17480000, 54275000, 17485000, 54270000},
                       data, 0, 0);
    for (int i = 0; i < 3; ++i) {
        WriteBlockInt32(GetMapObjectData(block.data(), 1) + 8 * i, ring[i].X);
        WriteBlockInt32(GetMapObjectData(block.data(), 1) + 8 * i + 4, ring[i].Y);
    }
    layer->SetMapData(int32_t(block.size()), block.data());
    return SaveItemToFile(root.get(), true, cB8ConfigContainerId, 0, file, error);
}

int32_t ShpLayerObjects(const std::string& file) {
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "My Data");
    int32_t caller = 0;
    std::string error;
    if (!LoadItemFromFile(root.get(), cB8ConfigContainerId, caller, root->ClassType().GetClassCode(), true, true, file,
                          false, false, error))
        return -1;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (auto* folder = dynamic_cast<TQC*>(root->GetChild(i)))
            for (int j = 0; j < folder->GetChildCount(); ++j)
                if (auto* layer = dynamic_cast<TB8UserQMO*>(folder->GetChild(j));
                    layer && layer->GetDisplayName() == "Paddocks")
                    return layer->GetObjectCount();
    return -2;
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
    const std::string data = user.home + kShpUserData;
    std::filesystem::create_directories(data);
    std::string error;
    ASSERT_TRUE(WriteShpUserData(data + "TMBrakon.ume", error)) << error;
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
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ShpShot(x, window, shots + "1-mydata.png");
    // The tree: open "My Data" and "Farm", select "Paddocks", its menu.
    for (const char* key : {"Right", "Down", "Right", "Down"}) {
        XDo(x.Name, std::string("key ") + key);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    ShpShot(x, window, shots + "2-layer.png");
    XDo(x.Name, "mousemove --window " + std::to_string(window) + " 140 144 click 3");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ShpShot(x, window, shots + "3-menu.png");
    // The eighth entry: "Import Layer From SHP".
    XDo(x.Name, "key --delay 150 Down Down Down Down Down Down Down Down Return");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ShpShot(x, window, shots + "4-dialog.png");
    XDo(x.Name, "type --delay 20 '" + shp + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ShpShot(x, window, shots + "5-typed.png");
    XDo(x.Name, "key Return");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The question's default answer: "Add".
    ShpShot(x, window, shots + "6-question.png");
    XDo(x.Name, "key Return");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ShpShot(x, window, shots + "7-added.png");

    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value() && *status == 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
    // Saved at the end: the drawn polygon and the file's three squares
    // (replaced: 3; no import: 1).
    EXPECT_EQ(ShpLayerObjects(data + "TMBrakon.ume"), 4);
}
