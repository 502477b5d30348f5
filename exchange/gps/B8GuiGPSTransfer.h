#pragma once
// GPS data to and from receivers and foreign file formats, always through
// GPSBabel and a GPX exchange file: the argument vectors of the four
// transfers, the upload/download and export/import dialogs that run them, and
// the options dialog built from a format's GPSBabel options. The dialogs are
// usable on their own: their owner hands in the wrapper and fills the lists.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QStrUtils.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TQCItem;
class TQSGPSBabelCapability;
class TQSGPSBabelCapabilityOption;
class TQSGPSBabelWrapper;

// Kinds of data (SelectedTypes).
enum : int { gtsWaypoints = 1, gtsTracks = 2, gtsRoutes = 4 };

// "-w", "-r", "-t" for the kinds selected that the format allows in the
// direction (writing to it or reading from it), in that order.
TQStringList GPSTypeArgs(const TQSGPSBabelCapability& format, int types, bool writing);
// The format and its changed options, as GPSBabel takes them in one argument.
std::string GPSFormatArg(const TQSGPSBabelCapability& format);
// The port as GPSBabel names it ("USB" is "usb:").
std::string GPSPortArg(const std::string& port);
TQStringList GPSUploadArgs(const TQSGPSBabelCapability& format, int types, const std::string& exchangeFile,
                           const std::string& port);
TQStringList GPSDownloadArgs(const TQSGPSBabelCapability& format, int types, const std::string& port,
                             const std::string& exchangeFile);
TQStringList GPSExportArgs(const TQSGPSBabelCapability& format, int types, const std::string& exchangeFile,
                           const std::string& targetFile);
TQStringList GPSImportArgs(const TQSGPSBabelCapability& format, int types, const std::string& sourceFile,
                           const std::string& exchangeFile);

// What the transfers use around GPSBabel. The defaults: the GPX converter's
// writing and import, the file locator's "GPSBabel" folder, the system's
// serial devices, message boxes and modal runs.
struct TB8GPSTransferServices {
    std::function<bool(TQCItem* source, const std::string& file, std::string& error)> WriteGPX;
    // receiverRecords: the file came from a receiver (a download), not from a
    // user's file.
    std::function<bool(TQCItem* target, const std::string& file, bool receiverRecords, std::string& error)>
        ImportGPX;
    std::function<std::string(const std::string& name)> ExchangeFile;
    std::function<void(TQStringList& ports)> ListPorts;
    std::function<void(QWidget* parent, const std::string& text, bool error)> ShowMessage;
    std::function<int(QDialog& dialog)> RunModal;
};
TB8GPSTransferServices DefaultGPSTransferServices();

// The options of one format: a use box and an editor per option.
class TQSFormGPSBabelOptions : public QDialog {
public:
    explicit TQSFormGPSBabelOptions(QWidget* parent = nullptr);
};

class TQSGPSBabelOptionsForm : public TQSFormGPSBabelOptions {
public:
    explicit TQSGPSBabelOptionsForm(TQSGPSBabelCapability& format, QWidget* parent = nullptr);
    void LoadValues();
    void StoreValues();

    std::vector<TQSGPSBabelCapabilityOption*> Options; // not owned
    std::vector<QCheckBox*> UseBoxes;
    std::vector<QWidget*> Editors; // the edit, or for a boolean its use box
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

class TQSCtrGPSBabelOptions {
public:
    static TQSCtrGPSBabelOptions* AccessInstance(int request);
    static TQSCtrGPSBabelOptions* Instance() { return AccessInstance(1); }
    // None when there is no format or it has no options.
    std::unique_ptr<TQSGPSBabelOptionsForm> CreateOptionsForm(TQSGPSBabelCapability* format,
                                                              QWidget* parent = nullptr);
};

// "GPS Unit Upload" / "GPS Unit Download".
class TB8GuiGPSUploadDownloadForm : public QDialog {
public:
    explicit TB8GuiGPSUploadDownloadForm(QWidget* parent = nullptr);
    ~TB8GuiGPSUploadDownloadForm() override;

    bool Upload = true;
    TQCItem* Source = nullptr;
    TQCItem* Target = nullptr;
    TQSGPSBabelWrapper* Wrapper = nullptr;
    TQStringList Ports;
    TB8GPSTransferServices Services;

    void SetUpload(bool upload);
    // The devices offered (descriptions, each with its format).
    void SetDevices(const TQStringList& names, const std::vector<TQSGPSBabelCapability*>& formats);
    bool SelectDevice(const std::string& text);
    TQSGPSBabelCapability* SelectedDevice() const;
    int SelectedTypes() const;
    // What showing the dialog does: the ports refilled, then the device change.
    void RefreshPorts();
    void DeviceChanged();
    bool UploadData(TQCItem* source, int types, std::string& message);
    bool DownloadData(TQCItem* target, int types, std::string& message);
    void OkClicked();
    void AdvancedClicked();

    QComboBox* DeviceList;
    QComboBox* PortList;
    QCheckBox* WaypointsBox;
    QCheckBox* RoutesBox;
    QCheckBox* TracksBox;
    QPushButton* AdvancedButton;
    QPushButton* CancelButton;
    QPushButton* OkButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableControls(bool enabled);
};

// "GPS Data Export" / "GPS Data Import".
class TB8GuiGPSExportImportForm : public QDialog {
public:
    explicit TB8GuiGPSExportImportForm(QWidget* parent = nullptr);
    ~TB8GuiGPSExportImportForm() override;

    bool Import = false;
    TQCItem* Source = nullptr;
    TQCItem* Target = nullptr;
    TQSGPSBabelWrapper* Wrapper = nullptr;
    TB8GPSTransferServices Services;

    void SetImport(bool import);
    void SetFormats(const TQStringList& names, const std::vector<TQSGPSBabelCapability*>& formats);
    bool SelectFormat(const std::string& text);
    TQSGPSBabelCapability* SelectedFormat() const;
    int SelectedTypes() const;
    void FormatChanged();
    bool ExportData(TQCItem* source, const std::string& targetFile, int types, std::string& message);
    bool ImportData(TQCItem* target, const std::string& sourceFile, int types, std::string& message);
    void BrowseClicked();
    void OkClicked();
    void AdvancedClicked();

    QLabel* FileLabel;
    QLineEdit* FileEdit;
    QPushButton* BrowseButton;
    QLabel* FormatLabel;
    QComboBox* FormatList;
    QLabel* TypesLabel;
    QCheckBox* WaypointsBox;
    QCheckBox* RoutesBox;
    QCheckBox* TracksBox;
    QPushButton* AdvancedButton;
    QPushButton* CancelButton;
    QPushButton* OkButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableControls(bool enabled);
};
