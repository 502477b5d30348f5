// The shapefile commands through the action table: import with "Restrict
// To", the object limit told to the user, link, export with the overwrite
// question; and the export dialog's field table.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/painters/QControlerRenderVector.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "display/layers/tests/support/SavePicture.h"
#include "platform/gfx/Bitmap32.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/view/B8ControlerEditing.h"
#include "exchange/B8ExchangeInstall.h"
#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "exchange/shapefiles/B8GuiSHPForms.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "exchange/shapefiles/tests/support/SHPBuilder.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/app/QDialogs.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/trees/B8UserQMO.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/QActionControler.h"
#include "shell/dialogs/B8GuiQMOFieldEditForm.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "shell/sidebar/B8Treeview.h"
#include "shell/sidebar/pages/B8VTVManagerUserData.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "exchange/tests/support/WebMapPlaces.h"
#include "foundation/files/tests/support/ScratchRegistry.h"

using testsupport::BlockObjects;
using testsupport::ObjectsBlock;
using testsupport::ScratchFolder;
using testsupport::SHPBuilder;

using testsupport::ReadText;

namespace {

// Stands in for the menu and its user. Tests set these members and call Run; the hooks below read
// the members when a command calls them, so a value changed between two runs takes effect at the
// next one. The hooks also record what was shown or asked.
class SHPCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The current projection is shared state that some tests below switch to the Web map, so
        // it is set here before anything else is made.
        ProductProjection()->CurrentProjection = mpNZTM;
        table = std::make_unique<TB8ControlerAction>();
        table->GetSelection = [this](int) { return selection; };
        // The table and the converter report into the same list. A test that compares errors as a
        // whole therefore also proves that nothing was reported twice.
        table->ShowError = [this](const std::string& t) { errors.push_back(t); };
        table->ShowInfo = [this](const std::string& t) { infos.push_back(t); };
        // The actions go in first and the shapefile effects after them. Without the second step
        // the three commands stay disabled, as the first test shows with its own table.
        table->Install(controler, controler.Actions());
        InstallSHPCommands(*table);
        converter = TB8ControlerSHPConverter::Instance();
        // Serves both the import and the link command, which open the same form. The window title
        // is kept because it is what tells a test which of the two opened it.
        converter->ExecuteImportForm = [this](TB8GuiSHPImportForm& form) {
            caption = form.Dialog->windowTitle().toStdString();
            form.SetFileName(source);
            form.ComboProjection->setCurrentIndex(projection);
            form.EditRestrict->setText(QString::fromStdString(restrict));
            // True plays OK and false plays Cancel.
            return answerOK;
        };
        converter->ExecuteExportForm = [this](TB8GuiSHPExportForm& form) {
            // The proposed name must be read before SetTarget replaces it; in the other order the
            // tests would only see their own target again.
            proposed = form.GetTarget();
            form.SetTarget(target);
            return answerOK;
        };
        // The comma expression records the question first and then yields answerYes, so a question
        // answered No is recorded too.
        converter->Confirm = [this](const std::string& q) { return questions.push_back(q), answerYes; };
        converter->ShowError = [this](const std::string& t) { errors.push_back(t); };
        converter->AskAddOrReplace = [this](const std::string& q) { return importQuestions.push_back(q), importChoice; };
    }
    // Layers and folders made by a test body are already destroyed here. The singletons are
    // released so that the next test gets new ones; converter points to nothing valid after its
    // release.
    void TearDown() override {
        table.reset();
        TB8ControlerSHPConverter::ReleaseInstance();
        TB8ControlerEditing::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
        // AccessInstance(0) may hand back null if nothing made the instance, and deleting null
        // does nothing.
        delete TQControlerMapDataProjection::AccessInstance(0);
        TQUniqueIDManager::ReleaseInstance();
    }
    // An ASSERT in this helper leaves only the helper, not the test that called it: the failure is
    // recorded and the test body goes on to its own checks.
    void Run(const char* id) {
        QAction* a = table->Action(id);
        ASSERT_NE(a, nullptr) << id;
        // The enabled state is worked out again for the present selection, as tests change
        // selection without telling the controller.
        controler.Actions().Update(a);
        // QAction::trigger does nothing on a disabled action, so without this check a command that
        // never ran could pass a test that expects no change.
        ASSERT_TRUE(a->isEnabled()) << id;
        a->trigger();
    }

    // Being the first member, it is made before the others and destroyed after them, so the table
    // and the controller live wholly within its lifetime.
    testsupport::ScratchRegistry Registry; // the exports' choices are kept there
    ScratchFolder Dir;
    TQActionControler controler;
    std::unique_ptr<TB8ControlerAction> table;
    TB8ControlerSHPConverter* converter = nullptr;
    // Not owned. The test keeps the item alive while a command runs, and several tests set this
    // back to null before their items go.
    TQCItem* selection = nullptr;
    // A restrict of "0" takes the whole file; another number is a record's place in the file,
    // counted from 1.
    std::string source, target, proposed, caption, restrict = "0";
    // An index into the form's projection list: 0 is NZTM in metres, 2 is WGS84/NZGD2000 degrees.
    int projection = 0;
    bool answerOK = true, answerYes = true;
    std::vector<std::string> errors, infos, questions;
    // Replace as the default lets a test import several times into one layer without the counts
    // adding up: 7 objects and then 3 give 3, not 10.
    TB8ControlerSHPConverter::TImportChoice importChoice = TB8ControlerSHPConverter::icReplace;
    std::vector<std::string> importQuestions;
};

// Five square polygons of 100 m, the third with three parts.
std::string FivePolygons(const ScratchFolder& dir) {
    // The 5 is not the number of records: the object limit test passes the same value and writes
    // 70000 shapes.
    SHPBuilder b(5);
    for (int r = 0; r < 5; ++r) {
        // Metres in NZTM, one kilometre apart. The layer keeps decimetres, so the fifth record, at
        // 1748000 + 4000 = 1752000, is found at X 17520000 after an import.
        const double x = 1748000 + 1000 * r, y = 5428000;
        // A ring repeats its first point to close, so each part has four points. The import keeps
        // the closing point, which is why tests expect 4 points and not 3.
        std::vector<std::vector<testsupport::XY>> parts{{{x, y}, {x, y + 100}, {x + 100, y + 100}, {x, y}}};
        // The two extra parts lie 200 m and 400 m east of the first. Each part becomes an object
        // of its own, so the file gives 1 + 1 + 3 + 1 + 1 = 7 objects.
        if (r == 2)
            for (int p = 1; p < 3; ++p)
                parts.push_back({{x + 200 * p, y}, {x + 200 * p, y + 100}, {x + 200 * p + 100, y + 100}, {x + 200 * p, y}});
        b.Shape(parts);
    }
    b.Write(dir / "five.shp");
    return dir / "five.shp";
}

} // namespace

TEST_F(SHPCommands, EnabledOnceInstalledUnderTheirOwnKey) {
    auto& steps = MainFormSubsystemSteps().InstallActionEffects;
    // The entry is erased first, so finding it afterwards proves that InstallExchangeServices put
    // it there and not some earlier call.
    steps.erase("exchange.shapefiles");
    InstallExchangeServices();
    EXPECT_EQ(steps.count("exchange.shapefiles"), 1u);
    // A table of its own, because the fixture's table already has the shapefile effects and could
    // not show the disabled state.
    TB8ControlerAction fresh;
    TQActionControler other;
    fresh.Install(other, other.Actions());
    // Nothing is selected in either half of the test, so the change from disabled to enabled comes
    // from the installed effects and not from a selection.
    fresh.GetSelection = [](int) { return nullptr; };
    for (const char* id : {"LayersAddSHPLayer", "LayersImportLayerFromSHP", "LayersExportLayerToSHP"}) {
        QAction* a = fresh.Action(id);
        other.Actions().Update(a);
        EXPECT_FALSE(a->isEnabled()) << id;
    }
    // Runs the registered step by hand on the new table, in place of a main form.
    steps["exchange.shapefiles"](fresh);
    // The map outlives this test, so the entry is taken out again and no step is left behind for
    // later users of the map.
    steps.erase("exchange.shapefiles");
    for (const char* id : {"LayersAddSHPLayer", "LayersImportLayerFromSHP", "LayersExportLayerToSHP"}) {
        QAction* a = fresh.Action(id);
        other.Actions().Update(a);
        EXPECT_TRUE(a->isEnabled()) << id;
    }
}

TEST_F(SHPCommands, ImportRestrictsToOneRecordAndSplitsParts) {
    source = FivePolygons(Dir);
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Target");
    selection = layer.get();
    struct Row {
        std::string restrict;
        int objects;
    };
    // Record 3 gives its three parts and record 5 its single one. "abc" is no number and counts as
    // no restriction, so 7 objects come in as with "0". Each run replaces the objects of the run
    // before.
    for (const Row& row : std::vector<Row>{{"0", 7}, {"3", 3}, {"abc", 7}, {"5", 1}}) {
        restrict = row.restrict;
        Run("LayersImportLayerFromSHP");
        EXPECT_EQ(caption, "Import SHP File");
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(layer->GetObjectCount(), row.objects) << row.restrict;
    }
    // Imported once more because the last row left only the fifth record in the layer.
    restrict = "3";
    Run("LayersImportLayerFromSHP");
    int32_t size = 0;
    const uint8_t* block = layer->GetMapData(size);
    const auto objects = BlockObjects(block, size_t(size));
    ASSERT_EQ(objects.size(), 3u);
    // The third record's three parts, their points alone in the layer.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(objects[size_t(p)].Kind, mokPolygon);
        ASSERT_EQ(objects[size_t(p)].Points.size(), 4u);
        // Metres become decimetres: the parts start at X 17500000, 17502000 and 17504000, with Y
        // 5428000 * 10.
        EXPECT_EQ(objects[size_t(p)].Points[0], (TPoint{(1750000 + 200 * p) * 10, 54280000}));
        EXPECT_FALSE(objects[size_t(p)].HasPair);
    }
    EXPECT_TRUE(IsMapDataLaidOutFrom(block, 1));
    // A file the checks refuse: the error box with the command's prefix.
    projection = 2; // metres chosen as degrees
    Run("LayersImportLayerFromSHP");
    // The whole list is compared, so the refusal is reported exactly once and the four good
    // imports before it reported nothing.
    EXPECT_EQ(errors, std::vector<std::string>{"Error importing SHP data: Incorrect SHP projection: the file holds grid "
                                               "coordinates (no .prj file names its projection); WGS84/NZGD2000 "
                                               "Lat/Long was chosen"});
    // The refusal comes before the layer is touched: the answer on hand is Replace, and the three
    // objects are still there.
    EXPECT_EQ(layer->GetObjectCount(), 3);
    // Cancelled: nothing.
    answerOK = false;
    // The refused import left its message in the list. The projection is still the wrong one, so a
    // command that carried on after Cancel would report an error here again.
    errors.clear();
    Run("LayersImportLayerFromSHP");
    EXPECT_TRUE(errors.empty());
}

// A polygon drawn earlier in the layer: the import asks before touching
// it; "Add" keeps it in front of the shapes, "Replace" drops it, "Cancel"
// leaves the layer as it was. An empty layer is not asked about.
// A WGS84 file writing its longitudes both ways round 180 degrees (past
// 180 in one line, negative in the next, as some tools write them) is one
// place: imported, every point lies where cs2cs puts it in NZTM, within a
// decimetre; linked, the layer takes it and draws both lines in the NZTM
// view.
TEST_F(SHPCommands, LongitudesWrittenBothWaysRound180AreOnePlace) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    REQUIRE_TOOL("cs2cs", "proj-bin");
    InstallExchangeServices();
    // WKT gives longitude before latitude. The first line passes 180 and keeps counting up, the
    // second starts on the negative side.
    source = testsupport::MakeShapefile(
        Dir, "both_ways",
        {"LINESTRING (179.80 -43.50,180.0002 -43.55,180.1995 -43.60)", "LINESTRING (-179.81 -43.62,-179.70 -43.65)"},
        "LINESTRING", 4326);
    // The same five vertices as latitude and longitude, brought to one notation: 180.0002 - 360 =
    // -179.9998 and 180.1995 - 360 = -179.8005.
    const std::vector<std::pair<double, double>> places{{-43.50, 179.80}, {-43.55, -179.9998}, {-43.60, -179.8005},
                                                        {-43.62, -179.81},  {-43.65, -179.70}};
    // Both systems have north first in their EPSG axis order, so the pairs go in as latitude,
    // longitude and come back as northing, easting.
    const auto tm = testsupport::Cs2cs("EPSG:4326", "EPSG:2193", places);
    ASSERT_EQ(tm.size(), places.size());
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "R\xEAkohu");
    selection = layer.get();
    projection = 2;
    Run("LayersImportLayerFromSHP");
    ASSERT_TRUE(errors.empty()) << errors.front();
    int32_t size = 0;
    const auto objects = BlockObjects(layer->GetMapData(size), size_t(size));
    ASSERT_EQ(objects.size(), 2u);
    // The points of both lines in file order: indices 0 to 2 are the first line, 3 and 4 the
    // second. The index therefore matches places and tm.
    std::vector<TPoint> got = objects[0].Points;
    got.insert(got.end(), objects[1].Points.begin(), objects[1].Points.end());
    ASSERT_EQ(got.size(), tm.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // The easting is the second number of the pair. Times 10 it is in the layer's decimetres,
        // so the tolerance of 1 is one decimetre.
        EXPECT_NEAR(got[i].X, tm[i].second * 10, 1) << i;
        EXPECT_NEAR(got[i].Y, tm[i].first * 10, 1) << i;
    }
    // Linked: the file's box spans the map, each line is read where it is.
    TQControlerRenderVectorBase::ReleaseInstance();
    // An instance left from before is released first, so that the one used here is made by
    // TQControlerRenderVector::New.
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    // TearDown does not release the vector renderer. A local object does it even when an ASSERT
    // leaves the test early.
    struct Release {
        ~Release() { TQControlerRenderVectorBase::ReleaseInstance(); }
    } release;
    auto folder = NewItem<TB8RenderElementFolder>(nullptr, -1, "Layers");
    selection = folder.get();
    Run("LayersAddSHPLayer");
    ASSERT_TRUE(errors.empty()) << errors.front();
    // The folder owns the linked layer, so this pointer is good for as long as the folder lives.
    auto* linked = dynamic_cast<TB8RenderElementSHPVectorLayer*>(folder->GetChild(0));
    ASSERT_NE(linked, nullptr);
    linked->SetLineColor(RGBColor(255, 0, 0));
    ASSERT_TRUE(linked->EnsurePrepared(false)) << linked->GetMessage();
    TRect box = kEmptyRect;
    // kEmptyRect marks "no point yet": the first point replaces it with a rectangle of no size,
    // and later points widen that. Joining the first point to the empty rectangle itself could
    // pull an unrelated place into the box.
    for (const TPoint& p : got) box = box == kEmptyRect ? TRect{p.X, p.Y, p.X, p.Y} : UnionWorldRectPoint(box, p);
    // 20000 decimetres, or 2 km, of room, so that the lines do not run along the picture's edge.
    const TRect view = InflateWorldRectXY(box, 20000, 20000);
    // Pixels per decimetre, chosen for a picture 600 pixels wide; the height follows from the
    // view's proportions.
    const double scale = 600.0 / WorldRectWidth(view);
    const int height = int(std::lround(WorldRectHeight(view) * scale));
    platform::TBitmap32 bitmap;
    bitmap.SetSize(600, height);
    // The background colour doubles as the test for "nothing drawn here", so the red line must
    // differ from it.
    bitmap.Clear(0xFF102030);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bitmap.Canvas(), {0, 0, 600, height}, view, scale, false, &bitmap);
    ps.ViewProjection = mpNZTM;
    ps.FullPass = 1;
    ASSERT_TRUE(linked->RenderWith(ps, true)) << linked->GetMessage();
    SaveTestPicture(bitmap, "shp_link_both_ways_round_180");
    // The middle of each line's first leg is drawn.
    for (const size_t i : {size_t(0), size_t(3)}) {
        const double x = (got[i].X + got[i + 1].X) / 2.0, y = (got[i].Y + got[i + 1].Y) / 2.0;
        bool near = false;
        // World Y grows to the north while bitmap rows grow downwards, hence the subtraction from
        // the height.
        const int px = int(std::lround((x - view.Left) * scale)), py = height - int(std::lround((y - view.Bottom) * scale));
        // A window of 5 by 5 pixels allows for rounding and for a thin line passing just beside
        // the computed pixel.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                near = near || bitmap.Pixel(px + dx, py + dy) != 0xFF102030u;
        EXPECT_TRUE(near) << "line " << (i == 0 ? 1 : 2);
    }
    // The member outlives the folder it points to, so it is cleared before the folder is
    // destroyed.
    selection = nullptr;
}

TEST_F(SHPCommands, ImportIntoALayerWithObjectsAsksToAddOrReplace) {
    source = FivePolygons(Dir);
    const std::vector<TPoint> drawn{{17470000, 54270000}, {17470000, 54271000}, {17471000, 54271000}};
    // A polygon about a kilometre away from the imported shapes, so that its points cannot be
    // taken for one of theirs.
    const auto earlier = ObjectsBlock({{mokPolygon, drawn}});
    struct Row {
        TB8ControlerSHPConverter::TImportChoice answer;
        int objects;
        bool keepsTheDrawnPolygon;
    };
    // Add gives 1 drawn + 7 imported = 8 objects, Replace the 7 alone, Cancel the 1 that was
    // there.
    for (const Row& row : std::vector<Row>{{TB8ControlerSHPConverter::icAdd, 8, true},
                                           {TB8ControlerSHPConverter::icReplace, 7, false},
                                           {TB8ControlerSHPConverter::icCancel, 1, true}}) {
        SCOPED_TRACE(row.answer);
        // A new layer for each answer, so that no row starts from the result of the one before.
        auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Paddocks");
        layer->SetMapData(int32_t(earlier.size()), earlier.data());
        selection = layer.get();
        importChoice = row.answer;
        importQuestions.clear();
        Run("LayersImportLayerFromSHP");
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(importQuestions, std::vector<std::string>{"The layer \"Paddocks\" already holds 1 object. Add the "
                                                            "imported shapes to them, or replace them?"});
        int32_t size = 0;
        const uint8_t* block = layer->GetMapData(size);
        const auto objects = BlockObjects(block, size_t(size));
        ASSERT_EQ(int(objects.size()), row.objects);
        EXPECT_EQ(layer->GetObjectCount(), row.objects);
        // Compared as a truth value, so it checks both ways: the drawn polygon comes first after
        // Add and Cancel, and is not first after Replace.
        EXPECT_EQ(objects[0].Points == drawn, row.keepsTheDrawnPolygon);
        // After Cancel there is one object, and the index counted back from the end would fall
        // before the start.
        if (row.objects > 1) {
            // The shapes in file order: the fifth record last, the third
            // record's three parts before the last two.
            EXPECT_EQ(objects.back().Points[0], (TPoint{17520000, 54280000}));
            // Third from the end is the last part of the third record: index 5 of 8 after Add,
            // index 4 of 7 after Replace. Its X is (1750000 + 400) * 10 = 17504000.
            EXPECT_EQ(objects[size_t(row.objects) - 3].Points[0], (TPoint{17504000, 54280000}));
            EXPECT_TRUE(IsMapDataLaidOutFrom(block, 1));
        }
    }
    // Empty: no question, the shapes are the layer's.
    auto empty = NewItem<TB8UserQMO>(nullptr, -1, "Empty");
    selection = empty.get();
    importQuestions.clear();
    Run("LayersImportLayerFromSHP");
    EXPECT_TRUE(importQuestions.empty());
    EXPECT_EQ(empty->GetObjectCount(), 7);
}

// The My Data tree open on the layer shows its objects right after each
// answer: the imported shapes behind the drawn one (Add), the shapes alone
// (Replace), the drawn one still (Cancel); no row blank or left over.
TEST_F(SHPCommands, ImportedShapesShowInTheOpenLayerAtOnce) {
    source = FivePolygons(Dir);
    const std::vector<TPoint> drawn{{17470000, 54270000}, {17470000, 54271000}, {17471000, 54271000}};
    const auto earlier = ObjectsBlock({{mokPolygon, drawn}});
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto folderItem = NewItem<TB8UserQMOFolder>(nullptr, -1, "Mine");
    auto layerItem = NewItem<TB8UserQMO>(nullptr, -1, "Paddocks");
    // The plain pointer is taken before the move. Ownership then passes to the folder and from
    // there to the root, which must outlive the tree's use of it.
    TB8UserQMO* layer = layerItem.get();
    folderItem->AdoptChild(std::move(layerItem));
    root->AdoptChild(std::move(folderItem));
    TB8Treeview tree;
    TB8VTVManagerUserData manager(&tree);
    // Only index 0 has a root; null tells the manager that there is none at the other places.
    manager.RootSource = [&root](int i) -> TQCItem* { return i == 0 ? root.get() : nullptr; };
    manager.AttachTree();
    // The rows the widget shows under the layer, read through its model.
    auto rows = [&tree](TB8TreeNode* node) {
        // Going through the Qt model gives what the widget really shows, so a blank or leftover
        // row would appear here even if the layer's data were right.
        const QModelIndex at = tree.Model()->IndexOf(node);
        std::vector<std::string> texts;
        for (int r = 0; r < tree.model()->rowCount(at); ++r)
            texts.push_back(tree.model()->index(r, 0, at).data(Qt::DisplayRole).toString().toStdString());
        return texts;
    };
    // Goes from the root to its first child, the folder, and to that one's first child, the layer,
    // opening each on the way. It is called again after an import instead of keeping the old node,
    // which a rebuilt tree might have dropped.
    auto layerNode = [&tree] {
        TB8TreeNode* node = tree.RootNode(0);
        for (int i : {0, 0}) {
            tree.SetExpanded(node, true);
            node = tree.Child(node, i);
        }
        return node;
    };
    // Imported rings count their closing point and show 4; the drawn polygon was stored without
    // one and shows 3.
    const std::vector<std::string> shapes{"4 point(s)", "4 point(s)", "4 point(s)", "4 point(s)",
                                          "4 point(s)", "4 point(s)", "4 point(s)"};
    const std::vector<std::string> drawnRow{"3 point(s)"};
    std::vector<std::string> added = drawnRow;
    added.insert(added.end(), shapes.begin(), shapes.end());
    struct Row {
        TB8ControlerSHPConverter::TImportChoice answer;
        std::vector<std::string> shown;
    };
    for (const Row& row : std::vector<Row>{{TB8ControlerSHPConverter::icAdd, added},
                                           {TB8ControlerSHPConverter::icReplace, shapes},
                                           {TB8ControlerSHPConverter::icCancel, drawnRow}}) {
        SCOPED_TRACE(row.answer);
        // Layer and tree are shared by the three rows, so the layer is put back to the one drawn
        // polygon before each answer.
        layer->SetMapData(int32_t(earlier.size()), earlier.data());
        TB8TreeNode* node = layerNode();
        ASSERT_EQ(node->Data.Item, layer);
        tree.SetExpanded(node, true);
        // Makes sure the tree starts from one row; otherwise the check after Cancel could pass on
        // rows that were there by chance.
        ASSERT_EQ(rows(node), drawnRow);
        selection = layer;
        importChoice = row.answer;
        Run("LayersImportLayerFromSHP");
        EXPECT_TRUE(errors.empty());
        ASSERT_EQ(layer->GetObjectCount(), int32_t(row.shown.size()));
        node = layerNode();
        // The user's open branch must survive the refresh, not only the data beneath it.
        EXPECT_TRUE(tree.IsExpanded(node));
        EXPECT_EQ(rows(node), row.shown);
        // The selection value is the object's number counted from 1, so the last of 8 rows must
        // give 8. A row tied to the wrong object would make a click select another shape.
        EXPECT_EQ(manager.GetSelectionValue(tree.Child(node, int(row.shown.size()) - 1)), int(row.shown.size()));
    }
}

// A rectangle drawn first, then shapes imported beside it ("Add"): every
// object of the layer deletes through Delete Shape, and changes to a line,
// the rest keeping their points; nothing is refused or said.
TEST_F(SHPCommands, ImportedShapesAndTheirLayerStayEditable) {
    source = FivePolygons(Dir);
    const std::vector<TPoint> rectangle{{17470000, 54270000}, {17470000, 54271000}, {17471000, 54271000},
                                        {17471000, 54270000}};
    const auto drawn = ObjectsBlock({{mokPolygon, rectangle}});
    std::vector<std::string> messages;
    // Collects message boxes that would otherwise wait for a user; the test ends by checking that
    // there were none.
    SetShowMessageRunner([&messages](const std::string& t) { messages.push_back(t); });
    // Answers Yes, should a command ask before it changes the layer.
    table->Confirm = [](const std::string&) { return true; };
    importChoice = TB8ControlerSHPConverter::icAdd;
    auto points = [](const uint8_t* b) {
        std::vector<std::vector<TPoint>> all;
        // The block carries its own size, so the helper needs nothing but the pointer.
        for (const auto& o : BlockObjects(b, GetMapDataBlockSize(b))) all.push_back(o.Points);
        return all;
    };
    struct Row {
        const char* id;
        int32_t index;
    };
    // Numbers count from 1. Object 1 is the drawn rectangle, 2 and 3 the first two records, 4 to 6
    // the parts of the third, 7 and 8 the last two. The rows thus reach the drawn shape, a part of
    // the split record and the end of the layer.
    for (const Row& row : std::vector<Row>{{"EditDeleteShape", 1}, {"EditDeleteShape", 4}, {"EditDeleteShape", 8},
                                           {"EditChangeToLineObject", 1}, {"EditChangeToLineObject", 6}}) {
        SCOPED_TRACE(std::string(row.id) + " " + std::to_string(row.index));
        auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Wed 16 December 2026");
        layer->SetMapData(int32_t(drawn.size()), drawn.data());
        selection = layer.get();
        Run("LayersImportLayerFromSHP");
        ASSERT_EQ(layer->GetObjectCount(), 8);
        // Copied as point lists before the edit, so that the comparison does not lean on the old
        // block, which an edit may replace.
        auto expected = points(layer->GetBlock());
        TB8ControlerEditing* edit = TB8ControlerEditing::Instance();
        // A return of 0 means that the edit started. The shape commands act on the object being
        // edited, not merely on the selected layer.
        ASSERT_EQ(edit->StartEdit(layer.get(), row.index, true), 0);
        Run(row.id);
        const uint8_t* block = layer->GetBlock();
        // An empty text means that the block is consistent; otherwise the text says what is wrong
        // with it.
        EXPECT_EQ(CheckMapDataBlock(block, layer->GetMapDataSize()), "");
        if (std::string(row.id) == "EditDeleteShape") {
            // The object's number counts from 1 and the vector from 0: deleting object 4 removes
            // expected[3].
            expected.erase(expected.begin() + (row.index - 1));
            EXPECT_EQ(layer->GetObjectCount(), 7);
        } else {
            EXPECT_EQ(GetMapObjectKind(block, row.index), mokPolyline);
        }
        // A change to a line alters the kind alone, so in that case expected is compared as it
        // was, with each point in place.
        EXPECT_EQ(points(block), expected);
        // The editing controller is shared and was given this row's layer. It is ended and
        // released before the layer goes out of scope, so that the next row starts with a new one.
        edit->EndEdit();
        TB8ControlerEditing::ReleaseInstance();
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(messages.empty());
    // The runner refers to the local messages list, so it is taken out before the list is
    // destroyed.
    SetShowMessageRunner(nullptr);
}

// A step that raises (a dialog, the disk, the memory) ends the command
// with its error box; nothing passes into the menu's handler.
TEST_F(SHPCommands, AFailingStepIsShownNotPassedOn) {
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Target");
    auto folder = NewItem<TB8RenderElementFolder>(nullptr, -1, "Layers");
    converter->ExecuteImportForm = [](TB8GuiSHPImportForm&) -> bool { throw std::runtime_error("the dialog broke"); };
    // std::bad_alloc is not a std::runtime_error, so the two hooks together show that the commands
    // catch by a common base and not by one kind of error.
    converter->ExecuteExportForm = [](TB8GuiSHPExportForm&) -> bool { throw std::bad_alloc(); };
    struct Row {
        const char* id;
        TQCItem* selected;
        std::string error;
    };
    // Link and import fail in the same form hook, so only the prefix tells them apart. The export
    // row uses an empty layer, which still gets as far as the dialog.
    const std::vector<Row> rows = {
        {"LayersAddSHPLayer", folder.get(), "Error creating SHP layer: the dialog broke"},
        {"LayersImportLayerFromSHP", layer.get(), "Error importing SHP data: the dialog broke"},
        {"LayersExportLayerToSHP", layer.get(), "Error exporting SHP data: std::bad_alloc"},
    };
    for (const Row& row : rows) {
        // Each row must leave exactly its own message, so the list starts empty.
        errors.clear();
        selection = row.selected;
        Run(row.id);
        EXPECT_EQ(errors, std::vector<std::string>{row.error}) << row.id;
    }
    // The failures left nothing half done: no link in the folder and no object in the layer.
    EXPECT_EQ(folder->GetChildCount(), 0);
    EXPECT_EQ(layer->GetObjectCount(), 0);
}

TEST_F(SHPCommands, ImportBeyondTheObjectLimitSaysHowManyWereLeftOut) {
    SHPBuilder b(5);
    for (int r = 0; r < 70000; ++r) {
        // A grid of 300 squares to a row, 100 m apart and 50 m wide, so that none touch. 70000
        // shapes fill 233 rows and part of another, a height of about 23 km.
        const double x = 1700000 + (r % 300) * 100, y = 5400000 + (r / 300) * 100;
        b.Shape({{{x, y}, {x, y + 50}, {x + 50, y + 50}, {x, y}}});
    }
    b.Write(Dir / "many.shp");
    source = Dir / "many.shp";
    auto layer = NewItem<TB8UserQMO>();
    selection = layer.get();
    Run("LayersImportLayerFromSHP");
    // 65535 is the largest 16-bit count. 70000 - 65535 = 4465 shapes do not fit; the import keeps
    // the first ones and does not fail.
    EXPECT_EQ(layer->GetObjectCount(), 65535);
    // Reported as information and not as an error, since the import itself succeeded.
    EXPECT_EQ(infos, std::vector<std::string>{"Only the first 65535 shapes were imported: 4465 shapes were left out."});
}

TEST_F(SHPCommands, LinkAddsALayerWithFileAndSystem) {
    source = FivePolygons(Dir);
    projection = 0;
    auto folder = NewItem<TB8RenderElementFolder>(nullptr, -1, "Layers");
    selection = folder.get();
    Run("LayersAddSHPLayer");
    EXPECT_EQ(caption, "Link SHP File");
    ASSERT_EQ(folder->GetChildCount(), 1);
    auto* layer = dynamic_cast<TB8RenderElementSHPVectorLayer*>(folder->GetChild(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetSHPFile(), source);
    EXPECT_EQ(layer->GetSHPProjection(), 0);
    // The name shown is the file's name without folder and extension.
    EXPECT_EQ(layer->GetDisplayName(), "five");
    std::string file, error;
    const TB8ProjectionInfo* record = nullptr;
    projection = 2;
    // Called directly and not through the action: the refusal comes back in error without the
    // command's prefix and does not reach the errors list.
    EXPECT_FALSE(converter->LinkSHP(file, record, error)); // metres are no degrees
    EXPECT_EQ(error, "Incorrect SHP projection: the file holds grid coordinates (no .prj file names its projection); "
                     "WGS84/NZGD2000 Lat/Long was chosen");
    // The chosen projection is handed back even though the file was refused with it.
    EXPECT_EQ(record, GetProjectionRecord(2));
    // Back to the right projection, so that the file name is the only thing wrong in the next run.
    projection = 0;
    source = Dir / "missing.shp";
    Run("LayersAddSHPLayer");
    // One message only, which also shows that the direct call above raised no error box.
    EXPECT_EQ(errors, std::vector<std::string>{"Error creating SHP layer: Unable to locate source file"});
    EXPECT_EQ(folder->GetChildCount(), 1);
}

TEST_F(SHPCommands, ExportAsksBeforeOverwritingAndKeepsTheFiles) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    // A name with characters that file names cannot hold. The proposal drops the quotes, the
    // colon, the slash and the question mark and keeps the spaces: "My Shapes ab.shp".
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "My \"Shapes\": a/b?");
    const auto block = ObjectsBlock({{mokPolygon, {{17480000, 54280000}, {17480000, 54290000}, {17490000, 54290000}}},
                                     {mokPolyline, {{17480000, 54280000}, {17490000, 54290000}}},
                                     {mokPolygon, {{17500000, 54280000}, {17500000, 54290000}, {17510000, 54290000}}}});
    layer->SetMapData(int32_t(block.size()), block.data());
    selection = layer.get();
    target = Dir / "out.shp";
    Run("LayersExportLayerToSHP");
    // Nothing was exported before, so the proposal has no folder yet.
    EXPECT_EQ(proposed, "My Shapes ab.shp");
    auto ogr = testsupport::OgrReadAll(target);
    EXPECT_EQ(ogr.FeatureCount, 2);
    EXPECT_EQ(ogr.Fields, std::vector<std::string>{"Idx: Integer64 (18.0)"});
    ASSERT_EQ(ogr.Features.size(), 2u);
    // Idx is the object's number in the layer, not in the file: the second feature is object 3,
    // because object 2 is the line that was left out.
    EXPECT_EQ(ogr.Features[1].Values, std::vector<std::string>{"3"});
    EXPECT_TRUE(questions.empty());

    std::map<std::string, std::string> before;
    // The files that make up one shapefile are all compared, since a refused overwrite that had
    // already rewritten one of them would leave a set that no longer fits together.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) before[ext] = ReadText(Dir / (std::string("out") + ext));
    answerYes = false;
    Run("LayersExportLayerToSHP");
    EXPECT_EQ(proposed, Dir.Path + "/My Shapes ab.shp"); // the folder of the last target
    EXPECT_EQ(questions, std::vector<std::string>{"Target SHP file already exists. Overwrite?"});
    for (const auto& [ext, bytes] : before) EXPECT_EQ(ReadText(Dir / ("out" + ext)), bytes) << ext;
    // The line of the first export was left out of its polygons, and said so.
    EXPECT_EQ(errors, std::vector<std::string>{"1 object was left out: 1 line. The shapefile holds polygons, the Export "
                                               "Type chosen, and a shapefile holds one kind of shape."});
}

// Lines kept in NZTM or, after an edit in the Web map, in Web Mercator go
// out at their places in the chosen system: GDAL reads the files with their
// ".prj" into latitude and longitude, within 0.2 m of each place on either
// side of 180 degrees, whether the layer or its folder is exported.
TEST_F(SHPCommands, ExportReadsEachLayerInItsOwnProjection) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    const auto& places = testsupport::WebMapPlaces();
    int chosen = 0;
    // Takes the place of the fixture's hook, which leaves projection and type as the form has
    // them. It reads chosen by reference, so each round of the loops sets its own system.
    converter->ExecuteExportForm = [&](TB8GuiSHPExportForm& form) {
        form.SetTarget(target);
        form.ComboProjection->setCurrentIndex(chosen);
        form.ComboExportType->setCurrentIndex(0); // polylines
        return true;
    };
    for (const int kept : {int(mpNZTM), int(mpEPSG3857)})
        for (const int system : {0, 2}) // NZTM, WGS84
            for (const bool wholeFolder : {false, true}) {
                SCOPED_TRACE(std::string(kept == mpNZTM ? "kept in NZTM" : "kept in Web Mercator") + ", to " +
                             GetProjectionName(system, true) + (wholeFolder ? ", the folder" : ", the layer"));
                auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "Wh\xE4nau");
                // The folder makes and owns the layer, so exporting the folder has the same two
                // lines to write as exporting the layer.
                auto* layer = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
                auto at = [&](size_t i) { return testsupport::KeptPoint(kept, places[i]); };
                // Two lines of two points use places 0 to 3. The count of numbers checked below
                // holds only while the list has just these four places.
                const auto block = ObjectsBlock({{mokPolyline, {at(0), at(1)}}, {mokPolyline, {at(2), at(3)}}});
                layer->SetMapData(int32_t(block.size()), block.data());
                // The points were made in this projection already; the call records that fact and
                // must not convert them again.
                layer->SetProjection(uint8_t(kept), false);
                selection = wholeFolder ? static_cast<TQCItem*>(folder.get()) : layer;
                chosen = system;
                // Projection, system and folder or layer go into the name, so that no round meets
                // an earlier file and brings up the overwrite question.
                target = Dir / ("out" + std::to_string(kept) + std::to_string(system) + (wholeFolder ? "f" : "l") +
                                ".shp");
                Run("LayersExportLayerToSHP");
                ASSERT_TRUE(errors.empty()) << errors.front();
                int status = -1;
                // GDAL converts to WGS84 by the .prj file and writes the shapes as WKT text to
                // standard output. A wrong .prj would show as a wrong place.
                const std::string csv = testsupport::RunTool("ogr2ogr -f CSV /vsistdout/ '" + target +
                                                                 "' -t_srs EPSG:4326 -lco GEOMETRY=AS_WKT",
                                                             &status);
                ASSERT_EQ(status, 0);
                std::vector<double> numbers;
                std::istringstream lines(csv);
                for (std::string line; std::getline(lines, line);) {
                    const size_t open = line.find('('), close = line.rfind(')');
                    // The CSV's heading line has no parentheses and is passed over.
                    if (open == std::string::npos || close == std::string::npos) continue;
                    for (double v : testsupport::NumbersIn(line.substr(open, close - open))) numbers.push_back(v);
                }
                ASSERT_EQ(numbers.size(), 2 * places.size()) << csv;
                for (size_t i = 0; i < places.size(); ++i) {
                    SCOPED_TRACE(places[i].Name);
                    // WKT has longitude first, so the latitude is the odd-numbered value. The
                    // check is made in metres on the ground, where a difference in degrees would
                    // mean different lengths by direction.
                    EXPECT_LT(testsupport::MetresFrom(places[i], numbers[2 * i + 1], numbers[2 * i]), 0.2) << csv;
                }
                selection = nullptr;
            }
}

// A points object goes out as its points (point records with the object's
// attributes, not one line through them), and read back makes one points
// object again; a line across 180 degrees written in WGS84 runs on past 180
// (GDAL's extent 179.8 to 180.2, not the whole globe), at its places. A
// layer of several kinds: the Export Type chosen is written, whichever
// object comes first, and the user is told what was left out, by kind.
TEST_F(SHPCommands, PointsGoOutAsPointsAndLinesAcross180RunOn) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    int chosen = 0, type = 0;
    converter->ExecuteExportForm = [&](TB8GuiSHPExportForm& form) {
        form.SetTarget(target);
        form.ComboProjection->setCurrentIndex(chosen);
        form.ComboExportType->setCurrentIndex(type); // 0 "Polylines", 1 "Polygons"
        return true;
    };
    auto nztm = [](double lat, double lon) {
        TQDoublePoint g;
        EXPECT_TRUE(LatLongToTM(lat, lon, g.X, g.Y));
        return TPoint{int32_t(std::lround(g.X * 10)), int32_t(std::lround(g.Y * 10))};
    };
    // Survey marks at the Chathams, a line from 179.82 E to 179.81 W.
    const std::vector<std::pair<double, double>> marks{{-43.95, -176.56}, {-44.02, -176.37}, {-43.80, -176.70}};
    std::vector<TPoint> markPoints;
    for (auto [lat, lon] : marks) markPoints.push_back(nztm(lat, lon));
    const std::vector<TPoint> across{nztm(-43.5, 179.82), nztm(-43.6, -179.81)};
    const std::vector<TPoint> ring{nztm(-43.9, -176.6), nztm(-43.9, -176.5), nztm(-44.0, -176.5), nztm(-43.9, -176.6)};
    using Objects = std::vector<std::pair<uint8_t, std::vector<TPoint>>>;
    Objects fiveLines;
    // Five lines from the first mark, going in turn to the second and to the third.
    for (int i = 0; i < 5; ++i) fiveLines.push_back({mokPolyline, {markPoints[0], markPoints[size_t(1 + i % 2)]}});
    Objects mixed{{mokPolypoint, markPoints}};
    mixed.insert(mixed.end(), fiveLines.begin(), fiveLines.end());
    mixed.push_back({mokPolygon, ring});
    // Were it counted, the "mixed, as polygons" row would report 7 objects and 6 lines instead of
    // 6 objects and 5 lines.
    mixed.push_back({mokPolyline, {}}); // no point: nothing to write nor to count
    struct Row {
        const char* name;
        Objects objects;
        int system; // 0 NZTM, 2 WGS84
        int type;   // 0 "Polylines", 1 "Polygons"
        const char* geometry;
        int features;
        std::string error;
    };
    // With "Polylines" chosen and no line in the layer, the points are written instead. A layer of
    // points alone then gives no message, while one that also has a polygon explains both the
    // switch and the loss.
    const Row rows[] = {
        {"points object", {{mokPolypoint, markPoints}}, 2, 0, "Point", 3, ""},
        {"line across 180", {{mokPolyline, across}}, 2, 0, "Line String", 1, ""},
        {"line then points", {{mokPolyline, across}, {mokPolypoint, markPoints}}, 0, 0, "Line String", 1,
         "1 object was left out: 1 points object. The shapefile holds lines, the Export Type chosen, and a "
         "shapefile holds one kind of shape."},
        {"points first, as lines", {{mokPolypoint, markPoints}, {mokPolyline, across}, {mokPolygon, ring}}, 2, 0,
         "Line String", 1,
         "2 objects were left out: 1 points object and 1 polygon. The shapefile holds lines, the Export Type chosen, "
         "and a shapefile holds one kind of shape."},
        {"points and a polygon, as lines", {{mokPolypoint, markPoints}, {mokPolygon, ring}}, 2, 0, "Point", 3,
         "1 object was left out: 1 polygon. The shapefile holds points (the layer holds no lines), and a shapefile "
         "holds one kind of shape."},
        {"mixed, as polygons", mixed, 0, 1, "Polygon", 1,
         "6 objects were left out: 5 lines and 1 points object. The shapefile holds polygons, the Export Type "
         "chosen, and a shapefile holds one kind of shape."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "Rēkohu");
        auto* layer = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
        const auto block = ObjectsBlock(row.objects);
        layer->SetMapData(int32_t(block.size()), block.data());
        layer->SetProjection(mpNZTM, false);
        selection = layer;
        chosen = row.system;
        type = row.type;
        // rows is an array and row a reference into it, so the difference of the addresses is the
        // row's index and the file names differ.
        target = Dir / ("export" + std::to_string(&row - rows) + ".shp");
        errors.clear();
        Run("LayersExportLayerToSHP");
        EXPECT_EQ(errors, row.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.error});
        const std::string info = testsupport::RunTool("ogrinfo -al -so '" + target + "'");
        EXPECT_NE(info.find("Geometry: " + std::string(row.geometry)), std::string::npos) << info;
        EXPECT_NE(info.find("Feature Count: " + std::to_string(row.features)), std::string::npos) << info;
        if (std::string(row.name) == "line across 180") {
            const auto e = testsupport::OgrExtent(target);
            ASSERT_TRUE(e.Found) << info;
            EXPECT_NEAR(e.MinX, 179.82, 1e-6);
            // 360 - 179.81 = 180.19. Had the line been cut or written with negative longitudes,
            // the extent would be about -180 to 180.
            EXPECT_NEAR(e.MaxX, 180.19, 1e-6);
        }
        if (std::string(row.name) == "points object") {
            const auto ogr = testsupport::OgrReadAll(target);
            ASSERT_EQ(ogr.Features.size(), marks.size());
            for (size_t i = 0; i < marks.size(); ++i) {
                const auto n = testsupport::NumbersIn(ogr.Features[i].Geometry);
                ASSERT_GE(n.size(), 2u);
                // A millionth of a degree is roughly a decimetre, the step in which the layer
                // keeps its points.
                EXPECT_NEAR(n[0], marks[i].second, 1e-6);
                EXPECT_NEAR(n[1], marks[i].first, 1e-6);
            }
            // Read back: one points object with the three marks.
            auto back = NewItem<TB8UserQMO>(nullptr, -1, "Back");
            selection = back.get();
            source = target;
            // The file was written in WGS84, so it is read back as degrees.
            projection = 2;
            Run("LayersImportLayerFromSHP");
            // Point records are gathered into one object, unlike polygons, where each part becomes
            // its own.
            ASSERT_EQ(back->GetObjectCount(), 1);
            EXPECT_EQ(GetMapObjectKind(back->GetBlock(), 1), mokPolypoint);
            const auto got = GetMapObjectPointList(back->GetBlock(), 1);
            ASSERT_EQ(got.size(), markPoints.size());
            for (size_t i = 0; i < got.size(); ++i) {
                // Two decimetres, since the points were rounded when stored and again after the
                // way through degrees.
                EXPECT_NEAR(got[i].X, markPoints[i].X, 2);
                EXPECT_NEAR(got[i].Y, markPoints[i].Y, 2);
            }
        }
        selection = nullptr;
    }
}

// Shapes imported into a layer kept in Web Mercator (edited in the Web
// map), added to its own or in their place, land at their places in the
// layer's numbers; the drawn polygon stays where it was.
TEST_F(SHPCommands, ImportIntoALayerKeptInWebMercatorLandsAtTheShapesPlaces) {
    source = FivePolygons(Dir);
    // Distances are compared on the ground because Web Mercator stretches them: at these latitudes
    // a metre on the ground takes more than a metre in its numbers.
    auto ground = [](int projection, TPoint p) {
        double lat = 0, lon = 0;
        EXPECT_TRUE(NativeToLatLong(projection, p, lat, lon));
        return std::pair<double, double>{lat, lon};
    };
    std::vector<std::pair<double, double>> vertices; // of the five polygons' parts
    for (int r = 0; r < 5; ++r)
        for (int p = 0; p < (r == 2 ? 3 : 1); ++p) {
            const int32_t x = (1748000 + 1000 * r + 200 * p) * 10, y = 5428000 * 10;
            // The three corners of each ring; the closing point repeats the first. Seven parts
            // give 21 vertices.
            for (TPoint v : {TPoint{x, y}, TPoint{x, y + 1000}, TPoint{x + 1000, y + 1000}})
                vertices.push_back(ground(mpNZTM, v));
        }
    const std::vector<TPoint> drawn{{17470000, 54270000}, {17470000, 54271000}, {17471000, 54271000}};
    for (const auto answer : {TB8ControlerSHPConverter::icAdd, TB8ControlerSHPConverter::icReplace}) {
        SCOPED_TRACE(answer);
        auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Whenua");
        auto earlier = ObjectsBlock({{mokPolygon, drawn}});
        // Converts the block in place, so that the drawn polygon starts in Web Mercator numbers as
        // after an edit in the Web map. The next calls store it and record its projection.
        ASSERT_TRUE(TQControlerMapDataProjection::Instance()->ReprojectMapData(earlier, mpNZTM, mpEPSG3857));
        layer->SetMapData(int32_t(earlier.size()), earlier.data());
        layer->SetProjection(mpEPSG3857, false);
        selection = layer.get();
        importChoice = answer;
        Run("LayersImportLayerFromSHP");
        ASSERT_TRUE(errors.empty()) << errors.front();
        int32_t size = 0;
        const uint8_t* block = layer->GetMapData(size);
        const auto objects = BlockObjects(block, size_t(size));
        const bool added = answer == TB8ControlerSHPConverter::icAdd;
        ASSERT_EQ(objects.size(), added ? 8u : 7u);
        // The layer keeps its projection even when its objects are replaced; the imported shapes
        // are converted to it and not the other way round.
        EXPECT_EQ(KeptProjectionOf(layer.get()), mpEPSG3857);
        if (added) {
            const auto a = ground(mpEPSG3857, objects[0].Points[0]), b = ground(mpNZTM, drawn[0]);
            EXPECT_LT(GeodesicDistance(a.first, a.second, b.first, b.second), 0.2);
        }
        // With Add, object 0 is the drawn polygon, checked above against its own place.
        for (size_t i = added ? 1 : 0; i < objects.size(); ++i)
            for (TPoint p : objects[i].Points) {
                const auto at = ground(mpEPSG3857, p);
                // Starts beyond any distance on Earth, so the first vertex replaces it. Each
                // imported point must lie on some corner of the file; the order is not checked
                // here.
                double nearest = 1e9;
                for (const auto& v : vertices)
                    nearest = std::min(nearest, GeodesicDistance(at.first, at.second, v.first, v.second));
                EXPECT_LT(nearest, 0.2) << i;
            }
        selection = nullptr;
    }
}

// In the Web map as in NZTM a file in a system the program reads imports
// (NZTM at Wellington, NZGD2000 degrees at the Chathams, east of 180
// degrees), landing where cs2cs puts it; a file in a system it does not read
// (Chatham Islands TM 2000, Web Mercator) is refused with that system named.
TEST_F(SHPCommands, ImportInEitherViewTakesTheFilesItReadsAndNamesTheOnesItDoesNot) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    REQUIRE_TOOL("cs2cs", "proj-bin");
    struct Row {
        const char* name;
        const char* wkt;
        int epsg;
        int projection; // chosen in the dialog
        std::string error;
    };
    const Row rows[] = {
        {"nztm", "POLYGON ((1748000 5428000,1749000 5428000,1749000 5429000,1748000 5428000))", 2193, 0, ""},
        {"degrees", "POLYGON ((-176.6 -44.0,-176.4 -44.0,-176.4 -43.9,-176.6 -44.0))", 4167, 2, ""},
        {"chatham_tm", "POLYGON ((3490000 5120000,3510000 5120000,3510000 5130000,3490000 5120000))", 3793, 0,
         "Error importing SHP data: Incorrect SHP projection: the file is in NZGD_2000_Chatham_Islands_TM_2000 (grid "
         "coordinates), which this program does not read; NZTM Easting, Northing was chosen"},
        {"web_mercator", "POLYGON ((19450000 -5060000,19460000 -5060000,19460000 -5050000,19450000 -5060000))",
         3857, 0,
         "Error importing SHP data: Incorrect SHP projection: the file is in WGS_1984_Web_Mercator_Auxiliary_Sphere (grid "
         "coordinates), which this program does not read; NZTM Easting, Northing was chosen"},
    };
    // The degrees file's first vertex in NZTM by PROJ (northing, easting).
    const auto chathams = testsupport::Cs2cs("EPSG:4167", "EPSG:2193", {{-44.0, -176.6}});
    ASSERT_EQ(chathams.size(), 1u);
    for (const uint8_t view : {uint8_t(mpNZTM), uint8_t(mpEPSG3857)}) {
        // Only the view changes. SetUp sets NZTM again for the next test.
        ProductProjection()->CurrentProjection = view;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (view == mpNZTM ? " in NZTM" : " in the Web map"));
            source = testsupport::MakeShapefile(Dir, row.name, {row.wkt}, "POLYGON", row.epsg);
            projection = row.projection;
            auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Rēkohu");
            selection = layer.get();
            errors.clear();
            Run("LayersImportLayerFromSHP");
            EXPECT_EQ(errors, row.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.error});
            // A refused file leaves the layer empty, and an accepted one gives its single polygon.
            EXPECT_EQ(layer->GetObjectCount(), row.error.empty() ? 1 : 0);
            if (row.epsg == 4167 && layer->GetObjectCount() == 1) {
                const TPoint first = GetMapObjectPointList(layer->GetBlock(), 1).front();
                // The same NZTM numbers are expected in both views: shapes imported into an empty
                // layer are kept in NZTM even while the Web map is shown.
                EXPECT_NEAR(first.X, chathams[0].second * 10, 1);
                EXPECT_NEAR(first.Y, chathams[0].first * 10, 1);
            }
        }
    }
}

// A linked layer added in the Web map takes the files the NZTM view takes
// (an NZTM file at Wellington, degrees at Whangārei, the program's own
// WGS84 export at the Chathams, east of 180 degrees) and draws their shapes
// where cs2cs puts them in Web Mercator: a few pixels inside a corner is
// filled, a few outside is not. A file in a system the program does not
// read is refused with that system named.
TEST_F(SHPCommands, LinkedLayerInTheWebMapDrawsItsShapesWhereCs2csPutsThem) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    REQUIRE_TOOL("cs2cs", "proj-bin");
    InstallExchangeServices(); // the linked layer's reader
    TQControlerRenderVectorBase::ReleaseInstance();
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    struct Release {
        ~Release() { TQControlerRenderVectorBase::ReleaseInstance(); }
    } release;
    // The program's own export: a square drawn at the Chathams (kept in
    // NZTM) written as WGS84 polygons.
    const auto chathams = testsupport::Cs2cs("EPSG:4326", "EPSG:2193", {{-43.95, -176.60}, {-43.90, -176.53}});
    ASSERT_EQ(chathams.size(), 2u);
    // PROJ gives the northing first, whereas a TPoint takes the easting as X, so the two change
    // places here.
    const auto tm = [](double n, double e) { return TPoint{int32_t(std::lround(e * 10)), int32_t(std::lround(n * 10))}; };
    const TPoint sw = tm(chathams[0].first, chathams[0].second), ne = tm(chathams[1].first, chathams[1].second);
    {
        auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "R\xEAkohu");
        auto* drawn = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
        // The ring runs south-west, north-west, north-east, south-east and back. Its sides follow
        // the NZTM grid, which is why the row for this file gives its corners in EPSG:2193
        // although the file holds degrees.
        const auto block = ObjectsBlock({{mokPolygon, {sw, {sw.X, ne.Y}, ne, {ne.X, sw.Y}, sw}}});
        drawn->SetMapData(int32_t(block.size()), block.data());
        drawn->SetProjection(mpNZTM, false);
        // Picks WGS84 and polygons outright, so that the file does not depend on the form's last
        // choices.
        converter->ExecuteExportForm = [this](TB8GuiSHPExportForm& form) {
            form.SetTarget(target);
            form.ComboProjection->setCurrentIndex(2);
            form.ComboExportType->setCurrentIndex(1);
            return true;
        };
        target = Dir / "exported.shp";
        selection = drawn;
        Run("LayersExportLayerToSHP");
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    // NZTM numbers of the Chathams corners, for a file in NZTM there.
    const auto tmText = [](double n, double e) { return std::to_string(e) + " " + std::to_string(n); };
    // The corners in ring order from the south-west: c2 has the north-east corner's northing with
    // the south-west one's easting, and c4 the reverse.
    const std::string c1 = tmText(chathams[0].first, chathams[0].second), c2 = tmText(chathams[1].first, chathams[0].second),
                      c3 = tmText(chathams[1].first, chathams[1].second), c4 = tmText(chathams[0].first, chathams[1].second);
    struct Row {
        const char* name;
        std::string file;
        int projection;         // chosen in the dialog
        const char* epsg;       // of the corners below
        double a1, b1, a2, b2;  // south-west and north-east corners, in the EPSG axis order
        bool points;            // a point file: its two points are the corners
    };
    // Each row gives the file, the system chosen for it and two corners that cs2cs can turn into
    // Web Mercator without the program's own conversions.
    const Row rows[] = {
        {"nztm", testsupport::MakeShapefile(Dir, "nztm", {"POLYGON ((1748000 5428000,1748000 5429000,1749000 5429000,1749000 5428000,1748000 5428000))"}, "POLYGON"),
         0, "EPSG:2193", 5428000, 1748000, 5429000, 1749000, false},
        {"whangarei", testsupport::MakeShapefile(Dir, "whangarei", {"POLYGON ((174.30 -35.75,174.30 -35.72,174.34 -35.72,174.34 -35.75,174.30 -35.75))"}, "POLYGON", 4326),
         2, "EPSG:4326", -35.75, 174.30, -35.72, 174.34, false},
        {"export", target, 2, "EPSG:2193", chathams[0].first, chathams[0].second, chathams[1].first, chathams[1].second, false},
        {"nztm at the Chathams", testsupport::MakeShapefile(Dir, "chathams_nztm", {"POLYGON ((" + c1 + "," + c2 + "," + c3 + "," + c4 + "," + c1 + "))"}, "POLYGON"),
         0, "EPSG:2193", chathams[0].first, chathams[0].second, chathams[1].first, chathams[1].second, false},
        {"points at the Chathams", testsupport::MakeShapefile(Dir, "chathams_points", {"POINT (-176.60 -43.95)", "POINT (-176.53 -43.90)"}, "POINT", 4326),
         2, "EPSG:4326", -43.95, -176.60, -43.90, -176.53, true},
        {"just east of 180", testsupport::MakeShapefile(Dir, "east_cape", {"POLYGON ((-179.98 -37.75,-179.98 -37.72,-179.94 -37.72,-179.94 -37.75,-179.98 -37.75))"}, "POLYGON", 4326),
         2, "EPSG:4326", -37.75, -179.98, -37.72, -179.94, false},
    };
    constexpr double kWrap = 20037508.342789244 * 10; // the Web map's half-width, decimetres
    // Switched after the export above, which is made in the NZTM view; the links and the drawing
    // below happen in the Web map.
    ProductProjection()->CurrentProjection = mpEPSG3857;
    auto folder = NewItem<TB8RenderElementFolder>(nullptr, -1, "Layers");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source = row.file;
        projection = row.projection;
        selection = folder.get();
        errors.clear();
        // The folder collects the layers of all rows, so the new one is found at the index equal
        // to the count before the command.
        const int before = folder->GetChildCount();
        Run("LayersAddSHPLayer");
        ASSERT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(folder->GetChildCount(), before + 1);
        auto* layer = dynamic_cast<TB8RenderElementSHPVectorLayer*>(folder->GetChild(before));
        ASSERT_NE(layer, nullptr);
        // Fill and outline are the same pure red, so a pixel inside the shape has one exact colour
        // whether the edge or the fill covers it.
        layer->SetFillColor(RGBColor(255, 0, 0));
        layer->SetLineColor(RGBColor(255, 0, 0));
        EXPECT_TRUE(layer->EnsurePrepared(false)) << layer->GetMessage();
        EXPECT_EQ(layer->GetMessage(), "");
        // The corners in the Web map's numbers (decimetres), east of 180
        // degrees past the wrap line, as the map's view has them.
        const auto web = testsupport::Cs2cs(row.epsg, "EPSG:3857", {{row.a1, row.b1}, {row.a2, row.b2}});
        ASSERT_EQ(web.size(), 2u);
        // East of 180 degrees PROJ gives a negative X. One world width is added: longitude -176.6
        // lands at about 20416000 m, past the wrap line at 20037508 m. Then metres become
        // decimetres.
        const auto onMap = [](double x) { return (x < 0 ? x + 2 * 20037508.342789244 : x) * 10; };
        const double x1 = onMap(web[0].first), y1 = web[0].second * 10, x2 = onMap(web[1].first), y2 = web[1].second * 10;
        // 300 pixels across the square and half as much again around it.
        const double scale = 300 / (x2 - x1);
        // The order is left, top, right, bottom, and in a world rectangle the top is the larger Y.
        // 75 pixels of margin on each side make the picture 450 pixels wide.
        const TRect around{int32_t(std::lround(x1 - 75 / scale)), int32_t(std::lround(y2 + 75 / scale)),
                           int32_t(std::lround(x2 + 75 / scale)), int32_t(std::lround(y1 - 75 / scale))};
        // Views as the map has them: around the shapes; the same place a
        // world's width west (where the map's layers draw a view wholly east
        // of 180 degrees); and, east of 180, a view reaching back across it.
        struct View {
            const char* name;
            TRect rect;
            int32_t shift; // of the shapes' numbers in this view
        };
        std::vector<View> views{{"around", around, 0}};
        // True when the south-west corner, and so the whole shape, lies past the wrap line.
        if (x1 > kWrap) {
            const int32_t turn = int32_t(std::lround(2 * kWrap));
            // The view moves a world width west, and shift is the same amount for looking up
            // pixels, so both cancel out and the shape must show at the same pixels as in the
            // first view.
            views.push_back({"a world west", {around.Left - turn, around.Top, around.Right - turn, around.Bottom}, -turn});
            // A view across the line is made only for a shape close to it, which keeps the bitmap
            // small. At 179.98 W the line is 150 pixels away and the picture 585 pixels wide; at
            // the Chathams it would be thousands of pixels.
            if (x1 - kWrap < 400 / scale)
                views.push_back({"across 180", {int32_t(std::lround(kWrap - 60 / scale)), around.Top, around.Right, around.Bottom}, 0});
        }
        for (const View& v : views) {
            SCOPED_TRACE(v.name);
            const TRect& view = v.rect;
            const int width = int(std::lround((double(view.Right) - view.Left) * scale));
            const int height = int(std::lround((double(view.Top) - view.Bottom) * scale));
            platform::TBitmap32 bitmap;
            bitmap.SetSize(width, height);
            bitmap.Clear(0xFF102030);
            // Drawn as the map's view draws: split at the wrap line into its
            // sub-views, each rendered in turn.
            TQMOPaintStruc ps;
            InitMapObjectPaintStruct(ps, &bitmap.Canvas(), {0, 0, width, height}, view, scale, false, &bitmap);
            ps.ViewProjection = mpEPSG3857;
            ps.WrapHalfWidth = int32_t(std::lround(kWrap));
            ps.FullPass = 1;
            // Needs the view rectangle, projection and wrap half-width set above, and fills
            // SubViews and SubViewCount from them.
            PrepareSubViews(ps);
            bool drawn = false;
            for (int32_t i = 0; i < ps.SubViewCount; ++i) {
                // Each turn overwrites the rectangles of ps with those of one sub-view; the list
                // in SubViews stays as it was prepared.
                ps.PixelRect = ps.SubViews[i].PixelRect;
                ps.WorldRect = ps.SubViews[i].WorldRect;
                // RenderWith stands before the "or" on purpose: the other way round, the first
                // success would stop the later sub-views from being drawn. One success is enough,
                // as a sub-view may hold no part of the shape.
                drawn = layer->RenderWith(ps, true) || drawn;
            }
            EXPECT_TRUE(drawn) << layer->GetMessage();
            SaveTestPicture(bitmap, std::string("shp_link_web_map_") + row.name + "_" + v.name);
            // Takes a place in the shape's own numbers and moves it by shift into the view's, so
            // the checks below read the same for each view.
            const auto pixel = [&](double x, double y) {
                return bitmap.Pixel(int(std::lround((x + v.shift - view.Left) * scale)),
                                    height - int(std::lround((y - view.Bottom) * scale)));
            };
            // Inward is +1 at the south-west corner, where inside means greater X and Y, and -1 at
            // the north-east one. Dividing pixels by scale turns them into decimetres.
            for (const auto& [x, y, inward] : {std::tuple{x1, y1, 1}, std::tuple{x2, y2, -1}}) {
                if (row.points) {
                    EXPECT_NE(pixel(x, y), 0xFF102030u) << "the point is drawn";
                    // Near the mark something other than background must show, and 40 pixels off
                    // in both directions nothing. The mark's size and colour are left open.
                    EXPECT_EQ(pixel(x + inward * 40 / scale, y + inward * 40 / scale), 0xFF102030u) << "40 pixels off it";
                    continue;
                }
                EXPECT_EQ(pixel(x + inward * 3 / scale, y + inward * 3 / scale), 0xFFFF0000u) << "inside by 3 pixels";
                EXPECT_EQ(pixel(x - inward * 3 / scale, y - inward * 3 / scale), 0xFF102030u) << "outside by 3 pixels";
            }
        }
    }
    // The same layer given a file in a system the program does not read
    // (as its properties give it one) names that system.
    auto* layer = dynamic_cast<TB8RenderElementSHPVectorLayer*>(folder->GetChild(0));
    ASSERT_NE(layer, nullptr);
    layer->SetSHPFile(testsupport::MakeShapefile(
        Dir, "chatham_tm", {"POLYGON ((3490000 5120000,3510000 5120000,3510000 5130000,3490000 5120000))"}, "POLYGON",
        3793));
    EXPECT_FALSE(layer->EnsurePrepared(false));
    // The layer's message has no "Error creating SHP layer" in front: that prefix belongs to the
    // command, which is not run here.
    EXPECT_EQ(layer->GetMessage(), "Incorrect SHP projection: the file is in NZGD_2000_Chatham_Islands_TM_2000 (grid "
                                   "coordinates), which this program does not read; NZTM Easting, Northing was chosen");
    selection = nullptr;
}

// The export's folder, coordinate system and Export Type are kept across
// starts: after a restart the dialog opens as the last export left it.
TEST_F(SHPCommands, TheExportsChoicesAreKeptAcrossStarts) {
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "R\xEAkohu");
    const auto block = ObjectsBlock({{mokPolyline, {{17480000, 54280000}, {17490000, 54290000}}}});
    layer->SetMapData(int32_t(block.size()), block.data());
    layer->SetProjection(mpNZTM, false);
    selection = layer.get();
    std::filesystem::create_directories(Dir / "kept");
    target = Dir / "kept/first.shp";
    converter->ExecuteExportForm = [this](TB8GuiSHPExportForm& form) {
        form.SetTarget(target);
        // The degrees and the lines are set by hand here, so that the second start can be checked
        // against known choices.
        form.ComboProjection->setCurrentIndex(2);
        form.ComboExportType->setCurrentIndex(0);
        return true;
    };
    Run("LayersExportLayerToSHP");
    ASSERT_TRUE(errors.empty()) << errors.front();
    // A new start: a new converter, its dialogs made anew.
    TB8ControlerSHPConverter::ReleaseInstance();
    Registry.Reload();
    converter = TB8ControlerSHPConverter::Instance();
    int system = -1, type = -1;
    // The new converter has none of the fixture's hooks. This one reads the form as it opens and
    // answers Cancel, so nothing is written a second time.
    converter->ExecuteExportForm = [&](TB8GuiSHPExportForm& form) {
        system = form.ComboProjection->currentIndex();
        type = form.ComboExportType->currentIndex();
        proposed = form.GetTarget();
        return false;
    };
    Run("LayersExportLayerToSHP");
    EXPECT_EQ(system, 2);
    EXPECT_EQ(type, 0);
    // The folder is the last target's, while the file name comes from the layer again and not from
    // "first.shp".
    EXPECT_EQ(proposed, Dir / "kept/R\xEAkohu.shp");
    selection = nullptr;
}

TEST_F(SHPCommands, ExportDialogFieldTable) {
    // The form is driven directly, without a command or a window, through its two hooks for
    // questions and for the field editor.
    TB8GuiSHPExportForm& form = converter->ExportForm();
    std::vector<std::string> asked;
    // Answers waiting for the coming questions, taken from the front. When none are left the
    // answer is Yes.
    std::vector<bool> answers;
    form.Confirm = [&](const std::string& q) {
        asked.push_back(q);
        const bool a = answers.empty() ? true : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return a;
    };
    std::vector<std::tuple<std::string, std::string, std::string, TQStringList>> opened;
    std::function<void(TB8GuiQMOFieldEditForm&)> fill;
    form.ExecuteFieldEditor = [&](TB8GuiQMOFieldEditForm& editor) {
        // Noted before fill changes the editor, so opened holds what the form proposed and not
        // what the test typed.
        opened.emplace_back(editor.GetFieldName(), editor.EditLength->text().toStdString(), editor.GetFieldType(),
                            editor.UsedNames);
        if (fill) fill(editor);
        // Plays OK only if the editor finds its entries in order; an entry it refuses makes the
        // form's call return false.
        return editor.CheckEntries().empty();
    };
    // Add: "30" and text proposed, every name in use.
    fill = [](TB8GuiQMOFieldEditForm& e) {
        e.EditName->setText("NAME");
        e.EditDisplayName->setText("Name");
    };
    ASSERT_TRUE(form.AddField());
    fill = [](TB8GuiQMOFieldEditForm& e) {
        e.SetFieldSpec("WHEN", "When", "1", "D");
    };
    ASSERT_TRUE(form.AddField());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_tuple(std::string(""), std::string("30"), std::string("C"), TQStringList{}));
    // The second field's editor is told of the first one's name, so that it can refuse a
    // duplicate.
    EXPECT_EQ(std::get<3>(opened[1]), TQStringList{"NAME"});
    EXPECT_EQ(form.FieldLengths, (TQStringList{"30", "1"}));
    // Edit: the other rows' names in use; a duplicate is refused.
    fill = [](TB8GuiQMOFieldEditForm& e) { e.EditName->setText("name"); };
    EXPECT_FALSE(form.EditField(1));
    // The edited row's own name, "WHEN", is not in the list; if it were, leaving the name as it is
    // would be refused as a duplicate.
    EXPECT_EQ(std::get<3>(opened[2]), TQStringList{"NAME"});
    EXPECT_EQ(form.FieldNames, (TQStringList{"NAME", "WHEN"}));
    form.RebuildList();
    ASSERT_EQ(form.List->topLevelItemCount(), 2);
    // The table shows the type by name: the stored "D" appears as "Date" in the third column.
    EXPECT_EQ(form.List->topLevelItem(1)->text(2).toStdString(), "Date");
    // Delete only after two Yes.
    answers = {true, false};
    EXPECT_FALSE(form.DeleteField(0));
    // No to the first question must end the matter. A second question would find no answers left
    // and get Yes.
    answers = {false};
    EXPECT_FALSE(form.DeleteField(0));
    EXPECT_EQ(form.FieldNames.size(), 2u);
    answers = {true, true};
    EXPECT_TRUE(form.DeleteField(0));
    EXPECT_EQ(form.FieldNames, TQStringList{"WHEN"});
    // Both texts come from the first attempt; the two questions are worded differently, so a
    // second one cannot be mistaken for a repeat.
    EXPECT_EQ(asked[0], "Are you sure you want to delete \"NAME\"?");
    EXPECT_EQ(asked[1], "Are you sure you want to delete the \"NAME\" field?");
    // The built-in quick configuration: five rows.
    form.QuickConfigurations.clear();
    EXPECT_EQ(form.QuickConfigurationNames(), TQStringList{"Emissions Trading Scheme"});
    ASSERT_TRUE(form.ApplyQuickConfiguration(0));
    EXPECT_EQ(asked.back(), "Are you sure you want to apply the \"Emissions Trading Scheme\" quick field configuration?");
    // The earlier "WHEN" is gone: applying a configuration replaces the fields and does not add to
    // them.
    EXPECT_EQ(form.FieldNames, (TQStringList{"CAA_NUM", "FOREST_NUM", "COMP_NUM", "SPECIES", "YEAR_PLANT"}));
    EXPECT_EQ(form.FieldTypes, (TQStringList{"N", "N", "N", "C", "N"}));
    EXPECT_EQ(form.FieldLengths, (TQStringList{"9", "9", "9", "50", "9"}));
    EXPECT_EQ(form.List->topLevelItemCount(), 5);
    // A configuration whose items lack a part skips them; no name: "Default".
    form.QuickConfigurations = {"Mine|A%a%C%5|B%b%N|C%c%L%1", "A%a%C%5"};
    EXPECT_EQ(form.QuickConfigurationNames(), (TQStringList{"Mine", "Default"}));
    ASSERT_TRUE(form.ApplyQuickConfiguration(0));
    EXPECT_EQ(form.FieldNames, (TQStringList{"A", "C"}));
    // Clear.
    answers = {false};
    EXPECT_FALSE(form.ClearFields());
    EXPECT_TRUE(form.ClearFields());
    EXPECT_TRUE(form.FieldNames.empty());
    EXPECT_EQ(form.List->topLevelItemCount(), 0);
}
