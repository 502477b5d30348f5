/*
 * Connects GPS tracks in the item tree to files, serial devices, the clipboard and a live tracking
 * window. Install hooks one shared controller into the clipboard, the message bus, the menu bar
 * and the action table; commands then reach it with the selected item and run a modal dialog.
 * Dialogs and the GPSBabel wrapper are built on first use and kept, and the transfer dialogs
 * borrow the wrapper, so it has to outlive them. Pasting is a separate path: CanPaste decides by
 * clipboard kind and target class, and Paste relies on that decision before converting coordinates
 * to NZTM and changing the target.
 */
#include "exchange/gps/B8ControlerGPS.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "exchange/gps/B8GuiGPSLiveTrackingForm.h"
#include "exchange/gps/B8GuiGPSPointForm.h"
#include "exchange/gps/B8GuiGPSTransfer.h"
#include "exchange/gpsbabel/QSGPSBabelWrapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QItemStream.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/CodePage.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/clipboard/B8ControlerClipboard.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

// The slot is a function-local static, so it exists from the first call on, whichever code asks
// first.
std::unique_ptr<TB8ControlerGPS>& B8ControlerGPSSingleton() {
    static std::unique_ptr<TB8ControlerGPS> instance;
    return instance;
}

// Format masks of the dialogs' lists: file format or serial device, and
// able to write or to read.
constexpr uint16_t kExportMask = 18, kImportMask = 34, kUploadMask = 17, kDownloadMask = 33;

// Map-object kinds a paste writes per target class.
constexpr int kPolylineKind = 2, kIconKind = 5, kTextKind = 6;
// Change flags: content changed, and content plus properties.
constexpr TQCChangeFlags kPastedObjects = 8, kPastedLayer = 66;

using platform::ToQ;

// dynamic_cast of a null pointer gives null, so a null item simply answers false, and callers may
// pass an empty selection.
bool IsGpsNode(const TQCItem* item) { return dynamic_cast<const TB8GpsQMOProxy*>(item) != nullptr; }

// A fresh item of the class unpacked from a copied item's stream; none
// when the stream cannot be read.
std::unique_ptr<TQCItem> UnpackCopy(const TQCItemClass& cls, const std::vector<uint8_t>* data) {
    // A missing or empty stream ends here, before an item is created. Callers treat the null
    // result as nothing to paste.
    if (!data || data->empty()) return nullptr;
    std::unique_ptr<TQCItem> item(cls.CreateInstance(nullptr, 0, ""));
    if (!item) return nullptr;
    try {
        UnpackItem(item.get(), data->data(), data->size(), false, false, nullptr, true);
    } catch (const std::exception&) {
        // The half-read item is destroyed by its unique_ptr, so a failed read leaves nothing
        // behind.
        return nullptr;
    }
    return item;
}

} // namespace

bool IsGpsNodeOrFolder(const TQCItem* item) { return IsGpsNode(item) || IsGpsFolder(item); }

bool IsGpsFolder(const TQCItem* item) { return dynamic_cast<const TB8GpsQMOProxyFolder*>(item) != nullptr; }

// Request 0 only looks and may return null, 1 creates the controller if needed, and 2 makes the
// slot forget it without destroying it. Other values throw.
TB8ControlerGPS* TB8ControlerGPS::AccessInstance(int request) {
    auto& instance = B8ControlerGPSSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerGPS>();
        return instance.get();
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

// Unlike request 2, this destroys the controller. reset empties the slot before the destructor
// runs, so the destructor's own test of the slot finds no match.
void TB8ControlerGPS::ReleaseInstance() { B8ControlerGPSSingleton().reset(); }

TB8FeatureControler* TB8ControlerGPS::FeatureAccess(int request) { return AccessInstance(request); }

// Fills the hooks through which the controller reaches the main window, GPSBabel and the user.
// They can be replaced afterwards. Most are tested before use, but RunModal is called directly and
// must stay set.
TB8ControlerGPS::TB8ControlerGPS() {
    MenuBar = []() -> QMenuBar* {
        TB8MainFormBase* main = TB8MainFormBase::MainForm();
        return main ? main->MainMenu() : nullptr;
    };
    MainWindow = []() -> QWidget* { return TB8MainFormBase::MainForm(); };
    GPSBabelPath = [] { return FindGPSBabelExecutable(); };
    RunModal = [](QDialog& dialog) { return dialog.exec(); };
    Confirm = [](const std::string& text) {
        return QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                                        ToQ(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

TB8ControlerGPS::~TB8ControlerGPS() {
    RemoveHandlers();
    RemoveMenu();
    // RemoveHandlers covers only the clipboard. The bus handler for point properties captures
    // this, so it has to go before the object does.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    // When the controller is deleted directly, the slot still holds its address and would delete
    // it a second time; release drops the pointer without doing so.
    if (B8ControlerGPSSingleton().get() == this) B8ControlerGPSSingleton().release();
    pointForm_.reset();
    exportForm_.reset();
    importForm_.reset();
    uploadForm_.reset();
    downloadForm_.reset();
    liveTracking_.reset();
    // Goes last because the export, import, upload and download forms hold a plain pointer to it.
    wrapper_.reset();
}

void TB8ControlerGPS::Install() {
    InstallHandlers();
    InstallMenu();
    // The cast also yields null when there is no action table, in which case no commands are
    // installed.
    if (auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0)))
        InstallCommands(*table);
}

void TB8ControlerGPS::Remove() {
    RemoveHandlers();
    RemoveMenu();
}

// The stored commands capture this and the table's address, so both must live for as long as a
// command can be run.
void TB8ControlerGPS::InstallCommands(TB8ControlerAction& table) {
    TB8ControlerAction* t = &table;
    // Asks for the selection anew at each call, so a command acts on what is selected when it
    // runs, not when it was installed.
    auto selected = [t]() -> TQCItem* { return t->GetSelection ? t->GetSelection(apMyData) : nullptr; };
    // Each command reports what it raises rather than passing it to the event loop.
    auto guarded = [](std::function<void()> command) {
        // The command is captured by copy because the parameter is gone once guarded has returned.
        return [command] { platform::RunReportingErrors(command); };
    };
    // The action repeats the test made by the second function, so running it with an unsuitable or
    // empty selection does nothing. Export and upload take a node or a folder, import and download
    // only a folder.
    table.Effects["GpsExport"] = {guarded([this, selected] {
                                      if (IsGpsNodeOrFolder(selected())) ExportToFile(selected());
                                  }),
                                  [selected] { return IsGpsNodeOrFolder(selected()); }};
    table.Effects["GpsImport"] = {guarded([this, selected] {
                                      if (IsGpsFolder(selected())) ImportFromFile(selected());
                                  }),
                                  [selected] { return IsGpsFolder(selected()); }};
    table.Effects["GpsUpload"] = {guarded([this, selected] {
                                      if (IsGpsNodeOrFolder(selected())) UploadToDevice(selected());
                                  }),
                                  [selected] { return IsGpsNodeOrFolder(selected()); }};
    table.Effects["GpsDownload"] = {guarded([this, selected] {
                                        if (IsGpsFolder(selected())) DownloadFromDevice(selected());
                                    }),
                                    [selected] { return IsGpsFolder(selected()); }};
}

// --- the wrapper and the dialogs ----------------------------------------------------------

TQSGPSBabelWrapper& TB8ControlerGPS::Wrapper() {
    // The path is looked up only on first use; a different GPSBabelPath set later has no effect on
    // an existing wrapper.
    if (!wrapper_) {
        wrapper_ = std::make_unique<TQSGPSBabelWrapper>();
        wrapper_->Setup(GPSBabelPath ? GPSBabelPath() : std::string(), true, true);
    }
    return *wrapper_;
}

namespace {

template <class TForm>
void FillList(TForm& form, TQSGPSBabelWrapper& wrapper, uint16_t mask) {
    TQStringList names;
    std::vector<TQSGPSBabelCapability*> formats;
    // The masks combine two choices: export 18 is 16 + 2 and upload 17 is 16 + 1, while import 34
    // is 32 + 2 and download 33 is 32 + 1. So 16 selects writing, 32 reading, 2 files and 1 serial
    // devices.
    wrapper.ListCapabilities(mask, names, formats, true);
    // The two form classes have differently named setters, so the choice must be made at compile
    // time: the branch not taken is not compiled for that form.
    if constexpr (std::is_same_v<TForm, TB8GuiGPSExportImportForm>) {
        form.SetFormats(names, formats);
        form.SelectFormat("GPX XML");
    } else {
        form.SetDevices(names, formats);
        form.SelectDevice("Garmin");
    }
    // The form borrows the wrapper and does not own it.
    form.Wrapper = &wrapper;
}

} // namespace

// The list is filled only when the form is built, so later calls return the same dialog with the
// state it was left in.
TB8GuiGPSExportImportForm& TB8ControlerGPS::ExportForm() {
    if (!exportForm_) {
        exportForm_ = std::make_unique<TB8GuiGPSExportImportForm>();
        exportForm_->SetImport(false);
        FillList(*exportForm_, Wrapper(), kExportMask);
    }
    return *exportForm_;
}

TB8GuiGPSExportImportForm& TB8ControlerGPS::ImportForm() {
    if (!importForm_) {
        importForm_ = std::make_unique<TB8GuiGPSExportImportForm>();
        importForm_->SetImport(true);
        FillList(*importForm_, Wrapper(), kImportMask);
    }
    return *importForm_;
}

// Direction and device list are fixed at creation, which is why upload and download each keep
// their own instance of the same class.
TB8GuiGPSUploadDownloadForm& TB8ControlerGPS::UploadForm() {
    if (!uploadForm_) {
        uploadForm_ = std::make_unique<TB8GuiGPSUploadDownloadForm>();
        uploadForm_->SetUpload(true);
        FillList(*uploadForm_, Wrapper(), kUploadMask);
    }
    return *uploadForm_;
}

TB8GuiGPSUploadDownloadForm& TB8ControlerGPS::DownloadForm() {
    if (!downloadForm_) {
        downloadForm_ = std::make_unique<TB8GuiGPSUploadDownloadForm>();
        downloadForm_->SetUpload(false);
        FillList(*downloadForm_, Wrapper(), kDownloadMask);
    }
    return *downloadForm_;
}

TB8GuiGPSPointForm& TB8ControlerGPS::PointForm() {
    if (!pointForm_) pointForm_ = std::make_unique<TB8GuiGPSPointForm>();
    return *pointForm_;
}

TB8GuiGPSLiveTrackingForm& TB8ControlerGPS::LiveTrackingForm() {
    if (!liveTracking_) liveTracking_ = std::make_unique<TB8GuiGPSLiveTrackingForm>();
    return *liveTracking_;
}

bool TB8ControlerGPS::ExportToFile(TQCItem* item) {
    if (!IsGpsNodeOrFolder(item)) return false;
    TB8GuiGPSExportImportForm& form = ExportForm();
    // Set on every call because the dialog is reused and would otherwise still point at the
    // previous item.
    form.Source = item;
    return RunModal(form) == QDialog::Accepted;
}

// The folder is not tested here; the GpsImport command checks it with IsGpsFolder before calling.
bool TB8ControlerGPS::ImportFromFile(TQCItem* folder) {
    TB8GuiGPSExportImportForm& form = ImportForm();
    form.Target = folder;
    return RunModal(form) == QDialog::Accepted;
}

bool TB8ControlerGPS::UploadToDevice(TQCItem* item) {
    if (!IsGpsNodeOrFolder(item)) return false;
    TB8GuiGPSUploadDownloadForm& form = UploadForm();
    form.Source = item;
    return RunModal(form) == QDialog::Accepted;
}

bool TB8ControlerGPS::DownloadFromDevice(TQCItem* folder) {
    TB8GuiGPSUploadDownloadForm& form = DownloadForm();
    form.Target = folder;
    return RunModal(form) == QDialog::Accepted;
}

// --- bus, menu, windows ---------------------------------------------------------------------

void TB8ControlerGPS::InstallHandlers() {
    TB8ClipboardHandlers handlers;
    handlers.CanPaste = [this](TQCItem* item) { return CanPaste(item); };
    handlers.Paste = [this](TQCItem* item) { return Paste(item); };
    TB8ControlerClipboard::Instance()->RegisterHandler(this, std::move(handlers));
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // Clears earlier registrations first, so that running Install again does not make one message
    // open the dialog twice.
    bus->RemoveHandlers(this);
    bus->AddItemHandler(this, TB8MsgSet{msgShowGpsPointProperties},
                        [this](void* sender, void* item, int32_t value) {
                            platform::RunReportingErrors(
                                [&] { ShowPointProperties(sender, item, value); });
                        });
    bus->AddItemHandler(this, TB8MsgSet{msgGpsItemSelected}, [](void*, void*, int32_t) {});
}

void TB8ControlerGPS::RemoveHandlers() {
    if (TB8ControlerClipboard* clipboard = TB8ControlerClipboard::AccessInstance(0))
        clipboard->UnregisterHandlers(this);
}

void TB8ControlerGPS::InstallMenu() {
    // Drops the menu of an earlier call, so repeated installation leaves one GPS menu.
    RemoveMenu();
    QMenuBar* bar = MenuBar ? MenuBar() : nullptr;
    if (!bar) return;
    // The bar is the parent and deletes the menu along with itself, which is the case the
    // destroyed handler below covers.
    menu_ = new QMenu("GPS", bar);
    // The menu bar may go first (the main window closing): forget the menu then.
    QObject::connect(menu_, &QObject::destroyed, [this] { menu_ = nullptr; });
    QObject::connect(menu_->addAction("Live Tracking..."), &QAction::triggered,
                     [this] { platform::RunReportingErrors([&] { ShowLiveTracking(); }); });
    // Inserts before the last entry: File, Edit, Help becomes File, Edit, GPS, Help. An empty bar
    // has no last entry, hence the separate branch.
    const QList<QAction*> items = bar->actions();
    if (items.isEmpty())
        bar->addMenu(menu_);
    else
        bar->insertMenu(items.last(), menu_);
}

void TB8ControlerGPS::RemoveMenu() {
    // The field is cleared before the delete, since deleting fires the destroyed handler that
    // writes it too. With no menu, the delete does nothing.
    QMenu* menu = menu_;
    menu_ = nullptr;
    delete menu;
}

void TB8ControlerGPS::ShowLiveTracking() {
    // Must be read before LiveTrackingForm creates the window. A window that already exists keeps
    // the place the user gave it.
    const bool made = liveTracking_ != nullptr;
    TB8GuiGPSLiveTrackingForm& form = LiveTrackingForm();
    form.show();
    // Placed once shown: only then is the width of its frame known.
    if (!made)
        if (QWidget* main = MainWindow ? MainWindow() : nullptr) {
            const QRect frame = main->frameGeometry();
            // Puts the form 10 pixels inside the right edge of the main window. With left 100,
            // width 1200 and a form 300 wide, x is 100 + 1200 - 300 - 10 = 990; a top of 50 gives
            // y = 105.
            form.move(frame.left() + frame.width() - form.frameGeometry().width() - 10, frame.top() + 55);
        }
    form.raise();
}

void TB8ControlerGPS::ShowPointProperties(void*, void* item, int32_t value) {
    // The sender must pass a pointer that was a TQCItem* when it became void*; only then is the
    // cast back valid. Null or another item class ends at the next line.
    auto* node = dynamic_cast<TB8GpsQMOProxy*>(static_cast<TQCItem*>(item));
    // Point numbers start at 1: with 5 points, 1 to 5 are accepted, 0 and 6 ignored.
    if (!node || value < 1 || value > node->GetPointCount()) return;
    TB8GuiGPSPointForm& form = PointForm();
    form.OpenPoint(node, value);
    RunModal(form);
}

// --- pasting ------------------------------------------------------------------------------

// Kind 1 (a copied map object) onto a GPS node when it is a shape or a text;
// kind 2 (copied items): GPS data onto exactly a user text, icon or shape
// collection, and icons, texts or another GPS node onto a GPS node.
bool TB8ControlerGPS::CanPaste(TQCItem* target) {
    if (!target) return false;
    TB8ControlerClipboard* clipboard = TB8ControlerClipboard::Instance();
    switch (clipboard->PasteKind()) {
    case 1: {
        if (!IsGpsNode(target) || clipboard->ObjectSize() == 0) return false;
        const uint8_t* block = clipboard->ObjectBuffer().data();
        if (GetMapObjectCount(block) == 0) return false;
        // Only object 1 of the block decides; kinds outside 1 to 3, 5 and 6 are refused.
        const uint8_t kind = GetMapObjectKind(block, 1);
        return (kind >= 1 && kind <= 3) || kind == 5 || kind == 6;
    }
    case 2: {
        const TQCItemClass* copied = clipboard->PasteSource();
        if (!copied) return false;
        // Class addresses are compared, so a class derived from one of these three does not match,
        // whereas the InheritsFrom tests on the copied class accept descendants.
        const TQCItemClass* cls = &target->ClassType();
        if (cls == &TB8UserTextQMO::StaticClass() || cls == &TB8UserIcon::StaticClass() ||
            cls == &TB8UserQMO::StaticClass())
            return copied->InheritsFrom(&TB8GpsQMOProxy::StaticClass());
        if (!IsGpsNode(target)) return false;
        if (copied->InheritsFrom(&TQMOIconProxy::StaticClass()) || copied->InheritsFrom(&TB8UserTextQMO::StaticClass()))
            return true;
        // A node cannot be pasted onto itself.
        return copied->InheritsFrom(&TB8GpsQMOProxy::StaticClass()) && clipboard->LastSource() != target;
    }
    default: return false;
    }
}

// 1 GPS points added to a node, 4 map objects added to a collection, 0
// nothing pasted (refused, declined or unreadable).
int TB8ControlerGPS::Paste(TQCItem* target) {
    // Everything below rests on this check: the kind is 1 or 2, a kind 1 target is a GPS node, and
    // a kind 2 paste has a source class.
    if (!CanPaste(target)) return 0;
    TB8ControlerClipboard* clipboard = TB8ControlerClipboard::Instance();
    auto* node = dynamic_cast<TB8GpsQMOProxy*>(target);
    if (clipboard->PasteKind() == 1) {
        const std::vector<uint8_t>& buffer = clipboard->ObjectBuffer();
        // Takes just the ObjectSize bytes in use. Reprojection works on this copy, so the
        // clipboard keeps its original for another paste.
        TQMOBlock object(buffer.begin(), buffer.begin() + clipboard->ObjectSize());
        // GPS points take NZTM's numbers; the object keeps its layer's.
        const uint8_t from = clipboard->ObjectProjection();
        // A projection of 0 counts as needing no conversion. If conversion is needed but fails,
        // the node is still untouched.
        if (from && from != mpNZTM) {
            TQControlerMapDataProjection* projections = TQControlerMapDataProjection::AccessInstance(0);
            if (!projections || !projections->ReprojectMapData(object, from, mpNZTM)) return 0;
        }
        node->AddMapData(object);
        return 1;
    }
    const TQCItemClass* copied = clipboard->PasteSource();
    // Only the first copied item is pasted.
    const std::vector<uint8_t>* data = clipboard->PasteItem(0);
    // Without a node, the target is one of the three user collections CanPaste accepts, and the
    // copied item is GPS data.
    if (!node) {
        std::unique_ptr<TQCItem> temp = UnpackCopy(*copied, data);
        auto* gps = dynamic_cast<TB8GpsQMOProxy*>(temp.get());
        auto* collection = dynamic_cast<TQCBaseMO*>(target);
        if (!gps || !collection) return 0;
        const TQCItemClass* cls = &target->ClassType();
        // The target class decides what the points become: a TB8UserIcon gets kind 5, a
        // TB8UserTextQMO kind 6, and the remaining TB8UserQMO kind 2.
        const int kind = cls == &TB8UserTextQMO::StaticClass() ? kTextKind
                         : cls == &TB8UserIcon::StaticClass()  ? kIconKind
                                                                : kPolylineKind;
        gps->AppendToCollection(collection, kind);
        target->Notify(target, kPastedObjects, true);
        return 4;
    }
    if (!copied->InheritsFrom(&TB8GpsQMOProxy::StaticClass())) {
        std::unique_ptr<TQCItem> temp = UnpackCopy(*copied, data);
        auto* collection = dynamic_cast<TQCBaseMO*>(temp.get());
        if (!collection || !collection->GetBlock()) return 0;
        // GPS points take NZTM's numbers: a layer edited in the Web map
        // keeps Web Mercator's.
        const uint8_t* block = collection->GetBlock();
        auto* proxy = dynamic_cast<TQMOProxyBase*>(collection);
        // Data already in NZTM, or in a collection that is not a proxy, is used as it stands. A
        // failed conversion pastes nothing.
        if (proxy && KeptProjectionOf(collection) != mpNZTM && !proxy->GetMapDataIn(mpNZTM, block)) return 0;
        // The length comes from the block itself, as only a pointer to it is at hand.
        node->AddMapData(TQMOBlock(block, block + GetMapDataBlockSize(block)));
        return 1;
    }
    // Unpacked into a temporary first: this shows that the stream can be read before the target is
    // changed, and supplies the name for the question.
    std::unique_ptr<TQCItem> temp = UnpackCopy(*copied, data);
    if (!temp) return 0;
    // With no Confirm hook the answer counts as no.
    if (!Confirm || !Confirm("Are you sure you want to copy GPS layer \"" + temp->GetDisplayName() + "\" to \"" +
                             target->GetDisplayName() + "\"?"))
        return 0;
    // Reading the stream into the node brings in the copied layer's settings, so the target's own
    // show state is saved here and put back afterwards.
    const bool show = node->GetShow();
    try {
        UnpackItem(node, data->data(), data->size(), false, false, nullptr, true);
    } catch (const std::exception&) {
        // Read once already: only running out of memory gets here.
        return 0;
    }
    node->SetShow(show);
    // Sent after the show state is restored, so listeners see the final node. The flag includes
    // properties because more than the points was read.
    node->Notify(node, kPastedLayer, true);
    return 1;
}
