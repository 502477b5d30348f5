// The "Shape Functions" dialog offscreen: its list, menu, option dialogs,
// OK and Cancel, the preview, and OK after an edit of the same collection.
#include "display/view/B8GuiMOFuncForm.h"

#include <gtest/gtest.h>

#include <climits>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "display/painters/QControlerRenderVector.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/B8GuiShapeForms.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gui/Menus.h"

using testsupport::MOBlockBuilder;

namespace {

using Names = std::vector<std::string>;

// Fixture that drives the dialog without a user. C->RunCommand calls the ShowDialog hook in place
// of showing the form, so a test's lambda selects rows, runs functions by tag and returns true for
// OK or false for Cancel. Two more hooks stand in for the option dialogs and the error box. List
// rows count from 0 but map objects from 1, so row 2 is object 3.
class ShapeFunctionsDialog : public ::testing::Test {
protected:
    // Singletons left by an earlier test are released before the tree is built. The collection
    // then holds objects 1 and 2 as lines, 3 as a polygon and 4 as a text point; the row numbers
    // and expected captions in the tests rest on this order.
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        Root = NewItem<TB8UserQMORoot>();
        Folder = static_cast<TQC*>(Root->AddChild(9062));
        Shapes = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
        Shapes->SetProjection(mpNZTM, false);
        Set(MOBlockBuilder()
                .Points(mokPolyline, {{1000, 1000}, {5000, 1000}})
                .Points(mokPolyline, {{1000, 3000}, {5000, 3000}})
                .Points(mokPolygon, {{1000, 5000}, {5000, 5000}, {5000, 7000}, {1000, 7000}})
                .TextPoint({3000, 8000}, "Hut", 4)
                .Build());
        C = TB8ControlerMOFunctions::Instance();
        // The hook captures this fixture, so it has to be taken out again in TearDown before
        // Errors goes away.
        SetShapeFormsErrorBox([this](const std::string& t) { Errors.push_back(t); });
    }
    // The hooks outlive a single test and may hold references to its locals or to the fixture, so
    // they are cleared first. The controllers that worked on the collection are released before
    // Root takes the tree down.
    void TearDown() override
    {
        TB8GuiMOFuncForm::OptionDialogRunner() = nullptr;
        SetShapeFormsErrorBox(nullptr);
        TB8ControlerMOFunctions::ReleaseInstance();
        TB8ControlerEditing::ReleaseInstance();
        Root.reset();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }
    void Set(const TQMOBlock& b) { Shapes->SetMapData(static_cast<int32_t>(b.size()), b.data()); }
    // Copies the bytes, so a block taken before a command can still be compared after the
    // collection has changed.
    TQMOBlock Block() const { return TQMOBlock(Shapes->GetBlock(), Shapes->GetBlock() + Shapes->GetMapDataSize()); }
    // One string per list row, with " *" appended to selected rows, so a single comparison covers
    // text, order and selection.
    static Names Lines(TB8GuiMOFuncForm& d)
    {
        Names out;
        for (int i = 0; i < d.ListboxMOObjects->count(); ++i)
            out.push_back(d.ListboxMOObjects->item(i)->text().toStdString() +
                          (d.ListboxMOObjects->item(i)->isSelected() ? " *" : ""));
        return out;
    }
    // Replaces the selection rather than adding to it. Each row must exist, because item() gives
    // null for a row outside the list.
    static void Select(TB8GuiMOFuncForm& d, std::initializer_list<int> rows)
    {
        d.ListboxMOObjects->clearSelection();
        for (int r : rows) d.ListboxMOObjects->item(r)->setSelected(true);
    }
    // Menu tags are 1000 plus the function's index, so index 2 gives 1002. The caption must match
    // the function's own exactly, and that can differ from the menu text: "Build Thick Line
    // Polygons" gains its dots only in the menu, while "Thin Lines..." has them in both. Gives -1
    // when nothing matches.
    static int Tag(TB8GuiMOFuncForm& d, const char* caption)
    {
        for (int32_t i = 0; i < d.Manipulator->FunctionCount(); ++i)
            if (d.Manipulator->GetFunction(i)->Caption == caption) return 1000 + i;
        return -1;
    }
    // Answers every option dialog: the values typed, then OK.
    void AnswerOptions(std::vector<std::pair<std::string, std::string>> typed)
    {
        // The typed values are captured by copy because the runner is called after this method has
        // returned.
        TB8GuiMOFuncForm::OptionDialogRunner() = [typed](TMOFunctionOptionForm& form) {
            for (const auto& [key, text] : typed) {
                // The key must name an option of the function being run; the result is used
                // without a null check.
                auto* v = form.Function->FindValue(key);
                if (auto* e = dynamic_cast<QLineEdit*>(static_cast<QObject*>(v->Control))) e->setText(text.c_str());
                // Only one of the two casts succeeds for a given control, so text goes to edits
                // and the state to check boxes, where "1" checks and other text unchecks.
                if (auto* c = dynamic_cast<QCheckBox*>(static_cast<QObject*>(v->Control))) c->setChecked(text == "1");
            }
            // Starting from Rejected makes the result telling: it reads Accepted afterwards only
            // if OkClicked took the values, so a refused value makes the runner return false.
            form.Dialog->setResult(QDialog::Rejected);
            form.OkClicked();
            return form.Dialog->result() == QDialog::Accepted;
        };
    }

    // The fixture owns only Root; Folder and Shapes point into its tree and must not be used after
    // Root is reset.
    std::unique_ptr<TB8UserQMORoot> Root;
    TQC* Folder = nullptr;
    TB8UserQMO* Shapes = nullptr;
    TB8ControlerMOFunctions* C = nullptr;
    Names Errors;
};

TEST_F(ShapeFunctionsDialog, ListMenuAndCaptions)
{
    C->ShowDialog = [&](TB8GuiMOFuncForm& d) {
        EXPECT_EQ(Lines(d), (Names{"1. Line: 2 point(s)", "2. Line: 2 point(s)", "3. Shape: 4 point(s)",
                                   "4. Icon: \"Hut\""}));
        EXPECT_EQ(d.Dialog->windowTitle().toStdString(), "Shape Functions");
        Select(d, {2});
        // The enabled states follow the selection, so the menu has to be prepared again after each
        // change of it. With just the polygon selected, both Build Thick Line Polygons and the
        // line through centres are off.
        d.PrepareMenu();
        platform::TMenuItem& root = d.PopupMenuListbox->Items();
        Names captions;
        for (int i = 0; i < root.Count(); ++i) {
            platform::TMenuItem* group = root.Items(i);
            captions.push_back(group->Caption());
            for (int k = 0; k < group->Count(); ++k)
                captions.push_back("  " + group->Items(k)->Caption() + (group->Items(k)->Enabled() ? "" : " (off)"));
        }
        EXPECT_EQ(captions, (Names{"Create Polygons", "  Build Thick Line Polygons... (off)", "Create Lines",
                                   "  Create Line through Polygon Centres... (off)", "Modify Lines", "  Thin Lines...",
                                   "  Smooth Lines...", "General", "  Select...", "  -", "  Delete Selected", "-",
                                   "Select  All"}));
        Select(d, {0, 1});
        d.PrepareMenu();
        // These two functions are looked up by index instead of caption, so inserting one ahead of
        // them changes what is checked.
        EXPECT_TRUE(static_cast<platform::TMenuItem*>(d.Manipulator->GetFunction(0)->MenuItem)->Enabled());
        EXPECT_FALSE(static_cast<platform::TMenuItem*>(d.Manipulator->GetFunction(5)->MenuItem)->Enabled());
        // "Select  All" selects every entry and object.
        EXPECT_TRUE(d.RunMenuItem(Tag(d, "Select  All")));
        EXPECT_EQ(d.ListboxMOObjects->selectedItems().size(), 4);
        // Object 4 is the icon in row 3: selecting all must reach the manipulator's selection as
        // well as the list box.
        EXPECT_TRUE(d.Manipulator->IsSelected(4));
        return false;
    };
    EXPECT_FALSE(C->RunCommand(Shapes));
    EXPECT_FALSE(C->RunCommand(Folder)) << "other items are ignored";
}

TEST_F(ShapeFunctionsDialog, CancelAfterFunctionsLeavesTheCollection)
{
    const TQMOBlock before = Block();
    AnswerOptions({});
    C->ShowDialog = [&](TB8GuiMOFuncForm& d) {
        Select(d, {0});
        EXPECT_TRUE(d.RunMenuItem(Tag(d, "Delete Selected")));
        // The deletion shows in the manipulator, 4 objects down to 3, while the collection must
        // keep its old bytes because the dialog ends with Cancel.
        EXPECT_EQ(d.Manipulator->ObjectCount(), 3);
        return false;
    };
    EXPECT_FALSE(C->RunCommand(Shapes));
    EXPECT_EQ(Block(), before);
}

TEST_F(ShapeFunctionsDialog, ListRebuildsAfterDeletingAndAfterAdding)
{
    AnswerOptions({});
    C->ShowDialog = [&](TB8GuiMOFuncForm& d) {
        Select(d, {0, 1});
        EXPECT_TRUE(d.RunMenuItem(Tag(d, "Build Thick Line Polygons")));
        // Each selected line yields one polygon, appended as objects 5 and 6. The existing numbers
        // do not shift, so rows 1 and 2 stay selected.
        EXPECT_EQ(Lines(d), (Names{"1. Line: 2 point(s) *", "2. Line: 2 point(s) *", "3. Shape: 4 point(s)",
                                   "4. Icon: \"Hut\"", "5. Shape: 4 point(s)", "6. Shape: 4 point(s)"}));
        Select(d, {2});
        EXPECT_TRUE(d.RunMenuItem(Tag(d, "Delete Selected")));
        // Removing object 3 moves every later one down: the icon from 4 to 3, the new polygons
        // from 5 and 6 to 4 and 5. The selection is emptied, as old numbers would now mean other
        // objects.
        EXPECT_EQ(Lines(d), (Names{"1. Line: 2 point(s)", "2. Line: 2 point(s)", "3. Icon: \"Hut\"",
                                   "4. Shape: 4 point(s)", "5. Shape: 4 point(s)"}));
        EXPECT_FALSE(d.Manipulator->IsSelected(5)) << "no bit of the deleted selection stays";
        return true;
    };
    EXPECT_TRUE(C->RunCommand(Shapes));
    // 4 objects, plus 2 polygons built, less 1 deleted.
    EXPECT_EQ(Shapes->GetObjectCount(), 5);
    EXPECT_EQ(CheckMapDataBlock(Shapes->GetBlock(), Shapes->GetMapDataSize()), "");
}

TEST_F(ShapeFunctionsDialog, AnOptionOutOfRangeIsRefusedAndNothingRuns)
{
    AnswerOptions({{"LineThicknessM", "400"}});
    C->ShowDialog = [&](TB8GuiMOFuncForm& d) {
        Select(d, {0});
        EXPECT_FALSE(d.RunMenuItem(Tag(d, "Build Thick Line Polygons")));
        EXPECT_EQ(d.Manipulator->ObjectCount(), 4);
        // Swapping the runner while the dialog is open takes effect at the next RunMenuItem.
        AnswerOptions({{"LineThicknessM", "abc"}});
        EXPECT_FALSE(d.RunMenuItem(Tag(d, "Build Thick Line Polygons")));
        AnswerOptions({{"MinPointIntervalM", "-1"}});
        EXPECT_FALSE(d.RunMenuItem(Tag(d, "Thin Lines...")));
        return false;
    };
    C->RunCommand(Shapes);
    // One message per refused attempt, in order: 400 is above the maximum of 300, "abc" is no
    // number, and -1 is below the minimum of 0.
    EXPECT_EQ(Errors, (Names{"Maximum option value = 300.0 (Simulated line thickness [m])",
                             "Illegal option value (Simulated line thickness [m])",
                             "Minimum option value = 0.0 (Minimum Point Interval [m])"}));
}

TEST_F(ShapeFunctionsDialog, ApplyInTheSmoothingOptionsRunsWithoutClosing)
{
    C->ShowDialog = [&](TB8GuiMOFuncForm& d) {
        int applied = 0;
        // The runner refers to applied, a local of the enclosing lambda, so it must not be called
        // once ShowDialog has returned.
        TB8GuiMOFuncForm::OptionDialogRunner() = [&](TMOFunctionOptionForm& form) {
            // isHidden asks only whether the button itself was hidden; isVisible would be false
            // here, since the option dialog is never shown.
            EXPECT_FALSE(form.ApplyButton->isHidden());
            EXPECT_EQ(form.Dialog->windowTitle().toStdString(), "Smooth Lines... Options");
            form.ApplyClicked();
            ++applied;
            return false; // then Cancel: the backup comes back
        };
        // False because the runner ended with Cancel, even though Apply was pressed before that.
        EXPECT_FALSE(d.RunMenuItem(Tag(d, "Smooth Lines...")));
        EXPECT_EQ(applied, 1);
        return false;
    };
    C->RunCommand(Shapes);
}

TEST_F(ShapeFunctionsDialog, OkAfterAnEditOfTheSameCollectionKeepsBoth)
{
    TQControlerMapDataProjection* projection =
        TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
    projection->CurrentProjection = mpNZTM;
    // A failed ASSERT returns from the test early, so the projection is deleted by a destructor
    // and not by a last statement.
    struct Free {
        TQControlerMapDataProjection* p;
        ~Free() { delete p; }
    } free{projection};
    TB8ControlerEditing* ed = TB8ControlerEditing::Instance();
    ASSERT_EQ(ed->StartEdit(Shapes, 3, false), 0);
    ASSERT_TRUE(ed->MoveBy(100, 0)); // pending: the polygon moved
    AnswerOptions({});
    C->ShowDialog = [&](TB8GuiMOFuncForm& d) {
        // The pending move by 100 must already be in the block the dialog gets: the polygon's
        // first point goes from 1000 to 1100 in X.
        EXPECT_EQ(GetMapObjectPointList(d.Manipulator->GetBlock(), 3)[0], (TPoint{1100, 5000}))
            << "the dialog works on the committed edit";
        Select(d, {0, 1});
        EXPECT_TRUE(d.RunMenuItem(Tag(d, "Delete Selected")));
        return true;
    };
    ASSERT_TRUE(C->RunCommand(Shapes));
    // The polygon is object 1 now; nothing was written over the result.
    ASSERT_EQ(Shapes->GetObjectCount(), 2);
    EXPECT_EQ(GetMapObjectKind(Shapes->GetBlock(), 1), mokPolygon);
    EXPECT_EQ(GetMapObjectPointList(Shapes->GetBlock(), 1)[0], (TPoint{1100, 5000}));
    EXPECT_EQ(GetMapObjectKind(Shapes->GetBlock(), 2), mokTextPoint);
    // The edit began on object 3, which no longer exists once the two lines are deleted. Ending it
    // must not write its earlier state back over the dialog's result.
    ed->EndEdit();
    EXPECT_EQ(Shapes->GetObjectCount(), 2);
    EXPECT_EQ(GetMapObjectKind(Shapes->GetBlock(), 1), mokPolygon);
}

TEST_F(ShapeFunctionsDialog, ThePreviewShowsSelectedObjectsGreenAndAnEmptyCollectionWhite)
{
    C->ShowDialog = [&](TB8GuiMOFuncForm& d) {
        d.Dialog->show();
        Select(d, {1, 2});
        QImage shot = d.PreviewMap->Widget()->grab().toImage();
        // Loose colour bounds and low minimum counts let blended edge pixels vary without failing
        // the test.
        int green = 0, black = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                green += qGreen(p) > 150 && qRed(p) < 100 && qBlue(p) < 100;
                black += qGreen(p) < 80 && qRed(p) < 80 && qBlue(p) < 80;
            }
        EXPECT_GT(green, 100);
        EXPECT_GT(black, 10);
        // The screenshot is saved only when the environment variable names a directory; the checks
        // do not depend on it.
        if (const char* dir = std::getenv("BRAKON_SCREENSHOT_DIR"))
            d.Dialog->grab().save(QString(dir) + "/shape_functions.png");
        d.Dialog->hide();
        return false;
    };
    C->RunCommand(Shapes);
    // A new collection that is given no map data, so the dialog has to cope with an empty list and
    // still paint its background.
    auto* empty = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
    C->ShowDialog = [&](TB8GuiMOFuncForm& d) {
        EXPECT_EQ(d.ListboxMOObjects->count(), 0);
        d.Dialog->show();
        QImage shot = d.PreviewMap->Widget()->grab().toImage();
        EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), qRgb(255, 255, 255));
        d.Dialog->hide();
        return false;
    };
    C->RunCommand(empty);
}

// The preview's queue holds only the preview element: every index, both
// ends of its one-entry table and beyond, answers that class.
TEST(ShapeFunctionsPreviewQueue, EveryIndexAnswersThePreviewElement)
{
    const TQCItemClass& queue = TB8RenderQueuePolyFunctions::StaticClass();
    const TQCItemClass* element = &TB8RenderElementPolyFunctions::StaticClass();
    ASSERT_EQ(queue.GetChildClassCount(), 1);
    for (int index : {INT_MIN, -1, 0, 1, 2, 19, 20, INT_MAX})
        EXPECT_EQ(queue.GetChildClass(index), element) << index;
    TQUniqueIDManager::ReleaseInstance();
    auto q = NewItem<TB8RenderQueuePolyFunctions>(nullptr, -1, "P");
    TQCItem* child = q->AddChildByClassIndex(1);
    ASSERT_NE(child, nullptr);
    // Classes are compared by the address of their class object, so this proves the child's exact
    // class and not merely a related one.
    EXPECT_EQ(&child->ClassType(), element);
    // The queue goes before the ID manager is released, so no item made here outlives the manager
    // it was created under.
    q.reset();
    TQUniqueIDManager::ReleaseInstance();
}

} // namespace
