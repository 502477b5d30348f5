/*
 * Runs GPX export and import for one tree item: it settles the file and the choices, then hands
 * over to BuildGPXLines for writing or ReadGPXDataFile for reading. Export builds all lines in
 * memory before saving, so a refusal at that stage touches no file. Import goes from ImportGPX,
 * which takes the choices from the form and mutes the target, to ReadGPXFile, which resets State
 * and starts the reading. The two installed commands share one converter instance and set its
 * SymbolNames anew before each run.
 */
#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QRegistry.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QMessageBox>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/QBitMapImageGrid.h"
#include "platform/gfx/Bitmap32.h"
#include "display/view/B8ControlerEditing.h"
#include "exchange/gpx/B8GuiGPXForms.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QAccess.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "shell/actions/B8ControlerAction.h"

namespace {

// Returned by reference, so that making, releasing and destroying the instance all change the same
// pointer.
TB8ControlerGPXConverter*& B8ControlerGPXConverterSlot()
{
    static TB8ControlerGPXConverter* instance = nullptr;
    return instance;
}

using platform::ToQ;

// The hour glass while a file is written or read.
class THourGlass {
public:
    THourGlass() { TQCursorManager::Instance()->PushCursor(crHourGlass); }
    ~THourGlass()
    {
        // Looked up again rather than kept from the constructor; with no cursor manager at this
        // point the pop is skipped.
        if (auto* cursors = TQCursorManager::AccessInstance(0))
            cursors->PopCursor();
    }
};

bool SaveGPXLines(const std::string& fileName, const TQStringList& lines, std::string& errorText)
{
    // errorText first receives the reason from SaveTextFile and is then wrapped, so the message
    // names the file and keeps the cause.
    if (!SaveTextFile(fileName, &lines, errorText)) {
        errorText = "Failed to write " + fileName + ": " + errorText;
        return false;
    }
    return true;
}

} // namespace

TB8ControlerGPXConverter* TB8ControlerGPXConverter::AccessInstance(int request)
{
    return AccessInstanceWith(B8ControlerGPXConverterSlot(), request, [] { return new TB8ControlerGPXConverter(); });
}

void TB8ControlerGPXConverter::ReleaseInstance() { ReleaseInstanceOf(B8ControlerGPXConverterSlot()); }

TB8ControlerGPXConverter::TB8ControlerGPXConverter()
{
    ExecuteImportForm = [](TB8GuiGPXImportForm& form) { return form.exec() == QDialog::Accepted; };
    ExecuteExportForm = [](TB8GuiGPXExportForm& form) { return form.exec() == QDialog::Accepted; };
    Confirm = [](const std::string& text) {
        return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

TB8ControlerGPXConverter::~TB8ControlerGPXConverter()
{
    // A converter constructed directly, outside AccessInstance, must not clear the slot of the
    // shared one.
    if (B8ControlerGPXConverterSlot() == this)
        B8ControlerGPXConverterSlot() = nullptr;
}

TB8GuiGPXImportForm& TB8ControlerGPXConverter::ImportForm()
{
    if (!ImportForm_)
        ImportForm_ = std::make_unique<TB8GuiGPXImportForm>();
    return *ImportForm_;
}

TB8GuiGPXExportForm& TB8ControlerGPXConverter::ExportForm()
{
    if (!ExportForm_)
        ExportForm_ = std::make_unique<TB8GuiGPXExportForm>();
    return *ExportForm_;
}

bool TB8ControlerGPXConverter::WriteGPXFile(TQCItem* item, const TB8GPXExportSettings& settings)
{
    std::string errorText;
    return WriteGPXFile(item, settings, errorText);
}

bool TB8ControlerGPXConverter::WriteGPXFile(TQCItem* item, const TB8GPXExportSettings& settings,
                                            std::string& errorText)
{
    errorText.clear();
    TQStringList lines;
    // A false here leaves errorText empty; it is filled only when the save fails.
    if (!BuildGPXLines(item, settings, SymbolNames, lines))
        return false;
    return SaveGPXLines(settings.FileName, lines, errorText);
}

bool TB8ControlerGPXConverter::ExportWithDialog(TQCItem* item)
{
    std::string errorText;
    const bool ok = ExportWithDialog(item, errorText);
    // An empty text means a declined dialog or question, or a source that cannot be exported, so
    // no box is shown.
    if (!ok && !errorText.empty())
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(errorText));
    return ok;
}

bool TB8ControlerGPXConverter::ExportWithDialog(TQCItem* item, std::string& errorText)
{
    errorText.clear();
    const uint8_t mode = GetGPXTargetMode(item);
    if (mode == gtmNone)
        return false;
    TB8GuiGPXExportForm& form = ExportForm();
    // The last export's file is kept across starts: its folder is proposed.
    TQAppControl* app = TQAppControl::AccessInstance(0);
    const std::string key = app ? app->RegistryKey() : std::string("Software\\Brakon\\");
    if (!ExportFileRead) {
        // Set before the value is looked at, so an empty registry entry is not asked for again at
        // the next export.
        ExportFileRead = true;
        const std::string kept = RegGetString(HKEY_CURRENT_USER, key, "GPX Export File", std::string());
        if (!kept.empty()) form.SetFileName(kept);
    }
    // Keeps the folder and replaces the name: with "/maps/old.gpx" in the form and an item "Tour"
    // the proposal is "/maps/Tour.gpx". The parts are joined directly, so the folder must come
    // with its trailing separator.
    form.SetFileName(ExtractFilePath(form.GetFileName()) + ValidGPXFileName(item->GetDisplayName()) + ".gpx");
    form.SetShapeChoicesVisible(mode == gtmUserObjects || mode == gtmUserIcons);
    if (!ExecuteExportForm(form))
        return false;
    const std::string fileName = TrimBlanks(form.GetFileName());
    if (platform::FileExists(fileName) && !Confirm("Target GPX file already exists. Overwrite?"))
        return false;
    // Stored only after the overwrite question, so a declined export does not change the
    // remembered file. It comes before the building, so an export that then finds no objects still
    // moves the proposed folder.
    WriteRegString(HKEY_CURRENT_USER, key, "GPX Export File", fileName);
    THourGlass busy;
    TB8GPXExportSettings settings;
    settings.FileName = fileName;
    for (int kind = 0; kind < 12; ++kind)
        settings.SetExportType(kind, form.ExportType(kind));
    TQStringList lines;
    if (!BuildGPXLines(item, settings, SymbolNames, lines))
        return false;
    // A file of no objects from the user's own layers would be written
    // silently empty: the user is told instead, and a file already there
    // stays as it was.
    if ((mode == gtmUserObjects || mode == gtmUserIcons) && !GPXLinesHoldObjects(lines)) {
        errorText = "Nothing was exported: \"" + item->GetDisplayName() +
                    "\" holds no objects of the kinds chosen for the GPX file. No file was written.";
        return false;
    }
    return SaveGPXLines(fileName, lines, errorText);
}

bool TB8ControlerGPXConverter::ReadGPXFile(TQCItem* target, const std::string& fileName, std::string& errorText,
                                           bool receiverRecords)
{
    // The assignment below replaces the whole state, so the three choices are carried over it in
    // locals. IconNumber and IconBoxSize are not carried over and return to their defaults.
    const uint8_t waypoints = State.WaypointKind, routes = State.RouteKind, tracks = State.TrackKind;
    State = TB8GPXImportState();
    State.Target = target;
    State.TargetMode = GetGPXTargetMode(target);
    State.WaypointKind = waypoints;
    State.RouteKind = routes;
    State.TrackKind = tracks;
    State.SymbolNames = SymbolNames;
    State.ReceiverRecords = receiverRecords;
    return ReadGPXDataFile(State, fileName, errorText);
}

bool TB8ControlerGPXConverter::ImportGPX(TQCItem* target, std::string& errorText, const std::string& fileName,
                                         bool receiverRecords)
{
    errorText.clear();
    const uint8_t mode = GetGPXTargetMode(target);
    State.TargetMode = mode;
    if (mode == gtmNone)
        return false;
    TB8GuiGPXImportForm& form = ImportForm();
    // A name that does not exist is treated like an empty one: the dialog opens.
    if (!fileName.empty() && platform::FileExists(fileName)) {
        form.SetFileName(fileName);
    } else {
        form.SetShapeChoicesVisible(mode == gtmUserObjects || mode == gtmUserIcons);
        form.SetDefaultsFor(target);
        if (!ExecuteImportForm(form) || !platform::FileExists(form.GetFileName()))
            return false;
    }
    THourGlass busy;
    // Read from the form on both paths. ReadGPXFile expects the choices in State, because it saves
    // them from there across its reset.
    State.WaypointKind = TB8GuiGPXImportForm::ImportKind(form.ComboWaypoints);
    State.RouteKind = TB8GuiGPXImportForm::ImportKind(form.ComboRoutes);
    State.TrackKind = TB8GuiGPXImportForm::ImportKind(form.ComboTracks);
    // The target stays quiet while points and objects are added, and one notice follows at the
    // end. A std::exception is turned into errorText below so that notifying is switched on again
    // after a failed reading too.
    target->SetNotifyDisabled(true);
    bool ok = false;
    try {
        ok = ReadGPXFile(target, form.GetFileName(), errorText, receiverRecords);
    } catch (const std::exception& e) {
        errorText = e.what();
    }
    target->SetNotifyDisabled(false);
    // Sent after a failure as well: a file that breaks off halfway can already have added nodes,
    // points or objects.
    target->Notify(target, 8, true);
    if (!ok && errorText.empty())
        errorText = "The GPX file could not be read.";
    return ok;
}

// ---- the two commands ------------------------------------------------------------

namespace {

// Null when there is no render data or no icon sheet; symbols are then not matched to icons. The
// names stay in the sheet, so the pointer is valid only as long as the sheet is.
const TQStringList* GpsSymbolNames()
{
    auto* data = TB8ControlerRenderData::AccessInstance(0);
    TQBitMapImageGrid32* sheet = data ? RenderQueueGpsIconSheet(data->RenderQueue) : nullptr;
    return sheet ? &sheet->Names : nullptr;
}

} // namespace

void InstallGPXCommands(TB8ControlerAction& table)
{
    // The handlers keep this address, so the table must outlive them. ShowError and GetSelection
    // are looked up when a command runs, so handlers set after the installation are used too.
    TB8ControlerAction* t = &table;
    auto showError = [t](const std::string& text) {
        if (t->ShowError)
            t->ShowError(text);
        else
            QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(text));
    };
    // A null selection gives gtmNone in GetGPXTargetMode, so both commands then end without a
    // message.
    auto selection = [t]() -> TQCItem* { return t->GetSelection ? t->GetSelection(apCurrent) : nullptr; };
    // What a command raises is shown, never passed on to the event loop.
    table.Effects["LayersExportLayerToGPX"] = {
        [selection, showError] {
            try {
                TQCItem* item = selection();
                auto* converter = TB8ControlerGPXConverter::Instance();
                converter->SymbolNames = GpsSymbolNames();
                std::string errorText;
                // The overload with errorText is used so that the failure goes to the table's
                // error box instead of the converter's own message box.
                if (!converter->ExportWithDialog(item, errorText) && !errorText.empty())
                    showError(errorText);
            } catch (const std::exception& e) {
                showError(std::string("Error exporting GPX data: ") + e.what());
            }
        },
        nullptr};
    table.Effects["LayersImportLayerFromGPX"] = {
        [selection, showError] {
            try {
                TQCItem* item = selection();
                auto* converter = TB8ControlerGPXConverter::Instance();
                converter->SymbolNames = GpsSymbolNames();
                std::string errorText;
                if (converter->ImportGPX(item, errorText)) {
                    // Only user layers are open to the map editor's restart; an import into GPS
                    // nodes leaves the editing alone.
                    if (dynamic_cast<TB8UserQMO*>(item) || dynamic_cast<TB8UserIcon*>(item))
                        TB8ControlerEditing::Instance()->RestartEdit();
                } else if (!errorText.empty()) {
                    showError("Error importing GPX data: " + errorText);
                }
            } catch (const std::exception& e) {
                showError(std::string("Error importing GPX data: ") + e.what());
            }
        },
        nullptr};
}
