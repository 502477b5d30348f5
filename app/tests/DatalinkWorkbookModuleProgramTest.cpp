// The data link's workbook is a module the program opens when the data-link
// window is first made: a start that never opens that window maps none of
// the formula engine's or the spreadsheet files' libraries, the window works
// once opened, and a module that cannot be opened is reported while the
// program goes on.
#include <QImage>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookModule.h"
#include "support/MainProgramUnderX.h"

namespace {

using namespace xtest;

// What the workbook module and only it brings into the program.
const char* const kWorkbookModuleLibraries[] = {"brakon_workbook.so", "libixion",           "liborcus",
                                                "libxlsxwriter",      "libfreexl",          "libminizip",
                                                "libboost_filesystem", "libboost_iostreams"};

std::string WorkbookModuleMaps(pid_t program) {
    std::ifstream maps("/proc/" + std::to_string(program) + "/maps");
    return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

// Waits for a shown window whose name matches the pattern (xdotool's).
bool WorkbookModuleWindowShown(const XvfbServer& x, const std::string& pattern, std::chrono::seconds limit) {
    for (auto end = Clock::now() + limit; Clock::now() < end;) {
        if (!Output("DISPLAY=" + x.Name + " xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null").empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
}

void WorkbookModuleShot(XvfbServer& x, const std::string& path) {
    Grab(x.Display, DefaultRootWindow(x.Display)).save(QString::fromStdString(path));
}

} // namespace

TEST(DatalinkWorkbookModuleProgram, LoadsTheWorkbookOnlyWhenTheDataLinkWindowOpens) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_workbook_module");
    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);

    const std::string before = WorkbookModuleMaps(program);
    ASSERT_NE(before.find("libQt6Widgets"), std::string::npos) << "the program's maps cannot be read";
    for (const char* library : kWorkbookModuleLibraries)
        EXPECT_EQ(before.find(library), std::string::npos) << library << " was loaded at start";

    // "Data Link..." (F8): the module loads and the window shows its book.
    XDo(x.Name, "windowfocus --sync " + std::to_string(window) + " key F8");
    ASSERT_TRUE(WorkbookModuleWindowShown(x, "^Brakon DataLink", std::chrono::seconds(120)))
        << ReadAll(user.err);
    ASSERT_TRUE(Handled(x.Display, window));
    const std::string after = WorkbookModuleMaps(program);
    for (const char* library : {"brakon_workbook.so", "liborcus", "libxlsxwriter"})
        EXPECT_NE(after.find(library), std::string::npos) << library << " is not loaded with the window";

    // A formula typed into B1 of the data link's sheet (below the map, from
    // the main window's corner) is computed by the module's formula engine.
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(x.Display, window, DefaultRootWindow(x.Display), 0, 0, &left, &top, &child);
    XDo(x.Name, "mousemove --sync " + std::to_string(left + 250) + " " + std::to_string(top + 488) + " click 1");
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "type --delay 100 '=6*7'");
    XDo(x.Name, "key Return");
    ASSERT_TRUE(Handled(x.Display, window));
    WorkbookModuleShot(x, user.dir.Path + "1-typed.png");

    // "&Save" (Ctrl+S) of the new workbook asks for its name.
    XDo(x.Name, "key ctrl+s");
    ASSERT_TRUE(WorkbookModuleWindowShown(x, "^Save As$", std::chrono::seconds(120))) << ReadAll(user.err);
    ASSERT_TRUE(Handled(x.Display, window));
    const std::string saved = user.home + "/typed.dlw";
    XDo(x.Name, "type --delay 30 '" + saved + "'");
    XDo(x.Name, "key Return");
    for (auto end = Clock::now() + std::chrono::seconds(120);
         !std::filesystem::exists(saved) && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(Handled(x.Display, window));
    WorkbookModuleShot(x, user.dir.Path + "2-saved.png");
    ASSERT_TRUE(std::filesystem::exists(saved)) << ReadAll(user.err);
    // The saved workbook as unzip reads it: B1 holds the formula and its value.
    const std::string sheet = Output("unzip -p '" + saved + "' xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<c r=\"B1\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<f>6*7</f><v>42</v>"), std::string::npos) << sheet;

    std::optional<int> status = TerminateProgram(program);
    EXPECT_EQ(status, std::optional<int>(0));
    ExpectNoSanitizerReport(ReadAll(user.err));
}

TEST(DatalinkWorkbookModuleProgram, AMissingModuleIsReportedAndTheProgramGoesOn) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_workbook_missing");
    // The program alone in a folder of its own: no module beside it, none
    // in the library folder beside that.
    const std::string alone = user.dir.Path + "alone/bin/";
    std::filesystem::create_directories(alone);
    std::error_code linked;
    std::filesystem::create_hard_link(BRAKON_PROGRAM, alone + "brakon", linked);
    if (linked) std::filesystem::copy_file(BRAKON_PROGRAM, alone + "brakon");
    const pid_t program = Spawn({alone + "brakon"}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);

    XDo(x.Name, "windowfocus --sync " + std::to_string(window) + " key F8");
    // The program's message box (captioned with its name) says why.
    ASSERT_TRUE(WorkbookModuleWindowShown(x, "^Brakon$", std::chrono::seconds(120))) << ReadAll(user.err);
    WorkbookModuleShot(x, user.dir.Path + "1-error.png");
    EXPECT_NE(ReadAll(user.err).find("The data link's workbook module cannot be opened"), std::string::npos)
        << ReadAll(user.err);
    EXPECT_FALSE(WorkbookModuleWindowShown(x, "^Brakon DataLink", std::chrono::seconds(1)));
    XDo(x.Name, "key Return");
    ASSERT_TRUE(Handled(x.Display, window));
    EXPECT_FALSE(WaitFor(program, std::chrono::milliseconds(10))) << "the program ended: " << ReadAll(user.err);
    const std::string maps = WorkbookModuleMaps(program);
    EXPECT_EQ(maps.find("libixion"), std::string::npos);

    // The program goes on, and ends normally.
    EXPECT_EQ(ExitThroughTheMenu(x, window, program), std::optional<int>(0)) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
}

// In this process: a module at a wrong place, a library that is not the
// module, or a module of another build is refused with the reason; the right one makes books that compute
// and write and read their files.
TEST(DatalinkWorkbookModule, OpensOnlyTheWorkbookModuleAndItsBooksWork) {
    using platform::sheet::Workbook;
    Dl_info x11{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&XOpenDisplay), &x11), 0);
    const struct {
        std::string Path;
        const char* Reason;
    } wrong[] = {
        {"/nonexistent/brakon_workbook.so", "/nonexistent/brakon_workbook.so: cannot open shared object file"},
        {x11.dli_fname, "is not the workbook module"},
        {BRAKON_OTHER_BUILD_MODULE, "brakon_other_build_module.so belongs to another build of Brakon (built as \"3.7 "},
    };
    for (const auto& row : wrong) {
        platform::sheet::SetWorkbookModulePath(row.Path);
        try {
            platform::sheet::OpenWorkbookModule();
            ADD_FAILURE() << row.Path << " was opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("The data link's workbook module cannot be opened"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(row.Reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("installing Brakon again restores the module."), std::string::npos)
                << e.what();
        }
        EXPECT_THROW(Workbook book, std::runtime_error) << row.Path;
    }

    platform::sheet::SetWorkbookModulePath(BRAKON_WORKBOOK_MODULE);
    ASSERT_NO_THROW(platform::sheet::OpenWorkbookModule());
    ScratchDir dir("brakon_workbook_books");
    Workbook book;
    book.SetCellText(0, 0, 0, "Kauri");
    book.SetCellNumber(0, 1, 0, 6);
    book.SetCellText(0, 2, 0, "=B1*7");
    EXPECT_EQ(book.GetCellText(0, 2, 0), "42");
    EXPECT_TRUE(book.CanUndo());
    std::string error;
    ASSERT_TRUE(platform::sheet::ExportWorkbookXlsx(book, dir.Path + "book.xlsx", error)) << error;
    Workbook back;
    ASSERT_TRUE(platform::sheet::ImportWorkbookFile(back, dir.Path + "book.xlsx", error)) << error;
    EXPECT_EQ(back.GetCellText(0, 0, 0), "Kauri");
    EXPECT_EQ(back.GetCellInput(0, 2, 0), "=B1*7");
    EXPECT_EQ(back.GetCellText(0, 2, 0), "42");
    EXPECT_FALSE(platform::sheet::ImportWorkbookFile(back, dir.Path + "missing.xlsx", error));
    EXPECT_FALSE(error.empty());
}
