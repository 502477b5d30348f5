/*
 * Adds the item framework to the application controller: it sets up the file and data managers,
 * loads and saves through them and takes them apart in a fixed order. Initialize obtains the
 * managers and, as the Options() bits allow, registers the data manager's roots. Roots registered
 * through RegisterRootFile land in containers_, the list that FindItemById and FindItemByPath
 * search. The file database and file I/O manager are optional, so methods using them test the
 * pointer first. The managers are shared instances, and the destructor releases them only when
 * this controller is the registered one.
 */
#include "foundation/app/QCAppControl.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <unistd.h>

#include "foundation/app/QCAbsManager.h"
#include "foundation/app/QCECalculator.h"
#include "foundation/app/QCConfigManager.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/files/QCompiledFile.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCCopyPasteControler.h"
#include "foundation/objects/QCEquationParser.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QCItemUtils.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QUniqueID.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"

namespace {

// A point takes two int32_t, 8 bytes, and 65535 x 8 = 524280. The capacity that ScratchBuffer
// reports counts points, not integers.
constexpr size_t kScratchBytes = 524280;
constexpr int kScratchPoints = 65535;

// The controller whose data manager is being made (the access function takes
// a plain maker).
TQCAppControl* gMaking = nullptr;

// A decimal 32-bit integer and nothing else.
bool ParseID(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Parsing into 64 bits lets 2147483648 arrive unchanged and fail the range test instead of
    // wrapping to a negative ID. strtoll also skips leading blanks and takes a plus sign, which is
    // why the first character is tested separately.
    long long v = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    if (!(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return false; // no blanks or '+'
    value = static_cast<int32_t>(v);
    return true;
}

// "#<digits>": the index.
bool ParseIndex(const std::string& field, int& index) {
    if (field.size() < 2 || field[0] != '#') return false;
    long long v = 0;
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
        v = v * 10 + (field[i] - '0');
        // Testing after each digit keeps v far below the 64-bit limit, so a digit string of any
        // length is refused without overflowing.
        if (v > INT32_MAX) return false;
    }
    index = static_cast<int>(v);
    return true;
}

// Empty fields are kept because they have a meaning in item paths: "0,5,,#2" gives "0", "5", ""
// and "#2". An empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& path) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t comma = path.find(',', start);
        fields.push_back(path.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

std::string CurrentFolder() {
    char buffer[4096];
    // The answer is empty when getcwd fails, for instance on a path longer than the buffer.
    return getcwd(buffer, sizeof buffer) ? AddPathDelimiter(buffer) : std::string();
}

} // namespace

TQCAppControl::TQCAppControl() = default;

void TQCAppControl::Initialize() {
    TQAppControl::Initialize();
    // The base step runs on every call, but this part only once; a second pass would put the roots
    // into containers_ again.
    if (initialized_) return;
    initialized_ = true;
    const uint32_t options = Options();

    // The file database and file I/O manager come first because RegisterRootFile, called at the
    // end of this method, needs both.
    if (UsesFileDatabase()) {
        fileDatabase_ = TQCFileDatabaseManager::Instance();
        if (options & aoConfigFile) fileDatabase_->CounterFileName = ConfigContainerFile();
        if (options & aoDefaultWorkDir) fileDatabase_->SetAppFolder(DefaultWorkingDir());
        fileDatabase_->SetDefaultFolder(ExeFolder());
        // The stored "User Path" counts only in user mode; otherwise the
        // user's application-data folder.
        std::string user;
        if (options & aoUserMode) {
            user = UserFolder();
        } else {
            // Outside user mode the folder is built level by level: AppData, the fixed folder,
            // then UserFolderName() unless that is empty.
            std::string appData = RegGetString(
                HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData", "");
            if (!AddPathDelimiter(appData).empty()) {
                user = AddPathDelimiter(appData) + "Qorvel Software" + platform::kPathDelimiter;
                if (!UserFolderName().empty()) user += UserFolderName() + platform::kPathDelimiter;
            }
        }
        fileDatabase_->SetUserFolder(user);
        fileDatabase_->UserMode = (options & aoUserMode) != 0;
    }
    if (UsesFileIOManager()) {
        fileIO_ = TQCFileIOManager::Instance();
        fileIO_->FileType = ConfigContainerId();
        fileIO_->CallerValue = ConfigContainerCode();
    }
    if (options & aoIntegrityChecker) integrityChecker_ = std::make_unique<TQCIntegrityChecker>();

    defaultModule_ = CreateDefDataModule();
    if (defaultModule_) {
        images_ = defaultModule_->Images();
        treeImages_ = defaultModule_->TreeImages();
        SetActionImages(defaultModule_->ActionImages());
        // Counted before MergeProductImages appends anything, so it is the position of the
        // product's first action image: with 40 framework images, 40 counted from zero.
        FirstOwnImage = ActionImages() ? ActionImages()->Count() : 0;
    }
    productModule_ = CreateProductDataModule();

    // The maker must be a plain function pointer, so its lambda cannot capture this; gMaking
    // carries the controller for the length of the call. CreateDataManager runs only when no
    // manager exists yet.
    gMaking = this;
    dataManager_ = TQCAbsManager::AccessInstance(1, []() -> TQCAbsManager* { return gMaking->CreateDataManager(); });
    gMaking = nullptr;
    if (!dataManager_) return;
    // A descendant may create a configuration manager of another class; the cast then gives null
    // and no root is handed over.
    if (auto* config = dynamic_cast<TQCConfigManager*>(ConfigManager())) config->SetConfigRoot(dataManager_->ConfigRoot());
    const int count = dataManager_->GetRootCount();
    if (options & aoRegisterStructures)
        for (int i = 0; i < count; ++i)
            if ((dataManager_->GetRootFlags(i) & rfRegisterClass) && dataManager_->GetRoot(i))
                RegisterStructure(&dataManager_->GetRoot(i)->ClassType(), true);
    if (options & aoRegisterFiles)
        for (int i = 0; i < count; ++i) {
            TQCItem* root = dataManager_->GetRoot(i);
            // A root left out here is also missing from containers_, so neither find method can
            // reach it or its items.
            if (!root || SkipFileRegistration(root) || !(dataManager_->GetRootFlags(i) & rfRegisterFile)) continue;
            RegisterRootFile(root, dataManager_->GetRootFileName(i), dataManager_->GetRootFlags(i));
        }
}

void TQCAppControl::InitControlers() {
    TQAppControl::InitControlers();
    // The flag is set before Start, so a repeated call does not start the manager twice, and the
    // destructor still calls Stop after a Start that threw.
    if (dataManager_ && !managerStarted_) {
        managerStarted_ = true;
        dataManager_->Start();
    }
}

TQCAppControl::~TQCAppControl() {
    // Settled before anything is taken down: a controller that is not the registered one frees its
    // own members and leaves the shared managers alone.
    const bool registered = TQAppControl::AccessInstance(0) == this;
    if (dataManager_ && managerStarted_) {
        try {
            dataManager_->Stop();
        } catch (...) {
            // Shutting down: the remaining steps still run.
        }
    }
    // These are plain pointers to roots, so the list is emptied before the data manager that owns
    // the trees is released.
    containers_.clear();
    scratch_.reset();
    // Both lists belong to defaultModule_, so the pointers are dropped before the module is freed.
    images_ = treeImages_ = nullptr;
    // The action controller may still point at the framework's action images.
    SetActionImages(nullptr);
    defaultModule_.reset();
    productModule_.reset();
    colorDialog_.reset();
    openDialog_.reset();
    integrityChecker_.reset();
    if (!registered) return;
    // Each release is traced before it runs, so the last trace text names the step that was under
    // way if shutdown stops short.
    Trace("release compiled files");
    TQCompiledFileControler::ReleaseInstance();
    Trace("release data manager");
    // The data manager goes before the file, class and unique ID managers, so whatever its
    // destructor runs can still reach them.
    TQCAbsManager::ReleaseInstance();
    Trace("release equation parser");
    TQCEquationParser::ReleaseInstance();
    Trace("release file I/O");
    TQCFileIOManager::ReleaseInstance();
    Trace("release file database");
    TQCFileDatabaseManager::ReleaseInstance();
    Trace("release string lists");
    TQStrListManager::ReleaseInstance();
    Trace("release class registry");
    TQClassManager::ReleaseInstance();
    Trace("release object linker");
    TQCObjLinker::ReleaseInstance();
    Trace("release copy-paste");
    TQCCopyPasteControler::ReleaseInstance();
    Trace("release unique IDs");
    TQUniqueIDManager::ReleaseInstance();
}

std::unique_ptr<TQCECalculator> TQCAppControl::CreateCalculatorForm() {
    return MakeCalculatorForm();
}

std::unique_ptr<TQImageModule> TQCAppControl::CreateDefDataModule() {
    return AppForms().DefDataModule ? AppForms().DefDataModule() : nullptr;
}

// Initialize looks for exactly this class, or a descendant of it, when it hands over the
// configuration root.
TQConfigManager* TQCAppControl::CreateConfigManager() {
    return TQConfigManager::AccessInstance(1, []() -> TQConfigManager* { return new TQCConfigManager(); });
}

// The cut comes after the extension is added, so names of up to 46 characters keep ".cnt" whole.
std::string TQCAppControl::ConfigContainerFile() { return (AppName() + ".cnt").substr(0, 50); }

// Once there is a file database, its application folder is the working folder, so a folder
// restored by ReadSettings shows up here at once. Before that, or without a database, the base
// answers.
std::string TQCAppControl::WorkingDir() {
    return fileDatabase_ ? fileDatabase_->GetAppFolder() : TQAppControl::WorkingDir();
}

void TQCAppControl::ReadSettings(platform::Registry& key) {
    TQAppControl::ReadSettings(key);
    // With no stored value the process's current folder is used, which replaces whatever folder
    // the database held.
    if (fileDatabase_ && (Options() & aoRestoreWorkDir))
        fileDatabase_->SetAppFolder(RegistryReadStringDef(key, "Working Dir", CurrentFolder()));
}

void TQCAppControl::WriteSettings(platform::Registry& key) {
    TQAppControl::WriteSettings(key);
    if (fileDatabase_ && (Options() & aoSaveWorkDir)) key.WriteString("Working Dir", fileDatabase_->GetAppFolder());
}

void TQCAppControl::PrepareForAppShow() {
    TQAppControl::PrepareForAppShow();
    if (productModule_) {
        // Images must be loaded before the merge, which copies what the lists hold at that moment.
        // This step is meant to run once, as another call would append the same images again.
        if (productModule_->OffersImageLoader()) productModule_->LoadImages();
        MergeProductImages();
    }
    if (Options() & aoRegisterCursors) TQCursorManager::Instance()->RegisterCursors();
}

void TQCAppControl::MergeProductImages() {
    if (!productModule_->OffersImageProvider()) return;
    // Product images go behind the framework's, so existing framework image positions stay valid.
    // The three lists are merged independently, and one missing on either side is passed over.
    if (images_ && productModule_->Images()) images_->Append(*productModule_->Images());
    if (treeImages_ && productModule_->TreeImages()) treeImages_->Append(*productModule_->TreeImages());
    if (ActionImages() && productModule_->ActionImages()) ActionImages()->Append(*productModule_->ActionImages());
}

void TQCAppControl::LoadAppData(bool all) {
    // The all argument forces loading even when the class does not set aoLoadFiles.
    if (fileIO_ && ((Options() & aoLoadFiles) || all)) {
        fileIO_->LoadAll(true);
        // Every file that failed is named, with where it was moved: one
        // message for all of them.
        std::string texts;
        // An entry's own text comes first, then the last error of its file; an entry with neither
        // is left out. Two reasons "A" and "B" become "A", a blank line and "B" in one message.
        for (const auto& [text, file] : fileIO_->Errors) {
            std::string reason = !text.empty() ? text : file ? file->GetLastError() : std::string();
            if (!reason.empty()) texts += (texts.empty() ? "" : "\n\n") + reason;
        }
        if (!texts.empty() && DialogService())
            DialogService()->MessageBox("Error(s) loading data: " + texts, TQMsgKind::Error, TQMsgButtons::OK);
    }
    // Runs even when nothing was loaded, so the caption is refreshed in either case.
    DocumentChanged(all);
}

void TQCAppControl::SaveAppData(bool ask, bool all) {
    if (fileIO_) {
        // Stays true when no question is put, so SaveAll is still called if ask is set but nothing
        // is modified.
        bool go = true;
        // Without a dialog service nobody can answer: saving loses nothing.
        if (ask && fileIO_->AnyModified(false) && DialogService())
            go = DialogService()->MessageBox("Save changes?", TQMsgKind::Confirmation, TQMsgButtons::YesNo) ==
                 TQMsgResult::Yes;
        // The user's answer and SaveEnabled must both allow the save, together with either all or
        // the class's aoSaveFiles bit.
        if (go && SaveEnabled && (all || (Options() & aoSaveFiles))) {
            fileIO_->SaveAll(false, false);
            // A file that could not be written is kept in the error log: the
            // program is closing, and the tree it held is not lost on disk.
            for (const auto& [text, file] : fileIO_->Errors) {
                std::string reason = !text.empty() ? text : file ? file->GetLastError() : std::string();
                // Merging is off, so two files that fail with the same text leave two records.
                if (!reason.empty()) LogMessage(0, 0, false, reason);
            }
        }
    }
    DocumentChanged(all);
}

void TQCAppControl::CloseApp() {
    TQAppControl::CloseApp();
    // The state exists only if ColorDialog was called; otherwise the stored colours were never
    // read and are left untouched.
    if (colorDialog_) SaveCustomColors(colorDialog_->CustomColors, DialogsKey(), "");
    if (fileIO_) fileIO_->Clear(false);
}

void TQCAppControl::UpdateSaveAction(TQActionRef* action) {
    if (!fileIO_) {
        TQAppControl::UpdateSaveAction(action);
        return;
    }
    // Without a file I/O manager the modified state is unknown, so the base decides above; here
    // the action follows the files.
    if (action) action->SetEnabled(fileIO_->AnyModified(false));
}

void TQCAppControl::DocumentChanged(bool all) {
    UpdateCaption();
    if (Options() & aoRecentOnChange) AddRecentFile(CurrentFileName());
}

// --- Finding items ------------------------------------------------------------

TQCItem* TQCAppControl::FindItemById(int32_t id) {
    // Root class codes are compared first, so a root whose code equals the ID wins over any
    // descendant with that ID, even one in an earlier root.
    for (TQCItem* root : containers_)
        if (root && root->ClassType().GetClassCode() == id) return root;
    // Roots are searched in registration order, and the first match ends the search.
    for (TQCItem* root : containers_)
        if (root)
            if (TQCItem* found = root->FindItemByID(id, true, true, false)) return found;
    return nullptr;
}

// The path is a comma-separated list: "0", the unique ID of a registered
// root, then any number of steps from the item reached so far: an item ID
// (found among its descendants; an empty field means the item itself) and
// then "#<index>" steps, each to the child at that index (to the bridged
// tree at that index of an item that hosts bridged trees, as item paths
// write them).
TQCItem* TQCAppControl::FindItemByPath(const std::string& path) {
    // Callers get null for a malformed path, for an item that is not there and for any exception
    // raised on the way, with no means of telling these apart.
    try {
        std::vector<std::string> fields = SplitFields(path);
        if (fields.size() < 2 || fields[0] != "0") return nullptr;
        int32_t rootID = 0;
        if (!ParseID(fields[1], rootID)) return nullptr;
        TQCItem* item = nullptr;
        // The root is matched by its unique ID, while later number fields are item IDs. In
        // "0,12,7,#2" the 12 picks a root, 7 an item below it and #2 that item's child at index 2.
        for (TQCItem* root : containers_)
            if (root && root->GetUniqueID() == rootID) {
                item = root;
                break;
            }
        size_t next = 2;
        while (item) {
            if (next < fields.size() && (fields[next].empty() || fields[next][0] != '#')) {
                // The value -1 means staying on the current item: an empty field keeps it, and a
                // written "-1" has the same effect.
                int32_t id = -1;
                if (!fields[next].empty() && !ParseID(fields[next], id)) return nullptr;
                ++next;
                if (id != -1) item = item->FindItemByID(id, true, true, false);
                if (!item) return nullptr;
            }
            // The path ends here after an ID step, or straight away for "0,12", which answers the
            // root itself.
            if (next >= fields.size()) return item;
            // Another ID step follows, as in "0,12,7,8". An empty field also goes round, since
            // index 0 of an empty string reads as a null character.
            if (fields[next][0] != '#') continue;
            while (next < fields.size() && !fields[next].empty() && fields[next][0] == '#') {
                int index = 0;
                if (!ParseIndex(fields[next], index)) return nullptr;
                ++next;
                // An item with bridged trees is indexed by those alone; its ordinary children
                // cannot be reached by "#" steps. ParseIndex gives no negative numbers, so only
                // the upper bound needs a test.
                if (item->GetBridgedItemCount() > 0) {
                    item = index < item->GetBridgedItemCount() ? item->GetBridgedItem(index) : nullptr;
                } else {
                    TQC* container = AsContainer(item);
                    item = container && index < container->GetChildCount() ? container->GetChild(index) : nullptr;
                }
                if (!item) return nullptr;
            }
            if (next >= fields.size()) return item;
        }
        // Reached when no registered root has the unique ID, as the loop then never starts.
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

// --- Registration ---------------------------------------------------------------

void TQCAppControl::RegisterStructure(const TQCItemClass* cls, bool withChildClasses) {
    if (!cls) return;
    const int16_t code = cls->GetClassCode();
    // Several roots may share a class, and the code keeps it from being registered and checked
    // twice. Only the class passed in is noted, so one of its child classes passed later still
    // goes through.
    if (std::find(registeredCodes_.begin(), registeredCodes_.end(), code) != registeredCodes_.end()) return;
    registeredCodes_.push_back(code);
    // The class, its child classes and their ancestors with categories go
    // to the registry in one pass.
    RegisterItemClassTree(*TQClassManager::Instance(), {cls});
    if (integrityChecker_) integrityChecker_->AddRootClass(cls);
}

void TQCAppControl::RegisterRootFile(TQCItem* root, const std::string& fileName, uint32_t flags) {
    if (!root) return;
    if (fileIO_ && fileDatabase_) {
        fileDatabase_->AddFile(root, fileName);
        TQCFileIOManItem* file = fileIO_->Register(root, (flags & rfNameFromItem) != 0, fileDatabase_->Resolver(),
                                                   nullptr, (flags & rfManualSaveOnly) != 0);
        file->LoadOnDemand = (flags & rfLoadOnDemand) != 0;
        file->SaveOnce = (flags & rfSaveOnce) != 0;
        file->AllowCreate = (flags & rfAllowCreate) != 0;
        file->ReaderFlag = (flags & rfReaderFlag) ? 1 : 0;
    }
    // The root is listed even without file managers, so its items can be found although it has no
    // file entry.
    containers_.push_back(root);
}

// --- Shared dialogs ---------------------------------------------------------------

TQColorDialogState& TQCAppControl::ColorDialog() {
    // Stored colours are read on first use only; later calls share this state, and CloseApp writes
    // it back.
    if (!colorDialog_) {
        colorDialog_ = std::make_unique<TQColorDialogState>();
        LoadCustomColors(colorDialog_->CustomColors, DialogsKey(), "");
    }
    return *colorDialog_;
}

bool TQCAppControl::ExecuteColorDialog() {
    TQColorDialogState& state = ColorDialog();
    // Without a dialog service the answer is false, the same as when the user cancels.
    return DialogService() && DialogService()->ExecuteColorDialog(state);
}

TQOpenDialogState& TQCAppControl::OpenDialog(const TQFileKind* kind) {
    if (!openDialog_) openDialog_ = std::make_unique<TQOpenDialogState>();
    // A null kind keeps the previous setup. Description "Drawing" with extension "abc" gives the
    // filter "Drawing (*.abc)|*.abc". Title, FileName and Save are left from the last use, so a
    // caller that depends on them must set them.
    if (kind) {
        openDialog_->InitialDir = kind->Folder;
        openDialog_->Filter = kind->Description + " (*." + kind->Extension + ")|*." + kind->Extension;
        openDialog_->DefaultExt = kind->Extension;
    }
    return *openDialog_;
}

// --- Reports ------------------------------------------------------------------------

void TQCAppControl::DataNodeReport(const TQCItemClass* cls, TQStringList& list) {
    // Clearing first means that without an integrity checker the caller gets an empty list, not
    // old lines.
    list.clear();
    if (integrityChecker_) integrityChecker_->WriteReport(list, cls, true);
}

namespace {

void ClassBlock(const TQCItemClass* cls, int number, bool withClassName, TQStringList& list) {
    const std::string prefix = std::to_string(number) + ". ";
    const int count = cls->GetPropertyCount();
    // For class number 2 with three properties, the heading reads "2. Caption (3 Fields)",
    // followed by the class name if wanted.
    std::string head = prefix + cls->GetClassCaption() + " (" + std::to_string(count) + " Fields)";
    if (withClassName) head += std::string(" - ") + cls->GetClassName();
    list.push_back(head);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        uint8_t subType = 0;
        uint8_t kind = cls->GetPropertyType(i, subType);
        lines.push_back("\t" + cls->GetPropertyName(i) + " - " + GetPropertyTypeName(kind, subType) + " {" +
                        cls->GetPropertyTag(i) + "}");
    }
    // Each line starts with a tab and the property name, so this orders by name, capitals before
    // small letters. The heading is already in the list and stays on top.
    std::sort(lines.begin(), lines.end());
    list.insert(list.end(), lines.begin(), lines.end());
    list.push_back("");
}

} // namespace

void TQCAppControl::DataFieldsReport(const TQCItemClass* cls, TQStringList& list, bool withClassNames) {
    list.clear();
    list.push_back("NOTE: Field names unique identifier listed in curly brackets {}");
    list.push_back("");
    if (cls) {
        ClassBlock(cls, 1, withClassNames, list);
        return;
    }
    TQClassManager* classes = TQClassManager::Instance();
    // Sorting comes before both loops so that their numbers agree: the class shown as 3 in the
    // contents heads block 3. It reorders the shared registry itself, not a copy.
    classes->Sort(true);
    for (int i = 0; i < classes->GetCount(); ++i)
        list.push_back(std::to_string(i + 1) + ". " + classes->GetEntry(i).Class->GetClassCaption());
    list.push_back("");
    for (int i = 0; i < classes->GetCount(); ++i) ClassBlock(classes->GetEntry(i).Class, i + 1, withClassNames, list);
}

void TQCAppControl::ScratchBuffer(int32_t*& buffer, int& capacity) {
    // Allocated on the first call and kept until the destructor. All callers get the same memory,
    // so its contents last only until the next user writes to it, and nobody may free it.
    if (!scratch_) scratch_ = std::make_unique<int32_t[]>(kScratchBytes / sizeof(int32_t));
    buffer = scratch_.get();
    capacity = kScratchPoints;
}
