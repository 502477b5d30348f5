#pragma once
// The user's settings: five setting trees that the sidebar shows, the
// current value of every setting that other parts read as plain fields, the
// registry storage of four of the trees (one value per setting ID under the
// Settings key) and the two small settings files of the GUI folder (sidebar
// looks and node hints).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objects/B8QCSettingsTree.h"

class TQCRoot;
class TQCItem;
class TB8SecretStore;

// A button node that posts one bus message when clicked.
class TB8MsgButtonNode : public TB8SettingNode {
    QC_DECLARE_CLASS(TB8MsgButtonNode)
public:
    using TB8SettingNode::TB8SettingNode;
    uint8_t MsgNumber = 0; // 0: none
    int32_t MsgValue = 0;
    bool ButtonClick() override;
};

// The button node that opens the search-paths dialog.
class TB8ModifySearchPathsNode : public TB8SettingNode {
    QC_DECLARE_CLASS(TB8ModifySearchPathsNode)
public:
    using TB8SettingNode::TB8SettingNode;
    bool ButtonClick() override;
};

// The proxy password node: the password is kept in the secret store, never
// in the registry, and shown masked.
class TB8ProxyPasswordNode : public TB8SettingNode {
    QC_DECLARE_CLASS(TB8ProxyPasswordNode)
public:
    using TB8SettingNode::TB8SettingNode;
    TB8SecretStore* Store = nullptr;
    std::string Password() const;
    // Keeps the password and shows it masked.
    void SetPassword(const std::string& Value);
    bool ButtonClick() override;
};

// What the settings reach of the autosave and clipboard controllers and of
// the render queue. The controller starts with links to the autosave and
// clipboard controllers; an empty link leaves the value with the settings.
struct TB8SettingsLinks {
    std::function<bool()> GetAutosaveShapes;
    std::function<bool()> GetAutosaveIcons;
    std::function<void(bool)> SetAutosaveShapes;
    std::function<void(bool)> SetAutosaveIcons;
    std::function<void(int32_t)> SetAutosaveInterval;
    std::function<bool()> GetBeepOnCopy;
    std::function<void(bool)> SetBeepOnCopy;
    // Resets every element of the render queue (new search folders).
    std::function<void()> ResetRenderQueue;
    // The data roots that the node hints name by IDs 100000 to 100010.
    std::function<TQCItem*(int32_t id)> FindHintRoot;
};

// The looks read from the GUI defaults file.
struct TB8GUIDefaults {
    int32_t SidebarWidth = 265;
    uint32_t TreeviewColor = 0xF0FBFF;
    uint32_t TreeviewStaticTextColor = 0xC0C0C0;
    int32_t MapbooksTreeviewHeight = 180;
};

// Applies the lines of a GUI defaults file to Defaults; false when the file
// is not one (too short or a foreign header). A colour that does not parse
// keeps the current colour.
bool ParseGUIDefaults(const std::vector<std::string>& Lines, TB8GUIDefaults& Defaults);

// One line of a node hints file, split.
struct TB8NodeHint {
    int32_t ID = 0;
    bool HasCaption = false;
    std::string Caption;
    bool KeepHint = false; // "@@"
    std::string Hint;
    bool HasInfo = false;
    std::string InfoText;
};
// False for blank, comment and malformed lines.
bool ParseNodeHintLine(const std::string& Line, TB8NodeHint& Hint);
// Whether Lines starts with the hints file's header (case matters).
bool IsNodeHintsHeader(const std::vector<std::string>& Lines);

class TB8ControlerSettings {
public:
    enum { tCoordinates, tMeasurement, tMapBrowsing, tSettings, tOnlineMap, TreeCount };

    static TB8ControlerSettings* AccessInstance(int Request);
    static TB8ControlerSettings* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { AccessInstance(2); }

    TB8ControlerSettings();
    ~TB8ControlerSettings();

    std::array<std::unique_ptr<TB8SettingTree>, TreeCount> Trees;
    TB8SettingTree* Tree(int Index) const { return Trees[Index].get(); }
    TB8SettingFolder* MapTypeFolder = nullptr;

    int32_t SidebarWidth = 265;
    uint32_t TreeviewColor = 0xF0FBFF;
    uint32_t TreeviewStaticTextColor = 0xC0C0C0;
    int32_t MapbooksTreeviewHeight = 180;
    bool RestoreLastView = true;
    bool SearchOpticalDrives = false;
    bool SearchRemovableDrives = false;
    uint32_t GridColor = 0x808080;
    uint32_t RulerLineColor = 0xFFFFFF;
    uint32_t RulerInfoTextColor = 0x00FFFF;
    uint32_t RulerShadowColor = 0;
    uint8_t RulerDistanceMode = 1;
    uint8_t RulerAngleMode = 1;
    bool SnapToClosestPoint = true;
    int32_t MaxSnapDistance = 4;
    uint32_t EditLineColor = 0x00FF00;
    uint32_t EditInfoTextColor = 0x00FFFF;
    uint32_t EditShadowColor = 0;
    uint8_t EditDistanceMode = 1;
    uint8_t EditAngleMode = 1;
    bool ShowEncumbranceOverlay = true;
    std::array<uint32_t, 21> EncumbranceColors;
    uint8_t EncumbranceAlpha = 128;
    bool LargeMapbookIcons = true;
    bool LargePropertyButtons = true;

    // The autosave and clipboard values as the settings last set them.
    bool AutosaveShapes = true;
    bool AutosaveIcons = true;
    int32_t AutosaveInterval = 15;
    bool BeepOnCopy = true;
    TB8SettingsLinks Links;

    // The map grids root; the data manager's when not set.
    TQCRoot* MapGridsRoot = nullptr;
    // Where the proxy password is kept; the program's store when not set.
    TB8SecretStore* Secrets = nullptr;

    void BuildTrees();
    void LoadFromRegistry();
    void SaveToRegistry();
    void ApplySettings();
    TB8SettingNode* FindSetting(int32_t ID);
    bool FireSettingChange(int32_t ID);
    bool BoolValue(int32_t ID, bool Default);
    uint32_t EncumbranceColor(int Index) const;

    // The files of the GUI folder; an empty name asks the file locator.
    bool LoadGUIDefaults(const std::string& FileName = std::string());
    bool LoadNodeHints(const std::string& FileName = std::string());
    // Applies hints lines (the whole file, header first); true when any line
    // found its node.
    bool ApplyNodeHints(const std::vector<std::string>& Lines);
    // The node a hints ID names.
    TQCItem* FindHintNode(int32_t ID);

    // Percent to alpha, halves to even.
    static uint8_t OpacityToAlpha(int32_t Percent);

private:
    void BuildCoordinates(TB8SettingTree* t);
    void BuildMeasurement(TB8SettingTree* t);
    void BuildMapBrowsing(TB8SettingTree* t);
    void BuildSettings(TB8SettingTree* t);
    void BuildOnlineMap(TB8SettingTree* t);
    void AddVectorModeGroups(TQC* Parent, int32_t DistanceID, int32_t AngleID, uint8_t Distance, uint8_t Angle,
                             uint8_t* DistanceField, uint8_t* AngleField);
    void MovePasswordToStore();
    TB8SecretStore& SecretStore();
    std::string RegistryKey();
    bool Built = false;
    std::unique_ptr<TQColorDialog> SharedColorDialog;
};

// Node builders: each appends to Parent and answers the new node, none when
// the parent refuses the class.
using TB8SettingEvent = std::function<void(TB8SettingNode*)>;
TB8SettingFolder* AddSettingFolder(TQC* Parent, int32_t ID, const std::string& Caption);
TB8SettingNode* AddSettingNode(TB8SettingType Type, TQC* Parent, int32_t ID, const std::string& Caption,
                               TB8SettingEvent Change, int32_t Tag);
TB8SettingNode* AddCheckSetting(TQC* Parent, int32_t ID, const std::string& Caption, bool Checked,
                                TB8SettingEvent Change);
TB8SettingNode* AddRadioSetting(TQC* Parent, int32_t ID, const std::string& Caption, int32_t Tag, bool Checked,
                                TB8SettingEvent Change);
TB8SettingNode* AddColorSetting(TQC* Parent, int32_t ID, const std::string& Caption, uint32_t Color,
                                TB8SettingEvent Change);
TB8SettingNode* AddIntegerSetting(TQC* Parent, int32_t ID, const std::string& Caption, const std::string& Units,
                                  int32_t Maximum, int32_t Minimum, int32_t Value, TB8SettingEvent Change);
TB8SettingNode* AddTextSetting(TQC* Parent, int32_t ID, const std::string& Caption, const std::string& Text,
                               TB8SettingEvent Change);
TB8SettingNode* AddButtonSetting(TQC* Parent, int32_t ID, const std::string& Caption, const TQCItemClass& NodeClass);
