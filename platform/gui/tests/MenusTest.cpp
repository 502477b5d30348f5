/*
 * Builds popup and main menus through the free helpers and compares two views of the result: the
 * item tree, with its captions, tags and parents, and the Qt actions that mirror it. The helpers
 * take either a menu or one of its items as the parent, so the same calls build submenus. Clicks
 * are driven through the item or through its Qt action, and counters captured by the handlers show
 * which callback ran. The last test goes as far as the painted pixels.
 */
#include "platform/gui/Menus.h"

#include "platform/gfx/Canvas.h"

#include <string>
#include <vector>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Lists direct children only; a nested level needs its own call with the submenu's item.
std::vector<std::string> Captions(TMenuItem* item) {
    std::vector<std::string> out;
    for (int i = 0; i < item->Count(); ++i) out.push_back(item->Items(i)->Caption());
    return out;
}

// What Qt shows: the texts of the menu's actions, in order.
std::vector<std::string> QtTexts(const QWidget* w) {
    std::vector<std::string> out;
    for (const QAction* a : w->actions()) out.push_back(a->text().toStdString());
    return out;
}

// Index -1 appends, so the captions run from "Item 1" upwards; an n of 0 adds nothing.
void AddNumbered(TPopupMenu& menu, int n) {
    for (int i = 1; i <= n; ++i) AddMenuItem(&menu, -1, nullptr, "Item " + std::to_string(i), nullptr, i, false, 0);
}

} // namespace

TEST(Menus, CountTrimAndPlacement) {
    TPopupMenu menu;
    EXPECT_EQ(MenuItemCount(&menu), 0);
    EXPECT_EQ(MenuItemCount(nullptr), 0);
    AddNumbered(menu, 5);
    EXPECT_EQ(MenuItemCount(&menu), 5);
    // Trimming takes the number of items to keep: 7 is more than the 5 present, so nothing goes,
    // while 2 drops the last three.
    TrimMenuItems(&menu, 7);
    EXPECT_EQ(MenuItemCount(&menu), 5);
    TrimMenuItems(&menu, 2);
    EXPECT_EQ(Captions(menu.MenuRoot()), (std::vector<std::string>{"Item 1", "Item 2"}));
    EXPECT_EQ(QtTexts(menu.QtMenu()), (std::vector<std::string>{"Item 1", "Item 2"}));

    // Two items are left here. Index 0 goes in front of them, index 1 lands right behind the new
    // first item, and 99 lies past the end and so appends.
    AddMenuItem(&menu, 0, nullptr, "Front", nullptr, 0, false, 0);
    AddMenuItem(&menu, 1, nullptr, "Second", nullptr, 0, false, 0);
    AddMenuItem(&menu, 99, nullptr, "Back", nullptr, 0, true, 3);
    EXPECT_EQ(Captions(menu.MenuRoot()), (std::vector<std::string>{"Front", "Second", "Item 1", "Item 2", "Back"}));
    EXPECT_EQ(QtTexts(menu.QtMenu()), Captions(menu.MenuRoot()));
    TMenuItem* back = menu.Items().Items(4);
    EXPECT_TRUE(back->RadioItem());
    EXPECT_EQ(back->GroupIndex, 3);
    // A radio item needs a checkable Qt action, or Qt could not show its mark.
    EXPECT_TRUE(back->QtAction()->isCheckable());

    // A menu item as the parent works on its own children.
    TMenuItem* item = menu.Items().Items(0);
    AddNumbered(menu, 0);
    AddMenuItem(item, -1, nullptr, "Sub", nullptr, 0, false, 0);
    EXPECT_EQ(MenuItemCount(item), 1);
    // Once it has a child, the item's own Qt action opens the submenu.
    EXPECT_EQ(item->QtAction()->menu(), item->QtMenu());
    // Without a parent there is nowhere to add, and the result is null rather than a loose item.
    EXPECT_EQ(AddMenuItem(nullptr, 0, nullptr, "x", nullptr, 0, false, 0), nullptr);
}

TEST(Menus, ActionsAndClickHandlers) {
    TPopupMenu menu;
    TAction action;
    action.Caption = "&Open";
    int executed = 0, clicked = 0;
    action.OnExecute = [&](TAction*) { ++executed; };
    // This item gets both an action and a click handler. The empty caption falls back to the
    // action's, and a pick runs the action's OnExecute but not the handler, hence executed 1 and
    // clicked 0 below.
    TMenuItem* bound = AddMenuItem(&menu, -1, &action, "", [&](TMenuItem*) { ++clicked; }, 0, false, 0);
    // A caption of its own wins over the action's, though the action stays shared with the item
    // above.
    TMenuItem* renamed = AddMenuItem(&menu, -1, &action, "Open again", nullptr, 0, false, 0);
    TMenuItem* plain = AddMenuItem(&menu, -1, nullptr, "Plain", [&](TMenuItem*) { ++clicked; }, 0, false, 0);
    EXPECT_EQ(bound->Caption(), "&Open");
    EXPECT_EQ(renamed->Caption(), "Open again");
    bound->QtAction()->trigger(); // as when the user picks it
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(clicked, 0);
    plain->Click();
    EXPECT_EQ(clicked, 1);
}

TEST(Menus, SeparatorsAreLinesWithoutText) {
    TPopupMenu menu;
    AddMenuItem(&menu, -1, nullptr, "Before", nullptr, 0, false, 0);
    TMenuItem* line = AddMenuItem(&menu, -1, nullptr, "-", nullptr, 0, false, 0);
    AddMenuItem(&menu, -1, nullptr, "After", nullptr, 0, false, 0);
    EXPECT_EQ(line->Caption(), "-"); // the menu's own model keeps the caption
    EXPECT_TRUE(line->QtAction()->isSeparator());
    EXPECT_TRUE(line->QtAction()->text().isEmpty());
    // The separator keeps its slot in the action list as an empty text, so positions in Qt and in
    // the model still agree.
    EXPECT_EQ(QtTexts(menu.QtMenu()), (std::vector<std::string>{"Before", "", "After"}));
    // Renamed to text, it is an item again.
    line->SetCaption("Middle");
    EXPECT_FALSE(line->QtAction()->isSeparator());
    EXPECT_EQ(QtTexts(menu.QtMenu()), (std::vector<std::string>{"Before", "Middle", "After"}));
}

TEST(Menus, ItemsFromStrings) {
    TPopupMenu menu;
    // With kind 2 a number before the comma becomes the tag: "7,Seven" gives tag 7 and caption
    // "Seven". "Eight" has no number and gets its position in the list, 1.
    AddMenuItemsFromStrings(&menu, 0, nullptr, false, 2, nullptr, {{"7,Seven"}, {"Eight"}});
    ASSERT_EQ(MenuItemCount(&menu), 2);
    EXPECT_EQ(menu.Items().Items(0)->Caption(), "Seven");
    EXPECT_EQ(menu.Items().Items(0)->Tag, 7);
    EXPECT_EQ(menu.Items().Items(1)->Caption(), "Eight");
    EXPECT_EQ(menu.Items().Items(1)->Tag, 1);

    // Index 0 appends; an index inside the menu inserts the lines in order.
    AddMenuItemsFromStrings(&menu, 0, nullptr, false, 0, nullptr, {{"Last"}});
    // "A" goes to index 1 and "B" to index 2, which pushes "Eight" from 1 to 3.
    AddMenuItemsFromStrings(&menu, 1, nullptr, false, 0, nullptr, {{"A"}, {"B"}});
    EXPECT_EQ(Captions(menu.MenuRoot()), (std::vector<std::string>{"Seven", "A", "B", "Eight", "Last"}));
    EXPECT_EQ(QtTexts(menu.QtMenu()), Captions(menu.MenuRoot()));

    // Kind 1: tags from the numbers, no binding without BindAll.
    TPopupMenu numbers;
    int clicked = 0;
    auto onClick = [&](TMenuItem*) { ++clicked; };
    // The handler is passed but stays unbound, so the click below leaves the counter at 0. The
    // list nested under "y" is dropped with this kind: that item has no children.
    AddMenuItemsFromStrings(&numbers, -1, nullptr, false, 1, onClick, {{"x", 42}, {"y", -3, {{"ignored"}}}});
    EXPECT_EQ(numbers.Items().Items(0)->Tag, 42);
    EXPECT_EQ(numbers.Items().Items(1)->Count(), 0);
    numbers.Items().Items(0)->Click();
    EXPECT_EQ(clicked, 0);
    AddMenuItemsFromStrings(&numbers, -1, nullptr, true, 1, onClick, {{"z", 1}});
    // Two items were there already, so the appended "z" is at index 2; it was added with BindAll
    // and its click reaches the handler.
    numbers.Items().Items(2)->Click();
    EXPECT_EQ(clicked, 1);
}

TEST(Menus, NestedStringListsBecomeSubmenus) {
    TPopupMenu menu;
    TAction action;
    int executed = 0;
    action.OnExecute = [&](TAction*) { ++executed; };
    const std::vector<TMenuLine> lines{
        {"Top"},
        {"Group", 0, {{"Child 1"}, {"Child 2", 0, {{"Grandchild"}}}}},
    };
    AddMenuItemsFromStrings(&menu, -1, &action, false, 0, nullptr, lines);
    TMenuItem* group = menu.Items().Items(1);
    EXPECT_EQ(group->Action(), nullptr); // a submenu is not bound
    EXPECT_EQ(Captions(group), (std::vector<std::string>{"Child 1", "Child 2"}));
    // Tags count positions within their own submenu, so the children start at 0 again although
    // "Group" itself is at position 1.
    EXPECT_EQ(group->Items(0)->Tag, 0);
    EXPECT_EQ(group->Items(1)->Tag, 1);
    EXPECT_EQ(Captions(group->Items(1)), (std::vector<std::string>{"Grandchild"}));
    EXPECT_EQ(QtTexts(group->QtMenu()), (std::vector<std::string>{"Child 1", "Child 2"}));
    // The action given for the whole list reaches the leaves inside the submenu too.
    group->Items(0)->Click();
    EXPECT_EQ(executed, 1);

    TPopupMenu all; // with BindAll the lists are not followed
    AddMenuItemsFromStrings(&all, -1, &action, true, 0, nullptr, lines);
    EXPECT_EQ(all.Items().Items(1)->Count(), 0);
    EXPECT_EQ(all.Items().Items(1)->Action(), &action);
}

TEST(Menus, FindOrCreateByPath) {
    TPopupMenu menu;
    // Both parts are missing from the empty menu, so "File" is created first and "Recent" beneath
    // it.
    TMenuItem* recent = FindMenuItem(&menu, "File|Recent", '|');
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->Caption(), "Recent");
    EXPECT_EQ(recent->Parent()->Caption(), "File");
    EXPECT_EQ(FindMenuItem(&menu, "File|Recent", '|'), recent);
    // The repeated lookup must find the existing path; a second "File" would make this 2.
    EXPECT_EQ(MenuItemCount(&menu), 1);

    TMainMenu bar;
    AddMenuItem(&bar, -1, nullptr, "&File", nullptr, 0, false, 0);
    TMenuItem* file = bar.Items().Items(0);
    EXPECT_EQ(FindMenuItem(&bar, "file", '|'), file); // '&' and case do not count
    // "FILE" matches the existing "&File", and just "Exit" is created under it, so the bar still
    // shows one entry.
    EXPECT_EQ(FindMenuItemByPath(&bar, {"FILE", "Exit"})->Parent(), file);
    EXPECT_EQ(QtTexts(bar.QtMenuBar()), (std::vector<std::string>{"&File"}));
    // An empty path has no part to look for and yields the root itself.
    EXPECT_EQ(FindMenuItem(&bar, "", '|'), bar.MenuRoot());
    // Empty parts stay empty captions.
    TMenuItem* odd = FindMenuItem(&menu, "A||B", '|');
    // "A||B" splits into "A", an empty part and "B", so the parent of "B" is the item without a
    // caption.
    EXPECT_EQ(odd->Parent()->Caption(), "");
    TrimMenuItems(&bar, 0);
    EXPECT_TRUE(bar.QtMenuBar()->actions().isEmpty());
}

TEST(Menus, WindowsCaptionsReachQtAsUnicode) {
    TPopupMenu menu;
    // The caption holds one byte per character: 0xB2 is the superscript two of the Windows code
    // page and must arrive in Qt as U+00B2. Read as UTF-8, that lone byte would be invalid.
    AddMenuItem(&menu, -1, nullptr, "Area (m\xB2)", nullptr, 0, false, 0);
    EXPECT_EQ(menu.QtMenu()->actions().at(0)->text(), QString::fromUtf8("Area (m\u00B2)"));
    EXPECT_EQ(FindMenuItem(&menu, "AREA (M\xB2)", '|'), menu.Items().Items(0));
}

// A menu's header is made an owner-drawn item after it was added (the map's
// mode menus do so): the menu then shows the drawn face in its place.
TEST(Menus, OwnerDrawAfterAddingShowsTheDrawnFace) {
    TPopupMenu menu;
    TMenuItem* header = AddMenuItem(&menu, -1, nullptr, "Header", nullptr, 0, false, 0);
    AddMenuItem(&menu, -1, nullptr, "Item", nullptr, 0, false, 0);
    header->SetOwnerDraw(
        [](TMenuItem*, TCanvas& canvas, const TRect& rect, bool) {
            canvas.Brush.Style = bsSolid;
            canvas.Brush.Color = 0x0000FF; // red
            canvas.FillRect(rect);
        },
        20);
    EXPECT_EQ(QtTexts(menu.QtMenu()), (std::vector<std::string>{"Header", "Item"})); // in its place
    // Unlike exec(), popup() returns at once, so the test can grab the menu while it is open.
    menu.QtMenu()->popup(QPoint(0, 0));
    // In this format pixels read back with full alpha, as qRgb() makes them, so the comparison
    // below can be exact.
    const QImage shot = menu.QtMenu()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    menu.QtMenu()->hide();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) red += shot.pixel(x, y) == qRgb(255, 0, 0);
    // More than 1000 red pixels are asked for, so a few stray ones cannot pass for the drawn face.
    EXPECT_GT(red, 20 * 50);
}
