#include "foundation/app/QCAppControl.h"

#include "foundation/app/QCAbsManager.h"
#include "foundation/app/QCECalculator.h"
#include "foundation/app/QCConfigManager.h"
#include "foundation/app/QConfigManager.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QProcessGate.h"
#include "foundation/base/QAccess.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/files/QItemFile.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/objects/QCCopyPasteControler.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/objects/tests/support/QCTestItems.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// --- Scripted stand-ins of the window layer ------------------------------------

struct Script {
    std::vector<std::string> boxes;       // texts of the message boxes shown
    TQMsgResult answer = TQMsgResult::Yes; // answer to every confirmation
    TQImageListRef* actionImages = nullptr;
    int setImagesCalls = 0;
};
Script gScript;

class ScriptedDialogs : public TQDialogService {
public:
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) override {
        gScript.boxes.push_back(text);
        // Only a yes/no question gets the scripted answer; a plain message is answered with OK, so
        // a script set to No does not affect error boxes.
        return buttons == TQMsgButtons::YesNo ? gScript.answer : TQMsgResult::OK;
    }
    // Both dialogs answer false and leave the state as it came, so what a test finds there was put
    // there by the controller.
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

class CountedImages : public TQImageListRef {
public:
    explicit CountedImages(int count) : count_(count) {}
    int Count() const override { return count_; }
    // Merging only adds the counts, which makes a merge visible as a sum: 40 framework images and
    // 5 of the product give 45.
    void Append(const TQImageListRef& other) override { count_ += other.Count(); }

private:
    int count_;
};

class FrameworkImages : public TQImageModule {
public:
    // Three different sizes, so a mix-up of the lists shows in the counts. The 57 action images
    // also fix the index where the product's own ones begin.
    CountedImages images{40}, tree{30}, actions{57};
    TQImageListRef* Images() override { return &images; }
    TQImageListRef* TreeImages() override { return &tree; }
    TQImageListRef* ActionImages() override { return &actions; }
};

// The product's module: its own images, merged into the framework's lists.
class ProductImages : public FrameworkImages {
public:
    // Inherited members cannot be set in this constructor's initializer list, so the base first
    // fills in 40, 30 and 57 and the body then replaces them with the product's counts.
    ProductImages() : FrameworkImages() {
        images = CountedImages(5);
        tree = CountedImages(3);
        actions = CountedImages(7);
    }
    bool OffersImageLoader() override { return true; }
    void LoadImages() override { ++loads; }
    bool OffersImageProvider() override { return true; }
    // Static, so a test can read it without getting hold of the module. It keeps its value between
    // tests and has to be zeroed before counting.
    static int loads;
};
int ProductImages::loads = 0;

class RecordingActions : public TQActionControlerIntf {
public:
    void SetImages(TQImageListRef* images) override {
        // Only the pointer is kept, so a test can check the list's identity and not merely its
        // size.
        gScript.actionImages = images;
        ++gScript.setImagesCalls;
    }
};

class FakeAction : public TQActionRef {
public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }

private:
    bool enabled_ = false;
};

// Four roots: A registers class and file; B a file only; C a manual-save,
// load-on-demand, save-once file; D a class only (no file: never loaded or
// saved).
class FourRoots : public TQCAbsManager {
public:
    FourRoots() {
        // The roots get the unique IDs 10 to 13 and the names A to D.
        for (int i = 0; i < 4; ++i) roots[i] = NewItem<TTestFolder>(nullptr, 10 + i, std::string(1, char('A' + i)));
    }
    TQCItem* GetRoot(int index) override { return roots[index].get(); }
    int GetRootCount() override { return 4; }
    uint32_t GetRootFlags(int index) override {
        // Bit 0 registers the root's class and bit 1 its file. 0x0D2 is bits 1, 4, 6 and 7, so C
        // has a file but no class registration of its own; 0x181 is bits 0, 7 and 8, so D has no
        // file.
        static const uint32_t flags[] = {0x003, 0x002, 0x0D2, 0x181};
        return flags[index];
    }
    // The name follows the index, 0 giving A.dat and 3 giving D.dat. The latter is never
    // registered, as D lacks bit 1.
    std::string GetRootFileName(int index) override { return std::string(1, char('A' + index)) + ".dat"; }
    // D is the one root outside the controller's containers, so the configuration manager can be
    // seen to take its root from here and not from the container list.
    TQCItem* ConfigRoot() override { return roots[3].get(); }
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    // The roots belong to the data manager, so root pointers taken by a test are dead once the
    // controller has been released.
    std::unique_ptr<TTestFolder> roots[4];
    // Static because the stop is counted while the manager is being taken down, and the test reads
    // the number when no manager is left to ask.
    static int starts, stops;
};

int FourRoots::starts = 0;
int FourRoots::stops = 0;
// The product is made by a maker without arguments, so its install folder comes through this
// global, which SetUp fills before Start().
std::string gExe;

class DataProduct : public TQCAppControl {
public:
    void GetAppInfo(TQAppInfo& info) override {
        info.productId = 8446;
        info.edition = "";
        // Name and version reappear in derived names: the container file becomes Brakon.cnt, and
        // version 8.42 leads to a registry key with 8.00.
        info.name = "Brakon";
        info.version = "8.42";
    }
    std::string ExeFolder() override { return gExe; }
    TQCAbsManager* CreateDataManager() override { return new FourRoots(); }
    std::unique_ptr<TQImageModule> CreateDefDataModule() override { return std::make_unique<FrameworkImages>(); }
    std::unique_ptr<TQActionControlerIntf> CreateActionControler() override {
        return std::make_unique<RecordingActions>();
    }
    std::unique_ptr<TQDialogService> CreateDialogService() override { return std::make_unique<ScriptedDialogs>(); }
    std::unique_ptr<TQImageModule> CreateProductDataModule() override { return std::make_unique<ProductImages>(); }
};

// TreeFile writes this type, the reread of saved files asks for it, and the first test expects the
// controller's file I/O to use it, so a change must hold for all three.
constexpr int32_t kFileType = 0x51434E54;

class DataAppControl : public ::testing::Test {
protected:
    void SetUp() override {
        gScript = Script();
        std::string home = platform::NativePath(dir_ / "home");
        ::setenv("HOME", home.c_str(), 1);
        // The folder ends with a separator, as file names are appended to it directly.
        gExe = platform::NativePath(dir_ / "install") + "/";
        platform::ForceDirectories(gExe);
        // The user's application-data folder.
        platform::Registry reg(HKEY_CURRENT_USER);
        reg.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true);
        reg.WriteString("AppData", platform::NativePath(dir_ / "appdata"));
        reg.CloseKey();
    }
    void TearDown() override {
        // Some tests have already released the controller themselves, so this call must also work
        // when there is no instance.
        TQAppControl::ReleaseInstance();
        // Mode 0 answers the present instance without making one. Instance() would create the very
        // object whose absence is being checked.
        EXPECT_EQ(TQCAbsManager::AccessInstance(0), nullptr);
        EXPECT_EQ(TQCFileIOManager::AccessInstance(0), nullptr);
        EXPECT_EQ(TQCFileDatabaseManager::AccessInstance(0), nullptr);
        EXPECT_EQ(TQUniqueIDManager::AccessInstance(0), nullptr);
        EXPECT_EQ(TQClassManager::AccessInstance(0), nullptr);
        EXPECT_EQ(TQCObjLinker::AccessInstance(0), nullptr);
        EXPECT_EQ(TQCCopyPasteControler::AccessInstance(0), nullptr);
        EXPECT_EQ(TQConfigManager::AccessInstance(0), nullptr);
        EXPECT_EQ(TQProcessGate::AccessInstance(0), nullptr);
    }
    DataProduct* Start() {
        // The cast holds only because the maker supplies a DataProduct and no other controller is
        // alive at this point. After a release app_ dangles until Start() is called again.
        app_ = static_cast<DataProduct*>(TQAppControl::Instance([]() -> TQAppControl* { return new DataProduct; }));
        return app_;
    }
    // Valid as long as CreateDataManager makes a FourRoots; the cast itself checks nothing.
    FourRoots* Roots() { return static_cast<FourRoots*>(app_->DataManager()); }
    // The folder the registered files are read from and written to.
    std::string DataFolder() { return app_->FileDatabase()->GetAppFolder(); }
    // Builds the bytes of a saved root without touching the live one: a separate folder takes the
    // unique ID of the given root, gets the wanted number of children and is packed with a header.
    static std::string TreeFile(TQCItem* like, int children) {
        auto tree = NewItem<TTestFolder>(nullptr, like->GetUniqueID(), "Saved");
        for (int i = 0; i < children; ++i) tree->AddChild(100)->SetDisplayName("child " + std::to_string(i));
        TQByteBuffer buffer;
        PackItemWithHeader(tree.get(), true, buffer, kFileType, 0, 0, true);
        // Built from a range and not from a C string, so zero bytes within the packed data are
        // kept.
        return std::string(buffer.begin(), buffer.end());
    }

    // Members are destroyed in reverse order after TearDown, so the temporary folder goes first
    // and the scratch registry last.
    testsupport::ScratchRegistry registry_;
    TempDir dir_;
    DataProduct* app_ = nullptr;
};

TEST_F(DataAppControl, RegistersFlaggedRootsAndFrameworkImages) {
    Start();
    ASSERT_NE(app_->DataManager(), nullptr);
    // Roots with bit 1, in registration order; D (no bit 1) is not there.
    ASSERT_EQ(app_->ContainerCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(app_->Container(i), Roots()->roots[i].get());
    ASSERT_EQ(app_->FileIO()->Count(), 3);
    EXPECT_EQ(app_->FileIO()->FileType, kFileType);
    TQCFileIOManItem* c = app_->FileIO()->FindFile(Roots()->roots[2].get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->ManualSaveOnly);
    EXPECT_TRUE(c->LoadOnDemand);
    EXPECT_TRUE(c->SaveOnce);
    // B has bit 1 alone, so none of C's special load and save rules may show up on it.
    EXPECT_FALSE(app_->FileIO()->FindFile(Roots()->roots[1].get())->LoadOnDemand);
    EXPECT_EQ(app_->FileIO()->FindFile(Roots()->roots[3].get()), nullptr);
    // Bit 0 roots register their classes.
    EXPECT_GE(TQClassManager::Instance()->IndexOfClass(&TTestFolder::StaticClass()), 0);
    EXPECT_GE(TQClassManager::Instance()->IndexOfClass(&TTestItem::StaticClass()), 0);
    // The framework's action images reach the action controller.
    EXPECT_EQ(gScript.actionImages, app_->DefaultModule()->ActionImages());
    // Nothing of the product has been merged yet, so the first own index equals the length of the
    // framework's action list.
    EXPECT_EQ(app_->FirstOwnImage, 57);
    EXPECT_EQ(app_->ActionImages()->Count(), 57);
    EXPECT_EQ(app_->Images()->Count(), 40);
    EXPECT_EQ(app_->TreeImages()->Count(), 30);
    EXPECT_EQ(app_->ConfigContainerFile(), "Brakon.cnt");
    // The configuration manager holds the data manager's configuration root.
    auto* config = dynamic_cast<TQCConfigManager*>(app_->ConfigManager());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->ConfigRoot(), Roots()->roots[3].get());
    // The largest value of a signed 32-bit integer.
    EXPECT_EQ(config->MaxConfigValue(), 2147483647);
    // The answer tells whether the value changed: the first 7 is new, the second is not.
    EXPECT_TRUE(config->SetContainerValue(7));
    EXPECT_FALSE(config->SetContainerValue(7));
}

TEST_F(DataAppControl, ProductImagesAreLoadedAndMergedBeforeTheShow) {
    ProductImages::loads = 0;
    Start();
    // This call brings in the product's module. Straight after Start() the counts are still 40, 30
    // and 57; afterwards they are 45, 33 and 64.
    app_->PrepareForAppShow();
    EXPECT_EQ(ProductImages::loads, 1);
    EXPECT_EQ(app_->Images()->Count(), 45);
    EXPECT_EQ(app_->TreeImages()->Count(), 33);
    EXPECT_EQ(app_->ActionImages()->Count(), 64);
    // The product's own action images start after the framework's.
    EXPECT_EQ(app_->FirstOwnImage, 57);
}

TEST_F(DataAppControl, OpenDialogIsSetUpForAFileKind) {
    Start();
    TQFileKind kind{"/maps/", "Map styles", "rqs"};
    TQOpenDialogState& dialog = app_->OpenDialog(&kind);
    // Without a kind the same dialog object comes back and keeps its setup: the checks below run
    // after this call and still find the values of the map style kind.
    EXPECT_EQ(&app_->OpenDialog(nullptr), &dialog);
    EXPECT_EQ(dialog.InitialDir, "/maps/");
    // The filter is put together from the kind's description and extension, with the pattern once
    // in the visible text and once after the bar.
    EXPECT_EQ(dialog.Filter, "Map styles (*.rqs)|*.rqs");
    EXPECT_EQ(dialog.DefaultExt, "rqs");
}

TEST_F(DataAppControl, DataManagerStartsOnceAndStopsWithTheController) {
    FourRoots::starts = FourRoots::stops = 0;
    Start();
    EXPECT_EQ(FourRoots::starts, 0);
    app_->InitControlers();
    // A repeated initialisation must not start the data manager a second time.
    app_->InitControlers();
    EXPECT_EQ(FourRoots::starts, 1);
    TQAppControl::ReleaseInstance();
    EXPECT_EQ(FourRoots::stops, 1);
}

// The base answers of the hooks that the search, calculator and criteria
// features replace; the calculator comes from the installed window forms.
TEST_F(DataAppControl, FeatureHooksAnswerTheBase) {
    Start();
    TQCItem* root = Roots()->roots[0].get();
    EXPECT_EQ(app_->SearchPresetFor(root), nullptr);
    EXPECT_EQ(app_->CriteriaItemAction(root), root);
    // With no form installed there is no calculator, and callers have to cope with a null pointer.
    EXPECT_EQ(app_->CreateCalculatorForm(), nullptr);
    struct Calculator : TQCECalculator {
        std::string Text;
        std::string GetExpression() const override { return Text; }
        void SetExpression(const std::string& t) override { Text = t; }
        bool GetAdvancedVisible() const override { return false; }
        void SetAdvancedVisible(bool) override {}
    };
    InstallCalculatorForm([] { return std::make_unique<Calculator>(); });
    std::unique_ptr<TQCECalculator> made = app_->CreateCalculatorForm();
    // The installed maker is not tied to this controller, so it is taken out again for later
    // tests. The calculator already made is owned by the local pointer and stays usable.
    InstallCalculatorForm(nullptr);
    ASSERT_NE(dynamic_cast<Calculator*>(made.get()), nullptr);
}

TEST_F(DataAppControl, ReleaseOrder) {
    Start();
    // The linker and the copy-paste controller are brought to life first; otherwise the L and C
    // marks would be missing from the trace.
    TQCObjLinker::Instance();
    TQCCopyPasteControler::Instance()->CopyItem(Roots()->roots[0].get(), 0);
    std::vector<std::string> trace;
    // Which of the object linker (L) and the copy-paste controller (C) still
    // live when each release begins.
    TQAppControl::SetTraceSink([&](const std::string& text) {
        // The sink runs before the named object goes. That is why the linker's own entry still
        // carries L and only the following one has lost it.
        trace.push_back(text + (TQCObjLinker::AccessInstance(0) ? " L" : "") +
                        (TQCCopyPasteControler::AccessInstance(0) ? " C" : ""));
    });
    TQAppControl::ReleaseInstance();
    // The sink refers to local variables, and TearDown calls the release once more after they are
    // gone, so it must be removed here.
    TQAppControl::SetTraceSink(nullptr);
    // The order is part of the contract: the linker and the copy-paste controller outlive the data
    // manager and the file layers, and the unique IDs go after both.
    const std::vector<std::string> expected = {
        "release compiled files L C", "release data manager L C", "release equation parser L C",
        "release file I/O L C", "release file database L C", "release string lists L C",
        "release class registry L C", "release object linker L C", "release copy-paste C", "release unique IDs",
        "release dialog controller", "release dynamic classes", "release query by example",
        "release cursor manager", "release observer manager", "release configuration manager",
        "release process gate",
    };
    EXPECT_EQ(trace, expected);
}

// Damaged files are moved aside at the start, one message names every one of
// them and where it went, and their trees save normally.
TEST_F(DataAppControl, LoadMovesDamagedFilesAsideAndTellsOnceWhereTheyWent) {
    Start();
    // A and B are damaged; C loads only on demand.
    const std::string folder = DataFolder();
    ASSERT_FALSE(folder.empty());
    // Two kinds of damage: A is filler that never was a packed tree, B the first 60 bytes of a
    // well-formed one, as an interrupted write might leave it.
    const std::string damagedA = std::string(800, '\x5A');
    const std::string damagedB = TreeFile(Roots()->roots[1].get(), 3).substr(0, 60);
    // The files must be in place before AfterAppShown, which does the loading; Start() alone reads
    // none of them.
    WriteFile(folder + "A.dat", damagedA);
    WriteFile(folder + "B.dat", damagedB);
    WriteFile(folder + "C.dat", TreeFile(Roots()->roots[2].get(), 1));
    app_->AfterAppShown();
    // C's file holds one child, so an empty root shows that the file was left unread.
    EXPECT_EQ(Roots()->roots[2]->GetChildCount(), 0);
    // Two files failed, yet the user sees a single box that covers both.
    ASSERT_EQ(gScript.boxes.size(), 1u);
    const std::string& box = gScript.boxes[0];
    EXPECT_EQ(box.rfind("Error(s) loading data: ", 0), 0u) << box;
    const std::string damaged[] = {damagedA, damagedB};
    for (int i = 0; i < 2; ++i) {
        const std::string name = folder + std::string(1, char('A' + i)) + ".dat";
        const std::string aside = app_->FileIO()->FindFile(Roots()->roots[i].get())->GetSetAsideName();
        // Only the start of the name is compared, as the rest is generated when the file is moved.
        // ASSERT stops here because the checks below read the file under that name.
        ASSERT_EQ(aside.rfind(name + ".damaged-", 0), 0u) << aside;
        EXPECT_EQ(ReadFile(aside), damaged[i]);
        EXPECT_NE(box.find("from " + name + ":"), std::string::npos) << box;
        EXPECT_NE(box.find("moved to " + aside + ";"), std::string::npos) << box;
    }
    // Fetched before the close, because CloseApp empties the list of registered files and the
    // lookup would then find nothing.
    const std::string asideB = app_->FileIO()->FindFile(Roots()->roots[1].get())->GetSetAsideName();
    // The message is not shown again by a later load.
    app_->LoadAppData(true);
    EXPECT_EQ(gScript.boxes.size(), 1u);

    // An edit of every root, then the close: A and B are saved afresh, the
    // damaged bytes stay aside.
    for (auto& root : Roots()->roots) root->AddChild(100)->SetDisplayName("edited");
    app_->CloseApp();
    EXPECT_EQ(ReadFile(asideB), damagedB);
    for (const char* file : {"A.dat", "B.dat"}) {
        auto reread = NewItem<TTestFolder>(nullptr, 1, "A");
        std::string error;
        int32_t callerValue = 0;
        EXPECT_TRUE(LoadItemFromFile(reread.get(), kFileType, callerValue, TTestFolder::StaticClass().GetClassCode(),
                                     true, false, folder + file, true, false, error))
            << error;
        // One child means only the edit was saved. B's damaged file came from a tree of three
        // children, so a higher count would show that parts of a failed load had stayed in the
        // root.
        ASSERT_EQ(reread->GetChildCount(), 1) << file;
        EXPECT_EQ(reread->GetChild(0)->GetDisplayName(), "edited");
    }
    // The registered files are forgotten after the close.
    EXPECT_EQ(app_->FileIO()->Count(), 0);
}

TEST_F(DataAppControl, SaveAppDataAsksOnlyWhenSomethingChanged) {
    struct Row {
        const char* name;
        bool ask, modify;
        TQMsgResult answer;
        bool asked, saved;
    } rows[] = {
        {"ask, modified, Yes", true, true, TQMsgResult::Yes, true, true},
        {"ask, modified, No", true, true, TQMsgResult::No, true, false},
        {"ask, nothing modified", true, false, TQMsgResult::No, false, false},
        {"no asking, modified", false, true, TQMsgResult::No, false, true},
    };
    for (const Row& r : rows) {
        // Each row gets a new controller, so a change made for one row cannot count as modified
        // data in the next.
        Start();
        // Cleared after the start, so only boxes raised by SaveAppData are counted.
        gScript = Script();
        gScript.answer = r.answer;
        const std::string file = DataFolder() + "A.dat";
        // The existence of the file is the proof of a save, so one left by an earlier row has to
        // go first.
        platform::DeleteFile(file);
        if (r.modify) Roots()->roots[0]->AddChild(100);
        app_->SaveAppData(r.ask, false);
        EXPECT_EQ(gScript.boxes.size(), r.asked ? 1u : 0u) << r.name;
        // EXPECT lets the test go on after a failure, so the list is checked again before its
        // first element is read.
        if (r.asked && !gScript.boxes.empty()) {
            EXPECT_EQ(gScript.boxes[0], "Save changes?") << r.name;
        }
        EXPECT_EQ(platform::FileExists(file), r.saved) << r.name;
        TQAppControl::ReleaseInstance();
    }
}

TEST_F(DataAppControl, UpdateSaveActionFollowsAutoSavedFiles) {
    Start();
    FakeAction action;
    // The action is switched on first, so finding it off afterwards proves that the update wrote
    // the state.
    action.SetEnabled(true);
    app_->UpdateSaveAction(&action);
    EXPECT_FALSE(action.Enabled());
    // C is saved only by hand: its change does not count.
    Roots()->roots[2]->AddChild(100);
    app_->UpdateSaveAction(&action);
    EXPECT_FALSE(action.Enabled());
    // B is saved automatically, so its change alone is enough to enable the action.
    Roots()->roots[1]->AddChild(100);
    app_->UpdateSaveAction(&action);
    EXPECT_TRUE(action.Enabled());
}

TEST_F(DataAppControl, CustomColoursRoundTripUnderTheDialogsKey) {
    Start();
    app_->ColorDialog().CustomColors = {"ColorA=0000FF", "ColorB=00FF00"};
    // Closing writes the colours to the registry, where the next check looks for them.
    app_->CloseApp();
    const std::string key = "Software\\Qorvel Software\\Brakon\\8.00\\Dialogs\\";
    // The values are numbered from zero, so number 1 holds the second colour.
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, key, "Color Dialog Custom Color 1", ""), "ColorB=00FF00");
    // A new controller starts with a new colour dialog, so the colours found below can only have
    // come from the registry.
    TQAppControl::ReleaseInstance();
    Start();
    EXPECT_EQ(app_->ColorDialog().CustomColors, (std::vector<std::string>{"ColorA=0000FF", "ColorB=00FF00"}));
}

TEST_F(DataAppControl, ScratchBufferIsOneBlockOf65535Points) {
    Start();
    int32_t* first = nullptr;
    int32_t* second = nullptr;
    int capacity = 0;
    app_->ScratchBuffer(first, capacity);
    // The capacity counts points, not integers: a point takes two of them, so the block has room
    // for 131070.
    EXPECT_EQ(capacity, 65535);
    app_->ScratchBuffer(second, capacity);
    // Both calls answer the same memory, so a second user overwrites what the first one left
    // there.
    EXPECT_EQ(first, second);
    // Every point of the answered capacity fits.
    first[2 * 65535 - 1] = 7;
}

TEST_F(DataAppControl, FindItemByPath) {
    Start();
    TTestFolder* b = Roots()->roots[1].get();
    // The tree under test is B, below it sub, and in sub the two leaves, so a leaf lies two levels
    // below its root.
    TQC* sub = AsContainer(b->AddChild(101));
    TQCItem* leaf0 = sub->AddChild(100);
    TQCItem* leaf1 = sub->AddChild(100);
    const std::string bID = std::to_string(b->GetUniqueID());
    const std::string subID = std::to_string(sub->GetUniqueID());
    // A path is a leading 0, a root's unique ID and then steps. A plain number finds an item by
    // unique ID at any depth below, so leaf1 is reached without naming sub; #n takes the child at
    // that index from zero, so #0,#1 is sub and then leaf1. One trailing comma is accepted. A
    // malformed number, an index out of range or an unregistered root gives a null pointer.
    struct Row {
        std::string path;
        TQCItem* expected;
    } rows[] = {
        {"0," + bID, b},
        {"0," + bID + ",", b},
        {"0," + bID + "," + subID, sub},
        {"0," + bID + "," + std::to_string(leaf1->GetUniqueID()), leaf1},
        {"0," + bID + ",#0", sub},
        {"0," + bID + ",#0,#1", leaf1},
        {"0," + bID + ",#0," + std::to_string(leaf0->GetUniqueID()), leaf0},
        {"0," + bID + "," + subID + ",#0", leaf0},
        {"1," + bID, nullptr},
        {"0,x" + bID, nullptr},
        {"0," + bID + ",#1", nullptr},
        {"0," + bID + ",#0,#2", nullptr},
        {"0," + bID + ",#-1", nullptr},
        {"0," + bID + ",#", nullptr},
        {"0," + bID + ",99999", nullptr},
        {"0," + bID + ",1 2", nullptr},
        {"0,99999", nullptr},
        {"0", nullptr},
        {"", nullptr},
        {"0," + std::to_string(Roots()->roots[3]->GetUniqueID()), nullptr}, // not registered
    };
    for (const Row& r : rows) EXPECT_EQ(app_->FindItemByPath(r.path), r.expected) << r.path;
}

TEST_F(DataAppControl, FindItemByIdPrefersARootOfThatClassCode) {
    Start();
    TQCItem* leaf = Roots()->roots[1]->AddChild(100);
    // The four roots share one class, so its code fits them equally and the first registered, A,
    // is the answer.
    EXPECT_EQ(app_->FindItemById(TTestFolder::StaticClass().GetClassCode()), Roots()->roots[0].get());
    EXPECT_EQ(app_->FindItemById(leaf->GetUniqueID()), leaf);
    EXPECT_EQ(app_->FindItemById(-12345), nullptr);
}

TEST_F(DataAppControl, DataFieldsReportOfTwoClasses) {
    Start();
    // Start() has already registered the roots' classes, so the registry is emptied to keep the
    // report to the two classes added next.
    TQClassManager::Instance()->Clear();
    TQClassManager::Instance()->RegisterClass(&TTestOther::StaticClass(), 0);
    TQClassManager::Instance()->RegisterClass(&TTestFolder::StaticClass(), 0);
    TQStringList report;
    app_->DataFieldsReport(nullptr, report);
    // The report is a note, a numbered list of the classes, and then a block for each with its
    // field count. Fields are sorted by name and written as name, type and key, and a blank line
    // ends each block.
    const TQStringList expected = {
        "NOTE: Field names unique identifier listed in curly brackets {}",
        "",
        "1. Other",
        "2. Test Folder",
        "",
        "1. Other (3 Fields)",
        "\tDisplay Name - String {D}",
        "\tUnique ID - Integer Number {U}",
        "\tValue - Real Number {V}",
        "",
        "2. Test Folder (5 Fields)",
        "\tDisplay Name - String {D}",
        "\tFolder Link - Link {FL}",
        "\tFolder String - String {FS}",
        "\tItems - Integer Number {I}",
        "\tUnique ID - Integer Number {U}",
        "",
    };
    EXPECT_EQ(report, expected);
}

// --- The singleton access helper ----------------------------------------------

struct Counted {
    // The number of living objects tells a freed instance from one that was merely forgotten.
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(AccessInstance, ForgetNeverFreesAndReleaseDoes) {
    Counted* slot = nullptr;
    Counted* made = AccessInstanceOf(slot, 1);
    EXPECT_EQ(AccessInstanceOf(slot, 1), made);
    EXPECT_EQ(AccessInstanceOf(slot, 0), made);
    // Mode 2 empties the slot without deleting the object, so the count below stays at 1 and the
    // caller's own pointer is the only one left.
    EXPECT_EQ(AccessInstanceOf(slot, 2), nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_THROW(AccessInstanceOf(slot, 3), EQSError);
    // The pointer goes back into the slot so that the release can free the object, which would
    // otherwise leak.
    slot = made;
    ReleaseInstanceOf(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Counted::alive, 0);
    // A maker that makes nothing leaves the slot empty.
    EXPECT_EQ(AccessInstanceWith(slot, 1, []() -> Counted* { return nullptr; }), nullptr);
}

} // namespace
