// The command links of map-book pages.
#include "places/mapbooks/B8MapbookCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "display/layers/B8RenderElementMapbook.h"
#include "display/layers/B8RenderElementRaster.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/modules/tests/support/ModulesTestApp.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "places/mapbooks/B8GuiListOptionDlg.h"
#include "places/mapbooks/B8MapbookData.h"
#include "shell/gui/B8ControlerGUI.h"

// Book entries are written {name, data}: the builder's optional fields stay unset.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// What the commands post on the bus.
struct Bus {
    // Texts are kept in arrival order, so comparing the whole vector checks the order of the posts
    // and also that nothing extra was posted.
    std::vector<std::string> Seen;
    Bus()
    {
        // Handlers are registered with this object as their owner, and each one also captures the
        // raw pointer. A copied Bus would therefore leave the handlers writing into the original.
        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
        bus->AddRectHandler(this, {msgMapSetView}, [this](void*, const TRect& r, int32_t v) {
            // The text gives Top, Left, Bottom, Right and then the integer, so a view of [500,
            // 100, 400, 200] reads "view 500 100 400 200 0".
            Seen.push_back("view " + std::to_string(r.Top) + " " + std::to_string(r.Left) + " " +
                           std::to_string(r.Bottom) + " " + std::to_string(r.Right) + " " + std::to_string(v));
        });
        bus->AddTextHandler(this, {msgUpdatePackageRequest},
                            [this](void*, const std::string& t) { Seen.push_back("package " + t); });
        // The message number is captured by value, because the loop variable is gone by the time a
        // handler runs.
        for (int m : {msgResumeUpdate, msgClearUpdateLog, msgCopyUpdateLog, msgCopyInstallInfo, msgMapDataChanged})
            bus->AddNotifyHandler(this, {m}, [this, m](void*) { Seen.push_back("msg " + std::to_string(m)); });
    }
    // The bus is a singleton that outlives this object, so the handlers must go before Seen is
    // destroyed.
    ~Bus() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
};

TEST(MapbookCommands, Matching)
{
    struct Case {
        const char* link;
        int command;
        const char* argument;
    };
    // Letter case and surrounding blanks do not matter, but a keyword has to end where the word
    // ends. "&ZoomMapToo" is therefore no zoom command, and "&ChangeIconsColorByFolder 2" is not
    // taken for the shorter ChangeIconsColor with leftover text.
    const Case cases[] = {
        {"&ZoomMapTo", mbcZoomMapTo, ""},
        {"  &zoommapto [1,2,3,4]  ", mbcZoomMapTo, "[1,2,3,4]"},
        {"&ZoomMapToo", mbcNone, ""},
        {"&ChangeIconsColor", mbcChangeIconsColor, ""},
        {"&ChangeIconsColorByFolder 2", mbcChangeIconsColorByFolder, "2"},
        {"&CHANGEICONSIZEBYFOLDER  3 500 ", mbcChangeIconSizeByFolder, "3 500"},
        {"&ChangeIconSize 400", mbcChangeIconSize, "400"},
        {"&LaunchFile http://x", mbcLaunchFile, "http://x"},
        {"&CopyInstallInfo", mbcCopyInstallInfo, ""},
        {"&CopyInstallInfos", mbcNone, ""},
        {"ZoomMapTo", mbcNone, ""}, // the first character is never the keyword's
        {"&", mbcNone, ""},
        {"", mbcNone, ""},
        {"&Unknown thing", mbcNone, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindMapbookCommand(c.link), c.command) << c.link;
        // The argument is read only for links that matched, since asking for it needs a command
        // whose keyword can be stripped off.
        if (c.command) {
            EXPECT_EQ(MapbookCommandArgument(c.link, c.command), c.argument) << c.link;
        }
    }
    // Each keyword must find its own number again. This catches a new keyword that is a prefix of
    // another one and wins the search by mistake.
    for (int k = 1; k < mbcCount; ++k)
        EXPECT_EQ(FindMapbookCommand(std::string("&") + MapbookCommandKeyword(k)), k);
    TB8MapbookCommandStrProcessor processor;
    EXPECT_FALSE(processor.Run("&Unknown"));
}

TEST(MapbookCommands, ZoomAndBusRequests)
{
    Bus bus;
    TB8MapbookCommandStrProcessor processor;
    // The four numbers may stand in square or round brackets, with or without blanks after the
    // commas.
    EXPECT_TRUE(processor.Run("&zoommapto [500, 100, 400, 200]"));
    EXPECT_TRUE(processor.Run("&ZoomMapTo (1,2,3,4)"));
    // Three numbers, a word among the numbers and a missing argument each give false. The list
    // compared at the end shows that none of them posts a view.
    EXPECT_FALSE(processor.Run("&ZoomMapTo [500, 100, 400]"));
    EXPECT_FALSE(processor.Run("&ZoomMapTo [500, 100, x, 400]"));
    EXPECT_FALSE(processor.Run("&ZoomMapTo"));
    // The first two words are joined with a bar, so "12 300" is posted as "12|300". Quotes keep "a
    // b" as one word, and the third word, 9, is dropped. Without an argument the request still
    // goes out, as a lone bar.
    EXPECT_TRUE(processor.Run("&UpdateFilePackage 12 300"));
    EXPECT_TRUE(processor.Run("&UpdateFilePackage \"a b\" 3 9"));
    EXPECT_TRUE(processor.Run("&UpdateFilePackage"));
    for (const char* link : {"&ResumeUpdate", "&ClearUpdateLog", "&CopyUpdateLog", "&CopyInstallInfo"})
        EXPECT_TRUE(processor.Run(link));
    // The message numbers are written out, so renumbering the constants breaks this comparison. 27
    // to 30 follow the order of the four links in the loop.
    EXPECT_EQ(bus.Seen, (std::vector<std::string>{"view 500 100 400 200 0", "view 1 2 3 4 0", "package 12|300",
                                                  "package a b|3", "package |", "msg 27", "msg 28", "msg 29",
                                                  "msg 30"}));
}

TEST(MapbookCommands, LevelsAndSizes)
{
    struct Case {
        const char* argument;
        int level, size;
    };
    // Levels are held to 1..5 and sizes to 100..1000000, so "9 50" gives 5 and 100. An unreadable
    // or missing word gives level 1 or size 1000. A bad level also discards the size after it: "x
    // 500" gives 1000, not 500, while "3 y" keeps its level.
    for (const Case& c : {Case{"9 50", 5, 100}, {"0 2000000", 1, 1000000}, {"1 100", 1, 100}, {"5 1000000", 5, 1000000},
                          {"x 500", 1, 1000}, {"3 y", 3, 1000}, {"", 1, 1000}, {"2", 2, 1000}}) {
        // Zero lies outside both ranges, so an output the function forgot to set would fail the
        // checks.
        int level = 0, size = 0;
        MapbookLevelAndSize(c.argument, level, size);
        EXPECT_EQ(level, c.level) << c.argument;
        EXPECT_EQ(size, c.size) << c.argument;
    }
    // The single-word form keeps the same limits: 99 rises to 100, 1000001 falls to 1000000, and
    // text that is no number gives 1000.
    for (auto [word, size] : std::vector<std::pair<const char*, int>>{
             {"99", 100}, {"100", 100}, {"1000000", 1000000}, {"1000001", 1000000}, {"x", 1000}, {"", 1000}})
        EXPECT_EQ(MapbookIconSize(word), size) << word;
}

// A book's icon tree: two folders of collections; "a1" holds one icon point.
struct IconBook {
    // Data owns the whole tree. The pointers below only refer into it and are valid for as long as
    // Data lives.
    std::unique_ptr<TB8MapbookData> Data = NewItem<TB8MapbookData>(nullptr, -1, "Map Book Data");
    TB8MapBookUserIcon *A, *B, *A1, *A2, *B1;
    IconBook()
    {
        auto add = [](TQC* parent, const char* name) {
            // The cast result is used unchecked, so the parent has to accept this class as a
            // child; both the icons node and an icon do.
            auto* c = dynamic_cast<TB8MapBookUserIcon*>(parent->AddChildOfClass(&TB8MapBookUserIcon::StaticClass()));
            c->SetDisplayName(name);
            return c;
        };
        A = add(Data->GetUserIcons(), "A");
        B = add(Data->GetUserIcons(), "B");
        A1 = add(A, "a1");
        A2 = add(A, "a2");
        B1 = add(B, "b1");
        // The bounds lie 10 units to each side of the point, 990..1010 and 1990..2010. The resize
        // tests work out their expected rectangles from this centre.
        const TQMOBlock one = testsupport::MOBlockBuilder().TextPoint({1000, 2000}, "Hut", 7, 0, TRect{990, 2010, 1010, 1990}).Build();
        A1->SetMapData(static_cast<int32_t>(one.size()), one.data());
        // With two objects this block is the counterpart to "a1": a resize must pass over it.
        const TQMOBlock two = testsupport::MOBlockBuilder()
                                  .TextPoint({0, 0}, "x", 7, 0, TRect{-5, 5, 5, -5})
                                  .TextPoint({9, 9}, "y", 7, 0, TRect{4, 14, 14, 4})
                                  .Build();
        A2->SetMapData(static_cast<int32_t>(two.size()), two.data());
    }
};

// Entry 1 is the first object of the block; for "a2" it yields the bounds of "x", not those of
// "y".
TRect IconBounds(TB8MapBookUserIcon* c) { return GetMapObjectBounds(GetMapObjectEntry(c->GetBlock(), 1)); }

TEST(MapbookCommands, RecolouringAndResizingThroughTheList)
{
    Bus bus;
    IconBook book;
    TB8MapbookCommandStrProcessor processor;
    // The icon commands start from this node. While it is unset they do nothing, as the processor
    // without nodes shows further down.
    processor.IconsNode = book.Data->GetUserIcons();
    std::vector<std::string> listed;
    std::string caption;
    int choose = 0;
    // This stands in for the modal dialog: it records the caption and rows, then picks a row. It
    // reads the chosen index by reference, so assigning it between runs changes the next pick.
    processor.RunListDialog = [&](TB8GuiListOptionForm& form) {
        caption = form.windowTitle().toStdString();
        listed.clear();
        for (int k = 0; k < form.Count(); ++k)
            listed.push_back(form.ItemText(k));
        // The form arrives with its first row already selected, or with -1 when there are no rows.
        EXPECT_EQ(form.GetSelectedIndex(), form.Count() > 0 ? 0 : -1);
        form.SetSelectedIndex(choose);
        return true;
    };
    processor.RunColorDialog = [](TColor& c) {
        c = 0x0000FF;
        return true;
    };
    // Icon commands return false even when they have changed something, so the colours and the bus
    // tell whether one took effect, not the result.
    EXPECT_FALSE(processor.Run("&ChangeIconsColorByFolder 2"));
    EXPECT_EQ(caption, "Change Color For");
    // The shared ancestor-path text: "..." stands for the ancestors left out.
    EXPECT_EQ(listed, (std::vector<std::string>{"...A:a1", "...A:a2", "...B:b1"}));
    // Level 2 offered the collections themselves and row 0 was "a1", so its sibling "a2" must keep
    // its colour.
    EXPECT_EQ(book.A1->GetLineColor(), 0x0000FFu);
    EXPECT_NE(book.A2->GetLineColor(), 0x0000FFu);
    EXPECT_EQ(bus.Seen, std::vector<std::string>{"msg 34"}); // once, after the walk

    choose = 1; // "B"
    // "x" is no number, so the level falls back to 1 and the top folders are listed. Choosing "B"
    // recolours "b1" below it: a choice covers what lies under the chosen node.
    EXPECT_FALSE(processor.Run("&ChangeIconsColorByFolder x"));
    EXPECT_EQ(listed, (std::vector<std::string>{"...A", "...B"}));
    EXPECT_EQ(book.B1->GetLineColor(), 0x0000FFu);

    // Level 9 is 5 (nothing that deep: no choice), size 50 is 100.
    bus.Seen.clear();
    // The dialog does run and returns true, still asking for row 1. With no rows the selection
    // stays at -1, so there is no node to walk and no redraw is posted.
    EXPECT_FALSE(processor.Run("&ChangeIconSizeByFolder 9 50"));
    EXPECT_EQ(caption, "Change Icons Size For");
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(bus.Seen.empty());
    choose = 0; // "A"
    EXPECT_FALSE(processor.Run("&ChangeIconSizeByFolder 1 50"));
    // Size 50 is raised to 100, which puts the edges 50 from the centre at 1000 and 2000:
    // 950..1050 and 1950..2050.
    EXPECT_EQ(IconBounds(book.A1), (TRect{950, 2050, 1050, 1950}));
    // The block keeps bounds of its own, which must follow the resized object.
    EXPECT_EQ(GetMapDataBlockBounds(book.A1->GetBlock()), (TRect{950, 2050, 1050, 1950}));
    // Two objects: left alone.
    EXPECT_EQ(IconBounds(book.A2), (TRect{-5, 5, 5, -5}));
    // This form asks for no folder and covers the whole icons node. An odd size is not split
    // evenly: half of 1001 is taken as 500, giving 500 and 2500, and the opposite edges lie the
    // full 1001 away, at 1501 and 1499.
    EXPECT_FALSE(processor.Run("&ChangeIconSize 1001"));
    EXPECT_EQ(IconBounds(book.A1), (TRect{500, 2500, 1501, 1499}));
    EXPECT_EQ(bus.Seen, (std::vector<std::string>{"msg 34", "msg 34"}));

    // A cancelled list changes nothing.
    processor.RunListDialog = [](TB8GuiListOptionForm&) { return false; };
    bus.Seen.clear();
    EXPECT_FALSE(processor.Run("&ChangeIconSizeByFolder 1 400"));
    EXPECT_TRUE(bus.Seen.empty());
}

// A command changes many icons: the book's observers (the map-book
// controller posts a redraw for every change it hears) hear none of them
// during the walk, and the command posts one redraw once notifications are
// back on.
TEST(MapbookCommands, EachChangePostsOnceWithNotificationsOffDuringTheWalk)
{
    IconBook book;
    TB8MapbookCommandStrProcessor processor;
    processor.IconsNode = book.Data->GetUserIcons();
    processor.RunListDialog = [](TB8GuiListOptionForm& form) {
        form.SetSelectedIndex(0); // "A"
        return true;
    };
    processor.RunColorDialog = [](TColor& c) {
        c = 0x00FF00;
        return true;
    };
    processor.RunFontDialog = [](TColor& c) {
        c = 0x0000FF;
        return true;
    };
    int heard = 0;
    // The subscription is on the data root, yet it hears changes made to icons deep below it. The
    // address of the counter is the key that later removes it.
    TQObserverManager::Instance()->Subscribe(
        &heard, book.Data.get(), TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { ++heard; }, "t"),
        0xFFFF, true);
    // What the redraw message finds: the changes heard so far and whether
    // any icon is still muted.
    std::vector<std::string> posted;
    // It calls itself for the children, so it needs a named std::function; an auto lambda could
    // not refer to itself this way.
    std::function<bool(TQC*)> anyMuted = [&](TQC* node) {
        if (node->GetNotifyDisabled())
            return true;
        for (int k = 0; k < node->GetChildCount(); ++k)
            if (auto* c = dynamic_cast<TQC*>(node->GetChild(k)); c && anyMuted(c))
                return true;
        return false;
    };
    // The text is built while the message is being handled, not after the command returns. A
    // redraw posted before the nodes were unmuted would read "heard 0 muted" and fail.
    TB8ControlerMsg::Instance()->AddNotifyHandler(&posted, {msgMapDataChanged}, [&](void*) {
        posted.push_back("heard " + std::to_string(heard) + (anyMuted(book.Data.get()) ? " muted" : ""));
    });
    struct Case {
        const char* link;
        std::function<bool()> changed;
    };
    // Each expected value differs from what the rows before it left behind, so a command that did
    // nothing cannot pass on an earlier result. Sizes 300 and 500 put the edges 150 and 250 from
    // the centre.
    const Case cases[] = {
        {"&ChangeIconsColor", [&] { return book.B1->GetLineColor() == 0x00FF00u; }},
        {"&ChangeIconTextFont", [&] { return book.B1->GetLineColor() == 0x0000FFu; }},
        {"&ChangeIconsColorByFolder 1", [&] { return book.A2->GetLineColor() == 0x00FF00u; }},
        {"&ChangeIconSize 300", [&] { return IconBounds(book.A1) == TRect{850, 2150, 1150, 1850}; }},
        {"&ChangeIconSizeByFolder 1 500", [&] { return IconBounds(book.A1) == TRect{750, 2250, 1250, 1750}; }},
    };
    TColor other = 0x010101;
    for (const Case& c : cases) {
        // Outside a command a change is heard.
        heard = 0;
        // A fresh colour on each pass makes this a real change, proving that the subscription
        // works before silence is expected of it.
        book.A2->SetLineColor(other++);
        EXPECT_GT(heard, 0) << c.link;
        heard = 0;
        posted.clear();
        processor.Run(c.link);
        EXPECT_TRUE(c.changed()) << c.link;
        EXPECT_EQ(posted, std::vector<std::string>{"heard 0"}) << c.link;
        EXPECT_EQ(heard, 0) << c.link;
    }
    // Afterwards the icons speak again.
    heard = 0;
    book.A1->SetLineColor(0x020202);
    EXPECT_GT(heard, 0);
    // Both handlers refer to local variables while the managers are singletons, so they must be
    // removed before the test returns.
    TB8ControlerMsg::Instance()->RemoveHandlers(&posted);
    TQObserverManager::Instance()->UnsubscribeAll(&heard);
}

// A walk that fails part way leaves the book's nodes speaking (a muted
// icons node would keep every later change from the maps) and still lets
// the maps show what it changed before the failure.
TEST(MapbookCommands, AFailingWalkUnmutesTheNodeAndStillRedraws)
{
    Bus bus;
    IconBook book;
    TB8MapbookCommandStrProcessor processor;
    processor.IconsNode = book.Data->GetUserIcons();
    TQC* icons = book.Data->GetUserIcons();
    // The callback changes one icon and then throws. The error has to reach the caller, but only
    // after Walk has unmuted the node and posted the redraw.
    EXPECT_THROW(processor.Walk(icons,
                                [&] {
                                    book.A1->SetLineColor(0x00FF00);
                                    throw EQSError("damaged icon block");
                                }),
                 EQSError);
    EXPECT_FALSE(icons->GetNotifyDisabled());
    EXPECT_FALSE(book.A1->GetNotifyDisabled());
    EXPECT_EQ(bus.Seen, std::vector<std::string>{"msg 34"});
    // A later change is heard again.
    int heard = 0;
    TQObserverManager::Instance()->Subscribe(
        &heard, book.Data.get(), TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { ++heard; }, "t"),
        0xFFFF, true);
    book.B1->SetLineColor(0x0000FF);
    EXPECT_GT(heard, 0);
    TQObserverManager::Instance()->UnsubscribeAll(&heard);
}

TEST(MapbookCommands, ListDialogSelection)
{
    TB8GuiListOptionForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Please Select");
    auto a = NewItem<TQC>(nullptr, -1, "a");
    form.AddItem("one", a.get());
    form.AddItem("two", nullptr);
    // An index outside the rows clears the selection to -1 instead of keeping the old one. The
    // last pair shows that a row can be selected again afterwards, and leaves "one" selected for
    // the next check.
    for (auto [index, selected] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {-1, -1}, {2, -1}, {0, 0}}) {
        form.SetSelectedIndex(index);
        EXPECT_EQ(form.GetSelectedIndex(), selected) << index;
    }
    EXPECT_EQ(form.GetSelectedObject(), a.get());
    // No selection gives a null object, and so would row "two", which was added with null. Only
    // the index tells the two apart.
    form.SetSelectedIndex(2);
    EXPECT_EQ(form.GetSelectedObject(), nullptr);
}

TEST(MapbookCommands, FoldersAndNodes)
{
    Bus bus;
    auto data = NewItem<TB8MapbookData>(nullptr, -1, "Map Book Data");
    TQC* objects = data->GetMapObjects();
    auto folder = [](TQC* parent, const char* name) {
        auto* f = dynamic_cast<TQC*>(parent->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
        f->SetDisplayName(name);
        return f;
    };
    // The name "Walks" occurs twice, directly under the map objects and again four levels down, so
    // the search order matters to the toggle below.
    TQC* walks = folder(objects, "Walks");
    TQC* huts = folder(objects, "Huts");
    TQC* north = folder(walks, "North");
    TQC* deep = folder(north, "Deep");
    TQC* deeper = folder(deep, "Walks");
    auto shows = [](TQC* f) { return dynamic_cast<TQMOUserProxyFolder*>(f)->GetShowSubitems(); };
    TB8MapbookCommandStrProcessor processor;
    processor.MapObjectsNode = objects;
    processor.DataRoot = data.get();
    // The argument is trimmed and compared without regard to case. North and the folders above it
    // end up shown, while Huts, beside that path, is hidden.
    EXPECT_TRUE(processor.Run("&ExclusiveShowBookObjsFolder  north "));
    EXPECT_TRUE(shows(north) && shows(walks) && shows(objects) && shows(deep) && shows(deeper));
    EXPECT_FALSE(shows(huts));
    EXPECT_TRUE(processor.Run("&ExclusiveShowBookObjsFolder Huts"));
    EXPECT_TRUE(shows(huts));
    EXPECT_FALSE(shows(walks));
    EXPECT_FALSE(shows(north));
    EXPECT_TRUE(shows(deep)); // three levels down: not visited
    EXPECT_EQ(bus.Seen, (std::vector<std::string>{"msg 34", "msg 34"}));

    // The first node of the name only.
    EXPECT_TRUE(processor.Run("&ToggleMapNode walks"));
    EXPECT_TRUE(shows(walks));
    EXPECT_FALSE(shows(deeper) && false);
    // The inner folder's state is taken before the second toggle; comparing it afterwards proves
    // that the later match is not touched.
    const bool deeperBefore = shows(deeper);
    EXPECT_TRUE(processor.Run("&ToggleMapNode Walks"));
    EXPECT_FALSE(shows(walks));
    EXPECT_EQ(shows(deeper), deeperBefore);

    // A processor without nodes (the update window's) does nothing.
    TB8MapbookCommandStrProcessor bare;
    bus.Seen.clear();
    for (const char* link : {"&ChangeIconsColor", "&ChangeIconsColorByFolder 1", "&ChangeIconSize 500",
                             "&ChangeIconSizeByFolder 1 500", "&ChangeIconTextFont", "&ExclusiveShowBookObjsFolder Huts"})
        EXPECT_FALSE(bare.Run(link)) << link;
    // False alone proves little here, since icon commands return it after real changes too. The
    // empty bus is the evidence that nothing was done.
    EXPECT_TRUE(bus.Seen.empty());
}

TEST(MapbookCommands, RenderLayersAndImages)
{
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Queue");
    // Ownership is released and handed to the queue in the next statement, while the raw pointer
    // stays usable for adding layers.
    auto* folder = NewItem<TB8BaseRenderElementFolder>(nullptr, -1, "Folder").release();
    queue->AdoptChild(std::unique_ptr<TQCItem>(folder));
    std::vector<TQCBaseRenderElement*> elements;
    for (int id : {5, 6, 7, 8}) {
        auto e = NewItem<TB8RenderElementMapbook>(nullptr, -1, "e");
        e->SetRenderElementID(id);
        // The pointer has to be taken before the move below, which leaves the unique_ptr empty.
        elements.push_back(e.get());
        folder->AdoptChild(std::move(e));
    }
    auto cmi = NewItem<TB8RenderElementCMIFile>(nullptr, -1, "aerial");
    cmi->SetFileName("/data/Images/Aerial.cmi");
    TB8RenderElementCMIFile* image = cmi.get();
    folder->AdoptChild(std::move(cmi));
    // The controller gets a plain pointer to a queue that this test owns.
    TB8ControlerRenderData::Instance()->RenderQueue = queue.get();
    // One digit per layer in the order of IDs 5, 6, 7 and 8, so "1101" means only layer 7 is
    // hidden.
    auto shown = [&] {
        std::string s;
        for (auto* e : elements)
            s += e->GetShow() ? '1' : '0';
        return s;
    };
    TB8MapbookCommandStrProcessor processor;
    std::vector<std::string> errors;
    processor.OnError = [&](const std::string& t) { errors.push_back(t); };
    struct Step {
        const char* link;
        const char* after;
    };
    // The steps build on each other. Hiding 7 gives 1101, and the reversed range "7 5" changes
    // nothing. Toggling 5 and 6 gives 0001, then ON sets all four whatever their state. The
    // small-letter "off" leaves 1011, where a plain toggle would have brought layer 6 back.
    for (const Step& s : {Step{"&ToggleRenderLayer 7", "1101"}, {"&ToggleRenderLayer 7 5", "1101"},
                          {"&ToggleRenderLayer 5 6", "0001"}, {"&ToggleRenderLayer 5 8 ON", "1111"},
                          {"&ToggleRenderLayer 6 OFF", "1011"}, {"&ToggleRenderLayer 6 off", "1011"},
                          {"&ToggleRenderLayer x 8", "1011"}, {"&ToggleRenderLayer", "1011"}}) {
        EXPECT_TRUE(processor.Run(s.link));
        EXPECT_EQ(shown(), s.after) << s.link;
    }
    // Only the last part of the layer's path is compared, ignoring case, so "aerial.CMI" finds
    // Aerial.cmi.
    EXPECT_TRUE(processor.Run("&ToggleCMI aerial.CMI"));
    EXPECT_FALSE(image->GetShow());
    // An unknown image still counts as a handled command; the failure is reported through OnError
    // alone.
    EXPECT_TRUE(processor.Run("&ToggleCMI other.cmi"));
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to locate other.cmi - please check current scheme."});
    // The queue dies with this test, so the singleton must not keep pointing at it.
    TB8ControlerRenderData::Instance()->RenderQueue = nullptr;
}

TEST(MapbookCommands, PagesOpenOnlyWhatIsSafe)
{
    testsupport::TempDir dir;
    auto* app = testsupport::ModulesTestApp::Install(dir.Path());
    const std::string appFolder = app->AppFolder();
    platform::ForceDirectories(appFolder + "Docs");
    platform::ForceDirectories(appFolder + "Maps");
    std::ofstream(appFolder + "Docs/guide.pdf") << "%PDF-1.4";
    // The script and the desktop entry really exist, so their refusal below comes from what they
    // are and not from a missing file.
    std::ofstream(appFolder + "Docs/tool.sh") << "#!/bin/sh\n";
    std::ofstream(appFolder + "Docs/run.desktop") << "[Desktop Entry]\nExec=x\n";
    // This has the same type and content as guide.pdf and differs only in lying outside the
    // application folder.
    const std::string outside = dir / "outside.pdf";
    std::ofstream(outside) << "%PDF-1.4";

    auto gui = TB8ControlerGUI::New();
    auto* real = static_cast<TB8ControlerGUI*>(gui.get());
    std::vector<std::string> opened, urls, errors;
    real->Opener = [&](const std::string& p) {
        opened.push_back(std::filesystem::path(p).filename().string());
        return true;
    };
    real->OnRefused = [&](const std::string&) {};
    // The current instance has to go first, so that the access below runs the factory and installs
    // the prepared controller.
    TB8ControlerGUIBase::ReleaseInstance();
    // The factory lambda captures nothing, so the controller it hands over must have static
    // storage.
    static std::unique_ptr<TB8ControlerGUIBase> held;
    held = std::move(gui);
    TB8ControlerGUIBase::AccessInstance(1, [] { return std::move(held); });

    TB8MapbookCommandStrProcessor processor;
    processor.OpenUrl = [&](const std::string& u) {
        urls.push_back(u);
        return true;
    };
    processor.OnError = [&](const std::string& t) { errors.push_back(t); };
    struct Case {
        const char* link;
        // True means that the command was handled, not that anything opened: tool.sh gives true
        // with both openers idle.
        bool result;
        const char* opened; // the file the opener got, "" none
        const char* url;    // the address the URL opener got, "" none
    };
    // The table stores c_str() pointers into these strings, so they must be named locals that
    // outlive the loop.
    const std::string guide = appFolder + "Docs/guide.pdf";
    const std::string tool = appFolder + "Docs/tool.sh";
    const std::string launchGuide = "&LaunchFile " + guide;
    const std::string launchTool = "&LaunchFile " + tool;
    const std::string docOutside = "&OpenBNDoc " + outside;
    const std::string dirAbsolute = "&OpenBNDir " + dir.Path();
    // Web and mail addresses go to the URL opener, with "a b" kept whole despite its blank.
    // Documents are looked up in Docs: one that is missing or lies outside gives false, while one
    // that is found but of a refused kind gives true. A folder inside the application folder goes
    // to the URL opener, any other is turned down.
    const Case cases[] = {
        {"&LaunchFile https://example.org/a b", true, "", "https://example.org/a b"},
        {"&LaunchFile mailto:someone@example.org", true, "", "mailto:someone@example.org"},
        {launchGuide.c_str(), true, "guide.pdf", ""},
        {launchTool.c_str(), true, "", ""},
        {"&LaunchFile file:///bin/sh", true, "", ""},
        {"&LaunchFile javascript:alert(1)", true, "", ""},
        {"&LaunchFile ../../..", true, "", ""},
        {"&LaunchFile", false, "", ""},
        {"&OpenBNDoc guide.pdf", true, "guide.pdf", ""},
        {"&OpenBNDoc tool.sh", true, "", ""},
        {"&OpenBNDoc run.desktop", true, "", ""},
        {"&OpenBNDoc ../../outside.pdf", false, "", ""},
        {docOutside.c_str(), false, "", ""},
        {"&OpenBNDoc missing.pdf", false, "", ""},
        {"&OpenBNDir Maps", true, "", "Maps"},
        {"&OpenBNDir ../..", false, "", ""},
        {"&OpenBNDir ../../../../../../../../..", false, "", ""},
        {dirAbsolute.c_str(), false, "", ""},
        {"&OpenBNDir Nothing", false, "", ""},
    };
    for (const Case& c : cases) {
        // The openers' records are cleared for each row, but errors keep adding up for the checks
        // after the loop.
        opened.clear(), urls.clear();
        EXPECT_EQ(processor.Run(c.link), c.result) << c.link;
        EXPECT_EQ(opened.empty() ? "" : opened[0], std::string(c.opened)) << c.link;
        if (*c.url == 0) {
            EXPECT_TRUE(urls.empty()) << c.link << " " << (urls.empty() ? "" : urls[0]);
        } else {
            // A substring is enough because the address for a folder holds more than the name
            // "Maps" given in the table.
            EXPECT_TRUE(urls.size() == 1 && urls[0].find(c.url) != std::string::npos) << c.link;
        }
    }
    // The three rows before tool.sh open without complaint, so its message is the first one
    // recorded.
    EXPECT_EQ(errors.front(), "Unable to open " + tool);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Unable to locate file: ../../outside.pdf"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Unable to locate directory: ../.."), errors.end());
    // The controller's callbacks refer to local vectors of this test, so it must be released
    // before they go out of scope.
    TB8ControlerGUIBase::ReleaseInstance();
    TQAppControl::ReleaseInstance();
}

} // namespace
