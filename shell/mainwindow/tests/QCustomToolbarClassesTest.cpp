// The tool-bar tree: its four classes, and applying it to a cool bar and
// storing the cool bar's layout back.
#include "shell/mainwindow/QCustomToolbarClasses.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "foundation/objects/QObserver.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/QCoolBar.h"

namespace {

// One expected class. The class is held as a function pointer and fetched when its row is checked;
// own lists just the properties the class adds, in index order.
struct ClassRow {
    const TQCItemClass& (*cls)();
    int16_t code;
    const char* caption;
    int32_t image;
    std::vector<std::pair<std::string, std::string>> own; // tag, name of the class's own properties
};

TEST(ToolbarClasses, CodesCaptionsImagesAndPropertyTables) {
    const ClassRow rows[] = {
        {&TQCTContainers::StaticClass, 180, "Custom Toolbars", 66,
         {{"MBI", "Menu Bar Index"}, {"MBW", "Menu Bar Width"}, {"MBB", "Menu Bar Break"}}},
        {&TQCTContainer::StaticClass, 181, "Toolbar", 67,
         {{"TFB", "Flat Buttons"}, {"SHWC", "Show Captions"}, {"SHWI", "Show Images"}, {"TSH", "Show Hints"},
          {"CAPB", "Captions Below"}, {"TBI", "Toolbar Index"}, {"TBW", "Toolbar Width"}, {"TBB", "Toolbar Break"}}},
        {&TQCTSeperator::StaticClass, 182, "Seperator", 68, {{"SEPT", "Type"}, {"SEPW", "Width"}}},
        {&TQCTButton::StaticClass, 183, "Button", 69,
         {{"BUTC", "Button Caption"}, {"BUTS", "Button Style"}, {"BASN", "ActionStdName"}, {"BMSN", "MenuStdName"}}},
    };
    for (const ClassRow& row : rows) {
        const TQCItemClass& cls = row.cls();
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(cls.GetClassCode(), row.code);
        EXPECT_EQ(cls.GetClassCaption(), row.caption);
        EXPECT_EQ(cls.GetClassImageIndex(), row.image);
        EXPECT_FALSE(cls.UsesPersistentIDs());
        // A class's own properties come after the inherited ones, so their first index is the
        // total less their number. For the button that is 6 - 4 = 2.
        const int first = cls.GetPropertyCount() - static_cast<int>(row.own.size());
        // The two container classes (180 and 181) inherit three properties, the separator and the
        // button two. This also fixes the total, so an added property fails here even if the names
        // still match.
        EXPECT_EQ(first, row.code <= 181 ? 3 : 2);
        for (size_t i = 0; i < row.own.size(); ++i) {
            EXPECT_EQ(cls.GetPropertyTag(first + static_cast<int>(i)), row.own[i].first);
            EXPECT_EQ(cls.GetPropertyName(first + static_cast<int>(i)), row.own[i].second);
        }
    }
    // Child classes are compared by address, so StaticClass() has to return the same object on
    // each call. The index matters as well: in a bar, 0 is the separator and 1 the button.
    EXPECT_EQ(TQCTContainers::StaticClass().GetChildClass(0), &TQCTContainer::StaticClass());
    EXPECT_EQ(TQCTContainer::StaticClass().GetChildClass(0), &TQCTSeperator::StaticClass());
    EXPECT_EQ(TQCTContainer::StaticClass().GetChildClass(1), &TQCTButton::StaticClass());
    EXPECT_EQ(NewItem<TQCTContainers>()->GetCapabilities(), 37u);
}

TEST(ToolbarClasses, Defaults) {
    auto containers = NewItem<TQCTContainers>();
    EXPECT_EQ(containers->GetPropertyNumber(TQCTContainers::piMenuBarIndex), 0);
    EXPECT_EQ(containers->GetPropertyNumber(TQCTContainers::piMenuBarWidth), -1);
    EXPECT_TRUE(containers->GetPropertyBoolean(TQCTContainers::piMenuBarBreak));
    auto bar = NewItem<TQCTContainer>();
    EXPECT_FALSE(bar->GetPropertyBoolean(TQCTContainer::piFlatButtons));
    EXPECT_TRUE(bar->GetPropertyBoolean(TQCTContainer::piShowCaptions));
    EXPECT_TRUE(bar->GetPropertyBoolean(TQCTContainer::piShowImages));
    EXPECT_TRUE(bar->GetPropertyBoolean(TQCTContainer::piShowHints));
    EXPECT_FALSE(bar->GetPropertyBoolean(TQCTContainer::piCaptionsBelow));
    // A new bar starts at index -1, so the tests below that depend on band order give each bar its
    // index through AddBar.
    EXPECT_EQ(bar->GetPropertyNumber(TQCTContainer::piToolbarIndex), -1);
    EXPECT_EQ(bar->GetPropertyNumber(TQCTContainer::piToolbarWidth), -1);
    EXPECT_TRUE(bar->GetPropertyBoolean(TQCTContainer::piToolbarBreak));
    auto sep = NewItem<TQCTSeperator>();
    EXPECT_EQ(sep->GetPropertyString(TQCTSeperator::piType), "stDivider");
    EXPECT_EQ(sep->GetPropertyNumber(TQCTSeperator::piWidth), 10);
    auto button = NewItem<TQCTButton>();
    EXPECT_EQ(button->GetPropertyString(TQCTButton::piCaption), "");
    EXPECT_EQ(button->GetPropertyString(TQCTButton::piStyle), "ctbsButton");
    EXPECT_EQ(button->GetPropertyString(TQCTButton::piActionName), "");
    EXPECT_EQ(button->GetPropertyString(TQCTButton::piMenuName), "");
}

TEST(ToolbarClasses, SeparatorWidthIsClampedToFourToForty) {
    // Values outside the range move to the nearer end, and both ends themselves are kept. No row
    // expects the default of 10, so a write that was ignored would show up.
    const std::pair<long double, int> rows[] = {{2, 4}, {100, 40}, {4, 4}, {40, 40}, {17, 17}, {-5, 4}, {1e9, 40}};
    for (const auto& [set, got] : rows) {
        auto sep = NewItem<TQCTSeperator>();
        sep->SetPropertyNumber(TQCTSeperator::piWidth, set);
        EXPECT_EQ(sep->GetPropertyNumber(TQCTSeperator::piWidth), got) << static_cast<double>(set);
    }
}

TEST(ToolbarClasses, ListIndexPropertiesNameTheirValuesAndIgnoreOthers) {
    auto sep = NewItem<TQCTSeperator>();
    TQStringList items;
    sep->GetPropertyListItems(TQCTSeperator::piType, items);
    EXPECT_EQ(items, (TQStringList{"Divider", "Seperator"}));
    // A list property is set by its position in the list but read back as the name of the enum
    // value, so 1 gives "stSeperator" and not the "Seperator" shown in the list.
    sep->SetPropertyNumber(TQCTSeperator::piType, 1);
    EXPECT_EQ(sep->GetPropertyString(TQCTSeperator::piType), "stSeperator");
    // 2 is one past the last entry. It is ignored rather than clamped or reset, so the value from
    // the previous write stays; -1 does the same for the button style below.
    sep->SetPropertyNumber(TQCTSeperator::piType, 2);
    EXPECT_EQ(sep->Type(), stSeperator);
    auto button = NewItem<TQCTButton>();
    // The list still holds the two separator types. The comparison passes only if the call
    // replaces them instead of adding to them.
    button->GetPropertyListItems(TQCTButton::piStyle, items);
    EXPECT_EQ(items, (TQStringList{"Button", "Drop Down", "Check"}));
    button->SetPropertyNumber(TQCTButton::piStyle, 2);
    EXPECT_EQ(button->GetPropertyString(TQCTButton::piStyle), "ctbsCheck");
    button->SetPropertyNumber(TQCTButton::piStyle, -1);
    EXPECT_EQ(button->Style(), ctbsCheck);
}

TEST(ToolbarClasses, ChangesNotifyOnlyWhenTheValueDiffers) {
    auto button = NewItem<TQCTButton>();
    int changes = 0;
    // Only the address of this variable is used, as the key under which the subscription is made
    // and later removed.
    const int owner = 0;
    TQObserverManager::Instance()->Subscribe(
        &owner, button.get(),
        TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { ++changes; }, "v"), cfValue, false);
    // Two of the four writes count: the caption from empty to "Go", and the style from the first
    // entry to 1. The repeated caption changes nothing, and style 7 is out of range and ignored.
    button->SetPropertyString(TQCTButton::piCaption, "Go");
    button->SetPropertyString(TQCTButton::piCaption, "Go");
    button->SetPropertyNumber(TQCTButton::piStyle, 1);
    button->SetPropertyNumber(TQCTButton::piStyle, 7);
    EXPECT_EQ(changes, 2);
    // The handler refers to the local counter, so it must be unsubscribed before the test returns.
    // Releasing the manager then keeps its state out of later tests.
    TQObserverManager::Instance()->UnsubscribeAll(&owner);
    TQObserverManager::ReleaseInstance();
}

// --- Applying the tree -----------------------------------------------------------

class ToolbarTree : public ::testing::Test {
protected:
    // Each test starts with two bands, the menu bar's and then the standard bar's, and one known
    // action, "GOTO", with the caption "Go" and the hint "Go there".
    void SetUp() override {
        cool_ = std::make_unique<TQCoolBar>(&window_);
        menuBar_ = cool_->AddToolBar();
        standard_ = new QToolBar(&window_);
        cool_->AddBand(standard_);
        go_ = actions_.RegisterAction(0, "GOTO", "Go there", -1, "Go", nullptr, nullptr);
    }
    TQCTContainer* AddBar(TQCTContainers& tree, int index) {
        auto* bar = static_cast<TQCTContainer*>(tree.AddChild(181));
        bar->SetPropertyNumber(TQCTContainer::piToolbarIndex, index);
        return bar;
    }
    // Picks out the buttons that applying the tree has made, by their object name. Buttons that
    // QToolBar creates for itself are left out, so the counts in the tests are exact.
    static std::vector<QToolButton*> Buttons(QToolBar* bar) {
        std::vector<QToolButton*> list;
        for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (b->objectName() == "customItem") list.push_back(b);
        return list;
    }

    // Members are destroyed in reverse order, so the cool bar goes before the actions and the
    // window it was built on. Keep the window first.
    QMainWindow window_;
    TQActionControler actions_;
    std::unique_ptr<TQCoolBar> cool_;
    QToolBar* menuBar_ = nullptr;
    QToolBar* standard_ = nullptr;
    QAction* go_ = nullptr;
};

TEST_F(ToolbarTree, ButtonsFindTheirActionsAndKeepTheirCaptions) {
    auto tree = NewItem<TQCTContainers>();
    TQCTContainer* bar = AddBar(*tree, 0);
    auto* known = static_cast<TQCTButton*>(bar->AddChild(183));
    // The action was registered as "GOTO", so this also checks that the lookup ignores case.
    known->SetActionStdName("goto");
    known->SetCaption("Go!");
    auto* sep = static_cast<TQCTSeperator*>(bar->AddChild(182));
    sep->SetWidth(30);
    auto* unknown = static_cast<TQCTButton*>(bar->AddChild(183));
    // A name without an action still gives a button. It keeps its caption but has no default
    // action.
    unknown->SetActionStdName("NOSUCH");
    unknown->SetCaption("Lost");
    auto* check = static_cast<TQCTButton*>(bar->AddChild(183));
    check->SetStyle(ctbsCheck);

    tree->ApplyToCoolBar(cool_.get(), standard_, menuBar_, &actions_);
    EXPECT_EQ(bar->Band, cool_->FindBand(standard_));
    const std::vector<QToolButton*> buttons = Buttons(standard_);
    // Four children give three buttons, because the separator is not counted as one.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->defaultAction(), go_);
    // The caption set in the tree wins over the action's own "Go", while the tool tip still comes
    // from the action.
    EXPECT_EQ(buttons[0]->text().toStdString(), "Go!");
    EXPECT_EQ(buttons[0]->toolTip().toStdString(), "Go there");
    EXPECT_EQ(buttons[1]->defaultAction(), nullptr);
    EXPECT_EQ(buttons[1]->text().toStdString(), "Lost");
    EXPECT_TRUE(buttons[2]->isCheckable());
    EXPECT_EQ(standard_->height(), 22 + 4);
    // Applying again rebuilds rather than adds.
    bar->SetPropertyBoolean(TQCTContainer::piFlatButtons, true);
    tree->ApplyToCoolBar(cool_.get(), standard_, menuBar_, &actions_);
    // The buttons are collected anew because the second apply has rebuilt them; the pointers in
    // the earlier list must not be used any more.
    EXPECT_EQ(Buttons(standard_).size(), 3u);
    EXPECT_EQ(standard_->height(), 22 + 2);
    EXPECT_TRUE(Buttons(standard_)[0]->autoRaise());
}

TEST_F(ToolbarTree, MoreContainersThanBarsMakesBarsAndOrdersBandsByIndex) {
    auto tree = NewItem<TQCTContainers>();
    tree->SetPropertyNumber(TQCTContainers::piMenuBarIndex, 1);
    tree->SetPropertyNumber(TQCTContainers::piMenuBarWidth, 200);
    tree->SetPropertyBoolean(TQCTContainers::piMenuBarBreak, false);
    // The tree order a, b, c differs from the index order b, c, a, so the positions below can only
    // come from sorting by index.
    TQCTContainer* a = AddBar(*tree, 2);
    TQCTContainer* b = AddBar(*tree, 0);
    TQCTContainer* c = AddBar(*tree, 1);
    c->SetPropertyNumber(TQCTContainer::piToolbarWidth, 150);
    c->SetPropertyBoolean(TQCTContainer::piToolbarBreak, false);
    tree->ApplyToCoolBar(cool_.get(), standard_, menuBar_, &actions_);
    // The menu band and the standard band were there already; three containers need two more bars,
    // which makes 2 + 2 = 4.
    ASSERT_EQ(cool_->BandCount(), 4);
    EXPECT_EQ(a->Band->Control, standard_); // bands are filled in band order
    // Sorted by index b (0), c (1), a (2); those at or after the menu bar's
    // index go one further, behind the menu band.
    EXPECT_EQ(cool_->IndexOfBand(b->Band), 0);
    EXPECT_EQ(cool_->IndexOfBand(tree->MenuBand), 1);
    EXPECT_EQ(cool_->IndexOfBand(c->Band), 2);
    EXPECT_EQ(cool_->IndexOfBand(a->Band), 3);
    EXPECT_EQ(c->Band->Width, 150);
    EXPECT_FALSE(c->Band->Break);
    EXPECT_EQ(tree->MenuBand->Width, 200);
    EXPECT_FALSE(tree->MenuBand->Break);
}

TEST_F(ToolbarTree, SurplusBarsGoButTheStandardBarStays) {
    cool_->AddToolBar();
    cool_->AddToolBar();
    auto tree = NewItem<TQCTContainers>();
    AddBar(*tree, 0);
    tree->ApplyToCoolBar(cool_.get(), standard_, menuBar_, &actions_);
    // Four bands were there: menu, standard and two extra. One container needs one bar, so the two
    // extra ones go, and the menu band does not count as surplus.
    ASSERT_EQ(cool_->BandCount(), 2);
    EXPECT_NE(cool_->FindBand(standard_), nullptr);
    EXPECT_NE(cool_->FindBand(menuBar_), nullptr);
}

TEST_F(ToolbarTree, RelayoutKeepsWhatTheUserHid) {
    QToolBar* extra = cool_->AddToolBar();
    extra->hide();
    // After the move the hidden bar is band 0, which is why the layout checks below look at the
    // first entry.
    cool_->MoveBand(cool_->FindBand(extra), 0);
    cool_->Relayout();
    EXPECT_TRUE(extra->isHidden());
    EXPECT_FALSE(standard_->isHidden());
    EXPECT_EQ(cool_->Layout()[0], (TQCoolBand{false, false, 0}));
    // A layout read from the registry shows it again.
    cool_->SetLayout({{true, true, 120}});
    EXPECT_FALSE(extra->isHidden());
    EXPECT_EQ(cool_->Band(0)->Width, 120);
}

TEST_F(ToolbarTree, NothingWithoutACoolBar) {
    auto tree = NewItem<TQCTContainers>();
    TQCTContainer* bar = AddBar(*tree, 0);
    tree->ApplyToCoolBar(nullptr, standard_, menuBar_, &actions_);
    // Without a cool bar the call returns with the tree untouched, so both band pointers are still
    // null.
    EXPECT_EQ(bar->Band, nullptr);
    EXPECT_EQ(tree->MenuBand, nullptr);
}

TEST_F(ToolbarTree, StoreLayoutCopiesPositionsBreaksAndWidthsBack) {
    auto tree = NewItem<TQCTContainers>();
    TQCTContainer* a = AddBar(*tree, 0);
    TQCTContainer* b = AddBar(*tree, 1);
    // With the menu bar's default index of 0, both bars move one place behind it: menu 0, a 1, b
    // 2.
    tree->ApplyToCoolBar(cool_.get(), standard_, menuBar_, &actions_);
    // The user drags the bands about.
    cool_->MoveBand(tree->MenuBand, 2);
    // The first move gives a, b, menu and this one b, a, menu. Bar a is not moved itself, yet its
    // stored index has to change from 0 to 1.
    cool_->MoveBand(b->Band, 0);
    // Width and break are written straight to the bands, not to the tree, so the properties read
    // below can only have been filled by StoreLayout.
    b->Band->Width = 333;
    b->Band->Break = false;
    tree->MenuBand->Width = 99;
    tree->StoreLayout(cool_.get());
    EXPECT_EQ(tree->GetPropertyNumber(TQCTContainers::piMenuBarIndex), 2);
    EXPECT_EQ(tree->GetPropertyNumber(TQCTContainers::piMenuBarWidth), 99);
    EXPECT_EQ(b->GetPropertyNumber(TQCTContainer::piToolbarIndex), 0);
    EXPECT_EQ(b->GetPropertyNumber(TQCTContainer::piToolbarWidth), 333);
    EXPECT_FALSE(b->GetPropertyBoolean(TQCTContainer::piToolbarBreak));
    EXPECT_EQ(a->GetPropertyNumber(TQCTContainer::piToolbarIndex), 1);
    // Applying the stored tree gives the same order.
    tree->ApplyToCoolBar(cool_.get(), standard_, menuBar_, &actions_);
    EXPECT_EQ(cool_->IndexOfBand(b->Band), 0);
    EXPECT_EQ(cool_->IndexOfBand(a->Band), 1);
    EXPECT_EQ(cool_->IndexOfBand(tree->MenuBand), 2);
}

} // namespace
