// GPX export and import through the two commands and their dialogs: the
// proposed file name, the overwrite question, the choices per target, the
// editor restarted after an import and the error box of a damaged file.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include <stdexcept>
#include "display/layers/B8SHPLayerServices.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/view/B8ControlerEditing.h"
#include "exchange/B8ExchangeInstall.h"
#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "exchange/gpx/B8GuiGPXForms.h"
#include "platform/gfx/Bitmap32.h"
#include "exchange/gpx/tests/support/GpxFixtures.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "platform/core/Files.h"
#include "foundation/files/tests/support/ScratchRegistry.h"

using namespace testsupport;

using testsupport::ReadText;

namespace {

class GPXCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("HOME", Home.Path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Home / "config").c_str(), 1);
        ProductProjection()->CurrentProjection = mpNZTM;
        table = std::make_unique<TB8ControlerAction>();
        table->GetSelection = [this](int) { return selection; };
        table->ShowError = [this](const std::string& t) { errors.push_back(t); };
        table->Install(controler, controler.Actions());
        converter = TB8ControlerGPXConverter::Instance();
        converter->ExecuteExportForm = [this](TB8GuiGPXExportForm& form) {
            proposed = form.GetFileName();
            shapeChoices = form.ShapeChoicesVisible();
            form.SetFileName(target);
            return answerOK;
        };
        converter->ExecuteImportForm = [this](TB8GuiGPXImportForm& form) {
            shapeChoices = form.ShapeChoicesVisible();
            choices = {form.ComboWaypoints->currentIndex(), form.ComboRoutes->currentIndex(),
                       form.ComboTracks->currentIndex()};
            form.SetFileName(target);
            return answerOK;
        };
        converter->Confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answerYes;
        };
        target = Dir / "out.gpx";
    }
    void TearDown() override
    {
        table.reset();
        TB8ControlerGPXConverter::ReleaseInstance();
        TB8ControlerEditing::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
        delete TQControlerMapDataProjection::AccessInstance(0);
        TQUniqueIDManager::ReleaseInstance();
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    QAction* Updated(const char* id)
    {
        QAction* a = table->Action(id);
        EXPECT_NE(a, nullptr) << id;
        controler.Actions().Update(a);
        return a;
    }
    void Run(const char* id)
    {
        QAction* a = Updated(id);
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    testsupport::ScratchRegistry Registry; // the export's file is kept there
    ScratchFolder Home, Dir;
    NewZealandTime Zone;
    TQActionControler controler;
    std::unique_ptr<TB8ControlerAction> table;
    TB8ControlerGPXConverter* converter = nullptr;
    TQCItem* selection = nullptr;
    std::string target, proposed;
    bool answerOK = true, answerYes = true, shapeChoices = false;
    std::vector<int> choices;
    std::vector<std::string> errors, questions;
};

// The library's start-up installs the commands through the main window's
// step of command effects.
TEST_F(GPXCommands, EnabledOnceInstalled)
{
    EXPECT_FALSE(Updated("LayersExportLayerToGPX")->isEnabled());
    EXPECT_FALSE(Updated("LayersImportLayerFromGPX")->isEnabled());
    auto& steps = MainFormSubsystemSteps().InstallActionEffects;
    steps.erase("exchange.gpx");
    InstallExchangeServices();
    ASSERT_EQ(steps.count("exchange.gpx"), 1u);
    steps["exchange.gpx"](*table);
    steps.erase("exchange.gpx");
    TB8SHPLayerServices::ReleaseInstance();
    EXPECT_TRUE(Updated("LayersExportLayerToGPX")->isEnabled());
    EXPECT_TRUE(Updated("LayersImportLayerFromGPX")->isEnabled());
}

// Export from a shape layer: the name is proposed in "My GPX Files" without
// ":" and "?"; the next export proposes the folder of the last; an existing
// file is overwritten only after Yes.
TEST_F(GPXCommands, ExportProposesNamesAndAsksBeforeOverwriting)
{
    InstallGPXCommands(*table);
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Tracks: where? \xE9");
    const TQMOBlock block = UserBlock({{2, {Native(-41.2, 174.7), Native(-41.3, 174.8)}, "", 0}});
    layer->SetMapData(int32_t(block.size()), block.data());
    selection = layer.get();
    Run("LayersExportLayerToGPX");
    EXPECT_EQ(proposed, Home.Path + "/Documents/My GPX Files/Tracks where \xE9.gpx");
    EXPECT_TRUE(shapeChoices);
    ASSERT_NE(ReadText(target).find("<rte>"), std::string::npos);

    layer->SetDisplayName("Second");
    std::ofstream(target) << "old";
    answerYes = false;
    Run("LayersExportLayerToGPX");
    EXPECT_EQ(proposed, Dir.Path + "/Second.gpx");
    EXPECT_EQ(questions, std::vector<std::string>{"Target GPX file already exists. Overwrite?"});
    EXPECT_EQ(ReadText(target), "old");
    answerYes = true;
    Run("LayersExportLayerToGPX");
    EXPECT_NE(ReadText(target).find("<rte>"), std::string::npos);

    // A GPS node hides the shape choices; a folder of user layers is refused
    // without a dialog.
    auto node = NewItem<TB8GpsQMOProxy>();
    selection = node.get();
    Run("LayersExportLayerToGPX");
    EXPECT_FALSE(shapeChoices);
    auto folder = NewItem<TB8UserQMOFolder>();
    selection = folder.get();
    proposed.clear();
    Run("LayersExportLayerToGPX");
    EXPECT_EQ(proposed, "");
    EXPECT_TRUE(errors.empty());
}

// The last export's file is kept across starts: after a restart the next
// export proposes its folder.
TEST_F(GPXCommands, TheExportsFolderIsKeptAcrossStarts)
{
    InstallGPXCommands(*table);
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "\xC5\x8Ctaki");
    const TQMOBlock block = UserBlock({{2, {Native(-41.2, 174.7), Native(-41.3, 174.8)}, "", 0}});
    layer->SetMapData(int32_t(block.size()), block.data());
    selection = layer.get();
    target = Dir / "kept/first.gpx";
    ASSERT_TRUE(platform::ForceDirectories(Dir / "kept"));
    Run("LayersExportLayerToGPX");
    ASSERT_TRUE(errors.empty());
    // A new start: a new converter, its dialogs made anew.
    const auto hook = converter->ExecuteExportForm;
    const auto confirm = converter->Confirm;
    TB8ControlerGPXConverter::ReleaseInstance();
    converter = TB8ControlerGPXConverter::Instance();
    converter->ExecuteExportForm = hook;
    converter->Confirm = confirm;
    layer->SetDisplayName("Second");
    target = Dir / "second.gpx";
    Run("LayersExportLayerToGPX");
    EXPECT_EQ(proposed, Dir.Path + "/kept/Second.gpx");
}

// Import into an icon layer: the icon defaults, the editor restarted with
// the new objects; a damaged file shows the error box; a GPS folder hides
// the choices; a file given by name is read without the dialog.
TEST_F(GPXCommands, ImportRestartsTheEditorAndReportsDamage)
{
    InstallGPXCommands(*table);
    std::ofstream(target) << "<gpx><wpt lat=\"-41.1\" lon=\"174.1\"><name>Hut</name></wpt>"
                             "<wpt lat=\"-41.2\" lon=\"174.2\"/><trk><trkseg><trkpt lat=\"-41\" lon=\"174\"/>"
                             "</trkseg></trk></gpx>";
    auto icons = NewItem<TB8UserIcon>();
    const TQMOBlock block = UserBlock({{5, {Native(-41.5, 174.5)}, "Old", 1}});
    icons->SetMapData(int32_t(block.size()), block.data());
    // The icon being edited has been moved in the editor: the restart
    // writes the move back before it loads the layer again.
    auto* editing = TB8ControlerEditing::Instance();
    ASSERT_EQ(editing->StartEdit(icons.get(), 1, true), 0);
    ASSERT_TRUE(editing->MoveBy(100, 0));
    int32_t size = 0;
    const TPoint before = ReadBlockPoint(GetMapObjectData(icons->GetMapData(size), 1), 0);
    selection = icons.get();
    Run("LayersImportLayerFromGPX");
    EXPECT_TRUE(shapeChoices);
    EXPECT_EQ(choices, (std::vector<int>{4, 0, 0}));
    ASSERT_EQ(icons->GetObjectCount(), 3);
    EXPECT_EQ(ReadBlockPoint(GetMapObjectData(icons->GetMapData(size), 1), 0).X, before.X + 100);
    EXPECT_EQ(editing->Target, icons.get());
    EXPECT_FALSE(editing->Modified);
    EXPECT_TRUE(errors.empty());

    std::ofstream(target) << "<gpx><wpt lat=\"-41.1\" lon=\"174.1\"><name>A & B</name></wpt></gpx>";
    Run("LayersImportLayerFromGPX");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error importing GPX data: The GPX file is not well-formed XML (line 1", 0), 0u)
        << errors[0];

    auto folder = NewItem<TB8GpsQMOProxyFolder>();
    selection = folder.get();
    std::ofstream(target) << "<gpx><wpt lat=\"-41.1\" lon=\"174.1\"/><trk><trkseg><trkpt lat=\"-41\" lon=\"174\"/>"
                             "</trkseg></trk></gpx>";
    Run("LayersImportLayerFromGPX");
    EXPECT_FALSE(shapeChoices);
    EXPECT_EQ(folder->GetChildCount(), 2);

    // A transfer's file: no dialog, the choices the dialog last held.
    int dialogs = 0;
    converter->ExecuteImportForm = [&dialogs](TB8GuiGPXImportForm&) {
        ++dialogs;
        return false;
    };
    auto shapes = NewItem<TB8UserQMO>();
    std::string error;
    std::ofstream(target) << "<gpx><trk><trkseg><trkpt lat=\"-41\" lon=\"174\"/><trkpt lat=\"-41.1\" lon=\"174\"/>"
                             "</trkseg></trk></gpx>";
    EXPECT_TRUE(converter->ImportGPX(shapes.get(), error, target)) << error;
    EXPECT_EQ(shapes->GetObjectCount(), 1); // tracks as the folder's defaults left them: polygons
    EXPECT_EQ(dialogs, 0);
    // A missing file is asked for; cancelling is no error.
    EXPECT_FALSE(converter->ImportGPX(shapes.get(), error, Dir / "missing.gpx"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(error, "");
}

// What a command raises ends in the table's error box, not in the event
// loop; the program goes on.
TEST_F(GPXCommands, ACommandThatRaisesShowsWhy)
{
    InstallGPXCommands(*table);
    auto layer = NewItem<TB8UserQMO>();
    selection = layer.get();
    converter->ExecuteExportForm = [](TB8GuiGPXExportForm&) -> bool { throw std::runtime_error("no display"); };
    converter->ExecuteImportForm = [](TB8GuiGPXImportForm&) -> bool { throw std::runtime_error("no display"); };
    Run("LayersExportLayerToGPX");
    Run("LayersImportLayerFromGPX");
    EXPECT_EQ(errors, (std::vector<std::string>{"Error exporting GPX data: no display",
                                                "Error importing GPX data: no display"}));
}

TEST_F(GPXCommands, DialogsRefuseMissingFilesAndFolders)
{
    TB8GuiGPXExportForm& exportForm = converter->ExportForm();
    EXPECT_TRUE(std::filesystem::is_directory(Home / "Documents/My GPX Files"));
    exportForm.ShowError = [this](const std::string& t) { errors.push_back(t); };
    const std::pair<std::string, bool> targets[] = {
        {Dir / "ok.gpx", true}, {"  " + Dir / "ok.gpx  ", true}, {Dir / "none/x.gpx", false},
        {"", false}, {Dir.Path + "/", false},
    };
    for (const auto& [name, ok] : targets) {
        exportForm.setResult(0);
        exportForm.SetFileName(name);
        errors.clear();
        exportForm.ExportClicked();
        EXPECT_EQ(exportForm.result() == QDialog::Accepted, ok) << name;
        EXPECT_EQ(errors.empty(), ok) << name;
    }
    EXPECT_EQ(errors, std::vector<std::string>{"Please provide a valid GPX filename to export to."});

    TB8GuiGPXImportForm& importForm = converter->ImportForm();
    importForm.ShowError = [this](const std::string& t) { errors.push_back(t); };
    errors.clear();
    importForm.SetFileName(Dir / "missing.gpx");
    importForm.ImportClicked();
    EXPECT_EQ(errors, std::vector<std::string>{"Please select an existing GPX file and try again."});
    importForm.SetShapeChoicesVisible(false);
    EXPECT_EQ(importForm.height(), 67);
    importForm.SetShapeChoicesVisible(true);
    EXPECT_EQ(importForm.height(), 143);

    // Export types by kind; kind 5 follows the icon list.
    exportForm.ComboPolygons->setCurrentIndex(4);
    exportForm.ComboPolypoints->setCurrentIndex(-1);
    exportForm.ComboIcons->setCurrentIndex(1);
    exportForm.ComboText->setCurrentIndex(0);
    const uint8_t expected[12] = {5, 4, 1, 255, 5, 5, 5, 5, 5, 5, 5, 5};
    for (int kind = 0; kind < 12; ++kind)
        EXPECT_EQ(exportForm.ExportType(kind), expected[kind]) << kind;
    const std::pair<int, uint8_t> kinds[] = {{-1, 0}, {0, 0}, {1, 3}, {2, 2}, {3, 1}, {4, 5}};
    for (const auto& [index, kind] : kinds) {
        importForm.ComboTracks->setCurrentIndex(index);
        EXPECT_EQ(TB8GuiGPXImportForm::ImportKind(importForm.ComboTracks), kind) << index;
    }
}

} // namespace

// A choice the target does not take is refused at "&Import" with the reason,
// and the dialog stays for another: waypoints as "Icons" into a map-object
// layer (icons go into an icon layer), routes as "Polylines" into an icon
// layer. The choice made then imports. The lists are worked with the keys.
TEST_F(GPXCommands, ImportRefusesWhatTheLayerDoesNotTake)
{
    InstallGPXCommands(*table);
    std::ofstream(target) << "<gpx><wpt lat=\"-41.1\" lon=\"174.1\"><name>Hut</name></wpt>"
                             "<wpt lat=\"-41.2\" lon=\"174.2\"/><rte><rtept lat=\"-41\" lon=\"174\"/>"
                             "<rtept lat=\"-41.3\" lon=\"174.3\"/></rte></gpx>";
    auto shapes = NewItem<TB8UserQMO>();
    auto icons = NewItem<TB8UserIcon>();
    const struct {
        TQCItem* layer;
        const char* list;           // the list changed first
        Qt::Key refusedKey;         // picks a kind the layer does not take
        std::vector<Qt::Key> fixed; // then one it does
        const char* refusal;
        int objects;
        std::function<int()> count;
    } rows[] = {
        {shapes.get(), "waypoints", Qt::Key_End, {Qt::Key_Home, Qt::Key_Down},
         "Icons go into an icon layer: this map-object layer takes polypoints, polylines and polygons. Choose one "
         "of those for the waypoints, or import into an icon layer.",
         2, [&] { return shapes->GetObjectCount(); }}, // the waypoints as one polypoint, the route a polyline
        {icons.get(), "routes", Qt::Key_Down, {Qt::Key_Home},
         "An icon layer takes icons only: choose \"Icons\" or \"Do not import\" for the routes (not \"Polypoint\").",
         2, [&] { return icons->GetObjectCount(); }}, // the two waypoints as icons
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        errors.clear();
        std::vector<std::string> boxes;
        converter->ExecuteImportForm = [&](TB8GuiGPXImportForm& form) {
            form.ShowError = [&boxes](const std::string& t) { boxes.push_back(t); };
            form.show();
            form.EditFile->setText(QString::fromStdString(target));
            QComboBox* list = std::string(row.list) == "waypoints" ? form.ComboWaypoints : form.ComboRoutes;
            QTest::keyClick(list, row.refusedKey);
            QTest::mouseClick(form.ButtonImport, Qt::LeftButton);
            EXPECT_TRUE(form.isVisible()) << "the dialog stays";
            for (Qt::Key key : row.fixed) QTest::keyClick(list, key);
            QTest::mouseClick(form.ButtonImport, Qt::LeftButton);
            const bool ok = form.result() == QDialog::Accepted;
            form.hide();
            return ok;
        };
        selection = row.layer;
        Run("LayersImportLayerFromGPX");
        EXPECT_EQ(boxes, std::vector<std::string>{row.refusal});
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(row.count(), row.objects);
    }
}
