#pragma once
// The product's action singleton, base part: the map-mode actions kept in
// step with the main map's interaction mode, the navigation and ruler
// actions, the coordinate step shared by "Jump to Map Coordinates..." and the
// commands that add a map marker, and AddAction, through which every feature
// controller puts its commands into the main window's one action list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/objects/MapGeomTypes.h"
#include "shell/actions/QActionControler.h"

class QAction;
class TB8GuiCoordinateForm;
namespace platform {
class TAction;
}
class TQC;

// What the actions call in the GUI controller and the sidebar; the GUI
// controller installs the real ones, tests install fakes. An empty function
// leaves its action disabled.
struct TB8ActionGuiServices {
    std::function<void()> ToggleSidebar;
    std::function<bool()> SidebarShown;
    // The selection of the main tree (map markers, locations, styles).
    std::function<TQC*()> MainTreeSelection;
};

class TB8ControlerActionBase {
public:
    using TFactory = std::function<std::unique_ptr<TB8ControlerActionBase>()>;

    // 0 the instance or none, 1 the instance (made by Factory on first use,
    // the base class when none is given), 2 forget it; any other request
    // raises EQSError.
    static TB8ControlerActionBase* AccessInstance(int request, TFactory factory = nullptr);
    static void ReleaseInstance();

    TB8ControlerActionBase();
    virtual ~TB8ControlerActionBase();
    TB8ControlerActionBase(const TB8ControlerActionBase&) = delete;
    TB8ControlerActionBase& operator=(const TB8ControlerActionBase&) = delete;

    // Builds the actions into List through Controler, stores the list and
    // follows the view and the interaction mode on the bus.
    void Install(TQActionControler& controler, TQActionList& list);
    // None until Install; then an action owned by the list, no hint.
    QAction* AddAction(const std::string& caption, int imageIndex, TQActionList::THandler onUpdate,
                       uint16_t shortCut, TQActionList::THandler onExecute);
    virtual void Release();

    // True when the user pressed OK with a coordinate that parsed; with the
    // box ticked a marker is made in Folder (or the default marker folder).
    // Point is the starting point and, on success, the point entered.
    bool ShowCoordinateDialog(const std::string& caption, TQC* folder, bool focusMarkerText,
                              bool addMarkerChecked, bool showMarkerFields, TPoint& point);
    // "Jump to Map Coordinates...": true when the map was moved.
    bool JumpToMapCoordinates();
    // The coordinate dialog for a new marker at Point, into the main tree's
    // selected marker folder or the default one.
    bool AddMapMarkerAt(TPoint point);

    // The first action of the list with this caption; none when missing.
    QAction* FindByCaption(const std::string& caption) const;
    // The map's menus hold the platform's menu actions: this one runs the
    // action (when enabled) under the action's caption; made once per action.
    platform::TAction* MenuAction(QAction* action);

    TQActionList* ActionList() const { return actionList_; }
    const std::vector<QAction*>& MapModeActions() const { return mapModeActions_; }
    const TRect& ViewRect() const { return viewRect_; }
    TPoint ViewCentre() const;

    QAction* actToggleSidebar = nullptr;
    QAction* actPreviousMapView = nullptr;
    QAction* actNextMapView = nullptr;
    QAction* actHomeMapView = nullptr;
    QAction* actJumpToMapCoordinates = nullptr;
    QAction* actClearRuler = nullptr;
    QAction* actRemoveLastPoint = nullptr;

    TB8ActionGuiServices Gui;
    // Seams: the default map-marker folder, the clock's "dd/mm/yy hh:nn:ss"
    // text, the default view of the current projection, and the modal run of
    // the coordinate form (true on OK).
    std::function<TQC*()> DefaultMarkerFolder;
    std::function<std::string()> NowText;
    std::function<TRect()> DefaultViewRect;
    std::function<bool(TB8GuiCoordinateForm&)> ExecuteCoordinateForm;
    // Tells the user why nothing was done.
    std::function<void(const std::string&)> ShowError;

protected:
    virtual void BuildActions(TQActionList& list);
    QAction* NewAction(TQActionList& list, uint16_t shortCut, const std::string& caption, const std::string& hint,
                       int imageIndex, TQActionList::THandler onUpdate, TQActionList::THandler onExecute);
    void RefreshMapModeActions();
    TB8GuiCoordinateForm& CoordinateForm();

    TQActionControler* controler_ = nullptr;

private:
    TQActionList* actionList_ = nullptr;
    std::vector<QAction*> mapModeActions_;
    void InstallHooks();
    void RemoveHooks();
    TRect viewRect_{-1, -1, -1, -1};
    bool hooksInstalled_ = false;
    std::vector<std::pair<QAction*, std::unique_ptr<platform::TAction>>> menuActions_;
    std::unique_ptr<TB8GuiCoordinateForm> coordinateForm_;
};

// "dd/mm/yy hh:nn:ss" of the local time now.
std::string ActionNowText();
