// The commands of the user's folders and of single tree nodes, driven
// through their actions: folder files with the grid question (checked
// against PROJ's cs2cs), map styles, layer fields, the node dialogs, the
// projection toggle and the copies of routes and search results.
#include "foundation/app/QAppControl.h"
#include "shell/actions/B8ControlerAction.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementRaster.h"
#include "display/render/B8RenderQueue.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/NZPoints.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8GpsData.h"
#include <QPushButton>
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/B8ControlerIO.h"
#include "shell/actions/B8GuiNodeForms.h"
#include "shell/dialogs/B8GuiQMOFieldsEditForm.h"
#include "shell/properties/B8ControlerRenderElementProperties.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/coords/tests/support/NzGrid.h"

using testsupport::MOBlockBuilder;
using Points = std::vector<std::pair<double, double>>;

using testsupport::RealGrid;

namespace {

// The product's locator with the user's data in the test's folder.
class TTestUserLocator : public TB8ControlerIO {
public:
    // Static because the captureless factory lambda in SetUp builds the locator without arguments.
    // SetUp must store the new folder here for each test, since the value outlives the locator.
    static std::string Folder;
    std::string GetUserDataFolder() override { return Folder; }
};
std::string TTestUserLocator::Folder;

// Routes live above this library: a stand-in tree of user classes.
class TFakePlaces : public TB8PlacesServices {
public:
    // Any TB8UserQMORoot counts as a routes tree while this service is installed, which lets the
    // copy test build its "Trip" tree from ordinary user classes.
    const TQCItemClass* GetRouteRootClass() const override { return &TB8UserQMORoot::StaticClass(); }
    // The item is ignored: whichever route is asked for, the answer is one polyline of two points.
    // A test can therefore check that a copy arrived, but not which route it came from.
    std::vector<uint8_t> GetRouteMapData(TQCItem*) override
    {
        return MOBlockBuilder().Points(mokPolyline, {{0, 0}, {100, 100}}).Build();
    }
};

// Replaces each window and question the commands would open with a hook. A test sets selection,
// grid, chosenFile and throwInDialog as input, runs an action, then reads dialogs, errors, infos,
// saved, shown and switches as output. The hooks read the fields when they are called, so a test
// can change them between two runs.
class ActionFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asked before anything below can create an application control, so that TearDown releases
        // only an instance that came up during the test.
        hadApp = TQAppControl::AccessInstance(0) != nullptr;
        TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteraction>();
        TTestUserLocator::Folder = dir.Path();
        // The existing locator is deleted first, and the call with 2 follows the delete here as it
        // does in TearDown. Only then does the call with 1 bring in the factory for the test's own
        // locator.
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
        TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TTestUserLocator()); });
        // Stands in for running a file dialog: it notes the title and hands back chosenFile, with
        // an empty name meaning that the user cancelled. The throw comes before the title is
        // noted, so a dialog that breaks leaves no entry in dialogs.
        SetFileDialogRunner([this](TQFileDialog& d) {
            if (throwInDialog)
                throw std::runtime_error("the dialog broke");
            dialogs.push_back(d.Title);
            d.FileName = chosenFile;
            return !chosenFile.empty();
        });
        // Starts from a fresh converter, so a grid file set by an earlier test does not carry
        // over. When the grid file is absent the fixture still sets up, and the folder conversion
        // test checks for the file itself.
        TB8ControlerDataConversion::ReleaseInstance();
        if (std::filesystem::exists(RealGrid))
            TB8ControlerDataConversion::Instance()->GetReprojector().SetGridFile(RealGrid);
        table = std::make_unique<TB8ControlerAction>();
        table->GetSelection = [this](int) { return selection; };
        table->ShowError = [this](const std::string& t) { errors.push_back(t); };
        table->ShowInfo = [this](const std::string& t) { infos.push_back(t); };
        // Answers the grid question with OK in every case: list entry 1 for mpNZMG, entry 0 for
        // any other value of grid.
        table->ExecuteProjectionForm = [this](TB8GuiMGTMProjectionForm& form) {
            form.ComboProjection->setCurrentIndex(grid == mpNZMG ? 1 : 0);
            return true;
        };
        table->Install(controler, controler.Actions());
        auto* bus = TB8ControlerMsg::Instance();
        // The bus is shared by the whole process, so the handlers are registered under this
        // fixture's address, the key by which TearDown removes them all.
        bus->AddItemHandler(this, {msgShowInSidebar}, [this](void*, void* item, int32_t v) {
            shown.push_back({static_cast<TQCItem*>(item), v});
        });
        bus->AddTextHandler(this, {msgSchemeSaved}, [this](void*, const std::string& t) { saved.push_back(t); });
        bus->AddIntHandler(this, {msgSwitchProjection}, [this](void*, int32_t v) { switches.push_back(v); });
    }
    void TearDown() override
    {
        // The handlers capture this fixture, so they have to go before it is destroyed; a later
        // message would otherwise call into a dead object.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        table.reset();
        // The runner is global and also captures this fixture, hence it is cleared for the same
        // reason as the bus handlers.
        SetFileDialogRunner(nullptr);
        TB8PlacesServices::ReleaseInstance();
        TB8ControlerDataConversion::ReleaseInstance();
        TB8ControlerDataAccess::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
        TB8ControlerMainMapInteractor::ReleaseInstance();
        // A plain controller made on demand here would stand in for the
        // product's own in a later test of the same process.
        if (!hadApp)
            TQAppControl::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }
    // Refreshes the action before returning it, so that isEnabled reflects the present selection
    // and hooks and not those of an earlier update. The null check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    QAction* Updated(const char* id)
    {
        QAction* a = table->Action(id);
        EXPECT_NE(a, nullptr) << id;
        controler.Actions().Update(a);
        return a;
    }
    // A disabled action counts as a failure instead of a silent no-op, so each call also checks
    // that the command is enabled. The ASSERT leaves only this helper; the calling test goes on to
    // its next line.
    void Run(const char* id)
    {
        QAction* a = Updated(id);
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
    }
    // Creates the child through its class descriptor and checks that the parent really made a T.
    // On a mismatch the test is marked as failed and null is returned, and the callers use the
    // result without a check of their own.
    template <class T>
    T* Add(TQC* parent, const std::string& name)
    {
        auto* item = dynamic_cast<T*>(parent->AddChildOfClass(&T::StaticClass()));
        EXPECT_NE(item, nullptr) << name;
        if (item)
            item->SetDisplayName(name);
        return item;
    }

    bool hadApp = false;
    // Declared before the controler and the table. Members are destroyed in reverse order, so the
    // folder goes after both of them.
    testsupport::TempDir dir;
    TQActionControler controler;
    std::unique_ptr<TB8ControlerAction> table;
    // Not owned. It has to point to an item that is still alive whenever an action is updated or
    // run, or be null for "nothing selected".
    TQCItem* selection = nullptr;
    int grid = mpNZTM;
    // Path the next file dialog returns; empty means cancelled. It keeps its value between runs,
    // which lets an import read the file that the export before it wrote.
    std::string chosenFile;
    bool throwInDialog = false;
    std::vector<std::string> dialogs, errors, infos, saved;
    // Item and number of each msgShowInSidebar message, in the order they arrived.
    std::vector<std::pair<TQCItem*, int32_t>> shown;
    std::vector<int32_t> switches;
};

// Metres to the whole decimetres that map objects store, with east in X and north in Y. An easting
// of 1234.56 m becomes 12345.6 and is rounded to 12346.
TPoint Dm(double e, double n) { return {int32_t(std::lround(e * 10)), int32_t(std::lround(n * 10))}; }

// Largest error on a single axis in metres, not the distance between points: a point that is off
// by 0.03 m east and 0.08 m north counts as 0.08. Points come in decimetres, the reference as east
// and north in metres. Only the length common to both lists is compared, and an empty list gives
// 0.
double WorstAxis(const std::vector<TPoint>& got, const Points& en)
{
    double worst = 0;
    for (size_t k = 0; k < got.size() && k < en.size(); ++k)
        worst = std::max({worst, std::fabs(got[k].X / 10.0 - en[k].first), std::fabs(got[k].Y / 10.0 - en[k].second)});
    return worst;
}

} // namespace

// Exported with the NZMG choice the file holds NZMG as PROJ computes it,
// the user's folder stays NZTM; imported back with that choice it is NZTM.
TEST_F(ActionFolders, FolderFilesConvertBetweenTheGridsAsProjDoes)
{
    ASSERT_TRUE(std::filesystem::exists(RealGrid)) << RealGrid << " (Debian package proj-data) is missing";
    // EPSG:2193 is defined with northing before easting, so these pairs come out as N, E and the
    // loop below has to swap them.
    const Points nztmNE = testsupport::RunCs2cs("EPSG:4167", "EPSG:2193", testsupport::MainlandPoints(100));
    std::vector<TPoint> line;
    Points in, nztm;
    for (auto [n, e] : nztmNE) {
        // The point is rounded to decimetres first and both reference lists are built from the
        // rounded value. The rounding of the input is then not counted as an error of the
        // conversion.
        line.push_back(Dm(e, n));
        // North first, because this list goes back into cs2cs as EPSG:2193 input. The list on the
        // next line is east first, the order WorstAxis expects.
        in.emplace_back(line.back().Y / 10.0, line.back().X / 10.0);
        nztm.emplace_back(line.back().X / 10.0, line.back().Y / 10.0);
    }
    const Points nzmg = testsupport::RunCs2cs("EPSG:2193", "EPSG:27200", in); // out: E, N
    ASSERT_EQ(nzmg.size(), line.size());

    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* walks = Add<TB8UserQMOFolder>(root.get(), "Walks");
    auto* track = Add<TB8UserQMO>(walks, "Track");
    const TQMOBlock block = MOBlockBuilder().Points(mokPolyline, line).Build();
    track->SetMapData(int32_t(block.size()), block.data());
    selection = walks;
    chosenFile = dir / "walks.bnmf";
    // Stays in force for the export and for the first import further down, so both directions give
    // the same answer to the grid question.
    grid = mpNZMG;
    Run("UserDataExportFolder");
    EXPECT_EQ(errors, std::vector<std::string>{});
    ASSERT_EQ(dialogs, std::vector<std::string>{"Export Brakon Map Folder Files (Walks)"});
    EXPECT_EQ(GetMapObjectPointList(track->GetBlock(), 1), line); // the folder itself is untouched

    // Read with LoadItemFromFile and not with the import command, which would convert again. This
    // way the coordinates are seen exactly as the file holds them.
    auto file = NewItem<TB8UserQMOFolder>(nullptr, -1, "");
    std::string error;
    int32_t caller = 0;
    ASSERT_TRUE(LoadItemFromFile(file.get(), kAppItemFileType, caller, file->ClassType().GetClassCode(), true, false,
                                 chosenFile, false, false, error))
        << error;
    ASSERT_EQ(file->GetChildCount(), 1);
    auto* exported = dynamic_cast<TB8UserQMO*>(file->GetChild(0));
    ASSERT_NE(exported, nullptr);
    const double toNzmg = WorstAxis(GetMapObjectPointList(exported->GetBlock(), 1), nzmg);
    std::printf("Folder export NZTM->NZMG worst per axis: %.4f m\n", toNzmg);
    // Storing whole decimetres alone can cost up to 0.05 m per axis, so this leaves about as much
    // again for differences between the two conversions.
    EXPECT_LE(toNzmg, 0.1);

    // Back into an empty folder with "the file was NZMG".
    auto* again = Add<TB8UserQMOFolder>(root.get(), "Again");
    // An empty target makes the count of one below mean that exactly the exported track came in.
    selection = again;
    Run("UserDataImportFolder");
    EXPECT_EQ(errors, std::vector<std::string>{});
    ASSERT_EQ(again->GetChildCount(), 1);
    auto* imported = dynamic_cast<TB8UserQMO*>(again->GetChild(0));
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->GetDisplayName(), "Track");
    const double back = WorstAxis(GetMapObjectPointList(imported->GetBlock(), 1), nztm);
    std::printf("Folder import NZMG->NZTM worst per axis: %.4f m\n", back);
    EXPECT_LE(back, 0.2); // two conversions, each rounded to the decimetre

    // With "NZTM" both ways the file is taken as it is.
    grid = mpNZTM;
    // The original folder is exported again, this time to a second file, and comes back through
    // the import. With no conversion on the way, the points must match exactly and not just within
    // a tolerance.
    selection = walks;
    chosenFile = dir / "same.bnmf";
    Run("UserDataExportFolder");
    auto* plain = Add<TB8UserQMOFolder>(root.get(), "Plain");
    selection = plain;
    Run("UserDataImportFolder");
    ASSERT_EQ(plain->GetChildCount(), 1);
    EXPECT_EQ(GetMapObjectPointList(dynamic_cast<TB8UserQMO*>(plain->GetChild(0))->GetBlock(), 1), line);
}

// Failures name the folder; the folder keeps what it held.
TEST_F(ActionFolders, FolderImportFailuresLeaveTheFolderAsItWas)
{
    // The single child "Track" is the marker for the whole test: after each failed import it must
    // still be the only child.
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* walks = Add<TB8UserQMOFolder>(root.get(), "Walks");
    Add<TB8UserQMO>(walks, "Track");
    // An intact file of the wrong class. It checks that the import looks at what the file contains
    // and does not merely fail on unreadable data.
    auto icons = NewItem<TB8UserIconFolder>(nullptr, -1, "Huts");
    std::string error;
    ASSERT_TRUE(SaveItemToFile(icons.get(), true, kAppItemFileType, 0, dir / "huts.bnif", error)) << error;
    {
        // Two children with other names than "Track", so that a partial or replacing import would
        // show in the count or in the name.
        auto good = NewItem<TB8UserQMOFolder>(nullptr, -1, "Walks");
        Add<TB8UserQMO>(good.get(), "A");
        Add<TB8UserQMO>(good.get(), "B");
        ASSERT_TRUE(SaveItemToFile(good.get(), true, kAppItemFileType, 0, dir / "good.bnmf", error)) << error;
        std::filesystem::copy_file(dir / "good.bnmf", dir / "damaged.bnmf");
        // Opening with both in and out keeps the existing content, where out alone would empty the
        // file. Four bytes at offset 60 are overwritten, and the temporary stream closes at the
        // end of this statement.
        std::ofstream(dir / "damaged.bnmf", std::ios::in | std::ios::out | std::ios::binary).seekp(60) << "\xff\xff\xff\xff";
    }
    // Besides the overwritten bytes the file loses its last 7. This must come after the stream
    // above has been flushed and closed.
    std::filesystem::resize_file(dir / "damaged.bnmf", std::filesystem::file_size(dir / "damaged.bnmf") - 7);

    struct Row {
        const char* file;
        // Makes the dialog hook throw instead of returning a file.
        bool throws;
        const char* message; // its start
    };
    // The last row names a good file, but the throw comes from the dialog before any name is
    // returned. It covers the path for unexpected exceptions, not a load error.
    const Row rows[] = {
        {"huts.bnif", false, "Error importing Walks (Incorrect file format for Walks)"},
        {"damaged.bnmf", false, "Error importing Walks ("},
        {"missing.bnmf", false, "Error importing Walks ("},
        {"good.bnmf", true, "An unexpected error occurred while importing Walks"},
    };
    selection = walks;
    for (const Row& row : rows) {
        errors.clear();
        chosenFile = dir / row.file;
        throwInDialog = row.throws;
        Run("UserDataImportFolder");
        ASSERT_EQ(errors.size(), 1u) << row.file;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "starts with" test. The reason inside the brackets is left open for two of the rows.
        EXPECT_EQ(errors[0].rfind(row.message, 0), 0u) << errors[0];
        // One folder serves all rows, so anything a failed import left behind would also make the
        // rows after it fail.
        ASSERT_EQ(walks->GetChildCount(), 1) << row.file;
        EXPECT_EQ(walks->GetChild(0)->GetDisplayName(), "Track");
    }
    // The exact class only: an icon folder's command ignores a map folder.
    throwInDialog = false;
    // The rows above have noted dialog titles, so the list must be emptied before its emptiness
    // can mean anything. Run also requires both icon commands to be enabled here: they do nothing
    // when triggered, but they are not greyed out.
    dialogs.clear();
    Run("IconsImportFolder");
    Run("IconsExportFolder");
    EXPECT_TRUE(dialogs.empty());
    // A cancelled dialog says nothing.
    errors.clear();
    // The dialog no longer throws at this point, so the empty name is what ends the import.
    chosenFile.clear();
    Run("UserDataImportFolder");
    EXPECT_TRUE(errors.empty());
}

// A new style is the current queue in a new file of the user's "Schemes"
// folder, in the user's own style folder.
TEST_F(ActionFolders, NewMapStyleSavesTheQueueUnderANewName)
{
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
    // An easily recognised value that is compared again after the saved style has been read back.
    queue->SetBackgroundColor(0x336699);
    for (int i = 0; i < 3; ++i)
        queue->AddChildByClassIndex(i)->SetDisplayName("slot " + std::to_string(i));
    // The command finds the layers to save through this shared object, not through the selection,
    // which only decides where the style goes.
    TB8ControlerRenderData::Instance()->RenderQueue = queue.get();
    auto styles = NewItem<TB8SchemeEntryRoot>(nullptr, -1, "Map Styles");
    TB8ControlerDataAccess::Instance()->MapStylesRoot = styles.get();
    auto* installed = Add<TB8SchemeEntryFolder>(styles.get(), "Installed");
    selection = Add<TB8SchemeEntry>(installed, "Topo"); // read-only: the user's folder takes it

    // Run twice with nothing changed in between, so the second style has to find a free name:
    // MyScheme0.rqs is taken and MyScheme1.rqs follows.
    Run("StylesNewMapStyle");
    Run("StylesNewMapStyle");
    auto* mine = styles->GetUserFolderItem();
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->GetChildCount(), 2);
    std::vector<std::string> files;
    for (int i = 0; i < 2; ++i)
        files.push_back(dynamic_cast<TB8SchemeEntry*>(mine->GetChild(i))->GetSchemeFileName());
    // The fixture's locator returns the test folder as the user's data folder, which is why
    // "Schemes" is expected directly below it.
    EXPECT_EQ(files, (std::vector<std::string>{dir / "Schemes/MyScheme0.rqs", dir / "Schemes/MyScheme1.rqs"}));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], mine->GetChild(0)->GetDisplayName());
    ASSERT_EQ(shown.size(), 2u);
    // The number has to arrive together with the item. A new style is announced with 15, while the
    // layers added in other tests are announced with 7.
    EXPECT_EQ(shown[0], std::make_pair(mine->GetChild(0), int32_t(15)));

    // Loaded into a new queue with another name, so that everything compared below can only have
    // come from the file.
    auto back = NewItem<TB8RenderQueue>(nullptr, -1, "R");
    std::string error;
    int32_t caller = 0;
    ASSERT_TRUE(LoadItemFromFile(back.get(), kAppItemFileType, caller, back->ClassType().GetClassCode(), true, false,
                                 files[0], false, false, error))
        << error;
    EXPECT_EQ(back->GetStoredBackgroundColor(), 0x336699);
    ASSERT_EQ(back->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Compares the addresses of the class descriptors: the layer must be of the very same
        // class, not just a related one. The names checked next also prove the order.
        EXPECT_EQ(&back->GetChild(i)->ClassType(), &queue->GetChild(i)->ClassType());
        EXPECT_EQ(back->GetChild(i)->GetDisplayName(), "slot " + std::to_string(i));
    }

    // A new style folder goes the same way; a folder of the user's takes it.
    selection = mine;
    // The two styles made above are already there, so the new folder becomes the third child, at
    // index 2.
    Run("StylesNewMapStyleFolder");
    EXPECT_EQ(mine->GetChildCount(), 3);
    EXPECT_NE(dynamic_cast<TB8SchemeEntryFolder*>(mine->GetChild(2)), nullptr);
}

// The fields editor reads the layer and its root's configurations and
// writes back only on OK; definitions only when they changed.
TEST_F(ActionFolders, EditLayerFieldsStoresWhatTheEditorChanged)
{
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* layer = Add<TB8UserQMO>(Add<TB8UserQMOFolder>(root.get(), "F"), "Stands");
    // Fields are separated by | and the four parts of each field by %. Values follow in the same
    // order, so "Rimu|12" gives species the value Rimu and AGE the value 12.
    layer->SetUserFieldDefs("species%Species%C%50|AGE%Age%N%3");
    layer->SetUserFieldValues("Rimu|12");
    selection = layer;
    bool ok = false;
    // What the user does in the editor, replaced for each scenario. The hook below calls it first
    // and then accepts only if ok is set; with ok false, AcceptClicked is not called at all, just
    // as on a cancel.
    std::function<void(TB8GuiQMOFieldsEditForm&)> edit;
    table->ExecuteFieldsForm = [&](TB8GuiQMOFieldsEditForm& form) {
        edit(form);
        return ok && form.AcceptClicked();
    };

    // Row 1 is the second field, AGE, and column 1 holds its value. The same edit is used for the
    // cancelled and for the accepted run, so only the OK makes the difference.
    edit = [](TB8GuiQMOFieldsEditForm& form) { form.Grid->item(1, 1)->setText("40"); };
    ok = false;
    Run("UserDataEditLayerFields");
    EXPECT_EQ(layer->GetUserFieldValues(), "Rimu|12"); // cancelled
    ok = true;
    Run("UserDataEditLayerFields");
    EXPECT_EQ(layer->GetUserFieldValues(), "Rimu|40");
    EXPECT_EQ(layer->GetUserFieldDefs(), "species%Species%C%50|AGE%Age%N%3");
    // Only a value was edited, so no set of definitions may have been stored at the root.
    EXPECT_TRUE(root->GetQuickFieldConfigurations().empty());

    // The built-in set, applied: the species value stays, the root keeps the set.
    edit = [](TB8GuiQMOFieldsEditForm& form) {
        // Answers yes to whatever the form asks while the set is applied. It has to be in place
        // before ApplyConfiguration, and the quick menu is rebuilt before its entry 0 is used.
        form.Confirm = [](const std::string&) { return true; };
        form.RebuildQuickMenu();
        form.ApplyConfiguration(0);
    };
    Run("UserDataEditLayerFields");
    EXPECT_EQ(layer->GetUserFieldDefs().rfind("CAA_NUM%CAA number%N%9|", 0), 0u) << layer->GetUserFieldDefs();
    // Four separators make five values. Species is the fourth field of the new set and keeps Rimu;
    // the AGE value 40 is gone and the other fields are empty.
    EXPECT_EQ(layer->GetUserFieldValues(), "|||Rimu|");
    EXPECT_EQ(root->GetQuickFieldConfigurations(), TQStringList{kBuiltInFieldSet});
}

// The property dialogs of nodes: shown from the node, stored on OK only.
TEST_F(ActionFolders, NodeDialogsReadAndWriteTheirNodes)
{
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* folder = Add<TB8UserQMOFolder>(root.get(), "F");
    // Chosen because the list in the dialog has no entry for it. The first OK below must hand it
    // back unchanged and not replace it with some listed entry.
    folder->SetRenderMethod(drmBufferedPosPolygonHoles);
    auto icons = NewItem<TB8UserIconFolder>(nullptr, -1, "Icons");
    icons->SetIconRenderMethod(2);
    auto* iconLayer = Add<TB8UserIcon>(icons.get(), "Huts");
    // For icon layers the list position is not the stored code: this 7 is shown as entry 1, and
    // entry 0 is stored as 2.
    iconLayer->SetIconsType(7);
    auto servers = NewItem<TB8DataServerQMORoot>(nullptr, -1, "Served Data");
    servers->SetServerName("maps.example");
    servers->SetServerPort(1234);

    std::function<bool(TB8GuiNodeFormBase&)> answer;
    // Captures answer by reference, so each scenario only assigns a new function. The result plays
    // the part of OK or Cancel.
    table->ExecuteNodeForm = [&](TB8GuiNodeFormBase& form) { return answer(form); };

    // Unchanged OK keeps a code the list cannot show.
    selection = folder;
    answer = [](TB8GuiNodeFormBase& form) { return form.AcceptClicked(); };
    Run("UserDataFolderProperties");
    EXPECT_EQ(folder->GetRenderMethod(), drmBufferedPosPolygonHoles);
    answer = [](TB8GuiNodeFormBase& form) {
        // The cast relies on the command opening exactly this form for a map folder. Entry 3 of
        // its list is stored as drmGhost.
        static_cast<TB8GuiUserMOFolderCfgForm&>(form).ComboRenderType->setCurrentIndex(3);
        return form.AcceptClicked();
    };
    Run("UserDataFolderProperties");
    EXPECT_EQ(folder->GetRenderMethod(), drmGhost);

    selection = icons.get();
    answer = [](TB8GuiNodeFormBase& form) {
        auto& f = static_cast<TB8GuiUserIconFolderCfgForm&>(form);
        // For icon folders the list position and the stored number agree: 2 is shown as entry 2,
        // and choosing entry 3 stores 3.
        EXPECT_EQ(f.ComboIconType->currentIndex(), 2);
        f.ComboIconType->setCurrentIndex(3);
        return form.AcceptClicked();
    };
    Run("IconsFolderProperties");
    EXPECT_EQ(icons->GetIconRenderMethod(), 3);

    selection = iconLayer;
    answer = [](TB8GuiNodeFormBase& form) {
        auto& f = static_cast<TB8GuiUserIconNodeCfgForm&>(form);
        EXPECT_EQ(f.ComboIconType->currentIndex(), 1);
        // The choice is changed but AcceptClicked is not called, so the 7 checked below shows that
        // the list alone writes nothing to the node.
        f.ComboIconType->setCurrentIndex(0);
        return false; // cancelled
    };
    Run("IconsLayerProperties");
    EXPECT_EQ(iconLayer->GetIconsType(), 7);
    answer = [](TB8GuiNodeFormBase& form) {
        static_cast<TB8GuiUserIconNodeCfgForm&>(form).ComboIconType->setCurrentIndex(0);
        return form.AcceptClicked();
    };
    Run("IconsLayerProperties");
    EXPECT_EQ(iconLayer->GetIconsType(), 2);

    selection = servers.get();
    answer = [](TB8GuiNodeFormBase& form) {
        auto& f = static_cast<TB8GuiDataServerRootCfgForm&>(form);
        EXPECT_EQ(f.EditName->text().toStdString(), "maps.example");
        // A port that is not a number is refused: AcceptClicked returns false and the message goes
        // to the error hook. The same form then accepts 8080, so a refusal does not end the
        // dialog.
        f.EditPort->setText("abc");
        EXPECT_FALSE(f.AcceptClicked());
        f.EditPort->setText("8080");
        return f.AcceptClicked();
    };
    Run("ServersProperties");
    EXPECT_EQ(servers->GetServerPort(), 8080);
    // The whole list is compared, so this also shows that none of the dialogs before this one
    // reported an error.
    EXPECT_EQ(errors, std::vector<std::string>{"The data server port must be a number from 1 to 65535."});

    // A GPS layer: its type, and "Clear Layer Data" after the question.
    auto gps = NewItem<TB8GpsQMOProxy>(nullptr, -1, "Track");
    TB8GpsPointRecord point{};
    gps->AddPoint(point, "", false);
    // gdkRoute is shown as entry 1 of the type list, and entry 2 is stored as gdkTrack.
    gps->SetDataKind(gdkRoute);
    std::vector<std::string> questions;
    table->Confirm = [&](const std::string& q) {
        questions.push_back(q);
        return true;
    };
    selection = gps.get();
    answer = [](TB8GuiNodeFormBase& form) {
        auto& f = static_cast<TB8GuiGPSNodeCfgForm&>(form);
        EXPECT_EQ(f.ComboType->currentIndex(), 1);
        // The click asks through the Confirm hook, which agrees. The point count is looked at only
        // after OK, so the test does not settle whether the points go at the click or on
        // accepting.
        f.BtnClearLayer->click();
        f.ComboType->setCurrentIndex(2);
        return form.AcceptClicked();
    };
    Run("GpsLayerProperties");
    EXPECT_EQ(gps->GetPointCount(), 0);
    EXPECT_EQ(gps->GetDataKind(), gdkTrack);
    EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to clear all the GPS points in this layer?"});

    // A node of another class opens nothing.
    selection = folder;
    answer = [](TB8GuiNodeFormBase&) -> bool {
        ADD_FAILURE() << "a dialog opened";
        return false;
    };
    // Run insists that both commands are enabled for the map folder. The class check therefore
    // takes effect when they are triggered, not in their enabled state.
    Run("ServersProperties");
    Run("IconsLayerProperties");
}

// Web Mercator leads to NZTM, and both other grids lead to Web Mercator. Toggling twice from NZMG
// therefore ends in NZTM, not back in NZMG. The command is judged by the message it sends; the
// test sets the current projection itself.
TEST_F(ActionFolders, ToggleRenderProjectionAsksForTheOtherOne)
{
    auto* projection = TQControlerMapDataProjection::Instance();
    for (const auto& [current, asked] : {std::pair{mpNZTM, mpEPSG3857}, std::pair{mpEPSG3857, mpNZTM},
                                        std::pair{mpNZMG, mpEPSG3857}}) {
        switches.clear();
        projection->CurrentProjection = current;
        Run("AppToggleRenderProjection");
        EXPECT_EQ(switches, std::vector<int32_t>{asked}) << int(current);
    }
    // The loop leaves NZMG set in the shared projection object, so the object is dropped to keep
    // that out of later tests.
    delete TQControlerMapDataProjection::AccessInstance(0);
}

// Copy Route: a route, or a route root or folder with children, of the
// routes tree the places library names; nothing without it.
TEST_F(ActionFolders, CopyRouteRuleAndCopy)
{
    auto user = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    TB8ControlerDataAccess::Instance()->UserObjectsRoot = user.get();
    // Of the class TFakePlaces names as the route root, which is what makes this tree the routes
    // tree once the service is installed.
    auto trip = NewItem<TB8UserQMORoot>(nullptr, -1, "Trip"); // stands in for the routes tree
    auto* empty = Add<TB8UserQMOFolder>(trip.get(), "Empty");
    auto* full = Add<TB8UserQMOFolder>(trip.get(), "Full");
    auto* route = Add<TB8UserQMO>(full, "To the hut");
    const TQMOBlock road = MOBlockBuilder().Points(mokPolyline, {{0, 0}, {100, 100}}).Build();
    route->SetMapData(int32_t(road.size()), road.data());
    auto other = NewItem<TB8UserIconFolder>(nullptr, -1, "Elsewhere");

    struct Row {
        TQCItem* item;
        bool places;
        bool enabled;
    };
    const Row rows[] = {
        {route, false, false}, // no routes tree known
        {nullptr, true, false},  {route, true, true},  {full, true, true},
        {empty, true, false},    {trip.get(), true, true}, {other.get(), true, false},
    };
    for (const Row& row : rows) {
        // Released before each row, so a row without places really sees no service. The last row
        // installs it again and leaves it there, and the copy after the loop depends on that.
        TB8PlacesServices::ReleaseInstance();
        if (row.places)
            TB8PlacesServices::AccessInstance(1, [] { return static_cast<TB8PlacesServices*>(new TFakePlaces()); });
        selection = row.item;
        EXPECT_EQ(Updated("ClipCopyRouteToUserDataAsPolyline")->isEnabled(), row.enabled)
            << (row.item ? row.item->GetDisplayName() : "none");
    }
    selection = route;
    Run("ClipCopyRouteToUserDataAsPolyline");
    EXPECT_EQ(infos, std::vector<std::string>{"Route copied to user objects (Copied Data folder)"});
    // The test never creates this folder, so finding it shows that the command made it.
    auto* copied = dynamic_cast<TQC*>(user->FindChildByName("Copied Data", true, 0, false, false));
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->GetChildCount(), 1);
    EXPECT_EQ(dynamic_cast<TB8UserQMO*>(copied->GetChild(0))->GetObjectCount(), 1);
}

// Copy Search Results: enabled while the result set shows results; the
// copy is a new icon layer in "Copied Data", shown in the sidebar.
TEST_F(ActionFolders, CopySearchResultsRuleAndCopy)
{
    auto icons = NewItem<TB8UserIconRoot>(nullptr, -1, "User Icons");
    TB8ControlerDataAccess::Instance()->UserIconsRoot = icons.get();
    auto results = NewItem<TB8SearchResultRoot>(nullptr, -1, "Results");
    selection = results.get();
    EXPECT_FALSE(Updated("SearchCopyResults")->isEnabled());
    auto* hit = Add<TB8SearchResult>(results.get(), "Mt Cook");
    hit->SetLocation({13700000, 51700000});
    // The number of results is set separately from adding the child. Both are in place before the
    // command is expected to be enabled.
    results->SetResultCount(1);
    // Results alone are not enough: with nothing selected the command is disabled again.
    selection = nullptr;
    EXPECT_FALSE(Updated("SearchCopyResults")->isEnabled());
    selection = results.get();
    Run("SearchCopyResults");
    // The new layer is taken from the sidebar message and not searched for in the tree, so the
    // message has to carry the layer itself and not its folder.
    ASSERT_EQ(shown.size(), 1u);
    auto* layer = dynamic_cast<TB8UserIcon*>(shown[0].first);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetDisplayName(), "Search Result Icon(s)");
    EXPECT_EQ(layer->GetParent()->GetDisplayName(), "Copied Data");
    EXPECT_EQ(shown[0].second, 7);
    EXPECT_EQ(layer->GetObjectCount(), 1);
}

// The map layers' commands: the element's property window, the wizard for
// a folder with layers, and a CMI layer named after its file.
TEST_F(ActionFolders, MapLayerCommandsReachTheirWindows)
{
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
    // Classes are picked by their position in a list. The cast checks that 18 still yields the GPS
    // element and stops the test here if the order has changed.
    auto* gps = dynamic_cast<TB8RenderElementGpsUMD*>(queue->AddChildByClassIndex(18));
    ASSERT_NE(gps, nullptr);
    int dialogsRun = 0;
    // The comma expression counts the call and returns 0, the value of QDialog::Rejected, so no
    // window opens and the command sees a cancelled dialog.
    TB8ControlerRenderElementProperties::Instance()->DialogRunner = [&](QDialog&) { return ++dialogsRun, 0; };
    selection = gps;
    Run("LayersProperties");
    EXPECT_EQ(dialogsRun, 1);
    // The runner holds a reference to the local counter, so the shared object must not go on using
    // it after this test.
    TB8ControlerRenderElementProperties::AccessInstance(2);

    std::vector<TQC*> wizard;
    EXPECT_FALSE(Updated("LayersFolderWizard")->isEnabled()); // no wizard installed
    table->ShowFolderWizard = [&](TQC* folder) { wizard.push_back(folder); };
    // A folder without layers. The command is enabled for it, as Run requires, yet the wizard must
    // not open; the list compared below holds only the queue.
    auto* empty = dynamic_cast<TQC*>(queue->AddChildOfClass(&TB8RenderElementFolder::StaticClass()));
    selection = empty;
    Run("LayersFolderWizard");
    selection = queue.get();
    Run("LayersFolderWizard");
    EXPECT_EQ(wizard, std::vector<TQC*>{queue.get()});

    // No such file is created in the test folder, so the layer must be added from the path alone.
    // Its name is the file name without folder and extension.
    chosenFile = dir / "Auckland Aerial.cmi";
    // The GPS layer and the empty folder are already in the queue, so this is 2 and the new layer
    // is expected at index 2.
    const int before = queue->GetChildCount();
    Run("LayersAddCMILayer");
    ASSERT_EQ(queue->GetChildCount(), before + 1);
    auto* cmi = dynamic_cast<TB8RenderElementCMIFile*>(queue->GetChild(before));
    ASSERT_NE(cmi, nullptr);
    EXPECT_EQ(cmi->GetDisplayName(), "Auckland Aerial");
    EXPECT_EQ(cmi->GetFileName(), chosenFile);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(static_cast<TQCItem*>(cmi), int32_t(7)));
    EXPECT_EQ(dialogs.back(), "Select CMI File");
    chosenFile.clear(); // cancelled: nothing added
    Run("LayersAddCMILayer");
    EXPECT_EQ(queue->GetChildCount(), before + 1);

    // "Proerties" of a saved location goes to the goto-properties window.
    std::vector<TQCItem*> gotos;
    auto location = NewItem<TB8Goto>(nullptr, -1, "Home");
    selection = location.get();
    // Disabled as long as no goto-properties window is installed, even with a location selected.
    EXPECT_FALSE(Updated("LocationsProperties")->isEnabled());
    table->ShowGotoProperties = [&](TQCItem* item) { gotos.push_back(item); };
    Run("LocationsProperties");
    EXPECT_EQ(gotos, std::vector<TQCItem*>{location.get()});
}

// A server that cannot be reached is named in an error, nothing else.
TEST_F(ActionFolders, DataServerUpdateReportsAnUnreachableServer)
{
    auto servers = NewItem<TB8DataServerQMORoot>(nullptr, -1, "Served Data");
    servers->SetServerName("127.0.0.1");
    servers->SetServerPort(1); // nothing listens there
    selection = servers.get();
    Run("ServersUpdateAll");
    // Read straight after the trigger, so the command must have finished its attempt and reported
    // the failure before it returns. The reason in the brackets is not compared.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error refreshing data from the server (", 0), 0u) << errors[0];
    EXPECT_EQ(servers->GetChildCount(), 0);
}

// Linked files join the linked-data root; a file that does not load is
// kept as a node named by its error, as the links tree shows it.
TEST_F(ActionFolders, LinkMapDataAndIconsAddLinkedTrees)
{
    // The tree classes are a setting for the whole process. The former set is kept here and put
    // back in the last line of the test.
    const TB8UserTreeClasses previous = GetUserTreeClasses();
    InstallUserTreeClasses();
    auto links = NewItem<TB8LinkQMORoot>(nullptr, -1, "Linked Data");
    selection = links.get();
    EXPECT_FALSE(Updated("UserDataLinkMapData")->isEnabled()); // no links root known
    TB8ControlerRenderData::Instance()->LinksRoot = links.get();
    auto data = NewItem<TB8UserQMORoot>(nullptr, -1, "Shared");
    Add<TB8UserQMOFolder>(data.get(), "Walks");
    std::string error;
    ASSERT_TRUE(SaveItemToFile(data.get(), true, kAppItemFileType, 0, dir / "shared.ume", error)) << error;

    chosenFile = dir / "shared.ume";
    Run("UserDataLinkMapData");
    ASSERT_EQ(links->GetChildCount(), 1);
    EXPECT_EQ(links->GetChild(0)->GetDisplayName(), chosenFile);
    // The child count of the linked node shows that the content was loaded, with "Walks" below it,
    // and not just the path noted.
    EXPECT_EQ(links->GetChild(0)->GetChildCount(), 1);
    EXPECT_EQ(dialogs.back(), "Select User Map Data File");
    // chosenFile still names the map-data file. The link is added all the same, but its display
    // name differs from the path that a successful link shows.
    Run("IconsLinkIcons"); // a map-data file is no icons file
    EXPECT_EQ(dialogs.back(), "Select User Icons File");
    ASSERT_EQ(links->GetChildCount(), 2);
    EXPECT_NE(links->GetChild(1)->GetDisplayName(), chosenFile);
    chosenFile.clear();
    Run("UserDataLinkMapData");
    EXPECT_EQ(links->GetChildCount(), 2);
    SetUserTreeClasses(previous);
}

// "Import Layer": an icon layer of the older versions, always NZMG.
TEST_F(ActionFolders, IconImportLayerConvertsFromNZMG)
{
    const TPoint nzmg{26500000, 60000000}; // near Wellington, in decimetres
    auto old = NewItem<TB8UserIcon>(nullptr, -1, "Huts");
    const TQMOBlock block = MOBlockBuilder().TextPoint(nzmg, "Hut").Build();
    old->SetMapData(int32_t(block.size()), block.data());
    std::string error;
    ASSERT_TRUE(SaveItemToFile(old.get(), true, kAppItemFileType, 0, dir / "huts.dat", error)) << error;
    // EPSG:27200 takes east before north, while EPSG:2193 answers north first. This is why the
    // left edge is compared with second and the top edge with first.
    const Points ref = testsupport::RunCs2cs("EPSG:27200", "EPSG:2193", {{nzmg.X / 10.0, nzmg.Y / 10.0}}); // N, E
    ASSERT_EQ(ref.size(), 1u);

    auto layer = NewItem<TB8UserIcon>(nullptr, -1, "Huts");
    selection = layer.get();
    chosenFile = dir / "huts.dat";
    // A wrong answer on purpose: if the command did use the grid question, the point would be
    // taken as NZTM and left far from the reference.
    grid = mpNZTM; // never asked
    Run("IconsImportLayer");
    EXPECT_EQ(errors, std::vector<std::string>{});
    ASSERT_EQ(layer->GetObjectCount(), 1);
    // The object is a single point, so the left and top edges of its bounds give its position.
    const TRect at = GetMapObjectBounds(GetMapObjectEntry(layer->GetBlock(), 1));
    EXPECT_NEAR(at.Left / 10.0, ref[0].second, 0.1);
    EXPECT_NEAR(at.Top / 10.0, ref[0].first, 0.1);
}

// The three route rules over a stand-in trip planner.
TEST_F(ActionFolders, RouteRulesFollowTheTrip)
{
    int waypoints = 0;
    bool solved = false;
    std::vector<std::string> calls;
    struct Row {
        int waypoints;
        bool solved;
        bool solve, clear, clearAll;
    };
    // Solving needs at least two waypoints, clearing the route needs a solved one, and clearing
    // all needs either. The row with 0 waypoints and a solved route shows that clearing all does
    // not depend on waypoints alone.
    const Row rows[] = {
        {0, false, false, false, false}, {1, false, false, false, true}, {2, false, true, false, true},
        {0, true, false, true, true},    {3, true, true, true, true},
    };
    for (const Row& row : rows) { // nothing installed: all disabled
        waypoints = row.waypoints;
        solved = row.solved;
        EXPECT_FALSE(Updated("RoutesCalculateShortestRoute")->isEnabled());
        EXPECT_FALSE(Updated("RoutesClearRouteAndWaypoints")->isEnabled());
    }
    // The members are filled by position: number of waypoints, whether a route is solved, solve,
    // clear the route, clear the waypoints. The first two read the locals by reference, so each
    // row below takes effect without installing the hooks again.
    table->Trip = {[&] { return waypoints; }, [&] { return solved; }, [&] { calls.push_back("solve"); },
                   [&] { calls.push_back("clear trip"); }, [&] { calls.push_back("clear waypoints"); }};
    for (const Row& row : rows) {
        waypoints = row.waypoints;
        solved = row.solved;
        EXPECT_EQ(Updated("RoutesCalculateShortestRoute")->isEnabled(), row.solve) << row.waypoints << row.solved;
        EXPECT_EQ(Updated("RoutesClearCurrentRoute")->isEnabled(), row.clear) << row.waypoints << row.solved;
        EXPECT_EQ(Updated("RoutesClearRouteAndWaypoints")->isEnabled(), row.clearAll) << row.waypoints << row.solved;
    }
    // The loop ended on the row with 3 waypoints and a solved route, so both commands are still
    // enabled as Run requires.
    Run("RoutesCalculateShortestRoute");
    Run("RoutesClearRouteAndWaypoints");
    // Clearing all makes two calls, and the order is part of the check: first the route, then the
    // waypoints.
    EXPECT_EQ(calls, (std::vector<std::string>{"solve", "clear trip", "clear waypoints"}));
}
