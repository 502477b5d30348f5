#pragma once
// The data-link feature: "Data Link..." (F8) in the Tools menu shows the
// data-link window; while the window is shown, clicks in the "Datalink"
// select mode write coordinates into the sheet or select the nearest row,
// and an overlay layer draws the linked rows over the map. Owns the window,
// the typed cell cache and the icon sheet rows are drawn with.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/controllers/B8ControlerExport.h"

class QAction;
class TQBitMapImageList;
class TBNDataLinkGUI;
class TBNDataLinkSheetCfg;
class TBNDataLinkTableCache;
struct TQMOPaintStruc;
struct TQMapEvent;

// Where an unattended close keeps a changed workbook.
std::string DataLinkRecoveryName(const std::string& project, const std::string& userFolder);

class TB8ControlerDatalink : public TB8FeatureControler {
public:
    static constexpr const char* kDefaultIconsFile = "BrakonUserIcons.bmp";

    // 0 the instance or none, 1 made on first use, 2 forget it.
    static TB8ControlerDatalink* AccessInstance(int request);
    static TB8ControlerDatalink* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    static TB8FeatureControler* FeatureAccess(int request) { return AccessInstance(request); }
    // Makes the data-link window; the workbook window sets it at start-up.
    static std::function<std::unique_ptr<TBNDataLinkGUI>()>& WindowFactory();

    TB8ControlerDatalink();
    ~TB8ControlerDatalink() override;

    void Install() override; // InstallActions, then LoadSettings
    void Remove() override;  // SaveSettingsAndClose, then RemoveActions

    void InstallActions();
    void LoadSettings();
    void SaveSettingsAndClose();
    void RemoveActions();

    void ShowWindow();
    // Made on first use (none without a window maker).
    TBNDataLinkGUI* GetWindow();
    TBNDataLinkGUI* WindowIfMade() const { return Window.get(); }
    TBNDataLinkSheetCfg* GetActiveLinkCfg() const;
    TQBitMapImageList* GetOverlayImages() const;
    TBNDataLinkTableCache& Cache() { return *CellCache; }
    TQBitMapImageList& Icons() { return *IconSheet; }
    const std::string& GetIconsFile() const { return IconsFile; }
    // Loads the sheet when the name differs (in any letter case), the file
    // exists and loads; else nothing changes.
    bool SetIconsFile(const std::string& fileName);
    void RequestMapRepaint();
    bool ShowRowOnMap(int32_t row);

    // The program's close step: a workbook with changes is offered for
    // saving while the main window is still up.
    void AppClosing();
    // Asked before the program closes: a workbook with changes is offered
    // for saving with Cancel, which keeps the program open (false).
    bool MayClose();
    // The changed workbook saved as "<project> (recovered).dlw" beside the
    // project (or "Data Link (recovered).dlw" in the user's data folder when
    // unnamed), which becomes the project; false when that failed.
    bool SaveRecoveryCopy();
    void HandleWindowShow();
    void HandleWindowClose();
    // The overlay pass: rows of the active configuration with the icon sheet.
    bool PaintOverlay(TQMOPaintStruc& ps);
    // The select action's click: (X, Y) pixels of the map view that sent it.
    bool HandleMapClick(const TQMapEvent& event);
    // The same for a world point (native decimetres).
    bool HandleMapClickAt(TPoint world);
    void OnCacheChanged();

    QAction* Action = nullptr;
    bool ContinuousAutoComplete = true;
    std::string LastProjectFile;
    // How many times an icon sheet was read (the reload check counts it).
    int32_t IconLoads = 0;

private:
    void UnhookMap();
    bool LoadIcons(const std::string& path);
    std::unique_ptr<TBNDataLinkGUI> Window;
    std::unique_ptr<TBNDataLinkTableCache> CellCache;
    std::unique_ptr<TQBitMapImageList> IconSheet;
    std::string IconsFile = kDefaultIconsFile;
    bool Hooked = false;
    // Owner of the close step's subscription.
    char ClosingKey = 0;
    // The save question was answered as the close was asked (Yes or No):
    // the close step does not ask again.
    bool AnsweredAtClose = false;
};

// Sets the feature's access function (start-up).
void InstallDatalinkFeature();
