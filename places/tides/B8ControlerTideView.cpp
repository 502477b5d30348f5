/*
 * Joins the tide calendar and the port map to the containers that the shell provides, and to the
 * message bus. Containers may arrive at any time, but nothing is built until the main view first
 * changes; BuildViews then makes the calendar first and the map second, since the map is given a
 * pointer to the calendar. A port chosen by message goes to the calendar, whose change callback
 * redraws the map and informs the sidebar. Each view is dropped when its container is destroyed.
 */
#include "places/tides/B8ControlerTideView.h"

#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "places/tides/B8GuiTideViewMap.h"
#include "places/tides/QCMoonTidePanel.h"
#include "places/tides/QCMoonTides.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/core/Registry.h"
#include "platform/gui/Clock.h"
#include "platform/gui/EventErrors.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/mainwindow/B8GuiMainFm.h"

namespace {

// Puts a control into a container so that it fills it.
void FillContainer(QWidget* container, QWidget* control)
{
    if (!container->layout()) {
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    container->layout()->addWidget(control);
    control->show();
}

// Gives an empty string when there is no file controller, the name is not found or the path does
// not exist, so callers have one test for a missing picture.
std::string GuiFile(const std::string& name)
{
    TQControlerIO* io = TQControlerIO::AccessInstance(0);
    if (!io) return {};
    const std::string path = io->FindGUIFileEx(name, false);
    return !path.empty() && platform::FileExists(path) ? path : std::string();
}

} // namespace

// The controller is no QObject itself, so Guard stands in as the context of its connections: once
// Guard is destroyed, Qt no longer calls the lambdas that hold this.
TB8ControlerTideView::TB8ControlerTideView() : Guard(std::make_unique<QObject>()) {}

TB8ControlerTideView::~TB8ControlerTideView()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

// Before the views are built the panel is only remembered, and BuildViews makes the map later.
// Afterwards a new panel gets its map at once.
void TB8ControlerTideView::SetPortMapPanel(QWidget* panel)
{
    if (panel == MapContainer) return;
    PortMap.reset();
    MapContainer = panel;
    if (ViewsBuilt) BuildMap();
}

// When the old page was destroyed, TidePanel was reset but ViewsBuilt stayed true. Clearing the
// flag here lets the next main view change build the calendar in the new page.
void TB8ControlerTideView::SetPanelContainer(QWidget* container)
{
    if (container == PanelContainer) return;
    PanelContainer = container;
    if (!TidePanel) ViewsBuilt = false;
}

void TB8ControlerTideView::RegisterMessages()
{
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // A view that fails to build or a port that fails to show is reported
    // here, not thrown back into whoever posted.
    bus->AddIntHandler(this, {msgMainViewChanged},
                       [this](void*, int32_t) { platform::RunReportingErrors([this] { BuildViews(); }); });
    // The item arrives as void*, from which dynamic_cast cannot start, so it is first cast to
    // TQCItem*. Posters must therefore pass exactly that pointer type. Items that are not ports
    // are ignored.
    bus->AddItemHandler(this, {msgShowTidePort}, [this](void*, void* item, int32_t) {
        if (!TidePanel || !item) return;
        if (auto* port = dynamic_cast<TQCAbsPort*>(static_cast<TQCItem*>(item)))
            platform::RunReportingErrors([&] { TidePanel->SetPort(port); });
    });
}

// The handlers go first, before the early return, so they are removed even when no calendar was
// built and there are no colours to save.
void TB8ControlerTideView::Close()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (!TidePanel || !app) return;
    platform::Registry key(platform::RegRoot::CurrentUser);
    if (key.OpenKey(app->DefaultsKey(), true)) key.WriteString("Tide Viewer Colors", TidePanel->ColorsToText());
}

void TB8ControlerTideView::BuildViews()
{
    if (ViewsBuilt) return;
    // Set before the work, so a build that throws is reported once and not tried again at every
    // view change.
    ViewsBuilt = true;
    // Kept when the calendar is rebuilt. A failed load leaves it empty, and the panel is then
    // given null instead of the strip.
    if (!MoonStrip) {
        MoonStrip = std::make_unique<platform::TBitmap32>();
        if (const std::string strip = GuiFile("BrakonTVMP.bmp"); !strip.empty() && !platform::LoadBitmapFile(*MoonStrip, strip))
            MoonStrip->SetSize(0, 0);
    }
    if (PanelContainer && !TidePanel) {
        TidePanel = std::make_unique<TQCMoonTidePanel>(PanelContainer);
        // Qt emits destroyed before it deletes the child widgets, so the calendar is freed here by
        // its owner, and not a second time as a child of the page.
        QObject::connect(PanelContainer, &QObject::destroyed, Guard.get(), [this] {
            TidePanel.reset();
            PanelContainer = nullptr;
        });
        FillContainer(PanelContainer, TidePanel->Widget());
        TidePanel->IndentBorderStyle = ibsNone;
        TidePanel->SetBandHeights({40, 25, 35, 20, 10, 25, 10, 30});
        TidePanel->OnPortChanged = [this](TQCMoonTidePanel*) { PanelPortChanged(); };
        TidePanel->SetView(true, true, true, 5, std::floor(platform::Now()));
        TidePanel->BuildPopupMenu();
        TidePanel->EditView().LastYear = 2020; // the menu still reaches this year and the tables' last
        TidePanel->SetMoonStrip(MoonStrip->Empty() ? nullptr : MoonStrip.get());
        // The defaults stay in force unless the registry key opens and holds the value.
        std::string colors = kTideViewerColorsDefault;
        if (TQAppControl* app = TQAppControl::AccessInstance(0)) {
            platform::Registry key(platform::RegRoot::CurrentUser);
            if (key.OpenKeyReadOnly(app->DefaultsKey()) && key.ValueExists("Tide Viewer Colors"))
                colors = key.ReadString("Tide Viewer Colors");
        }
        TidePanel->ColorsFromText(colors);
        TB8ControlerDataAccess* data = TB8ControlerDataAccess::AccessInstance(0);
        // Shows the first child of the root if it is a port; with no root or no children the
        // calendar starts without one. PortMap may still be null at this point, which
        // PanelPortChanged allows for.
        if (TQC* root = data ? data->TidePortsRoot : nullptr; root && root->GetChildCount() > 0)
            if (auto* port = dynamic_cast<TQCAbsPort*>(root->GetChild(0))) TidePanel->SetPort(port);
    }
    BuildMap();
}

// Does nothing without a container or when a map exists, so both BuildViews and SetPortMapPanel
// can call it.
void TB8ControlerTideView::BuildMap()
{
    if (!MapContainer || PortMap) return;
    PortMap = std::make_unique<TB8GuiTideViewMap>(MapContainer);
    QObject::connect(MapContainer, &QObject::destroyed, Guard.get(), [this] {
        PortMap.reset();
        MapContainer = nullptr;
    });
    FillContainer(MapContainer, PortMap->Widget());
    PortMap->SetViewRect(TB8GuiTideViewMap::kFullExtent);
    PortMap->SetBackgroundColor(0x800000);
    if (const std::string overview = GuiFile("BrakonTVOV.bmp"); !overview.empty()) PortMap->LoadOverview(overview);
    TB8ControlerDataAccess* data = TB8ControlerDataAccess::AccessInstance(0);
    PortMap->SetPortRoot(data ? data->TidePortsRoot : nullptr);
    PortMap->SetPanel(TidePanel.get());
}

// The redraw moves the map's red mark to the new port. The post names this controller as sender
// and is left out when the calendar has no port.
void TB8ControlerTideView::PanelPortChanged()
{
    if (PortMap) PortMap->Invalidate();
    if (TidePanel && TidePanel->Port())
        TB8ControlerMsg::Instance()->PostItem(this, TidePanel->Port(), 0, {msgShowInSidebar});
}

void InstallTideViewer()
{
    // Being static, the pointer can be used by the lambdas below without a capture. A second call
    // keeps the same viewer and only sets the steps again.
    static TB8ControlerTideView* viewer = nullptr;
    if (!viewer) {
        viewer = new TB8ControlerTideView(); // lives as long as the program
        TB8ControlerTideViewBase::SetInstance(viewer);
    }
    TB8ControlerGUI::Services().AttachTidePanel = [](QWidget* panel) { viewer->SetPanelContainer(panel); };
    MainFormSubsystemSteps().StartTideView = [] { viewer->RegisterMessages(); };
    MainFormSubsystemSteps().StopTideView = [] { viewer->Close(); };
}
