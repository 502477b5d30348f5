// The data link's linking mode in the running program, after a shape was
// picked for editing in the My Data tree: a two-point line selected in the
// tree, "Data Link..." (F8), the map in Select mode with the "Datalink"
// action chosen from the map's menu, and a Ctrl+click on the map. The click
// belongs to the data link alone: the line saved at Exit still has its two
// points.
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mapdata/objects/QMOBlock.h"
#include "support/MainProgramUnderX.h"
#include "support/UserShapesFile.h"

using namespace xtest;

namespace {

// Points of the first object of the user's layer "Fences" in the saved
// file; -1 without it.
int DatalinkLinePoints(const std::string& file) {
    std::unique_ptr<TB8UserQMORoot> root;
    TB8UserQMO* layer = FindUserShapesLayer(file, "Fences", root);
    if (!layer || layer->GetObjectCount() < 1) return -1;
    return int(GetMapObjectPointList(layer->GetBlock(), 1).size());
}

// Dark (text) pixels in the sheet's cell A1: the data link is a window of
// its own below the map, so the screen is read, from the main window's corner.
int DatalinkCellText(const QImage& screen, int left, int top) {
    int dark = 0;
    for (int y = top + 480; y < top + 496 && y < screen.height(); ++y)
        for (int x = left + 106; x < left + 196 && x < screen.width(); ++x)
            dark += qRed(screen.pixel(x, y)) < 100 && qGreen(screen.pixel(x, y)) < 100 && qBlue(screen.pixel(x, y)) < 100;
    return dark;
}

void DatalinkShot(XvfbServer& x, const std::string& path) {
    Grab(x.Display, DefaultRootWindow(x.Display)).save(QString::fromStdString(path));
}

} // namespace

TEST(DatalinkLinkingProgram, ACtrlClickInLinkingModeLeavesAPickedLineAlone) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_datalink_linking");
    const std::string data = user.home + kUserDataFolder;
    std::filesystem::create_directories(data);
    std::string error;
    // The user's data: a layer "Fences" holding one two-point line across Wellington.
    ASSERT_TRUE(WriteUserShapesFile(data + "TMBrakon.ume", "Farm", "Fences", mokPolyline,
                                    {{17480000, 54270000}, {17485000, 54275000}}, error))
        << error;
    ASSERT_EQ(DatalinkLinePoints(data + "TMBrakon.ume"), 2);

    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    const std::string shots = user.dir.Path;
    XDo(x.Name, "windowfocus --sync " + std::to_string(window) + " key alt+2");
    ASSERT_TRUE(Handled(x.Display, window));
    DatalinkShot(x, shots + "1-mydata.png");
    for (const char* key : {"Right", "Down", "Right", "Down", "Right", "Down"}) {
        XDo(x.Name, std::string("key ") + key);
        ASSERT_TRUE(Handled(x.Display, window));
    }
    DatalinkShot(x, shots + "2-line.png");
    XDo(x.Name, "key F8");
    ASSERT_TRUE(Handled(x.Display, window));
    DatalinkShot(x, shots + "3-datalink.png");
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(x.Display, window, DefaultRootWindow(x.Display), 0, 0, &left, &top, &child);
    // Places in the data link's sheet below the map, from the main window's corner.
    auto at = [&](int dx, int dy) { return std::to_string(left + dx) + " " + std::to_string(top + dy); };
    // Its corner menu: "Data Link"; column A's button: the first column, the point.
    XDo(x.Name, "mousemove --sync " + at(51, 464) + " click 1");
    ASSERT_TRUE(Handled(x.Display, window));
    DatalinkShot(x, shots + "3a-type.png");
    XDo(x.Name, "key --delay 150 Down Down Return");
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "mousemove --sync " + at(195, 464) + " click 1");
    ASSERT_TRUE(Handled(x.Display, window));
    DatalinkShot(x, shots + "3b-column.png");
    XDo(x.Name, "key --delay 150 Down Return");
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "mousemove --sync " + at(150, 488) + " click 1");
    ASSERT_TRUE(Handled(x.Display, window));
    DatalinkShot(x, shots + "3c-row.png");
    const int textBefore = DatalinkCellText(Grab(x.Display, DefaultRootWindow(x.Display)), left, top);
    // The map beside the data link: Select mode, its menu on a Ctrl+right click.
    const TRect box = MapBox(Grab(x.Display, window));
    ASSERT_GT(box.Right - box.Left, 200);
    const int atX = left + box.Left + (box.Right - box.Left) * 2 / 3, atY = top + box.Top + (box.Bottom - box.Top) / 2;
    XDo(x.Name, "windowfocus --sync " + std::to_string(window) + " key ctrl+2");
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "mousemove --sync " + std::to_string(atX) + " " + std::to_string(atY) + " keydown ctrl click 3 keyup ctrl");
    ASSERT_TRUE(Handled(x.Display, window));
    DatalinkShot(x, shots + "4-menu.png");
    // "Datalink", the last action above "Cancel".
    XDo(x.Name, "key --delay 150 Up Up Return");
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "mousemove --sync " + std::to_string(atX) + " " + std::to_string(atY) +
                    " keydown ctrl click 1 keyup ctrl");
    ASSERT_TRUE(Handled(x.Display, window));
    DatalinkShot(x, shots + "5-linked.png");
    // The row took the clicked place: A1 shows its coordinates. The link
    // goes on to the next row, which may scroll A1 out of the short sheet:
    // the wheel over the cells brings it back first.
    const auto linkedBy = Clock::now() + std::chrono::seconds(120);
    const auto a1Text = [&] {
        XDo(x.Name, "mousemove --sync " + at(300, 488) + " click 4 click 4");
        EXPECT_TRUE(Handled(x.Display, window));
        return DatalinkCellText(Grab(x.Display, DefaultRootWindow(x.Display)), left, top);
    };
    int textAfter = a1Text();
    while (textAfter <= textBefore + 20 && Clock::now() < linkedBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        textAfter = a1Text();
    }
    EXPECT_GT(textAfter, textBefore + 20) << "the Ctrl+click did not link the row";

    // E&xit; the data link asks whether to save its workbook: No.
    XDo(x.Name, "windowfocus --sync " + std::to_string(window) + " key alt+f");
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "key x");
    std::optional<int> status = WaitFor(program, std::chrono::seconds(5));
    for (int i = 0; i < 3 && !status; ++i) {
        DatalinkShot(x, shots + "6-question-" + std::to_string(i) + ".png");
        XDo(x.Name, "key alt+n");
        status = WaitFor(program, std::chrono::seconds(60));
    }
    if (!status) EndedOrKilled(program, std::chrono::seconds(0));
    ASSERT_TRUE(status.has_value() && *status == 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
    EXPECT_EQ(DatalinkLinePoints(data + "TMBrakon.ume"), 2);
}
