#pragma once
// The product's full action table: after the base's mode, navigation and
// ruler actions, every command of the sidebar trees, the map's menus and
// the main menu, each found again by its id. A command whose effect is not
// installed is disabled, never a silent no-op: the features that carry out
// a command (GPS, GPX, shapefiles, routes, search, animation, the GUI
// controller) install its effect under the command's id.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/actions/B8ControlerActionBase.h"

class TQC;
class TQCItem;
class TQCItemClass;
class TB8GuiMGTMProjectionForm;
class TB8GuiNodeFormBase;
class TB8GuiQMOFieldsEditForm;

// One command's work and its enabling rule (none: enabled while installed).
struct TB8ActionEffect {
    std::function<void()> Execute;
    std::function<bool()> Enabled;
};

// Sidebar pages the commands act on; -1 the page shown.
enum TB8ActionPage { apCurrent = -1, apMain = 0, apMyData = 1, apMapLayers = 4 };

// A row of the table: the id the command is found by, what it shows, and
// the name of its enabling rule ("" when it has none).
struct TB8ActionRow {
    const char* Id;
    const char* Caption;
    const char* Hint;
    uint16_t ShortCut;
    int Image;
    const char* Rule;
};
const TB8ActionRow* ActionTableRows(int& count);

// The trip planner's side of the route commands (routes live above this
// library); with any of them empty the route commands stay disabled.
struct TB8ActionTripServices {
    std::function<int()> WaypointCount;
    std::function<bool()> TripSolved;
    std::function<void()> SolveTrip;
    std::function<void()> ClearTrip;
    std::function<void()> ClearWaypoints;
};

class TB8ControlerAction : public TB8ControlerActionBase {
public:
    TB8ControlerAction();
    ~TB8ControlerAction() override;

    // The action made for the row with this id; none when absent.
    QAction* Action(const std::string& id) const;

    // Effects by command id; the table installs those it can do itself.
    // Entries are replaced, never removed (an empty one disables its
    // command): each action keeps its entry from Install on.
    std::map<std::string, TB8ActionEffect> Effects;

    // The GUI controller's side of the commands; empty ones leave their
    // commands disabled.
    std::function<TQCItem*(int page)> GetSelection;
    std::function<void(int page)> DeleteSelectedInPage;
    std::function<void()> CopyMapToClipboard;
    std::function<void()> ShowLegend;
    std::function<void(int delta)> ChangeFontSize;
    // Yes/No question (true on Yes) and an information box.
    std::function<bool(const std::string&)> Confirm;
    std::function<void(const std::string&)> ShowInfo;
    TB8ActionTripServices Trip;
    // Modal runs (true on OK) of the data projection form, the layer fields
    // editor and the node property dialogs; tests answer without a window.
    std::function<bool(TB8GuiMGTMProjectionForm&)> ExecuteProjectionForm;
    std::function<bool(TB8GuiQMOFieldsEditForm&)> ExecuteFieldsForm;
    std::function<bool(TB8GuiNodeFormBase&)> ExecuteNodeForm;
    // The GUI controller's render-folder wizard and goto-properties window,
    // each given its item and shown.
    std::function<void(TQC*)> ShowFolderWizard;
    std::function<void(TQCItem*)> ShowGotoProperties;

    // "Data Projection Conversion" and "Map Layer Fields", made on first use.
    TB8GuiMGTMProjectionForm& ProjectionForm();
    TB8GuiQMOFieldsEditForm& FieldsForm();

    // The user's folder export and import, each for exactly its folder
    // class: Tag is the file extension, Description the filter's name. The
    // import asks for the file's grid unless it is known to be NZMG.
    void ExportFolder(TQCItem* item, const TQCItemClass* folderClass, const std::string& tag,
                      const std::string& description);
    void ImportFolder(TQCItem* item, const TQCItemClass* folderClass, const std::string& tag,
                      const std::string& description, bool fileIsNZMG = false);
    // "New Map Style": the style added, none when nothing was saved.
    TQCItem* SaveNewMapStyle();

    // Adds a child of Class to the selection of Page when the selection may
    // hold one, and asks the sidebar to show it with Flags; the child or none.
    TQCItem* AddChildToSelection(int page, const TQCItemClass* cls, int32_t flags);

protected:
    void BuildActions(TQActionList& list) override;

private:
    void InstallOwnEffects();
    void InstallDataEffects();
    void InstallEditingEffects();
    void InstallFolderEffects();
    void InstallNodeEffects();
    static bool IsEnabled(const TB8ActionEffect& effect);
    std::map<std::string, QAction*> byId_;
    std::unique_ptr<TB8GuiMGTMProjectionForm> projectionForm_;
    std::unique_ptr<TB8GuiQMOFieldsEditForm> fieldsForm_;
};
