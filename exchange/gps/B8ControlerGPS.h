#pragma once
// The GPS feature: owns the one GPSBabel wrapper the transfer dialogs share,
// makes each GPS dialog once, puts the "GPS" menu with "Live Tracking..."
// into the main window, shows a GPS point's properties on request, gives the
// four GPS commands their effects and pastes between GPS data and user map
// data through the clipboard.
#include <functional>
#include <memory>
#include <string>

#include "shell/controllers/B8ControlerExport.h"

class QDialog;
class QMenu;
class QMenuBar;
class QWidget;
class TQCItem;
class TQSGPSBabelWrapper;
class TB8ControlerAction;
class TB8GuiGPSExportImportForm;
class TB8GuiGPSUploadDownloadForm;
class TB8GuiGPSPointForm;
class TB8GuiGPSLiveTrackingForm;

class TB8ControlerGPS : public TB8FeatureControler {
public:
    // 0 the instance or none, 1 made on first use, 2 forget it.
    static TB8ControlerGPS* AccessInstance(int request);
    static TB8ControlerGPS* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    static TB8FeatureControler* FeatureAccess(int request);

    TB8ControlerGPS();
    ~TB8ControlerGPS() override;

    void Install() override; // handlers, menu and the four commands' effects
    void Remove() override;

    bool ExportToFile(TQCItem* item);
    bool ImportFromFile(TQCItem* folder);
    bool UploadToDevice(TQCItem* item);
    bool DownloadFromDevice(TQCItem* folder);
    void InstallHandlers();
    void RemoveHandlers();
    void InstallMenu();
    void RemoveMenu();
    void ShowLiveTracking();
    void ShowPointProperties(void* sender, void* item, int32_t value);
    // The commands' effects in the action table.
    void InstallCommands(TB8ControlerAction& table);

    // The clipboard handlers' answers (see the paste rules in the source).
    bool CanPaste(TQCItem* target);
    int Paste(TQCItem* target);

    // The shared wrapper, set up on first use.
    TQSGPSBabelWrapper& Wrapper();
    TB8GuiGPSExportImportForm& ExportForm();
    TB8GuiGPSExportImportForm& ImportForm();
    TB8GuiGPSUploadDownloadForm& UploadForm();
    TB8GuiGPSUploadDownloadForm& DownloadForm();
    TB8GuiGPSPointForm& PointForm();
    TB8GuiGPSLiveTrackingForm& LiveTrackingForm();
    TB8GuiGPSLiveTrackingForm* LiveTrackingFormIfMade() const { return liveTracking_.get(); }
    QMenu* MenuItem() const { return menu_; }

    // What the controller uses of its surroundings; tests replace them.
    std::function<QMenuBar*()> MenuBar;         // the main window's menu bar
    std::function<QWidget*()> MainWindow;       // the window the tracking window is placed by
    std::function<std::string()> GPSBabelPath;  // where GPSBabel is
    std::function<int(QDialog& dialog)> RunModal;
    std::function<bool(const std::string& text)> Confirm; // Yes/No, information icon

private:
    QMenu* menu_ = nullptr;
    std::unique_ptr<TQSGPSBabelWrapper> wrapper_;
    std::unique_ptr<TB8GuiGPSExportImportForm> exportForm_, importForm_;
    std::unique_ptr<TB8GuiGPSUploadDownloadForm> uploadForm_, downloadForm_;
    std::unique_ptr<TB8GuiGPSPointForm> pointForm_;
    std::unique_ptr<TB8GuiGPSLiveTrackingForm> liveTracking_;
};

// Whether the item is a GPS data node or a folder of them (what export and
// upload take), and a folder (what import and download take).
bool IsGpsNodeOrFolder(const TQCItem* item);
bool IsGpsFolder(const TQCItem* item);
