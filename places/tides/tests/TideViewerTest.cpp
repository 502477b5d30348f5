// The tide viewer: the port map and the controller that builds the views.
#include "places/tides/B8ControlerTideView.h"

#include <gtest/gtest.h>

#include "places/tides/tests/support/TideBlockBuilder.h"

#include <QWidget>

#include <filesystem>
#include <fstream>

#include "display/view/tests/support/FakeClock.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QCaptions.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "places/tides/B8GuiTideViewMap.h"
#include "places/tides/B8QCTideData.h"
#include "places/tides/QCMoonTidePanel.h"
#include "foundation/files/QControlerIO.h"
#include "platform/core/Files.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Menus.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

// Every case rewrites the same file and reads it back. The four lines fill the second, first,
// fourth and third members of TRect in that order, so 68128523 on line one comes back as the
// second member.
TEST(TideViewer, OverviewExtentFile)
{
    testsupport::TempDir dir;
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c : {Case{"68128523\n19532726\n52902374\n30371278\n", true},
                          {"68128523\r\n19532726\r\n52902374\r\n30371278\r\n", true},
                          {"68128523\n19532726\n52902374\n30371278", true},
                          {"68128523\n19532726\n52902374\n30371278\n1\n", false}, // five lines
                          {"68128523\n19532726\n52902374\n", false},
                          {"68128523\n19532726\n52902374\n3037127a\n", false},
                          {"68128523\n19532726\n\n30371278\n", false},
                          {"", false}}) {
        const std::string path = dir / "x.bpr";
        // The unnamed stream closes at the end of this statement, so the text is on file before it
        // is read. Binary mode keeps the "\r\n" case as written, and opening truncates what the
        // case before left.
        std::ofstream(path, std::ios::binary) << c.text;
        TRect extent{};
        EXPECT_EQ(ReadOverviewExtent(path, extent), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(extent, (TRect{19532726, 68128523, 30371278, 52902374}));
        }
    }
    TRect extent{};
    EXPECT_FALSE(ReadOverviewExtent(dir / "missing.bpr", extent));
}

// A small port tree for the tests below. The root is declared first because the initialisers of
// the three ports add to it, and members are initialised in order of declaration. The port
// pointers own nothing.
struct Ports {
    std::unique_ptr<TB8TideDataPortsRoot> root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    // The class given must derive from TQCAbsPort: for another the cast gives null, and the next
    // lines use the result unchecked.
    TQCAbsPort* Add(TQC* parent, const TQCItemClass* cls, const char* name, double e, double n)
    {
        auto* p = dynamic_cast<TQCAbsPort*>(parent->AddChildOfClass(cls));
        p->SetDisplayName(name);
        p->SetValue(TQCAbsPort::piEasting, e);
        p->SetValue(TQCAbsPort::piNorthing, n);
        return p;
    }
    TQCAbsPort* wellington = Add(root.get(), &TB8TideDataStandardPort::StaticClass(), "Wellington", 2659000, 5990000);
    // Porirua is a child of Wellington at the very same coordinates, so distance alone cannot tell
    // the two apart.
    TQCAbsPort* porirua = Add(wellington, &TB8TideDataSecondaryPort::StaticClass(), "Porirua", 2659000, 5990000);
    TQCAbsPort* auckland = Add(root.get(), &TB8TideDataStandardPort::StaticClass(), "Auckland", 2667000, 6482000);
};

TEST(TideViewer, MapNamesAndPicksTheNearestPort)
{
    Ports ports;
    TQCMoonTidePanel panel;
    panel.SetSize(400, 300);
    TB8GuiTideViewMap map;
    map.SetSize(250, 250);
    map.SetViewRect(TB8GuiTideViewMap::kFullExtent);
    // The tolerances further down divide by the scale, so the test stops here if it is not
    // positive.
    ASSERT_GT(map.Scale(), 0);
    map.HoverAt(100, 100);
    EXPECT_EQ(panel.Message(), ""); // nothing without a port root and a panel
    map.SetPortRoot(ports.root.get());
    map.SetPanel(&panel);
    // Map coordinates are ten times a port's easting and northing: Auckland's 2667000 and 6482000
    // become X 26670000 and Y 64820000.
    const TPoint auckland = map.WorldToPixel({26670000, 64820000});
    const TPoint wellington = map.WorldToPixel({26590000, 59900000});
    EXPECT_TRUE(auckland.X >= 0 && auckland.X < 250 && auckland.Y >= 0 && auckland.Y < 250);
    // Two pixels right and one up from the port: hovering need not hit its exact pixel.
    map.HoverAt(auckland.X + 2, auckland.Y - 1);
    EXPECT_EQ(panel.Message(), "Click to view tides for Auckland");
    // The standard port and its secondary port share a place: the first in tree order.
    map.HoverAt(wellington.X, wellington.Y);
    EXPECT_EQ(panel.Message(), "Click to view tides for Wellington");
    map.Leave();
    EXPECT_EQ(panel.Message(), "");
    // Standard ports lime, secondary ones yellow (drawn later, on top).
    QImage img = map.Widget()->grab().toImage();
    // The mask drops the alpha byte, leaving red, green and blue to compare.
    EXPECT_EQ(img.pixel(auckland.X, auckland.Y) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(img.pixel(wellington.X, wellington.Y) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(img.pixel(30, 230) & 0xFFFFFF, 0x000080u); // navy background
    map.ClickAt(auckland.X, auckland.Y);
    EXPECT_EQ(panel.Port(), ports.auckland);
    // A pixel back to the world lands within a pixel's width.
    const TPoint back = map.PixelToWorld(auckland);
    // One pixel covers 1 / Scale() world units; the extra 1 leaves room for rounding to whole
    // coordinates.
    EXPECT_NEAR(back.X, 26670000, 1 / map.Scale() + 1);
    EXPECT_NEAR(back.Y, 64820000, 1 / map.Scale() + 1);
    // The panel's port red.
    map.Invalidate();
    // The picture must be taken again after the click: the same pixel was lime before Auckland
    // became the panel's port.
    img = map.Widget()->grab().toImage();
    EXPECT_EQ(img.pixel(auckland.X, auckland.Y) & 0xFFFFFF, 0xFF0000u);
}

// Gives each test a viewer, a port tree, a scratch registry and a fixed clock. The program's
// singletons are shared by the whole process, so SetUp fills them and TearDown empties them again
// for the next test.
class TideViewerController : public ::testing::Test {
protected:
    testsupport::ScratchRegistry registry;
    FakeClock clock;
    Ports ports;
    QWidget centre, sidebar;
    std::unique_ptr<TB8ControlerTideView> viewer = std::make_unique<TB8ControlerTideView>();
    // Each msgShowInSidebar received, as its item and value, in order of arrival.
    std::vector<std::pair<void*, int32_t>> shown;

    void SetUp() override
    {
        // The fake clock counts milliseconds from its base day. The 0.4 is a fraction of a day,
        // 9.6 hours, so the time is 09:36 on 2 January 2027.
        clock.SetMs((EncodeDate(2027, 1, 2) + 0.4 - FakeClock::kBaseDay) * platform::kMSecsPerDay);
        TQAppControl::Instance();
        TB8DataAccessRoots roots{};
        roots.TidePorts = ports.root.get();
        TB8ControlerDataAccess::Instance()->SetRoots(roots);
        centre.resize(800, 400);
        sidebar.resize(250, 250);
        // The fixture's address is the key under which TearDown removes the handler again. The
        // lambda captures the fixture, so it must not stay registered after the test.
        TB8ControlerMsg::Instance()->AddItemHandler(this, {msgShowInSidebar},
                                                    [this](void*, void* item, int32_t v) { shown.push_back({item, v}); });
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        // Member destructors run only after TearDown, when the singletons are already released;
        // resetting here destroys the viewer while they still exist.
        viewer.reset();
        TB8ControlerDataAccess::ReleaseInstance();
        TQAppControl::ReleaseInstance();
    }
};

TEST_F(TideViewerController, BuildsOnceOnTheFirstViewChange)
{
    viewer->SetPanelContainer(&centre);
    viewer->SetPortMapPanel(&sidebar);
    viewer->RegisterMessages();
    // Containers and registered messages alone build nothing; the calendar waits for the first
    // msgMainViewChanged.
    EXPECT_EQ(viewer->Panel(), nullptr);
    TB8ControlerMsg::Instance()->PostInt(this, 2, {msgMainViewChanged});
    TQCMoonTidePanel* panel = viewer->Panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(viewer->Map(), nullptr);
    EXPECT_EQ(panel->Widget()->parentWidget(), &centre);
    EXPECT_EQ(viewer->Map()->Widget()->parentWidget(), &sidebar);
    TB8ControlerMsg::Instance()->PostInt(this, 0, {msgMainViewChanged});
    EXPECT_EQ(viewer->Panel(), panel);
    // The first port shows; its choice is posted to the sidebar with value 0.
    EXPECT_EQ(panel->Port(), ports.wellington);
    // Checked after both view changes, so the count also shows that the second one posted no
    // further choice. It must hold before shown[0] is read.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<void*, int32_t>{ports.wellington, 0}));
    // Built on 2 January the view ends with the old year.
    EXPECT_EQ(panel->GetView().ViewStart, EncodeDate(2026, 12, 27));
    // Five days from 27 December are the 27th to the 31st, so 1 January is already outside.
    EXPECT_EQ(panel->GetView().ViewSpan, 5);
    // The viewer's message band colour.
    EXPECT_EQ(panel->GetColor(tcBandMessage), 15395562);
    // The right-button menu is ready; the year menu reaches the clock's year past the viewer's 2020.
    EXPECT_NE(panel->PopupMenu(), nullptr);
    panel->BuildYearMenu();
    // One entry for each year from 2001 to 2027, both included: 27 in all.
    EXPECT_EQ(panel->YearMenu()->Items().Count(), 2027 - 2001 + 1);
    // The tide page's button and double click.
    TB8ControlerMsg::Instance()->PostItem(this, ports.porirua, 0, {msgShowTidePort});
    EXPECT_EQ(panel->Port(), ports.porirua);
    // The root is no port, so this message must leave Porirua in place.
    TB8ControlerMsg::Instance()->PostItem(this, ports.root.get(), 0, {msgShowTidePort});
    EXPECT_EQ(panel->Port(), ports.porirua);
}

// Follows the colours through the registry: one viewer writes them on closing, another reads them
// when it builds its panel.
TEST_F(TideViewerController, CloseWritesTheColoursEvenUnchanged)
{
    viewer->SetPanelContainer(&centre);
    viewer->RegisterMessages();
    TB8ControlerMsg::Instance()->PostInt(this, 2, {msgMainViewChanged});
    ASSERT_NE(viewer->Panel(), nullptr);
    viewer->Close();
    platform::Registry key;
    ASSERT_TRUE(key.OpenKeyReadOnly(TQAppControl::Instance()->DefaultsKey()));
    EXPECT_EQ(key.ReadString("Tide Viewer Colors"), kTideViewerColorsDefault);
    // After closing, messages reach it no more.
    TB8ControlerMsg::Instance()->PostItem(this, ports.auckland, 0, {msgShowTidePort});
    // Auckland was not shown before, so finding it here would mean the message still arrived. The
    // panel itself outlives Close.
    EXPECT_NE(viewer->Panel()->Port(), ports.auckland);
    // A stored text is read back by the next viewer.
    key.CloseKey();
    platform::Registry write;
    ASSERT_TRUE(write.OpenKey(TQAppControl::Instance()->DefaultsKey(), true));
    // Nineteen numbers that differ from one another, so a colour lost or out of place would change
    // the text compared below.
    write.WriteString("Tide Viewer Colors", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
    write.CloseKey();
    // Declared before the viewer, so the viewer is destroyed first, while its container still
    // exists.
    QWidget other;
    TB8ControlerTideView next;
    next.SetPanelContainer(&other);
    next.BuildViews();
    EXPECT_EQ(next.Panel()->ColorsToText(), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
}

// A QWidget deletes its children with it, so the viewer must drop its pointers when a container
// goes and be able to build again in another.
TEST_F(TideViewerController, ContainersThatGoTakeTheirViews)
{
    auto page = std::make_unique<QWidget>();
    viewer->SetPortMapPanel(page.get());
    // No panel container is set yet, so only the map is built.
    viewer->BuildViews();
    ASSERT_NE(viewer->Map(), nullptr);
    page.reset();
    EXPECT_EQ(viewer->Map(), nullptr);
    viewer->SetPortMapPanel(nullptr);
    auto again = std::make_unique<QWidget>();
    viewer->SetPortMapPanel(again.get());
    // The map returns as soon as it gets a container, with no further BuildViews; the calendar
    // below waits for a view change instead.
    EXPECT_NE(viewer->Map(), nullptr);
    // A window that goes takes the calendar; the next window's page gets a new one.
    auto firstPage = std::make_unique<QWidget>();
    viewer->SetPanelContainer(firstPage.get());
    viewer->RegisterMessages();
    EXPECT_EQ(viewer->Panel(), nullptr); // not until the centre switches
    // This page goes before any calendar was built in it, and the viewer must still accept the
    // next one.
    firstPage.reset();
    auto nextPage = std::make_unique<QWidget>();
    viewer->SetPanelContainer(nextPage.get());
    TB8ControlerMsg::Instance()->PostInt(this, 2, {msgMainViewChanged});
    ASSERT_NE(viewer->Panel(), nullptr);
    EXPECT_EQ(viewer->Panel()->Widget()->parentWidget(), nextPage.get());
    nextPage.reset();
    EXPECT_EQ(viewer->Panel(), nullptr);
}

// The moon strip comes from the GUI folder the file locator names; without
// one the panel draws the phases itself.
TEST_F(TideViewerController, MoonStripFromTheGuiFolder)
{
    testsupport::TempDir dir;
    // The current directory belongs to the whole process, so it is kept here to be put back later.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path()); // the locator's bare names resolve here
    TQControlerIO::Instance();
    {
        // No GUI folder exists yet, so this viewer finds no strip. The block ends its life before
        // the file is written.
        QWidget none;
        TB8ControlerTideView viewer;
        viewer.SetPanelContainer(&none);
        viewer.BuildViews();
        EXPECT_EQ(viewer.Panel()->GetMoonStrip(), nullptr);
    }
    platform::TBitmap32 strip;
    // 192 by 24 pixels, eight squares side by side.
    strip.SetSize(8 * 24, 24);
    strip.Clear(0xFF336699);
    // The folder must exist before the bitmap can be saved into it.
    platform::ForceDirectories(dir / "GUI");
    ASSERT_TRUE(platform::SaveBitmapFile(strip, dir / "GUI/BrakonTVMP.bmp"));
    QWidget page;
    TB8ControlerTideView viewer;
    viewer.SetPanelContainer(&page);
    viewer.BuildViews();
    const platform::TBitmap32* used = viewer.Panel()->GetMoonStrip();
    delete TQControlerIO::AccessInstance(0);
    // Put back before the next ASSERT, which would leave the test at once if it failed.
    std::filesystem::current_path(before);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->Width(), 8 * 24);
    EXPECT_EQ(used->Height(), 24);
    EXPECT_EQ(used->Pixel(5, 5) & 0xFFFFFF, 0x336699u);
}

} // namespace
