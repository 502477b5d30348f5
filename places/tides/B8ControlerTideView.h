#pragma once
// The tide viewer: builds the tide calendar in the centre's "Tide Viewer"
// page and the port map in the sidebar's tide page when the centre first
// switches, shows the port a message asks for, and keeps the calendar's
// colours in the registry ("Tide Viewer Colors" under the defaults key).
#include <memory>

#include "shell/sidebar/pages/B8SidebarPageServices.h"

class QObject;
class QWidget;
class TQCMoonTidePanel;
class TB8GuiTideViewMap;
namespace platform {
class TBitmap32;
}

inline constexpr const char* kTideViewerColorsDefault =
    "3211264,15395562,12632256,16777215,3211264,12632256,16777215,3211264,16777215,3211264,13525831,12632256,"
    "14275403,7656008,7427835,3211264,10222335,0,8421504";

class TB8ControlerTideView : public TB8ControlerTideViewBase {
public:
    TB8ControlerTideView();
    ~TB8ControlerTideView() override;

    // The sidebar's 250-pixel panel at the top of the tide page; none when it goes.
    void SetPortMapPanel(QWidget* panel) override;
    // The centre's "Tide Viewer" page; a new window's page, once the old
    // one has gone with its calendar, has the views built again.
    void SetPanelContainer(QWidget* container);
    void RegisterMessages();
    void Close();
    void BuildViews();

    TQCMoonTidePanel* Panel() const { return TidePanel.get(); }
    TB8GuiTideViewMap* Map() const { return PortMap.get(); }
    bool Built() const { return ViewsBuilt; }

private:
    void PanelPortChanged();
    void BuildMap();

    QWidget* PanelContainer = nullptr;
    QWidget* MapContainer = nullptr;
    // Receives the containers' going while the controller lives.
    std::unique_ptr<QObject> Guard;
    // Dropped when their containers go.
    std::unique_ptr<TQCMoonTidePanel> TidePanel;
    std::unique_ptr<TB8GuiTideViewMap> PortMap;
    bool ViewsBuilt = false;
    // The moon pictures the panel draws from, loaded once; empty without the file.
    std::unique_ptr<platform::TBitmap32> MoonStrip;
};

// Sets the tide viewer as the one the sidebar and the main window use.
void InstallTideViewer();
