#include "shell/controllers/B8ControlerApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/B8PaintersInstall.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8DisplayInstall.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8GuiMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QRegistry.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/objects/QCCopyPasteControler.h"
#include "mapdata/coords/QIGRFDeclination.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "foundation/files/QFileIOManager.h"
#include "platform/core/Registry.h"
#include "shell/B8ControlerIO.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/clipboard/B8ControlerAutosave.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/sidebar/B8TypesVTV.h"
#include "display/view/B8GuiMOFuncForm.h"

namespace {

const char* const kLifecycle[] = {"msgRegistryRestore", "msgAppPrepareForShow", "msgAppDataLoaded",
                                  "msgSchemeChanged",   "msgAppShown",          "msgAppIdle",
                                  "msgAppClosing",      "msgAppDataSaved",      "msgRegistrySave"};

// The product controller over a scratch registry and home, with the trace
// and the bus's lifecycle messages recorded in one list, and the steps of
// the libraries above the shell replaced by recording fakes.
class ProductController : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", (dir / "home").c_str(), 1);
        previousClasses = GetUserTreeClasses();
        InstallUserTreeClasses();
        InstallDisplayServices();
        InstallRenderers();
        TQAppControl::SetTraceSink([this](const std::string& text) { Log.push_back(text); });
        TB8AppSubsystemSteps& steps = AppSubsystemSteps();
        auto fake = [this](const char* name) { return [this, name] { Log.push_back(std::string("fake ") + name); }; };
        steps.CreateMapbooks = fake("create map books");
        steps.SubscribeEncumbrance = fake("subscribe encumbrances");
        steps.UnsubscribeEncumbrance = fake("unsubscribe encumbrances");
        steps.ReleaseRouteSolve = fake("release route solving");
        steps.ReleaseSearch = fake("release search");
        steps.ReleaseLocationNames = fake("release location names");
        steps.ReleaseMapbooks = fake("release map books");
        App = static_cast<TB8ControlerApp*>(TQAppControl::Instance(&TB8ControlerApp::New));
        // The registry kind reaches no observer: the trace shows those two.
        const TB8MsgSet watched{msgAppPrepareForShow, msgAppDataLoaded, msgSchemeChanged, msgAppShown,
                                msgAppIdle, msgAppClosing, msgAppDataSaved};
        TB8ControlerMsg::Instance()->AddNotifyHandler(this, watched, [this](void*) { ++Posts; });
    }
    void TearDown() override {
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
        TQAppControl::ReleaseInstance();
        TB8ControlerAutosave::ReleaseInstance();
        TB8ControlerRegisteredProcs::ReleaseInstance();
        TB8ControlerMOFunctions::CommandRegistry() = nullptr;
        TB8DisplayServices::ReleaseInstance();
        TB8PlacesServices::ReleaseInstance();
        TQAppControl::SetTraceSink(nullptr);
        AppSubsystemSteps() = {};
        SetUserTreeClasses(previousClasses);
    }

    void Start() {
        App->InitControlers();
        auto* images = dynamic_cast<TB8DefDataModule*>(App->ProductModule());
        images->FindFile = [](const std::string& name) {
            return std::string(BRAKON_SOURCE_DIR) + "/data/GUI/" + name;
        };
        App->PrepareForAppShow();
        App->BeforeAppFormBuilt();
        App->AfterAppShown();
        App->AppIdle();
    }

    // The entries of the log that start with the prefix, in order, prefix cut.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : Log)
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }
    size_t IndexOf(const std::string& line) const {
        return static_cast<size_t>(std::find(Log.begin(), Log.end(), line) - Log.begin());
    }

    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir;
    TB8UserTreeClasses previousClasses;
    TB8ControlerApp* App = nullptr;
    std::vector<std::string> Log;
    int Posts = 0;
};

} // namespace

TEST_F(ProductController, AnswersTheProductsIdentity) {
    EXPECT_EQ(App->AppTitle(), "Brakon 8.42");
    EXPECT_EQ(App->ProductId(), 8446);
    EXPECT_EQ(App->Options(), 0x62F3u);
    EXPECT_EQ(App->PathValueSuffix(), " B8");
    EXPECT_EQ(App->ConfigContainerFile(), "Brakon.cnt");
    EXPECT_NE(dynamic_cast<TB8Manager*>(App->DataManager()), nullptr);
    EXPECT_NE(dynamic_cast<TB8DefDataModule*>(App->ProductModule()), nullptr);
    // The base class stands on the base data manager.
    TB8ControlerAppBase base;
    std::unique_ptr<TQCAbsManager> manager(base.CreateDataManager());
    EXPECT_NE(dynamic_cast<TB8ManagerBase*>(manager.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TB8Manager*>(manager.get()), nullptr);
}

// Start and close in the order of the steps: the lifecycle messages, the
// places library's steps at their points, and the three release lists.
TEST_F(ProductController, StartAndCloseTrace) {
    Start();
    App->AppIdle();
    App->CloseApp();
    // Singletons that features make during the run.
    TIGRFQMagneticDeclinationCalculator::Instance();
    TQCCopyPasteControler::Instance();
    TQAppControl::ReleaseInstance();
    App = nullptr;
    EXPECT_EQ(TIGRFQMagneticDeclinationCalculator::AccessInstance(0), nullptr);
    EXPECT_EQ(TQCCopyPasteControler::AccessInstance(0), nullptr);

    std::vector<std::string> posts = With("post ");
    posts.insert(posts.begin() + 5, "msgAppIdle"); // idle posts are not traced
    EXPECT_EQ(posts, std::vector<std::string>(std::begin(kLifecycle), std::end(kLifecycle)));
    EXPECT_EQ(Posts, 8); // seven kinds, idle twice

    // The places library's steps at their places among the controller's own.
    EXPECT_LT(IndexOf("app icon pins"), IndexOf("fake create map books"));
    EXPECT_LT(IndexOf("fake create map books"), IndexOf("app editing"));
    EXPECT_LT(IndexOf("app shape functions"), IndexOf("fake subscribe encumbrances"));
    EXPECT_LT(IndexOf("fake subscribe encumbrances"), IndexOf("app map history"));
    EXPECT_LT(IndexOf("app close map history"), IndexOf("fake unsubscribe encumbrances"));
    EXPECT_LT(IndexOf("post msgRegistrySave"), IndexOf("app close shape functions"));
    // The shipped data is merged after the user's, the setting trees last.
    EXPECT_LT(IndexOf("post msgAppDataLoaded"), IndexOf("app import styles"));
    EXPECT_LT(IndexOf("app reproject user data"), IndexOf("post msgSchemeChanged"));
    EXPECT_LT(IndexOf("post msgSchemeChanged"), IndexOf("app setting trees"));

    const std::vector<std::string> releases = With("release ");
    const std::vector<std::string> product = {"render element properties", "editing", "route solving", "scheme",
                                              "search", "map history", "ruler", "overlay", "declination",
                                              "data access"};
    const std::vector<std::string> base = {"file locator", "raster image renderer", "icon renderer", "map books",
                                           "render data", "clipboard", "projection", "location names", "units",
                                           "road network"};
    ASSERT_GE(releases.size(), product.size() + base.size() + 1);
    EXPECT_EQ(std::vector<std::string>(releases.begin(), releases.begin() + 10), product);
    EXPECT_EQ(std::vector<std::string>(releases.begin() + 10, releases.begin() + 20), base);
    // The framework controllers' own lists follow.
    EXPECT_EQ(releases[20], "compiled files");
    EXPECT_EQ(IndexOf("release copy-paste"), IndexOf("release object linker") + 1);
    EXPECT_EQ(IndexOf("release unique IDs"), IndexOf("release copy-paste") + 1);
    EXPECT_EQ(releases.back(), "process gate");
    // The fakes ran inside their places of the lists.
    EXPECT_EQ(IndexOf("fake release route solving"), IndexOf("release route solving") + 1);
    EXPECT_EQ(IndexOf("fake release map books"), IndexOf("release map books") + 1);
}

TEST_F(ProductController, DataLoadedIsPostedOnce) {
    Start();
    App->LoadAppData(false);
    App->LoadAppData(true);
    EXPECT_EQ(With("post msgAppDataLoaded").size(), 1u);
    EXPECT_TRUE(App->DataLoadedPosted);
    // The shipped styles are merged each time; the schemes change each time.
    EXPECT_EQ(With("post msgSchemeChanged").size(), 3u);
}

// The shipped map styles merged at start-up reach the styles tree without
// marking the user's styles file modified: nothing to save at exit.
TEST_F(ProductController, ShippedStylesLeaveTheStylesFileUnmodified) {
    const std::string app = dir / "app/";
    {
        auto shipped = NewItem<TB8SchemeEntryRoot>(nullptr, -1, "Map Styles");
        auto* folder = dynamic_cast<TB8SchemeEntryFolder*>(shipped->AddChildOfClass(&TB8SchemeEntryFolder::StaticClass()));
        ASSERT_NE(folder, nullptr);
        folder->SetDisplayName("Shipped Styles");
        shipped->EnsureUserFolder();
        ASSERT_TRUE(shipped->ExportWithoutPaths(app + "Brakon.sev"));
    }
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(App->RegistryKey(), true));
    reg.WriteString("Path B8", app);
    reg.CloseKey();
    // A controller made now finds the program's folder there.
    TQAppControl::ReleaseInstance();
    App = static_cast<TB8ControlerApp*>(TQAppControl::Instance(&TB8ControlerApp::New));
    // The product's locator, which finds the shipped files in that folder.
    delete TQControlerIO::AccessInstance(0);
    TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TB8ControlerIO()); });
    Start();
    auto* manager = dynamic_cast<TB8Manager*>(App->DataManager());
    ASSERT_NE(manager, nullptr);
    TB8SchemeEntryRoot* styles = manager->GetMapStylesRoot();
    ASSERT_NE(styles, nullptr);
    bool merged = false;
    for (int i = 0; i < styles->GetChildCount(); ++i)
        merged = merged || styles->GetChild(i)->GetDisplayName() == "Shipped Styles";
    EXPECT_TRUE(merged) << "the shipped styles were not merged";
    ASSERT_NE(App->FileIO(), nullptr);
    TQCFileIOManItem* file = App->FileIO()->FindFile(styles);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->GetModified());
}

// No autosave while the files are written; it runs again afterwards. The
// close step frees it, and the save inside the close step does not make a
// new one (its timer would outlive the program).
TEST_F(ProductController, AutosaveWaitsForTheSaveAndEndsWithTheClose) {
    Start();
    TB8ControlerAutosave* autosave = TB8ControlerAutosave::Instance();
    bool existsDuringSave = false, enabledDuringSave = true, tickedDuringSave = true;
    TB8ControlerMsg::Instance()->AddNotifyHandler(&autosave, TB8MsgSet{msgAppDataSaved}, [&](void*) {
        TB8ControlerAutosave* current = TB8ControlerAutosave::AccessInstance(0);
        existsDuringSave = current != nullptr;
        if (!current) return;
        enabledDuringSave = current->Enabled;
        tickedDuringSave = current->Tick();
    });
    App->SaveAppData(false, true);
    EXPECT_TRUE(existsDuringSave);
    EXPECT_FALSE(enabledDuringSave);
    EXPECT_FALSE(tickedDuringSave);
    EXPECT_TRUE(autosave->Enabled);

    App->CloseApp();
    TB8ControlerMsg::Instance()->RemoveHandlers(&autosave);
    EXPECT_FALSE(existsDuringSave);
    EXPECT_EQ(TB8ControlerAutosave::AccessInstance(0), nullptr);
    TB8ControlerAutosave::ReleaseInstance();
}

TEST_F(ProductController, CloseWithoutAutosaveMakesNone) {
    Start();
    App->CloseApp();
    EXPECT_EQ(TB8ControlerAutosave::AccessInstance(0), nullptr);
    EXPECT_LT(IndexOf("app close autosave"), IndexOf("post msgAppClosing"));
    EXPECT_LT(IndexOf("post msgAppClosing"), IndexOf("post msgAppDataSaved"));
}

// What the start gives the renderers and overlays.
TEST_F(ProductController, StartWiresTheRenderersAndOverlays) {
    Start();
    auto* images = dynamic_cast<TB8DefDataModule*>(App->ProductModule());
    auto* icons = dynamic_cast<TB8ControlerRenderIcon*>(TB8ControlerRenderIconBase::AccessInstance(0));
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->SymbolList, &images->CXImageListIconPinsStd);
    EXPECT_GT(icons->SymbolList->Count(), 0);
    EXPECT_NE(TQControlerRenderVectorBase::AccessInstance(0), nullptr);
    // The overlays draw the edited object through the editing controller.
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::AccessInstance(0);
    ASSERT_NE(overlay, nullptr);
    // The main map paints its overlays through it.
    EXPECT_EQ(TB8Mapper::GetOverlayPainter(), overlay);
    EXPECT_EQ(overlay->MarkerImages, &images->CXImageListMapMarkers);
    ASSERT_NE(overlay->Edit, nullptr);
    EXPECT_EQ(overlay->Edit->GetEditBlock(), nullptr); // nothing under edit
    EXPECT_FALSE(overlay->Edit->GetShowHandles());
    EXPECT_EQ(overlay->Edit->GetHandleSize(), TB8ControlerEditing::Instance()->HandleSize);
    overlay->Edit->SetEditBounds(TRect{1, 9, 5, 2});
    EXPECT_EQ(TB8ControlerEditing::Instance()->EditBounds, (TRect{1, 9, 5, 2}));
    // "Shape Functions..." is offered on the user collections' menus.
    TB8ControlerRegisteredProcs* procs = TB8ControlerRegisteredProcs::Instance();
    std::vector<TB8RegisteredProc*> listed;
    procs->ListProcs(&listed, 1 << 1);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->Caption, "Shape Functions...");
    // The import of older user data ran once, after the load.
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, App->RegistryKey(), "User Data Reprojected", -1), 1);
    App->CloseApp();
    EXPECT_EQ(TQControlerRenderVectorBase::AccessInstance(0), nullptr);
    EXPECT_EQ(overlay->Edit, nullptr);
    EXPECT_EQ(procs->CountProcs(1 << 1), 0);
}

// A line still being drawn when the program closes is in the file the close
// writes: the next start reads it back with its points.
TEST_F(ProductController, CloseKeepsTheObjectStillUnderEdit) {
    Start();
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    ASSERT_TRUE(editing->NewObjectCommand(2)); // "Add Line"
    TQCBaseMO* line = editing->Target;
    ASSERT_NE(line, nullptr);
    const std::string name = line->GetDisplayName();
    ASSERT_GE(editing->StartEdit(line, line->GetObjectCount(), false), 0);
    const std::vector<TPoint> points{{17480000, 54280000}, {17481000, 54281500}};
    for (const TPoint& p : points) ASSERT_TRUE(editing->AppendPoint(p, 1));
    ASSERT_TRUE(editing->Modified);
    App->CloseApp();
    TQAppControl::ReleaseInstance();

    App = static_cast<TB8ControlerApp*>(TQAppControl::Instance(&TB8ControlerApp::New));
    Start();
    TB8UserQMO* read =
        TB8ControlerDataAccess::Instance()->FindOrCreateUserObject(name, "Unsorted Shapes and Lines", false, true, true);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetObjectCount(), 1);
    int32_t size = 0;
    EXPECT_EQ(GetMapObjectPointList(read->GetMapData(size), 1), points);
    App->CloseApp();
}

// A line begun and left without a point when the program closes is no
// object: the file the close writes does not hold it, and the next start
// counts only the line drawn before it.
TEST_F(ProductController, CloseDropsALineWithoutPoints) {
    Start();
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    ASSERT_TRUE(editing->NewObjectCommand(2)); // "Add Line"
    TQCBaseMO* line = editing->Target;
    ASSERT_NE(line, nullptr);
    const std::string name = line->GetDisplayName();
    ASSERT_GE(editing->StartEdit(line, line->GetObjectCount(), false), 0);
    ASSERT_TRUE(editing->AppendPoint({17480000, 54280000}, 1));
    ASSERT_TRUE(editing->AppendPoint({17481000, 54281500}, 1));
    editing->CommitEdit();
    ASSERT_TRUE(editing->NewObjectCommand(2)); // "Add Line" again, and no click
    ASSERT_GE(editing->StartEdit(line, line->GetObjectCount(), false), 0);
    ASSERT_EQ(line->GetObjectCount(), 2);
    App->CloseApp();
    TQAppControl::ReleaseInstance();

    App = static_cast<TB8ControlerApp*>(TQAppControl::Instance(&TB8ControlerApp::New));
    Start();
    TB8UserQMO* read =
        TB8ControlerDataAccess::Instance()->FindOrCreateUserObject(name, "Unsorted Shapes and Lines", false, true, true);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetObjectCount(), 1);
    int32_t size = 0;
    EXPECT_EQ(GetMapObjectPointList(read->GetMapData(size), 1).size(), 2u);
    App->CloseApp();
}
