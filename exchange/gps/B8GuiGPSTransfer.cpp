/*
 * Moves GPS points between the data tree and receivers or foreign files by running GPSBabel, with
 * a GPX exchange file as the go-between. Outgoing data is written as GPX and then converted;
 * incoming data is converted to GPX and then imported. In both dialogs OkClicked collects the
 * chosen types and calls a worker, which checks its inputs, runs the Wrapper and returns a message
 * for the user. The opener has to supply the Wrapper, the formats and the Source or Target first.
 * Services holds replaceable functions for GPX work, ports and message boxes.
 */
#include "exchange/gps/B8GuiGPSTransfer.h"
#include "platform/gui/QtConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include "exchange/gpsbabel/QSGPSBabelWrapper.h"
#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FileDialog.h"
#include "shell/images/B8Registries.h"

namespace {

using platform::ToQ;
using platform::FromQ;

// Export shares this name with upload, and import shares the next one with download, so a run
// starts by deleting what an earlier run of either dialog may have left.
const char* const kUploadFile = "B8toGPSBabel.gpx";
const char* const kDownloadFile = "GPSBabeltoB8.gpx";

// The hourglass while a transfer runs.
class THourglass {
public:
    // Push and pop are tied to the object's lifetime, so the cursor comes back on every way out of
    // a transfer, an exception included. The workers return before OkClicked shows its message,
    // which therefore appears without the hourglass.
    THourglass() { TQCursorManager::Instance()->PushCursor(crHourGlass); }
    ~THourglass() { TQCursorManager::Instance()->PopCursor(); }
    // A copy would pop the cursor a second time for a single push.
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

// A null item fails the three casts and counts as having no points, so callers need no null check
// of their own.
bool HasGpsPoints(TQCItem* item) {
    if (auto* node = dynamic_cast<TB8GpsQMOProxy*>(item)) return node->GetPointCount() > 0;
    if (auto* folder = dynamic_cast<TB8GpsQMOProxyFolder*>(item)) return CountGpsPoints(folder) > 0;
    if (auto* root = dynamic_cast<TB8GpsQMORoot*>(item)) return CountGpsPoints(root) > 0;
    return false;
}

// The message of a run: the summary, then GPSBabel's lines made friendlier.
std::string RunMessage(uint32_t result, const std::string& success, TQSGPSBabelWrapper& wrapper) {
    // The success text is used only for result 0. A download whose import failed also comes here
    // with result 0 and passes the import error as that text.
    std::string message = result == 0 ? success : GPSBabelResultText(result);
    // Filters a copy, so the wrapper's own output stays complete.
    TQStringList lines = wrapper.Output;
    FilterGPSBabelOutput(lines);
    for (const std::string& line : lines) message += (message.empty() ? "" : "\n") + line;
    // Exit code 1 has no summary of its own; a GPSBabel that says nothing
    // still gets a message.
    if (message.empty()) message = "GPSBabel processing error (1)";
    return message;
}

void AppendDetail(std::string& message, const std::string& detail) {
    if (!detail.empty()) message += "\n" + detail;
}

// Accepts an empty path and a missing file, so the workers can call it before and after a run
// without checks.
void RemoveExchangeFile(const std::string& file) {
    if (!file.empty() && platform::FileExists(file)) platform::DeleteFile(file);
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* caption, int left, int top, bool checked) {
    auto* box = new QCheckBox(ToQ(caption), parent);
    box->move(left, top);
    box->adjustSize();
    box->setChecked(checked);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const std::string& caption, int left, int top) {
    auto* label = new QLabel(ToQ(caption), parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QDialog* parent, const char* caption, QRect geometry) {
    auto* button = new QPushButton(ToQ(caption), parent);
    button->setGeometry(geometry);
    return button;
}

// A box counts only when it is both enabled and checked. Boxes keep their tick while the format
// does not support them: with waypoints enabled and tracks ticked but disabled, the result is
// gtsWaypoints alone.
int SelectedTypesOf(const QCheckBox* w, const QCheckBox* r, const QCheckBox* t) {
    int types = 0;
    if (w->isEnabled() && w->isChecked()) types |= gtsWaypoints;
    if (t->isEnabled() && t->isChecked()) types |= gtsTracks;
    if (r->isEnabled() && r->isChecked()) types |= gtsRoutes;
    return types;
}

// Reading and writing are tested with separate bits, the same ones GPSTypeArgs uses, so the two
// must be changed together. Flags of 0x4800 enable the waypoints box in both directions and leave
// routes and tracks disabled. Without a format the three boxes are disabled.
void EnableKindBoxes(const TQSGPSBabelCapability* format, bool reading, QCheckBox* w, QCheckBox* r, QCheckBox* t) {
    const uint16_t flags = format ? format->GetFlags() : 0;
    w->setEnabled(flags & (reading ? 0x4000 : 0x0800));
    r->setEnabled(flags & (reading ? 0x1000 : 0x0200));
    t->setEnabled(flags & (reading ? 0x2000 : 0x0400));
}

// Selects every entry whose text holds the text (case ignored): the last stays.
bool SelectContaining(QComboBox* list, const std::string& text) {
    bool found = false;
    const QString wanted = ToQ(text);
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).contains(wanted, Qt::CaseInsensitive)) {
            list->setCurrentIndex(i);
            found = true;
        }
    return found;
}

// Each entry carries its capability as a plain pointer, which the list does not own, so the
// capabilities have to outlive the entries. A name beyond the end of formats gets a null pointer
// and then counts as no selection in FormatOf.
void FillFormats(QComboBox* list, const TQStringList& names, const std::vector<TQSGPSBabelCapability*>& formats) {
    list->clear();
    for (size_t i = 0; i < names.size(); ++i)
        list->addItem(ToQ(names[i]), QVariant::fromValue<void*>(i < formats.size() ? formats[i] : nullptr));
}

// The cast back from void* relies on FillFormats being the one that stored the pointer as the same
// type.
TQSGPSBabelCapability* FormatOf(const QComboBox* list) {
    if (list->currentIndex() < 0) return nullptr;
    return static_cast<TQSGPSBabelCapability*>(list->currentData().value<void*>());
}

// The values go into the format object itself, where GPSFormatArg picks them up for the next run;
// a cancelled dialog leaves them as they were.
void RunOptionsDialog(TQSGPSBabelCapability* format, QWidget* parent, const TB8GPSTransferServices& services) {
    std::unique_ptr<TQSGPSBabelOptionsForm> form = TQSCtrGPSBabelOptions::Instance()->CreateOptionsForm(format, parent);
    // A missing format or one without options gives no form, and nothing opens.
    if (!form) return;
    const int result = services.RunModal ? services.RunModal(*form) : form->exec();
    if (result == QDialog::Accepted) form->StoreValues();
}

// A text that reads as a number: not empty, trimmed, a floating-point value.
bool ReadsAsNumber(const std::string& text) {
    const std::string t = TrimBlanks(text);
    double value;
    return !t.empty() && TryStrToFloat(t, value);
}

// Looks at the first character only, so "yes", "true" and "1" are true while "0", "no" and an
// empty value are false.
bool ReadsAsTrue(const std::string& value) {
    return !value.empty() && (value[0] == '1' || value[0] == 'Y' || value[0] == 'y' || value[0] == 'T' ||
                              value[0] == 't');
}

} // namespace

// ---------------------------------------------------------------------------
// Argument vectors

TQStringList GPSTypeArgs(const TQSGPSBabelCapability& format, int types, bool writing) {
    // A switch is added only when the type was asked for and the format supports it in this
    // direction. With waypoints and tracks asked for and flags of 0x0800, writing gives just "-w".
    const uint16_t flags = format.GetFlags();
    TQStringList args;
    if ((types & gtsWaypoints) && (flags & (writing ? 0x0800 : 0x4000))) args.push_back("-w");
    if ((types & gtsRoutes) && (flags & (writing ? 0x0200 : 0x1000))) args.push_back("-r");
    if ((types & gtsTracks) && (flags & (writing ? 0x0400 : 0x2000))) args.push_back("-t");
    return args;
}

std::string GPSFormatArg(const TQSGPSBabelCapability& format) {
    // GPSBabel splits the options at commas itself and takes quotes as part of
    // a value, so values go in as they are: the quotes of the options text
    // were for a command line, which an argument vector does not have.
    std::string arg = format.Name;
    // Only options that differ from their default are sent. For a format "fmt" with option a at
    // its default and option b changed to 5, the result is "fmt,b=5".
    for (const auto& o : format.Options)
        if (o->Value != o->DefaultValue) arg += "," + o->Name + "=" + o->Value;
    return arg;
}

// "USB" is the entry DeviceChanged puts into the port list, and "usb:" is the device name GPSBabel
// expects for it. Other port names pass unchanged.
std::string GPSPortArg(const std::string& port) { return port == "USB" ? std::string("usb:") : port; }

TQStringList GPSUploadArgs(const TQSGPSBabelCapability& format, int types, const std::string& exchangeFile,
                           const std::string& port) {
    // GPSBabel works through its arguments from left to right: the type switches come first, each
    // format stands before its file, and the input pair before the output pair. The types are
    // filtered by what the device can take, as the GPX side is only the exchange format.
    TQStringList args = GPSTypeArgs(format, types, true);
    args.insert(args.end(), {"-i", "gpx", "-f", exchangeFile, "-o", GPSFormatArg(format), "-F", GPSPortArg(port)});
    return args;
}

TQStringList GPSDownloadArgs(const TQSGPSBabelCapability& format, int types, const std::string& port,
                             const std::string& exchangeFile) {
    // The device is the input here, so the type switches follow its reading bits and the GPX
    // exchange file is the output.
    TQStringList args = GPSTypeArgs(format, types, false);
    args.insert(args.end(), {"-i", GPSFormatArg(format), "-f", GPSPortArg(port), "-o", "gpx", "-F", exchangeFile});
    return args;
}

TQStringList GPSExportArgs(const TQSGPSBabelCapability& format, int types, const std::string& exchangeFile,
                           const std::string& targetFile) {
    // Differs from an upload only in the last argument: a file path, which must not go through the
    // port translation.
    TQStringList args = GPSTypeArgs(format, types, true);
    args.insert(args.end(), {"-i", "gpx", "-f", exchangeFile, "-o", GPSFormatArg(format), "-F", targetFile});
    return args;
}

TQStringList GPSImportArgs(const TQSGPSBabelCapability& format, int types, const std::string& sourceFile,
                           const std::string& exchangeFile) {
    // As in a download the foreign side is read, but from a file, whose path is passed as it is.
    TQStringList args = GPSTypeArgs(format, types, false);
    args.insert(args.end(), {"-i", GPSFormatArg(format), "-f", sourceFile, "-o", "gpx", "-F", exchangeFile});
    return args;
}

// ---------------------------------------------------------------------------
// Services

TB8GPSTransferServices DefaultGPSTransferServices() {
    // Collects the real implementations the two dialogs start with. Each can be replaced on its
    // own, for example to run a transfer without windows or a receiver.
    TB8GPSTransferServices s;
    s.WriteGPX = [](TQCItem* source, const std::string& file, std::string& error) {
        TB8GPXExportSettings settings;
        settings.FileName = file;
        return TB8ControlerGPXConverter::Instance()->WriteGPXFile(source, settings, error);
    };
    // The receiverRecords flag is handed on to the converter: DownloadData passes true and
    // ImportData false.
    s.ImportGPX = [](TQCItem* target, const std::string& file, bool receiverRecords, std::string& error) {
        // Without the file the import would ask the user for one.
        if (!platform::FileExists(file)) {
            // Reached when GPSBabel ended with result 0 but left no file; the text then becomes
            // the message of the run.
            error = "GPSBabel wrote no data.";
            return false;
        }
        return TB8ControlerGPXConverter::Instance()->ImportGPX(target, error, file, receiverRecords);
    };
    s.ExchangeFile = [](const std::string& name) {
        return TQControlerIO::Instance()->FindInKindFolderForSave(name, true, "GPSBabel", 1);
    };
    s.ListPorts = [](TQStringList& ports) { EnumerateComPorts(ports, 10, true); };
    s.ShowMessage = [](QWidget* parent, const std::string& text, bool error) {
        QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, QCoreApplication::applicationName(),
                        ToQ(text), QMessageBox::Ok, parent);
        box.exec();
    };
    s.RunModal = [](QDialog& dialog) { return dialog.exec(); };
    return s;
}

// ---------------------------------------------------------------------------
// Options dialog

TQSFormGPSBabelOptions::TQSFormGPSBabelOptions(QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQ("GPS Babel Options"));
}

// Builds one row per option of a known type. Options, UseBoxes and Editors grow together and share
// an index, which is not the index in format.Options because unknown types are skipped. The option
// pointers belong to the format, so it has to outlive the dialog.
TQSGPSBabelOptionsForm::TQSGPSBabelOptionsForm(TQSGPSBabelCapability& format, QWidget* parent)
    : TQSFormGPSBabelOptions(parent) {
    setWindowTitle(ToQ(" Options: " + format.Description));
    int width = QFontMetrics(font()).horizontalAdvance(windowTitle()) + 50;
    int y = 9;
    for (const auto& owned : format.Options) {
        TQSGPSBabelCapabilityOption* o = owned.get();
        if (o->OptionType == gotUnknown) continue;
        auto* use = new QCheckBox(this);
        use->adjustSize();
        // The box has no caption, so it is cut to a square of its own height and the label can
        // follow closely.
        use->resize(use->height(), use->height());
        use->move(9, y);
        auto* label = new QLabel(ToQ(o->Description), this);
        label->adjustSize();
        // QRect's right() is the last pixel inside, hence the + 1. A box 16 wide at 9 has right()
        // = 24, so with the gap of 9 the label starts at 34.
        label->move(use->geometry().right() + 1 + 9, y);
        // For a boolean the box is its own editor, so the Editors entry is not a QLineEdit;
        // LoadValues and StoreValues must look at the type before they cast.
        QWidget* editor = use;
        if (o->OptionType == gotBoolean) {
            use->move(9, y - (use->height() - label->height()) / 2);
        } else {
            auto* edit = new QLineEdit(this);
            edit->resize(60, edit->sizeHint().height());
            // Centres the edit on its label: an edit 22 high beside a label 14 high moves up by 4.
            edit->move(label->geometry().right() + 1 + 9, y - (edit->height() - label->height()) / 2);
            editor = edit;
        }
        Options.push_back(o);
        UseBoxes.push_back(use);
        Editors.push_back(editor);
        // Width follows the widest row and y the tallest part of each row, so long descriptions
        // and large fonts still fit.
        width = std::max({width, editor->geometry().right() + 1 + 9, label->geometry().right() + 1 + 9});
        y = std::max({y, editor->geometry().bottom() + 1 + 8, label->geometry().bottom() + 1 + 8});
    }
    width = std::max(width, 140);
    OkButton = new QPushButton(ToQ("&OK"), this);
    OkButton->setDefault(true);
    // Buttons are placed from the right edge, so the final width has to be known first. This line
    // uses the size hint because the button gets its size only on the next one.
    OkButton->move(width - 9 - OkButton->sizeHint().width(), y + 4);
    OkButton->resize(OkButton->sizeHint());
    CancelButton = new QPushButton(ToQ("&Cancel"), this);
    CancelButton->resize(CancelButton->sizeHint());
    CancelButton->move(OkButton->x() - 9 - CancelButton->width(), y + 4);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(width, OkButton->geometry().bottom() + 1 + 9);
    // Comes last because it walks the three lists filled above.
    LoadValues();
}

// Shows the current values of the format. For options with a text field the tick means that the
// value differs from the default, so an unticked row can still show the default as a hint.
void TQSGPSBabelOptionsForm::LoadValues() {
    for (size_t i = 0; i < Options.size(); ++i) {
        const TQSGPSBabelCapabilityOption* o = Options[i];
        const std::string value = TrimBlanks(o->Value);
        switch (o->OptionType) {
        case gotInteger:
        case gotFloat: {
            auto* edit = static_cast<QLineEdit*>(Editors[i]);
            // A value that is not a number shows as a blank field without a tick; StoreValues then
            // puts the default back if the user leaves the row alone.
            const bool number = ReadsAsNumber(value);
            edit->setText(number ? ToQ(value) : QString());
            UseBoxes[i]->setChecked(number && o->Value != o->DefaultValue);
            break;
        }
        case gotBoolean:
            UseBoxes[i]->setChecked(ReadsAsTrue(o->Value));
            break;
        default: {
            static_cast<QLineEdit*>(Editors[i])->setText(ToQ(value));
            UseBoxes[i]->setChecked(o->Value != o->DefaultValue);
            break;
        }
        }
    }
}

// Writes every row back to the format, so it belongs after an accepted dialog only. An unticked
// row with a text field returns to its default.
void TQSGPSBabelOptionsForm::StoreValues() {
    for (size_t i = 0; i < Options.size(); ++i) {
        TQSGPSBabelCapabilityOption* o = Options[i];
        const bool use = UseBoxes[i]->isChecked();
        switch (o->OptionType) {
        case gotInteger:
        case gotFloat: {
            const std::string text = TrimBlanks(FromQ(static_cast<QLineEdit*>(Editors[i])->text()));
            // A ticked row whose text is not a number falls back to the default too, so no
            // malformed number reaches the GPSBabel arguments.
            o->Value = use && ReadsAsNumber(text) ? text : o->DefaultValue;
            break;
        }
        case gotBoolean:
            // Unticking has to be stated when a default exists: with a default of "1" the value
            // becomes "0", which differs and is sent. With no default an unticked box stores an
            // empty value, which equals the default and is left out.
            o->Value = (use || !o->DefaultValue.empty()) ? (use ? "1" : "0") : std::string();
            break;
        default:
            // A ticked text is taken as typed apart from outer blanks, even when it is empty.
            o->Value = use ? TrimBlanks(FromQ(static_cast<QLineEdit*>(Editors[i])->text())) : o->DefaultValue;
            break;
        }
    }
}

namespace {
TQSCtrGPSBabelOptions* gOptionsController = nullptr;
}

TQSCtrGPSBabelOptions* TQSCtrGPSBabelOptions::AccessInstance(int request) {
    return AccessInstanceOf(gOptionsController, request);
}

// The result is owned by the caller although it may have a Qt parent; a dialog destroyed first
// takes itself off the parent's child list, so it is not deleted twice.
std::unique_ptr<TQSGPSBabelOptionsForm> TQSCtrGPSBabelOptions::CreateOptionsForm(TQSGPSBabelCapability* format,
                                                                                 QWidget* parent) {
    if (!format || format->OptionCount() == 0) return nullptr;
    return std::make_unique<TQSGPSBabelOptionsForm>(*format, parent);
}

// ---------------------------------------------------------------------------
// Upload and download

TB8GuiGPSUploadDownloadForm::TB8GuiGPSUploadDownloadForm(QWidget* parent)
    : QDialog(parent), Services(DefaultGPSTransferServices()) {
    setWindowTitle(ToQ("GPS Unit Upload"));
    setFixedSize(373, 122);
    MakeLabel(this, "Device", 8, 12);
    DeviceList = new QComboBox(this);
    DeviceList->setGeometry(56, 8, 309, 22);
    MakeLabel(this, "Port", 8, 40);
    PortList = new QComboBox(this);
    PortList->setGeometry(56, 36, 150, 22);
    MakeLabel(this, "Types", 8, 68);
    WaypointsBox = MakeCheckBox(this, "Waypoints", 56, 66, true);
    RoutesBox = MakeCheckBox(this, "Routes", 156, 66, false);
    TracksBox = MakeCheckBox(this, "Tracks", 256, 66, false);
    AdvancedButton = MakeButton(this, "&Advanced", QRect(8, 92, 80, 23));
    CancelButton = MakeButton(this, "&Cancel", QRect(204, 92, 75, 23));
    OkButton = MakeButton(this, "&OK", QRect(290, 92, 75, 23));
    OkButton->setDefault(true);
    connect(DeviceList, &QComboBox::currentIndexChanged, this,
            [this] { platform::RunReportingErrors([&] { DeviceChanged(); }); });
    connect(AdvancedButton, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { AdvancedClicked(); }); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(OkButton, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { OkClicked(); }); });
}

TB8GuiGPSUploadDownloadForm::~TB8GuiGPSUploadDownloadForm() = default;

// Changes only the direction and the title. The type boxes depend on the direction as well and are
// brought up to date by DeviceChanged, which runs when the dialog is shown, so set the direction
// before that.
void TB8GuiGPSUploadDownloadForm::SetUpload(bool upload) {
    if (upload == Upload) return;
    Upload = upload;
    setWindowTitle(ToQ(upload ? "GPS Unit Upload" : "GPS Unit Download"));
}

void TB8GuiGPSUploadDownloadForm::SetDevices(const TQStringList& names,
                                             const std::vector<TQSGPSBabelCapability*>& formats) {
    FillFormats(DeviceList, names, formats);
    // Called directly as well, because refilling does not always change the current index: an
    // empty list filled with no names sends no signal.
    DeviceChanged();
}

bool TB8GuiGPSUploadDownloadForm::SelectDevice(const std::string& text) { return SelectContaining(DeviceList, text); }

TQSGPSBabelCapability* TB8GuiGPSUploadDownloadForm::SelectedDevice() const { return FormatOf(DeviceList); }

int TB8GuiGPSUploadDownloadForm::SelectedTypes() const { return SelectedTypesOf(WaypointsBox, RoutesBox, TracksBox); }

// Ports are listed anew at each showing, so a receiver connected since the last time can be
// chosen.
void TB8GuiGPSUploadDownloadForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RefreshPorts();
}

void TB8GuiGPSUploadDownloadForm::RefreshPorts() {
    Ports.clear();
    if (Services.ListPorts) Services.ListPorts(Ports);
    DeviceChanged();
}

// Rebuilds everything that depends on the device: ports, type boxes and the Advanced button. It
// runs on a new selection, new devices and a new port list, and each time the port choice goes
// back to the first entry.
void TB8GuiGPSUploadDownloadForm::DeviceChanged() {
    const TQSGPSBabelCapability* device = SelectedDevice();
    const uint16_t flags = device ? device->GetFlags() : 0;
    PortList->clear();
    // With both bits set and ports COM1 and COM3, the list reads USB, COM1, COM3 and USB is
    // chosen.
    if (flags & 0x0004) PortList->addItem(ToQ("USB"));
    if (flags & 0x0008)
        for (const std::string& port : Ports) PortList->addItem(ToQ(port));
    if (PortList->count() > 0) PortList->setCurrentIndex(0);
    // A single port is already selected, so the list is disabled but its text is still used.
    // EnableControls applies the same rule when it unlocks the dialog.
    PortList->setEnabled(PortList->count() > 1);
    EnableKindBoxes(device, !Upload, WaypointsBox, RoutesBox, TracksBox);
    AdvancedButton->setVisible(device && device->OptionCount() > 0);
}

// Checks the inputs in order and stops at the first that is missing, before the hourglass and any
// file work. After that, message is set on both the success and the failure path.
bool TB8GuiGPSUploadDownloadForm::UploadData(TQCItem* source, int types, std::string& message) {
    if (!Wrapper) {
        message = "GPSBabel process wrapper not assigned.";
        return false;
    }
    if (!HasGpsPoints(source)) {
        message = "No data to upload.";
        return false;
    }
    TQSGPSBabelCapability* device = SelectedDevice();
    if (!device) {
        message = "Please select a target device.";
        return false;
    }
    const std::string port = FromQ(PortList->currentText());
    // Also covers a device that offers no port at all, which leaves the list empty.
    if (PortList->currentIndex() < 0 || port.empty()) {
        message = "Please select a port.";
        return false;
    }
    THourglass hourglass;
    const std::string file = Services.ExchangeFile(kUploadFile);
    // A file left by an earlier run must never go to the receiver instead.
    RemoveExchangeFile(file);
    std::string error;
    // The folder has to exist before the converter can write into it. An error text from the
    // converter is kept for the message below, used when there is no file.
    if (!file.empty() && platform::ForceDirectories(ExtractFilePath(file))) Services.WriteGPX(source, file, error);
    bool ok = false;
    if (!file.empty() && platform::FileExists(file)) {
        // The file's existence decides whether GPSBabel is run; its result alone then decides
        // success.
        const uint32_t result = Wrapper->ExecuteToOutput(GPSUploadArgs(*device, types, file, port), 1);
        message = RunMessage(result, "Data upload completed.", *Wrapper);
        ok = result == 0;
    } else {
        message = "Unable to create data transfer file.";
        AppendDetail(message, error);
    }
    // The exchange file is removed after failures as well, so the tree's data does not stay behind
    // in the exchange folder.
    RemoveExchangeFile(file);
    return ok;
}

// Mirrors UploadData with the steps reversed: GPSBabel fills the exchange file from the receiver,
// then the import reads it into the target.
bool TB8GuiGPSUploadDownloadForm::DownloadData(TQCItem* target, int types, std::string& message) {
    if (!Wrapper) {
        message = "GPSBabel process wrapper not assigned.";
        return false;
    }
    if (!target) {
        message = "Download target not assigned.";
        return false;
    }
    TQSGPSBabelCapability* device = SelectedDevice();
    if (!device) {
        message = "Please select a source device.";
        return false;
    }
    const std::string port = FromQ(PortList->currentText());
    if (PortList->currentIndex() < 0 || port.empty()) {
        message = "Please select a port.";
        return false;
    }
    THourglass hourglass;
    const std::string file = Services.ExchangeFile(kDownloadFile);
    RemoveExchangeFile(file);
    bool ok = false;
    if (!file.empty() && platform::ForceDirectories(ExtractFilePath(file))) {
        const uint32_t result = Wrapper->ExecuteToOutput(GPSDownloadArgs(*device, types, port, file), 1);
        std::string imported;
        // The import runs only after a clean exit of GPSBabel, so a partly written file never
        // reaches the tree. After a failure, imported stays empty and RunMessage uses the result
        // text instead.
        if (result == 0) {
            std::string error;
            ok = Services.ImportGPX(target, file, true, error);
            // A failed import turns the whole download into a failure although GPSBabel succeeded;
            // its reason is shown, or a general text when it gave none.
            imported = ok ? "Data download completed." : (error.empty() ? "Unable to read the downloaded data." : error);
        }
        message = RunMessage(result, imported, *Wrapper);
    } else {
        message = "Failed to create directory for data transfer.";
    }
    RemoveExchangeFile(file);
    return ok;
}

void TB8GuiGPSUploadDownloadForm::EnableControls(bool enabled) {
    CancelButton->setEnabled(enabled);
    OkButton->setEnabled(enabled);
    DeviceList->setEnabled(enabled);
    PortList->setEnabled(enabled && PortList->count() > 1);
}

// Runs the transfer in the chosen direction and closes the dialog only on success, so after a
// failure the user can change the device or port and try again.
void TB8GuiGPSUploadDownloadForm::OkClicked() {
    const int types = SelectedTypes();
    // Disabled boxes do not count, so this also stops a device that supports none of the ticked
    // types in this direction.
    if (types == 0) {
        Services.ShowMessage(this, "Please select one or more object types before continuing.", false);
        return;
    }
    EnableControls(false);
    // Paints the disabled controls at once; an ordinary update would wait for the event loop,
    // which is not reached again before the transfer starts.
    repaint();
    std::string message;
    const bool ok = Upload ? UploadData(Source, types, message) : DownloadData(Target, types, message);
    Services.ShowMessage(this, message, !ok);
    EnableControls(true);
    if (ok) accept();
}

void TB8GuiGPSUploadDownloadForm::AdvancedClicked() { RunOptionsDialog(SelectedDevice(), this, Services); }

// ---------------------------------------------------------------------------
// Export and import

TB8GuiGPSExportImportForm::TB8GuiGPSExportImportForm(QWidget* parent)
    : QDialog(parent), Services(DefaultGPSTransferServices()) {
    setWindowTitle(ToQ("GPS Data Export"));
    setFixedSize(425, 122);
    FileLabel = MakeLabel(this, "Target File", 8, 12);
    FileEdit = new QLineEdit(this);
    FileEdit->setGeometry(96, 8, 289, 22);
    BrowseButton = MakeButton(this, "...", QRect(392, 8, 25, 22));
    FormatLabel = MakeLabel(this, "Target Type", 8, 40);
    FormatList = new QComboBox(this);
    FormatList->setGeometry(96, 36, 321, 22);
    TypesLabel = MakeLabel(this, "Export Objects", 8, 68);
    WaypointsBox = MakeCheckBox(this, "&Waypoints", 96, 66, true);
    RoutesBox = MakeCheckBox(this, "&Routes", 196, 66, true);
    TracksBox = MakeCheckBox(this, "&Tracks", 296, 66, true);
    WaypointsBox->setToolTip(ToQ("Process waypoint information"));
    RoutesBox->setToolTip(ToQ("Process route information"));
    TracksBox->setToolTip(ToQ("Process track information"));
    AdvancedButton = MakeButton(this, "&Advanced", QRect(8, 92, 80, 23));
    CancelButton = MakeButton(this, "&Cancel", QRect(256, 92, 75, 23));
    OkButton = MakeButton(this, "&OK", QRect(342, 92, 75, 23));
    OkButton->setDefault(true);
    connect(FormatList, &QComboBox::currentIndexChanged, this,
            [this] { platform::RunReportingErrors([&] { FormatChanged(); }); });
    connect(BrowseButton, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { BrowseClicked(); }); });
    connect(AdvancedButton, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { AdvancedClicked(); }); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(OkButton, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { OkClicked(); }); });
}

TB8GuiGPSExportImportForm::~TB8GuiGPSExportImportForm() = default;

// Renames the title and labels for the direction. Which type boxes are enabled also depends on it,
// but that is refreshed by FormatChanged when the dialog is shown.
void TB8GuiGPSExportImportForm::SetImport(bool import) {
    if (import == Import) return;
    Import = import;
    setWindowTitle(ToQ(import ? "GPS Data Import" : "GPS Data Export"));
    FileLabel->setText(ToQ(import ? "Source File" : "Target File"));
    FormatLabel->setText(ToQ(import ? "Source Type" : "Target Type"));
    TypesLabel->setText(ToQ(import ? "Import Types" : "Export Types"));
    // The labels have fixed positions and sizes taken from their first text, so a longer text
    // would be cut off without this.
    for (QLabel* l : {FileLabel, FormatLabel, TypesLabel}) l->adjustSize();
}

void TB8GuiGPSExportImportForm::SetFormats(const TQStringList& names,
                                           const std::vector<TQSGPSBabelCapability*>& formats) {
    FillFormats(FormatList, names, formats);
    FormatChanged();
}

bool TB8GuiGPSExportImportForm::SelectFormat(const std::string& text) { return SelectContaining(FormatList, text); }

TQSGPSBabelCapability* TB8GuiGPSExportImportForm::SelectedFormat() const { return FormatOf(FormatList); }

int TB8GuiGPSExportImportForm::SelectedTypes() const { return SelectedTypesOf(WaypointsBox, RoutesBox, TracksBox); }

// Picks up a direction set after the formats were filled in.
void TB8GuiGPSExportImportForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormatChanged();
}

void TB8GuiGPSExportImportForm::FormatChanged() {
    const TQSGPSBabelCapability* format = SelectedFormat();
    EnableKindBoxes(format, Import, WaypointsBox, RoutesBox, TracksBox);
    AdvancedButton->setVisible(format && format->OptionCount() > 0);
}

// Runs the same steps as UploadData, with a target file in place of the port. The tree is first
// written as GPX, which GPSBabel then converts into the selected format.
bool TB8GuiGPSExportImportForm::ExportData(TQCItem* source, const std::string& targetFile, int types,
                                           std::string& message) {
    if (!Wrapper) {
        message = "GPSBabel process wrapper not assigned.";
        return false;
    }
    if (!HasGpsPoints(source)) {
        message = "No data to upload.";
        return false;
    }
    TQSGPSBabelCapability* format = SelectedFormat();
    if (!format) {
        message = "Please select an export type.";
        return false;
    }
    THourglass hourglass;
    const std::string file = Services.ExchangeFile(kUploadFile);
    RemoveExchangeFile(file);
    std::string error;
    if (!file.empty() && platform::ForceDirectories(ExtractFilePath(file))) Services.WriteGPX(source, file, error);
    bool ok = false;
    // Without an exchange file GPSBabel is not started and the target file is left untouched.
    if (!file.empty() && platform::FileExists(file)) {
        const uint32_t result = Wrapper->ExecuteToOutput(GPSExportArgs(*format, types, file, targetFile), 1);
        message = RunMessage(result, "Data successfully exported.", *Wrapper);
        ok = result == 0;
    } else {
        message = "Unable to create data transfer file.";
        AppendDetail(message, error);
    }
    RemoveExchangeFile(file);
    return ok;
}

// Like DownloadData, but reads a file. The source is checked before anything else is touched, so a
// mistyped path gives a clear message instead of a GPSBabel error.
bool TB8GuiGPSExportImportForm::ImportData(TQCItem* target, const std::string& sourceFile, int types,
                                           std::string& message) {
    if (!Wrapper) {
        message = "GPSBabel process wrapper not assigned.";
        return false;
    }
    if (!target) {
        message = "Import target not assigned.";
        return false;
    }
    if (!platform::FileExists(sourceFile)) {
        message = "Unable to locate import source file.";
        return false;
    }
    TQSGPSBabelCapability* format = SelectedFormat();
    if (!format) {
        message = "Please select an import file type.";
        return false;
    }
    THourglass hourglass;
    const std::string file = Services.ExchangeFile(kDownloadFile);
    RemoveExchangeFile(file);
    bool ok = false;
    if (!file.empty() && platform::ForceDirectories(ExtractFilePath(file))) {
        const uint32_t result = Wrapper->ExecuteToOutput(GPSImportArgs(*format, types, sourceFile, file), 1);
        std::string imported;
        // The target in the tree is reached only when the conversion succeeded; the import's own
        // result then decides the outcome.
        if (result == 0) {
            std::string error;
            ok = Services.ImportGPX(target, file, false, error);
            imported = ok ? "Data successfully imported." : (error.empty() ? "Unable to read the imported data." : error);
        }
        message = RunMessage(result, imported, *Wrapper);
    } else {
        message = "Failed to create directory for data transfer.";
    }
    RemoveExchangeFile(file);
    return ok;
}

void TB8GuiGPSExportImportForm::BrowseClicked() {
    const TQSGPSBabelCapability* format = SelectedFormat();
    // The extension and filter come from the format, so without one there is nothing to offer.
    if (!format) return;
    platform::FileDialogSpec spec;
    spec.Save = !Import;
    spec.Title = Import ? "Choose Import File" : "Choose Export File";
    const std::string current = FromQ(FileEdit->text());
    // The dialog starts in the folder of the path already typed, if there is one.
    spec.InitialFolder = ExtractFilePath(current);
    spec.FileName = current;
    spec.DefaultExt = format->Extension;
    // The filter is pairs of caption and pattern split by bars. Description "Track log" with
    // extension "trk" gives "Track log (*.trk)|*.trk|All Files|*.*".
    spec.Filter = format->Extension.empty()
                      ? std::string("All Files|*.*")
                      : format->Description + " (*." + format->Extension + ")|*." + format->Extension +
                            "|All Files|*.*";
    // An import file has to exist, while an export may name a new one and asks before replacing an
    // old one.
    spec.Options = Import ? (platform::fdoPathMustExist | platform::fdoFileMustExist)
                          : (platform::fdoOverwritePrompt | platform::fdoPathMustExist);
    if (platform::RunFileDialog(spec, this)) FileEdit->setText(ToQ(spec.FileName));
}

void TB8GuiGPSExportImportForm::EnableControls(bool enabled) {
    CancelButton->setEnabled(enabled);
    OkButton->setEnabled(enabled);
    FormatList->setEnabled(enabled);
    FileEdit->setEnabled(enabled);
    BrowseButton->setEnabled(enabled);
}

// Takes the path straight from the edit, so a typed path works the same as a browsed one. As with
// the receiver dialog, only success closes it.
void TB8GuiGPSExportImportForm::OkClicked() {
    const int types = SelectedTypes();
    if (types == 0) {
        Services.ShowMessage(this, "Please select one or more object types before continuing.", false);
        return;
    }
    EnableControls(false);
    repaint();
    std::string message;
    const std::string file = FromQ(FileEdit->text());
    const bool ok = Import ? ImportData(Target, file, types, message) : ExportData(Source, file, types, message);
    Services.ShowMessage(this, message, !ok);
    EnableControls(true);
    if (ok) accept();
}

void TB8GuiGPSExportImportForm::AdvancedClicked() { RunOptionsDialog(SelectedFormat(), this, Services); }
