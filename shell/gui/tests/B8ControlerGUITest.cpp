/*
 * Drives the GUI controller and its centre view, overview, legend and document opening through
 * real Qt widgets, so a running QApplication is needed. Input comes in as direct calls, as posts
 * on the shared message bus or as synthetic mouse and wheel events; results are read from
 * recording lambdas, files in a temporary folder and pixels grabbed from widgets. The bus, the
 * projection, the services, the sidebar and its class list are shared by the whole process, so a
 * test that alters them affects those after it. Tests that add bus handlers remove them by the
 * address they were added under, and tests that attach to a window detach before it is destroyed.
 */
#include "shell/gui/B8ControlerGUI.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerMapHistory.h"
#include "display/view/B8GuiMapper.h"
#include "display/view/B8ManagerMapInteractionBasic.h"
#include "display/view/QMOMap.h"
#include "foundation/objects/QCContainer.h"
#include "shell/dialogs/B8GuiGotoPropertiesDialog.h"
#include "shell/dialogs/B8GuiHTMLViewerFm.h"
#include "shell/dialogs/B8GuiRenderFolderWizardFm.h"
#include "shell/images/B8Registries.h"
#include "shell/sidebar/pages/B8SidebarPageMain.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/core/CodePage.h"
#include "shell/widgets/B8GuiOverviewMapper.h"
#include "mapdata/coords/tests/support/ProductProjection.h"

namespace fs = std::filesystem;

namespace {

// Takes the pointer out of the owner that New() returns and puts it into one of the derived type,
// so ownership passes to the caller. The static_cast is unchecked: it relies on New() making a
// TB8ControlerGUI.
std::unique_ptr<TB8ControlerGUI> NewGUI()
{
    return std::unique_ptr<TB8ControlerGUI>(static_cast<TB8ControlerGUI*>(TB8ControlerGUI::New().release()));
}

// A scratch folder that lives as long as the object. The process number in its name keeps parallel
// runs apart, but within one process the path is the same for each instance, so two must not be
// alive together: the first one destroyed would delete the other's files.
struct TempFolder {
    fs::path Path = fs::temp_directory_path() / ("brakon-gui-test-" + std::to_string(::getpid()));
    TempFolder() { fs::create_directories(Path); }
    ~TempFolder() { fs::remove_all(Path); }
    std::string Write(const std::string& name, const std::string& content, bool executable = false)
    {
        const fs::path p = Path / name;
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the mode is set and before the caller uses the path.
        std::ofstream(p, std::ios::binary) << content;
        ::chmod(p.c_str(), executable ? 0755 : 0644);
        return p.string();
    }
};

// Runs without a window: the centre page is tracked even when nothing is attached. Sidebar page 2
// gives centre page 1, page 5 gives centre page 2, and page 3 brings the main map back.
TEST(ControlerGUI, CentrePageFollowsTheSidebar)
{
    auto gui = NewGUI();
    std::vector<bool> posts;
    // The address of posts serves as the key for RemoveHandlers. The lambda writes to this local,
    // so the handler has to leave the bus before the test returns.
    TB8ControlerMsg::Instance()->AddFlagHandler(&posts, {msgMainViewSwitched},
                                                [&](void*, bool shown) { posts.push_back(shown); });
    gui->SidebarPageChanged(1); // 0 to 1: the centre stays on the main map
    EXPECT_TRUE(posts.empty());
    gui->SidebarPageChanged(2);
    EXPECT_EQ(gui->GetCentrePage(), 1);
    // Cleared so that the next check sees what the step from page 2 to page 5 posts, apart from
    // the earlier switch.
    posts.clear();
    gui->SidebarPageChanged(5);
    EXPECT_EQ(gui->GetCentrePage(), 2);
    EXPECT_EQ(posts, std::vector<bool>{false});
    // A repeated page posts nothing, so the list grows by the single true that page 3 causes.
    gui->SidebarPageChanged(5); // already shown
    gui->SidebarPageChanged(3);
    EXPECT_EQ(posts, (std::vector<bool>{false, true}));
    TB8ControlerMsg::Instance()->RemoveHandlers(&posts);
}

// The low bits of the value select the flags and the upper 16 bits hold the child index plus one,
// with 0 for no child. In 4 | (3 << 16) the bit 4 gives siOpenSidebar and the upper 3 gives child
// 2; the values without an upper part give -1.
TEST(ControlerGUI, ShowInSidebarValues)
{
    struct Row {
        int32_t Value;
        TB8ShowItemFlags Flags;
        int Child;
    } rows[] = {
        {7, siOpenSidebar | siSwitchPage | siReinitPath, -1},
        {0, 0, -1},
        {4 | (3 << 16), siOpenSidebar, 2},
        {8 | 16 | 32 | (1 << 16), siEdit | siExpand | siUpdateActions, 0},
    };
    for (const Row& row : rows) {
        // Starts at a value that no row expects, so a call that leaves the output untouched fails
        // the check.
        int child = 99;
        EXPECT_EQ(TB8ControlerGUI::ShowFlagsFromValue(row.Value, child), row.Flags) << row.Value;
        EXPECT_EQ(child, row.Child) << row.Value;
    }
}

TEST(ControlerGUI, TreeFontSizeIsClamped)
{
    auto gui = NewGUI();
    std::vector<int32_t> sizes;
    gui->OnTreeFontSize = [&](int32_t s) { sizes.push_back(s); };
    // The range is 10 to 18 inclusive: 25 comes out as 18, 5 as 10, and 14 passes unchanged. The
    // callback receives the clamped size, not the requested one.
    for (int32_t s : {25, 5, 14}) gui->SetTreeFontSize(s);
    EXPECT_EQ(sizes, (std::vector<int32_t>{18, 10, 14}));
}

// Colours are stored with red in the lowest byte while HTML puts red first, so 0x123456 must
// appear as #563412 and 0x0000FF as #FF0000. The second name holds the characters that would break
// the markup if they were copied as they are.
TEST(ControlerGUI, LegendPageEscapesNames)
{
    std::vector<TB8LegendRow> rows(3);
    const struct {
        TColor line, fill;
        const char* name;
    } given[] = {{0x0000FF, 0xFFFFFF, "Roads"}, {0x00FF00, 0x123456, "Rivers <main> & streams"}, {0xFF0000, 0x000000, "Lakes"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].LineColor = given[i].line;
        rows[i].FillColor = given[i].fill;
        rows[i].Name = given[i].name;
    }
    const std::string expected =
        "<html>\n"
        "<body bgcolor=\"#FFFFFF\">\n"
        "<p align=\"center\"><font size=\"+2\">Brakon Map Legend</font></p>\n"
        "<table width=\"90%\" border=\"1\" cellspacing=\"2\" cellpadding=\"3\" bordercolor=\"#FFFFFF\">\n"
        "<tr><td width=\"15%\" bordercolor=\"#FF0000\" bgcolor=\"#FFFFFF\">&nbsp;</td><td width=\"4%\">&nbsp;</td>"
        "<td width=\"81%\">Roads</td></tr>\n"
        "<tr><td width=\"15%\" bordercolor=\"#00FF00\" bgcolor=\"#563412\">&nbsp;</td><td width=\"4%\">&nbsp;</td>"
        "<td width=\"81%\">Rivers &lt;main&gt; &amp; streams</td></tr>\n"
        "<tr><td width=\"15%\" bordercolor=\"#0000FF\" bgcolor=\"#000000\">&nbsp;</td><td width=\"4%\">&nbsp;</td>"
        "<td width=\"81%\">Lakes</td></tr>\n"
        "</table>\n"
        "</body>\n"
        "</html>\n";
    EXPECT_EQ(TB8ControlerGUI::BuildLegendHtml(rows), expected);
}

TEST(ControlerGUI, ProgramsAndLaunchersAreNeverOpened)
{
    TempFolder folder;
    auto gui = NewGUI();
    std::vector<std::string> opened, refused;
    // Stands in for the desktop's opener, so no viewer starts and the list shows exactly which
    // files got this far.
    gui->Opener = [&](const std::string& p) {
        opened.push_back(fs::path(p).filename().string());
        return true;
    };
    // With this callback set, refusals arrive as text instead of in a modal box, which would block
    // the test.
    gui->OnRefused = [&](const std::string& t) { refused.push_back(t); };
    folder.Write("notes.pdf", "%PDF-1.4");
    // The four refused files differ in what gives them away: this one has the execute bit, the
    // next its .desktop suffix, the third a #! first line in a plain text file, and the last an
    // ELF header behind a picture's name.
    folder.Write("tool.pdf", "%PDF-1.4", true);
    folder.Write("start.desktop", "[Desktop Entry]\nExec=rm -rf ~\n");
    folder.Write("readme.txt", "#!/bin/sh\nrm -rf ~\n");
    // The literal is split because a hex escape takes in as many hex digits as follow, and the E
    // of ELF would be read as one. The length 6 counts the byte 7F, the three letters and the two
    // bytes after them.
    folder.Write("photo.jpg", std::string("\x7F" "ELF\x02\x01", 6));
    const std::string dir = folder.Path.string();
    EXPECT_TRUE(gui->OpenDocument(0, "notes.pdf", dir));
    for (const char* name : {"tool.pdf", "start.desktop", "readme.txt", "photo.jpg"})
        EXPECT_FALSE(gui->OpenDocument(0, name, dir)) << name;
    // A file that does not exist also returns false but reports no refusal, which is why four
    // texts are expected after five failed calls.
    EXPECT_FALSE(gui->OpenDocument(0, "missing.pdf", dir));
    EXPECT_EQ(opened, std::vector<std::string>{"notes.pdf"});
    ASSERT_EQ(refused.size(), 4u);
    EXPECT_EQ(refused[0], "\"tool.pdf\" was not opened: it is a program.");
    EXPECT_EQ(refused[1], "\"start.desktop\" was not opened: it is a program or launcher.");
    EXPECT_EQ(refused[2], "\"readme.txt\" was not opened: it is a program or script.");
}

// The refusal's box names the file with its own letters, whatever 1252 holds.
TEST(ControlerGUI, TheRefusalBoxNamesTheFileAsItIsNamed)
{
    TempFolder folder;
    auto gui = NewGUI();
    gui->Opener = [](const std::string&) { return true; };
    // The first letter of the first name, U+014C, has no place in code page 1252, while the é of
    // the second has one. The box must show both names as they were written in UTF-8.
    for (const char* utf8 : {"\xC5\x8Ctaki.pdf", "caf\xC3\xA9.pdf"}) {
        folder.Write(utf8, "%PDF-1.4", true);
        QString shown;
        // OnRefused is left unset, so OpenDocument shows a modal box and does not return until it
        // is closed. The timer is therefore armed beforehand; it fires inside the box's own event
        // loop, reads the text and presses OK.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
        });
        EXPECT_FALSE(gui->OpenDocument(0, platform::Utf8ToCp1252(utf8), folder.Path.string())) << utf8;
        EXPECT_EQ(shown.toStdString(), "\"" + std::string(utf8) + "\" was not opened: it is a program.");
    }
}

TEST(ControlerGUI, ClipboardGetsTheMapPicture)
{
    auto gui = NewGUI();
    // Without a map there is nothing to copy, and the call reports that by returning false.
    EXPECT_FALSE(gui->CopyMapToClipboard(nullptr));
    TQMOMap map;
    map.SetSize(40, 20);
    QImage& shown = map.Buffer().Image();
    shown.fill(QColor(20, 90, 160));
    shown.setPixelColor(3, 4, QColor(250, 0, 0));
    ASSERT_TRUE(gui->CopyMapToClipboard(&map));
    // The clipboard may hand the picture back in another pixel format, and QImage's comparison
    // takes the format into account, so it is converted to that of the map's buffer first.
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(shown.format());
    EXPECT_EQ(copied, shown);
    // With a size given, the picture is scaled to it: the map of 40 by 20 comes out as 20 by 10.
    EXPECT_EQ(TB8ControlerGUI::MapPicture(&map, 20, 10).size(), QSize(20, 10));
}

TEST(ControlerGUI, CustomOverviewOfAWideMap)
{
    // Each view keeps its own overview; a test before may have left either.
    auto* projection = ProductProjection();
    // The file name depends on the current projection: the prefix is WM under mpEPSG3857 and TM
    // under mpNZTM, so an overview saved in one view is not picked up in the other.
    projection->CurrentProjection = mpEPSG3857;
    TempFolder folder;
    const std::string gui = (folder.Path / "GUI").string();
    EXPECT_EQ(fs::path(TB8ControlerGUI::CustomOverviewFile(gui)).filename(), "WMBrakonCustomOverviewV8.bmp");
    projection->CurrentProjection = mpNZTM;
    EXPECT_FALSE(TB8ControlerGUI::CustomOverviewAvailable(gui));
    // The picture is enlarged on saving: 300 by 150 becomes 400 by 200, a factor of 4/3 that keeps
    // the ratio of 2 to 1.
    QImage picture(300, 150, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 128, 0));
    const TRect view{17000000, 59000000, 18000000, 58500000};
    const std::string file = TB8ControlerGUI::CustomOverviewFile(gui);
    EXPECT_EQ(fs::path(file).filename(), "TMBrakonCustomOverviewV8.bmp");
    ASSERT_TRUE(TB8ControlerGUI::SaveCustomOverview(picture, view, file));
    EXPECT_TRUE(TB8ControlerGUI::CustomOverviewAvailable(gui));
    platform::TBitmap32 saved;
    ASSERT_TRUE(platform::LoadBitmapFile(saved, file));
    EXPECT_EQ(saved.Width(), 400);
    EXPECT_EQ(saved.Height(), 200);
    std::ifstream in(OverviewExtentFileName(file));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The extent file has one number to a line in the order top, left, bottom, right, whereas the
    // TRect above lists left, top, right, bottom. Anything that writes or reads this file has to
    // keep to that order.
    EXPECT_EQ(text, "59000000\n17000000\n58500000\n18000000\n");
    // No temporary files are left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(gui)) ++files;
    // The two files are the bitmap and its extent file.
    EXPECT_EQ(files, 2);
    // Saved again: a user's own files under the names the save once used for
    // its work files are left as they are.
    const std::vector<std::string> users = {file + ".tmp", OverviewExtentFileName(file) + ".tmp"};
    for (const std::string& name : users) std::ofstream(name, std::ios::binary) << "the user's own " << name;
    ASSERT_TRUE(TB8ControlerGUI::SaveCustomOverview(picture, view, file));
    for (const std::string& name : users) {
        std::ifstream user(name, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(user)), std::istreambuf_iterator<char>()),
                  "the user's own " + name);
    }
    files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(gui)) ++files;
    // The two files of the user plus the bitmap and the extent file, which the second save
    // replaced under their own names.
    EXPECT_EQ(files, 4);
    // A view without width writes nothing.
    EXPECT_FALSE(TB8ControlerGUI::SaveCustomOverview(picture, TRect{5, 10, 5, 0}, file));
    // Left and right of the refused view are both 5. The refusal comes before anything is
    // overwritten, so the extent of the last good save can still be read.
    TRect kept;
    EXPECT_TRUE(ReadOverviewExtentFile(file, kept));
    EXPECT_EQ(kept, view);
}

TEST(ControlerGUI, PanLimitsFollowTheProjection)
{
    auto* projection = ProductProjection();
    projection->CurrentProjection = mpNZTM;
    auto gui = NewGUI();
    // Subscribed first, so that the projection change posted further down reaches this controller.
    gui->SubscribeMessages();
    TQMOMap map;
    // Setting the map applies the limits of the current projection at once; no message is needed
    // for the first values.
    gui->SetMainMap(&map);
    EXPECT_EQ(map.LimitRect, projection->GetMapBounds());
    EXPECT_EQ(map.GetPaintStruc()->WrapHalfWidth, -1);
    projection->CurrentProjection = mpEPSG3857;
    // The projection object does not announce its own change here: the field is set first and the
    // message then makes the controller read it again.
    TB8ControlerMsg::Instance()->Post(nullptr, {msgProjectionChanged});
    // The right limit, 243744755, lies 43369672 beyond the half width of 200375083 checked next,
    // so panning may continue past that line. Under mpNZTM the half width was -1.
    EXPECT_EQ(map.LimitRect, (TRect{134869168, 2709572, 243744755, -102605168}));
    EXPECT_EQ(map.GetPaintStruc()->WrapHalfWidth, 200375083);
    gui->UnsubscribeMessages();
    delete projection;
}

TEST(ControlerGUI, OverviewMenuUsesTheCustomOverviewOnlyWhenItExists)
{
    TempFolder folder;
    const std::string gui = (folder.Path / "GUI").string();
    TB8OverviewMapper overview;
    overview.SetSize(100, 100);
    TQMOMap map;
    map.SetSize(80, 40);
    map.Buffer().Image().fill(QColor(200, 10, 10));
    // The last menu item saves the map's picture together with this view, so the map needs a size,
    // pixels and a view rectangle before the menu is used.
    map.SetViewRect(TRect{17000000, 59000000, 18000000, 58500000}, false, false);
    auto items = TB8ControlerGUI::OverviewMenu(&overview, &map, gui);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].Caption, "Use Default Overview");
    EXPECT_EQ(items[1].Caption, "Use Custom Overview");
    EXPECT_FALSE(items[1].Enabled);
    EXPECT_EQ(items[2].Caption, "-");
    EXPECT_EQ(items[3].Caption, "Set Custom Overview to Current View");
    items[0].OnClick(); // no default picture there: unchanged
    EXPECT_FALSE(overview.HasPicture());
    // Saves the current view as the custom overview and loads it into the overview mapper straight
    // away, extent included.
    items[3].OnClick();
    EXPECT_TRUE(overview.HasPicture());
    EXPECT_EQ(overview.GetPictureExtent(), map.GetViewRect());
    // The menu is built again because Enabled is worked out when the items are made; the list from
    // before the save would still say false.
    EXPECT_TRUE(TB8ControlerGUI::OverviewMenu(&overview, &map, gui)[1].Enabled);
}

} // namespace

// Follows one controller from attaching to detaching: the three centre panels are built, the
// services are handed theirs, and messages on the bus then drive the view.
TEST(ControlerGUI, AttachToFormBuildsTheCentreView)
{
    ProductProjection();
    std::vector<QWidget*> browser, tide;
    int registered = 0;
    // The services are one shared object, and the lambdas set below refer to locals of this test.
    // They are put back to an empty set at the end so that no later test calls into variables that
    // are gone.
    TB8GuiServices& services = TB8ControlerGUI::Services();
    services.AttachBrowserPanel = [&](QWidget* w) { browser.push_back(w); };
    services.AttachTidePanel = [&](QWidget* w) { tide.push_back(w); };
    services.RegisterMapbookProcessor = [&] { ++registered; };
    std::vector<std::string> opened;
    int closed = 0;
    services.OpenMapbook = [&](const std::string& name) { opened.push_back(name); };
    services.CloseMapbook = [&] { ++closed; };
    {
        // The window is declared before the controller, so at the end of the block the controller
        // is destroyed first, while the window and its panels still exist.
        QMainWindow form;
        form.resize(640, 480);
        auto gui = NewGUI();
        gui->AttachToForm(&form);
        ASSERT_NE(gui->GetCentreView(), nullptr);
        ASSERT_EQ(gui->GetCentreView()->count(), 3);
        EXPECT_EQ(gui->GetCentrePanel(0)->objectName(), "Main Map");
        EXPECT_EQ(gui->GetCentrePanel(1)->objectName(), "Browser Map");
        EXPECT_EQ(gui->GetCentrePanel(2)->objectName(), "Tide Viewer");
        EXPECT_EQ(browser, std::vector<QWidget*>{gui->GetCentrePanel(1)});
        EXPECT_EQ(tide, std::vector<QWidget*>{gui->GetCentrePanel(2)});
        EXPECT_EQ(registered, 1);
        ASSERT_NE(gui->GetMapper(), nullptr);
        EXPECT_EQ(gui->GetMapper()->Widget()->parentWidget(), gui->GetCentrePanel(0));
        EXPECT_EQ(gui->GetMainMap(), gui->GetMapper());
        EXPECT_EQ(TB8ControlerObjAccess::Instance()->Mapper, gui->GetMapper());
        EXPECT_EQ(gui->GetMapper()->GetHoverTimer().Interval(), 1000u);
        EXPECT_FALSE(gui->GetMapper()->LimitRect == kEmptyRect);

        std::vector<int32_t> views;
        TB8ControlerMsg::Instance()->AddIntHandler(&views, {msgMainViewChanged},
                                                   [&](void*, int32_t page) { views.push_back(page); });
        // The post reaches the controller through the bus, without a direct call: sidebar page 5
        // shows centre page 2 and page 0 leads back to 0, each followed by a view-changed message
        // with the new centre page.
        TB8ControlerMsg::Instance()->PostInt(nullptr, 5, {msgSidebarPageChanged});
        EXPECT_EQ(gui->GetCentreView()->currentIndex(), 2);
        TB8ControlerMsg::Instance()->PostInt(nullptr, 0, {msgSidebarPageChanged});
        EXPECT_EQ(views, (std::vector<int32_t>{2, 0}));
        TB8ControlerMsg::Instance()->RemoveHandlers(&views);

        int overlays = 0;
        TB8ControlerMsg::Instance()->AddNotifyHandler(&overlays, {msgMapOverlayChanged}, [&](void*) { ++overlays; });
        TB8ControlerMsg::Instance()->PostInt(nullptr, 2, {msgSetCoordinateDisplay});
        TB8ControlerMsg::Instance()->PostInt(nullptr, 7, {msgSetCoordinateDisplay}); // out of range: ignored
        TB8ControlerMsg::Instance()->RemoveHandlers(&overlays);
        EXPECT_EQ(overlays, 1);
        // Posted after the overlay handler has been removed, so putting the display back to 0 is
        // not counted.
        TB8ControlerMsg::Instance()->PostInt(nullptr, 0, {msgSetCoordinateDisplay});

        // The wait cursor is an application-wide override that lies on a stack, so a start message
        // needs its finish message; otherwise the cursor would stay for the whole program.
        TB8ControlerMsg::Instance()->Post(nullptr, {msgMapRenderStarted});
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        TB8ControlerMsg::Instance()->Post(nullptr, {msgMapRenderFinished});
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        EXPECT_EQ(TB8ControlerGUI::MapbookStatusText(""), "");
        // The folder and the extension are cut off, and an empty path gives an empty text instead
        // of empty quotes.
        EXPECT_EQ(TB8ControlerGUI::MapbookStatusText("/data/books/Otago Walks.bmb"), "'Otago Walks' open");

        // A close request closes the main window once the bus is left.
        form.show();
        TB8ControlerMsg::Instance()->Post(nullptr, {msgCloseApplication});
        EXPECT_TRUE(form.isVisible());
        QApplication::processEvents();
        EXPECT_FALSE(form.isVisible());

        // Opening and closing a map book are passed on to the services: the controller hands over
        // the posted name unchanged.
        TB8ControlerMsg::Instance()->PostText(nullptr, "Otago", {msgOpenMapbook});
        TB8ControlerMsg::Instance()->Post(nullptr, {msgCloseMapbook});
        EXPECT_EQ(opened, std::vector<std::string>{"Otago"});
        EXPECT_EQ(closed, 1);
        // Detaching also clears the mapper in the shared access object, which would otherwise keep
        // pointing at a widget about to be destroyed.
        gui->Detach();
        EXPECT_EQ(TB8ControlerObjAccess::Instance()->Mapper, nullptr);
    }
    services = TB8GuiServices();
}

TEST(ControlerGUI, TheRunningWindowShowsTheMainPageBesideTheMap)
{
    ProductProjection()->CurrentProjection = mpNZTM;
    // A sidebar left by another test would still have the pages it was made with, so it is dropped
    // before the class list is replaced. The list is saved here and restored at the end.
    TB8ControlerSidebarBase::ReleaseInstance();
    auto savedClasses = SidebarPageClasses();
    SidebarPageClasses() = {[](TB8ControlerSidebarBase* sidebar) {
        return std::unique_ptr<TB8CustomControlerSidebarPage>(new TB8SidebarPageMain(sidebar));
    }};
    {
        QMainWindow form;
        form.resize(1000, 700);
        auto gui = NewGUI();
        gui->AttachToForm(&form);
        gui->ToggleSidebar();
        auto* sidebar = TB8ControlerSidebarBase::AccessInstance(0);
        ASSERT_NE(sidebar, nullptr);
        auto* page = dynamic_cast<TB8SidebarPageMain*>(sidebar->FindPage(typeid(TB8SidebarPageMain)));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(static_cast<bool>(page->OnOverviewMenu));
        EXPECT_TRUE(page->LoadOverviewImage(std::string(BRAKON_SOURCE_DIR) + "/data/GUI/TMBrakonOverviewV8.bmp"));
        form.show();
        QApplication::processEvents();
        // The map sits right of the sidebar.
        EXPECT_GT(gui->GetMapper()->Widget()->mapTo(&form, QPoint(0, 0)).x(), page->Host()->width() - 1);
        // Writes a picture of the window when the variable names a folder; otherwise it has no
        // effect, and no check depends on it.
        if (const char* out = std::getenv("BRAKON_GRAB_DIR"))
            form.grab().save(QString(out) + "/main-window.png");
        gui->Detach();
    }
    TB8ControlerSidebarBase::ReleaseInstance();
    SidebarPageClasses() = savedClasses;
}

// The overview on the main page draws the main map's view from the first
// view on and follows every change of it: wheel notches, a coordinate jump,
// a history step and a drag. Each time its pixels are those of an overview
// painted afresh with the map's view, and differ from the step before.
TEST(ControlerGUI, TheOverviewDrawsEveryViewOfTheMainMap)
{
    ProductProjection()->CurrentProjection = mpNZTM;
    TB8ControlerSidebarBase::ReleaseInstance();
    auto savedClasses = SidebarPageClasses();
    SidebarPageClasses() = {[](TB8ControlerSidebarBase* sidebar) {
        return std::unique_ptr<TB8CustomControlerSidebarPage>(new TB8SidebarPageMain(sidebar));
    }};
    // A holder left by another test may have made its manager already.
    TB8ControlerMainMapInteractor::ReleaseInstance();
    TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteractionBasic>();
    TB8ControlerMapHistory* history = TB8ControlerMapHistory::Instance();
    // Started before the first view is posted, so that the views set below are recorded and Back()
    // has one to return to.
    history->Start(false);
    const std::string picture = std::string(BRAKON_SOURCE_DIR) + "/data/GUI/TMBrakonOverviewV8.bmp";
    {
        QMainWindow form;
        form.resize(1000, 700);
        auto gui = NewGUI();
        gui->AttachToForm(&form);
        gui->ToggleSidebar();
        auto* page = dynamic_cast<TB8SidebarPageMain*>(
            TB8ControlerSidebarBase::AccessInstance(0)->FindPage(typeid(TB8SidebarPageMain)));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->LoadOverviewImage(picture));
        form.show();
        QApplication::processEvents();
        auto* overview = dynamic_cast<TB8OverviewMapper*>(
            platform::TPaintBox32::FromWidget(form.findChild<QWidget*>("Overview")));
        ASSERT_NE(overview, nullptr);
        TB8Mapper* map = gui->GetMapper();
        QWidget* mapWidget = map->Widget();
        // The overview before the main window has posted a view; the first step is compared with
        // it. RGB32 drops the alpha channel, so the comparisons go by colour alone.
        QImage before = overview->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Lets pending messages and paints run, then compares the overview on the page with one
        // built from scratch at the same size, with the same picture and the map's present view. A
        // failed ASSERT leaves this lambda but not the test, and it requires the lambda to return
        // nothing.
        auto expectDrawn = [&](const std::string& step) {
            QApplication::processEvents();
            TB8OverviewMapper fresh;
            fresh.SetSize(overview->Width(), overview->Height());
            ASSERT_TRUE(fresh.LoadPictureFile(picture, true));
            fresh.SetViewRect(map->GetViewRect());
            platform::TBitmap32 want;
            want.SetSize(overview->Width(), overview->Height());
            fresh.PaintTo(want);
            // Without this check both pictures could agree simply because neither has a view
            // rectangle to draw.
            EXPECT_FALSE(fresh.GetViewPixRect() == kEmptyRect) << step;
            const QImage shown = overview->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(shown == want.Image().convertToFormat(QImage::Format_RGB32)) << step;
            EXPECT_FALSE(shown == before) << step << ": the picture did not change";
            // The next step is compared with this picture, so consecutive steps must lead to
            // visibly different views.
            before = shown;
        };
        // In Qt, button is the one that caused the event and held the ones down afterwards: a move
        // therefore passes NoButton with the right button held, and the release passes the right
        // button with none held. sendEvent delivers at once, so the map has handled the event on
        // return.
        auto mouse = [&](QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(x, y), QPointF(mapWidget->mapToGlobal(QPoint(x, y))), button, held,
                          Qt::NoModifier);
            QApplication::sendEvent(mapWidget, &e);
        };

        // The first view, as the main window sets it once shown.
        TB8ControlerMsg::Instance()->PostRect(nullptr, ProductProjection()->GetDefaultViewRect(), 0, {msgMapSetView});
        expectDrawn("first view");
        const QPoint centre(mapWidget->width() / 2, mapWidget->height() / 3);
        for (int notch = 1; notch <= 3; ++notch) {
            // An angle delta of 120 is one wheel notch in Qt; the pixel delta stays empty, as with
            // an ordinary mouse wheel.
            QWheelEvent wheel(QPointF(centre), QPointF(mapWidget->mapToGlobal(centre)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(mapWidget, &wheel);
            expectDrawn("wheel notch " + std::to_string(notch));
        }
        TB8ControlerMsg::Instance()->PostPoint(nullptr, {17489960, 54276245}, 0, {msgMapCenterOn}); // a jump
        expectDrawn("jump to coordinates");
        // Steps back from the jump to the view that the third wheel notch left.
        history->Back();
        expectDrawn("previous view");
        // The drag runs from (300, 300) by way of (330, 320) to (400, 350). The overview is
        // checked while the button is still down, so it has to follow the moves and not just the
        // release.
        mouse(QEvent::MouseButtonPress, 300, 300, Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseMove, 330, 320, Qt::NoButton, Qt::RightButton);
        mouse(QEvent::MouseMove, 400, 350, Qt::NoButton, Qt::RightButton);
        expectDrawn("during a drag");
        mouse(QEvent::MouseButtonRelease, 400, 350, Qt::RightButton, Qt::NoButton);
        TB8ControlerMsg::Instance()->PostRect(nullptr, ProductProjection()->GetDefaultViewRect(), 0, {msgMapSetView});
        expectDrawn("home view");
        gui->Detach();
    }
    // The window and the controller are gone by now. The shared holders are released one by one so
    // that the next test makes its own, and the page classes are restored last.
    history->Stop();
    TB8ControlerMapHistory::ReleaseInstance();
    TB8ControlerMainMapInteractor::ReleaseInstance();
    TB8ControlerSidebarBase::ReleaseInstance();
    SidebarPageClasses() = savedClasses;
}

TEST(ControlerGUI, WindowsAreMadeOnceAndTheWizardTakesFoldersWithChildren)
{
    auto gui = NewGUI();
    auto folder = NewItem<TQC>(nullptr, -1, "Roads");
    // A folder without children gives the wizard nothing to work on, so it is refused just like a
    // null pointer; once a child is added, the same folder is accepted.
    EXPECT_FALSE(gui->ShowFolderWizard(folder.get()));
    EXPECT_FALSE(gui->ShowFolderWizard(nullptr));
    folder->AdoptChild(NewItem<TQC>(nullptr, -1, "Highways"));
    EXPECT_TRUE(gui->ShowFolderWizard(folder.get()));
    TB8GuiRenderFolderWizardForm* wizard = gui->FolderWizard();
    EXPECT_EQ(wizard->Folder, folder.get());
    EXPECT_EQ(wizard->windowTitle(), "Render Folder Wizard");
    EXPECT_TRUE(wizard->isVisible());
    wizard->hide();
    // Hiding the wizard does not discard it: the accessor returns the same window, and the
    // properties dialog is likewise made once and reused.
    EXPECT_EQ(gui->FolderWizard(), wizard);
    EXPECT_EQ(gui->GotoPropertiesDialog(), gui->GotoPropertiesDialog());
    EXPECT_EQ(gui->GotoPropertiesDialog()->windowTitle(), "Goto Properties");
}

namespace {

// A module layer element whose kind (area, line, names only) is given, as
// its module layer's flags would give it.
class StyledLayer : public TB8RenderElementDMOVectorLayer {
public:
    StyledLayer(const std::string& name, bool area, bool line)
        : TB8RenderElementDMOVectorLayer(nullptr, -1, name), AreaKind(area), LineKind(line) {}
    // The two overrides answer from the constructor's arguments, as the element is made with no
    // module layer that could supply the kind.
    bool IsAreaLayer() override { return AreaKind; }
    bool IsLineLayer() override { return LineKind; }
    bool AreaKind, LineKind;
};

// Pixels of the picture within Tolerance of the colour (0x00BBGGRR) in every channel.
int CountNear(const QImage& img, TColor colour, int tolerance)
{
    // Red sits in the lowest byte: 0x123456 splits into red 0x56, green 0x34 and blue 0x12. With
    // tolerance 0 just the exact colour counts.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
                std::abs(qBlue(p) - b) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace

TEST(ControlerGUI, LegendSwatchesShowEachLayersOwnStyle)
{
    // The map's own styles: blue rivers, grey coastline, green land with a
    // darker shore, red town names; line and name layers keep a black fill
    // colour that the map never draws.
    struct Row {
        const char* name;
        bool area, line;
        TColor lineColour, fillColour, textColour;
        TColor shows;    // a colour the swatch must show
        int least;       // in at least this many pixels
        int tolerance;   // exact for pens and fills, loose for text
    };
    // Land is listed twice with the same style, once to find its fill and once its outline. Text
    // is smoothed at the edges, so the red of the towns may differ by 60: a red from 170 up with
    // green and blue up to 60 counts, and 4 such pixels are enough.
    const Row rows[] = {
        {"Rivers", false, true, RGBColor(40, 90, 230), 0, 0, RGBColor(40, 90, 230), 30, 0},
        {"Coastline", false, true, RGBColor(128, 128, 128), 0, 0, RGBColor(128, 128, 128), 30, 0},
        {"Land", true, false, RGBColor(30, 100, 30), RGBColor(200, 230, 180), 0, RGBColor(200, 230, 180), 200, 0},
        {"Land", true, false, RGBColor(30, 100, 30), RGBColor(200, 230, 180), 0, RGBColor(30, 100, 30), 60, 0},
        {"Caf\xE9 towns", false, false, RGBColor(0, 0, 0), 0, RGBColor(230, 0, 0), RGBColor(230, 0, 0), 4, 60},
    };
    for (const Row& r : rows) {
        StyledLayer layer(r.name, r.area, r.line);
        layer.SetFill(r.area);
        layer.SetLineColor(r.lineColour);
        layer.SetFillColor(r.fillColour);
        layer.SetTextColor(r.textColour);
        // The layer is passed twice, as when it is drawn in two passes; the legend must still have
        // a single row for it.
        TQCBaseRenderElement* drawn[] = {&layer, &layer};
        const std::vector<TB8LegendRow> legend = TB8ControlerGUI::CollectLegendRows(drawn, 2);
        ASSERT_EQ(legend.size(), 1u) << r.name;

        // The page as the viewer window shows it, read back from the screen.
        TB8GuiHTMLViewerForm viewer;
        viewer.SetLines(TB8ControlerGUI::LegendLines(TB8ControlerGUI::BuildLegendHtml(legend)));
        // A fixed window size keeps the pixel counts comparable, since the least numbers and the
        // limit for black are absolute.
        viewer.resize(467, 471);
        const QImage shown = viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GE(CountNear(shown, r.shows, r.tolerance), r.least) << r.name;
        // No solid black box: black only in the letters of the page (about 300 pixels).
        EXPECT_LT(CountNear(shown, 0, 0), 600) << r.name; // a swatch-sized box holds about 1200
        const QString text = viewer.HTMLViewer->toPlainText();
        // Layer names are held in code page 1252, where E9 is é, while Qt expects UTF-8, so the
        // name is converted before it is looked up in the page.
        EXPECT_TRUE(text.contains(QString::fromStdString(platform::Cp1252ToUtf8(r.name)))) << r.name;
    }
}

TEST(ControlerGUI, LegendOpensInTheViewerWindow)
{
    auto gui = NewGUI();
    StyledLayer rivers("Rivers", false, true);
    rivers.SetLineColor(RGBColor(40, 90, 230));
    TQCBaseRenderElement* drawn[] = {&rivers};
    std::string title, source;
    bool hasClose = false;
    // ShowLegend runs the viewer modally and returns once it is closed, so the timer is set first.
    // It collects the title, the source and the button's text while the window exists, then closes
    // it, and the checks follow afterwards.
    QTimer::singleShot(50, [&] {
        auto* viewer = dynamic_cast<TB8GuiHTMLViewerForm*>(QApplication::activeModalWidget());
        if (!viewer) return;
        title = viewer->windowTitle().toStdString();
        source = viewer->GetSource();
        hasClose = viewer->BtnClose && viewer->BtnClose->text() == "Close";
        viewer->BtnClose->click();
    });
    gui->ShowLegend(drawn, 1);
    EXPECT_EQ(title, "Brakon Map Legend");
    EXPECT_TRUE(hasClose);
    // The swatch of a row collected from a layer is a PNG held in the page itself, so the viewer
    // needs no image file; the rows filled by hand in the earlier legend test give coloured table
    // cells instead.
    EXPECT_NE(source.find("<img src=\"data:image/png;base64,"), std::string::npos);
    EXPECT_NE(source.find(">Rivers<"), std::string::npos);
}
