/*
 * Holds the program's settings as five trees of nodes and carries their values between the
 * registry, two GUI text files and the rest of the program. BuildTrees fills the trees with
 * default values and change events, then LoadFromRegistry lays the stored values over them.
 * ApplySettings fires the events, which write the controller's fields, call its Links or post
 * messages on the bus. IDs tie this together: FindSetting and the node hints find nodes by ID, and
 * the map grid events work out their grid from it. Many events hold pointers into the controller,
 * so they must not run after it is gone.
 */
#include "shell/settings/B8ControlerSettings.h"

#include <algorithm>
#include <fstream>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QRegistry.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "display/render/QRenderElements.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "mapdata/trees/QMapGrids.h"
#include "shell/B8ControlerIO.h"
#include "shell/clipboard/B8ControlerAutosave.h"
#include "shell/clipboard/B8ControlerClipboard.h"
#include "shell/settings/B8GuiModSearchPathsFm.h"
#include "shell/settings/B8SecretStore.h"
#include "platform/core/Files.h"

QC_DEFINE_CLASS(TB8MsgButtonNode, {.Name = "TB8MsgButtonNode", .Parent = &TB8SettingNode::StaticClass, .Code = 21232});
QC_DEFINE_CLASS(TB8ModifySearchPathsNode,
                {.Name = "TB8ModifySearchPathsNode", .Parent = &TB8SettingNode::StaticClass, .Code = 21233});
QC_DEFINE_CLASS(TB8ProxyPasswordNode,
                {.Name = "TB8ProxyPasswordNode", .Parent = &TB8SettingNode::StaticClass, .Code = 21234});

namespace {

const char* const kGUIDefaultsFile = "TMBrakonGUIDefaults.txt";
const char* const kNodeHintsFile = "BrakonNodeHints.txt";
const char* const kGUIDefaultsHeader = "Brakon GUI Defaults (version 3.08)";
const char* const kNodeHintsHeader = "Qorvel Software Hints: 1.31";
const char* const kPasswordMask = "********";

// One colour for each of the 21 categories. The size has to agree with the clamp to 0..20 in
// EncumbranceColor and with the loop that builds the category nodes. These are only start values;
// the nodes edit the constructor's copy.
constexpr std::array<uint32_t, 21> kEncumbrancePalette = {
    0xAAFFAA, 0x40FF40, 0x00D500, 0x009F00, 0xFFFFAA, 0xFFFF40, 0xD5D500, 0x9F9F00, 0xFFAAD5, 0xFF75BA, 0xFF208F,
    0xD5006A, 0xAAD5FF, 0x409FFF, 0x006AD5, 0x00356A, 0xBBFFFF, 0x62FFFF, 0x00E1E1, 0x00BFBF, 0x006C6C};

TB8ControlerMsg* Bus() { return TB8ControlerMsg::Instance(); }



// Appends to lines until it holds maxLines entries. Only a missing name or a file that does not
// open gives false; an empty file gives true and no lines, which the header checks of the parsers
// then refuse.
bool ReadLines(const std::string& fileName, size_t maxLines, std::vector<std::string>& lines) {
    if (fileName.empty()) return false;
    std::ifstream in(platform::NativePath(fileName), std::ios::binary);
    if (!in) return false;
    std::string line;
    while (lines.size() < maxLines && std::getline(in, line)) {
        // The file is read in binary mode, so the carriage return of a Windows line end is still
        // there and is cut off here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// "RRGGBB" into a colour value (red in the low byte).
bool ParseRGB(const std::string& text, uint32_t& color) {
    // color is written only at the end, so bad text leaves the caller's value as it was;
    // ParseGUIDefaults relies on this to keep a default.
    if (text.size() != 6) return false;
    uint32_t rgb = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        rgb = rgb << 4 | static_cast<uint32_t>(d);
    }
    // Swaps the outer bytes: the text FF8000 is read as 0xFF8000 and becomes 0x0080FF.
    color = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return true;
}

// A tree whose notifications stay off while it is filled, also when a
// builder raises.
struct QuietTree {
    explicit QuietTree(TB8SettingTree* t) : tree(t) { tree->SetNotifyDisabled(true); }
    ~QuietTree() { tree->SetNotifyDisabled(false); }
    TB8SettingTree* tree;
};

bool IsHintBase(TQCItem* item) {
    return dynamic_cast<B8BaseItem*>(item) || dynamic_cast<B8BaseQC*>(item) || dynamic_cast<B8BaseRoot*>(item) ||
           dynamic_cast<B8BasePersistentChildrenRoot*>(item);
}

void SetItemHint(TQCItem* item, const std::string& hint) {
    if (auto* v = dynamic_cast<TQCVTVItem*>(item)) v->SetHint(false, hint);
    else if (auto* f = dynamic_cast<TQCVTVFolder*>(item)) f->SetHint(false, hint);
    else if (auto* r = dynamic_cast<TQCVTVRoot*>(item)) r->SetHint(false, hint);
    else if (auto* p = dynamic_cast<B8BasePersistentChildrenRoot*>(item)) p->SetHint(false, hint);
}

void SetItemInfo(TQCItem* item, const std::string& text) {
    if (auto* v = dynamic_cast<TQCVTVItem*>(item)) v->SetInfoText(text);
    else if (auto* f = dynamic_cast<TQCVTVFolder*>(item)) f->SetInfoText(text);
    else if (auto* r = dynamic_cast<TQCVTVRoot*>(item)) r->SetInfoText(text);
    else if (auto* p = dynamic_cast<B8BasePersistentChildrenRoot*>(item)) p->SetInfoText(text);
}

// The tree's colour dialog runs the application controller's shared one, so
// the custom colours are the same in every picker.
class TAppColorDialog : public TQColorDialog {
public:
    bool Execute() override {
        TQCAppControl* app = TQCAppControl::Instance();
        if (!app) return TQColorDialog::Execute();
        // The shared dialog opens on this dialog's colour, and the choice is copied back only
        // after it is accepted, so a cancel leaves Color unchanged.
        app->ColorDialog().Color = Color;
        if (!app->ExecuteColorDialog()) return false;
        Color = app->ColorDialog().Color;
        return true;
    }
};

} // namespace

// ---- button nodes ----------------------------------------------------------------------------

bool TB8MsgButtonNode::ButtonClick() {
    if (MsgNumber == 0) return false;
    Bus()->PostItem(this, this, MsgValue, TB8MsgSet{MsgNumber});
    return true;
}

bool TB8ModifySearchPathsNode::ButtonClick() {
    TQControlerIO* io = TQControlerIO::Instance();
    TB8GuiModSearchPathsForm form;
    form.SetPaths(io->GetSearchFolders());
    form.ShowModal();
    // The folders are written back only if the form reports a change. The render queue is reset
    // after that, so the reset already meets the new folders; without a settings controller or a
    // link this step is skipped.
    if (form.Modified) {
        io->SetSearchFolders(form.GetPaths());
        TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
        if (settings && settings->Links.ResetRenderQueue) settings->Links.ResetRenderQueue();
    }
    return false;
}

std::string TB8ProxyPasswordNode::Password() const {
    std::string value;
    (Store ? *Store : ProgramSecretStore()).Read(cB8ProxyPasswordSecret, value);
    return value;
}

// Updates the store first and then the visible text. The mask is a constant, so its length says
// nothing about the password's; an empty value removes the entry from the store and the mask with
// it.
void TB8ProxyPasswordNode::SetPassword(const std::string& Value) {
    TB8SecretStore& store = Store ? *Store : ProgramSecretStore();
    if (Value.empty())
        store.Erase(cB8ProxyPasswordSecret);
    else
        store.Write(cB8ProxyPasswordSecret, Value);
    SetInfoText(Value.empty() ? std::string() : std::string(kPasswordMask));
}

bool TB8ProxyPasswordNode::ButtonClick() {
    // The dialog starts empty so that the kept password is never shown.
    std::string text;
    // A cancel changes nothing, but confirming an empty box erases the kept password through
    // SetPassword.
    if (!InputQuery(GetDisplayName(), "Enter new " + GetDisplayName(), text)) return false;
    SetPassword(text);
    // Fired after SetPassword because the event attached in BuildSettings reads the password back
    // from the store.
    FireChange();
    return true;
}

// ---- node builders ---------------------------------------------------------------------------

TB8SettingFolder* AddSettingFolder(TQC* Parent, int32_t ID, const std::string& Caption) {
    auto* folder = dynamic_cast<TB8SettingFolder*>(Parent->AddChildOfClass(&TB8SettingFolder::StaticClass()));
    // The parent may make no child, or one of another class; the caller then gets null.
    if (!folder) return nullptr;
    folder->SetDisplayName(Caption);
    folder->SetFolderID(ID);
    return folder;
}

// The common step of the typed builders below, which set the value only after the type, event and
// tag are in place. Tag is free for the event to use: radio nodes carry their choice number in it.
TB8SettingNode* AddSettingNode(TB8SettingType Type, TQC* Parent, int32_t ID, const std::string& Caption,
                               TB8SettingEvent Change, int32_t Tag) {
    auto* node = dynamic_cast<TB8SettingNode*>(Parent->AddChildOfClass(&TB8SettingNode::StaticClass()));
    if (!node) return nullptr;
    node->SetDisplayName(Caption);
    node->SetSettingID(ID);
    node->OnChange = std::move(Change);
    node->SetSettingType(Type);
    node->Tag = Tag;
    return node;
}

TB8SettingNode* AddCheckSetting(TQC* Parent, int32_t ID, const std::string& Caption, bool Checked,
                                TB8SettingEvent Change) {
    TB8SettingNode* node = AddSettingNode(stCheck, Parent, ID, Caption, std::move(Change), 0);
    if (node) node->SetBoolValue(Checked);
    return node;
}

TB8SettingNode* AddRadioSetting(TQC* Parent, int32_t ID, const std::string& Caption, int32_t Tag, bool Checked,
                                TB8SettingEvent Change) {
    TB8SettingNode* node = AddSettingNode(stRadio, Parent, ID, Caption, std::move(Change), Tag);
    if (node) node->SetBoolValue(Checked);
    return node;
}

TB8SettingNode* AddColorSetting(TQC* Parent, int32_t ID, const std::string& Caption, uint32_t Color,
                                TB8SettingEvent Change) {
    TB8SettingNode* node = AddSettingNode(stColor, Parent, ID, Caption, std::move(Change), 0);
    if (node) node->SetIntValue(static_cast<int32_t>(Color));
    return node;
}

// Mind the order of the limits: Maximum comes before Minimum. The grid font size passes 14, 6, 10,
// so it runs from 6 to 14 and starts at 10. Both limits are in place before the value is set.
TB8SettingNode* AddIntegerSetting(TQC* Parent, int32_t ID, const std::string& Caption, const std::string& Units,
                                  int32_t Maximum, int32_t Minimum, int32_t Value, TB8SettingEvent Change) {
    TB8SettingNode* node = AddSettingNode(stIntButton, Parent, ID, Caption, std::move(Change), 0);
    if (!node) return nullptr;
    node->Units = Units;
    node->Maximum = Maximum;
    node->Minimum = Minimum;
    node->SetIntValue(Value);
    return node;
}

TB8SettingNode* AddTextSetting(TQC* Parent, int32_t ID, const std::string& Caption, const std::string& Text,
                               TB8SettingEvent Change) {
    TB8SettingNode* node = AddSettingNode(stStrButton, Parent, ID, Caption, std::move(Change), 0);
    if (node) node->SetStrValue(Text);
    return node;
}

TB8SettingNode* AddButtonSetting(TQC* Parent, int32_t ID, const std::string& Caption, const TQCItemClass& NodeClass) {
    // Made through the class's own constructor: the trees list only the
    // plain node among their child classes.
    std::unique_ptr<TQCItem> item(NodeClass.CreateInstance(Parent, -1, Caption));
    // node only points at the object; item owns it until AdoptChild takes it. If the class is no
    // setting node, item frees the object on return.
    auto* node = dynamic_cast<TB8SettingNode*>(item.get());
    if (!node) return nullptr;
    node->SetDisplayName(Caption);
    node->SetSettingID(ID);
    node->SetSettingType(stButton);
    // After the move the parent owns the node, so the pointer may be returned only if AdoptChild
    // reports a position; a negative result means the node was not taken.
    if (Parent->AdoptChild(std::move(item)) < 0) return nullptr;
    return node;
}

// ---- file readers ----------------------------------------------------------------------------

bool ParseGUIDefaults(const std::vector<std::string>& Lines, TB8GUIDefaults& Defaults) {
    // The header is compared without regard to case, and a file with nothing after it is refused.
    // Once past this test the result is true, even if no later line is understood.
    if (Lines.size() < 2 || !SameTextAscii(TrimBlanks(Lines[0]), kGUIDefaultsHeader)) return false;
    for (size_t i = 1; i < Lines.size() && i < 1000; ++i) {
        const std::string line = TrimBlanks(Lines[i]);
        if (line.empty() || line.compare(0, 2, "//") == 0) continue;
        TQStringList fields;
        SetCommaText(line, fields);
        // Anything but a key and one value is passed over, as is an unknown key further down, so a
        // bad line does not stop the rest from being read.
        if (fields.size() != 2) continue;
        const std::string& key = fields[0];
        const std::string& value = fields[1];
        int32_t number = 0;
        if (SameTextAscii(key, "SidebarWidth")) {
            if (TryStrToInt(value, number)) Defaults.SidebarWidth = number;
        } else if (SameTextAscii(key, "MapbooksTreeviewHeight")) {
            if (TryStrToInt(value, number)) Defaults.MapbooksTreeviewHeight = number;
        } else if (SameTextAscii(key, "TreeviewColor")) {
            ParseRGB(value, Defaults.TreeviewColor);
        } else if (SameTextAscii(key, "TreeviewStaticTextColor")) {
            ParseRGB(value, Defaults.TreeviewStaticTextColor);
        }
    }
    return true;
}

bool IsNodeHintsHeader(const std::vector<std::string>& Lines) {
    // Unlike the GUI defaults header, this one has to match in case as well.
    return !Lines.empty() && TrimBlanks(Lines[0]) == kNodeHintsHeader;
}

// Splits a line of the form ID=%$caption$%hint%%info, where everything after the equals sign may
// be absent. For example, 201101=%$Scale$%Shows the bar%%More gives ID 201101, caption "Scale",
// hint "Shows the bar" and info text "More". The caption is cut off first, then the info text, and
// what is left is the hint.
bool ParseNodeHintLine(const std::string& Line, TB8NodeHint& Hint) {
    Hint = TB8NodeHint();
    const std::string line = TrimBlanks(Line);
    if (line.empty() || line.compare(0, 2, "//") == 0) return false;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || !TryStrToInt(line.substr(0, eq), Hint.ID)) return false;
    std::string rest = TrimBlanks(line.substr(eq + 1));
    if (rest.compare(0, 2, "%$") == 0) {
        const size_t close = rest.find("$%", 2);
        // Without the closing mark, the %$ does not start a caption and stays in the remaining
        // text.
        if (close != std::string::npos) {
            Hint.HasCaption = true;
            Hint.Caption = rest.substr(2, close - 2);
            rest = TrimBlanks(rest.substr(close + 2));
        }
    }
    const size_t info = rest.find("%%");
    if (info != std::string::npos) {
        Hint.HasInfo = true;
        Hint.InfoText = rest.substr(info + 2);
        rest = TrimBlanks(rest.substr(0, info));
    }
    // @@ in place of a hint keeps the node's present one. An empty rest is not the same: it yields
    // an empty hint, which ApplyNodeHints then sets.
    Hint.KeepHint = rest == "@@";
    if (!Hint.KeepHint) Hint.Hint = rest;
    return true;
}

// ---- controller ------------------------------------------------------------------------------

TB8ControlerSettings* TB8ControlerSettings::AccessInstance(int Request) {
    // Request 0 gives the existing controller or null, 1 creates it when needed and 2 destroys it;
    // a 1 after a 2 starts with a new one. The static pointer also destroys it at program end.
    static std::unique_ptr<TB8ControlerSettings> instance;
    switch (Request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerSettings>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(Request) + " in AccessInstance");
    }
}

TB8ControlerSettings::TB8ControlerSettings() : EncumbranceColors(kEncumbrancePalette) {
    // By default the links go to the program's own services, which are looked up when a link is
    // called and not here. Code that uses a link first tests that it is set, so one may be emptied
    // or replaced; for the start values of the nodes this has to happen before BuildTrees.
    Links.GetAutosaveShapes = [] { return TB8ControlerAutosave::Instance()->GetSaveUserObjects(); };
    Links.GetAutosaveIcons = [] { return TB8ControlerAutosave::Instance()->GetSaveIcons(); };
    Links.SetAutosaveShapes = [](bool on) { TB8ControlerAutosave::Instance()->SetSaveUserObjects(on); };
    Links.SetAutosaveIcons = [](bool on) { TB8ControlerAutosave::Instance()->SetSaveIcons(on); };
    Links.SetAutosaveInterval = [](int32_t minutes) { TB8ControlerAutosave::Instance()->SetInterval(minutes); };
    Links.GetBeepOnCopy = [] { return TB8ControlerClipboard::Instance()->Beep; };
    Links.SetBeepOnCopy = [](bool on) { TB8ControlerClipboard::Instance()->Beep = on; };
    Links.ResetRenderQueue = [] {
        if (auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0)))
            if (auto* queue = dynamic_cast<TQCRenderQueueBase*>(manager->GetRenderQueue())) queue->ResetAll();
    };
    // The data roots the node hints name, all held by the data manager.
    Links.FindHintRoot = [](int32_t id) -> TQCItem* {
        auto* manager = dynamic_cast<TB8ManagerBase*>(TQCAbsManager::AccessInstance(0));
        if (!manager) return nullptr;
        switch (id) {
        case 100000: return manager->GetRoot(drRenderQueue);
        case 100001: return manager->GetRoot(drModules);
        case 100002: return manager->GetRoot(drSavedLocations);
        case 100003: return manager->GetRoot(drSearchResults);
        case 100004: return manager->GetRoot(drMapStyles);
        case 100005: return manager->GetRoot(drRoutes);
        case 100008: return manager->GetRoot(drUserObjects);
        case 100009: return manager->GetRoot(drUserIcons);
        case 100010: {
            TB8ModulesRoot* modules = manager->GetModulesRoot();
            return modules ? modules->GetMapbookFolder() : nullptr;
        }
        default: return nullptr;
        }
    };
    // A caption's position is the index of its tree in Trees, so the order has to follow the tree
    // constants such as tCoordinates and tMeasurement.
    const char* captions[TreeCount] = {"Coordinates, Grid & Scale", "Measurement Units", "Map Browsing", "Settings",
                                       "Online Map Options"};
    for (int i = 0; i < TreeCount; ++i) Trees[i] = NewItem<TB8SettingTree>(nullptr, -1, captions[i]);
}

TB8ControlerSettings::~TB8ControlerSettings() = default;

// Turns a percentage into 0..255 in whole numbers, rounding to the nearest value and an exact half
// to the even one. 50 gives 12750, so 127 with rest 50; 127 is odd and becomes 128. 30 gives 7650,
// so 76 with rest 50, and the even 76 stays.
uint8_t TB8ControlerSettings::OpacityToAlpha(int32_t Percent) {
    const int32_t p = std::clamp(Percent, 0, 100);
    const int32_t scaled = p * 255;
    int32_t alpha = scaled / 100;
    const int32_t rest = scaled % 100;
    if (rest > 50 || (rest == 50 && (alpha & 1))) ++alpha;
    return static_cast<uint8_t>(alpha);
}

uint32_t TB8ControlerSettings::EncumbranceColor(int Index) const {
    return EncumbranceColors[static_cast<size_t>(std::clamp(Index, 0, 20))];
}

std::string TB8ControlerSettings::RegistryKey() { return TQAppControl::Instance()->SettingsKey(); }

TB8SecretStore& TB8ControlerSettings::SecretStore() { return Secrets ? *Secrets : ProgramSecretStore(); }

// The order matters: the nodes have to exist before their stored values can be loaded, and Secrets
// and the links must be set beforehand because BuildSettings reads them. The builders only add
// nodes, so call this once per controller.
void TB8ControlerSettings::BuildTrees() {
    BuildCoordinates(Tree(tCoordinates));
    BuildMeasurement(Tree(tMeasurement));
    BuildMapBrowsing(Tree(tMapBrowsing));
    BuildSettings(Tree(tSettings));
    BuildOnlineMap(Tree(tOnlineMap));
    if (!SharedColorDialog) SharedColorDialog = std::make_unique<TAppColorDialog>();
    // The trees get a plain pointer; SharedColorDialog owns the dialog and has to live as long as
    // they may use it.
    for (auto& tree : Trees) tree->ColorDialog = SharedColorDialog.get();
    Built = true;
    LoadFromRegistry();
}

void TB8ControlerSettings::BuildCoordinates(TB8SettingTree* t) {
    QuietTree quiet(t);
    // At most four projections get a radio button, with IDs 201150 to 201153; the first is preset.
    // The tag is the projection's index, which goes into the message.
    for (int i = 0; i < GetProjectionCount() && i < 4; ++i)
        AddRadioSetting(t, 201150 + i, GetProjectionName(i, false), i, i == 0, [](TB8SettingNode* n) {
            // Only the button that is on may post, or the last of the group to fire would decide
            // the display.
            if (n->GetBoolValue()) Bus()->PostInt(n, n->Tag, TB8MsgSet{msgSetCoordinateDisplay});
        });
    TB8SettingFolder* format = AddSettingFolder(t, 311321, "Lat/Long Format");
    const char* formats[] = {"Degrees", "Degrees Minutes", "Degrees Minutes Seconds"};
    for (int i = 0; i < 3; ++i)
        AddRadioSetting(format, 311342 + i, formats[i], i, i == 2, [](TB8SettingNode* n) {
            if (!n->GetBoolValue()) return;
            if (auto* p = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
                p->LatLongFormat = static_cast<uint8_t>(n->Tag);
        });
    TB8SettingNode* grid = AddCheckSetting(t, 201102, "Show Map Coordinate Grid", false, [](TB8SettingNode* n) {
        Bus()->PostFlag(n, n->GetBoolValue(), TB8MsgSet{msgShowCoordGridChanged});
    });
    AddColorSetting(grid, 201104, "Grid Color", GridColor, [this](TB8SettingNode* n) {
        const auto color = static_cast<uint32_t>(n->GetIntValue());
        // An unchanged colour posts nothing, which spares an overlay message.
        if (color == GridColor) return;
        GridColor = color;
        Bus()->Post(n, TB8MsgSet{msgMapOverlayChanged});
    });

    // A root set in MapGridsRoot is preferred to the manager's; with neither, the grid nodes are
    // left out.
    TQCRoot* grids = MapGridsRoot;
    if (!grids)
        if (auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0)))
            grids = manager->GetMapGridsRoot();
    if (grids) {
        // The grid a node stands for is found again by its position.
        auto gridOf = [this](TB8SettingNode* n) -> TQMapGrid* {
            // The root is looked up on each event instead of being captured, so an event does not
            // use a root or grid remembered from the time of building.
            TQCRoot* root = MapGridsRoot;
            if (!root)
                if (auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0)))
                    root = manager->GetMapGridsRoot();
            if (!root) return nullptr;
            // Each grid has a block of five IDs and the division drops the place within it: the
            // grid at position 3 uses 350115 to 350117, and (350117 - 350100) / 5 = 3.
            const int k = (n->GetSettingID() - 350100) / 5;
            if (k < 0 || k >= root->GetChildCount()) return nullptr;
            return dynamic_cast<TB8MapGrid*>(root->GetChild(k));
        };
        for (int k = 0, count = grids->GetChildCount(); k < count; ++k) {
            auto* mapGrid = dynamic_cast<TB8MapGrid*>(grids->GetChild(k));
            // k counts this child even though it gets no nodes, because gridOf turns the ID back
            // into a child position.
            if (!mapGrid) continue;
            const int32_t n = 350100 + 5 * k;
            TB8SettingNode* show = AddCheckSetting(t, n, mapGrid->GetDisplayName(), false, [gridOf](TB8SettingNode* s) {
                if (TQMapGrid* g = gridOf(s)) {
                    g->SetShow(s->GetBoolValue());
                    Bus()->Post(s, TB8MsgSet{msgMapOverlayChanged});
                }
            });
            if (!show) continue;
            AddColorSetting(show, n + 1, "Grid Color", 0, [gridOf](TB8SettingNode* s) {
                if (TQMapGrid* g = gridOf(s)) {
                    GridSetLineColor(g, static_cast<uint32_t>(s->GetIntValue()));
                    Bus()->Post(s, TB8MsgSet{msgMapOverlayChanged});
                }
            });
            AddIntegerSetting(show, n + 2, "Font Size", "font size", 14, 6, 10, [gridOf](TB8SettingNode* s) {
                if (TQMapGrid* g = gridOf(s)) {
                    GridSetFontSize(g, s->GetIntValue());
                    Bus()->Post(s, TB8MsgSet{msgMapOverlayChanged});
                }
            });
        }
    }
    AddCheckSetting(t, 201101, "Show Map Scale Bar", true, [](TB8SettingNode* n) {
        Bus()->PostFlag(n, n->GetBoolValue(), TB8MsgSet{msgShowScaleBarChanged});
    });
}

void TB8ControlerSettings::BuildMeasurement(TB8SettingTree* t) {
    QuietTree quiet(t);
    // The tag is the unit number that is posted. It does not follow the IDs: Metres is 201204 with
    // tag 0, Kilometres 201203 with tag 1.
    auto distance = [](TB8SettingNode* n) {
        if (n->GetBoolValue()) Bus()->PostInt(n, n->Tag, TB8MsgSet{msgSetDistanceUnit});
    };
    TB8SettingFolder* d = AddSettingFolder(t, 201202, "Distance");
    AddRadioSetting(d, 201204, "Metres", 0, false, distance);
    AddRadioSetting(d, 201203, "Kilometres", 1, true, distance);
    AddRadioSetting(d, 201205, "Miles", 2, false, distance);
    AddRadioSetting(d, 201206, "Feet", 3, false, distance);
    AddRadioSetting(d, 201207, "Nautical Miles", 4, false, distance);
    auto area = [](TB8SettingNode* n) {
        if (n->GetBoolValue()) Bus()->PostInt(n, n->Tag, TB8MsgSet{msgSetAreaUnit});
    };
    TB8SettingFolder* a = AddSettingFolder(t, 201210, "Area");
    AddRadioSetting(a, 201211, "Square Metres", 0, false, area);
    AddRadioSetting(a, 201212, "Square Kilometres", 1, true, area);
    AddRadioSetting(a, 201215, "Hectares", 2, false, area);
    AddRadioSetting(a, 201216, "Acres", 3, false, area);
}

void TB8ControlerSettings::BuildMapBrowsing(TB8SettingTree* t) {
    QuietTree quiet(t);
    auto model = [](TB8SettingNode* n) {
        if (n->GetBoolValue()) Bus()->PostInt(n, n->Tag, TB8MsgSet{msgSetInteractionModel});
    };
    AddRadioSetting(t, 311202, "Brakon Default", 0, true, model);
    AddRadioSetting(t, 311204, "Touch-screen Enabled", 1, false, model);
    AddCheckSetting(t, 350020, "Large Mapbook Icons", true, [this](TB8SettingNode* n) {
        // The field is set before the message goes out, so whoever reads it in response finds the
        // new value.
        LargeMapbookIcons = n->GetBoolValue();
        Bus()->Post(n, TB8MsgSet{msgMapDataChanged});
    });
    AddCheckSetting(t, 350021, "Large Property Buttons", true, [this](TB8SettingNode* n) {
        LargePropertyButtons = n->GetBoolValue();
        Bus()->Post(n, TB8MsgSet{msgMapDataChanged});
    });
    AddCheckSetting(t, 201105, "Show Map Zoom Bar", true, [](TB8SettingNode* n) {
        Bus()->PostFlag(n, n->GetBoolValue(), TB8MsgSet{msgShowZoomBarChanged});
    });
}

// Adds two groups of three radio buttons, each writing its tag, 0 to 2, through a pointer to a
// controller field. The buttons' IDs follow the folder's: folder 311370 has 311371 to 311373. The
// pointers are kept in the events, so the fields must not move or go away while the events can
// run.
void TB8ControlerSettings::AddVectorModeGroups(TQC* Parent, int32_t DistanceID, int32_t AngleID, uint8_t Distance,
                                               uint8_t Angle, uint8_t* DistanceField, uint8_t* AngleField) {
    auto group = [](TQC* parent, int32_t id, const char* caption, const char* const names[3], uint8_t current,
                    uint8_t* field) {
        TB8SettingFolder* folder = AddSettingFolder(parent, id, caption);
        if (!folder) return;
        for (int i = 0; i < 3; ++i)
            AddRadioSetting(folder, id + 1 + i, names[i], i, i == current, [field](TB8SettingNode* n) {
                // A button that is off must not write, or its tag could replace the chosen one.
                if (!n->GetBoolValue()) return;
                *field = static_cast<uint8_t>(n->Tag);
                Bus()->Post(n, TB8MsgSet{msgMapOverlayChanged});
            });
    };
    const char* const distances[3] = {"None", "Projected Line", "Rhumbline"};
    const char* const angles[3] = {"None", "Map Angle", "Map Angle (Magnetic N)"};
    group(Parent, DistanceID, "Show Vector Distances", distances, Distance, DistanceField);
    group(Parent, AngleID, "Show Vector Angles", angles, Angle, AngleField);
}

void TB8ControlerSettings::BuildSettings(TB8SettingTree* t) {
    QuietTree quiet(t);
    // Makes the change event for one colour field. The returned lambda holds its own copy of the
    // pointer, so it stays usable after BuildSettings returns.
    auto colorField = [](uint32_t* field) {
        return [field](TB8SettingNode* n) {
            const auto color = static_cast<uint32_t>(n->GetIntValue());
            if (color == *field) return;
            *field = color;
            Bus()->Post(n, TB8MsgSet{msgMapOverlayChanged});
        };
    };
    AddCheckSetting(t, 311301, "Restore last View", RestoreLastView,
                    [this](TB8SettingNode* n) { RestoreLastView = n->GetBoolValue(); });

    TB8SettingFolder* ruler = AddSettingFolder(t, 311321, "Map Ruler");
    AddColorSetting(ruler, 311322, "Line Color", RulerLineColor, colorField(&RulerLineColor));
    AddColorSetting(ruler, 311323, "Information Text Color", RulerInfoTextColor, colorField(&RulerInfoTextColor));
    AddColorSetting(ruler, 311324, "Shadow Color", RulerShadowColor, colorField(&RulerShadowColor));
    AddVectorModeGroups(ruler, 311370, 311380, RulerDistanceMode, RulerAngleMode, &RulerDistanceMode,
                        &RulerAngleMode);

    TB8SettingFolder* editing = AddSettingFolder(t, 311331, "Map Editing");
    AddCheckSetting(editing, 311335, "Snap to closest Point", SnapToClosestPoint,
                    [this](TB8SettingNode* n) { SnapToClosestPoint = n->GetBoolValue(); });
    AddIntegerSetting(editing, 311336, "Maximum Snap Distance", "pixels", 10, 1, MaxSnapDistance,
                      [this](TB8SettingNode* n) {
                          if (n->GetIntValue() != MaxSnapDistance) MaxSnapDistance = n->GetIntValue();
                      });
    AddColorSetting(editing, 311332, "Line Color", EditLineColor, colorField(&EditLineColor));
    AddColorSetting(editing, 311333, "Information Text Color", EditInfoTextColor, colorField(&EditInfoTextColor));
    AddColorSetting(editing, 311334, "Shadow Color", EditShadowColor, colorField(&EditShadowColor));
    AddVectorModeGroups(editing, 311470, 311480, EditDistanceMode, EditAngleMode, &EditDistanceMode, &EditAngleMode);

    TB8SettingFolder* locations = AddSettingFolder(t, 311310, "Map Data Locations");
    auto locator = [] { return dynamic_cast<TB8ControlerIO*>(TQControlerIO::AccessInstance(0)); };
    AddCheckSetting(locations, 311311, "Search Optical Drives", SearchOpticalDrives, [this, locator](TB8SettingNode* n) {
        SearchOpticalDrives = n->GetBoolValue();
        // The field above keeps the choice even if there is no locator; a locator of another class
        // is not told either, since the cast gives null.
        if (TB8ControlerIO* io = locator()) io->SearchCDDrives = SearchOpticalDrives;
    });
    AddCheckSetting(locations, 311312, "Search Removable Drives", SearchRemovableDrives,
                    [this, locator](TB8SettingNode* n) {
                        SearchRemovableDrives = n->GetBoolValue();
                        if (TB8ControlerIO* io = locator()) io->SearchRemovableDrives = SearchRemovableDrives;
                    });
    AddButtonSetting(locations, 311313, "Modify Search Paths", TB8ModifySearchPathsNode::StaticClass());

    TB8SettingFolder* encumbrance = AddSettingFolder(t, 311400, "Encumbrancee Overlay");
    AddCheckSetting(encumbrance, 311402, "Show Overlay", ShowEncumbranceOverlay, [this](TB8SettingNode* n) {
        if (n->GetBoolValue() == ShowEncumbranceOverlay) return;
        ShowEncumbranceOverlay = n->GetBoolValue();
        Bus()->Post(n, TB8MsgSet{msgMapDataChanged});
    });
    AddIntegerSetting(encumbrance, 311401, "Opacity", "%", 100, 0, 50, [this](TB8SettingNode* n) {
        // The comparison is made on the converted value: the preset 50 % is alpha 128, and the
        // message goes out only if the field holds something else.
        const uint8_t alpha = OpacityToAlpha(n->GetIntValue());
        if (alpha == EncumbranceAlpha) return;
        EncumbranceAlpha = alpha;
        Bus()->Post(n, TB8MsgSet{msgMapDataChanged});
    });
    TB8SettingFolder* colors = AddSettingFolder(encumbrance, 311400, "Colors");
    for (int i = 0; i < 21; ++i) {
        TB8SettingNode* c = AddColorSetting(colors, 311411 + i, "Category " + std::to_string(i + 1) + " Color",
                                            EncumbranceColors[i], [this](TB8SettingNode* n) {
                                                const auto color = static_cast<uint32_t>(n->GetIntValue());
                                                auto& entry = EncumbranceColors[static_cast<size_t>(n->Tag)];
                                                if (color == entry) return;
                                                entry = color;
                                                Bus()->Post(n, TB8MsgSet{msgMapDataChanged});
                                            });
        // AddColorSetting leaves the tag at 0, so the index is put in here; without it every
        // category would edit entry 0. The event reads the tag only when it runs, so setting it
        // after the node is built is early enough.
        if (c) c->Tag = i;
    }

    TB8SettingFolder* advanced = AddSettingFolder(t, 311000, "Advanced");
    TB8SettingFolder* update = AddSettingFolder(advanced, 311461, "Update");
    // No event is attached to these two; their state can be read by ID, for instance with
    // BoolValue.
    AddCheckSetting(update, 311462, "Auto-update program", true, nullptr);
    AddCheckSetting(update, 311463, "Auto-retry when download fails", false, nullptr);

    TB8SettingFolder* autosave = AddSettingFolder(advanced, 311361, "Autosave");
    // The links are asked first so that the boxes start with the state of the autosave itself; the
    // controller's own field serves only when a link is not set.
    const bool shapes = Links.GetAutosaveShapes ? Links.GetAutosaveShapes() : AutosaveShapes;
    const bool icons = Links.GetAutosaveIcons ? Links.GetAutosaveIcons() : AutosaveIcons;
    AddCheckSetting(autosave, 311362, "Autosave User Shapes & Text", shapes, [this](TB8SettingNode* n) {
        AutosaveShapes = n->GetBoolValue();
        if (Links.SetAutosaveShapes) Links.SetAutosaveShapes(AutosaveShapes);
    });
    AddCheckSetting(autosave, 311363, "Autosave User Icons", icons, [this](TB8SettingNode* n) {
        AutosaveIcons = n->GetBoolValue();
        if (Links.SetAutosaveIcons) Links.SetAutosaveIcons(AutosaveIcons);
    });
    AddIntegerSetting(autosave, 311364, "Autosave Interval", "minutes", 30, 1, 15, [this](TB8SettingNode* n) {
        AutosaveInterval = n->GetIntValue();
        if (Links.SetAutosaveInterval) Links.SetAutosaveInterval(AutosaveInterval);
    });

    TB8SettingFolder* copy = AddSettingFolder(advanced, 311351, "Copy Location to Clipboard");
    AddCheckSetting(copy, 311352, "Beep on Copy", Links.GetBeepOnCopy ? Links.GetBeepOnCopy() : BeepOnCopy,
                    [this](TB8SettingNode* n) {
                        BeepOnCopy = n->GetBoolValue();
                        if (Links.SetBeepOnCopy) Links.SetBeepOnCopy(BeepOnCopy);
                    });

    // The start values of the proxy nodes come straight from this object, so it has to be
    // available when the trees are built. The events fetch it again each time and do not hold this
    // pointer.
    TQControlerIO* io = TQControlerIO::Instance();
    TB8SettingFolder* proxy = AddSettingFolder(advanced, 351420, "Proxy Server Settings");
    AddCheckSetting(proxy, 351421, "Use Proxy Server", io->GetUseProxy(),
                    [](TB8SettingNode* n) { TQControlerIO::Instance()->SetUseProxy(n->GetBoolValue()); });
    AddTextSetting(proxy, 351422, "Proxy Server", io->GetProxyServer(),
                   [](TB8SettingNode* n) { TQControlerIO::Instance()->SetProxyServer(n->GetStrValue()); });
    AddIntegerSetting(proxy, 351423, "Proxy Server Port", "", 9999, 0, io->GetProxyPort(),
                      [](TB8SettingNode* n) { TQControlerIO::Instance()->SetProxyPort(n->GetIntValue()); });
    AddTextSetting(proxy, 351424, "Proxy Username", io->GetProxyUser(),
                   [](TB8SettingNode* n) { TQControlerIO::Instance()->SetProxyUser(n->GetStrValue()); });
    // The password is a button node: it stores nothing in the registry.
    if (auto* password = dynamic_cast<TB8ProxyPasswordNode*>(
            AddButtonSetting(proxy, 351425, "Proxy Password", TB8ProxyPasswordNode::StaticClass()))) {
        // Set before Password is called below, otherwise the mask would be decided by the
        // program's store even if Secrets names another.
        password->Store = Secrets;
        password->OnChange = [](TB8SettingNode* n) {
            // static_cast is enough because this event is attached to this node alone.
            TQControlerIO::Instance()->SetProxyPassword(static_cast<TB8ProxyPasswordNode*>(n)->Password());
        };
        const std::string current = password->Password();
        password->SetInfoText(current.empty() ? std::string() : std::string(kPasswordMask));
    }

    TB8SettingFolder* ui = AddSettingFolder(t, 311321, "User Interface");
    AddIntegerSetting(ui, 360000, "Treeviews Font Size", "", 18, 10, 12, [](TB8SettingNode* n) {
        Bus()->PostInt(n, n->GetIntValue(), TB8MsgSet{msgTreeviewFontSizeChanged});
    });
}

// This tree is left out of loading, saving and ApplySettings, so its nodes begin with the values
// given here each time the trees are built.
void TB8ControlerSettings::BuildOnlineMap(TB8SettingTree* t) {
    QuietTree quiet(t);
    const char* captions[2] = {"Print...", "Copy map to clipboard"};
    const int32_t values[2] = {1, 3};
    for (int i = 0; i < 2; ++i)
        if (auto* b = dynamic_cast<TB8MsgButtonNode*>(
                AddButtonSetting(t, 350011, captions[i], TB8MsgButtonNode::StaticClass()))) {
            // A number other than 0 is what lets ButtonClick post. Both buttons send the same
            // message and are told apart by the value, 1 or 3.
            b->MsgNumber = msgBrowserMapCommand;
            b->MsgValue = values[i];
        }
    MapTypeFolder = AddSettingFolder(t, 350000, "Map Type");
    // The map type is posted whenever the event runs, set or not.
    auto type = [](TB8SettingNode* n) { Bus()->PostInt(n, n->Tag, TB8MsgSet{msgSetBrowserMapType}); };
    AddRadioSetting(MapTypeFolder, 350001, "Street", 0, true, type);
    AddRadioSetting(MapTypeFolder, 350002, "Satellite", 1, false, type);
    AddRadioSetting(MapTypeFolder, 350003, "Hybrid", 2, false, type);
    TB8SettingFolder* controls = AddSettingFolder(t, 350010, "Map Controls");
    AddCheckSetting(controls, 350010, "Pan & Zoom Buttons", true, [](TB8SettingNode* n) {
        Bus()->PostFlag(n, n->GetBoolValue(), TB8MsgSet{msgBrowserMapControlsChanged});
    });
}

void TB8ControlerSettings::MovePasswordToStore() {
    const std::string key = RegistryKey();
    const std::string clear = RegGetString(HKEY_CURRENT_USER, key, cB8ProxyPasswordSecret, "");
    if (clear.empty()) return;
    // The store is written before the registry value is overwritten, so an exception from the
    // store leaves the registry copy in place.
    SecretStore().Write(cB8ProxyPasswordSecret, clear);
    WriteRegString(HKEY_CURRENT_USER, key, cB8ProxyPasswordSecret, "");
    // The node is told as well so that it shows the mask. It can be found only once the trees are
    // built, which BuildTrees ensures by loading last.
    if (auto* node = dynamic_cast<TB8ProxyPasswordNode*>(Tree(tSettings)->FindSetting(351425)))
        node->SetPassword(clear);
}

void TB8ControlerSettings::LoadFromRegistry() {
    const std::string key = RegistryKey();
    MovePasswordToStore();
    for (int i : {tCoordinates, tMeasurement, tMapBrowsing, tSettings}) Tree(i)->LoadAll(key);
    LoadGUIDefaults();
}

void TB8ControlerSettings::SaveToRegistry() {
    const std::string key = RegistryKey();
    for (int i : {tCoordinates, tMeasurement, tMapBrowsing, tSettings}) Tree(i)->SaveAll(key);
}

void TB8ControlerSettings::ApplySettings() {
    // Fires the events of the four stored trees, so that the rest of the program receives the
    // current values without the user changing anything. The hints follow and touch only captions,
    // hints and info texts.
    for (int i : {tCoordinates, tMeasurement, tMapBrowsing, tSettings}) Tree(i)->FireAllChanges();
    LoadNodeHints();
}

TB8SettingNode* TB8ControlerSettings::FindSetting(int32_t ID) {
    // The settings tree comes first, so an ID present in several trees gives the node from the
    // earliest tree in this list. A match that is not a setting node is passed over and the search
    // goes on.
    for (int i : {tSettings, tCoordinates, tMeasurement, tMapBrowsing, tOnlineMap})
        if (auto* node = dynamic_cast<TB8SettingNode*>(Tree(i)->FindSetting(ID))) return node;
    return nullptr;
}

// The result tells only whether the node exists, not whether anything changed.
bool TB8ControlerSettings::FireSettingChange(int32_t ID) {
    TB8SettingNode* node = FindSetting(ID);
    if (!node) return false;
    node->FireChange();
    return true;
}

// Default is returned for an ID that is not found, for example before BuildTrees.
bool TB8ControlerSettings::BoolValue(int32_t ID, bool Default) {
    TB8SettingNode* node = FindSetting(ID);
    return node ? node->GetBoolValue() : Default;
}

namespace {
// The two GUI files are looked up at every start, and the locator walks the
// GUI folders each time; its answer for a name is kept while the same locator
// searches the same folders (the program's, the user's and the search list).
struct GUIFileLookup {
    const TQControlerIO* Locator;
    std::string Folders;
    std::string Name;
    std::string Path;
};

std::string SearchedFolders(const TQControlerIO& Locator) {
    std::string folders;
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) folders = app->AppFolder() + '\n' + app->UserFolder();
    // Each folder starts on a new line, so that two different lists do not run together into the
    // same text.
    for (const std::string& f : Locator.GetSearchFolders()) (folders += '\n') += f;
    return folders;
}

std::string LocateGUIFile(const char* Name) {
    TQControlerIO* io = TQControlerIO::AccessInstance(0);
    if (!io) return {};
    static std::vector<GUIFileLookup> lookups;
    std::string folders = SearchedFolders(*io);
    // Locator, name and folder list all have to match; a change in the search list makes the text
    // differ and leads to a new search.
    for (const GUIFileLookup& l : lookups)
        if (l.Locator == io && l.Name == Name && l.Folders == folders) return l.Path;
    std::string path = io->FindGUIFile(Name);
    // The outdated entry for this name goes before the new one is added, so there is never more
    // than one per name.
    std::erase_if(lookups, [&](const GUIFileLookup& l) { return l.Name == Name; });
    lookups.push_back({io, std::move(folders), Name, path});
    return path;
}
} // namespace

bool TB8ControlerSettings::LoadGUIDefaults(const std::string& FileName) {
    std::string path = FileName;
    if (path.empty()) path = LocateGUIFile(kGUIDefaultsFile);
    std::vector<std::string> lines;
    if (!ReadLines(path, 1000, lines)) return false;
    // Starts from the present values, so a key missing from the file changes nothing. The values
    // are matched to the members by position, and the controller's fields are written only after
    // parsing has succeeded.
    TB8GUIDefaults defaults{SidebarWidth, TreeviewColor, TreeviewStaticTextColor, MapbooksTreeviewHeight};
    if (!ParseGUIDefaults(lines, defaults)) return false;
    SidebarWidth = defaults.SidebarWidth;
    TreeviewColor = defaults.TreeviewColor;
    TreeviewStaticTextColor = defaults.TreeviewStaticTextColor;
    MapbooksTreeviewHeight = defaults.MapbooksTreeviewHeight;
    return true;
}

bool TB8ControlerSettings::LoadNodeHints(const std::string& FileName) {
    std::string path = FileName;
    if (path.empty()) path = LocateGUIFile(kNodeHintsFile);
    std::vector<std::string> lines;
    if (!ReadLines(path, 5000, lines)) return false;
    return ApplyNodeHints(lines);
}

TQCItem* TB8ControlerSettings::FindHintNode(int32_t ID) {
    if (ID < 1) return nullptr;
    // IDs below 200000 stand for whole trees or data roots, not single settings. The trees are
    // answered here and the roots through the link, whose own switch has to know the same numbers.
    if (ID < 200000) {
        switch (ID) {
        case 100006: return Tree(tCoordinates);
        case 100007: return Tree(tSettings);
        case 100012: return Tree(tOnlineMap);
        case 100013: return Tree(tMapBrowsing);
        case 100014: return Tree(tMeasurement);
        case 100000: case 100001: case 100002: case 100003: case 100004: case 100005: case 100008: case 100009:
        case 100010: return Links.FindHintRoot ? Links.FindHintRoot(ID) : nullptr;
        default: return nullptr;
        }
    }
    if (ID < 300000) {
        for (int i : {tCoordinates, tMapBrowsing, tMeasurement})
            if (TQCItem* item = Tree(i)->FindSetting(ID)) return item;
        return nullptr;
    }
    if (ID < 400000) return Tree(tSettings)->FindSetting(ID);
    return Tree(tOnlineMap)->FindSetting(ID);
}

bool TB8ControlerSettings::ApplyNodeHints(const std::vector<std::string>& Lines) {
    if (!IsNodeHintsHeader(Lines)) return false;
    bool any = false;
    for (size_t i = 1; i < Lines.size() && i < 5000; ++i) {
        TB8NodeHint hint;
        if (!ParseNodeHintLine(Lines[i], hint)) continue;
        TQCItem* item = FindHintNode(hint.ID);
        if (!item) continue;
        // Set as soon as a line's node is found, so the result is true even if the line then
        // alters nothing.
        any = true;
        // The caption applies to any item found, while hint and info text go only to the classes
        // IsHintBase accepts.
        if (hint.HasCaption) item->SetDisplayName(hint.Caption);
        if (!IsHintBase(item)) continue;
        if (!hint.KeepHint) SetItemHint(item, hint.Hint);
        if (hint.HasInfo) SetItemInfo(item, hint.InfoText);
    }
    return any;
}
