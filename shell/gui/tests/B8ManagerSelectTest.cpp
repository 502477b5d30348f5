/*
 * Feeds clicks to the selection manager and checks what comes out: a popup menu, a message on the
 * bus, or nothing. Elements carry hit rectangles in their display lists; a click inside one
 * selects that element, and its kind and the click's action decide the outcome. Menus are caught
 * through OnPopup as joined captions, and a command is then run by passing its caption to
 * ClickMenuItem, which works on the selection left by the click before. The message bus is shared
 * by the whole process, so each recorder has to take its handlers off again when it is done.
 */
#include "shell/gui/B8ManagerSelect.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/render/QRenderElements.h"
#include "display/view/QMOMap.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/dialogs/B8GuiInfoFm.h"

namespace {

// An element of any kind; its display list is filled by the test.
class KindElement : public TQCBaseRenderElement {
public:
    using TQCBaseRenderElement::TQCBaseRenderElement;
    // Read at click time through GetElementKind, so a test can set it at any point before the
    // click.
    uint8_t Kind = 1;
    uint8_t GetElementKind() const override { return Kind; }
};

// Logs bus messages as short strings in order of arrival. The handlers capture this and are
// registered under it, so the object has to stay at one address until its destructor removes them.
struct Posts {
    std::vector<std::string> Log;
    Posts()
    {
        auto& bus = *TB8ControlerMsg::Instance();
        bus.AddItemHandler(this,
                           {msgShowInSidebar, msgMapObjectRightClicked, msgShowLayerRecord, msgShowGpsPointProperties},
                           [this](void*, void* item, int32_t value) {
                               // Logs the value and whether the item was null, not which item
                               // came: "item 5" is value 5 with some item. Tests that care about
                               // the pointer add a handler of their own.
                               Log.push_back("item " + std::to_string(value) + (item ? "" : " null"));
                           });
        bus.AddIntHandler(this, {msgShowPropertyReport},
                          [this](void*, int32_t v) { Log.push_back("report " + std::to_string(v)); });
        bus.AddTextHandler(this, {msgShowTransientCaption, msgOpenMapbook},
                           [this](void*, const std::string& t) { Log.push_back("text " + t); });
        // Both messages log the same word, so a test can tell them apart only by what it did to
        // cause them.
        bus.AddNotifyHandler(this, {msgCloseMapbook, msgShowEncumbranceLegend},
                             [this](void*) { Log.push_back("notify"); });
    }
    ~Posts() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
};

// Joins the captions with bars so that a whole menu compares as one string. A separator shows as
// "-": "Layer Properties: Roads|-|Cancel" is three entries.
std::string Captions(const std::vector<TB8SelectMenuItem>& menu)
{
    std::string s;
    for (const auto& item : menu) s += (s.empty() ? "" : "|") + item.Caption;
    return s;
}

// One layer with one hit rectangle, which the default click at 5, 5 falls into. Icons and Layer
// are declared before Select and so outlive it, and the popup callback holds this, so a rig must
// not be moved.
struct SelectRig {
    std::unique_ptr<TQMOIconProxy> Icons = NewItem<TQMOIconProxy>(nullptr, -1, "Icons");
    std::unique_ptr<KindElement> Layer = NewItem<KindElement>(nullptr, -1, "Roads");
    TB8ManagerSelect Select;
    std::vector<std::string> Popups;
    SelectRig()
    {
        // The first line turns up again as "text Page 12" when a mapbook page is opened; the
        // second is there to show that it is left out.
        Icons->SetDescription({"Page 12", "more"});
        // The tag 5 is what later appears in "item 5" and "report 5".
        Layer->GetRecorder().AddHitRect(Icons.get(), 5, TRect{0, 0, 10, 10});
        // Takes the place of the real popup menu and returns without choosing anything, so a click
        // does not block the test.
        Select.OnPopup = [this](const std::vector<TB8SelectMenuItem>& menu, TPoint) {
            Popups.push_back(Captions(menu));
        };
    }
    // Action 0 is the plain click that is shared with the zoom, 1 asks for the object's menu and 2
    // shows its name path. The last two arguments of HandleClick count the drawn and the overlay
    // elements.
    bool Click(uint8_t action, uint8_t button = 0, uint8_t shift = 0, int32_t x = 5, int32_t y = 5)
    {
        TQCBaseRenderElement* drawn[] = {Layer.get()};
        return Select.HandleClick(nullptr, nullptr, button, shift, x, y, action, drawn, 1, 0);
    }
};

// An empty Menu means that no popup may open, an empty Posts that nothing may be sent. Several
// posts would be compared run together, without a separator.
struct KindRow {
    uint8_t Kind;
    uint8_t Action;
    bool Answer;
    const char* Menu;
    const char* Posts;
};

// Kinds 7 and 10 act at once on a plain click but open a menu on action 1. Kind 4 posts its item
// and still answers false, so the answer alone does not tell whether something happened.
TEST(ManagerSelect, MenusAndPostsPerElementKind)
{
    const KindRow rows[] = {
        {1, 1, true, "Layer Properties: Roads|-|Cancel", ""},
        {14, 0, true, "Layer Properties: Roads|-|Cancel", ""},
        {2, 1, true, "Edit User Icon Layer \"Icons\"|Icon Notes..|-|Layer Properties: Roads|-|Cancel", ""},
        {3, 1, true, "Edit User Data Layer \"Icons\"|-|Layer Properties: Roads|-|Cancel", ""},
        {20, 1, true, "Select Served Data Layer \"Icons\"|-|Layer Properties: Roads|-|Cancel", ""},
        {4, 1, false, "", "item 5"},
        {7, 1, true, "Show Mapbook Page|Close Mapbook|-|Layer Properties: Roads|-|Cancel", ""},
        {7, 0, true, "", "text Page 12"},
        {9, 1, true, "Layer Properties: Roads|-|Cancel", ""},
        {10, 1, true,
         "Property Report..|Legal && Title Information..|Encumbrance Legend..|-|Layer Properties: Roads|-|Cancel", ""},
        {10, 0, true, "", "report 5"},
        {11, 1, true, "Coordinate Grid Properties|-|Cancel", ""},
        {12, 1, true, "Scale Bar Properties|-|Cancel", ""},
        {25, 1, true, "-|Layer Properties: Roads|-|Cancel", ""},
        {0, 1, false, "", ""},
        {5, 1, false, "", ""},
        {16, 1, false, "", ""},
        {129, 1, true, "Layer Properties: Roads|-|Cancel", ""}, // only the low seven bits count
    };
    for (const KindRow& row : rows) {
        // Kind times ten plus action names the row in a failure: 140 is kind 14 with action 0,
        // 1291 is kind 129 with action 1.
        SCOPED_TRACE(int(row.Kind) * 10 + row.Action);
        SelectRig rig;
        // Created anew for each row, so that the log holds this row's messages alone.
        Posts posts;
        rig.Layer->Kind = row.Kind;
        EXPECT_EQ(rig.Click(row.Action), row.Answer);
        EXPECT_EQ(rig.Popups.empty() ? "" : rig.Popups.front(), std::string(row.Menu));
        std::string log;
        for (const auto& l : posts.Log) log += l;
        EXPECT_EQ(log, row.Posts);
    }
}

// One click serves all the commands, since the selection stays after a command has run. The last
// post carries 7, the layer's kind, and not the hit's tag 5; the unknown caption answers false and
// posts nothing.
TEST(ManagerSelect, MenuCommandsPost)
{
    SelectRig rig;
    Posts posts;
    rig.Layer->Kind = 7;
    rig.Click(1);
    EXPECT_TRUE(rig.Select.ClickMenuItem("Show Mapbook Page"));
    EXPECT_TRUE(rig.Select.ClickMenuItem("Close Mapbook"));
    EXPECT_TRUE(rig.Select.ClickMenuItem("Layer Properties: Roads"));
    EXPECT_FALSE(rig.Select.ClickMenuItem("Nothing"));
    EXPECT_EQ(posts.Log, (std::vector<std::string>{"text Page 12", "notify", "item 7"}));
}

// The grid and the road layer both cover the point 5, 5, so only the search order decides between
// them.
TEST(ManagerSelect, OverlayHitsComeBeforeQueueHits)
{
    SelectRig rig;
    auto grid = NewItem<KindElement>(nullptr, -1, "Grid");
    grid->Kind = 11;
    grid->GetRecorder().AddHitRect(grid.get(), 0, TRect{0, 0, 10, 10});
    TQCBaseRenderElement* overlay[] = {grid.get()};
    TQCBaseRenderElement* drawn[] = {rig.Layer.get()};
    EXPECT_TRUE(rig.Select.HandleClick(nullptr, overlay, 0, 0, 5, 5, 1, drawn, 1, 1));
    EXPECT_EQ(rig.Select.GetElement(), grid.get());
    ASSERT_EQ(rig.Popups.size(), 1u);
    EXPECT_EQ(rig.Popups[0], "Coordinate Grid Properties|-|Cancel");
}

// Where two layers overlap, the click picks the object of the layer drawn
// last (on top); where only the lower one lies, that one.
TEST(ManagerSelect, OverlappingLayersGiveTheTopLayersObject)
{
    SelectRig rig;
    auto lowObject = NewItem<TQMOIconProxy>(nullptr, -1, "Low");
    auto highObject = NewItem<TQMOIconProxy>(nullptr, -1, "High");
    auto low = NewItem<KindElement>(nullptr, -1, "Lower");
    auto high = NewItem<KindElement>(nullptr, -1, "Upper");
    low->Kind = high->Kind = 3;
    // The lower rectangle is 20 wide and the upper one 10, so x 5 lies in both and x 15 in the
    // lower one alone.
    low->GetRecorder().AddHitRect(lowObject.get(), 1, TRect{0, 0, 20, 10});
    high->GetRecorder().AddHitRect(highObject.get(), 2, TRect{0, 0, 10, 10});
    TQCBaseRenderElement* drawn[] = {low.get(), high.get()};
    const struct { int x; KindElement* layer; const char* menu; } rows[] = {
        {5, high.get(), "Edit User Data Layer \"High\"|-|Layer Properties: Upper|-|Cancel"},
        {15, low.get(), "Edit User Data Layer \"Low\"|-|Layer Properties: Lower|-|Cancel"},
    };
    for (const auto& row : rows) {
        // Emptied for each row, because the check below expects exactly one popup per click.
        rig.Popups.clear();
        EXPECT_TRUE(rig.Select.HandleClick(nullptr, nullptr, 0, 0, row.x, 5, 1, drawn, 2, 0));
        EXPECT_EQ(rig.Select.GetElement(), row.layer) << row.x;
        ASSERT_EQ(rig.Popups.size(), 1u);
        EXPECT_EQ(rig.Popups[0], row.menu);
    }
}

// The path runs from the outermost parent shown down to the object. With Root, Data, Folder and
// Icons in line, Root is dropped and "..." stands in its place. The click answers false although
// it posted the caption.
TEST(ManagerSelect, ShowsNamePathWithoutMenu)
{
    SelectRig rig;
    Posts posts;
    auto root = NewItem<TQC>(nullptr, -1, "Root");
    auto data = NewItem<TQC>(nullptr, -1, "Data");
    auto folder = NewItem<TQC>(nullptr, -1, "Folder");
    data->SetParent(root.get());
    folder->SetParent(data.get());
    rig.Icons->SetParent(folder.get());
    EXPECT_FALSE(rig.Click(2));
    EXPECT_TRUE(rig.Popups.empty());
    ASSERT_EQ(posts.Log.size(), 1u);
    EXPECT_EQ(posts.Log[0], "text ...Data | Folder | Icons");
    // The unique_ptrs own these items too, so the tree links are undone before the pointers
    // release them.
    rig.Icons->SetParent(nullptr);
    folder->SetParent(nullptr);
    data->SetParent(nullptr);
}

TEST(ManagerSelect, OnlyPreciseOrPlainLeftClicksAreHandled)
{
    SelectRig rig;
    Posts posts;
    EXPECT_FALSE(rig.Click(0, 1));                 // right button in the zoom path
    EXPECT_FALSE(rig.Click(0, 0, 1));              // Shift held
    EXPECT_FALSE(rig.Click(0, 0, 4));              // Ctrl held
    EXPECT_TRUE(rig.Click(0, 0, 8));               // the left-button flag alone
    // Of the four clicks so far, the accepted one alone opened a menu.
    EXPECT_EQ(rig.Popups.size(), 1u);
    EXPECT_FALSE(rig.Select.HandleClick(nullptr, nullptr, 0, 0, 5, 5, 1, nullptr, 0, 0)); // no drawn list
}

// A renderer that only keeps its background colour.
struct ColorRenderer : TQMOAbsMapRenderer {
    int32_t Color = 0x00FFFFFF;
    int32_t GetBackgroundColor() const override { return Color; }
    void SetBackgroundColor(int32_t c) override { Color = c; }
    void InvalidateViews() override {}
    std::vector<TQCBaseRenderElement*> Drawn;
    // Gives null when the list is empty, the same as a renderer that has drawn nothing, and must
    // agree with GetDrawnCount.
    TQCBaseRenderElement* const* GetDrawnElements() const override { return Drawn.empty() ? nullptr : Drawn.data(); }
    int32_t GetDrawnCount() const override { return int32_t(Drawn.size()); }
    void AddView(TQMOBaseMapper*) override {}
    void RemoveView(TQMOBaseMapper*) override {}
    void Render(TQMOPaintStruc&, bool) override {}
    void PaintOnCanvas(TQMOPaintStruc&) override {}
};

// Answers dialogs from preset values instead of opening windows, and keeps what it was asked for
// the test to read.
struct ScriptedDialogs : TQDialogService {
    uint32_t Pick = 0x00123456;
    bool Confirm = true;
    uint32_t StartedWith = 0;
    std::vector<std::string> Boxes;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override
    {
        Boxes.push_back(text);
        return TQMsgResult::OK;
    }
    bool ExecuteColorDialog(TQColorDialogState& state) override
    {
        // Taken before Pick overwrites the state, so it holds the colour the caller offered. With
        // Confirm off the state is left alone, as when a user cancels.
        StartedWith = state.Color;
        if (Confirm) state.Color = Pick;
        return Confirm;
    }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// The point 50, 50 lies outside the layer's 10 by 10 rectangle, so the click finds no object and
// the background menu is offered instead. The dialog has to start from the renderer's present
// colour, white here, and a cancelled dialog must leave the colour last chosen.
TEST(ManagerSelect, BackgroundMenuChangesTheQueueColour)
{
    SelectRig rig;
    ColorRenderer renderer;
    ScriptedDialogs dialogs;
    TQColorDialogState state;
    rig.Select.Dialogs = &dialogs;
    rig.Select.ColorState = &state;
    TQMOMap map;
    map.AttachRenderer(&renderer, &rig.Select);
    TQCBaseRenderElement* drawn[] = {rig.Layer.get()};
    // A plain click on empty map is left to the zoom.
    EXPECT_FALSE(rig.Select.HandleClick(&map, nullptr, 0, 0, 50, 50, 0, drawn, 1, 0));
    EXPECT_TRUE(rig.Select.HandleClick(&map, nullptr, 0, 0, 50, 50, 1, drawn, 1, 0));
    ASSERT_EQ(rig.Popups.size(), 1u);
    EXPECT_EQ(rig.Popups[0], "Change Background Color..|-|Cancel");
    EXPECT_TRUE(rig.Select.ClickMenuItem("Change Background Color.."));
    EXPECT_EQ(dialogs.StartedWith, 0x00FFFFFFu);
    EXPECT_EQ(renderer.Color, 0x00123456);
    dialogs.Confirm = false;
    rig.Select.ClickMenuItem("Change Background Color..");
    EXPECT_EQ(renderer.Color, 0x00123456);
    // With this switch off, even action 1 on empty map is not handled.
    rig.Select.BackgroundMenuEnabled = false;
    EXPECT_FALSE(rig.Select.HandleClick(&map, nullptr, 0, 0, 50, 50, 1, drawn, 1, 0));
    map.DetachRenderer();
}

// The manager gets no element list from the test here; it comes from the renderer attached to the
// map. Kind 10 is used because its plain click posts "report 5" without a menu.
TEST(ManagerSelect, MapHandsItsClicksToTheManager)
{
    SelectRig rig;
    Posts posts;
    ColorRenderer renderer;
    renderer.Drawn = {rig.Layer.get()};
    rig.Layer->Kind = 10;
    TQMOMap map;
    map.AttachRenderer(&renderer, &rig.Select);
    EXPECT_TRUE(map.SelectAt(0, 0, 5, 5, 0));
    EXPECT_EQ(posts.Log, (std::vector<std::string>{"report 5"}));
    EXPECT_FALSE(map.SelectAt(1, 0, 5, 5, 0));
    map.DetachRenderer();
}

// The layer is given nothing but a name, and both tag 0 and tag 3 must come out as record -1,
// which "View SHP Data" then posts as its value.
TEST(ManagerSelect, ShapefileRecordOutsideTheBlockIsMinusOne)
{
    SelectRig rig;
    Posts posts;
    // The layer travels as a TQCItem*, the one type the table viewer reads.
    std::vector<void*> items;
    // A second handler for the same message, registered under the address of items, because Posts
    // does not keep the pointer.
    TB8ControlerMsg::Instance()->AddItemHandler(&items, {msgShowLayerRecord},
                                                [&items](void*, void* item, int32_t) { items.push_back(item); });
    auto shp = NewItem<TB8RenderElementSHPVectorLayer>(nullptr, -1, "Shapes");
    for (int32_t tag : {0, 3}) {
        // Removes the rectangle of the round before, so that just one tag lies under the click.
        shp->GetRecorder().Clear(false);
        shp->GetRecorder().AddHitRect(shp.get(), tag, TRect{0, 0, 10, 10});
        TQCBaseRenderElement* drawn[] = {shp.get()};
        EXPECT_TRUE(rig.Select.HandleClick(nullptr, nullptr, 0, 0, 5, 5, 1, drawn, 1, 0));
        EXPECT_EQ(rig.Popups.back(), "View SHP Data|Make Editable|-|Layer Properties: Shapes|-|Cancel");
        EXPECT_EQ(rig.Select.GetSHPRecordNumber(), -1);
        EXPECT_TRUE(rig.Select.ClickMenuItem("View SHP Data"));
    }
    EXPECT_EQ(posts.Log, (std::vector<std::string>{"item -1", "item -1"}));
    // Done ahead of the ASSERT below, which leaves the test on failure and would otherwise let the
    // handler outlive the vector it refers to.
    TB8ControlerMsg::Instance()->RemoveHandlers(&items);
    ASSERT_EQ(items.size(), 2u);
    for (void* item : items) {
        // The bus carries a void pointer, so the receiver must cast back to the very type the
        // sender cast from. A base class can lie at another address than the whole object, hence
        // the cast to TQCItem first.
        EXPECT_EQ(item, static_cast<void*>(static_cast<TQCItem*>(shp.get())));
        EXPECT_EQ(dynamic_cast<TB8RenderElementSHPVectorLayer*>(static_cast<TQCItem*>(item)), shp.get());
    }
}

// The selected object is an icon proxy, which cannot be converted. The command still counts as
// handled and answers true; the failure shows in the message box alone.
TEST(ManagerSelect, MakeEditableFailureSaysSo)
{
    SelectRig rig;
    ScriptedDialogs dialogs;
    rig.Select.Dialogs = &dialogs;
    rig.Layer->Kind = 13;
    rig.Click(1);
    EXPECT_TRUE(rig.Select.ClickMenuItem("Make Editable"));
    ASSERT_EQ(dialogs.Boxes.size(), 1u);
    EXPECT_EQ(dialogs.Boxes[0], "Conversion failed (selected object not a supported user data type)");
}

// The menu and the notes window show the program's Windows-1252 names as
// the characters they are.
TEST(ManagerSelect, MenuCaptionsAndNotesTitleInTheProgramsCodePage)
{
    SelectRig rig;
    rig.Icons->SetDisplayName("Caf\xE9");
    rig.Icons->SetDescription({"Cr\xE8me"});
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "ad" of "ads" would become part of the character code.
    rig.Layer->SetDisplayName("R\xF6" "ads");
    rig.Layer->Kind = 2;
    rig.Select.OnPopup = nullptr; // the real popup menu
    QStringList shown;
    // Runs from the event loop while the menu is open. If no menu is up yet it queues itself
    // again; otherwise it reads the captions, without separators, and closes the menu so that
    // Click can return.
    std::function<void()> readMenu = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            QTimer::singleShot(0, readMenu);
            return;
        }
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) shown << action->text();
        menu->close();
    };
    // Has to be queued before the click, since the test gets control back only after the menu has
    // closed.
    QTimer::singleShot(0, readMenu);
    EXPECT_TRUE(rig.Click(1));
    EXPECT_EQ(shown.join('|').toStdString(),
              "Edit User Icon Layer \"Caf\u00E9\"|Icon Notes..|Layer Properties: R\u00F6ads|Cancel");

    std::string title, text;
    // Receives the notes dialog in place of a modal run, so its title and text can be read without
    // anyone closing it.
    rig.Select.OnShowModal = [&](QDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        text = rig.Select.GetInfoForm()->Memo->toPlainText().toStdString();
    };
    EXPECT_TRUE(rig.Select.ClickMenuItem("Icon Notes.."));
    EXPECT_EQ(title, "Notes: Caf\u00E9");
    EXPECT_EQ(text, "Cr\u00E8me");
}

} // namespace
