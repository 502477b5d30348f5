/*
 * Checks the settings trees against tables of expected text and messages. The tests call Build
 * from the fixture, reach nodes by ID or by position, change them and compare what arrives in
 * posts, the settings fields, the registry or the secret store. Messages pile up in posts, so a
 * test clears it right before the step it measures. Registry values have to be written before the
 * Build that is to read them, and a second Build shows what was really stored.
 */
#include "shell/settings/B8ControlerSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/files/QRegistry.h"
#include "mapdata/trees/QMapGrids.h"
#include "shell/B8ControlerIO.h"
#include "shell/settings/tests/support/SettingsFixture.h"

namespace {

using testsupport::DumpTree;

// The five trees as the product offers them (map grids at positions 0, 2
// and 3 of the grids root; the proxy values from the file locator).
const char* const kCoordinates = R"(R 201150 NZTM Easting, Northing = 1 #0
R 201151 NZGD49 Lat/Long = 0 #1
R 201152 WGS84/NZGD2000 Lat/Long = 0 #2
R 201153 NZMG Easting, Northing = 0 #3
F 311321 Lat/Long Format
  R 311342 Degrees = 0 #0
  R 311343 Degrees Minutes = 0 #1
  R 311344 Degrees Minutes Seconds = 1 #2
C 201102 Show Map Coordinate Grid = 0
  L 201104 Grid Color = 808080 #0
C 350100 Grid A = 0
  L 350101 Grid Color = 000000 #0
  I 350102 Font Size = 10 6..14 'font size'
C 350110 Grid C = 0
  L 350111 Grid Color = 000000 #0
  I 350112 Font Size = 10 6..14 'font size'
C 350115 Grid D = 0
  L 350116 Grid Color = 000000 #0
  I 350117 Font Size = 10 6..14 'font size'
C 201101 Show Map Scale Bar = 1
)";

// The # numbers are also what the radios post. Feet is #3 here and kChanges expects "int 96 3";
// Hectares is #2 and gives "int 97 2". Reordering a group therefore changes its messages too.
const char* const kMeasurement = R"(F 201202 Distance
  R 201204 Metres = 0 #0
  R 201203 Kilometres = 1 #1
  R 201205 Miles = 0 #2
  R 201206 Feet = 0 #3
  R 201207 Nautical Miles = 0 #4
F 201210 Area
  R 201211 Square Metres = 0 #0
  R 201212 Square Kilometres = 1 #1
  R 201215 Hectares = 0 #2
  R 201216 Acres = 0 #3
)";

const char* const kMapBrowsing = R"(R 311202 Brakon Default = 1 #0
R 311204 Touch-screen Enabled = 0 #1
C 350020 Large Mapbook Icons = 1
C 350021 Large Property Buttons = 1
C 201105 Show Map Zoom Bar = 1
)";

// Two IDs occur twice here: 350011 on both buttons, and 350010 on a folder and the check inside
// it. An ID search cannot tell such nodes apart, so the tests reach them by child position.
const char* const kOnlineMap = R"(B 350011 Print...
B 350011 Copy map to clipboard
F 350000 Map Type
  R 350001 Street = 1 #0
  R 350002 Satellite = 0 #1
  R 350003 Hybrid = 0 #2
F 350010 Map Controls
  C 350010 Pan & Zoom Buttons = 1
)";

// The initial category colours, indexed from 0 while the captions count from 1. The checks for
// indexes outside the table use the first and last entry as well.
const uint32_t kPalette[21] = {0xAAFFAA, 0x40FF40, 0x00D500, 0x009F00, 0xFFFFAA, 0xFFFF40, 0xD5D500,
                               0x9F9F00, 0xFFAAD5, 0xFF75BA, 0xFF208F, 0xD5006A, 0xAAD5FF, 0x409FFF,
                               0x006AD5, 0x00356A, 0xBBFFFF, 0x62FFFF, 0x00E1E1, 0x00BFBF, 0x006C6C};

// A function and not a constant, because the 21 category rows are generated and spliced into the
// "Colors" folder between two fixed pieces of text.
std::string SettingsTable() {
    std::string colors;
    for (int i = 0; i < 21; ++i) {
        char line[80];
        // For i = 4 this gives ID 311415, "Category 5 Color", FFFFAA and #4. The longest row has
        // 44 characters, so the buffer of 80 is ample.
        std::snprintf(line, sizeof line, "    L %d Category %d Color = %06X #%d\n", 311411 + i, i + 1, kPalette[i], i);
        colors += line;
    }
    // The password is a button node: it keeps nothing in the registry.
    return R"(C 311301 Restore last View = 1
F 311321 Map Ruler
  L 311322 Line Color = FFFFFF #0
  L 311323 Information Text Color = 00FFFF #0
  L 311324 Shadow Color = 000000 #0
  F 311370 Show Vector Distances
    R 311371 None = 0 #0
    R 311372 Projected Line = 1 #1
    R 311373 Rhumbline = 0 #2
  F 311380 Show Vector Angles
    R 311381 None = 0 #0
    R 311382 Map Angle = 1 #1
    R 311383 Map Angle (Magnetic N) = 0 #2
F 311331 Map Editing
  C 311335 Snap to closest Point = 1
  I 311336 Maximum Snap Distance = 4 1..10 'pixels'
  L 311332 Line Color = 00FF00 #0
  L 311333 Information Text Color = 00FFFF #0
  L 311334 Shadow Color = 000000 #0
  F 311470 Show Vector Distances
    R 311471 None = 0 #0
    R 311472 Projected Line = 1 #1
    R 311473 Rhumbline = 0 #2
  F 311480 Show Vector Angles
    R 311481 None = 0 #0
    R 311482 Map Angle = 1 #1
    R 311483 Map Angle (Magnetic N) = 0 #2
F 311310 Map Data Locations
  C 311311 Search Optical Drives = 0
  C 311312 Search Removable Drives = 0
  B 311313 Modify Search Paths
F 311400 Encumbrancee Overlay
  C 311402 Show Overlay = 1
  I 311401 Opacity = 50 0..100 '%'
  F 311400 Colors
)" + colors +
           R"(F 311000 Advanced
  F 311461 Update
    C 311462 Auto-update program = 1
    C 311463 Auto-retry when download fails = 0
  F 311361 Autosave
    C 311362 Autosave User Shapes & Text = 1
    C 311363 Autosave User Icons = 1
    I 311364 Autosave Interval = 15 1..30 'minutes'
  F 311351 Copy Location to Clipboard
    C 311352 Beep on Copy = 1
  F 351420 Proxy Server Settings
    C 351421 Use Proxy Server = 1
    T 351422 Proxy Server = 'proxy.local'
    I 351423 Proxy Server Port = 8080 0..9999 ''
    T 351424 Proxy Username = 'sam'
    B 351425 Proxy Password
F 311321 User Interface
  I 360000 Treeviews Font Size = 12 10..18 ''
)";
}

class SettingsTrees : public testsupport::SettingsFixture {
protected:
    // The locator's proxy values are set before a test calls Build, because the proxy rows of the
    // settings table are filled from them. Setting them for each test also undoes changes such as
    // the port 3128 that the change test leaves in the shared instance.
    void SetUp() override {
        SettingsFixture::SetUp();
        TQControlerIO* io = TQControlerIO::Instance();
        io->SetUseProxy(true);
        io->SetProxyServer("proxy.local");
        io->SetProxyPort(8080);
        io->SetProxyUser("sam");
    }
};

TEST_F(SettingsTrees, DumpEqualsTheTable) {
    TB8ControlerSettings* s = Build();
    EXPECT_EQ(DumpTree(s->Tree(TB8ControlerSettings::tCoordinates)), kCoordinates);
    EXPECT_EQ(DumpTree(s->Tree(TB8ControlerSettings::tMeasurement)), kMeasurement);
    EXPECT_EQ(DumpTree(s->Tree(TB8ControlerSettings::tMapBrowsing)), kMapBrowsing);
    EXPECT_EQ(DumpTree(s->Tree(TB8ControlerSettings::tSettings)), SettingsTable());
    EXPECT_EQ(DumpTree(s->Tree(TB8ControlerSettings::tOnlineMap)), kOnlineMap);
    const char* captions[] = {"Coordinates, Grid & Scale", "Measurement Units", "Map Browsing", "Settings",
                              "Online Map Options"};
    // The captions are indexed by tree number, so they must stand in tree order with one entry for
    // each tree.
    for (int i = 0; i < TB8ControlerSettings::TreeCount; ++i) {
        EXPECT_EQ(s->Tree(i)->GetDisplayName(), captions[i]);
        EXPECT_NE(s->Tree(i)->ColorDialog, nullptr);
    }
    EXPECT_EQ(s->MapTypeFolder, s->Tree(TB8ControlerSettings::tOnlineMap)->FindSetting(350000));
    // Integer info texts carry the units, singular for one.
    auto* interval = s->FindSetting(311364);
    std::string info;
    interval->GetInfoText(info);
    EXPECT_EQ(info, "15 minutes");
    // The value is changed without asking for an event. The info text must follow all the same,
    // since it is made from the current value.
    interval->SetValue(1, false);
    interval->GetInfoText(info);
    EXPECT_EQ(info, "1 minute");
}

// What each setting's change event does: one row per setting.
struct ChangeRow {
    int32_t ID;
    int32_t Value; // checks and radios: 1 set, 0 cleared; colours and numbers: the value
    // The messages of one change joined by "; ". A change that posts nothing joins to an empty
    // text.
    const char* Posts;
};

// The rows run in this order on one settings object, and the checks after the loop read the state
// they leave behind. A changed value here needs the matching field check changed too.
const ChangeRow kChanges[] = {
    {201151, 1, "int 95 1"},
    {201102, 1, "flag 67 1"},
    {201104, 0x123456, "post 36"},
    {350100, 1, "post 36"},
    {350111, 0x0000FF, "post 36"},
    {350117, 13, "post 36"},
    {201101, 0, "flag 66 0"},
    {201206, 1, "int 96 3"},
    {201215, 1, "int 97 2"},
    {311204, 1, "int 93 1"},
    {350020, 0, "post 34"},
    {350021, 0, "post 34"},
    {201105, 0, "flag 68 0"},
    {311301, 0, ""},
    {311322, 0x000001, "post 36"},
    {311323, 0x000002, "post 36"},
    {311324, 0x000003, "post 36"},
    {311373, 1, "post 36"},
    {311381, 1, "post 36"},
    {311335, 0, ""},
    {311336, 7, ""},
    {311332, 0x000004, "post 36"},
    {311472, 1, ""},
    {311483, 1, "post 36"},
    {311311, 1, ""},
    {311312, 1, ""},
    {311402, 0, "post 34"},
    {311401, 51, "post 34"},
    {311415, 0x010203, "post 34"},
    {311462, 0, ""},
    {311362, 0, ""},
    {311364, 20, ""},
    {311352, 0, ""},
    {351421, 0, ""},
    {351423, 3128, ""},
    {360000, 14, "int 88 14"},
    {350002, 1, "int 103 1"},
    {350010, 0, "flag 109 0"},
};

TEST_F(SettingsTrees, EachChangeEventPostsOrStores) {
    TB8ControlerSettings* s = Build();
    // The trees are not rebuilt between rows, so the effects add up.
    for (const ChangeRow& row : kChanges) {
        SCOPED_TRACE(row.ID);
        // Null for 350010, where the folder with the same ID is met first. The fallback then takes
        // child 3 of the online map, "Map Controls", and its child 0, the check itself.
        TB8SettingNode* node = s->FindSetting(row.ID);
        if (!node)
            node = dynamic_cast<TB8SettingNode*>(
                static_cast<TQC*>(s->Tree(TB8ControlerSettings::tOnlineMap)->GetChild(3))->GetChild(0));
        ASSERT_NE(node, nullptr);
        // Cleared for each row, so messages from building the trees or from the row before do not
        // count.
        posts.clear();
        if (node->GetSettingType() == stCheck || node->GetSettingType() == stRadio)
            node->SetChecked(row.Value != 0, true);
        else
            node->SetValue(row.Value, true);
        std::string joined;
        for (const std::string& p : posts) joined += (joined.empty() ? "" : "; ") + p;
        EXPECT_EQ(joined, row.Posts);
    }
    // The fields follow.
    EXPECT_EQ(s->GridColor, 0x123456u);
    EXPECT_FALSE(s->LargeMapbookIcons);
    EXPECT_FALSE(s->LargePropertyButtons);
    EXPECT_FALSE(s->RestoreLastView);
    EXPECT_EQ(s->RulerLineColor, 1u);
    EXPECT_EQ(s->RulerInfoTextColor, 2u);
    EXPECT_EQ(s->RulerShadowColor, 3u);
    // The mode fields take the # number of the chosen radio: row 311373 is #2 and row 311381 is
    // #0. For map editing below, 311472 gives 1 and 311483 gives 2.
    EXPECT_EQ(s->RulerDistanceMode, 2);
    EXPECT_EQ(s->RulerAngleMode, 0);
    EXPECT_FALSE(s->SnapToClosestPoint);
    EXPECT_EQ(s->MaxSnapDistance, 7);
    EXPECT_EQ(s->EditLineColor, 4u);
    EXPECT_EQ(s->EditDistanceMode, 1);
    EXPECT_EQ(s->EditAngleMode, 2);
    EXPECT_TRUE(s->SearchOpticalDrives);
    EXPECT_TRUE(s->SearchRemovableDrives);
    EXPECT_FALSE(s->ShowEncumbranceOverlay);
    // 51 % of 255 is 130.05, which rounds to 130.
    EXPECT_EQ(s->EncumbranceAlpha, 130);
    // Index 4 belongs to ID 311415, the row that set 0x010203. Indexes outside 0 to 20 are clamped
    // to the nearest end, so -3 gives the first colour and 99 the last; no row changed those two.
    EXPECT_EQ(s->EncumbranceColor(4), 0x010203u);
    EXPECT_EQ(s->EncumbranceColor(-3), kPalette[0]);
    EXPECT_EQ(s->EncumbranceColor(99), kPalette[20]);
    EXPECT_FALSE(s->AutosaveShapes);
    EXPECT_FALSE(TB8ControlerAutosave::Instance()->GetSaveUserObjects());
    // Minutes become milliseconds: 20 times 60000 is 1200000.
    EXPECT_EQ(TB8ControlerAutosave::Instance()->IntervalMs(), 20u * 60000);
    EXPECT_FALSE(TB8ControlerClipboard::Instance()->Beep);
    // The proxy rows post no message, yet their values reach the shared locator at once.
    EXPECT_FALSE(TQControlerIO::Instance()->GetUseProxy());
    EXPECT_EQ(TQControlerIO::Instance()->GetProxyPort(), 3128);
    // The map grids: positions 0 and 3 of the root.
    auto* gridA = static_cast<TB8MapGrid*>(grids->GetChild(0));
    EXPECT_TRUE(gridA->GetShow());
    // A radio that is cleared posts nothing; the map type posts set or not.
    posts.clear();
    // The row for 311204 set this radio in the loop, so this is a real change from set to cleared.
    s->FindSetting(311204)->SetChecked(false, true);
    EXPECT_TRUE(posts.empty());
    s->Tree(TB8ControlerSettings::tOnlineMap)->FindSetting(350003);
    auto* hybrid = dynamic_cast<TB8SettingNode*>(s->Tree(TB8ControlerSettings::tOnlineMap)->FindSetting(350003));
    // The last map type chosen by the rows was Satellite, so Hybrid fires here without being set
    // and still posts its own number, 2.
    hybrid->FireChange();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], "int 103 2");
    // The online map's buttons post the browser command with their value.
    posts.clear();
    auto* online = s->Tree(TB8ControlerSettings::tOnlineMap);
    // Both buttons carry ID 350011, so they are taken by position; only the last number of the
    // message tells them apart.
    EXPECT_TRUE(static_cast<TB8SettingNode*>(online->GetChild(0))->Execute());
    EXPECT_TRUE(static_cast<TB8SettingNode*>(online->GetChild(1))->Execute());
    EXPECT_EQ(posts, (std::vector<std::string>{"item 102 1", "item 102 3"}));
}

// A grid setting must act on the grid at its own position and leave the others alone. Grid D is at
// position 3 and Grid C at position 2.
TEST_F(SettingsTrees, GridSettingsReachTheGridAtTheirPosition) {
    TB8ControlerSettings* s = Build();
    auto* gridD = static_cast<TB8MapGrid*>(grids->GetChild(3));
    // The grid gets a cell so that the font size has something to act on; the change must reach a
    // cell that already exists.
    auto* cell = static_cast<TQMapGridCell*>(gridD->AddChildOfClass(&TB8MapGridCell::StaticClass()));
    ASSERT_NE(cell, nullptr);
    s->FindSetting(350117)->SetValue(13, true);
    EXPECT_EQ(cell->GetCellFontSize(), 13);
    ASSERT_TRUE(gridD->GetShow());
    // The setting starts cleared while the grid starts shown, as the line before asserts. Setting
    // it first makes the clearing that follows a real change.
    s->FindSetting(350115)->SetChecked(true, true);
    s->FindSetting(350115)->SetChecked(false, true);
    EXPECT_FALSE(gridD->GetShow());
    EXPECT_TRUE(static_cast<TB8MapGrid*>(grids->GetChild(2))->GetShow());
}

TEST_F(SettingsTrees, OpacityAndIntervalArithmetic) {
    // Ties go to the even neighbour: 30 % is 76.5, 70 % is 178.5, 10 % is 25.5.
    const std::pair<int, int> alphas[] = {{0, 0},    {10, 26},  {30, 76},   {50, 128}, {51, 130},
                                          {70, 178}, {90, 230}, {100, 255}, {-5, 0},   {120, 255}};
    // The alpha is the percentage of 255. Two more ties are in the table: 50 % is 127.5 and gives
    // 128, 90 % is 229.5 and gives 230. Input outside the range is clamped first, so -5 gives 0
    // and 120 gives 255.
    for (auto [percent, alpha] : alphas) EXPECT_EQ(TB8ControlerSettings::OpacityToAlpha(percent), alpha) << percent;
    TB8ControlerSettings* s = Build();
    TB8SettingNode* interval = s->FindSetting(311364);
    // The interval allows 1 to 30 minutes, and input outside that is moved to the nearest limit,
    // not refused: 0 becomes 1 and 45 becomes 30.
    const std::pair<int, int> minutes[] = {{0, 1}, {15, 15}, {45, 30}};
    for (auto [entered, kept] : minutes) {
        interval->SetValue(entered, true);
        EXPECT_EQ(interval->GetIntValue(), kept) << entered;
    }
    // 51 % gives 130 whatever alpha was before; the setting stores the
    // rounded alpha of a tie too.
    s->EncumbranceAlpha = 7;
    TB8SettingNode* opacity = s->FindSetting(311401);
    opacity->SetValue(51, true);
    EXPECT_EQ(s->EncumbranceAlpha, 130);
    // Rounding halves upwards would give 77 here, so this value shows that the setting uses the
    // same rounding as OpacityToAlpha.
    opacity->SetValue(30, true);
    EXPECT_EQ(s->EncumbranceAlpha, 76);
}

TEST_F(SettingsTrees, FindSettingAndBoolValue) {
    TB8ControlerSettings* s = Build();
    // The folder "Map Controls" with the same ID comes first.
    EXPECT_EQ(s->FindSetting(350010), nullptr);
    TB8SettingNode* grid = s->FindSetting(201102);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetSettingType(), stCheck);
    // 311000 exists in the tree, but as a folder, and the search does not return folders as
    // settings.
    EXPECT_EQ(s->FindSetting(311000), nullptr);
    EXPECT_EQ(s->FindSetting(350001)->GetDisplayName(), "Street");
    // The default passed is the opposite of the expected answer, so the answer can only come from
    // the setting. The unknown ID 999 shows the default being used.
    EXPECT_TRUE(s->BoolValue(311462, false));
    EXPECT_FALSE(s->BoolValue(311463, true));
    EXPECT_TRUE(s->BoolValue(999, true));
    EXPECT_FALSE(s->FireSettingChange(999));
    posts.clear();
    // Firing posts the current value, 12, without changing it, and the result tells whether the ID
    // was found.
    EXPECT_TRUE(s->FireSettingChange(360000));
    EXPECT_EQ(posts, std::vector<std::string>{"int 88 12"});
    EXPECT_THROW(TB8ControlerSettings::AccessInstance(3), EQSError);
}

TEST_F(SettingsTrees, RegistryRoundTripOfFourTrees) {
    TB8ControlerSettings* s = Build();
    // A value of every kind away from its initial one.
    s->FindSetting(201153)->SetChecked(true, false);
    s->FindSetting(201102)->SetChecked(true, false);
    s->FindSetting(201104)->SetValue(0x112233, false);
    s->FindSetting(350112)->SetValue(7, false);
    // Nautical Miles replaces the initial Kilometres, so the reload must bring back the one choice
    // and also clear the other.
    s->FindSetting(201207)->SetChecked(true, false);
    s->FindSetting(311204)->SetChecked(true, false);
    s->FindSetting(311336)->SetValue(9, false);
    s->FindSetting(311420)->SetValue(0x445566, false);
    s->FindSetting(351422)->SetStrValue("other.proxy");
    s->FindSetting(360000)->SetValue(16, false);
    auto* online = s->Tree(TB8ControlerSettings::tOnlineMap);
    static_cast<TB8SettingNode*>(online->FindSetting(350002))->SetChecked(true, false);
    // The dumps are taken before saving and serve as the expected text after the reload. Only the
    // first four trees are compared this way, because the online map is not stored.
    std::string dumps[4];
    for (int i = 0; i < 4; ++i) dumps[i] = DumpTree(s->Tree(i));
    s->SaveToRegistry();
    // Colours are stored as integers and text settings as strings, so each is read back with the
    // matching call.
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, Key(), "201104", 0), 0x112233);
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, Key(), "351422", ""), "other.proxy");
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, Key(), "350001"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, Key(), "350002"));
    // A button has no value to keep, so "Modify Search Paths" must leave no entry.
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, Key(), "311313"));
    registry.Reload();
    s = Build();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(DumpTree(s->Tree(i)), dumps[i]) << i;
    // The online map always starts at its initial values.
    EXPECT_EQ(DumpTree(s->Tree(TB8ControlerSettings::tOnlineMap)), kOnlineMap);
}

// Metres, Kilometres, Miles and Feet stand in this order in one group, and the first radio found
// set takes it. Miles and Feet are stored as set, but Kilometres has no stored value, keeps its
// initial 1 and comes before both.
TEST_F(SettingsTrees, FirstSetRadioOfAGroupWinsAndMissingValuesKeepInitial) {
    WriteRegInteger(HKEY_CURRENT_USER, Key(), "201205", 1);
    WriteRegInteger(HKEY_CURRENT_USER, Key(), "201206", 1);
    TB8ControlerSettings* s = Build();
    EXPECT_TRUE(s->FindSetting(201203)->GetBoolValue());
    EXPECT_FALSE(s->FindSetting(201205)->GetBoolValue());
    EXPECT_FALSE(s->FindSetting(201206)->GetBoolValue());
    // Metres is first in the group, so storing it as set takes the choice away from Kilometres,
    // which is still set initially.
    WriteRegInteger(HKEY_CURRENT_USER, Key(), "201204", 1);
    s = Build();
    EXPECT_TRUE(s->FindSetting(201204)->GetBoolValue());
    EXPECT_FALSE(s->FindSetting(201203)->GetBoolValue());
    EXPECT_FALSE(s->FindSetting(201205)->GetBoolValue());
    // Applying fires every node; only set radios post.
    posts.clear();
    s->ApplySettings();
    // Metres is #0, hence "int 96 0". The second count matches just the start of the message and
    // so proves that no other distance radio posted.
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "int 96 0"), 1);
    EXPECT_EQ(std::count_if(posts.begin(), posts.end(), [](const std::string& p) { return p.rfind("int 96", 0) == 0; }),
              1);
}

TEST_F(SettingsTrees, ProxyPasswordStaysOutOfTheRegistryAndTheTree) {
    TB8ControlerSettings* s = Build();
    auto* password = dynamic_cast<TB8ProxyPasswordNode*>(s->FindSetting(351425));
    ASSERT_NE(password, nullptr);
    password->SetPassword("s3cret-word");
    // Setting the password on the node is followed by firing its change, after which the locator
    // must hold the new password.
    password->FireChange();
    EXPECT_EQ(TQControlerIO::Instance()->GetProxyPassword(), "s3cret-word");
    std::string info;
    password->GetInfoText(info);
    // The mask has eight characters although this password has eleven, so it does not give away
    // the length.
    EXPECT_EQ(info, "********");
    EXPECT_EQ(password->GetStrValue(), "");
    s->SaveToRegistry();
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, Key(), "351425", ""), "");
    std::string found;
    EXPECT_TRUE(secrets->Read(cB8ProxyPasswordSecret, found));
    EXPECT_EQ(found, "s3cret-word");
    // No stored value holds it.
    std::vector<std::string> names;
    ASSERT_TRUE(RegListValueNames(HKEY_CURRENT_USER, Key(), names));
    // Makes sure the loop below has entries to search; with an empty list it would pass without
    // checking anything.
    EXPECT_GT(names.size(), 50u);
    for (const std::string& name : names)
        EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, Key(), name, "").find("s3cret"), std::string::npos) << name;
}

TEST_F(SettingsTrees, AClearPasswordFoundAtStartMovesIntoTheStore) {
    // Written before Build, because the move into the store is expected to happen while the trees
    // are built.
    WriteRegString(HKEY_CURRENT_USER, Key(), "351425", "old-clear");
    TB8ControlerSettings* s = Build();
    // The fallback "?" would show up if the value were absent, so the entry itself must still
    // exist after the move.
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, Key(), "351425", "?"), "");
    std::string found;
    EXPECT_TRUE(secrets->Read(cB8ProxyPasswordSecret, found));
    EXPECT_EQ(found, "old-clear");
    std::string info;
    s->FindSetting(351425)->GetInfoText(info);
    EXPECT_EQ(info, "********");
}

TEST_F(SettingsTrees, TheLocatorTakesThePasswordFromTheStore) {
    WriteRegInteger(HKEY_CURRENT_USER, Key(), "351421", 1);
    WriteRegString(HKEY_CURRENT_USER, Key(), "351425", "from-file");
    // A separate locator, not the shared instance, so the password can only have come through
    // LoadProxySettings.
    TB8ControlerIO io;
    EXPECT_TRUE(io.LoadProxySettings());
    EXPECT_EQ(io.GetProxyPassword(), "from-file");
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, Key(), "351425", "?"), "");
    // The second load finds no clear value left in the registry, so the store's new password
    // stands and is not overwritten by the one moved earlier.
    secrets->Write(cB8ProxyPasswordSecret, "kept");
    EXPECT_TRUE(io.LoadProxySettings());
    EXPECT_EQ(io.GetProxyPassword(), "kept");
}

} // namespace
