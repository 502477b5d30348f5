// The item main window in a test window: option words, developer menus,
// action image renumbering, paint panels and the user tool bars.
#include "shell/mainwindow/QCAppMainForm.h"

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "display/view/QPaintPanel.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/objects/QUniqueID.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/QHiddenCanvas.h"
#include "platform/gui/FormPlacement.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/QCoolBar.h"
#include "shell/mainwindow/QCustomToolbarClasses.h"
#include "shell/tests/support/RunLoop.h"

using testsupport::RunLoop;

namespace {

class DataFormInstalledClass : public TQAppMainFormClass {
public:
    bool SkipInstallCheck() const override { return true; }
};

// The current item is a plain pointer that the test sets. It starts as null, so an editor without
// an item can be attached too. The editor does not own the item; the test keeps it alive.
class FakeEditor : public TQCDataEditorIntf {
public:
    TQCItem* CurrentItem() override { return item; }
    TQCItem* item = nullptr;
};

// The main window with its virtual answers turned into fields. Option, image and action fields are
// set between Make() and Start(), because Start() runs Create(); the editor may change later, as
// the menu asks for it again when it is about to show.
class ItemForm : public TQCAppMainForm {
public:
    uint32_t extraOptions = 0;
    uint32_t extraItems = 0;
    int32_t firstOwnImage = 0;
    TQCDataEditorIntf* editor = nullptr;
    TQActionList* actions = nullptr;
    bool defaultToolbars = false;
    int stored = 0;

    const TQAppMainFormClass& FormClass() const override {
        static const DataFormInstalledClass cls;
        return cls;
    }
    // The extra bits are ORed onto the base word, so a test can switch an option on but not switch
    // a standard one off.
    uint32_t FormOptions() override { return TQCAppMainForm::FormOptions() | extraOptions; }
    uint32_t StdMenuItems() override { return TQCAppMainForm::StdMenuItems() | extraItems; }
    TQCDataEditorIntf* DataEditor() override { return editor; }
    TQActionList* ActionList() override { return actions; }
    void DoInitApp() override {
        TQCAppMainForm::DoInitApp();
        AppControl()->FirstOwnImage = firstOwnImage;
    }
    // False leaves the tree empty. True adds one bar (code 181) with one button (code 183); the
    // casts hold because these codes create a TQCTContainer and a TQCTButton.
    bool DefaultToolbars(TQCTContainers* tree) override {
        if (!defaultToolbars) return false;
        auto* bar = static_cast<TQCTContainer*>(tree->AddChild(181));
        static_cast<TQCTButton*>(bar->AddChild(183))->SetCaption("Custom");
        return true;
    }
    void StoreToolbarLayout(TQCTContainers* tree) override {
        ++stored;
        TQCAppMainForm::StoreToolbarLayout(tree);
    }
};

// Window titles in the order the windows were asked for. The list is global because the runner
// lambda captures nothing, and it outlives a test, so SetUp empties it.
std::vector<std::string> gTextWindows;

class ItemWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string home = platform::NativePath(dir_ / "home");
        ::setenv("HOME", home.c_str(), 1);
        // The application's working folder defaults to the process's: the ID
        // counter it saves goes into the scratch folder, not where ctest runs.
        char* previous = ::getcwd(nullptr, 0);
        // getcwd allocated this buffer, hence the free below. On failure it returns null, kept
        // here as an empty string that tells TearDown to leave the folder alone.
        previousDir_ = previous ? previous : "";
        std::free(previous);
        ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
        TQAppForms forms;
        forms.HiddenCanvas = [] { return new TQHiddenCanvas(); };
        forms.FreeHiddenCanvas = [](TQHiddenCanvas* canvas) { delete canvas; };
        InstallAppForms(std::move(forms));
        InstallQtActionControler();
        gTextWindows.clear();
        platform::SetTextWindowRunner([](platform::TQRichEditDlg& dialog) {
            gTextWindows.push_back(dialog.Form()->windowTitle().toStdString());
        });
    }
    // The form goes first, while the application control and the other single instances still
    // exist. The old working folder is restored here because dir_ is destroyed only after
    // TearDown.
    void TearDown() override {
        form_.reset();
        platform::SetTextWindowRunner(nullptr);
        InstallAppForms({});
        TQAppControl::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQUniqueIDManager::ReleaseInstance();
        if (!previousDir_.empty())
            EXPECT_EQ(::chdir(previousDir_.c_str()), 0);
    }
    // The new form is constructed before the assignment deletes the old one, so a test that needs
    // a second form resets form_ first to keep the two from existing together.
    ItemForm& Make() {
        form_ = std::make_unique<ItemForm>();
        return *form_;
    }
    void Start() {
        form_->Create();
        form_->show();
        RunLoop(50);
    }
    // The form object outlives Destroy(), so a test can still read its fields afterwards, such as
    // stored.
    void Finish() {
        form_->close();
        form_->Destroy();
    }

    testsupport::ScratchRegistry registry_;
    testsupport::TempDir dir_;
    std::string previousDir_;
    std::unique_ptr<ItemForm> form_;
};

TEST_F(ItemWindow, OptionWordsAddToolsDataDictionariesAndTheItemOptions) {
    ItemForm& f = Make();
    EXPECT_EQ(f.StdMenus(), 0x1Fu);
    // Bit 0x10 is not in this word, so ReportPreviewsMenu() is null further down. The hidden menu
    // test ORs it in, 0x67 | 0x10 = 0x77, and gets the menu.
    EXPECT_EQ(f.StdMenuItems(), 0x67u);
    EXPECT_EQ(f.FormOptions(), 0x2BECu);
    Start();
    EXPECT_NE(dynamic_cast<TQCAppControl*>(f.AppControl()), nullptr);
    ASSERT_NE(f.ToolsMenu(), nullptr);
    EXPECT_TRUE(f.ToolsMenu()->menuAction()->isVisible());
    ASSERT_NE(f.DataDictionariesMenu(), nullptr);
    std::vector<std::string> items;
    // Separators and disabled entries are written into the strings, so one comparison covers
    // order, text and state.
    for (QAction* a : f.DataDictionariesMenu()->actions())
        items.push_back(a->isSeparator() ? "-" : a->text().toStdString() + (a->isEnabled() ? "" : " (disabled)"));
    const std::vector<std::string> expected = {"Data Node Information (All)", "Data Fields Detail (All)", "-",
                                               "Data Node Information (disabled)",
                                               "Data Fields Detail (disabled)"};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(f.ReportPreviewsMenu(), nullptr);
    Finish();
}

TEST_F(ItemWindow, DataDictionariesFollowTheEditorsCurrentItem) {
    FakeEditor editor;
    ItemForm& f = Make();
    Start();
    // No data editor: the per-item entries stay disabled.
    emit f.DataDictionariesMenu()->aboutToShow();
    EXPECT_FALSE(f.DataNodeInfoItem()->isEnabled());
    EXPECT_FALSE(f.DataFieldsDetailItem()->isEnabled());
    f.editor = &editor;
    // An editor without a current item gives the same result as no editor: disabled entries with
    // the plain caption.
    emit f.DataDictionariesMenu()->aboutToShow();
    EXPECT_FALSE(f.DataNodeInfoItem()->isEnabled());
    EXPECT_EQ(f.DataNodeInfoItem()->text().toStdString(), "Data Node Information");
    auto button = NewItem<TQCTButton>();
    editor.item = button.get();
    emit f.DataDictionariesMenu()->aboutToShow();
    EXPECT_TRUE(f.DataNodeInfoItem()->isEnabled());
    EXPECT_EQ(f.DataNodeInfoItem()->text().toStdString(), "Data Node Information (Button)");
    EXPECT_EQ(f.DataFieldsDetailItem()->text().toStdString(), "Data Fields Detail (Button)");
    f.DataFieldsDetailItem()->trigger();
    f.DataNodeInfoAllItem()->trigger();
    const std::string app = f.AppControl()->AppName();
    EXPECT_EQ(gTextWindows, (std::vector<std::string>{app + ": Data Nodes Fields", app + ": Data Nodes Information"}));
    Finish();
}

TEST_F(ItemWindow, ReportPreviewsStayHiddenWithoutPreviewWindows) {
    ItemForm& f = Make();
    f.extraItems = 0x10;
    Start();
    ASSERT_NE(f.ReportPreviewsMenu(), nullptr);
    emit f.ViewMenu()->aboutToShow();
    EXPECT_FALSE(f.ReportPreviewsMenu()->menuAction()->isVisible());
    Finish();
}

TEST_F(ItemWindow, ActionImagesAreRenumberedIntoSharedAndOwnImages) {
    struct Case {
        int32_t firstOwn;
        uint32_t options;
        std::vector<int> expected; // for images 1003, 3, -1, 0, 999, 1000
    };
    // With own images starting at n > 0, an index of 1000 or more is a shared image and drops by
    // 1000 (1003 to 3), 0 to 999 is an own image and rises by n (3 to 43, 999 to 1039), and -1
    // stays.
    const Case cases[] = {
        {40, 0, {3, 43, -1, 40, 1039, 0}},
        {0, 0, {1003, 3, -1, 0, 999, 1000}}, // no own images: nothing moves
    };
    for (const Case& c : cases) {
        // Renumbering rewrites the list, so each case needs a fresh one. The form points to it and
        // is reset at the end of the loop body, before the list goes.
        TQActionList list;
        for (int image : {1003, 3, -1, 0, 999, 1000}) {
            QAction* a = list.Add(new QAction, nullptr, nullptr);
            list.SetImageIndex(a, image);
        }
        ItemForm& f = Make();
        f.actions = &list;
        f.firstOwnImage = c.firstOwn;
        Start();
        std::vector<int> got;
        for (int i = 0; i < list.Count(); ++i) got.push_back(list.ImageIndex(list.Action(i)));
        EXPECT_EQ(got, c.expected) << "first own image " << c.firstOwn;
        Finish();
        form_.reset();
    }
}

TEST_F(ItemWindow, PaintPanelsTakeTheSharedCanvas) {
    ItemForm& f = Make();
    auto* holder = new QWidget(&f);
    auto panel = std::make_unique<TQPaintPanel>(holder);
    // The panel already exists when Create() runs, and the checks come before show(), so the
    // canvas must be in place by the end of Create().
    f.Create();
    ASSERT_NE(f.AppControl()->HiddenCanvas(), nullptr);
    EXPECT_EQ(panel->HiddenCanvas(), f.AppControl()->HiddenCanvas());
    EXPECT_EQ(f.PaintPanels(), std::vector<TQPaintPanel*>{panel.get()});
    f.show();
    RunLoop(20);
    Finish();
}

TEST_F(ItemWindow, UserToolbarsAreBuiltAfterShownAndStoredBeforeDestruction) {
    ItemForm& f = Make();
    f.extraOptions = foCoolBar | foUserToolbars;
    f.defaultToolbars = true;
    Start();
    ASSERT_NE(f.Toolbars(), nullptr);
    EXPECT_EQ(f.Toolbars()->GetDisplayName(), "Custom Toolbars");
    ASSERT_EQ(f.Toolbars()->GetChildCount(), 1);
    auto* bar = static_cast<TQCTContainer*>(f.Toolbars()->GetChild(0));
    ASSERT_NE(bar->Band, nullptr);
    QToolBar* shown = bar->Band->Control;
    ASSERT_NE(shown, nullptr);
    bool found = false;
    // The search goes by text because a QToolBar can have a button of its own among its children,
    // the one that opens the items that do not fit.
    for (QToolButton* b : shown->findChildren<QToolButton*>()) found = found || b->text() == "Custom";
    EXPECT_TRUE(found);
    Finish();
    EXPECT_EQ(f.stored, 1);
}

TEST_F(ItemWindow, WithoutATreeNothingIsAppliedAndWithoutTheWordsNoTree) {
    ItemForm& f = Make();
    f.extraOptions = foCoolBar | foUserToolbars;
    Start();
    ASSERT_NE(f.Toolbars(), nullptr);
    EXPECT_EQ(f.Toolbars()->GetChildCount(), 0);
    Finish();
    form_.reset();
    ItemForm& g = Make();
    g.extraOptions = foCoolBar;
    // Default tool bars are on offer, but without foUserToolbars the tree is neither built nor
    // stored.
    g.defaultToolbars = true;
    Start();
    EXPECT_EQ(g.Toolbars(), nullptr);
    Finish();
    EXPECT_EQ(g.stored, 0);
}

} // namespace
