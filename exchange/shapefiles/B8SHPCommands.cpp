// The converter's user commands (import, link, export) with their dialogs,
// and their place in the action table.
#include <QApplication>
#include "platform/gui/QtConvert.h"
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <exception>
#include <functional>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/layers/B8SHPLayerServices.h"
#include "display/view/B8ControlerEditing.h"
#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "exchange/shapefiles/B8GuiSHPForms.h"
#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/SHPHeader.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QRegistry.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "shell/actions/B8ControlerAction.h"

namespace {

using platform::ToQ;

// The hour glass while a file is read or written.
class TQCursorGuard {
public:
    // The push and the pop are tied to the guard's scope, so the pointer comes back on every way
    // out: the early returns of a failed check as well as an exception from a reader or writer.
    TQCursorGuard() { TQCursorManager::Instance()->PushCursor(crHourGlass); }
    ~TQCursorGuard() {
        // The manager may be gone by the time the scope ends, so the pointer is tested before the
        // pop.
        if (auto* cursors = TQCursorManager::AccessInstance(0)) cursors->PopCursor();
    }
};

} // namespace

// Built at the first call, with the window active at that moment as its parent. Later calls return
// the same object, whichever window is active by then.
TB8GuiSHPImportForm& TB8ControlerSHPConverter::ImportForm() {
    if (!ImportForm_) ImportForm_ = std::make_shared<TB8GuiSHPImportForm>(QApplication::activeWindow());
    return *ImportForm_;
}

TB8GuiSHPExportForm& TB8ControlerSHPConverter::ExportForm() {
    if (!ExportForm_) ExportForm_ = std::make_shared<TB8GuiSHPExportForm>(QApplication::activeWindow());
    return *ExportForm_;
}

// False has two meanings that callers tell apart by errorText: empty when the user cancelled,
// filled when the file could not be verified or loaded. On true the shapes are in Result, and
// Notice may hold a remark for the user.
bool TB8ControlerSHPConverter::ImportSHP(std::string& errorText) {
    errorText.clear();
    Notice.clear();
    TB8GuiSHPImportForm& form = ImportForm();
    form.PrepareForImport();
    if (!(ExecuteImportForm ? ExecuteImportForm(form) : form.Execute())) return false;
    // Set up only after the dialog has closed, so the hour glass covers the reading and not the
    // user's choosing.
    TQCursorGuard busy;
    const std::string file = form.GetFileName();
    const TB8ProjectionInfo* record = GetProjectionRecord(form.GetProjectionIndex());
    std::vector<uint8_t> header;
    TRect bounds;
    // Only the result 2 counts as success, here and for LoadShapes. A check that fails without a
    // text of its own gets the general one, because an empty errorText would pass for a cancel.
    if (VerifySHPFile(file, record, header, errorText, bounds) != 2) {
        if (errorText.empty()) errorText = "Unable to verify SHP file format";
        return false;
    }
    const TRect area = GetNativeMapBounds();
    // The form answers -1 for a text that is no integer. That and every other negative number
    // become 0, which the notice below takes as no restriction set.
    const int restrict = std::max(form.GetRestrictTo(), 0);
    if (LoadShapes(file, area, restrict, true, record, 1, area) != 2) {
        errorText = GetLoadError().empty() ? "Failed to process SHP file" : GetLoadError();
        return false;
    }
    // The block holds at most 65,535 objects: the user learns how many
    // shapes stayed behind.
    if (GetMapObjectCount(Result.data()) >= MaxMapObjectCount && restrict == 0) {
        // Objects are numbered from 1, so the count is also the index of the last object.
        const int32_t last = GetMapObjectCount(Result.data());
        const uint8_t* entry = GetMapObjectEntry(Result.data(), last);
        // The objects' data starts behind the header and the whole entry table, and the entry's
        // offset counts from there. Adding the length of the last object's data leads to the
        // record number kept right behind its points. The length can be negative, hence the
        // absolute value.
        const size_t pairAt = MapDataHeaderSize + size_t(last) * MapObjectEntrySize + GetMapObjectDataOffset(entry) +
                              size_t(std::abs(GetMapObjectDataLength(entry)));
        const int32_t lastRecord = pairAt + 8 <= Result.size() ? ReadBlockInt32(Result.data() + pairAt) : 0;
        // The record number is used and not the object count, since the two differ when records
        // gave no object. With 70,000 records in the file and the last object read from record
        // 65,600, 4,400 shapes are reported.
        const int64_t left = CountSHPRecords(file) - lastRecord;
        if (left > 0)
            Notice = "Only the first 65535 shapes were imported: " + std::to_string(left) +
                     (left == 1 ? " shape was" : " shapes were") + " left out.";
    }
    return true;
}

// Only checks the file and hands back its name and projection; no shapes are read. Both outputs
// are already set when the check fails, so a caller must go by the return value. As with
// ImportSHP, false with an empty errorText means cancelled.
bool TB8ControlerSHPConverter::LinkSHP(std::string& fileName, const TB8ProjectionInfo*& record,
                                       std::string& errorText) {
    errorText.clear();
    TB8GuiSHPImportForm& form = ImportForm();
    form.PrepareForLink();
    if (!(ExecuteImportForm ? ExecuteImportForm(form) : form.Execute())) return false;
    fileName = form.GetFileName();
    record = GetProjectionRecord(form.GetProjectionIndex());
    std::vector<uint8_t> header;
    TRect bounds;
    if (VerifySHPFile(fileName, record, header, errorText, bounds) != 2) {
        if (errorText.empty()) errorText = "Unable to verify SHP file format";
        return false;
    }
    return true;
}

// Without an application object a fixed key is used, so the export choices have a place in the
// registry either way.
std::string TB8ControlerSHPConverter::ExportRegistryKey() {
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->RegistryKey() : std::string("Software\\Brakon\\");
}

// Returns 0 when the user cancels the dialog or declines to overwrite, and 1 once the writing was
// tried. So 1 does not say that files exist; what went wrong is shown from here.
int TB8ControlerSHPConverter::ExportSHP(TQCItem* selected) {
    TB8GuiSHPExportForm& form = ExportForm();
    form.QuickConfigurations.clear();
    // The walk starts at the selected item itself and ends at the nearest root above it. Without
    // one the list stays empty.
    for (TQCItem* top = selected; top; top = top->GetParent())
        if (auto* root = dynamic_cast<TB8UserQMORoot*>(top)) {
            form.QuickConfigurations = root->GetQuickFieldConfigurations();
            break;
        }
    const std::string name = SHPFileNameFromDisplayName(selected ? selected->GetDisplayName() : std::string());
    // The last export's folder, system and type, kept across starts.
    const std::string key = ExportRegistryKey();
    // The registry is read once per run; after that the form and LastExportFolder carry the
    // choices. A missing value reads as -1 and fails the range check, as does an index beyond the
    // list, and the combo box then keeps its selection.
    if (!ExportChoicesRead) {
        ExportChoicesRead = true;
        LastExportFolder = RegGetString(HKEY_CURRENT_USER, key, "SHP Export Folder", LastExportFolder);
        const int system = RegGetInteger(HKEY_CURRENT_USER, key, "SHP Export Projection", -1);
        if (system >= 0 && system < form.ComboProjection->count()) form.ComboProjection->setCurrentIndex(system);
        const int type = RegGetInteger(HKEY_CURRENT_USER, key, "SHP Export Type", -1);
        if (type >= 0 && type < form.ComboExportType->count()) form.ComboExportType->setCurrentIndex(type);
    }
    // The parts are joined without a separator, so the folder has to end in its own: "C:\Maps\"
    // and "Roads" give "C:\Maps\Roads.shp".
    form.SetTarget(LastExportFolder + name + ".shp");
    if (!(ExecuteExportForm ? ExecuteExportForm(form) : form.Execute())) return 0;
    TB8SHPExportChoice choice;
    choice.Target = form.GetTarget();
    if (platform::FileExists(choice.Target)) {
        const std::string question = "Target SHP file already exists. Overwrite?";
        const bool yes = Confirm ? Confirm(question)
                                 : QMessageBox::question(QApplication::activeWindow(),
                                                         QApplication::applicationDisplayName(), ToQ(question),
                                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        if (!yes) return 0;
    }
    // Stored after the last question but before the writing: a cancelled export changes nothing
    // here, while one that fails still keeps the choices for the next try.
    LastExportFolder = ExtractFilePath(choice.Target);
    WriteRegString(HKEY_CURRENT_USER, key, "SHP Export Folder", LastExportFolder);
    WriteRegInteger(HKEY_CURRENT_USER, key, "SHP Export Projection", form.ComboProjection->currentIndex());
    WriteRegInteger(HKEY_CURRENT_USER, key, "SHP Export Type", form.ComboExportType->currentIndex());
    TQCursorGuard busy;
    choice.ProjectionIndex = form.GetProjectionIndex();
    choice.Polygons = form.ExportsPolygons();
    // The three lists run in parallel, row by row. WriteSHPExport stops at the shortest of them.
    choice.FieldNames = form.FieldNames;
    choice.FieldTypes = form.FieldTypes;
    choice.FieldLengths = form.FieldLengths;
    std::vector<std::string> errors;
    WriteSHPExport(selected, choice, errors);
    // The list also carries remarks on an export that succeeded, such as objects left out, fields
    // renamed or texts cut, so a message here does not always mean failure.
    for (const std::string& e : errors) {
        if (ShowError)
            ShowError(e);
        else
            QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(e));
    }
    return 1;
}

TB8ControlerSHPConverter::TImportChoice TB8ControlerSHPConverter::AskAddOrReplaceFor(TQCItem* layer, int32_t objects) {
    const std::string question = "The layer \"" + (layer ? layer->GetDisplayName() : std::string()) + "\" already holds " +
                                 std::to_string(objects) + (objects == 1 ? " object" : " objects") +
                                 ". Add the imported shapes to them, or replace them?";
    if (AskAddOrReplace) return AskAddOrReplace(question);
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), ToQ(question), QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* add = box.addButton("&Add", QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton("&Replace", QMessageBox::DestructiveRole);
    box.addButton("&Cancel", QMessageBox::RejectRole);
    // Enter picks the choice that keeps the layer's objects.
    box.setDefaultButton(add);
    box.exec();
    if (box.clickedButton() == add) return icAdd;
    if (box.clickedButton() == replace) return icReplace;
    // Whatever is neither Add nor Replace counts as Cancel, so closing the box changes no data.
    return icCancel;
}

// The effects keep a pointer to the table, which must therefore outlive them. Its hooks are looked
// up when a command runs, so they may be set after this call.
void InstallSHPCommands(TB8ControlerAction& table) {
    TB8ControlerAction* t = &table;
    auto showError = [t](const std::string& text) {
        if (t->ShowError)
            t->ShowError(text);
        else
            QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(text));
    };
    auto showInfo = [t](const std::string& text) {
        if (t->ShowInfo)
            t->ShowInfo(text);
        else
            QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(text));
    };
    auto selection = [t]() -> TQCItem* { return t->GetSelection ? t->GetSelection(apCurrent) : nullptr; };
    // Tests only that the selection hook is set, not what is selected. Each command therefore
    // checks the selection itself and quietly does nothing when it does not suit.
    auto enabled = [t] { return static_cast<bool>(t->GetSelection); };
    // Each command catches what its steps raise and shows it with the
    // command's prefix: nothing passes into the menu's handler.
    auto guarded = [showError](std::string prefix, std::function<void()> run) {
        return [showError, prefix = std::move(prefix), run = std::move(run)] {
            try {
                run();
            } catch (const std::exception& e) {
                showError(prefix + e.what());
            } catch (...) {
                showError(prefix + "unknown error");
            }
        };
    };
    table.Effects["LayersAddSHPLayer"] = {
        guarded("Error creating SHP layer: ", [selection, showError] {
            auto* folder = dynamic_cast<TQC*>(selection());
            // Asked before the dialog opens, so that the user does not choose a file for a folder
            // that cannot take such a layer.
            if (!folder || folder->IndexOfAllowedChildClass(&TB8RenderElementSHPVectorLayer::StaticClass()) < 0) return;
            std::string file, errorText;
            const TB8ProjectionInfo* record = nullptr;
            if (!TB8ControlerSHPConverter::Instance()->LinkSHP(file, record, errorText)) {
                // A failure reported by return value does not pass through the wrapper's handlers,
                // so the prefix is added here. An empty text is a cancel and shows nothing.
                if (!errorText.empty()) showError("Error creating SHP layer: " + errorText);
                return;
            }
            // The layer is created only after the file has passed its check, so a cancel or a bad
            // file leaves no empty layer in the tree.
            auto* layer = dynamic_cast<TB8RenderElementSHPVectorLayer*>(
                folder->AddAllowedChildOfClass(&TB8RenderElementSHPVectorLayer::StaticClass()));
            if (!layer) return;
            layer->SetSHPProjection(GetProjectionIndex(record));
            layer->SetSHPFile(file);
            layer->SetDisplayName(ChangeFileExt(ExtractFileName(file), ""));
            TB8ControlerMsg::Instance()->PostItem(nullptr, layer, 15, {msgShowInSidebar});
            TB8ControlerMsg::Instance()->Post(nullptr, {msgMapDataChanged});
        }),
        enabled};
    table.Effects["LayersImportLayerFromSHP"] = {
        guarded("Error importing SHP data: ", [selection, showError, showInfo] {
            auto* target = dynamic_cast<TQCBaseMO*>(selection());
            if (!target) return;
            auto* converter = TB8ControlerSHPConverter::Instance();
            std::string errorText;
            if (!converter->ImportSHP(errorText)) {
                if (!errorText.empty()) showError("Error importing SHP data: " + errorText);
                return;
            }
            // A layer with objects of its own loses none of them unasked:
            // the user adds the shapes to them (as the GPX import does) or
            // replaces them.
            bool replace = true;
            // A layer without objects skips the question and takes the replacing path. The file
            // has been read by now, but the target is still untouched, so Cancel simply drops the
            // shapes.
            if (const int32_t held = target->GetObjectCount(); held > 0) {
                const auto choice = converter->AskAddOrReplaceFor(target, held);
                if (choice == TB8ControlerSHPConverter::icCancel) return;
                replace = choice == TB8ControlerSHPConverter::icReplace;
            }
            // The shapes read are NZTM's; a layer edited in the Web map keeps
            // Web Mercator's.
            // The reader keeps each shape's record number behind its points;
            // the layer takes the points alone, one object after another.
            TQMOBlock shapes = PackMapData(converter->GetResultBlock());
            // Stands before both branches, so a failed conversion leaves the layer's own objects
            // alone.
            if (!FitNZTMBlockToCollection(target, shapes)) {
                showError("Error importing SHP data: the shapes cannot be converted into the projection of the layer.");
                return;
            }
            if (replace) {
                // Appending can be refused for lack of room: 60,000 objects held and 10,000
                // imported would pass the limit of 65,535.
                target->AssignMapData(shapes.data(), true);
            } else if (!target->AppendMapData(shapes.data(), true)) {
                showError("Error importing SHP data: the shapes do not fit into the layer beside its " +
                          std::to_string(target->GetObjectCount()) + " objects (at most 65535).");
                return;
            }
            // The refusals above return earlier, so editing restarts only when the layer has
            // received the shapes.
            TB8ControlerEditing::Instance()->RestartEdit();
            if (!converter->Notice.empty()) showInfo(converter->Notice);
        }),
        enabled};
    // ExportSHP shows its own messages through the converter's hook, so its result is not needed
    // here. The prefix appears only on exceptions.
    table.Effects["LayersExportLayerToSHP"] = {
        guarded("Error exporting SHP data: ",
                [selection] {
                    if (TQCItem* item = selection()) TB8ControlerSHPConverter::Instance()->ExportSHP(item);
                }),
        enabled};
}
