/*
 * Checks the settings tree: loading and saving node values through the registry, changing them
 * with clamping and radio exclusion, and asking for new ones through input and colour dialogs.
 * Each test builds nodes under a fresh tree with the fixture's helpers, which route every node's
 * change handler into one list of fired IDs. Notices sent to observers are counted separately, so
 * a test can tell a silent change from a fired one. The dialogs are replaced by runner functions
 * that a test installs and TearDown removes.
 */
#include "foundation/objects/B8QCSettingsTree.h"

#include <gtest/gtest.h>

#include "foundation/app/QDialogs.h"
#include "foundation/files/QRegistry.h"
#include "foundation/files/tests/support/ScratchRegistry.h"

namespace {

const char* const kKey = "Software\\Qorvel Software\\Brakon\\Settings";

// The scratch registry is declared before the tree, so it is set up before the tree and outlives
// it.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { tree = NewItem<TB8SettingTree>(nullptr, 1, "Display"); }
    void TearDown() override {
        // The runners installed by tests capture local variables by reference, so they must not
        // stay installed after the test body ends.
        SetInputQueryRunner(nullptr);
        SetColorDialogRunner(nullptr);
        // The handlers capture the fixture, so they have to go before it does.
        TQObserverManager::Instance()->UnsubscribeAll(this);
    }
    TB8SettingFolder* Folder(TQC* parent, int32_t id) {
        auto* f = static_cast<TB8SettingFolder*>(parent->AddChildOfClass(&TB8SettingFolder::StaticClass()));
        f->SetFolderID(id);
        return f;
    }
    TB8SettingNode* Node(TQC* parent, int32_t id, TB8SettingType type, const std::string& name = "Node") {
        auto* n = static_cast<TB8SettingNode*>(parent->AddChildOfClass(&TB8SettingNode::StaticClass()));
        n->SetSettingID(id);
        n->SetSettingType(type);
        n->SetDisplayName(name);
        // Records the ID rather than the pointer, so that a test can compare both which handlers
        // ran and in what order.
        n->OnChange = [this](TB8SettingNode* node) { fired.push_back(node->GetSettingID()); };
        return n;
    }
    // Counts the info-text notices (2048) that a node sends.
    void Watch(TB8SettingNode* node) {
        // Filtered to cfInfoText, so changes reported only under other flags do not count.
        TQObserverManager::Instance()->Subscribe(
            this, node,
            TQObserverHandler([this](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { ++notices; }, "2048"),
            cfInfoText, false);
    }

    testsupport::ScratchRegistry registry;
    std::unique_ptr<TB8SettingTree> tree;
    std::vector<int32_t> fired;
    int notices = 0;
};

TEST_F(Settings, TheFirstCheckedRadioNodeWinsOnLoading) {
    TB8SettingFolder* group = Folder(tree.get(), 1);
    TB8SettingNode* a = Node(group, 11, stRadio);
    TB8SettingNode* b = Node(group, 12, stRadio);
    TB8SettingNode* c = Node(group, 13, stCheck);
    // The registry claims that both radio nodes are on, a state the tree itself does not allow.
    // The value name is the setting ID in decimal.
    WriteRegInteger(HKEY_CURRENT_USER, kKey, "11", 1);
    WriteRegInteger(HKEY_CURRENT_USER, kKey, "12", 1);
    WriteRegInteger(HKEY_CURRENT_USER, kKey, "13", 1);
    tree->LoadAll(kKey);
    // Node 11 is loaded first and keeps its check, so 12 stays off despite its stored 1. Node 13
    // is a check node and takes no part in the exclusion.
    EXPECT_TRUE(a->GetBoolValue());
    EXPECT_FALSE(b->GetBoolValue());
    EXPECT_TRUE(c->GetBoolValue());
    // Loading runs no handler; the controller fires them all afterwards, in walk order.
    EXPECT_TRUE(fired.empty());
    // Node 12 fires too although it ended up unchecked: this call reports every node, not just the
    // changed ones.
    tree->FireAllChanges();
    EXPECT_EQ(fired, (std::vector<int32_t>{11, 12, 13}));
}

TEST_F(Settings, CheckingARadioNodeUnchecksItsSiblingsSilently) {
    TB8SettingNode* a = Node(tree.get(), 11, stRadio);
    TB8SettingNode* b = Node(tree.get(), 12, stRadio);
    TB8SettingNode* check = Node(tree.get(), 13, stCheck);
    a->SetChecked(true, false);
    check->SetChecked(true, false);
    fired.clear();
    // Watching starts after the preparation and covers b alone, so the single notice expected
    // below is b's own.
    Watch(b);
    b->SetChecked(true, true);
    EXPECT_TRUE(b->GetBoolValue());
    EXPECT_FALSE(a->GetBoolValue());
    EXPECT_TRUE(check->GetBoolValue());  // not a radio node
    // Node 11 was unchecked as a side effect, and its handler did not run.
    EXPECT_EQ(fired, (std::vector<int32_t>{12}));
    EXPECT_EQ(notices, 1);
    b->SetChecked(true, true);  // no change: nothing
    EXPECT_EQ(fired.size(), 1u);
    // Only check and radio nodes are checked.
    TB8SettingNode* number = Node(tree.get(), 14, stIntButton);
    // The call is ignored for a number node, whose boolean value stays false.
    number->SetChecked(true, true);
    EXPECT_FALSE(number->GetBoolValue());
}

TEST_F(Settings, ANumberBroughtIntoRangeIsAChange) {
    TB8SettingNode* n = Node(tree.get(), 20, stIntButton);
    n->Minimum = 1;
    n->Maximum = 10;
    n->SetIntValue(5);
    Watch(n);
    // 15 is brought down to the maximum of 10, which differs from the stored 5 and so counts as a
    // change.
    n->SetValue(15, true);
    EXPECT_EQ(n->GetIntValue(), 10);
    EXPECT_EQ(fired, (std::vector<int32_t>{20}));
    EXPECT_GT(notices, 0);
    // Already at the limit: brought into range it is the same value, no change.
    const int seen = notices;
    // The comparison comes after clamping: 15 becomes 10 and equals the stored value, just as a
    // plain 10 does.
    n->SetValue(15, true);
    n->SetValue(10, true);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(notices, seen);
    // -3 is raised to the minimum of 1. The second argument holds back only the handler; observers
    // still hear of the change.
    n->SetValue(-3, false);  // without firing: stored, noticed
    EXPECT_EQ(n->GetIntValue(), 1);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_GT(notices, seen);

    TB8SettingNode* colour = Node(tree.get(), 21, stColor);
    // No limits are set on this node and the colour is stored whole; setting it a second time
    // fires nothing.
    colour->SetValue(0x00FF00, true);
    EXPECT_EQ(colour->GetIntValue(), 0x00FF00);
    colour->SetValue(0x00FF00, true);
    EXPECT_EQ(fired, (std::vector<int32_t>{20, 21}));
    TB8SettingNode* text = Node(tree.get(), 22, stStrButton);
    text->SetValue(3, true);  // not a colour or number node
    // -1 is what a node holds before any number is set, so the rejected 3 left no trace.
    EXPECT_EQ(text->GetIntValue(), -1);
}

TEST_F(Settings, UnitsReadSingularForOne) {
    TB8SettingNode* n = Node(tree.get(), 30, stIntButton);
    std::string info;
    struct Case {
        const char* units;
        int32_t value;
        const char* text;
    };
    // Only the value 1 drops the final s: 0 and -1 keep the plural. "m" has no s to drop, and
    // empty units leave no trailing space.
    for (const Case& c : {Case{"minutes", 1, "1 minute"}, {"minutes", 2, "2 minutes"}, {"minutes", 0, "0 minutes"},
                          {"m", 1, "1 m"}, {"", 1, "1"}, {"pixels", -1, "-1 pixels"}}) {
        n->Units = c.units;
        n->SetIntValue(c.value);
        n->GetInfoText(info);
        EXPECT_EQ(info, c.text);
    }
    TB8SettingNode* s = Node(tree.get(), 31, stStrButton);
    s->SetStrValue("C:\\Maps");
    s->GetInfoText(info);
    EXPECT_EQ(info, "C:\\Maps");
    // The tree has no info text of its own and must overwrite the path left in the string by the
    // previous call.
    tree->GetInfoText(info);
    EXPECT_EQ(info, "");
}

// IDs 7 and 8 each belong to both a folder and a node, so the result depends on the walk being
// depth first with a parent before its children.
TEST_F(Settings, FindSettingTakesTheFirstInTheWalk) {
    TB8SettingFolder* f7 = Folder(tree.get(), 7);
    TB8SettingNode* n8 = Node(f7, 8, stCheck);
    TB8SettingNode* n7 = Node(f7, 7, stCheck);
    Folder(tree.get(), 8);
    EXPECT_EQ(tree->FindSetting(7), f7);   // the folder comes before its node
    EXPECT_EQ(tree->FindSetting(8), n8);   // a node inside the first folder before the later folder
    EXPECT_EQ(tree->FindSetting(99), nullptr);
    EXPECT_EQ(n7->GetTree(), tree.get());
}

TEST_F(Settings, EveryTypeRoundTripsThroughTheRegistry) {
    struct Row {
        TB8SettingType type;
        uint32_t kind;  // REG_NONE: nothing written
    };
    const Row rows[] = {{stUnknown, REG_NONE}, {stCheck, REG_DWORD},    {stRadio, REG_DWORD},
                        {stColor, REG_DWORD},  {stButton, REG_NONE},    {stIntButton, REG_DWORD},
                        {stStrButton, REG_SZ}};
    // Builds the same nodes in both trees so that their IDs match. The second tree gets the
    // opposite values, so anything equal to the first afterwards must have come from the registry.
    auto fill = [&](TB8SettingTree* t, bool first) {
        TB8SettingFolder* folder = static_cast<TB8SettingFolder*>(t->AddChildOfClass(&TB8SettingFolder::StaticClass()));
        for (const Row& r : rows) {
            auto* n = static_cast<TB8SettingNode*>(folder->AddChildOfClass(&TB8SettingNode::StaticClass()));
            // Adding the type to the base gives each row its own value name.
            n->SetSettingID(351400 + r.type);
            n->SetSettingType(r.type);
            n->SetBoolValue(first);
            // Every node gets all three values, whatever its type, so saving has to pick the one
            // that belongs to the type.
            n->SetIntValue(first ? 0x123456 : 0);
            // The bytes above 127 check that text outside ASCII survives the round trip. The
            // letter t is no hex digit, so it ends the escape before it.
            n->SetStrValue(first ? "C:\\Users\\\xE9t\xE9" : "");
        }
    };
    fill(tree.get(), true);
    tree->SaveAll(kKey);
    registry.Reload();
    for (const Row& r : rows) {
        uint32_t kind = REG_NONE;
        const bool exists = RegValueExists(HKEY_CURRENT_USER, kKey, std::to_string(351400 + r.type), &kind);
        EXPECT_EQ(exists, r.kind != REG_NONE) << int(r.type);
        if (exists) {
            EXPECT_EQ(kind, r.kind) << int(r.type);
        }
    }
    // Reads 1 and not 0x123456, so the boolean was saved for this node. The default of 7 would
    // show that the value was missing.
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, kKey, "351401", 7), 1);

    auto other = NewItem<TB8SettingTree>(nullptr, 2, "Other");
    fill(other.get(), false);
    other->LoadAll(kKey);
    auto node = [&](TB8SettingType type) { return static_cast<TB8SettingNode*>(other->FindSetting(351400 + type)); };
    EXPECT_TRUE(node(stCheck)->GetBoolValue());
    EXPECT_TRUE(node(stRadio)->GetBoolValue());
    EXPECT_EQ(node(stColor)->GetIntValue(), 0x123456);
    EXPECT_EQ(node(stIntButton)->GetIntValue(), 0x123456);
    EXPECT_EQ(node(stStrButton)->GetStrValue(), "C:\\Users\\\xE9t\xE9");
    // Buttons and unknown nodes have no stored value, so they keep what the second fill gave them.
    EXPECT_FALSE(node(stButton)->GetBoolValue());
    EXPECT_EQ(node(stUnknown)->GetIntValue(), 0);
    // A value that is missing leaves the node as it is.
    TB8SettingNode* lone = node(stIntButton);
    // No value named 999 was saved, so loading finds nothing and 42 stays.
    lone->SetSettingID(999);
    lone->SetIntValue(42);
    lone->LoadFromRegistry(kKey);
    EXPECT_EQ(lone->GetIntValue(), 42);
}

TEST_F(Settings, SavingATreeWritesTheRegistryFileOnce) {
    TB8SettingFolder* folder = Folder(tree.get(), 1);
    // Even IDs become number nodes and odd ones check nodes, so 352038 stores 38. For 352039 only
    // existence is tested, because its number is not what a check node saves.
    for (int i = 0; i < 40; ++i) Node(folder, 352000 + i, i % 2 ? stCheck : stIntButton)->SetIntValue(i);
    // The count is compared with its value before the save, since earlier work may already have
    // written the file.
    const uint64_t writes = platform::RegistryFileWrites();
    tree->SaveAll(kKey);
    EXPECT_EQ(platform::RegistryFileWrites(), writes + 1);
    registry.Reload();
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, kKey, "352038", -1), 38);
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kKey, "352039"));
}

TEST_F(Settings, NumberAndTextButtonsAskThroughTheInputBox) {
    TB8SettingNode* n = Node(tree.get(), 40, stIntButton, "Delay");
    n->Minimum = 1;
    n->Maximum = 10;
    n->Units = "seconds";
    n->SetIntValue(5);
    std::string caption, prompt, shown, answer;
    bool confirm = true;
    // Records what the node offers, then replies with the current answer and confirm. Both are
    // captured by reference, so changing them steers the next Execute without installing a new
    // runner.
    SetInputQueryRunner([&](const std::string& c, const std::string& p, std::string& value) {
        caption = c;
        prompt = p;
        shown = value;
        value = answer;
        return confirm;
    });
    answer = "7";
    EXPECT_TRUE(n->Execute());
    EXPECT_EQ(caption, "Delay");
    // Built from the display name, the limits and the units; the text node further down has
    // neither limits nor units in its prompt.
    EXPECT_EQ(prompt, "Enter new Delay 1-10 [seconds]");
    EXPECT_EQ(shown, "5");
    EXPECT_EQ(n->GetIntValue(), 7);
    EXPECT_EQ(fired, (std::vector<int32_t>{40}));
    // Confirmed, but not a number: Execute reports failure and the 7 remains, as the check after
    // the cancelled attempt shows.
    answer = "seven";
    EXPECT_FALSE(n->Execute());
    confirm = false;
    answer = "3";
    EXPECT_FALSE(n->Execute());  // cancelled
    EXPECT_EQ(n->GetIntValue(), 7);

    TB8SettingNode* s = Node(tree.get(), 41, stStrButton, "Folder");
    s->SetStrValue("a");
    fired.clear();
    confirm = true;
    answer = "b";
    EXPECT_TRUE(s->Execute());
    EXPECT_EQ(prompt, "Enter new Folder");
    EXPECT_EQ(shown, "a");
    EXPECT_EQ(s->GetStrValue(), "b");
    EXPECT_EQ(fired, (std::vector<int32_t>{41}));
    // The result tells whether the user confirmed, not whether the value changed.
    EXPECT_TRUE(s->Execute());  // the same text: confirmed, no change
    EXPECT_EQ(fired.size(), 1u);
    confirm = false;
    EXPECT_FALSE(s->Execute());

    SetInputQueryRunner(nullptr);  // nothing to ask with: cancelled
    EXPECT_FALSE(n->Execute());
}

TEST_F(Settings, ColourButtonsAndOtherClicks) {
    TB8SettingNode* c = Node(tree.get(), 50, stColor);
    c->SetIntValue(0x0000FF);
    EXPECT_FALSE(c->Execute());  // no colour dialog
    TQColorDialog dialog;
    tree->ColorDialog = &dialog;
    uint32_t offered = 0;
    bool confirm = false;
    // Writes green even when it is about to report a cancel, so the cancelled run proves that the
    // node discards the colour.
    SetColorDialogRunner([&](uint32_t& colour) {
        offered = colour;
        colour = 0x00FF00;
        return confirm;
    });
    EXPECT_TRUE(c->Execute());  // cancelled, but the dialog was there
    EXPECT_EQ(offered, 0x0000FFu);
    EXPECT_EQ(c->GetIntValue(), 0x0000FF);
    confirm = true;
    EXPECT_TRUE(c->Execute());
    EXPECT_EQ(c->GetIntValue(), 0x00FF00);
    EXPECT_EQ(fired, (std::vector<int32_t>{50}));

    // Handles its own click, which a plain button node does not: Execute returns whatever
    // ButtonClick returns, here true from the first click on.
    class Pressed : public TB8SettingNode {
    public:
        using TB8SettingNode::TB8SettingNode;
        bool ButtonClick() override { return ++clicks > 0; }
        int clicks = 0;
    };
    auto button = NewItem<Pressed>(nullptr, 3, "Reset");
    button->SetSettingType(stButton);
    EXPECT_TRUE(button->Execute());
    EXPECT_EQ(button->clicks, 1);
    // An unhandled button click, and a click on any type without a dialog, returns false.
    EXPECT_FALSE(Node(tree.get(), 51, stButton)->Execute());
    EXPECT_FALSE(Node(tree.get(), 52, stCheck)->Execute());
    EXPECT_FALSE(Node(tree.get(), 53, stRadio)->Execute());
    EXPECT_FALSE(Node(tree.get(), 54, stUnknown)->Execute());
}

TEST_F(Settings, Schema) {
    TB8SettingNode* n = Node(tree.get(), 60, stCheck, "Show grid");
    EXPECT_EQ(n->GetPropertyCount(), 7);
    // The order matters because a property's index is its place in this list: "SIV" stands at 5,
    // the index that piIntValue must equal.
    const char* tags[] = {"U", "D", "SID", "STT", "SBV", "SIV", "SSV"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(n->GetPropertyTag(i), tags[i]);
    EXPECT_EQ(n->GetPropertyFlags(TB8SettingNode::piSettingID), pfReadOnly);
    EXPECT_EQ(n->GetPropertyFlags(TB8SettingNode::piSettingType), pfReadOnly);
    EXPECT_EQ(n->GetPropertyNumber(TB8SettingNode::piSettingID), 60);
    EXPECT_EQ(n->GetPropertyString(TB8SettingNode::piSettingType), "stCheck");
    // The types run from 0 to 6, so 9 is refused and the node stays a check node.
    n->SetSettingType(9);
    EXPECT_EQ(n->GetSettingType(), stCheck);
    TQStringList names;
    n->GetPropertyListItems(TB8SettingNode::piSettingType, names);
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(names[6], "stStrButton");
    EXPECT_EQ(n->ClassType().GetClassCode(), 21232);
    EXPECT_EQ(n->ClassType().GetClassCaption(), "Setting Node");
    EXPECT_TRUE(n->ClassType().InheritsFrom(&B8BaseQC::StaticClass()));
    EXPECT_EQ(n->ClassType().IndexOfPropertyTag("SIV"), TB8SettingNode::piIntValue);

    TB8SettingFolder* f = Folder(tree.get(), 61);
    f->SetHint(false, "Grid settings");
    std::string hint;
    f->GetHint(false, hint);
    EXPECT_EQ(hint, "Grid settings");
    EXPECT_EQ(f->GetPropertyString(TB8SettingFolder::piFolderHint), "Grid settings");
    EXPECT_EQ(f->GetPropertyTag(TB8SettingFolder::piFolderID), "FID");
    EXPECT_EQ(f->GetImageIndex(), 101);
    EXPECT_EQ(tree->GetImageIndex(), 100);

    // Properties set to a new value notify the value flag.
    int values = 0;
    TQObserverManager::Instance()->Subscribe(
        this, n, TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { ++values; }, "v"), cfValue,
        false);
    // The first call turns false into true and notifies, the repeat changes nothing, and the new
    // text notifies once more: two in all.
    n->SetPropertyBoolean(TB8SettingNode::piBoolValue, true);
    n->SetPropertyBoolean(TB8SettingNode::piBoolValue, true);
    n->SetPropertyString(TB8SettingNode::piStrValue, "x");
    EXPECT_EQ(values, 2);
}

} // namespace
