/*
 * Checks the program's command table against a committed text file, then the rules around it: no
 * shared shortcuts, commands disabled while they lack an effect, and adding or deleting through
 * the current selection. The fixture gives each test a fresh controller and table and records the
 * msgShowInSidebar messages in `shown`. Tests that look a command up by its id install the table
 * first, then run Update or UpdateAll so the enabling rules have set the action's state before it
 * is checked.
 */
#include "shell/actions/B8ControlerAction.h"

#include <QAction>
#include <QKeySequence>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/render/B8RenderQueue.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8UserQMO.h"
#include "shell/actions/tests/support/ActionKeys.h"

using testsupport::KeyText;

namespace {

// One line for each action, in list order, with the fields split by bars. An action "Print..."
// with Ctrl+P, no tip, no image, no rule and no data gives "Print...||Ctrl+P|-1||0", because a
// missing property reads as empty text and missing data as 0.
std::string Dump(TQActionList& list)
{
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        const QAction* a = list.Action(i);
        text += a->text().toStdString() + "|" + a->statusTip().toStdString() + "|" + KeyText(a) + "|" +
                std::to_string(list.ImageIndex(a)) + "|" + a->property("rule").toString().toStdString() + "|" +
                std::to_string(a->data().toInt()) + "\n";
    }
    return text;
}

// Blank lines and lines starting with # are skipped, and the newline that getline removes is put
// back to match Dump. A file that cannot be opened gives empty text, so the comparison fails as
// soon as the table holds an action.
std::string ExpectedTable()
{
    std::ifstream in(std::string(BRAKON_SOURCE_DIR) + "/shell/actions/tests/ActionTable.txt");
    std::string line, text;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            text += line + "\n";
    return text;
}

class ActionTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interactor is a singleton shared by the whole test program, so its manager class is
        // set for each test and the instance is released again in TearDown.
        TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteraction>();
        table = std::make_unique<TB8ControlerAction>();
        // Registered with the fixture as owner, which is the key TearDown uses to remove it.
        TB8ControlerMsg::Instance()->AddItemHandler(this, {msgShowInSidebar}, [this](void*, void* item, int32_t v) {
            shown.push_back({item, v});
        });
    }
    void TearDown() override
    {
        // The message singleton outlives the fixture and the handler writes into `shown`, so it
        // has to go before the fixture does. The table is destroyed next, while the controller it
        // installed into still exists.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        table.reset();
        TB8ControlerMainMapInteractor::ReleaseInstance();
    }
    TQActionControler controler;
    std::unique_ptr<TB8ControlerAction> table;
    // The item and the number of each message, in the order they arrived.
    std::vector<std::pair<void*, int32_t>> shown;
};

TEST_F(ActionTable, DumpEqualsTheCommittedTable)
{
    // The whole text is compared, so a moved, added or dropped command fails as well as a changed
    // one.
    table->Install(controler, controler.Actions());
    EXPECT_EQ(Dump(controler.Actions()), ExpectedTable());
}

TEST_F(ActionTable, NoKeyIsUsedTwiceAlsoWithTheFeatureControllersKeys)
{
    table->Install(controler, controler.Actions());
    struct Row {
        const char* caption;
        uint16_t key;
        const char* expected;
    };
    // The key word holds the key code with the modifier flags added: 0x76 alone reads back as F7,
    // and scShift | scCtrl | 'P' as Ctrl+Shift+P.
    const Row features[] = {
        {"2D Profile...", 0x76, "F7"},
        {"Data Link...", 0x77, "F8"},
        {"SHP Data...", 0x78, "F9"},
        {"Print...", scCtrl | 'P', "Ctrl+P"},
        {"Property Report...", scShift | scCtrl | 'P', "Ctrl+Shift+P"},
        {"Script Window...", scCtrl | 'R', "Ctrl+R"},
        {"Send Selected User Shapes/Lines...", scShift | scCtrl | 'G', "Ctrl+Shift+G"},
        // Already "Calculate Shortest Route"'s key: the switch gets none.
        {"Toggle Script Server", scShift | scCtrl | 'R', ""},
    };
    // These are added after Install, so in a clash the installed command keeps its key and the
    // newcomer ends up without one, as the last row expects.
    for (const Row& row : features) {
        QAction* a = table->AddAction(row.caption, -1, nullptr, row.key, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(KeyText(a), row.expected) << row.caption;
    }
    std::map<std::string, std::string> owners;
    for (int i = 0; i < controler.Actions().Count(); ++i) {
        const QAction* a = controler.Actions().Action(i);
        const std::string key = KeyText(a);
        // Many actions may have no key; without this skip they would clash with each other on the
        // empty text.
        if (key.empty())
            continue;
        // emplace leaves an existing entry alone, so `it` still names the first owner and the
        // message can show both commands.
        const auto [it, fresh] = owners.emplace(key, a->text().toStdString());
        EXPECT_TRUE(fresh) << key << " on " << it->second << " and " << a->text().toStdString();
    }
}

TEST_F(ActionTable, CommandsWithoutTheirEffectAreDisabledAndDoNothing)
{
    table->Install(controler, controler.Actions());
    controler.Actions().UpdateAll();
    for (const char* id : {"ClipPaste", "GpsUpload", "RoutesCalculateShortestRoute", "MarkersAddMapMarkerFolder",
                           "UserDataDeleteFolder", "AppMapLegend"}) {
        QAction* a = table->Action(id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_FALSE(a->isEnabled()) << id;
    }
    // Installed later by the feature that does the work, with its rule.
    int runs = 0;
    int waypoints = 1;
    // Set after Install, so the table has to look the effect up when it is needed. The first
    // function does the work and the second is its enabling rule, here at least two waypoints.
    table->Effects["RoutesCalculateShortestRoute"] = {[&] { ++runs; }, [&] { return waypoints >= 2; }};
    QAction* solve = table->Action("RoutesCalculateShortestRoute");
    controler.Actions().Update(solve);
    EXPECT_FALSE(solve->isEnabled());
    // The rule reads the variable by reference, but the action's state follows only at the next
    // Update.
    waypoints = 2;
    controler.Actions().Update(solve);
    EXPECT_TRUE(solve->isEnabled());
    waypoints = 1; // the rule is checked again when the key comes before an idle pass
    solve->trigger();
    EXPECT_EQ(runs, 0);
    waypoints = 3;
    solve->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(ActionTable, AddChildToSelectionAddsOnlyWhatTheSelectionHolds)
{
    auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "Data");
    auto marker = NewItem<TB8MapMarker>(nullptr, -1, "Pin");
    // The lambda below captures this pointer by reference, so assigning it later changes what the
    // table sees as selected.
    TQCItem* selection = folder.get();
    table->GetSelection = [&](int page) { return page == apMyData ? selection : nullptr; };

    struct Row {
        const TQCItemClass* cls;
        int page;
        int32_t flags;
        bool added;
    };
    // The folder starts empty: the first two rows bring it to one and then two children, and the
    // last two leave it at two.
    const Row rows[] = {
        {&TB8UserQMO::StaticClass(), apMyData, 15, true},
        {&TB8UserQMOFolder::StaticClass(), apMyData, 7, true},
        {&TB8MapMarker::StaticClass(), apMyData, 15, false}, // a class the folder cannot hold
        {&TB8UserQMO::StaticClass(), apMain, 15, false},     // nothing selected there
    };
    for (const Row& row : rows) {
        // Cleared for each row, so the size check below counts only this row's messages.
        shown.clear();
        const int before = folder->GetChildCount();
        TQCItem* child = table->AddChildToSelection(row.page, row.cls, row.flags);
        EXPECT_EQ(child != nullptr, row.added);
        EXPECT_EQ(folder->GetChildCount(), before + (row.added ? 1 : 0));
        if (row.added) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, child);
            EXPECT_EQ(shown[0].second, row.flags);
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
    selection = marker.get(); // not a container
    EXPECT_EQ(table->AddChildToSelection(apMyData, &TB8UserQMO::StaticClass(), 15), nullptr);
}

TEST_F(ActionTable, AddCommandsUseTheirTreeAndFlags)
{
    table->Install(controler, controler.Actions());
    auto gps = NewItem<TB8GpsQMOProxyFolder>(nullptr, -1, "GPS");
    // Set before UpdateAll, so the enabling rules already see the GPS folder as the selection of
    // the My Data page.
    table->GetSelection = [&](int page) -> TQCItem* { return page == apMyData ? gps.get() : nullptr; };
    controler.Actions().UpdateAll();
    QAction* add = table->Action("GpsAddGPSLayer");
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    ASSERT_EQ(gps->GetChildCount(), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, 7);

    // Collects the page each delete command asks for; the order in the final check is the order of
    // the triggers.
    std::vector<int> deleted;
    table->DeleteSelectedInPage = [&](int page) { deleted.push_back(page); };
    // The delete hook came after the first pass, so the rules run once more before the commands
    // are triggered.
    controler.Actions().UpdateAll();
    table->Action("StylesDeleteStyle")->trigger();
    table->Action("GpsDeleteLayer")->trigger();
    table->Action("LayersDeleteLayer")->trigger();
    EXPECT_EQ(deleted, (std::vector<int>{apMain, apMyData, apMapLayers}));
}

} // namespace
