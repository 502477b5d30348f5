#pragma once
// The first sidebar page, the one a user sees at start: the map-mode
// buttons, the overview map, the pointer's coordinates, the place search
// box and, under a splitter, the main tree with its action bar.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/base/QGeom.h"
#include "platform/core/Types.h"
#include "shell/sidebar/B8ControlerSidebarBase.h"

class QLabel;
class QLineEdit;
class QSplitter;
class QToolButton;
class QWidget;
class TB8DefDataModule;
class TB8CurrentCoordPanel;
class TB8GuiCustomPanel;
class TB8OverviewMapper;
class TB8VTVManagerMain;
class TQCItem;
class TQCItemClass;
class TQSActionbar;
namespace platform {
class TPopupMenu;
class TMenuItem;
class TTimer;
}

// The place search as the page needs it (the search side installs the
// real one at start-up; without one nothing is searched).
class TB8SearchAccess {
public:
    virtual ~TB8SearchAccess() = default;
    // Limits the search to the view rectangle given with it.
    virtual void SetLimitToView(bool value) = 0;
    // 0 places, 1 owners, 2 companies.
    virtual void SetKind(int kind) = 0;
    // Fills the results root from result Start on; answers the count.
    virtual int Search(TQCItem* root, const std::string& text, const TRect& viewRect, int projection,
                       const TQCItemClass* resultClass, int start, bool capitaliseFirst) = 0;
    // What the last search said of a table it could not search (not
    // installed, unreadable, lacking fields); empty when none.
    virtual std::string Note() const { return std::string(); }

    static TB8SearchAccess* Installed();
    // Not owned; none uninstalls.
    static void Install(TB8SearchAccess* search);
};

class TB8SidebarPageMain : public TB8CustomControlerSidebarPage {
public:
    static constexpr uint32_t kSearchDelayMs = 1500;
    static constexpr int kTopPanelHeight = 300;
    static constexpr int kModeBarHeight = 50;
    static constexpr int kModeButtonWidth = 60;
    static constexpr int kCoordPanelHeight = 16;
    static constexpr int kSearchPanelHeight = 28;
    static constexpr int kSplitterHeight = 6;
    static constexpr int kActionBarHeight = 34;
    // The two ends of the gradient under the overview (TColor, 0x00BBGGRR).
    static constexpr TColor kGradientTop = 0x00F9EEEB;    // RGB 235 238 249
    static constexpr TColor kGradientBottom = 0x00D1C7C5; // RGB 197 199 209

    explicit TB8SidebarPageMain(TB8ControlerSidebarBase* sidebar);
    ~TB8SidebarPageMain() override;

    void AttachTo(QWidget* host) override;
    void Detach() override;
    void BuildControls(QWidget* host) override;
    void Activate() override;
    int GetImageIndex() override { return 0; }
    std::string GetCaption() override { return "&1 Search / Map Styles / Options"; }
    TB8VTVManagerBase* GetTreeManager() override;
    // False without an overview.
    bool LoadOverviewImage(const std::string& fileName);

    // Set by the GUI controller: the overview's menu button was clicked.
    std::function<void(TB8OverviewMapper* overview, TPoint screenPoint)> OnOverviewMenu;

    // ---- the search box
    // The text as typed: restarts the wait.
    void SearchTextChanged();
    void SearchTimerFired();
    // Enter in the box and the search button.
    void SearchNow();
    // A kind item of the menu (0 places, 1 owners, 2 companies).
    void ChooseKind(int tag);
    void ToggleWholeCountry();
    // The search box's grey text and tooltip: the map view or the whole country.
    void ShowSearchArea();
    void PopupSearchMenu();
    // Runs a search unless one runs or the text is blank.
    void RunSearch(const std::string& text);
    static std::string CaptionOfKind(int tag);

    int SearchKind() const;
    bool WholeCountry() const;
    bool IsSearching() const { return Searching; }
    const TRect& GetViewRect() const { return ViewRect; }

    TB8VTVManagerMain* GetMainTree() const { return MainTree.get(); }
    TB8OverviewMapper* GetOverview() const { return Overview.get(); }
    TB8CurrentCoordPanel* GetCoordPanel() const { return CoordPanel; }
    TB8GuiCustomPanel* GetSearchPanel() const { return SearchPanel; }
    QLineEdit* GetSearchEdit() const { return SearchEdit; }
    QToolButton* GetSearchButton() const { return SearchButton; }
    QToolButton* GetDropDownButton() const { return DropDownButton; }
    QWidget* GetTopPanel() const { return TopPanel; }
    QWidget* GetBottomPanel() const { return BottomPanel; }
    QLabel* GetSearchNote() const { return SearchNote; }
    QSplitter* GetSplitter() const { return Splitter; }
    TQSActionbar* GetModeBar() const { return ModeBar.get(); }
    TQSActionbar* GetActionBar() const { return ActionBar.get(); }
    platform::TPopupMenu* GetSearchMenu() const { return SearchMenu.get(); }
    platform::TTimer* GetSearchTimer() const { return SearchTimer.get(); }
    // The results root the search fills; the data manager's when not set.
    TQCItem* ResultsRoot = nullptr;
    // The image module; the application's when not set.
    TB8DefDataModule* Module = nullptr;

private:
    TRect ViewRect = kEmptyRect;
    QToolButton* SearchButton = nullptr;
    std::unique_ptr<TB8VTVManagerMain> MainTree;
    QLineEdit* SearchEdit = nullptr;
    platform::TMenuItem* WholeCountryItem = nullptr;
    // Whether the whole country is searched; the item's tick shows it. Kept
    // here, not read from the tick: the menu flips a checkable item's tick
    // itself before its click arrives.
    bool WholeCountryOn = false;
    std::unique_ptr<platform::TPopupMenu> SearchMenu;
    QToolButton* DropDownButton = nullptr;
    std::unique_ptr<platform::TTimer> SearchTimer;
    // The paint boxes belong to the page; their widgets may go first with the host.
    std::unique_ptr<TB8OverviewMapper> Overview;
    TB8CurrentCoordPanel* CoordPanel = nullptr;
    bool Searching = false;

    int SearchButtonTag = 0;
    QWidget* TopPanel = nullptr;
    QWidget* BottomPanel = nullptr;
    // What the search says of a table it could not search, wrapped whole
    // over the tree (the results' row is too narrow for it); hidden when
    // there is nothing to say.
    QLabel* SearchNote = nullptr;
    void ShowSearchNote(const std::string& note);
    QSplitter* Splitter = nullptr;
    // The tree's least room: the action bar, the search note when shown,
    // and kLeastTreeRows rows.
    static constexpr int kLeastTreeRows = 10;
    int LeastBottomHeight() const;
    // Until the user moves the splitter, the overview gives up room so that
    // the tree keeps its least room whatever the page's height.
    void FitSplitter();
    bool SplitterMoved = false;
    TB8GuiCustomPanel* SearchPanel = nullptr;
    std::unique_ptr<TQSActionbar> ModeBar;
    std::unique_ptr<TQSActionbar> ActionBar;
};
