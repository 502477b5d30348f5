// The option rows: heights and layout, hit tests, slider geometry, setter
// ranges and the mouse, driven as the settings view drives them.
#include <gtest/gtest.h>

#include "foundation/app/QDialogs.h"
#include "foundation/objects/QObserver.h"
#include "output/print/QCSettingsDisplayItems.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

using platform::clBtnFace;
using platform::clBtnText;

namespace {

// Owns the item list of one test. The tests keep the raw pointers the builders return and free
// none of them, so a Rows object has to outlive the rows taken from it.
struct Rows {
    std::unique_ptr<TQCSPDisplayItems> list = NewItem<TQCSPDisplayItems>();
    TQCSPDisplayItems* operator->() { return list.get(); }
};

// A press and release at one point, as the view sends them.
void Click(TQCSPDisplayItem* item, TRect r, int x, int y)
{
    // MouseDown answers with the item that wants the rest of the drag, or null when nothing is
    // held, as for a group header that folds on the press alone. Only a held item gets the
    // release.
    TQCSPDisplayItem* held = item->MouseDown(x, y, r, nullptr);
    if (held)
        held->MouseUp(x, y, r, nullptr);
}

} // namespace

// Builds one tree and changes it case by case, so the order of the table matters: each case starts
// from what the ones before it left. The last sum depends on that: 5 top border + 19 label + 0
// hidden label + 23 folded group with two bevels + 32 split row = 79, with a bottom border of 0.
TEST(SettingsDisplayItems, HeightsOfRowsGroupsAndSplitRows)
{
    Rows rows;
    // A plain group with borders 5/5/5/0 and no bevels.
    TQCSPDisplayItemGroup* outer = rows->AddGroup(nullptr, 0, 5, 5, 5, 0, "outer");
    TQCSPDIHeading* label = rows->AddLabel(outer, 19, "label", 0, clBtnFace, clBtnText, false);
    TQCSPDIHeading* hidden = rows->AddLabel(outer, 30, "hidden", 0, clBtnFace, clBtnText, false);
    hidden->SetVisible(false);
    // Starts folded, so the spacer of 40 counts for nothing until a case unfolds the group.
    TQCSPDisplayItemGroup* fold = rows->AddFoldingGroup(outer, 19, "Fold", 10, true, "fold");
    rows->AddSpacer(fold, 40);
    // The 47 given here does not decide the height: the row becomes as high as its taller side, 17
    // + 15 = 32 on the right against 17 on the left.
    TQCSPDisplayItemSplitter* split = rows->AddSplitter(outer, 47, 50, 0, 2, 0, 0);
    rows->AddLabel(split->LeftGroup(), 17, "a", 0, clBtnFace, clBtnText, false);
    rows->AddLabel(split->RightGroup(), 17, "b", 0, clBtnFace, clBtnText, false);
    rows->AddLabel(split->RightGroup(), 15, "c", 0, clBtnFace, clBtnText, false);

    struct Case {
        const char* what;
        std::function<void()> change;
        TQCSPDisplayItem* item;
        int height;
    } cases[] = {
        {"label", [] {}, label, 19},
        {"hidden label", [] {}, hidden, 0},
        {"folded group: header only", [] {}, fold, 19},
        {"unfolded group adds its children", [&] { fold->SetFoldedUp(false); }, fold, 19 + 40},
        {"bevels add two pixels a ring", [&] { fold->SetOuterBevel(1); fold->SetInnerBevel(2); }, fold, 4 + 19 + 40},
        {"folded with bevels: bevels + header", [&] { fold->SetFoldedUp(true); }, fold, 4 + 19},
        {"split row: the taller side", [] {}, split, 32},
        {"split row hidden", [&] { split->SetVisible(false); }, split, 0},
        {"outer group: borders + rows", [&] { split->SetVisible(true); }, outer, 5 + 19 + 23 + 32},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(c.item->GetDisplayHeight(), c.height) << c.what;
    }
}

// ItemAt returns the innermost item under a point and narrows the rectangle passed in to that
// item's own. For a hit on the group's border, or a miss, the rectangle comes back unchanged.
// Right and bottom edges count as inside, as (100, 54) shows, and where the two halves of the
// split row share x 50 the left one wins.
TEST(SettingsDisplayItems, HitTests)
{
    Rows rows;
    TQCSPDisplayItemGroup* group = rows->AddGroup(nullptr, 0, 2, 3, 2, 10, "group");
    TQCSPDIBtn* button = rows->AddButton(group, "Go", nullptr, 21, "button");
    // Half of the 96 pixels between the side borders is 48, so the two sides meet at 2 + 48 = 50.
    TQCSPDisplayItemSplitter* split = rows->AddSplitter(group, 20, 50, 0, 0, 0, 0);
    TQCSPDIBtn* left = rows->AddButton(split->LeftGroup(), "L", nullptr, 20, "left");
    TQCSPDIBtn* right = rows->AddButton(split->RightGroup(), "R", nullptr, 20, "right");
    // Group 0..100 x 0..54: content 2..98 x 3..44, button rows 3..24, split 24..44.
    ASSERT_EQ(group->GetDisplayHeight(), 3 + 21 + 20 + 10);
    const TRect whole{0, 0, 100, 54};

    struct Case {
        const char* what;
        int x, y;
        TQCSPDisplayItem* expected;
        TRect narrowed;
    } cases[] = {
        {"button's top-left corner", 2, 3, button, {2, 3, 98, 24}},
        {"on the left border: the group", 1, 10, group, whole},
        {"on the top border: the group", 50, 2, group, whole},
        {"left half of the split row", 20, 30, left, {2, 24, 50, 44}},
        {"right half of the split row", 70, 30, right, {50, 24, 98, 44}},
        {"split line: the left side", 50, 30, left, {2, 24, 50, 44}},
        {"bottom border: the group", 50, 48, group, whole},
        {"outside", 101, 10, nullptr, whole},
        {"outer edge included", 100, 54, group, whole},
    };
    for (const Case& c : cases) {
        // ItemAt writes to its rectangle, so each case needs a fresh copy.
        TRect r = whole;
        EXPECT_EQ(group->ItemAt(r, c.x, c.y), c.expected) << c.what;
        EXPECT_EQ(r, c.narrowed) << c.what;
    }

    // Content below the last child gives nil.
    TQCSPDisplayItemGroup* tall = rows->AddGroup(nullptr, 0, 0, 0, 0, 0, "tall");
    rows->AddSpacer(tall, 10);
    TRect r{0, 0, 100, 60};
    // The group has no borders and its one child ends at y 10, so y 30 is inside the rectangle but
    // on no row. A hit on a border differs: it gives the group itself.
    EXPECT_EQ(tall->ItemAt(r, 5, 30), nullptr);
    // A hidden right side gives the left one the whole row.
    split->RightGroup()->SetVisible(false);
    r = whole;
    EXPECT_EQ(group->ItemAt(r, 90, 30), left);
    EXPECT_EQ(r, (TRect{2, 24, 98, 44}));
    // A hidden item is never hit.
    button->SetVisible(false);
    r = whole;
    // With the button gone the split row moves up from 24..44 to 3..23, so a point that was on the
    // button now falls on the left side.
    EXPECT_EQ(group->ItemAt(r, 10, 10), left);
}

// The thumb is 9 pixels wide, which leaves 100 - 9 = 91 pixels of travel. Its left edge is 4 +
// round((position - minimum) / (maximum - minimum) * 91): for 55 in 10..100 that is 45 / 90 * 91 =
// 45.5, rounded to 46, so 50. Ticks use the same scale but start at the thumb's middle, 8: the
// value 55 gives 8 + 45.5, rounded to 54.
TEST(SettingsDisplayItems, SliderGeometry)
{
    Rows rows;
    TQCSPDISlider* slider = rows->AddSlider(nullptr, 18, 10, 100, 95, 10, nullptr, "slider");
    // Track 4..104 (100 wide): thumb offsets run 0..91, values under the pointer 8..100 inner.
    const TRect r{0, 0, 108, 18};
    EXPECT_EQ(slider->TrackRect(r), (TRect{4, 3, 104, 10}));
    struct Case {
        int min, max;
        double pos;
        int freq;
        int thumbLeft;
        std::vector<int> ticks;
    } cases[] = {
        {10, 100, 10, 10, 4, {8, 18, 28, 38, 48, 59, 69, 79, 89, 99}},
        {10, 100, 100, 10, 95, {8, 18, 28, 38, 48, 59, 69, 79, 89, 99}},
        {10, 100, 55, 45, 50, {8, 54, 99}},
        {0, 1000, 500, 1, 50, {}}, // step raised to round(1000 / 91) = 11
        {50, 50, 50, 10, 4, {}},   // minimum = maximum: thumb at the left, no ticks
        {0, 100, 50, 0, 50, {}},   // no tick frequency
    };
    for (const Case& c : cases) {
        slider->SetSliderRange(c.min, c.max, c.pos, c.freq);
        EXPECT_EQ(slider->ThumbRect(r), (TRect{c.thumbLeft, 2, c.thumbLeft + 9, 15})) << c.min << ".." << c.max;
        // This case has too many marks to list, so their number, spacing and end are checked.
        // Steps of 11 run 0, 11, ... 990, which makes 91 ticks, and the last lies at 8 + 0.99 * 91
        // = 98.09, so 98.
        if (c.min == 0 && c.max == 1000) {
            std::vector<int> ticks = slider->TickPositions(r);
            ASSERT_EQ(ticks.size(), 91u);
            EXPECT_EQ(ticks[1] - ticks[0], 1);
            EXPECT_EQ(ticks.back(), 98);
        } else {
            EXPECT_EQ(slider->TickPositions(r), c.ticks) << c.min << ".." << c.max;
        }
    }
    slider->SetSliderRange(10, 100, 95, 10);
    // The way back from pixel to value is minimum + round((x - 8) / 91 * 90), held within the
    // range. At x 54 that is 46 / 91 * 90 = 45.49, so 10 + 45 = 55; x 0 gives the minimum and x
    // 200 the maximum.
    const std::pair<int, double> values[] = {{0, 10}, {8, 10}, {9, 11}, {54, 55}, {98, 99}, {99, 100}, {100, 100}, {200, 100}};
    for (auto [x, v] : values)
        EXPECT_EQ(slider->ValueAt(x, r), v) << x;
    slider->SetSliderRange(50, 50, 50, 10);
    // With minimum and maximum equal there is no span to scale by, and the one possible value
    // comes back.
    EXPECT_EQ(slider->ValueAt(54, r), 50);
}

// Sets properties by tag and reads them back. Heights, borders, box sizes and bevels ignore a
// number out of range and keep the old value, while the folded height drops the sign and is fitted
// into 3..100. The cases share their items and run in order: after the refused 400 the height
// reads 399 because the case before stored it.
TEST(SettingsDisplayItems, SetterRanges)
{
    Rows rows;
    TQCSPDisplayItemGroup* group = rows->AddGroup(nullptr, 0, 0, 0, 0, 0, "g");
    TQCSPDIHeading* label = rows->AddLabel(nullptr, 19, "x", 0, clBtnFace, clBtnText, false);
    TQCSPDISlider* slider = rows->AddSlider(nullptr, 18, 10, 100, 95, 10, nullptr, "s");
    TQCSPDIColorBtn* colour = dynamic_cast<TQCSPDIColorBtn*>(rows->AddItem(
        nullptr, TQCSPDIColorBtn::StaticClass(), "c", "", nullptr, 21, clBtnFace, 0, clBlack, "Arial", 8, false, false, 2, 0, ""));
    // AddItem takes the class as an argument and returns a more general type, so the cast is
    // checked before the table uses the pointer.
    ASSERT_NE(colour, nullptr);
    struct Case {
        const char* what;
        TQCItem* item;
        const char* tag;
        long double set, expected;
    } cases[] = {
        {"height 399 taken", label, "DHT", 399, 399},
        {"height 400 refused", label, "DHT", 400, 399},
        {"height 0 taken", label, "DHT", 0, 0},
        {"height -1 refused", label, "DHT", -1, 0},
        {"folded height 1 gives 3", group, "FUH", 1, 3},
        {"folded height 500 gives 100", group, "FUH", 500, 100},
        {"folded height -20 gives 20", group, "FUH", -20, 20},
        {"border 99 taken", group, "IBR", 99, 99},
        {"border 100 refused", group, "IBR", 100, 99},
        {"box 7 refused", colour, "BXS", 7, 12},
        {"box 100 taken", colour, "BXS", 100, 100},
        {"maximum below minimum refused", slider, "SMAX", 5, 100},
        {"maximum pulls the position down", slider, "SMAX", 50, 50},
        {"position outside refused", slider, "SPOS", 51, 50},
        {"minimum pushes the position up", slider, "SMIN", 40, 40},
        {"rounded", label, "TXTS", 9.5, 10},
        {"bevel 4 refused", label, "OBE", 4, 0},
    };
    for (const Case& c : cases) {
        const int i = c.item->IndexOfPropertyTag(c.tag);
        c.item->SetPropertyNumber(i, c.set);
        EXPECT_EQ(c.item->GetPropertyNumber(i), c.expected) << c.what;
    }
    // The maximum of 50 pulled the position down from 95, the refused 51 left it alone, and the
    // new minimum of 40 lies below it, so it stays at 50.
    EXPECT_EQ(slider->Position(), 50);
    EXPECT_EQ(slider->Minimum(), 40);
    // The schema: counts per class, the group's computed height is read-only.
    EXPECT_EQ(label->GetPropertyCount(), 17);
    EXPECT_EQ(group->GetPropertyCount(), 24);
    EXPECT_EQ(slider->GetPropertyCount(), 21);
    EXPECT_EQ(colour->GetPropertyCount(), 19);
    EXPECT_EQ(group->GetPropertyFlags(TQCSPDisplayItem::piDisplayHeight) & pfReadOnly, pfReadOnly);
    // The four names match the bevel values 0 to 3, in line with the refusal of 4 in the table.
    TQStringList bevels;
    label->GetPropertyListItems(TQCSPDisplayItem::piOuterBevel, bevels);
    EXPECT_EQ(bevels, (TQStringList{"None", "Lowered", "Raised", "Space"}));
}

// The caller passes the rectangles in, so the rows need no real layout and one rectangle can serve
// several of them. The callback notes the sender's Text, which shows who fired and how often; the
// list is cleared between sections because they share it.
TEST(SettingsDisplayItems, MouseOnButtonsCheckBoxesAndRadioGroups)
{
    Rows rows;
    std::vector<std::string> fired;
    auto record = [&](TQCSPDisplayItem* s) { fired.push_back(s->Text()); };
    const TRect r{0, 0, 100, 15};

    TQCSPDICheckedBtn* box = rows->AddCheckBox(nullptr, "Box", record, false, 15, 10, false, "box");
    // The box lies at 4..14 x 2..12; the caption to its right.
    Click(box, r, 50, 7);
    EXPECT_FALSE(box->Checked());
    Click(box, r, 8, 7);
    EXPECT_TRUE(box->Checked());
    Click(box, r, 4, 2); // the box's corner counts
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(fired, (std::vector<std::string>{"Box", "Box"}));

    // A radio group across the two sides of a split row.
    fired.clear();
    TQCSPDisplayItemSplitter* split = rows->AddSplitter(nullptr, 30, 50, 0, 0, 0, 0);
    TQCSPDICheckedBtn* a = rows->AddRadioButton(split->LeftGroup(), "A", record, true, 15, 10, "a");
    TQCSPDICheckedBtn* b = rows->AddRadioButton(split->LeftGroup(), "B", record, false, 15, 10, "b");
    TQCSPDICheckedBtn* c = rows->AddRadioButton(split->RightGroup(), "C", record, false, 15, 10, "c");
    TQCSPDICheckedBtn* other = rows->AddRadioButton(nullptr, "Other", record, true, 15, 10, "other");
    Click(a, r, 8, 7); // already checked: nothing
    EXPECT_TRUE(fired.empty());
    Click(c, r, 8, 7);
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_TRUE(c->Checked());
    EXPECT_TRUE(other->Checked()); // outside the row: another group
    Click(b, r, 8, 7);
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(c->Checked());
    // Only the clicked button fires: A and C lose their marks without an event of their own.
    EXPECT_EQ(fired, (std::vector<std::string>{"C", "B"}));

    // A push button dragged off before release fires nothing.
    fired.clear();
    TQCSPDIBtn* button = rows->AddButton(nullptr, "Push", record, 21, "push");
    const TRect br{0, 0, 80, 21};
    // Sent by hand instead of through Click, because the moves between press and release are what
    // matters. MouseMove's result tells whether the pointer is still on the button.
    TQCSPDisplayItem* held = button->MouseDown(10, 10, br, nullptr);
    ASSERT_EQ(held, button);
    EXPECT_TRUE(button->MouseMove(80, 21, br, nullptr)); // the edge is still on it
    EXPECT_FALSE(button->MouseMove(81, 10, br, nullptr));
    EXPECT_FALSE(button->Pressed());
    EXPECT_TRUE(fired.empty());
    Click(button, br, 10, 10);
    EXPECT_EQ(fired, (std::vector<std::string>{"Push"}));

    // A slider fires once on release when the value moved, not when it came back.
    fired.clear();
    TQCSPDISlider* slider = rows->AddSlider(nullptr, 18, 10, 100, 55, 10, record, "slider");
    const TRect sr{0, 0, 108, 18};
    // On the scale of 10..100, x 99 stands for 100 and x 54 for 55, the value before the press, so
    // this drag ends where it began.
    slider->MouseDown(99, 9, sr, nullptr);
    EXPECT_TRUE(slider->MouseMove(54, 9, sr, nullptr));
    slider->MouseUp(54, 9, sr, nullptr);
    EXPECT_TRUE(fired.empty());
    // A press away from the thumb is enough to move it: at 55 the thumb covers x 50 to 59, while x
    // 8 stands for the minimum.
    slider->MouseDown(8, 9, sr, nullptr);
    slider->MouseUp(8, 9, sr, nullptr);
    EXPECT_EQ(slider->Position(), 10);
    // The slider's Text is empty, so its single event appears as an empty string.
    EXPECT_EQ(fired, (std::vector<std::string>{""}));

    // A foldable group's header folds it unless it is locked.
    TQCSPDisplayItemGroup* fold = rows->AddFoldingGroup(nullptr, 19, "Fold", 10, true, "fold");
    int folds = 0;
    fold->OnFoldChange = [&](TQCSPDisplayItem*) { ++folds; };
    const TRect fr{0, 0, 100, 19};
    // The fold changes on the press itself and nothing is held, so null comes back.
    EXPECT_EQ(fold->MouseDown(50, 5, fr, nullptr), nullptr);
    EXPECT_FALSE(fold->FoldedUp());
    fold->FoldLocked = true;
    fold->MouseDown(50, 5, fr, nullptr);
    EXPECT_FALSE(fold->FoldedUp());
    // The press on the locked header raised no event, so the count is still that of the first
    // press.
    EXPECT_EQ(folds, 1);
}

// A function takes the place of the colour dialog: it notes the colour it is offered, then answers
// with 0x0000FF and true. A click on the swatch passes the current colour in and takes the answer
// over, and the row's event follows only if the colour changed.
TEST(SettingsDisplayItems, ColourButtonsAskTheSharedDialog)
{
    Rows rows;
    uint32_t offered = 0;
    SetColorDialogRunner([&](uint32_t& colour) {
        offered = colour;
        colour = 0x0000FF;
        return true;
    });
    TQColorDialog shared;
    rows->ColorDialog = &shared;
    int events = 0;
    TQCSPDICheckedBtn* box = rows->AddCheckBox(nullptr, "Grid", [&](TQCSPDisplayItem*) { ++events; }, false, 15, 10,
                                               false, "grid");
    box->SetShowColorBox(true);
    box->SetColor(0x00FF00);
    const TRect r{0, 0, 100, 15};
    // The swatch begins 4 pixels after the check box, which ends at 14, so x 22 hits the one and
    // misses the other.
    Click(box, r, 22, 7); // the swatch at 18..28: colour, not the check
    EXPECT_EQ(offered, 0x00FF00u);
    EXPECT_EQ(box->Color(), 0x0000FF);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(events, 1);
    Click(box, r, 22, 7); // the same colour chosen again: nothing fires
    EXPECT_EQ(events, 1);
    // The runner is kept outside this test and refers to its local variables, so it has to be
    // removed before they go.
    SetColorDialogRunner(nullptr);
}

// Counts what a listener on the whole list hears while one builder runs. A builder sets several
// properties, and a split row comes with two side groups, yet a single message is expected. The
// parents are built before the subscription, so their messages do not count.
TEST(SettingsDisplayItems, OneNotificationPerBuilderCall)
{
    Rows rows;
    TQCSPDisplayItemGroup* group = rows->AddGroup(nullptr, 0, 2, 2, 2, 2, "g");
    TQCSPDisplayItemSplitter* split = rows->AddSplitter(group, 20, 50, 0, 0, 0, 0);
    int heard = 0;
    // The address of heard is the subscriber's key, and UnsubscribeAll gets the same one at the
    // end. The handler writes to heard, so the subscription must end before that variable does.
    TQObserverManager::Instance()->Subscribe(&heard, rows.list.get(),
                                             TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { ++heard; }, "count"),
                                             0xFFFF, true);
    const std::function<void()> builders[] = {
        [&] { rows->AddLabel(group, 19, "x", 0, clBtnFace, clBtnText, true); },
        [&] { rows->AddCheckBox(group, "c", nullptr, true, 15, 10, true, "c"); },
        [&] { rows->AddRadioButton(split->RightGroup(), "r", nullptr, true, 15, 10, "r"); },
        [&] { rows->AddSlider(nullptr, 18, 10, 100, 95, 10, nullptr, "s"); },
        [&] { rows->AddFoldingGroup(group, 19, "F", 10, true, "f"); },
        [&] { rows->AddSplitter(nullptr, 20, 30, 1, 2, 3, 4); },
        [&] { rows->AddButton(nullptr, "b", nullptr, 21, "b"); },
    };
    for (size_t i = 0; i < std::size(builders); ++i) {
        // Reset each time, so that the messages of one builder are not added to the next one's.
        heard = 0;
        builders[i]();
        EXPECT_EQ(heard, 1) << "builder " << i;
    }
    // Rows cannot go straight into a split row.
    EXPECT_EQ(rows->AddLabel(split, 19, "x", 0, clBtnFace, clBtnText, false), nullptr);
    TQObserverManager::Instance()->UnsubscribeAll(&heard);
}

// Paints into memory and counts black pixels by column range instead of comparing whole pictures.
// The lower limits are loose because the shape of the caption's letters depends on the font in
// use.
TEST(SettingsDisplayItems, PaintsCheckMarksAndCaptions)
{
    Rows rows;
    TQCSPDICheckedBtn* box = rows->AddCheckBox(nullptr, "Grid", nullptr, true, 15, 10, false, "box");
    platform::TBitmap32 bitmap(100, 15);
    // Pixels the row leaves unpainted stay green, so clBtnFace at (50, 1) shows that the
    // background was drawn.
    bitmap.Clear(0xFF00FF00);
    const TRect r{0, 0, 100, 15};
    // Counts black pixels from column x0 up to but not including x1, over the full height of 15.
    auto dark = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = x0; x < x1; ++x)
                n += platform::ColorFrom32(bitmap.Pixel(x, y)) == clBlack;
        return n;
    };
    box->Paint(bitmap, r, r);
    EXPECT_EQ(platform::ColorFrom32(bitmap.Pixel(50, 1)), clBtnFace);
    // Columns 5 to 12 lie within the box at 4..14 and miss its frame, so black there comes from
    // the mark.
    const int tick = dark(5, 13);
    const int caption = dark(15, 60);
    EXPECT_GT(tick, 5);
    EXPECT_GT(caption, 10);
    box->SetChecked(false);
    // The bitmap is not cleared in between, so this paint has to cover the old mark.
    box->Paint(bitmap, r, r);
    EXPECT_EQ(dark(5, 13), 0);
}
