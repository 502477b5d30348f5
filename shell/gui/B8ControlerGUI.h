#pragma once
// The product's GUI controller over the sidebar-owning base: keeps the
// centre view (main map, browser map, tide viewer) in step with the sidebar
// page, answers the bus messages about the main window as a whole (show in
// sidebar, window state, tree font size), builds the map legend, opens
// documents within the safety rule below, copies the map picture to the
// clipboard and keeps the custom overview.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "foundation/base/QStrUtils.h"
#include "platform/core/Types.h"
#include "shell/sidebar/B8ControlerGUIBase.h"

class QStackedWidget;
class QWidget;
class TB8GuiGotoPropertiesDialog;
class TB8GuiRenderFolderWizardForm;
class TB8Mapper;
class TQCItem;
class TB8ManagerSelect;
class TQRenderSurface;
class TB8OverviewMapper;
class TQCBaseRenderElement;
class TQMOBaseMapper;

// One row of the legend: the layer's line and fill colours (0x00BBGGRR), its
// name, whether it fills areas, its text colour and font, and its sample as
// drawn on the map (a PNG picture, base64; empty for none).
struct TB8LegendRow {
    TColor LineColor = 0;
    TColor FillColor = 0;
    std::string Name;
    bool Area = true;
    TColor TextColor = 0;
    std::string TextFont;
    std::string Swatch;
};

// What the centre view needs of the subsystems above the shell, installed
// by them at start-up; each does nothing until installed.
struct TB8GuiServices {
    // The online map and the tide viewer take their centre pages' panels.
    std::function<void(QWidget* panel)> AttachBrowserPanel;
    std::function<void(QWidget* panel)> AttachTidePanel;
    // The map books: the open book's file ("" when none), opening the book
    // named (the sidebar already shows the map-book page), closing it, and
    // registering the map-book command processor (called with the map-book
    // data item and its map-object list, none before the books exist).
    std::function<std::string()> OpenMapbookFile;
    std::function<void(const std::string& name)> OpenMapbook;
    std::function<void()> CloseMapbook;
    std::function<void()> RegisterMapbookProcessor;
    // The legal and title lines of a parcel for the map's selection menu
    // (the appellation file's path, the parcel identifier, the lines out).
    std::function<bool(const std::string& appPath, int32_t parcel, TQStringList& lines)> ParcelLegalInfo;
};

class TB8ControlerGUI : public TB8ControlerGUIBase {
public:
    static std::unique_ptr<TB8ControlerGUIBase> New();
    ~TB8ControlerGUI() override;
    static TB8GuiServices& Services();

    // Builds the centre view on the main window (called after the window's
    // controls exist): the three pages, the main map on the first with the
    // render surface over the application's render queue and the selection
    // manager, and the bus handlers about the window as a whole.
    void AttachToForm(QWidget* form) override;
    void Detach() override;
    QStackedWidget* GetCentreView() const { return CentreView; }
    QWidget* GetCentrePanel(int index) const;
    TB8Mapper* GetMapper() const { return Mapper.get(); }
    TQRenderSurface* GetRenderSurface() const { return Surface.get(); }
    // The "Mapbooks" folder's status: "'" + the open book's name + "' open",
    // or empty without an open book.
    void UpdateMapbookStatus();
    static std::string MapbookStatusText(const std::string& openBookFile);

    // Centre pages: 0 "Main Map", 1 "Browser Map", 2 "Tide Viewer".
    static int CentrePageFor(int sidebarPage);
    // The sidebar's show flags in a message value's low bits, and the child
    // index in its high word (less one).
    static TB8ShowItemFlags ShowFlagsFromValue(int32_t value, int& childIndex);
    // Qt window states for the show commands 0 hide, 5 show, 3 maximise,
    // 6 minimise, 9 restore; false for any other value.
    static bool ApplyWindowState(QWidget* window, int32_t value);

    // Shows the centre page that belongs to the sidebar page; posts whether
    // the main map is shown when the centre page changed.
    void SidebarPageChanged(int sidebarPage);
    int GetCentrePage() const { return CentrePage; }
    // Clamped to the setting's range; every page gets it, the setting
    // stores it (without notification) when it differs.
    void SetTreeFontSize(int32_t size);
    std::function<void(int32_t)> OnTreeFontSize; // hands the size to the pages

    // The legend page; names are escaped.
    static std::string BuildLegendHtml(const std::vector<TB8LegendRow>& rows);
    // The page split into its lines, as the viewer window takes it.
    static std::vector<std::string> LegendLines(const std::string& html);
    // The size of a legend sample in pixels.
    static constexpr int kLegendSwatchWidth = 40;
    static constexpr int kLegendSwatchHeight = 16;
    // The vector layers of the drawn elements, each layer definition once.
    static std::vector<TB8LegendRow> CollectLegendRows(TQCBaseRenderElement* const* elements, int32_t count);
    void ShowLegend(TQCBaseRenderElement* const* elements, int32_t count);
    // The legend of the render surface's shown layers.
    void ShowLegend();

    // Files that are programs or launchers are never opened (they may come
    // from imported or served data); Reason says why.
    static bool IsSafeToOpen(const std::string& path, std::string& reason);
    bool OpenDocument(const std::string& name) override { return OpenDocument(0, name, ""); }
    bool OpenDocument(int kind, const std::string& name, const std::string& folder);
    // Opens a checked local file; by default the desktop's handler.
    std::function<bool(const std::string& path)> Opener;
    // Tells the user a file was not opened; by default a message box.
    std::function<void(const std::string& text)> OnRefused;

    // The picture the map shows, stretched to the size asked for.
    static QImage MapPicture(TQMOBaseMapper* map, int width, int height);
    bool CopyMapToClipboard(TQMOBaseMapper* map);

    // Writes the picture scaled to 400 pixels on its longer side and its
    // extent file (top, left, bottom, right), each through a temporary file
    // renamed into place; false leaves the old files as they were.
    static bool SaveCustomOverview(const QImage& picture, const TRect& view, const std::string& bmpPath);
    // The custom overview's file for the current projection; it exists or not.
    static std::string CustomOverviewFile(const std::string& folder);
    static bool CustomOverviewAvailable(const std::string& folder);

    // The overview's menu: "Use Default Overview", "Use Custom Overview"
    // (enabled only when the custom file exists), "-", "Set Custom Overview
    // to Current View", each acting on the overview with files of GuiFolder.
    struct TOverviewMenuItem {
        std::string Caption;
        bool Enabled = true;
        std::function<void()> OnClick;
    };
    // The default picture is looked for in DefaultFolder when given (the
    // installed "GUI" folder), else in GuiFolder.
    static std::vector<TOverviewMenuItem> OverviewMenu(TB8OverviewMapper* overview, TQMOBaseMapper* map,
                                                       const std::string& guiFolder,
                                                       const std::string& defaultFolder = "");
    // Pops the overview menu up at a screen point (the main page's
    // overview asks for it with its menu button).
    void PopupOverviewMenu(TB8OverviewMapper* overview, TPoint screenPoint);
    int GetSidebarWidth() override;
    // The image module's 32- and 24-pixel pictures of the sidebar's pages.
    platform::TImageList* GetNavBarLargeImages() override;
    platform::TImageList* GetNavBarSmallImages() override;
    // The sidebar's selected item of the page (-1 the page shown).
    TQCItem* GetSelectionEx(int pageIndex, int& subIndex) override;
    void AfterSidebarBuilt() override;
    TB8ControlerSidebarBase::CreateFn GetSidebarClass() override;
    void DecreaseFontSize() override;
    void IncreaseFontSize() override;

    // The valid map area of the current projection as the map's pan limits,
    // and the wrap line's half-width in Web Mercator (none elsewhere).
    static void ApplyPanLimits(TQMOBaseMapper* map);
    // The main map: pan limits now and on every projection change.
    void SetMainMap(TQMOBaseMapper* map);
    TQMOBaseMapper* GetMainMap() const { return MainMap; }

    TB8ManagerSelect* GetSelectManager() const { return Select.get(); }

    // The small windows several commands open, each made on first use and
    // kept while the controller lives. The wizard takes folders with
    // children only; false for anything else.
    bool ShowFolderWizard(TQCItem* folder);
    TB8GuiRenderFolderWizardForm* FolderWizard();
    TB8GuiGotoPropertiesDialog* GotoPropertiesDialog();
    void SubscribeMessages();
    void UnsubscribeMessages();

protected:
    TB8ControlerGUI();

private:
    void AttachMapHandlers();

    int CentrePage = 0;
    QStackedWidget* CentreView = nullptr;
    QWidget* CentrePanels[3] = {nullptr, nullptr, nullptr};
    bool RenderCursor = false;
    TQMOBaseMapper* MainMap = nullptr;
    std::unique_ptr<TB8ManagerSelect> Select;
    std::unique_ptr<TB8GuiRenderFolderWizardForm> Wizard;
    std::unique_ptr<TB8GuiGotoPropertiesDialog> GotoProperties;
    // The surface and the selection manager outlive the map that uses them.
    std::unique_ptr<TQRenderSurface> Surface;
    std::unique_ptr<TB8Mapper> Mapper;
};
