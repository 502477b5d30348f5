#pragma once
// The GPX converter: the export and import dialogs and the entry points that
// the GPX commands and the GPS transfers call. One instance, made on first
// use; it keeps both dialogs (and so their last choices) and the import
// state of the reading under way.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "exchange/gpx/B8GPXReader.h"
#include "exchange/gpx/B8GPXWriter.h"

class TQCItem;
class TB8GuiGPXImportForm;
class TB8GuiGPXExportForm;
class TB8ControlerAction;

class TB8ControlerGPXConverter {
public:
    // 0 the instance (none before it is made), 1 made on first use, 2 forget
    // it; other requests raise EQSError "Illegal request %d in AccessInstance".
    static TB8ControlerGPXConverter* AccessInstance(int request);
    static TB8ControlerGPXConverter* Instance() { return AccessInstance(1); }
    // Frees the instance.
    static void ReleaseInstance();

    TB8ControlerGPXConverter();
    ~TB8ControlerGPXConverter();

    // The export dialog, then the file; false when the item is none of the
    // four sources, the dialog or the overwrite question was declined, the
    // file of a user layer would hold no object (no file is written) or it
    // could not be written (errorText then says why).
    bool ExportWithDialog(TQCItem* item);
    bool ExportWithDialog(TQCItem* item, std::string& errorText);
    // Writes the file of the settings; false for an unsupported source or a
    // failed save (errorText says why).
    bool WriteGPXFile(TQCItem* item, const TB8GPXExportSettings& settings);
    bool WriteGPXFile(TQCItem* item, const TB8GPXExportSettings& settings, std::string& errorText);
    // Reads the file (the dialog's, or fileName when it names an existing
    // file: then no dialog is shown and the choices it last held are used)
    // into the target. On failure errorText says why, unless the user
    // cancelled or the target is none of the four kinds. receiverRecords: the
    // file holds what a receiver sent (a fix without an elevation, speed or
    // heading takes the previous fix's).
    bool ImportGPX(TQCItem* target, std::string& errorText, const std::string& fileName = std::string(),
                   bool receiverRecords = false);
    // The reading step: the import state reset, the three choices kept.
    bool ReadGPXFile(TQCItem* target, const std::string& fileName, std::string& errorText,
                     bool receiverRecords = false);

    TB8GuiGPXImportForm& ImportForm();
    TB8GuiGPXExportForm& ExportForm();

    // Modal runs of the dialogs (true on OK), the overwrite question (true on
    // Yes); tests answer them without windows.
    std::function<bool(TB8GuiGPXImportForm&)> ExecuteImportForm;
    std::function<bool(TB8GuiGPXExportForm&)> ExecuteExportForm;
    std::function<bool(const std::string&)> Confirm;

    // The reading's state; its three choices are what the import dialog
    // last gave.
    TB8GPXImportState State;
    // The GPS icon names, in icon order (not owned; may be none).
    const TQStringList* SymbolNames = nullptr;

private:
    std::unique_ptr<TB8GuiGPXImportForm> ImportForm_;
    std::unique_ptr<TB8GuiGPXExportForm> ExportForm_;
    // Whether the last export's file was read from the registry (once, at
    // the first export with the dialog).
    bool ExportFileRead = false;
};

// Installs "Export Layer To GPX" and "Import Layer From GPX" into the action
// table: they act on the sidebar selection; the import restarts the map
// editor after reading into a user layer and reports a failure as "Error
// importing GPX data: " + why in the table's error box.
void InstallGPXCommands(TB8ControlerAction& table);
